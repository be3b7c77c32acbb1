// The vector kind whose items are strings.
#pragma once

#include "foundation/ICContainers.h"

namespace qz {

class TICAnsiStringVector : public TICVector {
  QZ_CLASS(TICAnsiStringVector, TICVector)

 public:
  using TICVector::TICVector;
};

}  // namespace qz
