/*
 * Runs the file helpers on real files in a scratch folder and puts obstacles in their way:
 * read-only files, files held by another handle, folders where a file should be. The expected
 * results show which failures are worked around, which are reported by a return value and which
 * raise. Later tests cover path texts, well-known folders and the starting of programs. Several of
 * them change globals or environment variables, which have to be put back because the whole
 * process shares them.
 */
#include "foundation/UFileUtils.h"

#include "platform/classes/StringLists.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/LastError.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace qz {
namespace {

class FileUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    // A pause of 1 instead of 100 keeps the tests quick that run into repeated failures.
    SaveRetryPause = 1;
    CopyRetryPauseStep = 1;
  }
  void TearDown() override {
    SaveRetryPause = 100;
    CopyRetryPauseStep = 100;
  }
  ScratchFolder folder;
};

TEST_F(FileUtils, ExistenceTests) {
  ScratchFolder::Write(folder / "f.txt", "x");
  CreateDir(folder / "sub");
  EXPECT_TRUE(FileExistsEx(folder / "f.txt"));
  EXPECT_FALSE(FileExistsEx(folder / "sub"));
  EXPECT_FALSE(FileExistsEx(folder / "missing.txt"));
  EXPECT_FALSE(FileExistsEx(folder / "nofolder/f.txt"));
  EXPECT_FALSE(FileExistsEx(""));
  EXPECT_TRUE(DirectoryExistsEx(folder / "sub"));
  EXPECT_FALSE(DirectoryExistsEx(folder / "f.txt"));
  EXPECT_FALSE(DirectoryExistsEx(folder / "missing"));
  EXPECT_TRUE(IsFolder(folder / "sub"));
  EXPECT_FALSE(IsFolder(folder / "f.txt"));

  // Held exclusively by another handle, it still exists.
  TFileStream holder(folder / "f.txt", fmOpenReadWrite | fmShareExclusive);
  EXPECT_TRUE(FileExistsEx(folder / "f.txt"));
}

TEST_F(FileUtils, SaveStringsThroughReadOnlyHiddenFile) {
  const AnsiString name = folder / ".hidden.ini";
  ScratchFolder::Write(name, "old");
  // Only the read-only attribute is set here; the hidden one checked below comes from the leading
  // dot of the name. Saving has to get past the read-only state and restore it afterwards.
  FileSetAttr(name, faReadOnly);
  TStringList list;
  list.Add("a=1");
  list.Add("b");
  SaveStringsWithRetry(list, name);
  EXPECT_EQ(ScratchFolder::Read(name), "a=1\r\nb\r\n");
  Integer attr = FileGetAttr(name);
  EXPECT_TRUE(attr & faReadOnly);
  EXPECT_TRUE(attr & faHidden);

  TStringList back;
  LoadStringsWithRetry(back, name);
  EXPECT_EQ(back.Count(), 2);
}

TEST_F(FileUtils, SaveStringsCreatesTheFolderAndLoadOfMissingFileKeepsTheList) {
  TStringList list;
  list.Add("x");
  SaveStringsWithRetry(list, folder / "new/deeper/list.txt");
  EXPECT_EQ(ScratchFolder::Read(folder / "new/deeper/list.txt"), "x\r\n");
  // Loading a missing file is no error and does not clear the list, so the one entry stays.
  LoadStringsWithRetry(list, folder / "missing.txt");
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(FileUtils, SaveStringsGivesUpWithTheLastError) {
  // The fixture does not restore this global, so the test does it in its last line. EXPECT_THROW
  // lets the test go on after a failure, so that line is still reached.
  SaveRetryAttempts = 3;
  CreateDir(folder / "dir.txt");
  TStringList list;
  EXPECT_THROW(SaveStringsWithRetry(list, folder / "dir.txt"), EFCreateError);
  SaveRetryAttempts = 100;
}

TEST_F(FileUtils, ResourceSaveTriesAlternativeNames) {
  const AnsiString name = folder / "a.ani";
  ScratchFolder::Write(name, "locked");
  ScratchFolder::Write(folder / "[1]a.ani", "locked too");
  TFileStream lock1(name, fmOpenReadWrite | fmShareExclusive);
  TFileStream lock2(folder / "[1]a.ani", fmOpenReadWrite | fmShareExclusive);
  TStringStream resource("cursor bytes");
  // The whole resource must be written although the stream does not stand at its start. With
  // "a.ani" and "[1]a.ani" both held, "[2]a.ani" is the next name tried and comes back in
  // finalName.
  resource.SetPosition(3);
  AnsiString finalName;
  SaveResourceWithRetry(resource, name, finalName);
  EXPECT_EQ(finalName, folder / "[2]a.ani");
  EXPECT_EQ(ScratchFolder::Read(finalName), "cursor bytes");
  EXPECT_EQ(ScratchFolder::Read(name), "locked");
}

TEST_F(FileUtils, CopyWithRetry) {
  std::string data(150000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ScratchFolder::Write(folder / "src.bin", data);
  EXPECT_TRUE(CopyFileWithRetry(folder / "src.bin", folder / "new/dst.bin"));
  EXPECT_EQ(ScratchFolder::Read(folder / "new/dst.bin"), data);

  // The two failures differ: a missing source raises, while a target held by someone else gives
  // false after the retries and keeps its content.
  EXPECT_THROW(CopyFileWithRetry(folder / "missing.bin", folder / "x.bin"), EFOpenError);

  ScratchFolder::Write(folder / "held.bin", "held");
  TFileStream holder(folder / "held.bin", fmOpenReadWrite | fmShareExclusive);
  EXPECT_FALSE(CopyFileWithRetry(folder / "src.bin", folder / "held.bin"));
  EXPECT_EQ(ScratchFolder::Read(folder / "held.bin"), "held");
}

TEST_F(FileUtils, Deleting) {
  EXPECT_TRUE(DeleteFileIfExists(folder / "missing"));
  EXPECT_TRUE(DeleteFileForce(folder / "missing"));
  ScratchFolder::Write(folder / "ro.txt", "x");
  FileSetAttr(folder / "ro.txt", faReadOnly);
  EXPECT_TRUE(DeleteFileForce(folder / "ro.txt"));
  EXPECT_FALSE(FileExistsEx(folder / "ro.txt"));

  ForceDirectories(folder / "tree/a/b");
  for (const char* f : {"tree/1.txt", "tree/2.log", "tree/a/3.txt", "tree/a/b/4.txt"}) ScratchFolder::Write(folder / f, f);
  // The mask applies to this folder alone; "a/3.txt" matches it too but must survive.
  DeleteFilesInFolder(folder / "tree", "*.txt");
  EXPECT_FALSE(FileExistsEx(folder / "tree/1.txt"));
  EXPECT_TRUE(FileExistsEx(folder / "tree/2.log"));
  EXPECT_TRUE(FileExistsEx(folder / "tree/a/3.txt"));

  // With false only the subfolders go, with all they contain; the folder itself and the files
  // directly in it stay. With true the rest follows.
  DeleteFolderTree(folder / "tree", false);
  EXPECT_FALSE(DirectoryExistsEx(folder / "tree/a"));
  EXPECT_TRUE(FileExistsEx(folder / "tree/2.log"));
  DeleteFolderTree(folder / "tree", true);
  EXPECT_FALSE(DirectoryExistsEx(folder / "tree"));
  DeleteFolderTree("", true);
}

TEST_F(FileUtils, Paths) {
  struct Case {
    const char* path;
    const char* delimited;
    const char* backslashed;
    const char* trimmed;
  } cases[] = {
      {"", "", "/", ""},
      {"/", "/", "/", ""},
      {"/tmp/T", "/tmp/T/", "/tmp/T/", "/tmp/T"},
      {"/tmp/T/", "/tmp/T/", "/tmp/T/", "/tmp/T"},
      {"c", "c/", "c/", "c"},
  };
  // The two adding functions differ only for the empty path: AddPathDelimiter leaves it empty,
  // AddBackslash makes it "/". Despite its name the latter adds a slash. Removing the delimiter
  // from "/" leaves nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(AddPathDelimiter(c.path), c.delimited) << c.path;
    EXPECT_EQ(AddBackslash(c.path), c.backslashed) << c.path;
    EXPECT_EQ(RemoveTrailingDelimiter(c.path), c.trimmed) << c.path;
  }
  EXPECT_EQ(MakeSafeFileName("  a:b*c  ", true), "abc");
  // With false, blanks inside the name survive and only those at the ends go, along with the
  // forbidden characters. With true, inner blanks are dropped too, as "a b" to "ab" shows below.
  EXPECT_EQ(MakeSafeFileName(" Rechnung 12/2024: \"Müller\"?\t", false), "Rechnung 122024 Müller");
  EXPECT_EQ(MakeSafeFileName("a b|c<d>e\\f", true), "abcdef");
}

TEST_F(FileUtils, FolderCreation) {
  try {
    CreateFolderTree("");
    FAIL();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 3);
    EXPECT_EQ(e.Message(), "Verzeichnis kann nicht erstellt werden");
  }
  EXPECT_TRUE(CreateFolderTree("/"));
  EXPECT_TRUE(CreateFolderTree(folder / "x/y/z/"));
  EXPECT_TRUE(DirectoryExistsEx(folder / "x/y/z"));
  ScratchFolder::Write(folder / "file", "");
  // A file in the place of a parent folder gives false, while the empty path above raises.
  EXPECT_FALSE(CreateFolderTree(folder / "file/sub"));

  EnsureFileFolder(folder / "e/f/name.txt");
  EXPECT_TRUE(DirectoryExistsEx(folder / "e/f"));
}

TEST_F(FileUtils, WellKnownFolders) {
  const char* saved = std::getenv("TMPDIR");
  // The text is copied because a later setenv may invalidate the pointer from getenv. Afterwards
  // the pointer serves only to tell whether the variable was set at all.
  std::string savedTmp = saved ? saved : "";
  setenv("TMPDIR", RemoveTrailingDelimiter(folder.Path()).c_str(), 1);
  EXPECT_EQ(GetTempWorkDir(""), folder / "QZTempDir/");
  EXPECT_EQ(GetTempWorkDir("XCURSOR"), folder / "QZTempDir/XCURSOR/");
  EXPECT_TRUE(DirectoryExistsEx(folder / "QZTempDir/XCURSOR"));
  if (saved) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");

  AnsiString exeDir = GetExeDir();
  ASSERT_FALSE(exeDir.empty());
  EXPECT_EQ(exeDir.back(), '/');
  EXPECT_TRUE(DirectoryExistsEx(exeDir));
}

TEST_F(FileUtils, UnmappableSpecialFolderShowsTheSystemErrorAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr Integer unmapped = 0x7E;
  const std::string shown = "Systemfehler:\r\n" + SysErrorMessage(ERROR_INVALID_PARAMETER);
  // The routine the GUI installs receives the text; without one it goes to stderr.
  EXPECT_EXIT(
      {
        SystemErrorMessageProc = [](const AnsiString& text) { std::fprintf(stderr, "<%s>", text.c_str()); };
        GetSpecialFolder(unmapped);
      },
      ::testing::ExitedWithCode(1), "<" + shown + ">");
  // The routine in the case above was installed in its child process only, so none is present here
  // and the text goes to stderr. The anchors demand that nothing else is written.
  EXPECT_EXIT(GetSpecialFolder(unmapped), ::testing::ExitedWithCode(1), "^" + shown + "\n$");
  // A documents folder too long for a path buffer cannot be had either.
  setenv("QZ_COMMON_DOCUMENTS", ("/tmp/" + std::string(300, 'x')).c_str(), 1);
  // The path has 305 characters, "/tmp/" and 300 times "x", and must lead to the same message and
  // exit code.
  EXPECT_EXIT(GetClientRootDir(), ::testing::ExitedWithCode(1), "^" + shown + "\n$");
  unsetenv("QZ_COMMON_DOCUMENTS");
}

TEST_F(FileUtils, StartProgramWithBlanksInPathAndArguments) {
  ForceDirectories(folder / "with blank");
  const AnsiString program = folder / "with blank/my prog";
  const AnsiString out = folder / "with blank/out.txt";
  ScratchFolder::Write(program, "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > \"$(dirname \"$0\")/out.txt\"\n");
  chmod(program.c_str(), 0755);
  // The quotes keep "a b" together, so the script counts 2 arguments. Passing true waits for the
  // program to end; otherwise the output file might not exist yet when it is read.
  DWORD id = StartProgram(program, "\"a b\" c", true);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(ScratchFolder::Read(out), "2|a b|c");

  EXPECT_NE(StartProgram(program, "", true), 0u);
  EXPECT_EQ(ScratchFolder::Read(out), "0||");

  EXPECT_EQ(StartProgram(folder / "missing program", "", false), 0u);
}

TEST_F(FileUtils, StartProgramPumpsPaintMessagesWhileItWaits) {
  // Static, so that the lambda can reach it without a capture.
  static int pumps = 0;
  PumpPaintMessagesProc = [] { ++pumps; };
  EXPECT_NE(StartProgram("/bin/sleep", "0.35", true), 0u);
  PumpPaintMessagesProc = nullptr;
  // Three calls within 350 ms mean that the wait is interrupted about every 117 ms or more often.
  EXPECT_GE(pumps, 3);
}

}  // namespace
}  // namespace qz
