// The ISAM query component: SQL text with parameters, its result cursor as a dataset.
#pragma once

#include "data/isam/IsamDataSet.h"

#include <memory>

namespace qz {

class TIsamQuery : public TIsamDataSet {
  QZ_CLASS(TIsamQuery, TIsamDataSet)

 public:
  explicit TIsamQuery(TComponent* owner);
  ~TIsamQuery() override;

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

  bool RequestLive = false;
  bool Constrained = false;
  bool ReadAllColumns = false;
  bool ParamCheck = true;

 protected:
  ICEHANDLE OpenCursorHandle() override;
  void InternalClose() override;

 private:
  void SQLChanged(TObject* sender);
  void CheckNoCursor() const;
  void CloseStatement();
  ICEHANDLE Statement();
  void SetOptions(ICEHANDLE statement);
  ICEHANDLE Execute();

  std::unique_ptr<TStringList> sql_;
  bool prepared_ = false;
  std::unique_ptr<TParams> params_;
  ICEHANDLE statement_ = kNoHandle;
  ICEHANDLE cacheConnection_ = kNoHandle;
  int rowsAffected_ = -1;
};

}  // namespace qz
