/*
 * Reads and writes the part list of a set article as text and spreads the set's price over its
 * parts. SetListText parses the text into lines, DistributeSetPrice and PartTotals share the
 * weights computed by Spread, and GetListText writes the lines back. The texts come from an order
 * row's "intern" cell or from the PARTLIST table, which one shared TLinkTableClass opens and, if
 * needed, creates. TPutPartList joins both sides: it prices stored lists from the article table
 * and expands a set into book items. DonePartListInterface releases the shared table at the end.
 */
#include "module/forms/core/uPartListInterface.h"

#include "datagrid/DataGrid.h"
#include "foundation/UCSVReader.h"
#include "foundation/ui/UBusyCursor.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "htmlmarkup/HtmlMessage.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/TryFinally.h"
#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"

#include "platform/classes/StringLists.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <vector>

namespace qz {

namespace {

// Ends the header of a part-list text; the part lines follow it.
const char Backspace = '\x08';
const char PrintName[] = "Printable_pn_print";
const char AddPricesName[] = "Printable_pn_addprices";
// The position of a name is the index of its field in TPartLine and in the stored text, so
// reordering the names would make GetField return the wrong fields.
const char* const FieldNames[TGetDataGridDataPartList::FieldCount] = {
    "UnUsed!", "Stueck", "Einheit", "Bezeichnung1", "Seriennummer", "Artikelnummer",
    "Einzelbetrag", "ID_Artikel", "SummeBetrag", "Pos.", "Second", "intern"};

// One field from p: quoted with doubled quotes, or up to the next ";"; p ends behind the ";".
AnsiString NextField(std::string_view line, std::size_t& p) {
  AnsiString field;
  if (p < line.size() && line[p] == '"') {
    // A doubled quote yields one quote and a single one ends the field: "a""b";c gives a"b and
    // leaves p at c.
    for (++p; p < line.size(); ++p) {
      if (line[p] == '"') {
        if (p + 1 < line.size() && line[p + 1] == '"') ++p;
        else break;
      }
      field.push_back(line[p]);
    }
    // Whatever stands between the closing quote and the next ";" is dropped. With no further ";",
    // or no closing quote, p ends at the line's size.
    p = std::min(line.find(';', p), line.size());
  } else {
    std::size_t end = std::min(line.find(';', p), line.size());
    field.assign(line.substr(p, end - p));
    p = end;
  }
  if (p < line.size()) ++p;
  return UnescapeCSVField(field);
}

TGetDataGridDataPartList::TPartLine ParseLine(std::string_view line) {
  TGetDataGridDataPartList::TPartLine fields;
  std::size_t p = 0;
  // A short line leaves its remaining fields empty; fields beyond FieldCount are ignored.
  for (int i = 0; i < TGetDataGridDataPartList::FieldCount && p < line.size(); ++i) fields[i] = NextField(line, p);
  return fields;
}

}  // namespace

TGetDataGridDataPartList::TGetDataGridDataPartList(T_StringGrid* grid, Integer setting1, Integer setting2, Byte flag1,
                                                   Byte flag2, const AnsiString& text)
    : TGetDataGridData(grid, setting1, setting2, flag1, flag2, text) {
  SetListTextWithFlags(text, flag1, flag2, setting1, setting2);
}

TGetDataGridDataPartList::TGetDataGridDataPartList(T_StringGrid* grid, Byte netFlag, Byte convertFlag, int row)
    : TGetDataGridData(grid, netFlag, convertFlag, row) {
  // The grid must be a TDataGrid, as the cast does not check it; the columns are found by field
  // name.
  const auto* order = static_cast<TDataGrid*>(grid);
  const auto cell = [&](std::string_view field) { return order->GetCells(order->ColumnIndexByFieldName(field), row); };
  SetListText(cell("intern"));
  flag1_ = netFlag;
  flag2_ = convertFlag;
  if (LineCount() > 0) {
    // Prices are converted first, then get the row's tax rate unless netFlag is set, and are
    // fitted to the row's unit price last. Parts at 10 and 30, quantity 1 each, become 11.90 and
    // 35.70 at 19 percent; a unit price of 100 then makes them 25 and 75.
    if (!netFlag || convertFlag) {
      const TDecimal rate = NumberTextToDecimal(cell("Steuer"));
      for (int i = 0; i < LineCount(); ++i) {
        TDecimal price = Number(i, plPrice);
        if (convertFlag) price = ScaleByFactor(price);
        if (!netFlag) price = AddPercent(price, rate, true);
        SetNumber(i, plPrice, price);
      }
    }
    DistributeSetPrice(false, AmountTextToDecimal(cell("Einzelbetrag")));
  }
  // This comes last because the distribution needs the prices. Without the print mark no line
  // remains; without the price mark the lines stay but their prices are emptied.
  if (!print_) lines_.clear();
  else if (!addPrices_)
    for (TPartLine& line : lines_) line[plPrice].clear();
}

void TGetDataGridDataPartList::ParseHeader(const AnsiString& text) {
  const std::size_t bodyStart = text.find(Backspace);
  TStringList header;
  // Without a separator the header stays empty, so both marks are off and SetListText takes the
  // whole text as part lines.
  if (bodyStart != AnsiString::npos) header.SetText(std::string_view(text).substr(0, bodyStart));
  print_ = header.Values(PrintName) == "1";
  addPrices_ = header.Values(AddPricesName) == "1";
}

void TGetDataGridDataPartList::SetListTextWithFlags(const AnsiString& text, Byte flag1, Byte flag2, Integer setting1,
                                                    Integer setting2) {
  // SetListText calls ResetSettings, so the flags and settings are stored only after it.
  SetListText(text);
  flag1_ = flag1;
  flag2_ = flag2;
  setting1_ = setting1;
  setting2_ = setting2;
}

AnsiString TGetDataGridDataPartList::GetCell(int column, int row, const AnsiString& name) const {
  if (name == "SummeBetrag") return {};
  // The part's quantity is per set and is multiplied by the number in the grid cell: 2 per set and
  // 3 sets give 6.
  if (name == "Stueck")
    return FloatToStr(SafeStrToFloat(GetField(name, GetCurrent())) * SafeStrToFloat(grid_->GetCells(column, row)));
  return GetField(name, GetCurrent());
}

AnsiString TGetDataGridDataPartList::Header() const {
  AnsiString text;
  if (print_) text += AnsiString(PrintName) + "=1\r\n";
  if (addPrices_) text += AnsiString(AddPricesName) + "=1\r\n";
  // The separator is written even when both marks are off, so that the header's end can be found
  // again.
  return text + Backspace;
}

AnsiString TGetDataGridDataPartList::GetRowKind(const AnsiString& text) const {
  const std::size_t bodyStart = text.find(Backspace);
  // Only the header is exchanged for this object's marks; the part lines of the given text are
  // taken over unchanged.
  return Header() + (bodyStart == AnsiString::npos ? text : text.substr(bodyStart + 1));
}

void TGetDataGridDataPartList::SetListText(const AnsiString& text) {
  text_ = text;
  ResetSettings();
  lines_.clear();
  ParseHeader(text);
  const std::size_t bodyStart = text.find(Backspace);
  // A text of this length or more keeps its header marks but gets no lines.
  if (text.size() >= MaxPartListText) return;
  std::string_view body = std::string_view(text).substr(bodyStart == AnsiString::npos ? 0 : bodyStart + 1);
  std::size_t p = 0;
  while (p < body.size()) {
    // The length 3 is needed to include the NUL among the line ends. CR LF gives an empty piece in
    // between, which the next line skips. A line break ends the line even inside quotes.
    std::size_t end = std::min(body.find_first_of(std::string_view("\r\n\0", 3), p), body.size());
    if (end > p) lines_.push_back(ParseLine(body.substr(p, end - p)));
    p = end + 1;
  }
}

AnsiString TGetDataGridDataPartList::GetListText() const {
  AnsiString text = Header();
  for (const TPartLine& line : lines_) {
    for (int i = 0; i < FieldCount; ++i) {
      if (i > 0) text += ';';
      // Empty fields are written without quotes, but their ";" stays, so each field keeps its
      // position when the text is parsed again.
      if (!line[i].empty()) text += QuoteCSVField(EscapeCSVField(line[i]), true);
    }
    text += "\r\n";
  }
  return text;
}

TDecimal TGetDataGridDataPartList::Number(int line, int field) const { return NumberTextToDecimal(lines_[line][field]); }

void TGetDataGridDataPartList::SetNumber(int line, int field, const TDecimal& value) {
  // Numbers live in the lines as text, so later calculations read back the value as written here,
  // with the process's decimal separator.
  lines_[line][field] = value.ToShortText(PriceDecimals, DecimalSeparator);
}

Extended TGetDataGridDataPartList::LinesCost() const {
  Extended cost = 0;
  for (const TPartLine& line : lines_) cost += SafeStrToFloat(line[plQuantity]) * SafeStrToFloat(line[plPrice]);
  return cost;
}

AnsiString TGetDataGridDataPartList::GetField(std::string_view columnName, int line) const {
  // An index outside the lines gives an empty text, as does an unknown column name below.
  if (line < 0 || line >= LineCount()) return {};
  for (int i = 0; i < FieldCount; ++i) {
    if (columnName == FieldNames[i]) return lines_[line][i];
  }
  return {};
}

TGetDataGridDataPartList::TSpread TGetDataGridDataPartList::Spread(const TDecimal& x) const {
  const int n = LineCount();
  TSpread spread;
  spread.Weights.resize(static_cast<std::size_t>(n));
  TDecimal quantities;
  for (int i = 0; i < n; ++i) {
    // The first pass weighs each line by its present amount, price times quantity. If these
    // already add up to x, the prices can stay as they are.
    spread.Weights[i] = Number(i, plPrice) * Number(i, plQuantity);
    spread.Sum += spread.Weights[i];
    quantities += Number(i, plQuantity);
  }
  spread.Unchanged = spread.Sum == x;
  if (spread.Unchanged) return spread;
  // Quantities that add up to 0 are replaced by 1 for each line; DistributeSetPrice writes that
  // "1" into the lines.
  spread.Ones = quantities == 0;
  // This must be read before Sum is cleared for the second pass. Lines without any amount are
  // weighed by quantity alone, so two lines of quantity 1 and 3 share 100 as 25 and 75.
  const bool byQuantities = spread.Sum == 0;
  spread.Sum = 0;
  for (int i = 0; i < n; ++i) {
    spread.Weights[i] = byQuantities ? Quantity(i, spread.Ones) : Number(i, plPrice) * Quantity(i, spread.Ones);
    spread.Sum += spread.Weights[i];
  }
  // Reached when prices cancel out, such as 10 and -10 with quantities 1 and -1. It avoids a
  // division by 0; x itself is not 0, since both callers return before that.
  if (spread.Sum == 0) spread.Sum = x;  // the lines keep their amounts
  return spread;
}

void TGetDataGridDataPartList::DistributeSetPrice(bool reparse, const TDecimal& x) {
  // Parsing the last given text again drops price changes made to the lines since then.
  if (reparse) SetListText(text_);
  if (LineCount() == 0) return;
  if (x == 0) {
    // A set price of 0 empties the part prices instead of writing zeros.
    for (TPartLine& line : lines_) line[plPrice].clear();
    return;
  }
  const TSpread spread = Spread(x);
  if (spread.Unchanged) return;
  for (int i = 0; i < LineCount(); ++i) {
    if (spread.Ones) lines_[i][plQuantity] = "1";
    const TDecimal quantity = Number(i, plQuantity);
    // One division gives the unit price, so it is rounded once. Prices 10 and 30 with quantities 2
    // and 1 weigh 20 and 30; for x = 100 they become 100 * 20 / (50 * 2) = 20 and 100 * 30 / 50 =
    // 60. A line of quantity 0 would divide by 0 and keeps its price.
    if (quantity != 0) SetNumber(i, plPrice, TDecimal::Quotient(x * spread.Weights[i], spread.Sum * quantity, PriceDecimals));
  }
}

std::vector<TDecimal> TGetDataGridDataPartList::PartTotals(const TDecimal& x, const TDecimal& sets) const {
  const int n = LineCount();
  std::vector<TDecimal> totals(static_cast<std::size_t>(n));
  if (n == 0 || x == 0) return totals;
  const TSpread spread = Spread(x);
  // The last line with a quantity takes the rounding difference, so that a part that is not
  // delivered gets no stray cents. With sets = 0 no line qualifies and last ends at -1.
  int last = n - 1;
  while (last >= 0 && Quantity(last, spread.Ones) * sets == 0) --last;
  TDecimal others;
  for (int i = 0; i < n; ++i) {
    if (i == last) continue;
    totals[i] = TDecimal::Quotient(x * spread.Weights[i] * sets, spread.Sum, 2);
    others += totals[i];
  }
  // The rounded whole less the other totals makes the parts add up to the cent: 10 over three
  // equal lines gives 3.33, 3.33 and 3.34.
  if (last >= 0) totals[last] = (x * sets).Rounded(2) - others;
  return totals;
}

// --- the part-list table ---------------------------------------------------------------------------

namespace {

const char PartListName[] = "PARTLIST";

AnsiString FolderOf(TIsamConnection* connection) {
  AnsiString folder = connection->ConnectionPath();
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  return folder;
}

// The ISAM table component on the article table's connection and name, its order "ID".
std::unique_ptr<TIsamTable> ArticleTable(TIsamTable* table) {
  // A table component of its own keeps the searches for parts from moving the current record of
  // the caller's table.
  auto articles = std::make_unique<TIsamTable>(nullptr);
  if (table->IsamConnection()) articles->SetIsamConnection(table->IsamConnection());
  else articles->SetDatabaseName(table->DatabaseName());
  articles->SetTableType(table->TableType());
  articles->SetTableName(table->TableName());
  articles->SetIndexName("ID");
  articles->Open();
  return articles;
}

bool FindArticle(TIsamTable& articles, const AnsiString& id) {
  // A text that is no number becomes -1 and counts as not found without a search.
  const Integer number = StrToIntDef(id, -1);
  return number != -1 && articles.Locate("ID", Variant(number), {});
}

// The one accessor of the process, made on first use (after the ISAM classes' lists, so freed before them).
std::unique_ptr<TLinkTableClass>& LinkTable() {
  static std::unique_ptr<TLinkTableClass> link;
  return link;
}

TLinkTableClass* LinkTableOf(TIsamTable* table) {
  std::unique_ptr<TLinkTableClass>& link = LinkTable();
  // An accessor whose table did not open is replaced here, so each call tries again. While the
  // table is open it is reused, and the connection of the given table does not matter. A returned
  // pointer is valid only until the accessor is replaced or reset.
  if (!link || !link->GetTable()->Active()) link = std::make_unique<TLinkTableClass>(table->IsamConnection(), true);
  return link.get();
}

}  // namespace

TLinkTableClass::TLinkTableClass(TIsamConnection* connection, bool create) : table_(std::make_unique<TIsamTable>(nullptr)) {
  if (connection) OpenTable(connection, create);
}

TLinkTableClass::~TLinkTableClass() = default;

void TLinkTableClass::OpenTable(TIsamConnection* connection, bool create) {
  if (table_->Active()) return;
  // The paths below that leave early turn the busy cursor off themselves.
  BusyCursorOn();
  try {
    const AnsiString folder = FolderOf(connection);
    table_->SetIsamConnection(connection);
    table_->SetTableName("PARTLIST.IDT");
    if (!table_->Exists()) {
      if (!create) return BusyCursorOff();
      if (!CreateTable(folder, connection->IsamServerTypes)) throw Exception("Tabelle kann nicht eingerichtet werden.");
    }
    // The name must match the index that CreateTable adds for the IdOrgPart field.
    table_->SetIndexName("IDORGPART");
    table_->Open();
  } catch (const Exception& e) {
    // The cursor is reset before the message appears. The error goes no further, so a caller can
    // tell only from the table not being active.
    BusyCursorOff();
    ShowHtmlMessage("<B>PARTLIST kann nicht geöffnet werden:<BR></B>"_a + e.Message());
    return;
  }
  BusyCursorOff();
}

bool TLinkTableClass::CreateTable(const AnsiString& folder, TIsamServerTypes serverTypes) {
  BusyCursorOn();
  // A separate connection and table do the creation, so table_ stays closed and can be opened
  // normally afterwards.
  TIsamConnection connection(nullptr);
  TIsamTable table(nullptr);
  bool created = false;
  TryFinally(
      [&] {
        connection.SetConnectPath(folder);
        connection.IsamServerTypes = serverTypes;
        connection.LoginPrompt = false;
        table.SetIsamConnection(&connection);
        table.SetTableType(ttIsamIDT);
        table.SetTableName(PartListName);
        if (table.Exists()) {
          // An existing table counts as success; the return leaves only this function object, and
          // the clean-up below still runs.
          created = true;
          return;
        }
        // Leftover files of a table that does not count as existing are removed before the new one
        // is created.
        for (const char* extension : {".IDT", ".IDM", ".IDI"}) DeleteFile(NativePath(folder + PartListName + extension));
        table.IsamTableOptions().SetIsamCharType(ANSI);
        TFieldDefs& defs = *table.FieldDefs();
        defs.Add("ID", ftAutoInc);
        defs.Add("IdOrgPart", ftInteger);
        defs.Add("Flags", ftInteger);
        defs.Add("GR", ftInteger);
        defs.Add("INFO", ftString, 100);
        defs.Add("DATA", ftBlob, 1);
        defs.Add("BZK", ftString, 100);
        defs.Add("ARTN", ftString, 50);
        table.CreateTable();
        table.Open();
        table.AddIndex("ID", "ID", {ixPrimary, ixUnique, ixExpression});
        table.AddIndex("IDORGPART", "IDORGPART", {ixExpression});
        table.AddIndex("Flags", "Flags", {ixExpression});
        table.AddIndex("BZK", "BZK", {ixExpression});
        table.Close();
        // Set only after the last index, so a creation that stops halfway is not reported as done.
        created = true;
      },
      [&] {
        table.Close();
        connection.Disconnect();
        BusyCursorOff();
      });
  return created;
}

AnsiString TLinkTableClass::ReadPartList(Integer articleId) {
  try {
    // For -1 nothing is searched and the current record is read. An article without a record gives
    // an empty text, and so does an error after its message.
    if (articleId != -1 && !table_->Locate("IdOrgPart", Variant(articleId), {})) return {};
    return table_->FieldByName("DATA")->AsString();
  } catch (const Exception& e) {
    ShowHtmlMessage(PossibleErrorPrefix() + e.Message());
    return {};
  }
}

void TLinkTableClass::WritePartList(Integer articleId, const AnsiString& text) {
  try {
    // An article's existing record is overwritten, otherwise a new one is appended, so storing
    // again does not add a second record.
    if (table_->Locate("IdOrgPart", Variant(articleId), {})) table_->Edit();
    else table_->Append();
    try {
      table_->FieldByName("DATA")->SetAsString(text);
      table_->FieldByName("IdOrgPart")->SetAsInteger(articleId);
      table_->Post();
    } catch (...) {
      // Cancel takes the table out of its editing state before the error is passed on to the outer
      // handler, which shows it.
      table_->Cancel();
      throw;
    }
  } catch (const Exception& e) {
    ShowHtmlMessage(PossibleErrorPrefix() + e.Message());
  }
}

TPartListFunction::TPartListResult TPutPartList::GetPartListText(TDataSet* table, Integer articleId, bool withPrices) {
  TPartListResult result;
  auto* isam = dynamic_cast<TIsamTable*>(table);
  if (!isam) return result;
  result.Text = LinkTableOf(isam)->ReadPartList(articleId);
  // In this case Cost and Count keep their initial values; only the text is filled.
  if (!withPrices || result.Text.empty()) return result;
  TGetDataGridDataPartList parts;
  parts.SetListText(result.Text);
  auto articles = ArticleTable(isam);
  for (int i = 0; i < parts.LineCount(); ++i) {
    // A part whose article is not found keeps the price stored in the list. The text is written
    // anew afterwards, so it carries the current prices.
    if (FindArticle(*articles, parts.Lines()[i][TGetDataGridDataPartList::plArticleId]))
      parts.SetPrice(i, articles->FieldByName("VKEU")->AsFloat());
  }
  result.Text = parts.GetListText();
  result.Cost = static_cast<double>(parts.LinesCost());
  result.Count = parts.LineCount();
  return result;
}

void TPutPartList::StorePartList(TDataSet* table, Integer articleId, const AnsiString& text) {
  if (auto* isam = dynamic_cast<TIsamTable*>(table)) LinkTableOf(isam)->WritePartList(articleId, text);
}

bool TPutPartList::CalcPartListCosts(TDataSet* table, const AnsiString& text, double& purchase, double setPrice,
                                     double& cost, const TCostFunction& costFunction) {
  purchase = cost = 0;
  auto* isam = dynamic_cast<TIsamTable*>(table);
  if (!isam || text.empty()) return false;
  TGetDataGridDataPartList parts;
  parts.SetListText(text);
  auto articles = ArticleTable(isam);
  // The set price is spread first, so the unit prices passed to costFunction are each part's share
  // of it and not the stored prices.
  parts.DistributeSetPrice(false, FloatToDecimal(setPrice));
  for (const auto& line : parts.Lines()) {
    const double quantity = static_cast<double>(SafeStrToFloat(line[TGetDataGridDataPartList::plQuantity]));
    const double unitPrice = static_cast<double>(SafeStrToFloat(line[TGetDataGridDataPartList::plPrice]));
    if (FindArticle(*articles, line[TGetDataGridDataPartList::plArticleId])) {
      const double purchasePrice = articles->FieldByName("EKEU")->AsFloat();
      // Quantity 2 at a purchase price of 5 adds 10; a part without an article adds nothing to
      // purchase.
      purchase += quantity * purchasePrice;
      if (costFunction)
        cost += quantity * costFunction(StrToIntDef(articles->FieldByName("GRUP")->AsString(), 0), 1, purchasePrice,
                                        unitPrice, quantity);
    } else if (costFunction) {
      // Without an article the function gets group -1 and a purchase price of 0, so the part still
      // counts in cost.
      cost += quantity * costFunction(-1, 0, 0, unitPrice, quantity);
    }
  }
  return parts.LineCount() > 0;
}

void TRemovePartListLongTextClass::Created(TObject* argument) {
  auto* grid = dynamic_cast<TDataGrid*>(argument);
  if (!grid) return;
  const int column = grid->ColumnIndexByFieldName("intern");
  // Row 0 is left out. Cells without any part line keep their text exactly; the others are written
  // back in the form GetListText gives them.
  for (int row = 1; row < grid->RowCount(); ++row) {
    const AnsiString text = grid->GetCells(column, row);
    if (text.empty()) continue;
    TGetDataGridDataPartList parts;
    parts.SetListText(text);
    if (parts.LineCount() == 0) continue;
    parts.ClearLongTexts();
    grid->SetCells(column, row, parts.GetListText());
  }
}

bool TPutPartList::ExpandItem(PBookItem& item, const TAddBookItem& add) {
  // The parts share the price after discount, while the amount in the set's own text below is
  // taken before it.
  const TDecimal netPrice = SubtractPercent(item->UnitPrice, item->Discount, true);
  TGetDataGridDataPartList parts;
  parts.SetListText(item->PartListText);
  if (parts.LineCount() == 0) return false;

  // What the parts need from the set is copied now, because item is handed to add and must not be
  // read after that. A list without lines has returned false before item was changed.
  const TDecimal sets = item->Quantity;
  const Extended taxRate = item->TaxRate;
  const AnsiString setName = LeftStr(item->Text, 20);
  const AnsiString setAmount = FormatDecimalAmount(item->UnitPrice * sets);
  item->Hidden = 1;
  item->Text = LeftStr(item->Text, 40) + "[SET=" + setAmount + "]";
  add(std::move(item));

  // The totals must be computed before the next line overwrites the prices with rounded ones,
  // which would shift the weights. Both use the same line order, so totals[i] belongs to line i.
  const std::vector<TDecimal> totals = parts.PartTotals(netPrice, sets);
  parts.DistributeSetPrice(false, netPrice);
  for (std::size_t i = 0; i < parts.Lines().size(); ++i) {
    const TGetDataGridDataPartList::TPartLine& line = parts.Lines()[i];
    PBookItem part = NewBookItem();
    part->IsSetPart = 1;
    part->ArticleId = StrToIntDef(line[TGetDataGridDataPartList::plArticleId], -1);
    // The list holds quantities per set: 2 per set and 3 sets book 6.
    part->Quantity = NumberTextToDecimal(line[TGetDataGridDataPartList::plQuantity]) * sets;
    part->SerialNo = line[TGetDataGridDataPartList::plSerialNo];
    part->SerialKey = AnsiUpperCase(part->SerialNo);
    part->TaxRate = taxRate;
    part->UnitPrice = NumberTextToDecimal(line[TGetDataGridDataPartList::plPrice]);
    part->UnitName = line[TGetDataGridDataPartList::plUnit];
    part->Text = LeftStr(line[TGetDataGridDataPartList::plText], 40) + "[" + setName + "]";
    part->ArticleNo = line[TGetDataGridDataPartList::plArticleNo];
    // The total is not quantity times unit price, since rounded unit prices might miss the set's
    // total by some cents.
    part->LineTotal = totals[i];
    add(std::move(part));
  }
  return true;
}

std::function<AnsiString(TDataSet* table, Integer articleId)> PartListTextHook;

void RegisterPartListClasses() {
  RegisterClasses({TGetDataGridDataPartList::StaticClass(), TPutPartList::StaticClass(), TSimpleIsamTable::StaticClass(),
                   TLinkTableClass::StaticClass(), TRemovePartListLongTextClass::StaticClass()});
  // The class is looked up by name on each call, and the hook gives an empty text while it is not
  // registered. The InheritsFrom test is what makes the later static_cast valid.
  PartListTextHook = [](TDataSet* table, Integer articleId) -> AnsiString {
    TClass cls = GetClass("TPutPartList");
    if (!cls || !cls->InheritsFrom(TPartListFunction::StaticClass())) return {};
    TOwned<TObject> plugin(cls->Create(nullptr));
    return static_cast<TPartListFunction*>(plugin.get())->GetPartListText(table, articleId, false).Text;
  };
}

void DonePartListInterface() {
  // The hook is emptied before the shared table is released; a later LinkTableOf call would create
  // a new accessor.
  PartListTextHook = nullptr;
  LinkTable().reset();
}

}  // namespace qz
