// The HTML mini-markup: its renderer in three profiles, colours, plain text and inline controls.
#pragma once

#include "htmlmarkup/MarkupCanvas.h"
#include "htmlmarkup/PictureContainer.h"

#include <string_view>

namespace qz {

// grid: inline controls; label: paragraph gradient, IMG SRC keeps its case; compact: no pictures,
// no mnemonic prefixes ("&amp;" shows one '&').
enum class TMarkupProfile { Grid, Label, Compact };

// The arguments of one renderer call: inputs first, then what the call reports.
struct TMarkupParams {
  TMarkupProfile Profile = TMarkupProfile::Grid;
  TRect Bounds{0, 0, 0, 0};
  TImageList* Images = nullptr;
  TPictureContainer* PictureContainer = nullptr;  // IMG SRC by name
  THTMLPictureCache* PictureCache = nullptr;      // IMG SRC by address ("://")
  int PointX = -1;
  int PointY = -1;
  int FocusAnchorIndex = -1;
  int HoverAnchorNumber = -1;
  int ShadowOffset = 0;
  bool HitTestOnly = false;
  bool MeasureOnly = false;
  bool ForPrinter = false;
  bool InSelection = false;
  bool BlinkVisible = true;
  bool HoverOnly = false;
  bool WrapWords = true;
  bool ButtonDown = false;
  double PrinterScale = 1.0;
  TColor URLColor = clBlue;
  TColor HoverColor = clNone;
  TColor HoverFontColor = clNone;
  TColor ShadowColor = clGray;
  HWND ThemeWindow = nullptr;

  AnsiString AnchorUnderPoint;  // in-out: not cleared by a call
  AnsiString RunText;
  AnsiString FocusedAnchor;
  int ExtentX = 0;
  int ExtentY = 0;
  int AnchorCount = 0;
  int AnchorNumberUnderPoint = -1;
  TRect HoverBounds{0, 0, 0, 0};  // in-out
  TRect ControlBounds{0, 0, 0, 0};
  AnsiString ControlID;
  AnsiString ControlValue;
  AnsiString ControlType;
};

// Draws, measures (MeasureOnly) or hit-tests (HitTestOnly) the markup in p.Bounds; true when the point
// lies on anchor text, a linked picture or an inline control.
bool RenderMarkup(TMarkupCanvas& canvas, std::string_view text, TMarkupParams& p);
bool RenderMarkup(TCanvas* canvas, std::string_view text, TMarkupParams& p);

// "<BR>" and "<HR>" (any case) become CR LF, then every run from "<" to ">" is removed; entities stay.
AnsiString MarkupToPlainText(std::string_view text);
// The text with "&", "<" and ">" written as entities, so that it shows as it is inside markup.
AnsiString HtmlEscape(std::string_view text);

// A lower-cased colour name ("clred"); 0 for an unknown name.
TColor MarkupColorByName(std::string_view name);
// "#RRGGBB"
TColor MarkupColorFromHex(std::string_view text);

struct TMarkupControl {
  AnsiString Type, ID, Width, Value;
};
// The attributes of a CONTROL tag (the tag text after "<CONTROL"); VALUE with "&lt;" and "&gt;" decoded.
TMarkupControl ParseControlTag(std::string_view tag);
// Rewrites the first CONTROL tag with this ID to carry the value; false when there is none.
bool SetControlValue(AnsiString& markup, const AnsiString& id, const AnsiString& value);

// Fills the rectangle with a gradient in `steps` bands (0 counts as 1), across or downwards.
void DrawMarkupGradient(TMarkupCanvas& canvas, TColor from, TColor to, bool horizontal, const TRect& r, int steps);

// "<B>Möglicher Fehler:</B><BR>"
AnsiString PossibleErrorPrefix();

}  // namespace qz
