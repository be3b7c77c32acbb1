// The module program: unit start-up, then either the colour-scheme take-over ("INSTALL") or the
// § 35a statement form as the main form with its message loop.
#include "foundation/FoundationStartup.h"
#include "foundation/UFileUtils.h"
#include "foundation/business/UAdressTools.h"
#include "foundation/ui/OpenFileExDialog.h"
#include "foundation/ui/UAutoCorrect.h"
#include "foundation/ui/UFormLookAndFeelHook.h"
#include "foundation/ui/ULookAndFeel.h"
#include "foundation/ui/UBusyCursor.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/ModuleCoreStartup.h"
#include "module/hostlink/LinkSupport.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"

#include <cstring>

namespace {

void ShowPlainBox(const qz::AnsiString& text) { qz::Application->MessageBox(text, qz::Application->Title(), qz::MB_OK); }

int RunStatementForm(int argc, char** argv) {
  using namespace qz;
  InitGui(argc, argv);
  RegisterModuleForms();
  SetPlainMessageProc(&ShowPlainBox);
  InstallProgramChooser();
  Application->Initialize();
  GetClientRootDir();
  Application->SetTitle("§ 35a abs. 2 s. 2 estg"_a);
  TFFunction1* form = nullptr;
  Application->CreateForm(form);
  Application->Run();
  DoneApplication();
  UnregisterBusyCursors();
  RemoveProgramChooser();
  SetPlainMessageProc(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qz::SetCommandLine(argc, argv);
  qz::FoundationStartup();
  qz::InitAutoCorrect();
  qz::InstallFormLookAndFeelHook();
  qz::InitAdressTools();
  qz::RegisterModuleCoreClasses();
  qz::InstallLookAndFeel();  // the last unit to start
  int result = 0;
  if (argc > 1 && std::strcmp(argv[1], "INSTALL") == 0) qz::InstallColorSchemeFromHost("CalcIni/");
  else result = RunStatementForm(argc, argv);
  qz::RemoveLookAndFeel();  // the first unit to end
  qz::DoneAdressTools();
  qz::RemoveFormLookAndFeelHook();
  qz::DoneAutoCorrect();
  qz::FoundationShutdown();
  return result;
}
