// Address texts in a data grid, the list of names (with salutations) built from them, and the date and
// address placeholders of editors.
#pragma once

#include "datagrid/DataGrid.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Menus.h"
#include "platform/gui/WinTypes.h"

#include <array>
#include <memory>
#include <vector>

namespace qz {

// One column of the address grid; the column's field name is Number as text.
struct TColProp {
  AnsiString Caption;
  TFontStyles Style;
  Integer Width = 0;
  std::shared_ptr<TStringList> Strings = std::make_shared<TStringList>();
  Integer Number = 0;
};

class TAdressExtraSetup : public TPersistent {
  QZ_CLASS(TAdressExtraSetup, TPersistent)

 public:
  void Clear();
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TColProp GetColumn(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
  std::vector<TColProp>& Columns() { return columns_; }
  // The five default columns when there are none.
  void EnsureDefaults();

  bool NamesOnly = false;
  TStringList NameColumns;
  // 0 the name as it stands, 1 surname first, 2 surname last.
  Byte NameOrder = 0;

 private:
  std::vector<TColProp> columns_;
};

// The process's setup, made on first call.
TAdressExtraSetup& AdressExtraSetup();

// The larger of size and size / (pixelsPerInch / 96), rounded down.
Integer ScaledFontSize(Integer size, Integer pixelsPerInch);

class TAdressDataGrid : public TObject {
  QZ_CLASS(TAdressDataGrid, TObject)

 public:
  // Works on grid, or on a grid of its own when that is nullptr.
  explicit TAdressDataGrid(TDataGrid* grid);
  ~TAdressDataGrid() override;
  // Fonts, titles and field names of the setup's columns; a given grid also gets the widths (then those of
  // the layout file), is stretched to its width and has its layout locked.
  void SetupColumns(const AnsiString& layoutFile);
  // CSV lines (or "@|@"-separated fields) into rows 1 and following; field i goes to column "i+1".
  void LoadText(const AnsiString& text);
  AnsiString GetCell(int col, int row) const { return grid_->GetCells(col, row); }
  int ColCount() const { return grid_->ColCount(); }
  int RowCount() const { return grid_->RowCount(); }
  TDataGrid* Grid() const { return grid_; }

 private:
  int colCount_ = 0;
  TDataGrid* grid_;
  bool given_;
};

// The grid's column widths saved to or (when the file exists) loaded from a file of FieldName=Width lines;
// its folder is made. An empty file name does nothing; every failure is swallowed.
void LoadSaveColumnWidths(TDataGrid* grid, const AnsiString& fileName, bool save);

// The lower-cased title contains one of the name keywords.
bool IsNameColumn(const AnsiString& title);
bool ContainsSalutation(const AnsiString& name, const TStrings& salutations);
// With NameOrder 1 or 2: a name particle ("van der", "Dr." ...) and the surname; else the name.
AnsiString SalutationName(const AnsiString& name);
// Clears list; builds one entry per name of the address text (with each salutation unless NamesOnly).
// Without a list: true as soon as there would be an entry. False without salutations.
bool BuildNameList(const AnsiString& addressText, TStrings* list, const TStrings* salutations);

// The names beyond the menu's first ten, offered in a chooser that inserts the chosen one into the edit
// control for which the menu opened.
class TManySalutations : public TObject {
  QZ_CLASS(TManySalutations, TObject)

 public:
  // Empties the names; the target is the menu's popup component when that is a windowed control.
  void Prepare(TPopupMenu* menu);
  void Add(const AnsiString& name) { names_.Add(name); }
  const TStringList& Names() const { return names_; }
  HWND Target() const { return target_; }
  // The click handler of "Mehr Namen..": the chooser at the remembered cursor position; the chosen name
  // replaces the target's selection.
  void ShowChooser(TObject* Sender);

 private:
  TStringList names_;
  HWND target_ = nullptr;
  TPoint cursor_;
};

// The process's object, from InitAdressTools to DoneAdressTools.
TManySalutations* ManySalutations();

// The names of the address text as menu items (tag 10, enabled unless the popup component is read-only):
// ten at the top level, the rest in the chooser (with a target window) or as sub-items of "Mehr Namen.."
// (at most up to the name with index 51); a default caption adds a first, default item.
void AddNameMenuItems(TPopupMenu* menu, const AnsiString& addressText, const TStrings* salutations,
                      const AnsiString& defaultCaption, const TNotifyEvent& onClick);

// Dates; 0 means today for the placeholders.
Word YearOf(TDateTime date);
Word MonthOf(TDateTime date);
// Whole months carried into the year, the day clamped to the month, the fraction as 30-day months, the
// time kept. EConvertError past the date range.
TDateTime IncMonths(Extended months, TDateTime date);
TDateTime DateOrToday(TDateTime date);

struct TSubHolder {
  AnsiString Field;
  AnsiString Placeholder;
};
extern const std::array<TSubHolder, 11> AdressPlaceholders;
extern const std::array<TSubHolder, 9> DeliveryPlaceholders;
struct TDateHolder {
  AnsiString Caption;
  AnsiString Placeholder;
  AnsiString (*Text)(TDateTime date);
};
extern const std::array<TDateHolder, 11> DatePlaceholders;

using TBuildNameListProc = bool (*)(const AnsiString& addressText, TStrings* list, const TStrings* salutations);
extern TBuildNameListProc BuildNameListProc;
using TAddNameMenuItemsProc = void (*)(TPopupMenu* menu, const AnsiString& addressText, const TStrings* salutations,
                                       const AnsiString& defaultCaption, const TNotifyEvent& onClick);
extern TAddNameMenuItemsProc AddNameMenuItemsProc;
// Sets the two routine variables, makes the TManySalutations object and registers "CF_ADRESSDATAGRIDDATA";
// shutdown clears the variables and frees the object and the setup.
void InitAdressTools();
void DoneAdressTools();

}  // namespace qz
