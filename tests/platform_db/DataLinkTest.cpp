/*
 * Wires a dataset to a data source and the source to a link, drives the dataset, and compares the
 * notifications that arrive with an exact expected sequence. The callbacks append to a log owned
 * by the test, so the order of entries is the order of calls. Another case checks that a source
 * refuses a dataset that already depends on it. The tests undo the wiring by setting the link's
 * source or the source's dataset to null before their locals are destroyed.
 */
#include "Fixture.h"

#include "platform/db/DataLinks.h"

namespace qz::test {
namespace {

// Writes every step of the link and every event of its data source into one log.
class TRecordingLink : public TDataLink {
 public:
  // Borrowed from the test and dereferenced without a null check, so it must be set before the
  // link is attached to a source.
  std::vector<std::string>* Log = nullptr;

 protected:
  void ActiveChanged() override { Log->push_back("ActiveChanged"); }
  void CheckBrowseMode() override { Log->push_back("CheckBrowseMode"); }
  void DataSetChanged() override { Log->push_back("DataSetChanged"); }
  void DataSetScrolled(int distance) override { Log->push_back("DataSetScrolled " + std::to_string(distance)); }
  // Reads Editing() inside the callback, so the entry also shows that the link's own flag has
  // already changed when the notification arrives.
  void EditingChanged() override { Log->push_back(Editing() ? "EditingChanged on" : "EditingChanged off"); }
  void RecordChanged(TField* field) override {
    Log->push_back("RecordChanged " + (field ? field->FieldName() : AnsiString("-")));
  }
  void UpdateData() override { Log->push_back("UpdateData"); }
};

TEST_F(DataSetFixture, DataLinkReceivesEventsInTheFrameworksOrder) {
  std::vector<std::string> log;
  TOwned<TDataSource> source(new TDataSource(nullptr));
  source->OnStateChange = [&](TObject*) {
    log.push_back("State " + EnumInfoOf(dsInactive).NameOf(source->State()));
  };
  source->OnDataChange = [&](TObject*, TField* field) {
    log.push_back("Data " + (field ? field->FieldName() : AnsiString("-")));
  };
  source->OnUpdateData = [&](TObject*) { log.push_back("Update"); };
  // Closed before the wiring is set up, so that attaching adds no entries and the log starts with
  // what Open sends.
  ds->Close();
  TRecordingLink link;
  link.Log = &log;
  source->SetDataSet(ds.get());
  link.SetDataSource(source.get());

  ds->Open();
  ds->Next();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("Hofer");
  ds->Post();
  // The Next and Prior made while controls are disabled leave no entries; EnableControls makes up
  // for them with a single DataSetChanged.
  ds->DisableControls();
  ds->Next();
  ds->Prior();
  ds->EnableControls();
  ds->Close();
  link.SetDataSource(nullptr);

  // For one change the link hears first and the source's event follows, as in UpdateData before
  // Update. Post collects pending input before it calls CheckBrowseMode.
  EXPECT_EQ((std::vector<std::string>{"ActiveChanged", "State dsBrowse", "Data -",   // Open
                                      "CheckBrowseMode", "DataSetScrolled 1", "Data -",  // Next
                                      "CheckBrowseMode", "EditingChanged on", "State dsEdit", "RecordChanged -", "Data -",  // Edit
                                      "RecordChanged Name", "Data Name",              // a field changes
                                      "UpdateData", "Update", "CheckBrowseMode",     // Post
                                      "EditingChanged off", "State dsBrowse", "DataSetChanged", "Data -",
                                      "DataSetChanged", "Data -",                    // EnableControls
                                      "ActiveChanged", "State dsInactive"}),         // Close
            log);
}

TEST_F(DataSetFixture, DataSourceRefusesACircularLink) {
  // Reports the source as its master, so showing this dataset through the same source would close
  // a loop.
  class TDetail : public TArrayDataSet {
   public:
    using TArrayDataSet::TArrayDataSet;
    TDataSource* Master = nullptr;
    TDataSource* GetDataSource() const override { return Master; }
  };
  TOwned<TDataSource> source(new TDataSource(nullptr));
  TOwned<TDetail> detail(new TDetail(nullptr));
  detail->Master = source.get();
  source->SetName("Src");
  try {
    source->SetDataSet(detail.get());
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ("Src: " + SCircularDataLink, e.Message());
  }
  EXPECT_EQ(nullptr, source->DataSet());
  // IsLinkedTo follows the source to its dataset, not the dataset to its master. Here the source
  // has no dataset, so the answer is false although Master is set; below the source shows ds, so
  // ds gets true.
  EXPECT_TRUE(detail->IsLinkedTo(source.get()) == false);
  source->SetDataSet(ds.get());
  detail->Master = source.get();
  EXPECT_FALSE(ds->IsLinkedTo(source.get()) == false);
  source->SetDataSet(nullptr);
}

TEST_F(DataSetFixture, MasterDataLinkFollowsTheMasterFields) {
  TOwned<TDataSource> source(new TDataSource(nullptr));
  source->SetDataSet(ds.get());
  TOwned<TArrayDataSet> detail(new TArrayDataSet(nullptr));
  detail->FieldDefs()->Add("City", ftString, 20);
  detail->Open();
  TMasterDataLink link(detail.get());
  std::vector<std::string> log;
  link.OnMasterChange = [&](TObject*) { log.push_back("change " + ds->FieldByName("City")->AsString()); };
  link.OnMasterDisable = [&](TObject*) { log.push_back("disable"); };
  link.SetFieldNames("City");  // not linked yet: the detail hears that the master is off
  link.SetDataSource(source.get());
  ASSERT_EQ(1u, link.Fields().size());
  ds->Next();
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("x");  // not a master field
  ds->FieldByName("City")->SetAsString("Ulm");
  ds->Cancel();
  ds->Close();
  // In order: SetFieldNames, attaching the source, Next, Edit, the City change, Cancel and Close.
  // The change to Name adds nothing.
  EXPECT_EQ((std::vector<std::string>{"disable", "change Bonn", "change Köln"_a, "change Köln"_a, "change Ulm",
                                      "change Köln"_a, "disable"}),
            log);
  EXPECT_TRUE(link.Fields().empty());
  // The log is declared after the link and is destroyed before it, so the link is detached while
  // the handlers can still write to the log.
  link.SetDataSource(nullptr);
}

}  // namespace
}  // namespace qz::test
