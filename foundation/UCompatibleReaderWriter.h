// A compact stream of typed values in the tag layout of component streaming ("TPF0"), non-ASCII text
// as UTF-8, and the UTF-8 / UTF-16 routines it uses.
#pragma once

#include "platform/classes/Filers.h"

namespace qz {

// Characters written plus 1 (with the terminating 0), -1 for invalid UTF-8; dest nullptr counts only.
Integer Utf8ToUnicode(char16_t* dest, Cardinal maxDestChars, const char* source, Cardinal sourceBytes);
// Bytes written plus 1 (with the terminating 0); dest nullptr counts only.
Integer UnicodeToUtf8(char* dest, Cardinal maxDestBytes, const char16_t* source, Cardinal sourceChars);
AnsiString Utf8Encode(const WideString& w);
// Empty for invalid UTF-8.
WideString Utf8Decode(const AnsiString& s);

// A buffer of the given size over a stream (not owned).
class TXFiler : public TObject {
  QZ_CLASS(TXFiler, TObject)

 public:
  TComponent* Root() const { return root_; }
  virtual void SetRoot(TComponent* root) { root_ = root; }

 protected:
  TXFiler(TStream* stream) : stream_(stream) {}
  TStream* stream_;

 private:
  TComponent* root_ = nullptr;
};

class TXWriter : public TXFiler {
  QZ_CLASS(TXWriter, TXFiler)

 public:
  TXWriter(TStream* stream, Integer bufferSize) : TXFiler(stream), writer_(stream, bufferSize) {}
  void SetRoot(TComponent* root) override;
  TComponent* Ancestor() const { return ancestor_; }

  void WriteValue(TValueType value) { writer_.WriteValue(value); }
  void WriteSignature() { writer_.WriteSignature(); }
  void WriteListBegin() { writer_.WriteListBegin(); }
  void WriteListEnd() { writer_.WriteListEnd(); }
  void WriteBoolean(bool value) { writer_.WriteBoolean(value); }
  void WriteInteger(Integer value) { writer_.WriteInteger(value); }
  void WriteFloat(Extended value) { writer_.WriteFloat(value); }
  // ASCII as tag 6 or 12, anything else as tag 20 with the UTF-8 bytes.
  void WriteString(const AnsiString& s);
  void FlushBuffer() { writer_.FlushBuffer(); }

 private:
  TWriter writer_;  // flushes when destroyed
  TComponent* ancestor_ = nullptr;
};

class TXReader : public TXFiler {
  QZ_CLASS(TXReader, TXFiler)

 public:
  TXReader(TStream* stream, Integer bufferSize);

  TValueType ReadValue() { return reader_.ReadValue(); }
  TValueType NextValue() { return reader_.NextValue(); }
  bool EndOfList() { return reader_.EndOfList(); }
  void ReadSignature();
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  bool ReadBoolean();
  Integer ReadInteger();
  Int64 ReadInt64();
  Extended ReadFloat();
  AnsiString ReadStr() { return reader_.ReadStr(); }
  AnsiString ReadString();
  WideString ReadWideString();
  // A different tag is skipped with its value, then raised.
  void CheckValue(TValueType value);
  void SkipValue() { reader_.SkipValue(); }

  // Hooks for component names; nothing in the program assigns the events.
  using TSetNameEvent = TMethodEvent<void(TXReader* reader, TComponent* component, AnsiString& name)>;
  using TReferenceNameEvent = TMethodEvent<void(TXReader* reader, AnsiString& name)>;
  TSetNameEvent OnSetName;
  TReferenceNameEvent OnReferenceName;
  virtual void SetName(TComponent* component, AnsiString& name);
  virtual void ReferenceName(AnsiString& name);
  virtual void ReadPrefix(Byte& flags, Integer& childPos) { reader_.ReadPrefix(flags, childPos); }

 private:
  // Reads past the end raise "SReadError".
  class TValueReader : public TReader {
   public:
    using TReader::TReader;

   protected:
    [[noreturn]] void ReadError() override;
  };
  [[noreturn]] void Error(const AnsiString& message);
  [[noreturn]] void InvalidValue(const char* what);

  TValueReader reader_;  // puts the stream back when destroyed
};

}  // namespace qz
