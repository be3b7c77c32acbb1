/*
 * Implements a string grid whose columns are described by a collection of column objects, and
 * saves and loads its rows as quoted, comma-separated DATADEF text. The grid's column count and
 * the collection mirror each other: a change on either side is passed to the other, and a shared
 * depth counter stops the change from coming back. Columns and titles take font, colour and
 * similar attributes from the grid until a setter marks them as assigned. Loading runs from the
 * raw text through the parser to a mapping of field names to columns, and only then into the
 * cells. Bulk changes run inside an update bracket that hides the editor, locks the canvas and
 * silences the cell notifications.
 */
#include "datagrid/DataGrid.h"

#include "foundation/UCSVReader.h"

#include "platform/classes/StringLists.h"
#include "platform/rtl/Cp1252.h"
#include "platform/classes/Streams.h"
#include "platform/controls/CellEditKeys.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

const char StartMarker[] = "@@DATADEF START@@";
const char EndMarker[] = "@@DATADEF END@@";
// Stands in the definitions for the row's long text, which is no column of the grid.
const char SecondField[] = "SecondField";

AnsiString Quoted(std::string_view token) { return QuoteCSVField(token, true); }

// ---- reading ------------------------------------------------------------------------------------------

// A DATADEF text taken apart: the field names in text order ("SecondField" among them) and the data lines
// as they stand.
struct TDataDefText {
  std::vector<AnsiString> Definitions;
  // Views into the parsed text, not copies: that text must outlive this struct.
  std::vector<std::string_view> Rows;
};

// The reason completes the German sentence begun here, so callers pass a clause that ends with its
// own full stop.
[[noreturn]] void Unreadable(const AnsiString& reason) {
  throw EDataDefError("Die Auftragspositionen sind unlesbar: "_a + reason);
}

// Lines end at any run of CR, LF and NUL bytes; empty lines do not exist.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // Within a run of separators the next one is found at p itself, so nothing is added: "a", CR,
  // LF, CR, LF, "b" gives just "a" and "b".
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    // The length 3 is given because the set contains a NUL, at which a plain C string would end.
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

  // Consumes a field together with its separator. The line "a""b",,"c", gives a"b, then an empty
  // field, then c, and the reader is at its end: the final comma adds no further field.
  AnsiString Next() {
    // Without another quote or comma the search gives npos, which is cut to the line length. This
    // also pulls back a position that stands one past the end after a closing quote.
    p_ = std::min(line_.find_first_of("\",", p_), line_.size());
    if (AtEnd()) return {};
    // A comma met first means an empty field; unquoted text skipped on the way to it is lost, so
    // abc, reads as empty.
    if (line_[p_++] == ',') return {};
    AnsiString field;
    std::size_t kept = 0;  // an unterminated field keeps what stood before its last doubled quote
    for (; p_ < line_.size(); ++p_) {
      if (line_[p_] != '"') {
        field.push_back(line_[p_]);
        continue;
      }
      // Two quotes in a row stand for one quote in the value; a single one closes the field.
      if (p_ + 1 < line_.size() && line_[p_ + 1] == '"') {
        field.push_back('"');
        kept = field.size();
        ++p_;
        continue;
      }
      p_ += 2;  // the closing quote and the separator behind it
      return field;
    }
    // The line ended before a closing quote. The text "ab""cd is cut to ab" with its quote, and
    // "abc, which has no doubled quote, becomes empty.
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
  // Empty text is no error: it gives no definitions and no rows.
  if (lines.empty()) return result;
  if (FirstField(lines[0]) != StartMarker) Unreadable("die Zeile \"@@DATADEF START@@\" fehlt."_a);
  bool open = false;
  std::size_t i = 0;
  // Starts at the first line again so that its start marker sets open. The first line that is no
  // marker while open is false is the header, and i stays on it.
  for (; i < lines.size(); ++i) {
    const AnsiString field = FirstField(lines[i]);
    if (field == StartMarker) open = true;
    else if (field == EndMarker) open = false;
    else if (open) result.Definitions.push_back(field);
    else break;
  }
  // A missing end marker ends up here too, because then each remaining line was taken as a
  // definition and no header was left.
  if (i == lines.size()) Unreadable("die Kopfzeile fehlt."_a);
  // The + 1 steps over the header; a text that ends with its header gives no rows.
  result.Rows.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
  return result;
}

// A number of a float or currency column as the float editor reads it: "," becomes the decimal separator,
// and "." too when that changed the text. Under "," nothing changes.
AnsiString WithDecimalSeparator(AnsiString text) {
  // With "." as the separator "1,5" becomes "1.5", while a text without a comma is returned as it
  // came. The second replacement matters just for a separator that is neither "," nor ".".
  const AnsiString before = text;
  std::replace(text.begin(), text.end(), ',', DecimalSeparator);
  if (text != before) std::replace(text.begin(), text.end(), '.', DecimalSeparator);
  return text;
}

// Reads from the current position and does not rewind, so a text may follow other data in the
// stream. A position behind the end gives an empty text.
AnsiString ReadRest(TStream& stream) {
  AnsiString text(static_cast<std::size_t>(std::max<Int64>(stream.Size() - stream.Position(), 0)), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<Integer>(text.size()));
  return text;
}

}  // namespace

// ---- columns ------------------------------------------------------------------------------------------

namespace {

// Takes the font's attributes from the default one without raising its change notification.
void RefreshFont(TFont* font, TFont* from) {
  if (!from || font->Equals(*from)) return;
  const TNotifyEvent changed = font->OnChange;
  // The handler would mark the font as assigned, and from then on it would no longer follow the
  // font it inherits. It is put back once the copy is done.
  font->OnChange = nullptr;
  font->Assign(from);
  font->OnChange = changed;
}

// The owner's font with one change, given through its setter, which marks the font as assigned.
template <class Owner>
void ChangeFont(Owner* owner, const std::function<void(TFont&)>& change) {
  // Works on a copy, so the owner sees one complete change. Owner->Font() brings an inherited font
  // up to date first, so the attributes left alone keep their current values.
  TFont font;
  font.Assign(owner->Font());
  change(font);
  owner->SetFont(&font);
}

}  // namespace

TColumnTitle::TColumnTitle(TColumn* column) : column_(column), font_(new TFont) {
  // Lets a change made directly on the font object count as an assignment, just as one through
  // SetFont does.
  font_->OnChange = TNotifyEvent(this, &TColumnTitle::FontChanged);
}

void TColumnTitle::SetCaption(const AnsiString& value) {
  caption_ = value;
  captionAssigned_ = true;
  column_->Changed(false);
}

void TColumnTitle::SetAlignment(TAlignment value) {
  alignment_ = value;
  alignmentAssigned_ = true;
  column_->Changed(false);
}

void TColumnTitle::SetFont(TFont* value) {
  // An equal font is skipped just when it is already assigned. Giving a font equal to the
  // inherited one still has an effect: it pins the title to that font.
  if (fontAssigned_ && font_->Equals(*value)) return;
  font_->Assign(value);
  // Sets the flag whether or not Assign raised OnChange.
  FontChanged(font_.get());
}

TFont* TColumnTitle::Font() const {
  // An inherited font is refreshed at each read, so a change of the grid's font shows without any
  // notice to the title. A title whose column has no grid follows the column's font.
  if (!fontAssigned_) {
    TDataGrid* grid = column_->Grid();
    RefreshFont(font_.get(), grid ? grid->Font() : column_->Font());
  }
  return font_.get();
}

void TColumnTitle::FontChanged(TObject*) {
  fontAssigned_ = true;
  column_->Changed(false);
}

void TColumnTitle::Assign(TPersistent* source) {
  auto* title = dynamic_cast<TColumnTitle*>(source);
  if (!title) return TPersistent::Assign(source);
  // Copies just what was assigned in the source; other attributes of this title stay as they are.
  // TColumn::Assign restores the defaults beforehand, so there they end up inherited.
  if (title->alignmentAssigned_) SetAlignment(title->alignment_);
  if (title->captionAssigned_) SetCaption(title->caption_);
  if (title->fontAssigned_) SetFont(title->font_.get());
}

void TColumnTitle::RestoreDefaults() {
  const bool fontWasAssigned = fontAssigned_;
  captionAssigned_ = alignmentAssigned_ = fontAssigned_ = false;
  caption_.clear();
  // Called for its side effect: with the flag cleared above, it copies the inherited font into
  // font_.
  Font();
  column_->Changed(fontWasAssigned);
}

void TColumnTitle::Publish(TPublisher<TColumnTitle>& p) {
  p.Enum("Alignment", &TColumnTitle::Alignment, &TColumnTitle::SetAlignment).Stored(&TColumnTitle::IsAlignmentStored);
  p.String("Caption", &TColumnTitle::Caption, &TColumnTitle::SetCaption).Stored(&TColumnTitle::IsCaptionStored);
  p.Object("Font", &TColumnTitle::Font, &TColumnTitle::SetFont).Stored(&TColumnTitle::IsFontStored);
}

// The base class gets no collection, and the column joins as the last step. Joining runs
// TDataGridColumns::Notify, which treats the item as a TColumn and writes its number and name, so
// these members must exist by then.
TColumn::TColumn(TCollection* collection) : TCollectionItem(nullptr), font_(new TFont) {
  font_->OnChange = TNotifyEvent(this, &TColumn::FontChanged);
  if (collection) SetCollection(collection);
}

// Leaves the collection while it is still a whole column: the grid looks at its columns as they shrink.
TColumn::~TColumn() { SetCollection(nullptr); }

// Null for a column that stands alone or in another kind of collection; callers have to handle
// that.
TDataGrid* TColumn::Grid() const {
  auto* columns = dynamic_cast<TDataGridColumns*>(Collection());
  return columns ? columns->Grid() : nullptr;
}

void TColumn::SetFieldName(const AnsiString& value) {
  // A blank name is replaced just inside a grid's collection, by the number given when the column
  // was added: the third column, number 2, becomes "TColumn-2". Elsewhere the blank name is kept.
  if (Trim(value).empty() && dynamic_cast<TDataGridColumns*>(Collection()))
    fieldName_ = "TColumn-" + IntToStr(number_);
  else
    fieldName_ = value;
  Changed(false);
}

// Inside a grid the grid's own width counts and width_ is not consulted. An index the grid does
// not have yet, possible while both counts are being brought into step, answers 10.
int TColumn::Width() const {
  TDataGrid* grid = Grid();
  if (!grid) return width_;
  return Index() < grid->ColCount() ? grid->GetColWidths(Index()) : 10;
}

void TColumn::SetWidth(int value) {
  // Widths from 0 to 9 are raised to 10, so 4 becomes 10. Negative values pass unchanged, because
  // -1 marks a hidden column.
  width_ = value >= 0 && value < 10 ? 10 : value;
  TDataGrid* grid = Grid();
  if (grid && Index() < grid->ColCount()) grid->SetColWidths(Index(), width_);
  Changed(false);
}

void TColumn::SetAlignment(TAlignment value) { StoreAssigned(alignment_, alignmentAssigned_, value); }

void TColumn::SetButtonStyle(TColumnButtonStyle value) {
  if (value != buttonStyle_) Store(buttonStyle_, value);
}

void TColumn::SetFormat(TColumnFormat value) {
  if (value == format_) return;
  format_ = value;
  // A mask belongs to the format it was set for. Whoever sets both must set the format first, or
  // the mask is lost.
  displayMask_.clear();
  Changed(false);
}

TColor TColumn::Color() const {
  if (colorAssigned_) return color_;
  TDataGrid* grid = Grid();
  return grid ? grid->Color() : clWindow;
}

void TColumn::SetColor(TColor value) { StoreAssigned(color_, colorAssigned_, value); }

void TColumn::SetFont(TFont* value) {
  // As for the title, an equal font is skipped just when it is already assigned.
  if (fontAssigned_ && font_->Equals(*value)) return;
  font_->Assign(value);
  FontChanged(font_.get());
}

TFont* TColumn::Font() const {
  // Without a grid there is nothing to inherit from, and font_ keeps its last contents.
  if (!fontAssigned_) {
    TDataGrid* grid = Grid();
    RefreshFont(font_.get(), grid ? grid->Font() : nullptr);
  }
  return font_.get();
}

void TColumn::FontChanged(TObject*) {
  fontAssigned_ = true;
  Changed(false);
}

TStringList* TColumn::PickList() {
  // The first read creates the list. Code that wants to know whether there is one must look at
  // pickList_, as Assign does.
  if (!pickList_) pickList_.reset(new TStringList);
  return pickList_.get();
}

void TColumn::SetPickList(TStringList* value) {
  // Null removes the list, so pointers obtained earlier from PickList() are no longer valid. Any
  // other list is copied, and the caller keeps its own.
  if (!value) return pickList_.reset();
  PickList()->Assign(value);
}

void TColumn::SetPopupMenu(TPopupMenu* value) {
  popupMenu_ = value;
  // The menu belongs to someone else; this asks for the grid to be told when the menu is
  // destroyed.
  if (value && Grid()) value->FreeNotification(Grid());
}

bool TColumn::ReadOnly() const {
  // Without a value of its own the column follows the grid: read-only when goEditing is off, and
  // also when there is no grid.
  if (readOnlyAssigned_) return readOnly_;
  TDataGrid* grid = Grid();
  return !grid || !grid->Options().Contains(TDataGrid::goEditing);
}

void TColumn::SetReadOnly(bool value) { StoreAssigned(readOnly_, readOnlyAssigned_, value); }

AnsiString TColumn::GetDisplayName() {
  AnsiString name = Trim(fieldName_);
  return name.empty() ? ClassName() : name;
}

// Format, masks, maximum length and the numeric settings are left alone here; Assign overwrites
// them itself.
void TColumn::RestoreDefaults() {
  title_.RestoreDefaults();
  const bool fontWasAssigned = fontAssigned_;
  // The flags fall before the font is refreshed, so the column inherits again from this point on.
  alignmentAssigned_ = colorAssigned_ = readOnlyAssigned_ = fontAssigned_ = false;
  if (TDataGrid* grid = Grid()) {
    RefreshFont(font_.get(), grid->Font());
  } else {
    TFont fresh;
    RefreshFont(font_.get(), &fresh);
  }
  pickList_.reset();
  buttonStyle_ = cbsAuto;
  SetWidth(20);
  checkField_ = limitToList_ = streaming_ = false;
  // An empty name makes SetFieldName create the numbered default inside a grid.
  SetFieldName({});
  Changed(fontWasAssigned);
}

void TColumn::Assign(TPersistent* source) {
  auto* column = dynamic_cast<TColumn*>(source);
  if (!column) return TCollectionItem::Assign(source);
  // Holds back the collection's updates until the whole column has been copied, since many of the
  // setters below report a change.
  if (Collection()) Collection()->BeginUpdate();
  // Must come first: the copies below cover just the source's assigned attributes, and the rest
  // has to fall back to inheriting.
  RestoreDefaults();
  if (column->colorAssigned_) SetColor(column->color_);
  if (column->alignmentAssigned_) SetAlignment(column->alignment_);
  if (column->readOnlyAssigned_) SetReadOnly(column->readOnly_);
  if (column->fontAssigned_) SetFont(column->font_.get());
  title_.Assign(&column->title_);
  dropDownRows_ = column->dropDownRows_;
  buttonStyle_ = column->buttonStyle_;
  if (column->pickList_) PickList()->Assign(column->pickList_.get());
  SetPopupMenu(column->popupMenu_);
  // Reads the width through the source's getter, so a source inside a grid gives its actual width
  // there.
  SetWidth(column->Width());
  SetFieldName(column->fieldName_);
  numericDigits_ = column->numericDigits_;
  numericKind_ = column->numericKind_;
  numericPrecision_ = column->numericPrecision_;
  buttonExists_ = column->buttonExists_;
  checkField_ = column->checkField_;
  intern_ = column->intern_;
  streaming_ = column->streaming_;
  limitToList_ = column->limitToList_;
  editMask_ = column->editMask_;
  maxLength_ = column->maxLength_;
  // Written straight to the field; SetFormat would report a change and clear the mask, which is
  // copied next.
  format_ = column->format_;
  displayMask_ = column->displayMask_;
  if (Collection()) Collection()->EndUpdate();
}

void TColumn::Publish(TPublisher<TColumn>& p) {
  p.String("EditMask", &TColumn::EditMask, &TColumn::SetEditMask);
  p.Integer("MaxLength", &TColumn::MaxLength, &TColumn::SetMaxLength).Default(0);
  p.Bool("LimitToList", &TColumn::LimitToList, &TColumn::SetLimitToList).Default(true);
  p.Enum("Alignment", &TColumn::Alignment, &TColumn::SetAlignment).Stored(&TColumn::IsAlignmentStored);
  p.Enum("ButtonStyle", &TColumn::ButtonStyle, &TColumn::SetButtonStyle).Default(cbsAuto);
  p.Enum("Format", &TColumn::Format, &TColumn::SetFormat).Default(cfString);
  p.Integer("Color", &TColumn::Color, &TColumn::SetColor).Stored(&TColumn::IsColorStored);
  p.Integer("DropDownRows", &TColumn::DropDownRows, &TColumn::SetDropDownRows).Default(7);
  p.Object("Font", &TColumn::Font, &TColumn::SetFont).Stored(&TColumn::IsFontStored);
  p.Object("PickList", &TColumn::PickList, &TColumn::SetPickList);
  p.Object("PopupMenu", &TColumn::PopupMenu, &TColumn::SetPopupMenu);
  p.Bool("ReadOnly", &TColumn::ReadOnly, &TColumn::SetReadOnly).Stored(&TColumn::IsReadOnlyStored);
  p.Object("Title", [](TColumn* c) { return c->Title(); }, &TColumn::SetTitle);
  // Registered after Format, whose setter clears the mask.
  p.String("DisplayMask", &TColumn::DisplayMask, &TColumn::SetDisplayMask).Stored(true);
  p.Integer("Width", &TColumn::Width, &TColumn::SetWidth);
  p.String("FieldName", &TColumn::FieldName, &TColumn::SetFieldName);
  p.Bool("CheckField", &TColumn::CheckField, &TColumn::SetCheckField).Default(false);
  p.Integer("NumericDigits", &TColumn::NumericDigits, &TColumn::SetNumericDigits).Default(2);
  p.Enum("NumericKind", &TColumn::NumericKind, &TColumn::SetNumericKind).Default(deCurrency);
  p.Integer("NumericPrecision", &TColumn::NumericPrecision, &TColumn::SetNumericPrecision).Default(2);
  p.Bool("ButtonExists", &TColumn::ButtonExists, &TColumn::SetButtonExists).Default(true);
  p.Bool("Intern", &TColumn::Intern, &TColumn::SetIntern).Default(false);
  p.Bool("Streaming", &TColumn::Streaming, &TColumn::SetStreaming).Default(false);
  p.Integer("InternalCol", &TColumn::InternalCol);
}

TDataGridColumns::TDataGridColumns(TDataGrid* grid)
    : TOwnedCollection(grid, TColumn::StaticClass()), grid_(grid) {}

void TDataGridColumns::Notify(TCollectionItem* item, TCollectionNotification action) {
  if (action == cnAdded) {
    auto* column = static_cast<TColumn*>(item);
    // The new item is already counted, so the first column gets number 0. Moving columns later
    // does not renumber them.
    column->number_ = Count() - 1;
    // Counts from one: the third column added gets the suffix 3, while its number_ is 2.
    if (column->fieldName_.empty()) column->fieldName_ = column->ClassName() + "-" + IntToStr(Count());
  }
  // A deletion is reported as cnDeleting and again when the item leaves the list; just the second
  // report is passed on. The leaving item is still counted then, hence Count() - 1.
  if (action != cnDeleting) grid_->ColumnsChanged(action == cnAdded ? Count() : Count() - 1);
}

void TDataGridColumns::Update(TCollectionItem* item) {
  // While loading nothing is repainted; in the designer the whole grid is. At run time it is just
  // the current column and the changed one, if a single one is named.
  if (grid_->ComponentState().Contains(csLoading)) return;
  if (grid_->ComponentState().Contains(csDesigning)) return grid_->Invalidate();
  grid_->InvalidateCol(grid_->Col());
  if (item) grid_->InvalidateCol(item->Index());
}

void TDataGridColumns::SaveWidths(TStream& stream) {
  try {
    TStringList lines;
    // Writes one name=width line per field name; columns sharing a name share the line, which
    // keeps the last one's width.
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
      const int col = grid_->ColumnIndexByFieldName(lines.Names(i));
      // Passes over unknown names and column 0, and of lines with the same name takes just the
      // first.
      if (col <= 0 || lines.IndexOfName(lines.Names(i)) != i) continue;
      TColumn* column = GetItem(col);
      int width = column->Width();
      // With onlyVisible a hidden column stays hidden whatever the text says. Text that is no
      // number counts as 20.
      if (!onlyVisible || width != -1) width = StrToIntDef(lines.ValueFromIndex(i), 20);
      // The text "5" gives 10, "-7" gives 10 as well, and "-1" hides the column.
      column->SetWidth(width != -1 && width < 10 ? 10 : width);
    }
  } catch (const Exception&) {
  }
  stream.SetPosition(0);
  grid_->EndUpdate(false);
}

// ---- grid ---------------------------------------------------------------------------------------------

TDataGrid::TDataGrid(TComponent* owner) : TDataGrid(owner, false) {}

TDataGrid::TDataGrid(TComponent* owner, bool offScreen)
    : T_StringGrid(owner), offScreen_(offScreen), columns_(new TDataGridColumns(this)) {
  // Marks the grid as unfinished until the last line of the constructor; the bulk operations below
  // clear and set the same mark.
  SetConstructed(false);
  SetDefaultRowHeight(17);
  SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goEditing});
  HideEditor();
  // The count itself does not change. The call goes through this class's SetColCount, which now
  // has a collection and adds one column object for each existing grid column.
  SetColCount(ColCount());
  AcquireDragBitmap();
  if (!offScreen_) clipPicture_ = MakeClipPicture();
  SetConstructed(true);
}

TDataGrid::~TDataGrid() {
  // Never lowered again: the columns report their removal as they are destroyed, and
  // ColumnsChanged must not resize a grid that is going away.
  ++syncDepth_;
  columns_.reset();
  ReleaseDragBitmap();
}

// The grid has no owner, so the caller must delete it.
TDataGrid* TDataGrid::CreateOffScreen() {
  auto* grid = new TDataGrid(nullptr, true);
  grid->Fitting = true;
  grid->SetPaintSuppressed(true);
  return grid;
}

void TDataGrid::Loaded() {
  T_StringGrid::Loaded();
  if (OnAfterloading) OnAfterloading(this);
}

void TDataGrid::SetPaintSuppressed(bool value) {
  paintSuppressed_ = value;
  // Painting resumes with a full repaint, but just if a window exists already.
  if (!value && HandleAllocated()) Repaint();
}

void TDataGrid::SetColCount(int value) {
  T_StringGrid::SetColCount(value);
  if (syncDepth_ > 0 || !columns_) return;
  // Without this, growing from 3 to 5 columns would stop at 4: the first Add would report a count
  // of 4, and ColumnsChanged would set the grid back to it.
  ++syncDepth_;
  try {
    while (columns_->Count() > ColCount()) columns_->Delete(columns_->Count() - 1);
    while (columns_->Count() < ColCount()) columns_->Add();
  } catch (...) {
    // An exception must not leave the depth raised, or the two counts would no longer follow each
    // other.
    --syncDepth_;
    throw;
  }
  --syncDepth_;
}

void TDataGrid::ColumnsChanged(int count) {
  if (syncDepth_ > 0) return;
  ++syncDepth_;
  try {
    // Calls the base version, because this class's own would try to adjust the collection that has
    // just reported the change.
    T_StringGrid::SetColCount(count);
  } catch (...) {
    --syncDepth_;
    throw;
  }
  --syncDepth_;
}

int TDataGrid::ColumnIndexByFieldName(std::string_view name, int occurrence) const {
  const AnsiString wanted = AnsiUpperCase(name);
  for (int i = 0; i < columns_->Count(); ++i) {
    // The occurrence counts from zero and falls just on a matching name. With the columns A, B, A,
    // occurrence 1 of "a" gives index 2.
    if (AnsiUpperCase(columns_->GetItem(i)->FieldName()) == wanted && occurrence-- == 0) return i;
  }
  return -1;
}

int TDataGrid::ColumnIndexByFieldName(std::string_view name) const { return ColumnIndexByFieldName(name, 0); }

AnsiString TDataGrid::GetRowMarker(int row) const {
  AnsiString cell = GetCells(0, row);
  // The cast keeps markers from 0x80 up, such as \x81, from comparing as negative and so being
  // taken for blank.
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
  // An empty or non-numeric cell gives -1.
  return TryStrToInt(GetArticleIDText(row), id) ? id : -1;
}

AnsiString TDataGrid::GetUserValue(int row, std::string_view name) const {
  // The cell holds name=value lines; the list is used just to look one of them up.
  TStringList lines;
  lines.SetText(GetCells(ColumnIndexByFieldName("benutzer"), row));
  return lines.Values(name);
}

// ---- update bracket and rows --------------------------------------------------------------------------

void TDataGrid::BeginUpdate() {
  // The bracket does not nest: updating_ is a flag, and the first EndUpdate releases all canvas
  // locks. Code that may run inside a bracket must test updating_ before opening its own, as
  // InsertRow does.
  Canvas()->Lock();
  SetConstructed(false);
  HideEditor();
  updating_ = true;
}

void TDataGrid::EndUpdate(bool resetCurrent) {
  if (!updating_) return;
  if (resetCurrent) GoToFirstCell();
  SetConstructed(true);
  while (Canvas()->LockCount() > 0) Canvas()->Unlock();
  updating_ = false;
  Invalidate();
}

void TDataGrid::GoToFirstCell() {
  // With nothing but fixed rows or columns there is no cell to go to.
  if (FixedRows() >= RowCount() || FixedCols() >= ColCount()) return;
  if (Row() != FixedRows() || Col() != FixedCols()) GoToCell(false, FixedCols(), FixedRows(), true);
}

void TDataGrid::ClearRows() {
  BeginUpdate();
  try {
    bookMarks_.clear();
    GoToFirstCell();
    SetConstructed(false);
    HideEditor();
    // Rows are emptied before the count drops, so the one data row that remains is blank too.
    for (int row = FixedRows(); row < RowCount(); ++row) {
      GetRows(row)->Clear();
      SetRowHeights(row, DefaultRowHeight());
    }
    SetRowCount(FixedRows() + 1);
    GoToFirstCell();
    SetConstructed(true);
  } catch (...) {
    EndUpdate(false);
    throw;
  }
  EndUpdate(false);
}

void TDataGrid::SetRowCountMin(int value) {
  // Zero switches the minimum off. A minimum above the current count adds rows at once, and
  // DeleteRow later empties a row rather than go below it.
  rowCountMin_ = std::max(value, 0);
  if (rowCountMin_ > 0 && rowCountMin_ > RowCount()) SetRowCount(rowCountMin_);
}

void TDataGrid::SetMaxSecondHeight(int value) { maxSecondHeight_ = std::clamp(value, 50, 100); }

void TDataGrid::SetAdjustGrid(const AnsiString& text) {
  // Kept even if the text proves unusable below; SetGlobalFontName applies it again.
  adjustGrid_ = text;
  std::vector<AnsiString> tokens;
  for (const AnsiString& t : SplitString(text, " "))
    if (!t.empty()) tokens.push_back(t);
  int base = 0;
  double factor = 0;
  try {
    // Expects a whole base size and a factor, separated by spaces. Fewer parts, a base that is no
    // integer, or values not above zero leave the grid unchanged.
    if (tokens.size() < 2 || !TryStrToInt(tokens[0], base)) return;
    factor = StrToFloat(tokens[1]);
  } catch (const Exception&) {
    return;
  }
  if (base <= 0 || factor <= 0) return;
  const int ppi = Screen ? Screen->PixelsPerInch() : 96;
  // "10 2" at 96 pixels per inch gives size 20, and a factor below 1 gives the base size itself.
  // The resolution matters just below 96: at 72, base 10 counts as 13.
  const int scaled = std::max(base, static_cast<int>(std::floor(factor * std::max(base, base * 96 / ppi))));
  try {
    for (int i = 0; i < columns_->Count(); ++i) {
      TColumn* column = columns_->GetItem(i);
      // The row height comes from the first column's font alone, at the unscaled base size. A text
      // height of 16 gives 25.6, rounded up to 26.
      if (i == 0) {
        TBitmap measure;
        measure.Canvas()->Font()->Assign(column->Font());
        measure.Canvas()->Font()->SetSize(base);
        SetDefaultRowHeight(static_cast<int>(std::ceil(measure.Canvas()->TextHeight("Wg") * 1.6)));
      }
      ChangeFont(column->Title(), [&](TFont& f) { f.SetSize(scaled); });
      ChangeFont(column, [&](TFont& f) { f.SetSize(scaled); });
    }
    SecondFont()->SetSize(scaled);
    // Once, not once per column: the factor would compound.
    SetMaxSecondHeight(static_cast<int>(std::floor(maxSecondHeight_ * factor)) * (ppi > 96 ? 2 : 1));
  } catch (const Exception&) {
  }
}

void TDataGrid::SetGlobalFontName(const AnsiString& name) {
  if (name == globalFontName_) return;
  globalFontName_ = name;
  for (int i = 0; i < columns_->Count(); ++i) {
    ChangeFont(columns_->GetItem(i)->Title(), [&](TFont& f) { f.SetName(name); });
    ChangeFont(columns_->GetItem(i), [&](TFont& f) { f.SetName(name); });
  }
  SecondFont()->SetName(name);
  // The row height is measured with the column font, so a new font name calls for the size
  // adjustment again.
  if (!adjustGrid_.empty()) SetAdjustGrid(adjustGrid_);
}

// The data grid's own defaults of DefaultRowHeight and Options replace the base grid's.
void TDataGrid::Publish(TPublisher<TDataGrid>& p) {
  p.Integer("DefaultRowHeight", &T_CustomGrid::DefaultRowHeight, &T_CustomGrid::SetDefaultRowHeight).Default(17);
  p.Set("Options", &T_CustomGrid::Options, &T_CustomGrid::SetOptions)
      .Default(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goEditing});
  p.Object("Columns", [](TDataGrid* g) { return &g->Columns(); }, &TDataGrid::SetColumns);
  p.Set("DataGridOptions", &TDataGrid::DataGridOptions, &TDataGrid::DataGridOptions).Default(TDataGridOptions{});
  p.Integer("RowCountMin", &TDataGrid::RowCountMin, &TDataGrid::SetRowCountMin).Default(0);
  p.Integer("SelectedIndex", &TDataGrid::SelectedIndex, &TDataGrid::SetSelectedIndex).Stored(false);
  p.Object("EditorDataSet", &TDataGrid::EditorDataSet, &TDataGrid::SetEditorDataSet);
  p.Bool("FullColumnsStreaming", &TDataGrid::FullColumnsStreaming, &TDataGrid::FullColumnsStreaming).Default(false);
  p.Integer("MaxSecondHeight", &TDataGrid::MaxSecondHeight, &TDataGrid::SetMaxSecondHeight).Default(100);
  // Write only: their effect is stored in the fonts they change.
  p.String("AdjustGrid", &TDataGrid::AdjustGrid, &TDataGrid::SetAdjustGrid).Stored(false);
  p.String("GlobalFontName", &TDataGrid::GlobalFontName, &TDataGrid::SetGlobalFontName).Stored(false);
  p.Event("OnAfterloading", &TDataGrid::OnAfterloading);
  p.Event("OnBeforeComboEditorSettings", &TDataGrid::OnBeforeComboEditorSettings);
  p.Event("BeforeInsert", &TDataGrid::BeforeInsert);
  p.Event("AfterInsert", &TDataGrid::AfterInsert);
  p.Event("BeforeDelete", &TDataGrid::BeforeDelete);
  p.Event("OnGetEditMask", &TDataGrid::OnGetEditMask);
  p.Event("OnAppendRecord", &TDataGrid::OnAppendRecord);
  p.Event("OnBeforeSetcell", &TDataGrid::OnBeforeSetcell);
  p.Event("OnChangeColumnsLayout", &TDataGrid::OnChangeColumnsLayout);
  p.Event("OnExternalDBGridEditor", &TDataGrid::OnExternalDBGridEditor);
  p.Event("OnForceFormatThisCell", &TDataGrid::OnForceFormatThisCell);
}

// ---- cell notifications -------------------------------------------------------------------------------

AnsiString TDataGrid::GetEditMask(int col, int row) {
  AnsiString mask = col < columns_->Count() && col >= 0 ? columns_->GetItem(col)->EditMask() : AnsiString();
  // The handler runs last and also for a column index outside the collection, where it starts from
  // an empty mask.
  if (OnGetEditMask) OnGetEditMask(this, col, row, mask);
  return mask;
}

void TDataGrid::BeforeCellWrite(int col, int row, AnsiString& text) {
  TColumn* column = ColumnAt(col);
  // WriteHooksOff is set while InsertRow shifts rows, so copied cells do not reach the handler as
  // new input.
  if (WriteHooksOff || !column || column->NumericKind() == deInteger || !OnBeforeSetcell) return;
  OnBeforeSetcell(this, col, row, text, column->FieldName());
}

void TDataGrid::AfterCellWrite(int col, int row, const AnsiString&) {
  TColumn* column = ColumnAt(col);
  if (col <= 0 || updating_ || !column) return;
  try {
    // Passes the column's field name in place of the written text. An exception on the way is
    // dropped, and the write stands.
    T_StringGrid::AfterCellWrite(col, row, column->FieldName());
  } catch (const Exception&) {
  }
}

void TDataGrid::AfterCellEdit(int col, int row, const AnsiString&, bool equal) {
  TColumn* column = ColumnAt(col);
  if (col <= 0 || updating_ || !column) return;
  try {
    T_StringGrid::AfterCellEdit(col, row, column->FieldName(), equal);
  } catch (const Exception&) {
  }
}

void TDataGrid::ColumnMoved(int from, int to) {
  // The grid's column is moved already and just its object follows; the depth keeps the grid from
  // being resized meanwhile.
  ++syncDepth_;
  columns_->GetItem(from)->SetIndex(to);
  --syncDepth_;
  T_StringGrid::ColumnMoved(from, to);
}

void TDataGrid::TopLeftChanged() {
  T_StringGrid::TopLeftChanged();
  Invalidate();
}

// ---- focus ------------------------------------------------------------------------------------------

void TDataGrid::WMSetFocus(TMessage& m) {
  // A hidden current column gives way to the first visible one from column 1 on.
  const bool usable = Col() >= 1 && Col() < std::min(columns_->Count(), 256) && columns_->GetItem(Col())->Width() != -1;
  // Column 0, a hidden column or an index from 256 up does not keep the focus. If the other
  // columns are hidden as well, or the current row is no data row, the cell stays where it is.
  if (!usable) {
    for (int col = 1; col < columns_->Count(); ++col) {
      if (columns_->GetItem(col)->Width() == -1) continue;
      if (Row() >= FixedRows() && Row() < RowCount()) SetCol(col);
      break;
    }
  }
  T_StringGrid::WMSetFocus(m);
}

// Leaving closes the editor also with goAlwaysShowEditor.
void TDataGrid::DoExit() {
  T_StringGrid::DoExit();
  HideEditor();
}

void TDataGrid::DoEnter() {
  if (Options().Contains(goEditing) && Options().Contains(goAlwaysShowEditor)) ShowEditor();
  T_StringGrid::DoEnter();
}

// ---- keyboard and row operations ----------------------------------------------------------------------

bool TDataGrid::CanFocusColumn(int col) const {
  TColumn* column = ColumnAt(col);
  // Also rules out hidden columns, whose width is -1.
  if (!column || column->Width() < 16) return false;
  const AnsiString marker = GetRowMarker(Row());
  // Rows with one of these markers accept the focus even in read-only columns.
  return !column->ReadOnly() || marker == "-" || marker == "a" || marker == "\x81";
}

// Stops at the last column without testing it, and returns a start behind the last column
// unchanged. The caller must therefore check the result with CanFocusColumn.
int TDataGrid::NextFocusableColumn(int from) const {
  int n = from;
  while (n < ColCount() - 1 && !CanFocusColumn(n)) ++n;
  return n;
}

bool TDataGrid::RowKeyFree(Word key, TShiftState shift) const {
  // The cell editor comes first: a key it wants for itself never starts a row operation.
  return !GridReadOnly() && !EditorTakesKey(KeyDownMessage(key, shift));
}

// The argument n is the column KeyDown worked out and counts for Return alone: a row is added just
// when no further column in this one can take the focus.
bool TDataGrid::RowOperationAllowed(Word key, TShiftState shift, int n) const {
  if (!RowKeyFree(key, shift)) return false;
  const bool lastRow = Row() == RowCount() - 1;
  switch (key) {
    case VK_RETURN: return lastRow && n >= ColCount() - 1 && DataGridOptions.Contains(dgoAppendRow);
    case VK_DOWN: return lastRow && DataGridOptions.Contains(dgoAppendRow);
    case VK_INSERT: return shift.Contains(ssCtrl) && DataGridOptions.Contains(dgoInsertRow);
    case VK_DELETE:  // Ctrl+Shift+Delete is a cut key, never a row removal
      return shift.Contains(ssCtrl) && !shift.Contains(ssShift) && DataGridOptions.Contains(dgoDeleteRow);
    default: return false;
  }
}

void TDataGrid::KeyDown(Word& key, TShiftState shift) {
  int n = 0;
  // Sets the key to 0 so that nothing handles it again; a negative column swallows the key without
  // moving.
  auto consume = [&](int col) {
    if (col >= 0) SetCol(col);
    key = 0;
  };
  switch (key) {
    case VK_RETURN:
      n = NextFocusableColumn(Col() + 1);
      // Of columns 0 to 5, with 2 current and 3 not focusable, n is 4 and the focus goes there. If
      // 5 is the next one and cannot be focused, the key falls through with n = 5 and may add a
      // row below.
      if ((n != Col() + 1 && n != ColCount() - 1) || (n < ColCount() && CanFocusColumn(n))) return consume(n);
      if (GridReadOnly()) {
        // In a read-only grid Return at the end of a row starts over at the first cell.
        if (ColCount() > 1 && RowCount() > 1) GoToCell(false, 1, 1, true);
        return consume(-1);
      }
      break;
    case VK_RIGHT:
      n = NextFocusableColumn(Col() + 1);
      if (n != Col() + 1 && n != ColCount() - 1) return consume(n);
      // The search ended at the last column: go there if it takes the focus, else swallow the key.
      // At the last column itself the base grid gets the key.
      if (n < ColCount()) return consume(CanFocusColumn(n) ? n : -1);
      break;
    case VK_LEFT:
      n = Col() - 1;
      while (n > 0 && !CanFocusColumn(n)) --n;
      // Acts just when columns were skipped; if none is left but column 0, the key is swallowed. A
      // plain step to the neighbour is left to the base grid.
      if (n != Col() - 1) return consume(n > 0 ? n : -1);
      break;
    case VK_END:
      n = ColCount() - 1;
      while (n > 1 && !CanFocusColumn(n)) --n;
      return consume(n);
    default:
      break;
  }
  if (RowOperationAllowed(key, shift, n)) {
    switch (key) {
      case VK_RETURN:
        AppendRow();
        SetRow(Row() + 1);
        n = NextFocusableColumn(1);
        if (n != Col() + 1 && n != ColCount() - 1) return consume(n);
        break;
      // The key is not consumed here, so the base grid still handles it after the row has been
      // added.
      case VK_DOWN: AppendRow(); break;
      case VK_INSERT: InsertRow(Row(), true); break;
      case VK_DELETE: DeleteRow(Row(), true); break;
      default: break;
    }
  }
  // Return at the end of a row that is not the last one inserts a row below it. InsertRow also
  // needs dgoInsertRow; without that option no row appears, but the focus still goes to column 1.
  if (key == VK_RETURN && RowKeyFree(key, shift) && Row() != RowCount() - 1 && n >= ColCount() - 1 &&
      DataGridOptions.Contains(dgoAppendRow)) {
    InsertRow(Row() + 1, true);
    return consume(1);
  }
  T_StringGrid::KeyDown(key, shift);
}

// Does not check the options itself; KeyDown does so through RowOperationAllowed.
void TDataGrid::AppendRow() {
  if (BeforeInsert) BeforeInsert(this);
  SetRowCount(RowCount() + 1);
  InvalidateRow(RowCount() - 1);
  SelectCell(false, Col(), RowCount() - 1);
  if (AfterInsert) AfterInsert(this);
}

void TDataGrid::CopyRow(int from, int to) {
  // Overwrites the target, so a loop shifting several rows must begin at the end where the target
  // is free.
  for (int col = 0; col < ColCount(); ++col) SetCells(col, to, GetCells(col, from));
  GetLongTextObject(to)->CopyFrom(GetLongTextObject(from));
  SetRowHeights(to, GetRowHeights(from));
}

// A firstCol above 0 spares the leading cells, which is how DeleteRow keeps the row marker.
void TDataGrid::EmptyRow(int row, int firstCol) {
  for (int col = firstCol; col < ColCount(); ++col) SetCells(col, row, {});
  // Column -2 addresses the row's long text, as in FieldTargets.
  SetCells(-2, row, {});
  GetLongTextObject(row)->ClearRowData();
  SetRowHeights(row, DefaultRowHeight());
}

void TDataGrid::InsertRow(int at, bool postFocus) {
  if (!DataGridOptions.Contains(dgoAppendRow) || !DataGridOptions.Contains(dgoInsertRow)) return;
  if (BeforeInsert) BeforeInsert(this);
  const int col = Col();
  WriteHooksOff = true;
  try {
    SetRowCount(RowCount() + 1);
    // Opens a bracket just if none is open, because closing it would also end the caller's.
    const bool bracket = !updating_;
    if (bracket) {
      HideEditor();
      BeginUpdate();
    }
    // Runs from the bottom up. For an insertion at 2 with 6 rows after growing, 4 goes to 5, 3 to
    // 4 and 2 to 3, and then row 2 is emptied; from the top down, row 2 would be copied over all
    // rows below it.
    for (int row = RowCount() - 1; row > at; --row) CopyRow(row - 1, row);
    if (bracket) {
      EndUpdate(false);
      HideEditor();
    }
    EmptyRow(at, 0);
    if (col >= 0 && col < ColCount()) SetCurrentCell(false, col, at, true, true);
    // Posted rather than sent, so it is handled after the current key has been dealt with.
    if (postFocus && HandleAllocated()) PostMessage(Handle(), WM_SETFOCUS, 0, 0);
  } catch (...) {
    WriteHooksOff = false;
    throw;
  }
  WriteHooksOff = false;
  if (AfterInsert) AfterInsert(this);
}

void TDataGrid::DeleteRow(int at, bool postFocus) {
  if (!DataGridOptions.Contains(dgoDeleteRow)) return;
  try {
    if (BeforeDelete) BeforeDelete(this);
    const int col = Col();
    // The focus goes to the row above, or stays if the first data row is deleted: with one fixed
    // row, 4 leads to 3 and 1 to 1.
    const int target = at == FixedRows() ? at : at - 1;
    HideEditor();
    // The last data row, or one the minimum row count requires, is emptied instead of removed.
    if (RowCount() - FixedRows() <= 1 || (rowCountMin_ > 0 && rowCountMin_ >= RowCount())) {
      EmptyRow(at, std::max(FixedCols(), 1));  // the row marker stays
    } else {
      BeginUpdate();
      try {
        // Runs from the top down, the reverse of InsertRow: each row takes over the one below
        // before that one is overwritten. The last row is then a duplicate, which is emptied and
        // cut off.
        for (int row = at; row < RowCount() - 1; ++row) CopyRow(row + 1, row);
      } catch (...) {
        EndUpdate(false);
        throw;
      }
      EndUpdate(false);
      HideEditor();
      EmptyRow(RowCount() - 1, 0);
      SetRowCount(RowCount() - 1);
    }
    HideEditor();
    RefreshEditor();
    if (col >= 0 && col < ColCount()) SetCurrentCell(false, col, std::min(target, RowCount() - 1), true, true);
    if (postFocus && HandleAllocated()) PostMessage(Handle(), WM_SETFOCUS, 0, 0);
  } catch (const Exception& e) {
    // Errors are shown and not passed on. One raised by BeforeDelete arrives before any change, so
    // the row remains.
    ShowMessage(e.Message());
  }
}

// Columns A and B give the start line, one line each for A, B and SecondField, the end line, a
// header of display names, then the data rows. Fixed rows are not written.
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
    // Escaped first and quoted second; ReadDataDef undoes the two in the opposite order.
    for (int i = 0; i < count; ++i) text += Quoted(EscapeCSVField(GetCells(i, row))) + ",";
    text += Quoted(EscapeCSVField(LongText(row))) + ",\r\n";
  }
  stream.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

int TDataGrid::ReadDataDef(TStream& stream) {
  bookMarks_.clear();
  // Must live until the loop ends, since the rows in data are views into it.
  const AnsiString bytes = ReadRest(stream);
  const TDataDefText data = ParseDataDef(bytes);
  // Comes before the rows are read because it may add columns to the grid.
  const std::vector<int> targets = FieldTargets(data.Definitions);
  int row = FixedRows();
  for (std::string_view line : data.Rows) {
    // Rows are added when needed but never removed here; LoadFromStream cuts off the surplus.
    if (RowCount() <= row) SetRowCount(row + 1);
    TFieldReader fields(line);
    // Surplus fields are ignored; cells of missing fields stay as they are.
    for (std::size_t i = 0; i < targets.size() && !fields.AtEnd(); ++i) {
      AnsiString field = fields.Next();
      // The field was still read, which keeps the later ones matched to their columns.
      if (targets[i] == NoTarget) continue;
      AnsiString text = UnescapeCSVField(field);
      // Only numeric columns: a text column's commas are no decimal separators.
      TColumn* column = ColumnAt(targets[i]);
      if (column && column->Format() == cfNumber && column->NumericKind() != deInteger) text = WithDecimalSeparator(text);
      SetCells(targets[i], row, text);
    }
    ++row;
  }
  // The row behind the last one read, which is the new row count: one fixed row and three data
  // lines give 4.
  return row;
}

std::vector<int> TDataGrid::FieldTargets(const std::vector<AnsiString>& definitions) {
  // The first "SecondField" holds the long text; each other name goes to its own column, the n-th of a
  // name to the n-th column of that name; columns the grid lacks are added, hidden.
  std::vector<int> targets(definitions.size(), NoTarget);
  bool secondSeen = false;
  for (std::size_t d = 0; d < definitions.size(); ++d) {
    const AnsiString& name = definitions[d];
    // Compared exactly, unlike column names, which ignore case. A second "SecondField" is treated
    // as an ordinary column name.
    if (name == SecondField && !secondSeen) {
      secondSeen = true;
      targets[d] = -2;
      continue;
    }
    // A blank name keeps NoTarget, so its values are read and dropped.
    if (Trim(name).empty()) continue;
    const AnsiString upper = AnsiUpperCase(name);
    // Counts the same name among the earlier definitions: for A, B, A the third has occurrence 1
    // and goes to the grid's second A. If the grid has one A, a hidden second one is added, and a
    // later A counts it as well.
    const auto occurrence = std::count_if(definitions.begin(), definitions.begin() + static_cast<std::ptrdiff_t>(d),
                                          [&](const AnsiString& n) { return AnsiUpperCase(n) == upper; });
    targets[d] = ColumnIndexByFieldName(name, static_cast<int>(occurrence));
    if (targets[d] < 0) {
      TColumn* column = columns_->Add();
      column->SetFieldName(name);
      column->SetWidth(-1);
      // Adding the column has already widened the grid through Notify, so the index is usable at
      // once.
      targets[d] = column->Index();
    }
  }
  return targets;
}

void TDataGrid::SaveToStream(TStream& stream, int a, int b) {
  BeginUpdate();
  try {
    WriteDataDef(stream);
    NotifyAfterSave(a, b);
  } catch (...) {
    // The bracket must be closed on failure too, or the canvas would stay locked.
    EndUpdate(false);
    throw;
  }
  EndUpdate(false);
}

void TDataGrid::LoadFromStream(TStream& stream, const AnsiString& text1, const AnsiString& text2) {
  ClearSecondActive();
  GoToFirstCell();
  SetConstructed(false);
  DropEditor();
  try {
    const int rows = ReadDataDef(stream);
    // Rows of the old contents below the new data are cleared before the count cuts them off.
    for (int row = rows; row < RowCount(); ++row) GetRows(row)->Clear();
    SetRowCount(rows);
  } catch (...) {
    // The two texts are stored whether the load succeeds or fails; the exception then goes on to
    // the caller, and rows read so far stay in the grid.
    StoreLoadTexts(text1, text2);
    SetConstructed(true);
    throw;
  }
  StoreLoadTexts(text1, text2);
  GoToFirstCell();
  SetConstructed(true);
  // Raised just after a complete load, once the grid is marked as finished again.
  if (OnUserHeigth) OnUserHeigth(this);
}

}  // namespace qz
