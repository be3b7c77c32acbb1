// Fuzzes the host link's decoders of what comes through the pipe: the first byte picks a whole frame (the
// header, then the back data of its body) or an internal message alone; the rest is the bytes read.
#include "module/hostlink/UClientPipeConnect.h"
#include "module/hostlink/UInternalMessage.h"

#include "platform/classes/Streams.h"

#include <cstdint>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TMemoryStream stream;
  stream.WriteBuffer(data + 1, static_cast<Integer>(size - 1));
  stream.SetPosition(0);
  if (data[0] & 1) {
    TPipeFrameHeader header;
    if (ReadFrameHeader(&stream, header)) DecodeBackData(&stream);
  } else {
    const TInternalMessage message = DecodeInternalMessage(&stream);
    TMemoryStream out;
    EncodeInternalMessage(message, &out);  // what was decoded must encode
  }
  return 0;
}
