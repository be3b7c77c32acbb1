/*
 * Implements a number edit of integer, float or currency kind, with a calculator as its popup. The
 * text is where the value lives: getters parse it and setters format a number back into it, so
 * reading and writing depend on the kind held by TFloatDataType_, which also derives the edit
 * mask. Keys are filtered one by one and pasted text as a whole. On entry the text is remembered;
 * on exit an unreadable text gives way to the remembered one and the result is formatted again.
 * The calculator exists only between the opening and closing popup messages.
 */
#include "edits/IFloatEdit.h"

#include "edits/ECChoice.h"
#include "edits/ICalculator.h"
#include "edits/IEditTools.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace qz {

namespace {

// Hints of the number checks; the program's resources define none of them.
const AnsiString SEditIntegerHint;
const AnsiString SEditCurrencyHint;
const AnsiString SEditFloatHint;

// Digits, "-", "E" and the decimal separator: the characters of the currency kind, which the float kind shares.
std::bitset<256> NumberCharacters(bool withFraction) {
  std::bitset<256> set;
  for (char c = '0'; c <= '9'; ++c) set.set(static_cast<Byte>(c));
  set.set('-');
  if (withFraction) {
    set.set('E');
    // The cast matters: a separator above 127 would be a negative char and turn into a huge index.
    set.set(static_cast<Byte>(DecimalSeparator));
  }
  return set;
}

// The text without its thousands separators when they group the whole number's digits by three ("1.234,56"
// gives "1234,56"); any other text as it is.
AnsiString WithoutGrouping(const AnsiString& text) {
  // With equal separators a group cannot be told from decimals, so the text stays as it is.
  if (ThousandSeparator == DecimalSeparator || text.find(ThousandSeparator) == std::string::npos) return text;
  const std::size_t start = text.starts_with('-') ? 1 : 0;
  const std::size_t end = std::min(text.find(DecimalSeparator), text.size());
  AnsiString plain = text.substr(0, start);
  std::size_t group = start;
  // Runs up to and including end, so that the last group, which no thousands separator closes, is
  // checked too.
  for (std::size_t i = start; i <= end; ++i) {
    if (i < end && text[i] != ThousandSeparator) continue;
    const std::size_t length = i - group;
    // The first group may have one to three digits, the later ones exactly three. With '.' as
    // thousands separator "12.34" fails on "34" and comes back whole.
    if (length == 0 || length > 3 || (group > start && length != 3)) return text;
    plain += text.substr(group, length);
    group = i + 1;
  }
  return plain + text.substr(end);
}

// A double holds every amount of at most 15 significant digits exactly.
constexpr std::size_t kExactDigits = 15;

// The significant digits of a number text: the whole part from its first digit that is not 0, the
// decimals up to their last digit that is not 0.
std::size_t SignificantDigits(std::string_view text) {
  const std::size_t separator = std::min(text.find(DecimalSeparator), text.size());
  std::string_view whole = text.substr(0, separator);
  std::string_view decimals = separator < text.size() ? text.substr(separator + 1) : std::string_view();
  whole.remove_prefix(std::min(whole.find_first_not_of("-0"), whole.size()));
  // With nothing but zeros the search gives npos, and npos + 1 wraps to 0, which leaves no
  // decimals.
  decimals = decimals.substr(0, decimals.find_last_not_of('0') + 1);
  // Zeros after the separator count only behind a whole part: "0,0050" has one significant digit,
  // "100,50" has four.
  if (whole.empty()) decimals.remove_prefix(std::min(decimals.find_first_not_of('0'), decimals.size()));
  return whole.size() + decimals.size();
}

}  // namespace

// ---- TFloatDataType_ ---------------------------------------------------------------------------------------

TFloatDataType_::TFloatDataType_(TI_CustomFloatEdit* owner) : owner_(owner), allowed_(NumberCharacters(true)) {}

void TFloatDataType_::SetKind(TEditDataType_ value) {
  kind_ = value;
  allowed_ = NumberCharacters(value != deInteger);
  // Only the float kind keeps a precision; it is cleared before the mask is built, so the other
  // kinds get a mask without decimals.
  if (value != deFloat) precision_ = 0;
  BuildEditMask();
}

void TFloatDataType_::SetPrecision(int value) {
  precision_ = value;
  BuildEditMask();
}

void TFloatDataType_::SetDigits(int value) {
  digits_ = value;
  BuildEditMask();
}

void TFloatDataType_::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TFloatDataType_*>(source);
  if (!other) return TPersistent::Assign(source);
  kind_ = other->kind_;
  precision_ = other->precision_;
  digits_ = other->digits_;
  BuildEditMask();
}

// No digits, no mask. Otherwise digits_ counts whole places and decimals together: 8 digits,
// precision 2 and ',' give "9{6}!(.,,),9{2}". After the indexed arguments the last %d goes on with
// argument 2, the precision.
AnsiString TFloatDataType_::EditMaskText() const {
  if (digits_ <= 0) return AnsiString();
  if (precision_ <= 0) return Format("9{%d}", {digits_});
  return Format("9{%d}!(.,%1:s)%1:s9{%d}", {digits_ - precision_, DecimalSeparator, precision_});
}

void TFloatDataType_::BuildEditMask() {
  if (owner_) owner_->SetEditMask(EditMaskText());
}

void TFloatDataType_::Publish(TPublisher<TFloatDataType_>& p) {
  p.Enum("Kind", &TFloatDataType_::Kind, &TFloatDataType_::SetKind);
  p.Integer("Precision", &TFloatDataType_::Precision, &TFloatDataType_::SetPrecision);
  p.Integer("Digits", &TFloatDataType_::Digits, &TFloatDataType_::SetDigits);
}

// ---- TI_CustomFloatEdit ------------------------------------------------------------------------------------

TI_CustomFloatEdit::TI_CustomFloatEdit(TComponent* owner)
    : TI_CustomChoiceEdit(owner), dataType_(new TFloatDataType_(this)) {
  SetAlignment(taRightJustify);
}

// Hides an error balloon that may still be showing for this edit.
TI_CustomFloatEdit::~TI_CustomFloatEdit() { Perform(WM_EDITERRORHINT, 0, 0); }

double TI_CustomFloatEdit::StrToFloatOrZero(std::string_view text) {
  double value = 0;
  return TryStrToFloat(Trim(text), value) ? value : 0;
}

bool TI_CustomFloatEdit::IsInvalidText() {
  AnsiString text = Trim(Text());
  // The check has a side effect: it writes the trimmed text back, so the getters that call it go
  // on to read a trimmed text.
  SetText(text);
  if (text.empty() || text == "-") return true;
  for (char c : text) {
    if (!dataType_->Allowed(c)) return true;
  }
  const std::size_t minus = text.find('-');
  // A "-" counts only in first place, which also rules out a negative exponent: "1E5" passes,
  // "1E-5" does not.
  return minus != std::string::npos && minus != 0;
}

// Digits with a leading "-" and, but for the integer kind, one separator; the float kind also takes an
// exponent, the currency kind no more decimals than typing does. Such a text is read as it shows.
bool TI_CustomFloatEdit::ShowsItsValue(std::string_view text) const {
  if (text.find('-', 1) != std::string_view::npos ||
      !std::all_of(text.begin(), text.end(), [this](char c) { return dataType_->Allowed(c); }))
    return false;
  const std::size_t separator = text.find(DecimalSeparator);
  double value = 0;
  switch (dataType_->Kind()) {
    case deInteger: return IsIntegerText(text);
    case deCurrency:
      // Beyond 15 significant digits a double may give back other digits than were typed, so such
      // a text is refused.
      if (text.find('E') != std::string_view::npos || SignificantDigits(text) > kExactDigits) return false;
      // With Digits 2, "1,234" has three decimals and is refused; a negative Digits sets no limit.
      if (separator != std::string_view::npos && dataType_->Digits() >= 0 &&
          static_cast<int>(text.size() - separator - 1) > dataType_->Digits())
        return false;
      return TryStrToFloat(text, value);
    case deFloat: return TryStrToFloat(text, value);
  }
  return false;
}

bool TI_CustomFloatEdit::RefuseUnreadableText() {
  const AnsiString text = Trim(Text());
  // An unchanged text passes even when it cannot be read, so merely moving through the field
  // neither beeps nor rewrites it.
  if (text.empty() || text == enteredText_ || ShowsItsValue(text)) return false;
  MessageBeep(0);
  SetText(enteredText_);
  return true;
}

double TI_CustomFloatEdit::GetFloatValue() {
  // The integer kind is read through GetIntValue; here it gives 0, as does an invalid text.
  if (dataType_->Kind() == deInteger || IsInvalidText()) return 0;
  return StrToFloatOrZero(Text());
}

void TI_CustomFloatEdit::SetFloatValue(double Value) {
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  if (dataType_->Kind() == deInteger) return SetIntValue(static_cast<int>(std::nearbyint(Value)));
  const int precision = std::clamp(dataType_->Precision(), 2, 18);
  SetText(FloatToStrF(Value, ffFixed, precision, std::max(dataType_->Digits(), 0)));
}

TDecimal TI_CustomFloatEdit::GetDecimalValue() {
  TDecimal value;
  // IsInvalidText has to run before TryParse, which takes the text as that check trimmed it.
  if (dataType_->Kind() == deInteger || IsInvalidText() || !TDecimal::TryParse(Text(), DecimalSeparator, value))
    return TDecimal();
  return value;
}

void TI_CustomFloatEdit::SetDecimalValue(const TDecimal& Value) {
  if (dataType_->Kind() == deInteger) return SetText(Value.ToText(0, DecimalSeparator));
  // Goes straight from decimal to text with no double in between; a negative Digits is taken as no
  // decimals.
  SetText(Value.ToText(std::max(dataType_->Digits(), 0), DecimalSeparator));
}

int TI_CustomFloatEdit::GetIntValue() {
  const AnsiString text = Text();
  if (text.empty() || dataType_->Kind() == deCurrency) return 0;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  long long value = 0;
  // Reading stops at the first character that is no digit. It also stops once the value has passed
  // the int range, which keeps the long long from overflowing; "99999999999" ends as 2147483647
  // and its negative as -2147483647.
  for (; i < text.size() && std::isdigit(static_cast<Byte>(text[i])) && value <= 0x7FFFFFFF; ++i)
    value = value * 10 + (text[i] - '0');
  value = std::min(value, 0x7FFFFFFFLL);
  return static_cast<int>(text[0] == '-' ? -value : value);
}

void TI_CustomFloatEdit::SetIntValue(int Value) {
  if (dataType_->Kind() == deInteger) SetText(IntToStr(Value));
  else SetFloatValue(Value);
}

AnsiString TI_CustomFloatEdit::NormalizeText(const AnsiString& text) {
  // Readable numbers keep their value at any length; the length limit belongs to the exit check.
  AnsiString s = text;
  switch (dataType_->Kind()) {
    case deInteger:
      // The -1 passed as length here and below means no limit, unlike CheckNumber, which passes
      // Digits.
      return IsIntegerWithin(s, -1) ? s : AnsiString("0");
    case deFloat:
      if (FitDecimals(s, dataType_->Precision(), -1)) return s;
      // The fallback goes through the same fitting, so a replaced text gets the decimals a
      // readable one would have.
      s = "0";
      FitDecimals(s, dataType_->Precision(), -1);
      return s;
    case deCurrency:
      if (FitCurrencyDecimals(s, CurrencyDecimals, -1)) return s;
      s = "0";
      FitCurrencyDecimals(s, CurrencyDecimals, -1);
      return s;
  }
  return s;
}

// True means the value was refused, whether or not a handler is set. The limits themselves are
// allowed values. An invalid text is not compared with them, since it would only read as 0.
bool TI_CustomFloatEdit::CheckValue() {
  const bool invalid = IsInvalidText();
  if (invalid && OnInvalidValue) {
    OnInvalidValue(this);
    return true;
  }
  if (!invalid && limitCheck_) {
    const double value = dataType_->Kind() == deInteger ? GetIntValue() : GetFloatValue();
    if (value < min_) {
      if (OnLimitMin) OnLimitMin(this);
      return true;
    }
    if (value > max_) {
      if (OnLimitMax) OnLimitMax(this);
      return true;
    }
    return false;
  }
  return invalid;
}

void TI_CustomFloatEdit::Reformat() {
  if (ComponentState().Contains(csDesigning) || Loading()) return;
  // Called for its events, the result does not matter here. A handler may set another text, so the
  // value is read only afterwards.
  CheckValue();
  if (dataType_->Kind() == deInteger) SetIntValue(GetIntValue());
  else SetFloatValue(GetFloatValue());
  if (HandleAllocated()) UpdateWindow(Handle());
}

void TI_CustomFloatEdit::ReformatText() {
  // An edit that may be empty stays empty; otherwise NormalizeText turns the empty text into a
  // formatted zero.
  if (CanEmpty() && Text().empty()) return;
  SetText(NormalizeText(Text()));
}

void TI_CustomFloatEdit::Change() {
  TI_CustomChoiceEdit::Change();
  // Text set by the program is formatted at once. After a key press it is left alone, or a
  // half-typed "-" would be replaced under the user's hands.
  if (!typed_) Reformat();
}

void TI_CustomFloatEdit::DoEnter() {
  TI_CustomChoiceEdit::DoEnter();
  // Taken after the base's entry work, so a text changed there is the one RefuseUnreadableText
  // restores.
  enteredText_ = Trim(Text());
}

void TI_CustomFloatEdit::DoExit() {
  // Comes before the base's exit so that the exit work meets the restored text; formatting follows
  // last.
  RefuseUnreadableText();
  TI_CustomChoiceEdit::DoExit();
  Reformat();
}

void TI_CustomFloatEdit::UpdateErrorHint() {
  switch (ErrorCode()) {
    case EDIT_ERR_INTEGER: SetErrorHint(SEditIntegerHint); break;
    case EDIT_ERR_CURRENCY: SetErrorHint(SEditCurrencyHint); break;
    case EDIT_ERR_FLOAT: SetErrorHint(SEditFloatHint); break;
    default: SetErrorHint(AnsiString());
  }
  TI_CustomChoiceEdit::UpdateErrorHint();
}

// The number check of the kind; completes the text when it passes.
bool TI_CustomFloatEdit::CheckNumber(AnsiString& text) {
  switch (dataType_->Kind()) {
    case deInteger: return IsIntegerWithin(text, dataType_->Digits());
    case deFloat: return FitDecimals(text, dataType_->Precision(), dataType_->Digits());
    case deCurrency: return FitCurrencyDecimals(text, CurrencyDecimals, dataType_->Digits());
  }
  return false;
}

void TI_CustomFloatEdit::DoKillFocus(bool& StayOnControl) {
  if (CanModify() && !StayOnControl && !Trim(Text()).empty() && !CheckMask()) {
    AnsiString text = Text();
    if (CheckNumber(text)) {
      SetText(text);
    } else {
      // Indexed by the kind, so the codes must stay in the order of TEditDataType_: integer,
      // float, currency.
      static constexpr int codes[] = {EDIT_ERR_INTEGER, EDIT_ERR_FLOAT, EDIT_ERR_CURRENCY};
      SetErrorCode(codes[dataType_->Kind()]);
      StayOnControl = true;
    }
  }
  TI_CustomChoiceEdit::DoKillFocus(StayOnControl);
}

void TI_CustomFloatEdit::KeyDown(Word& key, TShiftState shift) {
  if (calculatorOpen_) {
    // The edit's own handler sees the key first and may change it before the calculator gets it;
    // the edit itself then does nothing with it.
    if (OnKeyDown) OnKeyDown(this, key, shift);
    calculator_->Perform(WM_KEYDOWN, key, 0);
    key = 0;
  } else if (key == VK_DOWN && shift.Contains(ssAlt)) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    // A handler that sets the key to 0 keeps Alt+Down from opening the calculator.
    if (key) PressDropDownButton();
    key = 0;
  }
  if (key) TI_CustomChoiceEdit::KeyDown(key, shift);
  typed_ = true;
}

// ---- the calculator --------------------------------------------------------------------------------------

void TI_CustomFloatEdit::InitButton() {
  if (!Button()) return;
  TBitmap glyph;
  glyph.LoadFromResourceName(HInstance, "I_BTNCALC");
  SetGlyph(&glyph);
  SetButtonStyle(esDropDown);
  SetButtonChoiceStyle(btsCustom);
}

// Needs the calculator that WMEditPopup has just created.
void TI_CustomFloatEdit::ShowPopup() { calculator_->PopupShow(); }

void TI_CustomFloatEdit::ButtonClick(TObject* Sender) { TogglePopupClick(Sender); }

void TI_CustomFloatEdit::CloseUp(Byte State, bool bPerform) {
  // State 1 takes over the result, provided the calculator shows no error and a readable number.
  // Any other state leaves the text untouched. The calculator is not freed here, as this is called
  // through its own event; the closing WM_EDITPOPUP does that.
  if (State == 1 && calculator_ && calculator_->Error() == 0 && IsNumberText(calculator_->Display())) {
    SetValue(StrToFloatOrZero(calculator_->Display()));
    SelectAll();
  }
  TI_CustomChoiceEdit::CloseUp(State, bPerform);
}

// Opens (WParam 1) or closes the calculator; ignored while the right mouse button is down.
void TI_CustomFloatEdit::WMEditPopup(TMessage& m) {
  if (PopupRequestIgnored()) return;
  if (m.WParam == 1 && !calculatorOpen_) {
    SuspendHint();
    calculator_ = new TI_CustomCalculator(this);
    calculator_->SetParent(this);
    calculator_->SetPlacementKind(2);
    // Hiding the caret is counted by Windows, so it needs exactly one ShowCaret, which the closing
    // branch makes.
    HideCaret(Handle());
    calculator_->OnCloseUp = TCloseUpEvent(this, &TI_CustomFloatEdit::CloseUp);
    // A readable number becomes the calculator's starting value; otherwise it opens with its own.
    if (IsNumberText(Text())) {
      calculator_->SetDisplay(Text());
      calculator_->UpdateValue();
    }
    ShowPopup();
    calculatorOpen_ = true;
  } else if (m.WParam == 0 && calculatorOpen_) {
    calculatorOpen_ = false;
    // The pointer is null before the destructor runs, so messages handled meanwhile in Dispatch do
    // not meet a half-destroyed calculator.
    delete std::exchange(calculator_, nullptr);
    RestoreHint();
    ShowCaret(Handle());
  }
}

// The character filter: one leading "-", one separator, the kind's characters and the currency decimals.
bool TI_CustomFloatEdit::AcceptsCharacter(char& key) {
  const AnsiString text = Text();
  const bool selection = SelLength() > 0;
  // A character that may occur once passes when the text lacks it. If it is there already, a
  // selection lets it through by clearing the whole text, and without one it is refused.
  auto single = [&](char c) {
    if (text.find(c) == std::string::npos) return true;
    if (!selection) return false;
    SetText(AnsiString());
    return true;
  };
  // Without a selection the minus is taken only at the very start of the text.
  if (key == '-' && (!single('-') || (!selection && SelStart() > 0))) return false;
  if (key == DecimalSeparator && !single(DecimalSeparator)) return false;
  return true;
}

void TI_CustomFloatEdit::KeyPress(char& key) {
  if (IsPopupOpen() && !KeysWhilePopupOpen()) {
    key = 0;
    return;
  }
  // Makes "e" the "E" that the character set holds; the cast keeps toupper away from negative
  // values.
  key = static_cast<char>(std::toupper(static_cast<Byte>(key)));
  if (!AcceptsCharacter(key)) {
    key = 0;
    return;
  }
  // Enter is not in the character set and has to leave before the filter below drops it.
  if (key == VK_RETURN) {
    TI_CustomChoiceEdit::KeyPress(key);
    typed_ = true;
    return;
  }
  // With Ctrl held these are the control codes of C, V and X; they go to the base past the
  // character filter.
  if (GetKeyState(VK_CONTROL) < 0 && (key == 3 || key == 22 || key == 24)) return TI_CustomChoiceEdit::KeyPress(key);
  if (key != VK_BACK && !dataType_->Allowed(key)) {
    key = 0;
    return;
  }
  const AnsiString text = Text();
  const int start = SelStart();
  // The text as it would be after this key, with the selection replaced. The min keeps substr from
  // starting behind the end, where it would throw.
  const AnsiString result = (text.substr(0, start) + key + text.substr(std::min<std::size_t>(text.size(), start + SelLength()))).substr(0, 500);
  const std::size_t separator = result.find(DecimalSeparator);
  // With Digits 2, typing "4" after "1,23" would leave three decimals and is dropped. Codes up to
  // the space, Backspace among them, are exempt, so a text that is too long can still be
  // shortened.
  const bool tooManyDecimals = dataType_->Kind() == deCurrency && static_cast<Byte>(key) > ' ' &&
                               separator != std::string::npos &&
                               static_cast<int>(result.size() - separator - 1) > dataType_->Digits();
  TI_CustomChoiceEdit::KeyPress(key);
  if (tooManyDecimals) key = 0;
  else typed_ = true;
}

void TI_CustomFloatEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case WM_PASTE:
      // Grouping goes first, because the thousands separator is not an allowed character and
      // "1.234,56" would be refused.
      return Paste(WithoutGrouping(Trim(Clipboard()->AsText())));
    case WM_EDITPOPUP:
      return WMEditPopup(m);
    case CM_CANCELMODE: {
      auto* sender = reinterpret_cast<TControl*>(m.LParam);
      // A click on the calculator or one of its direct children must not cancel the popup it
      // belongs to.
      if (calculator_ && (sender == calculator_ || (sender && sender->Parent() == calculator_))) return;
      return TI_CustomChoiceEdit::Dispatch(m);
    }
    default:
      TI_CustomChoiceEdit::Dispatch(m);
  }
}

// The pasted text replaces the whole text when it reads as it shows; anything else beeps.
void TI_CustomFloatEdit::Paste(const AnsiString& text) {
  if (!ShowsItsValue(text)) {
    MessageBeep(0);
    return;
  }
  SetText(text);
  SelectAll();
}

// ---- TI_FloatEdit ------------------------------------------------------------------------------------------

double TI_CustomFloatEdit::GetValue() { return StrToFloatOrZero(NormalizeText(Text())); }

void TI_CustomFloatEdit::SetValue(double value) { SetText(NormalizeText(FloatToStr(value))); }

void TI_FloatEdit::Publish(TPublisher<TI_FloatEdit>& p) {
  PublishCustomFloatEdit(p);
  p.Object("DataType", &TI_CustomFloatEdit::DataType, &TI_CustomFloatEdit::SetDataType);
  // The value is derived from the text, so it is not written out with the form.
  p.Float("Value", &TI_CustomFloatEdit::GetValue, &TI_CustomFloatEdit::SetValue).Stored(false);
}

void RegisterEditControls() {
  // Makes the classes known by name, which loading a form needs to create them.
  RegisterClasses({TI_ChoiceEdit::StaticClass(), TI_FloatEdit::StaticClass(), TI_CFloatEdit::StaticClass(),
                   TECDateEdit::StaticClass(), TECComboBox::StaticClass()});
}

}  // namespace qz
