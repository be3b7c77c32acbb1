// Item texts as 8-bit or raw Unicode (UTF-16 units, low byte first, inside an 8-bit string): length, copy,
// insert and delete by character; code-page, wide and UTF-8 conversions; charsets; line breaking; HTML.
#pragma once

#include "richtext/model/RFCommon.h"

#include <string_view>

namespace qz {

using TRFItemOptions = Byte;
constexpr TRFItemOptions rfioUnicode = 8;  // the item text is raw Unicode

// Set at start-up; upper-casing of raw Unicode and wide extents with arrays depend on it.
extern bool RFIsWindowsNT;
void RFDetectWindowsNT();

// ERichFlowError "Can't perform Unicode operation" for an odd byte length.
void RFCheckUnicodeLength(std::string_view s);

int RFItemTextLength(std::string_view text, TRFItemOptions options);
AnsiString RFCopyItemText(std::string_view text, int from, int count, TRFItemOptions options);
void RFDeleteItemText(AnsiString& text, int index, int count, TRFItemOptions options);
void RFInsertItemText(std::string_view inserted, AnsiString& text, int index, TRFItemOptions options);
bool RFItemCharIsSpace(std::string_view text, int index, TRFItemOptions options);

AnsiString RFAnsiToRawUnicode(unsigned codePage, std::string_view text);
AnsiString RFRawUnicodeToAnsi(unsigned codePage, std::string_view raw);
AnsiString RFTextToItemText(std::string_view text, bool toUnicode, unsigned codePage);
AnsiString RFKeyboardAnsiToRawUnicode(std::string_view text);
bool RFUnicodeFitsCodePage(unsigned codePage, std::string_view raw);
// Whether the code page holds every character of the text as it is, so that RFRawUnicodeToAnsi puts no "?" for
// one and joins no letter with its combining mark.
bool RFTextFitsCodePage(unsigned codePage, std::u16string_view text);
WideString RFRawUnicodeToWideString(std::string_view raw);
AnsiString RFWideStringToRawUnicode(std::u16string_view s);
WideString RFUtf8ToWideString(std::string_view utf8);
std::string RFWideStringToUtf8(std::u16string_view s);
std::string RFAnsiToUtf8(unsigned codePage, std::string_view text);

// Characters written with the terminating zero, -1 on a decoding error, 0 for a null source. Four-byte
// sequences become surrogate pairs; surrogates written as three-byte sequences are read as they stand.
int RFUtf8ToUnicodeBuffer(char16_t* dest, int destSize, const char* source, int sourceLength);
// Bytes written with the terminating zero, 0 for a null source. A surrogate pair is one four-byte sequence.
int RFUnicodeToUtf8Buffer(char* dest, int destSize, const char16_t* source, int count);

void RFSwapByteOrder(char16_t* buffer, int count);
// Steps over a leading U+FEFF; a leading 0xFFFE is stepped over and the rest byte-swapped in place.
void RFSkipByteOrderMark(char16_t*& buffer, int count);
char16_t* RFFindWideChar(char16_t* buffer, char16_t unit, int count);

unsigned RFCharsetToCodePage(Byte charset);
Word RFCharsetToLanguage(Byte charset);
DWORD RFLanguageToLCID(Word language);
unsigned RFGetKeyboardCodePage();
Word RFGetKeyboardLanguage();
int RFHexDigitValue(char c);

// Line breaking by the pair table with 20 classes (OP ... CM).
enum TRFLineBreakClass : Byte {
  rflbOP, rflbCL, rflbQU, rflbGL, rflbNS, rflbEX, rflbSY, rflbIS, rflbPR, rflbPO,
  rflbNU, rflbAL, rflbID, rflbIN, rflbHY, rflbBA, rflbBB, rflbB2, rflbZW, rflbCM
};
extern const Byte RFLineBreakPairTable[20][20];
TRFLineBreakClass RFGetLineBreakClass(char16_t unit);
// The last character that stays on the line when breaking before text[index]; null when no break.
const char16_t* RFFindLineBreak(const char16_t* text, int index, bool stepBack);

AnsiString RFSpecialCharToHtml(char16_t c);
AnsiString RFCharToHtml(char c, bool& afterSpace, bool isHtmlCode, bool isLast);
AnsiString RFRawUnicodeToHtml(std::string_view raw, bool isHtmlCode);
std::string RFRawUnicodeToHtmlUtf8(std::string_view raw, bool isHtmlCode);

}  // namespace qz
