// Bitmaps and other binary resources of the program, compiled in like form descriptions:
//   qz_binary_resources(<target> <Name>.bmp ...)
// embeds each file as the byte array qzResource_<Name>; a source of the target registers it with
//   QZ_BINARY_RESOURCE(<Name>)
// under its name, which TBitmap::LoadFromResourceName looks up (any letter case).
#pragma once

#include "platform/rtl/Types.h"

#include <cstddef>
#include <string_view>

namespace qz {

bool RegisterBinaryResource(std::string_view name, const unsigned char* data, std::size_t size);
// The bytes of a resource, or nullptr.
const AnsiString* FindBinaryResource(std::string_view name);

}  // namespace qz

#define QZ_BINARY_RESOURCE(Name)                                                            \
  extern const unsigned char qzResource_##Name[];                                           \
  extern const std::size_t qzResourceSize_##Name;                                           \
  static const bool qzResourceRegistered_##Name [[maybe_unused]] =                          \
      ::qz::RegisterBinaryResource(#Name, qzResource_##Name, qzResourceSize_##Name);
