/*
 * Implements named pipes over Unix sequenced-packet sockets, one packet per message. Server ends
 * of a name share one Listener, and each accepts its own client; a client end is connected from
 * the start. Reads, writes and connects all go through PipeObject::Start, which tries the socket
 * once and then either waits or parks the operation in a slot. Parked operations are completed by
 * Drive, called from Result or through the IoSource interface, or are ended by cancel, disconnect
 * and close. Each pipe's lock_ guards its state and slots, while ListenersLock() guards the
 * listener table.
 */
#include "platform/os/Pipes.h"

#include "platform/os/EventObject.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <unordered_map>

namespace qz {

namespace {

using kernel::EventObject;
using kernel::PollEntry;

// 4 << 20 is 4194304 bytes. A packet must fit the send buffer whole, so this size limits the
// longest message.
constexpr int SendBufferRequest = 4 << 20;  // the kernel caps it at net.core.wmem_max and doubles it

// Socket path of a pipe name "\\server\pipe\NAME"; empty with the last error set.
std::string SocketPath(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  std::string_view text(fileName);
  if (!text.starts_with("\\\\")) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return {};
  }
  text.remove_prefix(2);
  // For "\\.\pipe\demo" the server is "." and the rest is "pipe\demo", which leaves "demo" as the
  // name. Without a further backslash the rest is empty and fails the length test below.
  auto slash = text.find('\\');
  std::string_view server = text.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  if (rest.size() < 5 || !SameText(rest.substr(0, 5), "pipe\\")) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  if (server != "." && !SameText(server, ComputerName())) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // pipes of other machines are missing
    return {};
  }
  // The name becomes a file name, so the 255 limit counts bytes after conversion to UTF-8, and
  // names that would mean a folder are refused.
  std::string name = AnsiToUtf8(rest.substr(5));
  if (name.empty() || name == "." || name == ".." || name.size() > 255 ||
      name.find_first_of("/\\") != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  std::string folder = kernel::RuntimeSubfolder("pipe");
  return folder.empty() ? folder : folder + name;
}

// A socket address for a path; long paths go through the folder's descriptor in /proc/self/fd.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    std::string target = path;
    // sun_path has 108 bytes on Linux, terminator included. With descriptor 7 the prefix
    // "/proc/self/fd/7/" takes 16, which leaves 91 for the name; a longer one makes the address
    // invalid.
    if (path.size() >= sizeof(addr_.sun_path)) {
      auto slash = path.find_last_of('/');
      folderFd_ = open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      target = "/proc/self/fd/" + std::to_string(folderFd_) + path.substr(slash);
    }
    addr_.sun_family = AF_UNIX;
    valid_ = target.size() < sizeof(addr_.sun_path);
    if (valid_) std::memcpy(addr_.sun_path, target.c_str(), target.size() + 1);
  }
  ~SocketAddress() {
    // The descriptor must stay open as long as the address is in use, since the shortened path
    // leads through it.
    if (folderFd_ >= 0) close(folderFd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  bool Valid() const { return valid_; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t Size() const { return sizeof(addr_); }

 private:
  sockaddr_un addr_{};
  int folderFd_ = -1;
  bool valid_ = false;
};

// Sequenced packets keep message boundaries. Non-blocking mode makes a call that cannot proceed
// fail with EAGAIN, which the operations below turn into Pending.
int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Credentials on every packet tell an empty message from the peer's end (both read as 0 bytes).
void ConfigureConnection(int fd) {
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  int size = SendBufferRequest;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

DWORD SocketError(int err) {
  switch (err) {
    case EPIPE:
    case ECONNRESET:
    // This code matters beyond the caller's error: Broke marks the pipe as broken for it and for
    // no other.
    case ESHUTDOWN: return ERROR_BROKEN_PIPE;
    case EMSGSIZE:
    case ENOBUFS: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ErrnoToWindowsError(err);
  }
}

// The listening socket behind the instances of one pipe name in this process.
struct Listener {
  int fd = -1;
  std::string path;
  ino_t inode = 0;
  DWORD maxInstances = PIPE_UNLIMITED_INSTANCES;
  int instances = 0;  // guarded by ListenersLock()

  ~Listener() {
    struct stat st;
    // The inode is compared so that a socket file which has since replaced this one under the same
    // path is left alone.
    if (lstat(path.c_str(), &st) == 0 && st.st_ino == inode) unlink(path.c_str());
    close(fd);
  }
};

// Held while a name is looked up, bound and counted, so two threads cannot both create a listener
// for it.
std::mutex& ListenersLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

// Keyed by socket path. The references are weak, so the server ends alone keep a listener alive.
std::unordered_map<std::string, std::weak_ptr<Listener>>& Listeners() {
  static auto* listeners = new std::unordered_map<std::string, std::weak_ptr<Listener>>;
  return *listeners;
}

// Whether a socket file has a live listener behind it (a probe connection the server sees as a client that
// left at once).
bool Listening(const SocketAddress& address) {
  int probe = NewSocket();
  // EAGAIN means that the queue of waiting clients is full, which also takes a live listener. A
  // dead socket file refuses the connection instead.
  bool live = connect(probe, address.Get(), address.Size()) == 0 || errno == EAGAIN;
  close(probe);
  return live;
}

// A new listening socket, bound under a private name and linked into place only once it listens, so that a
// client never finds the name before it can connect. A socket file nobody listens on any more is replaced.
std::shared_ptr<Listener> Listen(const std::string& path, bool firstInstance) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep the private names apart, for example ".qz-bind-1234-0" and then
  // ".qz-bind-1234-1".
  std::string hidden = path.substr(0, path.find_last_of('/') + 1) + ".qz-bind-" + std::to_string(getpid()) + "-" +
                       std::to_string(counter++);
  SocketAddress address(path), hiddenAddress(hidden);
  if (!address.Valid() || !hiddenAddress.Valid()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  int fd = NewSocket();
  struct stat st;
  // Permissions are narrowed before the public name exists. The inode read here is also that of
  // the final path, because a hard link shares it.
  if (bind(fd, hiddenAddress.Get(), hiddenAddress.Size()) != 0 || listen(fd, SOMAXCONN) != 0 ||
      chmod(hidden.c_str(), 0600) != 0 || lstat(hidden.c_str(), &st) != 0) {
    SetLastErrorFromErrno();
    close(fd);
    unlink(hidden.c_str());
    return nullptr;
  }
  // link fails if the path exists instead of replacing it, so of several processes claiming a free
  // name only one succeeds.
  bool linked = link(hidden.c_str(), path.c_str()) == 0;
  if (!linked && errno == EEXIST && !Listening(address)) {
    unlink(path.c_str());
    linked = link(hidden.c_str(), path.c_str()) == 0;
  }
  // Saved because the unlink below may change errno.
  int err = errno;
  unlink(hidden.c_str());
  if (!linked) {
    close(fd);
    SetLastError(err != EEXIST ? ErrnoToWindowsError(err) : firstInstance ? ERROR_ACCESS_DENIED : ERROR_PIPE_BUSY);
    return nullptr;
  }
  auto listener = std::make_shared<Listener>();
  listener->fd = fd;
  listener->path = path;
  listener->inode = st.st_ino;
  return listener;
}

// The values index ops_, with one slot per kind, so a read, a write and a connect can be pending
// side by side.
enum OpKind { ReadOp, WriteOp, ConnectOp, OpCount };
// A server end goes from Listening to Connected when it accepts, to Broken when the peer is lost,
// and to Disconnected on request, from where Connect leads back to Listening. A client end starts
// as Connected.
enum class PipeState { Listening, Connected, Disconnected, Broken };
// Doubles as the internal answer "not yet" and as the error the caller sees for a parked
// operation.
constexpr DWORD Pending = ERROR_IO_PENDING;

// One end of a pipe. listener_ is set for a server end until its last handle closes and is null
// for a client. Poll entries carry a shared reference, so the object and its descriptor outlive a
// waiter's sleep even if the handle is closed.
class PipeObject final : public kernel::KernelObject,
                         public kernel::IoSource,
                         public std::enable_shared_from_this<PipeObject> {
 public:
  PipeObject(int fd, std::shared_ptr<Listener> listener, bool messageMode)
      : fd_(fd), listener_(std::move(listener)), messageMode_(messageMode),
        state_(fd >= 0 ? PipeState::Connected : PipeState::Listening) {}

  ~PipeObject() override {
    if (fd_ >= 0) close(fd_);
  }

  void SetMessageMode(bool on) {
    std::lock_guard guard(lock_);
    messageMode_ = on;
  }

  // Starts an operation: completes it at once when possible, else leaves it pending on the event.
  BOOL Start(OpKind kind, Byte* buffer, DWORD size, LPDWORD transferred, LPOVERLAPPED ov) {
    std::shared_ptr<EventObject> event;
    if (ov) {
      if (ov->hEvent && !(event = kernel::Lookup<EventObject>(ov->hEvent))) return FALSE;
      // Cleared before the first attempt, so a signal left from an earlier operation cannot pass
      // for this one's completion.
      if (event) event->Reset();
    }
    std::unique_lock guard(lock_);
    if (ov && ops_[kind].ov) {
      SetLastError(ERROR_INVALID_PARAMETER);  // one pending operation of a kind per handle
      return FALSE;
    }
    DWORD done = 0;
    DWORD result = Try(kind, buffer, size, done, false);
    while (!ov && result == Pending) {
      // The lock is released during the sleep so that other threads can use, disconnect or close
      // the pipe; the next Try then sees the changed state.
      guard.unlock();
      WaitReady(kind);
      guard.lock();
      result = Try(kind, buffer, size, done, true);
    }
    if (transferred) *transferred = done;
    // Only an overlapped call gets here with Pending, since the loop above keeps a synchronous one
    // until it has a final result.
    if (result == Pending) {
      ov->Internal = STATUS_PENDING;
      ov->InternalHigh = 0;
      // The caller's OVERLAPPED and buffer are kept as plain pointers and written on completion,
      // so both must stay valid until then.
      ops_[kind] = {ov, buffer, size, event};
      if (event) event->AddSource(shared_from_this(), kind);
    } else if (ov) {
      ov->Internal = result;
      ov->InternalHigh = done;
      // Other results count as a failed call and leave the event unset. A connect that finds a
      // client already waiting, for instance, returns FALSE with ERROR_PIPE_CONNECTED and no
      // signal.
      if (event && (result == ERROR_SUCCESS || result == ERROR_MORE_DATA)) event->Set();
    }
    SetLastError(result);
    // ERROR_MORE_DATA also returns FALSE, although the buffer has been filled and the count set.
    return result == ERROR_SUCCESS ? TRUE : FALSE;
  }

  void AddPollEntry(int kind, std::vector<PollEntry>& out) override {
    std::lock_guard guard(lock_);
    if (!ops_[kind].ov) return;
    // A waiting client makes the listening socket readable, so a connect watches that one and the
    // other kinds watch the connection.
    int fd = kind == ConnectOp ? (listener_ ? listener_->fd : -1) : fd_;
    if (fd >= 0) out.push_back({fd, static_cast<short>(kind == WriteOp ? POLLOUT : POLLIN), shared_from_this(), kind});
  }

  void Drive(int kind) override {
    std::lock_guard guard(lock_);
    Op& op = ops_[kind];
    // Several waiters may be woken for one operation; whoever comes late finds the slot empty and
    // does nothing.
    if (!op.ov) return;
    DWORD done = 0;
    // Passing true for `waited` makes a client accepted here count as plain success. A Pending
    // result leaves the slot as it is for the next attempt.
    DWORD result = Try(static_cast<OpKind>(kind), op.buffer, op.size, done, true);
    if (result != Pending) Finish(static_cast<OpKind>(kind), result, done);
  }

  // Completes the operation of that OVERLAPPED, waiting when asked to.
  BOOL Result(LPOVERLAPPED ov, LPDWORD transferred, bool wait) {
    for (;;) {
      int kind = KindOf(ov);
      // The operation is tried here first, so even a call that does not wait can complete it.
      if (kind >= 0) Drive(kind);
      if (ov->Internal != STATUS_PENDING) break;
      if (!wait) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
      }
      if (kind < 0) continue;  // finished by another thread in between
      WaitReady(static_cast<OpKind>(kind));
    }
    if (transferred) *transferred = static_cast<DWORD>(ov->InternalHigh);
    SetLastError(static_cast<DWORD>(ov->Internal));
    return ov->Internal == ERROR_SUCCESS ? TRUE : FALSE;
  }

  BOOL Peek(Byte* buffer, DWORD size, LPDWORD bytesRead, LPDWORD totalAvail, LPDWORD leftThisMessage) {
    std::lock_guard guard(lock_);
    if (DWORD error = StateError()) {
      SetLastError(error);
      return FALSE;
    }
    int queued = 0;
    ioctl(fd_, FIONREAD, &queued);
    std::size_t message = 0, copied = 0;
    // A partly read message comes before anything in the socket, so the peek must show its
    // remainder first.
    if (restPos_ < rest_.size()) {
      message = rest_.size() - restPos_;
      copied = std::min<std::size_t>(size, message);
      if (copied) std::memcpy(buffer, rest_.data() + restPos_, copied);
    } else {
      // MSG_TRUNC reports the full packet length even if the buffer is shorter: peeking 4 bytes of
      // a 10-byte message gives copied 4 and 6 left. Nothing is consumed.
      ssize_t length = Receive(buffer, size, MSG_PEEK | MSG_TRUNC);
      if (length == -2) return Fail(ERROR_BROKEN_PIPE);
      if (length < 0 && errno != EAGAIN) return Fail(SocketError(errno));
      // No packet waiting is a success with zero counts, not an error.
      message = length < 0 ? 0 : static_cast<std::size_t>(length);
      copied = std::min<std::size_t>(size, message);
    }
    if (bytesRead) *bytesRead = static_cast<DWORD>(copied);
    // With 100 bytes in rest_, 60 of them read, and 20 queued in the socket, the total is 100 - 60
    // + 20 = 60.
    if (totalAvail) *totalAvail = static_cast<DWORD>(rest_.size() - restPos_ + queued);
    if (leftThisMessage) *leftThisMessage = static_cast<DWORD>(message - copied);
    return TRUE;
  }

  BOOL Connect(LPOVERLAPPED ov) {
    {
      std::lock_guard guard(lock_);
      // An end that once had a listener is a closed server, one that never had any is a client,
      // and the two get different errors.
      if (!listener_) return Fail(serverClosed_ ? ERROR_INVALID_HANDLE : ERROR_INVALID_FUNCTION);
      if (state_ == PipeState::Connected) return Fail(ERROR_PIPE_CONNECTED);
      // A server whose client has left must call Disconnect before it can take the next one.
      if (state_ == PipeState::Broken) return Fail(ERROR_NO_DATA);
      state_ = PipeState::Listening;
    }
    // Called after the block has released lock_, because Start takes the same non-recursive lock.
    return Start(ConnectOp, nullptr, 0, nullptr, ov);
  }

  BOOL Disconnect() {
    std::lock_guard guard(lock_);
    if (!listener_) return Fail(serverClosed_ ? ERROR_INVALID_HANDLE : ERROR_INVALID_FUNCTION);
    // Pending operations are ended before their descriptor is closed. The listener stays, so the
    // same end can connect again.
    FinishAll(ERROR_PIPE_NOT_CONNECTED);
    DropConnection();
    state_ = PipeState::Disconnected;
    return TRUE;
  }

  void CancelAll() {
    std::lock_guard guard(lock_);
    FinishAll(ERROR_OPERATION_ABORTED);
  }

  void LastHandleClosed() override {
    std::shared_ptr<Listener> listener;
    {
      std::lock_guard guard(lock_);
      FinishAll(ERROR_OPERATION_ABORTED);
      // Shutting down also wakes a thread that is blocked in WaitReady on this descriptor. Closing
      // it here could let its number be reused under that thread.
      if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);  // the peer sees the end now; the descriptor goes with the object
      // Must be read before listener_ is moved away on the next line.
      serverClosed_ = listener_ != nullptr;
      listener = std::move(listener_);
      state_ = PipeState::Disconnected;
    }
    if (listener) {
      // Taken only after lock_ has been released, so the two locks are not nested here.
      std::lock_guard guard(ListenersLock());
      --listener->instances;
      listener.reset();  // the last instance removes the socket before another can bind it
    }
  }

 private:
  // A slot is in use exactly while ov is set. The event is held by reference, so it survives the
  // caller closing its handle before completion.
  struct Op {
    LPOVERLAPPED ov = nullptr;
    Byte* buffer = nullptr;
    DWORD size = 0;
    std::shared_ptr<EventObject> event;
  };

  static BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
  }

  DWORD StateError() const {
    switch (state_) {
      case PipeState::Connected: return ERROR_SUCCESS;
      case PipeState::Listening: return ERROR_PIPE_LISTENING;
      case PipeState::Disconnected: return ERROR_PIPE_NOT_CONNECTED;
      case PipeState::Broken: return ERROR_BROKEN_PIPE;
    }
    return ERROR_INVALID_HANDLE;
  }

  int KindOf(LPOVERLAPPED ov) {
    std::lock_guard guard(lock_);
    for (int kind = 0; kind < OpCount; ++kind)
      if (ops_[kind].ov == ov) return kind;
    // Finish clears a slot and fills the OVERLAPPED under the same lock, so once a started
    // operation is no longer found here, its result is in place.
    return -1;
  }

  // Blocks until the operation's descriptor is ready (or the pipe is gone).
  void WaitReady(OpKind kind) {
    int fd;
    {
      std::lock_guard guard(lock_);
      fd = kind == ConnectOp ? (listener_ ? listener_->fd : -1) : fd_;
    }
    pollfd p{fd, static_cast<short>(kind == WriteOp ? POLLOUT : POLLIN), 0};
    // Waits without a time limit and ignores the outcome: a hang-up or an interrupting signal just
    // leads to another Try. Without a descriptor it returns at once and Try reports the state.
    if (fd >= 0) poll(&p, 1, -1);
  }

  // Error number, Pending, or ERROR_SUCCESS; called under the lock. `waited`: the operation was pending before.
  DWORD Try(OpKind kind, Byte* buffer, DWORD size, DWORD& done, bool waited) {
    switch (kind) {
      case ReadOp: return TryRead(buffer, size, done);
      case WriteOp: return TryWrite(buffer, size, done);
      // Only accepting depends on whether the operation had been waiting.
      default: return TryAccept(waited);
    }
  }

  // recvmsg with credentials: -2 is the peer's end, -1 an error in errno, else the packet's length.
  ssize_t Receive(Byte* buffer, std::size_t size, int flags) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{buffer, size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t length = recvmsg(fd_, &msg, flags | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    // An empty message still brings its credentials as control data, while the end of the
    // connection brings none.
    if (length == 0 && msg.msg_controllen == 0) return -2;
    return length;
  }

  DWORD TryRead(Byte* buffer, DWORD size, DWORD& done) {
    if (DWORD error = StateError()) return error;
    if (restPos_ < rest_.size()) return TakeRest(buffer, size, done);
    // A peek with no buffer learns the packet's length and leaves it queued, so the code can
    // choose where to read it.
    ssize_t length = Receive(nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (length == -1) return errno == EAGAIN ? Pending : Broke(SocketError(errno));
    if (length == -2) return Broke(ERROR_BROKEN_PIPE);
    // An empty message passes this test too: it is consumed and reported as a successful read of 0
    // bytes.
    if (static_cast<std::size_t>(length) <= size) {
      done = static_cast<DWORD>(std::max<ssize_t>(0, Receive(buffer, size, 0)));
      return ERROR_SUCCESS;
    }
    // Reading a packet into a shorter buffer would lose its tail, so the whole packet goes into
    // rest_ and is handed out piece by piece.
    rest_.resize(static_cast<std::size_t>(length));
    restPos_ = 0;
    if (Receive(rest_.data(), rest_.size(), 0) != length) return Broke(ERROR_BROKEN_PIPE);
    return TakeRest(buffer, size, done);
  }

  DWORD TakeRest(Byte* buffer, DWORD size, DWORD& done) {
    std::size_t left = rest_.size() - restPos_;
    done = static_cast<DWORD>(std::min<std::size_t>(size, left));
    std::memcpy(buffer, rest_.data() + restPos_, done);
    restPos_ += done;
    if (restPos_ == rest_.size()) {
      rest_.clear();
      restPos_ = 0;
    }
    // A 10-byte message read 4 bytes at a time gives 4, 4 and 2. In message mode the first two
    // reads report ERROR_MORE_DATA, since 10 and 6 exceed 4, and the last reports success. In byte
    // mode all three succeed.
    return left > size && messageMode_ ? ERROR_MORE_DATA : ERROR_SUCCESS;
  }

  DWORD TryWrite(const Byte* buffer, DWORD size, DWORD& done) {
    if (DWORD error = StateError()) return error;
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that could end the
    // process.
    if (send(fd_, buffer, size, MSG_DONTWAIT | MSG_NOSIGNAL) < 0)
      return errno == EAGAIN ? Pending : Broke(SocketError(errno));
    // A packet is sent whole or not at all, so there is no partial count.
    done = size;
    return ERROR_SUCCESS;
  }

  DWORD TryAccept(bool waited) {
    if (state_ == PipeState::Connected) return ERROR_SUCCESS;
    if (!listener_) return ERROR_INVALID_HANDLE;
    int fd = accept4(listener_->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Server ends of one name share this socket, so another may have taken the client that caused
    // the wake-up; this one then goes on waiting.
    if (fd < 0) return errno == EAGAIN || errno == EINTR ? Pending : SocketError(errno);
    ConfigureConnection(fd);
    fd_ = fd;
    state_ = PipeState::Connected;
    // A client that was already waiting is reported as connected before the call, as on Windows.
    return waited ? ERROR_SUCCESS : ERROR_PIPE_CONNECTED;
  }

  DWORD Broke(DWORD error) {
    // Losing the peer is lasting, and later calls fail on the state alone. Other errors, such as a
    // message that is too large, leave the connection usable.
    if (error == ERROR_BROKEN_PIPE) state_ = PipeState::Broken;
    return error;
  }

  void Finish(OpKind kind, DWORD result, DWORD done) {
    // Needs lock_ held. The slot is emptied first and the event set last, so whoever the event
    // wakes finds the result filled in.
    Op op = std::move(ops_[kind]);
    ops_[kind] = Op{};
    op.ov->InternalHigh = done;
    op.ov->Internal = result;
    if (op.event) {
      op.event->RemoveSource(this, kind);
      op.event->Set();
    }
  }

  void FinishAll(DWORD result) {
    for (int kind = 0; kind < OpCount; ++kind)
      if (ops_[kind].ov) Finish(static_cast<OpKind>(kind), result, 0);
  }

  void DropConnection() {
    if (fd_ >= 0) {
      shutdown(fd_, SHUT_RDWR);
      close(fd_);
    }
    fd_ = -1;
    // Unread bytes of the old client must not reach the next one.
    rest_.clear();
    restPos_ = 0;
  }

  std::mutex lock_;
  int fd_;
  std::shared_ptr<Listener> listener_;
  bool messageMode_;
  bool serverClosed_ = false;
  PipeState state_;
  std::vector<Byte> rest_;  // the unread part of a message longer than the last read
  // Never beyond rest_.size(); the two are equal when no partly read message is left.
  std::size_t restPos_ = 0;
  Op ops_[OpCount];
};

}  // namespace

HANDLE CreateFile(LPCSTR fileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  std::string path = SocketPath(fileName);
  if (path.empty()) return INVALID_HANDLE_VALUE;
  SocketAddress address(path);
  if (!address.Valid()) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  int fd = NewSocket();
  ConfigureConnection(fd);
  if (connect(fd, address.Get(), address.Size()) != 0) {
    int err = errno;
    close(fd);
    // EAGAIN means that the server's queue of waiting clients is full. A refused connection means
    // a socket file without a listener, reported like a missing pipe.
    SetLastError(err == EAGAIN ? ERROR_PIPE_BUSY
                 : err == ECONNREFUSED || err == ENOENT || err == ENOTDIR ? ERROR_FILE_NOT_FOUND
                                                                           : ErrnoToWindowsError(err));
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  // Connected as soon as the server's queue takes it, even before an accept. It reads in byte mode
  // until SetNamedPipeHandleState changes that.
  return kernel::AddHandle(std::make_shared<PipeObject>(fd, nullptr, false));
}

BOOL WaitNamedPipe(LPCSTR name, DWORD) {
  std::string path = SocketPath(name);
  if (path.empty()) return FALSE;
  struct stat st;
  // Answers at once from the socket file alone; a connection attempt is not made.
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode, LPDWORD, LPDWORD) {
  auto object = kernel::Lookup<PipeObject>(pipe);
  if (!object) return FALSE;
  if (mode) {
    // Unknown bits are rejected before anything changes, and a null mode leaves the current one in
    // place.
    if (*mode & ~(PIPE_READMODE_MESSAGE | PIPE_NOWAIT)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    object->SetMessageMode(*mode & PIPE_READMODE_MESSAGE);
  }
  return TRUE;
}

HANDLE CreateNamedPipe(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD, DWORD,
                       LPSECURITY_ATTRIBUTES) {
  if (maxInstances == 0 || maxInstances > PIPE_UNLIMITED_INSTANCES) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = SocketPath(name);
  if (path.empty()) return INVALID_HANDLE_VALUE;
  // Held to the end, so a server end closing in another thread cannot change the instance count
  // between the check and the increment.
  std::lock_guard guard(ListenersLock());
  // Creates an empty entry for a new path; its lock() gives null, just like that of a listener
  // that has gone.
  auto& entry = Listeners()[path];
  auto listener = entry.lock();
  if (listener && (openMode & FILE_FLAG_FIRST_PIPE_INSTANCE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (!listener) {
    listener = Listen(path, openMode & FILE_FLAG_FIRST_PIPE_INSTANCE);
    if (!listener) return INVALID_HANDLE_VALUE;
    // The first instance sets the limit for the name, and later calls do not alter it.
    listener->maxInstances = maxInstances;
    entry = listener;
  }
  // With a limit of 2 the third call finds 2 instances and fails as busy. A new listener starts at
  // 0 and passes, as the limit is at least 1.
  if (listener->maxInstances != PIPE_UNLIMITED_INSTANCES &&
      listener->instances >= static_cast<int>(listener->maxInstances)) {
    SetLastError(ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
  }
  // Balanced by LastHandleClosed when the last handle to this end is closed.
  ++listener->instances;
  SetLastError(ERROR_SUCCESS);
  return kernel::AddHandle(std::make_shared<PipeObject>(-1, listener, pipeMode & PIPE_READMODE_MESSAGE));
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
  auto object = kernel::Lookup<PipeObject>(pipe);
  return object ? object->Connect(overlapped) : FALSE;
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
  auto object = kernel::Lookup<PipeObject>(pipe);
  return object ? object->Disconnect() : FALSE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  auto object = kernel::Lookup<PipeObject>(file);
  if (!object) return FALSE;
  // A null buffer is accepted for a length of 0.
  if (!buffer && bytesToRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return object->Start(ReadOp, static_cast<Byte*>(buffer), bytesToRead, bytesRead, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  auto object = kernel::Lookup<PipeObject>(file);
  if (!object) return FALSE;
  if (!buffer && bytesToWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The slot type is shared with reads and needs a mutable pointer; TryWrite takes it as const
  // again and only reads through it.
  auto* bytes = const_cast<Byte*>(static_cast<const Byte*>(buffer));
  return object->Start(WriteOp, bytes, bytesToWrite, bytesWritten, overlapped);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait) {
  auto object = kernel::Lookup<PipeObject>(file);
  if (!object) return FALSE;
  if (!overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return object->Result(overlapped, bytesTransferred, wait);
}

BOOL CancelIo(HANDLE file) {
  auto object = kernel::Lookup<PipeObject>(file);
  if (!object) return FALSE;
  object->CancelAll();
  return TRUE;
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, LPDWORD totalBytesAvail,
                   LPDWORD bytesLeftThisMessage) {
  auto object = kernel::Lookup<PipeObject>(pipe);
  if (!object) return FALSE;
  // Without a buffer the peek copies nothing and only reports the counts.
  if (!buffer) bufferSize = 0;
  return object->Peek(static_cast<Byte*>(buffer), bufferSize, bytesRead, totalBytesAvail, bytesLeftThisMessage);
}

}  // namespace qz
