/*
 * Finds a pattern in a text and reports its 1-based position, or 0. Both directions compare bytes
 * through the same CharMap, which folds case by a table when case is to be ignored. Forward search
 * jumps ahead by a skip table built for the call; backward search tries one position after
 * another.
 */
#include "foundation/FastSearch.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <array>

namespace qz {

namespace {

std::array<Byte, 256> BuildUpperTable() {
  std::array<Byte, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>(AnsiUpperChar(static_cast<char>(i)));
  return table;
}

struct CharMap {
  bool caseSensitive;
  Byte operator()(char c) const {
    // Made unsigned before it is used as an index, since a plain char may be negative.
    const auto b = static_cast<Byte>(c);
    return caseSensitive ? b : AnsiUpperTable()[b];
  }
};

int SearchForward(std::string_view pattern, std::string_view text, CharMap map, int start) {
  const int m = static_cast<int>(pattern.size());
  const int n = static_cast<int>(text.size());
  std::array<int, 256> skip;
  skip.fill(m);
  // Distance from a character's last place before the pattern's end to that end: for "abc", a
  // gives 2, b gives 1 and others 3. Later duplicates overwrite with the smaller distance.
  for (int i = 0; i <= m - 2; ++i) skip[map(pattern[i])] = m - 1 - i;
  if (m == 1) skip[map(pattern[0])] = 0;

  int last = (start < 1 ? 1 : start) + m - 1;  // 1-based position of the window's last character
  while (last <= n) {
    int k = 0;
    while (k < m && map(text[last - 1 - k]) == map(pattern[m - 1 - k])) ++k;
    if (k == m) return last - m + 1;
    // With "abc" in "xxabc" the window ends at 3 on an a, moves by 2 to 5, matches and returns 3.
    last += skip[map(text[last - 1])];
  }
  return 0;
}

bool MatchesAt(std::string_view pattern, std::string_view text, CharMap map, int pos) {
  const int m = static_cast<int>(pattern.size());
  if (map(text[pos - 1]) != map(pattern[0])) return false;
  for (int k = m - 1; k >= 1; --k)
    if (map(text[pos - 1 + k]) != map(pattern[k])) return false;
  return true;
}

int SearchBackward(std::string_view pattern, std::string_view text, CharMap map, int start) {
  const int m = static_cast<int>(pattern.size());
  const int n = static_cast<int>(text.size());
  if (m == 0 || m > n) return 0;
  int pos = start;
  // With 3 characters in a text of 5, start 4 would end at 6, so the scan begins at 3.
  if (pos <= 0 || pos + m - 1 > n) pos = n - m + 1;
  for (; pos >= 1; --pos)
    if (MatchesAt(pattern, text, map, pos)) return pos;
  return 0;
}

}  // namespace

const Byte* AnsiUpperTable() {
  static const std::array<Byte, 256> table = BuildUpperTable();
  return table.data();
}

int FastSearchText(std::string_view pattern, std::string_view text, bool caseSensitive, bool forward, int start) {
  const CharMap map{caseSensitive};
  if (!forward) return SearchBackward(pattern, text, map, start);
  if (pattern.empty()) throw Exception("BufferLen is 0");
  return SearchForward(pattern, text, map, start);
}

}  // namespace qz
