/*
 * Checks a substring search in both directions, with and without case, from given start positions
 * and with empty or oversized patterns.
 */
#include "foundation/FastSearch.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Positions count from 1 and an expected 0 means no match. Backward, start 0 searches from the
// end, and a match must begin at or before start: in "ab ab", start 3 gives 1 because the second
// "ab" begins at 4.
struct SearchCase {
  const char* pattern;
  const char* text;
  bool caseSensitive;
  bool forward;
  int start;
  int expected;
};

TEST(FastSearchText, Table) {
  const SearchCase cases[] = {
      {"ab", "xxAB", false, true, 1, 3},
      {"ab", "xxAB", true, true, 1, 0},
      {"q", "abc", false, true, 1, 0},
      {"a", "a", false, true, 1, 1},
      {"ab", "ab ab", true, false, 0, 4},
      {"ab", "ab ab", true, false, 3, 1},
      {"ab", "ab ab", true, false, 5, 4},  // runs past the end: from the last fitting position
      {"AB", "ab ab", false, false, 0, 4},
      {"ab", "ab ab", true, true, 2, 4},
      {"ab", "abc", false, true, 9, 0},     // start beyond the text
      {"abcd", "abc", false, true, 1, 0},   // pattern longer than the text
      {"abcd", "abc", false, false, 0, 0},
      {"", "abc", false, false, 0, 0},
      {"needle", "haystack with a needle in it", true, true, 1, 17},
      {"aab", "aaaab", true, true, 1, 3},
      {"b", "aaab", true, false, 0, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FastSearchText(c.pattern, c.text, c.caseSensitive, c.forward, c.start), c.expected)
        << c.pattern << " in " << c.text << " fwd=" << c.forward << " start=" << c.start;
}

TEST(FastSearchText, FoldsGermanLettersWithoutCase) {
  // The _a literals hold one byte per letter, so ß counts once and the match is at 8; in UTF-8 it
  // would be at 9.
  EXPECT_EQ(FastSearchText("ÄRGER"_a, "großer ärger"_a, false, true, 1), 8);
  EXPECT_EQ(FastSearchText("ÄRGER"_a, "großer ärger"_a, true, true, 1), 0);
}

// Only the forward search raises; the table expects 0 for the backward one.
TEST(FastSearchText, EmptyPatternForwardRaises) {
  try {
    FastSearchText("", "abc", false, true, 1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "BufferLen is 0");
  }
}

}  // namespace
}  // namespace qz
