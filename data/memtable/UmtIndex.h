// Indexes of the in-memory table: ordered lists of the store's rows with their key fields.
#pragma once

#include "data/memtable/UmtCommon.h"

#include <vector>

namespace qz {

class TmtIndex;

using TmtFilterIndexEvent = TMethodEvent<void(TDataSet* DataSet, TmtIndex* Index, bool& Accept)>;

inline constexpr const char* mtRowOrderIndexName = "__MT__ROWORDER";
inline constexpr const char* mtAutoIndexPrefix = "__MT__AUTO_";

// Parses a field name list ("A;B:DC") into list; RecalcOnIndex is switched on for calculated fields.
void mtBuildFieldList(TmtCustomMemTable* table, const AnsiString& fieldNames, TmtFieldList& list);
TmtifoOptions mtCompareOptionsToFieldOptions(TmtMemTableCompareOptions options);
TmtMemTableCompareOptions mtIndexOptionsToCompareOptions(TIndexOptions options);

class TmtIndex {
 public:
  // An index over fieldNames (empty: the row-order index).
  TmtIndex(TmtCustomMemTable* table, const AnsiString& name, const AnsiString& fieldNames,
           TmtMemTableCompareOptions options, TmtUpdateStatusSet statuses, bool sortable);

  const AnsiString& Name() const { return name_; }
  const AnsiString& FieldNames() const { return fieldNames_; }
  TmtCustomMemTable* Table() const { return table_; }
  const TmtFieldList& Fields() const { return fields_; }
  TmtMemTableCompareOptions CompareOptions() const { return options_; }
  TmtUpdateStatusSet UpdateStatuses() const { return statuses_; }
  bool HoldsStatus(int status) const { return (statuses_ >> status) & 1; }
  bool IsRowOrder() const { return rowOrder_; }
  bool Sortable() const { return sortable_; }
  bool Unique() const { return options_.Contains(mtcoUnique); }
  bool Maintained() const { return !options_.Contains(mtcoNonMaintained); }
  bool UpToDate() const { return upToDate_; }
  void SetUpToDate(bool value) { upToDate_ = value; }

  int Count() const { return rows_.Count(); }
  TmtRecord* Row(int position) const { return static_cast<TmtRecord*>(rows_.Get(position)); }
  int BlockCount() const { return rows_.BlockCount(); }
  // Bytes of the row list mapped outside the heap.
  std::size_t BytesMapped() const { return rows_.BytesMapped(); }

  void LoadIndexRows();
  void SortIndex();
  void UpdateIndex();
  void ClearIndex();
  // Searches key over fields; found tells whether position holds a matching row (else position is
  // where the key would go, or the count).
  // A scan is used when forced, or on an out-of-date, row-order or small index; else a binary search.
  void FindKey(const TmtFieldList& fields, const TmtRecord* key, bool& found, int& position, bool respectFilter,
               bool nearest, bool forceScan = false);
  // The position of a stored row.
  bool FindRow(const TmtRecord* row, int& position, bool firstMatch);
  bool FindSlot(int slot, int& position);
  // The position where a row with key's values goes: before the first row that does not sort before it.
  int InsertPosition(const TmtRecord* key);
  void InsertAt(int position, TmtRecord* row) { rows_.Insert(position, row); }
  void DeleteAt(int position) { rows_.Delete(position); }

 private:
  // The rows the index holds, in store order.
  TmtRowVector IndexRows() const;
  void SortAndAssign(TmtRowVector rows);
  void LoadAndSort();
  void SortRows(TmtRowVector& rows) const;
  // Sorts on keys taken out of the rows: the one numeric key field, or the prefix of the first text key.
  bool KeyTakenOut(const TmtFieldListEntry& key) const;
  void SortByNumber(TmtRowVector& rows, const TmtFieldListEntry& key) const;
  void SortByPrefix(TmtRowVector& rows, const TmtFieldListEntry& key) const;
  bool SortsBefore(const TmtRecord* a, const TmtRecord* b) const;
  bool Accepts(TmtRecord* row) const;
  void SequentialFind(const TmtFieldList& fields, const TmtRecord* key, bool& found, int& position,
                      bool respectFilter, bool nearest);
  void PrefetchProbes(int lo, int mid, int hi) const;
  void BinaryFind(const TmtFieldList& fields, const TmtRecord* key, bool& found, int& position, bool respectFilter,
                  bool nearest);

  TmtCustomMemTable* table_;
  AnsiString name_;
  AnsiString fieldNames_;
  TmtList rows_;
  TmtFieldList fields_;
  TmtMemTableCompareOptions options_;
  TmtUpdateStatusSet statuses_;
  bool upToDate_ = false;
  bool sortable_;
  bool rowOrder_;
};

enum TmtChangeKind { mtckInsert, mtckEdit, mtckDelete };

// A table's indexes; entry 0 is the row-order index.
class TmtIndexes {
 public:
  explicit TmtIndexes(TmtCustomMemTable* table);
  ~TmtIndexes();
  TmtIndexes(const TmtIndexes&) = delete;
  TmtIndexes& operator=(const TmtIndexes&) = delete;

  int Count() const { return static_cast<int>(indexes_.size()); }
  TmtIndex* Items(int i) const { return indexes_[i]; }
  TmtIndex* RowOrderIndex() const { return indexes_[0]; }
  void AddToCollection(TmtIndex* index);
  // Frees the index; never the row-order index.
  void RemoveFromCollection(TmtIndex* index);
  TmtIndex* IndexByName(std::string_view name) const;
  TmtIndex* IndexByFieldNames(std::string_view fieldNames) const;
  void MarkAllOutOfDate();
  void UpdateAllIndexes();
  // EMemTableDupKey when record's key is in a unique index at a row other than stored.
  void CheckUnique(const TmtRecord* record, const TmtRecord* stored);
  // Keeps every index right after a change of stored (values of record; position on the current index).
  void ReflectChange(TmtChangeKind kind, const TmtRecord* record, TmtRecord* stored, int position);
  // Position of the key in the current index, -1 when not found.
  int SearchIndexes(TmtFieldList& fields, const TmtRecord* key, bool autoAdd, bool respectFilter);

 private:
  void ReflectInsert(TmtIndex* index, const TmtRecord* key, TmtRecord* stored, int position, bool current);

  TmtCustomMemTable* table_;
  std::vector<TmtIndex*> indexes_;
};

}  // namespace qz
