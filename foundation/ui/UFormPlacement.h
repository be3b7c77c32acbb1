// Multi-monitor placement of forms and their remembered size and position in "UserMode.INI" [MODE].
// Coordinates are screen pixels of the virtual desktop.
#pragma once

#include "platform/gui/WinTypes.h"
#include "platform/rtl/Types.h"

#include <string_view>
#include <vector>

namespace qz {

class TCustomForm;

struct TMonitorData {
  HMONITOR Handle = nullptr;
  RECT Bounds;
  RECT WorkArea;  // the bounds less task bars
  bool Primary = false;
};

// What placement asks of the screen and the window manager.
class TScreenInfo {
 public:
  virtual ~TScreenInfo() = default;
  virtual std::vector<TMonitorData> Monitors() = 0;  // in the screen's order
  virtual RECT DesktopWorkArea() = 0;                // the primary monitor's work area
  virtual int NearestMonitor(const RECT& rect) = 0;  // index of the monitor nearest to rect
  virtual SIZE EdgeSize() = 0;                       // the 3D edge widths
  // The bounds of the screen's active form and of the application's main form; false when there is none.
  virtual bool ActiveFormBounds(RECT& bounds) = 0;
  virtual bool MainFormBounds(RECT& bounds) = 0;
};

// The window manager's answers (the default); tests install their own.
TScreenInfo& ScreenInfo();
void SetScreenInfo(TScreenInfo* info);  // null restores the default

// The parts of a form that placement reads and sets.
struct TPlacementForm {
  AnsiString Name;
  Integer Left = 0, Top = 0, Width = 0, Height = 0;
  bool Borderless = false;    // border style bsNone
  bool ScreenCenter = false;  // position poScreenCenter; placement turns it into poDesigned
  bool Maximized = false;     // window state wsMaximized
  Integer MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;  // size constraints, 0 = none

  RECT Bounds() const { return RECT{Left, Top, Left + Width, Top + Height}; }
};

// A form's placement parts, and setting them back (bounds; poScreenCenter becomes poDesigned when
// placement turned it off).
TPlacementForm PlacementOf(TCustomForm* form);
void ApplyPlacement(TCustomForm* form, const TPlacementForm& placement);

// ---- monitors -----------------------------------------------------------------------------------------

void SetPreferredMonitor(Integer index);
Integer PreferredMonitor();      // -1: none
Integer LastPreferredMonitor();  // the last index other than -1 that was set

RECT MonitorBounds(Integer index);
// The rectangles intersect by more than half of rect's width and more than half its height.
bool MostlyOnMonitor(const RECT& monitorRect, const RECT& rect);
// The monitor nearest to (left + 1, top + 1) has a work area other than its bounds.
bool HasTaskbarArea(const RECT& monitorRect);
Integer PrimaryMonitor();
// The preferred monitor when valid, else the one mostly holding the active (or main) form, else the
// active form's monitor, else the primary one.
Integer ChooseMonitor(bool& hasTaskbar);

// Placement arithmetic.
void CenterOnWorkArea(TPlacementForm& form);
void PlaceFormOnMonitor(TPlacementForm& form, bool force);
void MoveFormOntoMonitor(TPlacementForm& form, Integer monitor);
// value less the left (top) edge of the first monitor from 1 on that mostly holds the form.
Integer MonitorRelative(const TPlacementForm& form, Integer value, bool horizontal);

// The same on a form. A visible form is moved with its drawing switched off and is drawn anew (with its
// children and frame) afterwards.
void CenterOnWorkArea(TCustomForm* form);
void PlaceFormOnMonitor(TCustomForm* form, bool force);
void MoveFormOntoMonitor(TCustomForm* form, Integer monitor);
Integer MonitorRelative(TCustomForm* form, Integer value, bool horizontal);

// ---- the placement file -------------------------------------------------------------------------------

// folder (empty: the program's folder) + "UserMode.INI".
AnsiString PlacementFileName(std::string_view folder);
// The default for an empty, missing or non-numeric key and on any failure.
Integer ReadModeInteger(std::string_view key, Integer def, std::string_view folder);
// Failures are swallowed; an empty key does nothing.
void WriteModeInteger(std::string_view key, Integer value, std::string_view folder);

enum TPlacementMode : Integer { pmCenter = 0, pmTopLeft = 1, pmTopRight = 2, pmBottomRight = 3, pmSizeOnly = 4 };

// Restores size and position (name empty: the form's name) and places the form on its monitor;
// returns the stored ".Add0" value, defaultAdd0 when there is none.
Integer RestoreFormPlacement(TPlacementForm& form, std::string_view folder, std::string_view name,
                             Integer defaultAdd0, Integer mode);
// Stores size and position relative to the form's monitor; add0 -1 is not stored.
void SaveFormPlacement(const TPlacementForm& form, std::string_view folder, std::string_view name, Integer add0,
                       bool cascade);
Integer RestoreFormPlacement(TCustomForm* form, std::string_view folder, std::string_view name, Integer defaultAdd0,
                             Integer mode);
void SaveFormPlacement(TCustomForm* form, std::string_view folder, std::string_view name, Integer add0, bool cascade);

}  // namespace qz
