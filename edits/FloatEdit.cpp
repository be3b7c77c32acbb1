/*
 * Turns the edit's text into a number and back, using the process's separators for reading and the
 * kind, precision and digits for writing.
 */
#include "edits/FloatEdit.h"

#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"

#include <cctype>
#include <cmath>

namespace qz {

TI_CustomFloatEdit::TI_CustomFloatEdit(TComponent* owner) : TEdit(owner) {}

void TI_CustomFloatEdit::CreateParams(TCreateParams& params) {
  TEdit::CreateParams(params);
  params.Style |= ES_RIGHT;
}

Extended TI_CustomFloatEdit::GetFloatValue() {
  if (kind_ == fkInteger) return 0;
  AnsiString text = Text(), digits;
  for (char c : text) {
    // Group separators are dropped before parsing: where the dot groups and the comma is decimal,
    // "1.234,5" becomes "1234,5".
    if (c == FormatSettings.ThousandSeparator) continue;
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-' && c != '+' && c != FormatSettings.DecimalSeparator)
      return 0;
    digits += c;
  }
  Extended value = 0;
  return TryStrToFloat(digits, value) ? value : 0;
}

void TI_CustomFloatEdit::SetFloatValue(Extended value) {
  // Halves round away from zero, so 2.5 is written as 3; digits_ plays no part here.
  if (kind_ == fkInteger) SetText(FloatToStrF(std::round(value), ffFixed, precision_, 0));
  else SetText(FloatToStrF(value, ffFixed, precision_, digits_));
}

void TI_CustomFloatEdit::Publish(TPublisher<TI_CustomFloatEdit>& p) {
  // These defaults repeat the fields' initial values; keep both equal.
  p.Enum("FloatKind", &TI_CustomFloatEdit::FloatKind, &TI_CustomFloatEdit::SetFloatKind).Default(fkFloat);
  p.Integer("Precision", &TI_CustomFloatEdit::Precision, &TI_CustomFloatEdit::SetPrecision).Default(15);
  p.Integer("Digits", &TI_CustomFloatEdit::Digits, &TI_CustomFloatEdit::SetDigits).Default(2);
}

void RegisterEditControls() { RegisterClasses({TI_CFloatEdit::StaticClass()}); }

}  // namespace qz
