// The float edit: a choice edit for whole numbers, floating-point numbers and currency amounts.
#pragma once

#include "edits/IChoiceEdit.h"
#include "foundation/UDecimal.h"

#include <bitset>

namespace qz {

class TI_CustomFloatEdit;
class TI_CustomCalculator;

// The number settings of a float edit.
class TFloatDataType_ : public TPersistent {
  QZ_CLASS(TFloatDataType_, TPersistent)

 public:
  explicit TFloatDataType_(TI_CustomFloatEdit* owner = nullptr);

  TEditDataType_ Kind() const { return kind_; }
  void SetKind(TEditDataType_ value);
  int Precision() const { return precision_; }
  void SetPrecision(int value);
  int Digits() const { return digits_; }
  void SetDigits(int value);
  bool Allowed(char c) const { return allowed_[static_cast<Byte>(c)]; }
  void Assign(TPersistent* source) override;
  // The mask of the settings, handed to the owner's EditMask.
  AnsiString EditMaskText() const;

  static void Publish(TPublisher<TFloatDataType_>& p);

 private:
  void BuildEditMask();
  TI_CustomFloatEdit* owner_;
  TEditDataType_ kind_ = deFloat;
  int precision_ = -1;
  int digits_ = -1;
  std::bitset<256> allowed_;
};

class TI_CustomFloatEdit : public TI_CustomChoiceEdit {
  QZ_CLASS(TI_CustomFloatEdit, TI_CustomChoiceEdit)

 public:
  explicit TI_CustomFloatEdit(TComponent* owner);
  ~TI_CustomFloatEdit() override;

  TFloatDataType_* DataType() const { return dataType_.get(); }
  void SetDataType(TFloatDataType_* value) { dataType_->Assign(value); }
  bool Masked() const { return masked_; }
  void SetMasked(bool value) { masked_ = value; }
  bool LimitCheck() const { return limitCheck_; }
  void SetLimitCheck(bool value) { limitCheck_ = value; }
  double Min() const { return min_; }
  void SetMin(double value) { min_ = value; }
  double Max() const { return max_; }
  void SetMax(double value) { max_ = value; }

  // The normalised text's value, and a value written in the general format, normalised.
  double GetValue();
  void SetValue(double value);
  // The calculator while it is open.
  TI_CustomCalculator* Calculator() const { return calculator_; }

  // The value of the float and currency kinds; 0 for the integer kind and for text that is no number.
  double GetFloatValue();
  // Fixed format with Precision (2 to 18) and Digits decimals; the integer kind rounds.
  virtual void SetFloatValue(double Value);
  // The same as an exact decimal, for amounts: the text's value as it is written.
  TDecimal GetDecimalValue();
  // Fixed format with Digits decimals, rounded half away from zero; the integer kind rounds to a whole.
  void SetDecimalValue(const TDecimal& Value);
  int GetIntValue();
  void SetIntValue(int Value);
  // Whether the (trimmed) text is no number of the kind; trims the text.
  bool IsInvalidText();
  // True when the value is wrong (fires OnInvalidValue, OnLimitMin, OnLimitMax).
  bool CheckValue();
  // Whether the text is a plain number of the kind, which the value reads as it shows (the currency kind:
  // an amount of at most 15 significant digits, which the value holds exactly).
  bool ShowsItsValue(std::string_view text) const;
  // A changed text that is no plain number gives way to the text the edit was entered with, with a beep;
  // true when it did. Leaving the edit does this first.
  bool RefuseUnreadableText();
  // The text completed to the kind's decimals; text that is no number gives zero.
  AnsiString NormalizeText(const AnsiString& text);
  // The text read with the process's decimal separator; 0 when it is no number.
  static double StrToFloatOrZero(std::string_view text);

  bool IsMasked() override { return masked_ && TI_ParentEdit::IsMasked(); }
  void InitButton() override;
  bool IsPopupOpen() override { return calculatorOpen_; }
  void ShowPopup() override;
  void ButtonClick(TObject* Sender) override;
  void CloseUp(Byte State, bool bPerform) override;
  void ReformatText() override;
  void UpdateErrorHint() override;

  TNotifyEvent OnInvalidValue;
  TNotifyEvent OnLimitMin;
  TNotifyEvent OnLimitMax;

  template <class T>
  static void PublishCustomFloatEdit(TPublisher<T>& p) {
    PublishChoiceEdit(p);
    p.Bool("Masked", &TI_CustomFloatEdit::Masked, &TI_CustomFloatEdit::SetMasked);
    p.Bool("LimitCheck", &TI_CustomFloatEdit::LimitCheck, &TI_CustomFloatEdit::SetLimitCheck);
    p.Float("Min", &TI_CustomFloatEdit::Min, &TI_CustomFloatEdit::SetMin).Default(0);
    p.Float("Max", &TI_CustomFloatEdit::Max, &TI_CustomFloatEdit::SetMax).Default(0);
    p.Event("OnInvalidValue", &TI_CustomFloatEdit::OnInvalidValue, &TI_CustomFloatEdit::OnInvalidValue);
    p.Event("OnLimitMin", &TI_CustomFloatEdit::OnLimitMin, &TI_CustomFloatEdit::OnLimitMin);
    p.Event("OnLimitMax", &TI_CustomFloatEdit::OnLimitMax, &TI_CustomFloatEdit::OnLimitMax);
  }

 protected:
  void Dispatch(TMessage& m) override;
  void Change() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoKillFocus(bool& StayOnControl) override;

 private:
  void WMEditPopup(TMessage& m);
  void Reformat();
  bool CheckNumber(AnsiString& text);
  bool AcceptsCharacter(char& key);
  void Paste(const AnsiString& text);
  TOwned<TFloatDataType_> dataType_;
  bool masked_ = false;
  double min_ = 0;
  double max_ = 0;
  bool limitCheck_ = false;
  bool typed_ = false;
  AnsiString enteredText_;  // the trimmed text when the edit took the focus
  TI_CustomCalculator* calculator_ = nullptr;  // owned while open
  bool calculatorOpen_ = false;
};

class TI_FloatEdit : public TI_CustomFloatEdit {
  QZ_CLASS(TI_FloatEdit, TI_CustomFloatEdit)

 public:
  explicit TI_FloatEdit(TComponent* owner) : TI_CustomFloatEdit(owner) {}

  static void Publish(TPublisher<TI_FloatEdit>& p);
};

// The float edit of the data grid and of the statement form's sum.
class TI_CFloatEdit : public TI_FloatEdit {
  QZ_CLASS(TI_CFloatEdit, TI_FloatEdit)

 public:
  explicit TI_CFloatEdit(TComponent* owner) : TI_FloatEdit(owner) {}
};

// Registers the published edit controls of both families for creation by class name.
void RegisterEditControls();

}  // namespace qz
