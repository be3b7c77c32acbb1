// The ISAM query component: SQL text with parameters, its result cursor as a dataset.
#pragma once

#include "data/isam/IsamDataSet.h"

#include <memory>

namespace qz {

class TIsamQuery;

// The query's link to its master: a new master record runs the query again.
class TIsamQueryDataLink : public TDetailDataLink {
  QZ_CLASS(TIsamQueryDataLink, TDetailDataLink)

 public:
  explicit TIsamQueryDataLink(TIsamQuery* query) : query_(query) {}
  TDataSet* DetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void CheckBrowseMode() override;

 private:
  TIsamQuery* query_;
};

class TIsamQuery : public TIsamDataSet {
  QZ_CLASS(TIsamQuery, TIsamDataSet)

 public:
  explicit TIsamQuery(TComponent* owner);
  ~TIsamQuery() override;
  static void Publish(TPublisher<TIsamQuery>& p);
  // "ParamData" (Params), "Data" (the SQL buffer of old forms) and "WaitCursor" (read and ignored).
  void DefineProperties(TFiler* filer) override;

  TStringList* SQL() const { return sql_.get(); }
  void SetSQL(const AnsiString& text);
  TParams* Params() const { return params_.get(); }
  void SetParams(const TParams* value) { params_->AssignValues(value); }
  TIsamTableTypes SourceTableType() const { return TableType(); }
  void SetSourceTableType(TIsamTableTypes value);
  void SetDatabaseName(const AnsiString& value) override;

  bool Prepared() const { return prepared_; }
  void Prepare();
  void Unprepare();
  // Runs a statement that gives no cursor.
  void ExecSQL();
  // The rows the last statement changed, -1 when unknown.
  int RowsAffected() const { return rowsAffected_; }
  void ConnectionLost() override;
  // The last auto-increment value of the open cursor, else of the statement's last insert.
  UNSIGNED32 LastAutoIncValue();

  // The master whose fields give the values of unbound parameters of their names.
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* value);
  TDataSource* GetDataSource() const override { return DataSource(); }
  void GetDetailLinkFields(TList* masterFields, TList* detailFields) override;
  // Runs an open query again (not while the master edits keys).
  void RefreshParams();

  bool RequestLive = false;
  bool Constrained = false;
  bool ReadAllColumns = false;
  bool ParamCheck = true;

 protected:
  ICEHANDLE OpenCursorHandle() override;
  void InternalClose() override;
  std::int32_t CurrentRecordNumber() override;

 private:
  void SQLChanged(TObject* sender);
  void CheckNoCursor() const;
  void CloseStatement();
  ICEHANDLE Statement();
  void SetOptions(ICEHANDLE statement);
  ICEHANDLE Execute();
  void SetMasterValues();

  std::unique_ptr<TStringList> sql_;
  bool prepared_ = false;
  std::unique_ptr<TParams> params_;
  std::unique_ptr<TIsamQueryDataLink> link_;
  ICEHANDLE statement_ = kNoHandle;
  ICEHANDLE cacheConnection_ = kNoHandle;
  int rowsAffected_ = -1;
  TBytes sqlBuffer_;
};

}  // namespace qz
