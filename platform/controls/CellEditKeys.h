// The keys an open cell edit's editor acts on. A grid that holds the focus while its editor holds an edit
// (a click on its scroll bar took the focus) hands them to the editor, so that a key means the same
// whichever of the two holds the focus: the string grid and the data grid alike.
#pragma once

#include "platform/controls/Controls.h"

namespace qz {

// A key-down (WM_KEYDOWN, or WM_SYSKEYDOWN with Alt) or a character (WM_CHAR) the editor acts on. Characters:
// typing, BackSpace, Ctrl+BackSpace, the line feed of Ctrl+Enter and Ctrl+J, select all, undo, copy, cut and
// paste (Ctrl+A, Ctrl+Z, Ctrl+C, Ctrl+X, Ctrl+V). Key-downs: those characters' keys, BackSpace and Space
// (with Alt too), Delete with or without Shift or Alt, Ctrl+Insert, Shift+Insert, Ctrl+Shift+Delete, and
// Enter with Ctrl (Shift or not). Tab, Enter, Esc, the arrows, Home, End, the page keys, plain Insert,
// Ctrl+Delete and the function keys are the grid's.
bool IsCellEditKey(const TMessage& m);
// The key-down message the window system gives for the key with the modifiers held: WM_SYSKEYDOWN with the
// key data's Alt bit while Alt is held without Ctrl, else WM_KEYDOWN.
TMessage KeyDownMessage(Word key, TShiftState shift);

}  // namespace qz
