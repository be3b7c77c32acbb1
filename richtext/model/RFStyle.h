// The style component: the text, paragraph and list styles and the style templates of a document, the
// colours and cursors of the viewer, style painting with events, the CSS style sheet and tab stops.
#pragma once

#include "richtext/model/RFStyleTemplates.h"

#include <array>

namespace qz {

// Keeps the styles of a document together with the look of the viewer, and declares the painting
// of text, checkpoints, page breaks and paragraph backgrounds. The drawing methods take style
// numbers instead of style objects; a text style number is an index into the text style
// collection. The component owns its four style collections, while the look sits in plain public
// fields that can be changed directly. Handlers can step into the painting through events, and
// learn which item is drawn from fields shared by the whole component, so those must be set before
// an event fires.
class TControl;

// What the style component needs of a document: the width of its area (the document data implements it).
class TRFStyleDocument {
 public:
  virtual ~TRFStyleDocument() = default;
  virtual int GetAreaWidth() = 0;
};


enum TRFSelectionMode { rfsmChar, rfsmWord, rfsmParagraph };
// The names stand in the order of the enumerators, here and for the three enumerations below, so a
// new value needs its name at the same position.
QZ_ENUM_INFO(TRFSelectionMode, "rfsmChar", "rfsmWord", "rfsmParagraph")
enum TRFSelectionStyle { rfssItems, rfssLines };
QZ_ENUM_INFO(TRFSelectionStyle, "rfssItems", "rfssLines")
enum TRFFieldHighlightType { rffhNever, rffhCurrent, rffhAlways };
QZ_ENUM_INFO(TRFFieldHighlightType, "rffhNever", "rffhCurrent", "rffhAlways")
enum TRFSeqType { rfseqDecimal, rfseqLowerAlpha, rfseqUpperAlpha, rfseqLowerRoman, rfseqUpperRoman };
QZ_ENUM_INFO(TRFSeqType, "rfseqDecimal", "rfseqLowerAlpha", "rfseqUpperAlpha", "rfseqLowerRoman", "rfseqUpperRoman")

using TRFCodePage = Integer;
using TRFPageBreakType = Integer;  // 1: a hard page break

using TRFTextDrawStates = DWORD;
// Each state is a bit of its own, so states combine with | and are tested with &. For example,
// rftdsSelected with rftdsSpecialCharacters is 0x01 | 0x80 = 0x81, which equals neither of them.
constexpr TRFTextDrawStates rftdsSelected = 0x01, rftdsHover = 0x02, rftdsControlFocused = 0x40,
                            rftdsSpecialCharacters = 0x80;

using TRFCSSOptions = DWORD;
// Single bits as well: cssoDifferencesFromBase with cssoUTF8 gives 0x01 | 0x08 = 0x09.
constexpr TRFCSSOptions cssoDifferencesFromBase = 0x01, cssoNoLeftAlignment = 0x02, cssoNoDefaultSelectors = 0x04,
                        cssoUTF8 = 0x08, cssoSkipTextStyle0 = 0x10;

// Must stay the number under which RFLoadCursors registers the flip arrow, because
// LineSelectCursor starts with it.
constexpr TCursor crRVFlipArrow = 106;  // the cursor of line selection

using TRFApplyStyleEvent = TMethodEvent<void(TRFStyle* sender, TCanvas* canvas, int styleNo, bool& doDefault)>;
using TRFApplyStyleColorEvent =
    TMethodEvent<void(TRFStyle* sender, TCanvas* canvas, int styleNo, TRFTextDrawStates drawState, bool& doDefault)>;
using TRFDrawStyleTextEvent =
    TMethodEvent<void(TRFStyle* sender, const AnsiString& s, TCanvas* canvas, int styleNo, int spaceBefore, int left,
                      int top, int width, int height, TRFTextDrawStates drawState, bool& doDefault)>;
using TRFStyleHoverSensitiveEvent = TMethodEvent<void(TRFStyle* sender, int styleNo, bool& sensitive)>;
using TRFDrawTextBackEvent = TMethodEvent<void(TRFStyle* sender, TCanvas* canvas, int styleNo, int left, int top,
                                               int width, int height, TRFTextDrawStates drawState, bool& doDefault)>;
using TRFDrawCheckpointEvent = TMethodEvent<void(TRFStyle* sender, TCanvas* canvas, int x, int y, int itemNo,
                                                 int xShift, bool raiseEvent, TControl* control, bool& doDefault)>;
using TRFDrawPageBreakEvent = TMethodEvent<void(TRFStyle* sender, TCanvas* canvas, int y, int xShift,
                                                TRFPageBreakType pageBreakType, TControl* control, bool& doDefault)>;
using TRFDrawParaRectEvent =
    TMethodEvent<void(TRFStyle* sender, TCanvas* canvas, int paraNo, TRect rect, bool& doDefault)>;

class TRFStyle : public TComponent {
  QZ_CLASS(TRFStyle, TComponent)

 public:
  explicit TRFStyle(TComponent* owner);
  ~TRFStyle() override;

  // This getter and the three like it below lend a pointer: the component keeps ownership, so
  // callers must not delete the result. They are const, yet the collection they return can be
  // changed.
  TFontInfos* TextStyles() const { return textStyles_.get(); }
  void SetTextStyles(TFontInfos* value);
  TParaInfos* ParaStyles() const { return paraStyles_.get(); }
  void SetParaStyles(TParaInfos* value);
  TRFListInfos* ListStyles() const { return listStyles_.get(); }
  void SetListStyles(TRFListInfos* value);
  TRFStyleTemplateCollection* StyleTemplates() const { return styleTemplates_.get(); }
  void SetStyleTemplates(TRFStyleTemplateCollection* value);

  Integer SpacesInTab = 0;
  Integer DefTabWidth = 48;
  TCursor JumpCursor = crJump;
  TCursor LineSelectCursor = crRVFlipArrow;
  bool FullRedraw = false;
  bool UseSound = true;
  TColor Color = clWindow;
  TColor HoverColor = clNone;
  TColor CurrentItemColor = clNone;
  TColor SelColor = clHighlight;
  TColor SelTextColor = clHighlightText;
  // The inactive pair starts equal to the active pair, so both kinds of selection have the same
  // colours until one pair is changed.
  TColor InactiveSelColor = clHighlight;
  TColor InactiveSelTextColor = clHighlightText;
  TColor CheckpointColor = clGreen;
  TColor CheckpointEvColor = clLime;
  TColor PageBreakColor = clBtnShadow;
  TColor SoftPageBreakColor = clBtnFace;
  TColor LiveSpellingColor = clRed;
  TRFSelectionMode SelectionMode = rfsmWord;
  TRFSelectionStyle SelectionStyle = rfssItems;
  TColor FieldHighlightColor = clBtnFace;
  TRFFieldHighlightType FieldHighlightType = rffhCurrent;
  TRFSeqType FootnoteNumbering = rfseqDecimal;
  TRFSeqType EndnoteNumbering = rfseqLowerRoman;
  bool FootnotePageReset = true;
  // Style numbers count from 0, so -1 names no style.
  Integer DefUnicodeStyle = -1;
  TRFCodePage DefCodePage = 0;

  // Made on first read from the picture of a damaged image.
  TPicture* InvalidPicture();
  void SetInvalidPicture(TPicture* value);

  // The handlers in this group get doDefault by reference and can change it for the caller;
  // OnStyleHoverSensitive passes its answer back through sensitive in the same way.
  TRFApplyStyleEvent OnApplyStyle;
  TRFApplyStyleColorEvent OnApplyStyleColor;
  TRFDrawStyleTextEvent OnDrawStyleText;
  TRFStyleHoverSensitiveEvent OnStyleHoverSensitive;
  TRFDrawTextBackEvent OnDrawTextBack;
  TRFDrawCheckpointEvent OnDrawCheckpoint;
  TRFDrawPageBreakEvent OnDrawPageBreak;
  TRFDrawParaRectEvent OnDrawParaBack;

  // Where a drawing handler is: set before the events fire.
  int ItemNo = 0;
  // Some events, such as OnDrawStyleText, carry no item number or offset, so their handlers have
  // to read them here.
  int OffsetInItem = 0;
  // A plain pointer that does not own the document; it is null until set.
  TRFStyleDocument* RFData = nullptr;

  // A descendant overrides these three to have its own item classes used. During construction C++
  // still calls the versions of this class, so an override has no effect on a call made from the
  // TRFStyle constructor.
  virtual TClass GetTextStyleClass() { return TFontInfo::StaticClass(); }
  virtual TClass GetParaStyleClass() { return TParaInfo::StaticClass(); }
  virtual TClass GetListStyleClass() { return TRFListInfo::StaticClass(); }

  void ResetTextStyles();
  void ResetParaStyles();

  void ApplyStyle(TCanvas* canvas, int styleNo, TRFBiDiMode defBiDiMode, bool canUseCustomPPI, int subSuperHeight,
                  bool ignoreSubSuperScript);
  void ApplyStyleColor(TCanvas* canvas, int styleNo, TRFTextDrawStates drawState, bool printing, TRFColorMode colorMode);
  void DrawStyleText(const AnsiString& s, TCanvas* canvas, int itemNo, int offsetInItem, int styleNo,
                     TRFStyleDocument* rfData, int spaceBefore, int left, int top, int width, int height, int xShift,
                     TRFTextDrawStates drawState, bool printing, bool stretchToWidth, TRFColorMode colorMode,
                     TRFBiDiMode defBiDiMode, TCanvas* refCanvas);
  bool IsStyleHoverSensitive(int styleNo);
  void DrawTextBack(TCanvas* canvas, int itemNo, int styleNo, int left, int top, int width, int height,
                    TRFStyleDocument* rfData, TRFTextDrawStates drawState);
  void DrawCheckpoint(TCanvas* canvas, int x, int y, int areaLeft, int areaWidth, TRFStyleDocument* rfData, int itemNo,
                      int xShift, bool raiseEvent, TControl* control);
  // The area width comes from the document.
  void DrawPageBreak(TCanvas* canvas, int y, int xShift, TRFPageBreakType pageBreakType, TControl* control,
                     TRFStyleDocument* rfData, int itemNo);
  void DrawParaBack(TCanvas* canvas, int paraNo, const TRect& rect, bool printing, TRFColorMode colorMode);
  // A colour of clNone means "not set" and falls back to the component: with HoverColor at clBlue,
  // clNone gives clBlue and clRed stays clRed. If both are clNone the result is clNone too, so
  // callers must be ready for it.
  TColor GetHoverColor(TColor color) const { return color == clNone ? HoverColor : color; }
  // Looks the style up directly, with no range check here, so styleNo must be an existing text
  // style.
  TColor GetStyleHoverColor(int styleNo) { return GetHoverColor(textStyles_->GetItem(styleNo)->HoverColor); }

  // The answer comes back through tabX, leader and align; the other parameters are inputs.
  void FindNextTabStop(int paraNo, int x, const TRFScreenDeviceRes& res, int& tabX, AnsiString& leader,
                       TRFTabAlign& align, TRFBiDiMode biDiMode, int indentX, int rightX);
  void SaveCSSToStream(TStream* stream, TRFCSSOptions options);

  void Loaded() override;
  static void Publish(TPublisher<TRFStyle>& p);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Members are destroyed in reverse order of declaration, so unless the destructor body releases
  // them itself, the text styles outlive the other collections. Keep that in mind before
  // reordering these fields.
  TOwned<TFontInfos> textStyles_;
  TOwned<TParaInfos> paraStyles_;
  TOwned<TRFListInfos> listStyles_;
  TOwned<TRFStyleTemplateCollection> styleTemplates_;
  // Empty until the picture is first asked for, so read it through InvalidPicture() and not
  // directly.
  TOwned<TPicture> invalidPicture_;

  void SaveTextStylesCSS(TStream* stream, TRFCSSOptions options);
  void SaveParaStylesCSS(TStream* stream, TRFCSSOptions options);
};

// Registers the cursors of the engine (101 hand, 106 flip arrow) with the screen.
void RFLoadCursors();
// A 32 x 32 monochrome cursor from rows of "X" (black), "." (white) and " " (transparent).
HCURSOR RFMakeCursor(const std::array<const char*, 32>& rows, int hotX, int hotY);
// The picture shown for images that cannot be read: a 32 x 32 bitmap in 16 colours.
TBitmap* RFCreateBadPictureBitmap();

}  // namespace qz
