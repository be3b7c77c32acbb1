// A uniform source of grid rows: the base of the part-list reader.
#pragma once

#include "platform/classes/Components.h"
#include "platform/db/DataSet.h"

namespace qz {

class T_StringGrid;

class TGetDataGridData : public TPersistent {
  QZ_CLASS(TGetDataGridData, TPersistent)

 public:
  explicit TGetDataGridData(T_StringGrid* grid = nullptr) : grid_(grid) {}
  // Keeps the grid, the flags and the numbers; the text is the part-list form's.
  TGetDataGridData(T_StringGrid* grid, Integer setting1, Integer setting2, Byte flag1, Byte flag2, const AnsiString& text);
  // Keeps the grid and the flags; the row is the part-list form's.
  TGetDataGridData(T_StringGrid* grid, Byte flag1, Byte flag2, int row);

  virtual int LineCount() const { return rowCount_; }
  virtual int GetCurrent() const { return current_; }
  virtual void SetCurrent(int row) { current_ = row; }
  // The grid's column 0 of the row.
  virtual AnsiString GetRowMarker(int row) const;
  virtual bool HasRows() const { return false; }
  virtual AnsiString GetCell(int column, int row, const AnsiString& name) const;
  // The row's long text through the long-text variables.
  virtual AnsiString GetLongText(int row) const;
  // The row data handler's answer for the row; 0 without a handler.
  virtual int GetRowFlag(int row) const;
  virtual AnsiString GetRowKind(const AnsiString& text) const { return {}; }

 protected:
  // The settings a list text is read with: two flags and two numbers.
  void ResetSettings() {
    flag1_ = 0;
    flag2_ = 1;
    setting1_ = setting2_ = 0;
  }

  T_StringGrid* grid_;
  int rowCount_ = 0;
  int current_ = -1;
  Byte flag1_ = 0, flag2_ = 0;
  Integer setting1_ = 0, setting2_ = 0;
};

// Replaces "{NAME}" by the value of every record of a dataset of names and values, in record order.
// At most one exists; it is the one the replacement uses.
class TLongTextVarFunc : public TObject {
  QZ_CLASS(TLongTextVarFunc, TObject)

 public:
  TLongTextVarFunc(TDataSet* dataSet, AnsiString nameField, AnsiString valueField);
  ~TLongTextVarFunc() override;
  AnsiString Replace(const AnsiString& text) const;

 private:
  TDataSet* dataSet_;
  AnsiString nameField_, valueField_;
};

// The text with the variables of the global TLongTextVarFunc replaced; unchanged without one.
AnsiString ReplaceLongTextVars(const AnsiString& text);

void RegisterDataGridSpoolerClasses();

}  // namespace qz
