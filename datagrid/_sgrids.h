// The grid family under the data grid: extent arrays and cell rectangles, sparse lists, the row data and
// long text objects, the grid model with its geometry and scrolling (T_CustomGrid, T_DrawGrid) and the
// string grid with its cell store and per-row second line (T_StringGrid).
#pragma once

#include "platform/classes/Events.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Grids.h"
#include "edits/IComboBox.h"
#include "edits/IEditTools.h"
#include "edits/IFloatEdit.h"
#include "platform/controls/DragImageList.h"
#include "platform/controls/StdCtrls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qz {

class TReader;
class TWriter;

// ---- extent arrays and cell rectangles ---------------------------------------------------------------

// The extents of items 0 .. n-1; empty stands for "every item has the default extent".
using TExtents = std::vector<int>;

constexpr int MaxExtentCount = 134217726;

[[noreturn]] void RaiseGridError(const AnsiString& message);
// Inserts amount entries of value def at index (amount > 0) or removes -amount entries from index on;
// the entries behind move along; removing at index = count takes the last entries. The array is unchanged
// when it raises.
void ResizeExtents(TExtents& extents, int index, int amount, int def);
void SetExtentCount(TExtents& extents, int newCount, int def);
// Takes item from out and puts it at to, the items between shift by one toward from.
void MoveExtent(TExtents& extents, int from, int to);
bool ExtentsEqual(const TExtents& e1, const TExtents& e2);

// Grid coordinates and grid rectangles are the platform grid's (TGridCoord, TGridRect, GridRect,
// PointInGridRect); so is the error class EInvalidGridOperation.

// Edges included on all four sides.
bool PixelRectContains(int x, int y, const TRect& r);
// Four rectangles covering what lies in exactly one of r1 and r2.
std::array<TRect, 4> XorRects(const TRect& r1, const TRect& r2);

// ---- sparse lists ------------------------------------------------------------------------------------

enum TSPAQuantum { SPASmall, SPALarge };

// A two-level array of pointers: a directory of sections of 16 (small) or 256 (large) slots.
class TSparsePointerArray : public TObject {
  QZ_CLASS(TSparsePointerArray, TObject)

 public:
  using TVisitor = std::function<int(int index, void* item)>;

  explicit TSparsePointerArray(TSPAQuantum quantum);
  ~TSparsePointerArray() override;
  TSparsePointerArray(const TSparsePointerArray&) = delete;
  TSparsePointerArray& operator=(const TSparsePointerArray&) = delete;

  void* Lookup(int index);
  void** SlotAddress(int index);
  void Store(int index, void* item);
  // Visits the stored items in index order; stops at the first nonzero result and returns it.
  int VisitItems(const TVisitor& visit) const;
  void RecalcTop();
  int TopIndex() const { return topIndex_; }
  std::uint32_t DirCount() const { return dirCount_; }
  int SlotsPerSection() const { return slotMask_ + 1; }

 private:
  void** directory_ = nullptr;
  std::uint32_t dirCount_ = 0;
  int slotMask_;
  int slotShift_;
  int topIndex_ = -1;
  int lastIndex_ = -1;
  void* lastItem_ = nullptr;
};

class T_SparseList : public TObject {
  QZ_CLASS(T_SparseList, TObject)

 public:
  explicit T_SparseList(TSPAQuantum quantum);

  void* Get(int index);
  void Put(int index, void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  void Exchange(int i, int j);
  void Move(int from, int to);
  void Clear();
  int VisitItems(const TSparsePointerArray::TVisitor& visit) const { return items_->VisitItems(visit); }
  int Count() const { return count_; }

 protected:
  [[noreturn]] virtual void Error(int index);

 private:
  TOwned<TSparsePointerArray> items_;
  int count_ = 0;
  TSPAQuantum quantum_;
};

QZ_DECLARE_EXCEPTION(EStringSparseListError, Exception);

// Strings with objects in a sparse list; an index with neither text nor object holds no item.
class T_StringSparseList : public TStrings {
  QZ_CLASS(T_StringSparseList, TStrings)

 public:
  explicit T_StringSparseList(TSPAQuantum quantum);
  ~T_StringSparseList() override;

  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  void Clear() override;
  // Index order visit of the items that exist.
  int VisitItems(const std::function<int(int index, const AnsiString& text, TObject* object)>& visit) const;
  void DefineProperties(TFiler* filer) override;

  TNotifyEvent OnChange;

 protected:
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  int GetCount() const override { return list_->Count(); }
  virtual void Changed();

 private:
  struct TStrItem {
    AnsiString Text;
    TObject* Object = nullptr;
  };
  TStrItem* Item(int index) const { return static_cast<TStrItem*>(list_->Get(index)); }
  void ReadList(TReader* reader);
  void WriteList(TWriter* writer);

  TOwned<T_SparseList> list_;
};

// ---- row data and long text objects ------------------------------------------------------------------

class T_StringGrid;
class TLongTextObject2;

// The replaceable row data of a row; the base does nothing.
class TCustomL2Data : public TObject {
  QZ_CLASS(TCustomL2Data, TObject)

 public:
  explicit TCustomL2Data(T_StringGrid* grid) {}
  virtual void Clear() {}
  virtual bool HasData() { return false; }
  virtual void AssignFrom(TCustomL2Data* source) {}
  virtual void BeforeFree() {}
};

using TRowDataClass = std::function<TCustomL2Data*(T_StringGrid* grid)>;
// Made while the mouse rests on a row's row-data area, freed at once: it does its work while it exists.
using THoverHintClass = std::function<TObject*(T_StringGrid* grid, const TRect& hotRect, TLongTextObject2* longText)>;

// A handler of the row data of every row; none is set in this system.
class TRowDataHandler : public TObject {
  QZ_CLASS(TRowDataHandler, TObject)

 public:
  virtual void PaintWindow(HDC dc, const TRect& rect) {}
  virtual void PaintCell(TCanvas* canvas, const TRect& rect) {}
  virtual int Height() { return 0; }
  virtual int Indent() { return 0; }
  // The row's long text with its variables expanded into result.
  virtual void ExpandText(TLongTextObject2* longText, int row, AnsiString& result, const AnsiString& text) {}
  virtual int Value(TLongTextObject2* longText, int row) { return 0; }
  virtual void AfterSave(T_StringGrid* grid, int a, int b) {}
  virtual void AfterLoad(T_StringGrid* grid, const AnsiString& text1, const AnsiString& text2) {}
};

// A row's long text (its second line) and its row data, kept in the object slot of the row's column 0.
// The text is kept byte for byte (lone CR or LF, NUL, a trailing line break), as the host sent it.
class TLongTextObject2 : public TObject {
  QZ_CLASS(TLongTextObject2, TObject)

 public:
  TLongTextObject2(T_StringGrid* grid, const TRowDataClass& rowDataClass);
  ~TLongTextObject2() override;

  T_StringGrid* Grid() const { return grid_; }
  TCustomL2Data* RowData() const { return rowData_.get(); }
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& text) { text_ = text; }
  void CopyFrom(TLongTextObject2* source);
  void ClearRowData() { rowData_->Clear(); }

 private:
  T_StringGrid* grid_;
  TOwned<TCustomL2Data> rowData_;
  AnsiString text_;
};

// ---- in-place editors ------------------------------------------------------------------------------

class T_CustomGrid;

// An in-place editor's key table: the key-downs (WM_KEYDOWN, WM_SYSKEYDOWN) and characters (WM_CHAR) it acts
// on itself. While it is open, the grid hands it these also when the grid holds the focus, and its own row
// keys act only on the others.
class TCellEditorKeys {
 public:
  virtual ~TCellEditorKeys() = default;
  virtual bool TakesKey(const TMessage& m) const = 0;
};

// Routes a key of a one-line editor whose popup is closed to its grid (Tab, Enter, Esc, the arrows and
// pages, Home, End, Insert, Delete, F2, and F4 and F8 into the second line); a key set to 0 was taken.
void RouteEditorKey(TI_CustomChoiceEdit* editor, T_CustomGrid* grid, Word& key, TShiftState shift);

// What the four one-line editors share: keys, key-ups, characters and the wheel go to their grid first,
// Enter is wanted, Tab too with goTabs, and the context menu shows only with the grid's EditorPopups or
// Ctrl held.
template <class Base>
class TInplaceEditor : public Base, public TCellEditorKeys {
 public:
  explicit TInplaceEditor(TComponent* owner);
  // Set by the grid's editor choice before every use.
  T_CustomGrid* Grid = nullptr;
  // The cell edit keys (IsCellEditKey) less those the routing hands to the grid (every Enter, Ctrl+Insert
  // and Ctrl+Delete), with Ctrl+Home, Ctrl+End, F2, and F4 and F8 where they open the second line.
  bool TakesKey(const TMessage& m) const override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  // After its own handling, the grid's OnEditorDblClick (the choice, grid and float editors).
  void DblClick() override;
  virtual bool NotifiesDblClick() const { return true; }
  // A right click offers the cell's menu only with the grid's EditorPopups or Ctrl held (the choice, grid
  // and float editors).
  virtual bool GuardsContextMenu() const { return true; }
  // Enter goes to the grid also while the popup is open (with KeysWhilePopupOpen).
  virtual bool PassesEnterWhileOpen() const { return true; }
  // Esc never reaches the editor's own character handling.
  virtual bool KeepsEscape() const { return true; }
};

// Plain text, date and check cells, and every cell of a marker row.
class TI_InplaceChoiceEdit : public TInplaceEditor<TI_CustomChoiceEdit> {
  QZ_CLASS(TI_InplaceChoiceEdit, TInplaceEditor<TI_CustomChoiceEdit>)

 public:
  explicit TI_InplaceChoiceEdit(TComponent* owner) : TInplaceEditor(owner) {}
  // Nothing while the grid is read-only.
  void ButtonClick(TObject* Sender) override;

 protected:
  bool PassesEnterWhileOpen() const override { return false; }
};

// Look-up cells: the ellipsis button (or F2) asks for the external editor.
class TI_InplaceGridEdit : public TInplaceEditor<TI_CustomChoiceEdit> {
  QZ_CLASS(TI_InplaceGridEdit, TInplaceEditor<TI_CustomChoiceEdit>)

 public:
  explicit TI_InplaceGridEdit(TComponent* owner) : TInplaceEditor(owner) {}
  // The look-up handler, unless the grid is read-only.
  void ButtonClick(TObject* Sender) override;
  std::function<void(TI_InplaceGridEdit* editor)> OnLookup;

 protected:
  // F2 presses the button.
  void KeyDown(Word& key, TShiftState shift) override;
  bool KeepsEscape() const override { return false; }
};

// Pick-list cells: with PickOnly the text comes from the list alone, chosen by typed characters.
class TI_InplaceComboEdit : public TInplaceEditor<TI_CustomComboBox> {
  QZ_CLASS(TI_InplaceComboEdit, TInplaceEditor<TI_CustomComboBox>)

 public:
  explicit TI_InplaceComboEdit(TComponent* owner) : TInplaceEditor(owner) {}
  bool PickOnly = false;
  // The base search by first letter, then the first item from the top holding the character (a blank finds
  // an empty item); a match is taken, else the list opens.
  bool IncrementalSearch(char Ch) override;
  // An item taken from the list is written to the cell at once.
  void CloseUp(Byte State, bool bPerform) override;
  void ButtonClick(TObject* Sender) override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  bool KeepsEscape() const override { return false; }
  bool NotifiesDblClick() const override { return false; }
  bool GuardsContextMenu() const override { return false; }
};

// Numeric cells: the value shows through the cell's edit mask.
class TI_InplaceFloatEdit : public TInplaceEditor<TI_CustomFloatEdit> {
  QZ_CLASS(TI_InplaceFloatEdit, TInplaceEditor<TI_CustomFloatEdit>)

 public:
  explicit TI_InplaceFloatEdit(TComponent* owner) : TInplaceEditor(owner) {}
  void SetFloatValue(double Value) override;
};

// The memo of a row's second line.
class TCustomInplaceSecondEdit : public TCustomMemo {
  QZ_CLASS(TCustomInplaceSecondEdit, TCustomMemo)

 public:
  explicit TCustomInplaceSecondEdit(TComponent* owner) : TCustomMemo(owner) {}
};

class TI_InplaceSecondEdit : public TCustomInplaceSecondEdit, public TCellEditorKeys {
  QZ_CLASS(TI_InplaceSecondEdit, TCustomInplaceSecondEdit)

 public:
  explicit TI_InplaceSecondEdit(TComponent* owner);
  T_CustomGrid* Grid = nullptr;
  // The cell edit keys and every other key that edits or moves in its text: Delete with Ctrl too, Enter, the
  // arrows, Home, End and the page keys, Ctrl+Tab, and Esc, F2, F4 and F8.
  bool TakesKey(const TMessage& m) const override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  // With a row-data handler: the hint on an empty memo.
  void PaintEmptyHint();
  // The mouse is over the row data area of the row.
  bool overRowData_ = false;
};

// ---- the grid model ----------------------------------------------------------------------------------

// A cell and whether its second line is meant.
struct TGridPosition {
  int Col = 0;
  int Row = 0;
  bool Second = false;
  bool operator==(const TGridPosition&) const = default;
};

// One axis of the grid geometry.
struct TGridAxis {
  int LineWidth = 0;
  int FixedEnd = 0;
  int VisibleEnd = 0;
  int AvailableExtent = 0;
  int LastFullCell = 0;
  int LastFullEnd = 0;
  int FixedCount = 0;
  int FirstCell = 0;
  int CellCount = 0;
  std::function<int(int)> Extent;

  // The cell under a position, or -1.
  int CellAt(int pos) const;
  // Where cell c starts on screen; 0 when it lies past the available extent.
  int LinePos(int c) const;
  // The smallest first cell that still shows cell fully.
  int MaxFirstCell(int cell) const;
  int Step(int c) const { return Extent(c) + LineWidth; }
};

struct TGridGeometry {
  TGridAxis Cols;
  TGridAxis Rows;
};

using TRowChangingHook = std::function<bool(TObject* grid, int oldRow, int newRow)>;
using TRowChangedHook = std::function<void(TObject* grid, int oldRow, int newRow)>;
using TAfterCellEditEvent = TMethodEvent<void(TObject* sender, int col, int row, const AnsiString& fieldName, bool equal)>;
using TAfterCellWriteEvent = TMethodEvent<void(TObject* sender, int col, int row, const AnsiString& fieldName)>;
using TMovedEvent = TMethodEvent<void(TObject* sender, int fromIndex, int toIndex)>;
using TGetEditEvent = TMethodEvent<void(TObject* sender, int col, int row, AnsiString& value)>;
using TSetEditEvent = TMethodEvent<void(TObject* sender, int col, int row, const AnsiString& value)>;
using TSelectCellEvent = TMethodEvent<void(TObject* sender, int col, int row, bool& canSelect)>;

class T_CustomGrid : public TCustomControl {
  QZ_CLASS(T_CustomGrid, TCustomControl)

 public:
  // The grid's own option set (16 bits; no range selection), apart from the platform grid's.
  enum TGridOption {
    goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goDrawFocusSelected, goRowSizing, goColSizing,
    goRowMoving, goColMoving, goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking
  };
  using TGridOptions = TSet<TGridOption>;
  static constexpr TGridOptions DefaultOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine};

  explicit T_CustomGrid(TComponent* owner);
  ~T_CustomGrid() override;

  // Shape. Counts may be 0; fixed counts are lowered to fit.
  int ColCount() const { return colCount_; }
  virtual void SetColCount(int value);
  int RowCount() const { return rowCount_; }
  virtual void SetRowCount(int value);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int value);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int value);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  void SetDefaultRowHeight(int value);
  int GridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(int value);
  // A client edge with Ctl3D, else a plain border; none with bsNone.
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor value);
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool value) { defaultDrawing_ = value; }
  bool StoreExtents() const { return storeExtents_; }
  void SetStoreExtents(bool value) { storeExtents_ = value; }

  int GetColWidths(int index) const;
  int GetRowHeights(int index) const;
  virtual void SetColWidths(int index, int width);
  void SetRowHeights(int index, int height);
  bool GetTabStopFlag(int index) const;
  void SetTabStopFlag(int index, bool value);

  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value);
  virtual void SetGridReadOnly(bool value);
  bool GridReadOnly() const { return gridReadOnly_; }
  bool UnlockAddsColOptions = false;
  // The row whose row-data area the mouse is over (or <= 0), and set while its hover hint is shown.
  int HoverRow = 0;
  bool HoverBusy = false;

  // Current cell and selection.
  int Col() const { return current_.Col; }
  int Row() const { return current_.Row; }
  void SetCol(int value);
  void SetRow(int value);
  TGridPosition Current() const { return current_; }
  TGridRect GetSelection() const;
  int LeftCol() const { return topLeft_.Col; }
  int TopRow() const { return topLeft_.Row; }
  void SetTopRow(int value) { SetFirstCell(topLeft_.Col, value); }
  void SetLeftCol(int value) { SetFirstCell(value, topLeft_.Row); }
  void GoToCell(bool second, int col, int row, bool moveAnchor);
  void SetCurrentCell(bool second, int col, int row, bool moveAnchor, bool show);

  // Structure.
  void MoveColumn(int from, int to);
  void MoveRow(int from, int to);
  virtual void DeleteColumn(int col);
  virtual void DeleteRow(int row);
  void ShiftLines(int index, int amount, bool rows);

  // A row or column move by mouse: 0 none, 1 row, 2 column; the moved index and the drop position (-1).
  int MoveState() const { return moveState_; }
  int MoveIndex() const { return moveIndex_; }
  int MovePos() const { return movePos_; }
  bool ArrowsShown() const { return moveArrows_.Shown; }

  // Stretches the columns after col (after) or before it to fill the client width, none below 15 pixels;
  // col takes up what they cannot. -1 names no column.
  void FitColumnsToWidth(int col, bool after);

  // Second line.
  bool SecondLine() const { return secondLine_; }
  void SetSecondLine(bool value);
  bool UseSecondLine() const { return useSecondLine_; }
  void SetUseSecondLine(bool value) { useSecondLine_ = value; }
  TFont* SecondFont() const { return secondFont_.get(); }
  void SetSecondFont(TFont* font) { secondFont_->Assign(font); }
  bool SecondReadOnly() const { return secondReadOnly_; }
  void SetSecondReadOnly(bool value) { secondReadOnly_ = value; }
  int LeftStartSecond = 0;
  int RightEndSecond = 0;
  // The text rectangle of row's second line, wider by the scroll bar when asked.
  TRect SecondLineTextRect(int row, bool withScrollBar);
  std::array<TRect, 3> SecondLineBandRects(int row);

  // Geometry.
  TGridGeometry CalcGeometry();
  TGridGeometry CalcGeometryFor(int width, int height) const;
  TRect CellRect(int col, int row);
  TRect CellRangeRect(int left, int top, int right, int bottom);
  TGridCoord CellAtPoint(int x, int y);
  int VisibleColCount();
  int VisibleRowCount();
  TGridCoord MaxTopLeft();
  void ScrollIntoView(int col, int row);
  void SetFirstCell(int col, int row);

  // Invalidation.
  void InvalidateCell(bool second, int col, int row);
  void InvalidateCol(int col);
  void InvalidateRow(int row);
  void InvalidateGrid() { Invalidate(); }
  void InvalidateGridRect(const TGridRect& rect);

  // Scrolling.
  void UpdateScrollBarRange();
  void UpdateScrollBarPos();
  void HandleScrollRequest(int bar, int code, int pos);
  // The horizontal pixel offset of a one-column grid.
  int ColOffset() const { return colOffset_; }

  // Editor: the derived grid chooses one per cell; every change in it is written to the cell at once.
  TWinControl* Editor() const { return editor_; }
  // The five in-place editors, made with the grid and kept for its lifetime.
  TI_InplaceChoiceEdit* InplaceChoiceEdit() const { return choiceEdit_; }
  TI_InplaceGridEdit* InplaceGridEdit() const { return gridEdit_; }
  TI_InplaceComboEdit* InplaceComboEdit() const { return comboEdit_; }
  TI_InplaceFloatEdit* InplaceFloatEdit() const { return floatEdit_; }
  TI_InplaceSecondEdit* InplaceSecondEdit() const { return secondEdit_; }
  // The edit mask of the column whose editor was chosen last.
  virtual AnsiString GetCellEditMask() { return {}; }
  // Into the current row's second line (grown to show a line of SecondFont), from the current column.
  void OpenSecondLine();
  // Back to the cell the second line was entered from; an empty long text gives the row its default height.
  void LeaveSecondLine();
  // Neither drawn nor opened while set.
  bool SecondLineOff = false;
  // The in-place editors offer their context menu only while set or with Ctrl held.
  bool EditorPopups = false;
  // Extension points; nothing in the system sets them. A double click in the choice, grid or float editor.
  std::function<void(TWinControl* editor)> OnEditorDblClick;
  // F2 in the second line's memo.
  std::function<void(TWinControl* memo)> OnSecondLineF2;
  bool EditorShown() const { return editorShown_; }
  TGridPosition EditorCell() const { return editorCell_; }
  bool SecondActive() const { return secondActive_; }
  void ShowEditor();
  // Writes the editor's text back, then closes it.
  void HideEditor();
  // True when nothing was due or the text was unchanged.
  bool CommitEditor();
  // Closes and reopens the editor without writing back.
  void RefreshEditor();
  void SetEditorMode(bool value);

  void DefineProperties(TFiler* filer) override;
  static void Publish(TPublisher<T_CustomGrid>& p);

  TRowChangingHook RowChanging;
  TRowChangedHook RowChanged;
  TNotifyEvent OnUserHeigth;
  TAfterCellEditEvent OnAfterCellEdit;
  TAfterCellWriteEvent OnAfterCellWrite;
  TNotifyEvent OnAfterCellInput;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CMCtl3DChanged(TMessage& m) override;
  void WndProc(TMessage& message) override;
  bool DoKeyDown(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  void DoExit() override;
  // OnEnter and OnExit are raised when the form's focus comes into or leaves the grid with every control
  // inside it (its editors, an editor a hook or a derived grid supplies), not when it moves between them;
  // the form announces each change after the old control's exit and before the new one's entry. Hiding or
  // disabling the grid with the focus inside leaves it.
  void CMEnter(TMessage&) override {}
  void CMExit(TMessage&) override {}
  void CMFocusChanged(TMessage& m) override;
  // The least width: columns 0 .. FixedCols, less one for every later column.
  void ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) override;
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;
  void WMChar(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override;
  void CMWantSpecialKey(TMessage& m) override;
  // 0, or 1 (row) / 2 (column) with the line under the point: its index, position and offset.
  virtual int HitSizingLine(int x, int y, int& index, int& pos, int& ofs);
  void MouseMove(TShiftState shift, int x, int y) override;
  // Shows the editor at the cell rectangle (hidden for an empty one); the second line takes its band.
  virtual void PlaceEditor(TRect cell, bool redraw);
  void FireAfterCellInput();
  void ShowEditorChar(char ch);
  // A key message the open editor takes (EditorTakesKey) goes to it as it came, also while the grid holds
  // the focus, the view and the focus following the edit: true when it went there.
  bool PassEditKey(const TMessage& m);
  // The open editor's key table answers; an editor without one (a hook's) is a one-line edit (IsCellEditKey).
  // False with no editor open.
  bool EditorTakesKey(const TMessage& m) const;
  // Gives the shown editor the focus; an edit the focus comes back to keeps its selection.
  void FocusEditor();
  // The selection kept as the focus went from the editor to the grid, put back (the editor's exit moves it).
  void RestoreEditorSelection();
  TRect CellBlockToScreen(const TGridRect& rect, bool includeLine);
  // Shows the menu of the cell under the point for a right click there; false when the cell has none.
  virtual bool PopupCellMenu(TPoint point) { return false; }
  // The next editor is chosen for the cell, not its second line.
  void ClearSecondActive() { secondActive_ = false; }
  // Closes the editor and forgets which one was chosen.
  void DropEditor();
  // An editor freed from outside is forgotten.
  void Notification(TComponent* component, TOperation operation) override;

  // The drag images of a row or column move, drawn into rect of the canvas.
  virtual void DrawColDragImage(TCanvas* canvas, int col, int flag, const TRect& rect, int) {}
  virtual void DrawRowDragImage(TCanvas* canvas, int row, int flag, const TRect& rect) {}
  // Start a move of the origin; false.
  virtual bool StartColumnDrag(int& origin, int& destination, TPoint mouse);
  virtual bool StartRowDrag(int& origin, int& destination, TPoint mouse);
  virtual void BeforeCellWrite(int col, int row, AnsiString& text) {}
  virtual void ChooseEditor(bool& second, TWinControl*& editor, bool& show);
  virtual void AfterCellEdit(int col, int row, const AnsiString& fieldName, bool equal);
  virtual void AfterCellWrite(int col, int row, const AnsiString& fieldName);
  virtual bool EditorAllowed();
  virtual void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {}
  virtual bool SelectCell(bool second, int col, int row) { return true; }

  virtual bool GridAcceptsKey(Word key, TShiftState shift) { return true; }
  virtual bool CellModifiable() { return allowModify_; }
  virtual AnsiString GetEditText(bool second, int col, int row) { return {}; }
  virtual bool SetEditText(bool second, int col, int row, const AnsiString& text) { return false; }
  virtual AnsiString GetEditMask(int col, int row) { return {}; }
  virtual void RowMoved(int from, int to) {}
  virtual void ColumnMoved(int from, int to) {}
  virtual void CountsChanged(int oldCols, int oldRows) {}
  virtual void TopLeftChanged();
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();

  void SetCounts(int newCols, int newRows);
  void ResetPositions();
  bool IsConstructed() const { return constructed_; }
  void SetConstructed(bool value) { constructed_ = value; }
  bool WriteHooksOff = false;
  bool Fitting = false;

 private:
  template <class>
  friend class TInplaceEditor;
  friend class TI_InplaceSecondEdit;
  friend void RouteEditorKey(TI_CustomChoiceEdit* editor, T_CustomGrid* grid, Word& key, TShiftState shift);
  // The text rectangle inside the placed editor.
  void SetEditorTextRect();
  void ApplyCounts(int newCols, int newRows);
  // Cuts the fixed counts to the counts; a count below 2 keeps one fixed column (row) for when it grows.
  void FitFixedCounts();
  void EditorCommand(TMessage& message);
  void FitColumns(int col, bool after);
  void DrawSizingLine();
  bool StartSizing(int x, int y);
  void TrackSizing(int x, int y);
  // False when widening was refused.
  bool EndSizing(int x);
  void CancelSizing();
  // Starts a row or column move at a press on a fixed cell; false elsewhere.
  bool StartMoveAt(TGridCoord cell);
  void BeginMove(int index, int kind);
  void BuildDragImage(int index, int kind);
  void TrackMove(int x, int y);
  void TrackMoveAlong(bool rows, int x, int y);
  // No valid drop position under the mouse.
  void DropNowhere();
  // One line up or down (left or right), repainted at once.
  void ScrollOneLine(bool rows, bool forward);
  // Ends a move: commit moves the row or column to the drop position; errors of the move are swallowed.
  void EndMove(bool commit);
  // Toggles the drop arrows at the drop position.
  void ShowDropArrows(bool dragImageActive);
  void HideDropArrows();
  // The sizing cursor over a sizing line; false elsewhere.
  bool SetSizingCursor();
  bool IsEditorWindow(HWND hwnd) const;
  // The window is the grid or one inside it.
  bool HoldsFocusWindow(HWND hwnd);
  // Raises OnEnter or OnExit when the focus came into or left the grid.
  void FollowFocus(bool within);
  void TabStep(TGridPosition& next, bool back) const;
  TGridAxis AxisFor(bool cols, int extent) const;
  bool AxisBlock(const TGridAxis& axis, int lo, int hi, int& start, int& end) const;
  void FirstCellMoved(TGridCoord old);
  int ScrollStep(const TGridAxis& axis, int code, int pos, int min, int max) const;
  void ScrollPixels(const TGridGeometry& g, int code, int pos);
  void InvalidateSelectionChange(const TGridRect& oldSelection);
  void InvalidateScreen(const TRect& rect, bool erase);
  void MoveAnchorToCurrent();
  void ReadExtents(TReader* reader, bool cols);
  void WriteExtents(TWriter* writer, bool cols);
  // Forgets the editor without asking it anything (it is being freed).
  void ForgetEditor();

  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  // The fixed counts as they stand while a count never goes below 2; the counts cut them.
  int keptFixedCols_ = 1;
  int keptFixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  int gridLineWidth_ = 1;
  TColor fixedColor_ = clBtnFace;
  TBorderStyle borderStyle_ = bsSingle;
  TGridOptions options_ = DefaultOptions;
  TExtents colWidths_;
  TExtents rowHeights_;
  TExtents tabStops_;
  TGridPosition current_;
  TGridPosition anchor_;
  TGridPosition topLeft_;
  TGridPosition editorCell_{-1, -1, false};
  TWinControl* editor_ = nullptr;
  bool editorShown_ = false;
  // The editor's selection (start, length) as the focus went from it to the grid during the edit; x -1: none.
  TPoint keptSelection_{-1, 0};
  bool secondActive_ = false;
  // The form's focus is in the grid or a control inside it (OnEnter was raised, OnExit not yet).
  bool focusWithin_ = false;
  // OnExit runs: a focus change it makes is settled when it returns.
  bool leaving_ = false;
  int secondClickCol_ = 0;
  bool allowModify_ = true;
  bool defaultDrawing_ = true;
  bool storeExtents_ = true;
  bool gridReadOnly_ = false;
  bool constructed_ = false;
  bool secondLine_ = false;
  bool useSecondLine_ = false;
  bool secondReadOnly_ = false;
  bool updatingScrollRange_ = false;
  int gridState_ = 0;
  int colOffset_ = 0;
  int sizingIndex_ = -1;
  int sizingPos_ = 0;
  int sizingOfs_ = 0;
  int mouseDownX_ = 0;
  int moveIndex_ = -1;
  int movePos_ = -1;
  Byte moveKind_ = 0;
  Byte moveState_ = 0;
  Byte dropKind_ = 0;
  TMoveArrows moveArrows_;
  TOwned<TDragImageList> dragImages_;
  TOwned<TFont> secondFont_;
  // Owned by the grid as components.
  TI_InplaceSecondEdit* secondEdit_;
  TI_InplaceChoiceEdit* choiceEdit_;
  TI_InplaceFloatEdit* floatEdit_;
  TI_InplaceGridEdit* gridEdit_;
  TI_InplaceComboEdit* comboEdit_;
};

QZ_ENUM_INFO(T_CustomGrid::TGridOption, "goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine",
             "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing", "goTabs",
             "goRowSelect", "goAlwaysShowEditor", "goThumbTracking")

class T_DrawGrid : public T_CustomGrid {
  QZ_CLASS(T_DrawGrid, T_CustomGrid)

 public:
  using T_CustomGrid::T_CustomGrid;

  TMovedEvent OnColumnMoved;
  TMovedEvent OnRowMoved;
  TDrawCellEvent OnDrawCell;
  TGetEditEvent OnGetEditMask;
  TGetEditEvent OnGetEditText;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

  static void Publish(TPublisher<T_DrawGrid>& p);

 protected:
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  bool SelectCell(bool second, int col, int row) override;
  AnsiString GetEditText(bool second, int col, int row) override;
  bool SetEditText(bool second, int col, int row, const AnsiString& text) override;
  AnsiString GetEditMask(int col, int row) override;
  void RowMoved(int from, int to) override;
  void ColumnMoved(int from, int to) override;
  void TopLeftChanged() override;
};

// ---- the string grid ---------------------------------------------------------------------------------

// A row (index > 0: row index-1) or a column (index < 0: column -index-1) of a string grid as a list.
class T_StringGridStrings : public TStrings {
  QZ_CLASS(T_StringGridStrings, TStrings)

 public:
  T_StringGridStrings(T_StringGrid* grid, int index) : grid_(grid), index_(index) {}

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
  friend class T_StringGrid;
  TGridCoord CellOf(int i) const;
  T_StringGrid* grid_;
  int index_;
};

class T_StringGrid : public T_DrawGrid {
  QZ_CLASS(T_StringGrid, T_DrawGrid)

 public:
  explicit T_StringGrid(TComponent* owner);
  ~T_StringGrid() override;

  // Column -1 reads empty; column -2 is the row's long text without one trailing CR LF.
  AnsiString GetCells(int col, int row) const;
  // The row's long text as stored, byte for byte (what the DATADEF text carries).
  AnsiString LongText(int row) const;
  // Column -1 ignores the write, column -2 writes the long text; ERangeError outside the grid.
  virtual void SetCells(int col, int row, const AnsiString& text);
  TObject* GetObjects(int col, int row) const;
  void SetObjects(int col, int row, TObject* object);
  // The row's long text object, created when missing; EInvalidCast for a foreign object in cell (0, row).
  TLongTextObject2* GetLongTextObject(int row);
  T_StringGridStrings* GetRows(int row) { return ViewFor(row, false); }
  T_StringGridStrings* GetCols(int col) { return ViewFor(col, true); }
  void SetUpdateState(bool updating);
  int LongTextCount() const { return static_cast<int>(longTexts_.size()); }

  void StoreLoadTexts(const AnsiString& text1, const AnsiString& text2);
  void NotifyAfterSave(int a, int b);

  // Text and object of every cell, by row; for the grid's own operations.
  T_StringSparseList* RowList(int row) const { return static_cast<T_StringSparseList*>(data_->Get(row)); }

  AnsiString LoadText1, LoadText2;
  TRowDataClass RowDataClass;
  TOwned<TRowDataHandler> RowDataHandler;
  THoverHintClass HoverHintClass;
  std::function<void(TCustomL2Data* rowData)> OnLongTextClick;
  // Made for a row's long text when OnLongTextClick is unset and freed at once; nothing in the system sets it.
  std::function<TObject*(TObject* owner, T_StringGrid* grid, int row, TLongTextObject2* longText, bool readOnly,
                         int flags)>
      LongTextDialogClass;
  TObject* DialogOwner = nullptr;
  // The long text of the row data's row opened in a larger view: OnLongTextClick, else the dialog class, after
  // which the grid takes the focus back.
  void OpenLongText(TCustomL2Data* rowData);

 protected:
  AnsiString GetEditText(bool second, int col, int row) override;
  bool SetEditText(bool second, int col, int row, const AnsiString& text) override;
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  void ColumnMoved(int from, int to) override;
  void RowMoved(int from, int to) override;
  void CountsChanged(int oldCols, int oldRows) override;
  // Frees a long text object held in the item, if the grid made it.
  void ReleaseLongText(TObject* object);

 private:
  friend class T_StringGridStrings;
  T_StringSparseList* EnsureRow(int row);
  T_StringGridStrings* ViewFor(int index, bool isColumn);
  void EnsureViews(int col, int row);
  void CellChanged(int col, int row);
  TLongTextObject2* NewLongText();
  void ClearView(const T_StringGridStrings& view);

  std::vector<TOwned<TLongTextObject2>> longTexts_;
  TOwned<T_SparseList> data_;
  TOwned<T_SparseList> rows_;
  TOwned<T_SparseList> cols_;
  bool updating_ = false;
  bool repaintPending_ = false;
  int writeBackDepth_ = 0;
};

// Row-data hover; each acts only on a string grid with a row-data handler.
// The row whose row-data area (the start of its second line, the handler's indent wide) holds the client
// point and whose row data has data; -1 otherwise.
int RowDataHotRow(T_CustomGrid* grid, int x, int y);
// Records the grid's HoverRow and asks for one hover message for control; true for a hot row.
bool StartRowDataHover(T_CustomGrid* grid, TWinControl* control, int x, DWORD hoverTime, int y);
// Makes and frees the grid's hover hint for its HoverRow.
void ShowRowDataHoverHint(T_CustomGrid* grid);

}  // namespace qz
