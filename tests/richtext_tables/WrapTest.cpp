// Lines wrap as word processors wrap them, in the body and in table cells, whether the text is laid out at once
// or typed key by key: a line takes the words that fit, the spaces after its last word hang in it at no width,
// and a word alone too long for a line is cut where it stops fitting. The oracle is that greedy rule over the
// widths of the text's prefixes, measured on a canvas in the text's font; ANSI and Unicode items wrap alike.
#include "TableFixture.h"

#include "platform/controls/Graphics.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/KeyboardLayout.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFParaStyles.h"
#include "richtext/tables/table/RFTInplace.h"

#include <functional>
#include <string>
#include <vector>

namespace qz::test {
namespace {

using Lines = std::vector<std::u16string>;

// Lines of one paragraph by the greedy rule: a line takes the next word while the text from the line's start to
// the word's end is at most width wide; the spaces after its last word stay on it; a word that does not fit an
// empty line is cut after the most characters that fit (at least one).
Lines Greedy(const std::u16string& t, Integer width, const std::function<Integer(const std::u16string&)>& measure) {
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
      std::size_t after = word;
      while (after < n && t[after] != u' ') ++after;
      if (measure(t.substr(start, after - start)) <= width) {
        end = after;
        placed = true;
        continue;
      }
      if (placed) {
        end = word;
        break;
      }
      std::size_t cut = start + 1;
      while (cut < after && measure(t.substr(start, cut + 1 - start)) <= width) ++cut;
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

// Texts of words and runs of spaces, each ending in spaces or not; the first four hold only Latin-1 characters,
// which ANSI items of code page 1252 hold as bytes of the same value.
const std::u16string kTexts[] = {
    u"The quick brown fox jumps over the lazy dog ",
    u"Gr\u00F6\u00DFere Stra\u00DFen \u00FCber \u00C4cker,  \u00D6fen und \u00DCbel.   ",
    u"ab Donaudampfschifffahrtsgesellschaftskapit\u00E4n cd ef",
    u"one  two   three    four five six seven eight nine ten",
    u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5, \u043F\u0440\u0438\u0432\u0435"
    u"\u0442 \u043C\u0438\u0440 \u0438 \u0432\u0441\u0451 ",
};
constexpr int kLatinTexts = 4;

class Wrap : public TableFixture {
 protected:
  Wrap() {
    for (bool unicode : {false, true}) {
      TFontInfo* font = style_.TextStyles()->Add();
      font->FontName = "Arial";
      font->Size = 10;
      font->Unicode = unicode;
      (unicode ? unicodeStyle_ : ansiStyle_) = style_.TextStyles()->Count() - 1;
    }
    for (TRFAlignment a : {rfaRight, rfaJustify}) {
      style_.ParaStyles()->Add()->Alignment = a;
      (a == rfaRight ? rightPara_ : justifyPara_) = style_.ParaStyles()->Count() - 1;
    }
    ed_->SetBounds(0, 0, 400, 380);
  }

  // The width of a text in the style's font on a canvas of its own.
  Integer Measure(Integer styleNo, const std::u16string& s) {
    style_.TextStyles()->GetItem(styleNo)->ApplyToCanvas(canvas_.Canvas(), rfbdUnspecified, true, 0, false);
    SIZE size{};
    GetTextExtentPoint32W(canvas_.Canvas()->Handle(), s.data(), static_cast<int>(s.size()), &size);
    return size.cx;
  }
  Lines Expected(TCustomRFFormattedData* doc, Integer styleNo, const std::u16string& t) {
    return Greedy(t, doc->TextWidth(), [&](const std::u16string& s) { return Measure(styleNo, s); });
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
  // The lines as the draw items show them, and where each line's last piece ends.
  static Lines Shown(TCustomRFFormattedData* doc, std::vector<Integer>* rights = nullptr) {
    Lines lines;
    TRFDrawLines* d = doc->DrawItems();
    for (int i = 0; i < d->Count(); ++i) {
      const TRFDrawLineInfo* p = d->GetItems(i);
      if (p->FromNewLine || lines.empty()) {
        lines.emplace_back();
        if (rights) rights->push_back(0);
      }
      lines.back() += Chars(doc->GetItem(p->ItemNo), p->Offs, p->Length);
      if (rights) rights->back() = std::max(rights->back(), p->Left + p->Width);
    }
    return lines;
  }
  static int Words(const std::u16string& line) {
    int words = 0;
    for (std::size_t i = 0; i < line.size(); ++i) words += line[i] != u' ' && (i == 0 || line[i - 1] == u' ');
    return words;
  }

  // The paragraph's lines against the rule; nothing stands out of the text width, right-aligned lines and
  // justified lines of two words or more but the last end at its right edge.
  void CheckLines(TCustomRFFormattedData* doc, Integer styleNo, Integer paraNo, const std::u16string& t) {
    std::vector<Integer> rights;
    const Lines shown = Shown(doc, &rights);
    ASSERT_EQ(Show(shown), Show(Expected(doc, styleNo, t))) << "width " << doc->TextWidth();
    const Integer edge = doc->GetLeftMargin() + doc->TextWidth();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE("line " + Utf8(shown[i]));
      EXPECT_LE(rights[i], edge);
      if (paraNo == rightPara_ || (paraNo == justifyPara_ && i + 1 < shown.size() && Words(shown[i]) > 1)) {
        EXPECT_EQ(rights[i], edge);
      }
    }
  }

  void SetBody(Integer styleNo, Integer paraNo, const std::u16string& t) {
    Data()->Clear();
    Data()->AddRawText(Raw(t, styleNo == unicodeStyle_), styleNo, paraNo);
    ed_->Format();
  }
  // A table of one cell holding the text, as wide as asked, after a paragraph of the body.
  TRFTableCellData* SetCell(Integer styleNo, Integer paraNo, const std::u16string& t, Integer width) {
    Data()->Clear();
    Data()->AddRawText("", ansiStyle_, 0);
    auto* table = new TRFTableItemInfo(1, 1, Data());
    table->BestWidth = width;
    TRFTableCellData* cell = table->Cells(0, 0);
    cell->Clear();
    cell->AddRawText(Raw(t, styleNo == unicodeStyle_), styleNo, paraNo);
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
      ASSERT_EQ(Show(shown), Show(Expected(doc, styleNo, typed)));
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
  Integer ansiStyle_ = 0, unicodeStyle_ = 0, rightPara_ = 0, justifyPara_ = 0;
  TRFTableItemInfo* table_ = nullptr;
};

// Every width from a few characters to wider than the text, every alignment, ANSI and Unicode items, the body
// and a cell: the lines of the rule, and the same lines for the ANSI and the Unicode item of a text.
TEST_F(Wrap, LinesFollowTheGreedyRuleAtEveryWidth) {
  for (int t = 0; t < static_cast<int>(std::size(kTexts)); ++t) {
    for (Integer paraNo : {Integer(0), rightPara_, justifyPara_}) {
      for (Integer width = 40; width <= 330; width += 3) {
        Lines byStyle[2];
        for (Integer styleNo : {ansiStyle_, unicodeStyle_}) {
          if (styleNo == ansiStyle_ && t >= kLatinTexts) continue;
          SCOPED_TRACE("text " + std::to_string(t) + " para " + std::to_string(paraNo) + " style " +
                       std::to_string(styleNo));
          ed_->SetBounds(0, 0, width + 2 * ed_->LeftMargin + 4, 380);
          SetBody(styleNo, paraNo, kTexts[t]);
          CheckLines(Data(), styleNo, paraNo, kTexts[t]);
          byStyle[styleNo == unicodeStyle_] = Shown(Data());
          ed_->SetBounds(0, 0, 400, 380);
          TRFTableCellData* cell = SetCell(styleNo, paraNo, kTexts[t], width);
          CheckLines(cell, styleNo, paraNo, kTexts[t]);
        }
        if (t < kLatinTexts) {
          EXPECT_EQ(Show(byStyle[0]), Show(byStyle[1])) << "ANSI and Unicode alike";
        }
      }
    }
  }
}

// Typed key by key into the body and into a cell's editor: a space typed where the line is full hangs there and
// keeps its word; the word moves on only with the letter that no longer fits.
TEST_F(Wrap, TypingKeyByKeyKeepsWordsWhereTheyStand) {
  const std::u16string texts[] = {kTexts[0], kTexts[1], kTexts[3]};
  for (const std::u16string& t : texts) {
    for (Integer styleNo : {ansiStyle_, unicodeStyle_}) {
      for (Integer width = 60; width <= 200; width += 7) {
        SCOPED_TRACE("style " + std::to_string(styleNo) + " text [" + Utf8(t) + "]");
        ed_->SetBounds(0, 0, width + 2 * ed_->LeftMargin + 4, 380);
        SetBody(styleNo, 0, u"");
        Data()->SetCaretAt(0, 1, false);
        ed_->SetFocus();
        Application->ProcessMessages();
        TypeAndCheck(ed_, styleNo, t);

        ed_->SetBounds(0, 0, 400, 380);
        SetCell(styleNo, 0, u"", width);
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
