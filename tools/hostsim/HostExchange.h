// The exchange table of one order as the host builds it, the area it travels in, and the checks of what
// the module wrote back.
#pragma once

#include "data/memtable/UmtCSVStreamFormat.h"
#include "data/memtable/UmtMemTable.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "tools/hostsim/HostOrder.h"

#include <optional>

namespace qz {


QZ_DECLARE_EXCEPTION(EExchangeAreaError, Exception);

// The host's order columns, in this order; further columns of an order follow them.
extern const std::vector<AnsiString> HostOrderColumns;

// Numbers in the exchange table: decimal comma, no thousands separator.
AnsiString HostAmountText(Extended value);  // two decimals
AnsiString HostRateText(Extended value);    // at most two decimals
// A number with the decimal comma (blanks around allowed); false when the text is none.
bool ReadHostNumber(const AnsiString& text, Extended& value);
// An amount as the module reads it: thousands separators ("1.234,50") are dropped first.
bool ReadHostAmount(const AnsiString& text, Extended& value);

// The table MapKM (Ident string 200, ValueA blob, ValueB string 200) with the exchange format.
class TExchangeTable {
 public:
  struct TEntry {
    AnsiString Ident;
    std::optional<AnsiString> ValueA;
    std::optional<AnsiString> ValueB;
  };

  TExchangeTable();
  TmtMemTable& Table() { return *table_; }

  // The key's row is edited, or appended when missing.
  void Set(const AnsiString& key, const AnsiString& valueB);
  void SetBlob(const AnsiString& key, const AnsiString& valueA);
  std::optional<TEntry> Find(const AnsiString& key);
  std::vector<TEntry> Entries();

  AnsiString SaveText();
  // Adds the rows of the text to the table.
  void LoadText(std::string_view text);

 private:
  bool Locate(const AnsiString& key);
  void EditOrAppend(const AnsiString& key);

  TOwned<TmtCSVStreamFormat> format_;
  TOwned<TmtMemTable> table_;
};

// What building the table noted: values taken as they stand because they are no numbers, and order
// lines without a readable amount.
using TWarnings = std::vector<AnsiString>;

// The DATADEF text of the order lines: the host's columns, then the order's further ones; the parts of
// a set go into its "intern" cell.
AnsiString OrderDataText(const THostOrder& order);
// The exchange table of the order: the header keys (numbers rewritten in the host's format, defaults
// for Netto, CPSTEUERHIGH and CPSTEUERLOW, totals from the lines unless given), RTFFOOT from the footer
// and DATA, deflated when CANCOMPRESS is "1" (so are the two FULLNAME blobs). Every ordinary line
// carries its "SummeBetrag": quantity x unit price less the discount when the order gives none.
void BuildExchangeTable(const THostOrder& order, TExchangeTable& table, TWarnings& warnings);
// Adds the row "HOSTSIM_FILL" so that the table's text is exactly `size` bytes; EHostOrderError when the
// table is longer already or that size cannot be met.
void PadTableTo(TExchangeTable& table, Int64 size);

// The module's write-back: the table's text into the area from byte 0, the rest zero; "Auftragsdaten
// sind zu umfangreich" when the text is longer than the area, which then stays as it was. The text's size.
Int64 SaveTableToArea(TmtCustomMemTable& table, TStream& area);
// The whole area into memory, then its rows into the table.
void LoadTableFromArea(TmtCustomMemTable& table, TStream& area);

// The DATA blob as text: inflated when the order asked for compression (data that do not inflate are
// taken as they stand).
AnsiString DecodeDataBlob(const AnsiString& blob, bool compressed);
// The differences between the order lines sent and those returned, cell by cell and long text by long
// text (by column name, so the column order may differ); empty when they agree.
std::vector<AnsiString> CompareOrderData(const AnsiString& sent, const AnsiString& returned);

}  // namespace qz
