// Fuzzes the string grid's file imports: the first byte picks the .xls workbook reader or the CSV reader, the
// rest is the file. Whatever is imported either fills the grid or raises the import's error.
#include "grid/ExtStringGrid.h"

#include "platform/classes/Streams.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = [] {
    char path[] = "/tmp/fuzz_grid_import.XXXXXX";
    return std::string(mkdtemp(path));
  }();
  if (size == 0) return 0;
  const bool xls = (data[0] & 1) != 0;
  const std::string file = folder + (xls ? "/input.xls" : "/input.csv");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  TOwned<TExtStringGrid> grid(new TExtStringGrid(nullptr));
  try {
    if (xls) grid->ImportXLS(file);
    else grid->LoadFromCSV(file);
  } catch (const Exception&) {
  }
  std::remove(file.c_str());
  return 0;
}
