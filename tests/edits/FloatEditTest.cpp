// The float edit: number settings, formatting, the key filter, paste and leaving.
#include "edits/IFloatEdit.h"
#include "edits/ICalculator.h"
#include "edits/IEditTools.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/edits/EditsTestSupport.h"
#include "tests/support/SimulatedInput.h"

namespace qz::edittest {
namespace {

// Drives the float edit with simulated keys, clicks and set texts, and checks its text, value,
// focus and events. The base fixture puts a comma as the decimal separator into the global format
// settings before the form exists and restores them after the form is gone, so the edits live
// under one setting. SumField builds the currency edit that several tests share.
// CalculatorEditTest adds a shown form with a focused edit holding an amount, for the drop-down
// and glyph tests. Focus changes are followed by a run of the message queue before their outcome
// is checked.
class FloatEditTest : public EditsTest {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    DecimalSeparator = ',';
    CurrencyDecimals = 2;
    EditsTest::SetUp();
  }
  void TearDown() override {
    EditsTest::TearDown();
    FormatSettings = saved_;
  }
  // An edit set up as the statement form's sum field.
  TI_FloatEdit* SumField() {
    auto* e = Add<TI_FloatEdit>(8, 8, 118, 21);
    e->SetDrawStyle(fsFlat);
    e->SetButtonExist(false);
    // The kind goes first because a change to currency resets the precision to 0, which would undo
    // the next line.
    e->DataType()->SetKind(deCurrency);
    e->DataType()->SetPrecision(20);
    e->DataType()->SetDigits(2);
    e->SetText("0,00");
    return e;
  }
  // A first key: from now on the program's texts are no longer re-formatted.
  void FirstKey(TWinControl* c) {
    // Shift produces no character, so the text stays as it is while the press still counts as a
    // key.
    SimulateKey(c->Handle(), VK_SHIFT, true);
    SimulateKey(c->Handle(), VK_SHIFT, false);
    Application->ProcessMessages();
  }
  TFormatSettings saved_;
};

TEST_F(FloatEditTest, SumFieldFormatsItsValue) {
  TI_FloatEdit* e = SumField();
  EXPECT_EQ(e->Alignment(), taRightJustify);
  EXPECT_NE(GetWindowLong(e->Handle(), GWL_STYLE) & ES_RIGHT, 0);
  // The amounts come out with two decimals and without thousands separators; 0.005 is rounded up
  // to 0,01, not cut to 0,00.
  const struct {
    double value;
    const char* text;
  } cases[] = {{1234.5, "1234,50"}, {0, "0,00"}, {-3, "-3,00"}, {0.005, "0,01"}, {1e6, "1000000,00"}};
  for (const auto& c : cases) {
    e->SetFloatValue(c.value);
    EXPECT_EQ(e->Text(), c.text);
  }
  e->SetText("1234,50");
  EXPECT_DOUBLE_EQ(e->GetFloatValue(), 1234.5);
  e->SetText("1234,5");  // before the first key every text comes out formatted
  EXPECT_EQ(e->Text(), "1234,50");
  e->SetText("  12,5 ");
  EXPECT_EQ(e->Text(), "12,50");
  // Readable amounts keep their value whatever their length (Digits is 2).
  e->SetValue(1234.5);
  EXPECT_EQ(e->Text(), "1234,50");
  EXPECT_DOUBLE_EQ(e->GetValue(), 1234.5);
  // A text that is not a number normalizes to zero in the edit's format instead of coming back
  // unchanged.
  EXPECT_EQ(e->NormalizeText("abc"), "0,00");
  EXPECT_EQ(e->NormalizeText("98765,4"), "98765,40");
}

TEST_F(FloatEditTest, KindsSetTheirCharactersAndTheMask) {
  auto* e = Add<TI_FloatEdit>(8, 40, 100, 21);
  // For floats, Digits counts the positions on both sides of the separator: 5 digits with a
  // precision of 2 leave 5 - 2 = 3 before it. A precision of 0 drops the separator part, and
  // Digits of -1 gives no mask at all.
  const struct {
    TEditDataType_ kind;
    int digits, precision;
    const char* mask;
  } cases[] = {
      {deFloat, 5, 2, "9{3}!(.,,),9{2}"}, {deFloat, 4, 0, "9{4}"}, {deFloat, -1, 2, ""}, {deInteger, 3, 0, "9{3}"},
  };
  for (const auto& c : cases) {
    e->DataType()->SetKind(c.kind);
    e->DataType()->SetDigits(c.digits);
    e->DataType()->SetPrecision(c.precision);
    EXPECT_EQ(e->EditMask(), c.mask) << c.digits << "/" << c.precision;
  }
  // The 3 does not survive the change to currency, so code that wants both must set the kind
  // before the precision.
  e->DataType()->SetPrecision(3);
  e->DataType()->SetKind(deCurrency);
  EXPECT_EQ(e->DataType()->Precision(), 0);
  EXPECT_TRUE(e->DataType()->Allowed('E'));
  e->DataType()->SetKind(deInteger);
  EXPECT_FALSE(e->DataType()->Allowed(','));
  e->SetIntValue(42);
  EXPECT_EQ(e->Text(), "42");
  EXPECT_EQ(e->GetIntValue(), 42);
  // With the integer kind the float getter gives 0 although the edit shows 42, so a caller has to
  // choose the getter by kind.
  EXPECT_EQ(e->GetFloatValue(), 0);
  e->SetFloatValue(2.5);  // rounds half to even
  EXPECT_EQ(e->Text(), "2");
  TFloatDataType_ copy;
  copy.Assign(e->DataType());
  EXPECT_EQ(copy.Kind(), deInteger);
  EXPECT_EQ(copy.Digits(), 3);
}

TEST_F(FloatEditTest, TheKeyFilterOfTheSumField) {
  form_->Show();
  // Refused characters are dropped and typing goes on: the third decimal of 12,345, the point in
  // 1.5, a second comma, a minus after a digit and the x. A lower-case e is taken as E.
  const struct {
    const char* keys;
    const char* text;
  } cases[] = {
      {"12,345", "12,34"}, {"1.5", "15"},  {"1,2,3", "1,23"}, {"5-", "5"},
      {"-5", "-5"},        {"1e2", "1E2"}, {"x7", "7"},
  };
  for (const auto& c : cases) {
    TI_FloatEdit* e = SumField();
    e->SetFocus();
    // With the whole text selected the first accepted key replaces 0,00 instead of being inserted
    // into it.
    e->SelectAll();
    TypeKeys(e, c.keys);
    EXPECT_EQ(e->Text(), c.text) << c.keys;
  }
}

// A paste (Ctrl+V) is taken only as a number that reads as it shows, thousands separators that group by
// three removed; a typed text that does not read so is refused when the edit is left (a click elsewhere). A
// refusal beeps and keeps the text from before, 600,00 in the sum field; the last rows are the other kinds.
TEST_F(FloatEditTest, APasteOrAnExitTakesOnlyATextThatReadsAsItShows) {
  form_->Show();
  auto* other = Add<TEdit>(8, 120, 100, 21);
  int beeps = 0;
  // The handler is global and refers to the local counter, so it has to be cleared before the test
  // returns.
  MessageBeepHandler = [&](UINT) { ++beeps; };
  const struct {
    // A null here means that the row types its text; otherwise the text is pasted and the typed
    // column is unused.
    const char* pasted;
    const char* typed;
    const char* shown;  // once left
    double counted;
    bool beeps;
    TEditDataType_ kind = deCurrency;
  } cases[] = {
      {"1.234,56 EUR", "", "600,00", 600, true},
      {"abc", "", "600,00", 600, true},
      {"1.234,56", "", "1234,56", 1234.56, false},
      {" -12,5 ", "", "-12,50", -12.5, false},
      {"12.345.678", "", "12345678,00", 12345678, false},
      {"1.5", "", "600,00", 600, true},
      {"1,234", "", "600,00", 600, true},
      {"1E3", "", "600,00", 600, true},
      {"-", "", "600,00", 600, true},
      {",", "", "600,00", 600, true},
      {"1-2", "", "600,00", 600, true},
      {nullptr, "1e300", "600,00", 600, true},
      {nullptr, "1e", "600,00", 600, true},
      {nullptr, "-", "600,00", 600, true},
      {nullptr, ",", "600,00", 600, true},
      {nullptr, "12,5", "12,50", 12.5, false},
      {nullptr, "-5", "-5,00", -5, false},
      {"1E3", "", "1000,00", 1000, false, deFloat},
      {"1E", "", "600,00", 600, true, deFloat},
      {nullptr, "1e", "600,00", 600, true, deFloat},
      {"12,5", "", "600", 600, true, deInteger},
      {"1.234", "", "1234", 1234, false, deInteger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted ? AnsiString("pasted ") + c.pasted : AnsiString("typed ") + c.typed);
    TI_FloatEdit* e = SumField();
    // The kind is changed before the value is set, so that 600 is written in the format of that
    // kind: 600 for integers, 600,00 for the others.
    if (c.kind != deCurrency) e->DataType()->SetKind(c.kind);
    e->SetFloatValue(600);
    ClickAt(e->Handle(), TPoint{20, 8});
    PressKeys(e->Handle(), VK_END);
    // End followed by Shift+Home selects the whole text, so the paste or the typed keys replace
    // it.
    PressKeys(e->Handle(), VK_HOME, {VK_SHIFT});
    // Zeroed after the preparation, so only the paste or typing and the exit are counted.
    beeps = 0;
    if (c.pasted) {
      Clipboard()->SetAsText(c.pasted);
      // The last argument is the control character that Ctrl+V produces, sent along with the key
      // as a keyboard would do.
      PressKeys(e->Handle(), 'V', {VK_CONTROL}, "\x16");
    } else {
      TypeKeys(e, c.typed);
    }
    ClickAt(other->Handle(), TPoint{20, 8});
    // The focus moves on even after a refusal, because the edit is back at its earlier, valid
    // text. A refused paste has restored it before the exit, which therefore adds no second beep.
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(e->Text(), c.shown);
    EXPECT_DOUBLE_EQ(c.kind == deInteger ? e->GetIntValue() : e->GetFloatValue(), c.counted);
    EXPECT_EQ(beeps, c.beeps ? 1 : 0);
    // The next row puts its edit at the same place, and its clicks must reach that one.
    delete e;
  }
  MessageBeepHandler = nullptr;
}

TEST_F(FloatEditTest, LeavingReformatsOrKeepsTheFocusSilently) {
  form_->Show();
  TI_FloatEdit* e = SumField();
  auto* other = Add<TEdit>(8, 60, 100, 21);
  e->SetFocus();
  e->SelectAll();
  TypeKeys(e, "12,5");
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(e->Text(), "12,50");

  auto* empty = Add<TI_FloatEdit>(8, 90, 100, 21);
  empty->SetCanEmpty(false);
  int exits = 0;
  empty->OnExit = [&](TObject*) { ++exits; };
  empty->SetFocus();
  empty->SelectAll();
  // Backspace on the selected text empties the edit, which SetCanEmpty(false) does not accept on
  // leaving.
  TypeKeys(empty, "\b");
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(empty->Focused());
  EXPECT_EQ(empty->ErrorCode(), EDIT_ERR_EMPTY);
  EXPECT_EQ(empty->ErrorHint(), "");  // no hint: no balloon
  // OnExit belongs to an exit that succeeds; a refused one must not fire it.
  EXPECT_EQ(exits, 0);
  // A handler that clears StayOnControl lets the edit go.
  empty->OnKillFocus = [](TObject*, bool& stay) { stay = false; };
  other->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(other->Focused());
  EXPECT_EQ(exits, 1);
}

TEST_F(FloatEditTest, LimitsAndInvalidValuesFireTheirEvents) {
  auto* e = Add<TI_FloatEdit>(8, 8, 100, 21);
  e->DataType()->SetKind(deCurrency);
  e->SetLimitCheck(true);
  e->SetMin(1);
  e->SetMax(10);
  // Without this key SetText("x") would be formatted to 0,00, and the last row would fall below
  // the minimum instead of being invalid.
  FirstKey(e);
  int invalid = 0, low = 0, high = 0;
  e->OnInvalidValue = [&](TObject*) { ++invalid; };
  e->OnLimitMin = [&](TObject*) { ++low; };
  e->OnLimitMax = [&](TObject*) { ++high; };
  const struct {
    const char* text;
    bool wrong;
  } cases[] = {{"5", false}, {"0,5", true}, {"11", true}, {"x", true}};
  for (const auto& c : cases) {
    e->SetText(c.text);
    // CheckValue returns true for a bad value, not for a good one.
    EXPECT_EQ(e->CheckValue(), c.wrong) << c.text;
  }
  // Each bad row fires just its own event: x is invalid without also counting as a limit, 0,5 is
  // below 1 and 11 is above 10.
  EXPECT_EQ(invalid, 1);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 1);
}

// Keeps the button that SumField switches off, and has the edit focused on a shown form so that
// keys can open the calculator.
class CalculatorEditTest : public FloatEditTest {
 protected:
  void SetUp() override {
    FloatEditTest::SetUp();
    InitEditControls();
    form_->Show();
    edit_ = Add<TI_FloatEdit>(8, 8, 120, 21);
    edit_->DataType()->SetKind(deCurrency);
    edit_->DataType()->SetPrecision(20);
    edit_->DataType()->SetDigits(2);
    other_ = Add<TEdit>(8, 60, 100, 21);
    edit_->SetFocus();
    // No key has been pressed yet, so this text is formatted to 12,50, the value the calculator
    // tests start from.
    edit_->SetText("12,5");
    Application->ProcessMessages();
  }
  // Sends the key to the edit even while the calculator is open; the edit passes it on. Alt is
  // held around both halves of the press.
  void Press(Word vk, bool alt = false) {
    if (alt) SimulateKey(edit_->Handle(), VK_MENU, true);
    SimulateKey(edit_->Handle(), vk, true);
    SimulateKey(edit_->Handle(), vk, false);
    if (alt) SimulateKey(edit_->Handle(), VK_MENU, false);
    Application->ProcessMessages();
  }
  TI_FloatEdit* edit_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(CalculatorEditTest, TheButtonIsACalculatorDropDown) {
  TI_EditButton* b = edit_->Button();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Kind, esDropDown);
  EXPECT_EQ(edit_->ButtonChoiceStyle(), btsCustom);
  EXPECT_EQ(b->Width(), 16);  // the glyph's 10 pixels and 6
  EXPECT_EQ(b->Left(), edit_->Width() - 16 - 2);
  EXPECT_EQ(SumField()->Button(), nullptr);  // the sum field has none
  // The text stops before the button.
  RECT r;
  SendMessage(edit_->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(r.right, edit_->ClientWidth() - 16 - 4 - 4);
}

TEST_F(CalculatorEditTest, AltDownOpensEnterWritesTheResultBack) {
  Press(VK_DOWN, true);
  ASSERT_NE(edit_->Calculator(), nullptr);
  EXPECT_TRUE(edit_->IsPopupOpen());
  EXPECT_EQ(edit_->Calculator()->Display(), "12,50");
  EXPECT_EQ(edit_->Button()->State(), 1);
  // 12,5 + 3 gives 15,5 on the display; the second decimal appears only when Enter writes the
  // result into the edit as 15,50, where all 5 characters are then selected.
  Press(VK_ADD);
  Press('3');
  Press(VK_OEM_PLUS);
  EXPECT_EQ(edit_->Calculator()->Display(), "15,5");
  EXPECT_EQ(edit_->Text(), "12,50");  // keys go to the calculator
  Press(VK_RETURN);
  EXPECT_EQ(edit_->Calculator(), nullptr);
  EXPECT_EQ(edit_->Text(), "15,50");
  EXPECT_EQ(edit_->SelLength(), 5);
  EXPECT_TRUE(edit_->Focused());
  EXPECT_EQ(edit_->Button()->State(), 0);
  // Alt+O, the accelerator of "&Ok", takes the value as Enter does.
  Press(VK_DOWN, true);
  // The first digit replaces the value taken over from the edit, so the result is 2 and not
  // 15,502.
  Press('2');
  Press('O', true);
  EXPECT_EQ(edit_->Calculator(), nullptr);
  EXPECT_EQ(edit_->Text(), "2,00");
  // Esc and a focus loss close it without taking the value.
  Press(VK_DOWN, true);
  // A digit is entered first, so that a value wrongly taken by Esc would show as 7,00.
  Press('7');
  Press(VK_ESCAPE);
  EXPECT_EQ(edit_->Calculator(), nullptr);
  EXPECT_EQ(edit_->Text(), "2,00");
  Press(VK_DOWN, true);
  other_->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(edit_->Calculator(), nullptr);
}

TEST_F(CalculatorEditTest, ButtonClicksToggleTheCalculatorOnce) {
  // Six pixels from the right edge lies within the 16 pixel wide button.
  const POINT onButton{edit_->ClientWidth() - 6, 6};
  SimulateMouse(edit_->Handle(), onButton, MouseAction::Down);
  SimulateMouse(edit_->Handle(), onButton, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_NE(edit_->Calculator(), nullptr);
  EXPECT_TRUE(edit_->Focused());
  EXPECT_EQ(edit_->Button()->State(), 1);
  edit_->Button()->Click();  // the button's own click closes it
  EXPECT_EQ(edit_->Calculator(), nullptr);
  // A click asked for by code opens it, and does not close it again at once.
  edit_->ButtonClick(edit_);
  EXPECT_NE(edit_->Calculator(), nullptr);
  edit_->ButtonClick(edit_);
  Application->ProcessMessages();
  EXPECT_EQ(edit_->Calculator(), nullptr);
}

TEST_F(CalculatorEditTest, TheTickGlyphShowsWhenThereIsRoomAndObeysTheLock) {
  TBitmap tick;
  tick.SetPixelFormat(pf24bit);
  tick.SetSize(12, 12);
  edit_->SetCheckGlyph(&tick);
  ASSERT_TRUE(edit_->CheckGlyphVisible());
  RECT r;
  SendMessage(edit_->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The glyph's 12 pixels and a gap of at least 2.
  EXPECT_GE(r.left, 14);  // the text starts after the glyph
  int ticks = 0;
  edit_->OnCheckClick = [&](TObject*) { ++ticks; };
  SimulateMouse(edit_->Handle(), POINT{3, 6}, MouseAction::Down);
  SimulateMouse(edit_->Handle(), POINT{3, 6}, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 1);
  // The lock disables the button and also makes the glyph ignore clicks, so the count stays at 1
  // below.
  edit_->SetChoiceLocked(true);
  EXPECT_FALSE(edit_->Button()->Enabled());
  SimulateMouse(edit_->Handle(), POINT{3, 6}, MouseAction::Down);
  SimulateMouse(edit_->Handle(), POINT{3, 6}, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 1);
  edit_->SetChoiceLocked(false);
  EXPECT_TRUE(edit_->Button()->Enabled());
  // Too narrow for the glyph, one character and the button plus 7 pixels: no glyph.
  edit_->SetBounds(8, 8, 12 + edit_->GetMinTextWidth() - 1, 21);
  EXPECT_FALSE(edit_->CheckGlyphVisible());
}

}  // namespace
}  // namespace qz::edittest
