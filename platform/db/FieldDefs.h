// Field and index definitions of a dataset.
#pragma once

#include "platform/classes/Collections.h"
#include "platform/db/DB.h"

namespace qz {

class TDataSet;
class TField;
class TFieldDefs;

// One field definition: name, type, size, attributes and, for structured types, child definitions.
class TFieldDef : public TCollectionItem {
  QZ_CLASS(TFieldDef, TCollectionItem)

 public:
  explicit TFieldDef(TCollection* collection);
  ~TFieldDef() override;

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& value);
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType value);
  int Size() const { return size_; }
  void SetSize(int value);
  int Precision() const { return precision_; }
  void SetPrecision(int value);
  bool Required() const { return attributes_.Contains(faRequired); }
  void SetRequired(bool value);
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes value);
  bool InternalCalcField() const { return internalCalcField_; }
  void SetInternalCalcField(bool value) { internalCalcField_ = value; }
  // The field number: its place in the flattened definition tree, counting from 1.
  int FieldNo() const { return fieldNo_; }
  void SetFieldNo(int value) { fieldNo_ = value; }
  // Child definitions of structured types (made on first use).
  TFieldDefs* ChildDefs();
  bool HasChildDefs() const;
  TFieldDef* ParentDef() const;
  TFieldDefs* FieldDefs() const;
  TDataSet* DataSet() const;
  // The field class the dataset makes for this type.
  TClass FieldClass() const;
  // A field of FieldClass owned by owner, bound to the definitions' dataset (nullptr: the field
  // is not added to it), named fieldName (empty: the definition's name).
  TField* CreateField(TComponent* owner, const AnsiString& fieldName = "");

  void SetCollection(TCollection* collection) override;
  void Assign(TPersistent* source) override;

  static void Publish(TPublisher<TFieldDef>& p);

 protected:
  AnsiString GetDisplayName() override { return name_; }

 private:
  AnsiString name_;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  TFieldAttributes attributes_;
  bool internalCalcField_ = false;
  int fieldNo_ = 0;
  TFieldDefs* childDefs_ = nullptr;
};

class TFieldDefs : public TOwnedCollection {
  QZ_CLASS(TFieldDefs, TOwnedCollection)

 public:
  // owner: the dataset, or the parent definition of child definitions.
  explicit TFieldDefs(TPersistent* owner);

  TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
  TFieldDef* operator[](int index) const { return Items(index); }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // Raises for an empty name or a name that is there already.
  TFieldDef* Add(const AnsiString& name, TFieldType dataType, int size = 0, bool required = false);
  int IndexOf(std::string_view name) const;
  // Raises "Feld '%s' nicht gefunden" for a name that is not there.
  TFieldDef* Find(std::string_view name) const;
  // The dataset's definitions read again (InitFieldDefs).
  void Update();
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  TDataSet* DataSet() const;
  TFieldDef* ParentDef() const;
  // Definitions of the whole tree, children after their parent.
  int TreeCount() const;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  bool updated_ = false;
};

class TIndexDef : public TCollectionItem {
  QZ_CLASS(TIndexDef, TCollectionItem)

 public:
  explicit TIndexDef(TCollection* collection) : TCollectionItem(collection) {}

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& value);
  // The ";"-separated key fields (empty for an expression index).
  const AnsiString& Fields() const { return fields_; }
  void SetFields(const AnsiString& value);
  const AnsiString& Expression() const { return expression_; }
  void SetExpression(const AnsiString& value);
  // The fields, or the expression of an expression index.
  const AnsiString& FieldExpression() const { return options_.Contains(ixExpression) ? expression_ : fields_; }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions value);
  const AnsiString& DescFields() const { return descFields_; }
  void SetDescFields(const AnsiString& value);
  const AnsiString& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(const AnsiString& value);
  const AnsiString& Source() const { return source_; }
  void SetSource(const AnsiString& value) { source_ = value; }
  int GroupingLevel() const { return groupingLevel_; }
  void SetGroupingLevel(int value) { groupingLevel_ = value; }

  void Assign(TPersistent* source) override;

  static void Publish(TPublisher<TIndexDef>& p);

 protected:
  AnsiString GetDisplayName() override { return name_; }

 private:
  AnsiString name_;
  AnsiString fields_;
  AnsiString expression_;
  AnsiString descFields_;
  AnsiString caseInsFields_;
  AnsiString source_;
  TIndexOptions options_;
  int groupingLevel_ = 0;
};

class TIndexDefs : public TOwnedCollection {
  QZ_CLASS(TIndexDefs, TOwnedCollection)

 public:
  explicit TIndexDefs(TDataSet* dataSet);

  TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
  TIndexDef* operator[](int index) const { return Items(index); }
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  // With ixExpression the text is the expression, otherwise the field list; raises for a name
  // that is there already.
  TIndexDef* Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
  int IndexOf(std::string_view name) const;
  // Raises "Index '%s' nicht gefunden".
  TIndexDef* Find(std::string_view name) const;
  // An index over exactly these fields, else one whose fields begin with them; descending and
  // expression indexes never qualify, and with caseInsensitive only case-insensitive ones do.
  TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);
  // GetIndexForFields(fields, false); raises "Kein Index für Felder '%s'" when there is none.
  TIndexDef* FindIndexForFields(std::string_view fields);
  // The dataset's definitions read again when they are out of date (UpdateIndexDefs).
  using TOwnedCollection::Update;
  void Update();
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  TDataSet* DataSet() const { return dataSet_; }

 private:
  TDataSet* dataSet_;
  bool updated_ = false;
};

}  // namespace qz
