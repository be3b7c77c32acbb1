// The EC date edit: typing and Del through its digit template, the kinds, the check box, the exit check and
// the calendar popup.
#include "edits/ECChoice.h"
#include "edits/IEditTools.h"
#include "platform/rtl/DateTime.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// Types into an EC date edit, converts its text, and leaves it for a second edit to see whether
// the exit check lets it go. Each test starts with the date edit focused; text is set directly,
// keys are simulated, and then text, caret, error code or the calendar's date is read back. Today
// is fixed at 1 February 2024 for the calendar. That hook is static, so the fixture saves it
// before the change and restores it afterwards.
TDateTime FixedToday() { return EncodeDate(2024, 2, 1); }

class ECDateEditTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    // Has to be read before the next line overwrites it; TearDown restores this value.
    savedToday_ = TECCustomCalendar::Today;
    TECCustomCalendar::Today = &FixedToday;
    form_->Show();
    edit_ = Add<TECDateEdit>(8, 8, 140, 21);
    other_ = Add<TEdit>(8, 60, 100, 21);
    edit_->SetFocus();
    Application->ProcessMessages();
  }
  void TearDown() override {
    EditsTest::TearDown();
    TECCustomCalendar::Today = savedToday_;
  }
  // The text comes first, because start and length are positions within it.
  void Select(const char* text, int start, int length) {
    edit_->SetText(text);
    edit_->SetSelStart(start);
    edit_->SetSelLength(length);
  }
  // The character goes with the key press only; keys such as Del or F2 have none.
  void Press(Word vk, const char* text = "") {
    SimulateKey(edit_->Handle(), vk, true, text);
    SimulateKey(edit_->Handle(), vk, false);
    Application->ProcessMessages();
  }
  // Leaves the edit; whether it kept the focus.
  bool Leave() {
    // A refusing exit check takes the focus back while messages are processed, so Focused is asked
    // only afterwards. True therefore means that the edit refused.
    other_->SetFocus();
    Application->ProcessMessages();
    return edit_->Focused();
  }
  TECDateEdit* edit_ = nullptr;
  TEdit* other_ = nullptr;
  TDateTime (*savedToday_)() = nullptr;
};

TEST_F(ECDateEditTest, TypingGoesThroughTheDigitTemplate) {
  // A separator appears as soon as the digits before it are complete, and the caret moves behind
  // it: "0102" gives "01.02." with the caret at 6. Replacing "02" by "1" leaves the digits
  // 0112024, which are laid out again as "01.12.024". Of the 16 digits in the last case 14 fit;
  // the two further nines each replace the last digit, already a 9.
  const struct {
    TDateEditKind kind;
    const char* text;
    int selStart, selLength;
    const char* keys;
    const char* result;
    int caret;
  } cases[] = {
      {dkDate, "", 0, 0, "01022024", "01.02.2024", 10},
      {dkDate, "", 0, 0, "0102", "01.02.", 6},
      {dkDate, "01.02.2024", 10, 0, "5", "01.02.2025", 10},  // a ninth digit replaces the last
      {dkDate, "", 0, 0, "1a-/+2", "12.", 3},                // letters and signs are ignored
      {dkDate, "01.02.2024", 3, 2, "1", "01.12.024", 4},     // a selection is replaced
      {dkDateTime, "", 0, 0, "01022024", "01.02.2024 00:00:00", 11},
      {dkDateTime, "01.02.2024 00:00:00", 11, 0, "12", "01.02.2024 12:00:00", 14},
      {dkDateTime, "", 0, 0, "0102202412305999", "01.02.2024 12:30:59", 19},
  };
  for (const auto& c : cases) {
    // The kind is set before the text, because changing it converts the text already there.
    edit_->SetKind(c.kind);
    Select(c.text, c.selStart, c.selLength);
    TypeKeys(edit_, c.keys);
    EXPECT_EQ(edit_->Text(), c.result) << c.text << " + " << c.keys;
    EXPECT_EQ(edit_->SelStart(), c.caret) << c.text << " + " << c.keys;
  }
  edit_->SetReadOnly(true);
  Select("01.02.2024", 0, 0);
  TypeKeys(edit_, "9");
  EXPECT_EQ(edit_->Text(), "01.02.2024") << "read-only";
}

TEST_F(ECDateEditTest, DelClosesTheDigitsUpBehindFixedSeparators) {
  // Only digits are removed, and the rest is laid out anew. Deleting "01.02" leaves 2024, shown as
  // "20.24."; deleting the 0 at position 3 leaves 0122024, shown as "01.22.024". The caret stays
  // where the deletion began.
  const struct {
    const char* text;
    int selStart, selLength;
    const char* result;
    int caret;
  } cases[] = {
      {"01.02.2024", 10, 0, "01.02.2024", 10},  // nothing behind the caret
      {"01.02.2024", 0, 5, "20.24.", 0},
      {"01.02.2024", 9, 0, "01.02.202", 9},
      {"01.02.2024", 3, 0, "01.22.024", 3},
  };
  for (const auto& c : cases) {
    Select(c.text, c.selStart, c.selLength);
    Press(VK_DELETE);
    EXPECT_EQ(edit_->Text(), c.result) << c.text << " " << c.selStart;
    EXPECT_EQ(edit_->SelStart(), c.caret) << c.text << " " << c.selStart;
  }
  // The edit still holds "01.22.024" from the last case, so the exit check refuses it.
  EXPECT_TRUE(Leave()) << "01.02.2024 less a digit is no date";
  EXPECT_EQ(edit_->ErrorCode(), EDIT_ERR_DATE);
}

TEST_F(ECDateEditTest, KindAndDateConvertTheText) {
  edit_->SetText("01.02.2024");
  edit_->SetKind(dkDateTime);
  EXPECT_EQ(edit_->Text(), "01.02.2024 00:00:00");
  edit_->SetText("01.02.2024 12:30:00");
  // A date is a count of days with the time as a fraction: 12:30 is half a day plus 30 of its 1440
  // minutes.
  EXPECT_DOUBLE_EQ(edit_->GetDate(), EncodeDate(2024, 2, 1) + 0.5 + 30.0 / 1440);
  edit_->SetKind(dkDate);
  EXPECT_EQ(edit_->Text(), "01.02.2024");
  // 0 stands for no date and empties the field. Values outside the calendar's range do the same
  // and must not throw.
  const struct {
    TDateTime value;
    const char* text;
  } dates[] = {{0, ""}, {EncodeDate(1999, 12, 31), "31.12.1999"}, {-1e9, ""}, {1e12, ""}};
  for (const auto& d : dates) {
    EXPECT_NO_THROW(edit_->SetDate(d.value));
    EXPECT_EQ(edit_->Text(), d.text) << d.value;
  }
  // Text that is no date reads as 0, just as an empty field does. The last one has seven parts,
  // one more than a date with a time.
  for (const char* text : {"31.02.2024", "abc", "", "1.2.3.4.5.6.7"}) {
    edit_->SetText(text);
    EXPECT_EQ(edit_->GetDate(), 0) << text;
  }
}

TEST_F(ECDateEditTest, TheExitCheckRefusesOrNormalises) {
  // An accepted text is rewritten in full: "1.2.24" becomes 2024 and "1.2.50" becomes 1950, and
  // blanks become an empty field. A refused text stays as typed, so the user can correct it.
  const struct {
    const char* text;
    bool canEmpty;
    int code;  // 0: it may leave
    const char* result;
  } cases[] = {
      {"1.2.24", true, 0, "01.02.2024"},
      {"1.2.50", true, 0, "01.02.1950"},
      {"  ", true, 0, ""},
      {"31.02.2024", true, EDIT_ERR_DATE, "31.02.2024"},
      {"00.00.0000", true, EDIT_ERR_DATE, "00.00.0000"},
      {"12345678901", true, EDIT_ERR_DATE, "12345678901"},
      {"", false, EDIT_ERR_EMPTY, ""},
  };
  for (const auto& c : cases) {
    // A case that was allowed to leave has moved the focus to the other edit, so it is fetched
    // back each time.
    edit_->SetFocus();
    Application->ProcessMessages();
    edit_->SetCanEmpty(c.canEmpty);
    edit_->SetText(c.text);
    EXPECT_EQ(Leave(), c.code != 0) << c.text;
    EXPECT_EQ(edit_->ErrorCode(), c.code) << c.text;
    EXPECT_EQ(edit_->Text(), c.result) << c.text;
    edit_->Perform(WM_EDITERRORHINT, 0, 0);
  }
}

TEST_F(ECDateEditTest, TheCheckBoxSwitchesTheFieldWithItsGlyphAndColour) {
  edit_->SetShowCheckBox(true);
  const TColor normal = edit_->Font()->Color();
  // Compares the shown glyph pixel by pixel with the named bitmap resource. The width is compared
  // first, so a glyph of another size fails at once.
  const auto glyphIs = [&](const char* name) {
    TBitmap expected;
    expected.LoadFromResourceName(HInstance, name);
    TBitmap* shown = edit_->CheckGlyph();
    if (shown->Width() != expected.Width()) return false;
    for (int y = 0; y < expected.Height(); ++y)
      for (int x = 0; x < expected.Width(); ++x)
        if (GetPixel(shown->Canvas()->Handle(), x, y) != GetPixel(expected.Canvas()->Handle(), x, y)) return false;
    return true;
  };
  int notices = 0;
  edit_->OnChecked = [&](TObject*) { ++notices; };
  EXPECT_TRUE(glyphIs("EC_BTCHECK_1"));
  edit_->SetChecked(false);
  // Unchecking makes the field read-only and checking makes it writable again, so ReadOnly alone
  // does not tell whether the program or the box has set it.
  EXPECT_TRUE(edit_->ReadOnly());
  EXPECT_TRUE(glyphIs("EC_BTCHECK_0"));
  EXPECT_EQ(edit_->Font()->Color(), clInactiveCaption);
  edit_->SetChecked(true);
  EXPECT_FALSE(edit_->ReadOnly());
  EXPECT_EQ(edit_->Font()->Color(), normal);
  EXPECT_EQ(notices, 2);
  // Set read-only by the program: the box shows it and does not switch.
  edit_->SetReadOnly(true);
  edit_->SetShowCheckBox(false);
  edit_->SetShowCheckBox(true);
  EXPECT_TRUE(glyphIs("EC_BTCHECK_2"));
  edit_->SetChecked(false);
  EXPECT_TRUE(edit_->Checked());
  // Still two, one for each real switch; the refused one gives no notice.
  EXPECT_EQ(notices, 2);
  // Unchecked, the field is read-only but its button still changes it: a field that may not be empty keeps
  // the focus. Without the button nothing can change it, and the exit check lets it go.
  edit_->SetReadOnly(false);
  edit_->SetText("01.02.2024");
  edit_->SetChecked(false);
  EXPECT_TRUE(glyphIs("EC_BTCHECK_0"));
  edit_->SetCanEmpty(false);
  EXPECT_TRUE(Leave());
  // The date set beforehand does not help: once unchecked, the field is reported as empty.
  EXPECT_EQ(edit_->ErrorCode(), EDIT_ERR_EMPTY);
  edit_->Perform(WM_EDITERRORHINT, 0, 0);
  edit_->SetButtonExist(false);
  // The refused exit above has left the focus in the edit, so this attempt starts from there.
  EXPECT_FALSE(Leave());
}

TEST_F(ECDateEditTest, TheCalendarOpensOnTheTextsDateAndHandsTheChoiceBack) {
  edit_->SetText("15.03.2024");
  // The keys go to the edit's own window throughout; it passes them to the open calendar and so
  // never loses the focus.
  Press(VK_F2);
  ASSERT_TRUE(edit_->IsPopupOpen());
  EXPECT_EQ(edit_->Calendar()->Date(), EncodeDate(2024, 3, 15));
  Press(VK_NEXT);  // a month on, through the edit
  EXPECT_EQ(edit_->Calendar()->Date(), EncodeDate(2024, 4, 15));
  Press(VK_RETURN, "\r");
  EXPECT_FALSE(edit_->IsPopupOpen());
  EXPECT_EQ(edit_->Text(), "15.04.2024");
  EXPECT_TRUE(edit_->Focused());
  // Alt+Down opens on today for a text that is no date; Esc changes nothing.
  edit_->SetText("x");
  // Alt is held around the whole key press and released before the popup is checked.
  SimulateKey(edit_->Handle(), VK_MENU, true);
  Press(VK_DOWN);
  SimulateKey(edit_->Handle(), VK_MENU, false);
  ASSERT_TRUE(edit_->IsPopupOpen());
  EXPECT_EQ(edit_->Calendar()->Date(), FixedToday());
  Press(VK_ESCAPE, "\x1b");
  EXPECT_FALSE(edit_->IsPopupOpen());
  EXPECT_EQ(edit_->Text(), "x");
  // Read-only by the program: it opens, but the choice is not taken.
  edit_->SetText("15.03.2024");
  edit_->SetReadOnly(true);
  edit_->Perform(WM_EDITPOPUP, 1, 0);
  // Called directly in place of a click on a day, to hand an accepted choice to a read-only field.
  edit_->CloseUp(crAccepted, true);
  EXPECT_EQ(edit_->Text(), "15.03.2024");
}

TEST_F(ECDateEditTest, TheWeekdayTakesTheLeftMargin) {
  int left = 0, right = 0;
  edit_->GetTextMargins(left, right);
  // The margin allows one "W" for each character of a short day name, so a name of two letters
  // reserves the width of two.
  EXPECT_EQ(left, TextWidth(edit_->Font(), "W", nullptr) * static_cast<int>(FormatSettings.ShortDayNames[0].size()));
  edit_->SetShowWeekDay(false);
  edit_->GetTextMargins(left, right);
  EXPECT_EQ(left, 0);
  edit_->SetDate(EncodeDate(2024, 2, 1));
  // WeekdayDate follows the date even while the weekday is hidden and the margin is 0.
  EXPECT_EQ(edit_->WeekdayDate(), EncodeDate(2024, 2, 1));
}

}  // namespace
}  // namespace qz::edittest
