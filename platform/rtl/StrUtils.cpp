/*
 * Maps, compares, searches, edits and converts single-byte text through tables indexed by the
 * unsigned byte. The case tables are built at compile time, the collation table is derived from
 * them, and the primary ranks from the collation table, so the three must be defined in that
 * order. Locale comparison runs through Collate, which weighs base letters, then accents, then
 * case; the packed prefix uses the same first-level keys. Integer parsing has one template for
 * both widths, and the StrTo functions add an exception or a default to their TryStrTo
 * counterparts.
 */
#include "platform/rtl/StrUtils.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <array>
#include <compare>
#include <climits>
#include <limits>

namespace qz {

namespace {

// Both tables map a byte to a byte; a character without a counterpart maps to itself.
struct CaseTables {
  std::array<char, 256> upper{};
  std::array<char, 256> lower{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t;
  // Start with the identity so that the pairs below need to name just the characters that change.
  for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<char>(c);
  auto pair = [&t](int up, int low) {
    t.upper[low] = static_cast<char>(up);
    t.lower[up] = static_cast<char>(low);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
  // Upper and lower case lie 32 apart here as in ASCII. 0xD7 and 0xF7 are the multiplication and
  // division signs, not a letter pair, and the range stops before 0xDF because ß has no upper case
  // here.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) pair(c, c + 32);
  pair(0x8A, 0x9A);  // Š š
  pair(0x8C, 0x9C);  // Œ œ
  pair(0x8E, 0x9E);  // Ž ž
  pair(0x9F, 0xFF);  // Ÿ ÿ
  return t;
}

constexpr CaseTables kCase = MakeCaseTables();

// char may be signed, so a byte such as 0xE4 would become a negative table index without this
// conversion.
unsigned char U(char c) { return static_cast<unsigned char>(c); }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

template <class F>
AnsiString MapChars(std::string_view s, F f) {
  AnsiString r(s);
  for (char& c : r) c = f(c);
  return r;
}

// Collation keys of one Windows-1252 character: base letters (with expansions such as ß -> ss),
// accent and case. Symbols sort before digits, digits before letters.
struct CollationEntry {
  Word primary[2] = {0, 0};  // second one is 0 unless the character expands
  // Holds the upper-case code for both cases of a letter, so ä and Ä tie on this level and are
  // told apart by the next one; 0 for unaccented characters.
  Byte accent = 0;
  Byte upper = 0;
};

// Builds the keys from disjoint ranges: symbols from 0x100, digits from 0x300, letters from 0x400.
// Each character gets a nonzero first key, which lets ComparePrimary treat 0 as the end of an
// expansion. A new range has to stay below kPrimaryLimit.
constexpr std::array<CollationEntry, 256> MakeCollation() {
  std::array<CollationEntry, 256> t{};
  // Base letters of the accented characters 0xC0..0xFF (upper and lower case alike).
  constexpr const char* kBase =
      "AAAAAA\0CEEEEIIIIDNOOOOO\0OUUUUY\0\0"
      "AAAAAA\0CEEEEIIIIDNOOOOO\0OUUUUY\0Y";
  for (int c = 0; c < 256; ++c) {
    CollationEntry e;
    const char up = kCase.upper[c];
    const auto uc = static_cast<unsigned char>(up);
    e.upper = (kCase.lower[c] != static_cast<char>(c)) ? 1 : 0;
    auto letter = [](char l) { return static_cast<Word>(0x400 + (l - 'A')); };
    if (uc >= 'A' && uc <= 'Z') {
      e.primary[0] = letter(static_cast<char>(uc));
    } else if (c >= '0' && c <= '9') {
      e.primary[0] = static_cast<Word>(0x300 + c - '0');
    } else if (uc >= 0xC0 && kBase[uc - 0xC0] != 0) {
      e.primary[0] = letter(kBase[uc - 0xC0]);
      e.accent = uc;
    } else if (c == 0xFF || uc == 0x9F) {
      e.primary[0] = letter('Y');
      e.accent = 0x9F;
    } else if (uc == 0x8A) {
      e.primary[0] = letter('S'), e.accent = 0x8A;
    } else if (uc == 0x8E) {
      e.primary[0] = letter('Z'), e.accent = 0x8E;
    } else if (c == 0xDF) {
      e.primary[0] = e.primary[1] = letter('S'), e.accent = 0xDF;
    } else if (uc == 0xC6) {
      e.primary[0] = letter('A'), e.primary[1] = letter('E'), e.accent = 0xC6;
    } else if (uc == 0x8C) {
      e.primary[0] = letter('O'), e.primary[1] = letter('E'), e.accent = 0x8C;
    } else if (uc == 0xDE) {
      e.primary[0] = letter('T'), e.primary[1] = letter('H'), e.accent = 0xDE;
    } else if (c == 0x83) {
      e.primary[0] = letter('F'), e.accent = 0x83;
    } else {
      e.primary[0] = static_cast<Word>(0x100 + c);
    }
    t[c] = e;
  }
  return t;
}

constexpr std::array<CollationEntry, 256> kCollation = MakeCollation();

int Sign(int v) { return (v > 0) - (v < 0); }

// The primary keys in use, numbered 1, 2, ... in their order: one byte each.
constexpr Word kPrimaryLimit = 0x420;

// Squeezes the sparse keys into one byte each while keeping their order. Rank 0 is left to unused
// keys, so it can serve as padding that sorts before any real character.
constexpr std::array<Byte, kPrimaryLimit> MakePrimaryRanks() {
  std::array<bool, kPrimaryLimit> used{};
  for (const CollationEntry& e : kCollation)
    for (Word p : e.primary)
      if (p) used[p] = true;
  std::array<Byte, kPrimaryLimit> ranks{};
  int next = 1;
  for (std::size_t p = 0; p < kPrimaryLimit; ++p) {
    if (!used[p]) continue;
    // During constant evaluation a throw is a compile error, so outgrowing one byte stops the
    // build instead of wrapping a rank.
    if (next > 255) throw "more primary keys than ranks";
    ranks[p] = static_cast<Byte>(next++);
  }
  return ranks;
}

constexpr std::array<Byte, kPrimaryLimit> kPrimaryRank = MakePrimaryRanks();

// Compares the primary keys of the two texts (expansions make the sequences uneven).
int ComparePrimary(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  int ia = 0, jb = 0;  // index into the current character's expansion
  // Each round first moves both sides past used-up expansions, then compares one key from each.
  // For "ß" against "ss" the left side yields S twice from one character and the right side S from
  // two, so both end together and the result is 0. If one side ends first, it sorts first.
  while (true) {
    while (i < a.size() && (ia > 1 || kCollation[U(a[i])].primary[ia] == 0)) ++i, ia = 0;
    while (j < b.size() && (jb > 1 || kCollation[U(b[j])].primary[jb] == 0)) ++j, jb = 0;
    if (i >= a.size() || j >= b.size()) return Sign(int(i < a.size()) - int(j < b.size()));
    // The index may reach 2 here; the skip loops test for that before they read the two-element
    // array again.
    const Word pa = kCollation[U(a[i])].primary[ia++];
    const Word pb = kCollation[U(b[j])].primary[jb++];
    if (pa != pb) return pa < pb ? -1 : 1;
  }
}

// Compares one secondary key character by character, without expansions. Collate calls it after
// the primary keys have tied, so "ss" against "ß" is decided here by accent 0 against 0xDF, and
// "ss" comes first.
template <class Key>
int CompareKeys(std::string_view a, std::string_view b, Key key) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ka = key(kCollation[U(a[i])]), kb = key(kCollation[U(b[i])]);
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  return Sign(int(a.size() > n) - int(b.size() > n));
}

int Collate(std::string_view a, std::string_view b, bool ignoreCase) {
  // An equal prefix gives equal keys on every level: compare from the first difference.
  const std::size_t same = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  if (same == a.size() && same == b.size()) return 0;
  a.remove_prefix(same);
  b.remove_prefix(same);
  // Shortcut for the common case: two characters with one primary key each and different keys
  // decide the order at once. Expanding characters are left to the full comparison, since æ
  // against a depends on what follows the a.
  if (!a.empty() && !b.empty()) {
    const CollationEntry& ea = kCollation[U(a[0])];
    const CollationEntry& eb = kCollation[U(b[0])];
    if (ea.primary[1] == 0 && eb.primary[1] == 0 && ea.primary[0] != eb.primary[0])
      return ea.primary[0] < eb.primary[0] ? -1 : 1;
  }
  // The levels must run in this order over the whole remaining text: "äa" sorts before "ab"
  // because the base letters a, a precede a, b, and the accent counts just when the base letters
  // tie.
  if (int r = ComparePrimary(a, b)) return r;
  if (int r = CompareKeys(a, b, [](const CollationEntry& e) { return e.accent; })) return r;
  if (ignoreCase) return 0;
  if (int r = CompareKeys(a, b, [](const CollationEntry& e) { return e.upper; })) return r;
  return Sign(a.compare(b));
}

bool IsBlank(char c) { return U(c) <= ' '; }

}  // namespace

char AnsiUpperChar(char c) { return kCase.upper[U(c)]; }
char AnsiLowerChar(char c) { return kCase.lower[U(c)]; }
AnsiString AnsiUpperCase(std::string_view s) { return MapChars(s, AnsiUpperChar); }
AnsiString AnsiLowerCase(std::string_view s) { return MapChars(s, AnsiLowerChar); }
AnsiString UpperCase(std::string_view s) { return MapChars(s, AsciiUpper); }
AnsiString LowerCase(std::string_view s) { return MapChars(s, AsciiLower); }

// Returns the difference of the first unequal bytes, taken as unsigned so that ä (0xE4) sorts
// after z, or else the difference in length. Callers can rely on the sign, not on -1 or 1.
int CompareStr(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return U(a[i]) - U(b[i]);
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Folding goes to upper case, which affects the order of symbols: "_" (0x5F) sorts after a
    // letter in either case.
    const char ca = AsciiUpper(a[i]), cb = AsciiUpper(b[i]);
    if (ca != cb) return U(ca) - U(cb);
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameStr(std::string_view a, std::string_view b) { return a == b; }
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }
int AnsiCompareStr(std::string_view a, std::string_view b) { return Collate(a, b, false); }
int AnsiCompareText(std::string_view a, std::string_view b) { return Collate(a, b, true); }
bool AnsiSameStr(std::string_view a, std::string_view b) { return a == b; }

// Packs ranks from the most significant byte down, so comparing High and then Low as integers
// equals comparing the keys one by one. A shorter text leaves zero bytes, which rank below any
// character.
TCollationPrefix AnsiCollationPrefix(std::string_view s) {
  TCollationPrefix prefix;
  int filled = 0;
  for (char c : s) {
    for (Word p : kCollation[U(c)].primary) {
      if (!p) continue;
      std::uint64_t& word = filled < 8 ? prefix.High : prefix.Low;
      // Key 0 lands in bits 56 to 63 of High, key 7 in bits 0 to 7, and key 8 starts again at the
      // top of Low. An expanding character such as ß fills two bytes.
      word |= std::uint64_t{kPrimaryRank[p]} << (8 * (7 - filled % 8));
      if (++filled == 16) return prefix;
    }
  }
  return prefix;
}

// Works on the case table instead of the collation keys, so equal length is a precondition for
// equality and a mismatch there ends the test early.
bool AnsiSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
  return true;
}

bool AnsiStartsText(std::string_view sub, std::string_view s) {
  return s.size() >= sub.size() && AnsiSameText(s.substr(0, sub.size()), sub);
}
// The size test must come first, as the unsigned subtraction would wrap for a sub longer than s.
bool AnsiEndsText(std::string_view sub, std::string_view s) {
  return s.size() >= sub.size() && AnsiSameText(s.substr(s.size() - sub.size()), sub);
}
bool AnsiStartsStr(std::string_view sub, std::string_view s) { return s.starts_with(sub); }
bool AnsiEndsStr(std::string_view sub, std::string_view s) { return s.ends_with(sub); }

AnsiString TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return AnsiString(s.substr(i));
}

AnsiString TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return AnsiString(s.substr(0, n));
}

// The second loop stops at i, so a text of blanks alone gives n == i and an empty result.
AnsiString Trim(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  while (n > i && IsBlank(s[n - 1])) --n;
  return AnsiString(s.substr(i, n - i));
}

int Pos(std::string_view sub, std::string_view s) { return PosEx(sub, s, 1); }

int PosEx(std::string_view sub, std::string_view s, int offset) {
  // An empty sub counts as not found, although find would report a match. The offset is checked
  // for being below 1 before the cast, which would turn a negative value into a huge one.
  if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size()) return 0;
  // Converts to 0-based and back: PosEx("a", "banana", 3) searches from index 2, finds index 3 and
  // returns 4.
  const std::size_t p = s.find(sub, offset - 1);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int AnsiPos(std::string_view sub, std::string_view s) { return Pos(sub, s); }

AnsiString Copy(std::string_view s, int index, int count) {
  // Raising the index does not shorten the count: Copy("abc", -1, 2) gives "ab".
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
  return AnsiString(s.substr(index - 1, count));
}

AnsiString Copy(std::string_view s, int index) { return Copy(s, index, INT_MAX); }

void Delete(AnsiString& s, int index, int count) {
  // Unlike Copy and Insert, an index below 1 is not raised to 1; the text stays as it is.
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
  s.erase(index - 1, count);
}

void Insert(std::string_view sub, AnsiString& s, int index) {
  if (index < 1) index = 1;
  // An index past the end appends.
  s.insert(std::min<std::size_t>(index - 1, s.size()), sub);
}

AnsiString StringOfChar(char c, int count) { return count > 0 ? AnsiString(count, c) : AnsiString(); }

AnsiString DupeString(std::string_view s, int count) {
  AnsiString r;
  for (int i = 0; i < count; ++i) r += s;
  return r;
}

AnsiString LeftStr(std::string_view s, int count) { return Copy(s, 1, count); }
AnsiString RightStr(std::string_view s, int count) {
  const int n = static_cast<int>(s.size());
  // For "abcd" and 3 the start is 4 - 3 + 1 = 2, giving "bcd". A count of the full length or more
  // is handled first, which keeps the start above 1.
  return count >= n ? AnsiString(s) : Copy(s, n - count + 1, count);
}
AnsiString MidStr(std::string_view s, int index, int count) { return Copy(s, index, count); }

// Scans once from left to right and does not look at inserted text again, so replacing "a" with
// "aa" ends. Matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
AnsiString StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                         TReplaceFlags flags) {
  if (oldPattern.empty()) return AnsiString(s);
  const bool ignoreCase = flags & rfIgnoreCase;
  auto matchesAt = [&](std::size_t i) {
    if (!ignoreCase) return s.compare(i, oldPattern.size(), oldPattern) == 0;
    for (std::size_t k = 0; k < oldPattern.size(); ++k)
      if (AnsiUpperChar(s[i + k]) != AnsiUpperChar(oldPattern[k])) return false;
    return true;
  };
  AnsiString r;
  r.reserve(s.size());
  std::size_t i = 0;
  // This bound keeps matchesAt inside s, which it indexes up to i + oldPattern.size() - 1.
  while (i + oldPattern.size() <= s.size()) {
    if (matchesAt(i)) {
      r += newPattern;
      i += oldPattern.size();
      if (!(flags & rfReplaceAll)) break;
    } else {
      r += s[i++];
    }
  }
  // Adds what is left: the tail too short for a match, or everything after the first replacement
  // when rfReplaceAll is not set.
  r += s.substr(i);
  return r;
}

AnsiString QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

// Copies in runs up to and including each quote, then adds the second one. s must not view out
// itself, because appending may move the buffer.
void AppendQuotedStr(AnsiString& out, std::string_view s, char quote) {
  out += quote;
  for (std::size_t at; (at = s.find(quote)) != std::string_view::npos; s.remove_prefix(at + 1)) {
    out.append(s.data(), at + 1);
    out += quote;
  }
  out += s;
  out += quote;
}

AnsiString AnsiQuotedStr(std::string_view s, char quote) {
  AnsiString r;
  r.reserve(s.size() + 2);
  AppendQuotedStr(r, s, quote);
  return r;
}

AnsiString AnsiExtractQuotedStr(std::string_view& src, char quote) {
  if (src.empty() || src[0] != quote) return {};
  AnsiString r;
  std::size_t i = 1;
  while (i < src.size()) {
    if (src[i] == quote) {
      // A quote followed by another stands for one literal quote; a single one closes the text. If
      // no closing quote comes, everything up to the end is taken.
      if (i + 1 < src.size() && src[i + 1] == quote) {
        r += quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r += src[i++];
  }
  src.remove_prefix(i);
  return r;
}

AnsiString AnsiDequotedStr(std::string_view s, char quote) {
  std::string_view rest = s;
  AnsiString r = AnsiExtractQuotedStr(rest, quote);
  // Only a text that is fully one quoted string is dequoted.
  if (rest.size() == s.size() || !rest.empty() || s.size() < 2 || s.back() != quote) return AnsiString(s);
  return r;
}

int LastDelimiter(std::string_view delimiters, std::string_view s) {
  const std::size_t p = s.find_last_of(delimiters);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

bool IsDelimiter(std::string_view delimiters, std::string_view s, int index) {
  return index >= 1 && static_cast<std::size_t>(index) <= s.size() &&
         delimiters.find(s[index - 1]) != std::string_view::npos;
}

// Copies s line by line, where lineStart marks the first character not yet written and lastBreak
// the latest break character in the current line. "aaa bbb ccc" with maxCol 5 and blanks as breaks
// becomes "aaa ", "bbb " and "ccc". A word without a break character is left whole, even beyond
// maxCol.
AnsiString WrapText(std::string_view s, std::string_view breakStr, std::string_view breakChars, int maxCol) {
  AnsiString r;
  std::size_t lineStart = 0, lastBreak = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A break already in the text is copied along and starts a new line, so the column count
    // begins again after it.
    if (s.substr(i).starts_with(breakStr)) {
      r.append(s.substr(lineStart, i + breakStr.size() - lineStart));
      i += breakStr.size() - 1;
      lineStart = i + 1;
      lastBreak = std::string_view::npos;
      continue;
    }
    if (breakChars.find(s[i]) != std::string_view::npos) lastBreak = i;
    if (static_cast<int>(i - lineStart) >= maxCol && lastBreak != std::string_view::npos) {
      // The break character stays at the end of the old line, while blanks after it are dropped so
      // the new line does not start with them.
      r.append(s.substr(lineStart, lastBreak + 1 - lineStart));
      r += breakStr;
      lineStart = lastBreak + 1;
      while (lineStart < s.size() && s[lineStart] == ' ') ++lineStart;
      lastBreak = std::string_view::npos;
      // Go back to the start of the new line (the loop adds 1), since the characters after the
      // break have to be measured and searched for breaks again.
      i = lineStart - 1;
    }
  }
  r.append(s.substr(std::min(lineStart, s.size())));
  return r;
}

AnsiString IntToStr(int value) { return std::to_string(value); }
AnsiString IntToStr(long value) { return std::to_string(value); }
AnsiString IntToStr(long long value) { return std::to_string(value); }
AnsiString UIntToStr(unsigned long long value) { return std::to_string(value); }

AnsiString IntToHex(Int64 value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Unsigned, so the shift brings in zeros and the loop ends for negative values too.
  auto v = static_cast<std::uint64_t>(value);
  AnsiString r;
  // The body runs at least once, which gives "0" for zero. digits is a minimum width: longer
  // results are not cut.
  do {
    r.insert(r.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  if (static_cast<int>(r.size()) < digits) r.insert(0, digits - r.size(), '0');
  return r;
}

// The step through 32 unsigned bits prevents sign extension: -1 gives "FFFFFFFF", not sixteen
// digits.
AnsiString IntToHex(int value, int digits) { return IntToHex(Int64{static_cast<std::uint32_t>(value)}, digits); }

namespace {

// The class library's integer syntax: blanks, sign, decimal or "$"/"0x" hexadecimal digits.
// Hexadecimal values may use all bits (0xFFFFFFFF is -1 for 32 bits).
template <class T>
bool ParseInteger(std::string_view s, T& value) {
  using U = std::make_unsigned_t<T>;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true, i += 2;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    hex = true, ++i;
  }
  // A sign or prefix without digits is not a number.
  if (i >= s.size()) return false;
  U acc = 0;
  // The magnitude is collected unsigned, and a minus sign allows one more: 2147483647 without it,
  // 2147483648 with it for 32 bits.
  const U limit = hex ? std::numeric_limits<U>::max() : static_cast<U>(std::numeric_limits<T>::max()) + neg;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    const U base = hex ? 16 : 10;
    // Tests before multiplying, so acc cannot wrap. For "2147483648" the last step compares
    // 214748364 with (2147483647 - 8) / 10 = 214748363 and fails; with a minus sign the bound is
    // 214748364 and it passes.
    if (acc > (limit - d) / base) return false;
    acc = acc * base + d;
  }
  // Negating in unsigned arithmetic avoids signed overflow for the lowest value. value is written
  // just here, so a failed parse leaves the caller's variable alone.
  value = static_cast<T>(neg ? U(0) - acc : acc);
  return true;
}

[[noreturn]] void InvalidInteger(std::string_view s) {
  throw EConvertError(Format("'%s' ist kein gültiger Integerwert"_a, {s}));
}

}  // namespace

bool TryStrToInt(std::string_view s, Integer& value) { return ParseInteger(s, value); }
bool TryStrToInt64(std::string_view s, Int64& value) { return ParseInteger(s, value); }

Integer StrToInt(std::string_view s) {
  // Left uninitialized, because it is read only after a successful parse; InvalidInteger does not
  // return.
  Integer v;
  if (!TryStrToInt(s, v)) InvalidInteger(s);
  return v;
}

Integer StrToIntDef(std::string_view s, Integer def) {
  Integer v;
  return TryStrToInt(s, v) ? v : def;
}

Int64 StrToInt64(std::string_view s) {
  Int64 v;
  if (!TryStrToInt64(s, v)) InvalidInteger(s);
  return v;
}

Int64 StrToInt64Def(std::string_view s, Int64 def) {
  Int64 v;
  return TryStrToInt64(s, v) ? v : def;
}

AnsiString BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? "True" : "False";
  return value ? "-1" : "0";
}

bool TryStrToBool(std::string_view s, bool& value) {
  Extended f;
  // Numbers come first, so the "-1" and "0" that BoolToStr writes by default can be read back; the
  // words are tried after that, with surrounding blanks ignored.
  if (TryStrToFloat(s, f)) {
    value = f != 0;
    return true;
  }
  const AnsiString t = Trim(s);
  if (AnsiSameText(t, "True")) return value = true, true;
  if (AnsiSameText(t, "False")) return value = false, true;
  return false;
}

bool StrToBool(std::string_view s) {
  bool v;
  if (!TryStrToBool(s, v)) throw EConvertError(Format("'%s' ist kein gültiger boolescher Wert"_a, {s}));
  return v;
}

bool StrToBoolDef(std::string_view s, bool def) {
  bool v;
  return TryStrToBool(s, v) ? v : def;
}

std::vector<AnsiString> SplitString(std::string_view s, std::string_view separator) {
  std::vector<AnsiString> parts;
  // An empty separator would match at each start without moving on, so the text is returned as one
  // part.
  if (separator.empty()) return {AnsiString(s)};
  std::size_t start = 0;
  for (std::size_t p; (p = s.find(separator, start)) != std::string_view::npos; start = p + separator.size())
    parts.emplace_back(s.substr(start, p - start));
  // The rest after the last separator is a part even when empty: "a," gives "a" and "", and an
  // empty text gives one empty part.
  parts.emplace_back(s.substr(start));
  return parts;
}

bool IsValidIdent(std::string_view name) {
  // Plain ASCII letters are meant here, so a name with ä is rejected.
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !alpha(name[0])) return false;
  for (char c : name.substr(1))
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace qz
