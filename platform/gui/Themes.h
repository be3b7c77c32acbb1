// The visual-style entry points. No visual styles exist on Linux: no theme is active, no style data opens
// and nothing is drawn, so every caller paints its classic look.
#pragma once

#include "platform/gui/WinTypes.h"

namespace qz {

using HTHEME = HANDLE;

BOOL IsThemeActive();
// nullptr: the class has no style.
HTHEME OpenThemeData(HWND hwnd, const char16_t* classList);
// E_FAIL: nothing drawn.
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int partId, int stateId, const RECT* rect, const RECT* clipRect);
HRESULT CloseThemeData(HTHEME theme);
// FALSE: the application draws no visual styles.
BOOL IsAppThemed();
// 0: controls are not themed.
DWORD GetThemeAppProperties();

// Makes "uxtheme.dll" loadable (LoadLibrary): its 47 functions, all answering that no theme is in use.
// InitGui does it.
void RegisterThemeModule();

}  // namespace qz
