// Start-up services of the bitmap graphics library: processor feature tests, and the theme nexus, a hidden
// window that keeps the visual style's state for the library and reopens its theme handles when it changes.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/gui/Themes.h"

#include <cstdint>
#include <functional>

namespace qz {

struct TCpuidRegisters {
  std::uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};
// Runs CPUID for a leaf; false when the processor has no CPUID.
using TCpuidSource = std::function<bool(std::uint32_t leaf, TCpuidRegisters& out)>;
// The processor's own CPUID (x86-64); elsewhere none.
bool SystemCpuid(std::uint32_t leaf, TCpuidRegisters& out);

enum TProcessorFeature { pfMMX, pfSSE, pfSSE2, pf3DNow, pfExt3DNow };
bool ProcessorHasFeature(TProcessorFeature feature, const TCpuidSource& cpuid = SystemCpuid);

// Loads "uxtheme.dll" for the nexus unless loaded; false (and unloaded) when one of its required functions
// is missing.
bool LoadNexusThemeLibrary();
void UnloadNexusThemeLibrary();
bool NexusThemesActive();

class TThemeNexus : public TObject {
  QZ_CLASS(TThemeNexus, TObject)

 public:
  TThemeNexus();
  ~TThemeNexus() override;
  HWND Window() const { return window_; }
  bool Themed() const { return themed_; }
  HTHEME ScrollBarTheme() const { return scrollBarTheme_; }
  HTHEME GlobalsTheme() const { return globalsTheme_; }

 private:
  void OpenThemes();
  void CloseThemes();
  void WndProc(TMessage& m);

  HWND window_ = nullptr;
  bool themed_ = false;
  HTHEME scrollBarTheme_ = nullptr;
  HTHEME globalsTheme_ = nullptr;
};

}  // namespace qz
