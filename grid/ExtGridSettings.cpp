/*
 * Holds the code behind the grid's groups of settings and the per-cell graphic record. Publish
 * methods list a class's properties by name, each with a way to read it and a way to write it. A
 * few writes go through setters that act on the owning grid by repainting it, restretching a
 * column or clearing rival selection modes, and they check the grid pointer first because an
 * object may have no grid. Print settings and cell graphics can also be copied with Assign. The
 * cell graphic uses its type tag to decide what its destructor frees and which picture PictureSize
 * measures.
 */
#include "grid/ExtGridSettings.h"

#include "grid/ExtStringGrid.h"

#include <cmath>

namespace qz {

// Reading and writing use the same member here, so setting one of these properties has no side
// effect on the grid. The enumerations and TabToNextAtEnd are registered without a default, unlike
// the other flags.
void TNavigation::Publish(TPublisher<TNavigation>& p) {
  using N = TNavigation;
  p.Bool("AllowInsertRow", &N::AllowInsertRow, &N::AllowInsertRow).Default(false);
  p.Bool("AllowDeleteRow", &N::AllowDeleteRow, &N::AllowDeleteRow).Default(false);
  p.Bool("AlwaysEdit", &N::AlwaysEdit, &N::AlwaysEdit).Default(false);
  p.Bool("AdvanceOnEnter", &N::AdvanceOnEnter, &N::AdvanceOnEnter).Default(false);
  p.Bool("AdvanceInsert", &N::AdvanceInsert, &N::AdvanceInsert).Default(false);
  p.Bool("AutoGotoWhenSorted", &N::AutoGotoWhenSorted, &N::AutoGotoWhenSorted).Default(false);
  p.Bool("AutoGotoIncremental", &N::AutoGotoIncremental, &N::AutoGotoIncremental).Default(false);
  p.Bool("AutoComboDropSize", &N::AutoComboDropSize, &N::AutoComboDropSize).Default(false);
  p.Enum("AdvanceDirection", &N::AdvanceDirection, &N::AdvanceDirection);
  p.Bool("AllowClipboardShortCuts", &N::AllowClipboardShortCuts, &N::AllowClipboardShortCuts).Default(false);
  p.Bool("AllowSmartClipboard", &N::AllowSmartClipboard, &N::AllowSmartClipboard).Default(false);
  p.Bool("AllowRTFClipboard", &N::AllowRTFClipboard, &N::AllowRTFClipboard).Default(false);
  p.Bool("AllowFmtClipboard", &N::AllowFmtClipboard, &N::AllowFmtClipboard).Default(false);
  p.Bool("AllowClipboardAlways", &N::AllowClipboardAlways, &N::AllowClipboardAlways).Default(false);
  // The two grow flags default to true, as do EditSelectAll, CopyHTMLTagsToClipboard and
  // SkipFixedCells further down, while the remaining flags that state a default use false.
  p.Bool("AllowClipboardRowGrow", &N::AllowClipboardRowGrow, &N::AllowClipboardRowGrow).Default(true);
  p.Bool("AllowClipboardColGrow", &N::AllowClipboardColGrow, &N::AllowClipboardColGrow).Default(true);
  p.Bool("AdvanceAuto", &N::AdvanceAuto, &N::AdvanceAuto).Default(false);
  p.Bool("EditSelectAll", &N::EditSelectAll, &N::EditSelectAll).Default(true);
  p.Enum("InsertPosition", &N::InsertPosition, &N::InsertPosition);
  p.Bool("CursorWalkEditor", &N::CursorWalkEditor, &N::CursorWalkEditor).Default(false);
  p.Bool("MoveRowOnSort", &N::MoveRowOnSort, &N::MoveRowOnSort).Default(false);
  p.Bool("ImproveMaskSel", &N::ImproveMaskSel, &N::ImproveMaskSel).Default(false);
  p.Bool("CopyHTMLTagsToClipboard", &N::CopyHTMLTagsToClipboard, &N::CopyHTMLTagsToClipboard).Default(true);
  p.Bool("KeepHorizScroll", &N::KeepHorizScroll, &N::KeepHorizScroll).Default(false);
  p.Bool("LineFeedOnEnter", &N::LineFeedOnEnter, &N::LineFeedOnEnter).Default(false);
  p.Enum("HomeEndKey", &N::HomeEndKey, &N::HomeEndKey);
  p.Bool("SkipFixedCells", &N::SkipFixedCells, &N::SkipFixedCells).Default(true);
  p.Bool("TabToNextAtEnd", &N::TabToNextAtEnd, &N::TabToNextAtEnd);
  p.Enum("TabAdvanceDirection", &N::TabAdvanceDirection, &N::TabAdvanceDirection);
}

// Shared worker for the three disjunct-select flags; which must be 0, 1 or 2, as it indexes the
// array unchecked. In the designer, turning one flag on clears the other two: with flag 0 set, a
// call with which = 2 and v = true leaves just flag 2 set. At run time, or with no grid, the flags
// are independent and several may be on together. Turning a flag off leaves the others alone.
void TMouseActions::SetDisjunct(int which, bool v) {
  disjunct_[which] = v;
  if (v && grid_ && grid_->ComponentState().Contains(csDesigning))
    for (int other = 0; other < 3; ++other)
      if (other != which) disjunct_[other] = false;
}

void TMouseActions::Publish(TPublisher<TMouseActions>& p) {
  using M = TMouseActions;
  p.Bool("AllColumnSize", &M::AllColumnSize, &M::AllColumnSize).Default(false);
  p.Bool("AllRowSize", &M::AllRowSize, &M::AllRowSize).Default(false);
  p.Bool("AllSelect", &M::AllSelect, &M::AllSelect).Default(false);
  p.Bool("CaretPositioning", &M::CaretPositioning, &M::CaretPositioning).Default(false);
  p.Bool("CheckAllCheck", &M::CheckAllCheck, &M::CheckAllCheck).Default(false);
  p.Bool("ColSelect", &M::ColSelect, &M::ColSelect).Default(false);
  p.Bool("DirectComboDrop", &M::DirectComboDrop, &M::DirectComboDrop).Default(false);
  p.Bool("DirectDateDrop", &M::DirectDateDrop, &M::DirectDateDrop).Default(false);
  p.Bool("DirectEdit", &M::DirectEdit, &M::DirectEdit).Default(false);
  // The three disjunct flags are written through their own setters rather than straight to a
  // member, so that choosing one can affect the others.
  p.Bool("DisjunctRowSelect", &M::DisjunctRowSelect, &M::SetDisjunctRowSelect).Default(false);
  p.Bool("DisjunctColSelect", &M::DisjunctColSelect, &M::SetDisjunctColSelect).Default(false);
  p.Bool("DisjunctCellSelect", &M::DisjunctCellSelect, &M::SetDisjunctCellSelect).Default(false);
  p.Enum("FixedRowsEdit", &M::FixedRowsEdit, &M::FixedRowsEdit).Default(fceNone);
  p.Enum("FixedColsEdit", &M::FixedColsEdit, &M::FixedColsEdit).Default(fceNone);
  p.Bool("MoveRowOnNodeClick", &M::MoveRowOnNodeClick, &M::MoveRowOnNodeClick).Default(false);
  p.Bool("NoAutoRangeScroll", &M::NoAutoRangeScroll, &M::NoAutoRangeScroll).Default(false);
  p.Bool("NodeAllExpandContract", &M::NodeAllExpandContract, &M::NodeAllExpandContract).Default(false);
  p.Bool("PreciseCheckBoxCheck", &M::PreciseCheckBoxCheck, &M::PreciseCheckBoxCheck).Default(false);
  p.Bool("RangeSelectAndEdit", &M::RangeSelectAndEdit, &M::RangeSelectAndEdit).Default(false);
  p.Bool("RowSelect", &M::RowSelect, &M::RowSelect).Default(false);
  p.Bool("RowSelectPersistent", &M::RowSelectPersistent, &M::RowSelectPersistent).Default(false);
  p.Bool("SizeFixedCol", &M::SizeFixedCol, &M::SizeFixedCol).Default(false);
}

void TSizeWhileTyping::Publish(TPublisher<TSizeWhileTyping>& p) {
  p.Bool("Height", &TSizeWhileTyping::Height, &TSizeWhileTyping::Height).Default(false);
  p.Bool("Width", &TSizeWhileTyping::Width, &TSizeWhileTyping::Width).Default(false);
}

// Both glyph bitmaps exist from construction on and start out empty. The grid pointer may be null,
// in which case changes are stored without a repaint.
TCellNode::TCellNode(TExtStringGrid* grid) : grid_(grid), expandGlyph_(new TBitmap()), contractGlyph_(new TBitmap()) {}

// Common end of the setters below. It asks the whole grid to repaint, because node settings affect
// how nodes look in whichever rows show them.
void TCellNode::Changed() {
  if (grid_) grid_->Invalidate();
}

void TCellNode::SetNodeType(TNodeType v) {
  // An unchanged value returns early, which saves a needless repaint of the grid. The indent and
  // tree setters do the same.
  if (v == nodeType_) return;
  nodeType_ = v;
  Changed();
}

void TCellNode::SetNodeIndent(int v) {
  if (v == nodeIndent_) return;
  // The value is stored without a range check, so zero and negative indents are accepted as given.
  nodeIndent_ = v;
  Changed();
}

void TCellNode::SetShowTree(bool v) {
  if (v == showTree_) return;
  showTree_ = v;
  Changed();
}

// NodeType, NodeIndent and ShowTree are written through setters, so a change from a property write
// repaints the grid. Color, NodeColor and ExpandOne name the same member for reading and writing
// and so bypass Changed.
void TCellNode::Publish(TPublisher<TCellNode>& p) {
  using C = TCellNode;
  p.Integer("Color", &C::Color, &C::Color).Default(clSilver);
  p.Integer("NodeColor", &C::NodeColor, &C::NodeColor).Default(clBlack);
  p.Enum("NodeType", &C::NodeType, &C::SetNodeType).Default(cnXP);
  p.Integer("NodeIndent", &C::NodeIndent, &C::SetNodeIndent).Default(12);
  p.Bool("ShowTree", &C::ShowTree, &C::SetShowTree).Default(true);
  p.Bool("ExpandOne", &C::ExpandOne, &C::ExpandOne).Default(false);
  p.Object("ExpandGlyph", &C::ExpandGlyph, &C::SetExpandGlyph);
  p.Object("ContractGlyph", &C::ContractGlyph, &C::SetContractGlyph);
}

// Unlike the node setters, this one does not compare with the old value: setting the same value
// again calls the grid again. The column used is whatever StretchColumn holds at that moment, so
// set StretchColumn before Stretch if the new column is to be used by this call.
void TColumnSize::SetStretch(bool v) {
  stretch_ = v;
  if (grid_) grid_->StretchColumn(StretchColumn);
}

void TColumnSize::Publish(TPublisher<TColumnSize>& p) {
  using C = TColumnSize;
  p.Bool("Save", &C::Save, &C::Save).Default(false);
  p.String("Key", &C::Key, &C::Key);
  p.String("Section", &C::Section, &C::Section);
  p.Bool("Stretch", &C::Stretch, &C::SetStretch).Default(false);
  // Written without a setter, so changing the column does not by itself make the grid stretch
  // anything.
  p.Integer("StretchColumn", &C::StretchColumn, &C::StretchColumn).Default(-1);
  p.Bool("SynchWithGrid", &C::SynchWithGrid, &C::SynchWithGrid).Default(false);
  p.Enum("Location", &C::Location, &C::Location).Default(clRegistry);
}

// Plain values with no setters; a change has no immediate effect elsewhere. The string properties
// carry no default, while the numbers and flags do.
void THTMLSettings::Publish(TPublisher<THTMLSettings>& p) {
  using H = THTMLSettings;
  p.Integer("BorderSize", &H::BorderSize, &H::BorderSize).Default(1);
  p.Integer("CellSpacing", &H::CellSpacing, &H::CellSpacing).Default(0);
  p.Integer("CellPadding", &H::CellPadding, &H::CellPadding).Default(0);
  p.Bool("SaveColor", &H::SaveColor, &H::SaveColor).Default(true);
  p.Bool("SaveFonts", &H::SaveFonts, &H::SaveFonts).Default(true);
  p.String("FooterFile", &H::FooterFile, &H::FooterFile);
  p.String("HeaderFile", &H::HeaderFile, &H::HeaderFile);
  p.String("TableStyle", &H::TableStyle, &H::TableStyle);
  p.String("PrefixTag", &H::PrefixTag, &H::PrefixTag);
  p.String("SuffixTag", &H::SuffixTag, &H::SuffixTag);
  p.Integer("Width", &H::Width, &H::Width).Default(100);
  p.Bool("XHTML", &H::XHTML, &H::XHTML).Default(false);
}

// Creates the title list and the fonts up front, because Assign copies into these objects without
// checking that they exist.
TPrintSettings::TPrintSettings() : titleLines_(new TStringList()) {
  for (auto& font : fonts_) font.reset(new TFont());
}

// Copies each setting by hand, so a newly added one must be listed here as well as in Publish or
// copies will silently lack it. A source of another type, or null, fails the cast and goes to the
// base class before anything has been changed.
void TPrintSettings::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TPrintSettings*>(source);
  if (!s) {
    TPersistent::Assign(source);  // raises the invalid-cast error
    return;
  }
  FooterSize = s->FooterSize;
  HeaderSize = s->HeaderSize;
  Time = s->Time;
  Date = s->Date;
  PageNr = s->PageNr;
  Title = s->Title;
  DateFormat = s->DateFormat;
  TitleText = s->TitleText;
  // The list and the fonts are copied by content into this object's own instances. The pointers
  // are not shared, so each object can free its own and later edits to one do not show in the
  // other.
  titleLines_->Assign(s->titleLines_.get());
  for (int i = 0; i < 4; ++i) fonts_[i]->Assign(s->fonts_[i].get());
  Borders = s->Borders;
  BorderStyle = s->BorderStyle;
  Centered = s->Centered;
  RepeatFixedRows = s->RepeatFixedRows;
  RepeatFixedCols = s->RepeatFixedCols;
  LeftSize = s->LeftSize;
  RightSize = s->RightSize;
  ColumnSpacing = s->ColumnSpacing;
  RowSpacing = s->RowSpacing;
  TitleSpacing = s->TitleSpacing;
  Orientation = s->Orientation;
  PagePrefix = s->PagePrefix;
  PageSuffix = s->PageSuffix;
  PageNumberOffset = s->PageNumberOffset;
  MaxPagesOffset = s->MaxPagesOffset;
  FixedWidth = s->FixedWidth;
  FixedHeight = s->FixedHeight;
  UseFixedHeight = s->UseFixedHeight;
  UseFixedWidth = s->UseFixedWidth;
  FitToPage = s->FitToPage;
  JobName = s->JobName;
  PageNumSep = s->PageNumSep;
  NoAutoSize = s->NoAutoSize;
  NoAutoSizeRow = s->NoAutoSizeRow;
  PrintGraphics = s->PrintGraphics;
  UseDisplayFont = s->UseDisplayFont;
}

// TitleLines and the four fonts are objects and are written through setters; the remaining
// settings are read and written as plain members.
void TPrintSettings::Publish(TPublisher<TPrintSettings>& p) {
  using S = TPrintSettings;
  p.Integer("FooterSize", &S::FooterSize, &S::FooterSize).Default(0);
  p.Integer("HeaderSize", &S::HeaderSize, &S::HeaderSize).Default(0);
  p.Enum("Time", &S::Time, &S::Time).Default(ppNone);
  p.Enum("Date", &S::Date, &S::Date).Default(ppNone);
  p.Enum("PageNr", &S::PageNr, &S::PageNr).Default(ppNone);
  p.Enum("Title", &S::Title, &S::Title).Default(ppNone);
  p.String("DateFormat", &S::DateFormat, &S::DateFormat);
  p.String("TitleText", &S::TitleText, &S::TitleText);
  p.Object("TitleLines", &S::TitleLines, &S::SetTitleLines);
  p.Object("Font", &S::Font, &S::SetFont);
  p.Object("FixedFont", &S::FixedFont, &S::SetFixedFont);
  p.Object("HeaderFont", &S::HeaderFont, &S::SetHeaderFont);
  p.Object("FooterFont", &S::FooterFont, &S::SetFooterFont);
  p.Enum("Borders", &S::Borders, &S::Borders).Default(pbSingle);
  p.Enum("BorderStyle", &S::BorderStyle, &S::BorderStyle).Default(psSolid);
  p.Bool("Centered", &S::Centered, &S::Centered).Default(true);
  p.Bool("RepeatFixedRows", &S::RepeatFixedRows, &S::RepeatFixedRows).Default(false);
  p.Bool("RepeatFixedCols", &S::RepeatFixedCols, &S::RepeatFixedCols).Default(false);
  p.Integer("LeftSize", &S::LeftSize, &S::LeftSize).Default(0);
  p.Integer("RightSize", &S::RightSize, &S::RightSize).Default(0);
  p.Integer("ColumnSpacing", &S::ColumnSpacing, &S::ColumnSpacing).Default(0);
  p.Integer("RowSpacing", &S::RowSpacing, &S::RowSpacing).Default(0);
  p.Integer("TitleSpacing", &S::TitleSpacing, &S::TitleSpacing).Default(0);
  p.Enum("Orientation", &S::Orientation, &S::Orientation).Default(poPortrait);
  p.String("PagePrefix", &S::PagePrefix, &S::PagePrefix);
  p.String("PageSuffix", &S::PageSuffix, &S::PageSuffix);
  p.Integer("PageNumberOffset", &S::PageNumberOffset, &S::PageNumberOffset).Default(0);
  p.Integer("MaxPagesOffset", &S::MaxPagesOffset, &S::MaxPagesOffset).Default(0);
  p.Integer("FixedWidth", &S::FixedWidth, &S::FixedWidth).Default(0);
  p.Integer("FixedHeight", &S::FixedHeight, &S::FixedHeight).Default(0);
  p.Bool("UseFixedHeight", &S::UseFixedHeight, &S::UseFixedHeight).Default(false);
  p.Bool("UseFixedWidth", &S::UseFixedWidth, &S::UseFixedWidth).Default(false);
  p.Enum("FitToPage", &S::FitToPage, &S::FitToPage).Default(fpNever);
  p.String("JobName", &S::JobName, &S::JobName);
  p.String("PageNumSep", &S::PageNumSep, &S::PageNumSep);
  p.Bool("NoAutoSize", &S::NoAutoSize, &S::NoAutoSize).Default(false);
  p.Bool("NoAutoSizeRow", &S::NoAutoSizeRow, &S::NoAutoSizeRow).Default(false);
  p.Bool("PrintGraphics", &S::PrintGraphics, &S::PrintGraphics).Default(false);
  p.Bool("UseDisplayFont", &S::UseDisplayFont, &S::UseDisplayFont).Default(true);
}

// ---- cell graphic ------------------------------------------------------------------------------------

TCellGraphic::~TCellGraphic() {
  switch (CellType) {
    case ctBitmap: case ctRadio: case ctPicture: case ctFilePicture: case ctBitButton:
      if (CellCreated) delete Reference;
      break;
    // For this type Reference is deleted whatever CellCreated says, so the object it points to
    // must not be owned elsewhere.
    case ctImages: delete Reference; break;
    case ctIcon:
      if (CellCreated) delete IconReference;
      break;
    default: break;
  }
}

// A source of another type, or null, is passed to the base class and no field here is changed. The
// progress colours are copied too, although Publish does not list them.
void TCellGraphic::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TCellGraphic*>(source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  CellType = s->CellType;
  CellHAlign = s->CellHAlign;
  CellVAlign = s->CellVAlign;
  CellIndex = s->CellIndex;
  CellTransparent = s->CellTransparent;
  CellValue = s->CellValue;
  CellAngle = s->CellAngle;
  CellBoolean = s->CellBoolean;
  CellErrFrom = s->CellErrFrom;
  CellErrLen = s->CellErrLen;
  CellText = s->CellText;
  CellCreated = s->CellCreated;
  ProgressColor = s->ProgressColor;
  ProgressBackColor = s->ProgressBackColor;
}

// Turns the record into a check box; data picks the data-bound type over the plain one. Fields not
// set here, such as CellIndex, CellAngle and CellText, keep their former values.
void TCellGraphic::SetCheckBox(bool state, bool data, TCellHAlign hAlign, TCellVAlign vAlign, bool transparent) {
  CellType = data ? ctDataCheckBox : ctCheckBox;
  CellBoolean = state;
  CellHAlign = hAlign;
  CellVAlign = vAlign;
  CellTransparent = transparent;
}

// Works out the size at which a picture is to be drawn in a cell. It returns false and leaves
// width and height untouched unless Reference is non-null and its real class matches CellType, so
// callers must test the result before using the sizes. CellIndex acts as padding taken off both
// cell dimensions, and CellAngle selects the sizing mode.
bool TCellGraphic::PictureSize(int cellWidth, int cellHeight, int& width, int& height) const {
  int w = 0, h = 0;
  // The cast and the type tag must both agree; a null Reference simply fails both casts and ends
  // in the false return.
  if (auto* picture = dynamic_cast<TGraphic*>(Reference); picture && CellType == ctPicture) {
    w = picture->Width();
    h = picture->Height();
  } else if (auto* file = dynamic_cast<TFilePicture*>(Reference); file && CellType == ctFilePicture) {
    w = file->Width();
    h = file->Height();
  } else {
    return false;
  }
  // The padding is subtracted once per dimension, not once per side: a 104 by 84 cell with
  // CellIndex 4 leaves 100 by 80.
  const int aw = cellWidth - CellIndex, ah = cellHeight - CellIndex;
  // Scales both sides by the smaller of the two ratios, which keeps the proportions and fits the
  // tighter dimension. A 200 by 100 picture in a 100 by 80 space has ratios 0.5 and 0.8, so 0.5
  // wins and the result is 100 by 50. With capAtOne the ratios cannot exceed 1, so the picture is
  // not enlarged.
  auto scaled = [&](bool capAtOne) {
    // An empty dimension counts as ratio 1, which avoids dividing by zero and lets the other
    // dimension decide when its ratio is smaller.
    double rx = w > 0 ? static_cast<double>(aw) / w : 1.0;
    double ry = h > 0 ? static_cast<double>(ah) / h : 1.0;
    if (capAtOne) {
      rx = std::min(rx, 1.0);
      ry = std::min(ry, 1.0);
    }
    double r = std::min(rx, ry);
    // Under the default rounding mode, nearbyint rounds halves to the even number, so 2.5 becomes
    // 2 and 3.5 becomes 4.
    width = static_cast<int>(std::nearbyint(w * r));
    height = static_cast<int>(std::nearbyint(h * r));
  };
  const bool fits = w <= aw && h <= ah;
  // Just the low byte selects the mode; higher bits of CellAngle are ignored here, so 0x0102 acts
  // as 2.
  switch (CellAngle & 0xFF) {
    // Fills the available space and ignores proportions: a 200 by 100 picture becomes 100 by 80.
    case 1: width = aw; height = ah; break;
    // Scales in proportion, up as well as down: a 20 by 10 picture in 100 by 80 has ratios 5 and 8
    // and grows to 100 by 50.
    case 2: scaled(false); break;
    // Keeps the natural size if both sides fit; otherwise it takes the full space without keeping
    // proportions. One side being too large is enough to change both.
    case 3:
      width = fits ? w : aw;
      height = fits ? h : ah;
      break;
    // Like the previous mode, but a picture that is too large shrinks in proportion: 200 by 100
    // becomes 100 by 50, while 20 by 10 stays as it is.
    case 4:
      if (fits) {
        width = w;
        height = h;
      } else {
        scaled(true);
      }
      break;
    // Other modes use the natural size, even when the picture is larger than the cell.
    default: width = w; height = h; break;
  }
  return true;
}

// These properties have no defaults, and the graphic pointers and progress colours are not among
// them. Writing CellType or CellCreated here goes straight to the member, yet both steer what the
// destructor frees.
void TCellGraphic::Publish(TPublisher<TCellGraphic>& p) {
  using G = TCellGraphic;
  p.Enum("CellType", &G::CellType, &G::CellType);
  p.Enum("CellVAlign", &G::CellVAlign, &G::CellVAlign);
  p.Enum("CellHAlign", &G::CellHAlign, &G::CellHAlign);
  p.Integer("CellIndex", &G::CellIndex, &G::CellIndex);
  p.Bool("CellTransparent", &G::CellTransparent, &G::CellTransparent);
  p.Bool("CellCreated", &G::CellCreated, &G::CellCreated);
  p.Bool("CellBoolean", &G::CellBoolean, &G::CellBoolean);
  p.Integer("CellAngle", &G::CellAngle, &G::CellAngle);
  p.Float("CellValue", &G::CellValue, &G::CellValue);
  p.Integer("CellErrFrom", &G::CellErrFrom, &G::CellErrFrom);
  p.Integer("CellErrLen", &G::CellErrLen, &G::CellErrLen);
  p.String("CellText", &G::CellText, &G::CellText);
}

}  // namespace qz
