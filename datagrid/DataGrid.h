// The column-bound grid of order lines: every grid column is described by a TColumn found by its field
// name; the grid reads and writes its rows as DATADEF grid text.
#pragma once

#include "datagrid/_sgrids.h"
#include "edits/IEditTypes.h"

#include "platform/classes/Collections.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/Menus.h"
#include "platform/rtl/Exceptions.h"

#include <functional>
#include <string_view>
#include <vector>

namespace qz {

class TStream;
class TDataGrid;
class TColumn;

// A text that is no DATADEF text; the grid is left as it was.
QZ_DECLARE_EXCEPTION(EDataDefError, Exception);

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
QZ_ENUM_INFO(TColumnButtonStyle, "cbsAuto", "cbsEllipsis", "cbsNone")
enum TColumnFormat { cfString, cfNumber, cfDate, cfdblocate, cfcombo, cfcheck };
QZ_ENUM_INFO(TColumnFormat, "cfString", "cfNumber", "cfDate", "cfdblocate", "cfcombo", "cfcheck")
enum TDataGridOption { dgoAppendRow, dgoInsertRow, dgoDeleteRow };
QZ_ENUM_INFO(TDataGridOption, "dgoAppendRow", "dgoInsertRow", "dgoDeleteRow")
using TDataGridOptions = TSet<TDataGridOption>;

class TColumnTitle : public TPersistent {
  QZ_CLASS(TColumnTitle, TPersistent)

 public:
  explicit TColumnTitle(TColumn* column);
  TColumn* Column() const { return column_; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& value);
  // The grid's font (without a grid the column's) until the font is changed.
  TFont* Font() const;
  // Marks the font as assigned.
  void SetFont(TFont* value);
  TAlignment Alignment() const { return alignmentAssigned_ ? alignment_ : taLeftJustify; }
  void SetAlignment(TAlignment value);
  // Alignment, caption and font where the source's are assigned.
  void Assign(TPersistent* source) override;
  // Forgets the assigned alignment, caption and font.
  virtual void RestoreDefaults();

  static void Publish(TPublisher<TColumnTitle>& p);

 private:
  friend class TColumn;
  void FontChanged(TObject* sender);
  bool IsFontStored() const { return fontAssigned_; }
  bool IsCaptionStored() const { return captionAssigned_ && !caption_.empty(); }
  bool IsAlignmentStored() const { return alignmentAssigned_ && alignment_ != taLeftJustify; }

  TColumn* column_;
  AnsiString caption_;
  TOwned<TFont> font_;
  TAlignment alignment_ = taLeftJustify;
  bool captionAssigned_ = false;
  bool alignmentAssigned_ = false;
  bool fontAssigned_ = false;
};

class TColumn : public TCollectionItem {
  QZ_CLASS(TColumn, TCollectionItem)

 public:
  explicit TColumn(TCollection* collection);
  ~TColumn() override;

  const AnsiString& FieldName() const { return fieldName_; }
  // A blank name becomes "TColumn-" and the column's number; any other name is kept untrimmed.
  void SetFieldName(const AnsiString& value);
  // The grid's width of the column (10 beyond its columns); -1 marks a hidden column.
  int Width() const;
  // 0 to 9 become 10; negative values stay.
  void SetWidth(int value);
  TColumnTitle* Title() { return &title_; }
  const TColumnTitle* Title() const { return &title_; }
  void SetTitle(TColumnTitle* value) { title_.Assign(value); }
  // The 0-based position in the grid's columns when the column was added.
  int Number() const { return number_; }
  int InternalCol() const { return number_; }

  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& value) { editMask_ = value; }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value) { maxLength_ = value; }
  bool LimitToList() const { return limitToList_; }
  void SetLimitToList(bool value) { limitToList_ = value; }
  TAlignment Alignment() const { return alignmentAssigned_ ? alignment_ : taLeftJustify; }
  void SetAlignment(TAlignment value);
  TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TColumnButtonStyle value);
  TColumnFormat Format() const { return format_; }
  // A new format empties the display mask.
  void SetFormat(TColumnFormat value);
  TColor Color() const;
  void SetColor(TColor value);
  unsigned DropDownRows() const { return dropDownRows_; }
  void SetDropDownRows(unsigned value) { dropDownRows_ = value; }
  // The grid's font until the font is changed.
  TFont* Font() const;
  // Marks the font as assigned.
  void SetFont(TFont* value);
  TStringList* PickList();
  // nullptr frees the list, anything else is copied.
  void SetPickList(TStringList* value);
  // The grid is told when the menu is freed.
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* value);
  // True unless set: without a grid or without goEditing.
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  const AnsiString& DisplayMask() const { return displayMask_; }
  void SetDisplayMask(const AnsiString& value) { Store(displayMask_, value); }
  bool CheckField() const { return checkField_; }
  void SetCheckField(bool value) { Store(checkField_, value); }
  int NumericDigits() const { return numericDigits_; }
  void SetNumericDigits(int value) { Store(numericDigits_, value); }
  TEditDataType_ NumericKind() const { return numericKind_; }
  void SetNumericKind(TEditDataType_ value) { Store(numericKind_, value); }
  int NumericPrecision() const { return numericPrecision_; }
  void SetNumericPrecision(int value) { Store(numericPrecision_, value); }
  bool ButtonExists() const { return buttonExists_; }
  void SetButtonExists(bool value) { Store(buttonExists_, value); }
  bool Intern() const { return intern_; }
  void SetIntern(bool value) { Store(intern_, value); }
  bool Streaming() const { return streaming_; }
  void SetStreaming(bool value) { streaming_ = value; }

  void Assign(TPersistent* source) override;
  virtual void RestoreDefaults();

  static void Publish(TPublisher<TColumn>& p);

 protected:
  // The field name trimmed, or the class name when that leaves nothing.
  AnsiString GetDisplayName() override;

 private:
  friend class TDataGridColumns;
  friend class TColumnTitle;
  TDataGrid* Grid() const;
  void FontChanged(TObject* sender);
  bool IsColorStored() const { return colorAssigned_; }
  bool IsFontStored() const { return fontAssigned_; }
  bool IsAlignmentStored() const { return alignmentAssigned_; }
  bool IsReadOnlyStored() const { return readOnlyAssigned_; }
  template <class T>
  void Store(T& field, const T& value) {
    field = value;
    Changed(false);
  }
  // Stores and marks as assigned; an assigned value set again causes nothing.
  template <class T>
  void StoreAssigned(T& field, bool& assigned, const T& value) {
    if (assigned && field == value) return;
    assigned = true;
    Store(field, value);
  }

  AnsiString fieldName_;
  int width_ = 10;
  int number_ = 0;
  TColumnTitle title_{this};
  AnsiString editMask_;
  int maxLength_ = 0;
  bool limitToList_ = true;
  TAlignment alignment_ = taRightJustify;
  bool alignmentAssigned_ = false;
  bool fontAssigned_ = false;
  TColumnButtonStyle buttonStyle_ = cbsAuto;
  TColumnFormat format_ = cfString;
  TColor color_ = TColor(0xFFFFFF);
  bool colorAssigned_ = false;
  unsigned dropDownRows_ = 7;
  TOwned<TFont> font_;
  TOwned<TStringList> pickList_;
  TPopupMenu* popupMenu_ = nullptr;
  bool readOnly_ = false;
  bool readOnlyAssigned_ = false;
  AnsiString displayMask_;
  bool checkField_ = false;
  int numericDigits_ = 2;
  TEditDataType_ numericKind_ = deCurrency;
  int numericPrecision_ = 2;
  bool buttonExists_ = true;
  bool intern_ = false;
  bool streaming_ = false;
};

class TDataGridColumns : public TOwnedCollection {
  QZ_CLASS(TDataGridColumns, TOwnedCollection)

 public:
  explicit TDataGridColumns(TDataGrid* grid);
  TDataGrid* Grid() const { return grid_; }
  TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
  TColumn* GetItem(int index) const { return static_cast<TColumn*>(Items(index)); }
  // FieldName=Width lines; errors are ignored.
  void SaveWidths(TStream& stream);
  // Reads FieldName=Width lines from the stream's start: column 0 and unknown names are skipped, a
  // non-number gives 20, hidden columns stay hidden with onlyVisible, widths below 10 become 10.
  void LoadWidths(TStream& stream, bool onlyVisible);

 protected:
  void Notify(TCollectionItem* item, TCollectionNotification action) override;
  // Nothing while the grid loads; the current and the changed column are repainted.
  void Update(TCollectionItem* item) override;

 private:
  TDataGrid* grid_;
};

// Posted by the grid to itself when the look-up editor's button asks for the external editor.
constexpr UINT WM_DATAGRIDEXTEDITOR = 0x81EA;

using TAppendRecord = TMethodEvent<void(TObject* sender, int col, int row, const AnsiString& text, TComponent* dataSet)>;
using TAppendRecord2 = std::function<void(int col, int row, TComponent* dataSet)>;
using TOnExternalDBGridEditor = TMethodEvent<void(const AnsiString& text, const AnsiString& fieldName, int col, int row,
                                                  TPoint p, const TAppendRecord2& onAppendRecord, TComponent* dataSet)>;
using TBeforeComboEditorSettings = TMethodEvent<void(TObject* sender, int col, int row, TI_InplaceComboEdit* combo)>;
using TForceFormatThisCell = TMethodEvent<void(int col, int row, bool& force)>;
using TBeforeSetcellEvent =
    TMethodEvent<void(TObject* sender, int col, int row, AnsiString& value, const AnsiString& fieldName)>;
using TChangeColumnsLayout = TMethodEvent<void(TObject* sender, TDataGridColumns* columns)>;

class TDataGrid : public T_StringGrid {
  QZ_CLASS(TDataGrid, T_StringGrid)

 public:
  explicit TDataGrid(TComponent* owner);
  ~TDataGrid() override;
  // A grid without owner and without window that never paints or edits; the caller frees it.
  static TDataGrid* CreateOffScreen();
  bool OffScreen() const { return offScreen_; }

  TDataGridColumns& Columns() { return *columns_; }
  const TDataGridColumns& Columns() const { return *columns_; }
  // Bookmarked row numbers (their highlighting is off); the rows' clearing and reading empty it.
  std::vector<int>& BookMarks() { return bookMarks_; }
  // Copies the columns.
  void SetColumns(TDataGridColumns* value) { columns_->Assign(value); }
  int SelectedIndex() const { return Col(); }
  void SetSelectedIndex(int value) { SetCol(value); }
  // Adds or frees columns at the end so that there is one column per grid column.
  void SetColCount(int value) override;

  // The first column whose field name equals the name upper-cased; -1 when none.
  int ColumnIndexByFieldName(std::string_view name) const;
  // The first character of the row's column-0 cell; empty for a blank or control character.
  AnsiString GetRowMarker(int row) const;
  bool IsMarkerDRow(int row) const;
  // "a", "t", "-" or byte 0x81.
  bool IsSpecialRow(int row) const;
  AnsiString GetArticleIDText(int row) const;
  // -1 when the "ID_Artikel" cell is no integer.
  int GetArticleID(int row) const;
  // The value of name in the row's "benutzer" cell of name=value lines; empty when missing.
  AnsiString GetUserValue(int row, std::string_view name) const;

  // Locks the canvas once more and keeps the editor and the cell notifications quiet. Not counted: the
  // first EndUpdate releases every lock and ends the bracket.
  void BeginUpdate();
  // resetCurrent moves to the first scrollable cell.
  void EndUpdate(bool resetCurrent);
  bool IsUpdating() const { return updating_; }
  // Painting stays off while set.
  void SetPaintSuppressed(bool value);
  bool PaintSuppressed() const { return paintSuppressed_; }
  // Empties every data row and leaves one.
  void ClearRows();

  TDataGridOptions DataGridOptions;
  int RowCountMin() const { return rowCountMin_; }
  void SetRowCountMin(int value);
  // 50 to 100 pixels.
  int MaxSecondHeight() const { return maxSecondHeight_; }
  void SetMaxSecondHeight(int value);
  // "B F": fonts scaled from base size B by factor F for the screen, row height from column 0's font,
  // MaxSecondHeight by F. A text without a positive B and F changes nothing.
  void SetAdjustGrid(const AnsiString& text);
  // The font name of every column, its title and the second line.
  void SetGlobalFontName(const AnsiString& name);
  const AnsiString& AdjustGrid() const { return adjustGrid_; }
  const AnsiString& GlobalFontName() const { return globalFontName_; }
  // Stored only.
  bool FullColumnsStreaming = false;

  // DATADEF text: the definitions of every column, "SecondField", the header line and one line per data
  // row with each column's cell and the row's long text.
  void WriteDataDef(TStream& stream);
  // Reads the text from the stream's position to its end. Every defined field lands in its column
  // (columns the grid lacks are added, hidden), the field under "SecondField" becomes the row's long text;
  // surplus fields are ignored and missing ones leave their cells as they are. Returns the row after the
  // last one filled. EDataDefError when the start line or the header line is missing, before any change
  // to the grid.
  int ReadDataDef(TStream& stream);
  // WriteDataDef and the row data's save hook inside the update bracket; a failure passes on.
  void SaveToStream(TStream& stream, int a, int b);
  // ReadDataDef, then the rows after the last one read are dropped; a failure passes on and leaves the
  // grid unchanged. The two texts go to the row data's load hook either way.
  void LoadFromStream(TStream& stream, const AnsiString& text1, const AnsiString& text2);

  // Row operations of the keyboard, as DataGridOptions allow them.
  // A column the cursor may stop in: at least 16 pixels wide and writable (or a "-", "a" or 0x81 row).
  bool CanFocusColumn(int col) const;
  bool RowOperationAllowed(Word key, TShiftState shift, int n) const;
  // A key may work on rows: the grid is not read-only and the open editor does not take the key.
  bool RowKeyFree(Word key, TShiftState shift) const;
  void AppendRow();
  // An empty row at at; the rows from there on move one down.
  void InsertRow(int at, bool postFocus);
  using T_StringGrid::DeleteRow;
  // The rows behind at move one up; the only data row (or one kept by RowCountMin) is emptied instead.
  void DeleteRow(int at, bool postFocus);
  TNotifyEvent BeforeInsert;
  TNotifyEvent AfterInsert;
  TNotifyEvent BeforeDelete;

  TBeforeSetcellEvent OnBeforeSetcell;
  TBeforeComboEditorSettings OnBeforeComboEditorSettings;
  TOnExternalDBGridEditor OnExternalDBGridEditor;
  TAppendRecord OnAppendRecord;
  // Handed to the external editor; forgotten when it is freed.
  TComponent* EditorDataSet() const { return editorDataSet_; }
  void SetEditorDataSet(TComponent* dataSet);
  // Stores the current cell's screen point (left, bottom) and the editor's text and posts
  // WM_DATAGRIDEXTEDITOR; nothing without OnExternalDBGridEditor.
  void RequestExternalEditor(TI_InplaceGridEdit* editor);
  // The column's edit mask, for the editor column.
  AnsiString GetCellEditMask() override;
  TGetEditEvent OnGetEditMask;
  // Asked whether a title row's cell is shown with its display mask.
  TForceFormatThisCell OnForceFormatThisCell;
  TNotifyEvent OnAfterloading;
  // Never fired.
  TChangeColumnsLayout OnChangeColumnsLayout;

  // Unpublished hooks; nothing in the system sets them.
  // After every window message.
  std::function<void(TDataGrid* grid, TWinControl* editor, TMessage& message)> MessageHook;
  // Replaces a title's text.
  std::function<void(int col, TColumn* column, const AnsiString& text, AnsiString& result)> TitleTextHook;
  // Replaces the text a dragged row shows.
  std::function<void(TDataGrid* grid, AnsiString& text, int row)> RowDragTextHook;
  // After column 0 of a data row was drawn.
  std::function<void(TDataGrid* grid, int row, const TRect& rect)> RowHeaderHook;
  // Chooses the editor of an ordinary cell instead of its column's format when it sets done.
  std::function<void(TDataGrid* grid, int col, bool& done, TWinControl*& editor, TColumn* column, int row)>
      EditorChoiceHook;
  // Adjusts a chosen one-line editor last.
  std::function<void(TWinControl* editor, TColumn* column, int row, int col)> ChoiceEditorHook;
  // Asked before the external editor; clearing doContinue skips it.
  std::function<void(const AnsiString& text, const AnsiString& fieldName, bool& doContinue, TPoint p, int row, int col)>
      ExternalEditorPreHook;

  static void Publish(TPublisher<TDataGrid>& p);

 protected:
  void Loaded() override;
  void Paint() override;
  AnsiString GetEditMask(int col, int row) override;
  void BeforeCellWrite(int col, int row, AnsiString& text) override;
  void AfterCellEdit(int col, int row, const AnsiString& fieldName, bool equal) override;
  void AfterCellWrite(int col, int row, const AnsiString& fieldName) override;
  void ColumnMoved(int from, int to) override;
  void TopLeftChanged() override;
  void KeyDown(Word& key, TShiftState shift) override;
  // Column -2 draws the row's second line.
  void DrawCell(int col, int row, const TRect& rect, TGridDrawState state) override;
  // "Pos." and "Bezeichnung1" of the row, or "Verschieben..".
  void DrawRowDragImage(TCanvas* canvas, int row, int flag, const TRect& rect) override;
  // The column's title.
  void DrawColDragImage(TCanvas* canvas, int col, int flag, const TRect& rect, int) override;
  void WMSetFocus(TMessage& m) override;
  void DoEnter() override;
  void DoExit() override;
  void Dispatch(TMessage& m) override;
  void Notification(TComponent* component, TOperation operation) override;
  // By the row's marker and the column's format; the memo on the second line.
  void ChooseEditor(bool& second, TWinControl*& editor, bool& show) override;

 private:
  friend class TDataGridColumns;
  TDataGrid(TComponent* owner, bool offScreen);
  void ColumnsChanged(int count);
  // The Parts' SetRow(1)/SetCol(1): the first scrollable cell, or nothing without one.
  void GoToFirstCell();
  static constexpr int NoTarget = -1;
  // Where each definition's field goes: a column, -2 for the long text or NoTarget.
  std::vector<int> FieldTargets(const std::vector<AnsiString>& definitions);
  // Index of the occurrence-th column (0 = first) with that field name, or -1.
  int ColumnIndexByFieldName(std::string_view name, int occurrence) const;
  void PaintPass(const TGridGeometry& g, int firstCol, int firstRow, int x0, int y0, int xLimit, int yLimit,
                 TGridDrawState state, TColor color);
  // The cell text through the column's display mask, for the rows that are formatted.
  AnsiString DisplayText(const TColumn& column, int row, const AnsiString& text) const;
  void PaintCell(int col, int row, TAlignment alignment, const AnsiString& text, const TRect& c);
  // Column 0 of a data row: the marker's symbol and the row's flag characters.
  void PaintMarker(const AnsiString& flags, const TRect& c, const TRect& back);
  // At most 500 characters; the row grows to the text within MaxSecondHeight.
  void PaintSecondLine(int row, const AnsiString& text, TRect band);
  // The text on the drag bitmap in the fixed colour, drawn onto the canvas at rect.
  void DrawDragText(TCanvas* canvas, const AnsiString& text, const TRect& rect, int flag, TFont* font,
                    TColor textColor, bool right);
  static TOwned<TBitmap> MakeClipPicture();
  void DrawFixedEdges(const TGridGeometry& g, const TRect& cell);
  // The bitmap the drag images of all data grids are drawn on, held while a grid uses it.
  static void AcquireDragBitmap();
  static void ReleaseDragBitmap();
  // The first column from `from` on the cursor may stop in, at most the last column.
  int NextFocusableColumn(int from) const;
  // Cells, long text, row data and height of row from go to row to.
  void CopyRow(int from, int to);
  // The cells from firstCol on and the long text emptied, the row data cleared, the default height.
  void EmptyRow(int row, int firstCol);
  TColumn* ColumnAt(int col) const { return col >= 0 && col < columns_->Count() ? columns_->GetItem(col) : nullptr; }

  // The one-line editor of the cell, prepared but for its colours, text and read-only state.
  TI_CustomChoiceEdit* PrepareCellEditor(TColumn& column);
  void PrepareEditor(TCustomEdit* editor, const AnsiString& hint);
  // The editor the editor-choice hook chose, prepared, or nullptr.
  TWinControl* HookedEditor(TColumn& column);
  // The settings every one-line editor takes from its column and row.
  void ApplyCellSettings(TWinControl* editor, const TColumn& column);
  // The text the cell's editor starts with.
  AnsiString EditorStartText(const TColumn& column);
  void ExternalEditorMessage();
  // A right click on a cell whose column has its own menu shows that menu.
  bool PopupCellMenu(TPoint point) override;

  bool offScreen_ = false;
  int editorColumn_ = -1;
  bool floatEditorPrimed_ = false;
  AnsiString externalText_;
  TPoint externalPoint_{};
  TComponent* editorDataSet_ = nullptr;
  TOwned<TDataGridColumns> columns_;
  int syncDepth_ = 0;
  bool updating_ = false;
  bool paintSuppressed_ = false;
  int rowCountMin_ = 0;
  int maxSecondHeight_ = 100;
  AnsiString adjustGrid_;
  AnsiString globalFontName_;
  TFontStyles titleStyle_{fsBold};
  // Drawn at the clip box of a cut second line; none off-screen.
  TOwned<TBitmap> clipPicture_;
  std::vector<int> bookMarks_;
};

}  // namespace qz
