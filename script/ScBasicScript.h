// The BasicScript grammar: its definition text and its registration.
#pragma once

namespace qz {

extern const char* const BasicScriptDefinition;

void RegisterBasicScript();

}  // namespace qz
