// The classic system colour scheme and its shared brushes.
#include "platform/gui/GdiQt.h"

#include <array>
#include <mutex>

namespace qz {

namespace {

// The position in the table is the COLOR_ index, so the order is fixed: entry 25 has to stay to
// keep COLOR_HOTLIGHT at 26.
constexpr std::array<COLORREF, COLOR_COUNT> kClassic = {
    RGB(212, 208, 200),  // COLOR_SCROLLBAR
    RGB(58, 110, 165),   // COLOR_BACKGROUND
    RGB(10, 36, 106),    // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(212, 208, 200),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(212, 208, 200),  // COLOR_ACTIVEBORDER
    RGB(212, 208, 200),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(10, 36, 106),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(212, 208, 200),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(212, 208, 200),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(64, 64, 64),     // COLOR_3DDKSHADOW
    RGB(212, 208, 200),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(180, 180, 180),  // 25 (unused)
    RGB(0, 0, 128),      // COLOR_HOTLIGHT
    RGB(166, 202, 240),  // COLOR_GRADIENTACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(10, 36, 106),    // COLOR_MENUHILIGHT
    RGB(212, 208, 200),  // COLOR_MENUBAR
};

// The mutex guards both arrays. A brush slot stays null until GetSysColorBrush is first asked for
// that index.
struct Scheme {
  std::mutex mutex;
  std::array<COLORREF, COLOR_COUNT> colors = kClassic;
  std::array<HBRUSH, COLOR_COUNT> brushes{};
};

// The scheme is never deleted, so it can still be used while static objects are being destroyed at
// exit.
Scheme& TheScheme() {
  static auto* scheme = new Scheme;
  return *scheme;
}

// The caller must hold the scheme's mutex. The top byte is dropped, so 0x02FFFFFF is stored as
// 0xFFFFFF. An existing brush is recoloured in place, which keeps handles already given out valid
// and current.
void SetColor(Scheme& s, int index, COLORREF color) {
  s.colors[index] = color & 0xFFFFFF;
  if (auto* brush = BrushOf(s.brushes[index])) brush->color = s.colors[index];
}

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= COLOR_COUNT) return 0;
  Scheme& s = TheScheme();
  std::lock_guard lock(s.mutex);
  return s.colors[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= COLOR_COUNT) return nullptr;
  Scheme& s = TheScheme();
  std::lock_guard lock(s.mutex);
  // Created on first request with the colour of that moment; later calls return the same handle,
  // and SetColor keeps it up to date.
  if (!s.brushes[index]) {
    auto brush = std::make_unique<BrushObject>();
    brush->color = s.colors[index];
    brush->stock = true;
    s.brushes[index] = RegisterObject(std::move(brush));
  }
  return s.brushes[index];
}

// Indexes out of range are skipped and the call still succeeds; for a repeated index the last
// colour wins. A count of 0 accepts null arrays.
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (!indexes || !colors))) return FALSE;
  Scheme& s = TheScheme();
  std::lock_guard lock(s.mutex);
  for (int i = 0; i < count; ++i) {
    if (indexes[i] >= 0 && indexes[i] < COLOR_COUNT) SetColor(s, indexes[i], colors[i]);
  }
  return TRUE;
}

void ResetSysColors() {
  Scheme& s = TheScheme();
  std::lock_guard lock(s.mutex);
  // Going through SetColor, not copying the table, also resets the brushes already handed out.
  for (int i = 0; i < COLOR_COUNT; ++i) SetColor(s, i, kClassic[i]);
}

}  // namespace qz
