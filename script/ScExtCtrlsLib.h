// The extended-controls module: shapes, panels, page, tree and list views, bars, pickers and rich edits for
// scripts.
#pragma once

#include "script/ScModule.h"

namespace qz {

class TscExtCtrlsFunctions : public TscClassLibraryModule {
  QZ_CLASS_NAMED(TscExtCtrlsFunctions, TscClassLibraryModule, "TFunctions")

 public:
  explicit TscExtCtrlsFunctions(TscScript* script);

 private:
  void AddTypes();
  void AddSimpleControls();
  void AddPageClasses();
  void AddTreeClasses();
  void AddListClasses();
  void AddBarsAndPickers();
};

}  // namespace qz
