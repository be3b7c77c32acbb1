#include "platform/gui/Imm.h"

#include "platform/gui/QtBridge.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <deque>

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

// The input method takes the keys as they are read from the display and commits at once, while the keys read
// before the one it took may still wait in the toolkit to be delivered: such a commit is held until they are.
struct ReadKey {
  bool press;
  quint32 keycode;
  quint64 time;
};
struct HeldCommit {
  WideString text;
  std::size_t after;  // it follows this many of the read keys
};
std::deque<ReadKey> readKeys;  // read from the display, not yet delivered by the toolkit (or taken by the method)
std::deque<HeldCommit> heldCommits;
constexpr std::size_t kReadKeysKept = 256;

void ReleaseCommitsBefore(std::size_t readKey) {
  while (!heldCommits.empty() && heldCommits.front().after <= readKey) {
    const WideString text = std::move(heldCommits.front().text);
    heldCommits.pop_front();
    QueueInputMethodResult(text);
  }
}

void ReleaseAllCommits() { ReleaseCommitsBefore(SIZE_MAX); }

// The key being read is the last read key: with none before it waiting, the commit goes to the queue at once;
// else it waits for them, or for the toolkit to have delivered what it had read.
void CommitInOrder(const WideString& text) {
  if (readKeys.size() <= 1 && heldCommits.empty()) return QueueInputMethodResult(text);
  heldCommits.push_back({text, readKeys.size()});
  if (heldCommits.size() == 1) QTimer::singleShot(0, qGuiApp, ReleaseAllCommits);
}

}  // namespace

void KeyReadFromDisplay(bool press, quint32 keycode, quint64 time) {
  if (readKeys.size() >= kReadKeysKept) {
    ReleaseAllCommits();
    readKeys.clear();
  }
  readKeys.push_back({press, keycode, time});
}

void KeyDeliveredByToolkit(const QKeyEvent* e) {
  const bool press = e->type() == QEvent::KeyPress;
  auto it = std::find_if(readKeys.begin(), readKeys.end(), [&](const ReadKey& k) {
    return k.press == press && k.keycode == e->nativeScanCode() && k.time == e->timestamp();
  });
  if (it == readKeys.end()) return;
  const std::size_t index = static_cast<std::size_t>(it - readKeys.begin());
  ReleaseCommitsBefore(index);
  readKeys.erase(readKeys.begin(), it + 1);
  for (HeldCommit& c : heldCommits) c.after -= std::min(c.after, index + 1);
}

void ToolkitInputMethodEvent(Window* root, QEvent* event) {
  HWND focus = S().focus;
  if (event->type() == QEvent::InputMethod) {
    const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
    if (!commit.isEmpty()) CommitInOrder(commit.toStdU16String());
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
