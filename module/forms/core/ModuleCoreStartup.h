// Start-up of the module core: its classes registered by name.
#pragma once

namespace qz {

// The plug-in bases, the part-list interface and its implementation, the grid row source.
void RegisterModuleCoreClasses();

}  // namespace qz
