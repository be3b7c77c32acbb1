// Lines wrap as word processors wrap them, in the body and in table cells, whether the text is laid out at once
// or typed key by key: a line takes the words that fit, the spaces after its last word hang in it at no width,
// and a word alone too long for a line is cut where it stops fitting. A soft hyphen is a break opportunity: shown
// with the width of "-" where the line breaks after it, invisible elsewhere. A word is a word across items (a bold
// initial, a coloured syllable, ANSI beside Unicode). The oracle is that greedy rule over the widths of the text's
// parts, each measured on a canvas in its item's font; right-aligned and justified lines end at the right edge
// with their last visible character.
#include "TableFixture.h"

#include "platform/controls/Graphics.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/KeyboardLayout.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/tables/table/RFTInplace.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qz::test {
namespace {

using Lines = std::vector<std::u16string>;
constexpr char16_t kShy = 0xAD;

// A paragraph as the items that hold it: its characters, the item of each character and the text style of each
// item.
struct Paragraph {
  std::u16string Text;
  std::vector<int> ItemOf;
  std::vector<Integer> Styles;
};

Paragraph OneItem(const std::u16string& t, Integer styleNo) {
  return {t, std::vector<int>(t.size(), 0), {styleNo}};
}

// Width of the paragraph's characters start..end-1 laid end to end, each item's part in its font, soft hyphens of
// Unicode items taking no room; atBreak: the line breaks after them, so that such a soft hyphen ending them shows
// as "-". ANSI items draw a soft hyphen as their code page's glyph, in room of its own, wherever it stands.
using Widths = std::function<Integer(std::size_t start, std::size_t end, bool atBreak)>;

// Lines of one paragraph by the greedy rule. Break opportunities stand after a run of spaces and after a soft
// hyphen; a line takes the next word (up to the next opportunity) while the text from the line's start to the
// word's end is at most width wide; the spaces after its last word stay on it; a word that does not fit an empty
// line is cut after the most characters that fit (at least one), never just before a soft hyphen.
Lines Greedy(const std::u16string& t, Integer width, const Widths& measure) {
  Lines lines;
  const std::size_t n = t.size();
  std::size_t start = 0;
  while (start < n) {
    std::size_t end = start;
    bool placed = false;
    while (end < n) {
      std::size_t word = end;
      while (word < n && t[word] == u' ') ++word;
      if (word == n) {
        end = n;
        break;
      }
      std::size_t after = word + 1;
      while (after < n && t[after] != u' ' && t[after - 1] != kShy) ++after;
      if (measure(start, after, after < n) <= width) {
        end = after;
        placed = true;
        continue;
      }
      if (placed) {
        end = word;
        break;
      }
      std::size_t cut = start + 1;
      while (cut < after && measure(start, cut + 1, true) <= width) ++cut;
      if (cut < after && t[cut] == kShy) cut = cut - start > 1 ? cut - 1 : cut + 1;
      end = cut;
      break;
    }
    lines.push_back(t.substr(start, end - start));
    start = end;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Show(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += "[" + Utf8(l) + "]";
  return s;
}

// Texts of words and runs of spaces, each ending in spaces or not, some with soft hyphens; Latin texts hold only
// Latin-1 characters, which ANSI items of code page 1252 hold as bytes of the same value.
struct SampleText {
  std::u16string Text;
  bool Latin;
};
const SampleText kTexts[] = {
    {u"The quick brown fox jumps over the lazy dog ", true},
    {u"Gr\u00F6\u00DFere Stra\u00DFen \u00FCber \u00C4cker,  \u00D6fen und \u00DCbel.   ", true},
    {u"ab Donaudampfschifffahrtsgesellschaftskapit\u00E4n cd ef", true},
    {u"one  two   three    four five six seven eight nine ten", true},
    {u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5, \u043F\u0440\u0438\u0432\u0435"
     u"\u0442 \u043C\u0438\u0440 \u0438 \u0432\u0441\u0451 ",
     false},
    {u"Donau\u00ADdampf\u00ADschiff\u00ADfahrts\u00ADgesell\u00ADschaft und Stra\u00DFen\u00ADbahn\u00ADhalte"
     u"\u00ADstelle  mit   Kapi\u00ADt\u00E4n ",
     true},
    {u"Sil\u00ADben\u00ADtren\u00ADnung  im  Block\u00ADsatz ist ein Kunst\u00ADst\u00FCck f\u00FCr Schrift"
     u"\u00ADsetzer   ",
     true},
    {u"\u0421\u043B\u043E\u00AD\u0432\u043E  \u0438  \u0434\u0435\u00AD\u043B\u043E \u043F\u0435\u00AD\u0440\u0435"
     u"\u00AD\u043D\u043E\u00AD\u0441\u0430  ",
     false},
};

// How a paragraph is split into items: one item; a bold initial to every word; words cut into two or three
// syllables of alternating colour; ANSI and Unicode items in turn, cut anywhere; cut anywhere into items of any
// style of the table.
enum class Split { None, BoldInitial, Syllables, AnsiBesideUnicode, Anywhere };
const Split kSplits[] = {Split::None, Split::BoldInitial, Split::Syllables, Split::AnsiBesideUnicode, Split::Anywhere};

class Wrap : public TableFixture {
 protected:
  Wrap() {
    auto add = [&](bool unicode, TFontStyles fontStyle, TColor color, int size) {
      TFontInfo* font = style_.TextStyles()->Add();
      font->FontName = "Arial";
      font->Size = size;
      font->Unicode = unicode;
      font->Style = fontStyle;
      font->Color = color;
      return style_.TextStyles()->Count() - 1;
    };
    ansiStyle_ = add(false, {}, clWindowText, 10);
    unicodeStyle_ = add(true, {}, clWindowText, 10);
    ansiBold_ = add(false, {fsBold}, clWindowText, 10);
    unicodeBold_ = add(true, {fsBold}, clWindowText, 10);
    ansiColoured_ = add(false, {}, clRed, 10);
    unicodeColoured_ = add(true, {}, clRed, 10);
    unicodeLarge_ = add(true, {fsItalic}, clBlue, 13);
    for (TRFAlignment a : {rfaRight, rfaJustify, rfaCenter}) {
      style_.ParaStyles()->Add()->Alignment = a;
      (a == rfaRight ? rightPara_ : a == rfaJustify ? justifyPara_ : centerPara_) = style_.ParaStyles()->Count() - 1;
    }
    ed_->SetBounds(0, 0, 400, 380);
  }

  bool IsUnicode(Integer styleNo) { return style_.TextStyles()->GetItem(styleNo)->Unicode; }

  // The paragraph cut into items by the split, from the seed; base is the style of text not cut off.
  Paragraph MakeParagraph(const SampleText& sample, Split split, Integer base, unsigned seed) {
    const std::u16string& t = sample.Text;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<Integer> charStyle(t.size(), base);
    std::vector<bool> cutBefore(t.size(), false);
    const bool unicodeBase = IsUnicode(base);
    const Integer bold = unicodeBase ? unicodeBold_ : ansiBold_;
    const Integer coloured = unicodeBase ? unicodeColoured_ : ansiColoured_;
    std::vector<Integer> palette = {unicodeStyle_, unicodeBold_, unicodeColoured_, unicodeLarge_};
    if (sample.Latin) palette.insert(palette.end(), {ansiStyle_, ansiBold_, ansiColoured_});
    for (std::size_t w = 0; w < t.size();) {  // each word
      if (t[w] == u' ') {
        ++w;
        continue;
      }
      std::size_t e = w;
      while (e < t.size() && t[e] != u' ') ++e;
      const int n = static_cast<int>(e - w);
      if (split == Split::BoldInitial && n > 1) charStyle[w] = bold;
      if (split == Split::Syllables && n > 3) {
        for (int c = 1 + pick(2); c > 0; --c) cutBefore[w + 1 + static_cast<std::size_t>(pick(n - 1))] = true;
        Integer s = pick(2) ? coloured : base;
        for (int i = 0; i < n; ++i) {
          if (cutBefore[w + i]) s = s == base ? coloured : base;
          charStyle[w + i] = s;
        }
      }
      w = e;
    }
    if (split == Split::AnsiBesideUnicode || split == Split::Anywhere) {
      Integer s = base;
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (i > 0 && pick(4) == 0) {
          if (split == Split::Anywhere) s = palette[pick(static_cast<int>(palette.size()))];
          else if (sample.Latin) s = IsUnicode(s) ? ansiStyle_ : unicodeStyle_;
          else s = s == unicodeStyle_ ? unicodeColoured_ : unicodeStyle_;
          cutBefore[i] = true;
        }
        charStyle[i] = s;
      }
    }
    Paragraph p{t, std::vector<int>(t.size(), 0), {}};
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (i == 0 || charStyle[i] != charStyle[i - 1] || cutBefore[i]) p.Styles.push_back(charStyle[i]);
      p.ItemOf[i] = static_cast<int>(p.Styles.size()) - 1;
    }
    if (p.Styles.empty()) p.Styles.push_back(base);
    return p;
  }

  // The width of a text in the style's font on a canvas of its own.
  Integer Measure(Integer styleNo, const std::u16string& s) {
    style_.TextStyles()->GetItem(styleNo)->ApplyToCanvas(canvas_.Canvas(), rfbdUnspecified, true, 0, false);
    SIZE size{};
    GetTextExtentPoint32W(canvas_.Canvas()->Handle(), s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  Widths WidthsOf(const Paragraph& p) {
    return [this, &p](std::size_t start, std::size_t end, bool atBreak) {
      Integer w = 0;
      for (std::size_t i = start; i < end;) {
        std::size_t j = i;
        std::u16string part;
        const Integer styleNo = p.Styles[p.ItemOf[i]];
        for (; j < end && p.ItemOf[j] == p.ItemOf[i]; ++j)
          if (p.Text[j] != kShy || !IsUnicode(styleNo)) part += p.Text[j];
        w += Measure(styleNo, part);
        i = j;
      }
      const Integer lastStyle = end > start ? p.Styles[p.ItemOf[end - 1]] : 0;
      if (atBreak && end > start && p.Text[end - 1] == kShy && IsUnicode(lastStyle)) w += Measure(lastStyle, u"-");
      return w;
    };
  }
  Lines Expected(TCustomRFFormattedData* doc, const Paragraph& p) {
    return Greedy(p.Text, doc->TextWidth(), WidthsOf(p));
  }

  static AnsiString Raw(const std::u16string& t, bool unicode) {
    AnsiString raw;
    for (char16_t c : t) {
      raw += static_cast<char>(c & 0xFF);
      if (unicode) raw += static_cast<char>(c >> 8);
    }
    return raw;
  }
  static std::u16string Chars(const TCustomRFItemInfo* item, int offs, int length) {
    std::u16string s;
    for (int i = offs - 1; i < offs - 1 + length; ++i)
      s += item->IsUnicode() ? static_cast<char16_t>(static_cast<Byte>(item->ItemText[2 * i]) |
                                                     static_cast<Byte>(item->ItemText[2 * i + 1]) << 8)
                             : static_cast<char16_t>(static_cast<Byte>(item->ItemText[i]));
    return s;
  }
  static std::u16string Held(TCustomRFData* doc) {
    std::u16string s;
    for (int i = 0; i < doc->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = doc->GetItem(i);
      s += Chars(item, 1, static_cast<int>(item->ItemText.size()) / (item->IsUnicode() ? 2 : 1));
    }
    return s;
  }
  // The lines as the draw items show them.
  static Lines Shown(TCustomRFFormattedData* doc) {
    Lines lines;
    TRFDrawLines* d = doc->DrawItems();
    for (int i = 0; i < d->Count(); ++i) {
      const TRFDrawLineInfo* p = d->GetItems(i);
      if (p->FromNewLine || lines.empty()) lines.emplace_back();
      lines.back() += Chars(doc->GetItem(p->ItemNo), p->Offs, p->Length);
    }
    return lines;
  }
  static bool Invisible(char16_t c) { return c == u' ' || c == kShy; }
  static int Words(const std::u16string& line) {
    int words = 0;
    for (std::size_t i = 0; i < line.size(); ++i) words += line[i] != u' ' && (i == 0 || line[i - 1] == u' ');
    return words;
  }
  // Where each line's last visible character ends: the left of its piece, the piece's justification space and
  // the width of the piece's characters up to it (with the hyphen where the line breaks after a soft hyphen).
  std::vector<Integer> VisibleRights(TCustomRFFormattedData* doc, const Paragraph& p, std::size_t lineCount) {
    std::vector<Integer> rights(lineCount, -1);
    const Widths widths = WidthsOf(p);
    TRFDrawLines* d = doc->DrawItems();
    int line = -1;
    std::size_t at = 0;
    for (int i = 0; i < d->Count(); ++i) {
      const TRFDrawLineInfo* piece = d->GetItems(i);
      line += piece->FromNewLine || line < 0;
      const std::size_t start = at;
      at += static_cast<std::size_t>(piece->Length);
      std::size_t end = at;
      while (end > start && p.Text[end - 1] == u' ') --end;
      if (end > start) {
        const bool atBreak = static_cast<std::size_t>(line) + 1 < lineCount && end == at;
        rights[static_cast<std::size_t>(line)] = piece->Left + piece->SpaceBefore + widths(start, end, atBreak);
      }
    }
    return rights;
  }

  // The paragraph's lines against the rule; no line holds only invisible characters; nothing visible stands out of
  // the text width; right-aligned lines and justified lines of two words or more but the last end at its right
  // edge with their last visible character.
  void CheckLines(TCustomRFFormattedData* doc, const Paragraph& p, Integer paraNo) {
    const Lines shown = Shown(doc);
    ASSERT_EQ(Show(shown), Show(Expected(doc, p))) << "width " << doc->TextWidth();
    const std::vector<Integer> rights = VisibleRights(doc, p, shown.size());
    const Integer edge = doc->GetLeftMargin() + doc->TextWidth();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE("line " + Utf8(shown[i]));
      if (shown.size() > 1) {
        EXPECT_FALSE(std::all_of(shown[i].begin(), shown[i].end(), Invisible)) << "a line of invisible characters";
      }
      EXPECT_LE(rights[i], edge);
      if (paraNo == rightPara_ || (paraNo == justifyPara_ && i + 1 < shown.size() && Words(shown[i]) > 1)) {
        EXPECT_EQ(rights[i], edge);
      }
    }
  }

  void SetBody(const Paragraph& p, Integer paraNo) {
    Data()->Clear();
    AddParagraph(Data(), p, paraNo);
    ed_->Format();
  }
  void AddParagraph(TCustomRFData* doc, const Paragraph& p, Integer paraNo) {
    for (std::size_t item = 0; item < p.Styles.size(); ++item) {
      std::u16string part;
      for (std::size_t i = 0; i < p.Text.size(); ++i)
        if (p.ItemOf[i] == static_cast<int>(item)) part += p.Text[i];
      doc->AddRawText(Raw(part, IsUnicode(p.Styles[item])), p.Styles[item], item == 0 ? paraNo : -1);
    }
  }
  // A table of one cell holding the paragraph, as wide as asked, after a paragraph of the body.
  TRFTableCellData* SetCell(const Paragraph& p, Integer paraNo, Integer width) {
    Data()->Clear();
    Data()->AddRawText("", ansiStyle_, 0);
    auto* table = new TRFTableItemInfo(1, 1, Data());
    table->BestWidth = width;
    TRFTableCellData* cell = table->Cells(0, 0);
    cell->Clear();
    AddParagraph(cell, p, paraNo);
    Data()->AddItem("", table);
    table->RequestWidthRecalc();
    ed_->Format();
    table_ = table;
    return cell;
  }

  void Type(char16_t c) {
    const UINT vk = c < 0x80 ? VkKeyScanEx(static_cast<char>(c), nullptr) & 0xFF : 'A';
    SimulateKey(GetFocus(), vk, true, WideString(1, c));
    SimulateKey(GetFocus(), vk, false);
    Application->ProcessMessages();
  }
  // The text typed key by key at the end of the editor's only paragraph: after every key the editor holds what
  // was typed, the lines follow the rule, and the caret stands after the last character on the last line; a
  // space moves it right by the space's width, at most to the line's right edge.
  void TypeAndCheck(TCustomRichFlowEdit* editor, Integer styleNo, const std::u16string& t) {
    TRFEditRFData* doc = editor->EditData();
    std::u16string typed;
    for (char16_t c : t) {
      const Integer before = doc->CharEnds->Get(doc->CaretPosIndex)->X;
      Type(c);
      typed += c;
      SCOPED_TRACE("typed [" + Utf8(typed) + "] width " + std::to_string(doc->TextWidth()));
      ASSERT_EQ(Utf8(Held(doc)), Utf8(typed));
      const Lines shown = Shown(doc);
      ASSERT_EQ(Show(shown), Show(Expected(doc, OneItem(typed, styleNo))));
      int line = -1;
      for (int i = 0; i <= doc->CaretDrawItemNo; ++i) line += doc->DrawItems()->GetItems(i)->FromNewLine;
      EXPECT_EQ(line, static_cast<int>(shown.size()) - 1) << "the caret's line";
      EXPECT_EQ(doc->GetOffsetInCurItem(), static_cast<int>(typed.size()) + 1);
      if (c == u' ') {
        EXPECT_EQ(doc->CharEnds->Get(doc->CaretPosIndex)->X,
                  std::min(before + Measure(styleNo, u" "), doc->GetLeftMargin() + doc->TextWidth()));
      }
    }
  }

  TBitmap canvas_;
  Integer ansiStyle_ = 0, unicodeStyle_ = 0, ansiBold_ = 0, unicodeBold_ = 0, ansiColoured_ = 0,
          unicodeColoured_ = 0, unicodeLarge_ = 0;
  Integer rightPara_ = 0, justifyPara_ = 0, centerPara_ = 0;
  TRFTableItemInfo* table_ = nullptr;
};

// Seeds of the random splits per text: QZ_WRAP_SEEDS (default 1) from QZ_WRAP_FIRST_SEED (default 1).
std::vector<unsigned> SplitSeeds() {
  const char* count = std::getenv("QZ_WRAP_SEEDS");
  const char* first = std::getenv("QZ_WRAP_FIRST_SEED");
  const unsigned n = count ? static_cast<unsigned>(std::atoi(count)) : 1;
  const unsigned from = first ? static_cast<unsigned>(std::atoi(first)) : 1;
  std::vector<unsigned> seeds;
  for (unsigned i = 0; i < n; ++i) seeds.push_back(from + i);
  return seeds;
}

// Every width from a few characters to wider than the text, every alignment, the body and a cell, a paragraph in
// one item (ANSI and Unicode alike) and split into items of several styles: the lines of the rule.
TEST_F(Wrap, LinesFollowTheGreedyRuleAtEveryWidth) {
  for (int t = 0; t < static_cast<int>(std::size(kTexts)); ++t) {
    for (Split split : kSplits) {
      for (unsigned seed : split == Split::None ? std::vector<unsigned>{0} : SplitSeeds()) {
        for (Integer paraNo : {Integer(0), rightPara_, justifyPara_, centerPara_}) {
          // One item at every third width, a split paragraph at every eleventh, from a width of its seed.
          const Integer step = split == Split::None ? 3 : 11;
          for (Integer width = 40 + (split == Split::None ? 0 : Integer(seed % 11)); width <= 330; width += step) {
            Lines byStyle[2];
            for (Integer base : {ansiStyle_, unicodeStyle_}) {
              if (base == ansiStyle_ && !kTexts[t].Latin) continue;
              const Paragraph p = MakeParagraph(kTexts[t], split, base, seed * 977 + static_cast<unsigned>(t));
              SCOPED_TRACE("text " + std::to_string(t) + " split " + std::to_string(static_cast<int>(split)) +
                           " seed " + std::to_string(seed) + " para " + std::to_string(paraNo) + " base " +
                           std::to_string(base) + " items " + std::to_string(p.Styles.size()));
              ed_->SetBounds(0, 0, width + 2 * ed_->LeftMargin + 4, 380);
              SetBody(p, paraNo);
              CheckLines(Data(), p, paraNo);
              byStyle[base == unicodeStyle_] = Shown(Data());
              ed_->SetBounds(0, 0, 400, 380);
              TRFTableCellData* cell = SetCell(p, paraNo, width);
              CheckLines(cell, p, paraNo);
            }
            if (kTexts[t].Latin && split == Split::None && kTexts[t].Text.find(kShy) == std::u16string::npos) {
              EXPECT_EQ(Show(byStyle[0]), Show(byStyle[1])) << "ANSI and Unicode alike";
            }
          }
        }
      }
    }
  }
}

// Typed key by key into the body and into a cell's editor: a space typed where the line is full hangs there and
// keeps its word; the word moves on only with the letter that no longer fits.
TEST_F(Wrap, TypingKeyByKeyKeepsWordsWhereTheyStand) {
  const std::u16string texts[] = {kTexts[0].Text, kTexts[1].Text, kTexts[3].Text};
  for (const std::u16string& t : texts) {
    for (Integer styleNo : {ansiStyle_, unicodeStyle_}) {
      for (Integer width = 60; width <= 200; width += 7) {
        SCOPED_TRACE("style " + std::to_string(styleNo) + " text [" + Utf8(t) + "]");
        ed_->SetBounds(0, 0, width + 2 * ed_->LeftMargin + 4, 380);
        SetBody(OneItem(u"", styleNo), 0);
        Data()->SetCaretAt(0, 1, false);
        ed_->SetFocus();
        Application->ProcessMessages();
        TypeAndCheck(ed_, styleNo, t);

        ed_->SetBounds(0, 0, 400, 380);
        SetCell(OneItem(u"", styleNo), 0, width);
        table_->CreateInplaceEditor(-1, 0, 0, false, false, true, false, true);
        ASSERT_TRUE(table_->CellEditor);
        TypeAndCheck(table_->CellEditor, styleNo, t);
        table_->DestroyInplaceEditor(true);
      }
    }
  }
}

}  // namespace
}  // namespace qz::test
