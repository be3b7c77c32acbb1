/*
 * Keeps one list of grammar definitions for the whole process, created on demand by the first
 * registration and dropped by FreeScriptLanguages.
 */
#include "script/ScLanguages.h"

namespace qz {

namespace {

TOwned<TStringList>& Registry() {
  static TOwned<TStringList> registry;
  return registry;
}

}  // namespace

TStringList* ScriptLanguages() { return Registry().get(); }

void CreateScriptLanguages() { Registry().reset(new TStringList); }

void FreeScriptLanguages() { Registry().reset(); }

void RegisterScriptLanguage(std::string_view name, std::string_view definition) {
  if (!ScriptLanguages()) CreateScriptLanguages();
  TStringList* list = ScriptLanguages();
  const AnsiString line = AnsiString(name) + "=" + AnsiString(definition);
  // Looks the name up first, so registering it twice leaves one line, holding the later
  // definition.
  const int index = list->IndexOfName(name);
  if (index >= 0) list->SetStrings(index, line);
  else list->Add(line);
}

}  // namespace qz
