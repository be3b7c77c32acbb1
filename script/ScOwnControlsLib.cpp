/*
 * Gives scripts three preset controls. Their constructors set colours, fonts and edit options, so
 * a control created from a script starts with the intended look without further calls. The
 * module's constructor makes the classes known to the script under a base class name and adds a
 * Date and a Value property, whose setters take the script's value as a double.
 */
#include "script/ScOwnControlsLib.h"

namespace qz {

namespace {

constexpr TColor ScriptControlColor = static_cast<TColor>(0x79E1FF);

void SetTahoma9(TControl* control) {
  control->Font()->SetName("Tahoma");
  control->Font()->SetSize(9);
}

// White, Tahoma of height -12 in the window-text colour, character set 0, own font.
void SetEditLook(TControl* control, TFontStyles styles) {
  control->SetColor(clWhite);
  TFont* font = control->Font();
  font->SetName("Tahoma");
  font->SetSize(9);
  font->SetCharset(0);
  font->SetColor(clWindowText);
  // Size and Height are two views of one font setting, so the later call decides. At 96 dots per
  // inch 9 points are 9 * 96 / 72 = 12 pixels; the minus sign asks for character height without
  // internal leading.
  font->SetHeight(-12);
  font->SetStyle(styles);
  control->SetParentFont(false);
}

}  // namespace

TscFlatbutton::TscFlatbutton(TComponent* owner) : TFlatButton(owner) {
  SetColor(ScriptControlColor);
  SetTahoma9(this);
}

TscECDateEdit::TscECDateEdit(TComponent* owner) : TECDateEdit(owner) {
  SetEditLook(this, {});
  SetTabOrder(1);
  SetDrawStyle(IEditTypes::fsFlat);
  SetChoiceButtonWidth(16);
  SetDataDraggingEnabled(false);
  SetChecked(true);
  SetKind(dkDate);
  SetShowWeekDay(false);
}

TscCFloatEdit::TscCFloatEdit(TComponent* owner) : TI_CFloatEdit(owner) {
  SetColor(ScriptControlColor);
  SetTahoma9(this);
  SetEditLook(this, {fsBold});
  SetParentShowHint(false);
  SetShowHint(true);
  SetTabOrder(0);
  SetText("0,00");
  OnEnter = TNotifyEvent(this, &TscCFloatEdit::EnterFirstTime);
  SetAlignment(taRightJustify);
  SetDrawStyle(IEditTypes::fsFlat);
  SetChoiceButtonWidth(16);
  SetMasked(false);
  SetLimitCheck(false);
  SetButtonExist(false);
  DataType()->SetKind(deCurrency);
  DataType()->SetPrecision(20);
  DataType()->SetDigits(2);
}

void TscCFloatEdit::EnterFirstTime(TObject*) { SetKeysWhilePopupOpen(true); }

TscOwnControlsFunctions::TscOwnControlsFunctions(TscScript* script) : TscClassLibraryModule(script) {
  // Needs no members added by hand: the class variable picks up the published properties by
  // itself.
  AddClass(TscFlatbutton::StaticClass(), "TWinControl");
  // A date-time is a count of days with the time as its fraction, which is why the setter can read
  // it as a double.
  AddProperty(
      AddClass(TscECDateEdit::StaticClass(), "TCustomEdit"), "Date", "datetime",
      [](TObject* o) { return Variant::FromDateTime(As<TscECDateEdit>(o)->GetDate()); },
      [](TObject* o, const Variant& v) { As<TscECDateEdit>(o)->SetDate(v.AsDouble()); });
  AddProperty(
      AddClass(TscCFloatEdit::StaticClass(), "TCustomEdit"), "Value", "double",
      [](TObject* o) { return Variant(As<TscCFloatEdit>(o)->GetValue()); },
      [](TObject* o, const Variant& v) { As<TscCFloatEdit>(o)->SetValue(v.AsDouble()); });
}

}  // namespace qz
