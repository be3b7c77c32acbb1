// Repainting one screen of the rich text viewer (800 x 600, in the middle of a 12,000-paragraph document):
// background and text through the off-screen buffer (goal: under 5 ms). Scrolling a 10,000-paragraph
// document page by page with a raising checkpoint on every paragraph and the checkpoint event on, beside the
// same scroll without checkpoints (goal: within 1.5x).
#include "SideBySide.h"

#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qz {
namespace {

constexpr int kParagraphs = 12000;

std::string Paragraph(int n) {
  static const char* words[] = {"Rechnung", "the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog",
                                "Angebot", "painting", "of", "paragraphs"};
  std::string s;
  for (int i = 0; i < 30 + n % 20; ++i) s += std::string(i ? " " : "") + words[(n * 7 + i * 3) % 14];
  return s;
}

// A viewer of 800 x 600 on a shown form.
struct TViewerForm {
  TViewerForm() : style(nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGui();
    RFRegisterItemClasses();
    style.TextStyles()->GetItem(0)->FontName = "Arial";
    form.reset(TForm::CreateNew(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetClientSize(800, 600);
    viewer = new TCustomRichFlow(form.get());
    viewer->SetParent(form.get());
    viewer->SetBounds(0, 0, 800, 600);
    viewer->SetStyle(&style);
    form->Show();
  }
  ~TViewerForm() { viewer->Clear(); }
  TRFStyle style;
  TOwned<TForm> form;
  TCustomRichFlow* viewer = nullptr;
};

void BM_Repaint_Screen(benchmark::State& state) {
  TViewerForm f;
  for (int i = 0; i < kParagraphs; ++i) f.viewer->AddTextNL(Paragraph(i), 0, 0, 0);
  f.viewer->Format();
  f.viewer->SetVScrollPos(f.viewer->YSize() / 2);
  TBitmap bitmap;
  bitmap.SetSize(800, 600);
  for (auto _ : state) {
    f.viewer->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(400, 300));
  }
}
BENCHMARK(BM_Repaint_Screen)->Unit(benchmark::kMillisecond);

// One page down per iteration (back to the top at the end), repainted; with checkpoints every paragraph
// has one and the section at the top is reported.
void Scroll(benchmark::State& state, bool checkpoints) {
  constexpr int kScrollParagraphs = 10000;
  TViewerForm f;
  int reported = 0;
  for (int i = 0; i < kScrollParagraphs; ++i) {
    if (checkpoints) f.viewer->RFData()->AddNamedCheckpoint("p" + std::to_string(i), true, {});
    f.viewer->AddTextNL(Paragraph(i), 0, 0, 0);
  }
  if (checkpoints) {
    f.viewer->CheckpointEventMode = 1;
    f.viewer->OnCheckpointVisible = [&reported](TCustomRichFlow*, TRFCPInfo*) { ++reported; };
  }
  f.viewer->Format();
  const Integer last = f.viewer->YSize() - f.viewer->VScrollPage();
  Integer pos = 0;
  for (auto _ : state) {
    pos = pos >= last ? 0 : std::min(pos + f.viewer->VScrollPage(), last);
    f.viewer->SetVPos(pos, true);
    f.viewer->Update();
  }
  if (checkpoints && reported == 0) state.SkipWithError("no checkpoint reported");
}

void BM_Scroll_Checkpoints(benchmark::State& state) { Scroll(state, true); }
void BM_Scroll_Plain(benchmark::State& state) { Scroll(state, false); }
BENCHMARK(BM_Scroll_Checkpoints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll_Plain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Scroll_Checkpoints", "BM_Scroll_Plain"})
