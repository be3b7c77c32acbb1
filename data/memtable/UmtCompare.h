// Comparison of field values and of records over a field list: the order of every index, search,
// range and bookmark of the in-memory table.
#pragma once

#include "data/memtable/UmtCommon.h"

#include <string_view>
#include <vector>

namespace qz {

// NUL-terminated byte strings compared as unsigned bytes; nil equals the empty string.
int CompareTextBytes(const char* a, const char* b);
// The same, differing bytes compared after the Windows-1251 upper-case table.
int CompareTextFolded(const char* a, const char* b);
// The upper-case fold of one byte (Windows-1251).
Byte mtFoldByte(Byte c);

// The platform's locale comparison for a locale id: -1, 0 or 1; EMemTableInvalidLocale for a locale
// the system does not know.
int mtLocaleCompare(Integer locale, std::string_view a, std::string_view b, bool ignoreCase);
int mtLocaleCompareWide(Integer locale, std::u16string_view a, std::u16string_view b, bool ignoreCase);

// Compares two values in their stored form; fullMatch tells whether a partial key matched all of value 2.
int CompareFieldValue(const Byte* value1, const Byte* value2, TFieldType type, bool& fullMatch,
                      TmtifoOptions options, Integer locale);

// Stop rules of CompareRecords.
enum TmtCompareMode { mtcmIndex = 0, mtcmBelow = 1, mtcmAbove = 2, mtcmAtOrBelow = 3, mtcmAtOrAbove = 4 };

int CompareRecords(const TmtCommon& store, const TmtFieldList& fields, int count, int mode, bool partial,
                   bool skipNullKeys, const TmtRecord* record1, const TmtRecord* record2);
// CompareRecords over all fields in mode 0, then (when asked) the identity tie-break.
int CompareForIndex(const TmtCommon& store, const TmtFieldList& fields, const TmtRecord* record1,
                    const TmtRecord* record2, bool partial, bool tieBreak);

// A key record compared with many rows: its values and text lengths are read once.
// Compare(row, partial) is CompareForIndex(store, fields, key, row, partial, false).
class TmtSearchKey {
 public:
  TmtSearchKey(const TmtCommon& store, const TmtFieldList& fields, const TmtRecord* key);
  int Compare(const TmtRecord* row, bool partial) const;

 private:
  struct TKeyValue {
    const Byte* Data;    // nil when NULL
    std::size_t Length;  // of a text; npos otherwise
  };
  const TmtCommon& store_;
  const TmtFieldList& fields_;
  std::vector<TKeyValue> values_;
  std::vector<std::vector<Byte>> plain_;  // the key's decompressed values
};

}  // namespace qz
