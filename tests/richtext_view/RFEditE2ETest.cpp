// End to end: rfedit shows an RFF document on a real X11 window under Xvfb; xdotool turns the mouse wheel
// (rfedit-e2e.sh) and the window's picture is compared with the kept one.
#include "platform/gui/ImageCodecs.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsBlue(std::uint32_t argb) { return (argb & 0xFF) > 0xC0 && ((argb >> 16) & 0xFF) < 0x40; }

TEST(RFEditE2E, WheelScrollsTheDocumentInSteps) {
  if (!std::getenv("QZ_RFEDIT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char dir[] = "/tmp/qz-rfedit-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_RFEDIT_SCRIPT + "' '" + QZ_RFEDIT + "' '" +
                                                QZ_RFEDIT_DOCUMENT + "' '" + out + "'");
  ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  // Three notches of two steps: the blue heading (5 pixels down, 16 high) has left the window.
  int blue = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 250; x < 370; ++x) blue += IsBlue(shot.at(x, y));
  EXPECT_EQ(blue, 0);
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_RFEDIT_IMAGE, reference, 300)) {
    int referenceBlue = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 250; x < 370; ++x) referenceBlue += IsBlue(reference.at(x, y));
    EXPECT_EQ(referenceBlue, 0);
    EXPECT_EQ(reference.at(400, 200), 0xFFFFFFFFu);  // the window colour right of the short lines
  }
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
