// 100,000 trivial jobs through the worker pool (five threads), beside a plain mutex and
// condition-variable queue served by five threads.
#include "SideBySide.h"
#include "foundation/UWorkerThreadPool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int Jobs = 100000;

class TCountJob : public qz::TWorkerThreadJob {
  QZ_CLASS(TCountJob, qz::TWorkerThreadJob)

 public:
  // Keeps a reference, so the counter must outlive the job; BM_WorkerPool declares it before the
  // pool, which is therefore destroyed first.
  explicit TCountJob(std::atomic<int>& done) : done_(done) {}
  void Run() override { ++done_; }

 private:
  std::atomic<int>& done_;
};

void BM_WorkerPool(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<int> done = 0;
    qz::TWorkerThreadPool pool(1, 5);
    for (int i = 0; i < Jobs; ++i) pool.Submit(new TCountJob(done));
    while (done < Jobs) std::this_thread::yield();
  }
}
// The jobs run on other threads, so the wall clock is what counts, not the CPU time of the
// submitting thread.
BENCHMARK(BM_WorkerPool)->Unit(benchmark::kMillisecond)->UseRealTime();

class PlainQueue {
 public:
  explicit PlainQueue(int threads) {
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Serve(); });
  }
  ~PlainQueue() {
    {
      // Without the lock, a worker that has just found nothing to do but is not yet asleep could
      // miss the notification, and join would wait forever.
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }
  void Submit(std::function<void()> job) {
    {
      std::lock_guard lock(m_);
      jobs_.push_back(std::move(job));
    }
    // Notifies after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    cv_.notify_one();
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // An empty queue here means stop_ is set; jobs still queued at the stop are run first.
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // Without this unlock the jobs would run one at a time.
      lock.unlock();
      job();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

void BM_PlainQueue(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<int> done = 0;
    PlainQueue queue(5);
    for (int i = 0; i < Jobs; ++i) queue.Submit([&done] { ++done; });
    while (done < Jobs) std::this_thread::yield();
  }
}
BENCHMARK(BM_PlainQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_WorkerPool", "BM_PlainQueue", "", false})
