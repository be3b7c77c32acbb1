/*
 * Converts between file names and shell item lists, and reads and writes the block that carries
 * them on the clipboard. List 0 is the parent folder and the lists after it are items relative to
 * it; the name view, the block layout and the conversions rely on that order. File names pass
 * through FilenamesToPidls, which parses them with the desktop folder and splits off the shared
 * parent. The way back joins the parent with one item and asks the shell for the path.
 */
#include "dragdrop/DragDropPIDL.h"

#include "platform/rtl/Format.h"

#include <cstring>

namespace qz {

namespace {

// The size of the list at p within `available` bytes, terminator included; 0 when it does not end there.
std::size_t ListSize(const Byte* p, std::size_t available) {
  std::size_t at = 0;
  while (at + 2 <= available) {
    // An entry's count includes its own two bytes. The bytes 04 00 AA BB 00 00 give one entry of
    // 4, then the terminator at 4, so the size is 6. A count of 1 is refused as it cannot cover
    // itself, and a count leading past the end leaves the loop with 0.
    Word count = static_cast<Word>(p[at] | (p[at + 1] << 8));
    if (count == 0) return at + 2;
    if (count < 2) return 0;
    at += count;
  }
  return 0;
}

// Owns a list allocated by the shell and frees it on leaving the scope; CoTaskMemFree accepts
// null. Do not copy it, or the list would be freed twice.
struct Pidl {
  Byte* p = nullptr;
  ~Pidl() { CoTaskMemFree(p); }
};

std::string ParseToBytes(IShellFolder* desktop, const WideString& path, bool& ok) {
  Pidl pidl;
  ok = desktop->ParseDisplayName(nullptr, nullptr, path.c_str(), nullptr, &pidl.p, nullptr) == S_OK;
  // The bytes are copied into the string before pidl is destroyed. ILGetSize counts the
  // terminator, so the string is a complete list.
  return ok ? std::string(reinterpret_cast<const char*>(pidl.p), ILGetSize(pidl.p)) : std::string();
}

// The list of the folder all names share.
std::string CommonParent(IShellFolder* desktop, const TUnicodeStrings& names) {
  std::string common;
  std::size_t length = 0;
  for (int i = 0; i < names.Count(); ++i) {
    WideString name = AnsiToWide(WideToAnsi(names.Get(i)));
    // The folder keeps its slash. In a name without one, npos + 1 wraps to 0 and the folder is
    // empty.
    WideString folder = name.substr(0, name.rfind(u'/') + 1);
    bool ok = false;
    std::string list = ParseToBytes(desktop, folder, ok);
    if (!ok) throw Exception(Format("Invalid filename: %s", {WideToAnsi(folder)}));
    if (i == 0) {
      common = list;
      // The length leaves out the two bytes of the terminator, so that items alone are compared.
      length = list.size() - 2;
      continue;
    }
    std::size_t shared = 0;
    while (shared < length && shared + 2 <= list.size()) {
      Word a = static_cast<Word>(static_cast<Byte>(common[shared]) | (static_cast<Byte>(common[shared + 1]) << 8));
      // Whole entries are compared, not single bytes, because a cut inside an entry would leave a
      // broken list.
      if (a == 0 || common.compare(shared, a, list, shared, a) != 0) break;
      shared += a;
    }
    if (shared < length) {
      length = shared;
      // The shortened list needs a new terminator, since the old one was cut off with the tail.
      common = common.substr(0, shared) + std::string(2, '\0');
    }
    // Nothing is shared any more, so the parent is the desktop itself and the remaining folders
    // need no parsing.
    if (length == 0) break;
  }
  return common;
}

}  // namespace

// Null is ignored and reports no change.
void TPIDLList::Add(const Byte* pidl) {
  if (!pidl) return;
  lists_.emplace_back(reinterpret_cast<const char*>(pidl), ILGetSize(pidl));
  Changed();
}

void TPIDLList::AddBytes(const std::string& bytes) {
  lists_.push_back(bytes);
  Changed();
}

// Copies the lists but not OnChange, so the handler stays with the list it was set on.
void TPIDLList::Assign(const TPIDLList& other) {
  lists_ = other.lists_;
  Changed();
}

void TPIDLList::Clear() {
  lists_.clear();
  Changed();
}

bool FilenamesToPidls(const TUnicodeStrings& names, TPIDLList& lists) {
  // The lists are emptied before the names are read, so names must not be a view of the same
  // lists. It also leaves them empty when CommonParent throws.
  lists.Clear();
  if (names.Count() == 0) return false;
  IShellFolder* desktop = nullptr;
  if (SHGetDesktopFolder(&desktop) != S_OK) throw Exception("Failed to get interface to Desktop");
  std::string parent = CommonParent(desktop, names);
  lists.AddBytes(parent);
  for (int i = 0; i < names.Count(); ++i) {
    bool ok = false;
    std::string full = ParseToBytes(desktop, names.Get(i), ok);
    if (!ok) {
      lists.Clear();
      return false;
    }
    // Skips the parent's entries and keeps the terminator: with a parent of 22 bytes and a full
    // list of 36, the 16 bytes from position 20 remain.
    lists.AddBytes(full.substr(parent.size() - 2));
  }
  return true;
}

void TPIDLsToFilenamesStrings::Assign(TPersistent* source) {
  if (auto* u = dynamic_cast<TUnicodeStrings*>(source)) {
    FilenamesToPidls(*u, *lists_);
  } else if (auto* s = dynamic_cast<TStrings*>(source)) {
    TUnicodeStringsAdapter names(s);
    FilenamesToPidls(names, *lists_);
  } else {
    TUnicodeStrings::Assign(source);
  }
}

WideString TPIDLsToFilenamesStrings::Get(int index) const {
  if (index < 0 || index >= Count()) throw Exception("Filename index out of range");
  const std::string& parent = lists_->Bytes(0);
  // Drops the parent's terminator so that the item follows directly, and its own terminator ends
  // the joined list. The item is at index + 1 because list 0 is the parent.
  std::string full = parent.substr(0, parent.size() - 2) + lists_->Bytes(index + 1);
  char16_t path[260];
  return SHGetPathFromIDListW(reinterpret_cast<const Byte*>(full.data()), path) ? WideString(path) : WideString();
}

Word TPIDLClipboardFormat::GetClipboardFormat() {
  static const Word f = static_cast<Word>(RegisterClipboardFormat("Shell IDList Array"));
  return f;
}

std::size_t TPIDLClipboardFormat::GetSize() {
  // One DWORD for the count and one offset for each list, the parent included. A parent of 22
  // bytes and one item of 16 need 4 * 3 + 38 = 50 bytes.
  std::size_t size = 4 * (static_cast<std::size_t>(pidls_.Count()) + 1);
  for (int i = 0; i < pidls_.Count(); ++i) size += pidls_.Bytes(i).size();
  return size;
}

bool TPIDLClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  pidls_.Clear();
  if (size < 8) return false;
  DWORD n = 0;
  std::memcpy(&n, buffer, 4);
  // Computed in 64 bits, because a huge count would wrap in 32 bits and pass the test.
  if ((static_cast<std::uint64_t>(n) + 2) * 4 > size) return false;  // the offsets must be there
  std::vector<std::string> lists;
  for (DWORD i = 0; i <= n; ++i) {
    DWORD offset = 0;
    std::memcpy(&offset, buffer + 4 + 4 * i, 4);
    std::size_t length = offset < size ? ListSize(buffer + offset, size - offset) : 0;
    if (!length) return false;  // an offset past the end or a list that does not end in the data
    lists.emplace_back(reinterpret_cast<const char*>(buffer + offset), length);
  }
  // Stored after the whole block has been checked, so a bad list leaves pidls_ empty and not half
  // filled.
  for (const std::string& l : lists) pidls_.AddBytes(l);
  return n > 0;
}

bool TPIDLClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  if (size < GetSize()) return false;
  // The count in the block leaves out the parent, although the parent has an offset. In the
  // 50-byte example the count is 1 and the offsets are 12 and 34.
  DWORD n = static_cast<DWORD>(pidls_.Count() - 1);
  std::memcpy(buffer, &n, 4);
  DWORD offset = static_cast<DWORD>(4 * (pidls_.Count() + 1));
  for (int i = 0; i < pidls_.Count(); ++i) {
    std::memcpy(buffer + 4 + 4 * i, &offset, 4);
    std::memcpy(buffer + offset, pidls_.Bytes(i).data(), pidls_.Bytes(i).size());
    offset += static_cast<DWORD>(pidls_.Bytes(i).size());
  }
  return true;
}

bool TPIDLClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    // names_ is a view of pidls_, so assigning file names to it parses them and fills the item
    // lists.
    names_.Assign(f->Files());
    return true;
  }
  return TCustomSimpleClipboardFormat::Assign(format);
}

bool TPIDLClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    f->Files()->Assign(&names_);
    return true;
  }
  return TCustomSimpleClipboardFormat::AssignTo(format);
}

TPIDLDataFormat::TPIDLDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  // Changes made through Pidls() or Filenames() are reported as well. One conversion reports
  // several times: three names cause one clear and four additions.
  pidls_.OnChange = [this] { Changing(); };
}

void TPIDLDataFormat::RegisterDataConversions() {
  RegisterCompatibleFormat(StaticClass(), TPIDLClipboardFormat::StaticClass(), 0, {cvTarget, cvSource});
  RegisterCompatibleFormat(StaticClass(), TFileClipboardFormat::StaticClass(), 1, {cvTarget, cvSource});
}

bool TPIDLDataFormat::Assign(TClipboardFormat* format) {
  if (auto* p = dynamic_cast<TPIDLClipboardFormat*>(format)) {
    pidls_.Assign(*p->Pidls());
    return true;
  }
  if (auto* f = dynamic_cast<TFileClipboardFormat*>(format)) return FilenamesToPidls(*f->Files(), pidls_);
  return TCustomDataFormat::Assign(format);
}

bool TPIDLDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* p = dynamic_cast<TPIDLClipboardFormat*>(format)) {
    p->Pidls()->Assign(pidls_);
    return true;
  }
  if (auto* f = dynamic_cast<TFileClipboardFormat*>(format)) {
    f->Files()->Assign(&names_);
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

void RegisterPidlFormats() {
  RegisterDataFormatClass(TPIDLDataFormat::StaticClass(), &TPIDLDataFormat::RegisterDataConversions);
  // Lets the file data format take part in item list transfers too, although it is declared
  // elsewhere.
  TCustomDataFormat::RegisterCompatibleFormat(TFileDataFormat::StaticClass(), TPIDLClipboardFormat::StaticClass(), 1,
                                              {cvTarget, cvSource});
}

}  // namespace qz
