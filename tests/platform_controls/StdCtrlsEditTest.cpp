// Edit, memo and masked edit driven through keys, the mouse and edit messages.
#include "platform/controls/Mask.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform_controls/StdCtrlsTestSupport.h"
#include "tests/support/SimulatedInput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace qz::ctltest {
namespace {

class StdCtrlsEditTest : public StdCtrlsTest {
 protected:
  TEdit* NewEdit() {
    auto* e = Add<TEdit>(10, 10, 150, 21);
    e->OnChange = [this](TObject*) { changes_.push_back(edit_ ? edit_->Text() : AnsiString()); };
    edit_ = e;
    e->SetFocus();
    Application->ProcessMessages();
    return e;
  }
  static POINT Caret() {
    POINT p;
    GetCaretPos(&p);
    return p;
  }
  TEdit* edit_ = nullptr;
  std::vector<AnsiString> changes_;
};

TEST_F(StdCtrlsEditTest, TypingMovesTheCaretAndReportsEachChange) {
  TEdit* e = NewEdit();
  int x0 = Caret().x;
  Type("abc");
  EXPECT_EQ(e->Text(), "abc");
  EXPECT_EQ(changes_, (std::vector<AnsiString>{"a", "ab", "abc"}));
  EXPECT_EQ(e->SelStart(), 3);
  EXPECT_GT(Caret().x, x0);
  EXPECT_TRUE(e->Modified());

  Press(VK_LEFT);
  Press(VK_BACK, "\b");
  EXPECT_EQ(e->Text(), "ac");
  EXPECT_EQ(e->SelStart(), 1);
  Press(VK_HOME);
  Press(VK_DELETE);
  EXPECT_EQ(e->Text(), "c");
  Press(VK_ESCAPE);  // not an edit key: the text stays

  // Undo is one level and answers itself.
  e->Undo();
  EXPECT_EQ(e->Text(), "ac");
  e->Undo();
  EXPECT_EQ(e->Text(), "c");
  e->ClearUndo();
  EXPECT_FALSE(e->CanUndo());
}

TEST_F(StdCtrlsEditTest, SelectionAndReplaceWorkThroughMessagesAndProperties) {
  TEdit* e = NewEdit();
  e->SetText("Hallo Welt");
  changes_.clear();
  SendMessage(e->Handle(), EM_SETSEL, 6, -1);
  EXPECT_EQ(e->SelText(), "Welt");
  DWORD start = 0, end = 0;
  SendMessage(e->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 6u);
  EXPECT_EQ(end, 10u);
  Type("X");  // typing replaces the selection
  EXPECT_EQ(e->Text(), "Hallo X");
  e->SetSelStart(0);
  e->SetSelLength(5);
  e->SetSelText("Servus");
  EXPECT_EQ(e->Text(), "Servus X");
  EXPECT_EQ(e->SelStart(), 6);
  EXPECT_EQ(e->SelLength(), 0);
  EXPECT_EQ(changes_.size(), 2u);

  // Shift+Home selects back to the start; Delete removes it.
  SimulateKey(nullptr, VK_SHIFT, true);
  Press(VK_HOME);
  SimulateKey(nullptr, VK_SHIFT, false);
  EXPECT_EQ(e->SelLength(), 6);
  e->ClearSelection();
  EXPECT_EQ(e->Text(), " X");

  // Cut and paste through the clipboard.
  e->SelectAll();
  e->CutToClipboard();
  EXPECT_EQ(e->Text(), "");
  e->PasteFromClipboard();
  e->PasteFromClipboard();
  EXPECT_EQ(e->Text(), " X X");

  // Characters and positions.
  e->SetText("abc");
  LRESULT pos = SendMessage(e->Handle(), EM_POSFROMCHAR, 1, 0);
  ASSERT_NE(pos, -1);
  LRESULT ch = SendMessage(e->Handle(), EM_CHARFROMPOS, 0, MAKELPARAM(GET_X_LPARAM(pos) + 1, GET_Y_LPARAM(pos) + 2));
  EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(ch)), 1);
  EXPECT_EQ(SendMessage(e->Handle(), EM_POSFROMCHAR, 3, 0), -1);
  EXPECT_EQ(SendMessage(e->Handle(), EM_CHARFROMPOS, 0, MAKELPARAM(500, 5)), -1);
}

// Each clipboard key reaches the window procedure as its message, so a subclass can refuse it.
TEST_F(StdCtrlsEditTest, ClipboardKeysSendTheirMessages) {
  TEdit* e = NewEdit();
  std::vector<UINT> seen;
  bool refusePaste = false;
  const TWndMethod inner = e->WindowProc;
  e->WindowProc = [&](TMessage& m) {
    if (m.Msg == WM_COPY || m.Msg == WM_CUT || m.Msg == WM_PASTE) seen.push_back(m.Msg);
    if (m.Msg != WM_PASTE || !refusePaste) inner(m);
  };
  const auto chord = [](UINT modifier, UINT vk, const AnsiString& text = AnsiString()) {
    SimulateKey(nullptr, modifier, true);
    Press(vk, text);
    SimulateKey(nullptr, modifier, false);
  };
  Type("ab");
  e->SelectAll();
  chord(VK_CONTROL, 'C', "\x03");
  chord(VK_CONTROL, 'X', "\x18");
  EXPECT_EQ(e->Text(), "");
  chord(VK_CONTROL, 'V', "\x16");
  chord(VK_SHIFT, VK_INSERT);
  EXPECT_EQ(e->Text(), "abab");
  e->SelectAll();
  chord(VK_CONTROL, VK_INSERT);
  chord(VK_SHIFT, VK_DELETE);
  EXPECT_EQ(e->Text(), "");
  refusePaste = true;
  chord(VK_CONTROL, 'V', "\x16");
  EXPECT_EQ(e->Text(), "");
  EXPECT_EQ(seen, (std::vector<UINT>{WM_COPY, WM_CUT, WM_PASTE, WM_PASTE, WM_COPY, WM_CUT, WM_PASTE}));
  e->WindowProc = inner;
}

// Another program's text with LF line ends pastes as the same text with CR LF does: a memo shows its two
// lines, a one-line edit takes it as it takes CR LF.
TEST_F(StdCtrlsEditTest, AnotherProgramsLineEndsPasteAsTheSystemsOnes) {
  const char* const lf = "Fliese äöü\t12,50\nKleber\t7,25\n";
  const char* const crlf = "Fliese äöü\t12,50\r\nKleber\t7,25\r\n";
  const auto paste = [](TWinControl* control, const char* text) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    control->SetFocus();
    SimulateKey(nullptr, VK_CONTROL, true);
    Press('V', "\x16");
    SimulateKey(nullptr, VK_CONTROL, false);
  };
  auto* memo = Add<TMemo>(10, 40, 200, 120);
  paste(memo, lf);
  EXPECT_EQ(memo->Text(), Utf8ToAnsi(crlf));
  ASSERT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(0), "Fliese äöü\t12,50"_a);
  EXPECT_EQ(memo->Lines()->Strings(1), "Kleber\t7,25");
  std::vector<AnsiString> edited;
  for (const char* text : {crlf, lf}) {
    TEdit* e = NewEdit();
    paste(e, text);
    edited.push_back(e->Text());
  }
  EXPECT_EQ(edited[1], edited[0]);
}

TEST_F(StdCtrlsEditTest, PasswordReadOnlyCaseAndMaximumLength) {
  TEdit* e = NewEdit();
  e->SetPasswordChar('*');
  Type("geheim");
  EXPECT_EQ(e->Text(), "geheim");
  EXPECT_EQ(SendMessage(e->Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
  e->SelectAll();
  e->CopyToClipboard();  // a password never goes to the clipboard
  e->SetPasswordChar(0);
  e->SetText("");
  e->PasteFromClipboard();
  EXPECT_NE(e->Text(), "geheim");

  e->SetText("");
  e->SetMaxLength(4);
  Type("123456");
  EXPECT_EQ(e->Text(), "1234");
  e->SetText("");
  e->SetSelText("abcdefgh");  // replacing is cut as well
  EXPECT_EQ(e->Text(), "abcd");

  e->SetMaxLength(0);
  e->SetReadOnly(true);
  Type("x");
  EXPECT_EQ(e->Text(), "abcd");
  e->SetReadOnly(false);

  e->SetCharCase(ecUpperCase);  // the window is made anew
  EXPECT_EQ(e->Text(), "ABCD");
  ::qz::SetFocus(e->Handle());
  e->SetSelStart(4);
  Type("e");
  EXPECT_EQ(e->Text(), "ABCDE");
}

TEST_F(StdCtrlsEditTest, MemoWrapsLongLinesAndKeepsItsLines) {
  auto* m = Add<TMemo>(10, 40, 120, 120);
  m->SetFocus();
  m->Lines()->Add("eins zwei drei vier fuenf sechs sieben acht");
  m->Lines()->Add("kurz");
  EXPECT_EQ(m->Lines()->Count(), 2);
  EXPECT_EQ(m->Lines()->Strings(1), "kurz");
  LRESULT visual = SendMessage(m->Handle(), EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(visual, 3);  // the long line wraps on words
  // Every wrapped line starts at a word.
  for (int line = 1; line < visual - 1; ++line) {
    auto start = SendMessage(m->Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    EXPECT_NE(m->Text()[static_cast<std::size_t>(start)], ' ');
    EXPECT_EQ(m->Text()[static_cast<std::size_t>(start - 1)], ' ');
  }
  EXPECT_EQ(SendMessage(m->Handle(), EM_LINEINDEX, static_cast<WPARAM>(visual), 0), -1);

  // Enter breaks the line; the caret goes down with it.
  m->SetSelStart(static_cast<int>(m->Text().size()));
  Press(VK_RETURN, "\r");
  Type("neu");
  EXPECT_EQ(m->Lines()->Count(), 3);
  EXPECT_EQ(m->Lines()->Strings(2), "neu");
  EXPECT_EQ(m->CaretPos(), (TPoint{3, static_cast<int>(visual)}));

  m->SetWordWrap(false);
  EXPECT_EQ(SendMessage(m->Handle(), EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(m->Lines()->Count(), 3);

  // The formatting rectangle narrows the text.
  m->SetWordWrap(true);
  RECT r{2, 2, 60, 100};
  SendMessage(m->Handle(), EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
  RECT back{};
  SendMessage(m->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.right, 60);
  EXPECT_GT(SendMessage(m->Handle(), EM_GETLINECOUNT, 0, 0), visual);
}

// Ctrl+Enter types a line feed (or, from some toolkits, a CR with Ctrl held): a memo breaks its line, CR
// LF, on either; a one-line edit drops both.
TEST_F(StdCtrlsEditTest, CtrlEnterBreaksTheLineOfAMemoOnly) {
  TEdit* e = NewEdit();
  auto* m = Add<TMemo>(10, 40, 120, 120);
  for (const AnsiString& character : {AnsiString(), AnsiString("\r")}) {
    for (TCustomEdit* edit : {static_cast<TCustomEdit*>(e), static_cast<TCustomEdit*>(m)}) {
      edit->SetText("");
      edit->SetFocus();
      Type("a");
      PressKeys(edit->Handle(), VK_RETURN, {VK_CONTROL}, character);
      Type("b");
      EXPECT_EQ(edit->Text(), edit == m ? "a\r\nb" : "ab") << character.empty();
    }
  }
}

TEST_F(StdCtrlsEditTest, MaskedEditFillsPositionsAndRefusesAnIncompleteValue) {
  auto* e = Add<TMaskEdit>(10, 10, 150, 21);
  e->SetEditMask("00.00.0000;1;_");
  EXPECT_EQ(e->EditText(), "__.__.____");
  e->SetFocus();
  e->SetSelStart(0);
  Type("1a2");  // a letter does not fit a digit position; the caret steps over the literal
  EXPECT_EQ(e->EditText(), "12.__.____");
  EXPECT_EQ(e->SelStart(), 3);
  Type("031");
  EXPECT_EQ(e->EditText(), "12.03.1___");
  EXPECT_EQ(e->SelStart(), 7);
  Press(VK_BACK, "\b");
  EXPECT_EQ(e->EditText(), "12.03.____");
  EXPECT_THROW(e->ValidateEdit(), EDBEditError);
  EXPECT_EQ(e->SelStart(), 6);
  Type("2024");
  EXPECT_NO_THROW(e->ValidateEdit());
  EXPECT_EQ(e->Text(), "12.03.2024");

  e->SetEditMask(">LL-999;0; ");
  e->SetText("ab123");
  EXPECT_EQ(e->EditText(), "AB-123");
  EXPECT_EQ(e->Text(), "AB123");
  EXPECT_EQ(FormatMaskText("(000) 000;0;_", "12345"), "(123) 45_");
}

}  // namespace
}  // namespace qz::ctltest
