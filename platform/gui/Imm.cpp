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
#include <optional>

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
struct HeldCommit {
  WideString text;
  std::size_t after;  // it follows this many of the read keys
  std::optional<ReadKey> chord;  // the key taken, where it was a chord: it goes as the key, the text is not typed
};
std::deque<ReadKey> readKeys;  // read from the display, not yet delivered by the toolkit (or taken by the method)
std::deque<HeldCommit> heldCommits;
constexpr std::size_t kReadKeysKept = 256;

void ReleaseCommitsBefore(std::size_t readKey) {
  while (!heldCommits.empty() && heldCommits.front().after <= readKey) {
    const HeldCommit commit = std::move(heldCommits.front());
    heldCommits.pop_front();
    if (commit.chord) ChordTakenByInputMethod(*commit.chord, QString::fromStdU16String(commit.text));
    else QueueInputMethodResult(commit.text);
  }
}

void ReleaseAllCommits() { ReleaseCommitsBefore(SIZE_MAX); }

// A key pressed with Ctrl and not AltGr is a chord: what the method commits for it (a ligature's letters, Ctrl+ﻻ on
// an Arabic keyboard) is not typed; the key goes as the chord.
bool Chord(const ReadKey& key) {
  constexpr quint32 kControl = 0x04, kThirdLevel = 0x80;  // the X state's Control and Mod5 (AltGr) bits
  return key.press && (key.state & kControl) && !(key.state & kThirdLevel);
}

// The key being read is the last read key: with none before it waiting, the commit goes to the queue at once;
// else it waits for them, or for the toolkit to have delivered what it had read.
void CommitInOrder(const WideString& text) {
  std::optional<ReadKey> chord;
  if (!readKeys.empty() && Chord(readKeys.back())) chord = readKeys.back();
  heldCommits.push_back({text, readKeys.size(), chord});
  if (readKeys.size() <= 1 && heldCommits.size() == 1) return ReleaseAllCommits();
  if (heldCommits.size() == 1) QTimer::singleShot(0, qGuiApp, ReleaseAllCommits);
}

}  // namespace

void KeyReadFromDisplay(bool press, quint32 keycode, quint64 time, quint32 state) {
  if (readKeys.size() >= kReadKeysKept) {
    ReleaseAllCommits();
    readKeys.clear();
  }
  readKeys.push_back({press, keycode, time, state});
}

void KeyDeliveredByToolkit(const QKeyEvent* e) {
  auto it = std::find_if(readKeys.begin(), readKeys.end(), [&](const ReadKey& k) { return k.Is(e); });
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
    // the method takes a key as it is read: the last key read is the one it committed for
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
