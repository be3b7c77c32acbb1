/*
 * Runs the transfer of a table's definition and rows to or from a stream as a fixed frame of
 * steps: prepare the table, write or read the definition and then the records, and put the table
 * back. Between preparing and finishing, the table's controls are disabled and its store is
 * locked. The frame keeps the table's former settings, the two stream pointers and the column maps
 * in the format object itself, so one format can carry only one transfer at a time. With a
 * compression handler assigned, the data passes through a memory stream between the table and the
 * caller's stream; otherwise the caller's stream is used directly.
 */
#include "data/memtable/UmtStreamFormat.h"

#include "platform/rtl/TryFinally.h"

namespace qz {

namespace {

// Whether a field of this kind is transferred with the given data, calculated and lookup flags.
bool KindTransferred(TFieldKind kind, bool data, bool calculated, bool lookup) {
  // Internally calculated fields follow the data flag, not the calculated one; any kind not named
  // here is left out whatever the flags say.
  switch (kind) {
    case fkData:
    case fkInternalCalc: return data;
    case fkCalculated: return calculated;
    case fkLookup: return lookup;
    default: return false;
  }
}

}  // namespace

// With these defaults both directions cover data, blobs, invisible fields, definitions and index
// definitions, while calculated fields, lookup fields and deltas stay out.
void TmtCustomStreamFormat::Publish(TPublisher<TmtCustomStreamFormat>& p) {
  using F = TmtCustomStreamFormat;
  p.Set("sfData", &F::sfData, &F::sfData).Default(TmtStreamFlags{sfSaveData, sfLoadData});
  p.Set("sfCalculated", &F::sfCalculated, &F::sfCalculated).Default(TmtStreamFlags{});
  p.Set("sfLookup", &F::sfLookup, &F::sfLookup).Default(TmtStreamFlags{});
  p.Set("sfNonVisible", &F::sfNonVisible, &F::sfNonVisible).Default(TmtStreamFlags{sfSaveNonVisible, sfLoadNonVisible});
  p.Set("sfBlobs", &F::sfBlobs, &F::sfBlobs).Default(TmtStreamFlags{sfSaveBlobs, sfLoadBlobs});
  p.Set("sfDef", &F::sfDef, &F::sfDef).Default(TmtStreamFlags{sfSaveDef, sfLoadDef});
  p.Set("sfIndexDef", &F::sfIndexDef, &F::sfIndexDef).Default(TmtStreamFlags{sfSaveIndexDef, sfLoadIndexDef});
  p.Set("sfFiltered", &F::sfFiltered, &F::sfFiltered).Default(TmtStreamFlags{sfSaveFiltered});
  p.Set("sfIgnoreRange", &F::sfIgnoreRange, &F::sfIgnoreRange).Default(TmtStreamFlags{sfSaveIgnoreRange});
  p.Set("sfIgnoreMasterDetail", &F::sfIgnoreMasterDetail, &F::sfIgnoreMasterDetail)
      .Default(TmtStreamFlags{sfSaveIgnoreMasterDetail});
  p.Set("sfDeltas", &F::sfDeltas, &F::sfDeltas).Default(TmtStreamFlags{});
  p.Set("sfDontFilterDeltas", &F::sfDontFilterDeltas, &F::sfDontFilterDeltas).Default(TmtStreamFlags{});
  p.Set("sfAppend", &F::sfAppend, &F::sfAppend).Default(TmtStreamFlags{});
  p.Set("sfFieldKind", &F::sfFieldKind, &F::sfFieldKind).Default(TmtStreamFlags{sfSaveFieldKind});
  p.Set("sfFromStart", &F::sfFromStart, &F::sfFromStart).Default(TmtStreamFlags{sfLoadFromStart});
  p.Event("OnBeforeSave", &F::OnBeforeSave);
  p.Event("OnAfterSave", &F::OnAfterSave);
  p.Event("OnBeforeLoad", &F::OnBeforeLoad);
  p.Event("OnAfterLoad", &F::OnAfterLoad);
  p.Event("OnCompress", &F::OnCompress);
  p.Event("OnDeCompress", &F::OnDeCompress);
}

TmtCustomStreamFormat::TmtCustomStreamFormat(TComponent* owner) : TComponent(owner) {}

TmtCustomStreamFormat::~TmtCustomStreamFormat() { FreeWorkStream(); }

// Copies the flag sets only: event handlers and the state of a running transfer stay as they are.
// A source of another class is left to the base class.
void TmtCustomStreamFormat::Assign(TPersistent* source) {
  auto* other = dynamic_cast<TmtCustomStreamFormat*>(source);
  if (!other) return TComponent::Assign(source);
  sfData = other->sfData;
  sfCalculated = other->sfCalculated;
  sfLookup = other->sfLookup;
  sfNonVisible = other->sfNonVisible;
  sfBlobs = other->sfBlobs;
  sfDef = other->sfDef;
  sfIndexDef = other->sfIndexDef;
  sfFiltered = other->sfFiltered;
  sfIgnoreRange = other->sfIgnoreRange;
  sfIgnoreMasterDetail = other->sfIgnoreMasterDetail;
  sfDeltas = other->sfDeltas;
  sfDontFilterDeltas = other->sfDontFilterDeltas;
  sfAppend = other->sfAppend;
  sfFieldKind = other->sfFieldKind;
  sfFromStart = other->sfFromStart;
}

void TmtCustomStreamFormat::FreeWorkStream() {
  // The work stream is owned only when it differs from the caller's stream. Clearing the pointer
  // makes a second call harmless, which Load relies on because FinishLoad has already called this.
  if (workStream_ && workStream_ != targetStream_) workStream_->Free();
  workStream_ = nullptr;
}

// Saving

void TmtCustomStreamFormat::Save(TmtCustomMemTable* table, TStream* stream) {
  targetStream_ = stream;
  workStream_ = nullptr;
  TryFinally(
      [&] {
        PrepareSave(table);
        TryFinally([&] { RunSave(table); }, [&] { FinishSave(table); });
      },
      [&] {
        // Must come before targetStream_ is cleared: the comparison with it is what keeps the
        // caller's stream from being freed as if it were a work stream.
        FreeWorkStream();
        targetStream_ = nullptr;
      });
}

void TmtCustomStreamFormat::PickSaveColumns(TmtCustomMemTable* table) {
  // One entry per table field, holding the field's own index, or -1 for a field that is not saved.
  // With three fields of which the second is a calculated one and sfSaveCalculated is off, the map
  // becomes 0, -1, 2.
  saveMap_.assign(table->FieldCount(), -1);
  for (int i = 0; i < table->FieldCount(); ++i) {
    TField* field = table->Fields()->Fields(i);
    if (mtIsBlobType(field->DataType()) && !sfBlobs.Contains(sfSaveBlobs)) continue;
    if (!KindTransferred(field->FieldKind(), sfData.Contains(sfSaveData), sfCalculated.Contains(sfSaveCalculated),
                         sfLookup.Contains(sfSaveLookup)))
      continue;
    if (!field->Visible() && !sfNonVisible.Contains(sfSaveNonVisible)) continue;
    saveMap_[i] = i;
  }
}

// Records each setting before changing it, so that FinishSave can restore it.
void TmtCustomStreamFormat::PrepareSave(TmtCustomMemTable* table) {
  table->DisableControls();
  table->Store()->LockStore();
  table->Progress(0, mtpcSave);
  wasFiltered_ = table->Filtered();
  // The flag means that rows hidden by the filter are saved too, so filtering is switched off for
  // the duration of the save.
  if (wasFiltered_ && sfFiltered.Contains(sfSaveFiltered)) table->SetFiltered(false);
  wasRangeActive_ = table->RangeActive();
  if (sfIgnoreRange.Contains(sfSaveIgnoreRange)) table->SetRangeActive(false);
  wasMasterDetailActive_ = table->MasterDetailActive();
  if (sfIgnoreMasterDetail.Contains(sfSaveIgnoreMasterDetail)) table->SetMasterDetailActive(false);
  workStream_ = OnCompress ? new TMemoryStream() : targetStream_;
  // Append starts at the end of the stream and wins if both flags are set; insert leaves the
  // position where it is; with neither, the old content is discarded.
  if (sfAppend.Contains(sfSaveAppend)) {
    workStream_->Seek(Int64{0}, soEnd);
  } else if (!sfAppend.Contains(sfSaveInsert)) {
    workStream_->SetSize(0);
    workStream_->SetPosition(0);
  }
  PickSaveColumns(table);
  table->UpdateFilterState();
}

void TmtCustomStreamFormat::RunSave(TmtCustomMemTable* table) {
  // The column map is already built here, so a handler that changes the field selection flags no
  // longer affects which fields are saved.
  if (OnBeforeSave) OnBeforeSave(this);
  WriteDefinition(table);
  WriteRecords(table);
  if (OnAfterSave) OnAfterSave(this);
}

void TmtCustomStreamFormat::FinishSave(TmtCustomMemTable* table) {
  TryFinally(
      [&] {
        // The work stream holds the complete output only now, and it has to be handed over before
        // it is freed below.
        if (OnCompress) OnCompress(table, workStream_, targetStream_);
      },
      [&] {
        FreeWorkStream();
        // Filtering is switched on again only if it was on before and is off now, which spares a
        // needless change when the save kept the filter.
        if (wasFiltered_ && !table->Filtered()) table->SetFiltered(true);
        table->SetRangeActive(wasRangeActive_);
        table->SetMasterDetailActive(wasMasterDetailActive_);
        table->Progress(100, mtpcSave);
        table->Store()->UnlockStore();
        table->UpdateFilterState();
        table->EnableControls();
      });
}

// Loading

void TmtCustomStreamFormat::Load(TmtCustomMemTable* table, TStream* stream) {
  targetStream_ = stream;
  workStream_ = nullptr;
  TryFinally(
      [&] {
        TryFinally(
            [&] {
              PrepareLoad(table);
              RunLoad(table);
            },
            [&] { FinishLoad(table); });
      },
      [&] {
        FreeWorkStream();
        targetStream_ = nullptr;
      });
}

// Names every table field in field order and ignores the flag, so the result is the same before
// and after the definition is read.
void TmtCustomStreamFormat::ListStreamColumns(TmtCustomMemTable* table, std::vector<AnsiString>& names, bool) {
  names.clear();
  for (int i = 0; i < table->FieldCount(); ++i) names.push_back(table->Fields()->Fields(i)->DisplayName());
}

// Builds the map from stream column to table field, the reverse view of the save map: if column 0
// is matched to field 2, loadMap_[0] is 2. A column with no match, an index out of range or a
// field excluded by the flags keeps -1, so its place in the stream is still accounted for.
void TmtCustomStreamFormat::PickLoadColumns(TmtCustomMemTable* table, bool fromStream) {
  std::vector<AnsiString> names;
  ListStreamColumns(table, names, fromStream);
  loadMap_.assign(names.size(), -1);
  for (int column = 0; column < static_cast<int>(names.size()); ++column) {
    int index = -1;
    MatchStreamColumn(table, names[column], fromStream, index, column, static_cast<int>(names.size()));
    if (index < 0 || index >= table->FieldCount()) continue;
    TField* field = table->Fields()->Fields(index);
    if (!KindTransferred(field->FieldKind(), sfData.Contains(sfLoadData), sfCalculated.Contains(sfLoadCalculated),
                         sfLookup.Contains(sfLoadLookup)))
      continue;
    if (mtIsBlobType(field->DataType()) && !sfBlobs.Contains(sfLoadBlobs)) continue;
    if (!field->Visible() && !sfNonVisible.Contains(sfLoadNonVisible)) continue;
    loadMap_[column] = index;
  }
}

void TmtCustomStreamFormat::PrepareLoad(TmtCustomMemTable* table) {
  table->DisableControls();
  table->Store()->LockStore();
  // A persistent table must not write or read its file while the stream changes its layout.
  wasPersistent_ = table->Persistent();
  table->SetPersistent(false);
  wasEnableIndexes_ = table->EnableIndexes();
  // Index upkeep is put off during the load; FinishLoad rebuilds all indexes in one go.
  table->SetEnableIndexes(false);
  table->SetLoading(true);
  bookmark_.clear();
  // Taken before any row is read, and only with AutoReposition on; an empty bookmark later means
  // going to the first row.
  if (table->Active() && !table->IsEmpty() && table->AutoReposition()) bookmark_ = table->Bookmark();
  table->Progress(0, mtpcLoad);
  if (OnDeCompress) {
    workStream_ = new TMemoryStream();
    // Without this flag, reading starts at the stream's current position, so a table can be loaded
    // from the middle of a larger stream.
    if (sfFromStart.Contains(sfLoadFromStart)) targetStream_->SetPosition(0);
    OnDeCompress(table, targetStream_, workStream_);
    // The handler has just written to this stream, so it must be rewound before reading.
    workStream_->SetPosition(0);
  } else {
    workStream_ = targetStream_;
    if (sfFromStart.Contains(sfLoadFromStart)) workStream_->SetPosition(0);
  }
  PickLoadColumns(table, false);
}

void TmtCustomStreamFormat::RunLoad(TmtCustomMemTable* table) {
  if (OnBeforeLoad) OnBeforeLoad(this);
  ReadDefinition(table);
  // Reading the definition can change the table's fields, which would leave the indexes in the
  // first map pointing at the wrong ones. Flags changed in OnBeforeLoad take effect here as well.
  PickLoadColumns(table, true);
  // Fails only when there are no columns at all; a map in which every entry is -1 passes.
  if (loadMap_.empty()) throw EMemTableError(kmtNoFieldCount);
  ReadRecords(table);
  if (OnAfterLoad) OnAfterLoad(this);
}

void TmtCustomStreamFormat::FinishLoad(TmtCustomMemTable* table) {
  table->SetPersistent(wasPersistent_);
  table->SetEnableIndexes(wasEnableIndexes_);
  table->SetLoading(false);
  table->SetKeepCounterValues(false);
  FreeWorkStream();
  TryFinally(
      [&] {
        // The rows were loaded without index upkeep, so every index is marked stale first and then
        // rebuilt, still under the store's lock.
        if (table->IsCursorOpen()) {
          table->Indexes()->MarkAllOutOfDate();
          table->Indexes()->UpdateAllIndexes();
        }
      },
      [&] {
        // Runs even when the rebuild throws, so the store does not stay locked.
        table->Store()->UnlockStore();
        table->ClearRecordBuffers();
      });
  TryFinally(
      [&] {
        // Leaves only this step; the controls are still enabled and the final progress still
        // reported below.
        if (!table->Active()) return;
        // The load may have removed the bookmarked row, so the bookmark is checked before it is
        // used.
        if (!bookmark_.empty() && table->BookmarkValid(bookmark_.data())) table->SetBookmark(bookmark_);
        else table->First();
      },
      [&] {
        bookmark_.clear();
        table->EnableControls();
        table->Progress(100, mtpcLoad);
      });
}

}  // namespace qz
