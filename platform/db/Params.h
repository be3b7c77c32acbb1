// Query parameters and the parser of ":name" placeholders in SQL text.
#pragma once

#include "platform/classes/Collections.h"
#include "platform/db/DB.h"
#include "platform/rtl/Variants.h"

namespace qz {

class TField;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
QZ_ENUM_INFO(TParamType, "ptUnknown", "ptInput", "ptOutput", "ptInputOutput", "ptResult")

class TParam : public TCollectionItem {
  QZ_CLASS(TParam, TCollectionItem)

 public:
  explicit TParam(TCollection* collection) : TCollectionItem(collection) {}

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& value) { name_ = value; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType value) { dataType_ = value; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType value) { paramType_ = value; }
  // Whether a value was given (a NULL value counts as given).
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  void Clear();

  // Setting a value binds the parameter; the typed setters also set DataType.
  Variant Value() const { return value_; }
  void SetValue(const Variant& value);
  AnsiString AsString() const { return IsNull() ? AnsiString() : VarToStr(value_); }
  void SetAsString(const AnsiString& value) { SetTyped(ftString, value); }
  Integer AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
  void SetAsInteger(Integer value) { SetTyped(ftInteger, value); }
  void SetAsSmallInt(Integer value) { SetTyped(ftSmallint, value); }
  void SetAsWord(Integer value) { SetTyped(ftWord, value); }
  double AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
  void SetAsFloat(double value) { SetTyped(ftFloat, value); }
  Currency AsCurrency() const { return IsNull() ? Currency() : value_.AsCurrency(); }
  void SetAsCurrency(Currency value) { SetTyped(ftCurrency, value); }
  void SetAsBCD(Currency value) { SetTyped(ftBCD, value); }
  bool AsBoolean() const { return !IsNull() && value_.AsBoolean(); }
  void SetAsBoolean(bool value) { SetTyped(ftBoolean, value); }
  TDateTime AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetTyped(ftDateTime, Variant::FromDateTime(value)); }
  TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(TDateTime value) { SetTyped(ftDate, Variant::FromDateTime(value)); }
  TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(TDateTime value) { SetTyped(ftTime, Variant::FromDateTime(value)); }
  AnsiString AsMemo() const { return AsString(); }
  void SetAsMemo(const AnsiString& value) { SetTyped(ftMemo, value); }
  AnsiString AsBlob() const { return AsString(); }
  void SetAsBlob(const AnsiString& value) { SetTyped(ftBlob, value); }
  AnsiString Text() const { return AsString(); }
  // The text as value; the data type stays.
  void SetText(const AnsiString& value) { SetValue(value); }

  // Name, type and value of a field.
  void AssignField(TField* field);
  void AssignFieldValue(TField* field, const Variant& value);
  void Assign(TPersistent* source) override;

  static void Publish(TPublisher<TParam>& p);

 protected:
  AnsiString GetDisplayName() override { return name_; }

 private:
  void SetTyped(TFieldType type, const Variant& value);

  AnsiString name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptUnknown;
  bool bound_ = false;
  Variant value_;
};

class TParams : public TOwnedCollection {
  QZ_CLASS(TParams, TOwnedCollection)

 public:
  explicit TParams(TPersistent* owner = nullptr) : TOwnedCollection(owner, TParam::StaticClass()) {}

  TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* operator[](int index) const { return Items(index); }
  TParam* AddParam() { return static_cast<TParam*>(TCollection::Add()); }
  TParam* CreateParam(TFieldType type, const AnsiString& name, TParamType paramType);
  // The first parameter of that name (without regard to case), or nullptr.
  TParam* FindParam(std::string_view name) const;
  // Raises "Parameter '%s' nicht gefunden".
  TParam* ParamByName(std::string_view name) const;
  // Values of the parameters of the same names in source.
  void AssignValues(const TParams* source);
  bool IsEqual(const TParams* other) const;

  // The SQL text with every ":name" placeholder replaced by "?" and every "::" by ":"; with
  // doCreate one input parameter is added per placeholder, in order. Placeholders inside quoted
  // literals are text; a name is a run of letters, digits and "_$#@." or a quoted text.
  AnsiString ParseSQL(const AnsiString& sql, bool doCreate);
};

}  // namespace qz
