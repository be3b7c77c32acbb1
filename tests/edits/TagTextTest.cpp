// The slash-tag text drawer: runs, tag mode, line breaks, pictures and the font it leaves behind.
#include "edits/IEditTools.h"
#include "platform/controls/ImgList.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

class TagTextTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    bmp_.SetPixelFormat(pf24bit);
    bmp_.SetSize(200, 60);
    bmp_.Canvas()->Brush()->SetColor(clWhite);
    bmp_.Canvas()->FillRect(TRect{0, 0, 200, 60});
  }
  TCanvas* C() { return bmp_.Canvas(); }
  int W(const AnsiString& s) { return C()->TextWidth(s); }
  int H() { return C()->TextHeight("Wg"); }
  TPoint Measure(const char* text, TImageList* images = nullptr, TRect rect = TRect{0, 0, 200, 60}) {
    TPoint extent;
    DrawTaggedText(C(), text, rect, 0, DT_SINGLELINE, images, extent);
    return extent;
  }
  TBitmap bmp_;
};

TEST_F(TagTextTest, MeasuresRunsTagsAndLines) {
  const int h = H();
  const struct {
    const char* text;
    int width, height;
  } cases[] = {
      {"x/{/b/}y", W("x/by"), h},     // tags off: "/b" is text
      {"/q", W("/q"), h},             // not a tag letter
      {"ab/", W("ab/"), h},           // a slash at the end
      {"one/#two", W("one"), 2 * h},  // "one" is wider than "two" in any font here
      {"one\r\ntwo", W("one"), 2 * h},
      {"one\n\ntwo", W("one"), 2 * h},  // the empty line counts 0
      {"\rab", W("ab"), h},             // a CR on an empty line is ignored
      {"/ow{10}x", W("x") + 10, h},
      {"a/oW{a}b", W("b"), h},
      {"/c{noColour}x", W("x"), h},
      {"/cx", W("/cx"), h},  // a parameter tag without braces is text
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const TPoint e = Measure(c.text);
    EXPECT_EQ(e.x, c.width) << c.text;
    EXPECT_EQ(e.y, c.height) << c.text;
  }
  EXPECT_EQ(Measure("abc", nullptr, TRect{7, 3, 200, 60}).x, W("abc") + 7);
  TPoint e{5, 5};
  DrawTaggedText(C(), nullptr, TRect{0, 0, 10, 10}, 1, 0, nullptr, e);
  EXPECT_EQ(e.x, 0);
  EXPECT_EQ(e.y, 0);
}

TEST_F(TagTextTest, StylesSwitchPerRunAndStayOnTheCanvas) {
  const int plain = W("a") + W("c");
  C()->Font()->SetStyle(TFontStyles{fsBold});
  const int bold = W("bbbbbbbbbb");
  C()->Font()->SetStyle(TFontStyles{});
  EXPECT_EQ(Measure("a/bbbbbbbbbbb/b0c").x, plain + bold);
  EXPECT_TRUE(C()->Font()->Style().Empty());

  const int size = C()->Font()->Size();
  TPoint e;
  DrawTaggedText(C(), "/b/c{clRed}/s{+4}x/i/ipy", TRect{0, 0, 200, 60}, 1, 0, nullptr, e);
  EXPECT_TRUE(C()->Font()->Style().Contains(fsBold));
  EXPECT_TRUE(C()->Font()->Style().Contains(fsItalic));  // a picture letter without braces: italic, then text
  EXPECT_EQ(C()->Font()->Color(), clRed);
  EXPECT_EQ(C()->Font()->Size(), size + 4);
  DrawTaggedText(C(), "/s{20}/s{0}/f{Courier}/f0/s/i0x", TRect{0, 0, 200, 60}, 1, 0, nullptr, e);
  EXPECT_EQ(C()->Font()->Size(), size + 4);  // the size this call started with
  EXPECT_EQ(C()->Font()->Name(), "Tahoma");
  EXPECT_TRUE(C()->Font()->Style().Contains(fsStrikeOut));
  EXPECT_FALSE(C()->Font()->Style().Contains(fsItalic));
}

TEST_F(TagTextTest, PicturesComeFromTheImageListOrTheResources) {
  TImageList images(nullptr);
  TBitmap red;
  red.SetPixelFormat(pf24bit);
  red.SetSize(16, 16);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 16, 16});
  for (int i = 0; i < 4; ++i) images.Add(&red, nullptr);
  // Image 3 is 16 wide; with no list "3" names a resource, which there is not: nothing, no room.
  EXPECT_EQ(Measure("/ip{3}", &images).x, 16);
  EXPECT_EQ(Measure("/ip{3}").x, 0);
  EXPECT_EQ(Measure("/im{9}", &images).x, 0);
  // The p picture raises the line to its height; m does not.
  EXPECT_EQ(Measure("/ip{0}", &images).y, std::max(16, H()));
  EXPECT_EQ(Measure("/im{0}", &images).y, 0);

  TPoint e;
  C()->Brush()->SetColor(clWhite);
  DrawTaggedText(C(), "/ip{1}/in{2}", TRect{10, 10, 200, 60}, 1, 0, &images, e);
  EXPECT_EQ(GetPixel(C()->Handle(), 15, 15), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(C()->Handle(), 31, 15), RGB(0, 255, 255));  // inverted
  EXPECT_EQ(GetPixel(C()->Handle(), 9, 9), RGB(255, 255, 255));
  // A rule in the given colour at the position's top, from its left to the right edge.
  DrawTaggedText(C(), "/l{clBlue}", TRect{0, 50, 200, 60}, 1, 0, nullptr, e);
  EXPECT_EQ(GetPixel(C()->Handle(), 100, 50), RGB(0, 0, 255));
}

TEST_F(TagTextTest, DrawingDropsRunsPastTheRightEdge) {
  TPoint e;
  DrawTaggedText(C(), "/ow{50}xxxx", TRect{0, 0, 40, 30}, 1, 0, nullptr, e);
  EXPECT_EQ(e.x, 50);  // the run took no width
  for (int x = 0; x < 200; ++x) ASSERT_EQ(GetPixel(C()->Handle(), x, 5), RGB(255, 255, 255)) << x;
}

}  // namespace
}  // namespace qz::edittest
