#include "datagrid/DataGrid.h"

#include "foundation/UCSVReader.h"

#include "platform/classes/StringLists.h"
#include "platform/rtl/Cp1252.h"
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

// A DATADEF text taken apart: the field names in text order ("SecondField" among them) and the data lines
// as they stand.
struct TDataDefText {
  std::vector<AnsiString> Definitions;
  std::vector<std::string_view> Rows;
};

[[noreturn]] void Unreadable(const AnsiString& reason) {
  throw EDataDefError("Die Auftragspositionen sind unlesbar: "_a + reason);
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

// A cursor over the fields of one line. Bytes that are neither a double quote nor a comma are skipped;
// an unquoted empty position between two commas is an empty field.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view line) : line_(line) {}
  bool AtEnd() const { return p_ >= line_.size(); }

  AnsiString Next() {
    p_ = std::min(line_.find_first_of("\",", p_), line_.size());
    if (AtEnd()) return {};
    if (line_[p_++] == ',') return {};
    AnsiString field;
    std::size_t kept = 0;  // an unterminated field keeps what stood before its last doubled quote
    for (; p_ < line_.size(); ++p_) {
      if (line_[p_] != '"') {
        field.push_back(line_[p_]);
        continue;
      }
      if (p_ + 1 < line_.size() && line_[p_ + 1] == '"') {
        field.push_back('"');
        kept = field.size();
        ++p_;
        continue;
      }
      p_ += 2;  // the closing quote and the separator behind it
      return field;
    }
    field.resize(kept);
    return field;
  }

 private:
  std::string_view line_;
  std::size_t p_ = 0;
};

AnsiString FirstField(std::string_view line) { return TFieldReader(line).Next(); }

// The definitions up to the end line, then the header line, which is not used; every later line is a data
// line. "@@DATADEF START@@" may come again and opens the definitions anew.
TDataDefText ParseDataDef(std::string_view text) {
  TDataDefText result;
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) return result;
  if (FirstField(lines[0]) != StartMarker) Unreadable("die Zeile \"@@DATADEF START@@\" fehlt."_a);
  bool open = false;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const AnsiString field = FirstField(lines[i]);
    if (field == StartMarker) open = true;
    else if (field == EndMarker) open = false;
    else if (open) result.Definitions.push_back(field);
    else break;
  }
  if (i == lines.size()) Unreadable("die Kopfzeile fehlt."_a);
  result.Rows.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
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

void TColumn::SetCheckField(bool value) {
  checkField_ = value;
  Changed(false);
}

void TColumn::SetNumericDigits(Integer value) {
  numericDigits_ = value;
  Changed(false);
}

void TColumn::SetNumericKind(TEditDataType_ value) {
  numericKind_ = value;
  Changed(false);
}

void TColumn::SetNumericPrecision(Integer value) {
  numericPrecision_ = value;
  Changed(false);
}

void TColumn::SetButtonExists(bool value) {
  buttonExists_ = value;
  Changed(false);
}

void TColumn::SetIntern(bool value) {
  intern_ = value;
  Changed(false);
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

void TDataGridColumns::SaveWidths(TStream& stream) {
  try {
    TStringList lines;
    for (int i = 0; i < Count(); ++i) lines.SetValues(GetItem(i)->FieldName(), IntToStr(GetItem(i)->Width()));
    lines.SaveToStream(&stream);
  } catch (const Exception&) {
  }
}

void TDataGridColumns::LoadWidths(TStream& stream, bool onlyVisible) {
  grid_->BeginUpdate();
  try {
    stream.SetPosition(0);
    TStringList lines;
    lines.LoadFromStream(&stream);
    for (int i = 0; i < lines.Count(); ++i) {
      AnsiString name = lines.Names(i);
      int col = grid_->ColumnIndexByFieldName(name);
      if (col <= 0 || lines.IndexOfName(name) != i) continue;
      TColumn* column = GetItem(col);
      if (!onlyVisible || column->Width() != -1) column->SetWidth(StrToIntDef(lines.ValueFromIndex(i), 20));
      if (column->Width() != -1 && column->Width() < 10) column->SetWidth(10);
    }
    stream.SetPosition(0);
  } catch (const Exception&) {
  }
  grid_->EndUpdate(false);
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
  const AnsiString bytes = ReadRest(stream);
  const TDataDefText data = ParseDataDef(bytes);
  const std::vector<int> targets = FieldTargets(data.Definitions);
  int row = FixedRows();
  for (std::string_view line : data.Rows) {
    if (RowCount() <= row) SetRowCount(row + 1);
    TFieldReader fields(line);
    // Surplus fields are ignored; cells of missing fields stay as they are.
    for (std::size_t i = 0; i < targets.size() && !fields.AtEnd(); ++i) {
      AnsiString field = fields.Next();
      if (targets[i] != NoTarget) SetCells(targets[i], row, UnescapeCSVField(field));
    }
    ++row;
  }
  return row;
}

std::vector<int> TDataGrid::FieldTargets(const std::vector<AnsiString>& definitions) {
  // The first "SecondField" holds the long text; each other name goes to its own column, the n-th of a
  // name to the n-th column of that name; columns the grid lacks are added, hidden.
  std::vector<int> targets(definitions.size(), NoTarget);
  bool secondSeen = false;
  for (std::size_t d = 0; d < definitions.size(); ++d) {
    const AnsiString& name = definitions[d];
    if (name == SecondField && !secondSeen) {
      secondSeen = true;
      targets[d] = -2;
      continue;
    }
    if (Trim(name).empty()) continue;
    const AnsiString upper = AnsiUpperCase(name);
    const auto occurrence = std::count_if(definitions.begin(), definitions.begin() + static_cast<std::ptrdiff_t>(d),
                                          [&](const AnsiString& n) { return AnsiUpperCase(n) == upper; });
    targets[d] = ColumnIndexByFieldName(name, static_cast<int>(occurrence));
    if (targets[d] < 0) {
      TColumn* column = columns_->Add();
      column->SetFieldName(name);
      column->SetWidth(-1);
      targets[d] = column->Index();
    }
  }
  return targets;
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

// ---- layout -------------------------------------------------------------------------------------------

void TDataGrid::FitColumnsToWidth(int col, bool after) {
  if (fitting_ || col < -1 || col >= columns_->Count()) return;
  fitting_ = true;
  const int count = columns_->Count();
  constexpr int MinWidth = 15;
  std::vector<int> width(static_cast<std::size_t>(count));
  std::vector<char> scalable(width.size()), touched(width.size());
  for (int i = 0; i < count; ++i) {
    auto c = static_cast<std::size_t>(i);
    width[c] = columns_->GetItem(i)->Width();
    scalable[c] = ((i > col && after) || (i < col && !after)) && i > FixedCols() && width[c] != -1;
  }
  int available = width_, total = 0;
  // The room left by the columns that keep their width (hidden ones take none), and the scaled total.
  auto remeasure = [&] {
    available = width_;
    total = 0;
    for (std::size_t c = 0; c < width.size(); ++c) {
      if (scalable[c]) total += width[c];
      else available -= std::max(width[c], 0);
    }
  };
  remeasure();
  auto colIndex = static_cast<std::size_t>(col);
  if (available < 0 && col != -1) {
    // Not even the kept columns fit: the scaled ones get the least width, col what remains.
    available = width_;
    for (std::size_t c = 0; c < width.size(); ++c) {
      if (scalable[c]) width[c] = MinWidth;
      if (c != colIndex) available -= std::max(width[c], 0);
    }
    width[colIndex] = available;
    touched[colIndex] = true;
  } else {
    while (total != 0 && total != available) {
      if (std::abs(total - available) == 1) {
        // One pixel off: the last scaled column takes it.
        for (std::size_t c = width.size(); c-- > 0;)
          if (scalable[c]) {
            width[c] += available - total;
            break;
          }
        total = available;
        break;
      }
      int target = available, rest = total;
      for (std::size_t c = 0; c < width.size(); ++c) {
        if (!scalable[c]) continue;
        int scaled = MulDiv(width[c], target, rest);
        if (scaled < MinWidth) {
          width[c] = MinWidth;
          scalable[c] = false;
          touched[c] = true;
          break;
        }
        target -= scaled;
        rest -= width[c];
        width[c] = scaled;
      }
      remeasure();
    }
    if (total != available && col != -1) {
      width[colIndex] += available - total;
      touched[colIndex] = true;
    }
  }
  for (int i = 0; i < count; ++i)
    if (scalable[static_cast<std::size_t>(i)] || touched[static_cast<std::size_t>(i)])
      columns_->GetItem(i)->SetWidth(width[static_cast<std::size_t>(i)]);
  fitting_ = false;
}

void TDataGrid::SetGridReadOnly(bool value) {
  gridReadOnly_ = value;
  if (value) {
    options_ -= TGridOptions{goColMoving, goRowMoving, goColSizing, goRowSizing};
    return;
  }
  if (UnlockAddsColOptions) options_ += TGridOptions{goColMoving, goColSizing, goRowSizing};
  options_.Include(goRowMoving);
}

}  // namespace qz
