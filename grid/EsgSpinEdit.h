// The spin edit: an edit for whole and decimal numbers, dates and times with a pair of auto-repeating up/down
// buttons inside its right edge.
#pragma once

#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Mask.h"

namespace qz {

enum TSpinDirection { spVertical, spHorizontal };
QZ_ENUM_INFO(TSpinDirection, "spVertical", "spHorizontal")
enum TEsgSpinType { sptNormal, sptFloat, sptDate, sptTime };
QZ_ENUM_INFO(TEsgSpinType, "sptNormal", "sptFloat", "sptDate", "sptTime")
enum TSpinArrow { saLeft, saRight, saUp, saDown };

// A speed button that, held down, clicks again after 400 ms and then every 100 ms.
class TExtTimerSpeedButton : public TSpeedButton {
  QZ_CLASS(TExtTimerSpeedButton, TSpeedButton)

 public:
  using TSpeedButton::TSpeedButton;
  bool AllowTimer = false, FocusRect = false, Themed = false;
  TSpinArrow Arrow = saUp;
  TTimer* RepeatTimer() const { return repeatTimer_.get(); }

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Paint() override;

 private:
  void TimerExpired(TObject*);
  TOwned<TTimer> repeatTimer_;
};

class TEsgSpinButton : public TWinControl {
  QZ_CLASS(TEsgSpinButton, TWinControl)

 public:
  explicit TEsgSpinButton(TComponent* owner);
  TSpinDirection Direction() const { return direction_; }
  void SetDirection(TSpinDirection v);
  TExtTimerSpeedButton* UpButton() const { return upButton_; }
  TExtTimerSpeedButton* DownButton() const { return downButton_; }
  // No bitmap brings back the drawn arrow (and one glyph).
  TBitmap* UpGlyph() const { return upButton_->Glyph(); }
  void SetUpGlyph(TBitmap* v) { SetButtonGlyph(upButton_, v, "EsgSpinUp"); }
  TBitmap* DownGlyph() const { return downButton_->Glyph(); }
  void SetDownGlyph(TBitmap* v) { SetButtonGlyph(downButton_, v, "EsgSpinDown"); }
  TNumGlyphs UpNumGlyphs() const { return upButton_->NumGlyphs(); }
  void SetUpNumGlyphs(TNumGlyphs v) { upButton_->SetNumGlyphs(v); }
  TNumGlyphs DownNumGlyphs() const { return downButton_->NumGlyphs(); }
  void SetDownNumGlyphs(TNumGlyphs v) { downButton_->SetNumGlyphs(v); }
  // The button that Space clicks and that shows the focus.
  TExtTimerSpeedButton* FocusedButton() const { return focusedButton_; }
  void SetFocusedButton(TExtTimerSpeedButton* button);
  // Both buttons paint with the visual style when there is one.
  void SetThemed(bool themed);
  TWinControl* FocusControl = nullptr;
  TNotifyEvent OnUpClick, OnDownClick;
  static void Publish(TPublisher<TEsgSpinButton>& p);

 protected:
  void Resize() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;

 private:
  TExtTimerSpeedButton* MakeButton(const char* glyph, TSpinArrow arrow);
  static void SetButtonGlyph(TExtTimerSpeedButton* button, TBitmap* glyph, const char* resource);
  void Pressed(TObject* sender, TMouseButton button, TShiftState, int, int);
  void ShowFocus(bool focused);
  TSpinDirection direction_ = spVertical;
  TExtTimerSpeedButton* upButton_;
  TExtTimerSpeedButton* downButton_;
  TExtTimerSpeedButton* focusedButton_;
};

class TEsgSpinEdit : public TCustomMaskEdit {
  QZ_CLASS(TEsgSpinEdit, TCustomMaskEdit)

 public:
  explicit TEsgSpinEdit(TComponent* owner);
  ~TEsgSpinEdit() override;

  TEsgSpinButton* Button() const { return button_; }
  TSpinDirection Direction() const { return button_->Direction(); }
  void SetDirection(TSpinDirection v);
  bool SpinFlat() const { return button_->UpButton()->Flat(); }
  void SetSpinFlat(bool v);
  bool SpinTransparent() const { return button_->UpButton()->Transparent(); }
  void SetSpinTransparent(bool v);
  void SetThemed(bool themed) { button_->SetThemed(themed); }
  TEsgSpinType SpinType() const { return spinType_; }
  void SetSpinType(TEsgSpinType v);
  int Precision() const { return precision_; }
  void SetPrecision(int v);
  // Views of the text; a text that does not read gives MinValue, MinFloatValue, MinDateValue or 0 (time).
  int Value();
  void SetValue(int v);
  double FloatValue();
  void SetFloatValue(double v);
  TDateTime DateValue();
  void SetDateValue(TDateTime v);
  TDateTime TimeValue();
  void SetTimeValue(TDateTime v);

  bool ReturnIsTab = false, EditorEnabled = true;
  int Increment = 1, MinValue = 0, MaxValue = 100;
  double IncrementFloat = 0, MinFloatValue = 0, MaxFloatValue = 100;
  TDateTime MinDateValue = 0, MaxDateValue = 0;

  virtual bool AcceptsChar(char key);
  virtual void StepUp() { Step(1); }
  virtual void StepDown() { Step(-1); }
  static void Publish(TPublisher<TEsgSpinEdit>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Loaded() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoEnter() override;
  void DoExit() override;
  void Resize() override;

 private:
  void Step(int delta);
  // A width nudged by one and back lays the buttons out anew.
  void Relayout();
  void SetEditRect();
  void WriteKeepingCaret(const AnsiString& text);
  TEsgSpinButton* button_;
  TEsgSpinType spinType_ = sptNormal;
  int precision_ = 0;
  TDateTime dateValue_ = 0, timeValue_ = 0;
};

}  // namespace qz
