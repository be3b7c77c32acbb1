// The grid's control editors: thin descendants of the spin edit and the edits with button that know their
// grid and add its keyboard protocol (which keys end the edit, how the value is stored and committed, how
// the current cell then moves).
#pragma once

#include "grid/EsgEditBtn.h"
#include "grid/EsgSpinEdit.h"

namespace qz {

class TExtStringGrid;

class TGridSpin : public TEsgSpinEdit {
  QZ_CLASS(TGridSpin, TEsgSpinEdit)

 public:
  // The owner must be a TExtStringGrid (EInvalidCast otherwise).
  explicit TGridSpin(TComponent* owner);
  void StepUp() override;
  void StepDown() override;

 protected:
  void DoExit() override;
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  void PageStep(Word key);
  void SpinClicked(bool up);
  TExtStringGrid* grid_;
};

class TGridEditBtn : public TEsgEditBtn {
  QZ_CLASS(TGridEditBtn, TEsgEditBtn)

 public:
  explicit TGridEditBtn(TComponent* owner);
  // Asks the grid's ellipsis request with the text and shows the answer, all selected.
  void ClickButton() override;

 protected:
  void DoExit() override;
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  TExtStringGrid* grid_;
};

class TGridUnitEditBtn : public TEsgUnitEditBtn {
  QZ_CLASS(TGridUnitEditBtn, TEsgUnitEditBtn)

 public:
  explicit TGridUnitEditBtn(TComponent* owner);
  // Splits a cell text: digits, ",", "-" and "." are the value, every other character the unit.
  void SetCellText(const AnsiString& text);

 protected:
  void DoExit() override;
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  TExtStringGrid* grid_;
};

}  // namespace qz
