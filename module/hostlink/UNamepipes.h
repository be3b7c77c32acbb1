// The client end of a message-mode named pipe: one I/O thread per connection reads whole pipe messages and
// writes queued blocks with overlapped I/O; every result reaches the GUI thread through a hidden
// notification window. Opaque byte blocks only: frames and commands are the connection's business.
#pragma once

#include "platform/classes/Components.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Threads.h"
#include "platform/gui/WinTypes.h"
#include "platform/os/GlobalMemory.h"
#include "platform/os/Pipes.h"
#include "platform/os/Security.h"

#include <deque>
#include <memory>
#include <vector>

namespace qz {

// Posted by the I/O thread to the notification window; wParam is always the pipe handle.
inline constexpr UINT WM_PIPEERROR = 1125;    // lParam: the system error code
inline constexpr UINT WM_PIPESENT = 1128;     // lParam: bytes written
inline constexpr UINT WM_PIPEMESSAGE = 1129;  // lParam: a global block with one whole message; the receiver frees it

// The context value of errors reported by the I/O thread.
inline constexpr Integer PipeErrorContextThread = 1;

QZ_DECLARE_EXCEPTION(EPipeException, Exception);

inline const AnsiString SPipeClientConnected = "Cannot change property when client is connected!";
inline const AnsiString SPipeInvalidName = "Invalid pipe name specified!";

using TOnPipeError = TMethodEvent<void(TObject* sender, HANDLE pipe, Integer context, Integer errorCode)>;
using TOnPipeDisconnect = TMethodEvent<void(TObject* sender, HANDLE pipe)>;
using TOnPipeMessage = TMethodEvent<void(TObject* sender, HANDLE pipe, TStream* stream)>;
using TOnPipeSent = TMethodEvent<void(TObject* sender, HANDLE pipe, Integer bytes)>;

// A message of a notification window, handed to its handler, which sets the result.
struct TUtilMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

// A private copy of the bytes of one block to be written.
using TWriteBlock = std::vector<Byte>;

// A FIFO of blocks with a manual-reset event that is set while blocks wait. Touched on the GUI thread only;
// the I/O thread watches the event.
class TWriteQueue : public TObject {
  QZ_CLASS(TWriteQueue, TObject)

 public:
  TWriteQueue();
  ~TWriteQueue() override;
  void Enqueue(TWriteBlock block);
  // The head block, or none.
  std::unique_ptr<TWriteBlock> Dequeue();
  void Clear();
  Integer Count() const { return static_cast<Integer>(blocks_.size()); }
  HANDLE DataEvent() const { return event_; }

 private:
  std::deque<std::unique_ptr<TWriteBlock>> blocks_;
  HANDLE event_;
};

class TPipeClient;

class TPipeThread : public TThread {
  QZ_CLASS(TPipeThread, TThread)
};

// Reads every message of the pipe and writes the client's queued blocks until it is stopped or the pipe fails.
class TPipeClientThread : public TPipeThread {
  QZ_CLASS(TPipeClientThread, TPipeThread)

 public:
  TPipeClientThread(TPipeClient* client, HANDLE pipe, HWND notifyWindow, HANDLE stopEvent, HANDLE queueEvent);
  ~TPipeClientThread() override;

 protected:
  void Execute() override;

 private:
  bool StartReads();
  bool CompleteRead();
  bool StartWrite();
  bool CompleteWrite();
  // Sizes the read buffer to what is left of the message being read.
  bool GrowToRest();
  void Append(DWORD count);
  void PostIncoming();
  void Post(UINT message, LPARAM lParam);

  TPipeClient* client_;
  HWND notifyWindow_;
  HANDLE pipe_;
  DWORD lastError_ = 0;
  std::unique_ptr<TWriteBlock> block_;
  bool readPending_ = false;
  bool writePending_ = false;
  std::vector<Byte> message_;
  std::vector<Byte> buffer_;
  HANDLE waits_[4];
  OVERLAPPED readOv_{};
  OVERLAPPED writeOv_{};
};

class TPipeClient : public TComponent {
  QZ_CLASS(TPipeClient, TComponent)

 public:
  explicit TPipeClient(TComponent* owner);
  ~TPipeClient() override;

  // True at once when connected; failure only by the result.
  bool PipeConnect();
  void PipeDisconnect();
  // Queues a copy of the bytes for the I/O thread; the connected flag.
  bool PipeWrite(const void* buffer, Integer size);

  const AnsiString& PipeName() const { return pipeName_; }
  void SetPipeName(const AnsiString& name);
  const AnsiString& ServerName() const { return serverName_; }
  void SetServerName(const AnsiString& name);
  // Blocks not yet written: those queued and the one the I/O thread writes until its sent notice.
  Integer WriteCount() const { return queue_->Count() + writing_; }
  // Lets the blocks not yet written go out, for at most `limitMs`: the I/O thread's synchronised calls and
  // notices are served meanwhile.
  void WaitForWrites(DWORD limitMs);
  bool Connected() const { return connected_; }
  // Set once when the desktop session ends; the client then stays disconnected unless asked again.
  bool SessionEnded() const { return endSession_; }
  HANDLE PipeHandle() const { return pipe_; }
  HWND NotifyWindow() const { return window_; }

  // The next block for the I/O thread (called through a synchronised call on the GUI thread).
  std::unique_ptr<TWriteBlock> TakeBlock() {
    std::unique_ptr<TWriteBlock> block = queue_->Dequeue();
    if (block) ++writing_;
    return block;
  }
  // The notification window's handler.
  void WndProc(TUtilMessage& message);

  TOnPipeDisconnect OnPipeDisconnect;
  TOnPipeMessage OnPipeMessage;
  TOnPipeSent OnPipeSent;
  TOnPipeError OnPipeError;

  static void Publish(TPublisher<TPipeClient>& p);

 private:
  void DeliverMessage(HANDLE pipe, HGLOBAL block);
  void ThreadTerminated(TObject* sender);
  void ReleaseThread();
  void CheckDisconnected() const;
  AnsiString PipePath() const;

  AnsiString pipeName_ = "TolvanPipeServer001";
  AnsiString serverName_;
  HANDLE pipe_;
  bool connected_ = false;
  Integer writing_ = 0;  // blocks taken by the I/O thread whose sent notice has not come
  bool endSession_ = false;
  TOwned<TWriteQueue> queue_;
  TOwned<TPipeClientThread> thread_;
  HANDLE stopEvent_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  HWND window_ = nullptr;
};

}  // namespace qz
