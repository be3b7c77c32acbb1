/*
 * Implements the value objects behind a paragraph's look: four-sided offsets and flags, border,
 * background and tab stops. They offer copying, comparing, likeness scores and storage in an INI
 * file under keys built from a pattern. The border and the background hand side values to the
 * rectangle objects they own, turning a set of property flags into one bool per side. Drawing
 * first grows the rectangle by the offsets, then picks a colour for the output mode, then paints.
 * Tab stops are kept sorted by position, because comparing and scoring pair them by index.
 */
#include "richtext/model/RFParaProps.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

// The four sides in the order Left, Top, Right, Bottom with their flags.
struct TSideFlags {
  // The tables below fill these members by position. All four have the same type, so a swapped
  // order would still compile and tie a side to another side's flag.
  TRFParaInfoProperty Left, Top, Right, Bottom;
};
constexpr TSideFlags kBorderOffsets{rfpiBorder_BO_Left, rfpiBorder_BO_Top, rfpiBorder_BO_Right, rfpiBorder_BO_Bottom};
constexpr TSideFlags kBorderVisible{rfpiBorder_Vis_Left, rfpiBorder_Vis_Top, rfpiBorder_Vis_Right, rfpiBorder_Vis_Bottom};
constexpr TSideFlags kBackgroundOffsets{rfpiBackground_BO_Left, rfpiBackground_BO_Top, rfpiBackground_BO_Right,
                                        rfpiBackground_BO_Bottom};

// Maps a style colour to the one used for the output mode. Grey is computed from the print colour,
// not from the raw value, so system colours are resolved first. Modes without a case of their own
// give black.
TColor PenColorForMode(TColor color, TRFColorMode mode) {
  switch (mode) {
    case rfcmColor: return color;
    case rfcmPrinterColor: return RFSystemColorToPrintColor(color);
    case rfcmGrayScale: return RFColorToGray(RFSystemColorToPrintColor(color));
    default: return clBlack;
  }
}

}  // namespace

// The defaults equal the members' initial values. Change both together, or a value left out as
// default would come back as something else.
void TRFRect::Publish(TPublisher<TRFRect>& p) {
  p.Integer("Left", &TRFRect::Left, &TRFRect::Left).Default(0);
  p.Integer("Right", &TRFRect::Right, &TRFRect::Right).Default(0);
  p.Integer("Top", &TRFRect::Top, &TRFRect::Top).Default(0);
  p.Integer("Bottom", &TRFRect::Bottom, &TRFRect::Bottom).Default(0);
}

// Copies all four sides through AssignValidProperties; a source of another class is left to the
// base class.
void TRFRect::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFRect*>(source)) AssignValidProperties(s, true, true, true, true);
  else TPersistent::Assign(source);
}

// Sides whose flag is false keep their present value, so one side can be changed without touching
// the others.
void TRFRect::AssignValidProperties(TRFRect* s, bool validLeft, bool validTop, bool validRight, bool validBottom) {
  if (validLeft) Left = s->Left;
  if (validTop) Top = s->Top;
  if (validRight) Right = s->Right;
  if (validBottom) Bottom = s->Bottom;
}

// Takes the larger value side by side, so calling it for several objects on one rectangle collects
// the maximum of each side. With r.left 5 and Left 3 the result stays 5; with Left 8 it becomes 8.
void TRFRect::AssignToRectIfGreater(TRect& r) const {
  r.left = std::max<LONG>(r.left, Left);
  r.top = std::max<LONG>(r.top, Top);
  r.right = std::max<LONG>(r.right, Right);
  r.bottom = std::max<LONG>(r.bottom, Bottom);
}

// Positive offsets move each edge outwards: Left 5 turns r.left 100 into 95, and Right 5 turns
// r.right 200 into 205. Negative offsets shrink the rectangle.
void TRFRect::InflateRect(TRect& r) const {
  r.left -= Left;
  r.top -= Top;
  r.right += Right;
  r.bottom += Bottom;
}

// Same growth with the offsets converted from screen to device units. Left and right use the
// horizontal conversion, top and bottom the vertical one, as the two resolutions may differ.
void TRFRect::InflateRectSaD(TRect& r, const TRFScreenDeviceRes& res) const {
  r.left -= RFScreenToDeviceX(Left, res);
  r.top -= RFScreenToDeviceY(Top, res);
  r.right += RFScreenToDeviceX(Right, res);
  r.bottom += RFScreenToDeviceY(Bottom, res);
}

bool TRFRect::IsEqual(const TRFRect* v) const { return IsEqualEx(v, false, false, false, false); }

// An ignored side counts as equal whatever it holds, so with all four flags set the result is
// true.
bool TRFRect::IsEqualEx(const TRFRect* v, bool ignoreLeft, bool ignoreTop, bool ignoreRight, bool ignoreBottom) const {
  return (ignoreLeft || Left == v->Left) && (ignoreTop || Top == v->Top) && (ignoreRight || Right == v->Right) &&
         (ignoreBottom || Bottom == v->Bottom);
}

// Adds the scores of the four sides, each with the same weight.
Integer TRFRect::SimilarityValue(const TRFRect* v, Integer weight) const {
  return ColorComponentSimilarity(Left, v->Left, weight) + ColorComponentSimilarity(Top, v->Top, weight) +
         ColorComponentSimilarity(Right, v->Right, weight) + ColorComponentSimilarity(Bottom, v->Bottom, weight);
}

// The last argument is the default of each key and must stay the same as the fallback in
// LoadFromINI, so that a key missing from the file reads back as the value it stands for.
void TRFRect::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) const {
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Left"), Left, 0);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Right"), Right, 0);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Top"), Top, 0);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Bottom"), Bottom, 0);
}

void TRFRect::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  Left = ini->ReadInteger(section, RFIniKey(pattern, "Left"), 0);
  Right = ini->ReadInteger(section, RFIniKey(pattern, "Right"), 0);
  Top = ini->ReadInteger(section, RFIniKey(pattern, "Top"), 0);
  Bottom = ini->ReadInteger(section, RFIniKey(pattern, "Bottom"), 0);
}

// Here the default is true, unlike the integer rectangle's 0: a fresh object has all sides
// switched on.
void TRFBooleanRect::Publish(TPublisher<TRFBooleanRect>& p) {
  p.Bool("Left", &TRFBooleanRect::Left, &TRFBooleanRect::Left).Default(true);
  p.Bool("Right", &TRFBooleanRect::Right, &TRFBooleanRect::Right).Default(true);
  p.Bool("Top", &TRFBooleanRect::Top, &TRFBooleanRect::Top).Default(true);
  p.Bool("Bottom", &TRFBooleanRect::Bottom, &TRFBooleanRect::Bottom).Default(true);
}

void TRFBooleanRect::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFBooleanRect*>(source)) AssignValidProperties(s, true, true, true, true);
  else TPersistent::Assign(source);
}

void TRFBooleanRect::SetValues(bool left, bool top, bool right, bool bottom) {
  Left = left;
  Top = top;
  Right = right;
  Bottom = bottom;
}

void TRFBooleanRect::AssignValidProperties(TRFBooleanRect* s, bool validLeft, bool validTop, bool validRight,
                                           bool validBottom) {
  if (validLeft) Left = s->Left;
  if (validTop) Top = s->Top;
  if (validRight) Right = s->Right;
  if (validBottom) Bottom = s->Bottom;
}

bool TRFBooleanRect::IsEqual(const TRFBooleanRect* v) const { return IsEqualToValues(v->Left, v->Top, v->Right, v->Bottom); }

bool TRFBooleanRect::IsEqualToValues(bool left, bool top, bool right, bool bottom) const {
  return Left == left && Top == top && Right == right && Bottom == bottom;
}

// Works like the integer version: a side passes when it is ignored or when both flags agree.
bool TRFBooleanRect::IsEqualEx(const TRFBooleanRect* v, bool ignoreLeft, bool ignoreTop, bool ignoreRight,
                               bool ignoreBottom) const {
  return (ignoreLeft || Left == v->Left) && (ignoreTop || Top == v->Top) && (ignoreRight || Right == v->Right) &&
         (ignoreBottom || Bottom == v->Bottom);
}

void TRFBooleanRect::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) const {
  RFIniWriteBool(ini, section, RFIniKey(pattern, "Left"), Left, true);
  RFIniWriteBool(ini, section, RFIniKey(pattern, "Right"), Right, true);
  RFIniWriteBool(ini, section, RFIniKey(pattern, "Top"), Top, true);
  RFIniWriteBool(ini, section, RFIniKey(pattern, "Bottom"), Bottom, true);
}

// A missing key means true, so a section without these keys yields a border visible on all sides.
void TRFBooleanRect::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  Left = RFIniReadBool(ini, section, RFIniKey(pattern, "Left"), true);
  Right = RFIniReadBool(ini, section, RFIniKey(pattern, "Right"), true);
  Top = RFIniReadBool(ini, section, RFIniKey(pattern, "Top"), true);
  Bottom = RFIniReadBool(ini, section, RFIniKey(pattern, "Bottom"), true);
}

void TRFBorder::Publish(TPublisher<TRFBorder>& p) {
  p.Integer("Width", &TRFBorder::Width, &TRFBorder::Width).Default(1);
  p.Integer("InternalWidth", &TRFBorder::InternalWidth, &TRFBorder::InternalWidth).Default(1);
  p.Integer("Color", &TRFBorder::Color, &TRFBorder::Color).Default(clWindowText).Idents(&ColorToIdent, &IdentToColor);
  p.Enum("Style", &TRFBorder::Style, &TRFBorder::Style).Default(rfbNone);
  p.Object("VisibleBorders", &TRFBorder::VisibleBorders, &TRFBorder::SetVisibleBorders);
  p.Object("BorderOffsets", &TRFBorder::BorderOffsets, &TRFBorder::SetBorderOffsets);
}

// The side objects are copied by value into the ones this border already owns, so the two borders
// share nothing afterwards.
void TRFBorder::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFBorder*>(source)) {
    Width = s->Width;
    Style = s->Style;
    Color = s->Color;
    InternalWidth = s->InternalWidth;
    visibleBorders_->Assign(s->VisibleBorders());
    borderOffsets_->Assign(s->BorderOffsets());
  } else {
    TPersistent::Assign(source);
  }
}

bool TRFBorder::IsEqual(const TRFBorder* v) const {
  return Style == v->Style && Color == v->Color && Width == v->Width && InternalWidth == v->InternalWidth &&
         borderOffsets_->IsEqual(v->BorderOffsets()) && visibleBorders_->IsEqual(v->VisibleBorders());
}

// The set names the properties to leave out of the comparison. The side tables translate it into
// the four ignore flags that each rectangle expects, with offsets and visibility handled
// separately.
bool TRFBorder::IsEqualEx(const TRFBorder* v, TRFParaInfoProperties ig) const {
  auto in = [&](TRFParaInfoProperty p) { return ig.Contains(p); };
  return (in(rfpiBorder_Style) || Style == v->Style) && (in(rfpiBorder_Color) || Color == v->Color) &&
         (in(rfpiBorder_Width) || Width == v->Width) &&
         (in(rfpiBorder_InternalWidth) || InternalWidth == v->InternalWidth) &&
         borderOffsets_->IsEqualEx(v->BorderOffsets(), in(kBorderOffsets.Left), in(kBorderOffsets.Top),
                                   in(kBorderOffsets.Right), in(kBorderOffsets.Bottom)) &&
         visibleBorders_->IsEqualEx(v->VisibleBorders(), in(kBorderVisible.Left), in(kBorderVisible.Top),
                                    in(kBorderVisible.Right), in(kBorderVisible.Bottom));
}

// The counterpart of IsEqualEx with the opposite sense: here the set names the properties that are
// copied, and the rest stay as they are.
void TRFBorder::AssignValidProperties(TRFBorder* s, TRFParaInfoProperties va) {
  auto in = [&](TRFParaInfoProperty p) { return va.Contains(p); };
  if (in(rfpiBorder_Color)) Color = s->Color;
  if (in(rfpiBorder_Style)) Style = s->Style;
  if (in(rfpiBorder_Width)) Width = s->Width;
  if (in(rfpiBorder_InternalWidth)) InternalWidth = s->InternalWidth;
  borderOffsets_->AssignValidProperties(s->BorderOffsets(), in(kBorderOffsets.Left), in(kBorderOffsets.Top),
                                        in(kBorderOffsets.Right), in(kBorderOffsets.Bottom));
  visibleBorders_->AssignValidProperties(s->VisibleBorders(), in(kBorderVisible.Left), in(kBorderVisible.Top),
                                         in(kBorderVisible.Right), in(kBorderVisible.Bottom));
}

// Scores by what would be seen, not by raw fields. A side counts as drawn only if the style is not
// rfbNone and its flag is set, so two borders without a style match fully even when their flags,
// widths or colours differ.
Integer TRFBorder::SimilarityValue(const TRFBorder* v) const {
  const TRFBooleanRect *a = VisibleBorders(), *b = v->VisibleBorders();
  const TRFRect *oa = BorderOffsets(), *ob = v->BorderOffsets();
  const bool mine[4] = {Drawn(a->Left), Drawn(a->Top), Drawn(a->Right), Drawn(a->Bottom)};
  const bool theirs[4] = {v->Drawn(b->Left), v->Drawn(b->Top), v->Drawn(b->Right), v->Drawn(b->Bottom)};
  const Integer offsetsA[4] = {oa->Left, oa->Top, oa->Right, oa->Bottom};
  const Integer offsetsB[4] = {ob->Left, ob->Top, ob->Right, ob->Bottom};
  int k = 0;
  // Counts the sides drawn in both borders; the bool result adds 1 or 0.
  for (int i = 0; i < 4; ++i) k += mine[i] && theirs[i];
  Integer r = 0;
  // Line attributes matter only where both borders show a line, so their score is multiplied by
  // the number of shared sides.
  if (k > 0)
    r = (ColorSimilarity(Color, v->Color, 3333, 3000) + ColorComponentSimilarity(Width, v->Width, 1000) +
         ColorComponentSimilarity(InternalWidth, v->InternalWidth, 1000) + (Style == v->Style ? 1000 : 0)) * k;
  // Agreement and disagreement on a side weigh 20000 either way. Two invisible borders reach
  // 80000, while a full border against an invisible one gets -80000. Offsets are compared only on
  // sides drawn in both.
  for (int i = 0; i < 4; ++i) {
    if (!mine[i] && !theirs[i]) r += 20000;
    else if (mine[i] != theirs[i]) r -= 20000;
    else r += ColorComponentSimilarity(offsetsA[i], offsetsB[i], 100);
  }
  return r;
}

// The thickness of all lines plus the gaps between them. Triple with Width 1 and InternalWidth 2
// gives 3 + 4 = 7. The thick styles have one line of double width and one of single width, hence 3
// * Width with one gap.
Integer TRFBorder::GetTotalWidth() const {
  switch (Style) {
    case rfbSingle: return Width;
    case rfbDouble: return 2 * Width + InternalWidth;
    case rfbTriple: return 3 * Width + 2 * InternalWidth;
    case rfbThickInside: case rfbThickOutside: return 3 * Width + InternalWidth;
    default: return 0;
  }
}

// The rectangle is passed by value, so growing it by the offsets does not reach the caller. On
// screen nothing is scaled, and one pixel is simply 1.
void TRFBorder::Draw(TRect rect, TCanvas* canvas) const {
  if (Style == rfbNone) return;
  borderOffsets_->InflateRect(rect);
  DoDraw(rect, canvas, Width, InternalWidth, 1, rfcmColor);
}

// Line width, gap and pixel size are all converted with the vertical resolution, which gives
// horizontal and vertical sides the same thickness.
void TRFBorder::DrawScaled(TRect rect, TCanvas* canvas, TRFColorMode colorMode, const TRFScreenDeviceRes& res) const {
  if (Style == rfbNone) return;
  borderOffsets_->InflateRectSaD(rect, res);
  DoDraw(rect, canvas, RFScreenToDeviceY(Width, res), RFScreenToDeviceY(InternalWidth, res), RFScreenToDeviceY(1, res),
         colorMode);
}

// Draws the lines from the innermost to the outermost, growing the rectangle after each one. The
// widths arrive already in the units of the canvas; onePixel is the size of one screen pixel in
// those units.
void TRFBorder::DoDraw(TRect r, TCanvas* canvas, Integer w, Integer iw, Integer onePixel, TRFColorMode colorMode) const {
  TPen* pen = canvas->Pen();
  pen->SetWidth(Width);
  pen->SetStyle(psInsideFrame);
  pen->SetColor(PenColorForMode(Color, colorMode));
  const int lines = Style == rfbTriple ? 3 : (Style == rfbDouble || Style == rfbThickInside || Style == rfbThickOutside) ? 2 : 1;
  // LineTo leaves out its end point, so each line is drawn forth and back; the second pass covers
  // the pixel the first one missed and closes the corners.
  auto line = [&](int x1, int y1, int x2, int y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
    canvas->MoveTo(x2, y2);
    canvas->LineTo(x1, y1);
  };
  const TRFBooleanRect* vis = VisibleBorders();
  // Counting down makes n == lines the innermost line and n == 1 the outermost.
  for (int n = lines; n >= 1; --n) {
    // rfbThickOutside therefore thickens the last line drawn, and rfbThickInside the first, since
    // both styles have two lines.
    bool thick = (Style == rfbThickOutside && n == 1) || (Style == rfbThickInside && n == 2);
    pen->SetWidth(thick ? 2 * w : w);
    if (vis->Top) line(r.left, r.top, r.right, r.top);
    if (vis->Right) line(r.right, r.top, r.right, r.bottom);
    if (vis->Bottom) line(r.right, r.bottom, r.left, r.bottom);
    if (vis->Left) line(r.left, r.bottom, r.left, r.top);
    // With iw 1 and onePixel 1 the edge moves by 2: r.left goes from 100 to 98, which leaves one
    // free pixel between lines one pixel wide.
    const Integer grow = iw + onePixel;
    r.left -= grow;
    r.top -= grow;
    r.right += grow;
    r.bottom += grow;
    // A pen two pixels wide cannot lie evenly around its coordinate, so the gap would differ
    // between opposite sides. The extra pixel evens it out: with a step of 2, r.right goes from
    // 200 to 203 while r.left goes from 100 to 98.
    if (w == 1 && Style == rfbThickOutside) {
      r.bottom += onePixel;
      r.right += onePixel;
    } else if (w == 1 && Style == rfbThickInside) {
      // Here the thick line is the inner one, so the correction falls on the top and left edges of
      // the thin line that follows.
      r.top -= onePixel;
      r.left -= onePixel;
    }
  }
  // Only the width is put back; the pen keeps the inside-frame style and the border's colour.
  pen->SetWidth(1);
}

// The style is stored as its number, so the order of TRFBorderStyle is part of the file format.
void TRFBorder::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) const {
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Width"), Width, 1);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Style"), Style, 0);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Color"), Color, clWindowText);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "InternalWidth"), InternalWidth, 1);
  // The nested name still contains %s, because the result is itself a pattern that the rectangle
  // fills with its side names.
  borderOffsets_->SaveToINI(ini, section, RFIniKey(pattern, "Offsets%s"));
  visibleBorders_->SaveToINI(ini, section, RFIniKey(pattern, "Visible%s"));
}

void TRFBorder::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  Width = ini->ReadInteger(section, RFIniKey(pattern, "Width"), 1);
  // The last argument is the number of styles, one more than the highest value. A style added
  // after rfbThickOutside must be reflected here.
  Style = RFIniReadEnum<TRFBorderStyle>(ini, section, RFIniKey(pattern, "Style"), rfbThickOutside + 1);
  Color = ini->ReadInteger(section, RFIniKey(pattern, "Color"), clWindowText);
  InternalWidth = ini->ReadInteger(section, RFIniKey(pattern, "InternalWidth"), 1);
  borderOffsets_->LoadFromINI(ini, section, RFIniKey(pattern, "Offsets%s"));
  visibleBorders_->LoadFromINI(ini, section, RFIniKey(pattern, "Visible%s"));
}

void TRFBackgroundRect::Publish(TPublisher<TRFBackgroundRect>& p) {
  p.Integer("Color", &TRFBackgroundRect::Color, &TRFBackgroundRect::Color).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Object("BorderOffsets", &TRFBackgroundRect::BorderOffsets, &TRFBackgroundRect::SetBorderOffsets);
}

void TRFBackgroundRect::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFBackgroundRect*>(source)) {
    Color = s->Color;
    borderOffsets_->Assign(s->BorderOffsets());
  } else {
    TPersistent::Assign(source);
  }
}

// Fills exactly the rectangle it is given; the offsets have to be applied before through
// PrepareDraw or PrepareDrawScaled. Without a colour, and in the two black modes, nothing is
// painted, so text stays readable on the bare page.
void TRFBackgroundRect::Draw(TRect r, TCanvas* canvas, TRFColorMode colorMode) const {
  if (Color == clNone || colorMode == rfcmBlackAndWhite || colorMode == rfcmBlackOnWhite) return;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(PenColorForMode(Color, colorMode));
  canvas->Pen()->SetStyle(psClear);
  // FillRect excludes the right and bottom edges, so both are moved by one to include them.
  canvas->FillRect(TRect{r.left, r.top, r.right + 1, r.bottom + 1});
  // Pen and brush are left solid and clear, whatever they were before, so that shapes drawn next
  // get outlines without a filling.
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsClear);
}

bool TRFBackgroundRect::IsEqual(const TRFBackgroundRect* v) const {
  return Color == v->Color && borderOffsets_->IsEqual(v->BorderOffsets());
}

// The ignore set is read as in TRFBorder::IsEqualEx, but with the background's own side flags.
bool TRFBackgroundRect::IsEqualEx(const TRFBackgroundRect* v, TRFParaInfoProperties ig) const {
  auto in = [&](TRFParaInfoProperty p) { return ig.Contains(p); };
  return (in(rfpiBackground_Color) || Color == v->Color) &&
         borderOffsets_->IsEqualEx(v->BorderOffsets(), in(kBackgroundOffsets.Left), in(kBackgroundOffsets.Top),
                                   in(kBackgroundOffsets.Right), in(kBackgroundOffsets.Bottom));
}

void TRFBackgroundRect::AssignValidProperties(TRFBackgroundRect* s, TRFParaInfoProperties va) {
  auto in = [&](TRFParaInfoProperty p) { return va.Contains(p); };
  if (in(rfpiBackground_Color)) Color = s->Color;
  borderOffsets_->AssignValidProperties(s->BorderOffsets(), in(kBackgroundOffsets.Left), in(kBackgroundOffsets.Top),
                                        in(kBackgroundOffsets.Right), in(kBackgroundOffsets.Bottom));
}

// Colour weighs far more than the offsets, whose four sides are scored with weight 100 each.
Integer TRFBackgroundRect::SimilarityValue(const TRFBackgroundRect* v) const {
  return ColorSimilarity(Color, v->Color, 10000, 50000) + borderOffsets_->SimilarityValue(v->BorderOffsets(), 100);
}

void TRFBackgroundRect::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) const {
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Color"), Color, clNone);
  borderOffsets_->SaveToINI(ini, section, RFIniKey(pattern, "Offsets%s"));
}

void TRFBackgroundRect::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  Color = ini->ReadInteger(section, RFIniKey(pattern, "Color"), clNone);
  borderOffsets_->LoadFromINI(ini, section, RFIniKey(pattern, "Offsets%s"));
}

// The position has no default and the leader is stored only when it is not empty.
void TRFTabInfo::Publish(TPublisher<TRFTabInfo>& p) {
  p.Enum("Align", &TRFTabInfo::Align, &TRFTabInfo::Align).Default(rftaLeft);
  p.Integer("Position", &TRFTabInfo::Position, &TRFTabInfo::SetPosition).NoDefault();
  p.String("Leader", &TRFTabInfo::Leader, &TRFTabInfo::Leader).Stored(&TRFTabInfo::LeaderStored);
}

// Setting a new position can move this tab and its neighbours to other indexes, so indexes taken
// earlier must not be used afterwards. An unchanged value returns at once and saves the sort; a
// tab outside a TRFTabInfos just takes the value.
void TRFTabInfo::SetPosition(Integer value) {
  if (value == position_) return;
  position_ = value;
  if (auto* tabs = dynamic_cast<TRFTabInfos*>(Collection())) tabs->SortTabs();
}

void TRFTabInfo::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TRFTabInfo*>(source)) {
    SetPosition(s->Position());
    Align = s->Align;
    Leader = s->Leader;
  } else {
    TCollectionItem::Assign(source);
  }
}

AnsiString TRFTabInfo::GetDisplayName() {
  // Indexed by Align, so the words must follow the order of TRFTabAlign.
  static const char* const aligns[] = {"left", "right", "center"};
  AnsiString r = AnsiString(aligns[Align]) + " at " + IntToStr(position_);
  // The leader is repeated six times as a sample: a right tab at 120 with a dot as leader shows as
  // "right at 120 (......)".
  if (!Leader.empty()) r += " (" + DupeString(Leader, 6) + ")";
  return r;
}

bool TRFTabInfo::IsEqual(const TRFTabInfo* v) const {
  return position_ == v->position_ && Align == v->Align && Leader == v->Leader;
}

// Position counts most, then alignment with 100, then the leader with 50.
Integer TRFTabInfo::SimilarityValue(const TRFTabInfo* v) const {
  return ColorComponentSimilarity(position_, v->position_, 200) + (Align == v->Align ? 100 : 0) +
         (Leader == v->Leader ? 50 : 0);
}

void TRFTabInfo::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) const {
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Pos"), position_, 0);
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "Align"), Align, 0);
  // An empty leader writes no key; LoadFromINI falls back to an empty string, so the round trip
  // holds.
  if (!Leader.empty()) ini->WriteString(section, RFIniKey(pattern, "Leader"), Leader);
}

void TRFTabInfo::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  SetPosition(ini->ReadInteger(section, RFIniKey(pattern, "Pos"), 0));
  Align = RFIniReadEnum<TRFTabAlign>(ini, section, RFIniKey(pattern, "Align"), rftaCenter + 1);
  Leader = ini->ReadString(section, RFIniKey(pattern, "Leader"), "");
}

// Compares index by index, which relies on both collections being sorted.
bool TRFTabInfos::IsEqual(const TRFTabInfos* v) const {
  if (Count() != v->Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i)->IsEqual(v->GetItem(i))) return false;
  return true;
}

// Tabs are paired by index up to the shorter count.
Integer TRFTabInfos::SimilarityValue(const TRFTabInfos* v) const {
  const int n = std::min(Count(), v->Count());
  // This comes to -400 for each tab without a partner. With 2 and 5 tabs, n is 2 and the sum is
  // 1600 - 800 - 2000 = -1200.
  Integer r = 800 * n - 400 * Count() - 400 * v->Count();
  for (int i = 0; i < n; ++i) r += GetItem(i)->SimilarityValue(v->GetItem(i));
  return r;
}

// Orders the tabs by ascending position, with the update bracket joining the moves into one
// change. Tabs at the same position have no guaranteed order among themselves.
void TRFTabInfos::SortTabs() {
  BeginUpdate();
  std::vector<TRFTabInfo*> tabs;
  // The pointers are copied first, because SetIndex rearranges the collection while the loop below
  // runs.
  for (int i = 0; i < Count(); ++i) tabs.push_back(GetItem(i));
  std::sort(tabs.begin(), tabs.end(), [](TRFTabInfo* a, TRFTabInfo* b) { return a->Position() < b->Position(); });
  // Going upwards keeps finished places intact: each tab comes from index i or later, so those
  // before i do not move.
  for (int i = 0; i < static_cast<int>(tabs.size()); ++i) tabs[static_cast<std::size_t>(i)]->SetIndex(i);
  EndUpdate();
}

void TRFTabInfos::SaveToINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) const {
  RFIniWriteInteger(ini, section, RFIniKey(pattern, "TabCount"), Count(), 0);
  // Filling the pattern with an empty name leaves the bare prefix. Each tab then gets a pattern
  // ending in its number, so a prefix P gives keys such as PTabPos0 and PTabAlign0.
  const AnsiString prefix = RFIniKey(pattern, "");
  for (int i = 0; i < Count(); ++i) GetItem(i)->SaveToINI(ini, section, prefix + "Tab%s" + IntToStr(i));
}

// Replaces the present tabs. A missing or non-positive count leaves the collection empty.
void TRFTabInfos::LoadFromINI(TCustomIniFile* ini, std::string_view section, std::string_view pattern) {
  Clear();
  const Integer count = ini->ReadInteger(section, RFIniKey(pattern, "TabCount"), 0);
  const AnsiString prefix = RFIniKey(pattern, "");
  // The number in the key is the loop counter, not the tab's index, so sorting during the load
  // does not disturb which keys are read.
  for (int i = 0; i < count; ++i) Add()->LoadFromINI(ini, section, prefix + "Tab%s" + IntToStr(i));
}

}  // namespace qz
