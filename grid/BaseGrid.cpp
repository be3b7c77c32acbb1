/*
 * Draws and navigates a string grid whose cells can be joined into blocks. The base cell of a
 * block stores how many further columns and rows it covers, and each covered cell stores its
 * offset back to the base, so text access, rectangles and painting all start by resolving a cell
 * through BaseCell and CellSpan. Rectangles are computed in layout coordinates and mirrored only
 * when they go to the window. During a paint pass a block is drawn once, which the paint counter
 * and the stamp in the base cell's properties ensure. Key and wheel handling let the inherited
 * grid move and then snap the current cell to the base of its block.
 */
#include "grid/BaseGrid.h"

#include "grid/ExtUtil.h"
#include "platform/gui/Gdi.h"

#include <algorithm>

namespace qz {

// ---- cell properties ---------------------------------------------------------------------------------

TCellProperties::TCellProperties(TBaseGrid* grid, int col, int row) : OwnerCol(col), OwnerRow(row), grid_(grid) {}

TCellProperties::~TCellProperties() {
  // A graphic shared between cells is not owned here and outlives these properties.
  if (ownsGraphic_) delete graphic_;
}

void TCellProperties::Repaint() {
  // OwnerCol and OwnerRow pick the cell to invalidate, so they must follow the properties when
  // these are moved to another cell. Without a grid or a window handle the change is just stored.
  if (grid_ && grid_->HandleAllocated()) grid_->RepaintCell(OwnerCol, OwnerRow);
}

void TCellProperties::SetBrushColor(TColor v) {
  brushColor_ = v;
  Repaint();
}

void TCellProperties::SetBrushColorTo(TColor v) {
  brushColorTo_ = v;
  Repaint();
}

void TCellProperties::SetVAlignment(TVAlignment v) {
  vAlignment_ = v;
  Repaint();
}

void TCellProperties::SetWordWrap(bool v) {
  wordWrap_ = v;
  Repaint();
}

void TCellProperties::SetGraphic(TObject* graphic, bool owned) {
  // Setting the same graphic again must not free it; in that case only the ownership flag changes.
  // No repaint is requested here, unlike in the colour and alignment setters.
  if (ownsGraphic_ && graphic_ != graphic) delete graphic_;
  graphic_ = graphic;
  ownsGraphic_ = graphic && owned;
}

// The caller takes over the pointer, and with it the duty to free the graphic if it was owned.
// Clearing the flag as well keeps the destructor away from it.
TObject* TCellProperties::ReleaseGraphic() {
  TObject* graphic = graphic_;
  graphic_ = nullptr;
  ownsGraphic_ = false;
  return graphic;
}

// The graphic and its ownership flag are not copied: two cells owning one pointer would both
// delete it. The grid pointer stays too, so the target goes on repainting its own grid.
void TCellProperties::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TCellProperties*>(source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  IsBaseCell = s->IsBaseCell;
  CellSpanX = s->CellSpanX;
  CellSpanY = s->CellSpanY;
  OwnerRow = s->OwnerRow;
  OwnerCol = s->OwnerCol;
  Alignment = s->Alignment;
  BorderColor = s->BorderColor;
  BorderWidth = s->BorderWidth;
  brushColor_ = s->brushColor_;
  BrushStyle = s->BrushStyle;
  FontColor = s->FontColor;
  FontStyle = s->FontStyle;
  FontName = s->FontName;
  FontSize = s->FontSize;
  ReadOnly = s->ReadOnly;
  Editor = s->Editor;
  vAlignment_ = s->vAlignment_;
  // The one field copied through its setter, so the whole copy asks for a single repaint instead
  // of one per property.
  SetWordWrap(s->wordWrap_);
  NodeLevel = s->NodeLevel;
  Control = s->Control;
}

void TCellProperties::Publish(TPublisher<TCellProperties>& p) {
  using P = TCellProperties;
  p.Bool("IsBaseCell", &P::IsBaseCell, &P::IsBaseCell);
  p.Integer("CellSpanX", &P::CellSpanX, &P::CellSpanX);
  p.Integer("CellSpanY", &P::CellSpanY, &P::CellSpanY);
  p.Integer("OwnerCol", &P::OwnerCol, &P::OwnerCol);
  p.Integer("OwnerRow", &P::OwnerRow, &P::OwnerRow);
  p.Enum("Alignment", &P::Alignment, &P::Alignment);
  p.Integer("BorderColor", &P::BorderColor, &P::BorderColor).Idents(ColorToIdent, IdentToColor);
  p.Integer("BorderWidth", &P::BorderWidth, &P::BorderWidth);
  // Properties published with a setter repaint their cell when written; those published as plain
  // fields change without a repaint.
  p.Integer("BrushColor", &P::BrushColor, &P::SetBrushColor).Idents(ColorToIdent, IdentToColor);
  p.Integer("BrushColorTo", &P::BrushColorTo, &P::SetBrushColorTo).Idents(ColorToIdent, IdentToColor);
  p.Enum("BrushStyle", &P::BrushStyle, &P::BrushStyle);
  p.Integer("FontColor", &P::FontColor, &P::FontColor).Idents(ColorToIdent, IdentToColor);
  p.String("FontName", &P::FontName, &P::FontName);
  p.Integer("FontSize", &P::FontSize, &P::FontSize);
  p.Set("FontStyle", &P::FontStyle, &P::FontStyle);
  p.Enum("Editor", &P::Editor, &P::Editor);
  p.Bool("ReadOnly", &P::ReadOnly, &P::ReadOnly);
  p.Enum("VAlignment", &P::VAlignment, &P::SetVAlignment);
  p.Bool("WordWrap", &P::WordWrap, &P::SetWordWrap);
  p.Integer("NodeLevel", &P::NodeLevel, &P::NodeLevel);
}

// ---- undo recorder -----------------------------------------------------------------------------------

void TUndoRedoItem::Publish(TPublisher<TUndoRedoItem>& p) {
  p.String("Value", &TUndoRedoItem::Value, &TUndoRedoItem::Value);
  p.String("OrigValue", &TUndoRedoItem::OrigValue, &TUndoRedoItem::OrigValue);
  p.Integer("Col", &TUndoRedoItem::Col, &TUndoRedoItem::Col);
  p.Integer("Row", &TUndoRedoItem::Row, &TUndoRedoItem::Row);
}

TExtGridUndoRedo::TExtGridUndoRedo(TComponent* owner)
    : TComponent(owner), items_(new TCollection(TUndoRedoItem::StaticClass())) {}

void TExtGridUndoRedo::RecordEdit(int col, int row, const AnsiString& origValue, const AnsiString& newValue) {
  // With MaxLevel 3 and three items stored, the oldest one at index 0 goes first, and the count is
  // three again after the Add below.
  if (MaxLevel > 0 && items_->Count() >= MaxLevel) items_->Delete(0);
  // The cast holds because the constructor gave the collection TUndoRedoItem as its item class.
  auto* item = static_cast<TUndoRedoItem*>(items_->Add());
  item->Col = col;
  item->Row = row;
  item->OrigValue = origValue;
  item->Value = newValue;
  level_ = items_->Count();
}

void TExtGridUndoRedo::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == grid_) grid_ = nullptr;
}

void TExtGridUndoRedo::Publish(TPublisher<TExtGridUndoRedo>& p) {
  p.Integer("MaxLevel", &TExtGridUndoRedo::MaxLevel, &TExtGridUndoRedo::MaxLevel).Default(0);
}

// ---- the base grid -----------------------------------------------------------------------------------

TBaseGrid::TBaseGrid(TComponent* owner) : TStringGrid(owner) {
  SetOptions(Options() + TGridOptions{goDrawFocusSelected});
  // The inherited drawing and grid lines stay off because DrawCell paints both itself. The zero
  // line width also matters for geometry: FullCellRect adds up bare column widths and row heights,
  // with no gap for lines between cells.
  TStringGrid::SetDefaultDrawing(false);
  TStringGrid::SetGridLineWidth(0);
}

TBaseGrid::~TBaseGrid() {
  if (undoRedo_) undoRedo_->SetGrid(nullptr);
  // This has to happen here: once the inherited destructor runs, the CellObjectDropped override of
  // this class is no longer reached. An empty grid gives an end index of -1, and nothing is
  // visited.
  FreeCellProperties(0, 0, ColCount() - 1, RowCount() - 1);
}

void TBaseGrid::CellObjectDropped(TObject* object) {
  // The class must match exactly; an object of any other class, a derived one included, is left
  // alone.
  if (object->ClassType() == TCellProperties::StaticClass()) delete object;
}

void TBaseGrid::SetDefaultDrawing(bool v) {
  // The value is kept for reading back; DrawCell does not consult it, and the inherited flag stays
  // false whatever is set.
  defaultDrawing_ = v;
  TStringGrid::SetDefaultDrawing(false);
}

void TBaseGrid::SetGridLineWidth(int v) {
  gridLineWidth_ = v;
  TStringGrid::SetGridLineWidth(0);
  Invalidate();
}

void TBaseGrid::SetGridLineColor(TColor v) {
  gridLineColor_ = v;
  Invalidate();
}

void TBaseGrid::SetUndoRedo(TExtGridUndoRedo* v) {
  if (undoRedo_) undoRedo_->RemoveFreeNotification(this);
  undoRedo_ = v;
  if (v) {
    // The free notification clears undoRedo_ if the recorder is destroyed first; SetGrid gives the
    // recorder its way back, which the destructor of the grid clears in turn.
    v->FreeNotification(this);
    v->SetGrid(this);
  }
}

void TBaseGrid::Notification(TComponent* component, TOperation operation) {
  TStringGrid::Notification(component, operation);
  if (operation == opRemove && component == undoRedo_) undoRedo_ = nullptr;
}

void TBaseGrid::GetDisplText(int col, int row, AnsiString& value) {
  if (OnGetDisplText) OnGetDisplText(this, col, row, value);
}

AnsiString TBaseGrid::GetCells(int col, int row) {
  TPoint base = BaseCell(col, row);
  AnsiString text = RawCells(base.x, base.y);
  // The limit is compared with the base row, so all cells of a block are treated alike. With a
  // limit of 10, rows 0 to 9 pass the hook; with the initial 0 no row does. The hook changes a
  // copy, and the stored text stays as it is.
  if (base.y < displTextRowLimit_) GetDisplText(base.x, base.y, text);
  return text;
}

void TBaseGrid::SetCells(int col, int row, const AnsiString& text) {
  if (TCellProperties* props = GetCellPropertiesRaw(col, row)) {
    // A covered cell holds its offset from the base. In a block based at (2, 3), cell (4, 3)
    // stores 2 and 0, so its text is written to (2, 3).
    const bool covered = !props->IsBaseCell && props->CellSpanX != -1 && props->CellSpanY != -1;
    const TPoint base = covered ? Point(col - props->CellSpanX, row - props->CellSpanY) : Point(col, row);
    SetRawCells(base.x, base.y, text);
    if (Parent() && (props->CellSpanX > 0 || props->CellSpanY > 0 || covered)) RepaintBlock(col, row);
  } else {
    SetRawCells(col, row, text);
  }
  // The row passed in is tested, not the base row, so a write through a covered cell in the last
  // row is reported even if the text landed higher up.
  if (footerRow_ && row == RowCount() - 1) LastRowWritten();
}

bool TBaseGrid::HasCellProperties(int col, int row) const { return GetCellPropertiesRaw(col, row) != nullptr; }

TCellProperties* TBaseGrid::CellProperties(int col, int row) {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  if (props) return props;
  // The owner frees the new object if SetObjects throws; after that the cell's slot holds it and
  // the owner must let go.
  TOwned<TCellProperties> made(new TCellProperties(this, col, row));
  SetObjects(col, row, made.get());
  return made.release();
}

void TBaseGrid::ReplaceCellProperties(int col, int row, TCellProperties* props) {
  // The old properties are deleted first, so props must not be the object the cell already holds.
  // Null leaves the cell without properties.
  delete GetCellPropertiesRaw(col, row);
  SetObjects(col, row, props);
}

TObject* TBaseGrid::GetGraphicObject(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  return props ? props->Graphic() : nullptr;
}

void TBaseGrid::SetGraphicObject(int col, int row, TObject* graphic, bool owned) {
  CellProperties(col, row)->SetGraphic(graphic, owned);
}

void TBaseGrid::FreeCellProperties(int fromCol, int fromRow, int toCol, int toRow) {
  VisitWrittenCells(fromCol, fromRow, toCol, toRow, [this](int col, int row) {
    if (TCellProperties* props = GetCellPropertiesRaw(col, row)) {
      // The slot is emptied before the delete, so a lookup made meanwhile cannot return a dying
      // object.
      SetObjects(col, row, nullptr);
      delete props;
    }
  });
}

void TBaseGrid::ClearColumnCells(int col) {
  for (int row = 0; row < RowCount(); ++row) {
    SetObjects(col, row, nullptr);
    // The raw write bypasses SetCells and with it the LastRowWritten call for the footer row.
    SetRawCells(col, row, AnsiString());
  }
}

void TBaseGrid::ClearRowCells(int row) {
  for (int col = 0; col < ColCount(); ++col) {
    SetObjects(col, row, nullptr);
    SetRawCells(col, row, AnsiString());
  }
}

void TBaseGrid::ClearCell(int col, int row) {
  // The text goes first, while the properties still tell which block the cell is in: clearing a
  // covered cell therefore empties the text of the whole block.
  SetCells(col, row, AnsiString());
  SetObjects(col, row, nullptr);
}

// ---- merged cells ------------------------------------------------------------------------------------

TPoint TBaseGrid::BaseCell(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  // A span of -1 marks a cell outside any block. After MergeCells(2, 3, 3, 2), cell (4, 4) stores
  // 2 and 1 and resolves to (2, 3).
  if (props && !props->IsBaseCell && props->CellSpanX != -1 && props->CellSpanY != -1)
    return Point(col - props->CellSpanX, row - props->CellSpanY);
  return Point(col, row);
}

bool TBaseGrid::IsBaseCell(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  // A cell without properties cannot be covered, so it counts as its own base.
  return !props || props->IsBaseCell;
}

bool TBaseGrid::IsMergedCell(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  // This holds for base and covered cells alike, as a covered cell has at least one offset above
  // 0. A block of one by one stores 0 and 0 and does not count as merged.
  return props && (props->CellSpanX > 0 || props->CellSpanY > 0);
}

bool TBaseGrid::IsXMergedCell(int col, int row) const { return CellSpan(col, row).x > 0; }

bool TBaseGrid::IsYMergedCell(int col, int row) const { return CellSpan(col, row).y > 0; }

// Gives the extent of the whole block, whichever of its cells is asked, as the number of further
// columns and rows: 0 and 0 is a single cell. With 6 columns, a base in column 3 and a stored span
// of 4, the result is min(4, 2) = 2.
TPoint TBaseGrid::CellSpan(int col, int row) const {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  if (!props || props->CellSpanX == -1 || props->CellSpanY == -1) return Point(0, 0);
  TPoint base = BaseCell(col, row);
  TCellProperties* baseProps = GetCellPropertiesRaw(base.x, base.y);
  // The base may have lost its properties, for instance through ClearCell, while covered cells
  // still point to it.
  if (!baseProps) return Point(0, 0);
  // A block reaching past the last column or row ends at the grid's edge.
  return Point(std::min(baseProps->CellSpanX, ColCount() - 1 - base.x), std::min(baseProps->CellSpanY, RowCount() - 1 - base.y));
}

TPoint TBaseGrid::CellSize(int col, int row) {
  TRect r = IsMergedCell(col, row) ? MergedCellRect(col, row) : FullCellRect(col, row);
  return Point(RectWidth(r), RectHeight(r));
}

// Only columns where both rows lie in vertical merges are compared. One column with different
// bases gives false, and so does having no such column at all.
bool TBaseGrid::RowsInSameMerge(int row1, int row2) const {
  bool any = false;
  for (int col = 0; col < ColCount(); ++col) {
    if (CellSpan(col, row1).y <= 0 || CellSpan(col, row2).y <= 0) continue;
    if (BaseCell(col, row1).y != BaseCell(col, row2).y) return false;
    any = true;
  }
  return any;
}

void TBaseGrid::MergeCells(int col, int row, int spanX, int spanY) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount() || spanX < 1 || spanY < 1) return;
  for (int i = 0; i < spanX && col + i < ColCount(); ++i)
    for (int j = 0; j < spanY && row + j < RowCount(); ++j) {
      // spanX and spanY count cells, while the base stores the cells beyond itself. MergeCells(1,
      // 1, 3, 2) gives the base 2 and 1, and the far corner (3, 2) has offsets 2 and 1 too, so
      // only IsBaseCell tells the two apart. The base keeps the full span even where the grid ends
      // earlier; CellSpan trims it on reading.
      TCellProperties* props = CellProperties(col + i, row + j);
      bool base = i == 0 && j == 0;
      props->IsBaseCell = base;
      props->CellSpanX = base ? spanX - 1 : i;
      props->CellSpanY = base ? spanY - 1 : j;
    }
  // A separate pass, because the repainted rectangle is derived from the spans and is right only
  // once the whole block is set.
  for (int i = 0; i < spanX && col + i < ColCount(); ++i)
    for (int j = 0; j < spanY && row + j < RowCount(); ++j) RepaintCell(col + i, row + j);
}

void TBaseGrid::SplitCells(int col, int row) {
  // Base and span must be read before the loop, which resets the very fields they come from. Any
  // cell of the block may be passed; its other properties, such as colours, survive the split.
  TPoint base = BaseCell(col, row);
  TPoint span = CellSpan(col, row);
  for (int i = 0; i <= span.x; ++i)
    for (int j = 0; j <= span.y; ++j)
      if (TCellProperties* props = GetCellPropertiesRaw(base.x + i, base.y + j)) {
        props->IsBaseCell = true;
        props->CellSpanX = -1;
        props->CellSpanY = -1;
      }
  for (int i = 0; i <= span.x; ++i)
    for (int j = 0; j <= span.y; ++j) RepaintCell(base.x + i, base.y + j);
}

void TBaseGrid::RepaintCell(int col, int row) {
  if (!HandleAllocated()) return;
  // For a cell in a block this is the rectangle of the whole block, mirrored from layout to client
  // coordinates.
  TRect r = MirrorRect(MergedCellRect(col, row));
  InvalidateRect(Handle(), &r, TRUE);
}

void TBaseGrid::RepaintBlock(int col, int row) {
  TPoint base = BaseCell(col, row);
  RepaintCell(base.x, base.y);
}

int TBaseGrid::FixedColsWidth() const {
  int w = 0;
  for (int col = 0; col < FixedCols(); ++col) w += ColWidths(col);
  return w;
}

int TBaseGrid::FixedRowsHeight() const {
  int h = 0;
  for (int row = 0; row < FixedRows(); ++row) h += RowHeights(row);
  return h;
}

// Works for cells scrolled out of view as well, which a block needs when its base lies before
// LeftCol. With columns 50 wide, one fixed column and LeftCol 3, column 4 starts at 200, moves by
// -150 + 50 and ends up at 100. The fixed width is added back because the sum up to LeftCol
// includes the fixed columns.
TRect TBaseGrid::FullCellRect(int col, int row) {
  TRect r{};
  for (int c = 0; c < col; ++c) r.left += ColWidths(c);
  for (int w = 0; w < row; ++w) r.top += RowHeights(w);
  r.right = r.left + ColWidths(col);
  r.bottom = r.top + RowHeights(row);
  int dx = 0, dy = 0;
  if (col >= FixedCols()) {
    for (int c = 0; c < LeftCol(); ++c) dx -= ColWidths(c);
    dx += FixedColsWidth();
  }
  if (row >= FixedRows()) {
    for (int w = 0; w < TopRow(); ++w) dy -= RowHeights(w);
    dy += FixedRowsHeight();
  }
  return TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

TRect TBaseGrid::MergedCellRect(int col, int row) {
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  if (props && (props->CellSpanX != -1 || props->CellSpanY != -1)) {
    TPoint base = BaseCell(col, row);
    TPoint span = CellSpan(col, row);
    TRect a = FullCellRect(base.x, base.y);
    TRect b = FullCellRect(base.x + span.x, base.y + span.y);
    // Minimum and maximum are taken on both sides because a base in the fixed area stays put while
    // the far corner scrolls and can end up to its left or above it.
    return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
  }
  if (props && props->Control) return FullCellRect(col, row);
  // CellRect is in client coordinates, so mirroring brings it back to layout; right and bottom are
  // then rebuilt from the full column width and row height.
  TRect r = MirrorRect(CellRect(col, row));
  r.right = r.left + ColWidths(col);
  r.bottom = r.top + RowHeights(row);
  return r;
}

// ---- drawing -----------------------------------------------------------------------------------------

void TBaseGrid::Paint() {
  TStringGrid::Paint();
  // Counted up after the pass, so all cells drawn in it compare against one number and the stamps
  // are outdated by the next pass. Stamps start at -1 and the counter at 0, so the first pass
  // draws too.
  ++paintCounter_;
}

void TBaseGrid::DrawCellContent(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState) {
  AnsiString text = GetCells(col, row);
  DrawText(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

void TBaseGrid::DrawGridLines(TCanvas* canvas, int col, int row, TRect& rect, bool fixed) {
  int half = 1;
  if (fixed) {
    canvas->Pen()->SetColor(static_cast<TColor>(0x808080));
    canvas->Pen()->SetWidth(1);
  } else {
    if (gridLineWidth_ > 0) canvas->Pen()->SetColor(gridLineColor_);
    canvas->Pen()->SetWidth(gridLineWidth_);
    // Places the centre of the stroke so that its outer side stays within the cell: widths 1, 2
    // and 3 give 1, 1 and 2. At width 3 the line is centred on right - 2 and reaches right - 1.
    half = (gridLineWidth_ + 1) / 2;
  }
  // The rectangle is the caller's, so the indent moves the cell content along with the line.
  if (col == 0 && row >= FixedRows()) rect.left += NodeIndent(row);
  TGridOptions o = Options();
  const bool horz = !(BaseCell(col, row).x == 0 && HasNodes()) &&
                    ((o.Contains(goHorzLine) && !fixed) || (o.Contains(goFixedHorzLine) && fixed));
  const bool vert = (o.Contains(goVertLine) && !fixed) || (o.Contains(goFixedVertLine) && fixed);
  const int x = rect.right - half, y = rect.bottom - half;
  if (horz && vert) {  // both in one stroke: the corner is drawn by the upward line
    const TPoint corner[] = {Point(rect.left - half + 1, y), Point(x, y), Point(x, rect.top - half)};
    canvas->Polyline(corner);
  } else if (horz) {
    canvas->MoveTo(rect.left - half + 1, y);
    // LineTo leaves out its end point, hence the extra pixel.
    canvas->LineTo(x + 1, y);
  } else if (vert) {
    canvas->MoveTo(x, y);
    canvas->LineTo(x, rect.top - half);
  }
}

void TBaseGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
  TCanvas* canvas = Canvas();
  // The footer row is blanked in its place in the grid; its cells get content only when drawn with
  // drawingElsewhere_ set.
  if (footerRow_ && row == RowCount() - 1 && !drawingElsewhere_) {
    canvas->Brush()->SetColor(Color());
    canvas->Pen()->SetColor(Color());
    canvas->FillRect(rect);
    return;
  }
  TCellProperties* props = drawingElsewhere_ ? nullptr : GetCellPropertiesRaw(col, row);
  if (props) {
    TPoint base = BaseCell(col, row);
    TCellProperties* baseProps = GetCellPropertiesRaw(base.x, base.y);
    if (base != Point(col, row)) {
      // The base may be out of view while a covered cell is visible, so the first covered cell
      // reached in this pass draws the block on its behalf. The stamp stops the others from
      // repeating it.
      if (baseProps && baseProps->PaintStamp != paintCounter_) DrawCell(base.x, base.y, rect, state);
      return;
    }
    props->PaintStamp = paintCounter_;  // the block is drawn now; its covered cells need not draw it again
  }
  // A fixed cell loses the selected state, so the two are not handed on together.
  if (IsFixedCellAt(col, row)) state = state + TGridDrawState{gdFixed} - TGridDrawState{gdSelected};
  if (!drawingElsewhere_) rect = MergedCellRect(col, row);
  const int fw = col >= FixedCols() ? FixedColsWidth() : 0;
  const int fh = row >= FixedRows() ? FixedRowsHeight() : 0;
  HRGN clip = nullptr;
  // A scrolled cell or block can start beneath the fixed columns or rows; clipping keeps it from
  // painting over them.
  const bool underFixed = (col >= FixedCols() && FixedCols() > 0 && rect.left < fw) ||
                          (row >= FixedRows() && FixedRows() > 0 && rect.top < fh);
  if (underFixed && !drawingElsewhere_) {
    const TRect area = MirrorRect(Rect(fw, fh, Width(), Height()));  // clip regions are in client pixels
    clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
    SelectClipRgn(canvas->Handle(), clip);
  }
  canvas->Pen()->SetWidth(1);
  canvas->Font()->Assign(Font());
  TColor colorTo = clNone;
  // Overrides may change the brush, the font, the gradient end colour and the state, which is why
  // the fixed flag is read from the state only afterwards.
  GetCellDrawAttributes(col, row, state, canvas->Brush(), colorTo, canvas->Font());
  if (colorTo == clNone) canvas->FillRect(rect);
  else DrawGradient(canvas, canvas->Brush()->Color(), colorTo, 64, rect, true);
  const bool fixed = state.Contains(gdFixed);
  // The lines come before the content because this call may shift rect.left by the node indent,
  // from which the content rectangle is then computed.
  DrawGridLines(canvas, col, row, rect, fixed);
  const int shrink = fixed ? 1 : gridLineWidth_;
  TRect content{rect.left + shrink, rect.top + shrink, rect.right - shrink, rect.bottom - shrink};
  DrawCellContent(canvas, col, row, content, state);
  if (clip) {
    // The clip has to be lifted, since the next cells use the same canvas. Windows works with a
    // copy of a selected clip region, so the handle is still ours to delete.
    SelectClipRgn(canvas->Handle(), nullptr);
    DeleteObject(clip);
  }
}

// ---- navigation --------------------------------------------------------------------------------------

bool TBaseGrid::SelectCell(int col, int row) {
  // The block being left is repainted as a whole before the selection moves, and the target block
  // afterwards, even if the selection was refused.
  RepaintBlock(Col(), Row());
  bool allowed = TStringGrid::SelectCell(col, row);
  if (col >= 0 && row >= 0 && col < ColCount() && row < RowCount()) RepaintBlock(col, row);
  return allowed;
}

void TBaseGrid::SnapToBaseCell() {
  if (!HasCellProperties(Col(), Row())) return;
  // The base is taken once up front, because SetCol already changes the current cell from which it
  // is derived.
  TPoint base = BaseCell(Col(), Row());
  if (base.x != Col()) SetCol(base.x);
  if (base.y != Row()) SetRow(base.y);
}

void TBaseGrid::KeyDown(Word& key, TShiftState shift) {
  TCellProperties* props = GetCellPropertiesRaw(Col(), Row());
  TPoint base = BaseCell(Col(), Row());
  TPoint span = CellSpan(Col(), Row());
  Word toward = key;  // right to left, Left walks toward the later columns
  // Only the local direction is swapped; the inherited handler gets the key unchanged.
  if (UseRightToLeftAlignment() && (key == VK_LEFT || key == VK_RIGHT)) toward = key == VK_LEFT ? VK_RIGHT : VK_LEFT;
  switch (toward) {
    case VK_NEXT:
      if (VisibleRowCount() + TopRow() - FixedRows() == RowCount() - 1 && footerRow_ && RowCount() > 1)
        current_.Y = RowCount() - 2;
      break;
    case VK_RIGHT:
      // The current column is put on the far edge of the block so that the inherited single step
      // leaves it. In a block over columns 2 to 4, Right sets column 4 and the step reaches 5.
      // Left and Up go to the base instead, and Down works the same way by rows.
      if (props && base.x + span.x >= Col() && Col() < ColCount() - 1 && base.x < ColCount() - 1)
        current_.X = base.x + span.x;
      break;
    case VK_DOWN:
      if (props && base.y + span.y >= Row() && Row() < RowCount() - 1 && base.y < RowCount() - 1)
        current_.Y = base.y + span.y;
      break;
    case VK_LEFT:
      if (props && Col() > base.x && Col() > FixedCols() && base.x > 0) current_.X = base.x;  // leave the block
      break;
    case VK_UP:
      if (props && Row() > base.y && Row() > FixedRows() && base.y > 0) current_.Y = base.y;
      break;
    default:
      break;
  }
  TStringGrid::KeyDown(key, shift);
  // The step may have landed on a covered cell of another block.
  SnapToBaseCell();
}

bool TBaseGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  bool handled = TStringGrid::DoMouseWheelDown(shift, mousePos);
  SnapToBaseCell();
  // With a footer, one more row is scrolled when the current row lies too far down. With TopRow 5
  // and 10 visible rows, row 16 is 11 below the top, so TopRow becomes 6; the footer row itself is
  // excluded.
  if (footerRow_ && Row() < RowCount() - 1 && Row() - TopRow() > VisibleRowCount()) SetTopRow(TopRow() + 1);
  return handled;
}

bool TBaseGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  bool handled = TStringGrid::DoMouseWheelUp(shift, mousePos);
  SnapToBaseCell();
  return handled;
}

void TBaseGrid::TopLeftChanged() {
  TStringGrid::TopLeftChanged();
  // Goes one past the visible count to include a partly shown row, limited to the last row of the
  // grid.
  const int lastRow = std::min(RowCount() - 1, TopRow() + VisibleRowCount());
  const int lastCol = std::min(ColCount() - 1, LeftCol() + VisibleColCount());
  // Blocks in the fixed columns move with vertical scrolling and those in the fixed rows with
  // horizontal scrolling, so each merged one is repainted whole.
  for (int row = TopRow(); row <= lastRow; ++row)
    for (int col = 0; col < FixedCols(); ++col)
      if (IsMergedCell(col, row)) RepaintBlock(col, row);
  for (int col = LeftCol(); col <= lastCol; ++col)
    for (int row = 0; row < FixedRows(); ++row)
      if (IsMergedCell(col, row)) RepaintBlock(col, row);
}

void TBaseGrid::Publish(TPublisher<TBaseGrid>& p) {
  // The defaults repeat the initial values of the fields in the class, so the two have to be
  // changed together.
  p.Bool("DefaultDrawing", &TBaseGrid::DefaultDrawing, &TBaseGrid::SetDefaultDrawing).Default(false);
  p.Integer("GridLineWidth", &TBaseGrid::GridLineWidth, &TBaseGrid::SetGridLineWidth).Default(1);
  p.Integer("GridLineColor", &TBaseGrid::GridLineColor, &TBaseGrid::SetGridLineColor).Default(clSilver);
  p.Event("OnGetDisplText", &TBaseGrid::OnGetDisplText, &TBaseGrid::OnGetDisplText);
  p.Object("UndoRedo", &TBaseGrid::UndoRedo, &TBaseGrid::SetUndoRedo);
}

}  // namespace qz
