// The formatting an RTF reader keeps while it reads: character, paragraph (with borders, tab stops and old-style
// numbering), section, document, table row and cell properties. Widths ending in Tw are twips.
// TRFRTFReaderProperties holds the options of reading RTF into a document and converts what the reader reports
// into items and styles.
#pragma once

#include "platform/classes/Events.h"
#include "platform/controls/Graphics.h"
#include "richtext/model/RFCommon.h"
#include "richtext/model/RFTextRoutines.h"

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
  Integer AssocFontIndex = -1;  // the font of right-to-left text (\af after \rtlch), -1: FontIndex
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
  // The font of the run: right-to-left text (\rtlch) in its associated font where one is given.
  Integer RunFontIndex() const { return BiDiMode == 2 && AssocFontIndex >= 0 ? AssocFontIndex : FontIndex; }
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
  // 0 none, 1 decimal, 2/3 lower/upper letters, 4/5 lower/upper roman, 6 bullet, 7 no number (a list level's text only)
  Integer NumberingKind = 0;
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
  bool PageBreakBefore = false;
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
  // The section's own page words (\pgwsxn, \pghsxn, \marglsxn ... \lndscpsxn); below 0 where not given.
  Integer PageWidthTw = -1, PageHeightTw = -1;
  Integer LeftMarginTw = -1, RightMarginTw = -1, TopMarginTw = -1, BottomMarginTw = -1;
  bool Landscape = false, PageGiven = false;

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
  Integer PaperWidthTw = 12240, PaperHeightTw = 15840;  // Letter, as RTF has it when the words are left out
  Integer LeftMarginTw = 1800, TopMarginTw = 1440, RightMarginTw = 1800, BottomMarginTw = 1440;
  Integer PageNumberStart = 1;
  Byte FacingPages = 0, MirrorMargins = 0, Landscape = 0;
  Integer ViewScale = 100;
  Byte ViewZoomKind = 0;
  bool PageGiven = false;  // a page set-up word was read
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

  // The cell the cell words address; a pending one is made when the row has none.
  TRFRTFCellProperties* CurrentCell();
  // Drops the pending cell and mixes the cells' shading into their colours, each once.
  void FinishCells();
  void Reset();
  void Assign(const TRFRTFRowProperties& source);
};

// B and P mixed by S hundredths of a percent (S kept to 0..10000), as RGB.
TColor RFRTFMixShading(TColor back, TColor pattern, Integer shadingPct);

// ---- reading RTF into a document ----

class TRFRTFReader;
class TRFRTFPicture;
class TCustomRFData;
struct TRFStyledText;
class TCustomRFItemInfo;
class TCustomRFInfo;
class TRFStyle;
class TFontInfo;
class TParaInfo;
class TRFListInfo;
class TRFListLevel;
struct TRFRTFList97;
class TRFRTFListLevel97;
class TGraphic;
enum TRFRTFErrorCode : Byte;
enum TRFRTFPosition : Byte;
enum TRFRTFTableEventKind : Byte;
enum TRFRTFNoteEventType : Byte;
enum TRFRTFHeaderFooterType : Byte;
enum TRFRTFSeqType : Byte;

enum TRFReaderUnicode { rfruMixed, rfruNoUnicode, rfruOnlyUnicode };
enum TRFReaderStyleMode { rfrsUseSpecified, rfrsUseClosest, rfrsAddIfNeeded };
enum TRFRTFHighlight { rtfhlIgnore, rtfhlFixedColors, rtfhlColorTable };

// Asked before an existing style is chosen as the closest one.
using TRFCanUseStyleEvent = TMethodEvent<void(TObject* sender, Integer styleNo, bool textStyle, bool& allow)>;
// May build the item of a picture itself (and take the graphic unless it sets freeGraphic).
using TRFMakePictureItemEvent =
    TMethodEvent<void(TObject* sender, TCustomRFData* document, TGraphic* graphic, bool hypertext,
                      TCustomRFItemInfo*& item, bool& freeGraphic, TRFRTFPicture* picture, const AnsiString& fileName,
                      AnsiString& itemText)>;

class TRFRTFTableBuilder;
class TRFRTFReaderProperties;
// Makes the builder of tables for one reading; the table unit installs it at start-up. Without one, table text
// flows as paragraphs.
using TRFRTFTableBuilderMaker = TRFRTFTableBuilder* (*)(TRFRTFReaderProperties& properties);
extern TRFRTFTableBuilderMaker RFRTFTableBuilderMaker;

class TRFRTFReaderProperties : public TPersistent {
  QZ_CLASS(TRFRTFReaderProperties, TPersistent)

 public:
  TRFRTFReaderProperties();
  ~TRFRTFReaderProperties() override;

  TRFReaderUnicode UnicodeMode = rfruNoUnicode;
  TRFReaderStyleMode TextStyleMode = rfrsUseClosest;
  TRFReaderStyleMode ParaStyleMode = rfrsUseClosest;
  bool IgnorePictures = false;
  bool IgnoreNotes = false;
  bool IgnoreSequences = false;
  bool IgnoreTables = false;
  bool IgnoreBookmarks = false;
  bool UseHypertextStyles = false;
  bool SkipHiddenText = true;
  bool AutoHideTableGridLines = false;
  bool LineBreaksAsParagraphs = false;
  // Whether the page set-up words go into the document's page parameters (for a whole document read into an
  // empty one); the warning names a page set-up that the document has no page parameters for.
  bool ReadDocParameters = false;
  bool UseSingleCellPadding = false;
  bool ExtractMetafileBitmaps = true;
  TRFRTFHighlight ConvertHighlight = rtfhlColorTable;
  bool StoreImagesFileNames = false;
  bool BasePathLinks = true;
  bool UseCharsetForUnicode = false;
  TFontCharset CharsetForUnicode = 1;
  Integer TextStyleNo() const { return textStyleNo_; }
  Integer ParaStyleNo() const { return paraStyleNo_; }
  // ERichFlowError "Value must not be negative" for a negative value.
  void SetTextStyleNo(Integer value);
  void SetParaStyleNo(Integer value);

  // Folder of relative picture files and hyperlinks.
  AnsiString BasePath;
  // Results of the last reading.
  Byte ErrorCode = 0;
  bool Aborted = false;
  Integer FirstInsertedIndex = -1;
  Integer InsertedCount = 0;
  // Pictures whose data could not be read, left out.
  Integer DamagedPictures = 0;
  // The warning of the last reading ("2 damaged pictures left out"), empty when there is none.
  AnsiString Warning() const;
  // Documents that receive the header and the footer (cleared when a reading starts); none by default.
  TCustomRFData* HeaderData = nullptr;
  TCustomRFData* FooterData = nullptr;
  Integer HeaderPosMM = -1, FooterPosMM = -1;
  bool TableWidthFromColumns = false;
  TRFCanUseStyleEvent OnCanUseStyle;
  TRFMakePictureItemEvent OnMakePictureItem;

  // The options (UnicodeMode to ConvertHighlight, not BasePathLinks, ReadDocParameters, IgnoreBookmarks ...).
  void Assign(TPersistent* source) override;
  // Reads the stream from its position into the document at index; index becomes the first item that went into
  // the document itself (-1 when none), the inserted items being index to index + InsertedCount.
  TRFRTFErrorCode InsertFromStream(TStream* stream, TCustomRFData* document, int& index);

 protected:
  // Attached to the reader's keyword translation; nothing here.
  virtual void TranslateKeyword(const AnsiString& keyword, Integer param, bool hasParam, AnsiString& text,
                                bool& doDefault);
  // Where the table events arrive: they go to the table builder (without one table text flows as paragraphs).
  virtual void DoTable(TRFRTFTableEventKind kind, bool& processed);

  // Takes the item when it is placed; a refused first item ends the reading (Aborted).
  void AddItem(TOwned<TCustomRFItemInfo>& item, const AnsiString& text, TRFRTFPosition position);
  void BreakPageBeforePara(const TCustomRFItemInfo& item);
  void TakePageSetUp();
  void NoteSectionPage();
  Integer GetTextStyle(bool isUnicode, bool isNoteReference);
  Integer GetParaNo(TRFRTFPosition position);
  Integer GetDefaultParaNo(Byte alignment);
  Integer GetDefaultTextNo() const;
  void UpdateListMarker();

  TCustomRFData* TargetData = nullptr;
  TCustomRFData* CurData = nullptr;
  TRFStyle* DocStyle = nullptr;
  double Scale = 1;
  TRFRTFReader* Reader = nullptr;

 private:
  struct THyperlink {
    bool IsLink = false;
    AnsiString Target, Hint, Extras;
  };
  struct TNoteFrame {
    TCustomRFData* Data;
    Integer Row, Col;
  };

  void HookReader();
  Integer Px(Integer twips) const;
  TRFRTFPosition LineBreakAsPara(TRFRTFPosition position) const;
  void DoNewText(const AnsiString& text, TRFRTFPosition position);
  void DoNewUnicodeText(const WideString& text, TRFRTFPosition position);
  void NewRun(const WideString& text, bool isUnicode, TRFRTFPosition position);
  void NewPiece(const WideString& text, bool isUnicode, TRFRTFPosition position);
  Integer RunStyle(bool isUnicode);
  WideString ShownText(const WideString& text, Integer styleNo) const;
  TCustomRFItemInfo* CreateTextItem(const TRFStyledText& styled, Integer paraNo);
  THyperlink ParseHyperlinkField() const;
  bool InHyperlinkField() const;
  void ApplyHyperlink(TCustomRFItemInfo* item, const AnsiString& itemText, Integer& styleNo);
  void Place(TOwned<TCustomRFItemInfo>& item, const AnsiString& text);
  void Registered(TCustomRFData* data, int index);

  // text styles
  Byte RunCharset(bool isUnicode) const;
  AnsiString RunFontName() const;
  bool StyleKindFits(const TFontInfo& style, bool isUnicode) const;
  Integer RunVShift() const;
  Integer ClosestTextStyle(bool isUnicode, bool isNoteReference);
  Integer EqualTextStyle(bool isUnicode, bool isNoteReference);
  Integer AddTextStyle(bool isUnicode, bool isNoteReference);

  // paragraph styles
  struct TParaValues;
  TParaValues ParaValues() const;
  Integer ClosestParaStyle();
  Integer EqualParaStyle(const TParaValues& v);
  Integer AddParaStyle(const TParaValues& v);
  Integer ParaStyleByMode();

  // lists
  bool InsertParaMarker(Integer paraNo);
  void MakeListStyles();
  static bool ShowsNothing(const TRFRTFList97& list, Integer level);
  void ConvertLevel(const TRFRTFListLevel97& source, TRFListLevel& level) const;
  bool ListMatches(const TRFRTFList97& list, TRFListInfo& style) const;
  Integer OldStyleListStyle();
  void UpdateLevelFromPara();

  // pictures, notes, sequences, headers and footers
  void DoNewPicture(TRFRTFPicture* picture, TGraphic* graphic, TRFRTFPosition position, const AnsiString& fileName,
                    bool& inserted);
  void DoNewSeq(TRFRTFPosition position, const AnsiString& seqName, TRFRTFSeqType numberingType, bool reset,
                Integer startFrom);
  void DoNote(TRFRTFNoteEventType what, TRFRTFPosition position);
  void AddNoteReference(TRFRTFPosition position);
  void DoHeaderFooter(TRFRTFHeaderFooterType type, bool starting, bool& supported);

  Integer textStyleNo_ = 0, paraStyleNo_ = 0;
  bool insertMode_ = false, firstItem_ = true;
  int insertIndex_ = 0;
  bool pageBreakPending_ = false;
  TCustomRFData* pageBreakData_ = nullptr;
  TCustomRFData* sectionBreakData_ = nullptr;  // where a section ended whose successor's break is not yet known
  bool pageSetUpLost_ = false, pageGiven_ = false;
  // The page of the first section, the number of sections read and of those on another page.
  TRFPageTwips firstSectionPage_;
  Integer sectionCount_ = 0, otherSectionPages_ = 0;
  AnsiString pendingBookmark_;
  Integer defaultParaNo_ = -1;
  Byte curHeaderFooter_ = 0;
  std::vector<TNoteFrame> tableStack_;
  Integer curRow_ = -1, curCol_ = -1;
  bool movingCellItems_ = false;
  std::unique_ptr<TRFRTFTableBuilder> tableBuilder_;
  friend class TRFRTFTableBuilder;
  int lastMarkerIndex_ = -1;
  bool markerFromList_ = false;
  std::vector<Integer> pnListStyles_, listStyleMap_;
  bool listStylesMade_ = false;
  Integer firstImportedListStyle_ = 0;
  int lastNoteRefIndex_ = -1;
};

// Builds the tables of one reading from the table events. The converter's state it works on (the current
// document, row and column, waiting page breaks, the reader's row) is reached through the members below.
class TRFRTFTableBuilder {
 public:
  explicit TRFRTFTableBuilder(TRFRTFReaderProperties& properties) : Props(properties) {}
  virtual ~TRFRTFTableBuilder() = default;
  TRFRTFTableBuilder(const TRFRTFTableBuilder&) = delete;
  TRFRTFTableBuilder& operator=(const TRFRTFTableBuilder&) = delete;

  virtual void DoTable(TRFRTFTableEventKind kind, bool& processed) = 0;
  // An item went into a document other than the target.
  virtual void ItemAdded(TCustomRFData* document) = 0;

 protected:
  TRFRTFReaderProperties& Props;
  TCustomRFData*& CurData() { return Props.CurData; }
  Integer& CurRow() { return Props.curRow_; }
  Integer& CurCol() { return Props.curCol_; }
  double Scale() const { return Props.Scale; }
  TRFRTFRowProperties& RowProps();
  Integer DefaultTextNo() const { return Props.GetDefaultTextNo(); }
  Integer DefaultParaNo(Byte alignment) { return Props.GetDefaultParaNo(alignment); }
  // An empty text run as a new paragraph of the current document, with its list marker.
  void AddEmptyParagraph();
  void AddItem(TOwned<TCustomRFItemInfo>& item, const AnsiString& text, TRFRTFPosition position) {
    Props.AddItem(item, text, position);
  }
  bool& MovingCellItems() { return Props.movingCellItems_; }
  bool& PageBreakPending() { return Props.pageBreakPending_; }
  TCustomRFData*& PageBreakData() { return Props.pageBreakData_; }
  void ForgetLastIndexes() { Props.lastMarkerIndex_ = Props.lastNoteRefIndex_ = -1; }
};

}  // namespace qz
