#include "richtext/tables/rtf/RFRTFProps.h"

#include <algorithm>

namespace qz {

void TRFRTFCharProperties::Reset(Integer language, Integer fontIndex) {
  const AnsiString forced = std::move(ForcedFontName);
  *this = TRFRTFCharProperties();
  Language = language;
  FontIndex = fontIndex;
  ForcedFontName = forced;
}

void TRFRTFCharProperties::Assign(const TRFRTFCharProperties& source) {
  const AnsiString forced = std::move(ForcedFontName);
  *this = source;
  ForcedFontName = forced;
}

// ---- borders ----

TRFRTFBorderSide* TRFRTFParaBorder::Side(int index) {
  auto& side = sides_[static_cast<std::size_t>(index & 3)];
  if (!side) side = std::make_unique<TRFRTFBorderSide>();
  return side.get();
}

void TRFRTFParaBorder::Reset() {
  for (auto& side : sides_)
    if (side) *side = TRFRTFBorderSide();
}

void TRFRTFParaBorder::Assign(const TRFRTFParaBorder& source) {
  for (std::size_t i = 0; i < sides_.size(); ++i)
    sides_[i] = source.sides_[i] ? std::make_unique<TRFRTFBorderSide>(*source.sides_[i]) : nullptr;
}

bool TRFRTFParaBorder::Present() const {
  return std::any_of(sides_.begin(), sides_.end(), [](const auto& side) { return side && side->Style != 0; });
}

// ---- markers ----

void TRFRTFCustomMarkerProperties::Reset() {
  NumberingKind = 0;
  MarkerFontIndex = -1;
  MarkerIndentTw = MarkerSpaceTw = 0;
  StartValue = 0;
  MarkerFontStyle = {};
  MarkerColor = rtf_AutoColor;
  MarkerAlign = 0;
  KeptProperties = 0;
  MarkerFontSize = 12;
}

void TRFRTFMarkerProperties::Reset() {
  TRFRTFCustomMarkerProperties::Reset();
  LevelNo = 0;
  IsHanging = false;
  SuffixText.clear();
  PrefixText.clear();
}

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
    if (source.MarkerFontStyle.Contains(styles[i])) destination.MarkerFontStyle.Include(styles[i]);
    else destination.MarkerFontStyle.Exclude(styles[i]);
  }
  destination.SuffixText = source.SuffixText;
  destination.PrefixText = source.PrefixText;
  destination.IsHanging = source.IsHanging;
  if (!onlyUnkept) destination.LevelNo = source.LevelNo;
}

// ---- paragraphs ----

TRFRTFParaBorder* TRFRTFParaProperties::GetBorder() {
  if (!border_) border_ = std::make_unique<TRFRTFParaBorder>();
  return border_.get();
}

TRFRTFMarkerProperties* TRFRTFParaProperties::GetMarker() {
  if (!marker_) marker_ = std::make_unique<TRFRTFMarkerProperties>();
  return marker_.get();
}

TRFRTFTabList* TRFRTFParaProperties::GetTabs() {
  if (!tabs_) tabs_ = std::make_unique<TRFRTFTabList>();
  return tabs_.get();
}

void TRFRTFParaProperties::Reset() { *this = TRFRTFParaProperties(); }

void TRFRTFParaProperties::Assign(const TRFRTFParaProperties& source) {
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
  NoTableClose = source.NoTableClose;
  TabsFinalized = source.TabsFinalized;
  border_ = std::move(border);
  marker_ = std::move(marker);
  tabs_ = std::move(tabs);
}

void TRFRTFParaProperties::Finalize() {
  if (ShadingPct != 0) {
    Color = RFRTFMixShading(Color == clNone ? static_cast<TColor>(0xFFFFFF) : Color, PatternColor, ShadingPct);
    ShadingPct = 0;
  }
  if (!HasTabs() || TabsFinalized) return;
  TRFRTFTabList& tabs = *tabs_;
  tabs.pop_back();  // the pending tab
  for (auto it = tabs.rbegin(); it != tabs.rend(); ++it)
    if (it->IsListTab) ListTabPosTw = it->PositionTw;
  tabs.erase(std::remove_if(tabs.begin(), tabs.end(), [](const TRFRTFTab& t) { return t.IsListTab; }), tabs.end());
  TabsFinalized = true;
}

TColor RFRTFMixShading(TColor back, TColor pattern, Integer shadingPct) {
  const Integer s = std::clamp<Integer>(shadingPct, 0, 10000);
  const COLORREF b = ColorToRGB(back), p = ColorToRGB(pattern);
  COLORREF result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const Int64 mixed = (static_cast<Int64>((b >> shift) & 0xFF) * (10000 - s) + static_cast<Int64>((p >> shift) & 0xFF) * s) / 10000;
    result |= static_cast<COLORREF>(mixed & 0xFF) << shift;
  }
  return static_cast<TColor>(result);
}

// ---- sections ----

std::vector<TRFRTFMarkerProperties>* TRFRTFSectionProperties::GetLevelMarkers() {
  if (!levelMarkers_) levelMarkers_ = std::make_unique<std::vector<TRFRTFMarkerProperties>>(11);
  return levelMarkers_.get();
}

void TRFRTFSectionProperties::Reset() { *this = TRFRTFSectionProperties(); }

void TRFRTFSectionProperties::Assign(const TRFRTFSectionProperties& source) {
  if (this == &source) return;
  Columns = source.Columns;
  PageNumXTw = source.PageNumXTw;
  PageNumYTw = source.PageNumYTw;
  PageNumFormat = source.PageNumFormat;
  BreakKind = source.BreakKind;
  levelMarkers_.reset();
  if (!source.levelMarkers_) return;
  GetLevelMarkers();
  for (std::size_t i = 0; i < levelMarkers_->size(); ++i) CopyMarker((*levelMarkers_)[i], (*source.levelMarkers_)[i], false);
}

// ---- rows and cells ----

void TRFRTFCellProperties::Reset() {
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

void TRFRTFRowProperties::FinishCells() {
  if (PendingCellAdded && !Cells.empty()) {
    Cells.pop_back();
    PendingCellAdded = false;
  }
  if (!CellsNeedFinish) return;
  for (auto& cell : Cells)
    if (cell->ShadingPct > 0) {
      cell->BackColor = RFRTFMixShading(cell->BackColor == clNone ? static_cast<TColor>(0xFFFFFF) : cell->BackColor,
                                        cell->PatternColor, cell->ShadingPct);
      cell->ShadingPct = 0;
    }
  CellsNeedFinish = false;
}

}  // namespace qz
