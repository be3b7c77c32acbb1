/*
 * Sets up and takes down the script engine's shared state: languages, the Basic and Pascal
 * registrations, message texts and the list of library modules.
 */
#include "script/ScriptStartup.h"

#include "script/ScBasicScript.h"
#include "script/ScClassesLib.h"
#include "script/ScConsts.h"
#include "script/ScDBLib.h"
#include "script/ScExtCtrlsLib.h"
#include "script/ScFormsLib.h"
#include "script/ScGraphicsLib.h"
#include "script/ScLanguages.h"
#include "script/ScOwnControlsLib.h"
#include "script/ScPascalScript.h"
#include "script/ScScript.h"

namespace qz {

// Two calls in a row would append the six modules twice.
void ScriptEngineStartup() {
  CreateScriptLanguages();
  RegisterBasicScript();
  RegisterPascalScript();
  SetScriptMessages();
  // The class-library modules follow the system and math modules.
  ScriptRttiModules()->insert(ScriptRttiModules()->end(),
                              {&CreateModule<TscClassesFunctions>, &CreateModule<TscGraphicsFunctions>,
                               &CreateModule<TscFormsFunctions>, &CreateModule<TscOwnControlsFunctions>,
                               &CreateModule<TscDBFunctions>,
                               &CreateModule<TscExtCtrlsFunctions>});
}

// Globals go first; the languages, which startup creates first, go last.
void ScriptEngineShutdown() {
  FreeScriptGlobals();
  ClearScriptMessages();
  FreeScriptLanguages();
}

}  // namespace qz
