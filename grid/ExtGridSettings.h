// Settings groups of the advanced grid that stream with its form (navigation, mouse, sizing while typing,
// nodes, column sizes, HTML and print settings) and the graphic object a cell may carry.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Printers.h"

#include <cstdint>
#include <vector>

namespace qz {

// The settings objects only store a pointer to the grid, so this declaration is enough here. Code
// that calls into the grid belongs in a source file that includes the grid's own header.
class TExtStringGrid;

enum TAdvanceDirection { adLeftRight, adTopBottom };
// The strings repeat the enumerators in the same spelling and order. An enumerator that is added,
// renamed or moved has to change in both lists; the same holds for the other enums below.
QZ_ENUM_INFO(TAdvanceDirection, "adLeftRight", "adTopBottom")
enum TInsertPosition { pInsertBefore, pInsertAfter };
QZ_ENUM_INFO(TInsertPosition, "pInsertBefore", "pInsertAfter")
enum THomeEndAction { heFirstLastColumn, heFirstLastRow };
QZ_ENUM_INFO(THomeEndAction, "heFirstLastColumn", "heFirstLastRow")

class TNavigation : public TPersistent {
  QZ_CLASS(TNavigation, TPersistent)

 public:
  // These are plain fields without setters, so changing one notifies nobody. The in-place editor
  // reads the ones it needs at the moment of a key or focus change, and a new value therefore
  // counts from the next such event.
  bool AllowInsertRow = false, AllowDeleteRow = false, AlwaysEdit = false, AdvanceOnEnter = false,
       AdvanceInsert = false, AutoGotoWhenSorted = false, AutoGotoIncremental = false, AutoComboDropSize = false;
  // The editor sets this to adLeftRight for the length of one AdvanceEdit call when the caret
  // walks out of a cell, then puts the old value back. Code running inside that call sees the
  // temporary value.
  TAdvanceDirection AdvanceDirection = adLeftRight;
  // With EditSelectAll a reloaded cell text is selected whole; without it the caret goes behind
  // the last character. AdvanceAuto sends the grid an Enter once a masked entry has no blank left
  // and the caret stands at its end.
  bool AllowClipboardShortCuts = false, AllowSmartClipboard = false, AllowRTFClipboard = false,
       AllowFmtClipboard = false, AllowClipboardAlways = false, AllowClipboardRowGrow = true,
       AllowClipboardColGrow = true, AdvanceAuto = false, EditSelectAll = true;
  TInsertPosition InsertPosition = pInsertBefore;
  // CursorWalkEditor lets Left at the start of the text, or Right at its end, leave the cell.
  // LineFeedOnEnter turns Enter into a line break for the letter kinds, while number kinds still
  // commit on it.
  bool CursorWalkEditor = false, MoveRowOnSort = false, ImproveMaskSel = false, CopyHTMLTagsToClipboard = true,
       KeepHorizScroll = false, LineFeedOnEnter = false;
  THomeEndAction HomeEndKey = heFirstLastColumn;
  bool SkipFixedCells = true, TabToNextAtEnd = false;
  TAdvanceDirection TabAdvanceDirection = adLeftRight;
  static void Publish(TPublisher<TNavigation>& p);
};

enum TGridFixedCellEdit { fceNone, fceDblClick, fceLeftClick, fceRightClick };
QZ_ENUM_INFO(TGridFixedCellEdit, "fceNone", "fceDblClick", "fceLeftClick", "fceRightClick")

class TMouseActions : public TPersistent {
  QZ_CLASS(TMouseActions, TPersistent)

 public:
  // The grid is referred to, not owned: nothing here deletes it, and it has to outlive this
  // object. The default argument allows an object without a grid.
  explicit TMouseActions(TExtStringGrid* grid = nullptr) : grid_(grid) {}
  bool AllColumnSize = false, AllRowSize = false, AllSelect = false, CaretPositioning = false,
       CheckAllCheck = false, ColSelect = false, DirectComboDrop = false, DirectDateDrop = false, DirectEdit = false;
  // Row, column and cell selection share one array and one setter: index 0 is rows, 1 columns and
  // 2 cells. The numbers in the getters and setters must stay paired.
  bool DisjunctRowSelect() const { return disjunct_[0]; }
  void SetDisjunctRowSelect(bool v) { SetDisjunct(0, v); }
  bool DisjunctColSelect() const { return disjunct_[1]; }
  void SetDisjunctColSelect(bool v) { SetDisjunct(1, v); }
  bool DisjunctCellSelect() const { return disjunct_[2]; }
  void SetDisjunctCellSelect(bool v) { SetDisjunct(2, v); }
  TGridFixedCellEdit FixedRowsEdit = fceNone, FixedColsEdit = fceNone;
  bool MoveRowOnNodeClick = false, NoAutoRangeScroll = false, NodeAllExpandContract = false,
       PreciseCheckBoxCheck = false, RangeSelectAndEdit = false, RowSelect = false, RowSelectPersistent = false,
       SizeFixedCol = false;
  static void Publish(TPublisher<TMouseActions>& p);

 private:
  // The index goes with disjunct_, which has three entries, so it has to be 0, 1 or 2.
  void SetDisjunct(int which, bool v);
  TExtStringGrid* grid_;
  bool disjunct_[3] = {false, false, false};
};

class TSizeWhileTyping : public TPersistent {
  QZ_CLASS(TSizeWhileTyping, TPersistent)

 public:
  // Height works under two conditions in the editor: Ctrl+Enter grows the row if the grid has
  // Multilinecells, and ordinary typing sizes it if the grid has WordWrap. Width needs neither of
  // them.
  bool Height = false;
  bool Width = false;
  static void Publish(TPublisher<TSizeWhileTyping>& p);
};

enum TNodeType { cnFlat, cn3D, cnGlyph, cnLeaf, cnXP };
QZ_ENUM_INFO(TNodeType, "cnFlat", "cn3D", "cnGlyph", "cnLeaf", "cnXP")

class TCellNode : public TPersistent {
  QZ_CLASS(TCellNode, TPersistent)

 public:
  explicit TCellNode(TExtStringGrid* grid = nullptr);
  // The two colours are bare fields, unlike the node type, indent and tree flag, which go through
  // setters. Assigning a colour therefore runs no code of this class.
  TColor Color = clSilver;
  TColor NodeColor = clBlack;
  TNodeType NodeType() const { return nodeType_; }
  void SetNodeType(TNodeType v);
  int NodeIndent() const { return nodeIndent_; }
  void SetNodeIndent(int v);
  bool ShowTree() const { return showTree_; }
  void SetShowTree(bool v);
  bool ExpandOne = false;
  // The pointer stays the property of this object; callers may draw with it or change the bitmap
  // but must not delete it.
  TBitmap* ExpandGlyph() const { return expandGlyph_.get(); }
  // The setter hands the contents over with Assign instead of adopting the pointer, so the caller
  // keeps its own bitmap. It dereferences expandGlyph_, which must therefore exist before the
  // first call; SetContractGlyph works the same way.
  void SetExpandGlyph(TBitmap* v) { expandGlyph_->Assign(v); }
  TBitmap* ContractGlyph() const { return contractGlyph_.get(); }
  void SetContractGlyph(TBitmap* v) { contractGlyph_->Assign(v); }
  static void Publish(TPublisher<TCellNode>& p);

 private:
  void Changed();
  TExtStringGrid* grid_;
  TNodeType nodeType_ = cnXP;
  int nodeIndent_ = 12;
  bool showTree_ = true;
  TOwned<TBitmap> expandGlyph_;
  TOwned<TBitmap> contractGlyph_;
};

// These enumerators are unscoped and share the cl prefix with colour names such as clSilver used
// above. A new one must not repeat a colour's name.
enum TColumnSizeLocation { clRegistry, clIniFile };
QZ_ENUM_INFO(TColumnSizeLocation, "clRegistry", "clIniFile")

class TColumnSize : public TPersistent {
  QZ_CLASS(TColumnSize, TPersistent)

 public:
  // As with the mouse settings, the grid pointer is borrowed and may be null.
  explicit TColumnSize(TExtStringGrid* grid = nullptr) : grid_(grid) {}
  bool Save = false;
  AnsiString Key;
  AnsiString Section;
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  int StretchColumn = -1;
  bool SynchWithGrid = false;
  TColumnSizeLocation Location = clRegistry;
  static void Publish(TPublisher<TColumnSize>& p);

 private:
  TExtStringGrid* grid_;
  bool stretch_ = false;
};

class THTMLSettings : public TPersistent {
  QZ_CLASS(THTMLSettings, TPersistent)

 public:
  int BorderSize = 1, CellSpacing = 0, CellPadding = 0;
  bool SaveColor = true, SaveFonts = true;
  AnsiString FooterFile, HeaderFile, TableStyle, PrefixTag, SuffixTag;
  int Width = 100;
  bool XHTML = false;
  std::vector<int> ColWidths;
  static void Publish(TPublisher<THTMLSettings>& p);
};

enum TPrintPosition { ppNone, ppTopLeft, ppTopRight, ppTopCenter, ppBottomLeft, ppBottomRight, ppBottomCenter };
QZ_ENUM_INFO(TPrintPosition, "ppNone", "ppTopLeft", "ppTopRight", "ppTopCenter", "ppBottomLeft", "ppBottomRight",
             "ppBottomCenter")
enum TPrintBorders { pbNoborder, pbSingle, pbDouble, pbVertical, pbHorizontal, pbAround, pbAroundVertical,
                     pbAroundHorizontal, pbCustom };
QZ_ENUM_INFO(TPrintBorders, "pbNoborder", "pbSingle", "pbDouble", "pbVertical", "pbHorizontal", "pbAround",
             "pbAroundVertical", "pbAroundHorizontal", "pbCustom")
enum TFitToPage { fpNever, fpGrow, fpShrink, fpAlways, fpCustom };
QZ_ENUM_INFO(TFitToPage, "fpNever", "fpGrow", "fpShrink", "fpAlways", "fpCustom")

// Kept, streamed and copied only: the grid does not print.
class TPrintSettings : public TPersistent {
  QZ_CLASS(TPrintSettings, TPersistent)

 public:
  TPrintSettings();
  // Title lines and fonts are objects owned by each instance, so a copy has to transfer their
  // contents and leave both instances with objects of their own.
  void Assign(TPersistent* source) override;
  int FooterSize = 0, HeaderSize = 0;
  TPrintPosition Time = ppNone, Date = ppNone, PageNr = ppNone, Title = ppNone;
  AnsiString DateFormat = "dd/mm/yyyy";
  AnsiString TitleText;
  TStrings* TitleLines() const { return titleLines_.get(); }
  // Copies the lines into the list owned here; the list passed in stays with the caller.
  void SetTitleLines(TStrings* v) { titleLines_->Assign(v); }
  // The four fonts live in one array: 0 for the body, 1 for fixed cells, 2 for the header and 3
  // for the footer. Each setter assigns into the existing object, so a pointer obtained from a
  // getter stays valid across the set.
  TFont* Font() const { return fonts_[0].get(); }
  void SetFont(TFont* v) { fonts_[0]->Assign(v); }
  TFont* FixedFont() const { return fonts_[1].get(); }
  void SetFixedFont(TFont* v) { fonts_[1]->Assign(v); }
  TFont* HeaderFont() const { return fonts_[2].get(); }
  void SetHeaderFont(TFont* v) { fonts_[2]->Assign(v); }
  TFont* FooterFont() const { return fonts_[3].get(); }
  void SetFooterFont(TFont* v) { fonts_[3]->Assign(v); }
  TPrintBorders Borders = pbSingle;
  TPenStyle BorderStyle = psSolid;
  bool Centered = true, RepeatFixedRows = false, RepeatFixedCols = false;
  int LeftSize = 0, RightSize = 0, ColumnSpacing = 0, RowSpacing = 0, TitleSpacing = 0;
  TPrinterOrientation Orientation = poPortrait;
  AnsiString PagePrefix, PageSuffix;
  int PageNumberOffset = 0, MaxPagesOffset = 0, FixedWidth = 0, FixedHeight = 0;
  bool UseFixedHeight = false, UseFixedWidth = false;
  TFitToPage FitToPage = fpNever;
  AnsiString JobName;
  AnsiString PageNumSep = "/";
  bool NoAutoSize = false, NoAutoSizeRow = false, PrintGraphics = false, UseDisplayFont = true;
  static void Publish(TPublisher<TPrintSettings>& p);

 private:
  TOwned<TStringList> titleLines_;
  // The size has to match the highest index used by the accessors above, which is 3.
  TOwned<TFont> fonts_[4];
};

// ctNone is the third value, not the first: a zero-filled variable would read as ctBitmap. This is
// why an empty graphic needs its explicit ctNone initializer.
enum TCellType {
  ctBitmap, ctIcon, ctNone, ctImageList, ctCheckBox, ctDataCheckBox, ctRotated, ctDataImage, ctNode, ctRadio,
  ctEmpty, ctImages, ctPicture, ctFilePicture, ctValue, ctProgress, ctComment, ctButton, ctBitButton,
  ctVirtCheckBox, ctProgressPie, ctSummary
};
QZ_ENUM_INFO(TCellType, "ctBitmap", "ctIcon", "ctNone", "ctImageList", "ctCheckBox", "ctDataCheckBox", "ctRotated",
             "ctDataImage", "ctNode", "ctRadio", "ctEmpty", "ctImages", "ctPicture", "ctFilePicture", "ctValue",
             "ctProgress", "ctComment", "ctButton", "ctBitButton", "ctVirtCheckBox", "ctProgressPie", "ctSummary")
enum TCellHAlign { haLeft, haRight, haCenter, haBeforeText, haAfterText, haFull };
QZ_ENUM_INFO(TCellHAlign, "haLeft", "haRight", "haCenter", "haBeforeText", "haAfterText", "haFull")
enum TCellVAlign { vaTop, vaBottom, vaCenter, vaUnderText, vaAboveText, vaFull };
QZ_ENUM_INFO(TCellVAlign, "vaTop", "vaBottom", "vaCenter", "vaUnderText", "vaAboveText", "vaFull")

// What a cell shows beside or instead of its text.
class TCellGraphic : public TPersistent {
  QZ_CLASS(TCellGraphic, TPersistent)

 public:
  TCellGraphic() = default;
  ~TCellGraphic() override;
  void Assign(TPersistent* source) override;

  TCellType CellType = ctNone;
  TCellVAlign CellVAlign = vaTop;
  TCellHAlign CellHAlign = haLeft;
  int CellIndex = 0;
  bool CellTransparent = false;
  bool CellCreated = false;
  bool CellBoolean = false;
  int CellAngle = 0;
  double CellValue = 0;
  // Both error fields are 16 bits wide, so a position or length above 32767 does not fit.
  std::int16_t CellErrFrom = 0;
  std::int16_t CellErrLen = 0;
  AnsiString CellText;
  // Declared as TObject because the class behind it varies with the kind of graphic. Look at
  // CellType before casting it.
  TObject* Reference = nullptr;  // bitmap, radio choices, image indexes, picture, glyph
  TObject* IconReference = nullptr;
  // The bar and the rest of a progress bar (the bar of a pie).
  TColor ProgressColor = clHighlight, ProgressBackColor = clWindow;

  void SetCheckBox(bool state, bool data, TCellHAlign hAlign, TCellVAlign vAlign, bool transparent);
  // The size of a picture fitted into a cell (pictures only); false for other types.
  bool PictureSize(int cellWidth, int cellHeight, int& width, int& height) const;
  static void Publish(TPublisher<TCellGraphic>& p);
};

}  // namespace qz
