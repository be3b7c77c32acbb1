/*
 * Converts between typed values and the raw bytes a dataset keeps for a field. A typed getter
 * calls its class's GetValue, which fetches bytes through GetData, where false means null; a typed
 * setter builds the bytes and hands them to SetData. During OnValidate, GetData serves the pending
 * value instead of the stored one. Blob fields bypass the buffers and use dataset streams, and
 * structured fields delegate to their children. TFields keeps the field order and maintains the
 * fields' dataset pointers, so joining or leaving a dataset goes through its Add and Remove.
 */
#include "platform/db/Fields.h"

#include "platform/classes/Streams.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qz {

namespace {

// Copies bytes instead of casting the pointer, because a field's data need not be aligned for T. T
// must be trivially copyable.
template <class T>
T ReadValue(const Byte* data) {
  T v;
  std::memcpy(&v, data, sizeof(T));
  return v;
}

// Writes exactly sizeof(T) bytes, so T fixes the storage width; callers name it explicitly where
// the value at hand has another type.
template <class T>
void WriteValue(Byte* data, T v) {
  std::memcpy(data, &v, sizeof(T));
}

}  // namespace

// TField

void TField::Publish(TPublisher<TField>& p) {
  p.String("FieldName", &TField::fieldName_, &TField::SetFieldName);
  p.String("DisplayLabel", &TField::displayLabel_, &TField::SetDisplayLabel);
  p.Integer("DisplayWidth", &TField::displayWidth_, &TField::SetDisplayWidth).Default(0);
  p.Enum("FieldKind", &TField::fieldKind_, &TField::SetFieldKind).Default(fkData);
  p.Integer("Size", &TField::size_, &TField::SetSize).Default(0);
  p.Bool("ReadOnly", &TField::readOnly_, &TField::SetReadOnly).Default(false);
  p.Bool("Required", &TField::required_, &TField::SetRequired).Default(false);
  p.Bool("Visible", &TField::visible_, &TField::SetVisible).Default(true);
  p.String("EditMask", &TField::editMask_, &TField::SetEditMask);
  p.String("DefaultExpression", &TField::defaultExpression_, &TField::SetDefaultExpression);
  p.String("KeyFields", &TField::keyFields_, &TField::SetKeyFields);
  p.Object("LookupDataSet", &TField::lookupDataSet_, &TField::SetLookupDataSet);
  p.String("LookupKeyFields", &TField::lookupKeyFields_, &TField::SetLookupKeyFields);
  p.String("LookupResultField", &TField::lookupResultField_, &TField::SetLookupResultField);
  p.Event("OnChange", &TField::OnChange);
  p.Event("OnValidate", &TField::OnValidate);
  p.Event("OnGetText", &TField::OnGetText);
  p.Event("OnSetText", &TField::OnSetText);
}

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  // The lists hold plain pointers, so the field leaves them before its memory goes. When
  // TFields::Clear is the one freeing it, the field is already off that list and Remove finds
  // nothing.
  if (dataSet_) dataSet_->Fields()->Remove(this);
  if (parentField_) parentField_->Fields()->Remove(this);
}

void TField::BeforeDestruction() {
  // Closing happens here and not in the destructor, while the derived parts of the field still
  // exist. A dataset that is being destroyed itself is left alone.
  TComponent::BeforeDestruction();
  // A dataset cannot stay open with a field taken away.
  if (dataSet_ && dataSet_->Active() && !dataSet_->ComponentState().Contains(csDestroying)) dataSet_->Close();
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Drops the pointer when the lookup dataset is freed first; SetLookupDataSet registers for this
  // notice.
  if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

// Moves the field to another dataset, or detaches it for nullptr. Both datasets must be closed,
// and all checks run before the first change, so a failure leaves the field where it was.
void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) {
    dataSet->CheckInactive();
    // A field read from a form description joins before its name is read; SetFieldName checks it then.
    if (!ComponentState().Contains(csReading)) dataSet->Fields()->CheckFieldName(fieldName_);
  }
  // Remove clears dataSet_ and Add sets it, so this order is required; the pointer is not assigned
  // here directly.
  if (dataSet_) dataSet_->Fields()->Remove(this);
  if (dataSet) dataSet->Fields()->Add(this);
}

TComponent* TField::GetParentComponent() const { return dataSet_; }

void TField::SetParentComponent(TComponent* parent) {
  // A parent that is not a dataset is ignored.
  if (auto* dataSet = dynamic_cast<TDataSet*>(parent)) SetDataSet(dataSet);
}

AnsiString TField::FullName() const {
  // Climbs through the parents: a child City of a field Address gives "Address.City".
  return parentField_ ? parentField_->FullName() + "." + fieldName_ : fieldName_;
}

void TField::SetFieldName(const AnsiString& name) {
  // A change of case alone skips the check, because the field would find its own entry and report
  // a duplicate.
  if (dataSet_ && !SameText(name, fieldName_)) dataSet_->Fields()->CheckFieldName(name);
  fieldName_ = name;
  PropertyChanged(true);
}

// The size determines how the record data is laid out, so it may change only while the dataset is
// closed. The check comes before the assignment and a rejected size changes nothing.
void TField::SetSize(int size) {
  if (dataSet_) dataSet_->CheckInactive();
  CheckTypeSize(size);
  size_ = size;
}

void TField::CheckTypeSize(int size) {
  // Base rule for types without a variable length; classes that take a size override it.
  if (size != 0) DatabaseError(SInvalidFieldSize);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (dataSet_) dataSet_->CheckInactive();
  fieldKind_ = kind;
}

int TField::Index() const { return dataSet_ ? dataSet_->Fields()->IndexOf(this) : -1; }

void TField::SetIndex(int index) {
  if (dataSet_) dataSet_->Fields()->SetFieldIndex(this, index);
}

void TField::SetReadOnly(bool value) {
  readOnly_ = value;
  PropertyChanged(false);
}

void TField::SetVisible(bool value) {
  visible_ = value;
  PropertyChanged(true);
}

void TField::SetDisplayLabel(const AnsiString& value) {
  // A label equal to the field name is stored as empty, so no copy of the old name stays behind
  // after a rename.
  displayLabel_ = value == fieldName_ ? AnsiString() : value;
  PropertyChanged(true);
}

void TField::SetDisplayWidth(int value) {
  displayWidth_ = value;
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment value) {
  alignment_ = value;
  PropertyChanged(false);
}

void TField::SetLookupDataSet(TDataSet* value) {
  if (dataSet_) dataSet_->CheckInactive();
  // The old dataset's notice is cancelled before the new one is registered, which keeps exactly
  // the current dataset tied to Notification.
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
  lookupDataSet_ = value;
  if (value) value->FreeNotification(this);
}

void TField::PropertyChanged(bool layoutAffected) {
  // A closed dataset is not told. Changes to the layout, such as visibility or width, send a
  // different event from those that only alter how values look.
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

bool TField::CanModify() const {
  // A field without a positive number cannot be modified, whatever the dataset allows.
  if (readOnly_ || !dataSet_ || fieldNo_ <= 0) return false;
  // While a search key is being entered, only fields of the index take values, and the field's
  // dataset is not asked for CanModify.
  if (dataSet_->State() == dsSetKey) return IsIndexField();
  return dataSet_->CanModify();
}

bool TField::IsIndexField() const { return dataSet_ && dataSet_->GetIsIndexField(this); }

void TField::SetAsVariant(const Variant& value) {
  // Null and empty variants end here, so the SetVarValue overrides need not deal with them when
  // called this way.
  if (value.IsNull() || value.IsEmpty()) Clear();
  else SetVarValue(value);
}

Variant TField::OldValue() const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // Has the dataset read this field as if it were in the dsOldValue state, which yields the value
  // before the edit.
  return dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

// A null buffer stands for the null value throughout the data path.
void TField::Clear() { SetData(nullptr); }

AnsiString TField::TextOf(bool displayText) const {
  AnsiString text;
  // The handler replaces GetText completely; if it assigns nothing, the text stays empty.
  if (OnGetText) OnGetText(const_cast<TField*>(this), text, displayText);
  else GetText(text, displayText);
  return text;
}

void TField::SetText(const AnsiString& value) {
  // A handler takes over the whole assignment; the value is not stored unless the handler does so.
  if (OnSetText) OnSetText(this, value);
  else SetTextValue(value);
}

// Returns false for null and then leaves the buffer to the caller. A null buffer pointer only asks
// whether there is a value; otherwise it must have room for DataSize bytes.
bool TField::GetData(void* buffer) const {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  // Inside OnValidate the field reads as the value about to be stored, so a handler can use the
  // normal typed getters.
  if (validating_) {
    // The pending value is null.
    if (!validateBuffer_) return false;
    if (buffer) std::memcpy(buffer, validateBuffer_, DataSize());
    return true;
  }
  dataSet_->CheckActive();
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  dataSet_->CheckActive();
  dataSet_->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // Resets the state in a destructor, so the field goes back to reading stored data even when the
  // handler raises.
  struct Restore {
    TField* f;
    ~Restore() {
      f->validating_ = false;
      f->validateBuffer_ = nullptr;
    }
  } restore{this};
  // Only the pointer is kept, so the buffer has to stay alive until the handler returns.
  validateBuffer_ = buffer;
  validating_ = true;
  // A handler rejects the value by raising; the exception passes through to the caller of
  // Validate.
  OnValidate(this);
}

void TField::FocusControl() {
  // The field travels as the integer argument of the event, so the receiver must cast it back to a
  // field pointer.
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

void TField::Assign(TPersistent* source) {
  if (!source) {
    Clear();
  } else if (auto* field = dynamic_cast<TField*>(source)) {
    // Goes through a variant, so fields of different types can be assigned as long as the target
    // accepts the value; a null source value clears the target.
    SetAsVariant(field->AsVariant());
  } else {
    TComponent::Assign(source);
  }
}

void TField::Bind(bool binding) {
  // Only lookup fields are checked, and only when binding, not when the binding is released.
  if (!binding || fieldKind_ != fkLookup) return;
  // A lookup needs its own dataset, key fields on both sides and a result field; looking up in the
  // field's own dataset is rejected.
  if (!lookupDataSet_ || lookupDataSet_ == dataSet_ || keyFields_.empty() || lookupKeyFields_.empty() ||
      lookupResultField_.empty())
    DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, dataSet_);
  dataSet_->GetFieldList(keyFields_);
}

void TField::CalcLookupValue() {
  // With the lookup dataset missing or closed nothing is assigned, and the field keeps what it
  // had.
  if (lookupDataSet_ && lookupDataSet_->Active())
    SetAsVariant(lookupDataSet_->Lookup(lookupKeyFields_, dataSet_->FieldValues(keyFields_), lookupResultField_));
}

void TField::AccessError(const char* typeName) const {
  // Must not return: the getters below have no return statement and depend on the exception.
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), typeName});
}

// Every conversion raises by default, so a field class supports exactly those it overrides.
AnsiString TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringValue(const AnsiString&) { AccessError("String"); }
Integer TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(Integer) { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

// TStringField

void TStringField::Publish(TPublisher<TStringField>& p) {
  p.Bool("Transliterate", &TStringField::Transliterate, &TStringField::SetTransliterate).Default(true);
}

TStringField::TStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftString);
  // CheckTypeSize resolves to this class's version here even when a derived field is being built,
  // since the derived part does not exist yet.
  SetSize(20);
}

void TStringField::CheckTypeSize(int size) {
  if (size < 0) DatabaseError(SInvalidFieldSize);
}

bool TStringField::GetValue(AnsiString& value) const {
  // One byte more than the size for the terminating NUL.
  AnsiString buffer(static_cast<std::size_t>(Size()) + 1, '\0');
  if (!GetData(buffer.data())) return false;
  // The text ends at the first NUL, so the zero padding written by SetAsStringValue is not part of
  // the value.
  value.assign(buffer.c_str());
  // Fixed-length columns are filled up with blanks, which are removed on reading.
  if (FixedChar()) value = TrimRight(value);
  return true;
}

AnsiString TStringField::GetAsString() const {
  AnsiString value;
  // Null and an empty string look the same here; GetAsVariant tells them apart.
  return GetValue(value) ? value : AnsiString();
}

void TStringField::SetAsStringValue(const AnsiString& value) {
  // The field's bytes with their NUL, on the stack for the usual sizes.
  const auto size = static_cast<std::size_t>(Size());
  char small[256];
  AnsiString large;
  char* buffer = small;
  // The array serves sizes up to 255, as 255 characters and the NUL fill its 256 bytes; size 256
  // needs 257 and takes the heap string.
  if (size >= sizeof small) {
    large.assign(size + 1, '\0');
    buffer = large.data();
  }
  // Longer values are cut without an error: "abcdef" in a field of size 4 is stored as "abcd".
  const std::size_t used = std::min(value.size(), size);
  std::memcpy(buffer, value.data(), used);
  // Clears the rest including the NUL, so no leftover stack bytes reach the record. For size 20
  // and "abc" that is 18 bytes.
  std::memset(buffer + used, 0, size + 1 - used);
  // An empty string is passed as a zeroed buffer and not as null, unlike in the numeric fields,
  // which clear themselves.
  SetData(buffer);
}

// Null arrives at the parser as an empty string; the conversion functions decide what that means.
Integer TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsIntegerValue(Integer value) { SetAsStringValue(IntToStr(value)); }
double TStringField::GetAsFloat() const { return static_cast<double>(StrToFloat(GetAsString())); }
void TStringField::SetAsFloatValue(double value) { SetAsStringValue(FloatToStr(value)); }

bool TStringField::GetAsBoolean() const {
  AnsiString s = GetAsString();
  // Only the first character counts: "Yes" and "true" give true, while "1", an empty string and
  // null give false. SetAsBooleanValue writes a letter this test understands.
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBooleanValue(bool value) { SetAsStringValue(value ? "T" : "F"); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeValue(TDateTime value) { SetAsStringValue(DateTimeToStr(value)); }

Variant TStringField::GetAsVariant() const {
  AnsiString value;
  return GetValue(value) ? Variant(value) : Null();
}

// TGuidField

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  // A GUID in braces has 32 digits, 4 hyphens and 2 braces, together 38 characters.
  SetSize(38);
}

void TGuidField::CheckTypeSize(int size) {
  // Accepts 0 or anything that holds the full text form; sizes from 1 to 37 would cut it.
  if (size != 0 && size < 38) DatabaseError(SInvalidFieldSize);
}

// TWideStringField

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner) { SetDataType(ftWideString); }

// The data starts with a four-byte length counted in bytes, followed by the UTF-16 units.
bool TWideStringField::GetWideValue(WideString& value) const {
  std::vector<Byte> buffer(DataSize());
  if (!GetData(buffer.data())) return false;
  // A stored length outside the field's capacity is pulled into range before it is used: for size
  // 20 the limit is 40 bytes.
  Integer bytes = std::clamp(ReadValue<Integer>(buffer.data()), 0, 2 * Size());
  value.assign(bytes / 2, u'\0');
  // Both lines halve the length, so an odd count rounds down to whole units: 7 bytes give 3 units
  // and copy 6 bytes.
  std::memcpy(value.data(), buffer.data() + 4, static_cast<std::size_t>(bytes / 2) * 2);
  return true;
}

WideString TWideStringField::AsWideString() const {
  WideString value;
  return GetWideValue(value) ? value : WideString();
}

void TWideStringField::SetAsWideString(const WideString& value) {
  std::vector<Byte> buffer(DataSize());
  // Size counts UTF-16 units, so a longer value is cut at that many units, which can split a
  // surrogate pair.
  std::size_t units = std::min<std::size_t>(value.size(), Size());
  // The prefix is in bytes: "abc" stores 6. The remaining bytes are zero because the vector starts
  // out zeroed.
  WriteValue<Integer>(buffer.data(), static_cast<Integer>(units * 2));
  std::memcpy(buffer.data() + 4, value.data(), units * 2);
  SetData(buffer.data());
}

Variant TWideStringField::GetAsVariant() const {
  WideString value;
  return GetWideValue(value) ? Variant(value) : Null();
}

// TNumericField

void TNumericField::Publish(TPublisher<TNumericField>& p) {
  p.String("DisplayFormat", &TNumericField::displayFormat_, &TNumericField::SetDisplayFormat);
  p.String("EditFormat", &TNumericField::editFormat_, &TNumericField::SetEditFormat);
}

TNumericField::TNumericField(TComponent* owner) : TField(owner) { SetAlignment(taRightJustify); }

void TNumericField::SetDisplayFormat(const AnsiString& value) {
  displayFormat_ = value;
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& value) {
  editFormat_ = value;
  PropertyChanged(false);
}

const AnsiString& TNumericField::FormatFor(bool displayText) const {
  // Without an edit format the display format also serves for editing. An empty result tells the
  // callers to use their default conversion.
  return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

// TIntegerField

void TIntegerField::Publish(TPublisher<TIntegerField>& p) {
  p.Integer("MinValue", &TIntegerField::minValue_, &TIntegerField::SetMinValue).Default(0);
  p.Integer("MaxValue", &TIntegerField::maxValue_, &TIntegerField::SetMaxValue).Default(0);
}

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftInteger);
  // Derived classes narrow this to what their storage can hold.
  SetRange(std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max());
}

void TIntegerField::SetRange(Int64 minRange, Int64 maxRange) {
  minRange_ = minRange;
  maxRange_ = maxRange;
}

// Takes 64 bits so that callers can test a value before narrowing it.
void TIntegerField::CheckRange(Int64 value) const {
  // Both limits at 0 mean that none are set. As soon as one differs, both apply and stand in place
  // of the type's range: -5 and 0 accept -5 to 0.
  bool own = minValue_ != 0 || maxValue_ != 0;
  Int64 lo = own ? minValue_ : minRange_;
  Int64 hi = own ? maxValue_ : maxRange_;
  if (value < lo || value > hi)
    DatabaseErrorFmt(SFieldRangeError, {IntToStr(value), DisplayName(), IntToStr(lo), IntToStr(hi)});
}

// ReadRaw and WriteRaw are the points where the narrower types plug in their storage width;
// everything else here works on 32 bits.
Integer TIntegerField::ReadRaw(const Byte* data) const { return ReadValue<Integer>(data); }
void TIntegerField::WriteRaw(Byte* data, Integer value) const { WriteValue<Integer>(data, value); }

bool TIntegerField::GetValue(Integer& value) const {
  // Sized for the widest type of this family; a two-byte field fills only the first half.
  Byte data[4] = {};
  // On null the output is left unassigned, so callers must look at the result first.
  if (!GetData(data)) return false;
  value = ReadRaw(data);
  return true;
}

AnsiString TIntegerField::GetAsString() const {
  Integer value;
  return GetValue(value) ? IntToStr(value) : AnsiString();
}

void TIntegerField::SetAsStringValue(const AnsiString& value) {
  // Empty text means null, not zero.
  if (value.empty()) return Clear();
  Int64 v;
  // Parsing in 64 bits makes "3000000000" a range error that names the limits, and not an invalid
  // number.
  if (!TryStrToInt64(value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
  // Has to precede the cast below, which would otherwise wrap the value into a valid-looking one
  // before SetAsIntegerValue checks it.
  CheckRange(v);
  SetAsIntegerValue(static_cast<Integer>(v));
}

Integer TIntegerField::GetAsInteger() const {
  Integer value;
  // Null reads as 0; use the variant or the text to tell the two apart.
  return GetValue(value) ? value : 0;
}

void TIntegerField::SetAsIntegerValue(Integer value) {
  CheckRange(value);
  Byte data[4] = {};
  WriteRaw(data, value);
  SetData(data);
}

double TIntegerField::GetAsFloat() const { return GetAsInteger(); }

void TIntegerField::SetAsFloatValue(double value) {
  Int64 v = Round(value);
  // The rounded value is checked at 64 bits first, for the same reason as in SetAsStringValue.
  CheckRange(v);
  SetAsIntegerValue(static_cast<Integer>(v));
}

Variant TIntegerField::GetAsVariant() const {
  Integer value;
  return GetValue(value) ? Variant(value) : Null();
}

void TIntegerField::GetText(AnsiString& text, bool displayText) const {
  Integer value;
  // Null shows as empty text, so it remains distinct from a displayed 0.
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const AnsiString& format = FormatFor(displayText);
  text = format.empty() ? IntToStr(value) : FormatFloat(format, value);
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftSmallint);
  SetRange(-32768, 32767);
}

// Sign-extends: the bytes FF FF read as -1 here and as 65535 in TWordField.
Integer TSmallintField::ReadRaw(const Byte* data) const { return ReadValue<std::int16_t>(data); }
void TSmallintField::WriteRaw(Byte* data, Integer value) const {
  WriteValue<std::int16_t>(data, static_cast<std::int16_t>(value));
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
  SetDataType(ftWord);
  SetRange(0, 65535);
}

// Reads without a sign, so the upper half of the range stays positive.
Integer TWordField::ReadRaw(const Byte* data) const { return ReadValue<Word>(data); }
void TWordField::WriteRaw(Byte* data, Integer value) const { WriteValue<Word>(data, static_cast<Word>(value)); }

// Keeps the 32-bit storage and the full range of TIntegerField; only the data type differs.
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }

// TLargeintField

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) { SetDataType(ftLargeint); }

bool TLargeintField::GetValue(Int64& value) const {
  Byte data[8] = {};
  if (!GetData(data)) return false;
  value = ReadValue<Int64>(data);
  return true;
}

Int64 TLargeintField::AsLargeInt() const {
  Int64 value;
  return GetValue(value) ? value : 0;
}

// Stores the value without a range check, as the storage covers all of Int64.
void TLargeintField::SetAsLargeInt(Int64 value) {
  Byte data[8];
  WriteValue(data, value);
  SetData(data);
}

AnsiString TLargeintField::GetAsString() const {
  Int64 value;
  return GetValue(value) ? IntToStr(value) : AnsiString();
}

void TLargeintField::SetAsStringValue(const AnsiString& value) {
  if (value.empty()) return Clear();
  Int64 v;
  if (!TryStrToInt64(value, v)) DatabaseErrorFmt(SInvalidIntegerValue, {value, DisplayName()});
  SetAsLargeInt(v);
}

// Fractions are rounded to a whole number, not cut off.
void TLargeintField::SetAsFloatValue(double value) { SetAsLargeInt(Round(value)); }

Variant TLargeintField::GetAsVariant() const {
  Int64 value;
  return GetValue(value) ? Variant(value) : Null();
}

void TLargeintField::GetText(AnsiString& text, bool displayText) const {
  Int64 value;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const AnsiString& format = FormatFor(displayText);
  // The cast is needed only for the formatter; without a format the integer is printed directly.
  text = format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<Extended>(value));
}

// TFloatField

void TFloatField::Publish(TPublisher<TFloatField>& p) {
  p.Bool("Currency", &TFloatField::currency_, &TFloatField::SetCurrency).Default(false);
  p.Integer("Precision", &TFloatField::precision_, &TFloatField::SetPrecision).Default(15);
  p.Float("MinValue", &TFloatField::minValue_, &TFloatField::SetMinValue);
  p.Float("MaxValue", &TFloatField::maxValue_, &TFloatField::SetMaxValue);
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { SetDataType(ftFloat); }

void TFloatField::SetCurrency(bool value) {
  currency_ = value;
  PropertyChanged(false);
}

void TFloatField::SetPrecision(int value) {
  // Out-of-range requests are adjusted, not rejected: 0 becomes 2 and 20 becomes 15.
  precision_ = std::clamp(value, 2, 15);
  PropertyChanged(false);
}

bool TFloatField::GetValue(double& value) const {
  Byte data[8] = {};
  if (!GetData(data)) return false;
  value = ReadValue<double>(data);
  return true;
}

AnsiString TFloatField::GetAsString() const {
  double value;
  return GetValue(value) ? FloatToStr(value) : AnsiString();
}

void TFloatField::SetAsStringValue(const AnsiString& value) {
  // Empty text stores null, and the text is parsed completely before anything is written.
  if (value.empty()) return Clear();
  double v;
  if (!TryStrToFloat(value, v)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
  SetAsFloatValue(v);
}

Integer TFloatField::GetAsInteger() const { return static_cast<Integer>(Round(GetAsFloat())); }

double TFloatField::GetAsFloat() const {
  double value;
  return GetValue(value) ? value : 0;
}

void TFloatField::SetAsFloatValue(double value) {
  // As with integer fields, limits of 0 and 0 mean none; otherwise both ends are inclusive.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_))
    DatabaseErrorFmt(SFieldRangeError, {FloatToStr(value), DisplayName(), FloatToStr(minValue_), FloatToStr(maxValue_)});
  Byte data[8];
  WriteValue(data, value);
  SetData(data);
}

Variant TFloatField::GetAsVariant() const {
  double value;
  return GetValue(value) ? Variant(value) : Null();
}

void TFloatField::GetText(AnsiString& text, bool displayText) const {
  double value;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const AnsiString& format = FormatFor(displayText);
  // A format string wins over the currency setting. Currency shows with its symbol for display and
  // as a plain fixed number for editing; other values use general notation with precision_ digits.
  if (!format.empty()) text = FormatFloat(format, value);
  else if (currency_) text = FloatToStrF(value, displayText ? ffCurrency : ffFixed, precision_, CurrencyDecimals);
  else text = FloatToStrF(value, ffGeneral, precision_, 0);
}

// Values are stored as double just like in TFloatField; only the type and the currency display
// differ.
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}

// TBCDField

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  // The default is also the largest size CheckTypeSize accepts.
  SetSize(4);
}

void TBCDField::CheckTypeSize(int size) {
  if (size < 0 || size > 4) DatabaseError(SInvalidFieldSize);
}

void TBCDField::SetCurrency(bool value) {
  currency_ = value;
  PropertyChanged(false);
}

bool TBCDField::GetValue(qz::Currency& value) const {
  Byte bcd[BcdSize] = {};
  if (!GetData(bcd)) return false;
  // The byte layout is the dataset's business, so it does the conversion. The pointer is valid
  // here because GetData raises without a dataset. A failed conversion is reported like null.
  return DataSet()->BCDToCurr(bcd, value);
}

qz::Currency TBCDField::GetAsCurrency() const {
  qz::Currency value;
  return GetValue(value) ? value : qz::Currency();
}

void TBCDField::SetAsCurrencyValue(qz::Currency value) {
  Byte bcd[BcdSize] = {};
  // Checked here already, since the dataset is used for the conversion before SetData could notice
  // that it is missing.
  if (!DataSet()) DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
  DataSet()->CurrToBCD(value, bcd);
  SetData(bcd);
}

AnsiString TBCDField::GetAsString() const {
  qz::Currency value;
  return GetValue(value) ? CurrToStr(value) : AnsiString();
}

void TBCDField::SetAsStringValue(const AnsiString& value) {
  // Empty text clears the field; anything else must parse as a currency amount, or an error with
  // the field's name is raised.
  if (value.empty()) return Clear();
  qz::Currency v;
  if (!TryStrToCurr(value, v)) DatabaseErrorFmt(SInvalidFloatValue, {value, DisplayName()});
  SetAsCurrencyValue(v);
}

Integer TBCDField::GetAsInteger() const { return static_cast<Integer>(Round(GetAsCurrency().ToExtended())); }

Variant TBCDField::GetAsVariant() const {
  qz::Currency value;
  return GetValue(value) ? Variant(value) : Null();
}

void TBCDField::GetText(AnsiString& text, bool displayText) const {
  qz::Currency value;
  if (!GetValue(value)) {
    text.clear();
    return;
  }
  const AnsiString& format = FormatFor(displayText);
  // Same precedence as in TFloatField: format string, then currency display, then the plain
  // conversion.
  if (!format.empty()) text = FormatCurr(format, value);
  else if (currency_) text = CurrToStrF(value, displayText ? ffCurrency : ffFixed, CurrencyDecimals);
  else text = CurrToStr(value);
}

// TBooleanField

void TBooleanField::Publish(TPublisher<TBooleanField>& p) {
  p.String("DisplayValues", &TBooleanField::displayValues_, &TBooleanField::SetDisplayValues);
}

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
  SetDataType(ftBoolean);
  // Goes through the setter so that both texts are filled with the defaults from the start.
  SetDisplayValues("");
}

void TBooleanField::SetDisplayValues(const AnsiString& value) {
  displayValues_ = value;
  if (value.empty()) {
    // Index 1 holds the text for true and index 0 that for false, so a bool can be used directly
    // as the index.
    textValues_[1] = STextTrue;
    textValues_[0] = STextFalse;
  } else {
    auto semi = value.find(';');
    // "Yes;No" gives "Yes" for true and "No" for false. Without a semicolon the whole string is
    // the true text and false is shown as empty.
    textValues_[1] = value.substr(0, semi);
    textValues_[0] = semi == AnsiString::npos ? AnsiString() : value.substr(semi + 1);
  }
  PropertyChanged(true);
}

int TBooleanField::DefaultWidth() const {
  // The longer of the two texts decides, so either value fits.
  return static_cast<int>(std::max(textValues_[0].size(), textValues_[1].size()));
}

bool TBooleanField::GetValue(bool& value) const {
  Byte data[2] = {};
  if (!GetData(data)) return false;
  // Any nonzero 16-bit value counts as true, not just the -1 written by SetAsBooleanValue.
  value = ReadValue<std::int16_t>(data) != 0;
  return true;
}

AnsiString TBooleanField::GetAsString() const {
  bool value;
  return GetValue(value) ? textValues_[value] : AnsiString();
}

void TBooleanField::SetAsStringValue(const AnsiString& value) {
  if (value.empty()) {
    // If one of the display values is empty, empty input selects that value; null results only
    // when both have text.
    if (textValues_[0].empty()) SetAsBooleanValue(false);
    else if (textValues_[1].empty()) SetAsBooleanValue(true);
    else Clear();
    return;
  }
  // The text may be a leading part of a display value.
  for (bool b : {false, true}) {
    // Case is ignored and false is tried first: with "On;Off" the input "O" gives false, while
    // "on" gives true. Input longer than a display text does not match it.
    if (AnsiSameText(value, LeftStr(textValues_[b], static_cast<int>(value.size())))) return SetAsBooleanValue(b);
  }
  DatabaseErrorFmt(SInvalidBoolValue, {value, DisplayName()});
}

bool TBooleanField::GetAsBoolean() const {
  bool value;
  // Null reads as false.
  return GetValue(value) && value;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  Byte data[2];
  // The value is written as a 16-bit number with all bits set for true.
  WriteValue<std::int16_t>(data, value ? -1 : 0);
  SetData(data);
}

Variant TBooleanField::GetAsVariant() const {
  bool value;
  return GetValue(value) ? Variant(value) : Null();
}

// TDateTimeField

void TDateTimeField::Publish(TPublisher<TDateTimeField>& p) {
  p.String("DisplayFormat", &TDateTimeField::displayFormat_, &TDateTimeField::SetDisplayFormat);
}

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) { SetDataType(ftDateTime); }

void TDateTimeField::SetDisplayFormat(const AnsiString& value) {
  displayFormat_ = value;
  PropertyChanged(false);
}

bool TDateTimeField::GetValue(TDateTime& value) const {
  Byte data[8] = {};
  if (!GetData(data)) return false;
  // The stored form depends on the data type, and SetAsDateTimeValue must mirror each case.
  switch (DataType()) {
    // The number is a day count and goes into the date part of the time stamp, with the time set
    // to 0.
    case ftDate: value = TimeStampToDateTime({0, ReadValue<Integer>(data)}); break;
    // Milliseconds since midnight become a fraction of a day: 43200000 / 86400000 = 0.5, which is
    // noon.
    case ftTime: value = static_cast<double>(ReadValue<Integer>(data)) / MSecsPerDay; break;
    // Date and time together are one count of milliseconds, held in a double.
    default: value = TimeStampToDateTime(MSecsToTimeStamp(ReadValue<double>(data))); break;
  }
  return true;
}

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime value;
  return GetValue(value) ? value : 0;
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
  // Zeroed because the date and time cases fill only part of the eight bytes.
  Byte data[8] = {};
  TTimeStamp stamp = DateTimeToTimeStamp(value);
  switch (DataType()) {
    // The written width follows from the type of the argument, so it must stay the type that
    // GetValue reads for the same case.
    case ftDate: WriteValue(data, stamp.Date); break;
    case ftTime: WriteValue(data, stamp.Time); break;
    default: WriteValue(data, TimeStampToMSecs(stamp)); break;
  }
  SetData(data);
}

AnsiString TDateTimeField::GetAsString() const {
  AnsiString text;
  // Asks for the edit text, so the display format does not influence the string value.
  GetText(text, false);
  return text;
}

void TDateTimeField::SetAsStringValue(const AnsiString& value) {
  if (value.empty()) return Clear();
  // Each type parses with the routine that matches the text GetText produces without a display
  // format.
  switch (DataType()) {
    case ftDate: SetAsDateTimeValue(StrToDate(value)); break;
    case ftTime: SetAsDateTimeValue(StrToTime(value)); break;
    default: SetAsDateTimeValue(StrToDateTime(value)); break;
  }
}

Variant TDateTimeField::GetAsVariant() const {
  TDateTime value;
  return GetValue(value) ? Variant::FromDateTime(value) : Null();
}

void TDateTimeField::GetText(AnsiString& text, bool displayText) const {
  TDateTime value;
  // Null gives empty text. The display format applies only to display; otherwise the type selects
  // date, time or both.
  if (!GetValue(value)) text.clear();
  else if (displayText && !displayFormat_.empty()) text = FormatDateTime(displayFormat_, value);
  else if (DataType() == ftDate) text = DateToStr(value);
  else if (DataType() == ftTime) text = TimeToStr(value);
  else text = DateTimeToStr(value);
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) { SetDataType(ftTime); }

// Binary fields

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}

void TBinaryField::CheckTypeSize(int size) {
  // Unlike string and blob fields, binary fields need at least one byte.
  if (size <= 0) DatabaseError(SInvalidFieldSize);
}

TBytes TBinaryField::AsBytes() const {
  std::vector<Byte> data(DataSize());
  // Unpack knows the layout of the concrete class. Null gives an empty array; GetAsVariant keeps
  // it apart from a value without bytes.
  return GetData(data.data()) ? Unpack(data.data()) : TBytes();
}

void TBinaryField::SetAsBytes(const TBytes& value) {
  // The buffer starts zeroed, so bytes that Pack does not fill are stored as zeros.
  std::vector<Byte> data(DataSize());
  Pack(value, data.data());
  SetData(data.data());
}

AnsiString TBinaryField::GetAsString() const {
  TBytes bytes = AsBytes();
  return AnsiString(bytes.begin(), bytes.end());
}

void TBinaryField::SetAsStringValue(const AnsiString& value) { SetAsBytes(TBytes(value.begin(), value.end())); }

Variant TBinaryField::GetAsVariant() const {
  std::vector<Byte> data(DataSize());
  if (!GetData(data.data())) return Null();
  TBytes bytes = Unpack(data.data());
  // For no bytes the bounds are 0 and -1, an array without elements, and the copy below is
  // skipped.
  Variant v = VarArrayCreate({0, static_cast<int>(bytes.size()) - 1}, varByte);
  if (!bytes.empty()) std::memcpy(v.ByteData(), bytes.data(), bytes.size());
  return v;
}

void TBinaryField::SetVarValue(const Variant& value) {
  // Only byte arrays are taken as raw data; any other variant is stored as the bytes of its text.
  if (VarIsArray(value) && VarArrayElementType(value) == varByte) {
    const Byte* data = value.ByteData();
    // Computed from both bounds because a variant array need not start at 0: bounds 1 to 3 give 3
    // bytes.
    int count = VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1;
    SetAsBytes(TBytes(data, data + count));
  } else {
    SetAsStringValue(VarToStr(value));
  }
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftBytes);
  SetSize(16);
}

// Returns Size bytes every time, including any zero padding, because the original length is not
// stored.
TBytes TBytesField::Unpack(const Byte* data) const { return TBytes(data, data + Size()); }

void TBytesField::Pack(const TBytes& value, Byte* data) const {
  // Longer values are cut; for 3 bytes in a field of size 16 the other 13 keep the zeros of the
  // caller's buffer.
  std::memcpy(data, value.data(), std::min<std::size_t>(value.size(), Size()));
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
  SetDataType(ftVarBytes);
  SetSize(16);
}

// The data begins with a two-byte count. A count above the field's size is reduced to it, so no
// bytes beyond the field's capacity are taken.
TBytes TVarBytesField::Unpack(const Byte* data) const {
  Word count = std::min<Word>(ReadValue<Word>(data), static_cast<Word>(Size()));
  return TBytes(data + 2, data + 2 + count);
}

void TVarBytesField::Pack(const TBytes& value, Byte* data) const {
  // The count is limited before it is written, so prefix and copied bytes agree.
  Word count = static_cast<Word>(std::min<std::size_t>(value.size(), Size()));
  WriteValue(data, count);
  std::memcpy(data + 2, value.data(), count);
}

// TBlobField

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }

void TBlobField::CheckTypeSize(int size) {
  if (size < 0) DatabaseError(SInvalidFieldSize);
}

void TBlobField::SetBlobType(TFieldType type) {
  // Several blob types share a class, so the type can be changed afterwards, but only to another
  // blob type.
  if (!IsBlobType(type)) DatabaseErrorFmt(SNotABlobField, {DisplayName()});
  SetDataType(type);
}

namespace {

// The dataset's blob stream of the field, freed at the end of the scope.
TOwned<TStream> OpenBlob(const TBlobField* field, TBlobStreamMode mode) {
  // Checked before the dataset is used, so a detached blob field raises the same error as GetData.
  if (!field->DataSet()) DatabaseErrorFmt(SDataSetMissing, {field->DisplayName()});
  field->DataSet()->CheckActive();
  return TOwned<TStream>(field->DataSet()->CreateBlobStream(const_cast<TBlobField*>(field), mode));
}

}  // namespace

int TBlobField::BlobSize() const {
  auto stream = OpenBlob(this, bmRead);
  // The dataset may return no stream, which counts as an empty blob.
  return stream ? static_cast<int>(stream->Size()) : 0;
}

AnsiString TBlobField::GetAsString() const {
  auto stream = OpenBlob(this, bmRead);
  if (!stream) return {};
  // The string is sized first and then filled in place.
  AnsiString value(static_cast<std::size_t>(stream->Size()), '\0');
  stream->SetPosition(0);
  if (!value.empty()) stream->ReadBuffer(value.data(), static_cast<Integer>(value.size()));
  return value;
}

void TBlobField::SetAsStringValue(const AnsiString& value) {
  // Opening for writing starts from empty content, so an empty value needs no write and leaves an
  // empty blob.
  auto stream = OpenBlob(this, bmWrite);
  if (stream && !value.empty()) stream->WriteBuffer(value.data(), static_cast<Integer>(value.size()));
}

// Opens a write stream and frees it at once without writing, which empties the blob.
void TBlobField::Clear() { OpenBlob(this, bmWrite); }

void TBlobField::LoadFromStream(TStream* stream) {
  auto blob = OpenBlob(this, bmWrite);
  // The count of 0 asks for the whole source stream, not for zero bytes.
  if (blob) blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream* stream) const {
  auto blob = OpenBlob(this, bmRead);
  // An empty blob leaves the target stream untouched.
  if (blob && blob->Size() > 0) stream->CopyFrom(blob.get(), 0);
}

void TBlobField::LoadFromFile(const AnsiString& fileName) {
  // Other programs may read the file meanwhile but not write to it, so the content cannot change
  // during the copy.
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TBlobField::SaveToFile(const AnsiString& fileName) const {
  TMemoryStream content;
  SaveToStream(&content);
  content.SaveToFile(fileName);  // replaces the file only once written whole
}

void TBlobField::GetText(AnsiString& text, bool displayText) const {
  if (!displayText) {
    // For editing, the text is the content itself; for display it is only a marker.
    text = GetAsString();
  } else {
    // The case of the tag shows whether there is content: with a tag "Memo" a null blob gives
    // "(Memo)" and a filled one "(MEMO)".
    text = IsNull() ? AnsiString(TextTag()) : UpperCase(TextTag());
    text = "(" + text + ")";
  }
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

// TADTField

TADTField::TADTField(TComponent* owner) : TField(owner), fields_(new TFields(nullptr)) {
  SetDataType(ftADT);
  fields_->parentField_ = this;
}

TADTField::~TADTField() {
  // The dataset's list may show the children; they leave it before they go.
  if (TDataSet* dataSet = DataSet())
    for (int i = 0; i < FieldCount(); ++i) dataSet->Fields()->Remove(fields_->Fields(i));
  // Deleting the list also frees the children it owns, through TFields::Clear.
  delete fields_;
}

void TADTField::AddChild(TField* child) {
  // Both checks come first, so a duplicate name or an open dataset leaves the child where it was.
  fields_->CheckFieldName(child->FieldName());
  if (child->DataSet()) child->DataSet()->CheckInactive();
  // The child leaves its old dataset's list; from then on it gets its dataset through this field's
  // list.
  child->SetDataSet(nullptr);
  child->parentField_ = this;
  fields_->Add(child);
}

void TADTField::Clear() {
  // A structured field has no data of its own, so clearing it means clearing each child.
  for (int i = 0; i < FieldCount(); ++i) fields_->Fields(i)->Clear();
}

bool TADTField::GetIsNull() const {
  // Null only if all children are null, which also makes a field without children null.
  for (int i = 0; i < FieldCount(); ++i)
    if (!fields_->Fields(i)->IsNull()) return false;
  return true;
}

Variant TADTField::GetAsVariant() const {
  std::vector<Variant> values;
  // Null children keep their place in the array, so positions match the child order that
  // SetVarValue expects.
  for (int i = 0; i < FieldCount(); ++i) values.push_back(fields_->Fields(i)->AsVariant());
  return VarArrayOf(values);
}

void TADTField::SetVarValue(const Variant& value) {
  if (!value.IsArray() || VarArrayDimCount(value) != 1) AccessError("Variant");
  int low = VarArrayLowBound(value, 1);
  // Surplus elements are ignored and surplus children keep their values: with three children and
  // bounds 1 to 2, elements 1 and 2 go to children 0 and 1.
  int count = std::min(FieldCount(), VarArrayHighBound(value, 1) - low + 1);
  for (int i = 0; i < count; ++i) fields_->Fields(i)->SetAsVariant(VarArrayGet(value, {low + i}));
}

// TFields

TFields::~TFields() { Clear(); }

TField* TFields::Fields(int index) const {
  // Valid indexes run from 0 to Count() - 1; anything else raises.
  if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, dataSet_);
  return fields_[index];
}

void TFields::Add(TField* field) {
  fields_.push_back(field);
  // A list can also show fields that it does not own; those are only listed, and their dataset
  // pointer is not touched.
  if (!OwnsField(field)) return;
  field->dataSet_ = dataSet_;
  // The children of a structured field follow it into the dataset.
  if (auto* adt = dynamic_cast<TADTField*>(field)) adt->Fields()->SetDataSet(dataSet_);
}

void TFields::Remove(TField* field) {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  // Removing a field that is not listed does nothing, which the destructors rely on.
  if (it == fields_.end()) return;
  fields_.erase(it);
  if (!OwnsField(field)) return;
  field->dataSet_ = nullptr;
  // When called from ~TField the cast gives nullptr, because the derived part is already gone, so
  // the deleted child list is not touched.
  if (auto* adt = dynamic_cast<TADTField*>(field)) adt->Fields()->SetDataSet(nullptr);
}

void TFields::Clear() {
  while (!fields_.empty()) {
    TField* field = fields_.back();
    // The field leaves the list before it is freed, and its dataset pointer is cleared, so its
    // destructor does not change the list under this loop.
    fields_.pop_back();
    if (!OwnsField(field)) continue;
    field->dataSet_ = nullptr;
    field->Free();
  }
}

void TFields::SetDataSet(TDataSet* dataSet) {
  dataSet_ = dataSet;
  for (TField* field : fields_) {
    // Sets the pointers directly, without the checks of TField::SetDataSet, and descends into
    // nested structured fields.
    field->dataSet_ = dataSet;
    if (auto* adt = dynamic_cast<TADTField*>(field)) adt->Fields()->SetDataSet(dataSet);
  }
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* field : fields_)
    if (AnsiSameText(field->FieldName(), name)) return field;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseErrorFmt(SFieldNotFound, {name}, dataSet_);
  return field;
}

// Looks for the definition number, which is independent of the position in the list; nullptr if no
// field has it.
TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* field : fields_)
    if (field->FieldNo() == fieldNo) return field;
  return nullptr;
}

void TFields::GetFieldNames(TStrings* list) const {
  list->BeginUpdate();
  list->Clear();
  for (TField* field : fields_) list->Add(field->FieldName());
  list->EndUpdate();
}

void TFields::CheckFieldName(const AnsiString& name) const {
  if (name.empty()) DatabaseError(SFieldNameMissing, dataSet_);
  // A field that is already in this list finds itself here, so callers test only new names.
  if (FindField(name)) DatabaseErrorFmt(SDuplicateFieldName, {name}, dataSet_);
}

void TFields::SetFieldIndex(TField* field, int index) {
  int current = IndexOf(field);
  if (current < 0) return;
  // Positions beyond either end move the field to that end.
  index = std::clamp(index, 0, Count() - 1);
  if (index == current) return;
  // The target is the position after removal: moving A to 2 in A, B, C, D first leaves B, C, D and
  // then gives B, C, A, D.
  fields_.erase(fields_.begin() + current);
  fields_.insert(fields_.begin() + index, field);
  if (dataSet_->Active()) dataSet_->DataEvent(deFieldListChange, 0);
}

// Types without a class here give nullptr, which TFieldDef::CreateField turns into an error. Where
// several types share a class, CreateField sets the exact type or flag afterwards.
TClass DefaultFieldClass(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar: return TStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return TBlobField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    case ftWideString: return TWideStringField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftGuid: return TGuidField::StaticClass();
    case ftADT: return TADTField::StaticClass();
    default: return nullptr;
  }
}

// Registers the same classes that DefaultFieldClass can return, so a class added there belongs
// here too. The common bases TField, TNumericField and TBinaryField are not registered.
void RegisterFieldClasses() {
  RegisterClasses({TStringField::StaticClass(), TGuidField::StaticClass(), TWideStringField::StaticClass(),
                   TIntegerField::StaticClass(), TSmallintField::StaticClass(), TWordField::StaticClass(),
                   TAutoIncField::StaticClass(), TLargeintField::StaticClass(), TFloatField::StaticClass(),
                   TCurrencyField::StaticClass(), TBCDField::StaticClass(), TBooleanField::StaticClass(),
                   TDateTimeField::StaticClass(), TDateField::StaticClass(), TTimeField::StaticClass(),
                   TBytesField::StaticClass(), TVarBytesField::StaticClass(), TBlobField::StaticClass(),
                   TMemoField::StaticClass(), TGraphicField::StaticClass(), TADTField::StaticClass()});
}

}  // namespace qz
