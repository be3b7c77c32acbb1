/*
 * Runs script engine start-up and close-down in a child process and checks the registrations in
 * between. The child looks at the languages, two message texts and the module list, then shuts the
 * engine down and expects them gone. The first check to fail ends the child with its own code, 2
 * to 5, which the parent compares with 0.
 */
#include "script/ScriptStartup.h"

#include "script/ScClassesLib.h"
#include "script/ScConsts.h"
#include "script/ScDBLib.h"
#include "script/ScExtCtrlsLib.h"
#include "script/ScFormsLib.h"
#include "script/ScGraphicsLib.h"
#include "script/ScMathFunctions.h"
#include "script/ScSysFunctions.h"
#include "script/ScLanguages.h"
#include "script/ScOwnControlsLib.h"
#include "script/ScScript.h"

#include <gtest/gtest.h>

using namespace qz;

namespace {

// Runs in a child process: close-down keeps the globals from coming back.
void StartAndStop() {
  ScriptEngineStartup();
  TStringList* languages = ScriptLanguages();
  if (languages->Count() != 2 || languages->Names(0) != "BasicScript" || languages->Names(1) != "PascalScript")
    std::exit(2);
  if (SLangNotFound != "Language '%s' not found" || SEventError != "Event handler must be a procedure") std::exit(3);
  const std::vector<TscRTTIModuleClass> modules{&CreateModule<TscSysFunctions>, &CreateModule<TscMathFunctions>,
                                                &CreateModule<TscClassesFunctions>,
                                                &CreateModule<TscGraphicsFunctions>, &CreateModule<TscFormsFunctions>,
                                                &CreateModule<TscOwnControlsFunctions>,
                                                &CreateModule<TscDBFunctions>, &CreateModule<TscExtCtrlsFunctions>};
  // Vector equality covers length, order and every function pointer, so two modules swapped are
  // enough for code 4.
  if (*ScriptRttiModules() != modules) std::exit(4);
  ScriptEngineShutdown();
  if (ScriptLanguages() || !SEventError.empty() || ScriptRttiModules() || GlobalScriptUnit()) std::exit(5);
  // EXPECT_EXIT needs the child to end here; a plain return would fail the test.
  std::exit(0);
}

}  // namespace

TEST(ScriptStartup, RegistersInOrderAndRunsNoScript) {
  EXPECT_EXIT(StartAndStop(), ::testing::ExitedWithCode(0), "");
}
