/*
 * Hands out numbers for clipboard format names and turns the numbers back into names. One
 * process-wide table under a mutex keeps the names in order of registration, plus a map from the
 * upper-cased name to its number. Entries are not removed, so a number stays valid until the
 * process ends.
 */
#include "platform/os/ClipboardFormats.h"

#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qz {

namespace {

constexpr UINT FirstRegisteredFormat = 0xC000;
constexpr std::size_t MaxNameLength = 255;

struct Registry {
  std::mutex lock;
  std::vector<AnsiString> names;                 // by format - FirstRegisteredFormat
  std::unordered_map<AnsiString, UINT> byKey;    // upper-cased name -> format
};

Registry& Formats() {
  // Never deleted, so it can still be used while other static objects are destroyed at exit.
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

UINT RegisterClipboardFormat(LPCSTR formatName) {
  std::size_t length = formatName ? std::strlen(formatName) : 0;
  if (length == 0 || length > MaxNameLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  AnsiString key = AnsiUpperCase(formatName);
  auto& registry = Formats();
  std::lock_guard guard(registry.lock);
  if (auto it = registry.byKey.find(key); it != registry.byKey.end()) return it->second;
  // 0x10000 - 0xC000 leaves room for 16,384 names; the last one gets 0xFFFF.
  if (registry.names.size() >= 0x10000 - FirstRegisteredFormat) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The number follows from the position in names: the third name gets 0xC002.
  UINT format = FirstRegisteredFormat + static_cast<UINT>(registry.names.size());
  registry.names.emplace_back(formatName);
  registry.byKey.emplace(std::move(key), format);
  return format;
}

AnsiString ClipboardFormatName(UINT format) {
  auto& registry = Formats();
  std::lock_guard guard(registry.lock);
  // The first test must come first: for a smaller number the unsigned subtraction would wrap.
  if (format < FirstRegisteredFormat || format - FirstRegisteredFormat >= registry.names.size()) return {};
  return registry.names[format - FirstRegisteredFormat];
}

int GetClipboardFormatName(UINT format, LPSTR formatName, int maxCount) {
  AnsiString name = ClipboardFormatName(format);
  if (name.empty() || !formatName || maxCount <= 0) {
    SetLastError(name.empty() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One place is kept for the zero: with maxCount 5, "Rich Text" is cut to "Rich" and 4 is
  // returned.
  std::size_t length = std::min(name.size(), static_cast<std::size_t>(maxCount - 1));
  std::memcpy(formatName, name.data(), length);
  formatName[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace qz
