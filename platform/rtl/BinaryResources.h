// The program's compiled-in binary resources (bitmaps, cursors) by name, any letter case. A resource
// with an integer identifier is registered under the identifier in decimal ("8000").
#pragma once

#include "platform/rtl/Types.h"

#include <cstddef>
#include <string_view>

namespace qz {

bool RegisterBinaryResource(std::string_view name, const unsigned char* data, std::size_t size);
// The bytes of a resource, or nullptr.
const AnsiString* FindBinaryResource(std::string_view name);

}  // namespace qz
