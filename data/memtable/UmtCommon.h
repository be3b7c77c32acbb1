// The record store of the in-memory table: rows and their layout, the block list that holds rows
// and index orders, and the field lists of keys.
//
// A row (and every record buffer) is a TmtRecord header followed by the data area: the fixed fields
// (null-flag byte + value each), the calculated area, the bookmark area, then one slot per long field
// (null-flag byte + address of a length-prefixed value owned by the record, or nil).
#pragma once

#include "data/memtable/UmtConsts.h"
#include "platform/classes/CriticalSections.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace qz {

class TmtCustomMemTable;

inline constexpr int mtMaxFields = 286;
inline constexpr Byte mtNull = 0;
inline constexpr Byte mtSet = 2;

// Per-field flags of the store.
inline constexpr Byte mtffLong = 1;
inline constexpr Byte mtffCompressed = 2;
inline constexpr Byte mtffChanged = 4;

// Packed: rows lie back to back in the record pool without padding.
#pragma pack(push, 1)
struct TmtRecord {
  Integer IndexPos;      // position in the current index of the buffer's table; -1 when none
  Integer SlotNo;        // place in the store's row list; -1 outside the store
  Integer UniqueNo;      // given once per stored row; -1 when none
  Integer TransLevel;    // transaction level of the last change
  TmtRecord* Older;      // previous version, or nil
  Byte Flags;            // bit 0: the row belongs to the store
  Byte UpdateStatus;     // TUpdateStatus
  Byte* Data() { return reinterpret_cast<Byte*>(this + 1); }
  const Byte* Data() const { return reinterpret_cast<const Byte*>(this + 1); }
};
#pragma pack(pop)
static_assert(sizeof(TmtRecord) == 26);

inline TmtRecord* AsRecord(TRecordBuffer buffer) { return reinterpret_cast<TmtRecord*>(buffer); }
inline TRecordBuffer AsBuffer(TmtRecord* record) { return reinterpret_cast<TRecordBuffer>(record); }

// Length-prefixed values: a 32-bit byte count followed by the bytes (data nil: left to the caller).
Byte* mtNewLongValue(const void* data, Cardinal size);
void mtFreeLongValue(Byte* value);
inline Cardinal mtLongValueSize(const Byte* value) {
  Cardinal size;
  std::memcpy(&size, value, 4);
  return size;
}
inline const Byte* mtLongValueData(const Byte* value) { return value + 4; }

// A compression event: Size bytes at Buffer in; the event's own bytes in ResultBuffer and their count in
// Size out.
using TmtCompressEvent = TMethodEvent<void(TDataSet* DataSet, TField* Field, const void* Buffer, int& Size,
                                           std::unique_ptr<Byte[]>& ResultBuffer)>;

// What a compression event made of size bytes at data; EMemTableError for a negative size or a
// missing result.
struct TmtEventBytes {
  std::unique_ptr<Byte[]> Data;
  Cardinal Size = 0;
};
TmtEventBytes mtRunCompressEvent(const TmtCompressEvent& event, TDataSet* dataSet, TField* field, const void* data,
                                 Cardinal size);

// A long-field slot: the null-flag byte and a full-width address.
inline constexpr int mtLongSlotSize = 1 + static_cast<int>(sizeof(Byte*));

// The address stored in a long-field slot (after its null-flag byte).
inline Byte* mtLongPtr(const Byte* slot) {
  Byte* p;
  std::memcpy(&p, slot + 1, sizeof p);
  return p;
}
inline void mtSetLongPtr(Byte* slot, Byte* p) { std::memcpy(slot + 1, &p, sizeof p); }

// Working storage of a sort or a rebuild: arrays of 2 MiB or more are mapped in huge pages and made present
// in one call (in 4 KiB pages of the heap each page faults on its first touch); smaller ones come from the heap.
void* mtAllocWork(std::size_t bytes);
void mtFreeWork(void* p, std::size_t bytes);

template <class T>
struct TmtWorkAllocator {
  using value_type = T;
  TmtWorkAllocator() = default;
  template <class U>
  TmtWorkAllocator(const TmtWorkAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(mtAllocWork(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { mtFreeWork(p, n * sizeof(T)); }
  friend bool operator==(const TmtWorkAllocator&, const TmtWorkAllocator&) { return true; }
};

template <class T>
using TmtWorkVector = std::vector<T, TmtWorkAllocator<T>>;
using TmtRowVector = TmtWorkVector<void*>;

// A list of pointers in blocks of at most 2000 entries: inserting and deleting in the middle of
// long lists moves at most one block.
class TmtList {
 public:
  TmtList() = default;
  TmtList(const TmtList&) = delete;
  TmtList& operator=(const TmtList&) = delete;
  ~TmtList() { Clear(); }

  int Count() const { return count_; }
  int BlockCount() const { return static_cast<int>(blocks_.size()); }
  // nil outside the range.
  void* Get(int i) const {
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(count_)) return nullptr;
    if (startsValid_ && uniform_) return blocks_[i / kMaxBlock].Items[i % kMaxBlock];
    auto [b, k] = Locate(i);
    return blocks_[b].Items[k];
  }
  // Asks the processor to fetch entry i ahead of its use (a hint: only where division finds it).
  void Prefetch(int i) const {
    if (static_cast<unsigned>(i) < static_cast<unsigned>(count_) && startsValid_ && uniform_)
      __builtin_prefetch(blocks_[i / kMaxBlock].Items + i % kMaxBlock);
  }
  void Put(int i, void* p);
  void Add(void* p) {
    if (!blocks_.empty()) {
      Block& last = blocks_.back();
      if (last.Size < last.Capacity && last.Size < last.Room) {
        last.Items[last.Size++] = p;
        ++count_;
        if (last.Size == kMaxBlock + 1) Touch();  // entries past kMaxBlock cannot be found by division
        return;
      }
    }
    AddSlow(p);
  }
  void Insert(int i, void* p);
  void Delete(int i);
  void Clear();
  // The entries as one array, and the list rebuilt from one.
  TmtRowVector ToVector() const;
  void Assign(std::span<void* const> items);
  // Bytes of entry storage mapped outside the heap.
  std::size_t BytesMapped() const { return chunks_.size() * kChunkBytes; }

  static constexpr int kMaxBlock = 2000;

 private:
  // Capacity follows the list's growth rule, which decides where blocks end; the storage (Room entries)
  // grows in fewer, larger steps. The blocks of a long list take their storage from chunks mapped in huge
  // pages, one block of kMaxBlock entries each, instead of from the heap.
  struct Block {
    void** Items = nullptr;
    int Size = 0;
    int Capacity = 0;
    int Room = 0;
    bool Pooled = false;
    bool Full() const { return Size == Capacity; }
  };
  static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
  static constexpr int kUnitsPerChunk = static_cast<int>(kChunkBytes / (kMaxBlock * sizeof(void*)));
  // Lists of this many blocks or more take new blocks' storage from the chunks.
  static constexpr int kPooledFromBlocks = 32;

  // The block holding entry i and i's place in it.
  std::pair<int, int> Locate(int i) const;
  void AddSlow(void* p);
  // Makes room for at least one more entry (and capacity by the growth rule when the block is full).
  void Grow(Block& block);
  // Storage for room entries; a block-sized unit from the chunks when pooled.
  void NewStorage(Block& block, int room, bool pooled);
  void FreeStorage(Block& block);
  void** TakeUnit();
  bool Pooling() const { return static_cast<int>(blocks_.size()) >= kPooledFromBlocks || !chunks_.empty(); }
  void Touch() { startsValid_ = false; }

  std::vector<Block> blocks_;
  int count_ = 0;
  mutable std::vector<int> starts_;
  mutable bool startsValid_ = false;
  mutable bool uniform_ = false;  // every block but the last is full: entry i is found by division
  std::vector<void*> chunks_;
  std::vector<void**> freeUnits_;
  void** nextUnit_ = nullptr;
  int unitsLeft_ = 0;
};

// Fields of an index key, a search key or a master/detail link.
struct TmtFieldListEntry {
  int Offset = 0;  // the field's slot in the data area
  int FieldNo = 0;
  TField* Field = nullptr;
  TmtifoOptions Options = 0;
  TFieldType Type = ftUnknown;
  Byte StoreFlags = 0;  // mtffLong, mtffCompressed
};

class TmtFieldList {
 public:
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  const TmtFieldListEntry& operator[](int i) const { return entries_[i]; }
  TmtFieldListEntry& operator[](int i) { return entries_[i]; }
  int Add(const TmtFieldListEntry& entry);
  int IndexOf(const TField* field) const;
  void CopyTo(TmtFieldList& target) const { target = *this; }
  // Or's the option bytes of other into these for the common length.
  void MergeOptions(const TmtFieldList& other);
  void SetOptions(TmtifoOptions options);
  Byte LocateOptions = 0;

 private:
  std::vector<TmtFieldListEntry> entries_;
};

// Fixed-size records handed out from blocks that double in size: rows lie close together and freeing is
// cheap. Blocks of a large table are mapped in huge pages, outside the heap.
class TmtRecordPool {
 public:
  TmtRecordPool() = default;
  TmtRecordPool(const TmtRecordPool&) = delete;
  TmtRecordPool& operator=(const TmtRecordPool&) = delete;
  ~TmtRecordPool() { Release(); }

  void Reset(int recordSize);
  Byte* Alloc();
  void Free(Byte* record);
  std::size_t BytesMapped() const { return bytesMapped_; }

  static constexpr std::size_t kHugeBlock = std::size_t{2} << 20;

 private:
  struct TBlock {
    Byte* Memory;
    std::size_t Bytes;
    bool Mapped;
  };
  void AddBlock();
  void Release();

  std::vector<TBlock> blocks_;
  std::size_t bytesMapped_ = 0;
  int recordSize_ = 0;
  int left_ = 0;  // records not yet handed out in the last block
  Byte* next_ = nullptr;
  Byte* free_ = nullptr;
};

class TmtCommon {
 public:
  explicit TmtCommon(TmtCustomMemTable* owner);
  ~TmtCommon();
  TmtCommon(const TmtCommon&) = delete;
  TmtCommon& operator=(const TmtCommon&) = delete;

  // The store's lock; a standalone store takes none.
  void LockStore() {
    if (!standalone_) lock_.Enter();
  }
  void UnlockStore() {
    if (!standalone_) lock_.Leave();
  }
  class TLock {
   public:
    explicit TLock(TmtCommon* store) : store_(store) { store_->LockStore(); }
    ~TLock() { store_->UnlockStore(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

   private:
    TmtCommon* store_;
  };

  TmtCustomMemTable* Owner() const { return owner_; }

  // Tables on the store, one entry per AttachMaxCount; the owner takes entry 0.
  // The first empty entry, else a new one (refused while a table on the store is open).
  int AttachTable(TmtCustomMemTable* table);
  void DetachTable(const TmtCustomMemTable* table);
  const std::vector<TmtCustomMemTable*>& Tables() const { return tables_; }
  bool AnyTableOpen() const;
  void CloseAllBut(const TmtCustomMemTable* keep);
  void RefreshBrowsingBut(const TmtCustomMemTable* skip);
  // Every open table's indexes reloaded from the rows (after rows were replaced).
  void ReloadAllIndexes();

  // Layout, from the owner's field definitions.
  void ComputeLayout();
  int FieldCount() const { return fieldCount_; }
  int RecordSize() const { return recordSize_; }
  int DataSize() const { return dataSize_; }
  int FixedSize() const { return fixedEnd_; }
  int CalcStart() const { return calcStart_; }
  int BookmarkStart() const { return bookmarkStart_; }
  int FieldOffset(int fieldNo) const { return offsets_[fieldNo]; }
  Byte FieldFlags(int fieldNo) const { return fieldFlags_[fieldNo]; }
  bool IsLongField(int fieldNo) const { return fieldNo > 0 && (fieldFlags_[fieldNo] & mtffLong); }
  void MarkChanged(int fieldNo) {
    if (fieldNo > 0 && fieldNo <= mtMaxFields) {
      fieldFlags_[fieldNo] |= mtffChanged;
      if (fieldNo > changedUpTo_) changedUpTo_ = fieldNo;
    }
  }
  void ClearChangedMarks();
  // The field's slot offset in the data area (calculated fields in the calculated area).
  int SlotOffset(const TField* field) const;
  // The address of the field's null-flag byte in record (nil for a nil record).
  Byte* FieldSlot(TmtRecord* record, const TField* field) const;
  // A list entry for field (raises for fields the layout does not hold).
  TmtFieldListEntry EntryFor(TField* field, TmtifoOptions options) const;

  // Records.
  TmtRecord* NewRecord();
  void InitRecord(TmtRecord* record) const;
  void FreeRecord(TmtRecord* record, bool freeLongValues = true, bool freeVersions = true);
  void CopyRecord(const TmtRecord* source, TmtRecord* target) const;
  TmtRecord* DuplicateRecord(const TmtRecord* source, bool withLongValues);
  // Hands the buffer's own long values to the stored row, then copies the fixed part.
  void MoveRecordInto(TmtRecord* buffer, TmtRecord* stored);
  void FreeLongValues(TmtRecord* record);
  // The value bytes of a long field of record: its own, else the stored row's; nil when none.
  const Byte* LongValue(const TmtRecord* record, int fieldNo, bool mustFind) const;
  // Stores a copy of data as record's own long value; a field marked compressed goes through the owner's
  // OnCompressField, else it is trimmed. The previous value stays when the event raises.
  void SetLongValue(TmtRecord* record, TField* field, const void* data, Cardinal size);
  // Whether the stored bytes of a long field go through the owner's field or blob compression events.
  bool TransformsLongValue(const TField* field) const;
  // The stored bytes of a compressed field, through the owner's OnDecompressField when set, into out
  // (DataSize bytes and a closing NUL, cut and zero-filled); false when no compression event is set.
  bool DecompressValue(TField* field, const Byte* value, std::vector<Byte>& out) const;

  // Rows.
  void AddRow(TmtRecord* row);
  void RemoveRow(TmtRecord* row);
  void DeleteRow(TmtRecord* row);
  void ClearRows();
  int RowCount() const { return rows_.Count(); }
  TmtRecord* Row(int slot) const { return static_cast<TmtRecord*>(rows_.Get(slot)); }
  Integer Identity() const { return identity_; }
  // Bytes of rows and of the row list mapped outside the heap.
  std::size_t BytesMapped() const { return pool_.BytesMapped() + rows_.BytesMapped(); }

  // Settings.
  TmtPerformance Performance() const { return performance_; }
  void SetPerformance(TmtPerformance value);
  bool Standalone() const { return standalone_; }
  void SetStandalone(bool value);
  int AttachMaxCount() const { return attachMaxCount_; }
  void SetAttachMaxCount(int value);
  bool EnableVersioning() const { return enableVersioning_; }
  void SetEnableVersioning(bool value);
  TmtVersioningMode VersioningMode() const { return versioningMode_; }
  void SetVersioningMode(TmtVersioningMode value);
  int DeletedCount() const { return deletedCount_; }
  void CountDeleted(int delta) { deletedCount_ += delta; }
  bool Modified() const { return modified_; }
  void SetModified(bool value);
  // The modified flag set by a caller that holds the store's lock.
  void MarkModified() { modified_ = true; }
  Integer TransactionLevel() const { return transactionLevel_; }
  void SetTransactionLevel(Integer value) { transactionLevel_ = value; }
  // Puts row into slot in place of the row there (rolling a version back).
  void ReplaceRow(int slot, TmtRecord* row) { rows_.Put(slot, row); }
  Int64 AutoIncMin() const { return autoIncMin_; }
  void SetAutoIncMin(Int64 value);
  Int64 AutoIncMax() const { return autoIncMax_; }
  void SetAutoIncMax(Int64 value);
  void ResetAutoInc();

  // Locale of string comparison.
  Integer LocaleID() const { return localeID_; }
  void SetLocaleID(Integer value);
  Integer LanguageID() const { return languageID_; }
  void SetLanguageID(Integer value);
  Integer SubLanguageID() const { return subLanguageID_; }
  void SetSubLanguageID(Integer value);
  Integer SortID() const { return sortID_; }
  void SetSortID(Integer value);

 private:
  void NewIdentity();
  void RecomputeLocale();
  void LayoutDefs(TFieldDefs* defs, int& fixedSize, int& fieldNo);
  bool LongByRule(TFieldType type, int size) const;

  TCriticalSection lock_;
  TmtCustomMemTable* owner_;
  std::vector<TmtCustomMemTable*> tables_;
  TmtList rows_;
  std::vector<Integer> freeSlots_;
  Integer slotCounter_ = 0;
  Integer uniqueCounter_ = 0;
  Integer identity_ = -1;
  TmtRecordPool pool_;

  int fieldCount_ = 0;
  std::array<int, mtMaxFields + 1> offsets_{};
  std::array<Byte, mtMaxFields + 1> fieldFlags_{};
  int changedUpTo_ = mtMaxFields;  // no changed mark above this field number
  std::vector<int> longFields_;  // offsets of the long-field slots
  int calcStart_ = 0;
  int bookmarkStart_ = 0;
  int longStart_ = 0;
  int fixedEnd_ = 0;
  int dataSize_ = 0;
  int recordSize_ = sizeof(TmtRecord);

  Int64 autoIncMin_ = 0;
  Int64 autoIncMax_ = 0;
  int deletedCount_ = 0;
  TmtPerformance performance_ = mtpfFast;
  TmtVersioningMode versioningMode_ = mtvm1SinceCheckPoint;
  bool enableVersioning_ = false;
  bool modified_ = false;
  Integer transactionLevel_ = 0;
  bool standalone_ = false;
  int attachMaxCount_ = 1;

  Integer localeID_ = 1024;
  Integer languageID_ = 0;
  Integer subLanguageID_ = 1;
  Integer sortID_ = 0;
};

// Bytes of the bookmark area per table: slot number, unique number, bookmark flag.
inline constexpr int mtBookmarkSlotSize = 9;

}  // namespace qz
