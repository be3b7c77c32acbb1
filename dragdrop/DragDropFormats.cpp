#include "dragdrop/DragDropFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qz {

namespace {

constexpr std::size_t ChunkSize = 1048576;

// A zeroed moveable block filled by `write`; null when that fails.
template <class F>
HGLOBAL FilledBlock(std::size_t size, F write) {
  HGLOBAL h = GlobalAlloc(GHND, size);
  if (!h) return nullptr;
  bool ok = write(static_cast<Byte*>(GlobalLock(h)), size);
  GlobalUnlock(h);
  if (!ok) h = GlobalFree(h);
  return h;
}

Word Registered(const char* name) { return static_cast<Word>(RegisterClipboardFormat(name)); }

}  // namespace

// ---- one block of bytes -----------------------------------------------------------------------------------

bool TCustomSimpleClipboardFormat::DoGetData(IDataObject*, const STGMEDIUM& medium) {
  if (medium.tymed == TYMED_HGLOBAL) {
    std::size_t size = GlobalSize(medium.hGlobal);
    return size == 0 || ReadMediumData(medium, size);
  }
  if (medium.tymed == TYMED_ISTREAM) {
    STATSTG st;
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
  std::vector<Byte> buffer(size);
  medium.pstm->Seek(0, STREAM_SEEK_SET, nullptr);
  std::size_t done = 0;
  while (done < size) {
    ULONG n = 0;
    ULONG want = static_cast<ULONG>(std::min(ChunkSize, size - done));
    if (!Succeeded(medium.pstm->Read(buffer.data() + done, want, &n))) return false;
    if (n == 0) break;
    done += n;
  }
  return ReadData(buffer.data(), done);  // only what was read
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
  if (formatEtc.tymed != 0xFFFFFFFF && (formatEtc.tymed & TYMED_ISTREAM) && (FormatEtc().tymed & TYMED_ISTREAM)) {
    HGLOBAL h = FilledBlock(size, write);
    IStream* stream = nullptr;
    if (h && CreateStreamOnHGlobal(h, TRUE, &stream) == S_OK) {
      medium.tymed = TYMED_ISTREAM;
      medium.pstm = stream;  // at its start: a reader that never seeks reads every byte
      return true;
    }
    GlobalFree(h);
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
  if (trimZeroes_) data_.resize(std::strlen(data_.c_str()));
  return true;
}

bool TCustomAnsiStringClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  if (size > data_.size() + 1) return false;
  std::memcpy(buffer, data_.c_str(), size);
  return true;
}

bool TCustomStringListClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(buffer);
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
  Changing();
  streams_.Clear();
}

void RegisterFeedbackFormats() {
  static const bool once = (RegisterDataFormatClass(TDataStreamDataFormat::StaticClass(), nullptr),
                            RegisterDataFormatClass(TFeedbackDataFormat::StaticClass(),
                                                    &TFeedbackDataFormat::RegisterDataConversions),
                            true);
  (void)once;
}

}  // namespace qz
