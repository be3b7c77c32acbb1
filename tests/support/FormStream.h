// Helpers for tests that write components into a form description and read them back.
#pragma once

#include "platform/classes/Components.h"
#include "platform/classes/Properties.h"

#include <functional>
#include <string>
#include <vector>

namespace qz {

// A root that streams the components it owns.
class TTestFormRoot : public TComponent {
  QZ_CLASS(TTestFormRoot, TComponent)

 public:
  explicit TTestFormRoot(TComponent* owner) : TComponent(owner) {}
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
};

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
