/*
 * Creates random GUIDs and converts them to and from the braced 38-character text. CreateGUID
 * draws 16 bytes through RandomBytes, which serves them from a per-thread pool that
 * KernelRandomBytes refills, and then stamps the version and variant bits. GUIDToString and
 * TryStringToGUID rely on the same fixed column positions, so a change to one layout must be made
 * in both.
 */
#include "platform/rtl/Guid.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>

namespace qz {

namespace {

// getrandom may deliver fewer bytes than asked, hence the loop. When it returns an error, the
// bytes already obtained stay and the fallback fills the rest.
void KernelRandomBytes(unsigned char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(p + got, n - got, 0);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  if (got < n) {  // no kernel randomness: fall back to the library's source
    std::random_device rd;
    for (; got < n; ++got) p[got] = static_cast<unsigned char>(rd());
  }
}

// Counts forks in the child, so that a child never hands out bytes its parent had drawn already.
std::atomic<unsigned> forkGeneration{0};

// Random bytes from a per-thread block drawn from the kernel 4 KiB at a time (one system call per 256
// GUIDs instead of one each).
void RandomBytes(void* buf, std::size_t n) {
  static std::once_flag atFork;
  // Registered once per process and run in the child only. The raised count no longer matches the
  // pool copy the child inherited.
  std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, [] { forkGeneration.fetch_add(1); }); });
  struct TPool {
    unsigned char Bytes[4096];
    std::size_t Left = 0;
    unsigned Generation = 0;
  };
  thread_local TPool pool;
  auto* p = static_cast<unsigned char*>(buf);
  if (n > sizeof pool.Bytes) return KernelRandomBytes(p, n);
  // Must come before the check of Left, or a forked child would serve the inherited bytes that its
  // parent also hands out.
  if (unsigned generation = forkGeneration.load(); pool.Generation != generation) {
    pool.Left = 0;
    pool.Generation = generation;
  }
  // A remainder too small for the request is overwritten by the refill, not combined with it.
  if (pool.Left < n) {
    KernelRandomBytes(pool.Bytes, sizeof pool.Bytes);
    pool.Left = sizeof pool.Bytes;
  }
  // Unread bytes sit at the end of the block: with Left at 4080, reading starts at offset 16.
  // Bytes handed out are zeroed so that the pool keeps no copy.
  unsigned char* from = pool.Bytes + sizeof pool.Bytes - pool.Left;
  std::memcpy(p, from, n);
  std::memset(from, 0, n);
  pool.Left -= n;
}

// The caller guarantees that pos + digits lies within s, and at most 8 digits fit the result.
// After a failure value may hold a partial number.
bool HexValue(std::string_view s, std::size_t pos, int digits, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = s[pos + i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

}  // namespace

TGUID CreateGUID() {
  TGUID g;
  Byte raw[16];
  RandomBytes(raw, sizeof raw);
  g.D1 = DWORD{raw[0]} << 24 | DWORD{raw[1]} << 16 | DWORD{raw[2]} << 8 | raw[3];
  g.D2 = static_cast<Word>(raw[4] << 8 | raw[5]);
  // Replaces the top four bits with version 4, so 0xABCD becomes 0x4BCD.
  g.D3 = static_cast<Word>(((raw[6] << 8 | raw[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.D4[i] = raw[8 + i];
  // Sets the top two bits to binary 10, the standard variant: 0xFF becomes 0xBF.
  g.D4[0] = static_cast<Byte>((g.D4[0] & 0x3F) | 0x80);
  return g;
}

AnsiString GUIDToString(const TGUID& g) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Prefilled with dashes, so the separators at 9, 14, 19 and 24 are simply never overwritten.
  AnsiString s(38, '-');
  auto put = [&s](std::size_t pos, std::uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value >>= 4) s[pos + i] = kHex[value & 15];
  };
  s[0] = '{';
  put(1, g.D1, 8);
  put(10, g.D2, 4);
  put(15, g.D3, 4);
  // The first two bytes go to columns 20 and 22; the other six start at 25, stepping over the dash
  // at 24.
  for (int i = 0; i < 8; ++i) put(i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2), g.D4[i], 2);
  s[37] = '}';
  return s;
}

bool TryStringToGUID(std::string_view s, TGUID& guid) {
  // The length is tested first, which keeps the indexing here and in HexValue within the text.
  if (s.size() != 38 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    return false;
  // Parsed into a local, so the caller's guid stays unchanged when a later group is bad.
  TGUID g;
  std::uint32_t v;
  if (!HexValue(s, 1, 8, v)) return false;
  g.D1 = v;
  if (!HexValue(s, 10, 4, v)) return false;
  g.D2 = static_cast<Word>(v);
  if (!HexValue(s, 15, 4, v)) return false;
  g.D3 = static_cast<Word>(v);
  for (int i = 0; i < 8; ++i) {
    if (!HexValue(s, i < 2 ? 20 + 2 * i : 25 + 2 * (i - 2), 2, v)) return false;
    g.D4[i] = static_cast<Byte>(v);
  }
  guid = g;
  return true;
}

TGUID StringToGUID(std::string_view s) {
  TGUID g;
  if (!TryStringToGUID(s, g)) throw EConvertError(Format("'%s' ist kein gültiger GUID-Wert"_a, {s}));
  return g;
}

bool IsEqualGUID(const TGUID& a, const TGUID& b) { return a == b; }

}  // namespace qz
