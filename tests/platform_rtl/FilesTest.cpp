/*
 * Runs file, search, path, GUID and timer functions against the real system and compares results,
 * including the last error code after a failure. The file tests share a fixture that builds a
 * fresh directory tree before each test and removes it afterwards, so they do not depend on each
 * other. Path tests work mostly on plain strings, while the GUID tests also fork a process to
 * compare parent and child. Error codes are read right after the call that failed, since a later
 * call could replace them.
 */
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace qz {

// Gives each test its own directory containing sub/deeper. dir_ ends in a slash, so tests append a
// bare name to get a full path.
class RtlFiles : public ::testing::Test {
 protected:
  // A new GUID in the path keeps parallel or repeated runs apart. The ASSERT skips the test body
  // if the tree cannot be made.
  void SetUp() override {
    dir_ = GetTempDir() + "qz_rtl_" + GUIDToString(CreateGUID()) + "/";
    ASSERT_TRUE(ForceDirectories(dir_ + "sub/deeper"));
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // caller's next line.
  void Write(const AnsiString& name, const std::string& content) { std::ofstream(dir_ + name) << content; }
  // Collects names into a set, so the order in which the directory yields them does not matter. A
  // nonzero result from FindFirst or FindNext ends the loop, and FindClose runs in either case.
  std::set<AnsiString> Find(const AnsiString& mask, Integer attr) {
    std::set<AnsiString> names;
    TSearchRec rec;
    for (Integer r = FindFirst(dir_ + mask, attr, rec); r == 0; r = FindNext(rec)) names.insert(rec.Name);
    FindClose(rec);
    return names;
  }
  AnsiString dir_;
};

TEST_F(RtlFiles, ExistenceCreationAndDeletion) {
  Write("a.txt", "12345");
  EXPECT_TRUE(FileExists(dir_ + "a.txt"));
  EXPECT_FALSE(FileExists(dir_ + "sub"));
  EXPECT_TRUE(DirectoryExists(dir_ + "sub/deeper"));
  EXPECT_FALSE(DirectoryExists(dir_ + "a.txt"));
  EXPECT_FALSE(FileExists(dir_ + "missing.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FileSize(dir_ + "a.txt"), 5);
  // sub still holds deeper, so removal is refused; removing deeper next succeeds because it is
  // empty.
  EXPECT_FALSE(RemoveDir(dir_ + "sub"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_TRUE(RemoveDir(dir_ + "sub/deeper"));
  // sub is empty by now, so this fails because it is a directory and not because of its content.
  EXPECT_FALSE(DeleteFile(dir_ + "sub"));
  EXPECT_TRUE(DeleteFile(dir_ + "a.txt"));
  EXPECT_FALSE(DeleteFile(dir_ + "a.txt"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(RtlFiles, RenameDoesNotReplaceAndCopyKeepsContent) {
  Write("a.txt", "A");
  Write("b.txt", "B");
  EXPECT_FALSE(RenameFile(dir_ + "a.txt", dir_ + "b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(RenameFile(dir_ + "a.txt", dir_ + "c.txt"));
  EXPECT_FALSE(FileExists(dir_ + "a.txt"));
  // With true as the last argument an existing target makes the copy fail; with false it is
  // overwritten. The "A" written to a.txt thus travels through c.txt into b.txt.
  EXPECT_FALSE(CopyFile(dir_ + "c.txt", dir_ + "b.txt", true));
  EXPECT_TRUE(CopyFile(dir_ + "c.txt", dir_ + "b.txt", false));
  std::ifstream in(dir_ + "b.txt");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "A");
}

TEST_F(RtlFiles, FindWithMasksAndAttributes) {
  Write("One.TXT", "1");
  Write("two.txt", "22");
  Write("three.dat", "333");
  Write(".hidden.txt", "");
  // Masks ignore case, so One.TXT matches, and a leading dot makes a file hidden. Removing
  // faHidden from the attributes drops .hidden.txt, which the next search finds again.
  EXPECT_EQ(Find("*.txt", faAnyFile & ~faDirectory & ~faHidden), (std::set<AnsiString>{"One.TXT", "two.txt"}));
  EXPECT_EQ(Find("*.txt", faAnyFile), (std::set<AnsiString>{"One.TXT", "two.txt", ".hidden.txt"}));
  EXPECT_EQ(Find("t??.*", 0), (std::set<AnsiString>{"two.txt"}));
  // faDirectory adds directories, with "." and "..", to the ordinary files instead of selecting
  // directories alone. The hidden file stays out because its bit is not set.
  EXPECT_EQ(Find("*", faDirectory), (std::set<AnsiString>{".", "..", "sub", "One.TXT", "two.txt", "three.dat"}));
  TSearchRec rec;
  // No match in an existing directory and a missing directory give different codes.
  EXPECT_EQ(FindFirst(dir_ + "*.xyz", faAnyFile, rec), static_cast<Integer>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirst(dir_ + "nodir/*.*", faAnyFile, rec), static_cast<Integer>(ERROR_PATH_NOT_FOUND));
  ASSERT_EQ(FindFirst(dir_ + "three.dat", 0, rec), 0);
  EXPECT_EQ(rec.Size, 3);
  EXPECT_EQ(rec.Attr & faDirectory, 0);
  FindClose(rec);
  // A name without a dot still matches a mask ending in ".*".
  EXPECT_TRUE(MatchesMask("abc", "abc.*"));
  EXPECT_TRUE(MatchesMask("Äbc.txt"_a, "äBC.T?T"_a));
  EXPECT_FALSE(MatchesMask("abcd", "abc"));
}

TEST_F(RtlFiles, AttributesAndDates) {
  Write("a.txt", "x");
  const AnsiString name = dir_ + "a.txt";
  EXPECT_EQ(FileGetAttr(name), faArchive);
  EXPECT_EQ(FileGetAttr(dir_ + "sub") & faDirectory, faDirectory);
  EXPECT_EQ(FileSetAttr(name, faReadOnly), 0);
  EXPECT_EQ(FileGetAttr(name) & faReadOnly, faReadOnly);
  EXPECT_EQ(FileSetAttr(name, 0), 0);
  EXPECT_EQ(FileGetAttr(name) & faReadOnly, 0);
  EXPECT_EQ(FileGetAttr(dir_ + "none"), -1);
  // A TDateTime counts days, so the time of day is added as a fraction. The tolerance below is one
  // millisecond expressed in days.
  const TDateTime when = EncodeDate(2020, 6, 15) + EncodeTime(10, 20, 30, 0);
  ASSERT_TRUE(FileSetDate(name, when));
  TDateTime got;
  ASSERT_TRUE(FileAge(name, got));
  EXPECT_NEAR(got, when, 1.0 / MSecsPerDay);
  EXPECT_EQ(FileDateToDateTime(FileAge(name)), when);
  EXPECT_EQ(FileAge(dir_ + "none"), -1);
}

// A name the system gives reaches the file it names; one with a character outside Windows-1252 (or not UTF-8) has
// no name inside, so none names another file.
TEST_F(RtlFiles, NamesAsTheSystemGivesThem) {
  // The stream gets the UTF-8 name directly, so the file exists under its system name before the
  // library converts anything.
  std::ofstream(dir_ + "Brief für Müller.txt") << "x";
  AnsiString name;
  ASSERT_TRUE(FileNameFromSys(dir_ + "Brief für Müller.txt", name));
  EXPECT_EQ(name, dir_ + "Brief für Müller.txt"_a);
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(SysFileName(name), dir_ + "Brief für Müller.txt");
  // The three names fail for different reasons: a character that Windows-1252 lacks, a lone byte
  // that is not UTF-8, and a sequence cut off after its first byte.
  for (const char* outside : {"Ω.txt", "\xFC.txt", "a\xC3"}) EXPECT_FALSE(FileNameFromSys(outside, name)) << outside;
  std::ofstream(dir_ + "Ω.txt") << "x";
  std::ofstream(dir_ + "?.txt") << "x";
  // If the Ω file were reported with a substitute "?", "?.txt" would turn up twice. A multiset
  // shows that duplicate where a set would hide it.
  std::multiset<AnsiString> found;
  TSearchRec rec;
  for (Integer r = FindFirst(dir_ + "*.txt", 0, rec); r == 0; r = FindNext(rec)) found.insert(rec.Name);
  FindClose(rec);
  EXPECT_EQ(found, (std::multiset<AnsiString>{"?.txt", "Brief für Müller.txt"_a}));
}

TEST(RtlPaths, NameFunctions) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  // The extension starts at the last dot of the file name; the dot in the directory b.d does not
  // count, as the next line shows.
  EXPECT_EQ(ExtractFileExt("/a/b.d/c.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("/a/b.d/c"), "");
  EXPECT_EQ(ChangeFileExt("/a/b.d/c", ".ini"), "/a/b.d/c.ini");
  EXPECT_EQ(ChangeFileExt("x.exe", ".ini"), "x.ini");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(ExpandFileName("/a/./b/../c//d"), "/a/c/d");
  EXPECT_EQ(ExpandFileName("x"), IncludeTrailingPathDelimiter(GetCurrentDir()) + "x");
  EXPECT_EQ(ExtractRelativePath("/a/b/", "/a/c/f.txt"), "../c/f.txt");
  // Text after the last slash of the base is taken as a file name and dropped, so page.html adds
  // no "../".
  EXPECT_EQ(ExtractRelativePath("/a/b/page.html", "/a/b/img/f.png"), "img/f.png");
  EXPECT_EQ(ExtractRelativePath("/a/bc/", "/a/b/f.png"), "../b/f.png") << "folders compare whole";
  EXPECT_EQ(ExtractRelativePath("/x/y/", "/f.png"), "../../f.png");
  EXPECT_EQ(ExtractRelativePath("/a/", "/a/./b/../f.png"), "f.png");
  EXPECT_EQ(NativePath("Vorlagen\\Rechnung.rtf"), "Vorlagen/Rechnung.rtf");
  EXPECT_NE(GetModuleFileName().find("test_platform_rtl"), AnsiString::npos);
  // argv needs writable char pointers, hence arrays instead of string literals. ParamCount leaves
  // out the program name, and ParamStr(0) gives the module path, not "prog".
  char prog[] = "prog", arg[] = "-x";
  char* argv[] = {prog, arg};
  SetCommandLine(2, argv);
  EXPECT_EQ(ParamCount(), 1);
  EXPECT_EQ(ParamStr(1), "-x");
  EXPECT_EQ(ParamStr(2), "");
  EXPECT_EQ(ParamStr(0), GetModuleFileName());
}

TEST(RtlGuid, RoundTripAndErrors) {
  const TGUID g = CreateGUID();
  const AnsiString s = GUIDToString(g);
  // 32 hex digits, 4 hyphens and 2 braces make 38 characters. Index 15 follows the brace, 8
  // digits, a hyphen, 4 digits and another hyphen.
  ASSERT_EQ(s.size(), 38u);
  EXPECT_EQ(s[0], '{');
  EXPECT_EQ(s[15], '4');  // random GUIDs are version 4
  EXPECT_EQ(StringToGUID(s), g);
  EXPECT_NE(CreateGUID(), g);
  const TGUID fixed = StringToGUID("{0123abcd-4567-89AB-CDEF-0123456789ab}");
  EXPECT_EQ(fixed.D1, 0x0123ABCDu);
  EXPECT_EQ(fixed.D4[7], 0xAB);
  EXPECT_EQ(GUIDToString(fixed), "{0123ABCD-4567-89AB-CDEF-0123456789AB}");
  EXPECT_THROW(StringToGUID("{0123abcd-4567-89AB-CDEF-0123456789a}"), EConvertError);
  // This text also has 38 characters, so a length check alone would accept it; the missing braces
  // must be noticed.
  EXPECT_THROW(StringToGUID("0123abcd-4567-89AB-CDEF-0123456789abcd"), EConvertError);
}

TEST(RtlGuid, AForkedChildDrawsOtherGuidsThanItsParent) {
  CreateGUID();  // the parent holds drawn bytes it has not handed out yet
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const TGUID g = CreateGUID();
    // _exit leaves without running the exit handlers and stream flushes inherited from the parent,
    // so the child does not repeat test output.
    _exit(write(fds[1], &g, sizeof g) == sizeof g ? 0 : 1);
  }
  // With the parent's write end closed, read returns 0 if the child dies without writing;
  // otherwise it would block forever.
  close(fds[1]);
  TGUID fromChild{};
  ASSERT_EQ(read(fds[0], &fromChild, sizeof fromChild), static_cast<ssize_t>(sizeof fromChild));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The parent's next GUID would equal the child's if both had gone on using the bytes drawn
  // before the fork.
  EXPECT_NE(CreateGUID(), fromChild);
}

TEST(RtlTime, TickCountsAdvance) {
  const auto t0 = GetTickCount64();
  Int64 c0, c1, f;
  QueryPerformanceCounter(c0);
  Sleep(5);
  QueryPerformanceCounter(c1);
  EXPECT_GE(GetTickCount64(), t0 + 5);
  EXPECT_GT(c1, c0);
  EXPECT_TRUE(QueryPerformanceFrequency(f));
  // One billion ticks a second means the counter runs in nanoseconds.
  EXPECT_EQ(f, 1000000000);
}

}  // namespace qz
