// The graphics module: fonts, pens, brushes, canvases, pictures and the colour names for scripts.
#pragma once

#include "script/ScModule.h"

namespace qz {

class TscGraphicsFunctions : public TscClassLibraryModule {
  QZ_CLASS_NAMED(TscGraphicsFunctions, TscClassLibraryModule, "TFunctions")

 public:
  explicit TscGraphicsFunctions(TscScript* script);

 private:
  void AddTypes();
  void AddCanvasClasses();
  void AddGraphicClasses();
};

}  // namespace qz
