#include "richtext/model/RFHTMLExport.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

bool RFHTMLUseParagraphTags = false;

AnsiString RFTextForHTML(std::string_view text, TRFHTMLSaveOptions options, TRFStyle* style) {
  if (!(options & rfsoUTF8)) return AnsiString(text);
  return RFAnsiToUtf8(style ? static_cast<unsigned>(style->DefCodePage) : 0, text);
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

TRFHTMLBaseFont BaseFontOf(const TCustomRFFontInfo& font) {
  return TRFHTMLBaseFont{font.FontName, font.Size, font.Color, font.Style};
}

// One pass of the font-tag flavour over a document.
class THTMLWriter {
 public:
  THTMLWriter(TCustomRFData* document, TStream* stream, std::string_view path, std::string_view imagesPrefix,
              TRFHTMLSaveOptions options)
      : doc_(document), stream_(stream), path_(path), style_(document->GetRFStyle()), options_(options) {
    context_.Path = path;
    context_.ImagesPrefix = imagesPrefix;
    context_.ImageCounter = &imageCounter_;
    context_.SavedPictures = &savedPictures_;
  }
  // The writer of a note's text: the body only, with the outer output's picture files.
  THTMLWriter(TCustomRFData* document, const THTMLWriter& outer)
      : THTMLWriter(document, outer.stream_, outer.path_, outer.context_.ImagesPrefix,
                    (outer.options_ | rfsoOnlyBody) & ~(rfsoOnlyHead | rfsoOnlyTail)) {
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
    Write("<html><head><title>" + Html(RFEscapeHTMLAttribute(title, false)) + "</title>" + CrLf);
    if (!charset.empty())
      Write(Format("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%s\"%s>",
                   {charset, RFEmptyTagEnd(options_)}) +
            CrLf);
    Extra(0, false);
    Write(AnsiString("</head>") + CrLf + "<body");
    if (color != clNone) Write(" bgcolor=" + RFColorToHtml(color, true));
    Extra(1, true);
    Write(Format(" leftmargin=%s topmargin=%s rightmargin=%s bottommargin=%s>",
                 {RFIntToHtmlAttr(left, options_), RFIntToHtmlAttr(top, options_), RFIntToHtmlAttr(right, options_),
                  RFIntToHtmlAttr(bottom, options_)}) +
          CrLf);
    Extra(2, false);
  }

  void Body() {
    TFontInfo* style0 = style_->TextStyles()->GetItem(0);
    if (!(options_ & rfsoNoStyle0Tags)) Write(Utf8(RFFontTagOpen(*style0, BaseFontOf(*style0), false, options_)) + CrLf);
    for (int i = 0; i < doc_->ItemCount(); ++i) Item(i);
    if (itemOpen_) CloseListItem(doc_->ItemCount());
    CloseLists();
    if (paraOpen_) CloseParagraph(doc_->ItemCount());
    if (!(options_ & rfsoNoStyle0Tags)) Write(Utf8(RFFontTagClose(*style0, BaseFontOf(*style0), false)) + CrLf);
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
    const AnsiString color = options_ & rfsoPageBreaks ? "style= \"color : " + RFColorToHtml(0xC0C0C0) + "\""
                                                       : "color=" + RFColorToHtml(0xC0C0C0, true);
    Write(Format("<hr %s %s width=\"30%%\" align=\"left\" size=\"2\" %s>",
                 {RFHtmlBoolAttr("noshade", options_), color, RFEmptyTagEnd(options_)}) +
          CrLf);
    for (; note; note = RFFindNoteAfter(doc_, note, noteClass)) {
      note->GetIndexInList(doc_->GetSeqList(false));
      Write("<a name=\"" + note->GetHTMLNoteAnchor() + "\"></a>");
      THTMLWriter(note->NoteDocument.get(), *this).Body();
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
  AnsiString Utf8(std::string_view text) const { return options_ & rfsoUTF8 ? RFAnsiToUtf8(0, text) : AnsiString(text); }

  AnsiString Charset() const {
    if (options_ & rfsoUTF8) return "UTF-8";
    return RFCharsetToHtmlCharset(style_->TextStyles()->GetItem(0)->Charset);
  }

  void Extra(int area, bool leadingSpace) {
    AnsiString code;
    doc_->SaveHTMLExtra(area, false, code);
    if (code.empty()) return;
    if (leadingSpace) Write(" ");
    Write(Html(code));
  }

  void ParaCode(int itemNo, bool start) {
    AnsiString code;
    doc_->GetParaHTMLCode(itemNo, start, false, code);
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
                                : "RichFlowCheckpoint" + IntToStr(checkpointNo_);
    Write("<a name=\"" + Html(RFEscapeHTMLAttribute(name, true)) + "\"></a>");
    ++checkpointNo_;
  }

  AnsiString HyperlinkOpenTag(const TCustomRFItemInfo& item, int itemNo) {
    AnsiString target, extras;
    doc_->GetItemHintForHTML(doc_->FirstJumpNo + item.LinkNo, itemNo, 1, target, extras);
    if (target.empty() && extras.empty()) return {};
    if (!extras.empty()) extras = " " + extras;
    if (target.empty()) return "<a" + extras + ">";
    return "<a href=\"" + RFEscapeHTMLAttribute(target, true) + "\"" + extras + ">";
  }

  // A text item's text: an empty item that is a line of its own is a line break.
  AnsiString TextHTML(int itemNo) {
    const TCustomRFItemInfo* item = doc_->GetItem(itemNo);
    const bool endsPara = itemNo + 1 == doc_->ItemCount() || doc_->IsParaStart(itemNo + 1);
    if (item->ItemText.empty() && !item->GetContinuesPara() && endsPara) return "<br" + RFEmptyTagEnd(options_) + ">";
    const Integer styleNo = doc_->GetActualStyle(item);
    const TFontInfo* font = style_->TextStyles()->GetItem(styleNo);
    const bool htmlCode = font->Options.Contains(rfteoHTMLCode);
    if (item->IsUnicode())
      return options_ & rfsoUTF8 ? AnsiString(RFRawUnicodeToHtmlUtf8(item->ItemText, htmlCode))
                                 : RFRawUnicodeToHtml(item->ItemText, htmlCode);
    const AnsiString html = RFTextToHtml(item->ItemText, htmlCode);
    return options_ & rfsoUTF8 ? RFAnsiToUtf8(doc_->GetStyleCodePage(styleNo), html) : html;
  }

  // A non-text item: the application's text for it, or its own HTML.
  void ItemHTML(const TCustomRFItemInfo& item, int itemNo) {
    AnsiString text;
    if (doc_->SaveItemToFile(path_, const_cast<TCustomRFItemInfo*>(&item), text, options_ & rfsoUTF8))
      Write(options_ & rfsoUTF8 ? RFWideStringToUtf8(RFRawUnicodeToWideString(text)) : text);
    else {
      context_.ItemNo = itemNo;
      item.SaveToHTML(stream_, doc_, false, options_, context_);
    }
  }

  // The lists of the open list item, closed.
  void CloseLists() {
    if (listMarker_) listMarker_->WriteHTMLListTags(stream_, listMarker_->Level, false, style_, -1);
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
      if (styleNo != 0) Write(Utf8(RFFontTagOpen(*font, BaseFontOf(*style0), true, options_)));
      if (item->StyleNo >= 0) Write(TextHTML(i));
      else ItemHTML(*item, i);
      if (styleNo != 0) Write(Utf8(RFFontTagClose(*font, BaseFontOf(*style0), true)));
      if (!title.empty()) Write("</span>");
    }
    if (!link.empty()) Write("</a>");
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
                                     int bottom, std::string_view imagesPrefix) {
  if (!GetRFStyle()) return false;
  const bool some = options & (rfsoOnlyHead | rfsoOnlyBody | rfsoOnlyTail);
  try {
    THTMLWriter writer(this, stream, path, imagesPrefix, options);
    if (!some || (options & rfsoOnlyHead)) writer.Head(title, color, left, top, right, bottom);
    if (!some || (options & rfsoOnlyBody)) writer.Body();
    if (!some || (options & rfsoOnlyTail)) writer.Tail();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qz
