#include "richtext/model/RFHTMLExport.h"

#include "richtext/model/RFBackground.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

bool RFHTMLUseParagraphTags = false;

namespace {

// A code page as such: the system's for 0, the OEM's for 1, the Mac's for 2.
unsigned ActualCodePage(unsigned codePage) {
  switch (codePage) {
    case CP_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    case CP_MACCP: return 10000;
    default: return codePage;
  }
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

}  // namespace

unsigned RFHTMLFileCodePage(TRFStyle* style) {
  if (!style) return GetACP();
  const Byte charset =
      style->TextStyles()->Count() > 0 ? style->TextStyles()->GetItem(0)->Charset : static_cast<Byte>(DEFAULT_CHARSET);
  return ActualCodePage(charset == DEFAULT_CHARSET ? static_cast<unsigned>(style->DefCodePage) : RFCharsetToCodePage(charset));
}

AnsiString RFWideForHTML(std::u16string_view text, TRFHTMLSaveOptions options, TRFStyle* style) {
  if (options & rfsoUTF8) return RFWideStringToUtf8(text);
  const unsigned codePage = RFHTMLFileCodePage(style);
  if (RFTextFitsCodePage(codePage, text)) return RFRawUnicodeToAnsi(codePage, RFWideStringToRawUnicode(text));
  AnsiString s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    const std::u16string_view c = text.substr(i, pair ? 2 : 1);
    if (RFTextFitsCodePage(codePage, c)) s += RFRawUnicodeToAnsi(codePage, RFWideStringToRawUnicode(c));
    else s += Format("&#%d;", {static_cast<Integer>(pair ? 0x10000 + ((c[0] - 0xD800) << 10) + (c[1] - 0xDC00) : c[0])});
    if (pair) ++i;
  }
  return s;
}

AnsiString RFCodePageTextForHTML(std::string_view text, unsigned codePage, TRFHTMLSaveOptions options, TRFStyle* style) {
  if (options & rfsoUTF8) return RFAnsiToUtf8(codePage, text);
  if (IsAscii(text) || ActualCodePage(codePage) == RFHTMLFileCodePage(style)) return AnsiString(text);
  return RFWideForHTML(RFRawUnicodeToWideString(RFAnsiToRawUnicode(codePage, text)), options, style);
}

AnsiString RFTextForHTML(std::string_view text, TRFHTMLSaveOptions options, TRFStyle* style) {
  return RFCodePageTextForHTML(text, style ? static_cast<unsigned>(style->DefCodePage) : CP_ACP, options, style);
}

AnsiString RFEscapeHTMLAttribute(std::string_view text, bool quotes) {
  AnsiString s;
  for (char c : text) {
    switch (c) {
      case '&': s += "&amp;"; break;
      case '<': s += "&lt;"; break;
      case '>': s += "&gt;"; break;
      case '"': s += quotes ? "&quot;" : "\""; break;
      default: s += c;
    }
  }
  return s;
}

AnsiString RFSavePictureForHTMLFile(TCustomRFData* document, TGraphic* graphic, TColor backColor,
                                    const TRFHTMLSaveContext& context) {
  int scratch = 0;
  AnsiString location;
  document->SavePictureForHTML(dynamic_cast<TJPEGImage*>(graphic) ? 1 : 0, context.ImagesPrefix, location, graphic,
                               backColor, false, context.ImageCounter ? *context.ImageCounter : scratch,
                               context.Path);
  return StringReplace(location, "\\", "/", rfReplaceAll);
}

AnsiString RFSaveBulletForHTML(TCustomRFData* document, TImageList* list, int index, TGraphic* graphic,
                               TColor backColor, const TRFHTMLSaveContext& context) {
  TRFList* saved = context.SavedPictures;
  for (int i = 0; saved && i < saved->Count(); ++i) {
    auto* info = static_cast<TRFHTMLBulletInfo*>(saved->Get(i));
    if (info->SourceList == list && info->SourceIndex == index && info->SourcePicture == graphic &&
        info->FillColor == backColor)
      return info->Location;
  }
  TBitmap bitmap;
  bitmap.SetSize(list ? list->Width() : graphic->Width(), list ? list->Height() : graphic->Height());
  bitmap.SetPixelFormat(pf24bit);
  TCanvas* canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(backColor == clNone ? clWhite : backColor);
  canvas->Pen()->SetColor(backColor == clNone ? clWhite : backColor);
  canvas->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
  if (list) list->Draw(canvas, 0, 0, index);
  else canvas->Draw(0, 0, graphic);
  const AnsiString location = RFSavePictureForHTMLFile(document, &bitmap, backColor, context);
  if (saved) {
    auto* info = new TRFHTMLBulletInfo;
    info->Location = location;
    info->FillColor = backColor;
    info->SourceList = list;
    info->SourceIndex = index;
    info->SourcePicture = graphic;
    saved->Add(info);
  }
  return location;
}

namespace {

constexpr const char* CrLf = "\r\n";

// The HTML name of a code page, through the character set that has it; empty when none has.
AnsiString CodePageHtmlCharset(unsigned codePage) {
  for (int charset = 0; charset < 256; ++charset)
    if (ActualCodePage(RFCharsetToCodePage(static_cast<Byte>(charset))) == codePage)
      if (AnsiString name = RFCharsetToHtmlCharset(static_cast<Byte>(charset)); !name.empty()) return name;
  return {};
}

TRFHTMLBaseFont BaseFontOf(const TCustomRFFontInfo& font) {
  return TRFHTMLBaseFont{font.FontName, font.Size, font.Color, font.Style};
}

// The settings of the style-sheet flavour.
struct TCSSSettings {
  std::string_view ExternalCSS, ExtraStyles;
  AnsiString CheckpointPrefix = "RichFlowCheckpoint";
};

// One pass of the font-tag flavour, or of the style-sheet flavour (css), over a document.
class THTMLWriter {
 public:
  THTMLWriter(TCustomRFData* document, TStream* stream, std::string_view path, std::string_view imagesPrefix,
              TRFHTMLSaveOptions options, const TCSSSettings* css = nullptr)
      : doc_(document), stream_(stream), path_(path), style_(document->GetRFStyle()), options_(options), css_(css) {
    context_.Path = path;
    context_.ImagesPrefix = imagesPrefix;
    context_.ImageCounter = &imageCounter_;
    context_.SavedPictures = &savedPictures_;
  }
  // The writer of a note's text: the body only, with the outer output's picture files.
  THTMLWriter(TCustomRFData* document, const THTMLWriter& outer)
      : THTMLWriter(document, outer.stream_, outer.path_, outer.context_.ImagesPrefix,
                    (outer.options_ | rfsoOnlyBody) & ~(rfsoOnlyHead | rfsoOnlyTail), outer.css_) {
    context_.ImageCounter = outer.context_.ImageCounter;
    context_.SavedPictures = outer.context_.SavedPictures;
  }

  void Head(const AnsiString& title, TColor color, int left, int top, int right, int bottom) {
    const AnsiString charset = Charset();
    if (options_ & rfsoXHTML) {
      Write("<?xml version=\"1.0\"");
      if (!charset.empty()) Write(Format(" encoding=\"%s\"", {charset}));
      Write("?>");
      Write(CrLf);
    }
    Write("<html><head>");
    CharsetMeta();
    Write("<title>" + Html(RFEscapeHTMLAttribute(title, false)) + "</title>" + CrLf);
    Extra(0, false);
    Write(AnsiString("</head>") + CrLf + "<body");
    if (color != clNone) Write(" bgcolor=" + RFColorToHtml(color, true));
    const AnsiString picture = BackgroundPicture(color);
    if (!picture.empty()) {
      Write(" background=\"" + Html(RFEscapeHTMLAttribute(picture, true)) + "\"");
      if (background_->Style != bsTiledAndScrolled) Write(" bgproperties=" + RFStrToHtmlAttr("fixed", options_));
    }
    Extra(1, true);
    Write(Format(" leftmargin=%s topmargin=%s rightmargin=%s bottommargin=%s>",
                 {RFIntToHtmlAttr(left, options_), RFIntToHtmlAttr(top, options_), RFIntToHtmlAttr(right, options_),
                  RFIntToHtmlAttr(bottom, options_)}) +
          CrLf);
    Extra(2, false);
  }

  TRFBackground* background_ = nullptr;

  void CSSHead(const AnsiString& title, TColor color, int left, int top, int right, int bottom) {
    const bool xhtml = options_ & rfsoXHTML;
    if (xhtml) {
      const AnsiString charset = Charset();
      Write("<?xml version=\"1.0\"");
      if (!charset.empty()) Write(Format(" encoding=\"%s\"", {charset}));
      Write(AnsiString("?>") + CrLf);
      Write(AnsiString("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                       "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">") + CrLf +
            "<html xmlns=\"http://www.w3.org/1999/xhtml\">" + CrLf);
    } else {
      Write(AnsiString("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">") + CrLf + "<html>");
    }
    Write("<head>");
    CharsetMeta();
    Write("<title>" + Html(RFEscapeHTMLAttribute(title, false)) + "</title>" + CrLf);
    Write(Format("<meta http-equiv=\"Content-Style-Type\" content=\"text/css\"%s>", {RFEmptyTagEnd(options_)}) + CrLf);
    Write(AnsiString("<style type=\"text/css\">") + (xhtml ? "" : "<!--") + CrLf);
    Write(AnsiString("body {") + CrLf + Format("  margin: %dpx %dpx %dpx %dpx;", {top, right, bottom, left}) + CrLf);
    if (color != clNone) Write("  background-color: " + RFColorToHtml(color) + ";" + CrLf);
    const AnsiString picture = BackgroundPicture(color);
    if (!picture.empty()) BackgroundCSS(picture);
    Write(AnsiString("}") + CrLf);
    const bool inlineCSS = options_ & rfsoInlineCSS;
    if (css_->ExternalCSS.empty() && !inlineCSS)
      style_->SaveCSSToStream(stream_, (options_ & rfsoStyle0Classes ? cssoNoDefaultSelectors : 0) |
                                           (options_ & rfsoUTF8 ? cssoUTF8 : 0) |
                                           (options_ & rfsoNoStyle0Tags ? cssoSkipTextStyle0 : 0));
    if (!css_->ExtraStyles.empty()) Write(Html(css_->ExtraStyles) + CrLf);
    Write(AnsiString(xhtml ? "" : "-->") + "</style>" + CrLf);
    if (!css_->ExternalCSS.empty() && !inlineCSS)
      Write("<link type=\"text/css\" href=\"" + Html(RFEscapeHTMLAttribute(css_->ExternalCSS, true)) +
            "\" rel=\"stylesheet\"" + RFEmptyTagEnd(options_) + ">" + CrLf);
    Extra(0, false);
    Write(AnsiString("</head>") + CrLf + "<body");
    Extra(1, true);
    Write(AnsiString(">") + CrLf);
    Extra(2, false);
  }

  void BackgroundCSS(const AnsiString& picture) {
    struct Placement {
      const char *repeat, *attachment, *position;
    };
    static const Placement placements[] = {
        {"", "", ""},                                   {"no-repeat", "fixed", "center center"},
        {"repeat", "fixed", ""},                        {"repeat", "scroll", ""},
        {"no-repeat", "fixed", "center center"},        {"no-repeat", "fixed", "top left"},
        {"no-repeat", "fixed", "top right"},            {"no-repeat", "fixed", "bottom left"},
        {"no-repeat", "fixed", "bottom right"}};
    const Placement& p = placements[std::min<int>(background_->Style, bsBottomRight)];
    // character references do not hold in a style sheet; CSS escapes do, in any encoding
    Write("  background-image: url(\"" + (options_ & rfsoUTF8 ? Html(picture) : RFCSSEscapedText(picture)) + "\");" + CrLf);
    Write(AnsiString("  background-repeat: ") + p.repeat + ";" + CrLf);
    Write(AnsiString("  background-attachment: ") + p.attachment + ";" + CrLf);
    if (*p.position) Write(AnsiString("  background-position: ") + p.position + ";" + CrLf);
  }

  void CSSBody() {
    const TFontInfo* style0 = style_->TextStyles()->GetItem(0);
    plain0_ = style_->TextStyles()->Count() > 0 && !style0->Jump && style0->BackColor == clNone &&
              !(options_ & rfsoStyle0Classes);
    for (int i = 0; i < doc_->ItemCount(); ++i) CSSItem(i);
    if (itemOpen_) CloseListItem(doc_->ItemCount());
    CloseLists();
    if (paraOpen_) CloseCSSParagraph(doc_->ItemCount());
    if (doc_->PendingCheckpoint) Anchor(*doc_->PendingCheckpoint, false);
    if ((doc_->GetDocumentFlags() & dfMainData) && !dynamic_cast<TRFNoteData*>(doc_)) {
      Notes(TRFFootnoteItemInfo::StaticClass());
      Notes(TRFEndnoteItemInfo::StaticClass());
    }
  }

  void CSSTail() {
    Write(CrLf);
    Tail();
  }

  TColor CurrentBackColor() const { return backColor_; }
  // The document colour, which paragraphs without a colour of their own show, and the present colour.
  void SetColors(TColor document, TColor current) {
    docColor_ = document;
    backColor_ = current;
  }

  void Body() {
    if (css_) return CSSBody();
    TFontInfo* style0 = style_->TextStyles()->GetItem(0);
    if (!(options_ & rfsoNoStyle0Tags)) Write(SystemText(RFFontTagOpen(*style0, BaseFontOf(*style0), false, options_)) + CrLf);
    for (int i = 0; i < doc_->ItemCount(); ++i) Item(i);
    if (itemOpen_) CloseListItem(doc_->ItemCount());
    CloseLists();
    if (paraOpen_) CloseParagraph(doc_->ItemCount());
    if (!(options_ & rfsoNoStyle0Tags)) Write(SystemText(RFFontTagClose(*style0, BaseFontOf(*style0), false)) + CrLf);
    if (doc_->PendingCheckpoint) Anchor(*doc_->PendingCheckpoint, false);
    if ((doc_->GetDocumentFlags() & dfMainData) && !dynamic_cast<TRFNoteData*>(doc_)) {
      Notes(TRFFootnoteItemInfo::StaticClass());
      Notes(TRFEndnoteItemInfo::StaticClass());
    }
  }

  // The notes of the kind after a short rule, each after the anchor its number links to.
  void Notes(TClass noteClass) {
    TCustomRFNoteItemInfo* note = RFFindNoteAfter(doc_, nullptr, noteClass);
    if (!note) return;
    const AnsiString color = css_ || (options_ & rfsoPageBreaks) ? "style= \"color : " + RFColorToHtml(0xC0C0C0) + "\""
                                                       : "color=" + RFColorToHtml(0xC0C0C0, true);
    Write(Format("<hr %s %s width=\"30%%\" align=\"left\" size=\"2\" %s>",
                 {RFHtmlBoolAttr("noshade", options_), color, RFEmptyTagEnd(options_)}) +
          CrLf);
    for (; note; note = RFFindNoteAfter(doc_, note, noteClass)) {
      note->GetIndexInList(doc_->GetSeqList(false));
      AnchorTag(note->GetHTMLNoteAnchor());
      THTMLWriter text(note->NoteDocument.get(), *this);
      text.SetColors(docColor_, backColor_);
      text.Body();
    }
  }

  void Tail() {
    Extra(3, false);
    Write(AnsiString("</body></html>") + CrLf);
  }

 private:
  void Write(std::string_view text) { RFWriteString(stream_, text); }
  AnsiString Html(std::string_view text) const { return RFTextForHTML(text, options_, style_); }
  // Font tags hold names in the system code page.
  AnsiString SystemText(std::string_view text) const { return RFCodePageTextForHTML(text, CP_ACP, options_, style_); }
  // A bookmark's name or target: Windows-1252, a character it lacks as the percent escapes of its UTF-8.
  AnsiString Name(std::string_view name) const {
    return RFWideForHTML(RFPercentEscapedToWide(RFEscapeHTMLAttribute(name, true)), options_, style_);
  }
  // An anchor: XHTML names it by id, HTML by name.
  void AnchorTag(std::string_view name) {
    Write(AnsiString(options_ & rfsoXHTML ? "<a id=\"" : "<a name=\"") + Name(name) + "\"></a>");
  }

  void CharsetMeta() {
    const AnsiString charset = Charset();
    if (charset.empty()) return;
    Write(Format("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%s\"%s>",
                 {charset, RFEmptyTagEnd(options_)}) +
          CrLf);
  }

  // The location of the background picture, saved as a file unless the application gives one; empty when
  // there is none.
  AnsiString BackgroundPicture(TColor color) {
    if (!background_ || background_->Style == bsNoBitmap || !background_->GetImage() || background_->GetImage()->Empty())
      return {};
    AnsiString location;
    bool doDefault = true;
    doc_->HTMLSaveImage(-1, location, doDefault);
    if (doDefault) location = RFSavePictureForHTMLFile(doc_, background_->GetImage(), color, context_);
    return location;
  }

  // The name of the encoding the file is written in: UTF-8, or the code page of text style 0.
  AnsiString Charset() const { return options_ & rfsoUTF8 ? AnsiString("UTF-8") : CodePageHtmlCharset(FileCodePage()); }

  // The code page of the file's 8-bit text (without UTF-8).
  unsigned FileCodePage() const { return RFHTMLFileCodePage(style_); }

  void Extra(int area, bool leadingSpace) {
    AnsiString code;
    doc_->SaveHTMLExtra(area, css_ != nullptr, code);
    if (code.empty()) return;
    if (leadingSpace) Write(" ");
    Write(Html(code));
  }

  void ParaCode(int itemNo, bool start) {
    AnsiString code;
    doc_->GetParaHTMLCode(itemNo, start, css_ != nullptr, code);
    Write(Html(code));
  }

  AnsiString ParaOpenTag(const TCustomRFItemInfo& item) const {
    const TParaInfo* para = style_->ParaStyles()->GetItem(item.ParaNo);
    AnsiString tag = RFHTMLUseParagraphTags ? "<p" : "<div";
    static const char* const aligns[] = {"", "right", "center", "justify"};
    if (para->Alignment != rfaLeft) tag += " align=" + RFStrToHtmlAttr(aligns[para->Alignment], options_);
    if (para->BiDiMode == rfbdLeftToRight) tag += " dir=" + RFStrToHtmlAttr("LTR", options_);
    if (para->BiDiMode == rfbdRightToLeft) tag += " dir=" + RFStrToHtmlAttr("RTL", options_);
    if ((options_ & rfsoPageBreaks) && item.GetNewPageBefore()) tag += " style=\"page-break-before: always;\"";
    return tag + ">";
  }

  void CloseParagraph(int itemNo) {
    Write(AnsiString(RFHTMLUseParagraphTags ? "</p>" : "</div>") + CrLf);
    ParaCode(itemNo, false);
    paraOpen_ = false;
  }

  void Anchor(const TRFCPInfo& cp, bool lineBreakFirst) {
    if (lineBreakFirst) Write(CrLf);
    const AnsiString name = (options_ & rfsoUseCheckpointsNames) && !cp.Name.empty()
                                ? cp.Name
                                : (css_ ? css_->CheckpointPrefix : AnsiString("RichFlowCheckpoint")) + IntToStr(checkpointNo_);
    AnchorTag(name);
    ++checkpointNo_;
  }

  AnsiString HyperlinkOpenTag(const TCustomRFItemInfo& item, int itemNo, AnsiString attributes = {}) {
    AnsiString target, extras;
    doc_->GetItemHintForHTML(doc_->FirstJumpNo + item.LinkNo, doc_, itemNo, 1, target, extras);
    if (target.empty() && extras.empty()) return {};
    // the application's target and attributes are 8-bit text, written in the file's encoding
    if (!extras.empty()) extras = " " + Html(extras);
    if (!attributes.empty()) attributes = " " + attributes;
    if (target.empty()) return "<a" + attributes + extras + ">";
    // a bookmark's name as its anchor has it
    const AnsiString href = target[0] == '#' ? Name(target) : Html(RFEscapeHTMLAttribute(target, true));
    return "<a" + attributes + " href=\"" + href + "\"" + extras + ">";
  }

  // A text item's text (the application's when it gives one): an empty item that is a line of its own is a line break. With symbols, text in the
  // font "Symbol" becomes the characters it shows.
  AnsiString TextHTML(int itemNo, bool symbols = false) {
    if (AnsiString given; ApplicationText(itemNo, given)) return given;
    const TCustomRFItemInfo* item = doc_->GetItem(itemNo);
    const bool endsPara = itemNo + 1 == doc_->ItemCount() || doc_->IsParaStart(itemNo + 1);
    if (item->ItemText.empty() && !item->GetContinuesPara() && endsPara) return "<br" + RFEmptyTagEnd(options_) + ">";
    const Integer styleNo = doc_->GetActualStyle(item);
    const TFontInfo* font = style_->TextStyles()->GetItem(styleNo);
    const bool htmlCode = font->Options.Contains(rfteoHTMLCode);
    if (symbols && AnsiSameText(font->FontName, "Symbol"))
      return item->IsUnicode() ? RFSymbolRawUnicodeToHtml(item->ItemText) : RFSymbolTextToHtml(item->ItemText);
    if (item->IsUnicode())
      return options_ & rfsoUTF8 ? AnsiString(RFRawUnicodeToHtmlUtf8(item->ItemText, htmlCode))
                                 : RFRawUnicodeToHtml(item->ItemText, htmlCode);
    const unsigned codePage = ActualCodePage(doc_->GetStyleCodePage(styleNo));
    // Text in a code page other than the file's goes as character references.
    if (!(options_ & rfsoUTF8) && codePage != FileCodePage())
      return RFRawUnicodeToHtml(RFAnsiToRawUnicode(codePage, item->ItemText), htmlCode);
    const AnsiString html = RFTextToHtml(item->ItemText, htmlCode);
    return options_ & rfsoUTF8 ? RFAnsiToUtf8(codePage, html) : html;
  }

  // The application's text for an item (raw Unicode for UTF-8 output, written as UTF-8); false without one.
  bool ApplicationText(int itemNo, AnsiString& text) {
    if (!doc_->SaveItemToFile(path_, doc_, itemNo, 1, options_ & rfsoUTF8, text)) return false;
    if (options_ & rfsoUTF8) text = RFWideStringToUtf8(RFRawUnicodeToWideString(text));
    return true;
  }

  // A non-text item: the application's text for it, or its own HTML.
  void ItemHTML(const TCustomRFItemInfo& item, int itemNo) {
    AnsiString text;
    if (ApplicationText(itemNo, text))
      Write(text);
    else {
      context_.ItemNo = itemNo;
      context_.BackColor = backColor_;
      item.SaveToHTML(stream_, doc_, css_ != nullptr, options_, context_);
    }
  }

  // The lists of the open list item, closed.
  void CloseLists() {
    if (listMarker_) listMarker_->WriteHTMLListTags(stream_, listMarker_->Level, css_ != nullptr, style_, -1);
    listMarker_ = nullptr;
  }

  void CloseListItem(int itemNo) {
    Write(AnsiString("</li>") + CrLf);
    ParaCode(itemNo, false);
    itemOpen_ = false;
  }

  void OpenParagraph(const TCustomRFItemInfo& item, int itemNo) {
    ParaCode(itemNo, true);
    Write(ParaOpenTag(item));
    paraOpen_ = true;
  }

  // A marker with a level opens its lists and a list item; otherwise it starts an ordinary paragraph.
  void OpenMarkerParagraph(const TRFMarkerItemInfo& marker, int itemNo) {
    const TRFListLevel* level = marker.GetListLevel(style_);
    if ((options_ & rfsoMarkersAsText) || !level) return OpenParagraph(marker, itemNo);
    marker.SwitchHTMLList(stream_, listMarker_, false, style_);
    listMarker_ = &marker;
    ParaCode(itemNo, true);
    itemOpen_ = true;
    const AnsiString pageBreak =
        (options_ & rfsoPageBreaks) && marker.GetNewPageBefore() ? " style=\"page-break-before: always;\"" : "";
    if (level->HasNumbering()) Write("<li value=" + RFIntToHtmlAttr(marker.Counter, options_) + pageBreak + ">");
    else Write("<li" + pageBreak + ">");
  }

  void Item(int i) {
    const TCustomRFItemInfo* item = doc_->GetItem(i);
    const bool rule = item->StyleNo == rfsBreak;
    if (!item->GetContinuesPara()) {
      if (item->GetLineBreakBefore()) {
        Write("<br" + RFEmptyTagEnd(options_) + ">" + CrLf);
      } else {
        if (itemOpen_) CloseListItem(i);
        else if (paraOpen_) CloseParagraph(i);
        if (auto* marker = dynamic_cast<const TRFMarkerItemInfo*>(item)) {
          OpenMarkerParagraph(*marker, i);
        } else if (!rule) {
          CloseLists();
          OpenParagraph(*item, i);
        }
      }
    }
    if (item->Checkpoint) Anchor(*item->Checkpoint, true);
    const AnsiString link = item->QueryBoolInContext(2, style_) ? HyperlinkOpenTag(*item, i) : AnsiString();
    Write(link);
    const AnsiString title =
        link.empty() && !item->Hint.empty() ? RFMakeHintAttribute(1, RFEscapeHTMLAttribute(item->Hint, false)) : "";
    const Integer styleNo = item->StyleNo >= 0 ? doc_->GetActualStyle(item) : item->GetAssociatedTextStyleNo();
    if (styleNo < 0) {
      ItemHTML(*item, i);
      if (rule) Write(CrLf);
    } else if (ShouldSaveText(styleNo)) {
      const TFontInfo* font = style_->TextStyles()->GetItem(styleNo);
      const TFontInfo* style0 = style_->TextStyles()->GetItem(0);
      if (!title.empty()) Write("<span " + Html(title) + ">");
      if (styleNo != 0) Write(SystemText(RFFontTagOpen(*font, BaseFontOf(*style0), true, options_)));
      if (item->StyleNo >= 0) Write(TextHTML(i));
      else ItemHTML(*item, i);
      if (styleNo != 0) Write(SystemText(RFFontTagClose(*font, BaseFontOf(*style0), true)));
      if (!title.empty()) Write("</span>");
    }
    if (!link.empty()) Write("</a>");
  }

  // ---- the style-sheet flavour ----

  AnsiString CSSTextStyleAttr(Integer styleNo) const {
    if (!(options_ & rfsoInlineCSS)) return "class=" + RFStrToHtmlAttr("rfts" + IntToStr(styleNo), options_);
    TMemoryStream ms;
    style_->TextStyles()->GetItem(styleNo)->SaveCSSToStream(&ms, nullptr, false, options_ & rfsoUTF8);
    return "style=\"" + AnsiString(static_cast<const char*>(ms.Memory()), static_cast<std::size_t>(ms.Size())) + "\"";
  }

  static AnsiString CSSPageBreak(const TCustomRFItemInfo& item, bool bare, bool space) {
    if (!item.GetNewPageBefore()) return {};
    const AnsiString text = "page-break-before: always;";
    return AnsiString(space ? " " : "") + (bare ? text : "style=\"" + text + "\"");
  }

  AnsiString CSSParaStyleText(const TCustomRFItemInfo& item, bool listItem) const {
    if (!(options_ & rfsoInlineCSS)) return CSSPageBreak(item, true, false);
    TMemoryStream ms;
    style_->ParaStyles()->GetItem(item.ParaNo)->SaveCSSToStream(&ms, nullptr, false, false, listItem);
    return AnsiString(static_cast<const char*>(ms.Memory()), static_cast<std::size_t>(ms.Size())) +
           CSSPageBreak(item, true, false);
  }

  AnsiString CSSParaStyleAttr(const TCustomRFItemInfo& item, bool listItem) const {
    if (options_ & rfsoInlineCSS) return "style=\"" + CSSParaStyleText(item, listItem) + "\"";
    if (item.ParaNo > 0 || (options_ & rfsoStyle0Classes))
      return "class=" + RFStrToHtmlAttr("rfps" + IntToStr(item.ParaNo), options_) + CSSPageBreak(item, false, true);
    return CSSPageBreak(item, false, false);
  }

  AnsiString CSSBlockAlignDiv(const TCustomRFItemInfo& item) const {
    if (options_ & rfsoXHTML) return {};
    const TRFAlignment align = style_->ParaStyles()->GetItem(item.ParaNo)->Alignment;
    if (align == rfaRight) return "<div align=right>";
    if (align == rfaCenter) return "<div align=center>";
    return {};
  }

  static AnsiString Spaced(const AnsiString& text) { return text.empty() ? text : " " + text; }

  Integer CSSItemStyleNo(const TCustomRFItemInfo& item) const {
    if (item.StyleNo >= 0) return doc_->GetActualStyle(&item);
    const Integer assoc = item.GetAssociatedTextStyleNo();
    return assoc >= 0 ? assoc : item.StyleNo;
  }

  void CloseCSSParagraph(int itemNo) {
    if (blockOpen_) Write(AnsiString(innerDiv_ ? "</div>" : "") + "</div>" + CrLf);
    else Write(AnsiString("</p>") + CrLf);
    ParaCode(itemNo, false);
    paraOpen_ = blockOpen_ = innerDiv_ = false;
  }

  void OpenCSSMarkerParagraph(const TRFMarkerItemInfo& marker, int itemNo) {
    const TRFListLevel* level = marker.GetListLevel(style_);
    if (!level) {
      CloseLists();
      ParaCode(itemNo, true);
      Write("<p" + Spaced(CSSParaStyleAttr(marker, false)) + ">");
      paraOpen_ = true;
      return;
    }
    AnsiString indent;
    level->GetHTMLIndentCSS(indent);
    if (options_ & rfsoMarkersAsText) {
      ParaCode(itemNo, true);
      if ((marker.ParaNo == 0 && !(options_ & rfsoStyle0Classes)) || (options_ & rfsoInlineCSS))
        Write("<p style=\"" + CSSParaStyleText(marker, false) + " " + indent + "\">");
      else
        Write("<p " + CSSParaStyleAttr(marker, false) + " style=\"" + indent + "\">");
      paraOpen_ = true;
      return;
    }
    marker.SwitchHTMLList(stream_, listMarker_, true, style_);
    listMarker_ = &marker;
    ParaCode(itemNo, true);
    itemOpen_ = true;
    Write("<li");
    if (level->HasNumbering() && !(options_ & rfsoXHTML)) Write(" value=" + RFIntToHtmlAttr(marker.Counter, options_));
    context_.ItemNo = itemNo;
    context_.BackColor = backColor_;
    Write(Spaced(WithStyle(CSSParaStyleAttr(marker, true), Html(marker.GetParaCSS(doc_, context_)))) + ">");
  }

  // The attributes with the declarations added to their style attribute, or to a new one: browsers take
  // only the first of two.
  static AnsiString WithStyle(const AnsiString& attributes, const AnsiString& declarations) {
    if (declarations.empty()) return attributes;
    const std::size_t open = attributes.find("style=\"");
    if (open == AnsiString::npos) return attributes + (attributes.empty() ? "" : " ") + "style=\"" + declarations + "\"";
    const std::size_t start = open + 7, close = attributes.find('"', start);
    AnsiString own = TrimRight(attributes.substr(start, close - start));
    if (!own.empty()) own += own.back() == ';' ? " " : "; ";
    return attributes.substr(0, start) + own + declarations + attributes.substr(close);
  }

  void CSSParagraphStart(const TCustomRFItemInfo& item, int itemNo) {
    if (!(paraOpen_ || itemOpen_) || item.GetLineBreakBefore()) Write(CrLf);
    if (item.GetLineBreakBefore()) return Write("<br" + RFEmptyTagEnd(options_) + ">");
    if (itemOpen_) CloseListItem(itemNo);
    else if (paraOpen_) CloseCSSParagraph(itemNo);
    const TColor paraColor = style_->ParaStyles()->GetItem(item.ParaNo)->Background()->Color;
    backColor_ = paraColor != clNone ? paraColor : docColor_;
    if (auto* marker = dynamic_cast<const TRFMarkerItemInfo*>(&item)) return OpenCSSMarkerParagraph(*marker, itemNo);
    if (item.StyleNo == rfsBreak) return;
    CloseLists();
    ParaCode(itemNo, true);
    const AnsiString attr = Spaced(CSSParaStyleAttr(item, false));
    if (item.QueryBool(11)) {
      const AnsiString align = CSSBlockAlignDiv(item);
      Write("<div" + attr + ">" + align);
      blockOpen_ = true;
      innerDiv_ = !align.empty();
    } else {
      Write("<p" + attr + ">");
    }
    paraOpen_ = true;
  }

  void CSSItem(int i) {
    const TCustomRFItemInfo* item = doc_->GetItem(i);
    if (!item->GetContinuesPara()) CSSParagraphStart(*item, i);
    if (item->Checkpoint) Anchor(*item->Checkpoint, false);
    const bool isLink = item->QueryBoolInContext(2, style_);
    const Integer styleNo = CSSItemStyleNo(*item);
    if (styleNo < 0) {
      const AnsiString link = isLink ? HyperlinkOpenTag(*item, i) : AnsiString();
      Write(link);
      ItemHTML(*item, i);
      if (!link.empty()) Write("</a>");
      return;
    }
    if (!ShouldSaveText(styleNo)) return;
    const AnsiString link = isLink ? HyperlinkOpenTag(*item, i, CSSTextStyleAttr(styleNo)) : AnsiString();
    Write(link);
    if (link.empty() && styleNo != spanStyle_) {
      spanStyle_ = -1;
      if (styleNo != 0 || !plain0_ || (options_ & rfsoInlineCSS)) {
        Write("<span " + CSSTextStyleAttr(styleNo) + ">");
        spanStyle_ = styleNo;
      }
    }
    const AnsiString title = item->Hint.empty() ? "" : RFMakeHintAttribute(1, RFEscapeHTMLAttribute(item->Hint, false));
    if (!title.empty()) Write("<span " + Html(title) + ">");
    if (item->StyleNo >= 0) Write(TextHTML(i, true));
    else ItemHTML(*item, i);
    if (!title.empty()) Write("</span>");
    if (!link.empty()) return Write("</a>");
    if (spanStyle_ < 0) return;
    const TCustomRFItemInfo* next = i + 1 < doc_->ItemCount() ? doc_->GetItem(i + 1) : nullptr;
    if (next && next->GetContinuesPara() && CSSItemStyleNo(*next) == styleNo &&
        !style_->TextStyles()->GetItem(styleNo)->Jump)
      return;
    Write("</span>");
    spanStyle_ = -1;
  }

  bool ShouldSaveText(Integer styleNo) const {
    const TRFTextOptions o = style_->TextStyles()->GetItem(styleNo)->Options;
    return o.Contains(rfteoHTMLCode) || !o.Contains(rfteoRTFCode);
  }

  TCustomRFData* doc_;
  TStream* stream_;
  std::string_view path_;
  TRFStyle* style_;
  TRFHTMLSaveOptions options_;
  const TCSSSettings* css_;
  bool plain0_ = false;    // text style 0 needs no span
  bool blockOpen_ = false, innerDiv_ = false;
  Integer spanStyle_ = -1;  // the style of the open span
  TColor docColor_ = clNone, backColor_ = clNone;
  bool paraOpen_ = false;
  bool itemOpen_ = false;                           // a list item is open
  const TRFMarkerItemInfo* listMarker_ = nullptr;  // the marker whose lists are open
  int checkpointNo_ = 0;
  int imageCounter_ = 0;
  TRFList savedPictures_;
  TRFHTMLSaveContext context_;
};

}  // namespace

void TCustomRFData::GetNextFileName(std::string_view path, std::string_view prefix, AnsiString& name, bool overwrite,
                                    int& number, std::string_view extension) {
  const bool absolute = prefix.find(':') != std::string_view::npos || (!prefix.empty() && prefix[0] == PathDelim);
  const AnsiString base = absolute ? AnsiString(prefix) : AnsiString(path) + AnsiString(prefix);
  do {
    ++number;
    name = base + IntToStr(number) + AnsiString(extension);
  } while (FileExists(name) && (!overwrite || (FileGetAttr(name) & faReadOnly)));
}

void TCustomRFData::SavePictureForHTML(int format, std::string_view prefix, AnsiString& location, TGraphic* graphic,
                                       TColor backColor, bool overwrite, int& number, std::string_view path) {
  const bool jpeg = format == 1;
  AnsiString fileName;
  GetNextFileName(path, prefix, fileName, overwrite, number, jpeg ? ".jpg" : ".bmp");
  AnsiString folder = ExtractFilePath(prefix);
  if (!folder.empty() && folder.back() != PathDelim) folder += PathDelim;
  location = folder + ExtractFileName(fileName);
  if (jpeg && dynamic_cast<TJPEGImage*>(graphic)) return graphic->SaveToFile(fileName);
  TBitmap bitmap;
  bitmap.SetSize(graphic->Width(), graphic->Height());
  bitmap.SetPixelFormat(pf24bit);
  bitmap.Canvas()->Brush()->SetStyle(bsSolid);
  bitmap.Canvas()->Brush()->SetColor(backColor == clNone ? clWhite : backColor);
  bitmap.Canvas()->FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
  bitmap.Canvas()->Draw(0, 0, graphic);
  if (!jpeg) return bitmap.SaveToFile(fileName);
  TJPEGImage converted;
  converted.Assign(&bitmap);
  converted.SaveToFile(fileName);
}

bool TCustomRFData::SaveHTMLToStream(TStream* stream, std::string_view path, const AnsiString& title,
                                     TRFHTMLSaveOptions options, TColor color, int left, int top, int right,
                                     int bottom, std::string_view imagesPrefix, TRFBackground* background) {
  if (!GetRFStyle()) return false;
  const bool some = options & (rfsoOnlyHead | rfsoOnlyBody | rfsoOnlyTail);
  try {
    THTMLWriter writer(this, stream, path, imagesPrefix, options);
    writer.background_ = background;
    if (!some || (options & rfsoOnlyHead)) writer.Head(title, color, left, top, right, bottom);
    if (!some || (options & rfsoOnlyBody)) writer.Body();
    if (!some || (options & rfsoOnlyTail)) writer.Tail();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TCustomRFData::SaveHTMLToStreamEx(TStream* stream, std::string_view path, const AnsiString& title,
                                       std::string_view imagesPrefix, std::string_view externalCSS,
                                       std::string_view extraStyles, std::string_view checkpointPrefix,
                                       TRFHTMLSaveOptions options, TColor color, TColor& currentColor, int left,
                                       int top, int right, int bottom, TRFBackground* background) {
  if (!GetRFStyle()) return false;
  currentColor = color;
  const bool some = options & (rfsoOnlyHead | rfsoOnlyBody | rfsoOnlyTail);
  try {
    TCSSSettings css{externalCSS, extraStyles};
    if (!checkpointPrefix.empty()) css.CheckpointPrefix = AnsiString(checkpointPrefix);
    THTMLWriter writer(this, stream, path, imagesPrefix, options, &css);
    writer.background_ = background;
    writer.SetColors(color, color);
    if (!some || (options & rfsoOnlyHead)) writer.CSSHead(title, color, left, top, right, bottom);
    if (!some || (options & rfsoOnlyBody)) writer.Body();
    if (!some || (options & rfsoOnlyTail)) writer.CSSTail();
    currentColor = writer.CurrentBackColor();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qz
