// Fuzzes the string grid's CSV import: the bytes are the file; whatever is imported either fills the grid or
// raises the import's error. The .xls import has a target of its own (grid_xls.cpp).
#include "grid/ExtStringGrid.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = [] {
    char path[] = "/tmp/fuzz_grid_import.XXXXXX";
    return std::string(mkdtemp(path)) + "/input.csv";
  }();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  TOwned<TExtStringGrid> grid(new TExtStringGrid(nullptr));
  try {
    grid->LoadFromCSV(file);
  } catch (const Exception&) {
  }
  std::remove(file.c_str());
  return 0;
}
