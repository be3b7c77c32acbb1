/*
 * Saves an in-memory table as delimited text lines and loads such a stream back. A stream can
 * start with a definition block of marker, field and index lines, followed by an optional header
 * line and one line per accepted record. Saving collects its text in out_ and writes it to the
 * work stream in whole sections. Loading passes bytes from buffer_ through ReadLine into line_,
 * and CutField takes cells from line_ at cursor_. ReadDefinition leaves the first line after the
 * block in line_ for ListStreamColumns and ReadRecords, so it must run before them. The writing
 * and reading halves mirror each other, so a change to quoting, escapes or markers has to be made
 * in both.
 */
#include "data/memtable/UmtCSVStreamFormat.h"

#include "platform/rtl/TryFinally.h"

#include "platform/classes/StringLists.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

// A name's position is the numeric value of its TFieldType: WriteFieldLine indexes with the type
// and ReadFieldDefLine turns a found position back into one. The order must follow the enum, and
// renaming an entry makes stored definitions with the old name fail to load.
constexpr const char* kTypeNames[] = {
    "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date",
    "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle",
    "dBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "LargeInt", "ADT", "Array", "Reference",
    "DataSet"};
// Indexed by TFieldKind in the same two-way manner, but a name that is not found here loads as
// fkData instead of raising an error.
constexpr const char* kKindNames[] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

// ReadDefinition compares a line's first cell with these markers as a whole, case included, so
// both directions must share the exact text.
constexpr const char* kFileVersion = "@@FILE VERSION@@";
constexpr const char* kTableDefStart = "@@TABLEDEF START@@";
constexpr const char* kTableDefEnd = "@@TABLEDEF END@@";
constexpr const char* kIndexDefStart = "@@INDEXDEF START@@";
constexpr const char* kIndexDefEnd = "@@INDEXDEF END@@";

bool IsStringFieldType(TFieldType type) {
  return type == ftString || type == ftMemo || type == ftFmtMemo || type == ftFixedChar || type == ftWideString;
}

// The second half tests a run of neighbouring enum values, so it depends on the order of
// TFieldType.
bool IsBinaryFieldType(TFieldType type) {
  return type == ftBytes || type == ftVarBytes || (type >= ftBlob && type <= ftTypedBinary);
}

// A zero byte ends a line just as CR and LF do, which is why CSVEscapeValue has to code all three.
bool IsLineEnd(char c) { return c == '\0' || c == '\r' || c == '\n'; }

}  // namespace

// Cell codings

AnsiString CSVEscapeValue(std::string_view text, char escape) {
  // Raw line ends inside a value would split the record when ReadLine reads it back. With escape
  // '%', the text "50%" plus a line feed becomes "50%%%n": the escape is doubled and the line feed
  // turns into "%n".
  auto special = [escape](char c) { return c == '\0' || c == '\n' || c == '\r' || c == escape; };
  if (std::none_of(text.begin(), text.end(), special)) return AnsiString(text);
  AnsiString result;
  result.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '\0': result += escape, result += '0'; break;
      case '\n': result += escape, result += 'n'; break;
      case '\r': result += escape, result += 'c'; break;
      default:
        result += c;
        if (c == escape) result += c;
    }
  }
  return result;
}

// Reverses CSVEscapeValue. A character after the escape that is not one of the three codes stands
// for itself, which is how a doubled escape becomes a single one.
AnsiString CSVUnescapeValue(std::string_view text, char escape) {
  if (text.find(escape) == std::string_view::npos) return AnsiString(text);
  AnsiString result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != escape) {
      result += c;
      continue;
    }
    // An escape with nothing after it is dropped.
    if (++i == text.size()) break;
    switch (text[i]) {
      case '0': result += '\0'; break;
      case 'c': result += '\r'; break;
      case 'n': result += '\n'; break;
      default: result += text[i];
    }
  }
  return result;
}

// Each six-bit group is written as a character from 32 to 95. The bytes "ABC" give the bits
// 0x434241, whose groups 1, 9, 52 and 16 become "!)T0". The range includes the space, the comma
// and the double quote, so coded values need quoting, and trailing spaces are data that must not
// be trimmed.
void Encode6BitTo(char* out, std::string_view bytes) {
  auto in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  // Three bytes make four characters; the bits are taken from the lowest up.
  for (; i + 3 <= n; i += 3, out += 4) {
    std::uint32_t bits = in[i] | (std::uint32_t{in[i + 1]} << 8) | (std::uint32_t{in[i + 2]} << 16);
    out[0] = static_cast<char>((bits & 63) + 32);
    out[1] = static_cast<char>(((bits >> 6) & 63) + 32);
    out[2] = static_cast<char>(((bits >> 12) & 63) + 32);
    out[3] = static_cast<char>(((bits >> 18) & 63) + 32);
  }
  // One or two bytes can remain. One byte gives (4 * 1 + 2) / 3 = 2 characters and two bytes give
  // 3, with the unused high bits zero. With nothing left the count is 2 / 3 = 0 and the loop is
  // skipped.
  std::uint32_t bits = 0;
  for (std::size_t k = 0; i + k < n; ++k) bits |= std::uint32_t{in[i + k]} << (8 * k);
  for (std::size_t left = (4 * (n - i) + 2) / 3; left > 0; --left, bits >>= 6)
    *out++ = static_cast<char>((bits & 63) + 32);
}

AnsiString Encode6Bit(std::string_view bytes) {
  AnsiString result((4 * bytes.size() + 2) / 3, '\0');
  Encode6BitTo(result.data(), bytes);
  return result;
}

std::size_t Decode6BitTo(Byte* out, std::string_view text) {
  // Six bits per character give 3 * length / 4 whole bytes: 2 characters hold 1 byte, 3 hold 2 and
  // 4 hold 3. Bits left over after the last whole byte are discarded.
  std::size_t size = 3 * text.size() / 4, written = 0;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : text) {
    // Characters outside the coding's range keep their low six bits.
    bits |= std::uint32_t((c - 32) & 63) << count;
    count += 6;
    if (count >= 8) {
      if (written < size) out[written++] = static_cast<Byte>(bits & 255);
      bits >>= 8;
      count -= 8;
    }
  }
  return written;
}

AnsiString Decode6Bit(std::string_view text) {
  AnsiString result(3 * text.size() / 4, '\0');
  result.resize(Decode6BitTo(reinterpret_cast<Byte*>(result.data()), text));
  return result;
}

AnsiString CSVQuoteValue(std::string_view text, char quote) {
  AnsiString result;
  AppendCSVQuoted(result, text, quote);
  return result;
}

void AppendCSVQuoted(AnsiString& out, std::string_view text, char quote) {
  if (!quote) {
    out += text;
    return;
  }
  AppendQuotedStr(out, text, quote);
}

// Must be called with the quote the text was written with; a zero quote returns the text
// unchanged, as AppendCSVQuoted does.
AnsiString CSVUnquoteValue(std::string_view text, char quote) {
  if (!quote) return AnsiString(text);
  return AnsiExtractQuotedStr(text, quote);
}

// Works on a copy, so the process's settings stay untouched. In the neutral case just the members
// assigned below are fixed, and the others keep the process's values.
TFormatSettings mtCSVFormatSettings(bool local) {
  TFormatSettings fs = FormatSettings;
  if (local) return fs;
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.ThousandSeparator = ',';
  fs.DecimalSeparator = '.';
  fs.ShortDateFormat = "dd/mm/yyyy";
  fs.CurrencyString.clear();
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 1;
  return fs;
}

// TmtCustomCSVStreamFormat

void TmtCustomCSVStreamFormat::Publish(TPublisher<TmtCustomCSVStreamFormat>& p) {
  using F = TmtCustomCSVStreamFormat;
  p.Property("CommentChar", &F::CommentChar, &F::CommentChar).Default('\0');
  p.Property("EscapeChar", &F::EscapeChar, &F::EscapeChar).Default('%');
  p.Integer("DefaultStringFieldSize", &F::DefaultStringFieldSize, &F::DefaultStringFieldSize).Default(255);
  p.Property("CSVQuote", &F::CSVQuote, &F::CSVQuote).Default('"');
  // Written through the setter, which ignores a zero character, while the neighbouring characters
  // are set directly and may be zero.
  p.Property("CSVFieldDelimiter", &F::CSVFieldDelimiter, &F::SetCSVFieldDelimiter).Default(',');
  p.Property("CSVRecordDelimiter", &F::CSVRecordDelimiter, &F::CSVRecordDelimiter).Default(',');
  p.String("CSVTrueString", &F::CSVTrueString, &F::CSVTrueString);
  p.String("CSVFalseString", &F::CSVFalseString, &F::CSVFalseString);
  p.Set("sfLocalFormat", &F::sfLocalFormat, &F::sfLocalFormat).Default(TmtStreamFlags{});
  p.Set("sfQuoteOnlyStrings", &F::sfQuoteOnlyStrings, &F::sfQuoteOnlyStrings).Default(TmtStreamFlags{});
  p.Set("sfNoHeader", &F::sfNoHeader, &F::sfNoHeader).Default(TmtStreamFlags{});
  p.Set("sfPlaceHolders", &F::sfPlaceHolders, &F::sfPlaceHolders).Default(TmtStreamFlags{});
  p.Event("OnFormatSaveField", &F::OnFormatSaveField);
  p.Event("OnFormatLoadField", &F::OnFormatLoadField);
  p.Event("OnGetLine", &F::OnGetLine);
}

// The local formats are just a starting value: PrepareSave and PrepareLoad replace them according
// to sfLocalFormat.
TmtCustomCSVStreamFormat::TmtCustomCSVStreamFormat(TComponent* owner)
    : TmtCustomStreamFormat(owner), formats_(mtCSVFormatSettings(true)) {}

// CSV settings are taken when the source is itself a CSV format; with another source the base
// class alone decides what is copied.
void TmtCustomCSVStreamFormat::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TmtCustomCSVStreamFormat*>(source)) {
    CSVQuote = other->CSVQuote;
    SetCSVFieldDelimiter(other->CSVFieldDelimiter());
    CSVRecordDelimiter = other->CSVRecordDelimiter;
    CSVTrueString = other->CSVTrueString;
    CSVFalseString = other->CSVFalseString;
    sfLocalFormat = other->sfLocalFormat;
    sfPlaceHolders = other->sfPlaceHolders;
  }
  TmtCustomStreamFormat::Assign(source);
}

// Saving

void TmtCustomCSVStreamFormat::PrepareSave(TmtCustomMemTable* table) {
  // Refused before the base class prepares anything, so a rejected save has no preparation to
  // undo.
  if (sfDeltas.Contains(sfSaveDeltas)) throw EMemTableError(kmtDeltasBinaryOnly);
  TmtCustomStreamFormat::PrepareSave(table);
  // The formats travel with the format object: the process's formats are never switched.
  formats_ = mtCSVFormatSettings(sfLocalFormat.Contains(sfSaveLocalFormat));
  out_.clear();
}

void TmtCustomCSVStreamFormat::FinishSave(TmtCustomMemTable* table) {
  // The buffers keep their capacity for the next save: the exchange table is saved again and again.
  out_.clear();
  TmtCustomStreamFormat::FinishSave(table);
}

void TmtCustomCSVStreamFormat::WriteText(std::string_view text) {
  if (!text.empty()) WorkStream()->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

// An index beyond the end of the save map counts as not saved, the same as a negative entry.
bool TmtCustomCSVStreamFormat::SaveField(int fieldIndex) const {
  return fieldIndex < static_cast<int>(SaveMap().size()) && SaveMap()[fieldIndex] >= 0;
}

void TmtCustomCSVStreamFormat::WriteFieldLine(TmtCustomMemTable* table, TField* field) {
  // Builds a line such as Id=Integer,0,"Id","",10,REQ,Data,"". ReadFieldDefLine finds the first
  // five items by position and the kind and default expression from the end, because the flags
  // between them are optional. Type values above 29 are written under the last name to stay inside
  // the array.
  AnsiString text = field->FieldName() + "=" + kTypeNames[std::min<int>(field->DataType(), 29)] + "," +
                    IntToStr(field->Size()) + "," + AnsiQuotedStr(field->DisplayName(), '"') + "," +
                    AnsiQuotedStr(field->EditMask(), '"') + "," + IntToStr(field->DisplayWidth());
  if (field->Required()) text += ",REQ";
  if (field->ReadOnly()) text += ",RO";
  if (!field->Visible()) text += ",INV";
  text += ",";
  text += sfFieldKind.Contains(sfSaveFieldKind) ? kKindNames[field->FieldKind()] : "Data";
  text += "," + AnsiQuotedStr(field->DefaultExpression(), '"');
  out_ += CSVQuoteValue(text, CSVQuote) + "\r\n";
}

// The finished line is quoted once more as a whole, so the inner quotes get doubled: a descending
// index ix on A;B is stored as "ix=""A;B"",""ix"",DESC" with the default quote.
void TmtCustomCSVStreamFormat::WriteIndexLine(TIndexDef* def) {
  AnsiString text = def->Name() + "=" + CSVQuoteValue(def->Fields(), CSVQuote) + "," +
                    CSVQuoteValue(def->Name(), CSVQuote);
  if (def->Options().Contains(ixDescending)) text += ",DESC";
  if (def->Options().Contains(ixCaseInsensitive)) text += ",CASE";
  if (def->Options().Contains(ixNonMaintained)) text += ",NONMT";
  if (def->Options().Contains(ixUnique)) text += ",UNIQ";
  out_ += CSVQuoteValue(text, CSVQuote) + "\r\n";
}

// The index section is written before the table end marker, because ReadDefinition accepts index
// lines only while it is inside the table definition.
void TmtCustomCSVStreamFormat::WriteDefinition(TmtCustomMemTable* table) {
  if (!sfDef.Contains(sfSaveDef)) return;
  // The reader skips the second cell of this line without checking its value.
  out_ += CSVQuoteValue(kFileVersion, CSVQuote) + fieldDelimiter_ + CSVQuoteValue("251", CSVQuote) + "\r\n";
  out_ += CSVQuoteValue(kTableDefStart, CSVQuote) + "\r\n";
  for (int i = 0; i < table->FieldCount(); ++i)
    if (SaveField(i) || sfPlaceHolders.Contains(sfSavePlaceholders)) WriteFieldLine(table, table->Fields()->Fields(i));
  if (sfIndexDef.Contains(sfSaveIndexDef)) {
    out_ += CSVQuoteValue(kIndexDefStart, CSVQuote) + "\r\n";
    for (int i = 0; i < table->IndexDefs()->Count(); ++i) WriteIndexLine(table->IndexDefs()->Items(i));
    out_ += CSVQuoteValue(kIndexDefEnd, CSVQuote) + "\r\n";
  }
  out_ += CSVQuoteValue(kTableDefEnd, CSVQuote) + "\r\n";
  WriteText(out_);
  out_.clear();
}

// Numbers and dates go through formats_ so that AssignFieldText can parse them with matching
// settings. Types not listed rely on the field's own string form.
AnsiString TmtCustomCSVStreamFormat::FieldText(TField* field) const {
  switch (field->DataType()) {
    case ftFloat:
    case ftCurrency: return FloatToStr(field->AsFloat(), formats_);
    case ftBCD: return CurrToStr(field->AsCurrency(), formats_);
    case ftDate: return DateToStr(field->AsDateTime(), formats_);
    case ftTime: return TimeToStr(field->AsDateTime(), formats_);
    case ftDateTime: return DateTimeToStr(field->AsDateTime(), formats_);
    default: return field->AsString();
  }
}

void TmtCustomCSVStreamFormat::WriteRecords(TmtCustomMemTable* table) {
  bool placeholders = sfPlaceHolders.Contains(sfSavePlaceholders);
  // The trailing delimiter makes a null in the last column visible. The values a and null are
  // stored as "a",, and read back as two cells; without the last comma the reader would reach the
  // end of the line after the first. A record with a single null field would even become an empty
  // line, which ReadRecords skips.
  auto endLine = [this] {
    if (CSVRecordDelimiter) out_ += CSVRecordDelimiter;
    out_ += "\r\n";
  };
  if (!sfNoHeader.Contains(sfSaveNoHeader)) {
    bool first = true;
    for (int i = 0; i < table->FieldCount(); ++i) {
      // Unsaved fields get a header cell only with placeholders, the same condition as for the
      // record lines, so that names and values stay aligned.
      if (!SaveField(i) && !placeholders) continue;
      if (!first) out_ += fieldDelimiter_;
      first = false;
      out_ += CSVQuoteValue(table->Fields()->Fields(i)->DisplayName(), CSVQuote);
    }
    endLine();
  }
  if (sfData.Contains(sfSaveData)) {
    // Assumes a full save until the limit stops the loop with rows still to visit. Rows refused by
    // the filter or by OnSaveRecord do not count towards the limit.
    table->SetSavedCompletely(true);
    TmtIndex* index = table->CurrentIndex();
    int n = index->Count();
    int saved = 0;
    bool quoteOnlyStrings = sfQuoteOnlyStrings.Contains(sfSaveQuoteOnlyStrings);
    TryFinally(
        [&] {
          for (int position = 0; position < n; ++position) {
            if (table->SaveLimit() > 0 && saved >= table->SaveLimit()) {
              table->SetSavedCompletely(false);
              break;
            }
            // Reported once per 100 positions: with 250 rows, position 200 gives 200 * 100 / 250 =
            // 80. The product is formed in 64 bits so that a large position cannot overflow, and n
            // is above zero inside the loop.
            if (position % 100 == 0) table->Progress(static_cast<int>(Int64{position} * 100 / n), mtpcSave);
            TmtRecord* row = index->Row(position);
            // The calculation, the filter, the events and the field reads below all work on the
            // table's current record, so the override must be set first. The second TryFinally
            // action removes it even when a handler throws.
            table->SetCurrentRecordOverride(row);
            table->RecalcRow(row);
            if (!table->FilterRecord(row, false)) continue;
            bool accept = true;
            if (table->OnSaveRecord) table->OnSaveRecord(table, accept);
            if (!accept) continue;
            bool separator = false;
            for (int i = 0; i < table->FieldCount(); ++i) {
              TField* field = table->Fields()->Fields(i);
              if (!SaveField(i)) {
                // The placeholder is an empty cell without quotes, which CutField reads as null
                // when a quote is in use.
                if (placeholders) {
                  if (separator) out_ += fieldDelimiter_;
                  separator = true;
                }
                continue;
              }
              if (table->OnSaveField) table->OnSaveField(table, i, field);
              TFieldType type = field->DataType();
              bool isNull = field->IsNull();
              std::string_view raw;
              // This shortcut is closed when OnFormatSaveField is assigned, since that handler has
              // to receive the coded text. It is also left when LongFieldBytes returns false, and
              // the value then takes the general path.
              if (!isNull && IsBinaryFieldType(type) && !OnFormatSaveField && table->LongFieldBytes(field, raw)) {
                // Blobs go from the record into the line without copies of their own.
                if (separator) out_ += fieldDelimiter_;
                separator = true;
                scratch_.resize((4 * raw.size() + 2) / 3);
                Encode6BitTo(scratch_.data(), raw);
                AppendCSVQuoted(out_, scratch_, CSVQuote);
                continue;
              }
              AnsiString text;
              if (!isNull) {
                if (IsStringFieldType(type)) text = CSVEscapeValue(field->AsString(), EscapeChar);
                else if (IsBinaryFieldType(type)) text = Encode6Bit(field->AsString());
                else if (type == ftBoolean) text = field->AsBoolean() ? CSVTrueString : CSVFalseString;
                else text = FieldText(field);
              }
              // The handler sees text that is already escaped or coded and may change both the
              // text and the null flag. Its result is not escaped again, so it must not contain
              // raw line ends.
              if (OnFormatSaveField) OnFormatSaveField(this, field, isNull, text);
              if (separator) out_ += fieldDelimiter_;
              separator = true;
              // A null leaves nothing between the delimiters, while an empty string is written as
              // a pair of quotes; this is how CutField tells them apart.
              if (isNull) continue;
              // Binary cells stay quoted even with this option, because the six-bit coding can
              // produce delimiter and quote characters.
              if (quoteOnlyStrings && !IsStringFieldType(type) && !IsBinaryFieldType(type)) out_ += text;
              else AppendCSVQuoted(out_, text, CSVQuote);
            }
            endLine();
            ++saved;
          }
        },
        [&] { table->SetCurrentRecordOverride(nullptr); });
  }
  // The header and all records reach the stream in this one write, so out_ grows to the size of
  // the whole section.
  WriteText(out_);
  out_.clear();
}

// Loading

void TmtCustomCSVStreamFormat::PrepareLoad(TmtCustomMemTable* table) {
  // Clears what an earlier load may have left behind: a remaining buffer position or a set end
  // flag would make this load start in the wrong place or stop early.
  definitionRead_ = false;
  bufferPos_ = bufferCount_ = 0;
  refills_ = 0;
  line_.clear();
  cursor_ = end_ = 0;
  streamEnded_ = false;
  lastFirstCell_.clear();
  formats_ = mtCSVFormatSettings(sfLocalFormat.Contains(sfLoadLocalFormat));
  table_ = table;
  TmtCustomStreamFormat::PrepareLoad(table);
  streamSize_ = WorkStream()->Size();
  // One line can hold the whole stream (a blob): grow the line once, not by buffer refills.
  line_.reserve(static_cast<std::size_t>(std::min<Int64>(streamSize_, Int64{1} << 26)));
}

void TmtCustomCSVStreamFormat::FinishLoad(TmtCustomMemTable* table) {
  table_ = nullptr;
  line_.clear();
  TmtCustomStreamFormat::FinishLoad(table);
}

bool TmtCustomCSVStreamFormat::FillBuffer() {
  bufferPos_ = 0;
  // A negative read result is treated as the end of the stream.
  bufferCount_ = std::max<Integer>(0, WorkStream()->Read(buffer_.data(), static_cast<Integer>(buffer_.size())));
  // With an 8192-byte buffer, 100 full refills mean a report about every 800 KB. The size test
  // also prevents a division by zero.
  if (++refills_ % 100 == 0 && streamSize_ > 0)
    if (table_) table_->Progress(static_cast<int>(WorkStream()->Position() * 100 / streamSize_), mtpcLoad);
  return bufferCount_ > 0;
}

// Reads the next line that is not a comment. A result of false means the stream has ended, but
// line_ may still hold a last line, so callers must look at it before stopping. A run of line end
// characters counts as one, so CR LF makes no extra empty line and blank lines between records
// vanish.
bool TmtCustomCSVStreamFormat::ReadLine() {
  for (;;) {
    line_.clear();
    bool inLineEnd = false;
    bool ended = false;
    int start = bufferPos_;
    for (;;) {
      if (bufferPos_ >= bufferCount_) {
        // A line can span several buffers, so the part found so far is saved before the refill
        // overwrites it. Once inside the line end, the text has already been appended.
        if (!inLineEnd) line_.append(buffer_.data() + start, bufferPos_ - start);
        if (!FillBuffer()) {
          ended = true;
          break;
        }
        start = 0;
        continue;
      }
      const char* p = buffer_.data() + bufferPos_;
      const char* e = buffer_.data() + bufferCount_;
      if (inLineEnd) {
        while (p < e && IsLineEnd(*p)) ++p;
        bufferPos_ = static_cast<int>(p - buffer_.data());
        // Stops only at the first character of the next line. If the buffer runs out first, the
        // loop refills it, so a CR LF split across two buffers is still one line end, and a final
        // line end sets ended together with the last line.
        if (p < e) break;
        continue;
      }
      while (p < e && !IsLineEnd(*p)) ++p;
      bufferPos_ = static_cast<int>(p - buffer_.data());
      if (p < e) {
        line_.append(buffer_.data() + start, bufferPos_ - start);
        inLineEnd = true;
      }
    }
    // Runs before the comment test and before end_ is set, so the handler may replace the line,
    // turn it into a comment or change the end flag.
    if (OnGetLine) OnGetLine(this, line_, ended);
    if (ended) streamEnded_ = true;
    if (CommentChar && !line_.empty() && line_[0] == CommentChar) {
      line_.clear();
      // A comment on the last line is returned as an empty line with false.
      if (!ended) continue;
    }
    cursor_ = 0;
    end_ = line_.size();
    return !ended;
  }
}

void TmtCustomCSVStreamFormat::CutField(bool& isNull, AnsiString& text) {
  isNull = false;
  text.clear();
  const char* s = line_.data();
  // Without a quote, null and empty cannot be told apart, so an empty cell is null. The record
  // delimiter has to end a cell here too, or it would stick to the last value.
  if (!CSVQuote) {
    std::size_t p = cursor_;
    while (p < end_ && s[p] != fieldDelimiter_ && !(CSVRecordDelimiter && s[p] == CSVRecordDelimiter)) ++p;
    text.assign(s + cursor_, p - cursor_);
    isNull = text.empty();
    cursor_ = p < end_ ? p + 1 : end_;
    return;
  }
  if (cursor_ >= end_) return;
  char c = s[cursor_];
  if (c == fieldDelimiter_) {
    isNull = true;
    ++cursor_;
    return;
  }
  if (c != CSVQuote) {
    std::size_t p = cursor_;
    while (p < end_ && s[p] != fieldDelimiter_) ++p;
    text.assign(s + cursor_, p - cursor_);
    cursor_ = p < end_ ? p + 1 : end_;
    return;
  }
  // With the default characters, "a""b",5 gives a"b: the doubled quote at positions 2 and 3
  // becomes one, the quote at 5 closes the cell, and cursor_ moves to 7, the start of the next
  // cell.
  std::size_t p = cursor_ + 1;
  std::size_t from = p;
  while (p < end_) {
    if (s[p] != CSVQuote) {
      ++p;
      continue;
    }
    text.append(s + from, p - from);
    if (p + 1 < end_ && s[p + 1] == CSVQuote) {
      text += CSVQuote;
      p += 2;
      from = p;
      continue;
    }
    // The closing quote and the character after it (normally the delimiter).
    cursor_ = std::min(p + 2, end_);
    return;
  }
  cursor_ = end_;
}

// Builds a table of string fields from the first line, one per cell. An unnamed cell gets its
// number, so "Id",, gives Id and Field_2.
void TmtCustomCSVStreamFormat::ReadAutoLayout(TmtCustomMemTable* table) {
  table->Close();
  table->FieldDefs()->Clear();
  table->Fields()->Clear();
  streamEnded_ = !ReadLine();
  bool noHeader = sfNoHeader.Contains(sfLoadNoHeader);
  int count = 0;
  while (cursor_ < end_) {
    bool isNull;
    AnsiString cell;
    CutField(isNull, cell);
    AnsiString name = cell.empty() || noHeader ? "Field_" + IntToStr(count + 1) : cell;
    table->FieldDefs()->Add(name, ftString, DefaultStringFieldSize, false);
    ++count;
  }
  table->Open();
  // Without a header this line is the first record, so it is rewound for ReadRecords to load.
  if (noHeader) cursor_ = 0;
}

void TmtCustomCSVStreamFormat::ReadFieldDefLine(TmtCustomMemTable* table, const AnsiString& firstCell) {
  // Works on the whole line instead of the first cell: without a quote character CutField would
  // have cut the definition at its first delimiter. The cell serves only for the error message.
  AnsiString text = CSVUnquoteValue(line_, CSVQuote);
  std::size_t eq = text.find('=');
  AnsiString name = text.substr(0, eq == AnsiString::npos ? text.size() : eq);
  TOwned<TStringList> items(new TStringList());
  items->SetCommaText(eq == AnsiString::npos ? std::string_view() : std::string_view(text).substr(eq + 1));
  bool required = text.find(",REQ") != AnsiString::npos;
  bool readOnly = text.find(",RO") != AnsiString::npos;
  bool invisible = text.find(",INV") != AnsiString::npos;
  AnsiString defaultExpression;
  // A line without flags has seven items, the last being the default expression. Once that is
  // removed, the kind is the last item wherever the flags end; with fewer than six items left it
  // is taken as Data.
  if (items->Count() > 6) {
    defaultExpression = items->Strings(items->Count() - 1);
    items->Delete(items->Count() - 1);
  }
  AnsiString kindName = items->Count() < 6 ? AnsiString("Data") : items->Strings(items->Count() - 1);
  auto item = [&items](int i) { return i < items->Count() ? items->Strings(i) : AnsiString(); };
  AnsiString typeName = item(0);
  auto type = std::find_if(std::begin(kTypeNames), std::end(kTypeNames),
                           [&typeName](const char* n) { return typeName == n; });
  TFieldType fieldType = static_cast<TFieldType>(type - std::begin(kTypeNames));
  // A name that was not found gives the end position, which must be rejected before the type is
  // used.
  if (type == std::end(kTypeNames) || !mtIsSupportedType(fieldType))
    throw EMemTableError(Format(kmtUnknownFieldTypeCSV, {typeName, firstCell}));
  if (fieldType == ftAutoInc) table->SetKeepCounterValues(true);
  auto kind = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                           [&kindName](const char* n) { return kindName == n; });
  TFieldKind fieldKind = kind == std::end(kKindNames) ? fkData : static_cast<TFieldKind>(kind - std::begin(kKindNames));
  TFieldDef* def = table->FieldDefs()->Add(name, fieldType, StrToIntDef(item(1), 0), required);
  TField* field = def->CreateField(table);
  field->SetFieldKind(fieldKind);
  field->SetDisplayLabel(item(2));
  field->SetEditMask(item(3));
  field->SetReadOnly(readOnly);
  field->SetDisplayWidth(StrToIntDef(item(4), 0));
  field->SetDefaultExpression(defaultExpression);
  field->SetVisible(!invisible);
}

void TmtCustomCSVStreamFormat::ReadIndexDefLine(TmtCustomMemTable* table) {
  AnsiString text = CSVUnquoteValue(line_, CSVQuote);
  std::size_t eq = text.find('=');
  AnsiString name = text.substr(0, eq == AnsiString::npos ? text.size() : eq);
  TOwned<TStringList> items(new TStringList());
  items->SetCommaText(eq == AnsiString::npos ? std::string_view() : std::string_view(text).substr(eq + 1));
  TIndexOptions options;
  if (text.find(",CASE") != AnsiString::npos) options.Include(ixCaseInsensitive);
  if (text.find(",DESC") != AnsiString::npos) options.Include(ixDescending);
  if (text.find(",UNIQ") != AnsiString::npos) options.Include(ixUnique);
  if (text.find(",NONMT") != AnsiString::npos) options.Include(ixNonMaintained);
  TIndexDef* def = table->IndexDefs()->AddIndexDef();
  def->SetName(name);
  def->SetFields(items->Count() > 0 ? items->Strings(0) : AnsiString());
  def->SetOptions(options);
  // The quoted name in the second item takes precedence; a line holding only the fields keeps the
  // name from before the equals sign.
  if (items->Count() > 1) def->SetName(items->Strings(1));
}

// Handles marker lines in stream order until a line outside the definition turns up. With
// definition loading off, the block is still read through so that the header or first record is
// found behind it.
void TmtCustomCSVStreamFormat::ReadDefinition(TmtCustomMemTable* table) {
  if (streamSize_ - WorkStream()->Position() <= 0) return;
  if (sfDef.Contains(sfAutoLayoutDef)) {
    ReadAutoLayout(table);
    definitionRead_ = true;
    return;
  }
  bool loadDef = sfDef.Contains(sfLoadDef);
  bool loadIndexDef = loadDef && sfIndexDef.Contains(sfLoadIndexDef);
  bool inDefinition = false, inIndexes = false;
  for (;;) {
    bool more = ReadLine();
    if (line_.empty()) break;
    bool isNull;
    AnsiString cell;
    CutField(isNull, cell);
    lastFirstCell_ = cell;
    if (cell == kFileVersion) {
      CutField(isNull, cell);
    } else if (cell == kTableDefStart) {
      inDefinition = true;
      if (loadDef) {
        table->Close();
        table->FieldDefs()->Clear();
        table->Fields()->Clear();
      }
    } else if (cell == kTableDefEnd) {
      inDefinition = false;
      table->Open();
    } else if (cell == kIndexDefStart) {
      inIndexes = true;
      if (loadIndexDef) {
        table->DropIndexes();
        table->IndexDefs()->Clear();
      }
    } else if (cell == kIndexDefEnd) {
      inIndexes = false;
      if (loadIndexDef) table->RebuildIndexesFromDefs();
    } else if (!inDefinition) {
      // This line belongs to the header or the records. It stays in line_, rewound, for the steps
      // that follow.
      cursor_ = 0;
      break;
    } else if (inIndexes) {
      if (loadIndexDef) ReadIndexDefLine(table);
    } else if (loadDef) {
      ReadFieldDefLine(table, cell);
    }
    if (!more) {
      // The stream ended on a definition line: there is no header.
      line_.clear();
      break;
    }
  }
  cursor_ = 0;
  end_ = line_.size();
  definitionRead_ = true;
}

void TmtCustomCSVStreamFormat::ListStreamColumns(TmtCustomMemTable* table, std::vector<AnsiString>& names,
                                                 bool fromStream) {
  // The base class lists the columns when there is no header to read names from, and also after an
  // automatic layout, whose fields were created from this same line.
  if (!fromStream || sfDef.Contains(sfAutoLayoutDef) || line_.empty() || sfNoHeader.Contains(sfLoadNoHeader))
    return TmtCustomStreamFormat::ListStreamColumns(table, names, fromStream);
  names.clear();
  // The names are cut with the shared cursor, which is put back afterwards so that the line can be
  // read again.
  std::size_t saved = cursor_;
  cursor_ = 0;
  while (cursor_ < end_) {
    bool isNull;
    AnsiString cell;
    CutField(isNull, cell);
    names.push_back(cell);
  }
  cursor_ = saved;
}

void TmtCustomCSVStreamFormat::MatchStreamColumn(TmtCustomMemTable* table, const AnsiString& name, bool,
                                                 int& fieldIndex, int, int) {
  // Compares display names because those are what WriteRecords puts in the header. Case is
  // ignored, the first match wins, and -1 marks a column without a field.
  AnsiString wanted = AnsiUpperCase(name);
  fieldIndex = -1;
  for (int i = 0; i < table->FieldCount(); ++i) {
    if (AnsiUpperCase(table->Fields()->Fields(i)->DisplayName()) == wanted) {
      fieldIndex = i;
      return;
    }
  }
}

void TmtCustomCSVStreamFormat::AssignFieldText(TField* field, const AnsiString& text) const {
  // An empty cell clears the field here, so a quoted empty number or date counts as null instead
  // of a conversion error.
  if (text.empty()) return field->Clear();
  switch (field->DataType()) {
    case ftFloat:
    case ftCurrency: {
      double value;
      if (!TryStrToFloat(text, value, formats_)) DatabaseErrorFmt(SInvalidFloatValue, {text, field->DisplayName()});
      return field->SetAsFloat(value);
    }
    case ftBCD: {
      Currency value;
      if (!TryStrToCurr(text, value, formats_)) DatabaseErrorFmt(SInvalidFloatValue, {text, field->DisplayName()});
      return field->SetAsCurrency(value);
    }
    case ftDate: return field->SetAsDateTime(StrToDate(text, formats_));
    case ftTime: return field->SetAsDateTime(StrToTime(text, formats_));
    case ftDateTime: return field->SetAsDateTime(StrToDateTime(text, formats_));
    default: return field->SetAsString(text);
  }
}

void TmtCustomCSVStreamFormat::LoadBinary(TmtCustomMemTable* table, TField* field, std::string_view text) {
  // Fields that are not stored as long values, or whose values the store transforms, have to go
  // through the normal string setter.
  if (!table->Store()->IsLongField(field->FieldNo()) || table->Store()->TransformsLongValue(field))
    return field->SetAsString(Decode6Bit(text));
  // Decoded straight into the record's new value.
  Byte* value = mtNewLongValue(nullptr, static_cast<Cardinal>(3 * text.size() / 4));
  // The bytes start after a four-byte size, which is filled in once the decoded count is known: a
  // text of 6 characters gives 3 * 6 / 4 = 4 bytes.
  Cardinal size = static_cast<Cardinal>(Decode6BitTo(value + 4, text));
  std::memcpy(value, &size, 4);
  table->AdoptLongValue(field, value);
}

void TmtCustomCSVStreamFormat::LoadCell(TmtCustomMemTable* table, int column, int fieldIndex, bool isNull,
                                        AnsiString& text) {
  TField* field = table->Fields()->Fields(fieldIndex);
  // The handler gets the cell before it is unescaped or decoded, the counterpart of
  // OnFormatSaveField, and may change the null flag as well as the text.
  if (OnFormatLoadField) OnFormatLoadField(this, field, isNull, text);
  TFieldType type = field->DataType();
  // String types are tested before binary ones because the memo types lie inside the binary range
  // too. For booleans, text other than CSVTrueString loads as false, and the comparison is exact.
  if (isNull) field->Clear();
  else if (IsStringFieldType(type)) field->SetAsString(CSVUnescapeValue(text, EscapeChar));
  else if (IsBinaryFieldType(type)) LoadBinary(table, field, text);
  else if (type == ftBoolean) field->SetAsBoolean(text == CSVTrueString);
  else AssignFieldText(field, text);
  if (table->OnLoadField) table->OnLoadField(table, column, field);
}

void TmtCustomCSVStreamFormat::ReadRecords(TmtCustomMemTable* table) {
  if (streamSize_ <= 0 || !sfData.Contains(sfLoadData)) return;
  cursor_ = 0;
  table->ResetCounter();
  table->SetLoadedCompletely(true);
  const std::vector<int>& map = LoadMap();
  bool loadAllKinds = sfFieldKind.Contains(sfLoadFieldKind);
  bool first = true;
  // The definition step may already have met the end of the stream while leaving a line in line_.
  // With a header that line holds no record and the loop stops; without one it is loaded first.
  bool ended = streamEnded_;
  int loaded = 0;
  AnsiString text;
  for (;;) {
    // Tested before the next line is read. When the limit equals the number of records, the last
    // ReadLine has already set ended, the loop leaves at the bottom, and the load still counts as
    // complete.
    if (table->LoadLimit() > 0 && loaded >= table->LoadLimit()) {
      table->SetLoadedCompletely(false);
      break;
    }
    // With a header, this first read replaces the header line; without one, the first pass uses
    // the line already in hand.
    if (!(first && sfNoHeader.Contains(sfLoadNoHeader))) {
      if (ended) break;
      ended = !ReadLine();
    }
    first = false;
    if (line_.empty()) {
      if (ended) break;
      continue;
    }
    table->Append();
    try {
      // A short line leaves its remaining fields as Append set them, and cells beyond the map are
      // ignored.
      for (int column = 0; cursor_ < end_ && column < static_cast<int>(map.size()); ++column) {
        bool isNull;
        CutField(isNull, text);
        int index = map[column];
        // An unmapped column is skipped only after CutField has moved past its cell, so the later
        // columns stay in step.
        if (index < 0) continue;
        if (table->Fields()->Fields(index)->FieldKind() == fkData || loadAllKinds)
          LoadCell(table, column, index, isNull, text);
      }
      bool accept = true;
      if (table->OnLoadRecord) table->OnLoadRecord(table, accept);
      // A rejected record is cancelled and does not count towards the load limit.
      if (accept) {
        table->Post();
        ++loaded;
      } else {
        table->Cancel();
      }
    } catch (...) {
      // Leaves no half-filled record in the table before the error is passed on; records already
      // posted stay.
      table->Cancel();
      throw;
    }
    if (ended) break;
  }
}

}  // namespace qz
