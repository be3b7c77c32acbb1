// Rounding and comparison helpers of the class library's math unit.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// Truncation toward zero; Round rounds halves to even (as the FPU does). EInvalidOp outside Int64.
Int64 Trunc(Extended x);
Int64 Round(Extended x);
Extended Frac(Extended x);
Extended Int(Extended x);
Extended Power(Extended base, Extended exponent);
// Rounding to a multiple of 10^digits: RoundTo(1234.567, -2) = 1234.57, halves to even;
// SimpleRoundTo rounds halves away from zero.
Extended RoundTo(Extended value, int digits);
Extended SimpleRoundTo(Extended value, int digits = -2);
// A zero epsilon means the resolution of the type (1E-16 extended, 1E-12 double), relative for SameValue.
bool IsZero(Extended x, Extended epsilon = 0);
bool IsZero(double x, double epsilon = 0);
bool SameValue(Extended a, Extended b, Extended epsilon = 0);
bool SameValue(double a, double b, double epsilon = 0);
template <class T>
constexpr T Max(T a, T b) { return a > b ? a : b; }
template <class T>
constexpr T Min(T a, T b) { return a < b ? a : b; }

}  // namespace qz
