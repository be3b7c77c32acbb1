// The spin edit: its values read from and written to the text, the up and down steps of each type, the
// character test, and the repeat of a held button.
#include "grid/EsgSpinEdit.h"
#include "grid/ExtUtil.h"
#include "platform/controls/FormImage.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// A new spin edit for each test keeps the range, type and precision set in one test out of the
// next. It starts with the text "0" and the integer type, which the tests rely on where they set
// neither.
class EsgSpinEditTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void SetUp() override {
    form_.reset(new TForm(nullptr));
    form_->SetBounds(0, 0, 200, 100);
    spin_ = new TEsgSpinEdit(form_.get());
    spin_->SetParent(form_.get());
    spin_->SetBounds(10, 10, 120, 22);
  }
  TOwned<TForm> form_;
  TEsgSpinEdit* spin_ = nullptr;
};

TEST_F(EsgSpinEditTest, ValuesReadTheTextAndWriteItClamped) {
  EXPECT_EQ(spin_->Text(), "0");
  struct TCase {
    const char* text;
    int value;
    double floatValue;
  } cases[] = {{"42", 42, 42}, {"abc", 5, 5}, {"", 5, 5}, {"1,5", 5, 1.5}};
  spin_->MinValue = 5;
  spin_->MinFloatValue = 2.5;
  for (const TCase& c : cases) {
    spin_->SetText(c.text);
    EXPECT_EQ(spin_->Value(), c.value) << c.text;
    EXPECT_DOUBLE_EQ(spin_->FloatValue(), c.floatValue) << c.text;  // the integer minimum, not MinFloatValue
  }
  // No maximum was set here, so the 100 is the control's initial MaxValue.
  spin_->SetValue(500);
  EXPECT_EQ(spin_->Text(), "100");
  spin_->MinValue = spin_->MaxValue = 0;  // no range
  spin_->SetValue(-500);
  EXPECT_EQ(spin_->Text(), "-500");
  spin_->SetSpinType(sptFloat);
  spin_->SetPrecision(2);
  spin_->SetFloatValue(3.14159);
  EXPECT_EQ(spin_->Text(), "3,14");
  // The float range is separate: the integer range was switched off above, yet 1000 is still cut
  // to 100.
  spin_->SetFloatValue(1000);
  EXPECT_EQ(spin_->Text(), "100,00");
  spin_->SetSpinType(sptTime);
  // Unreadable time text gives 0.
  spin_->SetText("nonsense");
  EXPECT_EQ(spin_->TimeValue(), 0);
}

TEST_F(EsgSpinEditTest, StepsMoveByTypeAndByTheCaretsPart) {
  // The first step reaches the maximum of 100 and the second stays there.
  spin_->SetValue(99);
  spin_->StepUp();
  spin_->StepUp();
  EXPECT_EQ(spin_->Value(), 100);
  spin_->SetSpinType(sptDate);
  struct TCase {
    int caret, delta;
    // The caret picks the part to step: 0 and 2 (just behind the digits) the day, 3 the month, 8
    // the year. A day step carries into the month, 31.01 to 01.02. A month step keeps the day
    // within the new month, so 31.01 becomes 28.02.
    const char* expected;
  } dates[] = {{0, 1, "01.02.2003"}, {3, 1, "28.02.2003"}, {8, -1, "31.01.2002"}, {2, -1, "30.01.2003"}};
  for (const TCase& c : dates) {
    // The date is written anew because the previous case changed it, and the caret is placed after
    // the text, just before the step that reads it.
    spin_->SetDateValue(EncodeDate(2003, 1, 31));
    spin_->SetSelStart(c.caret);
    if (c.delta > 0) spin_->StepUp(); else spin_->StepDown();
    EXPECT_EQ(spin_->Text(), c.expected) << c.caret;
  }
  // A year step from a leap day has no 29.02 to land on in 2005, so it takes the 28th.
  spin_->SetDateValue(EncodeDate(2004, 2, 29));
  spin_->SetSelStart(8);
  spin_->StepUp();
  EXPECT_EQ(spin_->Text(), "28.02.2005");
  spin_->SetSpinType(sptTime);
  struct TTimeCase {
    int caret, delta;
    // Time wraps at midnight: one hour down from 00:00:00 is 23:00:00, and one second down borrows
    // from minutes and hours to give 23:59:59.
    const char* expected;
  } times[] = {{0, -1, "23:00:00"}, {4, 1, "00:01:00"}, {7, -1, "23:59:59"}};
  for (const TTimeCase& c : times) {
    spin_->SetTimeValue(0);
    spin_->SetSelStart(c.caret);
    if (c.delta > 0) spin_->StepUp(); else spin_->StepDown();
    EXPECT_EQ(spin_->Text(), c.expected) << c.caret;
  }
  // Read-only also stops the steps, so the text of the last case stays.
  spin_->SetReadOnly(true);
  spin_->StepUp();
  EXPECT_EQ(spin_->Text(), "23:59:59");
}

TEST_F(EsgSpinEditTest, TheCharacterTestFollowsTypeSeparatorsAndPrecision) {
  // A time takes two colons, so "1:2:" refuses a third. With precision 2, "1,25" refuses a digit
  // behind its decimals but takes one at the front. A float takes one separator, and the point
  // counts as one beside the comma.
  struct TCase {
    TEsgSpinType type;
    const char* text;
    int caret;
    char key;
    bool accepted;
  } cases[] = {
      {sptNormal, "1", 1, '5', true},   {sptNormal, "1", 1, 'a', false},  {sptNormal, "1", 1, ':', false},
      {sptNormal, "1", 1, '\r', false}, {sptNormal, "1", 1, '\b', true},  {sptDate, "1", 1, '.', true},
      {sptTime, "1", 1, '.', false},    {sptTime, "1", 1, ':', true},     {sptTime, "1:2:", 4, ':', false},
      {sptFloat, "1,25", 4, '7', false}, {sptFloat, "1,25", 0, '7', true}, {sptFloat, "1,2", 3, '7', true},
      {sptFloat, "1,2", 3, ',', false}, {sptFloat, "1,2", 3, '.', false}, {sptFloat, "12", 2, '.', true},
  };
  spin_->MinValue = spin_->MaxValue = 0;
  spin_->MinFloatValue = spin_->MaxFloatValue = 0;
  for (const TCase& c : cases) {
    spin_->SetSpinType(c.type);
    spin_->SetPrecision(c.type == sptFloat ? 2 : 0);
    spin_->SetText(c.text);
    spin_->SetSelStart(c.caret);
    // With nothing selected the key would be inserted at the caret, not replace text.
    spin_->SetSelLength(0);
    EXPECT_EQ(spin_->AcceptsChar(c.key), c.accepted) << c.type << " '" << c.text << "' " << c.key;
  }
  spin_->EditorEnabled = false;
  EXPECT_FALSE(spin_->AcceptsChar('5'));
  EXPECT_FALSE(spin_->AcceptsChar('\b'));
}

TEST_F(EsgSpinEditTest, AHeldButtonRepeatsAfter400ThenEvery100Milliseconds) {
  form_->Show();
  Application->ProcessMessages();
  TExtTimerSpeedButton* up = spin_->Button()->UpButton();
  EXPECT_EQ(up->Top(), 0);
  // The two buttons overlap by one pixel row.
  EXPECT_EQ(spin_->Button()->DownButton()->Top(), up->Height() - 1);
  const HWND pair = spin_->Button()->Handle();
  // The press goes to the pair's window; the point (3, 3) lies in the up button.
  SendMessage(pair, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ASSERT_TRUE(up->RepeatTimer());
  EXPECT_EQ(up->RepeatTimer()->Interval(), 400u);
  EXPECT_TRUE(up->RepeatTimer()->Enabled());
  // The tick is raised by hand, so the test need not wait. It makes the first step, 0 to 1, and
  // shortens the interval.
  up->RepeatTimer()->OnTimer()(up->RepeatTimer());
  EXPECT_EQ(up->RepeatTimer()->Interval(), 100u);
  EXPECT_EQ(spin_->Value(), 1);
  SendMessage(pair, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_FALSE(up->RepeatTimer()->Enabled());
  EXPECT_EQ(spin_->Value(), 2);  // the release clicks once more
}

// The pair on its own: Up and Down focus and click their button, Space clicks the focused one; a glyph set
// to none comes back as the drawn arrow.
TEST_F(EsgSpinEditTest, TheButtonPairTakesArrowsAndSpaceAndKeepsItsGlyphs) {
  auto* pair = new TEsgSpinButton(form_.get());
  pair->SetParent(form_.get());
  pair->SetBounds(150, 10, 15, 25);
  pair->SetTabStop(true);
  AnsiString clicks;
  pair->OnUpClick = [&](TObject*) { clicks += "u"; };
  pair->OnDownClick = [&](TObject*) { clicks += "d"; };
  form_->Show();
  pair->SetFocus();
  Application->ProcessMessages();
  // Without this answer, dialog key handling would use the arrows to move between controls.
  EXPECT_EQ(SendMessage(pair->Handle(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  EXPECT_TRUE(pair->UpButton()->FocusRect);
  // Space clicks up (u), Down moves to the down button and clicks it (d), Space clicks that again
  // (d), Up goes back and clicks (u).
  for (UINT vk : {VK_SPACE, VK_DOWN, VK_SPACE, VK_UP}) PressKey(vk);
  EXPECT_EQ(clicks, "uddu");
  EXPECT_EQ(pair->FocusedButton(), pair->UpButton());
  EXPECT_FALSE(pair->DownButton()->FocusRect);
  spin_->SetFocus();
  Application->ProcessMessages();
  EXPECT_FALSE(pair->UpButton()->FocusRect);

  TBitmap glyph;
  // Four pixels is narrower than the drawn arrow, so the width tells the two glyphs apart.
  glyph.SetSize(4, 4);
  pair->SetDownGlyph(&glyph);
  pair->SetDownNumGlyphs(2);
  EXPECT_EQ(pair->DownGlyph()->Width(), 4);
  // Removing the glyph also puts its count back from 2 to 1.
  pair->SetDownGlyph(nullptr);
  EXPECT_EQ(pair->DownGlyph()->Width(), pair->UpGlyph()->Width());
  EXPECT_GT(pair->DownGlyph()->Width(), 4);
  EXPECT_EQ(pair->DownNumGlyphs(), 1);
}

TEST_F(EsgSpinEditTest, TheTextKeepsClearOfTheButtons) {
  form_->Show();
  Application->ProcessMessages();
  for (TBorderStyle border : {bsSingle, bsNone}) {
    spin_->SetBorderStyle(border);
    // The control is already 120 wide, so a detour over 121 makes a real size change under the new
    // border style.
    spin_->SetWidth(121);
    spin_->SetWidth(120);
    RECT r{};
    SendMessage(spin_->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Without a border the text rectangle keeps one pixel free on the left and one more on the
    // right.
    const int inset = border == bsNone ? 1 : 0;
    EXPECT_EQ(r.left, inset) << border;
    EXPECT_EQ(r.right, spin_->ClientWidth() - spin_->Button()->Width() - inset - 2) << border;
  }
}

// A height below the font's needs is raised to it; the border adds four border heights.
TEST_F(EsgSpinEditTest, HeightIsAtLeastTheFontsNeeds) {
  const int font = FontTextHeight(spin_->Font());
  // For example, if both text heights are 13, base is 13 + 3 + 2 = 18; a border height of 1 makes
  // it 22.
  const int base = font + std::min(FontTextHeight(nullptr), font) / 4 + 2;
  struct TCase {
    TBorderStyle border;
    int asked, height;
  } cases[] = {
      {bsSingle, 5, base + 4 * GetSystemMetrics(SM_CYBORDER)},
      {bsNone, 5, base},
      {bsSingle, 40, 40},
  };
  for (const TCase& c : cases) {
    // The border style goes first because the least height depends on it.
    spin_->SetBorderStyle(c.border);
    spin_->SetHeight(c.asked);
    EXPECT_EQ(spin_->Height(), c.height) << c.asked;
  }
}

// The pixels of a scroll-bar arrow frame as large as the button, 0xRRGGBB, the first `columns` of each row.
std::vector<std::uint32_t> ScrollArrow(int width, int height, UINT arrow, int columns) {
  TBitmap bitmap;
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  RECT r{0, 0, width, height};
  DrawFrameControl(bitmap.Canvas()->Handle(), &r, DFC_SCROLL, arrow);
  std::vector<std::uint32_t> pixels;
  // The frame is drawn at full width and then read up to `columns`, so a button that is cut off
  // compares with a cut arrow, not a squeezed one.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < columns; ++x) {
      const COLORREF c = GetPixel(bitmap.Canvas()->Handle(), x, y);
      // COLORREF keeps red in the lowest byte, so red and blue change places: 0x0000FF becomes
      // 0xFF0000.
      pixels.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
  return pixels;
}

// The button's pixels inside the pair (the up button of a side-by-side pair reaches one pixel beyond it).
int Columns(const PixelBuffer& image, TControl* button) { return std::min(button->Width(), image.width - button->Left()); }

// Reads row by row like ScrollArrow and drops the top byte, so the two vectors can be compared
// directly.
std::vector<std::uint32_t> Part(const PixelBuffer& image, TControl* button) {
  std::vector<std::uint32_t> pixels;
  for (int y = button->Top(); y < button->Top() + button->Height(); ++y)
    for (int x = button->Left(); x < button->Left() + Columns(image, button); ++x)
      pixels.push_back(image.at(x, y) & 0xFFFFFF);
  return pixels;
}

// Side by side the buttons show scroll-bar arrows, left for down and right for up, themed or not (without a
// visual style the themed paint falls back); upright they keep their glyphs.
TEST_F(EsgSpinEditTest, HorizontalButtonsPaintScrollArrows) {
  form_->Show();
  spin_->SetDirection(spHorizontal);
  TEsgSpinButton* pair = spin_->Button();
  TControl* down = pair->DownButton();
  TControl* up = pair->UpButton();
  // The pair is rendered once beforehand because the image width decides how much of the up button
  // can be seen.
  const int columns = Columns(RenderControl(pair), up);
  const auto left = ScrollArrow(down->Width(), down->Height(), DFCS_SCROLLLEFT, down->Width());
  const auto right = ScrollArrow(up->Width(), up->Height(), DFCS_SCROLLRIGHT, columns);
  // If both arrows looked alike, the comparisons below could not notice swapped buttons.
  ASSERT_NE(left, ScrollArrow(down->Width(), down->Height(), DFCS_SCROLLRIGHT, down->Width()));
  for (bool themed : {false, true}) {
    spin_->SetThemed(themed);
    const PixelBuffer image = RenderControl(pair);
    EXPECT_EQ(Part(image, down), left) << themed;
    EXPECT_EQ(Part(image, up), right) << themed;
  }
  spin_->SetDirection(spVertical);
  // The sizes are read again after the switch, since the upright buttons are laid out differently.
  const PixelBuffer image = RenderControl(pair);
  EXPECT_NE(Part(image, up), ScrollArrow(up->Width(), up->Height(), DFCS_SCROLLUP, Columns(image, up)));
}

}  // namespace
}  // namespace qz
