// Free helpers of the grid family: cell-text kinds, numbers, dates, lines, the wide-text form, the filter
// condition matcher and a few drawing helpers.
#pragma once

#include "platform/controls/Graphics.h"
#include "platform/rtl/DateTime.h"

#include <vector>

namespace qz {

class TCustomControl;
class TStrings;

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
// Deletes up to and including "://", without one up to and including "mailto:".
void StripURLScheme(AnsiString& s);
// "R<row>C<col>" in any case, whole numbers; false when malformed.
bool ParseRowColRef(std::string_view s, TPoint& cell);

// Text routines; positions are 1-based, 0 when not found.
int PosInUpper(std::string_view subStr, std::string_view s);
int CharPos(char ch, std::string_view s);
// The same, also stored in p (p untouched when not found).
int CharPosVar(char ch, std::string_view s, int& p);
int VarPos(std::string_view subStr, std::string_view s, int& p);
// The first character of s that is in set; 0 when none.
char FirstCharInSet(std::string_view set, std::string_view s);
// A..Z lowered, any other character unchanged.
char LowerChar(char ch);
AnsiString RemoveCR(std::string_view s);
// With a line feed in s every line feed becomes CR LF.
void LfToCrLf(AnsiString& s);
void TildeToCrLf(AnsiString& s);
// CR LF becomes LF, then the text is enclosed in double quotes.
void QuoteMultiline(AnsiString& s);
// Without quote the text as it is; else every quote dropped, a doubled one giving one.
AnsiString UnquoteText(char quote, std::string_view s);
// line = the text before the first CR; that part, the CR and one LF after it leave s, and the rest too
// unless keepRest. Without a CR line = s and s is emptied.
void TakeLine(AnsiString& s, bool keepRest, AnsiString& line);
// The position of the quote that closes a quoted run: the last quote of the first odd run of quotes
// followed by another character, the length when s ends in a quote, else 0.
int QuotedEnd(char quote, std::string_view s);
// How often QuotedEnd finds an end, cutting s after each.
int QuotedCount(char quote, std::string_view s);

// 0 plain, 1 HTML, 2 RTF, 3 formula, 5 wide text.
int TextKind(std::string_view s, bool htmlEnabled);
// The number in a cell text with "." as decimal point and "-" in front when negative; empty when none.
AnsiString NumberText(std::string_view s);
// A number with "." as decimal point (a NumberText result); false for empty or unreadable text.
bool TryNumberTextValue(std::string_view numberText, Extended& value);
// 0 integer, 1 decimal with the process separators, 2 other.
int NumberKind(std::string_view s);

// Names in mixed case: after a separator (" ", "'", ",", "-", ".") and at the start a capital, else small
// letters (A..Z only); "Mc" at the start or in the first " Mc" and Roman "I"/"II" at the end keep the next
// letter capital: "mcdonald john iii" -> "McDonald John III".
AnsiString MixedCase(std::string_view s);
// The first item that starts with typed (case-folded unless caseSensitive); -1 when none or typed is empty.
int FindLookupItem(TStrings* items, std::string_view typed, bool caseSensitive);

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

// A filter expression (terms joined by "&", "|", ";" or "^", left to right), read once for many values.
class TFilterExpression {
 public:
  TFilterExpression(std::string_view expression, bool caseSensitive);
  bool Matches(std::string_view value) const;

 private:
  struct TTerm {
    char Op = 0;  // 0 for the first term
    bool HasGreater = false, HasLess = false, Negate = false;
    AnsiString Greater, Less, Pattern;
  };
  static TTerm ReadTerm(char op, std::string_view term);
  static bool TermMatches(const TTerm& term, std::string_view value);

  bool caseSensitive_;
  std::vector<TTerm> terms_;
};

// Whether the value passes the filter expression.
bool MatchFilter(std::string_view expression, std::string_view value, bool caseSensitive);

// Bands of colour from one colour to the other; the canvas pen and brush take the band colours.
void DrawGradient(TCanvas* canvas, TColor fromColor, TColor toColor, int steps, const TRect& rect, bool horizontal);
// A bar of percent inside the margins with "<percent>%" centred, its colour changing at the bar's end.
void DrawProgressBar(TCanvas* canvas, TRect rect, TColor color, TColor textColor, TColor backColor,
                     TColor backTextColor, int percent, int marginX, int marginY);
// A circle with the share of percent (clockwise from the top) filled in color.
void DrawProgressPie(TCanvas* canvas, const TRect& rect, TColor color, int percent);
// The drop-down button at the right end of the rectangle.
void DrawComboButton(TCanvas* canvas, HWND window, const TRect& rect, bool themed);
// The bitmap at the rectangle's corner with its top-left pixel's colour replaced by color.
void DrawTransparentBitmap(TCanvas* canvas, TBitmap* bitmap, TColor color, const TRect& rect);
void DrawResourceBitmap(TCanvas* canvas, TColor color, const TRect& rect, std::string_view resName);
// A red wavy line under the characters start ... start + length - 1 (1-based) of a text drawn at the
// rectangle's left, offset pixels below its top.
void DrawErrorLine(TCanvas* canvas, const AnsiString& text, const TRect& rect, int offset, int start, int length);
// Maps the control's canvas onto its client area, mirrored horizontally for right-to-left.
void MirrorCanvas(TCustomControl* control, bool rightToLeft);
// The text height of a font on the screen (nullptr: the system font).
int FontTextHeight(TFont* font);

}  // namespace qz
