#include "foundation/UPattern.h"

namespace qz {

void TCustomExtraCalcProvider::Assign(TPersistent* source) {
  if (auto* provider = dynamic_cast<TCustomExtraCalcProvider*>(source)) {
    Text = provider->Text;
    return;
  }
  TPersistent::Assign(source);
}

void RegisterExtensionBases() {
  RegisterClasses({TFTolvanMathFunction::StaticClass(), TCustomExtraCalcProvider::StaticClass()});
}

}  // namespace qz
