// Binary component streaming ("TPF0"): the value layer (tags, little-endian payloads, the 80-bit extended
// float), and writing and reading a component with its published properties and its children.
#pragma once

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/classes/Streams.h"

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace qz {

// Value tags of the stream.
enum TValueType : Byte {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  vaUTF8String,
};

// The x87 80-bit extended format, little-endian: 64-bit mantissa with explicit integer bit, then 15-bit
// biased exponent and the sign. Encoded from the value, never copied from memory.
using TExtended80 = std::array<Byte, 10>;
TExtended80 EncodeExtended(Extended value);
Extended DecodeExtended(const TExtended80& bytes);

// Flags of a component's prefix byte (0xF0 | flags).
enum TFilerFlag : Byte { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// A buffer over a stream (not owned) for one pass of writing or reading.
class TReader;
class TWriter;

class TFiler : public TObject {
  QZ_CLASS(TFiler, TObject)

 public:
  using TReaderProc = std::function<void(TReader* reader)>;
  using TWriterProc = std::function<void(TWriter* writer)>;

  TFiler(TStream* stream, Integer bufSize);
  // Unpublished data of an object (TPersistent::DefineProperties): a writer writes the name and calls
  // writeData when hasData is set; a reader that meets the name calls readData.
  virtual void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                              bool hasData) = 0;
  TStream* Stream() const { return stream_; }
  TComponent* Root() const { return root_; }
  virtual void SetRoot(TComponent* root) { root_ = root; }

 protected:
  TStream* stream_;
  std::vector<Byte> buffer_;
  Integer bufPos_ = 0;
  Integer bufEnd_ = 0;

 private:
  TComponent* root_ = nullptr;
};

class TWriter : public TFiler {
  QZ_CLASS(TWriter, TFiler)

 public:
  TWriter(TStream* stream, Integer bufSize) : TFiler(stream, bufSize) {}
  // Flushes.
  ~TWriter() override;

  void Write(const void* data, Integer count) {
    if (count <= static_cast<Integer>(buffer_.size()) - bufPos_) {
      std::memcpy(buffer_.data() + bufPos_, data, static_cast<std::size_t>(count));
      bufPos_ += count;
      return;
    }
    WriteThroughFlush(data, count);
  }
  void FlushBuffer();

  void WriteValue(TValueType value);
  void WriteSignature();
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WritePrefix(Byte flags, Integer childPos);
  void WriteBoolean(bool value);
  // The smallest of tags 2, 3, 4; tag 19 outside 32 bits.
  void WriteInteger(Int64 value);
  void WriteFloat(Extended value);
  void WriteSingle(float value);
  void WriteCurrency(Currency value);
  void WriteDate(double value);
  // Tag 6 up to 255 bytes, else tag 12.
  void WriteString(const AnsiString& value);
  void WriteWideString(const WideString& value);
  // "False", "True", "nil" and "Null" as their tags, anything else as tag 7.
  void WriteIdent(const AnsiString& ident);
  // A length byte and the bytes, no tag (names).
  void WriteStr(const AnsiString& value);
  void WriteBinary(const TBytes& data);
  // A number in little-endian byte order, no tag.
  template <class T>
  void WriteLE(T value) {
    Byte bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<Byte>(static_cast<std::make_unsigned_t<T>>(value) >> (8 * i));
    Write(bytes, sizeof(T));
  }

  // The signature and the root with its children.
  void WriteRootComponent(TComponent* root);
  // Prefix, class name, name, properties, children (those GetChildren reports for the root).
  void WriteComponent(TComponent* component);
  // Published properties that are stored and differ from their defaults; nested objects by path;
  // collections as their items; then the properties the object defines itself.
  void WriteProperties(TPersistent* instance);
  // A collection value: its items, each with its properties.
  void WriteCollection(TCollection* collection);
  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;

 private:
  // Write for data that does not fit into the buffer's rest.
  void WriteThroughFlush(const void* data, Integer count);
  void WriteProperties(TObject* instance, const AnsiString& prefix);
  AnsiString prefix_;  // the path of the object whose defined properties are written
  void WriteProperty(TObject* instance, const TPropInfo& prop, const AnsiString& prefix);
  void WriteVariant(const Variant& value);
};

class TReader : public TFiler {
  QZ_CLASS(TReader, TFiler)

 public:
  TReader(TStream* stream, Integer bufSize) : TFiler(stream, bufSize) {}
  // Puts the stream back right after the last byte consumed.
  ~TReader() override;

  // Count bytes or EReadError (ReadError).
  void Read(void* data, Integer count);
  // count bytes without reserving more memory than the stream delivers.
  AnsiString ReadBytes(Int64 count);
  // A number in little-endian byte order, no tag.
  template <class T>
  T ReadLE() {
    Byte bytes[sizeof(T)];
    Read(bytes, sizeof(T));
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<std::make_unsigned_t<T>>((v << 8) | bytes[i]);
    return static_cast<T>(v);
  }

  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList() { return NextValue() == vaNull; }
  void ReadSignature();
  void CheckValue(TValueType value);
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  // Flags from a prefix byte (0xF0..0xFF), and the child position when ffChildPos is set.
  void ReadPrefix(Byte& flags, Integer& childPos);
  bool ReadBoolean();
  Integer ReadInteger();
  Int64 ReadInt64();
  Extended ReadFloat();
  float ReadSingle();
  Currency ReadCurrency();
  double ReadDate();
  AnsiString ReadString();
  WideString ReadWideString();
  AnsiString ReadIdent();
  AnsiString ReadStr();
  TBytes ReadBinary();
  // Skips one value of any tag (without recursion); EReadError for an unknown tag.
  void SkipValue();

  // Reads the signature and a component into root (created by class name when nullptr).
  TComponent* ReadRootComponent(TComponent* root);
  // Reads one component (prefix, class, name, properties, children) owned by the root.
  TComponent* ReadComponent(TComponent* parent);
  // Property name/value pairs up to the end of the list; EReadError for unknown properties.
  void ReadProperties(TPersistent* instance);
  // A collection value into collection (cleared first).
  void ReadCollection(TCollection* collection);
  void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  // References and Loaded, once everything is read.
  void FixupReferences();
  // Called for a component reference read without a root (its name), which then leaves the property alone;
  // unset, such a reference is an invalid property value.
  std::function<void(const AnsiString& name)> OnRootlessReference;

 protected:
  // The error of a read past the end of the stream.
  [[noreturn]] virtual void ReadError();
  [[noreturn]] void PropValueError();

 private:
  Byte ReadByte();
  void ReadProperty(TObject* instance);
  void ReadPropValue(TObject* instance, const TPropInfo& prop);
  Variant ReadVariant();
  void Skip(Int64 count);

  struct Fixup {
    TObject* Instance;
    const TPropInfo* Prop;
    AnsiString Name;
  };
  std::vector<Fixup> fixups_;
  std::vector<TComponent*> loaded_;
  AnsiString definedName_;  // the name a DefineProperty call is looked for with
  bool definedFound_ = false;
};

// Writes component (with its children) into the stream at its position; reads it back into instance,
// or into a new component of the stored class when instance is nullptr.
void WriteComponentToStream(TStream* stream, TComponent* component);
TComponent* ReadComponentFromStream(TStream* stream, TComponent* instance);
// A collection on its own: its value at the stream's position; reading replaces the items.
void WriteCollectionToStream(TStream* stream, TCollection* collection);
// onRootlessReference as TReader's.
void ReadCollectionFromStream(TStream* stream, TCollection* collection,
                              const std::function<void(const AnsiString& name)>& onRootlessReference = {});

}  // namespace qz
