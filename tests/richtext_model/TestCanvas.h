// A white bitmap to draw on in the pixel tests of the rich text model.
#pragma once

#include "platform/controls/Graphics.h"

#include <memory>

namespace qz::test {

inline std::unique_ptr<TBitmap> WhiteBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(clWhite);
  b->Canvas()->FillRect(TRect{0, 0, w, h});
  return b;
}

}  // namespace qz::test
