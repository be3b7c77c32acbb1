/*
 * Shares one loaded theme library among its users by a reference count and draws themed parts
 * through it. A TThemeServices object holds one reference for its whole life, works out whether
 * themed drawing applies, and opens a handle per kind of control when first asked. Library calls
 * go through a table that is read under a lock and gives null for a missing function, so callers
 * test the pointer first. RefreshThemeState has to run again after a theme change, as the state
 * and the handles are cached.
 */
#include "flatui/ThemeServices.h"

#include "platform/os/Modules.h"
#include "platform/os/Version.h"

#include <mutex>

namespace qz {

namespace {

// Indexed by TThemeFunction, so both lists must keep the same order.
constexpr const char* kFunctionNames[tfCount] = {
    "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeText", "GetThemeBackgroundContentRect",
    "GetThemeBackgroundExtent", "GetThemePartSize", "GetThemeTextExtent", "GetThemeTextMetrics",
    "GetThemeBackgroundRegion", "HitTestThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "IsThemePartDefined",
    "IsThemeBackgroundPartiallyTransparent", "GetThemeColor", "GetThemeMetric", "GetThemeString", "GetThemeBool",
    "GetThemeInt", "GetThemeEnumValue", "GetThemePosition", "GetThemeFont", "GetThemeRect", "GetThemeMargins",
    "GetThemeIntList", "GetThemePropertyOrigin", "SetWindowTheme", "GetThemeFilename", "GetThemeSysColor",
    "GetThemeSysColorBrush", "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont", "GetThemeSysString",
    "GetThemeSysInt", "IsThemeActive", "IsAppThemed", "GetWindowTheme", "EnableThemeDialogTexture",
    "IsThemeDialogTextureEnabled", "GetThemeAppProperties", "SetThemeAppProperties", "GetCurrentThemeName",
    "GetThemeDocumentationProperty", "DrawThemeParentBackground", "EnableTheming"};

// Window class names for OpenThemeData, indexed by TThemedElement.
constexpr const char16_t* kElementClasses[teElementCount] = {
    u"button", u"clock", u"combobox", u"edit", u"explorerbar", u"header", u"listview", u"menu",
    u"page", u"progress", u"rebar", u"scrollbar", u"spin", u"startpanel", u"status", u"tab",
    u"taskband", u"taskbar", u"toolbar", u"tooltip", u"trackbar", u"traynotify", u"treeview", u"window"};

// Bit tested in the result of GetThemeAppProperties.
constexpr DWORD kAllowControls = 2;

struct Library {
  std::mutex lock;
  HMODULE module = nullptr;
  int references = 0;
  void* functions[tfCount] = {};
};

Library& L() {
  static Library library;
  return library;
}

template <class F>
F* Function(TThemeFunction function) {
  return reinterpret_cast<F*>(ThemeLibraryFunction(function));
}

TThemeServices* services = nullptr;

}  // namespace

const char* ThemeFunctionName(TThemeFunction function) { return kFunctionNames[function]; }

bool AcquireThemeLibrary() {
  Library& l = L();
  std::lock_guard guard(l.lock);
  // Counted even if loading fails, so each call needs its ReleaseThemeLibrary whatever it
  // returned. After a failure the next call tries to load again.
  ++l.references;
  if (!l.module) {
    l.module = LoadLibrary("uxtheme.dll");
    // The table is filled directly, because ThemeLibraryFunction would lock the same non-recursive
    // mutex again.
    if (l.module)
      for (int i = 0; i < tfCount; ++i) l.functions[i] = GetProcAddress(l.module, kFunctionNames[i]);
  }
  return l.module != nullptr;
}

void ReleaseThemeLibrary() {
  Library& l = L();
  std::lock_guard guard(l.lock);
  if (l.references > 0) --l.references;
  if (l.module && l.references == 0) {
    FreeLibrary(l.module);
    l.module = nullptr;
    for (void*& f : l.functions) f = nullptr;
  }
}

// The lock covers only the lookup, so the caller must hold a library reference for as long as it
// uses the pointer.
void* ThemeLibraryFunction(TThemeFunction function) {
  Library& l = L();
  std::lock_guard guard(l.lock);
  return l.functions[function];
}

bool ThemesActive() {
  auto* isAppThemed = Function<BOOL()>(tfIsAppThemed);
  auto* isThemeActive = Function<BOOL()>(tfIsThemeActive);
  return isAppThemed && isThemeActive && isAppThemed() && isThemeActive();
}

TThemeServices::TThemeServices(int comCtlVersion) : comCtlVersion_(comCtlVersion) {
  libraryLoaded_ = AcquireThemeLibrary();
  RefreshThemeState();
}

TThemeServices::~TThemeServices() {
  // The handles go first, since releasing the last reference clears the function that closes them.
  CloseThemeHandles();
  ReleaseThemeLibrary();
}

void TThemeServices::RefreshThemeState() {
  // Tests the old state: ThemeHandle opens handles only while themedDrawing_ is true, so otherwise
  // there are none to close.
  if (themedDrawing_) CloseThemeHandles();
  // Requires major version 6 or higher: 5.82 is 0x50052 and fails, 6.0 is 0x60000 and passes.
  themedDrawing_ = ThemesActive() && comCtlVersion_ > 0x5FFFF;
  auto* appProperties = Function<DWORD()>(tfGetThemeAppProperties);
  themedControlsAllowed_ = themedDrawing_ && appProperties && (appProperties() & kAllowControls);
}

void TThemeServices::CloseThemeHandles() {
  auto* close = Function<HRESULT(HTHEME)>(tfCloseThemeData);
  for (HTHEME& theme : themes_) {
    if (theme && close) close(theme);
    theme = nullptr;
  }
}

HTHEME TThemeServices::ThemeHandle(TThemedElement element) {
  auto* open = Function<HTHEME(HWND, const char16_t*)>(tfOpenThemeData);
  // A failed open leaves the entry null, so the next call tries again.
  if (themedDrawing_ && !themes_[element] && open) themes_[element] = open(nullptr, kElementClasses[element]);
  return themes_[element];
}

// Maps a detail number to part and state: 2..8 give part 1 with states 1..7, 9 gives part 2 with
// state 1, and other values give part 0 with state detail + 1, so 0 becomes state 1.
TThemedElementDetails TThemeServices::EditElementDetails(int detail) {
  if (detail >= 2 && detail <= 8) return {teEdit, 1, detail - 1};
  if (detail == 9) return {teEdit, 2, 1};
  return {teEdit, 0, detail + 1};
}

void TThemeServices::DrawThemePart(HDC dc, const TThemedElementDetails& details, const TRect& rect, const TRect* clip) {
  auto* draw = Function<HRESULT(HTHEME, HDC, int, int, const RECT*, const RECT*)>(tfDrawThemeBackground);
  if (draw) draw(ThemeHandle(details.Element), dc, details.Part, details.State, &rect, clip);
}

void TThemeServices::DrawControlBorder(TWinControl* control, bool eraseCorner) {
  if (!themedDrawing_) return;
  HWND hwnd = control->Handle();
  if (!(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) return;
  TRect r;
  GetWindowRect(hwnd, &r);
  // The window DC has its origin at the window's top left corner, so the screen rectangle is moved
  // to 0, 0.
  r = Rect(0, 0, RectWidth(r), RectHeight(r));
  HDC dc = GetWindowDC(hwnd);
  try {
    const LONG style = GetWindowLong(hwnd, GWL_STYLE);
    if (eraseCorner && (style & WS_HSCROLL) && (style & WS_VSCROLL)) {
      TRect corner = Rect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
      // The corner is measured back from the lower right, inside the 2-pixel border. A 200 by 100
      // window with scroll bars 17 wide gives 181, 81, 198, 98.
      corner.left = corner.right - GetSystemMetrics(SM_CXVSCROLL);
      corner.top = corner.bottom - GetSystemMetrics(SM_CYHSCROLL);
      FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    // Leaves only the 2-pixel frame open to drawing. The corner lies inside the excluded area, so
    // it has to be filled before this.
    ExcludeClipRect(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    DrawThemePart(dc, EditElementDetails(2), r, nullptr);
  } catch (...) {
    // The DC is given back on this path too before the exception goes on.
    ReleaseDC(hwnd, dc);
    throw;
  }
  ReleaseDC(hwnd, dc);
}

TThemeServices* GetThemeServices() {
  // The version is read only when the object is made; RefreshThemeState reuses the stored value.
  if (!services) services = new TThemeServices(GetFileVersion("comctl32.dll"));
  return services;
}

void FreeThemeServices() {
  if (services) services->Free();
  services = nullptr;
}

}  // namespace qz
