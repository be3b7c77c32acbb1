#include "richtext/model/RFRTFExport.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

namespace qz {

int RFFindFontInTable(const TRFRTFFontTable& table, std::string_view name, Byte charset) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (AnsiSameText(table[i].FontName, name) && table[i].Charset == charset) return static_cast<int>(i);
  return -1;
}

int RFAddFontToTable(TRFRTFFontTable& table, std::string_view name, Byte charset) {
  const int found = RFFindFontInTable(table, name, charset);
  if (found >= 0) return found;
  table.push_back({AnsiString(name), charset});
  return static_cast<int>(table.size()) - 1;
}

double RFGetTwipsPerPixel() {
  return 1440.0 / (RFPixelsPerInchOverride > 0 ? RFPixelsPerInchOverride : RFGetScreenLogPixelsY());
}

namespace {

int Twips(double pixels, double tpp) { return static_cast<int>(std::nearbyint(pixels * tpp)); }

// The tables of one RTF output, shared by the documents of its notes.
struct TRTFTables {
  TRFColorList Colors;
  TRFIntegerList StyleFonts;
  TRFRTFFontTable FontTable;
};

class TRTFWriter;
thread_local TRTFWriter* activeWriter = nullptr;

// One pass of the RTF writer over a whole document, or over the body of a note's document.
class TRTFWriter {
 public:
  TRTFWriter(TCustomRFData* document, TStream* stream, TRTFTables& tables)
      : doc_(document), stream_(stream), style_(document->GetRFStyle()), options_(document->GetRTFOptions()),
        tpp_(RFGetTwipsPerPixel()), tables_(tables), colors_(tables.Colors), styleFonts_(tables.StyleFonts),
        fontTable_(tables.FontTable), outer_(activeWriter) {
    activeWriter = this;
  }
  ~TRTFWriter() { activeWriter = outer_; }

  void Write(TColor color) {
    BuildTables(color);
    Header();
    Body();
    Put("\\par}");
  }

  void Body() {
    for (int i = 0; i < doc_->ItemCount(); ++i) Item(i);
    if (doc_->PendingCheckpoint) Bookmark(*doc_->PendingCheckpoint);
  }

  TRTFTables& Tables() { return tables_; }

 private:
  void Put(std::string_view text) { RFWriteString(stream_, text); }

  void BuildTables(TColor color) {
    TFontInfos* fonts = style_->TextStyles();
    for (int i = 0; i < fonts->Count(); ++i)
      styleFonts_.Add(RFAddFontToTable(fontTable_, fonts->GetItem(i)->FontName, fonts->GetItem(i)->Charset));
    colors_.Add(clWindowText);  // the automatic colour
    for (int i = 0; i < fonts->Count(); ++i) {
      const TFontInfo* f = fonts->GetItem(i);
      for (TColor c : {f->Color, f->BackColor, f->UnderlineColor}) colors_.AddUniqueColor(c);
    }
    TParaInfos* paras = style_->ParaStyles();
    for (int i = 0; i < paras->Count(); ++i) {
      colors_.AddUniqueColor(paras->GetItem(i)->Background()->Color);
      colors_.AddUniqueColor(paras->GetItem(i)->Border()->Color);
    }
    for (int i = 0; i < doc_->ItemCount(); ++i) doc_->GetItem(i)->FillRTFTables(&colors_);
    if (color != clWindow) colors_.AddUniqueColor(color);
  }

  void Header() {
    const Word lang = RFCharsetToLanguage(style_->TextStyles()->GetItem(0)->Charset);
    // the code page of the system stands for 0, which no reader takes as a code page
    const unsigned codePage = style_->DefCodePage ? static_cast<unsigned>(style_->DefCodePage) : GetACP();
    Put(Format("{\\rtf1\\ansi\\ansicpg%d\\uc%d\\deff0\\deflang%d\\deflangfe%d",
               {static_cast<int>(codePage), options_ & rfrtfDuplicateUnicode ? 1 : 0, static_cast<int>(lang),
                static_cast<int>(lang)}));
    if (doc_->GetBiDiMode() == rfbdLeftToRight) Put("\\ltrdoc");
    if (doc_->GetBiDiMode() == rfbdRightToLeft) Put("\\rtldoc");
    Put("{\\fonttbl");
    for (std::size_t i = 0; i < fontTable_.size(); ++i) {
      Put(Format("{\\f%d\\fnil", {static_cast<int>(i)}));
      if (fontTable_[i].Charset != DEFAULT_CHARSET) Put(Format("\\fcharset%d", {static_cast<int>(fontTable_[i].Charset)}));
      Put(" " + RFMakeRTFStringPlain(fontTable_[i].FontName) + ";}");
    }
    Put("}");
    Put("{\\colortbl;");
    for (int i = 1; i < colors_.Count(); ++i) {
      const COLORREF rgb = static_cast<COLORREF>(ColorToRGB(colors_.Get(i)));
      Put(Format("\\red%d\\green%d\\blue%d;",
                 {static_cast<int>(GetRValue(rgb)), static_cast<int>(GetGValue(rgb)), static_cast<int>(GetBValue(rgb))}));
    }
    Put("}");
    if (options_ & rfrtfSaveStyleSheet) StyleSheet();
    Put("\r\n");  // no list tables
  }

  void StyleSheet() {
    Put("{\\stylesheet");
    TParaInfos* paras = style_->ParaStyles();
    for (int i = 0; i < paras->Count(); ++i)
      if (paras->GetItem(i)->Standard) {
        Put(Format("{\\s%d", {i}));
        ParaProps(i, true);
        Put(RFMakeRTFStringPlain(paras->GetItem(i)->StyleName) + ";}");
      }
    TFontInfos* fonts = style_->TextStyles();
    for (int i = 0; i < fonts->Count(); ++i)
      if (fonts->GetItem(i)->Standard) {
        Put(Format("{\\*\\cs%d", {i + paras->Count()}));
        TextProps(i, true);
        Put(RFMakeRTFStringPlain(fonts->GetItem(i)->StyleName) + ";}");
      }
    Put("}");
  }

  void ParaProps(int n, bool inStyleSheet) {
    if (!inStyleSheet) lastPara_ = n;
    const TParaInfo* p = style_->ParaStyles()->GetItem(n);
    static const char* const letters[] = {"l", "r", "c", "j"};
    AnsiString r;
    switch (p->LineSpacingType) {
      case rflsPercent:
        if (p->LineSpacing != 100) r += Format("\\sl%d\\slmult1", {p->LineSpacing * 240 / 100});
        break;
      case rflsLineHeightAtLeast: r += Format("\\sl%d\\slmult0", {Twips(p->LineSpacing, tpp_)}); break;
      case rflsLineHeightExact: r += Format("\\sl%d\\slmult0", {-Twips(p->LineSpacing, tpp_)}); break;
      case rflsSpaceBetween: break;
    }
    if (p->Options.Contains(rfpaoKeepLinesTogether)) r += "\\keep";
    if (p->Options.Contains(rfpaoKeepWithNext)) r += "\\keepn";
    r += Format("\\fi%d\\li%d", {Twips(p->FirstIndent, tpp_), Twips(p->LeftIndent, tpp_)});
    TRFTabInfos* tabs = p->Tabs();
    for (int i = 0; i < tabs->Count(); ++i) {
      const TRFTabInfo* tab = tabs->GetItem(i);
      if (tab->Align == rftaRight) r += "\\tqr";
      if (tab->Align == rftaCenter) r += "\\tqc";
      if (!tab->Leader.empty()) {
        const char c = tab->Leader[0];
        r += c == '-' ? "\\tlhyph" : c == '=' ? "\\tleq" : c == '_' ? "\\tlul" : c == '\xB7' ? "\\tlmdot" : "\\tldot";
      }
      r += Format("\\tx%d", {Twips(tab->Position(), tpp_)});
    }
    r += Format("\\q%s\\ri%d\\sb%d\\sa%d", {letters[p->Alignment], Twips(p->RightIndent, tpp_),
                                            Twips(p->SpaceBefore, tpp_), Twips(p->SpaceAfter, tpp_)});
    if (p->BiDiMode == rfbdLeftToRight) r += "\\ltrpar";
    if (p->BiDiMode == rfbdRightToLeft) r += "\\rtlpar";
    if (p->Background()->Color != clNone) r += Format("\\cbpat%d", {colors_.IndexOf(p->Background()->Color)});
    r += Border(*p);
    if (!inStyleSheet) r += "\\itap0";
    Put(r + " ");
  }

  AnsiString Border(const TParaInfo& p) const {
    const TRFBorder* b = p.Border();
    if (b->Style == rfbNone || b->Color == clNone) return {};
    const bool thick = b->Style == rfbThickInside || b->Style == rfbThickOutside;
    const char* kind = b->Style == rfbSingle ? "s" : b->Style == rfbDouble ? "db" : b->Style == rfbTriple ? "triple"
                       : b->Style == rfbThickInside ? "thtnmg" : "tnthmg";
    const char* second = b->Style == rfbThickInside ? "tnthmg" : b->Style == rfbThickOutside ? "thtnmg" : kind;
    const AnsiString tail = Format("\\brdrcf%d\\brdrw%d", {colors_.IndexOf(b->Color), Twips(b->Width * (thick ? 2 : 1), tpp_)});
    const AnsiString first = AnsiString("\\brdr") + kind + tail, other = AnsiString("\\brdr") + second + tail;
    const TRFRect* o = b->BorderOffsets();
    const TRFBooleanRect* v = b->VisibleBorders();
    AnsiString r = "\\brdrbtw";
    if (v->Left) r += Format("\\brdrl\\brsp%d", {Twips(o->Left, tpp_)}) + first;
    if (v->Top) r += Format("\\brdrt\\brsp%d", {Twips(o->Top, tpp_)}) + first;
    if (v->Right) r += Format("\\brdrr\\brsp%d", {Twips(o->Right, tpp_)}) + other;
    if (v->Bottom) r += Format("\\brdrb\\brsp%d", {Twips(o->Bottom, tpp_)}) + other;
    return r;
  }

  void TextProps(int n, bool inStyleSheet) {
    if (n >= style_->TextStyles()->Count()) n = 0;
    if (!inStyleSheet) lastText_ = n;
    style_->TextStyles()->GetItem(n)->SaveRTFToStream(stream_, n, &colors_, &styleFonts_, tpp_);
    Put(" ");
  }

  void Bookmark(const TRFCPInfo& cp) {
    AnsiString name = RFMakeRTFStringPlain(RFMakeRTFIdentifier(cp.Name));
    if (name.empty()) name = "RichFlowCheckpoint" + IntToStr(checkpointNo_);
    Put(Format("{\\*\\bkmkstart %s}{\\*\\bkmkend %s}", {name, name}));
  }

  // A HYPERLINK field's opening; false when the link has neither target nor extras.
  bool OpenHyperlink(const TCustomRFItemInfo& item, int itemNo) {
    AnsiString target, extras;
    doc_->GetItemHintForHTML(doc_->FirstJumpNo + item.LinkNo, itemNo, 2, target, extras);
    if (target.empty() && extras.empty()) return false;
    AnsiString before, after;
    if (!target.empty() && target[0] == '#') {
      target = RFMakeRTFStringPlain(RFMakeRTFIdentifier(target.substr(1)));
      extras = "\\l" + AnsiString(extras.find('\0') != AnsiString::npos ? " " : AnsiString(1, '\0')) + extras;
    } else {
      target = RFMakeRTFFieldString(target);
    }
    const std::size_t zero = extras.find('\0');
    if (zero != AnsiString::npos) {
      before = extras.substr(0, zero);
      after = extras.substr(zero + 1);
      if (!before.empty() && before.back() != ' ') before += ' ';
    } else {
      after = extras;
    }
    if (!after.empty() && after[0] != ' ') after = " " + after;
    Put(Format("{\\field{\\*\\fldinst HYPERLINK %s\"%s\"%s}{\\fldrslt ",
               {RFMakeRTFString(before, false, true), target, RFMakeRTFString(after, false, true)}));
    return true;
  }

  bool ShouldSaveText(Integer styleNo) const {
    const TRFTextOptions o = style_->TextStyles()->GetItem(styleNo)->Options;
    return o.Contains(rfteoRTFCode) || !o.Contains(rfteoHTMLCode);
  }

  void ParagraphStart(const TCustomRFItemInfo& item) {
    Put("\r\n");
    if (item.QueryBool(0) && item.GetNewPageBefore()) {
      Put("\\page ");
    } else if (item.GetLineBreakBefore()) {
      Put("\\line ");
    } else {
      if (!firstPara_) Put("\\par ");
      if (!item.QueryBool(0) && item.GetNewPageBefore()) Put("\\page ");
      if (item.ParaNo != lastPara_) {
        Put("\\pard");
        if ((options_ & rfrtfSaveStyleSheet) && style_->ParaStyles()->GetItem(item.ParaNo)->Standard)
          Put(Format("\\s%d", {item.ParaNo}));
        ParaProps(item.ParaNo, false);
      }
    }
  }

  void Item(int i) {
    TCustomRFItemInfo* item = doc_->GetItem(i);
    if (!item->GetContinuesPara()) ParagraphStart(*item);
    if (item->Checkpoint) {
      Bookmark(*item->Checkpoint);
      ++checkpointNo_;
    }
    const bool link = item->QueryBoolInContext(2, style_) && OpenHyperlink(*item, i);
    const Integer styleNo = item->StyleNo >= 0 ? doc_->GetActualStyle(item) : item->GetAssociatedTextStyleNo();
    AnsiString text;
    if (styleNo < 0 || !ShouldSaveText(styleNo)) {
      if (doc_->SaveItemToFile("", item, text, false)) Put(text);
      else item->SaveRTF(stream_, doc_, &colors_, 0, tpp_);
      lastText_ = -1;
    } else {
      if (styleNo != lastText_) {
        Put("\\plain ");
        if ((options_ & rfrtfSaveStyleSheet) && style_->TextStyles()->GetItem(styleNo)->Standard)
          Put(Format("\\cs%d", {styleNo + style_->ParaStyles()->Count()}));
        TextProps(styleNo, false);
      }
      const TFontInfo* font = style_->TextStyles()->GetItem(styleNo);
      const bool rtfCode = font->Options.Contains(rfteoRTFCode);
      if (doc_->SaveItemToFile("", item, text, false)) Put(text);
      else if (item->StyleNo < 0) item->SaveRTF(stream_, doc_, &colors_, 0, tpp_);
      else if (item->IsUnicode())
        RFWriteRawUnicodeRTF(stream_, item->ItemText, doc_->GetStyleCodePage(styleNo), false, rtfCode, false,
                             options_ & rfrtfDuplicateUnicode);
      else
        Put(RFMakeRTFString(item->ItemText, rtfCode, true));
    }
    firstPara_ = false;
    if (link) {
      Put("}}");
      lastText_ = -1;
    }
  }

  TCustomRFData* doc_;
  TStream* stream_;
  TRFStyle* style_;
  TRFRTFOptions options_;
  double tpp_;
  TRTFTables& tables_;
  TRFColorList& colors_;
  TRFIntegerList& styleFonts_;
  TRFRTFFontTable& fontTable_;
  TRTFWriter* outer_;
  int lastPara_ = -1, lastText_ = -1, checkpointNo_ = 0;
  bool firstPara_ = true;
};

}  // namespace

void RFSaveRTFBody(TCustomRFData* document, TStream* stream) {
  if (!activeWriter || !document->GetRFStyle()) return;
  TRTFWriter(document, stream, activeWriter->Tables()).Body();
}

bool TCustomRFData::SaveRTFToStream(TStream* stream, TColor color) {
  if (!GetRFStyle()) return false;
  try {
    TRTFTables tables;
    if (ItemCount() > 0) TRTFWriter(this, stream, tables).Write(color);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace qz
