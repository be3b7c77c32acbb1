/*
 * Holds the exit checks, the error balloon and the change bracket of the edits, and the mask edit
 * built on them. Leaving the edit runs CMExit and then DoKillFocus, where descendants set an error
 * code before calling the base. When the edit must stay, focus returns and a posted
 * WM_EDITERRORHINT leads to WMEditErrorHint, which builds the hint and shows the balloon. The
 * balloon state is shared by the edits of a family, so removing a balloon may concern another
 * edit. The mask edit sends typing, deletion and paste through the mask functions and writes the
 * whole text back.
 */
#include "edits/IEdit.h"

#include "edits/ECPopupWindow.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <climits>

namespace qz {

namespace {

// Texts of the error codes; the program's resources define none of them.
const AnsiString SEditEmptyHint;
const AnsiString SEditMaskHint;

}  // namespace

// ---- TI_CustomEdit ----------------------------------------------------------------------------------------

TI_CustomEdit::TI_CustomEdit(TComponent* owner, TEditFamily family)
    : TCustomEdit(owner), family_(family), balloons_(BalloonsOf(family)) {
  SetControlStyle(ControlStyle() - TControlStyle{csFixedHeight} + TControlStyle{csOpaque});
}

// The shared state may still point to this edit and its balloon, so removal is requested before
// the edit goes.
TI_CustomEdit::~TI_CustomEdit() { Perform(WM_EDITERRORHINT, 0, 0); }

void TI_CustomEdit::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  // Alignment is a window style read at creation, so the window is made anew; the text is saved
  // before that and put back at the end.
  AnsiString text = Text();
  alignment_ = value;
  if (HandleAllocated()) RecreateWnd();
  UpdateEditRect();
  SetText(text);
}

void TI_CustomEdit::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  // Indexed by TAlignment, so the order has to stay left, right, center.
  static constexpr DWORD styles[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  params.Style |= styles[alignment_];
}

void TI_CustomEdit::HideErrorHint() { PostBalloonHide(Handle(), balloons_); }
// Posted, not sent, so that the balloon appears after the focus change in CMExit has finished.
void TI_CustomEdit::ShowErrorHint() { PostMessage(Handle(), WM_EDITERRORHINT, 1, 0); }

bool TI_CustomEdit::CanModify() { return !ReadOnly(); }

// Descendants set their hint first and then call this, which gives OnGetErrorHint the last word on
// the text.
void TI_CustomEdit::UpdateErrorHint() {
  if (errorCode_ == EDIT_ERR_EMPTY) errorHint_ = SEditEmptyHint;
  if (OnGetErrorHint) OnGetErrorHint(this, errorCode_, errorHint_);
}

void TI_CustomEdit::CloseUp(Byte, bool bPerform) {
  // Performing closes the list before this returns. Posting lets the caller finish first, which
  // matters when the call comes from the list's own mouse handler.
  if (bPerform) Perform(WM_EDITPOPUP, 0, 0);
  else if (HandleAllocated()) PostMessage(Handle(), WM_EDITPOPUP, 0, 0);
}

void TI_CustomEdit::BeginUpdate(bool FireChange) {
  // Just the outermost call resets the record of changes. fireChange_ is taken from the latest
  // call, so BeginUpdate(true) followed by a nested BeginUpdate(false) ends without a Change.
  if (updateCount_ == 0) changedInLock_ = false;
  ++updateCount_;
  fireChange_ = FireChange;
}

void TI_CustomEdit::EndUpdate() {
  // An EndUpdate without its BeginUpdate does nothing. Several changes inside the bracket give one
  // Change, called when the count is back at 0 so that it is passed on and not recorded again.
  if (updateCount_ == 0) return;
  if (--updateCount_ > 0) return;
  bool changed = changedInLock_;
  changedInLock_ = false;
  if (changed && fireChange_) Change();
}

void TI_CustomEdit::Change() {
  if (Loading()) return;
  if (updateCount_ == 0) TCustomEdit::Change();
  else changedInLock_ = true;
}

void TI_CustomEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_EDITERRORHINT:
      return WMEditErrorHint(m);
    case WM_MOUSEACTIVATE:
      TCustomEdit::Dispatch(m);
      // Remembered for CMEnter, which selects the whole text unless a click brought the focus.
      activatedByMouse_ = true;
      return;
    case WM_DESTROY:
      if (family_ == efEC) Perform(WM_EDITERRORHINT, 0, 0);
      return TCustomEdit::Dispatch(m);
    case CM_DIALOGCHAR:
      // Just the edit that made the balloon answers for its buttons, so one key does not click
      // through several edits.
      if (balloons_.Balloon && balloons_.Edit == this) {
        if (TI_EditButton* b = balloons_.Balloon->Buttons()->FindAccelerator(static_cast<char>(m.WParam))) {
          b->Click();
          m.Result = 1;
          return;
        }
      }
      return TCustomEdit::Dispatch(m);
    case CM_CANCELMODE:
      TCustomEdit::Dispatch(m);
      return CancelBalloon(reinterpret_cast<TControl*>(m.LParam));
    default:
      TCustomEdit::Dispatch(m);
  }
}

bool TI_CustomEdit::BalloonHasButtons() const {
  return balloons_.Balloon && balloons_.Balloon->Buttons()->Count() > 0;
}

// A cancel from the balloon itself spares a balloon with buttons; one from elsewhere removes it at once.
void TI_CustomEdit::CancelBalloon(TControl* sender) {
  if (!balloons_.Balloon) return;
  // From elsewhere the balloon can be removed at once. When the balloon itself is the sender, the
  // hide is posted, so that it is not deleted while still handling its own message.
  if (sender != balloons_.Balloon) Perform(WM_EDITERRORHINT, 0, 0);
  else if (!BalloonHasButtons()) HideErrorHint();
}

void TI_CustomEdit::KeyPress(char& key) {
  // Return answers a balloon with buttons and is consumed, so it does not reach the base.
  if (key == VK_RETURN && BalloonHasButtons()) {
    HideErrorHint();
    key = 0;
    return;
  }
  if (key == VK_ESCAPE) SendMessage(Handle(), EM_UNDO, 0, 0);
  TCustomEdit::KeyPress(key);
}

void TI_CustomEdit::CMEnter(TMessage& m) {
  TWinControl::CMEnter(m);
  if (!activatedByMouse_) SendMessage(Handle(), EM_SETSEL, 0, -1);
  activatedByMouse_ = false;
}

void TI_CustomEdit::CMExit(TMessage& m) {
  // A hidden edit cannot take the focus back, so the checks are passed over.
  if (!Visible()) return TCustomEdit::CMExit(m);
  errorCode_ = 0;
  bool stay = false;
  DoKillFocus(stay);
  errorShown_ = stay;
  // Staying skips the base's exit handling altogether. The focus is set first and the posted hint
  // follows later.
  if (stay) {
    if (CanFocus()) SetFocus();
    ShowErrorHint();
    return;
  }
  SendMessage(Handle(), EM_SETSEL, 1, 1);
  TCustomEdit::CMExit(m);
}

void TI_CustomEdit::DoKillFocus(bool& StayOnControl) {
  // Entered with StayOnControl true, the block is skipped and the descendant's error code
  // survives; otherwise the code is set anew here.
  if (CanModify() && !StayOnControl) {
    if (!canEmpty_ && Trim(Text()).empty()) {
      StayOnControl = true;
      errorCode_ = EDIT_ERR_EMPTY;
    } else {
      errorCode_ = 0;
    }
  }
  // The handler may change the decision in either direction. After it, the form or the parent can
  // still let the edit go in spite of the error.
  if (OnKillFocus) OnKillFocus(this, StayOnControl);
  if (StayOnControl && Parent() && AskIgnoreError()) StayOnControl = false;
  if (!StayOnControl) Perform(WM_EDITERRORHINT, 0, 0);
}

bool TI_CustomEdit::AskIgnoreError() {
  const WPARAM self = reinterpret_cast<WPARAM>(this);
  // Just the low byte of the answer counts, so 0x100 means no. The parent is asked when the form
  // does not agree; the caller has already made sure that there is one.
  if (TCustomForm* form = GetParentForm(this); form && (form->Perform(WM_EDITIGNOREERROR, self, 0) & 0xFF)) return true;
  return (Parent()->Perform(WM_EDITIGNOREERROR, self, 0) & 0xFF) != 0;
}

void TI_CustomEdit::WMEditErrorHint(TMessage& m) {
  if (m.WParam == 0) return RemoveBalloon(m.LParam);
  // An open drop-down list is closed at once, before the balloon comes up.
  CloseUp(0, true);
  // A nonzero LParam replaces the error code; 0 keeps the one set by the exit checks.
  if (m.LParam) errorCode_ = static_cast<int>(m.LParam);
  UpdateErrorHint();
  if (Trim(errorHint_).empty()) return;
  TI_MessageWindow* balloon = balloons_.Balloon;
  if (balloon) {
    // The same hint leaves the balloon as it is. A different one hides the window and uses it
    // again with the new text.
    if (balloon->Text() == errorHint_) return;
    balloon->PopupHide();
  } else {
    CreateBalloon();
  }
  // Comes before the text and the showing, so an OnShowError handler can still set up the balloon.
  DoShowError();
  balloons_.Balloon->SetText(errorHint_);
  errorShown_ = true;
  balloons_.Balloon->PopupShow();
  InstallErrorHook(balloons_);
}

// Frees the process's balloon, whichever edit made it; a posted hide meant for an earlier balloon is void.
void TI_CustomEdit::RemoveBalloon(LPARAM tag) {
  if (!balloons_.Balloon || !BalloonHideApplies(tag, balloons_)) return;
  RemoveErrorHook(balloons_);
  TI_MessageWindow* balloon = balloons_.Balloon;
  // Both pointers are cleared before the balloon is hidden and deleted, so a removal request
  // arriving meanwhile finds nothing to free.
  balloons_.Balloon = nullptr;
  balloons_.Edit = nullptr;
  balloon->PopupHide();
  delete balloon;
  errorShown_ = false;
}

void TI_CustomEdit::CreateBalloon() {
  balloons_.Edit = this;
  TI_MessageWindow* b = family_ == efEC ? new TECMessageWindow(this) : new TI_MessageWindow(this);
  balloons_.Balloon = b;
  b->SetParent(this);
  b->SetAutoHide(true);
  // The time depends on the error code, which must be set by now: a mask error gets 4000 where
  // this class gives 2500.
  b->SetDisplayTime(GetErrorShowTime());
  b->SetBalloonKind(1);
  b->SetPlacementKind(3);
  b->SetBalloonShape(2);
  b->SetBounds(5, Height() - 9, b->Width(), b->Height());
  b->Font()->SetSize(8);
}

void TI_CustomEdit::DoShowError() {
  if (OnShowError) OnShowError(balloons_.Balloon);
}

// The control limits the start to the text's length and takes -1 as the end, so the selection is
// empty and the length need not be known.
void MoveCaretToEnd(TCustomEdit* edit) { SendMessage(edit->Handle(), EM_SETSEL, INT_MAX, -1); }

// ---- TI_CustomMaskEdit ------------------------------------------------------------------------------------

void TI_CustomMaskEdit::SetEditMask(const AnsiString& value) {
  // A new mask discards the text. The mask has to be compiled before ReformatText, which takes the
  // leading literals from mask_.
  editMask_ = value;
  CompileEditMask(value, mask_);
  ReformatText();
}

void TI_CustomMaskEdit::ReformatText() {
  SetText(AnsiString());
  FillLeadingLiterals();
}

void TI_CustomMaskEdit::SetMaskedText(const AnsiString& text, int caret) {
  SetText(text);
  // Replacing the text moves the caret to the start, so it is set again afterwards.
  if (HandleAllocated()) SendMessage(Handle(), EM_SETSEL, caret, caret);
}

void TI_CustomMaskEdit::FillLeadingLiterals() {
  // The test for an empty text also ends the recursion: SetText can lead back here through
  // CMTextChanged, and the literals are in place by then.
  if (!IsMasked() || !Text().empty()) return;
  AnsiString text;
  int caret = 0, end = 0;
  MaskAppendLiterals(text, mask_, 0, caret, end);
  if (!text.empty()) SetMaskedText(text, caret);
}

void TI_CustomMaskEdit::MaskedDelete(Word key) {
  // An OnKeyDown handler clears the key to stop the deletion.
  if (key == 0) return;
  AnsiString text = Text();
  const int start = SelStart();
  const int length = SelLength();
  int caret = start, end = start;
  if (key == VK_DELETE || length > 0) {
    const int reached = MaskDeleteRange(text, mask_, start, start + length);
    MaskAppendLiterals(text, mask_, reached, caret, end);
  } else {
    // Backspace at the very start has nothing before it to delete.
    if (start < 1) return;
    const int reached = MaskDeleteRange(text, mask_, start - 1, start);
    MaskAppendLiterals(text, mask_, reached, caret, end);
    MaskTrimLiterals(text, mask_, reached);
    // The literals trimmed from the end may leave the caret beyond the text: a caret of 6 with 4
    // characters left becomes 4.
    caret = std::min(caret - 1, static_cast<int>(text.size()));
  }
  SetMaskedText(text, caret);
}

void TI_CustomMaskEdit::MaskedInsert(const AnsiString& inserted) {
  AnsiString text = Text();
  int selStart = SelStart();
  int selEnd = selStart + SelLength();
  MaskInsertText(text, inserted, mask_, selStart, selEnd);
  SetMaskedText(text, selStart);
}

void TI_CustomMaskEdit::Dispatch(TMessage& m) {
  if (m.Msg == WM_CUT && IsMasked()) return MaskedDelete(VK_DELETE);
  if (m.Msg == WM_PASTE && IsMasked()) return MaskedInsert(Clipboard()->AsText());
  TI_CustomEdit::Dispatch(m);
}

void TI_CustomMaskEdit::KeyDown(Word& key, TShiftState shift) {
  // Delete takes the balloon away even when the edit is not masked or is read-only.
  if (key == VK_DELETE) Perform(WM_EDITERRORHINT, 0, 0);
  if (!IsMasked() || ReadOnly() || (key != VK_BACK && key != VK_DELETE)) return TI_CustomEdit::KeyDown(key, shift);
  // The base is not called for these keys, so the event is raised here.
  if (OnKeyDown) OnKeyDown(this, key, shift);
  MaskedDelete(key);
  key = 0;
}

void TI_CustomMaskEdit::KeyPress(char& key) {
  if (IsMasked() && !ReadOnly()) {
    // The cast to Byte matters for characters above 127, which are negative where char is signed
    // and would fail the comparison.
    if (static_cast<Byte>(key) > 31) MaskedInsert(AnsiString(1, key));
    // Backspace was already handled in KeyDown and arrives here again as a character; left in
    // place, it would delete a second time.
    if (static_cast<Byte>(key) > 31 || key == VK_BACK) key = 0;
  }
  TI_CustomEdit::KeyPress(key);
}

void TI_CustomMaskEdit::CMTextChanged(TMessage& m) {
  TI_CustomEdit::CMTextChanged(m);
  // A text emptied by other code gets its leading literals back as well.
  FillLeadingLiterals();
}

void TI_CustomMaskEdit::UpdateErrorHint() {
  if (ErrorCode() == EDIT_ERR_MASK) SetErrorHint(Format("%s %s", {SEditMaskHint, editMask_}));
  TI_CustomEdit::UpdateErrorHint();
}

int TI_CustomMaskEdit::GetErrorShowTime() {
  return ErrorCode() == EDIT_ERR_MASK ? 4000 : TI_CustomEdit::GetErrorShowTime();
}

bool TI_CustomMaskEdit::CheckMask() {
  if (!IsMasked()) return true;
  AnsiString text = Text();
  int reached = 0;
  // The mask is applied to a local copy, so a text that fails keeps its form in the edit.
  if (ApplyEditMask(text, mask_, true, reached) < 0) return false;
  if (text != Text()) SetText(text);
  return true;
}

void TI_CustomMaskEdit::DoKillFocus(bool& StayOnControl) {
  const bool blank = Trim(Text()).empty();
  if (!StayOnControl && CanModify() && !CanEmpty() && blank) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_EMPTY);
  }
  // A blank text is not put to the mask, so it can be left where CanEmpty allows it. The base
  // comes last, as it would otherwise reset the code set here.
  if (!StayOnControl && CanModify() && !blank && !CheckMask()) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_MASK);
  }
  TI_CustomEdit::DoKillFocus(StayOnControl);
}

}  // namespace qz
