// The PascalScript grammar: its definition text and its registration.
#pragma once

namespace qz {

extern const char* const PascalScriptDefinition;

void RegisterPascalScript();

}  // namespace qz
