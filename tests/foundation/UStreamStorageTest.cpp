/*
 * Pins down the bucket hash that maps names to integers, and the byte layout of the stream storage
 * that uses it as its name index.
 */
#include "foundation/UStreamStorage.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(StringHash, NewestItemOfAKeyIsFound) {
  TStringHash h(7);
  EXPECT_EQ(h.HashOf("A"), 65u);
  // The value so far is multiplied by 16 before the next character is added: 65 * 16 + 66 = 1106.
  EXPECT_EQ(h.HashOf("AB"), 1106u);
  EXPECT_EQ(h.HashOf(""), 0u);
  EXPECT_EQ(h.ValueOf("a"), -1);
  h.Add("a", 1);
  h.Add("a", 2);
  h.Add("h", 3);  // same bucket as "a" (104 % 7 == 97 % 7)
  EXPECT_EQ(h.ValueOf("a"), 2);
  EXPECT_EQ(h.ValueOf("h"), 3);
  EXPECT_EQ(h.ValueOf("A"), -1);
  h.Clear();
  EXPECT_EQ(h.ValueOf("a"), -1);
}

TEST(StreamStorage, EntriesAreNameSizeAndData) {
  TStreamStorage storage;
  TStringStream five("12345");
  storage.AddStream(u"Content", &five);
  std::string expected("\x0E\x00\x00\x00"
                       "C\0o\0n\0t\0e\0n\0t\0"
                       "\x05\x00\x00\x00\x00\x00\x00\x00"
                       "12345",
                       31);
  TMemoryStream& s = storage.Stream();
  EXPECT_EQ(std::string(static_cast<char*>(s.Memory()), static_cast<std::size_t>(s.Size())), expected);
  // The index holds the offset of the data size, not of the entry's start: 4 length bytes plus 14
  // name bytes give 18.
  EXPECT_EQ(storage.Names().ValueOf("Content"), 18);

  TStringStream other("x");
  EXPECT_THROW(
      try { storage.AddStream(u"Content", &other); } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Value with name \"Content\" already exists");
        throw;
      },
      Exception);
  // An empty stream and an empty name are both skipped, so the size stays at 31.
  TStringStream empty("");
  storage.AddStream(u"Empty", &empty);
  storage.AddStream(u"", &other);
  EXPECT_EQ(s.Size(), 31);
  storage.AddStream(u"B", &other);
  EXPECT_EQ(s.Size(), 31 + 4 + 2 + 8 + 1);
  EXPECT_EQ(storage.Names().ValueOf("B"), 31 + 6);
}

}  // namespace
}  // namespace qz
