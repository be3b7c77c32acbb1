// Behaviours of the control classes that a look-and-feel unit switches on at start-up (where the
// original class library was patched).
#pragma once

#include <functional>

namespace qz {

class TWinControl;

// Flags of WM_PRINT and WM_PRINTCLIENT.
inline constexpr unsigned PRF_CHECKVISIBLE = 0x01;
inline constexpr unsigned PRF_CLIENT = 0x04;
inline constexpr unsigned PRF_ERASEBKGND = 0x08;

// List boxes paint into the device context of WM_PRINTCLIENT (result not 1; skipped for a hidden list
// box with PRF_CHECKVISIBLE; the background first with PRF_ERASEBKGND).
extern bool ListBoxPrintsClient;
// Called after a windowed control's non-client area was painted (WM_NCPAINT).
extern std::function<void(TWinControl* control)> AfterNcPaint;

}  // namespace qz
