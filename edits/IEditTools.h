// The drawing toolbox of the edit families and the data grid: move arrows, gradients, drag frames, popup
// fitting, font metrics, bitmap effects, and the date text routines of the date edit and the calendar.
#pragma once

#include "edits/IEditTypes.h"
#include "platform/controls/ExtCtrls.h"

#include <array>

namespace qz {

class TDragImageList;
class TImageList;

// A small red arrow, a popup shaped by a polygon, marking where a moved grid row or column will drop.
class TArrowWindow : public TPanel {
  QZ_CLASS(TArrowWindow, TPanel)

 public:
  // Kind 0 points up, 1 down, 2 right, 3 left.
  TArrowWindow(TWinControl* grid, int kind);
  int Kind() const { return kind_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 private:
  int kind_;
};

// The move indicator a grid keeps and hands to ShowMoveArrows.
struct TMoveArrows {
  std::array<TArrowWindow*, 4> Arrows{};  // kinds 0 to 3; the grid owns them
  TDragImageList* DragImages = nullptr;
  bool HideDragImage = false;
  Byte Kind = 0;  // 0 no move, 1 row move, 2 column move
  int FromIndex = 0;
  int ToIndex = 0;
  bool Shown = false;
  bool AfterLast = false;
  TRect TargetRect{};  // the grid's client coordinates
  TWinControl* Grid = nullptr;
  TNotifyEvent OnHideDragImage;
  TNotifyEvent OnShowDragImage;
};

// The button gradient's colours (white to silver once the edits are started).
extern TColor GradientStart;
extern TColor GradientEnd;
// The shared 24-bit bitmap the tag drawer loads its pictures into; null before start-up.
TBitmap* SharedEditBitmap();
// Start-up of the edit controls: the shared bitmap, the gradient colours and the short date format
// (day, month, four-digit year with the date separator).
void InitEditControls();

void CreateMoveArrows(std::array<TArrowWindow*, 4>& arrows, TWinControl* grid);
// Hides the arrows when shown; otherwise shows them at the target of a real move.
void ShowMoveArrows(TMoveArrows& moveArrows);

namespace IEditTools {
// Steps bands from one colour towards the other (the last band one step short of it).
void DrawGradient(TCanvas* canvas, TColor fromColor, TColor toColor, int steps, const TRect& rect, bool horizontal);
}  // namespace IEditTools

inline int MinInt(int a, int b) { return a < b ? a : b; }
inline int MaxInt(int a, int b) { return a > b ? a : b; }

HRGN CreateEmptyRegion();
void SetRectRegion(HRGN region, const TRect& rect);
// Inverts the frames of both rectangles (either may be null) combined by exclusive or: drawing the same
// frames twice removes them.
void DrawDragFrames(HDC dc, const TRect* oldRect, const TRect* newRect, int width);
// Keeps a popup at p of the given size on the desktop; bit 1: moved up, bit 2: moved left.
int FitToDesktop(TPoint& p, int width, int height, TPoint margin);
int FitToDesktop(TPoint& p, int width, int height, TPoint margin, const TRect& desktop);

// Whether a control among the application's components, or the components of those that accept child
// controls (at any depth), is being dragged.
bool IsAnyControlDragging();

int MaxCharWidth(HWND window, TFont* font);
int FontHeight(HWND window, TFont* font);
int TextHeight(TFont* font, const AnsiString& s, TCanvas* canvas);
int TextWidth(TFont* font, const AnsiString& s, TCanvas* canvas);

void DrawBitmapAt(TCanvas* canvas, TBitmap* bitmap, const TRect& rect, bool stretch, bool transparent);
// White as transparentColor stands for the bitmap's bottom-left pixel.
void DrawTransparentBitmap(HDC dc, TBitmap* bitmap, const TRect& rect, bool stretch, TColor transparentColor);
// Mode 0 grey, 1 tint, 2 copy, 3 invert, 4 posterize, 5 hatch, 6 blur.
void BitmapEffect(TBitmap* source, TBitmap* dest, int mode, TColor transparentColor);
void BlendBitmap(TBitmap* dest, TBitmap* source, TBitmap* result, int percent, TColor color);

// ---- slash-tag text ----

// Draws (draw 1) or measures (draw 0) a text in the slash-tag markup from rect's top-left corner with the
// canvas's font, which the tags change and which is not restored; format holds the DrawText flags of every
// run. extent: the widest line plus rect.left, and the sum of the line heights.
void DrawTaggedText(TCanvas* canvas, const char* text, const TRect& rect, int draw, UINT format, TImageList* images,
                    TPoint& extent);

// IsLeapYear is the run-time library's.
int DaysPerMonth(int year, int month);
bool DateTimeToEditText(AnsiString& s, TDateEditKind kind, TDateTime value);
// Day, month, year, hour, minute, second from the runs of digits; whether they make a valid date.
bool ParseDateParts(std::string_view text, std::array<int, 6>& parts);
bool NormalizeDateText(std::string_view text, AnsiString& s, TDateEditKind kind);

// ---- number texts (DecimalSeparator, CurrencyDecimals) ----

// 0 invalid, 1 integer, 2 decimal with more than CurrencyDecimals decimals, 3 with exponent, 4 other decimal.
// length counts digits and the separator.
int ScanNumber(std::string_view text, int& decimals, int& length);
bool IsIntegerText(std::string_view s);
bool IsNumberText(std::string_view s);
// An integer of at most maxDigits digits (-1: any).
bool IsIntegerWithin(std::string_view s, int maxDigits);
// Checks against the limits (-1: none) and completes the decimals with zeros; see the routines.
bool FitDecimals(AnsiString& s, int count, int maxLength);
bool FitCurrencyDecimals(AnsiString& s, int maxDecimals, int maxLength);

}  // namespace qz
