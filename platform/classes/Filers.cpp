/*
 * Turns components, collections and single values into a tagged byte stream and back, through a
 * buffer over a TStream. The writer walks an object's property list, puts out a name and a value
 * for what differs from the default, and recurses into nested objects, items and children. The
 * reader follows the same order by peeking at the next byte: a zero byte is both the vaNull that
 * ends a list and the length of an empty name, so one test finds the end of either. Component
 * references are collected while reading and resolved when the whole tree exists, and the Loaded
 * calls come after that. Both sides need the root set before properties or children that refer to
 * it are handled.
 */
#include "platform/classes/Filers.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>
#include <limits>

namespace qz {

// ---- 80-bit extended ---------------------------------------------------------------------------------------

namespace {

constexpr int ExtendedBias = 16383;
constexpr Word ExtendedMaxExponent = 0x7FFF;
// The extended format stores the leading 1 of the mantissa, which a double leaves implied, so
// encoding has to add it.
constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;

// Shifts instead of a memory copy keep the byte order independent of the host. 1.0 has exponent
// 0x3FFF and mantissa 2^63, which gives seven zero bytes, then 80 FF 3F.
TExtended80 PackExtended(bool negative, Word exponent, std::uint64_t mantissa) {
  TExtended80 b{};
  for (int i = 0; i < 8; ++i) b[i] = static_cast<Byte>(mantissa >> (8 * i));
  Word top = static_cast<Word>(exponent | (negative ? 0x8000 : 0));
  b[8] = static_cast<Byte>(top);
  b[9] = static_cast<Byte>(top >> 8);
  return b;
}

}  // namespace

TExtended80 EncodeExtended(Extended value) {
  // A value a double holds exactly (the usual one) takes sign, exponent and fraction from the double's fields.
  if (auto d = static_cast<double>(value); std::isnormal(d) && d == value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // Swaps the double's bias of 1023 for 16383. For 1.5 the field 1023 becomes 16383, and the
    // fraction's top bit moves from bit 51 to bit 62, so the mantissa is 0xC000000000000000.
    auto exponent = static_cast<Word>(static_cast<int>((bits >> 52) & 0x7FF) - 1023 + ExtendedBias);
    return PackExtended(bits >> 63, exponent, IntegerBit | ((bits & ((std::uint64_t{1} << 52) - 1)) << 11));
  }
  // signbit also sees the sign of -0.0 and of a NaN, which a comparison with zero would miss.
  bool negative = std::signbit(value);
  // A NaN is written with the two top mantissa bits set; its payload is not kept.
  if (std::isnan(value)) return PackExtended(negative, ExtendedMaxExponent, IntegerBit | (IntegerBit >> 1));
  if (std::isinf(value)) return PackExtended(negative, ExtendedMaxExponent, IntegerBit);
  if (value == 0) return PackExtended(negative, 0, 0);
  int exp = 0;
  Extended m = std::frexp(std::fabs(value), &exp);  // m in [0.5, 1)
  // frexp yields a fraction below 1, one binary place lower than the stored form 1.x, hence the
  // -1. For 1.0 it gives 0.5 and exp 1, so biased is 16383.
  int biased = exp - 1 + ExtendedBias;
  if (biased <= 0) {  // denormal: exponent field 0, scale 2^-16382
    // Scales by 2^16445, so the smallest denormal, 2^-16445, becomes mantissa 1.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(std::fabs(value), ExtendedBias - 1 + 63));
    return PackExtended(negative, 0, mantissa);
  }
  // The top exponent is reserved for infinity and NaN, so a value too large for the format is
  // stored as infinity.
  if (biased >= ExtendedMaxExponent) return PackExtended(negative, ExtendedMaxExponent, IntegerBit);
  // m in [0.5, 1) times 2^64 lies in [2^63, 2^64): the integer bit is set and the cast cannot
  // overflow.
  return PackExtended(negative, static_cast<Word>(biased), static_cast<std::uint64_t>(std::ldexp(m, 64)));
}

Extended DecodeExtended(const TExtended80& b) {
  std::uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
  Word top = static_cast<Word>(b[8] | (b[9] << 8));
  bool negative = (top & 0x8000) != 0;
  int exponent = top & ExtendedMaxExponent;
  Extended value;
  if (exponent == ExtendedMaxExponent) {
    // The shift drops the integer bit; what remains is zero for infinity and nonzero for a NaN.
    value = (mantissa << 1) == 0 ? std::numeric_limits<Extended>::infinity() : std::numeric_limits<Extended>::quiet_NaN();
  } else {
    // The mantissa is taken as a whole number, hence the extra -63: for 1.0 it is 2^63 times
    // 2^-63. Exponent field 0 counts as 1 because denormals share the scale of the smallest normal
    // numbers; a zero mantissa simply gives 0.
    value = std::ldexp(static_cast<Extended>(mantissa), (exponent == 0 ? 1 : exponent) - ExtendedBias - 63);
  }
  return negative ? -value : value;
}

// ---- TFiler ------------------------------------------------------------------------------------------------

TFiler::TFiler(TStream* stream, Integer bufSize)
    : stream_(stream), buffer_(static_cast<std::size_t>(std::max<Integer>(bufSize, 16))) {}

// ---- TWriter -----------------------------------------------------------------------------------------------

TWriter::~TWriter() {
  // Callers that must see a failing stream call FlushBuffer themselves.
  try {
    // An exception leaving a destructor would end the program, so one raised by the stream stops
    // here and the buffered bytes are lost.
    FlushBuffer();
  } catch (const Exception&) {
  }
}

// Fills the rest of the buffer before flushing. With 4 bytes free and 10 to write, 4 are copied,
// the buffer goes out, and the other 6 start the next one. The constructor's minimum of 16 bytes
// guarantees progress on each turn.
void TWriter::WriteThroughFlush(const void* data, Integer count) {
  const auto* p = static_cast<const Byte*>(data);
  auto size = static_cast<Integer>(buffer_.size());
  while (count > 0) {
    if (bufPos_ == size) FlushBuffer();
    Integer n = std::min(count, size - bufPos_);
    std::memcpy(buffer_.data() + bufPos_, p, static_cast<std::size_t>(n));
    bufPos_ += n;
    p += n;
    count -= n;
  }
}

void TWriter::FlushBuffer() {
  Integer n = bufPos_;
  // Reset before the write: if the stream throws, the destructor's flush finds an empty buffer and
  // does not send the same bytes again.
  bufPos_ = 0;
  stream_->WriteBuffer(buffer_.data(), n);
}

void TWriter::WriteValue(TValueType value) { Write(&value, 1); }

void TWriter::WriteSignature() { Write("TPF0", 4); }

// Zero flags write nothing, and ReadPrefix reports a missing prefix as zero flags. With ffChildPos
// alone the byte is 0xF2, followed by the position as a tagged integer.
void TWriter::WritePrefix(Byte flags, Integer childPos) {
  if (flags == 0) return;
  Byte prefix = static_cast<Byte>(0xF0 | flags);
  Write(&prefix, 1);
  if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteInteger(Int64 value) {
  if (value >= -128 && value <= 127) {
    WriteValue(vaInt8);
    WriteLE(static_cast<std::int8_t>(value));
  } else if (value >= -32768 && value <= 32767) {
    // 200 ends up here as C8 00 after the tag, since a signed byte stops at 127.
    WriteValue(vaInt16);
    WriteLE(static_cast<std::int16_t>(value));
  } else if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
    WriteValue(vaInt32);
    WriteLE(static_cast<std::int32_t>(value));
  } else {
    WriteValue(vaInt64);
    WriteLE(value);
  }
}

void TWriter::WriteFloat(Extended value) {
  WriteValue(vaExtended);
  TExtended80 bytes = EncodeExtended(value);
  Write(bytes.data(), 10);
}

void TWriter::WriteSingle(float value) {
  WriteValue(vaSingle);
  std::uint32_t bits;
  // The bit pattern goes into an integer because WriteLE works by shifting, which a float does not
  // allow.
  std::memcpy(&bits, &value, 4);
  WriteLE(bits);
}

void TWriter::WriteCurrency(Currency value) {
  WriteValue(vaCurrency);
  // The raw integer is stored and ReadCurrency rebuilds the value from it, so no conversion to
  // floating point takes place.
  WriteLE(value.Raw());
}

void TWriter::WriteDate(double value) {
  WriteValue(vaDate);
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  WriteLE(bits);
}

void TWriter::WriteString(const AnsiString& value) {
  if (value.size() <= 255) {
    WriteValue(vaString);
    WriteLE(static_cast<Byte>(value.size()));
  } else {
    WriteValue(vaLString);
    WriteLE(static_cast<std::int32_t>(value.size()));
  }
  Write(value.data(), static_cast<Integer>(value.size()));
}

void TWriter::WriteWideString(const WideString& value) {
  WriteValue(vaWString);
  // The length counts char16_t units, not bytes; the reader doubles it.
  WriteLE(static_cast<std::int32_t>(value.size()));
  for (char16_t c : value) WriteLE(static_cast<Word>(c));
}

void TWriter::WriteIdent(const AnsiString& ident) {
  // These four names take a single tag byte, which ReadIdent turns back into the name.
  if (SameText(ident, "False")) WriteValue(vaFalse);
  else if (SameText(ident, "True")) WriteValue(vaTrue);
  else if (SameText(ident, "Null")) WriteValue(vaNull);
  else if (SameText(ident, "nil")) WriteValue(vaNil);
  else {
    WriteValue(vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteStr(const AnsiString& value) {
  // The length has to fit one byte, so a longer name is cut to its first 255 bytes and the length
  // matches what is written.
  auto n = static_cast<Byte>(std::min<std::size_t>(value.size(), 255));
  Write(&n, 1);
  Write(value.data(), n);
}

void TWriter::WriteBinary(const TBytes& data) {
  WriteValue(vaBinary);
  WriteLE(static_cast<std::int32_t>(data.size()));
  if (!data.empty()) Write(data.data(), static_cast<Integer>(data.size()));  // an empty block has no memory
}

void TWriter::WriteRootComponent(TComponent* root) {
  // Must come first: ReferenceName and GetChildren depend on Root().
  SetRoot(root);
  WriteSignature();
  WriteComponent(root);
}

// Two lists follow the names, first the properties and then the children, each closed by a zero
// byte. A class TBox named B with nothing to store and no children gives 04 54 42 6F 78 01 42 00
// 00.
void TWriter::WriteComponent(TComponent* component) {
  WriteStr(component->ClassName());
  WriteStr(component->Name());
  WriteProperties(component);
  WriteListEnd();
  component->GetChildren([this](TComponent* child) { WriteComponent(child); }, Root());
  WriteListEnd();
}

// Writes no end mark; the caller adds it with WriteListEnd, whereas TReader::ReadProperties
// consumes the mark itself.
void TWriter::WriteProperties(TPersistent* instance) { WriteProperties(instance, ""); }

void TWriter::WriteProperties(TObject* instance, const AnsiString& prefix) {
  for (const TPropInfo* prop : GetPropList(instance->ClassType()))
    if (prop->IsStored(instance)) WriteProperty(instance, *prop, prefix);
  if (auto* persistent = dynamic_cast<TPersistent*>(instance)) {
    // DefineProperty puts prefix_ before the names it is given, so "Data" defined by an object
    // under "Font." is written as "Font.Data". The outer path is put back afterwards because
    // writing one object can nest inside writing another.
    AnsiString outer = std::exchange(prefix_, prefix);
    persistent->DefineProperties(this);
    prefix_ = outer;
  }
}

void TWriter::DefineProperty(const AnsiString& name, const TReaderProc&, const TWriterProc& writeData, bool hasData) {
  // Without data the name is left out too, as a name must be followed by a value.
  if (!hasData) return;
  WriteStr(prefix_ + name);
  // writeData has to produce exactly one value, because SkipValue steps over a property as a name
  // and a single value.
  writeData(this);
}

// Each item is vaList, its properties and a zero byte, and one more zero byte closes the
// collection. An empty collection is therefore 0E 00.
void TWriter::WriteCollection(TCollection* collection) {
  WriteValue(vaCollection);
  for (int i = 0; i < collection->Count(); ++i) {
    WriteListBegin();
    WriteProperties(collection->Items(i), "");
    WriteListEnd();
  }
  WriteListEnd();
}

namespace {

// The name a reference is written with: the name under the root, the root's own, or "Owner.Name".
AnsiString ReferenceName(TComponent* c, TComponent* root) {
  // An empty result, also for an unnamed component, means the reference cannot be expressed, and
  // WriteProperty then leaves the property out.
  if (c == root || c->Owner() == root) return c->Name();
  if (c->Owner() && !c->Owner()->Name().empty() && !c->Name().empty()) return c->Owner()->Name() + "." + c->Name();
  return "";
}

}  // namespace

// Every early return comes before the name is written. A name without a value would make the
// reader take the next property's bytes for that value.
void TWriter::WriteProperty(TObject* instance, const TPropInfo& prop, const AnsiString& prefix) {
  AnsiString name = prefix + prop.Name;
  // Objects are handled before the ReadOnly test below, so the contents of a nested object or
  // collection are written even when the property has no setter.
  if (prop.Kind == tkClass) {
    TObject* obj = prop.GetObject(instance);
    if (!obj) return;
    if (auto* collection = dynamic_cast<TCollection*>(obj)) {
      if (collection->Count() == 0) return;  // an empty collection is the default
      WriteStr(name);
      WriteCollection(collection);
      return;
    }
    auto* c = dynamic_cast<TComponent*>(obj);
    if (c && !c->ComponentStyle().Contains(csSubComponent)) {
      // A reference is assigned through SetObject when read back, so without one there is no use
      // in writing it.
      AnsiString ref = prop.SetObject ? ReferenceName(c, Root()) : AnsiString();
      if (ref.empty()) return;
      WriteStr(name);
      WriteIdent(ref);
    } else {
      // The object gets no tag or end mark of its own; its properties join the current list under
      // dotted names, such as "Font.Size".
      WriteProperties(obj, name + ".");
    }
    return;
  }
  if (prop.Kind == tkMethod) {
    AnsiString method = GetMethodPropName(instance, prop);
    if (method.empty()) return;
    WriteStr(name);
    WriteIdent(method);
    return;
  }
  if (prop.ReadOnly() || prop.IsDefaultValue(instance)) return;
  // Fetched before the name goes out, so a getter that throws leaves no name without a value.
  Variant v = prop.GetValue(instance);
  WriteStr(name);
  switch (prop.Kind) {
    case tkInteger: {
      AnsiString ident;
      // Falls back to the plain number when the value has no identifier.
      if (prop.IntToIdent && prop.IntToIdent(v.AsInteger(), ident)) return WriteIdent(ident);
      return WriteInteger(v.AsInt64());
    }
    case tkInt64: return WriteInteger(v.AsInt64());
    case tkChar:
    case tkString: return WriteString(v.AsString());
    case tkWString: return WriteWideString(v.AsWideString());
    case tkBoolean: return WriteBoolean(v.AsBoolean());
    case tkEnumeration: return WriteIdent(GetEnumName(*prop.EnumType, v.AsInteger()));
    case tkFloat: return WriteFloat(v.AsDouble());
    case tkSet: {
      WriteValue(vaSet);
      auto mask = static_cast<std::uint64_t>(v.AsInt64());
      // Writes the names of the set bits: mask 5 over A, B, C gives A and C, then the empty name
      // that ends the set. The limit of 64 is the width of the mask, beyond which the shift would
      // be undefined.
      for (std::size_t i = 0; i < prop.EnumType->Names.size() && i < 64; ++i)
        if (mask & (std::uint64_t{1} << i)) WriteStr(prop.EnumType->Names[i]);
      return WriteStr("");
    }
    default: return WriteVariant(v);
  }
}

void TWriter::WriteVariant(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return WriteValue(vaNil);
    // The same byte ends lists, but after a property name the reader expects a value, so the two
    // are not confused.
    case varNull: return WriteValue(vaNull);
    case varBoolean: return WriteBoolean(v.AsBoolean());
    case varSingle: return WriteSingle(v.RawSingle());
    case varDouble: return WriteFloat(v.AsDouble());
    case varCurrency: return WriteCurrency(v.AsCurrency());
    case varDate: return WriteDate(v.RawDouble());
    case varOleStr: return WriteWideString(v.AsWideString());
    case varString: return WriteString(v.AsString());
    // The value's size decides the tag, not the variant's own type, so it comes back as an Integer
    // or an Int64.
    default: return WriteInteger(v.AsInt64());
  }
}

// ---- TReader -----------------------------------------------------------------------------------------------

TReader::~TReader() {
  // The buffer usually reads ahead. With 4096 bytes fetched and 100 used, the stream moves back by
  // 3996, so that whatever follows can be read from there.
  if (bufEnd_ > bufPos_) stream_->Seek(Int64{bufPos_} - bufEnd_, soCurrent);
}

void TReader::ReadError() { throw EReadError(SReadError); }

void TReader::PropValueError() { throw EReadError(SInvalidPropertyValue); }

void TReader::Read(void* data, Integer count) {
  auto* p = static_cast<Byte*>(data);
  while (count > 0) {
    if (bufPos_ == bufEnd_) {
      bufPos_ = 0;
      bufEnd_ = stream_->Read(buffer_.data(), static_cast<Integer>(buffer_.size()));
      if (bufEnd_ <= 0) {
        // A negative result must not stay in bufEnd_, or the next Read would compute a negative
        // count from it.
        bufEnd_ = 0;
        ReadError();
      }
    }
    Integer n = std::min(count, bufEnd_ - bufPos_);
    std::memcpy(p, buffer_.data() + bufPos_, static_cast<std::size_t>(n));
    bufPos_ += n;
    p += n;
    count -= n;
  }
}

AnsiString TReader::ReadBytes(Int64 count) {
  if (count < 0) PropValueError();
  // Growth in steps bounds what a large length can cost. A stored length of 0x7FFFFFFF over a
  // stream of 100 bytes resizes the string to 65536 and then ends in ReadError.
  constexpr Int64 Chunk = 0x10000;
  AnsiString s;
  while (count > 0) {
    auto n = static_cast<Integer>(std::min(count, Chunk));
    std::size_t old = s.size();
    s.resize(old + static_cast<std::size_t>(n));
    Read(s.data() + old, n);
    count -= n;
  }
  return s;
}

// Reads the bytes instead of seeking, so a length past the end of the stream raises an error here
// and the buffer position stays correct.
void TReader::Skip(Int64 count) {
  if (count < 0) PropValueError();
  Byte chunk[256];
  while (count > 0) {
    auto n = static_cast<Integer>(std::min<Int64>(count, sizeof chunk));
    Read(chunk, n);
    count -= n;
  }
}

Byte TReader::ReadByte() {
  Byte b;
  Read(&b, 1);
  return b;
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadByte()); }

// Stepping back works across a refill too: Read sets bufPos_ to 0 before it takes the byte, so the
// position is at least 1 afterwards. The same holds wherever a tag is handed back, for one byte.
TValueType TReader::NextValue() {
  TValueType v = ReadValue();
  --bufPos_;  // the byte just read is still in the buffer
  return v;
}

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, "TPF0", 4) != 0) throw EReadError(SInvalidImage);
}

void TReader::CheckValue(TValueType value) {
  if (ReadValue() != value) {
    // Gives the tag back and skips the whole value before raising, so the stream stands behind the
    // unwanted value if the caller catches the error.
    --bufPos_;
    SkipValue();
    PropValueError();
  }
}

void TReader::ReadPrefix(Byte& flags, Integer& childPos) {
  flags = 0;
  // The byte is either a prefix or the length of the class name, so it is consumed only when its
  // high half is F. 0xF3 means ffInherited and ffChildPos, with the position following; without
  // that flag childPos keeps the caller's value.
  Byte b = static_cast<Byte>(NextValue());
  if ((b & 0xF0) != 0xF0) return;
  ReadByte();
  flags = b & 0x0F;
  if (flags & ffChildPos) childPos = ReadInteger();
}

bool TReader::ReadBoolean() {
  TValueType v = ReadValue();
  if (v != vaTrue && v != vaFalse) PropValueError();
  return v == vaTrue;
}

Integer TReader::ReadInteger() {
  switch (ReadValue()) {
    case vaInt8: return ReadLE<std::int8_t>();
    case vaInt16: return ReadLE<std::int16_t>();
    case vaInt32: return ReadLE<std::int32_t>();
    // vaInt64 is refused here instead of being cut to 32 bits; ReadInt64 takes all four integer
    // tags.
    default: PropValueError();
  }
}

Int64 TReader::ReadInt64() {
  if (NextValue() != vaInt64) return ReadInteger();
  ReadValue();
  return ReadLE<Int64>();
}

// Accepts any numeric tag. Those other than vaExtended are handed back, because the typed readers
// check the tag themselves; integers come last, so a whole number can fill a float property.
Extended TReader::ReadFloat() {
  switch (ReadValue()) {
    case vaExtended: {
      TExtended80 bytes;
      Read(bytes.data(), 10);
      return DecodeExtended(bytes);
    }
    case vaSingle: --bufPos_; return ReadSingle();
    case vaCurrency: --bufPos_; return ReadCurrency().ToExtended();
    case vaDate: --bufPos_; return ReadDate();
    default: --bufPos_; return static_cast<Extended>(ReadInt64());
  }
}

float TReader::ReadSingle() {
  CheckValue(vaSingle);
  auto bits = ReadLE<std::uint32_t>();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

Currency TReader::ReadCurrency() {
  CheckValue(vaCurrency);
  return Currency::FromRaw(ReadLE<Int64>());
}

double TReader::ReadDate() {
  CheckValue(vaDate);
  auto bits = ReadLE<std::uint64_t>();
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

AnsiString TReader::ReadString() {
  switch (ReadValue()) {
    case vaString: return ReadBytes(ReadByte());
    case vaLString: return ReadBytes(ReadLE<std::uint32_t>());
    case vaUTF8String: return Utf8ToAnsi(ReadBytes(ReadLE<std::uint32_t>()));
    case vaWString: --bufPos_; return WideToAnsi(ReadWideString());
    default: PropValueError();
  }
}

WideString TReader::ReadWideString() {
  TValueType v = NextValue();
  // ReadString decodes these two tags itself and sends back only vaWString, so the two methods
  // cannot call each other endlessly.
  if (v == vaString || v == vaLString) return AnsiToWide(ReadString());
  CheckValue(vaWString);
  // Widened before doubling: a length of 0x80000000 times 2 would wrap to 0 in 32 bits.
  AnsiString bytes = ReadBytes(Int64{ReadLE<std::uint32_t>()} * 2);
  WideString w(bytes.size() / 2, u'\0');
  // The low byte comes first. The casts to Byte matter where char is signed, as 0xE9 would
  // otherwise spread its sign over the high half.
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = static_cast<char16_t>(static_cast<Byte>(bytes[2 * i]) | (static_cast<Byte>(bytes[2 * i + 1]) << 8));
  return w;
}

AnsiString TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    // ReadPropValue compares with exactly this spelling to recognise an empty reference or method.
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: PropValueError();
  }
}

AnsiString TReader::ReadStr() { return ReadBytes(ReadByte()); }

TBytes TReader::ReadBinary() {
  CheckValue(vaBinary);
  AnsiString bytes = ReadBytes(ReadLE<std::uint32_t>());
  return TBytes(bytes.begin(), bytes.end());
}

void TReader::SkipValue() {
  enum TOpen { oList, oProperties, oCollection };
  // The stack replaces recursion and records what the elements of each open list look like: plain
  // values, name and value pairs, or collection items. For a collection with one item, the item's
  // zero byte pops oProperties, the next pops oCollection, and the loop ends.
  std::vector<TOpen> open;
  do {
    if (!open.empty()) {
      if (EndOfList()) {
        ReadValue();
        open.pop_back();
        // Jumps to the loop's test, so closing the outermost list finishes the skip.
        continue;
      }
      if (open.back() == oProperties) {
        Skip(ReadByte());  // the name; its value follows
      } else if (open.back() == oCollection) {
        TValueType order = NextValue();
        // An item may have an integer in front of its vaList, as in ReadCollection.
        if (order == vaInt8 || order == vaInt16 || order == vaInt32) ReadInteger();
        if (ReadValue() != vaList) PropValueError();
        open.push_back(oProperties);
        continue;
      }
    }
    switch (ReadValue()) {
      case vaNull:
      case vaFalse:
      case vaTrue:
      case vaNil: break;
      case vaList: open.push_back(oList); break;
      case vaCollection: open.push_back(oCollection); break;
      case vaInt8: Skip(1); break;
      case vaInt16: Skip(2); break;
      case vaInt32:
      case vaSingle: Skip(4); break;
      case vaExtended: Skip(10); break;
      case vaCurrency:
      case vaDate:
      case vaInt64: Skip(8); break;
      case vaString:
      case vaIdent: Skip(ReadByte()); break;
      case vaBinary:
      case vaLString:
      case vaUTF8String: Skip(ReadLE<std::uint32_t>()); break;
      case vaWString: Skip(Int64{ReadLE<std::uint32_t>()} * 2); break;
      // Names follow until a zero length byte.
      case vaSet:
        while (Byte n = ReadByte()) Skip(n);
        break;
      default: PropValueError();
    }
  } while (!open.empty());
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  ReadSignature();
  Byte flags = 0;
  Integer childPos = 0;
  // The prefix is consumed to reach the class name; its contents are not used for the root.
  ReadPrefix(flags, childPos);
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  TOwned<TComponent> created;
  if (!root) {
    // The stored class matters only here; a root passed in is not compared with it. The owner
    // frees the new component if reading throws, while a passed root stays with the caller.
    created.reset(CreateClassByName<TComponent>(className, nullptr));
    root = created.get();
  }
  SetRoot(root);
  root->SetLoading(true);
  root->SetReading(true);
  if (!name.empty() && !SameText(name, root->Name())) root->SetName(name);
  ReadProperties(root);
  while (!EndOfList()) ReadComponent(root);
  ReadListEnd();
  // Runs after the whole tree is read, since a property may name a component that comes later in
  // the stream.
  FixupReferences();
  root->SetReading(false);
  // The root's Loaded follows those of the components created under it, which FixupReferences
  // calls.
  root->Loaded();
  // Given up after the last step that can throw.
  created.release();
  return root;
}

TComponent* TReader::ReadComponent(TComponent* parent) {
  Byte flags = 0;
  Integer childPos = 0;
  ReadPrefix(flags, childPos);
  AnsiString className = ReadStr();
  AnsiString name = ReadStr();
  // An inherited component is expected to exist under the root already and just receives its
  // properties. If it is not found, it is created like any other.
  TComponent* c = (flags & ffInherited) ? Root()->FindComponent(name) : nullptr;
  if (!c) {
    TClass cls = FindClass(className);
    // The static_cast below checks nothing, so the class has to be verified first.
    if (!cls->InheritsFrom(TComponent::StaticClass())) throw EInvalidCast(SInvalidCast);
    c = static_cast<TComponent*>(cls->Create(Root()));
    c->SetLoading(true);
    c->SetReading(true);
    c->SetName(name);
    // If the root has a settable property with the component's name and a matching class, it is
    // pointed at the new component.
    if (const TPropInfo* field = GetPropInfo(Root(), name);
        field && field->Kind == tkClass && field->SetObject && c->InheritsFrom(field->PropClass)) {
      field->SetObject(Root(), c);
    }
    // The root owns the component, but its parent is the one that encloses it in the stream.
    c->SetParentComponent(parent);
    // Added before the children are read, so parents get their Loaded call ahead of their
    // children.
    loaded_.push_back(c);
  }
  ReadProperties(c);
  while (!EndOfList()) ReadComponent(c);
  ReadListEnd();
  return c;
}

void TReader::ReadProperties(TPersistent* instance) {
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
}

// Tries three ways in turn: a published property, a property defined by the object the path leads
// to, and a dotted name defined by the instance itself. For "Font.Data" the second asks the Font
// object for "Data", and the third asks the instance for the full name.
void TReader::ReadProperty(TObject* instance) {
  AnsiString path = ReadStr();
  TObject* target = nullptr;
  if (const TPropInfo* prop = ResolvePropPath(instance, path, target)) return ReadPropValue(target, *prop);
  // a property the object defines itself
  const std::size_t dot = path.rfind('.');
  TObject* owner = instance;
  if (dot != AnsiString::npos) {
    const TPropInfo* holder = ResolvePropPath(instance, std::string_view(path).substr(0, dot), target);
    owner = holder && holder->Kind == tkClass ? holder->GetObject(target) : nullptr;
  }
  if (auto* persistent = dynamic_cast<TPersistent*>(owner)) {
    definedName_ = dot == AnsiString::npos ? path : path.substr(dot + 1);
    definedFound_ = false;
    // Calls back into DefineProperty once for each property the object defines; the one whose name
    // matches reads the value.
    persistent->DefineProperties(this);
    if (definedFound_) return;
  }
  // a dotted name the object defines itself ("Bitmap.Data" of an object that keeps the bitmap unpublished)
  if (auto* persistent = dynamic_cast<TPersistent*>(instance); persistent && owner != instance) {
    definedName_ = path;
    definedFound_ = false;
    persistent->DefineProperties(this);
    if (definedFound_) return;
  }
  throw EReadError(Format(SUnknownProperty, {path}));
}

void TReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc&, bool) {
  // The flag is needed besides the name: readData may read nested objects, which overwrite
  // definedName_, and a later call must not match the changed name.
  if (definedFound_ || !SameText(name, definedName_)) return;
  definedFound_ = true;
  readData(this);
}

void TReader::ReadCollection(TCollection* collection) {
  CheckValue(vaCollection);
  // Begun after the tag check, so the failure path has an update to end. Items read before a
  // failure stay in the collection.
  collection->BeginUpdate();
  try {
    collection->Clear();
    while (!EndOfList()) {
      const TValueType order = NextValue();
      // The integer in front of an item is read and dropped; items are added in stream order.
      if (order == vaInt8 || order == vaInt16 || order == vaInt32) ReadInteger();
      ReadListBegin();
      ReadProperties(collection->Add());
    }
    ReadListEnd();
  } catch (...) {
    collection->EndUpdate();
    throw;
  }
  collection->EndUpdate();
}

void TReader::ReadPropValue(TObject* target, const TPropInfo& prop) {
  switch (prop.Kind) {
    case tkInteger:
      // An integer may be stored as an identifier, the counterpart of IntToIdent in the writer.
      if (NextValue() == vaIdent) {
        Integer value = 0;
        if (!prop.IdentToInt || !prop.IdentToInt(ReadIdent(), value)) PropValueError();
        return SetPropValue(target, prop, Variant(value));
      }
      return SetPropValue(target, prop, Variant(ReadInt64()));
    case tkInt64: return SetPropValue(target, prop, Variant(ReadInt64()));
    case tkChar:
    case tkString: return SetPropValue(target, prop, Variant(ReadString()));
    case tkWString: return SetPropValue(target, prop, Variant(ReadWideString()));
    case tkBoolean: return SetPropValue(target, prop, Variant(ReadBoolean()));
    case tkEnumeration: return SetPropValue(target, prop, Variant(ReadIdent()));
    case tkFloat: return SetPropValue(target, prop, Variant(ReadFloat()));
    case tkVariant: return SetPropValue(target, prop, ReadVariant());
    case tkSet: {
      CheckValue(vaSet);
      std::uint64_t mask = 0;
      for (AnsiString name = ReadStr(); !name.empty(); name = ReadStr()) {
        int i = GetEnumValue(*prop.EnumType, name);
        // An unknown name yields a negative index, and one of 64 or more has no bit in the mask;
        // shifting by either would be undefined.
        if (i < 0 || i >= 64) throw EReadError(Format(SInvalidPropertyElement, {name}));
        mask |= std::uint64_t{1} << i;
      }
      return SetPropValue(target, prop, Variant(static_cast<Int64>(mask)));
    }
    case tkClass: {
      if (NextValue() == vaCollection) {
        // The collection already belongs to the target and is filled in place, so no setter is
        // needed.
        auto* collection = dynamic_cast<TCollection*>(prop.GetObject(target));
        if (!collection) PropValueError();
        return ReadCollection(collection);
      }
      // Nested objects arrive as dotted names, so what is left here must be a component reference
      // that can be set.
      if (!prop.IsComponentReference() || !prop.SetObject || (!Root() && !OnRootlessReference)) PropValueError();
      AnsiString name = ReadIdent();
      if (name == "nil") return prop.SetObject(target, nullptr);
      if (!Root()) return OnRootlessReference(name);
      // Deferred because the component may not exist yet. The target and the property info are
      // kept as pointers and must stay valid until FixupReferences.
      fixups_.push_back(Fixup{target, &prop, name});
      return;
    }
    case tkMethod: {
      if (!Root()) PropValueError();
      AnsiString name = ReadIdent();
      if (name == "nil") return SetMethodProp(target, prop, Root(), nullptr);
      // Resolved at once, unlike a component, because the root's class already has its methods.
      const TMethodInfo* method = FindMethodInfo(Root()->ClassType(), name);
      if (!method) throw EReadError(Format(SUnknownMethod, {name}));
      return SetMethodProp(target, prop, Root(), method);
    }
    default: PropValueError();
  }
}

Variant TReader::ReadVariant() {
  // Peeks, so that the reader for each type can consume and check the tag itself.
  switch (NextValue()) {
    case vaNil: ReadValue(); return Variant();
    case vaNull: ReadValue(); return Null();
    case vaFalse:
    case vaTrue: return Variant(ReadBoolean());
    case vaInt8:
    case vaInt16:
    case vaInt32: return Variant(ReadInteger());
    case vaInt64: return Variant(ReadInt64());
    case vaExtended: return Variant(ReadFloat());
    case vaSingle: return Variant(ReadSingle());
    case vaCurrency: return Variant(ReadCurrency());
    case vaDate: return Variant::FromDateTime(ReadDate());
    case vaWString: return Variant(ReadWideString());
    // ReadString takes the remaining string tags and raises an error for the rest.
    default: return Variant(ReadString());
  }
}

void TReader::FixupReferences() {
  for (const Fixup& f : fixups_) {
    std::size_t dot = f.Name.find('.');
    TComponent* c = nullptr;
    // With a root named Main, "Main" is the root itself, while "Edit1" and "Main.Edit1" both find
    // the component Edit1 under it.
    if (SameText(f.Name, Root()->Name())) c = Root();
    else if (dot == AnsiString::npos) c = Root()->FindComponent(f.Name);
    else if (SameText(f.Name.substr(0, dot), Root()->Name())) c = Root()->FindComponent(f.Name.substr(dot + 1));
    if (!c) throw EReadError(Format(SInvalidPropertyElement, {f.Name}));
    f.Prop->SetObject(f.Instance, c);
  }
  fixups_.clear();
  // Starts after all references are set, so a Loaded method can already use them.
  for (TComponent* c : loaded_) {
    c->SetReading(false);
    c->Loaded();
  }
  loaded_.clear();
}

// ---- stream helpers ----------------------------------------------------------------------------------------

void WriteComponentToStream(TStream* stream, TComponent* component) {
  TWriter writer(stream, 4096);
  writer.WriteRootComponent(component);
  // Flushing here lets a stream error reach the caller; the destructor would swallow it.
  writer.FlushBuffer();
}

TComponent* ReadComponentFromStream(TStream* stream, TComponent* instance) {
  TReader reader(stream, 4096);
  // The reader is destroyed on return and moves the stream back to just behind the component.
  return reader.ReadRootComponent(instance);
}

void WriteCollectionToStream(TStream* stream, TCollection* collection) {
  TWriter writer(stream, 4096);
  writer.WriteCollection(collection);
}

void ReadCollectionFromStream(TStream* stream, TCollection* collection,
                              const std::function<void(const AnsiString& name)>& onRootlessReference) {
  // No root is set, so component references go to the callback or raise an error, and a stored
  // method is refused.
  TReader reader(stream, 4096);
  reader.OnRootlessReference = onRootlessReference;
  reader.ReadCollection(collection);
}

}  // namespace qz
