/*
 * Tests processor features through CPUID and keeps theme handles open for a hidden window. The
 * nexus loads its own table of theme functions, separate from that of the theme services and
 * without a reference count, so one unload clears it for every user. On a theme change the window
 * procedure closes the handles, unloads the library and opens everything again.
 */
#include "flatui/ThemeNexus.h"

#include "flatui/ThemeServices.h"
#include "platform/os/Modules.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qz {

namespace {

constexpr TThemeFunction kNexusFunctions[] = {tfOpenThemeData, tfCloseThemeData, tfDrawThemeBackground,
                                              tfDrawThemeEdge, tfGetThemeColor, tfGetThemeMetric, tfGetThemeMargins,
                                              tfSetWindowTheme, tfIsThemeActive, tfIsAppThemed, tfEnableTheming};
// Each entry must also be in kNexusFunctions, or its slot stays null and the library is rejected.
constexpr TThemeFunction kRequired[] = {tfOpenThemeData, tfCloseThemeData, tfIsThemeActive, tfIsAppThemed,
                                        tfEnableTheming};

struct NexusLibrary {
  HMODULE module = nullptr;
  void* functions[tfCount] = {};
};

NexusLibrary& N() {
  static NexusLibrary library;
  return library;
}

template <class F>
F* NexusFunction(TThemeFunction function) {
  return reinterpret_cast<F*>(N().functions[function]);
}

}  // namespace

bool SystemCpuid(std::uint32_t leaf, TCpuidRegisters& out) {
#if defined(__x86_64__)
  return __get_cpuid(leaf, &out.Eax, &out.Ebx, &out.Ecx, &out.Edx) != 0;
#else
  return false;
#endif
}

bool ProcessorHasFeature(TProcessorFeature feature, const TCpuidSource& cpuid) {
  TCpuidRegisters r;
  if (!cpuid(1, r)) return false;
  // Bits 8 to 11 hold the processor family; below 5 no feature is reported.
  if (((r.Eax >> 8) & 0xF) < 5) return false;
  // Bit positions in Edx, in the order of TProcessorFeature.
  static constexpr int kBits[] = {23, 25, 26, 31, 30};
  if (feature == pf3DNow || feature == pfExt3DNow) {
    TCpuidRegisters ext;
    // Leaf 0x80000000 returns the highest extended leaf, so 0x80000001 is read only if it exists.
    if (!cpuid(0x80000000u, ext) || ext.Eax <= 0x80000000u) return false;
    if (!cpuid(0x80000001u, r)) return false;
  }
  return (r.Edx >> kBits[feature]) & 1;
}

bool LoadNexusThemeLibrary() {
  NexusLibrary& n = N();
  if (!n.module) {
    n.module = LoadLibrary("uxtheme.dll");
    if (!n.module) return false;
    for (TThemeFunction f : kNexusFunctions) n.functions[f] = GetProcAddress(n.module, ThemeFunctionName(f));
    for (TThemeFunction f : kRequired)
      if (!n.functions[f]) {
        // Clears the module too, so the function returns false and the next call tries again.
        UnloadNexusThemeLibrary();
        break;
      }
  }
  return n.module != nullptr;
}

void UnloadNexusThemeLibrary() {
  NexusLibrary& n = N();
  if (n.module) FreeLibrary(n.module);
  n.module = nullptr;
  for (void*& f : n.functions) f = nullptr;
}

bool NexusThemesActive() {
  // The calls need no null test, as a loaded module has passed the check against kRequired.
  return N().module && NexusFunction<BOOL()>(tfIsAppThemed)() && NexusFunction<BOOL()>(tfIsThemeActive)();
}

TThemeNexus::TThemeNexus() {
  // The window comes first because OpenThemes passes it to the theme library.
  window_ = AllocateHWnd(TWndMethod(this, &TThemeNexus::WndProc));
  OpenThemes();
}

TThemeNexus::~TThemeNexus() {
  CloseThemes();
  DeallocateHWnd(window_);
}

void TThemeNexus::OpenThemes() {
  themed_ = LoadNexusThemeLibrary() && NexusThemesActive();
  if (!themed_) return;
  auto* open = NexusFunction<HTHEME(HWND, const char16_t*)>(tfOpenThemeData);
  scrollBarTheme_ = open(window_, u"SCROLLBAR");
  globalsTheme_ = open(window_, u"GLOBALS");
}

void TThemeNexus::CloseThemes() {
  if (NexusThemesActive()) {
    // Closing needs the library's own function, so it comes before the unload that clears the
    // table.
    auto* close = NexusFunction<HRESULT(HTHEME)>(tfCloseThemeData);
    if (scrollBarTheme_) close(scrollBarTheme_);
    if (globalsTheme_) close(globalsTheme_);
    scrollBarTheme_ = globalsTheme_ = nullptr;
  }
  UnloadNexusThemeLibrary();
}

void TThemeNexus::WndProc(TMessage& m) {
  if (m.Msg == WM_THEMECHANGED) {
    CloseThemes();
    OpenThemes();
  }
  m.Result = DefWindowProc(window_, m.Msg, m.WParam, m.LParam);
}

}  // namespace qz
