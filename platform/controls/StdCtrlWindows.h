// The standard window classes: "EDIT", "BUTTON", "LISTBOX", "COMBOBOX", "COMBOLBOX", "SCROLLBAR" and
// "STATIC", and their window procedures (for controls that subclass them). Their styles, messages and
// notification structures are in platform/gui/Messages.h and WinUser.h.
#pragma once

#include "platform/gui/WinUser.h"

namespace qz {

// Registers the standard window classes (done by the window procedures below on first use).
void RegisterStdWindowClasses();
WNDPROC EditWindowProc();
WNDPROC ButtonWindowProc();
WNDPROC ListBoxWindowProc();
WNDPROC ComboBoxWindowProc();
WNDPROC ScrollBarWindowProc();
WNDPROC StaticWindowProc();

// Sends a notification (WM_COMMAND, WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*, WM_HSCROLL, WM_VSCROLL) of a
// control window to its parent (0 without one). A parent control hands it back to a child control as CN_*.
LRESULT NotifyParent(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_COMMAND with the control's id and the notification code.
LRESULT NotifyCommand(HWND control, UINT code);

}  // namespace qz
