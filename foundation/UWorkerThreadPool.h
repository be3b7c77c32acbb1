// A small pool of worker threads, and opening files, folders and links through it: per file extension
// the program the user chose, remembered in "OpenFileEx.txt" in the client folder.
#pragma once

#include "platform/classes/CriticalSections.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Threads.h"
#include "platform/os/WinTypes.h"

#include <atomic>

namespace qz {

// A job is owned by the pool from submission on and freed after it ran (or with the pool).
class TWorkerThreadJob : public TObject {
  QZ_CLASS(TWorkerThreadJob, TObject)

 public:
  virtual void Run() = 0;
};

// Opens a file: through the shell with the verb when program is empty, else with that program (the file
// is its only argument). Failures are silent.
class TShellThreadJob : public TWorkerThreadJob {
  QZ_CLASS(TShellThreadJob, TWorkerThreadJob)

 public:
  TShellThreadJob(AnsiString program, AnsiString fileName, AnsiString operation)
      : Program(std::move(program)), FileName(std::move(fileName)), Operation(std::move(operation)) {}
  void Run() override;

  AnsiString Program;
  AnsiString FileName;
  AnsiString Operation;
};

class TclThreadPool;

class TclWorkerThread : public TThread {
  QZ_CLASS(TclWorkerThread, TThread)

 public:
  explicit TclWorkerThread(TclThreadPool* pool);
  ~TclWorkerThread() override;
  // Stops the loop before the inherited wait for the end.
  void BeforeDestruction() override;
  bool Busy() const { return busy_; }
  // Runs job next (under the pool's lock).
  void HandOver(TWorkerThreadJob* job);
  void Stop();

 protected:
  void Execute() override;

 private:
  void RunJob();

  friend class TclThreadPool;
  TclThreadPool* pool_;
  std::atomic<bool> busy_ = false;
  TWorkerThreadJob* job_ = nullptr;
  HANDLE wake_;
  HANDLE stop_;
};

class TclThreadPool : public TObject {
  QZ_CLASS(TclThreadPool, TObject)

 public:
  TclThreadPool() = default;
  // Frees the queued jobs, stops the threads and waits for the busy ones.
  ~TclThreadPool() override;
  void Submit(TWorkerThreadJob* job);
  int ThreadCount();
  int QueueCount();
  // Ignores values outside 2..64.
  void SetMinThreads(int value);
  void SetMaxThreads(int value);

 protected:
  virtual TclWorkerThread* CreateWorker();

 private:
  friend class TclWorkerThread;
  TclWorkerThread* IdleThread();
  // Takes an idle thread out of the list and lets it end and free itself.
  void Retire(TclWorkerThread* thread);
  // Called by a worker that finished its job: hands the oldest queued job to an idle thread, else to the
  // finished one; with nothing queued the finished thread becomes idle.
  void DispatchQueued(TclWorkerThread* finished);
  void Shutdown();

  TObjectList threads_;
  TList queue_;
  int minThreads_ = 1;
  int maxThreads_ = 5;
  TCriticalSection lock_;
};

class TWorkerThreadPool : public TclThreadPool {
  QZ_CLASS(TWorkerThreadPool, TclThreadPool)

 public:
  TWorkerThreadPool(int minThreads, int maxThreads);
};

// The pool of the process (1 to 5 threads) between start-up and shutdown.
TWorkerThreadPool* WorkerPool();
void StartWorkerPool();
void StopWorkerPool();

// Asked on the GUI thread when a file is opened with ask set: the program the user chose for it. Returns
// false when the dialog was cancelled; program stays empty when nothing was asked (right Ctrl not held).
using TAskProgramProc = bool (*)(const AnsiString& preset, AnsiString& program);
extern TAskProgramProc AskProgramProc;

// Opens target (one pair of surrounding quotes removed) with the verb on a worker thread; 0.
Byte OpenFileEx(const AnsiString& operation, const AnsiString& target, bool ask);
// The program for target (empty: the shell decides); cancelled when the user cancelled the dialog.
AnsiString DetermineProgram(const AnsiString& target, bool ask, bool& cancelled);
bool IsUrlOrMail(const AnsiString& text);
// The program the system associates with the file, or empty.
AnsiString FindProgramFor(const AnsiString& fileName);
// GetClientRootDir + "OpenFileEx.txt"; an older list in the program's "PLUGINS" folder is moved there.
AnsiString GetOpenFileExPath();
bool ShowFileInFolder(const AnsiString& path);
AnsiString Unquote(const AnsiString& text);

}  // namespace qz
