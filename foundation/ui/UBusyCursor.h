// The busy cursor (four animated cursors registered on first use) and the take-over of the host's
// colour scheme.
#pragma once

#include "platform/rtl/Types.h"

#include <optional>
#include <string_view>

namespace qz {

class TStrings;

inline constexpr short crCursorAjax01 = -4997;
inline constexpr short crCursorAjax02 = -4996;
inline constexpr short crCursorAjax03 = -4995;
inline constexpr short crCursorAjax04 = -4994;
inline constexpr short crBusy = crCursorAjax03;

// The animated-cursor resources "crCursor_ajax01" .. "crCursor_ajax04" (names compare without case).
std::optional<AnsiString> FindAniCursorResource(std::string_view name);

// Registers the four cursors once; failures leave a cursor number unregistered.
void RegisterBusyCursors();
bool BusyCursorsRegistered();
// Writes the resource to a temporary file, loads it as a cursor and gives it to the screen under the
// number; the file is deleted afterwards. Nothing raises.
void RegisterAniCursor(std::string_view resourceName, short cursorNumber);
// Gives the four cursor numbers the handle 0 (unit end).
void UnregisterBusyCursors();

// The screen cursor: the busy cursor, or the default one.
void BusyCursorOn();
void BusyCursorOff();

// Colour schemes: "COLORSHEMA_" + name + ".DAT" in the host's folder, chosen in "SHEMA.INI" [ASHEMA]
// VALUE. An empty folder means the program's folder. Nothing here raises.
inline const char* const NoColorScheme = "Kein Farbschema";
void ListColorSchemes(TStrings* list, std::string_view folder);
int SelectedColorSchemeIndex(TStrings* list, std::string_view folder);
// Copies the selected scheme file to target + the program file's name + ".SKM".
void InstallColorScheme(std::string_view sourceFolder, std::string_view targetFolder);
// The host's folder: the program folder with every occurrence of folderPart removed (without case).
AnsiString HostFolder(std::string_view programFolder, std::string_view folderPart);
void InstallColorSchemeFromHost(std::string_view folderPart);

}  // namespace qz
