// Enter where items stick together, and the self-drawn caret's pixels when the window scrolls.
#include "EditFixture.h"

namespace qz::test {
namespace {

// Two separate checks use the fixture's editor. The first presses Enter through EnterKey around
// items with sticking protection and compares the answer and the RFF bytes. The second draws a red
// caret, scrolls and searches the client area for red pixels outside the caret's present place.
class EnterTest : public EditFixture {};

TEST_F(EnterTest, EnterNeverPartsItemsThatStickTogether) {
  // The count before Add is the index the new style receives.
  const Integer stick = style_.TextStyles()->Count();
  style_.TextStyles()->Add()->Protection = {rfprSticking};
  const Integer top = style_.TextStyles()->Count();
  style_.TextStyles()->Add()->Protection = {rfprStickToTop};
  struct Case {
    const char* name;
    Integer first, second;  // the second item continues the first's line; -1: none
    int caretItem, caretOffs;
    bool refused;
  } cases[] = {
      {"between two sticking items", stick, stick, 0, 3, true},
      {"after the last sticking item", stick, stick, 1, 3, false},
      {"after a sticking item before a plain one", stick, 0, 0, 3, false},
      {"before the first item sticking to the top", top, -1, 0, 1, true},
      {"after the item sticking to the top", top, -1, 0, 3, false},
  };
  for (const Case& c : cases) {
    ed_->Clear();
    Data()->AddRawText("ab", c.first, 0);
    if (c.second >= 0) Data()->AddRawText("cd", c.second, -1);
    ed_->Format();
    // Both texts are two characters long, so offset 1 is the start of an item and offset 3 its
    // end.
    Data()->SetCaretAt(c.caretItem, c.caretOffs, false);
    const std::string before = RFF();
    // EnterKey answers false when it refuses, and then the bytes must be unchanged; an accepted
    // Enter must change them.
    EXPECT_EQ(!c.refused, Data()->EnterKey(false, false)) << c.name;
    if (c.refused) EXPECT_EQ(before, RFF()) << c.name;
    else EXPECT_NE(before, RFF()) << c.name;
  }
}

TEST_F(EnterTest, ScrollingPutsBackThePixelsUnderTheSelfDrawnCaretFirst) {
  // Sixty paragraphs are taller than the 300-pixel editor, so there is something to scroll.
  for (int i = 0; i < 60; ++i) Data()->AddRawText("line", 0, 0);
  ed_->Format();
  ed_->OnDrawCustomCaret = [](TCustomRichFlowEdit*, TCanvas* canvas, const TRect& r) {
    canvas->Brush()->SetColor(clRed);
    canvas->FillRect(r);
  };
  ed_->CustomCaretInterval = 1000;
  ed_->SetFocus();
  Application->ProcessMessages();
  Data()->SetCaretAt(1, 3, false);
  // Drawing the caret directly avoids waiting for the timer. The pixels it covers are kept in
  // CaretBackground.
  Data()->DrawCustomCaret();
  ASSERT_TRUE(Data()->CaretBackground);
  ed_->SetVScrollPos(ed_->VPos() + 2);
  // The old caret went before the content moved: red is left only where the caret is drawn now.
  const TRect now(Data()->CaretBackgroundPos.x, Data()->CaretBackgroundPos.y,
                  Data()->CaretBackgroundPos.x + (Data()->CaretBackground ? Data()->CaretBackground->Width() : 0),
                  Data()->CaretBackgroundPos.y + (Data()->CaretBackground ? Data()->CaretBackground->Height() : 0));
  // If no background is held, the caret's rectangle is empty and every red pixel counts as stray.
  int stray = 0;
  const TRect client = ed_->ClientRect();
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x)
      stray += ed_->Canvas()->Pixels(x, y) == clRed && !(x >= now.left && x < now.right && y >= now.top && y < now.bottom);
  EXPECT_EQ(0, stray);
  // The self-drawn caret and its timer are switched off before the fixture destroys the editor.
  ed_->CustomCaretInterval = 0;
  Data()->StopCustomCaretTimer();
}

}  // namespace
}  // namespace qz::test
