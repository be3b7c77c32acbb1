/*
 * Turns an edit into a spin edit for whole numbers, floats, dates or times, stepped by a pair of
 * buttons that repeat while held. A click, a timer tick or an arrow key ends in Step, which parses
 * the text, changes it by one unit and writes it back through the setter of the current spin type.
 * The text is the working value: the getters parse it afresh, and the stored date and time serve
 * mainly to carry values through loading. For dates and times the caret chooses the part that
 * moves, so the setters put it back after writing. Typed characters pass AcceptsChar, while whole
 * numbers, floats and dates are checked against their limits when the focus leaves.
 */
#include "grid/EsgSpinEdit.h"
#include "grid/ExtUtil.h"

#include "platform/controls/Resources.h"
#include "platform/gui/Themes.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

// These names must match the strings given to MakeButton, which loads the pictures by name.
QZ_BINARY_RESOURCE(EsgSpinUp)
QZ_BINARY_RESOURCE(EsgSpinDown)

namespace qz {

namespace {

// Milliseconds before the first repeat, and between the later ones.
constexpr Cardinal kFirstRepeat = 400, kRepeat = 100;

template <typename T>
T InRange(T v, T lo, T hi) {
  // Equal bounds mean no limit: with 0 and 0, a value of 500 stays 500. Otherwise lo must be below
  // hi, as std::clamp is undefined for reversed bounds.
  return lo == hi ? v : std::clamp(v, lo, hi);
}

// The caret's part of a text split by sep: 0 before the first, 1 before the second, else 2.
int PartAt(const AnsiString& text, char sep, int caret) {
  const std::size_t first = text.find(sep);
  // A caret right before a separator belongs to the part on its left: in "12.05.2024", 0 to 2 is
  // part 0, 3 to 5 is part 1, and 6 onwards is part 2.
  if (first == AnsiString::npos || caret <= static_cast<int>(first)) return 0;
  const std::size_t second = text.find(sep, first + 1);
  return second == AnsiString::npos || caret > static_cast<int>(second) ? 2 : 1;
}

TDateTime StepYear(TDateTime date, int delta) {
  Word y, m, d;
  DecodeDate(date, y, m, d);
  TDateTime result = 0;
  // 29 February into a year without it becomes the 28th.
  if (!TryEncodeDate(static_cast<Word>(y + delta), m, d, result)) result = EncodeDate(static_cast<Word>(y + delta), m, 28);
  // Encoding yields midnight, so the time of day is added back: 45000.25 contributes 0.25.
  return result + (date - static_cast<int>(date));
}

}  // namespace

// ---- the repeating button ------------------------------------------------------------------------------

void TExtTimerSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TSpeedButton::MouseDown(button, shift, x, y);
  if (AllowTimer) {
    if (!repeatTimer_) {
      repeatTimer_.reset(new TTimer(nullptr));
      repeatTimer_->SetOnTimer(TNotifyEvent(this, &TExtTimerSpeedButton::TimerExpired));
    }
    // Off and on again restarts the count. The interval is set anew because an earlier hold left
    // it at the shorter one.
    repeatTimer_->SetEnabled(false);
    repeatTimer_->SetInterval(kFirstRepeat);
    repeatTimer_->SetEnabled(true);
  }
  if (Parent()) Parent()->Invalidate();
}

void TExtTimerSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TSpeedButton::MouseUp(button, shift, x, y);
  if (repeatTimer_) repeatTimer_->SetEnabled(false);
  if (Parent()) Parent()->Invalidate();
}

// Left and right arrows are scroll-bar arrows, up and down the glyphs of a speed button; a visual style
// draws all four.
void TExtTimerSpeedButton::Paint() {
  // In the spin theme, parts 1 and 2 are up and down, 3 and 4 their horizontal forms. The array
  // must keep the order of the enum that indexes it.
  static constexpr int kThemeParts[] = {4, 3, 1, 2};  // by TSpinArrow
  TRect r = ClientRect();
  const bool down = State() == bsDown;
  if (HTHEME theme = Themed && Parent() ? OpenThemeData(Parent()->Handle(), u"spin") : nullptr) {
    DrawThemeBackground(theme, Canvas()->Handle(), kThemeParts[Arrow], down ? 3 : MouseInControl() ? 2 : 1, &r, nullptr);
    CloseThemeData(theme);
  } else if (Arrow == saLeft || Arrow == saRight) {
    UINT state = Arrow == saLeft ? DFCS_SCROLLLEFT : DFCS_SCROLLRIGHT;
    if (down) state |= DFCS_PUSHED;
    if (Flat()) state |= DFCS_FLAT;
    DrawFrameControl(Canvas()->Handle(), &r, DFC_SCROLL, state);
  } else {
    TSpeedButton::Paint();
  }
}

void TExtTimerSpeedButton::TimerExpired(TObject*) {
  repeatTimer_->SetInterval(kRepeat);
  // The timer goes on running but clicks only while the button is down and holds the mouse:
  // dragging off it pauses the repeat, and dragging back resumes it.
  if (State() != bsDown || !MouseCapture()) return;
  try {
    Click();
  } catch (...) {
    // A failing click handler would otherwise raise again at each tick while the button is held.
    repeatTimer_->SetEnabled(false);
    throw;
  }
}

// ---- the button pair -----------------------------------------------------------------------------------

TEsgSpinButton::TEsgSpinButton(TComponent* owner) : TWinControl(owner) {
  upButton_ = MakeButton("EsgSpinUp", saUp);
  downButton_ = MakeButton("EsgSpinDown", saDown);
  focusedButton_ = upButton_;
  // The event is looked up at the time of the click, so it can be assigned or changed after
  // construction.
  upButton_->OnClick = [this](TObject*) {
    if (OnUpClick) OnUpClick(this);
  };
  downButton_->OnClick = [this](TObject*) {
    if (OnDownClick) OnDownClick(this);
  };
  SetBounds(0, 0, 15, 25);
}

TExtTimerSpeedButton* TEsgSpinButton::MakeButton(const char* glyph, TSpinArrow arrow) {
  auto* button = new TExtTimerSpeedButton(this);
  button->AllowTimer = true;
  button->Arrow = arrow;
  TOwned<TBitmap> bitmap(new TBitmap());
  bitmap->LoadFromResourceName(HInstance, glyph);
  button->SetGlyph(bitmap.get());
  // The mouse-down serves the focus only; the stepping comes from OnClick, which the repeat timer
  // triggers too.
  button->OnMouseDown = TMouseEvent(this, &TEsgSpinButton::Pressed);
  button->SetParent(this);
  return button;
}

void TEsgSpinButton::SetButtonGlyph(TExtTimerSpeedButton* button, TBitmap* glyph, const char* resource) {
  // A null glyph brings back the built-in picture. The count then returns to 1, so that one set
  // for an earlier glyph does not split it.
  if (glyph) return button->SetGlyph(glyph);
  TOwned<TBitmap> bitmap(new TBitmap());
  bitmap->LoadFromResourceName(HInstance, resource);
  button->SetGlyph(bitmap.get());
  button->SetNumGlyphs(1);
}

// Moves the keyboard mark between the two buttons. ShowFocus works on focusedButton_, so the old
// mark is cleared before the switch and the new one set after it.
void TEsgSpinButton::SetFocusedButton(TExtTimerSpeedButton* button) {
  if (button == focusedButton_ || !TabStop() || !CanFocus()) return;
  const bool focused = Focused();
  if (focused) ShowFocus(false);
  focusedButton_ = button;
  if (focused) ShowFocus(true);
}

void TEsgSpinButton::SetThemed(bool themed) {
  for (TExtTimerSpeedButton* button : {upButton_, downButton_}) {
    button->Themed = themed;
    button->Invalidate();
  }
}

void TEsgSpinButton::ShowFocus(bool focused) {
  focusedButton_->FocusRect = focused;
  focusedButton_->Invalidate();
}

void TEsgSpinButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Without this answer a dialog would use the arrow keys to move between controls, and KeyDown
    // would not see them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      TWinControl::Dispatch(m);
      return ShowFocus(m.Msg == WM_SETFOCUS);
    default: TWinControl::Dispatch(m);
  }
}

void TEsgSpinButton::KeyDown(Word& key, TShiftState shift) {
  switch (key) {
    case VK_SPACE: focusedButton_->Click(); break;
    // The mark moves before the click, so a following space repeats the same direction.
    case VK_UP: SetFocusedButton(upButton_); upButton_->Click(); break;
    case VK_DOWN: SetFocusedButton(downButton_); downButton_->Click(); break;
    default: TWinControl::KeyDown(key, shift);
  }
}

void TEsgSpinButton::Publish(TPublisher<TEsgSpinButton>& p) {
  using B = TEsgSpinButton;
  p.Enum("Direction", &B::Direction, &B::SetDirection).Default(spVertical);
  p.Object("UpGlyph", &B::UpGlyph, &B::SetUpGlyph);
  p.Object("DownGlyph", &B::DownGlyph, &B::SetDownGlyph);
  p.Integer("UpNumGlyphs", &B::UpNumGlyphs, &B::SetUpNumGlyphs).Default(1);
  p.Integer("DownNumGlyphs", &B::DownNumGlyphs, &B::SetDownNumGlyphs).Default(1);
  p.Event("OnUpClick", &B::OnUpClick, &B::OnUpClick);
  p.Event("OnDownClick", &B::OnDownClick, &B::OnDownClick);
}

void TEsgSpinButton::Pressed(TObject* sender, TMouseButton button, TShiftState, int, int) {
  if (button != mbLeft) return;
  // The cast holds because MakeButton hooks this handler to TExtTimerSpeedButton objects only.
  SetFocusedButton(static_cast<TExtTimerSpeedButton*>(sender));
  if (FocusControl && FocusControl->TabStop() && FocusControl->CanFocus() && !FocusControl->Focused()) {
    FocusControl->SetFocus();
  } else if (TabStop() && CanFocus() && !Focused()) {
    SetFocus();
  }
}

void TEsgSpinButton::SetDirection(TSpinDirection v) {
  if (v == direction_) return;
  direction_ = v;
  // Lying down, the up button becomes the right arrow and the down button the left one; their
  // click handlers stay the same.
  upButton_->Arrow = v == spHorizontal ? saRight : saUp;
  downButton_->Arrow = v == spHorizontal ? saLeft : saDown;
  SetWidth(v == spHorizontal ? 20 : 15);
  // Called outright because SetWidth changes nothing when the width already fits, and the buttons
  // still have to change places.
  Resize();
}

void TEsgSpinButton::Resize() {
  TWinControl::Resize();
  if (ComponentState().Contains(csLoading)) return;
  const int w = Width(), h = Height();
  if (direction_ == spVertical) {
    // The new width leads back into Resize, which then places the buttons.
    if (w < 15) return SetWidth(15);
    const int upHeight = h / 2;
    upButton_->SetBounds(0, 0, w, upHeight);
    // The two overlap by one row to share a border: at height 25 the up button covers 0 to 12, the
    // down button 11 to 25.
    downButton_->SetBounds(0, upHeight - 1, w, h - upHeight + 1);
  } else {
    if (w < 20) return SetWidth(20);
    downButton_->SetBounds(0, 0, w / 2, h);
    // The up button goes on the right with a one-pixel gap: at width 21 the down button covers 0
    // to 10, the up button 11 to 21.
    upButton_->SetBounds(w / 2 + 1, 0, w / 2, h);
  }
}

// ---- the spin edit -------------------------------------------------------------------------------------

TEsgSpinEdit::TEsgSpinEdit(TComponent* owner) : TCustomMaskEdit(owner) {
  button_ = new TEsgSpinButton(this);
  button_->SetBounds(0, 0, 15, 17);
  button_->FocusControl = this;
  button_->OnUpClick = [this](TObject*) { StepUp(); };
  button_->OnDownClick = [this](TObject*) { StepDown(); };
  button_->SetParent(this);
  // DateValue takes this "0" for a date not yet set.
  SetText("0");
}

TEsgSpinEdit::~TEsgSpinEdit() = default;

void TEsgSpinEdit::SetDirection(TSpinDirection v) {
  button_->SetDirection(v);
  Relayout();
}

void TEsgSpinEdit::SetSpinFlat(bool v) {
  button_->UpButton()->SetFlat(v);
  button_->DownButton()->SetFlat(v);
}

void TEsgSpinEdit::SetSpinTransparent(bool v) {
  button_->UpButton()->SetTransparent(v);
  button_->DownButton()->SetTransparent(v);
  Relayout();
}

// Setting an unchanged width does nothing, so the width goes up by one and back. Each change runs
// Resize, which places the button at its current width and resets the text rectangle.
void TEsgSpinEdit::Relayout() {
  SetWidth(Width() + 1);
  SetWidth(Width() - 1);
}

void TEsgSpinEdit::CreateParams(TCreateParams& params) {
  TCustomMaskEdit::CreateParams(params);
  // SetEditRect needs the multi-line style, as Windows ignores EM_SETRECTNP in single-line edits.
  params.Style |= DWORD(ES_MULTILINE) | DWORD(WS_CLIPCHILDREN);
}

void TEsgSpinEdit::CreateWnd() {
  TCustomMaskEdit::CreateWnd();
  // The text rectangle is lost with the old window, so each new one gets it again.
  SetEditRect();
}

void TEsgSpinEdit::Resize() {
  TCustomMaskEdit::Resize();
  const int border = BorderStyle() == bsSingle ? 4 * GetSystemMetrics(SM_CYBORDER) : 0;
  // With both text heights 16 and a system border of 1, a single border gives 16 + 4 + 2 + 4 = 26.
  const int minHeight = FontTextHeight(Font()) + std::min(FontTextHeight(nullptr), FontTextHeight(Font())) / 4 + 2 + border;
  // Resize runs again for the new height and does the placing then.
  if (Height() < minHeight) return SetHeight(minHeight);
  const int k = BorderStyle() == bsNone ? 1 : 5;
  button_->SetBounds(Width() - button_->Width() - k, 0, button_->Width(), Height() - k);
  SetEditRect();
}

// The text keeps clear of the buttons.
void TEsgSpinEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  const bool border = BorderStyle() != bsNone;
  // With a border, a client width of 100 and a button of 15, the text ends at 83; without one, at
  // 82.
  RECT r{border ? 0 : 1, border ? 0 : 1, ClientWidth() - button_->Width() - (border ? 0 : 1) - 2, ClientHeight() + 1};
  SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
}

void TEsgSpinEdit::Loaded() {
  TCustomMaskEdit::Loaded();
  // While loading, the setters just stored their values. Now the text is written from them, read
  // back and passed through the setter again, which for a date also applies the limits.
  if (spinType_ == sptDate) {
    SetText(DateToStr(dateValue_));
    SetDateValue(DateValue());
  } else if (spinType_ == sptTime) {
    SetText(TimeToStr(timeValue_));
    SetTimeValue(TimeValue());
  }
}

int TEsgSpinEdit::Value() {
  Integer v = 0;
  // Text that is no whole number, the empty text included, counts as MinValue.
  return TryStrToInt(Text(), v) ? v : MinValue;
}

void TEsgSpinEdit::SetValue(int v) {
  SetText(IntToStr(InRange(v, MinValue, MaxValue)));
  // A field that takes no typing shows its value selected.
  if (!EditorEnabled) SelectAll();
}

double TEsgSpinEdit::FloatValue() {
  double v = 0;
  return TryStrToFloat(Text(), v) ? v : MinValue;
}

void TEsgSpinEdit::SetFloatValue(double v) {
  v = InRange(v, MinFloatValue, MaxFloatValue);
  // With a precision of 2, 2.5 is written with two decimals, as 2.50; with 0, as many digits as
  // the value needs.
  SetText(precision_ > 0 ? FloatToStrF(v, ffFixed, 15, precision_) : FloatToStr(v));
  if (!EditorEnabled) SelectAll();
}

TDateTime TEsgSpinEdit::DateValue() {
  const AnsiString text = Text();
  // A field without a date starts from today, so the first step leads to a day next to it. Other
  // unreadable text counts as MinDateValue.
  if (text.empty() || text == "0") return Now();
  TDateTime v = 0;
  return TryStrToDate(text, v) ? v : MinDateValue;
}

void TEsgSpinEdit::SetDateValue(TDateTime v) {
  dateValue_ = v;
  // During loading the raw value is kept for Loaded, with neither limits nor text applied.
  if (ComponentState().Contains(csLoading)) return;
  dateValue_ = InRange(v, MinDateValue, MaxDateValue);
  WriteKeepingCaret(DateToStr(dateValue_));
}

TDateTime TEsgSpinEdit::TimeValue() {
  TDateTime v = 0;
  return TryStrToTime(Text(), v) ? v : 0;
}

void TEsgSpinEdit::SetTimeValue(TDateTime v) {
  timeValue_ = v;
  if (!ComponentState().Contains(csLoading)) WriteKeepingCaret(TimeToStr(v));
}

// Writing the text moves the caret, and Step reads the caret to choose its part. Without putting
// it back, a held button would change the month once and then go on with the day.
void TEsgSpinEdit::WriteKeepingCaret(const AnsiString& text) {
  const int caret = SelStart();
  SetText(text);
  SetSelStart(caret);
}

void TEsgSpinEdit::SetSpinType(TEsgSpinType v) {
  spinType_ = v;
  // Reads the present text by the rules of the new type and rewrites it: "2.5" turned to sptNormal
  // is no whole number and becomes MinValue, while "0" turned to sptDate becomes today.
  switch (v) {
    case sptNormal: SetValue(Value()); break;
    case sptFloat: SetFloatValue(FloatValue()); break;
    case sptDate: SetDateValue(DateValue()); break;
    case sptTime: SetTimeValue(TimeValue()); break;
  }
}

void TEsgSpinEdit::SetPrecision(int v) {
  precision_ = v;
  if (spinType_ == sptFloat) SetFloatValue(FloatValue());
}

void TEsgSpinEdit::Step(int delta) {
  if (ReadOnly()) {
    MessageBeep(0);
    return;
  }
  const int caret = SelStart();
  switch (spinType_) {
    // Going past a limit needs no test here, as the setter brings the value back into range.
    case sptNormal: SetValue(Value() + delta * Increment); break;
    case sptFloat: SetFloatValue(FloatValue() + delta * IncrementFloat); break;
    case sptDate: {
      const TDateTime date = DateValue();
      // The position alone decides: the first part steps the day, the second the month, the third
      // the year.
      switch (PartAt(Text(), DateSeparator, caret)) {
        case 0: SetDateValue(date + delta); break;
        // IncMonth shortens the day where needed: 31 January plus one month is the last day of
        // February.
        case 1: SetDateValue(IncMonth(date, delta)); break;
        default: SetDateValue(StepYear(date, delta)); break;
      }
      break;
    }
    case sptTime: {
      // A date-time counts in days, so these are an hour, a minute and a second, indexed by the
      // caret's part.
      static constexpr double kUnits[] = {1.0 / 24, 1.0 / (24 * 60), 1.0 / (24 * 60 * 60)};
      const double unit = kUnits[PartAt(Text(), TimeSeparator, caret)];
      TDateTime t = TimeValue();
      if (delta > 0) {
        // The sum may pass 1, but the text shows the time of day alone: 23:30 plus an hour reads
        // 00:30.
        t += unit;
      } else {
        // 00:30 less an hour is 0.021 + 1 - 0.042 = 0.979, or 23:30. For 10:00 the sum is 1.375,
        // and the next line takes the extra day off to give 09:00.
        t = t + 1 - unit;  // never below zero
        if (t > 1) t -= 1;
      }
      SetTimeValue(t);
      break;
    }
  }
}

bool TEsgSpinEdit::AcceptsChar(char key) {
  // Return is left out on purpose of the control characters and so is refused; in a multi-line
  // edit it would break the line. The cast keeps characters above 127 from counting as negative.
  const bool control = static_cast<unsigned char>(key) < 32 && key != '\r';
  const bool valid = key == '+' || key == '-' || (key >= '0' && key <= '9') || key == DecimalSeparator ||
                     key == ThousandSeparator || key == TimeSeparator || key == DateSeparator || control;
  if (!valid) return false;
  // In some locales the date or time separator is the same character as the decimal or thousands
  // one; a float must still accept it.
  const bool separatorOfFloat = spinType_ == sptFloat && (key == DecimalSeparator || key == ThousandSeparator);
  if (key == TimeSeparator && spinType_ != sptTime && !separatorOfFloat) return false;
  if (key == DateSeparator && spinType_ != sptDate && !separatorOfFloat) return false;
  const AnsiString text = Text();
  if (spinType_ == sptFloat && key != '\b' && key != '\r' && key != 27) {
    // Judged as the decimal separator, which is what KeyPress turns it into.
    if (key == ThousandSeparator) key = DecimalSeparator;
    const std::size_t point = text.find(DecimalSeparator);
    if (key == DecimalSeparator && point != AnsiString::npos) return false;
    // With a precision of 2, "1.25" takes no further digit after the point, as its length 4
    // reaches 1 + 1 + 2. Typing before the point or over a selection is still allowed.
    if (precision_ >= 1 && point != AnsiString::npos && SelLength() == 0 && SelStart() > static_cast<int>(point) &&
        static_cast<int>(text.size()) >= static_cast<int>(point) + 1 + precision_)
      return false;
  }
  // Two separators already make hours, minutes and seconds.
  if (spinType_ == sptTime && key == TimeSeparator && std::count(text.begin(), text.end(), TimeSeparator) >= 2)
    return false;
  // Other control characters, such as the one for copying, still pass.
  if (!EditorEnabled && (static_cast<unsigned char>(key) >= 32 || key == '\b')) return false;
  return true;
}

void TEsgSpinEdit::Dispatch(TMessage& m) {
  // Taken before the inherited handling, so the arrows step the value instead of moving the caret,
  // and KeyDown does not see them.
  if (m.Msg == WM_KEYDOWN && (m.WParam == VK_UP || m.WParam == VK_DOWN)) {
    if (m.WParam == VK_UP) StepUp(); else StepDown();
    m.Result = 0;
    return;
  }
  // These messages alter the text without passing KeyPress.
  if ((m.Msg == WM_PASTE || m.Msg == WM_CUT) && (!EditorEnabled || ReadOnly())) return;
  TCustomMaskEdit::Dispatch(m);
}

void TEsgSpinEdit::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_RETURN && ReturnIsTab) {
    key = 0;
    // Posted rather than sent, so the Tab goes through the message loop, where keys that move
    // between controls are handled.
    if (HandleAllocated()) PostMessage(Handle(), WM_KEYDOWN, VK_TAB, 0);
  }
  // Delete produces no character, so AcceptsChar cannot refuse it.
  if (key == VK_DELETE && !EditorEnabled) key = 0;
  TCustomMaskEdit::KeyDown(key, shift);
}

void TEsgSpinEdit::KeyPress(char& key) {
  // Replaced before the test, so that the thousands key types a decimal separator.
  if (spinType_ == sptFloat && key == ThousandSeparator) key = DecimalSeparator;
  if (!AcceptsChar(key)) {
    key = 0;
    MessageBeep(0);
  }
  if (key) TCustomMaskEdit::KeyPress(key);
}

void TEsgSpinEdit::DoEnter() {
  TCustomMaskEdit::DoEnter();
  // The result is negative while the button is down. A click then keeps its caret position, except
  // in a field that takes no typing, which is selected all the same.
  if (AutoSelect() && (GetKeyState(VK_LBUTTON) >= 0 || !EditorEnabled)) SelectAll();
}

void TEsgSpinEdit::DoExit() {
  TCustomMaskEdit::DoExit();
  switch (spinType_) {
    case sptNormal:
      // Rewriting clamps a typed value: with limits 0 and 100, "250" becomes 100. A value in range
      // is left as typed, and equal limits mean none.
      if (MinValue != MaxValue && (Value() < MinValue || Value() > MaxValue)) SetValue(Value());
      break;
    case sptFloat:
      if (MinFloatValue != MaxFloatValue && (FloatValue() < MinFloatValue || FloatValue() > MaxFloatValue))
        SetFloatValue(FloatValue());
      break;
    case sptDate:
      if (MinDateValue != MaxDateValue && (DateValue() < MinDateValue || DateValue() > MaxDateValue))
        SetDateValue(DateValue());
      break;
    case sptTime: break;
  }
}

void TEsgSpinEdit::Publish(TPublisher<TEsgSpinEdit>& p) {
  using E = TEsgSpinEdit;
  p.Enum("Direction", &E::Direction, &E::SetDirection).Default(spVertical);
  p.Bool("SpinFlat", &E::SpinFlat, &E::SetSpinFlat).Default(false);
  p.Bool("SpinTransparent", &E::SpinTransparent, &E::SetSpinTransparent).Default(false);
  p.Bool("ReturnIsTab", &E::ReturnIsTab, &E::ReturnIsTab).Default(false);
  p.Integer("Precision", &E::Precision, &E::SetPrecision).Default(0);
  p.Enum("SpinType", &E::SpinType, &E::SetSpinType).Default(sptNormal);
  p.Bool("EditorEnabled", &E::EditorEnabled, &E::EditorEnabled).Default(true);
  p.Integer("Increment", &E::Increment, &E::Increment).Default(1);
  p.Integer("MinValue", &E::MinValue, &E::MinValue).Default(0);
  p.Integer("MaxValue", &E::MaxValue, &E::MaxValue).Default(100);
  p.Float("IncrementFloat", &E::IncrementFloat, &E::IncrementFloat);
  p.Float("MinFloatValue", &E::MinFloatValue, &E::MinFloatValue);
  p.Float("MaxFloatValue", &E::MaxFloatValue, &E::MaxFloatValue);
}

}  // namespace qz
