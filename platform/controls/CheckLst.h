// The check list box: a list box with a check box before each item.
#pragma once

#include "platform/controls/StdCtrls.h"

#include <vector>

namespace qz {

// Registers TCheckListBox for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterCheckListBox();

// The items are drawn by the box itself (any style but variable heights becomes fixed owner-drawn). A click on
// an item's check box or Space on the selected item toggles its state; OnClickCheck follows.
class TCheckListBox : public TCustomListBox {
  QZ_CLASS(TCheckListBox, TCustomListBox)

 public:
  explicit TCheckListBox(TComponent* owner);

  // A bad index raises the list's index error.
  bool Checked(int index);
  void SetChecked(int index, bool v);

  TNotifyEvent OnClickCheck;

  static void Publish(TPublisher<TCheckListBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyPress(char& key) override;

 private:
  void Toggle(int index);
  // One flag per item: the window's item messages insert and remove them with the items.
  std::vector<bool>& States();
  std::vector<bool> checked_;
};

}  // namespace qz
