// The internal message carried in the body of every pipe frame, and the small self-describing variant
// coding it is written in. All integers are 32-bit little-endian, all texts Windows-1252 bytes.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/rtl/Variants.h"

#include <initializer_list>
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
// and bound against the bytes left and raises EReadError when they do not fit.
class TVariant2StreamConverter : public TObject {
  QZ_CLASS(TVariant2StreamConverter, TObject)

 public:
  explicit TVariant2StreamConverter(TStream* stream) : stream_(stream) {}

  void WriteValue(const Variant& value);
  Variant ReadValue();
  // One array without a leading type word.
  void WriteArray(const Variant& value);
  Variant ReadArray();
  // An array with low bound 0 made of the elements of these parts in turn, without a leading type word.
  void WriteElements(std::initializer_list<const std::vector<Variant>*> parts);
  // The dimension count and bounds of an array: its low bound and element count.
  Integer ReadArrayHead(Integer& low);
  // The elements of one array without a leading type word, and its low bound.
  std::vector<Variant> ReadElements(Integer& low);

 private:
  void WriteInt(Integer value);
  void WriteText(std::string_view text);
  void WriteBounds(Integer low, Integer high);
  void WriteByteArray(const Variant& value);
  Integer ReadInt();
  AnsiString ReadText();
  Variant ReadByteArray();
  Variant ReadScalar(Integer type);
  Int64 BytesLeft();
  // Element count of the bounds just read; EReadError unless count * minBytes bytes are left.
  Integer CheckedCount(Integer low, Integer high, Int64 minBytes);

  TStream* stream_;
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
// Reads a body from the stream's position; never raises. An unreadable body gives MsgId 5000 and the
// payload elements 19 "Fehler(V2S)" and 20 the reason.
TInternalMessage DecodeInternalMessage(TStream* stream);

}  // namespace qz
