// Chords typed with the key codes a real keyboard sends (XTest, from the server's keyboard device) on the layouts
// users have: Ctrl with a letter key is the chord of its Latin letter on every layout and types nothing, in the
// rich edit and in the edit control, with a selection present. AltGr keys still type their character.
#include "platform/controls/StdCtrlWindows.h"
#include "platform/gui/WinUser.h"
#include "platform/os/GlobalMemory.h"
#include "platform/richedit/RichEditMessages.h"
#include "tests/support/XTestKeys.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qz {
namespace {

TEST(ChordE2E, ChordsActOnEveryLayoutAndNeverType) {
  if (!std::getenv("QZ_CONTROLS_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("setxkbmap"))
    GTEST_SKIP() << "Xvfb or xdotool missing";
  ExpectChildPassesUnderXvfb(QZ_WITH_XVFB, "QZ_CHORD_CHILD=1", "ChordE2E.Child");
}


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
  XTestKeyboard server(display);
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.setxkbmap);
    ASSERT_TRUE(server.SetLayout(layout.setxkbmap));
    SetFocus(rich);
    SetWindowText(rich, "");
    server.Key(kXKeyC, true);
    server.Key(kXKeyC, false);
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
        server.Chord(kXControl, server.KeyOfLetter(chord.letter));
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
  server.Key(kXAltGr, true);
  server.Chord(kXControl, kXKeyA);  // Ctrl with AltGr too: the character
  server.Key(kXKeyA, true);
  server.Key(kXKeyA, false);
  server.Key(kXAltGr, false);
  PumpUntil([&] { return Text(rich).size() >= 2; }, 2000);
  PumpFor(30);
  EXPECT_EQ(Text(rich), "??");
  EXPECT_EQ(Count(Rtf(rich), "261"), 2u) << Rtf(rich);
  ASSERT_EQ(std::system("setxkbmap us"), 0);
  DestroyWindow(top);
}

}  // namespace
}  // namespace qz
