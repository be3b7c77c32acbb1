// Errors of the ISAM classes, database aliases from "isam.ini", and the ";"-list utilities they share.
#pragma once

#include "platform/classes/Components.h"
#include "platform/db/DB.h"
#include "platform/ice/IceTypes.h"

namespace qz {

// The classes' own refusals.
constexpr UNSIGNED32 ISAM_CLASS_ERROR = 5121;
constexpr UNSIGNED32 ISAM_RECORD_CHANGED = 5186;  // optimistic locking: another user changed the record

enum TIsamTableTypes { ttIsamDefault, ttIsamNTX, ttIsamCDX, ttIsamIDT };
QZ_ENUM_INFO(TIsamTableTypes, "ttIsamDefault", "ttIsamNTX", "ttIsamCDX", "ttIsamIDT")

// What an error tells of the dataset it happened on; the ISAM datasets implement it.
class TIsamErrorSource {
 public:
  virtual ~TIsamErrorSource() = default;
  virtual AnsiString ErrorDatabaseName() const = 0;
  virtual AnsiString ErrorDatabasePath() const = 0;
  virtual AnsiString ErrorTableName() const = 0;
};

class EISAMDatabaseError : public EDatabaseError {
 public:
  EISAMDatabaseError(TComponent* dataSet, const AnsiString& message, UNSIGNED32 code);
  EISAMDatabaseError(const EISAMDatabaseError&) = default;
  ~EISAMDatabaseError() override;

  UNSIGNED32 ACEErrorCode = 0;
  UNSIGNED32 SQLErrorCode = 0;  // the native code of an SQL error, 0 when none
  AnsiString DataSetName;
  AnsiString OwnerName;
  AnsiString DatabaseName;
  AnsiString DatabasePath;
  AnsiString TableName;
  AnsiString ColumnName;

 private:
  void Gather(TComponent* dataSet, const AnsiString& message);
};

class IsamError : public Exception {
 public:
  explicit IsamError(UNSIGNED32 code);
};

QZ_DECLARE_EXCEPTION(IsamConnectionError, Exception);

// Raises EISAMDatabaseError with the engine's last error unless the result is 0 or the calling thread is
// already raising one.
void CheckAceResult(TComponent* dataSet, UNSIGNED32 result);

// Path of an alias of "isam.ini", section "Databases", and the upper-cased letter after its ";".
AnsiString ReadDatabaseAlias(const AnsiString& alias, AnsiString& path);
// Path and table type of an alias of "isam.ini", section "Databases"; false when the path is empty.
bool ResolveDatabaseAlias(const AnsiString& alias, AnsiString& path, TIsamTableTypes& tableType);
// The "isam.ini" that aliases are read from.
AnsiString IsamIniFileName();
bool IsPathName(std::string_view name);

// The item at a position (from 1) of a ";"-separated list; empty when there is none.
AnsiString ListItemAt(int index, std::string_view list);
AnsiString ListItemAt(int index, const char* list);
// The position (from 1) of the first item equal to the item ignoring case; 0 when absent.
int ListPosition(std::string_view item, std::string_view list);
// The field list with every fixed-length text field as "UPPER(name)".
AnsiString CaseInsensitiveKey(ICEHANDLE table, std::string_view fields);

}  // namespace qz
