/*
 * Tests what a program can wait for: events, started processes and named mutexes, alone or several
 * at once. Events are set and waited for within one process, and child processes are waited for by
 * handle and asked for their exit code. The mutex tests fork a second process and use two pipes to
 * decide which side acts next. Waits for other processes have time limits, so a failure shows up
 * as a wrong result and not as a hang there.
 */
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Mutex.h"
#include "platform/os/Process.h"
#include "platform/os/SyncObjs.h"
#include "platform/rtl/LastError.h"
#include "tests/platform_os/OsTestSupport.h"

#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace qz {
namespace {

TEST(EventTest, ManualAndAutoResetEventsAndWaitAnyAll) {
  HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {automatic, manual};
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "a manual-reset event stays set";
  EXPECT_EQ(WaitForSingleObject(automatic, 10), WAIT_TIMEOUT);
  // Setting an event that is already set adds nothing: the wait for either one takes the single
  // signal, and the next wait times out.
  SetEvent(automatic);
  SetEvent(automatic);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0) << "the lowest signalled index wins";
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "an auto-reset event holds one signal";
  // Only the manual event is set here, so waiting for both times out. After the automatic one is
  // set again, the same wait succeeds.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
  SetEvent(automatic);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "wait-all took the signal";
  // With the manual event cleared, the thread's signal is the one thing that can end the endless
  // wait below, which must therefore report index 0.
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  std::thread setter([&] {
    usleep(10000);
    SetEvent(automatic);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
  setter.join();

  HANDLE named = CreateEvent(nullptr, TRUE, FALSE, "QzEvent");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The same name leads to the same event through a second handle, so setting one is seen through
  // the other.
  HANDLE same = CreateEvent(nullptr, TRUE, FALSE, "QzEvent");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  SetEvent(same);
  EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_OBJECT_0);
  for (HANDLE h : {manual, automatic, named, same}) EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(EventTest, BadWaitsFail) {
  HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  // The first handle is signalled, yet one bad handle makes the whole wait fail.
  HANDLE withBad[] = {event, reinterpret_cast<HANDLE>(0x7777)};
  EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForMultipleObjects(0, withBad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
}

TEST(EventTest, SyncObjsEventsWaitAndReport) {
  // Starts unset and, once set, stays so through repeated waits until ResetEvent.
  TSimpleEvent simple;
  EXPECT_EQ(simple.WaitFor(0), wrTimeout);
  simple.SetEvent();
  EXPECT_EQ(simple.WaitFor(INFINITE), wrSignaled);
  EXPECT_EQ(simple.WaitFor(0), wrSignaled);
  simple.ResetEvent();
  EXPECT_EQ(simple.WaitFor(5), wrTimeout);
  // Created automatic and already set, so the first wait takes the signal and the second times
  // out.
  TEvent automatic(nullptr, false, true, "");
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout);
  EXPECT_TRUE(simple.InheritsFrom(THandleObject::StaticClass()));
}

class ProcessTest : public test::RuntimeFolderTest {};

TEST_F(ProcessTest, StartedProgramRunsInItsFolderAndReportsItsExitCode) {
  // The folder is checked twice: the relative file name must land in base_, and the path written
  // into it must be base_ as well.
  HANDLE process = StartProcess("/bin/sh", {"-c", "pwd > where; exit 7"}, base_.c_str());
  ASSERT_NE(process, nullptr) << GetLastError();
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The stop event is not set in this test, so index 1 means that the process ended.
  HANDLE waits[] = {stop, process};
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 10000), WAIT_OBJECT_0 + 1);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 7u);
  std::string where;
  std::getline(std::ifstream(base_ + "/where"), where);
  EXPECT_EQ(where, base_);
  CloseHandle(process);
  CloseHandle(stop);
}

// A program started while this one ignores the hang-up and the interrupt (as a background job does) gets
// them at their defaults; what else is ignored stays so.
TEST_F(ProcessTest, StartedProgramHearsTheHangUpAndTheInterrupt) {
  struct sigaction ignore {}, hup {}, intr {}, quit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &hup);
  sigaction(SIGINT, &ignore, &intr);
  sigaction(SIGQUIT, &ignore, &quit);
  // $$ is the shell's own process id, so grep reads the mask of the started program and not its
  // own.
  HANDLE process = StartProcess("/bin/sh", {"-c", "grep ^SigIgn: /proc/$$/status > ignored"}, base_.c_str());
  // The old handlers return before the first assertion, since a failed assertion would otherwise
  // leave the test process ignoring these signals.
  sigaction(SIGHUP, &hup, nullptr);
  sigaction(SIGINT, &intr, nullptr);
  sigaction(SIGQUIT, &quit, nullptr);
  ASSERT_NE(process, nullptr) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
  std::string label, mask;
  std::ifstream(base_ + "/ignored") >> label >> mask;
  ASSERT_EQ(label, "SigIgn:");
  // The mask is hexadecimal, and signal n has bit n - 1: hang-up is 1, interrupt 2 and quit 4. A
  // mask ending in 4 would thus pass.
  const unsigned long long ignored = std::stoull(mask, nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGHUP - 1)), 0u);
  EXPECT_EQ(ignored & (1ull << (SIGINT - 1)), 0u);
  EXPECT_NE(ignored & (1ull << (SIGQUIT - 1)), 0u);
}

TEST_F(ProcessTest, RunningProgramIsStillActiveUntilTerminated) {
  PROCESS_INFORMATION info{};
  STARTUPINFO startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMINNOACTIVE;
  // CreateProcess takes a command line it may write to, so this is an array and not a literal. The
  // program is named without a folder and has to be searched for.
  char commandLine[] = "sleep 30";
  ASSERT_TRUE(CreateProcess(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_NE(info.dwProcessId, GetCurrentProcessId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_TIMEOUT);
  // The second argument becomes the exit code. The wait comes before the code is read, as the
  // process may need a moment to end.
  EXPECT_TRUE(TerminateProcess(info.hProcess, 3));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

TEST_F(ProcessTest, MissingProgramFails) {
  EXPECT_EQ(StartProcess(base_ + "/pipesrv.exe", {}, ""), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The program exists but its folder does not, and that alone must stop the start.
  EXPECT_EQ(StartProcess("/bin/true", {}, base_ + "/no-such-folder"), nullptr);
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST(CommandLineTest, SplitsByTheWindowsRules) {
  struct Case {
    AnsiString line;
    std::vector<AnsiString> args;
  };
  // Backslashes count as they stand unless a quote follows. One before a quote makes the quote
  // literal; two before it give one backslash, and the quote still closes. A doubled quote inside
  // quotes gives one quote, an empty pair gives an empty argument, and blanks alone give no
  // arguments.
  const Case cases[] = {
      {"prog a  b", {"prog", "a", "b"}},
      {"\"C:\\a b\\x.exe\" \"file name\"", {"C:\\a b\\x.exe", "file name"}},
      {"a\\\\b c\\\"d", {"a\\\\b", "c\"d"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"   ", {}},
      {"x \"\"", {"x", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

// Children are forked before the parent makes its objects, so that they inherit none of them.
class MutexTest : public test::RuntimeFolderTest {
 protected:
  void SetUp() override {
    RuntimeFolderTest::SetUp();
    // The pipes must exist before a test forks, so that both processes share them.
    ASSERT_EQ(pipe(go_), 0);
    ASSERT_EQ(pipe(back_), 0);
  }
  void TearDown() override {
    close(go_[0]);
    close(go_[1]);
    close(back_[0]);
    close(back_[1]);
    RuntimeFolderTest::TearDown();
  }
  // The child waits for one byte before it runs body, and returns 99 if that read fails. It holds
  // a writing end of go_ itself, so the read does not end on its own: call Go before Join, or both
  // processes wait for each other.
  pid_t ForkWaiting(const std::function<int()>& body) {
    return test::Fork([this, body] {
      char go;
      return read(go_[0], &go, 1) == 1 ? body() : 99;
    });
  }
  void Go() { ASSERT_EQ(write(go_[1], "g", 1), 1); }
  // The child tells the parent that it reached a point; the parent waits for it, however slow the machine.
  void Reached() { (void)!write(back_[1], "r", 1); }
  void AwaitChild() {
    char reached;
    ASSERT_EQ(read(back_[0], &reached, 1), 1);
  }
  int go_[2];
  int back_[2];
};

constexpr const char* ProcessMutexName = "Global\\{32DC5FAA-DE26-4864-A132-2A5A8AB1A37F}";

TEST_F(MutexTest, ProcessMutexExistsWhileAnyProcessHoldsIt) {
  pid_t child = ForkWaiting([] {
    HANDLE other = CreateMutex(nullptr, FALSE, ProcessMutexName);
    if (!other || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    // The child ends without releasing, which tests that ownership does not outlive the process.
    return WaitForSingleObject(other, 0) == WAIT_OBJECT_0 ? 0 : 2;  // nobody owns it; ends owning it
  });
  HANDLE mutex = CreateMutex(nullptr, FALSE, ProcessMutexName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // The mutex is a file in the runtime folder, with the backslash of its name turned into an
  // underscore.
  EXPECT_TRUE(std::filesystem::exists(runtime_ + "/mutex/Global_{32DC5FAA-DE26-4864-A132-2A5A8AB1A37F}"));
  Go();
  EXPECT_EQ(test::Join(child), 0);

  // Asking for ownership of an existing mutex takes it when it is free, so one release succeeds
  // and a second has nothing to give back.
  HANDLE same = CreateMutex(nullptr, TRUE, ProcessMutexName);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(ReleaseMutex(same)) << "the ended child's ownership went with it";
  EXPECT_FALSE(ReleaseMutex(same));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  CloseHandle(same);
  CloseHandle(mutex);
  // Both handles are closed and the child is gone, so the name no longer exists.
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, ProcessMutexName), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(MutexTest, OwnershipIsRecursiveAndExcludesOtherProcesses) {
  pid_t child = ForkWaiting([this] {
    HANDLE other = OpenMutex(SYNCHRONIZE, FALSE, "QzOwned");
    if (!other) return 1;
    DWORD first = WaitForSingleObject(other, 20);
    // Sent before the result is checked, so that the parent is not left waiting when the first
    // wait went wrong.
    Reached();
    if (first != WAIT_TIMEOUT) return 2;
    return WaitForSingleObject(other, 10000) == WAIT_OBJECT_0 ? 0 : 3;  // once the parent let go
  });
  HANDLE mutex = CreateMutex(nullptr, TRUE, "QzOwned");
  // Creation took the mutex once and this wait takes it again, so two releases are needed before
  // the child can have it.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  Go();
  // The parent must keep the mutex until the child's 20 ms wait is over; releasing earlier could
  // let that wait succeed and the child return 2.
  AwaitChild();
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(test::Join(child), 0);
  CloseHandle(mutex);
}

}  // namespace
}  // namespace qz
