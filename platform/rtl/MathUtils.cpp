/*
 * Rounds, truncates and compares floating-point values. Trunc and Round settle on a whole number
 * first and pass it to ToInt64 for a range-checked conversion, while RoundTo and SimpleRoundTo
 * share one scaling step and differ in the rounding they hand to it.
 */
#include "platform/rtl/MathUtils.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

Int64 ToInt64(Extended x) {
  // The negated test also catches NaN, for which a plain >= would be false and let an undefined
  // cast run.
  if (!(std::fabs(x) < 9223372036854775808.0L)) throw EInvalidOp("Ungültige Gleitkommaoperation"_a);
  return static_cast<Int64>(x);
}

Extended Pow10(int n) { return std::pow(10.0L, static_cast<Extended>(n)); }

// Rounds value to a multiple of 10^digits with the given rounding of the scaled value.
template <class F>
Extended RoundScaled(Extended value, int digits, F round) {
  if (digits < 0) {
    // A whole power of ten can be held exactly, unlike 0.01: 1234.567 at -2 becomes 123456.7, then
    // 123457, then 1234.57.
    const Extended f = Pow10(-digits);
    return round(value * f) / f;
  }
  const Extended f = Pow10(digits);
  return round(value / f) * f;
}

template <class T>
bool Same(T a, T b, T epsilon, T resolution) {
  // The tolerance grows with the smaller magnitude but stays at least the resolution: doubles near
  // 1000000 may differ by about 0.000001.
  if (epsilon == 0) epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * resolution, resolution);
  return a > b ? (a - b) <= epsilon : (b - a) <= epsilon;
}

}  // namespace

Int64 Trunc(Extended x) { return ToInt64(std::trunc(x)); }
Int64 Round(Extended x) { return ToInt64(std::nearbyint(x)); }
Extended Frac(Extended x) { return x - std::trunc(x); }
Extended Int(Extended x) { return std::trunc(x); }
Extended Power(Extended base, Extended exponent) { return std::pow(base, exponent); }

Extended RoundTo(Extended value, int digits) {
  return RoundScaled(value, digits, [](Extended v) { return std::nearbyint(v); });
}

Extended SimpleRoundTo(Extended value, int digits) {
  return RoundScaled(value, digits, [](Extended v) { return std::trunc(v < 0 ? v - 0.5L : v + 0.5L); });
}

bool IsZero(Extended x, Extended epsilon) { return std::fabs(x) <= (epsilon == 0 ? 1E-16L : epsilon); }
bool IsZero(double x, double epsilon) { return std::fabs(x) <= (epsilon == 0 ? 1E-12 : epsilon); }
bool SameValue(Extended a, Extended b, Extended epsilon) { return Same(a, b, epsilon, 1E-16L); }
bool SameValue(double a, double b, double epsilon) { return Same(a, b, epsilon, 1E-12); }

}  // namespace qz
