/*
 * Adds four math functions to a script engine, all served by CallMath, which tells them apart by
 * name.
 */
#include "script/ScMathFunctions.h"

#include <cmath>
#include <string_view>

namespace qz {

using namespace std::string_view_literals;  // names compare by length first

TscMathFunctions::TscMathFunctions(TscScript* script) : TscRTTIModule(script) {
  const TscMethodCallHandler handler(this, &TscMathFunctions::CallMath);
  script->AddFunction("function Log10(e: Extended): Extended", handler, catMath_);
  script->AddFunction("function LogN(Base, X: Extended): Extended", handler, catMath_);
  script->AddFunction("function Ceil(X: Extended): Integer", handler, catMath_);
  script->AddFunction("function Floor(X: Extended): Integer", handler, catMath_);
}

// Names are compared in upper case, so a new function needs its upper-case spelling here; an
// unmatched name gives Null.
Variant TscMathFunctions::CallMath(TObject*, TClass, const AnsiString& name, TscMethodHelper* caller) {
  const long double x = caller->ParamValue(0).AsDouble();
  if (name == "LOG10"sv) return static_cast<double>(std::log10(x));
  // Here x is the base: LogN(2, 8) gives 3 / 1 = 3.
  if (name == "LOGN"sv) return static_cast<double>(std::log2(caller->ParamValue(1).AsDouble()) / std::log2(x));
  // Rounds upward, so -1.5 gives -1, where Floor gives -2.
  if (name == "CEIL"sv) return Variant(std::ceil(x)).AsInteger();
  if (name == "FLOOR"sv) return Variant(std::floor(x)).AsInteger();
  return Null();
}

}  // namespace qz
