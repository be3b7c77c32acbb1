#include "platform/gui/Themes.h"

namespace qz {

BOOL IsThemeActive() { return FALSE; }

HTHEME OpenThemeData(HWND, const char16_t*) { return nullptr; }

HRESULT DrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) { return E_FAIL; }

HRESULT CloseThemeData(HTHEME theme) { return theme ? S_OK : E_INVALIDARG; }

}  // namespace qz
