// Types of the dataset framework: field types, dataset states, data events, bookmarks, errors.
#pragma once

#include "platform/classes/Components.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

#include <cstdint>

namespace qz {

// Numbered as the class library numbers them: stream formats and structure texts store the ordinal.
enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
  ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
  ftTimeStamp, ftFMTBcd
};
QZ_ENUM_INFO(TFieldType, "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean",
             "ftFloat", "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
             "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
             "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT", "ftArray",
             "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant", "ftInterface",
             "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd")

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
  dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};
QZ_ENUM_INFO(TDataSetState, "dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsSetKey", "dsCalcFields",
             "dsFilter", "dsNewValue", "dsOldValue", "dsCurValue", "dsBlockRead", "dsInternalCalc",
             "dsOpening")

enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
QZ_ENUM_INFO(TFieldKind, "fkData", "fkCalculated", "fkLookup", "fkInternalCalc", "fkAggregate")

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
QZ_ENUM_INFO(TBlobStreamMode, "bmRead", "bmWrite", "bmReadWrite")
enum TDataAction { daFail, daAbort, daRetry };

enum TResyncModeItem { rmExact, rmCenter };
using TResyncMode = TSet<TResyncModeItem>;

enum TLocateOption { loCaseInsensitive, loPartialKey };
QZ_ENUM_INFO(TLocateOption, "loCaseInsensitive", "loPartialKey")
using TLocateOptions = TSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
QZ_ENUM_INFO(TFilterOption, "foCaseInsensitive", "foNoPartialCompare")
using TFilterOptions = TSet<TFilterOption>;

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
QZ_ENUM_INFO(TFieldAttribute, "faHiddenCol", "faReadonly", "faRequired", "faLink", "faUnNamed", "faFixed")
using TFieldAttributes = TSet<TFieldAttribute>;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
QZ_ENUM_INFO(TIndexOption, "ixPrimary", "ixUnique", "ixDescending", "ixCaseInsensitive", "ixExpression",
             "ixNonMaintained")
using TIndexOptions = TSet<TIndexOption>;


// A record buffer: memory whose layout the dataset descendant defines.
using TRecordBuffer = Byte*;
// A bookmark made by GetBookmark (BookmarkSize bytes); given back to FreeBookmark.
using TBookmark = void*;
// A bookmark as a string of BookmarkSize bytes (the Bookmark property).
using TBookmarkStr = AnsiString;

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Raises EDatabaseError; the message gets "Name: " in front when the component has a name.
[[noreturn]] void DatabaseError(const AnsiString& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const AnsiString& format, std::initializer_list<TVarRec> args,
                                   TComponent* component = nullptr);

// The database login dialog: fills user name and password, false when cancelled. The controls library
// sets it; while it is not set no dialog can be shown.
using TLoginDialogProc = bool (*)(const AnsiString& databaseName, AnsiString& userName, AnsiString& password);
extern TLoginDialogProc LoginDialogProc;

// Field types by class.
bool IsBlobType(TFieldType type);    // ftBlob .. ftTypedBinary, ftOraBlob, ftOraClob
bool IsStringType(TFieldType type);  // ftString, ftFixedChar, ftWideString, ftGuid
// Bytes of a record value of the type in the framework's native form (see the fields' DataSize);
// 0 for types that keep no value in the record (blobs, structured and unknown types).
int NativeDataSize(TFieldType type, int size);

}  // namespace qz
