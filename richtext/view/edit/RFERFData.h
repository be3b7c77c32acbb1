// The document of the editor: the caret on one formatted line, the current text and paragraph styles, the
// undo and redo lists, and the undoable primitives through which every edit changes the items.
#pragma once

#include "platform/classes/Collections.h"
#include "richtext/model/RFTextRun.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/edit/RFResize.h"
#include "richtext/view/edit/RFUndo.h"

#include <functional>
#include <set>

namespace qz {

class TCustomRichFlowEdit;

// Enter in an empty bulleted paragraph keeps the bullet (false: the bullet goes first).
extern bool EnterKeepsEmptyListItem;

// One caret position of the caret's line: drawn at X + XShift - 1.
class TRFCharPos : public TCollectionItem {
  QZ_CLASS(TRFCharPos, TCollectionItem)

 public:
  explicit TRFCharPos(TCollection* collection) : TCollectionItem(collection) {}
  Integer X = 0;
  Integer DrawIndex = -1;
  Integer Offset = -1;
  Integer XShift = 0;
  void Assign(TPersistent* source) override;
};

class TRFCharPosCollection : public TCollection {
  QZ_CLASS(TRFCharPosCollection, TCollection)

 public:
  TRFCharPosCollection() : TCollection(TRFCharPos::StaticClass()) {}
  TRFCharPos* Add() { return static_cast<TRFCharPos*>(TCollection::Add()); }
  TRFCharPos* Get(int index) const { return static_cast<TRFCharPos*>(Items(index)); }
};

// Document states of the editing data.
// dsKeepOnKillFocus: set on the outermost document while a cell editor takes the focus; the editors losing it
// keep their state.
enum TRFEditDataState {
  dsTakeStylesFromCaret = 24, dsInsertingText = 25, dsCommittingInplaceUndo = 26, dsKeepOnKillFocus = 27
};

constexpr Integer MaxCaretHeight = 1000;
// The window timer of the self-drawn caret.
constexpr UINT_PTR CustomCaretTimer = 3;

// Control flag: dragging and resizing are allowed in a read-only editor.
constexpr TRFDocumentFlags dfReadOnlyDragResize = 512;

class TRFEditRFData : public TRichFlowRFData {
  QZ_CLASS(TRFEditRFData, TRichFlowRFData)

 public:
  explicit TRFEditRFData(TCustomRichFlowEdit* editor);
  ~TRFEditRFData() override;

  Integer LastAutoTextStyleNo = 0;
  TRFTag CurTag;
  Integer CurTextStyleNo = 0;
  Integer CurParaStyleNo = 0;
  TOwned<TRFUndoList> UndoList;
  TOwned<TRFRedoList> RedoList;
  Byte UndoState = 0;
  int CaretDrawItemNo = -1;
  int CaretPosIndex = -1;
  TOwned<TRFCharPosCollection> CharEnds;
  Integer CaretHeight = 0;
  // The self-drawn caret (the editor's CustomCaretInterval above 0): where it paints, and the pixels under
  // it while it is drawn.
  bool CaretTimerActive = false;
  TRect CaretRect{};
  TPoint CaretBackgroundPos{};
  TOwned<TBitmap> CaretBackground;
  void StartCustomCaretTimer();
  void StopCustomCaretTimer();
  void RestartCustomCaretTimer();
  void DrawCustomCaret();
  void RestoreCaretBackground();
  void FreeCaretBackground() { CaretBackground.reset(); }
  void PaintBuffered() override;

  TCustomRichFlowEdit* Editor() const;
  // The editor is going away: the document no longer tells it anything.
  void DetachEditor() { editor_ = nullptr; }

  void Clear() override;
  void ClearTemporal() override;
  // Tells the editor's live spelling the item at the caret.
  void LiveSpellingCheckCurrent() override;
  void Format(bool keepScrollPosition, bool force, int reformatFlag, int resizeFlag, bool onlyTail, TCanvas* canvas,
              int depth = 0, bool noScroll = false) override;
  void EnsureNotEmpty();
  bool IsEmpty() const { return DrawItems()->Count() == 0; }

  // The caret.
  int GetCurItemNo();
  int GetOffsetInCurItem();
  // The item offset of caret position posIndex of CharEnds.
  int CharEndOffset(int posIndex) const;
  void GetLinearSelectionBounds(int& startItemNo, int& startOffs, int& endItemNo, int& endOffs) override;
  void BuildCharEnds(int offsHint);
  void ChangeCaret(bool recreate, bool makeVisible, bool updateResizer, bool keepStyles);
  // Collapses the selection and puts the caret at an item position.
  void SetCaretAt(int itemNo, int offs, bool makeVisible);
  void SetCurTextStyleNo(Integer no);
  void SetCurParaStyleNo(Integer no);
  Integer GetActualCurTextStyleNo() { return GetActualStyleForPara(CurTextStyleNo, CurParaStyleNo); }
  // Unicode text as item text of the current text style, which gives way, when it cannot hold the text, to the
  // style sheet's default Unicode style, else to a Unicode copy of itself (TextForStyle). Every insertion of
  // text crosses it: typed, composed, pasted, dropped, read from a file, inserted by a call.
  AnsiString CurStyleText(std::u16string_view text);
  // Unicode runs read from RTF keep their characters, in a Unicode style where needed.
  bool KeepsUnicodeText() override { return true; }
  void Change(bool clearRedo);
  void Changed() { Change(true); }
  void ReleaseCurTag() { CurTag = {}; }
  void TakeCurTagFromCaret();

  // Caret movement; the Boolean answers say the caret is at the document's edge and did not move.
  bool IsCaretAtLineStart() const { return CaretPosIndex == 0; }
  bool IsCaretAtLineEnd() const { return CaretPosIndex == CharEnds->Count() - 1; }
  bool CaretLeft(bool shift, bool ctrl);
  bool CaretRight(bool shift, bool ctrl);
  // Up and Down: the next line up or down at the caret's x.
  bool CaretUp(bool shift, bool ctrl);
  bool CaretDown(bool shift, bool ctrl);
  // Shift with an arrow goes to the item holding a partial selection (true when there is one).
  bool PassKeyToPartialSelection(bool shift, Word key);
  // The item of the draw item takes the arriving caret (x from the draw item's left).
  bool ItemTakesCaret(int drawIndex, int direction, Integer x);
  bool XInDrawItem(int drawIndex, Integer x) const;
  // Ctrl+Up: the paragraph's start, or the previous paragraph's when already at a line start; Ctrl+Down:
  // the next paragraph's start, or the document's end.
  void CaretToParaStart();
  void CaretToNextParaStart();
  // Selecting by paragraphs: the previous paragraph's start, the next paragraph's end.
  void CaretToPrevParaStart();
  void CaretToNextParaEnd();
  // Shift with a caret key: the selection starts at the caret before the move and ends at it after.
  void StartSelectionAtCaret();
  void ExtendSelectionToCaret();
  void CaretHome(bool wholeDocument);
  void CaretEnd(bool wholeDocument);
  void CaretPageUp();
  void CaretPageDown();

  // Deleting: the Backspace key at the caret (one character, or with byWord the word before it, joining
  // paragraphs, emptying items).
  void BackspaceKey(bool byWord = false);
  // Whether Backspace (forward: Delete) at the caret only takes characters out of the text of an item, which
  // stays: live spelling then keeps its place and learns of the deletion.
  bool KeyDeletesInsideText(bool forward, bool byWord);
  // Whether the selection may be deleted under the protection of styles and read-only paragraphs.
  bool CanDelete();
  // Deletes the selection as one undo group; false (a beep) when refused.
  bool DeleteSelection();
  // The Delete key at the caret: the character after it, or the next paragraph joined to this one.
  void DeleteKey();
  // Before an item goes: its persistent checkpoint moves to the next item of the paragraph (not with
  // backward) or the previous one; false when it has nowhere to go.
  bool SavePersistentCheckpoint(int itemNo, bool backward);

  // Enter (a new paragraph) and Shift+Enter (lineBreak: a new line in the paragraph); false when refused.
  // A bulleted paragraph's marker is copied to the new paragraph; at a line's end the styles' next styles
  // become the current ones. repeat: the second call after an empty list item lost its bullet.
  bool EnterKey(bool lineBreak, bool repeat = false);
  // Copies the list marker that begins from's paragraph to the position to (recorded); false without one.
  bool CopyListMarker(int from, int to, bool& fullReformat);

  // Gives the selected text (with wholeParas its whole paragraphs) the styles the editor's conversion
  // answers (one undo group); without a selection only the current style changes, and an empty item at the
  // caret takes it. Modes: 1 a style number, 3 the conversion event, 5 a style template.
  void ApplyTextStyle(Integer userData, int mode = 1, bool wholeParas = false);
  // The selected paragraphs (or the caret's) take a paragraph style (mode 0) or what the conversion
  // answers for each (2 the conversion event, 4 a template); the caller opens the undo group.
  void ApplyParaStyle(Integer paraNoOrUserData, int mode);
  // The item's style as the running conversion answers it, with its text converted between ANSI and
  // Unicode when the styles differ in that; non-text items apply the conversion to themselves.
  void ConvertItemStyle(int itemNo);
  // The running conversion over the range (ordered bounds): text items split where it starts and ends.
  void ConvertRangeStyles(int first, int firstOffs, int last, int lastOffs);
  // The selection's anchor and caret as linear positions, taken before a conversion and restored after it.
  struct TLinearSelection {
    bool exists = false;
    int anchor = 0, caret = 0;
  };
  TLinearSelection LinearSelection();
  bool RestoreLinearSelection(const TLinearSelection& selection);
  // Undoes the records of the last undo group from `first` on without keeping them for redo; the group
  // stays as it was before them (a group left empty goes outside group mode), the caret goes to caretItem.
  void TakeBackRecordsFrom(int first, int caretItem, int caretOffset);
  // Raw text of oldStyleNo as text of newStyleNo, or of a Unicode copy of it where newStyleNo cannot hold it
  // (TextForStyle); unchanged between styles of one encoding.
  TRFStyledText ConvertTextForStyle(const AnsiString& text, Integer oldStyleNo, Integer newStyleNo, Integer paraNo);

  // Hyperlinks active (read-only editor) or not.
  virtual void EnableJumps(bool force);
  virtual void DisableJumps();
  // RTF and HTML are written with the hyperlinks numbered (active for the time of the save).
  using TRichFlowRFData::SaveRTFToStream;
  bool SaveRTFToStream(TStream* stream, bool selectionOnly, TColor color, TCustomRFData* header = nullptr,
                       TCustomRFData* footer = nullptr) override;
  bool SaveHTMLToStream(TStream* stream, std::string_view path, const AnsiString& title, TRFHTMLSaveOptions options,
                        TColor color, int left, int top, int right, int bottom, std::string_view imagesPrefix = {},
                        TRFBackground* background = nullptr) override;
  bool SaveHTMLToStreamEx(TStream* stream, std::string_view path, const AnsiString& title,
                          std::string_view imagesPrefix, std::string_view externalCSS, std::string_view extraStyles,
                          std::string_view checkpointPrefix, TRFHTMLSaveOptions options, TColor color,
                          TColor& currentColor, int left, int top, int right, int bottom,
                          TRFBackground* background = nullptr) override;

  // Resizing items and drag and drop.
  TControl* ResizingControl = nullptr;
  // The item when the selection covers exactly one whole item, else -1.
  int GetSingleSelectedItem();
  // The item that gets resize grips: the one selected resizable item of a paragraph that may change, in an
  // editor that allows resizing; -1 when none.
  int GetResizableSelectedItem();
  // The resize a drag of the grips asks for: one undo group.
  void ResizeItem(int itemNo, Integer width, Integer height);
  // Sets an inserted control's size; "Can't get or set this kind of information for this item" for others.
  void ResizeControl(int itemNo, Integer width, Integer height, bool reformat);
  // The grips of the one resizable selected item; CheckResizer makes them anew when the selection or the
  // item's draw item changed.
  TOwned<TRFItemResizer> Resizer;
  void UpdateResizer();
  void CheckResizer();
  // The mouse on the grips, in client coordinates: a press on a grip starts a resize drag, a move shows the
  // dragged frame (over a grip the grip's cursor), the release resizes the item; true when taken.
  bool ResizerMouseDown(Integer x, Integer y);
  bool ResizerMouseMove(TShiftState shift, Integer x, Integer y);
  bool ResizerMouseUp(TShiftState shift, Integer x, Integer y);
  // Ends a resize drag without a change; false when none runs.
  bool CancelResize();
  // A press and a release on the same draw item of a resizable item, with nothing selected, select it.
  void ClickSelect(int pressDrawItem, Integer x, Integer y);
  // The draw item under a point of the client area (strict), -1 for none.
  int DrawItemAt(Integer x, Integer y);
  // The caret goes to the selection's moving end (off a list marker) and the grips follow the selection.
  void AfterSelectionChange(bool makeVisible) override;
  TRFDragDropCaretInfo* GetDragDropCaretInfo() override;
  void AddDragDropCaretInfoRef();
  void ReleaseDragDropCaretInfo();
  int DragDropCaretRefCount() const { return dragDropCaretRefs_; }
  bool InitDragging(IDropSource*& dropSource, DWORD& okEffects) override;

  // Undo groups.
  TRFUndoList* GetUndoDest();
  // With commit, what an open cell editor recorded goes into this document's lists first.
  bool BeginUndoSequence(Byte groupType, bool commit);
  bool BeginNamedUndoSequence(Byte groupType, const AnsiString& caption, bool commit);
  // The item holding an in-place editor (through its selection, else as the edited one) hands over the
  // editor's undo and redo groups.
  void CommitInplaceUndo();
  bool BeginRedoSequence(Byte groupType, const AnsiString& caption);
  void SetUndoGroupMode(bool on) { UndoList->ChangeGroupMode(on); }

  // The undoable primitives.
  void Do_DeleteItem(int itemNo, bool& fullReformat);
  void Do_DeleteItems(int first, int last, bool& fullReformat);
  void Do_DeleteSubstring(int itemNo, int index, int count);
  void Do_InsertItem(int itemNo, AnsiString& text, TCustomRFItemInfo* item, bool reattach, bool& fullReformat);
  void Do_InsertItems(int itemNo, TRFItemList* list, bool& fullReformat, bool reattach);
  TRFUndoInsertItemsInfo* Do_InsertItemsStart(int itemNo, int count);
  void Do_InsertItemsFinish(int itemNo, int count, bool& fullReformat, TRFUndoInsertItemsInfo* info);
  void Do_InsertSubstring(int itemNo, int index, const AnsiString& text);
  void Do_ChangeText(int itemNo, const AnsiString& newText);
  void Do_NewLine(int itemNo, bool sameAsPrev, bool& fullReformat, Integer paraNo);
  void Do_BR(int itemNo, bool br, bool& fullReformat);
  void Do_PageBreak(int itemNo, bool pageBreak);
  bool Do_Para(int first, int last, Integer paraNo, bool& fullReformat);
  bool Do_ParaList(int first, TRFIntegerList* list, bool& fullReformat);
  void Do_StyleNo(int itemNo, Integer styleNo);
  void Do_AssociatedTextStyleNo(int itemNo, Integer styleNo);
  void Do_Tag(int itemNo, const TRFTag& tag, bool assignAsIs);
  // The editor's item text edit event for item itemNo, whose text was oldText; the tag and style it gives
  // are applied (after opening a group of groupType, unless rfutNone); true when the item changed.
  bool DoItemTextEdit(const AnsiString& oldText, int itemNo);
  bool DoItemTextEditEx(const AnsiString& oldText, int itemNo, Byte groupType);
  // Do_DeleteSubstring and Do_Concate followed by the item text edit event; CutItemText answers whether the
  // event changed the item.
  bool CutItemText(int itemNo, int index, int count);
  void ConcateItems(int itemNo);
  void Do_AddCP(int itemNo, TRFCPInfo* checkpoint);
  void Do_DeleteCP(int itemNo);
  void Do_MoveCP(int from, int to);
  void Do_Concate(int itemNo);
  void Do_ExtraIntProperty(int itemNo, TRFExtraItemProperty prop, Integer value);
  void Do_ExtraStrProperty(int itemNo, TRFExtraItemStrProperty prop, const AnsiString& value);
  // Published properties of the item, or of target when given, by name; the record (of recordClass, nil
  // without undo or without a change) is returned for the caller to complete.
  TRFUndoModifyItemProps* Do_ModifyItemIntProperty(int itemNo, TObject* target, const AnsiString& propName,
                                                   Integer value, bool changesSize, bool changesWidth,
                                                   TClass recordClass);
  TRFUndoModifyItemProps* Do_ModifyItemStrProperty(int itemNo, TObject* target, const AnsiString& propName,
                                                   const AnsiString& value, TClass recordClass);
  // The properties are set from the last to the first.
  TRFUndoModifyItemProps* Do_ModifyItemIntProperties(int itemNo, TObject* target,
                                                     const std::vector<std::pair<AnsiString, Integer>>& props,
                                                     bool changesSize, bool changesWidth, TClass recordClass);
  void Do_ModifyTerminator(int itemNo, bool isOpening);
  void Do_ReformateRange(int itemNo, int rangeEnd, bool rootFormat);
  void Do_Resize(int itemNo, Integer width, Integer height, bool reformat);

  // Inserting at the caret.
  TCustomRFItemInfo* CreateTextItem(const TRFTag& tag, Integer paraNo, bool lineBreak, bool continuesLine,
                                    Integer styleNo);
  TCustomRFItemInfo* CopyTextItem(const TCustomRFItemInfo* source);
  // Puts the item at the caret, splitting the text item there (both halves reported to the item text edit
  // event with notifyTextEdit); false (the item freed and nil) when refused.
  bool InsertItemAtCaret(TCustomRFItemInfo*& item, AnsiString& text, bool newPara, bool& fullReformat,
                         int& itemsAdded, int& itemNo, bool notifyTextEdit);
  // InsertItemAtCaret, reformatting and the caret before or after the item; false (a beep) when refused.
  bool InsertItem(TCustomRFItemInfo* item, AnsiString& text, bool caretBefore);
  bool InsertTextItem(AnsiString& text, bool caretBefore, Integer styleNo);
  // Typed characters in the encoding of the current text style.
  void InsertText(const AnsiString& text);
  // One typed character in the keyboard's code page, in the current text style or one that holds it
  // (CurStyleText); a double-byte lead byte of the keyboard's code page waits (in this editor) for the byte
  // after it.
  void InsertChar(char ch);
  // Runs of text with line and paragraph breaks at the caret: ANSI text in the system's code page, and
  // raw UTF-16 (an odd byte length raises "Can't perform Unicode operation"; the text between the breaks goes
  // through CurStyleText). With tag every item takes a copy of it. The caller opens the undo group.
  void InsertTextLines(const AnsiString& text, bool takeCurTag, bool caretBefore);
  void InsertTextLinesW(const AnsiString& text, bool takeCurTag, bool caretBefore, const TRFTag* tag = nullptr);
  // The rest of the stream as ANSI text (from the OEM code page with oem); false on a read error.
  bool InsertTextFromStream(TStream* stream, bool oem, bool takeCurTag);
  // A text file, or the rest of the stream it was opened as: with oem as above; otherwise read as rfconvert
  // reads one (RFTextFileText: UTF-16 after its mark, UTF-8 or Windows-1252, zero characters as "?") and
  // inserted as Unicode text (InsertTextLinesW: its breaks, and a Unicode style where the current one cannot
  // hold it).
  bool InsertTextFromFile(const AnsiString& fileName, bool oem, bool takeCurTag);
  bool InsertTextFileFromStream(TStream* stream, bool oem, bool takeCurTag);
  // RFF or RTF read at the caret; false (a beep, the document unchanged) when the reader rejects the stream.
  // The caller opens the undo group. An empty rest of an RTF stream inserts nothing and answers true.
  bool InsertRFFFromStream(TStream* stream);
  bool InsertRTFFromStream(TStream* stream);
  bool InsertItemObject(int& index, const AnsiString& text, TCustomRFItemInfo* item) override;
  bool InsertedByReader = false;

  // Supporting operations.
  bool SetParaNoRange(int first, int last, Integer paraNo, bool& fullReformat);
  int GetLastParaItem(int itemNo) const;
  void AfterItemTextChange(int itemNo, int offset, bool clearSpelling);
  // What an edit of some paragraphs may renumber: the numbered lists of their markers and the (lower-case)
  // names of their sequences, with the marker and sequence list positions to search after, and the last
  // item of the paragraphs.
  struct TRFNumbering {
    std::vector<Integer> ListNos;
    std::set<AnsiString> SeqNames;
    int MarkerIndex = -1, SeqIndex = -1, LastItemNo = -1;
    bool Empty() const { return ListNos.empty() && SeqNames.empty(); }
  };
  // The paragraphs around first..last; the list positions are those of their last marker and sequence, or
  // just before their first ones with firstOnly (before a deletion).
  TRFNumbering CollectListsAndSequences(int first, int last, bool firstOnly);
  // Formats again (recorded, so undo and redo do too) the paragraphs after afterItemNo up to the last marker
  // or sequence field whose number the edit changed; the whole root document when that one sits in another
  // document.
  void RenumberListsAndSequences(const TRFNumbering& numbering, int afterItemNo);
  void UpdateListsAfterEdit(int first, int last);
  // Whether a break at the caret (at the start or end of item i) would part items that stick together.
  bool BreakSticks(int i, bool atStart, bool atEnd, bool lineStart, bool lineEnd);
  // The position in the item's ANSI text, where live spelling's marks are, of a character offset: there a
  // surrogate pair is one character and a letter with its combining mark one composed letter.
  int SpellingOffset(int itemNo, int offset);
  // Live spelling learns of a character typed at offset of the item.
  void TellSpellingCharTyped(int itemNo, int offset);
  // Live spelling learns that the item's ANSI text lost the positions from to before to (SpellingOffset
  // before the deletion).
  void TellSpellingCharsDeleted(int itemNo, int from, int to);
  // On while a typed character asks whether the change may begin: live spelling keeps its position.
  bool Typing = false;
  void ReformatRange(bool full, int firstDrawItemNo, int itemCountDelta, int lastDrawItemNo);
  void ReformatFromItem(bool fullReformat, bool keepSel, bool showCaret, int itemNo, bool noScroll);
  void GetItemMinWidth(int itemNo, Integer& width) { width = CalculateMinItemWidth(itemNo); }
  void ReformatItem(int itemNo, Integer prevWidth);
  // The full-reformat rule for a range whose minimal width was oldWidth.
  bool WidthChangeNeedsFull(Integer oldWidth, Integer newWidth) const;
  // Sounds when the style sheet asks for sounds.
  void Beep();

 private:
  // The drag-and-drop caret record is this document's: the main one of the outermost editor.
  bool KeepsDragDropCaret();
  TCustomRichFlowEdit* editor_;
  std::unique_ptr<TRFDragDropCaretInfo> dragDropCaretInfo_;
  int dragDropCaretRefs_ = 0;
  // The reader's first item goes to the caret; what it gave.
  bool readingAtCaret_ = false, readerFull_ = false;
  bool committingInplaceUndo_ = false;
  char pendingLeadByte_ = 0;
  bool resizeFrameShown_ = false;
  void ToggleResizeFrame();
  void PaintResizer();
  template <class TSave>
  bool SaveWithJumps(const TSave& save);
  int readerFirst_ = -1, readerFirstAdded_ = 0;
  void AddCaretPos(Integer x, int drawIndex, int offset, Integer xShift, bool isCaret);
  int CaretItemNo();
  bool TypedItemRetagged(int i, int k, const AnsiString& ch);
  int StyleSourceItemNo(int caretItemNo);
  void ShowCaretItem(bool keepStyles);
  void TakeTextStyleFrom(TCustomRFItemInfo* item);
  // Answers the x of the piece's end.
  Integer AddTextPositions(int d, int offsHint, bool caretHere);
  void AddPlacedPositions(int d, const std::vector<int>& placed, bool lineStart, int offsHint, bool caretHere,
                          bool caretAfter);
  bool CaretValid() const {
    return CaretDrawItemNo >= 0 && CaretPosIndex >= 0 && CaretPosIndex < CharEnds->Count();
  }
  void TakeLineStart(TCustomRFItemInfo* item, int itemNo);
  // widthKnown: the caller has applied the width rule to the changed item.
  void ReformatAround(bool full, int drawItemNo, int itemsAdded, int lastDrawItemNo = -1, bool widthKnown = false);
  // The last draw item of the paragraph that holds the item.
  int LastParaDrawItem(int itemNo) const;
  void NewItemForText(const AnsiString& text);
  bool FollowsMarker(int itemNo) const;
  // Enter at the start (before) or end of a line: an empty item before or after item i; answers the item
  // that begins the line after the break.
  int BreakAtLineBoundary(int i, bool before, bool lineBreak, bool readOnly, bool& full);
  // Puts the caret into another draw item at a draw item offset, stepping over a list marker.
  void MoveCaretTo(int drawItemNo, int offs, bool forward);
  // The characters of a text item from start on become an item of the style.
  void ConvertItemTail(int itemNo, int start, Integer styleNo);
  // The running style operation.
  struct {
    Integer UserData = 0;
    int Mode = 0;
    bool WholeParas = false;
  } conversion_;
  Integer ConvertStyle(Integer styleNo, Integer paraNo, Integer userData, bool appliedToText, bool wholeParas);
  Integer ConvertedItemStyle(int itemNo);
  bool IsUnicodeStyle(Integer styleNo);
  bool ClearsTagOnStyle() const;
  // Joins what can be joined among the items first..last; answers how many items went.
  int JoinTextItems(int first, int last);
  bool DrawItemStartsPara(int drawItemNo) const;
  // Paragraph selection mode with a selection across a paragraph start: Shift moves by paragraphs.
  bool ParagraphSelectionSpansParaStart();
  // The step of Page Up and Page Down: half the window, at least one pixel.
  Integer PageStep() const;
  // Puts the caret at an item position, keeping the selection.
  void PlaceCaret(int itemNo, int offs);
  // Whether a word move stops between the characters p - 1 and p; afterSpace: also after spaces.
  bool WordStop(const TCustomRFItemInfo* item, int p, bool afterSpace);
  // How many characters Backspace removes that end at character index of a text item: the word part with
  // byWord, else the whole character (both halves of a surrogate pair).
  int CharsToDelete(const TCustomRFItemInfo* item, int index, bool byWord);
  // The characters Backspace at offs takes out of the text of the item, which stays; 0 when it removes or
  // joins items instead.
  int CharsDeletedInText(int itemNo, int offs, bool byWord);
  // The selection's bounds, the first before the last.
  void GetOrderedSelectionBounds(int& first, int& firstOffs, int& last, int& lastOffs) const;
  bool HasPersistentCP(int itemNo) const {
    return GetItem(itemNo)->Checkpoint && GetItem(itemNo)->Checkpoint->Persistent;
  }
  bool ParaHasPersistentCP(int itemNo) const;
  // Deletes the list marker; the item behind it starts the paragraph. False when the marker may not go.
  bool DeleteListMarker(int markerNo, bool& fullReformat, TRFNumbering& numbering);
  // Delete at the end of a paragraph whose successor begins with a list marker: the marker goes and the
  // paragraph is joined to this one.
  void DeleteMarkerOfNextPara(int i, int n);
  void SaveSelectedCheckpoint(int first, int firstOffs, int last, int lastOffs);
  // Whether a selected part from..to of the item may go.
  bool CanDeletePart(int itemNo, int from, int to);
  // Deletes the selected head of the last item, the items between and the tail of the first; answers
  // whether a rest of the last item survives.
  bool DeleteSelectedParts(int first, int firstOffs, int last, int lastOffs, bool& fullReformat);
  // Deletes the first item wholly selected; answers the caret position.
  void DeleteWholeFirst(int first, bool lastRest, bool& fullReformat, int& caretItem, int& caretOffs);
  void InsertTextPieces(std::vector<TRFTextPiece>& pieces, bool takeCurTag, bool caretBefore, const TRFTag* tag);
  // Joins the inserted items first..last to their neighbours; the caret offset in last follows.
  void MergeAfterInsert(int& first, int& last, int& lastOffs, int& itemsAdded);
  // Reads into a document at an index, answering success.
  using TReadAt = std::function<bool(TCustomRFData* data, int& index)>;
  bool Readable(TStream* stream, const TReadAt& read);
  bool ReadAtCaret(TStream* stream, const TReadAt& read);
  // The caret item and whether the caret is after its content (where inserted items go).
  int InsertionIndex();
  TRFItemOptions ItemOptions(const TCustomRFItemInfo* item) const { return item->IsUnicode() ? rfioUnicode : 0; }
  TRFUndoModifyItemProps* NewPropRecord(int itemNo, TObject* target, bool changesSize, bool changesWidth,
                                        TClass recordClass);
  // Sets a published property between the item's notifications.
  void SetItemProp(int itemNo, TObject* target, const AnsiString& propName, const Variant& value);
  template <class T>
  T* NewRecord(TRFUndoList* dest, Byte kind, int itemNo);
};

}  // namespace qz
