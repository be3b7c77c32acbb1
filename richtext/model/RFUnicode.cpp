/*
 * Converts text between 8-bit code pages, raw Unicode (UTF-16 units kept as bytes in an 8-bit
 * string), wide strings, UTF-8 and HTML, and picks the places where a line may be broken.
 * Conversions meet at raw Unicode: code-page text becomes raw units first, is copied into a wide
 * string, and goes on to UTF-8 from there. The item-text functions address characters from 1 and
 * translate positions to bytes when rfioUnicode is set. Line breaking looks up a class for each of
 * two neighbouring units and then an action for that pair of classes. The HTML writers carry a
 * little state from one character to the next, because how a space is written depends on what came
 * before it.
 */
#include "richtext/model/RFUnicode.h"

#include "platform/gui/KeyboardLayout.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <array>
#include <cstring>

namespace qz {

bool RFIsWindowsNT = true;

void RFDetectWindowsNT() { RFIsWindowsNT = true; }  // the platform reports the NT family

namespace {

// Here i counts units, not bytes, and 2 * i + 1 must lie inside raw. The casts to unsigned char
// stop a signed char from spreading its sign bit: bytes 3D D8 give 0xD83D. Reading byte by byte
// also works at any alignment.
char16_t UnitAt(std::string_view raw, std::size_t i) {
  return static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                               static_cast<unsigned char>(raw[2 * i + 1]) << 8);
}

// A character above 0xFFFF is stored as a high half followed by a low half, each carrying ten
// bits. Code that joins them has to check both, since either half can also occur alone.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

AnsiString QuestionMarks(std::size_t n) { return AnsiString(n, '?'); }

}  // namespace

void RFCheckUnicodeLength(std::string_view s) {
  if (s.size() % 2 != 0) throw ERichFlowError("Can't perform Unicode operation");
}

// Counts UTF-16 units, so a surrogate pair counts as 2. An odd byte length is not rejected here
// but rounded down: 5 bytes give 2.
int RFItemTextLength(std::string_view text, TRFItemOptions options) {
  return static_cast<int>(options & rfioUnicode ? text.size() / 2 : text.size());
}

// Positions start at 1, so character n begins at byte 2n - 1. With from = 3 and count = 2 the
// Unicode branch copies 4 bytes starting at byte 5. The delete and insert functions use the same
// mapping.
AnsiString RFCopyItemText(std::string_view text, int from, int count, TRFItemOptions options) {
  if (options & rfioUnicode) return Copy(text, 2 * from - 1, 2 * count);
  return Copy(text, from, count);
}

void RFDeleteItemText(AnsiString& text, int index, int count, TRFItemOptions options) {
  if (options & rfioUnicode) Delete(text, 2 * index - 1, 2 * count);
  else Delete(text, index, count);
}

// The inserted text must already have the format that options gives for the target, because
// nothing is converted here. Index 1 maps to byte 1 in both formats, which is in front of the
// first character.
void RFInsertItemText(std::string_view inserted, AnsiString& text, int index, TRFItemOptions options) {
  Insert(inserted, text, options & rfioUnicode ? 2 * index - 1 : index);
}

bool RFItemCharIsSpace(std::string_view text, int index, TRFItemOptions options) {
  if (options & rfioUnicode) {
    // The zero-based byte offset of the unit. An index of 0 or less wraps to a huge size_t, so the
    // bounds test below fails and the answer is false without a read.
    std::size_t i = static_cast<std::size_t>(2 * index - 2);
    return i + 1 < text.size() && text[i] == ' ' && text[i + 1] == 0;
  }
  return index >= 1 && static_cast<std::size_t>(index) <= text.size() && text[index - 1] == ' ';
}

// Tries the given code page, then the system one, and at last converts one question mark per
// source byte, so that unconvertible text keeps a visible length instead of vanishing.
AnsiString RFAnsiToRawUnicode(unsigned codePage, std::string_view text) {
  if (text.empty()) return {};
  const DWORD flags = MB_PRECOMPOSED | MB_USEGLYPHCHARS;
  const int len = static_cast<int>(text.size());
  // no code page gives more units than bytes: one pass into a buffer of that size
  AnsiString raw(text.size() * 2, '\0');
  auto* units = reinterpret_cast<char16_t*>(raw.data());
  int n = MultiByteToWideChar(codePage, flags, text.data(), len, units, len);
  // The second try is pointless when the caller already asked for CP_ACP, so it is left out then.
  if (n == 0 && codePage != CP_ACP) n = MultiByteToWideChar(CP_ACP, flags, text.data(), len, units, len);
  if (n == 0) return RFAnsiToRawUnicode(CP_ACP, QuestionMarks(text.size()));
  // A multi-byte code page can give fewer units than bytes. A two-byte character, for example,
  // reserves 4 bytes but fills only one unit, so the string is cut to 2 bytes.
  raw.resize(static_cast<std::size_t>(n) * 2);
  return raw;
}

// Throws on an odd byte length, but a failed conversion does not throw: after both code pages
// fail, the result is one question mark per unit.
AnsiString RFRawUnicodeToAnsi(unsigned codePage, std::string_view raw) {
  if (raw.empty()) return {};
  RFCheckUnicodeLength(raw);
  // the units are read in place when the bytes are aligned for them, else from a copy
  WideString copy;
  const char16_t* units = reinterpret_cast<const char16_t*>(raw.data());
  // Copying only on misalignment saves an allocation in the usual case. The copy is declared
  // outside this block because units points into it until the last conversion attempt is over.
  if (reinterpret_cast<std::uintptr_t>(raw.data()) % alignof(char16_t) != 0) {
    copy = RFRawUnicodeToWideString(raw);
    units = copy.data();
  }
  // These flags let a letter and a following combining mark merge into one character, which
  // RFTextFitsCodePage deliberately does not do when it tests a text.
  const DWORD flags = WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR;
  const int len = static_cast<int>(raw.size() / 2);
  // one byte per unit holds a single-byte code page's text; four hold every code page's longest sequence
  AnsiString s;
  // If both loops run to the end, the order is: given code page small, given code page large,
  // system code page small, system code page large.
  for (unsigned cp : {codePage, unsigned{CP_ACP}}) {
    // For 3 units, 6 raw bytes, the rooms are 3 and then 12 bytes. The larger one is tried only
    // when the smaller proved too short.
    for (std::size_t room : {raw.size() / 2, raw.size() * 2}) {
      s.resize(room);
      const int n = WideCharToMultiByte(cp, flags, units, len, s.data(), static_cast<int>(room), "?", nullptr);
      if (n != 0) {
        s.resize(static_cast<std::size_t>(n));
        return s;
      }
      // Only a short buffer is worth a second try with the same code page. For another error the
      // break leaves the inner loop and moves on to the next code page. The error code must be
      // read before another call can replace it.
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    }
  }
  return QuestionMarks(raw.size() / 2);
}

// When toUnicode is false the bytes are copied unchanged and codePage plays no part.
AnsiString RFTextToItemText(std::string_view text, bool toUnicode, unsigned codePage) {
  return toUnicode ? RFAnsiToRawUnicode(codePage, text) : AnsiString(text);
}

AnsiString RFKeyboardAnsiToRawUnicode(std::string_view text) {
  return RFAnsiToRawUnicode(RFGetKeyboardCodePage(), text);
}

bool RFUnicodeFitsCodePage(unsigned, std::string_view) { return false; }

// Only counts: with a null destination nothing is written, and usedDefault reports whether some
// character needed a substitute. The flags are 0 so that a combining mark is judged by itself and
// not merged with its letter. A failed conversion counts as not fitting.
bool RFTextFitsCodePage(unsigned codePage, std::u16string_view text) {
  // A conversion of zero units reports 0, which the test below would take for a failure.
  if (text.empty()) return true;
  bool usedDefault = false;
  return WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                             nullptr, &usedDefault) > 0 &&
         !usedDefault;
}

// The plain byte copy gives the right units only on a machine that stores the low byte first, as
// raw Unicode does. It puts no demand on the alignment of raw.
WideString RFRawUnicodeToWideString(std::string_view raw) {
  RFCheckUnicodeLength(raw);
  WideString w(raw.size() / 2, u'\0');
  // An empty view may hold a null pointer, which must not be passed to memcpy.
  if (!raw.empty()) std::memcpy(w.data(), raw.data(), raw.size());
  return w;
}

// The reverse of RFRawUnicodeToWideString, with the same reliance on byte order. The result has an
// even length, so it passes RFCheckUnicodeLength.
AnsiString RFWideStringToRawUnicode(std::u16string_view s) {
  AnsiString raw(s.size() * 2, '\0');
  std::memcpy(raw.data(), s.data(), raw.size());
  return raw;
}

// A decoding error gives an empty string, so a caller cannot tell malformed input from empty input
// by the result.
WideString RFUtf8ToWideString(std::string_view utf8) {
  if (utf8.empty()) return {};
  // No UTF-8 sequence gives more units than it has bytes, so one unit per byte plus the
  // terminating zero is enough. Bytes C3 A9 get a buffer of 3, the call returns 2, and the string
  // is cut to 1 unit.
  WideString buf(utf8.size() + 1, u'\0');
  int n = RFUtf8ToUnicodeBuffer(buf.data(), static_cast<int>(buf.size()), utf8.data(), static_cast<int>(utf8.size()));
  if (n <= 0) return {};
  buf.resize(static_cast<std::size_t>(n - 1));
  return buf;
}

std::string RFWideStringToUtf8(std::u16string_view s) {
  if (s.empty()) return {};
  // A single unit needs at most three bytes, and a surrogate pair needs four for its two units, so
  // three bytes per unit plus the terminating zero suffice.
  std::string buf(s.size() * 3 + 1, '\0');
  int n = RFUnicodeToUtf8Buffer(buf.data(), static_cast<int>(buf.size()), s.data(), static_cast<int>(s.size()));
  buf.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return buf;
}

std::string RFAnsiToUtf8(unsigned codePage, std::string_view text) {
  if (text.empty()) return {};
  return RFWideStringToUtf8(RFRawUnicodeToWideString(RFAnsiToRawUnicode(codePage, text)));
}

// With a null dest it only counts, so a caller can measure first and allocate afterwards. When
// dest is too small the text is cut short and the shortened count is returned, not an error. On -1
// the units decoded so far stay in dest without a terminating zero.
int RFUtf8ToUnicodeBuffer(char16_t* dest, int destSize, const char* source, int sourceLength) {
  if (!source) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(source);
  int written = 0, i = 0;
  // One place is held back for the terminating zero written after the loop.
  const int limit = dest ? destSize - 1 : 0x7FFFFFFF;
  // Tests the bounds before reading, so a sequence cut off at the end of the source is reported as
  // an error and not read past its end.
  auto cont = [&](int k) { return i + k < sourceLength && (s[i + k] & 0xC0) == 0x80; };
  while (i < sourceLength && written < limit) {
    unsigned c = s[i];
    char32_t cp;
    int n;
    // The four-byte test has to precede the test of bit 0x20, because a lead byte such as 0xF0 has
    // that bit as well and would be taken for a three-byte lead.
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xF8) == 0xF0) {
      if (!cont(1) || !cont(2) || !cont(3)) return -1;
      // F0 9F 98 80 gives 0x1F000 | 0x600, which is 0x1F600.
      cp = (c & 0x07) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
      n = 4;
    } else if (c & 0x20) {
      if (!cont(1) || !cont(2)) return -1;
      // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is 0x20AC.
      cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      n = 3;
    } else {
      if (!cont(1)) return -1;
      cp = (c & 0x3F) << 6 | (s[i + 1] & 0x3Fu);
      n = 2;
    }
    if (cp > 0xFFFF) {
      // Both halves must fit; with a single place left the loop stops, so dest never ends in half
      // of a pair written here.
      if (written + 2 > limit) break;
      if (dest) {
        // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its lower ten
        // bits 0x200 give 0xDE00.
        dest[written] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        dest[written + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      written += 2;
    } else {
      if (dest) dest[written] = static_cast<char16_t>(cp);
      ++written;
    }
    i += n;
  }
  if (dest && destSize > 0) dest[written] = 0;
  return written + 1;
}

// Mirrors RFUtf8ToUnicodeBuffer: a null dest only counts, and a short dest cuts the text. A lone
// surrogate is written as three bytes, 0xD83D as ED A0 BD, which the decoder turns back into the
// same unit, so it survives a round trip.
int RFUnicodeToUtf8Buffer(char* dest, int destSize, const char16_t* source, int count) {
  if (!source) return 0;
  int written = 0;
  const int limit = dest ? destSize - 1 : 0x7FFFFFFF;
  for (int i = 0; i < count; ++i) {
    char32_t c = source[i];
    int units = 1;
    if (IsHigh(source[i]) && i + 1 < count && IsLow(source[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00u);
      units = 2;
    }
    unsigned char b[4];
    int n;
    if (c < 0x80) {
      b[0] = static_cast<unsigned char>(c);
      n = 1;
    } else if (c < 0x800) {
      // For U+00E9 the two bytes are C3 and A9.
      b[0] = static_cast<unsigned char>(0xC0 | c >> 6);
      b[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<unsigned char>(0xE0 | c >> 12);
      b[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      b[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      n = 3;
    } else {
      b[0] = static_cast<unsigned char>(0xF0 | c >> 18);
      b[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
      b[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
      b[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      n = 4;
    }
    // The sequence is built in b first so that it is stored whole or not at all; cut output never
    // ends inside a sequence.
    if (written + n > limit) break;
    if (dest) std::memcpy(dest + written, b, static_cast<std::size_t>(n));
    written += n;
    // The loop header steps over one unit, so only the second half of a pair is added here.
    i += units - 1;
  }
  if (dest && destSize > 0) dest[written] = 0;
  return written + 1;
}

void RFSwapByteOrder(char16_t* buffer, int count) {
  // The cast drops the bits that the shift moves above 16: 0x1234 becomes 0x3412.
  for (int i = 0; i < count; ++i) buffer[i] = static_cast<char16_t>(buffer[i] << 8 | buffer[i] >> 8);
}

// Moves the caller's pointer but not its count. The caller has to notice the move, lower its own
// count by one, and keep the original pointer if it needs it to free the buffer.
void RFSkipByteOrderMark(char16_t*& buffer, int count) {
  if (count == 0) return;
  if (buffer[0] == 0xFEFF) {
    ++buffer;
  } else if (buffer[0] == 0xFFFE) {
    ++buffer;
    // The mark has already been passed, so one unit fewer is left to swap.
    RFSwapByteOrder(buffer, count - 1);
  }
}

// The search is bounded by count alone, so it goes on past zero units and can also look for one.
char16_t* RFFindWideChar(char16_t* buffer, char16_t unit, int count) {
  for (int i = 0; i < count; ++i)
    if (buffer[i] == unit) return buffer + i;
  return nullptr;
}

namespace {

// The languages of the character sets that name one.
struct TCharsetLanguage {
  Byte Charset;
  Word Language;
};

// Charsets listed with 0 are distinct from unlisted ones, for which RFCharsetToLanguage returns
// 1024. Dropping such a row would therefore change its result.
constexpr TCharsetLanguage kCharsetLanguages[] = {
    {0, 0},       {1, 0},       {77, 1024},   {128, 1041},  {129, 1042}, {130, 2066}, {134, 2052},
    {136, 1028},  {161, 1032},  {162, 1055},  {163, 1066},  {177, 1037}, {178, 0},    {186, 0},
    {204, 1049},  {222, 1054},  {238, 0},     {254, 1024},  {255, 1024},
};

// Asks about the keyboard layout of the calling thread, whose handle carries the language
// identifier in its low 16 bits. If the query writes nothing, the zeroed buffer gives an empty
// string, which both callers cope with.
AnsiString KeyboardLocaleInfo(DWORD type) {
  char buf[16] = {};
  DWORD locale = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF);
  GetLocaleInfoA(locale, type, buf, sizeof buf);
  return AnsiString(buf);
}

}  // namespace

unsigned RFCharsetToCodePage(Byte charset) { return CharsetCodePage(charset); }

Word RFCharsetToLanguage(Byte charset) {
  for (const auto& c : kCharsetLanguages)
    if (c.Charset == charset) return c.Language;
  return 1024;
}

DWORD RFLanguageToLCID(Word language) { return static_cast<Word>(language | 1 << 10); }

unsigned RFGetKeyboardCodePage() {
  Integer cp;
  // An empty or non-numeric answer falls back to the system's ANSI code page. cp is read only
  // after a successful parse.
  return TryStrToInt(KeyboardLocaleInfo(LOCALE_IDEFAULTANSICODEPAGE), cp) ? static_cast<unsigned>(cp) : GetACP();
}

// A character that is no hex digit gives 0 just as '0' does, so callers that need to tell them
// apart must check first.
int RFHexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

Word RFGetKeyboardLanguage() {
  Word v = 0;
  // The locale information is hexadecimal text: "0409" runs through 0, 4 and 64 to 1033. An empty
  // answer leaves 0.
  for (char c : KeyboardLocaleInfo(LOCALE_ILANGUAGE)) v = static_cast<Word>(v * 16 + RFHexDigitValue(c));
  return v;
}

// The row is the class of the earlier character and the column that of the later one, both in the
// order of TRFLineBreakClass, so the enum and the table must change together. RFFindLineBreak
// reads 0 as a break allowed, 1 as allowed only across spaces and 2 as forbidden even across
// spaces. ID before ID is 0, so ideographs part anywhere; AL before AL is 1, so words part only at
// spaces.
const Byte RFLineBreakPairTable[20][20] = {
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1},  // OP
    {0, 2, 1, 1, 2, 2, 2, 2, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // CL
    {2, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1},  // QU
    {1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1},  // GL
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // NS
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // EX
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // SY
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // IS
    {1, 2, 1, 1, 1, 2, 2, 2, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 2, 1},  // PR
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // PO
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 2, 1},  // NU
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 2, 1},  // AL
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 2, 1},  // ID
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 2, 1},  // IN
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // HY
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 1},  // BA
    {1, 2, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1},  // BB
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 2, 2, 1},  // B2
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1},  // ZW
    {0, 2, 1, 1, 1, 2, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1, 0, 0, 2, 1},  // CM
};

namespace {

// Both ends are inclusive; a single character has First equal to Last.
struct TClassRange {
  char16_t First, Last;
  TRFLineBreakClass Class;
};

// Expands the ranges into one byte per UTF-16 unit, so that a lookup is a single index instead of
// a search.
std::array<Byte, 0x10000> BuildClassTable() {
  constexpr auto OP = rflbOP, CL = rflbCL, QU = rflbQU, GL = rflbGL, NS = rflbNS, EX = rflbEX, SY = rflbSY,
                 IS = rflbIS, PR = rflbPR, PO = rflbPO, NU = rflbNU, ID = rflbID, IN = rflbIN, HY = rflbHY,
                 BA = rflbBA, BB = rflbBB, B2 = rflbB2, ZW = rflbZW, CM = rflbCM;
  // Grouped by class, not sorted by code. If two ranges overlapped, the later one would win.
  static constexpr TClassRange ranges[] = {
    {0x0028, 0x0028, OP},
    {0x005B, 0x005B, OP},
    {0x007B, 0x007B, OP},
    {0x0F3A, 0x0F3A, OP},
    {0x0F3C, 0x0F3C, OP},
    {0x169B, 0x169B, OP},
    {0x201A, 0x201A, OP},
    {0x201E, 0x201E, OP},
    {0x2045, 0x2045, OP},
    {0x207D, 0x207D, OP},
    {0x208D, 0x208D, OP},
    {0x2329, 0x2329, OP},
    {0x23B4, 0x23B4, OP},
    {0x2768, 0x2768, OP},
    {0x276A, 0x276A, OP},
    {0x276C, 0x276C, OP},
    {0x276E, 0x276E, OP},
    {0x2770, 0x2770, OP},
    {0x2772, 0x2772, OP},
    {0x2774, 0x2774, OP},
    {0x27E6, 0x27E6, OP},
    {0x27E8, 0x27E8, OP},
    {0x27EA, 0x27EA, OP},
    {0x2983, 0x2983, OP},
    {0x2985, 0x2985, OP},
    {0x2987, 0x2987, OP},
    {0x2989, 0x2989, OP},
    {0x298B, 0x298B, OP},
    {0x298D, 0x298D, OP},
    {0x298F, 0x298F, OP},
    {0x2991, 0x2991, OP},
    {0x2993, 0x2993, OP},
    {0x2995, 0x2995, OP},
    {0x2997, 0x2997, OP},
    {0x29D8, 0x29D8, OP},
    {0x29DA, 0x29DA, OP},
    {0x29FC, 0x29FC, OP},
    {0x3008, 0x3008, OP},
    {0x300A, 0x300A, OP},
    {0x300C, 0x300C, OP},
    {0x300E, 0x300E, OP},
    {0x3010, 0x3010, OP},
    {0x3014, 0x3014, OP},
    {0x3016, 0x3016, OP},
    {0x3018, 0x3018, OP},
    {0x301A, 0x301A, OP},
    {0x301D, 0x301D, OP},
    {0xFD3E, 0xFD3E, OP},
    {0xFE35, 0xFE35, OP},
    {0xFE37, 0xFE37, OP},
    {0xFE39, 0xFE39, OP},
    {0xFE3B, 0xFE3B, OP},
    {0xFE3D, 0xFE3D, OP},
    {0xFE3F, 0xFE3F, OP},
    {0xFE41, 0xFE41, OP},
    {0xFE43, 0xFE43, OP},
    {0xFE59, 0xFE59, OP},
    {0xFE5B, 0xFE5B, OP},
    {0xFE5D, 0xFE5D, OP},
    {0xFF08, 0xFF08, OP},
    {0xFF3B, 0xFF3B, OP},
    {0xFF5B, 0xFF5B, OP},
    {0xFF5F, 0xFF5F, OP},
    {0xFF62, 0xFF62, OP},
    {0x0029, 0x0029, CL},
    {0x005D, 0x005D, CL},
    {0x007D, 0x007D, CL},
    {0x0F3B, 0x0F3B, CL},
    {0x0F3D, 0x0F3D, CL},
    {0x169C, 0x169C, CL},
    {0x2046, 0x2046, CL},
    {0x207E, 0x207E, CL},
    {0x208E, 0x208E, CL},
    {0x232A, 0x232A, CL},
    {0x23B5, 0x23B5, CL},
    {0x2769, 0x2769, CL},
    {0x276B, 0x276B, CL},
    {0x276D, 0x276D, CL},
    {0x276F, 0x276F, CL},
    {0x2771, 0x2771, CL},
    {0x2773, 0x2773, CL},
    {0x2775, 0x2775, CL},
    {0x27E7, 0x27E7, CL},
    {0x27E9, 0x27E9, CL},
    {0x27EB, 0x27EB, CL},
    {0x2984, 0x2984, CL},
    {0x2986, 0x2986, CL},
    {0x2988, 0x2988, CL},
    {0x298A, 0x298A, CL},
    {0x298C, 0x298C, CL},
    {0x298E, 0x298E, CL},
    {0x2990, 0x2990, CL},
    {0x2992, 0x2992, CL},
    {0x2994, 0x2994, CL},
    {0x2996, 0x2996, CL},
    {0x2998, 0x2998, CL},
    {0x29D9, 0x29D9, CL},
    {0x29DB, 0x29DB, CL},
    {0x29FD, 0x29FD, CL},
    {0x3001, 0x3002, CL},
    {0x3009, 0x3009, CL},
    {0x300B, 0x300B, CL},
    {0x300D, 0x300D, CL},
    {0x300F, 0x300F, CL},
    {0x3011, 0x3011, CL},
    {0x3015, 0x3015, CL},
    {0x3017, 0x3017, CL},
    {0x3019, 0x3019, CL},
    {0x301B, 0x301B, CL},
    {0x301E, 0x301F, CL},
    {0xFD3F, 0xFD3F, CL},
    {0xFE36, 0xFE36, CL},
    {0xFE38, 0xFE38, CL},
    {0xFE3A, 0xFE3A, CL},
    {0xFE3C, 0xFE3C, CL},
    {0xFE3E, 0xFE3E, CL},
    {0xFE40, 0xFE40, CL},
    {0xFE42, 0xFE42, CL},
    {0xFE44, 0xFE44, CL},
    {0xFE50, 0xFE50, CL},
    {0xFE52, 0xFE52, CL},
    {0xFE5A, 0xFE5A, CL},
    {0xFE5C, 0xFE5C, CL},
    {0xFE5E, 0xFE5E, CL},
    {0xFF09, 0xFF09, CL},
    {0xFF0C, 0xFF0C, CL},
    {0xFF0E, 0xFF0E, CL},
    {0xFF3D, 0xFF3D, CL},
    {0xFF5D, 0xFF5D, CL},
    {0xFF60, 0xFF61, CL},
    {0xFF63, 0xFF64, CL},
    {0x0022, 0x0022, QU},
    {0x0027, 0x0027, QU},
    {0x00AB, 0x00AB, QU},
    {0x00BB, 0x00BB, QU},
    {0x2018, 0x2019, QU},
    {0x201B, 0x201D, QU},
    {0x201F, 0x201F, QU},
    {0x2039, 0x203A, QU},
    {0x23B6, 0x23B6, QU},
    {0x275B, 0x275E, QU},
    {0x0024, 0x0024, GL},
    {0x00A0, 0x00A0, GL},
    {0x0F0C, 0x0F0C, GL},
    {0x2007, 0x2007, GL},
    {0x2011, 0x2011, GL},
    {0x202F, 0x202F, GL},
    {0x2060, 0x2060, GL},
    {0xFEFF, 0xFEFF, GL},
    {0x0E5A, 0x0E5B, NS},
    {0x17D4, 0x17D4, NS},
    {0x17D6, 0x17DA, NS},
    {0x203C, 0x203C, NS},
    {0x2044, 0x2044, NS},
    {0x3005, 0x3005, NS},
    {0x301C, 0x301C, NS},
    {0x303B, 0x303C, NS},
    {0x3041, 0x3041, NS},
    {0x3043, 0x3043, NS},
    {0x3045, 0x3045, NS},
    {0x3047, 0x3047, NS},
    {0x3049, 0x3049, NS},
    {0x3063, 0x3063, NS},
    {0x3083, 0x3083, NS},
    {0x3085, 0x3085, NS},
    {0x3087, 0x3087, NS},
    {0x308E, 0x308E, NS},
    {0x3095, 0x3096, NS},
    {0x309B, 0x309E, NS},
    {0x30A0, 0x30A1, NS},
    {0x30A3, 0x30A3, NS},
    {0x30A5, 0x30A5, NS},
    {0x30A7, 0x30A7, NS},
    {0x30A9, 0x30A9, NS},
    {0x30C3, 0x30C3, NS},
    {0x30E3, 0x30E3, NS},
    {0x30E5, 0x30E5, NS},
    {0x30E7, 0x30E7, NS},
    {0x30EE, 0x30EE, NS},
    {0x30F5, 0x30F6, NS},
    {0x30FB, 0x30FB, NS},
    {0x30FD, 0x30FD, NS},
    {0x31F0, 0x31FF, NS},
    {0xFE54, 0xFE55, NS},
    {0xFF1A, 0xFF1B, NS},
    {0xFF65, 0xFF65, NS},
    {0xFF67, 0xFF70, NS},
    {0xFF9E, 0xFF9F, NS},
    {0x0021, 0x0021, EX},
    {0x003F, 0x003F, EX},
    {0x2762, 0x2763, EX},
    {0xFE56, 0xFE57, EX},
    {0xFF01, 0xFF01, EX},
    {0xFF1F, 0xFF1F, EX},
    {0x002F, 0x002F, SY},
    {0x002C, 0x002C, IS},
    {0x002E, 0x002E, IS},
    {0x003A, 0x003B, IS},
    {0x0589, 0x0589, IS},
    {0x2024, 0x2026, IN},
    {0x002D, 0x002D, HY},
    {0x2014, 0x2014, B2},
    {0x200B, 0x200B, ZW},
    {0x002B, 0x002B, PR},
    {0x005C, 0x005C, PR},
    {0x00A3, 0x00A5, PR},
    {0x00B1, 0x00B1, PR},
    {0x09F2, 0x09F3, PR},
    {0x0E3F, 0x0E3F, PR},
    {0x17DB, 0x17DB, PR},
    {0x20A0, 0x20A6, PR},
    {0x20A8, 0x20B1, PR},
    {0x2116, 0x2116, PR},
    {0x2212, 0x2213, PR},
    {0xFE69, 0xFE69, PR},
    {0xFF04, 0xFF04, PR},
    {0xFFE1, 0xFFE1, PR},
    {0xFFE5, 0xFFE6, PR},
    {0x0025, 0x0025, PO},
    {0x00A2, 0x00A2, PO},
    {0x00B0, 0x00B0, PO},
    {0x2030, 0x2037, PO},
    {0x20A7, 0x20A7, PO},
    {0x2103, 0x2103, PO},
    {0x2109, 0x2109, PO},
    {0x2126, 0x2126, PO},
    {0xFDFC, 0xFDFC, PO},
    {0xFE6A, 0xFE6A, PO},
    {0xFF05, 0xFF05, PO},
    {0xFFE0, 0xFFE0, PO},
    {0x0030, 0x0039, NU},
    {0x0660, 0x0669, NU},
    {0x06F0, 0x06F9, NU},
    {0x0966, 0x096F, NU},
    {0x09E6, 0x09EF, NU},
    {0x0A66, 0x0A6F, NU},
    {0x0AE6, 0x0AEF, NU},
    {0x0B66, 0x0B6F, NU},
    {0x0BE7, 0x0BEF, NU},
    {0x0C66, 0x0C6F, NU},
    {0x0CE6, 0x0CEF, NU},
    {0x0D66, 0x0D6F, NU},
    {0x0E50, 0x0E59, NU},
    {0x0ED0, 0x0ED9, NU},
    {0x0F20, 0x0F29, NU},
    {0x1040, 0x1049, NU},
    {0x1369, 0x1371, NU},
    {0x17E0, 0x17E9, NU},
    {0x1810, 0x1819, NU},
    {0x1100, 0x1159, ID},
    {0x115F, 0x115F, ID},
    {0x2E80, 0x2E99, ID},
    {0x2E9B, 0x2EF3, ID},
    {0x2F00, 0x2FD5, ID},
    {0x2FF0, 0x2FFB, ID},
    {0x3000, 0x3000, ID},
    {0x3003, 0x3004, ID},
    {0x3006, 0x3007, ID},
    {0x3012, 0x3013, ID},
    {0x3020, 0x3029, ID},
    {0x3030, 0x303A, ID},
    {0x303D, 0x303F, ID},
    {0x3042, 0x3042, ID},
    {0x3044, 0x3044, ID},
    {0x3046, 0x3046, ID},
    {0x3048, 0x3048, ID},
    {0x304A, 0x3062, ID},
    {0x3064, 0x3082, ID},
    {0x3084, 0x3084, ID},
    {0x3086, 0x3086, ID},
    {0x3088, 0x308D, ID},
    {0x308F, 0x3094, ID},
    {0x309F, 0x309F, ID},
    {0x30A2, 0x30A2, ID},
    {0x30A4, 0x30A4, ID},
    {0x30A6, 0x30A6, ID},
    {0x30A8, 0x30A8, ID},
    {0x30AA, 0x30C2, ID},
    {0x30C4, 0x30E2, ID},
    {0x30E4, 0x30E4, ID},
    {0x30E6, 0x30E6, ID},
    {0x30E8, 0x30ED, ID},
    {0x30EF, 0x30F4, ID},
    {0x30F7, 0x30FA, ID},
    {0x30FC, 0x30FC, ID},
    {0x30FE, 0x30FF, ID},
    {0x3105, 0x312C, ID},
    {0x3131, 0x318E, ID},
    {0x3190, 0x31B7, ID},
    {0x3200, 0x321C, ID},
    {0x3220, 0x3243, ID},
    {0x3251, 0x327B, ID},
    {0x327F, 0x32CB, ID},
    {0x32D0, 0x32FE, ID},
    {0x3300, 0x3376, ID},
    {0x337B, 0x33DD, ID},
    {0x33E0, 0x33FE, ID},
    {0x3400, 0x4DB5, ID},
    {0x4E00, 0x9FA5, ID},
    {0xA000, 0xA48C, ID},
    {0xA490, 0xA4C6, ID},
    {0xAC00, 0xD7A3, ID},
    {0xF900, 0xFA2D, ID},
    {0xFA30, 0xFA6A, ID},
    {0xFE30, 0xFE34, ID},
    {0xFE45, 0xFE46, ID},
    {0xFE49, 0xFE4F, ID},
    {0xFE51, 0xFE51, ID},
    {0xFE58, 0xFE58, ID},
    {0xFE5F, 0xFE66, ID},
    {0xFE68, 0xFE68, ID},
    {0xFE6B, 0xFE6B, ID},
    {0xFF02, 0xFF03, ID},
    {0xFF06, 0xFF07, ID},
    {0xFF0A, 0xFF0B, ID},
    {0xFF0D, 0xFF0D, ID},
    {0xFF0F, 0xFF19, ID},
    {0xFF1C, 0xFF1E, ID},
    {0xFF20, 0xFF3A, ID},
    {0xFF3C, 0xFF3C, ID},
    {0xFF3E, 0xFF5A, ID},
    {0xFF5C, 0xFF5C, ID},
    {0xFF5E, 0xFF5E, ID},
    {0xFFE2, 0xFFE4, ID},
    {0x0009, 0x0009, BA},
    {0x007C, 0x007C, BA},
    {0x00AD, 0x00AD, BA},
    {0x058A, 0x058A, BA},
    {0x0F0B, 0x0F0B, BA},
    {0x1361, 0x1361, BA},
    {0x1680, 0x1680, BA},
    {0x17D5, 0x17D5, BA},
    {0x2000, 0x2006, BA},
    {0x2008, 0x200A, BA},
    {0x2010, 0x2010, BA},
    {0x2012, 0x2013, BA},
    {0x2027, 0x2027, BA},
    {0x205F, 0x205F, BA},
    {0x00B4, 0x00B4, BB},
    {0x02C8, 0x02C8, BB},
    {0x02CC, 0x02CC, BB},
    {0x1806, 0x1806, BB},
    {0x0000, 0x0008, CM},
    {0x000B, 0x000B, CM},
    {0x000E, 0x001F, CM},
    {0x007F, 0x009F, CM},
    {0x0300, 0x034F, CM},
    {0x0360, 0x036F, CM},
    {0x0483, 0x0486, CM},
    {0x0488, 0x0489, CM},
    {0x0591, 0x05A1, CM},
    {0x05A3, 0x05B9, CM},
    {0x05BB, 0x05BD, CM},
    {0x05BF, 0x05BF, CM},
    {0x05C1, 0x05C2, CM},
    {0x05C4, 0x05C4, CM},
    {0x064B, 0x0655, CM},
    {0x0670, 0x0670, CM},
    {0x06D6, 0x06E4, CM},
    {0x06E7, 0x06E8, CM},
    {0x06EA, 0x06ED, CM},
    {0x070F, 0x070F, CM},
    {0x0711, 0x0711, CM},
    {0x0730, 0x074A, CM},
    {0x07A6, 0x07B0, CM},
    {0x0901, 0x0903, CM},
    {0x093C, 0x093C, CM},
    {0x093E, 0x094D, CM},
    {0x0951, 0x0954, CM},
    {0x0962, 0x0963, CM},
    {0x0981, 0x0983, CM},
    {0x09BC, 0x09BC, CM},
    {0x09BE, 0x09C4, CM},
    {0x09C7, 0x09C8, CM},
    {0x09CB, 0x09CD, CM},
    {0x09D7, 0x09D7, CM},
    {0x09E2, 0x09E3, CM},
    {0x0A02, 0x0A02, CM},
    {0x0A3C, 0x0A3C, CM},
    {0x0A3E, 0x0A42, CM},
    {0x0A47, 0x0A48, CM},
    {0x0A4B, 0x0A4D, CM},
    {0x0A70, 0x0A71, CM},
    {0x0A81, 0x0A83, CM},
    {0x0ABC, 0x0ABC, CM},
    {0x0ABE, 0x0AC5, CM},
    {0x0AC7, 0x0AC9, CM},
    {0x0ACB, 0x0ACD, CM},
    {0x0B01, 0x0B03, CM},
    {0x0B3C, 0x0B3C, CM},
    {0x0B3E, 0x0B43, CM},
    {0x0B47, 0x0B48, CM},
    {0x0B4B, 0x0B4D, CM},
    {0x0B56, 0x0B57, CM},
    {0x0B82, 0x0B82, CM},
    {0x0BBE, 0x0BC2, CM},
    {0x0BC6, 0x0BC8, CM},
    {0x0BCA, 0x0BCD, CM},
    {0x0BD7, 0x0BD7, CM},
    {0x0C01, 0x0C03, CM},
    {0x0C3E, 0x0C44, CM},
    {0x0C46, 0x0C48, CM},
    {0x0C4A, 0x0C4D, CM},
    {0x0C55, 0x0C56, CM},
    {0x0C82, 0x0C83, CM},
    {0x0CBE, 0x0CC4, CM},
    {0x0CC6, 0x0CC8, CM},
    {0x0CCA, 0x0CCD, CM},
    {0x0CD5, 0x0CD6, CM},
    {0x0D02, 0x0D03, CM},
    {0x0D3E, 0x0D43, CM},
    {0x0D46, 0x0D48, CM},
    {0x0D4A, 0x0D4D, CM},
    {0x0D57, 0x0D57, CM},
    {0x0D82, 0x0D83, CM},
    {0x0DCA, 0x0DCA, CM},
    {0x0DCF, 0x0DD4, CM},
    {0x0DD6, 0x0DD6, CM},
    {0x0DD8, 0x0DDF, CM},
    {0x0DF2, 0x0DF3, CM},
    {0x0E31, 0x0E31, CM},
    {0x0E34, 0x0E3A, CM},
    {0x0E47, 0x0E4E, CM},
    {0x0EB1, 0x0EB1, CM},
    {0x0EB4, 0x0EB9, CM},
    {0x0EBB, 0x0EBC, CM},
    {0x0EC8, 0x0ECD, CM},
    {0x0F18, 0x0F19, CM},
    {0x0F35, 0x0F35, CM},
    {0x0F37, 0x0F37, CM},
    {0x0F39, 0x0F39, CM},
    {0x0F3E, 0x0F3F, CM},
    {0x0F71, 0x0F84, CM},
    {0x0F86, 0x0F87, CM},
    {0x0F90, 0x0F97, CM},
    {0x0F99, 0x0FBC, CM},
    {0x0FC6, 0x0FC6, CM},
    {0x102C, 0x1032, CM},
    {0x1036, 0x1039, CM},
    {0x1056, 0x1059, CM},
    {0x1160, 0x11A2, CM},
    {0x11A8, 0x11F9, CM},
    {0x1712, 0x1714, CM},
    {0x1732, 0x1734, CM},
    {0x1752, 0x1753, CM},
    {0x1772, 0x1773, CM},
    {0x17B4, 0x17D3, CM},
    {0x180B, 0x180E, CM},
    {0x18A9, 0x18A9, CM},
    {0x200C, 0x200F, CM},
    {0x202A, 0x202E, CM},
    {0x206A, 0x206F, CM},
    {0x20D0, 0x20EA, CM},
    {0x302A, 0x302F, CM},
    {0x3099, 0x309A, CM},
    {0xFB1E, 0xFB1E, CM},
    {0xFE00, 0xFE0F, CM},
    {0xFE20, 0xFE23, CM},
    {0xFFF9, 0xFFFB, CM},
  };
  std::array<Byte, 0x10000> t;
  // AL is the default and has no ranges above. Units that are not listed, among them the space,
  // line feed and surrogates, keep it.
  t.fill(rflbAL);
  // The inner counter is wider than char16_t, so that a range ending at 0xFFFF would still end
  // instead of wrapping to 0.
  for (const auto& r : ranges)
    for (char32_t c = r.First; c <= r.Last; ++c) t[c] = r.Class;
  return t;
}

}  // namespace

TRFLineBreakClass RFGetLineBreakClass(char16_t unit) {
  // Built on the first call and kept for the life of the program; initialisation of a local static
  // is thread-safe. The array covers each value of char16_t, so the index needs no check.
  static const std::array<Byte, 0x10000> table = BuildClassTable();
  return static_cast<TRFLineBreakClass>(table[unit]);
}

// Walks back from index over pairs of non-space characters until the table allows a break. For "ab
// cd" with index 4, c before d is AL before AL with no space, so it is refused; b before c has a
// space between, so it is allowed, and the result points at that space. The text at index itself
// is read, so it must exist.
const char16_t* RFFindLineBreak(const char16_t* text, int index, bool stepBack) {
  // With stepBack a space at index is passed over and the search starts one character earlier. The
  // index must then be at least 1; if the step reaches 0, nothing is left to break after.
  if (text[index] == u' ' && stepBack) {
    if (--index == 0) return nullptr;
  }
  TRFLineBreakClass later = RFGetLineBreakClass(text[index]);
  for (int i = index - 1; i >= 0; --i) {
    // Skipping leaves later unchanged, so the characters on both sides of a run of spaces are
    // compared with each other.
    if (text[i] == u' ') continue;
    TRFLineBreakClass earlier = RFGetLineBreakClass(text[i]);
    Byte action = RFLineBreakPairTable[earlier][later];
    // Action 1 needs a space directly after the earlier character; without one it becomes a
    // prohibition.
    if (action == 1 && text[i + 1] != u' ') action = 2;
    if (action < 2) {
      // Spaces after the break stay on the upper line, so the next line starts with a visible
      // character. The walk stops short of index.
      int j = i;
      while (j + 1 < index && text[j + 1] == u' ') ++j;
      return text + j;
    }
    later = earlier;
  }
  return nullptr;
}

// An empty result means that the character needs no escape; RFRawUnicodeToHtmlUtf8 relies on this
// to leave it in the current run.
AnsiString RFSpecialCharToHtml(char16_t c) {
  switch (c) {
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    case 0xA0: return "&nbsp;";
    default: return {};
  }
}

// afterSpace carries state between calls, so one variable must serve a whole text in order.
// Browsers collapse runs of spaces, hence every second one becomes a no-break space: "a", two
// spaces, "b" gives "a &nbsp;b". A last space is also protected. With isHtmlCode the character
// goes out unchanged.
AnsiString RFCharToHtml(char c, bool& afterSpace, bool isHtmlCode, bool isLast) {
  if (!isHtmlCode) {
    if (c == '&' || c == '<' || c == '>') {
      afterSpace = false;
      return RFSpecialCharToHtml(static_cast<char16_t>(c));
    }
    if (c == ' ') {
      if (isLast || afterSpace) {
        afterSpace = false;
        return "&nbsp;";
      }
      afterSpace = true;
      return " ";
    }
  }
  afterSpace = false;
  return AnsiString(1, c);
}

AnsiString RFRawUnicodeToHtml(std::string_view raw, bool isHtmlCode) {
  RFCheckUnicodeLength(raw);
  const std::size_t n = raw.size() / 2;
  AnsiString out;
  // Starting with true makes a leading space come out as a no-break space, since a browser would
  // drop a plain one.
  bool afterSpace = true;
  for (std::size_t i = 0; i < n; ++i) {
    char16_t c = UnitAt(raw, i);
    if (c < 128) {
      out += RFCharToHtml(static_cast<char>(c), afterSpace, isHtmlCode, i + 1 == n);
    } else if (c == 0xA0) {
      // afterSpace keeps its value here, so a plain space before this character still affects the
      // space after it.
      out += "&nbsp;";
    } else {
      char32_t cp = c;
      // The increment inside the expression consumes the low half, so the loop does not write it
      // again. D83D DE00 becomes &#128512;.
      if (IsHigh(c) && i + 1 < n && IsLow(UnitAt(raw, i + 1))) cp = 0x10000 + ((c - 0xD800u) << 10) + (UnitAt(raw, ++i) - 0xDC00u);
      out += Format("&#%d;", {static_cast<Integer>(cp)});
      afterSpace = false;
    }
  }
  return out;
}

// Unlike RFRawUnicodeToHtml, it keeps non-ASCII characters as UTF-8 instead of numeric references.
// Ordinary text is gathered into runs and converted run by run, with escapes put between them. A
// run ends only at a space or an escaped character, so a surrogate pair is never split.
std::string RFRawUnicodeToHtmlUtf8(std::string_view raw, bool isHtmlCode) {
  WideString w = RFRawUnicodeToWideString(raw);
  if (isHtmlCode) return RFWideStringToUtf8(w);
  std::string out;
  std::size_t runStart = 0;
  bool plainSpaceBefore = false;
  auto flush = [&](std::size_t end) { out += RFWideStringToUtf8(std::u16string_view(w).substr(runStart, end - runStart)); };
  for (std::size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    std::string special;
    if (c == u' ') {
      // First, last and every second adjacent space are protected, as in RFCharToHtml. A plain
      // space stays in the run and is written with it.
      if (i == 0 || i + 1 == w.size() || plainSpaceBefore) {
        special = "&nbsp;";
        plainSpaceBefore = false;
      } else {
        plainSpaceBefore = true;
        continue;
      }
    } else {
      plainSpaceBefore = false;
      special = RFSpecialCharToHtml(c);
      if (special.empty()) continue;
    }
    flush(i);
    out += special;
    // The escaped character itself is left out of the next run, as its replacement has just been
    // written.
    runStart = i + 1;
  }
  // Writes what follows the last escape, or the whole text when there was none.
  flush(w.size());
  return out;
}

}  // namespace qz
