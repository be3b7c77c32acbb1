// The rich text editor: the viewer with editing data, read-only and change control, current styles and the
// undo entry points.
#pragma once

#include "richtext/view/control/RichFlow.h"
#include "richtext/view/edit/RFERFData.h"

#include <vector>

namespace qz {

class TCustomRichFlowEdit;
class TRFDropTarget;
using TRFItemResizeEvent =
    TMethodEvent<void(TCustomRichFlowEdit* Sender, TCustomRFFormattedData* RFData, int ItemNo, int Val1, int Val2)>;

// Formats a drop may bring.
enum TRFDragDropFormat { rfddRFF, rfddRTF, rfddText, rfddUnicodeText, rfddBitmap, rfddMetafile, rfddURL, rfddFiles };
QZ_ENUM_INFO(TRFDragDropFormat, "rfddRFF", "rfddRTF", "rfddText", "rfddUnicodeText", "rfddBitmap", "rfddMetafile",
             "rfddURL", "rfddFiles")
using TRFDragDropFormats = TSet<TRFDragDropFormat>;

enum TRFEditorOption {
  rfoClearTagOnStyleApp, rfoCtrlJumps, rfoDoNotWantReturns, rfoDoNotWantShiftReturns, rfoWantTabs,
  rfoAutoSwitchLang, rfoHideReadOnlyCaret, rfoNoImageResize, rfoNoCaretHighlightJumps
};
QZ_ENUM_INFO(TRFEditorOption, "rfoClearTagOnStyleApp", "rfoCtrlJumps", "rfoDoNotWantReturns",
             "rfoDoNotWantShiftReturns", "rfoWantTabs", "rfoAutoSwitchLang", "rfoHideReadOnlyCaret",
             "rfoNoImageResize", "rfoNoCaretHighlightJumps")
using TRFEditorOptions = TSet<TRFEditorOption>;

class TCustomRichFlowEdit;
using TRFChangingEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, bool& CanEdit)>;

// Where the caret wanted to leave the document.
enum TRFGetOutDirection { rfgodLeft, rfgodUp, rfgodRight, rfgodDown, rfgodStart, rfgodEnd };
using TRFCaretGetOutEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, TRFGetOutDirection Direction)>;

using TRFPasteEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, bool& DoDefault)>;
// The text of an item was edited; the handler may give the item another tag or text style.
using TRFItemTextEditEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, const AnsiString& OldText,
                                               TCustomRFData* RFData, Integer ItemNo, TRFTag& NewTag,
                                               Integer& NewStyleNo)>;
using TRFDrawCustomCaretEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, TCanvas* Canvas, const TRect& Rect)>;
using TRFMeasureCustomCaretEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, TRect& Rect)>;
using TRFStyleConversionEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, Integer StyleNo, Integer UserData,
                                                  bool AppliedToText, Integer& NewStyleNo)>;

// A drop effect as the drop events see it; a set of them holds the effects the source allows.
enum TRFOleDropEffect { rfodeNone, rfodeCopy, rfodeMove, rfodeLink };
QZ_ENUM_INFO(TRFOleDropEffect, "rfodeNone", "rfodeCopy", "rfodeMove", "rfodeLink")
using TRFOleDropEffects = TSet<TRFOleDropEffect>;
using TRFOleDragEnterEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, IDataObject* DataObject, TShiftState Shift, Integer X, Integer Y,
                      TRFOleDropEffects PossibleDropEffects, TRFOleDropEffect& DropEffect)>;
using TRFOleDragOverEvent = TMethodEvent<void(TCustomRichFlow* Sender, TShiftState Shift, Integer X, Integer Y,
                                              TRFOleDropEffects PossibleDropEffects, TRFOleDropEffect& DropEffect)>;
using TRFOleDropEvent =
    TMethodEvent<void(TCustomRichFlow* Sender, IDataObject* DataObject, TShiftState Shift, Integer X, Integer Y,
                      TRFOleDropEffects PossibleDropEffects, TRFOleDropEffect& DropEffect, bool& DoDefault)>;
// What a handler of dropped files did with them (anything but none counts as a drop).
enum TRFDropFileAction { rfdfaNone, rfdfaInsert, rfdfaLink };
QZ_ENUM_INFO(TRFDropFileAction, "rfdfaNone", "rfdfaInsert", "rfdfaLink")
using TRFDropFilesEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, TStrings* Files,
                                            TRFDropFileAction& FileAction, bool& DoDefault)>;

// Posted to an editor whose cell editor has nothing to undo (redo): the cell editor goes, then the editor undoes.
// A cell's editor is such an editor too: the numbers are none of the cell editor's own messages.
constexpr UINT WM_RFUNDOOUTER = 0x0411, WM_RFREDOOUTER = 0x0412;

bool RFIsUndoShortCut(Word key, TShiftState shift);
bool RFIsRedoShortCut(Word key, TShiftState shift);

class TCustomRichFlowEdit : public TCustomRichFlow {
  QZ_CLASS(TCustomRichFlowEdit, TCustomRichFlow)

 public:
  explicit TCustomRichFlowEdit(TComponent* owner);
  ~TCustomRichFlowEdit() override;

  TRFEditorOptions EditorOptions{rfoCtrlJumps, rfoWantTabs};
  bool Modified = false;
  TNotifyEvent OnChange, OnCaretMove, OnCurTextStyleChanged, OnCurParaStyleChanged;
  TRFChangingEvent OnChanging;
  TRFItemResizeEvent OnItemResize;
  TRFDragDropFormats AcceptDragDropFormats{rfddRFF, rfddRTF, rfddText, rfddUnicodeText, rfddBitmap, rfddMetafile,
                                           rfddFiles};
  // Above 0: the caret is drawn by the editor itself, by OnDrawCustomCaret at this interval (milliseconds),
  // in the rectangle OnMeasureCustomCaret may change.
  Integer CustomCaretInterval = 0;
  TRFDrawCustomCaretEvent OnDrawCustomCaret;
  TRFMeasureCustomCaretEvent OnMeasureCustomCaret;
  // Read-only without the hyperlink and caret steps.
  void SetReadOnlyRaw(bool value) { readOnly_ = value; }
  // The editor takes only rftnNone: "Not supported in editor" for any other.
  void SetTabNavigation(TRFTabNavigationType value);
  // The viewer's properties and, from an editor, the editor's events but OnChange, OnChanging and OnCaretGetOut.
  void AssignProperties(TCustomRichFlow* source);
  // The text style actually used at the caret.
  Integer GetCurTextStyleNo() const { return EditData()->GetActualCurTextStyleNo(); }
  TCustomRFItemInfo* GetCurrentItem() const;
  // The editor of the innermost cell being edited in place; the editor itself without one.
  TCustomRichFlowEdit* InnermostEditor();
  // The cell editor open in this editor: it takes the editing operations while it is open; none without one.
  TCustomRichFlowEdit* InplaceEdit() const { return dynamic_cast<TCustomRichFlowEdit*>(InplaceEditor); }
  TCustomRichFlowEdit* RootEditor();
  TCustomRichFlow* EventSender() override { return RootEditor(); }
  // The root editor and each nested in-place editor repainted, with their child controls (not the in-place
  // editor) hidden and shown again.
  void RefreshAll();
  // The item's minimal width before a change, and after it the paragraph or the document formatted again.
  void BeginItemModify(int itemNo, Integer& width);
  void EndItemModify(int itemNo, Integer width);

  TRFEditRFData* EditData() const { return static_cast<TRFEditRFData*>(RFData()); }
  virtual void SetReadOnly(bool value);
  virtual bool ReadOnly() const { return readOnly_; }
  // Every editing operation asks first; a refusal beeps.
  virtual bool BeforeChange(bool allowPartialSelection);
  bool DoChanging();
  virtual void DoChange(bool clearRedo);
  // The smart popup button at the caret's item of the innermost editor.
  // Below the misspelt word at the innermost editor's caret; on a picture or another non-text item, the
  // text item after it on the same line.
  bool GetMisspellingPopupPoint(TPoint& point) override;
  void ShowSmartPopup() override;
  void DoCaretMove();
  void CurTextStyleChanged();
  void CurParaStyleChanged();

  Integer CurTextStyleNo() const { return EditData()->CurTextStyleNo; }
  void SetCurTextStyleNo(Integer value) { EditData()->SetCurTextStyleNo(value); }
  Integer CurParaStyleNo() const { return EditData()->CurParaStyleNo; }
  void SetCurParaStyleNo(Integer value) { EditData()->SetCurParaStyleNo(value); }
  int GetCurItemNo() const { return EditData()->GetCurItemNo(); }
  int GetOffsetInCurItem() const { return EditData()->GetOffsetInCurItem(); }

  // Inserting: the overall steps of every editing entry point around the document's insertion. Text
  // without breaks is typed into the caret's item; text with breaks goes in as InsertText(text, false). ANSI
  // text is in the system's code page, whatever the current text style's is.
  void InsertText(const AnsiString& text);
  bool InsertItem(TCustomRFItemInfo* item, const AnsiString& text);

  // Undo.
  Byte UndoAction() const { return EditData()->UndoList->CurrentUndoType(); }
  Byte RedoAction() const { return EditData()->RedoList->CurrentUndoType(); }
  virtual void Undo();
  virtual void Redo();
  bool BeginUndoGroup(Byte groupType);
  void SetUndoGroupMode(bool on) { EditData()->SetUndoGroupMode(on); }
  void ClearUndo();
  int UndoLimit() const { return EditData()->UndoList->MaxGroups; }
  void SetUndoLimit(int value) { EditData()->UndoList->MaxGroups = value; }

  // Keyboard and input methods.
  TRFCaretGetOutEvent OnCaretGetOut;
  // The style sheet's default Unicode style becomes the current text style unless that is a Unicode style.
  void SwitchToDefUnicodeStyle();
  // Types one character (one UTF-16 unit or a surrogate pair) at the caret in the current text style, or in a
  // Unicode style where that cannot hold it (TRFEditRFData::CurStyleText); a line or paragraph separator is
  // the break it stands for.
  void TypeUnicodeChar(std::u16string_view ch);
  // Whether Unicode text (raw UTF-16) goes in before the ANSI text offered with it: in a Unicode current text
  // style, and where the ANSI form, in the system's code page, loses a character. Either goes in through the
  // editing data's CurStyleText.
  bool UnicodeTextFirst(const AnsiString& raw);

  // Clipboard: cut, paste (RFF before RTF before the plain formats), deleting the selection.
  TRFPasteEvent OnPaste;
  TRFItemTextEditEvent OnItemTextEdit;
  void Cut();
  virtual void DeleteSelection();
  virtual bool CanPaste();
  // Whether the clipboard holds one of the formats the editor pastes (0: any of them); false while read-only.
  bool CanPasteFormat(UINT format);
  // Cut and Paste actions act on the editor; the others go to the viewer.
  bool ExecuteAction(TBasicAction* action) override;
  bool UpdateAction(TBasicAction* action) override;
  bool CanPasteRFF();
  bool CanPasteRTF();
  virtual void Paste();
  void PasteRFF();
  // Whether the clipboard held RTF that the import took.
  bool PasteRTF();
  void PasteText();
  void PasteTextW();
  void PasteBitmap(bool textAsName);
  // CF_METAFILEPICT; the picture item gets the metafile's size.
  void PasteMetafile(bool textAsName);
  bool PasteGraphicFiles(bool fileNamesAsNames, bool storeFileNames);
  // The folder of the page an "HTML Format" block came from (its SourceURL), else empty.
  AnsiString GetSourceURLBasePath();

  // Insertion at the caret, replacing the selection, as one undo group.
  bool BeginInsertion();
  void EndInsertion();
  // Text with line breaks (CR, LF, CR LF, LF CR, form feed) and tabs; raw: UTF-16 bytes.
  void InsertText(const AnsiString& text, bool option);
  void InsertTextW(const AnsiString& raw, bool option = false);
  bool InsertTextFromFile(const AnsiString& fileName);
  // A text as an item with the tag; a text with breaks as the items between them, each with a copy of it.
  bool InsertStringTag(const AnsiString& text, const TRFTag& tag);
  bool InsertStringWTag(const WideString& text, const TRFTag& tag);
  bool InsertTab();
  bool InsertPicture(const AnsiString& name, TGraphic* graphic, Byte vAlign);
  // False when the RFF or RTF was rejected (the document unchanged) or the change refused; RTF files and
  // pasted RTF take their folder as the base of relative pictures.
  bool InsertRFFFromStream(TStream* stream);
  bool InsertRFFFromFile(const AnsiString& fileName);
  bool InsertRTFFromStream(TStream* stream);
  bool InsertRTFFromFile(const AnsiString& fileName);

  // Item properties, page breaks and styles.
  void SetItemExtraIntProperty(int itemNo, TRFExtraItemProperty prop, Integer value, bool autoReformat);
  void SetItemExtraStrProperty(int itemNo, TRFExtraItemStrProperty prop, const AnsiString& value, bool autoReformat);
  void SetCurrentItemExtraStrProperty(TRFExtraItemStrProperty prop, const AnsiString& value, bool autoReformat);
  void RemoveCurrentPageBreak();
  // Style operations: every text (paragraph) style met in the selection is converted by the procedure the
  // operation sets; styles with rfprStyleProtect (rfpaoStyleProtect) keep their numbers.
  TRFStyleConversionEvent OnStyleConversion, OnParaStyleConversion;
  std::function<void(Integer styleNo, Integer paraNo, Integer userData, bool appliedToText, Integer& newStyleNo,
                     bool wholeParas)>
      StyleConversion;
  void ApplyTextStyle(Integer styleNo);
  void ApplyParaStyle(Integer paraNo);
  void ApplyStyleConversion(Integer userData);
  void ApplyParaStyleConversion(Integer userData);
  // A template (below 0: the reset of the style) applied to copies of the styles; the copies become the
  // equal styles of the sheet or new ones.
  void ApplyParaStyleTemplate(int templateNo);
  void ApplyTextStyleTemplate(int templateNo, bool option);

  // Drag and drop: the format a drag from this editor is best dropped back in (0: none). The events get
  // the root editor and its client coordinates.
  Word GetPreferredDragFormat();
  TRFOleDragEnterEvent OnOleDragEnter;
  TRFOleDragOverEvent OnOleDragOver;
  TRFOleDropEvent OnOleDrop;
  TNotifyEvent OnOleDragLeave;
  TRFDropFilesEvent OnDropFiles;

 protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  bool OleCanAcceptFormat(Word format) override;
  bool OleDragEnterHook(Integer x, Integer y) override;
  bool OleDragOverHook(Integer x, Integer y) override;
  void OleDragLeave() override;
  void CallOleDragEnterEvent(IDataObject* dataObject, DWORD keyState, POINT point, DWORD possibleEffects,
                             DWORD& effect) override;
  void CallOleDragOverEvent(DWORD keyState, POINT point, DWORD possibleEffects, DWORD& effect) override;
  DWORD OleDropHook(IDataObject* dataObject, bool move, DWORD keyState, POINT point, DWORD allowed) override;
  bool OleDragStartedHere() override;
  void ReleaseOleDropTarget() override { dropTarget_ = nullptr; }
  void CreateParams(TCreateParams& params) override;
  void VScrolled() override;
  void HScrolled() override;
  // The pixels under the self-drawn caret go back before the window's content moves.
  void BeforeScrolling() override { EditData()->RestoreCaretBackground(); }
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;
  // The root editor's soft page breaks go (repainting when there were any).
  void ClearSoftPageBreaks();

  TRichFlowRFData* CreateData() const override;
  void Dispatch(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  // The grips of a selected picture or control take the mouse first; a click on such an item selects it.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  bool readOnly_ = false;
  // The character of the key just handled was typed by its WM_KEYDOWN; its WM_CHAR is ignored.
  bool charInserted_ = false;
  void MoveCaretByKey(Word key, TShiftState shift);
  // False when the insertion was refused.
  bool InsertLines(const std::function<void()>& insert);
  bool InsertStringItems(const WideString& text, const TRFTag& tag);
  // The undo marks of the open insertions (BeginInsertion), the innermost last.
  std::vector<int> insertionMarks_;
  // Ends the group mode of the innermost insertion; answers whether it recorded anything.
  bool EndInsertionGroup();
  // The end of an operation: the change notification, or, when it changed nothing, only live spelling going on
  // where BeforeChange stopped it.
  void EndChange(bool changed);
  bool InsertFromStream(TStream* stream, bool rtf);
  void CaretGetOut(TRFGetOutDirection direction);
  bool IsCurTextStyleUnicode();
  void WMChar(TMessage& m) override;
  void WMUniChar(TMessage& m);
  void WMInputLangChange(TMessage& m);
  void WMImeStartComposition(TMessage& m);
  void WMImeComposition(TMessage& m);
  void Perform(bool redo);
  // Live spelling stands still while the document changes (keeping its place while typing) and goes on
  // afterwards, or starts with rflspOnChange; not while an undo group is open.
  void StopSpellingForChange();
  void ContinueSpellingAfterChange();
  // How often a change let live spelling go on (counted on the root editor): a change scope that closes
  // continues it only when its change did not.
  unsigned spellingContinued_ = 0;
  friend class TRFChangeScope;

  TRFDropTarget* dropTarget_ = nullptr;
  int pressDrawItem_ = -1;  // the draw item a left press fell on, for the click that selects an item
  // The drop in progress: the window stopped redrawing for it, its insertion began, where it began.
  bool dropRedrawStopped_ = false, dropBracketRedraw_ = false, dropInsertBegun_ = false, dropAtItemStart_ = false, dropAtTextItem_ = false;
  int dropItemNo_ = -1, dropOffs_ = 0;
  // The drop's first undo record in the last group (-1: none kept) and the caret when it began; whether it
  // turned group mode on, and whether it records with undo off (for its own take-back only).
  int dropUndoFrom_ = -1, dropUndoCaretItem_ = -1, dropUndoCaretOffs_ = 0;
  bool dropGroupMode_ = false, dropUndoOff_ = false;
  // Whether anything was dropped; chosen: the effect OnOleDrop chose (none without a choice).
  bool PerformDrop(IDataObject* dataObject, Word preferredFormat, bool move, DWORD keyState, POINT point,
                   DWORD allowed, TRFOleDropEffect& chosen);
  POINT RootClientPoint(POINT point);
  // The editor of this control (the root or a cell's editor in it) whose selection is being dragged.
  TCustomRichFlowEdit* DragSourceEditor();
  bool DropRFF(IDataObject* dataObject);
  bool DropRTF(IDataObject* dataObject);
  bool DropStream(TStream* stream, bool rtf);
  bool DropText(IDataObject* dataObject, Word preferredFormat);
  bool DropURL(IDataObject* dataObject);
  bool DropBitmap(IDataObject* dataObject, Word preferredFormat);
  bool DropMetafile(IDataObject* dataObject);
  bool DropFiles(IDataObject* dataObject);
  bool DropFile(const AnsiString& fileName);
  // Once per drop: one undo group and no redrawing; at the end the dropped content is selected.
  void BeginDropInsert();
  void EndDropInsert();
  // The drop's undo group, in group mode; recorded with undo off too, so that a drop that raises is taken back.
  // Its end answers whether the drop recorded anything; a group of its own left empty goes.
  void BeginDropUndoGroup();
  bool EndDropUndoGroup();
  // With undo off the drop's records go once the drop is done or taken back.
  void ForgetDropRecords();
  // A drop that raised: its records taken back (a move's deleted selection returns), the insertion, group
  // mode and redrawing ended, each once.
  void TakeBackDrop();
  void StopRedraw(bool stop);
};

class TRichFlowEdit : public TCustomRichFlowEdit {
  QZ_CLASS(TRichFlowEdit, TCustomRichFlowEdit)

 public:
  using TCustomRichFlowEdit::TCustomRichFlowEdit;

  static void Publish(TPublisher<TRichFlowEdit>& p);
};

}  // namespace qz
