// Fuzzes the compound-file reader under the string grid's .xls import: the bytes are the file, whose
// workbook stream is looked up by both its names; a broken file raises the reader's error, nothing else.
#include "grid/CompoundFile.h"

#include <cstdint>
#include <string>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const TCompoundFile file(std::string(reinterpret_cast<const char*>(data), size));
    std::string stream;
    file.ReadStream(u"Workbook", stream);
    file.ReadStream(u"Book", stream);
  } catch (const ECompoundFileError&) {
  }
  return 0;
}
