/*
 * Holds the text, paragraph, list and template styles of a document and uses them to set up
 * canvases, paint backgrounds and markers, find tab stops and write CSS. Callers pass style
 * numbers, which are indexes into the owned collections. Drawing requests go first to an event
 * handler, and the built-in drawing, where there is one, runs if the handler leaves doDefault
 * true. Some handlers get extra context through the ItemNo, RFData and OffsetInItem fields, set
 * just before the call. In the CSS output, style 0 usually serves as the base the other styles are
 * compared with.
 */
#include "richtext/model/RFStyle.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFUnicode.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/Format.h"

#include <array>

namespace qz {

// A 32 x 32 monochrome cursor from rows of "X" (black), "." (white) and " " (transparent).
HCURSOR RFMakeCursor(const std::array<const char*, 32>& rows, int hotX, int hotY) {
  // Both planes hold one bit per pixel, 4 bytes per row. AND 1 with XOR 0 keeps the screen pixel,
  // AND 0 with XOR 1 gives white, and 0 in both gives black, so "X" needs no code of its own.
  Byte andPlane[128], xorPlane[128];
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Arrays with fewer than 32 strings leave null pointers at the end; these rows, and the rest
      // of a short row, count as transparent.
      const std::string_view row = rows[static_cast<std::size_t>(y)] ? rows[static_cast<std::size_t>(y)] : "";
      const char c = x < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x)] : ' ';
      // The leftmost pixel is the highest bit: x = 10, y = 2 goes to byte 2 * 4 + 1 = 9 with bit
      // 0x80 >> 2 = 0x20.
      const int byte = y * 4 + x / 8;
      const Byte bit = static_cast<Byte>(0x80 >> (x % 8));
      // The planes start uninitialised, so each byte is cleared at its first pixel, before any bit
      // is set in it.
      if (x % 8 == 0) andPlane[byte] = xorPlane[byte] = 0;
      if (c == ' ') andPlane[byte] |= bit;
      if (c == '.') xorPlane[byte] |= bit;
    }
  }
  return CreateCursor(nullptr, hotX, hotY, 32, 32, andPlane, xorPlane);
}

namespace {

// A pointing hand.
HCURSOR JumpCursor() {
  static const std::array<const char*, 32> rows = {
      "     XX", "    X..X", "    X..X", "    X..X", "    X..XXX", "    X..X..XXX", " XX X..X..X..XX",
      "X..XX..X..X..X.X", "X...X........X.X", " X..X..........X", "  X.X..........X", "  X............X",
      "   X...........X", "   X..........X", "    X.........X", "    X........X", "     X.......X", "     XXXXXXXXX"};
  // The hot spot is the fingertip, column 5 of the top row.
  return RFMakeCursor(rows, 5, 0);
}

// An arrow pointing up and to the right (line selection).
HCURSOR FlipArrowCursor() {
  static const std::array<const char*, 32> rows = {
      "          X", "         XX", "        X.X", "       X..X", "      X...X", "     X....X", "    X.....X",
      "   X......X", "  X.......X", " X........X", "XXXXX..XXXX", "    X..X", "     X..X", "     X..X",
      "      X..X", "      X..X", "       XX"};
  // The hot spot is the arrow's tip, the single "X" at column 10 of the top row.
  return RFMakeCursor(rows, 10, 0);
}

// Gives the style's name as a CSS comment, or an empty string for a style that isn't Standard. The
// leading space lets callers append the result straight to a selector.
AnsiString StyleComment(TCustomRFInfo* s, bool utf8, unsigned codePage) {
  if (!s->Standard) return {};
  AnsiString name = utf8 ? AnsiString(RFAnsiToUtf8(codePage, s->StyleName)) : s->StyleName;
  return Format(" /* %s */", {name});
}

}  // namespace

// Runs from each TRFStyle constructor, so the cursors are registered before a style refers to them
// by number. Without a Screen it does nothing.
void RFLoadCursors() {
  if (!Screen) return;
  HCURSOR hand = LoadCursor(nullptr, MAKEINTRESOURCE(IDC_HAND));
  // The system's hand is preferred; the drawn one is made only when the system offers none.
  Screen->SetCursors(crJump, hand ? hand : JumpCursor());
  Screen->SetCursors(crRVFlipArrow, FlipArrowCursor());
}

// Draws the placeholder for a picture that can't be shown: a grey frame on white with a red cross.
// The caller owns the returned bitmap.
TBitmap* RFCreateBadPictureBitmap() {
  auto* b = new TBitmap;
  b->SetPixelFormat(pf4bit);
  b->SetSize(32, 32);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, 32, 32});
  c->Pen()->SetColor(clGray);
  c->Rectangle(0, 0, 32, 32);
  c->Pen()->SetColor(clRed);
  c->Pen()->SetWidth(3);
  c->MoveTo(7, 7);
  c->LineTo(25, 25);
  c->MoveTo(25, 7);
  c->LineTo(7, 25);
  return b;
}

// The collections must exist before the two Reset calls at the end, which fill them with the
// default styles.
TRFStyle::TRFStyle(TComponent* owner) : TComponent(owner) {
  RFLoadCursors();
  textStyles_.reset(new TFontInfos(GetTextStyleClass(), this));
  paraStyles_.reset(new TParaInfos(GetParaStyleClass(), this));
  listStyles_.reset(new TRFListInfos(GetListStyleClass(), this));
  styleTemplates_.reset(new TRFStyleTemplateCollection(this));
  ResetParaStyles();
  ResetTextStyles();
}

TRFStyle::~TRFStyle() = default;

void TRFStyle::Publish(TPublisher<TRFStyle>& p) {
  using T = TRFStyle;
  // Collections go through setters that copy the contents, so reading properties never replaces
  // the owned objects. The simple values bind directly to their fields.
  p.Object("TextStyles", &T::TextStyles, &T::SetTextStyles);
  p.Object("ParaStyles", &T::ParaStyles, &T::SetParaStyles);
  p.Object("ListStyles", &T::ListStyles, &T::SetListStyles);
  p.Integer("SpacesInTab", &T::SpacesInTab, &T::SpacesInTab).Default(0);
  p.Integer("DefTabWidth", &T::DefTabWidth, &T::DefTabWidth).Default(48);
  p.Integer("JumpCursor", &T::JumpCursor, &T::JumpCursor).Default(crJump);
  p.Integer("LineSelectCursor", &T::LineSelectCursor, &T::LineSelectCursor).Default(crRVFlipArrow);
  p.Bool("FullRedraw", &T::FullRedraw, &T::FullRedraw).Default(false);
  p.Bool("UseSound", &T::UseSound, &T::UseSound).Default(true);
  p.Integer("Color", &T::Color, &T::Color).Default(clWindow).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("HoverColor", &T::HoverColor, &T::HoverColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("CurrentItemColor", &T::CurrentItemColor, &T::CurrentItemColor).Default(clNone).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("SelColor", &T::SelColor, &T::SelColor).Default(clHighlight).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("SelTextColor", &T::SelTextColor, &T::SelTextColor).Default(clHighlightText).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("InactiveSelColor", &T::InactiveSelColor, &T::InactiveSelColor).Default(clHighlight).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("InactiveSelTextColor", &T::InactiveSelTextColor, &T::InactiveSelTextColor).Default(clHighlightText).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("CheckpointColor", &T::CheckpointColor, &T::CheckpointColor).Default(clGreen).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("CheckpointEvColor", &T::CheckpointEvColor, &T::CheckpointEvColor).Default(clLime).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("PageBreakColor", &T::PageBreakColor, &T::PageBreakColor).Default(clBtnShadow).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("SoftPageBreakColor", &T::SoftPageBreakColor, &T::SoftPageBreakColor).Default(clBtnFace).Idents(&ColorToIdent, &IdentToColor);
  p.Integer("LiveSpellingColor", &T::LiveSpellingColor, &T::LiveSpellingColor).Default(clRed).Idents(&ColorToIdent, &IdentToColor);
  p.Enum("SelectionMode", &T::SelectionMode, &T::SelectionMode).Default(rfsmWord);
  p.Enum("SelectionStyle", &T::SelectionStyle, &T::SelectionStyle).Default(rfssItems);
  p.Integer("FieldHighlightColor", &T::FieldHighlightColor, &T::FieldHighlightColor).Default(clBtnFace).Idents(&ColorToIdent, &IdentToColor);
  p.Enum("FieldHighlightType", &T::FieldHighlightType, &T::FieldHighlightType).Default(rffhCurrent);
  p.Enum("FootnoteNumbering", &T::FootnoteNumbering, &T::FootnoteNumbering).Default(rfseqDecimal);
  p.Enum("EndnoteNumbering", &T::EndnoteNumbering, &T::EndnoteNumbering).Default(rfseqLowerRoman);
  p.Bool("FootnotePageReset", &T::FootnotePageReset, &T::FootnotePageReset).Default(true);
  p.Integer("DefUnicodeStyle", &T::DefUnicodeStyle, &T::DefUnicodeStyle).Default(-1);
  p.Integer("DefCodePage", &T::DefCodePage, &T::DefCodePage).Default(0);
  p.Event("OnApplyStyle", &T::OnApplyStyle);
  p.Event("OnApplyStyleColor", &T::OnApplyStyleColor);
  p.Event("OnDrawStyleText", &T::OnDrawStyleText);
  p.Event("OnStyleHoverSensitive", &T::OnStyleHoverSensitive);
  p.Event("OnDrawTextBack", &T::OnDrawTextBack);
  p.Event("OnDrawCheckpoint", &T::OnDrawCheckpoint);
  p.Event("OnDrawPageBreak", &T::OnDrawPageBreak);
  p.Event("OnDrawParaBack", &T::OnDrawParaBack);
  p.Object("StyleTemplates", &T::StyleTemplates, &T::SetStyleTemplates);
}

// Copies the contents into the owned collection, so pointers to the collection itself stay valid
// and the caller keeps value. Passing the style's own collection changes nothing. The three
// setters below work the same way.
void TRFStyle::SetTextStyles(TFontInfos* value) {
  if (value != textStyles_.get()) textStyles_->Assign(value);
}
void TRFStyle::SetParaStyles(TParaInfos* value) {
  if (value != paraStyles_.get()) paraStyles_->Assign(value);
}
void TRFStyle::SetListStyles(TRFListInfos* value) {
  if (value != listStyles_.get()) listStyles_->Assign(value);
}
void TRFStyle::SetStyleTemplates(TRFStyleTemplateCollection* value) {
  if (value != styleTemplates_.get()) styleTemplates_->Assign(value);
}

// Creates the placeholder on first use. The style keeps ownership, and the pointer is good only
// until SetInvalidPicture drops the picture with null.
TPicture* TRFStyle::InvalidPicture() {
  if (!invalidPicture_) {
    invalidPicture_.reset(new TPicture);
    // The temporary bitmap is freed at the end of this block, so the picture can't go on using
    // this object.
    TOwned<TBitmap> bad(RFCreateBadPictureBitmap());
    invalidPicture_->SetGraphic(bad.get());
  }
  return invalidPicture_.get();
}

void TRFStyle::SetInvalidPicture(TPicture* value) {
  if (value == invalidPicture_.get()) return;
  if (!value) {
    // Null restores the default: the next InvalidPicture call builds the placeholder again.
    invalidPicture_.reset();
    return;
  }
  if (!invalidPicture_) invalidPicture_.reset(new TPicture);
  invalidPicture_->Assign(value);
}

// Discards the present text styles and adds six defaults, numbered 0 to 5 in table order. Text
// that refers to styles by number takes on whatever now stands at that index.
void TRFStyle::ResetTextStyles() {
  textStyles_->Clear();
  struct TDefault {
    const char* Name;
    TFontStyles Style;
    TColor Color;
    bool Jump;
  };
  static const TDefault defaults[] = {{"Normal text", {}, clWindowText, false}, {"Heading", {fsBold}, clBlue, false},
                                      {"Subheading", {fsBold}, clNavy, false},  {"Keywords", {fsItalic}, clMaroon, false},
                                      {"Jump 1", {fsUnderline}, clGreen, true}, {"Jump 2", {fsUnderline}, clGreen, true}};
  for (const TDefault& d : defaults) {
    TFontInfo* s = textStyles_->Add();
    s->StyleName = d.Name;
    s->Style = d.Style;
    s->Color = d.Color;
    if (d.Jump) {
      s->Jump = true;
      // Inside the class this name means the field, not the cursor-building function above. Its
      // value is copied, so later changes to the field don't reach these styles.
      s->JumpCursor = JumpCursor;
    }
  }
}

// Leaves two paragraph styles: 0 with the settings a new item has, and 1 centred.
void TRFStyle::ResetParaStyles() {
  paraStyles_->Clear();
  paraStyles_->Add();
  TParaInfo* centered = paraStyles_->Add();
  centered->StyleName = "Centered";
  centered->Alignment = rfaCenter;
}

void TRFStyle::Loaded() {
  TComponent::Loaded();
  // Done after loading, when the templates that refer to one another have all been read.
  styleTemplates_->UpdateParentReferences();
}

// When an image list is being removed, the list styles must let go of it, or they would keep a
// pointer to a destroyed component. Other components fail the cast and are ignored.
void TRFStyle::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove)
    if (auto* images = dynamic_cast<TImageList*>(component)) listStyles_->RemoveImageList(images);
}

// A handler that clears doDefault takes over completely: the text style is then not even looked
// up. Font setup happens here, while ApplyStyleColor handles the colours separately.
void TRFStyle::ApplyStyle(TCanvas* canvas, int styleNo, TRFBiDiMode defBiDiMode, bool canUseCustomPPI,
                          int subSuperHeight, bool ignoreSubSuperScript) {
  bool doDefault = true;
  if (OnApplyStyle) OnApplyStyle(this, canvas, styleNo, doDefault);
  if (doDefault)
    textStyles_->GetItem(styleNo)->ApplyToCanvas(canvas, defBiDiMode, canUseCustomPPI, subSuperHeight, ignoreSubSuperScript);
}

void TRFStyle::ApplyStyleColor(TCanvas* canvas, int styleNo, TRFTextDrawStates drawState, bool printing,
                               TRFColorMode colorMode) {
  bool doDefault = true;
  if (OnApplyStyleColor) OnApplyStyleColor(this, canvas, styleNo, drawState, doDefault);
  if (doDefault) textStyles_->GetItem(styleNo)->ApplyColor(canvas, this, colorMode, printing, drawState);
}

void TRFStyle::DrawStyleText(const AnsiString& s, TCanvas* canvas, int itemNo, int offsetInItem, int styleNo,
                             TRFStyleDocument* rfData, int spaceBefore, int left, int top, int width, int height,
                             int xShift, TRFTextDrawStates drawState, bool printing, bool stretchToWidth,
                             TRFColorMode colorMode, TRFBiDiMode defBiDiMode, TCanvas* refCanvas) {
  bool doDefault = true;
  if (OnDrawStyleText) {
    // The event has no parameters for these values, so the handler reads them from the fields.
    // They are set only when a handler exists and keep their values after the call.
    ItemNo = itemNo;
    RFData = rfData;
    OffsetInItem = offsetInItem;
    OnDrawStyleText(this, s, canvas, styleNo, spaceBefore, left, top, width, height, drawState, doDefault);
  }
  if (doDefault)
    textStyles_->GetItem(styleNo)->Draw(s, canvas, styleNo, spaceBefore, left, top, width, height, xShift, this,
                                        drawState, printing, stretchToWidth, colorMode, defBiDiMode, refCanvas);
}

// Tells whether text of this style looks different under the mouse. The hover background is
// compared with the normal one, not with clNone: a yellow background with a hover background of
// clNone counts as a change. The handler receives the computed answer and can turn it either way.
bool TRFStyle::IsStyleHoverSensitive(int styleNo) {
  TFontInfo* s = textStyles_->GetItem(styleNo);
  bool sensitive = GetStyleHoverColor(styleNo) != clNone || s->HoverBackColor != s->BackColor ||
                   s->HoverUnderlineColor != clNone || !s->HoverEffects.Empty();
  if (OnStyleHoverSensitive) OnStyleHoverSensitive(this, styleNo, sensitive);
  return sensitive;
}

// There is no built-in drawing here; only a handler paints. The context fields are set even
// without one.
void TRFStyle::DrawTextBack(TCanvas* canvas, int itemNo, int styleNo, int left, int top, int width, int height,
                            TRFStyleDocument* rfData, TRFTextDrawStates drawState) {
  ItemNo = itemNo;
  RFData = rfData;
  bool doDefault = true;
  if (OnDrawTextBack) OnDrawTextBack(this, canvas, styleNo, left, top, width, height, drawState, doDefault);
}

void TRFStyle::DrawCheckpoint(TCanvas* canvas, int x, int y, int areaLeft, int areaWidth, TRFStyleDocument* rfData,
                              int itemNo, int xShift, bool raiseEvent, TControl* control) {
  bool doDefault = true;
  if (OnDrawCheckpoint) {
    RFData = rfData;
    ItemNo = itemNo;
    OnDrawCheckpoint(this, canvas, x, y, itemNo, xShift, raiseEvent, control, doDefault);
  }
  if (!doDefault) return;
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetColor(raiseEvent ? CheckpointEvColor : CheckpointColor);
  // A clear brush leaves the circle unfilled and the gaps of the dotted line transparent.
  canvas->Brush()->SetStyle(bsClear);
  // An item number of -1 means there is no item to mark, so only the line is drawn.
  if (itemNo != -1) {
    canvas->Pen()->SetStyle(psSolid);
    canvas->Ellipse(x - 2, y - 2, x + 2, y + 2);
  }
  canvas->Pen()->SetStyle(psDot);
  // The line spans the area moved by the horizontal scroll: areaLeft 5, areaWidth 300 and xShift
  // 20 give -15 to 285.
  canvas->MoveTo(areaLeft - xShift, y);
  canvas->LineTo(areaLeft + areaWidth - xShift, y);
  // The pen goes back to solid so that later drawing on this canvas isn't dotted.
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsClear);
}

void TRFStyle::DrawPageBreak(TCanvas* canvas, int y, int xShift, TRFPageBreakType pageBreakType, TControl* control,
                             TRFStyleDocument* rfData, int itemNo) {
  bool doDefault = true;
  if (OnDrawPageBreak) {
    RFData = rfData;
    ItemNo = itemNo;
    OnDrawPageBreak(this, canvas, y, xShift, pageBreakType, control, doDefault);
  }
  if (!doDefault) return;
  // Leaves 8 pixels at the right for the folded corner. With an area width of 400 and xShift 50,
  // the line runs from -50 to 342 and the corner reaches 350. The built-in drawing needs a
  // non-null rfData.
  const int e = rfData->GetAreaWidth() - xShift - 8;
  canvas->Pen()->SetColor(pageBreakType == 1 ? PageBreakColor : SoftPageBreakColor);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  canvas->MoveTo(-xShift, y);
  canvas->LineTo(e, y);
  canvas->Brush()->SetColor(clWindow);
  canvas->Brush()->SetStyle(bsSolid);
  const TPoint corner[] = {{e, y}, {e + 8, y + 8}, {e, y + 8}};
  canvas->Polygon(corner);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsClear);
}

void TRFStyle::DrawParaBack(TCanvas* canvas, int paraNo, const TRect& rect, bool printing, TRFColorMode colorMode) {
  bool doDefault = true;
  if (OnDrawParaBack) OnDrawParaBack(this, canvas, paraNo, rect, doDefault);
  if (doDefault) paraStyles_->GetItem(paraNo)->Background()->Draw(rect, canvas, colorMode);
}

// Finds the first stop beyond x among the paragraph's tabs, the indent, which acts as an extra
// stop, and finally a grid of default tabs. The tabs must be in ascending order, since the first
// match ends the search. Inside, positions are relative to the left margin, which is added back to
// tabX.
void TRFStyle::FindNextTabStop(int paraNo, int x, const TRFScreenDeviceRes& res, int& tabX, AnsiString& leader,
                               TRFTabAlign& align, TRFBiDiMode biDiMode, int indentX, int rightX) {
  TParaInfo* para = paraStyles_->GetItem(paraNo);
  if (biDiMode == rfbdUnspecified) biDiMode = para->BiDiMode;
  const int lm = res.LeftMargin;
  x -= lm;
  int s;
  if (biDiMode == rfbdRightToLeft) {
    // Right-to-left text is shifted so that rightX serves as the indent stop; the last line of the
    // method undoes the shift. With no margin or tabs, rightX 30, indentX 10 and a grid of 48, x =
    // 50 becomes 70, the next stop is 96, and tabX returns as 76.
    x += rightX - indentX;
    s = rightX;
  } else {
    s = indentX;
  }
  auto indentStop = [&] {
    tabX = lm + s;
    leader.clear();
    align = rftaLeft;
  };
  bool found = false;
  TRFTabInfos* tabs = para->Tabs();
  int lastT = 0;
  for (int i = 0; i < tabs->Count() && !found; ++i) {
    TRFTabInfo* tab = tabs->GetItem(i);
    const int t = RFScreenToDeviceX(tab->Position(), res);
    lastT = t;
    // The indent wins only if it lies beyond x and before this tab. With an indent of 40 and x =
    // 10, a tab at 100 yields 40, but a tab at 20, or at exactly 40, is taken itself with its
    // leader and alignment.
    if (s > x && t > s) {
      indentStop();
      found = true;
    } else if (t > x) {
      tabX = t + lm;
      leader = tab->Leader;
      align = tab->Align;
      found = true;
    }
  }
  if (!found) {
    // All tabs are behind x, yet the indent may still be ahead: a tab at 20, x = 30 and an indent
    // of 40 give 40.
    if (s > x && (tabs->Count() == 0 || s > lastT)) {
      indentStop();
    } else {
      // The width is a divisor below, so a DefTabWidth of 0 or less is taken as 1 before scaling.
      const int w = RFScreenToDeviceX(DefTabWidth > 0 ? DefTabWidth : 1, res);
      // Rounds up to the next multiple of w strictly beyond x: with w = 48, both x = 96 and x =
      // 100 give 144, so a tab at a grid position still advances.
      tabX = ((x + w) / w) * w + lm;
      leader.clear();
      align = rftaLeft;
    }
  }
  if (biDiMode == rfbdRightToLeft) tabX = tabX - rightX + indentX;
}

void TRFStyle::SaveTextStylesCSS(TStream* stream, TRFCSSOptions options) {
  const bool utf8 = options & cssoUTF8;
  TFontInfo* first = textStyles_->GetItem(0);
  // Style 0 can stand for the whole page only if it is no link and has no background, which would
  // otherwise spread over the body. If it doesn't qualify, it gets a span rule like the others. At
  // least one text style must exist.
  const bool bodyStyle = !first->Jump && first->BackColor == clNone && !(options & cssoNoDefaultSelectors);
  for (int i = (options & cssoSkipTextStyle0) ? 1 : 0; i < textStyles_->Count(); ++i) {
    TFontInfo* s = textStyles_->GetItem(i);
    AnsiString comment = StyleComment(s, utf8, static_cast<unsigned>(DefCodePage));
    // Links need a selector for the anchor as well as the span: style 4 gives "a.rfts4,
    // span.rfts4".
    if (i == 0 && bodyStyle) RFWriteCSSLine(stream, "body, table" + comment);
    else if (s->Jump) RFWriteCSSLine(stream, Format("a.rfts%d, span.rfts%d%s", {i, i, comment}));
    else RFWriteCSSLine(stream, Format("span.rfts%d%s", {i, comment}));
    TFontInfo* base = nullptr;
    // The base decides which properties can be left out. An explicit base style counts only when
    // the option asks for it and its index is valid; otherwise style 0 serves, provided it was
    // suitable as the body rule. With a null base there is nothing to compare with.
    if ((options & cssoDifferencesFromBase) && s->BaseStyleNo >= 0 && s->BaseStyleNo < textStyles_->Count())
      base = textStyles_->GetItem(s->BaseStyleNo);
    else if (i > 0 && bodyStyle)
      base = first;
    RFWriteCSSLine(stream, "{");
    s->SaveCSSToStream(stream, base, true, utf8);
    RFWriteCSSLine(stream, "}");
    const TColor hover = GetHoverColor(s->HoverColor);
    if (!s->Jump || (hover == clNone && s->HoverBackColor == clNone && s->HoverEffects.Empty())) continue;
    // A base that is no link has no hover rule of its own, so the hover colours set here are
    // written in full. Against a link base only differing colours are written.
    const bool plainBase = !base || !base->Jump;
    RFWriteCSS(stream, Format("a.rfts%d:hover {", {i}));
    if ((plainBase && hover != clNone) || (!plainBase && GetHoverColor(base->HoverColor) != hover))
      RFWriteCSS(stream, Format(" color: %s;", {RFColorToHtml(hover)}));
    if ((plainBase && s->HoverBackColor != clNone) || (!plainBase && base->HoverBackColor != s->HoverBackColor))
      RFWriteCSS(stream, Format(" background-color: %s;", {RFColorToHtml(s->HoverBackColor)}));
    const bool hoverUnderline = s->HoverEffects.Contains(rfheUnderline);
    AnsiString decoration = s->GetCSSTextDecoration(true);
    // Also entered when the base underlines on hover and this style doesn't, so that the base's
    // underline can be overridden.
    if (((plainBase && hoverUnderline) || (base && base->HoverEffects.Contains(rfheUnderline) != hoverUnderline)) &&
        !decoration.empty())
      RFWriteCSS(stream, Format(" text-decoration: %s;", {decoration}));
    AnsiString underline = s->GetCSSUnderline(true);
    // An underline colour matters only if a line is there, either permanently or on hover.
    if ((s->Underlined() || hoverUnderline) && s->HoverUnderlineColor != clNone && !underline.empty())
      RFWriteCSS(stream, " " + underline + ";");
    RFWriteCSSLine(stream, " }");
  }
}

// Works like the text styles, but style 0 becomes the "p,ul,ol" rule whenever default selectors
// are allowed, whatever its properties. The UTF-8 option affects only the style names in the
// comments.
void TRFStyle::SaveParaStylesCSS(TStream* stream, TRFCSSOptions options) {
  const bool utf8 = options & cssoUTF8;
  const bool defaultSelectors = !(options & cssoNoDefaultSelectors);
  for (int i = 0; i < paraStyles_->Count(); ++i) {
    TParaInfo* s = paraStyles_->GetItem(i);
    AnsiString comment = StyleComment(s, utf8, static_cast<unsigned>(DefCodePage));
    if (i == 0 && defaultSelectors) RFWriteCSSLine(stream, "p,ul,ol" + comment);
    else RFWriteCSSLine(stream, Format(".rfps%d%s", {i, comment}));
    TParaInfo* base = nullptr;
    if ((options & cssoDifferencesFromBase) && s->BaseStyleNo >= 0 && s->BaseStyleNo < paraStyles_->Count())
      base = paraStyles_->GetItem(s->BaseStyleNo);
    else if (i > 0 && defaultSelectors)
      base = paraStyles_->GetItem(0);
    RFWriteCSSLine(stream, "{");
    s->SaveCSSToStream(stream, base, true, options & cssoNoLeftAlignment, false);
    RFWriteCSSLine(stream, "}");
  }
}

// Writes the complete sheet, text styles before paragraph styles. Horizontal rules take the colour
// of text style 0, even when the options skip that style's own rule.
void TRFStyle::SaveCSSToStream(TStream* stream, TRFCSSOptions options) {
  RFWriteCSSLine(stream, "/* ========== Text Styles ========== */");
  RFWriteCSSLine(stream, "hr { color: " + RFColorToHtml(textStyles_->GetItem(0)->Color) + "}");
  SaveTextStylesCSS(stream, options);
  RFWriteCSSLine(stream, "/* ========== Para Styles ========== */");
  SaveParaStylesCSS(stream, options);
}

}  // namespace qz
