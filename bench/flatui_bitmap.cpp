// The 24-bit bitmap's smooth stretch beside Qt's smooth scaling, its table effects beside a plain byte loop
// over the same pixels, and painting a flat button beside the platform's push button.
#include "bench/SideBySide.h"
#include "flatui/FcBitmap.h"
#include "flatui/FlatButton.h"
#include "platform/controls/StdCtrls.h"

#include <QImage>

#include <cstdlib>

namespace {

using namespace qz;

constexpr int kWidth = 1024, kHeight = 768;

// A picture with a gradient in every channel.
void Fill(TfcBitmap& b) {
  b.SetSize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  }
}

void BM_SmoothStretch_FcBitmap(benchmark::State& state) {
  TfcBitmap source, dest;
  Fill(source);
  dest.SetSize(640, 480);
  for (auto _ : state) {
    source.SmoothStretchInto(dest);
    benchmark::DoNotOptimize(dest.ScanLine(479)[0]);
  }
}
BENCHMARK(BM_SmoothStretch_FcBitmap)->Unit(benchmark::kMillisecond);

void BM_SmoothStretch_QImage(benchmark::State& state) {
  TfcBitmap source;
  Fill(source);
  const QImage image(source.ScanLine(0), kWidth, kHeight, source.Stride(), QImage::Format_BGR888);
  for (auto _ : state) {
    QImage scaled = image.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(scaled.constBits());
  }
}
BENCHMARK(BM_SmoothStretch_QImage)->Unit(benchmark::kMillisecond);

// Runs `effect` on the gradient picture, again and again.
template <class Effect>
void RunEffect(benchmark::State& state, Effect effect) {
  TfcBitmap b;
  Fill(b);
  for (auto _ : state) {
    effect(b);
    benchmark::DoNotOptimize(b.ScanLine(0)[0]);
  }
}

// Every row of the picture through `row`, the plain loop of the floor.
template <class Row>
void EachRow(TfcBitmap& b, Row row) {
  for (int y = 0; y < kHeight; ++y) row(b.ScanLine(y));
}

void BM_Grayscale_FcBitmap(benchmark::State& state) {
  RunEffect(state, [](TfcBitmap& b) { b.Grayscale(); });
}
BENCHMARK(BM_Grayscale_FcBitmap)->Unit(benchmark::kMicrosecond);

void BM_Grayscale_Loop(benchmark::State& state) {
  RunEffect(state, [](TfcBitmap& b) {
    EachRow(b, [](std::uint8_t* p) {
      for (int x = 0; x < kWidth; ++x, p += 3) p[0] = p[1] = p[2] = static_cast<std::uint8_t>(p[0] / 3 + p[1] / 3 + p[2] / 3);
    });
  });
}
BENCHMARK(BM_Grayscale_Loop)->Unit(benchmark::kMicrosecond);

void BM_Lightness_FcBitmap(benchmark::State& state) {
  RunEffect(state, [](TfcBitmap& b) { b.Lightness(90); });
}
BENCHMARK(BM_Lightness_FcBitmap)->Unit(benchmark::kMicrosecond);

void BM_Lightness_Loop(benchmark::State& state) {
  RunEffect(state, [](TfcBitmap& b) {
    EachRow(b, [](std::uint8_t* p) {
      for (int i = 0; i < kWidth * 3; ++i) p[i] = static_cast<std::uint8_t>(p[i] + ((90 * (255 - p[i])) >> 8));
    });
  });
}
BENCHMARK(BM_Lightness_Loop)->Unit(benchmark::kMicrosecond);

// Paints a 100 x 25 button of the class into a bitmap, again and again.
template <class Button>
void PaintButton(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitGui();
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  auto* button = new Button(form.get());
  button->SetParent(form.get());
  button->SetBounds(0, 0, 100, 25);
  button->SetCaption("&Abbrechen");
  TBitmap bitmap;
  bitmap.SetSize(100, 25);
  for (auto _ : state) {
    button->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(50, 12));
  }
}

void BM_Paint_FlatButton(benchmark::State& state) { PaintButton<TFlatButton>(state); }
BENCHMARK(BM_Paint_FlatButton)->Unit(benchmark::kMicrosecond);

void BM_Paint_TButton(benchmark::State& state) { PaintButton<TButton>(state); }
BENCHMARK(BM_Paint_TButton)->Unit(benchmark::kMicrosecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_SmoothStretch_FcBitmap", "BM_SmoothStretch_QImage", "", false},
                           {"BM_Grayscale_FcBitmap", "BM_Grayscale_Loop", "", true},
                           {"BM_Lightness_FcBitmap", "BM_Lightness_Loop", "", true},
                           {"BM_Paint_FlatButton", "BM_Paint_TButton", "", true})
