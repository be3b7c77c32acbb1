// The advanced string grid: cell graphics (check boxes, radio groups ...), its own cell drawing with bands
// and looks, typed cell access, hidden rows, the filter and the footer row, in-place editing with
// validation, the Enter advance, and the settings groups that stream with its form.
#pragma once

#include "grid/BaseGrid.h"
#include "grid/ExtGridSettings.h"
#include "grid/ExtUtil.h"
#include "grid/IntList.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/RichEdit.h"

#include <functional>
#include <memory>
#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EExtGridError, Exception);

class TExtStringGrid;
class TExtInplaceEdit;
class TReader;
class TWriter;
class TGridSpin;
class TGridEditBtn;
class TGridUnitEditBtn;
class TGridCombo;
class TGridCheckBox;
class TGridDatePicker;
class TGridButton;
class TExtRichEdit;
class TEditLink;
class TControlEdit;
class TControlCombo;
class TGridTransEdit;

// A hint window that shows its hint as HTML mini-markup, on a flat frame.
class THTMLHintWindow : public THintWindow {
  QZ_CLASS(THTMLHintWindow, THintWindow)

 public:
  using THintWindow::THintWindow;
  // Measured with word wrap at 1008 pixels; kept 2 pixels inside the screen.
  void ActivateHint(TRect rect, const AnsiString& hint) override;
  TRect CalcHintRect(int maxWidth, const AnsiString& hint, void* data) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;

 private:
  // The text rendered (or measured) in bounds; p reports its extent.
  void Render(const AnsiString& text, const TRect& bounds, bool measure, bool wrap, TMarkupParams& p);
  int textWidth_ = 0, textHeight_ = 0;
};

enum TGridLook { glStandard, glSoft, glClassic, glREZ, glXP };
QZ_ENUM_INFO(TGridLook, "glStandard", "glSoft", "glClassic", "glREZ", "glXP")
enum TControlLookStyle { csClassic, csFlat, csWinXP, csBorland, csREZ, csGlyph, csTheme };
QZ_ENUM_INFO(TControlLookStyle, "csClassic", "csFlat", "csWinXP", "csBorland", "csREZ", "csGlyph", "csTheme")
enum TScrollType { ssNormal, ssFlat, ssEncarta };
QZ_ENUM_INFO(TScrollType, "ssNormal", "ssFlat", "ssEncarta")
enum TScrollHintType { shNone, shVertical, shHorizontal, shBoth };
QZ_ENUM_INFO(TScrollHintType, "shNone", "shVertical", "shHorizontal", "shBoth")
enum TIntelliPan { ipVertical, ipHorizontal, ipBoth, ipNone };
QZ_ENUM_INFO(TIntelliPan, "ipVertical", "ipHorizontal", "ipBoth", "ipNone")
enum TFooterStyle { fsFixedLastRow, fsColumnPreview, fsCustomPreview };
QZ_ENUM_INFO(TFooterStyle, "fsFixedLastRow", "fsColumnPreview", "fsCustomPreview")
enum TSortDirection { sdAscending, sdDescending };
QZ_ENUM_INFO(TSortDirection, "sdAscending", "sdDescending")
enum TSortBlankPos { blFirst, blLast };
QZ_ENUM_INFO(TSortBlankPos, "blFirst", "blLast")
enum TBackgroundDisplay { bdTile, bdFixed };
QZ_ENUM_INFO(TBackgroundDisplay, "bdTile", "bdFixed")
enum TBackgroundCells { bcNormal, bcFixed, bcAll };
QZ_ENUM_INFO(TBackgroundCells, "bcNormal", "bcFixed", "bcAll")
enum TFilterOperation { foNONE, foAND, foXOR, foOR };
QZ_ENUM_INFO(TFilterOperation, "foNONE", "foAND", "foXOR", "foOR")

// ---- settings objects --------------------------------------------------------------------------------

// Alternating row colours.
class TBands : public TPersistent {
  QZ_CLASS(TBands, TPersistent)

 public:
  explicit TBands(TExtStringGrid* grid = nullptr) : grid_(grid) {}
  bool Active() const { return active_; }
  void SetActive(bool v);
  TColor PrimaryColor() const { return primaryColor_; }
  void SetPrimaryColor(TColor v);
  TColor SecondaryColor() const { return secondaryColor_; }
  void SetSecondaryColor(TColor v);
  int PrimaryLength() const { return primaryLength_; }
  void SetPrimaryLength(int v);
  int SecondaryLength() const { return secondaryLength_; }
  void SetSecondaryLength(int v);
  int TotalLength() const { return primaryLength_ + secondaryLength_; }
  bool Print = false;
  // The band colour of a data row (counted from the first row under the fixed rows).
  TColor RowColor(int dataRow, TColor plain) const;
  static void Publish(TPublisher<TBands>& p);

 private:
  void Changed(bool always);
  TExtStringGrid* grid_;
  bool active_ = false;
  TColor primaryColor_ = clInfoBk;
  TColor secondaryColor_ = clWindow;
  int primaryLength_ = 1;
  int secondaryLength_ = 1;
};

class TBackGround : public TPersistent {
  QZ_CLASS(TBackGround, TPersistent)

 public:
  explicit TBackGround(TExtStringGrid* grid = nullptr);
  int Top() const { return top_; }
  void SetTop(int v);
  int Left() const { return left_; }
  void SetLeft(int v);
  TBackgroundDisplay Display() const { return display_; }
  void SetDisplay(TBackgroundDisplay v);
  TBackgroundCells Cells() const { return cells_; }
  void SetCells(TBackgroundCells v);
  TBitmap* Bitmap() const { return bitmap_.get(); }
  void SetBitmap(TBitmap* v);
  static void Publish(TPublisher<TBackGround>& p);

 private:
  void Changed();
  TExtStringGrid* grid_;
  int top_ = 0, left_ = 0;
  TBackgroundDisplay display_ = bdTile;
  TBackgroundCells cells_ = bcNormal;
  TOwned<TBitmap> bitmap_;
};

class TSortSettings : public TPersistent {
  QZ_CLASS(TSortSettings, TPersistent)

 public:
  explicit TSortSettings(TExtStringGrid* grid = nullptr);
  bool AutoColumnMerge = false;
  int Column = 0;
  bool Show = false, IndexShow = false;
  TColor IndexColor = clYellow;
  bool Full = true, SingleColumn = false, IgnoreBlanks = false;
  TSortBlankPos BlankPos = blFirst;
  bool AutoFormat = true;
  TSortDirection Direction = sdAscending;
  TBitmap* UpGlyph() const { return glyphs_[0].get(); }
  void SetUpGlyph(TBitmap* v) { glyphs_[0]->Assign(v); }
  TBitmap* DownGlyph() const { return glyphs_[1].get(); }
  void SetDownGlyph(TBitmap* v) { glyphs_[1]->Assign(v); }
  // The marks of an indexed sort.
  TBitmap* IndexUpGlyph() const { return glyphs_[2].get(); }
  void SetIndexUpGlyph(TBitmap* v) { glyphs_[2]->Assign(v); }
  TBitmap* IndexDownGlyph() const { return glyphs_[3].get(); }
  void SetIndexDownGlyph(TBitmap* v) { glyphs_[3]->Assign(v); }
  TSortDirection InitSortDirection = sdAscending;
  bool FixedCols = false, NormalCellsOnly = false;
  int Row() const { return row_; }
  // Raises "Sort row should be smaller than number of fixed rows" at or beyond the fixed rows.
  void SetRow(int v);
  bool UndoSort = false;
  static void Publish(TPublisher<TSortSettings>& p);

 private:
  TExtStringGrid* grid_;
  int row_ = 0;
  TOwned<TBitmap> glyphs_[4];
};

class TControlLook : public TPersistent {
  QZ_CLASS(TControlLook, TPersistent)

 public:
  explicit TControlLook(TExtStringGrid* grid = nullptr);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  int CheckSize() const { return checkSize_; }
  void SetCheckSize(int v);
  int RadioSize() const { return radioSize_; }
  void SetRadioSize(int v);
  TControlLookStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlLookStyle v);
  TBitmap* CheckedGlyph() const { return glyphs_[0].get(); }
  void SetCheckedGlyph(TBitmap* v) { SetGlyph(0, v); }
  TBitmap* UnCheckedGlyph() const { return glyphs_[1].get(); }
  void SetUnCheckedGlyph(TBitmap* v) { SetGlyph(1, v); }
  TBitmap* RadioOnGlyph() const { return glyphs_[2].get(); }
  void SetRadioOnGlyph(TBitmap* v) { SetGlyph(2, v); }
  TBitmap* RadioOffGlyph() const { return glyphs_[3].get(); }
  void SetRadioOffGlyph(TBitmap* v) { SetGlyph(3, v); }
  bool DropDownAlwaysVisible() const { return dropDownAlwaysVisible_; }
  void SetDropDownAlwaysVisible(bool v);
  bool FlatButton() const { return flatButton_; }
  void SetFlatButton(bool v);
  int ProgressMarginX() const { return progressMargin_[0]; }
  void SetProgressMarginX(int v);
  int ProgressMarginY() const { return progressMargin_[1]; }
  void SetProgressMarginY(int v);
  bool ProgressXP() const { return progressXP_; }
  void SetProgressXP(bool v);
  static void Publish(TPublisher<TControlLook>& p);

 private:
  void Changed();
  void SetGlyph(int index, TBitmap* v);
  TExtStringGrid* grid_;
  TColor color_ = clBlack;
  int checkSize_ = 15;
  int radioSize_ = 10;
  TControlLookStyle controlStyle_ = csWinXP;
  TOwned<TBitmap> glyphs_[4];
  bool dropDownAlwaysVisible_ = false, flatButton_ = false, progressXP_ = false;
  int progressMargin_[2] = {2, 2};
};

class TFloatingFooter : public TPersistent {
  QZ_CLASS(TFloatingFooter, TPersistent)

 public:
  explicit TFloatingFooter(TExtStringGrid* grid = nullptr) : grid_(grid) {}
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TFooterStyle FooterStyle() const { return style_; }
  void SetFooterStyle(TFooterStyle v);
  int Height = 21;
  TColor Color = clBtnFace;
  int Column = 0;
  AnsiString CustomTemplate;
  static void Publish(TPublisher<TFloatingFooter>& p);

 private:
  void Changed();
  TExtStringGrid* grid_;
  bool visible_ = false;
  TFooterStyle style_ = fsFixedLastRow;
};

// The strip below the cells that shows the floating footer; its grid paints it.
class TFooterPanel : public TCustomPanel {
  QZ_CLASS(TFooterPanel, TCustomPanel)

 public:
  explicit TFooterPanel(TExtStringGrid* grid);

 protected:
  void CreateWnd() override;
  void Paint() override;

 private:
  TExtStringGrid* grid_;
};

class TGrouping : public TPersistent {
  QZ_CLASS(TGrouping, TPersistent)

 public:
  TColor HeaderColor = clNone, HeaderColorTo = clNone, HeaderTextColor = clNone;
  TColor SummaryColor = clNone, SummaryColorTo = clNone, SummaryTextColor = clNone;
  bool MergeHeader = false, MergeSummary = false, Summary = false;
  static void Publish(TPublisher<TGrouping>& p);
};

class TDragDropSettings : public TPersistent {
  QZ_CLASS(TDragDropSettings, TPersistent)

 public:
  explicit TDragDropSettings(TExtStringGrid* grid = nullptr) : grid_(grid) {}
  bool OleAcceptText = true, OleAcceptFiles = true, OleCopyAlways = false, OleDropSource = false,
       OleEntireRows = false, OleInsertRows = false, OleRemoveRows = false, OleColumnDragDrop = false;
  // The grid registers itself as a drop target (not while designed).
  bool OleDropTarget() const { return oleDropTarget_; }
  void SetOleDropTarget(bool v);
  // RTF drops are accepted by every grid of the program.
  bool OleDropRTF() const { return oleDropRTF_; }
  void SetOleDropRTF(bool v);
  static void Publish(TPublisher<TDragDropSettings>& p);

 private:
  TExtStringGrid* grid_;
  bool oleDropTarget_ = false, oleDropRTF_ = false;
};

class TFilterData : public TCollectionItem {
  QZ_CLASS(TFilterData, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  std::int16_t Column = 0;
  AnsiString Condition;
  bool CaseSensitive = true;
  AnsiString Prefix, Suffix;
  TFilterOperation Operation = foNONE;
  static void Publish(TPublisher<TFilterData>& p);
};

class TFilter : public TCollection {
  QZ_CLASS(TFilter, TCollection)

 public:
  explicit TFilter(TExtStringGrid* grid = nullptr) : TCollection(TFilterData::StaticClass()), grid_(grid) {}
  TFilterData* Add() { return static_cast<TFilterData*>(TCollection::Add()); }
  TFilterData* Items(int index) const { return static_cast<TFilterData*>(TCollection::Items(index)); }
  TPersistent* GetOwner() override;

 private:
  TExtStringGrid* grid_;
};

// One hidden row: its real index, height and cells (hidden columns' cells included).
struct TGridItem {
  int Idx = 0;
  int Height = 0;
  TStringGrid::TCellRow Items;
};

// ---- events ------------------------------------------------------------------------------------------

using TCanEditCellEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, bool& CanEdit)>;
using TCheckBoxClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, bool State)>;
using TRadioClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, int AIdx)>;
using TIsFixedCellEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, bool& IsFixed)>;
using TIsPasswordCellEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, bool& IsPassword)>;
using TGetCellColorEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, TGridDrawState AState, TBrush* ABrush, TFont* AFont)>;
using TGetAlignmentEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, TAlignment& HAlign, TVAlignment& VAlign)>;
using TGetEditorTypeEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, TEditorType& AEditor)>;
using TGetCheckEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value)>;
using TGetFloatFormatEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, bool& IsFloat, AnsiString& FloatFormat)>;
using TCellValidateEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value, bool& Valid)>;
using TCellValidateWideEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, WideString& Value, bool& Valid)>;
using TCellsChangedEvent = TMethodEvent<void(TObject* Sender, TRect R)>;
using TRowChangingEvent = TMethodEvent<void(TObject* Sender, int OldRow, int NewRow, bool& Allow)>;
using TColChangingEvent = TMethodEvent<void(TObject* Sender, int OldCol, int NewCol, bool& Allow)>;
using TCellChangingEvent = TMethodEvent<void(TObject* Sender, int OldRow, int OldCol, int NewRow, int NewCol, bool& Allow)>;
using TClickCellEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol)>;
using TCanAddRowEvent = TMethodEvent<void(TObject* Sender, bool& CanAdd)>;
using TAutoAddRowEvent = TMethodEvent<void(TObject* Sender, int ARow)>;
using TAutoInsertColEvent = TMethodEvent<void(TObject* Sender, int ACol)>;
using TFilterProgressEvent = TMethodEvent<void(TObject* Sender, std::int16_t Progress)>;
using TCustomCellDrawEvent = TMethodEvent<void(TObject* Sender, TCanvas* Canvas, int ACol, int ARow, TGridDrawState AState, TRect ARect, bool Printing)>;
using TSelectionChangedEvent = TMethodEvent<void(TObject* Sender, int ALeft, int ATop, int ARight, int ABottom)>;
using TCanInsertRowEvent = TMethodEvent<void(TObject* Sender, int ARow, bool& CanInsert)>;
using TCanDeleteRowEvent = TMethodEvent<void(TObject* Sender, int ARow, bool& CanDelete)>;
using TAutoInsertRowEvent = TMethodEvent<void(TObject* Sender, int ARow)>;
using TAutoDeleteRowEvent = TMethodEvent<void(TObject* Sender, int ARow)>;
using TUpdateColumnSizeEvent = TMethodEvent<void(TObject* Sender, int ACol, int& AWidth)>;
using TEllipsClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& S)>;
using TScrollHintEvent = TMethodEvent<void(TObject* Sender, int ARow, AnsiString& hintstr)>;
using TGridHintEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, AnsiString& hintstr)>;
using TGridAnchorHintEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, AnsiString& Anchor)>;
using TBeforeNodeEvent = TMethodEvent<void(TObject* Sender, int ARow, int ARowReal, bool& Allow)>;
using TNodeEvent = TMethodEvent<void(TObject* Sender, int ARow, int ARowReal)>;
using TClipboardEvent = TMethodEvent<void(TObject* Sender, bool& Allow)>;
using TClipboardBeforePasteCellEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, AnsiString& Value, bool& Allow)>;
using TClipboardBeforePasteWideCellEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, WideString& Value, bool& Allow)>;
using TSpinClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, int AValue, bool UpDown)>;
using TFloatSpinClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, double AValue, bool UpDown)>;
using TDateTimeSpinClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, TDateTime AValue, bool UpDown)>;
using TFileProgressEvent = TMethodEvent<void(TObject* Sender, std::int16_t Progress)>;
using TAnchorClickEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, const AnsiString& Anchor, bool& AutoHandle)>;
using TControlClickEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, const AnsiString& CtrlID, const AnsiString& CtrlType, const AnsiString& CtrlVal)>;
using TGetFormatEvent = TMethodEvent<void(TObject* Sender, int ACol, int& AStyle, AnsiString& aPrefix, AnsiString& aSuffix)>;
using TCustomCompareEvent = TMethodEvent<void(TObject* Sender, const AnsiString& str1, const AnsiString& str2, int& Res)>;
using TRawCompareEvent = TMethodEvent<void(TObject* Sender, int ACol, int Row1, int Row2, int& Res)>;
using TCanSortEvent = TMethodEvent<void(TObject* Sender, int ACol, bool& DoSort)>;
using TClickSortEvent = TMethodEvent<void(TObject* Sender, int ACol)>;
using TEndRowSizeEvent = TMethodEvent<void(TObject* Sender, int ARow)>;
using TEndColumnSizeEvent = TMethodEvent<void(TObject* Sender, int ACol)>;
// The size a cell's content needs (as auto-sizing measured it); owner-drawn cells give their own.
using TCustomCellSizeEvent =
    TMethodEvent<void(TObject* Sender, TCanvas* Canvas, int ACol, int ARow, TPoint& ASize, bool Printing)>;
using TSelectionResizeEvent = TMethodEvent<void(TObject* Sender, TGridRect OrigSelection, TGridRect NewSelection)>;
enum TCellBorder { cbTop, cbLeft, cbRight, cbBottom };
using TCellBorders = TSet<TCellBorder>;
using TGetCellBorderEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, TPen* APen, TCellBorders& Borders)>;
using TGetCellBorderPropEvent =
    TMethodEvent<void(TObject* Sender, int ARow, int ACol, TPen* LeftPen, TPen* TopPen, TPen* RightPen, TPen* BottomPen)>;
using TAnchorEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, const AnsiString& Anchor)>;
using TColumnSizeEvent = TMethodEvent<void(TObject* Sender, int ACol, bool& Allow)>;
using TRowSizeEvent = TMethodEvent<void(TObject* Sender, int ARow, bool& Allow)>;
// The plain text of an RTF text (its trailing line ends taken off).
AnsiString RtfPlainText(const AnsiString& rtf);

using TOleDragEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, const AnsiString& data, bool& Allow)>;
using TOleDragStartEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol)>;
using TOleDragStopEvent = TMethodEvent<void(TObject* Sender, int OLEEffect)>;
using TOleDragOverEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, bool& Allow)>;
using TOleDroppedEvent = TMethodEvent<void(TObject* Sender, TGridRect ARect)>;
using TOleDropColEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, int DropCol)>;
using TOleDropFileEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, const AnsiString& FileName, bool& Allow)>;
using TGetEditorPropEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, TEditLink* AEditLink)>;
using TComboChangeEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, int AItemIndex, AnsiString ASelection)>;
using TComboObjectChangeEvent =
    TMethodEvent<void(TObject* Sender, int ACol, int ARow, int AItemIndex, AnsiString ASelection, TObject* AObject)>;
using TComboCloseUpEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol)>;

// Button cells and CONTROL combo lists.
using TButtonClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow)>;
using TControlComboListEvent =
    TMethodEvent<void(TObject* Sender, int ARow, int ACol, const AnsiString& CtrlID, const AnsiString& CtrlType,
                      const AnsiString& CtrlVal, TStrings* Values, bool& Edit, int& DropCount)>;

// ---- the cell stream ---------------------------------------------------------------------------------

// Transfer objects of the cell stream: each record is one "TPF0" image of one of them.
class TGridPropIO : public TComponent {
  QZ_CLASS(TGridPropIO, TComponent)

 public:
  using TComponent::TComponent;
  int ColCount = 0, RowCount = 0;
  AnsiString ColWidths, RowHeights;
  bool FullGrid = false;
  int ID = 0;
  static void Publish(TPublisher<TGridPropIO>& p);
};

class TGridCellIO : public TComponent {
  QZ_CLASS(TGridCellIO, TComponent)

 public:
  using TComponent::TComponent;
  std::int16_t Col = 0, Row = 0;
  AnsiString Cell;
  bool HasProp = false;
  static void Publish(TPublisher<TGridCellIO>& p);
};

class TGridCellPropIO : public TComponent {
  QZ_CLASS(TGridCellPropIO, TComponent)

 public:
  explicit TGridCellPropIO(TComponent* owner);
  TCellProperties* CellProperties() const { return props_.get(); }
  bool HasGraphic = false;
  static void Publish(TPublisher<TGridCellPropIO>& p);

 private:
  TOwned<TCellProperties> props_;
};

class TGridGraphicIO : public TComponent {
  QZ_CLASS(TGridGraphicIO, TComponent)

 public:
  explicit TGridGraphicIO(TComponent* owner);
  TCellGraphic* CellGraphic() const { return graphic_.get(); }
  static void Publish(TPublisher<TGridGraphicIO>& p);

 private:
  TOwned<TCellGraphic> graphic_;
};

// The graphics travel as their files' bytes ("Bitmap.Data": size and BMP file; "Icon.Data": icon file;
// "Picture.Data": graphic class name, then its data).
class TGridBMPIO : public TComponent {
  QZ_CLASS(TGridBMPIO, TComponent)

 public:
  explicit TGridBMPIO(TComponent* owner);
  TBitmap* Bitmap() const { return bitmap_.get(); }
  void DefineProperties(TFiler* filer) override;

 private:
  TOwned<TBitmap> bitmap_;
};

class TGridIconIO : public TComponent {
  QZ_CLASS(TGridIconIO, TComponent)

 public:
  explicit TGridIconIO(TComponent* owner);
  TIcon* Icon() const { return icon_.get(); }
  void DefineProperties(TFiler* filer) override;

 private:
  TOwned<TIcon> icon_;
};

class TGridPicIO : public TComponent {
  QZ_CLASS(TGridPicIO, TComponent)

 public:
  explicit TGridPicIO(TComponent* owner);
  TPicture* Picture() const { return picture_.get(); }
  void DefineProperties(TFiler* filer) override;

 private:
  TOwned<TPicture> picture_;
};

class TGridFilePicIO : public TComponent {
  QZ_CLASS(TGridFilePicIO, TComponent)

 public:
  explicit TGridFilePicIO(TComponent* owner);
  TFilePicture* Picture() const { return picture_.get(); }
  static void Publish(TPublisher<TGridFilePicIO>& p);

 private:
  TOwned<TFilePicture> picture_;
};

class TGridSLIO : public TComponent {
  QZ_CLASS(TGridSLIO, TComponent)

 public:
  explicit TGridSLIO(TComponent* owner);
  TStringList* Strings() const { return strings_.get(); }
  void DefineProperties(TFiler* filer) override;

 private:
  TOwned<TStringList> strings_;
};

// ---- the grid ----------------------------------------------------------------------------------------

class TExtStringGrid : public TBaseGrid {
  QZ_CLASS(TExtStringGrid, TBaseGrid)

 public:
  // The grid's own timer (hovering, blinking), every 500 ms while its window exists.
  static constexpr UINT_PTR kGridTimer = 111;
  explicit TExtStringGrid(TComponent* owner);
  ~TExtStringGrid() override;

  // Counts and fixed areas.
  int RowCount() const { return TBaseGrid::RowCount(); }
  void SetRowCount(int v);
  int ColCount() const { return TBaseGrid::ColCount(); }
  void SetColCount(int v);
  int FixedRows() const;
  void SetFixedRows(int v);
  int FixedCols() const;
  void SetFixedCols(int v);
  int DefaultRowHeight() const { return TBaseGrid::DefaultRowHeight(); }
  void SetDefaultRowHeight(int v);
  int FixedRowHeight() const { return fixedRowHeight_; }
  void SetFixedRowHeight(int v);
  int FixedFooters() const { return fixedFooters_; }
  void SetFixedFooters(int v);
  int FixedRightCols() const { return fixedRightCols_; }
  void SetFixedRightCols(int v);

  // Settings groups.
  TBands* Bands() const { return bands_.get(); }
  void SetBands(TBands* v) { bands_->Assign(v); }
  TBackGround* BackGround() const { return backGround_.get(); }
  // Drawn at the left of the current row's first fixed cell; assigning one repaints that cell.
  TBitmap* RowIndicator() const { return rowIndicator_.get(); }
  void SetRowIndicator(TBitmap* v);
  TSortSettings* SortSettings() const { return sortSettings_.get(); }
  TControlLook* ControlLook() const { return controlLook_.get(); }
  TFloatingFooter* FloatingFooter() const { return floatingFooter_.get(); }
  TFooterPanel* FooterPanel() const { return footerPanel_.get(); }
  THintWindow* HintWindow() const { return hintWindow_.get(); }
  TGrouping* Grouping() const { return grouping_.get(); }
  TDragDropSettings* DragDropSettings() const { return dragDropSettings_.get(); }
  TNavigation* Navigation() const { return navigation_.get(); }
  TMouseActions* MouseActions() const { return mouseActions_.get(); }
  TSizeWhileTyping* SizeWhileTyping() const { return sizeWhileTyping_.get(); }
  TCellNode* CellNode() const { return cellNode_.get(); }
  TColumnSize* ColumnSize() const { return columnSize_.get(); }
  THTMLSettings* HTMLSettings() const { return htmlSettings_.get(); }
  TPrintSettings* PrintSettings() const { return printSettings_.get(); }
  TFilter* Filter() const { return filter_.get(); }
  TExtStringGridCheck* CellChecker() const { return cellChecker_; }
  void SetCellChecker(TExtStringGridCheck* v);
  // Images and pictures that HTML cells name; cleared when the component goes.
  TImageList* GridImages() const { return gridImages_; }
  void SetGridImages(TImageList* v);
  TPictureContainer* PictureContainer() const { return pictureContainer_; }
  void SetPictureContainer(TPictureContainer* v);
  // True sizes the non-fixed columns to their contents with 10 pixels to spare.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  // The width of column 0; setting (while designing, when it differs from the default width) sizes every
  // fixed column.
  int FixedColWidth() const { return ColWidths(0); }
  void SetFixedColWidth(int v);
  // Hit-tests the HTML cell at the client point; true on an anchor, a linked picture or an inline control,
  // which p reports.
  bool HTMLCellHitTest(int col, int row, int x, int y, TMarkupParams& p);

  // Look.
  bool ActiveCellShow() const { return activeCellShow_; }
  void SetActiveCellShow(bool v);
  TFont* ActiveCellFont() const { return activeCellFont_.get(); }
  void SetActiveCellFont(TFont* v) { activeCellFont_->Assign(v); }
  TColor ActiveCellColor() const { return activeCellColor_; }
  void SetActiveCellColor(TColor v);
  TFont* FixedFont() const { return fixedFont_.get(); }
  void SetFixedFont(TFont* v) { fixedFont_->Assign(v); }
  TGridLook Look() const { return look_; }
  void SetLook(TGridLook v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  TVAlignment VAlignment() const { return vAlignment_; }
  void SetVAlignment(TVAlignment v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  TColor SelectionColor() const { return selectionColor_; }
  void SetSelectionColor(TColor v);
  TColor SelectionTextColor() const { return selectionTextColor_; }
  void SetSelectionTextColor(TColor v);
  bool ShowSelection() const { return showSelection_; }
  void SetShowSelection(bool v);
  int MaxEditLength() const { return maxEditLength_; }
  void SetMaxEditLength(int v);
  bool ScrollProportional() const { return scrollProportional_; }
  void SetScrollProportional(bool v);
  TScrollType ScrollType = ssNormal;
  TColor ScrollColor = clNone;
  int ScrollWidth = 0;
  TScrollHintType ScrollHints = shNone;
  bool FilterActive() const { return filterActive_; }
  void SetFilterActive(bool v);
  TStrings* ColumnHeaders() const { return columnHeaders_.get(); }
  void SetColumnHeaders(TStrings* v);
  TStrings* RowHeaders() const { return rowHeaders_.get(); }
  void SetRowHeaders(TStrings* v);
  // What the editors complete typed text from (with Lookup).
  TStrings* LookupItems() const { return lookupItems_.get(); }
  void SetLookupItems(TStrings* v) { lookupItems_->Assign(v); }

  // Ctrl+Enter (Shift not held) acts as Enter, from the editor and from the grid; its line feed types nothing.
  bool CtrlEnterAsEnter = false;
  // Ctrl+Enter, with Shift held or not, ends the cell: with LineFeedOnEnter (plain Enter types a line break)
  // either way, with CtrlEnterAsEnter without Shift.
  bool CtrlEnterEndsCell(bool shift) const;

  // Stored-only settings.
  bool EnableHTML = true, EnableWheel = true, EnhRowColMove = true, IntelliZoom = true;
  bool IntegralHeight() const { return integralHeight_; }
  bool AnchorHint = false, EditWithTags = false, HTMLHint = false, ExcelStyleDecimalSeparator = false,
       SelectionRTFKeep = false, HintShowCells = false, HintShowLargeText = false, HintShowSizing = false,
       OemConvert = false, Lookup = false, LookupCaseSensitive = false, LookupHistory = false, URLEdit = false,
       EnhTextSize = false, AutoNumAlign = false, SizeWithForm = false, Multilinecells = false,
       ScrollSynch = false, FixedAsButtons = false, FixedRowAlways = false, FixedColAlways = false,
       HideFocusRect = false, EnableBlink = false, Hovering = false, URLShow = false, URLFull = false,
       SelectionRectangle = false, SelectionResizer = false;
  TIntelliPan IntelliPan = ipVertical;
  TColor HintColor = clInfoBk;
  TColor URLColor = clBlue;
  AnsiString FloatFormat = "%.2f";
  TPoint TextMargin{2, 2};
  AnsiString CheckTrue = "Y", CheckFalse = "N";
  char PasswordChar = '*';
  TColor CommentColor = clRed;
  TColor FixedGradientFrom = clWhite, FixedGradientTo = clBtnFace;
  bool ShowZeroDates = true;
  bool FormattedDisplayText = true;
  bool KeepTags = true;
  bool WholeGridRange = true;
  bool ThemesAvailable = false;

  // Cell graphics and check boxes.
  TCellGraphic* CreateCellGraphic(int col, int row);
  bool RemoveCellGraphic(int col, int row);
  virtual TCellGraphic* GetCellGraphic(int col, int row) const;
  virtual TCellType GetCellType(int col, int row) const;
  TCellGraphic* AddCheckBox(int col, int row, bool state, bool data);
  bool GetCheckBoxState(int col, int row, bool& state);
  bool SetCheckBoxState(int col, int row, bool state);
  virtual bool ToggleCheckBox(int col, int row, bool onlyIfEditable);
  bool HasCheckBox(int col, int row) const;
  bool HasCheckOrRadio(int col, int row) const;
  bool IsInCheckBox(int col, int row, int x, int y);
  TCellGraphic* AddRadio(int col, int row, bool sideBySide, TStrings* choices);
  bool GetRadioIndex(int col, int row, int& index) const;
  bool SelectNextRadio(int col, int row, bool onlyIfEditable);
  TCellGraphic* AddComment(int col, int row, const AnsiString& text);
  bool GetComment(int col, int row, AnsiString& text) const;
  virtual void GetCellGraphicSize(int col, int row, int& width, int& height);
  // For print: bitmaps, icons and data images always count across, pictures are divided by the scale.
  virtual void GetCellGraphicPrintSize(int col, int row, int& width, int& height, double scale, int cellWidth,
                                       int cellHeight);
  // The graphic with its placement, size, and whether the cell text is drawn beside it; nullptr without.
  TCellGraphic* GetGraphicLayout(int col, int row, TCellVAlign& vAlign, TCellHAlign& hAlign, bool& drawText,
                                 int& height, int& width);
  // The underlined error range of the cell text (0, 0 without graphic).
  void GetErrorRange(int col, int row, int& length, int& from) const;
  TCellImageIndexes* GetImageIndexes(int col, int row) const;
  // The picture a cell shows: the bitmap of ctBitmap, the icon of ctIcon, or the GridImages index of
  // ctImageList; Index is -1 otherwise.
  struct TImageRef {
    TObject* Picture = nullptr;
    int Index = -1;
  };
  TImageRef GetImageRef(int col, int row) const;

  // Typed access and headers.
  int Ints(int col, int row);
  Extended Floats(int col, int row);
  void SetFloats(int col, int row, double value);
  void SetDates(int col, int row, TDateTime value);
  virtual void GetExportText(int col, int row, AnsiString& s);
  // The text a formula cell (one starting with "=") shows, measures and aligns by: here the stored text, as
  // the grid calculates nothing.
  virtual void GetFormulaText(int col, int row, AnsiString& s);
  // A header cell of the column shows the filter button "ESGFILT" at its right (none here).
  virtual bool HasFilterButton(int col);
  void ApplyColumnHeaders();
  void ApplyRowHeaders();
  bool RowSelect(int row);
  void SetRowSelect(int row, bool value);
  bool ColSelect(int col);
  void SetColSelect(int col, bool value);
  void ClearRowSelect();
  void ClearColSelect();
  void HideSelection();
  void HideSelectionOfNoCells();
  void KeepCurrentCellNormal();
  void UnHideSelection();
  void RepaintCells(const TGridRect& rect);
  void RepaintHeaders(int left, int top, int right, int bottom);
  void SelectRowsFromSelection(bool all);
  void SelectColsFromSelection(bool all);
  TColor SelectionRectangleColor = clBlack;
  // The cells of the disjunct cell selection, each column + row << 16.
  const TIntList& SelectedCells() const { return selectedCells_; }
  void UnmergeColumn(int col);
  void MergeColumn(int col, bool first);

  // Hidden columns and rows, filter, footer.
  bool IsHiddenColumn(int realCol) const;
  int HiddenColumnCount() const { return hiddenColumnCount_; }
  int DisplColIndex(int realCol) const;
  int RealColIndex(int displayCol) const;
  int RealCol() const { return RealColIndex(Col()); }
  int AllColCount() const { return ColCount() + hiddenColumnCount_; }
  bool IsHiddenRow(int realRow) const;
  int NumHiddenRows() const { return static_cast<int>(hiddenRows_.size()); }
  int RealRowIndex(int displayRow) const;
  int DisplayRowIndex(int realRow) const;
  void HideRows(int firstRow, int lastRow);
  void HideRowList(const std::vector<int>& rows);
  void UnHideRows(int firstRow, int lastRow);
  void UnHideAllRows();
  bool RowMatchesFilter(int row);
  void ApplyFilter();
  virtual void CalcFooter(int col);
  void RecalcFooter(int col) { CalcFooter(col); }
  // Aggregates of a column's numbers over rows from ... to (0 for no rows; an empty cell reads as 0).
  Extended ColumnSum(int col, int fromRow, int toRow);
  Extended ColumnAvg(int col, int fromRow, int toRow);
  Extended ColumnMin(int col, int fromRow, int toRow);
  Extended ColumnMax(int col, int fromRow, int toRow);
  // The custom footer text: each "<#n>" replaced by the text of column n in the current row.
  AnsiString FillTemplate(AnsiString text);
  void FloatingFooterChanged();
  void PaintFooter(TCanvas* canvas, const TRect& client);

  // Nodes: a ctNode graphic in real column 0; its span counts the rows it covers, itself included (0 or
  // less: the rows up to the next node row). Rows are display rows unless named real.
  TCellGraphic* AddNode(int row, int span);
  void RemoveNode(int row);
  bool IsNode(int row) const { return GetCellType(0, row) == ctNode; }
  bool IsSummary(int row) const { return GetCellType(0, row) == ctSummary; }
  int NodeLevel(int row) const;
  int NodeSpan(int row) const;
  bool IsNodeContracted(int row) const;
  bool IsInNodeBox(int row, int x) const;
  int TreeKind(int row) const;
  int NodeIndent(int row) override;
  bool HasNodes() override { return nodeCount_ > 0; }
  void ExpandNode(int realRow);
  void ContractNode(int realRow);
  void ExpandAll();
  void ContractAll();

  // Rows, columns and ranges.
  virtual void InsertRows(int row, int count);
  virtual void RemoveRows(int row, int count);
  // Removes the rows; property objects left in them leave the grid as those of any dropped row do.
  void RemoveRowsKeepHeights(int row, int count);
  void RemoveSelectedRows();
  virtual void InsertCols(int col, int count);
  virtual void RemoveCols(int col, int count);
  void ClearCols(int col, int count);
  void AddRow();
  virtual void ClearRect(int left, int top, int right, int bottom);
  void ClearRows(int row, int count);
  void ClearAll();
  void BeginUpdate();
  void EndUpdate();
  // Counts an update without switching the window's redrawing off; ResetUpdate ends it.
  void BeginQuietUpdate();
  void ResetUpdate();
  int UpdateCount() const { return updateCount_; }
  int FirstEditableCol();
  int VisibleFixedRightCols() const;
  void StretchColumn(int col);
  // The column widths under "Col<i>" in ColumnSize's Section of its ini file or registry key.
  void SaveColumnSizes();
  void LoadColumnSizes();
  void UpdateProportionalVert();
  void UpdateProportionalHorz();

  // Sizing to the content and cell layout. Limits of 0 are no limit.
  int MinColWidth = 0, MaxColWidth = 0, MinRowHeight = 0, MaxRowHeight = 0;
  int ZoomLevel() const { return zoomLevel_; }
  // Moves the zoom level by delta within -10 ... 10 and every width and height with it.
  void Zoom(int delta);
  void AutoSizeCol(int col, bool onlyGrow = false);
  void AutoSizeRow(int row, bool onlyGrow = false);
  void AutoSizeColumns(bool includeFixed, int extra);
  void SizeRowByLines(int row, int lines, int extra);
  int CountCellLines(int col, int row);
  int MaxLinesInRow(int row);
  // The size the cell's text needs, margins included; wrapped at the column width when wrap.
  void GetCellTextSize(int col, int row, int& width, int& height, bool wrap);
  // Moves the rectangle's left and top to where text rotated by angle degrees starts.
  void RotatedTextOrigin(TCanvas* canvas, TRect& rect, int angle, TAlignment hAlign, TVAlignment vAlign,
                         const AnsiString& text);
  TCellGraphic* AddRotated(int col, int row, int angle, const AnsiString& text);
  bool GetRotated(int col, int row, int& angle) const;
  void LoadCellIntoRichEdit(int col, int row, TCustomRichEdit* richEdit);
  AnsiString RichEditToText(TCustomRichEdit* richEdit);
  AnsiString EllipsisClick(const AnsiString& value);
  AnsiString CellPlainText(int col, int row);
  TControl* CellControl(int col, int row) const;
  TColor CellBrushColor(int col, int row) const;
  bool IsCellReadOnly(int col, int row) const;
  TAlignment CellAlignment(int col, int row) const;
  void SetIntegralHeight(bool v);
  void SetBounds(int left, int top, int width, int height) override;

  // Sorting. Styles: 0 automatic, 1 and 5 bytes, 2 numeric, 3 locale date, 4 upper-cased bytes, 6 day first,
  // 7 month first, 8 OnCustomCompare, 9 numeric without thousands separators, 10 and 11 locale text (with
  // and without case), 12 OnRawCompare, 13 plain text of the markup, 14 image number, 15 check-box state.
  int CompareCells(int col, int row1, int row2);
  int CompareRows(int col, int row1, int row2);
  int CompareRowsIndexed(int depth, int row1, int row2);
  virtual void SortColumn();
  // Raises "No indexes specified for indexed sort" when SortIndex is empty.
  virtual void SortIndexed();
  virtual void SortGroups();
  // Puts the rows back where they stood before the sorts.
  virtual void UnsortRows();
  virtual void SwapRows(int row1, int row2);
  TSortIndexList* SortIndex() { return &sortIndex_; }
  // The columns merged again after a header-click sort with SortSettings.AutoColumnMerge, in order.
  TIntList* MergedColumns() { return &mergedColumns_; }
  DWORD SortDuration() const { return sortDuration_; }
  TGetFormatEvent OnGetFormat;
  TCustomCompareEvent OnCustomCompare;
  TRawCompareEvent OnRawCompare;
  TCanSortEvent OnCanSort;
  TClickSortEvent OnClickSort;

  // Clipboard: text (TAB between fields, CR LF after each row of a block of several rows) and the RTF of
  // one cell. Pastes return the number of fields pasted.
  void CopyBlockToClipboard(int left, int top, int right, int bottom, bool disjunct);
  void CopySelectionToClipboard();
  void CutSelectionToClipboard();
  void CopyCellRtfToClipboard(int col, int row);
  int PasteFromClipboard(int col, int row);
  // Pastes at the selection's top-left cell and, with Navigation.AllowSmartClipboard, fills the selection.
  void PasteSelectionFromClipboard();
  int PasteTextAt(int col, int row, const AnsiString& text);
  void WritePastedCell(int col, int row, const AnsiString& text);
  TPoint ClipboardOrigin() const { return clipboardOrigin_; }
  bool LastWasCopy() const { return lastWasCopy_; }
  TClipboardBeforePasteCellEvent OnClipboardBeforePasteCell;
  TClipboardEvent OnClipboardCopy, OnClipboardCut, OnClipboardPaste;
  TClipboardBeforePasteWideCellEvent OnClipboardBeforePasteWideCell;

  // The cell stream: a header image, then per cell with text or properties its cell image, properties,
  // graphic and graphic data images. Loading places the block at (col, row) (a full-grid block at (0, 0)
  // after resizing the grid); a broken stream raises the reader's error and keeps the cells placed so far.
  void SaveCellsToStream(const TGridRect& block, TStream* stream);
  void LoadCellsFromStream(int col, int row, TStream* stream);
  // The stream on the clipboard as "TExtStringGrid Cells" (the clipboard already emptied by the text).
  void CopyCellsToClipboard(const TGridRect& block);
  // The header's ID of this grid's streams: its window handle (0 while it has none).
  int StreamID();

  // Import. Delimiter NUL: detected from the first two lines, for one load. Reading starts at cell (0, 0).
  char Delimiter = '\0';
  // Raises EExtGridError "Cannot open file " + name.
  void LoadFromCSV(const AnsiString& fileName);
  void SetCellDirect(int col, int row, const AnsiString& text) { SetRawCells(col, row, text); }
  // A worksheet of an .xls or .xlsx workbook: the named one (Exception "Excel worksheet <name> not found"),
  // else the active one (.xls: the first); its non-empty cells' bounding box fills the grid from (0, 0). A
  // file that cannot be read raises EExtGridError "Cannot open file " + name and changes nothing.
  void ImportXLS(const AnsiString& fileName) { ImportXLSSheet(fileName, AnsiString()); }
  void ImportXLSSheet(const AnsiString& fileName, const AnsiString& sheetName);
  TFileProgressEvent OnFileProgress;

  // Links: a press on a URL cell (with URLShow) or on an anchor or CONTROL tag of an HTML cell; true when
  // one was hit. "CELL://R<row>C<col>" moves the current cell (targets outside the grid are ignored); other
  // anchors open through the shell, except one naming an executable file.
  bool LinkPress(int col, int row, int x, int y);
  // Centres the cell along each axis on which it lies outside the visible part.
  void ScrollInView(int col, int row);
  TPoint PressedControlCell() const { return pressedControlCell_; }
  bool ControlButtonDown() const { return controlButtonDown_; }
  TAnchorClickEvent OnAnchorClick;
  TControlClickEvent OnControlClick;

  // CONTROL EDIT and COMBO fields: a press opens the grid's box over the field; leaving the box or Enter
  // writes its text into the tag's value (nothing when the tag is gone) and raises OnControlEditDone.
  // Made on first use, hidden and disabled while no field is open.
  TControlEdit* ControlEdit();
  TControlCombo* ControlCombo();
  bool ControlBoxUsed() const { return controlBoxUsed_; }
  void ControlEditDone();
  TControlClickEvent OnControlEditDone;
  // Values fills the combo's list; Edit false makes it pick-only; DropCount (below 1 counts as 1) rows show.
  TControlComboListEvent OnControlComboList;

  // Cell controls under the mouse (columns are real columns unless named display columns).
  void SetCheckBoxStateAt(int displayCol, int row, bool state);
  TStrings* GetRadioItems(int col, int row) const;
  bool HasRadio(int col, int row) const;
  bool IsButton(int col, int row) const;
  // The button of a button cell: the cell's corner plus the offset in CellValue (x low, y high 16 bits),
  // the size in CellIndex (width low, height high); vaFull and haFull stretch it over the cell.
  bool GetButtonRect(int displayCol, int row, TRect& rect);
  // Chooses the item of a radio cell under the offsets inside the cell; between items or past the last
  // one nothing changes.
  void ClickRadioItem(int displayCol, int row, int yOffset, int xOffset);
  TPoint PressedButtonCell() const { return pressedButtonCell_; }
  // The borderless box over a fixed cell; leaving it writes its text into the cell.
  void EditFixedCell(int displayCol, int row);
  TGridTransEdit* FixedCellEditor();
  TButtonClickEvent OnButtonClick;
  TClickCellEvent OnRightClickCell;
  TCheckBoxClickEvent OnCheckBoxMouseUp;
  TRadioClickEvent OnRadioMouseUp;

  // "2.5.0.1 June, 2003".
  virtual int VersionNumber() const;
  virtual AnsiString VersionText() const;
  // 1 over a header cell, 2 over a row header, 3 over the top-left cell, 5 on the selection resizer.
  int HoverZone() const { return hoverZone_; }
  // The fixed column whose right border the pointer is on (-1: none).
  int SizingFixedCol() const { return sizingFixedCol_; }
  bool Panning() const { return panning_; }
  bool IsCellSelected(int col, int row);
  // Repaints from the top-left to the bottom-right cell of r.
  void InvalidateSelection(const TGridRect& r);
  bool BlinkPhase() const { return blinkPhase_; }
  // The system's lines per wheel notch: the rows one notch moves the current row.
  int WheelLines() const;

  // Keys.
  void TabAdvance(bool backwards);
  // A key that one of the grid's own editors does not keep: closes it and moves as the grid would.
  void PassEditorKey(Word key, TShiftState shift);
  // The first row whose search-column text starts with text (upper-cased); -1 when none.
  int SearchIncremental(const AnsiString& text);
  const AnsiString& SearchText() const { return searchText_; }
  // Insert or remove one row, then raise OnAutoInsertRow or OnAutoDeleteRow.
  virtual void InsertRow(int row);
  void DeleteRow(int row) override;

  // Editing.
  virtual bool CommitEditText(const AnsiString& text);
  virtual void RememberEditCell(int col, int row);
  AnsiString CellTextForEditor(int col, int row);
  // What the editor shows of a cell: a wide text in the code page, markup without its tags unless
  // EditWithTags.
  AnsiString EditorCellText(int col, int row);
  void EditorTextToCell(int col, int row, const AnsiString& text);
  virtual AnsiString CurrentCellText();
  virtual void SetCurrentCellText(const AnsiString& text);
  virtual void RestoreEditText();
  // A control editor's value into the cell of the real column, through the text-from-editor operation.
  virtual void StoreEditValue(int realCol, int row, const AnsiString& text);
  // The one way out of a text edit: commits what is pending through the grid's check, the editor's text
  // while it holds the cell (also scrolled out of view) and differs from the cell's, else the cell's. True
  // when stored or nothing was pending; false when refused: the cell keeps its text and the editor stays
  // open on it.
  bool CommitOpenEdit();
  // Commits (CommitOpenEdit), then closes the editor; false when the commit was refused and the edit stays.
  bool EndCellEdit();
  void DoEditingDone();
  bool CanEditCellAt(int realCol, int row);
  virtual void CanEditCell(int col, int row, bool& canEdit);
  bool IsPasswordCell(int col, int row);
  void AdvanceEdit(int col, int row, bool forward, bool openEditor, bool force);
  bool EditInProgress() const { return editInProgress_; }
  bool TextEditing() const { return textEditing_; }
  TEditorType EditorType() const { return editorType_; }
  char PendingEditKey() const { return pendingEditKey_; }
  void ClearPendingEditKey() { pendingEditKey_ = 0; }
  // A click with MouseActions.CaretPositioning asks the editor that gets the focus next to put its caret
  // at the pointer.
  bool CaretPending() const { return caretPending_; }
  // Serves that request on an edit window: the caret before the character under the pointer, nothing
  // selected; a pointer outside the window or beside the text leaves it pending.
  void PlaceEditCaret(HWND edit);
  bool CommitBusy() const { return commitBusy_; }
  // Control editors: shown over the cell for the control kinds that have one (spin, edit with button, value
  // with unit); hiding stores their value, hides them and raises OnEditingDone.
  void ShowCellEditor(int col, int row);
  void HideCellEditor(int col, int row);
  // The commit of a control editor's value; false when validation refused it (the cell then holds the value
  // from before the edit or the corrected one).
  bool CommitControlValue(const AnsiString& text);
  TGridSpin* SpinEditor();
  TGridEditBtn* EditBtnEditor();
  TGridUnitEditBtn* UnitEditor();
  TGridCombo* ComboEditor();
  TGridCheckBox* CheckBoxEditor();
  TGridDatePicker* DatePickerEditor();
  TGridButton* ButtonEditor();
  TExtRichEdit* RichEditor();
  // Raised when the selection of the rich text editor changes.
  TNotifyEvent OnRichEditSelectionChange;
  TSpinClickEvent OnSpinClick;
  TFloatSpinClickEvent OnFloatSpinClick;
  TDateTimeSpinClickEvent OnDateSpinClick, OnTimeSpinClick;
  TComboChangeEvent OnComboChange;
  TComboObjectChangeEvent OnComboObjectChange;
  TComboCloseUpEvent OnComboCloseUp;
  TEndRowSizeEvent OnEndRowSize;
  TEndColumnSizeEvent OnEndColumnSize;
  TGetCellBorderEvent OnGetCellBorder, OnGetCellPrintBorder;  // nothing prints the grid: the second is only kept
  TGetCellBorderPropEvent OnGetCellBorderProp;
  TGetCellColorEvent OnGetCellPrintColor;  // only kept, as above
  virtual void GetCellBorder(int col, int row, TPen* pen, TCellBorders& borders);
  // Raises OnCustomCellSize for the measured size of a cell.
  virtual void CustomCellSize(TCanvas* canvas, int col, int row, TPoint& size, bool printing);
  // The custom editor of edCustom cells (not owned).
  TEditLink* EditLink = nullptr;
  TGetEditorPropEvent OnGetEditorProp;
  // Stores the link's value, ends the edit and frees a popup.
  void EditLinkDone();
  // A popup that loses the activation writes its value (WriteOnDeactivate) or ends the edit.
  void EditLinkPopupDeactivated(TObject*);

  // Wide-text cells: "|\" followed by each UTF-16 unit, high byte first. The text editor shows them in the
  // Windows code page ('?' for characters it lacks) and commits them the wide way; an unchanged text
  // writes nothing, so characters the editor cannot show survive as long as the text is left alone.
  bool IsWideCell(int col, int row) const;
  // Any other text is converted from the Windows code page.
  WideString GetWideCell(int col, int row) const;
  void SetWideCell(int col, int row, const WideString& text);
  // The commit of a wide-text cell, compared with the wide text from before the edit: the steps of the
  // plain commit, except that OnCellValidateWide validates it (OnCellValidate is not raised), the checker
  // sees the text in the Windows code page and the undo records the stored "|\" form.
  virtual bool CommitWideCellEdit(const WideString& value);
  // What the text editor shows of a stored cell text.
  static AnsiString EditorTextOf(const AnsiString& stored);
  TCellValidateWideEvent OnCellValidateWide;
  TClickCellEvent OnDblClickCell;  // (Sender; ARow, ACol)
  // The list combo's item for a cell text not among its items: -1 takes the first; one beyond the items
  // selects none.
  int ComboDefaultIndex = -1;
  // The brush colour of the current cell as drawn (bands, selection, events), its font into font.
  TColor CurrentCellLook(TFont* font);

  // Events.
  TCanEditCellEvent OnCanEditCell;
  TCheckBoxClickEvent OnCheckBoxClick;
  TRadioClickEvent OnRadioClick;
  TNotifyEvent OnEditingDone;
  TIsFixedCellEvent OnIsFixedCell;
  TIsPasswordCellEvent OnIsPasswordCell;
  TGetCellColorEvent OnGetCellColor;
  TGetAlignmentEvent OnGetAlignment;
  TGetEditorTypeEvent OnGetEditorType;
  TGetCheckEvent OnGetCheckTrue;
  TGetCheckEvent OnGetCheckFalse;
  TGetFloatFormatEvent OnGetFloatFormat;
  TCellValidateEvent OnCellValidate;
  TCellsChangedEvent OnCellsChanged;
  TRowChangingEvent OnRowChanging;
  TColChangingEvent OnColChanging;
  TCellChangingEvent OnCellChanging;
  TClickCellEvent OnClickCell;
  TCanAddRowEvent OnCanAddRow;
  TAutoAddRowEvent OnAutoAddRow;
  TAutoInsertColEvent OnAutoInsertCol;
  TFilterProgressEvent OnFilterProgress;
  TCustomCellDrawEvent OnCustomCellDraw;
  TCustomCellSizeEvent OnCustomCellSize;
  TSelectionResizeEvent OnSelectionResize;
  TSelectionChangedEvent OnSelectionChanged;
  TNotifyEvent OnResize;
  TCanInsertRowEvent OnCanInsertRow;
  TCanDeleteRowEvent OnCanDeleteRow;
  TAutoInsertRowEvent OnAutoInsertRow;
  TAutoDeleteRowEvent OnAutoDeleteRow;
  TUpdateColumnSizeEvent OnUpdateColumnSize;
  TEllipsClickEvent OnEllipsClick;
  TBeforeNodeEvent OnBeforeExpandNode;
  TBeforeNodeEvent OnBeforeContractNode;
  TNodeEvent OnExpandNode;
  TNodeEvent OnContractNode;
  TScrollHintEvent OnScrollHint;
  TGridHintEvent OnGridHint;
  TAnchorEvent OnAnchorEnter, OnAnchorExit;
  TOleDragEvent OnOleDrag, OnOleDrop;
  TOleDragStartEvent OnOleDragStart;
  TOleDragStopEvent OnOleDragStop;
  TOleDragOverEvent OnOleDragOver;
  TOleDroppedEvent OnOleDropped;
  TOleDropColEvent OnOleDropCol;
  TOleDropFileEvent OnOleDropFile;
  // The text of a cell drag: the selection (whole rows with row selection and OleEntireRows; with the
  // disjunct row selection its rows), TAB between cells, CR LF between rows, RTF cells as plain text.
  AnsiString GetDragText();
  // The most fields of a line and the line ends (1 without any), split as a paste splits the text.
  static void TextDimensions(const AnsiString& text, int& fields, int& lines);
  // Drops as the grid's drop target takes them, at a point in client coordinates.
  void OleDropText(TPoint point, const AnsiString& text);
  void OleDropRTF(TPoint point, const AnsiString& rtf);
  void OleDropFiles(TPoint point, const std::vector<WideString>& files);
  void OleDropColumn(TPoint point, int column);
  void OleDragOver(TPoint point, bool& allow, int formats);
  void HideDropIndicators();
  bool DropTargetRegistered() const { return dropTargetRegistered_; }
  TColumnSizeEvent OnColumnSize;
  TColumnSizeEvent OnColumnMove, OnRowMove;  // (Sender; ACol or ARow; var Allow)
  TRowSizeEvent OnRowSize;
  TGridAnchorHintEvent OnAnchorHint;

  void Invalidate() override;
  static void Publish(TPublisher<TExtStringGrid>& p);

 protected:
  friend class TExtInplaceEdit;

  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  void Paint() override;
  TInplaceEdit* CreateEditor() override;
  bool CanEditShow() override;
  AnsiString GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void StoreEditorText(int col, int row, const AnsiString& text) override;
  void EndEditForChange() override;
  bool SelectCell(int col, int row) override;
  void TopLeftChanged() override;
  void ColumnMoved(int from, int to) override;
  void RowMoved(int from, int to) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;
  virtual void UpdateColumnSize(int col, int& width);
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void WMChar(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                       TGridDrawInfo& fixedInfo) override;
  void Dispatch(TMessage& message) override;
  void DoEnter() override;
  void Click() override;
  void Resize() override;
  void CreateWnd() override;
  void DestroyWnd() override;

  bool IsFixedCellAt(int col, int row) override;
  void DrawCellContent(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state) override;
  void LastRowWritten() override;
  void GetCellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo,
                             TFont* font) override;

  virtual void IsFixedCell(int col, int row, bool& isFixed);
  virtual void GetCellColor(int col, int row, TGridDrawState state, TBrush* brush, TFont* font);
  virtual void GetCheckTrue(int col, int row, AnsiString& value);
  virtual void GetCheckFalse(int col, int row, AnsiString& value);
  virtual void GetFloatFormattedText(int col, int row, AnsiString& s);
  virtual void GetEditorType(int col, int row, TEditorType& editor);
  virtual void GetFormat(int col, int& style, AnsiString& prefix, AnsiString& suffix);
  virtual void AfterPaste(TPoint origin, TRect pasted, bool wasCopy) {}
  void GetCellAlignment(int col, int row, TAlignment& hAlign, TVAlignment& vAlign);
  // Event raisers a descendant may hook.
  virtual void SelectionChanged(int left, int top, int right, int bottom);
  virtual void GridHint(int col, int row, AnsiString& hint);
  virtual void GetCellAlignmentEvent(int col, int row, TAlignment& hAlign, TVAlignment& vAlign);
  virtual void IsPasswordCellEvent(int col, int row, bool& isPassword);
  virtual void CanAddRow(bool& canAdd);
  virtual void CanInsertRow(int row, bool& canInsert);

 private:
  struct TDrawStyle;
  // Cells written in bulk (an import, a stream, a paste): the start ends an open edit, the end repaints once.
  struct TBulkWrite {
    explicit TBulkWrite(TExtStringGrid* g) : grid(g) { grid->SetUpdateState(true); }
    ~TBulkWrite() { grid->SetUpdateState(false); }
    TBulkWrite(const TBulkWrite&) = delete;
    TBulkWrite& operator=(const TBulkWrite&) = delete;
    TExtStringGrid* grid;
  };
  static bool ThemesInUse();
  void FontsChanged(TObject*);
  void SizeWithFormResize(TObject* sender);
  void UnlinkFromFormResize();
  void ColumnHeadersChanged(TObject*);
  void RowHeadersChanged(TObject*);
  bool HandleCheckBoxPress(int col, int row, int x, int y);
  void BaseMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void SelectionChangedSince(const TGridRect& before);
  void SpaceOnToggleCell();
  int LastNormalRow() const;
  int LastNavigationCol() const;
  bool HomeEndKey(Word key);
  bool SkipFixedCells(Word key);
  bool ClipboardShortCut(Word key, TShiftState shift);
  void InsertRowKey();
  void DeleteRowKey();
  void DisjunctSelectKey(Word key, TShiftState shift);
  void IncrementalKey(char key);
  void PressToEdit(TMessage& m);
  void DrawCellText(TCanvas* canvas, int col, int row, TRect rect, TGridDrawState state, TDrawStyle& style);
  void DrawCellGraphic(TCanvas* canvas, int col, int row, TRect rect, const TDrawStyle& style);
  void DrawCheck(TCanvas* canvas, const TRect& rect, bool ticked, bool enabled);
  void RadioGroupSize(const TCellGraphic* g, int& width, int& height);
  void GraphicKindSize(const TCellGraphic* g, int cellWidth, int cellHeight, int& width, int& height);
  void DrawTextErrorLine(TCanvas* canvas, const AnsiString& text, const TRect& area, const TDrawStyle& style,
                         int from, int length);
  // The graphic's rectangle in the cell by its placement beside the drawn text.
  static TRect GraphicPlace(const TRect& rect, const TDrawStyle& style);
  void DrawRadioGroup(TCanvas* canvas, const TRect& rect, const TCellGraphic* graphic, int col, int row, bool selected);
  void DrawGridImage(TCanvas* canvas, int x, int y, int index);
  void DrawRadio(TCanvas* canvas, const TRect& rect, bool selected, bool enabled);
  void DrawButtonGraphic(TCanvas* canvas, const TRect& rect, const TRect& place, TCellGraphic* graphic);
  // A header cell of a sorted column shows the sort indicator.
  bool SortIndicatorDue(int col, int row);
  // The indicator of the real column centred at (x, y): its position in an indexed sort and its direction.
  void DrawSortIndicator(TCanvas* canvas, int col, int y, int x);
  void DrawFixedCellLook(TCanvas* canvas, TRect rect);
  // Black lines around the cell (look glSoft or a right fixed column, both with Flat).
  void DrawFlatFixedLines(TCanvas* canvas, const TRect& rect);
  void ApplyCellProperties(int col, int row, TBrush* brush, TFont* font, TColor* colorTo);
  bool IsFixedNow(int col, int row);
  void MoveRowData(int from, int to);
  TGridItem TakeRow(int displayRow, int realRow);
  void PutRow(int displayRow, TGridItem& item);
  void CellDrawAttributes(int col, int row, TGridDrawState& state, TBrush* brush, TColor& colorTo, TFont* font);
  void MoveColData(int from, int to);
  std::vector<TFilterExpression> FilterExpressions() const;
  bool RowMatches(int row, const std::vector<TFilterExpression>& expressions);
  void SetMeasuringFont(int col, int row);
  // The room a cell's graphic and text need, margins not counted; wrap measures the text wrapped.
  TPoint CellContentSize(int col, int row, bool wrap);
  TCellGraphic* GraphicOfType(int col, int row, TCellType type) const;
  void MeasureCellText(int col, int row, bool wrap, int& width, int& height);
  // The text as drawn: float format, markup removed unless kept, password characters, link scheme.
  AnsiString CellDisplayText(int realCol, int row, bool keepMarkup = false);
  bool IsHTMLText(const AnsiString& text) const { return TextKind(text, EnableHTML) == 1; }
  // The markup renderer with the grid's images, pictures and hover colours.
  bool RenderCellMarkup(TCanvas* canvas, const AnsiString& text, TMarkupParams& p);
  void DrawHTMLText(TCanvas* canvas, const AnsiString& text, const TRect& rect, TColor linkColor);
  // The room the markup needs, 2 pixels added each way; wrapped at width, unless it is 0.
  TPoint HTMLTextExtent(TCanvas* canvas, const AnsiString& text, int width);
  // RTF cells are formatted and measured through the hidden conversion rich edit: unwrapped, and
  // transparent to hit tests.
  TExtRichEdit* ConversionEdit();
  // The conversion edit holding the text; raises what loading raises.
  TExtRichEdit* ConversionEditWith(const AnsiString& rtf);
  void DrawRTFText(TCanvas* canvas, const AnsiString& text, const TRect& rect, bool selected);
  TPoint RTFTextExtent(const AnsiString& text);
  TGridRect VisibleCells();
  void ApplySizeLimits(int& value, bool column) const;
  void DrawRotatedText(TCanvas* canvas, int col, int row, TRect rect, TCellGraphic* graphic);
  void PlaceCellControls(const TGridRect& before);
  void ScrollHint(int code, int position, bool horizontal);
  // The hint of the cell under the hint point, shown in the grid's hint window class.
  void CellHint(THintInfo& info);
  int FooterContentWidth();
  void DrawCellOnto(TCanvas* canvas, int col, int row, const TRect& rect, TGridDrawState state);
  int NodeEnd(int row) const;
  void HideNodeRows(int row);
  void SetNodeContracted(int row, bool contracted);
  bool HandleNodePress(int row, int x);
  void DrawNode(TCanvas* canvas, int row, TRect rect, const TCellGraphic* graphic);
  static TBitmap* ResourceBitmap(const char* name);
  // Lowers the node count by the node rows among the rows that are about to go.
  void ForgetNodes(int row, int count);
  int ImageNumber(int col, int row) const;
  void QuickSort(int col, int lo, int hi);
  void QuickSortIndexed(int lo, int hi);
  void CopyToPivot(int row);
  void ResetRowOrigins();
  // Runs a sort of the normal rows between three scratch rows' worth of room; undone on every path.
  void RunSort(bool keepIndex, bool followAlways, const std::function<void(int lastRow)>& sort);
  void HeaderClickSort(int col, TShiftState shift);
  AnsiString ClipboardCellText(int realCol, int row);
  int PasteCellsFromClipboard(int col, int row);
  bool HasCellsOnClipboard();
  void WriteGraphicData(TWriter& writer, TCellGraphic* graphic);
  TObject* ReadGraphicData(TReader& reader, TCellType type, int col, int row);
  void PlaceStreamedProperties(int col, int row, std::int16_t fromCol, std::int16_t fromRow, TCellProperties* read);
  bool CanPasteInto(int realCol, int row);
  // Writes a pasted value unless OnClipboardBeforePasteCell refuses it.
  void WriteFilledCell(int col, int row, AnsiString value);
  void SmartFill(const TGridRect& s, int n);
  // One line into a row; answers the number of fields it had.
  int ReadCSVLine(std::string_view line, int row);
  bool WheelMessage(TMessage& message);
  bool FollowCellLink(const AnsiString& anchor);
  void ReleaseControlButton();
  void GridTimer();
  // The combo editor's selection change, edit change and close-up as the grid's events.
  void ComboNotification(const TMessage& message);
  // Panning with the middle button: started by its press, ended by any press or key.
  bool PanMessage(TMessage& message);
  void StartPan(int x, int y);
  void EndPan();
  void PanTick();
  void DrawPanMark();
  void InvalidatePanMark();
  bool SetHoverCursor(TMessage& message);
  // Mouse movement: the hover zone under the pointer, the fixed column whose border it is on, anchors.
  int HoverZoneAt(int x, int y, const TGridCoord& cell);
  bool NearSizingBorder(int x, int y, const TGridCoord& cell);
  bool NearColumnBorder(int x, const TGridCoord& cell);
  void HoverAnchor(int x, int y, const TGridCoord& cell);
  void ShowSizingHint(int x, int y);
  void CloseSizingHint();
  bool CancelSizingOutside(int x, int y);
  TWinControl* ShowEditLink(const TRect& cell, const AnsiString& text);
  void HideEditLink(int realCol, int row);
  // Gives the control its window procedure back and closes its window.
  void EditLinkClose();
  void EditLinkWndProc(TMessage& m);
  void SynchColumnsWithWidth();

  // Selection display and header repaints.
  void RepaintActiveHeaders(int col, int row);
  bool ScrollAboveFooter(int col, int row);
  bool CellDrawnSelected(int col, int row, TGridDrawState state);
  void RemoveRowRange(int row, int count, bool freeProperties);
  void ShownRowsChanged();
  void RepaintSelectionFrame(const TGridRect& before);
  // A press on the selection resizer copies the selection and drags its far corner; the release raises
  // OnSelectionResize and pastes into the new selection.
  void PressSelectionResizer(TShiftState shift, int x, int y);
  // The grid took the focus from the window `from`.
  void FocusReceived(HWND from);
  void DragSelectionResizer(int x, int y);
  void EndSelectionResize();
  void DrawSelectionFrame(TCanvas* canvas, int col, int row, const TRect& rect);
  void RestretchColumn();
  void DrawCellBorders(TCanvas* canvas, int col, int row, TRect rect);
  void ScaleOtherSizes(bool columns, int sized);
  void SizingEnded();
  void SynchScroll(int code, int position, bool horizontal);
  void ScrollDone(bool horizontal);
  void DropHiddenRows(int row, int count);
  void DisjunctPress(const TGridCoord& cell, TShiftState shift);
  void DisjunctRelease(TShiftState shift, int x, int y);
  void DisjunctCellRelease(TShiftState shift, const TGridCoord& cell);
  // The frame of the looks glSoft, glREZ and glXP over the window's edge.
  void DrawLookBorder();
  // "ESGFILT" in the right 16 pixels of a header cell, over the fixed colour.
  void DrawFilterButton(TCanvas* canvas, const TRect& rect);
  // The row indicator in the current row's first fixed cell; answers its width, which the text moves by.
  int DrawRowIndicator(TCanvas* canvas, int col, int row, const TRect& rect);
  // The background picture under a cell that shows it.
  void DrawBackGround(TCanvas* canvas, int col, int row, const TRect& rect, const TDrawStyle& style, bool drawnSelected);
  // The cells under the corners of a picture shown fixed; -1 without one.
  TGridRect FixedPictureCells();
  // The tree's lines in the first column of a row under the fixed rows.
  void DrawTreeLines(TCanvas* canvas, int row, const TRect& rect);

  TOwned<TBands> bands_;
  TOwned<TBackGround> backGround_;
  TOwned<TBitmap> rowIndicator_{new TBitmap()};
  TOwned<TSortSettings> sortSettings_;
  TOwned<TControlLook> controlLook_;
  TOwned<TFloatingFooter> floatingFooter_;
  TOwned<TFooterPanel> footerPanel_;
  TOwned<THintWindow> hintWindow_;
  TOwned<TGrouping> grouping_;
  TOwned<TDragDropSettings> dragDropSettings_;
  TOwned<TNavigation> navigation_;
  TOwned<TMouseActions> mouseActions_;
  TOwned<TSizeWhileTyping> sizeWhileTyping_;
  TOwned<TCellNode> cellNode_;
  TOwned<TColumnSize> columnSize_;
  TOwned<THTMLSettings> htmlSettings_;
  TOwned<TPrintSettings> printSettings_;
  TOwned<TFilter> filter_;
  TOwned<TStringList> columnHeaders_;
  TOwned<TStringList> rowHeaders_;
  TOwned<TStringList> lookupItems_{new TStringList()};
  TOwned<TFont> fixedFont_;
  TOwned<TFont> activeCellFont_;
  TOwned<TBrush> drawBrush_{new TBrush()};
  TOwned<TFont> drawFont_{new TFont()};
  TExtStringGridCheck* cellChecker_ = nullptr;
  TImageList* gridImages_ = nullptr;
  TPictureContainer* pictureContainer_ = nullptr;
  bool autoSize_ = false;
  THTMLPictureCache pictureCache_;

  int fixedRowHeight_ = 21;
  int fixedFooters_ = 0;
  int fixedRightCols_ = 0;
  // FixedRowsAtLoad, which FixedRowAlways keeps: the fixed rows after loading, or those the code of a grid
  // never loaded from a form sets.
  int fixedRowsAtLoad_ = 0;
  bool loadedFromForm_ = false;
  int fixedRowsAtFilter_ = 0;
  bool activeCellShow_ = false;
  TColor activeCellColor_ = static_cast<TColor>(0x808080);
  TGridLook look_ = glXP;
  bool flat_ = false;
  TVAlignment vAlignment_ = vtaTop;
  bool wordWrap_ = true;
  TColor selectionColor_ = static_cast<TColor>(0xEACAB6);
  TColor selectionTextColor_ = clBlack;
  bool showSelection_ = true;
  int maxEditLength_ = 0;
  bool scrollProportional_ = false;
  bool filterActive_ = false;
  bool integralHeight_ = false;
  int updateCount_ = 0;
  int zoomLevel_ = 0;
  TGridRect visibleBefore_{};

  std::vector<bool> columnVisible_ = std::vector<bool>(512, true);
  int hiddenColumnCount_ = 0;
  int nodeCount_ = 0;
  std::vector<TGridItem> hiddenRows_;
  std::vector<bool> rowSelect_;
  std::vector<bool> colSelect_;
  TGridRect savedSelection_{};
  bool selectionHidden_ = false;
  bool rowsHidSelection_ = false;  // hidden for want of normal cells

  // Editing state.
  TEditorType editorType_ = edNormal;
  TGridSpin* spinEditor_ = nullptr;
  bool endingEdit_ = false;
  TGridEditBtn* editBtnEditor_ = nullptr;
  TGridUnitEditBtn* unitEditor_ = nullptr;
  TGridCombo* comboEditor_ = nullptr;
  TGridCheckBox* checkBoxEditor_ = nullptr;
  TGridDatePicker* datePickerEditor_ = nullptr;
  TGridButton* buttonEditor_ = nullptr;
  TExtRichEdit* richEditor_ = nullptr;
  TExtRichEdit* conversionEdit_ = nullptr;
  // Hover and panning.
  int hoverZone_ = 0, sizingFixedCol_ = -1;
  bool linkCursor_ = false, sizingHintShown_ = false, ownCursorChange_ = false;
  void SetOwnCursor(TCursor cursor);
  int sizingIndex_ = -1, sizingOfs_ = 0;
  TGridCoord anchorCell_{-1, -1};
  AnsiString hoveredAnchor_;
  bool panning_ = false;
  // Drag and drop.
  bool dropTargetRegistered_ = false;
  TGridRect dragSource_{-1, -1, -1, -1}, lastDrop_{-1, -1, -1, -1};
  TGridCoord dragPress_{-1, -1};
  TPoint dragPressPoint_{};
  bool dragPending_ = false;
  std::vector<TWinControl*> dropArrows_;  // up, down, right (the row marker)
  TWinControl* dragButton_ = nullptr;
  // Header presses: the range drag from a pressed header cell and the column or row a move would carry.
  int headerDrag_ = 0;  // 1 columns, 2 rows
  TGridCoord headerPress_{-1, -1};
  int moveSource_ = -1;
  TPoint pressPoint_{}, pressOffset_{};
  std::vector<TWinControl*> moveArrows_;  // up, down, right, left
  void PressHeader(const TGridCoord& cell, int x, int y);
  void DragHeaderRange(const TGridCoord& cell);
  bool AllowMove();
  void ShowMove(int x, int y, const TGridCoord& cell);
  void PlaceMoveArrows(const TGridCoord& cell);
  void EndMove();
  friend class TDragDropSettings;
  void RegisterDropTarget(bool on);
  void ShowDropArrows(int kind, int col, int row);
  void StartOleDrag(int x, int y);
  // A press on the selection (or, with column dragging, on a header cell away from a sizing border) waits
  // for the mouse to move.
  bool PendOleDrag(const TGridCoord& cell, int x, int y);
  bool SelectionDragPress(const TGridCoord& cell, int x);
  TPoint panOrigin_{};
  HCURSOR cursorBeforePan_ = nullptr;
  TWinControl* editLinkControl_ = nullptr;  // the link's control while it edits, its window procedure taken
  TWndMethod editLinkProc_;
  TOwned<TForm> editLinkPopup_;
  bool editInProgress_ = false;
  bool textEditing_ = false;
  bool commitBusy_ = false;
  bool editingSwitchedOff_ = false;
  bool suppressInvalidate_ = false;
  bool movingByAdvance_ = false;
  int editCol_ = 0;
  int editRow_ = 0;
  AnsiString editStartText_;  // the commit's baseline
  WideString editStartWideText_;
  // The commit of both cell kinds: TText is AnsiString for plain cells, WideString for wide-text ones.
  template <class TText>
  bool CommitValue(const TText& value, const TText& startValue);
  // The check and the write of a commit; changed tells whether the cell took a text other than its old one.
  template <class TText>
  bool CheckAndStore(const TText& value, const TText& startValue, bool& changed);
  // A refused commit: back to the remembered cell with the editor open and a commit due again.
  void ReopenRefusedEdit();
  void ShowCommittedText();
  bool hidingEditor_ = false;  // the commit runs as the editor is hidden: a refusal ends the edit
  int ListDefaultIndex(int itemCount) const;
  AnsiString startText_;      // what Esc restores
  char pendingEditKey_ = 0;
  AnsiString searchText_;
  TGridRect lastSelection_{};
  bool editorKeyGuard_ = false;

  bool blinkPhase_ = false;
  TPoint pressedControlCell_{-1, -1};
  bool controlButtonDown_ = false;
  // Cell controls and fixed-cell editing under the mouse.
  TControlEdit* controlEdit_ = nullptr;
  TControlCombo* controlCombo_ = nullptr;
  TGridTransEdit* transEdit_ = nullptr;
  AnsiString openControlId_, openControlType_;
  TPoint openControlCell_{-1, -1};
  bool controlBoxUsed_ = false;
  TPoint pressedButtonCell_{-1, -1};
  int fixedColSizing_ = -1, fixedSizingLine_ = -1;
  TRect headerPressRect_{0, 0, 0, 0};
  bool headerPressed_ = false, releaseIgnored_ = false;
  bool pressRefused_ = false;  // the commit refused the press: its release is ignored wholly
  TCursor savedCursor_ = crDefault;
  void MakeControlBoxes();
  void OpenControlBox(int col, int row, const TMarkupParams& p);
  void ControlBoxExit(TObject*);
  bool PressRadioCell(const TGridCoord& cell, int x, int y);
  bool PressButtonCell(const TGridCoord& cell, int x, int y);
  bool ReleaseCellControl(const TGridCoord& cell, int x, int y);
  void RaiseMouseUpEvents(const TGridCoord& cell);
  bool DblClickColumnBorder(const TGridCoord& cell, int x);
  void DoubleClick(TShiftState shift, int x, int y);
  void StartFixedColSizing(int x);
  void DrawFixedSizingLine();
  bool EndFixedColSizing(int x);
  void PressFixedCell(const TGridCoord& cell);
  void OpenFixedCellEditor(const TGridCoord& cell, TGridFixedCellEdit how);
  void RightPress(int x, int y);
  void AfterBasePress(bool partlyVisible, int leftCol);
  int previousWidth_ = 0;
  TPoint clipboardOrigin_{-1, -1};
  bool lastWasCopy_ = false;

  // Sorting state.
  std::vector<int> rowOrigins_;
  TSortIndexList sortIndex_;
  TIntList mergedColumns_{0, 0};
  DWORD sortDuration_ = 0;
  int pivotRow_ = -1;
  int trackedRow_ = -1;
  TGridCoord sortPress_{-1, -1};
  bool moveEnded_ = false;
  bool caretPending_ = false;
  bool sized_ = false;  // a column or row was sized since the press: its release does not sort

  TForm* resizeForm_ = nullptr;
  TNotifyEvent previousResize_;
  int formWidth_ = 0, formHeight_ = 0;

  // Disjunct selection by the mouse: a plain press's range shows selected while dragged; a Ctrl-press on a
  // flagged row or column unflags it; the cells of the disjunct cell selection, column low, row high 16 bits.
  bool mouseSelecting_ = false;
  bool disjunctPress_ = false;
  bool selectionResizing_ = false;
  TGridRect resizeOrigin_{};
  bool disjunctUnflag_ = false;
  TGridCoord disjunctCell_{-1, -1};
  TIntList selectedCells_{0, 0};

  // The user's column or row sizing: its size at the press and whether it still waits for its end.
  int sizeBeforeSizing_ = 0;
  bool userSizing_ = false;
  bool stretchAllowed_ = true;
};

void RegisterExtStringGrid();

}  // namespace qz
