#include "datagrid/DataGrid.h"

#include "foundation/UCSVReader.h"

#include "platform/classes/StringLists.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

const char StartMarker[] = "@@DATADEF START@@";
const char EndMarker[] = "@@DATADEF END@@";
const char SecondField[] = "SecondField";

AnsiString Quoted(std::string_view token) { return QuoteCSVField(token, true); }

// ---- reading ------------------------------------------------------------------------------------------

// A DATADEF text taken apart: the field names in text order ("SecondField" among them) and the
// unescaped fields of every data line.
struct TDataDefText {
  std::vector<AnsiString> Definitions;
  int SecondFieldIndex = -1;  // position of "SecondField" among all definitions
  std::vector<std::vector<AnsiString>> Rows;
};

[[noreturn]] void Malformed(const AnsiString& what, int lineNo) {
  throw EDataDefError(Format("DATADEF text, line %d: %s", {lineNo, what}));
}

// Lines end at any run of CR, LF and NUL bytes; empty lines do not exist.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), p);
    if (end == std::string_view::npos) end = text.size();
    if (end > p) lines.push_back(text.substr(p, end - p));
    p = end + 1;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Quoted tokens separated by commas, blanks between them allowed; an unquoted empty position is an
// empty field, and the comma that ends a line opens no further field. Anything else is malformed.
std::vector<AnsiString> SplitFields(std::string_view line, int lineNo) {
  std::vector<AnsiString> fields;
  std::size_t p = 0;
  for (;;) {
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p == line.size()) {
      if (fields.empty()) Malformed("empty line", lineNo);
      return fields;  // after a final comma
    }
    AnsiString field;
    if (line[p] == '"') {
      for (++p;; ++p) {
        if (p == line.size()) Malformed("unterminated quote", lineNo);
        if (line[p] == '"') {
          if (p + 1 < line.size() && line[p + 1] == '"') ++p;
          else break;
        }
        field.push_back(line[p]);
      }
      ++p;
      while (p < line.size() && IsBlank(line[p])) ++p;
    }
    fields.push_back(std::move(field));
    if (p == line.size()) return fields;
    if (line[p] != ',') Malformed("unquoted text", lineNo);
    ++p;
  }
}

AnsiString SingleToken(std::string_view line, int lineNo) {
  std::vector<AnsiString> fields = SplitFields(line, lineNo);
  if (fields.size() != 1) Malformed("a definition line holds one field", lineNo);
  return fields[0];
}

TDataDefText ParseDataDef(std::string_view text) {
  TDataDefText result;
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) return result;
  if (SingleToken(lines[0], 1) != StartMarker) Malformed("start marker missing", 1);
  std::size_t i = 1;
  for (;; ++i) {
    if (i == lines.size()) Malformed("end marker missing", static_cast<int>(i));
    AnsiString name = SingleToken(lines[i], static_cast<int>(i + 1));
    if (name == EndMarker) break;
    if (name == StartMarker) continue;
    if (name.empty()) Malformed("empty field name", static_cast<int>(i + 1));
    if (name == SecondField) {
      if (result.SecondFieldIndex >= 0) Malformed("\"SecondField\" defined twice", static_cast<int>(i + 1));
      result.SecondFieldIndex = static_cast<int>(result.Definitions.size());
    }
    result.Definitions.push_back(std::move(name));
  }
  const std::size_t width = result.Definitions.size();
  if (++i == lines.size()) Malformed("header line missing", static_cast<int>(i));
  SplitFields(lines[i], static_cast<int>(i + 1));  // display names, not used
  for (++i; i < lines.size(); ++i) {
    std::vector<AnsiString> fields = SplitFields(lines[i], static_cast<int>(i + 1));
    if (fields.size() != width)
      Malformed(Format("%d fields, %d expected", {static_cast<int>(fields.size()), static_cast<int>(width)}),
                static_cast<int>(i + 1));
    for (auto& field : fields) field = UnescapeCSVField(field);
    result.Rows.push_back(std::move(fields));
  }
  return result;
}

AnsiString ReadRest(TStream& stream) {
  AnsiString text(static_cast<std::size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<Integer>(text.size()));
  return text;
}

}  // namespace

// ---- columns ------------------------------------------------------------------------------------------

void TColumnTitle::Assign(TPersistent* source) {
  if (auto* title = dynamic_cast<TColumnTitle*>(source)) {
    caption_ = title->caption_;
    return;
  }
  TPersistent::Assign(source);
}

TColumn::TColumn(TCollection* collection) : TCollectionItem(nullptr) {
  if (collection) SetCollection(collection);
}

void TColumn::SetFieldName(const AnsiString& value) {
  if (Trim(value).empty() && dynamic_cast<TDataGridColumns*>(Collection()))
    fieldName_ = "TColumn-" + IntToStr(number_);
  else
    fieldName_ = value;
  Changed(false);
}

void TColumn::SetWidth(int value) {
  width_ = value >= 0 && value < 10 ? 10 : value;
  Changed(false);
}

AnsiString TColumn::GetDisplayName() {
  AnsiString name = Trim(fieldName_);
  return name.empty() ? ClassName() : name;
}

void TColumn::Assign(TPersistent* source) {
  if (auto* column = dynamic_cast<TColumn*>(source)) {
    title_.Assign(&column->title_);
    width_ = column->width_;
    SetFieldName(column->fieldName_);
    return;
  }
  TCollectionItem::Assign(source);
}

TDataGridColumns::TDataGridColumns(TDataGrid* grid)
    : TOwnedCollection(grid, TColumn::StaticClass()), grid_(grid) {}

void TDataGridColumns::Notify(TCollectionItem* item, TCollectionNotification action) {
  if (action == cnAdded) {
    auto* column = static_cast<TColumn*>(item);
    column->number_ = Count() - 1;
    if (column->fieldName_.empty()) column->fieldName_ = column->ClassName() + "-" + IntToStr(Count());
  }
  if (action != cnDeleting) grid_->ColumnsChanged(action == cnAdded ? Count() : Count() - 1);
}

// ---- grid ---------------------------------------------------------------------------------------------

TDataGrid::TDataGrid(TComponent* owner) : T_StringGrid(owner), columns_(new TDataGridColumns(this)) {
  SetColCount(ColCount());
}

TDataGrid::~TDataGrid() {
  ++syncDepth_;
  columns_.reset();
}

TDataGrid* TDataGrid::CreateOffScreen() { return new TDataGrid(nullptr); }

void TDataGrid::SetColCount(int value) {
  T_StringGrid::SetColCount(value);
  if (syncDepth_ > 0 || !columns_) return;
  ++syncDepth_;
  try {
    while (columns_->Count() > ColCount()) columns_->Delete(columns_->Count() - 1);
    while (columns_->Count() < ColCount()) columns_->Add();
  } catch (...) {
    --syncDepth_;
    throw;
  }
  --syncDepth_;
}

void TDataGrid::ColumnsChanged(int count) {
  if (syncDepth_ > 0) return;
  ++syncDepth_;
  T_StringGrid::SetColCount(count);
  --syncDepth_;
}

int TDataGrid::ColumnIndexByFieldName(std::string_view name, int occurrence) const {
  const AnsiString wanted = AnsiUpperCase(name);
  for (int i = 0; i < columns_->Count(); ++i) {
    if (AnsiUpperCase(columns_->GetItem(i)->FieldName()) == wanted && occurrence-- == 0) return i;
  }
  return -1;
}

int TDataGrid::ColumnIndexByFieldName(std::string_view name) const { return ColumnIndexByFieldName(name, 0); }

AnsiString TDataGrid::GetRowMarker(int row) const {
  AnsiString cell = GetCells(0, row);
  if (cell.empty() || static_cast<unsigned char>(cell[0]) <= ' ') return {};
  return cell.substr(0, 1);
}

bool TDataGrid::IsMarkerDRow(int row) const { return row >= 0 && GetRowMarker(row) == "d"; }

bool TDataGrid::IsSpecialRow(int row) const {
  if (row < 0) return false;
  AnsiString marker = GetRowMarker(row);
  return marker == "a" || marker == "t" || marker == "-" || marker == "\x81";
}

AnsiString TDataGrid::GetArticleIDText(int row) const { return GetCells(ColumnIndexByFieldName("ID_Artikel"), row); }

int TDataGrid::GetArticleID(int row) const {
  Integer id;
  return TryStrToInt(GetArticleIDText(row), id) ? id : -1;
}

AnsiString TDataGrid::GetUserValue(int row, std::string_view name) const {
  TStringList lines;
  lines.SetText(GetCells(ColumnIndexByFieldName("benutzer"), row));
  return lines.Values(name);
}

void TDataGrid::ClearRows() {
  BeginUpdate();
  SetRowCount(FixedRows());
  SetRowCount(FixedRows() + 1);
  EndUpdate(false);
}

void TDataGrid::WriteDataDef(TStream& stream) {
  const int count = columns_->Count();
  AnsiString text = Quoted(StartMarker) + "\r\n";
  AnsiString header = count == 0 ? "," : "";
  for (int i = 0; i < count; ++i) {
    TColumn* column = columns_->GetItem(i);
    text += Quoted(column->FieldName()) + "\r\n";
    header += Quoted(column->DisplayName()) + ",";
  }
  text += Quoted(SecondField) + "\r\n" + Quoted(EndMarker) + "\r\n" + header + Quoted(SecondField) + ",\r\n";
  for (int row = FixedRows(); row < RowCount(); ++row) {
    for (int i = 0; i < count; ++i) text += Quoted(EscapeCSVField(GetCells(i, row))) + ",";
    text += Quoted(EscapeCSVField(GetCells(-2, row))) + ",\r\n";
  }
  stream.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

int TDataGrid::ReadDataDef(TStream& stream) {
  TDataDefText data = ParseDataDef(ReadRest(stream));
  // Each definition goes to its own column: the n-th of a name to the n-th column of that name.
  std::vector<int> target(data.Definitions.size(), -1);
  for (std::size_t d = 0; d < data.Definitions.size(); ++d) {
    if (static_cast<int>(d) == data.SecondFieldIndex) continue;
    const AnsiString& name = data.Definitions[d];
    const AnsiString upper = AnsiUpperCase(name);
    int occurrence = static_cast<int>(std::count_if(data.Definitions.begin(), data.Definitions.begin() + d,
                                                    [&](const AnsiString& n) { return AnsiUpperCase(n) == upper; }));
    target[d] = ColumnIndexByFieldName(name, occurrence);
    if (target[d] < 0) {
      TColumn* column = columns_->Add();
      column->SetFieldName(name);
      column->SetWidth(-1);
      target[d] = column->Index();
    }
  }
  int row = FixedRows();
  SetRowCount(std::max(RowCount(), row + static_cast<int>(data.Rows.size())));
  for (const auto& fields : data.Rows) {
    ClearRow(row);
    for (std::size_t d = 0; d < fields.size(); ++d)
      SetCells(static_cast<int>(d) == data.SecondFieldIndex ? -2 : target[d], row, fields[d]);
    ++row;
  }
  return row;
}

void TDataGrid::SaveToStream(TStream& stream, int a, int b) {
  BeginUpdate();
  try {
    WriteDataDef(stream);
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(false);
}

void TDataGrid::LoadFromStream(TStream& stream, const AnsiString& text1, const AnsiString& text2) {
  SetRowCount(ReadDataDef(stream));
  LoadText1 = text1;
  LoadText2 = text2;
}

}  // namespace qz
