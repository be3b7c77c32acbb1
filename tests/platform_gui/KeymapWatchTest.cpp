// Keys whose key code is bound for the moment of the key only, typed on a real X server while the program is busy:
// auto-type tools bind a character to a spare key code and take it back right after, chords on characters the
// layout lacks borrow a key code too, a tool may rebind a key code that has a place on the keyboard, and a second
// keyboard device switches the core keyboard between keys. The program reads every key after the bindings changed
// again. Each key gives its bound character, its chord, or nothing; never another character.
#include "platform/gui/WinUser.h"
#include "tests/platform_gui/WmTestSupport.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>
#include "tests/platform_gui/XProbe.h"  // after gtest: Xlib defines None

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qz {
namespace {

using namespace wmtest;

constexpr char kTitle[] = "keymap-watch-probe";

TEST(KeymapWatchE2E, KeysTypeWhatWasBoundWhenTheyWentDown) {
  if (!std::getenv("QZ_KEYMAP_WATCH_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_KEYMAP_WATCH_CHILD=1", "KeymapWatchE2E.Child");
}

// What the window was given: characters (WM_CHAR, WM_SYSCHAR, WM_UNICHAR) and key-downs, in order.
using Got = std::pair<UINT, WPARAM>;
std::vector<Got>& Received() {
  static std::vector<Got> received;
  return received;
}

LRESULT Receive(HWND, UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  handled = msg == WM_UNICHAR && wParam == UNICODE_NOCHAR;
  if (msg == WM_CHAR || msg == WM_SYSCHAR || (msg == WM_UNICHAR && !handled) || msg == WM_KEYDOWN ||
      msg == WM_SYSKEYDOWN)
    Received().emplace_back(msg, wParam);
  return handled;
}

bool IsCharacter(UINT msg) { return msg == WM_CHAR || msg == WM_SYSCHAR || msg == WM_UNICHAR; }

std::vector<Got> Characters() {
  std::vector<Got> chars;
  for (const Got& g : Received())
    if (IsCharacter(g.first)) chars.push_back(g);
  return chars;
}

// Pumps until `count` characters arrived, or a little longer when fewer come (keys that type nothing).
std::vector<Got> CharactersAfterPumping(std::size_t count) {
  PumpUntil([&] { return Characters().size() >= count; }, 3000);
  Pump();
  return Characters();
}

// The X server as the test's own client: it rebinds key codes and types keys through XTest, from the core XTest
// keyboard or from another keyboard device.
class Server {
 public:
  explicit Server(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    xiEvents_ = xcb_get_extension_data(c_, &xcb_input_id)->first_event;
    auto* devices = xcb_input_xi_query_device_reply(c_, xcb_input_xi_query_device(c_, XCB_INPUT_DEVICE_ALL), nullptr);
    if (!devices) return;
    for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
      const std::string name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
      if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_KEYBOARD && name.find("XTEST") == std::string::npos)
        keyboard_ = static_cast<uint8_t>(it.data->deviceid);
    }
    std::free(devices);
  }
  ~Server() { xcb_disconnect(c_); }

  bool Usable() const { return !xcb_connection_has_error(c_) && keyboard_ != 0; }

  void Bind(xcb_keycode_t keycode, xcb_keysym_t keysym) {
    const xcb_keysym_t keysyms[2] = {keysym, 0};
    xcb_change_keyboard_mapping(c_, 1, keycode, 2, keysyms);
  }
  // A key from the core XTest keyboard (as auto-type tools type).
  void Key(xcb_keycode_t keycode) {
    xcb_test_fake_input(c_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, root_, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, root_, 0, 0, 0);
  }
  // A key from the server's own keyboard device, another device than the tools'.
  void KeyFromKeyboard(xcb_keycode_t keycode) {
    xcb_test_fake_input(c_, xiEvents_ + 1, keycode, XCB_CURRENT_TIME, root_, 0, 0, keyboard_);  // DeviceKeyPress
    xcb_test_fake_input(c_, xiEvents_ + 2, keycode, XCB_CURRENT_TIME, root_, 0, 0, keyboard_);  // DeviceKeyRelease
  }
  // Sends what was asked, and waits until the server has done it.
  void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  // The highest key code without any keysym, as auto-type tools take one.
  xcb_keycode_t SpareKeyCode() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* map = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
    xcb_keycode_t spare = 0;
    for (int k = 0; map && k < count; ++k) {
      const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map) + k * map->keysyms_per_keycode;
      bool empty = true;
      for (int l = 0; l < map->keysyms_per_keycode; ++l) empty = empty && syms[l] == 0;
      if (empty) spare = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    }
    std::free(map);
    return spare;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  uint8_t xiEvents_ = 0;
  uint8_t keyboard_ = 0;
};

// Key codes of the US layout.
constexpr xcb_keycode_t kKeyA = 38, kKey2 = 11, kKey5 = 14, kKeyX = 53;

constexpr xcb_keysym_t Keysym(char32_t c) { return c < 0x100 ? c : 0x1000000 | c; }

// Each character the keys gave is the one bound to its key code then, or nothing: the characters come in the order
// of `bound`, each once at most.
void ExpectEachBoundOrNothing(const std::vector<Got>& got, const std::vector<WPARAM>& bound) {
  std::size_t next = 0;
  for (const Got& g : got) {
    while (next < bound.size() && bound[next] != g.second) ++next;
    EXPECT_LT(next, bound.size()) << "a character no key was bound to: " << std::hex << g.second;
    ++next;
  }
}

std::vector<WPARAM> CharactersOf(const std::vector<Got>& got) {
  std::vector<WPARAM> chars;
  for (const Got& g : got) chars.push_back(g.second);
  return chars;
}

// The child. The watch must follow the toolkit's display, which is given on the command line: $DISPLAY names none.
TEST(KeymapWatchE2E, Child) {
  if (!std::getenv("QZ_KEYMAP_WATCH_CHILD")) GTEST_SKIP() << "started by the test above";
  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":4711", 1);
  const std::string x = "export DISPLAY=" + display + "; ";
  char program[] = "keymap-watch", option[] = "-display";
  std::string name = display;
  char* argv[] = {program, option, name.data(), nullptr};
  InitGui(3, argv);
  RegisterTestClass("KeymapWatchWindow");
  TestHandler() = Receive;
  HWND window = CreateWindowEx(0, "KeymapWatchWindow", kTitle, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetFocus(window);
  const std::unique_ptr<Display, int (*)(Display*)> probeDisplay(XOpenDisplay(display.c_str()), XCloseDisplay);
  ASSERT_NE(probeDisplay, nullptr);
  ::Window probe = 0;
  ASSERT_TRUE(PumpUntil([&] { return (probe = ProbeWindow(probeDisplay.get(), kTitle)) != 0; }, 5000));
  ASSERT_EQ(std::system((x + "xdotool windowfocus --sync " + std::to_string(probe)).c_str()), 0);
  Server server(display);
  ASSERT_TRUE(server.Usable());
  Pump();

  {
    SCOPED_TRACE("xdotool types characters the US layout lacks on a spare key code, each bound for its key only");
    Received().clear();
    const std::string typed = "'a\xD0\x96\xF0\x9F\x98\x80\xE2\x82\xAC" "b'";  // aЖ😀€b
    ASSERT_EQ(std::system((x + "setxkbmap us && xdotool type --delay 60 " + typed).c_str()), 0);
    const std::vector<Got> expected{{WM_CHAR, 'a'}, {WM_UNICHAR, 0x416}, {WM_UNICHAR, 0x1F600}, {WM_CHAR, 0x80},
                                    {WM_CHAR, 'b'}};
    EXPECT_EQ(CharactersAfterPumping(expected.size()), expected);
    EXPECT_FALSE(GetKeyState(VK_PACKET) < 0);
  }
  {
    SCOPED_TRACE("chords on letters the Greek layout lacks act as chords: Ctrl gives the control character or none");
    Received().clear();
    const std::string chords = "ctrl+b ctrl+c ctrl+Cyrillic_zhe alt+b alt+udiaeresis b";  // Ctrl+Ж: no character
    ASSERT_EQ(std::system((x + "setxkbmap gr && xdotool key --delay 60 " + chords).c_str()), 0);
    const std::vector<Got> expected{{WM_CHAR, 2}, {WM_CHAR, 3}, {WM_SYSCHAR, 'b'}, {WM_SYSCHAR, 0xFC}, {WM_CHAR, 'b'}};
    EXPECT_EQ(CharactersAfterPumping(expected.size()), expected);
    std::vector<WPARAM> downs;
    for (const Got& g : Received())
      if (g.first == WM_KEYDOWN || g.first == WM_SYSKEYDOWN) downs.push_back(g.second);
    for (WPARAM vk : {WPARAM{'B'}, WPARAM{'C'}, WPARAM{VK_OEM_1}})
      EXPECT_NE(std::find(downs.begin(), downs.end(), vk), downs.end()) << "no key-down " << vk;
  }
  ASSERT_EQ(std::system((x + "setxkbmap us").c_str()), 0);
  Pump();
  const std::vector<xcb_keysym_t> rebound{Keysym(U'ö'), 'a', Keysym(U'Ж'), 'a'};
  {
    SCOPED_TRACE("a key code with a place on the keyboard rebound for each key, the program reading meanwhile");
    Received().clear();
    for (xcb_keysym_t keysym : rebound) {
      server.Bind(kKeyA, keysym);
      server.Sync();
      usleep(30000);
      server.Key(kKeyA);
      server.Sync();
    }
    server.Bind(kKeyA, 'a');
    server.Key(kKey5);
    server.Bind(kKey2, '9');
    server.Sync();
    usleep(30000);
    server.Key(kKey2);
    server.Bind(kKey2, '2');
    server.Sync();
    const std::vector<WPARAM> expected{0xF6, 'a', 0x416, 'a', '5', '9'};
    EXPECT_EQ(CharactersOf(CharactersAfterPumping(expected.size())), expected);
  }
  {
    SCOPED_TRACE("the same in one burst: each key its character or nothing, never the key code's own");
    Received().clear();
    for (xcb_keysym_t keysym : rebound) {
      server.Bind(kKeyA, keysym);
      server.Key(kKeyA);
    }
    server.Bind(kKeyA, 'a');
    server.Key(kKey5);
    server.Bind(kKey2, '9');
    server.Key(kKey2);
    server.Bind(kKey2, '2');
    server.Sync();
    const std::vector<Got> got = CharactersAfterPumping(6);
    ExpectEachBoundOrNothing(got, {0xF6, 'a', 0x416, 'a', '5', '9'});
    EXPECT_NE(std::find(got.begin(), got.end(), Got{WM_CHAR, '5'}), got.end());
  }
  {
    SCOPED_TRACE("a key of a second keyboard between each binding and its key: the binding holds");
    const xcb_keycode_t spare = server.SpareKeyCode();
    ASSERT_NE(spare, 0);
    Received().clear();
    const std::vector<char32_t> typed{U'ö', U'Ж', U'€', U'ß', U'é', U'Ω'};
    std::vector<WPARAM> expected;
    for (char32_t c : typed) {
      server.Bind(spare, Keysym(c));
      server.Sync();
      usleep(30000);
      server.KeyFromKeyboard(kKeyX);
      server.Key(spare);
      server.Bind(spare, 0);
      server.Sync();
      usleep(30000);
      expected.insert(expected.end(), {'x', c == U'€' ? WPARAM{0x80} : WPARAM{c}});
    }
    EXPECT_EQ(CharactersOf(CharactersAfterPumping(expected.size())), expected);
    // the same in one burst: every key of the second keyboard, each bound character or nothing
    Received().clear();
    for (char32_t c : typed) {
      server.Bind(spare, Keysym(c));
      server.KeyFromKeyboard(kKeyX);
      server.Key(spare);
      server.Bind(spare, 0);
    }
    server.Sync();
    const std::vector<Got> got = CharactersAfterPumping(expected.size());
    ExpectEachBoundOrNothing(got, expected);
    EXPECT_EQ(std::count(got.begin(), got.end(), Got{WM_CHAR, 'x'}), 6);
  }
}

}  // namespace
}  // namespace qz
