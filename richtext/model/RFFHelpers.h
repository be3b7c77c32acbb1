// Helpers of the RFF text form: strings and lines to streams, hexadecimal coding of bytes and UTF-16,
// pictures as hexadecimal or length-prefixed blocks, the header-line tokenizer, tags and escaping.
#pragma once

#include "richtext/model/RFCommon.h"
#include "richtext/model/RFTextRoutines.h"

#include <string_view>

namespace qz {

class TGraphic;
class TComponent;
class TWinControl;
class TRFStyle;

extern const AnsiString RFCrLf;

void RFWriteString(TStream* stream, std::string_view text);
void RFWriteLine(TStream* stream, std::string_view text);
// The text or its hexadecimal form (Unicode and hexadecimal), ended by CR LF, or by U+2029 for raw
// Unicode written as it stands; a text that would not read back as one line (a line end, U+2029 or a zero in
// it) raises ERichFlowError, so that the save fails instead of writing a file that does not open.
void RFWriteTextLine(TStream* stream, std::string_view text, bool unicode, bool hexadecimal);
void RFCopyStreamWithSize(TStream* source, TStream* stream);

void RFStreamToHex(TCustomMemoryStream* stream, AnsiString& text);
void RFStringToHex(std::string_view s, AnsiString& text);
bool RFHexToStream(std::string_view text, TMemoryStream* stream);
// The bytes of hexadecimal text; false where it is not (an odd length, a character that is no digit).
bool RFHexToString(std::string_view text, AnsiString& bytes);
void RFWideToHex(std::u16string_view s, AnsiString& text);
bool RFHexToWide(std::string_view text, WideString& s);

void RFGraphicToHex(TGraphic* graphic, AnsiString& text);
bool RFLoadGraphicFromHex(std::string_view text, TGraphic* graphic);
void RFGraphicToBinaryString(TGraphic* graphic, AnsiString& bytes);
bool RFLoadGraphicFromBinaryString(std::string_view bytes, TGraphic* graphic);
void RFWriteGraphicToStream(TStream* stream, TGraphic* graphic);
void RFReadGraphicFromStream(TStream* stream, TGraphic* graphic);

// Components inside RFF: hexadecimal text, or a length-prefixed block patched after writing.
void RFSaveComponentToHex(TComponent* component, AnsiString& text);
void RFWriteComponentToStream(TStream* stream, TComponent* component);
// Reads a component; with a class name it is first made from the class registry (only component
// classes). On a failure the component is freed, set to none, and the answer is false.
bool RFLoadComponentFromHex(std::string_view text, TComponent*& component, std::string_view className,
                            TWinControl* parent);
bool RFLoadComponentFromBinary(std::string_view bytes, TComponent*& component, std::string_view className,
                               TWinControl* parent);

// A style number, or a quoted style name looked up exactly (0 when no style has it; byName tells).
bool RFReadTextStyleRef(TRFStyle* styleSheet, const char*& cursor, int& number, bool& byName, bool utf8);
bool RFReadParaStyleRef(TRFStyle* styleSheet, const char*& cursor, int& number, bool& byName, bool utf8);
void RFFTextStyleToText(TRFStyle* styleSheet, bool useNames, int number, AnsiString& text);
void RFFParaStyleToText(TRFStyle* styleSheet, bool useNames, int number, AnsiString& text);

// A tag at the cursor: with allowQuoted a quoted text, else a token; string tags take the text (an unquoted "0"
// is no tag), number tags its value (false when it is no number).
bool RFReadTag(const char*& cursor, bool tagsAreStrings, bool allowQuoted, bool utf8, TRFTag& tag);
void RFFTagToText(bool tagsAreStrings, const TRFTag& tag, AnsiString& text);

// Header-line tokenizer: the cursor is left past what was read and one following blank.
bool RFGetToken(const char*& cursor, AnsiString& token);
bool RFGetNumber(const char*& cursor, Integer& number);
bool RFGetQuotedString(const char*& cursor, AnsiString& text);

void RFFEscape(std::string_view s, AnsiString& text);
void RFFUnescape(std::string_view s, AnsiString& text);
// RFFUnescape, then with utf8 from UTF-8 to the ANSI code page (invalid UTF-8 gives the empty text).
void RFFUnescapeEx(std::string_view s, bool utf8, AnsiString& text);

}  // namespace qz
