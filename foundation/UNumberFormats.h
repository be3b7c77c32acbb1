// Process-wide number and currency formats (German, or Swiss from "ALTEURO.INI") and percent arithmetic.
#pragma once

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

}  // namespace qz
