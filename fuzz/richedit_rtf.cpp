// Fuzz target of the RTF reader: any input loads without crashing or hanging, and what the writer makes of
// the result reads back to the same characters.
#include "platform/richedit/Rtf.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  qz::ReadResult first = qz::ReadRtf(input, qz::CharFormat());
  std::string rtf = qz::WriteRtf(first.text, 0, first.text.Length());
  qz::ReadResult second = qz::ReadRtf(rtf, qz::CharFormat());
  if (second.text.Chars() != first.text.Chars()) std::abort();
  if (first.text.Length() > 0) {
    qz::RichText slice = first.text.Slice(first.text.Length() / 3, first.text.Length());
    first.text.Replace(0, first.text.Length() / 2, slice, false);
  }
  return 0;
}
