/*
 * Splits a CF_HDROP block into UTF-16 file names, and converts a single name to Windows-1252 where
 * that loses nothing. DropFileList walks the list behind the header by byte offsets.
 * DroppedFileName tests its conversion by converting back, and on a mismatch reports the name in
 * the escaped form that ShownName makes. The functions share no state.
 */
#include "platform/gui/DropFileList.h"

#include "platform/classes/Components.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <cstdio>
#include <cstring>

namespace qz {

namespace {

// The name with each character that has no Windows-1252 form written as <U+XXXX>.
AnsiString ShownName(std::u16string_view sysName) {
  AnsiString shown;
  for (std::size_t i = 0; i < sysName.size(); ++i) {
    std::size_t length = 1;
    if (sysName[i] >= 0xD800 && sysName[i] < 0xDC00 && i + 1 < sysName.size() && sysName[i + 1] >= 0xDC00 &&
        sysName[i + 1] < 0xE000)
      length = 2;
    const std::u16string_view one = sysName.substr(i, length);
    const AnsiString ansi = WideToAnsi(one);
    if (AnsiToWide(ansi) == one) {
      shown += ansi;
    } else {
      // Joins a surrogate pair into one code point: D83D DE00 gives 10000 + (3D << 10) + 200 =
      // 1F600 in hex, shown as <U+1F600>.
      const unsigned code = length == 2 ? 0x10000 + ((one[0] - 0xD800u) << 10) + (one[1] - 0xDC00u) : one[0];
      char text[16];
      std::snprintf(text, sizeof text, "<U+%04X>", code);
      shown += text;
    }
    i += length - 1;
  }
  return shown;
}

}  // namespace

std::vector<WideString> DropFileList(std::string_view block) {
  std::vector<WideString> names;
  DROPFILES header;
  if (block.size() < sizeof header) return names;
  std::memcpy(&header, block.data(), sizeof header);
  const std::size_t unit = header.fWide ? 2 : 1;
  auto unitAt = [&](std::size_t i) {
    return unit == 2 ? static_cast<char16_t>(static_cast<unsigned char>(block[i]) | static_cast<unsigned char>(block[i + 1]) << 8)
                     : static_cast<char16_t>(static_cast<unsigned char>(block[i]));
  };
  // pFiles counts bytes from the start of the block. Each pass needs a whole unit inside the
  // block, since unitAt checks no bounds; an offset past the end yields no names.
  for (std::size_t at = header.pFiles; at + unit <= block.size();) {
    std::size_t end = at;
    while (end + unit <= block.size() && unitAt(end)) end += unit;
    if (end == at || end + unit > block.size()) break;  // the closing empty name, or a name the block cuts
    const std::string_view bytes = block.substr(at, end - at);
    if (unit == 1) {
      names.push_back(AnsiToWide(bytes));
    } else {
      WideString name;
      for (std::size_t i = at; i < end; i += 2) name += unitAt(i);
      names.push_back(std::move(name));
    }
    at = end + unit;
  }
  return names;
}

bool DroppedFileName(std::u16string_view sysName, AnsiString& name) {
  name = WideToAnsi(sysName);
  if (AnsiToWide(name) == sysName) return true;
  // Thrown and caught on the spot, so that the handler, which is passed nullptr, runs while this
  // exception is the current one.
  try {
    throw EFOpenError(Format("Datei %s kann nicht geöffnet werden. Ihr Name hat ein Zeichen, das Windows-1252 nicht kennt"_a,
                             {ShownName(sysName)}));
  } catch (const Exception&) {
    if (ApplicationHandleException) ApplicationHandleException(nullptr);
  }
  name.clear();
  return false;
}

}  // namespace qz
