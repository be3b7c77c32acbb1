// The column-bound grid of order lines: every grid column is described by a TColumn found by its field
// name; the grid reads and writes its rows as DATADEF grid text. Not yet a control.
#pragma once

#include "datagrid/_sgrids.h"
#include "edits/IEditTypes.h"

#include "platform/classes/Collections.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/Grids.h"
#include "platform/rtl/Exceptions.h"

#include <string_view>
#include <vector>

namespace qz {

class TStream;
class TDataGrid;
class TColumn;

// A text that is no DATADEF text; the grid is left as it was.
QZ_DECLARE_EXCEPTION(EDataDefError, Exception);

class TColumnTitle : public TPersistent {
  QZ_CLASS(TColumnTitle, TPersistent)

 public:
  explicit TColumnTitle(TColumn* column) : column_(column) {}
  TColumn* Column() const { return column_; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& value) { caption_ = value; }
  TFont* Font() const { return font_.get(); }
  void Assign(TPersistent* source) override;

 private:
  TColumn* column_;
  AnsiString caption_;
  TOwned<TFont> font_{new TFont};
};

class TColumn : public TCollectionItem {
  QZ_CLASS(TColumn, TCollectionItem)

 public:
  explicit TColumn(TCollection* collection);

  const AnsiString& FieldName() const { return fieldName_; }
  // A blank name becomes "TColumn-" and the column's number; any other name is kept untrimmed.
  void SetFieldName(const AnsiString& value);
  // -1 marks a hidden column.
  int Width() const { return width_; }
  // 0 to 9 become 10; negative values stay.
  void SetWidth(int value);
  TColumnTitle* Title() { return &title_; }
  const TColumnTitle* Title() const { return &title_; }
  // The 0-based position in the grid's columns when the column was added.
  int Number() const { return number_; }

  // Editor settings; the grid stand-in only keeps them.
  bool LimitToList() const { return limitToList_; }
  void SetLimitToList(bool value) { limitToList_ = value; }
  bool CheckField() const { return checkField_; }
  void SetCheckField(bool value);
  Integer NumericDigits() const { return numericDigits_; }
  void SetNumericDigits(Integer value);
  TEditDataType_ NumericKind() const { return numericKind_; }
  void SetNumericKind(TEditDataType_ value);
  Integer NumericPrecision() const { return numericPrecision_; }
  void SetNumericPrecision(Integer value);
  bool ButtonExists() const { return buttonExists_; }
  void SetButtonExists(bool value);
  bool Intern() const { return intern_; }
  void SetIntern(bool value);
  bool Streaming() const { return streaming_; }
  void SetStreaming(bool value) { streaming_ = value; }
  TFont* Font() const { return font_.get(); }

  void Assign(TPersistent* source) override;

 protected:
  // The field name trimmed, or the class name when that leaves nothing.
  AnsiString GetDisplayName() override;

 private:
  friend class TDataGridColumns;
  AnsiString fieldName_;
  int width_ = 10;
  int number_ = 0;
  TColumnTitle title_{this};
  bool limitToList_ = true;
  bool checkField_ = false;
  Integer numericDigits_ = 2;
  TEditDataType_ numericKind_ = deCurrency;
  Integer numericPrecision_ = 2;
  bool buttonExists_ = true;
  bool intern_ = false;
  bool streaming_ = false;
  TOwned<TFont> font_{new TFont};
};

class TDataGridColumns : public TOwnedCollection {
  QZ_CLASS(TDataGridColumns, TOwnedCollection)

 public:
  explicit TDataGridColumns(TDataGrid* grid);
  TDataGrid* Grid() const { return grid_; }
  TColumn* Add() { return static_cast<TColumn*>(TCollection::Add()); }
  TColumn* GetItem(int index) const { return static_cast<TColumn*>(Items(index)); }
  // FieldName=Width lines ended by CR LF; errors are ignored.
  void SaveWidths(TStream& stream);
  // Reads FieldName=Width lines from position 0 inside the update bracket: column 0 and unknown names are
  // skipped, the first line of a name counts, a width that is no number gives 20, hidden columns stay
  // hidden with onlyVisible, widths below 10 become 10. Errors are ignored; the stream ends at position 0.
  void LoadWidths(TStream& stream, bool onlyVisible);

 protected:
  void Notify(TCollectionItem* item, TCollectionNotification action) override;

 private:
  TDataGrid* grid_;
};

class TDataGrid : public T_StringGrid {
  QZ_CLASS(TDataGrid, T_StringGrid)

 public:
  explicit TDataGrid(TComponent* owner);
  ~TDataGrid() override;
  // A grid without owner that is never shown; the caller frees it.
  static TDataGrid* CreateOffScreen();

  TDataGridColumns& Columns() { return *columns_; }
  const TDataGridColumns& Columns() const { return *columns_; }
  // Adds or frees columns at the end so that there is one column per grid column.
  void SetColCount(int value) override;

  // The first column whose field name equals the name upper-cased; -1 when none.
  int ColumnIndexByFieldName(std::string_view name) const;
  // The first character of the row's column-0 cell; empty for a blank or control character.
  AnsiString GetRowMarker(int row) const;
  bool IsMarkerDRow(int row) const;
  // "a", "t", "-" or byte 0x81.
  bool IsSpecialRow(int row) const;
  AnsiString GetArticleIDText(int row) const;
  // -1 when the "ID_Artikel" cell is no integer.
  int GetArticleID(int row) const;
  // The value of name in the row's "benutzer" cell of name=value lines; empty when missing.
  AnsiString GetUserValue(int row, std::string_view name) const;

  // Not counted: the first EndUpdate ends the bracket.
  void BeginUpdate() { updating_ = true; }
  void EndUpdate(bool resetCurrent) { updating_ = false; }
  bool IsUpdating() const { return updating_; }
  // Empties every data row and leaves one.
  void ClearRows();

  // The control's width in pixels and its options (the stand-in keeps them).
  int Width() const { return width_; }
  void SetWidth(int value) { width_ = value; }
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions value) { options_ = value; }
  int FixedCols() const { return 1; }
  // Scales the visible columns after col (after true) or before it (after false), never below 15 pixels
  // and never one of the fixed columns, so that all columns fill the width; col (-1: none) takes up
  // what the scaled columns cannot.
  void FitColumnsToWidth(int col, bool after);
  // True removes row and column sizing and moving from the options; false adds row moving, and column
  // moving and sizing and row sizing with UnlockAddsColOptions.
  virtual void SetGridReadOnly(bool value);
  bool GridReadOnly() const { return gridReadOnly_; }
  bool UnlockAddsColOptions = false;

  // DATADEF text: the definitions of every column, "SecondField", the header line and one line per data
  // row with each column's cell and the row's long text.
  void WriteDataDef(TStream& stream);
  // Reads the text from the stream's position to its end. Every defined field lands in its column
  // (columns the grid lacks are added, hidden), the field under "SecondField" becomes the row's long text;
  // surplus fields are ignored and missing ones leave their cells as they are. Returns the row after the
  // last one filled. EDataDefError when the start line or the header line is missing, before any change
  // to the grid.
  int ReadDataDef(TStream& stream);
  // WriteDataDef inside the update bracket; a failure passes on.
  void SaveToStream(TStream& stream, int a, int b);
  // ReadDataDef, then the rows after the last one read are dropped; a failure passes on and leaves the
  // grid unchanged. The two texts are kept for the row data.
  void LoadFromStream(TStream& stream, const AnsiString& text1, const AnsiString& text2);

 private:
  friend class TDataGridColumns;
  void ColumnsChanged(int count);
  static constexpr int NoTarget = -1;
  // Where each definition's field goes: a column, -2 for the long text or NoTarget.
  std::vector<int> FieldTargets(const std::vector<AnsiString>& definitions);
  // Index of the occurrence-th column (0 = first) with that field name, or -1.
  int ColumnIndexByFieldName(std::string_view name, int occurrence) const;

  TOwned<TDataGridColumns> columns_;
  int syncDepth_ = 0;
  bool updating_ = false;
  int width_ = 0;
  TGridOptions options_{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  bool gridReadOnly_ = false;
  bool fitting_ = false;
};

}  // namespace qz
