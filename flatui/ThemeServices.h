// The visual-style library, loaded on demand and shared by a reference count, and the process-wide
// theme services: whether themed drawing is in effect, one theme handle per kind of control, drawing parts.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/gui/Themes.h"

namespace qz {

// The library's functions, in the order they are looked up.
enum TThemeFunction {
  tfOpenThemeData, tfCloseThemeData, tfDrawThemeBackground, tfDrawThemeText, tfGetThemeBackgroundContentRect,
  tfGetThemeBackgroundExtent, tfGetThemePartSize, tfGetThemeTextExtent, tfGetThemeTextMetrics,
  tfGetThemeBackgroundRegion, tfHitTestThemeBackground, tfDrawThemeEdge, tfDrawThemeIcon, tfIsThemePartDefined,
  tfIsThemeBackgroundPartiallyTransparent, tfGetThemeColor, tfGetThemeMetric, tfGetThemeString, tfGetThemeBool,
  tfGetThemeInt, tfGetThemeEnumValue, tfGetThemePosition, tfGetThemeFont, tfGetThemeRect, tfGetThemeMargins,
  tfGetThemeIntList, tfGetThemePropertyOrigin, tfSetWindowTheme, tfGetThemeFilename, tfGetThemeSysColor,
  tfGetThemeSysColorBrush, tfGetThemeSysBool, tfGetThemeSysSize, tfGetThemeSysFont, tfGetThemeSysString,
  tfGetThemeSysInt, tfIsThemeActive, tfIsAppThemed, tfGetWindowTheme, tfEnableThemeDialogTexture,
  tfIsThemeDialogTextureEnabled, tfGetThemeAppProperties, tfSetThemeAppProperties, tfGetCurrentThemeName,
  tfGetThemeDocumentationProperty, tfDrawThemeParentBackground, tfEnableTheming, tfCount
};

// The exported name of a function.
const char* ThemeFunctionName(TThemeFunction function);

// Takes a reference on "uxtheme.dll", loading it and looking up its functions the first time; true when loaded.
bool AcquireThemeLibrary();
// Gives a reference back; the last one unloads the library and forgets its functions.
void ReleaseThemeLibrary();
// The function of the loaded library, or nullptr (not loaded, or not exported).
void* ThemeLibraryFunction(TThemeFunction function);
// The library is loaded and reports the application themed and a theme active.
bool ThemesActive();

enum TThemedElement {
  teButton, teClock, teComboBox, teEdit, teExplorerBar, teHeader, teListView, teMenu, tePage, teProgress, teRebar,
  teScrollBar, teSpin, teStartPanel, teStatus, teTab, teTaskBand, teTaskBar, teToolBar, teToolTip, teTrackBar,
  teTrayNotify, teTreeview, teWindow, teElementCount
};

struct TThemedElementDetails {
  TThemedElement Element;
  int Part;
  int State;
};

class TThemeServices : public TObject {
  QZ_CLASS(TThemeServices, TObject)

 public:
  // comCtlVersion: the common controls' version, major in the high word.
  explicit TThemeServices(int comCtlVersion);
  ~TThemeServices() override;

  bool LibraryLoaded() const { return libraryLoaded_; }
  bool ThemedDrawing() const { return themedDrawing_; }
  bool ThemedControlsAllowed() const { return themedControlsAllowed_; }

  void RefreshThemeState();
  // The element's theme handle, opened on first use; nullptr while themes are not in use.
  HTHEME ThemeHandle(TThemedElement element);
  static TThemedElementDetails EditElementDetails(int detail);
  void DrawThemePart(HDC dc, const TThemedElementDetails& details, const TRect& rect, const TRect* clip);
  // The themed edit border of a control with a client edge, its client area left out; with eraseCorner the
  // square between two scroll bars is filled with the button face first. Nothing without themed drawing.
  void DrawControlBorder(TWinControl* control, bool eraseCorner);

 private:
  void CloseThemeHandles();

  int comCtlVersion_;
  bool libraryLoaded_ = false;
  bool themedDrawing_ = false;
  bool themedControlsAllowed_ = false;
  HTHEME themes_[teElementCount] = {};
};

// The process-wide theme services, made on first use with the system's common controls version.
TThemeServices* GetThemeServices();
// Frees the process-wide object (shutdown); the next GetThemeServices makes it anew.
void FreeThemeServices();

}  // namespace qz
