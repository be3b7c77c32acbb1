// Fields: the TField family that reads and writes one value of a dataset's current record.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/db/DB.h"
#include "platform/rtl/Variants.h"

#include <vector>

namespace qz {

class TADTField;
class TDataSet;
class TField;
class TStream;

using TFieldNotifyEvent = TMethodEvent<void(TField* Sender)>;
using TFieldGetTextEvent = TMethodEvent<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = TMethodEvent<void(TField* Sender, const AnsiString& Text)>;

class TField : public TComponent {
  QZ_CLASS(TField, TComponent)

 public:
  explicit TField(TComponent* owner);
  ~TField() override;
  void BeforeDestruction() override;

  // The dataset the field belongs to; joining or leaving one needs it closed.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // A persistent field of a form description belongs to the dataset it is written in.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& name);
  // The object field this one is a child of (nullptr for a top-level field).
  TADTField* ParentField() const { return parentField_; }
  // The field name behind the names of its parents, joined by dots.
  AnsiString FullName() const;
  // The field definition's number (1 ..) for data fields, -1 for calculated and lookup fields.
  int FieldNo() const { return fieldNo_; }
  // Offset of a calculated or lookup field's slot (flag byte, then the value) in the calculated area.
  int Offset() const { return offset_; }
  TFieldType DataType() const { return dataType_; }
  int Size() const { return size_; }
  void SetSize(int size);
  // Bytes of the value in a record buffer (GetFieldData copies this many).
  virtual int DataSize() const { return 0; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  virtual bool IsBlob() const { return false; }
  int Index() const;
  void SetIndex(int index);

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  // The field can take a value now: not read-only, a data field of an open dataset that can be modified.
  bool CanModify() const;
  bool IsIndexField() const;

  // Display properties.
  AnsiString DisplayLabel() const { return displayLabel_.empty() ? DisplayName() : displayLabel_; }
  void SetDisplayLabel(const AnsiString& value);
  AnsiString DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
  void SetDisplayWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& value) { editMask_ = value; }
  const AnsiString& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(const AnsiString& value) { defaultExpression_ = value; }

  // Lookup fields: KeyFields of this dataset are looked up as LookupKeyFields in LookupDataSet,
  // and LookupResultField of the found record is the value.
  const AnsiString& KeyFields() const { return keyFields_; }
  void SetKeyFields(const AnsiString& value) { keyFields_ = value; }
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* value);
  const AnsiString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const AnsiString& value) { lookupKeyFields_ = value; }
  const AnsiString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const AnsiString& value) { lookupResultField_ = value; }

  // Values of the current record. Reading a field of a closed dataset raises the closed-dataset error.
  AnsiString AsString() const { return GetAsString(); }
  void SetAsString(const AnsiString& value) { SetAsStringValue(value); }
  Integer AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(Integer value) { SetAsIntegerValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(Currency value) { SetAsCurrencyValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
  Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const Variant& value);
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  // The value in the old-value state (the record as it was before editing).
  Variant OldValue() const;
  bool IsNull() const { return GetIsNull(); }
  virtual void Clear();

  // Text for editing and for display, through OnGetText when assigned; SetText through OnSetText.
  AnsiString Text() const { return TextOf(false); }
  void SetText(const AnsiString& value);
  AnsiString DisplayText() const { return TextOf(true); }

  // Raw access: GetData copies DataSize bytes of the value into buffer (when given) and answers
  // whether the value is not NULL; SetData(nullptr) makes it NULL.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);
  // Runs OnValidate with buffer as the field's value (datasets call it before they store a value).
  virtual void Validate(const void* buffer);
  void FocusControl();
  void Assign(TPersistent* source) override;

  // Called by the dataset: binds the field to its definition when the dataset opens (and unbinds it).
  virtual void Bind(bool binding);
  void SetFieldNo(int fieldNo) { fieldNo_ = fieldNo; }
  void SetOffset(int offset) { offset_ = offset; }
  // Computes a lookup field's value in the calculate-fields state.
  void CalcLookupValue();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  static void Publish(TPublisher<TField>& p);

 protected:
  void SetDataType(TFieldType type) { dataType_ = type; }
  virtual void CheckTypeSize(int size);
  virtual int DefaultWidth() const { return 10; }
  virtual bool GetIsNull() const { return !GetData(nullptr); }
  virtual AnsiString GetAsString() const;
  virtual void SetAsStringValue(const AnsiString& value);
  virtual Integer GetAsInteger() const;
  virtual void SetAsIntegerValue(Integer value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual Currency GetAsCurrency() const { return Currency(GetAsFloat()); }
  virtual void SetAsCurrencyValue(Currency value) { SetAsFloatValue(value.ToDouble()); }
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime value);
  virtual Variant GetAsVariant() const;
  // A value that is neither NULL nor empty.
  virtual void SetVarValue(const Variant& value);
  virtual void GetText(AnsiString& text, bool displayText) const { text = GetAsString(); }
  virtual void SetTextValue(const AnsiString& text) { SetAsStringValue(text); }
  [[noreturn]] void AccessError(const char* typeName) const;
  void PropertyChanged(bool layoutAffected);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TFields;
  friend class TADTField;
  AnsiString TextOf(bool displayText) const;

  TDataSet* dataSet_ = nullptr;
  TADTField* parentField_ = nullptr;
  AnsiString fieldName_;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int fieldNo_ = 0;
  int offset_ = 0;
  TFieldKind fieldKind_ = fkData;
  bool readOnly_ = false;
  bool required_ = false;
  bool visible_ = true;
  AnsiString displayLabel_;
  int displayWidth_ = 0;
  TAlignment alignment_ = taLeftJustify;
  AnsiString editMask_;
  AnsiString defaultExpression_;
  AnsiString keyFields_;
  TDataSet* lookupDataSet_ = nullptr;
  AnsiString lookupKeyFields_;
  AnsiString lookupResultField_;
  // While OnValidate runs, GetData reads the value being validated.
  const void* validateBuffer_ = nullptr;
  bool validating_ = false;
};

using TFieldClass = TClass;

// Text fields: Size characters, stored zero-terminated in Size + 1 bytes.
class TStringField : public TField {
  QZ_CLASS(TStringField, TField)

 public:
  explicit TStringField(TComponent* owner);
  int DataSize() const override { return Size() + 1; }
  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool value) { SetDataType(value ? ftFixedChar : ftString); }
  bool GetValue(AnsiString& value) const;
  // Kept for the datasets that convert between character sets; nothing here converts.
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool value) { transliterate_ = value; }

  static void Publish(TPublisher<TStringField>& p);

 protected:
  void CheckTypeSize(int size) override;
  int DefaultWidth() const override { return Size(); }
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsStringValue(VarToStr(value)); }

 private:
  bool transliterate_ = true;
};

// A GUID as its 38-character text.
class TGuidField : public TStringField {
  QZ_CLASS(TGuidField, TStringField)

 public:
  explicit TGuidField(TComponent* owner);

 protected:
  void CheckTypeSize(int size) override;
};

// UTF-16 text: a 32-bit byte count followed by at most Size code units (2 * Size + 4 bytes).
class TWideStringField : public TStringField {
  QZ_CLASS(TWideStringField, TStringField)

 public:
  explicit TWideStringField(TComponent* owner);
  int DataSize() const override { return 2 * Size() + 4; }
  bool GetWideValue(WideString& value) const;
  WideString AsWideString() const;
  void SetAsWideString(const WideString& value);

 protected:
  AnsiString GetAsString() const override { return WideToAnsi(AsWideString()); }
  void SetAsStringValue(const AnsiString& value) override { SetAsWideString(AnsiToWide(value)); }
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsWideString(VarToWideStr(value)); }
};

// Numbers: right-aligned, with DisplayFormat and EditFormat patterns.
class TNumericField : public TField {
  QZ_CLASS(TNumericField, TField)

 public:
  explicit TNumericField(TComponent* owner);
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const AnsiString& value);
  const AnsiString& EditFormat() const { return editFormat_; }
  void SetEditFormat(const AnsiString& value);

  static void Publish(TPublisher<TNumericField>& p);

 protected:
  // The pattern for the text: DisplayFormat for display (and for editing without EditFormat).
  const AnsiString& FormatFor(bool displayText) const;

 private:
  AnsiString displayFormat_;
  AnsiString editFormat_;
};

// 32-bit integers; MinValue/MaxValue (both 0: the type's range) limit what can be stored.
class TIntegerField : public TNumericField {
  QZ_CLASS(TIntegerField, TNumericField)

 public:
  explicit TIntegerField(TComponent* owner);
  int DataSize() const override { return 4; }
  Integer MinValue() const { return minValue_; }
  void SetMinValue(Integer value) { minValue_ = value; }
  Integer MaxValue() const { return maxValue_; }
  void SetMaxValue(Integer value) { maxValue_ = value; }
  bool GetValue(Integer& value) const;

  static void Publish(TPublisher<TIntegerField>& p);

 protected:
  void SetRange(Int64 minRange, Int64 maxRange);
  void CheckRange(Int64 value) const;
  // Reads and writes the value in the record's width.
  virtual Integer ReadRaw(const Byte* data) const;
  virtual void WriteRaw(Byte* data, Integer value) const;

  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsIntegerValue(value.AsInteger()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  Integer minValue_ = 0;
  Integer maxValue_ = 0;
  Int64 minRange_;
  Int64 maxRange_;
};

class TSmallintField : public TIntegerField {
  QZ_CLASS(TSmallintField, TIntegerField)

 public:
  explicit TSmallintField(TComponent* owner);
  int DataSize() const override { return 2; }

 protected:
  Integer ReadRaw(const Byte* data) const override;
  void WriteRaw(Byte* data, Integer value) const override;
};

class TWordField : public TIntegerField {
  QZ_CLASS(TWordField, TIntegerField)

 public:
  explicit TWordField(TComponent* owner);
  int DataSize() const override { return 2; }

 protected:
  Integer ReadRaw(const Byte* data) const override;
  void WriteRaw(Byte* data, Integer value) const override;
};

class TAutoIncField : public TIntegerField {
  QZ_CLASS(TAutoIncField, TIntegerField)

 public:
  explicit TAutoIncField(TComponent* owner);
};

// 64-bit integers.
class TLargeintField : public TNumericField {
  QZ_CLASS(TLargeintField, TNumericField)

 public:
  explicit TLargeintField(TComponent* owner);
  int DataSize() const override { return 8; }
  Int64 AsLargeInt() const;
  void SetAsLargeInt(Int64 value);
  bool GetValue(Int64& value) const;

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Integer GetAsInteger() const override { return static_cast<Integer>(AsLargeInt()); }
  void SetAsIntegerValue(Integer value) override { SetAsLargeInt(value); }
  double GetAsFloat() const override { return static_cast<double>(AsLargeInt()); }
  void SetAsFloatValue(double value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsLargeInt(value.AsInt64()); }
  void GetText(AnsiString& text, bool displayText) const override;
};

// Doubles; with Currency set the text is formatted as money. MinValue/MaxValue both 0: no limit.
class TFloatField : public TNumericField {
  QZ_CLASS(TFloatField, TNumericField)

 public:
  explicit TFloatField(TComponent* owner);
  int DataSize() const override { return 8; }
  bool Currency() const { return currency_; }
  void SetCurrency(bool value);
  int Precision() const { return precision_; }
  void SetPrecision(int value);
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }
  bool GetValue(double& value) const;

  static void Publish(TPublisher<TFloatField>& p);

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer value) override { SetAsFloatValue(value); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsFloatValue(value.AsDouble()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 15;
  double minValue_ = 0;
  double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
  QZ_CLASS(TCurrencyField, TFloatField)

 public:
  explicit TCurrencyField(TComponent* owner);
};

// Binary-coded decimals: the record holds the dataset's BCD form (34 bytes), converted through
// the dataset's BCDToCurr and CurrToBCD.
class TBCDField : public TNumericField {
  QZ_CLASS(TBCDField, TNumericField)

 public:
  static constexpr int BcdSize = 34;
  explicit TBCDField(TComponent* owner);
  int DataSize() const override { return BcdSize; }
  bool Currency() const { return currency_; }
  void SetCurrency(bool value);
  int Precision() const { return precision_; }
  void SetPrecision(int value) { precision_ = value; }
  bool GetValue(qz::Currency& value) const;

 protected:
  void CheckTypeSize(int size) override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Integer GetAsInteger() const override;
  void SetAsIntegerValue(Integer value) override { SetAsCurrencyValue(qz::Currency(value)); }
  double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
  void SetAsFloatValue(double value) override { SetAsCurrencyValue(qz::Currency(value)); }
  qz::Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(qz::Currency value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsCurrencyValue(value.AsCurrency()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 0;
};

// Booleans as a 16-bit value (0 false, anything else true; true is written as -1).
// DisplayValues "Yes;No" gives the texts of true and false.
class TBooleanField : public TField {
  QZ_CLASS(TBooleanField, TField)

 public:
  explicit TBooleanField(TComponent* owner);
  int DataSize() const override { return 2; }
  const AnsiString& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const AnsiString& value);
  bool GetValue(bool& value) const;

  static void Publish(TPublisher<TBooleanField>& p);

 protected:
  int DefaultWidth() const override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsBooleanValue(value.AsBoolean()); }

 private:
  AnsiString displayValues_;
  AnsiString textValues_[2];  // false, true
};

// Date and time in the record's native form (see DB.h); DisplayFormat as for FormatDateTime.
class TDateTimeField : public TField {
  QZ_CLASS(TDateTimeField, TField)

 public:
  explicit TDateTimeField(TComponent* owner);
  int DataSize() const override { return 8; }
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const AnsiString& value);
  bool GetValue(TDateTime& value) const;

  static void Publish(TPublisher<TDateTimeField>& p);

 protected:
  int DefaultWidth() const override { return 18; }
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsDateTimeValue(value.AsDateTime()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  AnsiString displayFormat_;
};

class TDateField : public TDateTimeField {
  QZ_CLASS(TDateField, TDateTimeField)

 public:
  explicit TDateField(TComponent* owner);
  int DataSize() const override { return 4; }

 protected:
  int DefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
  QZ_CLASS(TTimeField, TDateTimeField)

 public:
  explicit TTimeField(TComponent* owner);
  int DataSize() const override { return 4; }

 protected:
  int DefaultWidth() const override { return 8; }
};

// Binary values; AsString gives the bytes as they are.
class TBinaryField : public TField {
  QZ_CLASS(TBinaryField, TField)

 public:
  explicit TBinaryField(TComponent* owner);
  TBytes AsBytes() const;
  void SetAsBytes(const TBytes& value);

 protected:
  void CheckTypeSize(int size) override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
  // The stored bytes of a record value of DataSize bytes, and the reverse.
  virtual TBytes Unpack(const Byte* data) const = 0;
  virtual void Pack(const TBytes& value, Byte* data) const = 0;
};

// Size bytes.
class TBytesField : public TBinaryField {
  QZ_CLASS(TBytesField, TBinaryField)

 public:
  explicit TBytesField(TComponent* owner);
  int DataSize() const override { return Size(); }

 protected:
  TBytes Unpack(const Byte* data) const override;
  void Pack(const TBytes& value, Byte* data) const override;
};

// A 16-bit length followed by up to Size bytes.
class TVarBytesField : public TBinaryField {
  QZ_CLASS(TVarBytesField, TBinaryField)

 public:
  explicit TVarBytesField(TComponent* owner);
  int DataSize() const override { return Size() + 2; }

 protected:
  TBytes Unpack(const Byte* data) const override;
  void Pack(const TBytes& value, Byte* data) const override;
};

// Blobs: no value in the record; the data go through the dataset's CreateBlobStream.
class TBlobField : public TField {
  QZ_CLASS(TBlobField, TField)

 public:
  explicit TBlobField(TComponent* owner);
  bool IsBlob() const override { return true; }
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType type);
  // Set when a blob stream wrote the value of the current record.
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }
  int BlobSize() const;
  void Clear() override;

  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;
  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName) const;

 protected:
  void CheckTypeSize(int size) override;
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& value) override;
  Variant GetAsVariant() const override { return IsNull() ? Null() : Variant(GetAsString()); }
  void SetVarValue(const Variant& value) override { SetAsStringValue(VarToStr(value)); }
  void GetText(AnsiString& text, bool displayText) const override;
  // "(BLOB)" and the like: the upper-case form when the value is not NULL.
  virtual const char* TextTag() const { return "Blob"; }

 private:
  bool modified_ = false;
};

class TMemoField : public TBlobField {
  QZ_CLASS(TMemoField, TBlobField)

 public:
  explicit TMemoField(TComponent* owner);

 protected:
  const char* TextTag() const override { return "Memo"; }
};

class TGraphicField : public TBlobField {
  QZ_CLASS(TGraphicField, TBlobField)

 public:
  explicit TGraphicField(TComponent* owner);

 protected:
  const char* TextTag() const override { return "Graphic"; }
};

// The fields of a dataset in field order, or the children of an object field. The list frees the
// fields of its own level when it is cleared; a dataset's list may also show the children of its
// object fields, which their parent frees.
class TFields : public TObject {
  QZ_CLASS(TFields, TObject)

 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
  ~TFields() override;

  int Count() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;
  TField* operator[](int index) const { return Fields(index); }
  TDataSet* DataSet() const { return dataSet_; }
  void Add(TField* field);
  void Remove(TField* field);
  // Frees every field.
  void Clear();
  int IndexOf(const TField* field) const;
  TField* FindField(std::string_view name) const;
  // Raises "Feld '%s' nicht gefunden" for a name that is not there.
  TField* FieldByName(std::string_view name) const;
  TField* FieldByNumber(int fieldNo) const;
  void GetFieldNames(TStrings* list) const;
  void CheckFieldName(const AnsiString& name) const;
  void SetFieldIndex(TField* field, int index);

 private:
  friend class TADTField;
  bool OwnsField(const TField* field) const { return field->parentField_ == parentField_; }
  // Gives the fields of this list, and of the object fields below, to dataSet.
  void SetDataSet(TDataSet* dataSet);

  TDataSet* dataSet_;
  TADTField* parentField_ = nullptr;  // set in an object field's list of children
  std::vector<TField*> fields_;
};

// An object field (ftADT): its value is made of child fields, one per child definition, which it
// owns in Fields(). Its value as a variant is the array of the children's values; it is NULL when
// every child is.
class TADTField : public TField {
  QZ_CLASS(TADTField, TField)

 public:
  explicit TADTField(TComponent* owner);
  ~TADTField() override;
  TFields* Fields() const { return fields_; }
  int FieldCount() const { return fields_->Count(); }
  // Makes a field that belongs to no dataset a child of this one.
  void AddChild(TField* child);
  void Clear() override;

 protected:
  bool GetIsNull() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
  void GetText(AnsiString& text, bool displayText) const override { text = "(ADT)"; }

 private:
  TFields* fields_;
};

// The field class of each field type (nullptr where the framework has none).
TClass DefaultFieldClass(TFieldType type);

// Registers the field classes for form descriptions (persistent fields).
void RegisterFieldClasses();

}  // namespace qz
