/*
 * Drives both ends of a message pipe, from creating and connecting to reading, cancelling and
 * disconnecting. Some tests hold both ends in one process, others put the server in a forked child
 * whose exit code says which step failed. Server makes an instance, Client waits for it and
 * switches itself to message reads, and Write and Pattern supply the data. The fixture gives every
 * test its own runtime folder, so the fixed pipe name does not clash between runs. GetLastError is
 * read right after the call it belongs to, since a later call may change it.
 */
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/Pipes.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform_os/OsTestSupport.h"

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace qz {
namespace {

constexpr const char* PipePath = "\\\\.\\pipe\\TestPipe001";

class PipeTest : public test::RuntimeFolderTest {
 protected:
  static HANDLE Server(DWORD instances = PIPE_UNLIMITED_INSTANCES) {
    return CreateNamedPipe(PipePath, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, instances, 4096, 4096, 0, nullptr);
  }
  // Opens the client end as the pipe client does: wait, open overlapped, message read mode.
  static HANDLE Client(const char* path = PipePath) {
    // A forked server may not have made its pipe yet, so this tries up to 5000 times with a pause
    // of 1 ms, about five seconds. If the pipe still isn't there, CreateFile below fails and the
    // caller sees its error.
    for (int i = 0; i < 5000 && !WaitNamedPipe(path, 0); ++i) usleep(1000);
    HANDLE pipe = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return pipe;
    // Message read mode keeps message borders: a read stops at the end of a message, and a buffer
    // that is too small gives ERROR_MORE_DATA.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    return pipe;
  }
  // True when the whole message went out, so a short write counts as a failure. No OVERLAPPED is
  // passed although the handle was opened for overlapped use; the call finishes before it returns.
  static bool Write(HANDLE pipe, const std::vector<Byte>& message) {
    DWORD written = 0;
    return WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr) &&
           written == message.size();
  }
  static std::vector<Byte> Pattern(std::size_t size) {
    std::vector<Byte> bytes(size);
    // The i / 256 term shifts the pattern from one 256-byte block to the next, as i * 7 alone
    // would repeat. Byte 0 is 0 but byte 256 is 1793 mod 256 = 1, so a lost or swapped block shows
    // in the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<Byte>(i * 7 + i / 256);
    return bytes;
  }
};

TEST_F(PipeTest, LongMessageArrivesWholeThroughMoreDataAndEmptyMessageReadsAsZeroBytes) {
  pid_t server = test::Fork([] {
    HANDLE pipe = Server();
    // A client may connect between the creation of the pipe and this call. ERROR_PIPE_CONNECTED
    // reports that and counts as success.
    if (ConnectNamedPipe(pipe, nullptr) == FALSE && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
    if (!Write(pipe, Pattern(10000)) || !Write(pipe, {})) return 2;
    Byte done;
    DWORD read = 0;
    // Blocks until the client has read both messages, which keeps the server end open for its
    // checks. The close that follows is what the client then sees as a broken pipe.
    ReadFile(pipe, &done, 1, &read, nullptr);  // the client's "finished"
    CloseHandle(pipe);
    return 0;
  });
  HANDLE pipe = Client();
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();

  std::vector<Byte> message(4096);
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(pipe, message.data(), 4096, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(read, 4096u);
  // The last argument receives what is left of the current message, here 10000 - 4096 = 5904
  // bytes; the empty message queued behind it adds nothing.
  DWORD left = 0;
  ASSERT_TRUE(PeekNamedPipe(pipe, nullptr, 0, nullptr, nullptr, &left));
  EXPECT_EQ(left, 10000u - 4096u);
  message.resize(4096 + left);
  EXPECT_TRUE(ReadFile(pipe, message.data() + 4096, left, &read, nullptr));
  EXPECT_EQ(read, left);
  EXPECT_EQ(message, Pattern(10000));

  // Starts from a value that is not zero, so the 0 below must have been stored by ReadFile. An
  // empty message is a successful read of no bytes and must not be taken for the end of the pipe.
  read = 99;
  EXPECT_TRUE(ReadFile(pipe, message.data(), 4096, &read, nullptr));
  EXPECT_EQ(read, 0u);

  // Lets the server go on to its close. The read below waits for that close, and once it has
  // failed, writing fails with the same error.
  EXPECT_TRUE(Write(pipe, {1}));
  Byte extra;
  EXPECT_FALSE(ReadFile(pipe, &extra, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_FALSE(Write(pipe, {1}));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(pipe);
  EXPECT_EQ(test::Join(server), 0);
}

TEST_F(PipeTest, OverlappedReadCompletesThroughItsEventBesideAStopEvent) {
  HANDLE server = Server();
  HANDLE client = Client();
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  // The client is already there, so FALSE with ERROR_PIPE_CONNECTED is the expected result and the
  // pipe is ready for use.
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);

  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::vector<Byte> buffer(16);
  DWORD read = 0;
  // Nothing has been written yet, so the read stays pending. Buffer and ov must live until it has
  // completed or been cancelled.
  EXPECT_FALSE(ReadFile(client, buffer.data(), 16, &read, &ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(GetOverlappedResult(client, &ov, &read, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  // The stop event stands first because the lowest signalled index is reported: a stop request
  // wins over data that arrives at the same time.
  HANDLE waits[] = {stop, ov.hEvent};
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, 20), WAIT_TIMEOUT);
  std::thread writer([&] { Write(server, {'h', 'i'}); });
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  writer.join();
  // The result is kept apart from the event: after the reset, GetOverlappedResult still returns
  // the two bytes although it is told to wait.
  ResetEvent(ov.hEvent);
  EXPECT_TRUE(GetOverlappedResult(client, &ov, &read, TRUE));
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(buffer[0], 'h');

  // The stop event ends the wait while a read stays pending; CancelIo then aborts it.
  EXPECT_FALSE(ReadFile(client, buffer.data(), 16, &read, &ov));
  SetEvent(stop);
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(CancelIo(client));
  EXPECT_FALSE(GetOverlappedResult(client, &ov, &read, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

  // A long message through a pending read: 234 with the first part, then the rest.
  ResetEvent(stop);
  EXPECT_FALSE(ReadFile(client, buffer.data(), 16, &read, &ov));
  // Forty bytes meet a buffer of 16: the pending read completes with 16 and 24 remain in the
  // message.
  ASSERT_TRUE(Write(server, Pattern(40)));
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(GetOverlappedResult(client, &ov, &read, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(read, 16u);
  DWORD left = 0;
  PeekNamedPipe(client, nullptr, 0, nullptr, nullptr, &left);
  EXPECT_EQ(left, 24u);

  for (HANDLE h : {server, client, stop, ov.hEvent}) CloseHandle(h);
}

TEST_F(PipeTest, ServerGoingAwayBreaksAPendingReadInAnotherProcess) {
  pid_t server = test::Fork([] {
    HANDLE pipe = Server();
    ConnectNamedPipe(pipe, nullptr);
    Byte ready;
    DWORD read = 0;
    // Holds the close back until the client has sent its byte, which it does after starting its
    // own read.
    ReadFile(pipe, &ready, 1, &read, nullptr);
    usleep(20000);  // the client's read is pending by now
    CloseHandle(pipe);
    return 0;
  });
  HANDLE client = Client();
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  Byte buffer[64];
  DWORD read = 0;
  EXPECT_FALSE(ReadFile(client, buffer, sizeof buffer, &read, &ov));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Must come after the pending read. Sent earlier, it could let the server close first, and the
  // read would fail at once instead of being broken while it waits.
  ASSERT_TRUE(Write(client, {1}));
  HANDLE waits[] = {stop, ov.hEvent};
  // A broken pipe completes the read and sets its event like data would; the error comes out of
  // GetOverlappedResult.
  EXPECT_EQ(WaitForMultipleObjects(2, waits, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(GetOverlappedResult(client, &ov, &read, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  for (HANDLE h : {client, stop, ov.hEvent}) CloseHandle(h);
  EXPECT_EQ(test::Join(server), 0);
}

TEST_F(PipeTest, SecondClientConnectsAfterTheFirstLeft) {
  pid_t server = test::Fork([] {
    HANDLE pipe = Server();
    OVERLAPPED ov{};
    ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // One pipe instance serves two clients in turn. The exit code names step and round: 31, for
    // example, means that reading ended with the wrong error in the second round.
    for (int round = 0; round < 2; ++round) {
      if (!ConnectNamedPipe(pipe, &ov)) {
        if (GetLastError() == ERROR_IO_PENDING) {
          DWORD unused;
          // The ten-second limit keeps the child from hanging when no client comes. Once the event
          // is set the result is ready, so it is fetched without waiting.
          if (WaitForSingleObject(ov.hEvent, 10000) != WAIT_OBJECT_0 || !GetOverlappedResult(pipe, &ov, &unused, FALSE))
            return 10 + round;
        } else if (GetLastError() != ERROR_PIPE_CONNECTED) {
          return 20 + round;
        }
      }
      Byte message[16];
      DWORD read = 0;
      while (ReadFile(pipe, message, sizeof message, &read, nullptr)) Write(pipe, {message, message + read});
      // The echo loop ends with the first failed read. A client that closed its end gives
      // ERROR_BROKEN_PIPE; another error is a failure.
      if (GetLastError() != ERROR_BROKEN_PIPE) return 30 + round;
      // Frees the instance from the client that left, so that the next round can connect it again.
      DisconnectNamedPipe(pipe);
    }
    CloseHandle(pipe);
    return 0;
  });
  for (Byte round : {Byte('1'), Byte('2')}) {
    HANDLE client = Client();
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_TRUE(Write(client, {round}));
    Byte answer = 0;
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(client, &answer, 1, &read, nullptr));
    // The two rounds send different bytes, so an answer left over from the first client would not
    // pass in the second.
    EXPECT_EQ(answer, round);
    CloseHandle(client);
  }
  EXPECT_EQ(test::Join(server), 0);
}

TEST_F(PipeTest, InstancesShareOneSocketAndStatesGiveTheirErrors) {
  HANDLE first = Server(2);
  HANDLE second = Server(2);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // The limit of two instances is used up, so a third is refused as busy.
  EXPECT_EQ(Server(2), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);

  struct stat st;
  // The pipe is a socket file below the runtime folder, and both the file and its folder are open
  // to their owner alone.
  ASSERT_EQ(stat((runtime_ + "/pipe/TestPipe001").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((runtime_ + "/pipe").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Byte byte;
  DWORD count = 0;
  EXPECT_FALSE(ReadFile(first, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_LISTENING);
  // Besides showing the second error, this takes first out of the listening state, so the client
  // opened below is served by second.
  EXPECT_TRUE(DisconnectNamedPipe(first));
  EXPECT_FALSE(ReadFile(first, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);

  // The local computer's name in other letter case reaches the same pipe.
  AnsiString local = "\\\\" + UpperCase(ComputerName()) + "\\pipe\\TestPipe001";
  HANDLE client = Client(local.c_str());
  ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_FALSE(ConnectNamedPipe(second, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
  // Disconnecting belongs to the server end; a client handle is refused.
  EXPECT_FALSE(DisconnectNamedPipe(client));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);

  for (HANDLE h : {first, second, client}) CloseHandle(h);
  EXPECT_NE(stat((runtime_ + "/pipe/TestPipe001").c_str(), &st), 0) << "the last instance removes the socket";
  EXPECT_FALSE(ReadFile(client, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(PipeTest, BadNamesAndMissingPipesFailWithWindowsErrors) {
  struct Case {
    AnsiString path;
    DWORD error;
  };
  // The pipe name becomes a file name, so an empty name, separators, \"..\" and 300 characters are
  // invalid. A well-formed name without a pipe, or on another computer, is not found, and a plain
  // file path is not supported. Opening and waiting must agree on the error in all these cases.
  const Case cases[] = {
      {"\\\\.\\pipe\\", ERROR_INVALID_NAME},
      {"\\\\.\\pipe\\a/b", ERROR_INVALID_NAME},
      {"\\\\.\\pipe\\a\\b", ERROR_INVALID_NAME},
      {"\\\\.\\pipe\\..", ERROR_INVALID_NAME},
      {"\\\\.\\pipe\\" + AnsiString(300, 'x'), ERROR_INVALID_NAME},
      {"\\\\.\\mailslot\\x", ERROR_INVALID_NAME},
      {"\\\\", ERROR_INVALID_NAME},
      {"\\\\.\\pipe\\Missing", ERROR_FILE_NOT_FOUND},
      {"\\\\elsewhere\\pipe\\TestPipe001", ERROR_FILE_NOT_FOUND},
      {"C:\\data\\file.txt", ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CreateFile(c.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(WaitNamedPipe(c.path.c_str(), 0));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CreateFile(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateNamedPipe("\\\\.\\pipe\\a/b", PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE, 1, 0, 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  Byte byte;
  DWORD count;
  EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(0x1234), &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, &byte, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace qz
