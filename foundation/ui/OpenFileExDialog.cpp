/*
 * Lets the user pick the program by file dialog, but only while right Ctrl is down; otherwise the
 * call succeeds at once with program untouched.
 */
#include "foundation/ui/OpenFileExDialog.h"

#include "foundation/UFileUtils.h"
#include "foundation/UWorkerThreadPool.h"
#include "platform/controls/Dialogs.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"

namespace qz {

bool AskProgramWithDialog(const AnsiString& preset, AnsiString& program) {
  // GetKeyState is negative while the key is down, so zero or more means not held.
  if (GetKeyState(VK_RCONTROL) >= 0) return true;
  TOwned<TOpenDialog> dialog(new TOpenDialog(nullptr));
  dialog->SetFilter("Ausführbare Dateien|*.exe;*.com;*.bat|Alle Dateien|*.*"_a);
  if (preset.empty()) dialog->SetInitialDir(GetExeDir());
  else dialog->SetFileName(preset);
  // Cancelling leaves program as it was.
  if (!dialog->Execute()) return false;
  program = dialog->FileName();
  return true;
}

void InstallProgramChooser() { AskProgramProc = &AskProgramWithDialog; }

void RemoveProgramChooser() { AskProgramProc = nullptr; }

}  // namespace qz
