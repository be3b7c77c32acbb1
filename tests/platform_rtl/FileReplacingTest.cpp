// A file replaced under every failure keeps its earlier content byte for byte, or holds the whole new one;
// a failure names the file and the reason, and leaves no temporary file behind.
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "tests/support/SaveFailures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace qz {
namespace {

using test::TSaveFailure;

const std::string Earlier = "WICHTIG alte Datei\r\n";

std::string Content(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& name, const std::string& content) { std::ofstream(name, std::ios::binary) << content; }

// Larger than the size limit, so that only part of it could reach the disk.
std::string NewContent() {
  std::string text;
  for (int i = 0; text.size() < 3 * test::SizeLimit; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  return text;
}

struct TCase {
  TSaveFailure Failure;
  bool ReadBackFails;
  bool Saved;          // the new content is in place
  const char* Reason;  // a part of the message
};

class FileReplacing : public ::testing::TestWithParam<TCase> {};

TEST_P(FileReplacing, KeepsTheEarlierFileOrPutsTheWholeNewOne) {
  const TCase& c = GetParam();
  const std::string folder = test::NewFolder(::testing::TempDir()), file = folder + "Brief.rff";
  Put(file, Earlier);
  const std::string content = NewContent();
  const test::TSaveOutcome outcome = test::SaveInChild(c.Failure, folder, [&] {
    SaveFileReplacing(file, content, [&](const AnsiString& written, AnsiString& reason) {
      EXPECT_EQ(Content(written), content);  // the read-back sees the whole content under the temporary name
      reason = "the text differs";
      return !c.ReadBackFails;
    });
  });
  EXPECT_EQ(Content(file), c.Saved ? content : Earlier);
  EXPECT_EQ(outcome.Saved, c.Saved);
  if (c.Failure == TSaveFailure::KilledInWrite) {
    EXPECT_TRUE(outcome.Killed);
    return;  // a killed process leaves its temporary file; the earlier file is whole
  }
  EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{"Brief.rff"});
  if (c.Saved) return;
  EXPECT_NE(outcome.Message.find(file), std::string::npos) << outcome.Message;
  EXPECT_NE(outcome.Message.find(Utf8ToAnsi(c.Reason)), std::string::npos) << outcome.Message;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FileReplacing,
    ::testing::Values(TCase{TSaveFailure::None, false, true, ""},
                      TCase{TSaveFailure::DiskFull, false, false, "nicht genügend Speicherplatz"},
                      TCase{TSaveFailure::KilledInWrite, false, false, ""},
                      TCase{TSaveFailure::FolderRefuses, false, false, "Zugriff verweigert"},
                      TCase{TSaveFailure::None, true, false, "the text differs"}));

// A file that is read-only, or that another handle keeps from being written, is not replaced; a new file
// keeps the permissions new files get, a replaced one its own.
TEST(FileReplacingGuards, RefusesWhatMayNotBeWrittenAndKeepsPermissions) {
  const std::string folder = test::NewFolder(::testing::TempDir()), file = folder + "a.txt";
  SaveFileReplacing(file, "one");
  EXPECT_EQ(Content(file), "one");
  chmod(file.c_str(), 0640);
  SaveFileReplacing(file, "two");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const Integer held = FileOpen(file, fmOpenRead | fmShareDenyWrite);
  ASSERT_GE(held, 0);
  EXPECT_THROW(SaveFileReplacing(file, "three"), EFCreateError);
  FileClose(held);
  EXPECT_EQ(Content(file), "two");
  const test::TSaveOutcome readOnly = test::SaveInChild(TSaveFailure::None, folder, [&] {
    chmod(file.c_str(), 0444);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    SaveFileReplacing(file, "four");
  });
  EXPECT_FALSE(readOnly.Saved);
  EXPECT_EQ(Content(file), "two");
  EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace qz
