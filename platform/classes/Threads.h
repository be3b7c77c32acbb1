// Threads: TThread, synchronised calls onto the main thread, CheckSynchronize and WakeMainThread.
#pragma once

#include "platform/classes/Events.h"
#include "platform/classes/Objects.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qz {

using TThreadMethod = std::function<void()>;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The thread that initialised the program (the GUI thread).
extern const DWORD MainThreadID;

// Set by the GUI layer: wakes the main thread's message loop when a call was queued for it.
extern std::function<void()> WakeMainThread;

// Runs the calls queued by Synchronize and Queue; called by the main thread's message loop. Waits up to
// timeoutMs for a call when none is queued. True when a call ran. Raises EThread on another thread; an
// exception of a queued call (not of a Synchronize, which gets it back) propagates from here.
bool CheckSynchronize(int timeoutMs = 0);

// A thread of execution. Derived classes override Execute. The thread runs once Start (or Resume) is
// called: C++ cannot start it from TThread's constructor, before the derived part exists.
// Free a TThread with Free() (or delete it after WaitFor): Free terminates it and waits for its end
// while the whole object still exists.
class TThread : public TObject {
  QZ_CLASS(TThread, TObject)

 public:
  TThread();
  ~TThread() override;
  void BeforeDestruction() override;

  // Starts a new thread, or resumes a suspended one; EThread for a running thread.
  void Start();
  void Resume();
  // Suspends the thread: at once when it calls this itself, otherwise at its next look at Terminated.
  void Suspend();
  void Terminate() { terminated_ = true; }
  // Waits for the end (serving synchronised calls on the main thread); the ReturnValue.
  Integer WaitFor();

  bool Terminated() const;
  bool Suspended() const { return suspended_; }
  bool Finished() const { return finished_; }
  DWORD ThreadID() const { return threadID_; }
  Integer ReturnValue() const { return returnValue_; }
  void SetReturnValue(Integer value) { returnValue_ = value; }
  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool free) { freeOnTerminate_ = free; }
  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority priority) { priority_ = priority; }
  // The exception that ended Execute, if any.
  std::exception_ptr FatalException() const { return fatalException_; }

  // Runs method on the main thread and waits for it; at once on the main thread. An exception of the
  // method is raised again in the calling thread.
  void Synchronize(const TThreadMethod& method);
  static void Synchronize(TThread* thread, const TThreadMethod& method);
  // Runs method on the main thread without waiting; at once on the main thread.
  void Queue(const TThreadMethod& method);
  static void Queue(TThread* thread, const TThreadMethod& method);
  // Drops the calls this thread queued that have not run yet.
  static void RemoveQueuedEvents(TThread* thread);

  static DWORD CurrentThreadID();

  // Runs on the main thread (through Synchronize) after Execute ended.
  TNotifyEvent OnTerminate;

 protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();

 private:
  void Run();
  void Park() const;

  std::thread thread_;
  std::atomic<bool> terminated_ = false;
  std::atomic<bool> suspended_ = true;
  std::atomic<bool> started_ = false;
  bool launched_ = false;
  std::atomic<bool> finished_ = false;
  std::atomic<bool> freeOnTerminate_ = false;
  std::atomic<DWORD> threadID_ = 0;
  Integer returnValue_ = 0;
  TThreadPriority priority_ = tpNormal;
  std::exception_ptr fatalException_;
  mutable std::mutex stateLock_;
  mutable std::condition_variable stateChanged_;
};

}  // namespace qz
