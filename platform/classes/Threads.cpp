#include "platform/classes/Threads.h"

#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"

#include <chrono>
#include <deque>
#include <memory>
#include <system_error>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qz {

const DWORD MainThreadID = TThread::CurrentThreadID();

std::function<void()> WakeMainThread;

namespace {

// A call for the main thread. A synchronous one lives on its caller's stack, which waits on Done (a
// futex); a queued one is owned by the queue.
struct TSyncEntry {
  TThreadMethod Method;
  TThread* Thread = nullptr;
  bool Synchronous = false;
  std::atomic<int> Done{0};
  std::exception_ptr Error;
};

struct TSyncQueue {
  std::mutex lock;
  std::condition_variable arrived;  // the main thread waits here for calls and thread ends
  std::deque<TSyncEntry*> entries;
};

// Never destroyed: a detached thread that has just ended may still be waking the main thread through it
// while the program's statics are torn down.
TSyncQueue& SyncQueue() {
  static TSyncQueue& queue = *new TSyncQueue;
  return queue;
}

bool OnMainThread() { return TThread::CurrentThreadID() == MainThreadID; }

void Post(TSyncEntry* entry) {
  auto& q = SyncQueue();
  {
    std::lock_guard guard(q.lock);
    q.entries.push_back(entry);
  }
  q.arrived.notify_all();
  if (WakeMainThread) WakeMainThread();
}

// Wakes a main thread that waits in CheckSynchronize or WaitFor.
void SignalMainThread() {
  auto& q = SyncQueue();
  { std::lock_guard guard(q.lock); }
  q.arrived.notify_all();
}

// Runs a synchronous call and hands it back to its waiting caller, which may then end the entry at once.
void RunSynchronous(TSyncEntry* entry) {
  try {
    entry->Method();
  } catch (...) {
    entry->Error = std::current_exception();
  }
  entry->Done.store(1, std::memory_order_release);
  // The caller may have seen Done and left already: waking an address nobody waits on is harmless.
  syscall(SYS_futex, &entry->Done, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Sleeps until RunSynchronous handed the call back; no spinning, no yielding in between.
void WaitUntilRun(TSyncEntry& entry) {
  while (entry.Done.load(std::memory_order_acquire) == 0)
    syscall(SYS_futex, &entry.Done, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
}

}  // namespace

bool CheckSynchronize(int timeoutMs) {
  if (!OnMainThread()) throw EThread(Format(SThreadNotMain, {static_cast<Int64>(TThread::CurrentThreadID())}));
  auto& q = SyncQueue();
  std::deque<TSyncEntry*> batch;
  {
    std::unique_lock guard(q.lock);
    if (q.entries.empty() && timeoutMs > 0)
      q.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !q.entries.empty(); });
    batch.swap(q.entries);
  }
  bool ran = !batch.empty();
  while (!batch.empty()) {
    TSyncEntry* entry = batch.front();
    batch.pop_front();
    if (entry->Synchronous) {
      RunSynchronous(entry);
      continue;
    }
    std::unique_ptr<TSyncEntry> owned(entry);
    try {
      entry->Method();
    } catch (...) {
      std::lock_guard guard(q.lock);
      q.entries.insert(q.entries.begin(), batch.begin(), batch.end());
      throw;
    }
  }
  return ran;
}

DWORD TThread::CurrentThreadID() {
  thread_local const DWORD id = static_cast<DWORD>(gettid());
  return id;
}

TThread::TThread() = default;

TThread::~TThread() {
  if (thread_.joinable() && CurrentThreadID() != threadID_) {
    BeforeDestruction();
    thread_.join();
  }
}

void TThread::BeforeDestruction() {
  if (!started_ || finished_) return;
  Terminate();
  if (suspended_) Resume();
  WaitFor();
}

void TThread::Start() {
  if (started_) {
    if (!suspended_) throw EThread(SThreadStartError);
    Resume();
    return;
  }
  started_ = true;
  suspended_ = false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    started_ = false;
    suspended_ = true;
    throw EThread(Format(SThreadCreateError, {e.what()}));
  }
  // Notified under the lock: a self-freeing thread may end and free this object as soon as it is released.
  std::unique_lock guard(stateLock_);
  stateChanged_.wait(guard, [this] { return threadID_ != 0; });
  launched_ = true;
  stateChanged_.notify_all();
}

void TThread::Resume() {
  if (!started_) {
    Start();
    return;
  }
  std::lock_guard guard(stateLock_);
  suspended_ = false;
  stateChanged_.notify_all();
}

void TThread::Suspend() {
  suspended_ = true;
  if (CurrentThreadID() == threadID_) Park();
}

void TThread::Park() const {
  std::unique_lock guard(stateLock_);
  stateChanged_.wait(guard, [this] { return !suspended_; });
}

bool TThread::Terminated() const {
  if (suspended_ && CurrentThreadID() == threadID_) Park();
  return terminated_;
}

Integer TThread::WaitFor() {
  if (!started_) return returnValue_;
  if (OnMainThread()) {
    auto& q = SyncQueue();
    while (!finished_) {
      CheckSynchronize();
      std::unique_lock guard(q.lock);
      q.arrived.wait(guard, [&] { return finished_ || !q.entries.empty(); });
    }
  } else {
    std::unique_lock guard(stateLock_);
    stateChanged_.wait(guard, [this] { return finished_.load(); });
  }
  return returnValue_;
}

void TThread::Run() {
  {
    // Start has handed over (thread_ assigned, ID seen) before the body may run and end.
    std::unique_lock guard(stateLock_);
    threadID_ = CurrentThreadID();
    stateChanged_.notify_all();
    stateChanged_.wait(guard, [this] { return launched_; });
  }
  if (!terminated_) {
    try {
      Execute();
    } catch (...) {
      fatalException_ = std::current_exception();
    }
  }
  bool freeThread = freeOnTerminate_;
  try {
    DoTerminate();
  } catch (...) {
    if (!fatalException_) fatalException_ = std::current_exception();
  }
  {
    std::lock_guard guard(stateLock_);
    finished_ = true;
  }
  stateChanged_.notify_all();
  SignalMainThread();
  if (freeThread) {
    thread_.detach();
    delete this;
  }
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(const TThreadMethod& method) { Synchronize(this, method); }

void TThread::Synchronize(TThread* thread, const TThreadMethod& method) {
  if (OnMainThread()) {
    method();
    return;
  }
  TSyncEntry entry;
  entry.Method = method;
  entry.Thread = thread;
  entry.Synchronous = true;
  Post(&entry);
  WaitUntilRun(entry);
  if (entry.Error) std::rethrow_exception(entry.Error);
}

void TThread::Queue(const TThreadMethod& method) { Queue(this, method); }

void TThread::Queue(TThread* thread, const TThreadMethod& method) {
  if (OnMainThread()) {
    method();
    return;
  }
  auto entry = std::make_unique<TSyncEntry>();
  entry->Method = method;
  entry->Thread = thread;
  Post(entry.release());
}

void TThread::RemoveQueuedEvents(TThread* thread) {
  auto& q = SyncQueue();
  std::lock_guard guard(q.lock);
  std::erase_if(q.entries, [&](TSyncEntry* e) {
    if (e->Synchronous || e->Thread != thread) return false;
    delete e;
    return true;
  });
}

}  // namespace qz
