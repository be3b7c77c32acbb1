/*
 * Moves file names, file name maps and virtual files between OLE data objects and the data formats
 * the application reads. Each clipboard format turns one memory layout into a list of names or
 * descriptors and back, and Assign and AssignTo copy that content to or from a data format. Names
 * are kept as UTF-16 in string lists whose OnChanging event tells the owning data format before
 * its content changes. Virtual files come in two parts, descriptors with the names and contents
 * fetched by index, so their data format is complete once both are there. The static initializer
 * at the end enters the classes into the conversion registry, which must happen before such a data
 * format looks up its compatible formats.
 */
#include "dragdrop/DragDropFile.h"

#include "dragdrop/DragDropPIDL.h"

#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/TryFinally.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qz {

namespace {

// Windows gives the same number for the same name in every process, so source and target agree on
// it. The callers keep the result in a function static and so register once.
Word Registered(const char* name) { return static_cast<Word>(RegisterClipboardFormat(name)); }

WideString ToWide(const AnsiString& s) { return AnsiToWide(s); }
AnsiString ToAnsi(const WideString& s) { return WideToAnsi(s); }

// Zero-ended names into the list: each bounded by the data (an unterminated last name ends at the end).
bool ReadNames(TUnicodeStrings& list, const Byte* p, std::size_t size, bool wide) {
  // Names are appended to what the list already holds, so a caller that wants a fresh list clears
  // it first. An empty name ends the list, and the result is false when no name was found.
  bool any = false;
  std::size_t at = 0;
  if (wide) {
    // Halving drops an odd last byte, so both bytes of each character lie inside the data: 7 bytes
    // give 3 characters.
    std::size_t chars = size / 2;
    while (at < chars) {
      std::size_t end = at;
      auto unit = [&](std::size_t i) { return static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8)); };
      while (end < chars && unit(end)) ++end;
      if (end == at) break;
      WideString name(end - at, u'\0');
      for (std::size_t i = at; i < end; ++i) name[i - at] = unit(i);
      list.Add(name);
      any = true;
      at = end + 1;
    }
  } else {
    const char* c = reinterpret_cast<const char*>(p);
    while (at < size && c[at]) {
      std::size_t end = std::find(c + at, c + size, '\0') - c;
      list.Add(ToWide(AnsiString(c + at, end - at)));
      any = true;
      // After an unterminated last name this is size + 1, which still ends the loop.
      at = end + 1;
    }
  }
  return any;
}

// The names into a zeroed buffer of n bytes, one byte always left for the final zero.
bool WriteNames(const TUnicodeStrings& list, Byte* p, std::size_t n, bool wide) {
  // Without this test n - 1 would wrap around to a huge space.
  if (n == 0) return false;
  // For "ab" and "c" as ANSI in 6 bytes, space is 5: "ab" and its zero move at to 3, "c" and its
  // zero to 5, and the loop ends with byte 5 still zero as the end of the list. A name that does
  // not fit is cut, and the names after it are left out.
  std::size_t at = 0, space = n - 1;
  bool any = false;
  for (int i = 0; i < list.Count() && at < space; ++i) {
    WideString name = list.Get(i);
    if (wide) {
      // Asking for two free bytes keeps a character from being split at the end of the buffer.
      for (std::size_t k = 0; k < name.size() && at + 2 <= space; ++k, at += 2) {
        p[at] = static_cast<Byte>(name[k] & 0xFF);
        p[at + 1] = static_cast<Byte>(name[k] >> 8);
      }
      at += 2;  // the zero character (the buffer is zeroed)
    } else {
      AnsiString a = ToAnsi(name);
      std::size_t k = std::min(a.size(), space - at);
      std::memcpy(p + at, a.data(), k);
      // This can pass space by one after a cut name; the loop condition then stops before space -
      // at could wrap.
      at += k + 1;
    }
    any = true;
  }
  return any;
}

}  // namespace

// ---- Unicode string lists ---------------------------------------------------------------------------------

void TUnicodeStrings::Check(int index, int limit) const {
  // The limit is exclusive: access passes the count, while insertion passes count + 1 so that the
  // position just behind the last item is accepted.
  if (index < 0 || index >= limit)
    throw Exception(Format("Der Index der Liste überschreitet das Maximum (%d)"_a, {index}));
}

// Takes the names from another Unicode list or, converted to UTF-16, from an ANSI string list;
// other sources go to the base class. The whole refill sits in one update, so listeners get one
// OnChanging and one OnChange instead of a pair for each name.
void TUnicodeStrings::Assign(TPersistent* source) {
  auto fill = [&](int count, auto get) {
    BeginUpdate();
    Clear();
    SetCapacity(count);
    for (int i = 0; i < count; ++i) Add(get(i));
    EndUpdate();
  };
  if (auto* u = dynamic_cast<TUnicodeStrings*>(source)) {
    if (u == this) return;
    // The names are copied before fill clears this list, because a different source object may
    // still read the same storage, as two adapters on one string list do.
    std::vector<WideString> copy;
    for (int i = 0; i < u->Count(); ++i) copy.push_back(u->Get(i));
    fill(static_cast<int>(copy.size()), [&](int i) { return copy[static_cast<std::size_t>(i)]; });
  } else if (auto* s = dynamic_cast<TStrings*>(source)) {
    fill(s->Count(), [&](int i) { return ToWide(s->Strings(i)); });
  } else {
    TPersistent::Assign(source);
  }
}

// The opposite direction, for an ANSI string list as destination. It is needed where the receiver
// is a TStrings, which the Unicode Assign cannot fill.
void TUnicodeStrings::AssignTo(TPersistent* dest) {
  auto* s = dynamic_cast<TStrings*>(dest);
  if (!s) return TPersistent::AssignTo(dest);
  s->BeginUpdate();
  s->Clear();
  s->SetCapacity(Count());
  for (int i = 0; i < Count(); ++i) s->Add(ToAnsi(Get(i)));
  s->EndUpdate();
}

// Silent inside an update; EndUpdate reports once for the whole group.
void TUnicodeStrings::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TUnicodeStrings::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

// Insert at the count is an append, so a derived list needs to supply only Insert; the result is
// the new item's index.
int TUnicodeStrings::Add(const WideString& text) {
  int at = Count();
  Insert(at, text);
  return at;
}

// Searches from the end, so among duplicates the last one is found. The comparison is exact,
// including case.
int TUnicodeStrings::IndexOf(const WideString& text) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (Get(i) == text) return i;
  return -1;
}

// Both indexes are checked before the update starts, so a bad one raises with the list unchanged
// and no event sent.
void TUnicodeStrings::Exchange(int a, int b) {
  Check(a, Count());
  Check(b, Count());
  BeginUpdate();
  WideString t = Get(a);
  Put(a, Get(b));
  Put(b, t);
  EndUpdate();
}

// The target is the position in the finished list. Moving 0 to 2 in a, b, c first leaves b, c and
// then inserts at 2, giving b, c, a. A target below the old count is at most the new count after
// the deletion, so Insert accepts it.
void TUnicodeStrings::Move(int current, int target) {
  Check(current, Count());
  Check(target, Count());
  BeginUpdate();
  WideString t = Get(current);
  Delete(current);
  Insert(target, t);
  EndUpdate();
}

// Changing is called before the counter rises, since it reports only at zero. Updates nest: the
// outermost pair sends the events, and each call needs its EndUpdate.
void TUnicodeStrings::BeginUpdate() {
  if (updateCount_ == 0) Changing();
  ++updateCount_;
}

void TUnicodeStrings::EndUpdate() {
  if (--updateCount_ == 0) Changed();
}

// Line breaks stand between the items, with none after the last: "a" and "b" give a, CR LF, b.
WideString TUnicodeStrings::Text() const {
  WideString text;
  for (int i = 0; i < Count(); ++i) {
    if (i) text += u"\r\n";
    text += Get(i);
  }
  return text;
}

// The vector's size is the capacity and count_ the part in use. A request below count_ is raised
// to it, so items in use are not cut off.
void TUnicodeStringList::SetCapacity(int capacity) {
  items_.resize(static_cast<std::size_t>(std::max(capacity, count_)));
}

WideString TUnicodeStringList::Get(int index) const {
  Check(index, count_);
  return items_[static_cast<std::size_t>(index)];
}

// Changing comes before the write, so a listener can still read the old text; Changed follows when
// the new one is in place.
void TUnicodeStringList::Put(int index, const WideString& text) {
  Check(index, count_);
  Changing();
  items_[static_cast<std::size_t>(index)] = text;
  Changed();
}

// Accepts indexes from 0 to the count. The items from index on move up one slot to make room.
void TUnicodeStringList::Insert(int index, const WideString& text) {
  Check(index, count_ + 1);
  Changing();
  if (count_ == Capacity()) {
    int cap = Capacity();
    // Grows in steps of 4, then 16, then a quarter: from empty the capacities are 4, 8, 12, 28,
    // 44, 60, 76, 95.
    SetCapacity(cap + (cap < 9 ? 4 : cap <= 64 ? 16 : cap / 4));
  }
  // Taken after the growth, because resizing the vector can move its storage and make earlier
  // iterators invalid.
  auto first = items_.begin() + index;
  // Moves from the back, since the source and target ranges overlap by all but one slot.
  std::move_backward(first, items_.begin() + count_, items_.begin() + count_ + 1);
  *first = text;
  ++count_;
  Changed();
}

// Empties the texts but keeps the slots, so refilling the list needs no new growth. The events are
// sent even when the list was already empty.
void TUnicodeStringList::Clear() {
  Changing();
  for (WideString& s : items_) s.clear();
  count_ = 0;
  Changed();
}

void TUnicodeStringList::Delete(int index) {
  Check(index, count_);
  Changing();
  std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
  // The last slot is now outside the count; emptying it leaves no old text behind.
  items_[static_cast<std::size_t>(--count_)].clear();
  Changed();
}

// The adapter shows an ANSI string list as a Unicode one. It holds no texts itself: each access
// converts and goes straight to the wrapped list.
WideString TUnicodeStringsAdapter::Get(int index) const { return ToWide(strings_->Strings(index)); }
void TUnicodeStringsAdapter::Put(int index, const WideString& text) { strings_->SetStrings(index, ToAnsi(text)); }
void TUnicodeStringsAdapter::Insert(int index, const WideString& text) { strings_->Insert(index, ToAnsi(text)); }

// ---- CF_HDROP ---------------------------------------------------------------------------------------------

std::size_t TFileClipboardFormat::GetSize() {
  std::size_t chars = 0;
  for (int i = 0; i < files_.Count(); ++i) chars += files_.Get(i).size() + 1;
  return (wide_ ? chars * 2 : chars) + 22;
}

bool TFileClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  // Cleared first, so a failed read leaves no names from an earlier one.
  files_.Clear();
  if (size <= 20) return false;
  DWORD offset = 0, wide = 0;
  std::memcpy(&offset, buffer, 4);
  // The header's flag at byte 16 decides how the names are read, whatever wide_ says; wide_
  // matters for writing.
  std::memcpy(&wide, buffer + 16, 4);
  if (offset < 20 || offset >= size) return false;  // a lying header reads nothing
  return ReadNames(files_, buffer + offset, size - offset, wide != 0);
}

bool TFileClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  if (size <= 20) return false;
  // WriteNames stores no zeros of its own and relies on this fill for the terminators. The header
  // fields between the offset and the flag stay zero too.
  std::memset(buffer, 0, size);
  const DWORD offset = 20, wide = wide_ ? 0xFFFFFFFF : 0;
  std::memcpy(buffer, &offset, 4);
  std::memcpy(buffer + 16, &wide, 4);
  return WriteNames(files_, buffer + 20, size - 20, wide_);
}

// Here the clipboard format takes the data format's files; AssignTo hands them over.
// TFileDataFormat has the same pair seen from its side, so the copy works from either end.
bool TFileClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    files_.Assign(f->Files());
    return true;
  }
  return TCustomSimpleClipboardFormat::Assign(format);
}

bool TFileClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    f->Files()->Assign(&files_);
    return true;
  }
  return TCustomSimpleClipboardFormat::AssignTo(format);
}

Word TAnsiFilenameClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("FileName");
  return f;
}

void TAnsiFilenameClipboardFormat::RegisterConversions() {
  RegisterDataConversion(StaticClass(), TFileDataFormat::StaticClass(), 2, {cvTarget, cvSource});
}

// This format holds a single path, so just the first file is taken; an empty list yields false and
// leaves the text as it was.
bool TAnsiFilenameClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    if (f->Files()->Count() == 0) return false;
    SetText(ToAnsi(f->Files()->Get(0)));
    return true;
  }
  return TCustomAnsiTextClipboardFormat::Assign(format);
}

bool TAnsiFilenameClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    // The single path replaces the whole list.
    f->Files()->Clear();
    f->Files()->Add(ToWide(Text()));
    return true;
  }
  return TCustomAnsiTextClipboardFormat::AssignTo(format);
}

Word TUnicodeFilenameClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("FileNameW");
  return f;
}

void TUnicodeFilenameClipboardFormat::RegisterConversions() {
  RegisterDataConversion(StaticClass(), TFileDataFormat::StaticClass(), 3, {cvTarget, cvSource});
}

bool TUnicodeFilenameClipboardFormat::Assign(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    if (f->Files()->Count() == 0) return false;
    SetText(f->Files()->Get(0));
    return true;
  }
  return TCustomUnicodeTextClipboardFormat::Assign(format);
}

bool TUnicodeFilenameClipboardFormat::AssignTo(TCustomDataFormat* format) {
  if (auto* f = dynamic_cast<TFileDataFormat*>(format)) {
    f->Files()->Add(Text());
    return true;
  }
  return TCustomUnicodeTextClipboardFormat::AssignTo(format);
}

Word TAnsiFilenameMapClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("FileNameMap");
  return f;
}

// Each entry takes its bytes and a zero, and one more zero ends the list: "ab" and "c" need 3 + 2
// + 1 = 6 bytes.
std::size_t TAnsiFilenameMapClipboardFormat::GetSize() {
  std::size_t n = static_cast<std::size_t>(maps_.Count()) + 1;
  for (int i = 0; i < maps_.Count(); ++i) n += maps_.Strings(i).size();
  return n;
}

bool TAnsiFilenameMapClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  // The adapter lets the ANSI list go through the same reader as the Unicode lists; names are
  // widened on reading and narrowed again when stored.
  TUnicodeStringsAdapter list(&maps_);
  return ReadNames(list, buffer, size, false);
}

bool TAnsiFilenameMapClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  TUnicodeStringsAdapter list(&maps_);
  std::memset(buffer, 0, size);
  return WriteNames(list, buffer, size, false);
}

Word TUnicodeFilenameMapClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("FileNameMapW");
  return f;
}

// The same sum counted in characters, then doubled for two bytes each, final zero included.
std::size_t TUnicodeFilenameMapClipboardFormat::GetSize() {
  std::size_t n = static_cast<std::size_t>(maps_.Count()) + 1;
  for (int i = 0; i < maps_.Count(); ++i) n += maps_.Get(i).size();
  return n * 2;
}

bool TUnicodeFilenameMapClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  return ReadNames(maps_, buffer, size, true);
}

bool TUnicodeFilenameMapClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  std::memset(buffer, 0, size);
  return WriteNames(maps_, buffer, size, true);
}

TFileDataFormat::TFileDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  // Passes on each coming change of the list, so edits made directly through Files() reach the
  // data format too.
  files_.OnChanging = [this](TObject*) { Changing(); };
}

// Enters just the CF_HDROP format; the single-name formats add their own conversions to this data
// class at start-up.
void TFileDataFormat::RegisterDataConversions() {
  RegisterCompatibleFormat(StaticClass(), TFileClipboardFormat::StaticClass(), 0, {cvTarget, cvSource});
}

bool TFileDataFormat::Assign(TClipboardFormat* format) {
  if (auto* f = dynamic_cast<TFileClipboardFormat*>(format)) {
    files_.Assign(f->Files());
    return true;
  }
  return TCustomDataFormat::Assign(format);
}

bool TFileDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* f = dynamic_cast<TFileClipboardFormat*>(format)) {
    f->Files()->Assign(&files_);
    return true;
  }
  return TCustomDataFormat::AssignTo(format);
}

TFileMapDataFormat::TFileMapDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  maps_.OnChanging = [this](TObject*) { Changing(); };
}

void TFileMapDataFormat::RegisterDataConversions() {
  RegisterCompatibleFormat(StaticClass(), TAnsiFilenameMapClipboardFormat::StaticClass(), -1, {cvTarget, cvSource});
  RegisterCompatibleFormat(StaticClass(), TUnicodeFilenameMapClipboardFormat::StaticClass(), 0, {cvTarget, cvSource});
}

bool TFileMapDataFormat::Assign(TClipboardFormat* format) {
  if (auto* a = dynamic_cast<TAnsiFilenameMapClipboardFormat*>(format)) maps_.Assign(a->FileMaps());
  else if (auto* u = dynamic_cast<TUnicodeFilenameMapClipboardFormat*>(format)) maps_.Assign(u->FileMaps());
  else return TCustomDataFormat::Assign(format);
  return true;
}

bool TFileMapDataFormat::AssignTo(TClipboardFormat* format) {
  // The ANSI map is a TStrings, so the Unicode list has to push into it with AssignTo; the wide
  // map can pull with Assign.
  if (auto* a = dynamic_cast<TAnsiFilenameMapClipboardFormat*>(format)) maps_.AssignTo(a->FileMaps());
  else if (auto* u = dynamic_cast<TUnicodeFilenameMapClipboardFormat*>(format)) u->FileMaps()->Assign(&maps_);
  else return TCustomDataFormat::AssignTo(format);
  return true;
}

// ---- file group descriptors -------------------------------------------------------------------------------

namespace {

// Both forms of the descriptor share the 72 bytes before the name. The name field has 260
// characters, so it takes 260 bytes in ANSI form and 520 in wide form.
constexpr std::size_t NameOffset = 72;
constexpr std::size_t NameChars = 260;

void RaiseNameIndex(int index) { throw Exception(Format("Filename index out of bounds (%d)", {index})); }

AnsiString AnsiName(const Byte* descriptor) {
  // The search is bounded by the field, so a name without a zero is read as its full 260
  // characters.
  const char* p = reinterpret_cast<const char*>(descriptor + NameOffset);
  return AnsiString(p, std::find(p, p + NameChars, '\0') - p);
}

WideString WideName(const Byte* descriptor) {
  WideString name;
  for (std::size_t i = 0; i < NameChars; ++i) {
    char16_t c = static_cast<char16_t>(descriptor[NameOffset + 2 * i] | (descriptor[NameOffset + 2 * i + 1] << 8));
    if (!c) break;
    name += c;
  }
  return name;
}

void SetWideName(Byte* descriptor, const WideString& name) {
  // Zeroing the whole field removes the rest of a longer old name. With at most 259 characters
  // copied, the last one stays zero.
  std::memset(descriptor + NameOffset, 0, NameChars * 2);
  std::size_t n = std::min(name.size(), NameChars - 1);
  for (std::size_t i = 0; i < n; ++i) {
    descriptor[NameOffset + 2 * i] = static_cast<Byte>(name[i] & 0xFF);
    descriptor[NameOffset + 2 * i + 1] = static_cast<Byte>(name[i] >> 8);
  }
}

void SetAnsiName(Byte* descriptor, const AnsiString& name) {
  std::memset(descriptor + NameOffset, 0, NameChars);
  std::memcpy(descriptor + NameOffset, name.data(), std::min(name.size(), NameChars - 1));
}

}  // namespace

// The count is the first four bytes of the block itself, so it cannot drift from the stored data;
// an empty buffer counts as 0.
DWORD TFileGroupDescriptorCustomClipboardFormat::Count() const {
  DWORD n = 0;
  if (buffer_.size() >= 4) std::memcpy(&n, buffer_.data(), 4);
  return n;
}

// The length is derived from the block's own count, so the caller must pass a complete block. Null
// just clears.
void TFileGroupDescriptorCustomClipboardFormat::SetBuffer(const Byte* block) {
  Clear();
  if (!block) return;
  DWORD n = 0;
  std::memcpy(&n, block, 4);
  buffer_.assign(block, block + BlockSize(n));
}

// Gives a zeroed block with its count set, for the caller to fill in; descriptors start 4 bytes
// in. The pointer holds until the buffer is next changed.
Byte* TFileGroupDescriptorCustomClipboardFormat::Allocate(DWORD count) {
  buffer_.assign(static_cast<std::size_t>(BlockSize(count)), 0);
  std::memcpy(buffer_.data(), &count, 4);
  return buffer_.data();
}

bool TFileGroupDescriptorCustomClipboardFormat::ReadData(const Byte* buffer, std::size_t size) {
  Clear();
  if (size < 4) return false;
  DWORD n = 0;
  std::memcpy(&n, buffer, 4);
  std::uint64_t need = BlockSize(n);  // 64-bit: a huge count cannot wrap around
  // A larger block is accepted, since global memory may be bigger than what was asked for; just
  // the bytes the count calls for are kept.
  if (size < need) return false;
  buffer_.assign(buffer, buffer + need);
  return true;
}

bool TFileGroupDescriptorCustomClipboardFormat::WriteData(Byte* buffer, std::size_t size) {
  if (buffer_.empty() || !buffer || size < BlockSize(Count())) return false;
  std::memcpy(buffer, buffer_.data(), static_cast<std::size_t>(BlockSize(Count())));
  return true;
}

Byte* TFileGroupDescriptorCustomClipboardFormat::Descriptor(int index, std::size_t size) {
  // The negative test comes first, because the cast would turn -1 into a huge unsigned number.
  if (index < 0 || static_cast<DWORD>(index) >= Count()) RaiseNameIndex(index);
  return buffer_.data() + 4 + static_cast<std::size_t>(index) * size;
}

const Byte* TFileGroupDescriptorCustomClipboardFormat::Descriptor(int index, std::size_t size) const {
  // Reuses the bounds check of the other overload; the result is handed out as const again.
  return const_cast<TFileGroupDescriptorCustomClipboardFormat*>(this)->Descriptor(index, size);
}

Word TAnsiFileGroupDescriptorClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("FileGroupDescriptor");
  return f;
}

AnsiString TAnsiFileGroupDescriptorClipboardFormat::GetName(int index) const {
  return AnsiName(Descriptor(index, DescriptorSizeA));
}

void TAnsiFileGroupDescriptorClipboardFormat::SetName(int index, const AnsiString& name) {
  SetAnsiName(Descriptor(index, DescriptorSizeA), name);
}

Word TUnicodeFileGroupDescriptorClipboardFormat::GetClipboardFormat() {
  static const Word f = Registered("FileGroupDescriptorW");
  return f;
}

// Names leave this class as ANSI; code that needs the wide text reads the descriptors through the
// buffer instead.
AnsiString TUnicodeFileGroupDescriptorClipboardFormat::GetName(int index) const {
  return ToAnsi(WideName(Descriptor(index, DescriptorSizeW)));
}

void TUnicodeFileGroupDescriptorClipboardFormat::SetName(int index, const AnsiString& name) {
  SetWideName(Descriptor(index, DescriptorSizeW), ToWide(name));
}

namespace {

// The number every "FileContents" format shares.
Word FileContentsFormat() {
  static const Word f = Registered("FileContents");
  return f;
}

}  // namespace

Word TFileContentsClipboardFormat::GetClipboardFormat() { return FileContentsFormat(); }

// ---- file contents as a list of streams -------------------------------------------------------------------

namespace {

// The stream's bytes up to its stated size or its end; a failing read raises.
std::unique_ptr<TMemoryStream> ReadWholeStream(IStream* stream, std::uint64_t size) {
  auto copy = std::make_unique<TMemoryStream>();
  RaiseOleError(ReadStreamChunks(stream, size, [&](const Byte* p, ULONG n) { copy->WriteBuffer(p, static_cast<Integer>(n)); }));
  // Writing left the position at the end; the receiver should read from the start.
  copy->SetPosition(0);
  return copy;
}

}  // namespace

Word TFileContentsStreamClipboardFormat::GetClipboardFormat() { return FileContentsFormat(); }

// With the default arguments this counts for the target side only, at priority INT_MAX.
void TFileContentsStreamClipboardFormat::RegisterConversions() {
  RegisterDataConversion(StaticClass(), TDataStreamDataFormat::StaticClass());
}

bool TFileContentsStreamClipboardFormat::AssignTo(TCustomDataFormat* format) {
  auto* streams = dynamic_cast<TDataStreamDataFormat*>(format);
  if (!streams) return TClipboardFormat::AssignTo(format);
  streams->Streams()->Assign(streams_);
  return true;
}

// Fetches all contents at once. The ANSI descriptors give the number and names of the files, and
// each is then requested by its index. The first request that fails ends the loop, keeping the
// streams already read.
bool TFileContentsStreamClipboardFormat::GetData(IDataObject* data) {
  Clear();
  TAnsiFileGroupDescriptorClipboardFormat descriptors;
  const bool named = descriptors.GetData(data);
  const LONG count = named ? static_cast<LONG>(descriptors.Count()) : 0;
  bool result = false;
  // Without descriptors one unnamed file, index -1.
  for (LONG index = named ? 0 : -1; index < (named ? count : 0); ++index) {
    FORMATETC f = FormatEtc();
    f.lindex = index;
    STGMEDIUM medium;
    if (data->GetData(&f, &medium) != S_OK) break;
    if (medium.tymed == TYMED_ISTORAGE) {
      ReleaseStgMedium(&medium);
      return false;
    }
    // The medium must be released on each way out, including the early return for skipped media
    // and an exception while copying.
    TryFinally(
        [&] {
          STATSTG st;  // other media and streams without statistics are skipped
          if (medium.tymed != TYMED_ISTREAM || medium.pstm->Stat(&st, STATFLAG_NONAME) != S_OK) return;
          std::unique_ptr<TMemoryStream> copy = ReadWholeStream(medium.pstm, st.cbSize);
          streams_.Add(copy.release(), named ? descriptors.GetName(static_cast<int>(index)) : AnsiString());
          result = true;
        },
        [&] { ReleaseStgMedium(&medium); });
  }
  return result;
}

// ---- file contents on demand ------------------------------------------------------------------------------

Word TFileContentsStreamOnDemandClipboardFormat::GetClipboardFormat() { return FileContentsFormat(); }

// Notes that contents are available without fetching them; GetStream asks the data object for each
// file later.
bool TFileContentsStreamOnDemandClipboardFormat::GetData(IDataObject*) {
  received_ = true;
  return true;
}

bool TFileContentsStreamOnDemandClipboardFormat::Assign(TCustomDataFormat* format) {
  if (format->Is<TVirtualFileStreamDataFormat>()) return offered_ = true;
  return TClipboardFormat::Assign(format);
}

// There is nothing to copy; the data format's own Assign records that contents have arrived.
bool TFileContentsStreamOnDemandClipboardFormat::AssignTo(TCustomDataFormat* format) {
  return format->Is<TVirtualFileStreamDataFormat>() || TClipboardFormat::AssignTo(format);
}

// Serves one file of the source: the handler supplies a stream for the index, which goes out as it
// is or is copied into global memory. The receiver's -1 means the first file.
bool TFileContentsStreamOnDemandClipboardFormat::DoSetData(const FORMATETC& formatEtc, STGMEDIUM& medium) {
  int index = formatEtc.lindex == -1 ? 0 : formatEtc.lindex;
  if (!OnStreamRequest || !(formatEtc.tymed & FormatEtc().tymed) || index < 0) return false;
  IStream* stream = nullptr;
  OnStreamRequest(this, index, stream);
  if (!stream) return false;
  // A stream is preferred when both kinds are allowed, as nothing is copied. The handler's
  // reference passes to the medium, so it is not released here.
  if (formatEtc.tymed & TYMED_ISTREAM) {
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream;
    return true;
  }
  bool ok = false;
  STATSTG st;
  if ((formatEtc.tymed & TYMED_HGLOBAL) && stream->Stat(&st, STATFLAG_NONAME) == S_OK && st.cbSize < 0x80000000u) {
    std::size_t size = static_cast<std::size_t>(st.cbSize);
    HGLOBAL h = GlobalAlloc(GHND, size);
    ULONG read = 0;
    if (h) {
      // The handler may have left the position anywhere, while the copy has to start at the
      // beginning.
      stream->Seek(0, STREAM_SEEK_SET, nullptr);
      // A short read counts as failure, since the receiver would otherwise get a file padded with
      // zeros.
      ok = Succeeded(stream->Read(GlobalLock(h), static_cast<ULONG>(size), &read)) && read == size;
      GlobalUnlock(h);
      if (ok) {
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = h;
      } else {
        GlobalFree(h);
      }
    }
  }
  // In this branch the medium holds a copy at most, so the handler's reference ends here.
  stream->Release();
  return ok;
}

// Asks the data object for one file's contents during a drop. The data format must belong to a
// drop target, otherwise EInvalidCast is raised; null means no data object or no usable stream.
// The caller owns one reference to the result.
IStream* TFileContentsStreamOnDemandClipboardFormat::GetStream(int index) {
  auto* target = DataFormat() ? dynamic_cast<TCustomDropTarget*>(DataFormat()->Owner()) : nullptr;
  if (!target) throw EInvalidCast(SInvalidCast);
  IDataObject* data = target->DataObject();
  if (!data) return nullptr;
  FORMATETC f = FormatEtc();
  f.tymed |= TYMED_ISTORAGE;
  f.lindex = index;
  STGMEDIUM medium;
  if (data->GetData(&f, &medium) != S_OK) return nullptr;
  IStream* stream = nullptr;
  if (medium.tymed == TYMED_HGLOBAL) {
    // The stream owns its memory: the medium's own, or a copy when the memory stays its release owner's.
    STGMEDIUM own;
    // Swapping leaves medium empty, so the release at the end cannot free memory the stream now
    // uses.
    if (!medium.pUnkForRelease) std::swap(own, medium);
    else if (!CopyMedium(medium, own)) own = STGMEDIUM{};
    // TRUE makes the stream free the memory with its last reference; if creating it fails, own
    // still holds the memory and is released here.
    if (own.tymed == TYMED_HGLOBAL && CreateStreamOnHGlobal(own.hGlobal, TRUE, &stream) != S_OK) {
      ReleaseStgMedium(&own);
      stream = nullptr;
    }
  } else if (medium.tymed == TYMED_ISTREAM) {
    stream = medium.pstm;
    // The medium's reference goes away with the release below; this one is the caller's.
    stream->AddRef();
  }
  ReleaseStgMedium(&medium);  // storages too: no compound files, so no stream
  return stream;
}

// ---- the virtual-file data format -------------------------------------------------------------------------

AnsiString TFileDescriptorToFilenameStrings::Get(int index) const {
  if (index < 0 || index >= GetCount()) RaiseNameIndex(index);
  return ToAnsi(WideName((*descriptors_)[static_cast<std::size_t>(index)].data()));
}

void TFileDescriptorToFilenameStrings::Insert(int index, const AnsiString& s) {
  // Only adding at the end is carried out; another index leaves the list unchanged. The new
  // descriptor is zero apart from its name.
  if (index != GetCount()) return;
  TFileDescriptorW d{};
  SetWideName(d.data(), ToWide(s));
  descriptors_->push_back(d);
}

void TFileDescriptorToFilenameStrings::Delete(int index) {
  if (index < 0 || index >= GetCount()) RaiseNameIndex(index);
  descriptors_->erase(descriptors_->begin() + index);
  // The object list can be shorter than the descriptors, as it grows when an object is first set.
  // Entries are dropped without freeing the objects.
  if (static_cast<std::size_t>(index) < objects_.size()) objects_.erase(objects_.begin() + index);
}

void TFileDescriptorToFilenameStrings::Clear() {
  descriptors_->clear();
  objects_.clear();
}

TObject* TFileDescriptorToFilenameStrings::GetObject(int index) const {
  if (index < 0 || index >= GetCount()) RaiseNameIndex(index);
  return static_cast<std::size_t>(index) < objects_.size() ? objects_[static_cast<std::size_t>(index)] : nullptr;
}

void TFileDescriptorToFilenameStrings::PutObject(int index, TObject* object) {
  if (index < 0 || index >= GetCount()) RaiseNameIndex(index);
  // Pads with null up to the number of descriptors: with three files and an object for the first,
  // GetObject gives null for the others.
  objects_.resize(descriptors_->size());
  objects_[static_cast<std::size_t>(index)] = object;
}

TVirtualFileStreamDataFormat::TVirtualFileStreamDataFormat(TDragDropComponent* owner) : TCustomDataFormat(owner) {
  // Get raises when the class is not in the compatible list, so the conversions have to be
  // registered before the first such data format is created.
  contents_ = CompatibleFormats().Get<TFileContentsStreamOnDemandClipboardFormat>();
  ansiDescriptors_ = CompatibleFormats().Get<TAnsiFileGroupDescriptorClipboardFormat>();
  wideDescriptors_ = CompatibleFormats().Get<TUnicodeFileGroupDescriptorClipboardFormat>();
}

void TVirtualFileStreamDataFormat::RegisterDataConversions() {
  const TConversionSides both{cvTarget, cvSource};
  RegisterCompatibleFormat(StaticClass(), TFileContentsStreamOnDemandClipboardFormat::StaticClass(), 0, both);
  RegisterCompatibleFormat(StaticClass(), TAnsiFileGroupDescriptorClipboardFormat::StaticClass(), 1, both);
  RegisterCompatibleFormat(StaticClass(), TUnicodeFileGroupDescriptorClipboardFormat::StaticClass(), 0, both);
}

// Each clipboard format brings one part: contents set a flag, and either descriptor form replaces
// the file list. When both forms are assigned, the later one stands.
bool TVirtualFileStreamDataFormat::Assign(TClipboardFormat* format) {
  if (auto* c = dynamic_cast<TFileContentsStreamOnDemandClipboardFormat*>(format)) {
    hasContents_ = c->HasData();
  } else if (auto* a = dynamic_cast<TAnsiFileGroupDescriptorClipboardFormat*>(format)) {
    // names_ is the view on descriptors_, so clearing it empties the descriptors and their objects
    // together.
    names_.Clear();
    for (DWORD i = 0; i < a->Count(); ++i) {
      const Byte* from = a->Buffer() + 4 + i * DescriptorSizeA;
      TFileDescriptorW d{};
      // The leading 72 bytes are the same in both forms and are copied as they are; just the name
      // is widened.
      std::memcpy(d.data(), from, NameOffset);
      SetWideName(d.data(), ToWide(AnsiName(from)));
      descriptors_.push_back(d);
    }
  } else if (auto* w = dynamic_cast<TUnicodeFileGroupDescriptorClipboardFormat*>(format)) {
    names_.Clear();
    for (DWORD i = 0; i < w->Count(); ++i) {
      TFileDescriptorW d;
      // Copied whole, so wide names do not pass through ANSI.
      std::memcpy(d.data(), w->Buffer() + 4 + i * DescriptorSizeW, DescriptorSizeW);
      descriptors_.push_back(d);
    }
  } else {
    return TCustomDataFormat::Assign(format);
  }
  return true;
}

bool TVirtualFileStreamDataFormat::AssignTo(TClipboardFormat* format) {
  if (auto* c = dynamic_cast<TFileContentsStreamOnDemandClipboardFormat*>(format)) return c->Assign(this);
  auto* a = dynamic_cast<TAnsiFileGroupDescriptorClipboardFormat*>(format);
  auto* w = dynamic_cast<TUnicodeFileGroupDescriptorClipboardFormat*>(format);
  if (!a && !w) return TCustomDataFormat::AssignTo(format);
  // Without files no block is built and the format gets nothing to offer.
  if (descriptors_.empty()) return false;
  DWORD n = static_cast<DWORD>(descriptors_.size());
  Byte* block = a ? a->Allocate(n) : w->Allocate(n);
  for (DWORD i = 0; i < n; ++i) {
    const TFileDescriptorW& d = descriptors_[i];
    if (a) {
      Byte* to = block + 4 + i * DescriptorSizeA;
      std::memcpy(to, d.data(), NameOffset);
      SetAnsiName(to, ToAnsi(WideName(d.data())));
    } else {
      // With a 592-byte wide descriptor, the third file starts at 4 + 2 * 592 = 1188.
      std::memcpy(block + 4 + i * DescriptorSizeW, d.data(), DescriptorSizeW);
    }
  }
  return true;
}

void TVirtualFileStreamDataFormat::Clear() {
  names_.Clear();
  hasContents_ = false;
}

bool TVirtualFileStreamDataFormat::HasData() {
  // Names alone are not enough: the contents must have been received, as on a target, or a handler
  // must be able to supply them, as on a source.
  return !descriptors_.empty() && (hasContents_ || contents_->OnStreamRequest.Assigned());
}

// Differs from !HasData(): a handler does not count here, so reading goes on until both
// descriptors and contents have arrived.
bool TVirtualFileStreamDataFormat::NeedsData() { return descriptors_.empty() || !hasContents_; }

namespace {

// Unit start-up; the shell item lists, which the file names read, start with it.
[[maybe_unused]] const bool started = [] {
  RegisterDataFormatClass(TFileDataFormat::StaticClass(), &TFileDataFormat::RegisterDataConversions);
  RegisterPidlFormats();
  RegisterDataFormatClass(TFileMapDataFormat::StaticClass(), &TFileMapDataFormat::RegisterDataConversions);
  RegisterDataFormatClass(TVirtualFileStreamDataFormat::StaticClass(),
                          &TVirtualFileStreamDataFormat::RegisterDataConversions);
  // These three add conversions to data classes registered elsewhere, so they bring no data class
  // of their own.
  TAnsiFilenameClipboardFormat::RegisterConversions();
  TUnicodeFilenameClipboardFormat::RegisterConversions();
  TFileContentsStreamClipboardFormat::RegisterConversions();
  return true;
}();

}  // namespace

}  // namespace qz
