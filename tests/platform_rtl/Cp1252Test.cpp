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
}  // namespace qz
