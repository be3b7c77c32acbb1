// The module for the system's own controls: a flat button, a date edit and a currency float edit, each a
// subclass with a preset look, and the date and value properties.
#pragma once

#include "edits/ECChoice.h"
#include "edits/IFloatEdit.h"
#include "flatui/FlatButton.h"
#include "script/ScModule.h"

namespace qz {

// Scripts know these by the names of the classes they preset; none is in the class registry.
class TscFlatbutton : public TFlatButton {
  QZ_CLASS_NAMED(TscFlatbutton, TFlatButton, "TFlatbutton")

 public:
  explicit TscFlatbutton(TComponent* owner);
};

class TscECDateEdit : public TECDateEdit {
  QZ_CLASS_NAMED(TscECDateEdit, TECDateEdit, "TECDateEdit")

 public:
  explicit TscECDateEdit(TComponent* owner);
};

class TscCFloatEdit : public TI_CFloatEdit {
  QZ_CLASS_NAMED(TscCFloatEdit, TI_CFloatEdit, "TI_CFloatEdit")

 public:
  explicit TscCFloatEdit(TComponent* owner);

 private:
  // From its first focus on the edit hands Enter on instead of swallowing it.
  void EnterFirstTime(TObject* Sender);
};

class TscOwnControlsFunctions : public TscClassLibraryModule {
  QZ_CLASS_NAMED(TscOwnControlsFunctions, TscClassLibraryModule, "TFunctions")

 public:
  explicit TscOwnControlsFunctions(TscScript* script);
};

}  // namespace qz
