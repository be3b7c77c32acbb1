// End to end: rfedit shows an RFF document (a heading, justified text, a bulleted list, a hyperlink, a
// Hebrew line and a picture) on a real X11 window under Xvfb; xdotool turns the mouse wheel,
// double-clicks a word and copies it (rfedit-e2e.sh); xclip reads the word back and the window's picture
// is compared with the kept one.
#include "platform/gui/ImageCodecs.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz {
namespace {

bool IsBlue(std::uint32_t argb) { return (argb & 0xFF) > 0xC0 && ((argb >> 16) & 0xFF) < 0x40; }
bool IsRed(std::uint32_t argb) { return ((argb >> 16) & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) < 0x40 && (argb & 0xFF) < 0x40; }
bool IsGreen(std::uint32_t argb) { return ((argb >> 8) & 0xFF) > 0x60 && ((argb >> 16) & 0xFF) < 0x40; }
bool IsDark(std::uint32_t argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF) < 300; }

int Count(const PixelBuffer& b, int left, int top, int right, int bottom, bool (*is)(std::uint32_t)) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += is(b.at(x, y));
  return n;
}

// What the scrolled window shows: the bullets, the green link, the Hebrew line at the right edge, the
// picture's red square; nothing on the left half of the Hebrew line.
void ExpectScrolledContent(const PixelBuffer& b) {
  EXPECT_GT(Count(b, 10, 20, 22, 50, IsDark), 6);
  EXPECT_GT(Count(b, 46, 50, 122, 64, IsGreen), 30);
  EXPECT_GT(Count(b, 540, 64, 616, 80, IsDark), 30);
  EXPECT_EQ(Count(b, 0, 66, 300, 80, IsDark), 0);
  EXPECT_GT(Count(b, 66, 84, 112, 110, IsRed), 500);
}

TEST(RFEditE2E, WheelScrollsAndADoubleClickedWordIsCopied) {
  if (!std::getenv("QZ_RFEDIT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xclip"))
    GTEST_SKIP() << "Xvfb, xdotool or xclip missing";
  char dir[] = "/tmp/qz-rfedit-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_RFEDIT_SCRIPT + "' '" + QZ_RFEDIT + "' '" +
                                                QZ_RFEDIT_DOCUMENT + "' '" + out + "'");
  ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
  EXPECT_EQ(FileText(out + "/clip.txt"), "document");  // the word on the line "Line 5 ..."
  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  // Three notches of two steps: the blue heading (5 pixels down, 16 high) has left the window.
  int blue = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 250; x < 370; ++x) blue += IsBlue(shot.at(x, y));
  EXPECT_EQ(blue, 0);
  ExpectScrolledContent(shot);
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_RFEDIT_IMAGE, reference, 300)) {
    int referenceBlue = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 250; x < 370; ++x) referenceBlue += IsBlue(reference.at(x, y));
    EXPECT_EQ(referenceBlue, 0);
    ExpectScrolledContent(reference);
    EXPECT_EQ(reference.at(400, 200), 0xFFFFFFFFu);  // the window colour right of the short lines
  }
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
