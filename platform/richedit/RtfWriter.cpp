/*
 * Writes a range of rich text as RTF, UTF-8 or Windows-1252 text. For RTF the writer goes over the
 * text twice: the first pass numbers the fonts and colors, the second refers to those numbers
 * while walking paragraphs and character runs side by side. Formats are compared with the last
 * ones written, so that unchanged ones are not repeated. The two plain forms go through the
 * characters once and turn paragraph marks into CR LF.
 */
#include "platform/richedit/CodePages.h"
#include "platform/richedit/RichEditMessages.h"
#include "platform/richedit/Rtf.h"

#include "platform/gui/Gdi.h"
#include "platform/rtl/Cp1252.h"

#include <map>
#include <tuple>

namespace qz {

namespace {

using FontKey = std::tuple<AnsiString, Byte, Byte>;

FontKey KeyOf(const CharFormat& f) { return {f.face, f.charset, f.pitchAndFamily}; }

const char* FamilyEmit(Byte pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN: return "\\froman";
    case FF_SWISS: return "\\fswiss";
    case FF_MODERN: return "\\fmodern";
    case FF_SCRIPT: return "\\fscript";
    case FF_DECORATIVE: return "\\fdecor";
    default: return "\\fnil";
  }
}

// The default character set means the reader's own code page to other programs (UTF-8 to most on Linux);
// its characters are written in the document's, Windows-1252, and the font table says so.
Byte WrittenCharset(Byte charset) { return charset == DEFAULT_CHARSET ? Byte{ANSI_CHARSET} : charset; }

class RtfWriter {
 public:
  explicit RtfWriter(const RichText& text) : text_(text) {}

  std::string Write() {
    CollectTables();
    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl";
    for (const auto& [key, index] : fonts_) {
      out_ += "{\\f" + std::to_string(index) + FamilyEmit(std::get<2>(key));
      if (std::get<2>(key) & 3) out_ += "\\fprq" + std::to_string(std::get<2>(key) & 3);
      out_ += "\\fcharset" + std::to_string(WrittenCharset(std::get<1>(key))) + ' ';
      AppendEscaped(std::get<0>(key));
      out_ += ";}";
    }
    out_ += "}\r\n";
    if (colors_.size() > 0) {
      // Number 0 is the empty entry before the first semicolon, the automatic color, so real
      // colors start at 1.
      out_ += "{\\colortbl ;";
      for (COLORREF c : colorList_)
        out_ += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
                std::to_string(GetBValue(c)) + ';';
      out_ += "}\r\n";
    }
    out_ += "\\viewkind4\\uc1";
    space_ = true;
    WriteParagraphs();
    out_ += "}\r\n";
    return std::move(out_);
  }

 private:
  void CollectTables() {
    auto add = [&](const CharFormat& f) {
      // size() is read before the insertion, so new fonts get 0, 1, 2 and a known key keeps its
      // number.
      fonts_.try_emplace(KeyOf(f), static_cast<int>(fonts_.size()));
      if (!(f.effects & CFE_AUTOCOLOR) && colors_.try_emplace(f.color, static_cast<int>(colors_.size()) + 1).second)
        colorList_.push_back(f.color);
    };
    // The first font used becomes \f0 so that \deff0 names it.
    for (const RichText::Run& r : text_.Runs()) add(text_.Format(r.format));
    // The last paragraph is closed in this format, which might appear in no run; without it here,
    // at() in WriteCharFormat would throw.
    add(text_.Format(text_.EndFormatIndex()));
    for (int p = 0; p < text_.ParagraphCount(); ++p)
      if (text_.ParagraphFormat(p).numbering != 0) {
        CharFormat symbol;
        symbol.face = "Symbol";
        symbol.charset = SYMBOL_CHARSET;
        symbol.pitchAndFamily = FF_DECORATIVE | VARIABLE_PITCH;
        symbolFont_ = fonts_.try_emplace(KeyOf(symbol), static_cast<int>(fonts_.size())).first->second;
        break;
      }
  }

  // run and runEnd only move forward, in step with the paragraphs; runEnd is the position just
  // past the current run. The runs must cover the whole text.
  void WriteParagraphs() {
    const std::u16string& chars = text_.Chars();
    const auto& runs = text_.Runs();
    std::size_t run = 0;
    int runEnd = runs.empty() ? 0 : runs[0].length;
    int number = 0;
    for (int p = 0; p < text_.ParagraphCount(); ++p) {
      const ParaFormat& pf = text_.ParagraphFormat(p);
      if (p == 0 || !(pf == *para_)) WriteParaFormat(pf);
      para_ = &pf;
      // Counts neighboring numbered paragraphs; any other kind resets it, so numbered, numbered,
      // plain, numbered gives 1, 2, 0, 1.
      number = pf.numbering == PFN_ARABIC ? number + 1 : 0;
      if (pf.numbering != 0) WriteListText(pf, number);
      int start = text_.ParagraphStart(p), end = text_.ParagraphEnd(p);
      for (int cp = start; cp < end;) {
        while (run + 1 < runs.size() && cp >= runEnd) runEnd += runs[++run].length;
        WriteCharFormat(text_.Format(runs[run].format));
        // Stops at the nearer end: for a paragraph from 0 to 10 and runs ending at 4 and 12, the
        // pieces are 0 to 4 and 4 to 10.
        int stop = std::min(end, runEnd);
        for (; cp < stop; ++cp) WriteChar(chars[static_cast<std::size_t>(cp)]);
      }
      // A paragraph mark is a character with a format of its own, set before \par; the last
      // paragraph has no mark and takes the end format.
      if (end < text_.Length()) {
        while (run + 1 < runs.size() && end >= runEnd) runEnd += runs[++run].length;
        WriteCharFormat(text_.Format(runs[run].format));
      } else {
        WriteCharFormat(text_.Format(text_.EndFormatIndex()));
      }
      out_ += "\\par\r\n";
      space_ = false;
    }
  }

  void Emit(const char* word, long value) {
    out_ += word;
    out_ += std::to_string(value);
    space_ = true;
  }
  void Emit(const char* word) {
    out_ += word;
    space_ = true;
  }

  void WriteParaFormat(const ParaFormat& pf) {
    Emit("\\pard");
    if (pf.alignment == PFA_CENTER) Emit("\\qc");
    else if (pf.alignment == PFA_RIGHT) Emit("\\qr");
    else if (pf.alignment == PFA_JUSTIFY) Emit("\\qj");
    if (pf.leftIndent) Emit("\\li", pf.leftIndent);
    if (pf.rightIndent) Emit("\\ri", pf.rightIndent);
    if (pf.firstIndent) Emit("\\fi", pf.firstIndent);
    if (pf.spaceBefore) Emit("\\sb", pf.spaceBefore);
    if (pf.spaceAfter) Emit("\\sa", pf.spaceAfter);
    for (int t : pf.tabs) Emit("\\tx", t);
    if (pf.numbering == PFN_BULLET) {
      out_ += "{\\*\\pn\\pnlvlblt\\pnf" + std::to_string(symbolFont_) + "\\pnindent0{\\pntxtb\\'B7}}";
      space_ = false;
    } else if (pf.numbering != 0) {
      out_ += "{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent0{\\pntxta.}}";
      space_ = false;
    }
  }

  // Readers that don't know \pn show this text instead. The space after \f0 keeps the number
  // apart; item 1 would otherwise read as \f01.
  void WriteListText(const ParaFormat& pf, int number) {
    if (pf.numbering == PFN_BULLET) out_ += "{\\pntext\\f" + std::to_string(symbolFont_) + "\\'B7\\tab}";
    else out_ += "{\\pntext\\f0 " + std::to_string(number) + ".\\tab}";
    space_ = false;
  }

  // Writes what differs from current_, which is null on the first call, so that everything is
  // written then, the off words too. Keeps a pointer to f, so f must still exist at the next call.
  void WriteCharFormat(const CharFormat& f) {
    const CharFormat* c = current_;
    auto effect = [&](DWORD bit, const char* on, const char* off) {
      bool now = f.effects & bit;
      if (!c || now != static_cast<bool>(c->effects & bit)) Emit(now ? on : off);
    };
    int font = fonts_.at(KeyOf(f));
    if (!c || KeyOf(*c) != KeyOf(f)) Emit("\\f", font);
    // Rounds to the nearest half point, at ten units each: 165 becomes 17.
    if (!c || c->size != f.size) Emit("\\fs", (f.size + 5) / 10);
    effect(CFE_BOLD, "\\b", "\\b0");
    effect(CFE_ITALIC, "\\i", "\\i0");
    effect(CFE_UNDERLINE, "\\ul", "\\ulnone");
    effect(CFE_STRIKEOUT, "\\strike", "\\strike0");
    effect(CFE_PROTECTED, "\\protect", "\\protect0");
    int color = f.effects & CFE_AUTOCOLOR ? 0 : colors_.at(f.color);
    int previous = !c || (c->effects & CFE_AUTOCOLOR) ? 0 : colors_.at(c->color);
    if (!c || color != previous) Emit("\\cf", color);
    current_ = &f;
    ansiFont_ = CodePageOfCharset(f.charset, 1252) == 1252;
  }

  void WriteChar(char16_t ch) {
    switch (ch) {
      case u'\t': Emit("\\tab"); return;
      case kLineBreak: Emit("\\line"); return;
      case u'\\': case u'{': case u'}':
        out_ += '\\';
        out_ += static_cast<char>(ch);
        space_ = false;
        return;
      default: break;
    }
    if (ch < 0x20) return;
    if (ch < 0x80) {
      if (space_) out_ += ' ';
      out_ += static_cast<char>(ch);
      space_ = false;
      return;
    }
    // \'xx is read in the font's code page: only fonts of Windows-1252 get bytes.
    char b = ansiFont_ ? UnicodeToCp1252(ch) : '?';
    // The way back must give the same character, so a mere look-alike byte is not accepted; U+00E9
    // passes as \'e9. A real question mark was already written above.
    if (b != '?' && Cp1252ToUnicode(static_cast<unsigned char>(b)) == ch) {
      static const char* hex = "0123456789abcdef";
      out_ += "\\'";
      out_ += hex[(static_cast<unsigned char>(b) >> 4)];
      out_ += hex[static_cast<unsigned char>(b) & 15];
      space_ = false;
      return;
    }
    out_ += "\\u" + std::to_string(static_cast<std::int16_t>(ch)) + '?';
    space_ = false;
  }

  void AppendEscaped(const AnsiString& s) {
    for (char c : s) {
      // These are dropped, not escaped; a semicolon would end the font entry early.
      if (c == '\\' || c == '{' || c == '}' || c == ';') continue;
      out_ += c;
    }
  }

  const RichText& text_;
  std::string out_;
  std::map<FontKey, int> fonts_;
  std::map<COLORREF, int> colors_;
  std::vector<COLORREF> colorList_;
  int symbolFont_ = 0;
  const CharFormat* current_ = nullptr;
  const ParaFormat* para_ = nullptr;
  // True while the output ends in a control word. A letter right after it would join the word (\b
  // and a would read as \ba), so WriteChar puts a space between.
  bool space_ = false;
  bool ansiFont_ = true;
};

// tail is the number of continuation bytes, six bits each: U+20AC has 2 and gives E2 82 AC. The
// caller must have resolved surrogates.
void AppendUtf8(std::string& out, char32_t c) {
  const int tail = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  static constexpr unsigned char lead[] = {0x00, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(lead[tail] | (c >> (6 * tail)));
  for (int k = tail - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
}

}  // namespace

std::string WriteRtf(const RichText& text, int from, int to) {
  if (from <= 0 && to >= text.Length()) return RtfWriter(text).Write();
  RichText part = text.Slice(from, to);
  return RtfWriter(part).Write();
}

std::string WriteUtf8Text(const RichText& text, int from, int to) {
  from = std::clamp(from, 0, text.Length());
  // Clamped against from, so a reversed range such as 10 to 4 is empty.
  to = std::clamp(to, from, text.Length());
  const std::u16string& chars = text.Chars();
  std::string out;
  for (int cp = from; cp < to; ++cp) {
    char32_t c = chars[static_cast<std::size_t>(cp)];
    if (c == kParaMark) {
      out += "\r\n";
      continue;
    }
    if (c >= 0xD800 && c < 0xE000) {
      // A pair cut by the end of the range counts as a lone half and becomes U+FFFD.
      const char16_t low = cp + 1 < to ? chars[static_cast<std::size_t>(cp + 1)] : 0;
      if (c < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600; the extra step then skips the low
        // half.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00u);
        ++cp;
      } else {
        c = 0xFFFD;
      }
    }
    AppendUtf8(out, c);
  }
  return out;
}

AnsiString WritePlainText(const RichText& text, int from, int to) {
  from = std::clamp(from, 0, text.Length());
  to = std::clamp(to, from, text.Length());
  AnsiString out;
  out.reserve(static_cast<std::size_t>(to - from));
  for (int cp = from; cp < to; ++cp) {
    char16_t ch = text.Chars()[static_cast<std::size_t>(cp)];
    if (ch == kParaMark) out += "\r\n";
    else out += UnicodeToCp1252(ch);
  }
  return out;
}

}  // namespace qz
