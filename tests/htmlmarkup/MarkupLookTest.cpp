// Renderings on a bitmap against checked-in references (QZ_UPDATE_IMAGES=1 rewrites them), each with
// probes that a wrong reference would fail.
#include "htmlmarkup/MarkupLabel.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/FormImage.h"
#include "tests/htmlmarkup/GifFixture.h"
#include "tests/support/ReferenceImage.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <algorithm>

namespace qz {
namespace {

// Draws markup with real fonts on bitmaps and judges the pixels in two stages. A test renders
// through MarkupLook::Render, a label control or its own canvas, hands the picture to
// MatchesReferenceImage and returns at once when that says false. Otherwise probes follow, which
// look for colours in areas or at single points, so that a reference saved from a bad rendering is
// noticed. One test does without a stored reference and compares with what TextOut draws. Colours
// are compared as 0xRRGGBB with the top byte masked off.
std::uint32_t Rgb(const PixelBuffer& p, int x, int y) { return p.at(x, y) & 0xFFFFFF; }

// Some pixel of the area has this colour (0xRRGGBB), each channel within 24.
bool Shows(const PixelBuffer& p, TRect area, std::uint32_t rgb) {
  // Right and bottom are excluded, so {0, 0, 120, 30} covers a whole picture of 120 x 30.
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      bool near = true;
      // Blue, green and red in turn, as signed numbers, since an unsigned difference would wrap
      // around below zero. 0xF00010 passes for 0xFF0000: red is 15 off, blue 16, green 0.
      for (int shift : {0, 8, 16})
        near = near && std::abs(static_cast<int>((Rgb(p, x, y) >> shift & 0xFF)) - static_cast<int>(rgb >> shift & 0xFF)) <= 24;
      if (near) return true;
    }
  return false;
}

class MarkupLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  // The bitmap sized and filled white, black text on it.
  static TCanvas* WhiteCanvas(TBitmap& bitmap, int width, int height) {
    bitmap.SetSize(width, height);
    // The canvas belongs to the bitmap, so the caller has to keep the bitmap alive while drawing.
    TCanvas* canvas = bitmap.Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect({0, 0, width, height});
    canvas->Font()->SetColor(clBlack);
    return canvas;
  }
  // The markup drawn on white in the label profile at 8 points Tahoma.
  static PixelBuffer Render(const AnsiString& markup, int width, int height,
                            TMarkupProfile profile = TMarkupProfile::Label, TImageList* images = nullptr) {
    TBitmap bitmap;
    TCanvas* canvas = WhiteCanvas(bitmap, width, height);
    TMarkupParams p;
    p.Profile = profile;
    p.Bounds = {0, 0, width, height};
    p.Images = images;
    RenderMarkup(canvas, markup, p);
    return bitmap.ToPixels();
  }
  // What TextOut draws at (1, 0) on white.
  static PixelBuffer TextOut(const AnsiString& text, int width, int height, TFontStyles style = {}) {
    // The position (1, 0) is where markup in bounds starting at 0 puts its first character; any
    // other would make an exact comparison with Render fail.
    TBitmap bitmap;
    TCanvas* canvas = WhiteCanvas(bitmap, width, height);
    canvas->Font()->SetStyle(style);
    // A clear brush keeps TextOut from painting a box behind the characters.
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(1, 0, text);
    return bitmap.ToPixels();
  }
};

TEST_F(MarkupLook, TagsEntitiesColoursListsAndParagraphs) {
  TBitmap icon;
  icon.SetSize(16, 16);
  // A TColor holds blue in its high byte and red in its low one. Pure green reads the same both
  // ways, so the probe below can use the same number.
  icon.Canvas()->Brush()->SetColor(0x00C000);
  icon.Canvas()->FillRect({0, 0, 16, 16});
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  images.Add(&icon, nullptr);
  const PixelBuffer img = Render(
      "<B>bold</B> <I>italic</I> <U>under</U> <S>strike</S> &euro; &sect; &amp; &lt;tag&gt;<BR>"
      "<FONT COLOR=\"clred\">red</FONT> <FONT color=\"#0000FF\">blue</FONT> <FONT COLOR=\"clHighlight\">system</FONT> "
      "<FONT BGCOLOR=\"clYellow\">marked</FONT> <FONT SIZE=\"4\">size 4</FONT> <FONT FACE=\"Courier New\">face</FONT>"
      "<UL><LI>level one<UL><LI>level two</UL></UL>"
      "<HR>a<IND x=\"120\">tab stop <IMG src=\"idx:0\" align=\"middle\"> picture<BR>"
      "<P BGCOLOR=\"clSilver\">silver paragraph</P>"
      "<P BGCOLOR=\"clWhite\" BGCOLORTO=\"clNavy\">gradient</P><P align=\"right\">right <A href=\"x\">link</A></P>",
      420, 200, TMarkupProfile::Label, &images);
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_MARKUP_IMAGES "/markup-tags.png", expected, 40)) return;
  // Rows 13 to 28 hold the second line, and its first word is the red one, so 40 columns are
  // enough to find it.
  EXPECT_TRUE(Shows(img, {0, 13, 40, 28}, 0xFF0000));   // clred
  EXPECT_TRUE(Shows(img, {0, 13, 420, 28}, 0x0000FF));  // #0000FF
  EXPECT_TRUE(Shows(img, {0, 13, 420, 28}, 0xFFFF00));  // the yellow background
  EXPECT_TRUE(Shows(img, {0, 40, 420, 120}, 0x00C000));  // the image list's picture
  EXPECT_TRUE(Shows(img, {0, 76, 420, 92}, 0xC0C0C0));     // the paragraph background
  // clNavy is 0x000080 as red, green, blue. The gradient runs from left to right, so the last 20
  // columns come near navy while the first 20 are still almost white.
  EXPECT_TRUE(Shows(img, {400, 90, 420, 106}, 0x000080));  // the gradient's end
  EXPECT_FALSE(Shows(img, {0, 90, 20, 106}, 0x000080));   // and its start
}

TEST_F(MarkupLook, EntitiesAndBoldDrawWhatTextOutDraws) {
  // In Windows-1252 the euro sign is the byte 0x80, so the entity has to end up as that one
  // character.
  const PixelBuffer euro = Render("&euro;", 30, 13);
  EXPECT_EQ(DifferingPixels(euro, TextOut("\x80", 30, 13)), 0);
  const PixelBuffer bold = Render("<B>x</B>", 30, 13);
  EXPECT_EQ(DifferingPixels(bold, TextOut("x", 30, 13, TFontStyles{fsBold})), 0);
  // Without this line the check above would also pass if bold had no effect on either side.
  EXPECT_NE(DifferingPixels(bold, TextOut("x", 30, 13)), 0);
  Render("<FONT SIZE=\"99999\">x</FONT>y", 30, 13);  // a huge size draws what fits
}

// R turns the font by its angle until </R>: the first word goes up from the fourth line, the second runs flat.
TEST_F(MarkupLook, RotatedText) {
  // Three breaks put the text on the fourth line, about 39 pixels down, which leaves the turned
  // word room to go up.
  const PixelBuffer img = Render("<BR><BR><BR><R a=\"90\">HHHHH</R> flat", 80, 70);
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_MARKUP_IMAGES "/markup-rotated.png", expected, 0)) return;
  // The start values lie outside the picture on the wrong side, so the first ink pixel replaces
  // all four. Without ink right stays below left, which the assertion after the loops catches.
  int left = 80, right = -1, top = 70, bottom = -1;
  for (int y = 0; y < 70; ++y) {
    // Just the first 16 columns are scanned, which keeps the flat word out of the measured box.
    for (int x = 0; x < 16; ++x) {
      if ((img.at(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, left) << "no rotated ink";
  EXPECT_GT(bottom - top, 2 * (right - left));   // upright
  EXPECT_TRUE(Shows(img, {16, 40, 80, 55}, 0x000000));  // "flat" on the fourth line
  EXPECT_FALSE(Shows(img, {16, 0, 80, 30}, 0x000000));
}

TEST_F(MarkupLook, StatementFormLabels) {
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  form->SetBounds(0, 0, 600, 300);
  form->SetColor(clWhite);
  struct Label {
    const char* text;
    int width, height;
  };
  // The texts are Windows-1252 bytes. One string is split right after its \xE4 because a hex
  // escape takes in every hex digit that follows, and the next letter, c, is one.
  const Label labels[] = {
      {"<B><FONT size=\"10\">Diese Funktion erstellt den gesetzlichen Hinweis entsprechend \xA7 35a</b><br>Sie "
       "m\xFCssen diese Liste im Allgemeinen nur einmal ausf\xFCllen, s\xE4mtliche Angaben werden automatisch "
       "wieder hergestellt.",
       574, 44},
      {"<P align=\"right\"><B>Summe:</B><BR>Optional d\xFCrfen Sie auch einfach <B>direkt den gew\xFCnschten Wert "
       "</B>eingegeben.</P>",
       440, 64},
      {"Text unter Artikeltabelle:<BR><BR>Die verf\xFCgbaren <B>Platzhalter </B>werden durch die <B>tats\xE4"
       "chlichen Werte</B> ersetzt.<BR>Formatieren, erg\xE4nzen Sie den Text nach Ihren W\xFCnschen.",
       200, 90},
  };
  // As wide as the widest label and as high as the three together; the strips right of narrower
  // labels stay white. A further label needs its height added here.
  PixelBuffer all(574, 44 + 64 + 90, 0xFFFFFFFF);
  int top = 0;
  for (const Label& l : labels) {
    auto* label = new TMarkupLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(0, 0, l.width, l.height);
    label->SetHTMLText(l.text);
    const PixelBuffer part = RenderControl(label);
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x) all.at(x, top + y) = part.at(x, y);
    top += l.height;
  }
  PixelBuffer expected;
  if (!MatchesReferenceImage(all, QZ_MARKUP_IMAGES "/statement-labels.png", expected, 60)) return;
  // The second label's text stands at the right edge, the first line's is larger than the rest.
  EXPECT_TRUE(Shows(all, {400, 44, 440, 60}, 0x000000));
  EXPECT_FALSE(Shows(all, {0, 44, 100, 60}, 0x000000));
}

TEST_F(MarkupLook, PicturesFromFilesAndContainersAndTheSecondGifFrame) {
  const std::string path = std::filesystem::temp_directory_path() / ("qz_look_" + std::to_string(getpid()) + ".gif");
  const TBytes gif = Gif(40, 20, {{0, 0, 40, 20, 1}, {10, 5, 20, 10, 2}, {0, 0, 5, 5, 3}});
  // The stream is a temporary, so the file is complete and closed when the statement ends.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), gif.size());
  TPictureContainer container(nullptr);
  TPictureItem* tile = container.Items()->Add();
  tile->Name = "tile";
  const TBytes bmp = WriteBmp(PixelBuffer(6, 6, 0xFFFFE0C0));
  TMemoryStream stream;
  stream.WriteBuffer(bmp.data(), static_cast<Integer>(bmp.size()));
  // Writing leaves the position at the end, and loading reads from the current position.
  stream.SetPosition(0);
  tile->Picture()->LoadFromStream(&stream);
  THTMLPictureCache cache;
  THTMLPicture* picture = cache.AddPicture();
  picture->LoadFromURL("FILE://" + path);
  // The file can go already: the markup below names the same address and finds the loaded picture
  // in the cache.
  std::remove(path.c_str());
  // Frames count from 1, so this is the 20 x 10 one at (10, 5).
  picture->SetFrame(2);

  TBitmap bitmap;
  bitmap.SetSize(120, 30);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(clWhite);
  canvas->FillRect({0, 0, 120, 30});
  TMarkupParams p;
  p.Profile = TMarkupProfile::Label;
  p.Bounds = {0, 0, 120, 30};
  p.PictureContainer = &container;
  p.PictureCache = &cache;
  RenderMarkup(canvas, "<BODY BACKGROUND=\"tile\">gif <IMG SRC=\"FILE://" + path + "\">", p);
  const PixelBuffer img = bitmap.ToPixels();
  PixelBuffer expected;
  if (!MatchesReferenceImage(img, QZ_MARKUP_IMAGES "/markup-pictures.png", expected, 0)) return;
  EXPECT_EQ(Rgb(img, 119, 29), 0xFFE0C0u);  // the tiled background reaches the corner
  EXPECT_FALSE(Shows(img, {0, 0, 120, 30}, 0xFF0000));  // frame 1 is left out
  int x = 0;
  while (x < 120 && Rgb(img, x, 10) != 0x00FF00) ++x;  // frame 2: 20 x 10 at (10, 5) of the screen
  // Keeps x + 20 inside the 120 columns for the probes that follow, and stops the test if no green
  // was found.
  ASSERT_LT(x, 100);
  EXPECT_EQ(Rgb(img, x + 19, 14), 0x00FF00u);
  EXPECT_NE(Rgb(img, x + 20, 10), 0x00FF00u);
  EXPECT_EQ(Rgb(img, x - 1, 10), 0xFFFFFFu);  // the frame's screen filled with the call's background
  EXPECT_EQ(Rgb(img, x, 4), 0xFFFFFFu);
}

}  // namespace
}  // namespace qz
