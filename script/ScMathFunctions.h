// The math module: four functions of the math library.
#pragma once

#include "script/ScScript.h"

namespace qz {

class TscMathFunctions : public TscRTTIModule {
 public:
  explicit TscMathFunctions(TscScript* script);

 private:
  Variant CallMath(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);

  AnsiString catMath_ = "ctMath";
};

}  // namespace qz
