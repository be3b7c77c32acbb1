// Standard actions: copy, cut and paste, carried out by the focused control that knows them.
#pragma once

#include "platform/controls/ActnList.h"

namespace qz {

class TEditAction : public TCustomAction {
  QZ_CLASS(TEditAction, TCustomAction)

 public:
  using TCustomAction::TCustomAction;
};

class TEditCopy : public TEditAction {
  QZ_CLASS(TEditCopy, TEditAction)

 public:
  using TEditAction::TEditAction;
};

class TEditCut : public TEditAction {
  QZ_CLASS(TEditCut, TEditAction)

 public:
  using TEditAction::TEditAction;
};

class TEditPaste : public TEditAction {
  QZ_CLASS(TEditPaste, TEditAction)

 public:
  using TEditAction::TEditAction;
};

// Registers the standard actions for form descriptions.
void RegisterStandardActions();

}  // namespace qz
