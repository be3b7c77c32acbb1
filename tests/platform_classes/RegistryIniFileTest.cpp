// Registry keys as ini files in the user's configuration folder.
#include "platform/classes/RegistryIniFile.h"
#include "platform/rtl/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qz {
namespace {

TEST(RegistryIniFileTest, AKeyIsAFileThatKeepsItsValuesAndStaysInsideTheFolder) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "qz-registry-test";
  // Removes what an aborted run may have left; an old Grid.ini would break the check for the
  // default 64.
  std::filesystem::remove_all(dir);
  // Set before any key is used, so that the files land in the test folder and not in the user's
  // configuration.
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  EXPECT_EQ(TRegistryIniFile::KeyFileName("Software\\QZ\\Grid"), AnsiString(dir.string()) + "/qz/registry/Software/QZ/Grid.ini");
  // The .. parts are dropped and not followed, which leaves etc.ini under the registry folder.
  EXPECT_EQ(TRegistryIniFile::KeyFileName("..\\..\\etc"), AnsiString(dir.string()) + "/qz/registry/etc.ini");
  {
    // No UpdateFile is called; the value is on disk once this scope has ended the object.
    TRegistryIniFile key("Software\\QZ\\Grid");
    EXPECT_EQ(key.ReadInteger("Widths", "Col0", 64), 64);
    key.WriteInteger("Widths", "Col0", 292);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "qz/registry/Software/QZ/Grid.ini"));
  TRegistryIniFile again("Software\\QZ\\Grid");
  EXPECT_EQ(again.ReadInteger("Widths", "Col0", 64), 292);
  std::filesystem::remove_all(dir);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace qz
