// The RTF reader: reads a Rich Text Format byte stream and reports text runs, pictures, objects, table structure,
// notes, headers and footers, bookmarks, sequence fields and list markers through events. It builds no document.
#pragma once

#include "richtext/tables/rtf/RFRTFProps.h"

#include "platform/classes/Components.h"
#include "platform/classes/Events.h"
#include "platform/classes/Streams.h"

#include <memory>
#include <string_view>
#include <vector>

namespace qz {

enum TRFRTFHighlightConvert : Byte { rtf_hl_Ignore, rtf_hl_FixedColors, rtf_hl_ColorTable };
enum TRFRTFKeywordKind : Byte { rtf_kk_Char, rtf_kk_UnicodeChar, rtf_kk_Destination, rtf_kk_Property, rtf_kk_Special };
enum TRFRTFInputState : Byte { rtf_in_Normal, rtf_in_Binary, rtf_in_Hex };
enum TRFRTFPosition : Byte { rtf_pos_ContinuePara, rtf_pos_NewLine, rtf_pos_NewPara };
enum TRFRTFDestination : Byte {
  rtf_dest_Normal, rtf_dest_Skip, rtf_dest_FontTable, rtf_dest_StyleSheet, rtf_dest_ColorTable,
  rtf_dest_StyleSheetEntry, rtf_dest_Picture, rtf_dest_ShpPict, rtf_dest_Object, rtf_dest_ObjData,
  rtf_dest_BookmarkStart, rtf_dest_Field, rtf_dest_FieldInstruction, rtf_dest_ParaNumbering, rtf_dest_PNTextAfter,
  rtf_dest_PNTextBefore, rtf_dest_SectionNumbering, rtf_dest_ListTable, rtf_dest_List, rtf_dest_ListLevel,
  rtf_dest_ListName, rtf_dest_LevelText, rtf_dest_LevelNumbers, rtf_dest_ListOverrideTable, rtf_dest_ListOverride,
  rtf_dest_ListOverrideLevel, rtf_dest_UnicodePair
};
enum TRFRTFErrorCode : Byte {
  rtf_err_OK, rtf_err_UnbalancedClose, rtf_err_StateNotCreated, rtf_err_UnclosedGroup, rtf_err_InvalidHex,
  rtf_err_BadKeywordIndex, rtf_err_BadInputState, rtf_err_EndInControlWord, rtf_err_CannotOpen, rtf_err_Exception,
  rtf_err_BadPicture, rtf_err_HandlerFailed
};
enum TRFRTFProgressStage : Byte { rtf_ps_Starting, rtf_ps_Running, rtf_ps_Ending };
enum TRFRTFTableEventKind : Byte { rtf_te_TableStart, rtf_te_TableEnd, rtf_te_TableEndAtEnd, rtf_te_RowEnd, rtf_te_CellEnd };
enum TRFRTFNoteEventType : Byte { rtf_ne_Reference, rtf_ne_Start, rtf_ne_EndNote, rtf_ne_End };
enum TRFRTFHeaderFooterType : Byte { rtf_hf_None, rtf_hf_Header, rtf_hf_Footer };
enum TRFRTFSeqType : Byte { rtf_seq_Decimal, rtf_seq_LowerAlpha, rtf_seq_UpperAlpha, rtf_seq_LowerRoman, rtf_seq_UpperRoman };

// Groups nested deeper than this are refused with rtf_err_StateNotCreated; table levels stop at the cap below.
constexpr int RFRTFMaxGroupDepth = 1024;
constexpr Integer RFRTFMaxTableLevel = 64;

// One control word of the keyword table.
struct TRFRTFsymbol {
  const char* Keyword;
  Integer DefaultParam;
  bool UseDefault;
  TRFRTFKeywordKind Kind;
  Byte Index;
  Byte Affects;  // 0 nothing, 1 character formatting, 2 paragraph formatting
};

// The table sorted by keyword; the index of a keyword, -1 when it is no known word.
const std::vector<TRFRTFsymbol>& RFRTFKeywords();
int RFRTFFindKeyword(std::string_view keyword);

// ---- tables ----

struct TRFRTFFont {
  Integer FontNo = 0;
  AnsiString FontName;
  Byte FontFamily = 0;
  Byte FontCharset = 1;
  Cardinal CodePage = 0;  // \cpg, 0 when the font names none
};

class TRFRTFFontList : public std::vector<TRFRTFFont> {
 public:
  // The font numbered n, else the one numbered defaultNo, else 0.
  int IndexOfFontNo(Integer n, Integer defaultNo) const;
};

using TRFRTFColorList = std::vector<TColor>;

struct TRFRTFStyleSheetEntry {
  TRFRTFParaProperties StyleParaProps;
  TRFRTFCharProperties StyleCharProps;
  bool IsAdditive = false, IsHidden = false;
  Integer StyleNo = 0;
  Byte StyleKind = 1;  // 0 character, 1 paragraph, 2 section
  TRFRTFStyleSheetEntry* BasedOn = nullptr;
  TRFRTFStyleSheetEntry* NextStyle = this;
  AnsiString StyleName;
};

class TRFRTFStyleSheet : public std::vector<std::unique_ptr<TRFRTFStyleSheetEntry>> {
 public:
  TRFRTFStyleSheetEntry* EntryByNo(Integer number) const;
};

class TRFRTFListLevel97 : public TRFRTFCustomMarkerProperties {
 public:
  TRFRTFListLevel97() { Reset(); }
  bool IsOldStyle = false, IsLegal = false, DontRestart = false;
  AnsiString LevelTextA, LevelNumberPos;
  WideString LevelTextW;
  Byte FollowChar = 0;  // 0 tab, 1 space, 2 nothing
  Integer LevelLeftTw = 0, LevelFirstTw = 0, LevelTabTw = -1000;
  bool SizeGiven = false, IndentsDone = false;
  void Reset() override;
};

struct TRFRTFList97 : std::vector<std::unique_ptr<TRFRTFListLevel97>> {
  Integer ListID = 0;
  bool ListIsSimple = false;
  AnsiString ListName;
};

class TRFRTFListTable97 : public std::vector<std::unique_ptr<TRFRTFList97>> {
 public:
  int IndexOfListID(Integer id) const;
};

struct TRFRTFListOverrideLevel97 {
  bool UseStart = false;
  Integer OverrideStart = 1;
};

struct TRFRTFListOverride97 : std::vector<TRFRTFListOverrideLevel97> {
  Integer ListIndex = -1;
  Integer OverrideNo = 0;
  Integer OverrideCount = 0;
};

class TRFRTFListOverrideTable97 : public std::vector<std::unique_ptr<TRFRTFListOverride97>> {
 public:
  int IndexOfOverrideNo(Integer number) const;
};

class TRFRTFPicture {
 public:
  Byte PicType = 0;  // 0 EMF, 1 PNG, 2 JPEG, 3 PICT, 4 OS/2 metafile, 5 WMF, 6 DIB, 7 DDB
  Integer MapMode = 1;
  Integer PicW = 0, PicH = 0, PicWGoal = 0, PicHGoal = 0;
  Integer ScaleX = 100, ScaleY = 100;
  Integer BmpWidthBytes = 0, BmpBitsPixel = 1, BmpPlanes = 1;
  bool IsPicBmp = false;
  bool FromShpPict = false;
  TMemoryStream DataStream;
  Integer SuggestedWidth = 0, SuggestedHeight = 0;
};

class TRFRTFObject {
 public:
  Byte ObjType = 0;
  TMemoryStream ObjDataStream;
  Integer ObjWidth = 0, ObjHeight = 0;
};

// The formatting state a group saves and restores.
class TRFRTFReaderState {
 public:
  Integer DefLanguage = 0;
  TRFRTFCharProperties CharProps;
  TRFRTFParaProperties ParaProps;
  TRFRTFSectionProperties SectionProps;
  TRFRTFDocProperties DocProps;
  std::unique_ptr<TRFRTFRowProperties> RowProps;
  bool InNote = false;
  Byte BorderTarget = 1;  // 0 none, 1 paragraph, 2 row, 3 cell, 4 inner row borders (not kept)
  TRFRTFDestination Destination = rtf_dest_Normal;
  TRFRTFInputState InputState = rtf_in_Normal;
  AnsiString FieldInstruction;
  AnsiString BookmarkName;
  bool FieldPictureDone = false;
  bool SkipFieldResult = false;
  std::unique_ptr<TGraphic> FieldGraphic;
  Integer DefFontNumber = 0;
  Integer DefFontIndex = -1;
  TRFRTFHeaderFooterType HeaderFooter = rtf_hf_None;

  TRFRTFRowProperties* GetRowProps();
  // The border side the border words address, none for targets 0 and 4.
  TRFRTFBorderSide* ActiveBorderSide();
  // Copies what a group restores: not the bookmark name, the field picture flags and graphic, the default font.
  void Assign(const TRFRTFReaderState& source);
  // Everything back to the start of a read but the destination and the input state.
  void Reset();
};

using TRFRTFNewTextEvent = TMethodEvent<void(TObject* sender, const AnsiString& text, TRFRTFPosition position)>;
using TRFRTFNewUnicodeTextEvent = TMethodEvent<void(TObject* sender, const WideString& text, TRFRTFPosition position)>;
using TRFRTFNewPictureEvent = TMethodEvent<void(TObject* sender, TRFRTFPicture* picture, TGraphic* graphic,
                                                TRFRTFPosition position, const AnsiString& fileName, bool& inserted)>;
using TRFRTFNewObjectEvent =
    TMethodEvent<void(TObject* sender, TRFRTFObject* object, TRFRTFPosition position, bool& inserted)>;
using TRFRTFTableEvent = TMethodEvent<void(TObject* sender, TRFRTFTableEventKind whatHappens, bool& processed)>;
using TRFRTFHeaderFooterEvent =
    TMethodEvent<void(TObject* sender, TRFRTFHeaderFooterType type, bool starting, bool& supported)>;
using TRFRTFNoteEvent = TMethodEvent<void(TObject* sender, TRFRTFNoteEventType what, TRFRTFPosition position)>;
using TRFRTFImportPictureEvent =
    TMethodEvent<void(TObject* sender, const AnsiString& location, TGraphic*& graphic, bool& invalid)>;
using TRFRTFTranslateKeywordEvent = TMethodEvent<void(TObject* sender, const AnsiString& keyword, Integer param,
                                                      bool hasParam, AnsiString& text, bool& doDefault)>;
using TRFRTFProgressEvent = TMethodEvent<void(TObject* sender, TRFRTFProgressStage stage, Byte percentDone)>;
using TRFBookmarkEvent = TMethodEvent<void(TObject* sender, const AnsiString& bookmarkName)>;
using TRFRTFNewSeqEvent = TMethodEvent<void(TObject* sender, TRFRTFPosition position, const AnsiString& seqName,
                                            TRFRTFSeqType numberingType, bool reset, Integer startFrom)>;

class TRFRTFReader : public TComponent {
  QZ_CLASS(TRFRTFReader, TComponent)

 public:
  explicit TRFRTFReader(TComponent* owner);
  ~TRFRTFReader() override;

  Cardinal DefCodePage = 0;
  TRFRTFHighlightConvert ConvertHighlight = rtf_hl_FixedColors;
  bool ExtractMetafileBitmaps = true;
  Integer PixelsPerInch = 0;
  AnsiString BasePath;
  bool TabAsSeparateText = false;

  TRFRTFNewTextEvent OnNewText;
  TRFRTFNewUnicodeTextEvent OnNewUnicodeText;
  TRFRTFNewPictureEvent OnNewPicture;
  TRFRTFNewObjectEvent OnNewObject;
  TNotifyEvent OnUpdateMarker;
  TRFRTFTableEvent OnTable;
  TNotifyEvent OnRequiredPageBreak;
  // A \sect ended a section (after its paragraph break); the words of the next section follow.
  TNotifyEvent OnSectionBreak;
  TRFRTFHeaderFooterEvent OnHeaderFooter;
  TRFRTFNoteEvent OnNote;
  // Receives every picture location a field names; the reader itself loads only local files.
  TRFRTFImportPictureEvent OnImportPicture;
  TRFRTFTranslateKeywordEvent OnTranslateKeyword;
  TRFRTFProgressEvent OnProgress;
  TNotifyEvent OnEndParsing;
  TRFBookmarkEvent OnBookmarkStart;
  TRFRTFNewSeqEvent OnNewSeq;

  // Reads from the stream's position to its end.
  TRFRTFErrorCode ReadFromStream(TStream* stream);
  void Clear();

  const TRFRTFFontList& FontTable() const { return fontTable_; }
  const TRFRTFColorList& ColorTable() const { return colorTable_; }
  const TRFRTFStyleSheet& StyleSheet() const { return styleSheet_; }
  const TRFRTFListTable97& ListTable() const { return listTable_; }
  const TRFRTFListOverrideTable97& ListOverrideTable() const { return listOverrideTable_; }
  TRFRTFReaderState& State() { return *state_; }
  Integer TableLevel() const { return tableLevel_; }
  // The code page of the text being read.
  Cardinal CodePage() const { return codePage_; }
  // The pictures of the last reading whose data could not be read, left out.
  Integer DamagedPictures() const { return damagedPictures_; }
  // The code page of the bytes of the current run: its font's \cpg, else that of its charset (the glyph codes of
  // a symbol font as Windows-1252, charset 254 as PC 437), else the document's.
  Cardinal RunCodePage() const;

 private:
  // input
  bool AtEnd() const;
  Byte ReadByte();
  void PushBack() { pushedBack_ = true; }
  TRFRTFErrorCode Parse();
  TRFRTFErrorCode ReadControl();
  TRFRTFErrorCode Dispatch(const AnsiString& keyword, Integer param, bool hasParam);
  TRFRTFErrorCode DoSpecial(Byte index);
  TRFRTFErrorCode OpenGroup();
  TRFRTFErrorCode CloseGroup();
  TRFRTFErrorCode Finish();

  // destinations
  TRFRTFErrorCode DoDestination(Byte code, Integer param);
  TRFRTFErrorCode EndDestination(TRFRTFDestination destination);
  TRFRTFErrorCode RouteChar(Byte ch);
  TRFRTFErrorCode PictureData(Byte ch);
  TRFRTFErrorCode EndPicture();
  TRFRTFErrorCode EndObjectData();
  void EndFontTable();
  void EndFieldInstruction();
  void FieldPicture(const AnsiString& instruction);
  std::unique_ptr<TGraphic> LoadPictureFile(const AnsiString& location, bool& invalid);
  void FieldSymbol(const AnsiString& instruction);
  void FieldSeq(const AnsiString& instruction);
  void EndField();
  TRFRTFErrorCode DeliverFieldGraphic();
  TGraphic* MakePicture(TRFRTFPicture& picture);
  static bool DeviceBitmapToDIB(TRFRTFPicture& picture);
  void EndNote();

  // text
  TRFRTFErrorCode AddChar(Byte ch, bool closeTables, bool syncTables);
  TRFRTFErrorCode Flush(TRFRTFPosition& brk);
  TRFRTFErrorCode FlushPending(bool syncTables, bool closeTables);
  void AddUnicode(char16_t ch);
  TRFRTFErrorCode DoUnicode(Integer param);
  void AddNameByte(Byte ch);
  void FlushNameBytes();
  AnsiString& LiveName();
  void AddNameText(AnsiString& name, WideString text);
  AnsiString WideToCodePage(const WideString& text) const;
  WideString CodePageToWide(std::string_view text) const;

  // properties
  TRFRTFErrorCode DoProperty(Byte id, Integer param);
  TRFRTFErrorCode GeneralProperty(Byte id, Integer param);
  void ColorTableProperty(Byte id, Integer param);
  void StyleEntryProperty(Byte id, Integer param);
  void PictureProperty(Byte id, Integer param);
  void ObjectProperty(Byte id, Integer param);
  void NumberingProperty(Byte id, Integer param);
  void ListProperty(Byte id, Integer param);
  void ListLevelProperty(Byte id, Integer param);
  void ListOverrideProperty(Byte id, Integer param);
  bool ColorAt(Integer index, TColor& color) const;
  int FontIndexOf(Integer number);
  void SetHidden(bool hidden);
  TRFRTFTab& PendingTab();

  // events
  void UpdateMarker();
  bool FireTable(TRFRTFTableEventKind kind);
  void SyncTables(bool closeTables);

  TStream* stream_ = nullptr;
  Int64 streamSize_ = 0;
  AnsiString buffer_;
  std::size_t bufferPos_ = 0;
  Byte lastChar_ = 0;
  bool pushedBack_ = false;
  bool progressEnabled_ = false;
  AnsiString text_;
  WideString unicodeText_;
  TRFRTFPosition position_ = rtf_pos_NewPara;
  TRFRTFFontList fontTable_;
  TRFRTFStyleSheet styleSheet_;
  TRFRTFColorList colorTable_;
  TRFRTFListTable97 listTable_;
  TRFRTFListOverrideTable97 listOverrideTable_;
  std::unique_ptr<TRFRTFReaderState> state_;
  std::vector<std::unique_ptr<TRFRTFReaderState>> stateStack_;
  std::vector<Integer> unicodeSkips_;  // unicodeSkip_ of each open group's outer level
  Integer depth_ = 0;
  std::unique_ptr<TRFRTFPicture> curPicture_;
  Integer damagedPictures_ = 0;
  std::unique_ptr<TRFRTFObject> curObject_;
  std::unique_ptr<TRFRTFMarkerProperties> curPNMarker_;
  Cardinal codePage_ = 0;
  Integer unicodeSkip_ = 1, skipCount_ = 0, binaryCount_ = 0, lastParam_ = 0;
  bool binarySkipped_ = false;  // the binary data being read is a skipped substitute
  std::string nameBytes_;       // bytes of a name or instruction not converted yet, of one code page
  unsigned nameCodePage_ = 0;   // their code page
  Byte nameLead_ = 0;           // a lead byte of a name or instruction, waiting for its pair
  char16_t nameHigh_ = 0;       // a high surrogate of a name or instruction, waiting for its low one
  Byte hexNibble_ = 0;
  bool hexExpectHigh_ = true;
  bool skipUnknownDestination_ = false;
  Integer tableLevel_ = 0, sectionLevel_ = 0;
  bool shpPictInserted_ = false, objectInserted_ = false, hiddenSwitching_ = false;
};

}  // namespace qz
