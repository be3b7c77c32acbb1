// Fuzzes the string grid's .xlsx import: whatever is imported either fills the grid or raises the import's
// error. First byte 0: the rest is the file (the zip container); otherwise the rest is the package's parts,
// name NUL content NUL ..., stored uncompressed by the target, so that the XML readers see the mutations
// (the container's checksums would refuse them); then the first byte's low bit picks a sheet by name.
// Compound files go to the .xls library, which this target leaves out (see grid_import).
#include "grid/ExtStringGrid.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace qz;

namespace {

void WriteParts(const std::string& file, std::string_view rest) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return;
  while (!rest.empty()) {
    const std::string_view name = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    const std::string_view content = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(std::min(rest.size(), content.size() + 1));
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, std::string(name).c_str(), source, ZIP_FL_OVERWRITE);
    if (index >= 0) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    else zip_source_free(source);  // a name the archive refuses
  }
  if (zip_close(zip) != 0) zip_discard(zip);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = [] {
    char path[] = "/tmp/fuzz_grid_xlsx.XXXXXX";
    return std::string(mkdtemp(path)) + "/input.xlsx";
  }();
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] == 0) {
    if (rest.starts_with("\xD0\xCF\x11\xE0")) return 0;
    std::ofstream(file, std::ios::binary).write(rest.data(), static_cast<std::streamsize>(rest.size()));
  } else {
    std::remove(file.c_str());
    WriteParts(file, rest);
  }
  TOwned<TExtStringGrid> grid(new TExtStringGrid(nullptr));
  try {
    grid->ImportXLSSheet(file, data[0] & 1 ? "S" : "");
  } catch (const Exception&) {
  }
  std::remove(file.c_str());
  return 0;
}
