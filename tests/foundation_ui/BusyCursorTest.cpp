/*
 * Covers two things: registering the busy cursors with Screen and switching them on and off, and
 * copying the colour scheme chosen in a host folder into the module's folder. The cursor tests act
 * on the shared Screen, so registration is undone before and after it is checked. The scheme tests
 * build a throwaway host folder, list or install from it, and judge the outcome by the target
 * file.
 */
#include "foundation/ui/UBusyCursor.h"

#include "foundation/UFileUtils.h"

#include "platform/classes/StringLists.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace qz {
namespace {

// Points the temporary folder at a fresh one of the test's own while it lives: other processes that
// register cursors at the same time, or a run that was killed, leave files in the shared one.
class PrivateTempDir {
 public:
  PrivateTempDir() {
    const char* old = std::getenv("TMPDIR");
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (old) old_ = old;
    // mkdtemp writes the final name over the six X, so this has to be a writable array.
    char pattern[] = "/tmp/qzbusyXXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  ~PrivateTempDir() {
    if (old_) setenv("TMPDIR", old_->c_str(), 1);
    else unsetenv("TMPDIR");
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
  std::optional<std::string> old_;
};

TEST(BusyCursor, RegistersTheFourCursorsWithTheScreenOnceAndSwitches) {
  PrivateTempDir temp;
  // Cursors left registered by an earlier test would keep BusyCursorOn from registering them here.
  UnregisterBusyCursors();
  const HCURSOR arrow = Screen->Cursors(crDefault);
  BusyCursorOn();
  ASSERT_TRUE(BusyCursorsRegistered());
  std::vector<HCURSOR> handles;
  for (short n : {crCursorAjax01, crCursorAjax02, crCursorAjax03, crCursorAjax04}) {
    handles.push_back(Screen->Cursors(n));
    EXPECT_NE(handles.back(), arrow) << n;
  }
  // A set drops duplicates, so a size of 4 means four different handles.
  EXPECT_EQ(std::set<HCURSOR>(handles.begin(), handles.end()).size(), 4u);
  EXPECT_EQ(Screen->Cursor(), -4995);
  EXPECT_EQ(GetCursor(), Screen->Cursors(crBusy));

  BusyCursorOn();  // no second registration
  // crBusy shows the third cursor, and its unchanged handle shows that nothing was registered
  // again.
  EXPECT_EQ(Screen->Cursors(crBusy), handles[2]);
  BusyCursorOff();
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(GetCursor(), arrow);

  // The temporary files are gone.
  TSearchRec rec;
  // A result other than 0 from FindFirst means that no file matched.
  EXPECT_NE(FindFirst(GetTempWorkDir("XCURSOR") + "*.ani", faAnyFile, rec), 0);
  UnregisterBusyCursors();  // the numbers fall back to the default cursor
  for (short n : {crCursorAjax01, crCursorAjax02, crCursorAjax03, crCursorAjax04}) EXPECT_EQ(Screen->Cursors(n), arrow);
}

TEST(BusyCursor, ResourcesAreFoundWithoutCaseAndUnknownOnesAreSkipped) {
  EXPECT_TRUE(FindAniCursorResource("CRCURSOR_AJAX02").has_value());
  // An animated cursor is a RIFF file: four bytes of tag and four of size come before the form
  // type "ACON" at offset 8.
  EXPECT_EQ(FindAniCursorResource("crCursor_ajax03")->substr(8, 4), "ACON");
  EXPECT_FALSE(FindAniCursorResource("crCursor_ajax05").has_value());
  RegisterAniCursor("missing", 1234);
  // An unknown resource name registers nothing, so the number yields the default cursor.
  EXPECT_EQ(Screen->Cursors(1234), Screen->Cursors(crDefault));
}

// A host folder laid out as the host lays it: <host>/COLORSHEMA_*.DAT, <host>/SHEMA.INI and the module
// in <host>/CalcIni/.
class ColorSchemes : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-scheme-XXXXXX";
    host_ = AnsiString(mkdtemp(pattern)) + "/";
    module_ = host_ + "CalcIni/";
    ForceDirectories(module_);
    Write(host_ + "COLORSHEMA_Blau.DAT", "blue scheme bytes\x01\x02");
    Write(host_ + "COLORSHEMA_Gruen.DAT", "green");
    // The hidden file and the folder below nearly match the scheme pattern, and the list must
    // leave both out.
    Write(host_ + ".COLORSHEMA_Hidden.DAT", "hidden");
    ForceDirectories(host_ + "COLORSHEMA_Folder.DAT");
    // The target is named after the running program, here the test executable, with ".SKM" added.
    target_ = module_ + ExtractFileName(ParamStr(0)) + ".SKM";
    pause_ = CopyRetryPauseStep;
    // Shortens the pause between copy attempts, so the test with an unwritable target does not
    // wait long.
    CopyRetryPauseStep = 1;
  }
  void TearDown() override {
    CopyRetryPauseStep = pause_;
    std::system(("rm -rf '" + host_ + "'").c_str());
  }
  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  // A file that cannot be opened reads as an empty string.
  static std::string Read(const std::string& name) {
    std::ostringstream s;
    s << std::ifstream(name, std::ios::binary).rdbuf();
    return s.str();
  }

  AnsiString host_, module_, target_;
  DWORD pause_ = 0;
};

TEST_F(ColorSchemes, ListsNormalSchemeFilesAfterTheNoSchemeEntry) {
  TStringList list;
  ListColorSchemes(&list, host_);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "Kein Farbschema");
  std::vector<AnsiString> names{list[1], list[2]};
  // A folder search promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<AnsiString>{"Blau", "Gruen"}));

  TStringList none;
  ListColorSchemes(&none, host_ + "missing/");
  // Even a missing folder yields the "Kein Farbschema" entry.
  EXPECT_EQ(none.Count(), 1);
}

TEST_F(ColorSchemes, TakesOverTheSchemeTheHostChoseIgnoringCase) {
  Write(host_ + "SHEMA.INI", "[ASHEMA]\r\nVALUE=blau\r\n");
  InstallColorScheme(HostFolder(module_, "CalcIni\\"), module_);
  EXPECT_EQ(Read(target_), "blue scheme bytes\x01\x02");
}

TEST_F(ColorSchemes, NothingIsCopiedWithoutAUsableChoice) {
  // Holds a zero byte as its third character, so the string below is built with an explicit
  // length; sizeof also counts the terminator, hence the minus 1.
  const char malformed[] = "\xFF\xFE\0[ASHEMA\r\nVALUE\r\n=Blau";
  const std::string cases[] = {
      "",                                                 // no SHEMA.INI
      "[ASHEMA]\r\nVALUE=Kein Farbschema\r\n",            // no scheme
      "[ASHEMA]\r\nVALUE=Rot\r\n",                        // not listed
      std::string(malformed, sizeof malformed - 1),       // malformed
  };
  for (const std::string& ini : cases) {
    // Removes the previous case's file, so that the empty case really runs without one.
    DeleteFile(host_ + "SHEMA.INI");
    if (!ini.empty()) Write(host_ + "SHEMA.INI", ini);
    InstallColorScheme(host_, module_);
    EXPECT_FALSE(FileExists(target_)) << ini;
  }
}

TEST_F(ColorSchemes, AMissingSchemeFileOrAnUnwritableTargetIsSwallowed) {
  Write(host_ + "SHEMA.INI", "[ASHEMA]\r\nVALUE=Gruen\r\n");
  ForceDirectories(target_);  // a folder where the copy belongs
  EXPECT_NO_THROW(InstallColorScheme(host_, module_));
  EXPECT_FALSE(FileExists(target_));
  // Frees the target name, so the second half fails on the missing scheme file alone.
  RemoveDir(target_);

  TStringList list;
  ListColorSchemes(&list, host_);
  DeleteFile(host_ + "COLORSHEMA_Gruen.DAT");  // listed, then gone
  EXPECT_NO_THROW(InstallColorScheme(host_, module_));
  EXPECT_FALSE(FileExists(target_));
}

TEST(HostFolder, RemovesTheFolderPartWithoutCase) {
  // The separator may differ as well as the case: "calcini/" matches "CalcIni\".
  EXPECT_EQ(HostFolder("/opt/Host/calcini/", "CalcIni\\"), "/opt/Host/");
  EXPECT_EQ(HostFolder("/opt/Host/", "CalcIni\\"), "/opt/Host/");  // the program folder itself
}

}  // namespace
}  // namespace qz
