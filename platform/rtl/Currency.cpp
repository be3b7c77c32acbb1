/*
 * Turns floats into the scaled integer and multiplies and divides in long double, with each of
 * these results rounded and range-checked by ToRaw.
 */
#include "platform/rtl/Currency.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"

#include <cmath>

namespace qz {

namespace {

// Stores a scaled value the way the FPU does: nearest, halves to even.
Int64 ToRaw(long double scaled) {
  const long double r = std::nearbyint(scaled);
  // The negated comparison also rejects NaN, for which every ordering test is false.
  if (!(std::fabs(r) < 9223372036854775808.0L)) throw EOverflow("Gleitkommaüberlauf"_a);
  return static_cast<Int64>(r);
}

}  // namespace

Currency::Currency(double value) : raw_(ToRaw(static_cast<long double>(value) * Scale)) {}
Currency::Currency(long double value) : raw_(ToRaw(value * Scale)) {}

Currency& Currency::operator*=(Currency o) {
  // Both factors carry the scale, so one is divided out: 2.5 * 2 is 25000 * 20000 / 10000 = 50000.
  raw_ = ToRaw(static_cast<long double>(raw_) * o.raw_ / Scale);
  return *this;
}

Currency& Currency::operator/=(Currency o) {
  if (o.raw_ == 0) throw EZeroDivide("Gleitkommadivision durch Null");
  raw_ = ToRaw(static_cast<long double>(raw_) * Scale / o.raw_);
  return *this;
}

}  // namespace qz
