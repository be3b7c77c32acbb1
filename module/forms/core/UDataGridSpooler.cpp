/*
 * Gives uniform access to the rows of a string grid and fills variables into their long texts.
 * GetLongText leaves the expansion to the grid's row data handler when there is one; otherwise
 * ReplaceLongTextVars applies the current TLongTextVarFunc. That object announces itself on
 * construction and withdraws on destruction, so it must live as long as texts are to be replaced.
 */
#include "module/forms/core/UDataGridSpooler.h"

#include "datagrid/_sgrids.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Does not own the object; its constructor and destructor maintain the pointer.
TLongTextVarFunc* TheLongTextVarFunc = nullptr;

}  // namespace

TGetDataGridData::TGetDataGridData(T_StringGrid* grid, Integer setting1, Integer setting2, Byte flag1, Byte flag2,
                                   const AnsiString&)
    : grid_(grid), flag1_(flag1), flag2_(flag2), setting1_(setting1), setting2_(setting2) {}

TGetDataGridData::TGetDataGridData(T_StringGrid* grid, Byte flag1, Byte flag2, int)
    : grid_(grid), flag1_(flag1), flag2_(flag2) {}

AnsiString TGetDataGridData::GetRowMarker(int row) const { return grid_->GetCells(0, row); }

AnsiString TGetDataGridData::GetCell(int column, int row, const AnsiString&) const { return grid_->GetCells(column, row); }

AnsiString TGetDataGridData::GetLongText(int row) const {
  const AnsiString text = grid_->GetCells(-2, row);
  if (!grid_->RowDataHandler) return ReplaceLongTextVars(text);
  AnsiString result;
  grid_->RowDataHandler->ExpandText(grid_->GetLongTextObject(row), row, result, text);
  return result;
}

int TGetDataGridData::GetRowFlag(int row) const {
  return grid_->RowDataHandler ? grid_->RowDataHandler->Value(grid_->GetLongTextObject(row), row) : 0;
}

TLongTextVarFunc::TLongTextVarFunc(TDataSet* dataSet, AnsiString nameField, AnsiString valueField)
    : dataSet_(dataSet), nameField_(std::move(nameField)), valueField_(std::move(valueField)) {
  TheLongTextVarFunc = this;
}

TLongTextVarFunc::~TLongTextVarFunc() {
  // Only the current object clears the pointer, so destroying an older one does not switch off its
  // successor.
  if (TheLongTextVarFunc == this) TheLongTextVarFunc = nullptr;
}

AnsiString TLongTextVarFunc::Replace(const AnsiString& text) const {
  AnsiString result = text;
  // Each record works on the result of those before it: with A = "{B}" followed by B = "x", "{A}"
  // becomes "x", but in the reverse order it stays "{B}". The loop moves the dataset and leaves it
  // at its end.
  for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
    AnsiString name = Trim(dataSet_->FieldByName(nameField_)->AsString());
    // Names may be stored with or without braces; "{NAME}" and "NAME" both search for "{NAME}".
    if (!name.empty() && name.front() == '{') name.erase(0, 1);
    if (!name.empty() && name.back() == '}') name.pop_back();
    result = StringReplace(result, "{" + Trim(name) + "}", dataSet_->FieldByName(valueField_)->AsString(), rfReplaceAll);
  }
  return result;
}

AnsiString ReplaceLongTextVars(const AnsiString& text) { return TheLongTextVarFunc ? TheLongTextVarFunc->Replace(text) : text; }

void RegisterDataGridSpoolerClasses() { RegisterClass(TGetDataGridData::StaticClass()); }

}  // namespace qz
