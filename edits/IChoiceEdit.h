// The choice edit: an edit with a frame in four styles, a popup protocol and room for a button at its right.
#pragma once

#include "edits/IEdit.h"
#include "edits/IEditButtons.h"

namespace qz {

class TI_CustomChoiceEdit : public TI_ParentEdit {
  QZ_CLASS(TI_CustomChoiceEdit, TI_ParentEdit)

 public:
  explicit TI_CustomChoiceEdit(TComponent* owner, TEditFamily family = efI);

  bool ButtonExist() const { return buttonExist_; }
  virtual void SetButtonExist(bool value);
  TChoiceBtnStyle ButtonChoiceStyle() const { return buttonChoiceStyle_; }
  void SetButtonChoiceStyle(TChoiceBtnStyle value);
  IEditTypes::TControlStyle DrawStyle() const { return drawStyle_; }
  void SetDrawStyle(IEditTypes::TControlStyle value);
  int ChoiceButtonWidth() const { return choiceButtonWidth_; }
  void SetChoiceButtonWidth(int value);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool value) { multiLine_ = value; }
  // Typed characters reach the edit, and Enter the grid's in-place editors, while a popup is open.
  bool KeysWhilePopupOpen() const { return keysWhilePopupOpen_; }
  void SetKeysWhilePopupOpen(bool value) { keysWhilePopupOpen_ = value; }
  bool Hot() const { return hot_; }
  void SetHot(bool value);
  // The button's width; 0 without a button.
  int ChoiceButtonExtent() const { return button_ ? button_->Width() : 0; }
  TI_EditButton* Button() const { return button_.get(); }
  // The button's Kind (esNormal without a button).
  TEventStyle ButtonStyle() const { return button_ ? button_->Kind : esNormal; }
  void SetButtonStyle(TEventStyle value);
  // The button's glyph (null without a button); setting it makes the style btsCustom, glyph width + 6 wide.
  TBitmap* Glyph() const { return button_ ? button_->Glyph() : nullptr; }
  void SetGlyph(TBitmap* value);
  void SetButtonEnabled(bool value);
  // The tick glyph at the left end (copied); it shows while the edit is wide enough for it.
  TBitmap* CheckGlyph() const { return checkGlyph_.get(); }
  void SetCheckGlyph(TBitmap* value);
  bool ShowCheckBox() const { return showCheckBox_; }
  void SetShowCheckBox(bool value) { showCheckBox_ = value; }
  virtual bool CheckGlyphVisible();
  virtual int GetMinTextWidth();
  // The click on the tick glyph: fires OnCheckClick unless the choice is locked.
  virtual void CheckClick();
  bool ChoiceLocked() const { return choiceLocked_; }
  void SetChoiceLocked(bool value);
  // A drop-down button is pressed as by the mouse (which toggles and clicks it).
  void PressDropDownButton();
  // Lays the button out for a choice style: glyph, width, place and look by the draw style.
  virtual void UpdateButton(TChoiceBtnStyle ChoiceStyle);
  // The key that presses the drop-down button (the EC family's only without shift keys).
  virtual Word GetDropDownKey() { return VK_F2; }
  virtual void GetTextMargins(int& Left, int& Right);
  void UpdateEditRect() override;
  virtual bool KeepPopupOnKillFocus(TMessage&) { return false; }
  // Another control the edit only refers to; forgotten when that control goes.
  TWinControl* LinkControl() const { return linkControl_; }
  void SetLinkControl(TWinControl* value);

  bool CanModify() override;
  void CloseUp(Byte State, bool bPerform) override;
  virtual bool IsPopupOpen() { return false; }
  virtual void InitButton() {}
  virtual void ShowPopup() {}
  virtual void ButtonClick(TObject* Sender);

  TNotifyEvent OnButtonClick;
  TNotifyEvent OnCheckClick;

  template <class T>
  static void PublishChoiceEdit(TPublisher<T>& p) {
    PublishParentEdit(p);
    p.Enum("DrawStyle", &TI_CustomChoiceEdit::DrawStyle, &TI_CustomChoiceEdit::SetDrawStyle).Default(fcsNormal);
    p.Integer("ChoiceButtonWidth", &TI_CustomChoiceEdit::ChoiceButtonWidth, &TI_CustomChoiceEdit::SetChoiceButtonWidth)
        .Default(16);
    p.Bool("ButtonExist", &TI_CustomChoiceEdit::ButtonExist, &TI_CustomChoiceEdit::SetButtonExist).Default(true);
    p.Object("LinkControl", &TI_CustomChoiceEdit::LinkControl, &TI_CustomChoiceEdit::SetLinkControl);
    p.Event("OnCheckClick", &TI_CustomChoiceEdit::OnCheckClick, &TI_CustomChoiceEdit::OnCheckClick);
  }

 protected:
  // For descendants with a popup: the button's click, then the popup opened or closed (once, also when the
  // click was asked for by code and went through the drop-down button).
  void TogglePopupClick(TObject* Sender);
  // WM_EDITPOPUP is ignored while the right mouse button is down.
  static bool PopupRequestIgnored();
  // The hint is off while a popup is open.
  void SuspendHint();
  void RestoreHint() { SetShowHint(savedShowHint_); }
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void Notification(TComponent* component, TOperation operation) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void CMExit(TMessage& m) override;
  void DoKillFocus(bool& StayOnControl) override;
  // Paints the frame of the draw style on the window's device context.
  virtual void DrawFrame(bool DrawBorder);
  // Whether a client x lies over the button or the tick glyph.
  bool OverButton(int x) const;
  bool OverCheckGlyph(int x);
  // Drawn by DrawFrame after the tick glyph, on the window's device context.
  virtual void DrawExtra(HDC) {}
  // The EC family takes the focus without asking whether it can.
  void TakeFocus();

 private:
  void DrawFlatFrame(HDC dc, RECT r);
  void PassSpecialKey(char& key);
  void DrawCheckGlyph(HDC dc);
  // The click or release at a client point to the button; whether it hit and took it.
  bool ButtonMouseEvent(int x, int y);
  void ReleaseButtonAtPointer();
  TPoint WindowPoint(int x, int y);
  bool HandleMouse(TMessage& m);
  TOwned<TI_EditButton> button_;
  bool leftDown_ = false;
  bool choiceLocked_ = false;
  bool savedShowHint_ = false;
  TOwned<TBitmap> checkGlyph_;
  TOwned<TBitmap> tickBuffer_;
  bool showCheckBox_ = true;
  bool buttonExist_ = true;
  TChoiceBtnStyle buttonChoiceStyle_ = btsForm;
  IEditTypes::TControlStyle drawStyle_ = fcsNormal;
  int choiceButtonWidth_ = 16;
  bool multiLine_ = false;
  bool keysWhilePopupOpen_ = false;
  bool hot_ = false;
  TWinControl* linkControl_ = nullptr;
};

// The published choice edit.
class TI_ChoiceEdit : public TI_CustomChoiceEdit {
  QZ_CLASS(TI_ChoiceEdit, TI_CustomChoiceEdit)

 public:
  explicit TI_ChoiceEdit(TComponent* owner) : TI_CustomChoiceEdit(owner) {}

  bool CustomButton() const { return ButtonChoiceStyle() == btsCustom; }

  static void Publish(TPublisher<TI_ChoiceEdit>& p);
};

}  // namespace qz
