// A dataset over an array of rows, written the way real datasets use the framework.
//
// Record buffer: the data area (per field definition one flag byte, then the value of the field's
// DataSize), the calculated area, then the bookmark area (row id, dataset identity, flag byte).
// Blob values live beside the buffers, keyed by buffer.
#pragma once

#include "platform/classes/Streams.h"
#include "platform/db/DataSet.h"

#include <map>
#include <vector>

namespace qz::test {

class TArrayDataSet : public TDataSet {
  QZ_CLASS(TArrayDataSet, TDataSet)

 public:
  struct Row {
    int Id = 0;
    std::vector<Byte> Data;
    std::map<int, AnsiString> Blobs;  // by field number
  };

  explicit TArrayDataSet(TComponent* owner);
  ~TArrayDataSet() override;

  const std::vector<Row>& Rows() const { return rows_; }
  int Position() const { return position_; }
  void EmptyRows() { rows_.clear(); }

  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool BookmarkValid(TBookmark bookmark) override;
  int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) override;
  int GetRecNo() override;
  int GetRecordCount() override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  int GetRecordSize() const override { return dataSize_; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  void InternalGotoBookmark(void* bookmark) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override { position_ = -1; }
  void InternalLast() override { position_ = static_cast<int>(rows_.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalEdit() override;

 private:
  friend class TArrayBlobStream;
  TRecordBuffer RecordBuffer() const;
  Byte* Slot(TRecordBuffer record, const TField* field) const;
  int IndexOfId(int id) const;
  void StoreRow(TRecordBuffer buffer, Row& row);
  void LoadRow(const Row& row, TRecordBuffer buffer);
  bool Accepted(TRecordBuffer buffer);

  std::vector<Row> rows_;
  std::vector<int> offsets_;  // per field number
  std::map<TRecordBuffer, std::map<int, AnsiString>> bufferBlobs_;
  int dataSize_ = 0;
  int bookmarkOffset_ = 0;
  int recordSize_ = 0;
  int position_ = -1;
  int nextId_ = 1;
  int identity_;
  bool open_ = false;
  TRecordBuffer filterBuffer_ = nullptr;
  TRecordBuffer oldBuffer_ = nullptr;
};

}  // namespace qz::test
