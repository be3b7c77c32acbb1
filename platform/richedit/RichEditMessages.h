// The rich edit control's window class, messages, notifications and structures.
#pragma once

#include "platform/gui/WinUser.h"

#include <cstdint>

namespace qz {

// The window class of the rich edit control (registered by RegisterRichEditClass).
inline constexpr const char* RICHEDIT_CLASS = "RichEdit20A";
void RegisterRichEditClass();
// The window procedure of the class (for controls that subclass it).
WNDPROC RichEditWindowProc();

// The event mask of EM_SETEVENTMASK.
enum : DWORD {
  ENM_NONE = 0x00000000,
  ENM_CHANGE = 0x00000001,
  ENM_UPDATE = 0x00000002,
  ENM_SCROLL = 0x00000004,
  ENM_KEYEVENTS = 0x00010000,
  ENM_MOUSEEVENTS = 0x00020000,
  ENM_REQUESTRESIZE = 0x00040000,
  ENM_SELCHANGE = 0x00080000,
  ENM_PROTECTED = 0x00200000,
};

// Stream formats and flags.
enum : DWORD {
  SF_TEXT = 0x0001,
  SF_RTF = 0x0002,
  SF_RTFNOOBJS = 0x0003,
  SF_TEXTIZED = 0x0004,
  SF_UNICODE = 0x0010,
  SFF_SELECTION = 0x8000,
  SFF_PLAINRTF = 0x4000,
};

// Find flags.
enum : DWORD { FR_DOWN = 0x00000001, FR_WHOLEWORD = 0x00000002, FR_MATCHCASE = 0x00000004 };

// EM_SETCHARFORMAT scopes, EM_SETTARGETDEVICE and EM_HIDESELECTION arguments, EM_SETOPTIONS.
enum : WPARAM { SCF_DEFAULT = 0x0000, SCF_SELECTION = 0x0001, SCF_WORD = 0x0002, SCF_ALL = 0x0004 };
enum : UINT { ECOOP_SET = 1, ECOOP_OR = 2, ECOOP_AND = 3, ECOOP_XOR = 4 };
enum : DWORD { ECO_AUTOVSCROLL = 0x40, ECO_AUTOHSCROLL = 0x80, ECO_NOHIDESEL = 0x100, ECO_READONLY = 0x800,
               ECO_WANTRETURN = 0x1000, ECO_SAVESEL = 0x8000 };

// Character and paragraph format masks and effects.
enum : DWORD {
  CFM_BOLD = 0x00000001,
  CFM_ITALIC = 0x00000002,
  CFM_UNDERLINE = 0x00000004,
  CFM_STRIKEOUT = 0x00000008,
  CFM_PROTECTED = 0x00000010,
  CFM_CHARSET = 0x08000000,
  CFM_OFFSET = 0x10000000,
  CFM_FACE = 0x20000000,
  CFM_COLOR = 0x40000000,
  CFM_SIZE = 0x80000000,
  CFM_EFFECTS = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED,
  CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET,
  CFE_BOLD = 0x0001,
  CFE_ITALIC = 0x0002,
  CFE_UNDERLINE = 0x0004,
  CFE_STRIKEOUT = 0x0008,
  CFE_PROTECTED = 0x0010,
  CFE_AUTOCOLOR = 0x40000000,
};
enum : DWORD {
  PFM_STARTINDENT = 0x00000001,
  PFM_RIGHTINDENT = 0x00000002,
  PFM_OFFSET = 0x00000004,
  PFM_ALIGNMENT = 0x00000008,
  PFM_TABSTOPS = 0x00000010,
  PFM_NUMBERING = 0x00000020,
  PFM_OFFSETINDENT = 0x80000000,
  PFM_ALL = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS | PFM_NUMBERING |
            PFM_OFFSETINDENT,
};
enum : Word { PFA_LEFT = 1, PFA_RIGHT = 2, PFA_CENTER = 3, PFA_JUSTIFY = 4 };
enum : Word { PFN_BULLET = 1, PFN_ARABIC = 2, PFN_LCLETTER = 3, PFN_UCLETTER = 4, PFN_LCROMAN = 5, PFN_UCROMAN = 6 };
constexpr int MAX_TAB_STOPS = 32;
enum : Word { SEL_EMPTY = 0x0000, SEL_TEXT = 0x0001 };

// ---- structures -------------------------------------------------------------------------------------------

using DWORD_PTR = std::uintptr_t;

struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;
};

struct TEXTRANGEA {
  CHARRANGE chrg;
  char* lpstrText = nullptr;  // room for cpMax - cpMin + 1 bytes
};
using TEXTRANGE = TEXTRANGEA;

struct FINDTEXTA {
  CHARRANGE chrg;
  const char* lpstrText = nullptr;
};
using FINDTEXT = FINDTEXTA;

struct FINDTEXTEXA {
  CHARRANGE chrg;
  const char* lpstrText = nullptr;
  CHARRANGE chrgText;
};
using FINDTEXTEX = FINDTEXTEXA;

// Returns 0 on success; *pcb receives the number of bytes handed over (0: end of the stream).
using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb);

struct EDITSTREAM {
  DWORD_PTR dwCookie = 0;
  DWORD dwError = 0;
  EDITSTREAMCALLBACK pfnCallback = nullptr;
};

struct FORMATRANGE {
  HDC hdc = nullptr;        // the device to draw on (not drawn when wParam is 0)
  HDC hdcTarget = nullptr;  // the device to format for
  RECT rc;                  // the area to fill, in twips
  RECT rcPage;              // the whole page, in twips
  CHARRANGE chrg;           // the text to format (cpMax -1: to the end)
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  Word seltyp = 0;
};

struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc;
};

struct CHARFORMATA {
  UINT cbSize = sizeof(CHARFORMATA);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;  // twips
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  Byte bCharSet = 0;
  Byte bPitchAndFamily = 0;
  char szFaceName[32] = {};
};
using CHARFORMAT = CHARFORMATA;

struct PARAFORMAT {
  UINT cbSize = sizeof(PARAFORMAT);
  DWORD dwMask = 0;
  Word wNumbering = 0;
  Word wReserved = 0;
  LONG dxStartIndent = 0;  // first line, twips
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;  // further lines relative to the first
  Word wAlignment = PFA_LEFT;
  short cTabCount = 0;
  LONG rgxTabs[MAX_TAB_STOPS] = {};
};

}  // namespace qz
