/*
 * Exercises in-memory tables that share one row store, keep older versions of changed rows, and
 * report those changes to a handler. The attachment tests check when a table may join another's
 * store and what is left when a table on it closes or is freed. The version and transaction tests
 * edit rows with versioning on and then read the chain of older records, or roll it back. The last
 * test replays the row states through a recording handler and compares its log with the expected
 * order of calls.
 */
#include "MemTableFixture.h"

namespace qz::test {
namespace {

// Counts the records behind the given one and not the record itself, so a row with no older
// version gives 0. The row must not be null.
int VersionCount(TmtRecord* row) {
  int n = 0;
  for (TmtRecord* v = row->Older; v; v = v->Older) ++n;
  return n;
}

// Walks the table in its current order and leaves the cursor at the end, so callers must
// reposition before editing.
std::vector<AnsiString> Names(TmtMemTable* table) {
  std::vector<AnsiString> names;
  for (table->First(); !table->Eof(); table->Next()) names.push_back(table->FieldByName("Name")->AsString());
  return names;
}

TEST(Attach, RefusalsAndTheirTexts) {
  struct Case {
    const char* name;
    int attachMaxCount;
    bool ownerOpen;
    const char* error;  // nil: attached
  };
  // The owner takes one of the entries itself. With a maximum of 1 a second table needs the limit
  // raised, which an open owner refuses; with 2 there is already room.
  const Case cases[] = {
      {"owner open, one entry", 1, true, "Table must be closed for this operation."},
      {"owner open, two entries", 2, true, nullptr},
      {"owner closed, one entry", 1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<TmtMemTable> owner = MakeNumberTable();
    owner->Close();
    owner->SetAttachMaxCount(c.attachMaxCount);
    if (c.ownerOpen) owner->Open();
    Owned<TmtMemTable> other(new TmtMemTable(nullptr));
    try {
      other->SetAttachedTo(owner.get());
      // Reached only when attaching did not throw, so a case that expects an error fails here.
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(other->Store(), owner->Store());
    } catch (const EMemTableError& e) {
      ASSERT_NE(c.error, nullptr);
      EXPECT_EQ(e.Message(), c.error);
      // A refused attach must leave the table unattached and on its own store.
      EXPECT_EQ(other->AttachedTo(), nullptr);
      EXPECT_NE(other->Store(), owner->Store());
    }
  }
  Owned<TmtMemTable> owner = MakeNumberTable();
  Owned<TmtMemTable> child(new TmtMemTable(nullptr));
  owner->Close();
  child->SetAttachedTo(owner.get());
  Owned<TmtMemTable> grandChild(new TmtMemTable(nullptr));
  // The actions run in order on the same tables, with child attached to owner throughout. Each
  // refusal must therefore change nothing, or the next one would meet a different state.
  const std::pair<std::function<void()>, const char*> errors[] = {
      {[&] { child->SetAttachedTo(child.get()); }, "Cant attach memorytable to it self."},
      {[&] { grandChild->SetAttachedTo(child.get()); }, "Cant attach to another table which itself is an attachment."},
      {[&] { child->SetStandalone(true); }, "Table is attached to another table."},
      {[&] { owner->SetStandalone(true); }, "Children are attached to this table."},
  };
  for (const auto& [action, text] : errors) {
    SCOPED_TRACE(text);
    try {
      action();
      FAIL();
    } catch (const EMemTableError& e) {
      EXPECT_EQ(e.Message(), text);
    }
  }
}

TEST(Attach, ThreeTablesShareRowsAndOneIsFreedInTheMiddle) {
  Owned<TmtMemTable> owner = MakeNumberTable();
  owner->Close();
  Owned<TmtMemTable> a(new TmtMemTable(nullptr));
  Owned<TmtMemTable> b(new TmtMemTable(nullptr));
  a->SetAttachedTo(owner.get());
  b->SetAttachedTo(owner.get());
  // Nothing here sets the limit: attaching to the closed owner raised it to 3, for the owner, a
  // and b.
  EXPECT_EQ(owner->AttachMaxCount(), 3);
  b->Open();  // opens its owner first
  ASSERT_TRUE(owner->Active());
  a->Open();
  AddNumberRow(owner.get(), 1, "one", 1);
  AddNumberRow(a.get(), 2, "two", 2);
  AddNumberRow(b.get(), 3, "three", 3);
  for (TmtMemTable* t : {owner.get(), a.get(), b.get()}) EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3}));
  b->AddIndex("ByName", "Name", {});
  b->SetIndexName("ByName");
  // The order is alphabetical by name: one, three, two.
  EXPECT_EQ(Ids(b.get()), (std::vector<int>{1, 3, 2}));
  a->Locate("Id", 2, {});
  // Both tables stand on shared rows, so b can find a's current row even though it sorts them
  // differently.
  b->GotoCurrentOf(a.get());
  EXPECT_EQ(b->FieldByName("Id")->AsInteger(), 2);
  a->Delete();
  EXPECT_EQ(Ids(b.get()), (std::vector<int>{1, 3}));
  a.reset();
  AddNumberRow(b.get(), 4, "four", 4);
  // The owner keeps insertion order. Under b's index the same rows would read 4, 1, 3 (four, one,
  // three).
  EXPECT_EQ(Ids(owner.get()), (std::vector<int>{1, 3, 4}));
  // Freeing a leaves a null in its place in the list, so code that walks Tables() has to expect
  // null entries.
  EXPECT_EQ(owner->Store()->Tables()[1], nullptr);
  owner->Close();  // empties the store and closes every table on it
  EXPECT_FALSE(b->Active());
  owner.reset();  // b gets a store of its own
  EXPECT_EQ(b->AttachedTo(), nullptr);
  b->Open();
  EXPECT_EQ(b->RecordCount(), 0);
}

TEST(Attach, GotoCurrentOfAFilteredRowIsNotFound) {
  Owned<TmtMemTable> owner = MakeNumberTable();
  owner->Close();
  owner->SetAttachMaxCount(2);
  Owned<TmtMemTable> view(new TmtMemTable(nullptr));
  view->SetAttachedTo(owner.get());
  view->Open();
  AddNumberRow(owner.get(), 1, "n", 1);
  AddNumberRow(owner.get(), 2, "n", 2);
  view->SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Id")->AsInteger() != 2; });
  view->SetFiltered(true);
  // Puts the owner on Id 2, the row the view's filter rejects.
  owner->Last();
  try {
    view->GotoCurrentOf(owner.get());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Record not found");
  }
}

TEST(Versions, ChainsByModeAndTheOldValue) {
  for (TmtVersioningMode mode : {mtvmAllSinceCheckPoint, mtvm1SinceCheckPoint}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Owned<TmtMemTable> table = MakeNumberTable();
    AddNumberRow(table.get(), 1, "first", 1);
    // Versioning starts after the insert, so "first" is the state that later changes are measured
    // against.
    table->SetEnableVersioning(true);
    table->SetVersioningMode(mode);
    for (const char* name : {"second", "third"}) {
      table->Edit();
      table->FieldByName("Name")->SetAsString(name);
      table->Post();
    }
    // The old value is the one from the check point in both modes, not the "second" that the last
    // edit replaced.
    EXPECT_EQ(table->FieldByName("Name")->OldValue().AsString(), "first");
    // Fetched before the delete, because the deleted row drops out of RecordCount while its record
    // stays in the store.
    TmtRecord* row = table->Store()->Row(0);
    table->Delete();
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_EQ(row->UpdateStatus, usDeleted);
    // Keeping all versions leaves "first", "second" and "third" behind the deleted record; the
    // other mode keeps one.
    EXPECT_EQ(VersionCount(row), mode == mtvmAllSinceCheckPoint ? 3 : 1);
  }
}

TEST(Transactions, NestedRollbackWalksTheVersions) {
  Owned<TmtMemTable> table = MakeNumberTable();
  AddNumberRow(table.get(), 1, "a", 1);
  AddNumberRow(table.get(), 2, "b", 2);
  table->SetEnableVersioning(true);
  table->SetVersioningMode(mtvmAllSinceCheckPoint);
  table->BeginTransaction();
  AddNumberRow(table.get(), 3, "c", 3);
  table->First();
  table->Edit();
  table->FieldByName("Name")->SetAsString("a1");
  table->Post();
  table->BeginTransaction();
  EXPECT_EQ(table->TransactionLevel(), 2);
  // The cursor is still on row 1, so this edit stacks "a2" on the "a1" of the outer transaction.
  table->Edit();
  table->FieldByName("Name")->SetAsString("a2");
  table->Post();
  table->Last();
  table->Delete();
  table->RollbackTransaction();
  // Undoes only the inner level: "a2" goes back to "a1" and the deleted "c" returns. The outer
  // rollback then removes "c" and restores "a".
  EXPECT_EQ(Names(table.get()), (std::vector<AnsiString>{"a1", "b", "c"}));
  table->RollbackTransaction();
  EXPECT_EQ(Names(table.get()), (std::vector<AnsiString>{"a", "b"}));
  EXPECT_EQ(table->TransactionLevel(), 0);
  table->BeginTransaction();
  AddNumberRow(table.get(), 4, "d", 4);
  table->CommitTransaction();
  table->RollbackTransaction();  // nothing open: nothing undone
  EXPECT_EQ(Names(table.get()), (std::vector<AnsiString>{"a", "b", "d"}));
  table->SetVersioningMode(mtvm1SinceCheckPoint);
  try {
    table->BeginTransaction();
    FAIL();
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), "Transactioning requires multiversion versioning.");
  }
}

// Records every step the handler is asked to take.
class TRecordingHandler : public TmtCustomDeltaHandler {
 public:
  using TmtCustomDeltaHandler::TmtCustomDeltaHandler;
  std::vector<AnsiString> log;
  bool retryModifyOnce = false;

  void BeforeRecord() override { log.push_back("before " + Value(Table()->FieldByName("Name")).AsString()); }
  void InsertRecord(bool&, int&) override { log.push_back("insert"); }
  // Passing true asks Value for the field's old value, which is what identifies a row that is
  // gone.
  void DeleteRecord(bool&, int&) override { log.push_back("delete " + Value(Table()->FieldByName("Name"), true).AsString()); }
  void ModifyRecord(bool& retry, int& state) override {
    log.push_back("modify");
    if (!retryModifyOnce) return;
    // Cleared before asking for the retry, so a later modified row is logged without one.
    retryModifyOnce = false;
    retry = true;
    // The retry dispatches on this new state, so the same row goes to UnchangedRecord next,
    // without a second BeforeRecord.
    state = usUnmodified;
  }
  void UnchangedRecord(bool&, int&) override { log.push_back("unchanged"); }
  void AfterRecord() override { log.push_back("after"); }
};

TEST(DeltaHandler, ReportsEveryRowsState) {
  Owned<TmtMemTable> table = MakeNumberTable();
  AddNumberRow(table.get(), 1, "kept", 1);
  AddNumberRow(table.get(), 2, "changed", 2);
  AddNumberRow(table.get(), 3, "gone", 3);
  table->SetEnableVersioning(true);
  table->Locate("Id", 2, {});
  table->Edit();
  table->FieldByName("Name")->SetAsString("changed2");
  table->Post();
  table->Locate("Id", 3, {});
  table->Delete();
  AddNumberRow(table.get(), 4, "new", 4);
  AddNumberRow(table.get(), 5, "brief", 5);
  // Removes "brief", the row just added. Inserted and deleted since versioning began, it nets out
  // to no change and is reported as unchanged.
  table->Delete();

  TRecordingHandler handler(nullptr);
  try {
    handler.Resolve();
    FAIL();
  } catch (const EMemTableError& e) {
    EXPECT_EQ(e.Message(), "Delta handler is not assigned to any memorytables.");
  }
  table->SetDeltaHandler(&handler);
  handler.retryModifyOnce = true;
  // The brackets show in the log that both current and old values pass through this event.
  handler.OnGetValue = [](TmtCustomDeltaHandler*, TField*, Variant& value) { value = "<" + VarToStr(value) + ">"; };
  handler.Resolve();
  EXPECT_EQ(handler.log, (std::vector<AnsiString>{"before <kept>", "unchanged", "after",
                                                  "before <changed2>", "modify", "unchanged", "after",
                                                  "before <gone>", "delete <gone>", "after",
                                                  "before <new>", "insert", "after",
                                                  "before <brief>", "unchanged", "after"}));
  EXPECT_TRUE(table->AttachedAutoRefresh());
  // The handler outlives the table here, so the table's destruction has to clear the handler's
  // pointer to it.
  table.reset();
  EXPECT_EQ(handler.Table(), nullptr);
}

}  // namespace
}  // namespace qz::test
