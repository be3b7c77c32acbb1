// Start-up and close-down of the script engine: the grammars, the message texts and the module list.
// No script is created or run.
#pragma once

namespace qz {

void ScriptEngineStartup();
void ScriptEngineShutdown();

}  // namespace qz
