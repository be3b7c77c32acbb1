// One frame of a 600 x 400 form: 200 small controls, each a filled rectangle, a 3D edge and a caption.
#include "platform/gui/Gdi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace qz;

class Frame {
 public:
  Frame() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(600, 400, 1, 32, nullptr);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    font_ = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    oldFont_ = SelectObject(dc_, font_);
    for (int i = 0; i < 200; ++i) captions_.push_back("Feld " + std::to_string(i) + " &Wert");
  }
  ~Frame() {
    // The old font and bitmap go back into the device context first, because GDI objects should
    // not be deleted while they are selected.
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldBitmap_);
    DeleteObject(font_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  void Paint() {
    RECT all{0, 0, 600, 400};
    FillRect(dc_, &all, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc_, TRANSPARENT);
    for (int i = 0; i < 200; ++i) {
      // Ten columns of 60 and twenty rows of 20 fill the 600 x 400 frame exactly: control 57
      // starts at x 420, y 100, and its rectangle is inset by one pixel on each side.
      const int x = (i % 10) * 60, y = (i / 10) * 20;
      RECT r{x + 1, y + 1, x + 59, y + 19};
      FillRect(dc_, &r, GetSysColorBrush(i % 2 ? COLOR_WINDOW : COLOR_INFOBK));
      // BF_ADJUST shrinks r to the area inside the edge, so the caption drawn next is centred and
      // cut off within it.
      DrawEdge(dc_, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      DrawText(dc_, captions_[i].c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HFONT font_;
  HGDIOBJ oldBitmap_, oldFont_;
  std::vector<std::string> captions_;
};

void BM_PaintFrame(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) frame.Paint();
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);

}  // namespace
