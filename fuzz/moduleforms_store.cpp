// Fuzzes the reader of the remembered article list: the bytes are the list file, loaded, saved and loaded
// again; the second load must give as many items as the first.
#include "module/forms/core/UBaseStore.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qz;

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char path[] = "/tmp/fuzz_moduleforms_store.XXXXXX";
  folder = std::string(mkdtemp(path)) + "/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TOwned<TBaseStore> store(new TBaseStore(folder));
  std::ofstream(std::string(store->FileName()), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  store->Load();
  const Integer count = store->Count();
  store->Save();
  store->Load();
  if (store->Count() != count) std::abort();
  store->DeleteStore();
  return 0;
}
