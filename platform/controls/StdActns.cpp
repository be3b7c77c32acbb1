/*
 * Hands the three concrete edit actions to RegisterClass, without their base TEditAction.
 */
#include "platform/controls/StdActns.h"

namespace qz {

void RegisterStandardActions() {
  RegisterClass(TEditCopy::StaticClass());
  RegisterClass(TEditCut::StaticClass());
  RegisterClass(TEditPaste::StaticClass());
}

}  // namespace qz
