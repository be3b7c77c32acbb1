#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {

TEST(Cp1252, RoundTripsGermanTextAndEuroSign) {
  const AnsiString ansi = "Möglicher Fehler: 12 € Übernehmen ß"_a;
  EXPECT_EQ(ansi.size(), 35u);
  EXPECT_EQ(static_cast<unsigned char>(ansi[1]), 0xF6);
  EXPECT_EQ(AnsiToUtf8(ansi), "Möglicher Fehler: 12 € Übernehmen ß");
  EXPECT_EQ(WideToAnsi(AnsiToWide(ansi)), ansi);
}

TEST(Cp1252, UnmappableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("a\xE2\x88\x9E" "b"), "a?b");  // infinity sign
  EXPECT_EQ(WideToAnsi(u"\U0001F600"), "?");
}

// UTF-8 to UTF-16: four bytes become a surrogate pair; a byte that starts no valid sequence, a sequence cut
// off at the end too, is read as Windows-1252, as by Utf8ToAnsi.
TEST(Cp1252, Utf8ToWideReadsWhatUtf8ToAnsiReads) {
  EXPECT_EQ(Utf8ToWide("\xC3\xA4 \xCE\xA9 \xF0\x9F\x98\x80"), u"ä Ω \U0001F600");
  EXPECT_EQ(Utf8ToWide("\xE4 \x80 \xCE"), u"ä € Î");
  EXPECT_EQ(WideToAnsi(Utf8ToWide("\xE4 \x80 \xCE")), Utf8ToAnsi("\xE4 \x80 \xCE"));
}
}  // namespace qz
