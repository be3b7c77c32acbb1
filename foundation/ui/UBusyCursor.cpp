/*
 * Draws animated busy cursors in memory, registers them with the screen, and copies a chosen
 * colour scheme file next to the program. A cursor is built from the inside out, frames first and
 * the RIFF wrapper last, then passes through a temporary file because it is loaded by path. The
 * cursorsRegistered flag makes registration happen on the first switch of the cursor and again
 * only after UnregisterBusyCursors. The scheme functions share one list layout, with the "no
 * scheme" entry first, and on failure they mostly do nothing.
 */
#include "foundation/ui/UBusyCursor.h"

#include "foundation/UFastIniFile.h"
#include "foundation/UFileUtils.h"
#include "foundation/Ustrutils.h"

#include "platform/classes/StringLists.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <numbers>

namespace qz {

namespace {

// ---- the cursor images --------------------------------------------------------------------------------

void PutLE(AnsiString& s, DWORD v, int bytes) {
  // Lowest byte first, whatever the machine's byte order: 40 in 4 bytes becomes 28 00 00 00 in
  // hex. The count must not exceed 4, the width of a DWORD.
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutChunk(AnsiString& s, const char* id, const AnsiString& data) {
  s.append(id, 4);
  PutLE(s, static_cast<DWORD>(data.size()), 4);
  s += data;
  // RIFF chunks start at even offsets. The padding byte is left out of this chunk's own size but
  // counts in the size of the chunk around it.
  if (data.size() % 2) s += '\0';
}

// One 32 x 32 cursor frame (a .cur file): a ring of eight dots, the brightest at `lead`, in `rgb`.
AnsiString SpinnerFrame(int lead, DWORD rgb) {
  constexpr int n = 32;
  AnsiString pixels, mask;
  for (int y = n - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < n; ++x) {
      DWORD argb = 0;
      for (int d = 0; d < 8; ++d) {
        const double a = d * std::numbers::pi / 4;
        const double cx = 16 + 10 * std::cos(a), cy = 16 + 10 * std::sin(a);
        // Each dot has radius 3 (9 is its square) and sits on a circle of radius 10. Neighbouring
        // centres are about 7.7 apart, so no pixel falls into two dots.
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9) {
          // Adding 8 keeps the remainder from going negative. The lead dot gets 255, the next 227,
          // the last 255-7*28=59; with lead 7, dot 0 gives (0-7+8)%8=1, so 227.
          const DWORD alpha = 255 - 28 * ((d - lead + 8) % 8);
          argb = (alpha << 24) | rgb;
        }
      }
      PutLE(pixels, argb, 4);
    }
  }
  // One bit per pixel makes 4 bytes per row, 128 in all. It stays zero because the alpha channel
  // carries the transparency.
  mask.assign(n * 4, '\0');
  AnsiString cur;
  PutLE(cur, 0, 2);
  PutLE(cur, 2, 2);  // cursor
  PutLE(cur, 1, 2);
  cur += static_cast<char>(n);
  cur += static_cast<char>(n);
  PutLE(cur, 0, 2);
  PutLE(cur, 16, 2);  // hot spot
  PutLE(cur, 16, 2);
  PutLE(cur, static_cast<DWORD>(40 + pixels.size() + mask.size()), 4);
  // The image data begins after the 6-byte file header and one 16-byte directory entry.
  PutLE(cur, 22, 4);
  PutLE(cur, 40, 4);  // bitmap header
  PutLE(cur, n, 4);
  // The height field counts the colour rows and the mask rows together, so it is 64 for a 32-pixel
  // cursor.
  PutLE(cur, 2 * n, 4);
  PutLE(cur, 1, 2);
  PutLE(cur, 32, 2);
  for (int i = 0; i < 6; ++i) PutLE(cur, 0, 4);
  return cur + pixels + mask;
}

// An animated cursor of eight frames shown 1/15 s each.
AnsiString SpinnerCursor(DWORD rgb) {
  constexpr int frames = 8;
  AnsiString header;
  // The 36 is the size of this header, and the 4 is the frame time in sixtieths of a second, so
  // one turn takes 8*4/60, about 0.53 s. The final 1 marks the frames as icon or cursor data.
  for (DWORD v : {36u, DWORD{frames}, DWORD{frames}, 0u, 0u, 0u, 0u, 4u, 1u}) PutLE(header, v, 4);
  AnsiString list = "fram";
  for (int f = 0; f < frames; ++f) PutChunk(list, "icon", SpinnerFrame(f, rgb));
  AnsiString body = "ACON";
  PutChunk(body, "anih", header);
  PutChunk(body, "LIST", list);
  AnsiString riff;
  PutChunk(riff, "RIFF", body);
  return riff;
}

// ---- registration -------------------------------------------------------------------------------------

bool cursorsRegistered = false;

const short busyCursorNumbers[] = {crCursorAjax01, crCursorAjax02, crCursorAjax03, crCursorAjax04};

// File names are appended directly to the result, so a folder passed in must end with a path
// separator.
AnsiString ProgramFolderOr(std::string_view folder) { return folder.empty() ? GetExeDir() : AnsiString(folder); }

}  // namespace

std::optional<AnsiString> FindAniCursorResource(std::string_view name) {
  static const std::pair<const char*, DWORD> resources[] = {
      {"crCursor_ajax01", 0x3060C0}, {"crCursor_ajax02", 0x30A030},
      {"crCursor_ajax03", 0x404040}, {"crCursor_ajax04", 0xC07020}};
  for (const auto& [resource, rgb] : resources)
    if (SameText(resource, name)) return SpinnerCursor(rgb);
  return std::nullopt;
}

void RegisterAniCursor(std::string_view resourceName, short cursorNumber) {
  try {
    const std::optional<AnsiString> data = FindAniCursorResource(resourceName);
    if (!data) return;
    TMemoryStream resource;
    resource.Write(data->data(), static_cast<Integer>(data->size()));
    resource.SetPosition(0);
    const AnsiString name = GetTempWorkDir("XCURSOR") + UIntToStr(NewGuidHash()) + ".ani";
    // Starts out as the intended name, so the deletion below has a valid path even if saving
    // fails. The inner catch lets that deletion run after an error.
    AnsiString written = name;
    try {
      SaveResourceWithRetry(resource, name, written);
      if (HCURSOR cursor = LoadCursorFromFile(written.c_str())) Screen->SetCursors(cursorNumber, cursor);
    } catch (const Exception&) {
    }
    DeleteFileIfExists(written);
  } catch (const Exception&) {
  }
}

void RegisterBusyCursors() {
  if (cursorsRegistered) return;
  // Set before loading, so a cursor that fails to load is not tried again at each switch.
  cursorsRegistered = true;
  const char* const names[] = {"crCursor_ajax01", "crCursor_ajax02", "crCursor_ajax03", "crCursor_ajax04"};
  for (int i = 0; i < 4; ++i) RegisterAniCursor(names[i], busyCursorNumbers[i]);
}

bool BusyCursorsRegistered() { return cursorsRegistered; }

void UnregisterBusyCursors() {
  if (!cursorsRegistered) return;
  for (short number : busyCursorNumbers) Screen->SetCursors(number, nullptr);
  cursorsRegistered = false;
}

void BusyCursorOn() {
  RegisterBusyCursors();
  Screen->SetCursor(crBusy);
}

void BusyCursorOff() {
  RegisterBusyCursors();
  // No nesting count is kept: one call ends any number of BusyCursorOn calls.
  Screen->SetCursor(crDefault);
}

// ---- colour schemes -----------------------------------------------------------------------------------

void ListColorSchemes(TStrings* list, std::string_view folder) {
  list->Add(NoColorScheme);
  try {
    TSearchRec rec;
    if (FindFirst(ProgramFolderOr(folder) + "COLORSHEMA*.DAT", faReadOnly | faArchive, rec) != 0) return;
    do {
      // Cuts 11 characters in front and 4 behind: "COLORSHEMA_Blau.DAT" has 19, so 4 are copied
      // from position 12, giving "Blau".
      list->Add(Copy(rec.Name, 12, static_cast<int>(rec.Name.size()) - 15));
    } while (FindNext(rec) == 0);
    FindClose(rec);
  } catch (const Exception&) {
  }
}

int SelectedColorSchemeIndex(TStrings* list, std::string_view folder) {
  TFastIniFile ini(ProgramFolderOr(folder) + "SHEMA.INI");
  const int index = list->IndexOf(ini.ReadString("ASHEMA", "VALUE", ""));
  // A missing or unknown choice falls back to index 0, where ListColorSchemes puts NoColorScheme
  // in a fresh list.
  return index < 0 ? 0 : index;
}

void InstallColorScheme(std::string_view sourceFolder, std::string_view targetFolder) {
  try {
    const AnsiString source = ProgramFolderOr(sourceFolder);
    TStringList schemes;
    ListColorSchemes(&schemes, source);
    const AnsiString entry = schemes[SelectedColorSchemeIndex(&schemes, source)];
    const AnsiString file = source + "COLORSHEMA_" + entry + ".DAT";
    // With no scheme chosen, entry is the NoColorScheme text, and the copy is skipped unless a
    // file of that name exists.
    if (entry.empty() || !FileExistsEx(file)) return;
    // The extension stays in the name: App.exe gets App.exe.SKM.
    CopyFileWithRetry(file, ProgramFolderOr(targetFolder) + ExtractFileName(ParamStr(0)) + ".SKM");
  } catch (const Exception&) {
  }
}

AnsiString HostFolder(std::string_view programFolder, std::string_view folderPart) {
  // For "C:\Host\Plugins\" and "Plugins\" the result is "C:\Host\". The part needs its trailing
  // separator removed along with it, and a part that does not occur leaves the program folder as
  // the source.
  return StringReplace(programFolder, NativePath(folderPart), "", rfReplaceAll | rfIgnoreCase);
}

void InstallColorSchemeFromHost(std::string_view folderPart) {
  const AnsiString program = GetExeDir();
  InstallColorScheme(HostFolder(program, folderPart), program);
}

}  // namespace qz
