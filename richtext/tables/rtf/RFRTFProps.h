// The formatting an RTF reader keeps while it reads: character, paragraph (with borders, tab stops and old-style
// numbering), section, document, table row and cell properties. Widths ending in Tw are twips.
#pragma once

#include "platform/controls/Graphics.h"
#include "richtext/model/RFCommon.h"

#include <array>
#include <memory>
#include <vector>

namespace qz {

// The automatic colour of the colour table (the system window-text colour).
constexpr TColor rtf_AutoColor = static_cast<TColor>(0x80000008);
// Bit 0 of the character properties' StyleEx.
constexpr Byte rtf_fsAllCaps = 0x01;

class TRFRTFCharProperties {
 public:
  bool Hidden = false;
  Byte BiDiMode = 0;
  Integer Size = 12;
  TColor Color = rtf_AutoColor;
  TColor BackColor = clNone;
  TColor UnderlineColor = clNone;
  Integer FontIndex = 0;
  TFontStyles Style;
  Byte StyleEx = 0;
  Integer CharScaleX = 100;
  Byte SScriptType = 0;  // 0 normal, 1 subscript, 2 superscript
  Integer VShift = 0;    // half points, up
  Integer CharSpacingTw = 0;
  Integer Language = 0;
  AnsiString ForcedFontName;
  Byte UnderlineType = 0;
  Integer HighlightIndex = -1;

  void Reset(Integer language, Integer fontIndex);
  // Everything but ForcedFontName.
  void Assign(const TRFRTFCharProperties& source);
};

struct TRFRTFBorderSide {
  Byte Style = 0;  // 0: no border
  Integer WidthTw = 0;
  TColor Color = clNone;
  Integer SpaceTw = 0;
};

// Four sides (left, top, right, bottom), each made when first asked for.
class TRFRTFParaBorder {
 public:
  TRFRTFBorderSide* Side(int index);
  const TRFRTFBorderSide* ExistingSide(int index) const { return sides_[static_cast<std::size_t>(index)].get(); }
  void Reset();
  void Assign(const TRFRTFParaBorder& source);
  bool Present() const;

 private:
  std::array<std::unique_ptr<TRFRTFBorderSide>, 4> sides_;
};

struct TRFRTFTab {
  Integer PositionTw = 0;
  Byte Align = 0;   // 0 left, 1 right, 2 centre, 3 decimal
  Byte Leader = 0;  // 0 none, 1 dots, 2 middle dots, 3 hyphens, 4 underline, 5 equal signs
  bool IsListTab = false;
};
using TRFRTFTabList = std::vector<TRFRTFTab>;

// Numbering shared by old-style paragraph numbering and list levels.
class TRFRTFCustomMarkerProperties {
 public:
  TRFRTFCustomMarkerProperties() = default;
  virtual ~TRFRTFCustomMarkerProperties() = default;
  Integer NumberingKind = 0;  // 0 none, 1 decimal, 2/3 lower/upper letters, 4/5 lower/upper roman, 6 bullet
  Integer MarkerFontIndex = -1;
  Integer MarkerIndentTw = 0, MarkerSpaceTw = 0;
  Integer StartValue = 0;
  TFontStyles MarkerFontStyle;
  TColor MarkerColor = rtf_AutoColor;
  Byte MarkerAlign = 0;
  Byte KeptProperties = 0;  // bit 0 font, 1 size, 2 colour, 3 bold, 4 italic, 5 underline, 6 strike-out
  Integer MarkerFontSize = 12;
  virtual void Reset();
};

// Old-style numbering of a paragraph (\pn).
class TRFRTFMarkerProperties : public TRFRTFCustomMarkerProperties {
 public:
  TRFRTFMarkerProperties() { Reset(); }
  Integer LevelNo = 0;
  bool IsHanging = false;
  AnsiString SuffixText, PrefixText;
  void Reset() override;
};

// Copies the numbering; with onlyUnkept colour, font, size and font styles only where the source keeps none.
void CopyMarker(TRFRTFMarkerProperties& destination, const TRFRTFMarkerProperties& source, bool onlyUnkept);

class TRFRTFParaProperties {
 public:
  Integer LeftIndentTw = 0, RightIndentTw = 0, FirstIndentTw = 0;
  Integer ListTabPosTw = -1000;  // none
  Integer SpaceBeforeTw = 0, SpaceAfterTw = 0;
  Byte Alignment = 0;
  Byte BiDiMode = 0;
  Byte ActiveSide = 0;
  Integer LineSpacing = 240;
  Byte LineSpacingMulti = 1;
  TColor Color = clNone;
  Integer NestingLevel = 1;
  bool InTable = false;
  Integer ShadingPct = 0;
  TColor PatternColor = 0;
  Integer ListOverrideIndex = -1;
  Integer ListLevel = 0;
  bool KeepLinesTogether = false, KeepWithNext = false;
  bool NoTableClose = false;
  bool TabsFinalized = false;

  TRFRTFParaBorder* GetBorder();
  TRFRTFMarkerProperties* GetMarker();
  TRFRTFTabList* GetTabs();
  const TRFRTFParaBorder* Border() const { return border_.get(); }
  const TRFRTFMarkerProperties* Marker() const { return marker_.get(); }
  const TRFRTFTabList* Tabs() const { return tabs_.get(); }
  bool HasBorder() const { return border_ && border_->Present(); }
  bool HasMarker() const { return marker_ != nullptr; }
  bool HasTabs() const { return tabs_ && !tabs_->empty(); }
  // The table level of the paragraph.
  Integer TableLevel() const { return InTable ? NestingLevel : 0; }

  void Reset();
  void Assign(const TRFRTFParaProperties& source);
  // Before text is delivered: shading mixed into the colour, the pending tab dropped, list tabs taken out.
  void Finalize();

 private:
  std::unique_ptr<TRFRTFParaBorder> border_;
  std::unique_ptr<TRFRTFMarkerProperties> marker_;
  std::unique_ptr<TRFRTFTabList> tabs_;
};

class TRFRTFSectionProperties {
 public:
  Integer Columns = 1;
  Byte BreakKind = 4;  // 0 none, 1 column, 2 even page, 3 odd page, 4 page
  Integer PageNumXTw = 720, PageNumYTw = 720;
  Byte PageNumFormat = 0;
  Integer HeaderPosTw = 720, FooterPosTw = 720;

  // The markers of \pnseclvl 1 to 11, made when first asked for.
  std::vector<TRFRTFMarkerProperties>* GetLevelMarkers();
  const std::vector<TRFRTFMarkerProperties>* LevelMarkers() const { return levelMarkers_.get(); }
  void Reset();
  // Everything but the header and footer positions.
  void Assign(const TRFRTFSectionProperties& source);

 private:
  std::unique_ptr<std::vector<TRFRTFMarkerProperties>> levelMarkers_;
};

struct TRFRTFDocProperties {
  Integer PaperWidthTw = 12240, PaperHeightTw = 15480;
  Integer LeftMarginTw = 1800, TopMarginTw = 1440, RightMarginTw = 1800, BottomMarginTw = 1440;
  Integer PageNumberStart = 1;
  Byte FacingPages = 0, MirrorMargins = 0, Landscape = 0;
  Integer ViewScale = 100;
  Byte ViewZoomKind = 0;
};

class TRFRTFCellProperties {
 public:
  Byte HorzMerge = 0, VertMerge = 0;
  bool WidthInPercent = false;
  Integer PreferredWidth = 0;
  TColor BackColor = clNone;
  TColor PatternColor = 0;
  Integer ShadingPct = 0;
  Byte VertAlign = 0;
  TRFRTFParaBorder CellBorder;
  Byte ActiveSide = 0;
  Integer RightEdgeTw = 0;
  Integer PreferredHeight = 0;

  // Leaves WidthInPercent alone.
  void Reset();
  // Everything but WidthInPercent.
  void Assign(const TRFRTFCellProperties& source);
};

class TRFRTFRowProperties {
 public:
  TRFRTFRowProperties() { Reset(); }
  bool WidthInPercent = false, IsHeader = false, IsLastRow = false;
  Integer CellGapTw = 0, RowLeftTw = 0, RowHeightTw = 0, PreferredWidth = 0;
  TRFRTFParaBorder RowBorder;
  Byte ActiveSide = 0;
  std::vector<std::unique_ptr<TRFRTFCellProperties>> Cells;
  bool CellsNeedFinish = true, PendingCellAdded = true;
  Byte RowAlign = 0;
  bool RowAlignSet = false;
  bool ExactWidths = false;
  std::array<Integer, 4> CellPaddingTw{}, CellSpacingTw{};
  std::array<bool, 4> PaddingGiven{}, SpacingGiven{};

  TRFRTFCellProperties* CurrentCell() { return Cells.back().get(); }
  // Drops the pending cell and mixes the cells' shading into their colours, each once.
  void FinishCells();
  void Reset();
  void Assign(const TRFRTFRowProperties& source);
};

// B and P mixed by S hundredths of a percent (S kept to 0..10000), as RGB.
TColor RFRTFMixShading(TColor back, TColor pattern, Integer shadingPct);

}  // namespace qz
