/*
 * Builds a document from the events of an RTF reader, and implements the property records that the
 * reader keeps as its state while it parses. InsertFromStream makes the reader and HookReader ties
 * its events to handlers; these turn text, pictures, sequences and notes into items and pass them
 * through AddItem to Place, which puts them into CurData. CurData is the target, a note, or a
 * header or footer, and tableStack_ remembers where to return after a note. Styles are looked up
 * or added from the live values in Reader->State(), so handlers work only while a read is running.
 * A list marker is inserted ahead of its paragraph's first item and gets its final list style or
 * indents later, from UpdateListMarker.
 */
#include "richtext/tables/rtf/RFRTFProps.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFTextRun.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/rtf/RFRTF.h"

#include "platform/controls/Metafile.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/SymbolFont.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

void TRFRTFCharProperties::Reset(Integer language, Integer fontIndex) {
  // The forced font name is taken out before the whole record is overwritten and put back
  // afterwards, so it survives a reset. Language and font index come from the caller instead of
  // the record's defaults.
  const AnsiString forced = std::move(ForcedFontName);
  *this = TRFRTFCharProperties();
  Language = language;
  FontIndex = fontIndex;
  ForcedFontName = forced;
}

void TRFRTFCharProperties::Assign(const TRFRTFCharProperties& source) {
  // Copies everything except the forced font name: the destination keeps its own, whatever the
  // source holds. A plain assignment at the call site would lose it.
  const AnsiString forced = std::move(ForcedFontName);
  *this = source;
  ForcedFontName = forced;
}

// ---- borders ----

TRFRTFBorderSide* TRFRTFParaBorder::Side(int index) {
  // The mask folds the index into 0 to 3 (left, top, right, bottom), so 5 gives the top side. A
  // side is created on first request with default values, which means that an existing side is not
  // yet a visible one; Present tests Style for that.
  auto& side = sides_[static_cast<std::size_t>(index & 3)];
  if (!side) side = std::make_unique<TRFRTFBorderSide>();
  return side.get();
}

void TRFRTFParaBorder::Reset() {
  // Sides are cleared in place and stay allocated, so pointers handed out earlier by Side remain
  // valid.
  for (auto& side : sides_)
    if (side) *side = TRFRTFBorderSide();
}

void TRFRTFParaBorder::Assign(const TRFRTFParaBorder& source) {
  // A deep copy in which a side the source lacks is removed here too. Old side objects are
  // replaced, so pointers obtained from Side before the call must not be used after it.
  for (std::size_t i = 0; i < sides_.size(); ++i)
    sides_[i] = source.sides_[i] ? std::make_unique<TRFRTFBorderSide>(*source.sides_[i]) : nullptr;
}

bool TRFRTFParaBorder::Present() const {
  // A side with style 0 counts as no border, even when its width or colour has been set.
  return std::any_of(sides_.begin(), sides_.end(), [](const auto& side) { return side && side->Style != 0; });
}

// ---- markers ----

void TRFRTFCustomMarkerProperties::Reset() {
  NumberingKind = 0;
  // -1 stands for no font chosen; OldStyleListStyle later reads it as font 0 of the table.
  MarkerFontIndex = -1;
  MarkerIndentTw = MarkerSpaceTw = 0;
  StartValue = 0;
  MarkerFontStyle = {};
  MarkerColor = rtf_AutoColor;
  MarkerAlign = 0;
  // A bit mask of the properties that a selective CopyMarker leaves alone; 0 lets everything be
  // copied.
  KeptProperties = 0;
  MarkerFontSize = 12;
}

void TRFRTFMarkerProperties::Reset() {
  TRFRTFCustomMarkerProperties::Reset();
  // Level 0 means that the marker has no list level yet; InsertParaMarker accepts levels 1 to 11
  // and makes no marker for others.
  LevelNo = 0;
  IsHanging = false;
  SuffixText.clear();
  PrefixText.clear();
}

// Copies a marker in full, or with onlyUnkept leaves those destination values alone whose bit is
// set in the source's KeptProperties. The bits are 0 font, 1 size, 2 colour and 3 to 6 bold,
// italic, underline and strike-out. With KeptProperties 10 (bits 1 and 3), for example, the
// destination keeps its size and its bold setting and takes the rest.
void CopyMarker(TRFRTFMarkerProperties& destination, const TRFRTFMarkerProperties& source, bool onlyUnkept) {
  destination.NumberingKind = source.NumberingKind;
  destination.MarkerAlign = source.MarkerAlign;
  destination.MarkerIndentTw = source.MarkerIndentTw;
  destination.MarkerSpaceTw = source.MarkerSpaceTw;
  destination.StartValue = source.StartValue;
  destination.KeptProperties = source.KeptProperties;
  auto take = [&](int bit) { return !onlyUnkept || !(source.KeptProperties & (1 << bit)); };
  if (take(2)) destination.MarkerColor = source.MarkerColor;
  if (take(0)) destination.MarkerFontIndex = source.MarkerFontIndex;
  if (take(1)) destination.MarkerFontSize = source.MarkerFontSize;
  const TFontStyle styles[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  for (int i = 0; i < 4; ++i) {
    if (!take(3 + i)) continue;
    // Each font style is switched on or off by itself, since assigning the whole set would
    // overwrite the kept ones.
    if (source.MarkerFontStyle.Contains(styles[i])) destination.MarkerFontStyle.Include(styles[i]);
    else destination.MarkerFontStyle.Exclude(styles[i]);
  }
  destination.SuffixText = source.SuffixText;
  destination.PrefixText = source.PrefixText;
  destination.IsHanging = source.IsHanging;
  // A selective copy leaves the destination at its own level.
  if (!onlyUnkept) destination.LevelNo = source.LevelNo;
}

// ---- paragraphs ----

TRFRTFParaBorder* TRFRTFParaProperties::GetBorder() {
  // Made on first request, so a caller that goes through this getter gives the paragraph a border
  // record even if it sets nothing in it.
  if (!border_) border_ = std::make_unique<TRFRTFParaBorder>();
  return border_.get();
}

TRFRTFMarkerProperties* TRFRTFParaProperties::GetMarker() {
  // Creating the marker has an effect of its own: InsertParaMarker looks at whether a marker
  // exists to decide if old-style numbering goes on.
  if (!marker_) marker_ = std::make_unique<TRFRTFMarkerProperties>();
  return marker_.get();
}

TRFRTFTabList* TRFRTFParaProperties::GetTabs() {
  if (!tabs_) tabs_ = std::make_unique<TRFRTFTabList>();
  return tabs_.get();
}

// Assigning a fresh record also drops the border, marker and tabs, so pointers to them become
// invalid.
void TRFRTFParaProperties::Reset() { *this = TRFRTFParaProperties(); }

void TRFRTFParaProperties::Assign(const TRFRTFParaProperties& source) {
  // The nested records are copied before any field changes, so a failed allocation leaves this
  // paragraph as it was. The fields are listed one by one because the unique pointers rule out a
  // plain copy; a new field has to be added to the list or it will silently keep its old value.
  if (this == &source) return;
  auto border = source.border_ ? std::make_unique<TRFRTFParaBorder>() : nullptr;
  if (border) border->Assign(*source.border_);
  auto marker = source.marker_ ? std::make_unique<TRFRTFMarkerProperties>() : nullptr;
  if (marker) CopyMarker(*marker, *source.marker_, false);
  auto tabs = source.tabs_ ? std::make_unique<TRFRTFTabList>(*source.tabs_) : nullptr;
  LeftIndentTw = source.LeftIndentTw;
  RightIndentTw = source.RightIndentTw;
  FirstIndentTw = source.FirstIndentTw;
  ListTabPosTw = source.ListTabPosTw;
  SpaceBeforeTw = source.SpaceBeforeTw;
  SpaceAfterTw = source.SpaceAfterTw;
  Alignment = source.Alignment;
  BiDiMode = source.BiDiMode;
  ActiveSide = source.ActiveSide;
  LineSpacing = source.LineSpacing;
  LineSpacingMulti = source.LineSpacingMulti;
  Color = source.Color;
  NestingLevel = source.NestingLevel;
  InTable = source.InTable;
  ShadingPct = source.ShadingPct;
  PatternColor = source.PatternColor;
  ListOverrideIndex = source.ListOverrideIndex;
  ListLevel = source.ListLevel;
  KeepLinesTogether = source.KeepLinesTogether;
  KeepWithNext = source.KeepWithNext;
  PageBreakBefore = source.PageBreakBefore;
  NoTableClose = source.NoTableClose;
  TabsFinalized = source.TabsFinalized;
  border_ = std::move(border);
  marker_ = std::move(marker);
  tabs_ = std::move(tabs);
}

void TRFRTFParaProperties::Finalize() {
  // Shading is folded into the plain colour once and then set to zero, so a second call does not
  // darken the colour again. A paragraph without a colour is mixed as if it were white.
  if (ShadingPct != 0) {
    Color = RFRTFMixShading(Color == clNone ? static_cast<TColor>(0xFFFFFF) : Color, PatternColor, ShadingPct);
    ShadingPct = 0;
  }
  if (!HasTabs() || TabsFinalized) return;
  TRFRTFTabList& tabs = *tabs_;
  // TabsFinalized guards this step: without it a second call would remove a real tab in place of
  // the pending one.
  tabs.pop_back();  // the pending tab
  // Walking backwards lets the first list tab win: with list tabs at 360 and 720 twips,
  // ListTabPosTw ends as 360.
  for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
    if (it->IsListTab) ListTabPosTw = it->PositionTw;
  // List tabs place the text after a marker and are not tab stops of the paragraph, so they must
  // not reach the style comparison.
  tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [](const TRFRTFTab& t) { return t.IsListTab; }), tabs.end());
  TabsFinalized = true;
}

TColor RFRTFMixShading(TColor back, TColor pattern, Integer shadingPct) {
  // The share of the pattern colour is in hundredths of a percent, so 10000 means the pattern
  // alone; values outside the range are clamped.
  const Integer s = std::clamp<Integer>(shadingPct, 0, 10000);
  const COLORREF b = ColorToRGB(back), p = ColorToRGB(pattern);
  COLORREF result = 0;
  // Red, green and blue are mixed separately and rounded down. White under a black pattern at 2500
  // gives 255 * 7500 / 10000 = 191 in each channel.
  for (int shift = 0; shift <= 16; shift += 8) {
    const Int64 mixed = (static_cast<Int64>((b >> shift) & 0xFF) * (10000 - s) + static_cast<Int64>((p >> shift) & 0xFF) * s) / 10000;
    result |= static_cast<COLORREF>(mixed & 0xFF) << shift;
  }
  return static_cast<TColor>(result);
}

// ---- sections ----

std::vector<TRFRTFMarkerProperties>* TRFRTFSectionProperties::GetLevelMarkers() {
  // All 11 level markers are made together, matching the highest level that InsertParaMarker
  // accepts. Assign walks two such lists by one index and needs them to be equally long.
  if (!levelMarkers_) levelMarkers_ = std::make_unique<std::vector<TRFRTFMarkerProperties>>(11);
  return levelMarkers_.get();
}

void TRFRTFSectionProperties::Reset() { *this = TRFRTFSectionProperties(); }

void TRFRTFSectionProperties::Assign(const TRFRTFSectionProperties& source) {
  // Without this test the level markers would be destroyed below before they could be copied from
  // the same object.
  if (this == &source) return;
  Columns = source.Columns;
  PageNumXTw = source.PageNumXTw;
  PageNumYTw = source.PageNumYTw;
  PageNumFormat = source.PageNumFormat;
  BreakKind = source.BreakKind;
  PageWidthTw = source.PageWidthTw;
  PageHeightTw = source.PageHeightTw;
  LeftMarginTw = source.LeftMarginTw;
  RightMarginTw = source.RightMarginTw;
  TopMarginTw = source.TopMarginTw;
  BottomMarginTw = source.BottomMarginTw;
  Landscape = source.Landscape;
  PageGiven = source.PageGiven;
  levelMarkers_.reset();
  // A source without level markers leaves this section without them as well, rather than with 11
  // empty ones.
  if (!source.levelMarkers_) return;
  GetLevelMarkers();
  for (std::size_t i = 0; i < levelMarkers_->size(); ++i) CopyMarker((*levelMarkers_)[i], (*source.levelMarkers_)[i], false);
}

// ---- rows and cells ----

void TRFRTFCellProperties::Reset() {
  // Whether widths are percentages is the one setting that outlives the reset of a cell.
  const bool percent = WidthInPercent;
  HorzMerge = VertMerge = 0;
  PreferredWidth = 0;
  BackColor = clNone;
  PatternColor = 0;
  ShadingPct = 0;
  VertAlign = 0;
  CellBorder.Reset();
  ActiveSide = 0;
  RightEdgeTw = 0;
  PreferredHeight = 0;
  WidthInPercent = percent;
}

void TRFRTFCellProperties::Assign(const TRFRTFCellProperties& source) {
  HorzMerge = source.HorzMerge;
  VertMerge = source.VertMerge;
  PreferredWidth = source.PreferredWidth;
  BackColor = source.BackColor;
  PatternColor = source.PatternColor;
  ShadingPct = source.ShadingPct;
  VertAlign = source.VertAlign;
  CellBorder.Assign(source.CellBorder);
  ActiveSide = source.ActiveSide;
  RightEdgeTw = source.RightEdgeTw;
  PreferredHeight = source.PreferredHeight;
}

void TRFRTFRowProperties::Reset() {
  WidthInPercent = IsHeader = IsLastRow = false;
  CellGapTw = RowLeftTw = RowHeightTw = PreferredWidth = 0;
  RowBorder.Reset();
  ActiveSide = 0;
  Cells.clear();
  // A row starts with one cell already in the list to collect the properties of the cell being
  // described. PendingCellAdded marks it as surplus, so that FinishCells can take it away again.
  Cells.push_back(std::make_unique<TRFRTFCellProperties>());
  CellsNeedFinish = PendingCellAdded = true;
  RowAlign = 0;
  RowAlignSet = false;
  ExactWidths = false;
  CellPaddingTw = {};
  CellSpacingTw = {};
  PaddingGiven = {};
  SpacingGiven = {};
}

void TRFRTFRowProperties::Assign(const TRFRTFRowProperties& source) {
  // Clearing the cells below would destroy the source if a row were assigned to itself.
  if (this == &source) return;
  WidthInPercent = source.WidthInPercent;
  IsHeader = source.IsHeader;
  IsLastRow = source.IsLastRow;
  CellGapTw = source.CellGapTw;
  RowLeftTw = source.RowLeftTw;
  RowHeightTw = source.RowHeightTw;
  PreferredWidth = source.PreferredWidth;
  RowBorder.Assign(source.RowBorder);
  ActiveSide = source.ActiveSide;
  Cells.clear();
  // Every cell is copied into a new object, so the two rows share nothing and earlier pointers
  // into this row's cells become invalid.
  for (const auto& cell : source.Cells) {
    Cells.push_back(std::make_unique<TRFRTFCellProperties>());
    Cells.back()->Assign(*cell);
  }
  CellsNeedFinish = source.CellsNeedFinish;
  PendingCellAdded = source.PendingCellAdded;
  RowAlign = source.RowAlign;
  RowAlignSet = source.RowAlignSet;
  ExactWidths = source.ExactWidths;
  CellPaddingTw = source.CellPaddingTw;
  CellSpacingTw = source.CellSpacingTw;
  PaddingGiven = source.PaddingGiven;
  SpacingGiven = source.SpacingGiven;
}

TRFRTFCellProperties* TRFRTFRowProperties::CurrentCell() {
  // The last cell is the one being described. When the list is empty a new one is added and marked
  // as pending, which lets a description go on after FinishCells.
  if (Cells.empty()) {
    Cells.push_back(std::make_unique<TRFRTFCellProperties>());
    PendingCellAdded = true;
  }
  return Cells.back().get();
}

void TRFRTFRowProperties::FinishCells() {
  // The trailing cell is a collector without an end of its own: [a, b, pending] becomes [a, b].
  // The flag is cleared so that a second call does not remove b.
  if (PendingCellAdded && !Cells.empty()) {
    Cells.pop_back();
    PendingCellAdded = false;
  }
  if (!CellsNeedFinish) return;
  // As with paragraphs, shading is mixed into the background once, over white where no colour was
  // given, and then cleared.
  for (auto& cell : Cells)
    if (cell->ShadingPct > 0) {
      cell->BackColor = RFRTFMixShading(cell->BackColor == clNone ? static_cast<TColor>(0xFFFFFF) : cell->BackColor,
                                        cell->PatternColor, cell->ShadingPct);
      cell->ShadingPct = 0;
    }
  CellsNeedFinish = false;
}

// ---- reading RTF into a document ----

namespace {

Integer RoundInt(double x) { return static_cast<Integer>(Round(x)); }

int Sign(Integer v) { return (v > 0) - (v < 0); }

// The converted style of one border side (all zero for none).
struct TSideBorder {
  TRFBorderStyle Style = rfbNone;
  Integer Width = 0, InternalWidth = 0;
};

// Turns an RTF border style and its width in twips into a line style with a line width and a gap
// in pixels. Where the two lines differ in thickness, right and bottom sides swap the inside and
// outside variants, so that all four sides look alike from the middle of the box.
TSideBorder ConvertBorderSide(Byte style, Integer widthTw, bool rightOrBottom, double scale) {
  const double c = widthTw * scale;
  const TRFBorderStyle thinThick = rightOrBottom ? rfbThickInside : rfbThickOutside;
  const TRFBorderStyle thickThin = rightOrBottom ? rfbThickOutside : rfbThickInside;
  TSideBorder b;
  // The arguments are passed by value, so the cases below may use b.Width as a scratch variable
  // before the whole record is replaced.
  auto set = [&b](TRFBorderStyle s, Integer w, Integer iw) { b = {s, w, iw}; };
  switch (style) {
    case 0: break;
    case 2: set(rfbSingle, RoundInt(2 * c), 0); break;
    case 4:
    // With c = 2 this gives two lines of 2 pixels and an internal width of 3, 7 pixels in total by
    // BorderTotal.
    case 22: set(rfbDouble, RoundInt(c), 2 * RoundInt(c) - 1); break;
    case 7: set(rfbSingle, 1, 0); break;
    case 11: set(rfbTriple, RoundInt(c), 2 * RoundInt(c) - 1); break;
    // With c = 4 the width is 2 and the internal width 2 + 3 / 2 = 3, which BorderTotal counts as
    // 3 + 3 * 2 = 9 pixels.
    case 12: b.Width = RoundInt(c / 2); set(thinThick, b.Width, b.Width + (b.Width + 1) / 2); break;
    case 13: b.Width = RoundInt(3 * c / 8) + 1; set(thickThin, b.Width, b.Width + (b.Width + 1) / 2); break;
    case 14: set(rfbTriple, RoundInt(c / 3), 2 * RoundInt(c / 3) - 1); break;
    case 15: b.Width = RoundInt(c / 2); set(thinThick, b.Width, 2 * b.Width + (b.Width + 1) / 2); break;
    case 16: b.Width = RoundInt(c / 2); set(thickThin, b.Width, 2 * b.Width + (b.Width + 1) / 2); break;
    case 17: set(rfbTriple, RoundInt(c / 2), 3 * RoundInt(c / 2) - 1); break;
    case 18: set(thinThick, 1, RoundInt(c) + 1); break;
    case 19: set(thickThin, 1, RoundInt(c) + 1); break;
    case 20: set(rfbTriple, 1, RoundInt(c)); break;
    default:
      // Other codes up to 27 fall back to a single line of the given width; higher ones leave the
      // side without a border.
      if (style <= 27) set(rfbSingle, RoundInt(c), 0);
  }
  return b;
}

// The width a border takes: single W, double I + 2W, triple 3W + 2I, thick inside or outside I + 3W.
Integer BorderTotal(const TSideBorder& b) {
  switch (b.Style) {
    case rfbSingle: return b.Width;
    case rfbDouble: return b.InternalWidth + 2 * b.Width;
    case rfbTriple: return 3 * b.Width + 2 * b.InternalWidth;
    case rfbThickInside:
    case rfbThickOutside: return b.InternalWidth + 3 * b.Width;
    default: return 0;
  }
}

// Alignment 3 has no counterpart of its own here and becomes right; any unknown value becomes
// left.
TRFTabAlign TabAlign(Byte align) { return align == 1 || align == 3 ? rftaRight : align == 2 ? rftaCenter : rftaLeft; }

AnsiString TabLeader(Byte leader) {
  static const char* const leaders[] = {"", ".", "\xB7", "-", "_", "="};
  // A leader code outside the table means no leader.
  return leader < 6 ? leaders[leader] : "";
}

TRFListType ListTypeOf(Integer kind) {
  static const TRFListType types[] = {rflstDecimal,    rflstDecimal,    rflstLowerAlpha, rflstUpperAlpha,
                                      rflstLowerRoman, rflstUpperRoman, rflstBullet};
  // Kinds 0 and 1 are both decimal, and so is anything outside the table. A level without a number
  // also passes through here as decimal, and ConvertLevel corrects it afterwards.
  return kind >= 0 && kind <= 6 ? types[kind] : rflstDecimal;
}

// The level text without its length character, level-number placeholders as format items: the first form
// writes the placeholder 0 as "%s", the second as "%0:s".
void LevelFormats(const AnsiString& levelText, AnsiString& first, AnsiString& second) {
  first.clear();
  second.clear();
  // Index 0 holds the length character, and bytes 0 to 9 stand for level numbers. The bytes 4, 0,
  // '.', 1, '.' give "%s.%1:s." as the first form and "%0:s.%1:s." as the second.
  for (std::size_t i = 1; i < levelText.size(); ++i) {
    const Byte c = static_cast<Byte>(levelText[i]);
    if (c > 9) {
      first += static_cast<char>(c);
      second += static_cast<char>(c);
      continue;
    }
    const AnsiString item = "%" + IntToStr(c) + ":s";
    first += c == 0 ? AnsiString("%s") : item;
    second += item;
  }
}

// The kind of a list level that shows no number (\levelnfc255), only the characters of its text.
constexpr Integer NoNumberKind = 7;

// The level text without its length character and its level-number placeholders.
AnsiString LevelLiteralText(const AnsiString& levelText) {
  // The bytes 2, 0, '.' give "."; a text made of placeholders alone gives an empty string, which
  // ShowsNothing relies on.
  AnsiString text;
  for (std::size_t i = 1; i < levelText.size(); ++i)
    if (static_cast<Byte>(levelText[i]) > 9) text += levelText[i];
  return text;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The value of a \o or \l switch from i on: quoted (an escaped quote keeps the quote) or up to the next space.
AnsiString SwitchValue(std::string_view s, std::size_t& i) {
  // On return i stands behind the value, and behind its closing quote if there was one, so the
  // caller can go on reading from there. A missing closing quote makes the value run to the end of
  // the string.
  AnsiString value;
  if (i < s.size() && s[i] == '"') {
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      // Skipping the backslash puts the quote itself into the value and keeps it from ending the
      // loop: "a \"b\"" is read as a "b".
      if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') ++i;
      value += s[i];
    }
    if (i < s.size()) ++i;
    return value;
  }
  const std::size_t end = std::min(s.find(' ', i), s.size());
  value = AnsiString(s.substr(i, end - i));
  i = end;
  return value;
}

}  // namespace

// The formatting of one paragraph, worked out once by ParaValues so that EqualParaStyle and
// AddParaStyle use the same numbers. LS keeps its sign: negative pixels ask for an exact line
// height, positive ones for a minimum. One Border stands for all four sides, and Visible says
// which of them show it.
struct TRFRTFReaderProperties::TParaValues {
  Integer L = 0, R = 0, F = 0, SB = 0, SA = 0;
  Integer LS = 0;  // a percentage with Multi, else pixels
  bool Multi = false;
  bool HasBorder = false;
  TSideBorder Border;
  TColor BorderColor = clNone;
  TRect Offsets{};
  bool Visible[4] = {};  // left, top, right, bottom
};

TRFRTFReaderProperties::TRFRTFReaderProperties() = default;
TRFRTFReaderProperties::~TRFRTFReaderProperties() = default;

void TRFRTFReaderProperties::SetTextStyleNo(Integer value) {
  // Only the lower bound is tested, as there may be no style sheet to compare with yet.
  // GetTextStyle falls back to style 0 when the number is too high.
  if (value < 0) throw ERichFlowError("Value must not be negative");
  textStyleNo_ = value;
}

void TRFRTFReaderProperties::SetParaStyleNo(Integer value) {
  // As with the text style, a number beyond the style sheet is replaced by 0 when it is used, in
  // ParaStyleByMode.
  if (value < 0) throw ERichFlowError("Value must not be negative");
  paraStyleNo_ = value;
}

void TRFRTFReaderProperties::Assign(TPersistent* source) {
  // An object of another class is left to the base class. What gets copied are settings; the state
  // of a running read, such as CurData and the insertion index, stays with its owner.
  auto* s = dynamic_cast<TRFRTFReaderProperties*>(source);
  if (!s) return TPersistent::Assign(source);
  UnicodeMode = s->UnicodeMode;
  TextStyleMode = s->TextStyleMode;
  ParaStyleMode = s->ParaStyleMode;
  IgnorePictures = s->IgnorePictures;
  IgnoreNotes = s->IgnoreNotes;
  IgnoreSequences = s->IgnoreSequences;
  IgnoreTables = s->IgnoreTables;
  SkipHiddenText = s->SkipHiddenText;
  paraStyleNo_ = s->paraStyleNo_;
  textStyleNo_ = s->textStyleNo_;
  UseHypertextStyles = s->UseHypertextStyles;
  LineBreaksAsParagraphs = s->LineBreaksAsParagraphs;
  ExtractMetafileBitmaps = s->ExtractMetafileBitmaps;
  ConvertHighlight = s->ConvertHighlight;
}

// Does nothing by default and leaves the text and the default flag as the reader passed them.
void TRFRTFReaderProperties::TranslateKeyword(const AnsiString&, Integer, bool, AnsiString&, bool&) {}

// A factory that a table module can set. While it is null, HookReader makes no builder and DoTable
// leaves its processed flag untouched.
TRFRTFTableBuilderMaker RFRTFTableBuilderMaker = nullptr;

void TRFRTFReaderProperties::DoTable(TRFRTFTableEventKind kind, bool& processed) {
  if (tableBuilder_) tableBuilder_->DoTable(kind, processed);
}

// The row being described in the reader's current state. The reference depends on Reader, which is
// set only during a read.
TRFRTFRowProperties& TRFRTFTableBuilder::RowProps() { return *Props.Reader->State().GetRowProps(); }

void TRFRTFTableBuilder::AddEmptyParagraph() {
  // The empty text starts a paragraph and may bring a list marker with it. That marker is
  // completed at once, while the paragraph properties it belongs to are still the live ones.
  Props.DoNewText("", rtf_pos_NewPara);
  Props.UpdateListMarker();
}

// Scale is pixels per inch over 1440 twips per inch: at 96 pixels per inch, 720 twips become 48
// pixels.
Integer TRFRTFReaderProperties::Px(Integer twips) const { return RoundInt(twips * Scale); }

TRFRTFPosition TRFRTFReaderProperties::LineBreakAsPara(TRFRTFPosition position) const {
  // Handlers apply this before choosing a paragraph style, because a line break turned into a
  // paragraph needs a style of its own. Applying it again in AddItem changes nothing.
  return position == rtf_pos_NewLine && LineBreaksAsParagraphs ? rtf_pos_NewPara : position;
}

// ---- the driver ----

AnsiString TRFRTFReaderProperties::Warning() const {
  // Joins the losses with semicolons, as in "1 damaged picture left out; the page set-up left
  // out". The result is empty when nothing was lost.
  AnsiString warning;
  if (DamagedPictures != 0)
    warning = Format("%d damaged picture%s left out", {DamagedPictures, DamagedPictures == 1 ? "" : "s"});
  const auto add = [&warning](const AnsiString& what) { warning += (warning.empty() ? "" : "; ") + what; };
  if (pageSetUpLost_) add("the page set-up left out");
  if (otherSectionPages_ > 0)
    add(Format("the page set-up of %d section%s left out (the first one's holds)",
               {otherSectionPages_, otherSectionPages_ == 1 ? "" : "s"}));
  return warning;
}

// On entry index is the place to insert at; on return it is the index of the first item placed, or
// -1 if no item of its own was added. The reader lives on this stack frame, so Reader has to be
// cleared on both ways out.
TRFRTFErrorCode TRFRTFReaderProperties::InsertFromStream(TStream* stream, TCustomRFData* document, int& index) {
  TargetData = document;
  TRFRTFReader reader(nullptr);
  Reader = &reader;
  insertMode_ = true;
  insertIndex_ = index;
  FirstInsertedIndex = -1;
  TRFRTFErrorCode result = rtf_err_OK;
  try {
    HookReader();
    result = reader.ReadFromStream(stream);
    // The last paragraph may still have an unfinished marker; this is the final chance to complete
    // it while the reader's state exists.
    UpdateListMarker();
  } catch (...) {
    // After an exception the tables and the reader pointer are cleared just as on success, but
    // ErrorCode, DamagedPictures and index keep their earlier values.
    tableBuilder_.reset();
    tableStack_.clear();
    pnListStyles_.clear();
    listStyleMap_.clear();
    Reader = nullptr;
    throw;
  }
  ErrorCode = result;
  // Copied into this object because Warning is asked after the reader is gone.
  DamagedPictures = reader.DamagedPictures();
  tableBuilder_.reset();
  Reader = nullptr;
  tableStack_.clear();
  pnListStyles_.clear();
  listStyleMap_.clear();
  index = FirstInsertedIndex;
  return result;
}

void TRFRTFReaderProperties::HookReader() {
  // Connects the reader and resets the state of an earlier read. Ignored features work by leaving
  // their event unset, so a new Ignore option belongs here rather than in a handler.
  TRFRTFReader& r = *Reader;
  const Integer ppi = RFGetScreenLogPixelsY();
  // Scale must be set before any event arrives, since every conversion from twips goes through it.
  Scale = ppi / 1440.0;
  DocStyle = TargetData->GetRFStyle();
  if (!DocStyle) throw ERichFlowError("The document has no style sheet");
  r.PixelsPerInch = ppi;
  r.ConvertHighlight = static_cast<TRFRTFHighlightConvert>(ConvertHighlight);
  r.BasePath = BasePath;
  r.ExtractMetafileBitmaps = ExtractMetafileBitmaps;
  curHeaderFooter_ = 0;
  r.OnUpdateMarker = [this](TObject*) { UpdateListMarker(); };
  lastMarkerIndex_ = -1;
  pnListStyles_.clear();
  listStyleMap_.clear();
  listStylesMade_ = false;
  if (!IgnoreSequences)
    r.OnNewSeq = [this](TObject*, TRFRTFPosition pos, const AnsiString& name, TRFRTFSeqType type, bool reset,
                        Integer start) { DoNewSeq(pos, name, type, reset, start); };
  if (!IgnoreNotes) r.OnNote = [this](TObject*, TRFRTFNoteEventType what, TRFRTFPosition pos) { DoNote(what, pos); };
  lastNoteRefIndex_ = -1;
  r.OnNewText = [this](TObject*, const AnsiString& text, TRFRTFPosition pos) { DoNewText(text, pos); };
  // Also connected when UnicodeMode is off but the document keeps Unicode text. The run then
  // arrives as Unicode characters but is given a style as a single-byte run.
  if (UnicodeMode != rfruNoUnicode || TargetData->KeepsUnicodeText())
    r.OnNewUnicodeText = [this](TObject*, const WideString& text, TRFRTFPosition pos) { DoNewUnicodeText(text, pos); };
  if (!IgnorePictures) {
    r.OnNewPicture = [this](TObject*, TRFRTFPicture* picture, TGraphic* graphic, TRFRTFPosition pos,
                            const AnsiString& fileName, bool& inserted) {
      DoNewPicture(picture, graphic, pos, fileName, inserted);
    };
    r.OnImportPicture = [this](TObject*, const AnsiString& location, TGraphic*& graphic, bool&) {
      graphic = TargetData->ImportPicture(location);
    };
  }
  if (TargetData->IsProgressAssigned())
    r.OnProgress = [this](TObject*, TRFRTFProgressStage stage, Byte percent) {
      TargetData->DoProgress(0, stage, percent);
    };
  r.OnTranslateKeyword = [this](TObject*, const AnsiString& keyword, Integer param, bool hasParam, AnsiString& text,
                                bool& doDefault) { TranslateKeyword(keyword, param, hasParam, text, doDefault); };
  r.DefCodePage = TargetData->GetDefaultCodePage();
  r.OnRequiredPageBreak = [this](TObject*) {
    // The document is remembered along with the break, so a break met in the body is not spent on
    // an item of a note or header.
    pageBreakData_ = CurData;
    pageBreakPending_ = true;
  };
  r.OnSectionBreak = [this](TObject*) {
    // Two things happen at a section break: the next paragraph in this document is told that a
    // section begins, and the page of the section just ending is noted while its properties are
    // still live.
    sectionBreakData_ = CurData;
    NoteSectionPage();
  };
  sectionBreakData_ = nullptr;
  pageSetUpLost_ = pageGiven_ = false;
  sectionCount_ = otherSectionPages_ = 0;
  // The last section is counted at the end of parsing, by the call of NoteSectionPage inside
  // TakePageSetUp.
  if (ReadDocParameters) r.OnEndParsing = [this](TObject*) { TakePageSetUp(); };
  // When tabs are items, the reader has to deliver them alone: NewPiece recognises a tab only if
  // it is the entire piece.
  r.TabAsSeparateText = DocStyle->SpacesInTab == 0;
  if (!IgnoreTables) r.OnTable = [this](TObject*, TRFRTFTableEventKind kind, bool& processed) { DoTable(kind, processed); };
  tableBuilder_.reset(!IgnoreTables && RFRTFTableBuilderMaker ? RFRTFTableBuilderMaker(*this) : nullptr);
  pageBreakPending_ = false;
  pageBreakData_ = nullptr;
  InsertedCount = 0;
  firstItem_ = true;
  Aborted = false;
  tableStack_.clear();
  CurData = TargetData;
  curRow_ = curCol_ = -1;
  defaultParaNo_ = -1;
  HeaderPosMM = FooterPosMM = -1;
  // Without a header or footer document the event stays unset. Documents that were supplied are
  // emptied first, so the read replaces their contents.
  if (HeaderData || FooterData) {
    r.OnHeaderFooter = [this](TObject*, TRFRTFHeaderFooterType type, bool starting, bool& supported) {
      DoHeaderFooter(type, starting, supported);
    };
    if (HeaderData) HeaderData->Clear();
    if (FooterData) FooterData->Clear();
  }
  firstImportedListStyle_ = 0;
  pendingBookmark_.clear();
  // Only one name is held at a time: if two bookmarks start before the next item, the later one
  // remains.
  if (!IgnoreBookmarks) r.OnBookmarkStart = [this](TObject*, const AnsiString& name) { pendingBookmark_ = name; };
}

// ---- adding items ----

void TRFRTFReaderProperties::AddItem(TOwned<TCustomRFItemInfo>& owned, const AnsiString& text,
                                     TRFRTFPosition position) {
  // Settles how the item joins the text and then gives it to Place. The caller's owner is emptied
  // once the document has taken the item; if an exception comes earlier, the owner still frees it.
  TCustomRFItemInfo* item = owned.get();
  position = LineBreakAsPara(position);
  // The page break is decided before the list marker is inserted. The marker is then the first
  // item of the paragraph and takes the break, and the text behind it has none.
  if (position == rtf_pos_NewPara) BreakPageBeforePara(*item);
  // Inserting a marker calls AddItem again, so markers themselves are excluded to stop the
  // recursion. When a marker was placed, this item continues the marker's paragraph instead of
  // starting another.
  if (position == rtf_pos_NewPara && item->StyleNo != rfsListMarker && item->StyleNo != -60 && !movingCellItems_ &&
      InsertParaMarker(item->ParaNo))
    position = rtf_pos_ContinuePara;
  item->SetContinuesPara(position == rtf_pos_ContinuePara);
  item->SetLineBreakBefore(position == rtf_pos_NewLine);
  // The bookmark goes to the first item added after its start. If a marker was inserted above, the
  // inner call has already attached the bookmark to it and nothing is left to do here.
  if (!pendingBookmark_.empty()) {
    auto* cp = new TRFCPInfo;
    cp->Name = pendingBookmark_;
    cp->ItemNo = insertIndex_;
    item->Checkpoint = cp;
    pendingBookmark_.clear();
  }
  // A break waits until an item is added to the document in which it was met.
  if (pageBreakPending_ && pageBreakData_ == CurData) {
    item->SetNewPageBefore(true);
    pageBreakPending_ = false;
  }
  Place(owned, text);
}

// A paragraph with \pagebb, and the first of a section that starts on a new page, begin a page.
void TRFRTFReaderProperties::BreakPageBeforePara(const TCustomRFItemInfo& item) {
  const TRFRTFReaderState& s = Reader->State();
  bool page = s.ParaProps.PageBreakBefore && !item.QueryBool(0);  // a table ends with its last cell's words live
  // The section start is used up by the first paragraph that follows, even when its kind of break
  // asks for no new page. Otherwise a later paragraph would start a page by mistake.
  if (sectionBreakData_ == CurData) {
    page = page || s.SectionProps.BreakKind >= 2;
    sectionBreakData_ = nullptr;
  }
  // For the target the place of insertion counts, not the number of items: text inserted at index
  // 0 gets no break even in a full document.
  if (!page || (CurData == TargetData ? insertIndex_ : CurData->ItemCount()) == 0) return;  // nothing before it
  pageBreakData_ = CurData;
  // AddItem reads this flag right after the call and puts the break on the item.
  pageBreakPending_ = true;
}

namespace {
// The page of a section: its own words over the document's.
TRFPageTwips SectionPage(const TRFRTFDocProperties& doc, const TRFRTFSectionProperties& section) {
  // A negative value means that the section did not give one, so a margin of 0 is a real margin.
  // With a section width of -1 and a document width of 12240, the page is 12240 twips wide.
  const auto own = [](Integer value, Integer document) { return value >= 0 ? value : document; };
  TRFPageTwips page;
  page.PaperWidth = own(section.PageWidthTw, doc.PaperWidthTw);
  page.PaperHeight = own(section.PageHeightTw, doc.PaperHeightTw);
  page.LeftMargin = own(section.LeftMarginTw, doc.LeftMarginTw);
  page.RightMargin = own(section.RightMarginTw, doc.RightMarginTw);
  page.TopMargin = own(section.TopMarginTw, doc.TopMarginTw);
  page.BottomMargin = own(section.BottomMarginTw, doc.BottomMarginTw);
  // A flag cannot be negative to show that it is missing, so PageGiven decides whose orientation
  // is used.
  page.Landscape = section.PageGiven ? section.Landscape : doc.Landscape != 0;
  page.MirrorMargins = doc.MirrorMargins != 0;
  page.ViewScale = doc.ViewScale;
  page.ViewZoomKind = doc.ViewZoomKind;
  return page;
}
}  // namespace

// At the end of each section: the first one's page is the document's; the others are counted where they differ.
void TRFRTFReaderProperties::NoteSectionPage() {
  if (!ReadDocParameters) return;
  const TRFRTFReaderState& s = Reader->State();
  const TRFPageTwips page = SectionPage(s.DocProps, s.SectionProps);
  // Each page is compared with the first one, not with its predecessor: pages A, B, A count as one
  // section that differs.
  if (sectionCount_++ == 0) firstSectionPage_ = page;
  else if (!(page == firstSectionPage_)) ++otherSectionPages_;
  if (s.SectionProps.PageGiven) pageGiven_ = true;
}

// The page set-up read goes into the document's page parameters: the first section's page, the document's words
// under its own. A document that has no page parameters cannot keep it.
void TRFRTFReaderProperties::TakePageSetUp() {
  NoteSectionPage();
  // If neither a section nor the document gave any page words, the parameters of the target stay
  // as they were.
  if (!pageGiven_ && !Reader->State().DocProps.PageGiven) return;
  TCustomRFDocParameters* parameters = TargetData->GetDocParameters(true);
  // A null result is remembered in pageSetUpLost_, and Warning reports it.
  if (parameters) parameters->SetPageTwips(firstSectionPage_);
  else pageSetUpLost_ = true;
}

// Puts the item in its place: at the end of a nested document, or at the insertion index of the target.
void TRFRTFReaderProperties::Place(TOwned<TCustomRFItemInfo>& owned, const AnsiString& text) {
  TCustomRFItemInfo* item = owned.get();
  TCustomRFData* data = CurData;
  const bool target = data == TargetData;
  const int count = data->ItemCount();
  // An index beyond the end is pulled back to it, so a document that shrank or a wrong start index
  // cannot put the item outside the list.
  const int index = target ? std::clamp(insertIndex_, 0, count) : count;
  // The first item of a document has nothing to continue, so it starts a paragraph whatever the
  // caller asked for.
  if (index == 0 || data->GetItem(index - 1)->QueryBool(0) || item->QueryBool(0)) {  // full-line items stand alone
    item->SetContinuesPara(false);
    item->SetLineBreakBefore(false);
  }
  // The checkpoint is taken off during insertion and put back once the final index is known. Until
  // then the guard owns it and frees it if the insertion throws or the item is merged away.
  TRFCPInfo* checkpoint = item->Checkpoint;
  item->Checkpoint = nullptr;
  TOwned<TRFCPInfo> cpGuard(checkpoint);
  int placed = index;
  // The first item goes through InsertItemObject, which can join it to the paragraph at the
  // insertion point and may change the index. Later items are placed directly behind it.
  if (target && firstItem_) {
    firstItem_ = false;
    if (!data->InsertItemObject(placed, text, item)) {
      Aborted = true;
      // The owner still holds the refused item at this point and frees it while the exception
      // passes.
      throw EAbort("The document refused the item");
    }
    owned.release();
    // Merged into the paragraph at the insertion point (an item taken in place of an empty one stays).
    if (data->ItemCount() == count && (placed < 0 || placed >= count || data->GetItem(placed) != item)) {
      // The item count did not grow and the item is not in the list, so the next item also has to
      // go through the merging path. The insertion index stays where it is.
      firstItem_ = true;
      return;
    }
    FirstInsertedIndex = placed;
    insertIndex_ = placed + 1;
  } else {
    AnsiString s = text;
    // Attaching may rewrite the text, so the list gets the local copy and not the original. The
    // steps after the insertion need the item's index, which is why they follow it.
    item->AttachToDocument(data, s);
    data->Items()->InsertObject(index, s, owned.release());
    item->AfterAttach(data, index);
    data->RegisterSeqItem(index);
    data->RegisterMarkerItem(index);
    if (target) {
      ++insertIndex_;
      ++InsertedCount;
    } else if (tableBuilder_) {
      // Items of nested documents are reported to the table builder, which learns in this way that
      // a document received content.
      tableBuilder_->ItemAdded(data);
    }
  }
  if (checkpoint) {
    item->Checkpoint = cpGuard.release();
    checkpoint->Item = item;
    ++data->CheckpointCount;
    // Registered with the index that the document chose, which for the first item may differ from
    // the one asked for.
    data->InsertCheckpointSorted(checkpoint, placed);
  }
  // Items inside a nested document of the body are not notified here; those of a header or footer
  // are.
  if (target || curHeaderFooter_ != 0) item->InsertedNotify(2);
  Registered(data, placed);
}

void TRFRTFReaderProperties::Registered(TCustomRFData* data, int index) {
  const Integer kind = data->GetItem(index)->StyleNo;
  // A note belongs to the reference directly before it, so any other item in the target forgets
  // the reference. Items in other documents leave it alone: the text of a footnote is added while
  // the index is still needed to turn it into an endnote.
  lastNoteRefIndex_ = kind == rfsNoteReference ? index : data == TargetData ? -1 : lastNoteRefIndex_;
  // Remembered for UpdateListMarker, which completes this marker once the paragraph's properties
  // are known.
  if (kind == rfsListMarker) lastMarkerIndex_ = index;
}

// ---- text ----

void TRFRTFReaderProperties::DoNewText(const AnsiString& text, TRFRTFPosition position) {
  // The bytes are decoded with the code page of the run's font, so from here on both kinds of text
  // take the same path. The flag only decides what kind of style is wanted.
  NewRun(RFRawUnicodeToWideString(RFAnsiToRawUnicode(Reader->RunCodePage(), text)), UnicodeMode == rfruOnlyUnicode,
         position);
}

void TRFRTFReaderProperties::DoNewUnicodeText(const WideString& text, TRFRTFPosition position) {
  NewRun(text, UnicodeMode != rfruNoUnicode, position);
}

// A run cut at the breaks it holds (line and paragraph separators, VT, CR, LF, FF), each piece an item.
void TRFRTFReaderProperties::NewRun(const WideString& text, bool isUnicode, TRFRTFPosition position) {
  const std::vector<TRFTextPiece> pieces = RFCutTextRun(RFWideStringToRawUnicode(text), 2, false, false);
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    // A break at the start of a continuing run leaves an empty first piece that would add nothing.
    // At the start of a paragraph the empty piece is kept, because it is what creates the
    // paragraph.
    if (n == 0 && pieces[n].Text.empty() && pieces.size() > 1 && position == rtf_pos_ContinuePara) continue;
    // The first piece goes where the run was meant to go; the kind of break before each later
    // piece decides between a new line and a new paragraph.
    const TRFRTFPosition at = n == 0 ? position : pieces[n].Break == 2 ? rtf_pos_NewLine : rtf_pos_NewPara;
    NewPiece(RFRawUnicodeToWideString(pieces[n].Text), isUnicode, at);
  }
}

// A piece of a run as a text item in the style that holds it, or as a tab item when tabs are items and the
// piece is one TAB.
void TRFRTFReaderProperties::NewPiece(const WideString& text, bool isUnicode, TRFRTFPosition position) {
  if (SkipHiddenText && Reader->State().CharProps.Hidden) return;
  position = LineBreakAsPara(position);
  const Integer styleNo = RunStyle(isUnicode);
  if (DocStyle->SpacesInTab == 0 && text == u"\t") {
    TOwned<TCustomRFItemInfo> item(CreateRichFlowItem(rfsTab, CurData));
    // A tab item has a kind of its own in StyleNo, so the text style that formats it is stored
    // separately.
    item->SetAssociatedTextStyleNo(styleNo);
    item->ParaNo = GetParaNo(position);
    item->ImportNotify(2);
    return AddItem(item, "", position);
  }
  // The style may keep its text in another form than the run, so the document converts the text
  // and can also answer with a different style number.
  const TRFStyledText styled = CurData->TextForStyle(styleNo, ShownText(text, styleNo));
  TOwned<TCustomRFItemInfo> item(CreateTextItem(styled, GetParaNo(position)));
  // Copied first because AddItem takes the text by reference and gives the item away, so a
  // reference into the item could outlive it.
  const AnsiString itemText = item->ItemText;
  AddItem(item, itemText, position);
}

// A run in the Symbol font as the characters that font shows, when it goes into a style of another font.
WideString TRFRTFReaderProperties::ShownText(const WideString& text, Integer styleNo) const {
  const AnsiString& styleFont = DocStyle->TextStyles()->GetItem(styleNo)->FontName;
  // If the style is itself in Symbol, the codes stay as they are and the font draws them;
  // translating them would show other characters.
  if (!AnsiSameText(RunFontName(), "Symbol") || AnsiSameText(styleFont, "Symbol")) return text;
  WideString shown = text;
  for (char16_t& c : shown) c = SymbolFontCharacter(c);
  return shown;
}

// A run's style: a Unicode run for which no Unicode style is taken goes where a single-byte run would.
Integer TRFRTFReaderProperties::RunStyle(bool isUnicode) {
  // In closest mode the search can end at style 0 because no Unicode style fits, and style 0 may
  // be a single-byte one. The second search then picks the best style for single-byte text. A
  // style fixed by the user is final.
  const Integer styleNo = GetTextStyle(isUnicode, false);
  if (!isUnicode || TextStyleMode == rfrsUseSpecified || DocStyle->TextStyles()->GetItem(styleNo)->Unicode)
    return styleNo;
  return GetTextStyle(false, false);
}

TCustomRFItemInfo* TRFRTFReaderProperties::CreateTextItem(const TRFStyledText& styled, Integer paraNo) {
  TOwned<TCustomRFItemInfo> item(CreateRichFlowItem(styled.StyleNo, CurData));
  if (styled.Unicode) item->ItemFlags |= rfioUnicode;
  const AnsiString s = CurData->ExpandTabs(styled.ItemText, styled.StyleNo, styled.Unicode);
  // The hyperlink service works on a copy of the style number. Negative numbers are kinds of items
  // and not text styles, so such an answer is dropped and the text keeps its own style.
  Integer finalStyle = styled.StyleNo;
  ApplyHyperlink(item.get(), s, finalStyle);
  item->StyleNo = finalStyle >= 0 ? finalStyle : styled.StyleNo;
  item->ParaNo = paraNo;
  item->ItemText = s;
  item->ImportNotify(2);
  return item.release();
}

// Inside a HYPERLINK field the document's hyperlink service may give the item a tag and another style; the field's
// \o text becomes the hint.
void TRFRTFReaderProperties::ApplyHyperlink(TCustomRFItemInfo* item, const AnsiString& itemText, Integer& styleNo) {
  // Outside a hyperlink field the item is left unchanged, without tag or hint.
  const THyperlink link = ParseHyperlinkField();
  if (!link.IsLink) return;
  CurData->ReadHyperlink(link.Target, link.Extras, itemText, item->Tag, styleNo, 2);
  item->Hint = link.Hint;
}

bool TRFRTFReaderProperties::InHyperlinkField() const {
  return Reader->State().FieldInstruction.find("HYPERLINK") != AnsiString::npos;
}

TRFRTFReaderProperties::THyperlink TRFRTFReaderProperties::ParseHyperlinkField() const {
  // Splits the field into target, hint and remaining switches. HYPERLINK "page.htm" \l "top" \o
  // "Tip" gives the target page.htm#top, the hint Tip and no extras. A field of another kind
  // returns with IsLink false.
  THyperlink link;
  AnsiString instruction = Trim(Reader->State().FieldInstruction);
  // One leading backslash is dropped before the keyword is compared.
  if (!instruction.empty() && instruction[0] == '\\') instruction.erase(0, 1);
  if (!StartsWith(AnsiUpperCase(instruction), "HYPERLINK")) return link;
  link.IsLink = true;
  const std::string_view s = instruction;
  // the first argument, unless a switch comes first
  std::size_t argStart = s.find(' '), argEnd = s.npos;
  while (argStart != s.npos && argStart < s.size() && s[argStart] == ' ') ++argStart;
  AnsiString rest;
  // With a switch directly after the keyword there is no target of its own: HYPERLINK \l "top"
  // ends up as #top.
  if (argStart == s.npos || argStart >= s.size() || s[argStart] == '\\') {
    rest = Trim(s.substr(9));
  } else {
    if (s[argStart] == '"') {
      const std::size_t close = s.find('"', argStart + 1);
      // If the closing quote is missing, the rest of the field is taken as the target.
      link.Target = AnsiString(s.substr(argStart + 1, close == s.npos ? s.npos : close - argStart - 1));
      argEnd = close == s.npos ? s.size() : close + 1;
    } else {
      argEnd = std::min(s.find(' ', argStart), s.size());
      link.Target = AnsiString(s.substr(argStart, argEnd - argStart));
    }
    // Everything but the keyword and the target remains to be searched for switches.
    rest = Trim(AnsiString(s.substr(9, argStart - 9)) + AnsiString(s.substr(argEnd)));
  }
  // Backslashes are doubled inside a field, so C:\\docs\\a.rtf becomes C:\docs\a.rtf.
  link.Target = StringReplace(link.Target, "\\\\", "\\", rfReplaceAll);
  // \o (hint) and \l (bookmark); the other switches stay as extras
  AnsiString bookmark;
  bool quoted = false;
  for (std::size_t i = 0; i < rest.size();) {
    const char c = rest[i];
    // Keeps track of quotes so that a \o or \l inside the quoted value of another switch stays
    // part of that value.
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '\\' && i + 2 < rest.size() && (rest[i + 1] == 'o' || rest[i + 1] == 'l') && rest[i + 2] == ' ') {
      std::size_t j = i + 3;
      (rest[i + 1] == 'o' ? link.Hint : bookmark) = SwitchValue(rest, j);
      i = j;
      continue;
    }
    link.Extras += c;
    ++i;
  }
  link.Extras = Trim(link.Extras);
  // The bookmark is joined with a single # sign, also when the field already wrote one.
  if (!bookmark.empty()) link.Target += (bookmark[0] == '#' ? "" : "#") + bookmark;
  link.Target = RFDecodePercentEscapes(link.Target, false);
  const AnsiString& t = link.Target;
  // The base path is meant for relative links. Bookmarks within the document and targets that
  // start with two equal slashes or backslashes are left as they are.
  if (BasePathLinks && !t.empty() && t[0] != '#' &&
      !(t.size() > 1 && t[0] == t[1] && (t[0] == '/' || t[0] == '\\'))) {
    // A colon marks a target that is complete only if it looks like a URL or follows a drive
    // letter; other colons can be part of a relative name.
    if (t.find(':') != AnsiString::npos && (RFLooksLikeUrl(t) || (t.size() > 1 && t[1] == ':'))) return link;
    if (t[0] == '\\' || t[0] == '/') {
      const std::size_t scheme = BasePath.find("://");
      const std::size_t from = scheme == AnsiString::npos ? 0 : scheme + 3;
      link.Target = AnsiString(BasePath.substr(0, std::min(BasePath.find_first_of("/\\?", from), BasePath.size()))) + t;
    } else {
      // The two are joined as they stand, so the base path has to end with a separator.
      link.Target = BasePath + t;
    }
  }
  return link;
}

// ---- text styles ----

Byte TRFRTFReaderProperties::RunCharset(bool isUnicode) const {
  const TRFRTFCharProperties& c = Reader->State().CharProps;
  // The two symbol fonts that can be forced have charset 2 whatever the font table says, and this
  // is tested before the charset set for Unicode runs.
  if (c.ForcedFontName == "Symbol" || c.ForcedFontName == "Wingdings") return 2;
  if (isUnicode && UseCharsetForUnicode) return CharsetForUnicode;
  const auto& fonts = Reader->FontTable();
  // A font index outside the table leaves charset 1. Charsets 254 and 77 from the table are turned
  // into 0, so they are never stored in a style.
  Byte charset = 1;
  const Integer font = c.RunFontIndex();
  if (font >= 0 && font < static_cast<Integer>(fonts.size())) charset = fonts[static_cast<std::size_t>(font)].FontCharset;
  return charset == 254 || charset == 77 ? 0 : charset;
}

AnsiString TRFRTFReaderProperties::RunFontName() const {
  const TRFRTFCharProperties& c = Reader->State().CharProps;
  // A forced font name goes before the font table. An index outside the table gives an empty name.
  if (!c.ForcedFontName.empty()) return c.ForcedFontName;
  const auto& fonts = Reader->FontTable();
  const Integer font = c.RunFontIndex();
  return font >= 0 && font < static_cast<Integer>(fonts.size()) ? fonts[static_cast<std::size_t>(font)].FontName
                                                                 : AnsiString();
}

bool TRFRTFReaderProperties::StyleKindFits(const TFontInfo& style, bool isUnicode) const {
  if (style.Unicode != isUnicode) return false;
  const bool link = InHyperlinkField();
  // A run in a link needs a hypertext style. A plain run needs a normal style, unless
  // UseHypertextStyles also opens the hypertext ones to it.
  return style.Jump == link || (UseHypertextStyles && !link);
}

Integer TRFRTFReaderProperties::RunVShift() const {
  const TRFRTFCharProperties& c = Reader->State().CharProps;
  // Expresses the shift relative to the font size: a VShift of 6 at size 12 gives 25. The lower
  // limit of 1 avoids a division by zero.
  return RoundInt(c.VShift * 50.0 / std::max<Integer>(c.Size, 1));
}

namespace {

// The first byte of the protection: exactly "do not auto-switch" for note references, empty for other runs.
bool ProtectionFits(const TFontInfo& style, bool isNoteReference) {
  const std::uint64_t first = style.Protection.Mask() & 0xFF;
  return isNoteReference ? first == TRFProtectOptions{rfprDoNotAutoSwitch}.Mask() : first == 0;
}

bool StyleOn(const TFontStyles& s, TFontStyle f) { return s.Contains(f); }

}  // namespace

// Chooses the style of a run according to the mode: the given one, the most similar one, or an
// equal one that is added if it does not exist. Only the last mode adds styles.
Integer TRFRTFReaderProperties::GetTextStyle(bool isUnicode, bool isNoteReference) {
  switch (TextStyleMode) {
    case rfrsUseSpecified: return textStyleNo_ < DocStyle->TextStyles()->Count() ? textStyleNo_ : 0;
    case rfrsUseClosest: return ClosestTextStyle(isUnicode, isNoteReference);
    default: {
      const Integer found = EqualTextStyle(isUnicode, isNoteReference);
      return found >= 0 ? found : AddTextStyle(isUnicode, isNoteReference);
    }
  }
}

Integer TRFRTFReaderProperties::GetDefaultTextNo() const {
  return TextStyleMode == rfrsUseSpecified ? textStyleNo_ : 0;
}

Integer TRFRTFReaderProperties::ClosestTextStyle(bool isUnicode, bool isNoteReference) {
  const TRFRTFCharProperties& c = Reader->State().CharProps;
  const AnsiString name = LowerCase(RunFontName());
  const Byte charset = RunCharset(isUnicode);
  const Integer size = std::max<Integer>(c.Size, 1);
  const bool bidi = TargetData->GetBiDiMode() != rfbdUnspecified;
  const bool caps = c.StyleEx & rtf_fsAllCaps;
  const Integer vshift = RunVShift();
  TFontInfos* styles = DocStyle->TextStyles();
  // The highest score wins and the first style wins a tie. If no style is allowed, fits and scores
  // above 0, the answer is style 0.
  Integer best = 0, bestScore = 0;
  for (int i = 0; i < styles->Count(); ++i) {
    TFontInfo& st = *styles->GetItem(i);
    bool allow = true;
    // The flag true tells the handler that the index is that of a text style; ClosestParaStyle
    // passes false.
    if (OnCanUseStyle) OnCanUseStyle(this, i, true, allow);
    if (!allow || !StyleKindFits(st, isUnicode)) continue;
    Integer score = 0;
    if (LowerCase(st.FontName) == name) score += 10000;
    // An equal charset weighs more than an equal font name, since a wrong charset can change the
    // characters shown. Charset 1 on either side counts as a quarter of a match.
    if (st.Charset == charset) score += 50000;
    else if (st.Charset == 1 || charset == 1) score += 12500;
    if (bidi && st.BiDiMode == c.BiDiMode) score += 1000;
    score += ColorComponentSimilarity(size, st.Size, 10000);
    score += ColorSimilarity(st.Color, c.Color, 3333, 3000) + ColorSimilarity(st.BackColor, c.BackColor, 10000, 50000) +
             ColorSimilarity(st.UnderlineColor, c.UnderlineColor, 10000, 50000);
    if (st.StyleEx.Contains(rffsAllCaps) == caps) score += 50000;
    for (TFontStyle f : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
      if (StyleOn(st.Style, f) == StyleOn(c.Style, f)) score += 50000;
    // Both are underlined but with different lines, which takes back half of the points just given
    // for being underlined.
    if (st.Underlined() && c.Style.Contains(fsUnderline) && st.UnderlineType != c.UnderlineType) score -= 25000;
    // Adds weight to whether text is plain at all: a bold style is closer to italic text than a
    // plain style is.
    if (st.Style.Mask() == 0 && c.Style.Mask() == 0) score += 50000;
    else if (st.Style.Mask() != 0 && c.Style.Mask() != 0) score += 50000;
    // Worth at most 300 points: scales of 100 and 80 give 240. It decides only between styles that
    // are otherwise nearly alike.
    score += RoundInt((1 - std::abs(st.CharScale - c.CharScaleX) / 100.0) * 300);
    score += ColorComponentSimilarity(Px(c.CharSpacingTw), st.CharSpacing, 10000);
    if (st.SubSuperScriptType == c.SScriptType) score += 50000;
    // Raised and lowered text are opposites, so different directions cost points however small the
    // shifts are.
    score += Sign(st.VShift) == Sign(c.VShift) ? ColorComponentSimilarity(st.VShift, vshift, 50000) : -50000;
    // Styles with any extended effect keep a quarter of their score, even if the effect matches
    // the run. The protection points are added afterwards and count in full.
    if (st.StyleEx.Mask() != 0) score /= 4;
    if (ProtectionFits(st, isNoteReference)) score += 100000;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

Integer TRFRTFReaderProperties::EqualTextStyle(bool isUnicode, bool isNoteReference) {
  // Without a font table there is nothing to compare with, so runs go to style 0 and no styles are
  // added.
  if (Reader->FontTable().empty()) return 0;
  const TRFRTFCharProperties& c = Reader->State().CharProps;
  const AnsiString name = LowerCase(RunFontName());
  const Byte charset = RunCharset(isUnicode);
  const Integer size = std::max<Integer>(c.Size, 1);
  const Byte bidi = TargetData->GetBiDiMode() != rfbdUnspecified ? c.BiDiMode : 0;
  const bool caps = c.StyleEx & rtf_fsAllCaps;
  TFontInfos* styles = DocStyle->TextStyles();
  for (int i = 0; i < styles->Count(); ++i) {
    TFontInfo& st = *styles->GetItem(i);
    // Values are compared in the form in which AddTextStyle stores them, rounded pixels included.
    // A style added for one run is therefore found again by the next run of the same look; a
    // property added to one method belongs in the other too.
    if (LowerCase(st.FontName) == name && st.Size == size && st.Color == c.Color && st.BackColor == c.BackColor &&
        st.Style.Mask() == c.Style.Mask() && st.StyleEx.Mask() == (caps ? TRFFontStyles{rffsAllCaps}.Mask() : 0) &&
        st.BiDiMode == bidi && st.Charset == charset && st.CharScale == c.CharScaleX &&
        st.CharSpacing == Px(c.CharSpacingTw) && st.SubSuperScriptType == c.SScriptType &&
        st.VShift == RunVShift() && ProtectionFits(st, isNoteReference) && st.UnderlineType == c.UnderlineType &&
        st.UnderlineColor == c.UnderlineColor && StyleKindFits(st, isUnicode))
      return i;
  }
  return -1;
}

Integer TRFRTFReaderProperties::AddTextStyle(bool isUnicode, bool isNoteReference) {
  const TRFRTFCharProperties& c = Reader->State().CharProps;
  // The style is entered in the sheet first and filled afterwards; DoAddStyle is told only when it
  // is complete. The new style is the last one, so its number is the count minus 1.
  TFontInfo* st = DocStyle->TextStyles()->Add();
  st->Standard = false;
  st->Jump = InHyperlinkField();
  st->Unicode = isUnicode;
  st->Style = c.Style;
  st->Size = std::max<Integer>(c.Size, 1);
  st->Color = c.Color;
  st->BackColor = c.BackColor;
  st->FontName = RunFontName();
  st->Charset = RunCharset(isUnicode);
  st->CharScale = c.CharScaleX;
  st->CharSpacing = Px(c.CharSpacingTw);
  // The values come from the file as bytes and are limited before the cast, so the enumeration
  // never gets a value it does not define.
  st->SubSuperScriptType = static_cast<TRFSubSuperScriptType>(std::min<Byte>(c.SScriptType, 2));
  st->VShift = RunVShift();
  if (c.StyleEx & rtf_fsAllCaps) st->StyleEx.Include(rffsAllCaps);
  if (isNoteReference) st->Protection.Include(rfprDoNotAutoSwitch);
  if (TargetData->GetBiDiMode() != rfbdUnspecified) st->BiDiMode = static_cast<TRFBiDiMode>(std::min<Byte>(c.BiDiMode, 2));
  st->UnderlineType = static_cast<TRFUnderlineType>(std::min<Byte>(c.UnderlineType, rfutThickDashDotDotted));
  st->UnderlineColor = c.UnderlineColor;
  TargetData->DoAddStyle(st);
  return DocStyle->TextStyles()->Count() - 1;
}

// ---- paragraph styles ----

Integer TRFRTFReaderProperties::GetParaNo(TRFRTFPosition position) {
  // Only a new paragraph chooses a style. Anything that continues one takes the style of the item
  // before it, so that a paragraph does not mix styles; with no item before it, 0 is used.
  if (position == rtf_pos_NewPara) return ParaStyleByMode();
  if (CurData == TargetData) {
    // In the target the item before the insertion point counts, not the last one of the document.
    const int before = std::min(insertIndex_, CurData->ItemCount()) - 1;
    return before >= 0 ? CurData->GetItemPara(before) : 0;
  }
  return CurData->ItemCount() > 0 ? CurData->GetItemPara(CurData->ItemCount() - 1) : 0;
}

Integer TRFRTFReaderProperties::ParaStyleByMode() {
  switch (ParaStyleMode) {
    case rfrsUseSpecified: return paraStyleNo_ < DocStyle->ParaStyles()->Count() ? paraStyleNo_ : 0;
    case rfrsUseClosest: return ClosestParaStyle();
    default: {
      // The values are worked out once and serve both the search and, if that fails, the new
      // style.
      const TParaValues v = ParaValues();
      const Integer found = EqualParaStyle(v);
      return found >= 0 ? found : AddParaStyle(v);
    }
  }
}

// The values of the live paragraph in pixels, with its border converted as a whole.
TRFRTFReaderProperties::TParaValues TRFRTFReaderProperties::ParaValues() const {
  const TRFRTFParaProperties& p = Reader->State().ParaProps;
  TParaValues v;
  v.L = Px(p.LeftIndentTw);
  v.R = Px(p.RightIndentTw);
  v.F = Px(p.FirstIndentTw);
  v.SB = Px(p.SpaceBeforeTw);
  v.SA = Px(p.SpaceAfterTw);
  v.Multi = p.LineSpacingMulti != 0;
  // Proportional spacing is counted in 240ths of a line, so 360 becomes 150 percent.
  v.LS = v.Multi ? p.LineSpacing * 100 / 240 : Px(p.LineSpacing);
  v.HasBorder = p.HasBorder();
  if (!v.HasBorder) return v;
  const TRFRTFParaBorder& border = *p.Border();
  Integer space[4] = {};
  for (int i = 0; i < 4; ++i)
    if (const TRFRTFBorderSide* side = border.ExistingSide(i)) {
      // The distance to the text is taken from every side that exists, including those that draw
      // no line.
      space[i] = Px(side->SpaceTw);
      v.Visible[i] = side->Style != 0;
    }
  v.Offsets = TRect{space[0], space[1], space[2], space[3]};
  // A style has a single line style for all sides, so the first visible side in the order top,
  // left, bottom, right supplies it. The others only differ in whether they are shown.
  for (int i : {1, 0, 3, 2}) {
    const TRFRTFBorderSide* side = border.ExistingSide(i);
    if (!side || side->Style == 0) continue;
    v.Border = ConvertBorderSide(side->Style, side->WidthTw, i >= 2, Scale);
    v.BorderColor = side->Color;
    break;
  }
  return v;
}

Integer TRFRTFReaderProperties::ClosestParaStyle() {
  const TRFRTFParaProperties& p = Reader->State().ParaProps;
  const TParaValues v = ParaValues();
  const bool bidi = TargetData->GetBiDiMode() != rfbdUnspecified;
  TParaInfos* styles = DocStyle->ParaStyles();
  // Like the search for text styles: points are added up, the first best style wins, and style 0
  // is the answer when none scores above 0.
  Integer best = 0, bestScore = 0;
  for (int i = 0; i < styles->Count(); ++i) {
    TParaInfo& st = *styles->GetItem(i);
    bool allow = true;
    if (OnCanUseStyle) OnCanUseStyle(this, i, false, allow);
    if (!allow) continue;
    // A style's indents and spacing include room for its border, so the border width is added to
    // the paragraph's values before they are compared.
    const Integer w = st.Border()->GetTotalWidth();
    Integer score = 0;
    if (st.Alignment == p.Alignment) score += 50000;
    if (bidi && st.BiDiMode == p.BiDiMode) score += 10000;
    // Styles that restrict wrapping or editing are pushed far down but can still win if nothing
    // better exists; EqualParaStyle rules them out completely.
    if (st.Options.Contains(rfpaoNoWrap) || st.Options.Contains(rfpaoReadOnly) ||
        st.Options.Contains(rfpaoStyleProtect) || st.Options.Contains(rfpaoDoNotWantReturns))
      score -= 100000;
    score += ColorComponentSimilarity(v.L + w, st.LeftIndent, 1000) +
             ColorComponentSimilarity(v.R + w, st.RightIndent, 1000) +
             ColorComponentSimilarity(v.F, st.FirstIndent, 1000) +
             ColorComponentSimilarity(v.SB + w, st.SpaceBefore, 1000) +
             ColorComponentSimilarity(v.SA + w, st.SpaceAfter, 1000);
    score += ColorSimilarity(st.Background()->Color, p.Color, 10000, 50000);
    if (st.Options.Contains(rfpaoKeepLinesTogether) == p.KeepLinesTogether) score += 500;
    if (st.Options.Contains(rfpaoKeepWithNext) == p.KeepWithNext) score += 500;
    // Spacing of the wrong kind costs points, as a percentage and pixels cannot be compared. A
    // negative LS is an exact height, so its sign is turned before it is compared with an exact
    // style.
    switch (st.LineSpacingType) {
      case rflsPercent: score += v.Multi ? ColorComponentSimilarity(v.LS, st.LineSpacing, 5000) : -20000; break;
      case rflsLineHeightAtLeast:
        score += v.Multi ? -20000 : v.LS < 0 ? -15000 : ColorComponentSimilarity(v.LS, st.LineSpacing, 5000);
        break;
      case rflsLineHeightExact:
        score += v.Multi ? -20000 : v.LS <= 0 ? ColorComponentSimilarity(-v.LS, st.LineSpacing, 5000) : -15000;
        break;
      default: score -= 20000;
    }
    const TRFBorder& b = *st.Border();
    // The style holds the distance twice, for the border and for the background, and both are
    // compared with the same values.
    if (v.HasBorder) {
      const TRFRect& bo = *b.BorderOffsets();
      const TRFRect& go = *st.Background()->BorderOffsets();
      const TRect& r = v.Offsets;
      score += ColorComponentSimilarity(r.left, bo.Left, 1000) + ColorComponentSimilarity(r.top, bo.Top, 1000) +
               ColorComponentSimilarity(r.right, bo.Right, 1000) + ColorComponentSimilarity(r.bottom, bo.Bottom, 1000) +
               ColorComponentSimilarity(r.left, go.Left, 1000) + ColorComponentSimilarity(r.top, go.Top, 1000) +
               ColorComponentSimilarity(r.right, go.Right, 1000) + ColorComponentSimilarity(r.bottom, go.Bottom, 1000);
    } else if (b.Style == rfbNone) {
      score += 20000;
    }
    const bool visible[4] = {b.VisibleBorders()->Left, b.VisibleBorders()->Top, b.VisibleBorders()->Right,
                             b.VisibleBorders()->Bottom};
    // Here each side is converted by itself, unlike in ParaValues. A side that is absent from both
    // gets 20000 points, and a line that only the style shows gets none.
    for (int i = 0; i < 4; ++i) {
      const TRFRTFBorderSide* side = v.HasBorder ? p.Border()->ExistingSide(i) : nullptr;
      const TSideBorder conv = side ? ConvertBorderSide(side->Style, side->WidthTw, i >= 2, Scale) : TSideBorder{};
      const bool shown = b.Style != rfbNone && visible[i];
      if (conv.Style == rfbNone) score += shown ? 0 : 20000;
      else if (shown)
        score += ColorComponentSimilarity(conv.Width, b.Width, 1000) +
                 ColorComponentSimilarity(conv.InternalWidth, b.InternalWidth, 1000) +
                 ColorSimilarity(b.Color, side->Color, 3333, 3000) + (conv.Style == b.Style ? 6000 : 5000);
    }
    // Tab stops matter only when tabs are not replaced by a fixed number of spaces.
    if (DocStyle->SpacesInTab <= 0) {
      const int styleTabs = st.Tabs()->Count();
      const int paraTabs = p.HasTabs() ? static_cast<int>(p.Tabs()->size()) : 0;
      // Tabs are compared pairwise by position in the list. Each tab without a partner costs 400:
      // three in the style against one in the paragraph take away 800.
      const int n = std::min(styleTabs, paraTabs);
      for (int t = 0; t < n; ++t) {
        const TRFTabInfo& tab = *st.Tabs()->GetItem(t);
        const TRFRTFTab& rt = (*p.Tabs())[static_cast<std::size_t>(t)];
        score += ColorComponentSimilarity(Px(rt.PositionTw), tab.Position(), 200);
        if (tab.Align == TabAlign(rt.Align)) score += 100;
        if (tab.Leader == TabLeader(rt.Leader)) score += 50;
      }
      score -= 400 * (styleTabs - n + paraTabs - n);
    }
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

namespace {

// The border extension: indents and spacing keep clear of the border and its offsets.
void ExtendByBorder(Integer& L, Integer& R, Integer& SB, Integer& SA, const TRect& offsets, Integer total) {
  // Works on the caller's variables. With an offset of 4 and a border of 2 pixels an indent has to
  // be at least 5, so 0 becomes 5 and 20 stays.
  L = std::max(L, offsets.left + total - 1);
  SB = std::max(SB, offsets.top + total - 1);
  R = std::max(R, offsets.right + total - 1);
  SA = std::max(SA, offsets.bottom + total - 1);
}

// Styles with one of these options restrict wrapping or editing, which imported text did not ask
// for, so they are never taken as equal.
bool ForbiddingOptions(const TParaInfo& st) {
  return st.Options.Contains(rfpaoNoWrap) || st.Options.Contains(rfpaoReadOnly) ||
         st.Options.Contains(rfpaoStyleProtect) || st.Options.Contains(rfpaoDoNotWantReturns);
}

// The line spacing as a style keeps it: a percentage, at least (positive) or exact (negative) pixels; a scaled
// value from -3 to 3 is 100 percent.
void StyleLineSpacing(bool multi, Integer ls, TRFLineSpacingType& type, Integer& value) {
  if (multi) {
    type = rflsPercent;
    value = ls;
  } else if (ls >= -3 && ls <= 3) {
    type = rflsPercent;
    value = 100;
  } else if (ls < 0) {
    type = rflsLineHeightExact;
    value = -ls;
  } else {
    type = rflsLineHeightAtLeast;
    value = ls;
  }
}

bool RectEquals(const TRFRect& r, const TRect& t) {
  return r.Left == t.left && r.Top == t.top && r.Right == t.right && r.Bottom == t.bottom;
}

}  // namespace

Integer TRFRTFReaderProperties::EqualParaStyle(const TParaValues& v) {
  const TRFRTFParaProperties& p = Reader->State().ParaProps;
  Integer L = v.L, R = v.R, SB = v.SB, SA = v.SA;
  // AddParaStyle widens the values in the same way. Without this step a bordered style just added
  // would not be found again, and each such paragraph would add another.
  if (v.HasBorder) ExtendByBorder(L, R, SB, SA, v.Offsets, BorderTotal(v.Border));
  TRFLineSpacingType lsType;
  Integer lsValue;
  StyleLineSpacing(v.Multi, v.LS, lsType, lsValue);
  // A document without a reading direction stores 0 in its styles, so the direction from the file
  // is ignored.
  const Byte bidi = TargetData->GetBiDiMode() != rfbdUnspecified ? p.BiDiMode : 0;
  TParaInfos* styles = DocStyle->ParaStyles();
  const int paraTabs = p.HasTabs() ? static_cast<int>(p.Tabs()->size()) : 0;
  for (int i = 0; i < styles->Count(); ++i) {
    TParaInfo& st = *styles->GetItem(i);
    if (st.Alignment != p.Alignment || st.LeftIndent != L || st.RightIndent != R || st.FirstIndent != v.F ||
        st.SpaceBefore != SB || st.SpaceAfter != SA || st.Background()->Color != p.Color || st.BiDiMode != bidi ||
        ForbiddingOptions(st) || st.Options.Contains(rfpaoKeepLinesTogether) != p.KeepLinesTogether ||
        st.Options.Contains(rfpaoKeepWithNext) != p.KeepWithNext || st.LineSpacingType != lsType ||
        st.LineSpacing != lsValue)
      continue;
    if (DocStyle->SpacesInTab <= 0) {
      // The number of tabs is compared first; the loop below can then index both lists without
      // going past the end of either.
      if (st.Tabs()->Count() != paraTabs) continue;
      bool same = true;
      for (int t = 0; t < paraTabs && same; ++t) {
        const TRFTabInfo& tab = *st.Tabs()->GetItem(t);
        const TRFRTFTab& rt = (*p.Tabs())[static_cast<std::size_t>(t)];
        same = tab.Position() == Px(rt.PositionTw) && tab.Align == TabAlign(rt.Align) && tab.Leader == TabLeader(rt.Leader);
      }
      if (!same) continue;
    }
    const TRFBorder& b = *st.Border();
    // A paragraph without a border matches only a style without one; the other fields of the
    // style's border do not matter then.
    if (!v.HasBorder) {
      if (b.Style != rfbNone) continue;
    } else if (b.Style != v.Border.Style || b.Width != v.Border.Width || b.Color != v.BorderColor ||
               (b.Style != rfbSingle && b.InternalWidth != v.Border.InternalWidth) ||
               !b.VisibleBorders()->IsEqualToValues(v.Visible[0], v.Visible[1], v.Visible[2], v.Visible[3]) ||
               !RectEquals(*b.BorderOffsets(), v.Offsets) || !RectEquals(*st.Background()->BorderOffsets(), v.Offsets)) {
      continue;
    }
    return i;
  }
  return -1;
}

Integer TRFRTFReaderProperties::AddParaStyle(const TParaValues& v) {
  const TRFRTFParaProperties& p = Reader->State().ParaProps;
  // Fills a new style from the same values that EqualParaStyle compares and returns its number.
  // The document is told once all properties are set.
  TParaInfo* st = DocStyle->ParaStyles()->Add();
  st->Standard = false;
  st->Alignment = static_cast<TRFAlignment>(std::min<Byte>(p.Alignment, rfaJustify));
  st->FirstIndent = v.F;
  st->LeftIndent = v.L;
  st->RightIndent = v.R;
  st->SpaceBefore = v.SB;
  st->SpaceAfter = v.SA;
  // The style's own fields are passed by reference and widened in place to leave room for the
  // border.
  if (v.HasBorder) ExtendByBorder(st->LeftIndent, st->RightIndent, st->SpaceBefore, st->SpaceAfter, v.Offsets,
                                  BorderTotal(v.Border));
  if (TargetData->GetBiDiMode() != rfbdUnspecified) st->BiDiMode = static_cast<TRFBiDiMode>(std::min<Byte>(p.BiDiMode, 2));
  StyleLineSpacing(v.Multi, v.LS, st->LineSpacingType, st->LineSpacing);
  st->Background()->Color = p.Color;
  if (p.KeepLinesTogether) st->Options.Include(rfpaoKeepLinesTogether);
  if (p.KeepWithNext) st->Options.Include(rfpaoKeepWithNext);
  if (p.HasTabs() && DocStyle->SpacesInTab <= 0)
    for (const TRFRTFTab& rt : *p.Tabs()) {
      TRFTabInfo* tab = st->Tabs()->Add();
      tab->SetPosition(Px(rt.PositionTw));
      tab->Align = TabAlign(rt.Align);
      tab->Leader = TabLeader(rt.Leader);
    }
  if (v.HasBorder) {
    TRFBorder& b = *st->Border();
    b.Style = v.Border.Style;
    b.Width = v.Border.Width;
    b.InternalWidth = v.Border.InternalWidth;
    b.Color = v.BorderColor;
    b.VisibleBorders()->SetValues(v.Visible[0], v.Visible[1], v.Visible[2], v.Visible[3]);
    // Border and background get equal distances, so the colour reaches as far as the frame.
    // EqualParaStyle tests both.
    for (TRFRect* r : {b.BorderOffsets(), st->Background()->BorderOffsets()}) {
      r->Left = v.Offsets.left;
      r->Top = v.Offsets.top;
      r->Right = v.Offsets.right;
      r->Bottom = v.Offsets.bottom;
    }
  }
  TargetData->DoAddStyle(st);
  return DocStyle->ParaStyles()->Count() - 1;
}

Integer TRFRTFReaderProperties::GetDefaultParaNo(Byte alignment) {
  // Only the answer for alignment 0 is remembered; other alignments are searched again on each
  // call.
  if (alignment == 0 && defaultParaNo_ >= 0) return defaultParaNo_;
  Integer result = 0;
  if (ParaStyleMode == rfrsUseSpecified) {
    result = paraStyleNo_ < DocStyle->ParaStyles()->Count() ? paraStyleNo_ : 0;
  } else if (ParaStyleMode == rfrsAddIfNeeded) {
    TParaInfos* styles = DocStyle->ParaStyles();
    TParaInfo& zero = *styles->GetItem(0);
    // Style 0 is good enough if it has no indents and the wanted alignment. Otherwise a copy of it
    // with just these values changed is looked for.
    if (zero.LeftIndent != 0 || zero.RightIndent != 0 || zero.FirstIndent != 0 || zero.Alignment != alignment) {
      // The copy lives in a temporary collection, so nothing is added to the document's styles
      // when a match exists.
      TOwned<TParaInfos> scratch(new TParaInfos(TParaInfo::StaticClass(), nullptr));
      TParaInfo* copy = scratch->Add();
      copy->Assign(&zero);
      copy->LeftIndent = copy->RightIndent = copy->FirstIndent = 0;
      copy->Alignment = static_cast<TRFAlignment>(std::min<Byte>(alignment, rfaJustify));
      result = styles->FindMatchingStyle(0, copy, RFAllParaInfoProperties);
      if (result < 0) {
        TParaInfo* added = styles->Add();
        added->Assign(copy);
        added->Standard = false;
        TargetData->DoAddStyle(added);
        result = styles->Count() - 1;
      }
    }
  }
  if (alignment == 0) defaultParaNo_ = result;
  return result;
}

// ---- list markers and list styles ----

bool TRFRTFReaderProperties::InsertParaMarker(Integer paraNo) {
  // Returns true if a marker item was added before the paragraph, which tells AddItem to let its
  // own item continue that paragraph. Markers are made only in the mode that may add styles, since
  // they need list styles.
  if (ParaStyleMode != rfrsAddIfNeeded) return false;
  const TRFRTFParaProperties& p = Reader->State().ParaProps;
  // A paragraph without an old-style marker ends that kind of list, so numbering met later starts
  // with new list styles.
  if (!p.HasMarker()) pnListStyles_.clear();
  TOwned<TCustomRFItemInfo> marker;
  // A negative index means that the paragraph is in no list of the list table, which leaves the
  // older numbering stored in the paragraph itself.
  if (p.ListOverrideIndex < 0) {
    const TRFRTFMarkerProperties* m = p.Marker();
    if (!m || m->LevelNo <= 0 || m->LevelNo > 11) return false;
    if (pnListStyles_.empty()) pnListStyles_.assign(11, -1);
    // A level without a remembered list style is used for the first time in this list, so its
    // numbering starts over.
    const bool reset = pnListStyles_[static_cast<std::size_t>(m->LevelNo - 1)] == -1;
    // List and level are still -1: the paragraph's properties may not be complete yet.
    // UpdateListMarker fills them in.
    marker.reset(TRFMarkerItemInfo::CreateMarker(CurData, -1, -1, m->StartValue, reset));
    // Tells UpdateListMarker which of the two ways made the marker, because they are completed
    // differently.
    markerFromList_ = false;
  } else {
    // The list styles have to exist before listStyleMap_ can be read below.
    MakeListStyles();
    const auto& overrides = Reader->ListOverrideTable();
    if (p.ListOverrideIndex >= static_cast<Integer>(overrides.size())) return false;
    const TRFRTFListOverride97& o = *overrides[static_cast<std::size_t>(p.ListOverrideIndex)];
    const Integer level = p.ListLevel;
    if (o.ListIndex < 0 || o.ListIndex >= static_cast<Integer>(listStyleMap_.size()) || level < 0) return false;
    if (ShowsNothing(*Reader->ListTable()[static_cast<std::size_t>(o.ListIndex)], level)) return false;
    // An override need not cover all levels. Without one for this level the marker starts at 1 and
    // does not restart the numbering.
    const bool overridden = static_cast<Integer>(o.size()) > level;
    const TRFRTFListOverrideLevel97* ol = overridden ? &o[static_cast<std::size_t>(level)] : nullptr;
    marker.reset(TRFMarkerItemInfo::CreateMarker(CurData, listStyleMap_[static_cast<std::size_t>(o.ListIndex)],
                                                 level, ol ? ol->OverrideStart : 1, ol && ol->UseStart));
    markerFromList_ = true;
  }
  marker->ParaNo = paraNo;
  marker->ImportNotify(2);
  // This goes through AddItem, so the marker and not the text receives a waiting page break or
  // bookmark.
  AddItem(marker, "", rtf_pos_NewPara);
  return true;
}

// Whether a paragraph at the level of the list has nothing to show before it (a heading of a word processor's
// outline without numbers): it gets no marker.
bool TRFRTFReaderProperties::ShowsNothing(const TRFRTFList97& list, Integer level) {
  if (level >= static_cast<Integer>(list.size())) return false;
  const TRFRTFListLevel97& source = *list[static_cast<std::size_t>(level)];
  return source.NumberingKind == NoNumberKind && LevelLiteralText(source.LevelTextA).empty();
}

void TRFRTFReaderProperties::ConvertLevel(const TRFRTFListLevel97& source, TRFListLevel& level) const {
  level.ListType = ListTypeOf(source.NumberingKind);
  AnsiString second;
  LevelFormats(source.LevelTextA, level.FormatString, second);
  // No number is to be shown, so the level becomes a bullet made of its literal characters.
  if (source.NumberingKind == NoNumberKind) {
    level.ListType = rflstBullet;
    level.FormatString = LevelLiteralText(source.LevelTextA);
  }
  level.FormatStringW.clear();
  const auto& fonts = Reader->FontTable();
  // A level without a font of its own uses the first font of the table.
  const std::size_t fontIndex = static_cast<std::size_t>(std::max<Integer>(source.MarkerFontIndex, 0));
  const TRFRTFFont* font = fontIndex < fonts.size() ? &fonts[fontIndex] : nullptr;
  // The first character of the Unicode text is its length, so more than one means that there is
  // something to show.
  if (source.LevelTextW.size() > 1 && source.NumberingKind == 6) {
    level.ListType = rflstUnicodeBullet;
    level.FormatStringW = source.LevelTextW.substr(1);
    const char16_t ch = level.FormatStringW[0];
    const AnsiString fontName = font ? font->FontName : AnsiString();
    // Symbol fonts keep their characters at 0xF000 plus the byte. A single one becomes an ordinary
    // bullet with the plain byte, so 0xF0B7 turns into 0xB7, and the font draws it.
    if (level.FormatStringW.size() == 1 && ((SameText(fontName, "Symbol") && ch >= 0xF0A1 && ch <= 0xF0FE) ||
                                            (SameText(fontName, "Wingdings") && ch >= 0xF021 && ch <= 0xF0FF))) {
      level.ListType = rflstBullet;
      level.FormatString = AnsiString(1, static_cast<char>(ch - 0xF000));
      level.FormatStringW = WideString(1, static_cast<char16_t>(ch - 0xF000));
    }
  }
  if (font) {
    level.Font()->SetName(font->FontName);
    level.Font()->SetCharset(font->FontCharset);
  }
  level.Font()->SetStyle(source.MarkerFontStyle);
  level.Font()->SetColor(source.MarkerColor);
  level.Font()->SetSize(source.MarkerFontSize);
  level.MarkerAlignment = static_cast<TRFMarkerAlignment>(std::min<Byte>(source.MarkerAlign, 2));
  level.LeftIndent = Px(source.LevelLeftTw);
  // The marker's position is given relative to the left indent and stored as absolute: with 720
  // and -360 twips at 96 pixels per inch, 48 - 24 gives 24.
  level.MarkerIndent = Px(source.LevelFirstTw) + level.LeftIndent;
  // -1000 stands for no tab given. Otherwise the tab is where the text starts, stored relative to
  // the left indent: a tab at 720 with an indent of 720 twips gives 0.
  level.FirstIndent = source.LevelTabTw == -1000 ? 0 : Px(source.LevelTabTw) - level.LeftIndent;
  level.StartFrom = source.StartValue;
  if (source.DontRestart) level.Options.Exclude(rfloLevelReset);
  if (source.IsLegal) level.Options.Include(rfloLegalStyleNumbering);
}

bool TRFRTFReaderProperties::ListMatches(const TRFRTFList97& list, TRFListInfo& style) const {
  // The style may have more levels than the list, but not fewer.
  if (style.Levels()->Count() < static_cast<int>(list.size())) return false;
  TOwned<TRFListInfos> scratch(new TRFListInfos(TRFListInfo::StaticClass(), nullptr));
  // One temporary level is converted anew for each level of the list, which keeps the document's
  // styles untouched while comparing.
  TRFListLevel& want = *scratch->Add()->Levels()->Add();
  for (std::size_t j = 0; j < list.size(); ++j) {
    const TRFRTFListLevel97& source = *list[j];
    ConvertLevel(source, want);
    // An existing style may write its first number either way, so both forms of the format text
    // are accepted.
    AnsiString first, second;
    LevelFormats(source.LevelTextA, first, second);
    TRFListLevel& have = *style.Levels()->GetItem(static_cast<int>(j));
    TRFMarkerFont& hf = *have.Font();
    TRFMarkerFont& wf = *want.Font();
    if (have.ListType != want.ListType || have.StartFrom != want.StartFrom ||
        have.MarkerAlignment != want.MarkerAlignment || have.LeftIndent != want.LeftIndent ||
        have.MarkerIndent != want.MarkerIndent || have.FirstIndent != want.FirstIndent ||
        have.Options.Contains(rfloLevelReset) == source.DontRestart ||
        have.Options.Contains(rfloLegalStyleNumbering) != source.IsLegal || hf.Style().Mask() != wf.Style().Mask() ||
        hf.Color() != wf.Color() || hf.Size() != wf.Size() || !SameText(hf.Name(), wf.Name()))
      return false;
    if (want.ListType == rflstUnicodeBullet) {
      if (have.FormatStringW != want.FormatStringW) return false;
    } else if (want.ListType != rflstPicture && want.ListType != rflstImageList &&
               want.ListType != rflstImageListCounter) {
      if (source.NumberingKind == NoNumberKind ||
          (want.ListType == rflstBullet && want.FormatString.size() == 1 && source.LevelTextW.size() == 2)) {
        // For these levels ConvertLevel replaced the format text, so the two forms made from the
        // raw level text no longer apply.
        first = second = want.FormatString;  // a level without a number, a symbol-font bullet
      }
      if (have.FormatString != first && have.FormatString != second) return false;
    }
  }
  return true;
}

void TRFRTFReaderProperties::MakeListStyles() {
  // Runs once per read, when the first paragraph with a list needs it. Files without such
  // paragraphs add no list styles.
  if (listStylesMade_) return;
  listStylesMade_ = true;
  TRFListInfos* styles = DocStyle->ListStyles();
  // Styles from this number on were added by this read. UpdateListMarker adjusts only those, so
  // list styles that the document already had keep their indents.
  firstImportedListStyle_ = styles->Count();
  // A style is given to one list at most. Two lists in the file that look the same thus get
  // different styles and are numbered separately.
  std::vector<bool> used;
  for (const auto& list : Reader->ListTable()) {
    used.resize(static_cast<std::size_t>(styles->Count()), false);
    Integer chosen = -1;
    for (int i = 0; i < styles->Count() && chosen < 0; ++i)
      if (!used[static_cast<std::size_t>(i)] && ListMatches(*list, *styles->GetItem(i))) chosen = i;
    if (chosen < 0) {
      TRFListInfo* style = styles->Add();
      style->Standard = false;
      for (const auto& level : *list) ConvertLevel(*level, *style->Levels()->Add());
      TargetData->DoAddStyle(style);
      chosen = styles->Count() - 1;
      used.resize(static_cast<std::size_t>(styles->Count()), false);
    }
    used[static_cast<std::size_t>(chosen)] = true;
    // One entry per list, in the order of the list table, so a list's index finds its style.
    listStyleMap_.push_back(chosen);
  }
}

// The list style of the paragraph's old-style numbering; -1 when there is none.
Integer TRFRTFReaderProperties::OldStyleListStyle() {
  const TRFRTFParaProperties& p = Reader->State().ParaProps;
  const TRFRTFMarkerProperties* m = p.Marker();
  if (ParaStyleMode != rfrsAddIfNeeded || !m || m->MarkerFontIndex >= static_cast<Integer>(Reader->FontTable().size()) ||
      m->LevelNo <= 0 || m->LevelNo > 11)
    return -1;
  if (pnListStyles_.empty()) pnListStyles_.assign(11, -1);
  // A reference into the table, so the result found below is remembered for the following
  // paragraphs of this level.
  Integer& chosen = pnListStyles_[static_cast<std::size_t>(m->LevelNo - 1)];
  // Levels 1 to 10 keep the style found for their first paragraph. Level 11 is searched each time,
  // as every paragraph can bring different text or indents.
  if (m->LevelNo <= 10 && chosen >= 0) return chosen;
  TRFListType type;
  AnsiString first, second;
  TRFMarkerAlignment align = static_cast<TRFMarkerAlignment>(std::min<Byte>(m->MarkerAlign, 2));
  // These levels show no number: the prefix text is the bullet itself.
  if (m->LevelNo == 11 || (m->LevelNo == 10 && m->NumberingKind == 0)) {
    type = rflstBullet;
    first = second = m->PrefixText;
    if (m->LevelNo == 11) align = rfmaLeft;
  } else {
    type = ListTypeOf(m->NumberingKind);
    first = m->PrefixText + "%s" + m->SuffixText;
    second = m->PrefixText + "%0:s" + m->SuffixText;
  }
  const Integer LI = Px(p.LeftIndentTw), FI = Px(p.FirstIndentTw), MI = Px(m->MarkerIndentTw),
                MS = Px(m->MarkerSpaceTw);
  // Where the text of the first line starts, relative to the left indent. With indents of 48 and
  // -24 pixels, a marker width of 24 and no space, the plain case gives max(0, 24 - 24) = 0.
  const Integer firstIndent = m->IsHanging ? std::max(MS, FI + MI) : std::max<Integer>(0, std::max(MI, MS) + FI);
  // The marker's position depends on its alignment: at the first line's start for left, at the
  // text's start for right, and halfway between the two for centred.
  const Integer markerIndent = align == rfmaLeft    ? LI + FI
                               : align == rfmaRight ? firstIndent + LI
                                                    : (LI + FI + firstIndent + LI) / 2;
  const auto& fonts = Reader->FontTable();
  const std::size_t fontIndex = static_cast<std::size_t>(std::max<Integer>(m->MarkerFontIndex, 0));
  const AnsiString fontName = fontIndex < fonts.size() ? fonts[fontIndex].FontName : AnsiString();
  TRFListInfos* styles = DocStyle->ListStyles();
  chosen = -1;
  for (int i = 0; i < styles->Count() && chosen < 0; ++i) {
    // A list style without levels has no first level to compare with.
    if (styles->GetItem(i)->Levels()->Count() == 0) continue;
    TRFListLevel& l = *styles->GetItem(i)->Levels()->GetItem(0);
    if (l.ListType == type && l.MarkerAlignment == align && l.LeftIndent == LI && l.FirstIndent == firstIndent &&
        l.MarkerIndent == markerIndent && l.Font()->Size() == m->MarkerFontSize &&
        l.Font()->Style().Mask() == m->MarkerFontStyle.Mask() && l.Font()->Color() == m->MarkerColor &&
        SameText(l.Font()->Name(), fontName) && (l.FormatString == first || l.FormatString == second))
      chosen = i;
  }
  if (chosen < 0) {
    TRFListInfo* style = styles->Add();
    style->Standard = false;
    TRFListLevel& l = *style->Levels()->Add();
    l.ListType = type;
    l.LeftIndent = LI;
    l.FirstIndent = firstIndent;
    l.MarkerIndent = markerIndent;
    l.MarkerAlignment = align;
    l.Font()->SetSize(m->MarkerFontSize);
    l.Font()->SetStyle(m->MarkerFontStyle);
    l.Font()->SetColor(m->MarkerColor);
    if (!fontName.empty()) l.Font()->SetName(fontName);
    // The short form is stored; the comparison above accepts either form, so this style is found
    // again.
    l.FormatString = first;
    TargetData->DoAddStyle(style);
    chosen = styles->Count() - 1;
  }
  return chosen;
}

void TRFRTFReaderProperties::UpdateListMarker() {
  // Completes the marker added last with the properties the paragraph has now. Called on the
  // reader's event, after an empty paragraph and at the end of the read, so it must be harmless
  // when no marker is waiting.
  if (ParaStyleMode != rfrsAddIfNeeded || lastMarkerIndex_ < 0 || !Reader) return;
  const int index = lastMarkerIndex_;
  // Cleared first, so each marker is completed once at most, whichever way the method is left.
  lastMarkerIndex_ = -1;
  // The index may belong to a document that is no longer current, so both the range and the kind
  // of item are tested before the cast.
  if (index >= CurData->ItemCount() || CurData->GetItem(index)->StyleNo != rfsListMarker) return;
  auto* marker = static_cast<TRFMarkerItemInfo*>(CurData->GetItem(index));
  TRFRTFParaProperties& p = Reader->State().ParaProps;
  if (!markerFromList_) {
    const Integer style = OldStyleListStyle();
    if (style < 0) return;
    marker->ListNo = style;
    marker->Level = 0;
    // The marker had no list until now, so its number and those behind it have to be worked out
    // again.
    CurData->RenumberMarkersFrom(index);
    return;
  }
  const auto& overrides = Reader->ListOverrideTable();
  if (p.ListOverrideIndex < 0 || p.ListOverrideIndex >= static_cast<Integer>(overrides.size())) return;
  // Settles the tabs, which gives ListTabPosTw its final value for the indents below.
  p.Finalize();
  const Integer listIndex = overrides[static_cast<std::size_t>(p.ListOverrideIndex)]->ListIndex;
  const auto& lists = Reader->ListTable();
  if (listIndex < 0 || listIndex >= static_cast<Integer>(lists.size()) || p.ListLevel < 0 ||
      p.ListLevel >= static_cast<Integer>(lists[static_cast<std::size_t>(listIndex)]->size()) ||
      marker->ListNo < firstImportedListStyle_ || marker->ListNo >= DocStyle->ListStyles()->Count())
    return;
  TRFRTFListLevel97& source = *(*lists[static_cast<std::size_t>(listIndex)])[static_cast<std::size_t>(p.ListLevel)];
  TRFListInfo& style = *DocStyle->ListStyles()->GetItem(marker->ListNo);
  if (marker->Level < 0 || marker->Level >= style.Levels()->Count()) return;
  TRFListLevel& level = *style.Levels()->GetItem(marker->Level);
  // The first paragraph that uses a level decides its indents. The flag sits in the list table, so
  // later paragraphs with other indents do not move the earlier ones.
  if (!source.IndentsDone) {
    const Integer oldL = level.LeftIndent, oldF = level.FirstIndent, oldM = level.MarkerIndent;
    level.MarkerIndent = Px(p.LeftIndentTw + p.FirstIndentTw);
    level.LeftIndent = Px(p.LeftIndentTw);
    // A hanging first line without a list tab has its text start at the left indent. With 720 and
    // -360 twips and no tab, the position becomes 720 and FirstIndent 0.
    if (p.FirstIndentTw < 0 && (p.ListTabPosTw == -1000 || p.ListTabPosTw > -p.FirstIndentTw))
      p.ListTabPosTw = p.LeftIndentTw;
    // Without a tab the old distance between marker and text, oldL + oldF - oldM, is kept and
    // measured from the new marker position.
    level.FirstIndent = p.ListTabPosTw == -1000 ? level.MarkerIndent + oldL + oldF - level.LeftIndent - oldM
                                                : Px(p.ListTabPosTw) - level.LeftIndent;
    source.IndentsDone = true;
  }
  // A level that gave no size of its own takes size, styles and colour from the live text, again
  // for the first paragraph only.
  if (!source.SizeGiven) {
    const TRFRTFCharProperties& c = Reader->State().CharProps;
    level.Font()->SetSize(c.Size);
    level.Font()->SetStyle(level.Font()->Style() + c.Style);
    level.Font()->SetColor(c.Color);
    source.MarkerFontSize = c.Size;
    source.SizeGiven = true;
  }
}

// ---- pictures ----

void TRFRTFReaderProperties::DoNewPicture(TRFRTFPicture* picture, TGraphic* graphic, TRFRTFPosition position,
                                          const AnsiString& fileName, bool& inserted) {
  // False tells the reader that the graphic is still its own. It is set to true only where an
  // item, or the freeing at the end, has taken charge of the graphic.
  inserted = false;
  position = LineBreakAsPara(position);
  const THyperlink link = ParseHyperlinkField();
  // The pointer received is kept, because graphic may be exchanged for a substitute below while
  // ownership has to be settled for the original.
  TGraphic* const readerGraphic = graphic;
  TOwned<TCustomRFItemInfo> item;
  TOwned<TGraphic> replacement;
  bool freeGraphic = false;
  if (OnMakePictureItem) {
    TCustomRFItemInfo* made = nullptr;
    AnsiString itemText;
    OnMakePictureItem(this, CurData, graphic, link.IsLink, made, freeGraphic, picture, fileName, itemText);
    // The handler may decline the picture; nothing is inserted then and the reader keeps the
    // graphic.
    if (!made) return;
    item.reset(made);
    item->ItemText = itemText;
    if (link.IsLink) {
      Integer styleNo = item->StyleNo;
      CurData->ReadHyperlink(link.Target, link.Extras, itemText, item->Tag, styleNo, 2);
    }
    inserted = true;  // the item or the freeing below takes the graphic
  } else {
    if (!graphic) {
      // A picture of this origin is left out if it could not be read; others are shown as the
      // style sheet's invalid picture.
      if (picture && picture->FromShpPict) return;
      TGraphic* invalid = DocStyle->InvalidPicture()->Graphic();
      if (!invalid) return;
      replacement = RFCreateGraphicOfClass(invalid->ClassType());
      if (!replacement) return;
      // The item needs a graphic that it can own, so the shared one is copied.
      replacement->Assign(invalid);
      graphic = replacement.get();
    }
    Integer styleNo = rfsPicture;
    if (link.IsLink) {
      TRFTag tag;
      // The service may change the kind of item, so it is asked before the item is created, with
      // the tag kept aside until then.
      CurData->ReadHyperlink(link.Target, link.Extras, "", tag, styleNo, 2);
      TCustomRFItemInfo* made = CreateRichFlowItem(styleNo, CurData);
      if (!made) return;
      item.reset(made);
      item->Tag = tag;
      auto* pictureItem = dynamic_cast<TRFGraphicItemInfo*>(made);
      // If the service chose a kind that cannot hold a picture, the item is freed here. The
      // graphic was not given to it yet and stays with its present owner.
      if (!pictureItem) return;
      pictureItem->Image.reset(graphic);
    } else {
      item.reset(TRFGraphicItemInfo::CreateWithPicture(graphic, 0));
    }
    // The item's image owns the substitute from here on, so the local owner has to let go or it
    // would be freed twice.
    replacement.release();
    inserted = true;
  }
  auto* pictureItem = dynamic_cast<TRFGraphicItemInfo*>(item.get());
  if (pictureItem && picture && pictureItem->Image) {
    TGraphic* image = pictureItem->Image.get();
    const bool metafile = image->InheritsFrom(TMetafile::StaticClass());
    // Metafiles always get an explicit size, other graphics only when they are scaled. A suggested
    // width of 200 at 50 percent gives 100; without a suggestion the image's own size is scaled.
    if (metafile || picture->ScaleX != 100) {
      const Integer w = picture->SuggestedWidth >= 1 ? picture->SuggestedWidth : image->Width();
      pictureItem->ImageWidth = RoundInt(w / 100.0 * picture->ScaleX);
    }
    if (metafile || picture->ScaleY != 100) {
      const Integer h = picture->SuggestedHeight >= 1 ? picture->SuggestedHeight : image->Height();
      pictureItem->ImageHeight = RoundInt(h / 100.0 * picture->ScaleY);
    }
  }
  item->ParaNo = GetParaNo(position);
  item->Hint = link.Hint;
  if (StoreImagesFileNames) item->SetExtraStrProperty(rfespImageFileName, fileName);
  item->ImportNotify(2);
  const AnsiString text = item->ItemText;
  try {
    AddItem(item, text, position);
  } catch (...) {
    // the reader keeps a graphic the handler did not take
    if (pictureItem && item.get() && pictureItem->Image.get() == readerGraphic) pictureItem->Image.release();
    throw;
  }
  // The handler asked for the original to be freed. This has to be done here, because inserted has
  // told the reader that the graphic is no longer its concern.
  if (freeGraphic) delete readerGraphic;
}

// ---- sequences, notes, headers and footers ----

void TRFRTFReaderProperties::DoNewSeq(TRFRTFPosition position, const AnsiString& seqName,
                                      TRFRTFSeqType numberingType, bool reset, Integer startFrom) {
  position = LineBreakAsPara(position);
  // A sequence in the text with one of these two names gets an underscore in front, which keeps it
  // apart from a sequence under the plain name.
  const AnsiString name =
      SameText(seqName, "@footnote@") || SameText(seqName, "@endnote@") ? "_" + seqName : seqName;
  TOwned<TCustomRFItemInfo> item(TRFSeqItemInfo::CreateSeq(CurData, name, static_cast<TRFSeqType>(numberingType),
                                                            GetTextStyle(false, false), startFrom, reset));
  item->ParaNo = GetParaNo(position);
  item->ImportNotify(2);
  AddItem(item, "", position);
}

void TRFRTFReaderProperties::AddNoteReference(TRFRTFPosition position) {
  position = LineBreakAsPara(position);
  // The second argument asks for a style protected from automatic switching, which ordinary runs
  // do not share.
  TOwned<TCustomRFItemInfo> item(TRFNoteReferenceItemInfo::CreateEx(CurData, GetTextStyle(false, true)));
  item->ParaNo = GetParaNo(position);
  item->ImportNotify(2);
  // Placing the reference also stores its index in lastNoteRefIndex_, where DoNote looks for it
  // when the note's text starts.
  AddItem(item, "", position);
}

namespace {

// Puts the note in place of the item at index (which is freed, its checkpoint going to the note).
template <class TNote>
TNote* ReplaceWithNote(TCustomRFData* data, int index, Integer textStyleNo) {
  TCustomRFItemInfo* old = data->GetItem(index);
  TNote* note = TNote::CreateEx(data, textStyleNo, 0, false);
  // AssignItem copies the old item's sequence name too, so the new note's own name is saved and
  // put back. Otherwise an endnote would count along with the footnotes.
  const AnsiString seqName = note->SeqName;
  note->AssignItem(*old);
  note->SeqName = seqName;
  note->ImportNotify(2);
  // The checkpoint changes its owner before the old item is released, so bookmarks at the
  // reference survive and are not freed with it.
  note->Checkpoint = old->Checkpoint;
  if (note->Checkpoint) note->Checkpoint->Item = note;
  old->Checkpoint = nullptr;
  // Text and style number have to be taken before the release, since the old item no longer exists
  // after it.
  const AnsiString text = data->Items()->GetItemText(index);
  data->ReleaseItem(index);
  AnsiString s = text;
  note->AttachToDocument(data, s);
  data->Items()->SetItem(index, note);
  data->Items()->SetItemText(index, s);
  // The new note takes part in the numbering only once it stands in the list at this index.
  data->RegisterSeqItem(index);
  note->AfterAttach(data, index);
  return note;
}

}  // namespace

void TRFRTFReaderProperties::DoNote(TRFRTFNoteEventType what, TRFRTFPosition position) {
  switch (what) {
    case rtf_ne_Reference: AddNoteReference(position); break;
    case rtf_ne_Start: {
      // A note can start without a reference before it; one is added so that the note has an item
      // to take the place of.
      if (lastNoteRefIndex_ < 0) AddNoteReference(position);
      if (lastNoteRefIndex_ < 0 || lastNoteRefIndex_ >= CurData->ItemCount()) return;
      auto* ref = static_cast<TRFLabelItemInfo*>(CurData->GetItem(lastNoteRefIndex_));
      TRFFootnoteItemInfo* note = ReplaceWithNote<TRFFootnoteItemInfo>(CurData, lastNoteRefIndex_, ref->TextStyleNo);
      // The outer document and table position are saved, since notes can occur within other
      // documents and the return has to find the same place. lastNoteRefIndex_ is kept in case the
      // note turns out to be an endnote.
      tableStack_.push_back({CurData, curRow_, curCol_});
      curRow_ = curCol_ = -1;
      CurData = note->NoteDocument.get();
      break;
    }
    case rtf_ne_EndNote: {
      if (!CurData->InheritsFrom(TRFNoteData::StaticClass()) || lastNoteRefIndex_ < 0 || tableStack_.empty()) return;
      // The reference lies in the document that was left at the start of the note, not in the
      // current one, which is the note's own.
      TCustomRFData* outer = tableStack_.back().Data;
      if (lastNoteRefIndex_ >= outer->ItemCount() ||
          !outer->GetItem(lastNoteRefIndex_)->InheritsFrom(TRFFootnoteItemInfo::StaticClass()))
        return;
      auto* footnote = static_cast<TRFFootnoteItemInfo*>(outer->GetItem(lastNoteRefIndex_));
      TRFEndnoteItemInfo* note = ReplaceWithNote<TRFEndnoteItemInfo>(outer, lastNoteRefIndex_, footnote->TextStyleNo);
      // Replacing the footnote frees it together with its document, so CurData has to move to the
      // endnote's document at once.
      CurData = note->NoteDocument.get();
      lastNoteRefIndex_ = -1;
      break;
    }
    case rtf_ne_End:
      lastNoteRefIndex_ = -1;
      // An end without a start leaves the current document as it is.
      if (tableStack_.empty()) return;
      CurData = tableStack_.back().Data;
      curRow_ = tableStack_.back().Row;
      curCol_ = tableStack_.back().Col;
      tableStack_.pop_back();
      break;
  }
}

void TRFRTFReaderProperties::DoHeaderFooter(TRFRTFHeaderFooterType type, bool starting, bool& supported) {
  supported = false;
  if (!starting) {
    // At the end of a header or footer the read returns to the target itself; the stack of notes
    // is not used for this.
    CurData = TargetData;
    curHeaderFooter_ = 0;
  } else if (type == rtf_hf_Header) {
    if (HeaderData) {
      // Without a document to take it, supported stays false and CurData does not change, so
      // nothing of a header ends up in the body by way of this switch.
      CurData = HeaderData;
      supported = true;
      curHeaderFooter_ = 1;
    }
    // Twips to millimetres: 127 / 7200 equals 25.4 / 1440, so 720 twips are 12.7 and become 13.
    // The position is stored even if the header's text has nowhere to go.
    HeaderPosMM = RoundInt(Reader->State().SectionProps.HeaderPosTw * 127 / 7200.0);
  } else if (type == rtf_hf_Footer) {
    if (FooterData) {
      CurData = FooterData;
      supported = true;
      curHeaderFooter_ = 2;
    }
    FooterPosMM = RoundInt(Reader->State().SectionProps.FooterPosTw * 127 / 7200.0);
  }
  // Styles are looked up and added in the style sheet of the document now being filled. If it has
  // none, the previous sheet stays in use.
  if (TRFStyle* style = CurData->GetRFStyle()) DocStyle = style;
}

}  // namespace qz
