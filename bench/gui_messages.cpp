// Posting 100,000 messages from a worker thread and dispatching them on the GUI thread.
#include "platform/gui/WinUser.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

using namespace qz;

// A plain int is enough: the window procedure runs on the thread that created the window, and the
// posting thread never touches the count.
int received = 0;

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    ++received;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND BenchWindow() {
  static HWND hwnd = [] {
    InitGui();
    WNDCLASS wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "BenchMessages";
    RegisterClass(wc);
    return CreateWindowEx(0, "BenchMessages", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }();
  return hwnd;
}

void BM_PostAndDispatchBetweenThreads(benchmark::State& state) {
  HWND hwnd = BenchWindow();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The reset has to come before the poster starts, or the loop below would end at once on the
    // count of the previous pass.
    received = 0;
    std::thread poster([&] {
      for (int i = 0; i < count; ++i) PostMessage(hwnd, WM_USER, i, 0);
    });
    MSG m;
    while (received < count && GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    // A std::thread that is still joinable when destroyed ends the program, so the poster is
    // joined in each pass even though its messages have already arrived.
    poster.join();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PostAndDispatchBetweenThreads)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SendMessageSameThread(benchmark::State& state) {
  HWND hwnd = BenchWindow();
  // A send within one thread calls the window procedure directly, without passing through the
  // message queue.
  for (auto _ : state) benchmark::DoNotOptimize(SendMessage(hwnd, WM_USER, 0, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessageSameThread);

}  // namespace
