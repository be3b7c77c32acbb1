/*
 * Holds what a dataset's fields and indexes look like and turns field definitions into field
 * objects. Most setters store a value and report it through Changed; TFieldDefs answers the
 * collection's update hook by notifying the dataset and marking its list as out of date.
 * Definitions of structured types nest: a child list is owned by its parent definition, so dataset
 * lookup and field numbering climb to the root list. CreateField goes the other way and builds a
 * field with its children from a definition tree. Index definitions are refreshed from the dataset
 * before an index is picked for a field list.
 */
#include "platform/db/FieldDefs.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

// TFieldDef

void TFieldDef::Publish(TPublisher<TFieldDef>& p) {
  // Required has no entry of its own here, as it is part of Attributes.
  p.String("Name", &TFieldDef::name_, &TFieldDef::SetName);
  p.Set("Attributes", &TFieldDef::attributes_, &TFieldDef::SetAttributes).Default(TFieldAttributes{});
  p.Enum("DataType", &TFieldDef::dataType_, &TFieldDef::SetDataType).Default(ftUnknown);
  p.Integer("Precision", &TFieldDef::precision_, &TFieldDef::SetPrecision).Default(0);
  p.Integer("Size", &TFieldDef::size_, &TFieldDef::SetSize).Default(0);
}

TFieldDef::TFieldDef(TCollection* collection) : TCollectionItem(collection) {
  // Numbering from 1 relies on the base constructor having put this item into the collection
  // already, so that TreeCount includes it: the third definition of a flat list gets 3.
  if (collection) SetFieldNo(static_cast<TFieldDefs*>(collection)->TreeCount());
}

TFieldDef::~TFieldDef() { delete childDefs_; }

void TFieldDef::SetCollection(TCollection* collection) {
  TCollectionItem::SetCollection(collection);
  // Only a definition without a number gets one here; one that moves between collections keeps the
  // number it has.
  if (collection && fieldNo_ == 0) fieldNo_ = static_cast<TFieldDefs*>(collection)->TreeCount();
}

void TFieldDef::SetName(const AnsiString& value) {
  name_ = value;
  Changed(false);
}

void TFieldDef::SetDataType(TFieldType value) {
  dataType_ = value;
  Changed(false);
}

void TFieldDef::SetSize(int value) {
  size_ = value;
  Changed(false);
}

void TFieldDef::SetPrecision(int value) {
  precision_ = value;
  Changed(false);
}

void TFieldDef::SetRequired(bool value) {
  // The flag lives in attributes_, so a later SetAttributes overwrites it as well.
  if (value) attributes_.Include(faRequired);
  else attributes_.Exclude(faRequired);
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes value) {
  attributes_ = value;
  Changed(false);
}

TFieldDefs* TFieldDef::ChildDefs() {
  // Passing this as the owner is what lets the new list find its ParentDef and, through it, the
  // dataset.
  if (!childDefs_) childDefs_ = new TFieldDefs(this);
  return childDefs_;
}

// An empty child list counts as none, and asking does not create the list as ChildDefs would.
bool TFieldDef::HasChildDefs() const { return childDefs_ && childDefs_->Count() > 0; }

TFieldDefs* TFieldDef::FieldDefs() const { return static_cast<TFieldDefs*>(Collection()); }

TFieldDef* TFieldDef::ParentDef() const { return FieldDefs() ? FieldDefs()->ParentDef() : nullptr; }

TDataSet* TFieldDef::DataSet() const { return FieldDefs() ? FieldDefs()->DataSet() : nullptr; }

TClass TFieldDef::FieldClass() const {
  TDataSet* dataSet = DataSet();
  // A dataset may choose its own class for a type; a definition outside a dataset falls back to
  // the standard table.
  return dataSet ? dataSet->GetFieldClass(dataType_) : DefaultFieldClass(dataType_);
}

// Builds the field in steps and attaches it to the dataset last, so a failure on the way leaves no
// half-configured field in the dataset's list.
TField* TFieldDef::CreateField(TComponent* owner, const AnsiString& fieldName) {
  TClass fieldClass = FieldClass();
  if (!fieldClass) DatabaseErrorFmt(SUnknownFieldType, {name_}, DataSet());
  auto* field = static_cast<TField*>(fieldClass->Create(owner));
  try {
    // Most types accept no size but 0, so SetSize is called only for a difference: a string field
    // starts at 20 and a definition of 50 changes it, while an integer field with 0 is left alone.
    if (field->Size() != size_) field->SetSize(size_);
    // The name must be set before the field joins a dataset, because SetDataSet rejects an empty
    // or duplicate name.
    field->SetFieldName(fieldName.empty() ? name_ : fieldName);
    field->SetRequired(Required());
    field->SetReadOnly(attributes_.Contains(faReadonly));
    field->SetVisible(!attributes_.Contains(faHiddenCol));
    if (internalCalcField_) field->SetFieldKind(fkInternalCalc);
    if (auto* bcd = dynamic_cast<TBCDField*>(field)) bcd->SetPrecision(precision_);
    // A precision of 0 means unspecified here; passed on, it would be clamped to 2 and cut the
    // displayed digits.
    if (auto* fl = dynamic_cast<TFloatField*>(field); fl && precision_ > 0) fl->SetPrecision(precision_);
    // ftString and ftFixedChar share one class; this flag makes reading strip the trailing blanks.
    if (auto* str = dynamic_cast<TStringField*>(field); str && dataType_ == ftFixedChar) str->SetFixedChar(true);
    if (auto* blob = dynamic_cast<TBlobField*>(field)) blob->SetBlobType(dataType_);
    // Children are created recursively with the same owner and under their own names; AddChild
    // then ties them to this field.
    if (auto* adt = dynamic_cast<TADTField*>(field); adt && HasChildDefs())
      for (int i = 0; i < childDefs_->Count(); ++i) adt->AddChild(childDefs_->Items(i)->CreateField(owner));
    // A child joins the dataset with its parent.
    if (DataSet() && !ParentDef()) field->SetDataSet(DataSet());
  } catch (...) {
    // Frees the partly built field before the exception goes on to the caller.
    field->Free();
    throw;
  }
  return field;
}

void TFieldDef::Assign(TPersistent* source) {
  auto* def = dynamic_cast<TFieldDef*>(source);
  if (!def) return TCollectionItem::Assign(source);
  // The members are written directly instead of through the setters, so the update bracket stands
  // in for one Changed call per member. The field number is not copied.
  if (Collection()) Collection()->BeginUpdate();
  name_ = def->name_;
  dataType_ = def->dataType_;
  size_ = def->size_;
  precision_ = def->precision_;
  attributes_ = def->attributes_;
  internalCalcField_ = def->internalCalcField_;
  // ChildDefs creates the list if needed; a source without children empties an existing list but
  // keeps the object.
  if (def->HasChildDefs()) ChildDefs()->Assign(def->childDefs_);
  else if (childDefs_) childDefs_->Clear();
  if (Collection()) Collection()->EndUpdate();
}

// TFieldDefs

TFieldDefs::TFieldDefs(TPersistent* owner) : TOwnedCollection(owner, TFieldDef::StaticClass()) {}

TFieldDef* TFieldDefs::Add(const AnsiString& name, TFieldType dataType, int size, bool required) {
  // Both checks come before BeginUpdate and the new item, so a rejected name leaves the list as it
  // was.
  if (name.empty()) DatabaseError(SFieldNameMissing, DataSet());
  if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {name}, DataSet());
  BeginUpdate();
  TFieldDef* def = AddFieldDef();
  def->SetName(name);
  def->SetDataType(dataType);
  def->SetSize(size);
  def->SetRequired(required);
  EndUpdate();
  return def;
}

int TFieldDefs::IndexOf(std::string_view name) const {
  // The comparison ignores case, so "Id" and "ID" are the same name.
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, {name}, DataSet());
  return Items(i);
}

void TFieldDefs::Update() {
  if (TDataSet* dataSet = DataSet()) dataSet->InitFieldDefs();
}

void TFieldDefs::Update(TCollectionItem*) {
  // While the dataset is still loading, changes are neither announced nor do they reset the flag.
  if (TDataSet* dataSet = DataSet(); dataSet && !dataSet->ComponentState().Contains(csLoading)) {
    dataSet->DataEvent(dePropertyChange, 0);
    updated_ = false;
  }
}

TFieldDef* TFieldDefs::ParentDef() const { return dynamic_cast<TFieldDef*>(const_cast<TFieldDefs*>(this)->GetOwner()); }

TDataSet* TFieldDefs::DataSet() const {
  TPersistent* owner = const_cast<TFieldDefs*>(this)->GetOwner();
  // A child list asks its parent definition, which asks its own list, until a list owned by the
  // dataset is reached; any other owner gives nullptr.
  if (auto* parent = dynamic_cast<TFieldDef*>(owner)) return parent->DataSet();
  return dynamic_cast<TDataSet*>(owner);
}

int TFieldDefs::TreeCount() const {
  // Counted from the root, so that child definitions continue the numbering.
  if (TFieldDef* parent = ParentDef(); parent && parent->FieldDefs()) return parent->FieldDefs()->TreeCount();
  int count = 0;
  // The lambda receives itself as a parameter because it cannot name itself. With A, B (children
  // B1, B2) and C in the root list the count is 5.
  auto walk = [&count](const TFieldDefs* defs, auto& self) -> void {
    for (int i = 0; i < defs->Count(); ++i) {
      ++count;
      // HasChildDefs is tested first so that counting does not create empty child lists.
      if (defs->Items(i)->HasChildDefs()) self(defs->Items(i)->ChildDefs(), self);
    }
  };
  walk(this, walk);
  return count;
}

// TIndexDef

void TIndexDef::Publish(TPublisher<TIndexDef>& p) {
  p.String("Name", &TIndexDef::name_, &TIndexDef::SetName);
  p.String("CaseInsFields", &TIndexDef::caseInsFields_, &TIndexDef::SetCaseInsFields);
  p.String("DescFields", &TIndexDef::descFields_, &TIndexDef::SetDescFields);
  p.String("Expression", &TIndexDef::expression_, &TIndexDef::SetExpression);
  p.String("Fields", &TIndexDef::fields_, &TIndexDef::SetFields);
  p.Set("Options", &TIndexDef::options_, &TIndexDef::SetOptions).Default(TIndexOptions{});
  p.String("Source", &TIndexDef::source_, &TIndexDef::SetSource);
  p.Integer("GroupingLevel", &TIndexDef::groupingLevel_, &TIndexDef::SetGroupingLevel).Default(0);
}

void TIndexDef::SetName(const AnsiString& value) {
  name_ = value;
  Changed(false);
}

void TIndexDef::SetFields(const AnsiString& value) {
  fields_ = value;
  Changed(false);
}

void TIndexDef::SetExpression(const AnsiString& value) {
  expression_ = value;
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions value) {
  options_ = value;
  Changed(false);
}

void TIndexDef::SetDescFields(const AnsiString& value) {
  descFields_ = value;
  Changed(false);
}

void TIndexDef::SetCaseInsFields(const AnsiString& value) {
  caseInsFields_ = value;
  Changed(false);
}

void TIndexDef::Assign(TPersistent* source) {
  auto* def = dynamic_cast<TIndexDef*>(source);
  if (!def) return TCollectionItem::Assign(source);
  name_ = def->name_;
  fields_ = def->fields_;
  expression_ = def->expression_;
  descFields_ = def->descFields_;
  caseInsFields_ = def->caseInsFields_;
  source_ = def->source_;
  options_ = def->options_;
  groupingLevel_ = def->groupingLevel_;
  // One notification covers the whole copy, since the members were written without their setters.
  Changed(false);
}

// TIndexDefs

TIndexDefs::TIndexDefs(TDataSet* dataSet) : TOwnedCollection(dataSet, TIndexDef::StaticClass()), dataSet_(dataSet) {}

TIndexDef* TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
  // An empty name is accepted once; a second one is found by IndexOf and raises.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {name}, dataSet_);
  TIndexDef* def = AddIndexDef();
  def->SetName(name);
  if (options.Contains(ixExpression)) def->SetExpression(fields);
  else def->SetFields(fields);
  def->SetOptions(options);
  return def;
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(SIndexNotFound, {name}, dataSet_);
  return Items(i);
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
  Update();
  // The index option for case only matters when the caller asks for it; otherwise it is ignored.
  auto qualifies = [caseInsensitive](const TIndexDef* def) {
    TIndexOptions o = def->Options();
    return !o.Contains(ixDescending) && !o.Contains(ixExpression) && (!caseInsensitive || o.Contains(ixCaseInsensitive));
  };
  // A full pass for an exact match comes first, so a longer index standing earlier in the list
  // does not win over the exact one.
  for (int i = 0; i < Count(); ++i)
    if (qualifies(Items(i)) && AnsiSameText(Items(i)->Fields(), fields)) return Items(i);
  for (int i = 0; i < Count(); ++i) {
    const AnsiString& own = Items(i)->Fields();
    // The character after the prefix must be a separator: for "A;B" the index "A;B;C" matches,
    // while "A;BC" has 'C' at position 3 and does not. The size test keeps that position inside
    // the string.
    if (qualifies(Items(i)) && own.size() > fields.size() && own[fields.size()] == ';' &&
        AnsiSameText(std::string_view(own).substr(0, fields.size()), fields))
      return Items(i);
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (!def) DatabaseErrorFmt(SNoIndexForFields, {fields}, dataSet_);
  return def;
}

void TIndexDefs::Update() {
  // The flag is only read here; it has to be set through SetUpdated, or each call goes to the
  // dataset again.
  if (!updated_ && dataSet_) dataSet_->UpdateIndexDefs();
}

}  // namespace qz
