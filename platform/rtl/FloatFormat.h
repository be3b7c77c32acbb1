// Number <-> text conversion of floats and currency values by the class library's rules.
#pragma once

#include "platform/rtl/Currency.h"
#include "platform/rtl/FormatSettings.h"

#include <string_view>

namespace qz {

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Decimal digits of a value: 0.Digits * 10^Exponent; Digits holds no trailing zeros and is empty for zero.
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  bool Special = false;  // infinity or NaN (Exponent 0x7FFF); Digits empty for infinity
  bool IsNan = false;
  AnsiString Digits;
};

// The value rounded half away from zero to precision significant digits (1..18), then to at most
// decimals digits after the decimal point.
TFloatRec FloatToDecimal(Extended value, int precision, int decimals);
TFloatRec CurrToDecimal(Currency value, int decimals);

// FloatToStr: ffGeneral with 15 significant digits ("0,1", "1E15", "1,5E-5").
AnsiString FloatToStr(Extended value);
AnsiString FloatToStr(Extended value, const TFormatSettings& fs);
AnsiString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits);
AnsiString FloatToStrF(Extended value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
// Pattern formatting: 0 # . , E+ E- e+ e- 'literal' "literal", sections positive;negative;zero.
AnsiString FormatFloat(std::string_view format, Extended value);
AnsiString FormatFloat(std::string_view format, Extended value, const TFormatSettings& fs);

// Text to float: blanks around, sign, digits with the decimal separator, exponent; no thousands separators.
// StrToFloat raises EConvertError "'%s' ist kein gültiger Gleitkommawert".
Extended StrToFloat(std::string_view s);
Extended StrToFloat(std::string_view s, const TFormatSettings& fs);
Extended StrToFloatDef(std::string_view s, Extended def);
Extended StrToFloatDef(std::string_view s, Extended def, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view s, Extended& value);
bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& fs);
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs);

AnsiString CurrToStr(Currency value);
AnsiString CurrToStr(Currency value, const TFormatSettings& fs);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits);
AnsiString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs);
AnsiString FormatCurr(std::string_view format, Currency value);
AnsiString FormatCurr(std::string_view format, Currency value, const TFormatSettings& fs);
Currency StrToCurr(std::string_view s);
Currency StrToCurr(std::string_view s, const TFormatSettings& fs);
Currency StrToCurrDef(std::string_view s, Currency def);
Currency StrToCurrDef(std::string_view s, Currency def, const TFormatSettings& fs);
bool TryStrToCurr(std::string_view s, Currency& value);
bool TryStrToCurr(std::string_view s, Currency& value, const TFormatSettings& fs);

}  // namespace qz
