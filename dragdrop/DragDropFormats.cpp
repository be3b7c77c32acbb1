/*
 * Moves clipboard and drag-and-drop data between media (global memory or COM streams) and typed
 * values. On the way in, DoGetData finds the size, ReadMediumData gathers the bytes and the
 * format's own ReadData parses them. On the way out, DoSetData asks GetSize and has WriteData fill
 * a buffer of that size, which becomes a stream or a memory block. Data formats trade values with
 * the clipboard formats through Assign and AssignTo, chosen by run-time class. TFixedStreamAdapter
 * shows a program stream as an IStream and turns exceptions into HRESULTs.
 */
#include "dragdrop/DragDropFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz {

namespace {

// Upper bound of a transfer buffer, both in ReadStreamChunks and in CopyTo, so a stream that
// reports a huge size does not cost that much memory in advance.
constexpr std::size_t ChunkSize = 1048576;

// A zeroed moveable block filled by `write`; null when that fails.
template <class F>
HGLOBAL FilledBlock(std::size_t size, F write) {
  HGLOBAL h = GlobalAlloc(GHND, size);
  if (!h) return nullptr;
  // `write` is told the size asked for and not that of GlobalSize, which may be rounded up;
  // writers that demand an exact size would refuse the larger number.
  bool ok = write(static_cast<Byte*>(GlobalLock(h)), size);
  GlobalUnlock(h);
  // GlobalFree returns null when it succeeds, so h becomes the null that callers test for.
  if (!ok) h = GlobalFree(h);
  return h;
}

// Registered formats are numbered from 0xC000 to 0xFFFF, so the cast to Word loses nothing. A
// failed registration gives 0.
Word Registered(const char* name) { return static_cast<Word>(RegisterClipboardFormat(name)); }

}  // namespace

// ---- one block of bytes -----------------------------------------------------------------------------------

HRESULT ReadStreamChunks(IStream* stream, std::uint64_t size, const std::function<void(const Byte*, ULONG)>& take) {
  std::vector<Byte> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size, ChunkSize)));
  // The stream may arrive standing at its end. The result is not checked, so a stream that cannot
  // seek is read from where it stands.
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  for (std::uint64_t done = 0; done < size;) {
    ULONG n = 0;
    const auto want = static_cast<ULONG>(std::min<std::uint64_t>(size - done, ChunkSize));
    if (HRESULT hr = stream->Read(chunk.data(), want, &n); !Succeeded(hr)) return hr;
    // A successful read of nothing means the stream is shorter than `size`; without this exit the
    // loop would never end. The result is still S_OK, so a caller that cares has to count the
    // bytes it was given.
    if (n == 0) break;
    take(chunk.data(), n);
    done += n;
  }
  return S_OK;
}

bool TCustomSimpleClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  if (medium.tymed == TYMED_HGLOBAL) {
    std::size_t size = GlobalSize(medium.hGlobal);
    // An empty block counts as read: the result is true, ReadData is not called and the format
    // keeps the value it had.
    return size == 0 || ReadMediumData(medium, size);
  }
  if (medium.tymed == TYMED_ISTREAM) {
    STATSTG st;
    // Without STATFLAG_NONAME, Stat could allocate a name that would have to be freed here.
    if (!medium.pstm || medium.pstm->Stat(&st, STATFLAG_NONAME) != S_OK) return false;
    return st.cbSize == 0 || ReadMediumData(medium, static_cast<std::size_t>(st.cbSize));
  }
  return false;  // storages: no compound files exist, so none can be read
}

bool TCustomSimpleClipboardFormat::ReadMediumData(const STGMEDIUM& medium, std::size_t size) {
  if (size < 1) return false;
  if (medium.tymed == TYMED_HGLOBAL) {
    const Byte* p = static_cast<const Byte*>(GlobalLock(medium.hGlobal));
    bool ok = p && ReadData(p, size);
    GlobalUnlock(medium.hGlobal);
    return ok;
  }
  if (medium.tymed != TYMED_ISTREAM) return false;
  std::vector<Byte> bytes;  // only what was read
  bytes.reserve(1);         // a buffer even when nothing came
  if (!Succeeded(ReadStreamChunks(medium.pstm, size, [&](const Byte* p, ULONG n) { bytes.insert(bytes.end(), p, p + n); })))
    return false;
  // Passes on the number of bytes that came, not the size Stat promised: if 100 were announced and
  // 60 arrived, ReadData is told 60.
  return ReadData(bytes.data(), bytes.size());
}

bool TCustomSimpleClipboardFormat::ReadMediumInto(const STGMEDIUM& medium, std::size_t size, Byte* buffer) {
  if (!buffer || size < 1) return false;
  if (medium.tymed == TYMED_HGLOBAL) {
    if (GlobalSize(medium.hGlobal) < size) return false;
    std::memcpy(buffer, GlobalLock(medium.hGlobal), size);
    GlobalUnlock(medium.hGlobal);
    return true;
  }
  if (medium.tymed != TYMED_ISTREAM) return false;
  medium.pstm->Seek(0, STREAM_SEEK_SET, nullptr);
  std::size_t done = 0;
  while (done < size) {
    ULONG n = 0;
    if (!Succeeded(medium.pstm->Read(buffer + done, static_cast<ULONG>(size - done), &n)) || n == 0) break;
    done += n;
  }
  return true;
}

bool TCustomSimpleClipboardFormat::DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) {
  std::size_t size = GetSize();
  if (size == 0) return false;
  auto write = [this](Byte* p, std::size_t n) { return WriteData(p, n); };
  // A stream is tried first and memory second, and each needs the consent of both the request and
  // this format. A request with all bits set would pass the stream test as well, so it is taken
  // out here and goes to the memory block. If WriteData refuses, the unique_ptr frees the stream
  // and control falls through to the block.
  if (formatEtc.tymed != 0xFFFFFFFF && (formatEtc.tymed & TYMED_ISTREAM) && (FormatEtc().tymed & TYMED_ISTREAM)) {
    auto bytes = std::make_unique<TMemoryStream>();
    bytes->SetSize(static_cast<Int64>(size));
    if (write(static_cast<Byte*>(bytes->Memory()), size)) {
      bytes->Seek(Int64{0}, soEnd);  // the adapter still reads from the start for a reader that never seeks
      medium.tymed = TYMED_ISTREAM;
      medium.pstm = new TFixedStreamAdapter(bytes.release());
      return true;
    }
  }
  if ((formatEtc.tymed & TYMED_HGLOBAL) && (FormatEtc().tymed & TYMED_HGLOBAL)) {
    if (HGLOBAL h = FilledBlock(size, write)) {
      medium.tymed = TYMED_HGLOBAL;
      medium.hGlobal = h;
      return true;
    }
  }
  return false;
}

bool TCustomAnsiStringClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  data_.assign(reinterpret_cast<const char*>(buffer), size);
  // Cuts at the first zero, so "ab", a zero and padding become "ab". A block without a zero is
  // left whole, because c_str() adds a terminator of its own for strlen to stop at.
  if (trimZeroes_) data_.resize(std::strlen(data_.c_str()));
  return true;
}

bool TCustomAnsiStringClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  // One byte more than the text is allowed, for the terminator that c_str() supplies: "abc" can
  // fill 4 bytes, while a fifth would be read from beyond the string.
  if (size > data_.size() + 1) return false;
  std::memcpy(buffer, data_.c_str(), size);
  return true;
}

bool TCustomStringListClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(buffer);
  // Stops at the first zero or at the end of the block, so neither padding nor a lacking
  // terminator does harm.
  lines_.SetText(std::string_view(p, std::find(p, p + size, '\0') - p));
  return true;
}

bool TCustomStringListClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  AnsiString text = lines_.Text();
  if (size != text.size() + 1) return false;
  std::memcpy(buffer, text.c_str(), size);
  return true;
}

bool TCustomDWORDClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  // Longer blocks are accepted, since GlobalSize may report more than the 4 bytes that were asked
  // for.
  if (size < 4) return false;
  std::memcpy(&value_, buffer, 4);
  return true;
}

bool TCustomDWORDClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  if (size != 4) return false;
  std::memcpy(buffer, &value_, 4);
  return true;
}

Word TPreferredDropEffectClipboardFormat::GetClipboardFormat() {
  // The static registers the name once, on the first call, and later calls return the kept number.
  // The five functions below work the same way.
  static const Word f = Registered("Preferred DropEffect");
  return f;
}
Word TPerformedDropEffectClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("Performed DropEffect");
  return f;
}
Word TLogicalPerformedDropEffectClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("Logical Performed DropEffect");
  return f;
}
Word TPasteSucceededClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("Paste Succeeded");
  return f;
}
Word TInShellDragLoopClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("InShellDragLoop");
  return f;
}
Word TTargetCLSIDClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("TargetCLSID");
  return f;
}

bool TTargetCLSIDClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  if (size != 16) return false;
  std::memcpy(&clsid_, buffer, 16);
  return true;
}

bool TTargetCLSIDClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  if (size != 16) return false;
  std::memcpy(buffer, &clsid_, 16);
  return true;
}

// ---- feedback ---------------------------------------------------------------------------------------------

void TFeedbackDataFormat::RegisterDataConversions() {
  for (TClass c : {TPreferredDropEffectClipboardFormat::StaticClass(), TPerformedDropEffectClipboardFormat::StaticClass(),
                   TPasteSucceededClipboardFormat::StaticClass(), TInShellDragLoopClipboardFormat::StaticClass(),
                   TTargetCLSIDClipboardFormat::StaticClass(),
                   TLogicalPerformedDropEffectClipboardFormat::StaticClass()})
    RegisterCompatibleFormat(StaticClass(), c, 0, {cvTarget, cvSource});
}

bool TFeedbackDataFormat::Assign(TClipboardFormat* format) {
  // A lambda, so that the cast happens after a branch has settled the class; the class id is no
  // DWORD and has its own cast. The drag loop value needs a separate known flag because 0 is a
  // valid answer for it.
  auto value = [&] { return static_cast<TCustomDWORDClipboardFormat*>(format)->Value(); };
  if (format->Is<TPreferredDropEffectClipboardFormat>()) preferred_ = value();
  else if (format->Is<TPerformedDropEffectClipboardFormat>()) performed_ = value();
  else if (format->Is<TLogicalPerformedDropEffectClipboardFormat>()) logicalPerformed_ = value();
  else if (format->Is<TPasteSucceededClipboardFormat>()) pasteSucceeded_ = value();
  else if (format->Is<TTargetCLSIDClipboardFormat>()) targetClassId_ = static_cast<TTargetCLSIDClipboardFormat*>(format)->Clsid();
  else if (format->Is<TInShellDragLoopClipboardFormat>()) inShellDragLoop_ = value() != 0, inShellDragLoopKnown_ = true;
  else return TCustomDataFormat::Assign(format);
  return true;
}

bool TFeedbackDataFormat::AssignTo(TClipboardFormat* format) {
  auto set = [&](DWORD v) { static_cast<TCustomDWORDClipboardFormat*>(format)->SetValue(v); };
  if (format->Is<TPreferredDropEffectClipboardFormat>()) set(preferred_);
  else if (format->Is<TPerformedDropEffectClipboardFormat>()) set(performed_);
  else if (format->Is<TLogicalPerformedDropEffectClipboardFormat>()) set(logicalPerformed_);
  else if (format->Is<TPasteSucceededClipboardFormat>()) set(pasteSucceeded_);
  else if (format->Is<TTargetCLSIDClipboardFormat>()) static_cast<TTargetCLSIDClipboardFormat*>(format)->SetClsid(targetClassId_);
  else if (format->Is<TInShellDragLoopClipboardFormat>()) set(inShellDragLoop_ ? 1 : 0);
  else return TCustomDataFormat::AssignTo(format);
  return true;
}

void TFeedbackDataFormat::Clear() {
  Changing();
  preferred_ = performed_ = 0;
  inShellDragLoop_ = inShellDragLoopKnown_ = false;
}

bool TFeedbackDataFormat::HasData() {
  // One value is enough here, while NeedsData() holds until all four are there. With just a
  // preferred effect set, both return true, so the two are not opposites. An effect of 0 counts as
  // absent.
  return preferred_ || performed_ || pasteSucceeded_ || inShellDragLoopKnown_;
}

bool TFeedbackDataFormat::NeedsData() {
  return !(preferred_ && performed_ && pasteSucceeded_ && inShellDragLoopKnown_);
}

void TFeedbackDataFormat::SetPreferredDropEffect(DWORD value) {
  Changing();
  preferred_ = value;
}

void TFeedbackDataFormat::SetPerformedDropEffect(DWORD value) {
  Changing();
  performed_ = value;
}

void TFeedbackDataFormat::SetInShellDragLoop(bool value) {
  Changing();
  inShellDragLoop_ = value;
}

// ---- generic ----------------------------------------------------------------------------------------------

void TGenericClipboardFormat::SetFormatName(const AnsiString& name) {
  name_ = name;
  if (!name.empty()) SetFormatNumber(Registered(name.c_str()));
}

Word TGenericClipboardFormat::GetClipboardFormat() {
  // A number of 0 means none is set yet, so the kept name is registered on demand. With neither
  // name nor number the result is 0.
  if (!formatEtc_.cfFormat && !name_.empty()) SetFormatNumber(Registered(name_.c_str()));
  return formatEtc_.cfFormat;
}

bool TGenericClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* g = dynamic_cast<TGenericDataFormat*>(format)) {
    data_ = g->Data();
    return true;
  }
  return TCustomAnsiStringClipboardFormat::Assign(format);
}

bool TGenericClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* g = dynamic_cast<TGenericDataFormat*>(format)) {
    g->SetData(data_);
    return true;
  }
  return TCustomAnsiStringClipboardFormat::AssignTo(format);
}

void TGenericDataFormat::AddFormat(const AnsiString& name) {
  auto* f = new TGenericClipboardFormat;
  f->SetFormatName(name);
  CompatibleFormats().Add(f);
}

void TGenericDataFormat::SetData(const AnsiString& data) {
  Changing();
  data_ = data;
}

void TGenericDataFormat::SetDataBuffer(const void* buffer, std::size_t size) {
  Changing();
  data_.assign(static_cast<const char*>(buffer), size);
}

std::size_t TGenericDataFormat::GetDataBuffer(void* buffer, std::size_t size) const {
  // Copies what fits and adds no terminator: of 10 bytes held, a buffer of 4 gets 4 and a buffer
  // of 16 gets 10. The caller learns the length from the result.
  std::size_t n = std::min(size, data_.size());
  std::memcpy(buffer, data_.data(), n);
  return n;
}

void TGenericDataFormat::Clear() {
  Changing();
  data_.clear();
}

// ---- streams --------------------------------------------------------------------------------------------

void TStreamList::Changing() {
  if (OnChanging) OnChanging(nullptr);
}

int TStreamList::Add(TStream* stream, const AnsiString& name) {
  Changing();
  items_.emplace_back(name, std::unique_ptr<TStream>(stream));
  return Count() - 1;
}

void TStreamList::Assign(TStreamList& other) {
  Clear();
  // The streams change owner and `other` ends up empty. It must be a different list, because
  // Clear() has already destroyed the streams of this one.
  items_ = std::move(other.items_);
  other.items_.clear();
}

void TStreamList::Clear() {
  Changing();
  items_.clear();
}

TDataStreamDataFormat::TDataStreamDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  streams_.OnChanging = [this](TObject*) { Changing(); };
}

void TDataStreamDataFormat::Clear() {
  // Changing() runs twice in this method, here and again from streams_.Clear() through the hook
  // set in the constructor, so it has to bear repetition.
  Changing();
  streams_.Clear();
}

namespace {

// Unit start-up: the stream data format and the feedback formats' conversions.
[[maybe_unused]] const bool started = (RegisterDataFormatClass(TDataStreamDataFormat::StaticClass(), nullptr),
                                       RegisterDataFormatClass(TFeedbackDataFormat::StaticClass(),
                                                               &TFeedbackDataFormat::RegisterDataConversions),
                                       true);

}  // namespace

// ---- the stream adapter ---------------------------------------------------------------------------------

HRESULT TFixedStreamAdapter::Read(void* buffer, ULONG size, ULONG* read) {
  try {
    if (!positioned_) Seek(0, STREAM_SEEK_SET, nullptr);  // once: the first read starts at the start
    // Integer is signed, so a request above 0x7FFFFFFF would turn negative. It is cut down
    // instead, and the caller sees the smaller count in `read`.
    const Integer n = stream_->Read(buffer, static_cast<Integer>(std::min<ULONG>(size, 0x7FFFFFFF)));
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFixedStreamAdapter::Write(const void* buffer, ULONG size, ULONG* written) {
  try {
    const Integer n = stream_->Write(buffer, static_cast<Integer>(std::min<ULONG>(size, 0x7FFFFFFF)));
    if (written) *written = static_cast<ULONG>(n);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFixedStreamAdapter::Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) {
  if (origin > STREAM_SEEK_END) return E_INVALIDARG;
  try {
    // Set before the move, so that the first Read respects a position the caller has chosen
    // instead of going back to the start.
    positioned_ = true;
    const Int64 at = stream_->Seek(Int64{move}, static_cast<TSeekOrigin>(origin));
    if (newPosition) *newPosition = static_cast<std::uint64_t>(at);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFixedStreamAdapter::SetSize(std::uint64_t size) {
  try {
    stream_->SetSize(static_cast<Int64>(size));
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TFixedStreamAdapter::CopyTo(IStream* destination, std::uint64_t count, std::uint64_t* read,
                                    std::uint64_t* written) {
  try {
    std::uint64_t totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    if (count == static_cast<std::uint64_t>(-1)) {  // everything
      // A stream filled by DoSetData stands at its end, where "everything" would mean nothing.
      // With 100 bytes, position 100 goes back to 0 and copies 100, while position 40 stays and
      // copies the remaining 60.
      if (stream_->Position() == stream_->Size()) stream_->SetPosition(0);
      count = static_cast<std::uint64_t>(stream_->Size() - stream_->Position());
    }
    std::vector<Byte> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, ChunkSize)));
    while (count > 0) {
      const auto want = static_cast<Integer>(std::min<std::uint64_t>(count, buffer.size()));
      const Integer n = stream_->Read(buffer.data(), want);
      if (n <= 0) break;
      ULONG done = 0;
      hr = destination->Write(buffer.data(), static_cast<ULONG>(n), &done);
      // The source has already moved past these bytes, so a short write that reports success would
      // lose the rest unnoticed. The totals are still updated before the loop ends, so the caller
      // learns how far the copy got.
      if (Succeeded(hr) && done < static_cast<ULONG>(n)) hr = E_FAIL;
      totalRead += static_cast<std::uint64_t>(n);
      totalWritten += done;
      if (!Succeeded(hr)) break;
      count -= done;
    }
    if (read) *read = totalRead;
    if (written) *written = totalWritten;
    return hr;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TFixedStreamAdapter::Stat(STATSTG* stat, DWORD) {
  if (!stat) return E_INVALIDARG;
  try {
    *stat = STATSTG{};
    // The size is the one field filled in, and it is what DoGetData needs. The name stays null
    // whatever flag is passed, so the caller has nothing to free.
    stat->cbSize = static_cast<std::uint64_t>(stream_->Size());
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace qz
