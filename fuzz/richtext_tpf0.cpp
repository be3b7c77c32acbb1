// Fuzz target of the style streams: any input read as a style collection or as a style component in
// "TPF0" form either reads or raises a read error, and a failed read leaves the collection as it was.
#include "richtext/model/RFStyle.h"

#include "platform/classes/Filers.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Styles load cursors, which start the GUI: without a display it runs off-screen.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  qz::TRFStyle style(nullptr);
  qz::TStringStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  qz::TCustomRFInfos* collections[] = {style.TextStyles(), style.ParaStyles(), style.ListStyles()};
  const unsigned which = data[0] % 5;
  try {
    if (which < 3) {
      const int before = collections[which]->Count();
      try {
        collections[which]->LoadFromStream(&stream);
      } catch (const qz::Exception&) {
        if (collections[which]->Count() != before) std::abort();
        throw;
      }
    } else if (which == 3) {
      style.StyleTemplates()->LoadFromStream(&stream);
    } else {
      qz::ReadComponentFromStream(&stream, &style);
    }
    qz::TStringStream out;
    style.TextStyles()->SaveToStream(&out);
    style.StyleTemplates()->SaveToStream(&out);
  } catch (const qz::Exception&) {
  }
  return 0;
}
