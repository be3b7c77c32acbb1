// A file replaced under every failure keeps its earlier content byte for byte, or holds the whole new one;
// a failure names the file and the reason, and leaves no temporary file behind.
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/FileReplacing.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LastError.h"
#include "tests/support/SaveFailures.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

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

// A name of the given length in bytes (0: "Brief.rff"), of two-byte characters where it may, so that a cut
// through a character would show.
std::string NameOf(std::size_t length) {
  if (length == 0) return "Brief.rff";
  std::string name;
  while (name.size() + 2 <= length - 4) name += "\xC3\xBC";  // ü
  name.append(length - 4 - name.size(), 'x');
  return name + ".rff";
}

struct TCase {
  TSaveFailure Failure;
  bool ReadBackFails;
  std::size_t NameLength;  // bytes of the file's name (0: a short one)
  bool Saved;              // the new content is in place
  const char* Reason;      // a part of the message
};

class FileReplacing : public ::testing::TestWithParam<TCase> {};

// Each row: the earlier file (kept or replaced whole), the message (the file and the reason), the files left
// (only the file, but after a kill).
TEST_P(FileReplacing, KeepsTheEarlierFileOrPutsTheWholeNewOne) {
  const TCase& c = GetParam();
  const std::string name = NameOf(c.NameLength);
  const std::string folder = test::NewFolder(::testing::TempDir()), file = folder + name;
  Put(file, Earlier);
  const std::string content = NewContent();
  const test::TSaveOutcome outcome = test::SaveInChild(c.Failure, folder, [&] {
    SaveFileReplacing(Utf8ToAnsi(file), content, [&](const AnsiString& written, AnsiString& reason) {
      EXPECT_EQ(Content(AnsiToUtf8(written)), content);  // the read-back sees the whole content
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
  EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{name});
  if (c.Saved) return;
  EXPECT_NE(outcome.Message.find(Utf8ToAnsi(file)), std::string::npos) << outcome.Message;
  EXPECT_NE(outcome.Message.find(Utf8ToAnsi(c.Reason)), std::string::npos) << outcome.Message;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FileReplacing,
    ::testing::Values(TCase{TSaveFailure::None, false, 0, true, ""},
                      TCase{TSaveFailure::DiskFull, false, 0, false, "nicht genügend Speicherplatz"},
                      TCase{TSaveFailure::KilledInWrite, false, 0, false, ""},
                      // the file may be written where the folder takes no new one: written over in place
                      TCase{TSaveFailure::FolderRefuses, false, 0, true, ""},
                      TCase{TSaveFailure::FolderRefuses, true, 0, false, "the text differs"},
                      TCase{TSaveFailure::FolderRefusesDiskFull, false, 0, false, "nicht genügend Speicherplatz"},
                      TCase{TSaveFailure::None, true, 0, false, "the text differs"},
                      // names up to the file system's limit: the temporary name is cut short to fit
                      TCase{TSaveFailure::None, false, 240, true, ""}, TCase{TSaveFailure::None, false, 247, true, ""},
                      TCase{TSaveFailure::None, false, 254, true, ""}, TCase{TSaveFailure::None, false, 255, true, ""},
                      TCase{TSaveFailure::DiskFull, false, 255, false, "nicht genügend Speicherplatz"},
                      TCase{TSaveFailure::None, true, 255, false, "the text differs"}));

// A target that is no regular file is written directly, never replaced: a named pipe's reader gets the whole
// content and the pipe stays; /dev/stdout reaches the process's output; a device that takes nothing
// (/dev/full) is an error naming the file and the reason.
TEST(FileReplacingStreams, PipesAndDevicesAreWrittenDirectly) {
  const std::string folder = test::NewFolder(::testing::TempDir()), fifo = folder + "rohr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string content = NewContent();
  std::string read;
  std::thread reader([&] { read = Content(fifo); });
  SaveFileReplacing(fifo, content);
  reader.join();
  EXPECT_EQ(read, content);
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{"rohr"});
  for (const char* stream : {"/dev/stdout", "/dev/fd/1"}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      try {
        SaveFileReplacing(stream, content);
      } catch (const Exception&) {
        _exit(1);
      }
      _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stream;
    EXPECT_EQ(out, content) << stream;
  }
  try {
    SaveFileReplacing("/dev/full", content);
    ADD_FAILURE() << "/dev/full took the content";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("/dev/full kann nicht erstellt werden. Auf dem Datenträger ist nicht genügend Speicherplatz"_a),
              std::string::npos) << e.Message();
  }
  EXPECT_TRUE(FileExists("/dev/full"));
}

// A full file system (a small tmpfs, mounted where the test may): the earlier file stays, the message says
// why, no temporary file is left; a hard link's other name keeps the old content after a replacement.
TEST(FileReplacingStreams, AFullFileSystemKeepsTheEarlierFile) {
  const std::string folder = test::NewFolder(::testing::TempDir());
  if (geteuid() != 0 || mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string file = folder + "Brief.rff", filler = folder + "voll";
  Put(file, Earlier);
  {
    std::ofstream fill(filler, std::ios::binary);
    const std::string block(4096, 'x');
    while (fill.write(block.data(), block.size())) fill.flush();
  }
  std::string message = "saved";
  try {
    SaveFileReplacing(file, NewContent());
  } catch (const EFCreateError& e) {
    message = e.Message();
  }
  EXPECT_NE(message.find(Utf8ToAnsi(file + " kann nicht erstellt werden. Auf dem Datenträger ist nicht genügend")),
            std::string::npos) << message;
  EXPECT_EQ(Content(file), Earlier);
  std::vector<std::string> names = test::FolderNames(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Brief.rff", "voll"}));
  std::remove(filler.c_str());
  ASSERT_EQ(link(file.c_str(), (folder + "Zweitname.rff").c_str()), 0);
  SaveFileReplacing(file, "neu");
  EXPECT_EQ(Content(file), "neu");
  EXPECT_EQ(Content(folder + "Zweitname.rff"), Earlier);
  umount(folder.c_str());
}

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

// CopyFile (the in-memory table's backup copy) replaces its target through the routine: with no space left the
// earlier target stays whole and no temporary file is left; with space the copy is whole.
TEST(FileReplacingGuards, CopyFileKeepsTheEarlierTargetWhenItCannotFinish) {
  const std::string folder = test::NewFolder(::testing::TempDir()), source = folder + "neu.dat", target = folder + "alt.bak";
  Put(source, NewContent());
  Put(target, Earlier);
  const test::TSaveOutcome full = test::SaveInChild(TSaveFailure::DiskFull, folder, [&] {
    if (!CopyFile(source, target, false)) throw EFCreateError(SysErrorMessage(GetLastError()));
  });
  EXPECT_FALSE(full.Saved);
  EXPECT_NE(full.Message.find(Utf8ToAnsi("nicht genügend Speicherplatz")), std::string::npos) << full.Message;
  EXPECT_EQ(Content(target), Earlier);
  std::vector<std::string> names = test::FolderNames(folder);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"alt.bak", "neu.dat"}));
  ASSERT_TRUE(CopyFile(source, target, false));
  EXPECT_EQ(Content(target), NewContent());
}

}  // namespace
}  // namespace qz
