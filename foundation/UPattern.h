// Bases of calculation extensions, created by name through the class registry.
#pragma once

#include "platform/classes/Components.h"

namespace qz {

class TCustomExtraCalcProvider : public TPersistent {
  QZ_CLASS(TCustomExtraCalcProvider, TPersistent)

 public:
  TCustomExtraCalcProvider() = default;
  // Copies the text of another provider; any other source goes to the inherited assignment.
  void Assign(TPersistent* source) override;
  virtual void ClearText() { Text.clear(); }

  Integer Number = 0;
  AnsiString Text;
};

class TFTolvanMathFunction : public TPersistent {
  QZ_CLASS(TFTolvanMathFunction, TPersistent)
};

// Registers TFTolvanMathFunction, then TCustomExtraCalcProvider.
void RegisterExtensionBases();

}  // namespace qz
