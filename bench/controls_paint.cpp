// Painting a 600 x 400 form with 200 child controls (100 graphic labels, 100 windowed panels): off screen
// into a bitmap, and through the windows' own WM_PAINT handling.
#include "platform/controls/Forms.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

using namespace qz;

// Times one full repaint of a form in two ways. Both benchmarks get their form from MakeForm,
// which places a text-drawing control or a filled, raised one in each cell of a 20 by 10 grid. One
// then draws the form into a bitmap with PaintTo, while the other shows it and has RedrawWindow
// repaint it with its child windows. Building and showing the form stay outside the timed loops.
class TBenchLabel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

 protected:
  void Paint() override {
    TRect r = ClientRect();
    Canvas()->Font()->Assign(Font());
    Canvas()->Brush()->SetStyle(bsClear);
    AnsiString text = Caption();
    DrawText(Canvas()->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
};

class TBenchPanel : public TCustomControl {
 public:
  explicit TBenchPanel(TComponent* owner) : TCustomControl(owner) { SetColor(clBtnFace); }

 protected:
  void Paint() override {
    TRect r = ClientRect();
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
    DrawEdge(Canvas()->Handle(), &r, EDGE_RAISED, BF_RECT);
  }
};

TForm* MakeForm() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitGui();
  TForm* form = TForm::CreateNew(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetClientSize(600, 400);
  for (int i = 0; i < 200; ++i) {
    // The column is i % 20 and the row i / 20, so i = 45 gives left 150 and top 80. The cells fill
    // 600 x 400 exactly, and the inset of one pixel per side leaves each control 28 x 38.
    TRect cell = Bounds((i % 20) * 30, (i / 20) * 40, 30, 40);
    TControl* c = i % 2 ? static_cast<TControl*>(new TBenchPanel(form)) : new TBenchLabel(form);
    c->SetBoundsRect(Rect(cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1));
    c->SetCaption("F" + std::to_string(i));
    c->SetParent(form);
  }
  return form;
}

void BM_PaintOffScreen(benchmark::State& state) {
  TOwned<TForm> form(MakeForm());
  TBitmap bitmap;
  bitmap.SetPixelFormat(pfDevice);
  bitmap.SetSize(600, 400);
  for (auto _ : state) {
    form->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(599, 399));
  }
}
BENCHMARK(BM_PaintOffScreen)->Unit(benchmark::kMillisecond);

void BM_PaintWindows(benchmark::State& state) {
  TOwned<TForm> form(MakeForm());
  form->Show();
  for (auto _ : state) {
    // RDW_UPDATENOW has the painting done before the call returns. Without it the windows would
    // only be marked invalid and the painting could fall outside the iteration.
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}
BENCHMARK(BM_PaintWindows)->Unit(benchmark::kMillisecond);

}  // namespace
