// Memo, variable text, binary and image columns: one cache per blob field and record buffer that loads
// the column on demand and keeps what was written until the record is posted, and the blob stream
// that the dataset hands out over it.
#pragma once

#include "data/isam/IsamDataSet.h"
#include "platform/classes/Streams.h"

namespace qz {

class TIsamBlobCache : public TMemoryStream {
  QZ_CLASS(TIsamBlobCache, TMemoryStream)

 public:
  TIsamBlobCache() = default;
  using TMemoryStream::Seek;

  void Reset();
  // Loads the column of the record (0: none) from the cursor unless it holds it already (force: anew).
  void Load(TIsamDataSet* dataSet, ICEHANDLE cursor, UNSIGNED16 column, bool force, UNSIGNED32 recno);
  Integer Write(const void* buffer, Integer count) override;
  // Empties it for a new value.
  void Empty();
  // Hands a written value to the engine for its cursor and column.
  void Store(TIsamDataSet* dataSet);
  bool Written() const { return written_; }
  void SetWritten(bool value) { written_ = value; }

 private:
  void Fill(TIsamDataSet* dataSet);

  ICEHANDLE cursor_ = static_cast<ICEHANDLE>(-1);
  UNSIGNED32 recno_ = 0;
  bool written_ = false;
  UNSIGNED16 column_ = 0;
};

class TIsamBlobStream : public TStream {
  QZ_CLASS(TIsamBlobStream, TStream)

 public:
  TIsamBlobStream(TField* field, TBlobStreamMode mode);
  ~TIsamBlobStream() override;
  using TStream::Seek;
  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  Int64 Size() override { return cache_ ? cache_->Size() : 0; }

 private:
  TField* field_;
  TBlobStreamMode mode_;
  TIsamBlobCache* cache_ = nullptr;
  bool modified_ = false;
};

}  // namespace qz
