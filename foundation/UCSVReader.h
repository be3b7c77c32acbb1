// A fast reader of comma-separated text and the field encodings of the system's own CSV files.
#pragma once

#include "platform/rtl/Types.h"

#include <string_view>
#include <vector>

namespace qz {

class TStream;

class TCSVReader {
 public:
  // Reads the stream from its position to its end; a NUL delimiter means the process's list separator.
  TCSVReader(TStream& stream, char delimiter);

  void First();
  // The next record; Exception "Try to read past eof" after the end.
  void Next();
  bool Eof() const { return eof_; }
  int FieldCount() const { return fieldCount_; }
  int RecNo() const { return recordNo_; }  // -1 before the first record
  // Field i (0-based) without its quotes; the empty text outside the record's fields.
  AnsiString GetField(int i) const;

 private:
  struct TSlice {
    std::size_t Start;
    std::size_t Length;
  };

  std::size_t SkipQuoted(std::size_t p) const;
  void AddField(std::size_t start, std::size_t end);

  AnsiString buffer_;  // the data followed by CR and NUL
  std::size_t recordStart_ = 0;
  char quote_ = '"';
  char delimiter_;
  char recordSeparator_ = '\r';
  std::size_t separatorLength_ = 2;
  std::vector<TSlice> fields_;
  int fieldCount_ = 0;
  bool noMoreData_ = false;
  bool eof_ = false;
  int recordNo_ = -1;
};

// NUL -> "%0", CR -> "%c", LF -> "%n", "%" -> "%%".
AnsiString EscapeCSVField(std::string_view text);
AnsiString UnescapeCSVField(std::string_view text);
// With quote: the text in double quotes, inner double quotes doubled.
AnsiString QuoteCSVField(std::string_view text, bool quote);

}  // namespace qz
