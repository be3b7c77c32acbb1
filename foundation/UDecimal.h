// Exact decimal numbers for amounts: an integer of any size (GMP) times a power of ten. Sums, differences
// and products are exact; a quotient and a rounding go half away from zero to the decimals asked for.
#pragma once

#include "platform/rtl/Types.h"

#include <gmpxx.h>

#include <compare>
#include <string_view>

namespace qz {

class TDecimal {
 public:
  TDecimal() = default;
  TDecimal(long value) : units_(value) {}  // NOLINT(google-explicit-constructor)

  // A number in the class library's float syntax (blanks around, a sign, digits with one decimal separator,
  // an exponent), exactly as written; false for any other text and for an exponent beyond the floats' range.
  static bool TryParse(std::string_view text, char decimalSeparator, TDecimal& value);
  // units / 10^decimals.
  static TDecimal FromUnits(long units, int decimals);

  // Rounded half away from zero to the given number of decimals.
  TDecimal Rounded(int decimals) const;
  // Rounded half away from zero to a multiple of 0.05.
  TDecimal RoundedTo5Hundredths() const;
  // a / b rounded half away from zero to the given number of decimals; EZeroDivide when b is 0.
  static TDecimal Quotient(const TDecimal& a, const TDecimal& b, int decimals);
  // The quotient rounded half away from zero to a multiple of 0.05; EZeroDivide when b is 0.
  static TDecimal QuotientTo5Hundredths(const TDecimal& a, const TDecimal& b);

  // Rounded half away from zero to `decimals` places and written with them: an optional "-", the whole
  // digits (grouped by three with the thousands separator unless it is NUL), the separator and the decimals.
  // A value that rounds to zero is written without sign.
  AnsiString ToText(int decimals, char decimalSeparator, char thousandSeparator = '\0') const;

  // Rounded half away from zero to at most maxDecimals places and written without trailing zeros (and
  // without the separator when no decimal is left), without grouping.
  AnsiString ToShortText(int maxDecimals, char decimalSeparator) const;

  int Sign() const { return sgn(units_); }
  TDecimal operator-() const;
  friend TDecimal operator+(const TDecimal& a, const TDecimal& b);
  friend TDecimal operator-(const TDecimal& a, const TDecimal& b);
  friend TDecimal operator*(const TDecimal& a, const TDecimal& b);
  TDecimal& operator+=(const TDecimal& b) { return *this = *this + b; }
  friend bool operator==(const TDecimal& a, const TDecimal& b) { return (a - b).Sign() == 0; }
  friend std::strong_ordering operator<=>(const TDecimal& a, const TDecimal& b) { return (a - b).Sign() <=> 0; }

 private:
  // Both as integers over the same power of ten.
  static void Align(const TDecimal& a, const TDecimal& b, mpz_class& ua, mpz_class& ub, long& scale);
  // The integer n / d rounded half away from zero (d > 0).
  static mpz_class RoundedDivision(const mpz_class& n, const mpz_class& d);

  mpz_class units_;  // the value times 10^scale_
  long scale_ = 0;   // may be negative
};

}  // namespace qz
