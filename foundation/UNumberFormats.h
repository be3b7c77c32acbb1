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

// Rounds half away from zero to 0.05 when the Swiss formats are on (or, without noRound, when the
// alternative currency is active).
void RoundTo5Rappen(Extended& x, bool noRound);
Extended AddPercent(Extended value, Extended percent, bool noRound);
Extended SubtractPercent(Extended value, Extended percent, bool noRound);
Extended NetFromGross(Extended value, Extended percent, bool noRound);
Extended ScaleByFactor(Extended x);

// The same on exact decimals, for amounts: exact but for the 0.05 rounding.
void RoundTo5Rappen(TDecimal& x, bool noRound);
TDecimal AddPercent(const TDecimal& value, const TDecimal& percent, bool noRound);
TDecimal SubtractPercent(const TDecimal& value, const TDecimal& percent, bool noRound);
// The quotient has no end in general: it is rounded half away from zero to the given decimals, or to 0.05
// where RoundTo5Rappen rounds. EZeroDivide for a percent of -100.
TDecimal NetFromGross(const TDecimal& value, const TDecimal& percent, bool noRound, int decimals);
// An amount as the amount format writes it (thousands grouped, two decimals), rounded half away from zero.
AnsiString FormatAmount(const TDecimal& value);
// An amount text (thousands separators allowed) as it is written; 0 when it is no number.
TDecimal AmountTextToDecimal(std::string_view text);

}  // namespace qz
