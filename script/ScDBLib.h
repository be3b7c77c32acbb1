// The data-access module: datasets, fields, field definitions and parameters for scripts.
#pragma once

#include "script/ScModule.h"

namespace qz {

class TscDBFunctions : public TscClassLibraryModule {
  QZ_CLASS_NAMED(TscDBFunctions, TscClassLibraryModule, "TFunctions")

 public:
  explicit TscDBFunctions(TscScript* script);

 private:
  void AddTypes();
  void AddFieldClasses();
  void AddFieldDefClasses();
  void AddDataSetClass();
  void AddParamClasses();
};

}  // namespace qz
