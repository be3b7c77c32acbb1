// The start-up registration of the control layer.
#pragma once

namespace qz {

// Registers every class of the control layer, and the identifiers its form descriptions name, with the
// class registry (once; later calls do nothing). TApplication::Initialize and the form reader call it.
void RegisterControlClasses();

}  // namespace qz
