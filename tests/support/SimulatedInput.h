// Keys and clicks through the window system's input queue, each followed by the message loop.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/gui/KeyboardLayout.h"

#include <cctype>
#include <initializer_list>

namespace qz {

inline void PressKey(UINT vk, const AnsiString& text = AnsiString()) {
  SimulateKey(nullptr, vk, true, text);
  SimulateKey(nullptr, vk, false);
  Application->ProcessMessages();
}

// Letters and digits only: their virtual keys are the capital letters and the digits.
inline void TypeText(const AnsiString& text) {
  for (char c : text) PressKey(static_cast<Byte>(std::toupper(static_cast<Byte>(c))), AnsiString(1, c));
}

// A key queued for the window with the modifier keys held around it, the message loop not run (keys typed faster
// than the program reads them); text is the character it types.
inline void QueueKeys(HWND hwnd, UINT vk, std::initializer_list<UINT> modifiers = {}, const AnsiString& text = {}) {
  for (UINT m : modifiers) SimulateKey(hwnd, m, true);
  SimulateKey(hwnd, vk, true, text);
  SimulateKey(hwnd, vk, false);
  for (UINT m : modifiers) SimulateKey(hwnd, m, false);
}

// The same key, then the message loop.
inline void PressKeys(HWND hwnd, UINT vk, std::initializer_list<UINT> modifiers = {}, const AnsiString& text = {}) {
  QueueKeys(hwnd, vk, modifiers, text);
  Application->ProcessMessages();
}

// Each character on the key the keyboard layout gives it.
inline void TypeKeys(HWND hwnd, const char* text) {
  for (const char* c = text; *c; ++c) PressKeys(hwnd, VkKeyScanEx(*c, nullptr) & 0xFF, {}, AnsiString(1, *c));
}

// Characters queued each on a key of its own, the message loop not run: on a spare key code that has no virtual
// key (as auto-type tools and remapped keys type), or else on the A key.
inline void QueueCharacterKeys(std::initializer_list<const char16_t*> typed, bool spare) {
  for (const char16_t* t : typed) {
    if (spare) {
      SimulateSpareKey(nullptr, t, true);
      SimulateSpareKey(nullptr, t, false);
    } else {
      SimulateKey(nullptr, 'A', true, WideString(t));
      SimulateKey(nullptr, 'A', false);
    }
  }
}

inline void MouseAt(HWND hwnd, TPoint p, MouseAction action, MouseButton button = MouseButton::Left) {
  SimulateMouse(hwnd, p, action, button);
  Application->ProcessMessages();
}

inline void ClickAt(HWND hwnd, TPoint p) {
  MouseAt(hwnd, p, MouseAction::Down);
  MouseAt(hwnd, p, MouseAction::Up);
}

inline void RightClickAt(HWND hwnd, TPoint p) {
  MouseAt(hwnd, p, MouseAction::Down, MouseButton::Right);
  MouseAt(hwnd, p, MouseAction::Up, MouseButton::Right);
}

}  // namespace qz
