// The combo box: completion, item keys, the drop-down list, the list-only style's letters, exit check and
// painted window.
#include "edits/IComboBox.h"
#include "edits/IEditTools.h"
#include "edits/IPopupWindows.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

class ComboBoxTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    form_->Show();
    combo_ = Add<TI_CustomComboBox>(8, 8, 140, 21);
    other_ = Add<TEdit>(8, 60, 100, 21);
    for (const AnsiString& s : {AnsiString("Bern"), AnsiString("Basel"), "Zürich"_a, AnsiString("Biel")})
      combo_->Items()->Add(s);
    combo_->SetFocus();
    Application->ProcessMessages();
  }
  void Type(std::string_view keys) {
    for (char ch : keys) {
      const UINT vk = ch == '\b' ? VK_BACK : static_cast<UINT>(std::toupper(static_cast<unsigned char>(ch)));
      SimulateKey(combo_->Handle(), vk, true, AnsiString(1, ch));
      SimulateKey(combo_->Handle(), vk, false);
      Application->ProcessMessages();
    }
  }
  void Press(Word vk, bool alt = false) {
    if (alt) SimulateKey(combo_->Handle(), VK_MENU, true);
    SimulateKey(combo_->Handle(), vk, true, vk == VK_RETURN ? AnsiString("\r") : vk == VK_ESCAPE ? AnsiString("\x1b") : AnsiString());
    SimulateKey(combo_->Handle(), vk, false);
    if (alt) SimulateKey(combo_->Handle(), VK_MENU, false);
    Application->ProcessMessages();
  }
  TI_CustomComboBox* combo_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(ComboBoxTest, TypingCompletesAfterTwoCharacters) {
  const struct {
    const char* keys;
    const char* text;
    int selStart, selLength, index;
  } cases[] = {
      {"be", "be", 2, 0, -1},
      {"ber", "Bern", 3, 1, 0},
      {"bas", "Basel", 3, 2, 1},
      {"ber\b", "Ber", 3, 0, -1},  // Backspace takes the completion away and does not complete again
      {"bx", "bx", 2, 0, -1},
  };
  for (const auto& c : cases) {
    combo_->SetText("");
    Type(c.keys);
    EXPECT_EQ(combo_->Text(), c.text) << c.keys;
    EXPECT_EQ(combo_->SelStart(), c.selStart) << c.keys;
    EXPECT_EQ(combo_->SelLength(), c.selLength) << c.keys;
    EXPECT_EQ(combo_->ItemIndex(), c.index) << c.keys;
  }
}

TEST_F(ComboBoxTest, ArrowsStepThroughTheItemsAndEscUndoes) {
  combo_->SetText("zürich"_a);  // the third item in another case
  Press(VK_UP);
  EXPECT_EQ(combo_->Text(), "Basel");
  EXPECT_EQ(combo_->ItemIndex(), 1);
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_DOWN);
  Press(VK_DOWN);  // past the last: stays
  EXPECT_EQ(combo_->Text(), "Biel");
  Press(VK_ESCAPE);  // back to the text it had on getting the focus
  EXPECT_EQ(combo_->Text(), "");
  // Leaving with a text equal to an item in another case selects the item; the text keeps its case.
  combo_->SetText("BIEL");
  other_->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(combo_->ItemIndex(), 3);
  EXPECT_EQ(combo_->Text(), "BIEL");
}

TEST_F(ComboBoxTest, TheDropDownListOpensChoosesAndCloses) {
  const struct {
    int items, rows;
  } cases[] = {{4, 4}, {20, 8}, {0, 1}};
  for (const auto& c : cases) {
    combo_->Clear();
    for (int i = 0; i < c.items; ++i) combo_->Items()->Add(AnsiString(1, static_cast<char>('a' + i)));
    Press(VK_DOWN, true);
    ASSERT_NE(combo_->List(), nullptr) << c.items;
    EXPECT_EQ(combo_->List()->BorderWidth(), 1);  // a black line for the normal frame
    EXPECT_EQ(combo_->List()->Height(), c.rows * combo_->List()->ItemHeight() + 2) << c.items;
    EXPECT_EQ(combo_->List()->Width(), combo_->Width());
    EXPECT_EQ(combo_->Button()->State(), 1);
    Press(VK_ESCAPE);
    EXPECT_EQ(combo_->List(), nullptr) << c.items;
  }
  combo_->Clear();
  for (const char* s : {"Bern", "Basel", "Biel"}) combo_->Items()->Add(AnsiString(s));
  Press(VK_DOWN, true);
  Press(VK_DOWN);  // selects the first item, the text follows
  Press(VK_DOWN);
  EXPECT_EQ(combo_->Text(), "Basel");
  Press(VK_RETURN);
  EXPECT_EQ(combo_->List(), nullptr);
  EXPECT_EQ(combo_->ItemIndex(), 1);
  EXPECT_TRUE(combo_->Focused());
  // A release over the list takes the item under the pointer; the list goes afterwards.
  Press(VK_DOWN, true);
  TI_PopupListBox* list = combo_->List();
  const POINT third{10, list->ItemHeight() * 2 + 2};
  SimulateMouse(list->Handle(), third, MouseAction::Move);
  SimulateMouse(list->Handle(), third, MouseAction::Down);
  SimulateMouse(list->Handle(), third, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(combo_->List(), nullptr);
  EXPECT_EQ(combo_->Text(), "Biel");
  EXPECT_EQ(combo_->ItemIndex(), 2);
  // Losing the focus closes the list without taking its item.
  Press(VK_DOWN, true);
  Press(VK_DOWN);
  other_->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(combo_->List(), nullptr);
}

TEST_F(ComboBoxTest, ListOnlyLettersCycleAndAForeignTextCannotLeave) {
  combo_->SetStyle(csDropDownList);
  Type("b");
  EXPECT_EQ(combo_->Text(), "Bern");
  Type("B");
  EXPECT_EQ(combo_->Text(), "Basel");
  Type("b");
  EXPECT_EQ(combo_->Text(), "Biel");
  Type("b");
  EXPECT_EQ(combo_->Text(), "Bern");
  EXPECT_EQ(combo_->List(), nullptr);
  Type("q");  // no item starts with it: the list opens
  EXPECT_NE(combo_->List(), nullptr);
  Press(VK_ESCAPE);

  combo_->SetItemIndex(-1);
  combo_->SetText("Genf");
  other_->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(combo_->Focused());
  EXPECT_EQ(combo_->ErrorCode(), EDIT_ERR_NOTINLIST);
}

// The list-only combo is a painted window: its item (highlighted while it has the focus), or what OnDrawText
// paints, left of the button; a click on it opens and closes the list.
TEST_F(ComboBoxTest, ListOnlyComboPaintsItsItemAndOpensOnAClick) {
  combo_->SetStyle(csDropDownList);
  combo_->SetItemIndex(0);
  EXPECT_EQ(combo_->Perform(EM_GETSEL, 0, 0), MAKELPARAM(0, 4));  // all of "Bern", without an edit to ask
  const COLORREF highlight = ColorToRGB(clHighlight);
  auto count = [&](auto is) {
    TBitmap shot;
    shot.SetPixelFormat(pf24bit);
    shot.SetSize(combo_->ClientWidth(), combo_->ClientHeight());
    combo_->PaintTo(shot.Canvas()->Handle(), 0, 0);
    int n = 0;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) n += is(GetPixel(shot.Canvas()->Handle(), x, y), x);
    return n;
  };
  const int textEnd = combo_->ClientWidth() - combo_->ChoiceButtonExtent() - 2;
  auto marked = [&](COLORREF c, int x) { return x < textEnd && c == highlight; };
  auto ink = [&](COLORREF c, int x) { return x < textEnd && GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; };
  EXPECT_GT(count(marked), 0);
  other_->SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(count(marked), 0);
  EXPECT_GT(count(ink), 10);
  combo_->SetItemIndex(-1);
  EXPECT_EQ(count(ink), 0);

  int index = -2;
  TRect where{};
  combo_->OnDrawText = [&](TCanvas*, TWinControl* control, int Index, TRect Rect, TOwnerDrawState) {
    EXPECT_EQ(control, combo_);
    index = Index;
    where = Rect;
  };
  combo_->SetItemIndex(2);
  count(ink);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(where.left, 4);  // inside the normal frame
  EXPECT_EQ(where.right, combo_->Width() - combo_->ChoiceButtonExtent() - 4);

  // OnDrawBitmap paints the tick glyph for the current item; a glyph that grows makes room for itself.
  combo_->OnDrawBitmap = [&](TWinControl*, TRect&, int Index, TBitmap* glyph) {
    index = Index;
    glyph->SetSize(12, 12);
  };
  combo_->SetItemIndex(1);
  count(ink);
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(combo_->CheckGlyphVisible());
  EXPECT_EQ(where.left, 12 + 2 + 4);
  combo_->OnDrawBitmap = nullptr;

  const POINT text{30, combo_->ClientHeight() / 2};
  SimulateMouse(combo_->Handle(), text, MouseAction::Down);
  SimulateMouse(combo_->Handle(), text, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_TRUE(combo_->Focused());
  ASSERT_NE(combo_->List(), nullptr);
  SimulateMouse(combo_->Handle(), text, MouseAction::Down);
  SimulateMouse(combo_->Handle(), text, MouseAction::Up);
  Application->ProcessMessages();
  EXPECT_EQ(combo_->List(), nullptr);
}

}  // namespace
}  // namespace qz::edittest
