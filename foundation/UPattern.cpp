/*
 * Holds constant tables of German texts, folder names, link prefixes and country spellings, and
 * the bodies of two extension base classes. An entry has no key but its position, so inserting,
 * removing or sorting entries changes what an index yields. The base classes enter the class
 * registry only when RegisterExtensionBases is called.
 */
#include "foundation/UPattern.h"

#include "platform/rtl/Cp1252.h"

namespace qz {

const std::array<AnsiString, 5> CommissionModes = {
    "Inaktiv.", "Nur Provision auf bestimmte Artikel möglich."_a, "Provision in % auf Umsatz.",
    "Provision in % auf Gewinn.", "Feste Provision in aktueller Währung."_a};
// Runs parallel to CommissionModes: index 4 pairs the fixed commission with "Fester Wert:", while
// modes 0 and 1 have no caption.
const std::array<AnsiString, 5> CommissionInputCaptions = {"", "", "In %:", "In %:", "Fester Wert:"};
const std::array<AnsiString, 5> NoteKinds = {"", "", "Notiz", "Eingang", "Brief"};
const std::array<AnsiString, 8> OrderStates = {"Unfertig", "Abgeschlossen", "Unbezahlt", "-",
                                               "Bezahlt",  "Duplikat",      "Storniert", "Stornovermerk"};
const std::array<AnsiString, 12> PaymentKinds = {
    "-", "Überweisung"_a, "Bankeinzug", "Bar", "keine Zahlung", "storniert", "Gutschrift", "Vorkasse/Einzug",
    "Vorkasse/Überweisung"_a, "Nachnahme", "Bar/Kreditkarte", "Standardtext"};
// Runs parallel to PaymentKinds: index 9 is "Nachnahme" in both. Kinds 4 to 6 have an empty text,
// which holds their place.
const std::array<AnsiString, 12> PaymentTexts = {"Normales Zahlungsziel",
                                                 "Betrag Bitte überweisen."_a,
                                                 "Betrag wird per Lastschrift eingezogen.",
                                                 "Betrag bar bezahlt.",
                                                 "",
                                                 "",
                                                 "",
                                                 "Vorkasse/Betrag wird per Lastschrift eingezogen.",
                                                 "Vorkasse/Betrag Bitte überweisen."_a,
                                                 "Betrag wird per Nachnahme erhoben.",
                                                 "Betrag bar per Kreditkarte bezahlt.",
                                                 "Zahlbar sofort nach Erhalt."};
const std::array<AnsiString, 2> LetterFolders = {"ORDER_LETTERS\\", "ORDER_LETTERS_LAST\\"};
const std::array<AnsiString, 3> LinkKinds = {"", "linkfile://", "tempfile://"};
// Two halves of 18: the country name for the code at index i stands at i + 18, so "CH" at 8 leads
// to "SCHWEIZ" at 26. A new code needs an entry in both halves.
const std::array<AnsiString, 36> CountryCodes = {
    "DE", "DE-", "D", "D-", "AT", "AT-", "A-", "A", "CH", "CH-", "IT-", "IT", "I-", "I", "LU", "LU-", "LI", "LI-",
    "DEUTSCHLAND", "DEUTSCHLAND", "DEUTSCHLAND", "DEUTSCHLAND", "ÖSTERREICH"_a, "ÖSTERREICH"_a, "ÖSTERREICH"_a,
    "ÖSTERREICH"_a, "SCHWEIZ", "SCHWEIZ", "ITALIEN", "ITALIEN", "ITALIEN", "ITALIEN", "LUXEMBURG", "LUXEMBURG",
    "LIECHTENSTEIN", "LIECHTENSTEIN"};

void TCustomExtraCalcProvider::Assign(TPersistent* source) {
  // A null source or one of another class fails the cast and is left to the inherited Assign.
  if (auto* provider = dynamic_cast<TCustomExtraCalcProvider*>(source)) {
    Text = provider->Text;
    return;
  }
  TPersistent::Assign(source);
}

Extended TFTolvanMathFunction::Evaluate(Extended) {
  // A descendant that does not override Evaluate compiles and fails only when it is called.
  throw EAbstractError("Abstrakter Fehler: " + ClassName() + ".Evaluate");
}

void RegisterExtensionBases() {
  RegisterClasses({TFTolvanMathFunction::StaticClass(), TCustomExtraCalcProvider::StaticClass()});
}

}  // namespace qz
