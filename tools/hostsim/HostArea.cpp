/*
 * Puts a text into a named shared-memory area of fixed size, reads the area back and removes it,
 * by one of two routes. The mapped route holds a handle and a view until destruction; the plain
 * one closes its descriptor at once and opens the object again by name for each read. Constructor,
 * destructor and signal handler share one static name buffer, so a signal removes the area
 * constructed last.
 */
#include "tools/hostsim/HostArea.h"

#include "module/exchange/MemoryMappedFiles.h"
#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/LastError.h"
#include "tools/hostsim/HostExchange.h"

#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace qz {

namespace {

// The shared-memory object of the area that exists now, for the signal handler ("" when none).
std::array<char, 256> removeOnSignal{};

std::string ObjectName(const AnsiString& name) { return "/" + name; }

void OnSignal(int signal) {
  if (removeOnSignal[0] != '\0') shm_unlink(removeOnSignal.data());
  // With the default action restored, raising the signal again ends the process by that signal, so
  // its parent sees the real cause.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Closes the descriptor on every path.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const AnsiString& text) {
  const DWORD error = ErrnoToWindowsError(errno);
  throw EOSError(text + ": " + SysErrorMessage(error), error);
}

}  // namespace

THostArea::THostArea(const AnsiString& name, const AnsiString& text, TAreaKind kind) : name_(name), kind_(kind) {
  if (text.size() > static_cast<std::size_t>(ExchangeAreaSize))
    throw EExchangeAreaError("Auftragsdaten sind zu umfangreich");
  // The name with its slash and closing zero must fit the 256 bytes, so 254 characters are the
  // most; the strcpy below relies on this.
  if (ObjectName(name).size() >= removeOnSignal.size()) throw EExchangeAreaError("Bereichsname zu lang: " + name);
  if (kind == TAreaKind::Foreign) CreateForeign(text);
  else CreateProject(text);
  // Recorded after creation has succeeded, because a name refused as already existing belongs to
  // someone else and must not be unlinked.
  std::strcpy(removeOnSignal.data(), ObjectName(name).c_str());
}

THostArea::~THostArea() {
  removeOnSignal[0] = '\0';
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  if (kind_ == TAreaKind::Foreign) shm_unlink(ObjectName(name_).c_str());
}

void THostArea::CreateProject(const AnsiString& text) {
  HANDLE mapping =
      CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ExchangeAreaSize, name_.c_str());
  // Read at once: for a name in use CreateFileMapping still returns a handle, and the error code
  // alone tells it apart from a new area.
  const DWORD error = GetLastError();
  if (mapping && error == ERROR_ALREADY_EXISTS) CloseHandle(mapping);
  if (!mapping || error == ERROR_ALREADY_EXISTS)
    throw EOSError("Bereich " + name_ + " lässt sich nicht anlegen"_a, error);
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, ExchangeAreaSize);
  if (!view) {
    const DWORD mapError = GetLastError();
    CloseHandle(mapping);
    throw EOSError("Bereich " + name_ + " lässt sich nicht einblenden"_a, mapError);
  }
  // The members are set last; a throwing constructor runs no destructor, so the failure path above
  // closes the handle itself.
  mapping_ = mapping;
  view_ = view;
  std::memcpy(view_, text.data(), text.size());
}

void THostArea::CreateForeign(const AnsiString& text) {
  TFd fd(shm_open(ObjectName(name_).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600));
  if (fd.Get() < 0) Fail("Bereich " + name_ + " lässt sich nicht anlegen"_a);
  // ftruncate fills the new object with zeros, so writing the text is enough; write may take fewer
  // bytes than asked, hence the loop.
  bool written = ftruncate(fd.Get(), ExchangeAreaSize) == 0;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = write(fd.Get(), text.data() + done, text.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  if (!written) {
    // shm_unlink may change errno, which Fail still needs for its message.
    const int error = errno;
    shm_unlink(ObjectName(name_).c_str());
    errno = error;
    Fail("Bereich " + name_ + " lässt sich nicht beschreiben"_a);
  }
}

AnsiString THostArea::Bytes() const {
  if (view_) return AnsiString(static_cast<const char*>(view_), ExchangeAreaSize);
  TFd fd(shm_open(ObjectName(name_).c_str(), O_RDONLY, 0));
  if (fd.Get() < 0) Fail("Bereich " + name_ + " lässt sich nicht lesen"_a);
  AnsiString bytes(ExchangeAreaSize, '\0');
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = pread(fd.Get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) Fail("Bereich " + name_ + " lässt sich nicht lesen"_a);
    if (n == 0) break;  // shorter than it was made: the rest reads as zero
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

void THostArea::RemoveOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, OnSignal);
}

}  // namespace qz
