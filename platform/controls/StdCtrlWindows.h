// The standard window classes: "EDIT", "BUTTON", "LISTBOX", "COMBOBOX", "COMBOLBOX", "SCROLLBAR" and
// "STATIC", with their styles, notification structures and window procedures (for controls that subclass them).
#pragma once

#include "platform/gui/WinUser.h"
#include "platform/richedit/RichEditMessages.h"

namespace qz {

// Edit styles beyond those of the rich edit.
enum : DWORD {
  ES_UPPERCASE = 0x0008,
  ES_LOWERCASE = 0x0010,
  ES_PASSWORD = 0x0020,
  ES_OEMCONVERT = 0x0400,
  ES_NUMBER = 0x2000,
};

// EM_SETMARGINS flags and EM_CHARFROMPOS's answer for a point behind the text.
enum : WPARAM { EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF };

enum : DWORD {
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_3STATE = 0x5,
  BS_AUTO3STATE = 0x6,
  BS_GROUPBOX = 0x7,
  BS_USERBUTTON = 0x8,
  BS_AUTORADIOBUTTON = 0x9,
  BS_OWNERDRAW = 0xB,
  BS_TYPEMASK = 0xF,
  BS_LEFTTEXT = 0x20,
  BS_LEFT = 0x100,
  BS_RIGHT = 0x200,
  BS_CENTER = 0x300,
  BS_TOP = 0x400,
  BS_BOTTOM = 0x800,
  BS_VCENTER = 0xC00,
  BS_PUSHLIKE = 0x1000,
  BS_MULTILINE = 0x2000,
  BS_NOTIFY = 0x4000,
  BS_FLAT = 0x8000,
};

enum : DWORD {
  LBS_NOTIFY = 0x0001,
  LBS_SORT = 0x0002,
  LBS_NOREDRAW = 0x0004,
  LBS_MULTIPLESEL = 0x0008,
  LBS_OWNERDRAWFIXED = 0x0010,
  LBS_OWNERDRAWVARIABLE = 0x0020,
  LBS_HASSTRINGS = 0x0040,
  LBS_USETABSTOPS = 0x0080,
  LBS_NOINTEGRALHEIGHT = 0x0100,
  LBS_MULTICOLUMN = 0x0200,
  LBS_WANTKEYBOARDINPUT = 0x0400,
  LBS_EXTENDEDSEL = 0x0800,
  LBS_DISABLENOSCROLL = 0x1000,
  LBS_NODATA = 0x2000,
  LBS_NOSEL = 0x4000,
  LBS_COMBOBOX = 0x8000,
};

enum : DWORD {
  CBS_SIMPLE = 0x0001,
  CBS_DROPDOWN = 0x0002,
  CBS_DROPDOWNLIST = 0x0003,
  CBS_OWNERDRAWFIXED = 0x0010,
  CBS_OWNERDRAWVARIABLE = 0x0020,
  CBS_AUTOHSCROLL = 0x0040,
  CBS_OEMCONVERT = 0x0080,
  CBS_SORT = 0x0100,
  CBS_HASSTRINGS = 0x0200,
  CBS_NOINTEGRALHEIGHT = 0x0400,
  CBS_DISABLENOSCROLL = 0x0800,
  CBS_UPPERCASE = 0x2000,
  CBS_LOWERCASE = 0x4000,
};
// The combo box's info block and the number of items its dropped list shows.
enum : UINT { CB_GETCOMBOBOXINFO = 0x0164, CB_SETMINVISIBLE = 0x1701, CB_GETMINVISIBLE = 0x1702 };

enum : DWORD { SBS_HORZ = 0x0, SBS_VERT = 0x1 };
enum : DWORD { SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100,
               SS_CENTERIMAGE = 0x200, SS_SUNKEN = 0x1000, SS_ENDELLIPSIS = 0x4000 };

// Owner drawing.
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : UINT { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum : UINT {
  ODS_SELECTED = 0x0001,
  ODS_GRAYED = 0x0002,
  ODS_DISABLED = 0x0004,
  ODS_CHECKED = 0x0008,
  ODS_FOCUS = 0x0010,
  ODS_DEFAULT = 0x0020,
  ODS_COMBOBOXEDIT = 0x1000,
  ODS_NOACCEL = 0x0100,
  ODS_NOFOCUSRECT = 0x0200,
};

struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem;
  ULONG_PTR itemData = 0;
};

struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  ULONG_PTR itemData = 0;
};

struct COMBOBOXINFO {
  DWORD cbSize = sizeof(COMBOBOXINFO);
  RECT rcItem;
  RECT rcButton;
  DWORD stateButton = 0;
  HWND hwndCombo = nullptr;
  HWND hwndItem = nullptr;
  HWND hwndList = nullptr;
};

// Registers the standard window classes (done by the window procedures below on first use).
void RegisterStdWindowClasses();
WNDPROC EditWindowProc();
WNDPROC ButtonWindowProc();
WNDPROC ListBoxWindowProc();
WNDPROC ComboBoxWindowProc();
WNDPROC ScrollBarWindowProc();
WNDPROC StaticWindowProc();

// Sends a notification (WM_COMMAND, WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR*, WM_HSCROLL, WM_VSCROLL) of a
// control window to its parent. A control of the class library under a parent of the class library gets it
// back as the reflected CN_* message, which is what that parent does with its children's notifications.
LRESULT NotifyParent(HWND control, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_COMMAND with the control's id and the notification code.
LRESULT NotifyCommand(HWND control, UINT code);

}  // namespace qz
