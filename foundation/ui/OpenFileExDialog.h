// The program chooser of OpenFileEx: with the right Ctrl key held, a file dialog for the program.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// False when the dialog was cancelled; program stays empty while right Ctrl is not held.
bool AskProgramWithDialog(const AnsiString& preset, AnsiString& program);
// Sets (and clears) OpenFileEx's chooser.
void InstallProgramChooser();
void RemoveProgramChooser();

}  // namespace qz
