#include "foundation/UNumberFormats.h"

#include "foundation/UFastIniFile.h"
#include "foundation/UFileUtils.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/MathUtils.h"

namespace qz {

TQZCurrencySetup QZCurrencySetup;

namespace {

AnsiString currencySymbol = " €"_a;
bool swissFormats = false;
Integer decimalsMode = 0;

void SetSeparators(bool swiss) {
  swissFormats = swiss;
  DecimalSeparator = swiss ? '.' : ',';
  ThousandSeparator = swiss ? '\'' : '.';
}

}  // namespace

void InitNumberFormats() { InitNumberFormats(GetExeDir() + "ALTEURO.INI"); }

void InitNumberFormats(std::string_view altEuroIni) {
  QZCurrencySetup = TQZCurrencySetup{};
  QZCurrencySetup.Initialized = 1;
  swissFormats = false;
  decimalsMode = 0;
  currencySymbol = " €"_a;
  LoadCurrencySymbol(altEuroIni);
  CurrencyString = currencySymbol;
  CurrencyFormat = 1;
  NegCurrFormat = 5;
  SetSeparators(false);
  CurrencyDecimals = 2;
  DateSeparator = '.';
  LoadCountryFormats(altEuroIni);
}

void LoadCurrencySymbol(std::string_view altEuroIni) {
  try {
    TFastIniFile ini{AnsiString(altEuroIni)};
    AnsiString value = ini.ReadString("EUCHAR", "VALUE", "");
    if (!value.empty()) currencySymbol = value;
    if (ini.ReadInteger("EUCHAR", "NULL", 0) != 0) currencySymbol.clear();
  } catch (const std::exception&) {
  }
}

void LoadCountryFormats(std::string_view altEuroIni) {
  try {
    TFastIniFile ini{AnsiString(altEuroIni)};
    SetSeparators(ini.ReadInteger("COUNTRY", "EURO", 1) == 0);
    QZCurrencySetup.RoundSingleTo5Rappen = ini.ReadInteger("COUNTRY", "EINZELNOT5RAPPEN", 0) != 0;
    Integer mode = ini.ReadInteger("COUNTRY", "NACHKOMMA3", 0);
    decimalsMode = (mode == 1 || mode == 4) ? mode : 0;
  } catch (const std::exception&) {
  }
}

AnsiString GetCurrencySymbol() { return currencySymbol; }
bool SwissFormats() { return swissFormats; }
Integer DecimalsMode() { return decimalsMode; }

AnsiString GetAmountFormat() { return ",#############0.00"; }

AnsiString GetDecimalFormat() {
  switch (decimalsMode) {
    case 1: return "#############0.000";
    case 4: return "#############0.0000";
    default: return "#############0.00";
  }
}

namespace {

bool RoundsTo5Rappen(bool noRound) { return swissFormats || (!noRound && QZCurrencySetup.AlterCurrency.Active); }

}  // namespace

void RoundTo5Rappen(Extended& x, bool noRound) {
  if (!RoundsTo5Rappen(noRound)) return;
  Extended y = x * 20;
  y += x >= 0 ? 0.5L : -0.5L;
  x = Int(y) / 20;
}

Extended AddPercent(Extended value, Extended percent, bool noRound) {
  Extended result = value + percent * (value / 100);
  RoundTo5Rappen(result, noRound);
  return result;
}

Extended SubtractPercent(Extended value, Extended percent, bool noRound) {
  Extended result = value - percent * (value / 100);
  RoundTo5Rappen(result, noRound);
  return result;
}

Extended NetFromGross(Extended value, Extended percent, bool noRound) {
  // The class library raises on a floating-point division by zero; an infinite amount must not pass.
  if (percent + 100 == 0) throw EZeroDivide("Gleitkommadivision durch Null");
  Extended result = (value * 100) / (percent + 100);
  RoundTo5Rappen(result, noRound);
  return result;
}

Extended ScaleByFactor(Extended x) { return x * QZCurrencySetup.AlterCurrency.Factor; }

void RoundTo5Rappen(TDecimal& x, bool noRound) {
  if (RoundsTo5Rappen(noRound)) x = x.RoundedTo5Hundredths();
}

TDecimal AddPercent(const TDecimal& value, const TDecimal& percent, bool noRound) {
  TDecimal result = value + percent * value * TDecimal::FromUnits(1, 2);
  RoundTo5Rappen(result, noRound);
  return result;
}

TDecimal SubtractPercent(const TDecimal& value, const TDecimal& percent, bool noRound) {
  TDecimal result = value - percent * value * TDecimal::FromUnits(1, 2);
  RoundTo5Rappen(result, noRound);
  return result;
}

TDecimal NetFromGross(const TDecimal& value, const TDecimal& percent, bool noRound, int decimals) {
  const TDecimal gross = value * 100, divisor = percent + 100;
  return RoundsTo5Rappen(noRound) ? TDecimal::QuotientTo5Hundredths(gross, divisor)
                                  : TDecimal::Quotient(gross, divisor, decimals);
}

AnsiString FormatAmount(const TDecimal& value) { return value.ToText(2, DecimalSeparator, ThousandSeparator); }

TDecimal AmountTextToDecimal(std::string_view text) {
  AnsiString plain;
  for (char c : text)
    if (c != ThousandSeparator) plain.push_back(c);
  TDecimal value;
  return TDecimal::TryParse(plain, DecimalSeparator, value) ? value : TDecimal();
}

}  // namespace qz
