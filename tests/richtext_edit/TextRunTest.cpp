// Runs of text with breaks, text files and RFF inserted at the caret: the items they give, and undo and redo
// giving back the document's bytes exactly.
#include "EditFixture.h"

#include "platform/classes/Streams.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFUnicode.h"

#include <cstdio>
#include <fstream>
#include <random>

namespace qz::test {
namespace {

class TextRunTest : public EditFixture {
 protected:
  // What the editor does around an insertion: one group in group mode.
  template <class F>
  void Insertion(F insert) {
    ASSERT_TRUE(ed_->BeforeChange(false));
    Data()->BeginUndoSequence(rfutInsert, true);
    ed_->SetUndoGroupMode(true);
    insert();
    ed_->SetUndoGroupMode(false);
    Data()->UndoState = 0;
    Data()->UndoList->PopIfEmpty();
    Data()->Changed();
  }
  void InsertLines(const AnsiString& text) {
    Insertion([&] { Data()->InsertTextLines(text, true, false); });
  }
  // Paragraph starts ("|"), line breaks ("/") and tabs ("\t") around the items' text.
  std::string Items() const {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = Data()->GetItem(i);
      if (i > 0 && item->StartsParagraph()) s += "|";
      else if (item->GetLineBreakBefore()) s += "/";
      else if (i > 0) s += ".";
      s += item->StyleNo == rfsTab ? std::string("\t") : std::string(item->ItemText);
    }
    return s;
  }
  // Undone, the saved bytes and the layout of a fresh format; redone, the edited bytes; twice.
  void ExpectUndoRedo(const std::string& before) {
    const std::string after = RFF();
    for (int round = 0; round < 2; ++round) {
      ed_->Undo();
      EXPECT_EQ(before, RFF()) << round;
      EXPECT_EQ(rfutNone, ed_->UndoAction());
      EXPECT_EQ(FullLayout(), Layout());
      ed_->Redo();
      EXPECT_EQ(after, RFF()) << round;
      EXPECT_EQ(FullLayout(), Layout());
    }
  }
};

TEST_F(TextRunTest, LinesBecomeParagraphsAndUndoGivesBackTheBytes) {
  struct Case {
    int item, offs;
    const char* text;
    const char* items;
    int caretItem, caretOffs;
  } cases[] = {
      // "one ", "two" | "three four ", "five" | "six"
      {2, 7, "a\r\nb", "one .two|three a|bfour .five|six", 3, 2},
      {2, 7, "x\ny\rz\n\rw", "one .two|three x|y|z|wfour .five|six", 5, 2},
      {4, 4, "\nend\n", "one .two|three four .five|six|end|", 6, 1},
      {0, 1, "a\n\nb", "a||bone .two|three four .five|six", 2, 2},
      {1, 2, "1\f2", "one .t1|2wo|three four .five|six", 2, 2},
      {2, 1, "a\tb", "one .two|a.\t.bthree four .five|six", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetCaretAt(c.item, c.offs, false);
    InsertLines(c.text);
    EXPECT_EQ(c.items, Items());
    EXPECT_EQ(c.caretItem, ed_->GetCurItemNo());
    EXPECT_EQ(c.caretOffs, ed_->GetOffsetInCurItem());
    EXPECT_EQ(FullLayout(), Layout());
    ExpectUndoRedo(before);
  }
}

// The editor's own entry points, as a caller or a drop uses them: one undo step takes the whole run back.
TEST_F(TextRunTest, TheEditorsInsertTextTakesBreaksAndUndoesInOneStep) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetCaretAt(2, 7, false);
    if (typed) ed_->InsertText("XY\r\nZ");
    else ed_->InsertText("XY\r\nZ", false);
    EXPECT_EQ("one .two|three XY|Zfour .five|six", Items());
    ExpectUndoRedo(before);
  }
}

TEST_F(TextRunTest, RandomRunsUndoneAndRedoneGiveBackTheBytesAndLayout) {
  std::mt19937 rng(143);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* parts[] = {"ab", "Wort ", "\r\n", "\n", "\r", "\t", "\f", "x"};
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    Data()->Clear();
    FillWords();
    const std::string original = RFF(), originalLayout = Layout();
    for (int step = 0; step < 6; ++step) {
      const int item = pick(Data()->ItemCount());
      Data()->SetCaretAt(item, 1 + pick(Data()->ItemLength(item) + 1), false);
      AnsiString text;
      for (int n = 1 + pick(6); n > 0; --n) text += parts[pick(8)];
      InsertLines(text);
      EXPECT_EQ(FullLayout(), Layout()) << step;
    }
    const std::string edited = RFF(), editedLayout = Layout();
    while (ed_->UndoAction() != rfutNone) ed_->Undo();
    EXPECT_EQ(original, RFF());
    EXPECT_EQ(originalLayout, Layout());
    while (ed_->RedoAction() != rfutNone) ed_->Redo();
    EXPECT_EQ(edited, RFF());
    EXPECT_EQ(editedLayout, Layout());
  }
}

TEST_F(TextRunTest, BreaksTabsAndEncodings) {
  const auto utf16 = [](std::u16string_view s) {
    return AnsiString(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  };
  FillWords();
  // A form feed puts the next paragraph on a new page; vertical tab and line separator break the line.
  Data()->SetCaretAt(4, 4, false);
  Insertion([&] { Data()->InsertTextLinesW(utf16(u"\uFEFFa\fb\vc\u2028d\u2029e"), false, false); });
  EXPECT_EQ("one .two|three four .five|sixa|b/c/d|e", Items());
  EXPECT_TRUE(Data()->GetItem(5)->GetNewPageBefore());
  // Four spaces for a tab when the style sheet says so.
  style_.SpacesInTab = 4;
  InsertLines("\tf");
  EXPECT_EQ("e    f", std::string(Data()->GetItem(8)->ItemText));
  // UTF-16 into an ANSI style: code page 1252.
  InsertLines("");
  Insertion([&] { Data()->InsertTextLinesW(utf16(u"\u00e4\u20ac"), false, false); });
  EXPECT_EQ("e    f\xe4\x80", std::string(Data()->GetItem(8)->ItemText));
  // Odd-length UTF-16 is refused before anything changes.
  const std::string before = RFF();
  Data()->BeginUndoSequence(rfutInsert, true);
  try {
    Data()->InsertTextLinesW(AnsiString("abc"), false, false);
    ADD_FAILURE();
  } catch (const ERichFlowError& e) {
    EXPECT_STREQ("Can't perform Unicode operation", e.what());
  }
  Data()->UndoState = 0;
  EXPECT_EQ(before, RFF());
}

TEST_F(TextRunTest, EveryNewParagraphOfABulletedParagraphGetsItsOwnBullet) {
  style_.ListStyles()->Add()->Levels()->Add();
  Data()->AddItem("", TRFMarkerItemInfo::CreateMarker(Data(), 0, 0, 1, false));
  Data()->AddRawText("item", 0, -1);
  ed_->Format();
  const std::string before = RFF();
  Data()->SetCaretAt(1, 3, false);
  InsertLines("A\nB\nC");
  EXPECT_EQ(".itA|.B|.Cem", Items());
  for (int i : {0, 2, 4}) EXPECT_EQ(rfsListMarker, Data()->GetItem(i)->StyleNo) << i;
  ExpectUndoRedo(before);
}

TEST_F(TextRunTest, TextFilesAndStreams) {
  FillWords();
  const std::string before = RFF();
  const std::string path = ::testing::TempDir() + "textrun.txt";
  std::ofstream(path, std::ios::binary) << std::string("a\0b\r\nc", 6);
  Data()->SetCaretAt(4, 4, false);
  bool result = false;
  Insertion([&] { result = Data()->InsertTextFromFile(path, false, false); });
  EXPECT_TRUE(result);
  EXPECT_EQ("one .two|three four .five|sixa?b|c", Items());
  ExpectUndoRedo(before);
  std::remove(path.c_str());
  EXPECT_FALSE(Data()->InsertTextFromFile(path, false, false));
  // OEM text: 0x84 is a-umlaut in code page 850.
  TMemoryStream oem;
  oem.WriteBuffer("\x84", 1);
  oem.SetPosition(0);
  Data()->SetCaretAt(5, 2, false);
  Insertion([&] { result = Data()->InsertTextFromStream(&oem, true, false); });
  EXPECT_TRUE(result);
  EXPECT_EQ("c\xe4", std::string(Data()->GetItem(5)->ItemText));
}

TEST_F(TextRunTest, RFFGoesToTheCaretAndARejectedStreamChangesNothing) {
  FillWords();
  const std::string words = RFF();
  Data()->Clear();
  Data()->AddRawText("ab", 0, 0);
  ed_->Format();
  const std::string before = RFF();
  Data()->SetCaretAt(0, 2, false);
  TMemoryStream stream;
  stream.WriteBuffer(words.data(), static_cast<Integer>(words.size()));
  stream.SetPosition(0);
  bool result = false;
  Insertion([&] { result = Data()->InsertRFFFromStream(&stream); });
  EXPECT_TRUE(result);
  EXPECT_EQ("aone .two|three four .five|sixb", Items());
  EXPECT_EQ(4, ed_->GetCurItemNo());
  EXPECT_EQ(4, ed_->GetOffsetInCurItem());
  EXPECT_EQ(FullLayout(), Layout());
  ExpectUndoRedo(before);

  // A stream cut short: false, a beep, the document and the undo list as they were.
  const std::string edited = RFF();
  const int groups = Data()->UndoList->Count();
  TMemoryStream cut;
  cut.WriteBuffer(words.data(), static_cast<Integer>(words.size() * 2 / 3));
  cut.SetPosition(0);
  Data()->SetCaretAt(0, 1, false);
  Insertion([&] { result = Data()->InsertRFFFromStream(&cut); });
  EXPECT_FALSE(result);
  EXPECT_EQ(edited, RFF());
  EXPECT_EQ(FullLayout(), Layout());
  EXPECT_EQ(groups, Data()->UndoList->Count());
  // Without undo the stream is tried first.
  ed_->SetUndoLimit(0);
  cut.SetPosition(0);
  Insertion([&] { result = Data()->InsertRFFFromStream(&cut); });
  EXPECT_FALSE(result);
  EXPECT_EQ(edited, RFF());
  ed_->SetUndoLimit(-1);

  // A read-only paragraph refuses the first item: false, nothing changes.
  TParaInfo* locked = style_.ParaStyles()->Add();
  locked->Options = TRFParaOptions{rfpaoReadOnly};
  for (int i = 0; i < Data()->ItemCount(); ++i) Data()->GetItem(i)->ParaNo = style_.ParaStyles()->Count() - 1;
  ed_->Format();
  const std::string lockedBefore = RFF();
  stream.SetPosition(0);
  Data()->SetCaretAt(0, 1, false);
  Insertion([&] { result = Data()->InsertRFFFromStream(&stream); });
  EXPECT_FALSE(result);
  EXPECT_EQ(lockedBefore, RFF());
  EXPECT_EQ(groups, Data()->UndoList->Count());
}

}  // namespace
}  // namespace qz::test
