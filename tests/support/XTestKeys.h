// Keys typed with the key codes a real keyboard sends (XTest, from the server's keyboard device), and the message
// loop pumped while they come back through the toolkit, for the chord end-to-end cases.
#pragma once

#include "platform/gui/WinUser.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace qz {

inline void PumpMessages() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Pumps for `ms`: keys sent to the server come back through the toolkit meanwhile.
inline void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  PumpMessages();
}

// Pumps until `done` holds, at most `ms`.
inline void PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) PumpFor(5);
}

// Key codes of the evdev keyboard every layout shares.
constexpr xcb_keycode_t kXControl = 37, kXAltGr = 108, kXCapsLock = 66, kXKeyC = 54, kXKeyA = 38;

// The X server as the test's own client: the keyboard map, and key codes typed through XTest.
class XTestKeyboard {
 public:
  explicit XTestKeyboard(const char* display) : c_(xcb_connect(display, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~XTestKeyboard() { xcb_disconnect(c_); }
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  void Key(xcb_keycode_t keycode, bool down) {
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, root_, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  // `modifier` held while `keycode` goes down and up.
  void Chord(xcb_keycode_t modifier, xcb_keycode_t keycode) {
    Key(modifier, true);
    Key(keycode, true);
    Key(keycode, false);
    Key(modifier, false);
  }
  // The key code whose keysyms (any group) hold the lower-case Latin `letter`; where none does, the letter's place
  // on the US keyboard.
  xcb_keycode_t KeyOfLetter(char letter) {
    static const char* const kUsRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const xcb_keycode_t kUsRowStart[] = {24, 38, 52};
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t found = 0;
    for (int k = 0; map && k < count && !found; ++k) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map) + k * map->keysyms_per_keycode;
      for (int l = 0; l < map->keysyms_per_keycode && l < 4; l += 2)  // the first level of the first two groups
        if (syms[l] == static_cast<xcb_keysym_t>(letter)) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    }
    std::free(map);
    for (int row = 0; row < 3 && !found; ++row)
      if (const char* at = std::strchr(kUsRows[row], letter))
        found = static_cast<xcb_keycode_t>(kUsRowStart[row] + (at - kUsRows[row]));
    return found;
  }
  // setxkbmap with `arguments`; a two-group layout switched by Caps Lock gets its second group active.
  bool SetLayout(const std::string& arguments) {
    if (std::system(("setxkbmap " + arguments).c_str()) != 0) return false;
    PumpFor(300);
    if (arguments.find("caps_toggle") != std::string::npos) {
      Key(kXCapsLock, true);
      Key(kXCapsLock, false);
      PumpFor(50);
    }
    return true;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

}  // namespace qz
