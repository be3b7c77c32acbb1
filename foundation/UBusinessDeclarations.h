// Declaration tables of the business modules (document kinds, accounts, option lists, HTML coding)
// and the blank-trimming routine of the index fields.
#pragma once

#include "platform/classes/Objects.h"

#include <array>
#include <vector>

namespace qz {

// The text without leading and trailing blanks (character 32 only; tabs stay).
AnsiString TrimBlanks(AnsiString text);

// Tables filled by the start-up below.
extern std::array<AnsiString, 13> DocumentKinds;  // the last, "MULTI", set at start-up

using TInfoFields = std::array<AnsiString, 10>;
// A copy of the default user info field names "INFO1" .. "INFO10".
TInfoFields DefaultInfoFields();

struct TUserFieldsOrder {
  std::array<AnsiString, 10> Names;
  std::array<AnsiString, 10> SecondNames;
  std::array<bool, 10> Visible{};
  std::array<bool, 10> Flags{};
  std::array<std::array<Integer, 2>, 10> Positions{};
  std::array<std::array<bool, 10>, 14> Matrix{};
  std::array<Integer, 10> Numbers{};
};
extern TUserFieldsOrder UserFieldsOrder;

extern const std::array<AnsiString, 7> EnglishDayNames;
extern const std::array<AnsiString, 12> EnglishMonthNames;

extern const std::array<AnsiString, 3> ExportKinds;
extern const std::array<AnsiString, 3> ExportExtensions;
extern const std::array<AnsiString, 3> SuggestionModes;
extern const std::array<AnsiString, 6> AddressLayouts;
extern const std::array<AnsiString, 22> CaptionValueKeys;
extern const std::array<AnsiString, 5> FreeFieldNames;
extern std::array<AnsiString, 5> FreeFieldNamesCopy;  // copied at start-up
extern const std::array<AnsiString, 5> WorkerNames;

// A settings object of the helper routines, alive between start-up and shutdown.
class TQZHelperSetup : public TObject {
  QZ_CLASS(TQZHelperSetup, TObject)
};
extern TQZHelperSetup* QZHelperSetup;

struct TCodingTableEntry {
  Integer Code;
  AnsiString Named;
  AnsiString Numeric;
  Integer Flag;
};
// 98 entries: the blank, then 161..255 with "&hibar;" after 175 and "&Dstrok;" after 208.
const std::vector<TCodingTableEntry>& HtmlCodingTable();
struct TCodingTableEntry2 {
  Integer Code;
  AnsiString Text;
};
extern const std::array<TCodingTableEntry2, 3> HtmlSpecialCodings;

extern const std::array<AnsiString, 16> ClipboardFormatNames;
extern const std::array<AnsiString, 8> StorageMediumNames;
extern const std::array<AnsiString, 6> LinkPrefixes;
extern const std::array<AnsiString, 2> LinkTags;
extern const std::array<AnsiString, 2> AddressListActions;
extern const std::array<AnsiString, 5> PermissionLevels;
extern const std::array<AnsiString, 5> PermissionStages;

struct TPartsDataDrawingSetup {
  bool Enabled = false;
  Integer Color1 = 0;
  Integer Color2 = 0;
  AnsiString Text1;
  AnsiString Text2;
  Integer Number = 0;
};
extern TPartsDataDrawingSetup PartsDataDrawingSetup;

struct TTextBlockID {
  AnsiString Name;
  AnsiString ID;
};
extern const std::array<TTextBlockID, 4> TextBlockIDs;

extern const std::array<AnsiString, 14> RtfUmlauts;  // the seven characters, then their escapes

extern const std::array<AnsiString, 4> TaxKinds;
extern const std::array<AnsiString, 3> TaxKindsFixed;
extern const std::array<AnsiString, 3> MoneyMovementKinds;

using TStrSKR = std::array<AnsiString, 3>;  // account numbers with full, half and no tax
struct TDefKonto {
  AnsiString Name;
  TStrSKR Accounts;
  Byte TaxKind;
};
extern const std::array<TDefKonto, 21> DefaultAccounts;  // 17 expense accounts, then 4 revenue accounts

struct TKontoStack {
  Word Number = 0;
  AnsiString ShortName;
  Byte Kind = 0;
  AnsiString LongName;
  TStrSKR Accounts;
};
const std::vector<TKontoStack>& MoneyAccounts();    // 25
const std::vector<TKontoStack>& RevenueAccounts();  // 50
const std::vector<TKontoStack>& ExpenseAccounts();  // 100

extern const std::array<AnsiString, 3> LetterCases;
extern const std::array<AnsiString, 3> PurchasePriceModes;
extern const std::array<AnsiString, 4> ColumnWidthModes;
extern const std::array<AnsiString, 6> FieldSources;
extern const std::array<AnsiString, 4> AddressNameForms;
extern const std::array<AnsiString, 3> OpeningModes;
extern const std::array<AnsiString, 3> ArticleNameFields;
extern const std::array<AnsiString, 3> DateQueryModes;
extern const std::array<AnsiString, 8> BookingKinds;
extern const std::array<AnsiString, 3> PriceCalculationModes;
extern const std::array<AnsiString, 5> PictureClasses;
extern const std::array<AnsiString, 5> PictureFilters;
extern const std::array<AnsiString, 5> PictureExtensions;

// Fills the tables set at start-up and makes the settings object; shutdown frees it.
void InitBusinessDeclarations();
void DoneBusinessDeclarations();

}  // namespace qz
