/*
 * Registers the window classes behind the standard controls, hands out their window procedures,
 * and holds small helpers for notifying a parent, exchanging clipboard text and measuring a font.
 * The procedure getters register the classes before they answer, so a control that fetches its
 * procedure needs no registration call of its own. NotifyCommand packs a control's id and code and
 * goes through NotifyParent.
 */
#include "platform/controls/StdCtrlWindows.h"

#include "platform/controls/StdCtrlsInternal.h"
#include "platform/os/ClipboardFormats.h"
#include "platform/os/GlobalMemory.h"

#include <cstring>

namespace qz {

void RegisterStdWindowClasses() {
  // The initialiser of a function-local static runs once, at the first call, so later calls only
  // test that it is done.
  static const bool done = [] {
    struct Entry {
      const char* name;
      WNDPROC proc;
      UINT style;
      std::uintptr_t cursor;
    };
    const Entry entries[] = {
        {"EDIT", &stdctl::EditProc, CS_DBLCLKS, IDC_IBEAM},
        {"BUTTON", &stdctl::ButtonProc, CS_DBLCLKS, IDC_ARROW},
        {"LISTBOX", &stdctl::ListBoxProc, CS_DBLCLKS, IDC_ARROW},
        {"COMBOLBOX", &stdctl::ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW},
        {"COMBOBOX", &stdctl::ComboBoxProc, CS_DBLCLKS, IDC_ARROW},
        {"SCROLLBAR", &stdctl::ScrollBarProc, CS_DBLCLKS, IDC_ARROW},
        {"STATIC", &stdctl::StaticProc, 0, IDC_ARROW},
    };
    for (const Entry& e : entries) {
      WNDCLASS wc;
      // A class already known under this name is left as it is, so `wc` is filled in and used only
      // when the lookup fails.
      if (GetClassInfo(HInstance, e.name, &wc)) continue;
      wc.style = e.style;
      wc.lpfnWndProc = e.proc;
      wc.hCursor = LoadCursor(nullptr, MAKEINTRESOURCE(e.cursor));
      wc.lpszClassName = e.name;
      RegisterClass(wc);
    }
    return true;
  }();
  (void)done;
}

WNDPROC EditWindowProc() {
  RegisterStdWindowClasses();
  return &stdctl::EditProc;
}

WNDPROC ButtonWindowProc() {
  RegisterStdWindowClasses();
  return &stdctl::ButtonProc;
}

WNDPROC ListBoxWindowProc() {
  RegisterStdWindowClasses();
  return &stdctl::ListBoxProc;
}

WNDPROC ComboBoxWindowProc() {
  RegisterStdWindowClasses();
  return &stdctl::ComboBoxProc;
}

WNDPROC ScrollBarWindowProc() {
  RegisterStdWindowClasses();
  return &stdctl::ScrollBarProc;
}

WNDPROC StaticWindowProc() {
  RegisterStdWindowClasses();
  return &stdctl::StaticProc;
}

LRESULT NotifyParent(HWND control, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(control);
  return parent ? SendMessage(parent, msg, wParam, lParam) : 0;
}

LRESULT NotifyCommand(HWND control, UINT code) {
  auto id = static_cast<int>(GetWindowLongPtr(control, GWLP_ID));
  // The id goes in the low word and the code in the high word, where the CNCommand handlers read
  // it with HIWORD.
  return NotifyParent(control, WM_COMMAND, MAKEWPARAM(id, static_cast<int>(code)), reinterpret_cast<LPARAM>(control));
}

AnsiString stdctl::ClipboardText(HWND owner) {
  AnsiString s;
  if (!OpenClipboard(owner)) return s;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(mem))) {
      // The block's size bounds the search for the terminator, so text without one ends at the end
      // of the block.
      s.assign(p, strnlen(p, GlobalSize(mem)));
      GlobalUnlock(mem);
    }
  }
  CloseClipboard();
  return s;
}

void stdctl::SetClipboardText(HWND owner, const AnsiString& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
    GlobalUnlock(mem);
    // The clipboard takes over the block here, which is why it is unlocked first and not freed
    // afterwards.
    SetClipboardData(CF_TEXT, mem);
  }
  CloseClipboard();
}

int stdctl::FontHeight(HFONT font) {
  MeasureDC dc(font);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  return tm.tmHeight;
}

}  // namespace qz
