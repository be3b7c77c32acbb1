// The time from a key to its character in the window, on a real X server (run under tools/with-xvfb): a key typed
// through XTest (the server's keyboard, as a person types) and one a client sends (XSendEvent, as hosts, test tools
// and remote desktops do), each for the first key a fresh window hears and for later keys.
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

constexpr xcb_keycode_t kKeyA = 38;  // 'a' on the US layout
constexpr char kClass[] = "BenchKeys";

int characters = 0;

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR) {
    ++characters;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The benchmark's own client of the X server.
xcb_connection_t* Server() {
  static xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  return c;
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Server())).data->root; }

void Sync() { std::free(xcb_get_input_focus_reply(Server(), xcb_get_input_focus(Server()), nullptr)); }

// The X window of the top-level window titled `title`: a child of the root; 0 when there is none.
xcb_window_t XWindowTitled(const std::string& title) {
  xcb_connection_t* c = Server();
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, Root()), nullptr);
  xcb_window_t found = 0;
  const xcb_window_t* children = tree ? xcb_query_tree_children(tree) : nullptr;
  for (int i = 0; tree && i < xcb_query_tree_children_length(tree) && !found; ++i) {
    auto* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr);
    if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                            static_cast<std::size_t>(xcb_get_property_value_length(name))) == title)
      found = children[i];
    std::free(name);
  }
  std::free(tree);
  return found;
}

void Pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

// A shown top-level window with the keyboard focus, as the X server sees it too.
struct TWindow {
  HWND hwnd = nullptr;
  xcb_window_t x = 0;
};

TWindow FreshWindow() {
  static int made = 0;
  static const bool registered = [] {
    InitGui();
    WNDCLASS wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = kClass;
    RegisterClass(wc);
    return true;
  }();
  (void)registered;
  const std::string title = "bench-keys-" + std::to_string(++made);
  TWindow w;
  w.hwnd = CreateWindowEx(0, kClass, title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                          nullptr);
  SetFocus(w.hwnd);
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (!(w.x = XWindowTitled(title)) && Clock::now() < until) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto* attributes = xcb_get_window_attributes_reply(Server(), xcb_get_window_attributes(Server(), w.x), nullptr);
  while (attributes && attributes->map_state != XCB_MAP_STATE_VIEWABLE && Clock::now() < until) {
    std::free(attributes);
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    attributes = xcb_get_window_attributes_reply(Server(), xcb_get_window_attributes(Server(), w.x), nullptr);
  }
  std::free(attributes);
  xcb_set_input_focus(Server(), XCB_INPUT_FOCUS_POINTER_ROOT, w.x, XCB_CURRENT_TIME);
  Sync();
  Pump();
  return w;
}

void TypeKey(const TWindow& w, bool sent) {
  xcb_connection_t* c = Server();
  for (const bool press : {true, false}) {
    if (!sent) {
      xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, kKeyA, XCB_CURRENT_TIME, Root(), 0, 0, 0);
      continue;
    }
    xcb_key_press_event_t key{};
    key.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    key.detail = kKeyA;
    key.time = XCB_CURRENT_TIME;
    key.root = Root();
    key.event = w.x;
    key.same_screen = 1;
    xcb_send_event(c, 0, w.x, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                   reinterpret_cast<const char*>(&key));
  }
  xcb_flush(c);
}

// Seconds from the key to its character in the window (or to the limit where none comes).
double KeyToCharacter(const TWindow& w, bool sent) {
  const int before = characters;
  const auto start = Clock::now();
  TypeKey(w, sent);
  const auto limit = start + std::chrono::seconds(3);
  MSG msg;
  while (characters == before && Clock::now() < limit) {
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // the release, so that the next key starts from a quiet queue
  const auto settle = Clock::now() + std::chrono::milliseconds(2);
  while (Clock::now() < settle) Pump();
  return seconds;
}

// The median of the keys' times, in microseconds, as a counter: a loaded machine's stalls stay out of it.
void ReportMedian(benchmark::State& state, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2), seconds.end());
  state.counters["median_us"] = seconds[seconds.size() / 2] * 1e6;
}

void FirstKey(benchmark::State& state, bool sent) {
  std::vector<double> times;
  for (auto _ : state) {
    const TWindow w = FreshWindow();
    times.push_back(KeyToCharacter(w, sent));
    state.SetIterationTime(times.back());
    DestroyWindow(w.hwnd);
    Pump();
  }
  ReportMedian(state, std::move(times));
}

void LaterKey(benchmark::State& state, bool sent) {
  const TWindow w = FreshWindow();
  KeyToCharacter(w, sent);
  std::vector<double> times;
  for (auto _ : state) {
    times.push_back(KeyToCharacter(w, sent));
    state.SetIterationTime(times.back());
  }
  DestroyWindow(w.hwnd);
  Pump();
  ReportMedian(state, std::move(times));
}

void BM_FirstKeyTyped(benchmark::State& state) { FirstKey(state, false); }
void BM_LaterKeyTyped(benchmark::State& state) { LaterKey(state, false); }
void BM_FirstKeySent(benchmark::State& state) { FirstKey(state, true); }
void BM_LaterKeySent(benchmark::State& state) { LaterKey(state, true); }

// Sent keys first: the process has not heard a typed key yet, as a module only a host sends keys to.
BENCHMARK(BM_FirstKeySent)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterKeySent)->UseManualTime()->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstKeyTyped)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaterKeyTyped)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

