// The edit with a push button inside its right edge, its unit-carrying variant, and the flat combo box: the
// general controls the grid's button and combo editors stand on.
#pragma once

#include "platform/controls/Buttons.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

// A speed button painted in the visual style, flat or as a push button, with a transparent glyph.
class TExtSpeedButton : public TSpeedButton {
  QZ_CLASS(TExtSpeedButton, TSpeedButton)

 public:
  using TSpeedButton::TSpeedButton;
  bool IsWinXP = false;
  bool MouseInside() const { return mouseInside_; }
  static void Publish(TPublisher<TExtSpeedButton>& p);

 protected:
  void Paint() override;
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;

 private:
  bool mouseInside_ = false;
};

// A windowed control filled by one speed button; a press raises OnClick and moves the focus.
class TEsgEditButton : public TWinControl {
  QZ_CLASS(TEsgEditButton, TWinControl)

 public:
  explicit TEsgEditButton(TComponent* owner);
  TExtSpeedButton* Button() const { return button_; }
  TBitmap* Glyph() const { return button_->Glyph(); }
  void SetGlyph(TBitmap* v) { button_->SetGlyph(v); }
  AnsiString ButtonCaption() const { return button_->Caption(); }
  void SetButtonCaption(const AnsiString& v) { button_->SetCaption(v); }
  TNumGlyphs NumGlyphs() const { return button_->NumGlyphs(); }
  void SetNumGlyphs(TNumGlyphs v) { button_->SetNumGlyphs(v); }
  bool Flat() const { return button_->Flat(); }
  void SetFlat(bool v) { button_->SetFlat(v); }
  TWinControl* FocusControl = nullptr;
  TNotifyEvent OnClick;

 protected:
  void Resize() override;
  void Loaded() override;

 private:
  void Pressed(TObject* sender, TMouseButton button, TShiftState, int, int);
  void KeepMinimumWidth();
  TExtSpeedButton* button_;
};

class TEsgEditBtn : public TCustomEdit {
  QZ_CLASS(TEsgEditBtn, TCustomEdit)

 public:
  explicit TEsgEditBtn(TComponent* owner);
  TEsgEditButton* Button() const { return button_; }
  int ButtonWidth() const { return button_->Width(); }
  void SetButtonWidth(int v);
  AnsiString ButtonCaption() const { return button_->ButtonCaption(); }
  void SetButtonCaption(const AnsiString& v) { button_->SetButtonCaption(v); }
  TBitmap* Glyph() const { return button_->Glyph(); }
  void SetGlyph(TBitmap* v) { button_->SetGlyph(v); }
  bool IsWinXP() const { return button_->Button()->IsWinXP; }
  void SetIsWinXP(bool v) { button_->Button()->IsWinXP = v; }
  bool RightAlign() const { return rightAlign_; }
  void SetRightAlign(bool v);
  bool EditorEnabled = true;
  TNotifyEvent OnClickBtn;

  // Raises OnClickBtn; the button's click and F4 come here.
  virtual void ClickButton();
  static void Publish(TPublisher<TEsgEditBtn>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoEnter() override;
  void Resize() override;
  // Room kept right of the text besides the button (the unit's).
  int extraMargin_ = 0;
  void SetEditRect();

 private:
  void PlaceButton();
  TEsgEditButton* button_;
  bool rightAlign_ = false;
};

// An edit with button whose button chooses a unit from a popup menu; the unit shows right of the value.
class TEsgUnitEditBtn : public TEsgEditBtn {
  QZ_CLASS(TEsgUnitEditBtn, TEsgEditBtn)

 public:
  explicit TEsgUnitEditBtn(TComponent* owner);
  TStrings* Units() const { return units_.get(); }
  void SetUnits(TStrings* v);
  AnsiString UnitID;
  int UnitSpace() const { return extraMargin_; }
  void SetUnitSpace(int v);
  // Menu item n (from 1) is unit n.
  void ChooseUnit(int item);
  void ClickButton() override;
  // Where the unit is drawn, in client coordinates.
  TRect UnitRect();
  static void Publish(TPublisher<TEsgUnitEditBtn>& p);

 protected:
  void Dispatch(TMessage& m) override;

 private:
  void PaintUnit();
  TOwned<TStringList> units_;
};

// A combo box that draws itself flat with its own drop-down button.
class TESGCustomCombo : public TCustomComboBox {
  QZ_CLASS(TESGCustomCombo, TCustomComboBox)

 public:
  explicit TESGCustomCombo(TComponent* owner);
  int ButtonWidth() const { return buttonWidth_; }
  // 14 to 32; other values are ignored.
  void SetButtonWidth(int v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  bool Etched() const { return etched_; }
  void SetEtched(bool v);
  int DropWidth() const { return dropWidth_; }
  void SetDropWidth(int v);
  bool AutoFocus = false, FocusBorder = false;
  bool Themed = false;
  bool MouseInside() const { return mouseInside_; }
  static void Publish(TPublisher<TESGCustomCombo>& p);

 protected:
  void Dispatch(TMessage& m) override;
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;
  void CMEnabledChanged(TMessage& m) override;
  void DropDown() override;
  void CloseUp() override;

 private:
  void PaintFlat(HDC dc);
  void DrawBorder();
  void InvalidateButton();
  int buttonWidth_;
  bool flat_ = true, etched_ = false, mouseInside_ = false;
  int dropWidth_ = 0;
  TColor enabledColor_ = clWindow;
  bool enabledParentColor_ = false;
};

class TESGComboBox : public TESGCustomCombo {
  QZ_CLASS(TESGComboBox, TESGCustomCombo)

 public:
  using TESGCustomCombo::TESGCustomCombo;
};

}  // namespace qz
