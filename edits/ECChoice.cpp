/*
 * Gives the EC choice edits their shared extras (a grey prompt, focus stepping, dragging selected
 * text into another edit) and implements the date edit and the combo box. The date edit keeps its
 * date as text: GetDate parses it, and SetDate writes it. Typing and deleting go through a string
 * of raw digits, which TakeRawDigits extracts and RebuildText lays out again by the template. The
 * calendar opens and closes through WM_EDITPOPUP, gets its keys from the edit and hands its
 * decision to CloseUp. A text drag runs from StartDrag through MoveDrag to DropDrag, sharing the
 * drag fields.
 */
#include "edits/ECChoice.h"

#include "edits/IEditTools.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Resources.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>

// InitButton and UpdateCheckGlyph look up EC_BTNPOPUP and EC_BTCHECK_0 to EC_BTCHECK_3 by string
// at run time, so the compiler does not notice a name changed in one place only.
QZ_BINARY_RESOURCE(EC_FLATCHOICE)
QZ_BINARY_RESOURCE(EC_BTNCOMBO)
QZ_BINARY_RESOURCE(EC_BTNELLIPSIS)
QZ_BINARY_RESOURCE(EC_BTNPOPUP)
QZ_BINARY_RESOURCE(EC_BTCHECK_0)
QZ_BINARY_RESOURCE(EC_BTCHECK_1)
QZ_BINARY_RESOURCE(EC_BTCHECK_2)
QZ_BINARY_RESOURCE(EC_BTCHECK_3)

namespace qz {

// ---- additions of the EC choice edits -----------------------------------------------------------------------

TECChoiceAdditions::~TECChoiceAdditions() = default;

// Null for a null control as well as for one without these additions, so MoveDrag can pass on the
// result of FindControl untested.
TECChoiceAdditions* TECChoiceAdditions::Of(TControl* control) { return dynamic_cast<TECChoiceAdditions*>(control); }

void TECChoiceAdditions::SetEmptyText(const AnsiString& value) {
  emptyText_ = value;
  edit_->Invalidate();
}

// Paints straight onto the window, and only while the edit has no text of its own and its handle
// exists; a hidden prompt must not create the window.
void TECChoiceAdditions::PaintEmptyText() {
  if (!edit_->Text().empty() || emptyText_.empty() || !edit_->HandleAllocated()) return;
  HDC dc = GetDC(edit_->Handle());
  {
    // The inner block ends the canvas's life before ReleaseDC, and the handle is detached first
    // because the DC was obtained here and not by the canvas.
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->SetColor(clGray);
    // The size shrinks as the resolution grows: 8 at 96 pixels per inch; at 120 it is 6.4, rounded
    // to 6 and then raised to 7.
    int size = static_cast<int>(std::lround(8.0 * 96 / Screen->PixelsPerInch()));
    if (size < 8) ++size;
    canvas.Font()->SetSize(size);
    canvas.Brush()->SetStyle(bsClear);
    TBitmap* glyph = edit_->CheckGlyph();
    const int x = glyph->Empty() ? 2 : glyph->Width() + 16;
    const int y = (edit_->Height() - canvas.TextHeight(emptyText_)) / 2 - 3;
    canvas.TextOut(x, y, emptyText_);
    canvas.SetHandle(nullptr);
  }
  ReleaseDC(edit_->Handle(), dc);
}

// Walks the owner's tab order in a circle, skipping controls that cannot take the focus and
// read-only EC edits. The last step lands on Control itself, which is therefore returned when
// nothing else qualifies. Null when the owner is no windowed control.
TWinControl* TECChoiceAdditions::FindNextControl(TWinControl* Control, bool GoForward, bool TabStopOnly) {
  auto* owner = dynamic_cast<TWinControl*>(edit_->Owner());
  if (!owner) return nullptr;
  std::vector<TWinControl*> list;
  owner->GetTabOrderList(list);
  const int count = static_cast<int>(list.size());
  if (count == 0) return nullptr;
  const auto at = std::find(list.begin(), list.end(), Control);
  // A Control outside the list starts just before the first candidate. With four entries, forward
  // starts at 3 and steps to 0; backward starts at 0 and steps to (0 + 3) % 4 = 3.
  int i = at != list.end() ? static_cast<int>(at - list.begin()) : GoForward ? count - 1 : 0;
  for (int step = 0; step < count; ++step) {
    i = (i + (GoForward ? 1 : count - 1)) % count;
    TWinControl* c = list[i];
    if (!c->CanFocus() || (TabStopOnly && !c->TabStop())) continue;
    if (TECChoiceAdditions* e = Of(c); e && e->edit_->ReadOnly()) continue;
    return c;
  }
  return nullptr;
}

void TECChoiceAdditions::SelectNext(TWinControl* Control, bool GoForward, Word CharCode, bool TabStopOnly) {
  TWinControl* next = FindNextControl(Control, GoForward, TabStopOnly);
  if (!next) return;
  bool accept = true;
  // The handler may veto through accept or put another control, even null, into next, hence the
  // second test of next below. It is not asked when no candidate was found.
  if (OnSelectNext) OnSelectNext(Control, next, CharCode, accept);
  if (accept && next && next->CanFocus()) next->SetFocus();
}

// Returns true when the message was used for a drag, false when it is still to be handled as
// usual. Does nothing unless dataDragging_ is on.
bool TECChoiceAdditions::DragMessage(TMessage& m) {
  if (!dataDragging_) return false;
  TI_CustomChoiceEdit& e = *edit_;
  switch (m.Msg) {
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(m.LParam);
      // The button and two pixels before it do not start a drag: in an edit 120 wide with a button
      // of 17 that is x from 101 on.
      const bool overButton = e.Button() && x >= e.Width() - e.Button()->Width() - 2;
      if (dragStarted_ || overButton || e.SelLength() == 0) return false;
      const TPoint p = e.ClientToScreen(TPoint{x, GET_Y_LPARAM(m.LParam)});
      // DragDetect waits until the mouse leaves the drag rectangle or the button is released. A
      // plain click gives false and goes on to the edit, which can then move its caret.
      if (!DragDetect(e.Handle(), POINT{p.x, p.y})) return false;
      ReleaseCapture();
      SetCapture(e.Handle());
      StartDrag();
      return true;
    }
    case WM_MOUSEMOVE:
      if (dragActive_) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        ClientToScreen(e.Handle(), &p);
        MoveDrag(TPoint{p.x, p.y});
        return true;
      }
      if (m.WParam != MK_LBUTTON) ReleaseCapture();
      return false;
    case WM_KILLFOCUS:
      if (!dragActive_) EndDrag();
      return false;
    default:
      return false;
  }
}

// Finishes a drag on button release; otherwise handles keys that move the focus. Enter goes to the
// next control and Shift+Enter to the previous one.
void TECChoiceAdditions::AfterMessage(TMessage& m) {
  if (m.Msg == WM_LBUTTONUP && dataDragging_ && dragActive_) {
    POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
    ClientToScreen(edit_->Handle(), &p);
    return DropDrag(TPoint{p.x, p.y});
  }
  if (m.Msg != WM_KEYDOWN) return;
  const Word key = static_cast<Word>(m.WParam);
  if (key == VK_RETURN) {
    const bool back = GetKeyState(VK_SHIFT) < 0;
    return SelectNext(edit_, !back, VK_RETURN, true);
  }
  // Other keys have no default target: dest starts as null, and the focus moves only if the
  // handler fills it in. A key already set to zero is skipped.
  if (key == 0 || !OnSelectNext) return;
  bool accept = true;
  TWinControl* source = edit_;
  TWinControl* dest = nullptr;
  OnSelectNext(source, dest, key, accept);
  if (accept && dest && dest->CanFocus()) dest->SetFocus();
}

// dragStarted_ blocks a second start, while dragActive_ is set only once the image exists and is
// running. MoveDrag relies on that, as it uses dragImage_ without a test.
void TECChoiceAdditions::StartDrag() {
  if (dragStarted_) return;
  dragStarted_ = true;
  POINT p;
  GetCursorPos(&p);
  Application->CancelHint();
  if (dragImage_) dragImage_->EndDrag();
  dragImage_.reset();
  if (!BuildDragImage()) {
    dragStarted_ = false;
    return;
  }
  dragImage_->SetDragImage(0, 2, 8);
  dragImage_->BeginDrag(p.x, p.y);
  dragActive_ = true;
}

// The selection on a raised face, at most 200 pixels wide, ending in an ellipsis when it does not fit.
bool TECChoiceAdditions::BuildDragImage() {
  // The text is copied now because DropDrag writes this copy, whatever becomes of the selection in
  // the meantime.
  draggedText_ = edit_->SelText();
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  // 27 pixels are added to the text's width before the limit applies: a text of 60 gives 87, one
  // of 190 gives 200 instead of 217.
  const int width = std::min(bitmap.Canvas()->TextWidth(draggedText_) + 27, 200);
  bitmap.SetSize(width, 20);
  TCanvas* c = bitmap.Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(TRect{0, 0, width, 20});
  RECT edge{0, 0, width, 20};
  DrawEdge(c->Handle(), &edge, BDR_RAISEDINNER, BF_RECT);
  c->Font()->Assign(edit_->Font());
  TPoint extent;
  DrawTaggedText(c, draggedText_.c_str(), TRect{5, 0, width - 5, 20}, 1, DT_END_ELLIPSIS, nullptr, extent);
  edit_->Refresh();
  dragImage_.reset(new TDragImageList(nullptr));
  dragImage_->SetWidth(width);
  dragImage_->SetHeight(20);
  // A negative index means the image list refused the bitmap; StartDrag then gives up the drag.
  return dragImage_->Add(&bitmap, nullptr) >= 0;
}

void TECChoiceAdditions::SetEditCursor(TCursor cursor) { edit_->SetCursor(cursor); }

void TECChoiceAdditions::MoveDrag(TPoint screen) {
  Application->CancelHint();
  dragImage_->DragMove(screen.x, screen.y);
  TControl* under = FindControl(WindowFromPoint(POINT{screen.x, screen.y}));
  TECChoiceAdditions* target = Of(under);
  // A drop target is another EC edit that has dragging switched on and is not read-only; the
  // source edit itself does not count.
  if (target && target != this && target->dataDragging_ && !target->edit_->ReadOnly()) {
    SetEditCursor(crHandPoint);
    dropTarget_ = target;
  } else {
    // Over no control of the application too: a release there must not write into an edit passed before.
    SetEditCursor(crDefault);
    dropTarget_ = nullptr;
  }
  if (!OnDragOverData) {
    dragAccepted_ = false;
    return;
  }
  // The handler may change dragControl_, so the old value is kept to tell OnDragOverCancel which
  // control has been left.
  TControl* remembered = dragControl_;
  OnDragOverData(dragAccepted_, dragControl_, dragData_, screen);
  if (dragControl_ != remembered && OnDragOverCancel) OnDragOverCancel(remembered);
  if (dragAccepted_) return SetEditCursor(crHandPoint);
  if (OnDragOverCancel) OnDragOverCancel(dragControl_);
  SetEditCursor(crDefault);
}

void TECChoiceAdditions::DropDrag(TPoint screen) {
  // Must come before EndDrag, which clears both draggedText_ and dropTarget_. The dropped text
  // replaces the target's whole text.
  if (dropTarget_) dropTarget_->edit_->SetText(draggedText_);
  dragStarted_ = false;
  EndDrag();
  if (dragAccepted_ && OnDragDropData) OnDragDropData(dragAccepted_, dragControl_, dragData_, screen);
  // Reset so that the next drag does not begin with the acceptance of this one.
  dragAccepted_ = false;
  if (OnDragOverCancel) OnDragOverCancel(dragControl_);
  SetEditCursor(crDefault);
  if (GetCapture() == edit_->Handle()) ReleaseCapture();
}

// Also runs when no drag took place, as on losing the focus; it then only clears the fields and
// leaves at the missing image.
void TECChoiceAdditions::EndDrag() {
  dragActive_ = false;
  draggedText_.clear();
  dropTarget_ = nullptr;
  if (!dragImage_) return;
  dragImage_->EndDrag();
  dragImage_.reset();
  if (edit_->DrawStyle() == fsFlat) edit_->SetHot(true);
}

// ---- date edit ----------------------------------------------------------------------------------------------

namespace {

// Items of a date edit template: a digit, a literal, or the start of the optional time part.
struct TemplateItem {
  enum Kind { Digit, Literal, Optional } kind;
  char ch;
};

// Splits a template into items. A '0' is a digit position, "|a" starts the optional part, and '|'
// before another character makes that a literal: "0|0" is a digit followed by a literal zero. A
// '|' at the very end stands for itself.
std::vector<TemplateItem> ParseTemplate(const AnsiString& text) {
  std::vector<TemplateItem> items;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '|' || i + 1 == text.size()) {
      items.push_back({text[i] == '0' ? TemplateItem::Digit : TemplateItem::Literal, text[i]});
      continue;
    }
    const char next = text[++i];
    items.push_back({next == 'a' ? TemplateItem::Optional : TemplateItem::Literal, next});
  }
  return items;
}

bool IsNavigationKey(Word key) {
  return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_UP ||
         key == VK_RIGHT || key == VK_DOWN;
}

bool AnyShiftKey(TShiftState shift) {
  return shift.Contains(ssShift) || shift.Contains(ssCtrl) || shift.Contains(ssAlt);
}

// The date of a normalised text, false when it is none.
bool EditTextDate(const AnsiString& text, TDateEditKind kind, TDateTime& value) {
  AnsiString normal;
  return NormalizeDateText(text, normal, kind) && TryStrToDateTime(normal, value);
}

}  // namespace

TECCustomDateEdit::TECCustomDateEdit(TComponent* owner) : TECCustomChoiceEdit(owner) {
  // The base setter is named explicitly so that this class's own one, which also loads glyphs and
  // sets the font colour, does not run during construction.
  TI_CustomChoiceEdit::SetShowCheckBox(false);
  checkedFontColor_ = Font()->Color();
  userReadOnly_ = ReadOnly();
}

TECCustomDateEdit::~TECCustomDateEdit() { delete std::exchange(calendar_, nullptr); }

AnsiString TECCustomDateEdit::EditTemplate() const {
  return Format(kind_ == dkDate ? SDateEditMask : SDateTimeEditMask,
                {AnsiString(1, DateSeparator), AnsiString(1, TimeSeparator)});
}

// Zero stands for no date: an empty text and one that cannot be parsed both give it.
TDateTime TECCustomDateEdit::GetDate() {
  TDateTime value = 0;
  return EditTextDate(Text(), kind_, value) ? value : 0;
}

// Zero skips the conversion and leaves the text empty, matching what GetDate returns for an empty
// edit.
void TECCustomDateEdit::SetDate(TDateTime Value) {
  AnsiString text;
  // Outside 01.01.0001 .. 31.12.9999 (or not a number) there is no date to show.
  const bool shown = Value >= -693593.0 && Value < 2958466.0;
  if (Value != 0 && (!shown || !DateTimeToEditText(text, kind_, Value))) text.clear();
  SetText(text);
  if (weekdayDate_ != Value) weekdayDate_ = Value;
}

void TECCustomDateEdit::SetKind(TDateEditKind Value) {
  // The date is read before kind_ changes because GetDate parses by kind_; SetDate then writes it
  // in the new form. A text that is no date is cleared.
  const TDateTime date = GetDate();
  kind_ = Value;
  SetDate(date);
}

void TECCustomDateEdit::SetShowWeekDay(bool Value) {
  showWeekDay_ = Value;
  UpdateEditRect();
}

// Has no effect without a check box or when the user made the edit read-only. At design time the
// value is forced to true.
void TECCustomDateEdit::SetChecked(bool Value) {
  if (ComponentState().Contains(csDesigning)) Value = true;
  if (!ShowCheckBox() || Value == checked_ || userReadOnly_) return;
  checked_ = Value;
  // An unchecked edit is read-only. The flag tells the EM_SETREADONLY branch of Dispatch that this
  // change is internal; otherwise userReadOnly_ would become true and the test above would refuse
  // to check the box again.
  internalReadOnly_ = true;
  SetReadOnly(!Value);
  internalReadOnly_ = false;
  UpdateCheckGlyph();
  if (OnChecked) OnChecked(this);
  Invalidate();
}

void TECCustomDateEdit::SetShowCheckBox(bool Value) {
  if (Value == ShowCheckBox()) return;
  TI_CustomChoiceEdit::SetShowCheckBox(Value);
  if (!Value) checked_ = true;
  UpdateCheckGlyph();
  // UpdateCheckGlyph leaves the font alone while loading or designing, so the colour is restored
  // here too.
  if (!Value) Font()->SetColor(checkedFontColor_);
  UpdateEditRect();
  Invalidate();
}

void TECCustomDateEdit::UpdateCheckGlyph() {
  static constexpr const char* glyphs[2][2] = {{"EC_BTCHECK_0", "EC_BTCHECK_3"}, {"EC_BTCHECK_1", "EC_BTCHECK_2"}};
  TBitmap glyph;
  // Indexed by checked, then by the user's read-only: checked and writable gives EC_BTCHECK_1,
  // unchecked and read-only EC_BTCHECK_3. ReadOnly() would not do here, as unchecking sets it as
  // well.
  glyph.LoadFromResourceName(HInstance, glyphs[checked_][userReadOnly_]);
  SetCheckGlyph(&glyph);
  if (Loading() || ComponentState().Contains(csDesigning)) return;
  Font()->SetColor(checked_ ? checkedFontColor_ : clInactiveCaption);
}

TECCustomCalendar* TECCustomDateEdit::CreateCalendar() { return new TECCustomCalendar(this); }

void TECCustomDateEdit::InitButton() {
  if (!Button()) return;
  TBitmap glyph;
  glyph.LoadFromResourceName(HInstance, "EC_BTNPOPUP");
  Button()->SetGlyph(&glyph);
  SetButtonStyle(esDropDown);
  SetButtonChoiceStyle(btsCustom);
}

void TECCustomDateEdit::ShowPopup() { calendar_->PopupShow(); }

// Toggles the popup. Opening goes through WM_EDITPOPUP, where Dispatch ignores the request if a
// calendar is already open.
void TECCustomDateEdit::ButtonClick(TObject* Sender) {
  const bool pressed = !dynamic_cast<TI_EditButton*>(Sender) && ButtonStyle() == esDropDown;
  TECCustomChoiceEdit::ButtonClick(Sender);
  if (pressed) return;  // the drop-down button clicks again
  if (popupOpen_) CloseUp(0, true);
  else Perform(WM_EDITPOPUP, 1, 0);
}

// Checks the box first, so opening the calendar makes an unchecked edit writable again. The
// calendar starts at the edit's date, or at today's when the text is empty or no date.
void TECCustomDateEdit::OpenCalendar() {
  SetChecked(true);
  SuspendHint();
  calendar_ = CreateCalendar();
  calendar_->OnCloseUp = TCloseUpEvent(this, &TECCustomDateEdit::CloseUp);
  TDateTime date = 0;
  if (Trim(Text()).empty() || !EditTextDate(Text(), kind_, date)) date = TECCustomCalendar::Today();
  calendar_->SetDate(date);
  ShowPopup();
  popupOpen_ = true;
}

void TECCustomDateEdit::CloseCalendar() {
  if (!popupOpen_) return;
  // Cleared before the deletion, and calendar_ is nulled before its object goes, so code reached
  // from the calendar's destructor finds the popup already closed.
  popupOpen_ = false;
  delete std::exchange(calendar_, nullptr);
  RestoreHint();
}

// Takes over the date only for crAccepted and an edit the user has not made read-only; any other
// state just goes to the base. The date is read while the calendar still exists, since
// CloseCalendar deletes it.
void TECCustomDateEdit::CloseUp(Byte State, bool bPerform) {
  if (State == crAccepted && !userReadOnly_ && calendar_) {
    AnsiString text;
    const TDateTime date = calendar_->Date();
    if (!DateTimeToEditText(text, kind_, date)) text.clear();
    // Set before the text, so that a repaint caused by SetText already draws the new day name.
    weekdayDate_ = date;
    SetText(text);
    if (checked_) SelectAll();
  }
  TECCustomChoiceEdit::CloseUp(State, bPerform);
}

void TECCustomDateEdit::UpdateErrorHint() {
  SetErrorHint(AnsiString());
  TECCustomChoiceEdit::UpdateErrorHint();
}

void TECCustomDateEdit::GetTextMargins(int& Left, int& Right) {
  TECCustomChoiceEdit::GetTextMargins(Left, Right);
  if (!showWeekDay_) return;
  const int glyph = CheckGlyphVisible() ? CheckGlyph()->Width() + 2 : 0;
  // Replaces the base's left margin with room for the day name, counting every character as a "W".
  // For "Sun", a "W" of 11 pixels and a glyph of 13, that is 15 + 33 = 48.
  Left = glyph + TextWidth(Font(), "W", nullptr) * static_cast<int>(FormatSettings.ShortDayNames[0].size());
}

void TECCustomDateEdit::DrawExtra(HDC dc) {
  if (!showWeekDay_) return;
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Font()->Assign(Font());
  const bool inactive = !Enabled() && !ComponentState().Contains(csDesigning);
  canvas.Font()->SetColor(inactive ? clInactiveCaption : Font()->Color());
  canvas.Brush()->SetColor(Color());
  TRect r{0, 0, Width(), Height()};
  if (CheckGlyphVisible()) r.left += CheckGlyph()->Width() + 2;
  if (DrawStyle() == fsNone) {
    r = TRect{r.left, r.top + 1, r.right - 1, r.bottom - 1};
  } else {
    r = TRect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
  }
  // DayOfWeek counts from 1 for Sunday while the names start at 0, so Saturday, 7, takes entry 6.
  // Without a date no name is drawn.
  if (weekdayDate_ != 0) canvas.TextOut(r.left, r.top, FormatSettings.ShortDayNames[DayOfWeek(weekdayDate_) - 1]);
  canvas.SetHandle(nullptr);
}

void TECCustomDateEdit::CheckClick() {
  HideCaret(Handle());
  HideErrorHint();
  TakeFocus();
  // Another control may refuse to give up the focus; the box is then left as it was. An open
  // calendar is cancelled before the state changes.
  if (Focused()) {
    if (popupOpen_) CloseUp(0, true);
    SetChecked(!checked_);
    if (OnCheckClick) OnCheckClick(this);
  }
  // CreateCaret replaces the caret hidden above, and a new caret stays invisible until ShowCaret.
  CreateCaret(Handle(), nullptr, 1, FontHeight(Handle(), Font()));
  ShowCaret(Handle());
}

void TECCustomDateEdit::Loaded() {
  TECCustomChoiceEdit::Loaded();
  // The constructor saw only the default font; the loaded colour is known from here on.
  checkedFontColor_ = Font()->Color();
}

void TECCustomDateEdit::CMEnter(TMessage& m) {
  TECCustomChoiceEdit::CMEnter(m);
  // The day name is refreshed on entering and leaving, by SetDate and by an accepted calendar.
  // Typing alone does not change it.
  weekdayDate_ = GetDate();
}

void TECCustomDateEdit::CMExit(TMessage& m) {
  TECCustomChoiceEdit::CMExit(m);
  weekdayDate_ = GetDate();
}

void TECCustomDateEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_EDITPOPUP:
      if (m.WParam == 1 && !popupOpen_) OpenCalendar();
      else if (m.WParam == 0) CloseCalendar();
      return;
    case CM_CANCELMODE: {
      auto* sender = reinterpret_cast<TControl*>(m.LParam);
      // A click on the edit, the calendar or one of the calendar's direct children, such as its
      // buttons, must not cancel the popup.
      if (sender && (sender == this || sender == calendar_ || (calendar_ && sender->Parent() == calendar_))) return;
      return TECCustomChoiceEdit::Dispatch(m);
    }
    case CM_FONTCHANGED:
      TECCustomChoiceEdit::Dispatch(m);
      // Only a checked edit's colour is remembered. UpdateCheckGlyph also changes the font, and
      // its grey for the unchecked state would otherwise be restored as the normal colour.
      if (ShowCheckBox() && checked_) checkedFontColor_ = Font()->Color();
      return;
    case EM_SETREADONLY:
      TECCustomChoiceEdit::Dispatch(m);
      // Read after the base has handled the message, so ReadOnly() already gives the new value.
      if (!internalReadOnly_) userReadOnly_ = ReadOnly();
      return;
    default:
      TECCustomChoiceEdit::Dispatch(m);
  }
}

// A branch that sets key to zero keeps it from the base, and therefore calls OnKeyDown itself; a
// handler that zeroes the key suppresses the action. With Shift, Ctrl or Alt a navigation key
// cancels the calendar and still reaches the base.
void TECCustomDateEdit::KeyDown(Word& key, TShiftState shift) {
  if (popupOpen_ && key == VK_RETURN) {
    key = 0;
    CloseUp(crAccepted, false);
  } else if (popupOpen_ && IsNavigationKey(key)) {
    if (AnyShiftKey(shift)) {
      CloseUp(crCancelled, false);
    } else {
      if (OnKeyDown) OnKeyDown(this, key, shift);
      if (key && calendar_) calendar_->KeyDown(key, shift);
      key = 0;
    }
  } else if (!popupOpen_ && key == VK_DOWN && shift.Contains(ssAlt)) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key) PressDropDownButton();
    key = 0;
  } else if (!popupOpen_ && key == VK_DELETE && !ReadOnly()) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    if (key) {
      DeleteRaw();
      key = 0;
    }
  }
  if (key) TECCustomChoiceEdit::KeyDown(key, shift);
}

void TECCustomDateEdit::KeyPress(char& key) {
  if (popupOpen_ && (key == VK_RETURN || key == VK_ESCAPE)) {
    CloseUp(key == VK_RETURN ? crAccepted : crCancelled, true);
    key = 0;
    return;
  }
  if (popupOpen_ && kind_ == dkDate && calendar_) {
    TDateTime date = 0;
    // The key is not in the text yet, so it is appended for the test: nine characters and one more
    // make ten, and if they form a date the calendar takes it at once.
    const AnsiString typed = Text() + key;
    if (typed.size() == 10 && EditTextDate(typed, kind_, date)) calendar_->SetDate(date);
  }
  const bool digit = key >= '0' && key <= '9';
  const bool accepted = digit || key == VK_BACK || key == VK_TAB || key == VK_RETURN;
  if (!accepted || ReadOnly()) {
    // Rejected characters are swallowed, but Escape still reaches the base.
    if (key != VK_ESCAPE) key = 0;
    return TECCustomChoiceEdit::KeyPress(key);
  }
  if (key == VK_RETURN) {
    TECCustomChoiceEdit::KeyPress(key);
    key = 0;
    return;
  }
  if (digit) {
    // The digit has been placed by the template; zeroing the key keeps the edit from inserting it
    // a second time.
    TypeDigit(key);
    key = 0;
  }
  TECCustomChoiceEdit::KeyPress(key);
}

// The digits of the text by the template; the selection in digit positions.
void TECCustomDateEdit::TakeRawDigits() {
  const std::vector<TemplateItem> items = ParseTemplate(EditTemplate());
  const AnsiString text = Text();
  // Without a selection the range covers the one character after the caret, which is what Delete
  // removes.
  const int start = SelStart(), end = SelLength() > 0 ? start + SelLength() : start + 1;
  rawStart_ = start;
  rawEnd_ = end;
  raw_.clear();
  size_t t = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    while (t < items.size() && items[t].kind == TemplateItem::Optional) ++t;
    if (t == items.size()) break;
    const TemplateItem& item = items[t++];
    if (item.kind == TemplateItem::Digit) {
      raw_ += text[i];
    } else if (item.ch == text[i]) {
      // Each literal before a position moves it one back. In "12.05.2024" with the caret at 4, the
      // range 4 to 5 becomes 3 to 4 in "12052024". With the caret at 2, before the dot, it becomes
      // 2 to 2, which is empty.
      if (start > static_cast<int>(i)) --rawStart_;
      if (end > static_cast<int>(i)) --rawEnd_;
    }
  }
}

// The text from the raw digits: each digit followed by the literals after it; once the time part is reached
// it is completed with zeros. The caret follows the raw start.
void TECCustomDateEdit::RebuildText() {
  const std::vector<TemplateItem> items = ParseTemplate(EditTemplate());
  AnsiString text;
  int caret = rawStart_;
  bool optional = false;
  size_t t = 0;
  for (size_t d = 0; d < raw_.size() && t < items.size(); ++d) {
    while (t < items.size() && items[t].kind != TemplateItem::Digit) ++t;
    if (t == items.size()) break;
    ++t;
    text += raw_[d];
    if (t < items.size() && items[t].kind == TemplateItem::Optional) {
      optional = true;
      ++t;
    }
    if (t < items.size() && items[t].kind == TemplateItem::Literal) {
      text += items[t++].ch;
      // The caret steps over a literal that follows a digit before it: after typing "12" into the
      // template "00.00" the text is "12." and the caret moves from 2 to 3.
      if (static_cast<int>(d) < rawStart_) ++caret;
    }
  }
  if (optional) {
    // With the template "00|a 00", the digits "12" reach the marker, take the space and are
    // completed to "12 00". The caret stays before the added zeros.
    for (; t < items.size(); ++t)
      if (items[t].kind != TemplateItem::Optional) text += items[t].kind == TemplateItem::Digit ? '0' : items[t].ch;
  }
  SetText(text);
  SetSelStart(std::min(caret, static_cast<int>(text.size())));
}

void TECCustomDateEdit::TypeDigit(char digit) {
  TakeRawDigits();
  const int size = static_cast<int>(raw_.size());
  rawStart_ = std::clamp(rawStart_, 0, size);
  // A bare caret in front of a digit gives exactly one position and must erase nothing; a
  // selection is removed before the new digit goes in.
  if (rawEnd_ != rawStart_ + 1 || SelLength() > 0) {
    const int end = std::clamp(rawEnd_, rawStart_, size);
    raw_.erase(rawStart_, end - rawStart_);
  }
  const int max = MaxRawDigits();
  // While there is room the digit is inserted and later ones shift right. A full text is
  // overwritten instead; with at most 8 digits, a caret at 8 replaces the last one, at 7.
  if (static_cast<int>(raw_.size()) < max) {
    raw_.insert(raw_.begin() + std::min(rawStart_, static_cast<int>(raw_.size())), digit);
  } else {
    rawStart_ = std::min(rawStart_, max - 1);
    raw_[rawStart_] = digit;
  }
  ++rawStart_;
  RebuildText();
}

void TECCustomDateEdit::DeleteRaw() {
  TakeRawDigits();
  const int size = static_cast<int>(raw_.size());
  rawStart_ = std::clamp(rawStart_, 0, size);
  // Removes the selection or the digit after the caret. At the end of the text the range is empty
  // and nothing goes.
  raw_.erase(rawStart_, std::clamp(rawEnd_, rawStart_, size) - rawStart_);
  RebuildText();
}

// Checks the text before the focus leaves. Both tests require StayOnControl to be still false, so
// only the first error found is set.
void TECCustomDateEdit::DoKillFocus(bool& StayOnControl) {
  const bool empty = (ShowCheckBox() && !checked_) || GetDate() == 0;
  if (CanModify() && !StayOnControl && !CanEmpty() && empty) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_EMPTY);
  }
  AnsiString normal;
  const bool normalised = NormalizeDateText(Text(), normal, kind_);
  if (CanModify() && !StayOnControl && !normalised && !Trim(Text()).empty()) {
    StayOnControl = true;
    SetErrorCode(EDIT_ERR_DATE);
  }
  if (!StayOnControl && CanModify()) {
    // Writes the normalised form back, or an empty string for a text of blanks.
    SetText(normalised ? normal : AnsiString());
    if (showWeekDay_) Invalidate();
  }
  TECCustomChoiceEdit::DoKillFocus(StayOnControl);
}

void TECDateEdit::Publish(TPublisher<TECDateEdit>& p) {
  PublishECChoiceEdit(p);
  p.Bool("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Bool("ShowCheckBox", &TI_CustomChoiceEdit::ShowCheckBox, &TECCustomDateEdit::SetShowCheckBox).Default(false);
  p.Bool("Checked", &TECCustomDateEdit::Checked, &TECCustomDateEdit::SetChecked).Default(true);
  // Not stored, because the date is only another view of the edit's text.
  p.Float("Date", &TECCustomDateEdit::GetDate, &TECCustomDateEdit::SetDate).Stored(false);
  p.Enum("Kind", &TECCustomDateEdit::Kind, &TECCustomDateEdit::SetKind).Default(dkDate);
  p.Bool("ShowWeekDay", &TECCustomDateEdit::ShowWeekDay, &TECCustomDateEdit::SetShowWeekDay).Default(true);
  p.Event("OnChecked", &TECCustomDateEdit::OnChecked, &TECCustomDateEdit::OnChecked);
}

// ---- combo box ----------------------------------------------------------------------------------------------

int TECCustomComboBox::ListRowHeight(TI_PopupListBox*) { return itemHeight_; }

// Selects the next item starting with the typed letter, ignoring case and wrapping round: with
// five items and the third index current, it tries 4, 0, 1 and 2. With index -1 it starts at 0,
// and an empty list skips the loop, so there is no division by zero.
bool TECCustomComboBox::IncrementalSearch(char Ch) {
  if (ReadOnly()) return false;
  const int count = Items()->Count();
  const AnsiString letter = AnsiUpperCase(AnsiString(1, Ch));
  for (int step = 1; step <= count; ++step) {
    const int i = (ItemIndex() + step) % count;
    if (i == ItemIndex()) break;  // the current item is never a candidate
    const AnsiString& item = Items()->Strings(i);
    if (item.empty() || AnsiUpperCase(item.substr(0, 1)) != letter) continue;
    SelectText(item, i, 0, 0);
    if (List()) List()->SetItemIndex(i);
    return true;
  }
  return false;
}

void TECCustomComboBox::Dispatch(TMessage& m) {
  if (m.Msg == WM_CONTEXTMENU && IsPopupOpen()) return;  // no context menu over the open list
  TECChoiceOf::Dispatch(m);
}

void TECComboBox::SetStyle(TComboBoxStyle Value) {
  // Setting the same style again must not clear the text or recreate the window.
  if (Value == Style()) return;
  TI_CustomComboBox::SetStyle(Value);
  SetButtonExist(Value != csSimple);
  if (Value == csDropDownList) SetText(AnsiString());
  // An existing window is recreated to take on the new style; without a handle there is nothing to
  // rebuild.
  if (HandleAllocated()) RecreateWnd();
}

void TECComboBox::SetShowCheckBox(bool Value) {
  if (Value == ShowCheckBox()) return;
  TI_CustomChoiceEdit::SetShowCheckBox(Value);
  UpdateEditRect();
  Invalidate();
}

void TECComboBox::Publish(TPublisher<TECComboBox>& p) {
  PublishChoiceEdit(p);
  TECCustomChoiceEdit::PublishAdditions(p);
  p.Bool("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
  p.Bool("ShowCheckBox", &TI_CustomChoiceEdit::ShowCheckBox, &TECComboBox::SetShowCheckBox).Default(true);
  p.Enum("Style", &TI_CustomComboBox::Style, &TECComboBox::SetStyle).Default(csDropDown);
  p.Object("Items", &TI_CustomComboBox::Items, &TECComboBox::SetItems);
  p.Integer("ItemHeight", &TECCustomComboBox::ItemHeight, &TECCustomComboBox::SetItemHeight).Default(16);
  p.Integer("DropDownCount", &TI_CustomComboBox::DropDownCount, &TI_CustomComboBox::SetDropDownCount).Default(8);
  p.Integer("DropDownWidth", &TI_CustomComboBox::DropDownWidth, &TI_CustomComboBox::SetDropDownWidth).Default(0);
  p.Integer("CheckTag", &TECComboBox::CheckTag, &TECComboBox::SetCheckTag).Default(0);
  p.String("EditMask", &TI_CustomMaskEdit::EditMask, &TI_CustomMaskEdit::SetEditMask);
  p.Event("OnIndexChange", &TI_CustomComboBox::OnIndexChange, &TI_CustomComboBox::OnIndexChange);
  p.Event("OnDropDown", &TI_CustomComboBox::OnDropDown, &TI_CustomComboBox::OnDropDown);
  p.Event("OnDrawItem", &TI_CustomComboBox::OnDrawItem, &TI_CustomComboBox::OnDrawItem);
  p.Event("OnMeasureItem", &TI_CustomComboBox::OnMeasureItem, &TI_CustomComboBox::OnMeasureItem);
}

}  // namespace qz
