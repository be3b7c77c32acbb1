// The classes module: lists, string lists, streams, components and the XML document for scripts.
#pragma once

#include "script/ScModule.h"

namespace qz {

class TscClassesFunctions : public TscClassLibraryModule {
  QZ_CLASS_NAMED(TscClassesFunctions, TscClassLibraryModule, "TFunctions")

 public:
  explicit TscClassesFunctions(TscScript* script);

 private:
  void AddObjectClasses();
  void AddListClasses();
  void AddStreamClasses();
  void AddXMLClasses();
};

}  // namespace qz
