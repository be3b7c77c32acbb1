/*
 * Supplies the fixed texts, code tables and default accounts that the program looks up, mostly by
 * position. Several tables are parallel or hold related entries at a fixed distance, so inserting
 * or reordering entries shifts their meaning. The larger lists are built on first use and then
 * shared by reference. A few globals are changeable and get their working values from
 * InitBusinessDeclarations, which must run before they are read; DoneBusinessDeclarations frees
 * the one heap object among them.
 */
#include "foundation/UBusinessDeclarations.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

// Strips only the space character at both ends, so tabs and line breaks stay: "  A b " gives "A
// b". A text of blanks comes back empty.
AnsiString TrimBlanks(AnsiString text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Not const: the last slot stays empty until InitBusinessDeclarations puts "MULTI" into it.
std::array<AnsiString, 13> DocumentKinds = {
    "RECHNUNG",    "ANGEBOT",     "BESTELLUNG",  "BRIEF",       "GUTSCHRIFT",  "LIEFERSCHEIN", "AUFTRAGSBESTÄTIGUNG"_a,
    "FREIER TYP1", "FREIER TYP2", "FREIER TYP3", "FREIER TYP4", "FREIER TYP5", ""};

// Names count from 1 while the index counts from 0: fields[0] is "INFO1" and fields[9] is
// "INFO10".
TInfoFields DefaultInfoFields() {
  TInfoFields fields;
  for (int i = 0; i < 10; ++i) fields[i] = "INFO" + IntToStr(i + 1);
  return fields;
}

TUserFieldsOrder UserFieldsOrder;

// Index 0 is Sunday, so a day number that starts at 1 needs 1 subtracted.
const std::array<AnsiString, 7> EnglishDayNames = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                    "THURSDAY", "FRIDAY", "SATURDAY"};
const std::array<AnsiString, 12> EnglishMonthNames = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                                      "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Runs parallel to ExportExtensions: index 2 is "TEXT" here and "txt" there.
const std::array<AnsiString, 3> ExportKinds = {"HTML", "PDF", "TEXT"};
const std::array<AnsiString, 3> ExportExtensions = {"html", "pdf", "txt"};
const std::array<AnsiString, 3> SuggestionModes = {"Nein", "Vorschlag", "Auto"};
// The first three layouts begin with the company, the last three end with it; within each group
// they differ in where [Enter] falls. The double blanks in the second are part of the text.
const std::array<AnsiString, 6> AddressLayouts = {"Firma [Enter] Anrede1 Anrede2 [Enter] Vorname Nachname",
                                                  "Firma [Enter] Anrede1 [Enter] Anrede2  Vorname  Nachname",
                                                  "Firma [Enter] Anrede1 Anrede2 Vorname Nachname [Enter]",
                                                  "Anrede1 Anrede2 [Enter] Vorname Nachname [Enter] Firma",
                                                  "Anrede1 [Enter] Anrede2 Vorname Nachname [Enter] Firma",
                                                  "Anrede1 Anrede2 Vorname Nachname [Enter] Firma"};
// Captions fill indexes 0 to 9 and values 10 to 19, so a caption and its value lie ten apart:
// "3Caption" is at 2, "Wert3" at 12. The last two entries stand outside this pairing.
const std::array<AnsiString, 22> CaptionValueKeys = {
    "1Caption", "2Caption", "3Caption", "4Caption", "5Caption", "6Caption", "7Caption", "8Caption",
    "9Caption", "10Caption", "Wert1",   "Wert2",    "Wert3",    "Wert4",    "Wert5",    "Wert6",
    "Wert7",    "Wert8",    "Wert9",    "Wert10",   "MEMO",     "not here!"};
const std::array<AnsiString, 5> FreeFieldNames = {"Freifeld1", "Freifeld2", "Freifeld3", "Freifeld4", "Freifeld5"};
// Holds empty strings until InitBusinessDeclarations copies FreeFieldNames into it; unlike the
// original it can be changed.
std::array<AnsiString, 5> FreeFieldNamesCopy;
const std::array<AnsiString, 5> WorkerNames = {"Worker1", "Worker2", "Worker3", "Worker4", "Worker5"};

// Null before InitBusinessDeclarations and again after DoneBusinessDeclarations.
TQZHelperSetup* QZHelperSetup = nullptr;

namespace {

// Entity names of the characters 161 to 255.
const char* const LatinEntities[] = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",   "laquo",
    "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",
    "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute",
    "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",
    "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute",
    "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash",
    "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Gives both HTML spellings of a character. The last field is 0 for the German umlauts and ß and 1
// for the others: 228 with "auml" becomes "&auml;", "&#228;" and 0.
TCodingTableEntry Coding(Integer code, const AnsiString& name) {
  bool german = code == 196 || code == 214 || code == 220 || code == 223 || code == 228 || code == 246 || code == 252;
  return {code, "&" + name + ";", "&#" + IntToStr(code) + ";", german ? 0 : 1};
}

std::vector<TCodingTableEntry> MakeHtmlCodingTable() {
  // The blank is listed under its own code 32 but spelled as the no-break space, whose code is
  // 160.
  std::vector<TCodingTableEntry> table{{32, "&nbsp;", "&#160;", 0}};
  for (Integer code = 161; code <= 255; ++code) {
    // LatinEntities starts at code 161 and has 95 names, one per code up to 255: 196 - 161 is 35,
    // the place of "Auml".
    table.push_back(Coding(code, LatinEntities[code - 161]));
    // Codes 175 and 208 get a second entry with another name. It follows the usual one, so a
    // search by code from the front meets "macr" and "ETH" first, while a search by name finds
    // either. The table thus has 98 entries.
    if (code == 175) table.push_back(Coding(code, "hibar"));
    if (code == 208) table.push_back(Coding(code, "Dstrok"));
  }
  return table;
}

// Puts the same account into all three slots. The number is cut to a Word, so it must lie between
// 0 and 65535.
TKontoStack Konto(Integer number, const AnsiString& shortName, const AnsiString& longName, const AnsiString& account) {
  TKontoStack k;
  k.Number = static_cast<Word>(number);
  k.ShortName = shortName;
  k.LongName = longName;
  k.Accounts = {account, account, account};
  return k;
}

std::vector<TKontoStack> MakeMoneyAccounts() {
  // The numbers have gaps, so a position is not the account number: position 5 has number 6, and
  // position 11 has 20.
  const int numbers[25] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
  std::vector<TKontoStack> list;
  for (int pos = 1; pos <= 25; ++pos) {
    AnsiString name = "Geld-Konto " + IntToStr(pos);
    // Only the short name differs at positions 4 and 5; the long name keeps the regular pattern.
    AnsiString shortName = pos == 4 ? "Vordef. Bar 4" : pos == 5 ? "Vordef. Gutschrift 5" : name;
    // Position 4 gets "1000", the other positions up to 9 get "1200", and from 10 on the account
    // is left empty.
    AnsiString account = pos >= 10 ? "" : pos == 4 ? "1000" : "1200";
    list.push_back(Konto(numbers[pos - 1], shortName, name, account));
  }
  return list;
}

}  // namespace

// Built on the first call, so it does not depend on the order in which globals are initialised;
// the reference stays valid until program exit.
const std::vector<TCodingTableEntry>& HtmlCodingTable() {
  static const std::vector<TCodingTableEntry> table = MakeHtmlCodingTable();
  return table;
}

// A carriage return becomes the break and a line feed becomes nothing, so the pair CR LF yields
// one <br>. Code 149 is the bullet in Windows-1252, which has number 8226 in Unicode.
const std::array<TCodingTableEntry2, 3> HtmlSpecialCodings = {{{149, "&#8226;"}, {13, "<br>"}, {10, ""}}};

// Follows the Windows format numbers, which start at 1 with CF_TEXT: the name of format n is at n
// - 1, so CF_UNICODETEXT, 13, is at 12.
const std::array<AnsiString, 16> ClipboardFormatNames = {
    "CF_TEXT", "CF_BITMAP", "CF_METAFILEPICT", "CF_SYLK", "CF_DIF",  "CF_TIFF",         "CF_OEMTEXT", "CF_DIB",
    "CF_PALETTE", "CF_PENDATA", "CF_RIFF",     "CF_WAVE", "CF_UNICODETEXT", "CF_ENHMETAFILE", "CF_HDROP", "CF_LOCALE"};
// The TYMED values are bit flags, not indexes: after TYMED_NULL, entry i has the value 1 << (i -
// 1). TYMED_ISTREAM is at 3 and has the value 4.
const std::array<AnsiString, 8> StorageMediumNames = {"TYMED_NULL",     "TYMED_HGLOBAL", "TYMED_FILE",   "TYMED_ISTREAM",
                                                      "TYMED_ISTORAGE", "TYMED_GDI",     "TYMED_MFPICT", "TYMED_ENHMF"};
const std::array<AnsiString, 6> LinkPrefixes = {"file://", "mailto:", "@", "www.", "http:", "https:"};
const std::array<AnsiString, 2> LinkTags = {"[SERVER]", "[INTERN]"};
const std::array<AnsiString, 2> AddressListActions = {"nach PLZ-Ort einfügen"_a, "Alle entfernen"};
// A higher index does not mean more rights throughout: the last level limits the orders to the
// user's own, which the one before it does not.
const std::array<AnsiString, 5> PermissionLevels = {
    "keine Adressbearbeitung, leere Auftragsdatenbank, keine Artikeldatenbank",
    "Adressen bearbeiten/hinzufügen,  leere Auftragsdatenbank, keine Artikeldatenbank"_a,
    "Adressen bearbeiten/hinzufügen, Auftragsdatenbank, keine Artikeldatenbank"_a,
    "Adressen bearbeiten/hinzufügen, Auftragsdatenbank, Artikel nur lesen"_a,
    "Adressen bearbeiten/hinzufügen, nur eigene Aufträge, Artikel nur lesen"_a};
const std::array<AnsiString, 5> PermissionStages = {
    "Stufe1, leere Aufträge, nur Aufträge anlegen, keine Artikel"_a, "Stufe2, leere Aufträge/Adressen, keine Artikel"_a,
    "Stufe3, alle Aufträge/Adressen, keine Artikel"_a, "Stufe4, alle Aufträge/Adressen,  Artikel"_a,
    "Stufe5, Adressen, eigene Aufträge, Artikel"_a};

TPartsDataDrawingSetup PartsDataDrawingSetup;

// Entry 0 is blank in both fields, so the named blocks start at index 1.
const std::array<TTextBlockID, 4> TextBlockIDs = {{{"", ""},
                                                   {"Aufträge"_a, "A59C84DF-AFBE-4A37-A0CF-DE168A9EAD01"},
                                                   {"Nachrichten", "E480607A-2AEF-4435-B2DC-1936503B6602"},
                                                   {"Auftrag: Artikel-Langtexte", "8F74865E-96D7-4358-8717-2CAEBACD3DD0"}}};

// The first seven entries are the characters and the next seven their RTF escapes in the same
// order, so the escape of entry i is at i + 7: "ä" is at 1 and "\'e4" at 8. The hex digits are the
// Windows-1252 code.
const std::array<AnsiString, 14> RtfUmlauts = {"Ä"_a,   "ä"_a,   "Ö"_a,   "ö"_a,   "Ü"_a,   "ü"_a,   "ß"_a,
                                               "\\'c4", "\\'e4", "\\'d6", "\\'f6", "\\'dc", "\\'fc", "\\'df"};

// The first three entries match TaxKindsFixed index for index; only the variable choice is added,
// so it has to stay last.
const std::array<AnsiString, 4> TaxKinds = {"Volle Steuer", "Halbe Steuer", "Keine Steuer", "Variable Eingabe"};
const std::array<AnsiString, 3> TaxKindsFixed = {"Volle Steuer", "Halbe Steuer", "Keine Steuer"};
const std::array<AnsiString, 3> MoneyMovementKinds = {"Geld-Bewegung", "Einnahme", "Ausgabe"};

// The last number is 2 in the rows that fill only the third account, and also in the two revenue
// rows for 13b-EU and tax-free sales, which repeat one account three times. It is 0 in the others.
const std::array<TDefKonto, 21> DefaultAccounts = {{
    {"Wareneinkauf", {"3400", "3300", "3582"}, 0},
    {"Innergemeinschaftlich", {"", "", "3435"}, 2},
    {"Ohne Steuer", {"", "", "3600"}, 2},
    {"13b", {"", "", "3436"}, 2},
    {"Telefon Porto..", {"4920", "4920", "4920"}, 0},
    {"Reparaturen", {"4800", "4800", "4800"}, 0},
    {"Reisekosten", {"4670", "4670", "4670"}, 0},
    {"Werbekosten", {"4600", "4600", "4600"}, 0},
    {"KFZ-Kosten", {"4530", "4530", "4530"}, 0},
    {"Versicherungbeiträge"_a, {"4360", "4360", "4360"}, 0},
    {"Raumkosten", {"4280", "4280", "4280"}, 0},
    {"Personalkosten", {"4185", "4185", "4185"}, 0},
    {"Beratungskosten", {"4950", "4950", "4950"}, 0},
    {"Verschiedene Kosten", {"4909", "4909", "4909"}, 0},
    {"Umsatzsteuer", {"", "", "1570"}, 2},
    {"Zinsaufwand", {"", "", "2100"}, 2},
    {"zinsähnl. Aufwendungen"_a, {"", "", "2140"}, 2},
    {"Erlöse steuerpflichtig"_a, {"8400", "8300", "8100"}, 0},
    {"Erlöse 13b-EU"_a, {"8337", "8337", "8337"}, 2},
    {"Erlöse steuerfrei"_a, {"8100", "8100", "8100"}, 2},
    {"Zinserträge"_a, {"", "", "2650"}, 2},
}};

const std::vector<TKontoStack>& MoneyAccounts() {
  static const std::vector<TKontoStack> list = MakeMoneyAccounts();
  return list;
}

const std::vector<TKontoStack>& RevenueAccounts() {
  static const std::vector<TKontoStack> list = [] {
    std::vector<TKontoStack> l;
    // Numbers run from 100 to 149. Money accounts end at 40 and expense accounts start at 200, so
    // a number alone tells which of the three lists it belongs to.
    for (int i = 1; i <= 50; ++i) l.push_back(Konto(99 + i, "Erlöse "_a + IntToStr(i), "Erlöse "_a + IntToStr(i), ""));
    return l;
  }();
  return list;
}

const std::vector<TKontoStack>& ExpenseAccounts() {
  static const std::vector<TKontoStack> list = [] {
    std::vector<TKontoStack> l;
    // Gives the numbers 200 to 299, with "Ausgabe 1" at 200; the accounts start out empty.
    for (int i = 1; i <= 100; ++i)
      l.push_back(Konto(199 + i, "Ausgabe " + IntToStr(i), "Ausgabe-Konto " + IntToStr(i), ""));
    return l;
  }();
  return list;
}

const std::array<AnsiString, 3> LetterCases = {"Ignorieren", "Großschreibung"_a, "Kleinschreibung"};
const std::array<AnsiString, 3> PurchasePriceModes = {
    "Normal, mittlerer Einkaufspreis wird nur bei Einkauf neu berechnet",
    "Einkaufspreise manuell änderbar, mittlerer EK wird bei Einkauf aber neu berechnet"_a,
    "Einkaufspreise manuell änderbar, mittlerer EK wird bei Einkauf NICHT neu berechnet"_a};
const std::array<AnsiString, 4> ColumnWidthModes = {"Volle Breite", "Einrücken"_a, "Breite Bezeichnung 1", "Optimal"};
const std::array<AnsiString, 6> FieldSources = {"Adressauswahl", "2. Auftragskopf", "Internes Feld",
                                                "Referenz",      "Oberer Text",     "Artikel"};
const std::array<AnsiString, 4> AddressNameForms = {"Firma", "Namen", "Firma und Namen", "Namen und Firma"};
const std::array<AnsiString, 3> OpeningModes = {"Manuell", "Automatisch", "Öffnen"_a};
const std::array<AnsiString, 3> ArticleNameFields = {"Bezeichnung1", "Bezeichnung2", "Bestellnummer"};
const std::array<AnsiString, 3> DateQueryModes = {"Nachfragen", "Auf Heute", "Keine Abfrage"};
// The empty texts at 4 and 6 hold their places, so that "Einzahlung" stays at 5 and "Konto" at 7.
const std::array<AnsiString, 8> BookingKinds = {"Eingang", "Ausgang", "storniert", "umgebucht",
                                                "",        "Einzahlung", "",      "Konto"};
const std::array<AnsiString, 3> PriceCalculationModes = {"Aus", "VK/Fak berech.", "EK berechnen"};
// PictureClasses, PictureFilters and PictureExtensions share one index, with 0 blank in all three.
// A filter may list several endings divided by "|", while the extension is a single one: index 2
// has ".JPG|.JPEG" and ".JPG".
const std::array<AnsiString, 5> PictureClasses = {"", "TBitmap", "TJPEGImage", "TMetaFile", "TIcon"};
const std::array<AnsiString, 5> PictureFilters = {"", ".BMP", ".JPG|.JPEG", ".WMF|.EMF", ".ICO"};
const std::array<AnsiString, 5> PictureExtensions = {"", ".BMP", ".JPG", ".WMF", ".ICO"};

// Can be called again: it overwrites the changeable globals with their defaults, discarding any
// changes made since.
void InitBusinessDeclarations() {
  DocumentKinds[12] = "MULTI";
  TUserFieldsOrder& o = UserFieldsOrder;
  o.Names = DefaultInfoFields();
  o.SecondNames = {};
  for (int i = 0; i < 10; ++i) {
    // Only the first five of the ten fields start out visible.
    o.Visible[i] = i < 5;
    o.Flags[i] = false;
    o.Positions[i] = {0, 0};
    o.Numbers[i] = -1;
  }
  for (auto& row : o.Matrix) row.fill(true);
  FreeFieldNamesCopy = FreeFieldNames;
  PartsDataDrawingSetup = {false, 0x00FFC8, 0x808468, " 2.W.", " 2.W.", 0};
  // Frees the helper of an earlier call, which the assignment below would otherwise leak; on the
  // first call the pointer is null and nothing happens.
  DoneBusinessDeclarations();
  QZHelperSetup = new TQZHelperSetup;
}

void DoneBusinessDeclarations() {
  if (QZHelperSetup) QZHelperSetup->Free();
  // Lets a second call, or a later InitBusinessDeclarations, find null instead of the freed
  // object.
  QZHelperSetup = nullptr;
}

}  // namespace qz
