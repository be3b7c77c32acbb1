// Number, currency and date formats: the settings record and the process-wide value.
#pragma once

#include "platform/rtl/Types.h"

#include <array>

namespace qz {

struct TFormatSettings {
  Byte CurrencyFormat;          // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €"
  Byte NegCurrFormat;           // 0..15 as the class library numbers them
  char ThousandSeparator;
  char DecimalSeparator;
  Byte CurrencyDecimals;
  char DateSeparator;
  char TimeSeparator;
  char ListSeparator;
  AnsiString CurrencyString;
  AnsiString ShortDateFormat;
  AnsiString LongDateFormat;
  AnsiString TimeAMString;
  AnsiString TimePMString;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  std::array<AnsiString, 12> ShortMonthNames;
  std::array<AnsiString, 12> LongMonthNames;
  std::array<AnsiString, 7> ShortDayNames;  // Sunday first
  std::array<AnsiString, 7> LongDayNames;
  Word TwoDigitYearCenturyWindow;
};

// The German defaults every process starts with.
TFormatSettings DefaultFormatSettings();

// The process-wide formats read by every conversion without explicit settings.
extern TFormatSettings FormatSettings;

// The class library's names for the fields of the process-wide formats.
inline Byte& CurrencyFormat = FormatSettings.CurrencyFormat;
inline Byte& NegCurrFormat = FormatSettings.NegCurrFormat;
inline char& ThousandSeparator = FormatSettings.ThousandSeparator;
inline char& DecimalSeparator = FormatSettings.DecimalSeparator;
inline Byte& CurrencyDecimals = FormatSettings.CurrencyDecimals;
inline char& DateSeparator = FormatSettings.DateSeparator;
inline char& TimeSeparator = FormatSettings.TimeSeparator;
inline char& ListSeparator = FormatSettings.ListSeparator;
inline AnsiString& CurrencyString = FormatSettings.CurrencyString;
inline AnsiString& ShortDateFormat = FormatSettings.ShortDateFormat;
inline AnsiString& LongDateFormat = FormatSettings.LongDateFormat;
inline AnsiString& ShortTimeFormat = FormatSettings.ShortTimeFormat;
inline AnsiString& LongTimeFormat = FormatSettings.LongTimeFormat;
inline AnsiString& TimeAMString = FormatSettings.TimeAMString;
inline AnsiString& TimePMString = FormatSettings.TimePMString;
inline Word& TwoDigitYearCenturyWindow = FormatSettings.TwoDigitYearCenturyWindow;

}  // namespace qz
