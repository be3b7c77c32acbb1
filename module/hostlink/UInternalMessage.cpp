#include "module/hostlink/UInternalMessage.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <limits>

namespace qz {

namespace {

constexpr Int64 LargeStreamCapacity = 1048575;
constexpr Int64 LargeStreamDelta = 1048576;
// Nested arrays deeper than this are no message of ours; refusing them keeps the stack bounded.
constexpr int MaxArrayDepth = 32;
// Every value takes at least its type word.
constexpr Int64 MinValueBytes = 4;
constexpr int HeadElementCount = 7;

AnsiString IdentityPart(const AnsiString& part) { return StringReplace(part, ";", "\t", rfReplaceAll); }

AnsiString IdentityText(const TIdentity& id) {
  return IdentityPart(id.Part1) + ";" + IdentityPart(id.Part2) + ";" + IdentityPart(id.Part3) + ";" +
         IdentityPart(id.Part5);
}

TIdentity IdentityFromText(const AnsiString& text) {
  std::vector<AnsiString> pieces = SplitString(text, ";");
  pieces.resize(std::max<std::size_t>(pieces.size(), 4));
  auto part = [&](std::size_t i) { return StringReplace(pieces[i], "\t", ";", rfReplaceAll); };
  TIdentity id;
  id.Part1 = part(0);
  id.Part2 = part(1);
  id.Part3 = part(2);
  id.Part5 = part(3);
  return id;
}

// Fills the fixed fields from the first seven elements of the body; a failing element leaves the rest at
// their initial values.
void FillMessage(TInternalMessage& m, const std::vector<Variant>& elements) {
  auto element = [&](std::size_t i) -> const Variant& {
    if (i >= elements.size()) throw EReadError(SReadError);
    return elements[i];
  };
  m.MsgId = element(0).AsInteger();
  m.Identity = IdentityFromText(element(1).AsString());
  m.Text1 = element(2).AsString();
  m.Text2 = element(3).AsString();
  m.Number = element(4).AsInteger();
  m.Text3 = element(5).AsString();
  m.Text4 = element(6).AsString();
}

}  // namespace

// TFastMemoryStream

void* TFastMemoryStream::Realloc(Int64& newCapacity) {
  Int64 current = Capacity();
  if (newCapacity > current) newCapacity += current > LargeStreamCapacity ? LargeStreamDelta : current / 2;
  return TMemoryStream::Realloc(newCapacity);
}

// TVariant2StreamConverter

void TVariant2StreamConverter::WriteInt(Integer value) { stream_->WriteBuffer(&value, sizeof value); }

void TVariant2StreamConverter::WriteText(std::string_view text) {
  WriteInt(static_cast<Integer>(text.size()));
  if (!text.empty()) stream_->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
}

void TVariant2StreamConverter::WriteValue(const Variant& value) {
  TVarType type = value.VarType();
  WriteInt(type);
  if (type == varEmpty || type == varNull) return;
  if (value.IsArray()) {
    if ((type & varTypeMask) == varByte) WriteByteArray(value);
    else WriteArray(value);
    return;
  }
  switch (type) {
    case varSingle:
    case varDouble:
    case varCurrency: WriteText(FloatToStrF(value.AsDouble(), ffGeneral, 15, 0)); break;
    case varDate: WriteText(DateTimeToStr(value.AsDateTime())); break;
    case varOleStr: WriteText(WideToAnsi(value.RawWideString())); break;
    case varString: WriteText(value.RawString()); break;
    default: WriteText(VarToStr(value));
  }
}

void TVariant2StreamConverter::WriteBounds(Integer low, Integer high) {
  WriteInt(1);
  WriteInt(low);
  WriteInt(high);
}

void TVariant2StreamConverter::WriteArray(const Variant& value) {
  if (VarArrayDimCount(value) != 1) throw Exception("WriteVariantArray writes arrays of one dimension only.");
  int low = VarArrayLowBound(value, 1);
  int high = VarArrayHighBound(value, 1);
  WriteBounds(low, high);
  for (int i = low; i <= high; ++i) WriteValue(value.GetElement(i));
}

void TVariant2StreamConverter::WriteElements(std::initializer_list<const std::vector<Variant>*> parts) {
  std::size_t count = 0;
  for (const auto* part : parts) count += part->size();
  WriteBounds(0, static_cast<Integer>(count) - 1);
  for (const auto* part : parts)
    for (const Variant& element : *part) WriteValue(element);
}

void TVariant2StreamConverter::WriteByteArray(const Variant& value) {
  if (VarArrayDimCount(value) != 1) throw Exception("WriteVariantByteArray writes arrays of one dimension only.");
  int low = VarArrayLowBound(value, 1);
  int high = VarArrayHighBound(value, 1);
  WriteBounds(low, high);
  if (high >= low) stream_->WriteBuffer(value.ByteData(), high - low + 1);
}

Integer TVariant2StreamConverter::ReadInt() {
  Integer value;
  stream_->ReadBuffer(&value, sizeof value);
  return value;
}

Int64 TVariant2StreamConverter::BytesLeft() { return std::max<Int64>(0, stream_->Size() - stream_->Position()); }

Integer TVariant2StreamConverter::CheckedCount(Integer low, Integer high, Int64 minBytes) {
  Int64 count = Int64{high} - low + 1;
  if (count < 0 || count * minBytes > BytesLeft()) throw EReadError(SReadError);
  return static_cast<Integer>(count);
}

AnsiString TVariant2StreamConverter::ReadText() {
  Integer length = ReadInt();
  if (length < 0 || length > BytesLeft()) throw EReadError(SReadError);
  AnsiString text(static_cast<std::size_t>(length), '\0');
  if (length) stream_->ReadBuffer(text.data(), length);
  return text;
}

Variant TVariant2StreamConverter::ReadValue() {
  Integer type = ReadInt();
  if (type & varArray) return (type & varTypeMask) == varByte ? ReadByteArray() : ReadArray();
  return ReadScalar(type);
}

Variant TVariant2StreamConverter::ReadScalar(Integer type) {
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSingle:
    case varDouble:
    case varCurrency: return Variant(static_cast<double>(StrToFloat(ReadText())));
    case varDate: return Variant::FromDateTime(StrToDateTime(ReadText()));
    case varOleStr: return Variant(AnsiToWide(ReadText()));
    case varString: return Variant(ReadText());
    default:
      if (type < 0 || type > std::numeric_limits<TVarType>::max()) throw EReadError(SReadError);
      return VarAsType(Variant(ReadText()), static_cast<TVarType>(type));
  }
}

Integer TVariant2StreamConverter::ReadArrayHead(Integer& low) {
  if (ReadInt() != 1) throw Exception("ReadVariantArray only supports one dimension.");
  low = ReadInt();
  Integer high = ReadInt();
  return CheckedCount(low, high, MinValueBytes);
}

std::vector<Variant> TVariant2StreamConverter::ReadElements(Integer& low) {
  if (depth_ >= MaxArrayDepth) throw EReadError(SReadError);
  Integer count = ReadArrayHead(low);
  struct Level {
    int& depth;
    ~Level() { --depth; }
  } level{++depth_};
  std::vector<Variant> elements;
  elements.reserve(static_cast<std::size_t>(count));
  for (Integer i = 0; i < count; ++i) {
    const Variant value = ReadValue();
    elements.push_back(value);  // copy-constructed: nested arrays stay whole
  }
  return elements;
}

Variant TVariant2StreamConverter::ReadArray() {
  Integer low;
  std::vector<Variant> elements = ReadElements(low);
  auto count = static_cast<Integer>(elements.size());
  Variant result = VarArrayCreate({low, low + count - 1}, varVariant);
  for (Integer i = 0; i < count; ++i) result.PutElement(low + i, elements[static_cast<std::size_t>(i)]);
  return result;
}

Variant TVariant2StreamConverter::ReadByteArray() {
  if (ReadInt() != 1) throw Exception("ReadVariantByteArray only supports one dimension.");
  Integer low = ReadInt();
  Integer high = ReadInt();
  Integer count = CheckedCount(low, high, 1);
  Variant result = VarArrayCreate({low, low + count - 1}, varByte);
  if (count) stream_->ReadBuffer(result.ByteData(), count);
  return result;
}

void WriteValue(TStream* stream, const Variant& value) { TVariant2StreamConverter(stream).WriteValue(value); }
Variant ReadValue(TStream* stream) { return TVariant2StreamConverter(stream).ReadValue(); }
void WriteArray(TStream* stream, const Variant& value) { TVariant2StreamConverter(stream).WriteArray(value); }
Variant ReadArray(TStream* stream) { return TVariant2StreamConverter(stream).ReadArray(); }

// The internal message

AnsiString PayloadText(const Variant& value) {
  if (value.IsArray()) return AnsiString();
  try {
    return VarToStr(value);
  } catch (const std::exception&) {
    return AnsiString();
  }
}

TInternalMessage NewInternalMessage(const TIdentity& identity) {
  TInternalMessage m;
  m.Identity = identity;
  m.Payload = std::vector<Variant>(InternalPayloadCount, Variant(AnsiString()));
  return m;
}

void EncodeInternalMessage(const TInternalMessage& message, TStream* stream) {
  const std::vector<Variant> head{Variant(message.MsgId), Variant(IdentityText(message.Identity)),
                                  Variant(message.Text1),  Variant(message.Text2),
                                  Variant(message.Number), Variant(message.Text3),
                                  Variant(message.Text4)};
  try {
    TVariant2StreamConverter(stream).WriteElements({&head, &message.Payload});
  } catch (const std::exception&) {
    // the body stays as far as it was written
  }
}

TInternalMessage DecodeInternalMessage(TStream* stream) {
  TInternalMessage m = NewInternalMessage(TIdentity());
  std::vector<Variant> head;
  std::vector<Variant> payload;
  try {
    TVariant2StreamConverter reader(stream);
    Integer low;
    Integer count = reader.ReadArrayHead(low);
    head.reserve(HeadElementCount);
    payload.reserve(static_cast<std::size_t>(std::max(0, count - HeadElementCount)));
    for (Integer i = 0; i < count; ++i) {
      const Variant value = reader.ReadValue();
      (i < HeadElementCount ? head : payload).push_back(value);  // copy-constructed: arrays stay whole
    }
  } catch (const std::exception& e) {
    m.MsgId = MsgIdDecodeError;
    m.Number = 0;
    m.Payload = std::vector<Variant>(InternalPayloadCount, Variant(AnsiString()));
    m.Payload[PayloadErrorMark] = DecodeErrorMark;
    m.Payload[PayloadErrorText] = AnsiString(e.what());
    return m;
  }
  try {
    FillMessage(m, head);
    m.Payload = std::move(payload);
  } catch (const std::exception&) {
    // a partly convertible body keeps what was converted
  }
  return m;
}

}  // namespace qz
