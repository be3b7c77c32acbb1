/*
 * Checks how definitions and fields are derived from each other. Open turns field definitions into
 * default fields or binds persistent fields to them by name, and InitFieldDefsFromFields goes the
 * other way. Object fields add a level, with children that have definitions, numbers and values of
 * their own. The last test searches index definitions, which need no open dataset. Lookups by name
 * ignore case throughout.
 */
#include "Fixture.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

TEST(FieldDefs, NumberingFindingAndFields) {
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  TFieldDefs* defs = ds->FieldDefs();
  defs->Add("A", ftInteger);
  TFieldDef* b = defs->Add("B", ftString, 30, true);
  defs->Add("C", ftBlob);
  // Field numbers start at 1 and follow the position in the definition list.
  EXPECT_EQ(1, defs->Items(0)->FieldNo());
  EXPECT_EQ(2, b->FieldNo());
  EXPECT_EQ(3, defs->Items(2)->FieldNo());
  EXPECT_TRUE(b->Required());
  EXPECT_EQ(b, defs->Find("b"));
  EXPECT_EQ(Format(SFieldNotFound, {"Z"}), RaisedMessage([&] { defs->Find("Z"); }));
  // "a" collides with "A", and the message quotes the name as it was passed in.
  EXPECT_EQ(Format(SDuplicateFieldName, {"a"}), RaisedMessage([&] { defs->Add("a", ftString, 1); }));

  ds->Open();
  // No field objects exist yet, so Open creates one per definition, choosing the class by type and
  // taking over size and required flag.
  EXPECT_TRUE(ds->DefaultFields());
  ASSERT_EQ(3, ds->FieldCount());
  EXPECT_EQ(TStringField::StaticClass(), ds->FieldByName("B")->ClassType());
  EXPECT_EQ(30, ds->FieldByName("B")->Size());
  EXPECT_TRUE(ds->FieldByName("B")->Required());
  EXPECT_EQ(TBlobField::StaticClass(), ds->FieldByName("C")->ClassType());
  EXPECT_EQ(3, ds->FieldByName("C")->FieldNo());
  TStringList names;
  ds->GetFieldNames(&names);
  EXPECT_EQ("A,B,C", names.CommaText());
  ds->Close();
  EXPECT_EQ(0, ds->FieldCount());  // default fields leave with the cursor
  // With no fields left, the names come from the definitions, which survive Close.
  ds->GetFieldNames(&names);
  EXPECT_EQ("A,B,C", names.CommaText());
}

TEST(FieldDefs, FromPersistentFields) {
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  auto* id = new TIntegerField(ds.get());
  id->SetFieldName("ID");
  id->SetReadOnly(true);
  id->SetDataSet(ds.get());
  auto* calc = new TStringField(ds.get());
  calc->SetFieldName("Calc");
  calc->SetFieldKind(fkCalculated);
  calc->SetDataSet(ds.get());
  ds->InitFieldDefsFromFields();
  // A calculated field has no place in the stored record, so it yields no definition.
  ASSERT_EQ(1, ds->FieldDefs()->Count());
  EXPECT_EQ(ftInteger, ds->FieldDefs()->Items(0)->DataType());
  EXPECT_TRUE(ds->FieldDefs()->Items(0)->Attributes().Contains(faReadonly));
  ds->Open();
  EXPECT_FALSE(ds->DefaultFields());
  EXPECT_EQ(1, id->FieldNo());
  // Open binds stored fields to their definition's number; a calculated field has none and gets
  // -1.
  EXPECT_EQ(-1, calc->FieldNo());
  // The layout is fixed while the dataset is open, so a change of size is refused.
  EXPECT_EQ(Format(SDataSetOpen, {}), RaisedMessage([&] { id->SetSize(4); }));
}

// A dataset with an object field "Address" (Street, City) between two plain fields.
TOwned<TArrayDataSet> AddressDataSet(bool objectView) {
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  // Must come before Open, because the setting cannot be changed on an open dataset.
  ds->SetObjectView(objectView);
  TFieldDefs* defs = ds->FieldDefs();
  defs->Add("ID", ftInteger);
  TFieldDef* address = defs->Add("Address", ftADT);
  defs->Add("Note", ftString, 10);
  // The children are added after Note, so the order of the Add calls differs from the order of the
  // definition tree.
  address->ChildDefs()->Add("Street", ftString, 20);
  address->ChildDefs()->Add("City", ftString, 20);
  ds->Open();
  return ds;
}

TEST(ObjectFields, ChildrenAreListedAfterTheirParentUnlessObjectView) {
  for (bool objectView : {false, true}) {
    SCOPED_TRACE(objectView);
    TOwned<TArrayDataSet> ds = AddressDataSet(objectView);
    TStringList names;
    ds->GetFieldNames(&names);
    // The setting changes only this list. In both modes the children belong to the parent and are
    // reached through its own field list.
    EXPECT_EQ(objectView ? "ID,Address,Note" : "ID,Address,Street,City,Note", names.CommaText());
    auto* address = dynamic_cast<TADTField*>(ds->FieldByName("Address"));
    ASSERT_NE(nullptr, address);
    TField* city = address->Fields()->FieldByName("City");
    EXPECT_EQ(address, city->ParentField());
    EXPECT_EQ("Address.City", city->FullName());
    EXPECT_EQ(ds.get(), city->DataSet());
    // Numbered in the flattened definition tree, whatever order the definitions were added in.
    EXPECT_EQ(ds->FieldDefs()->Items(1)->ChildDefs()->Find("City")->FieldNo(), city->FieldNo());

    ds->Append();
    ds->FieldByName("Note")->SetAsString("n");
    // The object field is null as long as all its children are; giving City a value is enough to
    // change that.
    EXPECT_TRUE(address->IsNull());
    city->SetAsString("Bonn");
    EXPECT_FALSE(address->IsNull());
    // The array elements go to the children in definition order: the first to Street, the second
    // to City, replacing Bonn.
    address->SetAsVariant(VarArrayOf({Variant("Hauptstr. 1"), Variant("Köln"_a)}));
    ds->Post();
    Variant value = address->AsVariant();
    EXPECT_EQ("Hauptstr. 1", VarToStr(VarArrayGet(value, {0})));
    EXPECT_EQ("Köln"_a, city->AsString());
    EXPECT_EQ("n", ds->FieldByName("Note")->AsString());  // the children's values do not overlap it
    ds->Edit();
    // Clearing the parent clears its children too. Cancel then drops this change.
    address->Clear();
    EXPECT_TRUE(address->Fields()->FieldByName("Street")->IsNull());
    EXPECT_TRUE(address->IsNull());
    ds->Cancel();
    EXPECT_EQ(Format(SDataSetOpen, {}), RaisedMessage([&] { ds->SetObjectView(!objectView); }));
    ds->Close();
    EXPECT_EQ(0, ds->FieldCount());
  }
}

TEST(ObjectFields, DefinitionsFromPersistentFields) {
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  auto* address = new TADTField(ds.get());
  address->SetFieldName("Address");
  auto* city = new TStringField(ds.get());
  city->SetFieldName("City");
  city->SetSize(20);
  // The child is attached to its parent only and gets the dataset through it when the parent is
  // attached.
  address->AddChild(city);
  address->SetDataSet(ds.get());
  EXPECT_EQ(ds.get(), city->DataSet());
  ds->InitFieldDefsFromFields();
  ASSERT_EQ(1, ds->FieldDefs()->Count());
  TFieldDef* def = ds->FieldDefs()->Items(0);
  EXPECT_EQ(ftADT, def->DataType());
  ASSERT_TRUE(def->HasChildDefs());
  EXPECT_EQ("City", def->ChildDefs()->Items(0)->Name());
  EXPECT_EQ(20, def->ChildDefs()->Items(0)->Size());
  ds->Open();
  // The parent takes number 1, so its first child gets 2.
  EXPECT_EQ(2, city->FieldNo());
  ds->Close();
  city->Free();  // a child freed on its own leaves its parent
  EXPECT_EQ(0, address->FieldCount());
}

TEST(IndexDefs, SearchByFields) {
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  TIndexDefs defs(ds.get());
  // Listed before ByName on purpose of the search below: its first field matches "Name" as well,
  // yet the exact match ByName is preferred.
  defs.Add("ByNameCity", "Name;City", {});
  defs.Add("ByName", "Name", {ixUnique});
  defs.Add("ByCityDesc", "City", {ixDescending});
  // With ixExpression the second argument is kept as the expression, and the field list stays
  // empty.
  defs.Add("ByExpr", "Upper(City)", {ixExpression});
  defs.Add("ByZipCI", "Zip;City", {ixCaseInsensitive});
  defs.SetUpdated(true);
  EXPECT_EQ("Upper(City)", defs.Find("byexpr")->Expression());
  EXPECT_EQ("", defs.Find("byexpr")->Fields());
  EXPECT_EQ("ByName", defs.GetIndexForFields("name", false)->Name());
  EXPECT_EQ("ByNameCity", defs.GetIndexForFields("Name;City", false)->Name());
  EXPECT_EQ(nullptr, defs.GetIndexForFields("City", false));  // descending and expression indexes do not count
  // No index covers just Zip, so one that begins with it is accepted. The match has to end at a
  // field boundary: "Na" does not find "Name".
  EXPECT_EQ("ByZipCI", defs.GetIndexForFields("Zip", true)->Name());
  // With the second argument true only case-insensitive indexes count, and the ones on Name are
  // not.
  EXPECT_EQ(nullptr, defs.GetIndexForFields("Name", true));
  EXPECT_EQ(nullptr, defs.GetIndexForFields("Na", false));
  // The Find form raises where the Get form returns null.
  EXPECT_EQ(Format(SNoIndexForFields, {"City"}), RaisedMessage([&] { defs.FindIndexForFields("City"); }));
  EXPECT_EQ(Format(SIndexNotFound, {"X"}), RaisedMessage([&] { defs.Find("X"); }));
  EXPECT_EQ(Format(SDuplicateIndexName, {"byname"}), RaisedMessage([&] { defs.Add("byname", "A", {}); }));
}

}  // namespace
}  // namespace qz::test
