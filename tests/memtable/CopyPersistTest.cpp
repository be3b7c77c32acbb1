/*
 * Checks how rows and structure travel between a memory table and other datasets, its persistent
 * file, the form stream and the component that owns it. ArrayRows supplies a dataset of another
 * class as source or target, so the copies cannot lean on memory table internals, while the
 * table-to-table tests compare the direct path with the row-by-row one. The Persistence tests
 * share a directory, a file name and a format, and turn on when Open loads and Close saves. Many
 * tests also check that a failed operation leaves settings, cursor and files as they were.
 */
#include "ArrayDataSet.h"
#include "MemTableFixture.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/DateTime.h"

#include <filesystem>
#include <fstream>

namespace qz::test {
namespace {

// The framework's test dataset with (Id integer, Name string 20) rows 1 .. count.
Owned<TArrayDataSet> ArrayRows(int count) {
  // With count 0 the loop below adds nothing and the caller gets an open, empty dataset, ready to
  // be a target.
  Owned<TArrayDataSet> ds(new TArrayDataSet(nullptr));
  ds->FieldDefs()->Add("Id", ftInteger);
  ds->FieldDefs()->Add("Name", ftString, 20);
  ds->Open();
  for (int i = 1; i <= count; ++i) ds->AppendRecord({Variant(i), Variant("n" + IntToStr(i))});
  return ds;
}

TEST(Copy, FillFromTheTestDataSetWithStructureAppendAndContradictingFlags) {
  auto source = ArrayRows(5);
  source->First();
  // Two rows on from the first is row 3. The fill still takes all five rows from the top and then
  // returns here.
  source->MoveBy(2);
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  // The table has no fields yet. The structure flag makes it take over the two fields of the
  // source before the rows.
  table->FillFromDataSet(source.get(), mtcfStructure);
  EXPECT_EQ(table->FieldCount(), 2);
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(table->LoadedCount(), 5);
  EXPECT_EQ(source->RecNo(), 3);  // back on its bookmark
  table->FillFromDataSet(source.get(), mtcfAppend);
  EXPECT_EQ(table->RecordCount(), 10);
  // Without the append flag the ten rows are replaced, not added to, so five remain.
  table->FillFromDataSet(source.get(), 0);
  EXPECT_EQ(table->RecordCount(), 5);
  // The limit ends the load after two of the five rows, which LoadedCompletely must report.
  table->SetLoadLimit(2);
  table->FillFromDataSet(source.get(), 0);
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_FALSE(table->LoadedCompletely());
  try {
    table->FillFromDataSet(source.get(), mtcfAppend | mtcfStructure);
    FAIL();
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), "Cannot both append and copy structure.");
  }
}

TEST(Copy, WriteToTheTestDataSetWithASaveLimit) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 1; i <= 25; ++i) AddNumberRow(table.get(), i, "w", i);
  auto target = ArrayRows(0);
  // Set beforehand so that the check below shows that writing changes the saved marks and leaves
  // the loaded mark alone.
  table->SetLoadedCompletely(true);
  table->SetSaveLimit(10);
  // Fields are paired by name: the target has no Amount, so that value is left out without an
  // error.
  table->WriteToDataSet(target.get(), 0);
  EXPECT_EQ(target->RecordCount(), 10);
  EXPECT_EQ(table->SavedCount(), 10);
  EXPECT_FALSE(table->SavedCompletely());
  EXPECT_TRUE(table->LoadedCompletely());
  target->Last();
  EXPECT_EQ(target->FieldByName("Name")->AsString(), "w");
  EXPECT_EQ(target->FieldByName("Id")->AsInteger(), 10);
}

TEST(Copy, CounterValuesOnlyIntoAnEmptyTable) {
  auto makeCounted = [] {
    Owned<TmtMemTable> t(new TmtMemTable(nullptr));
    t->FieldDefs()->Add("No", ftAutoInc);
    t->FieldDefs()->Add("Name", ftString, 20);
    t->Open();
    return t;
  };
  Owned<TmtMemTable> source = makeCounted();
  for (int i = 0; i < 3; ++i) {
    source->Append();
    source->FieldByName("Name")->SetAsString("s");
    source->Post();
  }
  source->First();
  source->Next();
  // Takes out the row with counter 2, so that copied counters (1, 3) can be told from newly
  // counted ones (1, 2).
  source->Delete();  // counters 1, 3
  Owned<TmtMemTable> empty = makeCounted();
  source->First();
  // The target is empty, so the counters are taken over as they are. CopyRecords starts at the
  // source's current row, hence the call of First before it.
  empty->CopyRecords(source.get(), empty.get(), false, 0);
  std::vector<int> numbers;
  for (empty->First(); !empty->Eof(); empty->Next()) numbers.push_back(empty->FieldByName("No")->AsInteger());
  EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
  // The first copy has left the source at its end, and without this step the second would find no
  // rows. The target now holds 1 and 3, so the new rows count on with 4 and 5 instead of repeating
  // them.
  source->First();
  empty->CopyRecords(source.get(), empty.get(), false, 0);
  numbers.clear();
  for (empty->First(); !empty->Eof(); empty->Next()) numbers.push_back(empty->FieldByName("No")->AsInteger());
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 5}));
}

// Every field of every row as text ("-" for NULL), in the table's order.
std::vector<std::string> Dump(TDataSet* ds) {
  // Leaves the dataset at its end, so anything to be checked about the cursor has to be checked
  // before. Marking NULL with "-" keeps it apart from an empty text.
  std::vector<std::string> rows;
  for (ds->First(); !ds->Eof(); ds->Next()) {
    std::string row;
    for (int i = 0; i < ds->FieldCount(); ++i)
      row += (ds->Fields()->Fields(i)->IsNull() ? "-" : ds->Fields()->Fields(i)->AsString()) + "|";
    rows.push_back(row);
  }
  return rows;
}

TEST(Copy, TableToTableCopiesTheSameWhetherRowsGoStraightOrOneByOne) {
  auto makeTable = [] {
    Owned<TmtMemTable> t(new TmtMemTable(nullptr));
    t->FieldDefs()->Add("Id", ftInteger);
    t->FieldDefs()->Add("Name", ftString, 20);
    t->FieldDefs()->Add("Long", ftString, 3000);  // held outside the row
    t->FieldDefs()->Add("Notes", ftMemo);
    t->FieldDefs()->Add("Day", ftDate);
    t->FieldDefs()->Add("Amount", ftFloat);
    t->Open();
    return t;
  };
  Owned<TmtMemTable> source = makeTable();
  // The source is read through this index, so rows arrive by descending name, n6 first, and not in
  // the order they were added.
  source->AddIndex("ByName", "Name", {ixDescending});
  // Long, Notes and Day are NULL in every third, fourth and fifth row, so the rows mix NULLs with
  // filled fields. Long grows to 2500 characters. With only seven names for 250 rows, a unique
  // index on Name is bound to meet duplicates.
  for (int i = 1; i <= 250; ++i) {
    Variant none = Null();
    source->AppendRecord({Variant(i), Variant("n" + IntToStr(i % 7)), i % 3 ? Variant(AnsiString(i * 10, 'x')) : none,
                          i % 4 ? Variant("memo " + IntToStr(i)) : none, i % 5 ? Variant(EncodeDate(2020, 1, 1) + i) : none,
                          Variant(i / 4.0)});
  }
  source->SetIndexName("ByName");
  for (bool unique : {false, true}) {
    for (bool ignoreErrors : {false, true}) {
      SCOPED_TRACE(testing::Message() << "unique " << unique << ", ignore errors " << ignoreErrors);
      std::vector<std::string> dumps[2];
      int counts[2] = {0, 0};
      std::string failures[2];
      for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
        Owned<TmtMemTable> target = makeTable();
        // The target is not empty, and its n3 clashes with source rows once the unique index is
        // there.
        target->AppendRecord({Variant(0), Variant("n3"), Null(), Null(), Null(), Variant(0.5)});
        if (unique) target->AddIndex("U", "Name", {ixUnique});
        // The handler does nothing, but its presence forces the copy to post each row. The other
        // pass leaves it unset, so the rows can go over directly.
        if (oneByOne) target->BeforePost = [](TDataSet*) {};  // a handler sees every row posted
        source->First();
        source->Next();  // the copy starts at the source's current row
        try {
          counts[oneByOne] = target->CopyRecords(source.get(), target.get(), ignoreErrors, 0);
          EXPECT_TRUE(source->Eof());
          // Checked before Dump, which moves the cursor.
          EXPECT_EQ(target->RecNo(), target->RecordCount());  // on the last row taken
        } catch (const Exception& e) {
          failures[oneByOne] = e.Message();
        }
        // The rows are also compared after a failed copy, so both paths must stop at the same row.
        dumps[oneByOne] = Dump(target.get());
      }
      EXPECT_EQ(counts[0], counts[1]);
      EXPECT_EQ(failures[0], failures[1]);
      EXPECT_EQ(dumps[0], dumps[1]);
      // A failure is expected in just one of the four combinations: a unique index with errors not
      // ignored. With errors ignored the clashing rows are passed over.
      EXPECT_EQ(!failures[0].empty(), unique && !ignoreErrors);
    }
  }
}

TEST(Copy, FieldErrorsIgnoredOnlyWhenAsked) {
  Owned<TArrayDataSet> source(new TArrayDataSet(nullptr));
  source->FieldDefs()->Add("Id", ftString, 10);
  source->FieldDefs()->Add("Name", ftString, 20);
  source->Open();
  source->AppendRecord({Variant("1"), Variant("a")});
  source->AppendRecord({Variant("x"), Variant("b")});
  Owned<TmtMemTable> table = MakeNumberTable();
  // "x" is no integer. With the flag the row is kept, its Id stays NULL and Name is still filled;
  // without it the same row ends the fill with an exception.
  table->FillFromDataSet(source.get(), mtcfIgnoreErrors);
  ASSERT_EQ(table->RecordCount(), 2);
  table->Last();
  EXPECT_TRUE(table->FieldByName("Id")->IsNull());
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "b");
  EXPECT_THROW(table->FillFromDataSet(source.get(), 0), Exception);
  // The exception must not leave the table in an edit state or its controls switched off, or a
  // form would stop showing changes.
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_FALSE(table->ControlsDisabled());
}

TEST(Copy, AFailureMidCopyRestoresEverySetting) {
  auto source = ArrayRows(6);
  source->First();
  source->MoveBy(3);
  Owned<TmtMemTable> master = MakeNumberTable();
  // Declared before the table that uses it, so it is destroyed after that table.
  TDataSource masterSource(nullptr);
  masterSource.SetDataSet(master.get());
  Owned<TmtMemTable> table = MakeNumberTable();
  table->SetMasterSource(&masterSource);
  // Accepts every row, so that only the filter setting is tested and not its effect.
  table->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
  table->SetFiltered(true);
  int rows = 0;
  // Throws on the third row, when the copy is under way and its temporary settings are in force.
  table->OnLoadRecord = [&](TDataSet*, bool&) {
    if (++rows == 3) throw EAbort("stop");
  };
  EXPECT_THROW(table->FillFromDataSet(source.get(), 0), EAbort);
  // Filter, master link, indexes, controls, loading mark and the source's position on row 4 must
  // all be back, although the copy ended by an exception.
  EXPECT_TRUE(table->Filtered());
  EXPECT_EQ(table->MasterSource(), &masterSource);
  EXPECT_TRUE(table->EnableIndexes());
  EXPECT_FALSE(table->ControlsDisabled());
  EXPECT_FALSE(source->ControlsDisabled());
  EXPECT_FALSE(table->IsLoading());
  EXPECT_EQ(source->RecNo(), 4);
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST(Copy, MergeUpdatesAndAppendsByKey) {
  Owned<TmtMemTable> table = MakeNumberTable();
  AddNumberRow(table.get(), 2, "two", 2);
  AddNumberRow(table.get(), 7, "seven", 7);
  struct Case {
    Word flags;
    std::vector<AnsiString> names;
  };
  // The target holds Ids 1 to 3 and the table 2 and 7. Update alone renames row 2 and ignores 7,
  // append alone adds 7 and leaves n2, and both flags do both.
  const Case cases[] = {
      {mtmfUpdate, {"n1", "two", "n3"}},
      {mtmfAppend, {"n1", "n2", "n3", "seven"}},
      {mtmfUpdate | mtmfAppend, {"n1", "two", "n3", "seven"}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh target, because a merge changes it.
    auto target = ArrayRows(3);
    table->MergeIntoDataSet(target.get(), "Id", c.flags);
    std::vector<AnsiString> names;
    for (target->First(); !target->Eof(); target->Next()) names.push_back(target->FieldByName("Name")->AsString());
    EXPECT_EQ(names, c.names);
  }
}

// Gives each test an empty directory, a file name in it and a CSV format that writes and reads the
// definition section. Tables made by Table only point to the format, which the fixture owns, so it
// outlives tables local to a test body.
class Persistence : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes running side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("qz_persist_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    file_ = (dir_ / "rows.csv").string();
    format_->sfDef = {sfSaveDef, sfLoadDef};
  }
  // Removes the whole directory, with backups and anything a failed save may have left.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void Add(TmtMemTable* table, int id, const char* name) { table->AppendRecord({Variant(id), Variant(name)}); }

  // The table is returned closed, so each test decides when the file is first read. Open loads it
  // and Close saves it.
  Owned<TmtMemTable> Table() {
    Owned<TmtMemTable> table(new TmtMemTable(nullptr));
    table->FieldDefs()->Add("Id", ftInteger);
    table->FieldDefs()->Add("Name", ftString, 20);
    table->SetPersistent(true);
    table->SetPersistentFile(file_);
    table->SetPersistentFormat(format_.get());
    return table;
  }
  // Reads the bytes unchanged, line ends included. A file that is missing gives an empty string,
  // not an error.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
  std::string file_;
  Owned<TmtCSVStreamFormat> format_{new TmtCSVStreamFormat(nullptr)};
};

TEST_F(Persistence, SavedOnCloseAndLoadedOnOpenWithAndWithoutBackup) {
  auto table = Table();
  table->Open();  // no file yet: nothing loaded, no error
  EXPECT_EQ(table->RecordCount(), 0);
  Add(table.get(), 1, "one");
  table->Close();
  // Kept for the comparison with the backup further down.
  std::string first = Read(file_);
  EXPECT_NE(first.find("one"), std::string::npos);
  // No .$$$ file may stay beside the saved one after a successful close.
  EXPECT_FALSE(FileExists(ChangeFileExt(file_, ".$$$")));
  table->SetPersistentBackup(true);
  table->Open();
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1}));
  table->Close();  // loaded, not changed: written again
  table->Open();
  Add(table.get(), 2, "two");
  table->Close();
  // The backup is the file as it stood before the last save. It equals the very first file byte
  // for byte, because the close in between wrote the same single row again.
  EXPECT_EQ(Read(ChangeFileExt(file_, ".bak")), first);
  EXPECT_NE(Read(file_).find("two"), std::string::npos);
}

TEST_F(Persistence, ACorruptFileIsReportedAndLeftAlone) {
  {
    // The inner block closes the stream, so the bytes are on disk before the file is read or
    // opened.
    std::ofstream out(file_, std::ios::binary);
    out << "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n"
           "\"Id=Bogus,0,\"\"Id\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n\"@@TABLEDEF END@@\"\r\n";
  }
  std::string before = Read(file_);
  auto table = Table();
  EXPECT_THROW(table->Open(), Exception);
  // Open has failed and the table holds nothing of the file. Saving on this close would put an
  // empty table in place of the user's data, so the bytes must stay the same.
  table->Close();
  EXPECT_EQ(Read(file_), before);
}

TEST_F(Persistence, AFailedSaveLeavesTheOldFile) {
  auto table = Table();
  table->Open();
  Add(table.get(), 1, "one");
  table->Close();
  std::string before = Read(file_);
  table->Open();
  // The directory does not exist, so the save at Close cannot write. The error has to reach the
  // caller, and the earlier file keeps its rows.
  table->SetPersistentFile((dir_ / "missing" / "rows.csv").string());
  EXPECT_THROW(table->Close(), Exception);
  EXPECT_EQ(Read(file_), before);
}

TEST_F(Persistence, AStreamWithADefinitionReplacesTheRowsAndTheFileWaitsForTheClose) {
  auto table = Table();
  table->Open();
  Add(table.get(), 1, "one");
  Add(table.get(), 2, "two");
  table->Close();
  const std::string file = Read(file_);
  TmtCSVStreamFormat streamFormat(nullptr);  // the file's format stays idle
  streamFormat.sfDef = {sfSaveDef, sfLoadDef};
  // Has a third field, Amount, so the definition in its stream differs from the structure the
  // table opened with.
  Owned<TmtMemTable> source = MakeNumberTable();
  AddNumberRow(source.get(), 3, "three", 0);
  AddNumberRow(source.get(), 4, "four", 0);
  TStringStream stream;
  source->SaveToStream(&stream, &streamFormat);
  const AnsiString good = stream.DataString();
  ASSERT_NE(good.find("@@TABLEDEF START@@"), AnsiString::npos);
  table->Open();
  // The definition replaces the structure as well as the rows. That rebuilding must not count as a
  // close by the user: the file keeps its old bytes and the table stays persistent.
  table->LoadFromStream(&stream, &streamFormat);
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{3, 4}));
  EXPECT_EQ(Read(file_), file);
  EXPECT_TRUE(table->Persistent());
  EXPECT_TRUE(table->EnableIndexes());

  // The same text with one more row, whose Id "x" is no integer, so the load breaks off after good
  // rows. Neither the file nor the persistent setting may suffer.
  TStringStream failing(good + "\"x\",\"bad\",\"0\"\r\n");
  EXPECT_THROW(table->LoadFromStream(&failing, &streamFormat), Exception);
  EXPECT_EQ(Read(file_), file);
  EXPECT_TRUE(table->Persistent());
  EXPECT_TRUE(table->EnableIndexes());
  // Only this close writes the file, with the streamed rows in it and the old row "one" gone.
  table->Close();
  EXPECT_EQ(Read(file_).find("one"), std::string::npos);
  EXPECT_NE(Read(file_).find("four"), std::string::npos);
}

// A table "name" owned by form, with the fields Id, Name and "Artikel Nr".
TmtMemTable* OwnedTable(TComponent* form, const AnsiString& name) {
  // The form owns the table and frees it, so callers hold a plain pointer and must not delete it.
  // The blank in "Artikel Nr" makes that field unfit for a component name.
  auto* table = new TmtMemTable(form);
  table->SetName(name);
  table->FieldDefs()->Add("Id", ftInteger);
  table->FieldDefs()->Add("Name", ftString, 20);
  table->FieldDefs()->Add("Artikel Nr", ftString, 10);
  return table;
}

TEST(MoveFields, FieldsBecomeComponentsOfTheOwnerAfterOpenAndLoad) {
  Owned<TComponent> form(new TComponent(nullptr));
  (new TComponent(form.get()))->SetName("OrdersName");
  TmtMemTable* orders = OwnedTable(form.get(), "Orders");
  orders->SetAutoMoveFields(true);
  orders->Open();
  TField* id = orders->FieldByName("Id");
  // The component name is the table's name followed by the field's name, here Orders and Id.
  EXPECT_EQ(form->FindComponent("OrdersId"), id);
  EXPECT_EQ(id->Owner(), form.get());
  EXPECT_EQ(orders->FieldByName("Name")->Owner(), orders);        // the owner holds that name already
  EXPECT_EQ(orders->FieldByName("Artikel Nr")->Owner(), orders);  // no identifier
  orders->Close();  // the default fields go, from the owner too
  EXPECT_EQ(form->FindComponent("OrdersId"), nullptr);

  TmtMemTable* lines = OwnedTable(form.get(), "Lines");
  TmtCSVStreamFormat format(nullptr);
  lines->SetDefaultFormat(&format);
  lines->Open();
  EXPECT_EQ(form->FindComponent("LinesId"), nullptr);  // off unless set
  TStringStream saved("");
  lines->SaveToStream(&saved);
  // Switched on after Open, so Id still belongs to the table at this point. It is the load that
  // moves it.
  lines->SetAutoMoveFields(true);
  saved.SetPosition(0);
  lines->LoadFromStream(&saved);
  EXPECT_EQ(form->FindComponent("LinesId"), lines->FieldByName("Id"));

  TmtMemTable* designed = OwnedTable(form.get(), "Designed");
  // At design time the fields stay with the table even with the setting on.
  designed->SetDesigning(true, false);
  designed->SetAutoMoveFields(true);
  designed->Open();
  EXPECT_EQ(form->FindComponent("DesignedId"), nullptr);
  orders->Open();  // the owner frees open tables, with moved fields among its components
}

TEST(FormData, DataIsReadThroughTheFormReaderAndLoadedAtTheNextOpen) {
  TmtCSVStreamFormat format(nullptr);
  format.sfDef = {sfSaveDef, sfLoadDef};
  Owned<TmtMemTable> written = MakeNumberTable();
  AddNumberRow(written.get(), 4, "four", 0);
  AddNumberRow(written.get(), 5, "five", 0);
  written->SetStoreDataOnForm(true);
  // The rows are stored in the form stream in this format, so the table that reads them back needs
  // a matching one, set before reading.
  written->SetFormFormat(&format);
  TMemoryStream stream;
  {
    // The block ends the writer before the stream is rewound and read.
    TWriter writer(&stream, 4096);
    writer.WriteRootComponent(written.get());
  }
  stream.SetPosition(0);
  Owned<TmtMemTable> read(new TmtMemTable(nullptr));
  read->SetFormFormat(&format);
  read->FieldDefs()->Add("Id", ftInteger);
  read->FieldDefs()->Add("Name", ftString, 20);
  read->FieldDefs()->Add("Amount", ftFloat);
  ReadComponentFromStream(&stream, read.get());  // opens the table: it was active when written
  EXPECT_TRUE(read->StoreDataOnForm());
  ASSERT_TRUE(read->Active());
  EXPECT_EQ(Ids(read.get()), (std::vector<int>{4, 5}));
  read->Close();
  read->Open();
  EXPECT_EQ(read->RecordCount(), 0);  // the copy was loaded once and freed
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST(Copy, StructureWithPersistentFieldsClonesCalculatedAndLookupFieldsAndProperties) {
  Owned<TArrayDataSet> cities = ArrayRows(2);
  Owned<TArrayDataSet> source(new TArrayDataSet(nullptr));
  source->FieldDefs()->Add("Id", ftInteger);
  source->FieldDefs()->Add("Name", ftString, 20);
  source->FieldDefs()->Add("G", ftGuid, 38);
  source->FieldDefs()->Add("Extra", ftInteger);
  // Only the first three definitions get a field. Extra stays a definition without one, which is
  // what the source-fields-only flag has to leave out.
  for (int i = 0; i < 3; ++i) source->FieldDefs()->Items(i)->CreateField(source.get());
  source->FieldByName("Name")->SetDisplayLabel("Label");
  static_cast<TIntegerField*>(source->FieldByName("Id"))->SetMaxValue(99);
  auto* twice = new TIntegerField(source.get());
  twice->SetFieldName("Twice");
  twice->SetFieldKind(fkCalculated);
  twice->SetDataSet(source.get());
  auto* city = new TStringField(source.get());
  city->SetFieldName("City");
  city->SetSize(20);
  city->SetFieldKind(fkLookup);
  // The copied field refers to this same dataset, not to a copy of it. It is declared before both
  // tables and so outlives them.
  city->SetLookupDataSet(cities.get());
  city->SetKeyFields("Id");
  city->SetLookupKeyFields("Id");
  city->SetLookupResultField("Name");
  city->SetDataSet(source.get());
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->CopyStructure(source.get(), mtcfSourceFieldsOnly | mtcfProperties | mtcfCalculatedFields | mtcfLookupFields);
  EXPECT_EQ(table->FieldDefs()->Count(), 2);  // the GUID type and the definition without a field are dropped
  // Id and Name come from the definitions, Twice and City from the calculated and lookup flags.
  // The last two need no definition, hence two definitions but four fields.
  ASSERT_EQ(table->FieldCount(), 4);
  EXPECT_EQ(table->FieldByName("Twice")->FieldKind(), fkCalculated);
  EXPECT_EQ(table->FieldByName("City")->LookupDataSet(), cities.get());
  EXPECT_EQ(table->FieldByName("Name")->DisplayLabel(), "Label");
  EXPECT_EQ(static_cast<TIntegerField*>(table->FieldByName("Id"))->MaxValue(), 99);
  source->Open();
  source->AppendRecord({Variant(2), Variant("x"), Null()});
  // The source has no such handler, so the 4 below (2 * 2) can only come from the table working
  // out its own calculated field.
  table->OnCalcFields = [](TDataSet* ds) { ds->FieldByName("Twice")->SetAsInteger(ds->FieldByName("Id")->AsInteger() * 2); };
  table->FillFromDataSet(source.get(), 0);
  // Neither value was stored by the fill: Twice is calculated and City looks up Id 2 in cities,
  // which gives n2.
  EXPECT_EQ(table->FieldByName("Twice")->AsInteger(), 4);
  EXPECT_EQ(table->FieldByName("City")->AsString(), "n2");
}

}  // namespace
}  // namespace qz::test
