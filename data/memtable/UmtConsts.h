// Exceptions, messages and shared enumerations of the in-memory table.
#pragma once

#include "platform/db/DB.h"

namespace qz {

// Common base of the table's own errors; as it derives from EDatabaseError, handlers for general
// database errors catch it as well.
class EMemTableError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};
QZ_DECLARE_EXCEPTION(EMemTableFatalError, EMemTableError);
// Raised by the locale comparisons, the search key and the prefix sort before any text is ranked.
QZ_DECLARE_EXCEPTION(EMemTableInvalidLocale, EMemTableError);
QZ_DECLARE_EXCEPTION(EMemTableInvalidRecord, EMemTableError);
// Raised at two moments: by CheckUnique when a record's key is already present in a unique index,
// and by SortAndAssign when a freshly sorted unique index holds equal neighbours.
QZ_DECLARE_EXCEPTION(EMemTableDupKey, EMemTableError);

inline constexpr const char* kmtAttachToSelf = "Cant attach memorytable to it self.";
inline constexpr const char* kmtAttachToAttachment = "Cant attach to another table which itself is an attachment.";
inline constexpr const char* kmtTableIsAttached = "Table is attached to another table.";
inline constexpr const char* kmtTransactionNeedsVersioning = "Transactioning requires multiversion versioning.";
inline constexpr const char* kmtDeltaHandlerUnassigned = "Delta handler is not assigned to any memorytables.";
inline constexpr const char* kmtRecordNotFound = "Record not found";
inline constexpr const char* kmtTooManyFieldDefs = "Too many fielddefs. Please raise MT_MAX_FIELDS value.";
inline constexpr const char* kmtAppendAndStructure = "Cannot both append and copy structure.";
inline constexpr const char* kmtSelfReferencing = "Selfreferencing master/detail relations not allowed.";
inline constexpr const char* kmtAtLeastOneField = "There must be at least one field";
// Messages with %d or %s are format strings: the number, order and kind of the placeholders must
// agree with the arguments given where the message is raised.
inline constexpr const char* kmtDatatypeNotSupported = " Datatype %d not supported.";
inline constexpr const char* kmtBookmarkCounter = "Bookmark counter is out of range. Please close and reopen table.";
inline constexpr const char* kmtInvalidArgument = "Invalid argument.";
inline constexpr const char* kmtTableMustBeClosed = "Table must be closed for this operation.";
inline constexpr const char* kmtChildrenAttached = "Children are attached to this table.";
inline constexpr const char* kmtInvalidLocale = "Invalid locale.";
inline constexpr const char* kmtInvalidRecord = "Invalid record ";
inline constexpr const char* kmtDuplicateIndex = "Duplicate index value. Operation aborted.";
inline constexpr const char* kmtMissingIndexName = "Missing Name or FieldNames in IndexDef!";
// Filled with the field's display name while a field list is built.
inline constexpr const char* kmtCantIndexOnField = "Can't index on field %s";
inline constexpr const char* kmtValuesDimension = "Values variant array has invalid dimension count";
inline constexpr const char* kmtMoreFieldsThanValues = "More fields than values";
inline constexpr const char* kmtFieldReadOnly = "Field %s is read only";
inline constexpr const char* kmtNotInEditMode = "Dataset is not in edit mode.";
inline constexpr const char* kmtBookmarkNotFound = "Bookmark %d not found.";
inline constexpr const char* kmtNoFormat = "No format specified.";
inline constexpr const char* kmtNoFieldCount = "Couldnt determine field count for load.";
inline constexpr const char* kmtDeltasBinaryOnly = "Saving deltas is supported only in binary format.";
inline constexpr const char* kmtCompressNegativeSize = "Compression event of field %s gave a negative size.";
inline constexpr const char* kmtCompressNoResult = "Compression event of field %s gave no result.";
// Takes two texts, so the order of the arguments matters.
inline constexpr const char* kmtUnknownFieldTypeCSV = "Unknown field type (%s) in CSV file. (%s)";

// Storage of long strings in the record store.
enum TmtPerformance { mtpfFast, mtpfBalanced, mtpfSmall };
QZ_ENUM_INFO(TmtPerformance, "mtpfFast", "mtpfBalanced", "mtpfSmall")

enum TmtVersioningMode { mtvm1SinceCheckPoint, mtvmAllSinceCheckPoint };
QZ_ENUM_INFO(TmtVersioningMode, "mtvm1SinceCheckPoint", "mtvmAllSinceCheckPoint")

enum TmtProgressCode {
  // The index code reports mtpcSearch and mtpcSort as 0 at the start and 100 at the end, the
  // latter also when an exception leaves the operation.
  mtpcLoad, mtpcSave, mtpcEmpty, mtpcPack, mtpcCheckPoint, mtpcSearch, mtpcCopy, mtpcUpdate, mtpcSort
};
QZ_ENUM_INFO(TmtProgressCode, "mtpcLoad", "mtpcSave", "mtpcEmpty", "mtpcPack", "mtpcCheckPoint", "mtpcSearch",
             "mtpcCopy", "mtpcUpdate", "mtpcSort")
using TmtProgressCodes = TSet<TmtProgressCode>;

// Table-level compare options; the first five share their bits with the per-field options.
enum TmtMemTableCompareOption {
  // The order is part of the contract: mtCompareOptionsToFieldOptions takes the low five bits of
  // the set as TmtifoOptions. A new member placed before mtcoUnique would shift the bits and
  // change how fields compare.
  mtcoDescending, mtcoCaseInsensitive, mtcoPartialKey, mtcoIgnoreNullKey, mtcoIgnoreLocale, mtcoUnique,
  mtcoNonMaintained
};
QZ_ENUM_INFO(TmtMemTableCompareOption, "mtcoDescending", "mtcoCaseInsensitive", "mtcoPartialKey",
             "mtcoIgnoreNullKey", "mtcoIgnoreLocale", "mtcoUnique", "mtcoNonMaintained")
using TmtMemTableCompareOptions = TSet<TmtMemTableCompareOption>;

// Per-field compare options (TmtifoOptions bits).
using TmtifoOptions = Byte;
// Turns the result for a field, the place of NULLs included. CompareRecords drops it in modes
// other than mtcmIndex.
inline constexpr TmtifoOptions mtifoDescending = 1;
// An index can serve a search only if this bit agrees on the fields searched, see SearchIndexes.
inline constexpr TmtifoOptions mtifoCaseInsensitive = 2;
// Affects texts; numeric types match whole. The record comparisons also set it for a single call
// through their partial argument.
inline constexpr TmtifoOptions mtifoPartial = 4;
// Looks at the key side: a NULL there skips the field, while a NULL in the row alone does not.
inline constexpr TmtifoOptions mtifoIgnoreNull = 8;
// Gives plain byte order for ftString and ftFixedChar; wide text keeps the locale comparison.
inline constexpr TmtifoOptions mtifoIgnoreLocale = 16;

// Update statuses as a bit set (bit n = status n): unchanged, modified, inserted.
using TmtUpdateStatusSet = Byte;
// 7 is 1 + 2 + 4, the bits of statuses 0, 1 and 2. Deleted rows are outside it, so an index with
// this set leaves them out.
inline constexpr TmtUpdateStatusSet mtusDefault = 7;

// Field types the table stores: ftString through ftArray except ftCursor.
inline bool mtIsSupportedType(TFieldType type) { return type >= ftString && type <= ftArray && type != ftCursor; }
// Blob types of the table's rules (ftBlob .. ftTypedBinary).
inline bool mtIsBlobType(TFieldType type) { return type >= ftBlob && type <= ftTypedBinary; }

// Flags of copies between datasets.
inline constexpr Word mtcfStructure = 0x01;
// Each copy flag is a bit of its own, so flags combine with a bitwise or.
inline constexpr Word mtcfSourceFieldsOnly = 0x02;
inline constexpr Word mtcfProperties = 0x04;
inline constexpr Word mtcfLookupFields = 0x08;
inline constexpr Word mtcfCalculatedFields = 0x10;
inline constexpr Word mtcfAppend = 0x20;
inline constexpr Word mtcfFieldPositions = 0x40;
inline constexpr Word mtcfKeepIndexes = 0x80;
// Needs the ninth bit, so a set of copy flags does not fit in a Byte.
inline constexpr Word mtcfIgnoreErrors = 0x100;
// Flags of merges.
inline constexpr Word mtmfUpdate = 0x01;
// Merge flags reuse the values of copy flags (0x02 is also mtcfSourceFieldsOnly), so the two
// groups must not be mixed in one word.
inline constexpr Word mtmfAppend = 0x02;

}  // namespace qz
