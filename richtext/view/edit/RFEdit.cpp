/*
 * Turns keyboard, input method, clipboard and OLE drop input into undoable changes of the editing
 * data. An operation first goes to the open cell editor, if there is one; it then opens a change
 * scope or BeginInsertion, which may refuse, starts an undo group, calls the insertion or style
 * code of TRFEditRFData and ends with EndChange or DoChange. Group marks must be closed in the
 * reverse order of opening, also on exceptions. A drop runs through OleDropHook, PerformDrop and
 * the Drop methods, which share the drop fields that let TakeBackDrop restore the document.
 */
#include "richtext/view/edit/RFEdit.h"

#include "platform/classes/Streams.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Metafile.h"
#include "platform/controls/StdActns.h"
#include "platform/gui/DropFileList.h"
#include "platform/gui/Imm.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFDragDrop.h"
#include "richtext/view/control/RFLinear.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/rtf/RFRTFProps.h"
#include "richtext/view/edit/RFChangeScope.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace qz {

namespace {
// The clipboard formats the editor pastes.
std::array<UINT, 7> PasteFormats() {
  // Paste has its own order of preference; this order has no meaning, since CanPaste and
  // CanPasteFormat only search the list. A format added here makes the Paste action enabled, so
  // Paste needs a branch for it too.
  return {UINT(CF_TEXT), UINT(CF_UNICODETEXT), UINT(CF_BITMAP), UINT(CF_METAFILEPICT), UINT(CF_HDROP),
          UINT(CFRichTextFormat), UINT(CFRichFlowFormat)};
}

// An item of the document holds a selection inside itself (a table's selected cells); deleting it is the
// item's operation, every other change is refused while it lasts.
bool CellsSelected(TCustomRFData* data) {
  // Both tests are needed: the item may be known as the partially selected one while its own
  // selection is already gone.
  TCustomRFItemInfo* item = data->GetPartialSelectedItem();
  return item && item->HasPartialSelection();
}
}  // namespace

TCustomRichFlowEdit::TCustomRichFlowEdit(TComponent* owner) : TCustomRichFlow(owner) {
  SetCursor(crIBeam);
  LiveSpellingMode = rflspOnChange;
  // Hyperlinks start inactive, because a click in an editor places the caret. SetReadOnly and the
  // Ctrl key turn them on later through EnableJumps, and KeyDown reads the same dfUseJumps bit to
  // see whether that has happened.
  ControlFlags = static_cast<TRFDocumentFlags>((ControlFlags | dfEditorData) & ~(dfUseJumps | 8));
}

// The order matters: spelling stops while the documents it works on still exist, then the cell
// editor goes, and last the document drops its pointer to this editor. The base destructor runs
// after this body, when calls from the document could no longer reach a whole TCustomRichFlowEdit.
TCustomRichFlowEdit::~TCustomRichFlowEdit() {
  StopLiveSpelling();
  DestroyInplaceEditor();
  EditData()->DetachEditor();
}

// Cell editors nest, a table in a cell opening an editor inside an editor. The walk ends at the
// one with no editor inside it, which is this editor itself when no cell is open; the answer is
// never null.
TCustomRichFlowEdit* TCustomRichFlowEdit::InnermostEditor() {
  TCustomRichFlowEdit* editor = this;
  while (TCustomRichFlowEdit* inner = editor->InplaceEdit()) editor = inner;
  return editor;
}

// The method is const, but the document keeps a pointer through which it changes the editor, so
// the const is cast away here.
TRichFlowRFData* TCustomRichFlowEdit::CreateData() const {
  return new TRFEditRFData(const_cast<TCustomRichFlowEdit*>(this));
}

// Read-only text has live hyperlinks, editable text has not, so both directions of the switch must
// go through here instead of setting readOnly_ directly. The caret is refreshed only when there
// are draw items, since without them it has no line to stand on.
void TCustomRichFlowEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  if (value) EditData()->EnableJumps(false);
  else EditData()->DisableJumps();
  if (EditData()->DrawItems()->Count()) EditData()->ChangeCaret(false, false, false, true);
  Invalidate();
}

// OnChanging gets canEdit as true and vetoes the change by clearing it; without a handler every
// change is allowed.
bool TCustomRichFlowEdit::DoChanging() {
  bool canEdit = true;
  if (OnChanging) OnChanging(RootEditor(), canEdit);
  return canEdit;
}

// The gate before a change. Refusal beeps and leaves the document alone, and the OnChanging event
// comes last in the condition, so a handler is not asked about a change that is refused anyway.
// allowPartialSelection is for operations that work on selected table cells, such as deleting or
// styling them. Once allowed, spelling stops first, because EnsureNotEmpty may already add an
// item.
bool TCustomRichFlowEdit::BeforeChange(bool allowPartialSelection) {
  if (ReadOnly() || !Style() || (!allowPartialSelection && CellsSelected(EditData())) || !DoChanging()) {
    EditData()->Beep();
    return false;
  }
  StopSpellingForChange();
  EditData()->EnsureNotEmpty();
  ClearSoftPageBreaks();
  return true;
}

// The spelling thread belongs to the root editor, but the change happens in the innermost one.
// While a character is typed the thread keeps its position; for other changes it is told to start
// over from the caret's item, since items before its position may go or move.
void TCustomRichFlowEdit::StopSpellingForChange() {
  TRFCustomWordEnumThread* thread = RootEditor()->SpellingThread();
  if (!thread) return;
  TRFEditRFData* data = InnermostEditor()->EditData();
  thread->Stop(!data->Typing);
  if (!data->Typing && data->GetCurItemNo() >= 0) LiveSpellingRestartFrom(data, data->GetCurItemNo(), 0);
}

void TCustomRichFlowEdit::ContinueSpellingAfterChange() {
  // the thread of the root editor, which a change in any cell's editor stopped
  TCustomRichFlowEdit* root = RootEditor();
  // The counter goes up even when the method returns early, so it counts the calls and not the
  // restarts. While an undo group is open here or in the innermost editor more changes are to
  // come, and spelling waits for the call after the group has closed.
  ++root->spellingContinued_;
  if (EditData()->UndoList->GroupDepth > 0 || InnermostEditor()->EditData()->UndoList->GroupDepth > 0) return;
  if (root->SpellingThread()) root->LiveSpellingContinue();
  else if (root->LiveSpellingMode == rflspOnChange) root->StartLiveSpelling();
}

// Closes a change whose outcome is known. With nothing changed, OnChange must not fire and the
// redo list must stay, so only the remembered tag is dropped and spelling goes on. During a text
// insertion the tag is kept, because the pieces still to be inserted need it.
void TCustomRichFlowEdit::EndChange(bool changed) {
  TRFEditRFData* data = EditData();
  if (changed) return data->Changed();
  if (!data->State[dsInsertingText]) data->ReleaseCurTag();
  ContinueSpellingAfterChange();
}

void TCustomRichFlowEdit::ClearSoftPageBreaks() { RootEditor()->TCustomRichFlow::ClearSoftPageBreaks(); }

// Undo and redo pass clearRedo as false: the redo list holds the very steps they move between. Any
// other change makes those steps unusable, as they refer to item positions of the document before
// it, so they go before OnChange can look at RedoAction.
void TCustomRichFlowEdit::DoChange(bool clearRedo) {
  Modified = true;
  ClearSoftPageBreaks();
  EditData()->DisableJumps();
  if (clearRedo) EditData()->RedoList->Clear();
  if (OnChange) OnChange(RootEditor());
  HideSmartPopup();
  ContinueSpellingAfterChange();
}

bool TCustomRichFlowEdit::GetMisspellingPopupPoint(TPoint& point) {
  // The caret of interest is the innermost editor's, while the answer is in the client coordinates
  // of the editor that was asked.
  TCustomRichFlowEdit* inner = InnermostEditor();
  TRFEditRFData* data = inner->EditData();
  int itemNo = data->GetCurItemNo(), offs = data->GetOffsetInCurItem();
  if (itemNo < 0 || offs < 0) return false;
  // The caret behind a picture or another non-text item may touch a word that begins right after
  // it. If the next item is text on the same line, the search goes on at its offset 1, the
  // position before its first character; otherwise there is no word.
  if (data->GetItem(itemNo)->StyleNo < 0) {
    const int next = itemNo + 1 < data->ItemCount() ? data->FindDrawItemOfItem(itemNo + 1) : -1;
    if (next < 0 || data->DrawItems()->GetItems(next)->FromNewLine || data->GetItem(itemNo + 1)->StyleNo < 0)
      return false;
    ++itemNo;
    offs = 1;
  }
  TRect word;
  if (!data->GetMisspellingRect(itemNo, offs, word)) return false;
  Integer x0, y0;
  data->GetOrigin(x0, y0);
  // The rectangle is in document coordinates: the document's origin is added and the scroll
  // offsets are taken off to get client coordinates. For a cell editor the point then travels
  // through screen coordinates to this window.
  POINT p{word.left + x0 - data->GetHOffs(), word.bottom + y0 - data->GetVOffs()};
  if (inner != this && inner->HandleAllocated() && HandleAllocated()) {
    qz::ClientToScreen(inner->Handle(), &p);
    qz::ScreenToClient(Handle(), &p);
  }
  point = TPoint{p.x, p.y};
  return true;
}

void TCustomRichFlowEdit::ShowSmartPopup() {
  TRFEditRFData* inner = InnermostEditor()->EditData();
  RFData()->ShowSmartPopupButton(inner, inner->GetCurItemNo());
}

void TCustomRichFlowEdit::DoCaretMove() {
  if (OnCaretMove && !ComponentState().Contains(csDestroying)) OnCaretMove(RootEditor());
}

void TCustomRichFlowEdit::CurTextStyleChanged() {
  if (Style() && OnCurTextStyleChanged && !ComponentState().Contains(csDestroying)) OnCurTextStyleChanged(RootEditor());
}

void TCustomRichFlowEdit::CurParaStyleChanged() {
  if (Style() && OnCurParaStyleChanged && !ComponentState().Contains(csDestroying)) OnCurParaStyleChanged(RootEditor());
}

// Does one undo or redo step. An open cell editor has precedence with its own steps; when it has
// none but this editor has, the step is posted as a message, so that the cell editor is destroyed
// from Dispatch and not in the middle of a key handler that it may itself be running.
void TCustomRichFlowEdit::Perform(bool redo) {
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  if (TCustomRichFlowEdit* inner = InplaceEdit()) {
    // the cell editor undoes what it can; otherwise it goes first (later: its undo is handed over here)
    if ((redo ? inner->RedoAction() : inner->UndoAction()) != rfutNone) {
      if (redo) inner->Redo();
      else inner->Undo();
    } else if ((redo ? RedoAction() : UndoAction()) != rfutNone && HandleAllocated()) {
      PostMessage(Handle(), redo ? WM_RFREDOOUTER : WM_RFUNDOOUTER, 0, 0);
    }
    return;
  }
  if ((redo ? RedoAction() : UndoAction()) == rfutNone) {
    MessageBeep(0);
  } else {
    TRFEditRFData* data = EditData();
    // The records are about to insert, delete and replace items, so the spelling thread is stopped
    // before the first one runs; DoChange starts it again.
    if (TRFCustomWordEnumThread* thread = RootEditor()->SpellingThread()) thread->Stop(true);
    if (redo) data->RedoList->Redo(data);
    else data->UndoList->Undo(data);
    data->UndoState = 0;
    DoChange(false);
  }
  // a cell editor the step opened keeps the focus: typing goes on where the step was undone
  TCustomRichFlowEdit* focused = InnermostEditor();
  if (focused->Visible() && focused->HandleAllocated() && focused->CanFocus()) focused->SetFocus();
}

// Typing-like insertion. Only text without breaks and tabs can join the current item; text with
// them goes to the overload that splits it into items. The ANSI text passes through UTF-16, so
// CurStyleText can switch to a Unicode style when the current one cannot hold it.
void TCustomRichFlowEdit::InsertText(const AnsiString& text) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertText(text);
  // a run with breaks or tabs becomes paragraphs, lines and tab items; plain text joins the typing record
  if (text.find_first_of("\r\n\f\v\t") != AnsiString::npos) return InsertText(text, false);
  TRFChangeScope change(this);
  if (!change) return;
  TRFEditRFData* data = EditData();
  data->InsertText(data->CurStyleText(RFRawUnicodeToWideString(RFAnsiToRawUnicode(CP_ACP, text))));
}

// Takes the item over in every case: when the change is refused it is freed here, so the caller
// must not touch it after false. PopIfEmpty removes the undo group that a refused insertion leaves
// without records, which would otherwise show up as an undo step doing nothing.
bool TCustomRichFlowEdit::InsertItem(TCustomRFItemInfo* item, const AnsiString& text) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertItem(item, text);
  TRFChangeScope change(this);
  if (!change) {
    RFFreeUndoItem(item, nullptr);
    return false;
  }
  TRFEditRFData* data = EditData();
  data->BeginUndoSequence(rfutInsert, true);
  AnsiString itemText = text;
  const bool inserted = data->InsertItem(item, itemText, false);
  data->UndoState = 0;
  data->UndoList->PopIfEmpty();
  if (inserted) data->Changed();
  return inserted;
}

void TCustomRichFlowEdit::Undo() { Perform(false); }
void TCustomRichFlowEdit::Redo() { Perform(true); }

// Answers false when nothing is being recorded; callers then use -1 as their mark. An empty last
// group is removed first, so that two calls in a row do not leave an undo step without effect.
bool TCustomRichFlowEdit::BeginUndoGroup(Byte groupType) {
  if (!EditData()->UndoList->Records()) return false;
  EditData()->UndoList->PopIfEmpty();  // a group kept open (group mode) takes what follows, empty or not
  return EditData()->BeginUndoSequence(groupType, true);
}

void TCustomRichFlowEdit::ClearUndo() {
  // The cell editor keeps lists of its own, which would otherwise be handed over to this
  // document's lists later and bring old steps back.
  if (TCustomRichFlowEdit* inner = InplaceEdit()) inner->ClearUndo();
  EditData()->UndoList->Clear();
  EditData()->RedoList->Clear();
}

void TCustomRichFlowEdit::SetTabNavigation(TRFTabNavigationType value) {
  if (value != rftnNone) throw ERichFlowError("Not supported in editor");
  TCustomRichFlow::SetTabNavigation(value);
}

void TCustomRichFlowEdit::AssignProperties(TCustomRichFlow* source) {
  TCustomRichFlow::AssignProperties(source);
  auto* editor = dynamic_cast<TCustomRichFlowEdit*>(source);
  if (!editor) return;
  AcceptDragDropFormats = editor->AcceptDragDropFormats;
  OnCurParaStyleChanged = editor->OnCurParaStyleChanged;
  OnCurTextStyleChanged = editor->OnCurTextStyleChanged;
  OnCaretMove = editor->OnCaretMove;
  OnItemResize = editor->OnItemResize;
  OnPaste = editor->OnPaste;
  OnItemTextEdit = editor->OnItemTextEdit;
  OnDropFiles = editor->OnDropFiles;
  OnOleDragEnter = editor->OnOleDragEnter;
  OnOleDragOver = editor->OnOleDragOver;
  OnOleDrop = editor->OnOleDrop;
  OnOleDragLeave = editor->OnOleDragLeave;
  OnStyleConversion = editor->OnStyleConversion;
  OnParaStyleConversion = editor->OnParaStyleConversion;
  OnDrawCustomCaret = editor->OnDrawCustomCaret;
  OnMeasureCustomCaret = editor->OnMeasureCustomCaret;
}

TCustomRFItemInfo* TCustomRichFlowEdit::GetCurrentItem() const {
  TRFEditRFData* data = const_cast<TCustomRichFlowEdit*>(this)->InnermostEditor()->EditData();
  const int itemNo = data->GetCurItemNo();
  return itemNo >= 0 ? data->GetItem(itemNo) : nullptr;
}

// Falls back to this editor when the outermost document is not an editing document or has already
// been detached from its editor, so the answer is never null. Event handlers get this editor as
// their sender even when the change happens in a cell.
TCustomRichFlowEdit* TCustomRichFlowEdit::RootEditor() {
  auto* root = dynamic_cast<TRFEditRFData*>(EditData()->GetOutermostDocument());
  return root && root->Editor() ? root->Editor() : this;
}

void TCustomRichFlowEdit::RefreshAll() {
  // From the root inwards, so each cell editor is repainted after the document it lies on. Hiding
  // and showing a child control makes its window paint again, which a refresh of the parent alone
  // does not ensure.
  for (TCustomRichFlowEdit* editor = RootEditor(); editor; editor = editor->InplaceEdit()) {
    editor->Refresh();
    for (int i = 0; i < editor->ControlCount(); ++i) {
      TControl* child = editor->Controls(i);
      // hidden, the in-place editor would hand its focus to the form
      if (!child->Visible() || child == editor->InplaceEditor) continue;
      child->Hide();
      child->Show();
    }
  }
}

// The first half of a pair: the minimal width must be taken before the item changes and handed to
// EndItemModify afterwards, which compares it to decide how much has to be formatted again.
void TCustomRichFlowEdit::BeginItemModify(int itemNo, Integer& width) { EditData()->GetItemMinWidth(itemNo, width); }

void TCustomRichFlowEdit::EndItemModify(int itemNo, Integer width) { EditData()->ReformatItem(itemNo, width); }

void TCustomRichFlowEdit::CreateParams(TCreateParams& params) {
  TCustomRichFlow::CreateParams(params);
  KeepVScrollBar = true;
}

void TCustomRichFlowEdit::VScrolled() {
  TCustomRichFlow::VScrolled();
  // The caret's screen place depends on the scroll position, so it is set anew without scrolling
  // back to it.
  if (EditData()->CaretDrawItemNo >= 0) EditData()->ChangeCaret(false, false, false, true);
}

void TCustomRichFlowEdit::HScrolled() {
  TCustomRichFlow::HScrolled();
  if (EditData()->CaretDrawItemNo >= 0) EditData()->ChangeCaret(false, false, false, true);
}

void TCustomRichFlowEdit::WMSetFocus(TMessage& m) {
  TCustomRichFlow::WMSetFocus(m);
  TRFEditRFData* data = EditData();
  if (!Style()) return;
  // An empty document has no line for a caret, so it gets its empty item first. If there are still
  // no draw items, nothing is left to place.
  data->EnsureNotEmpty();
  if (data->DrawItems()->Count() == 0) return;
  if (data->CaretDrawItemNo >= 0) data->ChangeCaret(false, false, false, true);
  data->RestartCustomCaretTimer();
  Invalidate();
}

void TCustomRichFlowEdit::WMKillFocus(TMessage& m) {
  TCustomRichFlow::WMKillFocus(m);
  // With dsKeepOnKillFocus on the outermost document the focus only moves to a cell editor that is
  // being opened, and this editor keeps its state. CaretHeight of 0 records that there is no
  // system caret, so a second loss of focus does not destroy it again.
  if (ComponentState().Contains(csDestroying) || EditData()->GetOutermostDocument()->State[dsKeepOnKillFocus]) return;
  EditData()->DisableJumps();
  if (Style() && EditData()->DrawItems()->Count() && EditData()->CaretHeight) {
    HideCaret(Handle());
    DestroyCaret();
    EditData()->CaretHeight = 0;
  }
}

void TCustomRichFlowEdit::WMGetDlgCode(TMessage& m) {
  m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (!EditorOptions.Contains(rfoDoNotWantReturns)) m.Result |= DLGC_WANTALLKEYS;
  if (EditorOptions.Contains(rfoWantTabs)) m.Result |= DLGC_WANTTAB;
}

// The answer of an undo or redo message is taken before the step runs, since the step itself
// changes what UndoAction and RedoAction say. Messages that leave the switch by break still reach
// the base class.
void TCustomRichFlowEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_UNDO:
    case EM_UNDO:
      m.Result = UndoAction() != rfutNone;
      Undo();
      return;
    case EM_CANUNDO: m.Result = UndoAction() != rfutNone; return;
    case EM_REDO:
      m.Result = RedoAction() != rfutNone;
      if (m.Result) Redo();
      return;
    case EM_CANREDO: m.Result = RedoAction() != rfutNone; return;
    case WM_RFUNDOOUTER:
    case WM_RFREDOOUTER:
      // Posted by Perform when the cell editor had nothing to undo. With it closed, the step now
      // runs on this editor's own list, which by then also has what the cell editor handed over.
      DestroyInplaceEditor();
      if (m.Msg == WM_RFUNDOOUTER) Undo();
      else Redo();
      return;
    case WM_KEYDOWN: charInserted_ = false; break;
    case WM_TIMER:
      if (m.WParam == CustomCaretTimer) {
        EditData()->DrawCustomCaret();
        m.Result = 0;
        return;
      }
      break;
    case WM_CUT: Cut(); return;
    case WM_CLEAR: DeleteSelection(); return;
    case WM_PASTE: Paste(); return;
    case EM_CANPASTE: m.Result = CanPasteFormat(static_cast<UINT>(m.WParam)); return;
    case WM_UNICHAR: return WMUniChar(m);
    case WM_SYSCHAR:
      // Alt+Backspace is an undo shortcut that KeyDown has handled already. The character message
      // that follows it is swallowed, since the system would answer it with a sound; with undo
      // switched off it takes the default way.
      if (m.WParam == VK_BACK && UndoLimit() != 0) {
        m.Result = 0;
        return;
      }
      break;
    case CM_WANTSPECIALKEY:
      // The base class answers first and Enter is then claimed on top, so a dialog's default
      // button does not take the key from the editor.
      TCustomRichFlow::Dispatch(m);
      if (m.WParam == VK_RETURN && !EditorOptions.Contains(rfoDoNotWantReturns)) m.Result = 1;
      return;
    case WM_INPUTLANGCHANGE: return WMInputLangChange(m);
    case WM_IME_STARTCOMPOSITION: return WMImeStartComposition(m);
    case WM_IME_COMPOSITION: return WMImeComposition(m);
  }
  TCustomRichFlow::Dispatch(m);
}

// Keyboard and input methods.

bool RFIsUndoShortCut(Word key, TShiftState shift) {
  // Ctrl+Z without Alt, or Alt+Backspace. Alt is excluded with Z because AltGr arrives as Ctrl+Alt
  // and must stay usable for typing characters. Shift turns both combinations into redo, so the
  // two functions never answer true for the same key.
  if (shift.Contains(ssShift)) return false;
  return (key == 'Z' && shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) || (key == VK_BACK && shift.Contains(ssAlt));
}

bool RFIsRedoShortCut(Word key, TShiftState shift) {
  if (!shift.Contains(ssShift)) return false;
  return (key == 'Z' && shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) || (key == VK_BACK && shift.Contains(ssAlt));
}

namespace {

// Keys the first pass leaves alone: modifiers, locks, function, media and IME keys.
bool IsInertKey(Word key) {
  switch (key) {
    case VK_SHIFT: case VK_MENU: case VK_PAUSE: case VK_CAPITAL: case VK_ESCAPE: case VK_SNAPSHOT: case VK_NUMLOCK:
    case VK_SCROLL: case 229: return true;
  }
  return (key >= 91 && key <= 93) || (key >= 112 && key <= 135) || (key >= 160 && key <= 183) || key >= 246;
}

bool IsMovementKey(Word key) {
  return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_UP ||
         key == VK_RIGHT || key == VK_DOWN;
}

}  // namespace

bool TCustomRichFlowEdit::IsCurTextStyleUnicode() {
  // The style that counts is the one text would really get, with the paragraph style taken into
  // account, not the bare current number. The range check covers the numbers that stand for no
  // text style.
  TRFStyle* style = Style();
  const Integer no = EditData()->GetActualCurTextStyleNo();
  return style && no >= 0 && no < style->TextStyles()->Count() && style->TextStyles()->GetItem(no)->Unicode;
}

void TCustomRichFlowEdit::SwitchToDefUnicodeStyle() {
  TRFStyle* style = Style();
  // Does nothing when the current style can already hold Unicode or the style sheet names no valid
  // default. Callers therefore may not rely on a Unicode style afterwards; CurStyleText deals with
  // that case.
  if (!style || IsCurTextStyleUnicode()) return;
  if (style->DefUnicodeStyle >= 0 && style->DefUnicodeStyle < style->TextStyles()->Count())
    SetCurTextStyleNo(style->DefUnicodeStyle);
}

// Decides between the two text formats when both are offered. Unicode wins if the current style is
// Unicode or if the text has characters the system code page would lose; otherwise the ANSI text
// does and the current style stays. An odd last byte is ignored: five bytes are tested as two
// units.
bool TCustomRichFlowEdit::UnicodeTextFirst(const AnsiString& raw) {
  if (IsCurTextStyleUnicode()) return true;
  const std::string_view units = std::string_view(raw).substr(0, raw.size() & ~std::size_t{1});
  return !RFTextFitsCodePage(CP_ACP, RFRawUnicodeToWideString(units));
}

void TCustomRichFlowEdit::TypeUnicodeChar(std::u16string_view ch) {
  // The Unicode line and paragraph separators must become real breaks, so they go through the
  // insertion that splits text; any other character joins the text at the caret.
  if (ch == u"\u2028" || ch == u"\u2029") return InsertTextW(RFWideStringToRawUnicode(ch));
  TRFEditRFData* data = EditData();
  data->InsertText(data->CurStyleText(ch));
}

void TCustomRichFlowEdit::CaretGetOut(TRFGetOutDirection direction) {
  if (OnCaretGetOut) OnCaretGetOut(this, direction);
}

void TCustomRichFlowEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The resize grips lie over the document and get the press first. The pressed draw item is
  // remembered for MouseUp, where a release on the same one selects it.
  if (button == mbLeft && EditData()->ResizerMouseDown(x, y)) return;
  pressDrawItem_ = button == mbLeft ? EditData()->DrawItemAt(x, y) : -1;
  TCustomRichFlow::MouseDown(button, shift, x, y);
}

void TCustomRichFlowEdit::MouseMove(TShiftState shift, int x, int y) {
  if (!EditData()->ResizerMouseMove(shift, x, y)) TCustomRichFlow::MouseMove(shift, x, y);
}

void TCustomRichFlowEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && EditData()->ResizerMouseUp(shift, x, y)) return;
  // The base class finishes its own selection by mouse first, because ClickSelect acts only when
  // nothing is selected. The remembered press is then cleared, so that a later release without a
  // press finds none.
  TCustomRichFlow::MouseUp(button, shift, x, y);
  if (button == mbLeft) EditData()->ClickSelect(pressDrawItem_, x, y);
  pressDrawItem_ = -1;
}

// Works in stages: handlers and the base class may consume the key, then undo and redo, then what
// the key does to the selection, then the key's own action, and last the selection's new end.
// selFlag says that a selection existed or is being extended and must be painted again. Characters
// are not inserted here but in KeyPress.
void TCustomRichFlowEdit::KeyDown(Word& key, TShiftState shift) {
  TRFEditRFData* data = EditData();
  data->EnsureNotEmpty();
  TCustomRichFlow::KeyDown(key, shift);
  if (key == VK_RETURN && EditorOptions.Contains(rfoDoNotWantReturns)) {
    key = 0;
    return;
  }
  if (key && RFIsUndoShortCut(key, shift)) {
    Undo();
    key = 0;
  } else if (key && RFIsRedoShortCut(key, shift)) {
    Redo();
    key = 0;
  }
  // Escape is used up only when it ends a resize drag; otherwise it goes on as an ordinary key.
  if (key == 0 || (key == VK_ESCAPE && data->CancelResize())) return;
  const bool ctrl = shift.Contains(ssCtrl);
  // Ctrl+Up and Ctrl+Down scroll by one step and leave the caret where it is; with Shift they fall
  // through to the caret movement and select.
  if (ctrl && !shift.Contains(ssShift) && (key == VK_UP || key == VK_DOWN)) {
    SetVPos(VPos() + (key == VK_UP ? -1 : 1), true);
    return;
  }
  bool selFlag = false;
  if (key == VK_BACK || key == VK_DELETE) {
    // With a selection, Backspace and Delete remove just that and return, so no character next to
    // it is lost. The cut shortcut is tested first because one of its forms uses the Delete key.
    // The change scope here allows selected cells, which an ordinary change would refuse.
    if (data->SelectionExists(false) || CellsSelected(data)) {
      if (RFIsCutShortCut(key, shift)) TControl::Perform(WM_CUT, 0, 0);
      else if (TRFChangeScope change(this, CellsSelected(data)); change && data->DeleteSelection()) Refresh();
      return;
    }
  } else if (IsInertKey(key)) {
  } else if (key == VK_CONTROL) {
    if (EditorOptions.Contains(rfoCtrlJumps) && !(ControlFlags & dfUseJumps)) {
      data->EnableJumps(true);
      ResendMouseMove();
    }
  } else if (IsMovementKey(key)) {
    // Shift with a movement key needs an anchor. Without a selection one is stored with both ends
    // at the caret before the caret moves; line by line the far end then follows below. Without
    // Shift a selection is dropped before the move.
    if (shift.Contains(ssShift)) {
      if (!data->SelectionExists(false)) {
        const int i = data->GetCurItemNo(), k = data->GetOffsetInCurItem();
        data->StoreSelBounds(i, k, i, k);
      }
      selFlag = true;
    } else {
      selFlag = data->SelectionExists(false);
      if (selFlag) data->Deselect(false);
    }
  } else {
    if (RFIsCopyShortCut(key, shift)) {
      key = 0;
      return;
    }
    if (RFIsCutShortCut(key, shift)) return static_cast<void>(TControl::Perform(WM_CUT, 0, 0));
    if (RFIsPasteShortCut(key, shift)) return static_cast<void>(TControl::Perform(WM_PASTE, 0, 0));
    // A key that will type something replaces the selection, so the selection goes now, before the
    // character arrives in KeyPress. With Ctrl or Alt the key is a command, and Insert types
    // nothing, so these leave the selection alone.
    if (!shift.Contains(ssAlt) && !ctrl && key != VK_INSERT) {
      selFlag = data->SelectionExists(false);
      if (selFlag) {
        TRFChangeScope change(this);
        if (!change || !data->DeleteSelection()) return;
      }
    }
  }
  switch (key) {
    case VK_BACK:
      // The third argument tells the scope that only characters inside one text item go, in which
      // case live spelling keeps its position instead of starting over from the caret's item.
      if (TRFChangeScope change(this, false, data->KeyDeletesInsideText(false, ctrl)); change) data->BackspaceKey(ctrl);
      return;
    case VK_DELETE:
      if (TRFChangeScope change(this, false, data->KeyDeletesInsideText(true, false)); change) data->DeleteKey();
      return;
    case VK_TAB:
      // Ctrl+Tab produces no tab character of its own, so one is posted and takes the same way
      // through KeyPress as a plain Tab.
      if (ctrl) PostMessage(Handle(), WM_CHAR, 9, 0);
      break;
    case VK_RETURN:
      if (!(shift.Contains(ssShift) && EditorOptions.Contains(rfoDoNotWantShiftReturns))) {
        if (TRFChangeScope change(this); change && data->EnterKey(shift.Contains(ssShift))) Refresh();
      }
      key = 0;
      return;
    default:
      if (IsMovementKey(key)) break;
      if (selFlag) Invalidate();
      return;
  }
  if (IsMovementKey(key)) MoveCaretByKey(key, shift);
  // The anchor stays and only the moving end follows the caret. If the caret crossed into a cell
  // or back there may be no stored anchor, and then nothing is stored.
  if (shift.Contains(ssShift)) {
    int a, ao, b, bo;
    data->GetItemSelectionBounds(a, ao, b, bo);
    if (a >= 0) data->StoreSelBounds(a, ao, data->GetCurItemNo(), data->GetOffsetInCurItem());
  }
  if (selFlag) {
    data->NormalizeSelectionOffsets();
    data->DoSelect();
    Invalidate();
  }
  if (CustomCaretInterval >= 1) data->DrawCustomCaret();
}

// Moves the caret and reports through OnCaretGetOut when it could not move. The arrow and line
// methods answer that themselves; for Home and End the position before and after is compared. In
// right-to-left mode Left and Right are exchanged before the switch, so the event's direction is
// also the exchanged one.
void TCustomRichFlowEdit::MoveCaretByKey(Word key, TShiftState shift) {
  TRFEditRFData* data = EditData();
  const bool ctrl = shift.Contains(ssCtrl), sel = shift.Contains(ssShift);
  const int item = data->GetCurItemNo(), offs = data->GetOffsetInCurItem();
  // The caret is about to leave the word being typed, so spelling looks at it now, while the item
  // that holds it is still known.
  if (item >= 0) LiveSpellingRecheckPendingWord(data, item);
  auto unmoved = [&] { return data->GetCurItemNo() == item && data->GetOffsetInCurItem() == offs; };
  if (BiDiMode() == rfbdRightToLeft && (key == VK_LEFT || key == VK_RIGHT)) key = key == VK_LEFT ? VK_RIGHT : VK_LEFT;
  switch (key) {
    case VK_PRIOR: data->CaretPageUp(); break;
    case VK_NEXT: data->CaretPageDown(); break;
    case VK_HOME:
      data->CaretHome(ctrl);
      if (unmoved()) CaretGetOut(rfgodStart);
      break;
    case VK_END:
      data->CaretEnd(ctrl);
      if (unmoved()) CaretGetOut(rfgodEnd);
      break;
    case VK_LEFT:
      if (data->CaretLeft(sel, ctrl)) CaretGetOut(rfgodLeft);
      break;
    case VK_RIGHT:
      if (data->CaretRight(sel, ctrl)) CaretGetOut(rfgodRight);
      break;
    case VK_UP:
      if (data->CaretUp(sel, ctrl)) CaretGetOut(rfgodUp);
      break;
    case VK_DOWN:
      if (data->CaretDown(sel, ctrl)) CaretGetOut(rfgodDown);
      break;
  }
}

void TCustomRichFlowEdit::KeyUp(Word& key, TShiftState shift) {
  // Counterpart of the Ctrl key in KeyDown: the hyperlinks become inactive again, and the mouse
  // move is sent once more so that the cursor shape follows without the mouse being moved.
  if (key == VK_CONTROL) {
    EditData()->DisableJumps();
    ResendMouseMove();
  }
  TCustomRichFlow::KeyUp(key, shift);
}

void TCustomRichFlowEdit::KeyPress(char& key) {
  if (charInserted_) return;
  const auto c = static_cast<Byte>(key);
  // Control characters other than Tab change no text here: Enter and Backspace have already done
  // their work in KeyDown. They only go to the base class and its handlers.
  if ((c < 32 || c == 127) && c != 9) {
    if (c == 13 && EditorOptions.Contains(rfoDoNotWantReturns)) {
      key = 0;
      EditData()->Beep();
      return;
    }
    return TCustomRichFlow::KeyPress(key);
  }
  // The scope is opened as a typing change, so spelling keeps its place. It comes before the base
  // class, so OnKeyPress handlers run when the change is already allowed; a handler that sets the
  // key to zero still cancels the character.
  TRFChangeScope change(this, false, true);
  if (!change) return;
  TRFEditRFData* data = EditData();
  TCustomRichFlow::KeyPress(key);
  if (!key) return;
  if (data->SelectionExists(false) && !data->DeleteSelection()) return;
  // SpacesInTab chooses how Tab is stored: 0 or less gives a tab item of its own, 4 gives four
  // spaces as ordinary text.
  if (key == '\t' && Style()->SpacesInTab <= 0) {
    auto* tab = new TRFTabItemInfo;
    tab->StyleNo = rfsTab;
    tab->TextStyleNo = CurTextStyleNo();
    InsertItem(tab, "");
    return;
  }
  if (key == '\t') {
    return data->InsertText(data->CurStyleText(WideString(static_cast<std::size_t>(Style()->SpacesInTab), u' ')));
  }
  data->InsertChar(key);
}

void TCustomRichFlowEdit::WMChar(TMessage& m) {
  if (charInserted_) return;
  if (m.WParam < 256) return TCustomRichFlow::WMChar(m);
  // A double-byte character, low byte first.
  SwitchToDefUnicodeStyle();
  // The word holds the first byte of the character in its low half: 0x4181 gives the bytes 0x81,
  // 0x41, in the order the code page conversion expects.
  const char bytes[2] = {static_cast<char>(m.WParam & 0xFF), static_cast<char>((m.WParam >> 8) & 0xFF)};
  const AnsiString raw = RFAnsiToRawUnicode(RFGetKeyboardCodePage(), std::string_view(bytes, 2));
  // Two bytes of raw UTF-16 are one character and are typed. A pair that converts to more than one
  // unit is inserted as a run of text, and an empty result inserts nothing.
  if (raw.size() == 2) {
    if (TRFChangeScope change(this); change) TypeUnicodeChar(RFRawUnicodeToWideString(raw));
  } else if (raw.size() > 2) InsertTextW(raw);
}

void TCustomRichFlowEdit::WMUniChar(TMessage& m) {
  SwitchToDefUnicodeStyle();
  if (!Style()) return DefaultHandler(m);
  // UNICODE_NOCHAR is only the question whether the window takes WM_UNICHAR at all; the answer 1
  // says yes, and nothing is inserted.
  if (m.WParam == UNICODE_NOCHAR) {
    m.Result = 1;
    return;
  }
  m.Result = 0;
  TRFChangeScope change(this);
  if (!change) return;
  TRFEditRFData* data = EditData();
  if (data->SelectionExists(false) && !data->DeleteSelection()) return;
  const auto code = static_cast<char32_t>(m.WParam);  // a code point, beyond U+FFFF as its surrogate pair
  // Beyond U+FFFF the code point is split in two. For U+1F600 the first unit is 0xD7C0 + 0x7D =
  // 0xD83D and the second 0xDC00 | 0x200 = 0xDE00; the constant 0xD7C0 already has the offset of
  // 0x10000 taken off.
  const std::u16string ch = code > 0xFFFF ? std::u16string{static_cast<char16_t>(0xD7C0 + (code >> 10)),
                                                           static_cast<char16_t>(0xDC00 | (code & 0x3FF))}
                                          : std::u16string(1, static_cast<char16_t>(code));
  TypeUnicodeChar(ch);
}

// Gives the current style the character set of the new keyboard layout. A style equal but for the
// character set is reused; otherwise a copy is added, marked as not standard and announced through
// DoAddStyle. A Unicode style needs none of this, as it holds the characters of any layout.
void TCustomRichFlowEdit::WMInputLangChange(TMessage& m) {
  TRFStyle* style = Style();
  if (!style || GetItemCount() == 0 || !EditorOptions.Contains(rfoAutoSwitchLang) || IsCurTextStyleUnicode())
    return DefaultHandler(m);
  const auto charset = static_cast<TFontCharset>(m.WParam);
  int no = style->TextStyles()->FindSameStyleInCharset(CurTextStyleNo(), charset);
  if (no < 0) {
    TFontInfo* copy = style->TextStyles()->Add();
    copy->Assign(style->TextStyles()->GetItem(CurTextStyleNo()));
    copy->Standard = false;
    copy->Charset = charset;
    no = style->TextStyles()->Count() - 1;
    EditData()->DoAddStyle(copy);
  }
  SetCurTextStyleNo(no);
  m.Result = 1;
}

void TCustomRichFlowEdit::WMImeStartComposition(TMessage& m) {
  TRFStyle* style = Style();
  if (!style) return DefaultHandler(m);
  DefaultHandler(m);
  m.Result = 1;
  // The style changes before the font is read, so that the composition window shows the font the
  // finished text will get.
  SwitchToDefUnicodeStyle();
  HIMC context = ImmGetContext(Handle());
  if (!context) return;
  LOGFONT font{};
  style->TextStyles()->GetItem(EditData()->GetActualCurTextStyleNo())->FillLogFont(font, Canvas(), true, false);
  ImmSetCompositionFontA(context, &font);
  // The composition is confined to the client area less the margins and the paragraph's indents
  // and starts at the caret, so that it wraps about where the text itself would.
  COMPOSITIONFORM form;
  form.dwStyle = CFS_RECT;
  form.rcArea = ClientRect();
  const TParaInfo* para = style->ParaStyles()->GetItem(CurParaStyleNo());
  form.rcArea.left += LeftMargin + para->LeftIndent;
  form.rcArea.right -= RightMargin + para->RightIndent;
  GetCaretPos(&form.ptCurrentPos);
  ImmSetCompositionWindow(context, &form);
  ImmReleaseContext(Handle(), context);
}

void TCustomRichFlowEdit::WMImeComposition(TMessage& m) {
  // Only the finished string is inserted here; while the user is still composing, the system draws
  // the text in its own window. A refused change is also left to the default handling.
  if (!(m.LParam & GCS_RESULTSTR)) return DefaultHandler(m);
  TRFChangeScope change(this);
  if (!change) return DefaultHandler(m);
  HIMC context = ImmGetContext(Handle());
  const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  // The first call asks for the size in bytes, which is negative on an error and then counts as 0.
  // Two zero bytes more make sure that the loop below finds an end: for 4 bytes of text the buffer
  // has 6, and it is cut back to 4.
  AnsiString raw(static_cast<std::size_t>(std::max<LONG>(bytes, 0)) + 2, '\0');
  ImmGetCompositionStringW(context, GCS_RESULTSTR, raw.data(), static_cast<DWORD>(std::max<LONG>(bytes, 0)));
  ImmReleaseContext(Handle(), context);
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
    if (raw[i] == 0 && raw[i + 1] == 0) {
      raw.resize(i);
      break;
    }
  if (!raw.empty()) InsertTextW(raw);
  m.Result = 0;
}

// Clipboard and insertion.

namespace {

// The bytes of a clipboard format, empty when it is not there.
std::string ClipboardBlock(UINT format) {
  // The block is copied while the clipboard is open, because the handle belongs to the clipboard
  // and may not be used after Close. GlobalSize may be larger than the data written, so text
  // callers cut the result at its terminating zero.
  if (!IsClipboardFormatAvailable(format)) return {};
  Clipboard()->Open();
  std::string block;
  HANDLE handle = Clipboard()->GetAsHandle(format);
  if (const void* p = GlobalLock(handle)) {
    block.assign(static_cast<const char*>(p), GlobalSize(handle));
    GlobalUnlock(handle);
  }
  Clipboard()->Close();
  return block;
}

std::string UpToZero(std::string block) {
  block.resize(strnlen(block.data(), block.size()));
  return block;
}

// Raw UTF-16 cut at the first zero unit.
AnsiString UpToZeroUnit(std::string block) {
  // An odd last byte goes first, so that both bytes of each unit exist. The loop goes in steps of
  // two, since a zero byte inside a unit, as in any Latin letter, is not the end.
  block.resize(block.size() & ~std::size_t{1});
  for (std::size_t i = 0; i < block.size(); i += 2)
    if (block[i] == 0 && block[i + 1] == 0) {
      block.resize(i);
      break;
    }
  return block;
}

// The RFF of a "RichFlow Format" block: the length is clamped to what the block holds.
TMemoryStream* RFFBlockStream(const std::string& block) {
  auto* stream = new TMemoryStream;
  if (block.size() < 4) return stream;
  // The block begins with a length of four bytes. If it promises more than is there, the rest of
  // the block counts: with 10 bytes in all and a length of 100, 6 bytes go into the stream. A
  // block shorter than the length field gives an empty stream.
  Cardinal length = 0;
  std::memcpy(&length, block.data(), 4);
  length = std::min<std::size_t>(length, block.size() - 4);
  stream->WriteBuffer(block.data() + 4, length);
  stream->SetPosition(0);
  return stream;
}

}  // namespace

void TCustomRichFlowEdit::Cut() {
  // The selection is deleted only when CopyDef has put something on the clipboard. The scope comes
  // first, so a read-only editor neither deletes nor copies here.
  if (TRFChangeScope change(this, CellsSelected(EditData())); change && CopyDef()) DeleteSelection();
}

void TCustomRichFlowEdit::DeleteSelection() {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->DeleteSelection();
  TRFEditRFData* data = EditData();
  const bool cells = CellsSelected(data);
  // Checked before the scope is opened: without a selection there is nothing to delete, and
  // OnChanging is not raised or a beep given for it.
  if (!cells && !data->SelectionExists(false)) return;
  if (TRFChangeScope change(this, cells); change && data->DeleteSelection()) Invalidate();
}

bool TCustomRichFlowEdit::CanPaste() {
  for (UINT format : PasteFormats())
    if (IsClipboardFormatAvailable(format)) return true;
  return false;
}

// Format 0 asks for any format at all, as EM_CANPASTE defines it. A format that is on the
// clipboard but not among the editor's own is answered with false.
bool TCustomRichFlowEdit::CanPasteFormat(UINT format) {
  if (ReadOnly()) return false;
  if (format == 0) return CanPaste();
  const std::array<UINT, 7> formats = PasteFormats();
  return std::find(formats.begin(), formats.end(), format) != formats.end() && IsClipboardFormatAvailable(format);
}

bool TCustomRichFlowEdit::ExecuteAction(TBasicAction* action) {
  if (dynamic_cast<TEditCut*>(action)) Cut();
  else if (dynamic_cast<TEditPaste*>(action)) Paste();
  else return TCustomRichFlow::ExecuteAction(action);
  return true;
}

bool TCustomRichFlowEdit::UpdateAction(TBasicAction* action) {
  auto* cut = dynamic_cast<TEditCut*>(action);
  auto* paste = dynamic_cast<TEditPaste*>(action);
  // Only the focused editor answers for Cut and Paste, so that with several editors on a form the
  // actions follow the one being used; everything else is the base class's.
  if (!Focused() || (!cut && !paste)) return TCustomRichFlow::UpdateAction(action);
  if (cut) cut->SetEnabled(!ReadOnly() && SelectionExists());
  else paste->SetEnabled(!ReadOnly() && CanPaste());
  return true;
}

bool TCustomRichFlowEdit::CanPasteRFF() { return IsClipboardFormatAvailable(CFRichFlowFormat); }
bool TCustomRichFlowEdit::CanPasteRTF() { return IsClipboardFormatAvailable(CFRichTextFormat); }

// Tries the richest format first: the native format, RTF, text, files, and last bitmap and
// metafile. OnPaste comes before them and may take the paste over by clearing doDefault. An
// exception on the way, for instance from unreadable clipboard data, ends in a beep and does not
// reach the message loop.
void TCustomRichFlowEdit::Paste() {
  TRFChangeScope change(this);
  if (!change) return;
  bool doDefault = true;
  if (OnPaste) OnPaste(RootEditor(), doDefault);
  if (!doDefault) return;
  try {
    if (CanPasteRFF()) return PasteRFF();
    if (CanPasteRTF() && PasteRTF()) return;
    const bool text = IsClipboardFormatAvailable(CF_TEXT), unicode = IsClipboardFormatAvailable(CF_UNICODETEXT);
    // Unicode text is read only when it may be needed: if there is no ANSI text it is taken at
    // once, without asking UnicodeTextFirst.
    if (unicode && (!text || UnicodeTextFirst(UpToZeroUnit(ClipboardBlock(CF_UNICODETEXT))))) return PasteTextW();
    if (text) return PasteText();
    if (IsClipboardFormatAvailable(CF_HDROP) && PasteGraphicFiles(false, false)) return;
    if (IsClipboardFormatAvailable(CF_BITMAP)) return PasteBitmap(false);
    PasteMetafile(false);
  } catch (const std::exception&) {
    EditData()->Beep();
  }
}

void TCustomRichFlowEdit::PasteRFF() {
  if (!CanPasteRFF()) return;
  TOwned<TMemoryStream> stream(RFFBlockStream(ClipboardBlock(CFRichFlowFormat)));
  InsertRFFFromStream(stream.get());
}

// Answers whether there was RTF to hand to the reader. BasePath is set from the address the
// browser stored beside the RTF, so that relative picture names can be found, and it is cleared on
// both ways out, because the reader's properties outlive this paste.
bool TCustomRichFlowEdit::PasteRTF() {
  if (!CanPasteRTF()) return false;
  const std::string block = ClipboardBlock(CFRichTextFormat);
  TMemoryStream stream;
  stream.WriteBuffer(block.data(), block.size());
  stream.SetPosition(0);
  TRFRTFReaderProperties* rtf = GetRTFReadProperties();
  rtf->BasePath = GetSourceURLBasePath();
  try {
    InsertRTFFromStream(&stream);
  } catch (...) {
    rtf->BasePath.clear();
    throw;
  }
  rtf->BasePath.clear();
  return true;
}

void TCustomRichFlowEdit::PasteText() {
  if (TRFChangeScope change(this); change && IsClipboardFormatAvailable(CF_TEXT))
    InsertText(UpToZero(ClipboardBlock(CF_TEXT)), false);
}

void TCustomRichFlowEdit::PasteTextW() {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->PasteTextW();
  if (TRFChangeScope change(this); change && IsClipboardFormatAvailable(CF_UNICODETEXT))
    InsertTextW(UpToZeroUnit(ClipboardBlock(CF_UNICODETEXT)));
}

void TCustomRichFlowEdit::PasteBitmap(bool textAsName) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->PasteBitmap(textAsName);
  TRFChangeScope change(this);
  if (!change || !IsClipboardFormatAvailable(CF_BITMAP)) return;
  auto* bitmap = new TBitmap;
  bitmap->Assign(Clipboard());
  const AnsiString name = textAsName && IsClipboardFormatAvailable(CF_TEXT) ? UpToZero(ClipboardBlock(CF_TEXT)) : "";
  // InsertPicture takes the bitmap over also when it refuses, so nothing is freed here.
  InsertPicture(name, bitmap, 0);
}

void TCustomRichFlowEdit::PasteMetafile(bool textAsName) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->PasteMetafile(textAsName);
  TRFChangeScope change(this);
  if (!change || !IsClipboardFormatAvailable(CF_METAFILEPICT)) return;
  auto* metafile = new TMetafile;
  metafile->Assign(Clipboard());
  if (metafile->Inch() == 0) metafile->SetInch(1440);
  const AnsiString name = textAsName && IsClipboardFormatAvailable(CF_TEXT) ? UpToZero(ClipboardBlock(CF_TEXT)) : "";
  // After a refusal the metafile no longer exists, and the method must leave. The check below
  // makes sure that the current item really is the new picture before its size is set.
  if (!InsertPicture(name, metafile, 0)) return;
  auto* item = dynamic_cast<TRFGraphicItemInfo*>(GetCurrentItem());
  if (!item || item->Image.get() != metafile) return;
  SetItemExtraIntProperty(GetCurItemNo(), rfepImageWidth, metafile->Width(), true);
  SetItemExtraIntProperty(GetCurItemNo(), rfepImageHeight, metafile->Height(), true);
}

// Every readable file becomes a picture, all in one undo group. A file that cannot be loaded is
// passed over and the others still go in; true means that at least one did. The group mode must be
// ended on an exception too, or later edits would join this group.
bool TCustomRichFlowEdit::PasteGraphicFiles(bool fileNamesAsNames, bool storeFileNames) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->PasteGraphicFiles(fileNamesAsNames, storeFileNames);
  TRFChangeScope change(this);
  if (!change || !IsClipboardFormatAvailable(CF_HDROP)) return false;
  std::vector<AnsiString> names;
  for (const WideString& sysName : DropFileList(ClipboardBlock(CF_HDROP)))
    if (AnsiString name; DroppedFileName(sysName, name)) names.push_back(name);
  bool inserted = false;
  TRFUndoList* undo = EditData()->UndoList.get();
  const int mark = BeginUndoGroup(rfutInsert) ? undo->RecordMark() : -1;
  SetUndoGroupMode(true);
  try {
    for (const AnsiString& name : names) {
      try {
        TPicture picture;
        picture.LoadFromFile(name);
        // TPicture owns its graphic and frees it at the end of the block, so a copy of the same
        // class is made for the item, which takes ownership through release.
        TOwned<TGraphic> graphic = RFCreateGraphicOfClass(picture.Graphic()->ClassType());
        graphic->Assign(picture.Graphic());
        if (!InsertPicture(fileNamesAsNames ? name : "", graphic.release(), 0)) continue;
        inserted = true;
        if (storeFileNames) SetCurrentItemExtraStrProperty(rfespImageFileName, name, true);
      } catch (const std::exception&) {
      }
    }
  } catch (...) {
    undo->EndGroupMode(mark);
    throw;
  }
  undo->EndGroupMode(mark);
  return inserted;
}

AnsiString TCustomRichFlowEdit::GetSourceURLBasePath() {
  const std::string html = UpToZero(ClipboardBlock(CFHTMLFormat));
  const std::size_t at = html.find("SourceURL:");
  if (at == std::string::npos) return {};
  std::string url = html.substr(at + 10);
  url.resize(std::min(url.find_first_of("\r\n"), url.size()));
  AnsiString path = WideToAnsi(RFUtf8ToWideString(url));
  auto startsWith = [&](const char* prefix) { return LowerCase(path.substr(0, std::strlen(prefix))) == prefix; };
  if (startsWith("file://")) path.erase(0, 7);
  const bool http = startsWith("http://");
  if (http) path.erase(0, 7);
  std::replace(path.begin(), path.end(), '/', '\\');
  path = path.substr(0, path.find_last_of('\\') + 1);
  if (http) {
    std::replace(path.begin(), path.end(), '\\', '/');
    path = "http://" + path;
  }
  return path;
}

// Opens an insertion: the selection goes and the following changes join one undo group. Each true
// must be followed by EndInsertion or EndInsertionGroup; after false there is nothing to end.
// CanDelete is asked first, because the insertion replaces the selection and a protected one must
// refuse the whole.
bool TCustomRichFlowEdit::BeginInsertion() {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->BeginInsertion();
  TRFEditRFData* data = EditData();
  if (!data->CanDelete()) {
    data->Beep();
  } else if (BeforeChange(false)) {
    // Insertions can nest, so the marks are a stack. A mark says where this insertion's records
    // begin in a group that may already hold others; -1 is stored when nothing is recorded, which
    // keeps the pops in step with the pushes.
    insertionMarks_.push_back(data->BeginUndoSequence(rfutInsert, true) ? data->UndoList->RecordMark() : -1);
    SetUndoGroupMode(true);
    // Deleting the selection moves the caret, and with it the current style. The style is
    // therefore kept and set again afterwards, and the tag is taken from the caret before the text
    // it stands in goes.
    const Integer style = CurTextStyleNo();
    data->TakeCurTagFromCaret();
    if (data->SelectionExists(false)) data->DeleteSelection();
    data->Deselect(false);
    SetCurTextStyleNo(style);
    return true;
  }
  data->State[dsInsertingText] = false;
  return false;
}

void TCustomRichFlowEdit::EndInsertion() {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->EndInsertion();
  // Whether anything was recorded is found out as the group closes, and only then is the change
  // announced, so OnChange sees a finished undo step.
  const bool changed = EndInsertionGroup();
  Refresh();
  EndChange(changed);
}

bool TCustomRichFlowEdit::EndInsertionGroup() {
  int mark = -1;
  if (!insertionMarks_.empty()) {
    mark = insertionMarks_.back();
    insertionMarks_.pop_back();
  }
  return EditData()->UndoList->EndGroupMode(mark);
}

void TCustomRichFlowEdit::InsertText(const AnsiString& text, bool option) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertText(text, option);
  InsertLines([&] { EditData()->InsertTextLines(text, true, option); });
}

void TCustomRichFlowEdit::InsertTextW(const AnsiString& raw, bool option) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertTextW(raw, option);
  RFCheckUnicodeLength(raw);  // before anything changes
  SwitchToDefUnicodeStyle();
  InsertLines([&] { EditData()->InsertTextLinesW(raw, true, option); });
}

bool TCustomRichFlowEdit::InsertTextFromFile(const AnsiString& fileName) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertTextFromFile(fileName);
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
  } catch (const std::exception&) {
    return false;  // opened first: a missing file leaves the selection
  }
  bool result = false;
  InsertLines([&] { result = EditData()->InsertTextFileFromStream(file.get(), false, true); });
  return result;
}

// The text insertions: the inserting-text flag and one undo group around the editing data's insertion.
bool TCustomRichFlowEdit::InsertLines(const std::function<void()>& insert) {
  TRFEditRFData* data = EditData();
  // Set before BeginInsertion, so that the tag it takes from the caret is kept while the text goes
  // in; BeginInsertion clears it again when it refuses. The flag must be off before EndChange,
  // which otherwise would keep the tag when nothing has changed.
  data->State[dsInsertingText] = true;
  if (!BeginInsertion()) return false;
  try {
    insert();
  } catch (...) {
    EndInsertionGroup();
    data->State[dsInsertingText] = false;
    throw;
  }
  const bool changed = EndInsertionGroup();
  data->State[dsInsertingText] = false;
  EndChange(changed);
  return true;
}

bool TCustomRichFlowEdit::InsertStringTag(const AnsiString& text, const TRFTag& tag) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertStringTag(text, tag);
  // The ANSI text becomes UTF-16 here, so that both tag insertions share one path; unlike
  // InsertStringWTag this one does not switch to the Unicode style beforehand.
  return InsertStringItems(RFRawUnicodeToWideString(RFAnsiToRawUnicode(CP_ACP, text)), tag);
}

bool TCustomRichFlowEdit::InsertStringWTag(const WideString& text, const TRFTag& tag) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertStringWTag(text, tag);
  SwitchToDefUnicodeStyle();
  return InsertStringItems(text, tag);
}

// The text as one item with the tag (tabs as SpacesInTab spaces), or, when it holds breaks, as the items
// between them, each with a copy of the tag.
bool TCustomRichFlowEdit::InsertStringItems(const WideString& text, const TRFTag& tag) {
  TRFEditRFData* data = EditData();
  WideString wide = text;
  // With SpacesInTab at 4 a tab between a and b gives four spaces between them; at 0 or less the
  // tab simply goes. The replacement holds no tab itself, so the loop ends.
  const WideString spaces(static_cast<std::size_t>(std::max<Integer>(Style()->SpacesInTab, 0)), u' ');
  for (std::size_t at; (at = wide.find(u'\t')) != WideString::npos;) wide.replace(at, 1, spaces);
  if (wide.find_first_of(u"\n\v\f\r\u2028\u2029") != WideString::npos)
    return InsertLines([&] { data->InsertTextLinesW(RFWideStringToRawUnicode(wide), false, false, &tag); });
  if (!BeginInsertion()) return false;
  // CurStyleText may change the current text style, so it must run before the item is made with
  // CurTextStyleNo and before the Unicode flag is chosen from the style.
  AnsiString itemText = data->CurStyleText(wide);
  TCustomRFItemInfo* item = data->CreateTextItem(tag, CurParaStyleNo(), false, false, CurTextStyleNo());
  if (IsCurTextStyleUnicode()) item->ItemFlags |= rfioUnicode;
  const bool inserted = data->InsertItem(item, itemText, false);
  EndInsertion();
  return inserted;
}

bool TCustomRichFlowEdit::InsertTab() {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertTab();
  // The tab item is made only once the insertion is allowed, so a refusal leaves nothing to free.
  if (!BeginInsertion()) return false;
  auto* tab = new TRFTabItemInfo;
  tab->StyleNo = rfsTab;
  tab->TextStyleNo = CurTextStyleNo();
  AnsiString text;
  const bool inserted = EditData()->InsertItem(tab, text, false);
  EndInsertion();
  return inserted;
}

// Owns the graphic from the call on: a refusal deletes it, otherwise the new item takes it. The
// new picture's undo group also holds the deletion of the selection it replaces.
bool TCustomRichFlowEdit::InsertPicture(const AnsiString& name, TGraphic* graphic, Byte vAlign) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertPicture(name, graphic, vAlign);
  if (!BeginInsertion()) {
    delete graphic;
    return false;
  }
  TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(graphic, vAlign);
  AnsiString text = name;
  const bool inserted = EditData()->InsertItem(picture, text, false);
  EndInsertion();
  return inserted;
}

// Reads a stream at the caret as one undo step that is all or nothing. If the reader refuses the
// stream, the records made since the mark are undone, which also brings back a selection deleted
// for it, and the caret returns to where it was.
bool TCustomRichFlowEdit::InsertFromStream(TStream* stream, bool rtf) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->InsertFromStream(stream, rtf);
  TRFChangeScope change(this);
  if (!change) return false;
  TRFEditRFData* data = EditData();
  if (!data->CanDelete()) {
    data->Beep();
    return false;
  }
  TRFUndoList* undo = data->UndoList.get();
  // With undo off the stream records for its own take-back, and the records go at its end.
  const bool undoOff = !undo->Records();
  undo->TakeBackOnly = undo->TakeBackOnly || undoOff;
  // in group mode the group is open: the stream's records start at the mark
  const int first = BeginUndoGroup(rfutInsert) && data->GetUndoDest() ? undo->RecordMark() : -1;
  const int caretItem = data->GetCurItemNo(), caretOffs = data->GetOffsetInCurItem();
  SetUndoGroupMode(true);
  auto endGroup = [&] {
    // Whether something was recorded is read before the temporary records are forgotten: with undo
    // off the document has still changed, and EndChange must hear of it.
    const bool recorded = undo->EndGroupMode(first);
    if (!undoOff) return recorded;
    undo->TakeBackOnly = false;
    if (recorded) undo->ForgetRecordsFrom(first);
    return recorded;
  };
  bool done = false;
  try {
    if (data->SelectionExists(false)) data->DeleteSelection();
    done = rtf ? data->InsertRTFFromStream(stream) : data->InsertRFFFromStream(stream);
    // A refused stream leaves nothing behind: the deleted selection comes back too.
    if (!done && first >= 0 && undo->LastGroup() && undo->LastGroup()->Count() > first)
      data->TakeBackRecordsFrom(first, caretItem, caretOffs);
  } catch (...) {
    endGroup();
    throw;
  }
  // After a take-back the group reports no records of this call, so no change is announced for a
  // refused stream.
  EndChange(endGroup());
  return done;
}

bool TCustomRichFlowEdit::InsertRFFFromStream(TStream* stream) { return InsertFromStream(stream, false); }
bool TCustomRichFlowEdit::InsertRTFFromStream(TStream* stream) { return InsertFromStream(stream, true); }

bool TCustomRichFlowEdit::InsertRFFFromFile(const AnsiString& fileName) {
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return InsertRFFFromStream(&file);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCustomRichFlowEdit::InsertRTFFromFile(const AnsiString& fileName) {
  TRFRTFReaderProperties* rtf = GetRTFReadProperties();
  // Relative picture names in the RTF are looked up from the file's own folder. A file that cannot
  // be opened is reported through ErrorCode and false, not through an exception.
  rtf->BasePath = ExtractFilePath(fileName);
  bool result = false;
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    result = InsertRTFFromStream(&file);
  } catch (const std::exception&) {
    rtf->ErrorCode = rtf_err_CannotOpen;
  }
  rtf->BasePath.clear();
  return result;
}

void TCustomRichFlowEdit::SetItemExtraIntProperty(int itemNo, TRFExtraItemProperty prop, Integer value,
                                                  bool autoReformat) {
  Integer old = 0;
  // Setting the value it already has, or a property the item does not know, is no change: no undo
  // step is made and no event raised.
  if (!GetItemExtraIntProperty(itemNo, prop, old) || old == value) return;
  TRFChangeScope change(this);
  if (!change) return;
  TRFEditRFData* data = EditData();
  data->BeginUndoSequence(rfutModifyItem, true);
  Integer width = 0;
  // The minimal width must be measured before the property changes, as ReformatItem compares it
  // with the new one. Without autoReformat the value is recorded and set, and the method stops
  // before formatting and Changed.
  if (autoReformat) data->GetItemMinWidth(itemNo, width);
  data->Do_ExtraIntProperty(itemNo, prop, value);
  if (!autoReformat) return;
  data->ReformatItem(itemNo, width);
  data->Changed();
}

void TCustomRichFlowEdit::SetItemExtraStrProperty(int itemNo, TRFExtraItemStrProperty prop, const AnsiString& value,
                                                  bool autoReformat) {
  AnsiString old;
  if (!GetItemExtraStrProperty(itemNo, prop, old) || old == value) return;
  TRFChangeScope change(this);
  if (!change) return;
  EditData()->BeginUndoSequence(rfutModifyItem, true);
  EditData()->Do_ExtraStrProperty(itemNo, prop, value);
  if (autoReformat) EditData()->Changed();
}

void TCustomRichFlowEdit::SetCurrentItemExtraStrProperty(TRFExtraItemStrProperty prop, const AnsiString& value,
                                                         bool autoReformat) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->SetCurrentItemExtraStrProperty(prop, value, autoReformat);
  SetItemExtraStrProperty(GetCurItemNo(), prop, value, autoReformat);
}

void TCustomRichFlowEdit::RemoveCurrentPageBreak() {
  // Page breaks belong to the main document, so with a cell being edited there is no current one
  // to remove and the command only beeps.
  if (InplaceEdit()) {
    MessageBeep(0);
    return;
  }
  TRFChangeScope change(this);
  if (!change) return;
  EditData()->BeginUndoSequence(rfutRemovePageBreak, true);
  EditData()->Do_PageBreak(GetCurItemNo(), false);
  EditData()->Changed();
  Invalidate();
}

void TCustomRichFlowEdit::ApplyTextStyle(Integer styleNo) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->ApplyTextStyle(styleNo);
  TRFChangeScope change(this, CellsSelected(EditData()));
  if (!change) return;
  // The conversion is kept in StyleConversion and called by the editing data for each selected
  // piece. For text whose style is protected newNo stays untouched, so the piece keeps its style;
  // protection does not matter when toText is false.
  StyleConversion = [this](Integer oldNo, Integer, Integer userData, bool toText, Integer& newNo, bool) {
    if (!toText || !Style()->TextStyles()->GetItem(oldNo)->Protection.Contains(rfprStyleProtect)) newNo = userData;
  };
  EditData()->ApplyTextStyle(styleNo, 1);
}

void TCustomRichFlowEdit::ApplyParaStyle(Integer paraNo) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->ApplyParaStyle(paraNo);
  TRFChangeScope change(this, CellsSelected(EditData()));
  if (!change) return;
  // The editing data leaves opening the undo group to its caller for paragraph styles, unlike for
  // text styles. UndoState goes back to 0 so that the next edit does not take this group for its
  // own.
  EditData()->BeginUndoSequence(rfutPara, true);
  EditData()->ApplyParaStyle(paraNo, 0);
  EditData()->UndoState = 0;
}

void TCustomRichFlowEdit::ApplyStyleConversion(Integer userData) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->ApplyStyleConversion(userData);
  if (!OnStyleConversion) return;
  // The scope is opened only when selected text will be converted; without a selection the command
  // is about the current style, and no change is asked for. The optional keeps an opened scope
  // alive until the conversion below has run.
  std::optional<TRFChangeScope> change;
  if (EditData()->SelectionExists(false) && !change.emplace(this)) return;
  StyleConversion = [this](Integer oldNo, Integer, Integer data, bool toText, Integer& newNo, bool) {
    OnStyleConversion(RootEditor(), oldNo, data, toText, newNo);
  };
  EditData()->ApplyTextStyle(userData, 3);
}

void TCustomRichFlowEdit::ApplyParaStyleConversion(Integer userData) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->ApplyParaStyleConversion(userData);
  if (!OnParaStyleConversion) return;
  TRFChangeScope change(this, CellsSelected(EditData()));
  if (!change) return;
  StyleConversion = [this](Integer oldNo, Integer, Integer data, bool toText, Integer& newNo, bool) {
    OnParaStyleConversion(RootEditor(), oldNo, data, toText, newNo);
  };
  EditData()->BeginUndoSequence(rfutPara, true);
  EditData()->ApplyParaStyle(userData, 2);
  EditData()->UndoState = 0;
}

void TCustomRichFlowEdit::ApplyParaStyleTemplate(int templateNo) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->ApplyParaStyleTemplate(templateNo);
  TRFChangeScope change(this, CellsSelected(EditData()));
  if (!change) return;
  // Answers the number of a style that equals the old one with the template applied. The work is
  // done on a copy, so paragraphs outside the selection that use the old style keep their look. A
  // negative template number resets the style. An equal style already in the list is reused, and
  // only otherwise is the copy added, so repeated use does not fill the style sheet.
  StyleConversion = [this](Integer oldNo, Integer, Integer data, bool, Integer& newNo, bool) {
    TParaInfos* styles = Style()->ParaStyles();
    TParaInfo* old = styles->GetItem(oldNo);
    if (old->Options.Contains(rfpaoStyleProtect)) return;
    TOwned<TParaInfo> copy(new TParaInfo(nullptr));
    copy->Assign(old);
    if (data < 0) Style()->StyleTemplates()->ResetParaStyle(copy.get());
    else Style()->StyleTemplates()->GetItem(data)->ApplyToParaStyle(copy.get(), false);
    newNo = styles->FindMatchingStyle(oldNo, copy.get(), RFAllParaInfoProperties);
    if (newNo < 0) {
      TParaInfo* added = styles->Add();
      added->Assign(copy.get());
      added->Standard = false;
      newNo = styles->Count() - 1;
    }
  };
  EditData()->BeginUndoSequence(rfutPara, true);
  EditData()->ApplyParaStyle(templateNo, 4);
  EditData()->UndoState = 0;
}

void TCustomRichFlowEdit::ApplyTextStyleTemplate(int templateNo, bool option) {
  if (TCustomRichFlowEdit* inner = InplaceEdit()) return inner->ApplyTextStyleTemplate(templateNo, option);
  TRFChangeScope change(this, CellsSelected(EditData()));
  if (!change) return;
  // The text counterpart of the paragraph conversion, with the same reuse of an equal style. It
  // also needs the paragraph style, which the template is resolved against; a negative paragraph
  // number counts as 0.
  StyleConversion = [this](Integer oldNo, Integer paraNo, Integer data, bool toText, Integer& newNo, bool) {
    TFontInfos* styles = Style()->TextStyles();
    TFontInfo* old = styles->GetItem(oldNo);
    if (old->Protection.Contains(rfprStyleProtect)) return;
    TOwned<TFontInfo> copy(new TFontInfo(nullptr));
    copy->Assign(old);
    TParaInfo* para = Style()->ParaStyles()->GetItem(std::max<Integer>(paraNo, 0));
    if (data < 0) Style()->StyleTemplates()->ResetTextStyle(copy.get(), para);
    else Style()->StyleTemplates()->GetItem(data)->ApplyToTextStyle(copy.get(), para, !toText);
    newNo = styles->FindMatchingStyle(oldNo, copy.get(), RFAllFontInfoProperties);
    if (newNo < 0) {
      TFontInfo* added = styles->Add();
      added->Assign(copy.get());
      added->Standard = false;
      newNo = styles->Count() - 1;
    }
  };
  EditData()->BeginUndoSequence(rfutPara, true);
  // ApplyTextStyle opens a group of its own, and with option it also touches whole paragraphs;
  // group mode makes it all one undo step. If nothing was selected or everything was protected,
  // the group is empty and goes at the end.
  EditData()->SetUndoGroupMode(true);
  EditData()->ApplyTextStyle(templateNo, 5, option);
  EditData()->SetUndoGroupMode(false);
  EditData()->UndoState = 0;
  EditData()->UndoList->PopIfEmpty();
}

}  // namespace qz

namespace qz {

namespace {

// The system's effect bits as the drop events see them, and back.
TRFOleDropEffects PossibleDropEffects(DWORD allowed) {
  // The set's bits are numbered by the ordinals of the effects, with none as bit 0, so the
  // system's bits move up by one: copy and move, 1 | 2 = 3, become 6.
  return TRFOleDropEffects::FromMask((allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) << 1);
}

TRFOleDropEffect DropEffectOrdinal(DWORD effect) {
  // Compares whole values, not bits: exactly one effect is expected, and a combination of several
  // counts as none.
  if (effect == DROPEFFECT_COPY) return rfodeCopy;
  if (effect == DROPEFFECT_MOVE) return rfodeMove;
  if (effect == DROPEFFECT_LINK) return rfodeLink;
  return rfodeNone;
}

DWORD SystemDropEffect(TRFOleDropEffect effect) {
  // Copy and move have the same number on both sides, so a cast is enough. Link has not, as the
  // system's effects are bits and its value is 4.
  return effect == rfodeLink ? DWORD(DROPEFFECT_LINK) : DWORD(effect);
}

}  // namespace

void TCustomRichFlowEdit::CreateWnd() {
  TCustomRichFlow::CreateWnd();
  // The drop target is tied to the window handle. A window can be made anew during the control's
  // life, so DestroyWnd revokes and releases the target and this makes another.
  if (!dropTarget_) dropTarget_ = new TRFDropTarget(this);
  dropTarget_->Register();
}

void TCustomRichFlowEdit::DestroyWnd() {
  EditData()->StopCustomCaretTimer();
  if (TRFDropTarget* target = dropTarget_) {
    target->Revoke();
    // The field is cleared before the last reference goes, so nothing reached from Release finds a
    // target that is being destroyed.
    dropTarget_ = nullptr;
    target->Release();
  }
  TCustomRichFlow::DestroyWnd();
}

bool TCustomRichFlowEdit::OleCanAcceptFormat(Word format) {
  const TRFDragDropFormats& f = AcceptDragDropFormats;
  if (format == CF_TEXT) return f.Contains(rfddText);
  if (format == CF_BITMAP || format == CF_DIB) return f.Contains(rfddBitmap);
  if (format == CF_UNICODETEXT) return f.Contains(rfddUnicodeText);
  if (format == CF_ENHMETAFILE) return f.Contains(rfddMetafile);
  if (format == CF_HDROP) return f.Contains(rfddFiles);
  if (format == CFRichTextFormat) return f.Contains(rfddRTF);
  if (format == CFRichFlowFormat) return f.Contains(rfddRFF);
  if (format == RegisterClipboardFormat("UniformResourceLocator")) return f.Contains(rfddURL);
  return false;
}

bool TCustomRichFlowEdit::OleDragEnterHook(Integer x, Integer y) {
  if (ComponentState().Contains(csDesigning) || !Style()) return false;
  TRFEditRFData* root = RootEditor()->EditData();
  // A read-only editor takes a drag only when the root document has the flag that allows dragging
  // there.
  if (ReadOnly() && !(root->GetDocumentFlags() & dfReadOnlyDragResize)) return false;
  // The drag caret is shared by the whole tree of editors through the root document and counted:
  // each enter adds a reference, and the leave or the drop gives it back.
  root->AddDragDropCaretInfoRef();
  StartAutoScrollTimer(false);
  OleDragOverHook(x, y);
  InnermostEditor()->EditData()->ChangeCaret(false, false, false, true);
  return true;
}

bool TCustomRichFlowEdit::OleDragOverHook(Integer x, Integer y) {
  // The outer 20 pixels at the top and bottom scroll the text during a drag: in a window 300 high
  // y = 10 scrolls up, y = 290 down, and y = 280 does not scroll.
  SetAutoScrollDelta(y < 20 ? -1 : y > ClientHeight() - 20 ? 1 : 0);
  TRFDragDropCaretInfo* caret = EditData()->GetDragDropCaretInfo();
  if (!caret) return false;
  EditData()->MoveDragDropCaret(x, y);
  return caret->RFData && caret->ItemNo >= 0 && caret->RFData->CanInsertAt(caret->ItemNo, caret->Offs);
}

void TCustomRichFlowEdit::OleDragLeave() {
  StopAutoScrollTimer();
  EditData()->HideDragDropCaret();
  TRFEditRFData* root = RootEditor()->EditData();
  root->ReleaseDragDropCaretInfo();
  // The drag may have moved on to another editor of the tree, which then still holds a reference.
  // The editing caret comes back only when the last one is gone.
  if (!root->GetDragDropCaretInfo()) InnermostEditor()->EditData()->ChangeCaret(false, false, false, true);
  if (OnOleDragLeave) OnOleDragLeave(RootEditor());
}

POINT TCustomRichFlowEdit::RootClientPoint(POINT point) {
  // Handlers always see the root editor as the sender, so the point must be in its coordinates
  // too, even when the drag is over a cell editor.
  TCustomRichFlowEdit* root = RootEditor();
  return root == this ? point : root->ScreenToClient(ClientToScreen(point));
}

void TCustomRichFlowEdit::CallOleDragEnterEvent(IDataObject* dataObject, DWORD keyState, POINT point,
                                                DWORD possibleEffects, DWORD& effect) {
  if (!OnOleDragEnter) return;
  const POINT p = RootClientPoint(point);
  TRFOleDropEffect chosen = DropEffectOrdinal(effect);
  OnOleDragEnter(RootEditor(), dataObject, KeysToShiftState(keyState), p.x, p.y, PossibleDropEffects(possibleEffects),
                 chosen);
  effect = SystemDropEffect(chosen);
}

void TCustomRichFlowEdit::CallOleDragOverEvent(DWORD keyState, POINT point, DWORD possibleEffects, DWORD& effect) {
  if (!OnOleDragOver) return;
  const POINT p = RootClientPoint(point);
  TRFOleDropEffect chosen = DropEffectOrdinal(effect);
  OnOleDragOver(RootEditor(), KeysToShiftState(keyState), p.x, p.y, PossibleDropEffects(possibleEffects), chosen);
  effect = SystemDropEffect(chosen);
}

TCustomRichFlowEdit* TCustomRichFlowEdit::DragSourceEditor() {
  TCustomRichFlowEdit* root = RootEditor();
  // Answers the editor whose selection is being dragged, or null when the drag comes from
  // elsewhere. The flag on the root document is cleared once a move has deleted its selection, and
  // from then on the drag no longer counts as started here.
  if (!root->EditData()->State[dsDragging]) return nullptr;
  for (TCustomRichFlowEdit* e = root; e; e = e->InplaceEdit())
    if (e->RFData()->DropSource()) return e;
  return nullptr;
}

bool TCustomRichFlowEdit::OleDragStartedHere() { return DragSourceEditor() != nullptr; }

// Runs a drop and answers the effect for the drag source. A move inside the editor takes four
// steps: render the data, delete the selection, correct the drop point, insert. Positions are
// counted linearly over this editor's document, since item numbers change with the deletion. If
// the insertion fails or raises, the selection comes back.
DWORD TCustomRichFlowEdit::OleDropHook(IDataObject* dataObject, bool move, DWORD keyState, POINT point,
                                       DWORD allowed) {
  StopAutoScrollTimer();
  TRFEditRFData* root = RootEditor()->EditData();
  TRFDragDropCaretInfo* caret = root->GetDragDropCaretInfo();
  if (!caret) return DROPEFFECT_NONE;
  // The drop runs in an editor whose document holds the dragged selection, so that it stays open while the
  // drop deletes the selection and opens the editor of the cell it goes into.
  TCustomRichFlowEdit* source = DragSourceEditor();
  bool sourceInside = source == this;
  for (TCustomRichFlowEdit* e = InplaceEdit(); e && !sourceInside; e = e->InplaceEdit()) sourceInside = e == source;
  if (source && !sourceInside)
    return RootEditor()->OleDropHook(dataObject, move, keyState, RootClientPoint(point), allowed);
  EditData()->HideDragDropCaret();
  TCustomRFFormattedData* target = caret->RFData;
  int itemNo = caret->ItemNo, offs = caret->Offs;
  // The dragged selection (in the document of the editor it is in) and the drop point, both counted in this
  // editor's document.
  int start = 0, length = 0, position = 0;
  if (source) {
    int startItem = -1, startOffs = 0, endItem = -1, endOffs = 0, end = 0;
    source->RFData()->GetItemSelectionBounds(startItem, startOffs, endItem, endOffs);
    if (startItem >= 0 && endItem >= 0) {
      RFGetLinearPosition(RFData(), source->RFData(), start, startOffs, startItem);
      RFGetLinearPosition(RFData(), source->RFData(), end, endOffs, endItem);
      length = end - start;
    }
  }
  // A selection made backwards has its end before its start. It is turned round, so that the
  // comparisons below can take start as the smaller position.
  if (length < 0) {
    start += length;
    length = -length;
  }
  if (target) RFGetLinearPosition(RFData(), target, position, offs, itemNo);
  DWORD answer = DROPEFFECT_NONE;
  // The document that takes the drop.
  auto editableData = [](TCustomRFData* data) { return dynamic_cast<TRFEditRFData*>(RFEditableDocument(data)); };
  dropUndoFrom_ = -1;
  try {
    // Dropping a selection onto itself or its edges would change nothing, so only the caret goes
    // there. With a selection from 10 to 15 that holds for the positions 10 to 15, both included.
    if (source && target && position >= start && position <= start + length) {
      if (TRFEditRFData* editable = editableData(target)) editable->SetCaretAt(itemNo, offs, true);
      Invalidate();
    } else if (target && itemNo >= 0 && target->CanInsertAt(itemNo, offs)) {
      Word preferred = 0;
      if (source) {
        // Rendered before anything changes: the drop may close the cell editor the drag started in.
        preferred = GetPreferredDragFormat();
        if (preferred && !source->RFData()->DropSource()->PrepareData(preferred)) preferred = 0;
      }
      TCustomRFData* data = target;
      if (source && move && !preferred) {
        data = nullptr;  // nothing rendered in advance: the selection, deleted first, could not go in again
      } else if (source && move) {
        StopRedraw(true);
        dropRedrawStopped_ = true;
        BeginDropUndoGroup();
        if (dropUndoOff_) source->EditData()->UndoList->TakeBackOnly = true;  // a cell editor's deletion too
        source->DeleteSelection();
        root->State[dsDragging] = false;  // the source has nothing left to delete
        // The drop point shifts by what went before it.
        if (position > start) position -= length;
        if (!RFLinearToItemPosition(RFData(), position, offs, itemNo, data)) data = nullptr;
      }
      if (TRFEditRFData* editable = editableData(data)) {
        editable->SetCaretAt(itemNo, offs, false);
        root->ReleaseDragDropCaretInfo();
        TRFOleDropEffect chosen = rfodeNone;
        // An effect chosen by the OnOleDrop handler has precedence over the one the drag asked
        // for. The redraw flag is set here only if the selection was already deleted for a move,
        // so only then is there something to take back.
        if (PerformDrop(dataObject, preferred, move, keyState, point, allowed, chosen))
          answer = chosen != rfodeNone ? SystemDropEffect(chosen) : move ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
        else if (dropRedrawStopped_)
          TakeBackDrop();  // nothing went in: the moved selection comes back
      } else {
        root->Beep();
      }
    }
  } catch (...) {
    // Undo the drop first, while its marks are valid, then release the drag caret and show the
    // editing caret again; the exception goes on to the caller afterwards.
    TakeBackDrop();
    root->ReleaseDragDropCaretInfo();
    InnermostEditor()->EditData()->ChangeCaret(false, true, false, true);
    throw;
  }
  root->ReleaseDragDropCaretInfo();
  // For a move the group was opened before the deletion and closes only here, so that deletion and
  // insertion are one undo step. After a plain copy it is closed already and the calls do nothing.
  EndDropUndoGroup();
  ForgetDropRecords();
  if (dropRedrawStopped_) {
    dropRedrawStopped_ = false;
    ContinueSpellingAfterChange();  // the changes of the move came while the group was open
    StopRedraw(false);
  }
  InnermostEditor()->EditData()->ChangeCaret(false, true, false, true);
  return answer;
}

Word TCustomRichFlowEdit::GetPreferredDragFormat() {
  // Chooses the one format to render before a move deletes its source, the richest accepted one
  // first. A selected picture goes before text, as its text form would lose it. 0 means that none
  // is acceptable.
  const TRFDragDropFormats& f = AcceptDragDropFormats;
  if (f.Contains(rfddRFF)) return CFRichFlowFormat;
  if (f.Contains(rfddRTF)) return CFRichTextFormat;
  TGraphic* picture = RFData()->GetSelectedImage();
  if (dynamic_cast<TBitmap*>(picture) && f.Contains(rfddBitmap)) return CF_BITMAP;
  if (dynamic_cast<TMetafile*>(picture) && f.Contains(rfddMetafile)) return CF_ENHMETAFILE;
  if (f.Contains(rfddUnicodeText)) return CF_UNICODETEXT;
  if (f.Contains(rfddText)) return CF_TEXT;
  return 0;
}

// Inserts the dropped data and answers whether something went in. OnOleDrop comes first and may do
// the insertion itself by clearing doDefault; that counts as done. Without a preferred format the
// formats are tried in turn until one succeeds; with one, only the data rendered beforehand is
// used.
bool TCustomRichFlowEdit::PerformDrop(IDataObject* dataObject, Word preferredFormat, bool move, DWORD keyState,
                                      POINT point, DWORD allowed, TRFOleDropEffect& chosen) {
  if (OnOleDrop) {
    chosen = move ? rfodeMove : rfodeCopy;
    BeginDropInsert();
    bool doDefault = true;
    const POINT p = RootClientPoint(point);
    OnOleDrop(RootEditor(), dataObject, KeysToShiftState(keyState), p.x, p.y, PossibleDropEffects(allowed), chosen,
              doDefault);
    if (!doDefault) {
      EndDropInsert();
      return true;
    }
  }
  bool done = false;
  if (!preferredFormat)
    done = DropRFF(dataObject) || DropRTF(dataObject) || DropURL(dataObject) || DropText(dataObject, 0) ||
           DropBitmap(dataObject, 0) || DropMetafile(dataObject) || DropFiles(dataObject);
  else if (preferredFormat == CFRichFlowFormat)
    done = DropRFF(dataObject);
  else if (preferredFormat == CFRichTextFormat)
    done = DropRTF(dataObject);
  else if (preferredFormat == CF_TEXT || preferredFormat == CF_UNICODETEXT)
    done = DropText(dataObject, preferredFormat);
  else if (preferredFormat == CF_BITMAP)
    done = DropBitmap(dataObject, preferredFormat);
  else if (preferredFormat == CF_ENHMETAFILE)
    done = DropMetafile(dataObject);
  EndDropInsert();
  return done;
}

bool TCustomRichFlowEdit::DropRFF(IDataObject* dataObject) {
  if (!AcceptDragDropFormats.Contains(rfddRFF) || !TRFDropTarget::HasFormat(dataObject, CFRichFlowFormat))
    return false;
  TOwned<TMemoryStream> stream(TRFDropTarget::GetStream(dataObject, CFRichFlowFormat));
  if (!stream || stream->Size() == 0) return false;
  return DropStream(stream.get(), false);
}

bool TCustomRichFlowEdit::DropRTF(IDataObject* dataObject) {
  if (!AcceptDragDropFormats.Contains(rfddRTF) || !TRFDropTarget::HasFormat(dataObject, CFRichTextFormat))
    return false;
  TOwned<TMemoryStream> stream(TRFDropTarget::GetStream(dataObject, CFRichTextFormat));
  // Nothing before the terminating zero is no RTF: the next format is tried.
  if (!stream || stream->Size() == 0 || *static_cast<const char*>(stream->Memory()) == '\0') return false;
  return DropStream(stream.get(), true);
}

// A stream its reader refuses leaves the document as it was but the caret elsewhere: back to the drop point.
bool TCustomRichFlowEdit::DropStream(TStream* stream, bool rtf) {
  // Must come before the insertion, as it stores the caret position that the line after a refusal
  // goes back to.
  BeginDropInsert();
  if (InsertFromStream(stream, rtf)) return true;
  InnermostEditor()->EditData()->SetCaretAt(dropItemNo_, dropOffs_, false);
  return false;
}

bool TCustomRichFlowEdit::DropText(IDataObject* dataObject, Word preferredFormat) {
  // The preferred format rules the other one out, so after a move only the data rendered in
  // advance is read.
  const bool ansi = AcceptDragDropFormats.Contains(rfddText) && TRFDropTarget::HasFormat(dataObject, CF_TEXT) &&
                    preferredFormat != CF_UNICODETEXT;
  const bool unicode = AcceptDragDropFormats.Contains(rfddUnicodeText) &&
                       TRFDropTarget::HasFormat(dataObject, CF_UNICODETEXT) && preferredFormat != CF_TEXT;
  // The order the text style prefers; an empty text is passed over.
  const bool unicodeFirst =
      unicode && (!ansi || UnicodeTextFirst(TRFDropTarget::GetRawUnicode(dataObject, CF_UNICODETEXT)));
  // Two rounds, the better format first. If the first one is missing or its text is empty, the
  // other gets its chance; both empty answers false, and PerformDrop goes on to the next format.
  for (const bool wide : {unicodeFirst, !unicodeFirst}) {
    if (!(wide ? unicode : ansi)) continue;
    const AnsiString text = wide ? TRFDropTarget::GetRawUnicode(dataObject, CF_UNICODETEXT)
                                 : TRFDropTarget::GetString(dataObject, CF_TEXT);
    if (text.empty()) continue;
    BeginDropInsert();
    if (wide) InsertTextW(text);
    else InsertText(text, false);
    return true;
  }
  return false;
}

bool TCustomRichFlowEdit::DropURL(IDataObject* dataObject) {
  const UINT urlFormat = RegisterClipboardFormat("UniformResourceLocator");
  if (!AcceptDragDropFormats.Contains(rfddURL) || !TRFDropTarget::HasFormat(dataObject, urlFormat)) return false;
  const AnsiString url = TRFDropTarget::GetString(dataObject, urlFormat);
  if (url.empty()) return false;
  // The address itself is the title unless the source sends a file name with it. The name loses
  // its last four characters, the extension: Home.url becomes Home. A name under five characters
  // would leave nothing and is not used.
  AnsiString title = url;
  const UINT groupFormat = RegisterClipboardFormat("FileGroupDescriptor");
  if (TOwned<TMemoryStream> group{TRFDropTarget::HasFormat(dataObject, groupFormat)
                                      ? TRFDropTarget::GetStream(dataObject, groupFormat)
                                      : nullptr}) {
    // The first descriptor's name field, as much of it as the block holds.
    constexpr std::size_t nameAt = 76, nameSize = 260;
    const std::string block(static_cast<const char*>(group->Memory()), static_cast<std::size_t>(group->Size()));
    const std::string field = block.size() > nameAt ? block.substr(nameAt, nameSize) : std::string();
    const AnsiString name = field.substr(0, field.find('\0'));
    if (name.size() >= 5) title = name.substr(0, name.size() - 4);
  }
  BeginDropInsert();
  // Without a handler the address goes in as plain text. With one, the handler may change the
  // style, the tag and the visible text; an invalid style number from it is ignored and the
  // current style stays.
  if (!OnReadHyperlink) {
    InsertText(url, false);
    return true;
  }
  Integer styleNo = CurTextStyleNo();
  TRFTag tag;
  AnsiString name = IsCurTextStyleUnicode() ? RFAnsiToRawUnicode(CP_ACP, title) : title;
  OnReadHyperlink(RootEditor(), url, "", 4, styleNo, tag, name);
  if (styleNo >= 0 && styleNo < Style()->TextStyles()->Count()) SetCurTextStyleNo(styleNo);
  if (IsCurTextStyleUnicode()) return InsertStringWTag(RFRawUnicodeToWideString(name), tag);
  return InsertStringItems(RFRawUnicodeToWideString(RFAnsiToRawUnicode(CP_ACP, name)), tag);
}

bool TCustomRichFlowEdit::DropBitmap(IDataObject* dataObject, Word preferredFormat) {
  if (!AcceptDragDropFormats.Contains(rfddBitmap) ||
      !(TRFDropTarget::HasFormat(dataObject, CF_BITMAP) || TRFDropTarget::HasFormat(dataObject, CF_DIB)))
    return false;
  // Either bitmap format will do. Unless CF_BITMAP was the one rendered beforehand, the second
  // argument is true. An empty bitmap counts as no data, so the next format can be tried.
  TOwned<TBitmap> bitmap(TRFDropTarget::GetBitmap(dataObject, preferredFormat != CF_BITMAP));
  if (!bitmap || bitmap->Empty()) return false;
  BeginDropInsert();
  return InsertPicture("", bitmap.release(), 0);
}

bool TCustomRichFlowEdit::DropMetafile(IDataObject* dataObject) {
  if (!AcceptDragDropFormats.Contains(rfddMetafile) || !TRFDropTarget::HasFormat(dataObject, CF_ENHMETAFILE))
    return false;
  TOwned<TMetafile> metafile(TRFDropTarget::GetMetafile(dataObject));
  if (!metafile) return false;
  BeginDropInsert();
  return InsertPicture("", metafile.release(), 0);
}

bool TCustomRichFlowEdit::DropFiles(IDataObject* dataObject) {
  // OnDropFiles sees the list before anything is read and may change it, as the loop below runs
  // over the same list. With doDefault cleared, the handler's action says whether the files count
  // as dropped.
  if (!AcceptDragDropFormats.Contains(rfddFiles) || !TRFDropTarget::HasFormat(dataObject, CF_HDROP)) return false;
  TStringList files;
  for (const WideString& sysName : TRFDropTarget::GetFileList(dataObject))
    if (AnsiString name; DroppedFileName(sysName, name)) files.Add(name);
  TRFDropFileAction action = rfdfaNone;
  bool doDefault = true;
  BeginDropInsert();
  if (OnDropFiles) OnDropFiles(RootEditor(), &files, action, doDefault);
  if (!doDefault) return action != rfdfaNone;
  bool inserted = false;
  for (int i = 0; i < files.Count(); ++i)
    if (DropFile(files.Strings(i))) inserted = true;
  return inserted;
}

bool TCustomRichFlowEdit::DropFile(const AnsiString& fileName) {
  try {
    // A file is first tried as a picture, whatever its name; only when loading raises does the
    // extension decide between RTF, the native format and text. Any other extension answers false.
    try {
      TPicture picture;
      picture.LoadFromFile(fileName);
      TOwned<TGraphic> graphic = RFCreateGraphicOfClass(picture.Graphic()->ClassType());
      graphic->Assign(picture.Graphic());
      InsertPicture("", graphic.release(), 0);
      return true;
    } catch (const std::exception&) {
    }
    const AnsiString ext = LowerCase(ExtractFileExt(fileName));
    if (ext == ".rtf") InsertRTFFromFile(fileName);
    else if (ext == ".rff") InsertRFFFromFile(fileName);
    else if (ext == ".txt") InsertTextFromFile(fileName);
    else return false;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TCustomRichFlowEdit::StopRedraw(bool stop) {
  TCustomRichFlowEdit* root = RootEditor();
  // Painting is switched off on the root window, which holds the cell editors as well. Nothing
  // painted in the meantime is kept, so switching it on again needs RefreshAll.
  if (root->HandleAllocated()) SendMessage(root->Handle(), WM_SETREDRAW, stop ? 0 : 1, 0);
  if (!stop) root->RefreshAll();
}

void TCustomRichFlowEdit::BeginDropInsert() {
  // Called by each way of inserting, possibly several times in one drop; only the first call
  // counts. For a move OleDropHook has already opened the undo group and stopped the redrawing,
  // and then dropBracketRedraw_ stays off, so EndDropInsert leaves the closing to it.
  if (dropInsertBegun_) return;
  dropInsertBegun_ = true;
  if (!dropRedrawStopped_) {
    BeginDropUndoGroup();
    StopRedraw(true);
    dropBracketRedraw_ = true;
  }
  TRFEditRFData* data = InnermostEditor()->EditData();
  if (dropUndoOff_) data->UndoList->TakeBackOnly = true;  // a cell editor's records too, for the take-back
  dropItemNo_ = data->GetCurItemNo();
  dropOffs_ = data->GetOffsetInCurItem();
  TCustomRFItemInfo* item = dropItemNo_ >= 0 ? data->GetItem(dropItemNo_) : nullptr;
  dropAtTextItem_ = item && item->StyleNo >= 0;
  // The position before the content is offset 1 in a text item and 0 in any other item. What kind
  // of item it was is kept too, because the insertion may put an item of the other kind at this
  // number.
  dropAtItemStart_ = item && dropOffs_ <= (dropAtTextItem_ ? 1 : 0);
}

void TCustomRichFlowEdit::EndDropInsert() {
  if (!dropInsertBegun_) return;
  dropInsertBegun_ = false;
  TRFEditRFData* data = InnermostEditor()->EditData();
  // Selects what was dropped, from the stored position to the caret. If a picture now stands where
  // a text item began, offset 1 would be behind it, so it becomes 0; the other way round 0 becomes
  // 1. The item number is limited first, since joined items can leave fewer than before.
  if (dropItemNo_ >= data->ItemCount()) dropItemNo_ = data->ItemCount() - 1;
  if (dropAtItemStart_ && dropItemNo_ >= 0) {
    const bool text = data->GetItem(dropItemNo_)->StyleNo >= 0;
    if (dropAtTextItem_ && !text) dropOffs_ = 0;
    else if (!dropAtTextItem_ && text && dropOffs_ == 0) dropOffs_ = 1;
  }
  if (dropItemNo_ >= 0)
    data->SetSelectionBounds(dropItemNo_, dropOffs_, data->GetCurItemNo(), data->GetOffsetInCurItem());
  if (!dropBracketRedraw_) return;
  EndChange(EndDropUndoGroup());  // an OnChange that raises leaves the redrawing to TakeBackDrop
  dropBracketRedraw_ = false;
  StopRedraw(false);
}

void TCustomRichFlowEdit::BeginDropUndoGroup() {
  TRFEditRFData* data = EditData();
  dropUndoOff_ = UndoLimit() == 0;
  data->UndoList->TakeBackOnly = dropUndoOff_;
  // The number of records the group already holds: the drop's own records start there, also when
  // an application had opened the group before. The caret is stored with it, for the case that
  // everything is taken back.
  dropUndoFrom_ = BeginUndoGroup(rfutInsert) && data->GetUndoDest() ? data->UndoList->LastGroup()->Count() : -1;
  dropUndoCaretItem_ = data->GetCurItemNo();
  dropUndoCaretOffs_ = data->GetOffsetInCurItem();
  SetUndoGroupMode(true);
  dropGroupMode_ = true;
}

bool TCustomRichFlowEdit::EndDropUndoGroup() {
  // The flag is cleared as it is read, so a second call, as from TakeBackDrop after an exception,
  // does not end a group mode that is not the drop's. True then only means that no empty group was
  // found.
  if (!std::exchange(dropGroupMode_, false)) return true;
  // What the drop did in a cell's editor joins the group, from a nested cell's editor outwards.
  std::vector<TCustomRichFlowEdit*> editors;
  for (TCustomRichFlowEdit* e = this; e; e = e->InplaceEdit()) editors.push_back(e);
  // The innermost editor is the last in the list, and each one hands its records to the editor
  // around it, so the loop runs backwards; forwards, the records of a nested cell would stop
  // halfway.
  for (auto e = editors.rbegin(); e != editors.rend(); ++e) (*e)->EditData()->CommitInplaceUndo();
  if (EditData()->UndoList->EndGroupMode(dropUndoFrom_)) return true;
  dropUndoFrom_ = -1;  // nothing to take back: the last group is the step before
  return false;
}

void TCustomRichFlowEdit::ForgetDropRecords() {
  // Only for drops with undo switched off: the records were made just for a take-back, and once
  // the drop is settled they go, so that no undo step appears.
  if (!std::exchange(dropUndoOff_, false)) return;
  TRFUndoList* list = EditData()->UndoList.get();
  list->TakeBackOnly = InnermostEditor()->EditData()->UndoList->TakeBackOnly = false;
  list->ForgetRecordsFrom(std::exchange(dropUndoFrom_, -1));  // an application's open group stays
}

void TCustomRichFlowEdit::TakeBackDrop() {
  // The flags are read before they are cleared, because they tell whether painting was stopped.
  // Clearing them first makes sure that nothing called from here takes the drop for still running.
  // Painting is switched on last, when the document is whole again.
  const bool redraw = dropRedrawStopped_ || dropBracketRedraw_;
  dropInsertBegun_ = dropRedrawStopped_ = dropBracketRedraw_ = false;
  EndDropUndoGroup();
  TRFEditRFData* data = EditData();
  data->UndoState = 0;
  try {
    // Must run before ForgetDropRecords, which would throw away the records needed here.
    // dropUndoFrom_ is below 0 when the drop recorded nothing, and then the last group belongs to
    // an earlier step and stays.
    if (dropUndoFrom_ >= 0) data->TakeBackRecordsFrom(dropUndoFrom_, dropUndoCaretItem_, dropUndoCaretOffs_);
  } catch (...) {
    // The caret's events may raise again as the records go back: the group they left empty goes all the
    // same, and the drop's own error is the one that goes on.
    data->UndoList->PopIfEmpty();
  }
  dropUndoFrom_ = -1;
  ForgetDropRecords();
  if (redraw) StopRedraw(false);
}

void TRichFlowEdit::Publish(TPublisher<TRichFlowEdit>& p) {
  using C = TCustomRichFlowEdit;
  // Dropping web addresses is not among the defaults, so rfddURL has to be switched on. A default
  // given here must equal the value a new editor starts with, since a property at its default is
  // not stored.
  p.Set("AcceptDragDropFormats", &C::AcceptDragDropFormats, &C::AcceptDragDropFormats)
      .Default(TRFDragDropFormats{rfddRFF, rfddRTF, rfddText, rfddUnicodeText, rfddBitmap, rfddMetafile, rfddFiles});
  p.Integer("CustomCaretInterval", &C::CustomCaretInterval, &C::CustomCaretInterval).Default(0);
  p.Set("EditorOptions", &C::EditorOptions, &C::EditorOptions).Default(TRFEditorOptions{rfoCtrlJumps, rfoWantTabs});
  // Goes through SetReadOnly, not the field, because the change also switches the hyperlinks and
  // the caret. UndoLimit and TabNavigation have setters for the same reason: the latter raises for
  // anything but rftnNone.
  p.Bool("ReadOnly", [](C* c) { return c->ReadOnly(); }, [](C* c, bool value) { c->SetReadOnly(value); });
  p.Integer("UndoLimit", &C::UndoLimit, &C::SetUndoLimit).Default(-1);
  p.Enum("TabNavigation", &C::TabNavigation, &C::SetTabNavigation).Default(rftnNone);

  p.Event("OnCaretGetOut", &C::OnCaretGetOut, &C::OnCaretGetOut);
  p.Event("OnChange", &C::OnChange, &C::OnChange);
  p.Event("OnChanging", &C::OnChanging, &C::OnChanging);
  p.Event("OnCaretMove", &C::OnCaretMove, &C::OnCaretMove);
  p.Event("OnCurParaStyleChanged", &C::OnCurParaStyleChanged, &C::OnCurParaStyleChanged);
  p.Event("OnCurTextStyleChanged", &C::OnCurTextStyleChanged, &C::OnCurTextStyleChanged);
  p.Event("OnDrawCustomCaret", &C::OnDrawCustomCaret, &C::OnDrawCustomCaret);
  p.Event("OnMeasureCustomCaret", &C::OnMeasureCustomCaret, &C::OnMeasureCustomCaret);
  p.Event("OnDropFiles", &C::OnDropFiles, &C::OnDropFiles);
  p.Event("OnItemResize", &C::OnItemResize, &C::OnItemResize);
  p.Event("OnOleDragEnter", &C::OnOleDragEnter, &C::OnOleDragEnter);
  p.Event("OnOleDragLeave", &C::OnOleDragLeave, &C::OnOleDragLeave);
  p.Event("OnOleDragOver", &C::OnOleDragOver, &C::OnOleDragOver);
  p.Event("OnOleDrop", &C::OnOleDrop, &C::OnOleDrop);
  p.Event("OnParaStyleConversion", &C::OnParaStyleConversion, &C::OnParaStyleConversion);
  p.Event("OnStyleConversion", &C::OnStyleConversion, &C::OnStyleConversion);
  p.Event("OnPaste", &C::OnPaste, &C::OnPaste);
  p.Event("OnItemTextEdit", &C::OnItemTextEdit, &C::OnItemTextEdit);
}

}  // namespace qz
