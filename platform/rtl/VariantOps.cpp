/*
 * Adds and subtracts variants by first turning each operand into a number and then choosing the
 * type of the result. Both operators go through Arithmetic, which settles Null, reads texts
 * through Numeric and works in 64-bit integers or in doubles; only + on two texts skips it.
 */
#include "platform/rtl/VariantOps.h"

#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <cstdint>

#include <limits>

namespace qz {

namespace {

// Empty and Boolean count as integers here; True enters as -1, so True + 1 gives 0.
bool IsIntegerType(TVarType t) {
  switch (t) {
    case varEmpty: case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varBoolean:
      return true;
    default:
      return false;
  }
}

// A result that fits 32 bits becomes varInteger whatever the operand types were; 2147483647 + 1
// becomes varInt64.
Variant IntegerResult(Int64 v) {
  if (v >= std::numeric_limits<Integer>::min() && v <= std::numeric_limits<Integer>::max())
    return Variant(static_cast<Integer>(v));
  return Variant(v);
}

// Texts become numbers by the process formats; EConvertError when one does not read.
Variant Numeric(const Variant& v) {
  if (!VarIsStr(v)) return v;
  Int64 i;
  if (TryStrToInt64(v.AsString(), i)) return IntegerResult(i);
  return Variant(static_cast<double>(StrToFloat(v.AsString())));
}

// Integers wrap around at 64 bits, as the 64-bit integer arithmetic does.
template <class Op>
Variant Arithmetic(const Variant& a, const Variant& b, Op op) {
  if (a.IsNull() || b.IsNull()) return Null();
  const Variant x = Numeric(a);
  const Variant y = Numeric(b);
  if (IsIntegerType(x.VarType()) && IsIntegerType(y.VarType()))
    return IntegerResult(static_cast<Int64>(
        op(static_cast<std::uint64_t>(x.AsInt64()), static_cast<std::uint64_t>(y.AsInt64()))));
  return Variant(op(x.AsDouble(), y.AsDouble()));
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) {
  if (VarIsStr(a) && VarIsStr(b)) return Variant(a.AsString() + b.AsString());
  return Arithmetic(a, b, [](auto x, auto y) { return x + y; });
}

Variant operator-(const Variant& a, const Variant& b) {
  return Arithmetic(a, b, [](auto x, auto y) { return x - y; });
}

}  // namespace qz
