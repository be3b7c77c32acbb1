// ISAM components in form descriptions: published properties written, read back, defaults left out.
#include "data/isam/IsamQuery.h"
#include "data/isam/IsamTable.h"
#include "platform/classes/Filers.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/support/FormStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qz {
namespace {

// A root that streams the components it owns.
class TIsamTestForm : public TComponent {
  QZ_CLASS(TIsamTestForm, TComponent)

 public:
  explicit TIsamTestForm(TComponent* owner) : TComponent(owner) {}
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    // Children are passed on in the order they were created, which is why the reading side finds
    // the table at index 0 and the query at index 1.
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
};

struct Form {
  // root must stay the first member, because the initialisers below pass its address as the owner.
  // It also frees both components, so the plain pointers need no delete.
  TIsamTestForm root{nullptr};
  TIsamTable* table = new TIsamTable(&root);
  TIsamQuery* query = new TIsamQuery(&root);
  Form() {
    table->SetName("Parts");
    query->SetName("Cheap");
  }
};

void DefineParts(TIsamTable& t) {
  t.FieldDefs()->Add("ID", ftInteger);
  t.FieldDefs()->Add("NAME", ftString, 20);
  t.IndexDefs()->Add("BYNAME", "NAME", {});
}

// Compared between the written and the read components.
const std::vector<const char*> kTableProps = {
    "DatabaseName", "TableName", "TableType", "Exclusive", "ReadOnly", "StoreActive", "StoreDefs", "IndexName",
    "InfoExpression", "InfoStructure", "Sequenced", "SequencedLevel", "ScopeBegin", "ScopeEnd",
    "IndexCollationMismatch", "EncryptionPassword", "IsamTableOptions.IsamRecordLockingMode",
    "IsamTableOptions.IsamIndexPageSize", "IsamTableOptions.IsamOptimizedFilters"};
// Active is in neither list because it may rightly differ after reading: with StoreActive off, an
// open table comes back closed. Each row states what to expect instead.
const std::vector<const char*> kQueryProps = {
    "DatabaseName", "SQL.Text", "RequestLive", "ReadAllColumns", "Constrained", "ParamCheck", "SourceTableType",
    "StoreActive", "IsamTableOptions.IsamCharType", "IsamTableOptions.IsamRecordCache"};

// Paths are compared by content, not by pointer. "SQL.Text" occurs only in the query list, so the
// cast is never applied to a table.
std::vector<AnsiString> Values(TObject* obj, const std::vector<const char*>& paths) {
  std::vector<AnsiString> values;
  for (const char* path : paths) values.push_back(path == std::string("SQL.Text")
                                                      ? static_cast<TIsamQuery*>(obj)->SQL()->Text()
                                                      : GetPropValue(obj, path).AsString());
  return values;
}

TEST(IsamFormTest, TableAndQueryRoundTrip) {
  // Reading creates the components from the class names in the stream, so both classes must be
  // registered before the first read.
  RegisterClasses({TIsamTable::StaticClass(), TIsamQuery::StaticClass()});
  ScratchFolder data;
  {
    // The rows open PARTS, so the file has to exist first. The block ends the component that made
    // it before any row starts.
    TIsamTable parts(nullptr);
    parts.SetDatabaseName(data.Path());
    parts.SetTableName("PARTS");
    DefineParts(parts);
    parts.CreateTable();
  }
  // A row changes a fresh pair of components in setup, then says which properties the form must
  // and must not contain and what the components read back look like.
  struct Row {
    const char* name;
    std::function<void(TIsamTable&, TIsamQuery&)> setup;
    std::vector<std::string> held, absent;  // property names in the form description
    bool active;                            // the table read back
    int fieldDefs;
    int low = 0;                            // the query's parameter read back
  };
  const std::vector<Row> rows = {
      {"defaults", {}, {"DatabaseName", "TableName", "SQL.Strings", "ParamData"},
       {"Active", "StoreActive", "StoreDefs", "TableType", "Exclusive", "ReadOnly", "Sequenced", "SequencedLevel",
        "Scoped", "IndexCollationMismatch", "FieldDefs", "IndexDefs", "IndexFiles.Strings", "Version",
        "ParamCheck", "RequestLive", "SourceTableType", "Params", "Data", "IsConnected",
        "IsamTableOptions.IsamLockType", "IsamTableOptions.IsamRecordCache"},
       false, 0},
      {"everything stored",
       [](TIsamTable& t, TIsamQuery& q) {
         DefineParts(t);
         t.StoreDefs = true;
         t.SetReadOnly(true);
         t.SetIndexName("BYNAME");
         t.InfoExpression = "ID > 0";
         t.InfoStructure = "ID;NAME";
         t.Sequenced = true;
         t.SequencedLevel = slExact;
         t.SetScopeBegin("A");
         t.SetScopeEnd("M");
         t.SetIndexCollationMismatch(icmIgnore);
         t.IsamTableOptions().IsamRecordLockingMode = lmOptimistic;
         t.IsamTableOptions().IsamIndexPageSize = 1024;
         t.IsamTableOptions().SetIsamOptimizedFilters(false);
         // Opened after the other properties are set. StoreActive keeps its default here, so
         // Active is written and the table read back opens itself.
         t.Open();
         q.RequestLive = true;
         q.ReadAllColumns = true;
         q.Constrained = true;
         q.SetSourceTableType(ttIsamCDX);
         q.StoreActive = false;
         q.IsamTableOptions().SetIsamCharType(OEM);
         q.IsamTableOptions().SetIsamRecordCache(rcAggressive);
         // LOW exists already, because the SQL text was set while ParamCheck was still on. Its 7
         // must come back through ParamData, since the reading query has ParamCheck off.
         q.Params()->ParamByName("LOW")->SetAsInteger(7);
         q.ParamCheck = false;
       },
       {"Active", "StoreDefs", "FieldDefs", "IndexDefs", "ReadOnly", "IndexName", "InfoExpression", "InfoStructure",
        "Sequenced", "SequencedLevel", "ScopeBegin", "IndexCollationMismatch", "ParamData", "ParamCheck",
        "StoreActive", "IsamTableOptions.IsamRecordLockingMode", "IsamTableOptions.IsamCharType"},
       {"Params"},
       true, 2, 7},
      {"definitions without Active",
       [](TIsamTable& t, TIsamQuery&) {
         // The table is open when written, yet comes back closed because StoreActive is off.
         // StoreDefs works independently of that and still brings back two fields and one index.
         DefineParts(t);
         t.StoreDefs = true;
         t.StoreActive = false;
         t.Open();
       },
       {"FieldDefs", "IndexDefs", "StoreActive"}, {"Active"}, false, 2},
      {"neither definitions nor Active",
       [](TIsamTable& t, TIsamQuery&) {
         // The component has definitions, but StoreDefs is off, so none reach the form and the
         // table read back has 0 of them.
         DefineParts(t);
         t.StoreActive = false;
         t.Open();
       },
       {"StoreActive"}, {"Active", "StoreDefs", "FieldDefs", "IndexDefs"}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TStringStream stream;
    std::vector<AnsiString> tableValues, queryValues;
    {
      // The written pair lives only in this block, so a table it holds open is closed again before
      // the one read back opens the same file.
      Form written;
      written.table->SetDatabaseName(data.Path());
      written.table->SetTableName("PARTS");
      written.query->SetDatabaseName(data.Path());
      written.query->SQL()->SetText("SELECT * FROM PARTS WHERE ID > :LOW");
      // The "defaults" row has no setup, and calling an empty std::function would throw.
      if (row.setup) row.setup(*written.table, *written.query);
      WriteComponentToStream(&stream, &written.root);
      // Collected as texts while the components still exist, for the comparison after they are
      // gone.
      tableValues = Values(written.table, kTableProps);
      queryValues = Values(written.query, kQueryProps);
    }
    const std::string form = stream.DataString();
    for (const std::string& name : row.held) EXPECT_TRUE(FormHoldsProperty(form, name)) << name;
    for (const std::string& name : row.absent) EXPECT_FALSE(FormHoldsProperty(form, name)) << name;
    // Writing leaves the stream at its end, where there would be nothing to read.
    stream.SetPosition(0);
    TIsamTestForm read(nullptr);
    ReadComponentFromStream(&stream, &read);
    // The lines below index the components directly, so a wrong count has to stop the test here.
    ASSERT_EQ(read.ComponentCount(), 2);
    auto* table = dynamic_cast<TIsamTable*>(read.Components(0));
    auto* query = dynamic_cast<TIsamQuery*>(read.Components(1));
    ASSERT_TRUE(table && query);
    EXPECT_EQ(table->Name(), "Parts");
    EXPECT_EQ(Values(table, kTableProps), tableValues);
    EXPECT_EQ(Values(query, kQueryProps), queryValues);
    EXPECT_EQ(table->Active(), row.active);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(table->FieldDefs()->Count(), row.fieldDefs);
    // DefineParts adds two fields and one index, so the index comes back exactly when the fields
    // do.
    EXPECT_EQ(table->IndexDefs()->Count(), row.fieldDefs ? 1 : 0);
    ASSERT_EQ(query->Params()->Count(), 1);
    EXPECT_EQ(query->Params()->Items(0)->Name(), "LOW");
    // Where the row sets no value, the parameter is still there and reads as 0.
    EXPECT_EQ(query->Params()->Items(0)->AsInteger(), row.low);
  }
}

}  // namespace
}  // namespace qz
