// The message queue of the GUI thread: sending, posting, the loop, timers, hooks and the end of the session.
#include "platform/classes/Threads.h"
#include "platform/gui/Themes.h"
#include "platform/gui/KeyEvent.h"
#include "platform/gui/QtBridge.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/SysTime.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qz {

using namespace gui;

namespace {

std::atomic<DWORD> guiThread{0};
QGuiApplication* application = nullptr;
int savedArgc = 1;
char* savedArgv[2] = {const_cast<char*>("qz"), nullptr};

// A message sent from another thread, waiting for the GUI thread's answer.
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};
std::deque<SentMessage*> sentQueue;
int crossThreadSends = 0;  // sent messages of other threads being handled
std::condition_variable_any sentDone;

struct HookEntry {
  int type;
  HOOKPROC proc;
};
std::vector<HookObject*> hooks;  // most recent first
std::vector<std::unique_ptr<HookEntry>> hookStore;

HookEntry* EntryOf(HHOOK h) { return reinterpret_cast<HookEntry*>(h); }

UINT_PTR nextThreadTimer = 0x7FFE0001;
std::uint64_t lastPump = 0;
int sigtermPipe[2] = {-1, -1};  // wakes the toolkit's loop for an ending signal
// An ending signal came: the session ends at the next look at the queue (set by the signal handler).
std::atomic<bool> sigtermPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);
bool sessionEnding = false;  // a session end runs: another request to end is served by it
bool displayGone = false;  // the X connection broke: the toolkit is not asked for events again
bool loopEnded = false;  // the thread's loop took WM_QUIT, and the thread has not waited for input since

// Wakes the blocked toolkit loop at the next timer.
class Waker : public QObject {
 protected:
  void timerEvent(QTimerEvent*) override {}
};
Waker* waker = nullptr;

void OnSigterm(int) {
  sigtermPending = true;
  char c = 1;
  [[maybe_unused]] auto n = ::write(sigtermPipe[1], &c, 1);
}

// The program is on its way out: told to quit, or its loop took the quit. A request to end the session that comes
// then (a signal, the session manager, the display's loss) is served by that end: its windows, being freed, are
// not asked.
bool ProgramEnding() { return S().quit || loopEnded; }

// Whether a session end may start now: none runs and the program is not ending.
bool EndMayStart() { return !sessionEnding && !ProgramEnding(); }

// The session ends as after WM_ENDSESSION on Windows: once every window agreed, the loop ends. One end at a
// time: a request that comes while one runs (a second signal, the display's loss), or while the program ends, is
// served by that end.
void EndSessionAndQuit(bool logoff) {
  if (!EndMayStart()) return;
  sessionEnding = true;
  struct Ended {
    ~Ended() {
      sessionEnding = false;
      sigtermPending = false;
    }
  } ended;
  if (EndSession(logoff)) PostQuitMessage(0);
}

// The toolkit is asked for events while the display is there and no session end runs: a session end's messages
// and the other threads' calls it waits for never wait on the display, and a display lost meanwhile leaves the
// end to finish. A connection found broken here ends the session for the lost display.
bool ToolkitPumped() { return !sessionEnding && DisplayUsable(); }

void InstallSessionEnd() {
  QObject::connect(application, &QGuiApplication::commitDataRequest,
                   [](QSessionManager&) { EndSessionAndQuit(true); });
  if (::pipe2(sigtermPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(sigtermPipe[0], QSocketNotifier::Read, application);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char c[64];
    while (::read(sigtermPipe[0], c, sizeof c) > 0) {
    }
  });
  struct sigaction sa {};
  sa.sa_handler = OnSigterm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  // The terminal's hang-up (a logout) and its interrupt end it too, unless the program was started to ignore
  // them (nohup, a background job).
  for (int signal : {SIGHUP, SIGINT}) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}

// The desktop's theme changed: every top-level window gets WM_THEMECHANGED once.
class ThemeChangeFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ThemeChange && !pending_) {
      pending_ = true;
      QMetaObject::invokeMethod(this, [this] {
        pending_ = false;
        SendMessage(HWND_BROADCAST, WM_THEMECHANGED, 0, 0);
      }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool pending_ = false;
};

bool IsMouseMessage(UINT m) { return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK); }
bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

bool FilterAccepts(const MSG& m, HWND hwnd, UINT min, UINT max) {
  if (min || max) {
    if (m.message != WM_QUIT && (m.message < min || m.message > max)) return false;
  }
  if (hwnd == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
  return !hwnd || m.hwnd == hwnd || IsChild(hwnd, m.hwnd);
}

bool RangeAccepts(UINT msg, UINT min, UINT max) { return (!min && !max) || (msg >= min && msg <= max); }

void UpdateKeyState(const MSG& m) {
  State& s = S();
  auto press = [&](UINT vk, bool down) {
    if (down) {
      if (!(s.keyState[vk] & 0x80)) s.keyState[vk] ^= 1;
      s.keyState[vk] |= 0x80;
    } else {
      s.keyState[vk] &= ~0x80;
    }
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      UINT vk = static_cast<UINT>(m.wParam & 0xFF);
      press(vk, down);
      bool ext = (m.lParam & KF_EXTENDED_BIT) != 0;
      if (vk == VK_SHIFT) press(((m.lParam >> 16) & 0xFF) == 0x36 ? VK_RSHIFT : VK_LSHIFT, down);
      if (vk == VK_CONTROL) press(ext ? VK_RCONTROL : VK_LCONTROL, down);
      if (vk == VK_MENU) press(ext ? VK_RMENU : VK_LMENU, down);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: press(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: press(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: press(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: press(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: press(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: press(VK_MBUTTON, false); break;
  }
}

// Input hooks may swallow a message: true when it is to be dropped.
bool InputHooksDrop(const QueuedMessage& q, bool remove) {
  int code = remove ? HC_ACTION : HC_NOREMOVE;
  bool handled = false;
  if (IsKeyMessage(q.msg.message) && q.msg.message != WM_CHAR && q.msg.message != WM_SYSCHAR) {
    return CallHooks(WH_KEYBOARD, code, q.msg.wParam, q.msg.lParam, &handled) != 0 && handled;
  }
  if (IsMouseMessage(q.msg.message)) {
    MOUSEHOOKSTRUCT mh;
    mh.pt = q.msg.pt;
    mh.hwnd = q.msg.hwnd;
    mh.wHitTestCode = q.msg.message >= WM_MOUSEFIRST ? static_cast<UINT>(HTCLIENT) : static_cast<UINT>(q.msg.wParam);
    return CallHooks(WH_MOUSE, code, q.msg.message, reinterpret_cast<LPARAM>(&mh), &handled) != 0 && handled;
  }
  return false;
}

// Messages sent from outside the loop: the session's end after an ending signal (as Windows sends it, from outside
// the toolkit's event handling), then those of other threads.
void ProcessSent() {
  State& s = S();
  // A signal is taken up only where an end may start, so that a loop run again after the program's end serves it.
  if (EndMayStart() && sigtermPending.exchange(false)) EndSessionAndQuit(false);
  for (;;) {
    SentMessage* m;
    {
      std::lock_guard lock(s.mutex);
      if (sentQueue.empty()) return;
      m = sentQueue.front();
      sentQueue.pop_front();
    }
    LRESULT r = 0;
    ++crossThreadSends;
    try {
      if (Window* w = Find(m->hwnd)) r = Send(w, m->msg, m->wParam, m->lParam);
    } catch (...) {
      --crossThreadSends;
      std::lock_guard lock(s.mutex);
      m->done = true;
      sentDone.notify_all();
      throw;
    }
    --crossThreadSends;
    std::lock_guard lock(s.mutex);
    m->result = r;
    m->done = true;
    sentDone.notify_all();
  }
}

void DeleteGraveyard() {
  State& s = S();
  if (s.qtEventDepth > 0 || displayGone) return;
  std::vector<QWindow*> dead;
  dead.swap(s.graveyard);
  for (QWindow* q : dead) delete q;
}

// Runs the calls other threads queued for the main thread.
void RunSynchronize() {
  if (CurrentThreadId() == MainThreadID) CheckSynchronize(0);
}

void PumpToolkit() {
  lastPump = NowMs();
  DeleteGraveyard();
  if (ToolkitPumped()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  ReportDropError();
  RunSynchronize();
}

std::uint64_t keyDownsTaken = 0;  // key-downs taken from the queue: the serial of the last key event

// A key goes to the window that has the focus when the key is taken, so one queued behind a key that moved the
// focus (that opened or closed an editor or a dialog) reaches the window the focus moved to; without a focus
// window the active window takes it as a system key, without either no window does.
void RouteKey(const State& s, QueuedMessage& q) {
  MSG& m = q.msg;
  if (!q.input || !IsKeyMessage(m.message)) return;
  const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
  const HWND focus = s.focus && Find(s.focus) ? s.focus : nullptr;
  m.hwnd = focus ? focus : s.active && Find(s.active) ? s.active : nullptr;
  const bool sys = !focus || (m.lParam & KF_ALTDOWN_BIT) || m.wParam == VK_F10;
  m.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
}

// The first message of the queue for the filter: a posted one before any input, as a message posted while input
// waits (a character a control posts to itself while handling a key) belongs before the next key.
std::deque<QueuedMessage>::iterator NextQueued(State& s, HWND hwnd, UINT min, UINT max) {
  auto next = s.queue.end();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    RouteKey(s, *it);
    if (!FilterAccepts(it->msg, hwnd, min, max)) continue;
    if (!it->input) return it;
    if (next == s.queue.end()) next = it;
  }
  return next;
}

// Takes (or only looks at) the next message as the queue's priorities give it.
bool Retrieve(MSG* out, HWND hwnd, UINT min, UINT max, UINT flags, bool probe) {
  State& s = S();
  bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    QueuedMessage q;
    std::ptrdiff_t at = 0;
    {
      std::lock_guard lock(s.mutex);
      auto it = NextQueued(s, hwnd, min, max);
      if (it == s.queue.end()) break;
      if (probe) return true;
      q = *it;
      at = it - s.queue.begin();
      if (remove || q.input) s.queue.erase(it);
    }
    if (q.input && InputHooksDrop(q, remove)) continue;
    if (q.input && !remove) {  // only looked at: back in its place
      std::lock_guard lock(s.mutex);
      s.queue.insert(s.queue.begin() + std::min<std::ptrdiff_t>(at, std::ssize(s.queue)), q);
    }
    if (remove) {
      if (q.input) UpdateKeyState(q.msg);
      if (q.msg.message == WM_KEYDOWN || q.msg.message == WM_SYSKEYDOWN) {
        s.keyText[q.msg.wParam & 0xFF] = q.text;
        s.keyUnicode[q.msg.wParam & 0xFF] = q.unicode;
        ++keyDownsTaken;
      }
    }
    *out = q.msg;
    return true;
  }
  if (s.quit && (!hwnd || hwnd == reinterpret_cast<HWND>(-1))) {
    if (probe) return true;
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.exitCode), 0, GetTickCount(), s.cursorPos};
    if (remove) {
      s.quit = false;
      loopEnded = true;
    }
    return true;
  }
  if (RangeAccepts(WM_PAINT, min, max) && hwnd != reinterpret_cast<HWND>(-1)) {
    if (Window* w = NextToPaint(hwnd)) {
      if (probe) return true;
      *out = MSG{w->handle, WM_PAINT, 0, 0, GetTickCount(), s.cursorPos};
      return true;
    }
  }
  if (RangeAccepts(WM_TIMER, min, max)) {
    std::uint64_t now = NowMs();
    for (Timer& t : s.timers) {
      if (t.due > now) continue;
      MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), GetTickCount(), s.cursorPos};
      if (!FilterAccepts(m, hwnd, 0, 0)) continue;
      if (probe) return true;
      if (remove) t.due = now + t.interval;
      *out = m;
      return true;
    }
  }
  return false;
}

std::uint64_t NextTimerDue() {
  std::uint64_t due = UINT64_MAX;
  for (const Timer& t : S().timers) due = std::min(due, t.due);
  return due;
}

// Without a display: a short sleep in place of the toolkit's wait, so that other threads' messages are seen.
void NapUntil(std::uint64_t due) {
  const std::uint64_t now = NowMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint64_t>(due > now ? due - now : 0, 10)));
}

// Blocks in the toolkit's loop until a message for the filter may be there (or the time-out passed).
void Wait(HWND hwnd, UINT min, UINT max, std::uint64_t deadline) {
  State& s = S();
  loopEnded = false;  // a thread that waits for input runs a loop again
  ProcessSent();
  RunSynchronize();
  MSG m;
  if (Retrieve(&m, hwnd, min, max, PM_NOREMOVE, true)) return;
  FlushAll();
  DeleteGraveyard();
  std::uint64_t due = std::min(NextTimerDue(), deadline);
  {
    std::lock_guard lock(s.mutex);
    if (!sentQueue.empty()) return;
    for (auto& q : s.queue) {
      if (FilterAccepts(q.msg, hwnd, min, max)) return;
    }
    s.waiting = true;
  }
  int timerId = 0;
  if (due != UINT64_MAX) {
    std::uint64_t now = NowMs();
    timerId = waker->startTimer(static_cast<int>(std::min<std::uint64_t>(due > now ? due - now : 0, 1 << 30)),
                                Qt::PreciseTimer);
  }
  lastPump = NowMs();
  if (ToolkitPumped()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  else NapUntil(due);
  {
    std::lock_guard lock(s.mutex);
    s.waiting = false;
  }
  if (timerId) waker->killTimer(timerId);
  ReportDropError();
  RunSynchronize();
}

}  // namespace

namespace gui {

std::uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool OnGuiThread() { return guiThread.load() == CurrentThreadId(); }

void DisplayLost() {
  if (std::exchange(displayGone, true)) return;
  LetGoOfToolkitWindows();
  if (sessionEnding) return;
  EndSessionAndQuit(false);
  std::exit(1);
}

bool DisplayUsable() {
  if (displayGone) return false;
  if (!XConnectionBroken()) return true;
  DisplayLost();
  return false;
}

void EnsureGui() {
  if (!application) InitGui();
}

void WakeGui() {
  if (!application) return;
  if (auto* d = QAbstractEventDispatcher::instance(application->thread())) d->wakeUp();
}

LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  HWND h = w->handle;
  bool handled = false;
  if (!hooks.empty()) {
    CWPSTRUCT cwp{lParam, wParam, msg, h};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, 1, reinterpret_cast<LPARAM>(&cwp), &handled);
    if (!(w = Find(h))) return 0;
  }
  ++s.sendDepth;
  LRESULT r;
  try {
    r = w->proc(h, msg, wParam, lParam);
  } catch (...) {
    --s.sendDepth;
    throw;
  }
  --s.sendDepth;
  if (!hooks.empty()) {
    CWPRETSTRUCT ret{r, lParam, wParam, msg, h};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, 1, reinterpret_cast<LPARAM>(&ret), &handled);
  }
  return r;
}

void PostInput(const MSG& msg, const AnsiString& text, const WideString& unicode) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (msg.message == WM_MOUSEMOVE && !s.queue.empty()) {
    QueuedMessage& last = s.queue.back();
    if (last.input && last.msg.message == WM_MOUSEMOVE && last.msg.hwnd == msg.hwnd) {
      last.msg = msg;
      return;
    }
  }
  s.queue.push_back(QueuedMessage{msg, true, text, unicode});
}

void RemoveMessagesOf(HWND hwnd) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // keys stay: they go where the focus is when they are taken
  auto dropped = [&](const QueuedMessage& q) { return q.msg.hwnd == hwnd && !(q.input && IsKeyMessage(q.msg.message)); };
  // the buttons its dropped input presses or releases still count, or a button would stay down
  for (const QueuedMessage& q : s.queue)
    if (dropped(q) && q.input) UpdateKeyState(q.msg);
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), dropped), s.queue.end());
}

void RemoveTimersOf(HWND hwnd) {
  auto& t = S().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

LRESULT CallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam, bool* handled) {
  for (HookObject* h : hooks) {
    if (EntryOf(h)->type == idHook) {
      *handled = true;
      return EntryOf(h)->proc(code, wParam, lParam);
    }
  }
  *handled = false;
  return 0;
}

}  // namespace gui

// ---- start-up -----------------------------------------------------------------------------------------

DWORD CurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}
DWORD GuiThreadId() { return guiThread.load(); }
bool IsGuiThread() { return OnGuiThread(); }

void InitGui(int argc, char** argv) {
  if (application) return;
  if (argc > 0 && argv) {
    savedArgc = argc;
    static std::vector<char*> kept(argv, argv + argc);
    kept.push_back(nullptr);
    application = new QGuiApplication(savedArgc, kept.data());
  } else {
    application = new QGuiApplication(savedArgc, savedArgv);
  }
  QGuiApplication::setQuitOnLastWindowClosed(false);
  guiThread = CurrentThreadId();
  waker = new Waker();
  InitFonts();
  InstallSessionEnd();
  RegisterThemeModule();
  application->installEventFilter(new ThemeChangeFilter(application));
  WatchToolkitWindows();
  WakeMainThread = [] { WakeGui(); };
}

namespace {

QtMessageHandler toolkitHandler = nullptr;

// While the toolkit starts, it looks for a file in the session's runtime folder and warns when XDG_RUNTIME_DIR is
// not set; a program without windows uses no such folder, so that warning goes unsaid. Every other message passes.
void WithoutRuntimeFolderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  toolkitHandler(type, context, message);
}

}  // namespace

void InitGuiWithoutWindows() {
  static char program[] = "qz", option[] = "-platform", offscreen[] = "offscreen";
  static char* argv[] = {program, option, offscreen, nullptr};
  toolkitHandler = qInstallMessageHandler(WithoutRuntimeFolderWarning);
  InitGui(3, argv);
  qInstallMessageHandler(toolkitHandler);
}

// ---- sending and posting ------------------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops = s.topLevels;
    for (HWND t : tops) {
      if (Window* w = Find(t)) Send(w, msg, wParam, lParam);
    }
    return 0;
  }
  Window* w = Get(hwnd);
  if (!w) return 0;
  if (OnGuiThread()) return Send(w, msg, wParam, lParam);
  SentMessage m{hwnd, msg, wParam, lParam};
  std::unique_lock lock(s.mutex);
  sentQueue.push_back(&m);
  lock.unlock();
  WakeGui();
  lock.lock();
  sentDone.wait(lock, [&] { return m.done; });
  return m.result;
}

BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (OnGuiThread()) {
    if (!Get(hwnd) && hwnd != HWND_BROADCAST) return FALSE;
    SendMessage(hwnd, msg, wParam, lParam);
    return TRUE;
  }
  return PostMessage(hwnd, msg, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      std::lock_guard lock(s.mutex);
      tops = s.topLevels;
    }
    for (HWND t : tops) PostMessage(t, msg, wParam, lParam);
    return TRUE;
  }
  if (!hwnd) return PostThreadMessage(CurrentThreadId(), msg, wParam, lParam);
  bool wake;
  {
    std::lock_guard lock(s.mutex);
    if (!s.windows.count(reinterpret_cast<std::uintptr_t>(hwnd))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    s.queue.push_back(QueuedMessage{MSG{hwnd, msg, wParam, lParam, GetTickCount(), s.cursorPos}, false, {}, {}});
    wake = s.waiting;
  }
  if (wake) WakeGui();
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  if (threadId == 0 || threadId != guiThread.load()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  bool wake;
  {
    std::lock_guard lock(s.mutex);
    s.queue.push_back(QueuedMessage{MSG{nullptr, msg, wParam, lParam, GetTickCount(), s.cursorPos}, false, {}, {}});
    wake = s.waiting;
  }
  if (wake) WakeGui();
  return TRUE;
}

// ---- the loop -----------------------------------------------------------------------------------------

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  State& s = S();
  if (!application && CurrentThreadId() == MainThreadID) InitGui();
  if (!msg || !OnGuiThread()) return FALSE;
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Get(hwnd)) return FALSE;
  ProcessSent();
  bool queueEmpty;
  {
    std::lock_guard lock(s.mutex);
    queueEmpty = s.queue.empty();
  }
  if (queueEmpty || NowMs() - lastPump >= 10) PumpToolkit();
  if (!Retrieve(msg, hwnd, filterMin, filterMax, removeFlags, false)) {
    FlushAll();
    return FALSE;
  }
  if (removeFlags & PM_REMOVE) s.current = *msg;
  bool handled;
  CallHooks(WH_GETMESSAGE, HC_ACTION, removeFlags & PM_REMOVE, reinterpret_cast<LPARAM>(msg), &handled);
  return TRUE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (!application && CurrentThreadId() == MainThreadID) InitGui();
  if (!OnGuiThread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Get(hwnd)) return -1;
  loopEnded = false;
  for (;;) {
    if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message != WM_QUIT;
    Wait(hwnd, filterMin, filterMax, UINT64_MAX);
  }
}

BOOL WaitMessage() {
  if (!OnGuiThread()) return FALSE;
  Wait(nullptr, 0, 0, UINT64_MAX);
  return TRUE;
}

DWORD MsgWaitForInput(DWORD timeoutMs) {
  if (!OnGuiThread()) return 258;
  std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : NowMs() + timeoutMs;
  loopEnded = false;
  MSG m;
  for (;;) {
    ProcessSent();
    if (Retrieve(&m, nullptr, 0, 0, PM_NOREMOVE, true)) return 0;
    if (NowMs() >= deadline) return 258;
    Wait(nullptr, 0, 0, deadline);
  }
}

void ProcessPendingEvents() {
  if (!OnGuiThread()) return;
  ProcessSent();
  PumpToolkit();
}

std::vector<std::pair<UINT, WPARAM>> gui::CharMessages(HWND hwnd, UINT charMsg, const WideString& text) {
  std::vector<std::pair<UINT, WPARAM>> chars;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00u);
    const char c = UnicodeToCp1252(cp);
    if (c != '?' || cp == U'?' || charMsg != WM_CHAR || SendMessage(hwnd, WM_UNICHAR, UNICODE_NOCHAR, 0) != TRUE)
      chars.emplace_back(charMsg, static_cast<Byte>(c));
    else
      chars.emplace_back(WM_UNICHAR, cp);
  }
  return chars;
}

BOOL TranslateMessage(const MSG* msg) {
  State& s = S();
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) {
    return msg && (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP);
  }
  UINT vk = static_cast<UINT>(msg->wParam & 0xFF);
  if (vk == VK_PROCESSKEY) {  // committed input-method text
    if (msg->message == WM_KEYDOWN) InputMethodCommit(msg->hwnd, s.keyUnicode[vk]);
    return TRUE;
  }
  AnsiString text = s.keyText[vk];
  if (text.empty()) {
    Word ch = 0;
    if (ToAscii(vk, (msg->lParam >> 16) & 0xFF, s.keyState, &ch, 0) == 1) text.assign(1, static_cast<char>(ch));
  }
  UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  std::vector<std::pair<UINT, WPARAM>> chars;
  const WideString& unicode = s.keyUnicode[vk];
  if (unicode.empty()) {
    for (char c : text) chars.emplace_back(charMsg, static_cast<Byte>(c));
  } else {
    chars = CharMessages(msg->hwnd, charMsg, unicode);
  }
  std::lock_guard lock(s.mutex);
  auto pos = s.queue.begin();
  for (const auto& [m, c] : chars) {
    pos = s.queue.insert(pos, QueuedMessage{MSG{msg->hwnd, m, c, msg->lParam, msg->time, msg->pt}, false, {}, {}});
    ++pos;
  }
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  Window* w = Get(msg->hwnd);
  if (!w) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  State& s = S();
  s.quit = true;
  s.exitCode = exitCode;
}

DWORD GetQueueStatus(UINT flags) {
  State& s = S();
  DWORD status = 0;
  std::lock_guard lock(s.mutex);
  for (auto& q : s.queue) {
    if (IsKeyMessage(q.msg.message)) status |= QS_KEY;
    else if (q.msg.message == WM_MOUSEMOVE) status |= QS_MOUSEMOVE;
    else if (IsMouseMessage(q.msg.message)) status |= QS_MOUSEBUTTON;
    else status |= QS_POSTMESSAGE;
  }
  if (NextToPaint(nullptr)) status |= QS_PAINT;
  if (NextTimerDue() <= NowMs()) status |= QS_TIMER;
  if (!sentQueue.empty()) status |= QS_SENDMESSAGE;
  status &= flags;
  return status | (status << 16);
}

BOOL InSendMessage() { return crossThreadSends > 0; }
DWORD GetMessageTime() { return S().current.time; }
std::uint64_t KeyEventSerial() { return keyDownsTaken; }
DWORD GetMessagePos() { return static_cast<DWORD>(MAKELPARAM(S().current.pt.x, S().current.pt.y)); }

UINT RegisterWindowMessage(const char* name) {
  static std::map<std::string, UINT> registered;
  static UINT next = 0xC000;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key(name);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto [it, added] = registered.emplace(key, next);
  if (added) ++next;
  return it->second;
}

bool EndSession(bool logoff) {
  LPARAM flags = logoff ? ENDSESSION_LOGOFF : 0;
  // The shown windows first, front to back: a hidden one (a utility window letting go of a connection) may
  // not answer before a form whose close query still sends through it.
  std::vector<HWND> tops = S().topLevels;
  std::stable_partition(tops.begin(), tops.end(), [](HWND h) {
    const Window* w = Find(h);
    return w && w->Visible();
  });
  bool agreed = true;
  for (HWND t : tops) {
    if (Window* w = Find(t); w && !Send(w, WM_QUERYENDSESSION, 0, flags)) agreed = false;
    if (!agreed) break;
  }
  for (HWND t : tops) {
    if (Window* w = Find(t)) Send(w, WM_ENDSESSION, agreed, flags);
  }
  return agreed;
}

// ---- timers -------------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  State& s = S();
  if (hwnd && !Get(hwnd)) return 0;
  if (!hwnd && !id) id = nextThreadTimer++;
  elapseMs = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = elapseMs;
      t.proc = proc;
      t.due = NowMs() + elapseMs;
      return hwnd ? (id ? id : 1) : id;
    }
  }
  s.timers.push_back(Timer{hwnd, id, elapseMs, proc, NowMs() + elapseMs});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = S().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) {
    SetLastError(hwnd && !Find(hwnd) ? static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE) : static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    return FALSE;
  }
  t.erase(it);
  std::lock_guard lock(S().mutex);
  auto& q = S().queue;
  q.erase(std::remove_if(q.begin(), q.end(), [&](const QueuedMessage& m) {
            return m.msg.message == WM_TIMER && m.msg.hwnd == hwnd && m.msg.wParam == id;
          }),
          q.end());
  return TRUE;
}

// ---- hooks --------------------------------------------------------------------------------------------

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  static const int known[] = {WH_KEYBOARD, WH_GETMESSAGE, WH_CALLWNDPROC, WH_CALLWNDPROCRET, WH_MOUSE};
  if (!proc || std::find(std::begin(known), std::end(known), idHook) == std::end(known)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (threadId != 0 && threadId != GuiThreadId()) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  hookStore.push_back(std::make_unique<HookEntry>(HookEntry{idHook, proc}));
  HHOOK h = reinterpret_cast<HHOOK>(hookStore.back().get());
  hooks.insert(hooks.begin(), h);
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto it = std::find(hooks.begin(), hooks.end(), hook);
  if (it == hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  hooks.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto it = std::find(hooks.begin(), hooks.end(), hook);
  if (it == hooks.end()) return 0;
  int type = EntryOf(hook)->type;
  for (++it; it != hooks.end(); ++it) {
    if (EntryOf(*it)->type == type) return EntryOf(*it)->proc(code, wParam, lParam);
  }
  return 0;
}

}  // namespace qz
