// A data object that offers fixed bytes per (format, index), as global memory or as a stream, and records
// what targets set into it.
#pragma once

#include "platform/gui/Ole.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz::ddtest {

class FakeEnum final : public IEnumFORMATETC {
 public:
  explicit FakeEnum(std::vector<FORMATETC> f) : formats_(std::move(f)) {}
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override {
    ULONG n = 0;
    for (; n < count && at_ < formats_.size(); ++n) out[n] = formats_[at_++];
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    at_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }

 private:
  std::vector<FORMATETC> formats_;
  std::size_t at_ = 0;
  ULONG refs_ = 1;
};

enum class StreamFault { None, Stat, Read };

// A stream whose size lies: Stat reports `claimed` bytes, reads deliver only `bytes`; Stat or Read may fail.
class ShortStream final : public IStream {
 public:
  ShortStream(std::string bytes, std::uint64_t claimed, StreamFault fault = StreamFault::None)
      : bytes_(std::move(bytes)), claimed_(claimed), fault_(fault) {}
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (fault_ == StreamFault::Read) return E_FAIL;
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(size, bytes_.size() - pos_));
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(std::int64_t move, DWORD, std::uint64_t*) override {
    pos_ = static_cast<std::size_t>(move);
    return S_OK;
  }
  HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, std::uint64_t, std::uint64_t*, std::uint64_t*) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG* st, DWORD) override {
    if (fault_ == StreamFault::Stat) return E_FAIL;
    st->cbSize = claimed_;
    return S_OK;
  }

 private:
  std::string bytes_;
  std::uint64_t claimed_;
  StreamFault fault_;
  std::size_t pos_ = 0;
  ULONG refs_ = 1;
};

// A release owner that counts its releases.
class CountingOwner final : public IUnknown {
 public:
  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return ++releases, 1; }
  int releases = 0;
};

class FakeDataObject : public IDataObject {
 public:
  ~FakeDataObject() {
    for (HGLOBAL h : owned_) GlobalFree(h);
  }
  // Global memory handed out stays the owner's (released through it, freed with this object).
  IUnknown* releaseOwner = nullptr;
  // Global memory is handed out even when the request did not ask for it.
  bool anyMedium = false;
  // Bytes of a format (index -1: any request without an index) handed out as global memory.
  void Offer(UINT format, std::string bytes, LONG index = -1) { data_[{format, index}] = std::move(bytes); }
  // A stream (with a lying size) for a format and index.
  void OfferStream(UINT format, LONG index, std::string bytes, std::uint64_t claimed,
                   StreamFault fault = StreamFault::None) {
    streams_[{format, index}] = {std::move(bytes), claimed};
    faults_[{format, index}] = fault;
  }
  std::map<UINT, std::string> set;  // what SetData received

  HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
    *m = STGMEDIUM{};
    if (auto it = streams_.find({f->cfFormat, f->lindex}); it != streams_.end() && (f->tymed & TYMED_ISTREAM)) {
      m->tymed = TYMED_ISTREAM;
      m->pstm = new ShortStream(it->second.first, it->second.second, faults_[it->first]);
      return S_OK;
    }
    auto it = data_.find({f->cfFormat, f->lindex});
    if (it == data_.end()) it = data_.find({f->cfFormat, -1});
    if (it == data_.end() || !(anyMedium || (f->tymed & TYMED_HGLOBAL))) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, it->second.size());
    std::memcpy(GlobalLock(m->hGlobal), it->second.data(), it->second.size());
    GlobalUnlock(m->hGlobal);
    if ((m->pUnkForRelease = releaseOwner)) owned_.push_back(m->hGlobal);
    return S_OK;
  }
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(const FORMATETC* f) override {
    for (auto& [k, v] : data_)
      if (k.first == f->cfFormat && (f->tymed & TYMED_HGLOBAL)) return S_OK;
    for (auto& [k, v] : streams_)
      if (k.first == f->cfFormat && (f->tymed & TYMED_ISTREAM)) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(const FORMATETC* f, STGMEDIUM* m, BOOL release) override {
    if (m->tymed == TYMED_HGLOBAL) {
      set[f->cfFormat] = std::string(static_cast<const char*>(GlobalLock(m->hGlobal)), GlobalSize(m->hGlobal));
      GlobalUnlock(m->hGlobal);
    }
    if (release) ReleaseStgMedium(m);
    return S_OK;
  }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    std::vector<FORMATETC> f;
    for (auto& [k, v] : data_) f.push_back(FORMATETC{static_cast<CLIPFORMAT>(k.first), nullptr, 1, k.second, TYMED_HGLOBAL});
    for (auto& [k, v] : streams_)
      f.push_back(FORMATETC{static_cast<CLIPFORMAT>(k.first), nullptr, 1, k.second, TYMED_ISTREAM});
    *out = new FakeEnum(std::move(f));
    return S_OK;
  }

 private:
  std::vector<HGLOBAL> owned_;
  std::map<std::pair<UINT, LONG>, std::string> data_;
  std::map<std::pair<UINT, LONG>, std::pair<std::string, std::uint64_t>> streams_;
  std::map<std::pair<UINT, LONG>, StreamFault> faults_;
};

// A copy dragged onto the target at p, held there and dropped, as another program drops it: the effect answered.
inline DWORD DropCopyAt(IDropTarget* target, IDataObject* data, POINT p) {
  DWORD effect = DROPEFFECT_COPY;
  target->DragEnter(data, MK_LBUTTON, p, &effect);
  effect = DROPEFFECT_COPY;
  target->DragOver(MK_LBUTTON, p, &effect);
  effect = DROPEFFECT_COPY;
  target->Drop(data, MK_LBUTTON, p, &effect);
  return effect;
}

// The bytes a data object renders for a format (empty when it renders none).
inline std::string Rendered(IDataObject* data, UINT format, DWORD tymed = TYMED_HGLOBAL, LONG index = -1) {
  FORMATETC f{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, index, tymed};
  STGMEDIUM m;
  if (data->GetData(&f, &m) != S_OK) return {};
  std::string bytes;
  if (m.tymed == TYMED_HGLOBAL) {
    bytes.assign(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
    GlobalUnlock(m.hGlobal);
  } else if (m.tymed == TYMED_ISTREAM) {
    char buf[4096];
    ULONG n = 0;
    while (m.pstm->Read(buf, sizeof buf, &n) == S_OK || n) {
      bytes.append(buf, n);
      if (n < sizeof buf) break;
    }
  }
  ReleaseStgMedium(&m);
  return bytes;
}

inline std::string Wide(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s & 0xFF), out += static_cast<char>(*s >> 8);
  return out;
}

inline std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace qz::ddtest
