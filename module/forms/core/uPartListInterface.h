// Part lists of set articles ("intern" cell of a set line) and the part-list plug-in that lists a set
// through its parts with the set's price spread over them.
#pragma once

#include "foundation/UNumberFormats.h"
#include "module/forms/core/UBookItem.h"
#include "module/forms/core/UDataGridSpooler.h"
#include "module/forms/core/UTolvanChannelClass.h"
#include "module/forms/core/usimpleIsamtable.h"

#include <array>
#include <functional>
#include <memory>
#include <string_view>

namespace qz {

// Texts of 100,000 characters or more are not parsed.
constexpr std::size_t MaxPartListText = 100000;

class TGetDataGridDataPartList : public TGetDataGridData {
  QZ_CLASS(TGetDataGridDataPartList, TGetDataGridData)

 public:
  // Fields of a part line in this order: "UnUsed!", "Stueck", "Einheit", "Bezeichnung1", "Seriennummer",
  // "Artikelnummer", "Einzelbetrag", "ID_Artikel", "SummeBetrag", "Pos.", "Second", "intern".
  static constexpr int FieldCount = 12;
  using TPartLine = std::array<AnsiString, FieldCount>;
  enum : int { plQuantity = 1, plUnit = 2, plText = 3, plSerialNo = 4, plArticleNo = 5, plPrice = 6, plArticleId = 7 };

  TGetDataGridDataPartList() = default;
  // The lines of the text read with these settings.
  TGetDataGridDataPartList(T_StringGrid* grid, Integer setting1, Integer setting2, Byte flag1, Byte flag2,
                           const AnsiString& text);
  // The part list of an order-grid row: prices gross unless net (converted by the currency factor with
  // convert), spread over the row's unit price; without the print flag no lines, without the add-prices
  // flag no prices.
  TGetDataGridDataPartList(T_StringGrid* grid, Byte netFlag, Byte convertFlag, int row);

  // An optional header of name=value lines ended by character 8, then one line per part.
  void SetListText(const AnsiString& text);
  AnsiString GetListText() const;
  int LineCount() const override { return static_cast<int>(lines_.size()); }
  bool HasRows() const override { return true; }
  AnsiString GetRowMarker(int row) const override { return "d"; }
  // "SummeBetrag": empty; "Stueck": the line's quantity times the grid cell's; others the current line's.
  AnsiString GetCell(int column, int row, const AnsiString& name) const override;
  AnsiString GetLongText(int row) const override { return GetField("Second", GetCurrent()); }
  int GetRowFlag(int row) const override { return 0; }
  // The text with its header replaced by the one of the current flags.
  AnsiString GetRowKind(const AnsiString& text) const override;
  void ParseHeader(const AnsiString& text);
  void SetListTextWithFlags(const AnsiString& text, Byte flag1, Byte flag2, Integer setting1, Integer setting2);
  // Sum of quantity x unit price over all lines.
  Extended LinesCost() const;
  // The field of that column name in the line; empty for an unknown name or a line that is not there.
  AnsiString GetField(std::string_view columnName, int line) const;
  // Spreads the set price x over the lines' unit prices so that the lines add up to x: each line's share is
  // x x its weight / the weights' sum (Spread); a price is written rounded half away from zero to
  // PriceDecimals places.
  void DistributeSetPrice(bool reparse, const TDecimal& x);
  // What each line comes to in `sets` sets at the set price x, its share rounded half away from zero to the
  // cent; the last line with a quantity takes what the rounding of the others lost or gained, so that the
  // lines add up to x x sets rounded to the cent. Of the lines as they are before DistributeSetPrice(x).
  std::vector<TDecimal> PartTotals(const TDecimal& x, const TDecimal& sets) const;
  static constexpr int PriceDecimals = 12;

  const std::vector<TPartLine>& Lines() const { return lines_; }
  void SetPrice(int line, Extended price) { SetNumber(line, plPrice, FloatToDecimal(price)); }
  // Clears every line's "Second" field.
  void ClearLongTexts() {
    for (TPartLine& line : lines_) line[10].clear();
  }
  bool PrintFlag() const { return print_; }
  bool AddPricesFlag() const { return addPrices_; }

 private:
  // The weights a set price x (not 0) is spread by and what x x weight is divided by: the lines' amounts
  // (price x quantity) as they stand when they add up to x (Unchanged); else, when no line has a quantity,
  // every line counts 1 (Ones); then the quantities when the amounts added up to 0, otherwise the amounts,
  // over their sum, or over x (the lines keep their amounts) when that sum is 0.
  struct TSpread {
    std::vector<TDecimal> Weights;
    TDecimal Sum;
    bool Unchanged = false;
    bool Ones = false;
  };
  TSpread Spread(const TDecimal& x) const;
  TDecimal Quantity(int line, bool ones) const { return ones ? TDecimal(1) : Number(line, plQuantity); }
  TDecimal Number(int line, int field) const;
  void SetNumber(int line, int field, const TDecimal& value);
  AnsiString Header() const;

  AnsiString text_;
  std::vector<TPartLine> lines_;
  bool print_ = false;
  bool addPrices_ = false;
};

// The part lists of articles in the ISAM table "PARTLIST" beside the connection's tables.
class TLinkTableClass : public TSimpleIsamTable {
  QZ_CLASS(TLinkTableClass, TSimpleIsamTable)

 public:
  using TCreateArg = TIsamConnection;
  explicit TLinkTableClass(TIsamConnection* connection, bool create = false);
  ~TLinkTableClass() override;
  bool CreateTable(const AnsiString& folder, TIsamServerTypes serverTypes) override;
  TIsamTable* GetTable() override { return table_.get(); }
  void OpenTable(TIsamConnection* connection, bool create) override;
  AnsiString GetTableInfo() override { return {}; }
  void CloseTable() override {}
  // The part list of the article (the current record's for -1); empty when it has none.
  AnsiString ReadPartList(Integer articleId);
  void WritePartList(Integer articleId, const AnsiString& text);

 private:
  std::unique_ptr<TIsamTable> table_;
};

class TPutPartList : public TPartListFunction {
  QZ_CLASS(TPutPartList, TPartListFunction)

 public:
  // The article's part list from "PARTLIST" beside the ISAM table, with prices the unit prices ("VKEU") of
  // the table's articles.
  TPartListResult GetPartListText(TDataSet* table, Integer articleId, bool withPrices) override;
  void StorePartList(TDataSet* table, Integer articleId, const AnsiString& text) override;
  bool CalcPartListCosts(TDataSet* table, const AnsiString& text, double& purchase, double setPrice, double& cost,
                         const TCostFunction& costFunction) override;
  // A set item becomes hidden, followed by one item per part priced from the set's net price.
  bool ExpandItem(PBookItem& item, const TAddBookItem& add) override;
};

// Clears the "Second" field of the part lines in every order-grid row's "intern" cell.
class TRemovePartListLongTextClass : public TFTolvanSimpleFunction {
  QZ_CLASS(TRemovePartListLongTextClass, TFTolvanSimpleFunction)

 public:
  void Created(TObject* argument) override;
};

// The part-list text of an article of an ISAM table (TPutPartList without prices); set at start-up.
extern std::function<AnsiString(TDataSet* table, Integer articleId)> PartListTextHook;

// The part-list classes and the hook.
void RegisterPartListClasses();
// Clears the hook and frees the process's part-list table accessor.
void DonePartListInterface();

}  // namespace qz
