#include "platform/rtl/FormatSettings.h"

namespace qz {

namespace {
TFormatSettings German() {
  return TFormatSettings{
      3, 8, '.', ',', 2, '.', ':', ';',
      "\x80",  // euro sign
      "dd.MM.yyyy", "dddd, d. MMMM yyyy", "", "", "hh:nn", "hh:nn:ss",
      {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      {"Januar", "Februar", "M\xE4rz", "April", "Mai", "Juni", "Juli", "August", "September",
       "Oktober", "November", "Dezember"},
      {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
      {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
      50};
}
}  // namespace

TFormatSettings DefaultFormatSettings() { return German(); }

// Initialised ahead of other static objects, which may already format values.
__attribute__((init_priority(101))) TFormatSettings FormatSettings = German();

}  // namespace qz
