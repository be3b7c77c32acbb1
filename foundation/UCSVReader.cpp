/*
 * Holds the rest of a stream in memory and walks through it record by record. First goes back to
 * the start and calls Next, which notes where each field begins and how long it is; GetField cuts
 * the text out on request, so it answers for the current record until the next call of Next or
 * First. The functions at the end code single fields: UnescapeCSVField undoes EscapeCSVField, and
 * QuoteCSVField adds the quotes that GetField takes off.
 */
#include "foundation/UCSVReader.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace qz {

TCSVReader::TCSVReader(TStream& stream, char delimiter)
    : delimiter_(delimiter ? delimiter : ListSeparator), fields_(100) {
  Int64 count = stream.Size() - stream.Position();
  if (count < 0) count = 0;
  buffer_.resize(static_cast<std::size_t>(count));
  if (count > 0) stream.ReadBuffer(buffer_.data(), static_cast<Integer>(count));
  // The CR ends a last record that has no line end of its own, and the NUL stops the scans in Next
  // and SkipQuoted, which test no index against the size.
  buffer_.push_back(recordSeparator_);
  buffer_.push_back('\0');
}

void TCSVReader::First() {
  recordStart_ = 0;
  noMoreData_ = false;
  eof_ = false;
  recordNo_ = -1;
  Next();
}

// p stands on an opening quote: the position after its closing quote (a doubled quote is part of the
// field), or the final NUL when the quote is never closed.
std::size_t TCSVReader::SkipQuoted(std::size_t p) const {
  ++p;
  while (buffer_[p] != '\0') {
    if (buffer_[p] == quote_) {
      if (buffer_[p + 1] != quote_) return p + 1;
      ++p;
    }
    ++p;
  }
  return p;
}

void TCSVReader::AddField(std::size_t start, std::size_t end) {
  if (static_cast<std::size_t>(fieldCount_) == fields_.size()) fields_.resize(fields_.size() * 2);
  fields_[fieldCount_++] = TSlice{start, end - start};
}

void TCSVReader::Next() {
  fieldCount_ = 0;
  if (noMoreData_) {
    if (eof_) throw Exception("Try to read past eof");
    eof_ = true;
    return;
  }
  std::size_t fieldStart = recordStart_;
  std::size_t p = recordStart_;
  if (buffer_[p] == quote_) p = SkipQuoted(p);
  for (;;) {
    char c = buffer_[p];
    if (c == '\0') {
      eof_ = true;
      return;
    }
    if (c == recordSeparator_) {
      // An empty line yields no field at all, while "a," with a comma as delimiter yields two: the
      // comma adds "a", and here p is 2, past recordStart_ 0, so the empty rest is added as well.
      if (p > recordStart_) AddField(fieldStart, p);
      // True only for the CR that the constructor appended, since just the NUL follows it.
      if (p + 2 == buffer_.size()) {
        noMoreData_ = true;
        eof_ = true;
      } else {
        recordStart_ = p + separatorLength_;
      }
      ++recordNo_;
      return;
    }
    if (c == delimiter_) {
      AddField(fieldStart, p);
      fieldStart = ++p;
      if (buffer_[p] == '\0') {
        eof_ = true;
        return;
      }
      if (buffer_[p] == quote_) p = SkipQuoted(p);
      continue;
    }
    ++p;
  }
}

AnsiString TCSVReader::GetField(int i) const {
  if (i < 0 || i >= fieldCount_) return AnsiString();
  std::string_view slice(buffer_.data() + fields_[i].Start, fields_[i].Length);
  if (slice.empty() || slice.front() != quote_) return AnsiString(slice);
  slice.remove_prefix(1);
  if (!slice.empty()) slice.remove_suffix(1);
  AnsiString result;
  result.reserve(slice.size());
  // Each doubled quote gives one: of a""b the loop copies a and the first quote, skips the second
  // and copies b.
  for (std::size_t k = 0; k < slice.size(); ++k) {
    result.push_back(slice[k]);
    if (slice[k] == quote_ && k + 1 < slice.size() && slice[k + 1] == quote_) ++k;
  }
  return result;
}

AnsiString EscapeCSVField(std::string_view text) {
  AnsiString result;
  result.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\0': result += "%0"; break;
      case '\n': result += "%n"; break;
      case '\r': result += "%c"; break;
      // Doubling the percent sign keeps the coding reversible: the text %n becomes %%n and cannot
      // be taken for a line feed.
      case '%': result += "%%"; break;
      default: result.push_back(c);
    }
  }
  return result;
}

AnsiString UnescapeCSVField(std::string_view text) {
  AnsiString result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) break;  // a final "%" is dropped
    switch (text[i]) {
      case '0': result.push_back('\0'); break;
      case 'c': result.push_back('\r'); break;
      case 'n': result.push_back('\n'); break;
      default: result.push_back(text[i]);  // "%%" and unknown pairs give the second character
    }
  }
  return result;
}

AnsiString QuoteCSVField(std::string_view text, bool quote) {
  if (!quote) return AnsiString(text);
  AnsiString result = "\"";
  for (char c : text) {
    result.push_back(c);
    if (c == '"') result.push_back('"');
  }
  result.push_back('"');
  return result;
}

}  // namespace qz
