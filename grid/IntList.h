// Lists of integers with a change notification, the sort-column list, and the cell checker component that
// the grid consults when an edited value is committed.
#pragma once

#include "platform/classes/Components.h"

#include <functional>
#include <vector>

namespace qz {

class TIntList {
 public:
  using TChangeEvent = std::function<void(TIntList* list, int col, int row)>;
  TIntList(int col, int row) : col_(col), row_(row) {}
  TChangeEvent OnChange;

  int Count() const { return static_cast<int>(items_.size()); }
  int Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  void SetItems(int index, int value);
  void Add(int value);
  void Delete(int index);
  void Insert(int index, int value);  // no change event
  void Clear() { items_.clear(); }
  int IndexOf(int value) const;  // -1 when absent
  // "3,1,2"
  AnsiString StrValue() const;
  // Clears and adds each item; EConvertError for an item that is no integer (the items before stay).
  void SetStrValue(std::string_view text);

 protected:
  void Changed() {
    if (OnChange) OnChange(this, col_, row_);
  }

 private:
  int col_;
  int row_;
  std::vector<int> items_;
};

// The image indexes of a cell showing several images (the cell graphic's object).
class TCellImageIndexes : public TObject, public TIntList {
 public:
  using TIntList::TIntList;
};

// Column indexes in bits 0..30, bit 31 set for a descending column.
class TSortIndexList : public TIntList {
 public:
  TSortIndexList() : TIntList(0, 0) {}
  void AddIndex(int col, bool ascending);
  int FindIndex(int col) const;
  void ToggleIndex(int col);
};

// Derived checkers correct and flag committed cell values; this base returns them unchanged.
class TExtStringGridCheck : public TComponent {
  QZ_CLASS(TExtStringGridCheck, TComponent)

 public:
  using TComponent::TComponent;
  bool AutoCorrect = false, AutoMarkError = false, GotoCell = false, UseCorrect = false, UseMarkError = false;
  virtual AnsiString FlagCellError(int col, int row, const AnsiString& value) { return value; }
  virtual AnsiString CorrectCell(int col, int row, const AnsiString& value) { return value; }
  static void Publish(TPublisher<TExtStringGridCheck>& p);
};

}  // namespace qz
