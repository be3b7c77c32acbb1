// Keys in the middle of a paragraph of 128,000 characters with blanks while live spelling marks words, and in a
// short paragraph after it: a typed letter beside BackSpace and Delete, each timed in main-thread CPU time from
// the key to idle (the spelling thread done and every message served), median of ten. Goal: BackSpace and
// Delete at most 2× the letter in the same paragraph.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/RichEditorOnForm.h"
#include "bench/SideBySide.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/edit/RFEdit.h"
#include "richtext/view/edit/RFThread.h"

namespace qz {
namespace {

constexpr std::size_t kLength = 128000;
constexpr int kWidth = 600;
// Off screen, set before anything starts the GUI.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

// Words of a German text, every third of them misspelt.
const char* const kWords[] = {"Rechnung", "Angebot", "Fehlr", "Werkstatt", "Handwerker", "Stul",
                              "Heizung",  "Montage", "Tich",  "Arbeit",    "Material",   "Leistng"};

bool Misspelt(const AnsiString& word) {
  return word == "Fehlr" || word == "Stul" || word == "Tich" || word == "Leistng";
}

AnsiString Paragraph() {
  AnsiString s;
  for (std::size_t n = 0; s.size() < kLength; ++n) s += AnsiString(n ? " " : "") + kWords[n % 12];
  s.resize(kLength);
  return s;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Where the keys go: the long paragraph's middle, or a short paragraph after it.
enum class TWhere { LongParagraph, ShortAfterLong };

struct TEditor : bench::TRichEditorOnForm {
  int item = 0, caret = 0;  // the caret: inside "Rechnung" after "Rech"
  explicit TEditor(TWhere where) : TRichEditorOnForm(kWidth) {
    RFThreadStartup();
    style.UseSound = false;
    editor->OnSpellingCheck = [](TCustomRichFlow*, const AnsiString& word, Integer, bool& misspelt) {
      misspelt = Misspelt(word);
    };
    const AnsiString text = Paragraph();
    editor->EditData()->AddRawText(text, 0, 0);
    caret = static_cast<int>(text.find(" Rechnung ", kLength / 2)) + 6;  // 1-based: after " Rech"
    if (where == TWhere::ShortAfterLong) {
      editor->EditData()->AddRawText("Die Rechnung kommt morgen", 0, 0);
      item = 1;
      caret = 9;
    }
    editor->Format();
    form->Show();
    editor->SetFocus();
    editor->EditData()->SetCaretAt(item, caret, true);
    editor->StartLiveSpelling();
    Idle();
  }

  // Serves messages and the spelling thread's calls until the thread has checked the document.
  void Idle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      Application->ProcessMessages();
      CheckSynchronize(5);
      auto* t = dynamic_cast<TRFWordEnumThread*>(editor->SpellingThread());
      if (!t || (t->Suspended() && t->State == 0 && !t->Delayed)) {
        Application->ProcessMessages();
        return;
      }
    }
    throw std::runtime_error("live spelling never came to rest");
  }
  void Key(UINT vk, const AnsiString& text = {}) {
    SimulateKey(editor->Handle(), vk, true, text);
    SimulateKey(editor->Handle(), vk, false);
  }
  // Main-thread seconds of the key until idle.
  double TimedKey(UINT vk, const AnsiString& text = {}) {
    const double start = ThreadCpuSeconds();
    Key(vk, text);
    Idle();
    return ThreadCpuSeconds() - start;
  }
  void UntimedKey(UINT vk, const AnsiString& text = {}) {
    Key(vk, text);
    Idle();
  }
  AnsiString CharAt(int offs) { return editor->EditData()->GetItem(item)->ItemText.substr(offs - 1, 1); }
};

void Timed(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Iterations(3)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

// Each key's change is taken back by keys outside the timing, so every iteration starts alike.
void Letter(benchmark::State& state, TWhere where) {
  TEditor e(where);
  for (auto _ : state) {
    state.SetIterationTime(e.TimedKey('E', "e"));
    e.UntimedKey(VK_BACK);
  }
}

void BackSpace(benchmark::State& state, TWhere where) {
  TEditor e(where);
  for (auto _ : state) {
    const AnsiString gone = e.CharAt(e.caret - 1);
    state.SetIterationTime(e.TimedKey(VK_BACK));
    e.UntimedKey('H', gone);
  }
}

void Delete(benchmark::State& state, TWhere where) {
  TEditor e(where);
  for (auto _ : state) {
    const AnsiString gone = e.CharAt(e.caret);
    state.SetIterationTime(e.TimedKey(VK_DELETE));
    e.UntimedKey('N', gone);
    e.UntimedKey(VK_LEFT);
  }
}

void BM_Letter(benchmark::State& state) { Letter(state, TWhere::LongParagraph); }
void BM_BackSpace(benchmark::State& state) { BackSpace(state, TWhere::LongParagraph); }
void BM_Delete(benchmark::State& state) { Delete(state, TWhere::LongParagraph); }
void BM_ShortAfterLong_Letter(benchmark::State& state) { Letter(state, TWhere::ShortAfterLong); }
void BM_ShortAfterLong_BackSpace(benchmark::State& state) { BackSpace(state, TWhere::ShortAfterLong); }
void BM_ShortAfterLong_Delete(benchmark::State& state) { Delete(state, TWhere::ShortAfterLong); }
BENCHMARK(BM_Letter)->Apply(Timed);
BENCHMARK(BM_BackSpace)->Apply(Timed);
BENCHMARK(BM_Delete)->Apply(Timed);
BENCHMARK(BM_ShortAfterLong_Letter)->Apply(Timed);
BENCHMARK(BM_ShortAfterLong_BackSpace)->Apply(Timed);
BENCHMARK(BM_ShortAfterLong_Delete)->Apply(Timed);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_BackSpace", "BM_Letter", ""}, {"BM_Delete", "BM_Letter", ""},
                           {"BM_ShortAfterLong_BackSpace", "BM_ShortAfterLong_Letter", ""},
                           {"BM_ShortAfterLong_Delete", "BM_ShortAfterLong_Letter", ""})
