// A grid of the given size on a borderless 1024 x 768 form, off screen, for the grid benchmarks.
#pragma once

#include "platform/controls/Forms.h"

#include <cstdlib>

namespace qz::bench {

constexpr int kWidth = 1024, kHeight = 768;

template <class TGrid>
struct TGridForm {
  TOwned<TForm> form;
  TGrid* grid = nullptr;
};

template <class TGrid>
TGridForm<TGrid> MakeOffscreenGrid(int cols, int rows) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  InitGui();
  TGridForm<TGrid> f;
  f.form.reset(TForm::CreateNew(nullptr));
  f.form->SetBorderStyle(bsNone);
  f.form->SetClientSize(kWidth, kHeight);
  f.grid = new TGrid(f.form.get());
  f.grid->SetColCount(cols);
  f.grid->SetRowCount(rows);
  f.grid->SetBounds(0, 0, kWidth, kHeight);
  return f;
}

}  // namespace qz::bench
