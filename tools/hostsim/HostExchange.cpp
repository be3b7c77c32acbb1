/*
 * Turns an order into a keyed table, working out line amounts and totals the order does not give,
 * and moves such a table into and out of a fixed-size area. BuildExchangeTable drives the
 * building: line amounts come first, because ComputeTotals reads them back as text from the filled
 * lines, then header, defaults and totals, and the grid text of the lines last. Numbers are read
 * and written with one set of separators, a decimal comma and a dot for thousands. For the way
 * back, DecodeDataBlob yields the grid text again and CompareOrderData lists where it differs from
 * the text sent.
 */
#include "tools/hostsim/HostExchange.h"

#include "datagrid/DataGrid.h"
#include "foundation/UCompression.h"
#include "foundation/UDecimal.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>

namespace qz {

// OrderDataText creates these columns in this order even when the order lacks them; the order's
// further columns follow behind.
const std::vector<AnsiString> HostOrderColumns = {
    "TColumn-1",     "Pos.",         "Stueck", "Einheit",      "Bezeichnung1", "Bezeichnung2",
    "BestellNummer", "Artikelnummer", "Seriennummer", "Steuer", "Einzelbetrag", "Rabatt",
    "SummeBetrag",   "ID_Artikel",   "intern", "benutzer"};

namespace {

const AnsiString FillKey = "HOSTSIM_FILL";
// Equals the size of the ValueB field, so the filler text PadTableTo writes fits into it.
constexpr int MaxStringValue = 200;

const std::vector<AnsiString> RateKeys = {"CPSTEUERHIGH", "CPSTEUERLOW"};
const std::vector<AnsiString> TotalKeys = {"SUMMENETTONOVERSAND", "SUMMENETTO", "SUMMEBRUTTO", "SUMMESTEUERLOW",
                                           "SUMMESTEUERHIGH",     "VSBRUTTO",   "VSNETTO"};
const std::vector<AnsiString> IntegerKeys = {"Netto",  "DM",     "CPID",    "CPAdressID",     "CPID_ORDER",
                                             "Browse", "Screen", "INTGUID", "ZConditionIndex"};
const std::vector<AnsiString> BlobKeys = {"ORGADRESSR_FULLNAME", "ORGADRESSL_FULLNAME"};
// Keys given these defaults when the order lacks them.
const std::vector<std::pair<AnsiString, AnsiString>> HeaderDefaults = {
    {"Netto", "1"}, {"CPSTEUERHIGH", "19"}, {"CPSTEUERLOW", "7"}};

bool Contains(const std::vector<AnsiString>& list, const AnsiString& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Both separators are set here, so the machine's own settings cannot change how amounts are read
// or written.
TFormatSettings HostFormats() {
  TFormatSettings fs = DefaultFormatSettings();
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}

AnsiString StreamText(TMemoryStream& stream) {
  return AnsiString(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

AnsiString Deflate(const AnsiString& text) {
  TStringStream source(text);
  TMemoryStream target;
  CompressStream(source, target);
  return StreamText(target);
}

// Brings a header value into the one spelling its key calls for: a total "1.234,5" becomes
// "1234,50", a rate "19,0" becomes "19", an integer loses its surrounding blanks. Values of other
// keys pass unchanged, and so does a number that cannot be read, with a warning instead of an
// error.
AnsiString Normalized(const AnsiString& key, const AnsiString& value, TWarnings& warnings) {
  const bool rate = Contains(RateKeys, key);
  if (rate || Contains(TotalKeys, key)) {
    Extended number;
    if (rate ? ReadHostNumber(value, number) : ReadHostAmount(value, number))
      return rate ? HostRateText(number) : HostAmountText(number);
  } else if (Contains(IntegerKeys, key)) {
    Integer number;
    if (TryStrToInt(Trim(value), number)) return IntToStr(number);
  } else {
    return value;
  }
  warnings.push_back(key + "=" + value + " ist keine Zahl und bleibt, wie es ist");
  return value;
}

// The fallback serves both for a missing key and for a value that is no number.
Extended HeaderNumber(const THostOrder& order, const AnsiString& key, Extended fallback) {
  const AnsiString* text = order.Value(key);
  Extended value;
  return text && ReadHostNumber(*text, value) ? value : fallback;
}

// std::round takes halves away from zero, so 0.125 gives 0.13 and -0.125 gives -0.13.
Extended Cents(Extended x) { return std::round(x * 100) / 100; }

// The first byte of the marker decides alone: an empty marker counts, while one starting with d,
// a, t, a hyphen or byte 0x81 keeps the line out of amounts and totals.
bool CountsForTotals(const AnsiString& marker) {
  return marker.empty() || std::string_view("dat-\x81").find(marker[0]) == std::string_view::npos;
}

AnsiString LineWarning(const THostOrderLine& line, const AnsiString& text) {
  return "Zeile " + IntToStr(line.SourceLine) + ": " + text;
}

// The cell as an exact number (an amount without its thousands separators); nothing for an empty cell, and
// for a text that is none, with a warning.
std::optional<TDecimal> CellNumber(const THostOrder& order, const THostOrderLine& line, const AnsiString& column,
                                   bool amount, TWarnings& warnings) {
  const AnsiString text = order.Cell(line, column);
  // Dots are dropped from amounts alone, so "1.234,50" is parsed as "1234,50"; dropped from a
  // quantity as well, they would turn "1.5" into 15.
  const AnsiString plain = Trim(amount ? StringReplace(text, ".", "", rfReplaceAll) : text);
  TDecimal value;
  if (!plain.empty() && TDecimal::TryParse(plain, HostFormats().DecimalSeparator, value)) return value;
  if (!Trim(text).empty()) warnings.push_back(LineWarning(line, column + "=" + text + " ist keine Zahl"));
  return std::nullopt;
}

// The line's amount: its "SummeBetrag", else quantity x unit price less the discount, exactly, rounded half
// away from zero to the cent.
std::optional<TDecimal> LineAmount(const THostOrder& order, const THostOrderLine& line, TWarnings& warnings) {
  // A filled SummeBetrag settles the matter even when it is unreadable: the line then has no
  // amount, and quantity and price are not tried.
  if (!Trim(order.Cell(line, "SummeBetrag")).empty()) return CellNumber(order, line, "SummeBetrag", true, warnings);
  const auto quantity = CellNumber(order, line, "Stueck", false, warnings);
  const auto price = CellNumber(order, line, "Einzelbetrag", true, warnings);
  const auto discount = CellNumber(order, line, "Rabatt", false, warnings);
  // The discount is a percentage, 0 when missing or unreadable. For 3 pieces at 19,99 with 10 off,
  // 59.97 x 90 is 5397.30, a hundredth of that 53.973, rounded 53.97.
  if (quantity && price)
    return (*quantity * *price * (100 - discount.value_or(0)) * TDecimal::FromUnits(1, 2)).Rounded(2);
  warnings.push_back(LineWarning(line, "kein Betrag (SummeBetrag oder Stueck und Einzelbetrag), zählt mit 0"_a));
  return std::nullopt;
}

// The order with "SummeBetrag" on every ordinary line that has an amount, as the host sends it.
THostOrder WithLineAmounts(const THostOrder& order, TWarnings& warnings) {
  THostOrder filled = order;
  // A new column needs an empty cell on each line too, since cells are found by the position of
  // their column.
  if (!Contains(filled.Columns, "SummeBetrag")) {
    filled.Columns.push_back("SummeBetrag");
    for (THostOrderLine& line : filled.Lines) line.Cells.emplace_back();
  }
  const std::size_t column = std::find(filled.Columns.begin(), filled.Columns.end(), "SummeBetrag") - filled.Columns.begin();
  for (THostOrderLine& line : filled.Lines) {
    if (!CountsForTotals(filled.Cell(line, "TColumn-1"))) continue;
    const auto amount = LineAmount(filled, line, warnings);
    // A cell the order filled itself keeps its spelling; LineAmount is still called for it, so
    // that an unreadable one is warned about.
    if (amount && Trim(line.Cells[column]).empty()) line.Cells[column] = amount->ToText(2, HostFormats().DecimalSeparator);
  }
  return filled;
}

// The order's totals from the "SummeBetrag" of its ordinary lines; prices are net or gross as "Netto"
// says; a line's VAT rate is its "Steuer" or the full rate.
std::vector<std::pair<AnsiString, Extended>> ComputeTotals(const THostOrder& order) {
  const bool net = HeaderNumber(order, "Netto", 1) != 0;
  const Extended high = HeaderNumber(order, "CPSTEUERHIGH", 19);
  // Tax is gathered in two sums: lines at exactly the full rate go into taxHigh, lines at a
  // different rate into taxLow, whatever that rate is.
  Extended netSum = 0, grossSum = 0, taxHigh = 0, taxLow = 0;
  for (const THostOrderLine& line : order.Lines) {
    Extended amount;
    // A line without a readable amount adds nothing here; LineAmount has already warned about it.
    if (!CountsForTotals(order.Cell(line, "TColumn-1")) || !ReadHostAmount(order.Cell(line, "SummeBetrag"), amount))
      continue;
    // An empty Steuer leaves the full rate standing, because ReadHostNumber returns before it
    // touches the value.
    Extended rate = high;
    ReadHostNumber(order.Cell(line, "Steuer"), rate);
    // Net prices have the tax added, gross prices contain it: at 19 percent, net 100 gives 19, and
    // gross 119 gives 119 - 11900 / 119, also 19.
    Extended tax = net ? amount * rate / 100 : amount - amount * 100 / (100 + rate);
    (net ? netSum : grossSum) += amount;
    (rate == high ? taxHigh : taxLow) += tax;
  }
  // The taxes are rounded before the second sum is derived, so that net plus taxes equals gross to
  // the cent. A net sum of 0.99 at 19 percent has 0.1881 tax, rounded 0.19, and therefore 1.18
  // gross.
  taxHigh = Cents(taxHigh);
  taxLow = Cents(taxLow);
  // The sum of the prices as they stand is exact; the other one follows from it and the taxes.
  if (net) grossSum = Cents(netSum) + taxHigh + taxLow;
  else netSum = Cents(grossSum) - taxHigh - taxLow;
  // Rounded once more, because adding and subtracting cents in binary floating point can leave
  // tiny remainders.
  netSum = Cents(netSum);
  grossSum = Cents(grossSum);
  return {{"SUMMENETTONOVERSAND", netSum}, {"SUMMENETTO", netSum},    {"SUMMEBRUTTO", grossSum},
          {"SUMMESTEUERLOW", taxLow},      {"SUMMESTEUERHIGH", taxHigh}, {"VSBRUTTO", 0}, {"VSNETTO", 0}};
}

TOwned<TDataGrid> NewGrid() {
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  grid->SetColCount(0);
  grid->SetUseSecondLine(true);
  return grid;
}

TOwned<TDataGrid> LoadGrid(const AnsiString& text) {
  TOwned<TDataGrid> grid = NewGrid();
  TStringStream stream(text);
  grid->LoadFromStream(stream, "", "");
  return grid;
}

AnsiString Quoted(const AnsiString& text) { return "\"" + text + "\""; }

}  // namespace

// Writes two decimals and no thousands separator, so 1234.5 becomes "1234,50".
AnsiString HostAmountText(Extended value) { return FormatFloat("0.00", value, HostFormats()); }

// Drops decimals that are zero: 19 becomes "19" and 7.5 becomes "7,5".
AnsiString HostRateText(Extended value) { return FormatFloat("0.##", value, HostFormats()); }

bool ReadHostNumber(const AnsiString& text, Extended& value) {
  AnsiString trimmed = Trim(text);
  return !trimmed.empty() && TryStrToFloat(trimmed, value, HostFormats());
}

// Dots are removed wherever they stand, so a dot cannot serve as decimal point: "1.50" reads as
// 150.
bool ReadHostAmount(const AnsiString& text, Extended& value) {
  return ReadHostNumber(StringReplace(text, AnsiString(1, HostFormats().ThousandSeparator), "", rfReplaceAll), value);
}

// TExchangeTable

TExchangeTable::TExchangeTable() : format_(new TmtCSVStreamFormat(nullptr)), table_(new TmtMemTable(nullptr)) {
  format_->sfLocalFormat = {sfSaveLocalFormat, sfLoadLocalFormat};
  format_->sfDef = {};
  // Ident is the key of a row, ValueB takes short text and ValueA long or binary content; Set and
  // SetBlob each write one of the two.
  table_->FieldDefs()->Add("Ident", ftString, 200);
  table_->FieldDefs()->Add("ValueA", ftBlob);
  table_->FieldDefs()->Add("ValueB", ftString, 200);
  table_->SetDefaultFormat(format_.get());
  table_->Open();
}

// On success the cursor stays on the row found, which EditOrAppend needs for its Edit. The search
// runs from the first row and compares the key exactly.
bool TExchangeTable::Locate(const AnsiString& key) {
  for (table_->First(); !table_->Eof(); table_->Next())
    if (table_->FieldByName("Ident")->AsString() == key) return true;
  return false;
}

// Keeps one row per key by reusing an existing one. The table is left in the middle of an edit, so
// the caller must set its field and then Post.
void TExchangeTable::EditOrAppend(const AnsiString& key) {
  if (Locate(key)) {
    table_->Edit();
  } else {
    table_->Append();
    table_->FieldByName("Ident")->SetAsString(key);
  }
}

// ValueA of an existing row is left alone, so Set and SetBlob can fill the same row one after the
// other.
void TExchangeTable::Set(const AnsiString& key, const AnsiString& valueB) {
  EditOrAppend(key);
  table_->FieldByName("ValueB")->SetAsString(valueB);
  table_->Post();
}

void TExchangeTable::SetBlob(const AnsiString& key, const AnsiString& valueA) {
  EditOrAppend(key);
  table_->FieldByName("ValueA")->SetAsString(valueA);
  table_->Post();
}

// Walks the table itself and so moves its cursor to the end; a field that is null leaves the
// entry's value as it was initialized.
std::vector<TExchangeTable::TEntry> TExchangeTable::Entries() {
  std::vector<TEntry> entries;
  for (table_->First(); !table_->Eof(); table_->Next()) {
    TEntry entry{table_->FieldByName("Ident")->AsString(), {}, {}};
    if (TField* a = table_->FieldByName("ValueA"); !a->IsNull()) entry.ValueA = a->AsString();
    if (TField* b = table_->FieldByName("ValueB"); !b->IsNull()) entry.ValueB = b->AsString();
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<TExchangeTable::TEntry> TExchangeTable::Find(const AnsiString& key) {
  for (TEntry& entry : Entries())
    if (entry.Ident == key) return std::move(entry);
  return std::nullopt;
}

AnsiString TExchangeTable::SaveText() {
  TMemoryStream stream;
  table_->SaveToStream(&stream);
  return StreamText(stream);
}

void TExchangeTable::LoadText(std::string_view text) {
  TStringStream stream(text);
  table_->LoadFromStream(&stream);
}

// Building

AnsiString OrderDataText(const THostOrder& order) {
  TOwned<TDataGrid> grid = NewGrid();
  std::vector<AnsiString> columns = HostOrderColumns;
  for (const AnsiString& name : order.Columns)
    if (!Contains(columns, name)) columns.push_back(name);
  for (const AnsiString& name : columns) grid->Columns().Add()->SetFieldName(name);
  // Row 0 is the heading, so there is one row more than lines and line i goes into row i + 1.
  grid->SetRowCount(static_cast<int>(order.Lines.size()) + 1);
  const int intern = grid->ColumnIndexByFieldName("intern");
  for (std::size_t i = 0; i < order.Lines.size(); ++i) {
    const THostOrderLine& line = order.Lines[i];
    const int row = static_cast<int>(i) + 1;
    for (std::size_t c = 0; c < order.Columns.size(); ++c)
      grid->SetCells(grid->ColumnIndexByFieldName(order.Columns[c]), row, line.Cells[c]);
    // Comes after the cells, so a part list replaces whatever the order's own "intern" cell held.
    if (!line.Parts.empty()) grid->SetCells(intern, row, PartListText(order.PartColumns, line.Parts));
    // The index -2 lies outside the field columns and takes the line's long text.
    grid->SetCells(-2, row, line.LongText);
  }
  TMemoryStream stream;
  grid->WriteDataDef(stream);
  return StreamText(stream);
}

void BuildExchangeTable(const THostOrder& given, TExchangeTable& table, TWarnings& warnings) {
  const THostOrder order = WithLineAmounts(given, warnings);
  const AnsiString* compressFlag = order.Value("CANCOMPRESS");
  // Compression is on for the exact value "1" alone; it covers the address blobs and DATA, while
  // the footer goes in as it is.
  const bool compress = compressFlag && *compressFlag == "1";
  for (const auto& [key, value] : order.Header) {
    if (Contains(BlobKeys, key)) table.SetBlob(key, compress ? Deflate(value) : value);
    else table.Set(key, Normalized(key, value, warnings));
  }
  // These defaults must agree with the fallbacks in ComputeTotals, 1 for Netto and 19 for the full
  // rate, or the table would name a rate its totals were not worked out with.
  for (const auto& [key, value] : HeaderDefaults)
    if (!order.Value(key)) table.Set(key, value);
  // A total given in the header wins over the computed one, even when it does not match the lines.
  for (const auto& [key, value] : ComputeTotals(order))
    if (!order.Value(key)) table.Set(key, HostAmountText(value));
  if (order.HasFooter) table.SetBlob("RTFFOOT", order.Footer);
  AnsiString data = OrderDataText(order);
  table.SetBlob("DATA", compress ? Deflate(data) : data);
}

void PadTableTo(TExchangeTable& table, Int64 size) {
  // The row costs `"HOSTSIM_FILL",` + A + `,` + B + `,` CR LF: A is the blob of n zero bytes (six-bit
  // coded as (4n + 2) / 3 blanks) in quotes, B a text of m characters in quotes; both nothing when empty.
  const Int64 rest = size - static_cast<Int64>(table.SaveText().size()) -
                     static_cast<Int64>(Quoted(FillKey).size() + 5);
  // One zero byte costs 4 characters, two cost 5, three cost 6 and four cost 8, so some lengths,
  // such as 7, cannot be met by a blob alone.
  auto blobCost = [](Int64 n) { return n == 0 ? Int64{0} : (4 * n + 2) / 3 + 2; };
  if (rest >= 0) {
    // Starts just above the largest blob that could fit and counts down, so the blob takes most of
    // the space and the text makes up the remainder. With 100 left, 73 bytes cost exactly 100;
    // with 103 left, 73 bytes leave 3, which is a text of one character.
    for (Int64 n = std::max<Int64>(0, 3 * rest / 4 + 1); n >= 0; --n) {
      const Int64 left = rest - blobCost(n);
      // A text needs at least 3 characters, one plus its quotes, so 1 or 2 left over cannot be
      // filled; a negative remainder means the blob is too large.
      if (left != 0 && (left < 3 || left > MaxStringValue + 2)) continue;
      // Nothing is left to fill, so the row with its key alone, 19 characters, brings the size
      // exactly.
      if (n == 0 && left == 0) {
        table.Table().Append();
        table.Table().FieldByName("Ident")->SetAsString(FillKey);
        table.Table().Post();
      }
      if (n > 0) table.SetBlob(FillKey, AnsiString(static_cast<std::size_t>(n), '\0'));
      // Finds the row SetBlob has just made, so both values share one row and its fixed cost is
      // paid once.
      if (left > 0) table.Set(FillKey, AnsiString(static_cast<std::size_t>(left - 2), 'x'));
      // The saved text is measured again, because the cost formula assumes an exact layout; on a
      // mismatch the error below follows and the filler row stays in the table.
      if (static_cast<Int64>(table.SaveText().size()) == size) return;
      break;
    }
  }
  throw EExchangeAreaError("Die Tabelle lässt sich nicht auf "_a + IntToStr(size) + " Bytes bringen");
}

// The area

Int64 SaveTableToArea(TmtCustomMemTable& table, TStream& area) {
  // Saved into memory first, so a table that is too large is refused before a byte of the area
  // changes.
  TMemoryStream text;
  table.SaveToStream(&text);
  if (text.Size() > area.Size()) throw EExchangeAreaError("Auftragsdaten sind zu umfangreich");
  static const std::vector<char> zeros(65536);
  area.SetPosition(0);
  // Zeros go over the whole area in blocks, so no end of a longer earlier text survives behind the
  // new one. An area of 1,000,000 bytes takes 15 full blocks and one of 16,960.
  for (Int64 left = area.Size(); left > 0; left -= static_cast<Int64>(zeros.size()))
    area.WriteBuffer(zeros.data(), static_cast<Integer>(std::min<Int64>(left, static_cast<Int64>(zeros.size()))));
  area.SetPosition(0);
  area.WriteBuffer(text.Memory(), static_cast<Integer>(text.Size()));
  return text.Size();
}

void LoadTableFromArea(TmtCustomMemTable& table, TStream& area) {
  TMemoryStream copy;
  // A count of 0 makes CopyFrom take the whole source from its start, wherever the area's position
  // stands; the zeros behind the text are copied too.
  copy.CopyFrom(&area, 0);
  copy.SetPosition(0);
  table.LoadFromStream(&copy);
}

// The checks

AnsiString DecodeDataBlob(const AnsiString& blob, bool compressed) {
  // The flag has to match the choice BuildExchangeTable made from CANCOMPRESS, since uncompressed
  // data is handed back untouched.
  if (!compressed) return blob;
  TStringStream source(blob);
  TMemoryStream target;
  DecompressOrCopyStream(source, target);
  return StreamText(target);
}

// An empty result means no difference was found. Columns are matched by field name, so a changed
// column order is not reported.
std::vector<AnsiString> CompareOrderData(const AnsiString& sent, const AnsiString& returned) {
  TOwned<TDataGrid> before = LoadGrid(sent);
  TOwned<TDataGrid> after = LoadGrid(returned);
  std::vector<AnsiString> differences;
  if (before->RowCount() != after->RowCount())
    differences.push_back("Zeilen: " + IntToStr(before->RowCount() - 1) + " gesendet, " +
                          IntToStr(after->RowCount() - 1) + " zurück"_a);
  // Cells are compared in the rows both grids have; surplus rows show up in the row count message
  // alone.
  const int rows = std::min(before->RowCount(), after->RowCount());
  for (int c = 0; c < before->Columns().Count(); ++c) {
    const AnsiString& name = before->Columns().GetItem(c)->FieldName();
    const int other = after->ColumnIndexByFieldName(name);
    if (other < 0) {
      differences.push_back("Spalte " + name + " fehlt");
      continue;
    }
    for (int r = 1; r < rows; ++r)
      if (before->GetCells(c, r) != after->GetCells(other, r))
        differences.push_back("Zeile " + IntToStr(r) + ", " + name + ": " + Quoted(before->GetCells(c, r)) + " -> " +
                              Quoted(after->GetCells(other, r)));
  }
  for (int r = 1; r < rows; ++r)
    if (before->LongText(r) != after->LongText(r))
      differences.push_back("Zeile " + IntToStr(r) + ", Langtext: " + Quoted(before->LongText(r)) + " -> " +
                            Quoted(after->LongText(r)));
  for (int c = 0; c < after->Columns().Count(); ++c) {
    const AnsiString& name = after->Columns().GetItem(c)->FieldName();
    if (before->ColumnIndexByFieldName(name) >= 0) continue;
    // An added column is reported once, and only if some row holds text in it; rows beyond those
    // sent are searched as well.
    for (int r = 1; r < after->RowCount(); ++r)
      if (!after->GetCells(c, r).empty()) {
        differences.push_back("neue Spalte " + name);
        break;
      }
  }
  return differences;
}

}  // namespace qz
