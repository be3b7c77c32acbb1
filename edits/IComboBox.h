// The combo box of the I family: a choice edit with a string list, an item index, a drop-down list,
// completion while typing and, in the list-only style, selection by first letter.
#pragma once

#include "edits/IChoiceEdit.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

class TI_PopupListBox;

// Paints the list-only combo's item in place of its plain text.
using TECDrawItemEvent =
    TMethodEvent<void(TCanvas* ACanvas, TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;

// Paints the tick glyph for the current item: R is the glyph's rectangle.
using TDrawBitmapEvent = TMethodEvent<void(TWinControl* Control, TRect& R, int Index, TBitmap* Bitmap)>;

class TI_CustomComboBox : public TI_CustomChoiceEdit {
  QZ_CLASS(TI_CustomComboBox, TI_CustomChoiceEdit)

 public:
  explicit TI_CustomComboBox(TComponent* owner, TEditFamily family = efI);

  TComboBoxStyle Style() const { return style_; }
  // The list-only style makes the control a painted window instead of an edit.
  void SetStyle(TComboBoxStyle value);
  TStringList* Items() const { return items_.get(); }
  void SetItems(TStrings* value) { items_->Assign(value); }
  int ItemIndex() const { return itemIndex_; }
  // The item's text (empty for an index outside the items) becomes the text.
  void SetItemIndex(int Index);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int value) { dropDownCount_ = value; }
  // 0: the combo's width.
  int DropDownWidth() const { return dropDownWidth_; }
  void SetDropDownWidth(int value) { dropDownWidth_ = value; }
  // The drop-down list while it is open.
  TI_PopupListBox* List() const { return list_; }

  // Empties the items; the text stays.
  void Clear() override;
  // The first item that begins with the text (partial) or equals it, letter case ignored; -1 for none.
  int FindItem(bool Partial);
  // Completes a text of more than two characters to the first item it begins, the rest selected.
  void AutoComplete();
  void SelectText(const AnsiString& Text, int Index, int SelStart, int SelEnd);
  // The next item after the current one (wrapping) whose first letter is Ch; opens the list when none.
  virtual bool IncrementalSearch(char Ch);
  bool IsListOnly() const { return style_ == csDropDownList; }

  bool IsPopupOpen() override { return listOpen_; }
  void ShowPopup() override;
  void InitButton() override;
  void ButtonClick(TObject* Sender) override;
  void CloseUp(Byte State, bool bPerform) override;
  void UpdateErrorHint() override;
  int GetMinTextWidth() override { return IsListOnly() ? 2 : TI_CustomChoiceEdit::GetMinTextWidth(); }
  void CheckClick() override;
  virtual void InitList(TI_PopupListBox*) {}
  // The tick glyph cleared and handed to OnDrawBitmap; a glyph of a new size lays the text out anew.
  virtual void DrawItemBitmap(int Index);

  TDrawItemEvent OnDrawItem;
  TECDrawItemEvent OnDrawText;
  TDrawBitmapEvent OnDrawBitmap;
  TMeasureItemEvent OnMeasureItem;
  TNotifyEvent OnIndexChange;
  TNotifyEvent OnDropDown;

  // The list-only combo's item on a device context in window coordinates, highlighted or not.
  void DrawListOnlyText(HDC dc, bool Highlight);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  // The drop-down list's row height: the height of "WQ" in the combo's font.
  virtual int ListRowHeight(TI_PopupListBox* list);
  bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) override;
  void DoKillFocus(bool& StayOnControl) override;

 private:
  void OpenList();
  void CloseList();
  void Typed(TMessage& m);
  bool ListKey(Word& key, TShiftState shift);
  void StepItem(int delta);
  void ListReleased(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  bool FromListOrSelf(TControl* sender) const;
  void PaintListOnly(TMessage& m);
  bool ListOnlyMouse(TMessage& m);
  // A choice from the open list becomes the text; the EC family's also when read-only.
  bool TakesListChoice() { return Family() == efEC || !ReadOnly(); }

  TComboBoxStyle style_ = csDropDown;
  TOwned<TStringList> items_;
  AnsiString undoText_;
  int undoIndex_ = -1;
  int dropDownWidth_ = 0;
  int dropDownCount_ = 8;
  TI_PopupListBox* list_ = nullptr;  // owned while open
  bool listOpen_ = false;
  int itemIndex_ = -1;
};

}  // namespace qz
