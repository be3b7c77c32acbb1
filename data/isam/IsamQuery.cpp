/*
 * Runs SQL text through an engine statement handle and gives its cursor to the dataset base class.
 * Execute does the work for both ExecSQL and OpenCursorHandle: it gets the statement, sets
 * options, prepares, fills parameters from the master, binds and runs. At run time the statement
 * handle outlives a close, so the next run can reuse it. New SQL text closes the query and
 * rebuilds the parameter list, and the data link reruns an open query when the master moves to
 * another record.
 */
#include "data/isam/IsamQuery.h"

#include "platform/classes/Filers.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/TryFinally.h"

namespace qz {

namespace {

constexpr UNSIGNED16 kStatementHandle = 4;

[[noreturn]] void Refuse(TComponent* dataSet, const AnsiString& message) {
  throw EISAMDatabaseError(dataSet, message, ISAM_CLASS_ERROR);
}

}  // namespace

void TIsamQuery::Publish(TPublisher<TIsamQuery>& p) {
  using T = TIsamQuery;
  p.Object("IsamTableOptions", [](T* q) { return &q->IsamTableOptions(); });
  p.Bool("ReadAllColumns", &T::ReadAllColumns, &T::ReadAllColumns).Default(false);
  p.Bool("Constrained", &T::Constrained, &T::Constrained).Default(false);
  p.Object("DataSource", &T::DataSource, &T::SetDataSource);
  p.Bool("ParamCheck", &T::ParamCheck, &T::ParamCheck).Default(true);
  p.Object("Params", &T::Params, &T::SetParams).Stored(false);
  p.Bool("RequestLive", &T::RequestLive, &T::RequestLive).Default(false);
  p.Object("SQL", &T::SQL);
  p.Enum("SourceTableType", &T::SourceTableType, &T::SetSourceTableType).Default(ttIsamIDT);
}

void TIsamQuery::DefineProperties(TFiler* filer) {
  TIsamDataSet::DefineProperties(filer);
  // SQLChanged empties the buffer, so a form whose SQL was edited no longer writes this entry,
  // while an untouched one writes back the bytes it read.
  filer->DefineProperty(
      "Data", [this](TReader* reader) { sqlBuffer_ = reader->ReadBinary(); },
      [this](TWriter* writer) { writer->WriteBinary(sqlBuffer_); }, !sqlBuffer_.empty());
  filer->DefineProperty(
      "ParamData", [this](TReader* reader) { reader->ReadCollection(params_.get()); },
      [this](TWriter* writer) { writer->WriteCollection(params_.get()); }, params_->Count() > 0);
  filer->DefineProperty("WaitCursor", [](TReader* reader) { reader->SkipValue(); }, nullptr, false);
}

TIsamQuery::TIsamQuery(TComponent* owner)
    : TIsamDataSet(owner),
      sql_(std::make_unique<TStringList>()),
      params_(std::make_unique<TParams>(this)),
      link_(std::make_unique<TIsamQueryDataLink>(this)) {
  sql_->OnChange = TNotifyEvent(this, &TIsamQuery::SQLChanged);
}

TIsamQuery::~TIsamQuery() {
  Destroying();
  Close();
  // The result is ignored because CheckAceResult could throw, and an exception must not leave a
  // destructor.
  if (statement_ != kNoHandle) IsamCloseSQLStatement(statement_);
}

// Equal text leaves an open query and its prepared state alone. Otherwise Close has to come before
// Unprepare, which refuses while a cursor is open; SetText then reaches SQLChanged through
// OnChange.
void TIsamQuery::SetSQL(const AnsiString& text) {
  if (sql_->Text() == text) return;
  Close();
  Unprepare();
  sql_->SetText(text);
}

void TIsamQuery::SQLChanged(TObject*) {
  // During form reading the parameters come from ParamData, so the text is not parsed and the
  // buffer read from the form is kept.
  if (ComponentState().Contains(csReading)) return;
  Close();
  Unprepare();
  sqlBuffer_.clear();
  if (!ParamCheck && !ComponentState().Contains(csDesigning)) return;
  // Parsing into a temporary list lets values be carried over by name before the old list is
  // replaced. Going from "ID = :A" to "ID = :A AND N = :B" keeps the value of A and adds B without
  // one.
  TParams parsed(this);
  parsed.ParseSQL(sql_->Text(), true);
  parsed.AssignValues(params_.get());
  params_->Assign(&parsed);
}

void TIsamQuery::SetSourceTableType(TIsamTableTypes value) {
  // NTX passes only when a dictionary connection is already assigned, so the connection has to be
  // set before this property.
  if (value == ttIsamNTX && !(IsamConnection() && IsamConnection()->IsDictionaryConnection()))
    Refuse(this, "The TIsamQuery component does not support the NTX table type");
  SetTableType(value);
}

void TIsamQuery::SetDatabaseName(const AnsiString& value) {
  SetIsamConnection(nullptr);
  const bool changed = value != DatabaseName();
  TIsamDataSet::SetDatabaseName(value);
  // cacheConnection_ is set only for a pooled connection, which belongs to the old path. Both
  // handles are forgotten before the close, so an error raised by it leaves no stale handle.
  if (changed && cacheConnection_ != kNoHandle) {
    const ICEHANDLE statement = statement_;
    statement_ = cacheConnection_ = kNoHandle;
    CheckAceResult(this, IsamCloseSQLStatement(statement));
  }
}

void TIsamQuery::CheckNoCursor() const {
  if (IsCursorOpen()) Refuse(nullptr, "Cannot perform this operation on an open dataset");
}

// Changes state only: the engine prepares the text in Execute, which calls this first. The row
// count goes back to -1 so that a failed run does not show the previous count.
void TIsamQuery::Prepare() {
  CheckNoCursor();
  prepared_ = true;
  rowsAffected_ = -1;
}

void TIsamQuery::Unprepare() {
  CheckNoCursor();
  prepared_ = false;
}

// Needs the cursor closed. The handles are cleared first, so they stay cleared if the close raises
// an error; a statement that was never prepared is no error here.
void TIsamQuery::CloseStatement() {
  CheckNoCursor();
  const ICEHANDLE statement = statement_;
  statement_ = cacheConnection_ = kNoHandle;
  if (statement == kNoHandle) return;
  const UNSIGNED32 result = IsamCloseSQLStatement(statement);
  if (result != ICE_STATEMENT_NOT_PREPARED) CheckAceResult(this, result);
}

UNSIGNED32 TIsamQuery::LastAutoIncValue() {
  UNSIGNED32 value = 0;
  CheckAceResult(this, IsamGetLastAutoinc(CursorHandle() != kNoHandle ? CursorHandle() : statement_, &value));
  return value;
}

// The chosen index order, else the cursor's own when it has one.
std::int32_t TIsamQuery::CurrentRecordNumber() {
  ICEHANDLE order = IndexHandle();
  const bool chosen = !IndexName().empty() || !IndexFieldNames().empty();
  // Without a chosen index the cursor is asked for its own order. Failure is no error: the
  // engine's record number is returned instead.
  if (Sequenced && !chosen && IsamGetIndexHandle(CursorHandle(), nullptr, &order) != ICE_SUCCESS) order = kNoHandle;
  if (!Sequenced || order == kNoHandle) {
    UNSIGNED32 recno = 0;
    CheckAceResult(this, IsamGetRecordNum(CursorHandle(), ICE_IGNOREFILTERS, &recno));
    return static_cast<std::int32_t>(recno);
  }
  return SequencedNumber(order);
}

void TIsamQuery::ConnectionLost() {
  prepared_ = false;
  statement_ = cacheConnection_ = kNoHandle;
}

ICEHANDLE TIsamQuery::Statement() {
  UNSIGNED16 type = 0;
  if (statement_ != kNoHandle && IsamGetHandleType(statement_, &type) == ICE_SUCCESS && type == kStatementHandle)
    return statement_;
  if (DatabaseName().empty() && !IsamConnection()) Refuse(this, "The DatabaseName property has not been assigned a value.");
  // A pooled connection still recorded here has no valid statement. The query refuses until both
  // handles are cleared, as CloseStatement does.
  if (cacheConnection_ != kNoHandle) Refuse(this, "Internal Error: invalid connection handle.");
  ICEHANDLE connection = 0;
  if (TIsamConnection* c = IsamConnection()) {
    if (!c->IsConnected()) c->Connect();
    connection = c->ConnectionHandle();
  } else {
    AnsiString path = DatabasePath();
    // "D:" alone would mean the current folder of that drive, so it becomes "D:\".
    if (path.size() == 2 && path[1] == ':') path += "\\";
    TDynamicConnList& cache = TDynamicConnList::Instance();
    connection = cache.Find(path);
    if (connection == 0) connection = cache.Add(path);
    cacheConnection_ = connection;
  }
  if (connection == 0) Refuse(this, "Internal Error: invalid connection handle.");
  CheckAceResult(this, IsamCreateSQLStatement(connection, &statement_));
  return statement_;
}

void TIsamQuery::SetOptions(ICEHANDLE statement) {
  const TIsamTableOptions& o = IsamTableOptions();
  const bool readOnlyConnection = IsamConnection() && IsamConnection()->ReadOnly;
  const UNSIGNED16 type = TableType() == ttIsamIDT ? ICE_IDT : TableType() == ttIsamCDX ? ICE_CDX : ICE_NTX;
  CheckAceResult(this, IsamStmtSetTableLockType(statement, o.IsamLockType() == Compatible ? ICE_COMPATIBLE_LOCKING
                                                                                         : ICE_PROPRIETARY_LOCKING));
  CheckAceResult(this, IsamStmtSetTableCharType(statement, o.IsamCharType() == OEM ? ICE_OEM : ICE_ANSI));
  CheckAceResult(this, IsamStmtSetTableRights(statement, o.IsamRightsCheck() ? ICE_CHECKRIGHTS : ICE_IGNORERIGHTS));
  CheckAceResult(this, IsamStmtSetTableReadOnly(statement, RequestLive && !readOnlyConnection ? 2 : 1));
  CheckAceResult(this, IsamStmtSetTableType(statement, type));
  CheckAceResult(this, IsamStmtConstrainUpdates(statement, Constrained ? 1 : 2));
  CheckAceResult(this, IsamStmtReadAllColumns(statement, ReadAllColumns ? 1 : 2));
}

ICEHANDLE TIsamQuery::Execute() {
  const ICEHANDLE statement = Statement();
  SetOptions(statement);
  Prepare();
  CheckAceResult(this, IsamPrepareSQL(statement, sql_->Text().c_str()));
  // Master values have to be in the parameters before they are bound, and binding needs the
  // statement prepared above.
  if (DataSource()) SetMasterValues();
  BindIsamParams(this, statement, *params_);
  ICEHANDLE cursor = 0;
  const UNSIGNED32 result = IsamExecuteSQL(statement, &cursor);
  if (result != ICE_SUCCESS) {
    UNSIGNED32 code = 0;
    char text[ICE_MAX_ERROR_LEN + 1] = {};
    UNSIGNED16 length = sizeof text;
    IsamGetLastError(&code, text, &length);
    // An error text with this number also discards the statement, so the next run creates a new
    // one; after other errors the handle is kept.
    if (AnsiString(text).find("7209") != AnsiString::npos) CloseStatement();
    CheckAceResult(this, result);
  }
  if (cursor != 0) {
    UNSIGNED16 live = 0;
    CheckAceResult(this, IsamSqlPeekStatement(cursor, &live));
    if (!live) SetReadOnlyValue(true);
    UNSIGNED16 chars = ICE_ANSI;
    if (live) CheckAceResult(this, IsamGetTableCharType(cursor, &chars));
    SetCharTypeValue(chars == ICE_OEM ? OEM : ANSI);
  }
  // The count is asked of the statement, not the cursor. An UPDATE of 3 rows gives 3;
  // ICE_NO_RECORD_COUNT is no error and gives -1.
  UNSIGNED32 count = 0;
  const UNSIGNED32 counted = IsamGetRecordCount(statement, ICE_IGNOREFILTERS, &count);
  if (counted != ICE_NO_RECORD_COUNT) CheckAceResult(this, counted);
  rowsAffected_ = counted == ICE_SUCCESS ? static_cast<int>(count) : -1;
  return cursor;
}

void TIsamQuery::ExecSQL() {
  CheckInactive();
  Execute();
}

ICEHANDLE TIsamQuery::OpenCursorHandle() {
  const ICEHANDLE cursor = Execute();
  // The statement has run by now, so an UPDATE opened this way has already been carried out when
  // the refusal is raised.
  if (cursor == 0)
    Refuse(this, "The SQL statement did not generate a cursor handle.  Use TIsamQuery.ExecSQL to execute SQL "
                 "statements that are not SELECT statements");
  return cursor;
}

void TIsamQuery::InternalClose() {
  TIsamDataSet::InternalClose();
  prepared_ = false;
  if (ComponentState().Contains(csDesigning)) CloseStatement();
}

void TIsamQuery::SetMasterValues() {
  TDataSet* master = link_->DataSet();
  if (!master) return;
  master->FieldDefs()->Update();
  for (int i = 0; i < params_->Count(); ++i) {
    TParam* param = params_->Items(i);
    if (param->Bound()) continue;
    if (TField* field = master->FindField(param->Name())) {
      param->AssignFieldValue(field, field->AsVariant());
      // AssignFieldValue marks the parameter as bound, which would make the check above skip it
      // next time. Clearing the mark lets :ID follow the master from 5 to 6.
      param->SetBound(false);
    }
  }
}

void TIsamQuery::SetDataSource(TDataSource* value) {
  if (value && IsLinkedTo(value)) Refuse(this, "Circular Data Link");
  link_->SetDataSource(value);
}

void TIsamQuery::GetDetailLinkFields(TList* masterFields, TList* detailFields) {
  masterFields->Clear();
  detailFields->Clear();
  TDataSet* master = link_->DataSet();
  if (!master) return;
  for (int i = 0; i < params_->Count(); ++i) {
    TField* field = master->FindField(params_->Items(i)->Name());
    if (!field) continue;
    masterFields->Add(field);
    if (TField* own = FindField(params_->Items(i)->Name())) detailFields->Add(own);
  }
}

// New parameter values take effect only when the statement runs again, hence Close and Open. The
// early return leaves just the first function, so EnableControls still runs.
void TIsamQuery::RefreshParams() {
  DisableControls();
  TryFinally(
      [&] {
        if (!link_->DataSource() || link_->DataSource()->State() == dsSetKey || !Active()) return;
        Close();
        Open();
      },
      [&] { EnableControls(); });
}

TDataSet* TIsamQueryDataLink::DetailDataSet() const { return query_; }

void TIsamQueryDataLink::ActiveChanged() {
  if (Active() && query_->Active()) query_->RefreshParams();
}

// A null field means that the whole record changed; an edit of a single field does not rerun the
// query.
void TIsamQueryDataLink::RecordChanged(TField* field) {
  if (!field && query_->Active()) query_->RefreshParams();
}

void TIsamQueryDataLink::CheckBrowseMode() {
  if (query_->Active()) query_->CheckBrowseMode();
}

}  // namespace qz
