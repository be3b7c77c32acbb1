// Process-wide number and currency formats (German, or Swiss from "ALTEURO.INI") and percent arithmetic.
#pragma once

#include "foundation/UDecimal.h"
#include "platform/rtl/Types.h"

#include <string_view>

namespace qz {

// The alternative currency; nothing activates it.
struct TQZAlterCurrencyInfo {
  bool Active = false;
  double Factor = 0;
  AnsiString Symbol;
};

struct TQZCurrencySetup {
  TQZAlterCurrencyInfo AlterCurrency;
  bool RoundSingleTo5Rappen = false;  // [COUNTRY] EINZELNOT5RAPPEN
  Byte Initialized = 0;               // 1 after start-up
};

extern TQZCurrencySetup QZCurrencySetup;

// Start-up: German formats, then the currency symbol and the country switches of "ALTEURO.INI"
// beside the program. The overload reads the given settings file instead.
void InitNumberFormats();
void InitNumberFormats(std::string_view altEuroIni);

// Readers of "ALTEURO.INI"; a missing or unreadable file keeps what is set.
void LoadCurrencySymbol(std::string_view altEuroIni);
void LoadCountryFormats(std::string_view altEuroIni);

AnsiString GetCurrencySymbol();
bool SwissFormats();
Integer DecimalsMode();  // 0, 1 or 4

AnsiString GetAmountFormat();   // ",#############0.00"
AnsiString GetDecimalFormat();  // two, three or four decimals by the decimals mode

// Percent arithmetic on exact decimals, exact but for the 0.05 rounding. RoundTo5Rappen rounds half away
// from zero to 0.05 when the Swiss formats are on (or, without noRound, when the alternative currency is
// active).
void RoundTo5Rappen(TDecimal& x, bool noRound);
TDecimal AddPercent(const TDecimal& value, const TDecimal& percent, bool noRound);
TDecimal SubtractPercent(const TDecimal& value, const TDecimal& percent, bool noRound);
// The quotient has no end in general: it is rounded half away from zero to the given decimals, or to 0.05
// where RoundTo5Rappen rounds. EZeroDivide for a percent of -100.
TDecimal NetFromGross(const TDecimal& value, const TDecimal& percent, bool noRound, int decimals);
// x times the alternative currency's conversion factor.
TDecimal ScaleByFactor(const TDecimal& x);
// An amount as the amount format writes it (thousands grouped, two decimals), rounded half away from zero.
AnsiString FormatAmount(const TDecimal& value);
// An amount text (thousands separators allowed) as it is written; 0 when it is no number.
TDecimal AmountTextToDecimal(std::string_view text);
// A number text as SafeStrToFloat reads it (the process's decimal separator), exactly; 0 when it is no number.
TDecimal NumberTextToDecimal(std::string_view text);
// A float as the float-to-text conversion writes it (15 significant digits).
TDecimal FloatToDecimal(Extended x);
// An amount as GetDecimalFormat writes it (two, three or four decimals, no grouping), rounded half away from zero.
AnsiString FormatDecimalAmount(const TDecimal& value);

}  // namespace qz
