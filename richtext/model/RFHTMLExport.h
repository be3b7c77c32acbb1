// HTML export of documents (the font-tag flavour) and the text conversions of HTML output.
#pragma once

#include "richtext/model/RFTextRoutines.h"

#include <string_view>

namespace qz {

class TRFStyle;
class TCustomRFData;
class TCustomRFItemInfo;

// Save options read by the writers (rfsoXHTML is 0x2000).
constexpr TRFHTMLSaveOptions rfsoOnlyHead = 0x02, rfsoOnlyBody = 0x04, rfsoOnlyTail = 0x08,
                             rfsoNoStyle0Tags = 0x10, rfsoPageBreaks = 0x80, rfsoUseCheckpointsNames = 0x100,
                             rfsoUTF8 = 0x4000;

// Paragraphs of the font-tag flavour are "p" elements when set, else "div".
extern bool RFHTMLUseParagraphTags;

// UTF-8 (through the style sheet's code page) with rfsoUTF8, else the text.
AnsiString RFTextForHTML(std::string_view text, TRFHTMLSaveOptions options, TRFStyle* style);
// &, <, > and (with quotes) the double quote as character references, for attribute values and titles.
AnsiString RFEscapeHTMLAttribute(std::string_view text, bool quotes);

}  // namespace qz
