/*
 * Keeps the working data of the autocorrect facility in one shared object behind Tables() and
 * hands out references and pointers into it. InitAutoCorrect must run first: it sets the built-in
 * rules, reads the active keyboard layout into a key grid with neighbour sets, and derives further
 * rules from that grid. Token handlers read formatting marks from a text and write the result into
 * the style of an entry, which is created on demand. Nothing locks the shared object, so start-up
 * and shutdown must not overlap with readers on other threads.
 */
#include "foundation/ui/UAutoCorrect.h"

#include "foundation/FastSearch.h"
#include "foundation/Ustrutils.h"
#include "platform/gui/KeyboardLayout.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Must stay above UserFiles, which appends this text during static initialisation; objects in one
// source file are initialised in order of definition.
const AnsiString CompareHint =
    "Sie können das Format der Einträge auch mit dem Inhalt der Datei installeddefault.txt vergleichen."_a;

struct TAutoCorrectTables {
  std::vector<TReplaceTableItem> rules;
  std::array<AnsiString, 256> upper;
  std::array<AnsiString, 256> lower;
  // Three shift levels of four rows of up to 15 characters.
  char keys[3][4][15] = {};
  std::array<std::vector<bool>, 48> neighbours;
  TOwned<TEntryCacheItem> defaultItem;
  TOwned<TList> list;
};

// The function-local static is built on the first call, so access does not depend on the
// initialisation order of other source files.
TAutoCorrectTables& Tables() {
  static TAutoCorrectTables t;
  return t;
}

constexpr int RowLength[4] = {13, 12, 12, 11};
// Running sums of RowLength: 0, 13, 13+12=25, 25+12=37. The last row ends at 37+11=48, the size of
// the neighbours array, so these numbers change together.
constexpr int RowStart[4] = {0, 13, 25, 37};

// Row (0..3) and 1-based position of a scan code, or false.
bool PlaceOfScanCode(UINT scan, int& row, int& pos) {
  // Codes run from left to right within a row, so a subtraction gives the position: 30 becomes row
  // 2, position 1. Keys numbered out of sequence get their own branches. Row 3 subtracts 42, so
  // that 44 lands on position 2 and leaves position 1 for code 86.
  if (scan >= 1 && scan <= 13) row = 0, pos = static_cast<int>(scan);
  else if (scan == 41) row = 0, pos = 1;
  else if (scan >= 16 && scan <= 27) row = 1, pos = static_cast<int>(scan) - 15;
  else if (scan >= 30 && scan <= 40) row = 2, pos = static_cast<int>(scan) - 29;
  else if (scan == 43) row = 2, pos = 12;
  else if (scan >= 44 && scan <= 53) row = 3, pos = static_cast<int>(scan) - 42;
  else if (scan == 86) row = 3, pos = 1;
  else return false;
  return true;
}

// The unshifted key at a 1-based position of a row, blank outside the row.
char KeyAt(int row, int pos) {
  if (pos < 1 || pos > RowLength[row]) return ' ';
  return Tables().keys[0][row][pos - 1];
}

void BuildKeyboardModel() {
  TAutoCorrectTables& t = Tables();
  for (auto& level : t.keys)
    for (auto& row : level) std::fill(std::begin(row), std::end(row), ' ');
  HKL layout = GetKeyboardLayout(0);
  // Starting above the space character keeps a blank free to mean that a place has no key.
  for (int c = 33; c <= 254; ++c) {
    short scan = VkKeyScanEx(static_cast<char>(c), layout);
    if (scan == -1) continue;
    // The high byte holds the shift state: 0 is unshifted, 1 is Shift, 6 is Ctrl+Alt (AltGr);
    // other combinations are dropped. On a German layout '@' gives 0x0651, so level 2 and virtual
    // key 0x51, whose scan code 16 is row 1, position 1.
    int shift = (scan >> 8) & 0xFF;
    int level = shift == 0 ? 0 : shift == 1 ? 1 : shift == 6 ? 2 : -1;
    int row = 0, pos = 0;
    if (level < 0 || !PlaceOfScanCode(MapVirtualKeyEx(scan & 0xFF, MAPVK_VK_TO_VSC, layout), row, pos)) continue;
    char& place = t.keys[level][row][pos - 1];
    // The first character to claim a place keeps it, so the lowest character code wins when
    // several map to the same key and level.
    if (place == ' ') place = static_cast<char>(c);
  }
  // Neighbours per row: (row offset, position offset, smallest k) of the keys around position k.
  struct TNear {
    int Row, Offset, From;
  };
  // Rows are staggered, hence the different offsets per row. For row 1, k = 1 (Q on a German
  // layout) the entries reach row 0 positions 2 and 3 ('1', '2'), row 1 position 2 ('w') and row 2
  // position 1 ('a'); the two entries with From 2 are skipped. Row offsets never lead outside rows
  // 0 to 3.
  static const std::vector<TNear> near[4] = {
      {{0, -1, 1}, {0, 1, 1}, {1, -1, 2}, {1, -2, 3}},
      {{-1, 1, 1}, {-1, 2, 1}, {0, -1, 2}, {0, 1, 1}, {1, -1, 2}, {1, 0, 1}},
      {{-1, 0, 1}, {-1, 1, 1}, {0, -1, 2}, {0, 1, 1}, {1, 0, 2}, {1, 1, 1}},
      {{-1, -1, 2}, {-1, 0, 1}, {0, -1, 2}, {0, 1, 1}},
  };
  for (int row = 0; row < 4; ++row)
    for (int k = 1; k <= RowLength[row]; ++k) {
      // This index equals the key's index in KeyboardLayoutString, which is what lets
      // AreKeyboardNeighbours go from a character to its set.
      std::vector<bool>& set = t.neighbours[RowStart[row] + k - 1];
      set.assign(256, false);
      for (const TNear& n : near[row]) {
        char c = k >= n.From ? KeyAt(row + n.Row, k + n.Offset) : ' ';
        if (c != ' ') set[static_cast<Byte>(c)] = true;
      }
    }
}

// Tests each ordered pair of letters, so a rule for a to b and one for b to a are separate
// entries. The keyboard model must already be built, otherwise no pair counts as neighbours.
void AddNeighbourRules() {
  const AnsiString letters = "abcdefghijklmnopqrstuvwxyzöüäß"_a;
  for (char a : letters)
    for (char b : letters)
      if (AreKeyboardNeighbours(a, b)) Tables().rules.push_back({AnsiString(1, a), AnsiString(1, b), 2, 0, "", 1});
}

// The text between the token's opening and closing texts, trimmed.
AnsiString TrimmedValue(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input) {
  return Trim(TokenValue(token, entry, input));
}

// Accepts names with or without the "cl" prefix: "red" is looked up as "clred". On false the
// callers leave the style's colour as it was.
bool ColorOfName(AnsiString name, TColor& color) {
  if (!name.empty() && !AnsiStartsText("cl", name)) name = "cl" + name;
  return IdentToColor(name, color);
}

}  // namespace

const std::array<TUserFile, 2> UserFiles = {{
    {"eigenes wörterbuch standard.txt"_a,
     "\"Falsch\",\"Richtig\"\r\nBeispiel:\r\n\"angbot\",\"Angebot\"\r\n"
     "Das Programm sucht nicht nur nach dem falschen Wort,\r\n"
     "sondern versucht bei Tippfehlern das richtige Wort zu \"erraten\".\r\n"
     "Das wird nicht immer perfekt funktionieren.\r\n" +
         CompareHint,
     0},
    {"eigenes wörterbuch popup.txt"_a,
     "\":Anzeige:\",\"Ersatz\"\r\nBeispiel:\r\n\":my:\",\"µ\"\r\n"_a
     "Beachten Sie die beiden : : Zeichen\r\nEin Eintrag muss in : : eingeschlossen sein.\r\n"
     "Diese Einträge werden als \"Sonderzeichenauswahl\" angezeigt.\r\n"_a +
         CompareHint,
     0},
}};

// Refers to the live vector: references to single rules become invalid once start-up or shutdown
// runs again.
const std::vector<TReplaceTableItem>& ReplaceTable() { return Tables().rules; }

const std::array<AnsiString, 4> Umlauts = {"Ä"_a, "Ö"_a, "Ü"_a, "ß"_a};
// Matched to Umlauts by index, so both arrays must keep the same order.
const std::array<AnsiString, 4> UmlautTransliterations = {"AE", "OE", "UE", "SS"};

// Index with the unsigned byte value; a plain char may be negative for umlauts and needs a cast to
// Byte first.
const std::array<AnsiString, 256>& UpperCaseTable() { return Tables().upper; }
const std::array<AnsiString, 256>& LowerCaseTable() { return Tables().lower; }

AnsiString KeyboardLayoutString() {
  AnsiString s;
  for (int row = 0; row < 4; ++row) s.append(Tables().keys[0][row], static_cast<std::size_t>(RowLength[row]));
  return s;
}

bool AreKeyboardNeighbours(char a, char b) {
  AnsiString layout = KeyboardLayoutString();
  std::size_t pa = layout.find(a);
  if (a == ' ' || pa == AnsiString::npos || layout.find(b) == AnsiString::npos) return false;
  // Stays empty until the keyboard model is built, which the check below turns into false instead
  // of an out-of-range access.
  const std::vector<bool>& set = Tables().neighbours[pa];
  return !set.empty() && set[static_cast<Byte>(b)];
}

// ---- styles, entries, cache items ----------------------------------------------------------------------

template <class V>
void TAutoCorrectStyle::Change(V& field, const V& value) {
  // Setting the current value again does not count as a change: SetSize(0) on a new style leaves
  // Default() true. Once cleared, the flag is not set again, even if the old value returns.
  if (field == value) return;
  field = value;
  default_ = false;
}

void TAutoCorrectStyle::SetName(const AnsiString& value) {
  if (value != name_) name_ = value;
}
void TAutoCorrectStyle::SetColor(TColor value) { Change(color_, value); }
void TAutoCorrectStyle::SetSize(Integer value) { Change(size_, value); }
void TAutoCorrectStyle::SetBackColor(TColor value) { Change(backColor_, value); }
void TAutoCorrectStyle::SetBold(bool value) { Change(bold_, value); }

TAutoCorrectStyle* TAutoCorrectEntry::GetStyle() {
  // The name is taken once, so later edits to Word or Replacement do not rename the style. The
  // entry keeps ownership of the returned pointer.
  if (!style_) style_.reset(new TAutoCorrectStyle(Replacement.empty() ? Word : Replacement));
  return style_.get();
}

// The entry must not be null. Both case flags are snapshots and do not follow later edits. Members
// initialise in declaration order, so wordUpper_ is ready for the next line while entry_ is not,
// which is why the parameter is used. A word with upper case skips GetStyle and creates no style.
TEntryCacheItem::TEntryCacheItem(bool ownsEntry, Byte kind, TAutoCorrectEntry* entry)
    : ownsEntry_(ownsEntry),
      wordUpper_(HasUpperCase(entry->Word)),
      wordOrStyleUpper_(wordUpper_ || HasUpperCase(entry->GetStyle()->Name())),
      entry_(entry),
      kind_(kind) {}

TEntryCacheItem::~TEntryCacheItem() {
  if (ownsEntry_) entry_->Free();
}

// ---- tokens --------------------------------------------------------------------------------------------

const std::array<TStyleToken, 10> StyleTokens = {{
    {"<b", ">", &TokenBold},
    {"<FONT size=\"", "\">", &TokenSize},
    {"<FONT color=\"", "\">", &TokenColor},
    {"<FONT bgcolor=\"", "\">", &TokenBackColor},
    {"<size", ">", &TokenSize},
    {"<color", ">", &TokenColor},
    {"<bgcolor", ">", &TokenBackColor},
    {"<s", ">", &TokenSize},
    {"<c", ">", &TokenColor},
    {"<bc", ">", &TokenBackColor},
}};

AnsiString TokenBold(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input) {
  // Looks for the joined mark "<b>" rather than a value between two texts; the test against 0
  // covers both "not found" (0) and "empty input" (-1).
  if (PosText(input, token.Open + token.Close) > 0) entry.GetStyle()->SetBold(true);
  return "";
}

AnsiString TokenValue(const TStyleToken& token, TAutoCorrectEntry&, const AnsiString& input) {
  return TextBetween(input, token.Open, token.Close);
}

AnsiString TokenSize(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input) {
  AnsiString value = TrimmedValue(token, entry, input);
  // Text that is not a number sets size 0, while an unknown colour name in the colour handlers
  // leaves the style untouched.
  entry.GetStyle()->SetSize(StrToIntDef(value, 0));
  return value;
}

AnsiString TokenColor(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input) {
  AnsiString value = TrimmedValue(token, entry, input);
  TColor color = clNone;
  if (ColorOfName(value, color)) entry.GetStyle()->SetColor(color);
  return value;
}

AnsiString TokenBackColor(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input) {
  AnsiString value = TrimmedValue(token, entry, input);
  TColor color = clNone;
  if (ColorOfName(value, color)) entry.GetStyle()->SetBackColor(color);
  return value;
}

// ---- names ---------------------------------------------------------------------------------------------

const std::array<AnsiString, 7> EntryKindNames = {"hyphen(s) to dash", "TWo INitial CApitals", "curl quote key",
                                                  "fraction character", "custom entry", "direct file", "popup"};
const std::array<AnsiString, 2> EntryListHeadings = {"Installiert:", "Eigene:"};
const std::array<AnsiString, 2> EntrySuffixes = {"", " with formatting"};
// The codes from 186 up are layout-dependent keys; the names given here fit a German keyboard.
const std::array<TSpecialKey, 8> SpecialKeys = {{{32, "Leer"},
                                                 {191, "#"},
                                                 {192, "ö"_a},
                                                 {222, "ä"_a},
                                                 {186, "ü"_a},
                                                 {226, "<>|"},
                                                 {187, "+*"},
                                                 {219, "ß"_a}}};

Integer PosText(const AnsiString& text, const AnsiString& pattern) {
  if (text.empty() || pattern.empty()) return -1;
  return FastSearchText(pattern, text, false, true, 1);
}

// Characters without case do not count: "Abc" gives true, "abc1" gives false.
bool HasUpperCase(const AnsiString& text) { return AnsiLowerCase(text) != text; }

// ---- start-up ------------------------------------------------------------------------------------------

TEntryCacheItem* DefaultCacheItem() { return Tables().defaultItem.get(); }
// Null before InitAutoCorrect and after DoneAutoCorrect, as is the default cache item.
TList* AutoCorrectList() { return Tables().list.get(); }

void InitAutoCorrect() {
  TAutoCorrectTables& t = Tables();
  for (int c = 0; c < 256; ++c) t.upper[c] = AnsiUpperCase(AnsiString(1, static_cast<char>(c)));
  // Assignment replaces the whole table, so a repeated start-up does not pile up rules. Patterns
  // are not unique: "rt" stands for both "tr" and "t".
  t.rules = {
      {"i", "ie", 2, 0, "sng", 1},  {"e", "ei", 3, 0, "sn", 1},      {"l", "ll", 2, 0, "", 1},
      {"sh", "sch", 1, 0, "", 1},   {"fn", "fen", 1, 0, "", 0},      {"rf", "ref", 1, 0, "", 0},
      {"tz", "zt", 1, 0, "", 0},    {"rt", "tr", 1, 0, "", 0},       {"ll", "l", 1, 0, "e", 1},
      {"gl", "gel", 1, 0, "e", 0},  {"rt", "t", 1, 0, "", 0},        {"dr", "de", 2, 0, "", 0},
      {"t", "th", 1, 0, "", 0},     {"l", "ll", 1, 0, "", 1},        {"n", "ni", 1, 0, "us", 1},
      {"ie", "i", 2, 0, "bdcd", 1}, {"gn", "gen", 2, 0, "eisuoa", 1}, {"wrk", "werk", 1, 0, "", 0},
      {"ad", "and", 2, 0, "", 1},   {"te", "tle", 2, 0, "", 1},      {"tl", "tle", 2, 0, "", 1},
      {"tk", "tik", 2, 0, "", 1},   {"ir", "ier", 2, 0, "", 1},
  };
  // Must come before AddNeighbourRules, which queries this model, and that call must follow the
  // assignment above, which would discard its rules.
  BuildKeyboardModel();
  AddNeighbourRules();
  for (int c = 0; c < 256; ++c) t.lower[c] = AnsiLowerCase(AnsiString(1, static_cast<char>(c)));
  // Passing true makes the item own the new entry, so releasing the item in DoneAutoCorrect frees
  // the entry too.
  t.defaultItem.reset(new TEntryCacheItem(true, 5, new TAutoCorrectEntry("", "")));
  t.list.reset(new TList);
}

void DoneAutoCorrect() {
  TAutoCorrectTables& t = Tables();
  t.rules.clear();
  t.list.reset();
  t.defaultItem.reset();
  t.upper = {};
  t.lower = {};
}

}  // namespace qz
