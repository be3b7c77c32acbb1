// A small in-memory dataset whose records live in a data provider, its binary record stream, its
// structure text, and the drag payload built from one record of any dataset.
//
// Record buffer: the data area (per field definition a null-flag byte and the value), the calculated
// area, the bookmark area (record identity, position, bookmark flag), then one string per blob field.
#pragma once

#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/db/DataSet.h"

#include <vector>

namespace qz {

class TVirtualDataSet;
class TCustomStreamFormat;

// The record list: the platform's list grows and fails exactly as the provider's list must.
using TFastList = TList;

// Raised for a bookmark whose position lies outside the record list.
QZ_DECLARE_EXCEPTION(EBookMarkOutOfList, Exception);

// One stored record: a copy of a buffer's data area and its blob strings.
class TRecordData : public TObject {
  QZ_CLASS(TRecordData, TObject)

 public:
  TRecordData(TVirtualDataSet* dataSet, int creationMode);

  TVirtualDataSet* DataSet() const { return dataSet_; }
  Cardinal Identity() const { return identity_; }
  std::vector<Byte>& Data() { return data_; }
  std::vector<AnsiString>& Blobs() { return blobs_; }
  // 0 never posted, 1 posted while editing, 2 posted while inserting.
  int UpdateStatus() const { return updateStatus_; }
  void SetUpdateStatus(int value) { updateStatus_ = value; }
  // 1 appended, 2 inserted.
  int CreationMode() const { return creationMode_; }

 private:
  TVirtualDataSet* dataSet_;
  Cardinal identity_;
  std::vector<Byte> data_;
  std::vector<AnsiString> blobs_;
  int updateStatus_ = 0;
  int creationMode_;
};

class TCustomDataProvider : public TComponent {
  QZ_CLASS(TCustomDataProvider, TComponent)

 public:
  explicit TCustomDataProvider(TVirtualDataSet* dataSet);
  ~TCustomDataProvider() override;

  virtual void ClearRecords();
  virtual bool Bof() const { return position_ < 1; }
  virtual bool Eof() const { return position_ >= records_.Count() - 1; }
  virtual int GetPosition() const { return position_; }
  virtual void SetPosition(int value) { position_ = value; }
  virtual int GetRecordCount() const { return records_.Count(); }
  [[noreturn]] virtual void SetRecordCount(int value);
  virtual int GetRecNo();
  virtual void SetRecNo(int value);
  virtual void GotoBookmarkPos(const void* bookmark);
  virtual TClass RecordClass() const { return TRecordData::StaticClass(); }
  virtual bool LoadsToTemporary() const { return false; }
  virtual void ToFirst() { position_ = -1; }
  virtual void ToLast() { position_ = records_.Count(); }
  virtual void AddRecord(TRecordBuffer buffer, bool append);
  virtual void MergeTemporary() {}
  virtual TGetResult CheckRecord(TRecordData*) { return grOK; }
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode);

  void WriteRecord(TRecordBuffer buffer, int index);
  void PostRecord();
  void DeleteCurrent();
  AnsiString ReadBlob(TField* field) const;
  void ReloadBlob(TField* field);

  TVirtualDataSet* DataSet() const { return dataSet_; }
  TFastList& Records() { return records_; }
  TRecordData* Record(int index) const { return static_cast<TRecordData*>(records_.Get(index)); }
  bool ValidIndex(int index) const { return index >= 0 && index < records_.Count(); }
  void SetResyncMode(TResyncMode value) { resync_ = value; }

 private:
  TRecordData* NewRecord(int index, int creationMode);

  TVirtualDataSet* dataSet_;
  TFastList records_;
  int position_ = -1;
  TResyncMode resync_;
};

class TDataProvider : public TCustomDataProvider {
  QZ_CLASS(TDataProvider, TCustomDataProvider)

 public:
  using TCustomDataProvider::TCustomDataProvider;
};

class TVirtualDataSet : public TDataSet {
  QZ_CLASS(TVirtualDataSet, TDataSet)

 public:
  explicit TVirtualDataSet(TComponent* owner);
  ~TVirtualDataSet() override;

  TCustomDataProvider* Provider() const { return provider_; }
  void SetRecordCount(int value) { provider_->SetRecordCount(value); }

  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  void CloseBlob(TField* field) override { provider_->ReloadBlob(field); }
  bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
  bool BookmarkValid(TBookmark bookmark) override;
  int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) override;
  void Resync(TResyncMode mode) override;
  bool IsSequenced() const override { return true; }
  bool GetCurrentRecord(void*) override { return false; }
  bool GetIsIndexField(const TField*) const override { return false; }

  virtual int LoadFromStream(TStream* stream, TCustomStreamFormat* format);
  virtual bool LoadsToTemporary() const { return provider_->LoadsToTemporary(); }
  virtual void CopyRecordFrom(TDataSet* source);
  void SaveToStream(TStream* stream, TCustomStreamFormat* format);
  void SaveStructure(TStream* stream);
  void CopyStructureFrom(TDataSet* source);
  void EmptyDataSet();

  static void Publish(TPublisher<TVirtualDataSet>& p);

  // Lets read-only fields be written while the dataset fills itself.
  bool Loading() const { return loading_; }
  void SetLoading(bool value) { loading_ = value; }
  // The buffer the current state reads and writes; false when there is none.
  virtual bool GetActiveRecBuf(TRecordBuffer& buffer) const;
  int DataSize() const { return dataSize_; }
  int BlobCount() const { return blobCount_; }
  int BlobIndex(const TField* field) const;
  AnsiString& BlobOf(TRecordBuffer buffer, int blobIndex) const;
  const Byte* BookmarkArea(TRecordBuffer buffer) const { return buffer + bookmarkOffset_; }
  Byte* BookmarkArea(TRecordBuffer buffer) { return buffer + bookmarkOffset_; }
  void FetchCalcFields(TRecordBuffer buffer) { GetCalcFields(buffer); }
  void UpdateCursor() { UpdateCursorPos(); }
  void NotifyFieldChange(TField* field);
  // Whether loading may post each record in place: no row handlers or controls see the steps and
  // every field is a data field.
  bool CanPostInPlace() const;
  // In the insert state: stores the record as Post would (required fields checked, appended) and
  // starts the next one in the same buffer as Append would, without the framework's buffer round.
  void PostInPlace();
  void HandleException() { InternalHandleException(); }

 protected:
  virtual TCustomDataProvider* CreateProvider();
  virtual void PrepareFieldDefs();

  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  int GetRecordSize() const override { return dataSize_; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  void InternalGotoBookmark(void* bookmark) override;
  void OpenCursor(bool infoQuery) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override { provider_->ToFirst(); }
  void InternalLast() override { provider_->ToLast(); }
  void InternalSetToRecord(TRecordBuffer buffer) override { InternalGotoBookmark(BookmarkArea(buffer)); }
  void InternalAddRecord(TRecordBuffer buffer, bool append) override { provider_->AddRecord(buffer, append); }
  void InternalPost() override;
  void InternalDelete() override { provider_->DeleteCurrent(); }
  int GetRecNo() override { return provider_->GetRecNo(); }
  void SetRecNoValue(int value) override { provider_->SetRecNo(value); }
  int GetRecordCount() override { return provider_->GetRecordCount(); }

 private:
  void ComputeLayout();
  Byte* FieldSlot(TRecordBuffer buffer, const TField* field) const;
  bool FieldMatches(TField* field, const AnsiString& value, TLocateOptions options) const;
  bool RecordMatches(const std::vector<TField*>& fields, const TStringList& values, const AnsiString& whole,
                     TLocateOptions options) const;
  // The position of the first record that matches, or -1; the cursor stays where it was.
  int FindMatch(const std::vector<TField*>& fields, const TStringList& values, const AnsiString& whole,
                TLocateOptions options);

  TCustomDataProvider* provider_;
  std::vector<int> offsets_;     // per field number; 32 bits, so long records do not wrap
  std::vector<int> blobIndex_;   // per field number, -1 for stored types
  int blobCount_ = 0;
  int dataSize_ = 0;
  int bookmarkOffset_ = 0;
  int blobOffset_ = 0;
  int bufferSize_ = 0;
  bool cursorOpen_ = false;
  bool loading_ = false;
};

// The steps of saving and loading the records of a virtual dataset.
class TCustomStreamFormat : public TComponent {
  QZ_CLASS(TCustomStreamFormat, TComponent)

 public:
  explicit TCustomStreamFormat(TComponent* owner) : TComponent(owner) {}

  virtual void SetBufferSize(int size) = 0;
  virtual void BeginSave(TVirtualDataSet* dataSet) = 0;
  virtual void SaveData(TVirtualDataSet* dataSet) = 0;
  virtual void EndSave(TVirtualDataSet* dataSet) = 0;
  virtual void BeginLoad(TVirtualDataSet* dataSet) = 0;
  virtual int LoadData(TVirtualDataSet* dataSet) = 0;
  virtual void RestorePosition(TVirtualDataSet* dataSet) = 0;
  virtual void EndLoad(TVirtualDataSet* dataSet) = 0;

  TStream* TargetStream() const { return targetStream_; }
  void SetTargetStream(TStream* stream) { targetStream_ = workStream_ = stream; }
  int BufferSize() const { return bufferSize_; }

 protected:
  TStream* targetStream_ = nullptr;
  TStream* workStream_ = nullptr;
  int bufferSize_ = 0;
};

class TXWriter;
class TXReader;

// Records as value lists: the signature, a list of records, each the integer 0 and per field its
// null flag and value.
class TBinaryStreamFormat : public TCustomStreamFormat {
  QZ_CLASS(TBinaryStreamFormat, TCustomStreamFormat)

 public:
  explicit TBinaryStreamFormat(TComponent* owner);
  ~TBinaryStreamFormat() override;

  void SetBufferSize(int size) override { bufferSize_ = std::max(size, kMinBufferSize); }
  void BeginSave(TVirtualDataSet* dataSet) override;
  void SaveData(TVirtualDataSet* dataSet) override;
  void EndSave(TVirtualDataSet* dataSet) override;
  void BeginLoad(TVirtualDataSet* dataSet) override;
  int LoadData(TVirtualDataSet* dataSet) override;
  void RestorePosition(TVirtualDataSet* dataSet) override;
  void EndLoad(TVirtualDataSet* dataSet) override;

  static constexpr int kMinBufferSize = 16384;

 private:
  void WriteField(TField* field);
  void ReadField(TField* field);
  void ReadValues(TVirtualDataSet* dataSet);

  TXWriter* writer_ = nullptr;
  TXReader* reader_ = nullptr;
  Int64 loadSize_ = 0;
};

// The structure line of every top-level field definition: "NAME","type number","size" and CR LF.
AnsiString StructureText(TDataSet* dataSet);

// Packs the current record of dataSet with its structure into block from byte 21 on (at most 64,001
// bytes, whole storage entries only) and names the class tag.
void BuildDatasetDragPayload(TDataSet* dataSet, Byte* block, AnsiString& classTag);

inline constexpr int kDragPayloadOffset = 21;
inline constexpr int kDragPayloadMax = 64001;

}  // namespace qz
