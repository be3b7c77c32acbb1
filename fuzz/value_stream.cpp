// Fuzzes the value stream's reader: the first byte picks the reads, the rest is the stream. Every
// failure must be a read error; whatever is read is written again.
#include "foundation/UCompatibleReaderWriter.h"

#include <cstdint>
#include <string_view>

using namespace qz;

namespace {

void ReadOne(TXReader& r, TXWriter& w, int kind) {
  switch (kind) {
    case 0: w.WriteString(r.ReadString()); break;
    case 1: w.WriteString(WideToAnsi(r.ReadWideString())); break;
    case 2: w.WriteInteger(r.ReadInteger()); break;
    case 3: w.WriteFloat(r.ReadFloat()); break;
    case 4: w.WriteBoolean(r.ReadBoolean()); break;
    case 5: r.ReadInt64(); break;
    case 6: r.CheckValue(vaList); break;
    default: r.SkipValue(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TStringStream input(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  TStringStream output;
  int kinds = data[0];
  try {
    TXReader r(&input, 64);
    TXWriter w(&output, 64);
    for (int i = 0; i < 64; ++i) ReadOne(r, w, (kinds + i) % 8);
  } catch (const EReadError&) {
  }
  return 0;
}
