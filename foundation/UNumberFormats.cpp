/*
 * Keeps the process-wide separators, currency symbol and rounding switches, and does the amount
 * arithmetic that depends on them. InitNumberFormats sets the German defaults and then lets two
 * readers of the settings file replace parts of them; formatting, parsing and rounding look at
 * this state on each call. A text must therefore be parsed under the separators it was written
 * with.
 */
#include "foundation/UNumberFormats.h"

#include "foundation/UFastIniFile.h"
#include "foundation/UFileUtils.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/FloatFormat.h"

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
  // Copied once here: a later direct call of LoadCurrencySymbol changes GetCurrencySymbol but not
  // CurrencyString.
  CurrencyString = currencySymbol;
  CurrencyFormat = 1;
  NegCurrFormat = 5;
  SetSeparators(false);
  CurrencyDecimals = 2;
  DateSeparator = '.';
  // Has to follow SetSeparators(false), which would undo the Swiss separators read here.
  LoadCountryFormats(altEuroIni);
}

void LoadCurrencySymbol(std::string_view altEuroIni) {
  try {
    TFastIniFile ini{AnsiString(altEuroIni)};
    AnsiString value = ini.ReadString("EUCHAR", "VALUE", "");
    if (!value.empty()) currencySymbol = value;
    // A NULL other than 0 wins over VALUE and empties the symbol; an empty VALUE keeps the old
    // one.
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

namespace {

int AmountDecimals() { return decimalsMode == 1 ? 3 : decimalsMode == 4 ? 4 : 2; }

// noRound holds back only the rounding for the alternative currency; Swiss formats round
// regardless.
bool RoundsTo5Rappen(bool noRound) { return swissFormats || (!noRound && QZCurrencySetup.AlterCurrency.Active); }

}  // namespace

AnsiString GetDecimalFormat() { return "#############0." + AnsiString(static_cast<std::size_t>(AmountDecimals()), '0'); }

void RoundTo5Rappen(TDecimal& x, bool noRound) {
  if (RoundsTo5Rappen(noRound)) x = x.RoundedTo5Hundredths();
}

TDecimal AddPercent(const TDecimal& value, const TDecimal& percent, bool noRound) {
  // The factor 0.01 replaces a division and keeps the result exact: 200 plus 19 percent is 200 +
  // 19 * 200 * 0.01 = 238.
  TDecimal result = value + percent * value * TDecimal::FromUnits(1, 2);
  RoundTo5Rappen(result, noRound);
  return result;
}

TDecimal SubtractPercent(const TDecimal& value, const TDecimal& percent, bool noRound) {
  // Does not undo AddPercent: 100 plus 10 percent is 110, and 110 less 10 percent is 99.
  // NetFromGross is the inverse.
  TDecimal result = value - percent * value * TDecimal::FromUnits(1, 2);
  RoundTo5Rappen(result, noRound);
  return result;
}

TDecimal NetFromGross(const TDecimal& value, const TDecimal& percent, bool noRound, int decimals) {
  // For 119 at 19 percent this is 11900 / 119 = 100. The quotient is rounded in one step, and
  // decimals is ignored when rounding to 0.05.
  const TDecimal gross = value * 100, divisor = percent + 100;
  return RoundsTo5Rappen(noRound) ? TDecimal::QuotientTo5Hundredths(gross, divisor)
                                  : TDecimal::Quotient(gross, divisor, decimals);
}

TDecimal ScaleByFactor(const TDecimal& x) { return x * FloatToDecimal(QZCurrencySetup.AlterCurrency.Factor); }

AnsiString FormatAmount(const TDecimal& value) { return value.ToText(2, DecimalSeparator, ThousandSeparator); }

TDecimal AmountTextToDecimal(std::string_view text) {
  AnsiString plain;
  for (char c : text)
    if (c != ThousandSeparator) plain.push_back(c);
  return NumberTextToDecimal(plain);
}

TDecimal NumberTextToDecimal(std::string_view text) {
  TDecimal value;
  return TDecimal::TryParse(text, DecimalSeparator, value) ? value : TDecimal();
}

// Going through text turns the float 0.1 into exactly 0.1 instead of its binary approximation.
TDecimal FloatToDecimal(Extended x) { return NumberTextToDecimal(FloatToStr(x)); }

AnsiString FormatDecimalAmount(const TDecimal& value) { return value.ToText(AmountDecimals(), DecimalSeparator); }

}  // namespace qz
