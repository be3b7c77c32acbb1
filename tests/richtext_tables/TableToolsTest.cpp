// The command-line converter reads and writes documents holding tables.
#include "tests/richtext_tables/TableFixture.h"

#include "tests/support/XvfbRun.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qz::test {
namespace {

// Runs the converter as a separate process on a stored document with tables and checks the three
// outputs: RFF must come back byte for byte, the text must not be nearly empty, and the RTF must
// contain a table row. The process id in the directory's name keeps parallel runs apart.
TEST(TableTools, RFConvertKeepsTablesAndWritesTheirText) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qz-rfconvert-tables-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string golden = std::string(QZ_TABLES_GOLDEN) + "/tables.rff";
  const auto convert = [&](const std::string& out) {
    return std::system((std::string(QZ_RFCONVERT) + " '" + golden + "' '" + (dir / out).string() + "'").c_str());
  };
  ASSERT_EQ(convert("copy.rff"), 0);
  EXPECT_EQ(FileText((dir / "copy.rff").string()), FileText(golden));
  ASSERT_EQ(convert("copy.txt"), 0);
  EXPECT_GT(FileText((dir / "copy.txt").string()).size(), 10u);
  ASSERT_EQ(convert("copy.rtf"), 0);
  EXPECT_NE(FileText((dir / "copy.rtf").string()).find("\\trowd"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qz::test
