/*
 * Checks the order and the storage of a memory table's rows: the comparison functions, then
 * indexes built over existing rows or kept up through changes, searches, and finally the record
 * store and its block list. The current index decides the order in which First and Next walk the
 * table, so most index tests select one, walk to the end and compare what they collected with a
 * list, a model or a fresh comparison. Random data comes from fixed seeds, so a failure can be
 * repeated.
 */
#include "MemTableFixture.h"

#include "data/memtable/UmtCompare.h"

#include <algorithm>
#include <random>

namespace qz::test {
namespace {

// Ids follow the order of adding, 1 to 6. Rows 2 and 5 share the amount 1 and differ in name only
// by case, which gives the tests a tie to settle.
Owned<TmtMemTable> SampleTable() {
  Owned<TmtMemTable> table = MakeNumberTable();
  const std::pair<const char*, double> rows[] = {{"delta", 4}, {"Alpha", 1}, {"charlie", 3}, {"bravo", 2},
                                                 {"alpha", 1}, {"Echo", 5}};
  int id = 1;
  for (auto [name, amount] : rows) AddNumberRow(table.get(), id++, name, amount);
  return table;
}

// Walks in the order of the current index and leaves the table at its end.
std::vector<AnsiString> Names(TmtMemTable* table) {
  std::vector<AnsiString> names;
  for (table->First(); !table->Eof(); table->Next()) names.push_back(table->FieldByName("Name")->AsString());
  return names;
}

TEST(Compare, FoldTableAndByteComparison) {
  EXPECT_EQ(CompareTextFolded("\xE4", "\xC4"), 0);
  // The fold also makes these two pairs equal. Putting an ordinary upper-casing of letters in its
  // place could change the order of case-insensitive indexes.
  EXPECT_EQ(CompareTextFolded("\xF7", "\xD7"), 0);
  EXPECT_EQ(CompareTextFolded("\xBE", "\xBD"), 0);
  EXPECT_NE(CompareTextBytes("\xE4", "\xC4"), 0);
  // A null pointer ranks as an empty text, so it equals "" and comes before "a".
  EXPECT_EQ(CompareTextBytes(nullptr, ""), 0);
  EXPECT_EQ(CompareTextBytes(nullptr, "a"), -1);
  EXPECT_EQ(CompareTextBytes("a", nullptr), 1);
  EXPECT_GT(CompareTextBytes("b", "a"), 0);
  EXPECT_THROW(mtLocaleCompare(0x3FFFF, "a", "b", false), EMemTableInvalidLocale);
}

TEST(Compare, FieldValueRules) {
  bool full = true;
  auto str = [](const char* s) { return reinterpret_cast<const Byte*>(s); };
  EXPECT_NE(CompareFieldValue(str("abc"), str("ABC"), ftString, full, 0, 1024), 0);
  EXPECT_EQ(CompareFieldValue(str("abc"), str("ABC"), ftString, full, mtifoCaseInsensitive, 1024), 0);
  // A partial comparison ends with the first text: "abc" matches the start of "abcdef" and full
  // turns false to show it was no complete match. The other way round there is no match, because
  // the sought text is the longer one.
  EXPECT_EQ(CompareFieldValue(str("abc"), str("abcdef"), ftString, full, mtifoPartial, 1024), 0);
  EXPECT_FALSE(full);
  EXPECT_NE(CompareFieldValue(str("abcdef"), str("abc"), ftString, full, mtifoPartial, 1024), 0);
  Integer three = 3, two = 2;
  // 3 is greater than 2, and the descending option turns the sign round.
  EXPECT_LT(CompareFieldValue(reinterpret_cast<Byte*>(&three), reinterpret_cast<Byte*>(&two), ftInteger, full,
                              mtifoDescending, 1024),
            0);
  // A wide text starts with its length in bytes as a four-byte number: 4 bytes here, which is two
  // characters of two bytes each.
  Byte wide1[12] = {4, 0, 0, 0, 'a', 0, 'b', 0}, wide2[12] = {4, 0, 0, 0, 'a', 0, 'b', 0};
  EXPECT_EQ(CompareFieldValue(wide1, wide2, ftWideString, full, mtifoIgnoreLocale, 1024), 0);
  EXPECT_THROW(CompareFieldValue(str("a"), str("b"), ftString, full, 0, 0x3FFFF), EMemTableInvalidLocale);
}

TEST(Index, AscendingDescendingCaseInsensitiveAndMultiField) {
  Owned<TmtMemTable> table = SampleTable();
  table->AddIndex("ByName", "Name", {});
  table->AddIndex("ByNameCI", "Name", {ixCaseInsensitive});
  table->AddIndex("ByAmountDesc", "Amount;Name", {ixDescending});
  // Options given after a colon hold for that field alone: D for descending, C for
  // case-insensitive. The ixDescending set of the index before it holds for both of its fields.
  table->AddIndex("Mixed", "Amount:D;Name:C", {});

  table->SetIndexName("ByName");
  // "Echo" comes last and not first, so capitals are not sorted by their byte value. Between equal
  // words the small letter comes first.
  EXPECT_EQ(Names(table.get()), (std::vector<AnsiString>{"alpha", "Alpha", "bravo", "charlie", "delta", "Echo"}));
  table->SetIndexName("ByNameCI");
  std::vector<AnsiString> ci = Names(table.get());
  // For this index the two names are equal, so either may come first and the check allows both.
  EXPECT_TRUE(SameText(ci[0], "alpha") && SameText(ci[1], "alpha"));
  EXPECT_EQ(ci[5], "Echo");
  table->SetIndexName("ByAmountDesc");
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{6, 1, 3, 4, 2, 5}));  // 5, 4, 3, 2, then "Alpha" before "alpha"
  // An index with exactly this field list exists, so it is selected and no new one is made.
  table->SetIndexFieldNames("Amount:D;Name:C");
  EXPECT_EQ(table->IndexName(), "Mixed");
  EXPECT_EQ(Ids(table.get())[0], 6);
  // An unknown list changes nothing and raises nothing; the index in use stays. An empty list goes
  // back to the order in which the rows were added.
  table->SetIndexFieldNames("NoSuchIndex");
  EXPECT_EQ(table->IndexName(), "Mixed");
  table->SetIndexFieldNames("");
  EXPECT_EQ(table->IndexName(), "");
  EXPECT_EQ(Ids(table.get()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Index, FieldListOptionsAndErrors) {
  Owned<TmtMemTable> table = SampleTable();
  TmtFieldList list;
  // Blanks around the parts are ignored, and option letters may be small and combined.
  mtBuildFieldList(table.get(), " Name:dc ; Amount ", list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0].Options, mtifoDescending | mtifoCaseInsensitive);
  EXPECT_EQ(list[1].Options, 0);
  EXPECT_THROW(mtBuildFieldList(table.get(), "Nope", list), EDatabaseError);
}

TEST(Index, UniqueViolations) {
  Owned<TmtMemTable> table = SampleTable();
  try {
    // Rows 2 and 5 both have the amount 1, so the index cannot be built. Its definition must not
    // stay behind either.
    table->AddIndex("U", "Amount", {ixUnique});
    FAIL();
  } catch (const EMemTableDupKey& e) {
    EXPECT_EQ(e.Message(), "Duplicate index value. Operation aborted.");
  }
  EXPECT_EQ(table->IndexDefs()->Count(), 0);
  table->AddIndex("U", "Id", {ixUnique});
  table->Append();
  table->FieldByName("Id")->SetAsInteger(3);
  EXPECT_THROW(table->Post(), EMemTableDupKey);
  // A refused Post leaves the new row pending, and Cancel is needed to drop it before the table
  // can move on.
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 6);
  ASSERT_TRUE(table->Locate("Id", 2, {}));
  table->Edit();
  table->FieldByName("Name")->SetAsString("changed");  // same key: not a violation of itself
  table->Post();
  table->Edit();
  table->FieldByName("Id")->SetAsInteger(5);
  EXPECT_THROW(table->Post(), EMemTableDupKey);
  table->Cancel();
}

TEST(Index, KeptRightThroughInsertsEditsAndDeletes) {
  Owned<TmtMemTable> table = MakeNumberTable();
  // Both indexes are made while the table is empty, so every later row reaches them through upkeep
  // and not through a first sort.
  table->AddIndex("ByAmount", "Amount", {});
  table->AddIndex("ByName", "Name", {ixCaseInsensitive});
  table->SetIndexName("ByAmount");
  std::mt19937 random(11);
  std::vector<std::pair<int, double>> model;
  for (int step = 0, nextId = 1; step < 600; ++step) {
    // 0 and 1 insert, 2 edits and 3 deletes, so the table grows on average. With no rows left, any
    // action becomes an insert.
    int action = random() % 4;
    if (action < 2 || model.empty()) {
      double amount = random() % 50;
      AddNumberRow(table.get(), nextId, "n" + IntToStr(static_cast<int>(random() % 30)), amount);
      model.emplace_back(nextId++, amount);
    } else {
      // A reference into the model, so an edit changes the model too. It must not be used after
      // the erase below.
      auto& victim = model[random() % model.size()];
      // The search goes by Id, which neither index covers.
      ASSERT_TRUE(table->Locate("Id", victim.first, {}));
      if (action == 2) {
        table->Edit();
        victim.second = random() % 50;
        table->FieldByName("Amount")->SetAsFloat(victim.second);
        table->Post();
      } else {
        table->Delete();
        model.erase(std::find(model.begin(), model.end(), victim));
      }
    }
  }
  std::vector<double> amounts;
  for (table->First(); !table->Eof(); table->Next()) amounts.push_back(table->FieldByName("Amount")->AsFloat());
  ASSERT_EQ(amounts.size(), model.size());
  EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end()));
  std::vector<double> expected;
  for (auto& m : model) expected.push_back(m.second);
  std::sort(expected.begin(), expected.end());
  // Being sorted is not enough: the values must also be exactly those of the model, so a lost or
  // doubled index entry shows.
  EXPECT_EQ(amounts, expected);
  table->SetIndexName("ByName");
  std::vector<AnsiString> names = Names(table.get());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [](const AnsiString& a, const AnsiString& b) { return AnsiCompareText(a, b) < 0; }));
}

TEST(Index, SearchNearAKeyAndLocateOnIndexes) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 0; i < 100; ++i) AddNumberRow(table.get(), i, "name" + IntToStr(1000 + i * 2), i * 2);
  table->AddIndex("ByAmount", "Amount", {});
  table->SetIndexName("ByAmount");
  TmtIndex* index = table->CurrentIndex();
  // A loose record that only carries the key. It never joins the table, so the test has to free it
  // itself.
  TmtRecord* key = table->Store()->NewRecord();
  table->SetRecordFieldValue(key, table->FieldByName("Amount"), 51.0);
  bool found = false;
  int position = -1;
  index->FindKey(index->Fields(), key, found, position, false, false);
  EXPECT_FALSE(found);
  // Positions count from 0: the amounts 0, 2 up to 50 fill 0 to 25, which leaves 26 for 51.
  EXPECT_EQ(position, 26);  // where 51 would go: before 52
  EXPECT_EQ(index->InsertPosition(key), 26);
  table->Store()->FreeRecord(key, true, false);

  EXPECT_TRUE(table->Locate("Amount", 52.0, {}));
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 26);
  EXPECT_FALSE(table->Locate("Amount", 51.0, {}));
  // Row i is named name(1000 + 2i), so 1010 belongs to Id 5. In the partial search below, the
  // first name that starts with name119 is name1190, Id 95.
  EXPECT_TRUE(table->Locate("Name", "NAME1010", {loCaseInsensitive}));
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 5);
  EXPECT_TRUE(table->Locate("Name", "name119", {loPartialKey}));
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 95);
  // Several fields need an array with one value for each. A single value for two fields is
  // refused.
  EXPECT_TRUE(table->Locate("Amount;Id", VarArrayOf({Variant(8.0), Variant(4)}), {}));
  EXPECT_THROW(table->Locate("Amount;Id", 8.0, {}), EMemTableError);
}

TEST(Index, AutoAddedIndexIsMadeOnceAndReused) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 0; i < 21; ++i) AddNumberRow(table.get(), i, "n" + IntToStr(i), i);
  table->SetAutoAddIndexes(true);
  EXPECT_TRUE(table->Locate("Name", "n7", {}));
  EXPECT_TRUE(table->Locate("Name", "n9", {}));
  // Counts the indexes with the automatic name. The second search must find the one the first
  // search made.
  int autos = 0;
  for (int i = 0; i < table->Indexes()->Count(); ++i)
    autos += table->Indexes()->Items(i)->Name() == "__MT__AUTO_Name";
  EXPECT_EQ(autos, 1);
  EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 9);
}

TEST(Index, SmallSortsAndLoadOrder) {
  for (int n : {5, 6, 30}) {
    Owned<TmtMemTable> table = MakeNumberTable();
    // 7 shares no factor with 5, 6 or 30, so each amount from 0 to n - 1 occurs once: for n = 5
    // the order is 0, 2, 4, 1, 3.
    for (int i = 0; i < n; ++i) AddNumberRow(table.get(), i, "x", (i * 7) % n);
    table->AddIndex("A", "Amount;Id", {});
    table->SetIndexName("A");
    std::vector<double> amounts;
    for (table->First(); !table->Eof(); table->Next()) amounts.push_back(table->FieldByName("Amount")->AsFloat());
    EXPECT_TRUE(std::is_sorted(amounts.begin(), amounts.end())) << n;
  }
}

// A text index that cannot be sorted for an unknown locale still holds the table's rows.
TEST(Index, FailedSortKeepsTheRowsLoaded) {
  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 0; i < 3; ++i) AddNumberRow(table.get(), i, i ? "b" : "c", i);
  table->AddIndex("N", "Name", {});
  // The locale turns bad after the index was added, so it is the next sort that fails.
  table->SetLocaleID(0x3FFFF);
  TmtIndex* index = table->Indexes()->IndexByName("N");
  EXPECT_THROW(index->UpdateIndex(), EMemTableInvalidLocale);
  EXPECT_EQ(index->Count(), 3);
  // The rows are in the index but in no reliable order, and this mark is what tells so.
  EXPECT_FALSE(index->UpToDate());
}

// Sorting on keys taken out of the rows gives the order of the whole comparison: NULLs, equal beginnings
// longer than the taken-out part, expansions, case and the descending, case-insensitive and multi-field
// variants.
TEST(Index, TextKeysSortAsTheWholeComparison) {
  Owned<TmtMemTable> table = MakeNumberTable();
  const AnsiString alphabet = "aAbB09 äÄßs-"_a;
  std::mt19937 random(11);
  for (int i = 0; i < 600; ++i) {
    table->Append();
    table->FieldByName("Id")->SetAsInteger(i);
    // Every fiftieth row gets no name and stays NULL. Others may get an empty name, which is not
    // the same.
    if (i % 50) {
      // Every third row starts with the same 16 letters, so these names differ only after a long
      // equal beginning.
      AnsiString name = i % 3 ? "" : "abcdefghijklmnop";
      for (std::size_t n = random() % 4; n > 0; --n) name += alphabet[random() % alphabet.size()];
      table->FieldByName("Name")->SetAsString(name);
    }
    table->Post();
  }
  for (const char* fields : {"Name", "Name:D", "Name:C", "Name;Id", "Name:D;Id:D"}) {
    // Goes back to no index first, so each new index is built from the rows in the order they were
    // added.
    table->SetIndexFieldNames("");
    table->AddIndex(AnsiString("I") + fields, fields, {});
    table->SetIndexName(AnsiString("I") + fields);
    const bool descending = std::string_view(fields).starts_with("Name:D");
    const bool caseless = std::string_view(fields) == "Name:C";
    TField* name = table->FieldByName("Name");
    TField* id = table->FieldByName("Id");
    table->First();
    bool wasNull = name->IsNull();
    AnsiString last = name->AsString();
    int lastId = id->AsInteger();
    for (table->Next(); !table->Eof(); table->Next()) {
      const bool isNull = name->IsNull();
      // NULL ranks below any text: from NULL to a text gives 1, the reverse gives -1 and two NULLs
      // give 0. The descending lists turn this round, so there the NULLs come last.
      int order = wasNull || isNull ? int(wasNull) - int(isNull)
                  : caseless        ? AnsiCompareText(name->AsString(), last)
                                    : AnsiCompareStr(name->AsString(), last);
      if (descending) order = -order;
      // On equal names, two NULLs included, the Id has to decide, but only where the field list
      // contains it.
      if (order == 0 && std::string_view(fields).find("Id") != std::string_view::npos)
        order = descending ? lastId - id->AsInteger() : id->AsInteger() - lastId;
      // The order is that of the current row against the one before, so it may be 0 or more but
      // never negative.
      ASSERT_GE(order, 0) << fields << ": " << last << " / " << name->AsString();
      wasNull = isNull;
      last = name->AsString();
      lastId = id->AsInteger();
    }
  }
}

// A table beyond the first few blocks gets its rows in huge pages; freed slots are reused there too.
TEST(Store, LargeTablesKeepTheirRowsInMappedBlocks) {
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->FieldDefs()->Add("Id", ftInteger);
  table->FieldDefs()->Add("Text", ftString, 200);
  table->Open();
  for (int i = 0; i < 17000; ++i) {
    table->Append();
    table->FieldByName("Id")->SetAsInteger(i);
    table->FieldByName("Text")->SetAsString(IntToStr(i));
    table->Post();
  }
  EXPECT_GE(table->Store()->BytesMapped(), TmtRecordPool::kHugeBlock);
  ASSERT_TRUE(table->Locate("Id", 16999, {}));
  // Frees the slot of the last row. Slots count from 0, so Id 16999 sits in slot 16999, and the
  // row added next must land there.
  table->Delete();
  table->Append();
  table->FieldByName("Id")->SetAsInteger(17000);
  table->Post();
  ASSERT_TRUE(table->Locate("Id", 17000, {}));
  // The braces make a copy of the number, since EXPECT_EQ would otherwise take a reference to the
  // field inside the record.
  EXPECT_EQ(Integer{AsRecord(table->ActiveBuffer())->SlotNo}, 16999);
  // The neighbour of the reused slot must have kept its text.
  ASSERT_TRUE(table->Locate("Id", 16998, {}));
  EXPECT_EQ(table->FieldByName("Text")->AsString(), "16998");

  // A sort's working array past 2 MiB is mapped; it grows from heap to mapping and from mapping to mapping.
  TmtWorkVector<std::size_t> work;
  const std::size_t n = 3 * TmtRecordPool::kHugeBlock / sizeof(std::size_t) + 5;
  for (std::size_t i = 0; i < n; ++i) work.push_back(i);
  // Adds up the wrong entries, so there is one check at the end instead of one for each of the
  // many elements.
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < n; ++i) wrong += work[i] != i;
  EXPECT_EQ(wrong, 0u);
}

TEST(Store, ListBlocksLayoutSlotsAndLocale) {
  TmtList list;
  // The value stored is i + 1, because 0 would be a null pointer and could not be told from what
  // Get returns past the end.
  for (int i = 0; i < 4001; ++i) list.Add(reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
  // A block takes 2000 entries, so 4001 need two full blocks and a third with one entry.
  EXPECT_EQ(list.BlockCount(), 3);
  // Each deletion moves the next entry to index 2000, so the whole second block is emptied. The
  // emptied block goes too, and 4001 ends up at index 2000.
  for (int i = 0; i < 2000; ++i) list.Delete(2000);
  EXPECT_EQ(list.BlockCount(), 2);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(list.Get(2000)), 4001);
  EXPECT_EQ(list.Get(5000), nullptr);
  list.Insert(1000, nullptr);
  EXPECT_EQ(list.Count(), 2002);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(list.Get(1001)), 1001);
  // A last block that grows past the block size after a look-up: its entries are still found.
  std::vector<void*> items(3500);
  for (int i = 0; i < 3500; ++i) items[i] = reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1));
  list.Assign(items);
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(list.Get(3499)), 3500);
  for (int i = 3500; i < 4100; ++i) list.Add(reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
  // The indexes lie on both sides of each block boundary, and at both ends of the list.
  for (int i : {0, 1999, 2000, 3999, 4000, 4099}) EXPECT_EQ(reinterpret_cast<std::intptr_t>(list.Get(i)), i + 1) << i;

  // Each case pairs a mode and a text size with whether the text is held outside the row. Balanced
  // keeps 12 characters in the row and moves 200 out, while fast keeps even 200 in.
  for (auto [performance, size, longField] : {std::tuple{mtpfFast, 200, false}, {mtpfBalanced, 200, true},
                                              {mtpfSmall, 13, true}, {mtpfBalanced, 12, false}}) {
    Owned<TmtMemTable> table(new TmtMemTable(nullptr));
    table->SetPerformance(performance);
    table->FieldDefs()->Add("S", ftString, size);
    table->Open();
    // Field numbers start at 1 here, so 1 is S, the table's only field.
    EXPECT_EQ(table->Store()->IsLongField(1), longField);
    EXPECT_EQ(table->Store()->FieldFlags(1) & mtffCompressed, performance == mtpfSmall ? mtffCompressed : 0);
    table->Append();
    table->FieldByName("S")->SetAsString("text");
    table->Post();
    table->First();
    EXPECT_EQ(table->FieldByName("S")->AsString(), "text");
  }

  Owned<TmtMemTable> table = MakeNumberTable();
  for (int i = 0; i < 6; ++i) AddNumberRow(table.get(), i, "x", i);
  // The third row has Id 2 and slot 2. With it gone, the fifth row is Id 5 in slot 5, so slots 2
  // and 5 are freed in that order.
  table->SetRecNo(3);
  table->Delete();
  table->SetRecNo(5);
  table->Delete();
  AddNumberRow(table.get(), 10, "x", 0);
  AddNumberRow(table.get(), 11, "x", 0);
  ASSERT_TRUE(table->Locate("Id", 10, {}));
  EXPECT_EQ(Integer{AsRecord(table->ActiveBuffer())->SlotNo}, 5);  // the most recently freed slot first
  ASSERT_TRUE(table->Locate("Id", 11, {}));
  EXPECT_EQ(Integer{AsRecord(table->ActiveBuffer())->SlotNo}, 2);

  // The language is held in the low ten bits, the sublanguage above them and the sort order higher
  // still: 1024 is 1 shifted up by ten, so sublanguage 1 with zero for the others.
  table->SetLocaleID(1024);
  EXPECT_EQ(table->LanguageID(), 0);
  EXPECT_EQ(table->SubLanguageID(), 1);
  EXPECT_EQ(table->SortID(), 0);
  // Each setter replaces its own part and must leave the other two as they are, so the whole is
  // 1024 again.
  table->SetLanguageID(0);
  table->SetSubLanguageID(1);
  table->SetSortID(0);
  EXPECT_EQ(table->LocaleID(), 1024);
}

}  // namespace
}  // namespace qz::test
