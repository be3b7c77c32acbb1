/*
 * Runs a popup calculator: its keys, its arithmetic and its drawing. A typed key is turned into a
 * button name and clicked, so keyboard and mouse both end in PressKey. The display text is the
 * entry itself: UpdateValue parses it into value_ before a calculation, and ShowValue writes the
 * result back. operand_ and pendingOp_ hold the left side and the operator of an open operation,
 * and newNumber_ makes the next digit replace the display. A failed operation shows its message
 * and sets error_, which blocks calculation until C clears it.
 */
#include "edits/ICalculator.h"

#include "edits/IEditTools.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"

#include <cmath>

namespace qz {

namespace {

const AnsiString SZeroDivide = "Gleitkommadivision durch Null"_a;
const AnsiString SInvalidOp = "Ungültige Gleitkommaoperation"_a;
const AnsiString SOverflow = "Gleitkommaüberlauf"_a;

// A finite result, or the fault of the operation that gave it.
double Checked(double v) {
  if (std::isnan(v)) throw EInvalidOp(SInvalidOp);
  if (std::isinf(v)) throw EOverflow(SOverflow);
  return v;
}

double Divided(double a, double b) {
  // The zero test comes first, since 1/0 would otherwise give an infinity that Checked reports as
  // an overflow.
  if (b == 0) throw EZeroDivide(SZeroDivide);
  return Checked(a / b);
}

struct KeyDef {
  Byte code;
  const char* name;
  const char* caption;  // null: the decimal separator
};

// Codes 0 to 9 are the digits' own values, which PressKey relies on. The name is what ClickKey
// looks up, and the code becomes the button's Tag.
constexpr KeyDef kKeys[] = {
    {0, "$BT_0", "0"},           {1, "$BT_1", "1"},          {2, "$BT_2", "2"},        {3, "$BT_3", "3"},
    {4, "$BT_4", "4"},           {5, "$BT_5", "5"},          {6, "$BT_6", "6"},        {7, "$BT_7", "7"},
    {8, "$BT_8", "8"},           {9, "$BT_9", "9"},          {ckDiv, "$BT_DIV", "/"},  {ckSqrt, "$BT_SQRT", "sqrt"},
    {ckMul, "$BT_MUL", "*"},     {ckPercent, "$BT_PERC", "%"}, {ckSub, "$BT_SUB", "-"}, {ckInverse, "$BT_INV", "1|x"},
    {ckNegate, "$BT_NEG", "+|-"}, {ckSeparator, "$BT_SEP", nullptr}, {ckAdd, "$BT_ADD", "+"},
    {ckResult, "$BT_RES", "="},  {ckBackspace, "$BT_BKS", "Backspase"}, {ckClearEntry, "$BT_DEL", "CE"},
    {ckClear, "$BT_C", "C"},     {ckMemClear, "$BT_MC", "MC"}, {ckMemRecall, "$BT_MR", "MR"},
    {ckMemStore, "$BT_MS", "MS"}, {ckMemAdd, "$BT_M+", "M+"}, {ckOk, "$BT_OK", "&OK"},  {ckCancel, "$BT_Cancel", ""},
};

// The key grid, row by row.
constexpr Byte kGrid[4][5] = {{7, 8, 9, ckDiv, ckSqrt},
                              {4, 5, 6, ckMul, ckPercent},
                              {1, 2, 3, ckSub, ckInverse},
                              {0, ckNegate, ckSeparator, ckAdd, ckResult}};

}  // namespace

// ---- TI_CalcButton -------------------------------------------------------------------------------------------

TI_CalcButton::TI_CalcButton(TWinControl* owner) : TI_EditButton(owner) { SetStyle(1); }

void TI_CalcButton::DrawFace(TCanvas* Canvas, const TRect& Rect) {
  TBrush* brush = Canvas->Brush();
  brush->SetBitmap(nullptr);
  brush->SetColor(Color);
  if (!Enabled() && DisabledLook == 1) {
    brush->SetBitmap(PatternBitmap(static_cast<TColor>(RGB(230, 230, 230)), clBtnFace));
  } else if (Enabled() && State() == 1) {
    if (Color == clSilver || Color == clBtnFace) brush->SetBitmap(PatternBitmap(clWhite, clBtnFace));
    else brush->SetColor(clBtnFace);
  }
  Canvas->FillRect(Rect);
}

void TI_CalcButton::DrawFrame(TCanvas* Canvas, const TRect& Rect) {
  const bool designing = Owner()->ComponentState().Contains(csDesigning);
  if (State() != 2 && !(designing && State() == 0)) return;
  Canvas->Brush()->SetBitmap(nullptr);
  Canvas->Brush()->SetColor(clBlack);
  Canvas->FrameRect(Rect);
}

// ---- TI_CustomCalculator -------------------------------------------------------------------------------------

TI_CustomCalculator::TI_CustomCalculator(TComponent* owner) : TI_ClipPopup(owner) {
  SetBorderStyle(2);
  SetOptions(poCaptionBar);
  SetColor(static_cast<TColor>(RGB(255, 255, 239)));
  Buttons()->Active = false;
  // The font must be on the canvas before measuring, and both key sizes must be set before
  // CreateKeys places by them. "sqrt" is the longest caption on a single-cell key.
  Canvas()->Font()->Assign(Font());
  keyWidth_ = Canvas()->TextWidth("sqrt") + 8;
  keyHeight_ = Canvas()->TextHeight("sqrt") + 2;
  const int b = 2;  // the raised double edge
  // Six key widths cover the memory column and the five grid columns; the 8 is 2 pixels on the
  // left, 4 between and 2 on the right.
  SetBounds(0, 0, Extents().left + Extents().right + 6 * keyWidth_ + 2 * b + 8,
            Extents().top + Extents().bottom + 5 * keyHeight_ + 2 * b + DisplayHeight() + OkRowHeight() + 15);
  CreateKeys();
  ShowValue();
}

void TI_CustomCalculator::CreateKeys() {
  const int w = keyWidth_, h = keyHeight_, b = 2;
  const int x0 = b + Extents().left + 2, y0 = h + Extents().top + b + 10;
  const int grid = x0 + w + 4, top = y0 + h + 4;
  // The rectangles hold left, top, width and height: Backspace is 3 * w wide and CE starts where
  // it ends. The memory codes must be consecutive, as each one's distance from ckMemClear is its
  // row.
  auto place = [&](Byte code) -> TRect {
    if (code == ckBackspace) return TRect{grid, y0, 3 * w, h};
    if (code == ckClearEntry) return TRect{grid + 3 * w, y0, w, h};
    if (code == ckClear) return TRect{grid + 4 * w, y0, w, h};
    if (code >= ckMemClear && code <= ckMemAdd) return TRect{x0, top + (code - ckMemClear) * h, w, h};
    if (code == ckOk) return TRect{x0, top + 4 * h + 4, 5 * w + 4, OkRowHeight()};
    if (code == ckCancel) return TRect{x0 + 5 * w + 4, top + 4 * h + 4, w, OkRowHeight()};
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 5; ++col)
        if (kGrid[row][col] == code) return TRect{grid + col * w, top + row * h, w, h};
    return TRect{};
  };
  for (const KeyDef& k : kKeys) {
    TI_CalcButton* key = Buttons()->Add<TI_CalcButton>();
    key->SetVisible(false);
    key->Name = k.name;
    key->Tag = k.code;
    key->SetBounds(place(k.code));
    key->SetLayout(2);
    key->SetFont(Font());
    key->SetCaption(k.caption ? AnsiString(k.caption) : AnsiString(1, DecimalSeparator));
    if (k.code == ckCancel) {
      TBitmap glyph;
      glyph.LoadFromResourceName(HInstance, "I_BTNSHCANCEL");
      key->SetGlyph(&glyph);
    }
    key->DisabledLook = 0;
    key->Color = Color();
    key->Anchor = 0;
    key->OnClick = TNotifyEvent(this, &TI_CustomCalculator::ButtonClick);
    key->SetVisible(true);
    key->SetTransparent(true);
    key->DoubleBuffered = false;
  }
}

void TI_CustomCalculator::SetDisplay(const AnsiString& s) {
  if (s == display_) return;
  display_ = s;
  // The constructor already comes here through ShowValue, when there may be no window to redraw.
  if (HandleAllocated()) Invalidate();
}

// Keeps the old value when the display holds an error or no number. After a result the shown
// digits are read back, so any that FloatToStr left out are lost to later steps.
void TI_CustomCalculator::UpdateValue() {
  if (error_ || !IsNumberText(display_)) return;
  try {
    value_ = StrToFloat(display_);
  } catch (const EConvertError&) {
    // the value stays
  }
}

void TI_CustomCalculator::ShowValue() { SetDisplay(FloatToStr(value_)); }

// Only tells the handler: 1 for OK, 0 for Cancel. Without a handler nothing happens.
void TI_CustomCalculator::CloseUp(Byte State) {
  if (OnCloseUp) OnCloseUp(State, false);
}

void TI_CustomCalculator::ButtonClick(TObject* Key) {
  if (auto* key = dynamic_cast<TI_EditButton*>(Key)) PressKey(static_cast<Byte>(key->Tag));
}

bool TI_CustomCalculator::ClickKey(const AnsiString& name) {
  TI_EditButton* key = Buttons()->FindByName(name);
  if (!key) return false;
  key->Click();
  return true;
}

void TI_CustomCalculator::Digit(int d) {
  // After C, a 0 is ignored and newNumber_ stays set, so typing 0 and then 5 shows "5" and not
  // "05".
  if (error_ || (d == 0 && display_ == "0")) return;
  const char c = static_cast<char>('0' + d);
  if (newNumber_) {
    newNumber_ = false;
    SetDisplay(AnsiString(1, c));
  } else {
    SetDisplay(display_ + c);
  }
}

// Pressing 2 + 3 + finds the addition still pending, so Compute shows 5, which becomes the left
// side of the next one. Compute clears pendingOp_, so the new operator must be set after it.
void TI_CustomCalculator::Operator(Byte op) {
  if (pendingOp_ == op) Compute(ckResult);
  pendingOp_ = op;
  newNumber_ = true;
  UpdateValue();
  operand_ = value_;
}

// The one-operand keys and % leave pendingOp_ alone and change the right side only: 200 + 10 %
// shows 20, and = then gives 220. Without a pending operation = just shows the value again.
void TI_CustomCalculator::Compute(Byte code) {
  UpdateValue();
  if (error_) return;
  try {
    switch (code) {
      case ckSqrt:
        if (value_ < 0) throw EInvalidOp(SInvalidOp);
        value_ = std::sqrt(value_);
        break;
      case ckPercent:
        value_ = Checked(operand_ * value_ / 100);
        break;
      case ckInverse:
        value_ = Divided(1, value_);
        break;
      case ckNegate:
        value_ = -value_;
        break;
      default:
        switch (pendingOp_) {
          case ckDiv: value_ = Divided(operand_, value_); break;
          case ckMul: value_ = Checked(value_ * operand_); break;
          case ckSub: value_ = Checked(operand_ - value_); break;
          case ckAdd: value_ = Checked(value_ + operand_); break;
          default: break;
        }
        pendingOp_ = 0;
    }
    ShowValue();
  } catch (const Exception& e) {
    // The throw comes before the assignment, so value_ keeps the entry, and error_ stops
    // UpdateValue from parsing the message as a number.
    error_ = -1;
    SetDisplay(e.Message());
  }
  // The next digit starts afresh and Backspace does nothing, so the sign key belongs after the
  // last digit.
  newNumber_ = true;
}

void TI_CustomCalculator::SetMemory(double value) {
  if (error_) return;
  // Only a change between zero and nonzero alters the M box, so other stores need no redraw.
  const bool lit = memory_ != 0;
  memory_ = value;
  newNumber_ = true;
  if (lit != (memory_ != 0) && HandleAllocated()) Invalidate();
}

void TI_CustomCalculator::PressKey(Byte code) {
  switch (code) {
    case ckSeparator:
      if (display_.find(DecimalSeparator) == AnsiString::npos) {
        // Cleared so that the next digit is appended: with a comma as separator, "0" becomes "0,"
        // and a 5 then gives "0,5".
        newNumber_ = false;
        SetDisplay(display_ + DecimalSeparator);
      }
      return;
    case ckDiv: case ckMul: case ckSub: case ckAdd:
      return Operator(code);
    case ckSqrt: case ckPercent: case ckInverse: case ckNegate: case ckResult:
      return Compute(code);
    case ckBackspace:
      if (error_ || newNumber_) return;
      if (display_.size() < 2) {
        SetDisplay("0");
        newNumber_ = true;
      } else {
        SetDisplay(display_.substr(0, display_.size() - 1));
      }
      return;
    case ckClearEntry:
      if (error_) return;
      // The left side and the operator stay: 8 * 3 CE 4 = gives 32.
      SetDisplay("0");
      newNumber_ = true;
      return;
    case ckClear:
      error_ = 0;
      SetDisplay("0");
      newNumber_ = true;
      operand_ = 0;
      return;
    case ckMemClear:
      return SetMemory(0);
    case ckMemRecall:
      return SetDisplay(FloatToStr(memory_));
    case ckMemStore:
      UpdateValue();
      return SetMemory(value_);
    case ckMemAdd:
      UpdateValue();
      return SetMemory(memory_ + value_);
    case ckOk:
      return CloseUp(1);
    case ckCancel:
      return CloseUp(0);
    default:
      if (code <= 9) Digit(code);
  }
}

AnsiString TI_CustomCalculator::KeyName(Word key, TShiftState shift) const {
  const bool ctrl = shift.Contains(ssCtrl), sh = shift.Contains(ssShift);
  auto digit = [](int d) { return AnsiString("$BT_") + static_cast<char>('0' + d); };
  // The virtual key codes of the digit row equal the characters "0" to "9". Shift changes only 2,
  // 5 and 8; other shifted digits count as plain ones.
  if (key >= '0' && key <= '9') {
    if (sh && key == '2') return "$BT_SQRT";
    if (sh && key == '5') return "$BT_PERC";
    if (sh && key == '8') return "$BT_MUL";
    return digit(key - '0');
  }
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return digit(key - VK_NUMPAD0);
  // Ctrl is looked at before the plain keys, so Ctrl+R recalls the memory while R alone inverts.
  if (ctrl) {
    switch (key) {
      case 'L': return "$BT_MC";
      case 'M': return "$BT_MS";
      case 'Q': return "$BT_M+";
      case 'R': return "$BT_MR";
      default: break;
    }
  }
  switch (key) {
    case VK_BACK: return "$BT_BKS";
    case VK_RETURN: return "$BT_OK";
    case VK_ESCAPE: return "$BT_Cancel";
    case VK_DELETE: return "$BT_DEL";
    case VK_MULTIPLY: return "$BT_MUL";
    case VK_ADD: return "$BT_ADD";
    case VK_SUBTRACT: case VK_OEM_MINUS: return "$BT_SUB";
    case VK_DIVIDE: case VK_OEM_2: return "$BT_DIV";
    case VK_DECIMAL: return sh ? "$BT_DEL" : "$BT_SEP";
    case 'R': case VK_F9: return "$BT_INV";
    case VK_OEM_PLUS: return sh ? "$BT_ADD" : "$BT_RES";
    case VK_OEM_COMMA: case VK_OEM_PERIOD: return shift.Empty() ? "$BT_SEP" : "";
    default: return "";
  }
}

void TI_CustomCalculator::KeyDown(Word& key, TShiftState shift) {
  TI_ClipPopup::KeyDown(key, shift);
  if (key) ClickKey(KeyName(key, shift));
}

void TI_CustomCalculator::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_MOUSEENTER:
      if (Buttons()->MouseDown) {
        // The button may have been released outside the window, so its state is asked anew; if it
        // is up, the keys get a mouse event at the pointer.
        Buttons()->MouseDown = GetKeyState(VK_LBUTTON) < 0;
        if (!Buttons()->MouseDown) {
          POINT p;
          GetCursorPos(&p);
          Buttons()->MouseEvent(p.x, p.y, true);
        }
      }
      return TI_ClipPopup::Dispatch(m);
    case CM_MOUSELEAVE:
      Buttons()->MouseEvent(-1, -1, true);
      return TI_ClipPopup::Dispatch(m);
    case CM_DIALOGCHAR: {
      const auto key = static_cast<Word>(m.WParam);
      // The accelerators are written out here; the Cancel key's own caption is empty and carries
      // no letter.
      if (IsAccel(key, "&Ok") && ClickKey("$BT_OK")) m.Result = 1;
      else if (IsAccel(key, "&Cancel") && ClickKey("$BT_Cancel")) m.Result = 1;
      else TI_ClipPopup::Dispatch(m);
      return;
    }
    default:
      TI_ClipPopup::Dispatch(m);
  }
}

void TI_CustomCalculator::Paint() {
  TI_ClipPopup::Paint();
  TCanvas* c = Canvas();
  const TRect display{2, 2, ClientWidth() - 4, DisplayHeight()};
  c->Brush()->SetBitmap(PatternBitmap(clWhite, clBtnFace));
  c->FillRect(display);
  c->Brush()->SetBitmap(nullptr);
  c->Brush()->SetColor(clBtnFace);
  c->FrameRect(display);
  c->Font()->Assign(Font());
  TPoint extent;
  DrawTaggedText(c, display_.c_str(), TRect{display.left + 4, display.top + 2, display.right - 4, display.bottom - 2},
                 1, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, nullptr, extent);
  // These are edges, not sizes as in CreateKeys: the box is one key wide and one key high.
  const TRect memory{2, DisplayHeight() + 6, keyWidth_ + 2, DisplayHeight() + keyHeight_ + 6};
  c->Brush()->SetBitmap(PatternBitmap(static_cast<TColor>(RGB(255, 255, 222)), static_cast<TColor>(RGB(230, 230, 230))));
  c->FillRect(memory);
  c->Brush()->SetBitmap(nullptr);
  c->Brush()->SetColor(clBtnShadow);
  c->FrameRect(memory);
  RECT r = memory;
  // Keeps the pattern visible behind the letter, where DrawText could otherwise fill its
  // background.
  SetBkMode(c->Handle(), TRANSPARENT);
  DrawText(c->Handle(), memory_ != 0 ? "M" : " ", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace qz
