/*
 * Helpers for database code: they raise EDatabaseError, with the component's name in front when it
 * has one, and classify field types and give the bytes their values take.
 */
#include "platform/db/DB.h"

namespace qz {

void DatabaseError(const AnsiString& message, TComponent* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const AnsiString& format, std::initializer_list<TVarRec> args, TComponent* component) {
  DatabaseError(Format(format, args), component);
}

bool IsBlobType(TFieldType type) {
  // The range test relies on the blob types being declared in one run from ftBlob to
  // ftTypedBinary.
  return (type >= ftBlob && type <= ftTypedBinary) || type == ftOraBlob || type == ftOraClob;
}

bool IsStringType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

int NativeDataSize(TFieldType type, int size) {
  switch (type) {
    case ftString:
    // One byte more than the text, so size 10 takes 11.
    case ftFixedChar: return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
    case ftAutoInc: return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint: return 8;
    case ftBCD: return 34;
    case ftBytes: return size;
    case ftVarBytes: return size + 2;
    case ftWideString: return 2 * size + 4;
    // Types not listed, ftBlob among them, give 0.
    default: return 0;
  }
}
TLoginDialogProc LoginDialogProc = nullptr;

}  // namespace qz
