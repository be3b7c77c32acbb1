// Lists of integers with a change notification, the sort-column list, the picture kept as a file name, and
// the cell checker component that the grid consults when an edited value is committed.
#pragma once

#include "platform/classes/Components.h"
#include "platform/controls/Graphics.h"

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

// A picture kept as the name of its file: no image stays in memory, every drawing reads the file.
class TFilePicture : public TPersistent {
  QZ_CLASS(TFilePicture, TPersistent)

 public:
  AnsiString Filename() const { return filename_; }
  // Reads the file once for its size; a file that is no readable picture raises the picture's error.
  void SetFilename(const AnsiString& name);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Assign(TPersistent* source) override;
  // The file's picture stretched into the rectangle; nothing for an empty name.
  void Draw(TCanvas* canvas, const TRect& rect) const;
  static void Publish(TPublisher<TFilePicture>& p);

 private:
  AnsiString filename_;
  int width_ = 0, height_ = 0;
};

// Derived checkers correct and flag committed cell values; this base returns them unchanged.
class TExtStringGridCheck : public TComponent {
  QZ_CLASS(TExtStringGridCheck, TComponent)

 public:
  using TComponent::TComponent;
  bool AutoCorrect = false, AutoMarkError = false, GotoCell = false, UseCorrect = false, UseMarkError = false;
  virtual AnsiString FlagCellError(int col, int row, const AnsiString& value) { return value; }
  virtual AnsiString CorrectCell(int col, int row, const AnsiString& value) { return value; }
  // Hooks for descendants around a run of checks.
  virtual void StartCheck() {}
  virtual void StopCheck() {}
  static void Publish(TPublisher<TExtStringGridCheck>& p);
};

}  // namespace qz
