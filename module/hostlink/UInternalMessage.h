// The internal message carried in the body of every pipe frame, and the small self-describing variant
// coding it is written in. All integers are 32-bit little-endian, all texts Windows-1252 bytes.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/rtl/Variants.h"

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace qz {

// Only parts 1, 2, 3 and 5 travel; part 4 always arrives empty.
struct TIdentity {
  AnsiString Part1;
  AnsiString Part2;
  AnsiString Part3;
  AnsiString Part4;
  AnsiString Part5;
};

inline constexpr int InternalPayloadCount = 21;
inline constexpr int MsgIdDecodeError = 5000;
// Payload elements of the decoding failure: the marker and the reason.
inline constexpr int PayloadErrorMark = 19;
inline constexpr int PayloadErrorText = 20;
inline const AnsiString DecodeErrorMark = "Fehler(V2S)";

struct TInternalMessage {
  Integer MsgId = -1;
  std::vector<Variant> Payload;
  AnsiString Text1;
  AnsiString Text2;
  TIdentity Identity;
  Integer Number = 0;
  AnsiString Text3;
  AnsiString Text4;
};

// A copy of the 21 payload elements of a received message, for the frame handlers.
struct TClientBackData {
  std::vector<Variant> Data;
};

// A memory stream that grows by half its capacity (1 MiB at most) beyond what a write needs.
class TFastMemoryStream : public TMemoryStream {
  QZ_CLASS(TFastMemoryStream, TMemoryStream)

 public:
  TFastMemoryStream() = default;

 protected:
  void* Realloc(Int64& newCapacity) override;
};

// Reads and writes values of the variant coding on a stream it does not own. Reading checks every length
// and bound against the bytes left and raises EReadError when they do not fit. Writes are gathered and
// handed to the stream once per call (also when a call fails, up to the failure); a memory stream is read
// in place.
class TVariant2StreamConverter : public TObject {
  QZ_CLASS(TVariant2StreamConverter, TObject)

 public:
  explicit TVariant2StreamConverter(TStream* stream);

  void WriteValue(const Variant& value);
  Variant ReadValue();
  // One array without a leading type word.
  void WriteArray(const Variant& value);
  Variant ReadArray();
  // The body of a message: an array with low bound 0 of its seven fixed elements and its payload.
  void WriteMessage(const TInternalMessage& message);
  // The same body with the given texts as its payload, written as their string variants would be.
  void WriteTextMessage(const TInternalMessage& message, std::span<const std::string_view> payload);
  // The body of a message: its first seven elements and the rest, as far as they could be read (a failure
  // raises after the elements read before it).
  void ReadMessage(std::vector<Variant>& head, std::vector<Variant>& payload);

 private:
  template <class F>
  void Writing(F&& write);
  template <class F>
  auto Reading(F&& read);
  void Flush();
  void Grow(std::size_t size);
  void Put(const void* data, std::size_t size);
  void PutInt(Integer value);
  void PutText(std::string_view text);
  void PutString(std::string_view text);
  void PutInteger(Integer value);
  void PutBounds(Integer low, Integer high);
  void PutHead(const TInternalMessage& message, std::size_t payloadCount);
  void PutValue(const Variant& value);
  void PutArray(const Variant& value);
  void PutByteArray(const Variant& value);
  void Take(void* buffer, Int64 count);
  Integer TakeInt();
  // Memory streams only: the text in place.
  std::string_view TakeTextView();
  AnsiString TakeText();
  Variant TakeValue();
  Variant TakeTyped(Integer type);
  // Appends the next value; a text of a memory stream is made in place.
  void TakeElement(std::vector<Variant>& elements);
  Variant TakeArray();
  Variant TakeByteArray();
  Variant TakeScalar(Integer type);
  Integer TakeArrayHead(Integer& low);
  // A value that is no array is moved; arrays are copied whole.
  static void Keep(std::vector<Variant>& elements, Variant&& value);
  Int64 BytesLeft() const;
  // Element count of the bounds just read; EReadError unless count * minBytes bytes are left.
  Integer CheckedCount(Integer low, Integer high, Int64 minBytes) const;

  TStream* stream_;
  TCustomMemoryStream* memory_;  // the stream when it is one: read in place
  std::string out_;              // room for what is written, not yet handed to the stream
  std::size_t used_ = 0;         // bytes of out_ written
  const Byte* next_ = nullptr;   // reading in place: the next byte and the end
  const Byte* end_ = nullptr;
  int depth_ = 0;
};

void WriteValue(TStream* stream, const Variant& value);
Variant ReadValue(TStream* stream);
void WriteArray(TStream* stream, const Variant& value);
Variant ReadArray(TStream* stream);

// The text of a payload element: empty for null and for values without a text form (arrays).
AnsiString PayloadText(const Variant& value);

TInternalMessage NewInternalMessage(const TIdentity& identity);
// Appends the message body at the stream's position; a failure leaves what was written before it.
void EncodeInternalMessage(const TInternalMessage& message, TStream* stream);
// The same with the given texts in place of the message's payload.
void EncodeTextMessage(const TInternalMessage& message, std::span<const std::string_view> payload, TStream* stream);
// Reads a body from the stream's position; never raises. An unreadable body gives MsgId 5000 and the
// payload elements 19 "Fehler(V2S)" and 20 the reason.
TInternalMessage DecodeInternalMessage(TStream* stream);

}  // namespace qz
