// The live-spelling thread: how it cuts words, German misspellings found through Hunspell, and typing
// while the thread checks.
#include "EditFixture.h"

#include "platform/rtl/Cp1252.h"
#include "richtext/view/edit/RFThread.h"
#include "richtext/view/format/RFWordPaint.h"

#include <hunspell.hxx>

#include <chrono>

namespace qz::test {
namespace {

// Answers the spelling question on the spelling thread; the Hunspell object is used only there.
struct GermanSpeller : TObject {
  Hunspell hunspell{QZ_HUNSPELL_DICTIONARY ".aff", QZ_HUNSPELL_DICTIONARY ".dic"};
  std::vector<std::string> asked;  // read by the test only while the thread stands still
  void Check(TCustomRichFlow*, const AnsiString& word, Integer, bool& misspelled) {
    asked.push_back(word);
    misspelled = !hunspell.spell(AnsiToUtf8(word));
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
  void Start() {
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
  GermanSpeller speller_;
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

}  // namespace
}  // namespace qz::test
