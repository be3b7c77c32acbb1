/*
 * Builds, searches and maintains the table's lists of row pointers. An index collects the rows its
 * statuses and filter admit, sorts them by its field list and is then marked up to date; that mark
 * lets FindKey use a binary search, and without it the rows are scanned. TmtIndexes owns the
 * indexes, carries each insert, edit and delete into them, or marks them out of date, and picks or
 * creates an index that suits a search. Positions in the current index also feed the table's
 * cursor.
 */
#include "data/memtable/UmtIndex.h"

#include "data/memtable/UmtCompare.h"
#include "data/memtable/UmtMemTable.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

// Binary types of the stream format (memos included), which cannot carry an index.
bool IsBinaryType(TFieldType type) {
  return type == ftBytes || type == ftVarBytes || (type >= ftBlob && type <= ftTypedBinary);
}

// Letters count in either case and unknown ones are passed over: "cd" gives 2 | 1 = 3.
TmtifoOptions OptionLetters(std::string_view letters) {
  TmtifoOptions options = 0;
  for (char c : letters) {
    switch (AnsiUpperChar(c)) {
      case 'C': options |= mtifoCaseInsensitive; break;
      case 'D': options |= mtifoDescending; break;
      case 'N': options |= mtifoIgnoreNull; break;
      case 'P': options |= mtifoPartial; break;
      case 'L': options |= mtifoIgnoreLocale; break;
      default: break;
    }
  }
  return options;
}

}  // namespace

namespace {

void AddListField(TmtCustomMemTable* table, const AnsiString& name, TmtifoOptions options, TmtFieldList& list) {
  TField* field = table->FieldByName(name);
  if (field->FieldKind() == fkAggregate || IsBinaryType(field->DataType()) || !mtIsSupportedType(field->DataType()))
    DatabaseErrorFmt(kmtCantIndexOnField, {field->DisplayName()});
  // Tells the table that an index depends on calculated values: scans then recalculate each row
  // before comparing, and sorts do not work on keys copied beforehand.
  if (field->FieldKind() == fkCalculated) table->SetRecalcOnIndex(true);
  list.Add(table->Store()->EntryFor(field, options));
}

}  // namespace

// Parses parts of the form name:letters separated by semicolons. "Name:CD;Age" adds Name with
// options 3 and Age with 0; empty parts are skipped. The list is cleared first, so an error on a
// later field leaves the earlier ones in it.
void mtBuildFieldList(TmtCustomMemTable* table, const AnsiString& fieldNames, TmtFieldList& list) {
  list.Clear();
  // One plain name (the usual search): what splitting and trimming would give.
  if (!fieldNames.empty() && fieldNames.find_first_of(";:") == AnsiString::npos &&
      static_cast<unsigned char>(fieldNames.front()) > ' ' && static_cast<unsigned char>(fieldNames.back()) > ' ')
    return AddListField(table, fieldNames, 0, list);
  for (const AnsiString& part : SplitString(fieldNames, ";")) {
    AnsiString name = Trim(part);
    if (name.empty()) continue;
    TmtifoOptions options = 0;
    if (auto colon = name.find(':'); colon != AnsiString::npos) {
      options = OptionLetters(std::string_view(name).substr(colon + 1));
      name = Trim(name.substr(0, colon));
    }
    AddListField(table, name, options, list);
  }
}

TmtifoOptions mtCompareOptionsToFieldOptions(TmtMemTableCompareOptions options) {
  // The mask cuts off mtcoUnique and mtcoNonMaintained, which have no per-field meaning:
  // descending plus unique is 1 + 32 = 33, and 33 & 31 leaves 1.
  return static_cast<TmtifoOptions>(options.Mask() & 31);
}

TmtMemTableCompareOptions mtIndexOptionsToCompareOptions(TIndexOptions options) {
  TmtMemTableCompareOptions result;
  if (options.Contains(ixUnique)) result.Include(mtcoUnique);
  if (options.Contains(ixDescending)) result.Include(mtcoDescending);
  if (options.Contains(ixCaseInsensitive)) result.Include(mtcoCaseInsensitive);
  if (options.Contains(ixNonMaintained)) result.Include(mtcoNonMaintained);
  return result;
}

// TmtIndex

TmtIndex::TmtIndex(TmtCustomMemTable* table, const AnsiString& name, const AnsiString& fieldNames,
                   TmtMemTableCompareOptions options, TmtUpdateStatusSet statuses, bool sortable)
    : table_(table), name_(name), fieldNames_(fieldNames), options_(options), statuses_(statuses),
      sortable_(sortable), rowOrder_(!sortable) {
  if (!fieldNames.empty()) mtBuildFieldList(table, fieldNames, fields_);
  fields_.SetOptions(mtCompareOptionsToFieldOptions(options));
  // With no rows in the store there is nothing to sort; otherwise the index counts as out of date
  // until UpdateIndex runs.
  upToDate_ = table->Store()->RowCount() == 0;
}

bool TmtIndex::Accepts(TmtRecord* row) const { return table_->FilterIndexAccepts(const_cast<TmtIndex*>(this), row); }

// Collects the rows in slot order under the store's lock. The row order index keeps this order,
// which FindSlot makes use of.
TmtRowVector TmtIndex::IndexRows() const {
  TmtCommon* store = table_->Store();
  TmtCommon::TLock lock(store);
  TmtRowVector rows;
  rows.reserve(store->RowCount());
  bool versioning = store->EnableVersioning();
  for (int slot = 0; slot < store->RowCount(); ++slot) {
    TmtRecord* row = store->Row(slot);
    if (!row || !HoldsStatus(row->UpdateStatus)) continue;
    // Even an index that holds deleted rows shows them only while versioning is on.
    if (row->UpdateStatus == usDeleted && !versioning) continue;
    if (Accepts(row)) rows.push_back(row);
  }
  return rows;
}

void TmtIndex::LoadIndexRows() {
  rows_.Clear();
  // The rows arrive unsorted, so binary searches stay off until SortIndex has run.
  upToDate_ = false;
  rows_.Assign(IndexRows());
}

bool TmtIndex::SortsBefore(const TmtRecord* a, const TmtRecord* b) const {
  return CompareForIndex(*table_->Store(), fields_, a, b, false, true) < 0;
}

namespace {

// The sort of the index: a quicksort with median of three that leaves runs of up to five entries,
// then an insertion sort over the whole list.
template <class Item, class Before>
void QuickSortItems(TmtWorkVector<Item>& rows, int l, int r, const Before& before) {
  // Ranges of up to five entries are left as they are for the insertion pass in SortItems.
  while (r - l > 4) {
    int m = (l + r) / 2;
    // Three exchanges order the first, middle and last entry. The scans below have no bounds test
    // and depend on this: rows[l] stops j, and the pivot parked at r - 1 stops i.
    if (before(rows[m], rows[l])) std::swap(rows[l], rows[m]);
    if (before(rows[r], rows[l])) std::swap(rows[l], rows[r]);
    if (before(rows[r], rows[m])) std::swap(rows[m], rows[r]);
    std::swap(rows[m], rows[r - 1]);
    const Item pivot = rows[r - 1];
    int i = l, j = r - 1;
    for (;;) {
      while (before(rows[++i], pivot)) {
      }
      while (before(pivot, rows[--j])) {
      }
      if (j < i) break;
      std::swap(rows[i], rows[j]);
    }
    // Puts the pivot in its final place; entries before it do not sort after it and entries behind
    // it do not sort before it.
    std::swap(rows[i], rows[r - 1]);
    // Recurse into the smaller part, loop over the larger one.
    if (j - l < r - (i + 1)) {
      // Recursing into the smaller part keeps the recursion depth within about log2 of the row
      // count, even for badly split input.
      QuickSortItems(rows, l, j, before);
      l = i + 1;
    } else {
      QuickSortItems(rows, i + 1, r, before);
      r = j;
    }
  }
}

template <class Item, class Before>
void SortItems(TmtWorkVector<Item>& rows, const Before& before) {
  int n = static_cast<int>(rows.size());
  if (n > 1) QuickSortItems(rows, 0, n - 1, before);
  // After the quicksort an entry is at most four places from where it belongs, so this pass stays
  // close to linear. Lists of up to five rows are sorted here alone.
  for (int i = 1; i < n; ++i) {
    Item row = rows[i];
    int j = i;
    for (; j > 0 && before(row, rows[j - 1]); --j) rows[j] = rows[j - 1];
    rows[j] = row;
  }
}

// A row with its one numeric key taken out: the sort then runs over contiguous memory.
struct TNumericItem {
  double Key;
  TmtRecord* Row;
  // Copies of the tie-break values, so comparing two items does not touch the records.
  Integer IndexPos;
  Integer SlotNo;
  // Kept apart from Key, because a NULL has Key 0.0 and would otherwise equal a real zero.
  bool Null;
};

const TmtRecord* RecordOf(const void* p) { return static_cast<const TmtRecord*>(p); }
TmtRecord* RecordOf(void* p) { return static_cast<TmtRecord*>(p); }

// A row with the leading part of its first key text taken out.
struct TPrefixItem {
  TCollationPrefix Key;
  TmtRecord* Row;
};

// A fixed text field compared by the locale rule.
bool IsLocaleText(const TmtFieldListEntry& key) {
  return (key.Type == ftString || key.Type == ftFixedChar) && !(key.Options & (mtifoIgnoreLocale | mtifoPartial));
}

// ftLargeint is not in the list: a double holds whole numbers exactly only up to 2^53, so
// 9007199254740993 would become equal to 9007199254740992.
bool IsNumericKey(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftBoolean: return true;
    default: return false;
  }
}

double NumericKey(const Byte* value, TFieldType type) {
  auto read = [value](auto v) {
    std::memcpy(&v, value, sizeof v);
    return v;
  };
  switch (type) {
    case ftSmallint: return read(std::int16_t{});
    case ftWord: return read(Word{});
    case ftBoolean: return read(std::int16_t{}) != 0;
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return read(double{});
    // Reads the four-byte types: integer, auto-increment, date and time. Call this only for types
    // IsNumericKey accepts.
    default: return read(Integer{});
  }
}

// CompareForIndex with the identity tie-break, on taken-out keys.
int CompareNumericItems(const TNumericItem& a, const TNumericItem& b, bool descending) {
  int result;
  if (!a.Null && !b.Null) result = (a.Key > b.Key) - (a.Key < b.Key);
  else result = a.Null == b.Null ? 0 : (a.Null ? -1 : 1);
  // NULLs turn with the values: for 5 against NULL, 1 becomes -1, so descending order ends with
  // the NULLs.
  if (descending) result = -result;
  if (result) return result;
  if (a.IndexPos >= 0 && b.IndexPos >= 0) return 0;
  if (a.IndexPos < 0 && b.IndexPos >= 0) result = -1;
  else if (a.IndexPos >= 0) result = 1;
  else result = (a.SlotNo > b.SlotNo) - (a.SlotNo < b.SlotNo);
  return descending ? -result : result;
}

}  // namespace

bool TmtIndex::KeyTakenOut(const TmtFieldListEntry& key) const {
  // A copied key can replace the record only if the value lies in the record itself, a NULL has a
  // rank instead of skipping the field, no event decides the order, and no calculated field has to
  // be refreshed.
  return !(key.StoreFlags & mtffLong) && !(key.Options & mtifoIgnoreNull) && !table_->OnCompareFields &&
         !table_->RecalcOnIndex();
}

void TmtIndex::SortRows(TmtRowVector& rows) const {
  const TmtFieldListEntry* key = fields_.Count() > 0 ? &fields_[0] : nullptr;
  // The numeric way compares one key and the tie-break, hence the demand for a single field. The
  // prefix way allows more fields, because equal prefixes fall back to SortsBefore.
  if (key && KeyTakenOut(*key) && fields_.Count() == 1 && IsNumericKey(key->Type)) SortByNumber(rows, *key);
  else if (key && KeyTakenOut(*key) && IsLocaleText(*key)) SortByPrefix(rows, *key);
  else SortItems(rows, [this](const void* a, const void* b) { return SortsBefore(RecordOf(a), RecordOf(b)); });
}

void TmtIndex::SortByNumber(TmtRowVector& rows, const TmtFieldListEntry& key) const {
  TmtWorkVector<TNumericItem> items;
  items.reserve(rows.size());
  for (void* p : rows) {
    TmtRecord* row = RecordOf(p);
    const Byte* slot = row->Data() + key.Offset;
    items.push_back({slot[0] == mtNull ? 0.0 : NumericKey(slot + 1, key.Type), row, row->IndexPos, row->SlotNo,
                     slot[0] == mtNull});
  }
  bool descending = key.Options & mtifoDescending;
  SortItems(items, [descending](const TNumericItem& a, const TNumericItem& b) {
    return CompareNumericItems(a, b, descending) < 0;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = items[i].Row;
}

// The first key field is a text in the locale order: rows whose prefixes differ are ordered by them
// alone, the others by the whole comparison.
void TmtIndex::SortByPrefix(TmtRowVector& rows, const TmtFieldListEntry& key) const {
  // Compares two empty texts just for the locale check. Without it an unknown locale would show up
  // only when two prefixes happened to be equal. A single row needs no comparison and raises no
  // error.
  if (rows.size() > 1) mtLocaleCompare(table_->Store()->LocaleID(), {}, {}, false);  // "Invalid locale."
  TmtWorkVector<TPrefixItem> items;
  items.reserve(rows.size());
  for (void* p : rows) {
    TmtRecord* row = RecordOf(p);
    const Byte* slot = row->Data() + key.Offset;
    // A NULL gets a default prefix; where that equals the prefix of a text, SortsBefore ranks the
    // two.
    items.push_back(
        {slot[0] == mtNull ? TCollationPrefix{} : AnsiCollationPrefix(reinterpret_cast<const char*>(slot + 1)), row});
  }
  bool descending = key.Options & mtifoDescending;
  SortItems(items, [this, descending](const TPrefixItem& a, const TPrefixItem& b) {
    // With differing keys, != descending swaps the answer. Equal keys must not get here: in
    // descending order they would each sort before the other.
    if (a.Key != b.Key) return (a.Key < b.Key) != descending;
    return SortsBefore(a.Row, b.Row);
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = items[i].Row;
}

void TmtIndex::SortIndex() {
  if (!sortable_) {
    upToDate_ = true;
    return;
  }
  SortAndAssign(rows_.ToVector());
}

void TmtIndex::SortAndAssign(TmtRowVector rows) {
  table_->Progress(0, mtpcSort);
  struct Done {
    TmtCustomMemTable* table;
    // Reports 100 on an exception too. As done is declared before the lock, it is destroyed after
    // it, so this call comes once the lock is released.
    ~Done() { table->Progress(100, mtpcSort); }
  } done{table_};
  TmtCommon::TLock lock(table_->Store());
  SortRows(rows);
  rows_.Assign(rows);
  // Set before the uniqueness test: on a duplicate the index keeps its sorted rows, and
  // LoadAndSort sees that it need not load them again.
  upToDate_ = true;
  if (!Unique()) return;
  // Equal keys are neighbours after the sort, so comparing adjacent rows finds every duplicate.
  // The tie-break is off, as it would tell equal keys apart.
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (CompareForIndex(*table_->Store(), fields_, RecordOf(rows[i - 1]), RecordOf(rows[i]), false, false) == 0)
      throw EMemTableDupKey(kmtDuplicateIndex);
}

// LoadIndexRows and SortIndex without the rows passing through the list in between.
void TmtIndex::LoadAndSort() {
  rows_.Clear();
  upToDate_ = false;
  TmtRowVector rows = IndexRows();
  if (rows.empty() || !sortable_) {
    rows_.Assign(rows);
    upToDate_ = true;
    return;
  }
  try {
    SortAndAssign(std::move(rows));
  } catch (...) {
    // The vector was moved into SortAndAssign, so the rows have to be collected anew.
    if (!upToDate_) rows_.Assign(IndexRows());  // a failed sort leaves the rows loaded
    throw;
  }
}

void TmtIndex::UpdateIndex() {
  if (table_->Active() || table_->IsCursorOpen()) {
    LoadAndSort();
  } else {
    upToDate_ = true;
  }
  // Pulls the cursor back when the index has shrunk: with 3 rows left, position 5 becomes 2, and
  // an empty index gives -1.
  if (table_->CurrentIndex() == this && table_->CursorPosition() >= Count())
    table_->SetCursorPosition(Count() - 1);
}

void TmtIndex::ClearIndex() { rows_.Clear(); }

void TmtIndex::SequentialFind(const TmtFieldList& fields, const TmtRecord* key, bool& found, int& position,
                              bool respectFilter, bool nearest) {
  TmtSearchKey search(*table_->Store(), fields, key);
  int n = Count();
  for (int i = 0; i < n; ++i) {
    // Int64 keeps i * 100 from overflowing, which an int would do from row 21474837 on. Row 300 of
    // 1000 reports 30.
    if (i % 100 == 0 && i > 0) table_->Progress(static_cast<int>(Int64{i} * 100 / n), mtpcSearch);
    TmtRecord* row = Row(i);
    if (table_->RecalcOnIndex()) table_->RecalcRow(row);
    int result = search.Compare(row, nearest);
    bool accepted = result == 0 && (!table_->IsFiltering() || !respectFilter || table_->FilterRecord(row, false));
    // A negative result means the key sorts before this row, so for nearest this is the first row
    // past the key.
    if (accepted || (nearest && result < 0)) {
      found = true;
      position = i;
      return;
    }
  }
  found = false;
  position = n;
}

// The rows a binary search may probe next and the entries of the ones after them: their cache misses
// overlap with the comparison at mid.
void TmtIndex::PrefetchProbes(int lo, int mid, int hi) const {
  // Repeats the midpoint arithmetic of BinaryFind. For lo 0, mid 5 and hi 10 the next probes are 2
  // and 8, and the lines below touch the list entries of the four probes that can follow.
  int below = (lo + mid - 1) / 2;
  int above = (mid + 1 + hi) / 2;
  for (int next : {below, above}) {
    const Byte* row = static_cast<const Byte*>(rows_.Get(next));
    if (row) __builtin_prefetch(row + sizeof(TmtRecord));
  }
  rows_.Prefetch((lo + below - 1) / 2);
  rows_.Prefetch((below + mid) / 2);
  rows_.Prefetch((mid + above) / 2);
  rows_.Prefetch((above + 1 + hi) / 2);
}

void TmtIndex::BinaryFind(const TmtFieldList& fields, const TmtRecord* key, bool& found, int& position,
                          bool respectFilter, bool nearest) {
  TmtSearchKey search(*table_->Store(), fields, key);
  int lo = 0, hi = Count() - 1;
  found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    PrefetchProbes(lo, mid, hi);
    // Negative means that the key belongs before mid in index order; descending fields have been
    // accounted for by Compare.
    int result = search.Compare(Row(mid), false);
    if (result < 0) {
      hi = mid - 1;
    } else if (result > 0) {
      lo = mid + 1;
    } else {
      while (mid > 0 && search.Compare(Row(mid - 1), nearest) == 0) --mid;
      // The steps back have reached the first row of the equal run, which CheckUnique and FindRow
      // count on.
      lo = mid;
      found = true;
      break;
    }
  }
  // Without a match, lo is the place where the key would be inserted.
  position = lo;
  if (!found || !respectFilter || !table_->IsFiltering()) return;
  // Walks on from the first match until the filter accepts a row. It ends at the first row that no
  // longer matches, except for nearest, where rows past the key qualify as well.
  for (int i = lo; i < Count(); ++i) {
    int result = search.Compare(Row(i), nearest);
    if (result != 0 && !(nearest && result < 0)) break;
    if (table_->FilterRecord(Row(i), false)) {
      position = i;
      return;
    }
  }
  found = false;
}

void TmtIndex::FindKey(const TmtFieldList& fields, const TmtRecord* key, bool& found, int& position,
                       bool respectFilter, bool nearest, bool forceScan) {
  table_->Progress(0, mtpcSearch);
  struct Done {
    TmtCustomMemTable* table;
    ~Done() { table->Progress(100, mtpcSearch); }
  } done{table_};
  TmtCommon::TLock lock(table_->Store());
  found = false;
  position = 0;
  if (Count() == 0) return;
  // A binary search needs rows sorted by the searched fields, which an out-of-date or row order
  // index cannot promise. Up to 20 rows are scanned anyway.
  if (forceScan || !upToDate_ || rowOrder_ || Count() <= 20) SequentialFind(fields, key, found, position, respectFilter, nearest);
  else BinaryFind(fields, key, found, position, respectFilter, nearest);
}

// Finds the first row that does not sort before the key, so a new row goes ahead of its equals: 20
// into 10, 20, 20, 30 gives position 1.
int TmtIndex::InsertPosition(const TmtRecord* key) {
  TmtSearchKey search(*table_->Store(), fields_, key);
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (search.Compare(Row(mid), false) > 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return lo;
}

bool TmtIndex::FindRow(const TmtRecord* row, int& position, bool firstMatch) {
  TmtCommon::TLock lock(table_->Store());
  int start = 0;
  if (upToDate_ && Count() > 5) {
    if (rowOrder_) return FindSlot(row->SlotNo, position);
    bool found = false;
    // Jumps to the first row with an equal key; the scan below then tells equal keys apart by slot
    // number. The row must still hold the values it was sorted by.
    BinaryFind(fields_, row, found, start, false, false);
    if (!found) start = 0;
  }
  (void)firstMatch;
  for (int i = start; i < Count(); ++i) {
    if (Row(i)->SlotNo == row->SlotNo) {
      position = i;
      return true;
    }
  }
  position = -1;
  return false;
}

bool TmtIndex::FindSlot(int slot, int& position) {
  int n = Count();
  if (upToDate_ && rowOrder_ && n > 0) {
    // Tries the list as ascending and then as descending by slot. A miss proves nothing if rows
    // were inserted out of slot order, so the full scan below has the last word.
    for (bool ascending : {true, false}) {
      int lo = 0, hi = n - 1;
      while (lo <= hi) {
        int mid = (lo + hi + 1) / 2;
        int s = Row(mid)->SlotNo;
        if (s == slot) {
          position = mid;
          return true;
        }
        if ((s < slot) == ascending) lo = mid + 1;
        else hi = mid - 1;
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    if (Row(i)->SlotNo == slot) {
      position = i;
      return true;
    }
  }
  position = -1;
  return false;
}

// TmtIndexes

TmtIndexes::TmtIndexes(TmtCustomMemTable* table) : table_(table) {
  // The row order index has no fields and is not sortable; it is there from the start and
  // RemoveFromCollection refuses to remove it.
  indexes_.push_back(new TmtIndex(table, mtRowOrderIndexName, "", {}, mtusDefault, false));
}

TmtIndexes::~TmtIndexes() {
  for (TmtIndex* index : indexes_) delete index;
}

// Ownership passes to the collection, which deletes the index on removal or in its destructor.
void TmtIndexes::AddToCollection(TmtIndex* index) { indexes_.push_back(index); }

void TmtIndexes::RemoveFromCollection(TmtIndex* index) {
  if (index == RowOrderIndex()) return;
  auto it = std::find(indexes_.begin(), indexes_.end(), index);
  if (it == indexes_.end()) return;
  indexes_.erase(it);
  // The table is moved off the index before the delete, so that its current index does not point
  // at freed memory.
  if (table_->CurrentIndex() == index) table_->SwitchToIndex(nullptr);
  delete index;
}

TmtIndex* TmtIndexes::IndexByName(std::string_view name) const {
  for (TmtIndex* index : indexes_)
    if (SameText(index->Name(), name)) return index;
  return nullptr;
}

TmtIndex* TmtIndexes::IndexByFieldNames(std::string_view fieldNames) const {
  // Compares the whole text apart from case, so field order, blanks and option letters count:
  // "A;B" does not find "B;A".
  AnsiString wanted = UpperCase(fieldNames);
  for (TmtIndex* index : indexes_)
    if (!index->IsRowOrder() && UpperCase(index->FieldNames()) == wanted) return index;
  return nullptr;
}

void TmtIndexes::MarkAllOutOfDate() {
  for (TmtIndex* index : indexes_) index->SetUpToDate(false);
}

void TmtIndexes::UpdateAllIndexes() {
  for (TmtIndex* index : indexes_) index->UpdateIndex();
}

void TmtIndexes::CheckUnique(const TmtRecord* record, const TmtRecord* stored) {
  if (!table_->EnableIndexes()) return;
  for (TmtIndex* index : indexes_) {
    if (!index->Maintained() || !index->Unique()) continue;
    bool found = false;
    int position = 0;
    index->FindKey(index->Fields(), record, found, position, false, false);
    if (!found) continue;
    // Equal keys sit together: the edited row itself does not count.
    for (int i = position; i < index->Count(); ++i) {
      TmtRecord* row = index->Row(i);
      if (CompareForIndex(*table_->Store(), index->Fields(), record, row, false, false) != 0) break;
      // The first match may be the edited row with a duplicate right behind it, so the loop goes
      // on through the equal keys.
      if (row != stored) throw EMemTableDupKey(kmtDuplicateIndex);
    }
  }
}

void TmtIndexes::ReflectInsert(TmtIndex* index, const TmtRecord* key, TmtRecord* stored, int position, bool current) {
  int at;
  // In the current row order index the row goes one place before the given position, but not below
  // 0: 5 gives 4 and 0 gives 0. Otherwise it is appended.
  if (index->IsRowOrder()) at = current && position >= 0 ? std::max(position - 1, 0) : index->Count();
  else at = index->InsertPosition(key);
  index->InsertAt(at, stored);
  if (current) {
    stored->IndexPos = at;
    table_->SetPendingPosition(at);
  }
}

void TmtIndexes::ReflectChange(TmtChangeKind kind, const TmtRecord* record, TmtRecord* stored, int position) {
  TmtCommon& store = *table_->Store();
  for (TmtIndex* index : indexes_) {
    bool current = index == table_->CurrentIndex();
    // An index that is not kept up is marked out of date instead. A delete still reaches the
    // current index when indexes are disabled, so the deleted row leaves the list in view.
    if (!index->Maintained() || !(table_->EnableIndexes() || (kind == mtckDelete && current))) {
      // An edit leaves a row in its slot, so the row order index stays valid.
      if (!(index->IsRowOrder() && kind == mtckEdit)) index->SetUpToDate(false);
      continue;
    }
    switch (kind) {
      case mtckInsert:
        if (index->HoldsStatus(usInserted) && table_->FilterIndexAccepts(index, stored))
          ReflectInsert(index, record, stored, position, current);
        break;
      case mtckEdit: {
        if (index->IsRowOrder()) break;
        // Compares the record passed in with the row the index holds; equal keys mean the row can
        // keep its place.
        bool keyChanged = CompareRecords(store, index->Fields(), 0, mtcmIndex, false, false, record, stored) != 0;
        if (index->HoldsStatus(usModified) && !keyChanged) {
          if (current) table_->SetPendingPosition(stored->IndexPos);
          break;
        }
        int at = -1;
        // The given position is a shortcut, used only if the row really is there; otherwise the
        // row is searched.
        if (current && position >= 0 && index->Row(position) == stored) at = position;
        else index->FindRow(stored, at, true);
        // The old entry goes first: left in the list under an outdated key, it could mislead the
        // search for the new place.
        if (at >= 0) index->DeleteAt(at);
        if (index->HoldsStatus(usModified) && table_->FilterIndexAccepts(index, stored))
          ReflectInsert(index, record, stored, -1, current);
        break;
      }
      case mtckDelete: {
        int at = -1;
        if (current && position >= 0 && index->Row(position) == stored) at = position;
        else if (index->IsRowOrder()) index->FindSlot(stored->SlotNo, at);
        else index->FindRow(stored, at, true);
        if (at < 0) break;
        index->DeleteAt(at);
        // The rows behind move up, so the same position now shows the row that followed: after
        // deleting 2, the former 3 stands there.
        if (current) table_->SetPendingPosition(at);
        break;
      }
    }
  }
}

int TmtIndexes::SearchIndexes(TmtFieldList& fields, const TmtRecord* key, bool autoAdd, bool respectFilter) {
  TmtIndex* current = table_->CurrentIndex();
  TmtIndex* chosen = nullptr;
  // Matches the limit in FindKey, which scans up to 20 rows in any case, so looking for an index
  // would gain nothing.
  if (current->UpToDate() && current->Count() >= 21) {
    for (int i = Count() - 1; i >= 0 && !chosen; --i) {
      TmtIndex* index = indexes_[i];
      const TmtFieldList& keys = index->Fields();
      // The searched fields must be the leading fields of the index, in the same order: a search
      // on City can use "City;Name" but not "Name;City".
      if (!index->UpToDate() || keys.Count() < fields.Count()) continue;
      bool leads = true;
      for (int f = 0; f < fields.Count() && leads; ++f)
        leads = keys[f].Field == fields[f].Field &&
                ((keys[f].Options ^ fields[f].Options) & mtifoCaseInsensitive) == 0;
      if (leads) chosen = index;
    }
    if (!chosen && autoAdd) {
      AnsiString names;
      for (int f = 0; f < fields.Count(); ++f) names += (f ? ";" : "") + fields[f].Field->FieldName();
      TmtMemTableCompareOptions options;
      if (fields.LocateOptions & 1) options.Include(mtcoCaseInsensitive);
      chosen = new TmtIndex(table_, mtAutoIndexPrefix + names, names, options, mtusDefault, true);
      AddToCollection(chosen);
      // The new index must be filled and sorted before FindKey uses it. It stays in the
      // collection, where later searches can find it.
      chosen->UpdateIndex();
    }
  }
  bool found = false;
  int position = -1;
  if (chosen) {
    // The search has to compare the way the chosen index is sorted, so the options are merged
    // before the key is looked up.
    fields.MergeOptions(chosen->Fields());
    chosen->FindKey(fields, key, found, position, respectFilter, false);
    if (!found) return -1;
    // Translates the hit into a position of the current index. If that index does not hold the
    // row, the search counts as failed.
    if (chosen != current && !current->FindRow(chosen->Row(position), position, true)) return -1;
    return position;
  }
  // Forces a scan, since the current index may be sorted by other fields than those searched.
  current->FindKey(fields, key, found, position, respectFilter, false, true);
  return found ? position : -1;
}

}  // namespace qz
