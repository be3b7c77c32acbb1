// The masked edits: typing, deleting, cut and paste through the mask, leading literals and the exit check.
#include "edits/IEdit.h"
#include "edits/IFloatEdit.h"
#include "platform/controls/Clipbrd.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

class MaskEditTest : public CommaEditsTest {
 protected:
  void SetUp() override {
    CommaEditsTest::SetUp();
    form_->Show();
    other_ = Add<TEdit>(8, 60, 100, 21);
  }
  TI_ParentEdit* MaskEdit(const AnsiString& mask) {
    auto* e = Add<TI_ParentEdit>(8, 8, 120, 21);
    e->SetFocus();
    Application->ProcessMessages();
    e->SetEditMask(mask);
    return e;
  }
  void PressDelete(TWinControl* c) {
    SimulateKey(c->Handle(), VK_DELETE, true);
    SimulateKey(c->Handle(), VK_DELETE, false);
    Application->ProcessMessages();
  }
  // Tries to leave `e`; true when the focus went. The caret is at the end of `e` afterwards.
  bool Leave(TCustomEdit* e) {
    other_->SetFocus();
    Application->ProcessMessages();
    const bool left = other_->Focused();
    e->SetFocus();
    Application->ProcessMessages();
    MoveCaretToEnd(e);
    return left;
  }
  TEdit* other_ = nullptr;
};

TEST_F(MaskEditTest, TypingRunsThroughTheMask) {
  const struct {
    const char* mask;
    const char* keys;
    const char* text;
    int caret;
  } cases[] = {
      {"00!.00", "12", "12.", 3},          // the separator follows at once
      {"00!.00", "1a2", "12.", 3},         // a letter is refused
      {"00!.00", "1234", "12.34", 5},
      {"00!.00", "12\b", "1", 1},          // Backspace after the separator takes the digit too
      {"00!.00", "123\b", "12.", 3},
      {"!#(00!)", "7", "(7", 2},            // the leading literal is there before typing
      {"<l>LL</l>l", "abc", "ABc", 3},
      {"9{3}!(.,,),9{2}", "12.5", "12,5", 4},
      {"C(ab)", "a", "", 0},
      {"xyz", "a.b", "a.b", 3},            // no mask positions: a plain edit
  };
  for (const auto& c : cases) {
    TI_ParentEdit* e = MaskEdit(c.mask);
    EXPECT_EQ(e->IsMasked(), std::string_view(c.mask) != "xyz") << c.mask;
    TypeKeys(e, c.keys);
    EXPECT_EQ(e->Text(), c.text) << c.mask << " " << c.keys;
    EXPECT_EQ(e->SelStart(), c.caret) << c.mask << " " << c.keys;
    EXPECT_EQ(e->SelLength(), 0) << c.mask << " " << c.keys;
    delete e;
  }
}

TEST_F(MaskEditTest, DeleteKeepsTheRestInTheMaskAndTheLeadingLiterals) {
  TI_ParentEdit* e = MaskEdit("!+00!-00");
  EXPECT_EQ(e->Text(), "+");
  EXPECT_EQ(e->SelStart(), 1);
  TypeKeys(e, "1234");
  EXPECT_EQ(e->Text(), "+12-34");
  e->SetSelStart(2);
  PressDelete(e);  // the "2" goes; "34" moves up over the literal
  EXPECT_EQ(e->Text(), "+134");
  EXPECT_EQ(e->SelStart(), 2);
  int keyDowns = 0;
  e->OnKeyDown = [&](TObject*, Word& key, TShiftState) {
    ++keyDowns;
    if (key == VK_BACK) key = 0;  // the handler may cancel the deletion
  };
  TypeKeys(e, "\b");
  EXPECT_EQ(keyDowns, 1);
  EXPECT_EQ(e->Text(), "+134");
  e->SelectAll();
  PressDelete(e);  // an emptied text gets its leading literal back
  EXPECT_EQ(e->Text(), "+");
  EXPECT_EQ(e->SelStart(), 1);
  e->SetText("");
  EXPECT_EQ(e->Text(), "+");
  e->SetEditMask("00");  // a new mask empties the text
  EXPECT_EQ(e->Text(), "");

  e->SetEditMask("!+00");
  e->SetReadOnly(true);
  TypeKeys(e, "5");
  EXPECT_EQ(e->Text(), "+");
}

TEST_F(MaskEditTest, CutLeavesTheClipboardAndPasteFitsWhatTheMaskTakes) {
  TI_ParentEdit* e = MaskEdit("00!.00");
  Clipboard()->SetAsText("12345");
  SendMessage(e->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(e->Text(), "1234");  // the literal position is skipped, the fifth digit does not fit
  EXPECT_EQ(e->SelStart(), 4);
  e->SetSelStart(1);
  e->SetSelLength(2);
  SendMessage(e->Handle(), WM_CUT, 0, 0);
  EXPECT_EQ(e->Text(), "14.");  // the literal that follows is appended, the caret moves past it
  EXPECT_EQ(e->SelStart(), 2);
  EXPECT_EQ(Clipboard()->AsText(), "12345");
  Clipboard()->SetAsText("ab");
  e->SelectAll();
  SendMessage(e->Handle(), WM_PASTE, 0, 0);  // refused, but the selection is gone
  EXPECT_EQ(e->Text(), "");
}

TEST_F(MaskEditTest, TheExitCheckWantsAFilledMask) {
  TI_ParentEdit* e = MaskEdit("00!.00");
  TypeKeys(e, "12");
  EXPECT_FALSE(Leave(e));
  EXPECT_EQ(e->ErrorCode(), EDIT_ERR_MASK);
  EXPECT_EQ(e->ErrorHint(), " 00!.00");
  EXPECT_EQ(e->GetErrorShowTime(), 4000);
  TypeKeys(e, "34");
  EXPECT_TRUE(Leave(e));
  EXPECT_EQ(e->ErrorCode(), 0);

  // A passing text takes its converted form; a skipped literal position is never required.
  const struct {
    const char* mask;
    const char* text;
    const char* after;
  } cases[] = {{"<l>LL", "ab", "AB"}, {"00!.00", "1234", "1234"}, {"!(.,),", ".", ","}};
  for (const auto& c : cases) {
    e->SetEditMask(c.mask);
    e->SetText(c.text);
    EXPECT_TRUE(Leave(e)) << c.mask;
    EXPECT_EQ(e->Text(), c.after) << c.mask;
  }
}

TEST_F(MaskEditTest, AMaskedFloatEditTypesThroughItsMask) {
  auto* e = Add<TI_FloatEdit>(8, 8, 120, 21);
  e->DataType()->SetDigits(5);
  e->DataType()->SetPrecision(2);
  e->SetFocus();
  TypeKeys(e, "1234567");
  EXPECT_EQ(e->Text(), "1234567");  // Masked is off
  e->SetMasked(true);
  e->SelectAll();
  TypeKeys(e, "12,3456");
  EXPECT_EQ(e->Text(), "12,34");
}

}  // namespace
}  // namespace qz::edittest
