// Fuzzes the compound-file reader under the string grid's .xls import: the bytes are the file, whose
// workbook stream is looked up by both its names; a broken file raises the reader's error, nothing else.
#include "grid/CompoundFile.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TCompoundFile file(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string_view stream;
    std::string storage;
    file.ReadStream(u"Workbook", stream, storage);
    file.ReadStream(u"Book", stream, storage);
  } catch (const ECompoundFileError&) {
  }
  return 0;
}
