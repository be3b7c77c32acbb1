/*
 * Cuts raw text into pieces at its breaks, tests whether a run fits a code page once its
 * separators are taken out, and turns file bytes into text free of zero characters.
 */
#include "richtext/model/RFTextRun.h"

#include "richtext/model/RFUnicode.h"

#include "platform/rtl/TextFileEncoding.h"

#include <algorithm>

namespace qz {

std::vector<TRFTextPiece> RFCutTextRun(std::string_view s, std::size_t unit, bool tabItems, bool pageBreaks) {
  auto at = [&](std::size_t i) -> unsigned {
    return unit == 1 ? static_cast<unsigned char>(s[i])
                     : static_cast<unsigned char>(s[i]) | static_cast<unsigned>(static_cast<unsigned char>(s[i + 1])) << 8;
  };
  std::vector<TRFTextPiece> pieces(1);
  std::size_t start = 0;
  // The bound keeps at() from reading past a lone last byte of 2-byte text.
  for (std::size_t i = 0; i + unit <= s.size(); i += unit) {
    const unsigned c = at(i);
    int brk = 0;
    if (c == 13 || c == 10 || (unit == 2 && c == 0x2029)) brk = 1;
    else if (c == 12) brk = pageBreaks ? 3 : 1;
    else if (unit == 2 && (c == 11 || c == 0x2028)) brk = 2;
    else if (!(c == 9 && tabItems)) continue;
    pieces.back().Text.append(s.substr(start, i - start));
    // The second half of a CR LF or LF CR pair is skipped here, so "a" CR LF "b" gives two pieces
    // with one break, while LF LF gives two breaks.
    if ((c == 13 || c == 10) && i + 2 * unit <= s.size() && at(i + unit) == (c == 13 ? 10u : 13u)) i += unit;
    start = i + unit;
    if (brk) {
      pieces.push_back({});
      pieces.back().Break = brk;
    } else {
      // The tab piece holds no text; the piece pushed after it collects what follows.
      pieces.push_back({});
      pieces.back().Tab = true;
      pieces.push_back({});
    }
  }
  pieces.back().Text.append(s.substr(start));
  return pieces;
}

bool RFTextRunFitsCodePage(unsigned codePage, std::u16string_view text) {
  WideString kept(text);
  std::erase_if(kept, [](char16_t c) { return c == 0x2028 || c == 0x2029; });
  return RFTextFitsCodePage(codePage, kept);
}

WideString RFTextFileText(std::string_view bytes) {
  WideString text = TextFileToWide(bytes);
  std::replace(text.begin(), text.end(), u'\0', u'?');
  return text;
}

}  // namespace qz
