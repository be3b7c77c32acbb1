/*
 * Converts values to and from the text and binary forms in which documents are stored. Binary data
 * goes out either behind a four-byte size or as hex digits, two per byte. The text readers share a
 * cursor into a zero-terminated line: a successful read moves it past the item and one following
 * space, so fields are read in the order they were written. Names are escaped, then quoted on
 * writing, and unquoted, then unescaped on reading. Malformed text is mostly reported by a false
 * result, while stream errors leave as exceptions.
 */
#include "richtext/model/RFFHelpers.h"

#include "richtext/model/RFStyle.h"
#include "richtext/model/RFUnicode.h"

#include "platform/classes/Filers.h"
#include "platform/controls/Controls.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/StrUtils.h"

#include <cstring>

namespace qz {

const AnsiString RFCrLf = "\r\n";

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(AnsiString& out, unsigned char b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

// Value of a hexadecimal digit, -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes pairs into dest; false at the first invalid pair.
bool DecodeHexPairs(std::string_view text, char* dest) {
  // The caller provides text.size() / 2 bytes at dest and rules out an odd length beforehand, as a
  // last single digit would be ignored here. Bytes decoded before an invalid pair stay in dest.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int h = HexValue(text[i]), l = HexValue(text[i + 1]);
    if (h < 0 || l < 0) return false;
    dest[i / 2] = static_cast<char>(h << 4 | l);
  }
  return true;
}

// Skips one space at most, so a second one stays and makes the next RFGetToken return an empty
// token and false.
void SkipBlank(const char*& cursor) {
  if (*cursor == ' ') ++cursor;
}

}  // namespace

void RFWriteString(TStream* stream, std::string_view text) {
  if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

void RFWriteLine(TStream* stream, std::string_view text) {
  RFWriteString(stream, text);
  RFWriteString(stream, RFCrLf);
}

namespace {

// Whether a text line reads back as written: raw UTF-16 ends at U+2029 or a zero unit, other text at CR, LF
// or a zero byte.
bool ReadsBackAsLine(std::string_view text, bool unicode) {
  // The explicit length 3 is needed because the literal contains a zero byte, at which a plain C
  // string would end.
  if (!unicode) return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    // Units are stored low byte first, so the bytes 29 20 give 0x2029.
    const unsigned c = static_cast<Byte>(text[i]) | static_cast<unsigned>(static_cast<Byte>(text[i + 1])) << 8;
    if (c == 0 || c == 0x2029) return false;
  }
  return true;
}

}  // namespace

void RFWriteTextLine(TStream* stream, std::string_view text, bool unicode, bool hexadecimal) {
  // The check comes before the first write, so a refused text leaves the stream unchanged.
  // Hexadecimal output skips it because its digits can't contain a line end.
  if (!(unicode && hexadecimal) && !ReadsBackAsLine(text, unicode))
    throw ERichFlowError("Can't save an item text that does not read back");
  if (unicode && hexadecimal) {
    AnsiString hex;
    RFStringToHex(text, hex);
    RFWriteLine(stream, hex);
  } else if (unicode) {
    RFWriteString(stream, text);
    // These two bytes are U+2029 with the low byte first. This paragraph separator ends a raw
    // UTF-16 line in place of CR LF.
    RFWriteString(stream, "\x29\x20");
  } else {
    RFWriteLine(stream, text);
  }
}

// The size written is that of the whole source, whatever its current position.
void RFCopyStreamWithSize(TStream* source, TStream* stream) {
  Integer size = static_cast<Integer>(source->Size());
  stream->WriteBuffer(&size, 4);
  stream->CopyFrom(source, 0);
}

void RFStreamToHex(TCustomMemoryStream* stream, AnsiString& text) {
  RFStringToHex(std::string_view(static_cast<const char*>(stream->Memory()), static_cast<std::size_t>(stream->Size())), text);
}

void RFStringToHex(std::string_view s, AnsiString& text) {
  text.clear();
  text.reserve(s.size() * 2);
  for (char c : s) AppendHexByte(text, static_cast<unsigned char>(c));
}

bool RFHexToStream(std::string_view text, TMemoryStream* stream) {
  // An odd length is refused before the stream is touched. After an invalid digit the stream
  // already has its full new size, so its content counts only if the result is true.
  if (text.size() % 2 != 0) return false;
  stream->SetSize(static_cast<Int64>(text.size() / 2));
  return DecodeHexPairs(text, static_cast<char*>(stream->Memory()));
}

bool RFHexToString(std::string_view text, AnsiString& bytes) {
  bytes.clear();
  if (text.size() % 2 != 0) return false;
  bytes.assign(text.size() / 2, '\0');
  return DecodeHexPairs(text, bytes.data());
}

// Writes the high byte of each unit first, so U+20AC becomes "20AC". RFStringToHex on raw UTF-16
// keeps the order in memory and gives "AC20" for the same character; the two forms are not
// interchangeable.
void RFWideToHex(std::u16string_view s, AnsiString& text) {
  text.clear();
  text.reserve(s.size() * 4);
  for (char16_t c : s) {
    AppendHexByte(text, static_cast<unsigned char>(c >> 8));
    AppendHexByte(text, static_cast<unsigned char>(c & 0xFF));
  }
}

bool RFHexToWide(std::string_view text, WideString& s) {
  s.clear();
  if (text.size() % 4 != 0) return false;
  AnsiString bytes(text.size() / 2, '\0');
  // Decoding stops at an invalid pair, and the bytes from there on keep their initial zero. The
  // string still gets its full length, but the result is false.
  bool ok = DecodeHexPairs(text, bytes.data());
  s.assign(text.size() / 4, u'\0');
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) << 8 | static_cast<unsigned char>(bytes[2 * i + 1]));
  return ok;
}

void RFGraphicToBinaryString(TGraphic* graphic, AnsiString& bytes) {
  TMemoryStream ms;
  graphic->SaveToStream(&ms);
  bytes.assign(static_cast<const char*>(ms.Memory()), static_cast<std::size_t>(ms.Size()));
}

bool RFLoadGraphicFromBinaryString(std::string_view bytes, TGraphic* graphic) {
  TMemoryStream ms;
  ms.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing leaves the position at the end, so the stream is rewound before the graphic reads it.
  ms.SetPosition(0);
  graphic->LoadFromStream(&ms);
  return true;
}

void RFGraphicToHex(TGraphic* graphic, AnsiString& text) {
  AnsiString bytes;
  RFGraphicToBinaryString(graphic, bytes);
  RFStringToHex(bytes, text);
}

bool RFLoadGraphicFromHex(std::string_view text, TGraphic* graphic) {
  TMemoryStream ms;
  // The graphic is loaded even if decoding failed, so it may have changed although the result is
  // false.
  bool ok = RFHexToStream(text, &ms);
  ms.SetPosition(0);
  graphic->LoadFromStream(&ms);
  return ok;
}

// The size is known only after saving, so a zero holds its place and is overwritten afterwards;
// the stream must therefore allow seeking back. With start 100 and a graphic of 50 bytes, end is
// 154 and the size 154 - 100 - 4 = 50. The last step returns to the end so that later writes
// follow the graphic.
void RFWriteGraphicToStream(TStream* stream, TGraphic* graphic) {
  Int64 start = stream->Position();
  Integer size = 0;
  stream->WriteBuffer(&size, 4);
  graphic->SaveToStream(stream);
  Int64 end = stream->Position();
  size = static_cast<Integer>(end - start - 4);
  stream->SetPosition(start);
  stream->WriteBuffer(&size, 4);
  stream->SetPosition(end);
}

void RFReadGraphicFromStream(TStream* stream, TGraphic* graphic) {
  Integer size = 0;
  stream->ReadBuffer(&size, 4);
  // The size comes from the document, so a negative one or one beyond the remaining bytes is
  // refused before anything is copied.
  if (size < 0 || size > stream->Size() - stream->Position()) throw EReadError("Stream-Read-Fehler");
  TMemoryStream ms;
  ms.CopyFrom(stream, size);
  ms.SetPosition(0);
  graphic->LoadFromStream(&ms);
}

bool RFGetToken(const char*& cursor, AnsiString& token) {
  const char* start = cursor;
  while (*cursor && *cursor != ' ') ++cursor;
  token.assign(start, static_cast<std::size_t>(cursor - start));
  SkipBlank(cursor);
  return !token.empty();
}

// On failure neither the cursor nor number changes, which lets ReadStyleRef try a quoted name at
// the same place. Digits must run up to a space or the end: "12a" is refused.
bool RFGetNumber(const char*& cursor, Integer& number) {
  if (*cursor != '-' && (*cursor < '0' || *cursor > '9')) return false;
  const char* p = cursor;
  bool negative = *p == '-';
  if (negative) ++p;
  Int64 v = 0;
  for (; *p && *p != ' '; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checking after each digit keeps v far from overflowing Int64. 0x80000000 itself passes
    // because it is the magnitude of the smallest Integer.
    if (v > 0x80000000LL) return false;
  }
  number = static_cast<Integer>(negative ? -v : v);
  cursor = p;
  SkipBlank(cursor);
  return true;
}

bool RFGetQuotedString(const char*& cursor, AnsiString& text) {
  if (*cursor != '"') return false;
  std::string_view src(cursor);
  std::string_view rest = src;
  text = AnsiExtractQuotedStr(rest, '"');
  // The extraction shortens rest from the front, so the difference in length is what the quoted
  // string took up, quotes included.
  cursor += src.size() - rest.size();
  SkipBlank(cursor);
  return true;
}

// Replaces CR by byte 1 and LF by byte 2, so that a name with line breaks stays on one line;
// RFFUnescape turns them back.
void RFFEscape(std::string_view s, AnsiString& text) {
  text.assign(s);
  std::erase(text, '\0');  // a zero byte would end the line: a name or hint holds none
  for (char& c : text) {
    if (c == '\r') c = '\x01';
    else if (c == '\n') c = '\x02';
  }
}

void RFFUnescape(std::string_view s, AnsiString& text) {
  text.assign(s);
  for (char& c : text) {
    if (c == '\x01') c = '\r';
    else if (c == '\x02') c = '\n';
  }
}

void RFFUnescapeEx(std::string_view s, bool utf8, AnsiString& text) {
  RFFUnescape(s, text);
  // Unescaping first is harmless, as bytes 1 and 2 never occur inside a multi-byte UTF-8 sequence.
  // The text then goes through UTF-16 to the ANSI code page of the system.
  if (utf8) text = RFRawUnicodeToAnsi(CP_ACP, RFWideStringToRawUnicode(RFUtf8ToWideString(text)));
}

void RFSaveComponentToHex(TComponent* component, AnsiString& text) {
  TMemoryStream ms;
  WriteComponentToStream(&ms, component);
  RFStreamToHex(&ms, text);
}

void RFWriteComponentToStream(TStream* stream, TComponent* component) {
  const Int64 start = stream->Position();
  Integer size = 0;
  stream->WriteBuffer(&size, 4);
  WriteComponentToStream(stream, component);
  const Int64 end = stream->Position();
  size = static_cast<Integer>(end - start - 4);
  stream->SetPosition(start);
  stream->WriteBuffer(&size, 4);
  stream->SetPosition(end);
}

namespace {

// With a class name a new component replaces the pointer passed in; with an empty one the existing
// component is read into. On an exception the component is freed and the pointer set to null, even
// if the caller supplied the object.
bool LoadComponent(TMemoryStream& data, TComponent*& component, std::string_view className, TWinControl* parent) {
  try {
    if (!className.empty()) component = CreateClassByName<TComponent>(className, nullptr);
    auto* control = dynamic_cast<TControl*>(component);
    if (control) control->SetParent(parent);
    data.SetPosition(0);
    ReadComponentFromStream(&data, component);
    if (control) control->SetParent(parent);
    return true;
  } catch (const Exception&) {
    FreeAndNil(component);
    return false;
  }
}

// The style number at the cursor, or the index of the style with the quoted name (0 when none has it).
template <class TInfos>
bool ReadStyleRef(TInfos* styles, const char*& cursor, int& number, bool& byName, bool utf8) {
  byName = false;
  Integer n = 0;
  // A number is tried first and taken as the index directly; only a failed read leads to the
  // quoted name.
  if (RFGetNumber(cursor, n)) {
    number = n;
    return true;
  }
  AnsiString quoted, name;
  if (!RFGetQuotedString(cursor, quoted)) return false;
  RFFUnescapeEx(quoted, utf8, name);
  byName = true;
  number = 0;
  // The first of several styles with the same name wins. With byName true, a 0 can mean the first
  // style or no match.
  for (int i = 0; i < styles->Count(); ++i)
    if (styles->Items(i)->StyleName == name) {
      number = i;
      break;
    }
  return true;
}

AnsiString QuotedEscaped(const AnsiString& name) {
  AnsiString escaped;
  RFFEscape(name, escaped);
  return AnsiQuotedStr(escaped, '"');
}

}  // namespace

bool RFLoadComponentFromHex(std::string_view text, TComponent*& component, std::string_view className,
                            TWinControl* parent) {
  TMemoryStream data;
  const bool decoded = RFHexToStream(text, &data);
  // Loading is attempted even after a decoding error, so a false result does not imply that
  // component is null.
  return LoadComponent(data, component, className, parent) && decoded;
}

bool RFLoadComponentFromBinary(std::string_view bytes, TComponent*& component, std::string_view className,
                               TWinControl* parent) {
  TMemoryStream data;
  data.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  return LoadComponent(data, component, className, parent);
}

bool RFReadTextStyleRef(TRFStyle* styleSheet, const char*& cursor, int& number, bool& byName, bool utf8) {
  return ReadStyleRef(styleSheet->TextStyles(), cursor, number, byName, utf8);
}

bool RFReadParaStyleRef(TRFStyle* styleSheet, const char*& cursor, int& number, bool& byName, bool utf8) {
  return ReadStyleRef(styleSheet->ParaStyles(), cursor, number, byName, utf8);
}

// Negative numbers and 0x7FFFFFFF are not style indexes and are written as numbers even when names
// are wanted.
void RFFTextStyleToText(TRFStyle* styleSheet, bool useNames, int number, AnsiString& text) {
  text = useNames && number >= 0 && number != 0x7FFFFFFF ? QuotedEscaped(styleSheet->TextStyles()->GetItem(number)->StyleName)
                                                         : IntToStr(number);
}

void RFFParaStyleToText(TRFStyle* styleSheet, bool useNames, int number, AnsiString& text) {
  text = useNames && number >= 0 ? QuotedEscaped(styleSheet->ParaStyles()->GetItem(number)->StyleName) : IntToStr(number);
}

bool RFReadTag(const char*& cursor, bool tagsAreStrings, bool allowQuoted, bool utf8, TRFTag& tag) {
  AnsiString raw, text;
  const bool quoted = allowQuoted && *cursor == '"';
  if (quoted ? !RFGetQuotedString(cursor, raw) : !RFGetToken(cursor, raw)) return false;
  RFFUnescapeEx(raw, utf8, text);
  tag = TRFTag{};
  if (tagsAreStrings) {
    // An unquoted 0 stands for a tag without text, while a quoted "0" is the text itself.
    if (quoted || text != "0") tag.Text = text;
    return true;
  }
  try {
    tag.Value = StrToInt(text);
    return true;
  } catch (const EConvertError&) {
    // The tag was already reset above, so a failed conversion leaves it empty.
    return false;
  }
}

// The counterpart of RFReadTag: missing or empty text becomes a bare 0, and a text of "0" is
// written with quotes, which keeps the two apart on reading.
void RFFTagToText(bool tagsAreStrings, const TRFTag& tag, AnsiString& text) {
  if (!tagsAreStrings) text = IntToStr(tag.Value);
  else if (!tag.Text || tag.Text->empty()) text = "0";
  else text = QuotedEscaped(*tag.Text);
}

}  // namespace qz
