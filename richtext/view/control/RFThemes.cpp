/*
 * Binds the system's theme functions at run time, so the program also starts where uxtheme.dll is
 * missing. Loading fills a shared table by name, and a pointer must be tested before use.
 */
#include "richtext/view/control/RFThemes.h"

#include "platform/os/Version.h"

namespace qz {

TRFThemeFunctions RFThemes;

namespace {

template <class F>
void Take(F& ref, const char* name) {
  ref = reinterpret_cast<F>(GetProcAddress(RFThemes.Library, name));
}

}  // namespace

void RFLoadThemes() {
  // Releasing first keeps repeated loads from piling up library references and leaves the table
  // empty on the early returns.
  RFFreeThemes();
  OSVERSIONINFO v;
  if (!GetVersionEx(&v) || v.dwPlatformId != VER_PLATFORM_WIN32_NT) return;
  if (v.dwMajorVersion < 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion == 0)) return;
  RFThemes.Library = LoadLibrary("uxtheme.dll");
  if (!RFThemes.Library) return;
  Take(RFThemes.IsThemeActive, "IsThemeActive");
  Take(RFThemes.IsAppThemed, "IsAppThemed");
  Take(RFThemes.OpenThemeData, "OpenThemeData");
  Take(RFThemes.CloseThemeData, "CloseThemeData");
  Take(RFThemes.DrawThemeParentBackground, "DrawThemeParentBackground");
  Take(RFThemes.DrawThemeText, "DrawThemeText");
  Take(RFThemes.DrawThemeEdge, "DrawThemeEdge");
  Take(RFThemes.DrawThemeBackground, "DrawThemeBackground");
  Take(RFThemes.IsThemeBackgroundPartiallyTransparent, "IsThemeBackgroundPartiallyTransparent");
}

void RFFreeThemes() {
  if (RFThemes.Library) FreeLibrary(RFThemes.Library);
  // The pointers lead into the freed library, so they go with its handle.
  RFThemes = TRFThemeFunctions{};
}

}  // namespace qz
