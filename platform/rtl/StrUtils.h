// String routines of the class library on Windows-1252 text; positions are 1-based.
#pragma once

#include "platform/rtl/FormatSettings.h"

#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

// Case mapping: the Ansi* routines map all Windows-1252 letters (ä <-> Ä, ß has no pair),
// the plain ones only 'a'..'z'.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);
AnsiString UpperCase(std::string_view s);
AnsiString LowerCase(std::string_view s);

// Ordinal comparisons: <0, 0, >0 (CompareText folds 'a'..'z' only).
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Locale comparisons (German collation: letters before their accented forms, lower case before upper
// case as a last resort): <0, 0, >0.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// The first sixteen first-level keys of a text in the locale order, packed: where the prefixes of two texts
// differ, AnsiCompareStr and AnsiCompareText order the texts as the prefixes are ordered; equal prefixes
// decide nothing.
struct TCollationPrefix {
  std::uint64_t High = 0;
  std::uint64_t Low = 0;
  auto operator<=>(const TCollationPrefix&) const = default;
};
TCollationPrefix AnsiCollationPrefix(std::string_view s);
bool AnsiStartsText(std::string_view sub, std::string_view s);
bool AnsiEndsText(std::string_view sub, std::string_view s);
bool AnsiStartsStr(std::string_view sub, std::string_view s);
bool AnsiEndsStr(std::string_view sub, std::string_view s);

// Removal of leading/trailing characters up to ' ' (blanks and control characters).
AnsiString Trim(std::string_view s);
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// 1-based positions: 0 when not found.
int Pos(std::string_view sub, std::string_view s);
int PosEx(std::string_view sub, std::string_view s, int offset = 1);
int AnsiPos(std::string_view sub, std::string_view s);
// Copy(s, index, count): index below 1 counts as 1; out-of-range parts are cut.
AnsiString Copy(std::string_view s, int index, int count);
AnsiString Copy(std::string_view s, int index);  // to the end
void Delete(AnsiString& s, int index, int count);
void Insert(std::string_view sub, AnsiString& s, int index);
AnsiString StringOfChar(char c, int count);
AnsiString DupeString(std::string_view s, int count);
AnsiString LeftStr(std::string_view s, int count);
AnsiString RightStr(std::string_view s, int count);
AnsiString MidStr(std::string_view s, int index, int count);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
AnsiString StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                         TReplaceFlags flags);

// Quoting: QuotedStr("it's") = "'it''s'".
AnsiString QuotedStr(std::string_view s);
// Appends s in quotes with every quote inside doubled.
void AppendQuotedStr(AnsiString& out, std::string_view s, char quote);
AnsiString AnsiQuotedStr(std::string_view s, char quote);
// Takes a quoted text from the front of src (which is advanced past it); doubled quotes become one.
// Returns the empty text and leaves src when it does not start with quote.
AnsiString AnsiExtractQuotedStr(std::string_view& src, char quote);
// The text without its quotes when it is quoted, otherwise the text unchanged.
AnsiString AnsiDequotedStr(std::string_view s, char quote);

// Delimiters: 1-based position of the last character of s that occurs in delimiters, 0 if none.
int LastDelimiter(std::string_view delimiters, std::string_view s);
bool IsDelimiter(std::string_view delimiters, std::string_view s, int index);
// Breaks s into lines of at most maxCol characters at the break characters.
AnsiString WrapText(std::string_view s, std::string_view breakStr = "\r\n", std::string_view breakChars = " -\t",
                    int maxCol = 45);

// Integers. StrToInt accepts leading blanks, a sign, decimal digits or "$"/"x"/"0x" hexadecimal digits;
// anything else raises EConvertError "'%s' ist kein gültiger Integerwert".
AnsiString IntToStr(int value);
AnsiString IntToStr(long value);
AnsiString IntToStr(long long value);
AnsiString UIntToStr(unsigned long long value);
AnsiString IntToHex(int value, int digits);  // negative values as 32-bit
AnsiString IntToHex(Int64 value, int digits);
Integer StrToInt(std::string_view s);
Integer StrToIntDef(std::string_view s, Integer def);
bool TryStrToInt(std::string_view s, Integer& value);
Int64 StrToInt64(std::string_view s);
Int64 StrToInt64Def(std::string_view s, Int64 def);
bool TryStrToInt64(std::string_view s, Int64& value);

// Booleans: BoolToStr(true) = "-1", BoolToStr(true, true) = "True". StrToBool accepts "True"/"False"
// (any case) and numbers (non-zero is true).
AnsiString BoolToStr(bool value, bool useBoolStrs = false);
bool StrToBool(std::string_view s);
bool StrToBoolDef(std::string_view s, bool def);
bool TryStrToBool(std::string_view s, bool& value);

// Splits at every occurrence of the separator (empty parts kept).
std::vector<AnsiString> SplitString(std::string_view s, std::string_view separator);

// True for a Pascal identifier: a letter or "_", then letters, digits and "_".
bool IsValidIdent(std::string_view name);

}  // namespace qz
