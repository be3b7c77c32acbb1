#include "module/forms/core/UDataGridSpooler.h"

namespace qz {

void RegisterDataGridSpoolerClasses() { RegisterClass(TGetDataGridData::StaticClass()); }

}  // namespace qz
