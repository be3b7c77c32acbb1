#include "script/ScriptStartup.h"

#include "script/ScBasicScript.h"
#include "script/ScConsts.h"
#include "script/ScLanguages.h"
#include "script/ScPascalScript.h"
#include "script/ScScript.h"

namespace qz {

void ScriptEngineStartup() {
  CreateScriptLanguages();
  RegisterBasicScript();
  RegisterPascalScript();
  SetScriptMessages();
  ScriptRttiModules();
}

void ScriptEngineShutdown() {
  FreeScriptGlobals();
  ClearScriptMessages();
  FreeScriptLanguages();
}

}  // namespace qz
