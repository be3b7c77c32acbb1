/*
 * Finds the icon index for a path by asking ShellFileIcon for its kind and looking that kind up in
 * a process-wide map. A new kind gets its icon added to the small and the large list together, so
 * one index serves both.
 */
#include "platform/controls/ShellAPI.h"

#include "platform/gui/ShellIcons.h"
#include "platform/rtl/Cp1252.h"

#include <map>
#include <sys/stat.h>

namespace qz {

namespace {

struct SystemImageLists {
  SystemImageLists() {
    large.SetWidth(32);
    large.SetHeight(32);
  }
  TImageList small{nullptr}, large{nullptr};
  std::map<AnsiString, int> indexOfKind;
};

// Built on the first call and shared by all later ones.
SystemImageLists& Lists() {
  static SystemImageLists lists;
  return lists;
}

// The icon as an image of its list, its transparent pixels left out.
void AddIcon(TImageList& list, const PixelBuffer& icon) {
  constexpr std::uint32_t Key = 0xFFFF00FF;  // magenta, as the list's mask colour
  PixelBuffer opaque = icon;
  for (std::uint32_t& px : opaque.pixels) {
    // Pixels less than half opaque become the mask colour, the rest fully opaque: 0x40123456 turns
    // into the key, 0x90123456 into 0xFF123456.
    if ((px >> 24) < 0x80) px = Key;
    px |= 0xFF000000;
  }
  opaque.hasAlpha = false;
  TBitmap bitmap;
  bitmap.FromPixels(opaque);
  list.AddMasked(&bitmap, clFuchsia);
}

}  // namespace

TImageList* SystemImageList(bool small) { return small ? &Lists().small : &Lists().large; }

std::uintptr_t SHGetFileInfo(const AnsiString& path, DWORD fileAttributes, SHFILEINFO* info, UINT infoSize,
                             UINT flags) {
  if (!info || infoSize < sizeof(SHFILEINFO) || !(flags & SHGFI_SYSICONINDEX)) return 0;
  const bool byName = (flags & SHGFI_USEFILEATTRIBUTES) != 0;
  struct stat st {};
  if (!byName && stat(AnsiToUtf8(path).c_str(), &st) != 0) return 0;
  const bool folder = byName ? (fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : S_ISDIR(st.st_mode);
  SystemImageLists& lists = Lists();
  ShellIcon small = ShellFileIcon(path, byName, folder, lists.small.Width());
  // The count before adding is the index the new icon will get, which holds only while both lists
  // grow in step.
  auto [at, added] = lists.indexOfKind.try_emplace(small.kind, lists.small.Count());
  if (added) {
    AddIcon(lists.small, small.pixels);
    AddIcon(lists.large, ShellFileIcon(path, byName, folder, lists.large.Width()).pixels);
  }
  info->iIcon = at->second;
  return reinterpret_cast<std::uintptr_t>(SystemImageList(flags & SHGFI_SMALLICON));
}

}  // namespace qz
