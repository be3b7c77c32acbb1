// RTF export of documents: the header with the font, colour and style tables, paragraph and text
// properties, bookmarks, hyperlink fields and the items' own RTF.
#pragma once

#include "richtext/model/RFCommon.h"

#include <string_view>
#include <vector>

namespace qz {

class TCustomRFData;
class TRFStyle;

using TRFRTFOptions = DWORD;
constexpr TRFRTFOptions rfrtfSaveStyleSheet = 0x01, rfrtfDuplicateUnicode = 0x02, rfrtfSaveEMFAsWMF = 0x04,
                         rfrtfSaveJpegAsJpeg = 0x08, rfrtfSaveBitmapDefault = 0x10, rfrtfSaveEMFDefault = 0x20,
                         rfrtfSavePicturesBinary = 0x40, rfrtfPNGInsteadOfBitmap = 0x80,
                         rfrtfSaveDocParameters = 0x100;

// One entry of the RTF font table.
struct TRFRTFFontInfo {
  AnsiString FontName;
  Byte Charset = 0;
};
using TRFRTFFontTable = std::vector<TRFRTFFontInfo>;

// The index of the entry (name without regard to case, equal charset), -1 when none; the add variant
// appends a missing entry.
int RFFindFontInTable(const TRFRTFFontTable& table, std::string_view name, Byte charset);
int RFAddFontToTable(TRFRTFFontTable& table, std::string_view name, Byte charset);
// 1440 twips per inch over the screen's pixels per inch (or the override).
double RFGetTwipsPerPixel();

// What the RTF output being written offers its items: the style sheet, the font table and the list override
// number of a marker's paragraph (a restarting marker takes the next of its list); none outside an output.
TRFStyle* RFActiveRTFStyle();
const TRFRTFFontTable* RFActiveRTFFontTable();
Integer RFActiveRTFListOverride(Integer listNo, bool restart);

// The paragraphs of a nested document (a note's text, a table cell at its nesting level) inside the RTF being
// written, with its tables; nothing outside an RTF output.
void RFSaveRTFBody(TCustomRFData* document, TStream* stream, int level = 0);
// The next paragraph of the RTF being written begins without "\par" (a table has ended its last row).
void RFRTFSkipNextParBreak();

}  // namespace qz
