/*
 * Exercises the worker pool with real threads, then the opening of files through it with real
 * child processes. Pool tests submit jobs that hold or count, so the numbers of threads, queued
 * jobs and freed jobs can be read at a known moment. File tests put shell scripts in place of the
 * viewer and the desktop opener; these write their arguments to files that the test polls for.
 * Results arrive asynchronously, so expected events are waited for with a time limit, while absent
 * ones are checked after a pause.
 */
#include "foundation/UWorkerThreadPool.h"

#include "ScratchFolder.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysTime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace qz {
namespace {

// Jobs that block until released, and count their runs and frees.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> runs = 0;
  std::atomic<int> freed = 0;
  void Open() {
    std::lock_guard lock(m);
    // Set under the mutex, so a job that has just seen the gate closed cannot miss the
    // notification. The gate stays open, and jobs that start later pass straight through.
    open = true;
    cv.notify_all();
  }
};

class TGateJob : public TWorkerThreadJob {
  QZ_CLASS(TGateJob, TWorkerThreadJob)

 public:
  explicit TGateJob(Gate& gate) : gate_(gate) {}
  ~TGateJob() override { ++gate_.freed; }
  void Run() override {
    std::unique_lock lock(gate_.m);
    gate_.cv.wait(lock, [&] { return gate_.open; });
    ++gate_.runs;
  }

 private:
  // Held by reference and used even in the destructor, so the gate must outlive the pool. The
  // tests declare it first for that reason.
  Gate& gate_;
};

// Polls every 10 ms for about ten seconds at most, then asks once more, so a condition met during
// the last sleep still counts.
template <class F>
bool WaitUntil(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) Sleep(10);
  return done();
}

TEST(WorkerPool, FiveThreadsQueueTheSixthJobUntilOneIsFree) {
  Gate gate;
  TWorkerThreadPool pool(1, 5);
  // The gate is closed, so five jobs occupy the five threads and the sixth has to stay in the
  // queue.
  for (int i = 0; i < 6; ++i) pool.Submit(new TGateJob(gate));
  EXPECT_EQ(pool.ThreadCount(), 5);
  EXPECT_EQ(pool.QueueCount(), 1);
  gate.Open();
  EXPECT_TRUE(WaitUntil([&] { return gate.runs == 6; }));
  EXPECT_EQ(pool.QueueCount(), 0);
}

class TCountJob : public TWorkerThreadJob {
  QZ_CLASS(TCountJob, TWorkerThreadJob)

 public:
  explicit TCountJob(std::atomic<int>& runs) : runs_(runs) {}
  void Run() override { ++runs_; }

 private:
  std::atomic<int>& runs_;
};

// Threads that finish while the others are busy leave jobs queued; the last one to finish must not.
TEST(WorkerPool, EveryJobOfATorrentRuns) {
  std::atomic<int> runs = 0;
  TWorkerThreadPool pool(1, 5);
  constexpr int Jobs = 5000;
  for (int i = 0; i < Jobs; ++i) pool.Submit(new TCountJob(runs));
  EXPECT_TRUE(WaitUntil([&] { return runs == Jobs; })) << runs << " ran, " << pool.QueueCount() << " queued";
}

TEST(WorkerPool, NextSubmissionAfterABurstTrimsToOneThread) {
  Gate gate;
  TWorkerThreadPool pool(1, 5);
  for (int i = 0; i < 5; ++i) pool.Submit(new TGateJob(gate));
  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return gate.runs == 5; }));
  Sleep(50);  // the workers clear their busy flags
  pool.Submit(new TGateJob(gate));
  EXPECT_EQ(pool.ThreadCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return gate.runs == 6; }));
}

TEST(WorkerPool, ShutdownFreesQueuedJobsAndWaitsForBusyOnes) {
  Gate gate;
  auto* pool = new TWorkerThreadPool(1, 5);
  // Five jobs become busy and three stay queued. The queued ones are freed without running, hence
  // 5 runs but 8 frees.
  for (int i = 0; i < 8; ++i) pool->Submit(new TGateJob(gate));
  Sleep(100);  // the five workers wait inside their jobs
  // Free blocks this thread until the busy jobs end, so the gate has to be opened from another
  // one.
  std::thread opener([&] {
    Sleep(100);
    gate.Open();
  });
  pool->Free();  // returns once the five busy jobs ended
  opener.join();
  EXPECT_EQ(gate.runs, 5);
  EXPECT_EQ(gate.freed, 8);
}

// A client folder, a fixture program that records its arguments, and an "xdg-open" of the same kind on PATH.
class OpenFileExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDocs_ = getenv("QZ_COMMON_DOCUMENTS") ? getenv("QZ_COMMON_DOCUMENTS") : "";
    savedPath_ = getenv("PATH");
    setenv("QZ_COMMON_DOCUMENTS", folder_.Path().c_str(), 1);
    // The scratch folder goes in front, so its xdg-open is found before an installed one, while
    // the tools the scripts need stay reachable.
    setenv("PATH", (folder_.Path() + ":" + savedPath_).c_str(), 1);
    MakeRecorder(folder_ / "viewer", folder_ / "viewer.out");
    MakeRecorder(folder_ / "xdg-open", folder_ / "xdg-open.out");
    StartWorkerPool();
  }
  void TearDown() override {
    StopWorkerPool();
    AskProgramProc = nullptr;
    if (savedDocs_.empty()) unsetenv("QZ_COMMON_DOCUMENTS");
    else setenv("QZ_COMMON_DOCUMENTS", savedDocs_.c_str(), 1);
    setenv("PATH", savedPath_.c_str(), 1);
  }
  // The script ends each argument with a bar, so "a b" passed whole gives "a b|" and passed in two
  // gives "a|b|". It writes to a temporary name and renames it at the end, because Recorded reads
  // as soon as the final name exists.
  static void MakeRecorder(const AnsiString& program, const AnsiString& out) {
    ScratchFolder::Write(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"" + out + ".tmp\"\nmv \"" +
                                      out + ".tmp\" \"" + out + "\"\n");
    chmod(program.c_str(), 0755);
  }
  std::string Recorded(const char* name) {
    AnsiString out = folder_ / name;
    WaitUntil([&] { return FileExists(out); });
    return ScratchFolder::Read(out);
  }
  void WriteList(const std::string& text) { ScratchFolder::Write(GetOpenFileExPath(), text); }

  ScratchFolder folder_;
  std::string savedDocs_;
  std::string savedPath_;
};

TEST_F(OpenFileExTest, ProgramOfTheExtensionGetsTheFileAsOneArgument) {
  WriteList(".txt=/nonexistent\n.pdf=" + folder_ / "viewer" + "\n");
  // Blank, quotes and line break in the path must survive the launch, and .PDF must match the .pdf
  // entry. Only the outer quotes added in the call are removed.
  AnsiString file = folder_ / "a b/x \"y\"\nz.PDF";
  EXPECT_EQ(OpenFileEx("open", "\"" + file + "\"", false), 0);
  EXPECT_EQ(Recorded("viewer.out"), file + "|");
}

TEST_F(OpenFileExTest, LinksAndMailGoToTheShell) {
  WriteList(".pdf=" + folder_ / "viewer" + "\n");
  ScratchFolder::Write(folder_ / "a@b.pdf", "");
  for (AnsiString target : {AnsiString("MailTo:someone@example.org"), folder_ / "a@b.pdf"}) {
    // A record left from the previous target would satisfy Recorded at once.
    std::remove((folder_ / "xdg-open.out").c_str());
    OpenFileEx("open", target, false);
    EXPECT_EQ(Recorded("xdg-open.out"), target + "|");
  }
  EXPECT_FALSE(FileExists(folder_ / "viewer.out"));
  EXPECT_TRUE(IsUrlOrMail("www.example.org"));
  EXPECT_FALSE(IsUrlOrMail("C:\\mail@box\\x.pdf"));
}

TEST_F(OpenFileExTest, CancelledDialogSubmitsNothingAndAChoiceIsRemembered) {
  AskProgramProc = [](const AnsiString&, AnsiString&) { return false; };
  OpenFileEx("open", folder_ / "x.pdf", true);
  StopWorkerPool();
  // A script that had been launched could still be writing after the pool stopped, so its absence
  // is checked only after a pause.
  Sleep(200);
  EXPECT_FALSE(FileExists(folder_ / "viewer.out"));
  EXPECT_FALSE(FileExists(folder_ / "xdg-open.out"));

  StartWorkerPool();
  // Static, so that the lambda below can use it without a capture.
  static AnsiString viewer;
  viewer = folder_ / "viewer";
  AskProgramProc = [](const AnsiString&, AnsiString& program) {
    program = viewer;
    return true;
  };
  OpenFileEx("open", folder_ / "y.PDF", true);
  EXPECT_EQ(Recorded("viewer.out"), folder_ / "y.PDF|");
  EXPECT_NE(ScratchFolder::Read(GetOpenFileExPath()).find(".pdf=" + viewer), std::string::npos);
}

TEST_F(OpenFileExTest, MissingOrMalformedListAndMissingProgramAreSilent) {
  // No line here names a usable program: three are malformed and the .doc entry points to a file
  // that does not exist.
  WriteList("garbage\n=\n.pdf\n.doc=" + folder_ / "missing" + "\n");
  EXPECT_EQ(OpenFileEx("open", folder_ / "x.doc", false), 0);
  ScratchFolder::Write(folder_ / "x.pdf", "");
  OpenFileEx("open", folder_ / "x.pdf", false);  // no program: the shell
  EXPECT_EQ(Recorded("xdg-open.out"), folder_ / "x.pdf|");
  EXPECT_EQ(Unquote("\"\""), "\"\"");
  EXPECT_EQ(Unquote("\"a\""), "a");
}

}  // namespace
}  // namespace qz
