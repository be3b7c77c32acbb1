/*
 * Turns internal messages into a typed byte stream and back. A body is a one-dimensional array:
 * seven head elements, then the payload, with a type word in front of each value and most scalars
 * written as text. The writer collects bytes in a buffer that is flushed at the end; the reader
 * walks directly through the memory of a memory stream and uses stream reads otherwise. Counts and
 * lengths are checked against the bytes left before space is reserved. A body that cannot be read
 * becomes an error message instead of an exception.
 */
#include "module/hostlink/UInternalMessage.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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
// A command's body: room enough to be written without growing.
constexpr std::size_t MessageBytesGuess = 512;

// Joins the parts with semicolons. A semicolon inside a part is written as a tab, so that it is
// not taken for a separator: the parts "a;b", "c", "" and "d" give a, tab, b, then ";c;;d".
AnsiString IdentityText(const TIdentity& id) {
  AnsiString text;
  for (const AnsiString* part : {&id.Part1, &id.Part2, &id.Part3, &id.Part5}) {
    if (part != &id.Part1) text += ';';
    std::size_t from = text.size();
    text += *part;
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), ';', '\t');
  }
  return text;
}

// Reverses IdentityText. Missing separators leave the later parts empty, and text behind a fourth
// separator is ignored: "a;b" gives Part1 "a", Part2 "b" and two empty parts.
TIdentity IdentityFromText(std::string_view text) {
  TIdentity id;
  for (AnsiString* part : {&id.Part1, &id.Part2, &id.Part3, &id.Part5}) {
    std::size_t end = std::min(text.find(';'), text.size());
    part->assign(text.substr(0, end));
    std::replace(part->begin(), part->end(), '\t', ';');
    text.remove_prefix(std::min(end + 1, text.size()));
  }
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
  // A request for 1200 bytes at capacity 1000 becomes 1700. Above a capacity of 1048575 the extra
  // room is a flat 1048576 bytes instead of half the capacity. Requests that do not grow the
  // stream pass unchanged.
  if (newCapacity > current) newCapacity += current > LargeStreamCapacity ? LargeStreamDelta : current / 2;
  return TMemoryStream::Realloc(newCapacity);
}

// TVariant2StreamConverter

TVariant2StreamConverter::TVariant2StreamConverter(TStream* stream)
    : stream_(stream), memory_(dynamic_cast<TCustomMemoryStream*>(stream)) {}

// The flush also runs when write throws, so the stream receives what was encoded before the
// failing element; the encode functions, which swallow the exception, rely on that.
template <class F>
void TVariant2StreamConverter::Writing(F&& write) {
  TryFinally(write, [this] { Flush(); });
}

void TVariant2StreamConverter::Flush() {
  if (used_) stream_->WriteBuffer(out_.data(), static_cast<Integer>(used_));
  used_ = 0;
}

// Doubling keeps many small writes cheap, and used_ + size covers a block larger than that: 512
// bytes in use and 2000 to add give 2512.
void TVariant2StreamConverter::Grow(std::size_t size) { out_.resize(std::max(out_.size() * 2, used_ + size)); }

inline void TVariant2StreamConverter::Put(const void* data, std::size_t size) {
  if (out_.size() - used_ < size) [[unlikely]]
    Grow(size);
  if (size) std::memcpy(out_.data() + used_, data, size);
  used_ += size;
}

inline void TVariant2StreamConverter::PutInt(Integer value) { Put(&value, sizeof value); }

inline void TVariant2StreamConverter::PutText(std::string_view text) {
  PutInt(static_cast<Integer>(text.size()));
  Put(text.data(), text.size());
}

inline void TVariant2StreamConverter::PutString(std::string_view text) {
  PutInt(varString);
  PutText(text);
}

// Integers travel as decimal text: 42 becomes the type word, the length 2 and the characters "42".
// The longest value, -2147483648, takes 11 of the 16 characters.
void TVariant2StreamConverter::PutInteger(Integer value) {
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  PutInt(varInteger);
  PutText(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The leading 1 is the number of dimensions, which TakeArrayHead and TakeByteArray insist on when
// reading.
void TVariant2StreamConverter::PutBounds(Integer low, Integer high) {
  PutInt(1);
  PutInt(low);
  PutInt(high);
}

void TVariant2StreamConverter::PutValue(const Variant& value) {
  TVarType type = value.VarType();
  if (type == varString) return PutString(value.RawString());
  if (type == varInteger) return PutInteger(static_cast<Integer>(value.RawInt()));
  // PutString and PutInteger write their own type word, so this one has to come after both of
  // them.
  PutInt(type);
  if (type == varEmpty || type == varNull) return;
  if (value.IsArray()) {
    // Byte arrays go out as one raw block. Other arrays are written element by element with a type
    // word for each, and nested ones recurse through PutValue.
    if ((type & varTypeMask) == varByte) PutByteArray(value);
    else PutArray(value);
    return;
  }
  switch (type) {
    // These three share one text form of 15 significant digits, and TakeScalar returns a double
    // for any of them, so a single or currency value comes back as a double.
    case varSingle:
    case varDouble:
    case varCurrency: PutText(FloatToStrF(value.AsDouble(), ffGeneral, 15, 0)); break;
    case varDate: PutText(DateTimeToStr(value.AsDateTime())); break;
    case varOleStr: PutText(WideToAnsi(value.RawWideString())); break;
    default: PutText(VarToStr(value));
  }
}

void TVariant2StreamConverter::PutArray(const Variant& value) {
  if (VarArrayDimCount(value) != 1) throw Exception("WriteVariantArray writes arrays of one dimension only.");
  int low = VarArrayLowBound(value, 1);
  int high = VarArrayHighBound(value, 1);
  PutBounds(low, high);
  for (int i = low; i <= high; ++i) PutValue(value.GetElement(i));
}

void TVariant2StreamConverter::PutByteArray(const Variant& value) {
  if (VarArrayDimCount(value) != 1) throw Exception("WriteVariantByteArray writes arrays of one dimension only.");
  int low = VarArrayLowBound(value, 1);
  int high = VarArrayHighBound(value, 1);
  PutBounds(low, high);
  // Bounds 0 and -1 mean an empty array: they are written without data, and the reader arrives at
  // a count of 0.
  if (high >= low) Put(value.ByteData(), static_cast<std::size_t>(high - low + 1));
}

void TVariant2StreamConverter::WriteValue(const Variant& value) {
  Writing([&] { PutValue(value); });
}

void TVariant2StreamConverter::WriteArray(const Variant& value) {
  Writing([&] { PutArray(value); });
}

void TVariant2StreamConverter::PutHead(const TInternalMessage& message, std::size_t payloadCount) {
  // Head and payload share one array, so a payload of 21 elements gives the bounds 0 and 27. The
  // order of the seven values below has to match FillMessage.
  PutBounds(0, static_cast<Integer>(payloadCount) + HeadElementCount - 1);
  PutInteger(message.MsgId);
  PutString(IdentityText(message.Identity));
  PutString(message.Text1);
  PutString(message.Text2);
  PutInteger(message.Number);
  PutString(message.Text3);
  PutString(message.Text4);
}

void TVariant2StreamConverter::WriteMessage(const TInternalMessage& message) {
  out_.resize(MessageBytesGuess);
  Writing([&] {
    PutHead(message, message.Payload.size());
    for (const Variant& element : message.Payload) PutValue(element);
  });
}

void TVariant2StreamConverter::WriteTextMessage(const TInternalMessage& message,
                                                std::span<const std::string_view> payload) {
  out_.resize(MessageBytesGuess);
  Writing([&] {
    PutHead(message, payload.size());
    for (std::string_view text : payload) PutString(text);
  });
}

// Every read starts at the stream's position and leaves the stream behind what it took.
template <class F>
auto TVariant2StreamConverter::Reading(F&& read) {
  if (!memory_) return read();
  const auto* memory = static_cast<const Byte*>(memory_->Memory());
  // A position past the end is clamped, so that the first attempt to take bytes throws instead of
  // reading outside the memory. The destructor of Sync moves the stream to where reading stopped,
  // also after an exception.
  Int64 position = std::clamp<Int64>(memory_->Position(), 0, memory_->Size());
  next_ = memory + position;
  end_ = memory + memory_->Size();
  struct Sync {
    TCustomMemoryStream* stream;
    const Byte* memory;
    const Byte*& next;
    ~Sync() { stream->SetPosition(next - memory); }
  } sync{memory_, memory, next_};
  return read();
}

void TVariant2StreamConverter::Take(void* buffer, Int64 count) {
  if (!memory_) {
    stream_->ReadBuffer(buffer, static_cast<Integer>(count));
    return;
  }
  if (count > end_ - next_) throw EReadError(SReadError);
  std::memcpy(buffer, next_, static_cast<std::size_t>(count));
  next_ += count;
}

inline Integer TVariant2StreamConverter::TakeInt() {
  Integer value;
  if (memory_ && end_ - next_ >= static_cast<std::ptrdiff_t>(sizeof value)) {
    std::memcpy(&value, next_, sizeof value);
    next_ += sizeof value;
  } else {
    Take(&value, sizeof value);
  }
  return value;
}

Int64 TVariant2StreamConverter::BytesLeft() const {
  if (memory_) return end_ - next_;
  return std::max<Int64>(0, stream_->Size() - stream_->Position());
}

Integer TVariant2StreamConverter::CheckedCount(Integer low, Integer high, Int64 minBytes) const {
  // Computed in 64 bits, because the bounds come from the stream and their distance can exceed an
  // Integer. Bounds 0 and 27 give 28 values, which at 4 bytes each need at least 112 bytes left. A
  // high bound one below the low one is a valid empty array; anything lower throws.
  Int64 count = Int64{high} - low + 1;
  if (count < 0 || count * minBytes > BytesLeft()) throw EReadError(SReadError);
  return static_cast<Integer>(count);
}

// Needs memory_ to be set, since it works on next_ and end_. The view points into the stream's
// memory, so callers copy it before that memory can change.
std::string_view TVariant2StreamConverter::TakeTextView() {
  Integer length = TakeInt();
  if (length < 0 || length > end_ - next_) throw EReadError(SReadError);
  std::string_view text(reinterpret_cast<const char*>(next_), static_cast<std::size_t>(length));
  next_ += length;
  return text;
}

AnsiString TVariant2StreamConverter::TakeText() {
  if (memory_) return AnsiString(TakeTextView());
  Integer length = TakeInt();
  if (length < 0 || length > BytesLeft()) throw EReadError(SReadError);
  AnsiString text(static_cast<std::size_t>(length), '\0');
  if (length) stream_->ReadBuffer(text.data(), length);
  return text;
}

Variant TVariant2StreamConverter::TakeValue() { return TakeTyped(TakeInt()); }

Variant TVariant2StreamConverter::TakeTyped(Integer type) {
  if (type & varArray) return (type & varTypeMask) == varByte ? TakeByteArray() : TakeArray();
  return TakeScalar(type);
}

void TVariant2StreamConverter::TakeElement(std::vector<Variant>& elements) {
  Integer type = TakeInt();
  if (type == varString && memory_) elements.emplace_back(TakeTextView());
  else Keep(elements, TakeTyped(type));
}

namespace {

// A plain decimal integer text ("-" and up to nine digits) converted without the general conversion.
bool PlainInteger(std::string_view text, Integer& value) {
  // Nine digits cannot overflow an Integer. "-123456789" has 10 characters and passes, while
  // "1234567890" has 10 digits and is left to the general conversion, as are an empty text and a
  // lone minus.
  if (text.empty() || text.size() > 10) return false;
  const char* first = text.data() + (text[0] == '-');
  if (first == text.data() + text.size() || text.size() - (first - text.data()) > 9) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Variant TVariant2StreamConverter::TakeScalar(Integer type) {
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSingle:
    case varDouble:
    case varCurrency: return Variant(static_cast<double>(StrToFloat(TakeText())));
    case varDate: return Variant::FromDateTime(StrToDateTime(TakeText()));
    case varOleStr: return Variant(AnsiToWide(TakeText()));
    case varString: return Variant(TakeText());
    case varInteger: {
      AnsiString text = TakeText();
      Integer value;
      if (PlainInteger(text, value)) return Variant(value);
      return VarAsType(Variant(std::move(text)), varInteger);
    }
    default:
      // The type word is a full Integer but TVarType has a smaller range, so a word that does not
      // fit is refused rather than truncated to some other type.
      if (type < 0 || type > std::numeric_limits<TVarType>::max()) throw EReadError(SReadError);
      return VarAsType(Variant(TakeText()), static_cast<TVarType>(type));
  }
}

Integer TVariant2StreamConverter::TakeArrayHead(Integer& low) {
  if (TakeInt() != 1) throw Exception("ReadVariantArray only supports one dimension.");
  low = TakeInt();
  Integer high = TakeInt();
  return CheckedCount(low, high, MinValueBytes);
}

Variant TVariant2StreamConverter::TakeArray() {
  // Tested before this level is counted, so 32 nested arrays are read and the 33rd is refused. The
  // outer array of a message goes through ReadMessage and does not count. The destructor of Level
  // takes the count back, also when an element throws.
  if (depth_ >= MaxArrayDepth) throw EReadError(SReadError);
  Integer low;
  Integer count = TakeArrayHead(low);
  struct Level {
    int& depth;
    ~Level() { --depth; }
  } level{++depth_};
  std::vector<Variant> elements;
  elements.reserve(static_cast<std::size_t>(count));
  for (Integer i = 0; i < count; ++i) TakeElement(elements);
  Variant result = VarArrayCreate({low, low + count - 1}, varVariant);
  for (Integer i = 0; i < count; ++i) result.PutElement(low + i, elements[static_cast<std::size_t>(i)]);
  return result;
}

Variant TVariant2StreamConverter::TakeByteArray() {
  if (TakeInt() != 1) throw Exception("ReadVariantByteArray only supports one dimension.");
  Integer low = TakeInt();
  Integer high = TakeInt();
  Integer count = CheckedCount(low, high, 1);
  Variant result = VarArrayCreate({low, low + count - 1}, varByte);
  if (count) Take(result.ByteData(), count);
  return result;
}

Variant TVariant2StreamConverter::ReadValue() {
  return Reading([&] { return TakeValue(); });
}

Variant TVariant2StreamConverter::ReadArray() {
  return Reading([&] { return TakeArray(); });
}

void TVariant2StreamConverter::Keep(std::vector<Variant>& elements, Variant&& value) {
  if (value.IsArray()) elements.push_back(value);  // copy-constructed: nested arrays stay whole
  else elements.push_back(std::move(value));
}

void TVariant2StreamConverter::ReadMessage(std::vector<Variant>& head, std::vector<Variant>& payload) {
  Reading([&] {
    // A body of fewer than seven values leaves payload empty, hence the maximum with 0 below. If a
    // value throws, the vectors keep what was read so far, and DecodeInternalMessage discards it.
    Integer low;
    Integer count = TakeArrayHead(low);
    head.reserve(HeadElementCount);
    payload.reserve(static_cast<std::size_t>(std::max(0, count - HeadElementCount)));
    for (Integer i = 0; i < count; ++i) TakeElement(i < HeadElementCount ? head : payload);
  });
}

void WriteValue(TStream* stream, const Variant& value) { TVariant2StreamConverter(stream).WriteValue(value); }
Variant ReadValue(TStream* stream) { return TVariant2StreamConverter(stream).ReadValue(); }
void WriteArray(TStream* stream, const Variant& value) { TVariant2StreamConverter(stream).WriteArray(value); }
Variant ReadArray(TStream* stream) { return TVariant2StreamConverter(stream).ReadArray(); }

// The internal message

AnsiString PayloadText(const Variant& value) {
  // Arrays count as having no text, and a failed conversion also gives an empty one, so a payload
  // element of an unexpected type does not stop a frame's delivery.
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
  try {
    TVariant2StreamConverter(stream).WriteMessage(message);
  } catch (const std::exception&) {
    // the body stays as far as it was written
  }
}

void EncodeTextMessage(const TInternalMessage& message, std::span<const std::string_view> payload, TStream* stream) {
  try {
    TVariant2StreamConverter(stream).WriteTextMessage(message, payload);
  } catch (const std::exception&) {
    // the body stays as far as it was written
  }
}

TInternalMessage DecodeInternalMessage(TStream* stream) {
  TInternalMessage m;
  std::vector<Variant> head;
  std::vector<Variant> payload;
  try {
    TVariant2StreamConverter(stream).ReadMessage(head, payload);
  } catch (const std::exception& e) {
    // The caller still gets a full payload, with the mark and the exception's text at the two
    // places that ReceiveFrame passes on to the handlers.
    m.MsgId = MsgIdDecodeError;
    m.Payload = std::vector<Variant>(InternalPayloadCount, Variant(AnsiString()));
    m.Payload[PayloadErrorMark] = DecodeErrorMark;
    m.Payload[PayloadErrorText] = AnsiString(e.what());
    return m;
  }
  try {
    // The order matters: the received payload is taken over once the whole head has converted, so
    // a head element that fails leaves a payload of empty texts.
    FillMessage(m, head);
    m.Payload = std::move(payload);
  } catch (const std::exception&) {
    // a partly convertible body keeps what was converted
    m.Payload = std::vector<Variant>(InternalPayloadCount, Variant(AnsiString()));
  }
  return m;
}

}  // namespace qz
