// Keys, characters and input methods reaching the editor through the window manager.
#include "EditFixture.h"

#include "platform/gui/Imm.h"
#include "platform/gui/KeyboardLayout.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/SysTime.h"
#include "richtext/view/control/RFLinear.h"
#include "tests/support/SimulatedInput.h"

namespace qz::test {
namespace {

// Sends keys, characters and input method commits to a rich text editor and checks the text,
// styles, events and pixels that come of them. Press and Type go through the window handle, while
// Msg performs a single message and hands back its result. Results are read as linear text through
// Text(), as the bytes of one item, or as the saved form from RFF(), which undo has to reproduce
// exactly. Offsets inside a text item count from 1, so offset 1 is before the first character.
class KeyboardTest : public EditFixture {
 protected:
  LRESULT Msg(UINT msg, WPARAM w, LPARAM l) { return static_cast<TControl*>(ed_)->Perform(msg, w, l); }
  // Tests read the document straight after a Press, with no ProcessMessages between, so PressKeys
  // must have the key handled by the time it returns.
  void Press(UINT vk, std::initializer_list<UINT> modifiers = {}, const AnsiString& text = {}) {
    PressKeys(ed_->Handle(), vk, modifiers, text);
  }
  void Type(const char* text) { TypeKeys(ed_->Handle(), text); }
  AnsiString Text() { return RFGetLinearText(ed_, 0, -1); }
  int UnicodeStyle() {
    TFontInfo* wide = style_.TextStyles()->Add();
    wide->FontName = "Courier New";
    wide->Unicode = true;
    return style_.TextStyles()->Count() - 1;
  }
};

TEST_F(KeyboardTest, TypingEnterBackspaceAndTheUndoAndRedoKeys) {
  ed_->SetFocus();
  Application->ProcessMessages();
  Data()->EnsureNotEmpty();
  // Taken after EnsureNotEmpty, because undoing all the typing leads back to that prepared
  // document and the saved bytes are compared exactly.
  const std::string empty = RFF();
  Type("ab");
  Press(VK_RETURN);
  Type("cd");
  Press(VK_BACK);
  EXPECT_EQ("ab\rc", Text());
  const std::string typed = RFF();
  // Each case starts where the one before ended: Ctrl+Z takes everything back, Ctrl+Shift+Z brings
  // it again, then Alt+Backspace and Alt+Shift+Backspace do the same. The loops press until no
  // action is left, so it doesn't matter into how many undo steps the typing was grouped.
  struct Case {
    UINT vk;
    std::initializer_list<UINT> modifiers;
    bool undo;
  } cases[] = {{'Z', {VK_CONTROL}, true}, {'Z', {VK_CONTROL, VK_SHIFT}, false}, {VK_BACK, {VK_MENU}, true},
               {VK_BACK, {VK_MENU, VK_SHIFT}, false}};
  for (const Case& c : cases) {
    while (ed_->UndoAction() != rfutNone && c.undo) Press(c.vk, c.modifiers);
    while (ed_->RedoAction() != rfutNone && !c.undo) Press(c.vk, c.modifiers);
    EXPECT_EQ(c.undo ? empty : typed, RFF()) << c.vk << (c.undo ? " undo" : " redo");
  }
  ed_->EditorOptions.Include(rfoDoNotWantReturns);
  Press(VK_RETURN);
  EXPECT_EQ("ab\rc", Text());
}

TEST_F(KeyboardTest, ShiftSelectsAndATypedCharacterReplacesTheSelection) {
  FillWords();
  ed_->SetFocus();
  // Offset 1 of item 0 is the document start, so two Shift+Right select "on" and the X leaves "Xe
  // two".
  Data()->SetCaretAt(0, 1, false);
  Press(VK_RIGHT, {VK_SHIFT});
  Press(VK_RIGHT, {VK_SHIFT});
  EXPECT_TRUE(Data()->SelectionExists(false));
  Type("X");
  EXPECT_EQ("Xe two\rthree four five\rsix", Text());
  ed_->Undo();  // the typing
  ed_->Undo();  // the deleted selection
  EXPECT_EQ("one two\rthree four five\rsix", Text());
  // Item 4 is "six". The tab becomes an item of its own in front of it and takes over index 4.
  Data()->SetCaretAt(4, 1, false);
  Press(VK_TAB, {VK_CONTROL});
  EXPECT_EQ(rfsTab, Data()->GetItemStyle(4));
}

TEST_F(KeyboardTest, TheCaretGettingOutFiresItsDirection) {
  FillWords();
  ed_->SetFocus();
  std::vector<int> out;
  struct Sink : TObject {
    std::vector<int>* out;
    void Got(TCustomRichFlowEdit*, TRFGetOutDirection d) { out->push_back(d); }
  } sink;
  sink.out = &out;
  ed_->OnCaretGetOut = TRFCaretGetOutEvent(&sink, &Sink::Got);
  // None of the next four keys can move the caret from here. Home and Ctrl+Home both report
  // rfgodStart, which is why it stands twice in the expected list.
  Data()->SetCaretAt(0, 1, false);
  for (UINT vk : {VK_LEFT, VK_UP, VK_HOME}) Press(vk);
  Press(VK_HOME, {VK_CONTROL});
  Data()->SetCaretAt(4, 4, false);
  for (UINT vk : {VK_RIGHT, VK_DOWN, VK_END}) Press(vk);
  EXPECT_EQ((std::vector<int>{rfgodLeft, rfgodUp, rfgodStart, rfgodStart, rfgodRight, rfgodDown, rfgodEnd}), out);
  out.clear();
  ed_->SetBiDiMode(rfbdRightToLeft);
  Data()->SetCaretAt(4, 4, false);
  Press(VK_LEFT);  // moves right: at the end already
  EXPECT_EQ((std::vector<int>{rfgodRight}), out);
}

TEST_F(KeyboardTest, UnicodeCharactersComeAsUnicharIntoUnicodeStyles) {
  ed_->SetFocus();
  Application->ProcessMessages();
  // Without a default Unicode style the character goes into a Unicode copy of the current style.
  EXPECT_EQ(1, Msg(WM_UNICHAR, UNICODE_NOCHAR, 0));
  // Read before the character is typed, so it is also the index of the style that the character
  // adds.
  const int styles = style_.TextStyles()->Count();
  SimulateKey(ed_->Handle(), 'A', true, WideString(u"\u4E2D"));
  Application->ProcessMessages();
  ASSERT_EQ(1, Data()->ItemCount());
  // Unicode items hold UTF-16 bytes, low byte first, so U+4E2D is 2D 4E. The length is passed
  // explicitly because such text can contain zero bytes, as U+00E4 does further down.
  EXPECT_EQ(AnsiString("\x2D\x4E", 2), Data()->GetItem(0)->ItemText);
  EXPECT_EQ(styles + 1, style_.TextStyles()->Count());
  EXPECT_TRUE(style_.TextStyles()->GetItem(styles)->IsEqual(style_.TextStyles()->GetItem(0), {rffiUnicode}));
  EXPECT_EQ(styles, Data()->GetItem(0)->StyleNo);
  ed_->Clear();
  ed_->SetCurTextStyleNo(0);
  style_.DefUnicodeStyle = UnicodeStyle();
  // UNICODE_NOCHAR only asks whether the window takes WM_UNICHAR, and 1 means yes. The current
  // style, set to 0 above, must be the default Unicode one before any character arrives.
  EXPECT_EQ(1, Msg(WM_UNICHAR, UNICODE_NOCHAR, 0));
  EXPECT_EQ(style_.DefUnicodeStyle, ed_->CurTextStyleNo());
  SimulateKey(ed_->Handle(), 'A', true, WideString(u"\u4E2D\u00E4"));
  Application->ProcessMessages();
  const TCustomRFItemInfo* item = Data()->GetItem(Data()->ItemCount() - 1);
  EXPECT_TRUE(item->IsUnicode());
  EXPECT_EQ(AnsiString("\x2D\x4E\xE4\x00", 4), item->ItemText);
  // A typed Windows-1252 character goes into the Unicode style as its UTF-16 unit.
  Msg(WM_CHAR, 0x80, 0);
  // 0x80 is the euro sign in Windows-1252 and U+20AC in Unicode, so AC 20 is appended and the item
  // grows from 4 to 6 bytes.
  EXPECT_EQ(AnsiString("\x2D\x4E\xE4\x00\xAC\x20", 6), Data()->GetItem(Data()->ItemCount() - 1)->ItemText);
}

TEST_F(KeyboardTest, TheKeyboardLanguageSwitchTakesAStyleOfTheNewCharsetAndTellsOfOneItAdds) {
  FillWords();
  ed_->EditorOptions.Include(rfoAutoSwitchLang);
  std::vector<TCustomRFInfo*> added;
  ed_->OnAddStyle = [&](TCustomRichFlow* sender, TCustomRFInfo* style) {
    EXPECT_EQ(sender, ed_);
    added.push_back(style);
  };
  constexpr TFontCharset russian = 204;
  const int count = style_.TextStyles()->Count();
  // wParam carries the new charset. The style added for it lands at index count, and the event
  // must have handed over that very object, once.
  EXPECT_EQ(1, Msg(WM_INPUTLANGCHANGE, russian, 0));
  ASSERT_EQ(count + 1, style_.TextStyles()->Count());
  TFontInfo* copy = style_.TextStyles()->GetItem(count);
  EXPECT_EQ(added, std::vector<TCustomRFInfo*>{copy});
  EXPECT_EQ(russian, copy->Charset);
  EXPECT_FALSE(copy->Standard);
  EXPECT_EQ(count, ed_->CurTextStyleNo());
  // Back and again: the styles are there now, nothing is added.
  EXPECT_EQ(1, Msg(WM_INPUTLANGCHANGE, style_.TextStyles()->GetItem(0)->Charset, 0));
  EXPECT_EQ(0, ed_->CurTextStyleNo());
  EXPECT_EQ(1, Msg(WM_INPUTLANGCHANGE, russian, 0));
  EXPECT_EQ(count, ed_->CurTextStyleNo());
  EXPECT_EQ(1u, added.size());
}

TEST_F(KeyboardTest, InputMethodResultsAreInsertedAndTheCompositionWindowFollowsTheCaret) {
  style_.DefUnicodeStyle = UnicodeStyle();
  ed_->SetFocus();
  Application->ProcessMessages();
  SimulateInputMethodCommit(ed_->Handle(), u"\u65E5\u672C");
  Application->ProcessMessages();
  const TCustomRFItemInfo* item = Data()->GetItem(Data()->ItemCount() - 1);
  EXPECT_EQ(AnsiString("\xE5\x65\x2C\x67", 4), item->ItemText);
  EXPECT_EQ(1, Msg(WM_IME_STARTCOMPOSITION, 0, 0));
  POINT caret;
  GetCaretPos(&caret);
  HIMC context = ImmGetContext(ed_->Handle());
  COMPOSITIONFORM form;
  ASSERT_TRUE(ImmGetCompositionWindow(context, &form));
  EXPECT_EQ(caret, form.ptCurrentPos);
  // CFS_RECT confines the composition to rcArea, which begins at the left margin and not at the
  // caret.
  EXPECT_EQ(static_cast<DWORD>(CFS_RECT), form.dwStyle);
  EXPECT_EQ(ed_->LeftMargin, form.rcArea.left);
  ed_->SetReadOnly(true);
  SimulateInputMethodCommit(ed_->Handle(), u"x");
  Application->ProcessMessages();
  EXPECT_EQ(AnsiString("\xE5\x65\x2C\x67", 4), Data()->GetItem(Data()->ItemCount() - 1)->ItemText);
}

TEST_F(KeyboardTest, HyperlinksAreActiveWhileCtrlIsHeld) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Jump = true;
  Data()->AddRawText("go ", 0, 0);
  Data()->AddRawText("link", style_.TextStyles()->Count() - 1, -1);
  ed_->Format();
  ed_->SetFocus();
  Application->ProcessMessages();
  std::vector<Integer> jumps;
  ed_->OnJump = [&](TObject*, Integer id) { jumps.push_back(id); };
  const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(1);
  const LPARAM onLink = MAKELPARAM(d->Left + d->Width / 2, d->Top + d->Height / 2);
  auto click = [&] {
    Msg(WM_LBUTTONDOWN, MK_LBUTTON, onLink);
    Msg(WM_LBUTTONUP, 0, onLink);
    Application->ProcessMessages();
  };
  // Jumps is a running total: the third click adds none, so it stays at 1.
  struct Step {
    const char* Name;
    bool CtrlHeld;
    std::size_t Jumps;
  } steps[] = {{"plain click", false, 0}, {"Ctrl+click", true, 1}, {"Ctrl let go", false, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    SimulateKey(ed_->Handle(), VK_CONTROL, s.CtrlHeld);
    Application->ProcessMessages();
    EXPECT_EQ(s.CtrlHeld, (Data()->GetDocumentFlags() & dfUseJumps) != 0);
    click();
    EXPECT_EQ(s.Jumps, jumps.size());
  }
  ed_->EditorOptions.Exclude(rfoCtrlJumps);
  Press(VK_CONTROL);
  EXPECT_EQ(0, Data()->GetDocumentFlags() & dfUseJumps);
}

TEST_F(KeyboardTest, TheSelfDrawnCaretPaintsWhereTheCaretIsAndGivesThePixelsBack) {
  FillWords();
  std::vector<TRect> drawn;
  ed_->OnDrawCustomCaret = [&](TCustomRichFlowEdit* sender, TCanvas* canvas, const TRect& r) {
    EXPECT_EQ(ed_, sender);
    drawn.push_back(r);
    canvas->Brush()->SetColor(clRed);
    canvas->FillRect(r);
  };
  ed_->OnMeasureCustomCaret = [](TCustomRichFlowEdit*, TRect& r) { r.right += 2; };
  ed_->CustomCaretInterval = 20;
  ed_->SetFocus();
  Application->ProcessMessages();
  ASSERT_TRUE(Data()->CaretTimerActive);
  Data()->SetCaretAt(2, 3, false);
  Press(VK_RIGHT);  // a move draws at once
  ASSERT_FALSE(drawn.empty());
  const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(Data()->CaretDrawItemNo);
  const TRFCharPos* pos = Data()->CharEnds->Get(Data()->CaretPosIndex);
  const TRect r = drawn.back();
  // The caret stands one pixel left of the character position, and subtracting the horizontal
  // scroll offset turns document x into window x.
  EXPECT_EQ(pos->X + pos->XShift - 1 - Data()->GetHOffs(), r.left);
  EXPECT_EQ(3, RectWidth(r));  // one pixel, widened by the measure event
  EXPECT_EQ(d->Height + 2, RectHeight(r));
  ASSERT_TRUE(Data()->CaretBackground);
  TBitmap screen;
  screen.SetSize(RectWidth(r), RectHeight(r));
  screen.Canvas()->CopyRect(Rect(0, 0, RectWidth(r), RectHeight(r)), ed_->Canvas(), r);
  EXPECT_EQ(clRed, screen.Canvas()->Pixels(1, 1));
  Data()->RestoreCaretBackground();
  screen.Canvas()->CopyRect(Rect(0, 0, RectWidth(r), RectHeight(r)), ed_->Canvas(), r);
  EXPECT_NE(clRed, screen.Canvas()->Pixels(1, 1));
  // The timer draws again; without the interval the system caret is back and nothing is drawn.
  const std::size_t before = drawn.size();
  // Waits at most 20 times 10 ms, ten times the caret interval, and stops at the first new
  // drawing.
  for (int i = 0; i < 20 && drawn.size() == before; ++i) {
    Sleep(10);
    Application->ProcessMessages();
  }
  EXPECT_GT(drawn.size(), before);
  ed_->CustomCaretInterval = 0;
  Data()->StopCustomCaretTimer();
  drawn.clear();
  Press(VK_LEFT);
  EXPECT_TRUE(drawn.empty());
}

// Ctrl+Backspace removes the word before the caret inside the caret's item, as one undo step.
TEST_F(KeyboardTest, CtrlBackspaceDeletesTheWordBeforeTheCaret) {
  const int wide = UnicodeStyle(), locked = style_.TextStyles()->Count();
  style_.TextStyles()->Add()->Protection = TRFProtectOptions{rfprModifyProtect};
  const int readOnly = style_.ParaStyles()->Count();
  style_.ParaStyles()->Add()->Options = TRFParaOptions{rfpaoReadOnly};
  struct Part {
    AnsiString raw;
    int style;
  };
  // Seven UTF-16 units in 14 bytes, with the length given because a zero byte would end a plain
  // string. The surrogate pair counts as two units, so the item's end is offset 8.
  const AnsiString pairWord("a\0b\0 \0x\0\x3D\xD8\x00\xDE" "y\0", 14);  // "ab x" U+1F600 "y"
  // "alpha beta" has ten characters, so offset 11 is its end. After "a, " there is no word next to
  // the caret and the delimiters go as a run. "beta" split over two items loses only "ta", the
  // part in the caret's item. In the last three cases nothing may be deleted, so the expected text
  // is the starting text.
  struct Case {
    const char* name;
    std::vector<Part> parts;  // one line: the first starts the paragraph, the others continue it
    int para, caretItem, caretOffs;
    const char* after;
  } cases[] = {
      {"a word after a space", {{"alpha beta", 0}}, 0, 0, 11, "alpha "},
      {"the word after delimiters", {{"a, b", 0}}, 0, 0, 5, "a, "},
      {"a run of delimiters", {{"a, ", 0}}, 0, 0, 4, "a"},
      {"the first word of an item", {{"alpha beta", 0}}, 0, 0, 6, " beta"},
      {"the whole of a second item", {{"alpha ", 0}, {"beta", Bold}}, 0, 1, 5, "alpha "},
      {"stops at the item start", {{"alpha be", 0}, {"ta", Bold}}, 0, 1, 3, "alpha be"},
      {"a surrogate pair inside the word", {{pairWord, wide}}, 0, 0, 8, "ab "},
      {"modify-protected text", {{"alpha beta", locked}}, 0, 0, 11, "alpha beta"},
      {"a read-only paragraph", {{"alpha beta", 0}}, readOnly, 0, 11, "alpha beta"},
      {"the document start", {{"alpha", 0}}, 0, 0, 1, "alpha"},
  };
  ed_->SetFocus();
  Application->ProcessMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_->Clear();
    // With the list emptied, the single Undo below can take back only the key press. Where the key
    // was refused it finds nothing to undo, and the bytes must still match.
    ed_->ClearUndo();
    for (std::size_t n = 0; n < c.parts.size(); ++n)
      Data()->AddRawText(c.parts[n].raw, c.parts[n].style, n == 0 ? c.para : -1);
    ed_->Format();
    const std::string before = RFF();
    Data()->SetCaretAt(c.caretItem, c.caretOffs, false);
    Press(VK_BACK, {VK_CONTROL});
    EXPECT_EQ(c.after, Text());
    ed_->Undo();
    EXPECT_EQ(before, RFF());
  }
  // Plain Backspace after a surrogate pair removes both halves.
  ed_->Clear();
  // Twelve bytes are six units ending with the pair, so offset 7 is right behind it. Removing one
  // unit would leave 10 bytes and half a character; the 8 expected are "ab x".
  Data()->AddRawText(pairWord.substr(0, 12), wide, 0);
  ed_->Format();
  Data()->SetCaretAt(0, 7, false);
  Press(VK_BACK);
  EXPECT_EQ(pairWord.substr(0, 8), Data()->GetItem(0)->ItemText);
}

// Characters typed on a spare key code (no virtual key, only the text) are typed as the same characters on
// ordinary keys are: letters, one outside Windows-1252, one outside the basic plane, the euro sign.
TEST_F(KeyboardTest, CharactersOnASpareKeyCodeAreTypedAsOnTheirKeys) {
  ed_->SetFocus();
  Application->ProcessMessages();
  Data()->EnsureNotEmpty();
  const std::string empty = RFF();
  std::string held[2];
  for (const bool spare : {false, true}) {
    QueueCharacterKeys({u"a", u"\u0416", u"\U0001F600", u"\u20AC", u"b"}, spare);
    Application->ProcessMessages();
    held[spare] = DocText(Data());
    while (ed_->UndoAction() != rfutNone) Press('Z', {VK_CONTROL});
    // Fatal on a mismatch, since the second round can be compared with the first only if both
    // start from the same document.
    ASSERT_EQ(empty, RFF());
  }
  EXPECT_EQ(held[0], held[1]);
  // Two rounds that lost the same character would still equal each other, so the result is also
  // held against the characters themselves.
  EXPECT_EQ(held[0], "a\u0416\U0001F600\u20ACb");
}

}  // namespace
}  // namespace qz::test
