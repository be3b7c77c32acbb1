// A lock of many readers or one writer; the writing thread may take it again, for reading or writing.
#pragma once

#include "platform/classes/Objects.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace qz {

class TMultiReadExclusiveWriteSynchronizer : public TObject {
  QZ_CLASS(TMultiReadExclusiveWriteSynchronizer, TObject)

 public:
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();

 private:
  bool OwnsWrite() const { return writeDepth_ > 0 && writer_ == std::this_thread::get_id(); }

  std::mutex mutex_;
  std::condition_variable changed_;
  int readers_ = 0;
  int writeDepth_ = 0;  // nested BeginWrite and BeginRead calls of the writer
  std::thread::id writer_;
};

// The lock of the component name space: readers of stored forms hold it for writing.
TMultiReadExclusiveWriteSynchronizer* GlobalNameSpace();

}  // namespace qz
