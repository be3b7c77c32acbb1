// ISAM datasets in index order: choosing orders, index definitions, scopes, ranges of a master link,
// filters and searching.
#include "data/isam/IsamTable.h"
#include "platform/db/DataLinks.h"
#include "platform/db/Fields.h"
#include "platform/ice/Ice.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qz {
namespace {

using Names = std::vector<AnsiString>;

// PARTS: NAME, CITY, QTY; orders BYNAME (NAME), BYCITY (CITY;NAME) and a descending BYQTY.
std::unique_ptr<TIsamTable> Parts(const ScratchFolder& data, TIsamTableTypes type = ttIsamIDT) {
  auto t = std::make_unique<TIsamTable>(nullptr);
  t->SetDatabaseName(data.Path());
  t->SetTableType(type);
  t->SetTableName("PARTS");
  // Only the first call in a folder creates and fills the table. Either way the result is closed
  // and has no order set.
  if (!t->Exists()) {
    t->FieldDefs()->Add("NAME", ftString, 10);
    t->FieldDefs()->Add("CITY", ftString, 8);
    t->FieldDefs()->Add("QTY", ftInteger);
    t->IndexDefs()->Add("BYNAME", "NAME", {});
    t->IndexDefs()->Add("BYCITY", "CITY;NAME", {});
    t->IndexDefs()->Add("BYQTY", "QTY", {ixDescending});
    t->CreateTable();
    t->Open();
    // The order of these rows fixes the record numbers that later tests count on: Screw 1, Nut 2,
    // Bolt 3, Scraper 4, Washer 5.
    const std::tuple<const char*, const char*, int> rows[] = {
        {"Screw", "Hamm", 5}, {"Nut", "Essen", 2}, {"Bolt", "Hamm", 9}, {"Scraper", "Aachen", 1}, {"Washer", "Essen", 7}};
    for (const auto& [name, city, qty] : rows) t->AppendRecord({Variant(name), Variant(city), Variant(qty)});
    t->Close();
  }
  return t;
}

// Follows the current order, scope, range and filter, so its result shows which of them are in
// force. It moves the table and leaves it at the end, so a test that needs a certain record must
// go there again.
Names Walk(TIsamTable& t) {
  Names names;
  for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("NAME")->AsString());
  return names;
}

// An empty text means that the action raised nothing. Exceptions of other types pass through.
AnsiString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EISAMDatabaseError& e) {
    return e.Message();
  }
  return {};
}

TEST(IsamIndexTest, FilterTextsLoseTheTrailingStar) {
  // A star is dropped only where it ends a quoted text that holds something else before it, and
  // the search is then no longer exact. Texts inside contains() keep theirs, even with a
  // parenthesis within the quotes, and a text without its closing quote is left alone.
  struct {
    const char* filter;
    const char* prepared;
    bool exact;
  } cases[] = {
      {"NAME = 'Sc*'", "NAME = 'Sc'", false},
      {"NAME = \"Sc*\" .AND. CITY = 'Hamm'", "NAME = \"Sc\" .AND. CITY = 'Hamm'", false},
      {"NAME = '***'", "NAME = '***'", true},
      {"NAME = 'S*c'", "NAME = 'S*c'", true},
      {"contains (NOTE, 'a*') AND NAME = 'x*'", "contains (NOTE, 'a*') AND NAME = 'x'", false},
      {"CONTAINS(NOTE, '(b*') OR NAME = 'y'", "CONTAINS(NOTE, '(b*') OR NAME = 'y'", true},
      {"NAME = 'open*", "NAME = 'open*", true},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so the check passes only if the function sets it
    // in each case.
    bool exact = !c.exact;
    EXPECT_EQ(IsamFilterText(c.filter, exact), c.prepared) << c.filter;
    EXPECT_EQ(exact, c.exact) << c.filter;
  }
}

TEST(IsamIndexTest, OrdersByNameOrFieldsAndTheirDefinitions) {
  ScratchFolder data;
  auto t = Parts(data);
  t->IndexDefs()->Update();
  ASSERT_EQ(t->IndexDefs()->Count(), 3);
  EXPECT_EQ(t->IndexDefs()->Items(1)->Name(), "BYCITY");
  EXPECT_EQ(t->IndexDefs()->Items(1)->Fields(), "CITY;NAME");
  EXPECT_TRUE(t->IndexDefs()->Items(2)->Options().Contains(ixDescending));
  t->Open();
  // With no order chosen the records come by record number.
  EXPECT_EQ(Walk(*t), (Names{"Screw", "Nut", "Bolt", "Scraper", "Washer"}));
  t->SetIndexName("BYNAME");
  EXPECT_EQ(Walk(*t), (Names{"Bolt", "Nut", "Scraper", "Screw", "Washer"}));
  // The fields select BYCITY and clear the index name. Aachen comes first, then the Essen records
  // by name, then those of Hamm.
  t->SetIndexFieldNames("CITY;NAME");
  EXPECT_EQ(t->IndexName(), "");
  EXPECT_EQ(Walk(*t), (Names{"Scraper", "Nut", "Washer", "Bolt", "Screw"}));
  // No index has these segments, so the change is refused.
  EXPECT_EQ(MessageOf([&] { t->SetIndexFieldNames("QTY;NAME"); }), "Not a valid index field name:QTY;NAME");
  EXPECT_EQ(t->IndexFieldNames(), "CITY;NAME");  // the previous order stays
  EXPECT_EQ(Walk(*t).front(), "Scraper");
  // Descending by quantity: 9, 7, 5, 2, 1.
  t->SetIndexName("BYQTY");
  EXPECT_EQ(Walk(*t), (Names{"Bolt", "Washer", "Screw", "Nut", "Scraper"}));
  EXPECT_TRUE(t->GetIsIndexField(t->FieldByName("QTY")));
  // NAME is a segment of two other indexes, but only the current order counts.
  EXPECT_FALSE(t->GetIsIndexField(t->FieldByName("NAME")));

  EXPECT_EQ(MessageOf([&] { t->AddIndex("X", "NAME", {ixCaseInsensitive, ixExpression}); }),
            "ixCaseInsensitive is not supported with ixExpression indexes");
  t->AddIndex("BYNAMECI", "NAME", {ixCaseInsensitive});
  t->IndexDefs()->Update();
  // Three indexes plus BYNAMECI make four, so the refused X left nothing behind.
  EXPECT_EQ(t->IndexDefs()->Count(), 4);
  t->SetIndexName("BYNAMECI");
  EXPECT_EQ(Walk(*t).front(), "Bolt");
}

TEST(IsamIndexTest, ScopesBoundTheOrder) {
  ScratchFolder data;
  auto t = Parts(data);
  t->Open();
  // The bounds may be set without an order; only switching the scope on needs one.
  t->SetScopeBegin("S");
  t->SetScopeEnd("Sz");
  EXPECT_EQ(MessageOf([&] { t->SetScoped(true); }), "Cannot activate scope when there is no active index.");
  // The text is two characters over the limit. The refused bound must not replace "Sz", or the
  // walk below would go on to "Washer".
  EXPECT_EQ(MessageOf([&] { t->SetScopeEnd(AnsiString(4084, 'x')); }), "Scope text length exceeded 4082");
  t->SetIndexName("BYNAME");
  // Puts the table on a record outside the bounds before the scope is switched on.
  t->Locate("NAME", Variant("Washer"), {});
  t->SetScoped(true);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Scraper");  // the record was out of scope: the first
  EXPECT_EQ(Walk(*t), (Names{"Scraper", "Screw"}));
  // RecordCount honours the scope only with this option, and then counts Scraper and Screw. The
  // option is set back afterwards.
  t->IsamTableOptions().IsamScopeOptions = RESPECT_SCOPES_WHEN_COUNTING;
  EXPECT_EQ(t->RecordCount(), 2);
  t->IsamTableOptions().IsamScopeOptions = IGNORE_SCOPES_WHEN_COUNTING;
  t->Last();
  t->SetScoped(false);
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Screw");  // stays on its record
  EXPECT_EQ(Walk(*t).size(), 5u);
}

TEST(IsamIndexTest, FiltersFromFilterTexts) {
  ScratchFolder data;
  auto t = Parts(data);
  t->Open();
  // Both kinds of filter must select the same records, so everything below runs once with each.
  // The pass puts the counting option back and turns the filter off, so the second starts like the
  // first.
  for (const bool optimized : {true, false}) {
    t->IsamTableOptions().SetIsamOptimizedFilters(optimized);
    t->SetFilter("NAME = 'Scr*'");
    t->SetFiltered(true);
    EXPECT_EQ(Walk(*t), (Names{"Screw", "Scraper"})) << optimized;
    // Of the two Essen records Nut has 2 and Washer has 7, so only Washer passes.
    t->SetFilter("CITY = 'Essen' .AND. QTY > 3");  // a new text applies at once
    EXPECT_EQ(Walk(*t), (Names{"Washer"})) << optimized;
    EXPECT_EQ(t->RecordCount(), 5) << optimized;  // counting ignores filters unless asked
    t->IsamTableOptions().IsamFilterOptions = RESPECT_WHEN_COUNTING;
    EXPECT_EQ(t->RecordCount(), 1) << optimized;
    t->IsamTableOptions().IsamFilterOptions = IGNORE_WHEN_COUNTING;
    t->SetFiltered(false);
    EXPECT_EQ(Walk(*t).size(), 5u);
  }
}

TEST(IsamIndexTest, LocateAndLookupByIndexOrExpression) {
  ScratchFolder data;
  auto t = Parts(data);
  t->Open();
  // No order is set, so where no index can serve, the first match by record number wins: "scr"
  // without regard to case finds Screw, record 1, although Scraper would come first by name.
  struct {
    const char* fields;
    Variant values;
    TLocateOptions options;
    const char* found;  // empty: not found
  } cases[] = {
      {"NAME;CITY", VarArrayOf({Variant("Bolt"), Variant("Hamm")}), {}, "Bolt"},  // BYCITY's segments in another order
      {"CITY", Variant("Essen"), {}, "Nut"},                                       // the first segment alone
      {"QTY", Variant(7), {}, "Washer"},                                           // a descending order: the expression
      {"NAME", Variant("scr"), {loCaseInsensitive, loPartialKey}, "Screw"},
      {"NAME", Variant("Scra"), {loPartialKey}, "Scraper"},
      {"NAME", Variant("Scra"), {}, ""},
      {"CITY;QTY", VarArrayOf({Variant("Hamm"), Variant(9)}), {}, "Bolt"},  // skips a segment: the expression
      {"NAME", Variant("WASHER"), {loCaseInsensitive}, "Washer"},
  };
  for (const auto& c : cases) {
    // Each case starts from Nut, so a search that finds nothing has a known record to stay on.
    t->Locate("NAME", Variant("Nut"), {});
    EXPECT_EQ(t->Locate(c.fields, c.values, c.options), *c.found != '\0') << c.fields << " " << c.found;
    EXPECT_EQ(t->FieldByName("NAME")->AsString(), *c.found ? c.found : "Nut") << c.fields;  // not found: stays
  }
  t->First();
  // Several result fields come back as an array in the order asked for, so element 1 is QTY. A
  // value that is not found gives null.
  EXPECT_EQ(t->Lookup("NAME", Variant("Bolt"), "CITY;QTY").GetElement(1).AsInteger(), 9);
  EXPECT_TRUE(t->Lookup("NAME", Variant("Nail"), "CITY").IsNull());
  // Neither lookup moved the table from the record that First chose.
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Screw");
}

TEST(IsamIndexTest, MasterLinkSetsARange) {
  ScratchFolder data;
  auto detail = Parts(data);
  auto master = std::make_unique<TIsamTable>(nullptr);
  master->SetDatabaseName(data.Path());
  master->SetTableName("CITIES");
  master->FieldDefs()->Add("CITY", ftString, 8);
  master->CreateTable();
  master->Open();
  for (const char* city : {"Essen", "Hamm", "Bonn"}) master->AppendRecord({Variant(city)});
  master->First();
  TDataSource source(nullptr);
  source.SetDataSet(master.get());
  // A table that took its own records as master would depend on itself, so the link is refused.
  EXPECT_EQ(MessageOf([&] { master->SetMasterSource(&source); }), "Circular Data Link");
  // The range is set on the leading segment of the current order, so the detail needs an order
  // that begins with CITY before the link can work.
  detail->SetIndexName("BYCITY");
  detail->SetMasterSource(&source);
  detail->SetMasterFields("CITY");
  detail->Open();
  // The master stands on Essen. Each Next below moves the range without any call on the detail:
  // Hamm gives Bolt and Screw by name, and Bonn has no records.
  EXPECT_EQ(Walk(*detail), (Names{"Nut", "Washer"}));
  master->Next();
  EXPECT_EQ(Walk(*detail), (Names{"Bolt", "Screw"}));
  master->Next();
  EXPECT_TRUE(detail->IsEmpty());
  detail->SetScopeBegin("A");
  // A scope and the range of a master link cannot be active together, even when the range is empty
  // as it is here.
  EXPECT_EQ(MessageOf([&] { detail->SetScoped(true); }), "Cannot activate scope when there is an active range.");
  detail->Append();  // a new detail record takes the master's value
  detail->FieldByName("NAME")->SetAsString("Nail");
  detail->Post();
  // The new record shows up only because CITY was filled in with Bonn; with another city it would
  // fall outside the range.
  EXPECT_EQ(Walk(*detail), (Names{"Nail"}));
  EXPECT_EQ(detail->FieldByName("CITY")->AsString(), "Bonn");
}

TEST(IsamIndexTest, FindRecordBookmarksAndRecordNumbers) {
  ScratchFolder data;
  auto t = Parts(data);
  t->Open();
  t->SetFilter("CITY = 'Essen'");  // not Filtered: only the searches use it
  EXPECT_TRUE(t->FindFirst());
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Nut");
  EXPECT_TRUE(t->FindNext());
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Washer");
  // Washer is the last match, so the search fails and must leave the table where it was.
  EXPECT_FALSE(t->FindNext());
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Washer");
  EXPECT_TRUE(t->FindLast());
  EXPECT_EQ(Walk(*t).size(), 5u);  // the filter was for the search only

  t->SetIndexName("BYNAME");
  t->First();
  const TBookmark bolt = t->GetBookmark();
  t->Last();
  const TBookmark washer = t->GetBookmark();
  EXPECT_LT(t->CompareBookmarks(bolt, washer), 0);  // in the order: Bolt (3) before Washer (5)
  // A null bookmark in first place compares as the greater one.
  EXPECT_EQ(t->CompareBookmarks(nullptr, washer), 1);
  EXPECT_TRUE(t->BookmarkValid(bolt));
  t->First();
  // Deletes Bolt, the record the first bookmark points at. The bookmark no longer leads anywhere
  // but still has to be freed by the caller, like the valid one.
  t->Delete();
  EXPECT_FALSE(t->BookmarkValid(bolt));
  t->FreeBookmark(bolt);
  t->FreeBookmark(washer);

  // Four keys are left after the delete: Nut, Scraper, Screw, Washer. The position 4 / 4 is the
  // end of the order.
  t->SetRecNo(4);  // indexed: the relative key position 4 / 4
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Washer");
  t->SetIndexName("");
  t->SetRecNo(2);  // the record number
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Nut");
}

TEST(IsamIndexTest, SequencedRecordNumbersCountInTheOrder) {
  ScratchFolder data;
  auto t = Parts(data);
  t->SetIndexName("BYNAME");  // Bolt (record 3), Nut (2), Scraper (4), Screw (1), Washer (5)
  t->Open();
  const auto numbers = [&] {
    std::vector<int> r;
    for (t->First(); !t->Eof(); t->Next()) r.push_back(t->RecNo());
    return r;
  };
  // The walk goes by name, but each number is still the record's place in the file.
  EXPECT_EQ(numbers(), (std::vector<int>{3, 2, 4, 1, 5}));  // not sequenced: physical
  t->Sequenced = true;
  EXPECT_TRUE(t->IsSequenced());
  t->SequencedLevel = slExact;
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5}));
  t->SequencedLevel = slStandard;  // the count times the relative key position
  // Evenly spaced positions 0, 0.25, 0.5, 0.75 and 1 times the count of 5 are 0, 1.25, 2.5, 3.75
  // and 5, and dropping the fractions gives these numbers. The first record therefore gets 0, and
  // 4 is skipped.
  EXPECT_EQ(numbers(), (std::vector<int>{0, 1, 2, 3, 5}));
  t->SetIndexName("");
  // Sequenced is still on, but has no effect without an order.
  EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4, 5}));  // no order: physical
}

TEST(IsamIndexTest, ChangingTheFilterKindAppliesTheFilterAgain) {
  ScratchFolder data;
  auto t = Parts(data);
  t->Open();
  t->SetFilter("CITY = 'Hamm'");
  t->SetFiltered(true);
  // Moves to Bolt, the second of the two Hamm records, so that the return to the first one can be
  // seen.
  t->Last();
  t->IsamTableOptions().SetIsamOptimizedFilters(false);
  EXPECT_FALSE(t->IsamTableOptions().IsamOptimizedFilters());
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Screw");  // back on the first record
  EXPECT_EQ(Walk(*t), (Names{"Screw", "Bolt"}));
  // The text changes while the other kind of filter is in use. Switching back must apply this text
  // and not the one from before.
  t->SetFilter("NAME = 'Bolt'");
  t->IsamTableOptions().SetIsamOptimizedFilters(true);
  EXPECT_EQ(Walk(*t), (Names{"Bolt"}));
  t->SetFiltered(false);  // clears the kind of filter that is set
  EXPECT_EQ(Walk(*t).size(), 5u);
}

TEST(IsamIndexTest, DictionaryDefaultIndexAndSeeksByText) {
  ScratchFolder data;
  // Called only to leave a filled PARTS.idt in the folder for the dictionary entry below; the
  // component itself is dropped at once.
  Parts(data);
  ICEHANDLE dd = 0;
  ASSERT_EQ(IsamDDCreate((data / "MAIN.ADD").c_str(), &dd), ICE_SUCCESS);
  ASSERT_EQ(IsamDDAddTable(dd, "PARTS", "PARTS.idt", ICE_IDT), ICE_SUCCESS);
  // 6 is the length of "BYCITY" without the terminator.
  ASSERT_EQ(IsamDDSetTableProperty(dd, "PARTS", ICE_DD_TABLE_DEFAULT_INDEX, "BYCITY", 6), ICE_SUCCESS);
  ASSERT_EQ(IsamDisconnect(dd), ICE_SUCCESS);
  TIsamConnection connection(nullptr);
  connection.SetConnectPath(data / "MAIN.ADD");
  connection.LoginPrompt = false;
  connection.Connect();
  TIsamTable t(nullptr);
  t.SetIsamConnection(&connection);
  t.SetTableName("PARTS");
  // The name is known before the table is opened and stands for whatever index the dictionary
  // gives as the default, here BYCITY.
  EXPECT_EQ(t.IndexName(), "ISAM_DEFAULT");
  t.Open();
  EXPECT_EQ(Walk(t).front(), "Scraper");  // Aachen first
  // The text is matched against the leading segment, CITY. Of the two Hamm records Bolt comes
  // first in the order.
  EXPECT_TRUE(SeekTableByKey(&t, "Hamm", false));
  EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Bolt");
  EXPECT_FALSE(SeekTableByKey(&t, "Dortmund", false));
  // The result is false again, as there is no such key, but with the last argument true the table
  // moves on to the next greater one: Essen follows Dortmund.
  EXPECT_FALSE(SeekTableByKey(&t, "Dortmund", true));  // soft: on the next key
  EXPECT_EQ(t.FieldByName("CITY")->AsString(), "Essen");
  t.Close();
  t.SetIndexName("isam_default");  // any letter case
  t.Open();
  EXPECT_EQ(Walk(t).front(), "Scraper");
}

}  // namespace
}  // namespace qz
