/*
 * Draws the misspelling underline straight onto a small bitmap, without a document, and checks its
 * colour, its rows, its width and that the canvas pen comes back unchanged.
 */
#include "richtext/view/format/RFWordPaint.h"

#include "platform/controls/Graphics.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(WordPaint, MisspellZigzagAlongTheBottom) {
  struct Case {
    int left, right;
    // Both ends are inked, so 10 to 13 gives 4 columns and 10 to 30 gives 21, while a width of one
    // pixel draws nothing.
    int inked;  // columns with red pixels in the bottom three rows
  } cases[] = {{10, 11, 0}, {10, 13, 4}, {10, 30, 21}};
  for (Case c : cases) {
    TBitmap b;
    b.SetSize(40, 20);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect{0, 0, 40, 20});
    // Colour and width differ from a plain red underline, so a pen left changed shows up below.
    b.Canvas()->Pen()->SetColor(clBlue);
    b.Canvas()->Pen()->SetWidth(3);
    TRFWordMisspellPainter painter(1, 4);
    painter.Draw(b.Canvas(), nullptr, 0, TRect{c.left, 5, c.right, 15}, nullptr);
    int inked = 0;
    for (int x = 0; x < 40; ++x) {
      bool red = false;
      for (int y = 0; y < 20; ++y) {
        const TColor p = b.Canvas()->Pixels(x, y);
        if (p == clRed) {
          red = true;
          EXPECT_GE(y, 13);
          EXPECT_LE(y, 15);
        }
      }
      inked += red;
    }
    EXPECT_NEAR(inked, c.inked, 1) << c.left << ".." << c.right;
    EXPECT_EQ(b.Canvas()->Pen()->Color(), clBlue);
    EXPECT_EQ(b.Canvas()->Pen()->Width(), 3);
  }
}

}  // namespace
}  // namespace qz
