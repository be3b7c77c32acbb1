/*
 * Computes with decimal amounts exactly, each held as a big integer together with the number of
 * decimals it carries. Sums, differences and comparisons first bring both operands to one scale
 * through Align, while a product just multiplies the integers and adds the scales. Precision is
 * lost only in Quotient, which hands the division to RoundedDivision; Rounded and both
 * five-hundredths functions go through it as well. Text output rounds first and then places
 * separators in the digit string.
 */
#include "foundation/UDecimal.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>

namespace qz {

namespace {

// The extended float's largest decimal exponent; a text beyond it is no float, so no amount either.
constexpr long MaxExponent = 4932;

mpz_class PowerOfTen(unsigned long n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
  return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TDecimal::TryParse(std::string_view text, char decimalSeparator, TDecimal& value) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  long decimals = 0;
  bool point = false;
  for (; i < n; ++i) {
    if (IsDigit(text[i])) {
      digits += text[i];
      if (point) ++decimals;
    } else if (text[i] == decimalSeparator && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    bool negativeExponent = false;
    if (++i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    const std::size_t start = i;
    // Capping at 100000 keeps a very long exponent from overflowing while its digits are still
    // consumed.
    for (; i < n && IsDigit(text[i]); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
    if (i == start) return false;
    if (negativeExponent) exponent = -exponent;
  }
  if (i != n) return false;
  const long wholeDigits = static_cast<long>(digits.size()) - decimals;
  const std::size_t first = digits.find_first_not_of('0');
  // Tests the magnitude before any big number is built: "12.5e4931" has 2 whole digits, 2 + 4931 =
  // 4933, and is refused. A mantissa of zeros skips the test. Up to here value is untouched, so a
  // failed parse leaves it as it was.
  if (first != std::string::npos && static_cast<long>(wholeDigits - first) + exponent > MaxExponent) return false;
  value.units_ = mpz_class(digits, 10);
  if (negative) value.units_ = -value.units_;
  // "1.25e1" gives units 125 and scale 2 - 1 = 1, that is 12.5; "5e3" gives scale -3.
  value.scale_ = decimals - exponent;
  return true;
}

TDecimal TDecimal::FromUnits(long units, int decimals) {
  TDecimal d(units);
  d.scale_ = decimals;
  return d;
}

void TDecimal::Align(const TDecimal& a, const TDecimal& b, mpz_class& ua, mpz_class& ub, long& scale) {
  // Taking the larger scale keeps both powers non-negative: 1.5 and 0.25 become 150 and 25 at
  // scale 2.
  scale = std::max(a.scale_, b.scale_);
  ua = a.units_ * PowerOfTen(static_cast<unsigned long>(scale - a.scale_));
  ub = b.units_ * PowerOfTen(static_cast<unsigned long>(scale - b.scale_));
}

mpz_class TDecimal::RoundedDivision(const mpz_class& n, const mpz_class& d) {
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
  // The sign comes from n because a truncated q may be 0: -1 / 2 leaves q = 0 and r = -1, and must
  // give -1.
  if (2 * abs(r) >= d) q += sgn(n);
  return q;
}

TDecimal TDecimal::operator-() const {
  TDecimal d = *this;
  d.units_ = -d.units_;
  return d;
}

TDecimal operator+(const TDecimal& a, const TDecimal& b) {
  TDecimal d;
  mpz_class ua, ub;
  TDecimal::Align(a, b, ua, ub, d.scale_);
  d.units_ = ua + ub;
  return d;
}

TDecimal operator-(const TDecimal& a, const TDecimal& b) { return a + -b; }

TDecimal operator*(const TDecimal& a, const TDecimal& b) {
  TDecimal d;
  d.units_ = a.units_ * b.units_;
  d.scale_ = a.scale_ + b.scale_;
  return d;
}

TDecimal TDecimal::Rounded(int decimals) const { return Quotient(*this, 1, decimals); }

TDecimal TDecimal::RoundedTo5Hundredths() const { return QuotientTo5Hundredths(*this, 1); }

TDecimal TDecimal::Quotient(const TDecimal& a, const TDecimal& b, int decimals) {
  if (b.Sign() == 0) throw EZeroDivide("Gleitkommadivision durch Null");
  // a / b * 10^decimals = (ua * 10^decimals) / ub over a common scale.
  mpz_class ua, ub;
  long scale;
  Align(a, b, ua, ub, scale);
  if (decimals >= 0) ua *= PowerOfTen(static_cast<unsigned long>(decimals));
  else ub *= PowerOfTen(static_cast<unsigned long>(-decimals));
  // RoundedDivision compares against a positive divisor, so the sign moves to the numerator.
  if (ub < 0) {
    ua = -ua;
    ub = -ub;
  }
  TDecimal d;
  d.units_ = RoundedDivision(ua, ub);
  d.scale_ = decimals;
  return d;
}

TDecimal TDecimal::QuotientTo5Hundredths(const TDecimal& a, const TDecimal& b) {
  // Rounds in twentieths: 1.13 * 20 = 22.6 becomes 23, and 23 * 0.05 = 1.15.
  return Quotient(a * 20, b, 0) * FromUnits(5, 2);
}

AnsiString TDecimal::ToText(int decimals, char decimalSeparator, char thousandSeparator) const {
  const TDecimal r = Rounded(decimals);
  std::string digits = mpz_class(abs(r.units_)).get_str();
  // Pads so that one whole digit remains: 0.05 with two decimals has the digits "5", which become
  // "005".
  if (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
  const std::size_t whole = digits.size() - static_cast<std::size_t>(decimals);
  AnsiString text = r.Sign() < 0 ? "-" : "";
  for (std::size_t i = 0; i < whole; ++i) {
    if (thousandSeparator && i > 0 && (whole - i) % 3 == 0) text += thousandSeparator;
    text += digits[i];
  }
  if (decimals > 0) text += decimalSeparator + digits.substr(whole);
  return text;
}

AnsiString TDecimal::ToShortText(int maxDecimals, char decimalSeparator) const {
  AnsiString text = ToText(maxDecimals, decimalSeparator);
  // Without decimals the trailing zeros belong to the number itself; stripping 100 would leave 1.
  if (maxDecimals <= 0) return text;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == decimalSeparator) text.pop_back();
  return text;
}

}  // namespace qz
