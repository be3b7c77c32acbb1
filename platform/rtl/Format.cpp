/*
 * Expands a template with percent directives into text. Each Format call ends in a Formatter that
 * lives for that one call: Run copies the literal stretches, Directive parses what follows a
 * percent sign, and Convert renders the argument before Directive pads it. Two cursors carry the
 * state, one into the template and one into the arguments, so the parts of a directive must be
 * read in textual order. Floating-point and currency output is delegated to FloatToStrF and
 * CurrToStrF. A mismatch throws EConvertError and drops the partial output.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <cstdint>

namespace qz {

namespace {

class Formatter {
 public:
  Formatter(std::string_view format, const TVarRec* args, std::size_t count, const TFormatSettings& fs)
      : format_(format), args_(args), count_(count), fs_(fs) {}

  AnsiString Run() {
    AnsiString out;
    out.reserve(format_.size() + 16);
    while (pos_ < format_.size()) {
      const std::size_t pct = format_.find('%', pos_);
      if (pct == std::string_view::npos) {
        out.append(format_.substr(pos_));
        break;
      }
      out.append(format_.substr(pos_, pct - pos_));
      pos_ = pct + 1;
      // Tested before Directive, so "%%" uses up no argument. A lone "%" at the end goes on to
      // Directive, which rejects it.
      if (Peek() == '%') {
        out += '%';
        ++pos_;
        continue;
      }
      Directive(out);
    }
    return out;
  }

 private:
  // Calls Format again, but with a template that matches its single string argument, so the
  // recursion stops there.
  [[noreturn]] void Invalid() const {
    throw EConvertError(Format("Format '%s' ungültig oder nicht kompatibel mit Argument"_a, {format_}));
  }

  // Yields '\0' at the end of the template, which lets the parsing code test for a character
  // without a bounds check.
  char Peek() const { return pos_ < format_.size() ? format_[pos_] : '\0'; }

  const TVarRec& NextArg() {
    if (argIndex_ >= count_) Invalid();
    return args_[argIndex_++];
  }

  // A number of the directive, "*" (from the arguments) or none (-1).
  int Number() {
    // The star takes its argument before the value does: "%*d" with 5 and 42 gives 42 padded to
    // five characters. 64-bit integers are refused here.
    if (Peek() == '*') {
      ++pos_;
      const TVarRec& a = NextArg();
      if (a.kind() != TVarRec::vtInteger) Invalid();
      return static_cast<int>(a.AsInt64());
    }
    if (Peek() < '0' || Peek() > '9') return -1;
    int n = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      // The cap of 1048576 keeps n * 10 + 9 inside an int however many digits follow; the excess
      // digits are still consumed.
      n = std::min(n * 10 + (format_[pos_++] - '0'), 1 << 20);
    }
    return n;
  }

  // The first number may be an index or a width, and only a following ':' tells which. An index
  // moves the argument cursor for good: after "%1:s" a plain "%s" takes argument 2.
  void Directive(AnsiString& out) {
    int width = Number();
    if (Peek() == ':') {
      ++pos_;
      if (width < 0) width = 0;
      argIndex_ = static_cast<std::size_t>(width);
      width = -1;
    }
    bool left = false;
    if (Peek() == '-') {
      left = true;
      ++pos_;
    }
    if (width < 0) width = Number();
    int precision = -1;
    if (Peek() == '.') {
      ++pos_;
      precision = Number();
      if (precision < 0) precision = 0;
    }
    if (pos_ >= format_.size()) Invalid();
    const char type = AnsiUpperChar(format_[pos_++]);
    const AnsiString text = Convert(type, precision, NextArg());
    // Width is a minimum, so longer text is not cut. A width of -1 fails the comparison and gives
    // no padding.
    const std::size_t pad = width > static_cast<int>(text.size()) ? width - text.size() : 0;
    if (!left) out.append(pad, ' ');
    out += text;
    if (left) out.append(pad, ' ');
  }

  static bool IsInteger(const TVarRec& a) { return a.kind() == TVarRec::vtInteger || a.kind() == TVarRec::vtInt64; }

  // Precision is a minimum digit count here. The sign is added afterwards, so "%.4d" turns -42
  // into "-0042".
  static AnsiString ZeroPad(AnsiString digits, int precision) {
    if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
    return digits;
  }

  // Unsigned view of an integer argument: 32-bit ones as 32-bit values.
  static std::uint64_t Unsigned(const TVarRec& a) {
    // An int of -1 becomes 4294967295, while a 64-bit -1 becomes 18446744073709551615.
    return a.kind() == TVarRec::vtInteger ? static_cast<std::uint32_t>(a.AsInt64())
                                          : static_cast<std::uint64_t>(a.AsInt64());
  }

  AnsiString Convert(char type, int precision, const TVarRec& a) const {
    switch (type) {
      case 'D': {
        if (!IsInteger(a)) Invalid();
        const Int64 v = a.AsInt64();
        // Negating in unsigned arithmetic also works for the smallest Int64, whose magnitude does
        // not fit the signed type.
        const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        return (v < 0 ? "-" : "") + ZeroPad(std::to_string(mag), precision);
      }
      case 'U':
        if (!IsInteger(a)) Invalid();
        return ZeroPad(std::to_string(Unsigned(a)), precision);
      case 'X':
        if (!IsInteger(a)) Invalid();
        return ZeroPad(IntToHex(static_cast<Int64>(Unsigned(a)), 0), precision);
      case 'P':
        if (a.kind() != TVarRec::vtPointer) Invalid();
        return IntToHex(static_cast<Int64>(reinterpret_cast<std::uintptr_t>(a.AsPointer())), sizeof(void*) * 2);
      case 'S':
        if (a.kind() == TVarRec::vtChar) return AnsiString(1, a.AsChar());
        if (a.kind() != TVarRec::vtString) Invalid();
        // For strings precision is a maximum: "%.3s" of "abcdef" gives "abc".
        return AnsiString(precision >= 0 ? a.AsString().substr(0, precision) : a.AsString());
      // With E and G the precision sets the significant digits; with F, N and M it sets the
      // decimals. So "%.3e" passes 3 and 3, but "%.3f" passes 18 and 3.
      case 'E': return Float(a, ffExponent, precision < 0 ? 15 : precision, 3);
      case 'F': return Float(a, ffFixed, 18, precision < 0 ? 2 : precision);
      case 'G': return Float(a, ffGeneral, precision < 0 ? 15 : precision, 3);
      case 'N': return Float(a, ffNumber, 18, precision < 0 ? 2 : precision);
      case 'M': return Float(a, ffCurrency, 18, precision < 0 ? fs_.CurrencyDecimals : precision);
      default: Invalid();
    }
  }

  AnsiString Float(const TVarRec& a, TFloatFormat f, int precision, int digits) const {
    // Currency arrives as its raw integer and never passes through Extended. Precision is not
    // forwarded, so it has no effect on a currency value under E or G.
    if (a.kind() == TVarRec::vtCurrency)
      return CurrToStrF(Currency::FromRaw(a.AsInt64()), f, digits, fs_);
    if (a.kind() != TVarRec::vtExtended) Invalid();
    return FloatToStrF(a.AsExtended(), f, precision, digits, fs_);
  }

  // The template, arguments and settings are borrowed and must outlive the Formatter.
  std::string_view format_;
  const TVarRec* args_;
  std::size_t count_;
  const TFormatSettings& fs_;
  std::size_t pos_ = 0;
  std::size_t argIndex_ = 0;
};

}  // namespace

AnsiString Format(std::string_view format, const TVarRec* args, std::size_t count, const TFormatSettings& fs) {
  return Formatter(format, args, count, fs).Run();
}

AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
  return Format(format, args.begin(), args.size(), fs);
}

AnsiString Format(std::string_view format, std::initializer_list<TVarRec> args) {
  // The process-wide settings are read at call time, so a change to them shows in the next call.
  return Format(format, args, FormatSettings);
}

}  // namespace qz
