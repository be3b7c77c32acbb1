// The shell's file information: icon indexes in the two system image lists.
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ShellAPI.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace qz {
namespace {

class ShellAPITest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  // The icon index, or -1 when the call fails; `list` receives what the call returned.
  static int Index(const AnsiString& path, DWORD attributes, UINT flags, std::uintptr_t* list = nullptr) {
    SHFILEINFO info;
    info.iIcon = -1;
    const std::uintptr_t r = SHGetFileInfo(path, attributes, &info, sizeof info, flags);
    if (list) *list = r;
    return r ? info.iIcon : -1;
  }
};

TEST_F(ShellAPITest, KindsOfFilesShareOneIndexInBothLists) {
  const UINT byName = SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES;
  std::uintptr_t list = 0;
  const int text = Index("/nowhere/a.txt", FILE_ATTRIBUTE_NORMAL, byName | SHGFI_SMALLICON, &list);
  EXPECT_EQ(list, reinterpret_cast<std::uintptr_t>(SystemImageList(true)));
  ASSERT_GE(text, 0);
  EXPECT_EQ(Index("/nowhere/B.TXT", FILE_ATTRIBUTE_NORMAL, byName, &list), text);
  EXPECT_EQ(list, reinterpret_cast<std::uintptr_t>(SystemImageList(false)));
  const int folder = Index("/nowhere/a.txt", FILE_ATTRIBUTE_DIRECTORY, byName);
  EXPECT_NE(folder, text);
  EXPECT_EQ(Index("/tmp", 0, SHGFI_SYSICONINDEX), folder);  // an existing folder, looked at
  EXPECT_NE(Index("/nowhere/a.png", 0, byName), text);
  EXPECT_EQ(SystemImageList(true)->Count(), SystemImageList(false)->Count());
  EXPECT_EQ(SystemImageList(true)->Width(), 16);
  EXPECT_EQ(SystemImageList(false)->Width(), 32);
  // A missing file looked at, or no index asked for: nothing.
  EXPECT_EQ(Index("/nowhere/a.txt", 0, SHGFI_SYSICONINDEX), -1);
  EXPECT_EQ(Index("/tmp", 0, 0), -1);
}

// The icon is drawn with its transparent parts left out.
TEST_F(ShellAPITest, IconsAreDrawnMasked) {
  const int index = Index("/nowhere/c.txt", 0, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES);
  TBitmap b;
  b.SetSize(16, 16);
  b.Canvas()->Brush()->SetColor(clLime);
  b.Canvas()->FillRect(Rect(0, 0, 16, 16));
  SystemImageList(true)->Draw(b.Canvas(), 0, 0, index);
  int lime = 0, other = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) (b.Canvas()->Pixels(x, y) == clLime ? lime : other)++;
  }
  EXPECT_GT(lime, 0);
  EXPECT_GT(other, 16);
}

}  // namespace
}  // namespace qz
