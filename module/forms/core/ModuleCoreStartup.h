// Start-up of the module core: its classes registered by name.
#pragma once

namespace qz {

// The plug-in bases, the part-list interface and its implementation, the grid row source.
void RegisterModuleCoreClasses();
// Undoes what the start-up set: the part-list hook and table accessor.
void ModuleCoreShutdown();

}  // namespace qz
