// Cursors by resource identifier or name: the program's compiled-in cursor files, loaded once and shared.
#include "platform/gui/WinUser.h"
#include "platform/rtl/BinaryResources.h"
#include "platform/rtl/LastError.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

// A 16 x 16 cursor file with hot spot (3, 5): one 32-bit image, its AND mask all clear.
std::vector<unsigned char> CursorFile() {
  std::vector<unsigned char> f;
  auto put16 = [&](unsigned v) { f.insert(f.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}); };
  auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
  const unsigned image = 40 + 16 * 16 * 4 + 16 * 4;
  put16(0), put16(2), put16(1);                  // cursor file, one image
  f.insert(f.end(), {16, 16, 0, 0}), put16(3), put16(5), put32(image), put32(22);
  put32(40), put32(16), put32(32), put16(1), put16(32);  // bitmap header: twice the height (image and mask)
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < 16 * 16; ++i) put32(i % 3 ? 0xFF000000u : 0xFFFFFFFFu);
  for (int i = 0; i < 16 * 4; ++i) f.push_back(0);
  return f;
}

TEST(CursorResourceTest, ProgramCursorsLoadByIdentifierOrNameOnceAndStay) {
  static const std::vector<unsigned char> bytes = CursorFile();
  RegisterBinaryResource("8123", bytes.data(), bytes.size());
  RegisterBinaryResource("HandGrab", bytes.data(), bytes.size());
  HCURSOR byId = LoadCursor(HInstance, MAKEINTRESOURCE(8123));
  ASSERT_NE(byId, nullptr);
  EXPECT_EQ(LoadCursor(HInstance, MAKEINTRESOURCE(8123)), byId);
  HCURSOR byName = LoadCursor(HInstance, "HANDGRAB");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(LoadCursor(HInstance, "handgrab"), byName);
  // A loaded cursor is shared: destroying it leaves it usable.
  EXPECT_TRUE(DestroyCursor(byId));
  SetCursor(byId);
  EXPECT_EQ(GetCursor(), byId);
  SetCursor(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)));
  EXPECT_NE(LoadCursor(nullptr, MAKEINTRESOURCE(IDC_ARROW)), byId);
}

TEST(CursorResourceTest, MissingOrMalformedResourcesLoadNothing) {
  static const unsigned char junk[] = {0, 0, 2, 0, 1, 0, 9};
  RegisterBinaryResource("8124", junk, sizeof junk);
  for (const char* name : {MAKEINTRESOURCE(8124), MAKEINTRESOURCE(8999), "NoSuchCursor"}) {
    SetLastError(0);
    EXPECT_EQ(LoadCursor(HInstance, name), nullptr);
    EXPECT_EQ(GetLastError(), 1814u);
  }
}

}  // namespace
}  // namespace qz
