// Free helpers of the grid family: cell-text kinds, numbers, dates, lines, the wide-text form, the filter
// condition matcher and a few drawing helpers.
#pragma once

#include "platform/controls/Graphics.h"
#include "platform/rtl/DateTime.h"

namespace qz {

// Value limited by bounds; a bound of 0 or less is no bound, equal bounds leave the value unchanged.
int LimitValue(int value, int minValue, int maxValue);
// The colour's RGB value with each channel halved.
TColor DarkenColor(TColor color);
int CharCount(char ch, std::string_view s);
// 1 + the number of carriage returns when multiline, else 1.
int LineCount(std::string_view s, bool multiline);
// The text from the OEM code page (850) to the Windows code page.
void OemToAnsiText(AnsiString& s);
// Every character replaced by ch (password cells).
void FillChars(AnsiString& s, char ch);
// Every backslash-n becomes a carriage return.
AnsiString UnescapeNewlines(std::string_view s);
bool IsURL(std::string_view s);

// 0 plain, 1 HTML, 2 RTF, 3 formula, 5 wide text.
int TextKind(std::string_view s, bool htmlEnabled);
// The number in a cell text with "." as decimal point and "-" in front when negative; empty when none.
AnsiString NumberText(std::string_view s);
// 0 integer, 1 decimal with the process separators, 2 other.
int NumberKind(std::string_view s);

// "|\" followed by each UTF-16 unit as high byte, low byte.
AnsiString EncodeWideText(const WideString& w);
WideString DecodeWideText(std::string_view s);

// Day, month, year in the order of the process short date format; false when no date.
bool ParseLocaleDate(std::string_view s, TDateTime& date);
// Day-month-year and month-day-year texts with "/", "." or "-"; 0 when malformed. Years below 100 get
// 2000 (below 26) or 1900 added. Raises EConvertError for three numbers that form no date.
TDateTime DateFromDMY(std::string_view s);
TDateTime DateFromMDY(std::string_view s);
// Continues a date series: only days, only years or only months step by themselves, else by delta.
TDateTime StepDate(int years, int months, int days, TDateTime date, TDateTime delta);

// Whether the value passes the filter expression (terms joined by "&", "|", ";" or "^", left to right).
bool MatchFilter(std::string_view expression, std::string_view value, bool caseSensitive);

// Bands of colour from one colour to the other; the canvas pen and brush take the band colours.
void DrawGradient(TCanvas* canvas, TColor fromColor, TColor toColor, int steps, const TRect& rect, bool horizontal);

}  // namespace qz
