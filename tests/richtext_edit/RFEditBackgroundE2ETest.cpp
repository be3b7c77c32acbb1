// End to end: rfedit opens a document with a background colour and a centred picture on a real X11 window under
// Xvfb, a word is typed and Ctrl+S saves it (rfedit-background-e2e.sh); the saved file carries both, and rfedit
// shows both again when it opens the saved file.
#include "platform/controls/Graphics.h"
#include "platform/gui/ImageCodecs.h"
#include "richtext/model/RFBackground.h"
#include "tests/support/RFEditE2E.h"

#include <algorithm>
#include <utility>

namespace qz {
namespace {

// Pixels of the box [left, right) x [top, bottom) of exactly the colour (0xRRGGBB).
int PixelsOf(const PixelBuffer& image, std::uint32_t rgb, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < std::min(bottom, image.height); ++y)
    for (int x = left; x < std::min(right, image.width); ++x) n += (image.at(x, y) & 0xFFFFFF) == rgb;
  return n;
}

using RFEditBackgroundE2E = RFEditLineDocument;

TEST_F(RFEditBackgroundE2E, ColourAndPictureSurviveCtrlSAndReopening) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_BACK_E2E")) GTEST_SKIP() << why;
  auto* picture = new TBitmap;
  picture->SetSize(40, 40);
  picture->Canvas()->Brush()->SetColor(clLime);
  picture->Canvas()->FillRect(TRect{0, 0, 40, 40});
  TRFBackground background(false);
  background.SetImage(picture);
  background.Style = bsCentered;
  ASSERT_EQ(RunScript(QZ_RFEDIT_BACK_SCRIPT, &background, clYellow), 0) << FileText(out + "/err.txt");

  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  TRFBackground savedBack(false);
  TColor color = clNone;
  ASSERT_TRUE(LoadSaved(saved, &savedBack, &color)) << FileText(out + "/err.txt");
  EXPECT_EQ("Rechnung Angebot Auftrag Farbe", std::string(saved.GetItem(0)->ItemText));
  EXPECT_EQ(color, clYellow);
  EXPECT_EQ(savedBack.Style, bsCentered);
  ASSERT_NE(savedBack.GetImage(), nullptr);
  EXPECT_EQ(savedBack.GetImage()->Width(), 40);

  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  // The picture in the middle of the window, the colour around it and below the text.
  const int cx = shot.width / 2, cy = shot.height / 2;
  EXPECT_GT(PixelsOf(shot, 0x00FF00, cx - 40, cy - 40, cx + 40, cy + 40), 1400);
  EXPECT_EQ(PixelsOf(shot, 0x00FF00, 0, 0, shot.width, cy - 60), 0);
  for (const auto& [x, y] : {std::pair{20, cy}, std::pair{shot.width - 40, cy}, std::pair{cx, shot.height - 40}})
    EXPECT_EQ(shot.at(x, y) & 0xFFFFFF, 0xFFFF00u) << x << "," << y;
}

}  // namespace
}  // namespace qz
