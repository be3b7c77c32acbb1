/*
 * Computes where forms go on a desktop of several monitors and keeps their size and position in an
 * INI file between runs. The arithmetic works on TPlacementForm, a plain copy of a form's
 * properties. The TCustomForm overloads take that copy with PlacementOf, run the same arithmetic
 * and write it back with ApplyPlacement. Questions about monitors and work areas go through
 * ScreenInfo(), which can be replaced, and ChooseMonitor also uses the preferred monitor kept here
 * as shared state. Saving makes positions relative to the form's monitor, and restoring shifts
 * them onto the monitor chosen at that time.
 */
#include "foundation/ui/UFormPlacement.h"

#include "foundation/UFastIniFile.h"
#include "foundation/UFileUtils.h"

#include "platform/controls/Forms.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cstdlib>

namespace qz {

namespace {

// Asks the window manager afresh on each call and caches nothing, so a monitor that is plugged in
// or removed shows up at the next question.
class TSystemScreenInfo : public TScreenInfo {
 public:
  std::vector<TMonitorData> Monitors() override {
    std::vector<TMonitorData> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &Collect, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
  }
  RECT DesktopWorkArea() override {
    RECT r{};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0);
    return r;
  }
  // Windows answers with a handle, which is turned into an index by searching a new enumeration.
  // The index therefore fits only a list in the same order as Monitors(). A handle that is not
  // found gives 0.
  int NearestMonitor(const RECT& rect) override {
    const HMONITOR nearest = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    const std::vector<TMonitorData> monitors = Monitors();
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (monitors[i].Handle == nearest) return static_cast<int>(i);
    return 0;
  }
  SIZE EdgeSize() override { return SIZE{GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)}; }
  bool ActiveFormBounds(RECT& bounds) override { return BoundsOf(Screen->ActiveForm(), bounds); }
  bool MainFormBounds(RECT& bounds) override { return BoundsOf(Application->MainForm(), bounds); }

 private:
  // Leaves bounds untouched when there is no form, so a caller must look at the result before
  // using them.
  static bool BoundsOf(TCustomForm* form, RECT& bounds) {
    if (form) bounds = form->BoundsRect();
    return form != nullptr;
  }
  // Callback of EnumDisplayMonitors; data carries the address of the vector that Monitors() fills.
  static BOOL Collect(HMONITOR monitor, HDC, RECT*, LPARAM data) {
    MONITORINFO info;
    if (GetMonitorInfo(monitor, &info))
      reinterpret_cast<std::vector<TMonitorData>*>(data)->push_back(
          TMonitorData{monitor, info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    // TRUE keeps the enumeration going, so a monitor whose data can't be read is left out without
    // losing those after it.
    return TRUE;
  }
};

// Not owned: whoever sets a replacement keeps it alive until it is taken out again.
TScreenInfo* screenInfo = nullptr;
Integer preferredMonitor = -1;
Integer lastPreferredMonitor = -1;

const char* const kModeSection = "MODE";

// Rejects the "none" value -1 as well as an index past the current monitor list, which happens
// when a remembered monitor is no longer connected.
bool ValidMonitor(Integer index, std::size_t count) {
  return index >= 0 && index <= 255 && static_cast<std::size_t>(index) < count;
}

// Moves the edges into the area: right edge first, then left (the top-left corner stays visible).
void ClampInto(TPlacementForm& form, const RECT& area) {
  // In an area from 0 to 1920, a form 2000 wide at left 100 ends at 2100 and is moved to -80; the
  // next test then brings it to 0, and the excess hangs over on the right.
  if (form.Left + form.Width > area.right) form.Left = area.right - form.Width;
  if (form.Left < area.left) form.Left = area.left;
  if (form.Top + form.Height > area.bottom) form.Top = area.bottom - form.Height;
  if (form.Top < area.top) form.Top = area.top;
}

// A limit of 0 means no limit: with minimum 300 and maximum 0, 200 becomes 300 while 5000 stays.
// The minimum is tested first and wins if the two contradict each other for a small value.
Integer Constrained(Integer value, Integer minimum, Integer maximum) {
  if (minimum != 0 && value < minimum) return minimum;
  if (maximum != 0 && value > maximum) return maximum;
  return value;
}

AnsiString PlacementName(const TPlacementForm& form, std::string_view name) {
  return name.empty() ? form.Name : AnsiString(name);
}

// Switches a visible form's drawing off for the scope and draws it anew, frame and children included.
class TRedrawLock {
 public:
  // handle_ stays null for an inactive lock, a hidden form or one without a window yet, and the
  // destructor then does nothing.
  TRedrawLock(TCustomForm* form, bool active)
      : handle_(active && form->Visible() && form->HandleAllocated() ? form->Handle() : nullptr) {
    if (handle_) SendMessage(handle_, WM_SETREDRAW, FALSE, 0);
  }
  ~TRedrawLock() {
    if (!handle_) return;
    // Turning drawing back on does not repaint what changed meanwhile, so the whole window is
    // invalidated right after it.
    SendMessage(handle_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  // A copy would switch drawing on again while the first lock is still meant to hold it off.
  TRedrawLock(const TRedrawLock&) = delete;
  TRedrawLock& operator=(const TRedrawLock&) = delete;

 private:
  HWND handle_;
};

}  // namespace

TPlacementForm PlacementOf(TCustomForm* form) {
  TPlacementForm p;
  p.Name = form->Name();
  p.Left = form->Left();
  p.Top = form->Top();
  p.Width = form->Width();
  p.Height = form->Height();
  p.Borderless = form->BorderStyle() == bsNone;
  p.ScreenCenter = form->Position() == poScreenCenter;
  p.Maximized = form->WindowState() == wsMaximized;
  p.MinWidth = form->Constraints()->MinWidth();
  p.MinHeight = form->Constraints()->MinHeight();
  p.MaxWidth = form->Constraints()->MaxWidth();
  p.MaxHeight = form->Constraints()->MaxHeight();
  return p;
}

void ApplyPlacement(TCustomForm* form, const TPlacementForm& placement) {
  // A placement that still has ScreenCenter set leaves the form's Position alone. One whose flag
  // was cleared has computed its own coordinates, and poScreenCenter would centre the form over
  // them when it is shown.
  if (!placement.ScreenCenter && form->Position() == poScreenCenter) form->SetPosition(poDesigned);
  form->SetBounds(placement.Left, placement.Top, placement.Width, placement.Height);
}

TScreenInfo& ScreenInfo() {
  static TSystemScreenInfo system;
  return screenInfo ? *screenInfo : system;
}

void SetScreenInfo(TScreenInfo* info) { screenInfo = info; }

// ---- monitors -----------------------------------------------------------------------------------------

void SetPreferredMonitor(Integer index) {
  // The index is not checked here; ChooseMonitor checks it at each use, since the monitors may
  // change in between. After setting 2 and then -1, the preferred monitor is -1 and the last one
  // is still 2.
  preferredMonitor = index;
  if (index != -1) lastPreferredMonitor = index;
}

Integer PreferredMonitor() { return preferredMonitor; }
Integer LastPreferredMonitor() { return lastPreferredMonitor; }

// An index that is not valid gives an empty rectangle of zeros.
RECT MonitorBounds(Integer index) {
  const std::vector<TMonitorData> monitors = ScreenInfo().Monitors();
  return ValidMonitor(index, monitors.size()) ? monitors[index].Bounds : RECT{};
}

bool MostlyOnMonitor(const RECT& monitorRect, const RECT& rect) {
  const RECT i{std::max(monitorRect.left, rect.left), std::max(monitorRect.top, rect.top),
               std::min(monitorRect.right, rect.right), std::min(monitorRect.bottom, rect.bottom)};
  // Without this test, rectangles that lie apart would give negative extents, which abs below
  // would turn into a seeming overlap.
  if (i.left >= i.right || i.top >= i.bottom) return false;
  // More than half is strict: a form 800 wide needs over 400 pixels on the monitor. One lying
  // exactly half on each of two side-by-side monitors is mostly on neither, and callers need a
  // fallback for that.
  return std::abs(i.right - i.left) > std::abs(rect.right - rect.left) / 2 &&
         std::abs(i.bottom - i.top) > std::abs(rect.bottom - rect.top) / 2;
}

bool HasTaskbarArea(const RECT& monitorRect) {
  const std::vector<TMonitorData> monitors = ScreenInfo().Monitors();
  if (monitors.empty()) return false;
  // A rectangle of one pixel just inside the top-left corner, so that a neighbour sharing the edge
  // is not taken for the nearest monitor.
  const RECT point{monitorRect.left + 1, monitorRect.top + 1, monitorRect.left + 2, monitorRect.top + 2};
  const TMonitorData& m = monitors[ScreenInfo().NearestMonitor(point)];
  return m.WorkArea != m.Bounds;
}

Integer PrimaryMonitor() {
  const std::vector<TMonitorData> monitors = ScreenInfo().Monitors();
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i].Primary) return static_cast<Integer>(i);
  // Index 0 is also returned for an empty list, so the result still has to be checked against the
  // list before it is used as an index.
  return 0;
}

Integer ChooseMonitor(bool& hasTaskbar) {
  TScreenInfo& screen = ScreenInfo();
  const std::vector<TMonitorData> monitors = screen.Monitors();
  hasTaskbar = true;
  // An explicit preference wins over the place of any form, but only while that monitor exists.
  if (ValidMonitor(preferredMonitor, monitors.size())) {
    hasTaskbar = HasTaskbarArea(monitors[preferredMonitor].Bounds);
    return preferredMonitor;
  }
  RECT active{}, form{};
  const bool hasActive = screen.ActiveFormBounds(active);
  // The main form counts only when no form is active; an active form that straddles monitors does
  // not fall back to it.
  const bool hasForm = hasActive ? (form = active, true) : screen.MainFormBounds(form);
  if (hasForm)
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (MostlyOnMonitor(monitors[i].Bounds, form)) {
        hasTaskbar = HasTaskbarArea(monitors[i].Bounds);
        return static_cast<Integer>(i);
      }
  // Reached when no form exists or it is mostly on no monitor. hasTaskbar keeps the true set at
  // the start, as no particular monitor was examined.
  return hasActive ? screen.NearestMonitor(active) : PrimaryMonitor();
}

void CenterOnWorkArea(TPlacementForm& form) {
  const RECT w = ScreenInfo().DesktopWorkArea();
  form.Left = w.right / 2 - form.Width / 2;
  form.Top = w.bottom / 2 - form.Height / 2;
}

void PlaceFormOnMonitor(TPlacementForm& form, bool force) {
  // Borderless forms, such as full-screen ones, keep their place unless the caller forces it.
  if (!force && form.Borderless) return;
  const std::vector<TMonitorData> monitors = ScreenInfo().Monitors();
  bool hasTaskbar;
  const Integer chosen = ChooseMonitor(hasTaskbar);
  if (!ValidMonitor(chosen, monitors.size())) return;
  const RECT work = monitors[chosen].WorkArea;
  // A centred form has no position worth keeping, so it is computed from the work area alone: with
  // an area from 1920 to 3840 and a width of 800, left is 1920 + 960 - 400 = 2480. Clearing the
  // flag makes ApplyPlacement keep this result.
  if (form.ScreenCenter) {
    form.ScreenCenter = false;
    form.Left = work.left + (work.right - work.left) / 2 - form.Width / 2;
    form.Top = work.top + (work.bottom - work.top) / 2 - form.Height / 2;
    return;
  }
  // The form's centre pixel decides which monitor it is on now, whatever its edges overlap.
  const RECT centre{form.Left + form.Width / 2, form.Top + form.Height / 2, form.Left + form.Width / 2 + 1,
                    form.Top + form.Height / 2 + 1};
  const RECT nearWork = monitors[ScreenInfo().NearestMonitor(centre)].WorkArea;
  // Keeps the offset within the work area while changing monitors: left 100 on an area starting at
  // 0 becomes 2020 on one starting at 1920. A form already on the chosen monitor is only clamped.
  if (nearWork != work) {
    form.Left += work.left - nearWork.left;
    form.Top += work.top - nearWork.top;
  }
  ClampInto(form, work);
}

void MoveFormOntoMonitor(TPlacementForm& form, Integer monitor) {
  const RECT m = MonitorBounds(monitor);
  const bool hasTaskbar = HasTaskbarArea(m);
  Integer x = form.Left, y = form.Top;
  if (form.Left + form.Width > m.right || form.Left < m.left) x = form.Left + m.left;
  x = std::max(x, m.left);
  if (form.Top + form.Height > m.bottom) y = m.bottom - form.Height;
  if (form.Top < m.top) y = m.top;

  const RECT w = ScreenInfo().DesktopWorkArea();
  if (form.ScreenCenter) {
    form.ScreenCenter = false;
    const RECT area = hasTaskbar ? w : m;
    x = area.left + (area.right - area.left - form.Width) / 2;
    y = area.top + (area.bottom - area.top - form.Height) / 2;
    if (y + form.Height > area.bottom) form.Height = area.bottom - y;
    if (x + form.Width > area.right) form.Width = area.right - x;
  } else if (hasTaskbar) {
    x = std::max(x, w.left);
    y = std::max(y, 0);
    if (x + form.Width > w.right) x = std::max(0, w.right - form.Width);
    if (y + form.Height > w.bottom) y = std::max(0, w.bottom - form.Height);
  }
  // Written last, because the tests above compare against the position the form came with.
  form.Left = x;
  form.Top = y;
}

Integer MonitorRelative(const TPlacementForm& form, Integer value, bool horizontal) {
  const std::vector<TMonitorData> monitors = ScreenInfo().Monitors();
  // Monitor 0 is left out, so a form there, or mostly on no monitor, keeps its absolute
  // coordinates. On a monitor starting at 1920, a left edge of 2000 becomes 80.
  for (std::size_t i = 1; i < monitors.size(); ++i)
    if (MostlyOnMonitor(monitors[i].Bounds, form.Bounds()))
      return value - (horizontal ? monitors[i].Bounds.left : monitors[i].Bounds.top);
  return value;
}

void CenterOnWorkArea(TCustomForm* form) {
  TPlacementForm p = PlacementOf(form);
  CenterOnWorkArea(p);
  ApplyPlacement(form, p);
}

void PlaceFormOnMonitor(TCustomForm* form, bool force) {
  TPlacementForm p = PlacementOf(form);
  // Tested before the lock is made, so that a form which won't move is not redrawn for nothing.
  if (!force && p.Borderless) return;
  TRedrawLock lock(form, !p.ScreenCenter);  // a centred form is only given its position
  PlaceFormOnMonitor(p, force);
  ApplyPlacement(form, p);
}

void MoveFormOntoMonitor(TCustomForm* form, Integer monitor) {
  TPlacementForm p = PlacementOf(form);
  MoveFormOntoMonitor(p, monitor);
  ApplyPlacement(form, p);
}

Integer MonitorRelative(TCustomForm* form, Integer value, bool horizontal) {
  return MonitorRelative(PlacementOf(form), value, horizontal);
}

// ---- the placement file -------------------------------------------------------------------------------

AnsiString PlacementFileName(std::string_view folder) {
  return (folder.empty() ? GetExeDir() : AnsiString(folder)) + "UserMode.INI";
}

Integer ReadModeInteger(std::string_view key, Integer def, std::string_view folder) {
  // Callers can't tell a stored value from the default; one that needs to know must pass a default
  // that is never stored.
  if (key.empty()) return def;
  try {
    TFastIniFile ini(PlacementFileName(folder));
    return ini.ReadInteger(kModeSection, key, def);
  } catch (const Exception&) {
    return def;
  }
}

void WriteModeInteger(std::string_view key, Integer value, std::string_view folder) {
  if (key.empty()) return;
  try {
    // The file is opened anew for each value, so keys are independent: a failure with one does not
    // stop the next from being tried.
    TFastIniFile ini(PlacementFileName(folder));
    ini.WriteInteger(kModeSection, key, value);
    ini.UpdateFile();
  } catch (const Exception&) {
  }
}

namespace {

// Stored values lie within what a screen can hold (the X protocol's 16-bit coordinates): one beyond is limited
// as it is read, before any arithmetic, so that no sum of them overflows.
constexpr Integer kScreenLimit = 32767;

// A stored width or height; one of 0 or below is damaged and gives the current size.
Integer StoredSize(std::string_view key, Integer current, std::string_view folder) {
  // The current size doubles as the default, so a missing key leaves the size as it is. A stored 0
  // also gives the current size, and 100000 gives 32767.
  const Integer stored = ReadModeInteger(key, current, folder);
  return stored > 0 ? std::min(stored, kScreenLimit) : current;
}

// A stored left or top edge (def when there is none).
Integer StoredCoordinate(std::string_view key, Integer def, std::string_view folder) {
  // The range is -32768 to 32767. Negative values are valid, since monitors may lie left of or
  // above the primary one.
  return std::clamp(ReadModeInteger(key, def, folder), -kScreenLimit - 1, kScreenLimit);
}

// Size and position from the file (defaults by mode); the stored ".Add0" value.
Integer ReadFormPlacement(TPlacementForm& form, std::string_view folder, std::string_view name, Integer defaultAdd0,
                          Integer mode) {
  const AnsiString n = PlacementName(form, name);
  const RECT w = ScreenInfo().DesktopWorkArea();
  Integer left = 0, top = 0;
  // These are only defaults for missing keys, based on the size the form has before the stored one
  // is read. pmSizeOnly matches no case and needs none, as it skips the position below.
  switch (mode) {
    case pmCenter:
      left = w.right / 2 - form.Width / 2;
      top = w.bottom / 2 - form.Height / 2;
      break;
    case pmTopLeft:
      left = w.left;
      top = w.top;
      break;
    case pmTopRight:
      left = w.right - form.Width;
      top = w.top;
      break;
    case pmBottomRight:
      left = w.right - form.Width;
      top = w.bottom - form.Height;
      break;
  }
  // The form's own constraints apply after the stored size is limited, so a size saved under older
  // constraints is brought within the present ones.
  form.Width = Constrained(StoredSize(n + ".Width", form.Width, folder), form.MinWidth, form.MaxWidth);
  form.Height = Constrained(StoredSize(n + ".Height", form.Height, folder), form.MinHeight, form.MaxHeight);
  if (mode != pmSizeOnly) {
    form.Left = StoredCoordinate(n + ".Left", left, folder);
    form.Top = StoredCoordinate(n + ".Top", top, folder);
  }
  return ReadModeInteger(n + ".Add0", defaultAdd0, folder);
}

}  // namespace

Integer RestoreFormPlacement(TPlacementForm& form, std::string_view folder, std::string_view name,
                             Integer defaultAdd0, Integer mode) {
  const Integer add0 = ReadFormPlacement(form, folder, name, defaultAdd0, mode);
  // Stored coordinates are relative to a monitor and are shifted here onto the chosen one. A form
  // with ScreenCenter set takes only the stored size, as this call centres it.
  PlaceFormOnMonitor(form, false);
  return add0;
}

void SaveFormPlacement(const TPlacementForm& form, std::string_view folder, std::string_view name, Integer add0,
                       bool cascade) {
  const AnsiString n = PlacementName(form, name);
  Integer width = form.Width, height = form.Height;
  // A maximized window reaches past the work area by its frame, so four edge widths are taken off
  // each dimension: with an edge of 2, a width of 1936 is stored as 1928.
  if (form.Maximized) {
    const SIZE edge = ScreenInfo().EdgeSize();
    width -= 4 * edge.cx;
    height -= 4 * edge.cy;
  }
  Integer left, top;
  // Shifts the stored position by 50 pixels right and down, so the next form restored under this
  // name does not cover this one. This takes precedence over the maximized case.
  if (cascade) {
    left = MonitorRelative(form, form.Left + 50, true);
    top = MonitorRelative(form, form.Top + 50, false);
  } else if (form.Maximized) {
    left = top = 0;
  } else {
    left = MonitorRelative(form, form.Left, true);
    top = MonitorRelative(form, form.Top, false);
  }
  WriteModeInteger(n + ".Width", width, folder);
  WriteModeInteger(n + ".Height", height, folder);
  WriteModeInteger(n + ".Left", left, folder);
  WriteModeInteger(n + ".Top", top, folder);
  if (add0 != -1) WriteModeInteger(n + ".Add0", add0, folder);
}

Integer RestoreFormPlacement(TCustomForm* form, std::string_view folder, std::string_view name, Integer defaultAdd0,
                             Integer mode) {
  TPlacementForm p = PlacementOf(form);
  const Integer add0 = ReadFormPlacement(p, folder, name, defaultAdd0, mode);
  // The bounds are set on the real form first, and placement then reads them back, so it works
  // with the size the form actually accepted. A borderless form keeps these bounds, as the
  // unforced call skips it.
  ApplyPlacement(form, p);
  PlaceFormOnMonitor(form, false);
  return add0;
}

void SaveFormPlacement(TCustomForm* form, std::string_view folder, std::string_view name, Integer add0, bool cascade) {
  SaveFormPlacement(PlacementOf(form), folder, name, add0, cascade);
}

}  // namespace qz
