// The module form that works on the host's exchange table: opens the shared-memory area the host names
// with 6066, loads the key/value table MapKM from it, reads the host's values and the order lines, and
// writes the results and the order lines back into the area.
#pragma once

#include "foundation/UDecimal.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "module/forms/UCustomCalc.h"

#include <array>
#include <memory>
#include <string_view>

namespace qz {

class TDataGrid;
class TDataGridView;
class TFlatHint;
class TMemoryMappedFileStream;
class TmtMemTable;
class TmtCSVStreamFormat;
class TStringField;
class TBlobField;


// The host's values of the exchange table.
struct THostValues {
  AnsiString ConnectPath;
  bool CanCompress = false;
  bool Netto = false, DM = false, Browse = false;
  Integer CPID = 0, CPAdressID = 0, CPIDOrder = 0;
  AnsiString AdressName;
  TDecimal SteuerHigh, SteuerLow;
  AnsiString CalcFileName;
  Integer Screen = 0;
  AnsiString AdressLong, AdressLongOneLine;
  AnsiString Date;
  std::array<AnsiString, 10> InfoFields;
  AnsiString CPKNR, MandantUID, Identity;
  Integer IntGuid = 0;
  AnsiString OrgAdressRFullName, OrgAdressLFullName;
  std::array<AnsiString, 9> OrgAdressR, OrgAdressL;  // ABT .. LAND
  bool OrgAdressLValid = false;
  AnsiString CPIDOrderSmart;
  Integer ZConditionIndex = 0;
  // Rates and amounts as their texts give them.
  TDecimal SummeNettoNoVersand, SummeNetto, SummeBrutto, SummeSteuerLow, SummeSteuerHigh, VSBrutto, VSNetto;
  AnsiString ZZText, SKText;

  // Stores the value of one row when its key is one of the host's keys.
  void Read(const AnsiString& ident, const AnsiString& valueB, const AnsiString& valueA);
};

// A blob value: inflated when it is compressed, else as it is.
AnsiString InflatedOrAsIs(const AnsiString& blob);
// A zlib or gzip header at the start.
bool HasCompressionHeader(std::string_view blob);
// The order lines as InflatedOrAsIs gives them; raises when they carry a compression header but do not
// inflate.
AnsiString InflatedOrderLines(const AnsiString& blob);

class TCalcBasisPipeClass : public TCustomCalc {
  QZ_CLASS(TCalcBasisPipeClass, TCustomCalc)

 public:
  explicit TCalcBasisPipeClass(TComponent* owner);
  ~TCalcBasisPipeClass() override;

  TFlatHint* FlatHint1 = nullptr;
  TmtMemTable* MapKM() const { return mapKM_; }

  void FormCreate(TObject* Sender) override;
  void FormCloseQuery(TObject* Sender, bool& CanClose) override;
  void FormDestroy(TObject* Sender) override;
  void ApplyHostData(Integer number) override;

  virtual void LoadOrderGrid();
  virtual void StoreOrderGrid();
  virtual bool WriteBack();
  virtual void OpenExchangeMap(const AnsiString& areaName);
  bool SaveExchangeMap();

  const THostValues& Host() const { return host_; }
  TDataGrid* OrderGrid() const;
  bool HasExchangeMap() const { return stream_ != nullptr; }
  // Positions MapKM on the row of the key; false when there is none.
  bool LocateKey(const AnsiString& ident);
  // The row of the key, edited, or appended with that key.
  void EditKey(const AnsiString& ident);

  static void Publish(TPublisher<TCalcBasisPipeClass>& p);

 protected:
  // The whole table as its CSV text.
  AnsiString SaveMapText();

 private:
  // From the stored form: the exchange table, its three fields and its CSV format.
  TmtMemTable* mapKM_ = nullptr;
  TStringField* mapKMIdent_ = nullptr;
  TBlobField* mapKMValueA_ = nullptr;
  TStringField* mapKMValueB_ = nullptr;
  TmtCSVStreamFormat* csvFormat_ = nullptr;
  TOwned<TMemoryMappedFileStream> stream_;
  TDataGridView* view_ = nullptr;
  THostValues host_;
  AnsiString areaName_;
};

}  // namespace qz
