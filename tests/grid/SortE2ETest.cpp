// End to end: header clicks on a real X11 window under Xvfb, worked by xdotool (sort-e2e.sh); the rows
// sortview prints after each click.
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

TEST(SortE2E, HeaderClicksSortFlipAndTheThirdPutsTheRowsBack) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char dir[] = "/tmp/qz-sort-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_SORT_SCRIPT + "' '" + QZ_SORTVIEW + "' '" + out + "'");
  ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
  EXPECT_EQ(FileText(out + "/out.txt"),
            "column 1: Haken Leiste Winkel Schraube\n"
            "column 1: Schraube Winkel Leiste Haken\n"
            "column -1: Leiste Schraube Haken Winkel\n");
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
