// Fuzzes the string grid's .xls import: the bytes are the workbook, read with and without a sheet name;
// whatever is imported either fills the grid or raises the import's error.
#include "grid/ExtStringGrid.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = [] {
    char path[] = "/tmp/fuzz_grid_xls.XXXXXX";
    return std::string(mkdtemp(path)) + "/input.xls";
  }();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  TOwned<TExtStringGrid> grid(new TExtStringGrid(nullptr));
  for (const char* sheet : {"", "Preise"}) {
    try {
      grid->ImportXLSSheet(file, sheet);
    } catch (const Exception&) {
    }
  }
  std::remove(file.c_str());
  return 0;
}
