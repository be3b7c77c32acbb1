// The float edit of the module's edit family, for now a plain edit that reads and writes its number.
#pragma once

#include "platform/controls/StdCtrls.h"

namespace qz {

enum TFloatKind { fkFloat, fkCurrency, fkInteger };
QZ_ENUM_INFO(TFloatKind, "fkFloat", "fkCurrency", "fkInteger")

class TI_CustomFloatEdit : public TEdit {
  QZ_CLASS(TI_CustomFloatEdit, TEdit)

 public:
  explicit TI_CustomFloatEdit(TComponent* owner);

  TFloatKind FloatKind() const { return kind_; }
  void SetFloatKind(TFloatKind value) { kind_ = value; }
  int Precision() const { return precision_; }
  void SetPrecision(int value) { precision_ = value; }
  int Digits() const { return digits_; }
  void SetDigits(int value) { digits_ = value; }

  // The value for the float and currency kinds; 0 for the integer kind, an empty text, or a character
  // outside digits, signs and the process's separators.
  Extended GetFloatValue();
  // Fixed format with precision and digits (integer kind: the rounded value).
  virtual void SetFloatValue(Extended value);

  static void Publish(TPublisher<TI_CustomFloatEdit>& p);

 protected:
  // The number stands at the right edge.
  void CreateParams(TCreateParams& params) override;

 private:
  TFloatKind kind_ = fkFloat;
  int precision_ = 15;
  int digits_ = 2;
};

class TI_CFloatEdit : public TI_CustomFloatEdit {
  QZ_CLASS(TI_CFloatEdit, TI_CustomFloatEdit)

 public:
  explicit TI_CFloatEdit(TComponent* owner) : TI_CustomFloatEdit(owner) {}
};

void RegisterEditControls();

}  // namespace qz
