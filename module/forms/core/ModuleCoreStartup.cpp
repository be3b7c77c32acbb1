/*
 * Registers the module core's classes by one call for each group; shutdown makes a single call,
 * which ends the part-list interface.
 */
#include "module/forms/core/ModuleCoreStartup.h"

#include "module/forms/core/UBookItem.h"
#include "module/forms/core/UDataGridSpooler.h"
#include "module/forms/core/UTolvanChannelClass.h"
#include "module/forms/core/uPartListInterface.h"

namespace qz {

void RegisterModuleCoreClasses() {
  RegisterChannelClasses();
  RegisterBookItemClasses();
  RegisterDataGridSpoolerClasses();
  RegisterPartListClasses();
}

void ModuleCoreShutdown() { DonePartListInterface(); }

}  // namespace qz
