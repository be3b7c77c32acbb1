// End to end: the order viewer on a real X11 window under Xvfb, worked by xdotool (viewer-e2e.sh). The
// DATADEF text it prints and the picture of its window are compared with the expected ones.
#include "platform/gui/ImageCodecs.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz {
namespace {

std::uint32_t Rgb(std::uint32_t bgr) { return 0xFF000000 | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

TEST(ViewerE2E, RowsMovedInsertedDeletedPriceAndLongTextTypedColumnSizedAndAPriceTypedAfterScrolling) {
  if (!std::getenv("QZ_VIEWER_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char dir[] = "/tmp/qz-viewer-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_VIEWER_SCRIPT + "' '" + QZ_GRIDVIEW + "' '" +
                                                QZ_EXAMPLES + "/auftrag-bad.txt' '" + out + "'");
  ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
  EXPECT_EQ(FileText(out + "/out.txt"), FileText(QZ_VIEWER_TEXT));
  // While the row was dragged: the form, the two drop arrows and the drag image's window.
  std::istringstream windows(FileText(out + "/windows.txt"));
  int count = 0;
  for (std::string line; std::getline(windows, line);) ++count;
  EXPECT_EQ(count, 4);

  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_VIEWER_IMAGE, reference, 300)) {
    // Probes: the inserted empty (even) row white, the moved row below it on the odd-row colour, the open
    // editor in the amount column, the narrowed description column's line left of where it stood.
    EXPECT_EQ(reference.at(200, 44), Rgb(0xFFFFFF));
    EXPECT_EQ(reference.at(310, 62), Rgb(0xEAFBFD));
    EXPECT_EQ(reference.at(500, 80), Rgb(0xD5D5D5));
    EXPECT_EQ(reference.at(329, 8), Rgb(0x808080));
    EXPECT_NE(reference.at(391, 8), Rgb(0x808080));
  }
  // The lower window: Ctrl+Down scrolled the grid under the open price editor, which went along with its
  // row; the price typed then stands in that row, its last digit replaced after a click on the scroll bar's
  // arrow (BackSpace and 7 reached the editor there), and shows in the editor at the top of the data rows.
  EXPECT_EQ(FileText(out + "/scroll.txt"), FileText(QZ_VIEWER_SCROLL_TEXT));
  const std::string scrollPng = FileText(out + "/scroll.png");
  PixelBuffer scrolled;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(scrollPng.data()), scrollPng.size(), scrolled));
  EXPECT_EQ(scrolled.at(400, 26), Rgb(0xD5D5D5));
  EXPECT_NE(scrolled.at(400, 44), Rgb(0xD5D5D5));
  std::system(("rm -rf '" + out + "'").c_str());
}

// A long text's keys after clicks on the scroll bar's track are the memo's: Ctrl+Insert copies and no line is
// inserted, Ctrl+Delete deletes the selected text and no line, F8 goes back to the line's cell.
TEST(ViewerE2E, TheSecondLinesKeysAfterAScrollBarClickAreTheMemos) {
  if (!std::getenv("QZ_VIEWER_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char dir[] = "/tmp/qz-viewer-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_VIEWER_SCRIPT + "' '" + QZ_GRIDVIEW + "' '" +
                                                QZ_EXAMPLES + "/auftrag-bad.txt' '" + out + "' secondline");
  ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
  EXPECT_EQ(FileText(out + "/secondline.txt"), FileText(QZ_VIEWER_SECONDLINE_TEXT));
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
