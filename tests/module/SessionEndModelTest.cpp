// The statement form's session ends as its host hears them, on a real X server: seeded random walks through the
// form's states (each field focused, the percent editor open with a text, the question of "Merkliste löschen",
// the browse notice, the template editor, a drag of the size grip), each walk ended one way (an ending signal, two
// of them back to back, the X connection killed by another client, the X server ended, the desktop's close, a
// log-out: the hang-up with the X server ending meanwhile). Each
// run is a process of its own under an X server of its own, linked to the pipe of this process. However it ends,
// the host hears 6067 and 6070 exactly once and the process does not die by a signal.
#include "flatui/FlatControls.h"
#include "grid/ExtStringGrid.h"
#include "edits/IFloatEdit.h"
#include "foundation/ui/UFormPlacement.h"
#include "module/forms/UFunction1.h"
#include "module/hostlink/UTolvanPipeConnect.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/RichEdit.h"
#include "platform/rtl/StrUtils.h"
#include "tests/hostlink/HostLinkTestSupport.h"
#include "tests/module/ExchangeArea.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qz {
namespace {

// The states a walk passes; the last three hold a loop of their own (a box, the drag) and end a walk.
const char* const kStates[] = {"idle",          "the grid focused",   "Summe by Tab",       "Summe by a click",
                               "Abbrechen focused", "Uebernehmen focused", "the page tabs focused",
                               "the percent editor with a text", "the template editor with a text",
                               "the question box", "the browse notice", "the grip dragged"};
constexpr int kStateCount = std::size(kStates), kFirstHolding = kStateCount - 3;
const char* const kEnds[] = {"a signal",          "two signals",         "the display lost",
                             "the X server gone", "the desktop's close", "a log-out (SIGHUP, the X server gone meanwhile)"};
constexpr int kEndCount = std::size(kEnds), kDisplayLost = 2, kServerGone = 3, kDesktopClose = 4, kLogOut = 5;
const int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// One run: the states in order, the end, the signals sent for it.
struct TRun {
  std::vector<int> states;
  int end = 0;
  int signals[2] = {SIGTERM, SIGTERM};

  std::string Text() const {
    std::ostringstream text;
    for (int s : states) text << s << ' ';
    text << "/ " << end << ' ' << signals[0] << ' ' << signals[1];
    return text.str();
  }
  static TRun Parse(const std::string& text) {
    TRun run;
    std::istringstream in(text);
    std::string word;
    while (in >> word && word != "/") run.states.push_back(std::stoi(word));
    in >> run.end >> run.signals[0] >> run.signals[1];
    return run;
  }
  std::string Described() const {
    std::string text;
    for (int s : states) text += std::string(kStates[s]) + ", ";
    text += kEnds[end];
    if (end < 2) text += std::string(" (") + strsignal(signals[0]) + (end == 1 ? std::string(", ") + strsignal(signals[1]) : "") + ")";
    return text;
  }
};

// Every state ends a walk once for every end; before it, up to two states that hold no loop, drawn by the seed.
std::vector<TRun> Walks(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<TRun> runs;
  for (int end = 0; end < kEndCount; ++end) {
    for (int last = 0; last < kStateCount; ++last) {
      TRun run;
      for (int n = std::uniform_int_distribution<int>(0, 2)(random); n > 0; --n)
        run.states.push_back(std::uniform_int_distribution<int>(0, kFirstHolding - 1)(random));
      run.states.push_back(last);
      run.end = end;
      for (int& s : run.signals) s = kSignals[std::uniform_int_distribution<int>(0, 2)(random)];
      runs.push_back(run);
    }
  }
  std::shuffle(runs.begin(), runs.end(), random);
  return runs;
}

int Count(const std::vector<test::Bytes>& received, Integer command) {
  const std::string start = std::to_string(command) + "<>";
  return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const test::Bytes& b) {
    return std::string(b.begin(), b.end()).find(start) != std::string::npos;
  }));
}

TEST(SessionEndModel, TheHostHearsEveryEndOnce) {
  if (!std::getenv("QZ_SESSION_END_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb or xdotool missing";  // the text the e2e label skips by
  const char* seedText = std::getenv("QZ_SESSION_END_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : 35u;
  std::printf("seed %u (QZ_SESSION_END_SEED)\n", seed);
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  // the runs write the files beside the program: they are put back afterwards
  const AnsiString files[] = {TFFunction1::FilesFolder() + "_TAVOCDLL.HS", TFFunction1::FilesFolder() + "_TAVOCDLL.RTF",
                              PlacementFileName("")};
  std::vector<std::pair<bool, AnsiString>> kept;
  for (const AnsiString& f : files) kept.emplace_back(FileExists(f), FileBytes(f));
  for (const TRun& run : Walks(seed)) {
    SCOPED_TRACE(run.Described());
    test::TPrivateRuntimeFolder runtime;
    test::TestPipeServer host;
    const std::string log = std::string(std::getenv("QZ_RUNTIME_DIR")) + ".log";  // removed with the folder
    const int rc = RunUnderXvfb(QZ_WITH_XVFB, "export QT_QPA_PLATFORM=xcb QZ_SESSION_END_RUN='" + run.Text() + "'; '" +
                                                  self + "' --gtest_filter=SessionEndModel.Run > '" + log + "' 2>&1");
    // The host has heard all once the link is closed.
    for (const auto start = std::chrono::steady_clock::now();
         host.HasClient() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10);)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<test::Bytes> heard = host.Received();
    // Without a display the process ends with 1; so does with-xvfb for a run whose X server ended. At a log-out the
    // hang-up's end may be over before the X server goes: then it ends with 0, as after the signal alone.
    const bool logOutDone = run.end == kLogOut && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    const bool display = (run.end == kDisplayLost || run.end == kServerGone || run.end == kLogOut) && !logOutDone;
    const std::string ended = WIFEXITED(rc) ? "exit " + std::to_string(WEXITSTATUS(rc)) : "status " + std::to_string(rc);
    EXPECT_EQ(ended + ", 6067: " + std::to_string(Count(heard, HostCmdClosing)) +
                  ", 6070: " + std::to_string(Count(heard, HostCmdExit)),
              std::string(display ? "exit 1" : "exit 0") + ", 6067: 1, 6070: 1")
        << FileText(log);
  }
  for (std::size_t i = 0; i < std::size(files); ++i) {
    if (kept[i].first) std::ofstream(files[i], std::ios::binary | std::ios::trunc) << kept[i].second;
    else DeleteFile(files[i]);
  }
}

// ---- the run: one process, its form walked through its states and ended ---------------------------------

// Another client of the X server: it finds our windows, kills our connection, sends the desktop's close.
class TOtherClient {
 public:
  TOtherClient() : display_(XOpenDisplay(nullptr)) {}
  ~TOtherClient() {
    if (display_) XCloseDisplay(display_);
  }
  TOtherClient(const TOtherClient&) = delete;
  TOtherClient& operator=(const TOtherClient&) = delete;

  // Our largest shown top-level window; 0 without one.
  ::Window Largest() {
    ::Window largest = 0;
    long area = 0;
    for (::Window w : OurWindows()) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, w, &a) && long{a.width} * a.height > area) {
        area = long{a.width} * a.height;
        largest = w;
      }
    }
    return largest;
  }
  // Our shown top-level windows.
  std::vector<::Window> OurWindows() {
    std::vector<::Window> ours;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return ours;
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable) continue;
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success && data) {
        if (items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid()))
          ours.push_back(children[i]);
        XFree(data);
      }
    }
    if (children) XFree(children);
    return ours;
  }
  void KillOurConnection() {
    const std::vector<::Window> ours = OurWindows();
    if (ours.empty()) return Give("no window of ours to kill");
    XKillClient(display_, ours.back());
    XSync(display_, False);
  }
  // The X server's process, from the other end of this client's socket; with `awaited`, until it has closed
  // its clients' connections.
  void EndServer(bool awaited = false) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const int socket = ConnectionNumber(display_);
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
      return Give("no X server process");
    kill(peer.pid, SIGTERM);
    char byte;
    while (awaited && recv(socket, &byte, 1, MSG_PEEK) != 0) {
    }
  }
  void Close(::Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }

 private:
  static void Give(const char* why) {
    std::fprintf(stderr, "run: %s\n", why);
    std::_Exit(3);
  }
  Display* display_;
};

TFFunction1* form = nullptr;

// Tab until the control has the focus (at most once round the form).
void TabTo(TWinControl* control) {
  for (int i = 0; i < 12 && GetFocus() != control->Handle(); ++i) PressKey(VK_TAB);
}

// A click as the window system delivers it: the release queued behind the press before either is handled.
void Click(TWinControl* control, int x, int y) {
  SimulateMouse(control->Handle(), Point(x, y), MouseAction::Down, MouseButton::Left);
  SimulateMouse(control->Handle(), Point(x, y), MouseAction::Up, MouseButton::Left);
  Application->ProcessMessages();
}

// The page "Kalkulation" in front, as the user brings it by its tab.
void Calculation() { form->PageControl1->SetActivePage(form->TabSheet1); }

// Brings the form into the state; a holding state returns once its loop runs (the box shown, the drag started).
void Enter(int state) {
  TExtStringGrid* grid = form->ADV;
  switch (state) {
    case 0: break;
    case 1: Calculation(); Click(grid, 10, grid->CellRect(0, 1).top + 5); break;
    case 2: Calculation(); TabTo(form->SummeFloat); break;
    case 3: Calculation(); Click(form->SummeFloat, 5, 5); break;
    case 4: TabTo(form->fca_abort); break;
    case 5: TabTo(form->fca); break;
    case 6: TabTo(form->PageControl1); break;
    case 7: {
      Calculation();
      const TRect r = grid->CellRect(2, 1);
      Click(grid, r.left + 10, r.top + 5);
      TypeText("25");
      break;
    }
    case 8:
      form->PageControl1->SetActivePage(form->TabSheet2);
      form->PH->SetFocus();
      TypeText("abc");
      break;
    case 9: form->FlatSpeedButton1->Click(); break;
    case 10: Calculation(); form->ADV->SetFocus(); PressKey(VK_F3); break;
    case 11: MouseAt(form->Handle(), Point(form->ClientWidth() - 4, form->ClientHeight() - 4), MouseAction::Down); break;
  }
}

// Whether the state is reached; a holding state's loop runs then.
bool Reached(int state) {
  switch (state) {
    case 9: case 10: return !IsWindowEnabled(form->Handle());
    case 11: return GetCapture() == form->Handle();
    default: return true;
  }
}

// What comes while an end waits for its commands to go out (the form's caption says "ShutDown.."): the second of
// two signals (the worst case of two sent back to back), the X server's end at a log-out.
std::function<void()> meanwhile;

LRESULT Meanwhile(int, WPARAM, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (sent->message == WM_SETTEXT && sent->hwnd == form->Handle() && meanwhile &&
      AnsiString(reinterpret_cast<const char*>(sent->lParam)) == "ShutDown..")
    std::exchange(meanwhile, nullptr)();
  return 0;
}

// The first signal, and what comes while its end runs.
void SignalAndMeanwhile(int signal, std::function<void()> then) {
  meanwhile = std::move(then);
  SetWindowsHookEx(WH_CALLWNDPROC, &Meanwhile, nullptr, 0);
  kill(getpid(), signal);
}

void End(const TRun& run, TOtherClient& other, ::Window formWindow) {
  switch (run.end) {
    case 0: kill(getpid(), run.signals[0]); break;
    case 1: SignalAndMeanwhile(run.signals[0], [second = run.signals[1]] { kill(getpid(), second); }); break;
    case kLogOut: SignalAndMeanwhile(SIGHUP, [&other] { other.EndServer(true); }); break;
    case kDisplayLost: other.KillOurConnection(); break;
    case kServerGone: other.EndServer(); break;
    case kDesktopClose: other.Close(formWindow); break;
  }
}

// The desktop's close of a form that a box disables brings the box forward only: the user closes the box (by
// Esc), then the form again.
void CloseWhatRemains(TOtherClient& other, ::Window formWindow) {
  static bool boxClosed = false, closedAgain = false;
  if (!form->Visible()) return;
  if (!IsWindowEnabled(form->Handle())) {
    if (!std::exchange(boxClosed, true)) PressKey(VK_ESCAPE);
  } else if (boxClosed && !std::exchange(closedAgain, true)) {
    other.Close(formWindow);
  }
}

TEST(SessionEndModel, Run) {
  const char* text = std::getenv("QZ_SESSION_END_RUN");
  if (!text) GTEST_SKIP() << "started by the test above";
  const TRun run = TRun::Parse(text);
  for (int s : {SIGHUP, SIGINT}) std::signal(s, SIG_DFL);  // as a program started from a terminal has it
  alarm(60);
  InitGui();
  ModuleGuiStartup();
  Application->CreateForm(form);
  const bool browse = std::find(run.states.begin(), run.states.end(), 10) != run.states.end();
  TTestArea area(ExchangeTableText(*form, {{"CalcFileName", "", "C:\\a.calc"}, {"Browse", "", browse ? "1" : "0"}}));
  form->HostCommand(HostCmdExchangeReady, 0, 0, 0, area.Name(), form->HostWindow(), 0);
  shm_unlink(("/" + area.Name()).c_str());  // the form holds it open; nothing stays behind however the run ends
  TExtStringGrid* grid = form->ADV;
  grid->SetRowCount(6);
  for (int line = 1; line <= 5; ++line) {
    grid->SetCells(0, line, "Artikel " + IntToStr(line));
    grid->SetCells(1, line, IntToStr(100 * line) + ",00");
    grid->AddCheckBox(3, line, line <= 2, false);
  }
  form->RecalcSum();
  TOtherClient other;
  // The steps run from a timer, which the loops of boxes and of the drag also serve: each state is entered once
  // the one before is reached, the end once the last is.
  static const TRun* walk = &run;
  static TOtherClient* client = &other;
  static ::Window formWindow = 0;
  static std::size_t next = 0;
  static bool ended = false;
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    static bool busy = false;
    if (busy) return;
    if (!formWindow && !(formWindow = client->Largest())) return;  // until the form is shown
    if (ended) {
      if (walk->end == kDesktopClose) CloseWhatRemains(*client, formWindow);
    } else if (next > 0 && !Reached(walk->states[next - 1])) {
      return;
    } else if (next < walk->states.size()) {
      busy = walk->states[next] < kFirstHolding;
      Enter(walk->states[next++]);
      busy = false;
    } else {
      ended = true;
      End(*walk, *client, formWindow);
    }
  });
  Application->Run();
  std::_Exit(0);
}

}  // namespace
}  // namespace qz
