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
ICERESULT IsamGetRecordCRC(ICEHANDLE table, UNSIGNED32* crc, UNSIGNED32 options);

ICERESULT IsamAppendRecord(ICEHANDLE table);
ICERESULT IsamSetField(ICEHANDLE table, ICEFIELD field, const char* buffer, UNSIGNED32 length);
ICERESULT IsamSetFieldRaw(ICEHANDLE table, ICEFIELD field, const char* buffer, UNSIGNED32 length);
ICERESULT IsamSetEmpty(ICEHANDLE table, ICEFIELD field);
ICERESULT IsamWriteRecord(ICEHANDLE table);
ICERESULT IsamCancelUpdate(ICEHANDLE table);
ICERESULT IsamDeleteRecord(ICEHANDLE table);
ICERESULT IsamIsRecordDeleted(ICEHANDLE table, UNSIGNED16* deleted);

// Record locks of the table handle (record 0: the current one); a conflict answers at once.
ICERESULT IsamLockRecord(ICEHANDLE table, UNSIGNED32 recno);
ICERESULT IsamUnlockRecord(ICEHANDLE table, UNSIGNED32 recno);
ICERESULT IsamIsRecordLocked(ICEHANDLE table, UNSIGNED32 recno, UNSIGNED16* locked);

ICERESULT IsamConvertStringToJulian(const char* text, UNSIGNED16 length, double* julian);
ICERESULT IsamConvertJulianToString(double julian, char* text, UNSIGNED16* length);

}  // namespace qz
