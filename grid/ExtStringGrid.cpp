/*
 * Implements a string grid control that adds cell graphics, check boxes and radios, filtering,
 * hidden rows and columns, a floating footer, batch updates and published settings to a base grid.
 * The settings objects at the top store values and call back into the grid to repaint. Rows and
 * columns have two indexes: a display index for what is shown and a real index that also counts
 * hidden ones; hidden rows leave the base grid and wait in hiddenRows_, sorted by real index. A
 * change of size or fixed areas first ends an open edit with EndEditForChange, then alters the
 * base grid, then calls KeepCurrentCellNormal. Row and column data is shifted from the end that
 * keeps unread cells from being overwritten. updateCount_ holds back painting until the outermost
 * EndUpdate.
 */
#include "grid/ExtStringGrid.h"

#include "grid/ExtInplaceEdit.h"
#include "grid/ExtUtil.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/classes/RegistryIniFile.h"
#include "platform/controls/Forms.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Themes.h"
#include "platform/os/Version.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/FloatFormat.h"

#include <algorithm>
#include <cmath>

namespace qz {

// ---- settings objects --------------------------------------------------------------------------------

void TBands::Changed(bool always) {
  // A change that matters only while banding is on passes false and repaints just when active_ is
  // set. SetActive passes true, because on switching off active_ is already false and the old
  // bands must still be painted away.
  if (grid_ && (always || active_)) grid_->Invalidate();
}

void TBands::SetActive(bool v) {
  active_ = v;
  Changed(true);
}

void TBands::SetPrimaryColor(TColor v) {
  primaryColor_ = v;
  Changed(false);
}

void TBands::SetSecondaryColor(TColor v) {
  secondaryColor_ = v;
  Changed(false);
}

void TBands::SetPrimaryLength(int v) {
  primaryLength_ = v;
  Changed(false);
}

void TBands::SetSecondaryLength(int v) {
  secondaryLength_ = v;
  Changed(false);
}

// The bands repeat every primaryLength_ + secondaryLength_ rows. With lengths 2 and 1, rows 0 and
// 1 get the primary colour, row 2 the secondary one, and row 3 starts over with the primary. The
// caller passes a row counted from the first data row, not from the top of the grid.
TColor TBands::RowColor(int dataRow, TColor plain) const {
  if (TotalLength() <= 0) return plain;  // no defined order: the grid's colour
  return dataRow % TotalLength() < primaryLength_ ? primaryColor_ : secondaryColor_;
}

void TBands::Publish(TPublisher<TBands>& p) {
  p.Bool("Active", &TBands::Active, &TBands::SetActive).Default(false);
  p.Integer("PrimaryColor", &TBands::PrimaryColor, &TBands::SetPrimaryColor).Default(clInfoBk);
  p.Integer("PrimaryLength", &TBands::PrimaryLength, &TBands::SetPrimaryLength).Default(1);
  p.Integer("SecondaryColor", &TBands::SecondaryColor, &TBands::SetSecondaryColor).Default(clWindow);
  p.Integer("SecondaryLength", &TBands::SecondaryLength, &TBands::SetSecondaryLength).Default(1);
  // Print has no setter of its own, unlike the entries above, so changing it repaints nothing.
  p.Bool("Print", &TBands::Print, &TBands::Print).Default(false);
}

// The bitmap exists from the start and is kept for the object's life, so SetBitmap can copy into
// it without a null check.
TBackGround::TBackGround(TExtStringGrid* grid) : grid_(grid), bitmap_(new TBitmap()) {}

void TBackGround::Changed() {
  if (grid_) grid_->Invalidate();
}
void TBackGround::SetTop(int v) {
  top_ = v;
  Changed();
}
void TBackGround::SetLeft(int v) {
  left_ = v;
  Changed();
}
void TBackGround::SetDisplay(TBackgroundDisplay v) {
  display_ = v;
  Changed();
}
void TBackGround::SetCells(TBackgroundCells v) {
  cells_ = v;
  Changed();
}
// Assign copies the picture into the bitmap held here; the caller keeps its own bitmap and may
// free it afterwards.
void TBackGround::SetBitmap(TBitmap* v) {
  bitmap_->Assign(v);
  Changed();
}

void TBackGround::Publish(TPublisher<TBackGround>& p) {
  p.Integer("Top", &TBackGround::Top, &TBackGround::SetTop).Default(0);
  p.Integer("Left", &TBackGround::Left, &TBackGround::SetLeft).Default(0);
  p.Enum("Display", &TBackGround::Display, &TBackGround::SetDisplay).Default(bdTile);
  p.Enum("Cells", &TBackGround::Cells, &TBackGround::SetCells).Default(bcNormal);
  p.Object("Bitmap", &TBackGround::Bitmap, &TBackGround::SetBitmap);
}

// The glyph bitmaps are created up front, since the published glyph properties refer to them from
// the first moment.
TSortSettings::TSortSettings(TExtStringGrid* grid) : grid_(grid) {
  for (auto& glyph : glyphs_) glyph.reset(new TBitmap());
}

// The limit is the grid's own FixedRows(), which reports 1 when FixedRowAlways is set and the base
// grid has none. With two fixed rows, 0 and 1 are accepted and 2 raises. Without a grid the value
// is stored unchecked.
void TSortSettings::SetRow(int v) {
  if (grid_ && v >= grid_->FixedRows()) throw Exception("Sort row should be smaller than number of fixed rows");
  row_ = v;
}

// Entries that name one member twice are read and written directly, so setting them neither checks
// nor repaints. Row and the glyphs go through setters: Row for its range check, the glyphs to be
// copied.
void TSortSettings::Publish(TPublisher<TSortSettings>& p) {
  using S = TSortSettings;
  p.Bool("AutoColumnMerge", &S::AutoColumnMerge, &S::AutoColumnMerge).Default(false);
  p.Integer("Column", &S::Column, &S::Column).Default(0);
  p.Bool("Show", &S::Show, &S::Show).Default(false);
  p.Bool("IndexShow", &S::IndexShow, &S::IndexShow).Default(false);
  p.Integer("IndexColor", &S::IndexColor, &S::IndexColor).Default(clYellow);
  p.Bool("Full", &S::Full, &S::Full).Default(true);
  p.Bool("SingleColumn", &S::SingleColumn, &S::SingleColumn).Default(false);
  p.Bool("IgnoreBlanks", &S::IgnoreBlanks, &S::IgnoreBlanks).Default(false);
  p.Enum("BlankPos", &S::BlankPos, &S::BlankPos).Default(blFirst);
  p.Bool("AutoFormat", &S::AutoFormat, &S::AutoFormat).Default(true);
  p.Enum("Direction", &S::Direction, &S::Direction).Default(sdAscending);
  p.Object("UpGlyph", &S::UpGlyph, &S::SetUpGlyph);
  p.Object("DownGlyph", &S::DownGlyph, &S::SetDownGlyph);
  p.Object("IndexUpGlyph", &S::IndexUpGlyph, &S::SetIndexUpGlyph);
  p.Object("IndexDownGlyph", &S::IndexDownGlyph, &S::SetIndexDownGlyph);
  p.Enum("InitSortDirection", &S::InitSortDirection, &S::InitSortDirection).Default(sdAscending);
  p.Bool("FixedCols", &S::FixedCols, &S::FixedCols).Default(false);
  p.Bool("NormalCellsOnly", &S::NormalCellsOnly, &S::NormalCellsOnly).Default(false);
  p.Integer("Row", &S::Row, &S::SetRow).Default(0);
  p.Bool("UndoSort", &S::UndoSort, &S::UndoSort).Default(false);
}

// As in TSortSettings, the bitmaps are made once and later only filled, so SetGlyph can assign to
// a slot straight away.
TControlLook::TControlLook(TExtStringGrid* grid) : grid_(grid) {
  for (auto& glyph : glyphs_) glyph.reset(new TBitmap());
}

void TControlLook::Changed() {
  if (grid_) grid_->Invalidate();
}
void TControlLook::SetColor(TColor v) {
  color_ = v;
  Changed();
}
void TControlLook::SetCheckSize(int v) {
  checkSize_ = v;
  Changed();
}
void TControlLook::SetRadioSize(int v) {
  radioSize_ = v;
  Changed();
}
void TControlLook::SetControlStyle(TControlLookStyle v) {
  controlStyle_ = v;
  Changed();
}
// The glyph properties share this setter and differ just in the index, which goes unchecked into
// glyphs_ and so must lie inside that array. The bitmap is copied, not taken over.
void TControlLook::SetGlyph(int index, TBitmap* v) {
  glyphs_[index]->Assign(v);
  Changed();
}
void TControlLook::SetDropDownAlwaysVisible(bool v) {
  dropDownAlwaysVisible_ = v;
  Changed();
}
void TControlLook::SetFlatButton(bool v) {
  flatButton_ = v;
  Changed();
}
// progressMargin_ keeps the horizontal margin in slot 0 and the vertical one in slot 1;
// SetProgressMarginY relies on the same order.
void TControlLook::SetProgressMarginX(int v) {
  progressMargin_[0] = v;
  Changed();
}
void TControlLook::SetProgressMarginY(int v) {
  progressMargin_[1] = v;
  Changed();
}
void TControlLook::SetProgressXP(bool v) {
  progressXP_ = v;
  Changed();
}

void TControlLook::Publish(TPublisher<TControlLook>& p) {
  using L = TControlLook;
  p.Integer("Color", &L::Color, &L::SetColor).Default(clBlack);
  p.Object("CheckedGlyph", &L::CheckedGlyph, &L::SetCheckedGlyph);
  p.Object("UnCheckedGlyph", &L::UnCheckedGlyph, &L::SetUnCheckedGlyph);
  p.Object("RadioOnGlyph", &L::RadioOnGlyph, &L::SetRadioOnGlyph);
  p.Object("RadioOffGlyph", &L::RadioOffGlyph, &L::SetRadioOffGlyph);
  p.Integer("CheckSize", &L::CheckSize, &L::SetCheckSize).Default(15);
  p.Integer("RadioSize", &L::RadioSize, &L::SetRadioSize).Default(10);
  p.Enum("ControlStyle", &L::ControlStyle, &L::SetControlStyle).Default(csWinXP);
  p.Bool("DropDownAlwaysVisible", &L::DropDownAlwaysVisible, &L::SetDropDownAlwaysVisible).Default(false);
  p.Bool("FlatButton", &L::FlatButton, &L::SetFlatButton).Default(false);
  p.Integer("ProgressMarginX", &L::ProgressMarginX, &L::SetProgressMarginX).Default(2);
  p.Integer("ProgressMarginY", &L::ProgressMarginY, &L::SetProgressMarginY).Default(2);
  p.Bool("ProgressXP", &L::ProgressXP, &L::SetProgressXP).Default(false);
}

// The grid hears of the change first, so that it can adapt its footer strip, and is repainted
// second. An object without a grid just keeps the value.
void TFloatingFooter::Changed() {
  if (!grid_) return;
  grid_->FloatingFooterChanged();
  grid_->Invalidate();
}
void TFloatingFooter::SetVisible(bool v) {
  visible_ = v;
  Changed();
}
void TFloatingFooter::SetFooterStyle(TFooterStyle v) {
  style_ = v;
  Changed();
}

// Height, Color, Column and CustomTemplate are written directly and do not reach Changed, so
// setting them leaves the grid as it is until something else repaints it. Height is also
// overwritten whenever the grid's DefaultRowHeight is set.
void TFloatingFooter::Publish(TPublisher<TFloatingFooter>& p) {
  using F = TFloatingFooter;
  p.Bool("Visible", &F::Visible, &F::SetVisible).Default(false);
  p.Enum("FooterStyle", &F::FooterStyle, &F::SetFooterStyle).Default(fsFixedLastRow);
  p.Integer("Height", &F::Height, &F::Height);
  p.Integer("Color", &F::Color, &F::Color).Default(clBtnFace);
  p.Integer("Column", &F::Column, &F::Column).Default(0);
  p.String("CustomTemplate", &F::CustomTemplate, &F::CustomTemplate);
}

// These are plain values with no link back to the grid: the object is built without a grid
// pointer, so a change shows at the next repaint.
void TGrouping::Publish(TPublisher<TGrouping>& p) {
  using G = TGrouping;
  p.Integer("HeaderColor", &G::HeaderColor, &G::HeaderColor).Default(clNone);
  p.Integer("HeaderColorTo", &G::HeaderColorTo, &G::HeaderColorTo).Default(clNone);
  p.Integer("HeaderTextColor", &G::HeaderTextColor, &G::HeaderTextColor).Default(clNone);
  p.Integer("SummaryColor", &G::SummaryColor, &G::SummaryColor).Default(clNone);
  p.Integer("SummaryColorTo", &G::SummaryColorTo, &G::SummaryColorTo).Default(clNone);
  p.Integer("SummaryTextColor", &G::SummaryTextColor, &G::SummaryTextColor).Default(clNone);
  p.Bool("MergeHeader", &G::MergeHeader, &G::MergeHeader).Default(false);
  p.Bool("MergeSummary", &G::MergeSummary, &G::MergeSummary).Default(false);
  p.Bool("Summary", &G::Summary, &G::Summary).Default(false);
}

// OleDropTarget and OleDropRTF go through setters, while the other switches are stored directly
// and take effect when they are next read.
void TDragDropSettings::Publish(TPublisher<TDragDropSettings>& p) {
  using D = TDragDropSettings;
  p.Bool("OleAcceptText", &D::OleAcceptText, &D::OleAcceptText).Default(true);
  p.Bool("OleAcceptFiles", &D::OleAcceptFiles, &D::OleAcceptFiles).Default(true);
  p.Bool("OleCopyAlways", &D::OleCopyAlways, &D::OleCopyAlways).Default(false);
  p.Bool("OleDropTarget", &D::OleDropTarget, &D::SetOleDropTarget).Default(false);
  p.Bool("OleDropSource", &D::OleDropSource, &D::OleDropSource).Default(false);
  p.Bool("OleEntireRows", &D::OleEntireRows, &D::OleEntireRows).Default(false);
  p.Bool("OleInsertRows", &D::OleInsertRows, &D::OleInsertRows).Default(false);
  p.Bool("OleRemoveRows", &D::OleRemoveRows, &D::OleRemoveRows).Default(false);
  p.Bool("OleDropRTF", &D::OleDropRTF, &D::SetOleDropRTF).Default(false);
  p.Bool("OleColumnDragDrop", &D::OleColumnDragDrop, &D::OleColumnDragDrop).Default(false);
}

void TFilterData::Publish(TPublisher<TFilterData>& p) {
  using F = TFilterData;
  p.Integer("Column", &F::Column, &F::Column);
  p.String("Condition", &F::Condition, &F::Condition);
  p.Bool("CaseSensitive", &F::CaseSensitive, &F::CaseSensitive).Default(true);
  p.String("Prefix", &F::Prefix, &F::Prefix);
  p.String("Suffix", &F::Suffix, &F::Suffix);
  p.Enum("Operation", &F::Operation, &F::Operation).Default(foNONE);
}

// Names the grid as the owner of the filter collection.
TPersistent* TFilter::GetOwner() { return grid_; }

// ---- construction ------------------------------------------------------------------------------------

TExtStringGrid::TExtStringGrid(TComponent* owner)
    : TBaseGrid(owner),
      bands_(new TBands(this)),
      backGround_(new TBackGround(this)),
      sortSettings_(new TSortSettings(this)),
      controlLook_(new TControlLook(this)),
      floatingFooter_(new TFloatingFooter(this)),
      footerPanel_(new TFooterPanel(this)),
      hintWindow_(new THTMLHintWindow(nullptr)),
      grouping_(new TGrouping()),
      dragDropSettings_(new TDragDropSettings(this)),
      navigation_(new TNavigation()),
      mouseActions_(new TMouseActions(this)),
      sizeWhileTyping_(new TSizeWhileTyping()),
      cellNode_(new TCellNode(this)),
      columnSize_(new TColumnSize(this)),
      htmlSettings_(new THTMLSettings()),
      printSettings_(new TPrintSettings()),
      filter_(new TFilter(this)),
      columnHeaders_(new TStringList()),
      rowHeaders_(new TStringList()),
      fixedFont_(new TFont()),
      activeCellFont_(new TFont()) {
  // The footer strip is a child window of the grid, so the grid has to accept controls before the
  // strip gets its parent.
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
  footerPanel_->SetParent(this);
  // From here on a change of either list is copied into the grid's header cells through these
  // handlers.
  columnHeaders_->OnChange = TNotifyEvent(this, &TExtStringGrid::ColumnHeadersChanged);
  rowHeaders_->OnChange = TNotifyEvent(this, &TExtStringGrid::RowHeadersChanged);
  fixedFont_->SetName("Tahoma");
  fixedFont_->SetStyle(TFontStyles{fsBold});
  Font()->SetName("Tahoma");
  activeCellFont_->SetStyle(TFontStyles{fsBold});
  // The fonts get their names and styles above, before the handler is attached, so building the
  // grid causes no repaint through them.
  auto repaint = TNotifyEvent(this, &TExtStringGrid::FontsChanged);
  fixedFont_->OnChange = repaint;
  activeCellFont_->OnChange = repaint;
  // At run time the grid puts itself in front of the form's resize handler and remembers the one
  // it replaced. Several grids on one form thus make a chain, the last one created being called
  // first. The form's size is noted as the base for later differences.
  if (auto* form = dynamic_cast<TForm*>(owner); form && !ComponentState().Contains(csDesigning)) {
    resizeForm_ = form;
    previousResize_ = form->OnResize;
    form->OnResize = TNotifyEvent(this, &TExtStringGrid::SizeWithFormResize);
    formWidth_ = form->Width();
    formHeight_ = form->Height();
  }
  // This setter writes the floating footer's height and may touch the footer panel, so it can run
  // only once both objects exist.
  SetDefaultRowHeight(21);
  // Taken from the base grid, not from FixedRows(), which could report a fixed row that is not
  // there. SetRowCount puts this count back under FixedRowAlways.
  fixedRowsAtLoad_ = TBaseGrid::FixedRows();
  // ColorToRGB turns the system colour into a plain one, so the gradient keeps this value even if
  // the system colours change later.
  FixedGradientTo = static_cast<TColor>(ColorToRGB(clBtnFace));
  ScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  ThemesAvailable = ThemesInUse();
}

// The grid leaves the form's resize chain first, so the form cannot call into a half-destroyed
// object. The column widths are saved next, while the columns still exist, and the cells are
// cleared after that.
TExtStringGrid::~TExtStringGrid() {
  UnlinkFromFormResize();
  RegisterDropTarget(false);
  if (columnSize_->Save) {
    try {
      SaveColumnSizes();
    } catch (const Exception&) {  // a destructor raises nothing
    }
  }
  // ClearAll reaches only cells that are in the grid. The cells of hidden rows live in
  // hiddenRows_, so their properties are deleted by the loop that follows; a cell without
  // properties gives a null pointer, which delete ignores.
  ClearAll();
  for (TGridItem& item : hiddenRows_)
    for (auto& cell : item.Items) delete dynamic_cast<TCellProperties*>(cell.Object);
  // The linked components live on without the grid and must not notify it once it is gone.
  if (cellChecker_) cellChecker_->RemoveFreeNotification(this);
  if (gridImages_) gridImages_->RemoveFreeNotification(this);
  if (pictureContainer_) pictureContainer_->RemoveFreeNotification(this);
}

void TExtStringGrid::FontsChanged(TObject*) { Invalidate(); }

bool TExtStringGrid::ThemesInUse() {
  OSVERSIONINFO version{};
  return GetVersionEx(&version) &&
         (version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 1)) &&
         IsThemeActive();
}

// The grid grows or shrinks by what the form did since the last call: a form going from 400 to 450
// wide turns a grid of 300 into one of 350. Bounds that would reach zero or less are not applied.
void TExtStringGrid::SizeWithFormResize(TObject* sender) {
  if (resizeForm_ && SizeWithForm) {
    int w = Width() + resizeForm_->Width() - formWidth_;
    int h = Height() + resizeForm_->Height() - formHeight_;
    if (w > 0 && h > 0) SetBounds(Left(), Top(), w, h);
  }
  // The base size is updated even while SizeWithForm is off, so switching it on later counts only
  // the form's changes from then on.
  if (resizeForm_) {
    formWidth_ = resizeForm_->Width();
    formHeight_ = resizeForm_->Height();
  }
  // The replaced handler still runs. An exception from it is swallowed here, so the stretch below
  // takes place regardless.
  try {
    if (previousResize_) previousResize_(sender);
  } catch (const Exception&) {
  }
  if (columnSize_->Stretch()) StretchColumn(columnSize_->StretchColumn);
}

// Takes the grid's handler out of the form's resize chain, wherever it sits in it.
void TExtStringGrid::UnlinkFromFormResize() {
  // A form that is being destroyed is left alone, as is a grid that never joined a chain.
  if (!resizeForm_ || resizeForm_->ComponentState().Contains(csDestroying)) return;
  // The grid is at the head of the chain, so the form gets back the handler that was there before
  // it.
  if (resizeForm_->OnResize.Instance() == this) {
    resizeForm_->OnResize = previousResize_;
    return;
  }
  // Otherwise another grid of the form holds this one as its previous handler. That grid is linked
  // past this one: with the chain C, B, A, removing B makes C call A.
  for (int i = 0; i < resizeForm_->ComponentCount(); ++i)
    if (auto* grid = dynamic_cast<TExtStringGrid*>(resizeForm_->Components(i));
        grid && grid != this && grid->previousResize_.Instance() == this)
      grid->previousResize_ = previousResize_;
}

// The base grid finishes loading first, because KeepCurrentCellNormal does nothing while csLoading
// is set. Headers and stored column widths come after it and override what the form itself
// contained.
void TExtStringGrid::Loaded() {
  TBaseGrid::Loaded();
  ApplyColumnHeaders();
  ApplyRowHeaders();
  if (columnSize_->Save) LoadColumnSizes();
  // Recorded now because the form may have set another count than the one the constructor saw.
  // Once loadedFromForm_ is set, SetFixedRows no longer changes this record.
  fixedRowsAtLoad_ = TBaseGrid::FixedRows();
  loadedFromForm_ = true;
  MinColWidth = 10;
  MinRowHeight = DefaultRowHeight();
  visibleBefore_ = VisibleCells();
  // This look brings its own gradient and replaces the colours loaded or set before.
  if (look_ == glREZ) {
    FixedGradientFrom = clSilver;
    FixedGradientTo = clWhite;
  }
  // The base option is swapped for the grid's own AlwaysEdit, so that the grid's navigation, not
  // the base grid, decides when the editor opens.
  if (Options().Contains(goAlwaysShowEditor)) {
    SetOptions(Options() - TGridOptions{goAlwaysShowEditor});
    navigation_->AlwaysEdit = true;
  }
  KeepCurrentCellNormal();
}

// A linked component that is freed first is forgotten here. Without this the grid would keep
// pointers to dead objects and use them when drawing or in the destructor.
void TExtStringGrid::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove && component == cellChecker_) cellChecker_ = nullptr;
  if (operation == opRemove && component == gridImages_) gridImages_ = nullptr;
  if (operation == opRemove && component == pictureContainer_) pictureContainer_ = nullptr;
  TBaseGrid::Notification(component, operation);
}

// The old list is told to forget the grid before the pointer changes, and the new one to report
// its own end. Setting the same list again just removes and renews that link.
void TExtStringGrid::SetGridImages(TImageList* v) {
  if (gridImages_) gridImages_->RemoveFreeNotification(this);
  gridImages_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

// Follows the same order as SetGridImages: unlink the old container, store the new one, link it,
// repaint.
void TExtStringGrid::SetPictureContainer(TPictureContainer* v) {
  if (pictureContainer_) pictureContainer_->RemoveFreeNotification(this);
  pictureContainer_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

// Switching on sizes the columns once, at this moment; switching off leaves the widths as they
// are.
void TExtStringGrid::SetAutoSize(bool v) {
  autoSize_ = v;
  if (v) AutoSizeColumns(false, 10);
}

// Works at design time only, and a width equal to the default column width changes nothing. The
// loop takes the base grid's count, so just the fixed columns that really exist are sized.
void TExtStringGrid::SetFixedColWidth(int v) {
  if (!ComponentState().Contains(csDesigning) || v == DefaultColWidth()) return;
  for (int col = 0; col < TBaseGrid::FixedCols(); ++col) SetColWidths(col, v);
}

// The same unlink and link steps as for the image list, but without a repaint.
void TExtStringGrid::SetCellChecker(TExtStringGridCheck* v) {
  if (cellChecker_) cellChecker_->RemoveFreeNotification(this);
  cellChecker_ = v;
  if (v) v->FreeNotification(this);
}

// suppressInvalidate_ swallows one call and resets itself, so whoever sets it skips exactly the
// next repaint and none after it.
void TExtStringGrid::Invalidate() {
  if (suppressInvalidate_) {
    suppressInvalidate_ = false;
    return;
  }
  TBaseGrid::Invalidate();
}

// The column widths are settled before the OnResize handler runs, so the handler sees final
// widths. The proportional thumbs come last, since they are computed from those widths and the new
// client size.
void TExtStringGrid::Resize() {
  TBaseGrid::Resize();
  if (Parent()) RestretchColumn();
  SynchColumnsWithWidth();
  if (OnResize) OnResize(this);
  UpdateProportionalVert();
  UpdateProportionalHorz();
}

// ---- counts and fixed areas --------------------------------------------------------------------------

void TExtStringGrid::SetRowCount(int v) {
  // Raised before anything is touched, so a negative count leaves the grid as it was.
  if (v < 0) throw EExtGridError("Invalid row accessed");
  // The grid had nothing but its kept fixed row and its selection was hidden; it is shown again
  // before the count changes.
  if (RowCount() == FixedRows() && FixedRowAlways && selectionHidden_) UnHideSelection();
  TBaseGrid::SetRowCount(v);
  // Puts back the recorded number of fixed rows, as the count may have dropped while there were
  // too few rows. A record of 1 is restored for 2 rows or more and left alone for 1 row, where no
  // normal row would remain beside it.
  if (FixedRowAlways && fixedRowsAtLoad_ < v) TBaseGrid::SetFixedRows(fixedRowsAtLoad_);
  KeepCurrentCellNormal();
  // The display-text limit, the footer strip and the thumbs depend on the row count, so they
  // follow after the rows and the current cell are settled.
  SetDisplTextRowLimit(v);
  footerPanel_->Invalidate();
  UpdateProportionalVert();
  UpdateProportionalHorz();
}

// The bounds are set again so that IntegralHeight follows a horizontal scroll bar coming or going.
void TExtStringGrid::SetColCount(int v) {
  if (v < 0) throw EExtGridError("Invalid column accessed");
  TBaseGrid::SetColCount(v);
  // The fixed column comes back as soon as a second column exists to stand beside it. It is set to
  // one column, whatever the count was before.
  if (v > 1 && FixedColAlways) TBaseGrid::SetFixedCols(1);
  KeepCurrentCellNormal();
  footerPanel_->Invalidate();
  SetBounds(Left(), Top(), Width(), Height());
  UpdateProportionalHorz();
  UpdateProportionalVert();
}

// A grid made in code keeps the fixed rows its code sets.
void TExtStringGrid::SetFixedRows(int v) {
  TBaseGrid::SetFixedRows(v);
  if (!loadedFromForm_) fixedRowsAtLoad_ = v;
  KeepCurrentCellNormal();
}

void TExtStringGrid::SetFixedCols(int v) {
  TBaseGrid::SetFixedCols(v);
  KeepCurrentCellNormal();
}

// With FixedRowAlways a base count of 0 is reported as 1, while a base count of 2 stays 2. Code
// that walks the rows that really are fixed, such as SetFixedRowHeight, asks
// TBaseGrid::FixedRows() instead.
int TExtStringGrid::FixedRows() const {
  int n = TBaseGrid::FixedRows();
  return n == 0 && FixedRowAlways ? 1 : n;
}

// The column counterpart of FixedRows(): 0 becomes 1 under FixedColAlways, other counts pass
// unchanged.
int TExtStringGrid::FixedCols() const {
  int n = TBaseGrid::FixedCols();
  return n == 0 && FixedColAlways ? 1 : n;
}

// The floating footer takes the same height, and the strip itself is resized only while it shows.
// At design time the fixed rows' stored height is changed along with it.
void TExtStringGrid::SetDefaultRowHeight(int v) {
  TBaseGrid::SetDefaultRowHeight(v);
  if (ComponentState().Contains(csDesigning)) fixedRowHeight_ = v;
  floatingFooter_->Height = v;
  if (floatingFooter_->Visible()) footerPanel_->SetHeight(v);
}

// Stores the height and applies it to the rows that are fixed now; rows that become fixed later do
// not get it from here.
void TExtStringGrid::SetFixedRowHeight(int v) {
  fixedRowHeight_ = v;
  for (int row = 0; row < TBaseGrid::FixedRows(); ++row) SetRowHeights(row, v);
}

// Negative counts become 0. The edit is ended before the field changes and only if the count
// really does, so typed text is committed while its cell is still a normal one and an unneeded
// call does not close the editor.
void TExtStringGrid::SetFixedFooters(int v) {
  if (std::max(0, v) != fixedFooters_) EndEditForChange();
  fixedFooters_ = std::max(0, v);
  KeepCurrentCellNormal();
  Invalidate();
}

// Works like SetFixedFooters: clamp at 0, end the edit first, then move the current cell out of
// the new fixed area.
void TExtStringGrid::SetFixedRightCols(int v) {
  if (std::max(0, v) != fixedRightCols_) EndEditForChange();
  fixedRightCols_ = std::max(0, v);
  KeepCurrentCellNormal();
  Invalidate();
}

void TExtStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
  TBaseGrid::SizeChanged(oldColCount, oldRowCount);
  // Row marks are kept by real row, so the list covers shown and hidden rows alike: 10 shown and 3
  // hidden rows need 13 marks. New entries start unmarked. Code that hides rows must fill
  // hiddenRows_ before it lowers the row count, or the marks at the end would be cut off here.
  rowSelect_.resize(static_cast<std::size_t>(RowCount() + NumHiddenRows()));
  colSelect_.resize(static_cast<std::size_t>(ColCount()));
  if (Parent()) RestretchColumn();
  KeepCurrentCellNormal();
  // The footer rows and right fixed columns are counted from the end, so a new size turns other
  // cells into fixed ones and needs a full repaint.
  if (fixedFooters_ > 0 || fixedRightCols_ > 0) Invalidate();
}

// Nodes occupy column 0, so without fixed columns editing starts at column 1 in a grid that has
// nodes.
int TExtStringGrid::FirstEditableCol() { return TBaseGrid::FixedCols() == 0 && HasNodes() ? 1 : FixedCols(); }

// Counts those of the last fixedRightCols_ real columns that are shown. With 8 columns, 2 of them
// right fixed and column 7 hidden, the result is 1.
int TExtStringGrid::VisibleFixedRightCols() const {
  if (hiddenColumnCount_ == 0) return fixedRightCols_;
  int n = 0;
  for (int col = AllColCount() - fixedRightCols_; col < AllColCount(); ++col) n += !IsHiddenColumn(col);
  return n;
}

// ---- look setters ------------------------------------------------------------------------------------

void TExtStringGrid::SetActiveCellShow(bool v) {
  activeCellShow_ = v;
  Invalidate();
}
void TExtStringGrid::SetActiveCellColor(TColor v) {
  activeCellColor_ = v;
  Invalidate();
}
void TExtStringGrid::SetLook(TGridLook v) {
  if (v == look_) return;
  look_ = v;
  Invalidate();
}
// The picture is copied, and just the cell in column 0 of the current row is repainted rather than
// the whole grid.
void TExtStringGrid::SetRowIndicator(TBitmap* v) {
  rowIndicator_->Assign(v);
  RepaintCell(0, Row());
}
// No repaint while the form is loading; the stored value is used at the first paint.
void TExtStringGrid::SetFlat(bool v) {
  flat_ = v;
  if (!ComponentState().Contains(csLoading)) Invalidate();
}
// Inside a batch of updates the repaint is left to EndUpdate, which invalidates the whole grid.
void TExtStringGrid::SetVAlignment(TVAlignment v) {
  vAlignment_ = v;
  if (updateCount_ == 0) Invalidate();
}
// An editor that already exists is switched too, so it wraps text in the same way as the cells it
// stands for.
void TExtStringGrid::SetWordWrap(bool v) {
  wordWrap_ = v;
  if (auto* editor = dynamic_cast<TExtInplaceEdit*>(InplaceEditor())) editor->SetWordWrap(v);
  if (updateCount_ == 0) Invalidate();
}
void TExtStringGrid::SetSelectionColor(TColor v) {
  selectionColor_ = v;
  Invalidate();
}
void TExtStringGrid::SetSelectionTextColor(TColor v) {
  selectionTextColor_ = v;
  Invalidate();
}
void TExtStringGrid::SetShowSelection(bool v) {
  if (v == showSelection_) return;
  showSelection_ = v;
  Invalidate();
}
// The limit is passed on to an existing editor at once, not just to the next one.
void TExtStringGrid::SetMaxEditLength(int v) {
  maxEditLength_ = v;
  if (InplaceEditor()) InplaceEditor()->SetMaxLength(v);
}

// ---- cell graphics -----------------------------------------------------------------------------------

TCellGraphic* TExtStringGrid::GetCellGraphic(int col, int row) const {
  // The cast yields null both for a cell without a graphic and for one holding another kind of
  // object, so callers need a single check.
  return dynamic_cast<TCellGraphic*>(GetGraphicObject(col, row));
}

TCellType TExtStringGrid::GetCellType(int col, int row) const {
  TCellGraphic* g = GetCellGraphic(col, row);
  return g ? g->CellType : ctEmpty;
}

// A cell holds one graphic, so the present one is removed first. The new graphic has no kind yet:
// the caller sets CellType and its data. The column is a real index, as in the other graphic
// methods.
TCellGraphic* TExtStringGrid::CreateCellGraphic(int col, int row) {
  RemoveCellGraphic(col, row);
  auto* graphic = new TCellGraphic();
  SetGraphicObject(col, row, graphic);
  // With hidden columns the cell is shown at another position than its real index, and that
  // position has to be repainted.
  if (hiddenColumnCount_ > 0 && DisplColIndex(col) != col) RepaintCell(DisplColIndex(col), row);
  return graphic;
}

// A ctVirtCheckBox graphic leaves its cell through ReleaseGraphic, here as in ClearRect, while the
// other kinds go through SetGraphic. Returns false and repaints nothing when the cell has no
// graphic.
bool TExtStringGrid::RemoveCellGraphic(int col, int row) {
  TCellGraphic* graphic = GetCellGraphic(col, row);
  if (!graphic) return false;
  TCellProperties* props = GetCellPropertiesRaw(col, row);
  if (graphic->CellType == ctVirtCheckBox) props->ReleaseGraphic();
  else props->SetGraphic(nullptr, false);
  RepaintCell(col, row);
  return true;
}

TCellGraphic* TExtStringGrid::AddCheckBox(int col, int row, bool state, bool data) {
  TCellGraphic* graphic = CreateCellGraphic(col, row);
  // vAlignment_ is the index into this table, so the entries must stay in the order of the
  // TVAlignment values.
  static const TCellVAlign vAligns[] = {vaTop, vaCenter, vaBottom};
  graphic->SetCheckBox(state, data, haBeforeText, vAligns[vAlignment_], true);
  RepaintCell(col, row);
  return graphic;
}

// A plain check box keeps its state in the graphic. The data and virtual kinds have none of their
// own: they are checked when the cell's text equals the check-true text, and any other text, blank
// included, counts as unchecked. When the result is false, state is left as the caller set it.
bool TExtStringGrid::GetCheckBoxState(int col, int row, bool& state) {
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g) return false;
  if (g->CellType == ctCheckBox) {
    state = g->CellBoolean;
    return true;
  }
  if (g->CellType == ctDataCheckBox || g->CellType == ctVirtCheckBox) {
    AnsiString yes;
    GetCheckTrue(col, row, yes);
    state = Cells(col, row) == yes;
    return true;
  }
  return false;
}

// The counterpart of GetCheckBoxState. A plain check box changes its graphic and is repainted
// here; for the other two kinds the state is written as text into the cell, so the cell's value
// changes with it.
bool TExtStringGrid::SetCheckBoxState(int col, int row, bool state) {
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g) return false;
  if (g->CellType == ctCheckBox) {
    g->CellBoolean = state;
    RepaintCell(col, row);
    return true;
  }
  if (g->CellType == ctDataCheckBox || g->CellType == ctVirtCheckBox) {
    AnsiString text;
    if (state) GetCheckTrue(col, row, text);
    else GetCheckFalse(col, row, text);
    SetCells(col, row, text);
    return true;
  }
  return false;
}

// Returns true only if the state was switched. The column is a real index, which is why the
// repaint converts it to the display index.
bool TExtStringGrid::ToggleCheckBox(int col, int row, bool onlyIfEditable) {
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g || (g->CellType != ctCheckBox && g->CellType != ctDataCheckBox && g->CellType != ctVirtCheckBox))
    return false;
  // canEdit starts as true and CanEditCell may withdraw it; a read-only cell then keeps its state.
  if (onlyIfEditable) {
    bool canEdit = true;
    CanEditCell(col, row, canEdit);
    if (!canEdit) return false;
  }
  if (g->CellType == ctCheckBox) {
    g->CellBoolean = !g->CellBoolean;
  } else {
    AnsiString yes, no;
    GetCheckTrue(col, row, yes);
    GetCheckFalse(col, row, no);
    // Only the exact check-true text turns into the check-false text. With Y and N, a cell holding
    // Y becomes N, while N, a blank or some other text becomes Y.
    SetCells(col, row, Cells(col, row) == yes ? no : yes);
  }
  RepaintCell(DisplColIndex(col), row);
  return true;
}

static bool IsCheckType(TCellType t) { return t == ctCheckBox || t == ctDataCheckBox || t == ctVirtCheckBox; }

// In a merged area the graphic belongs to the base cell, so the question is put to that cell,
// whichever part was given.
bool TExtStringGrid::HasCheckBox(int col, int row) const {
  TPoint base = BaseCell(col, row);
  return IsCheckType(GetCellType(base.x, base.y));
}

// The same look-up as HasCheckBox, accepting a radio group as well.
bool TExtStringGrid::HasCheckOrRadio(int col, int row) const {
  TPoint base = BaseCell(col, row);
  TCellType t = GetCellType(base.x, base.y);
  return IsCheckType(t) || t == ctRadio;
}

// Tells whether a point hits the check box. Without PreciseCheckBoxCheck the whole cell counts as
// the box, and x and y are not looked at.
bool TExtStringGrid::IsInCheckBox(int col, int row, int x, int y) {
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g || !IsCheckType(g->CellType)) return false;
  if (!mouseActions_->PreciseCheckBoxCheck) return true;
  const int size = controlLook_->CheckSize();
  TRect r = CellRect(DisplColIndex(col), row);
  // The vertical place comes from the graphic, the horizontal one from the cell's text alignment.
  // A box of 15 centred in a cell from 100 to 120 starts at 100 + (20 - 15) / 2 = 102. These
  // positions must match the ones used for drawing, or clicks would miss the visible box.
  int top = g->CellVAlign == vaBottom ? r.bottom - size - 2
            : g->CellVAlign == vaCenter ? r.top + (RectHeight(r) - size) / 2
                                        : r.top + 2;
  TAlignment hAlign = taLeftJustify;
  TVAlignment vAlign = vtaTop;
  GetCellAlignment(col, row, hAlign, vAlign);
  int left = hAlign == taRightJustify ? r.right - size - 2
             : hAlign == taCenter     ? r.left + (RectWidth(r) - size) / 2
                                      : r.left + 2;
  // The right and bottom edges are exclusive: a box at 102 with size 15 covers 102 to 116.
  return x >= left && x < left + size && y >= top && y < top + size;
}

// The graphic gets a list of its own, so the caller's list can be changed or freed. CellIndex -1
// says that no index is kept and the chosen entry is found through the cell's text;
// SelectNextRadio tells the two cases apart by this sign.
TCellGraphic* TExtStringGrid::AddRadio(int col, int row, bool sideBySide, TStrings* choices) {
  TCellGraphic* graphic = CreateCellGraphic(col, row);
  auto* list = new TStringList();
  list->Assign(choices);
  graphic->CellType = ctRadio;
  graphic->Reference = list;
  graphic->CellCreated = true;
  graphic->CellBoolean = sideBySide;
  graphic->CellIndex = -1;
  return graphic;
}

// Gives the graphic only if it is of the wanted kind, so callers treat a missing graphic and
// another kind alike.
TCellGraphic* TExtStringGrid::GraphicOfType(int col, int row, TCellType type) const {
  TCellGraphic* g = GetCellGraphic(col, row);
  return g && g->CellType == type ? g : nullptr;
}

// index is written only when the cell holds a radio group. The value may be -1, which means that
// the cell's text decides.
bool TExtStringGrid::GetRadioIndex(int col, int row, int& index) const {
  TCellGraphic* g = GraphicOfType(col, row, ctRadio);
  if (g) index = g->CellIndex;
  return g;
}

// Moves on to the next choice and wraps at the end. Cells without a radio graphic, or with an
// empty list of choices, return false before anything changes.
bool TExtStringGrid::SelectNextRadio(int col, int row, bool onlyIfEditable) {
  TPoint base = BaseCell(col, row);
  TCellGraphic* g = GetCellGraphic(base.x, base.y);
  auto* choices = g ? dynamic_cast<TStrings*>(g->Reference) : nullptr;
  if (!g || g->CellType != ctRadio || !choices || choices->Count() == 0) return false;
  if (onlyIfEditable) {
    bool canEdit = true;
    CanEditCell(col, row, canEdit);
    if (!canEdit) return false;
  }
  // Without a kept index the current choice is looked up by its text. With choices A, B, C the
  // text C gives 2, so next is 3 and wraps to 0. A text that is not in the list gives -1, so next
  // is 0, the first choice.
  int next = (g->CellIndex < 0 ? choices->IndexOf(Cells(col, row)) : g->CellIndex) + 1;
  if (next >= choices->Count()) next = 0;
  // The index is updated only if one was in use; a group at -1 goes on being driven by the text
  // written below.
  if (g->CellIndex >= 0) g->CellIndex = next;
  SetCells(col, row, choices->Strings(next));
  return true;
}

// The comment uses the cell's single graphic slot, so it replaces a check box, picture or other
// graphic already there.
TCellGraphic* TExtStringGrid::AddComment(int col, int row, const AnsiString& text) {
  TCellGraphic* graphic = CreateCellGraphic(col, row);
  graphic->CellType = ctComment;
  graphic->CellText = text;
  return graphic;
}

// text is written only if the cell has a comment. CellHint depends on that, as it passes in a hint
// text that must survive otherwise.
bool TExtStringGrid::GetComment(int col, int row, AnsiString& text) const {
  TCellGraphic* g = GraphicOfType(col, row, ctComment);
  if (g) text = g->CellText;
  return g;
}

// The graphic's size by its kind, pictures fitted into a cell of the given size.
void TExtStringGrid::GraphicKindSize(const TCellGraphic* g, int cellWidth, int cellHeight, int& width, int& height) {
  width = height = 0;
  // A missing picture leaves the size at 0 by 0 instead of failing.
  auto sizeOf = [&](const TGraphic* picture) {
    if (!picture) return;
    width = picture->Width();
    height = picture->Height();
  };
  switch (g->CellType) {
    case ctBitmap: sizeOf(dynamic_cast<TGraphic*>(g->Reference)); break;
    case ctIcon: sizeOf(dynamic_cast<TGraphic*>(g->IconReference)); break;
    // Both kinds draw from the grid's image list and have no size until one is linked.
    case ctImageList: case ctDataImage:
      if (gridImages_) {
        width = gridImages_->Width();
        height = gridImages_->Height();
      }
      break;
    case ctCheckBox: case ctDataCheckBox: case ctVirtCheckBox: width = height = controlLook_->CheckSize(); break;
    case ctRadio: RadioGroupSize(g, width, height); break;
    case ctImages:
      // CellBoolean lays the images side by side, otherwise they are stacked. Three images of 16
      // by 16 take 48 by 16 in the first case and 16 by 48 in the second.
      if (auto* indexes = dynamic_cast<TCellImageIndexes*>(g->Reference); indexes && gridImages_) {
        width = gridImages_->Width() * (g->CellBoolean ? indexes->Count() : 1);
        height = gridImages_->Height() * (g->CellBoolean ? 1 : indexes->Count());
      }
      break;
    case ctPicture: case ctFilePicture: g->PictureSize(cellWidth, cellHeight, width, height); break;
    // Buttons keep both measures packed in CellIndex, the width in the low 16 bits and the height
    // in the high ones: 0x00140050 is 80 wide and 20 high.
    case ctButton: case ctBitButton:
      width = g->CellIndex & 0xFFFF;
      height = (g->CellIndex >> 16) & 0xFFFF;
      break;
    case ctProgressPie: width = height = 20; break;
    default: break;
  }
}

// The size a graphic takes up on the screen, in the cell's present column width and row height. A
// cell without a graphic gives 0 by 0.
void TExtStringGrid::GetCellGraphicSize(int col, int row, int& width, int& height) {
  width = height = 0;
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g) return;
  GraphicKindSize(g, ColWidths(col), RowHeights(row), width, height);
  // Pictures beside a text take no room across unless placed before or after it.
  const bool image = g->CellType == ctBitmap || g->CellType == ctIcon || g->CellType == ctImageList ||
                     g->CellType == ctDataImage;
  if (image && g->CellHAlign != haBeforeText && g->CellHAlign != haAfterText && !Cells(col, row).empty()) width = 0;
  // The full-cell placements come last because they override both the graphic's own size and a
  // width set to 0 above.
  if (g->CellVAlign == vaFull) height = RowHeights(row);
  if (g->CellHAlign == haFull) width = ColWidths(col);
}

// The printing counterpart of GetCellGraphicSize. The cell's size comes from the caller instead of
// the grid, and the full-cell placements are not applied.
void TExtStringGrid::GetCellGraphicPrintSize(int col, int row, int& width, int& height, double scale, int cellWidth,
                                             int cellHeight) {
  width = height = 0;
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g) return;
  GraphicKindSize(g, cellWidth, cellHeight, width, height);
  if (g->CellType == ctImageList && g->CellHAlign != haBeforeText && g->CellHAlign != haAfterText &&
      !Cells(col, row).empty())
    width = 0;
  // Pictures are divided by the scale and rounded: 100 at scale 2 gives 50. A scale of 0 or less
  // leaves the size alone, which also avoids a division by zero.
  if ((g->CellType == ctPicture || g->CellType == ctFilePicture) && scale > 0) {
    width = static_cast<int>(std::lround(width / scale));
    height = static_cast<int>(std::lround(height / scale));
  }
}

// Adds up into width and height, so the caller must have set both to 0, as GraphicKindSize does.
// The grid's font is put on the canvas first, because the texts are measured with it.
void TExtStringGrid::RadioGroupSize(const TCellGraphic* g, int& width, int& height) {
  auto* choices = dynamic_cast<TStrings*>(g->Reference);
  const int lines = choices ? choices->Count() : 0;
  Canvas()->Font()->Assign(Font());
  const int textHeight = Canvas()->TextHeight("gh");
  for (int i = 0; i < lines; ++i) {
    // Each choice takes its text plus 12 pixels. Texts of 30 and 50 give 42 + 62 = 104 in one line
    // when side by side, and the larger one, 62, in two lines when stacked.
    int w = Canvas()->TextWidth(choices->Strings(i)) + 12;
    width = g->CellBoolean ? width + w : std::max(width, w);
  }
  // A stacked group without choices still gets a width of 12, though its height is 0.
  if (!g->CellBoolean) width = std::max(width, 12);
  height = g->CellBoolean ? textHeight : textHeight * lines;
}

// Collects what drawing needs in one call. The outputs are set to defaults before the graphic is
// looked up, so they are valid even when null is returned. Mind the order of the last two
// parameters: height comes before width here, while GetCellGraphicSize takes width first.
TCellGraphic* TExtStringGrid::GetGraphicLayout(int col, int row, TCellVAlign& vAlign, TCellHAlign& hAlign,
                                               bool& drawText, int& height, int& width) {
  vAlign = vaTop;
  hAlign = haLeft;
  drawText = true;
  width = height = 0;
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g) return nullptr;
  switch (g->CellType) {
    // These kinds stand in for the cell's text, so the text is not drawn as well. They report no
    // size here.
    case ctRotated: case ctRadio: case ctProgress: drawText = false; break;
    // The text of these cells is the stored value behind the graphic, not something to show, so it
    // is suppressed while the size is still worked out.
    case ctDataCheckBox: case ctVirtCheckBox: case ctDataImage:
      drawText = false;
      GetCellGraphicSize(col, row, width, height);
      break;
    default: GetCellGraphicSize(col, row, width, height); break;
  }
  vAlign = g->CellVAlign;
  hAlign = g->CellHAlign;
  return g;
}

// Both values are 0 for a cell without a graphic, which reads as no marked part.
void TExtStringGrid::GetErrorRange(int col, int row, int& length, int& from) const {
  TCellGraphic* g = GetCellGraphic(col, row);
  length = g ? g->CellErrLen : 0;
  from = g ? g->CellErrFrom : 0;
}

TCellImageIndexes* TExtStringGrid::GetImageIndexes(int col, int row) const {
  TCellGraphic* g = GraphicOfType(col, row, ctImages);
  return g ? dynamic_cast<TCellImageIndexes*>(g->Reference) : nullptr;
}

// The result holds either a picture object with index -1, or no object and an index into the
// grid's image list. Other kinds, and cells without a graphic, give an empty reference.
TExtStringGrid::TImageRef TExtStringGrid::GetImageRef(int col, int row) const {
  TCellGraphic* g = GetCellGraphic(col, row);
  if (!g) return {};
  switch (g->CellType) {
    case ctBitmap: return {g->Reference, -1};
    case ctIcon: return {g->IconReference, -1};
    case ctImageList: return {nullptr, g->CellIndex};
    default: return {};
  }
}

// The grid-wide text is filled in first, and a handler may replace it for a single cell. Reading,
// writing and toggling check boxes go through here, so they agree on what counts as checked.
void TExtStringGrid::GetCheckTrue(int col, int row, AnsiString& value) {
  value = CheckTrue;
  if (OnGetCheckTrue) OnGetCheckTrue(this, col, row, value);
}

void TExtStringGrid::GetCheckFalse(int col, int row, AnsiString& value) {
  value = CheckFalse;
  if (OnGetCheckFalse) OnGetCheckFalse(this, col, row, value);
}

// canEdit goes in as well as out: callers set it to true first. The cell's ReadOnly flag is looked
// at only while goEditing is on, otherwise the given value stands, and a handler has the last
// word. The merge's base cell is what counts, and the handler receives the row before the column.
void TExtStringGrid::CanEditCell(int col, int row, bool& canEdit) {
  TPoint base = BaseCell(col, row);
  if (TCellProperties* props = GetCellPropertiesRaw(base.x, base.y); props && Options().Contains(goEditing))
    canEdit = !props->ReadOnly;
  if (OnCanEditCell) OnCanEditCell(this, base.y, base.x, canEdit);
}

// ---- typed access and headers ------------------------------------------------------------------------

int TExtStringGrid::Ints(int col, int row) {
  // An empty cell reads as 0; a text that is not an integer raises instead of being taken for 0.
  AnsiString text = Cells(col, row);
  Integer value = 0;
  if (!TryStrToInt(text.empty() ? AnsiString("0") : text, value)) throw EExtGridError("Cell does not contain integer value");
  return value;
}

// As with Ints, an empty cell gives 0 and unreadable text raises. The footer sums rely on the
// first part, since blank cells must not stop them.
Extended TExtStringGrid::Floats(int col, int row) {
  AnsiString text = NumberText(Cells(col, row));
  if (text.empty()) return 0;
  Extended value = 0;
  if (!TryNumberTextValue(text, value)) throw EExtGridError("Cell does not contain a float value");
  return value;
}

void TExtStringGrid::SetFloats(int col, int row, double value) { SetCells(col, row, Format(FloatFormat, {value})); }

// A value of 0 or below leaves the cell empty unless ShowZeroDates is set, so an unset date does
// not appear as a real one.
void TExtStringGrid::SetDates(int col, int row, TDateTime value) {
  SetCells(col, row, value > 0 || ShowZeroDates ? DateToStr(value) : AnsiString());
}

// The text for exports, taken either as displayed or as stored.
void TExtStringGrid::GetExportText(int col, int row, AnsiString& s) {
  s = FormattedDisplayText ? Cells(col, row) : RawCells(col, row);
  bool state = false;
  // A plain check box keeps its state outside the text, so an empty cell would lose it; the
  // check-true or check-false text is written in its place. Data check boxes need no such step, as
  // their text is the state.
  if (s.empty() && GetCellType(col, row) == ctCheckBox && GetCheckBoxState(col, row, state)) {
    if (state) GetCheckTrue(col, row, s);
    else GetCheckFalse(col, row, s);
  }
  if (!KeepTags) s = MarkupToPlainText(s);
}

void TExtStringGrid::ColumnHeadersChanged(TObject*) { ApplyColumnHeaders(); }

void TExtStringGrid::RowHeadersChanged(TObject*) { ApplyRowHeaders(); }

// The update lock holds back the list's change event until EndUpdate. The old headers are
// therefore cleared first and the new ones written after; without the lock the clearing would wipe
// out the headers just applied. Columns beyond a shorter list end up blank.
void TExtStringGrid::SetColumnHeaders(TStrings* v) {
  columnHeaders_->BeginUpdate();
  columnHeaders_->Assign(v);
  if (TBaseGrid::FixedRows() > 0)
    for (int col = 0; col < ColCount(); ++col) SetCells(col, 0, AnsiString());
  columnHeaders_->EndUpdate();
}

// Uses the same lock as SetColumnHeaders, but the old texts are cleared only at design time. At
// run time rows beyond the new list keep what column 0 held.
void TExtStringGrid::SetRowHeaders(TStrings* v) {
  rowHeaders_->BeginUpdate();
  rowHeaders_->Assign(v);
  if (ComponentState().Contains(csDesigning) && TBaseGrid::FixedCols() > 0)
    for (int row = 0; row < RowCount(); ++row) SetCells(0, row, AnsiString());
  rowHeaders_->EndUpdate();
}

// Headers go into row 0 only, and only if it is really a fixed row in the base grid; otherwise
// they would overwrite data. Surplus list entries or columns are ignored.
void TExtStringGrid::ApplyColumnHeaders() {
  if (TBaseGrid::FixedRows() <= 0) return;
  for (int i = 0; i < std::min(columnHeaders_->Count(), ColCount()); ++i)
    SetCells(i, 0, UnescapeNewlines(columnHeaders_->Strings(i)));
}

// The same rule for rows: the texts go into column 0, provided the base grid has a fixed column.
void TExtStringGrid::ApplyRowHeaders() {
  if (TBaseGrid::FixedCols() <= 0) return;
  for (int i = 0; i < std::min(rowHeaders_->Count(), RowCount()); ++i)
    SetCells(0, i, UnescapeNewlines(rowHeaders_->Strings(i)));
}

// Takes a real row index, so hidden rows can be asked about too. A row that is in range but beyond
// the mark list counts as unmarked.
bool TExtStringGrid::RowSelect(int row) {
  if (row < 0 || row >= RowCount() + NumHiddenRows()) throw EExtGridError("Invalid row accessed");
  return static_cast<std::size_t>(row) < rowSelect_.size() && rowSelect_[static_cast<std::size_t>(row)];
}

// RowSelect checks the range before the list is enlarged, so a wrong index raises and cannot grow
// it. Setting the same value again repaints nothing.
void TExtStringGrid::SetRowSelect(int row, bool value) {
  if (RowSelect(row) == value) return;
  if (rowSelect_.size() <= static_cast<std::size_t>(row)) rowSelect_.resize(static_cast<std::size_t>(row) + 1);
  rowSelect_[static_cast<std::size_t>(row)] = value;
  InvalidateRow(DisplayRowIndex(row));
}

// Unlike the row marks, these are checked against ColCount().
bool TExtStringGrid::ColSelect(int col) {
  if (col < 0 || col >= ColCount()) throw EExtGridError("Invalid column accessed");
  return static_cast<std::size_t>(col) < colSelect_.size() && colSelect_[static_cast<std::size_t>(col)];
}

void TExtStringGrid::SetColSelect(int col, bool value) {
  if (ColSelect(col) == value) return;
  if (colSelect_.size() <= static_cast<std::size_t>(col)) colSelect_.resize(static_cast<std::size_t>(col) + 1);
  colSelect_[static_cast<std::size_t>(col)] = value;
  InvalidateCol(col);
}

// Only rows that lose a mark are repainted, which keeps this cheap on a large grid with few marks.
void TExtStringGrid::ClearRowSelect() {
  for (std::size_t row = 0; row < rowSelect_.size(); ++row)
    if (rowSelect_[row]) {
      rowSelect_[row] = false;
      InvalidateRow(DisplayRowIndex(static_cast<int>(row)));
    }
}

void TExtStringGrid::ClearColSelect() {
  for (std::size_t col = 0; col < colSelect_.size(); ++col)
    if (colSelect_[col]) {
      colSelect_[col] = false;
      InvalidateCol(static_cast<int>(col));
    }
}

// The selection is saved, then the current cell and anchor are put one past the last column and
// row, where no cell matches them. Until UnHideSelection runs, Col and Row are therefore not valid
// cell indexes, unless the caller corrects them as HideSelectionOfNoCells does.
void TExtStringGrid::HideSelection() {
  savedSelection_ = Selection();
  TGridRect outside{ColCount(), RowCount(), ColCount(), RowCount()};
  anchor_ = outside.TopLeft();
  current_ = outside.TopLeft();
  Invalidate();
  selectionHidden_ = true;
  // Marks an ordinary hiding. HideSelectionOfNoCells sets this flag to true afterwards, which lets
  // KeepCurrentCellNormal bring that selection back by itself.
  rowsHidSelection_ = false;
}

// The grid may have shrunk since the selection was saved, so it is cut to what exists: saved rows
// 3 to 6 in a grid of 5 rows become 3 to 4. If nothing of it is left, no selection is set.
void TExtStringGrid::UnHideSelection() {
  selectionHidden_ = false;
  TGridRect sel = savedSelection_;
  sel.Right = std::min(sel.Right, ColCount() - 1);
  sel.Bottom = std::min(sel.Bottom, RowCount() - 1);
  if (sel.Left <= sel.Right && sel.Top <= sel.Bottom && sel.Left >= 0 && sel.Top >= 0) SetSelection(sel);
}

// Negative edges stand for no cells. Dispatch starts from such a rectangle, so it can pass one on
// without a check of its own.
void TExtStringGrid::RepaintCells(const TGridRect& rect) {
  if (rect.Left < 0 || rect.Top < 0 || rect.Right < 0 || rect.Bottom < 0) return;
  InvalidateGridRect(rect);
}

// Only the header cells at the two ends of each range are repainted, not those between them.
void TExtStringGrid::RepaintHeaders(int left, int top, int right, int bottom) {
  RepaintCell(left, 0);
  RepaintCell(0, top);
  RepaintCell(right, 0);
  RepaintCell(0, bottom);
}

// Turns the selected range into row marks. With all set, marks outside the range are removed as
// well; without it the range is added to the marks already there. The range is in display rows and
// the marks are by real row, hence the conversion.
void TExtStringGrid::SelectRowsFromSelection(bool all) {
  const TGridRect sel = Selection();
  for (int row = FixedRows(); row < RowCount(); ++row) {
    const bool inside = row >= sel.Top && row <= sel.Bottom;
    if (all || inside) SetRowSelect(RealRowIndex(row), inside);
  }
}

// The column version of SelectRowsFromSelection, with the same meaning of all.
void TExtStringGrid::SelectColsFromSelection(bool all) {
  const TGridRect sel = Selection();
  for (int col = FixedCols(); col < ColCount(); ++col) {
    const bool inside = col >= sel.Left && col <= sel.Right;
    if (all || inside) SetColSelect(col, inside);
  }
}

// Each merge is split once, from its base cell; the other cells of the merge are passed over.
void TExtStringGrid::UnmergeColumn(int col) {
  for (int row = 0; row <= RowCount() - fixedFooters_ - 2; ++row)
    if (IsMergedCell(col, row) && IsBaseCell(col, row)) SplitCells(col, row);
}

// Joins runs of equal texts in one column. For a column other than 0 that is not the first to be
// merged, the rows must also pass RowsInSameMerge, so a run does not reach across the groups
// formed before it.
void TExtStringGrid::MergeColumn(int col, bool first) {
  const int last = RowCount() - fixedFooters_ - 1;
  int start = FixedRows();
  // The loop goes one row past the last so that the final run is closed too. With A, A, B, B in
  // rows 1 to 4, row 3 differs and merges 1 and 2; row 5 lies outside and merges 3 and 4. Runs of
  // a single row are left alone.
  for (int row = FixedRows() + 1; row <= last + 1; ++row) {
    bool same = row <= last && Cells(col, row) == Cells(col, start) && (first || col == 0 || RowsInSameMerge(start, row));
    if (same) continue;
    if (row - start > 1) MergeCells(col, start, 1, row - start);
    start = row;
  }
}

// ---- hidden columns and rows, filter and footer ------------------------------------------------------

bool TExtStringGrid::IsHiddenColumn(int realCol) const {
  // Visibility is kept for 512 columns; an index outside that range counts as shown.
  return realCol >= 0 && realCol < 512 && !columnVisible_[static_cast<std::size_t>(realCol)];
}

// Subtracts the hidden columns in front. With columns 1 and 3 hidden, real column 4 is shown at 2.
// A hidden column has no position of its own and gives that of the next shown one, so callers who
// care must ask IsHiddenColumn first.
int TExtStringGrid::DisplColIndex(int realCol) const {
  if (hiddenColumnCount_ == 0) return realCol;
  int hiddenBefore = 0;
  for (int col = 0; col < std::min(realCol, 512); ++col) hiddenBefore += IsHiddenColumn(col);
  return realCol - hiddenBefore;
}

// The reverse of DisplColIndex: it counts shown columns until it reaches the wanted one. With
// columns 1 and 3 hidden, display column 2 is real column 4. If there are not that many shown
// columns the result is 0.
int TExtStringGrid::RealColIndex(int displayCol) const {
  if (displayCol >= 512 || hiddenColumnCount_ == 0) return displayCol;
  int seen = -1;
  for (int col = 0; col < 512; ++col)
    if (!IsHiddenColumn(col) && ++seen == displayCol) return col;
  return 0;
}

// Takes a real row and searches the whole list, so its cost grows with the number of hidden rows.
bool TExtStringGrid::IsHiddenRow(int realRow) const {
  return std::any_of(hiddenRows_.begin(), hiddenRows_.end(), [realRow](const TGridItem& i) { return i.Idx == realRow; });
}

// Walks the hidden rows in ascending order and steps over each one at or before the position
// reached so far. With rows 2 and 3 hidden, display row 2 becomes 3, then 4. The list must stay
// sorted by Idx for this to work, which the hiding methods see to.
int TExtStringGrid::RealRowIndex(int displayRow) const {
  int real = displayRow;
  for (const TGridItem& item : hiddenRows_)  // ordered by Idx
    if (item.Idx <= real) ++real;
  return real;
}

// The reverse of RealRowIndex: it subtracts the hidden rows in front, so real row 4 is display row
// 2 when rows 2 and 3 are hidden.
int TExtStringGrid::DisplayRowIndex(int realRow) const {
  return realRow - static_cast<int>(std::count_if(hiddenRows_.begin(), hiddenRows_.end(),
                                                  [realRow](const TGridItem& i) { return i.Idx < realRow; }));
}

// Takes a display row's cells into an item, leaving the row empty.
TGridItem TExtStringGrid::TakeRow(int displayRow, int realRow) {
  // The height travels with the cells, since the display row it came from will soon belong to
  // another row.
  return TGridItem{realRow, RowHeights(displayRow), TakeRowCells(displayRow)};
}

// Moves the cells out of the item, which is spent afterwards and must not be put back a second
// time.
void TExtStringGrid::PutRow(int displayRow, TGridItem& item) {
  PutRowCells(displayRow, std::move(item.Items));
  SetRowHeights(displayRow, item.Height);
}

// Moves the cells and copies the height; the target's former content is lost. Callers shifting
// several rows must therefore start at the end where the target is already free.
void TExtStringGrid::MoveRowData(int from, int to) {
  MoveRowCells(from, to);
  SetRowHeights(to, RowHeights(from));
}

// Takes real row numbers, none of them hidden yet, because each real row is read from display row
// d plus its distance from firstRow. A range that does not fit into the shown rows changes
// nothing.
void TExtStringGrid::HideRows(int firstRow, int lastRow) {
  if (firstRow > lastRow || IsHiddenRow(firstRow)) return;
  const int d = DisplayRowIndex(firstRow);
  if (d < 0 || d + (lastRow - firstRow) >= RowCount()) return;
  std::vector<TGridItem> items;
  for (int r = firstRow; r <= lastRow; ++r) items.push_back(TakeRow(d + (r - firstRow), r));
  // The new items go in front of the first hidden row with a larger index, which keeps hiddenRows_
  // sorted for RealRowIndex.
  auto pos = std::find_if(hiddenRows_.begin(), hiddenRows_.end(), [firstRow](const TGridItem& i) { return i.Idx > firstRow; });
  hiddenRows_.insert(pos, std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  const int count = lastRow - firstRow + 1;
  // The rows below close the gap from the top down, so each target has already been emptied or
  // moved. The list is filled before the count drops, as SizeChanged sizes the row marks by shown
  // plus hidden rows.
  for (int row = d; row + count < RowCount(); ++row) MoveRowData(row + count, row);  // leaves the tail empty
  TBaseGrid::SetRowCount(RowCount() - count);
  ShownRowsChanged();
}

// Hides many display rows in one pass over the grid, where repeated calls of HideRows would shift
// the rest of the grid each time. The order of the given list does not matter.
void TExtStringGrid::HideRowList(const std::vector<int>& rows) {
  if (rows.empty()) return;
  // Marking the rows in a table drops duplicates and rows out of range before anything moves.
  std::vector<bool> listed(static_cast<std::size_t>(RowCount()), false);
  for (int row : rows)
    if (row >= 0 && row < RowCount()) listed[static_cast<std::size_t>(row)] = true;
  SetUpdateState(true);
  std::vector<TGridItem> items;
  items.reserve(rows.size());
  auto hidden = hiddenRows_.begin();
  int hiddenBefore = 0;  // hidden rows with a smaller real index than the display row at hand
  int to = 0;
  const int count = RowCount();
  for (int row = 0; row < count; ++row) {
    // Keeps the offset between display and real index up to date. With real row 2 already hidden,
    // display row 2 meets it, the offset becomes 1, and the row is filed under real index 3.
    while (hidden != hiddenRows_.end() && hidden->Idx <= row + hiddenBefore) {
      ++hidden;
      ++hiddenBefore;
    }
    if (listed[static_cast<std::size_t>(row)]) {
      items.push_back(TakeRow(row, row + hiddenBefore));
    } else {
      // Rows that stay move up to the next free place. to can never be ahead of row, so no unread
      // row is overwritten.
      if (to != row) MoveRowData(row, to);
      ++to;
    }
  }
  std::vector<TGridItem> merged;
  merged.reserve(hiddenRows_.size() + items.size());
  // Both lists are already in ascending order, so a merge gives one sorted list without a new
  // sort.
  std::merge(std::make_move_iterator(hiddenRows_.begin()), std::make_move_iterator(hiddenRows_.end()),
             std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()), std::back_inserter(merged),
             [](const TGridItem& a, const TGridItem& b) { return a.Idx < b.Idx; });
  hiddenRows_ = std::move(merged);
  SetUpdateState(false);
  // One row remains even if every row was listed; SetFilterActive deals with a grid left without
  // normal rows.
  TBaseGrid::SetRowCount(std::max(to, 1));
  Invalidate();
  ShownRowsChanged();
}

// Brings back the hidden rows with real indexes from firstRow to lastRow. firstRow itself must be
// hidden, otherwise nothing happens.
void TExtStringGrid::UnHideRows(int firstRow, int lastRow) {
  if (!IsHiddenRow(firstRow)) return;
  // Counts only hidden rows in front of firstRow, so it stays right while the range is taken out
  // of the list below.
  const int d = DisplayRowIndex(firstRow);
  std::vector<TGridItem> back;
  for (auto it = hiddenRows_.begin(); it != hiddenRows_.end();) {
    if (it->Idx >= firstRow && it->Idx <= lastRow) {
      back.push_back(std::move(*it));
      it = hiddenRows_.erase(it);
    } else {
      ++it;
    }
  }
  const int count = static_cast<int>(back.size());
  const int oldCount = RowCount();
  TBaseGrid::SetRowCount(oldCount + count);
  // The rows from d on move down, last one first, to keep them from overwriting each other. Of six
  // rows with 3 and 4 hidden, four are shown and d is 3: display row 3 moves to 5, then the two
  // items go back to 3 and 4.
  for (int row = oldCount - 1; row >= d; --row) MoveRowData(row, row + count);
  for (TGridItem& item : back) PutRow(d + (item.Idx - firstRow), item);
  ShownRowsChanged();
}

// Puts all hidden rows back in a single pass from the bottom up. With nothing hidden any more,
// display and real indexes are the same, so each item returns to row Idx.
void TExtStringGrid::UnHideAllRows() {
  if (hiddenRows_.empty()) return;
  SetUpdateState(true);
  // The list is emptied before the row count rises, so that the rows are not counted twice, once
  // as shown and once as hidden.
  std::vector<TGridItem> items = std::move(hiddenRows_);
  hiddenRows_.clear();
  int r = RowCount() - 1;
  TBaseGrid::SetRowCount(RowCount() + static_cast<int>(items.size()));
  int i = static_cast<int>(items.size()) - 1;
  // w is the row being filled and r the last shown row not yet placed. With row 1 of four hidden,
  // rows 2 and 1 move to 3 and 2, the item fills row 1, and row 0 already stands where it belongs.
  for (int w = RowCount() - 1; w >= 0; --w) {
    if (i >= 0 && items[static_cast<std::size_t>(i)].Idx == w) {
      PutRow(w, items[static_cast<std::size_t>(i)]);
      --i;
    } else if (r < w && r >= 0) {
      MoveRowData(r, w);
      --r;
    } else {
      --r;
    }
  }
  SetUpdateState(false);
  Invalidate();
  ShownRowsChanged();
}

// The conditions are prepared once for a whole filter run rather than for each row. The result has
// one entry per filter item in the same order, so the filter must not change until RowMatches is
// done with it.
std::vector<TFilterExpression> TExtStringGrid::FilterExpressions() const {
  std::vector<TFilterExpression> expressions;
  for (int i = 0; i < filter_->Count(); ++i)
    expressions.emplace_back(filter_->Items(i)->Condition, filter_->Items(i)->CaseSensitive);
  return expressions;
}

// For a single row; it builds the conditions anew on each call, so a loop should prepare them once
// as ApplyFilter does.
bool TExtStringGrid::RowMatchesFilter(int row) { return RowMatches(row, FilterExpressions()); }

// Combines the conditions strictly from first to last, without precedence. With a true foNONE, a
// false foAND and a true foOR the result goes true, false, true, and the row is kept. An empty
// filter keeps the row.
bool TExtStringGrid::RowMatches(int row, const std::vector<TFilterExpression>& expressions) {
  bool result = true;
  for (int i = 0; i < filter_->Count(); ++i) {
    TFilterData* f = filter_->Items(i);
    AnsiString text = Cells(f->Column, row);
    // A fixed lead-in does not take part in the comparison: with the prefix $ the text $12 is
    // compared as 12.
    if (!f->Prefix.empty() && text.starts_with(f->Prefix)) text.erase(0, f->Prefix.size());
    if (!f->Suffix.empty()) {
      std::size_t at = text.find(f->Suffix);
      if (at != AnsiString::npos && at + f->Suffix.size() == text.size()) text.erase(at);
    }
    const bool m = expressions[static_cast<std::size_t>(i)].Matches(text);
    switch (f->Operation) {
      // A condition without an operator must hold: if it fails, the row is out at once, whatever
      // follows. If it holds, it replaces the result so far.
      case foNONE:
        result = m;
        if (!m) return false;
        break;
      case foAND: result = result && m; break;
      case foXOR: result = result != m; break;
      case foOR: result = result || m; break;
    }
  }
  return result;
}

void TExtStringGrid::ApplyFilter() {
  EndEditForChange();  // the filter reads the texts: a typed one counts
  // Fixed rows and footer rows are not filtered. These are display rows, so rows that are already
  // hidden are not tested again.
  const int first = FixedRows(), last = RowCount() - fixedFooters_ - 1;
  const int total = last - first + 1;
  std::vector<int> failing;
  const std::vector<TFilterExpression> expressions = FilterExpressions();
  int percent = 100;  // no data rows: done
  for (int row = first; row <= last; ++row) {
    if (!RowMatches(row, expressions)) failing.push_back(row);
    if (!OnFilterProgress) continue;
    // The share of rows tested, rounded: row 50 of 200 reports 25.
    percent = static_cast<int>(std::lround(100.0 * (row - first + 1) / total));
    OnFilterProgress(this, static_cast<std::int16_t>(percent));
  }
  // The failing rows are hidden together after the loop, because hiding them during it would shift
  // the rows still to be tested.
  HideRowList(failing);
  if (OnFilterProgress) OnFilterProgress(this, static_cast<std::int16_t>(percent));
}

// Applies the filter or brings the rows back. Setting the value it already has does nothing, so
// changed conditions take effect through this property only after it has been switched off and on
// again.
void TExtStringGrid::SetFilterActive(bool v) {
  if (v == filterActive_) return;
  filterActive_ = v;
  if (v) {
    fixedRowsAtFilter_ = TBaseGrid::FixedRows();
    BeginUpdate();
    ApplyFilter();
    EndUpdate();
    selectionHidden_ = false;
    // The filter left no normal row. One blank row is added and the fixed rows are set again,
    // since the base grid needs a row beyond the fixed ones. With 1 fixed row and 4 failing rows
    // the count falls to 1 and is raised to 2.
    if (RowCount() <= fixedFooters_ + fixedRowsAtFilter_ && !FixedRowAlways) {
      TBaseGrid::SetRowCount(RowCount() + 1);
      TBaseGrid::SetFixedRows(fixedRowsAtFilter_);
    } else {
      // No blank row was added; 0 records that for the time the filter is switched off.
      fixedRowsAtFilter_ = 0;
    }
  } else {
    // If the blank row was added, it is dropped before the hidden rows return, or it would remain
    // among them. In the example above the count goes from 2 back to 1, and the 4 hidden rows make
    // it 5.
    if (RowCount() == TBaseGrid::FixedRows() + fixedFooters_ + 1 && fixedRowsAtFilter_ > 0) {
      fixedRowsAtFilter_ = TBaseGrid::FixedRows();
      TBaseGrid::SetRowCount(RowCount() - 1);
    } else {
      fixedRowsAtFilter_ = TBaseGrid::FixedRows();
    }
    UnHideAllRows();
    // The fixed rows are set once more, as the count may have been too small to hold them in
    // between.
    TBaseGrid::SetFixedRows(fixedRowsAtFilter_);
    if (selectionHidden_) UnHideSelection();
  }
  ShownRowsChanged();
  // The footer works on shown rows only, so its results change with the filter.
  RecalcFooter(-1);
}

// Hiding and showing rows set the base grid's row count: the display-text limit and the proportional thumbs
// follow without the RowCount write's FixedRowAlways rules.
void TExtStringGrid::ShownRowsChanged() {
  SetDisplTextRowLimit(RowCount());
  UpdateProportionalVert();
  UpdateProportionalHorz();
}

// Recomputes the footer row for one column, or for every column when col is negative. It applies
// only to a visible footer that uses the grid's last row. Hidden rows are not in the grid and so
// do not count.
void TExtStringGrid::CalcFooter(int col) {
  if (!floatingFooter_->Visible() || floatingFooter_->FooterStyle() != fsFixedLastRow) return;
  const int footer = RowCount() - 1;
  const int first = col < 0 ? 0 : col, last = col < 0 ? AllColCount() - 1 : col;
  for (int c = first; c <= last; ++c) {
    TCellProperties* props = GetCellPropertiesRaw(c, footer);
    if (!props) continue;
    // The low seven bits choose the function. 0 blanks the footer cell, 1 to 5 compute sum,
    // average, count, smallest and largest value, and higher numbers leave the cell's content to
    // others.
    const int fn = props->FooterFunction & 0x7F;
    if (fn == 0) {
      SetCells(c, footer, AnsiString());
      continue;
    }
    if (fn > 5) continue;
    const int first = FixedRows(), last = footer - 1;
    const Extended value = fn == 1 ? ColumnSum(c, first, last)
                         : fn == 2 ? ColumnAvg(c, first, last)
                         : fn == 3 ? RowCount() - FixedRows() - 1
                         : fn == 4 ? ColumnMin(c, first, last)
                                   : ColumnMax(c, first, last);
    SetFloats(c, footer, static_cast<double>(value));
  }
}

// Floats raises on a text that is no number, so a column with a function must hold numbers or
// blanks; a blank adds 0.
Extended TExtStringGrid::ColumnSum(int col, int fromRow, int toRow) {
  Extended sum = 0;
  for (int row = fromRow; row <= toRow; ++row) sum += Floats(col, row);
  return sum;
}

// An empty range gives 0 instead of a division by zero. Blank cells count as rows with the value
// 0: 4, blank and 2 average to 2, not 3.
Extended TExtStringGrid::ColumnAvg(int col, int fromRow, int toRow) {
  return toRow < fromRow ? 0 : ColumnSum(col, fromRow, toRow) / (toRow - fromRow + 1);
}

// Starts from the first row's value, so that row must exist. Blank cells take part as 0.
Extended TExtStringGrid::ColumnMin(int col, int fromRow, int toRow) {
  Extended lo = Floats(col, fromRow);
  for (int row = fromRow + 1; row <= toRow; ++row) lo = std::min(lo, Floats(col, row));
  return lo;
}

// Starting from the first value rather than from 0 keeps negative columns right: -5 and -2 give
// -2.
Extended TExtStringGrid::ColumnMax(int col, int fromRow, int toRow) {
  Extended hi = Floats(col, fromRow);
  for (int row = fromRow + 1; row <= toRow; ++row) hi = std::max(hi, Floats(col, row));
  return hi;
}

// The floating footer shows the last row; its strip is a window of its own, which the grid's repaint misses.
void TExtStringGrid::LastRowWritten() {
  TBaseGrid::LastRowWritten();
  footerPanel_->Invalidate();
}

// ---- rows, columns and ranges ------------------------------------------------------------------------

void TExtStringGrid::InsertRows(int row, int count) {
  // A row equal to RowCount() appends at the end; other places outside the grid are ignored
  // without an error.
  if (count <= 0 || row < 0 || row > RowCount()) return;
  const int oldCount = RowCount();
  // Hidden rows at or after the new rows' real place move down with the rows they sit between.
  const int real = row < oldCount ? RealRowIndex(row) : oldCount + NumHiddenRows();
  // Inserting 2 rows at real row 3 turns hidden row 5 into 7. Without this the row would come back
  // in the wrong place later.
  for (TGridItem& item : hiddenRows_)
    if (item.Idx >= real) item.Idx += count;
  // The marks shift with their rows. A place beyond the list needs no step here, because
  // SizeChanged adds unmarked entries at the end.
  if (real < static_cast<int>(rowSelect_.size()))
    rowSelect_.insert(rowSelect_.begin() + real, static_cast<std::size_t>(count), false);
  SetRowCount(oldCount + count);
  // Goes from the last row upwards, so each row moves into a place whose content has already been
  // moved on.
  for (int i = RowCount() - 1; i >= row + count; --i) MoveRowData(i - count, i);
  // The former cells now live count rows lower. Here the slots are only emptied, which deletes no
  // object, and get the default height instead of the old row's.
  for (int i = row; i < row + count; ++i) {
    SetRowHeights(i, DefaultRowHeight());
    for (int col = 0; col < ColCount(); ++col) {
      SetObjects(col, i, nullptr);
      SetRawCells(col, i, AnsiString());
    }
  }
}

// The current cell is a normal one, whatever changed the grid's size or its fixed, footer or right fixed
// counts (an open edit ended before the change, EndEditForChange): the selection moves to the nearest normal
// cell, or is hidden while none is left. A selection hidden for want of normal cells (also by removing rows)
// comes back on the first normal row as soon as one exists again (RowCount, inserted rows, an import, a paste,
// fewer footer or fixed rows). A grid of only its kept fixed row or column keeps its own rule: it hides its
// selection when it takes the focus.
void TExtStringGrid::KeepCurrentCellNormal() {
  // Without normal rows or columns beside the fixed ones there is no cell to move to, and while
  // loading the counts are not final yet.
  if (ComponentState().Contains(csLoading) || RowCount() <= FixedRows() || ColCount() <= FixedCols()) return;
  const int lastCol = LastNavigationCol(), lastRow = LastNormalRow();
  const bool noNormalCell = lastRow < FixedRows() || lastCol < FixedCols();
  if (selectionHidden_) {
    // Only a selection that was hidden for want of normal cells comes back by itself. One hidden
    // through HideSelection waits for UnHideSelection.
    if (!rowsHidSelection_ || FixedRowAlways || noNormalCell) return;
    selectionHidden_ = false;
    // The selection returns in its old column if that still exists: a saved column 7 becomes 4
    // when 4 is now the last one.
    const int col = std::clamp(savedSelection_.Left, FixedCols(), lastCol);
    return SetSelection(TGridRect{col, FixedRows(), col, FixedRows()});
  }
  const int col = Col(), row = Row();
  // This method runs after nearly every change, so the usual case, a current cell that is still
  // normal, ends here without a selection event.
  if (col >= FixedCols() && col <= lastCol && row >= FixedRows() && row <= lastRow) return;
  if (noNormalCell) return HideSelectionOfNoCells();
  // The nearest normal cell: in a grid of 10 rows with the cursor on row 9, raising the footer
  // rows to 2 moves it to row 7.
  const TGridCoord to{std::clamp(col, FixedCols(), lastCol), std::clamp(row, FixedRows(), lastRow)};
  FocusCell(to.X, to.Y, true);
  if (Col() != to.X || Row() != to.Y) SetSelection(TGridRect{to.X, to.Y, to.X, to.Y});  // a handler refused
}

// Every change of rows or columns passes here before it moves anything (the platform grid's counts, fixed
// counts, moves, row cells and bulk writes; the footer and right fixed counts, a cleared range): an open edit
// ends as any hiding of its editor ends it, while its cell is where it was typed. The text goes through the
// commit, and a refusal gives the old value back with its bell and reopens nothing. The editor stays closed
// until the user opens it again.
void TExtStringGrid::EndEditForChange() {
  // None of the three signs of an open edit is set, so there is nothing to commit. This keeps the
  // call cheap enough to stand in front of every change.
  if (!editInProgress_ && !textEditing_ && inplaceCol_ == -1) return;
  HideEditor();  // no editor comes back on whatever cell is current after the change
  EndCellEdit();
}

// No normal cell is left: the selection is hidden on the first row, in its column, so Row and Col stay valid.
void TExtStringGrid::HideSelectionOfNoCells() {
  // HideSelection must run first: it fills savedSelection_, which is read on the next line, and it
  // resets both the current cell and rowsHidSelection_, which are then set here.
  HideSelection();
  current_ = anchor_ = TGridCoord{std::min(std::max(savedSelection_.Left, FixedCols()), ColCount() - 1), 0};
  rowsHidSelection_ = true;
}

// Frees the cells' properties along with the rows.
void TExtStringGrid::RemoveRows(int row, int count) { RemoveRowRange(row, count, true); }

// Skips FreeCellProperties, so the properties are still among the cells' objects and go through
// CellObjectDropped with them.
void TExtStringGrid::RemoveRowsKeepHeights(int row, int count) { RemoveRowRange(row, count, false); }

// The common path for removing rows. Its order matters: marks, nodes and properties are handled
// while the rows still have their old numbers, then the rows shift up, then the count drops, and
// the removed objects are reported last, when the grid is consistent again.
void TExtStringGrid::RemoveRowRange(int row, int count, bool freeProperties) {
  if (count <= 0 || row < 0 || row >= RowCount()) return;
  EndEditForChange();  // every removal of rows: before their properties and objects go
  // The footer strip is hidden and painting suspended while the rows go.
  struct TFooterHidden {
    TExtStringGrid* grid;
    bool shown;
    // The destructor undoes both steps on each way out, exceptions included. Painting resumes
    // before the strip is shown, and a strip that was not visible stays hidden.
    ~TFooterHidden() {
      grid->EndUpdate();
      if (shown) grid->footerPanel_->Show();
    }
  } hidden{this, floatingFooter_->Visible() && footerPanel_->Visible()};
  if (hidden.shown) footerPanel_->Hide();
  BeginUpdate();
  // A count reaching past the end is cut to the rows that exist.
  count = std::min(count, RowCount() - row);
  // Needs the old row numbers to find the real rows and the hidden children, so it must come
  // before the rows shift.
  DropHiddenRows(row, count);
  ForgetNodes(row, count);
  if (freeProperties) FreeCellProperties(0, row, ColCount() - 1, row + count - 1);
  // The remaining objects are noted before their cells are overwritten; after the shift nothing
  // would refer to them any more.
  std::vector<TObject*> dropped;
  for (int r = row; r < row + count; ++r)
    for (int col = 0; col < ColCount(); ++col)
      if (TObject* object = Objects(col, r)) dropped.push_back(object);
  const int oldRow = Row(), oldTop = TopRow();
  for (int i = row; i + count < RowCount(); ++i) MoveRowData(i + count, i);
  // The last rows have moved up, so their old slots are cleared to keep an object from belonging
  // to two cells.
  for (int i = RowCount() - count; i < RowCount(); ++i)
    for (int col = 0; col < ColCount(); ++col) SetObjects(col, i, nullptr);
  // With every normal row gone, FixedRowAlways leaves the fixed rows alone; otherwise one row stays, empty.
  const int newCount = std::max(RowCount() - count, FixedRowAlways ? 1 : FixedRows() + 1);
  // Rows that remain only to keep the minimum count are emptied. Of 5 rows with 1 fixed, removing
  // rows 1 to 4 leaves a count of 2 without FixedRowAlways, and row 1 stays as a blank row.
  for (int i = RowCount() - count; i < newCount; ++i)
    for (TStringGrid::TCell& cell : TakeRowCells(i))
      if (cell.Object) dropped.push_back(cell.Object);
  // The last normal row after the removal, worked out while RowCount() is still the old one: 10
  // rows less 2, with 1 footer row, give 6.
  const int lastData = RowCount() - count - fixedFooters_ - 1;
  SetRowCount(newCount);
  // The cursor keeps its row number if that is still a normal row, so it ends on the row that
  // moved up into its place. Otherwise it goes to the last normal row, to the blank row that
  // stayed, or is hidden when there is no normal row.
  if (oldRow <= lastData) {
    if (oldRow != Row()) SetRow(oldRow);
    if (oldTop < RowCount()) SetTopRow(std::min(oldTop, RowCount() - 1));
  } else if (lastData >= FixedRows()) {
    SetRow(lastData);
  } else if (!FixedRowAlways && newCount - fixedFooters_ > FixedRows()) {
    SetRow(FixedRows());  // the emptied row that stays
  } else {
    HideSelectionOfNoCells();
  }
  for (TObject* object : dropped) CellObjectDropped(object);
  TRect changed{0, row, ColCount() - 1, row + count};
  if (OnCellsChanged) OnCellsChanged(this, changed);
  RecalcFooter(-1);
}

// Rows that go take the hidden rows of their contracted nodes with them; the row marks and the hidden rows
// after them move up by the real rows gone.
void TExtStringGrid::DropHiddenRows(int row, int count) {
  std::vector<int> gone;  // real rows
  for (int r = row; r < row + count; ++r) {
    const int real = RealRowIndex(r);
    gone.push_back(real);
    if (!IsNodeContracted(r)) continue;
    // The children of a contracted node are the hidden rows between it and the next shown row.
    // With the node at real row 2, rows 3 and 4 hidden and the next shown row at 5, rows 2, 3 and
    // 4 go. For the last shown row the end of all rows is the limit.
    const int next = r + 1 < RowCount() ? RealRowIndex(r + 1) : RowCount() + NumHiddenRows();
    for (const TGridItem& item : hiddenRows_)
      if (item.Idx > real && item.Idx < next) gone.push_back(item.Idx);
  }
  // Sorted because the binary searches below need it and because the marks are erased from the
  // back, where removing one does not shift those still to be removed.
  std::sort(gone.begin(), gone.end());
  for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    if (*it < static_cast<int>(rowSelect_.size())) rowSelect_.erase(rowSelect_.begin() + *it);
  for (auto it = hiddenRows_.begin(); it != hiddenRows_.end();) {
    if (!std::binary_search(gone.begin(), gone.end(), it->Idx)) {
      // The number of removed rows in front of a hidden row is its shift: with 2, 3 and 4 gone,
      // hidden row 8 becomes 5.
      it->Idx -= static_cast<int>(std::lower_bound(gone.begin(), gone.end(), it->Idx) - gone.begin());
      ++it;
      continue;
    }
    for (TStringGrid::TCell& cell : it->Items) {
      if (!cell.Object) continue;
      auto* props = dynamic_cast<TCellProperties*>(cell.Object);
      auto* graphic = props ? dynamic_cast<TCellGraphic*>(props->Graphic()) : nullptr;
      // Nodes sit in the first column. A hidden node leaves with its row here, so it has to be
      // taken off the count here too.
      if (&cell == &it->Items.front() && graphic && graphic->CellType == ctNode) --nodeCount_;
      CellObjectDropped(cell.Object);
    }
    it = hiddenRows_.erase(it);
  }
}

// Removes the marked rows. Without disjunct row selection the marks are first set from the
// selected range, so both ways of selecting share one loop.
void TExtStringGrid::RemoveSelectedRows() {
  BeginUpdate();
  if (!mouseActions_->DisjunctRowSelect())
    for (int r = Selection().Top; r <= Selection().Bottom; ++r) SetRowSelect(RealRowIndex(r), true);
  // After a removal the next row has moved to the same number, so row advances only past rows that
  // stay. The limit is read anew each time as the grid shrinks. The marks are cut along with the
  // rows, so they still match, and a blank row left at the end carries no mark.
  for (int row = FixedRows(); row < RowCount() - fixedFooters_;) {
    const int real = RealRowIndex(row);
    if (real < static_cast<int>(rowSelect_.size()) && rowSelect_[static_cast<std::size_t>(real)]) {
      RemoveRows(row, 1);
    } else {
      ++row;
    }
  }
  EndUpdate();
}

// Copies texts, object pointers, width and visibility. Unlike MoveRowData the source keeps its
// content, so for a moment two cells refer to one object; the caller must overwrite or clear the
// source without deleting that object.
void TExtStringGrid::MoveColData(int from, int to) {
  for (int row = 0; row < RowCount(); ++row) {
    SetRawCells(to, row, RawCells(from, row));
    SetObjects(to, row, Objects(from, row));
  }
  SetColWidths(to, ColWidths(from));
  if (std::max(from, to) < static_cast<int>(columnVisible_.size()))
    columnVisible_[static_cast<std::size_t>(to)] = columnVisible_[static_cast<std::size_t>(from)];
}

// Inserts blank, visible columns of default width. The old columns shift from the right end, so
// none is overwritten before it has been copied.
void TExtStringGrid::InsertCols(int col, int count) {
  if (count <= 0 || col < 0 || col > ColCount()) return;
  BeginUpdate();
  SetColCount(ColCount() + count);
  for (int c = ColCount() - 1; c >= col + count; --c) MoveColData(c - count, c);
  for (int c = col; c < col + count; ++c) {
    SetColWidths(c, DefaultColWidth());
    if (c < static_cast<int>(columnVisible_.size())) columnVisible_[static_cast<std::size_t>(c)] = true;
    for (int row = 0; row < RowCount(); ++row) {
      // Clears the pointer only: the object now belongs to the copy further right and must not be
      // deleted.
      SetObjects(c, row, nullptr);
      SetRawCells(c, row, AnsiString());
    }
  }
  EndUpdate();
}

// The removed columns are cleared with their properties first, then the rest shifts left from the
// gap onwards.
void TExtStringGrid::RemoveCols(int col, int count) {
  if (count <= 0 || col < 0 || col >= ColCount() || RowCount() == 0) return;
  count = std::min(count, ColCount() - col);
  BeginUpdate();
  ClearCols(col, count);
  for (int c = col; c + count < ColCount(); ++c) MoveColData(c + count, c);
  // The last columns were copied to the left; their pointers are cleared before the count drops,
  // so the objects have one owner.
  for (int c = ColCount() - count; c < ColCount(); ++c)
    for (int row = 0; row < RowCount(); ++row) SetObjects(c, row, nullptr);
  SetColCount(ColCount() - count);
  EndUpdate();
  // Reported after EndUpdate, so a handler sees the grid in its final state and with painting on.
  if (OnCellsChanged) OnCellsChanged(this, TRect{col, 0, col + count, RowCount() - 1});
}

void TExtStringGrid::ClearCols(int col, int count) {
  if (RowCount() > 0 && ColCount() > 0 && count > 0) ClearRect(col, 0, col + count - 1, RowCount() - 1);
}

namespace {

// An index after a move from one position to another: the moved one lands at to, those between shift.
int FollowMove(int index, int from, int to) {
  // Moving 1 to 3 sends 1 to 3, 2 to 1 and 3 to 2, while 4 stays. Moving 3 to 1 sends 3 to 1, 1 to
  // 2 and 2 to 3.
  if (index == from) return to;
  if (from < to && index > from && index <= to) return index - 1;
  if (from > to && index >= to && index < from) return index + 1;
  return index;
}

}  // namespace

void TExtStringGrid::ColumnMoved(int from, int to) {
  moveEnded_ = true;
  // The real indexes are worked out before the visibility flags below change, since the conversion
  // depends on them.
  const int rf = RealColIndex(from), rt = RealColIndex(to);
  TBaseGrid::ColumnMoved(from, to);
  // The visibility flag moves with its column; erasing before inserting makes rt the final
  // position, as in FollowMove.
  if (EnhRowColMove && std::max(rf, rt) < static_cast<int>(columnVisible_.size())) {
    const bool visible = columnVisible_[static_cast<std::size_t>(rf)];
    columnVisible_.erase(columnVisible_.begin() + rf);
    columnVisible_.insert(columnVisible_.begin() + rt, visible);
  }
  // Hidden rows are not in the base grid, so its move misses them. Their cells are reordered here,
  // or they would come back with values in the wrong columns. Items too short for the move are
  // skipped.
  for (TGridItem& item : hiddenRows_) {
    if (std::max(from, to) >= static_cast<int>(item.Items.size())) continue;
    auto moved = item.Items[static_cast<std::size_t>(from)];
    item.Items.erase(item.Items.begin() + from);
    item.Items.insert(item.Items.begin() + to, moved);
  }
  // Keeps the sort on the same column by content, though its number has changed.
  sortSettings_->Column = FollowMove(sortSettings_->Column, rf, rt);
  if (sortSettings_->IndexShow)
    for (int i = 0; i < sortIndex_.Count(); ++i) {
      // An entry holds the column in the low 31 bits and the direction in the top bit. The top bit
      // is set aside and put back: moving column 2 to 0 turns 0x80000002 into 0x80000000.
      const int entry = sortIndex_.Items(i), direction = entry & ~0x7FFFFFFF;
      sortIndex_.SetItems(i, FollowMove(entry & 0x7FFFFFFF, rf, rt) | direction);
    }
}

void TExtStringGrid::RowMoved(int from, int to) {
  // Set even when the move is refused below, since the user's drag is over either way.
  moveEnded_ = true;
  // The floating footer's row stays the last one.
  if (floatingFooter_->Visible() && floatingFooter_->FooterStyle() == fsFixedLastRow && to == RowCount() - 1) return;
  TBaseGrid::RowMoved(from, to);
}

// Raises the count without switching off redrawing in the window, so only code that looks at
// updateCount_ holds back its repaints.
void TExtStringGrid::BeginQuietUpdate() { ++updateCount_; }

// Drops all nested levels at once and does not repaint or switch redrawing on; a caller who needs
// that has to see to it.
void TExtStringGrid::ResetUpdate() { updateCount_ = 0; }

// Adds at the end, but in front of the last row when that row serves as the floating footer.
void TExtStringGrid::AddRow() {
  int at = RowCount();
  if (floatingFooter_->Visible() && floatingFooter_->FooterStyle() == fsFixedLastRow) --at;
  InsertRows(at, 1);
}

// Empties a range, both ends included, and deletes the cells' properties. While the grid is being
// destroyed it just frees them: no edit is ended, no text written and no event raised.
void TExtStringGrid::ClearRect(int left, int top, int right, int bottom) {
  const bool destroying = ComponentState().Contains(csDestroying);
  if (!destroying) EndEditForChange();  // the cleared range takes rows and columns that go or are reloaded
  VisitWrittenCells(left, top, right, bottom, [this, destroying](int col, int row) {
    if (TCellProperties* props = GetCellPropertiesRaw(col, row)) {
      // The graphic is detached from the properties before they are deleted, and the grid's
      // pointer is cleared before that too, so nothing can reach deleted properties through the
      // cell.
      if (GetCellType(col, row) == ctVirtCheckBox) props->ReleaseGraphic();
      SetObjects(col, row, nullptr);
      delete props;
    }
    if (!destroying && !RawCells(col, row).empty()) SetRawCells(col, row, AnsiString());
  });
  if (!destroying && OnCellsChanged) OnCellsChanged(this, TRect{left, top, right, bottom});
}

// The width is taken from AllColCount(), so hidden columns are cleared as well.
void TExtStringGrid::ClearRows(int row, int count) {
  if (RowCount() > 0 && ColCount() > 0 && count > 0) ClearRect(0, row, AllColCount() - 1, row + count - 1);
}

// Also forgets the search text, which belonged to the old content.
void TExtStringGrid::ClearAll() {
  if (RowCount() > 0 && ColCount() > 0) ClearRect(0, 0, AllColCount() - 1, RowCount() - 1);
  searchText_.clear();
}

// Calls may be nested; each needs its EndUpdate. An invisible grid counts nothing, here and in
// EndUpdate, so the visibility must not change between the two.
void TExtStringGrid::BeginUpdate() {
  if (!Visible()) return;
  ++updateCount_;
  if (HandleAllocated()) SendMessage(Handle(), WM_SETREDRAW, FALSE, 0);
}

// Only the outermost call switches redrawing on. Windows does not repaint by itself then, so the
// grid, the footer strip, which is a separate window, and the border are brought up to date here.
// The count does not go below 0, so a surplus call causes just a repaint.
void TExtStringGrid::EndUpdate() {
  if (!Visible()) return;
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ > 0) return;
  if (HandleAllocated()) SendMessage(Handle(), WM_SETREDRAW, TRUE, 0);
  UpdateProportionalVert();
  UpdateProportionalHorz();
  Invalidate();
  if (floatingFooter_->Visible()) footerPanel_->Invalidate();
  DrawLookBorder();
}

// A single border without Flat: a $808080 line on the window's inner edge pixel, the parent's colour on
// the outer one.
void TExtStringGrid::DrawLookBorder() {
  // Other looks, flat grids and grids with another border keep what the window itself has drawn.
  if (!HandleAllocated() || BorderStyle() != bsSingle || flat_ || (look_ != glSoft && look_ != glREZ && look_ != glXP))
    return;
  // The border lies outside the client area, so a device context for the whole window is needed.
  HDC dc = GetWindowDC(Handle());
  if (!dc) return;
  TCanvas canvas;
  canvas.SetHandle(dc);
  const int w = Width(), h = Height();
  canvas.Pen()->SetColor(static_cast<TColor>(0x808080));
  // For a window of 100 by 50 the inner line runs along x = 1 and 98 and y = 1 and 48, the outer
  // one along 0 and 99 and 0 and 49.
  const TPoint inner[] = {Point(1, h), Point(1, 1), Point(w - 2, 1), Point(w - 2, h - 2), Point(1, h - 2)};
  canvas.Polyline(inner);
  canvas.Pen()->SetColor(Parent() ? Parent()->Color() : Color());
  const TPoint outer[] = {Point(0, h), Point(0, 0), Point(w - 1, 0), Point(w - 1, h - 1), Point(0, h - 1)};
  canvas.Polyline(outer);
  // The canvas lets go of the handle before it is released, as it must not use or free a context
  // that is no longer its own.
  canvas.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

// Gives one column the width the others leave free; -1 means the last column. An index beyond the
// last column raises, even while stretching is switched off.
void TExtStringGrid::StretchColumn(int col) {
  if (ComponentState().Contains(csLoading)) return;
  if (col == -1) col = ColCount() - 1;
  if (col >= ColCount()) throw Exception("Stretch column index out of range");
  if (ColCount() == 0 || !columnSize_->Stretch() || col < 0) return;
  const int client = ClientWidth();
  // Setting the width can lead to another resize, and RestretchColumn would call back in here. The
  // flag stops that; it is set again on both ways out, or stretching would stay off after an
  // exception.
  stretchAllowed_ = false;
  int others = 0;
  for (int c = 0; c < ColCount(); ++c)
    if (c != col) others += ColWidths(c);
  try {
    // A client width of 300 with 200 taken by the others gives 99. A single column gets the whole
    // width, and if the others already fill the grid the column falls back to the default width.
    SetColWidths(col, ColCount() == 1 ? client : others < client ? client - others - 1 : DefaultColWidth());
  } catch (...) {
    stretchAllowed_ = true;
    throw;
  }
  stretchAllowed_ = true;
  if (floatingFooter_->Visible()) footerPanel_->SetAlign(alBottom);
}

// The stretch of a width or size change; a stretch column the grid no longer has is left alone here.
void TExtStringGrid::RestretchColumn() {
  if (stretchAllowed_ && columnSize_ && columnSize_->Stretch() && columnSize_->StretchColumn < ColCount()) StretchColumn(columnSize_->StretchColumn);
}

// Key is the file name for an ini file and the registry key otherwise. Saving and loading both
// open through here, so they agree on the place.
static TOwned<TCustomIniFile> OpenColumnSizeFile(const TColumnSize* settings) {
  if (settings->Location == clIniFile) return TOwned<TCustomIniFile>(new TMemIniFile(settings->Key));
  return TOwned<TCustomIniFile>(new TRegistryIniFile(settings->Key));
}

// Needs both a key and a section and does nothing at design time. Widths are stored by position as
// Col0, Col1 and so on.
void TExtStringGrid::SaveColumnSizes() {
  if (columnSize_->Key.empty() || columnSize_->Section.empty() || ComponentState().Contains(csDesigning)) return;
  TOwned<TCustomIniFile> file = OpenColumnSizeFile(columnSize_.get());
  for (int col = 0; col < ColCount(); ++col) file->WriteInteger(columnSize_->Section, "Col" + IntToStr(col), ColWidths(col));
  // TMemIniFile collects the values in memory and writes the file only on this call; without it
  // the widths would be lost.
  file->UpdateFile();
}

// A column without a stored entry gets the default width, not the one set in the form. Widths that
// already match are not set again, which avoids needless size changes.
void TExtStringGrid::LoadColumnSizes() {
  if (columnSize_->Key.empty() || columnSize_->Section.empty() || ComponentState().Contains(csDesigning)) return;
  TOwned<TCustomIniFile> file = OpenColumnSizeFile(columnSize_.get());
  for (int col = 0; col < ColCount(); ++col) {
    int width = file->ReadInteger(columnSize_->Section, "Col" + IntToStr(col), DefaultColWidth());
    if (width != ColWidths(col)) SetColWidths(col, width);
  }
}

// Thumb sizes in proportion to the visible part; a grid that fits keeps its bar.
static void UpdateProportional(TExtStringGrid* grid, int bar, int extentFixed, int extentRest, int before, int controlSize) {
  // f is the share of the scrollable part that fits into the control. An extent of 0 is caught on
  // the next line, and a floating-point division by it does not stop the program.
  const double f = static_cast<double>(static_cast<float>(controlSize - extentFixed) / static_cast<float>(extentRest));
  if (extentRest <= 0 || f >= 0.9999 || f <= 0) return;  // everything fits, or nothing does
  SCROLLINFO info{};
  info.fMask = SIF_ALL;
  GetScrollInfo(grid->Handle(), bar, &info);
  // Chosen so that the thumb covers the share f while its positions stay 0 to 127. With a control
  // of 200, 20 fixed and 360 to scroll, f is 0.5, the maximum 255 and the page 129: 255 - 129 + 1
  // = 127 is the last position. ScrollHint and SynchScroll divide by the same 127.
  const int max = static_cast<int>(std::nearbyint((127 + f) / (1 - f)));
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = max;
  info.nPage = static_cast<UINT>(max - 126);
  // The distance scrolled away is set against what can be scrolled: 80 of 360 - 200 gives half,
  // position 64.
  if (controlSize < extentRest) info.nPos = static_cast<int>(std::nearbyint(static_cast<double>(before) / (extentRest - controlSize) * 128));
  else if (bar == SB_VERT) info.nPos = 127;
  SetScrollInfo(grid->Handle(), bar, &info, TRUE);
}

// Does nothing before the window exists, while loading or at design time. It adds up the widths of
// the fixed columns, of the rest and of the columns scrolled off to the left.
void TExtStringGrid::UpdateProportionalHorz() {
  if (!scrollProportional_ || ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning) ||
      !HandleAllocated())
    return;
  const int l = GridLineWidth();
  // Each sum begins with one line width for the outer edge and adds one more per column. With
  // lines of 1, a fixed column of 20 and two columns of 50, fixed is 22 and rest is 103.
  int fixed = l, rest = l, before = l;
  for (int col = 0; col < ColCount(); ++col) {
    if (col < TBaseGrid::FixedCols()) fixed += l + ColWidths(col);
    else rest += l + ColWidths(col);
    if (col >= TBaseGrid::FixedCols() && col < LeftCol()) before += l + ColWidths(col);
  }
  UpdateProportional(this, SB_HORZ, fixed, rest, before, Width());
}

// Sees each window message before the base grid. Panning, the hover cursor, the wheel and the
// grid's timer may take a message for themselves; the others go on to the base, some with steps
// before and after it.
void TExtStringGrid::Dispatch(TMessage& message) {
  if (message.Msg == WM_CANCELMODE) pressRefused_ = false;  // a cancelled mode ends a refused press as well
  if (PanMessage(message)) return;
  if (message.Msg == WM_SETCURSOR && SetHoverCursor(message)) return;
  if (message.Msg == WM_MOUSEWHEEL && !panning_ && WheelMessage(message)) return;
  if (message.Msg == WM_TIMER && message.WParam == kGridTimer) {
    GridTimer();
    return;
  }
  // The grid looks at the combo's notification but does not use it up; the base grid still
  // receives it.
  if (message.Msg == WM_COMMAND) ComboNotification(message);
  if (message.Msg == CM_CURSORCHANGED) {
    TBaseGrid::Dispatch(message);
    if (!ownCursorChange_) hoverZone_ = 0;  // the owner's cursor ends the hover cursors
    return;
  }
  // The border is drawn after the base has painted the frame, or it would be painted over. During
  // a batch it is left out, as EndUpdate draws it.
  if (message.Msg == WM_NCPAINT) {
    TBaseGrid::Dispatch(message);
    if (updateCount_ == 0) DrawLookBorder();
    message.Result = 0;
    return;
  }
  // The hint and the synchronous scroll need the thumb's position before the base grid handles the
  // message. The cells under the fixed picture are noted now to be compared with those after the
  // scroll.
  const bool scroll = message.Msg == WM_HSCROLL || message.Msg == WM_VSCROLL;
  TGridRect pictureCells{-1, -1, -1, -1};
  if (scroll) {
    ScrollHint(LOWORD(message.WParam), HIWORD(message.WParam), message.Msg == WM_HSCROLL);
    SynchScroll(LOWORD(message.WParam), HIWORD(message.WParam), message.Msg == WM_HSCROLL);
    pictureCells = FixedPictureCells();
  }
  TBaseGrid::Dispatch(message);
  if (scroll) {
    // The scrolled pixels carry the fixed picture along: the cells under its corners draw it again.
    const TGridRect now = FixedPictureCells();
    // While the thumb is dragged this repaint is skipped. If the picture covers the same cells as
    // before, there is nothing to renew.
    if (LOWORD(message.WParam) != SB_THUMBTRACK && now != pictureCells) {
      RepaintCells(pictureCells);
      RepaintCells(now);
    }
    ScrollDone(message.Msg == WM_HSCROLL);
  }
  // The focus changes are handled after the base grid, so these methods find the focus state
  // already settled.
  if (message.Msg == WM_KILLFOCUS) ReleaseControlButton();
  if (message.Msg == WM_SETFOCUS) FocusReceived(reinterpret_cast<HWND>(message.WParam));
  // A result of 0 means that the hint has not been refused so far; only then is the cell's text
  // filled in.
  if (message.Msg == CM_HINTSHOW && message.Result == 0) CellHint(*reinterpret_cast<THintInfo*>(message.LParam));
}

// Collects the hint for the cell under the mouse. A link's target, a comment and the cell's own
// text are tried in this order, each one replacing the text and place found before, and GridHint
// lets a handler change the result at the end.
void TExtStringGrid::CellHint(THintInfo& info) {
  info.HintColor = HintColor;
  info.HintWindowClass = THTMLHintWindow::StaticClass();
  const TGridCoord cell = MouseCoord(info.CursorPos.x, info.CursorPos.y);
  if (cell.X < 0 || cell.Y < 0) return;
  // The mouse gives a display column. Contents are read by the real one, while rectangles and
  // widths go by the displayed one.
  const int realCol = RealColIndex(cell.X);
  const TRect r = CellRect(cell.X, cell.Y);
  info.CursorRect = r;  // another cell takes the hint down
  TPoint at = Point(r.left, r.bottom + 6);
  TMarkupParams link;
  if (AnchorHint && HTMLCellHitTest(cell.X, cell.Y, info.CursorPos.x, info.CursorPos.y, link)) {
    info.HintStr = link.AnchorUnderPoint;
    if (OnAnchorHint) OnAnchorHint(this, cell.Y, cell.X, info.HintStr);
  }
  // If the cell has no comment, GetComment leaves the text alone, so a link's hint found above
  // stays.
  if (GetComment(realCol, cell.Y, info.HintStr)) at = Point(r.right, r.top);
  const bool normal = cell.X >= FixedCols() && cell.Y >= FixedRows() && !IsFixedCellAt(cell.X, cell.Y);
  if (normal && (HintShowCells || HintShowLargeText)) {
    int width = 0, height = 0;
    GetCellTextSize(cell.X, cell.Y, width, height, false);
    // With HintShowLargeText alone the hint appears only if the text is wider than its column;
    // HintShowCells shows it for each normal cell. The hint then lies over the cell itself.
    if (HintShowCells || width > ColWidths(cell.X)) {
      info.HintStr = HTMLHint ? Cells(realCol, cell.Y) : CellPlainText(realCol, cell.Y);
      at = Point(r.left, r.top);
    }
  }
  GridHint(cell.X, cell.Y, info.HintStr);
  // The place was worked out in the grid's own coordinates, but a hint window needs screen
  // coordinates.
  info.HintPos = ClientToScreen(at);
}

// The handler receives the row before the column, the reverse of this method's own parameters.
void TExtStringGrid::GridHint(int col, int row, AnsiString& hint) {
  if (OnGridHint) OnGridHint(this, row, col, hint);
}

// While the thumb is dragged, a hint next to the mouse names the column or row it has reached.
void TExtStringGrid::ScrollHint(int code, int position, bool horizontal) {
  // Works for the direction chosen in ScrollHints, or for both.
  if (ScrollHints != shBoth && ScrollHints != (horizontal ? shHorizontal : shVertical)) return;
  // The end of the scroll takes the hint window down again.
  if (code == SB_ENDSCROLL) {
    hintWindow_->ReleaseHandle();
    return;
  }
  if (code != SB_THUMBTRACK) return;
  const int range = horizontal ? ColCount() - VisibleColCount() - FixedCols() : RowCount() - VisibleRowCount() - FixedRows();
  // Positions 0 to 127 are spread over the rows or columns that can come first. With 100 rows, 20
  // visible and 1 fixed, the range is 79; position 64 gives 40, and with the fixed row added the
  // hint names row 41.
  const int n = static_cast<int>(std::lround(static_cast<double>(position) * range / 127)) +
                (horizontal ? FixedCols() : FixedRows());
  AnsiString hint = (horizontal ? "Col : " : "Row : ") + IntToStr(n);
  if (OnScrollHint) OnScrollHint(this, n, hint);
  TRect r = hintWindow_->CalcHintRect(100, hint, nullptr);
  POINT mouse{};
  GetCursorPos(&mouse);
  // The rectangle is moved to the mouse, 10 pixels to its right, so it does not lie under the
  // pointer.
  r = TRect{r.left + mouse.x + 10, r.top + mouse.y, r.right + mouse.x + 10, r.bottom + mouse.y};
  hintWindow_->SetColor(HintColor);
  hintWindow_->ActivateHint(r, hint);
}

// With ScrollSynch the dragged thumb moves the left column or top row at once.
void TExtStringGrid::SynchScroll(int code, int position, bool horizontal) {
  // Only a dragged thumb is followed here; other scroll actions are left to the base grid.
  if (!ScrollSynch || code != SB_THUMBTRACK) return;
  const int fixed = horizontal ? FixedCols() : FixedRows();
  const int range = horizontal ? ColCount() - VisibleColCount() - fixed : RowCount() - VisibleRowCount() - fixed;
  // The same scale as in ScrollHint, so the hint and the grid agree. A negative range, when
  // everything fits, is taken as 0, and the result does not fall below the first normal row or
  // column.
  const int first = std::max(fixed, MulDiv(position, std::max(range, 0), 127) + fixed);
  if (horizontal) SetLeftCol(first);
  else SetTopRow(first);
}

// A check-box cell leaves editor mode after a scroll; a horizontal scroll repaints the footer.
void TExtStringGrid::ScrollDone(bool horizontal) {
  if (HasCheckBox(RealCol(), Row())) SetEditorMode(false);
  if (horizontal) footerPanel_->Invalidate();
}

// The row version of UpdateProportionalHorz: heights instead of widths, and the rows between the
// fixed ones and TopRow() as the part scrolled away.
void TExtStringGrid::UpdateProportionalVert() {
  if (!scrollProportional_ || ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning) ||
      !HandleAllocated())
    return;
  const int l = GridLineWidth();
  int fixed = l, rest = l, before = l;
  for (int row = 0; row < RowCount(); ++row) {
    if (row < TBaseGrid::FixedRows()) fixed += l + RowHeights(row);
    else rest += l + RowHeights(row);
    if (row >= TBaseGrid::FixedRows() && row < TopRow()) before += l + RowHeights(row);
  }
  UpdateProportional(this, SB_VERT, fixed, rest, before, Height());
}

// Only stores the switch; the thumbs change at the next resize, count change or EndUpdate.
void TExtStringGrid::SetScrollProportional(bool v) { scrollProportional_ = v; }

// ---- publishing --------------------------------------------------------------------------------------

void TExtStringGrid::Publish(TPublisher<TExtStringGrid>& p) {
  using G = TExtStringGrid;
  // Properties listed with a setter run its checks and repaints when they are set, while entries
  // naming one member twice are read and written directly.
  p.Integer("RowCount", &G::RowCount, &G::SetRowCount).Default(5);
  p.Integer("ColCount", &G::ColCount, &G::SetColCount).Default(5);
  p.Integer("FixedRows", &G::FixedRows, &G::SetFixedRows).Default(1);
  p.Integer("FixedCols", &G::FixedCols, &G::SetFixedCols).Default(1);
  // The default is the height the constructor sets, so the two numbers must be changed together.
  p.Integer("DefaultRowHeight", &G::DefaultRowHeight, &G::SetDefaultRowHeight).Default(21);
  p.Integer("FixedRowHeight", &G::FixedRowHeight, &G::SetFixedRowHeight).Default(21);
  p.Integer("FixedFooters", &G::FixedFooters, &G::SetFixedFooters).Default(0);
  p.Integer("FixedRightCols", &G::FixedRightCols, &G::SetFixedRightCols).Default(0);
  p.Object("Bands", &G::Bands, &G::SetBands);
  // The settings objects without a setter here cannot be replaced as a whole. The grid creates
  // them once, and their values are changed through their own published properties.
  p.Object("BackGround", &G::BackGround);
  p.Object("RowIndicator", &G::RowIndicator, &G::SetRowIndicator);
  p.Object("SortSettings", &G::SortSettings);
  p.Object("ControlLook", &G::ControlLook);
  p.Object("FloatingFooter", &G::FloatingFooter);
  p.Object("Grouping", &G::Grouping);
  p.Object("DragDropSettings", &G::DragDropSettings);
  p.Object("Navigation", &G::Navigation);
  p.Object("MouseActions", &G::MouseActions);
  p.Object("SizeWhileTyping", &G::SizeWhileTyping);
  p.Object("CellNode", &G::CellNode);
  p.Object("ColumnSize", &G::ColumnSize);
  p.Object("HTMLSettings", &G::HTMLSettings);
  p.Object("PrintSettings", &G::PrintSettings);
  p.Object("Filter", &G::Filter);
  p.Object("CellChecker", &G::CellChecker, &G::SetCellChecker);
  p.Object("GridImages", &G::GridImages, &G::SetGridImages);
  p.Object("PictureContainer", &G::PictureContainer, &G::SetPictureContainer);
  p.Bool("AutoSize", &G::AutoSize, &G::SetAutoSize).Default(false);
  // Not stored, since it works by setting the widths of the existing fixed columns.
  p.Integer("FixedColWidth", &G::FixedColWidth, &G::SetFixedColWidth).Stored(false);
  p.Bool("ActiveCellShow", &G::ActiveCellShow, &G::SetActiveCellShow).Default(false);
  p.Object("ActiveCellFont", &G::ActiveCellFont, &G::SetActiveCellFont);
  p.Integer("ActiveCellColor", &G::ActiveCellColor, &G::SetActiveCellColor).Default(0x808080);
  p.Object("FixedFont", &G::FixedFont, &G::SetFixedFont);
  p.Enum("Look", &G::Look, &G::SetLook).Default(glXP);
  p.Bool("Flat", &G::Flat, &G::SetFlat).Default(false);
  p.Enum("VAlignment", &G::VAlignment, &G::SetVAlignment).Default(vtaTop);
  p.Bool("WordWrap", &G::WordWrap, &G::SetWordWrap).Default(true);
  p.Integer("SelectionColor", &G::SelectionColor, &G::SetSelectionColor).Default(0xEACAB6);
  p.Integer("SelectionTextColor", &G::SelectionTextColor, &G::SetSelectionTextColor).Default(clBlack);
  p.Bool("ShowSelection", &G::ShowSelection, &G::SetShowSelection).Default(true);
  p.Integer("MaxEditLength", &G::MaxEditLength, &G::SetMaxEditLength).Default(0);
  p.Bool("ScrollProportional", &G::ScrollProportional, &G::SetScrollProportional).Default(false);
  p.Enum("ScrollType", &G::ScrollType, &G::ScrollType).Default(ssNormal);
  p.Integer("ScrollColor", &G::ScrollColor, &G::ScrollColor).Default(clNone);
  // Not stored, because the constructor takes the value from the system it runs on.
  p.Integer("ScrollWidth", &G::ScrollWidth, &G::ScrollWidth).Stored(false);
  p.Enum("ScrollHints", &G::ScrollHints, &G::ScrollHints).Default(shNone);
  // Goes through SetFilterActive, so setting it filters the rows or brings them back at once.
  p.Bool("FilterActive", &G::FilterActive, &G::SetFilterActive).Default(false);
  p.Object("ColumnHeaders", &G::ColumnHeaders, &G::SetColumnHeaders);
  p.Object("LookupItems", &G::LookupItems, &G::SetLookupItems);
  p.Object("RowHeaders", &G::RowHeaders, &G::SetRowHeaders);
  p.Bool("EnableHTML", &G::EnableHTML, &G::EnableHTML).Default(true);
  p.Bool("EnableWheel", &G::EnableWheel, &G::EnableWheel).Default(true);
  p.Bool("EnhRowColMove", &G::EnhRowColMove, &G::EnhRowColMove).Default(true);
  p.Bool("IntelliZoom", &G::IntelliZoom, &G::IntelliZoom).Default(true);
  p.Enum("IntelliPan", &G::IntelliPan, &G::IntelliPan).Default(ipVertical);
  p.Bool("AnchorHint", &G::AnchorHint, &G::AnchorHint).Default(false);
  p.Bool("EditWithTags", &G::EditWithTags, &G::EditWithTags).Default(false);
  p.Bool("HTMLHint", &G::HTMLHint, &G::HTMLHint).Default(false);
  p.Bool("ExcelStyleDecimalSeparator", &G::ExcelStyleDecimalSeparator, &G::ExcelStyleDecimalSeparator).Default(false);
  p.Bool("SelectionRTFKeep", &G::SelectionRTFKeep, &G::SelectionRTFKeep).Default(false);
  p.Bool("HintShowCells", &G::HintShowCells, &G::HintShowCells).Default(false);
  p.Bool("HintShowLargeText", &G::HintShowLargeText, &G::HintShowLargeText).Default(false);
  p.Bool("HintShowSizing", &G::HintShowSizing, &G::HintShowSizing).Default(false);
  p.Bool("OemConvert", &G::OemConvert, &G::OemConvert).Default(false);
  p.Bool("Lookup", &G::Lookup, &G::Lookup).Default(false);
  p.Bool("LookupCaseSensitive", &G::LookupCaseSensitive, &G::LookupCaseSensitive).Default(false);
  p.Bool("LookupHistory", &G::LookupHistory, &G::LookupHistory).Default(false);
  p.Bool("URLEdit", &G::URLEdit, &G::URLEdit).Default(false);
  p.Bool("EnhTextSize", &G::EnhTextSize, &G::EnhTextSize).Default(false);
  p.Bool("AutoNumAlign", &G::AutoNumAlign, &G::AutoNumAlign).Default(false);
  p.Bool("SizeWithForm", &G::SizeWithForm, &G::SizeWithForm).Default(false);
  p.Bool("Multilinecells", &G::Multilinecells, &G::Multilinecells).Default(false);
  p.Bool("ScrollSynch", &G::ScrollSynch, &G::ScrollSynch).Default(false);
  p.Bool("FixedAsButtons", &G::FixedAsButtons, &G::FixedAsButtons).Default(false);
  p.Bool("FixedRowAlways", &G::FixedRowAlways, &G::FixedRowAlways).Default(false);
  p.Bool("FixedColAlways", &G::FixedColAlways, &G::FixedColAlways).Default(false);
  p.Bool("HideFocusRect", &G::HideFocusRect, &G::HideFocusRect).Default(false);
  p.Bool("EnableBlink", &G::EnableBlink, &G::EnableBlink).Default(false);
  p.Bool("Hovering", &G::Hovering, &G::Hovering).Default(false);
  p.Bool("URLShow", &G::URLShow, &G::URLShow).Default(false);
  p.Bool("URLFull", &G::URLFull, &G::URLFull).Default(false);
  p.Integer("URLColor", &G::URLColor, &G::URLColor).Default(clBlue);
  p.Bool("SelectionRectangle", &G::SelectionRectangle, &G::SelectionRectangle).Default(false);
  p.Bool("SelectionResizer", &G::SelectionResizer, &G::SelectionResizer).Default(false);
  p.Bool("IntegralHeight", &G::IntegralHeight, &G::SetIntegralHeight).Default(false);
  p.Integer("HintColor", &G::HintColor, &G::HintColor).Default(clInfoBk);
  p.String("FloatFormat", &G::FloatFormat, &G::FloatFormat);
  p.Event("OnCanEditCell", &G::OnCanEditCell, &G::OnCanEditCell);
  p.Event("OnComboChange", &G::OnComboChange, &G::OnComboChange);
  p.Event("OnComboObjectChange", &G::OnComboObjectChange, &G::OnComboObjectChange);
  p.Event("OnComboCloseUp", &G::OnComboCloseUp, &G::OnComboCloseUp);
  p.Event("OnEndRowSize", &G::OnEndRowSize, &G::OnEndRowSize);
  p.Event("OnGetEditorProp", &G::OnGetEditorProp, &G::OnGetEditorProp);
  p.Event("OnAnchorEnter", &G::OnAnchorEnter, &G::OnAnchorEnter);
  p.Event("OnAnchorExit", &G::OnAnchorExit, &G::OnAnchorExit);
  p.Event("OnColumnSize", &G::OnColumnSize, &G::OnColumnSize);
  p.Event("OnRowSize", &G::OnRowSize, &G::OnRowSize);
  p.Event("OnOleDrag", &G::OnOleDrag, &G::OnOleDrag);
  p.Event("OnOleDragStart", &G::OnOleDragStart, &G::OnOleDragStart);
  p.Event("OnOleDragStop", &G::OnOleDragStop, &G::OnOleDragStop);
  p.Event("OnOleDragOver", &G::OnOleDragOver, &G::OnOleDragOver);
  p.Event("OnOleDrop", &G::OnOleDrop, &G::OnOleDrop);
  p.Event("OnOleDropped", &G::OnOleDropped, &G::OnOleDropped);
  p.Event("OnOleDropCol", &G::OnOleDropCol, &G::OnOleDropCol);
  p.Event("OnOleDropFile", &G::OnOleDropFile, &G::OnOleDropFile);
  p.Event("OnCheckBoxClick", &G::OnCheckBoxClick, &G::OnCheckBoxClick);
  p.Event("OnRadioClick", &G::OnRadioClick, &G::OnRadioClick);
  p.Event("OnEditingDone", &G::OnEditingDone, &G::OnEditingDone);
  p.Event("OnIsFixedCell", &G::OnIsFixedCell, &G::OnIsFixedCell);
  p.Event("OnIsPasswordCell", &G::OnIsPasswordCell, &G::OnIsPasswordCell);
  p.Event("OnGetCellColor", &G::OnGetCellColor, &G::OnGetCellColor);
  p.Event("OnGetAlignment", &G::OnGetAlignment, &G::OnGetAlignment);
  p.Event("OnGetEditorType", &G::OnGetEditorType, &G::OnGetEditorType);
  p.Event("OnGetCheckTrue", &G::OnGetCheckTrue, &G::OnGetCheckTrue);
  p.Event("OnGetCheckFalse", &G::OnGetCheckFalse, &G::OnGetCheckFalse);
  p.Event("OnGetFloatFormat", &G::OnGetFloatFormat, &G::OnGetFloatFormat);
  p.Event("OnCellValidate", &G::OnCellValidate, &G::OnCellValidate);
  p.Event("OnCellValidateWide", &G::OnCellValidateWide, &G::OnCellValidateWide);
  p.Event("OnDblClickCell", &G::OnDblClickCell, &G::OnDblClickCell);
  p.Event("OnCellsChanged", &G::OnCellsChanged, &G::OnCellsChanged);
  p.Event("OnRowChanging", &G::OnRowChanging, &G::OnRowChanging);
  p.Event("OnColChanging", &G::OnColChanging, &G::OnColChanging);
  p.Event("OnCellChanging", &G::OnCellChanging, &G::OnCellChanging);
  p.Event("OnClickCell", &G::OnClickCell, &G::OnClickCell);
  p.Event("OnGridHint", &G::OnGridHint, &G::OnGridHint);
  p.Event("OnAnchorHint", &G::OnAnchorHint, &G::OnAnchorHint);
  p.Event("OnCanAddRow", &G::OnCanAddRow, &G::OnCanAddRow);
  p.Event("OnAutoAddRow", &G::OnAutoAddRow, &G::OnAutoAddRow);
  p.Event("OnAutoInsertCol", &G::OnAutoInsertCol, &G::OnAutoInsertCol);
  p.Event("OnFilterProgress", &G::OnFilterProgress, &G::OnFilterProgress);
  p.Event("OnCustomCellDraw", &G::OnCustomCellDraw, &G::OnCustomCellDraw);
  p.Event("OnCustomCellSize", &G::OnCustomCellSize, &G::OnCustomCellSize);
  p.Event("OnRichEditSelectionChange", &G::OnRichEditSelectionChange, &G::OnRichEditSelectionChange);
  p.Event("OnSelectionResize", &G::OnSelectionResize, &G::OnSelectionResize);
  p.Event("OnSelectionChanged", &G::OnSelectionChanged, &G::OnSelectionChanged);
  p.Event("OnResize", &G::OnResize, &G::OnResize);
  // Sizing and selection.
  p.Event("OnEndColumnSize", &G::OnEndColumnSize, &G::OnEndColumnSize);
  p.Event("OnUpdateColumnSize", &G::OnUpdateColumnSize, &G::OnUpdateColumnSize);
  p.Event("OnScrollHint", &G::OnScrollHint, &G::OnScrollHint);
  p.Event("OnColumnMove", &G::OnColumnMove, &G::OnColumnMove);
  p.Event("OnRowMove", &G::OnRowMove, &G::OnRowMove);
  p.Event("OnGetCellBorder", &G::OnGetCellBorder, &G::OnGetCellBorder);
  p.Event("OnGetCellPrintBorder", &G::OnGetCellPrintBorder, &G::OnGetCellPrintBorder);
  p.Event("OnGetCellBorderProp", &G::OnGetCellBorderProp, &G::OnGetCellBorderProp);
  p.Event("OnGetCellPrintColor", &G::OnGetCellPrintColor, &G::OnGetCellPrintColor);
  p.Event("OnGetFormat", &G::OnGetFormat, &G::OnGetFormat);
  p.Event("OnCanInsertRow", &G::OnCanInsertRow, &G::OnCanInsertRow);
  p.Event("OnAutoInsertRow", &G::OnAutoInsertRow, &G::OnAutoInsertRow);
  p.Event("OnAutoDeleteRow", &G::OnAutoDeleteRow, &G::OnAutoDeleteRow);
  p.Event("OnCanDeleteRow", &G::OnCanDeleteRow, &G::OnCanDeleteRow);
  p.Event("OnClickSort", &G::OnClickSort, &G::OnClickSort);
  p.Event("OnCanSort", &G::OnCanSort, &G::OnCanSort);
  p.Event("OnCustomCompare", &G::OnCustomCompare, &G::OnCustomCompare);
  p.Event("OnRawCompare", &G::OnRawCompare, &G::OnRawCompare);
  p.Event("OnClipboardCopy", &G::OnClipboardCopy, &G::OnClipboardCopy);
  p.Event("OnClipboardCut", &G::OnClipboardCut, &G::OnClipboardCut);
  p.Event("OnClipboardPaste", &G::OnClipboardPaste, &G::OnClipboardPaste);
  p.Event("OnClipboardBeforePasteCell", &G::OnClipboardBeforePasteCell, &G::OnClipboardBeforePasteCell);
  p.Event("OnClipboardBeforePasteWideCell", &G::OnClipboardBeforePasteWideCell, &G::OnClipboardBeforePasteWideCell);
  p.Event("OnAnchorClick", &G::OnAnchorClick, &G::OnAnchorClick);
  p.Event("OnControlClick", &G::OnControlClick, &G::OnControlClick);
  p.Event("OnFileProgress", &G::OnFileProgress, &G::OnFileProgress);
  p.Event("OnEllipsClick", &G::OnEllipsClick, &G::OnEllipsClick);
  p.Event("OnSpinClick", &G::OnSpinClick, &G::OnSpinClick);
  p.Event("OnFloatSpinClick", &G::OnFloatSpinClick, &G::OnFloatSpinClick);
  p.Event("OnDateSpinClick", &G::OnDateSpinClick, &G::OnDateSpinClick);
  p.Event("OnTimeSpinClick", &G::OnTimeSpinClick, &G::OnTimeSpinClick);
  p.Event("OnBeforeExpandNode", &G::OnBeforeExpandNode, &G::OnBeforeExpandNode);
  p.Event("OnBeforeContractNode", &G::OnBeforeContractNode, &G::OnBeforeContractNode);
  p.Event("OnExpandNode", &G::OnExpandNode, &G::OnExpandNode);
  p.Event("OnContractNode", &G::OnContractNode, &G::OnContractNode);
  // Cell controls and clicks.
  p.Event("OnButtonClick", &G::OnButtonClick, &G::OnButtonClick);
  p.Event("OnRightClickCell", &G::OnRightClickCell, &G::OnRightClickCell);
  p.Event("OnCheckBoxMouseUp", &G::OnCheckBoxMouseUp, &G::OnCheckBoxMouseUp);
  p.Event("OnRadioMouseUp", &G::OnRadioMouseUp, &G::OnRadioMouseUp);
  p.Event("OnControlEditDone", &G::OnControlEditDone, &G::OnControlEditDone);
  p.Event("OnControlComboList", &G::OnControlComboList, &G::OnControlComboList);
}

// Makes the classes known by name, which a form needs to create them when it is loaded; call it
// before loading a form that holds one of them.
void RegisterExtStringGrid() { RegisterClasses({TExtStringGrid::StaticClass(), TExtGridUndoRedo::StaticClass(), TExtStringGridCheck::StaticClass()}); }

}  // namespace qz
