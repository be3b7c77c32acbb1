/*
 * Moves byte blocks over one pipe between the GUI thread and an I/O thread. PipeWrite queues a
 * copy and sets the queue's event; the I/O thread wakes, fetches the block through a synchronised
 * call and writes it. Received messages, sent counts and errors travel back as posted window
 * messages, which WndProc turns into events. The GUI thread alone changes the queue and the
 * connection state, so neither has a lock, but it must keep serving synchronised calls and window
 * messages for writes to progress. PipeDisconnect signals the stop event and waits for the thread
 * before the shared handles may go.
 */
#include "module/hostlink/UNamepipes.h"

#include "platform/classes/Threads.h"
#include "platform/gui/WinUser.h"
#include "platform/os/Event.h"
#include "platform/os/Handles.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysTime.h"

#include <cstring>

namespace qz {

namespace {

constexpr const char* UtilWindowClass = "XElUtilWindow";
constexpr std::size_t ReadBufferSize = 4096;
constexpr int MaxPipeNameLength = 63;
constexpr DWORD SessionEndDrainLimit = 3000;
constexpr int SyncWaitStep = 10;

// The user data of a notification window.
struct TUtilWindowData {
  TObject* Object;
  void (*Handler)(TObject* object, TUtilMessage& message);
  void* Data;
};

// Messages sent while CreateWindowEx is still running arrive before the user data is set and take
// the default path. The result starts at 0 for handlers that leave it alone.
LRESULT UtilWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* data = reinterpret_cast<TUtilWindowData*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
  if (!data || !data->Handler) return DefWindowProc(wnd, msg, wParam, lParam);
  TUtilMessage message{msg, wParam, lParam, 0};
  data->Handler(data->Object, message);
  return message.Result;
}

// A class of the same name left with another window procedure is replaced, because windows made
// from it would never reach UtilWindowProc.
void RegisterUtilWindowClass() {
  WNDCLASS wc;
  if (GetClassInfo(HInstance, UtilWindowClass, &wc)) {
    if (wc.lpfnWndProc == UtilWindowProc) return;
    UnregisterClass(UtilWindowClass, HInstance);
  }
  wc = WNDCLASS();
  wc.lpfnWndProc = UtilWindowProc;
  wc.hInstance = HInstance;
  wc.lpszClassName = UtilWindowClass;
  RegisterClass(wc);
}

HWND AllocateUtilWindow(TUtilWindowData* data) {
  RegisterUtilWindowClass();
  HWND wnd = CreateWindowEx(WS_EX_TOOLWINDOW, UtilWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            HInstance, nullptr);
  SetWindowLongPtr(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
  return wnd;
}

// The data is freed last: DestroyWindow still sends messages through the window procedure, which
// reads it.
void DeallocateUtilWindow(HWND wnd) {
  auto* data = reinterpret_cast<TUtilWindowData*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
  DestroyWindow(wnd);
  delete data;
}

// Frees the incoming blocks still queued for a window that goes away.
void DropPostedMessages(HWND wnd) {
  MSG msg;
  // The filter range also removes the error and sent notices in between; only WM_PIPEMESSAGE
  // carries memory.
  while (PeekMessage(&msg, wnd, WM_PIPEERROR, WM_PIPEMESSAGE, PM_REMOVE))
    if (msg.message == WM_PIPEMESSAGE) GlobalFree(reinterpret_cast<HGLOBAL>(msg.lParam));
}

HANDLE PipeOf(WPARAM wParam) { return reinterpret_cast<HANDLE>(wParam); }

}  // namespace

// TWriteQueue

TWriteQueue::TWriteQueue() : event_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

TWriteQueue::~TWriteQueue() { CloseHandle(event_); }

void TWriteQueue::Enqueue(TWriteBlock block) {
  blocks_.push_back(std::make_unique<TWriteBlock>(std::move(block)));
  SetEvent(event_);
}

// The event is reset only when the last block leaves. With three blocks queued it stays set
// through two calls, so the I/O thread comes back for the rest without a new signal.
std::unique_ptr<TWriteBlock> TWriteQueue::Dequeue() {
  if (blocks_.empty()) return nullptr;
  std::unique_ptr<TWriteBlock> block = std::move(blocks_.front());
  blocks_.pop_front();
  if (blocks_.empty()) ResetEvent(event_);
  return block;
}

void TWriteQueue::Clear() {
  blocks_.clear();
  ResetEvent(event_);
}

// TPipeClientThread

TPipeClientThread::TPipeClientThread(TPipeClient* client, HANDLE pipe, HWND notifyWindow, HANDLE stopEvent,
                                     HANDLE queueEvent)
    : client_(client), notifyWindow_(notifyWindow), pipe_(pipe) {
  readOv_.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  writeOv_.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The order fixes the case numbers in Execute. Stop comes first because the lowest signalled
  // index wins, and the queue event last so that it can be cut off by the count. The stop and
  // queue events belong to the client and are not closed here.
  waits_[0] = stopEvent;
  waits_[1] = readOv_.hEvent;
  waits_[2] = writeOv_.hEvent;
  waits_[3] = queueEvent;
}

TPipeClientThread::~TPipeClientThread() {
  BeforeDestruction();  // the body must end before its events go
  CloseHandle(readOv_.hEvent);
  CloseHandle(writeOv_.hEvent);
}

// Each round keeps one read outstanding and at most one write, then sleeps until something
// completes. A failed step ends the loop, and the pipe handle is closed on the way out.
void TPipeClientThread::Execute() {
  while (!Terminated()) {
    bool ok = StartReads() && StartWrite();
    if (ok && !Terminated()) {
      // While a write is pending the queue event is left out of the wait: it stays set as long as
      // blocks are queued and would turn the loop into a busy spin.
      switch (WaitForMultipleObjects(writePending_ ? 3 : 4, waits_, FALSE, INFINITE)) {
        case WAIT_OBJECT_0: Terminate(); break;
        case WAIT_OBJECT_0 + 1: ok = CompleteRead(); break;
        case WAIT_OBJECT_0 + 2: ok = CompleteWrite(); break;
        case WAIT_OBJECT_0 + 3: break;
        default:
          lastError_ = GetLastError();
          ok = false;
      }
    }
    if (!ok) {
      Terminate();  // before the report: whoever reads it sees the pipe as ended
      if (lastError_ != ERROR_PIPE_NOT_CONNECTED) Post(WM_PIPEERROR, static_cast<LPARAM>(lastError_));
    }
  }
  if (lastError_ != ERROR_INVALID_HANDLE) CloseHandle(pipe_);
}

void TPipeClientThread::Append(DWORD count) {
  message_.insert(message_.end(), buffer_.begin(), buffer_.begin() + count);
}

// PeekNamedPipe reports the bytes left in the current message, so the next read can take the
// remainder in one piece.
bool TPipeClientThread::GrowToRest() {
  DWORD left = 0;
  if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, nullptr, &left)) {
    lastError_ = GetLastError();
    return false;
  }
  buffer_.resize(left);
  return true;
}

// Reads until one stays pending, posting every message that is already there. A 10000-byte message
// fills the 4096-byte buffer and gives ERROR_MORE_DATA; the buffer is then sized to the remaining
// 5904 bytes and the next read completes it.
bool TPipeClientThread::StartReads() {
  if (readPending_) return true;
  message_.clear();
  buffer_.resize(ReadBufferSize);
  while (!readPending_) {
    DWORD read = 0;
    BOOL ok = ReadFile(pipe_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &read, &readOv_);
    lastError_ = GetLastError();
    if (ok) {
      Append(read);
      PostIncoming();
    } else if (lastError_ == ERROR_MORE_DATA) {
      Append(static_cast<DWORD>(buffer_.size()));
      if (!GrowToRest()) return false;
    } else if (lastError_ == ERROR_IO_PENDING) {
      readPending_ = true;
    } else {
      return false;
    }
  }
  return true;
}

bool TPipeClientThread::CompleteRead() {
  ResetEvent(readOv_.hEvent);
  DWORD read = 0;
  if (!GetOverlappedResult(pipe_, &readOv_, &read, TRUE)) {
    lastError_ = GetLastError();
    if (lastError_ != ERROR_MORE_DATA) return false;
    Append(static_cast<DWORD>(buffer_.size()));
    if (!GrowToRest()) return false;
    // If the read of the remainder is pending too, readPending_ stays true, so StartReads keeps
    // the partial message and the next signal brings control back here.
    if (!ReadFile(pipe_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &read, &readOv_)) {
      lastError_ = GetLastError();
      return lastError_ == ERROR_IO_PENDING;
    }
  }
  Append(read);
  PostIncoming();
  readPending_ = false;
  return true;
}

bool TPipeClientThread::StartWrite() {
  // A zero timeout only tests the queue event. One write at a time keeps the blocks in order and
  // leaves block_ untouched while the system reads from it.
  if (writePending_ || WaitForSingleObject(waits_[3], 0) != WAIT_OBJECT_0) return true;
  try {
    // The queue belongs to the GUI thread, so the block is taken there; this thread waits until
    // the call has been served.
    Synchronize([this] { block_ = client_->TakeBlock(); });
  } catch (...) {
    Terminate();
    return true;
  }
  // The queue may have been cleared between the test and the synchronised call.
  if (!block_) return true;
  DWORD written = 0;
  BOOL ok = WriteFile(pipe_, block_->data(), static_cast<DWORD>(block_->size()), &written, &writeOv_);
  lastError_ = GetLastError();
  if (ok) {
    Post(WM_PIPESENT, static_cast<LPARAM>(written));
    block_.reset();
    // A write that finishes at once also signals its event. Left set, it would wake the loop into
    // CompleteWrite and report the same write twice.
    ResetEvent(writeOv_.hEvent);
    return true;
  }
  if (lastError_ != ERROR_IO_PENDING) return false;
  writePending_ = true;
  return true;
}

bool TPipeClientThread::CompleteWrite() {
  ResetEvent(writeOv_.hEvent);
  DWORD written = 0;
  bool ok = GetOverlappedResult(pipe_, &writeOv_, &written, TRUE);
  if (ok) Post(WM_PIPESENT, static_cast<LPARAM>(written));
  else lastError_ = GetLastError();
  block_.reset();
  writePending_ = false;
  return ok;
}

// The global block passes to the window with the post; if posting fails it is still ours and is
// freed here.
void TPipeClientThread::PostIncoming() {
  HGLOBAL block = GlobalAlloc(GHND, message_.size());
  if (block) {
    if (!message_.empty()) std::memcpy(GlobalLock(block), message_.data(), message_.size());
    GlobalUnlock(block);
    if (!PostMessage(notifyWindow_, WM_PIPEMESSAGE, reinterpret_cast<WPARAM>(pipe_), reinterpret_cast<LPARAM>(block)))
      GlobalFree(block);
  }
  message_.clear();
}

void TPipeClientThread::Post(UINT message, LPARAM lParam) {
  PostMessage(notifyWindow_, message, reinterpret_cast<WPARAM>(pipe_), lParam);
}

// TPipeClient

TPipeClient::TPipeClient(TComponent* owner)
    : TComponent(owner), pipe_(INVALID_HANDLE_VALUE), queue_(new TWriteQueue()) {
  // No access list of our own: the pipe lives in the user's private runtime folder.
  InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = TRUE;
  // Manual reset: the signal holds until PipeConnect clears it, even if the thread is busy when it
  // is set.
  stopEvent_ = CreateEvent(&attributes_, TRUE, FALSE, nullptr);
  window_ = AllocateUtilWindow(new TUtilWindowData{
      this, [](TObject* object, TUtilMessage& message) { static_cast<TPipeClient*>(object)->WndProc(message); },
      nullptr});
}

// Destroying comes first so that ThreadTerminated raises no event. The thread must have ended
// before the queue and the stop event it waits on go, and before the posted blocks are dropped,
// since it could post more.
TPipeClient::~TPipeClient() {
  Destroying();
  PipeDisconnect();
  ReleaseThread();
  queue_.reset();
  CloseHandle(stopEvent_);
  DropPostedMessages(window_);
  DeallocateUtilWindow(window_);
}

void TPipeClient::Publish(TPublisher<TPipeClient>& p) {
  p.String("PipeName", &TPipeClient::PipeName, &TPipeClient::SetPipeName);
  p.String("ServerName", &TPipeClient::ServerName, &TPipeClient::SetServerName);
  p.Integer("WriteCount", &TPipeClient::WriteCount);
  p.Event("OnPipeDisconnect", &TPipeClient::OnPipeDisconnect);
  p.Event("OnPipeMessage", &TPipeClient::OnPipeMessage);
  p.Event("OnPipeSent", &TPipeClient::OnPipeSent);
  p.Event("OnPipeError", &TPipeClient::OnPipeError);
}

// An empty server name or this computer's own name gives the local form, such as
// \\.\pipe\TolvanPipeServer001.
AnsiString TPipeClient::PipePath() const {
  AnsiString server = serverName_.empty() || AnsiSameText(ComputerName(), serverName_) ? "." : serverName_;
  return Format("\\\\%s\\pipe\\%s", {server, pipeName_});
}

bool TPipeClient::PipeConnect() {
  if (connected_ && thread_->Terminated()) ReleaseThread();  // its pipe broke; the end notice runs now
  if (connected_) return true;
  AnsiString path = PipePath();
  if (!WaitNamedPipe(path.c_str(), NMPWAIT_USE_DEFAULT_WAIT)) return false;
  HANDLE pipe = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &attributes_, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (pipe != INVALID_HANDLE_VALUE) {
    // A client handle opens in byte mode. Without message mode, ERROR_MORE_DATA would not mark
    // message boundaries and the reading thread could not tell where a message ends.
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    ReleaseThread();
    ResetEvent(stopEvent_);  // a former disconnect left it signalled
    pipe_ = pipe;
    thread_.reset(new TPipeClientThread(this, pipe, window_, stopEvent_, queue_->DataEvent()));
    // Set before Start, so that even a thread that fails at once gives its end notice.
    thread_->OnTerminate = TNotifyEvent(this, &TPipeClient::ThreadTerminated);
    thread_->Start();
  }
  connected_ = pipe != INVALID_HANDLE_VALUE;
  return connected_;
}

void TPipeClient::PipeDisconnect() {
  // The thread sleeps without a time limit, so it must be woken before ReleaseThread waits for it.
  if (connected_) SetEvent(stopEvent_);
  ReleaseThread();
  connected_ = false;
  queue_->Clear();
  writing_ = 0;
}

void TPipeClient::WaitForWrites(DWORD limitMs) {
  const DWORD start = GetTickCount();
  MSG msg;
  // The unsigned difference survives the wrap of the tick count: from 0xFFFFFF00 to 0x64 it gives
  // 356. The connection is tested each round because a dispatched handler may close it.
  while (connected_ && WriteCount() > 0 && GetTickCount() - start < limitMs) {
    CheckSynchronize(SyncWaitStep);
    while (PeekMessage(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
}

// Terminate does not wake a sleeping thread; callers signal the stop event first or know that the
// loop has ended.
void TPipeClient::ReleaseThread() {
  if (!thread_) return;
  thread_->Terminate();
  thread_->WaitFor();
  thread_.reset();
}

// Execute is over by now, so the handle only tells the handler which pipe ended. Blocks still
// queued were meant for that pipe and are dropped.
void TPipeClient::ThreadTerminated(TObject*) {
  if (!ComponentState().Contains(csDestroying) && OnPipeDisconnect) OnPipeDisconnect(this, pipe_);
  pipe_ = INVALID_HANDLE_VALUE;
  connected_ = false;
  queue_->Clear();
  writing_ = 0;
}

// True means queued, not written. The caller may reuse its buffer at once; a negative size counts
// as 0.
bool TPipeClient::PipeWrite(const void* buffer, Integer size) {
  if (!connected_ || thread_->Terminated()) return false;
  const auto* bytes = static_cast<const Byte*>(buffer);
  queue_->Enqueue(TWriteBlock(bytes, bytes + std::max(size, 0)));
  return true;
}

void TPipeClient::CheckDisconnected() const {
  if (connected_) throw EPipeException(SPipeClientConnected);
}

void TPipeClient::SetPipeName(const AnsiString& name) {
  CheckDisconnected();
  // A backslash would change the path that PipePath builds.
  if (name.empty() || name.size() > MaxPipeNameLength || name.find('\\') != AnsiString::npos)
    throw EPipeException(SPipeInvalidName);
  pipeName_ = name;
}

void TPipeClient::SetServerName(const AnsiString& name) {
  CheckDisconnected();
  serverName_ = name;
}

void TPipeClient::WndProc(TUtilMessage& message) {
  switch (message.Msg) {
    case WM_QUERYENDSESSION:
      message.Result = 1;
      if (!endSession_) {
        WaitForWrites(SessionEndDrainLimit);  // what was handed over before the end still reaches the server
        PipeDisconnect();
        endSession_ = true;
      }
      break;
    case WM_PIPEERROR:
      if (OnPipeError)
        OnPipeError(this, PipeOf(message.WParam), PipeErrorContextThread, static_cast<Integer>(message.LParam));
      break;
    case WM_PIPESENT:
      // A notice may arrive after a disconnect has set the count to 0; it must not go negative.
      if (writing_ > 0) --writing_;
      if (OnPipeSent) OnPipeSent(this, PipeOf(message.WParam), static_cast<Integer>(message.LParam));
      break;
    case WM_PIPEMESSAGE: DeliverMessage(PipeOf(message.WParam), reinterpret_cast<HGLOBAL>(message.LParam)); break;
    default: message.Result = DefWindowProc(window_, message.Msg, message.WParam, message.LParam);
  }
}

void TPipeClient::DeliverMessage(HANDLE pipe, HGLOBAL block) {
  // Frees the block on every way out, also when the handler raises.
  struct FreeBlock {
    HGLOBAL block;
    ~FreeBlock() { GlobalFree(block); }
  } owner{block};
  SIZE_T size = GlobalSize(block);
  if (size == 0) return;
  TMemoryStream stream;
  stream.SetSize(static_cast<Int64>(size));
  std::memcpy(stream.Memory(), GlobalLock(block), size);
  GlobalUnlock(block);
  stream.SetPosition(0);
  // The stream ends with this call; a handler must copy what it wants to keep.
  if (OnPipeMessage) OnPipeMessage(this, pipe, &stream);
}

}  // namespace qz
