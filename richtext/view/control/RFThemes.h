// The visual-style functions of the rich text controls, taken from the system's theme library when the
// system has one; each stays nullptr when it is missing.
#pragma once

#include "platform/gui/Themes.h"
#include "platform/os/Modules.h"

namespace qz {

struct TRFThemeFunctions {
  BOOL (*IsThemeActive)() = nullptr;
  BOOL (*IsAppThemed)() = nullptr;
  HTHEME (*OpenThemeData)(HWND, const char16_t*) = nullptr;
  HRESULT (*CloseThemeData)(HTHEME) = nullptr;
  HRESULT (*DrawThemeParentBackground)(HWND, HDC, const RECT*) = nullptr;
  void* DrawThemeText = nullptr;
  void* DrawThemeEdge = nullptr;
  HRESULT (*DrawThemeBackground)(HTHEME, HDC, int, int, const RECT*, const RECT*) = nullptr;
  void* IsThemeBackgroundPartiallyTransparent = nullptr;
  HMODULE Library = nullptr;
};
extern TRFThemeFunctions RFThemes;

// Loads the library on an NT system of version 5.1 or later; RFFreeThemes gives it back.
void RFLoadThemes();
void RFFreeThemes();

}  // namespace qz
