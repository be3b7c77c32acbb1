/*
 * Keeps the rows of an in-memory table and the storage they live in. ComputeLayout turns the
 * owner's field definitions into slot offsets and resets the record pool, so it has to run before
 * rows are made. NewRecord then takes a blank record from the pool, SetLongValue attaches heap
 * copies of long values, and AddRow gives the record a slot in the block list. CopyRecord passes
 * on only the null flag of a long value; a copy finds the bytes through its slot number, so each
 * value keeps one owner. ClearRows frees everything and draws a new identity.
 */
#include "data/memtable/UmtCommon.h"

#include "data/memtable/UmtMemTable.h"
#include "platform/os/VirtualMemory.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>

#include <sys/mman.h>

namespace qz {

// Long values

Byte* mtNewLongValue(const void* data, Cardinal size) {
  // A size of 5 takes 9 bytes. Size 0 still yields a block, so an empty value has an address and
  // differs from a nil one.
  auto* value = static_cast<Byte*>(std::malloc(std::size_t{size} + 4));
  if (!value) throw EOutOfMemory("Zu wenig Arbeitsspeicher");
  std::memcpy(value, &size, 4);
  if (size && data) std::memcpy(value + 4, data, size);
  return value;
}

void mtFreeLongValue(Byte* value) { std::free(value); }

// The event must be assigned; the callers here test that first. One int carries the input size in
// and the result's count out, and a count of 0 is accepted without a buffer.
TmtEventBytes mtRunCompressEvent(const TmtCompressEvent& event, TDataSet* dataSet, TField* field, const void* data,
                                 Cardinal size) {
  int resultSize = static_cast<int>(size);
  TmtEventBytes result;
  event(dataSet, field, data, resultSize, result.Data);
  if (resultSize < 0) throw EMemTableError(Format(kmtCompressNegativeSize, {field->DisplayName()}));
  if (resultSize > 0 && !result.Data) throw EMemTableError(Format(kmtCompressNoResult, {field->DisplayName()}));
  result.Size = static_cast<Cardinal>(resultSize);
  return result;
}

namespace {

// A huge block is filled from its start as rows come: its pages are made present in one call (zero-filled
// as on first touch) instead of one fault each where the kernel has no huge page for it.
void Prefault(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // The result is ignored: if the call fails, the pages simply fault in one by one on first touch.
  madvise(block, bytes, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void* mtAllocWork(std::size_t bytes) {
  constexpr std::size_t huge = TmtRecordPool::kHugeBlock;
  if (bytes < huge) return ::operator new(bytes);
  // Rounds up to whole huge pages, so 3 MiB becomes 4 MiB.
  const std::size_t mapped = (bytes + huge - 1) / huge * huge;
  void* block = VirtualAlloc(nullptr, mapped, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
  Prefault(block, mapped);
  return block;
}

// bytes must be the count given to mtAllocWork, because it alone decides whether p goes back to
// the heap or is unmapped.
void mtFreeWork(void* p, std::size_t bytes) {
  if (bytes < TmtRecordPool::kHugeBlock) ::operator delete(p);
  else VirtualFree(p, 0, MEM_RELEASE);
}

// TmtList

std::pair<int, int> TmtList::Locate(int i) const {
  // The start table is rebuilt on the first lookup after Touch, so a run of inserts or deletes
  // without lookups in between pays for it once.
  if (!startsValid_) {
    starts_.resize(blocks_.size());
    int start = 0;
    uniform_ = true;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      starts_[b] = start;
      const int size = blocks_[b].Size;
      start += size;
      // Division works only if each block before the last holds exactly kMaxBlock entries and the
      // last holds no more than that.
      uniform_ = uniform_ && (b + 1 == blocks_.size() ? size <= kMaxBlock : size == kMaxBlock);
    }
    startsValid_ = true;
  }
  if (uniform_) return {i / kMaxBlock, i % kMaxBlock};
  // Finds the last block starting at or before i. With block sizes 2000, 1500 and 2000 the starts
  // are 0, 2000 and 3500, so entry 3600 is place 100 of block 2.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
  int b = static_cast<int>(it - starts_.begin()) - 1;
  return {b, i - starts_[b]};
}

// An index outside the list is ignored, so Put never extends it. The block sizes stay the same,
// hence no Touch.
void TmtList::Put(int i, void* p) {
  if (i < 0 || i >= count_) return;
  auto [b, k] = Locate(i);
  blocks_[b].Items[k] = p;
}

// Returns room for kMaxBlock entries: a unit given back earlier if there is one, else the next
// piece of the current chunk. With 8-byte pointers a unit is 16000 bytes and a 2 MiB chunk yields
// 131. Returns nil when no chunk can be mapped, and NewStorage then uses the heap.
void** TmtList::TakeUnit() {
  if (!freeUnits_.empty()) {
    void** unit = freeUnits_.back();
    freeUnits_.pop_back();
    return unit;
  }
  if (unitsLeft_ == 0) {
    void* chunk = VirtualAlloc(nullptr, kChunkBytes, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (!chunk) return nullptr;
    Prefault(chunk, kChunkBytes);
    chunks_.push_back(chunk);
    nextUnit_ = static_cast<void**>(chunk);
    unitsLeft_ = kUnitsPerChunk;
  }
  void** unit = nextUnit_;
  nextUnit_ += kMaxBlock;
  --unitsLeft_;
  return unit;
}

// Moves the block's entries to new storage and frees the old. Requests above kMaxBlock do not fit
// a unit and come from the heap even when pooled. A unit always counts as kMaxBlock entries of
// room, whatever was asked for.
void TmtList::NewStorage(Block& block, int room, bool pooled) {
  void** items = nullptr;
  bool fromUnit = false;
  if (pooled && room <= kMaxBlock) {
    items = TakeUnit();
    fromUnit = items != nullptr;
    if (fromUnit) room = kMaxBlock;
  }
  if (!items) {
    items = static_cast<void**>(std::malloc(static_cast<std::size_t>(room) * sizeof(void*)));
    if (!items) throw EOutOfMemory("Zu wenig Arbeitsspeicher");
  }
  if (block.Size) std::memcpy(items, block.Items, static_cast<std::size_t>(block.Size) * sizeof(void*));
  // The old storage may go only after its entries are copied. FreeStorage also resets Items, Room
  // and Pooled, so the new values are set after it.
  FreeStorage(block);
  block.Items = items;
  block.Room = room;
  block.Pooled = fromUnit;
}

void TmtList::FreeStorage(Block& block) {
  if (!block.Items) return;
  // A unit is part of a chunk and must not reach free(); it is kept for the next TakeUnit.
  if (block.Pooled) freeUnits_.push_back(block.Items);
  else std::free(block.Items);
  block.Items = nullptr;
  block.Room = 0;
  block.Pooled = false;
}

// Capacity and storage grow separately. A list's first block gets room for 100, 400, 1600 and then
// 2000 entries, while its capacity rises by 100 up to 1000 and then jumps to 2000. When only the
// capacity was used up, no entries are moved.
void TmtList::Grow(Block& block) {
  if (block.Full()) block.Capacity += block.Capacity < 1000 ? 100 : 1000;
  if (block.Size < block.Room) return;
  // The first blocks grow their storage fourfold up to a whole block; later ones start whole.
  int room = std::max(block.Capacity, std::min(4 * block.Room, kMaxBlock));
  if (blocks_.size() > 1) room = std::max(room, kMaxBlock);
  NewStorage(block, room, Pooling());
}

void TmtList::AddSlow(void* p) {
  // A new block starts only when the last is full and holds at least kMaxBlock entries. A block
  // whose capacity left the usual steps can pass that size: 1500 entries from Assign grow to a
  // capacity of 2500.
  if (blocks_.empty() || (blocks_.back().Full() && blocks_.back().Size >= kMaxBlock)) {
    blocks_.emplace_back();
    Touch();
  }
  Block& last = blocks_.back();
  if (last.Full() || last.Size >= last.Room) Grow(last);
  last.Items[last.Size++] = p;
  ++count_;
  if (last.Size == kMaxBlock + 1) Touch();  // entries past kMaxBlock cannot be found by division
}

// An index at or past the end appends, a negative one inserts at the front.
void TmtList::Insert(int i, void* p) {
  if (i >= count_) return Add(p);
  if (i < 0) i = 0;
  auto [b, k] = Locate(i);
  Block& block = blocks_[b];
  // A full block of kMaxBlock or more entries is split instead of grown. Inserting at place 500 of
  // 2000 leaves 501 entries here, the new one last, and moves 1500 to a block of their own. As i
  // is below the count, the tail is never empty.
  if (block.Full() && block.Size >= kMaxBlock) {
    Block tail;
    tail.Capacity = block.Size - k;
    NewStorage(tail, tail.Capacity, Pooling());
    std::memcpy(tail.Items, block.Items + k, static_cast<std::size_t>(tail.Capacity) * sizeof(void*));
    tail.Size = tail.Capacity;
    block.Size = k;
    block.Items[block.Size++] = p;
    // This may move the blocks in memory, so the reference block must not be used afterwards.
    blocks_.insert(blocks_.begin() + b + 1, tail);
  } else {
    // Grow can replace Items, so it has to come before the shift.
    if (block.Full() || block.Size >= block.Room) Grow(block);
    std::memmove(block.Items + k + 1, block.Items + k, static_cast<std::size_t>(block.Size - k) * sizeof(void*));
    block.Items[k] = p;
    ++block.Size;
  }
  ++count_;
  Touch();
}

void TmtList::Delete(int i) {
  if (i < 0 || i >= count_) return;
  auto [b, k] = Locate(i);
  Block& block = blocks_[b];
  std::memmove(block.Items + k, block.Items + k + 1, static_cast<std::size_t>(block.Size - k - 1) * sizeof(void*));
  // An emptied block is taken out of the list, and its unit, if it had one, can serve another
  // block.
  if (--block.Size == 0) {
    FreeStorage(block);
    blocks_.erase(blocks_.begin() + b);
  }
  --count_;
  Touch();
}

// Only heap storage is freed block by block; units disappear with their chunks. For the same
// reason freeUnits_ and nextUnit_ must be reset, as they point into memory that is now unmapped.
void TmtList::Clear() {
  for (Block& block : blocks_)
    if (!block.Pooled) std::free(block.Items);
  blocks_.clear();
  for (void* chunk : chunks_) VirtualFree(chunk, 0, MEM_RELEASE);
  chunks_.clear();
  freeUnits_.clear();
  nextUnit_ = nullptr;
  unitsLeft_ = 0;
  count_ = 0;
  Touch();
}

TmtRowVector TmtList::ToVector() const {
  TmtRowVector items;
  items.reserve(count_);
  for (const Block& block : blocks_) items.insert(items.end(), block.Items, block.Items + block.Size);
  return items;
}

// items must not point into this list's own storage, which Clear releases before anything is
// copied. The blocks are packed full, so lookups by division work again afterwards.
void TmtList::Assign(std::span<void* const> items) {
  Clear();
  // Decided from the total, 64000 entries or more, because Pooling() would see too few blocks
  // while the list is being rebuilt.
  const bool pooled = items.size() >= std::size_t{kPooledFromBlocks} * kMaxBlock;
  blocks_.reserve((items.size() + kMaxBlock - 1) / kMaxBlock);
  for (std::size_t start = 0; start < items.size(); start += kMaxBlock) {
    int n = static_cast<int>(std::min<std::size_t>(kMaxBlock, items.size() - start));
    Block block;
    NewStorage(block, n, pooled);
    std::memcpy(block.Items, items.data() + start, static_cast<std::size_t>(n) * sizeof(void*));
    block.Size = n;
    block.Capacity = n;
    blocks_.push_back(block);
    count_ += n;
  }
}

// TmtFieldList

int TmtFieldList::Add(const TmtFieldListEntry& entry) {
  // The list holds at most mtMaxFields entries; the result is the new entry's index.
  if (Count() >= mtMaxFields) throw ERangeError(kmtInvalidArgument);
  entries_.push_back(entry);
  return Count() - 1;
}

// Compares field addresses, not names, and returns the first match or -1.
int TmtFieldList::IndexOf(const TField* field) const {
  for (int i = 0; i < Count(); ++i)
    if (entries_[i].Field == field) return i;
  return -1;
}

void TmtFieldList::MergeOptions(const TmtFieldList& other) {
  for (int i = 0; i < std::min(Count(), other.Count()); ++i) entries_[i].Options |= other.entries_[i].Options;
}

// Only adds option bits; bits already set stay set.
void TmtFieldList::SetOptions(TmtifoOptions options) {
  for (auto& entry : entries_) entry.Options |= options;
}

// TmtRecordPool

namespace {

constexpr int kFirstBlockRecords = 64;

}  // namespace

void TmtRecordPool::Release() {
  for (const TBlock& block : blocks_) {
    if (block.Mapped) VirtualFree(block.Memory, 0, MEM_RELEASE);
    else delete[] block.Memory;
  }
  blocks_.clear();
  bytesMapped_ = 0;
}

// Invalidates every record handed out so far.
void TmtRecordPool::Reset(int recordSize) {
  Release();
  free_ = nullptr;
  next_ = nullptr;
  left_ = 0;
  // A freed record stores the address of the next free one in its first bytes, so it must have
  // room for a pointer.
  recordSize_ = std::max(recordSize, static_cast<int>(sizeof(Byte*)));
}

// With records of 100 bytes the blocks take 6400, 12800, 25600 bytes and so on. The tenth would
// take 3276800 and is cut to 2 MiB, which holds 20971 records; later blocks keep that size. If
// mapping fails, the same size comes from the heap.
void TmtRecordPool::AddBlock() {
  const auto size = static_cast<std::size_t>(recordSize_);
  std::size_t records = blocks_.empty() ? kFirstBlockRecords : 2 * blocks_.back().Bytes / size;
  TBlock block{nullptr, records * size, false};
  if (block.Bytes >= kHugeBlock && size <= kHugeBlock) {
    block.Memory = static_cast<Byte*>(VirtualAlloc(nullptr, kHugeBlock, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES,
                                                   PAGE_READWRITE));
    block.Bytes = kHugeBlock;
    block.Mapped = block.Memory != nullptr;
    if (block.Mapped) Prefault(block.Memory, kHugeBlock);
  }
  if (!block.Mapped) block.Memory = new Byte[block.Bytes];
  blocks_.push_back(block);
  if (block.Mapped) bytesMapped_ += block.Bytes;
  next_ = block.Memory;
  left_ = static_cast<int>(block.Bytes / size);
}

// Freed records are reused first, the last one freed coming first. The memory is not cleared, so
// NewRecord initializes it.
Byte* TmtRecordPool::Alloc() {
  if (free_) {
    Byte* record = free_;
    std::memcpy(&free_, record, sizeof free_);
    return record;
  }
  if (left_ == 0) AddBlock();
  Byte* record = next_;
  next_ += recordSize_;
  --left_;
  return record;
}

// Overwrites the start of the record, so nothing may be read from it afterwards.
void TmtRecordPool::Free(Byte* record) {
  std::memcpy(record, &free_, sizeof free_);
  free_ = record;
}

// TmtCommon

TmtCommon::TmtCommon(TmtCustomMemTable* owner) : owner_(owner), tables_(1, nullptr) {
  NewIdentity();
  pool_.Reset(recordSize_);
}

// Long values lie on the heap outside the pool, so the rows must be freed one by one before the
// members go.
TmtCommon::~TmtCommon() { ClearRows(); }

void TmtCommon::NewIdentity() {
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<Integer> distribution(0, 1073741824);
  Integer previous = identity_;
  // Draws until the number differs from the last one, so that a remembered identity never equals
  // the one that directly follows it.
  do identity_ = distribution(generator);
  while (identity_ == previous);
}

// Blobs are always long. Other listed types are long above size 12, so a string of 12 stays in the
// fixed part and one of 13 gets a long slot, unless the store is set to mtpfFast.
bool TmtCommon::LongByRule(TFieldType type, int size) const {
  if (mtIsBlobType(type)) return true;
  bool stringLike = type == ftString || type == ftBytes || type == ftVarBytes || type == ftFixedChar ||
                    type == ftWideString;
  return stringLike && size > 12 && performance_ != mtpfFast;
}

void TmtCommon::LayoutDefs(TFieldDefs* defs, int& fixedSize, int& fieldNo) {
  for (int i = 0; i < defs->Count(); ++i) {
    TFieldDef* def = defs->Items(i);
    if (!mtIsSupportedType(def->DataType()))
      throw EMemTableError("Fielddef " + def->Name() + " (" + def->Name() + ")" +
                           Format(kmtDatatypeNotSupported, {static_cast<int>(def->DataType())}));
    // offsets_ and fieldFlags_ have entries 0 to mtMaxFields, so a higher number must be refused
    // before it is used as an index.
    if (fieldNo > mtMaxFields) throw EMemTableError(kmtAtLeastOneField);
    int number = fieldNo++;
    Byte flags = 0;
    if (LongByRule(def->DataType(), def->Size())) {
      flags = mtffLong;
      if (!mtIsBlobType(def->DataType())) owner_->DoSetupField(number, flags);
    }
    fieldFlags_[number] = flags;
    // The long bit is tested again after DoSetupField: a field without it gets a null-flag byte
    // and its value here, while long slots are placed later by ComputeLayout.
    if (!(flags & mtffLong)) {
      offsets_[number] = fixedSize;
      fixedSize += 1 + NativeDataSize(def->DataType(), def->Size());
    }
    if (def->HasChildDefs()) {
      // Each element of an array gets its own field numbers. An array of size 3 with one child
      // definition, numbered 1 itself, gives its elements the numbers 2, 3 and 4.
      int runs = def->DataType() == ftArray ? std::max(1, def->Size()) : 1;
      for (int r = 0; r < runs; ++r) LayoutDefs(def->ChildDefs(), fixedSize, fieldNo);
    }
  }
}

// Example with 8-byte addresses: 30 bytes of fixed fields, no calculated ones, one table and two
// long fields put the bookmarks at 30 and the long slots at 39 and 48. That makes 57 bytes of data
// and 83 with the header.
void TmtCommon::ComputeLayout() {
  TFieldDefs* defs = owner_->FieldDefs();
  if (defs->Count() == 0) throw EMemTableError(kmtAtLeastOneField);
  offsets_.fill(0);
  fieldFlags_.fill(0);
  int fixedSize = 0;
  int fieldNo = 1;
  LayoutDefs(defs, fixedSize, fieldNo);
  fieldCount_ = fieldNo - 1;
  offsets_[0] = fieldCount_;
  calcStart_ = fixedSize;
  bookmarkStart_ = calcStart_ + owner_->CalcFieldsSize();
  longStart_ = bookmarkStart_ + mtBookmarkSlotSize * attachMaxCount_;
  longFields_.clear();
  // Long slots need a second pass, since their area starts only after the complete fixed,
  // calculated and bookmark areas.
  for (int n = 1; n <= fieldCount_; ++n) {
    if (!(fieldFlags_[n] & mtffLong)) continue;
    offsets_[n] = longStart_ + mtLongSlotSize * static_cast<int>(longFields_.size());
    longFields_.push_back(offsets_[n]);
    if (performance_ == mtpfSmall) fieldFlags_[n] |= mtffCompressed;
  }
  fixedEnd_ = longStart_;
  dataSize_ = longStart_ + mtLongSlotSize * static_cast<int>(longFields_.size());
  recordSize_ = static_cast<int>(sizeof(TmtRecord)) + dataSize_;
  // Records of the old layout become invalid here, so the rows must have been cleared before.
  pool_.Reset(recordSize_);
  modified_ = false;
  changedUpTo_ = mtMaxFields;  // OnSetupField may have set any flag
  ClearChangedMarks();
}

void TmtCommon::ClearChangedMarks() {
  // Goes no further than the highest number marked: after MarkChanged(5) it visits entries 0 to 5.
  for (int n = 0; n <= changedUpTo_; ++n) fieldFlags_[n] &= static_cast<Byte>(~mtffChanged);
  changedUpTo_ = 0;
}

int TmtCommon::SlotOffset(const TField* field) const {
  int fieldNo = field->FieldNo();
  // Calculated fields have no positive field number; their own offset counts from the start of the
  // calculated area.
  if (fieldNo <= 0) return calcStart_ + field->Offset();
  return offsets_[fieldNo];
}

Byte* TmtCommon::FieldSlot(TmtRecord* record, const TField* field) const {
  return record ? record->Data() + SlotOffset(field) : nullptr;
}

// Offset and flags are copied from the current layout, so an entry must be made anew after
// ComputeLayout.
TmtFieldListEntry TmtCommon::EntryFor(TField* field, TmtifoOptions options) const {
  TmtFieldListEntry entry;
  entry.Field = field;
  entry.FieldNo = field->FieldNo();
  entry.Offset = SlotOffset(field);
  entry.Options = options;
  entry.Type = field->DataType();
  entry.StoreFlags = entry.FieldNo > 0 && entry.FieldNo <= fieldCount_ ? fieldFlags_[entry.FieldNo] : 0;
  return entry;
}

// Records

TmtRecord* TmtCommon::NewRecord() {
  auto* record = reinterpret_cast<TmtRecord*>(pool_.Alloc());
  InitRecord(record);
  return record;
}

void TmtCommon::InitRecord(TmtRecord* record) const {
  record->IndexPos = -1;
  record->SlotNo = -1;
  record->UniqueNo = -1;
  record->Flags = 0;
  record->UpdateStatus = 0;
  record->TransLevel = -1;
  record->Older = nullptr;
  // Zero bytes mean mtNull and nil addresses, so the new record has no values and owns none.
  std::memset(record->Data(), 0, dataSize_);
}

void TmtCommon::FreeRecord(TmtRecord* record, bool freeLongValues, bool freeVersions) {
  if (!record) return;
  if (freeLongValues) FreeLongValues(record);
  // Only a row that belongs to the store takes its older versions along. A copy carries the same
  // Older address without owning it.
  if (freeVersions && (record->Flags & 1) && record->Older) FreeRecord(record->Older, freeLongValues, true);
  pool_.Free(reinterpret_cast<Byte*>(record));
}

// Leaves out Flags, so a copy does not count as a stored row. Of a long slot only the null flag is
// copied; the address in the target stays, and with it any value the target owns.
void TmtCommon::CopyRecord(const TmtRecord* source, TmtRecord* target) const {
  target->IndexPos = source->IndexPos;
  target->SlotNo = source->SlotNo;
  target->UniqueNo = source->UniqueNo;
  target->UpdateStatus = source->UpdateStatus;
  target->TransLevel = source->TransLevel;
  target->Older = source->Older;
  std::memcpy(target->Data(), source->Data(), fixedEnd_);
  for (int offset : longFields_) target->Data()[offset] = source->Data()[offset];
}

// The copy keeps the source's SlotNo. Without long values of its own it reads them from the stored
// row, so it depends on that row; with them it stands alone.
TmtRecord* TmtCommon::DuplicateRecord(const TmtRecord* source, bool withLongValues) {
  TmtRecord* copy = NewRecord();
  CopyRecord(source, copy);
  if (!withLongValues) return copy;
  for (int n = 1; n <= fieldCount_; ++n) {
    if (!(fieldFlags_[n] & mtffLong)) continue;
    const Byte* value = LongValue(source, n, false);
    Byte* slot = copy->Data() + offsets_[n];
    if (!value) continue;
    mtSetLongPtr(slot, mtNewLongValue(mtLongValueData(value), mtLongValueSize(value)));
    slot[0] = mtSet;
  }
  return copy;
}

// A long slot in the buffer has three cases. An own value moves to the stored row and replaces the
// old one, a null frees the old one, and a set flag without an address means unchanged, so the
// stored value stays. The buffer afterwards reads moved values through the stored row.
void TmtCommon::MoveRecordInto(TmtRecord* buffer, TmtRecord* stored) {
  for (int offset : longFields_) {
    Byte* from = buffer->Data() + offset;
    Byte* to = stored->Data() + offset;
    if (Byte* own = mtLongPtr(from)) {
      mtFreeLongValue(mtLongPtr(to));
      mtSetLongPtr(to, own);
      mtSetLongPtr(from, nullptr);
    } else if (from[0] == mtNull) {
      mtFreeLongValue(mtLongPtr(to));
      mtSetLongPtr(to, nullptr);
      to[0] = mtNull;
    }
  }
  CopyRecord(buffer, stored);
}

void TmtCommon::FreeLongValues(TmtRecord* record) {
  for (int offset : longFields_) {
    Byte* slot = record->Data() + offset;
    mtFreeLongValue(mtLongPtr(slot));
    // Clearing the address keeps a second call from freeing the value twice.
    mtSetLongPtr(slot, nullptr);
    slot[0] = mtNull;
  }
}

const Byte* TmtCommon::LongValue(const TmtRecord* record, int fieldNo, bool mustFind) const {
  const Byte* slot = record->Data() + offsets_[fieldNo];
  if (slot[0] == mtNull) return nullptr;
  if (const Byte* own = mtLongPtr(slot)) return own;
  TmtRecord* row = record->SlotNo >= 0 ? Row(record->SlotNo) : nullptr;
  // The stored row itself has no further place to look, and neither has a record without a row in
  // its slot.
  if (!row || row == record) {
    if (mustFind) throw EMemTableInvalidRecord(kmtInvalidRecord);
    return nullptr;
  }
  return mtLongPtr(row->Data() + offsets_[fieldNo]);
}

// The new value is complete before the old one is freed, so data may point into the old value.
// field must have a long slot.
void TmtCommon::SetLongValue(TmtRecord* record, TField* field, const void* data, Cardinal size) {
  Byte* value = nullptr;
  if ((fieldFlags_[field->FieldNo()] & mtffCompressed) && owner_->OnCompressField && !mtIsBlobType(field->DataType())) {
    TmtEventBytes compressed = mtRunCompressEvent(owner_->OnCompressField, owner_, field, data, size);
    value = mtNewLongValue(compressed.Data.get(), compressed.Size);
  } else {
    if (fieldFlags_[field->FieldNo()] & mtffCompressed) {
      // The built-in compression keeps only the used part of texts.
      if (field->DataType() == ftString || field->DataType() == ftFixedChar) {
        // Keeps the text and its closing NUL: "abc" in a buffer of 21 bytes is stored as 4.
        // Without a NUL the whole size is kept.
        std::size_t used = strnlen(static_cast<const char*>(data), size) + 1;
        size = static_cast<Cardinal>(std::min<std::size_t>(size, used));
      } else if (field->DataType() == ftWideString && size >= 4) {
        // The first 4 bytes of a wide text count the bytes after them, so a count of 10 in a
        // buffer of 44 keeps 14.
        Cardinal bytes;
        std::memcpy(&bytes, data, 4);
        size = std::min(size, bytes + 4);
      }
    }
    value = mtNewLongValue(data, size);
  }
  Byte* slot = FieldSlot(record, field);
  mtFreeLongValue(mtLongPtr(slot));
  mtSetLongPtr(slot, value);
  slot[0] = mtSet;
}

bool TmtCommon::TransformsLongValue(const TField* field) const {
  // Blobs depend on the stream events alone, whatever their compressed flag says.
  if (mtIsBlobType(field->DataType())) return owner_->OnCompressBlobStream || owner_->OnDecompressBlobStream;
  return (fieldFlags_[field->FieldNo()] & mtffCompressed) && (owner_->OnCompressField || owner_->OnDecompressField);
}

bool TmtCommon::DecompressValue(TField* field, const Byte* value, std::vector<Byte>& out) const {
  if (!(fieldFlags_[field->FieldNo()] & mtffCompressed) || !(owner_->OnDecompressField || owner_->OnCompressField))
    return false;
  // Bytes an event made are never read past their end, also when only OnCompressField is set.
  const Byte* bytes = mtLongValueData(value);
  Cardinal size = mtLongValueSize(value);
  // Declared out here because bytes may point into it until the copy below is done.
  TmtEventBytes plain;
  if (owner_->OnDecompressField) {
    plain = mtRunCompressEvent(owner_->OnDecompressField, owner_, field, bytes, size);
    bytes = plain.Data.get();
    size = plain.Size;
  }
  const auto dataSize = static_cast<std::size_t>(field->DataSize());
  // Shorter values are filled up with zeros: with a DataSize of 21, a stored "abc" and its NUL
  // give 22 bytes.
  out.assign(dataSize + 1, 0);
  if (size) std::memcpy(out.data(), bytes, std::min<std::size_t>(size, dataSize));
  if ((field->DataType() == ftString || field->DataType() == ftFixedChar) && dataSize > 0) {
    out[dataSize - 1] = 0;  // a text keeps its closing NUL
  } else if (field->DataType() == ftWideString && dataSize >= 4) {
    // A text never claims more bytes than the value holds.
    Integer bytes;
    std::memcpy(&bytes, out.data(), 4);
    // With a DataSize of 44 a count of 60 becomes 40, and a negative one 0.
    bytes = std::clamp(bytes, 0, static_cast<Integer>(dataSize - 4));
    std::memcpy(out.data(), &bytes, 4);
  }
  return true;
}

// Rows

void TmtCommon::AddRow(TmtRecord* row) {
  if (freeSlots_.empty()) {
    row->SlotNo = slotCounter_++;
    rows_.Add(row);
  } else {
    row->SlotNo = freeSlots_.back();
    freeSlots_.pop_back();
    rows_.Put(row->SlotNo, row);
  }
  row->UniqueNo = uniqueCounter_++;
  row->Flags |= 1;
  if (enableVersioning_) row->UpdateStatus = usInserted;
  if (uniqueCounter_ > 2147483599) throw EMemTableFatalError(kmtBookmarkCounter);
}

void TmtCommon::RemoveRow(TmtRecord* row) {
  // SlotNo lies in a packed record and cannot be bound to a reference, so a temporary copy is
  // passed. The slot stays in the list as nil; other rows keep their numbers, and loops over the
  // rows must skip nil.
  freeSlots_.push_back(Integer{row->SlotNo});
  rows_.Put(row->SlotNo, nullptr);
}

void TmtCommon::DeleteRow(TmtRecord* row) {
  RemoveRow(row);
  FreeRecord(row, true, true);
}

void TmtCommon::ClearRows() {
  for (int i = 0; i < rows_.Count(); ++i)
    if (auto* row = Row(i)) FreeRecord(row, true, true);
  // The free slots and counters must go together with the list. A leftover free slot would make
  // AddRow call Put past the end, where the row is silently dropped.
  freeSlots_.clear();
  slotCounter_ = 0;
  uniqueCounter_ = 0;
  rows_.Clear();
  // Slot and unique numbers start again at 0, so only the new identity separates the new rows from
  // the old.
  NewIdentity();
}

// Settings

void TmtCommon::SetPerformance(TmtPerformance value) {
  TLock lock(this);
  // Takes effect on the layout with the next ComputeLayout.
  performance_ = value;
}

void TmtCommon::SetStandalone(bool value) {
  if (value == standalone_) return;
  // A change between LockStore and UnlockStore would leave the lock unbalanced.
  if (owner_->Active()) throw EMemTableError(kmtTableMustBeClosed);
  if (attachMaxCount_ > 1) throw EMemTableError(kmtChildrenAttached);
  standalone_ = value;
}

// Tables on the store

int TmtCommon::AttachTable(TmtCustomMemTable* table) {
  TLock lock(this);
  auto empty = std::find(tables_.begin(), tables_.end(), nullptr);
  if (empty == tables_.end()) {
    // A further entry enlarges the bookmark area of each record, which cannot change under an open
    // table.
    if (AnyTableOpen()) throw EMemTableError(kmtTableMustBeClosed);
    tables_.push_back(nullptr);
    attachMaxCount_ = static_cast<int>(tables_.size());
    // push_back may have moved the entries, so the iterator is taken anew.
    empty = tables_.end() - 1;
  }
  *empty = table;
  return static_cast<int>(empty - tables_.begin());
}

void TmtCommon::DetachTable(const TmtCustomMemTable* table) {
  TLock lock(this);
  // The entry is emptied, not removed, so the other tables keep their entry numbers.
  for (auto*& entry : tables_)
    if (entry == table) entry = nullptr;
}

bool TmtCommon::AnyTableOpen() const {
  return std::any_of(tables_.begin(), tables_.end(), [](TmtCustomMemTable* t) { return t && t->Active(); });
}

void TmtCommon::CloseAllBut(const TmtCustomMemTable* keep) {
  // Walks over a copy, so a change to tables_ during Close does not disturb the loop.
  for (TmtCustomMemTable* table : std::vector<TmtCustomMemTable*>(tables_))
    if (table && table != keep) table->Close();
}

void TmtCommon::RefreshBrowsingBut(const TmtCustomMemTable* skip) {
  // Tables in another state, such as editing, are passed over.
  for (TmtCustomMemTable* table : tables_)
    if (table && table != skip && table->Active() && table->State() == dsBrowse) table->Refresh();
}

void TmtCommon::ReloadAllIndexes() {
  for (TmtCustomMemTable* table : tables_) {
    if (!table || !table->IsCursorOpen()) continue;
    table->Indexes()->MarkAllOutOfDate();
    table->UpdateIndexes();
  }
}

void TmtCommon::SetAttachMaxCount(int value) {
  TLock lock(this);
  if (value < 1) throw ERangeError(kmtInvalidArgument);
  if (AnyTableOpen()) throw EMemTableError(kmtTableMustBeClosed);
  attachMaxCount_ = value;
  tables_.resize(value, nullptr);
}

void TmtCommon::SetEnableVersioning(bool value) {
  TLock lock(this);
  enableVersioning_ = value;
}

void TmtCommon::SetVersioningMode(TmtVersioningMode value) {
  TLock lock(this);
  versioningMode_ = value;
}

void TmtCommon::SetModified(bool value) {
  TLock lock(this);
  modified_ = value;
}

void TmtCommon::SetAutoIncMin(Int64 value) {
  TLock lock(this);
  autoIncMin_ = value;
  // A maximum below the new minimum becomes one less than it: minimum 10 with maximum 5 gives 9,
  // an empty range.
  if (autoIncMax_ < value) autoIncMax_ = value - 1;
}

void TmtCommon::SetAutoIncMax(Int64 value) {
  TLock lock(this);
  autoIncMax_ = value;
}

void TmtCommon::ResetAutoInc() {
  TLock lock(this);
  autoIncMax_ = autoIncMin_ - 1;
}

// Splits the value into its parts: 1031 gives language 7, sublanguage 1 and sort 0.
// RecomputeLocale puts them together again as 1024 | 7 = 1031.
void TmtCommon::SetLocaleID(Integer value) {
  TLock lock(this);
  localeID_ = value;
  languageID_ = value & 255;
  subLanguageID_ = (value >> 10) & 63;
  sortID_ = (value >> 16) & 15;
}

void TmtCommon::RecomputeLocale() {
  localeID_ = (((subLanguageID_ * 1024) | languageID_) & 0xFFFF) | (sortID_ << 16);
}

void TmtCommon::SetLanguageID(Integer value) {
  TLock lock(this);
  languageID_ = value;
  RecomputeLocale();
}

void TmtCommon::SetSubLanguageID(Integer value) {
  TLock lock(this);
  subLanguageID_ = value;
  RecomputeLocale();
}

void TmtCommon::SetSortID(Integer value) {
  TLock lock(this);
  sortID_ = value;
  RecomputeLocale();
}

}  // namespace qz
