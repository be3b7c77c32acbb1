/*
 * Converts between UTF-8 and UTF-16 and adds checks and text coding to the platform's TWriter and
 * TReader. TXWriter and TXReader pass most values on to an inner writer_ or reader_. Values carry
 * a type tag, which the number and string readers look at first with NextValue, so that a narrower
 * number or another string kind is converted. A tag that does not fit ends in EReadError through
 * Error or InvalidValue.
 */
#include "foundation/UCompatibleReaderWriter.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

// ---- UTF-8 ---------------------------------------------------------------------------------------------

Integer Utf8ToUnicode(char16_t* dest, Cardinal maxDestChars, const char* source, Cardinal sourceBytes) {
  if (!source) return 0;
  Cardinal count = 0;
  Cardinal i = 0;
  auto byteAt = [&](Cardinal k) { return static_cast<Byte>(source[k]); };
  while (i < sourceBytes && (!dest || count < maxDestChars)) {
    Cardinal wc = byteAt(i++);
    if (wc & 0x80) {
      if (i >= sourceBytes) return -1;  // cut off
      // The mask leaves bit 0x20 set for the lead byte of a three-byte sequence. That bit is
      // carried along and dropped by the char16_t cast: E2 82 AC gives 0x22, 0x882, 0x220AC and at
      // last 0x20AC.
      wc &= 0x3F;
      if (wc & 0x20) {
        Byte c = byteAt(i++);
        if ((c & 0xC0) != 0x80 || i >= sourceBytes) return -1;
        wc = (wc << 6) | (c & 0x3F);
      }
      Byte c = byteAt(i++);
      if ((c & 0xC0) != 0x80) return -1;
      wc = (wc << 6) | (c & 0x3F);
    }
    if (dest) dest[count] = static_cast<char16_t>(wc);
    ++count;
  }
  if (dest) {
    if (maxDestChars == 0) return 0;
    // A full buffer gives up its last character for the terminating 0, so maxDestChars must count
    // that place too.
    if (count >= maxDestChars) count = maxDestChars - 1;
    dest[count] = 0;
  }
  return static_cast<Integer>(count + 1);
}

Integer UnicodeToUtf8(char* dest, Cardinal maxDestBytes, const char16_t* source, Cardinal sourceChars) {
  if (!source) return 0;
  Cardinal count = 0;
  auto put = [&](Cardinal b) {
    if (dest) dest[count] = static_cast<char>(b);
    ++count;
  };
  // Room for the terminating 0 stays free: a character that does not fit whole is not cut.
  Cardinal room = maxDestBytes > 0 ? maxDestBytes - 1 : 0;
  for (Cardinal i = 0; i < sourceChars && (!dest || count < room); ++i) {
    Cardinal c = source[i];
    if (c <= 0x7F) {
      put(c);
    } else if (c > 0x7FF) {
      // With a dest of 5 bytes room is 4: a first three-byte character fits, a second would need
      // 6, so the loop ends and the result is 4.
      if (dest && count + 3 > room) break;
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    } else {
      if (dest && count + 2 > room) break;
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    }
  }
  if (dest) {
    if (maxDestBytes == 0) return 0;
    dest[count] = 0;
  }
  return static_cast<Integer>(count + 1);
}

AnsiString Utf8Encode(const WideString& w) {
  if (w.empty()) return {};
  // Each UTF-16 unit is coded by itself in at most three bytes, so this is enough. The + 1 below
  // counts the place of the terminating 0, and n - 1 takes it off the length again.
  AnsiString temp(w.size() * 3, '\0');
  Integer n = UnicodeToUtf8(temp.data(), static_cast<Cardinal>(temp.size() + 1), w.data(), static_cast<Cardinal>(w.size()));
  temp.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return temp;
}

WideString Utf8Decode(const AnsiString& s) {
  if (s.empty()) return {};
  WideString temp(s.size(), u'\0');
  Integer n = Utf8ToUnicode(temp.data(), static_cast<Cardinal>(temp.size() + 1), s.data(), static_cast<Cardinal>(s.size()));
  // Invalid input returned -1, so the text is emptied and no partly decoded characters remain.
  temp.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return temp;
}

// ---- writer ----------------------------------------------------------------------------------------------

void TXWriter::SetRoot(TComponent* root) {
  TXFiler::SetRoot(root);
  ancestor_ = root;
}

void TXWriter::WriteString(const AnsiString& s) {
  // The UTF-8 form equals the text exactly when every byte is ASCII.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<Byte>(c) < 0x80; })) return writer_.WriteString(s);
  AnsiString utf8 = AnsiToUtf8(s);
  writer_.WriteValue(vaUTF8String);
  // The length counts bytes, not characters, and is 32 bits wide; ReadWideString reads it back in
  // the same form.
  writer_.WriteLE(static_cast<std::int32_t>(utf8.size()));
  writer_.Write(utf8.data(), static_cast<Integer>(utf8.size()));
}

// ---- reader ----------------------------------------------------------------------------------------------

void TXReader::TValueReader::ReadError() { throw EReadError("SReadError"); }

TXReader::TXReader(TStream* stream, Integer bufferSize) : TXFiler(stream), reader_(stream, bufferSize) {}

void TXReader::Error(const AnsiString& message) {
  // The position is that of the stream, which can lie beyond the rejected value because reader_
  // reads ahead into its buffer.
  throw EReadError("TXReader.EReadError: " + message + " At " + IntToStr(stream_->Position()));
}

void TXReader::InvalidValue(const char* what) {
  Error("SInvalidPropertyValue: " + AnsiString(what) + IntToStr(stream_->Size()));
}

void TXReader::ReadSignature() {
  char sig[4];
  reader_.Read(sig, 4);
  if (AnsiString(sig, 4) != "TPF0") Error("SInvalidImage");
}

void TXReader::CheckValue(TValueType value) {
  if (reader_.NextValue() == value) {
    reader_.ReadValue();
    return;
  }
  reader_.SkipValue();
  Error("SInvalidPropertyValue: TXReader.CheckValue ValueType: " + IntToStr(value) + " Stream.Size=" +
        IntToStr(stream_->Size()));
}

bool TXReader::ReadBoolean() {
  TValueType v = reader_.ReadValue();
  if (v != vaTrue && v != vaFalse) InvalidValue("TXReader.ReadBoolean Stream.Size=");
  return v == vaTrue;
}

Integer TXReader::ReadInteger() {
  TValueType v = reader_.NextValue();
  if (v == vaInt8 || v == vaInt16 || v == vaInt32) return reader_.ReadInteger();
  // Consumes the tag alone, whereas CheckValue skips the value too before it raises.
  reader_.ReadValue();
  InvalidValue("TXReader.ReadInteger ReadValue invalid Stream.Size=");
}

Int64 TXReader::ReadInt64() {
  if (reader_.NextValue() == vaInt64) return reader_.ReadInt64();
  // Falls back to the narrower tags; ReadFloat does the same through this method, so a whole
  // number is accepted as a float.
  return ReadInteger();
}

Extended TXReader::ReadFloat() {
  if (reader_.NextValue() == vaExtended) return reader_.ReadFloat();
  return static_cast<Extended>(ReadInt64());
}

AnsiString TXReader::ReadString() {
  TValueType v = reader_.NextValue();
  // This method and ReadWideString call each other, but each hands over only tags the other reads
  // itself, so the calls end after one step.
  if (v == vaWString || v == vaUTF8String) return WideToAnsi(ReadWideString());
  if (v == vaString || v == vaLString) return reader_.ReadString();
  reader_.ReadValue();
  InvalidValue("TXReader.ReadString ReadValue invalid Stream.Size=");
}

WideString TXReader::ReadWideString() {
  switch (reader_.NextValue()) {
    case vaString:
    case vaLString: return AnsiToWide(ReadString());
    case vaWString: return reader_.ReadWideString();
    case vaUTF8String:
      reader_.ReadValue();
      return Utf8Decode(reader_.ReadBytes(reader_.ReadLE<std::uint32_t>()));
    default:
      reader_.ReadValue();
      InvalidValue("TXReader.ReadWideString ReadValue invalid Stream.Size=");
  }
}

void TXReader::SetName(TComponent* component, AnsiString& name) {
  // The handler gets name by reference, so a change it makes is what the component receives.
  if (Assigned(OnSetName)) OnSetName(this, component, name);
  component->SetName(name);
}

void TXReader::ReferenceName(AnsiString& name) {
  if (Assigned(OnReferenceName)) OnReferenceName(this, name);
}

}  // namespace qz
