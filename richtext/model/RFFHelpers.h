// Helpers of the RFF text form: strings and lines to streams, hexadecimal coding of bytes and UTF-16,
// pictures as hexadecimal or length-prefixed blocks, the header-line tokenizer, tags and escaping.
#pragma once

#include "richtext/model/RFCommon.h"

#include <string_view>

namespace qz {

class TGraphic;

extern const AnsiString RFCrLf;

void RFWriteString(TStream* stream, std::string_view text);
void RFWriteLine(TStream* stream, std::string_view text);
// The text or its hexadecimal form (Unicode and hexadecimal), ended by CR LF, or by U+2029 for raw
// Unicode written as it stands.
void RFWriteTextLine(TStream* stream, std::string_view text, bool unicode, bool hexadecimal);
void RFCopyStreamWithSize(TStream* source, TStream* stream);

void RFStreamToHex(TCustomMemoryStream* stream, AnsiString& text);
void RFStringToHex(std::string_view s, AnsiString& text);
bool RFHexToStream(std::string_view text, TMemoryStream* stream);
void RFHexToString(std::string_view text, AnsiString& bytes);
void RFWideToHex(std::u16string_view s, AnsiString& text);
bool RFHexToWide(std::string_view text, WideString& s);

void RFGraphicToHex(TGraphic* graphic, AnsiString& text);
bool RFLoadGraphicFromHex(std::string_view text, TGraphic* graphic);
void RFGraphicToBinaryString(TGraphic* graphic, AnsiString& bytes);
bool RFLoadGraphicFromBinaryString(std::string_view bytes, TGraphic* graphic);
void RFWriteGraphicToStream(TStream* stream, TGraphic* graphic);
void RFReadGraphicFromStream(TStream* stream, TGraphic* graphic);

// Header-line tokenizer: the cursor is left past what was read and one following blank.
bool RFGetToken(const char*& cursor, AnsiString& token);
bool RFGetNumber(const char*& cursor, Integer& number);
bool RFGetQuotedString(const char*& cursor, AnsiString& text);

void RFFEscape(std::string_view s, AnsiString& text);
void RFFUnescape(std::string_view s, AnsiString& text);
// RFFUnescape, then with utf8 from UTF-8 to the ANSI code page (invalid UTF-8 gives the empty text).
void RFFUnescapeEx(std::string_view s, bool utf8, AnsiString& text);

}  // namespace qz
