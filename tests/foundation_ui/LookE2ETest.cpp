// End to end: the statement form as a real X11 window under Xvfb, captured with xwd, against the kept
// reference docs/images/statement-look.png: the house look (white panels) and the size grip's dots.
#include "platform/gui/ImageCodecs.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace qz {
namespace {

// The module without host: its window is captured once shown, then Esc ends it.
PixelBuffer CaptureStatementForm(const std::string& work) {
  std::ostringstream script;
  script << "export QT_QPA_PLATFORM=xcb QZ_RUNTIME_DIR='" << work << "/run' QZ_COMMON_DOCUMENTS='" << work
         << "/docs' LSAN_OPTIONS=detect_leaks=0; mkdir -p '" << work << "/bin'; cp '" QZ_CALC35A "' '" << work
         << "/bin/'; '" << work << "/bin/calc35a' >'" << work << "/out.txt' 2>&1 & p=$!; win=''; "
         << "for i in $(seq 1 150); do win=$(xdotool search --name '^§ 35a$' 2>/dev/null | head -1); "
         << "[ -n \"$win\" ] && break; sleep 0.2; done; [ -z \"$win\" ] && { kill $p; exit 3; }; sleep 1.5; "
         << "xwd -silent -id $win | xwdtopnm 2>/dev/null | pnmtopng >'" << work << "/shot.png'; "
         << "xdotool key --window $win Escape; wait $p";
  int rc = RunUnderXvfb(QZ_WITH_XVFB, script.str());
  EXPECT_EQ(rc, 0) << FileText(work + "/out.txt");
  std::string png = FileText(work + "/shot.png");
  PixelBuffer shot;
  EXPECT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot)) << "no screenshot";
  return shot;
}

std::uint32_t Rgb(const PixelBuffer& img, int x, int y) { return img.at(x, y) & 0xFFFFFF; }

TEST(LookE2E, StatementFormShowsTheHouseLookAndTheSizeGrip) {
  if (!std::getenv("QZ_LOOK_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  std::string work = ::testing::TempDir() + "look_e2e_" + std::to_string(getpid());
  PixelBuffer shot = CaptureStatementForm(work);
  std::system(("rm -rf '" + work + "'").c_str());
  ASSERT_GT(shot.width, 20);
  PixelBuffer reference;
  // Text is drawn by the same code on the same fonts: a few hundred pixels may differ in their edges.
  if (!MatchesReferenceImage(shot, QZ_LOOK_IMAGE, reference, shot.width * shot.height / 500)) return;

  // Probes on both pictures (the tolerance would pass a missing grip or frame): the white bottom panel,
  // the grid's frame of its look (grey inside, the panel's colour outside), and the grip's shadow dots
  // in its bottom-right corner.
  for (const PixelBuffer* img : {&shot, &reference}) {
    const int r = img->width, b = img->height;
    EXPECT_EQ(Rgb(*img, 4, 200), Rgb(*img, 3, 200));
    EXPECT_EQ(Rgb(*img, 5, 200), 0x808080u);
    EXPECT_EQ(Rgb(*img, 300, 71), 0x808080u);
    EXPECT_EQ(Rgb(*img, r - 40, b - 6), 0xFFFFFFu);
    const int dots[][2] = {{4, 12}, {8, 8}, {4, 8}, {12, 4}, {8, 4}, {4, 4}};
    for (const auto& d : dots) EXPECT_EQ(Rgb(*img, r - d[0], b - d[1]), 0x808080u) << d[0] << "," << d[1];
    EXPECT_EQ(Rgb(*img, r - 6, b - 12), 0xFFFFFFu);
  }
}

}  // namespace
}  // namespace qz
