// The grammar registry: lines "name=definition text", one per grammar name.
#pragma once

#include "platform/classes/StringLists.h"

#include <string_view>

namespace qz {

// The registry, or nullptr outside start-up and close-down.
TStringList* ScriptLanguages();
void CreateScriptLanguages();
void FreeScriptLanguages();

// Replaces the line of that name (compared without regard to case) or appends one.
void RegisterScriptLanguage(std::string_view name, std::string_view definition);

}  // namespace qz
