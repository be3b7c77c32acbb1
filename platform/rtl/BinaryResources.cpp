/*
 * Stores copies of resource bytes in one shared map, keyed by upper-cased name, and hands out
 * pointers into it.
 */
#include "platform/rtl/BinaryResources.h"

#include "platform/rtl/StrUtils.h"

#include <map>

namespace qz {

namespace {

// Built on first call, so registrations during static initialization find it ready.
std::map<AnsiString, AnsiString>& Registry() {
  static std::map<AnsiString, AnsiString> registry;
  return registry;
}

}  // namespace

bool RegisterBinaryResource(std::string_view name, const unsigned char* data, std::size_t size) {
  Registry()[UpperCase(name)] = AnsiString(reinterpret_cast<const char*>(data), size);
  return true;
}

const AnsiString* FindBinaryResource(std::string_view name) {
  auto it = Registry().find(UpperCase(name));
  return it == Registry().end() ? nullptr : &it->second;
}

}  // namespace qz
