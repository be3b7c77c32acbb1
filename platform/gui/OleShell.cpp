// Shell item identifier lists over the paths of the file system.
#include "platform/gui/Ole.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <QString>

namespace qz {

// Turns absolute slash-separated paths into item identifier lists and back. A list is a run of
// items, each a two-byte count that includes itself followed by one path component in UTF-8, and a
// zero count ends it. ParseDisplayName builds the list in CoTaskMemAlloc memory,
// SHGetPathFromIDListW joins one back into a path, and ILGetSize and ILClone step through it by
// its counts.
const TGUID IShellFolder::IID{0x000214E6, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

constexpr std::size_t MaxPathChars = 260;

class DesktopFolder final : public IShellFolder {
 public:
  HRESULT QueryInterface(const TGUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The one folder object is static, so references are not counted and releasing never destroys
  // it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // "/a/bc" becomes 3 0 'a', 4 0 'b' 'c', 0 0: nine bytes in all.
  HRESULT ParseDisplayName(HWND, void*, const char16_t* name, ULONG* eaten, Byte** pidl, ULONG*) override {
    if (!name || !pidl) return E_INVALIDARG;
    *pidl = nullptr;
    std::u16string path(name);
    if (path.empty() || path[0] != u'/') return E_INVALIDARG;
    std::string bytes;
    std::size_t at = 0;
    while (at < path.size()) {
      std::size_t end = path.find(u'/', at);
      if (end == std::u16string::npos) end = path.size();
      // Doubled and trailing slashes give empty components, which are skipped; "/" yields just the
      // terminator.
      if (end > at) {
        QByteArray part = QString::fromStdU16String(path.substr(at, end - at)).toUtf8();
        // The count includes its own two bytes, so 0xFFFD bytes of text give 0xFFFF, the most a
        // Word holds.
        if (part.size() > 0xFFFD) return E_INVALIDARG;
        Word count = static_cast<Word>(part.size() + 2);
        bytes.append(reinterpret_cast<const char*>(&count), 2);
        bytes.append(part.constData(), static_cast<std::size_t>(part.size()));
      }
      at = end + 1;
    }
    bytes.append(2, '\0');
    *pidl = static_cast<Byte*>(CoTaskMemAlloc(bytes.size()));
    std::memcpy(*pidl, bytes.data(), bytes.size());
    if (eaten) *eaten = static_cast<ULONG>(path.size());
    return S_OK;
  }
};

}  // namespace

void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* memory) { std::free(memory); }

UINT ILGetSize(const Byte* pidl) {
  if (!pidl) return 0;
  UINT size = 0;
  for (Word count; (count = static_cast<Word>(pidl[size] | (pidl[size + 1] << 8))) != 0;) size += count;
  return size + 2;
}

Byte* ILClone(const Byte* pidl) {
  if (!pidl) return nullptr;
  UINT size = ILGetSize(pidl);
  auto* copy = static_cast<Byte*>(CoTaskMemAlloc(size));
  std::memcpy(copy, pidl, size);
  return copy;
}

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  static DesktopFolder desktop;
  if (!folder) return E_INVALIDARG;
  *folder = &desktop;
  return S_OK;
}

BOOL SHGetPathFromIDListW(const Byte* pidl, char16_t* path) {
  if (!pidl || !path) return FALSE;
  std::u16string joined;
  for (std::size_t at = 0;;) {
    Word count = static_cast<Word>(pidl[at] | (pidl[at + 1] << 8));
    if (count == 0) break;
    // A count of 1 cannot cover its own field and would make the text length negative.
    if (count < 2) return FALSE;
    joined += u'/';
    joined += QString::fromUtf8(reinterpret_cast<const char*>(pidl + at + 2), count - 2).toStdU16String();
    at += count;
  }
  if (joined.empty()) joined = u"/";
  // The caller's buffer must hold 260 units: at most 259 of path plus the terminator.
  if (joined.size() >= MaxPathChars) return FALSE;
  std::memcpy(path, joined.c_str(), (joined.size() + 1) * 2);
  return TRUE;
}

}  // namespace qz
