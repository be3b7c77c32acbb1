// The message and question box: its line conversion, what keys answer, its sizes and the help text.
#include "flatui/FlatControls.h"
#include "htmlmarkup/box/sb.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/FormImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qz {
namespace {

// Opens the message and question boxes for real and answers them from a timer, because the calls
// that show them do not return before the box is closed. Run starts the timer and shows the box;
// Act then finds it among the open forms, lets the test's action work on it, notes its modal
// result and closes it if the action did not. Other tests create a box without showing it and
// check its sizes, colours or text conversion. Lines supplies numbered text such as z1, z2, z3 for
// long inputs.
AnsiString Lines(int from, int to, const char* separator) {
  AnsiString s;
  for (int i = from; i <= to; ++i) s += (i > from ? AnsiString(separator) : AnsiString()) + "z" + std::to_string(i);
  return s;
}

TEST(TextToHtmlLines, BreaksBecomeOneKindAndLongTextsAreCut) {
  // A carriage return with line feed counts as one break, leading breaks vanish, and doubled ones
  // inside the text stay. Up to 21 lines pass whole; beyond that come the first 21, a dotted line
  // and the last one. With 30 lines z22 to z29 are lost, with 22 none is, yet the dots appear.
  const struct {
    AnsiString text, lines;
  } cases[] = {
      {"a\r\nb", "a<br>b"},
      {"a<br>b", "a<br>b"},
      {"a<BR>b<Br>c", "a<br>b<br>c"},
      {"a\nb\rc", "a<br>b<br>c"},
      {"\r\n\r\n<BR>x\r\ny", "x<br>y"},
      {"a\r\n\r\nb", "a<br><br>b"},
      {"<b>fett</b>", "<b>fett</b>"},
      {"", ""},
      {Lines(1, 21, "\r\n"), Lines(1, 21, "<br>")},
      {Lines(1, 22, "\r\n"), Lines(1, 21, "<br>") + "<br>................<br>z22"},
      {Lines(1, 30, "<br>"), Lines(1, 21, "<br>") + "<br>................<br>z30"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToHtmlLines(c.text), c.lines) << c.text;
}

// Runs `show` (which opens a box) and, once the box is up, `act` on it; the box's modal result after `act`.
class MessageBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
    RegisterFlatControls();
    RegisterHTMLControls();
    HtmlBoxStartup();
  }
  // The hook is global, so it is cleared for suites that run later in the same process.
  static void TearDownTestSuite() { HtmlMessageProc = nullptr; }
  TModalResult Run(const std::function<void()>& show, const std::function<void(TFSB_BOX*)>& act) {
    act_ = act;
    // The -1 survives if Act never got as far as a result, which sets that case apart from the
    // results the tests expect.
    result_ = -1;
    // The timer has to be set before show, which blocks in the box's modal loop; that loop
    // delivers the timer message to Act.
    SetTimer(nullptr, 0, 10, &MessageBox::Act);
    show();
    return result_;
  }
  static void Press(const std::vector<UINT>& keys) {
    for (UINT k : keys) {
      // Letters carry their lower-case character too: 'A' is 65, and 65 + 32 = 97 is 'a'. Other
      // keys come without text.
      const AnsiString text = k >= 'A' && k <= 'Z' ? AnsiString(1, static_cast<char>(k + 32)) : AnsiString();
      SimulateKey(nullptr, k, true, text);
      SimulateKey(nullptr, k, false);
      // Lets each key take effect before the next; an arrow key must have moved the focus before
      // Enter presses the focused button.
      Application->ProcessMessages();
    }
  }

 private:
  static void Act(HWND, UINT, UINT_PTR id, DWORD) {
    // Stopped first, because the action itself may process messages and the timer would then call
    // Act again.
    KillTimer(nullptr, id);
    TFSB_BOX* box = nullptr;
    for (int i = 0; i < Screen->FormCount() && !box; ++i) box = dynamic_cast<TFSB_BOX*>(Screen->Forms(i));
    ASSERT_NE(box, nullptr);
    act_(box);
    result_ = box->ModalResult();
    // The result is noted before this, so a test still sees mrNone for a key that was ignored,
    // while the box closes and show can return.
    if (result_ == mrNone) box->SetModalResult(mrCancel);
  }
  // Static because a timer procedure is a plain function and gets no object.
  static inline std::function<void(TFSB_BOX*)> act_;
  static inline TModalResult result_ = -1;
};

TEST_F(MessageBox, KeysAnswerAsTheTableSays) {
  const auto message = [] { ShowHtmlMessage("Zum <b>Übernehmen</b><br>muss"); };
  const auto question = [] { AskHtmlQuestion("Liste <b>löschen</b>?"); };
  const struct {
    bool question;
    std::vector<UINT> keys;
    TModalResult result;
  } cases[] = {
      {false, {VK_RETURN}, mrOk},      // "Schließen" takes Enter
      {false, {VK_ESCAPE}, mrCancel},  // Esc and any other key close
      {false, {'A'}, mrCancel},
      {false, {VK_F1}, mrNone},        // F1 is ignored
      {true, {VK_RETURN}, mrOk},       // the focus starts on "Ja"
      {true, {VK_ESCAPE}, mrCancel},
      {true, {VK_LEFT, VK_RETURN}, mrCancel},
      {true, {VK_RIGHT, VK_LEFT, VK_RETURN}, mrOk},
      {true, {'A'}, mrNone},
  };
  for (const auto& c : cases) {
    // The two lambdas have different types, so one is converted to give the conditional a common
    // type.
    const TModalResult r = Run(c.question ? std::function<void()>(question) : message,
                               [&](TFSB_BOX*) { Press(c.keys); });
    EXPECT_EQ(r, c.result) << c.question << " " << c.keys.front();
  }
}

TEST_F(MessageBox, QuestionIsTrueOnlyForYes) {
  // Starts as true, so the false after the first box must come from the call.
  bool answer = true;
  Run([&] { answer = AskHtmlQuestion("Frage"); }, [](TFSB_BOX* box) { box->FB_BREAK1->Click(); });
  EXPECT_FALSE(answer);
  Run([&] { answer = AskHtmlQuestion("Frage"); }, [](TFSB_BOX* box) { box->FB_OK->Click(); });
  EXPECT_TRUE(answer);
}

TEST_F(MessageBox, CaptionHelpAndPanels) {
  // A box opened without a title of its own shows the application's.
  Application->SetTitle("Anwendung");
  Run([] { ShowHtmlMessage("Text"); },
      [](TFSB_BOX* box) {
        EXPECT_EQ(box->Caption(), "Anwendung");
        EXPECT_TRUE(box->Pmsg->Visible());
        EXPECT_FALSE(box->Pquestion->Visible() || box->Pinput->Visible() || box->FP_help->Visible());
        EXPECT_FALSE(box->FBhelpS->Visible());
        EXPECT_EQ(box->ActiveControl(), box->FB_BREAK2);
      });
  Run([] { AskHtmlQuestion("Frage", "Erste<br>Zweite", "Titel"); },
      [](TFSB_BOX* box) {
        EXPECT_EQ(box->Caption(), "Titel");
        ASSERT_TRUE(box->FBhelpQ->Visible());
        // Taken before the click, as the help panel makes the box grow by its own height.
        const int height = box->ClientHeight();
        box->FBhelpQ->Click();
        EXPECT_TRUE(box->FP_help->Visible());
        EXPECT_FALSE(box->FBhelpQ->Enabled());
        EXPECT_EQ(box->FP_help->Height(), box->HelpLabel->Height() + 5);
        // More than two text heights, so the break in the help text gave a second line.
        EXPECT_GT(box->HelpLabel->Height(), 2 * box->HelpLabel->Canvas()->TextHeight("E"));
        EXPECT_EQ(box->ClientHeight(), height + box->FP_help->Height());
      });
}

TEST_F(MessageBox, SizesFollowTheTextAndTheScreen) {
  int oneLine = 0;
  Run([] { ShowHtmlMessage("Eine Zeile"); }, [&](TFSB_BOX* box) {
    oneLine = box->MessageLabel->Height();
    EXPECT_EQ(box->ClientHeight(), oneLine + 37);
    EXPECT_EQ(box->Pmsg->Top(), oneLine + 2);
    // The 2-pixel border lies outside the client area: the panels keep the stored width.
    EXPECT_EQ(box->BorderWidth(), 2);
    EXPECT_EQ(box->ClientWidth(), 406);
    EXPECT_EQ(box->Pmsg->Width(), 406);
    const TPoint origin = box->ClientOrigin();
    EXPECT_EQ(origin.x - box->Left(), (box->Width() - 406) / 2);
    EXPECT_GE(origin.x - box->Left(), 2);
  });
  // The box never grows beyond 70 % of the screen's height.
  Run([] { ShowHtmlMessage(Lines(1, 20, "<br>")); }, [&](TFSB_BOX* box) {
    EXPECT_GT(box->MessageLabel->Height(), 10 * oneLine);
    box->FitToScreen(800, 300);
    // Called by hand to size the box again, because it was already shown for the real screen. 70 %
    // of 300 is 210.
    box->FormShow(box);
    EXPECT_EQ(box->Height(), 210);
  });
  // Up to 800 pixels wide the stored sizes stand; wider screens get larger fonts and buttons.
  const struct {
    int width, height;
    int labelSize, formSize, panel2, break2Left, break2Width, panel3, cancelWidth, okLeft, okWidth, maxHeight;
  } screens[] = {
      {800, 600, 8, 8, 89, 7, 77, 185, 82, 92, 89, 420},
      {1024, 768, 10, 9, 97, 2, 93, 222, 98, 109, 106, 538},
  };
  for (const auto& s : screens) {
    // A fresh box for each screen, so no row starts from sizes that another one left behind.
    TOwned<TFSB_BOX> box(CreateHtmlBox());
    box->FitToScreen(s.width, s.height);
    EXPECT_EQ(box->MessageLabel->Font()->Size(), s.labelSize) << s.width;
    EXPECT_EQ(box->HelpLabel->Font()->Size(), s.labelSize) << s.width;
    EXPECT_EQ(box->Font()->Size(), s.formSize) << s.width;
    EXPECT_EQ(box->Panel2->Width(), s.panel2) << s.width;
    EXPECT_EQ(box->FB_BREAK2->Left(), s.break2Left) << s.width;
    EXPECT_EQ(box->FB_BREAK2->Width(), s.break2Width) << s.width;
    EXPECT_EQ(box->Panel3->Width(), s.panel3) << s.width;
    EXPECT_EQ(box->FB_ICANCEL->Width(), s.cancelWidth) << s.width;
    EXPECT_EQ(box->FB_IOK->Left(), s.okLeft) << s.width;
    EXPECT_EQ(box->FB_IOK->Width(), s.okWidth) << s.width;
    EXPECT_EQ(box->Panel1->Width(), 173) << s.width;
    // 70 % of the height, rounded: 600 gives 420 and 768 gives 537.6, so 538.
    EXPECT_EQ(box->Constraints()->MaxHeight(), s.maxHeight) << s.width;
  }
}

TEST_F(MessageBox, AnOpenedLinkClosesTheBox) {
  // Replaced by a procedure that does nothing, so no real link can be opened.
  LinkOpenProc = [](const AnsiString&, bool) {};
  const TModalResult r = Run([] { ShowHtmlMessage("<a href=\"https://example.org\">Seite</a>"); },
                             [](TFSB_BOX* box) {
                               box->MessageLabel->OnLinkOpened(nullptr);
                               EXPECT_TRUE(box->LinkOpened);
                             });
  // Act notes the result before it closes a box itself, so mrCancel here comes from the link's own
  // handling.
  EXPECT_EQ(r, mrCancel);
}

TEST_F(MessageBox, InputListItemsAlternate) {
  TOwned<TFSB_BOX> box(CreateHtmlBox());
  auto* list = new TListBox(box.get());
  // The box owns the list and frees it, and it also receives the draw event.
  list->SetParent(box.get());
  list->SetBounds(0, 0, 100, 80);
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(20);
  for (const char* item : {"eins", "zwei", "drei"}) list->Items()->Add(item);
  list->OnDrawItem = TDrawItemEvent(box.get(), &TFSB_BOX::FINPEDrawItem);
  list->SetItemIndex(2);
  // Items are 20 high, so y = 10, 30 and 50 are the middles of the three. The third would be white
  // by its index but is selected, and that wins.
  const PixelBuffer shot = RenderControl(list);
  // Probes right of the texts: even items white, odd ones light yellow, the selected one highlighted.
  EXPECT_EQ(shot.at(90, 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shot.at(90, 30) & 0xFFFFFF, 0xFEF5BCu);
  const auto c = static_cast<std::uint32_t>(ColorToRGB(clHighlight));
  // Windows colours hold red in the low byte and pixels hold it in the high one, so red and blue
  // change places.
  EXPECT_EQ(shot.at(90, 50) & 0xFFFFFF, (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
}

}  // namespace
}  // namespace qz
