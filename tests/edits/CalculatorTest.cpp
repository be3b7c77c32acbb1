// The popup calculator: key sequences, the error state, memory, the keyboard map and the key layout.
#include "edits/ICalculator.h"
#include "edits/IEditTools.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// Presses the calculator's keys by button name and by key message, and checks the display, error
// state, memory, closing report and button positions. SetUp puts a new calculator on the form for
// each test. Run turns captions into button names, clicks them in order and returns the display;
// it resets nothing, so successive calls in a test continue from the state the last one left.
// Expected numbers are written with a decimal comma.
class CalculatorTest : public CommaEditsTest {
 protected:
  void SetUp() override {
    CommaEditsTest::SetUp();
    InitEditControls();
    calc_ = new TI_CustomCalculator(form_.get());
  }
  // Keys by their captions, separated by blanks ("sqrt", "1|x", "+|-", "BS", "MS" ...).
  AnsiString Run(std::string_view keys) {
    // The captions and names are literals, so the views used as map keys stay valid for the life
    // of the static table.
    static const std::map<std::string_view, const char*> names = {
        {"/", "$BT_DIV"}, {"*", "$BT_MUL"}, {"-", "$BT_SUB"}, {"+", "$BT_ADD"}, {"=", "$BT_RES"},
        {"sqrt", "$BT_SQRT"}, {"%", "$BT_PERC"}, {"1|x", "$BT_INV"}, {"+|-", "$BT_NEG"}, {",", "$BT_SEP"},
        {"BS", "$BT_BKS"}, {"CE", "$BT_DEL"}, {"C", "$BT_C"}, {"MC", "$BT_MC"}, {"MR", "$BT_MR"},
        {"MS", "$BT_MS"}, {"M+", "$BT_M+"}};
    std::size_t pos = 0;
    while (pos < keys.size()) {
      std::size_t end = keys.find(' ', pos);
      if (end == std::string_view::npos) end = keys.size();
      const std::string_view k = keys.substr(pos, end - pos);
      // Steps over the blank. After the last token pos is size + 1, which ends the loop.
      pos = end + 1;
      if (k.empty()) continue;
      // The whole token is looked up first, and only an unlisted one is split: "12" clicks $BT_1
      // and then $BT_2, while "1|x" stays one key.
      if (const auto named = names.find(k); named != names.end()) {
        EXPECT_TRUE(calc_->ClickKey(named->second)) << k;
      } else {
        for (char d : k) EXPECT_TRUE(calc_->ClickKey(AnsiString("$BT_") + d)) << k;
      }
    }
    return calc_->Display();
  }
  TI_CustomCalculator* calc_ = nullptr;
};

TEST_F(CalculatorTest, KeySequences) {
  // In "5 + 3 * 2 =" the 5 is dropped together with the plus, leaving 3 * 2 = 6. In "50 + 10 %"
  // the result is 10 percent of 50, so 5 and not 55.
  const struct {
    const char* keys;
    const char* display;
  } cases[] = {
      {"5 + 3 =", "8"},
      {"5 + 3 + 2 =", "10"},  // the second + computes 8 first
      {"5 + 3 * 2 =", "6"},   // the pending + is replaced
      {"9 sqrt", "3"},
      {"4 +|-", "-4"},
      {"8 1|x", "0,125"},
      {"50 + 10 %", "5"},
      {"0 0", "0"},
      {"12 , ,", "12,"},
      {"12 , 5 BS", "12,"},
      {"7 BS", "0"},
      {"7 CE 3", "3"},
      {"5 + , 5 =", "10,5"},  // the separator after an operator continues the shown number
  };
  for (const auto& c : cases) {
    // The rows share one calculator. The result key uses up an operator left open by the row
    // before, and the second clear removes whatever that calculation shows.
    calc_->PressKey(ckClear);
    calc_->PressKey(ckResult);  // no pending operator
    calc_->PressKey(ckClear);
    EXPECT_EQ(Run(c.keys), c.display) << c.keys;
  }
}

TEST_F(CalculatorTest, FaultsShowTheirTextUntilC) {
  EXPECT_EQ(Run("1 / 0 ="), "Gleitkommadivision durch Null"_a);
  EXPECT_EQ(calc_->Error(), -1);
  // During a fault the keys are still accepted as clicks, as Run expects, but have no effect: the
  // text stays and MS stores nothing, so the memory remains 0.
  EXPECT_EQ(Run("5 + BS CE MS"), "Gleitkommadivision durch Null"_a);
  EXPECT_EQ(calc_->Memory(), 0);
  EXPECT_EQ(Run("C 4"), "4");
  EXPECT_EQ(Run("C 4 +|- sqrt"), "Ungültige Gleitkommaoperation"_a);
  EXPECT_EQ(Run("C 0 1|x"), "Gleitkommadivision durch Null"_a);
}

TEST_F(CalculatorTest, MemoryKeys) {
  Run("7 MS");
  EXPECT_EQ(calc_->Memory(), 7);
  // The stored 7 is still shown, but the next digit starts a new number. So 3 replaces it instead
  // of making 73, and M+ gives 7 + 3 = 10.
  EXPECT_TRUE(calc_->NewNumber());
  EXPECT_EQ(Run("3 M+ MR"), "10");
  Run("MC");
  EXPECT_EQ(calc_->Memory(), 0);
}

TEST_F(CalculatorTest, KeyboardMapAndAccept) {
  // Neither 0 nor 1, so a callback that never came cannot pass for a result.
  int accepted = -1;
  calc_->OnCloseUp = [&](Byte state, bool perform) {
    accepted = state;
    EXPECT_FALSE(perform);
  };
  auto key = [&](Word vk, bool shift = false, bool ctrl = false) {
    if (shift) SimulateKey(form_->Handle(), VK_SHIFT, true);
    if (ctrl) SimulateKey(form_->Handle(), VK_CONTROL, true);
    // The modifier has to be processed before the key message, which goes straight to the
    // calculator and bypasses the queue. The releases are processed too, or Shift would change the
    // meaning of the next key.
    Application->ProcessMessages();
    calc_->Perform(WM_KEYDOWN, vk, 0);
    if (ctrl) SimulateKey(form_->Handle(), VK_CONTROL, false);
    if (shift) SimulateKey(form_->Handle(), VK_SHIFT, false);
    Application->ProcessMessages();
  };
  key(VK_NUMPAD4);
  key('2', true);  // Shift+2: sqrt
  EXPECT_EQ(calc_->Display(), "2");
  key(VK_MULTIPLY);
  key('3');
  key(VK_OEM_PLUS);  // =
  EXPECT_EQ(calc_->Display(), "6");
  key('M', false, true);  // Ctrl+M: MS
  EXPECT_EQ(calc_->Memory(), 6);
  // The separator continues the shown result 6, so the 5 after it gives 6,5.
  key(VK_OEM_COMMA);
  key('5');
  EXPECT_EQ(calc_->Display(), "6,5");
  key(VK_DECIMAL, true);  // Shift with the pad's point: CE
  EXPECT_EQ(calc_->Display(), "0");
  key(VK_RETURN);
  EXPECT_EQ(accepted, 1);
  key(VK_ESCAPE);
  EXPECT_EQ(accepted, 0);
}

TEST_F(CalculatorTest, KeysAreLaidOutFromTheKeySize) {
  const int w = calc_->KeyWidth(), h = calc_->KeyHeight();
  // Left margin 4, one column, a gap of 4, five columns and 4 at the right: 6 * w + 12.
  EXPECT_EQ(calc_->Width(), 6 * w + 2 * 2 + 8);
  EXPECT_EQ(calc_->Height(), 14 + 5 * h + 4 + calc_->DisplayHeight() + calc_->OkRowHeight() + 15);
  // The top-left corner of the key area. The row at y0 is followed by a gap of 4, four rows of
  // keys, another gap of 4 and the OK row, which spans the five right columns less nothing but
  // starts at x0.
  const int x0 = 4, y0 = h + 14 + 2 + 10;
  const struct {
    const char* name;
    int x, y, w;
  } cases[] = {
      {"$BT_BKS", x0 + w + 4, y0, 3 * w},
      {"$BT_C", x0 + w + 4 + 4 * w, y0, w},
      {"$BT_MR", x0, y0 + h + 4 + h, w},
      {"$BT_OK", x0, y0 + h + 4 + 4 * h + 4, 5 * w + 4},
      {"$BT_7", x0 + w + 4, y0 + h + 4, w},
      {"$BT_RES", x0 + w + 4 + 4 * w, y0 + h + 4 + 3 * h, w},
  };
  for (const auto& c : cases) {
    TI_EditButton* b = calc_->Buttons()->FindByName(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->Left(), c.x) << c.name;
    EXPECT_EQ(b->Top(), c.y) << c.name;
    EXPECT_EQ(b->Width(), c.w) << c.name;
  }
  EXPECT_EQ(calc_->Buttons()->Count(), 29);
  EXPECT_EQ(calc_->Buttons()->FindByName("$BT_SEP")->Caption(), ",");
}

}  // namespace
}  // namespace qz::edittest
