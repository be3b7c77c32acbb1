/*
 * Reads and rewrites grid cell texts as numbers, dates, lines, quoted runs or wide text, tests
 * values against filter expressions, and paints small cell decorations. The text functions keep no
 * state between calls, but several follow the process separators and short date format, so their
 * results change with those settings. Filtering runs in two stages: the constructor cleans the
 * expression and cuts it into terms, then Matches runs a value through them from left to right,
 * where comparisons try numbers first, then dates, then plain text. The drawing functions work on
 * the caller's canvas and may leave its pen, brush or font changed.
 */
#include "grid/ExtUtil.h"

#include "platform/classes/StringLists.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Resources.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Themes.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/FloatFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

namespace qz {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parts are views into s, so s must outlive them. Empty parts are kept: "1//2" gives "1", ""
// and "2", and an empty text gives one empty part.
std::vector<std::string_view> SplitAt(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = s.find(sep, start);
    parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Goes through a separate Integer so that value keeps its old content when the text is no whole
// number.
bool WholeNumber(std::string_view s, int& value) {
  Integer v = 0;
  if (!TryStrToInt(s, v)) return false;
  value = v;
  return true;
}

// dayIndex and monthIndex pick from the first two parts, the year is always the third, and further
// parts are ignored. The DMY and MDY functions differ only in swapping the two indexes.
TDateTime DateFromParts(std::string_view s, int dayIndex, int monthIndex) {
  char sep = 0;
  // The separator is chosen by this order, not by which comes first in the text: "1.2/3" is cut at
  // "/", gives two parts and so returns 0.
  for (char c : {'/', '.', '-'})
    if (s.find(c) != std::string_view::npos) {
      sep = c;
      break;
    }
  if (!sep) return 0;
  std::vector<std::string_view> parts = SplitAt(s, sep);
  int day = 0, month = 0, year = 0;
  if (parts.size() < 3 || !WholeNumber(parts[dayIndex], day) || !WholeNumber(parts[monthIndex], month) ||
      !WholeNumber(parts[2], year))
    return 0;
  // The two-digit window turns at 26: 25 becomes 2025, 26 becomes 1926. Years from 100 up are
  // taken as written.
  if (year >= 0 && year < 26) year += 2000;
  else if (year >= 26 && year < 100) year += 1900;
  return EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
}

// The whole value against a pattern of "*" and "?" ("!" and double quotes already taken out).
// Greedy: a mismatch after a "*" retries with that "*" taking one more character.
bool MatchPattern(std::string_view pattern, std::string_view value) {
  // star is the last "*" seen and resume the place in value where its run ends. "a*c" against
  // "abcc": the "*" first takes "b", "c" matches at index 2, but one character is left over, so
  // the retry moves resume to 3 and the match ends exactly at the end.
  constexpr std::size_t none = std::string_view::npos;
  std::size_t p = 0, v = 0, star = none, resume = 0;
  while (v < value.size()) {
    // Tested before the literal comparison, so "*" in a pattern is a wildcard even where the value
    // holds a "*" itself.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = v;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == value[v])) {
      ++p;
      ++v;
    } else if (star != none) {
      p = star + 1;
      v = ++resume;
      // Skip ahead to the next place where the literal after the "*" can start.
      if (p < pattern.size() && pattern[p] != '*' && pattern[p] != '?') {
        // min turns "not found" into the end of the value. The loop then stops with the literal
        // still unmatched and the final test returns false.
        v = resume = std::min(value.find(pattern[p], v), value.size());
      }
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything but trailing "*" left in the pattern means the value ended too early.
  return p == pattern.size();
}

// The operand of a comparison: the text after the operator up to a blank, "&", "|" or the end.
AnsiString Operand(std::string_view term, std::size_t op) {
  // op is the index of the operator itself. When it is the last character, substr gives an empty
  // view and the operand is empty.
  std::string_view s = term.substr(op + 1);
  s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
  s = s.substr(0, s.find_first_of(" &|"));
  if (!s.empty() && s.front() == '"') s.remove_prefix(1);
  if (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return AnsiString(s);
}

// -1, 0, 1: the value against the operand as numbers, dates or texts.
int Compare(std::string_view value, std::string_view operand) {
  // Both sides must read as the same kind, otherwise the next kind is tried. "10" against "9" is
  // compared as numbers and gives 1, while "10" against "9a" falls through to text and gives -1.
  // The text comparison looks at the first 255 bytes.
  Extended a = 0, b = 0;
  if (TryNumberTextValue(value, a) && TryNumberTextValue(operand, b)) return a < b ? -1 : a > b ? 1 : 0;
  TDateTime da = 0, db = 0;
  if (ParseLocaleDate(value, da) && ParseLocaleDate(operand, db)) return da < db ? -1 : da > db ? 1 : 0;
  int c = value.substr(0, 255).compare(operand.substr(0, 255));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// "<" and ">" are not in this set, so blanks after them survive normalizing and are skipped later
// by Operand.
bool IsOperator(char c) { return c == '&' || c == ';' || c == '^' || c == '|' || c == '='; }

AnsiString NormalizeExpression(std::string_view expression) {
  AnsiString s = Trim(expression);
  // Each pass erases one blank and starts again, since the erase shifts the text and may put
  // another blank next to the operator. It ends because the text gets shorter with every change.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
      if ((s[i] == ' ' && IsOperator(s[i + 1])) || (IsOperator(s[i]) && s[i + 1] == ' ')) {
        s.erase(s[i] == ' ' ? i : i + 1, 1);
        changed = true;
        break;
      }
  }
  // "=" goes last because the loop needs it to find the blanks beside it. "= abc" first becomes
  // "=abc", then "abc"; erasing "=" first would leave a leading blank that Trim no longer sees.
  std::erase(s, '=');
  return s;
}

}  // namespace

// The lower bound is tested first, so with bounds 10 and 5 the value 7 becomes 10.
int LimitValue(int value, int minValue, int maxValue) {
  if (minValue == maxValue) return value;
  if (value < minValue && minValue > 0) return minValue;
  if (value > maxValue && maxValue > 0) return maxValue;
  return value;
}

TColor DarkenColor(TColor color) {
  // A system colour holds an index instead of channels, so it must be resolved before the channels
  // are taken apart.
  COLORREF c = ColorToRGB(color);
  return static_cast<TColor>(RGB(GetRValue(c) / 2, GetGValue(c) / 2, GetBValue(c) / 2));
}

int CharCount(char ch, std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), ch)); }

// Only carriage returns count: "a\r\nb" has two lines, but a text broken by line feeds alone has
// one.
int LineCount(std::string_view s, bool multiline) { return multiline ? 1 + CharCount('\r', s) : 1; }

void OemToAnsiText(AnsiString& s) { s = OemToAnsi(s); }

void FillChars(AnsiString& s, char ch) { std::fill(s.begin(), s.end(), ch); }

// There is no escape for the backslash itself: in two backslashes followed by "n" the first is
// copied and the second, with the "n", becomes the carriage return.
AnsiString UnescapeNewlines(std::string_view s) {
  AnsiString out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\r';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The markers may stand anywhere in the text and are matched case-sensitively.
bool IsURL(std::string_view s) {
  return s.find("://") != std::string_view::npos || s.find("mailto:") != std::string_view::npos;
}

void StripURLScheme(AnsiString& s) {
  if (const std::size_t scheme = s.find("://"); scheme != AnsiString::npos) s.erase(0, scheme + 3);
  else if (const std::size_t mail = s.find("mailto:"); mail != AnsiString::npos) s.erase(0, mail + 7);
}

// "r12c3" is upper-cased, "C" is found at index 3, the row text is "12" and the column text "3".
// The result is Point(3, 12), column as x and row as y. cell is not written on failure.
bool ParseRowColRef(std::string_view s, TPoint& cell) {
  const AnsiString t = UpperCase(s);
  const std::size_t c = t.find('C');
  // The shortest valid text is "R1C1". c < 2 means that no row digit stands between "R" and "C".
  if (t.size() < 4 || t[0] != 'R' || c == AnsiString::npos || c < 2) return false;
  // Lets plain digits through only, so signs and blanks never reach the conversion, and at most
  // nine of them, which always fit a 32-bit integer.
  const auto digits = [](std::string_view d) {
    return !d.empty() && d.size() < 10 && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::string_view rowText = std::string_view(t).substr(1, c - 1), colText = std::string_view(t).substr(c + 1);
  Integer row = 0, col = 0;
  if (!digits(rowText) || !digits(colText) || !TryStrToInt(rowText, row) || !TryStrToInt(colText, col)) return false;
  cell = Point(col, row);
  return true;
}

namespace {

// Maps a 0-based find result to the 1-based positions used here, which frees 0 to mean "not
// found".
int Position(std::size_t found) { return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1; }

// Builds a new text instead of editing in place, so inserted text is not scanned again. LfToCrLf
// relies on this, as its replacement contains the character being replaced.
void ReplaceEach(AnsiString& s, char from, std::string_view to) {
  AnsiString out;
  for (char c : s) {
    if (c == from) out.append(to);
    else out.push_back(c);
  }
  s = std::move(out);
}

}  // namespace

// Only s is upper-cased, so subStr must already be in upper case to be found. An empty subStr
// gives 1.
int PosInUpper(std::string_view subStr, std::string_view s) { return Position(AnsiUpperCase(s).find(subStr)); }

int CharPos(char ch, std::string_view s) { return Position(s.find(ch)); }

int CharPosVar(char ch, std::string_view s, int& p) {
  const int at = CharPos(ch, s);
  if (at > 0) p = at;
  return at;
}

// Unlike CharPosVar, a miss overwrites p with 0.
int VarPos(std::string_view subStr, std::string_view s, int& p) { return p = Position(s.find(subStr)); }

char FirstCharInSet(std::string_view set, std::string_view s) {
  const std::size_t at = s.find_first_of(set);
  return at == std::string_view::npos ? '\0' : s[at];
}

char LowerChar(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

AnsiString RemoveCR(std::string_view s) {
  AnsiString out;
  std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](char c) { return c != '\r'; });
  return out;
}

void LfToCrLf(AnsiString& s) {
  if (s.find('\n') != AnsiString::npos) ReplaceEach(s, '\n', "\r\n");
}

void TildeToCrLf(AnsiString& s) { ReplaceEach(s, '~', "\r\n"); }

// A carriage return without a line feed right after it stays in the text.
void QuoteMultiline(AnsiString& s) {
  AnsiString out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  s = '"' + out + '"';
}

AnsiString UnquoteText(char quote, std::string_view s) {
  if (s.find(quote) == std::string_view::npos) return AnsiString(s);
  AnsiString out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // For a doubled quote, i++ writes the first and steps over the second; a single one matches
    // neither branch and vanishes. With a double quote as quote, "a""b" including its outer quotes
    // becomes a"b.
    if (s[i] != quote) out += s[i];
    else if (i + 1 < s.size() && s[i + 1] == quote) out += s[i++];
  }
  return out;
}

// line and s must be different objects. With keepRest, callers can take line after line until s is
// empty; a final carriage return leaves s empty too, so it yields no extra empty line.
void TakeLine(AnsiString& s, bool keepRest, AnsiString& line) {
  const std::size_t cr = s.find('\r');
  if (cr == AnsiString::npos) {
    line = std::move(s);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    s.clear();
    return;
  }
  line = s.substr(0, cr);
  if (!keepRest) s.clear();
  else s.erase(0, cr + (cr + 1 < s.size() && s[cr + 1] == '\n' ? 2 : 1));
}

// Doubled quotes count as text and an odd run as an end. In a""b",c the pair is passed over, the
// single quote at index 4 is followed by a comma at index 5, and 5 is returned: the index after
// the quote is also its 1-based position. An opening quote is an odd run as well, so "ab" with its
// quotes gives 1.
int QuotedEnd(char quote, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == quote) {
      ++run;
      continue;
    }
    if (run % 2 == 1) return static_cast<int>(i);
    run = 0;
  }
  return !s.empty() && s.back() == quote ? static_cast<int>(s.size()) : 0;
}

// The returned position is also the number of characters to cut, so s shrinks each round and the
// loop ends. The text "a" with its quotes counts 2: the opening quote, then the closing one.
int QuotedCount(char quote, std::string_view s) {
  int count = 0;
  for (int end = QuotedEnd(quote, s); end > 0; end = QuotedEnd(quote, s)) {
    ++count;
    s.remove_prefix(static_cast<std::size_t>(end));
  }
  return count;
}

// The prefix tests come before the tag search, so a formula containing "</" is still 3. The tags
// are matched case-sensitively: "<b>" alone is not noticed, but its closing "</b>" is.
int TextKind(std::string_view s, bool htmlEnabled) {
  // True only for an empty text, which keeps s[0] below valid.
  if (s.size() + 1 < 2) return 0;
  if (s[0] == '=') return 3;
  if (s.starts_with("|\\")) return 5;
  if (s.starts_with("{\\")) return 2;
  if (htmlEnabled && (s.find("</") != std::string_view::npos || s.find("<B") != std::string_view::npos ||
                      s.find("<I") != std::string_view::npos))
    return 1;
  return 0;
}

// With "," for thousands and "." for decimals, "(1,234.50)" is marked negative by its parentheses,
// loses the "(", skips the comma, stops at ")" and gives "-1234.50".
AnsiString NumberText(std::string_view s) {
  AnsiString t = Trim(s);
  bool negative = t.size() >= 2 && t.front() == '(' && t.back() == ')';
  // Drops leading text such as a currency sign, but remembers a minus found there: "EUR -5" gives
  // "-5". The minus is erased with the rest, so the sign is not written twice.
  while (t.size() >= 2 && !IsDigit(t[0]) && t[0] != ThousandSeparator && t[0] != DecimalSeparator) {
    if (t[0] == '-') negative = true;
    t.erase(0, 1);
  }
  AnsiString out;
  for (char c : t) {
    // Must come before the test for ".". Where "." separates thousands and "," decimals, "1.234,5"
    // has to lose its point and become "1234.5".
    if (c == ThousandSeparator) continue;
    if (c == DecimalSeparator) out += '.';
    else if (c == '-' || c == '.' || IsDigit(c)) out += c;
    else break;
  }
  // Without the empty check, a text with no number, such as "(abc)", would return a lone "-".
  if (negative && !out.empty()) out.insert(0, 1, '-');
  return out;
}

bool TryNumberTextValue(std::string_view numberText, Extended& value) {
  // Built once, at the first call. Fixing the point here keeps the result independent of the
  // process decimal separator, to match what NumberText writes.
  static const TFormatSettings fs = [] {
    TFormatSettings f = DefaultFormatSettings();
    f.DecimalSeparator = '.';
    return f;
  }();
  return !numberText.empty() && TryStrToFloat(numberText, value, fs);
}

int NumberKind(std::string_view s) {
  if (s.empty() || CharCount('-', s) > 1 || CharCount(DecimalSeparator, s) > 1) return 2;
  if (std::all_of(s.begin(), s.end(), [](char c) { return c == '-' || IsDigit(c); })) return 0;
  int lastThousand = -2;  // 0-based positions; the first separator may stand at index 1 or later
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    char c = s[static_cast<std::size_t>(i)];
    if (c == ThousandSeparator) {
      // A separator may not come first and must stand at least three positions after the previous
      // one: "1,2,345" with "," for thousands is refused. Digits after the last separator are not
      // counted, so "1,5" still returns 1.
      if (i < 1 || (lastThousand >= 0 && i - lastThousand < 3)) return 2;
      lastThousand = i;
    } else if (c != '-' && c != DecimalSeparator && !IsDigit(c)) {
      return 2;
    }
  }
  return 1;
}

AnsiString MixedCase(std::string_view s) {
  const auto isSeparator = [](char c) { return c == ' ' || c == '\'' || c == ',' || c == '-' || c == '.'; };
  const std::size_t n = s.size();
  AnsiString out(s);
  bool capital = true;
  for (std::size_t i = 1; i <= n; ++i) {  // i: 1-based position of the character just visited
    char& c = out[i - 1];
    if (isSeparator(c)) {
      capital = true;
    } else {
      if (capital && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      else if (!capital && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      capital = false;
    }
    // Looks at the text already converted up to here, so "mc" typed in small letters is recognised
    // as "Mc" once its "c" has been visited.
    const std::string_view done(out.data(), i);
    const std::size_t mc = done.find(" Mc");
    if (done == "Mc" || (i > 2 && mc != std::string_view::npos && mc + 3 == i)) capital = true;
    // Applies to the last three positions only. In "john iii" the prefix ending in " I" keeps the
    // second letter capital, and the one ending in " II" the third.
    if (i + 3 > n && (done.ends_with(" I") || done.ends_with(" II"))) capital = true;
  }
  return out;
}

int FindLookupItem(TStrings* items, std::string_view typed, bool caseSensitive) {
  // Every text starts with an empty prefix, so without this test an empty input would select item
  // 0.
  if (typed.empty()) return -1;
  const auto fold = [caseSensitive](std::string_view t) { return caseSensitive ? AnsiString(t) : AnsiUpperCase(t); };
  const AnsiString prefix = fold(typed);
  for (int i = 0; i < items->Count(); ++i)
    if (fold(items->Strings(i)).starts_with(prefix)) return i;
  return -1;
}

// The letter A becomes the bytes 00 and 41 hex. The result can thus contain zero bytes and must be
// handled by its length, not as a zero-terminated text.
AnsiString EncodeWideText(const WideString& w) {
  AnsiString s = "|\\";
  for (char16_t c : w) {
    s += static_cast<char>(c >> 8);
    s += static_cast<char>(c & 0xFF);
  }
  return s;
}

// Text without the marker is widened byte by byte as code page 1252, so any cell text can be
// passed. After the marker, an odd last byte is dropped.
WideString DecodeWideText(std::string_view s) {
  WideString w;
  if (!s.starts_with("|\\")) {
    for (char c : s) w += Cp1252ToUnicode(static_cast<unsigned char>(c));
    return w;
  }
  // The casts to unsigned char stop bytes from 80 hex up from being sign-extended and spoiling the
  // other half of the unit.
  for (std::size_t i = 2; i + 1 < s.size(); i += 2)
    w += static_cast<char16_t>(static_cast<unsigned char>(s[i]) << 8 | static_cast<unsigned char>(s[i + 1]));
  return w;
}

bool ParseLocaleDate(std::string_view s, TDateTime& date) {
  AnsiString format = UpperCase(ShortDateFormat);
  // Sorting the letters by where they stand in the format tells which part is which: in "M/D/YYYY"
  // they are at 0, 2 and 4, so the first part is the month. Years are taken as written, with no
  // century added.
  std::array<std::pair<std::size_t, char>, 3> order{{{format.find('D'), 'D'}, {format.find('M'), 'M'}, {format.find('Y'), 'Y'}}};
  std::sort(order.begin(), order.end());
  std::vector<std::string_view> parts = SplitAt(s, DateSeparator);
  if (parts.size() < 3) return false;
  int day = 0, month = 0, year = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    int v = 0;
    if (!WholeNumber(parts[i], v)) return false;
    (order[i].second == 'D' ? day : order[i].second == 'M' ? month : year) = v;
  }
  // Checked before the casts to Word, which would wrap larger or negative values into other
  // numbers. Day or month 0 passes here and is left to TryEncodeDate.
  if (day >= 32 || month > 12 || day < 0 || month < 0 || year < 0 || year > 65535) return false;
  return TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), date);
}

TDateTime DateFromDMY(std::string_view s) { return DateFromParts(s, 0, 1); }

TDateTime DateFromMDY(std::string_view s) { return DateFromParts(s, 1, 0); }

// Exactly one non-zero step selects its own branch; none or several fall through to delta. The day
// step keeps the time of day, while year and month steps re-encode the date and drop it.
TDateTime StepDate(int years, int months, int days, TDateTime date, TDateTime delta) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  if (days != 0 && years == 0 && months == 0) return date + days;
  if (years != 0 && months == 0 && days == 0) return EncodeDate(static_cast<Word>(y + years), m, d);
  if (months != 0 && years == 0 && days == 0) {
    // November plus 3 gives 14, which becomes month 2 of the next year. The single correction
    // covers steps of up to 12 months either way. The day is carried over unchanged, so it must
    // exist in the target month.
    int month = m + months;
    int year = y;
    if (month <= 0) {
      month += 12;
      --year;
    } else if (month > 12) {
      month -= 12;
      ++year;
    }
    return EncodeDate(static_cast<Word>(year), static_cast<Word>(month), d);
  }
  return date + delta;
}

TFilterExpression::TFilterExpression(std::string_view expression, bool caseSensitive)
    : caseSensitive_(caseSensitive) {
  AnsiString expr = NormalizeExpression(expression);
  // Matches upper-cases the value in the same case; both sides must be folded alike or no letter
  // would match.
  if (!caseSensitive) expr = AnsiUpperCase(expr);
  if (expr.empty()) return;
  char op = 0;
  std::size_t start = 0;
  // Runs one past the end so that the last term is stored too. Each term carries the operator
  // before it: ">5 & <10|20" gives ">5" with 0, "<10" with "&" and "20" with "|". Two operators in
  // a row store an empty term, which matches an empty value.
  for (std::size_t i = 0; i <= expr.size(); ++i) {
    if (i < expr.size() && expr[i] != '&' && expr[i] != ';' && expr[i] != '^' && expr[i] != '|') continue;
    terms_.push_back(ReadTerm(op, std::string_view(expr).substr(start, i - start)));
    if (i < expr.size()) op = expr[i];
    start = i + 1;
  }
}

// Copies what it needs into the term's own strings, because the view points into a local of the
// constructor.
TFilterExpression::TTerm TFilterExpression::ReadTerm(char op, std::string_view term) {
  TTerm t;
  t.Op = op;
  const std::size_t gt = term.find('>'), lt = term.find('<');
  t.HasGreater = gt != std::string_view::npos;
  t.HasLess = lt != std::string_view::npos;
  if (t.HasGreater) t.Greater = Operand(term, gt);
  if (t.HasLess) t.Less = Operand(term, lt);
  t.Negate = term.find('!') != std::string_view::npos;
  for (char c : term)
    if (c != '!' && c != '"') t.Pattern += c;
  return t;
}

// Either comparison is enough by itself: the single term "<5 >10" accepts 3 and 12. Otherwise the
// pattern decides, and Negate flips that result: "!A*" accepts "B".
bool TFilterExpression::TermMatches(const TTerm& t, std::string_view value) {
  if (t.HasGreater && Compare(value, t.Greater) > 0) return true;
  if (t.HasLess && Compare(value, t.Less) < 0) return true;
  return MatchPattern(t.Pattern, value) != t.Negate;
}

bool TFilterExpression::Matches(std::string_view value) const {
  // Declared outside the block because value becomes a view of it and is used until the end.
  AnsiString upper;
  if (!caseSensitive_) {
    upper = AnsiUpperCase(value);
    value = upper;
  }
  // An expression that is blank or just "=" leaves no terms and accepts empty values only.
  if (terms_.empty()) return value.empty();
  bool result = false;
  for (const TTerm& t : terms_) {
    const bool m = TermMatches(t, value);
    // There is no precedence: "a|b&c" means (a or b) and c, so the value "a" fails. ";" and "^"
    // work as "or", like "|".
    result = t.Op == 0 ? m : t.Op == '&' ? (result && m) : (result || m);
  }
  return result;
}

// Parses the expression anew on every call; to test many values, keep one TFilterExpression
// instead.
bool MatchFilter(std::string_view expression, std::string_view value, bool caseSensitive) {
  return TFilterExpression(expression, caseSensitive).Matches(value);
}

// The channels are read straight from the colours, so both must be plain RGB values, not system
// colours.
void DrawGradient(TCanvas* canvas, TColor fromColor, TColor toColor, int steps, const TRect& rect, bool horizontal) {
  steps = std::max(steps, 1);
  const int r1 = GetRValue(fromColor), g1 = GetGValue(fromColor), b1 = GetBValue(fromColor);
  const int r2 = GetRValue(toColor), g2 = GetGValue(toColor), b2 = GetBValue(toColor);
  const double size = static_cast<double>(horizontal ? RectWidth(rect) : RectHeight(rect)) / steps;
  auto channel = [steps](int from, int to, int i) {
    // Divides by steps, so the last band stops short of the end colour: from 0 to 200 in 4 steps
    // gives 0, 50, 100 and 150.
    return static_cast<Byte>(from + static_cast<int>(std::lround(static_cast<double>(i) * (to - from) / steps)));
  };
  for (int i = 0; i < steps; ++i) {
    TColor c = static_cast<TColor>(RGB(channel(r1, r2, i), channel(g1, g2, i), channel(b1, b2, i)));
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    int start = static_cast<Word>(std::lround(i * size));
    // The extra pixel makes neighbouring bands overlap, so rounding leaves no gaps. Width 100 in 8
    // steps gives bands of 12.5: the first covers 0 to 14 and the second starts at 13. The last
    // would end at 102 and is cut to the rectangle below.
    int end = start + static_cast<int>(std::lround(size)) + 1;
    TRect band = horizontal ? TRect{rect.left + start, rect.top, rect.left + end, rect.bottom}
                            : TRect{rect.left, rect.top + start, rect.right, rect.top + end};
    band.right = std::min(band.right, rect.right);
    band.bottom = std::min(band.bottom, rect.bottom);
    canvas->FillRect(band);
  }
}

void DrawProgressBar(TCanvas* canvas, TRect rect, TColor color, TColor textColor, TColor backColor,
                     TColor backTextColor, int percent, int marginX, int marginY) {
  // Read before the brush is changed: the caller's brush colour is an input here, used for the
  // outer frame.
  const TColor outerFrame = canvas->Brush()->Color();
  rect = TRect{rect.left + marginX, rect.top + marginY, rect.right - marginX, rect.bottom - marginY};
  const AnsiString text = IntToStr(percent) + "%";
  const SIZE extent = canvas->TextExtent(text);
  const int x = rect.left + (RectWidth(rect) - extent.cx) / 2, y = rect.top + (RectHeight(rect) - extent.cy) / 2;
  const int filled = std::clamp(percent, 0, 100);  // the text shows the number, the bar stays inside
  const int split = rect.left + static_cast<int>(std::lround(filled * RectWidth(rect) / 100.0));
  canvas->Brush()->SetStyle(bsSolid);
  auto part = [&](const TRect& r, TColor fill, TColor ink) {
    canvas->Brush()->SetColor(fill);
    canvas->Font()->SetColor(ink);
    canvas->TextRect(r, x, y, text);
  };
  // The whole text is drawn twice at the same place, each time clipped to one part, so a digit
  // lying across the split shows both ink colours.
  part(TRect{rect.left, rect.top, split, rect.bottom}, color, textColor);
  part(TRect{split, rect.top, rect.right, rect.bottom}, backColor, backTextColor);
  canvas->Brush()->SetColor(clBlack);
  // The two frames lie one and two pixels outside the bar, so margins of at least 2 keep them
  // within the caller's rectangle.
  canvas->FrameRect(TRect{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1});
  canvas->Brush()->SetColor(outerFrame);
  canvas->FrameRect(TRect{rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2});
}

// The circle and both radii are drawn first in one grey, because the flood fill at the end runs
// until it meets that colour. Changing one of these colours would let the fill spill over.
void DrawProgressPie(TCanvas* canvas, const TRect& rect, TColor color, int percent) {
  const TColor grey = static_cast<TColor>(0x808080);
  canvas->Pen()->SetColor(grey);
  canvas->Pen()->SetWidth(1);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Ellipse(rect);
  const int w = RectWidth(rect), h = RectHeight(rect);
  const int cx = rect.left + w / 2, cy = rect.top + h / 2;
  // The angle runs clockwise from the top, hence sine for x and minus cosine for y: 25 percent
  // gives a quarter turn and a radius pointing right.
  const double a = percent / 100.0 * 2 * std::numbers::pi;
  canvas->MoveTo(cx, cy);
  canvas->LineTo(cx, rect.top);
  canvas->MoveTo(cx, cy);
  canvas->LineTo(cx + static_cast<int>(std::lround((w + 1) / 2.0 * std::sin(a))),
                 cy - static_cast<int>(std::lround((h + 1) / 2.0 * std::cos(a))));
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  // The seed lies just right of the upright radius, where the clockwise share begins.
  canvas->FloodFill(cx + 1, rect.top + 1, grey, fsBorder);
}

void DrawComboButton(TCanvas* canvas, HWND window, const TRect& rect, bool themed) {
  // The button is 16 pixels wide, two pixels in from the right edge and one from the top and
  // bottom.
  RECT r{rect.right - 18, rect.top + 1, rect.right - 2, rect.bottom - 1};
  if (themed) {
    HTHEME theme = OpenThemeData(window, u"combobox");
    DrawThemeBackground(theme, canvas->Handle(), 1, 1, &r, nullptr);
    CloseThemeData(theme);
  } else {
    DrawFrameControl(canvas->Handle(), &r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_FLAT);
  }
}

void DrawTransparentBitmap(TCanvas* canvas, TBitmap* bitmap, TColor color, const TRect& rect) {
  // Pixels are recoloured in a copy, so the caller's bitmap stays as it was.
  TBitmap copy;
  copy.Assign(bitmap);
  TCanvas* c = copy.Canvas();
  // Read once before the loop, because the first step overwrites this very pixel.
  const TColor key = c->Pixels(0, 0);
  for (int y = 0; y < copy.Height(); ++y)
    for (int x = 0; x < copy.Width(); ++x)
      if (c->Pixels(x, y) == key) c->SetPixels(x, y, color);
  canvas->Draw(rect.left, rect.top, &copy);
}

void DrawResourceBitmap(TCanvas* canvas, TColor color, const TRect& rect, std::string_view resName) {
  TBitmap bitmap;
  bitmap.LoadFromResourceName(HInstance, resName);
  DrawTransparentBitmap(canvas, &bitmap, color, rect);
}

// The canvas must already have the font the text was drawn with, since the character positions are
// measured with it.
void DrawErrorLine(TCanvas* canvas, const AnsiString& text, const TRect& rect, int offset, int start, int length) {
  const int size = static_cast<int>(text.size());
  auto position = [&](int i) {  // the left edge of character i, or 4 pixels after the text
    return i >= 1 && i <= size ? rect.left + canvas->TextWidth(text.substr(0, static_cast<std::size_t>(i - 1)))
                               : rect.left + canvas->TextWidth(text) + 4;
  };
  const int from = position(start);
  const int last = start + length - 1;
  // An end outside the text is moved past its last character. Even an empty text gets a short
  // mark: from is left + 4, to is left + 8, and two strokes are drawn.
  const int to = last >= 1 && last <= size ? position(last) : position(size) + 4;
  canvas->Pen()->SetColor(static_cast<TColor>(0x0000FF));
  canvas->Pen()->SetWidth(2);
  const int low = rect.top + offset + 3, high = rect.top + offset;
  int x = from;
  bool down = true;
  canvas->MoveTo(x, low);
  // Each stroke goes 3 pixels right while the height alternates, so the line can run up to 3
  // pixels past to.
  while (x <= to) {
    x += 3;
    canvas->LineTo(x, down ? high : low);
    down = !down;
  }
  canvas->Pen()->SetWidth(1);
}

void MirrorCanvas(TCustomControl* control, bool rightToLeft) { control->SetCanvasMirrored(rightToLeft); }

// The text height of a font on the screen (nullptr: the system font).
int FontTextHeight(TFont* font) {
  HDC dc = GetDC(nullptr);
  int h = 0;
  if (font) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->Assign(font);
    h = canvas.TextHeight("Wg");
    // The canvas only borrows the screen DC and must let go of it before it is released below.
    canvas.SetHandle(nullptr);
  } else {
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SIZE size{};
    GetTextExtentPoint32(dc, "Wg", 2, &size);
    h = size.cy;
    // The previous font goes back into the DC before its release; the stock font needs no
    // deleting.
    SelectObject(dc, old);
  }
  ReleaseDC(nullptr, dc);
  return h;
}

}  // namespace qz
