/*
 * Answers the visual-style calls as a system without an active theme would. Some functions are
 * called directly, and the whole set is also registered as a built-in module for callers that look
 * functions up by name. Both ways share the same implementations where a direct one exists; the
 * remaining names point to a few stubs that ignore their arguments. No state is kept, so direct
 * calls need no set-up.
 */
#include "platform/gui/Themes.h"

#include "platform/os/Modules.h"

namespace qz {

BOOL IsThemeActive() { return FALSE; }

HTHEME OpenThemeData(HWND, const char16_t*) { return nullptr; }

HRESULT DrawThemeBackground(HTHEME, HDC, int, int, const RECT*, const RECT*) { return E_FAIL; }

// Nothing is released here. OpenThemeData gives out only null, so closing its result reports
// E_INVALIDARG.
HRESULT CloseThemeData(HTHEME theme) { return theme ? S_OK : E_INVALIDARG; }

BOOL IsAppThemed() { return FALSE; }

DWORD GetThemeAppProperties() { return 0; }

namespace {

// The module's other functions: whatever they are asked, no theme is there to answer.
HRESULT NoThemeData() { return E_FAIL; }
// Serves functions that return a BOOL, number or handle, where 0 means false or none.
INT_PTR NoThemeValue() { return 0; }
void NoThemeChange() {}

}  // namespace

void RegisterThemeModule() {
  // The stub must fit the return type. Zero from an HRESULT function would read as S_OK with the
  // outputs left unfilled, and E_FAIL from a BOOL function would read as true.
  auto fail = reinterpret_cast<FARPROC>(&NoThemeData);
  auto none = reinterpret_cast<FARPROC>(&NoThemeValue);
  RegisterBuiltinModule(
      "uxtheme.dll",
      {{"OpenThemeData", reinterpret_cast<FARPROC>(&OpenThemeData)},
       {"CloseThemeData", reinterpret_cast<FARPROC>(&CloseThemeData)},
       {"DrawThemeBackground", reinterpret_cast<FARPROC>(&DrawThemeBackground)},
       {"DrawThemeText", fail}, {"GetThemeBackgroundContentRect", fail}, {"GetThemeBackgroundExtent", fail},
       {"GetThemePartSize", fail}, {"GetThemeTextExtent", fail}, {"GetThemeTextMetrics", fail},
       {"GetThemeBackgroundRegion", fail}, {"HitTestThemeBackground", fail}, {"DrawThemeEdge", fail},
       {"DrawThemeIcon", fail}, {"IsThemePartDefined", none}, {"IsThemeBackgroundPartiallyTransparent", none},
       {"GetThemeColor", fail}, {"GetThemeMetric", fail}, {"GetThemeString", fail}, {"GetThemeBool", fail},
       {"GetThemeInt", fail}, {"GetThemeEnumValue", fail}, {"GetThemePosition", fail}, {"GetThemeFont", fail},
       {"GetThemeRect", fail}, {"GetThemeMargins", fail}, {"GetThemeIntList", fail},
       {"GetThemePropertyOrigin", fail}, {"SetWindowTheme", fail}, {"GetThemeFilename", fail},
       {"GetThemeSysColor", none}, {"GetThemeSysColorBrush", none}, {"GetThemeSysBool", none},
       {"GetThemeSysSize", none}, {"GetThemeSysFont", fail}, {"GetThemeSysString", fail},
       {"GetThemeSysInt", fail},
       {"IsThemeActive", reinterpret_cast<FARPROC>(&IsThemeActive)},
       {"IsAppThemed", reinterpret_cast<FARPROC>(&IsAppThemed)},
       {"GetWindowTheme", none}, {"EnableThemeDialogTexture", fail}, {"IsThemeDialogTextureEnabled", none},
       {"GetThemeAppProperties", reinterpret_cast<FARPROC>(&GetThemeAppProperties)},
       {"SetThemeAppProperties", reinterpret_cast<FARPROC>(&NoThemeChange)},
       {"GetCurrentThemeName", fail}, {"GetThemeDocumentationProperty", fail},
       {"DrawThemeParentBackground", fail}, {"EnableTheming", fail}});
}

}  // namespace qz
