/*
 * The included text must consist of string literals, which registration passes on as BasicScript.
 */
#include "script/ScBasicScript.h"

#include "script/ScLanguages.h"

namespace qz {

const char* const BasicScriptDefinition =
#include "script/BasicScriptText.inc"
    ;

void RegisterBasicScript() { RegisterScriptLanguage("BasicScript", BasicScriptDefinition); }

}  // namespace qz
