// The document: a flat list of items with their checkpoints; adding items and text by the paragraph rules,
// item properties, code pages and delimiters, paragraphs and lines, plain-text export and RFF.
#pragma once

#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFRTFExport.h"
#include "richtext/model/RFStyle.h"

#include "platform/controls/ImgList.h"

#include <bitset>
#include <functional>

namespace qz {

class TRFLayoutInfo;
class TRFBackground;
class TRFSeqList;
class TRFMarkerList;

// The item list: entries are the document's items, each holding its own text.
class TRFItemList : public TList {
  QZ_CLASS(TRFItemList, TList)

 public:
  void AddObject(AnsiString text, TCustomRFItemInfo* item);
  void InsertObject(int index, AnsiString text, TCustomRFItemInfo* item);
  int IndexOfObject(TCustomRFItemInfo* item) const { return IndexOf(item); }
  AnsiString GetItemText(int index) const { return GetItem(index)->ItemText; }
  TCustomRFItemInfo* GetItem(int index) const { return static_cast<TCustomRFItemInfo*>(Get(index)); }
  void SetItemText(int index, const AnsiString& text) { GetItem(index)->ItemText = text; }
  // Replaces the entry; the old item is neither freed nor told.
  void SetItem(int index, TCustomRFItemInfo* item) { Put(index, item); }
};

// Display options (bit n for the n-th of rfoAllowSelection ... rfoFastFormatting).
using TRFOptions = DWORD;
constexpr TRFOptions rfoTagsArePChars = 1u << 7, rfoShowItemHints = 1u << 17;
constexpr TRFOptions rfoAllowSelection = 1u << 0, rfoSingleClick = 1u << 1, rfoScrollToEnd = 1u << 2,
                     rfoClientTextWidth = 1u << 3, rfoShowCheckpoints = 1u << 4, rfoShowPageBreaks = 1u << 5,
                     rfoShowSpecialCharacters = 1u << 6, rfoAutoCopyText = 1u << 8, rfoAutoCopyUnicodeText = 1u << 9,
                     rfoAutoCopyRFF = 1u << 10, rfoAutoCopyImage = 1u << 11, rfoAutoCopyRTF = 1u << 12,
                     rfoFormatInvalidate = 1u << 13, rfoDblClickSelectsWord = 1u << 14,
                     rfoRClickDeselects = 1u << 15, rfoDisallowDrag = 1u << 16, rfoFastFormatting = 1u << 18;

using TRFFOptions = Word;
constexpr TRFFOptions rffoSavePicturesBody = 1 << 0, rffoSaveControlsBody = 1 << 1, rffoIgnoreUnknownPicFmt = 1 << 2,
                      rffoIgnoreUnknownCtrls = 1 << 3, rffoConvUnknownStylesToZero = 1 << 4,
                      rffoConvLargeImageIdxToZero = 1 << 5, rffoSaveBinary = 1 << 6, rffoUseStyleNames = 1 << 7,
                      rffoSaveBack = 1 << 8, rffoLoadBack = 1 << 9, rffoSaveTextStyles = 1 << 10,
                      rffoSaveParaStyles = 1 << 11, rffoSaveLayout = 1 << 12, rffoLoadLayout = 1 << 13,
                      rffoSaveDocProperties = 1 << 14, rffoLoadDocProperties = 1 << 15;

// Warnings of the last RFF read.
using TRFFWarnings = Byte;
constexpr TRFFWarnings rffwUnknownPicFormat = 0x01, rffwUnknownCtrls = 0x02, rffwUnknownStyles = 0x04,
                       rffwInvalidImageIndex = 0x08, rffwConvToUnicode = 0x10, rffwConvFromUnicode = 0x20,
                       rffwInvalidPicture = 0x40, rffwInvalidStyles = 0x80;

enum TRFFReaderStyleMode { rff_sIgnore, rff_sInsertMap, rff_sInsertMerge };

using TRFDocumentFlags = Word;
constexpr TRFDocumentFlags dfMainData = 256, dfUseStylePPI = 1024;
// Text messages are answered (WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETTEXT).
constexpr TRFDocumentFlags dfTextMessages = 2048;

// Document states used by the model.
enum TRFDataState {
  dsClearing = 8, dsLoadingBlock = 18, dsFirstParaCut = 22, dsLastParaCut = 23, dsItemsMoved = 30, dsSavingPage = 32
};

// Item actions reported to the document.
enum TRFItemAction { rfiaInserting = 0, rfiaInserted = 1, rfiaDestroying = 3, rfiaMovingToUndoList = 4 };

// Where a nested document sits in the item that holds it (a table's cell); an item holding several
// documents compares two of its own locations.
class TRFSubDocLocation {
 public:
  virtual ~TRFSubDocLocation() = default;
  virtual int Compare(const TRFSubDocLocation& other) const = 0;
};

// Called for every item of a walk; clearing cont stops the walk.
using TRFEnumItemsProc = std::function<void(TCustomRFData* document, int index, bool& cont)>;

// The document base. Settings that the root document holds are asked of it.

// The page set-up of a document as RFF and RTF see it; the printing layer implements it.
class TCustomRFDocParameters : public TPersistent {
  QZ_CLASS(TCustomRFDocParameters, TPersistent)

 public:
  virtual void Reset() = 0;
  virtual TRFPageTwips GetPageTwips() const = 0;
  virtual void SetPageTwips(const TRFPageTwips& page) = 0;
  virtual Integer GetRFFLineCount() const = 0;
  // The Name=Value lines of the values that differ from the defaults.
  virtual void SaveToRFF(TStream* stream) const = 0;
  virtual void ReadRFFLine(std::string_view line) = 0;
  virtual void SaveToRTF(TStream* stream) const = 0;
};

// A text style and the item text that holds a text in it.
struct TRFStyledText {
  Integer StyleNo = 0;
  AnsiString ItemText;
  bool Unicode = false;
};

class TCustomRFData : public TPersistent, public TRFStyleDocument {
  QZ_CLASS(TCustomRFData, TPersistent)

 public:
  TCustomRFData();
  ~TCustomRFData() override;

  Integer FirstJumpNo = 0;
  TRFCPInfo* FirstCheckpoint = nullptr;
  TRFCPInfo* LastCheckpoint = nullptr;
  TRFCPInfo* PendingCheckpoint = nullptr;
  std::bitset<40> State;
  Integer CutParaListNo = -1;
  Integer CutParaLevel = -1;
  Integer CheckpointCount = 0;

  TRFItemList* Items() const { return items_.get(); }
  bool NewParasAllowed() const { return newParasAllowed_; }
  void SetNewParasAllowed(bool value) { newParasAllowed_ = value; }

  virtual TRFOptions GetOptions() { return GetRootDocument()->GetOptions(); }
  virtual TRFFOptions GetRFFOptions() { return GetRootDocument()->GetRFFOptions(); }
  virtual void SetRFFOptions(TRFFOptions value) { GetRootDocument()->SetRFFOptions(value); }
  virtual TRFRTFOptions GetRTFOptions() { return GetRootDocument()->GetRTFOptions(); }
  virtual TRFFWarnings GetRFFReadWarnings() { return GetRootDocument()->GetRFFReadWarnings(); }
  virtual void SetRFFReadWarnings(TRFFWarnings value) { GetRootDocument()->SetRFFReadWarnings(value); }
  virtual TRFFReaderStyleMode GetRFFTextStylesReadMode() { return GetRootDocument()->GetRFFTextStylesReadMode(); }
  virtual TRFFReaderStyleMode GetRFFParaStylesReadMode() { return GetRootDocument()->GetRFFParaStylesReadMode(); }
  virtual TRFDocumentFlags GetDocumentFlags() = 0;
  virtual void SetDocumentFlags(TRFDocumentFlags value) = 0;
  virtual TRFStyle* GetRFStyle() { return GetParentDocument() ? GetParentDocument()->GetRFStyle() : nullptr; }
  virtual TCustomRFData* GetParentDocument() { return nullptr; }
  virtual TCustomRFData* GetRootDocument() { return this; }
  virtual TCustomRFData* GetOuterParentDocument() { return nullptr; }
  virtual TCustomRFData* GetOutermostDocument() { return this; }
  virtual TRFBiDiMode GetBiDiMode() { return GetRootDocument()->GetBiDiMode(); }
  virtual TStringList* GetDocProperties() { return nullptr; }
  // The page parameters, made when create asks and the document can; none otherwise.
  virtual TCustomRFDocParameters* GetDocParameters(bool create) {
    TCustomRFData* root = GetRootDocument();
    return root == this ? nullptr : root->GetDocParameters(create);
  }
  // The document this one stands for, and the one that stands for this while it is edited in place.
  virtual TCustomRFData* GetStoredDocument() { return this; }
  virtual TCustomRFData* GetEditingDocument() { return this; }
  // The index of the item that holds this document in its parent and the location there (-1, none).
  virtual void GetParentInfo(int& itemNo, TRFSubDocLocation*& location) {
    itemNo = -1;
    location = nullptr;
  }
  // Lets the application give the text of item itemNo of rfData for an export format (0 text, 1 HTML, 2 RTF);
  // true when it did. Answered by the outermost document.
  virtual bool SaveItemToFile(std::string_view path, TCustomRFData* rfData, int itemNo, int format, bool unicode,
                              AnsiString& outStr) {
    return !IsOutermost() &&
           GetOutermostDocument()->SaveItemToFile(path, rfData, itemNo, format, unicode, outStr);
  }
  virtual void ItemAction(TRFItemAction, TCustomRFItemInfo*, AnsiString&) {}
  virtual TColor GetColor() { return clNone; }
  // Application code for an area of the HTML output (0 head, 1 body attributes, 2 body start, 3 body end).
  virtual void SaveHTMLExtra(int /*area*/, bool /*css*/, AnsiString& code) { code.clear(); }
  // Application code for an area of the RTF output (0 text, 1 paragraph, 2 list style, 5 document header),
  // answered by the outermost document.
  virtual void SaveRTFExtra(int area, TObject* object, int index1, int index2, bool inStyleSheet, AnsiString& code) {
    if (!IsOutermost()) return GetOutermostDocument()->SaveRTFExtra(area, object, index1, index2, inStyleSheet, code);
    code.clear();
  }
  // Application code before (paraStart) or after the paragraph at itemNo.
  virtual void GetParaHTMLCode(int /*itemNo*/, bool /*paraStart*/, bool /*css*/, AnsiString& text) { text.clear(); }
  // The target and extra attributes of the hyperlink at itemNo of rfData for a save format (1 HTML, 2 RTF),
  // answered by the root document.
  virtual void GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat, AnsiString& target,
                                  AnsiString& extras) {
    if (GetRootDocument() != this)
      return GetRootDocument()->GetItemHintForHTML(linkNo, rfData, itemNo, saveFormat, target, extras);
    target.clear();
    extras.clear();
  }
  // The hint of an item of rfData (itemNo -1: none), answered by the outermost document; an empty hint gives
  // defaultHint.
  virtual void GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint, AnsiString& hint);
  // Shows an item's hint over the document's window (empty: none); nothing without a window.
  virtual void SetItemHint(const AnsiString& /*hint*/) {}
  // A picture for a picture item whose RFF record holds none (the caller owns it); none by default.
  virtual TGraphic* RFFPictureNeeded(const AnsiString& name, const TRFTag& tag) {
    return IsOutermost() ? nullptr : GetOutermostDocument()->RFFPictureNeeded(name, tag);
  }
  // The image list an image-list item refers to by number; none by default.
  virtual TImageList* RFFImageListNeeded(Integer number) {
    return IsOutermost() ? nullptr : GetOutermostDocument()->RFFImageListNeeded(number);
  }
  // A control for a control item whose RFF record holds none (the caller owns it); none by default.
  virtual TControl* RFFControlNeeded(const AnsiString& name, const TRFTag& tag) {
    return IsOutermost() ? nullptr : GetOutermostDocument()->RFFControlNeeded(name, tag);
  }
  // The window that parents the controls of the document; none without a viewer.
  virtual TWinControl* GetParentControl() { return IsOutermost() ? nullptr : GetOutermostDocument()->GetParentControl(); }
  // Tells the application about a control item: 2 leaves the document, 3 comes back, 5 and 6 before and
  // after it is saved.
  virtual void ControlAction(int action, TCustomRFItemInfo* item, int itemNo) {
    if (!IsOutermost()) GetOutermostDocument()->ControlAction(action, item, itemNo);
  }
  // The application's text of a component for a format (0 text, 1 HTML, 2 RTF); empty for none.
  virtual AnsiString SaveComponentToFile(std::string_view path, TComponent* component, int format) {
    return IsOutermost() ? AnsiString() : GetOutermostDocument()->SaveComponentToFile(path, component, format);
  }
  // The HTML picture event of an item (-1: the background): the application may give the location and turn
  // the default saving off.
  virtual void HTMLSaveImage(int itemNo, AnsiString& location, bool& doDefault) {
    if (!IsOutermost()) GetOutermostDocument()->HTMLSaveImage(itemNo, location, doDefault);
  }
  // The nested document edited in place (a table's cell with its editor) and the item that holds it; none here.
  virtual TCustomRFData* GetInplaceEditedData() { return nullptr; }
  virtual TCustomRFItemInfo* GetInplaceEditedItem() { return nullptr; }
  // The document that holds the content of the nested document edited in place (a cell editor's); none here.
  TCustomRFData* InplaceEditingDocument() {
    TCustomRFData* edited = GetInplaceEditedData();
    return edited ? edited->GetEditingDocument() : nullptr;
  }
  // The item that holds the selection inside itself (a table with selected cells); none here.
  virtual TCustomRFItemInfo* GetPartialSelectedItem() { return nullptr; }
  // Whether pictures may animate: the viewer's choice, never for a document outside a viewer.
  virtual bool AllowAnimation() { return IsOutermost() ? false : GetOutermostDocument()->AllowAnimation(); }
  // The markers of the part before this document, whose numbering its own markers continue: those the last
  // RFF read of a whole document brought in its list-numbering block; none otherwise.
  virtual TRFMarkerList* GetPrevMarkerList() { return storedMarkers_.get(); }
  // Keeps the markers read from an RFF list-numbering block (owned) as the preceding list.
  void SetStoredMarkers(TRFMarkerList* markers);
  // The sequence fields of the document (the outermost document's, unless a document keeps its own).
  virtual TRFSeqList* GetSeqList(bool create) {
    return IsOutermost() ? nullptr : GetOutermostDocument()->GetSeqList(create);
  }
  virtual void DestroySeqList() {
    if (!IsOutermost()) GetOutermostDocument()->DestroySeqList();
  }
  // The list markers of the document, likewise.
  virtual TRFMarkerList* GetMarkerList(bool create) {
    return IsOutermost() ? nullptr : GetOutermostDocument()->GetMarkerList(create);
  }
  virtual void DestroyMarkerList() {
    if (!IsOutermost()) GetOutermostDocument()->DestroyMarkerList();
  }
  // The number text of the note whose text this document is.
  virtual AnsiString GetNoteRefText() { return IsOutermost() ? AnsiString() : GetOutermostDocument()->GetNoteRefText(); }
  // The number that a printed page gives the footnote of a draw item; 0 (the document's number) here.
  virtual Integer GetPrintedFootnoteNumber(const TRFDrawLineInfo* /*drawItem*/) { return 0; }
  virtual bool PageBreaksAllowed() { return true; }
  int GetAreaWidth() override { return 0; }

  // Items.
  int ItemCount() const { return items_->Count(); }
  TCustomRFItemInfo* GetItem(int index) const;
  int GetItemNo(TCustomRFItemInfo* item) const { return items_->IndexOfObject(item); }
  void ClampItemNo(int& index) const;
  void AddItem(const AnsiString& text, TCustomRFItemInfo* item);
  // AddItem without the paragraph rules: the item's flags and paragraph number stay.
  void AddItemKeepingFlags(const AnsiString& text, TCustomRFItemInfo* item);
  void AddItemAsIs(const AnsiString& text, TCustomRFItemInfo* item);
  // Every item attaches to the target document, keeping the text it gives back.
  void PrepareItemsForInsert(TCustomRFData* target);
  void AddRawTextTag(const AnsiString& raw, Integer styleNo, const TRFTag& tag, Integer paraNo);
  void AddTextTag(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo);
  void AddAnsiText(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo);
  void AddAnsiTextNoTabs(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo);
  void AddRawText(const AnsiString& raw, Integer styleNo, Integer paraNo) { AddRawTextTag(raw, styleNo, {}, paraNo); }
  // Paragraphs at CR LF, LF CR, CR, LF and form feeds; false when adding failed (what was added stays). The W
  // form takes raw UTF-16, each piece in the style or a Unicode copy of it (TextForStyle), and breaks as the
  // editor's insertion does (RFCutTextRun): a paragraph at the paragraph separator, a line at VT and the line
  // separator.
  bool AddTextWithBreaks(const AnsiString& text, Integer styleNo, Integer firstParaNo, Integer paraNo,
                         const TRFTag& tag);
  bool AddTextWithBreaksW(const AnsiString& raw, Integer styleNo, Integer firstParaNo, Integer paraNo,
                          const TRFTag& tag);
  // Inserts an item object at index; the RFF reader inserts its first item through it.
  virtual bool InsertItemObject(int& index, const AnsiString& text, TCustomRFItemInfo* item);
  void ReleaseItem(int index);
  virtual void DeleteItems(int index, int count);
  virtual void Clear();

  // Checkpoints.
  int AddNamedCheckpoint(const AnsiString& name, bool raiseEvent, const TRFTag& tag);
  void LinkPendingCheckpoint(TCustomRFItemInfo* item, TRFCPInfo* after);
  void UnlinkCheckpoint(TRFCPInfo* checkpoint, bool countOff);
  void FreeCheckpoint(TRFCPInfo*& checkpoint, bool unlink, bool countOff);
  void InsertCheckpointSorted(TRFCPInfo* checkpoint, int index);
  void UpdateCheckpointItemNos();
  TRFCPInfo* FindCheckpointBefore(int index);
  TRFCPInfo* GetItemCheckpoint(int index) const { return GetItem(index)->Checkpoint; }
  bool TagsArePChars() { return GetOptions() & rfoTagsArePChars; }

  // Item properties.
  Integer GetActualStyle(const TCustomRFItemInfo* item);
  Integer GetActualStyleForPara(Integer styleNo, Integer paraNo);
  // The paragraph style's bidi mode, else the document's.
  TRFBiDiMode GetParaBiDiMode(Integer paraNo);
  Integer GetItemStyle(int index) { return GetActualStyle(GetItem(index)); }
  Integer GetItemPara(int index) const { return GetItem(index)->ParaNo; }
  bool IsFromNewLine(int index) const { return !GetItem(index)->GetContinuesPara(); }
  bool IsParaStart(int index) const { return GetItem(index)->StartsParagraph(); }
  bool PageBreakBeforeItem(int index) const;
  void SetPageBreakBefore(int index, bool value);
  int ItemLength(int index) const;
  int ItemStartOffset(int index) const { return GetItem(index)->StyleNo >= 0 ? 1 : 0; }
  int ItemEndOffset(int index) const { return GetItem(index)->StyleNo >= 0 ? ItemLength(index) + 1 : 1; }
  AnsiString GetItemTextA(int index);
  void CheckItemClass(int index, TClass itemClass) const;

  // Code pages and characters.
  unsigned GetStyleCodePage(Integer styleNo);
  unsigned GetItemCodePage(int index) { return GetStyleCodePage(GetItemStyle(index)); }
  unsigned GetItemCodePageForItem(const TCustomRFItemInfo* item) { return GetStyleCodePage(GetActualStyle(item)); }
  unsigned GetDefaultCodePage();
  AnsiString ExpandTabs(const AnsiString& text, Integer styleNo, bool unicode);
  // The text style and the item text for Unicode text meant for text style styleNo; the only conversion of
  // text into a style. The style is styleNo when it is Unicode or its code page holds every character
  // (RFTextFitsCodePage), else unicodeStyleNo when it names a Unicode style, else a Unicode copy of the style
  // (TFontInfos::FindOrAddUnicodeCopy; a new one told by DoAddStyle); the item text is the raw UTF-16 or the
  // text in that same code page. A lone surrogate is no character and becomes U+FFFD. Breaks are not item
  // text: the caller cuts the text at them first (RFCutTextRun).
  TRFStyledText TextForStyle(Integer styleNo, std::u16string_view text, Integer unicodeStyleNo = -1);
  // Item text of style styleNo as Unicode text.
  WideString ItemTextToWide(const AnsiString& itemText, bool unicode, Integer styleNo);

  // Paragraphs and lines.
  int GetFirstParaItem(int index) const;
  int GetFirstLineItem(int index) const;
  void NormalizeParas(int index);

  // Plain text of the whole document; false when writing failed.
  bool SaveTextToStream(std::string_view path, TStream* stream, bool bom, bool unicode, bool textOnly,
                        int lineWidth) {
    return SaveTextToStream(path, stream, bom, unicode, textOnly, false, lineWidth);
  }
  // With selectionOnly the selection of the innermost document edited in place: its bounds (the texts at both
  // ends cut, after the text of a list marker that begins the range's first line before it), or the part an
  // item selected inside itself holds.
  bool SaveTextToStream(std::string_view path, TStream* stream, bool bom, bool unicode, bool textOnly,
                        bool selectionOnly, int lineWidth);
  // The whole plain text (SaveTextToStream) as UTF-16.
  WideString GetPlainText(int lineWidth);
  // The whole plain text as a text file that reads back as it (WideToTextFile: Windows-1252 where that holds
  // the text, else UTF-8 with its mark); false when writing failed.
  bool SaveTextFileToStream(TStream* stream, int lineWidth);
  // A new file name base + number + extension (base: the prefix when it is absolute, else path + prefix),
  // counting on while such a file exists and may not be overwritten (or is read-only).
  virtual void GetNextFileName(std::string_view path, std::string_view prefix, AnsiString& name, bool overwrite,
                               int& number, std::string_view extension);
  // Saves the picture as a JPEG (format 1) or bitmap file for HTML and gives its location: the prefix's
  // folder and the file's name. Other pictures are drawn on the background colour (clNone: white) first.
  void SavePictureForHTML(int format, std::string_view prefix, AnsiString& location, TGraphic* graphic,
                          TColor backColor, bool overwrite, int& number, std::string_view path);
  // HTML in the font-tag flavour (RFHTMLExport); false without a style sheet or when writing failed.
  // Picture files go to path with the names imagesPrefix + number.
  virtual bool SaveHTMLToStream(TStream* stream, std::string_view path, const AnsiString& title,
                                TRFHTMLSaveOptions options, TColor color, int left, int top, int right, int bottom,
                                std::string_view imagesPrefix = {}, TRFBackground* background = nullptr);
  // HTML in the style-sheet flavour: classes "rfts" and "rfps" with the style numbers (or inline styles) and
  // the style sheet in the head unless an external one is named; currentColor ends as the background colour of
  // the last paragraph.
  virtual bool SaveHTMLToStreamEx(TStream* stream, std::string_view path, const AnsiString& title,
                                  std::string_view imagesPrefix, std::string_view externalCSS,
                                  std::string_view extraStyles, std::string_view checkpointPrefix,
                                  TRFHTMLSaveOptions options, TColor color,
                                  TColor& currentColor, int left, int top, int right, int bottom,
                                  TRFBackground* background = nullptr);
  // RTF of the whole document (RFRTFExport); false without a style sheet or when writing failed.
  bool SaveRTFToStream(TStream* stream, TColor color) { return SaveRTFToStream(stream, false, color); }
  // Only the selection bounds: the texts at both ends cut, after the list marker that begins the selection's
  // first paragraph before it. A page header and footer (documents on the same style sheet) may go with it.
  virtual bool SaveRTFToStream(TStream* stream, bool selectionOnly, TColor color, TCustomRFData* header = nullptr,
                               TCustomRFData* footer = nullptr);
  // RFF of the whole document (RFFFormat); false when writing failed.
  // With rffoSaveBack and a background, its record carries the background and the document colour.
  bool SaveRFFToStream(TStream* stream, TRFLayoutInfo* layout, TRFBackground* background = nullptr,
                       TColor color = clNone) {
    return SaveRFFToStream(stream, false, layout, background, color);
  }
  // The document, or only the selection bounds (mode 1); a page (mode 3) while dsSavingPage is set.
  bool SaveRFFToStream(TStream* stream, bool selectionOnly, TRFLayoutInfo* layout, TRFBackground* background,
                       TColor color);
  // Mode 2 writes the selection bounds as a part of the document: the cut paragraphs go into the layout,
  // the markers before the range into block 6.
  bool SaveRFFToStreamEx(TStream* stream, int mode, TRFLayoutInfo* layout, TRFBackground* background,
                         TColor color);
  // The part of the document a save of the selection covers: first item and offset, last item and offset;
  // here the whole document.
  virtual void GetSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) {
    startNo = 0;
    endNo = ItemCount() - 1;
    startOffs = endNo >= 0 ? ItemStartOffset(0) : 0;
    endOffs = endNo >= 0 ? ItemEndOffset(endNo) : 0;
  }
  // The parts of the range's first and last items that a save in mode 2 writes instead of the whole items
  // (items printed in parts on a printed page); none here.
  virtual void GetSavedParts(TRFMultiDrawItemPart*& startPart, TRFMultiDrawItemPart*& endPart) {
    startPart = endPart = nullptr;
  }
  // Moves every item of the source to the end (through AddItem); ERichFlowError when the two disagree on
  // string tags. With keepFlags the items keep their paragraph and line-break flags and paragraph numbers as
  // they are (a cell's items moving into its editor and back).
  void AppendFrom(TCustomRFData* source, bool keepFlags = false);
  // Whether the text item b (at index + 1) can be joined to the text item a (at index).
  bool CanMergeTextItems(int index, TCustomRFItemInfo* a, bool joinFreely, TCustomRFItemInfo* b);
  void MergeTextItems(int index, TCustomRFItemInfo* a, TCustomRFItemInfo* b);
  // Joins what can be joined in the range, nested documents included.
  void NormalizeRange(int first, int last);
  void NormalizeSubDocuments(int index);
  void MarkItemStylesInUse(TRFStyleUsage& usage);
  // The styles in use: the items', the standard styles and everything they refer to (references out of
  // range become -1).
  void MarkStylesInUse(TRFStyleUsage& usage);
  void UpdateItemStyles(const TRFStyleRenumbering& map);
  // The RTF colour and list-override tables: with fill they are built anew from the style sheet; the
  // non-text items add theirs in any case.
  void CollectRTFTables(TRFColorList* colors, TRFIntegerList* listOverrides, bool fill);

  // Services of imports, answered by the root document: a style an import added; a hyperlink read for an item
  // (format 2 RTF: the root turns a bullet into a hotspot and a picture into a hot picture, and may set the
  // item's tag and style); a picture a document names by location (the caller owns it; none by default); the
  // progress report (operation 0 reading).
  virtual void DoAddStyle(TCustomRFInfo* style);
  // Whether Unicode text read into the document keeps its characters whatever the reader's Unicode mode (an
  // editor's document does: it takes Unicode text into a Unicode style); answered by the root document.
  virtual bool KeepsUnicodeText() { return GetRootDocument() != this && GetRootDocument()->KeepsUnicodeText(); }
  virtual void ReadHyperlink(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText,
                             TRFTag& tag, Integer& styleNo, int format);
  virtual TGraphic* ImportPicture(const AnsiString& location);
  virtual bool IsProgressAssigned();
  virtual void DoProgress(int operation, int stage, Byte percent);
  // Numbers the markers of the marker at index's list from that marker on.
  void RenumberMarkersFrom(int index);

  // Enters the sequence field at index into the sequence list after the field before it and numbers from there.
  void RegisterSeqItem(int index);
  // Takes the field out of the list (freed when empty), renumbering the rest unless asked not to.
  void UnregisterSeqItem(TCustomRFItemInfo* item, bool keepNumbering);
  // The same for list markers and the marker list.
  void RegisterMarkerItem(int index);
  void UnregisterMarkerItem(TCustomRFItemInfo* item, bool keepNumbering);

  // Nested documents. Every item in order, each followed by its nested documents (depth first); answers
  // false when the callback stopped the walk.
  bool EnumItems(const TRFEnumItemsProc& proc);
  // The first index from `from` on whose item is the item or holds it in a nested document; -1 when none.
  int FindItemContaining(int from, TCustomRFItemInfo* item);
  // The nearest item of the class before index in document order, across nested documents and up through
  // the parents; none when there is none.
  TCustomRFItemInfo* FindPrevItemOfClass(int index, TClass itemClass);
  // Below 0 when the first position comes first, 0 at the same place; ERichFlowError without a common
  // document.
  static int CompareDocPositions(TCustomRFData* doc1, int index1, TCustomRFData* doc2, int index2);

  // Reads RFF from the stream's position to its end into the document at index.
  // With rffoLoadBack a whole document gives its background to background and its colour to color, an
  // insertion its colour.
  bool InsertRFFFromStream(TStream* stream, int& index, TRFLayoutInfo* layout, bool insertion, bool wholeDocument,
                           TRFBackground* background = nullptr, TColor* color = nullptr);
  bool LoadRFFFromStream(TStream* stream, TRFLayoutInfo* layout, TRFBackground* background = nullptr,
                         TColor* color = nullptr);

 protected:
  virtual void FreeItem(TCustomRFItemInfo* item);
  bool IsOutermost() { return GetOutermostDocument() == this; }

 private:
  // How a text to add is encoded: as the item holds it, ANSI, raw UTF-16.
  enum class TAddedText { AsIs, Ansi, Unicode };
  void AddTextItem(const AnsiString& text, Integer styleNo, const TRFTag& tag, Integer paraNo, TAddedText kind,
                   bool expandTabs);
  void AttachAndAppend(const AnsiString& text, TCustomRFItemInfo* item);
  bool AddTextWithBreaksEx(const AnsiString& text, Integer styleNo, Integer firstParaNo, Integer paraNo,
                           const TRFTag& tag, bool oneParagraph, TAddedText kind);

  TCustomRFItemInfo* FindLastItemOfClass(int before, TClass itemClass);
  AnsiString ItemTextForExport(std::string_view path, int index, int from, int to, bool unicode, bool textOnly,
                               int lineWidth);

  TOwned<TRFItemList> items_;
  bool newParasAllowed_ = true;
  TOwned<TRFMarkerList> storedMarkers_;
};

// A state of a document held for the lifetime of the object, its former value back afterwards (also when
// an exception passes).
class TRFStateScope {
 public:
  TRFStateScope(TCustomRFData* data, int state) : data_(data), state_(state), was_(data->State[state]) {
    data_->State[state_] = true;
  }
  ~TRFStateScope() { data_->State[state_] = was_; }
  TRFStateScope(const TRFStateScope&) = delete;
  TRFStateScope& operator=(const TRFStateScope&) = delete;

 private:
  TCustomRFData* data_;
  int state_;
  bool was_;
};

// Plain-text export writes a form feed for a page break (else a line break).
extern bool RFTextPageBreaks;

// A paragraph reference of an RFF header: -1 when the item continues the paragraph, else the style's number
// or name.
void RFFItemParaToText(Integer paraNo, TCustomRFData* document, bool continues, AnsiString& text);
// The text style a style number stands for in a paragraph: rfsDefStyle is the paragraph style's default
// (0 when it has none, or without the style sheet or the paragraph style).
Integer RFActualStyleForPara(TRFStyle* style, Integer styleNo, Integer paraNo);

// A root document for programs without a viewer: settings as fields, the item actions as a callable.
class TRFDocument : public TCustomRFData {
  QZ_CLASS(TRFDocument, TCustomRFData)

 public:
  TRFDocument() = default;
  explicit TRFDocument(TRFStyle* style) : Style(style) {}

  TRFStyle* Style = nullptr;
  TRFOptions Options = 0;
  TRFFOptions RFFOptions = rffoSaveTextStyles | rffoSaveParaStyles | rffoSaveLayout | rffoLoadLayout |
                           rffoSaveDocProperties | rffoLoadDocProperties | rffoSaveBack | rffoLoadBack |
                           rffoSavePicturesBody | rffoSaveControlsBody;
  TRFFWarnings RFFWarnings = 0;
  TRFRTFOptions RTFOptions = 0;
  TRFFReaderStyleMode TextStylesReadMode = rff_sInsertMerge;
  TRFFReaderStyleMode ParaStylesReadMode = rff_sInsertMerge;
  TRFDocumentFlags DocumentFlags = dfMainData;
  TRFBiDiMode BiDiMode = rfbdUnspecified;
  std::function<void(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text)> OnItemAction;
  std::function<TGraphic*(const AnsiString& name, const TRFTag& tag)> OnRFFPictureNeeded;
  std::function<TImageList*(Integer number)> OnRFFImageListNeeded;
  std::function<void(int itemNo, AnsiString& location, bool& doDefault)> OnHTMLSaveImage;
  std::function<TControl*(const AnsiString& name, const TRFTag& tag)> OnRFFControlNeeded;
  std::function<AnsiString(std::string_view path, TComponent* component, int format)> OnSaveComponentToFile;
  std::function<void(TCustomRFInfo* style)> OnAddStyle;
  // A hyperlink read (target, extras, item text; may set the tag and the style number) and written (the
  // target and extras of the item at itemNo of rfData, this document or one of its items, for a save format).
  std::function<void(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText, TRFTag& tag,
                     Integer& styleNo)>
      OnReadHyperlink;
  std::function<void(TCustomRFData* rfData, int itemNo, int saveFormat, AnsiString& target, AnsiString& extras)>
      OnWriteHyperlink;
  std::function<TGraphic*(const AnsiString& location)> OnImportPicture;
  std::function<void(int operation, int stage, Byte percent)> OnProgress;

  TRFOptions GetOptions() override { return Options; }
  TRFFOptions GetRFFOptions() override { return RFFOptions; }
  void SetRFFOptions(TRFFOptions value) override { RFFOptions = value; }
  TRFRTFOptions GetRTFOptions() override { return RTFOptions; }
  TRFFWarnings GetRFFReadWarnings() override { return RFFWarnings; }
  void SetRFFReadWarnings(TRFFWarnings value) override { RFFWarnings = value; }
  TRFFReaderStyleMode GetRFFTextStylesReadMode() override { return TextStylesReadMode; }
  TRFFReaderStyleMode GetRFFParaStylesReadMode() override { return ParaStylesReadMode; }
  TRFDocumentFlags GetDocumentFlags() override { return DocumentFlags; }
  void SetDocumentFlags(TRFDocumentFlags value) override { DocumentFlags = value; }
  TRFStyle* GetRFStyle() override { return Style; }
  TRFBiDiMode GetBiDiMode() override { return BiDiMode; }
  TStringList* GetDocProperties() override { return &docProperties_; }
  // The program sets the page parameters, or gives the maker that a reader asks when it meets a page set-up.
  TOwned<TCustomRFDocParameters> DocParameters;
  std::function<TCustomRFDocParameters*()> DocParametersMaker;
  TCustomRFDocParameters* GetDocParameters(bool create) override {
    if (!DocParameters && create && DocParametersMaker) DocParameters.reset(DocParametersMaker());
    return DocParameters.get();
  }
  TRFSeqList* GetSeqList(bool create) override;
  void DestroySeqList() override { seqList_.reset(); }
  TRFMarkerList* GetMarkerList(bool create) override;
  void DestroyMarkerList() override { markerList_.reset(); }
  void ItemAction(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text) override;
  TGraphic* RFFPictureNeeded(const AnsiString& name, const TRFTag& tag) override {
    return OnRFFPictureNeeded ? OnRFFPictureNeeded(name, tag) : nullptr;
  }
  TImageList* RFFImageListNeeded(Integer number) override {
    return OnRFFImageListNeeded ? OnRFFImageListNeeded(number) : nullptr;
  }
  void HTMLSaveImage(int itemNo, AnsiString& location, bool& doDefault) override {
    if (OnHTMLSaveImage) OnHTMLSaveImage(itemNo, location, doDefault);
  }
  TControl* RFFControlNeeded(const AnsiString& name, const TRFTag& tag) override {
    return OnRFFControlNeeded ? OnRFFControlNeeded(name, tag) : nullptr;
  }
  TWinControl* GetParentControl() override { return nullptr; }
  void DoAddStyle(TCustomRFInfo* style) override {
    if (OnAddStyle) OnAddStyle(style);
  }
  void ReadHyperlink(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText, TRFTag& tag,
                     Integer& styleNo, int format) override;
  void GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat, AnsiString& target,
                          AnsiString& extras) override;
  TGraphic* ImportPicture(const AnsiString& location) override {
    return OnImportPicture ? OnImportPicture(location) : nullptr;
  }
  bool IsProgressAssigned() override { return static_cast<bool>(OnProgress); }
  void DoProgress(int operation, int stage, Byte percent) override {
    if (OnProgress) OnProgress(operation, stage, percent);
  }
  void ControlAction(int, TCustomRFItemInfo*, int) override {}
  AnsiString SaveComponentToFile(std::string_view path, TComponent* component, int format) override {
    return OnSaveComponentToFile ? OnSaveComponentToFile(path, component, format) : AnsiString();
  }

 private:
  TStringList docProperties_;
  TOwned<TRFSeqList> seqList_;
  TOwned<TRFMarkerList> markerList_;
};

}  // namespace qz
