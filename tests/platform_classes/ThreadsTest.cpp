/*
 * Runs small thread subclasses against the main thread to test starting, waiting, suspending,
 * freeing and locking. Workers hand calls to the main thread with Synchronize, which waits for the
 * call, or Queue, which does not; the main thread serves them from WaitFor or CheckSynchronize.
 * Results sit in plain fields that the test reads after WaitFor, or in atomics where it looks
 * while a worker may still run.
 */
#include "platform/classes/CriticalSections.h"
#include "platform/classes/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace qz {
namespace {

// Sums on a worker and hands each partial result to the main thread through Synchronize.
class TSumThread : public TThread {
 public:
  std::vector<DWORD> SyncThreads;
  std::vector<int> Seen;
  int Limit = 5;

 protected:
  void Execute() override {
    int sum = 0;
    for (int i = 1; i <= Limit && !Terminated(); ++i) {
      sum += i;
      // The lambda refers to the local sum. That works because Synchronize returns after the call
      // has run, so the value cannot change or go out of scope meanwhile, and the vectors need no
      // lock.
      Synchronize([&] {
        SyncThreads.push_back(CurrentThreadID());
        Seen.push_back(sum);
      });
    }
    SetReturnValue(sum);
  }
};

TEST(Threads, SynchronizeRunsOnTheMainThreadAndWaitForServesIt) {
  TSumThread t;
  EXPECT_TRUE(t.Suspended());
  bool terminatedOnMain = false;
  // Set before Start, while the thread is still suspended, so that the worker cannot end before
  // the handler is in place.
  t.OnTerminate = [&](TObject* sender) { terminatedOnMain = TThread::CurrentThreadID() == MainThreadID && sender == &t; };
  t.Start();
  EXPECT_NE(t.ThreadID(), MainThreadID);
  EXPECT_EQ(t.WaitFor(), 15);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.Seen, (std::vector<int>{1, 3, 6, 10, 15}));
  for (DWORD id : t.SyncThreads) EXPECT_EQ(id, MainThreadID);
  EXPECT_TRUE(terminatedOnMain);
  EXPECT_THROW(t.Start(), EThread);
}

TEST(Threads, CheckSynchronizeServesAMessageLoop) {
  std::atomic<int> wakes = 0;
  WakeMainThread = [&] { ++wakes; };
  TSumThread t;
  t.Limit = 3;
  t.Start();
  while (!t.Finished()) CheckSynchronize(50);
  t.WaitFor();
  // The global hook refers to the local counter, so it is cleared before wakes goes out of scope.
  WakeMainThread = nullptr;
  EXPECT_EQ(t.Seen, (std::vector<int>{1, 3, 6}));
  EXPECT_GE(wakes, 3);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(Threads, ExceptionsTravelBackAndQueueDoesNotWait) {
  struct TThrower : TThread {
    bool Caught = false;
    std::atomic<bool> QueuedRan = false;
    void Execute() override {
      try {
        // The lambda throws on the main thread, and the exception surfaces again in the worker at
        // this call.
        Synchronize([] { throw EAbort("stop"); });
      } catch (const EAbort&) {
        Caught = true;
      }
      Queue([this] { QueuedRan = true; });
      // Leaves Execute uncaught. WaitFor still returns normally, and the exception is kept for
      // FatalException.
      throw EConvertError("fatal");
    }
  } t;
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(t.Caught);
  EXPECT_THROW(std::rethrow_exception(t.FatalException()), EConvertError);
  CheckSynchronize();
  EXPECT_TRUE(t.QueuedRan);
  // On the main thread both run at once.
  int n = 0;
  TThread::Synchronize(nullptr, [&] { ++n; });
  TThread::Queue(nullptr, [&] { ++n; });
  EXPECT_EQ(n, 2);
}

TEST(Threads, FreeTerminatesAndWaitsAndFreeOnTerminateCleansUp) {
  struct TEndless : TThread {
    void Execute() override {
      while (!Terminated()) Synchronize([] {});
    }
  };
  auto* endless = new TEndless;
  endless->Start();
  // The worker may be blocked in Synchronize at this moment, so the wait has to serve its calls or
  // both threads would hang.
  endless->Free();  // Terminate + WaitFor while the object is whole

  std::atomic<bool> done = false;
  struct TSelfFreeing : TThread {
    std::atomic<bool>* done;
    // The object deletes itself, so the test keeps no pointer to it and learns of its end through
    // the outer flag.
    explicit TSelfFreeing(std::atomic<bool>* d) : done(d) { SetFreeOnTerminate(true); }
    ~TSelfFreeing() override { *done = true; }
    void Execute() override {}
  };
  (new TSelfFreeing(&done))->Start();
  while (!done) CheckSynchronize(10);
}

TEST(Threads, SuspendParksTheThreadUntilResume) {
  struct TCounter : TThread {
    std::atomic<int> Count = 0;
    void Execute() override {
      while (!Terminated()) {
        if (++Count == 3) Suspend();
      }
    }
  } t;
  t.Start();
  while (!t.Suspended() || t.Count < 3) CheckSynchronize(1);
  EXPECT_EQ(t.Count, 3);
  // Set before Resume, so that the loop condition ends the worker once it wakes.
  t.Terminate();
  t.Resume();
  t.WaitFor();
  EXPECT_LE(t.Count, 4);
}

TEST(Threads, CheckSynchronizeRefusesOtherThreads) {
  struct TCaller : TThread {
    bool Raised = false;
    void Execute() override {
      try {
        CheckSynchronize();
      } catch (const EThread&) {
        Raised = true;
      }
    }
  } t;
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(t.Raised);
}

TEST(CriticalSections, RecursiveAndExclusive) {
  TCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // recursive
  // Undoes one of two entries. The section is still held, which is why the other thread's TryEnter
  // fails.
  cs.Leave();
  struct TTry : TThread {
    TCriticalSection* Cs;
    // Starts as true, so a false afterwards proves that Execute ran.
    bool Got = true;
    void Execute() override { Got = Cs->TryEnter(); }
  } t;
  t.Cs = &cs;
  t.Start();
  t.WaitFor();
  EXPECT_FALSE(t.Got);
  // Gives up the last hold; otherwise both adders would block while this thread waits for them.
  cs.Leave();
  int counter = 0;
  struct TAdder : TThread {
    TCriticalSection* Cs;
    int* Counter;
    void Execute() override {
      for (int i = 0; i < 10000; ++i) {
        std::lock_guard guard(*Cs);
        ++*Counter;
      }
    }
  } a, b;
  a.Cs = b.Cs = &cs;
  a.Counter = b.Counter = &counter;
  a.Start();
  b.Start();
  a.WaitFor();
  b.WaitFor();
  EXPECT_EQ(counter, 20000);
}

}  // namespace
}  // namespace qz
