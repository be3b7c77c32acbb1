/*
 * Writes a document or its selection as RTF. A TRTFWriter collects fonts, colours and list
 * override numbers first, writes the header groups from them, and then walks the items, putting
 * out paragraph and text properties mainly where they change. Headers, footers and nested bodies
 * get writers of their own that share one set of tables, so an index means the same throughout the
 * output. The current writer sits in a thread-local pointer, through which the free functions at
 * the end reach it while items write themselves.
 */
#include "richtext/model/RFRTFExport.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/model/RFUnicode.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <utility>

namespace qz {

// The name is compared without regard to case, and the charset must match too, so one font name
// can have several entries.
int RFFindFontInTable(const TRFRTFFontTable& table, std::string_view name, Byte charset) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (AnsiSameText(table[i].FontName, name) && table[i].Charset == charset) return static_cast<int>(i);
  return -1;
}

// The returned index is the number used with \f in the output. Entries are only appended, so
// numbers given out earlier stay valid.
int RFAddFontToTable(TRFRTFFontTable& table, std::string_view name, Byte charset) {
  const int found = RFFindFontInTable(table, name, charset);
  if (found >= 0) return found;
  table.push_back({AnsiString(name), charset});
  return static_cast<int>(table.size()) - 1;
}

double RFGetTwipsPerPixel() {
  // An inch has 1440 twips, so 96 pixels per inch give 15 twips per pixel. A positive override
  // replaces the screen's resolution.
  return 1440.0 / (RFPixelsPerInchOverride > 0 ? RFPixelsPerInchOverride : RFGetScreenLogPixelsY());
}

namespace {

// Rounds to the nearest whole twip instead of cutting off; at 15 twips per pixel, 7 pixels give
// 105.
int Twips(double pixels, double tpp) { return static_cast<int>(std::nearbyint(pixels * tpp)); }

// The tables of one RTF output, shared by the documents of its notes.
struct TRTFTables {
  TRFColorList Colors;
  // Entry i is the font table index for text style i, so several styles can point to one font.
  TRFIntegerList StyleFonts;
  TRFRTFFontTable FontTable;
  // The main document's style, set in BuildTables and handed out by RFActiveRTFStyle.
  TRFStyle* Style = nullptr;
  std::vector<Integer> ListOffsets;      // the first override number of each list style
  std::vector<Integer> OverrideCounters;  // the last override number given out per list style
};

class TRTFWriter;
// One pointer per thread, so outputs on different threads do not meet. It is null while no writer
// exists.
thread_local TRTFWriter* activeWriter = nullptr;

// One pass of the RTF writer over a whole document, or over the body of a note's document.
class TRTFWriter {
 public:
  TRTFWriter(TCustomRFData* document, TStream* stream, TRTFTables& tables, int level = 0)
      : doc_(document), level_(level), stream_(stream), style_(document->GetRFStyle()),
        options_(document->GetRTFOptions()),
        tpp_(RFGetTwipsPerPixel()), tables_(tables), colors_(tables.Colors), styleFonts_(tables.StyleFonts),
        fontTable_(tables.FontTable), outer_(activeWriter) {
    // From here on the free functions refer to this writer; the previous one is remembered in
    // outer_.
    activeWriter = this;
    // The class-qualified call bypasses any override, so a narrower selection cannot slip in;
    // Write asks for that separately.
    doc_->TCustomRFData::GetSelectionBounds(first_, firstOffs_, last_, lastOffs_);  // the whole document
  }
  // Writers nest like a stack and have to be destroyed in reverse order, which holds as long as
  // they are created as scoped temporaries.
  ~TRTFWriter() { activeWriter = outer_; }

  // The whole document, or only its selection bounds; an empty or invalid range writes nothing. Header and
  // footer documents (or none) go after the list tables.
  void Write(TColor color, bool selectionOnly, TCustomRFData* header, TCustomRFData* footer) {
    if (selectionOnly) doc_->GetSelectionBounds(first_, firstOffs_, last_, lastOffs_);
    if (first_ < 0 || last_ >= doc_->ItemCount() || first_ > last_) return;
    // A header or footer without a style is dropped here, so later code needs only a null test.
    if (header && header->GetRFStyle()) header_ = header;
    if (footer && footer->GetRFStyle()) footer_ = footer;
    // The tables must be complete before Header prints them, because the body refers to fonts,
    // colours and overrides by index.
    BuildTables(color);
    Header();
    // Must come before Body, as it writes the paragraph start that a selection beginning behind a
    // marker lacks.
    if (selectionOnly) MarkerBefore();
    Body();
    // A selection that stops inside a paragraph gets no \par, so the output does not claim a
    // paragraph end that was not selected. The brace closes the group opened in Header.
    Put(!selectionOnly || EndsParagraph() ? "\\par}" : "}");
  }

  // The range ends with the end of a paragraph.
  bool EndsParagraph() const {
    return (last_ == doc_->ItemCount() - 1 || doc_->IsParaStart(last_ + 1)) && lastOffs_ >= doc_->ItemEndOffset(last_);
  }

  void Body() {
    for (int i = first_; i <= last_; ++i)
      if (!Skipped(i)) Item(i);
    // This checkpoint belongs behind the last item, so it is written only if the range reaches the
    // document's end.
    if (doc_->PendingCheckpoint && last_ == doc_->ItemCount() - 1) Bookmark(*doc_->PendingCheckpoint);
  }

  TRTFTables& Tables() { return tables_; }
  void SkipNextParBreak() { skipParBreak_ = true; }

  // The override number of a marker's paragraph: a restarting marker takes its list's next one.
  Integer ListOverride(Integer listNo, bool restart) {
    if (listNo < 0 || listNo >= static_cast<Integer>(tables_.ListOffsets.size())) return 0;
    const auto n = static_cast<std::size_t>(listNo);
    // If the list's offset is 4, its restarting markers get 5, 6 and so on, while the others all
    // use 4. Each restarting marker must ask exactly once and in order, or the numbers drift from
    // those in the override table.
    return restart ? ++tables_.OverrideCounters[n] : tables_.ListOffsets[n];
  }

 private:
  void Put(std::string_view text) { RFWriteString(stream_, text); }
  // 8-bit text escaped for RTF (through one buffer for the whole output).
  void PutRTFString(std::string_view text, bool isRtfCode) {
    // Clearing keeps the allocated memory, which spares an allocation per text item.
    escaped_.clear();
    RFAppendRTFString(escaped_, text, isRtfCode, true);
    Put(escaped_);
  }

  // The font table, then the colour table of the document and of its header and footer.
  void BuildTables(TColor color) {
    TFontInfos* fonts = style_->TextStyles();
    // Text style fonts are added first and in style order, one entry in styleFonts_ for each
    // style.
    for (int i = 0; i < fonts->Count(); ++i)
      styleFonts_.Add(RFAddFontToTable(fontTable_, fonts->GetItem(i)->FontName, fonts->GetItem(i)->Charset));
    TRFListInfos* lists = style_->ListStyles();
    for (int i = 0; i < lists->Count(); ++i)
      for (int j = 0; j < lists->GetItem(i)->Levels()->Count(); ++j) {
        TRFListLevel* level = lists->GetItem(i)->Levels()->GetItem(j);
        // The index is not kept, since LevelFont searches the table again by name and charset.
        if (level->UsesFont()) RFAddFontToTable(fontTable_, level->Font()->Name(), level->Font()->Charset());
      }
    tables_.Style = style_;  // the markers look up their levels in it
    TRFIntegerList overrides;  // the override numbers come from the markers below
    doc_->CollectRTFTables(&colors_, &overrides, true);
    for (TCustomRFData* part : {header_, footer_})
      if (part) part->CollectRTFTables(&colors_, &overrides, false);
    // The window colour is left out, and any other background colour needs an entry of its own.
    if (color != clWindow) colors_.AddUniqueColor(color);
    // the override numbers run on through header and footer, so that each names one override
    Integer next = 1;
    // Document, header, footer: ListTables writes the overrides in the same order, and the numbers
    // agree only while both keep to it.
    tables_.ListOffsets = ListOffsets(doc_, next);
    // The counters start at the base number, and ListOverride raises them before use.
    tables_.OverrideCounters = tables_.ListOffsets;
    if (header_) headerOffsets_ = ListOffsets(header_, next);
    if (footer_) footerOffsets_ = ListOffsets(footer_, next);
  }

  // Markers that restart a numbered level need overrides of their own.
  static bool Restarts(const TRFMarkerItemInfo& m, TRFStyle* style) {
    const TRFListLevel* level = m.GetListLevel(style);
    return m.Reset && level && level->HasNumbering() && level->ListType != rflstImageListCounter;
  }

  // The first override number of each list style in a document's markers, counted on from next.
  std::vector<Integer> ListOffsets(TCustomRFData* document, Integer& next) const {
    const int lists = style_->ListStyles()->Count();
    // Each list starts with 1 for its base override. With two lists and two restarting markers in
    // the first, the counts are 3 and 1, the offsets 1 and 4, and next ends at 5.
    std::vector<Integer> counts(static_cast<std::size_t>(lists), 1), offsets;
    // A document without a marker list still gets one number per list style, just as ListOverrides
    // writes one entry for each.
    if (TRFMarkerList* markers = document->GetMarkerList(false))
      for (int i = 0; i < markers->Count(); ++i) {
        const TRFMarkerItemInfo* m = markers->GetItem(i);
        if (m->ListNo >= 0 && m->ListNo < lists && Restarts(*m, style_)) ++counts[static_cast<std::size_t>(m->ListNo)];
      }
    for (Integer count : counts) {
      offsets.push_back(next);
      next += count;
    }
    return offsets;
  }

  // Gives the RTF number format code. Image list counters count as decimal, and types that do not
  // number fall through to 23, the code for bullets.
  static int NumberFormat(TRFListType type) {
    switch (type) {
      case rflstDecimal: case rflstImageListCounter: return 0;
      case rflstUpperRoman: return 1;
      case rflstLowerRoman: return 2;
      case rflstUpperAlpha: return 3;
      case rflstLowerAlpha: return 4;
      default: return 23;
    }
  }

  // The level number of a format item at f[i], "%s" (the next argument, as Format counts them) or "%n:s"
  // (which makes n + 1 the next); the item's size, 0 when there is none.
  static std::size_t PlaceholderAt(std::string_view f, std::size_t i, int& next, int& number) {
    // A plain "%s" takes the running number: in "%s.%s" the first gives 0 and the second 1.
    if (f.substr(i, 2) == "%s") {
      number = next++;
      return 2;
    }
    if (f[i] != '%') return 0;
    std::size_t j = i + 1;
    int value = 0;
    // The cap keeps a long row of digits from overflowing the int; anything above 8 is treated as
    // text by the caller anyway.
    for (; j < f.size() && f[j] >= '0' && f[j] <= '9'; ++j) value = std::min(value * 10 + (f[j] - '0'), 1000000);
    // Without a digit, or without ":s" behind the digits, this is ordinary text and next stays as
    // it was.
    if (j == i + 1 || f.substr(j, 2) != ":s") return 0;
    // "%1:s" gives number 1, makes 2 the next number and has size 4.
    number = value;
    next = value + 1;
    return j + 2 - i;
  }

  // "{\\leveltext...;}{\\levelnumbers...;}" of a level.
  AnsiString LevelText(const TRFListLevel& level) const {
    if (level.ListType == rflstBullet) {
      const AnsiString text = RFMakeRTFString(level.FormatString, false, false);
      // The leading byte is the length in characters of the marker, not of its escaped form, so it
      // is taken from the original string.
      return Format("{\\leveltext\\'%.2x%s;}{\\levelnumbers;}", {static_cast<int>(level.FormatString.size()), text});
    }
    if (level.ListType == rflstUnicodeBullet) {
      AnsiString text;
      RFWideStringToRTF(level.FormatStringW, style_->DefCodePage, false, text, false, options_ & rfrtfDuplicateUnicode);
      return Format("{\\leveltext\\'%.2x%s;}{\\levelnumbers;}", {static_cast<int>(level.FormatStringW.size()), text});
    }
    // An empty level text has length 0 and no number positions.
    if (!level.HasNumbering()) return "{\\leveltext\\'00;}{\\levelnumbers;}";
    // level numbers 0 to 8 count as one character each; higher ones stay text
    AnsiString text, numbers;
    // Here length counts the characters of the finished marker text, and next is the level a plain
    // "%s" refers to.
    int length = 0, next = 0;
    const AnsiString& f = level.FormatString;
    for (std::size_t i = 0; i < f.size();) {
      int number = 0;
      if (const std::size_t size = PlaceholderAt(f, i, next, number); size > 0 && number <= 8) {
        ++length;
        // The level number itself is the placeholder in the text, while numbers records its
        // position counted from 1, hence the increment before it.
        text += Format("\\'%.2x", {number});
        numbers += Format("\\'%.2x", {length});
        i += size;
        continue;
      }
      // Searching from i + 1 makes the piece at least one character long, so the loop advances
      // even at a '%' that begins no usable placeholder.
      const std::size_t end = f.find('%', i + 1);
      const std::string_view piece = std::string_view(f).substr(i, end == AnsiString::npos ? AnsiString::npos : end - i);
      length += static_cast<int>(piece.size());
      text += RFMakeRTFString(piece, false, false);
      i += piece.size();
    }
    // For "%s.%s" this gives length 3, the text \'00.\'01 and the positions \'01\'03.
    return Format("{\\leveltext\\'%.2x%s;}{\\levelnumbers%s;}", {length, text, numbers});
  }

  AnsiString LevelFont(const TRFListLevel& level) const {
    // Font() is not const, but the level is only read here.
    TRFMarkerFont* font = const_cast<TRFListLevel&>(level).Font();
    AnsiString r;
    // The font is normally present through BuildTables; if the search fails, \f is left out
    // instead of writing -1.
    const int fontNo = RFFindFontInTable(fontTable_, font->Name(), font->Charset());
    if (fontNo >= 0) r += Format("\\f%d", {fontNo});
    if (font->Style().Contains(fsBold)) r += "\\b";
    if (font->Style().Contains(fsItalic)) r += "\\i";
    if (font->Style().Contains(fsUnderline)) r += "\\ul";
    if (font->Style().Contains(fsStrikeOut)) r += "\\strike";
    // RTF counts font sizes in half points, so size 10 becomes \fs20.
    r += Format("\\fs%d", {font->Size() * 2});
    const Byte charset = font->Charset();
    const Word lang = RFCharsetToLanguage(charset);
    // The language is written only where the charset differs from that of text style 0, whose
    // language Header has set as the document default.
    if (charset != 1 && charset != style_->TextStyles()->GetItem(0)->Charset && lang != 0)
      r += Format("\\lang%d", {static_cast<int>(lang)});
    if (font->Color() != clWindowText) r += Format("\\cf%d", {colors_.IndexOf(font->Color())});
    return r;
  }

  static Integer DrawId(const std::vector<Integer>& taken) {
    Integer id = 0;
    // Draws again until the number is not among those taken.
    do id = Random(0x7FFFFFFF); while (std::find(taken.begin(), taken.end(), id) != taken.end());
    return id;
  }

  void ListTables() {
    TRFListInfos* lists = style_->ListStyles();
    // With no list styles there is neither a list table nor an override table, just the line
    // break.
    if (lists->Count() == 0) return Put("\r\n");
    std::vector<Integer> templates, ids;
    Put("{\\*\\listtable");
    for (int i = 0; i < lists->Count(); ++i) {
      TRFListLevelCollection* levels = lists->GetItem(i)->Levels();
      templates.push_back(DrawId(ids));
      Put(Format("{\\list\\listtemplateid%d", {templates.back()}));
      if (levels->Count() == 1) Put("\\listsimple1");
      Put(Extra(2, lists->GetItem(i), -1, i, true));
      Put("\r\n");
      // A list has either one level or nine in RTF. A list with three levels is filled up by
      // repeating its last one for the remaining six.
      const int written = levels->Count() == 1 ? 1 : 9;
      for (int j = 0; j < written && levels->Count() > 0; ++j) {
        const TRFListLevel& level = *levels->GetItem(std::min(j, levels->Count() - 1));
        // Exchanges the second and third alignment, because RTF numbers centred as 1 and right as
        // 2.
        static const int jc[] = {0, 2, 1};
        // \fi is relative to \li: a LeftIndent of 48 and a MarkerIndent of 24 give \li720 and
        // \fi-360 at 15 twips per pixel. The tab marks where the text of the first line begins.
        Put(Format("{\\listlevel\\levelnfc%d\\leveljc%d\\li%d\\fi%d\\jclisttab\\tx%d",
                   {NumberFormat(level.ListType), jc[level.MarkerAlignment], Twips(level.LeftIndent, tpp_),
                    Twips(level.MarkerIndent - level.LeftIndent, tpp_), Twips(level.LeftIndent + level.FirstIndent, tpp_)}));
        if (level.HasNumbering()) Put(Format("\\levelstartat%d", {level.StartFrom}));
        if (level.Options.Contains(rfloLegalStyleNumbering)) Put("\\levellegal1");
        if (!level.Options.Contains(rfloLevelReset)) Put("\\levelnorestart1");
        Put(LevelText(level));
        if (level.UsesFont()) Put(LevelFont(level));
        Put(Extra(2, lists->GetItem(i), j, i, true));
        Put("}\r\n");
      }
      // The identifier ties the list to its overrides, which look it up in ids by the list's
      // index.
      ids.push_back(DrawId(templates));
      Put(Format("\\listid%d}\r\n", {ids.back()}));
    }
    Put("}\r\n{\\*\\listoverridetable\r\n");
    Integer number = 1;
    // One running number across all parts, in the order in which BuildTables assigned the offsets.
    for (TCustomRFData* part : {doc_, header_, footer_})
      if (part) ListOverrides(part, ids, number);
    Put("}\r\n");
  }

  // The overrides of one document's markers: one per list style, one more per restarting marker.
  void ListOverrides(TCustomRFData* document, const std::vector<Integer>& ids, Integer& number) {
    TRFMarkerList* markers = document->GetMarkerList(false);
    for (int i = 0; i < style_->ListStyles()->Count(); ++i) {
      const Integer id = ids[static_cast<std::size_t>(i)];
      // The base override comes first for each list, so its number equals the list's entry in
      // ListOffsets.
      Put(Format("{\\listoverride\\listid%d\\listoverridecount0\\ls%d}\r\n", {id, number++}));
      const bool more = HasRestartingMarker(document, i);
      for (int k = 0; more && markers && k < markers->Count(); ++k) {
        const TRFMarkerItemInfo* m = markers->GetItem(k);
        // Restarts is the same test that ListOffsets counts with; changing it in one place only
        // would shift the numbers that follow.
        if (m->ListNo != i || !Restarts(*m, style_) || m->Level < 0) continue;
        Put(Format("{\\listoverride\\listid%d\\listoverridecount%d", {id, m->Level + 1}));
        // The override names levels by position, so the levels above the marker's get empty
        // entries. Level 2 writes two of them, then its start value, with a count of 3.
        for (int l = 0; l < m->Level; ++l) Put("{\\lfolevel}");
        Put(Format("{\\lfolevel\\listoverridestartat\\levelstartat%d}\\ls%d}\r\n", {m->StartFrom, number++}));
      }
    }
  }

  bool HasRestartingMarker(TCustomRFData* document, int listNo) const {
    TRFMarkerList* markers = document->GetMarkerList(false);
    for (int k = 0; markers && k < markers->Count(); ++k)
      if (markers->GetItem(k)->ListNo == listNo && Restarts(*markers->GetItem(k), style_)) return true;
    return false;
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
    if (RFFirstEndnoteOf(doc_)) Put("\\fet2{\\*\\aftnsep\\pard\\plain\\chftnsep }{\\*\\aftnsepc\\pard\\plain\\chftnsepc}");
    if (RFFirstFootnoteOf(doc_)) Put("\\fet2{\\*\\ftnsep\\pard\\plain\\chftnsep }{\\*\\ftnsepc\\pard\\plain\\chftnsepc}");
    if (options_ & rfrtfSaveDocParameters) {
      // Without stored document parameters, fixed page measures in twips are written instead.
      if (TCustomRFDocParameters* parameters = doc_->GetDocParameters(false)) parameters->SaveToRTF(stream_);
      else Put("\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440\r\n");
    }
    Put("{\\fonttbl");
    for (std::size_t i = 0; i < fontTable_.size(); ++i) {
      Put(Format("{\\f%d\\fnil", {static_cast<int>(i)}));
      if (fontTable_[i].Charset != DEFAULT_CHARSET) Put(Format("\\fcharset%d", {static_cast<int>(fontTable_[i].Charset)}));
      Put(" " + RFMakeRTFStringPlain(fontTable_[i].FontName) + ";}");
    }
    Put("}");
    // The semicolon alone forms entry 0, the automatic colour, which is why the loop starts at 1
    // and list index and RTF colour number stay equal.
    Put("{\\colortbl;");
    for (int i = 1; i < colors_.Count(); ++i) {
      const COLORREF rgb = static_cast<COLORREF>(ColorToRGB(colors_.Get(i)));
      Put(Format("\\red%d\\green%d\\blue%d;",
                 {static_cast<int>(GetRValue(rgb)), static_cast<int>(GetGValue(rgb)), static_cast<int>(GetBValue(rgb))}));
    }
    Put("}");
    // Style sheet and list tables refer to fonts and colours by number, so they come after those
    // two tables.
    if (options_ & rfrtfSaveStyleSheet) StyleSheet();
    ListTables();
    if (header_) HeaderFooter("{\\header ", header_, headerOffsets_);
    if (footer_) HeaderFooter("{\\footer ", footer_, footerOffsets_);
    const AnsiString extra = Extra(5, nullptr, 0, 0, false);
    if (!extra.empty()) Put(extra + "\r\n");
  }

  // A header's or footer's paragraphs with the tables of this output; its markers take its own overrides.
  void HeaderFooter(std::string_view group, TCustomRFData* document, std::vector<Integer> offsets) {
    Put(group);
    // The counters start as a copy of the offsets, as they do for the main document.
    std::vector<Integer> counters = offsets;
    // Markers read their numbers from the shared tables, so this part's numbers are swapped in for
    // the time of its body.
    std::swap(tables_.ListOffsets, offsets);
    std::swap(tables_.OverrideCounters, counters);
    // The temporary writer is destroyed at the end of this statement, after which this writer is
    // the active one again.
    TRTFWriter(document, stream_, tables_).Body();
    // The second swap restores the main document's numbers, which its body still needs.
    std::swap(tables_.ListOffsets, offsets);
    std::swap(tables_.OverrideCounters, counters);
    Put("\\par}");
  }

  void StyleSheet() {
    Put("{\\stylesheet");
    TParaInfos* paras = style_->ParaStyles();
    for (int i = 0; i < paras->Count(); ++i)
      if (paras->GetItem(i)->Standard) {
        // Only standard styles are listed, but under their own index, so the numbers can have
        // gaps; ParagraphStart applies the same test before it writes \s.
        Put(Format("{\\s%d", {i}));
        ParaProps(i, true, nullptr);
        Put(RFMakeRTFStringPlain(paras->GetItem(i)->StyleName) + ";}");
      }
    TFontInfos* fonts = style_->TextStyles();
    for (int i = 0; i < fonts->Count(); ++i)
      if (fonts->GetItem(i)->Standard) {
        // Character styles are numbered behind all paragraph styles to avoid clashes: with 5
        // paragraph styles, text style 2 is \cs7. Item uses the same shift.
        Put(Format("{\\*\\cs%d", {i + paras->Count()}));
        TextProps(i, true);
        Put(RFMakeRTFStringPlain(fonts->GetItem(i)->StyleName) + ";}");
      }
    Put("}");
  }

  // A marker's paragraph takes its indents and list tab from the marker's level.
  void ParaProps(int n, bool inStyleSheet, const TRFListLevel* level) {
    // Style sheet entries stand in groups of their own, so they must not count as the properties
    // last written in the body.
    if (!inStyleSheet) {
      lastPara_ = n;
      lastLevel_ = level;
    }
    const TParaInfo* p = style_->ParaStyles()->GetItem(n);
    static const char* const letters[] = {"l", "r", "c", "j"};
    AnsiString r;
    switch (p->LineSpacingType) {
      case rflsPercent:
        // In multiple mode 240 means one line, so 150 percent gives 150 * 240 / 100 = 360.
        if (p->LineSpacing != 100) r += Format("\\sl%d\\slmult1", {p->LineSpacing * 240 / 100});
        break;
      case rflsLineHeightAtLeast: r += Format("\\sl%d\\slmult0", {Twips(p->LineSpacing, tpp_)}); break;
      // The sign separates the two kinds of height: positive is a minimum, negative an exact
      // height.
      case rflsLineHeightExact: r += Format("\\sl%d\\slmult0", {-Twips(p->LineSpacing, tpp_)}); break;
      case rflsSpaceBetween: break;
    }
    if (p->Options.Contains(rfpaoKeepLinesTogether)) r += "\\keep";
    if (p->Options.Contains(rfpaoKeepWithNext)) r += "\\keepn";
    // In a list paragraph the level's indents replace those of the paragraph style, and its tab
    // separates marker and text.
    if (level)
      r += Format("\\li%d\\fi%d\\jclisttab\\tx%d",
                  {Twips(level->LeftIndent, tpp_), Twips(level->MarkerIndent - level->LeftIndent, tpp_),
                   Twips(level->LeftIndent + level->FirstIndent, tpp_)});
    else
      r += Format("\\fi%d\\li%d", {Twips(p->FirstIndent, tpp_), Twips(p->LeftIndent, tpp_)});
    TRFTabInfos* tabs = p->Tabs();
    for (int i = 0; i < tabs->Count(); ++i) {
      const TRFTabInfo* tab = tabs->GetItem(i);
      // Tabs at or before the list tab are left out, because the tab behind the marker would stop
      // there too early.
      if (level && tab->Position() <= level->LeftIndent + level->FirstIndent) continue;
      if (tab->Align == rftaRight) r += "\\tqr";
      if (tab->Align == rftaCenter) r += "\\tqc";
      if (!tab->Leader.empty()) {
        const char c = tab->Leader[0];
        // Only the first character of the leader counts, and one without an RTF form of its own
        // becomes dots.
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
    if (!inStyleSheet) r += level_ == 1 ? AnsiString("\\intbl\\itap1") : Format("\\itap%d", {level_});
    Put(r + Extra(1, style_->ParaStyles()->GetItem(n), -1, n, inStyleSheet) + " ");
  }

  // Returns nothing for a border without style or colour, the same condition under which the CSS
  // code writes none.
  AnsiString Border(const TParaInfo& p) const {
    const TRFBorder* b = p.Border();
    if (b->Style == rfbNone || b->Color == clNone) return {};
    const bool thick = b->Style == rfbThickInside || b->Style == rfbThickOutside;
    const char* kind = b->Style == rfbSingle ? "s" : b->Style == rfbDouble ? "db" : b->Style == rfbTriple ? "triple"
                       : b->Style == rfbThickInside ? "thtnmg" : "tnthmg";
    // The uneven styles are mirrored: left and top use one kind, right and bottom the other, so
    // that the thick line lies on the same side all round.
    const char* second = b->Style == rfbThickInside ? "tnthmg" : b->Style == rfbThickOutside ? "thtnmg" : kind;
    // Uneven borders are given twice the width.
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

  // The application's code for an area: 0 text style, 1 paragraph style, 2 list style (index1 its level, -1
  // for the list), 5 document header; index2 is the style's number.
  AnsiString Extra(int area, TObject* object, int index1, int index2, bool inStyleSheet) const {
    AnsiString code;
    doc_->SaveRTFExtra(area, object, index1, index2, inStyleSheet, code);
    return code;
  }

  // A text style's properties are written once into a cache and copied from there; the extra code goes
  // before their closing blank.
  void TextProps(int n, bool inStyleSheet) {
    // A number past the end falls back to style 0, so the text still gets valid properties.
    if (n >= style_->TextStyles()->Count()) n = 0;
    if (!inStyleSheet) lastText_ = n;
    // The cache grows on demand, and an empty entry means not yet written, which works because a
    // filled one holds at least its closing blank.
    if (textProps_.size() <= static_cast<std::size_t>(n)) textProps_.resize(static_cast<std::size_t>(n) + 1);
    AnsiString& props = textProps_[static_cast<std::size_t>(n)];
    if (props.empty()) {
      TRFMemoryStream ms;
      style_->TextStyles()->GetItem(n)->SaveRTFToStream(&ms, n, &colors_, &styleFonts_, tpp_);
      props.assign(static_cast<const char*>(ms.Memory()), static_cast<std::size_t>(ms.Size()));
      props += ' ';
    }
    // The application's code is fetched each time and kept out of the cache, as it can differ
    // between style sheet and body.
    const AnsiString extra = Extra(0, style_->TextStyles()->GetItem(n), -1, n, inStyleSheet);
    if (extra.empty()) return Put(props);
    // The blank ends the last control word, so it is cut off here and written again after the
    // additional code.
    Put(std::string_view(props).substr(0, props.size() - 1));
    Put(extra + " ");
  }

  // A bookmark's name as RTF: its characters, whatever the code page (the name holds those Windows-1252 lacks as
  // percent escapes).
  AnsiString BookmarkName(std::string_view name) const {
    AnsiString text;
    RFWideStringToRTF(RFMakeRTFIdentifier(RFPercentEscapedToWide(name)), style_->DefCodePage, false, text, false,
                      options_ & rfrtfDuplicateUnicode);
    return text;
  }

  void Bookmark(const TRFCPInfo& cp) {
    AnsiString name = BookmarkName(cp.Name);
    // A checkpoint without a usable name gets a numbered one; Item raises the number after each
    // checkpoint it writes.
    if (name.empty()) name = "RichFlowCheckpoint" + IntToStr(checkpointNo_);
    // Start and end directly follow each other, since a checkpoint marks a place and not a stretch
    // of text.
    Put(Format("{\\*\\bkmkstart %s}{\\*\\bkmkend %s}", {name, name}));
  }

  // A HYPERLINK field's opening; false when the link has neither target nor extras.
  bool OpenHyperlink(const TCustomRFItemInfo& item, int itemNo) {
    AnsiString target, extras;
    // Link numbers are stored relative to the document, so FirstJumpNo is added for the lookup.
    doc_->GetItemHintForHTML(doc_->FirstJumpNo + item.LinkNo, doc_, itemNo, 2, target, extras);
    if (target.empty() && extras.empty()) return false;
    AnsiString before, after;
    // A target beginning with '#' is a bookmark and must pass through BookmarkName, so that it is
    // spelled exactly as Bookmark writes it.
    if (!target.empty() && target[0] == '#') {
      target = BookmarkName(std::string_view(target).substr(1));
      // The zero character parts what goes before the target from what goes after it. Extras of
      // "x" turn into \l, zero, "x", and the field reads \l "target" x. Extras that already have a
      // zero keep it, with \l put in front.
      extras = "\\l" + AnsiString(extras.find('\0') != AnsiString::npos ? " " : AnsiString(1, '\0')) + extras;
    } else {
      // a quote would end the field's argument
      target = RFMakeRTFFieldString(StringReplace(target, "\"", "%22", rfReplaceAll));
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
    // The result group is left open on purpose: the item's text goes inside it, and Item closes
    // both groups.
    Put(Format("{\\field{\\*\\fldinst HYPERLINK %s\"%s\"%s}{\\fldrslt ",
               {RFMakeRTFString(before, false, true), target, RFMakeRTFString(after, false, true)}));
    return true;
  }

  // Text meant only as HTML code is kept out of the RTF output; text marked as RTF code is let
  // through even if both options are set.
  bool ShouldSaveText(Integer styleNo) const {
    const TRFTextOptions o = style_->TextStyles()->GetItem(styleNo)->Options;
    return o.Contains(rfteoRTFCode) || !o.Contains(rfteoHTMLCode);
  }

  void ParagraphStart(const TCustomRFItemInfo& item, int itemNo) {
    Put("\r\n");
    // Read and cleared in one step, so a request to skip holds for one paragraph start only,
    // including one that writes no \par anyway.
    const bool skipParBreak = std::exchange(skipParBreak_, false);
    if (item.QueryBool(0) && item.GetNewPageBefore()) {
      Put("\\page ");
      if (itemNo > first_ && doc_->GetItem(itemNo - 1)->QueryBool(0)) Put("\\par ");  // two tables stay apart
    } else if (item.GetLineBreakBefore()) {
      Put("\\line ");
    } else {
      // \par ends the previous paragraph, so there is none before the first; the last one is
      // closed in Write or by the caller.
      if (!firstPara_ && !skipParBreak) Put("\\par ");
      // The marker's text properties would otherwise carry over. Resetting lastText_ makes the
      // next text write its style in full.
      if (!firstPara_ && markerPara_) {
        Put("\\plain");
        lastText_ = -1;
      }
      if (!item.QueryBool(0) && item.GetNewPageBefore()) Put("\\page ");
      const auto* marker = item.StyleNo == rfsListMarker ? static_cast<const TRFMarkerItemInfo*>(&item) : nullptr;
      const TRFListLevel* level = marker ? marker->GetListLevel(style_) : nullptr;
      // a marker changes the level when its level differs; other items when a level was written before
      if (item.ParaNo != lastPara_ || (marker ? level != lastLevel_ : lastLevel_ != nullptr)) {
        // \pard clears everything set before, so the properties are always written complete after
        // it and never as a difference.
        Put("\\pard");
        if ((options_ & rfrtfSaveStyleSheet) && style_->ParaStyles()->GetItem(item.ParaNo)->Standard)
          Put(Format("\\s%d", {item.ParaNo}));
        ParaProps(item.ParaNo, false, level);
      }
      // Remembered for the next paragraph start; a line break within the paragraph leaves it
      // unchanged.
      markerPara_ = marker != nullptr;
    }
  }

  // The list marker that begins the selection's first paragraph before the selection, with the paragraph.
  void MarkerBefore() {
    const int paraStart = doc_->GetFirstParaItem(first_);
    const TCustomRFItemInfo* item = doc_->GetItem(paraStart);
    // If the marker itself lies in the range, Body writes it, and writing it here as well would
    // double it.
    if (item->StyleNo != rfsListMarker || (paraStart == first_ && firstOffs_ < doc_->ItemEndOffset(first_))) return;
    const auto* marker = static_cast<const TRFMarkerItemInfo*>(item);
    const TRFListLevel* level = marker->GetListLevel(style_);
    Put("\\pard");
    if ((options_ & rfrtfSaveStyleSheet) && style_->ParaStyles()->GetItem(marker->ParaNo)->Standard)
      Put(Format("\\s%d", {marker->ParaNo}));
    ParaProps(marker->ParaNo, false, level);
    marker->SaveRTF(stream_, doc_, &colors_, level_, tpp_);
    lastText_ = -1;
    // The paragraph has now been started, so a following new paragraph must put \par before
    // itself.
    firstPara_ = false;
    markerPara_ = true;
  }

  // An item at the range's ends that the range does not reach; an empty paragraph at an end is always reached.
  bool Skipped(int i) const {
    const TCustomRFItemInfo* item = doc_->GetItem(i);
    // The range begins at or behind the item's end: for "abc" the end offset is 4, so a selection
    // starting at 4 takes nothing from it.
    const bool beforeStart = i == first_ && doc_->ItemEndOffset(i) <= firstOffs_;
    const bool afterEnd = i == last_ && doc_->ItemStartOffset(i) >= lastOffs_;
    const bool emptyText = item->StyleNo >= 0 && item->ItemText.empty();
    if (doc_->GetItem(first_)->StyleNo < 0) return (beforeStart || afterEnd) && !emptyText;
    // A range within a single text item is not skipped even if it is empty; RangeText then yields
    // an empty string.
    return first_ != last_ && (beforeStart || afterEnd) && !item->ItemText.empty();
  }

  // A text item's text, cut to the range at its ends (a cut text is kept in part).
  std::string_view RangeText(int i, AnsiString& part) const {
    const TCustomRFItemInfo* item = doc_->GetItem(i);
    // Inner items are returned as a view of their own text without a copy; a cut text lives in
    // part, which must outlast the returned view.
    if (i != first_ && i != last_) return item->ItemText;
    const int from = i == first_ ? firstOffs_ : 1;
    // The end offset is exclusive, so to - from is the number of characters; 2 to 4 in "abc" gives
    // "bc".
    const int to = i == last_ ? lastOffs_ : doc_->ItemEndOffset(i);
    part = RFCopyItemText(item->ItemText, from, std::max(to - from, 0), item->ItemFlags);
    return part;
  }

  void Item(int i) {
    TCustomRFItemInfo* item = doc_->GetItem(i);
    // Items that continue a paragraph keep its properties and need no start of their own.
    if (!item->GetContinuesPara()) ParagraphStart(*item, i);
    // The bookmark goes before the link field, so it lies outside the field's result.
    if (item->Checkpoint) {
      Bookmark(*item->Checkpoint);
      ++checkpointNo_;
    }
    const bool link = item->QueryBoolInContext(2, style_) && OpenHyperlink(*item, i);
    // Items that are not text may name a text style for their surroundings; a negative number
    // means they have none and write themselves without one.
    const Integer styleNo = item->StyleNo >= 0 ? doc_->GetActualStyle(item) : item->GetAssociatedTextStyleNo();
    AnsiString text;
    if (styleNo < 0 || !ShouldSaveText(styleNo)) {
      // The document may supply its own text for an item, which then replaces the normal output
      // unescaped.
      if (doc_->SaveItemToFile("", doc_, i, 2, false, text)) Put(text);
      else item->SaveRTF(stream_, doc_, &colors_, level_, tpp_);
      // What the item wrote may have changed the text properties, so the next text has to state
      // its own again.
      lastText_ = -1;
    } else {
      // Runs of items in the same style share one set of properties; \plain clears the former ones
      // before the new set.
      if (styleNo != lastText_) {
        Put("\\plain ");
        if ((options_ & rfrtfSaveStyleSheet) && style_->TextStyles()->GetItem(styleNo)->Standard)
          Put(Format("\\cs%d", {styleNo + style_->ParaStyles()->Count()}));
        TextProps(styleNo, false);
      }
      const TFontInfo* font = style_->TextStyles()->GetItem(styleNo);
      const bool rtfCode = font->Options.Contains(rfteoRTFCode);
      if (doc_->SaveItemToFile("", doc_, i, 2, false, text)) Put(text);
      else if (item->StyleNo < 0) item->SaveRTF(stream_, doc_, &colors_, level_, tpp_);
      else if (item->IsUnicode())
        RFWriteRawUnicodeRTF(stream_, RangeText(i, text), doc_->GetStyleCodePage(styleNo), false, rtfCode, false,
                             options_ & rfrtfDuplicateUnicode);
      else
        PutRTFString(RangeText(i, text), rtfCode);
    }
    firstPara_ = false;
    if (link) {
      // Closes the result and the field. Leaving the groups drops the properties set inside them,
      // so lastText_ is reset.
      Put("}}");
      lastText_ = -1;
    }
  }

  TCustomRFData* doc_;
  int level_;  // the table nesting
  TStream* stream_;
  TRFStyle* style_;
  AnsiString escaped_;
  TRFRTFOptions options_;
  double tpp_;
  TRTFTables& tables_;
  TRFColorList& colors_;
  TRFIntegerList& styleFonts_;
  TRFRTFFontTable& fontTable_;
  TRTFWriter* outer_;
  TCustomRFData *header_ = nullptr, *footer_ = nullptr;
  std::vector<Integer> headerOffsets_, footerOffsets_;
  // Text properties by style number, kept per writer, so a nested body fills a cache of its own.
  std::vector<AnsiString> textProps_;
  int first_ = 0, firstOffs_ = 0, last_ = -1, lastOffs_ = 0;  // the range
  // The -1 matches no style and so forces the properties to be written at the next chance.
  int lastPara_ = -1, lastText_ = -1, checkpointNo_ = 0;
  // Compared by address, so the list styles must not be changed while the output runs.
  const TRFListLevel* lastLevel_ = nullptr;
  bool firstPara_ = true, markerPara_ = false, skipParBreak_ = false;
};

}  // namespace

// Null outside an output, and also while the tables have not been built, so callers must test the
// result.
TRFStyle* RFActiveRTFStyle() { return activeWriter ? activeWriter->Tables().Style : nullptr; }

const TRFRTFFontTable* RFActiveRTFFontTable() { return activeWriter ? &activeWriter->Tables().FontTable : nullptr; }

// Gives 0, which is no valid override number here, when no output is running or the list does not
// exist. With restart set, each call uses up a number.
Integer RFActiveRTFListOverride(Integer listNo, bool restart) {
  return activeWriter ? activeWriter->ListOverride(listNo, restart) : 0;
}

// Writes a nested document into the running output. Without one there are no tables to refer to,
// and nothing is written. The nested writer starts with no remembered properties, so its first
// paragraph states them all.
void RFSaveRTFBody(TCustomRFData* document, TStream* stream, int level) {
  if (!activeWriter || !document->GetRFStyle()) return;
  TRTFWriter(document, stream, activeWriter->Tables(), level).Body();
}

// Applies to the innermost writer, so call it before or after a nested body, depending on whose
// paragraph is meant.
void RFRTFSkipNextParBreak() {
  if (activeWriter) activeWriter->SkipNextParBreak();
}

bool TCustomRFData::SaveRTFToStream(TStream* stream, bool selectionOnly, TColor color, TCustomRFData* header,
                                    TCustomRFData* footer) {
  // While an embedded document is being edited, the selection is the one in there, so the call is
  // passed on, without header and footer.
  if (TCustomRFData* edited = selectionOnly ? InplaceEditingDocument() : nullptr)
    return edited->SaveRTFToStream(stream, true, color);
  if (!GetRFStyle()) return false;
  try {
    TRTFTables tables;
    // An empty document counts as success and leaves the stream untouched. The tables live only
    // for this call.
    if (ItemCount() > 0) TRTFWriter(this, stream, tables).Write(color, selectionOnly, header, footer);
    return true;
  } catch (const Exception&) {
    // A failure is reported by the result alone; what has already gone to the stream is not taken
    // back.
    return false;
  }
}

}  // namespace qz
