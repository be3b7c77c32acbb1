// The item base of rich text documents: flags, checkpoints, tags, extra properties, the item-kind registry
// and the duplication of an item for another document.
#pragma once

#include "platform/controls/Controls.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/model/RFUnicode.h"

#include <string_view>

namespace qz {

class TCustomRFData;
class TCustomRFItemInfo;
class TRFStyle;
class TRFSubDocLocation;
class TRFList;
class TRFDrawLineInfo;
class TCanvas;
class TBitmap;
class TControl;
struct TRFScreenDeviceRes;

// States an item paints in: selected, current, hovered, the control focused, the style's PPI, right to
// left, special characters shown.
using TRFItemDrawStates = DWORD;
constexpr TRFItemDrawStates rfidsSelected = 0x01, rfidsCurrent = 0x02, rfidsHover = 0x04,
                            rfidsControlFocused = 0x40, rfidsStylePPI = 0x80, rfidsRTL = 0x100,
                            rfidsShowSpecialCharacters = 0x200;

// Item kinds (style numbers below 0) and the record kinds of RFF that are no items.
constexpr Integer rfsBreak = -1, rfsCheckpoint = -2, rfsPicture = -3, rfsHotspot = -4, rfsComponent = -5,
                  rfsBullet = -6, rfsBack = -7, rfsVersionInfo = -8, rfsDocProperty = -9, rfsHotPicture = -10,
                  rfsListMarker = -11, rfsTab = -12;
constexpr Integer rfsLabel = -200, rfsSequence = -202, rfsFootnote = -203, rfsEndnote = -204,
                  rfsNoteReference = -205;
constexpr Integer rfsDefStyle = 0x7FFFFFFF;  // the default text style of the paragraph style

// ItemFlags bits.
constexpr Byte rfioSameAsPrev = 0x01, rfioPageBreakBefore = 0x02, rfioBR = 0x04;

// Keys of the extra-property lines (0: in neither table).
enum TRFExtraItemProperty {
  rfepUnknown, rfepVShift, rfepVShiftAbs, rfepImageWidth, rfepImageHeight, rfepTransparent, rfepTransparentMode,
  rfepTransparentColor, rfepMinHeightOnPage, rfepSpacing, rfepResizable, rfepDeleteProtect, rfepNoHTMLImageSize,
  rfepAnimationInterval, rfepVisible
};
enum TRFExtraItemStrProperty { rfespUnknown, rfespHint, rfespAlt, rfespImageFileName };

// What one HTML export shares with the items it writes: the folder and name prefix of picture files, their
// counter and the picture files written so far (TRFHTMLBulletInfo), the index of the item being written and
// the background colour it stands on.
struct TRFHTMLSaveContext {
  std::string_view Path;
  std::string_view ImagesPrefix;
  int* ImageCounter = nullptr;
  TRFList* SavedPictures = nullptr;
  int ItemNo = -1;
  TColor BackColor = clNone;
};

// Which styles a document uses: per kind one entry per style, 1 used and 0 not; the Check flags say which
// kinds are examined.
struct TRFStyleUsage {
  bool Initialized = false;
  TOwned<TRFIntegerList> TextStylesInUse, ParaStylesInUse, ListStylesInUse;
  bool CheckTextStyles = true, CheckParaStyles = true, CheckListStyles = true;
};
// Marks style n used (nothing without a list or outside it).
void RFMarkStyleInUse(TRFIntegerList* list, Integer n);

// New style numbers after styles were deleted: n becomes n + 1 - map[n], per kind.
struct TRFStyleRenumbering {
  TOwned<TRFIntegerList> TextStyles, ParaStyles, ListStyles;
};
// The new number of style n (n itself without a map or outside it).
Integer RFRemapStyleNo(const TRFIntegerList* map, Integer n);

// A named bookmark attached to one item; owned by the document's checkpoint list.
class TRFCPInfo : public TObject {
  QZ_CLASS(TRFCPInfo, TObject)

 public:
  AnsiString Name;
  TRFCPInfo* Next = nullptr;
  TRFCPInfo* Prev = nullptr;
  bool RaiseEvent = false;
  bool Persistent = false;
  TCustomRFItemInfo* Item = nullptr;
  Integer ItemNo = -1;
  TRFTag Tag;

  // Name, RaiseEvent, a duplicate of the tag and Persistent.
  void Assign(const TRFCPInfo& source, bool tagsAreStrings);
  static TRFCPInfo* CreateCopy(const TRFCPInfo& source, bool tagsAreStrings);
};

// One part of an item printed over several pages; PartHeight in device pixels.
class TRFMultiDrawItemPart : public TObject {
  QZ_CLASS(TRFMultiDrawItemPart, TObject)

 public:
  Integer PartHeight = 0;
  virtual Integer GetImageHeight() const { return 0; }
  // What a soft page break inside the item records; -1 none.
  virtual Integer GetPartBreakValue() const { return -1; }
  virtual bool StoresPageBreakItself(TRFDrawLineInfo* /*drawItem*/) const { return false; }
  virtual void StorePageBreak(TRFDrawLineInfo* /*drawItem*/, TCustomRFItemInfo* /*item*/) {}
};

// The base of every item of a document. The document's item list owns the item; the checkpoint belongs to
// the document's checkpoint list.
class TCustomRFItemInfo : public TPersistent {
  QZ_CLASS(TCustomRFItemInfo, TPersistent)

 public:
  TCustomRFItemInfo() = default;

  AnsiString ItemText;
  Integer StyleNo = 0;
  Integer ParaNo = 0;
  Byte ItemFlags = 0;
  Byte StateFlags = 0;
  TRFCPInfo* Checkpoint = nullptr;
  Integer LinkNo = 0;
  TRFTag Tag;
  Integer DrawIndex = -1;
  AnsiString Hint;
  // Decorations of character ranges (the viewer's word painters); none when the item has none.
  TOwned<TRFList> WordPainters;

  virtual Integer GetAssociatedTextStyleNo() const { return -1; }
  virtual void SetAssociatedTextStyleNo(Integer) {}
  // 0 whole line; 1 may be read; 2 reads its RFF data lines; 4 gives Unicode text; 5 kept by text export;
  // 12 counts as text at the edge of a selection.
  virtual bool QueryBool(int n) const;
  virtual bool QueryBoolInContext(int n, TRFStyle* style) const;
  // The narrowest width of the item, in device pixels when a resolution is given; 20 screen pixels here.
  virtual Integer GetMinWidth(const TRFScreenDeviceRes* res, TCanvas* canvas, TCustomRFData* document) const;
  // Painting of an inline item at (x, y), and of a whole-line item between left and right; nothing here.
  virtual void Paint(Integer /*x*/, Integer /*y*/, const TRFDrawLineInfo* /*drawItem*/, TRFStyle* /*style*/,
                     TRFItemDrawStates /*state*/, TCanvas* /*canvas*/) const {}
  virtual void PaintFullLine(Integer /*left*/, Integer /*right*/, Integer /*yShift*/, Integer /*xShift*/,
                             const TRFDrawLineInfo* /*drawItem*/, TRFStyle* /*style*/, TRFItemDrawStates /*state*/,
                             TCanvas* /*canvas*/, Integer /*top*/) const {}
  // Printing. An item printed through an image paints it at screen size into the bitmap (true when it
  // painted something; nothing here). Other items draw themselves on the device canvas at (x, y), a
  // whole-line item up to rightX; here by their screen painting. The item's own background behind a part
  // printed through an image; nothing here.
  virtual bool CreatePrintImage(TBitmap* /*bitmap*/, bool /*preview*/, TControl* /*control*/,
                                const TRFDrawLineInfo* /*drawItem*/, int /*part*/, TRFColorMode /*colorMode*/,
                                TCustomRFData* /*document*/) const {
    return false;
  }
  virtual void Print(TCanvas* canvas, Integer x, Integer y, Integer rightX, bool preview, bool previewCorrection,
                     const TRFScreenDeviceRes& res, TControl* control, TRFDrawLineInfo* drawItem, int part,
                     TRFColorMode colorMode, TCustomRFData* document);
  virtual void PrintBackground(TCanvas* /*canvas*/, const TRect& /*rect*/, int /*part*/, TRFColorMode /*colorMode*/,
                               const TRect& /*itemRect*/) const {}
  // Sizes the item's draw item for the width available to it in a document (device pixels, at the resolution
  // given); the flags are the formatting pass's, printing is the document's dfUseExtentEx. Base: the draw
  // item stays as it is, descent 1 and no x shift.
  virtual void MeasureForDocument(Integer /*availableWidth*/, TRFDrawLineInfo* /*drawItem*/, int /*reformatFlag*/,
                                  int /*resizeFlag*/, Integer& descent, Integer& xShift,
                                  const TRFScreenDeviceRes* /*res*/, TCustomRFData* /*document*/,
                                  TCanvas* /*canvas*/, bool /*printing*/) {
    descent = 1;
    xShift = 0;
  }
  // The nested document at a point in item coordinates (a table's cell); none here.
  virtual TCustomRFData* GetSubDocAt(Integer /*x*/, Integer /*y*/) { return nullptr; }
  // Whether the item holds the control (a control item its own; a table one in a cell, which then becomes
  // its focused cell with that item focused, so that Tab goes on from there). Not here.
  virtual bool OwnsControl(TControl* /*control*/) { return false; }
  // Searches the focusable items of the item's own documents after (before) the one focused there; found:
  // the document and the item. None here.
  virtual bool FindNextFocus(bool /*goForward*/, TCustomRFData*& /*data*/, int& /*itemNo*/) { return false; }
  // Adds the hyperlinks of the item's own documents to a document's list (TRFJumpInfo), numbered from
  // jumpNo on (which moves past them); none here.
  virtual void BuildOwnJumps(TRFList* /*list*/, int& /*jumpNo*/) {}
  // A nested document at the location got a selection of its own; nothing here.
  virtual void ChildSelected(TRFSubDocLocation* /*location*/) {}
  // An item's own selection of sub-parts (a table's cells): whether one exists, and clearing it; none here.
  virtual bool HasPartialSelection() { return false; }
  virtual void ClearPartialSelection() {}
  // Deleting that selection (a table empties its selected cells): whether the item allows it, and doing it
  // (false when the editor refused the change). Not allowed here.
  virtual bool CanClearSelectedCells() { return false; }
  virtual bool ClearSelectedCells() { return false; }
  // A key (37 to 40, the arrows) with Shift for the selection the item holds inside itself; nothing here.
  virtual void PartialSelectionKey(Word /*key*/) {}
  // The caret arrives at the item (0 from the left, 1 from the right, 2 from above, 3 from below; x from the
  // item's left): whether the item takes it (a table edits one of its cells). Not here.
  virtual bool EnterItem(int /*direction*/, Integer /*x*/) { return false; }
  // The document no longer shows a nested document of the item as edited in place; nothing here.
  virtual void InplaceCellReleased() {}
  // Mouse events that fall on the item, in item coordinates, from the document that holds it; answer whether
  // the item handled the event. Not handled here; a move shows the item's hint when the document's options ask.
  virtual bool ItemMouseMoveAt(TShiftState shift, Integer x, Integer y, int itemNo, TCustomRFData* document);
  virtual bool ItemMouseDownAt(TMouseButton /*button*/, TShiftState /*shift*/, Integer /*x*/, Integer /*y*/,
                               int /*itemNo*/, TCustomRFData* /*document*/) {
    return false;
  }
  virtual bool ItemMouseUpAt(TMouseButton /*button*/, TShiftState /*shift*/, Integer /*x*/, Integer /*y*/,
                             int /*itemNo*/, TCustomRFData* /*document*/) {
    return false;
  }
  // A text (modes 1, 3, 5) or paragraph (modes 0, 2, 4) style operation of the editor applied to the item's
  // own documents, only to its selected part with selectedOnly; nothing here.
  virtual void ApplyStyleConversionToSubDocs(Integer /*userData*/, bool /*selectedOnly*/, int /*mode*/) {}
  // The in-place editor the item holds hands its undo and redo groups to the item's document; none here.
  virtual void SaveInplaceUndo() {}
  // The item takes or gives up the keyboard focus; nothing here.
  virtual void Focus() {}
  virtual void ClearFocus() {}
  // The y of a soft page break inside the item, from what printing stored for it; the value itself here.
  virtual Integer GetSoftPageBreakY(Integer extraData) const { return extraData; }
  // Placing in and taking out of a document (item actions 0, 1 and 4).
  virtual void AttachToDocument(TCustomRFData* document, AnsiString& text);
  // Base: UpdateAnimator, then reports the insertion.
  virtual void AfterAttach(TCustomRFData* document, int index);
  // Pictures start or drop their animation; base nothing.
  virtual void UpdateAnimator(TCustomRFData* /*document*/) {}
  // Pictures take over the running animation of the source; base nothing.
  virtual void TakeAnimator(TCustomRFItemInfo* /*source*/, TCustomRFData* /*document*/) {}
  virtual void DetachFromDocument(TCustomRFData* document);
  // The item comes back after DetachFromDocument; base nothing.
  virtual void ReattachToDocument(int /*index*/, TCustomRFData* /*document*/) {}
  // Around an undoable change of one of the item's published properties; base nothing.
  virtual void BeforeUndoChangeProperty() {}
  virtual void AfterUndoChangeProperty() {}

  virtual void GetRFFHeaderParams(TCustomRFData* document, AnsiString& text) const;
  virtual int GetRFFExtraPropertyCount() const;
  virtual void SaveRFFExtraProperties(TStream* stream) const;
  // StyleNo (same class only), ParaNo, ItemFlags and Hint.
  virtual void AssignItem(const TCustomRFItemInfo& source);
  virtual AnsiString AsText(int lineWidth, TCustomRFData* document, bool unicode) const;
  virtual void SaveToHTML(TStream*, TCustomRFData*, bool /*css*/, TRFHTMLSaveOptions, const TRFHTMLSaveContext&) const {}
  virtual void SaveRTF(TStream*, TCustomRFData*, TRFColorList*, int /*level*/, double /*twipsPerPixel*/) const {}
  // Adds the colours the item's RTF needs.
  virtual void FillRTFTables(TRFColorList*) const {}
  // The base marks and renumbers ParaNo.
  virtual void FlagUsedStyles(TRFStyleUsage& usage) const;
  virtual void RemapStyleNumbers(const TRFStyleRenumbering& map);
  // The nested documents one by one: state starts at -1 and is -1 again after the last (base: none).
  virtual TCustomRFData* GetSubDocument(int& state, bool /*forward*/) {
    state = -1;
    return nullptr;
  }
  virtual bool ReadRFFHeaderParams(const char* rest, TCustomRFData* document, bool utf8);
  // Line lineNo of lineCount of the item's record in the data mode (0 hexadecimal, 1 no body, 2 binary).
  virtual bool ReadRFFLine(const AnsiString& line, TCustomRFData* document, int lineNo, int lineCount, int dataMode,
                           bool utf8);
  virtual void SaveRFF(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev) const;
  // The record of the part of the item printed on one page (an item printed in parts); here the whole item.
  virtual void SaveRFFPart(TStream* stream, TCustomRFData* document, int itemNo, int paraNo, bool forceSameAsPrev,
                           TRFMultiDrawItemPart* /*part*/) const {
    SaveRFF(stream, document, itemNo, paraNo, forceSameAsPrev);
  }
  // The item was made by an import (2 RTF), and went into a root-level, header or footer document (2 RTF).
  virtual void ImportNotify(int) {}
  virtual void InsertedNotify(int) {}
  // The RFF and the plain text of the part an item selected inside itself holds (a table's selected cells);
  // nothing here.
  virtual void SaveRFFSelection(TStream* /*stream*/, TCustomRFData* /*document*/) const {}
  virtual void SaveTextSelection(TStream* /*stream*/, TCustomRFData* /*document*/, bool /*unicode*/) const {}
  // 3 RFF, 2 RTF.
  virtual void BeforeLoading(int) {}
  virtual void AfterLoading(int) {}

  virtual bool SetExtraIntProperty(TRFExtraItemProperty, Integer) { return false; }
  virtual bool GetExtraIntProperty(TRFExtraItemProperty, Integer&) const { return false; }
  virtual bool SetExtraStrProperty(TRFExtraItemStrProperty key, const AnsiString& value);
  virtual bool GetExtraStrProperty(TRFExtraItemStrProperty key, AnsiString& value) const;
  virtual bool SetExtraCustomProperty(const AnsiString&, const AnsiString&) { return false; }

  // Printing. The draw item of a printed document (none: a plain one).
  virtual TRFDrawLineInfo* CreatePrintDrawItem(TCustomRFData* /*document*/, const TRFScreenDeviceRes& /*res*/) {
    return nullptr;
  }
  // Clears the soft page breaks that the item keeps in its own documents; nothing here.
  virtual void ClearOwnSoftPageBreaks() {}

  bool GetContinuesPara() const { return ItemFlags & rfioSameAsPrev; }
  void SetContinuesPara(bool value);
  bool GetNewPageBefore() const { return ItemFlags & rfioPageBreakBefore; }
  void SetNewPageBefore(bool value);
  bool GetLineBreakBefore() const { return ItemFlags & rfioBR; }
  void SetLineBreakBefore(bool value);
  bool StartsParagraph() const { return !(ItemFlags & (rfioSameAsPrev | rfioBR)); }
  bool IsUnicode() const { return ItemFlags & rfioUnicode; }
  Integer ResolveStyleNo(TRFStyle* style) const;
  // A name=value line: an integer key, a string key, or a custom property; lines without "=" are ignored.
  void ReadRFFExtraProperty(std::string_view line, bool utf8);
};

// Registers an item kind (below -9); ERichFlowError when the number is taken by another class or too high.
void RegisterRichFlowItemClass(Integer styleNo, TClass itemClass);
// An item of the kind (text items for 0 and above); none for a kind without class.
TCustomRFItemInfo* CreateRichFlowItem(Integer styleNo, TCustomRFData* document);
// The classes of the built-in kinds (-1 to -12), set where they are defined.
void RFSetBuiltInItemClass(Integer styleNo, TClass itemClass);
// The class made for text styles (0 and above); set at start-up.
extern TClass RFTextItemClass;
// A copy of the item (exact class) for another document, with a duplicated tag and optionally the checkpoint.
TCustomRFItemInfo* RFDuplicateItem(const TCustomRFItemInfo& source, TCustomRFData* target, bool copyCheckpoint);

TRFExtraItemProperty RFFIntExtraPropertyIndex(std::string_view name);
TRFExtraItemStrProperty RFFStrExtraPropertyIndex(std::string_view name);
void RFFWriteExtraIntProperty(TStream* stream, TRFExtraItemProperty key, Integer value);
void RFFWriteExtraStrProperty(TStream* stream, TRFExtraItemStrProperty key, std::string_view value);
// " align=" and the vertical alignment's name (1 to 4), quoted with XHTML; empty for other values.
AnsiString RFHTMLAlignAttribute(int vAlign, TRFHTMLSaveOptions options);

}  // namespace qz
