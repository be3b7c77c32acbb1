// The forms module: forms, the standard controls and the application object for scripts.
#pragma once

#include "script/ScModule.h"

namespace qz {

class TscFormsFunctions : public TscClassLibraryModule {
  QZ_CLASS_NAMED(TscFormsFunctions, TscClassLibraryModule, "TFunctions")

 public:
  explicit TscFormsFunctions(TscScript* script);

 private:
  void AddConstants();
  void AddTypes();
  void AddControlClasses();
  void AddStandardControls();
  void AddFormClasses();
};

}  // namespace qz
