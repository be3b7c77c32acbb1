/*
 * Builds the included grammar text into the program and registers it as a script language.
 */
#include "script/ScPascalScript.h"

#include "script/ScLanguages.h"

namespace qz {

const char* const PascalScriptDefinition =
#include "script/PascalScriptText.inc"
    ;

void RegisterPascalScript() { RegisterScriptLanguage("PascalScript", PascalScriptDefinition); }

}  // namespace qz
