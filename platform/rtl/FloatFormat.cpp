/*
 * Turns floats and currency values into text and reads them back. Formatting goes through a
 * TFloatRec, decimal digits with a point position, made by FloatToDecimal or CurrToDecimal and
 * already rounded; the text routines only lay out those digits. Source hides which kind of value
 * is behind them, so FloatText (fixed formats) and FormatPattern (patterns such as "#,##0.00")
 * serve both. Parsing first normalises the text for std::from_chars, then checks the range. The
 * public overloads without settings use the global FormatSettings.
 */
#include "platform/rtl/FloatFormat.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qz {

namespace {

constexpr int kMaxPrecision = 18;
// The largest 64-bit integer has 19 digits, so a currency value keeps every digit it has.
constexpr int kCurrPrecision = 19;

// Rounds the digit string half away from zero to count digits.
void RoundDigits(TFloatRec& rec, int count) {
  // The record stands for 0.Digits times ten to the Exponent: 123.45 is "12345" with Exponent 3. A
  // count of 0 is valid, the first digit then deciding alone: 0.5 without decimals becomes 1, 0.4
  // becomes 0.
  if (count >= static_cast<int>(rec.Digits.size())) {
    // nothing to round
  } else if (count < 0) {
    // The value is below a tenth of the last place kept, so it cannot round up: 0.05 without
    // decimals has a count of -1 and becomes zero.
    rec.Digits.clear();
  } else {
    const bool up = rec.Digits[count] >= '5';
    rec.Digits.resize(count);
    if (up) {
      // The carry runs left through the nines. 9.99 cut to two digits has only nines left, so it
      // becomes "1" and the exponent goes from 1 to 2, which reads 10.
      int i = count - 1;
      while (i >= 0 && rec.Digits[i] == '9') rec.Digits[i--] = '0';
      if (i >= 0) {
        ++rec.Digits[i];
      } else {
        rec.Digits.assign(1, '1');  // all digits were nines
        ++rec.Exponent;
      }
    }
  }
  while (!rec.Digits.empty() && rec.Digits.back() == '0') rec.Digits.pop_back();
  // Zero has one form: no digits, exponent 0, no sign. The text routines rely on it, and it keeps
  // -0.004 with two decimals from printing as "-0.00".
  if (rec.Digits.empty()) rec.Exponent = 0, rec.Negative = false;
}

// Rounds to precision significant digits first, then to the decimals: 2.345 (2.34499999999999997...)
// is 2.34500000000000 at 15 digits and so 2.35 with two decimals, as the value's text reads.
void RoundRec(TFloatRec& rec, int precision, int decimals) {
  RoundDigits(rec, precision);
  // Digits before the point plus decimals give the digits to keep: 2.345 has exponent 1, so two
  // decimals keep three. The sum is taken in long long because decimals may be large, and all
  // negative counts mean the same, hence the -1.
  const long long byDecimals = static_cast<long long>(rec.Exponent) + decimals;
  if (byDecimals < precision) RoundDigits(rec, static_cast<int>(std::max<long long>(byDecimals, -1)));
}

// A value to format: a float or a currency value, delivering its rounded digits on demand.
struct Source {
  Extended value = 0;
  // Borrowed: the currency value must outlive the Source. When set, value is ignored, and so is
  // the precision passed to Digits.
  const Currency* curr = nullptr;
  TFloatRec Digits(int precision, int decimals) const {
    return curr ? CurrToDecimal(*curr, decimals) : FloatToDecimal(value, precision, decimals);
  }
  int MaxPrecision() const { return curr ? kCurrPrecision : kMaxPrecision; }
};

// minDigits only pads and never shortens: 5 with two digits and a forced sign gives "+05", 123
// stays "+123".
void AppendExponent(AnsiString& out, int exponent, bool forceSign, int minDigits) {
  if (exponent < 0) out += '-';
  else if (forceSign) out += '+';
  AnsiString d = std::to_string(std::abs(exponent));
  if (static_cast<int>(d.size()) < minDigits) out.append(minDigits - d.size(), '0');
  out += d;
}

AnsiString SpecialText(const TFloatRec& rec) {
  if (rec.IsNan) return "NAN";
  return rec.Negative ? "-INF" : "INF";
}

// Integer digits of the record (at least "0"), with thousands separators when asked.
void AppendIntegerPart(AnsiString& out, const TFloatRec& rec, char thousands) {
  if (rec.Exponent <= 0) {
    out += '0';
    return;
  }
  // Trailing zeros are not stored, so places behind the last digit print as "0": 1200 is "12" with
  // exponent 4. A separator follows wherever a multiple of three digits is still to come; a
  // thousands character of 0 means none.
  for (int i = 0; i < rec.Exponent; ++i) {
    out += i < static_cast<int>(rec.Digits.size()) ? rec.Digits[i] : '0';
    const int left = rec.Exponent - 1 - i;
    if (thousands && left > 0 && left % 3 == 0) out += thousands;
  }
}

// Exactly count decimals of the record.
void AppendDecimals(AnsiString& out, const TFloatRec& rec, int count, char separator) {
  if (count <= 0) return;
  out += separator;
  for (int k = 0; k < count; ++k) {
    // A negative index is a zero directly behind the point. 0.005 is "5" with exponent -2, so the
    // indexes -2, -1, 0 print "005".
    const int i = rec.Exponent + k;
    out += i >= 0 && i < static_cast<int>(rec.Digits.size()) ? rec.Digits[i] : '0';
  }
}

AnsiString GeneralText(const TFloatRec& rec, int precision, int digits, const TFormatSettings& fs) {
  AnsiString out;
  if (rec.Negative) out += '-';
  if (rec.Digits.empty()) return "0";
  const int n = static_cast<int>(rec.Digits.size());
  // Plain notation holds as long as the integer digits fit the precision and at most three zeros
  // follow the point: 0.0001 stays as it is, 0.00001 becomes "1E-5". At 15 digits, 1E15 has
  // exponent 16 and is the first power of ten written with an exponent.
  if (rec.Exponent > precision || rec.Exponent < -3) {
    out += rec.Digits[0];
    if (n > 1) (out += fs.DecimalSeparator).append(rec.Digits, 1);
    out += 'E';
    AppendExponent(out, rec.Exponent - 1, false, std::clamp(digits, 0, 4));
    return out;
  }
  AppendIntegerPart(out, rec, 0);
  // For whole numbers the count is zero or negative, and neither separator nor decimals are
  // written.
  AppendDecimals(out, rec, n - rec.Exponent, fs.DecimalSeparator);
  return out;
}

// precision counts all mantissa digits and missing ones are filled with zeros: 1234.5 with
// precision 7 and two exponent digits is "1.234500E+03", given a point as separator.
AnsiString ExponentText(const TFloatRec& rec, int precision, int digits, const TFormatSettings& fs) {
  AnsiString out;
  if (rec.Negative) out += '-';
  out += rec.Digits.empty() ? '0' : rec.Digits[0];
  if (precision > 1) {
    out += fs.DecimalSeparator;
    for (int i = 1; i < precision; ++i) out += i < static_cast<int>(rec.Digits.size()) ? rec.Digits[i] : '0';
  }
  out += 'E';
  AppendExponent(out, rec.Digits.empty() ? 0 : rec.Exponent - 1, true, std::clamp(digits, 0, 4));
  return out;
}

AnsiString NumberText(const TFloatRec& rec, int digits, char thousands, const TFormatSettings& fs) {
  AnsiString out;
  AppendIntegerPart(out, rec, thousands);
  AppendDecimals(out, rec, digits, fs.DecimalSeparator);
  return out;
}

// amount comes without a sign; the sign or the brackets are set here according to NegCurrFormat.
// With "1.50" and "EUR", 5 gives "-1.50EUR" and 8 gives "-1.50 EUR". Each default branch also
// takes values outside the listed ones.
AnsiString CurrencyText(const AnsiString& amount, bool negative, const TFormatSettings& fs) {
  const AnsiString& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: return c + amount;
      case 1: return amount + c;
      case 2: return c + ' ' + amount;
      default: return amount + ' ' + c;
    }
  }
  switch (fs.NegCurrFormat) {
    case 0: return '(' + c + amount + ')';
    case 1: return '-' + c + amount;
    case 2: return c + '-' + amount;
    case 3: return c + amount + '-';
    case 4: return '(' + amount + c + ')';
    case 5: return '-' + amount + c;
    case 6: return amount + '-' + c;
    case 7: return amount + c + '-';
    case 8: return '-' + amount + ' ' + c;
    case 9: return '-' + c + ' ' + amount;
    case 10: return amount + ' ' + c + '-';
    case 11: return c + ' ' + amount + '-';
    case 12: return c + ' ' + '-' + amount;
    case 13: return amount + '-' + ' ' + c;
    case 14: return '(' + c + ' ' + amount + ')';
    default: return '(' + amount + ' ' + c + ')';
  }
}

AnsiString FloatText(const Source& src, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  precision = std::clamp(precision, 1, src.MaxPrecision());
  if (format == ffGeneral || format == ffExponent) {
    // 9999 decimals switch off the rounding by decimals: even the smallest exponent of an extended
    // value leaves a count far above the precision.
    const TFloatRec rec = src.Digits(precision, 9999);
    if (rec.Special) return SpecialText(rec);
    return format == ffGeneral ? GeneralText(rec, precision, digits, fs) : ExponentText(rec, precision, digits, fs);
  }
  digits = std::clamp(digits, 0, 18);
  // The currency format ignores the caller's precision and uses the most the source can deliver,
  // so large amounts are not cut.
  const TFloatRec rec = src.Digits(format == ffCurrency ? src.MaxPrecision() : precision, digits);
  if (rec.Special) return SpecialText(rec);
  // With more integer digits than the precision, the last ones would be made-up zeros, so the
  // value is written with an exponent instead.
  if (format != ffCurrency && rec.Exponent > precision) return GeneralText(rec, precision, 0, fs);
  if (format == ffFixed) return (rec.Negative ? "-" : "") + NumberText(rec, digits, 0, fs);
  if (format == ffNumber) return (rec.Negative ? "-" : "") + NumberText(rec, digits, fs.ThousandSeparator, fs);
  return CurrencyText(NumberText(rec, digits, fs.ThousandSeparator, fs), rec.Negative, fs);
}

// ---- FormatFloat patterns ----

// Splits the pattern into its sections at ";" outside quotes.
std::vector<std::string_view> Sections(std::string_view format) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      parts.push_back(format.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(format.substr(start));
  return parts;
}

// What a section asks for.
struct Pattern {
  int intPlaces = 0;        // 0 and # before the point
  int firstZero = -1;       // index among the integer places of the first 0 (leading zeros from there)
  int minDecimals = 0;      // 0 after the point (up to the last 0)
  int maxDecimals = 0;      // 0 and # after the point
  bool thousands = false;
  bool scientific = false;
  int expDigits = 0;
  bool expPlus = false;
};

// Has to read a section by the same rules as RenderSection, which relies on these counts.
// "#,##0.0#" gives four integer places, firstZero 3, between one and two decimals, and thousands.
Pattern Analyse(std::string_view sec) {
  Pattern p;
  bool afterPoint = false;
  char quote = 0;
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '0':
      case '#':
        if (afterPoint) {
          ++p.maxDecimals;
          // A later 0 makes the places before it fixed as well: ".#0" always shows two decimals.
          if (c == '0') p.minDecimals = p.maxDecimals;
        } else {
          if (c == '0' && p.firstZero < 0) p.firstZero = p.intPlaces;
          ++p.intPlaces;
        }
        break;
      case '.': afterPoint = true; break;
      case ',':
        if (!afterPoint) p.thousands = true;
        break;
      case 'E':
      case 'e':
        // An E without a sign behind it is ordinary text.
        if (!p.scientific && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
          p.scientific = true;
          p.expPlus = sec[i + 1] == '+';
          for (i += 2; i < sec.size() && sec[i] == '0'; ++i) ++p.expDigits;
          // Steps back to the last zero or the sign, because the outer loop moves on by itself.
          --i;
        }
        break;
      default: break;
    }
  }
  return p;
}

// Renders the rounded digits into one section of the pattern.
AnsiString RenderSection(std::string_view sec, const Pattern& p, TFloatRec rec, const TFormatSettings& fs) {
  int exponent = 0;
  // Moves the point so that the integer places are filled, and leaves the rest to the exponent.
  // 12345 with "0.00E+00" arrives as "123" with exponent 5; 4 goes into the exponent and the
  // result is "1.23E+04". rec is a copy, so the caller's record keeps its exponent.
  if (p.scientific && !rec.Digits.empty()) {
    exponent = rec.Exponent - std::max(p.intPlaces, 1);
    rec.Exponent -= exponent;
  }
  const int intDigits = std::max(rec.Exponent, 0);
  auto digitAt = [&rec](int i) {  // i: index from the first integer digit
    return i >= 0 && i < static_cast<int>(rec.Digits.size()) ? rec.Digits[i] : '0';
  };
  // Decimals shown: those up to the last non-zero digit, at least the pattern's zeros.
  int decimals = std::max(static_cast<int>(rec.Digits.size()) - rec.Exponent, 0);
  // 1.5 needs one decimal: "0.00" raises that to two and gives "1.50", "0.##" leaves it at "1.5".
  decimals = std::clamp(decimals, p.minDecimals, p.maxDecimals);

  AnsiString out;
  bool afterPoint = false, expDone = false;
  int place = 0;     // integer placeholder index
  int decimal = 0;   // decimal placeholder index
  char quote = 0;
  auto emitInteger = [&](int digitIndex) {  // digitIndex counts from the left of the integer digits
    const int left = intDigits - 1 - digitIndex;  // digits still to come after this one
    out += digitAt(digitIndex);
    if (p.thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
  };
  for (std::size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out += c;
      continue;
    }
    switch (c) {
      case '\'':
      case '"': quote = c; break;
      case '0':
      case '#':
        if (!afterPoint) {
          const int placesLeft = p.intPlaces - place;  // this one included
          // 12345 with "00-00" has one digit too many. It goes out before the first place, so the
          // literal keeps its distance from the right: "123-45".
          if (place == 0)  // the first placeholder takes the digits the pattern has no place for
            for (int k = 0; k < intDigits - p.intPlaces; ++k) emitInteger(k);
          const int digitIndex = intDigits - placesLeft;
          // A negative index is a place the number does not reach. It prints "0" from the first 0
          // of the pattern on and nothing before that: 5 with "#000" gives "005".
          if (digitIndex >= 0) emitInteger(digitIndex);
          else if (p.firstZero >= 0 && place >= p.firstZero)
            out += '0';
          ++place;
        } else if (decimal < decimals) {
          out += digitAt(rec.Exponent + decimal++);
        }
        break;
      case '.':
        // A pattern without integer places still shows the integer digits, here before the point:
        // 12.5 with ".00" gives "12.50".
        if (!afterPoint && p.intPlaces == 0)
          for (int k = 0; k < intDigits; ++k) emitInteger(k);
        // No separator without decimals behind it, so 12 with "0.##" is "12".
        if (!afterPoint && decimals > 0) out += fs.DecimalSeparator;
        afterPoint = true;
        break;
      case ',': break;
      case 'E':
      case 'e':
        if (!expDone && p.scientific && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
          expDone = true;
          out += c;
          // Skips the sign and the zeros of the pattern, since AppendExponent writes the sign and
          // the padded number itself.
          i += 1;
          while (i + 1 < sec.size() && sec[i + 1] == '0') ++i;
          AppendExponent(out, exponent, p.expPlus, p.expDigits);
          break;
        }
        out += c;
        break;
      default: out += c; break;
    }
  }
  return out;
}

AnsiString FormatPattern(std::string_view format, const Source& src, const TFormatSettings& fs) {
  if (format.empty()) return FloatText(src, ffGeneral, 15, 0, fs);
  const std::vector<std::string_view> sections = Sections(format);
  // Each section is rounded to its own decimals, so the digits are fetched again whenever another
  // section is chosen. A scientific section asks for as many digits as it has places.
  auto digitsFor = [&src](const Pattern& p) {
    return p.scientific ? src.Digits(std::clamp(p.intPlaces + p.maxDecimals, 1, kMaxPrecision), 9999)
                        : src.Digits(src.curr ? kCurrPrecision : 15, p.maxDecimals);
  };
  std::string_view sec = sections[0];
  TFloatRec rec = digitsFor(Analyse(sec));
  if (rec.Special) return SpecialText(rec);
  bool withSign = rec.Negative;
  // The sign is tested after rounding by the first section, so -0.004 with "0.00;(0.00)" counts as
  // zero and gets no brackets. The second section has to bring its own minus or brackets, hence
  // withSign is cleared; an empty one leaves the first in use.
  if (rec.Negative && sections.size() > 1 && !sections[1].empty()) {
    sec = sections[1];
    rec = digitsFor(Analyse(sec));
    withSign = false;
  }
  // Also reached by a value that only rounding has made zero, in the first or the second section.
  if (rec.Digits.empty() && sections.size() > 2 && !sections[2].empty()) {
    sec = sections[2];
    rec = digitsFor(Analyse(sec));
    withSign = false;
  }
  const AnsiString body = RenderSection(sec, Analyse(sec), rec, fs);
  return withSign && !rec.Digits.empty() ? '-' + body : body;
}

// ---- Parsing ----

// The class library's float syntax; writes the normalised ASCII number ("-123.45e6") into out.
bool NormaliseNumber(std::string_view s, char decimalSeparator, AnsiString& out, int& decimalExponent) {
  std::size_t i = 0, n = s.size();
  while (i < n && s[i] == ' ') ++i;
  while (n > i && s[n - 1] == ' ') --n;
  out.clear();
  // std::from_chars accepts no leading plus, so only a minus is carried over.
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  int mantissaDigits = 0, intDigits = 0;
  bool point = false;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      out += c;
      ++mantissaDigits;
      if (!point) ++intDigits;
    } else if (c == decimalSeparator && !point) {
      out += '.';
      point = true;
    } else {
      break;
    }
  }
  // A digit on either side of the point is enough: ".5" and "5." pass, a lone sign or separator
  // does not.
  if (mantissaDigits == 0) return false;
  long exp = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    out += 'e';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) out += s[i++];
    const std::size_t expStart = i;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      out += s[i];
      // Capped so that a very long exponent cannot overflow; the text handed on keeps all its
      // digits.
      exp = std::min(exp * 10 + (s[i] - '0'), 100000L);
    }
    if (i == expStart) return false;
    // Looks at the character just before the exponent digits, which is the sign or the "e" itself.
    if (out[out.size() - (i - expStart) - 1] == '-') exp = -exp;
  }
  // A rough size, used only to tell too large from too small: "-1,5e3" with a comma as separator
  // gives 1 + 3 = 4. Anything left over, a thousands separator included, makes the text invalid.
  decimalExponent = intDigits + static_cast<int>(exp);
  return i == n;
}

bool ParseFloat(std::string_view s, Extended& value, char decimalSeparator) {
  AnsiString text;
  int magnitude = 0;
  if (!NormaliseNumber(s, decimalSeparator, text, magnitude)) return false;
  long double v = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars reports overflow and underflow alike, so the magnitude decides: "1e5000" has 5001
  // and fails, "1e-5000" has -4999 and becomes 0. value is written only on success.
  if (ec == std::errc::result_out_of_range) {
    if (magnitude > 0) return false;  // too large
    v = 0;
  } else if (ec != std::errc() || ptr != text.data() + text.size()) {
    return false;
  }
  value = v;
  return true;
}

[[noreturn]] void InvalidFloat(std::string_view s) {
  throw EConvertError(Format("'%s' ist kein gültiger Gleitkommawert"_a, {s}));
}

}  // namespace

TFloatRec FloatToDecimal(Extended value, int precision, int decimals) {
  TFloatRec rec;
  rec.Negative = std::signbit(value);
  if (std::isnan(value) || std::isinf(value)) {
    rec.Special = true;
    rec.IsNan = std::isnan(value);
    rec.Exponent = 0x7FFF;
    return rec;
  }
  if (value == 0) {
    // A negative zero loses its sign here, so it never prints as "-0".
    rec.Negative = false;
    return rec;
  }
  char buf[64];
  // A value a double holds exactly prints the same digits through the much faster double conversion.
  const double exact = static_cast<double>(value);
  const auto res = exact == value
                       ? std::to_chars(buf, buf + sizeof buf, std::fabs(exact), std::chars_format::scientific, kMaxPrecision - 1)
                       : std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, kMaxPrecision - 1);
  // buf: d.ddddddddddddddddde[+-]xx
  char* e = std::find(buf, res.ptr, 'e');
  rec.Digits.reserve(kMaxPrecision);
  rec.Digits += buf[0];
  // Starts at buf + 2 to leave out the point behind the first digit.
  rec.Digits.append(buf + 2, e);
  int exp10 = 0;
  // from_chars reads a minus but no plus, so a plus is skipped. One is added afterwards because
  // the record's point stands before the first digit: 1.2345e+02 has exponent 3.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp10);
  rec.Exponent = exp10 + 1;
  RoundRec(rec, std::clamp(precision, 1, kMaxPrecision), decimals);
  return rec;
}

TFloatRec CurrToDecimal(Currency value, int decimals) {
  TFloatRec rec;
  const Int64 raw = value.Raw();
  if (raw == 0) return rec;
  rec.Negative = raw < 0;
  // Negated as an unsigned number, because the lowest 64-bit value has no positive counterpart.
  const std::uint64_t mag = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
  rec.Digits = std::to_string(mag);
  // The raw value counts ten-thousandths, so the point stands four digits from the right: raw
  // 12345 is 1.2345, raw 5 gets exponent -3 and is 0.0005.
  rec.Exponent = static_cast<int>(rec.Digits.size()) - 4;
  RoundRec(rec, kCurrPrecision, decimals);
  return rec;
}

AnsiString FloatToStr(Extended value) { return FloatToStr(value, FormatSettings); }
AnsiString FloatToStr(Extended value, const TFormatSettings& fs) {
  // 15 digits hide the binary remainder of a double: the sum of 0.1 and 0.2 reads as 0.3.
  return FloatToStrF(value, ffGeneral, 15, 0, fs);
}

AnsiString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}
AnsiString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  return FloatText(Source{value, nullptr}, format, precision, digits, fs);
}

AnsiString FormatFloat(std::string_view format, Extended value) { return FormatFloat(format, value, FormatSettings); }
AnsiString FormatFloat(std::string_view format, Extended value, const TFormatSettings& fs) {
  return FormatPattern(format, Source{value, nullptr}, fs);
}

Extended StrToFloat(std::string_view s) { return StrToFloat(s, FormatSettings); }
Extended StrToFloat(std::string_view s, const TFormatSettings& fs) {
  Extended v;
  if (!ParseFloat(s, v, fs.DecimalSeparator)) InvalidFloat(s);
  return v;
}

Extended StrToFloatDef(std::string_view s, Extended def) { return StrToFloatDef(s, def, FormatSettings); }
// Any text ParseFloat refuses gives def, a number too large included.
Extended StrToFloatDef(std::string_view s, Extended def, const TFormatSettings& fs) {
  Extended v;
  return ParseFloat(s, v, fs.DecimalSeparator) ? v : def;
}

bool TryStrToFloat(std::string_view s, Extended& value) { return TryStrToFloat(s, value, FormatSettings); }
bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& fs) {
  return ParseFloat(s, value, fs.DecimalSeparator);
}

bool TryStrToFloat(std::string_view s, double& value) { return TryStrToFloat(s, value, FormatSettings); }
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs) {
  Extended v;
  // An extended value can lie beyond the range of a double; it is refused rather than turned into
  // infinity, and value stays as it was.
  if (!ParseFloat(s, v, fs.DecimalSeparator) || std::fabs(v) > std::numeric_limits<double>::max()) return false;
  value = static_cast<double>(v);
  return true;
}

AnsiString CurrToStr(Currency value) { return CurrToStr(value, FormatSettings); }
AnsiString CurrToStr(Currency value, const TFormatSettings& fs) { return CurrToStrF(value, ffGeneral, 0, fs); }

AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return CurrToStrF(value, format, digits, FormatSettings);
}
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
  // The pointer refers to this function's own parameter, which lives until the text is finished.
  return FloatText(Source{0, &value}, format, kCurrPrecision, digits, fs);
}

AnsiString FormatCurr(std::string_view format, Currency value) { return FormatCurr(format, value, FormatSettings); }
AnsiString FormatCurr(std::string_view format, Currency value, const TFormatSettings& fs) {
  return FormatPattern(format, Source{0, &value}, fs);
}

bool TryStrToCurr(std::string_view s, Currency& value) { return TryStrToCurr(s, value, FormatSettings); }
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs) {
  Extended v;
  // The largest amount whose ten-thousandths fit into 64 bits. The test comes before the
  // conversion to Currency, so larger numbers fail instead of overflowing.
  constexpr Extended kLimit = 922337203685477.5807L;
  if (!ParseFloat(s, v, fs.DecimalSeparator) || !(std::fabs(v) <= kLimit)) return false;
  value = Currency(v);
  return true;
}

Currency StrToCurr(std::string_view s) { return StrToCurr(s, FormatSettings); }
Currency StrToCurr(std::string_view s, const TFormatSettings& fs) {
  Currency v;
  // Text that is no number and an amount out of range raise the same EConvertError.
  if (!TryStrToCurr(s, v, fs)) InvalidFloat(s);
  return v;
}

Currency StrToCurrDef(std::string_view s, Currency def) { return StrToCurrDef(s, def, FormatSettings); }
Currency StrToCurrDef(std::string_view s, Currency def, const TFormatSettings& fs) {
  Currency v;
  return TryStrToCurr(s, v, fs) ? v : def;
}

}  // namespace qz
