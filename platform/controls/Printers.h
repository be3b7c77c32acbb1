// The printer's page orientation (the printer object itself is not built yet).
#pragma once

#include "platform/classes/Properties.h"

namespace qz {

enum TPrinterOrientation : unsigned char { poPortrait, poLandscape };
QZ_ENUM_INFO(TPrinterOrientation, "poPortrait", "poLandscape")

}  // namespace qz
