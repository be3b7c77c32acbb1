// Stream format base of the in-memory table: the save and load protocol, the flags and the choice
// of columns; descendants write and parse the bytes.
#pragma once

#include "data/memtable/UmtMemTable.h"

#include <vector>

namespace qz {

// One enumeration serves all the option sets of TmtCustomStreamFormat, so the compiler does not
// stop a flag from landing in the wrong set; the defaults in that class show which flags belong to
// which set.
enum TmtStreamFlag {
  sfSaveData, sfLoadData, sfSaveCalculated, sfLoadCalculated, sfSaveLookup, sfLoadLookup, sfSaveNonVisible,
  sfLoadNonVisible, sfSaveBlobs, sfLoadBlobs, sfSaveDef, sfLoadDef, sfAutoLayoutDef, sfSaveIndexDef,
  sfLoadIndexDef, sfSaveFiltered, sfSaveIgnoreRange, sfSaveIgnoreMasterDetail, sfSaveDeltas, sfLoadDeltas,
  sfSaveDontFilterDeltas, sfSaveAppend, sfSaveInsert, sfSaveFieldKind, sfLoadFieldKind, sfLoadFromStart,
  sfSaveLocalFormat, sfLoadLocalFormat, sfSaveQuoteOnlyStrings, sfSaveNoHeader, sfLoadNoHeader, sfSavePlaceholders
};
// The strings repeat the enumerators one for one and in the same order, so a flag added or moved
// above has to be added or moved here as well.
QZ_ENUM_INFO(TmtStreamFlag, "sfSaveData", "sfLoadData", "sfSaveCalculated", "sfLoadCalculated", "sfSaveLookup",
             "sfLoadLookup", "sfSaveNonVisible", "sfLoadNonVisible", "sfSaveBlobs", "sfLoadBlobs", "sfSaveDef",
             "sfLoadDef", "sfAutoLayoutDef", "sfSaveIndexDef", "sfLoadIndexDef", "sfSaveFiltered",
             "sfSaveIgnoreRange", "sfSaveIgnoreMasterDetail", "sfSaveDeltas", "sfLoadDeltas",
             "sfSaveDontFilterDeltas", "sfSaveAppend", "sfSaveInsert", "sfSaveFieldKind", "sfLoadFieldKind",
             "sfLoadFromStart", "sfSaveLocalFormat", "sfLoadLocalFormat", "sfSaveQuoteOnlyStrings", "sfSaveNoHeader",
             "sfLoadNoHeader", "sfSavePlaceholders")
using TmtStreamFlags = TSet<TmtStreamFlag>;

using TmtOnCompress = TMethodEvent<void(TDataSet* Dataset, TStream* UnCompressedStream, TStream* CompressedStream)>;
using TmtOnDeCompress =
    TMethodEvent<void(TDataSet* Dataset, TStream* CompressedStream, TStream* DeCompressedStream)>;

// Save and Load are not virtual: a descendant adapts a run by overriding the protected steps. The
// streams and column maps are members and not locals, so one format object should serve one save
// or load at a time.
class TmtCustomStreamFormat : public TComponent {
  QZ_CLASS(TmtCustomStreamFormat, TComponent)

 public:
  explicit TmtCustomStreamFormat(TComponent* owner);
  ~TmtCustomStreamFormat() override;

  // A descendant that does not override this reports 1.00.
  virtual AnsiString Version() const { return "1.00"; }
  void Assign(TPersistent* source) override;

  // The protocols the table runs (SaveViaFormat, LoadViaFormat).
  void Save(TmtCustomMemTable* table, TStream* stream);
  void Load(TmtCustomMemTable* table, TStream* stream);

  // Where an option has both a save and a load flag, the two share one set, so that one direction
  // can be switched off without the other.
  TmtStreamFlags sfData{sfSaveData, sfLoadData};
  // Starts empty, as does the lookup set below, so these columns have to be asked for explicitly.
  TmtStreamFlags sfCalculated;
  TmtStreamFlags sfLookup;
  TmtStreamFlags sfNonVisible{sfSaveNonVisible, sfLoadNonVisible};
  TmtStreamFlags sfBlobs{sfSaveBlobs, sfLoadBlobs};
  TmtStreamFlags sfDef{sfSaveDef, sfLoadDef};
  TmtStreamFlags sfIndexDef{sfSaveIndexDef, sfLoadIndexDef};
  TmtStreamFlags sfFiltered{sfSaveFiltered};
  TmtStreamFlags sfIgnoreRange{sfSaveIgnoreRange};
  TmtStreamFlags sfIgnoreMasterDetail{sfSaveIgnoreMasterDetail};
  // The delta sets and sfAppend also start empty and take effect only once a flag is put in.
  TmtStreamFlags sfDeltas;
  TmtStreamFlags sfDontFilterDeltas;
  TmtStreamFlags sfAppend;
  // Only the save half is on by default; sfLoadFieldKind has to be added where the load half is
  // wanted.
  TmtStreamFlags sfFieldKind{sfSaveFieldKind};
  TmtStreamFlags sfFromStart{sfLoadFromStart};

  TNotifyEvent OnBeforeSave, OnAfterSave, OnBeforeLoad, OnAfterLoad;
  TmtOnCompress OnCompress;
  TmtOnDeCompress OnDeCompress;

  static void Publish(TPublisher<TmtCustomStreamFormat>& p);

 protected:
  virtual void PickSaveColumns(TmtCustomMemTable* table);
  virtual void PrepareSave(TmtCustomMemTable* table);
  // Empty and not pure, like WriteRecords and the two Read steps, so a descendant overrides just
  // the parts its format has.
  virtual void WriteDefinition(TmtCustomMemTable* table) {}
  virtual void WriteRecords(TmtCustomMemTable* table) {}
  virtual void RunSave(TmtCustomMemTable* table);
  virtual void FinishSave(TmtCustomMemTable* table);
  virtual void ListStreamColumns(TmtCustomMemTable* table, std::vector<AnsiString>& names, bool fromStream);
  virtual void PickLoadColumns(TmtCustomMemTable* table, bool fromStream);
  // The result goes out through fieldIndex; this empty version leaves the caller's value as it
  // was.
  virtual void MatchStreamColumn(TmtCustomMemTable* table, const AnsiString& name, bool fromStream, int& fieldIndex,
                                 int column, int columnCount) {}
  virtual void PrepareLoad(TmtCustomMemTable* table);
  virtual void ReadDefinition(TmtCustomMemTable* table) {}
  virtual void ReadRecords(TmtCustomMemTable* table) {}
  virtual void RunLoad(TmtCustomMemTable* table);
  virtual void FinishLoad(TmtCustomMemTable* table);

  // The members behind these accessors are private. Descendants get the maps as const references,
  // so they can read the chosen columns but change them only by overriding the Pick steps.
  TStream* WorkStream() const { return workStream_; }
  const std::vector<int>& SaveMap() const { return saveMap_; }
  const std::vector<int>& LoadMap() const { return loadMap_; }

 private:
  void FreeWorkStream();

  TStream* targetStream_ = nullptr;
  TStream* workStream_ = nullptr;
  std::vector<int> saveMap_;
  std::vector<int> loadMap_;
  bool wasFiltered_ = false;
  bool wasRangeActive_ = false;
  bool wasMasterDetailActive_ = true;
  bool wasPersistent_ = false;
  bool wasEnableIndexes_ = true;
  TBookmarkStr bookmark_;
};

}  // namespace qz
