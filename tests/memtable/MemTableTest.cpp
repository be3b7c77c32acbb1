/*
 * Exercises the in-memory table through its public calls: cursor movement, editing, bookmarks,
 * blobs, counters, filters, CSV and form streaming, and the events that pack and unpack values.
 * Each test builds its own tables, so none depends on rows left by another. The form tests write a
 * component tree to bytes, destroy it and read it into a new root. The compression cases share a
 * table whose events reverse the text, which makes it visible whether a value was read as stored
 * or as unpacked. ApplicationHandleException outlives a test, so the case that sets it also clears
 * it.
 */
#include "MemTableFixture.h"

#include "platform/classes/Filers.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/FormStream.h"

#include <algorithm>
#include <functional>

namespace qz::test {
namespace {

TEST(MemTable, EmptyTableAndClosedTable) {
  Owned<TmtMemTable> table = MakeNumberTable();
  table->First();
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->RecNo(), -1);
  // A search in an empty table is a plain miss, not an error, and Found reports the same result.
  EXPECT_FALSE(table->Locate("Id", 1, {}));
  EXPECT_FALSE(table->Found());
  table->Close();
  try {
    table->RecordCount();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Operation bei geschlossener Datenmenge nicht ausführbar"_a);
  }
  // Opening needs at least one field definition, and a table without any fails with the table's
  // own exception class.
  Owned<TmtMemTable> noFields(new TmtMemTable(nullptr));
  try {
    noFields->Open();
    FAIL();
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), "There must be at least one field");
  }
}

TEST(MemTable, NavigationRecNoAndInsertPositions) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 1; i <= 5; ++i) AddNumberRow(table.get(), i, "n", i);
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 5);  // the appended row is current after the post
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1, 2, 3, 4, 5}));
  table->Last();
  EXPECT_EQ(table->RecNo(), 5);
  table->Prior();
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 4);
  // Record numbers run from 1 to the row count. Both 0 and 6 lie outside 1 to 5 and are ignored,
  // so the cursor stays on row 4.
  table->SetRecNo(0);
  table->SetRecNo(6);
  EXPECT_EQ(table->RecNo(), 4);
  table->SetRecNo(3);
  // Insert puts the new row in front of the current one: at position 3 that is between Ids 2 and
  // 3. Append goes to the end wherever the cursor stands.
  table->Insert();
  table->FieldByName("Id")->SetAsInteger(30);
  table->Post();
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1, 2, 30, 3, 4, 5}));
  table->SetRecNo(2);
  table->InsertRecord({Variant(20), Variant("x"), Variant(0.5)});
  table->AppendRecord({Variant(60), Null(), Null()});
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1, 20, 2, 30, 3, 4, 5, 60}));
  ASSERT_TRUE(table->Locate("Id", 60, {}));
  EXPECT_TRUE(table->FieldByName("Name")->IsNull());
}

TEST(MemTable, EditDeleteCancelAndLookup) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 1; i <= 4; ++i) AddNumberRow(table.get(), i, "n" + IntToStr(i), i);
  ASSERT_TRUE(table->Locate("Id", 2, {}));
  table->Edit();
  table->FieldByName("Name")->SetAsString("two");
  table->Cancel();
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "n2");
  table->Edit();
  table->FieldByName("Name")->SetAsString("two");
  table->Post();
  EXPECT_EQ(table->Lookup("Id", 2, "Name").AsString(), "two");
  table->First();
  // A search without a match yields a null Variant instead of raising.
  EXPECT_TRUE(table->Lookup("Id", 9, "Name").IsNull());
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 1);  // the cursor stayed
  // Several result fields, separated by semicolons, come back as one array Variant in the order
  // they were named, so element 0 is Name.
  Variant both = table->Lookup("Id", 3, "Name;Amount");
  EXPECT_EQ(both.GetElement(0).AsString(), "n3");
  ASSERT_TRUE(table->Locate("Id", 3, {}));
  table->Delete();
  // After a delete the following row becomes current, here Id 4 in place of Id 3.
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 4);
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1, 2, 4}));
  table->SetReadOnly(true);
  EXPECT_THROW(table->Edit(), EDatabaseError);
}

TEST(MemTable, FieldStateRules) {
  Owned<TmtMemTable> table = MakeNumberTable();
  AddNumberRow(table.get(), 1, "a", 1);
  try {
    table->FieldByName("Name")->SetAsString("b");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Dataset is not in edit mode.");
  }
  table->FieldByName("Name")->SetReadOnly(true);
  // Editing the row is allowed although one of its fields is read only; the refusal comes when
  // that field is assigned.
  table->Edit();
  try {
    table->FieldByName("Name")->SetAsString("b");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field Name is read only");
  }
  // The failed assignment leaves the table in edit mode, so the edit is ended explicitly.
  table->Cancel();
}

TEST(MemTable, BookmarksAcrossChangesAndTables) {
  Owned<TmtMemTable> table = MakeNumberTable();
  // Amount falls from 30 to 1 as Id rises, so sorting by Amount exactly reverses the order of
  // insertion.
  for (int i = 1; i <= 30; ++i) AddNumberRow(table.get(), i, "n", 31 - i);
  table->SetRecNo(10);
  TBookmarkStr mark = table->Bookmark();
  table->SetRecNo(20);
  TBookmarkStr later = table->Bookmark();
  EXPECT_EQ(table->CompareBookmarks(mark.data(), later.data()), -1);
  table->AddIndex("A", "Amount", {});
  table->SetIndexName("A");
  // Bookmarks compare by the order now in force. Id 10 has Amount 21 and Id 20 has Amount 11, so
  // the index puts the later mark first and the sign flips.
  EXPECT_EQ(table->CompareBookmarks(mark.data(), later.data()), 1);
  table->SetBookmark(mark);
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 10);
  Owned<TmtMemTable> other = MakeNumberTable();
  AddNumberRow(other.get(), 10, "n", 1);
  // The other table also holds a row with Id 10, but a bookmark belongs to the table that issued
  // it, not to a key value.
  EXPECT_FALSE(other->BookmarkValid(mark.data()));
  // The cursor is still on Id 10 after SetBookmark, so this removes the row behind mark and leaves
  // the one behind later.
  table->Delete();
  EXPECT_FALSE(table->BookmarkValid(mark.data()));
  EXPECT_TRUE(table->BookmarkValid(later.data()));
  table->EmptyTable();
  EXPECT_FALSE(table->BookmarkValid(later.data()));
}

TEST(MemTable, BlobStreams) {
  ExchangeTable t;
  AnsiString a = "first";
  t.Add("K", &a, nullptr);
  t.table->Edit();
  EXPECT_EQ(t.table->FieldByName("ValueA")->AsString(), "first");  // read through from the stored row
  {
    // The inner block frees the stream before Post, so the written bytes reach the row while it is
    // still being edited.
    TOwned<TStream> stream(t.table->CreateBlobStream(t.table->FieldByName("ValueA"), bmWrite));
    stream->WriteBuffer("second", 6);
  }
  t.table->Post();
  t.table->First();
  EXPECT_EQ(t.table->FieldByName("ValueA")->AsString(), "second");
  // Opening a write stream and freeing it without writing replaces the old content with nothing,
  // and the field becomes null.
  t.table->Edit();
  { TOwned<TStream> empty(t.table->CreateBlobStream(t.table->FieldByName("ValueA"), bmWrite)); }
  t.table->Post();
  EXPECT_TRUE(t.table->FieldByName("ValueA")->IsNull());
  // The row has been posted, so a write stream is refused outside edit mode.
  EXPECT_THROW(TOwned<TStream>(t.table->CreateBlobStream(t.table->FieldByName("ValueA"), bmWrite)), EDatabaseError);
}

TEST(MemTable, EventsInTheFrameworksOrder) {
  Owned<TmtMemTable> table = MakeNumberTable();
  std::vector<std::string> log;
  // The returned handler copies the name pointer, because the parameter is gone once note returns,
  // but refers to the shared log.
  auto note = [&log](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
  table->BeforeInsert = note("BeforeInsert");
  table->OnNewRecord = note("OnNewRecord");
  table->AfterInsert = note("AfterInsert");
  table->BeforePost = note("BeforePost");
  table->AfterPost = note("AfterPost");
  table->BeforeDelete = note("BeforeDelete");
  table->AfterDelete = note("AfterDelete");
  // One append and post runs through the insert and post events. OnNewRecord falls between
  // BeforeInsert and AfterInsert, so it can fill in values before AfterInsert sees the row.
  AddNumberRow(table.get(), 1, "a", 1);
  table->Delete();
  EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost",
                                           "BeforeDelete", "AfterDelete"}));
}

TEST(MemTable, CounterFieldAndDefaults) {
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->FieldDefs()->Add("No", ftAutoInc);
  table->FieldDefs()->Add("Text", ftString, 10);
  table->SetAutoIncMinValue(100);
  table->Open();
  table->FieldByName("Text")->SetDefaultExpression("def");
  for (int i = 0; i < 2; ++i) {
    table->Append();
    table->Post();
  }
  // A cancelled append uses up no number: 100 and 101 are posted, this one is dropped, and the
  // next post gets 102.
  table->Append();
  table->Cancel();
  table->Append();
  table->Post();
  std::vector<int> numbers;
  for (table->First(); !table->Eof(); table->Next()) numbers.push_back(table->FieldByName("No")->AsInteger());
  EXPECT_EQ(numbers, (std::vector<int>{100, 101, 102}));
  EXPECT_EQ(table->FieldByName("Text")->AsString(), "def");
}

TEST(MemTable, FilterAndFindRecord) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 1; i <= 6; ++i) AddNumberRow(table.get(), i, "n", i);
  table->SetFiltered(true);  // no event: nothing is hidden
  EXPECT_EQ(table->RecordCount(), 6);
  table->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Id")->AsInteger() > 4; });
  // Filtered was already on before there was a handler, so it is switched off and on again to
  // start filtering with the new one. Of the Ids 1 to 6, just 5 and 6 pass.
  table->SetFiltered(false);
  table->SetFiltered(true);
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{5, 6}));
  // Searches see the filtered rows only, so Id 2 is not found although it is stored.
  EXPECT_FALSE(table->Locate("Id", 2, {}));
  table->SetFiltered(false);
  EXPECT_TRUE(table->FindLast());
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 6);
}

TEST(MemTable, WideStringAndDateFields) {
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->FieldDefs()->Add("W", ftWideString, 10);
  table->FieldDefs()->Add("D", ftDate);
  table->FieldDefs()->Add("B", ftBoolean);
  table->Open();
  table->Append();
  static_cast<TWideStringField*>(table->FieldByName("W"))->SetAsWideString(u"Grüße€");
  table->FieldByName("D")->SetAsDateTime(EncodeDate(2024, 2, 29));
  table->FieldByName("B")->SetAsBoolean(true);
  table->Post();
  TmtCSVStreamFormat format(nullptr);
  // The field definitions travel with the data, which lets the table loaded below start without
  // any fields of its own.
  format.sfDef = {sfSaveDef, sfLoadDef};
  TStringStream stream;
  table->SaveToStream(&stream, &format);
  // Dates are written day first and Booleans as words. The pattern also covers the comma after the
  // last value of the row.
  EXPECT_NE(stream.DataString().find(",\"29/02/2024\",\"True\","), AnsiString::npos);
  Owned<TmtMemTable> back(new TmtMemTable(nullptr));
  back->LoadFromStream(&stream, &format);
  back->First();
  EXPECT_EQ(static_cast<TWideStringField*>(back->FieldByName("W"))->AsWideString(), u"Grüße€");
  EXPECT_EQ(back->FieldByName("D")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(back->FieldByName("B")->AsBoolean());
  // The search text is an AnsiString while the field holds wide characters, so the two must be
  // brought to a common form before comparing. The texts differ in the case of the G alone, which
  // is why the exact search below fails.
  EXPECT_TRUE(back->Locate("W", "grüße€"_a, {loCaseInsensitive}));
  EXPECT_FALSE(back->Locate("W", "grüße€"_a, {}));
}

// A form with the format "Csv" and the table "Parts" (Id integer, Name string 20, index ByName), open.
struct PartsForm {
  // Must stay the first member: the components below are created with its address as their owner,
  // which is also why they are held by plain pointers.
  TTestFormRoot root{nullptr};
  TmtCSVStreamFormat* format = new TmtCSVStreamFormat(&root);
  TmtMemTable* table = new TmtMemTable(&root);
  PartsForm() {
    // The reader creates components from the class names in the stream, so both classes have to be
    // registered before a form is read.
    RegisterClasses({TmtMemTable::StaticClass(), TmtCSVStreamFormat::StaticClass()});
    format->SetName("Csv");
    table->SetName("Parts");
    table->FieldDefs()->Add("Id", ftInteger);
    table->FieldDefs()->Add("Name", ftString, 20);
    table->IndexDefs()->Add("ByName", "Name", {ixCaseInsensitive});
    table->Open();
  }
  std::string Written() {
    TStringStream stream;
    WriteComponentToStream(&stream, &root);
    return stream.DataString();
  }
};

TEST(MemTable, FormRoundTripGivesTheSameTable) {
  const std::vector<const char*> props = {"AutoIncMinValue", "LanguageID", "SubLanguageID", "SortID", "LocaleID",
                                          "RangeIgnoreNullKeyValues", "SortFields", "SortOptions", "Version"};
  std::string form;
  std::vector<AnsiString> written;
  {
    // The block destroys this form before the bytes are read back, so the loaded table cannot lean
    // on objects of the original.
    PartsForm parts;
    parts.table->SetLanguageID(7);
    parts.table->SetSubLanguageID(3);
    parts.table->SetSortID(1);
    parts.table->SetAutoIncMinValue(100);
    parts.table->SetRangeIgnoreNullKeyValues(false);
    parts.table->SetSortFields("Name");
    parts.table->SetSortOptions({mtcoDescending});
    parts.table->SetCommaTextFormat(parts.format);
    form = parts.Written();
    written = PropertyTexts(parts.table, props);
  }
  for (const char* name : {"FieldDefs", "IndexDefs", "CommaTextFormat", "AutoIncMinValue", "SortID"})
    EXPECT_TRUE(FormHoldsProperty(form, name)) << name;
  // These are left out of the stream. DesignActivation still has its initial value here; the next
  // test changes it.
  for (const char* name : {"Version", "DesignActivation", "AllDataFormat", "LoadedCompletely"})
    EXPECT_FALSE(FormHoldsProperty(form, name)) << name;
  TStringStream stream(form);
  TTestFormRoot read(nullptr);
  ReadComponentFromStream(&stream, &read);
  auto* table = dynamic_cast<TmtMemTable*>(read.FindComponent("Parts"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(PropertyTexts(table, props), written);
  // The reference is resolved by name within the form just read, so it points to that form's own
  // Csv component.
  EXPECT_EQ(table->CommaTextFormat(), read.FindComponent("Csv"));
  // The table was open when written and opens itself on loading, with no call to Open here.
  ASSERT_TRUE(table->Active());
  ASSERT_EQ(table->FieldDefs()->Count(), 2);
  EXPECT_EQ(table->FieldByName("Name")->Size(), 20);
  ASSERT_EQ(table->IndexDefs()->Count(), 1);
  EXPECT_EQ(table->IndexDefs()->Items(0)->Fields(), "Name");
  EXPECT_TRUE(table->IndexDefs()->Items(0)->Options().Contains(ixCaseInsensitive));
  table->AppendRecord({Variant(1), Variant("b")});
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "b");
}

TEST(MemTable, StoredActiveWithoutDesignActivationStaysClosed) {
  std::string form;
  {
    PartsForm parts;
    // Active is still written, since the table is open, but with this switch off the loaded table
    // ignores it and stays closed.
    parts.table->SetDesignActivation(false);
    parts.table->SetCommaTextFormat(parts.format);
    form = parts.Written();
  }
  EXPECT_TRUE(FormHoldsProperty(form, "Active"));
  TStringStream stream(form);
  TTestFormRoot read(nullptr);
  ReadComponentFromStream(&stream, &read);
  auto* table = dynamic_cast<TmtMemTable*>(read.FindComponent("Parts"));
  ASSERT_NE(table, nullptr);
  EXPECT_FALSE(table->DesignActivation());
  EXPECT_FALSE(table->Active());
  ASSERT_NE(table->CommaTextFormat(), nullptr);
  // Deleting the format must clear the table's pointer to it, or the table would keep the address
  // of a freed object.
  delete read.FindComponent("Csv");
  EXPECT_EQ(table->CommaTextFormat(), nullptr);
}

// Reverses the bytes before the first NUL: the stored value shows it, and it undoes itself.
void Reverse(TDataSet*, TField*, const void* buffer, int& size, std::unique_ptr<Byte[]>& result) {
  // size comes in as the length of buffer and goes out as the length of result. Cutting at the
  // first NUL matters for padded text: "Meier" followed by NULs gives size 5 and "reieM", whereas
  // reversing the padding too would put NULs in front of the text. It therefore suits text, not
  // binary data holding NULs.
  const auto* bytes = static_cast<const Byte*>(buffer);
  size = static_cast<int>(std::find(bytes, bytes + size, 0) - bytes);
  result = std::make_unique<Byte[]>(static_cast<std::size_t>(size));
  std::reverse_copy(bytes, bytes + size, result.get());
}

// Id integer, Name string 30 and Data blob, long values marked compressed, all four events reversing.
Owned<TmtMemTable> ReversingTable() {
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->FieldDefs()->Add("Id", ftInteger);
  table->FieldDefs()->Add("Name", ftString, 30);
  table->FieldDefs()->Add("Data", ftBlob);
  table->SetPerformance(mtpfSmall);
  // One function serves both directions because reversing twice restores the text.
  table->OnCompressField = table->OnDecompressField = Reverse;
  table->OnCompressBlobStream = table->OnDecompressBlobStream = Reverse;
  table->Open();
  return table;
}

AnsiString BlobText(TmtMemTable& table) {
  // Reading through a stream goes by way of the blob's decompressing event, so an error in that
  // event surfaces here as an exception. An empty blob gives an empty text.
  TOwned<TStream> stream(table.CreateBlobStream(table.FieldByName("Data"), bmRead));
  AnsiString text(static_cast<std::size_t>(stream->Size()), '\0');
  stream->ReadBuffer(text.data(), static_cast<Integer>(text.size()));
  return text;
}

// Name and Data of the current row, then as stored (without the decompressing events).
AnsiString PlainAndStored(TmtMemTable& table) {
  // The plain values have to be read first, because the events are then removed for good. A caller
  // can use this once per table, as its last step. The four parts are Name, Data, stored Name and
  // stored Data, so "Meier||reieM|" means that Data was empty both times.
  AnsiString plain = table.FieldByName("Name")->AsString() + "|" + BlobText(table);
  table.OnDecompressField = nullptr;
  table.OnDecompressBlobStream = nullptr;
  return plain + "|" + table.FieldByName("Name")->AsString() + "|" + BlobText(table);
}

AnsiString NamesInOrder(TmtMemTable& table) {
  AnsiString names;
  // Every name is followed by a space, the last one included, and the cursor ends up behind the
  // last row.
  for (table.First(); !table.Eof(); table.Next()) names += table.FieldByName("Name")->AsString() + " ";
  return names;
}

TEST(MemTable, CompressionEventsOnEveryWayToAValue) {
  // Stands in for a packer that fails; the cases check where its exception ends up.
  auto raising = [](TDataSet*, TField*, const void*, int&, std::unique_ptr<Byte[]>&) { throw Exception("packer"); };
  struct Case {
    const char* name;
    std::function<AnsiString(TmtMemTable&)> run;
    AnsiString expected;
  };
  const Case cases[] = {
      {"a value set and read through a field",
       [](TmtMemTable& t) {
         t.AppendRecord({Variant(1), Variant("Meier")});
         return PlainAndStored(t);
       },
       "Meier||reieM|"},
      {"an index sorting and searching by the decompressed text",
       [](TmtMemTable& t) {
         // The stored forms are "ac", "ba" and "ab". Sorting by those would give ba, ca, ab, so
         // the expected ab, ba, ca can only come from comparing the unpacked text.
         for (const char* name : {"ca", "ab", "ba"}) t.AppendRecord({Null(), Variant(name)});
         t.AddIndex("ByName", "Name", {});
         t.SetIndexName("ByName");
         AnsiString names = NamesInOrder(t);
         return names + (t.Locate("Name", "ba", {}) ? "found" : "missing");
       },
       "ab ba ca found"},
      {"a blob written and read through a blob stream",
       [](TmtMemTable& t) {
         t.Append();
         {
           TOwned<TStream> stream(t.CreateBlobStream(t.FieldByName("Data"), bmWrite));
           stream->WriteBuffer("hello", 5);
         }
         t.Post();
         return PlainAndStored(t);
       },
       "|hello||olleh"},
      {"a row saved as CSV and loaded back, with and without the events",
       [](TmtMemTable& t) {
         t.AppendRecord({Variant(1), Variant("Meier"), Variant("hello")});
         TmtCSVStreamFormat format(nullptr);
         TStringStream stream;
         t.SaveToStream(&stream, &format);
         Owned<TmtMemTable> plain(new TmtMemTable(nullptr));
         // This table has no events and yet reads plain text, so the save has written unpacked
         // values. The second load packs them again. Both loads use the same stream with no rewind
         // between them, so loading has to start at the beginning by itself.
         plain->LoadFromStream(&stream, &format);
         Owned<TmtMemTable> again = ReversingTable();
         again->LoadFromStream(&stream, &format);
         return plain->FieldByName("Name")->AsString() + "|" + BlobText(*plain) + "|" + PlainAndStored(*again);
       },
       "Meier|hello|Meier|hello|reieM|olleh"},
      {"a raising compression keeps the previous value",
       [&raising](TmtMemTable& t) {
         t.AppendRecord({Variant(1), Variant("Meier")});
         t.Edit();
         // Packed normally, as the failing event is set afterwards. The value kept is therefore
         // the one from the running edit, "Huber", and not the posted "Meier".
         t.FieldByName("Name")->SetAsString("Huber");
         t.OnCompressField = raising;
         AnsiString message;
         try {
           t.FieldByName("Name")->SetAsString("Schulz");
         } catch (const Exception& e) {
           message = e.Message();
         }
         return message + "|" + t.FieldByName("Name")->AsString();
       },
       "packer|Huber"},
      {"a raising blob compression reaches the application's handler and keeps the previous value",
       [&raising](TmtMemTable& t) {
         t.AppendRecord({Variant(1), Variant(), Variant("hello")});
         AnsiString handled;
         // The blob is packed when the stream is freed, and an exception leaving a destructor
         // would end the program. It is handed to this hook instead.
         ApplicationHandleException = [&handled](TObject* sender) {
           try {
             // Rethrows the exception being handled so that its message can be read. This works
             // only because the hook is called while that exception is still active.
             throw;
           } catch (const Exception& e) {
             handled = e.Message() + (sender ? " from " + sender->ClassName() : "");
           }
         };
         t.Edit();
         t.OnCompressBlobStream = raising;
         {
           TOwned<TStream> stream(t.CreateBlobStream(t.FieldByName("Data"), bmWrite));
           stream->WriteBuffer("world", 5);
         }
         // The hook refers to the local variable handled, so it must not remain set once this case
         // returns.
         ApplicationHandleException = nullptr;
         t.Cancel();
         return handled + "|" + BlobText(t);
       },
       "packer from TmtMemTable|hello"},
      {"a decompressed result longer than the field is cut",
       [](TmtMemTable& t) {
         t.AppendRecord({Variant(1), Variant("Meier")});
         // The event claims 100 bytes for a field of 30 characters; the surplus must be dropped
         // rather than written past the field's buffer.
         t.OnDecompressField = [](TDataSet*, TField*, const void*, int& size, std::unique_ptr<Byte[]>& result) {
           size = 100;
           result = std::make_unique<Byte[]>(100);
           std::fill_n(result.get(), 100, Byte{'x'});
         };
         return t.FieldByName("Name")->AsString();
       },
       AnsiString(30, 'x')},
      {"bytes compressed without a decompressing event, read as they are",
       [](TmtMemTable& t) {
         // Values are still packed on writing, so "ab" is stored as "ba" and "ba" as "ab". Sorting
         // and reading both use the stored bytes, hence "ab ba"; the order of insertion would read
         // "ba ab".
         t.OnDecompressField = nullptr;
         for (const char* name : {"ab", "ba"}) t.AppendRecord({Null(), Variant(name)});
         t.AddIndex("ByName", "Name", {});
         t.SetIndexName("ByName");
         return NamesInOrder(t);
       },
       "ab ba "},
      {"a negative size",
       [](TmtMemTable& t) {
         // For a field the error goes straight to the caller who sets the value, here through
         // AppendRecord, and it names the field.
         t.OnCompressField = [](TDataSet*, TField*, const void*, int& size, std::unique_ptr<Byte[]>&) { size = -1; };
         try {
           t.AppendRecord({Variant(1), Variant("Meier")});
         } catch (const EMemTableError& e) {
           return e.Message();
         }
         return AnsiString();
       },
       "Compression event of field Name gave a negative size."},
      {"a missing result",
       [](TmtMemTable& t) {
         t.AppendRecord({Variant(1), Variant(), Variant("hello")});
         // size still announces the five stored bytes while result stays null, so the missing
         // buffer has to be noticed before anything is copied from it.
         t.OnDecompressBlobStream = [](TDataSet*, TField*, const void*, int&, std::unique_ptr<Byte[]>&) {};
         try {
           BlobText(t);
         } catch (const EMemTableError& e) {
           return e.Message();
         }
         return AnsiString();
       },
       "Compression event of field Data gave no result."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a new table, because many of them replace or remove its events.
    Owned<TmtMemTable> table = ReversingTable();
    EXPECT_EQ(c.run(*table), c.expected);
  }
}

}  // namespace
}  // namespace qz::test
