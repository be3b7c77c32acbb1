// The grid's control editors: thin descendants of the spin edit and the edits with button that know their
// grid and add its keyboard protocol (which keys end the edit, how the value is stored and committed, how
// the current cell then moves).
#pragma once

#include "grid/BaseGrid.h"
#include "grid/EsgEditBtn.h"
#include "grid/EsgSpinEdit.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

class TExtStringGrid;

class TGridSpin : public TEsgSpinEdit {
  QZ_CLASS(TGridSpin, TEsgSpinEdit)

 public:
  // The owner must be a TExtStringGrid (EInvalidCast otherwise).
  explicit TGridSpin(TComponent* owner);
  void StepUp() override;
  void StepDown() override;
  // Shows a cell's text as the spin type of the editor kind asks; the text shown then counts as unchanged.
  void LoadCell(TEditorType kind, const AnsiString& text);
  // Whether the shown text differs from the one LoadCell showed: an unchanged cell keeps its own text.
  bool Changed() { return Text() != loadedText_; }

 protected:
  void DoExit() override;
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;

 private:
  void PageStep(Word key);
  void SpinClicked(bool up);
  TExtStringGrid* grid_;
  AnsiString loadedText_;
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

class TGridCombo : public TESGComboBox {
  QZ_CLASS(TGridCombo, TESGComboBox)

 public:
  explicit TGridCombo(TComponent* owner);
  // Text and item index from a cell text.
  void SetCellText(const AnsiString& text);
  // Widens the drop-down list so that its widest item fits (measured on the grid's canvas).
  void FitDropWidth();
  // The item the last completion found (in the combo's items, else in the grid's LookupItems).
  int CompletedIndex() const { return completedIndex_; }
  bool Completed() const { return completed_; }
  TNotifyEvent OnReturnKey;

 protected:
  void Dispatch(TMessage& m) override;
  void DoEnter() override;
  void DoExit() override;
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;

 private:
  void Wheel(short delta);
  void Complete();
  TExtStringGrid* grid_;
  bool completion_ = true, completed_ = false;
  int completedIndex_ = -1;
};

class TGridCheckBox : public TCheckBox {
  QZ_CLASS(TGridCheckBox, TCheckBox)

 public:
  explicit TGridCheckBox(TComponent* owner);

 protected:
  void DoExit() override;
  // The arrows end the edit here rather than move the focus.
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;

 private:
  TExtStringGrid* grid_;
};

class TGridDatePicker : public TDateTimePicker {
  QZ_CLASS(TGridDatePicker, TDateTimePicker)

 public:
  explicit TGridDatePicker(TComponent* owner);
  // The value from a cell text (a time for the time kind, else a date); now when it does not read.
  void SetCellText(const AnsiString& text);

 protected:
  void DoExit() override;
  void CMWantSpecialKey(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  // The sunken edge is painted over in the window colour, so the picker sits flat in its cell.
  void Dispatch(TMessage& m) override;

 private:
  TExtStringGrid* grid_;
};

class TGridButton : public TButton {
  QZ_CLASS(TGridButton, TButton)

 public:
  explicit TGridButton(TComponent* owner);

 protected:
  void DoExit() override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyUp(Word& key, TShiftState shift) override;

 private:
  // Hides the button and hands the focus back to the grid.
  void Leave();
  TExtStringGrid* grid_;
};

// The grid's rich-text editor of edRichEdit cells.
class TExtRichEdit : public TCustomRichEdit {
  QZ_CLASS(TExtRichEdit, TCustomRichEdit)

 public:
  // The owner must be a TExtStringGrid (EInvalidCast otherwise).
  explicit TExtRichEdit(TComponent* owner);
  void LockGrow() { growLocked_ = true; }
  void UnlockGrow() { growLocked_ = false; }
  // The content size the control last asked for.
  int ReqWidth = 0, ReqHeight = 0;
  static void Publish(TPublisher<TExtRichEdit>& p);

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void RequestSize(const TRect& rect) override;

 private:
  // With SizeWhileTyping.Height the current row grows with the text, never past the grid's bottom.
  void GrowRow(int height);
  TExtStringGrid* grid_;
  bool growLocked_ = false;
};

enum TEditStyle { esInplace, esPopup };
QZ_ENUM_INFO(TEditStyle, "esInplace", "esPopup")

// A custom cell editor (edCustom): a control of the link's own making, over the cell or on a borderless
// popup form at the cell. The grid shows, places and focuses the control and moves the value in and out
// as text.
class TEditLink : public TComponent {
  QZ_CLASS(TEditLink, TComponent)

 public:
  using TComponent::TComponent;
  TExtStringGrid* Grid() const { return grid_; }
  int EditCol() const { return col_; }
  int EditRow() const { return row_; }
  void SetCell(TExtStringGrid* grid, int col, int row);

  // Makes the control on parent (the grid, or the popup form).
  virtual void CreateEditor(TWinControl* parent) = 0;
  virtual TWinControl* GetEditControl() = 0;
  virtual AnsiString GetEditorValue() = 0;
  virtual void SetEditorValue(const AnsiString& value) = 0;
  // The cell's colour and font, then the link's own settings.
  virtual void SetCellProps(TColor color, TFont* font) {}
  virtual void SetProperties() {}

  TEditStyle EditStyle = esInplace;
  int PopupWidth = 100, PopupHeight = 100;
  // The popup as wide as the cell.
  bool PopupCellWidth = false;
  // A deactivated popup writes its value into the cell and stays open.
  bool WriteOnDeactivate = false;
  static void Publish(TPublisher<TEditLink>& p);

 private:
  TExtStringGrid* grid_ = nullptr;
  int col_ = -1, row_ = -1;
};

// Whether the date and time editors show: the common controls' version is above 4.69.
bool DatePickersAvailable();

}  // namespace qz
