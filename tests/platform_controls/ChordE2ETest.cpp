// Chords typed with the key codes a real keyboard sends (XTest, from the server's keyboard device) on the layouts
// users have: Ctrl with a letter key is the chord of its Latin letter on every layout and types nothing, in the
// rich edit and in the edit control, with a selection present. AltGr keys still type their character.
#include "platform/controls/StdCtrlWindows.h"
#include "platform/gui/WinUser.h"
#include "platform/os/GlobalMemory.h"
#include "platform/richedit/RichEditMessages.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qz {
namespace {

TEST(ChordE2E, ChordsActOnEveryLayoutAndNeverType) {
  if (!std::getenv("QZ_CONTROLS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("setxkbmap"))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_CHORD_CHILD=1", "ChordE2E.Child");
}

void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// Pumps for `ms`: keys sent to the server come back through the toolkit meanwhile.
void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Pump();
}

// Pumps until `done` holds, at most `ms`.
void PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) PumpFor(5);
}

// The X server as the test's own client: the keyboard map, and key codes typed through XTest.
class Server {
 public:
  explicit Server(const char* display) : c_(xcb_connect(display, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Server() { xcb_disconnect(c_); }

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

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
};

constexpr xcb_keycode_t kControl = 37, kAltGr = 108, kCapsLock = 66, kKeyC = 54, kKeyA = 38;

std::string Text(HWND edit) {
  char buffer[256] = {};
  GetWindowText(edit, buffer, sizeof buffer);
  return buffer;
}

std::pair<DWORD, DWORD> Selection(HWND edit) {
  DWORD from = 0, to = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  return {from, to};
}

void SetClipboardText(const std::string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
}

std::string ClipboardText() {
  if (!OpenClipboard(nullptr)) return "(not open)";
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

// The rich edit's text as RTF: a character outside Windows-1252 is its \\uN.
std::string Rtf(HWND richEdit) {
  std::string bytes;
  EDITSTREAM stream;
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&bytes);
  stream.pfnCallback = [](DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb) -> DWORD {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(cb));
    *pcb = cb;
    return 0;
  };
  SendMessage(richEdit, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  return bytes;
}

// How many characters outside Windows-1252 the RTF holds (\\uN), of code `code` (empty: any).
std::size_t Count(const std::string& rtf, const std::string& code) {
  std::size_t n = 0;
  for (std::size_t at = rtf.find("\\u"); at != std::string::npos; at = rtf.find("\\u", at + 1)) {
    std::size_t end = at + 2;
    while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) ++end;
    if (end > at + 2 && (code.empty() || rtf.compare(at + 2, end - at - 2, code) == 0)) ++n;
  }
  return n;
}

DWORD SelectionEffects(HWND richEdit) {
  CHARFORMATA format;
  SendMessage(richEdit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return format.dwEffects & format.dwMask & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE);
}

// One chord on "Wort Zeile" with "Zeile" selected, as the edit must leave it: text, selection, clipboard (empty:
// unchanged from "Neu") and the selection's effects in the rich edit (the edit control has none).
struct ChordCase {
  char letter;
  const char* text;
  std::pair<DWORD, DWORD> selection;
  const char* clipboard;
  DWORD effects;
};

const ChordCase kChords[] = {
    {'a', "Wort Zeile", {0, 10}, "Neu", 0},     {'c', "Wort Zeile", {5, 10}, "Zeile", 0},
    {'v', "Wort Neu", {8, 8}, "Neu", 0},        {'x', "Wort ", {5, 5}, "Zeile", 0},
    {'z', "Wort Zeile", {5, 10}, "Neu", 0},     {'b', "Wort Zeile", {5, 10}, "Neu", CFE_BOLD},
    {'i', "Wort Zeile", {5, 10}, "Neu", CFE_ITALIC}, {'u', "Wort Zeile", {5, 10}, "Neu", CFE_UNDERLINE},
};

// setxkbmap's arguments, and whether the layout's letter keys type letters outside ASCII (shown by a plain key C).
struct Layout {
  const char* setxkbmap;
  bool latin;
};

const Layout kLayouts[] = {
    {"ru", false}, {"ua", false}, {"by", false},          {"bg", false},           {"gr", false},
    {"il", false}, {"ara", false}, {"th", false},         {"ge", false},           {"de", true},
    {"fr", true},  {"us -variant dvorak", true}, {"-layout us,ru -option grp:caps_toggle", false},
};

TEST(ChordE2E, Child) {
  if (!std::getenv("QZ_CHORD_CHILD")) GTEST_SKIP() << "started by the test above";
  const char* display = std::getenv("DISPLAY");
  InitGui();
  RegisterStdWindowClasses();
  RegisterRichEditClass();
  WNDCLASS frame;
  frame.lpfnWndProc = DefWindowProc;
  frame.lpszClassName = "ChordFrame";
  RegisterClass(frame);
  HWND top = CreateWindowEx(0, "ChordFrame", "chord-probe", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                            nullptr, nullptr);
  HWND rich = CreateWindowEx(0, RICHEDIT_CLASS, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 300, 100, top,
                             nullptr, nullptr, nullptr);
  HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 110, 300, 24, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && rich && edit);
  PumpFor(300);
  ASSERT_EQ(std::system("xdotool search --sync --name '^chord-probe$' windowfocus --sync"), 0);
  PumpFor(100);
  SetActiveWindow(top);
  Server server(display);
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.setxkbmap);
    ASSERT_EQ(std::system(("setxkbmap " + std::string(layout.setxkbmap)).c_str()), 0);
    PumpFor(300);
    if (std::strstr(layout.setxkbmap, "caps_toggle")) {  // the second group, Russian, active
      server.Key(kCapsLock, true);
      server.Key(kCapsLock, false);
      PumpFor(50);
    }
    SetFocus(rich);
    SetWindowText(rich, "");
    server.Key(kKeyC, true);
    server.Key(kKeyC, false);
    PumpUntil([&] { return !Text(rich).empty(); }, 2000);
    const std::string typed = Text(rich), rtf = Rtf(rich);
    ASSERT_EQ(typed.size(), 1u) << "the plain key typed nothing";
    if (layout.latin) EXPECT_TRUE(typed[0] >= 'a' && typed[0] <= 'z') << "the layout is not active: " << typed;
    else EXPECT_TRUE(typed == "?" && Count(rtf, "") == 1) << "the layout is not active: " << rtf;
    for (HWND control : {rich, edit}) {
      SetFocus(control);
      for (const ChordCase& chord : kChords) {
        SCOPED_TRACE(std::string(control == rich ? "rich edit, Ctrl+" : "edit, Ctrl+") + chord.letter);
        SetClipboardText("Neu");
        SetWindowText(control, "Wort Zeile");
        SendMessage(control, EM_SETSEL, 5, 10);
        server.Chord(kControl, server.KeyOfLetter(chord.letter));
        PumpUntil([&] { return Text(control) == chord.text && Selection(control) == chord.selection; }, 2000);
        PumpFor(30);  // a character typed after the chord's effect would come meanwhile
        EXPECT_EQ(Text(control), chord.text);
        EXPECT_EQ(Selection(control), chord.selection);
        EXPECT_EQ(ClipboardText(), chord.clipboard);
        if (control == rich) {
          EXPECT_EQ(SelectionEffects(rich), chord.effects);
        }
      }
    }
  }
  SCOPED_TRACE("AltGr keys type their character: Polish a with AltGr is \xC4\x85");
  ASSERT_EQ(std::system("setxkbmap pl"), 0);
  PumpFor(150);
  SetFocus(rich);
  SetWindowText(rich, "");
  server.Key(kAltGr, true);
  server.Chord(kControl, kKeyA);  // Ctrl with AltGr too: the character
  server.Key(kKeyA, true);
  server.Key(kKeyA, false);
  server.Key(kAltGr, false);
  PumpUntil([&] { return Text(rich).size() >= 2; }, 2000);
  PumpFor(30);
  EXPECT_EQ(Text(rich), "??");
  EXPECT_EQ(Count(Rtf(rich), "261"), 2u) << Rtf(rich);
  ASSERT_EQ(std::system("setxkbmap us"), 0);
  DestroyWindow(top);
}

}  // namespace
}  // namespace qz
