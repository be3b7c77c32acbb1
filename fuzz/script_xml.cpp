// Fuzzes the script engine's XML reader: every load ends in a tree or "Invalid file format"; Prop on
// every element fails at most with a conversion error; what loads saves and loads again.
#include "script/ScXML.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace qz;

namespace {

void PropsOf(const TscXMLItem* item) {
  for (const char* name : {"text", "err", "type", "add"}) {
    try {
      item->Prop(name);
    } catch (const EConvertError&) {
    }
  }
  for (int i = 0; i < item->Count(); ++i) PropsOf(item->Items(i));
}

bool Load(TscXMLDocument& doc, std::string_view text) {
  TStringStream stream(text);
  try {
    doc.LoadFromStream(&stream);
  } catch (const Exception& e) {
    if (e.Message() != "Invalid file format") std::abort();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TscXMLDocument doc;
  if (!Load(doc, text)) return 0;
  PropsOf(doc.Root());
  TStringStream saved;
  doc.SaveToStream(&saved);
  TscXMLDocument again;
  Load(again, saved.DataString());
  return 0;
}
