/*
 * Carries a dataset's state and events through a data source to its links, and keeps for each link
 * a window of records inside the dataset's larger buffer window. State runs on its own path:
 * UpdateState works out the new state at every level and reports only real changes, while other
 * events are dropped as long as the source or link is inactive. A link's firstRecord_ is an index
 * into the dataset's buffers, so it has to be corrected whenever those buffers shift.
 * TMasterDataLink builds on this to tell a detail dataset when its master fields have new values.
 */
#include "platform/db/DataLinks.h"

#include "platform/db/DBConsts.h"

#include <algorithm>
#include <set>

namespace qz {

// TDataSource

void TDataSource::Publish(TPublisher<TDataSource>& p) {
  p.Bool("AutoEdit", &TDataSource::autoEdit_, &TDataSource::SetAutoEdit).Default(true);
  p.Object("DataSet", &TDataSource::dataSet_, &TDataSource::SetDataSet);
  p.Bool("Enabled", &TDataSource::enabled_, &TDataSource::SetEnabled).Default(true);
  p.Event("OnStateChange", &TDataSource::OnStateChange);
  p.Event("OnDataChange", &TDataSource::OnDataChange);
  p.Event("OnUpdateData", &TDataSource::OnUpdateData);
}

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Destroying comes first so that SetState still informs the links but no longer calls the
  // owner's event handlers. The links are released last, and each release removes one entry from
  // links_, which ends the loop.
  Destroying();
  SetDataSet(nullptr);
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The dataset is being freed, so the pointer has to be dropped before it dangles.
  if (operation == opRemove && component == dataSet_) SetDataSet(nullptr);
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  // The walk goes from master to master. The set ends it when the masters form a ring that does
  // not contain this source.
  std::set<const TDataSet*> seen;
  for (const TDataSet* ds = dataSet; ds && seen.insert(ds).second;) {
    TDataSource* master = ds->GetDataSource();
    if (!master) break;
    if (master == this) return true;
    ds = master->DataSet();
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == dataSet_) return;
  // Checked before anything is changed, so a refused dataset leaves the old connection intact.
  if (value && IsLinkedTo(value)) DatabaseError(SCircularDataLink, this);
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    dataSet_->RemoveFreeNotification(this);
  }
  dataSet_ = value;
  if (value) {
    value->FreeNotification(this);
    value->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  // dsBrowse implies a dataset, because UpdateState sets dsInactive when there is none. No null
  // test is needed here.
  if (autoEdit_ && state_ == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->dataSource_ = this;
  // The dataset gets enough buffers for the new link before UpdateState can activate it and let it
  // read records.
  if (dataSet_) dataSet_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  std::erase(links_, link);
  link->dataSource_ = nullptr;
  link->UpdateState();
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() { SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive); }

void TDataSource::SetState(TDataSetState value) {
  if (state_ == value) return;
  TDataSetState prior = state_;
  state_ = value;
  NotifyDataLinks(deUpdateState, 0);
  if (ComponentState().Contains(csDestroying)) return;
  if (OnStateChange) OnStateChange(this);
  // Leaving dsInactive makes a whole record visible at once, which is reported as a data change
  // without a particular field.
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::NotifyDataLinks(TDataEvent event, std::intptr_t info) {
  // A link's reaction may add or remove links, so the loop runs over a copy, newest link first,
  // and calls only those still registered in links_.
  std::vector<TDataLink*> links = links_;
  for (auto it = links.rbegin(); it != links.rend(); ++it)
    if (std::find(links_.begin(), links_.end(), *it) != links_.end()) (*it)->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info) {
  // State changes must pass even while the source is inactive, or it could never become active
  // again.
  if (event == deUpdateState) return UpdateState();
  if (state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

// TDataLink

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == dataSource_) return;
  if (dataSource_) dataSource_->RemoveDataLink(this);
  if (value) value->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool value) {
  readOnly_ = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(dataSource_ && dataSource_->State() != dsInactive);
  // The state is read again here because ActiveChanged, called through SetActive, may run code
  // that changes it.
  TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
  SetEditing((state == dsEdit || state == dsInsert || state == dsSetKey) && !readOnly_);
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  if (value) UpdateRange();
  else firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  int active = DataSet()->activeRecord_;
  // Moves the window just far enough to contain the active record. With 5 buffers and active
  // record 7, firstRecord_ may lie between 3 and 7, so 0 becomes 3 and 9 becomes 7.
  firstRecord_ = std::clamp(firstRecord_, std::max(0, active - bufferCount_ + 1), active);
}

int TDataLink::ActiveRecord() const {
  // While a search key is being entered the link shows a single row, so the index is 0 and
  // RecordCount gives 1.
  if (!active_ || dataSource_->State() == dsSetKey) return 0;
  return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
  if (active_ && dataSource_->State() != dsSetKey) DataSet()->activeRecord_ = value + firstRecord_;
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  if (dataSource_->State() == dsSetKey) return 1;
  // Near the end of the dataset's window fewer rows remain: 5 buffers, 8 records and firstRecord_
  // 6 give 2.
  return std::min(bufferCount_, DataSet()->recordCount_ - firstRecord_);
}

void TDataLink::SetBufferCount(int value) {
  if (bufferCount_ == value) return;
  bufferCount_ = value;
  if (!active_) return;
  DataSet()->UpdateBufferCount();
  // Must follow the dataset's update, which can shift activeRecord_.
  UpdateRange();
}

bool TDataLink::Edit() {
  if (dataSource_ && !readOnly_) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent holds back RecordChanged, so a control writing its value is not reloaded
  // by its own change. It has to be reset on an exception too, or the link would stay deaf to
  // field changes.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) return UpdateState();
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      if (dataSource_->State() != dsSetKey) {
        int active = DataSet()->activeRecord_;
        // info tells how far the dataset's buffers shifted, and count how far this link must move
        // to keep the active record in view. With firstRecord_ 2, 3 buffers, active record 4 and
        // info -1, the window would be 1 to 3; count becomes 1 and firstRecord_ is 2 again.
        int first = firstRecord_ + static_cast<int>(info);
        int last = first + bufferCount_ - 1;
        if (active > last) count = active - last;
        else if (active < first) count = active - first;
        firstRecord_ = first + count;
      }
      if (event == deDataSetChange) DataSetChanged();
      else if (event == deDataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
    default: break;
  }
}

// TMasterDataLink

void TMasterDataLink::SetFieldNames(const AnsiString& value) {
  if (fieldNames_ == value) return;
  fieldNames_ = value;
  ActiveChanged();
}

void TMasterDataLink::FindFields() {
  // Cleared even when the link is inactive, so that no pointers to fields of a closed master stay
  // behind.
  fields_.clear();
  if (Active()) fields_ = DataSet()->GetFieldList(fieldNames_);
}

void TMasterDataLink::ActiveChanged() {
  FindFields();
  // A detail that is closed or being destroyed has nothing to follow, so neither handler is
  // called.
  if (!dataSet_->Active() || dataSet_->ComponentState().Contains(csDestroying)) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  // The master is about to post, cancel or move, so the detail first finishes its own pending
  // edit.
  if (dataSet_->Active()) dataSet_->CheckBrowseMode();
}

// A new layout may have replaced the master's field objects, so they are looked up again by name.
void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

// A null field means that the whole record changed. A single field counts only when it is one of
// the master fields.
void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() != dsSetKey && dataSet_->Active() && !fields_.empty() &&
      (!field || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) && OnMasterChange)
    OnMasterChange(this);
}

}  // namespace qz
