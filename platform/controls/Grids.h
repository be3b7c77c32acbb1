// The grids: TCustomGrid (geometry, scrolling, selection, sizing and moving with the mouse, keyboard
// navigation and the in-place editor protocol), TDrawGrid (cells drawn by OnDrawCell), TStringGrid (a text
// and an object per cell) and TInplaceEdit (the editor shown over the current cell).
#pragma once

#include "platform/controls/Mask.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EInvalidGridOperation, Exception);

enum TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected, goRowSizing,
  goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
};
QZ_ENUM_INFO(TGridOption, "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
             "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing", "goTabs",
             "goRowSelect", "goAlwaysShowEditor", "goThumbTracking")
using TGridOptions = TSet<TGridOption>;

enum TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
QZ_ENUM_INFO(TGridDrawStateItem, "gdSelected", "gdFocused", "gdFixed")
using TGridDrawState = TSet<TGridDrawStateItem>;

enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

struct TGridCoord {
  int X = 0;
  int Y = 0;
  bool operator==(const TGridCoord&) const = default;
};

// A block of cells (columns Left..Right, rows Top..Bottom, both ends included).
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  TGridCoord TopLeft() const { return TGridCoord{Left, Top}; }
  TGridCoord BottomRight() const { return TGridCoord{Right, Bottom}; }
  bool operator==(const TGridRect&) const = default;
};
// The block spanned by two corners.
TGridRect GridRect(TGridCoord a, TGridCoord b);
bool PointInGridRect(int col, int row, const TGridRect& rect);

// Where the cells of one axis lie on the screen (client pixels).
struct TGridAxisDrawInfo {
  int EffectiveLineWidth = 0;
  int FixedBoundary = 0;        // end of the fixed cells (lines included)
  int GridBoundary = 0;         // end of the last visible cell, at most GridExtent
  int GridExtent = 0;           // the client width or height
  int LastFullVisibleCell = 0;  // the last cell shown whole (at least the first scrolling one)
  int FullVisBoundary = 0;      // the end of that cell with its line
  int FixedCellCount = 0;
  int FirstGridCell = 0;        // LeftCol or TopRow
  int GridCellCount = 0;
  const std::vector<int>* Extents = nullptr;  // empty: every cell has DefaultExtent
  int DefaultExtent = 0;

  int GetExtent(int index) const {
    return index < static_cast<int>(Extents->size()) ? (*Extents)[index] : DefaultExtent;
  }
  // Pixels a cell takes with its line (a hidden cell, extent -1, takes none).
  int Step(int index) const { return std::max(0, GetExtent(index) + EffectiveLineWidth); }
};

struct TGridDrawInfo {
  TGridAxisDrawInfo Horz;
  TGridAxisDrawInfo Vert;
};

class TCustomGrid;
class TStringGrid;

using TDrawCellEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TGetEditEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)>;
using TSetEditEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)>;
using TMovedEvent = TMethodEvent<void(TObject* Sender, int FromIndex, int ToIndex)>;

// The editor over the current cell: a borderless multi-line masked edit that hands navigation keys to its
// grid. The grid creates it (CreateEditor), loads it, places it and hides it.
class TInplaceEdit : public TCustomMaskEdit {
  QZ_CLASS(TInplaceEdit, TCustomMaskEdit)

 public:
  explicit TInplaceEdit(TComponent* owner);

  TCustomGrid* Grid() const { return grid_; }
  void SetGrid(TCustomGrid* grid) { grid_ = grid; }
  // Shows the window over the rectangle (an empty one hides it) and takes the focus when the grid has it.
  void Move(const TRect& loc) { InternalMove(loc, true); }
  void UpdateLoc(const TRect& loc) { InternalMove(loc, false); }
  void Hide();
  bool IsShown() const;
  void Deselect();
  void SetFocus() override;
  void Invalidate() override;
  // Loads the current cell: the grid's edit mask, edit text and edit limit.
  virtual void UpdateContents();

 protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  bool EditCanModify() override;
  void CMShowingChanged(TMessage&) override {}  // the grid shows and hides the window itself
  // Sets the formatting rectangle after a move.
  virtual void BoundsChanged();

 private:
  void InternalMove(const TRect& loc, bool redraw);
  bool AtLeftEdge();
  bool AtRightEdge();

  TCustomGrid* grid_ = nullptr;
};

class TCustomGrid : public TCustomControl {
  QZ_CLASS(TCustomGrid, TCustomControl)

 public:
  explicit TCustomGrid(TComponent* owner);
  ~TCustomGrid() override;

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  int ColCount() const { return colCount_; }
  void SetColCount(int v);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int v);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int v);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int v);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor v);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int v);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int v);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool v);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int v);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions v);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle v);

  int ColWidths(int index) const;
  void SetColWidths(int index, int value);
  int RowHeights(int index) const;
  void SetRowHeights(int index, int value);

  // The current cell; setting it moves the selection there (SelectCell may refuse).
  int Col() const { return current_.X; }
  void SetCol(int v);
  int Row() const { return current_.Y; }
  void SetRow(int v);
  TGridRect Selection() const { return GridRect(current_, anchor_); }
  void SetSelection(const TGridRect& v);
  // The first scrolling column and row on screen.
  int LeftCol() const { return topLeft_.X; }
  void SetLeftCol(int v);
  int TopRow() const { return topLeft_.Y; }
  void SetTopRow(int v);
  int VisibleColCount();
  int VisibleRowCount();
  TGridState GridState() const { return gridState_; }

  // The cell's client rectangle without its lines; empty (all 0) when it is not on screen.
  TRect CellRect(int col, int row);
  // The cell under a client point; (-1, -1) outside the cells.
  TGridCoord MouseCoord(int x, int y);
  // Right to left (UseRightToLeftAlignment) the grid lays its columns out from the right: it paints in its
  // layout (column 0 at the left) on a canvas mirrored across the client width, and mirrors client points and
  // rectangles in its hit tests, screen rectangles and sizing. MirrorRect turns a rectangle of the layout
  // into the client one and back (unchanged left to right).
  TRect MirrorRect(const TRect& rect);
  void MouseToCell(int x, int y, int& col, int& row);

  bool EditorMode() const { return editorMode_; }
  void SetEditorMode(bool v);
  TInplaceEdit* InplaceEditor() const { return inplaceEdit_; }
  void ShowEditor();
  void HideEditor();
  // Shows the editor and hands it a typed character. A key meant for the open edit reaches its editor
  // whether or not the cell is in view: the view follows the edit.
  void ShowEditorChar(char ch);
  // The editor holds the current cell's edit, shown or scrolled out of view.
  bool EditOpen() const;
  // Reloads the editor from the current cell.
  void InvalidateEditor();

  void InvalidateCell(int col, int row);
  void InvalidateCol(int col);
  void InvalidateRow(int row);
  void InvalidateGrid() { Invalidate(); }
  void InvalidateGridRect(const TGridRect& rect);

  // Moves a column or row to a new index (the others shift); ColumnMoved / RowMoved follow.
  void MoveColumn(int fromIndex, int toIndex);
  void MoveRow(int fromIndex, int toIndex);
  // Moves the column or row to the end and drops it.
  virtual void DeleteColumn(int col);
  virtual void DeleteRow(int row);

  void Dispatch(TMessage& message) override;

 protected:
  friend class TInplaceEdit;

  // Cells and editing: overridden by the descendants.
  virtual void DrawCell(int col, int row, TRect rect, TGridDrawState state) = 0;
  virtual bool SelectCell(int col, int row) { return true; }
  virtual bool CanEditShow();
  virtual bool CanEditModify() { return canEditModify_; }
  virtual bool CanEditAcceptKey(char key) { return true; }
  virtual bool CanGridAcceptKey(Word key, TShiftState shift) { return true; }
  virtual TInplaceEdit* CreateEditor();
  virtual AnsiString GetEditText(int col, int row) { return AnsiString(); }
  virtual void SetEditText(int col, int row, const AnsiString& value) {}
  virtual AnsiString GetEditMask(int col, int row) { return AnsiString(); }
  virtual int GetEditLimit() { return 0; }

  // Notifications.
  virtual void TopLeftChanged();
  virtual void ColumnMoved(int fromIndex, int toIndex) {}
  virtual void RowMoved(int fromIndex, int toIndex) {}
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual void SizeChanged(int oldColCount, int oldRowCount) {}

  // Mouse sizing and moving: the state a press at (x, y) starts, and the permission of a column or row move.
  virtual void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                               TGridDrawInfo& fixedInfo);
  virtual bool BeginColumnDrag(int& origin, int& destination, TPoint mousePt) { return true; }
  virtual bool BeginRowDrag(int& origin, int& destination, TPoint mousePt) { return true; }
  virtual bool CheckColumnDrag(int& origin, int& destination, TPoint mousePt) { return true; }
  virtual bool CheckRowDrag(int& origin, int& destination, TPoint mousePt) { return true; }
  virtual bool EndColumnDrag(int& origin, int& destination, TPoint mousePt) { return true; }
  virtual bool EndRowDrag(int& origin, int& destination, TPoint mousePt) { return true; }

  // Geometry for the client size, or for given extents.
  void CalcDrawInfo(TGridDrawInfo& info);
  void CalcDrawInfoXY(TGridDrawInfo& info, int width, int height);
  void CalcFixedInfo(TGridDrawInfo& info);
  // The largest first scrolling column and row that still show the given cell whole.
  TGridCoord CalcMaxTopLeft(TGridCoord coord, const TGridDrawInfo& info);
  TGridCoord CalcCoordFromPoint(int x, int y, const TGridDrawInfo& info);
  // The client rectangle of a block of cells (clipped to what is on screen), with the trailing lines or not.
  TRect GridRectToScreenRect(const TGridRect& rect, bool includeLine);
  // Draws into a rectangle of the layout in client coordinates: while a right-to-left paint runs on the
  // grid's canvas, the rectangle is mirrored and the canvas takes the plain mapping for the call (text then
  // runs left to right at the mirrored place), and the mirrored mapping comes back afterwards. Other
  // canvases are drawn on as they are.
  void DrawInClientFrame(TCanvas* canvas, const TRect& rect, const std::function<void(const TRect&)>& draw);
  TRect BoxRect(int left, int top, int right, int bottom);

  // Moves the current cell: SelectCell is asked; the anchor follows when moveAnchor (or without range
  // selection); show scrolls the cell into view. FocusCell then updates the editor and raises OnClick.
  void MoveCurrent(int col, int row, bool moveAnchor, bool show);
  void FocusCell(int col, int row, bool moveAnchor);
  void MoveColRow(int col, int row, bool moveAnchor, bool show);
  void MoveAnchor(TGridCoord newAnchor);
  void MoveTopLeft(int left, int top);
  void ClampInView(TGridCoord coord);
  void SelectionMoved(const TGridRect& oldSel);
  void TopLeftMoved(TGridCoord oldTopLeft);
  void ScrollData(int dx, int dy);

  // Scroll bars: positions 0..127 stand for the first scrolling cell between the fixed cells and the last
  // first cell that still fills the window.
  void UpdateScrollRange();
  void UpdateScrollPos();
  void ModifyScrollBar(int scrollBar, int scrollCode, int pos);

  // The editor: UpdateEdit shows and loads it for the current cell when CanEditShow allows; HideEdit
  // hands its text to StoreEditorText and hides it.
  void UpdateEdit();
  void HideEdit();
  void UpdateText();
  // Shows the editor for a key, the current cell brought into view while the edit is open; true when shown.
  bool ShowEditorForKey();
  // The one rule for the open edit's keys on the grid: a key message that IsCellEditKey names goes to the
  // editor as it came while an edit is open (a key-down after the form's key preview, which hears it once),
  // the view following the edit; true when it is the edit's, so the grid does nothing else with it.
  bool PassEditKey(const TMessage& m);
  // The one way the editor's text reaches its cell: every hiding of the editor goes through it (HideEditor,
  // the exit, moves, presses, Enter, UpdateEdit, SetOptions, SetEditorMode, the fixed counts). The plain
  // grid stores the text (SetEditText); a grid that checks its cells overrides it with its commit.
  virtual void StoreEditorText(int col, int row, const AnsiString& text) { SetEditText(col, row, text); }
  // Rows or columns are about to change: a count or a fixed count, a move, a row's cells taken or put, or
  // cells written in bulk (SetUpdateState). Every such change passes here first, so an open edit ends while
  // its cell is where it was typed. The plain grid stores the editor's text and hides it.
  virtual void EndEditForChange();
  bool IsActiveControl();

  void Paint() override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  // One wheel notch toward (down) or away from the user: OnMouseWheelDown/Up, else the next or previous row.
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  void DoExit() override;

  void WMSize(TMessage& m) override;
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;
  void WMChar(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override;
  void WMSetCursor(TMessage& m) override;
  void CMShowingChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  void WMScroll(TMessage& m, int bar);
  void WMTimer(TMessage& m);
  void WMCancelMode(TMessage& m);

  TGridCoord anchor_;
  TGridCoord current_;
  TGridCoord topLeft_;
  TGridState gridState_ = gsNormal;
  TInplaceEdit* inplaceEdit_ = nullptr;  // owned as a component
  int inplaceCol_ = -1;
  int inplaceRow_ = -1;
  bool paintingMirrored_ = false;  // a right-to-left paint runs on the mirrored canvas

 private:
  // The layout's x of a client pixel column and back (mirrored right to left).
  int MirrorX(int x);
  TRect LayoutRect(const TGridRect& rect, bool includeLine);
  void ChangeSize(int newColCount, int newRowCount);
  void ApplySize();
  void ResetPositions();
  void ResizeExtent(std::vector<int>& extents, int index, int oldValue, int newValue, bool horizontal);
  void DrawSizingLine(const TGridDrawInfo& info);
  void DrawMove();
  void MoveAndScroll(int mouse, int cellHit, TGridDrawInfo& info, bool horizontal, TPoint mousePt);
  void TimedScroll(int dx, int dy);
  void PaintLines(const TGridDrawInfo& info);
  void PaintCells(const TGridDrawInfo& info, TGridCoord first, TPoint start, TPoint stop, TColor color,
                  TGridDrawState includeState);
  bool IsScrollBarShown(int bar);
  void EndSizing(const TGridDrawInfo& info);

  TBorderStyle borderStyle_ = bsSingle;
  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  TColor fixedColor_ = clBtnFace;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  bool defaultDrawing_ = true;
  int gridLineWidth_ = 1;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle scrollBars_ = ssBoth;
  std::vector<int> colWidths_;   // empty: every column DefaultColWidth
  std::vector<int> rowHeights_;  // empty: every row DefaultRowHeight
  bool editorMode_ = false;
  bool canEditModify_ = true;
  bool updatingScrollRange_ = false;
  int sizingIndex_ = -1;
  int sizingPos_ = 0;
  int sizingOfs_ = 0;
  int moveIndex_ = -1;
  int movePos_ = -1;
};

class TCustomDrawGrid : public TCustomGrid {
  QZ_CLASS(TCustomDrawGrid, TCustomGrid)

 public:
  using TCustomGrid::TCustomGrid;

  TMovedEvent OnColumnMoved;
  TDrawCellEvent OnDrawCell;
  TGetEditEvent OnGetEditMask;
  TGetEditEvent OnGetEditText;
  TMovedEvent OnRowMoved;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

 protected:
  void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
  bool SelectCell(int col, int row) override;
  AnsiString GetEditMask(int col, int row) override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void ColumnMoved(int fromIndex, int toIndex) override;
  void RowMoved(int fromIndex, int toIndex) override;
  void TopLeftChanged() override;
};

class TDrawGrid : public TCustomDrawGrid {
  QZ_CLASS(TDrawGrid, TCustomDrawGrid)

 public:
  explicit TDrawGrid(TComponent* owner) : TCustomDrawGrid(owner) {}
  static void Publish(TPublisher<TDrawGrid>& p);
};

// A row or a column of a string grid as a string list (Rows, Cols). Lines cannot be inserted or deleted;
// Add fills the first empty cell.
class TStringGridStrings : public TStrings {
  QZ_CLASS(TStringGridStrings, TStrings)

 public:
  TStringGridStrings(TStringGrid* grid, int index, bool isColumn) : grid_(grid), index_(index), isColumn_(isColumn) {}
  int AddObject(const AnsiString& s, TObject* object) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;
  void Assign(TPersistent* source) override;

 protected:
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  int GetCount() const override;
  void SetUpdateState(bool updating) override;

 private:
  int Col(int index) const { return isColumn_ ? index_ : index; }
  int Row(int index) const { return isColumn_ ? index : index_; }

  TStringGrid* grid_;
  int index_;
  bool isColumn_;
};

class TStringGrid : public TDrawGrid {
  QZ_CLASS(TStringGrid, TDrawGrid)

 public:
  explicit TStringGrid(TComponent* owner);
  ~TStringGrid() override;

  // Cells outside the grid read as empty; writing one raises EInvalidGridOperation.
  AnsiString Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& value);
  TObject* Objects(int col, int row) const;
  void SetObjects(int col, int row, TObject* value);
  TStrings* Rows(int row);
  void SetRows(int row, TStrings* value) { Rows(row)->Assign(value); }
  TStrings* Cols(int col);
  void SetCols(int col, TStrings* value) { Cols(col)->Assign(value); }
  // Moves a row's texts and objects onto another row in one step: the target's are dropped unreported, the
  // source is left empty, nothing is repainted. Rows outside the grid raise EInvalidGridOperation.
  void MoveRowCells(int from, int to);
  // A row's texts and objects as far as they were written (columns past ColCount included).
  struct TCell {
    AnsiString Text;
    TObject* Object = nullptr;
  };
  using TCellRow = std::vector<TCell>;
  // Takes a row's cells out, leaving it empty, and puts cells onto a row, dropping its own unreported;
  // nothing is repainted. Rows outside the grid raise EInvalidGridOperation. These, the moves and every count
  // end an open edit first (EndEditForChange).
  TCellRow TakeRowCells(int row);
  void PutRowCells(int row, TCellRow cells);
  // How far cells were written: the rows up to the last one written to, and a row's cells up to its last
  // written one. No cell beyond holds a text or an object.
  int WrittenRowCount() const { return static_cast<int>(data_.size()); }
  // Room for the cells of so many rows, so that writing them one after another moves no row held.
  void ReserveRowCells(int rows) { data_.reserve(static_cast<std::size_t>(std::max(rows, 0))); }
  int WrittenColCount(int row) const {
    return row >= 0 && row < WrittenRowCount() ? static_cast<int>(data_[row].size()) : 0;
  }

 protected:
  friend class TStringGridStrings;
  void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void ColumnMoved(int fromIndex, int toIndex) override;
  void RowMoved(int fromIndex, int toIndex) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  // Repaints a written cell (and reloads the editor when it shows that cell), unless updates are held.
  void CellChanged(int col, int row);
  // Writes a cell's text as its editor does: an editor showing the cell keeps its text.
  void WriteEditedCell(int col, int row, const AnsiString& value);
  // The object of a cell that left the grid when it shrank (the grid does not own cell objects).
  virtual void CellObjectDropped(TObject* object) {}
  // Cells written in bulk (a row or column list, a reload) repaint once at the end; the start ends an open
  // edit (EndEditForChange).
  void SetUpdateState(bool updating);

 private:
  TCell* CellAt(int col, int row, bool create);
  const TCell* CellAt(int col, int row) const;
  TStringGridStrings* Lines(std::vector<TOwned<TStringGridStrings>>& lists, int index, bool isColumn);

  std::vector<TCellRow> data_;  // rows, each as long as its last written cell
  std::vector<TOwned<TStringGridStrings>> rowLists_;
  std::vector<TOwned<TStringGridStrings>> colLists_;
  bool updating_ = false;
  int editUpdate_ = 0;
};

// Registers the grids for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterGrids();

}  // namespace qz
