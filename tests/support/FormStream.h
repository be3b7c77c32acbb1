// Helpers for tests that write components into a form description and read them back.
#pragma once

#include "platform/classes/Properties.h"

#include <string>
#include <vector>

namespace qz {

// Whether the form description holds a property of that name (names are stored after their length byte).
inline bool FormHoldsProperty(const std::string& form, const std::string& name) {
  return form.find(static_cast<char>(name.size()) + name) != std::string::npos;
}

// The named published properties of an object as texts, for comparing a component with its read-back copy.
inline std::vector<AnsiString> PropertyTexts(TObject* object, const std::vector<const char*>& names) {
  std::vector<AnsiString> texts;
  for (const char* name : names) texts.push_back(GetPropValue(object, name).AsString());
  return texts;
}

}  // namespace qz
