// A uniform source of grid rows: the base of the part-list reader.
#pragma once

#include "platform/classes/Components.h"

namespace qz {

class T_StringGrid;

class TGetDataGridData : public TPersistent {
  QZ_CLASS(TGetDataGridData, TPersistent)

 public:
  explicit TGetDataGridData(T_StringGrid* grid = nullptr) : grid_(grid) {}

  virtual int LineCount() const { return rowCount_; }
  virtual int GetCurrent() const { return current_; }
  virtual void SetCurrent(int row) { current_ = row; }
  virtual bool HasRows() const { return false; }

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

void RegisterDataGridSpoolerClasses();

}  // namespace qz
