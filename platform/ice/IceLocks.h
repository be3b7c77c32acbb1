// Record and table locks: open-file-description locks on the lock file beside a table, one byte per
// record number. Each open table holds its own description, so two handles conflict even in one process,
// and a process that dies frees what it held.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

class IceLockFile {
 public:
  // Opens "<table file>.lck" and holds the table byte: shared, or alone when exclusive; fails (table in
  // use) when that conflicts with another opener.
  IceLockFile(const AnsiString& tableFile, bool exclusive);
  ~IceLockFile();
  IceLockFile(const IceLockFile&) = delete;
  IceLockFile& operator=(const IceLockFile&) = delete;

  // False when another handle holds the record; never waits.
  bool TryLockRecord(Int64 recno);
  void UnlockRecord(Int64 recno);

 private:
  int fd_ = -1;
};

}  // namespace qz
