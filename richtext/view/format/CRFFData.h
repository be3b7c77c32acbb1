// The formatted document's companions: hyperlink rectangles, soft page breaks, the word and paragraph
// selection state of the mouse, and the line-building steps that formatting applies to draw items.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Ole.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFParaProps.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/DLines.h"
#include "richtext/view/format/RFFontCache.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class TRFAnimator;

class TCanvas;
class TRFItemList;
class TParaInfo;
class TRFListLevel;
class TRFBackground;
class TMemoryStream;
class TRFMarkerItemInfo;
class TRFControlItemInfo;

// One hyperlink rectangle; ID is the number in its document (without FirstJumpNo).
class TRFJumpInfo : public TObject {
  QZ_CLASS(TRFJumpInfo, TObject)

 public:
  TCustomRFData* RFData = nullptr;
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  Integer ID = 0;
  Integer DrawIndex = 0;
  TCursor Cursor = 0;
};

// Where a printed page begins; ExtraData belongs to an item printed in parts.
class TRFSoftPageBreakInfo : public TObject {
  QZ_CLASS(TRFSoftPageBreakInfo, TObject)

 public:
  Integer ItemNo = 0, Offset = 0, ExtraData = 0;
};

class TRFSoftPageBreakList : public TRFList {
  QZ_CLASS(TRFSoftPageBreakList, TRFList)
};

// Selection by words or paragraphs while the mouse moves. SWordState: 0 the moving end is inside the
// press word, 1 it left it, 2 it came back, 3 paragraph mode; EWordState: 0 the end word is selected
// whole, 2 characters follow it.
class TRFSelectingInfo : public TObject {
  QZ_CLASS(TRFSelectingInfo, TObject)

 public:
  Integer DrawItemSOffs = 0, DrawItemEOffs = 0;
  Integer DrawItemSWordOffs1 = 0, DrawItemSWordOffs2 = 0;
  Integer DrawItemEWordOffs1 = 0, DrawItemEWordOffs2 = 0;
  Integer DrawItemSNo = 0, DrawItemENo = 0;
  Byte SWordState = 0, EWordState = 0;

  void InitE(Byte state);
  bool IsInSWord(Integer drawIndex, Integer offs) const;
  bool AfterSWord(Integer drawIndex, Integer offs) const;
  bool BeforeSWord(Integer drawIndex, Integer offs) const;
  bool IsEWord(Integer w1, Integer w2) const { return w1 == DrawItemEWordOffs1 && w2 == DrawItemEWordOffs2; }
  bool AreWordsChanged(Integer drawIndex, Integer offs) const;
};

// Characters of n that fit into room, found by interpolation over whole-text extents; measure(c) answers
// the width of the first c characters.
int RFFitByInterpolation(int n, Integer room, const std::function<Integer(int)>& measure);

// Where a line ends in the paragraph's text (the characters of its text items between non-text items, an ANSI
// item's through its code page): the piece text[from, from + count) has room for fit characters; it takes Next of
// them, of which the first Shown take room. The spaces after the last word that goes on the line hang in it (at
// no width when trimming), so a space never carries its word to the next line; the line breaks at the last
// opportunity of the break table (RFFindLineBreak) before the first character that does not go on it, which may
// be the next item's first: a word is a word across items. A break after a soft hyphen needs room for the
// hyphen shown there (hyphenFits answers for a part of the piece). lineFrom: where the line begins in the text,
// -1 when it holds pieces before the text. When the line holds nothing but the word, the word is cut where it
// stops fitting (at least one character on an empty line, never just before a soft hyphen); otherwise the
// piece goes to the next line (Next 0) but for the spaces it begins with, which hang on this one. Spaces hang up
// to limit characters (the line's character limit).
// Hung: the piece's trailing spaces all stand outside Shown.
struct TRFLineCut {
  int Next, Shown;
  bool Hung;
};
TRFLineCut RFCutLine(std::u16string_view text, int from, int count, int fit, int limit, int lineFrom, bool trim,
                     const std::function<bool(int)>& hyphenFits);

// Exact and at-least line spacing: the line height h (at least 4) split 0.8 above, 0.2 below the
// baseline, the ascent rounded halves to even.
void RFExactLineSplit(Integer h, Integer& ascent, Integer& descent);

// A right or centre tab whose width waits for the text after it. Widens the tab's draw item so that the
// text ends at (right) or centres on (centre) the tab position, at most rightEdge; the draw items after
// it move along. Answers the x where the line's last draw item ends.
Integer RFSettlePendingTab(TRFDrawLines* drawItems, int tabDrawItemNo, TRFTabAlign align, Integer tabPos,
                           Integer rightEdge);

// Spreads free pixels over the line's pieces that begin with a space, after the line's last tab only;
// the first piece of the line never takes any. The pieces after the start are laid end to end.
void RFJustifyLine(TRFDrawLines* drawItems, const TRFItemList* items, int first, int last, Integer free);

// Visual order of a line of mixed directions: each piece with the direction of its first and last
// character (true: right to left). Pieces keep their gaps; the line starts where its first piece did.
struct TRFPieceDirections {
  bool StartRTL, EndRTL;
};
void RFReorderLine(TRFDrawLines* drawItems, int first, int last, const std::vector<TRFPieceDirections>& dirs,
                   bool paraRTL);

class TCustomRFFormattedData;

// Where a dragged selection would drop: the caret's place in its document.
struct TRFDragDropCaretInfo {
  Integer X = 0, Y = 0, Height = 0;
  TCustomRFFormattedData* RFData = nullptr;
  int ItemNo = -1, Offs = 0;
};

// One pass of formatting: the line under construction and what the next piece needs.
struct TRFFormattingState {
  Integer CurX = 0, BaseLine = 0, LineDescent = 0, LineAscent = 0;
  bool NewPara = true;
  Integer LineWidth = -1, LineLeft = 0;
  int DrawItemCount = 0;
  Integer TabOrigin = 0, RightIndent = 0;
  Integer LastTextStyle = -1;
  TRFBiDiMode LastBiDiMode = rfbdUnspecified;
  int FirstParaItemNo = -1;
  Integer VShift = 0;
  bool HasLineAlignedItems = false;
  Integer ExactAscent = 0, ExactDescent = 0;
  Integer CharsOnLine = 0, MaxLineChars = 0;
  bool SkipFinish = true;
  int PendingTabDrawItemNo = -1;
  TRFTabAlign PendingTabAlign = rftaLeft;
  Integer PendingTabPos = 0;
  // The last text piece's trailing spaces already stand at no width.
  bool SpacesHang = false;
  // The paragraph's text between non-text items that the item being placed belongs to, for break
  // opportunities across items (made at its first need): items RunFirst..RunLast, item i's characters from
  // RunStarts[i - RunFirst]. The current line's first text character: LineItem (-1 when the line holds a
  // non-text item), LineOffs.
  int RunFirst = -1, RunLast = -2;
  std::u16string RunText;
  std::vector<int> RunStarts;
  int LineItem = -1, LineOffs = 0;
  // The line being finished wrapped: the spaces at its end already stand at no width.
  bool LineEndHung = false;
  // The pass's font cache and the current style's entry in it; Canvas is the entry's, with its font
  // selected; items measure themselves on FormatCanvas.
  TRFFontInfoCache* FontCache = nullptr;
  TRFFontInfoCacheItem* FontInfo = nullptr;
  TCanvas* Canvas = nullptr;
  TCanvas* FormatCanvas = nullptr;
  TEXTMETRIC TextMetric{};
  bool WordWrap = true;
  bool LineSpacingExact = false, LineSpacingAtLeast = false;
  // The pass's flags, handed to the items' own measuring.
  int ReformatFlag = 0, ResizeFlag = 0;
};

// Lines break where the text stops fitting, without looking for break opportunities.
extern bool BreakAnywhere;

// Document states of the formatted layer (members of TCustomRFData::State).
enum TRFFormattedDataState {
  dsMakingSelection = 0, dsLineSelection = 1, dsJumpHovered = 2, dsFormatting = 3, dsPartialFormatting = 4,
  dsDblClickSelected = 5, dsUpdatingPalette = 6, dsWholeSelected = 7, dsNoControlPlacement = 9,
  dsInplaceCellReleased = 10, dsDeselecting = 11, dsNoScroll = 12, dsContinuesList = 13, dsLastLineContinues = 14,
  dsDragPending = 15, dsDragging = 16, dsKeepSoftPageBreaks = 17
};

// The word delimiters of a viewer unless it sets others.
extern const char RFDefaultDelimiters[];

// Document flags the formatted layer tests.
constexpr TRFDocumentFlags dfUseJumps = 1, dfTrimSpaces = 2, dfNoControlPlacement = 4, dfNoMouseClamp = 16,
                           dfPrinting = 32, dfUseExtentEx = 64, dfEditorData = 128;

// The document with a geometry: formatting turns its items into draw items. Where it is shown (area,
// margins, scroll offsets, canvas) is asked through the owner operations that its descendants answer.
class TCustomRFFormattedData : public TCustomRFData {
  QZ_CLASS(TCustomRFFormattedData, TCustomRFData)

 public:
  TCustomRFFormattedData();
  ~TCustomRFFormattedData() override;

  TRFDrawLines* DrawItems() const { return drawItems_.get(); }
  Integer DocumentWidth() const { return documentWidth_; }
  Integer DocumentHeight() const { return documentHeight_; }
  Integer TextWidth() const { return textWidth_; }
  int LastFormattedItemNo() const { return lastFormattedItemNo_; }
  // Hyperlink rectangles (TRFJumpInfo) of the last format, in the outermost document's coordinates.
  TRFList* Jumps() { return &jumps_; }
  int JumpCount() const { return jumpCount_; }

  // The selection and the draw items go before the items.
  void Clear() override;
  void DeleteItems(int index, int count) override;

  // The owner.
  Integer GetAreaWidth() override = 0;
  virtual Integer GetAreaHeight() = 0;
  virtual Integer GetLeftMargin() = 0;
  virtual Integer GetRightMargin() = 0;
  virtual Integer GetTopMargin() = 0;
  virtual Integer GetBottomMargin() = 0;
  virtual Integer GetMinTextWidth() = 0;
  virtual Integer GetMaxTextWidth() = 0;
  virtual Integer GetWidth() = 0;
  virtual Integer GetHeight() = 0;
  virtual void SetDocumentAreaSize(Integer width, Integer height, bool updateH) = 0;
  virtual void AdjustVScrollUnits() = 0;
  virtual Integer GetHOffs() { return 0; }
  virtual Integer GetVOffs() { return 0; }
  virtual void ScrollTo(Integer y, bool redraw) = 0;
  virtual void HScrollTo(Integer x) = 0;
  virtual Integer GetVSmallStep() = 0;
  virtual TCanvas* GetCanvas();
  virtual TCanvas* GetFormattingCanvas(TCanvas* canvas);
  // The resolution record that formatting on the canvas uses.
  virtual void GetSADForFormatting(TCanvas* canvas, TRFScreenDeviceRes& res) { RFInitScreenDeviceRes(res, canvas); }
  // Screen pixels of styles and items as pixels of the canvas formatted for.
  Integer DeviceX(Integer value) const { return RFScreenToDeviceX(value, res_); }
  Integer DeviceY(Integer value) const { return RFScreenToDeviceY(value, res_); }
  // The owner's left and right margins in pixels of the canvas formatted for.
  Integer LeftMarginX() { return DeviceX(GetLeftMargin()); }
  Integer RightMarginX() { return DeviceX(GetRightMargin()); }
  // Text wraps at the text width; 0 characters means no limit per line.
  virtual bool GetWordWrap() { return true; }
  virtual Integer GetMaxLength() { return 0; }

  virtual void ClearTemporal();
  // Where this document's (0, 0) lies in the outermost control's visible area before scrolling, and the
  // offset of the whole document in it.
  virtual void GetOrigin(Integer& x, Integer& y) { x = y = 0; }
  // The same place in the outer document tree: a cell editor's document lies where its cell does, while its
  // own origin is that of its window.
  virtual void GetOriginEx(Integer& x, Integer& y) { GetOrigin(x, y); }
  virtual Integer GetVAlignOffset() { return 0; }
  // The list and level in which the first paragraph continues (with dsContinuesList): here those the layout
  // record of a printed part gave (CutParaListNo, CutParaLevel).
  virtual bool GetFirstParaListState(Integer& listNo, Integer& level) {
    listNo = CutParaListNo;
    level = CutParaLevel;
    return listNo >= 0;
  }
  // Places the hyperlink rectangles on their draw items.
  void AdjustJumpsCoords();
  // The hyperlink rectangles built anew from the draw items, numbered from startJumpNo (which moves past
  // them); the items' LinkNo follow. Items holding documents add theirs in place. Given a list, the
  // rectangles go there (its owner places them) instead.
  void BuildJumpsCoords(int& startJumpNo, TRFList* list = nullptr);
  virtual void Format(bool keepScrollPosition, bool force, int reformatFlag, int resizeFlag, bool onlyTail,
                      TCanvas* canvas, int depth = 0, bool noScroll = false);
  void ForceFormat(int resizeFlag);
  // After an edit that keeps the widths: rebuilds the paragraphs around draw items start..end in place and
  // moves the rest; itemsDelta items were inserted (or removed, negative), later items numbered anew.
  void FormatParas(int start, int end, bool updateView, int itemsDelta);
  TCanvas* GetFormatCanvas() { return GetFormattingCanvas(GetCanvas()); }
  // The font cache of a pass: the control's document makes one when a pass begins; the others ask the
  // outermost document, which gives the one of its pass or a new one for the requester. The requester
  // frees a cache it made when its pass ends.
  virtual void BeginFormatting(TCanvas* /*canvas*/) {}
  virtual void EndFormatting(TRFFontInfoCache*& cache);
  virtual TRFFontInfoCache* GetFontInfoCache(TCanvas* canvas, TCustomRFFormattedData* requester);
  // A fast cache (a canvas per style) with rfoFastFormatting, else one measuring on the canvas itself.
  TRFFontInfoCache* CreateFontInfoCache(TCanvas* canvas, TCustomRFFormattedData* requester);
  // Called after every format with the items it covered.
  virtual void ItemsFormatted(int /*firstItemNo*/, int /*lastItemNo*/, bool /*partial*/) {}
  virtual void AfterFullFormat() {}
  // Tells every non-text item its place in the visible area, so that embedded controls follow the text;
  // the outermost document hears of it last.
  void AdjustControlPlacement();
  virtual void AfterPlacingControls(TCustomRFFormattedData* /*document*/) {}

  // Paints the part of the document in clipRect (canvas coordinates after the shifts): text pieces, the
  // selected part of a piece drawn over the unselected whole. asImage: a picture of the document, without
  // selection and marks, its pictures drawn as images; useRefCanvas: text measured on the formatting
  // canvas; strictBottom, strictTop: only what lies wholly above the clip bottom, lines from the clip top.
  void PaintTo(TCanvas* canvas, const TRect& clipRect, Integer yShift, Integer xShift, bool asImage,
               bool useRefCanvas = false, bool strictBottom = false, bool strictTop = false);

  // Events and settings of the owner; a nested document forwards them to the outermost one.
  virtual bool IsJumpAssigned();
  virtual void DoJump(int id);
  // The hyperlink under the mouse changed (-1: none).
  virtual void DoRFMouseMove(int id);
  virtual bool IsRFDblClickAssigned();
  virtual void DoRFDblClick(const AnsiString& word, Integer styleNo);
  // Before the selection moves: the word left at the editor's caret may be checked again.
  virtual void LiveSpellingCheckCurrent();
  virtual bool IsRFRightClickAssigned();
  // A right click on a word (empty when none) at a point in visible coordinates.
  virtual void DoRFRightClick(const AnsiString& word, Integer styleNo, Integer x, Integer y);
  virtual bool IsRFMouseDownAssigned();
  virtual bool IsRFMouseUpAssigned();
  virtual void DoRFMouseDown(TMouseButton button, TShiftState shift, int itemNo, Integer x, Integer y);
  virtual void DoRFMouseUp(TMouseButton button, TShiftState shift, int itemNo, Integer x, Integer y);
  virtual void DoSelect();
  virtual bool IsCheckpointVisibleAssigned();
  virtual void DoCheckpointVisible(TRFCPInfo* checkpoint);
  // 0 no checkpoint event, 1 the checkpoint whose section is at the top of the view, 2 the first visible one.
  virtual int GetCPEventKind();
  virtual bool IsCopyAssigned();
  virtual void DoCopy();
  virtual TCursor GetNormalCursor();
  virtual void SetCursor(TCursor cursor);
  void SetItemHint(const AnsiString& hint) override;
  virtual bool IsDragAllowed();
  virtual void SetClickCoords(Integer x, Integer y);
  virtual bool CanStartDragging(Integer x, Integer y);
  virtual AnsiString GetDelimiters();
  // The selection moved; the editor moves its caret.
  virtual void AfterSelectionChange(bool /*flag*/) {}
  void Invalidate();
  void Refresh();
  void InvalidateRect(const TRect& rect);
  // Paints the draw item's place in the visible area again, grown by margin on every side.
  void InvalidateDrawItem(int drawIndex, Integer margin);

  // The selection.
  // The selection's ends in draw items, in document order; startNo -1 when nothing is selected.
  void GetDrawItemSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) const;
  // The same as item positions (anchor and moving end, not ordered).
  void GetItemSelectionBounds(int& startItemNo, int& startOffs, int& endItemNo, int& endOffs) const;
  void StoreSelBounds(int startItemNo, int startOffs, int endItemNo, int endOffs);
  // While a cell is edited in place, its selection is asked; a selection of no length is none (and goes
  // with allowReset, the partially selected item staying).
  bool SelectionExists(bool allowReset);
  void GetSelAnchor(int& drawIndex, int& offs);
  bool IsPosInSelection(int drawIndex, int offs, bool inclusive);
  virtual void Deselect(bool makeEvent);
  // Deselects but keeps the item as the partially selected one and its cell edited in place.
  void DeselectKeeping(const TCustomRFItemInfo* item, bool makeEvent);
  void SelectAll();
  void SetSelectionBounds(int fromItemNo, int fromOffs, int toItemNo, int toOffs);
  void SelectItemRange(int itemNo, int offs, int length, bool caretAtStart);
  void NormalizeSelectionOffsets();
  void ExpandSelectionToLines(bool startOnly);
  bool ExpandSelectionToParagraphs(bool onlyWhenMultiPara);
  bool AdjustSelectionByMouse(Integer x, Integer y);
  bool AdjustLineSelectionByMouse(Integer x, Integer y);
  // Words: a position between two word characters of a text piece; the bounds of the word around it.
  bool IsDelimiter(const TCustomRFItemInfo* item, int index);
  bool IsInWord(int drawIndex, int offs);
  void GetWordBounds(int drawIndex, int offs, int& wordStart, int& wordEnd);
  // The word under a point (visible coordinates with clientCoords); false over no piece.
  // The search goes on into the nested document under the point (a table's cell); wordData, when given,
  // answers the document the word was found in.
  bool GetWordAt(Integer x, Integer y, bool clientCoords, AnsiString& word, int& itemNo, int& offs, Integer& styleNo,
                 TCustomRFFormattedData** wordData = nullptr);

  // The mouse, in coordinates of the visible area.
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y);
  void MouseMove(TShiftState shift, Integer x, Integer y);
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y);
  void DblClick(Integer x, Integer y);
  // The draw item whose box holds a point in document coordinates; -1 when none.
  int GetDrawItemAt(Integer x, Integer y);
  int MouseDrawItemNo() const { return mouseDrawItemNo_; }
  int HoverJumpID() const { return hoverJumpID_; }
  void ClearHoverState();
  void ResetHover();
  // A hyperlink shown hovered without the mouse (the caret stands in it); -1 takes that hover away.
  void SetCaretHoverJump(int linkNo);
  // A new animator of a picture joins the animation of the control that shows the document (the root's).
  virtual void InsertAnimator(TRFAnimator*& animator);
  // The item at the caret that is drawn in the current-item state; none when the caret is elsewhere.
  TCustomRFItemInfo* CurrentItem() const { return currentItem_; }
  void SetCurrentItem(TCustomRFItemInfo* item);
  void InvalidateJumpRect(int id);
  void ClearJumps();

  // Mouse capture by an item (a table resizing columns): the handler gets every mouse event and draws its
  // XOR feedback at the last mouse position.
  using TRFMouseCaptureHandler = TMethodEvent<void(TCustomRFFormattedData* sender, int button, Integer y, Integer x)>;
  void SetMouseCapture(const TRFMouseCaptureHandler& handler);
  void ReleaseMouseCapture(const TRFMouseCaptureHandler& handler);
  bool HasMouseCapture(const TRFMouseCaptureHandler& handler) const;
  void XORDrawing();
  bool EraseXORDrawing();
  void SetLastMousePos(Integer x, Integer y);
  // An item holds the mouse (a table selecting cells): the draw item under the mouse stays its own and the
  // document makes no selection until the item lets go. Answers the item's position in the client area;
  // false when it has no draw item.
  bool GetMouseItemCoords(TCustomRFItemInfo* item, Integer& left, Integer& top);
  void UnsetLastMouseItem(const TCustomRFItemInfo* item);
  TCustomRFItemInfo* LastMouseItem() const { return lastMouseItem_; }

  // Scrolls a rectangle in document coordinates into view.
  virtual void ShowRectangle(Integer x, Integer y, Integer height, Integer width);
  // After scrolling: reports the checkpoint the view shows, by the owner's kind.
  void CheckCheckpointVisibility();
  // The next item that can take the keyboard focus after (or before) itemNo; -1 when none.
  // Items holding documents are searched inside; topData and topItemNo, when given, answer the document
  // and the item found there (this document and the item answered otherwise).
  int GetNextFocusItem(int itemNo, bool goForward, TCustomRFData** topData = nullptr, int* topItemNo = nullptr);
  int FocusedItemNo() const { return focusedItemNo_; }
  // Where printed pages begin (none until printing gives them; the document takes the list).
  TRFSoftPageBreakList* GetSoftPageBreaks() const { return softPageBreaks_.get(); }
  void SetSoftPageBreaks(TRFSoftPageBreakList* list) { softPageBreaks_.reset(list); }
  // A printed page begins at the position; extraData is what an item printed in parts records (-1 none).
  void AddSoftPageBreak(Integer itemNo, Integer offset, Integer extraData);
  // Drops the list and the breaks the items keep; false under dsKeepSoftPageBreaks or without a list.
  bool ClearSoftPageBreaks();
  // The focused item gives up the focus.
  void ClearFocus();
  virtual void SetFocusedItem(int itemNo) { focusedItemNo_ = itemNo; }
  // The cell of a table (table) that the document shows as edited in place; the viewer keeps it, a
  // released cell marks the document here.
  virtual void SetInplaceEditedCell(TCustomRFFormattedData* /*cell*/, TCustomRFItemInfo* /*table*/) {}
  virtual void ReleaseInplaceEditedCell(TCustomRFFormattedData* /*cell*/) { State[dsInplaceCellReleased] = true; }
  // Makes the document editable and answers the document to edit: a table cell opens its editor.
  virtual TCustomRFFormattedData* Edit() { return this; }
  // The in-place edited cell as a formatted document; none when no cell is edited.
  TCustomRFFormattedData* InplaceEditedData();
  // What holds that cell's content while it is edited: its editor's document, else the cell.
  TCustomRFFormattedData* InplaceEditingData();
  // The edited cell is released unless it belongs to the item except.
  void ReleaseInplaceEditedData(const TCustomRFItemInfo* except);
  // The item holding a selection inside itself (a table with selected cells); the document's own selection
  // goes when an item takes it, and the item's goes when the document deselects.
  TCustomRFItemInfo* GetPartialSelectedItem() override { return partialSelectedItem_; }
  void AssignPartialSelectedItem(TCustomRFItemInfo* item);
  void UnassignPartialSelectedItem(const TCustomRFItemInfo* except);
  // A selection of the document's own or of the partially selected item.
  bool AnySelectionExists() { return SelectionExists(true) || (partialSelectedItem_ && partialSelectedItem_->HasPartialSelection()); }
  void TellEnclosingItem();
  // A click on an item that can take the focus focuses it (a document shown in a control).
  virtual bool FocusesItems() { return false; }

  // Whether the position lies in the selection (ends included with inclusive).
  bool IsItemPosInSelection(int itemNo, int offs, bool inclusive);
  // Where a search begins: the moving end of the selection, else the first (last) visible item.
  void GetSearchStartPosition(bool forward, bool wholeDocument, int& itemNo, int& offs);

  // Protection at a position.
  bool ParaHasOption(int paraNo, TRFParaOption option);
  bool IsParaProtected(int itemNo);
  bool ItemHasProtection(int itemNo, TRFProtectOption option);
  // The item and the next one stick together (itemNo -1: the first sticks to the top); beeps unless noSound.
  bool IsSticking(int itemNo, bool noSound);
  bool CanInsertAt(int itemNo, int offs);

  // Starts the OLE drag of the selection that a press inside it left pending (the control's message 0x0410).
  // A drop that frees this document (a cell editor it closes) ends the drag without it.
  void StartDragging();
  // The drop source and its allowed effects; false: no drag. The end of the drag, moved or not.
  virtual bool InitDragging(IDropSource*& dropSource, DWORD& okEffects);
  virtual void DoneDragging(bool moved);

  // The drag-and-drop caret while a drag is over the editor (the record is the editor's).
  virtual TRFDragDropCaretInfo* GetDragDropCaretInfo();
  void ComputeDragDropCaret(int itemNo, int offs);
  // Dotted, inverting: drawn twice the picture is restored.
  void DrawDragDropCaret(TCanvas* canvas, bool inner);
  void HideDragDropCaret() { DrawDragDropCaret(GetCanvas(), false); }
  // Visible coordinates: the caret moves to the position under the point and is scrolled into view.
  void MoveDragDropCaret(Integer x, Integer y);
  void FindDropPosition(Integer x, Integer y, bool& forbidden);

  // Copying the selection.
  AnsiString GetSelectedText(bool unicode);
  TGraphic* GetSelectedImage();
  void CopyText();
  void CopyTextW();
  void CopyImage();
  // "RichFlow Format": a 4-byte little-endian length and the RFF of the selection.
  void SaveRFFBlock(TMemoryStream* stream, TColor color, TRFBackground* background);
  void CopyRFF(TColor color, TRFBackground* background = nullptr);
  void CopyRTF(TColor color);
  // The auto-copy formats of the options, in order; answers whether anything was to be copied.
  bool Copy(TColor color, TRFBackground* background = nullptr);
  // What a save of the selection covers: the selection in document order; without one the whole document.
  void GetSelectionBounds(int& startNo, int& startOffs, int& endNo, int& endOffs) override;

  // The draw item and the offset in it nearest to a point in document coordinates; strict: only a piece
  // whose box holds the point. drawIndex -1 when there is none.
  void FindDrawItemAtPos(Integer x, Integer y, bool strict, int& offs, int& drawIndex);
  // The bidi mode of an item: its text style's, else its paragraph's, else the document's.
  TRFBiDiMode GetItemBiDiMode(int itemNo);
  // The caret x of every position of a text piece (index 0: before its first character), from the start of
  // its text, as the placed text shows them: a right-to-left run begins at its right end. False when the
  // item has no bidi mode or the text cannot be placed.
  bool GetPieceCaretPositions(int drawIndex, std::vector<int>& positions);
  void DrawItemToItem(int drawIndex, int drawItemOffs, int& itemNo, int& itemOffs) const;
  void ItemToDrawItem(int itemNo, int offs, int& drawIndex, int& drawItemOffs) const;
  int GetOffsBeforeDrawItem(int drawIndex) const;
  // The draw item begins a paragraph: the first, or the first piece of an item that starts one.
  bool IsDrawItemParaStart(int drawIndex) const;
  // The draw item ends its line and the paragraph goes on below it.
  bool IsDrawItemLineWrapped(int drawIndex) const;
  // The smallest top of the draw item's line.
  Integer GetLineTop(int drawIndex) const;
  int GetOffsAfterDrawItem(int drawIndex) const;

  int FindDrawItemOfItem(int itemNo) const;
  // The top-left corner of the item's first draw item; false when the item has none.
  bool GetItemCoords(int itemNo, Integer& x, Integer& y) const;
  // The piece of the misspelt word at an item offset that holds its first character, in document
  // coordinates; false when no misspelt word lies there.
  bool GetMisspellingRect(int itemNo, int offs, TRect& rect);
  // Draw items by y: mode 1 a draw item early enough to paint from y (on the line before the line above),
  // mode 3 the first draw item beginning at or below y (the last when all begin above).
  int GetDrawItemAtY(Integer y, int mode) const;
  int GetFirstVisibleDrawItem(Integer y) const { return GetDrawItemAtY(y, 1); }
  int GetFirstVisibleItemNo();
  int GetLastVisibleItemNo();
  // A piece printed in parts changed its width: the line's alignment takes the difference.
  void ChangeDrawItemWidth(int drawIndex, Integer newWidth);

  // A list marker on the canvas: its level's picture, image or text (in the level's font) split by the
  // marker alignment around the marker position, the right part at least the level's indents. The
  // minimal-width mode answers only the width.
  struct TRFMarkerMeasure {
    Integer Width = 0, Height = 0, Descent = 0, Offset = 0, ExtraShift = 0;
  };
  TRFMarkerMeasure MeasureMarker(const TRFMarkerItemInfo* marker, TCanvas* canvas, bool minWidthMode);

  // Minimal widths: what the widest unbreakable part of the items needs, with indents.
  Integer CalculateMinWidthFrom(int itemNo);
  Integer CalculateMinWidthBetween(int first, int last);
  Integer CalculateMinItemWidth(int itemNo);
  Integer CalculateMinWidthOfRange(int first, int last);

 protected:
  void FreeItem(TCustomRFItemInfo* item) override;
  // The item the running deselection keeps (DeselectKeeping); none otherwise.
  const TCustomRFItemInfo* DeselectKeeps() const { return deselectKeeps_; }
  // The selection in draw items: the anchor and the moving end (offsets as in the draw item).
  int FSelStartNo = -1, FSelStartOffs = 0, FSelEndNo = -1, FSelEndOffs = 0;

 private:
  // The document under a point of a draw item (a table's cell), the point moved into its coordinates.
  TCustomRFFormattedData* SubDocAt(int drawIndex, Integer& x, Integer& y);
  TCustomRFItemInfo* partialSelectedItem_ = nullptr;
  TCustomRFItemInfo* currentItem_ = nullptr;
  // The item a deselection keeps (DeselectKeeping); none otherwise.
  const TCustomRFItemInfo* deselectKeeps_ = nullptr;
  std::unique_ptr<TRFDrawLines> drawItems_;
  Integer documentWidth_ = 0, documentHeight_ = 0, textWidth_ = 0;
  TRFScreenDeviceRes res_;
  int lastFormattedItemNo_ = -1;
  bool skipNextFormat_ = false;
  TRFList jumps_;
  int jumpCount_ = 0;
  int hoverJumpID_ = -1, pressedJumpID_ = -1, mouseDrawItemNo_ = -1, clickedDrawItemNo_ = -1, focusedItemNo_ = -1;
  TCustomRFFormattedData* hoverJumpRFData_ = nullptr;
  TRFCPInfo* lastRaisedCP_ = nullptr;
  std::unique_ptr<TRFSelectingInfo> selectingInfo_;
  TOwned<TRFSoftPageBreakList> softPageBreaks_;
  TRFMouseCaptureHandler captureMouseHandler_;
  TCustomRFItemInfo* lastMouseItem_ = nullptr;
  bool xorDrawn_ = false;
  Integer lastMouseX_ = 0, lastMouseY_ = 0;

  TCustomRFFormattedData* Outer();
  Integer DocX(Integer x) { return x + GetHOffs(); }
  Integer DocY(Integer y) { return y + GetVOffs(); }
  void UpdateMouseDrawItem(Integer x, Integer y);
  TRFJumpInfo* JumpAt(Integer x, Integer y, bool edgesIncluded);
  bool HoverJumps(Integer x, Integer y);
  void ClampMouse(Integer& x, Integer& y);
  void CollapseSelectionAt(Integer x, Integer y);
  void ReportCheckpoint(TRFCPInfo* checkpoint);
  void CopyToClipboard(unsigned format, const void* data, std::size_t size);
  Integer lastExtra_ = 0;  // extra space below the line finished last

  void LayOut(TRFFormattingState& st, int firstItemNo, int lastItemNo);
  TParaInfo* ParaOf(int itemNo);
  TRFBiDiMode ParaBiDiModeOf(int itemNo) { return GetParaBiDiMode(GetItem(itemNo)->ParaNo); }
  void LayOutWithFontCache(TRFFormattingState& st, TCanvas* canvas, int firstItemNo, int lastItemNo);
  void LoadMetrics(TRFFormattingState& st, Integer styleNo, TRFBiDiMode paraBiDiMode);
  Integer HyphenWidth(TRFFormattingState& st, Integer styleNo, TRFBiDiMode paraBiDiMode);
  // What the style's character spacing gains per character at the device's resolution (0 on the screen);
  // ApplyDeviceSpacing sets the device's spacing where the style applied its own.
  Integer DeviceSpacingGain(Integer styleNo, TRFBiDiMode paraBiDiMode);
  void ApplyDeviceSpacing(HDC dc, Integer styleNo, TRFBiDiMode paraBiDiMode);
  Integer Measure(TRFFormattingState& st, const AnsiString& text, int from, int count, bool unicode);
  Integer WidthWithoutTrailingSpaces(TRFFormattingState& st, const TRFDrawLineInfo* d);
  void HangLineEnd(TRFFormattingState& st);
  // The right end of the line's last visible character: spaces at its end take no room.
  Integer VisibleLineEnd(TRFFormattingState& st, int first, int last);
  // The run of text items that itemNo belongs to (TRFFormattingState::RunText).
  void MakeRun(TRFFormattingState& st, int itemNo);
  // The width of the word that the run's text continues at position from, up to its next break opportunity
  // (with the hyphen of a soft hyphen there); stops counting past limit.
  Integer WordTailWidth(TRFFormattingState& st, int from, Integer limit);
  void StartNewLine(TRFFormattingState& st, int itemNo, bool trimTrailingSpace);
  void AddVisibleHyphen(TRFFormattingState& st);
  void BeginLine(TRFFormattingState& st, TRFDrawLineInfo* piece, Integer ascent);
  void RaiseLineAscent(TRFFormattingState& st, Integer ascent);
  void FinishLine(TRFFormattingState& st, bool lastLineOfPara);
  TRFPieceDirections PieceDirections(int drawIndex, bool paraRTL);
  void ReorderLine(int first, int last, TParaInfo* para, bool paraRTL);
  void SettleTab(TRFFormattingState& st);
  void FormatText(TRFFormattingState& st, int itemNo);
  void FormatInline(TRFFormattingState& st, int itemNo);
  void FormatWholeLine(TRFFormattingState& st, int itemNo);
  void MeasureWholeLine(TRFFormattingState& st, TCustomRFItemInfo* item, TRFDrawLineInfo* d);
  void InsertDrawItem(TRFFormattingState& st, TRFDrawLineInfo* d);
  void AddJump(const TRFDrawLineInfo* d, int drawIndex, int id, TCursor cursor, TRFList* list = nullptr);
  bool FollowsMarker(int itemNo);
  Integer GetLineIndents(int itemNo);
  Integer ItemMinWidth(int itemNo, TCanvas* canvas);
  void DrawSoftPageBreaks(TCanvas* canvas, int first, Integer docBottom, Integer xs, Integer ys);
  void PaintNonTextItem(TCanvas* canvas, int drawIndex, bool selected, Integer xs, Integer ys, Integer xShift,
                        Integer yShift, bool showSpecial);
  Integer TextItemWidth(int itemNo, TCanvas* canvas);
  // The minimal width of the line that item lineStart begins, over its items first..last.
  Integer LineMinWidth(int lineStart, int first, int last, TCanvas* canvas);
  Integer CalculateMinWidth(int first, int last, TCanvas* canvas);
  Integer PlaceLineAlignedItems(TRFFormattingState& st, int first, int last, bool exact);
  void MeasureForDocument(TRFFormattingState& st, TCustomRFItemInfo* item, TRFDrawLineInfo* d, Integer& descent,
                          Integer& xShift);
  Integer InlineVShift(TRFFormattingState& st, TCustomRFItemInfo* item, const TRFDrawLineInfo* d);
  // The list level of the paragraph whose first item is firstParaItemNo; none outside a list.
  TRFListLevel* ParaListLevel(int firstParaItemNo);
  Integer TextExtent(TCanvas* canvas, const AnsiString& text, bool unicode);
  // Text of the item as shown (capitals, soft hyphens taking no room); a soft hyphen ending a wrapped line
  // stays and shows.
  AnsiString ShownText(const TCustomRFItemInfo* item, const AnsiString& text, bool atLineEnd);
  // Soft hyphens are shown as marks with the special characters.
  bool SoftHyphensShown();
  // While painting: the width of text on the reference canvas in the drawing canvas's font, when there is one.
  Integer PaintExtent(TCanvas* canvas, const AnsiString& text, bool unicode);
  TCanvas* refCanvas_ = nullptr;
  void PaintItemAsImage(TCanvas* canvas, Integer x, Integer y, const TRFDrawLineInfo* d, TCustomRFItemInfo* item);
  // Painting: the base draw state and the selection band of the line being painted.
  TRFTextDrawStates paintState_ = 0;
  struct {
    bool Used = false;
    Integer Top = 0, Bottom = 0;
  } band_;
  void PaintParaBacks(TCanvas* canvas, int first, Integer docBottom, Integer xs, Integer ys);
  TRect GetCharRangeRect(TCanvas* canvas, int drawIndex, int from, int to);
  void PaintWordPainters(TCanvas* canvas, int first, int last, Integer xs, Integer ys);
  void DrawParaMark(TCanvas* canvas, int drawIndex, Integer styleNo, Integer xs, Integer ys);
  void DrawTextPart(TCanvas* canvas, int drawIndex, Integer x, Integer xs, Integer ys, const AnsiString& text,
                    bool selected, bool firstPart, int startOffset);
  bool DrawSelectedPlacedText(TCanvas* canvas, int drawIndex, int from, int to, Integer xs, Integer ys);
};

}  // namespace qz
