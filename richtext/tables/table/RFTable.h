// The table item (kind -60): a grid of cells that are documents of their own, merged over rows and
// columns; its structure operations with their undo records, its RFF record and its plain text.
#pragma once

#include "platform/classes/Components.h"
#include "platform/classes/Filers.h"
#include "platform/classes/Properties.h"
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFParaProps.h"
#include "richtext/tables/table/RFDataList.h"
#include "richtext/view/edit/RFUndo.h"

#include <vector>

namespace qz {

class TRFTableItemInfo;
class TRFTablePrintInfo;
class TRFTableRow;
class TRFTableRows;
class TRFEditRFData;
class TRFTableInplaceEdit;
class TCustomRichFlow;
class TCustomRichFlowEdit;

constexpr Integer rfsTable = -60;
QZ_DECLARE_EXCEPTION(ERFTableInplaceError, ERichFlowError);
// The cursors of row and column selection.
constexpr TCursor crRFSelectRow = 104, crRFSelectCol = 105;

// Tables of an automatic width are written to RTF with \trautofit1 whatever their options say.
extern bool TableRTFAlwaysAutofit;

enum TRFTableOption {
  rftoEditing, rftoRowSizing, rftoColSizing, rftoRowSelect, rftoColSelect, rftoNoCellSelect,
  rftoRTFSaveCellPixelBestWidth, rftoRTFAllowAutofit, rftoHideGridLines, rftoOverlappingCorners,
  rftoCellBelowBorders, rftoIgnoreContentWidth, rftoIgnoreContentHeight
};
QZ_ENUM_INFO(TRFTableOption, "rftoEditing", "rftoRowSizing", "rftoColSizing", "rftoRowSelect", "rftoColSelect",
             "rftoNoCellSelect", "rftoRTFSaveCellPixelBestWidth", "rftoRTFAllowAutofit", "rftoHideGridLines",
             "rftoOverlappingCorners", "rftoCellBelowBorders", "rftoIgnoreContentWidth", "rftoIgnoreContentHeight")
using TRFTableOptions = TSet<TRFTableOption>;

enum TRFTablePrintOption { rftoHalftoneBorders, rftoRowsSplit, rftoWhiteBackground };
QZ_ENUM_INFO(TRFTablePrintOption, "rftoHalftoneBorders", "rftoRowsSplit", "rftoWhiteBackground")
using TRFTablePrintOptions = TSet<TRFTablePrintOption>;

enum TRFTableBorderStyle { rftbRaised, rftbLowered, rftbColor, rftbRaisedColor, rftbLoweredColor };
QZ_ENUM_INFO(TRFTableBorderStyle, "rftbRaised", "rftbLowered", "rftbColor", "rftbRaisedColor", "rftbLoweredColor")

enum TRFCellVAlign { rfcTop, rfcMiddle, rfcBottom, rfcVDefault };
QZ_ENUM_INFO(TRFCellVAlign, "rfcTop", "rfcMiddle", "rfcBottom", "rfcVDefault")

// The names tables and cells stream their background style with (the model declares the values only).
QZ_ENUM_INFO(TRFItemBackgroundStyle, "rfbsColor", "rfbsStretched", "rfbsTiled", "rfbsCentered")

// 0 automatic, above 0 pixels, -N N percent.
using TRFHTMLLength = Integer;

enum TRFTableState {
  rftsInDocument, rftsInEditor, rftsNeedsWidthRecalc, rftsEditorMarginsChanged, rftsNeedsItemsAttach,
  rftsCellsSelected, rftsResizingColumn, rftsResizeWithShift, rftsPlacingEditor
};
using TRFTableStates = TSet<TRFTableState>;

using TRFCellEditingEvent = TMethodEvent<void(TRFTableItemInfo* sender, Integer row, Integer col, bool automatic,
                                              bool& allowEdit)>;
using TRFCellEndEditEvent = TMethodEvent<void(TRFTableItemInfo* sender, Integer row, Integer col, bool clearing)>;
using TRFTableDrawBorderEvent =
    TMethodEvent<void(TRFTableItemInfo* sender, TCanvas* canvas, Integer left, Integer top, Integer right,
                      Integer bottom, Integer width, TColor lightColor, TColor color, TColor backgroundColor,
                      TRFTableBorderStyle style, bool printing, TRFBooleanRect* visibleBorders, Integer row,
                      Integer col, bool& doDefault)>;

// Grid lines stand in for invisible borders: their pen style while the document can be edited (psDot),
// otherwise (psClear: none), and their colour (clBtnFace).
extern TPenStyle TableGridEditPenStyle, TableGridViewPenStyle;
extern TColor TableGridColor;

// A picture with a style behind a table or a cell; the object exists only while it is not empty.
class TRFItemBackgroundHolder {
 public:
  TGraphic* GetImage() const { return Background ? Background->GetImage() : nullptr; }
  // A copy of the picture is held; none (or an empty one) takes it away.
  void SetImage(TGraphic* graphic);
  // Takes the picture object over without copying it; gives the old one to the caller.
  TGraphic* ExchangeImage(TGraphic* graphic);
  TRFItemBackgroundStyle GetStyle() const { return Background ? Background->GetItemBackStyle() : rfbsColor; }
  void SetStyle(TRFItemBackgroundStyle style);
  bool HasBackground() const { return Background != nullptr; }
  // "BackgroundImg": a 4-byte length, the picture's class name and the picture; empty without a picture.
  TBytes SaveImage() const;
  // EReadError for data that ends early and for class names that name no registered picture class.
  void LoadImage(const TBytes& data);

  TOwned<TRFBackground> Background;

 private:
  void FreeWhenEmpty();
};

// The place of a cell in its table.
class TRFTableStoreSubRFData : public TRFSubDocLocation {
 public:
  int Row = -1, Col = -1;
  int Compare(const TRFSubDocLocation& other) const override;
};

// One cell: a document owned by its row.
class TRFTableCellData : public TRFItemFormattedData, public TRFItemBackgroundHolder {
  QZ_CLASS(TRFTableCellData, TRFItemFormattedData)

 public:
  // A cell with one empty paragraph (text style 0, paragraph style 0).
  explicit TRFTableCellData(TRFTableRow* row);
  // Its items are reported gone (ItemAction) and leave the document's lists; a handler's error goes to the
  // application.
  ~TRFTableCellData() override;

  TColor Color = clNone;
  TColor BorderColor = clNone;
  TColor BorderLightColor = clNone;
  TRFHTMLLength BestWidth = 0;
  Integer BestHeight = 0;
  TOwned<TRFBooleanRect> VisibleBorders{new TRFBooleanRect};
  TRFCellVAlign VAlign = rfcVDefault;
  AnsiString BackgroundImageFileName;
  AnsiString Hint;

  Integer RowsSpanned = 1, ColsSpanned = 1;
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  TRFTableRow* Row = nullptr;
  TRFUndoInfo* KeptBy = nullptr;
  // While the cell is written as an unselected cell of a selection: its content and picture stay out.
  bool SkipData = false;

  static void Publish(TPublisher<TRFTableCellData>& p);
  void DefineProperties(TFiler* filer) override;

  TRFTableItemInfo* GetTable() const;
  // The document of the cell editor while one edits the cell; none otherwise.
  TCustomRFFormattedData* EditorData = nullptr;
  // The document that stands for the cell: the cell itself while no editor edits it.
  TCustomRFData* GetEditingDocument() override { return EditorData ? EditorData : static_cast<TCustomRFData*>(this); }
  // The cell's editor opens (when the table allows editing); the editor's document, else the cell.
  TCustomRFFormattedData* Edit() override;
  // Whether the cell's editing document holds content; with ignoreEmptyPara the default empty paragraph counts
  // as none.
  bool HasData(bool ignoreEmptyPara);
  TRFCellVAlign GetRealVAlign() const;
  bool IsColorNone() const { return Color == clNone; }
  // Whether the content may go: no item of the editing document is protected text or a non-text item that
  // may not be deleted.
  bool CanDeleteContent();
  // The style of the first text item without a tag (0 when none) and the paragraph of item 0.
  Integer FirstUntaggedTextStyle();
  Integer FirstParaNo() { return ItemCount() ? GetItem(0)->ParaNo : 0; }
  // Empties the cell and gives it one empty text item.
  void ResetContent(Integer styleNo, Integer paraNo);
  // Its empty text items, made before the cell reached a style sheet, take the encoding of their style.
  void TakeStyleEncoding();
  void AssignAttributesFrom(TRFTableCellData* source, bool withSizes, Integer colDivisor, Integer rowDivisor);
  // The cell leaves the grid for the record that keeps it, and comes back.
  void DetachItems(TRFUndoInfo* keeper);
  // Before the cell leaves the grid: the live-spelling thread must not stay in it.
  void TellSpellingItGoes();
  void ReattachItems();
  // Measures of layout: the narrowest width (scaled to the device with a resolution), the height of the
  // content or BestHeight, and the shift of the content by the vertical alignment.
  Integer GetMinWidth(const TRFScreenDeviceRes* res);
  Integer GetContentHeight(bool ignoreContent);
  Integer GetExtraVOffs();
  void SetBackgroundImageProp(TGraphic* graphic) { SetImage(graphic); }
  void SetBackgroundStyleProp(TRFItemBackgroundStyle style) { SetStyle(style); }

  Integer GetWidth() override;
  Integer GetHeight() override;
  // The cell's colour, else what its table shows under it.
  TColor GetColor() override;
  // Where the cell's content lies in its table's document: the table's place there, the cell's rectangle,
  // the padding and the shift of its vertical alignment; the offsets are those of the visible area.
  void GetOrigin(Integer& x, Integer& y) override;
  Integer GetHOffs() override;
  Integer GetVOffs() override;
  TRFOptions GetOptions() override;
  // The table's item number and the cell's row and column.
  void GetParentInfo(int& itemNo, TRFSubDocLocation*& location) override;
  TRFSeqList* GetSeqList(bool create) override;
  TRFMarkerList* GetMarkerList(bool create) override;
  bool PageBreaksAllowed() override { return false; }
  // The outer documents' hint, with the cell's Hint for items that have none.
  void GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint, AnsiString& hint) override;
  // Controls in the cell report to the outermost document; while an undo record keeps the cell, to its document.
  void ControlAction(int action, TCustomRFItemInfo* item, int itemNo) override;
  // Items of the cell are reported by the table's document; while an undo record keeps the cell, by its document.
  // The table may be going: its document is found through the row.
  void ItemAction(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text) override;
  // A cell of a table nested in this cell is edited in place: this cell becomes its table's active cell and
  // stands for that cell (its selection is copied, for one).
  void SetInplaceEditedCell(TCustomRFFormattedData* inner, TCustomRFItemInfo* table) override;
  void ReleaseInplaceEditedCell(TCustomRFFormattedData* inner) override;
  // A deselection that keeps no item inside the cell ends the cell's in-place editing in its table's document.
  void Deselect(bool makeEvent) override;
  TCustomRFData* GetInplaceEditedData() override { return editedInner_; }
  TCustomRFItemInfo* GetInplaceEditedItem() override { return editedInnerTable_; }

 private:
  TRFTableStoreSubRFData location_;
  // The cell of a nested table edited in place, and that table.
  TCustomRFFormattedData* editedInner_ = nullptr;
  TCustomRFItemInfo* editedInnerTable_ = nullptr;
  // The formatted document holding the table and the content's top-left corner in the visible area of
  // its control; false while the table lies in no formatted document.
  bool GetContentClientCoords(TCustomRFFormattedData*& document, Integer& x, Integer& y);
  TBytes SaveContent();
  void LoadContent(const TBytes& data);
};

// One row: its cell slots (a cell, or none where a merged cell covers the slot).
class TRFTableRow : public TRFDataList {
  QZ_CLASS(TRFTableRow, TRFDataList)

 public:
  TRFTableRow(TRFTableRows* rows, int cellCount);
  // The cells go while the row still names its table and document: they report their items there.
  ~TRFTableRow() override { Clear(); }
  TRFTableRows* Rows;
  TRFCellVAlign VAlign = rfcTop;
  bool PageBreakBefore = false;

  TCustomRFData* GetContainingDocument() override;
  TRFTableCellData* GetCell(int col) const { return static_cast<TRFTableCellData*>(Get(col)); }
  // The column of the cell; -1 when the row does not hold it.
  int IndexOfCell(TRFTableCellData* cell) const { return IndexOf(cell); }
  // Puts the cell (or none) into the slot without freeing what was there; the cell's row becomes this one.
  void SetCell(int col, TRFTableCellData* cell);
  void InsertCell(int col, TRFTableCellData* cell);
  void InsertNewCell(int col) { InsertCell(col, new TRFTableCellData(this)); }
  void InsertNilSlot(int col) { Insert(col, nullptr); }
  // Over the cells that span no rows: the greatest BestHeight, and the greatest content height (10 for 0).
  Integer GetBestHeight() const;
  Integer GetContentHeight(bool ignoreContent) const;
  // Whether a cell of this row (rowIndex) ends at or before row firstRow + count - 1.
  bool HasCellEndingWithin(int rowIndex, int firstRow, int count) const;
};

class TRFUndoMerge;

// The rows of one table and the grid operations.
class TRFTableRows : public TRFList {
  QZ_CLASS(TRFTableRows, TRFList)

 public:
  explicit TRFTableRows(TRFTableItemInfo* table) : Table(table) {}
  TCustomRFData* HoldingDocument = nullptr;
  TRFTableItemInfo* Table;

  TRFTableRow* GetRow(int index) const { return static_cast<TRFTableRow*>(Get(index)); }
  int RowCount() const { return Count(); }
  int ColCount() const { return Count() ? GetRow(0)->Count() : 0; }
  bool Empty() const { return ColCount() == 0; }
  TRFTableCellData* Cell(int row, int col) const { return GetRow(row)->GetCell(col); }
  // The cell that covers the slot, with its own row and column; ERichFlowError "Internal error" when
  // nothing covers it.
  TRFTableCellData* GetMainCell(int row, int col, int& mainRow, int& mainCol) const;
  void Reset(int rowCount, int colCount);
  TRFTableRow* InsertNewRow(int index, int colCount);

  void InsertRows(int index, int count, int copyIndex, bool divideHeights);
  void InsertCols(int index, int count, int copyIndex, bool divideWidths);
  void DeleteRows(int index, int count, bool heightReduction);
  void DeleteCols(int index, int count, bool widthReduction);
  void MergeCells(int topRow, int leftCol, int colsSpanned, int rowsSpanned, bool allowEmptyRowsCols,
                  bool setBestWidth);
  void SetSpan(int itemNo, int row, int col, Integer value, bool spansColumns);
  void ChangeEmptyCellStyles(int itemNo, int row, int col, Integer styleNo, Integer paraNo);

  // Primitives; they record nothing.
  void SplitCellHorz(int row, int col, int newRow, bool heightReduction);
  void SplitCellVert(int row, int col, int newCol, bool widthReduction);
  void JoinCellHorz(int row, int col, int newRow, Integer prevBestHeight);
  void JoinCellVert(int row, int col, int newCol, Integer prevBestWidth);
  void SpreadCell(int row, int col, int span);
  void UnspreadCell(int row, int col, int span);
  void FreeCells(int row, int col, int colCount, int rowCount);
  void CreateCells(int row, int col, int colCount, int rowCount);
  void InsertNilSlots(int row, int col, int colCount, int rowCount);
  void DeleteSlots(int row, int col, int colCount, int rowCount);
  // Takes rows (columns) out into the list, their cells kept by keeper (freed without one), and back.
  void RemoveRows(int index, int count, TList* list, TRFUndoInfo* keeper);
  void RestoreRows(int index, TList* list);
  void RemoveCols(int index, int count, TList* list, TRFUndoInfo* keeper);
  void RestoreCols(int index, int count, TList* list);
  // Merges the rectangle into its top-left cell; the other cells are kept by the record (freed without one).
  void DoMerge(int row, int col, int colsSpanned, int rowsSpanned, bool setBestWidth, TRFUndoMerge* record);
  void UndoMerge(int row, int col, Integer prevBestWidth, TRFList* mergedItems, int oldRowsSpanned,
                 int oldColsSpanned);
  TRFHTMLLength CalcMergedBestWidth(int row, int col, int colsSpanned, int rowsSpanned) const;
  // Empties the cells at (rows[i], cols[i]): in place without a record, else new empty cells with the same
  // attributes take the slots while the old ones go into the list, kept by the record; and back.
  void ClearCells(TList* list, const TRFIntegerList& rows, const TRFIntegerList& cols, TRFUndoInfo* record);
  void RestoreClearedCells(TList* list, const TRFIntegerList& rows, const TRFIntegerList& cols);
  // Column measures over the cells that start in the column and span no other.
  Integer GetMinColWidth(int col, const TRFScreenDeviceRes* res) const;
  Integer GetPixelColWidth(int col) const;
  Integer GetPercentColWidth(int col, Integer total) const;
  // Also a cell of a percent width spanning several columns makes the column it ends in a percent column.
  bool IsPercentCol(int col) const;

 private:
  bool CanMergeCells(int row, int col, int colsSpanned, int rowsSpanned, bool allowEmptyRowsCols) const;
  struct TLines;
  // Cells spanning across the place where count lines go in grow over them; the cross positions they cover.
  std::vector<bool> GrowSpansAcross(const TLines& lines, int itemNo, int index, int count);
  void DeleteLines(const TLines& lines, int index, int count, bool reduction);
  void RemoveLines(const TLines& lines, int itemNo, int index, int count);
  // After deleting columns (rows): a row (column) in which no cell starts any more goes, and the spans
  // across it get shorter.
  void CutEmptyLines(const TLines& lines, int itemNo);
  // Whether a cell starts in the line outside cross positions first .. last.
  bool HasMainCellOutside(const TLines& lines, int line, int first, int last) const;
  void SplitCell(const TLines& lines, int row, int col, int newLine, bool reduction);
  void JoinCell(const TLines& lines, int row, int col, int newLine, Integer prevBest);
  TRFEditRFData* UndoData(int itemNo) const;
};

// The computed sizes of one layout of the table.
class TRFTableItemFormattingInfo : public TObject {
  QZ_CLASS(TRFTableItemFormattingInfo, TObject)

 public:
  TRFIntegerList ColWidths, ColStarts, RowHeights, RowStarts;
  Integer TableWidth = 0, TableHeight = 0;
  void Clear();
};

class TRFTablePrintPart;
class TCellPtblRFData;

// What the table's component stream holds: a rectangle of the grid, and whether only the selected cells
// keep their content. A printed part writes its heading rows in front of its rows, and each cell the part
// of its printed document on page CellPageNo (nothing when 0; the whole cell without a printed document).
struct TRFTableStreamSaveInfo {
  int StartRow = 0, StartCol = 0, RowCount = 0, ColCount = 0;
  bool SelectionOnly = false;
  const TRFTablePrintPart* Part = nullptr;
  int HeadingRows = 0;
  Integer CellPageNo = 1;
  TCellPtblRFData* CellPrintData = nullptr;
};

// The table item.
class TRFTableItemInfo : public TRFFullLineItemInfo, public TRFItemBackgroundHolder {
  QZ_CLASS(TRFTableItemInfo, TRFFullLineItemInfo)

 public:
  TRFTableItemInfo() : TRFTableItemInfo(1, 1, nullptr) {}
  TRFTableItemInfo(int rowCount, int colCount, TCustomRFData* document);
  ~TRFTableItemInfo() override;

  // Published.
  TRFTableOptions Options{rftoEditing, rftoRowSizing, rftoColSizing, rftoRowSelect, rftoColSelect};
  TRFTablePrintOptions PrintOptions{rftoHalftoneBorders, rftoRowsSplit};
  TRFHTMLLength BestWidth = 0;
  TColor Color = clWindow;
  Integer HeadingRowCount = 0;
  AnsiString TextRowSeparator = "\r\n", TextColSeparator = "\r\n";
  Integer BorderWidth = 0;
  TColor BorderColor = clWindowText, BorderLightColor = clBtnHighlight;
  TRFTableBorderStyle BorderStyle = rftbRaised;
  Integer BorderVSpacing = 2, BorderHSpacing = 2;
  TOwned<TRFBooleanRect> VisibleBorders{new TRFBooleanRect};
  Integer CellBorderWidth = 0;
  TColor CellBorderColor = clWindowText, CellBorderLightColor = clBtnHighlight;
  Integer CellHPadding = 1, CellVPadding = 1;
  TRFTableBorderStyle CellBorderStyle = rftbLowered;
  Integer VRuleWidth = 0;
  TColor VRuleColor = clWindowText;
  Integer HRuleWidth = 0;
  TColor HRuleColor = clWindowText;
  Integer CellVSpacing = 2, CellHSpacing = 2;
  bool VOutermostRule = false, HOutermostRule = false;
  TRFCellEditingEvent OnCellEditing;
  TRFCellEndEditEvent OnCellEndEdit;
  TRFTableDrawBorderEvent OnDrawBorder;

  TOwned<TRFTableRows> Rows;
  TOwned<TRFTableItemFormattingInfo> FormattingInfo{new TRFTableItemFormattingInfo};
  TRFTableStates StateFlags;
  int CachedItemNo = -1;
  AnsiString BackgroundImageFileName;
  int FocusedRow = -1, FocusedCol = -1, ActiveRow = -1, ActiveCol = -1;
  int BusyCount = 0;

  static void Publish(TPublisher<TRFTableItemInfo>& p);
  void DefineProperties(TFiler* filer) override;

  int RowCount() const { return Rows->RowCount(); }
  int ColCount() const { return Rows->ColCount(); }
  TRFTableCellData* Cells(int row, int col) const;
  // The row and column of a cell of the grid; -1, -1 for another object.
  void FindCell(const TRFTableCellData* cell, int& row, int& col) const;
  Integer GetCellPadding() const;
  // Both paddings, each as its own property.
  void SetCellPadding(Integer value);
  // A published ordinal property by name: in an editable document as one undo group (the cell editor's
  // groups go first), otherwise stored.
  void SetIntProperty(const AnsiString& name, Integer value, bool changesSize, bool changesWidth);
  // The picture behind the table, undoable in an editable document.
  void SetBackgroundImage(TGraphic* graphic);
  // While a property changes through undo or the undoable assignment, setters store only.
  void BeforeUndoChangeProperty() override;
  void AfterUndoChangeProperty() override;

  // Structure editing; bad indexes raise "Invalid row or column index".
  // Editing ends and the cell selection goes; select: the new rows (columns) are selected.
  void InsertRows(int index, int count, int copyIndex, bool select = false);
  void InsertCols(int index, int count, int copyIndex, bool select = false);
  // Editing ends and the cell selection goes; in an editor the cell editor opens again, with the caret at the
  // start, on the cell edited before (moved with the lines) or else on the first cell of the first deleted
  // row (column), kept inside the grid.
  void DeleteRows(int index, int count, bool heightReduction);
  void DeleteCols(int index, int count, bool widthReduction);
  // A refused merge beeps and changes nothing.
  void MergeCells(int topRow, int leftCol, int colsSpanned, int rowsSpanned, bool allowEmptyRowsCols);

  // Undoable cell attributes (itemNo -1: the table finds its own number).
  void SetCellIntProperty(int itemNo, const AnsiString& name, Integer value, int row, int col, bool changesSize,
                          bool changesWidth);
  void SetCellStrProperty(int itemNo, const AnsiString& name, const AnsiString& value, int row, int col);
  void SetCellBestWidth(TRFHTMLLength value, int row, int col) {
    SetCellIntProperty(-1, "BestWidth", value, row, col, true, true);
  }
  void SetCellBestHeight(Integer value, int row, int col) {
    SetCellIntProperty(-1, "BestHeight", value, row, col, true, false);
  }
  void SetCellBackgroundImageFileName(const AnsiString& value, int row, int col) {
    SetCellStrProperty(-1, "BackgroundImageFileName", value, row, col);
  }
  void SetCellHint(const AnsiString& value, int row, int col) { SetCellStrProperty(-1, "Hint", value, row, col); }
  void SetCellVisibleBorders(int itemNo, bool left, bool top, bool right, bool bottom, int row, int col);
  void SetCellBackgroundImage(TGraphic* graphic, int row, int col);
  void AssignCellAttributes(int itemNo, int row, int col, TRFTableCellData* source, bool withSizes,
                            Integer colDivisor, Integer rowDivisor);

  // Derived values.
  // The colour a cell shows: its own, the table's, the paragraph's background, the document's.
  TColor GetCellColor(TRFTableCellData* cell);
  TColor GetCellRTFColor(const TRFTableCellData* cell) const { return cell->Color != clNone ? cell->Color : Color; }
  bool IsCellTransparent(TRFTableCellData* cell);
  TColor GetTableColor(bool askDocument);
  int GetOwnItemNo();
  bool InEditableDocument() const;
  bool UndoEnabled() const;
  int GetUndoItemNo();
  void RequestWidthRecalc() { StateFlags.Include(rftsNeedsWidthRecalc); }
  // The end of every structure and cell attribute change: widths measured again, live spelling from the table.
  void StructureChanged() {
    RequestWidthRecalc();
    RestartSpelling();
  }
  // Beeps when the document's style sheet allows sounds.
  void Beep() const;

  // Services. Screen pixels to device pixels while a printing resolution is set.
  const TRFScreenDeviceRes* PrintRes = nullptr;
  // While a table prints: its rectangle on the canvas, and the cell whose document is being drawn with
  // that cell's rectangle (none between cells).
  TRect PrintedTableRect{};
  const TRFTableCellData* PrintedCell = nullptr;
  TRect PrintedCellRect{};
  Integer ScaleX(Integer value) const { return PrintRes ? RFScreenToDeviceX(value, *PrintRes) : value; }
  Integer ScaleY(Integer value) const { return PrintRes ? RFScreenToDeviceY(value, *PrintRes) : value; }
  // The next cell from (row, col) in a direction: 0 left, 1 up, 2 right, 3 down, 6 next and 7 previous in
  // reading order; false when there is none (with a beep unless silent). Going on after the last cell
  // appends a row copying the last one when allowAppend and the table is in an editor that allows it.
  bool GetNeighbourCell(int& row, int& col, int direction, bool allowAppend, bool silent);
  // The active cell -1, -1 outside the grid, else moved to the main cell of its slot.
  void ValidateActiveCell();
  // The document lets the active cell go as its cell edited in place; no cell is active then.
  void ReleaseActiveCell();
  // A cell edited in place that lies among the selected cells keeps no text selection of its own: the
  // document lets it go.
  void ReleaseSelectedEditedCell(TCustomRFFormattedData* document);
  bool HeadingRowsAreSeparate() const;
  // Whether a row from first (-1: after the heading rows) to last (-1: the last) breaks the page before it.
  bool HasPageBreakInRows(int first = -1, int last = -1) const;
  // The editor of the document holding the table, which allows its changes (none outside an editor).
  TCustomRichFlowEdit* ChangeEditor() const;

  // The item.
  bool QueryBool(int n) const override;
  bool QueryBoolInContext(int, TRFStyle*) const override { return false; }
  void AttachToDocument(TCustomRFData* document, AnsiString& text) override;
  // The first attach to a document numbers the sequence fields and list markers of the cells.
  void AfterAttach(TCustomRFData* document, int index) override;
  void AfterLoading(int format) override;
  // Items imported into a document: the cells' sequence fields and list markers are numbered there.
  void InsertedNotify(int reason) override;
  void DetachFromDocument(TCustomRFData* document) override;
  void ReattachToDocument(int index, TCustomRFData* document) override;
  bool SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value) override;
  bool GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const override;
  int GetRFFExtraPropertyCount() const override;
  void SaveRFFExtraProperties(TStream* stream) const override;
  void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const override;
  // A printed part: its heading rows and its rows, each cell with what is printed of it on that page.
  void SaveRFFPart(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev,
                   TRFMultiDrawItemPart* part) const override;
  bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                   bool utf8) override;
  AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const override;
  // The table element; cells write their content with the document writer that is running (css: the
  // style-sheet flavour).
  void SaveToHTML(TStream* stream, TCustomRFData* document, bool css, TRFHTMLSaveOptions options,
                  const TRFHTMLSaveContext& context) const override;
  // The table's colours, its cells' and their contents' into the RTF colour table.
  void FillRTFTables(TRFColorList* colors) const override;
  // The rows with their cell definitions and the cells' contents at the nesting level.
  void SaveRTF(TStream* stream, TCustomRFData* document, TRFColorList* colors, int level,
               double twipsPerPixel) const override;
  // The border words of a row (prefix "tr") or a cell ("cl"); nothing for a width of 0.
  static void SaveRTFBorders(TStream* stream, TRFColorList* colors, double twipsPerPixel, TRFTableBorderStyle style,
                             Integer width, TColor color, const char* prefix, const TRFBooleanRect* visibleBorders,
                             TColor lightColor);
  void FlagUsedStyles(TRFStyleUsage& usage) const override;
  void RemapStyleNumbers(const TRFStyleRenumbering& map) override;
  TCustomRFData* GetSubDocument(int& state, bool forward) override;

  // ---- styles of cells and the selected cells as a selection of the document ----
  bool HasPartialSelection() override { return StateFlags.Contains(rftsCellsSelected); }
  // The document's clearing of the partially selected item: an open cell editor stays (its own press made the
  // table that item).
  void ClearPartialSelection() override { ClearSelectedState(); }
  void InplaceCellReleased() override { ActiveRow = ActiveCol = -1; }
  void ApplyStyleConversionToSubDocs(Integer userData, bool selectedOnly, int mode) override {
    ApplyStyleToCells(userData, selectedOnly, mode);
  }
  // A style operation of the editor (mode as the editor's: 0 paragraph style, 1 text style, 2 and 3 their
  // conversion events, 4 and 5 paragraph and text style templates) on every cell, or on the selected ones,
  // that OnCellEditing allows; one undo record holds the cells' groups. False when nothing was done.
  bool ApplyStyleToCells(Integer param, bool selectedOnly, int mode);
  // An editor outside any window over the root editor's settings, for work on cell contents.
  TCustomRichFlowEdit* CreateTemporalEditor();
  // The selected cells as the table's RFF record (the rectangle of the selection, the cells outside the
  // selection without content) and as text (the selected cells row by row).
  void SaveRFFSelection(TStream* stream, TCustomRFData* document) const override;
  void SaveTextSelection(TStream* stream, TCustomRFData* document, bool unicode) const override;
  // Set while a part of the grid is written.
  TRFTableStreamSaveInfo* SaveInfo = nullptr;
  TRFTableStreamSaveInfo SavedPart() const {
    return SaveInfo ? *SaveInfo : TRFTableStreamSaveInfo{0, 0, RowCount(), ColCount()};
  }
  // The rows written, in order: the heading rows written in front, then the rectangle's.
  std::vector<int> SavedRows() const;
  // The record written with part as SaveInfo.
  void SaveRFFWith(TRFTableStreamSaveInfo& part, TStream* stream, TCustomRFData* document, int paraNo,
                   bool forceSameAsPrev) const;
  // While a printed part is written: the page and printed document of the cell of (mainRow, mainCol)
  // written in row.
  void SetPrintedCell(int row, int mainRow, int mainCol);

  // The cells of the component stream ("C") and the row lists.
  void WriteCells(TWriter* writer);
  void ReadCells(TReader* reader);

  // Layout. The narrowest width of the table (device pixels with a resolution; BestWidth values count when
  // useBestWidths), whether every column has a pixel width of its own, and the width of borders and
  // spacing around the columns.
  Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const override;
  Integer CalcMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, bool useBestWidths);
  bool AllColumnsFixed() const;
  Integer GetHorzOverhead() const;
  // The table's size, its column widths and positions, row heights and positions and the cell rectangles
  // into info for the available width; nothing changes when the width asked for is the one stored and
  // forceCells is false.
  void FormatTable(Integer availableWidth, TRFTableItemFormattingInfo* info, TCanvas* canvas, bool forceCells,
                   bool reformatEditor);
  // Steps of FormatTable: columns and the cells' Left and Width; rows and the cells' Top and Height; a
  // cell spanning rows makes them high enough for its content.
  void PlaceColumns(TRFTableItemFormattingInfo* info);
  void PlaceRows(TRFTableItemFormattingInfo* info);
  void GrowSpannedRows(TRFTableItemFormattingInfo* info, int row, int col, Integer need);
  // The first half of FormatTable: the table width and the column widths; false when nothing changes.
  bool FormatColumns(Integer availableWidth, TRFTableItemFormattingInfo* info, TCanvas* canvas, bool forceCells);

  // The table in its document: laid out for the width its line gives it (from scratch after a change of
  // its structure), its size from the screen layout, the cell document under a point, the top of row n
  // (the table's height after the last).
  void MeasureForDocument(Integer availableWidth, TRFDrawLineInfo* drawItem, int reformatFlag, int resizeFlag,
                          Integer& descent, Integer& xShift, const TRFScreenDeviceRes* res, TCustomRFData* document,
                          TCanvas* canvas, bool printing) override;
  Integer GetWidth() const { return FormattingInfo->TableWidth; }
  Integer GetHeight() const { return FormattingInfo->TableHeight; }
  TCustomRFData* GetSubDocAt(Integer x, Integer y) override;
  Integer GetSoftPageBreakY(Integer row) const override;
  // The focus among the controls in the cells, cell by cell in reading order from the focused cell.
  bool FindNextFocus(bool goForward, TCustomRFData*& data, int& itemNo) override;
  bool OwnsControl(TControl* control) override;
  void ClearFocus() override;
  // The cell becomes the one its document shows as edited in place, its own selection kept; in an editor
  // its cell editor opens (StartEditingCell).
  void ActivateCell(int row, int col);
  // In a viewer the document shows the cell as edited in place; in an editor (with rftoEditing, or forced)
  // the cell editor opens with the caret at the start, after the cell holding a nested table opened its own.
  void StartEditingCell(int row, int col, bool forced);
  // The caret arriving from the left (right) edits the first (last) cell, from above (below) the first
  // (last) row's cell under x; false without rftoEditing.
  bool EnterItem(int direction, Integer x) override;
  // Shift with an arrow moves the far corner of the selected cells by one, inside the grid.
  void PartialSelectionKey(Word key) override;
  void ChildSelected(TRFSubDocLocation* location) override;
  // The cells' hyperlinks, cell by cell, numbered on from the document's; the cell editor numbers those of
  // the edited cell in its own document.
  void BuildOwnJumps(TRFList* list, int& jumpNo) override;
  // Painting. The table's corner (left, top) and clipRect are document coordinates, the shifts are
  // subtracted for the canvas. The corner is remembered as the origin of the cells.
  void PaintFullLine(Integer left, Integer right, Integer yShift, Integer xShift, const TRFDrawLineInfo* drawItem,
                     TRFStyle* style, TRFItemDrawStates state, TCanvas* canvas, Integer top) const override;
  void PaintTable(Integer left, Integer top, Integer xShift, Integer yShift, const TRect& clipRect,
                  TRFTableItemFormattingInfo* info, TRFColorMode colorMode, bool printing, TRFStyle* style,
                  TRFItemDrawStates flags, TCanvas* canvas);
  // One border rectangle in canvas coordinates (row and col -1 for the table's own); clipRect on the canvas.
  void DrawBorder(TCanvas* canvas, Integer left, Integer top, Integer right, Integer bottom, Integer width,
                  TColor lightColor, TColor color, TColor backgroundColor, TRFTableBorderStyle style, bool showGrid,
                  bool editing, bool printing, const TRect& clipRect, TRFBooleanRect* visibleBorders, int row,
                  int col, TRFColorMode colorMode);
  Integer PaintLeft = 0, PaintTop = 0;

  // Printing: the printed draw item with a document per cell, the layout of the printed table from the
  // cells' printed documents, a printed table or one part of it, and the cells' soft page breaks.
  TRFDrawLineInfo* CreatePrintDrawItem(TCustomRFData* document, const TRFScreenDeviceRes& res) override;
  void FormatForPrinting(Integer availableWidth, TRFTablePrintInfo* printInfo, TCanvas* canvas);
  void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
             const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
             TRFColorMode colorMode, TCustomRFData* document) override;
  // What lies behind an item printed through an image, into a bitmap of screen pixels where itemRect is
  // the printed table: the table's colour and picture (mode 0: nothing) and, except in mode 1, the printed
  // cell's own colour and picture.
  void PrintBackground(TCanvas* canvas, const TRect& rect, int part, TRFColorMode colorMode,
                       const TRect& itemRect) const override;
  void ClearOwnSoftPageBreaks() override;

  // Cell selection: a rectangle from the start cell to the start plus the offsets.
  int SelStartRow = -1, SelStartCol = -1, SelRowOffs = 0, SelColOffs = 0;
  bool MouseSelecting = false;
  void SelectCells(int startRow, int startCol, int rowOffs, int colOffs);
  void SelectCols(int startCol, int count) { SelectCells(0, startCol, RowCount() - 1, count - 1); }
  void SelectRows(int startRow, int count) { SelectCells(startRow, 0, count - 1, ColCount() - 1); }
  // Ends cell editing and the cell selection; the active cell is released.
  void ClearCellSelection();
  bool StartCellSelection(int row, int col, bool fromKeyboard);
  bool IsCellSelected(int row, int col);
  // The rectangle of the two corner cells; the full one also holds every cell on its edges. Without a
  // selection, with useEditor, the edited cell.
  bool GetSelectionBounds(bool useEditor, int& topRow, int& leftCol, int& colCount, int& rowCount);
  bool GetFullSelectionBounds(bool useEditor, int& topRow, int& leftCol, int& colCount, int& rowCount);
  void UpdateSelectedStates();

  // The mouse, in table coordinates. Hit tests: the cell under a point (the last hit cached), the border
  // between columns (rows) near a coordinate (0 the outer one before the first, ColCount after the last;
  // -1 none) with the start of the column before it and the border's middle, and the column (row) whose
  // content holds a coordinate.
  int HitRow = -1, HitCol = -1;
  bool GetCellAt(Integer x, Integer y, int& row, int& col);
  bool FindCellAt(Integer x, Integer y, int& row, int& col);
  int GetColBorderAt(Integer x, Integer& prevStart, Integer& borderX) const;
  int GetRowBorderAt(Integer y, Integer& prevStart, Integer& borderY) const;
  int GetColAt(Integer x) const;
  int GetRowAt(Integer y) const;
  bool IsOnCellContent(const TRFTableCellData* cell, Integer x, Integer y) const;
  // A dropped border: newWidth (newHeight) from the column's (row's) start to the border, as one undo group.
  // keepTotal: the next column gives up what this one takes.
  void ResizeColumn(int col, Integer newWidth, bool keepTotal);
  void ResizeRow(int row, Integer newHeight);
  // The cell editor closes, and the document lets go of the mouse capture and the mouse item the table holds.
  void ReleaseFromDocument();
  // The cell's item under the mouse (table coordinates) gets the move: it shows its hint.
  void CellItemMouseMove(TRFTableCellData* cell, TShiftState shift, Integer x, Integer y);
  // Whether the selected cells may be emptied: rftoEditing, and no protected content in them.
  bool CanClearSelectedCells() override;
  // Empties the selected cells that OnCellEditing allows, as one undo group; false when the editor refused.
  bool ClearSelectedCells() override;
  // Live spelling goes on from the table.
  void RestartSpelling();
  // Mouse events on the table, in table coordinates: cell content gets them, borders select rows and
  // columns or start a resize (the document's mouse capture draws the line), cells start a cell selection.
  // The document is the formatted one that holds the table.
  bool ItemMouseMoveAt(TShiftState shift, Integer x, Integer y, int itemNo, TCustomRFData* document) override;
  bool ItemMouseDownAt(TMouseButton button, TShiftState shift, Integer x, Integer y, int itemNo,
                       TCustomRFData* document) override;
  bool ItemMouseUpAt(TMouseButton button, TShiftState shift, Integer x, Integer y, int itemNo,
                     TCustomRFData* document) override;
  void DrawResizeLine(TCustomRFFormattedData* document, int button, Integer y, Integer x);
  // A drag of a border: 1 + the column (row) before it, that column's start, the border minus the mouse at
  // the press, and the mouse at the press.
  int ResizeIndex = 0;
  Integer ResizeStart = 0, ResizeOffset = 0, ResizeDownPos = 0;

  // Cell editing: the editor laid over the edited cell (at most one), the state saved while it is closed
  // around a resize or a cell selection, the minimal widths when editing began and the table's place in
  // the client area of its document's control.
  TRFTableInplaceEdit* CellEditor = nullptr;
  struct TSavedEditorState {
    bool Valid = false;
    int StartItem = -1, StartOffs = 0, EndItem = -1, EndOffs = 0;
    int Row = -1, Col = -1;
  } SavedEditorState;
  Integer CachedMinItemWidth = 0, CachedEditorMinWidth = 0;
  Integer ClientX = 0, ClientY = 0;
  // Opens the editor on a cell (itemNo -1: the table's own number), moving the cell's items into it.
  void CreateInplaceEditor(int itemNo, int row, int col, bool enableJumps, bool caretAtStart, bool caretAtEnd,
                           bool forMouse, bool noEvent);
  // Frees the editor; with notify the document first releases the edited cell.
  void DestroyInplaceEditor(bool notify);
  // From the editor's destructor: its undo goes to the outer editor, its items back into the cell.
  void EndEdit(bool clearing);
  // The editor's undo and redo groups into the outer lists as one cell-modify record each; one that joins a
  // group kept open (group mode) is undone with that group.
  void TransferUndo(bool final);
  void SaveInplaceUndo() override { TransferUndo(false); }
  void SaveEditorState();
  void CloseEditorSaving();
  void ReopenSavedEditor();
  void RefreshSavedState();
  void PlaceEditor(Integer left, Integer top, Integer width, Integer height);
  void PlaceEmbeddedControls(Integer x, Integer y, bool reformatted) override;
  // The editor's change callback: the table follows the size of the editor's content (FollowEditorSize),
  // then the outer document changes.
  void EditorChanged(bool clearRedo);
  void FollowEditorSize();
  // A press on a cell of an editable table: the cell's editor opens (unless open) and takes the press.
  bool EditCellByMouse(TMouseButton button, TShiftState shift, Integer x, Integer y, int row, int col, int itemNo);
  // While the table is laid out the editor takes the width of its cell; a pass that reformats editors
  // reformats it when the width stayed.
  void FormatEditedCell(TRFTableCellData* cell, bool reformatEditor);
  // Handlers of the editor's events: its hyperlink-mouse presses and releases go to the outer control as
  // posted events, its mouse moves and the drags over it to the outer control's handlers (in the outer
  // control's coordinates).
  void EditorRFMouseDown(TCustomRichFlow* sender, TMouseButton button, TShiftState shift, Integer itemNo, Integer x,
                         Integer y);
  void EditorRFMouseUp(TCustomRichFlow* sender, TMouseButton button, TShiftState shift, Integer itemNo, Integer x,
                       Integer y);
  void EditorMouseMove(TObject* sender, TShiftState shift, int x, int y);
  void EditorDragOver(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept);
  void EditorDragDrop(TObject* sender, TObject* source, int x, int y);
  bool OwnsInplaceEditor(TWinControl* editor) const { return editor && editor == (TWinControl*)CellEditor; }

 private:
  struct TPaintRun;
  TCustomRFFormattedData::TRFMouseCaptureHandler ResizeHandler();
  void PaintCell(const TPaintRun& run, int row, int col, Integer cellLeft, Integer cellTop);
  // A table's or a cell's colour and picture over rect of the area areaRect: the picture scaled to the
  // device (what lies behind a transparent one from printData) or at screen size, else the colour.
  void PaintItemBackground(const TRFItemBackgroundHolder& holder, TCanvas* canvas, const TRect& rect,
                           const TRect& areaRect, TColor color, bool scaled, TRFPageBackPainter* printData,
                           int part) const;
  // A colour as printed: white with rftoWhiteBackground, else as the colour mode shows it; none stays none.
  TColor PrintedBackColor(TColor color, TRFColorMode colorMode) const;
  // A cell's rectangle grown under its borders with rftoCellBelowBorders.
  TRect CellBackRect(const TRect& rect) const;
  // The rules over the table's rectangle: between the columns (their starts relative to the table), above
  // each of the rows that start at rowStarts, the outermost ones (the top one only with topRule).
  void PaintRules(TCanvas* canvas, const TRect& table, const TRect& clip, const TRFIntegerList& colStarts,
                  const std::vector<Integer>& rowStarts, bool topRule);
  bool NeighbourBorderCovers(int row, int col, int side) const;
  // Whether the cell editor over the cell holds more than it shows (its cell is hatched behind it).
  static bool EditorOverflows(TRFTableCellData* cell);
  bool EditingAllowed() const;
  TCustomRFFormattedData* FormattedDocument() const;
  // The cell an editor edits; none without.
  TRFTableCellData* FindEditedCell(int& row, int& col) const;
  // The cell selection cleared and the active cell released, an open editor left open.
  void ClearSelectedState();
  // Drops a selection whose corners are gone (outside the grid); whether a cell selection is in force.
  bool NormalizeSelection();
  bool GetEditedCellBounds(int& topRow, int& leftCol, int& colCount, int& rowCount) const;
  // Before deleting count rows (columns) at index: editing and the cell selection end; the cell to edit
  // afterwards (the edited one moved over the deleted lines, else the first cell of the first deleted line).
  void EndEditingForDelete(bool rows, int index, int count, int& row, int& col);
  void ReopenEditorAfterDelete(int row, int col);
  // After a resize: a full layout follows, the document changed, OnItemResize (kind 1 column, 0 row).
  void AfterResize(int kind, int index);
  int BorderAt(Integer pos, Integer extent, Integer outer, Integer inner, const TRFIntegerList& starts,
               Integer& prevStart, Integer& borderPos) const;
  struct TColumnRun;
  // Makes the columns under the spanned cell at (row, col) wide enough for a content width need: towards
  // equal widths (minimum mode) or in proportion, from the spare width (distribute).
  void WidenSpannedColumns(TColumnRun& run, int row, int col, Integer need, bool distribute, int maxKind,
                           int depth) const;
  void WidenForSpannedMinimums(TColumnRun& run);
  void SizeColumns(TColumnRun& run);
  void ShareSpareWidth(TColumnRun& run) const;
  void FormatCells(bool forceCells, bool reformatEditor);
  // Numbers the cells' sequence fields and list markers in the document, then passes each item on.
  void RegisterCellItems(const std::function<void(TRFTableCellData*, int)>& then);
  // While the table places its editor, the editor's changes do not lay the table out again.
  class TPlacingEditor {
   public:
    explicit TPlacingEditor(TRFTableStates& flags) : flags_(flags), was_(flags.Contains(rftsPlacingEditor)) {
      flags_.Include(rftsPlacingEditor);
    }
    ~TPlacingEditor() {
      if (!was_) flags_.Exclude(rftsPlacingEditor);
    }
    TPlacingEditor(const TPlacingEditor&) = delete;
    TPlacingEditor& operator=(const TPlacingEditor&) = delete;

   private:
    TRFTableStates& flags_;
    bool was_;
  };
  int structureDepth_ = 0;
  // The content offset of the edited cell when its editor opened; the editor is being freed.
  Integer editorOffset_ = 0;
  void PostEditorMouse(Byte event, TMouseButton button, TShiftState shift, Integer x, Integer y);
  bool editorDestroying_ = false;
  // One structure change, closed also when it fails: one undo group while the table is in an editor.
  class TChange {
   public:
    explicit TChange(TRFTableItemInfo* table);
    ~TChange();
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;

   private:
    TRFTableItemInfo* table_;
  };
  AnsiString HTMLCellBorderText(TColor color, TColor light) const;
  // The location of a table's or cell's picture in the HTML output; empty without a visible picture.
  AnsiString HTMLPictureLocation(TCustomRFData* document, const TRFItemBackgroundHolder* holder,
                                 const AnsiString& fileName, TColor color, int itemNo, TRFHTMLSaveOptions options,
                                 const TRFHTMLSaveContext& context) const;
  // After a stored property: an open cell editor follows the paddings and the colour.
  void PropertyStored(const AnsiString& name);
  void ChangeBackgroundImage(TRFItemBackgroundHolder* holder, TGraphic* graphic, int row, int col);
  bool PaddingsDiffer() const { return CellHPadding != CellVPadding; }
  bool PaddingsEqual() const { return CellHPadding == CellVPadding; }
  bool RowVAlignStored() const;
  bool RowPageBreakBeforeStored() const;
  friend class TRFTableSW;
  TRFEditRFData* EditData() const;
  void CheckCell(int row, int col) const;
};

// The object the table's component stream is written from and read into.
class TRFTableSW : public TComponent {
  QZ_CLASS(TRFTableSW, TComponent)

 public:
  explicit TRFTableSW(TRFTableItemInfo* table) : TComponent(nullptr), T(table) {}
  TRFTableItemInfo* T;

  static void Publish(TPublisher<TRFTableSW>& p);
  void DefineProperties(TFiler* filer) override;
};

// One written cell.
class TD : public TComponent {
  QZ_CLASS(TD, TComponent)

 public:
  TD() : TComponent(nullptr) {}
  TRFTableCellData* C = nullptr;
  static void Publish(TPublisher<TD>& p);
};

// ---- undo records ----

// Records of the table: the position of a change in the grid and the direction it was made in.
class TRFUndoTableInfo : public TRFUndoModifyItemProps {
  QZ_CLASS(TRFUndoTableInfo, TRFUndoModifyItemProps)

 public:
  bool RedoSide = false;

 protected:
  // The table at ItemNo of the document (EInvalidCast for another item).
  TRFTableItemInfo* Table(TRFEditRFData* data) const;
  // The record of the same class that undoes this undo, in the current destination; none without one.
  template <class T>
  T* Opposite(TRFEditRFData* data, bool changesSize, bool changesWidth) const;
};

// An ordinal or string property of a cell.
class TRFUndoModifyCellIntProperty : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoModifyCellIntProperty, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0;
  AnsiString PropName;
  Variant OldValue;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoModifyCellStrProperty : public TRFUndoModifyCellIntProperty {
  QZ_CLASS(TRFUndoModifyCellStrProperty, TRFUndoModifyCellIntProperty)
};

// Several ordinal properties of a cell (names and old values in order).
class TRFUndoModifyCellIntProperties : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoModifyCellIntProperties, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0;
  std::vector<std::pair<AnsiString, Integer>> OldValues;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoModifyVisibleBorders : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoModifyVisibleBorders, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0;
  bool Left = true, Right = true, Top = true, Bottom = true;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoModifyBackgroundImage : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoModifyBackgroundImage, TRFUndoTableInfo)

 public:
  ~TRFUndoModifyBackgroundImage() override { delete Image; }
  int Row = -1, Col = -1;
  TGraphic* Image = nullptr;  // owned
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoChangeEmptyCellStyles : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoChangeEmptyCellStyles, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0;
  Integer StyleNo = 0, ParaNo = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInsertTableRows : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoInsertTableRows, TRFUndoTableInfo)

 public:
  int Row = 0, Count = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInsertTableCell : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoInsertTableCell, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoSpreadOverEmptyCells : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoSpreadOverEmptyCells, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0, ColsSpanned = 1;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoSpan : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoSpan, TRFUndoTableInfo)

 public:
  bool SpansColumns = false;
  int Row = 0, Col = 0;
  Integer OldSpanValue = 1;
  void Undo(TRFEditRFData* data) override;
};

// A rectangle of slots whose cells were freed (or that got nil slots inserted).
class TRFUndoFreeEmptyCell : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoFreeEmptyCell, TRFUndoTableInfo)

 public:
  int Row = 0, Col = 0, ColCount = 0, RowCount = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoInsertEmptyCell : public TRFUndoFreeEmptyCell {
  QZ_CLASS(TRFUndoInsertEmptyCell, TRFUndoFreeEmptyCell)

 public:
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoCellSpitHorz : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoCellSpitHorz, TRFUndoTableInfo)

 public:
  bool HeightReduction = false;
  int Row = 0, Col = 0, NewRow = 0;
  Integer PrevBestHeight = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoCellSpitVert : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoCellSpitVert, TRFUndoTableInfo)

 public:
  bool WidthReduction = false;
  int Row = 0, Col = 0, NewCol = 0;
  Integer PrevBestWidth = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoDeleteRows : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoDeleteRows, TRFUndoTableInfo)

 public:
  ~TRFUndoDeleteRows() override;
  int Row = 0, Count = 0;
  TList Rows;  // the rows held, with their cells
  void Undo(TRFEditRFData* data) override;
};

// Records that hold cells (entries may be none); they free what they still hold.
class TCustomRFUndoWithCells : public TRFUndoTableInfo {
  QZ_CLASS(TCustomRFUndoWithCells, TRFUndoTableInfo)

 public:
  ~TCustomRFUndoWithCells() override;
  TList Cells;
};

class TRFUndoDeleteCols : public TCustomRFUndoWithCells {
  QZ_CLASS(TRFUndoDeleteCols, TCustomRFUndoWithCells)

 public:
  int Col = 0, Count = 0;
  void Undo(TRFEditRFData* data) override;
};

class TRFUndoCellsClear : public TCustomRFUndoWithCells {
  QZ_CLASS(TRFUndoCellsClear, TCustomRFUndoWithCells)

 public:
  TRFIntegerList Rows, Cols;
  void Undo(TRFEditRFData* data) override;
};

// A cell that a merge took from its slot, and how many of its items went to the merged cell.
class TRFUndoMergeItem : public TObject {
  QZ_CLASS(TRFUndoMergeItem, TObject)

 public:
  int Row = 0, Col = 0;
  TRFTableCellData* Cell = nullptr;
  int ItemCount = 0;
};

// The undo groups of one in-place editing of a cell: undoing reopens the cell editor, hands it the groups
// and lets it undo (or redo) one step. One that joined a group of the outer document (AtOnce) undoes all its
// groups with that group and leaves their opposite in the outer group that undoing fills.
class TRFUndoCellModify : public TRFCompositeUndo {
  QZ_CLASS(TRFUndoCellModify, TRFCompositeUndo)

 public:
  int Row = 0, Col = 0, CaretItem = 0, CaretOffset = 0;
  bool AtOnce = false;
  bool NeedsFullFormatNow() override { return true; }
  // the outer records performed after this one are formatted with the whole document
  bool NeedsRootFormat() override { return AtOnce; }
  void Undo(TRFEditRFData* data) override;

 private:
  void PerformAtOnce(TRFTableItemInfo* table, int groups, TRFUndoList* opposite);
};

class TRFUndoMerge : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoMerge, TRFUndoTableInfo)

 public:
  ~TRFUndoMerge() override;
  int Row = 0, Col = 0, OldColsSpanned = 1, OldRowsSpanned = 1, NewColsSpanned = 1, NewRowsSpanned = 1;
  TRFHTMLLength PrevBestWidth = 0;
  TRFList MergedItems;  // TRFUndoMergeItem
  void Undo(TRFEditRFData* data) override;
};

// The groups of a style operation applied to cells, per cell (rows, columns and group counts in order).
class TRFUndoMultiCellsModify : public TRFUndoTableInfo {
  QZ_CLASS(TRFUndoMultiCellsModify, TRFUndoTableInfo)

 public:
  ~TRFUndoMultiCellsModify() override { delete InnerList; }
  TRFIntegerList Rows, Cols, GroupCounts;
  TRFUndoList* InnerList = new TRFUndoList(nullptr);
  bool NeedsFormat() override { return true; }
  void Undo(TRFEditRFData* data) override;
};

// Start-up of the table unit: the item kind -60.
void RFTableStartup();

}  // namespace qz
