/*
 * Pumps the calling thread's messages for a bounded time, and routes plain messages through a
 * replaceable function pointer that starts out as a stderr printer.
 */
#include "module/hostlink/LinkSupport.h"

#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/SysTime.h"

#include <cstdio>

namespace qz {

namespace {

void PrintPlainMessage(const AnsiString& text) {
  std::string utf8 = AnsiToUtf8(text);
  std::fprintf(stderr, "%s\n", utf8.c_str());
}

TPlainMessageProc plainMessageProc = PrintPlainMessage;

}  // namespace

void PumpLinkMessages(DWORD ms) {
  DWORD start = GetTickCount();
  MSG msg;
  for (;;) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // PeekMessage has taken the quit message off the queue, so it is posted again with its
        // exit code.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Unsigned subtraction stays right when the tick counter wraps.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return;
    MsgWaitForInput(ms - elapsed);
  }
}

void ShowPlainMessage(const AnsiString& text) { plainMessageProc(text); }

TPlainMessageProc SetPlainMessageProc(TPlainMessageProc proc) {
  TPlainMessageProc former = plainMessageProc;
  plainMessageProc = proc ? proc : PrintPlainMessage;
  return former;
}

}  // namespace qz
