// Reading and writing rich text (RTF) and plain text.
#pragma once

#include "platform/richedit/RichText.h"

#include <functional>
#include <string>

namespace qz {

// Hands out up to `size` bytes into `buffer`: the number given (0 at the end), or -1 when the source failed.
using ByteSource = std::function<long(char* buffer, long size)>;

struct ReadResult {
  RichText text;
  bool failed = false;  // the source failed: `text` holds what was read before
};

// Reads RTF. A stream that does not start with "{\rtf" is read as plain text. Text without explicit
// formatting gets `defaults`; paragraphs start with `para`. Broken input gives what could be read.
ReadResult ReadRtf(const ByteSource& source, const CharFormat& defaults, const ParaFormat& para = ParaFormat());
ReadResult ReadRtf(std::string_view rtf, const CharFormat& defaults, const ParaFormat& para = ParaFormat());

// Reads Windows-1252 text (CR LF, CR or LF end a paragraph) into a fragment for `target`: its characters
// take the format `format` of the target's table.
ReadResult ReadPlainText(const ByteSource& source, const RichText& target, int format);
// A fragment for `target` holding `text` (UTF-16, '\r' ends a paragraph) in the target's format `format`.
RichText PlainFragment(std::u16string_view text, const RichText& target, int format);

// Windows-1252 text as document characters: CR LF, CR and LF become paragraph marks.
std::u16string PlainTextChars(std::string_view text);

// RTF of the characters [from, to) (the last paragraph is closed with \par, which the reader takes back).
std::string WriteRtf(const RichText& text, int from, int to);
// Windows-1252 text of [from, to), paragraph marks as CR LF.
AnsiString WritePlainText(const RichText& text, int from, int to);
// UTF-8 text of [from, to), paragraph marks as CR LF; half a pair of units as U+FFFD.
std::string WriteUtf8Text(const RichText& text, int from, int to);

}  // namespace qz
