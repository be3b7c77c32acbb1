// The CSV stream format of the in-memory table: delimited text lines, escaped strings, six-bit
// coded binaries. The exchange table shared with the host is kept in this format.
#pragma once

#include "data/memtable/UmtStreamFormat.h"
#include "platform/rtl/FormatSettings.h"

#include <array>

namespace qz {

class TmtCustomCSVStreamFormat;

using TmtOnFormatSaveField = TMethodEvent<void(TmtCustomCSVStreamFormat* Sender, TField* Field, bool& Null, AnsiString& Data)>;
using TmtOnFormatLoadField = TMethodEvent<void(TmtCustomCSVStreamFormat* Sender, TField* Field, bool& Null, AnsiString& Data)>;
using TmtOnGetLine = TMethodEvent<void(TmtCustomCSVStreamFormat* Sender, AnsiString& Line, bool& Eof)>;

// Cell codings.
AnsiString CSVEscapeValue(std::string_view text, char escape);
AnsiString CSVUnescapeValue(std::string_view text, char escape);
AnsiString Encode6Bit(std::string_view bytes);
AnsiString Decode6Bit(std::string_view text);
// The same into buffers: out holds (4 * size + 2) / 3 characters, or 3 * size / 4 bytes.
void Encode6BitTo(char* out, std::string_view bytes);
std::size_t Decode6BitTo(Byte* out, std::string_view text);
AnsiString CSVQuoteValue(std::string_view text, char quote);
// Appends CSVQuoteValue(text, quote) to out.
void AppendCSVQuoted(AnsiString& out, std::string_view text, char quote);
AnsiString CSVUnquoteValue(std::string_view text, char quote);

// The number and date formats a save or load runs with: the process's own (local) or the neutral ones.
TFormatSettings mtCSVFormatSettings(bool local);

// Carries the settings for both directions together with the working state of the current run.
// Line buffer, cursor and formats are members shared by the steps, so one object can serve only
// one save or load at a time.
class TmtCustomCSVStreamFormat : public TmtCustomStreamFormat {
  QZ_CLASS(TmtCustomCSVStreamFormat, TmtCustomStreamFormat)

 public:
  explicit TmtCustomCSVStreamFormat(TComponent* owner);
  AnsiString Version() const override { return "3.10"; }
  void Assign(TPersistent* source) override;

  // Zero turns comment lines off. Only a first character of the line is tested, so an indented one
  // does not start a comment.
  char CommentChar = '\0';
  char EscapeChar = '%';
  int DefaultStringFieldSize = 255;
  // Zero turns quoting off for saving and loading alike, and empty cells then read as null.
  char CSVQuote = '"';
  char CSVFieldDelimiter() const { return fieldDelimiter_; }
  void SetCSVFieldDelimiter(char value) {
    // A zero delimiter is ignored and the previous one kept, since cells could not be separated
    // without it.
    if (value) fieldDelimiter_ = value;
  }
  // Written after the last cell of the header and of each record; zero omits it.
  char CSVRecordDelimiter = ',';
  AnsiString CSVTrueString = "True";
  AnsiString CSVFalseString = "False";
  TmtStreamFlags sfLocalFormat;
  TmtStreamFlags sfQuoteOnlyStrings;
  // Saving and loading have separate flags in this set, so a header can be written yet not
  // expected, or the reverse.
  TmtStreamFlags sfNoHeader;
  TmtStreamFlags sfPlaceHolders;

  // Called after a value has been turned into text and before it is quoted.
  TmtOnFormatSaveField OnFormatSaveField;
  TmtOnFormatLoadField OnFormatLoadField;
  // Called for each line as it is read, comment lines included; clearing the line during a record
  // load makes it skipped.
  TmtOnGetLine OnGetLine;

  static void Publish(TPublisher<TmtCustomCSVStreamFormat>& p);

 protected:
  void PrepareSave(TmtCustomMemTable* table) override;
  void WriteDefinition(TmtCustomMemTable* table) override;
  void WriteRecords(TmtCustomMemTable* table) override;
  void FinishSave(TmtCustomMemTable* table) override;
  void ListStreamColumns(TmtCustomMemTable* table, std::vector<AnsiString>& names, bool fromStream) override;
  void MatchStreamColumn(TmtCustomMemTable* table, const AnsiString& name, bool fromStream, int& fieldIndex,
                         int column, int columnCount) override;
  void PrepareLoad(TmtCustomMemTable* table) override;
  void ReadDefinition(TmtCustomMemTable* table) override;
  void ReadRecords(TmtCustomMemTable* table) override;
  void FinishLoad(TmtCustomMemTable* table) override;

  // Replaces the buffer's content, so unread characters must be consumed first. Returns false when
  // no bytes came.
  virtual bool FillBuffer();
  // An override must set cursor_ and end_ to match the new line, because CutField relies on them.
  virtual bool ReadLine();
  // Takes the cell at cursor_ and moves past it and its delimiter; callers stop once cursor_
  // reaches end_.
  virtual void CutField(bool& isNull, AnsiString& text);

 private:
  void WriteText(std::string_view text);
  void WriteFieldLine(TmtCustomMemTable* table, TField* field);
  void WriteIndexLine(TIndexDef* def);
  AnsiString FieldText(TField* field) const;
  void AssignFieldText(TField* field, const AnsiString& text) const;
  void LoadBinary(TmtCustomMemTable* table, TField* field, std::string_view text);
  void LoadCell(TmtCustomMemTable* table, int column, int fieldIndex, bool isNull, AnsiString& text);
  void ReadFieldDefLine(TmtCustomMemTable* table, const AnsiString& firstCell);
  void ReadIndexDefLine(TmtCustomMemTable* table);
  void ReadAutoLayout(TmtCustomMemTable* table);
  bool SaveField(int fieldIndex) const;

  char fieldDelimiter_ = ',';
  TmtCustomMemTable* table_ = nullptr;  // the table being loaded
  // Set anew at the start of each run from the save or load flag of sfLocalFormat.
  TFormatSettings formats_;
  std::array<char, 8192> buffer_{};
  int bufferPos_ = 0;
  int bufferCount_ = 0;
  Int64 streamSize_ = 0;
  int refills_ = 0;
  AnsiString line_;
  std::size_t cursor_ = 0;
  std::size_t end_ = 0;
  // Remembers across steps that the last line has been read, so ReadRecords does not wait for
  // more.
  bool streamEnded_ = false;
  bool definitionRead_ = false;
  AnsiString lastFirstCell_;
  AnsiString out_;
  // Reused for coded binary cells, so one large allocation serves many rows.
  AnsiString scratch_;
};

// Adds no behaviour of its own to the custom class.
class TmtCSVStreamFormat : public TmtCustomCSVStreamFormat {
  QZ_CLASS(TmtCSVStreamFormat, TmtCustomCSVStreamFormat)

 public:
  explicit TmtCSVStreamFormat(TComponent* owner) : TmtCustomCSVStreamFormat(owner) {}
};

}  // namespace qz
