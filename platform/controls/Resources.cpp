#include "platform/controls/Resources.h"

#include "platform/controls/ControlsConsts.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <map>

namespace qz {

namespace {

std::map<AnsiString, AnsiString>& Registry() {
  static std::map<AnsiString, AnsiString> registry;
  return registry;
}

}  // namespace

bool RegisterBinaryResource(std::string_view name, const unsigned char* data, std::size_t size) {
  Registry()[UpperCase(name)] = AnsiString(reinterpret_cast<const char*>(data), size);
  return true;
}

const AnsiString* FindBinaryResource(std::string_view name) {
  auto it = Registry().find(UpperCase(name));
  return it == Registry().end() ? nullptr : &it->second;
}

void TBitmap::LoadFromResourceName(HINSTANCE, std::string_view name) {
  const AnsiString* data = FindBinaryResource(name);
  if (!data) throw EResNotFound(Format(SResNotFound, {AnsiString(name)}));
  TMemoryStream stream;
  stream.Write(data->data(), static_cast<Integer>(data->size()));
  stream.Seek(0, soBeginning);
  LoadFromStream(&stream);
}

}  // namespace qz
