// Input methods: the input context of a window. The toolkit's committed input-method text enters the queue as
// input in its place among the keys and reaches the window that takes it (the focus window then) as
// WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION with GCS_RESULTSTR and WM_IME_ENDCOMPOSITION; the composition
// window and font a window sets answer the toolkit's cursor-rectangle and font queries.
#pragma once

#include "platform/gui/Gdi.h"
#include "platform/gui/WinUser.h"

namespace qz {

struct InputContext;
using HIMC = InputContext*;

enum : DWORD { GCS_COMPSTR = 0x0008, GCS_RESULTSTR = 0x0800 };
enum : DWORD { CFS_DEFAULT = 0x0000, CFS_RECT = 0x0001, CFS_POINT = 0x0002 };
enum : LONG { IMM_ERROR_NODATA = -1, IMM_ERROR_GENERAL = -2 };

struct COMPOSITIONFORM {
  DWORD dwStyle = CFS_DEFAULT;
  POINT ptCurrentPos{};
  RECT rcArea{};
};

// The window's context (made on first use, freed with the window); nullptr for no window.
HIMC ImmGetContext(HWND hwnd);
BOOL ImmReleaseContext(HWND hwnd, HIMC context);
// GCS_RESULTSTR: the committed text in UTF-16, bufferLength bytes at most; answers the bytes copied, or the
// bytes needed when bufferLength is 0. IMM_ERROR_NODATA for other indexes.
LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferLength);
BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form);
BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form);
BOOL ImmSetCompositionFontA(HIMC context, const LOGFONTA* font);
// The toolkit's input method commits text while `hwnd` (given) or the focus window has the focus (tests).
void SimulateInputMethodCommit(HWND hwnd, const WideString& text);

}  // namespace qz
