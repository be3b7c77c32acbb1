/*
 * Runs the dataset base class through navigation, editing, bookmarks, searching, blobs, calculated
 * fields, filtering and buffer windows, using an array dataset as the store. Most tests start from
 * the fixture's open dataset, which stands on the first of four records with IDs 1 to 4. Changes
 * follow one path: Edit, Insert or Append opens the record buffer, fields are written into it, and
 * Post stores it or Cancel drops it. Tests check the state, the cursor and often the stored rows
 * afterwards. Errors are mostly compared by their text, so changing a message breaks tests.
 */
#include "Fixture.h"

#include "platform/db/DataLinks.h"
#include "platform/rtl/Cp1252.h"

#include <cstring>

namespace qz::test {
namespace {

TEST_F(DataSetFixture, NavigatesInBothDirections) {
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(1, Id());
  std::vector<int> forward, backward;
  // Eof turns true only when Next fails to move beyond the last record, so the loop also visits
  // record 4. Last, by contrast, sets Eof at once.
  for (; !ds->Eof(); ds->Next()) forward.push_back(Id());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), forward);
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  for (; !ds->Bof(); ds->Prior()) backward.push_back(Id());
  EXPECT_EQ((std::vector<int>{4, 3, 2, 1}), backward);
  EXPECT_EQ(4, ds->RecordCount());
  // MoveBy returns the distance really moved. From record 1, moving by 2 reaches record 3; moving
  // by -5 from there stops at record 1 and returns -2.
  EXPECT_EQ(2, ds->MoveBy(2));
  EXPECT_EQ(3, ds->RecNo());
  EXPECT_EQ(-2, ds->MoveBy(-5));
  EXPECT_TRUE(ds->Bof());
}

TEST_F(DataSetFixture, DataSetWithoutALinkHasNoDetailLinkFields) {
  TList master, detail;
  // Both lists are filled beforehand, so the zero counts prove that the call empties them and does
  // not just leave them alone.
  master.Add(ds->Fields()->Fields(0));
  detail.Add(ds->Fields()->Fields(0));
  ds->GetDetailLinkFields(&master, &detail);
  EXPECT_EQ(master.Count(), 0);
  EXPECT_EQ(detail.Count(), 0);
  EXPECT_EQ(LoginDialogProc, nullptr);  // until the controls library sets it
}

TEST_F(DataSetFixture, EmptyDataSetIsBofAndEof) {
  ds->Close();
  // EmptyRows clears only the row vector and leaves buffers and cursor as they are, so it runs
  // while the dataset is closed.
  ds->EmptyRows();
  ds->Open();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof() && ds->Eof());
  // Without records, reading a field gives null or an empty string instead of raising; Delete does
  // raise.
  EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
  EXPECT_EQ("", Name());
  EXPECT_EQ(SDataSetEmpty, RaisedMessage([&] { ds->Delete(); }));
}

TEST_F(DataSetFixture, EditAndPostStoresTheRecord) {
  ds->Next();
  ds->Edit();
  EXPECT_EQ(dsEdit, ds->State());
  ds->FieldByName("Name")->SetAsString("Hofer");
  EXPECT_TRUE(ds->Modified());
  // During an edit the field already returns the new value, while OldValue still gives the stored
  // one.
  EXPECT_EQ("Huber", VarToStr(ds->FieldByName("Name")->OldValue()));
  ds->Post();
  EXPECT_EQ(dsBrowse, ds->State());
  EXPECT_EQ("Hofer", Name());
  EXPECT_EQ(2, ds->RecNo());
  // Leaving the record and coming back loads it from the rows again, which shows that the value
  // was stored and not just left in the active buffer.
  ds->First();
  ds->Next();
  EXPECT_EQ("Hofer", Name());
}

TEST_F(DataSetFixture, CancelRestoresEditedAndDropsInsertedRecord) {
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("Neu");
  ds->Cancel();
  EXPECT_EQ("Meier", Name());
  ds->Next();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Cancel();
  EXPECT_EQ(4, ds->RecordCount());
  // Cancelling an insert returns to the record that was current before it, here ID 2.
  EXPECT_EQ(2, Id());
}

TEST_F(DataSetFixture, InsertPutsTheRecordBeforeTheCurrentOneAndAppendAtTheEnd) {
  // Inserting at the third record puts 7 in position 3 and moves IDs 3 and 4 back, giving 1, 2, 7,
  // 3, 4. Append ignores the cursor and adds 8 as the sixth.
  ds->MoveBy(2);  // third record
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Post();
  EXPECT_EQ(7, Id());
  EXPECT_EQ(3, ds->RecNo());
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(8);
  ds->Post();
  EXPECT_EQ(6, ds->RecNo());
  std::vector<int> ids;
  for (const auto& row : ds->Rows()) {
    Integer id;
    // ID is the first field, so byte 0 of the row is its flag and the value starts at byte 1. That
    // offset is not aligned for an Integer, hence the memcpy.
    std::memcpy(&id, row.Data.data() + 1, sizeof id);
    ids.push_back(id);
  }
  EXPECT_EQ((std::vector<int>{1, 2, 7, 3, 4, 8}), ids);
}

TEST_F(DataSetFixture, DeleteMovesToTheNextRecordOrTheLastOne) {
  ds->Next();
  ds->Delete();
  // Deleting ID 2 makes its successor 3 current. Deleting the last record, 4, leaves no successor,
  // so the cursor falls back to 3.
  EXPECT_EQ(3, Id());
  ds->Last();
  ds->Delete();
  EXPECT_EQ(3, Id());
  EXPECT_EQ(2, ds->RecordCount());
}

TEST_F(DataSetFixture, BookmarkGoesBack) {
  ds->MoveBy(2);
  // GetBookmark allocates a bookmark that has to be given back with FreeBookmark; the string form
  // holds its own data and needs no such call.
  TBookmark mark = ds->GetBookmark();
  TBookmarkStr markStr = ds->Bookmark();
  ds->First();
  ds->GotoBookmark(mark);
  EXPECT_EQ(3, Id());
  ds->Last();
  ds->SetBookmark(markStr);
  EXPECT_EQ(3, Id());
  ds->First();
  TBookmark first = ds->GetBookmark();
  // The result is the order of the two records in the dataset: -1 when the first argument comes
  // earlier, 0 for the same record.
  EXPECT_EQ(-1, ds->CompareBookmarks(first, mark));
  EXPECT_EQ(1, ds->CompareBookmarks(mark, first));
  EXPECT_EQ(0, ds->CompareBookmarks(mark, mark));
  ds->FreeBookmark(mark);
  ds->FreeBookmark(first);
}

TEST_F(DataSetFixture, BookmarkOfADeletedRecordIsInvalid) {
  TBookmark mark = ds->GetBookmark();
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(mark));
  // Going to a deleted record raises instead of landing on a neighbour. The bookmark memory
  // outlives the record and still has to be freed.
  EXPECT_EQ(SInvalidBookmark, RaisedMessage([&] { ds->GotoBookmark(mark); }));
  ds->FreeBookmark(mark);
}

TEST_F(DataSetFixture, LocateByOneAndBySeveralFields) {
  // Records 1 and 3 are both in Bonn; the first match wins.
  EXPECT_TRUE(ds->Locate("City", "Bonn", {}));
  EXPECT_EQ(1, Id());
  // Several fields are separated by semicolons and matched with an array of values in the same
  // order. Two records are named Meier, but only record 4 is also in Trier.
  EXPECT_TRUE(ds->Locate("Name;City", VarArrayOf({"Meier", "Trier"}), {}));
  EXPECT_EQ(4, Id());
  // Field names ignore case in any event; the options concern the values. Without them "schulz"
  // below finds nothing.
  EXPECT_TRUE(ds->Locate("name", "SCHU", {loCaseInsensitive, loPartialKey}));
  EXPECT_EQ(3, Id());
  // Found from record 3, so the search is not limited to records behind the cursor.
  EXPECT_TRUE(ds->Locate("Amount", 20, {}));
  EXPECT_EQ(2, Id());
  EXPECT_FALSE(ds->Locate("Name", "Nobody", {}));
  EXPECT_EQ(2, Id());  // the cursor stays where it was
  EXPECT_FALSE(ds->Locate("Name", "schulz", {}));
  // Lookup returns a value of the matching record without moving the cursor, and null if nothing
  // matches; ID 2 is still current afterwards.
  EXPECT_EQ("Bonn", VarToStr(ds->Lookup("ID", 3, "City")));
  EXPECT_TRUE(ds->Lookup("ID", 99, "City").IsNull());
  EXPECT_EQ(2, Id());
  EXPECT_EQ(Format(SFieldNotFound, {"Town"}), RaisedMessage([&] { ds->Locate("Town", "Bonn", {}); }));
}

TEST_F(DataSetFixture, BlobStreamWritesAndReads) {
  auto* notes = static_cast<TBlobField*>(ds->FieldByName("Notes"));
  EXPECT_TRUE(notes->IsNull());
  ds->Edit();
  {
    // The block destroys the writing stream before the field is checked and the record posted.
    TOwned<TStream> stream(ds->CreateBlobStream(notes, bmWrite));
    // The length is passed explicitly because the data contains a zero byte, at which a plain C
    // string would end after three characters.
    stream->WriteBuffer("abc\0def", 7);
  }
  EXPECT_TRUE(notes->Modified());
  ds->Post();
  EXPECT_FALSE(notes->Modified());
  ds->Next();
  ds->Prior();
  TOwned<TStream> reader(ds->CreateBlobStream(notes, bmRead));
  AnsiString read(static_cast<std::size_t>(reader->Size()), '\0');
  reader->ReadBuffer(read.data(), static_cast<Integer>(read.size()));
  EXPECT_EQ(AnsiString("abc\0def", 7), read);
  EXPECT_EQ(7, notes->BlobSize());
  // The placeholder tells content from null: upper case for a filled memo, "(Memo)" for an empty
  // one.
  EXPECT_EQ("(MEMO)", notes->DisplayText());
  EXPECT_EQ(SNotEditing, RaisedMessage([&] { TOwned<TStream>(ds->CreateBlobStream(notes, bmWrite)); }));
  ds->Edit();
  notes->Clear();
  ds->Post();
  EXPECT_TRUE(notes->IsNull());
  EXPECT_EQ("(Memo)", notes->DisplayText());
}

TEST_F(DataSetFixture, ReadingAFieldOfAClosedDataSetRaises) {
  TField* name = new TStringField(nullptr);
  name->SetFieldName("Name");
  // Closing removes the default fields, among them the one called Name, before the persistent
  // field of that name is attached.
  ds->Close();
  name->SetDataSet(ds.get());  // a persistent field stays after closing
  ds->SetName("Persons");
  // The prefix is the component name; a dataset without a name raises the bare text, as the other
  // tests show.
  EXPECT_EQ("Persons: " + SDataSetClosed, RaisedMessage([&] { (void)name->AsString(); }));
  EXPECT_EQ("Persons: " + SDataSetClosed, RaisedMessage([&] { ds->Edit(); }));
  ds->Open();
  EXPECT_EQ("Meier", name->AsString());
}

TEST_F(DataSetFixture, PostingInBrowseStateRaises) {
  EXPECT_EQ(SNotEditing, RaisedMessage([&] { ds->Post(); }));
  EXPECT_EQ(SNotEditing, RaisedMessage([&] { ds->FieldByName("Name")->SetAsString("x"); }));
  EXPECT_EQ("Meier", Name());
}

TEST_F(DataSetFixture, BookmarkOfAnotherDataSetIsRejected) {
  TOwned<TArrayDataSet> other(new TArrayDataSet(nullptr));
  other->FieldDefs()->Add("ID", ftInteger);
  other->Open();
  // Row numbering starts at 1 in a new array dataset, so a row id alone could fit both datasets.
  // The bookmark also carries the identity of its dataset.
  other->AppendRecord({1});
  TBookmark foreign = other->GetBookmark();
  // Moves off the first record, so that a jump accepted by mistake would be visible in the ID
  // check.
  ds->Last();
  EXPECT_FALSE(ds->BookmarkValid(foreign));
  EXPECT_EQ(SInvalidBookmark, RaisedMessage([&] { ds->GotoBookmark(foreign); }));
  EXPECT_EQ(4, Id());
  // A string of three bytes is too short to hold even a row id.
  EXPECT_EQ(SInvalidBookmark, RaisedMessage([&] { ds->SetBookmark("abc"); }));
  other->FreeBookmark(foreign);
}

TEST_F(DataSetFixture, BadValuesAreNotPostedHalf) {
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("Anders");
  EXPECT_EQ("'abc' ist kein gültiger Integerwert für Feld 'ID'"_a,
            RaisedMessage([&] { ds->FieldByName("ID")->SetAsString("abc"); }));
  // The failed conversion leaves ID at 1 and the record in edit state, with the new name still in
  // the buffer until Cancel.
  EXPECT_EQ(1, Id());
  ds->Cancel();
  EXPECT_EQ("Meier", Name());

  ds->Append();
  ds->FieldByName("Name")->SetAsString("Ohne");
  EXPECT_EQ(Format(SFieldRequired, {"ID"}), RaisedMessage([&] { ds->Post(); }));
  // A missing required value stops Post before a row is added. The dataset stays in insert state,
  // so the user can correct the record or cancel.
  EXPECT_EQ(dsInsert, ds->State());
  EXPECT_EQ(4u, ds->Rows().size());
  ds->Cancel();
  EXPECT_EQ(4, ds->RecordCount());
}

TEST_F(DataSetFixture, PostErrorEventCanAbort) {
  // ID is left empty, so Post fails. With daAbort the caller gets EAbort instead of the database
  // error, and the insert stays open.
  ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
  ds->Append();
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(dsInsert, ds->State());
}

TEST_F(DataSetFixture, EventsRunInTheFrameworksOrder) {
  std::vector<std::string> log;
  // Builds a handler that logs a fixed name. The log is captured by reference and must outlive the
  // handler's calls; the text pointer is copied and points to a literal.
  auto note = [&log](const char* what) { return [&log, what](TDataSet*) { log.push_back(what); }; };
  ds->BeforeEdit = note("BeforeEdit");
  ds->AfterEdit = note("AfterEdit");
  ds->BeforePost = note("BeforePost");
  ds->AfterPost = note("AfterPost");
  ds->BeforeInsert = note("BeforeInsert");
  ds->OnNewRecord = [&log](TDataSet* d) {
    log.push_back("OnNewRecord");
    d->FieldByName("ID")->SetAsInteger(5);
  };
  ds->AfterInsert = note("AfterInsert");
  ds->BeforeScroll = note("BeforeScroll");
  ds->AfterScroll = note("AfterScroll");
  ds->BeforeCancel = note("BeforeCancel");
  ds->AfterCancel = note("AfterCancel");
  ds->BeforeDelete = note("BeforeDelete");
  ds->AfterDelete = note("AfterDelete");
  ds->Edit();
  ds->Post();
  ds->Append();
  EXPECT_EQ(5, Id());
  ds->Cancel();
  ds->Delete();
  // Scroll events interleave with the operation instead of enclosing it: BeforeScroll comes after
  // BeforeInsert, AfterScroll after AfterInsert. Post fires its events although nothing was
  // changed, and Cancel of the insert fires no scroll events.
  EXPECT_EQ((std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeInsert",
                                      "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel",
                                      "AfterCancel", "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}),
            log);
}

TEST_F(DataSetFixture, CalculatedAndLookupFieldsAreComputed) {
  ds->Close();
  TOwned<TArrayDataSet> cities(new TArrayDataSet(nullptr));
  cities->FieldDefs()->Add("City", ftString, 20);
  cities->FieldDefs()->Add("Zip", ftString, 5);
  cities->Open();
  cities->AppendRecord({"Bonn", "53111"});
  cities->AppendRecord({"Trier", "54290"});

  // Once a dataset has persistent fields, Open creates no default ones, so the stored fields need
  // explicit objects beside the two computed ones.
  for (int i = 0; i < ds->FieldDefs()->Count(); ++i) ds->FieldDefs()->Items(i)->CreateField(ds.get());
  auto* twice = new TFloatField(ds.get());
  twice->SetFieldName("Twice");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(ds.get());
  auto* zip = new TStringField(ds.get());
  zip->SetFieldName("Zip");
  zip->SetSize(5);
  zip->SetFieldKind(fkLookup);
  zip->SetLookupDataSet(cities.get());
  zip->SetKeyFields("City");
  zip->SetLookupKeyFields("City");
  zip->SetLookupResultField("Zip");
  zip->SetDataSet(ds.get());
  ds->OnCalcFields = [](TDataSet* d) {
    d->FieldByName("Twice")->SetAsFloat(d->FieldByName("Amount")->AsFloat() * 2);
  };
  ds->Open();
  // One flag byte and an 8-byte double make 9; one flag byte, five characters and a terminator
  // make 7.
  EXPECT_EQ(9 + 7, ds->CalcFieldsSize());
  EXPECT_EQ(21, twice->AsInteger());
  EXPECT_EQ("53111", zip->AsString());
  ds->Next();
  EXPECT_TRUE(zip->IsNull());  // Köln has no entry
  ds->Edit();
  // Writing a field during an edit recomputes the dependent ones at once, before Post: 1.25 gives
  // 2.5, and the new city finds its zip.
  ds->FieldByName("Amount")->SetAsFloat(1.25);
  EXPECT_EQ(2.5, twice->AsFloat());
  ds->FieldByName("City")->SetAsString("Trier");
  EXPECT_EQ("54290", zip->AsString());
  ds->Cancel();
}

TEST_F(DataSetFixture, FilterHookHidesRecords) {
  // The handler reads the candidate record through the ordinary fields. It has no effect until
  // SetFiltered(true), and First then moves to a record that passes.
  ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("City")->AsString() == "Bonn"; });
  ds->SetFiltered(true);
  ds->First();
  std::vector<int> ids;
  for (; !ds->Eof(); ds->Next()) ids.push_back(Id());
  EXPECT_EQ((std::vector<int>{1, 3}), ids);
}

TEST_F(DataSetFixture, BufferWindowScrollsWithALargerBufferCount) {
  class TWindowLink : public TDataLink {};
  TOwned<TDataSource> source(new TDataSource(nullptr));
  TWindowLink link;
  link.SetBufferCount(3);
  source->SetDataSet(ds.get());
  link.SetDataSource(source.get());
  EXPECT_EQ(3, link.RecordCount());
  EXPECT_EQ(0, link.ActiveRecord());
  // The window holds three of the four records. At record 4 it covers records 2 to 4, so the
  // active index is 2; First moves it back to records 1 to 3 with index 0.
  ds->MoveBy(3);
  EXPECT_EQ(4, Id());
  EXPECT_EQ(2, link.ActiveRecord());
  ds->First();
  EXPECT_EQ(0, link.ActiveRecord());
  // Index 2 of the window is record 3, so field reads now come from there. The index is set back
  // before the link is detached.
  link.SetActiveRecord(2);
  EXPECT_EQ(3, Id());
  link.SetActiveRecord(0);
  link.SetDataSource(nullptr);
}

TEST(DataSetOpen, OpenWithoutFieldDefinitionOfAFieldRaisesAndStaysClosed) {
  TOwned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  ds->FieldDefs()->Add("ID", ftInteger);
  // This field has no matching definition, so it cannot be bound. Open must undo its work on the
  // way out and leave the dataset inactive.
  auto* name = new TStringField(ds.get());
  name->SetFieldName("Name");
  name->SetDataSet(ds.get());
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->Active());
  EXPECT_EQ(dsInactive, ds->State());
}

}  // namespace
}  // namespace qz::test
