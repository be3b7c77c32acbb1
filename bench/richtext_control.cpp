// Repainting one screen of the rich text viewer (800 x 600, in the middle of a 12,000-paragraph document):
// background and text through the off-screen buffer (goal: under 5 ms).
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/control/RichFlow.h"

#include <benchmark/benchmark.h>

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

void BM_Repaint_Screen(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitGui();
  RFRegisterItemClasses();
  TRFStyle style(nullptr);
  style.TextStyles()->GetItem(0)->FontName = "Arial";
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBorderStyle(bsNone);
  form->SetClientSize(800, 600);
  auto* viewer = new TCustomRichFlow(form.get());
  viewer->SetParent(form.get());
  viewer->SetBounds(0, 0, 800, 600);
  viewer->SetStyle(&style);
  form->Show();
  for (int i = 0; i < kParagraphs; ++i) viewer->AddTextNL(Paragraph(i), 0, 0, 0);
  viewer->Format();
  viewer->SetVScrollPos(viewer->YSize() / 2);
  TBitmap bitmap;
  bitmap.SetSize(800, 600);
  for (auto _ : state) {
    viewer->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(400, 300));
  }
  viewer->Clear();
}
BENCHMARK(BM_Repaint_Screen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz
