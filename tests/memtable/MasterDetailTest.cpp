/*
 * Checks how a detail table follows its master and how an index range narrows a table, both for
 * the visible rows and for what a save writes. The fixture links six lines to three orders: the
 * orders cursor moves or an order's key changes, the data source passes that on, and the lines
 * table refilters itself. The tests then compare row Ids, record counts, cursor position and the
 * number of saved rows. The range tests work without a master, so the range alone decides which
 * rows remain.
 */
#include "MemTableFixture.h"

#include "platform/db/DataLinks.h"

#include <algorithm>

namespace qz::test {
namespace {

// Orders (Id, Name) and their lines (Id, OrderId, Amount) linked by OrderId.
struct OrdersAndLines {
  Owned<TmtMemTable> orders = MakeNumberTable();
  Owned<TmtMemTable> lines{new TmtMemTable(nullptr)};
  // Declared last and so destroyed first, while both tables it connects still exist.
  Owned<TDataSource> source{new TDataSource(nullptr)};

  OrdersAndLines() {
    for (int id = 1; id <= 3; ++id) AddNumberRow(orders.get(), id, "order", id);
    lines->FieldDefs()->Add("Id", ftInteger);
    lines->FieldDefs()->Add("OrderId", ftInteger);
    lines->FieldDefs()->Add("Amount", ftFloat);
    lines->Open();
    int id = 10;
    for (int order : {2, 1, 3, 2, 1, 2}) lines->AppendRecord({Variant(++id), Variant(order), Variant(1.5)});
    source->SetDataSet(orders.get());
    lines->SetDetailFields("OrderId");
    lines->SetMasterSource(source.get());
    lines->SetMasterFields("Id");
  }

  int SavedRows(TmtStreamFlags ignoreMasterDetail, TmtStreamFlags ignoreRange) {
    TmtCSVStreamFormat format(nullptr);
    // With neither definitions nor a header in the output, the number of newlines equals the
    // number of saved rows. That holds as long as no value contains a line break.
    format.sfDef = {};
    format.sfNoHeader = {sfSaveNoHeader};
    format.sfIgnoreMasterDetail = ignoreMasterDetail;
    format.sfIgnoreRange = ignoreRange;
    TStringStream stream;
    lines->SaveToStream(&stream, &format);
    AnsiString text = stream.DataString();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
};

TEST(MasterDetail, DetailFollowsTheMasterInNavigationCountsSearchesAndSaves) {
  OrdersAndLines d;
  ASSERT_TRUE(d.lines->IsFiltering());
  d.orders->First();
  EXPECT_EQ(Ids(d.lines.get()), (std::vector<int>{12, 15}));
  EXPECT_EQ(d.lines->RecordCount(), 2);
  d.orders->Next();
  EXPECT_EQ(d.lines->FieldByName("Id")->AsInteger(), 11);  // on the first row of the new master
  EXPECT_EQ(Ids(d.lines.get()), (std::vector<int>{11, 14, 16}));
  EXPECT_EQ(d.lines->RecordCount(), 3);
  EXPECT_FALSE(d.lines->Locate("Id", 12, {}));
  EXPECT_TRUE(d.lines->Locate("Id", 14, {}));
  EXPECT_EQ(d.SavedRows({sfSaveIgnoreMasterDetail}, {}), 6);
  EXPECT_EQ(d.SavedRows({}, {}), 3);
  EXPECT_EQ(d.lines->RecordCount(), 3);  // the switch is back on after the save

  d.lines->Append();  // new rows take the master's values
  d.lines->FieldByName("Id")->SetAsInteger(17);
  d.lines->Post();
  EXPECT_EQ(d.lines->FieldByName("OrderId")->AsInteger(), 2);
  EXPECT_EQ(d.lines->RecordCount(), 4);

  d.lines->SetMasterSource(nullptr);
  EXPECT_FALSE(d.lines->IsFiltering());
  // Without the link all rows are visible again: the original six and the appended one.
  EXPECT_EQ(d.lines->RecordCount(), 7);
}

TEST(MasterDetail, OnlyChangesOfTheLinkedFieldsRefilter) {
  OrdersAndLines d;
  d.orders->First();
  d.lines->Last();
  ASSERT_EQ(d.lines->FieldByName("Id")->AsInteger(), 15);
  d.orders->Edit();
  d.orders->FieldByName("Name")->SetAsString("renamed");
  // A refilter would have moved the cursor to the first row, 12. Staying on 15 means the change of
  // Name left the detail alone.
  EXPECT_EQ(d.lines->FieldByName("Id")->AsInteger(), 15);
  d.orders->Post();
  d.lines->Last();
  d.orders->Edit();
  d.orders->FieldByName("Id")->SetAsInteger(3);
  EXPECT_EQ(Ids(d.lines.get()), (std::vector<int>{13}));
  d.orders->Cancel();
}

TEST(MasterDetail, IndexFieldsStandInForMissingDetailFields) {
  OrdersAndLines d;
  d.lines->SetDetailFields("");
  d.lines->AddIndex("ByOrder", "OrderId", {});
  // The active index supplies OrderId as the column to compare with the master's Id.
  d.lines->SetIndexName("ByOrder");
  d.orders->Last();
  EXPECT_EQ(Ids(d.lines.get()), (std::vector<int>{13}));
}

TEST(MasterDetail, SelfReferenceIsRefused) {
  Owned<TmtMemTable> table = MakeNumberTable();
  TDataSource own(nullptr);
  own.SetDataSet(table.get());
  try {
    table->SetMasterSource(&own);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Selfreferencing master/detail relations not allowed.");
  }
  // The refused assignment leaves no half-made link behind.
  EXPECT_EQ(table->MasterSource(), nullptr);
}

TEST(Range, BoundsOverTheIndexFieldsWithAndWithoutNullKeys) {
  struct Case {
    const char* name;
    Variant start, end;
    // When set, a null bound leaves its side open, so 4 to Null gives 4 and 5. When clear, Null is
    // a bound like any other value, and 1 to Null holds no row.
    bool ignoreNull;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {"inner bounds", Variant(2), Variant(4), true, {2, 3, 4}},
      {"open start", Null(), Variant(2), true, {1, 2}},
      {"open end", Variant(4), Null(), true, {4, 5}},
      {"null end counted", Variant(1), Null(), false, {}},
      {"empty", Variant(4), Variant(2), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<TmtMemTable> table = MakeNumberTable();
    // Added out of order, so the ascending results come from the index and not from the order of
    // insertion.
    for (int id : {5, 3, 1, 4, 2}) AddNumberRow(table.get(), id, "n", id);
    table->AddIndex("ById", "Id", {});
    table->SetIndexName("ById");
    table->SetRangeIgnoreNullKeyValues(c.ignoreNull);
    table->SetRange(c.start, c.end);
    EXPECT_EQ(Ids(table.get()), c.ids);
    EXPECT_EQ(table->RecordCount(), static_cast<int>(c.ids.size()));
    table->CancelRange();
    EXPECT_EQ(table->RecordCount(), 5);
  }
}

TEST(Range, SavesIgnoreTheRangeOnlyWhenAsked) {
  OrdersAndLines d;
  d.lines->SetMasterSource(nullptr);
  d.lines->AddIndex("ById", "Id", {});
  d.lines->SetIndexName("ById");
  d.lines->SetRange(Variant(12), Variant(13));
  EXPECT_EQ(d.SavedRows({}, {sfSaveIgnoreRange}), 6);
  EXPECT_EQ(d.SavedRows({}, {}), 2);
  // The save that ignored the range has not lifted it for the table itself.
  EXPECT_EQ(Ids(d.lines.get()), (std::vector<int>{12, 13}));
}

}  // namespace
}  // namespace qz::test
