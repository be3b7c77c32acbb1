// Bitmaps and other binary resources of the program, compiled in like form descriptions:
//   qz_binary_resources(<target> <Name>.bmp ...)
// embeds each file as the byte array qzResource_<Name>; a source of the target registers it with
//   QZ_BINARY_RESOURCE(<Name>)
// under its name, which TBitmap::LoadFromResourceName and LoadCursor look up (any letter case; a cursor
// file named after its integer identifier, "8000.cur", is LoadCursor(HInstance, MAKEINTRESOURCE(8000))).
#pragma once

#include "platform/rtl/BinaryResources.h"

#define QZ_BINARY_RESOURCE(Name)                                                            \
  extern const unsigned char qzResource_##Name[];                                           \
  extern const std::size_t qzResourceSize_##Name;                                           \
  static const bool qzResourceRegistered_##Name [[maybe_unused]] =                          \
      ::qz::RegisterBinaryResource(#Name, qzResource_##Name, qzResourceSize_##Name);
