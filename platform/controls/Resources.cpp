/*
 * Loads a bitmap from a registered binary resource by copying its bytes to a memory stream, which
 * is rewound before reading; an unknown name raises EResNotFound.
 */
#include "platform/controls/Resources.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/rtl/Format.h"

namespace qz {

void TBitmap::LoadFromResourceName(HINSTANCE, std::string_view name) {
  const AnsiString* data = FindBinaryResource(name);
  if (!data) throw EResNotFound(Format(SResNotFound, {AnsiString(name)}));
  TMemoryStream stream;
  stream.Write(data->data(), static_cast<Integer>(data->size()));
  stream.Seek(0, soBeginning);
  LoadFromStream(&stream);
}

}  // namespace qz
