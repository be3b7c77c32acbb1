// Runs of text with breaks, as pasted, inserted or read from a text file: cut into pieces at their breaks.
#pragma once

#include "richtext/model/RFCommon.h"

#include <string_view>
#include <vector>

namespace qz {

// One piece of a run of text and the break before it.
struct TRFTextPiece {
  AnsiString Text;
  int Break = 0;  // 0 none, 1 paragraph, 2 line inside the paragraph, 3 paragraph on a new page
  bool Tab = false;
};

// Cuts text of 1-byte (ANSI) or 2-byte (UTF-16, low byte first) units into pieces: CR, LF (CR LF and LF CR
// once) and the paragraph separator end a paragraph, FF one with a page break (when pageBreaks), VT and the
// line separator a line; in ANSI text VT is a character. With tabItems every TAB is a piece of its own, with
// an empty piece after it. The first piece has no break; a piece may be empty.
std::vector<TRFTextPiece> RFCutTextRun(std::string_view s, std::size_t unit, bool tabItems, bool pageBreaks);

// Whether the code page holds every character of a run of text that stays one (RFTextFitsCodePage), its line
// and paragraph separators being breaks.
bool RFTextRunFitsCodePage(unsigned codePage, std::u16string_view text);

// A text file's text as TextFileToWide reads it, each zero character read as "?".
WideString RFTextFileText(std::string_view bytes);

}  // namespace qz
