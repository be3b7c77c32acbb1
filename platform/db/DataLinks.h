// Data sources and data links: how controls and detail datasets follow a dataset.
#pragma once

#include "platform/db/DataSet.h"

#include <vector>

namespace qz {

class TDataLink;

using TDataChangeEvent = TMethodEvent<void(TObject* Sender, TField* Field)>;

// Connects a dataset to its data links and passes the dataset's events on to them.
class TDataSource : public TComponent {
  QZ_CLASS(TDataSource, TComponent)

 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Raises the circular-link error when the dataset is linked to this source.
  void SetDataSet(TDataSet* value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool value) { autoEdit_ = value; }
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit mode when AutoEdit is set and it is browsing.
  void Edit();
  bool IsLinkedTo(TDataSet* dataSet) const;
  int LinkCount() const { return static_cast<int>(links_.size()); }
  TDataLink* Links(int index) const { return links_.at(index); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  static void Publish(TPublisher<TDataSource>& p);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void DataEvent(TDataEvent event, std::intptr_t info);
  void NotifyDataLinks(TDataEvent event, std::intptr_t info);
  void UpdateState();
  void SetState(TDataSetState value);

  TDataSet* dataSet_ = nullptr;
  std::vector<TDataLink*> links_;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState state_ = dsInactive;
};

// A view of BufferCount records of a data source's dataset. ActiveRecord is the current record's
// index in the link's window; the virtual steps tell descendants what happened.
class TDataLink : public TPersistent {
  QZ_CLASS(TDataLink, TPersistent)

 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  int RecordCount() const;
  // Asks the dataset to enter edit mode (through the data source); answers whether it is editing.
  bool Edit();
  // Tells the link to write its control's value into the field (deUpdateRecord).
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, std::intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();

  TDataSource* dataSource_ = nullptr;
  int bufferCount_ = 1;
  int firstRecord_ = 0;
  bool readOnly_ = false;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};

// Follows a dataset for a detail: the named master fields, and a change handler called when the
// master moves or one of those fields changes.
class TDetailDataLink : public TDataLink {
  QZ_CLASS(TDetailDataLink, TDataLink)

 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
  QZ_CLASS(TMasterDataLink, TDetailDataLink)

 public:
  explicit TMasterDataLink(TDataSet* dataSet) : dataSet_(dataSet) {}

  TDataSet* DetailDataSet() const override { return dataSet_; }
  const AnsiString& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const AnsiString& value);
  // The master fields (found when the link becomes active).
  const std::vector<TField*>& Fields() const { return fields_; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void FindFields();

  TDataSet* dataSet_;
  AnsiString fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace qz
