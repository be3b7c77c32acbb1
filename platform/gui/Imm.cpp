#include "platform/gui/Imm.h"

#include "platform/gui/QtBridge.h"

#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>

#include <algorithm>
#include <cstring>

namespace qz {

using namespace gui;

HIMC ImmGetContext(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (!w->ime) w->ime = std::make_unique<InputContext>();
  return w->ime.get();
}

BOOL ImmReleaseContext(HWND hwnd, HIMC context) { return Find(hwnd) && context ? TRUE : FALSE; }

LONG ImmGetCompositionStringW(HIMC context, DWORD index, void* buffer, DWORD bufferLength) {
  if (!context || index != GCS_RESULTSTR) return IMM_ERROR_NODATA;
  const DWORD bytes = static_cast<DWORD>(context->result.size() * sizeof(char16_t));
  if (bufferLength == 0) return static_cast<LONG>(bytes);
  if (!buffer) return IMM_ERROR_GENERAL;
  const DWORD copied = std::min(bytes, bufferLength) & ~1u;
  std::memcpy(buffer, context->result.data(), copied);
  return static_cast<LONG>(copied);
}

BOOL ImmSetCompositionWindow(HIMC context, const COMPOSITIONFORM* form) {
  if (!context || !form) return FALSE;
  context->form = *form;
  return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC context, COMPOSITIONFORM* form) {
  if (!context || !form) return FALSE;
  *form = context->form;
  return TRUE;
}

BOOL ImmSetCompositionFontA(HIMC context, const LOGFONTA* font) {
  if (!context || !font) return FALSE;
  context->font = *font;
  context->hasFont = true;
  return TRUE;
}

namespace gui {

void InputMethodCommit(HWND hwnd, const WideString& text) {
  HIMC context = ImmGetContext(hwnd);
  if (!context || text.empty()) return;
  context->result = text;
  SendMessage(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
  if (Find(hwnd)) SendMessage(hwnd, WM_IME_COMPOSITION, text[0], GCS_RESULTSTR);
  if (Find(hwnd)) SendMessage(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
  if (Find(hwnd)) context->result.clear();
}

namespace {

// Committed text enters the queue as input, in its place among the keys: a press and a release of the IME
// process key carrying the text, which TranslateMessage turns into the composition's messages to the window that
// takes the key (the focus window then).
void QueueInputMethodResult(const WideString& text) {
  KeyInput(VK_PROCESSKEY, true, WideToAnsi(text), false, text);
  KeyInput(VK_PROCESSKEY, false, AnsiString(), false);
}

}  // namespace

void ToolkitInputMethodEvent(Window* root, QEvent* event) {
  HWND focus = S().focus;
  if (event->type() == QEvent::InputMethod) {
    const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
    if (!commit.isEmpty()) QueueInputMethodResult(commit.toStdU16String());
    return;
  }
  auto* query = static_cast<QInputMethodQueryEvent*>(event);
  query->setValue(Qt::ImEnabled, focus != nullptr);
  Window* w = Find(focus);
  if (!w || !w->ime || !root->qt) return;
  const InputContext& c = *w->ime;
  if (query->queries() & Qt::ImCursorRectangle) {
    POINT at = c.form.ptCurrentPos;
    ClientToScreen(focus, &at);
    const QPoint local = root->qt->mapFromGlobal(QPoint(at.x, at.y));
    const int height = c.hasFont ? std::abs(c.font.lfHeight) : 16;
    query->setValue(Qt::ImCursorRectangle, QRect(local.x(), local.y(), 1, std::max(1, height)));
  }
  if ((query->queries() & Qt::ImFont) && c.hasFont) {
    HFONT font = CreateFontIndirect(&c.font);
    if (FontObject* f = FontOf(font)) query->setValue(Qt::ImFont, Realized(*f).font);
    DeleteObject(font);
  }
}

}  // namespace gui

void SimulateInputMethodCommit(HWND hwnd, const WideString& text) {
  EnsureGui();
  QInputMethodEvent event;
  event.setCommitString(QString::fromStdU16String(text));
  if (hwnd && Find(hwnd) && GetFocus() != hwnd) SetFocus(hwnd);
  if (Window* w = Find(GetAncestor(hwnd ? hwnd : GetFocus(), GA_ROOT))) ToolkitInputMethodEvent(w, &event);
}

}  // namespace qz
