// The live-spelling thread: how it cuts words, German misspellings found through Hunspell, and typing
// while the thread checks.
#include "EditFixture.h"

#include "platform/rtl/Cp1252.h"
#include "platform/gui/KeyboardLayout.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/edit/RFThread.h"
#include "richtext/view/format/RFWordPaint.h"
#include "tests/support/SimulatedInput.h"

#include <hunspell.hxx>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace qz::test {
namespace {

// Answers the spelling question on the spelling thread; the Hunspell object is used only there.
struct GermanSpeller : TObject {
  Hunspell hunspell{QZ_HUNSPELL_DICTIONARY ".aff", QZ_HUNSPELL_DICTIONARY ".dic"};
  std::vector<std::string> asked;  // read by the test only while the thread stands still
  std::vector<std::string> heard;  // the same words as the dictionary gets them (UTF-8)
  void Check(TCustomRichFlow* sender, const AnsiString& word, Integer styleNo, bool& misspelled) {
    asked.push_back(word);
    heard.push_back(RFSpellingWordToUtf8(sender, word, styleNo));
    misspelled = !hunspell.spell(heard.back());
  }
};

class SpellingTest : public EditFixture {
 protected:
  ~SpellingTest() override {
    if (thread_) {
      thread_->Finish();
      for (int i = 0; i < 50; ++i) CheckSynchronize(2);
    }
  }
  // A thread of the test's own: the editor starts none of its own on changes.
  void Start() {
    ed_->LiveSpellingMode = rflspManualStart;
    ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
    thread_ = new TRFWordEnumThread;
    thread_->Reset(ed_);
    thread_->Continue();
  }
  // Serves the thread until it has checked the whole document and stands still.
  bool WaitChecked() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      CheckSynchronize(5);
      if (thread_->Suspended() && thread_->State == 0 && !thread_->Delayed) return true;
    }
    return false;
  }
  // "start:length" of every misspelling painter, item by item.
  std::string Marks() {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      s += "[";
      if (const TRFList* painters = Data()->GetItem(i)->WordPainters.get())
        for (int k = 0; k < painters->Count(); ++k) {
          auto* p = static_cast<const TRFWordPainter*>(painters->Get(k));
          s += std::to_string(p->StartOffset) + ":" + std::to_string(p->Length) + " ";
        }
      s += "]";
    }
    return s;
  }
  // The editor's own thread: checked everything and stands still.
  bool WaitEditorChecked() { return WaitChecked(ed_); }
  static bool WaitChecked(TCustomRichFlow* control) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      Application->ProcessMessages();
      CheckSynchronize(5);
      auto* t = dynamic_cast<TRFWordEnumThread*>(control->SpellingThread());
      if (t && t->Suspended() && t->State == 0 && !t->Delayed) return true;
    }
    return false;
  }
  void Press(UINT vk, const char* text = "") {
    SimulateKey(ed_->Handle(), vk, true, text);
    SimulateKey(ed_->Handle(), vk, false);
    Application->ProcessMessages();
  }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      SimulateKey(ed_->Handle(), VkKeyScanEx(*c, nullptr) & 0xFF, true, AnsiString(1, *c));
      SimulateKey(ed_->Handle(), VkKeyScanEx(*c, nullptr) & 0xFF, false);
      Application->ProcessMessages();
    }
  }
  // The marks of the first item as a set of "start:length".
  std::set<std::string> MarkSet() {
    std::set<std::string> marks;
    if (const TRFList* painters = Data()->GetItem(0)->WordPainters.get())
      for (int k = 0; k < painters->Count(); ++k) {
        auto* p = static_cast<const TRFWordPainter*>(painters->Get(k));
        marks.insert(std::to_string(p->StartOffset) + ":" + std::to_string(p->Length));
      }
    return marks;
  }
  static std::string MarksOf(TCustomRFData* data) {
    std::string s;
    for (int i = 0; i < data->ItemCount(); ++i) {
      s += "[";
      if (const TRFList* painters = data->GetItem(i)->WordPainters.get())
        for (int k = 0; k < painters->Count(); ++k) {
          auto* p = static_cast<const TRFWordPainter*>(painters->Get(k));
          s += std::to_string(p->StartOffset) + ":" + std::to_string(p->Length) + " ";
        }
      s += "]";
    }
    return s;
  }
  // The flagged words of the document and of every cell (an open cell editor's), document by document.
  static std::string MisspeltWords(TCustomRFData* data) {
    std::string s;
    TCustomRFData* last = nullptr;
    data->EnumItems([&](TCustomRFData* document, int index, bool&) {
      if (document != last) s += "|";
      last = document;
      const TRFList* painters = document->GetItem(index)->WordPainters.get();
      std::map<int, std::string> words;
      const AnsiString text = document->GetItemTextA(index);
      for (int k = 0; painters && k < painters->Count(); ++k) {
        auto* p = static_cast<const TRFWordPainter*>(painters->Get(k));
        words[p->StartOffset] = text.substr(static_cast<std::size_t>(p->StartOffset - 1), static_cast<std::size_t>(p->Length));
      }
      for (const auto& [at, word] : words) s += word + " ";
    });
    return s;
  }
  // The flagged words of a copy of the document opened afresh and checked whole.
  std::string FreshlyCheckedWords() {
    TMemoryStream stream;
    EXPECT_TRUE(ed_->SaveRFFToStream(&stream, false));
    stream.SetPosition(0);
    auto* fresh = new TRichFlowEdit(form_.get());
    fresh->SetParent(form_.get());
    fresh->SetBounds(0, 0, 400, 300);
    fresh->SetStyle(&style_);
    EXPECT_TRUE(fresh->RFData()->LoadRFFFromStream(&stream, nullptr));
    fresh->Format();
    fresh->OnSpellingCheck = TRFSpellingCheckEvent(&freshSpeller_, &GermanSpeller::Check);
    fresh->StartLiveSpelling();
    EXPECT_TRUE(WaitChecked(fresh));
    const std::string words = MisspeltWords(fresh->RFData());
    fresh->StopLiveSpelling();
    fresh->SetParent(nullptr);  // its window goes while it is still an editor
    delete fresh;
    return words;
  }
  GermanSpeller speller_, freshSpeller_;
  TRFWordEnumThread* thread_ = nullptr;
};

TEST_F(SpellingTest, WordsAreCutAtDelimitersAmpersandsAndOuterApostrophes) {
  Data()->AddRawText("x", 0, 0);
  ed_->Format();
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {{"don't stop", {"don't", "stop"}},
               {"'quoted' words'", {"quoted", "words"}},
               {"rock'n'roll&co", {"rock'n'roll", "co"}},
               {"Stra\xDF" "e, \x92Haus\x92 ok.", {"Stra\xDF" "e", "Haus", "ok"}},
               {"  ", {}}};
  TRFWordEnumThread* probe = new TRFWordEnumThread;
  probe->Reset(ed_);
  for (const Case& c : cases) {
    probe->Text = c.text;
    probe->ScanPos = 0;
    std::vector<std::string> words;
    for (AnsiString w = probe->GetNextWord(); !w.empty(); w = probe->GetNextWord()) {
      words.push_back(w);
      EXPECT_EQ(w, probe->Text.substr(static_cast<std::size_t>(probe->WordStart - 1),
                                      static_cast<std::size_t>(probe->WordLength)));
    }
    EXPECT_EQ(c.words, words) << c.text;
  }
  probe->Free();
}

// A word reaches the dictionary as the same characters whatever style holds it: an 8-bit style's bytes are
// read in the code page of its charset, a Unicode style's text as it is. Cyrillic is unknown to the German
// dictionary either way.
TEST_F(SpellingTest, AWordReachesTheDictionaryAsItsCharactersInAnyStyle) {
  struct Case {
    const char* name;
    Byte charset;
    bool unicode;
    const char* text;  // the item's bytes; UTF-8 for a Unicode item
    std::vector<std::string> heard;
    const char* marks;
  } cases[] = {
      {"Cyrillic, 8-bit", 204, false, "\xC6\xC6 \xC6\xF3\xEA", {"\u0416\u0416", "\u0416\u0443\u043A"},
       "[1:2 4:3 ]"},
      {"Cyrillic, Unicode", 204, true, "\u0416\u0416 \u0416\u0443\u043A", {"\u0416\u0416", "\u0416\u0443\u043A"},
       "[1:2 4:3 ]"},
      {"Greek, 8-bit", 161, false, "\xC5\xEB\xEB\xDC\xE4\xE1", {"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"}, "[1:6 ]"},
      {"German, 8-bit", DEFAULT_CHARSET, false, "Gr\xF6\xDF" "e Gr\xF6\xDF", {"Gr\u00F6\u00DF" "e", "Gr\u00F6\u00DF"},
       "[7:4 ]"},
      {"German, Unicode", DEFAULT_CHARSET, true, "Gr\u00F6\u00DF" "e Gr\u00F6\u00DF",
       {"Gr\u00F6\u00DF" "e", "Gr\u00F6\u00DF"}, "[7:4 ]"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Integer styleNo = style_.TextStyles()->Count();
    TFontInfo* font = style_.TextStyles()->Add();
    font->Assign(style_.TextStyles()->GetItem(0));
    font->Charset = c.charset;
    font->Unicode = c.unicode;
    ed_->Clear();
    Data()->AddRawText(c.unicode ? RFWideStringToRawUnicode(Utf8ToWide(c.text)) : AnsiString(c.text), styleNo, 0);
    ed_->Format();
    speller_.heard.clear();
    thread_->Reset(ed_);
    thread_->Continue();
    ASSERT_TRUE(WaitChecked());
    EXPECT_EQ(c.heard, speller_.heard);
    EXPECT_EQ(c.marks, MarksOf(Data()));
  }
}

TEST_F(SpellingTest, GermanMisspellingsAreMarkedAndTypingIsCheckedAgain) {
  Data()->AddRawText("Das Haus ist sch\xF6n", 0, 0);
  Data()->AddRawText("Ein Fehlr und \xFC" "ber Gr\xFC\xDF" "e", Bold, 0);
  ed_->Format();
  Start();
  ASSERT_TRUE(WaitChecked());
  EXPECT_EQ("[][5:5 ]", Marks());
  // Typing: stop, change, continue from the changed place.
  thread_->Stop(false);
  Data()->SetCaretAt(0, 9, false);
  Data()->InsertText(" Hauss");
  thread_->SetBackTo(Data(), 0, 9);
  speller_.asked.clear();
  thread_->Continue();
  ASSERT_TRUE(WaitChecked());
  EXPECT_EQ("[10:5 ][5:5 ]", Marks());
  EXPECT_EQ((std::vector<std::string>{"Haus", "Hauss", "ist", "sch\xF6n"}), speller_.asked);  // from the word on
  // A hyperlink style that looks like an address has no words.
  style_.TextStyles()->GetItem(Bold)->Jump = true;
  thread_->Stop(true);
  Data()->GetItem(1)->ItemText = "www.exampel.de";
  Data()->GetItem(1)->StateFlags = 0;
  thread_->SetBackTo(Data(), 1, 0);
  thread_->Continue();
  ASSERT_TRUE(WaitChecked());
  EXPECT_EQ("[10:5 ][]", Marks());
}

TEST_F(SpellingTest, TheViewerWalksTableCellsInDocumentOrderAndClearingStopsIt) {
  RFThreadStartup();
  RFTableStartup();
  Data()->AddRawText("Ein Fehlr", 0, 0);
  auto* table = new TRFTableItemInfo(1, 2, Data());
  table->Rows->Cell(0, 0)->Clear();
  table->Rows->Cell(0, 0)->AddRawText("Haus Tisch", 0, 0);
  table->Rows->Cell(0, 1)->Clear();
  table->Rows->Cell(0, 1)->AddRawText("Stul gut", 0, 0);
  Data()->AddItem("", table);
  Data()->AddRawText("nachher Feler", 0, 0);
  ed_->Format();
  ed_->StartLiveSpelling();  // no OnSpellingCheck: nothing starts
  EXPECT_EQ(nullptr, ed_->SpellingThread());

  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  ed_->StartLiveSpelling();
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ((std::vector<std::string>{"Ein", "Fehlr", "Haus", "Tisch", "Stul", "gut", "nachher", "Feler"}),
            speller_.asked);
  EXPECT_EQ("[5:5 ][][9:5 ]", MarksOf(Data()));
  EXPECT_EQ("[]", MarksOf(table->Rows->Cell(0, 0)));
  EXPECT_EQ("[1:4 ]", MarksOf(table->Rows->Cell(0, 1)));

  // Starting again checks everything again from a clean slate.
  speller_.asked.clear();
  ed_->StartLiveSpelling();
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ(8u, speller_.asked.size());
  EXPECT_EQ("[1:4 ]", MarksOf(table->Rows->Cell(0, 1)));

  ed_->Clear();
  EXPECT_EQ(nullptr, ed_->SpellingThread());
  EXPECT_EQ("", MarksOf(Data()));
}

TEST_F(SpellingTest, TheThreadLeavesACellThatIsFreedOrKeptByUndo) {
  RFThreadStartup();
  RFTableStartup();
  auto* table = new TRFTableItemInfo(3, 1, Data());
  for (int r = 0; r < 3; ++r) {
    table->Rows->Cell(r, 0)->Clear();
    table->Rows->Cell(r, 0)->AddRawText("Haus", 0, 0);
  }
  Data()->AddItem("", table);
  ed_->Format();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  ed_->StartLiveSpelling();
  ASSERT_TRUE(WaitEditorChecked());
  auto* thread = dynamic_cast<TRFWordEnumThread*>(ed_->SpellingThread());
  ASSERT_NE(nullptr, thread);

  // Removed without undo the cell is freed at once; kept by undo it is detached.
  TList kept;
  TRFUndoInfo keeper;
  for (TRFUndoInfo* record : {static_cast<TRFUndoInfo*>(nullptr), &keeper}) {
    thread->CurData = table->Rows->Cell(1, 0);
    thread->ResetRequested = false;
    table->Rows->RemoveRows(1, 1, &kept, record);
    EXPECT_TRUE(thread->ResetRequested) << (record ? "kept by undo" : "freed");
  }
  thread->CurData = Data();
  table->Rows->RestoreRows(1, &kept);
}

TEST_F(SpellingTest, ACellOfAnUndoneTableComparesWithNothing) {
  RFThreadStartup();
  RFTableStartup();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  auto* table = new TRFTableItemInfo(2, 2, Data());
  ed_->InsertItem(table, "");
  ed_->StartLiveSpelling();
  ASSERT_TRUE(WaitEditorChecked());
  auto* thread = dynamic_cast<TRFWordEnumThread*>(ed_->SpellingThread());
  ASSERT_NE(nullptr, thread);
  ed_->Undo();  // the table goes to the redo list, its cells with it
  ASSERT_TRUE(WaitEditorChecked());
  // The walk stood in a cell when the table went: the caret's position is compared with the root instead.
  thread->CurData = table->Rows->Cell(0, 0);
  EXPECT_FALSE(thread->IsPositionChecked(Data(), 0));
  thread->CaretWordPending = true;
  EXPECT_NO_THROW(thread->CheckRestart(Data(), 0));
  EXPECT_EQ(thread->CurData, Data());
  thread->CurData = table->Rows->Cell(0, 0);
  thread->SetBackTo(Data(), 0, 1);
  EXPECT_NO_THROW(thread->ApplyPending());
  EXPECT_EQ(thread->CurData, Data());
}

TEST_F(SpellingTest, TheEditorStartsOnChangeAndChecksATypedWordWhenItEnds) {
  RFThreadStartup();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  Data()->AddRawText("Das Haus", 0, 0);
  ed_->Format();
  EXPECT_EQ(nullptr, ed_->SpellingThread());
  Data()->SetCaretAt(0, 9, false);
  Type(" ");  // the first change starts live spelling
  ASSERT_TRUE(WaitEditorChecked());
  Type("Fehlr");
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ("[]", MarksOf(Data()));  // the word under the caret waits
  Type(" ");
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ("[10:5 ]", MarksOf(Data()));
  Type("gut");
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ("[10:5 ]", MarksOf(Data()));  // flagged words stay while the item is checked again
  // Mending the flagged word takes its mark away; undoing the mend brings it back.
  Data()->SetCaretAt(0, 14, false);
  Type("e");
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ("[]", MarksOf(Data()));  // "Fehler"
  ed_->Undo();
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ("[10:5 ]", MarksOf(Data()));
  // Changes inside an open undo group leave the thread standing; the change that closes the group goes on.
  auto* t = dynamic_cast<TRFWordEnumThread*>(ed_->SpellingThread());
  ed_->SetUndoGroupMode(true);
  Data()->SetCaretAt(0, 1, false);
  ed_->InsertText("Zz");
  for (int i = 0; i < 10; ++i) CheckSynchronize(10);
  EXPECT_TRUE(t->State == 2 || t->Suspended());
  EXPECT_EQ("[]", MarksOf(Data()));
  ed_->SetUndoGroupMode(false);
  ed_->InsertText(" ");
  ASSERT_TRUE(WaitEditorChecked());
  EXPECT_EQ("[1:2 13:5 ]", MarksOf(Data()));
}

// BackSpace and Delete inside a word tell live spelling what went: a mark they touch goes and the item is
// checked again without asking about the marks it keeps; a deletion that touches none leaves the walk where
// it stood and the word at the caret waits until the caret leaves it. In a Unicode item the marks are
// positions in its ANSI text, where an emoji is one "?" and a letter with its combining mark one letter; the
// caret is in UTF-16 units. The marks at the end are those a fresh check of the final text gives.
TEST_F(SpellingTest, BackSpaceAndDeleteInsideAWordKeepTheOtherMarks) {
  RFThreadStartup();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  const Integer unicodeStyle = style_.TextStyles()->Count();
  TFontInfo* unicode = style_.TextStyles()->Add();
  unicode->Assign(style_.TextStyles()->GetItem(0));
  unicode->Unicode = true;
  using Words = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;  // UTF-8 for a Unicode item
    const char* marksBefore;
    int caret;
    UINT key;
    const char* marks;  // after the key
    Words asked;
    const char* marksLeft;  // after the caret left the word
    Words askedLeft;
    bool unicode = false;
  } cases[] = {
      {"BackSpace mends a word", "Das Hauss ist gut Stul", "[5:5 19:4 ]", 10, VK_BACK,  //
       "[18:4 ]", {"Das", "Haus", "ist", "gut"}, "[18:4 ]", {}},
      {"Delete mends a word", "Das Hauss ist gut Stul", "[5:5 19:4 ]", 9, VK_DELETE,  //
       "[18:4 ]", {"Das", "Haus", "ist", "gut"}, "[18:4 ]", {}},
      {"BackSpace spoils a word", "Das Tisch ist gut Stul", "[19:4 ]", 8, VK_BACK,  //
       "[18:4 ]", {}, "[18:4 5:4 ]", {"Das", "Tich", "ist", "gut"}},
      {"Delete spoils a word", "Das Tisch ist gut Stul", "[19:4 ]", 7, VK_DELETE,  //
       "[18:4 ]", {}, "[18:4 5:4 ]", {"Das", "Tich", "ist", "gut"}},
      {"BackSpace after an emoji before the misspelt word", "Das \U0001F600 ist Hauss gut", "[11:5 ]", 7, VK_BACK,
       "[10:5 ]", {}, "[10:5 ]", {"Das", "ist", "gut"}, true},
      {"Delete before an emoji before the misspelt word", "Das \U0001F600 ist Hauss gut", "[11:5 ]", 5, VK_DELETE,
       "[10:5 ]", {}, "[10:5 ]", {"Das", "ist", "gut"}, true},
      {"BackSpace after an emoji after the misspelt word", "Das Hauss \U0001F600 ist Stul", "[5:5 17:4 ]", 13,
       VK_BACK, "[5:5 16:4 ]", {}, "[5:5 16:4 ]", {"Das", "ist"}, true},
      {"BackSpace of a combining mark before the misspelt word", "Cafe\u0301 ist Hauss gut", "[10:5 ]", 6, VK_BACK,
       "[10:5 ]", {}, "[10:5 1:4 ]", {"Cafe", "ist", "gut"}, true},
      {"BackSpace of a combining mark after the misspelt word", "Das Hauss Cafe\u0301 Stul", "[5:5 16:4 ]", 16,
       VK_BACK, "[5:5 16:4 ]", {}, "[5:5 16:4 11:4 ]", {"Das", "Cafe"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_->Clear();
    if (c.unicode) Data()->AddRawText(RFWideStringToRawUnicode(Utf8ToWide(c.text)), unicodeStyle, 0);
    else Data()->AddRawText(c.text, 0, 0);
    ed_->Format();
    ed_->StartLiveSpelling();
    ASSERT_TRUE(WaitEditorChecked());
    ASSERT_EQ(c.marksBefore, MarksOf(Data()));
    Data()->SetCaretAt(0, c.caret, false);
    speller_.asked.clear();
    Press(c.key);
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(c.marks, MarksOf(Data()));
    EXPECT_EQ(c.asked, speller_.asked);
    speller_.asked.clear();
    Press(VK_END);
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(c.marksLeft, MarksOf(Data()));
    EXPECT_EQ(c.askedLeft, speller_.asked);
    const std::set<std::string> left = MarkSet();
    ed_->StartLiveSpelling();
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(left, MarkSet());
  }
}

// An edit in an item the walk has not come to again: the item's marks of the earlier walk are not kept, the
// walk checks it afresh when it gets there.
TEST_F(SpellingTest, AnItemTheWalkHasNotReachedIsCheckedAfreshAfterAKey) {
  RFThreadStartup();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  struct Case {
    const char* name;
    int caret;
    UINT key;
    const char* text;
    const char* marks;
  } cases[] = {
      {"BackSpace", 10, VK_BACK, "", "[5:5 ][18:4 ]"},
      {"Delete", 9, VK_DELETE, "", "[5:5 ][18:4 ]"},
      {"a letter", 5, 'X', "x", "[5:5 ][5:6 20:4 ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_->Clear();
    Data()->AddRawText("Ein Fehlr", 0, 0);
    Data()->AddRawText("Das Hauss ist gut Stul", 0, 0);
    ed_->Format();
    ed_->StartLiveSpelling();
    ASSERT_TRUE(WaitEditorChecked());
    ASSERT_EQ("[5:5 ][5:5 19:4 ]", MarksOf(Data()));
    // The walk went back to the first paragraph (as after an edit there) and has not come further.
    auto* thread = dynamic_cast<TRFWordEnumThread*>(ed_->SpellingThread());
    thread->ItemNo = 0;
    Data()->SetCaretAt(1, c.caret, false);
    Press(c.key, c.text);
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(c.marks, MarksOf(Data()));
  }
}

// A word held back while typing is checked as soon as the selection moves away: by a click elsewhere,
// SelectAll or SetSelectionBounds.
TEST_F(SpellingTest, AWordLeftByTheSelectionIsChecked) {
  RFThreadStartup();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  Data()->AddRawText("Das Haus", 0, 0);
  Data()->AddRawText("ist gut", 0, 0);
  ed_->Format();
  ed_->SetFocus();
  Application->ProcessMessages();
  const TRFDrawLineInfo* second = Data()->DrawItems()->GetItems(1);
  const LPARAM elsewhere = MAKELPARAM(second->Left + 2, second->Top + second->Height / 2 - Data()->GetVOffs());
  struct Case {
    const char* name;
    std::function<void()> leave;
    const char* marks;
  } cases[] = {
      {"a click elsewhere",
       [&] {
         static_cast<TControl*>(ed_)->Perform(WM_LBUTTONDOWN, MK_LBUTTON, elsewhere);
         static_cast<TControl*>(ed_)->Perform(WM_LBUTTONUP, 0, elsewhere);
       },
       "[10:3 ][]"},
      {"SelectAll", [&] { ed_->SelectAll(); }, "[10:3 14:3 ][]"},
      {"SetSelectionBounds", [&] { Data()->SetSelectionBounds(1, 1, 1, 4); }, "[10:3 14:3 18:3 ][]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->SetCaretAt(0, Data()->ItemLength(0) + 1, false);
    Type(" ");
    ASSERT_TRUE(WaitEditorChecked());
    const std::string before = MarksOf(Data());
    Type("Wrd");
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(before, MarksOf(Data())) << "the word under the caret waits";
    c.leave();
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(c.marks, MarksOf(Data()));
  }
}

// Words typed by keys into table cells and into the text around the table, in a seeded random order, are
// flagged as a fresh check of the same document flags them: while the cell editor is open, after it closes
// and after later changes elsewhere; words in the cells from the start are flagged too.
TEST_F(SpellingTest, WordsTypedIntoCellsAreFlaggedAsAFreshCheckFlagsThem) {
  RFThreadStartup();
  RFTableStartup();
  Data()->AddRawText("Vorher Fehlr", 0, 0);
  auto* table = new TRFTableItemInfo(2, 2, Data());
  const char* cellTexts[] = {"Haus", "Tisch Stul", "gut", "Feler"};
  for (int k = 0; k < 4; ++k) {
    table->Rows->Cell(k / 2, k % 2)->Clear();
    table->Rows->Cell(k / 2, k % 2)->AddRawText(cellTexts[k], 0, 0);
  }
  Data()->AddItem("", table);
  Data()->AddRawText("nachher", 0, 0);
  ed_->Format();
  ed_->OnSpellingCheck = TRFSpellingCheckEvent(&speller_, &GermanSpeller::Check);
  ed_->StartLiveSpelling();
  ASSERT_TRUE(WaitEditorChecked());
  ASSERT_EQ(MisspeltWords(Data()), "|Fehlr ||Stul ||Feler |");

  const char* words[] = {"Haus", "Fehlr", "gut", "Stul", "Tisch", "Gartn", "Feler", "Baum"};
  std::mt19937 random(6);  // a misspelt word into every cell and the text, the text after a cell twice
  for (int step = 0; step < 12; ++step) {
    const int target = static_cast<int>(random() % 5);  // a cell, or 4: the text after the table
    const std::string typed = std::string(" ") + words[random() % 8] + " ";
    SCOPED_TRACE("step " + std::to_string(step) + ": \"" + typed + "\" into " +
                 (target < 4 ? "cell " + std::to_string(target) : std::string("the text after the table")));
    HWND window = ed_->Handle();
    if (target < 4) {
      TRFTableInplaceEdit* editor = table->CellEditor;
      if (!editor || editor->Row != target / 2 || editor->Col != target % 2) {
        table->StartEditingCell(target / 2, target % 2, true);  // the caret at the start of the cell
        ASSERT_TRUE(table->CellEditor);
        PressKeys(table->CellEditor->Handle(), VK_END, {VK_CONTROL});
      }
      window = table->CellEditor->Handle();
    } else {
      table->DestroyInplaceEditor(true);
      Data()->SetCaretAt(2, Data()->ItemLength(2) + 1, false);
    }
    TypeKeys(window, typed.c_str());
    ASSERT_TRUE(WaitEditorChecked());
    EXPECT_EQ(MisspeltWords(Data()), FreshlyCheckedWords());
  }
}

}  // namespace
}  // namespace qz::test
