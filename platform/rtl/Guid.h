// GUIDs in the Windows layout and their registry text form.
#pragma once

#include "platform/rtl/Types.h"

#include <string_view>

namespace qz {

struct TGUID {
  DWORD D1 = 0;
  Word D2 = 0;
  Word D3 = 0;
  Byte D4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};

// A new random (version 4) GUID.
TGUID CreateGUID();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
AnsiString GUIDToString(const TGUID& guid);
// The inverse; EConvertError "'%s' ist kein gültiger GUID-Wert" for a bad text.
TGUID StringToGUID(std::string_view s);
bool TryStringToGUID(std::string_view s, TGUID& guid);
bool IsEqualGUID(const TGUID& a, const TGUID& b);

}  // namespace qz
