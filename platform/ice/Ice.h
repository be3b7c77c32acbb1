// The ISAM client engine's C-style functions. Every function answers 0 or an error code, which
// IsamGetLastError then explains; see docs/isam-engine.md for the conventions.
#pragma once

#include "platform/ice/IceTypes.h"

namespace qz {

// A field by number (from 1) or by name.
struct ICEFIELD {
  ICEFIELD(int number) : Number(static_cast<UNSIGNED32>(number)) {}
  ICEFIELD(UNSIGNED32 number) : Number(number) {}
  ICEFIELD(const char* name) : Name(name) {}
  const char* Name = nullptr;
  UNSIGNED32 Number = 0;
};

ICERESULT IsamGetLastError(UNSIGNED32* code, char* text, UNSIGNED16* length);
// Sets the calling thread's last error, as callers do for their own refusals.
ICERESULT IsamSetLastError(UNSIGNED32 code, const char* text);

// Shows the last error under a title (on the standard error output).
ICERESULT IsamShowError(const char* title);

ICERESULT IsamConnect(const char* path, ICEHANDLE* connection);
ICERESULT IsamConnect60(const char* path, UNSIGNED16 serverTypes, const char* user, const char* password,
                        UNSIGNED32 options, ICEHANDLE* connection);
ICERESULT IsamDisconnect(ICEHANDLE connection);
ICERESULT IsamGetConnectionType(ICEHANDLE connection, UNSIGNED16* type);

// One transaction over every table of the connection: committed or rolled back as a whole.
ICERESULT IsamBeginTransaction(ICEHANDLE connection);
ICERESULT IsamCommitTransaction(ICEHANDLE connection);
ICERESULT IsamRollbackTransaction(ICEHANDLE connection);
ICERESULT IsamInTransaction(ICEHANDLE connection, UNSIGNED16* active);

ICERESULT IsamCreateTable71(ICEHANDLE connection, const char* name, const char* dbObjectName, UNSIGNED16 tableType,
                            UNSIGNED16 charType, UNSIGNED16 lockType, UNSIGNED16 rights, UNSIGNED16 memoBlockSize,
                            const char* fields, UNSIGNED32 options, ICEHANDLE* table);
ICERESULT IsamOpenTable(ICEHANDLE connection, const char* name, const char* alias, UNSIGNED16 tableType,
                        UNSIGNED16 charType, UNSIGNED16 lockType, UNSIGNED16 rights, UNSIGNED32 options,
                        ICEHANDLE* table);
ICERESULT IsamCloseTable(ICEHANDLE table);
ICERESULT IsamGetTableType(ICEHANDLE table, UNSIGNED16* type);
ICERESULT IsamGetTableCharType(ICEHANDLE table, UNSIGNED16* charType);
// The open options, plus 32 when records may be updated and 64 when they may be inserted.
ICERESULT IsamGetTableOpenOptions(ICEHANDLE table, UNSIGNED32* options);

ICERESULT IsamGetNumFields(ICEHANDLE table, UNSIGNED16* count);
ICERESULT IsamGetFieldName(ICEHANDLE table, UNSIGNED16 number, char* name, UNSIGNED16* length);
ICERESULT IsamGetFieldType(ICEHANDLE table, ICEFIELD field, UNSIGNED16* type);
ICERESULT IsamGetFieldLength(ICEHANDLE table, ICEFIELD field, UNSIGNED32* length);
ICERESULT IsamGetFieldDecimals(ICEHANDLE table, ICEFIELD field, UNSIGNED16* decimals);
ICERESULT IsamGetFieldOffset(ICEHANDLE table, ICEFIELD field, UNSIGNED32* offset);
ICERESULT IsamGetRecordLength(ICEHANDLE table, UNSIGNED32* length);

ICERESULT IsamGotoTop(ICEHANDLE table);
ICERESULT IsamGotoBottom(ICEHANDLE table);
ICERESULT IsamGotoBOF(ICEHANDLE table);
ICERESULT IsamSkip(ICEHANDLE table, std::int32_t count);
ICERESULT IsamGotoRecord(ICEHANDLE table, UNSIGNED32 recno);
ICERESULT IsamAtEOF(ICEHANDLE table, UNSIGNED16* atEnd);
ICERESULT IsamAtBOF(ICEHANDLE table, UNSIGNED16* atBegin);
ICERESULT IsamGetRecordNum(ICEHANDLE table, UNSIGNED16 mode, UNSIGNED32* recno);
ICERESULT IsamGetRecordCount(ICEHANDLE table, UNSIGNED16 mode, UNSIGNED32* count);
ICERESULT IsamRefreshRecord(ICEHANDLE table);

ICERESULT IsamGetRecord(ICEHANDLE table, char* record, UNSIGNED32* length);
// Text forms: logical "T"/"F", numbers as digits with ".", dates "YYYYMMDD", text padded to the field
// length, memo and binary as they are.
ICERESULT IsamGetField(ICEHANDLE table, ICEFIELD field, char* buffer, UNSIGNED32* length);
ICERESULT IsamIsEmpty(ICEHANDLE table, ICEFIELD field, UNSIGNED16* empty);
ICERESULT IsamGetMemoLength(ICEHANDLE table, ICEFIELD field, UNSIGNED32* length);
ICERESULT IsamGetBinaryLength(ICEHANDLE table, ICEFIELD field, UNSIGNED32* length);
// What a blob column holds: 5 text (memo, variable text), 6 bytes (binary, image).
ICERESULT IsamGetMemoDataType(ICEHANDLE table, ICEFIELD field, UNSIGNED16* type);
ICERESULT IsamGetRecordCRC(ICEHANDLE table, UNSIGNED32* crc, UNSIGNED32 options);

ICERESULT IsamAppendRecord(ICEHANDLE table);
ICERESULT IsamSetField(ICEHANDLE table, ICEFIELD field, const char* buffer, UNSIGNED32 length);
ICERESULT IsamSetFieldRaw(ICEHANDLE table, ICEFIELD field, const char* buffer, UNSIGNED32 length);
ICERESULT IsamSetEmpty(ICEHANDLE table, ICEFIELD field);
ICERESULT IsamWriteRecord(ICEHANDLE table);
ICERESULT IsamCancelUpdate(ICEHANDLE table);
ICERESULT IsamDeleteRecord(ICEHANDLE table);
ICERESULT IsamIsRecordDeleted(ICEHANDLE table, UNSIGNED16* deleted);
// Whether the cursor shows deleted records: never; a delete leaves the cursor on the deleted record's
// place, from where a skip goes on.
ICERESULT IsamGetDeleted(ICEHANDLE table, UNSIGNED16* shown);
// Bit 2: the column may be updated, bit 4: it may be set in a new record (neither on read-only tables).
ICERESULT IsamGetColumnPermissions(ICEHANDLE table, ICEFIELD field, UNSIGNED16* permissions);
// The auto-increment value the table gave last (0 before any).
// The auto-increment value the table's last append, or the statement's last insert, gave.
ICERESULT IsamGetLastAutoinc(ICEHANDLE table, UNSIGNED32* value);
// Records read ahead: the engine reads each record when the cursor reaches it, so any count is taken.
ICERESULT IsamCacheRecords(ICEHANDLE table, UNSIGNED16 count);

// Record locks of the table handle (record 0: the current one); a conflict answers at once.
ICERESULT IsamLockRecord(ICEHANDLE table, UNSIGNED32 recno);
ICERESULT IsamUnlockRecord(ICEHANDLE table, UNSIGNED32 recno);
ICERESULT IsamIsRecordLocked(ICEHANDLE table, UNSIGNED32 recno, UNSIGNED16* locked);

// Index orders. A name without tag names an index file (NTX); its orders open with IsamOpenIndex.
// Options: 1 unique, 2 compound, 4 custom, 8 descending.
ICERESULT IsamCreateIndex61(ICEHANDLE table, const char* fileName, const char* tag, const char* expression,
                            const char* condition, const char* whileExpr, UNSIGNED32 options, UNSIGNED32 pageSize,
                            ICEHANDLE* index);
ICERESULT IsamOpenIndex(ICEHANDLE table, const char* name, ICEHANDLE* indexes, UNSIGNED16* count);
ICERESULT IsamCloseIndex(ICEHANDLE index);
ICERESULT IsamGetIndexHandle(ICEHANDLE table, const char* name, ICEHANDLE* index);
ICERESULT IsamGetNumIndexes(ICEHANDLE table, UNSIGNED16* count);
// The open orders; 5005 when more than *count, which then tells how many there are.
ICERESULT IsamGetAllIndexes(ICEHANDLE table, ICEHANDLE* indexes, UNSIGNED16* count);
ICERESULT IsamGetIndexName(ICEHANDLE index, char* name, UNSIGNED16* length);
ICERESULT IsamGetIndexExpr(ICEHANDLE index, char* expression, UNSIGNED16* length);
ICERESULT IsamGetIndexCondition(ICEHANDLE index, char* condition, UNSIGNED16* length);
// Mode 1: the file's base name, 2: with its extension, 3: the full path.
ICERESULT IsamGetIndexFilename(ICEHANDLE index, UNSIGNED16 mode, char* name, UNSIGNED16* length);
ICERESULT IsamGetIndexFlags(ICEHANDLE index, UNSIGNED32* flags);
ICERESULT IsamGetIndexPageSize(ICEHANDLE index, UNSIGNED32* size);
ICERESULT IsamIsIndexDescending(ICEHANDLE index, UNSIGNED16* descending);
ICERESULT IsamIsIndexUnique(ICEHANDLE index, UNSIGNED16* unique);
ICERESULT IsamIsIndexPrimaryKey(ICEHANDLE index, UNSIGNED16* primary);
// 5017 for an order that is not a custom one.
ICERESULT IsamIsIndexCustom(ICEHANDLE index, UNSIGNED16* custom);
ICERESULT IsamGetNumSegments(ICEHANDLE index, UNSIGNED16* count);
ICERESULT IsamGetSegmentFieldname(ICEHANDLE index, UNSIGNED16 segment, char* name, UNSIGNED16* length);
ICERESULT IsamGetKeyLength(ICEHANDLE index, UNSIGNED16* length);

// Raw keys: IsamInitRawKey starts an empty key record that the field setters on the index handle fill;
// IsamBuildRawKey gives its key. IsamStepIndexKey moves a key to the next (1) or previous (-1) one.
ICERESULT IsamInitRawKey(ICEHANDLE index);
ICERESULT IsamBuildRawKey(ICEHANDLE index, char* key, UNSIGNED16* length);
ICERESULT IsamStepIndexKey(ICEHANDLE index, char* key, UNSIGNED16 length, std::int16_t direction);

// Key type 1 raw, 2 text; seek type 1 exact, 2 soft.
ICERESULT IsamSeek(ICEHANDLE index, const char* key, UNSIGNED16 length, UNSIGNED16 keyType, UNSIGNED16 seekType,
                   UNSIGNED16* found);
// Scope 1 top, 2 bottom; 5038 when the scope asked for or cleared is not set.
ICERESULT IsamSetScope(ICEHANDLE index, UNSIGNED16 which, const char* key, UNSIGNED16 length, UNSIGNED16 keyType);
ICERESULT IsamGetScope(ICEHANDLE index, UNSIGNED16 which, char* key, UNSIGNED16* length);
ICERESULT IsamClearScope(ICEHANDLE index, UNSIGNED16 which);
ICERESULT IsamClearAllScopes(ICEHANDLE table);
ICERESULT IsamGetKeyNum(ICEHANDLE index, UNSIGNED16 mode, UNSIGNED32* number);
// 5041 when the cursor has no key position.
ICERESULT IsamGetRelKeyPos(ICEHANDLE index, double* position);
ICERESULT IsamSetRelKeyPos(ICEHANDLE index, double position);
// 5068 when the current record is not visible: none, filtered out or out of the order's scope.
ICERESULT IsamIsRecordVisible(ICEHANDLE cursor, UNSIGNED16* visible);

// Filters; 5037 when the filter asked for or cleared is not set.
ICERESULT IsamSetFilter(ICEHANDLE table, const char* expression);
ICERESULT IsamGetFilter(ICEHANDLE table, char* expression, UNSIGNED16* length);
ICERESULT IsamClearFilter(ICEHANDLE table);
ICERESULT IsamSetAOF(ICEHANDLE table, const char* expression, UNSIGNED16 options);
ICERESULT IsamGetAOF(ICEHANDLE table, char* expression, UNSIGNED16* length);
ICERESULT IsamClearAOF(ICEHANDLE table);
ICERESULT IsamSetExact22(ICEHANDLE table, UNSIGNED16 exact);
ICERESULT IsamGetExact22(ICEHANDLE table, UNSIGNED16* exact);
ICERESULT IsamEvalLogicalExpr(ICEHANDLE table, const char* expression, UNSIGNED16* result);
// Field names are kept whole, so both answer the expression as it is.
ICERESULT IsamExpressionLongToShort(ICEHANDLE table, const char* expression, char* result, UNSIGNED16* length);
ICERESULT IsamExpressionShortToLong(ICEHANDLE table, const char* expression, char* result, UNSIGNED16* length);

// Bookmarks are record numbers (four bytes).
ICERESULT IsamGetBookmark(ICEHANDLE cursor, UNSIGNED32* bookmark);
ICERESULT IsamGetBookmark60(ICEHANDLE cursor, char* bookmark, UNSIGNED32* length);
ICERESULT IsamGetBookmarkLength(ICEHANDLE cursor, UNSIGNED32* length);
ICERESULT IsamGotoBookmark(ICEHANDLE cursor, UNSIGNED32 bookmark);
// The order of two bookmarks in the cursor's order: <0, 0, >0.
ICERESULT IsamCompareBookmarks(ICEHANDLE cursor, UNSIGNED32 first, UNSIGNED32 second, std::int32_t* result);
// A record with every field empty.
ICERESULT IsamGetNullRecord(ICEHANDLE table, char* record, UNSIGNED32* length);

// SQL statements of a connection. "SELECT * FROM table [WHERE condition]" gives a live cursor: a handle
// on the table that walks the records the query selected (and those appended through it); other queries
// give a static cursor, a read-only table handle of its own; other statements give none (0). Closing a
// statement closes its cursors.
ICERESULT IsamCreateSQLStatement(ICEHANDLE connection, ICEHANDLE* statement);
ICERESULT IsamPrepareSQL(ICEHANDLE statement, const char* sql);
ICERESULT IsamExecuteSQL(ICEHANDLE statement, ICEHANDLE* cursor);
ICERESULT IsamExecuteSQLDirect(ICEHANDLE statement, const char* sql, ICEHANDLE* cursor);
ICERESULT IsamCloseSQLStatement(ICEHANDLE statement);
// Statement options: the type of tables named without extension, read-only live cursors (1; 2 writable,
// the default); the others are kept for the callers.
ICERESULT IsamStmtSetTableType(ICEHANDLE statement, UNSIGNED16 type);
ICERESULT IsamStmtSetTableCharType(ICEHANDLE statement, UNSIGNED16 charType);
ICERESULT IsamStmtSetTableLockType(ICEHANDLE statement, UNSIGNED16 lockType);
ICERESULT IsamStmtSetTableRights(ICEHANDLE statement, UNSIGNED16 rights);
ICERESULT IsamStmtSetTableReadOnly(ICEHANDLE statement, UNSIGNED16 readOnly);
ICERESULT IsamStmtConstrainUpdates(ICEHANDLE statement, UNSIGNED16 constrain);
ICERESULT IsamStmtReadAllColumns(ICEHANDLE statement, UNSIGNED16 all);
// Whether a cursor is live (1) or static (0).
ICERESULT IsamSqlPeekStatement(ICEHANDLE cursor, UNSIGNED16* live);
// 1 connection, 2 table, 3 index order, 4 statement, 5 cursor of a statement.
ICERESULT IsamGetHandleType(ICEHANDLE handle, UNSIGNED16* type);

// Typed setters: on a table or index handle the field of the pending record, on a statement the
// parameter (by number from 1 or by name). IsamSetEmpty and IsamSetField take statements too.
ICERESULT IsamSetString(ICEHANDLE handle, ICEFIELD field, const char* text, UNSIGNED32 length);
ICERESULT IsamSetDouble(ICEHANDLE handle, ICEFIELD field, double value);
ICERESULT IsamSetLogical(ICEHANDLE handle, ICEFIELD field, UNSIGNED16 value);
ICERESULT IsamSetJulian(ICEHANDLE handle, ICEFIELD field, std::int32_t julian);
ICERESULT IsamSetMilliseconds(ICEHANDLE handle, ICEFIELD field, std::int32_t milliseconds);
// Eight bytes: day number, milliseconds.
ICERESULT IsamSetTimeStampRaw(ICEHANDLE handle, ICEFIELD field, const char* bytes, UNSIGNED32 length);
// Binary value type 6; the whole value at offset 0.
ICERESULT IsamSetBinary(ICEHANDLE handle, ICEFIELD field, UNSIGNED16 type, UNSIGNED32 total, UNSIGNED32 offset,
                        const char* bytes, UNSIGNED32 length);

// Data dictionaries (".ADD"): a connection to one opens its tables by their bare names (5132 for a name it
// does not know). IsamDDCreate makes a new dictionary and connects to it; IsamDDAddTable registers a table
// file (relative to the dictionary's folder, or absolute); once users exist, connecting needs one of them
// (5054 otherwise). Properties: 213 default index, 216 primary key (tables), 1102 group membership
// (users); an empty value clears one. A property comes back as its bytes, zero-terminated when there is
// room; 5005 (no buffer, or too small) tells its length, 5138 that it is not set.
ICERESULT IsamDDCreate(const char* path, ICEHANDLE* connection);
ICERESULT IsamDDAddTable(ICEHANDLE connection, const char* name, const char* file, UNSIGNED16 tableType);
ICERESULT IsamDDCreateUser(ICEHANDLE connection, const char* user, const char* password);
ICERESULT IsamDDSetTableProperty(ICEHANDLE connection, const char* table, UNSIGNED16 property, const char* value,
                                 UNSIGNED16 length);
ICERESULT IsamDDGetTableProperty(ICEHANDLE connection, const char* table, UNSIGNED16 property, char* value,
                                 UNSIGNED16* length);
ICERESULT IsamDDSetUserProperty(ICEHANDLE connection, const char* user, UNSIGNED16 property, const char* value,
                                UNSIGNED16 length);
ICERESULT IsamDDGetUserProperty(ICEHANDLE connection, const char* user, UNSIGNED16 property, char* value,
                                UNSIGNED16* length);
// Object type 10: the dictionary's tables, by name. 5137 when there are no (more) objects.
ICERESULT IsamDDFindFirstObject(ICEHANDLE connection, UNSIGNED16 objectType, const char* parent, char* name,
                                UNSIGNED16* length, ICEHANDLE* search);
ICERESULT IsamDDFindNextObject(ICEHANDLE connection, ICEHANDLE search, char* name, UNSIGNED16* length);
ICERESULT IsamDDFindClose(ICEHANDLE connection, ICEHANDLE search);

// Table searches: on a dictionary connection an empty pattern finds the dictionary's tables; otherwise the
// pattern is a folder and a mask ("*" and "?", ignoring case) and finds the matching files by name. The
// "62" forms also give each table's file. 5059 when there are no (more) tables.
ICERESULT IsamFindFirstTable(ICEHANDLE connection, const char* pattern, char* name, UNSIGNED16* length,
                             ICEHANDLE* search);
ICERESULT IsamFindNextTable(ICEHANDLE connection, ICEHANDLE search, char* name, UNSIGNED16* length);
ICERESULT IsamFindFirstTable62(ICEHANDLE connection, const char* pattern, char* name, UNSIGNED16* length, char* file,
                               UNSIGNED16* fileLength, ICEHANDLE* search);
ICERESULT IsamFindNextTable62(ICEHANDLE connection, ICEHANDLE search, char* name, UNSIGNED16* length, char* file,
                              UNSIGNED16* fileLength);
ICERESULT IsamFindClose(ICEHANDLE connection, ICEHANDLE search);

// The local server: the machine's name, its date ("DD.MM.YYYY") and milliseconds since midnight of one
// moment, no dictionary links (IsamGetActiveLinkInfo refuses every index), no cached tables to close.
// Tables are never encrypted: the first two answer no, enabling fails.
ICERESULT IsamIsTableEncrypted(ICEHANDLE table, UNSIGNED16* encrypted);
ICERESULT IsamIsEncryptionEnabled(ICEHANDLE table, UNSIGNED16* enabled);
ICERESULT IsamEnableEncryption(ICEHANDLE table, const char* password);
// The engine's version: major and minor number, build letter (a blank for none) and a description.
ICERESULT IsamGetVersion(UNSIGNED32* major, UNSIGNED32* minor, char* letter, char* description, UNSIGNED16* length);
ICERESULT IsamGetServerName(ICEHANDLE connection, char* name, UNSIGNED16* length);
ICERESULT IsamGetServerTime(ICEHANDLE connection, char* date, UNSIGNED16* length, UNSIGNED32* milliseconds);
ICERESULT IsamGetNumActiveLinks(ICEHANDLE connection, UNSIGNED16* count);
ICERESULT IsamGetActiveLinkInfo(ICEHANDLE connection, UNSIGNED16 index, char* info, UNSIGNED16* length);
ICERESULT IsamCloseCachedTables(ICEHANDLE connection);

// Dates as "DD.MM.YYYY", "MM/DD/YYYY", "YYYY-MM-DD" or "YYYYMMDD" (IsamConvertDateToJulian) or as
// "YYYYMMDD" (IsamConvertStringToJulian) to Julian day numbers, and back as "YYYYMMDD".
ICERESULT IsamConvertDateToJulian(const char* date, UNSIGNED16 length, double* julian);
ICERESULT IsamConvertStringToJulian(const char* text, UNSIGNED16 length, double* julian);
ICERESULT IsamConvertJulianToString(double julian, char* text, UNSIGNED16* length);

}  // namespace qz
