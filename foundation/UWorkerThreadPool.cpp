/*
 * Runs jobs on threads that sleep on events, and opens files through such jobs. Submit gives a job
 * to an idle thread or queues it; a worker that has run its job calls DispatchQueued, which hands
 * out the next queued one or marks the worker idle. The thread list and the queue are shared under
 * the pool's lock. OpenFileEx chooses the program on the calling thread, with the dialog if
 * wanted, and leaves only the start to a worker. StartWorkerPool must have run before, otherwise
 * nothing is opened.
 */
#include "foundation/UWorkerThreadPool.h"

#include "foundation/UFileUtils.h"
#include "foundation/Ustrutils.h"
#include "platform/classes/StringLists.h"
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Process.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

#include <mutex>

namespace qz {

// ---- jobs ------------------------------------------------------------------------------------------------

void TShellThreadJob::Run() {
  AnsiString file = Unquote(FileName);
  if (Program.empty()) {
    ShellExecute(nullptr, Operation.c_str(), file.c_str(), nullptr, nullptr, 1);
  } else if (HANDLE process = StartProcess(Program, {file}, "")) {
    // Only the handle is given up; the started program runs on.
    CloseHandle(process);
  }
}

// ---- worker ----------------------------------------------------------------------------------------------

TclWorkerThread::TclWorkerThread(TclThreadPool* pool)
    : pool_(pool), wake_(CreateEvent(nullptr, FALSE, FALSE, nullptr)), stop_(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

// BeforeDestruction has already waited for the thread's end, so the events are no longer in use. A
// job that was handed over but not run, because the stop came first, is freed here.
TclWorkerThread::~TclWorkerThread() {
  if (job_) job_->Free();
  CloseHandle(wake_);
  CloseHandle(stop_);
}

void TclWorkerThread::BeforeDestruction() {
  Stop();
  TThread::BeforeDestruction();
}

// Terminate alone sets a flag that a sleeping thread does not see; the event ends its wait.
void TclWorkerThread::Stop() {
  Terminate();
  SetEvent(stop_);
}

// The job and the busy flag are set before the event, so the woken thread finds its job and the
// next search under the lock does not choose this thread again.
void TclWorkerThread::HandOver(TWorkerThreadJob* job) {
  job_ = job;
  busy_ = true;
  SetEvent(wake_);
}

void TclWorkerThread::RunJob() {
  TWorkerThreadJob* job = job_;
  try {
    job->Run();
  } catch (...) {  // jobs never propagate
  }
  job->Free();
  job_ = nullptr;
}

void TclWorkerThread::Execute() {
  // With both events set, the wait reports the lower index. Stop stands first and therefore wins
  // over a job just handed over.
  const HANDLE events[2] = {stop_, wake_};
  while (!Terminated()) {
    DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (r == WAIT_FAILED) continue;
    if (r != WAIT_OBJECT_0 + 1) break;
    if (job_) RunJob();
    // A stopped thread takes no more from the queue; clearing the flag lets the wait in Shutdown
    // end.
    if (Terminated()) busy_ = false;
    else pool_->DispatchQueued(this);
  }
}

// ---- pool ------------------------------------------------------------------------------------------------

TclThreadPool::~TclThreadPool() { Shutdown(); }

// Called with the lock held. The new thread counts as idle at once and may get a job before it
// first waits: the wake event stays set until then.
TclWorkerThread* TclThreadPool::CreateWorker() {
  auto* t = new TclWorkerThread(this);
  threads_.Add(t);
  t->Start();
  return t;
}

// Needs the lock held. Null means that every thread is busy and the limit is reached; Submit then
// queues the job.
TclWorkerThread* TclThreadPool::IdleThread() {
  for (int i = 0; i < threads_.Count(); ++i) {
    auto* t = static_cast<TclWorkerThread*>(threads_[i]);
    if (!t->Busy()) return t;
  }
  return threads_.Count() < maxThreads_ ? CreateWorker() : nullptr;
}

void TclThreadPool::Submit(TWorkerThreadJob* job) {
  std::lock_guard lock(lock_);
  if (TclWorkerThread* t = IdleThread()) t->HandOver(job);
  else queue_.Add(job);
  while (threads_.Count() < minThreads_) CreateWorker();
  // Retires idle threads above the minimum, counting down because Retire takes entries out of the
  // list. With a minimum of 1 and three idle threads, the job goes to thread 0, and threads 2 and
  // 1 are retired.
  for (int i = threads_.Count() - 1; i >= minThreads_; --i)
    if (auto* t = static_cast<TclWorkerThread*>(threads_[i]); !t->Busy()) Retire(t);
}

void TclThreadPool::Retire(TclWorkerThread* thread) {
  // Extract takes the thread out without freeing it, which deleting it from the owning list would
  // do.
  threads_.Extract(thread);
  // The idle thread leaves its wait and frees itself: the submitting thread does not wait for its end.
  thread->SetFreeOnTerminate(true);
  thread->Stop();
}

void TclThreadPool::DispatchQueued(TclWorkerThread* finished) {
  std::lock_guard lock(lock_);
  if (queue_.Count() > 0) {
    // The finished thread is still busy and not chosen; when no other thread takes the job, it runs the
    // job itself rather than leave it queued while every thread waits.
    TclWorkerThread* t = IdleThread();
    if (!t) t = finished;
    auto* job = static_cast<TWorkerThreadJob*>(queue_.First());
    queue_.Delete(0);
    t->HandOver(job);
    // The thread has set its own wake event, so its next wait in Execute returns at once. It must
    // stay busy until that job is done.
    if (t == finished) return;
  }
  // Under the lock: a submission sees the thread either still busy with the queue still to be looked at,
  // or idle.
  finished->busy_ = false;
}

void TclThreadPool::Shutdown() {
  {
    std::lock_guard lock(lock_);
    for (int i = 0; i < queue_.Count(); ++i) static_cast<TWorkerThreadJob*>(queue_[i])->Free();
    queue_.Clear();
    for (int i = 0; i < threads_.Count(); ++i) static_cast<TclWorkerThread*>(threads_[i])->Stop();
  }
  // The wait runs without the lock, because a worker finishing its job needs the lock in
  // DispatchQueued.
  for (int i = 0; i < threads_.Count(); ++i) {
    auto* t = static_cast<TclWorkerThread*>(threads_[i]);
    // Finished covers a thread that was stopped before it ran its job and so still counts as busy.
    while (t->Busy() && !t->Finished()) {
      // On the main thread, pending Synchronize calls must be served: a job waiting for one would
      // otherwise never end.
      if (TThread::CurrentThreadID() == MainThreadID) CheckSynchronize(10);
      else Sleep(10);
    }
  }
  threads_.Clear();
}

int TclThreadPool::ThreadCount() {
  std::lock_guard lock(lock_);
  return threads_.Count();
}

int TclThreadPool::QueueCount() {
  std::lock_guard lock(lock_);
  return queue_.Count();
}

void TclThreadPool::SetMinThreads(int value) {
  if (value >= 2 && value <= 64) minThreads_ = value;
}

void TclThreadPool::SetMaxThreads(int value) {
  if (value >= 2 && value <= 64) maxThreads_ = value;
}

TWorkerThreadPool::TWorkerThreadPool(int minThreads, int maxThreads) {
  SetMinThreads(minThreads);
  SetMaxThreads(maxThreads);
}

namespace {

TOwned<TWorkerThreadPool>& Pool() {
  static TOwned<TWorkerThreadPool> pool;
  return pool;
}

}  // namespace

TWorkerThreadPool* WorkerPool() { return Pool().get(); }

// The 1 lies outside the range SetMinThreads accepts, so the default minimum, also 1, stays in
// force.
void StartWorkerPool() { Pool().reset(new TWorkerThreadPool(1, 5)); }

void StopWorkerPool() { Pool().reset(); }

// ---- opening files ---------------------------------------------------------------------------------------

TAskProgramProc AskProgramProc = nullptr;

// Two quotes with nothing between them are returned unchanged, since more than two characters are
// required.
AnsiString Unquote(const AnsiString& text) {
  if (text.size() > 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

bool IsUrlOrMail(const AnsiString& text) {
  static const char* const prefixes[] = {"http:",  "https:", "ftp:",    "telnet:", "gopher:", "prospero:",
                                         "nntp:",  "wais:",  "mailto:", "news:",   "www.",    "ftp."};
  for (const char* p : prefixes)
    if (AnsiStartsText(p, text)) return true;
  return text.find('@') != AnsiString::npos && text.find(":\\") == AnsiString::npos;
}

AnsiString FindProgramFor(const AnsiString& fileName) {
  char buffer[MAX_PATH + 1] = {};
  auto result = reinterpret_cast<std::intptr_t>(FindExecutable(fileName.c_str(), nullptr, buffer));
  // FindExecutable reports failure by a value of 32 or less.
  if (result <= 32) return "";
  // A null inside the path would cut it short. Each one becomes a blank, the last place ends the
  // text again, and Trim drops the filling.
  for (DWORD i = 0; i < MAX_PATH - 1; ++i)
    if (buffer[i] == '\0') buffer[i] = ' ';
  buffer[MAX_PATH - 1] = '\0';
  return Trim(AnsiString(buffer));
}

AnsiString GetOpenFileExPath() {
  AnsiString path = GetClientRootDir() + "OpenFileEx.txt";
  AnsiString old = AddPathDelimiter(GetExeDir() + "PLUGINS") + "OpenFileEx.txt";
  if (FileExists(old)) {
    CopyFileWithRetry(old, path);
    DeleteFileIfExists(old);
  }
  return path;
}

// The remembered choice comes before the system's association, and an answer from the dialog
// before both. Choices are kept by lower-case extension with its dot, so ".PDF" and ".pdf" share
// one line.
AnsiString DetermineProgram(const AnsiString& target, bool ask, bool& cancelled) {
  cancelled = false;
  if (IsUrlOrMail(target)) return "";
  AnsiString ext = LowerCase(ExtractFileExt(target));
  AnsiString listPath = GetOpenFileExPath();
  AnsiString program;
  if (FileExists(listPath)) {
    TStringListEx list;
    LoadStringsWithRetry(list, listPath);
    program = list.Values(ext);
  }
  if (program.empty()) program = FindProgramFor(target);
  AnsiString chosen;
  if (ask && AskProgramProc) {
    if (!AskProgramProc(FindProgramFor(target), chosen)) {
      cancelled = true;
      return program;
    }
  }
  // No answer without a cancel means that nothing was asked: the program found above is used and
  // the list stays as it is.
  if (chosen.empty()) return program;
  TStringListEx list;
  // Loaded again after the dialog, so lines saved by others while it was open are kept.
  if (FileExists(listPath)) LoadStringsWithRetry(list, listPath);
  list.SetValues(ext, chosen);
  SaveStringsWithRetry(list, listPath);
  return chosen;
}

Byte OpenFileEx(const AnsiString& operation, const AnsiString& target, bool ask) {
  AnsiString file = Unquote(target);
  bool cancelled = false;
  AnsiString program = DetermineProgram(file, ask, cancelled);
  // The pool takes over the job and frees it. A cancelled dialog or a missing pool starts nothing,
  // and the result is 0 all the same.
  if (!cancelled && WorkerPool()) WorkerPool()->Submit(new TShellThreadJob(program, file, operation));
  return 0;
}

bool ShowFileInFolder(const AnsiString& path) { return OpenFolderAndSelectItem(path.c_str()) != FALSE; }

}  // namespace qz
