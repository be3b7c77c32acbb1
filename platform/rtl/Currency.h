// The class library's Currency: a 64-bit integer counting ten-thousandths.
#pragma once

#include "platform/rtl/Types.h"

#include <compare>

namespace qz {

class Currency {
 public:
  static constexpr Int64 Scale = 10000;

  constexpr Currency() = default;
  // From a float: rounded to four decimals, halves to even (as the FPU stores it).
  Currency(double value);       // NOLINT(google-explicit-constructor)
  Currency(long double value);  // NOLINT(google-explicit-constructor)
  constexpr Currency(int value) : raw_(Int64{value} * Scale) {}  // NOLINT

  static constexpr Currency FromRaw(Int64 raw) {
    Currency c;
    c.raw_ = raw;
    return c;
  }
  constexpr Int64 Raw() const { return raw_; }
  long double ToExtended() const { return static_cast<long double>(raw_) / Scale; }
  double ToDouble() const { return static_cast<double>(ToExtended()); }
  explicit operator double() const { return ToDouble(); }

  constexpr Currency operator-() const { return FromRaw(-raw_); }
  constexpr Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
  constexpr Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
  Currency& operator*=(Currency o);
  Currency& operator/=(Currency o);  // EZeroDivide on zero
  friend constexpr Currency operator+(Currency a, Currency b) { return a += b; }
  friend constexpr Currency operator-(Currency a, Currency b) { return a -= b; }
  friend Currency operator*(Currency a, Currency b) { return a *= b; }
  friend Currency operator/(Currency a, Currency b) { return a /= b; }
  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr auto operator<=>(Currency a, Currency b) = default;

 private:
  Int64 raw_ = 0;
};

}  // namespace qz
