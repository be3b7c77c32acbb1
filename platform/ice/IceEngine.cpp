/*
 * Runs navigational, record-at-a-time table access on top of SQLite. A connection keeps a scratch
 * main database and attaches table files to it as schemas, so the tables of one connection share
 * its transaction state. A table holds one record at a time in a buffer; moves pick the next
 * record number by row order or by an index order, test it against view and filters, and load it.
 * Edits stay in the buffer until Write stores them and the index keys under a record lock, while
 * an appended row lives inside an open savepoint until it is written or cancelled. Connections,
 * tables and index handles are reached from outside through a locked registry of numbered handles.
 */
#include "platform/ice/IceEngine.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <tuple>
#include <filesystem>
#include <mutex>

namespace qz {

namespace {

// The objects behind the handles and the default connection; at process end the tables go first.
struct Engine {
  std::mutex lock;
  std::map<ICEHANDLE, std::unique_ptr<IceObject>> objects;
  // Starts at 1 because ConnectionOf takes handle 0 to mean the default connection.
  ICEHANDLE nextHandle = 1;
  std::unique_ptr<IceConnection> defaultConnection;
  // Without this body the members would go in reverse order of declaration, the default connection
  // first, while tables in the map still have to call Detach on their connection.
  ~Engine() {
    objects.clear();
    defaultConnection.reset();
  }
};

// Built on first use, so it does not depend on the order in which static objects of other source
// files are initialised.
Engine& TheEngine() {
  static Engine engine;
  return engine;
}

}  // namespace

// Only makes up a name; nothing is created. The process id separates processes and the atomic
// counter separates calls and threads: the first call with ".db" in process 4711 gives
// "ice-4711-1.db" in the temporary folder.
AnsiString IceTempFile(std::string_view extension) {
  static std::atomic<int> counter{0};
  return GetTempDir() + "ice-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + AnsiString(extension);
}

// --- connections ---

IceConnection::IceConnection(AnsiString path)
    : path_(std::move(path)),
      mainFile_(IceTempFile(".db")),
      dictionary_(SameText(ExtractFileExt(path_), ".add")
                      ? std::make_unique<IceDictionary>(FileIgnoringCase(NativePath(path_)), false)
                                                           : nullptr),
      db_(OpenSqlite(mainFile_, true)) {
  SqlExec(db_.get(), "PRAGMA journal_mode=DELETE");
}

// The database is closed before its file is deleted, and the journal goes too in case one was left
// behind.
IceConnection::~IceConnection() {
  db_.reset();
  DeleteFile(mainFile_);
  DeleteFile(mainFile_ + "-journal");
}

// Counts users per file: the first call attaches the file under a new schema name such as "t1",
// later ones for the same file get the same name back. Files are told apart by the exact string,
// so callers should pass the resolved name. Each successful call needs one Detach.
AnsiString IceConnection::Attach(const AnsiString& file, bool create) {
  auto it = attached_.find(file);
  if (it == attached_.end()) {
    if (!create && !FileExists(file)) IceFail(ICE_FILE_NOT_FOUND, file);
    const AnsiString schema = "t" + std::to_string(++nextSchema_);
    // The file name is bound as a parameter and needs no quoting; the schema name cannot be bound,
    // but it is made of "t" and a number.
    SqlStatement attach(db_.get(), "ATTACH DATABASE ? AS " + schema);
    attach.Bind(1, std::string(AnsiToUtf8(file)));
    try {
      attach.Step();
    } catch (const EIceFailure& e) {
      // The limit value -1 only asks for the current limit. A failure while the limit is already
      // used up is reported as too many tables; other failures keep their own code.
      if (sqlite3_limit(db_.get(), SQLITE_LIMIT_ATTACHED, -1) <= static_cast<int>(attached_.size()))
        IceFail(ICE_TOO_MANY_TABLES, file);
      throw;
    }
    it = attached_.emplace(file, Attachment{schema, 0}).first;
    SqlExec(db_.get(), "PRAGMA " + schema + ".journal_mode=DELETE");
  }
  ++it->second.users;
  return it->second.schema;
}

// Takes back one Attach; the file is released when the last user goes, and an unknown file is
// ignored. The result of the DETACH is not looked at, as this also runs from the destructor of a
// table, where an exception must not escape.
void IceConnection::Detach(const AnsiString& file) {
  auto it = attached_.find(file);
  if (it == attached_.end() || --it->second.users > 0) return;
  sqlite3_exec(db_.get(), ("DETACH DATABASE " + it->second.schema).c_str(), nullptr, nullptr, nullptr);
  attached_.erase(it);
}

// A path to a dictionary file stands for the folder it lies in, so "/data/main.add" gives
// "/data/"; another path is taken as the folder itself.
AnsiString IceConnection::Folder() const {
  const AnsiString path = NativePath(path_);
  return SameText(ExtractFileExt(path), ".add") ? ExtractFilePath(path) : path;
}

// With no folder the name stays as it is and so is relative to the working directory of the
// process.
AnsiString IceConnection::InFolder(std::string_view name) const {
  const AnsiString folder = Folder();
  return folder.empty() ? AnsiString(name) : IncludeTrailingPathDelimiter(folder) + AnsiString(name);
}

// The dictionary is asked only for names without a path, and the type registered there wins over
// the one passed in. A bare name it does not know falls through to the connection's folder, and a
// name with a path is used without that folder. ICE_DEFAULT means ICE_IDT.
AnsiString IceConnection::TableFile(std::string_view name, UNSIGNED16 tableType) const {
  const bool bare = IsBareTableName(name);
  if (dictionary_ && bare) {
    if (auto t = dictionary_->FindTable(name)) {
      const AnsiString file = NativePath(t->File);
      return TableFileName(file.starts_with("/") ? file : InFolder(file), t->TableType);
    }
  }
  return TableFileName(bare ? InFolder(name) : AnsiString(name), tableType == ICE_DEFAULT ? UNSIGNED16(ICE_IDT) : tableType);
}

// Reverse of Attach, by a walk over the attached files; the result is empty when no file has this
// schema name.
AnsiString IceConnection::FileOfSchema(std::string_view schema) const {
  for (const auto& [file, a] : attached_)
    if (a.schema == schema) return file;
  return {};
}

void IceConnection::Begin() {
  if (InTransaction()) IceFail(ICE_INVALID_ARGUMENT, "(transaction already active)");
  SqlExec(db_.get(), "BEGIN");
}

void IceConnection::Commit() {
  if (!InTransaction()) IceFail(ICE_INVALID_ARGUMENT, "(no transaction)");
  SqlExec(db_.get(), "COMMIT");
}

void IceConnection::Rollback() {
  if (!InTransaction()) IceFail(ICE_INVALID_ARGUMENT, "(no transaction)");
  SqlExec(db_.get(), "ROLLBACK");
}

// SQLite leaves autocommit mode for an outermost SAVEPOINT as well as for BEGIN, so a record
// appended but not yet written also counts as a transaction here.
bool IceConnection::InTransaction() const { return !sqlite3_get_autocommit(db_.get()); }

// --- files ---

bool IsBareTableName(std::string_view name) { return name.find_first_of("/\\") == std::string_view::npos; }

// The type matters only when the name has no extension: "customer" becomes "customer.idt" for
// ICE_IDT and "customer.dbf" otherwise, while "customer.dat" is kept.
AnsiString TableFileName(std::string_view name, UNSIGNED16 tableType) {
  AnsiString file = NativePath(name);
  if (ExtractFileExt(file).empty()) file += tableType == ICE_IDT ? ".idt" : ".dbf";
  return FileIgnoringCase(file);
}

// Finds a file whose name differs only in case. The exact name wins; otherwise the folder is
// scanned and the first match taken. Only the last part of the path is compared this way. With no
// match, or a folder that cannot be opened, the name comes back unchanged, which lets callers use
// it for a new file.
AnsiString FileIgnoringCase(const AnsiString& file) {
  if (FileExists(file)) return file;
  const AnsiString dir = ExtractFilePath(file), base = ExtractFileName(file);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(AnsiToUtf8(dir.empty() ? "." : dir), ec)) {
    const AnsiString found = Utf8ToAnsi(entry.path().filename().string());
    if (AnsiSameText(found, base)) return dir + found;
  }
  return file;
}

void CreateTableFile(const AnsiString& file, UNSIGNED16 tableType, UNSIGNED16 charType,
                     const std::vector<IceField>& fields) {
  // This check and the next stand before the try block, so the clean-up in the catch cannot delete
  // a table that was there before the call.
  if (FileExists(file)) IceFail(ICE_TABLE_IN_USE, "(exists) " + file);
  if (!DirectoryExists(ExtractFileDir(file).empty() ? "." : ExtractFileDir(file))) IceFail(ICE_FILE_NOT_FOUND, file);
  try {
    // Declared inside the try block so that the database is closed before the catch deletes its
    // file.
    SqliteDb db = OpenSqlite(file, true);
    AnsiString columns;
    for (const auto& f : fields) columns += ", " + QuoteIdent(f.Name) + " " + StorageType(f.Type);
    // The transaction opened here spans the inserts below, up to the COMMIT. AUTOINCREMENT keeps
    // the number of a deleted record from being given to a later one, and each field gets a column
    // of its own after the deleted mark.
    SqlExec(db.get(),
            "PRAGMA journal_mode=DELETE; BEGIN;"
            "CREATE TABLE ice_table(table_type INTEGER, char_type INTEGER, next_autoinc INTEGER);"
            "CREATE TABLE ice_fields(num INTEGER PRIMARY KEY, name TEXT, type INTEGER, length INTEGER,"
            " decimals INTEGER);"
            "CREATE TABLE ice_orders(name TEXT PRIMARY KEY, expr TEXT, cond TEXT, flags INTEGER, file TEXT);"
            "CREATE TABLE ice_rows(rowid INTEGER PRIMARY KEY AUTOINCREMENT, deleted INTEGER NOT NULL DEFAULT 0" +
                columns + ");");
    SqlStatement table(db.get(), "INSERT INTO ice_table VALUES (?, ?, 1)");
    table.Bind(1, Int64(tableType));
    table.Bind(2, Int64(charType));
    table.Step();
    SqlStatement field(db.get(), "INSERT INTO ice_fields VALUES (?, ?, ?, ?, ?)");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      field.Reset();
      field.Bind(1, Int64(i + 1));
      field.Bind(2, fields[i].Name);
      field.Bind(3, Int64(fields[i].Type));
      field.Bind(4, Int64(fields[i].Length));
      field.Bind(5, Int64(fields[i].Decimals));
      field.Step();
    }
    SqlExec(db.get(), "COMMIT");
  } catch (...) {
    DeleteFile(file);
    DeleteFile(file + "-journal");
    throw;
  }
}

// --- tables ---

IceTable::IceTable(ICEHANDLE connectionHandle, IceConnection& connection, AnsiString file, UNSIGNED32 options)
    : connectionHandle_(connectionHandle),
      connection_(connection),
      file_(std::move(file)),
      schema_(connection.Attach(file_, false)),
      options_(options) {
  // The destructor does not run when a constructor throws, so the Attach done in the initialiser
  // list has to be taken back here.
  try {
    // The fields must be known before the orders are read, as each IceOrder is built from them.
    ReadDefinition();
    SyncOrders();
    locks_ = std::make_unique<IceLockFile>(file_, Exclusive());
    sqlite3* db = connection_.Db();
    const AnsiString hide = Dbf() ? " AND deleted = 0" : "";
    // Comparing with the old record number, instead of looking it up, lets a step go on from a
    // record that has been deleted meanwhile.
    next_ = std::make_unique<SqlStatement>(
        db, "SELECT rowid FROM " + Rows() + " WHERE rowid > ?" + hide + " ORDER BY rowid LIMIT 1");
    prior_ = std::make_unique<SqlStatement>(
        db, "SELECT rowid FROM " + Rows() + " WHERE rowid < ?" + hide + " ORDER BY rowid DESC LIMIT 1");
    // Column i of the load statement is field i; Load relies on this order.
    AnsiString columns;
    for (const auto& f : fields_) columns += (columns.empty() ? "" : ", ") + QuoteIdent(f.Name);
    load_ = std::make_unique<SqlStatement>(db, "SELECT " + columns + " FROM " + Rows() + " WHERE rowid = ?");
  } catch (...) {
    connection_.Detach(file_);
    throw;
  }
}

// An unwritten append is rolled back while the file is still attached. The prepared statements and
// orders are then dropped by hand, because members would otherwise outlive this body and the
// Detach at its end, and SQLite does not detach a database that is in use.
IceTable::~IceTable() {
  if (appended_) CancelUpdate();
  locks_.reset();
  orders_.clear();
  version_.reset();
  updates_.clear();
  savepoint_.reset();
  release_.reset();
  insert_.reset();
  next_.reset();
  prior_.reset();
  load_.reset();
  connection_.Detach(file_);
}

// Reads table type, character type and fields from the file's own catalogue. A SQL error, a
// missing row, a name that is not text and an empty field list are all reported as
// ICE_NOT_A_TABLE, so opening some unrelated file gives one clear code.
void IceTable::ReadDefinition() {
  try {
    SqlStatement table(connection_.Db(), "SELECT table_type, char_type FROM " + schema_ + ".ice_table");
    if (!table.Step()) IceFail(ICE_NOT_A_TABLE, file_);
    tableType_ = static_cast<UNSIGNED16>(table.ColumnInt(0));
    charType_ = static_cast<UNSIGNED16>(table.ColumnInt(1));
    SqlStatement fields(connection_.Db(),
                        "SELECT name, type, length, decimals FROM " + schema_ + ".ice_fields ORDER BY num");
    while (fields.Step())
      fields_.push_back({std::get<std::string>(fields.Column(0)), static_cast<UNSIGNED16>(fields.ColumnInt(1)),
                         static_cast<UNSIGNED32>(fields.ColumnInt(2)), static_cast<UNSIGNED16>(fields.ColumnInt(3)), 0});
  } catch (const EIceFailure& e) {
    if (e.Code == ICE_SQL_ERROR || e.Code == ICE_NOT_A_TABLE) IceFail(ICE_NOT_A_TABLE, file_);
    throw;
  } catch (const std::bad_variant_access&) {
    IceFail(ICE_NOT_A_TABLE, file_);
  }
  if (fields_.empty()) IceFail(ICE_NOT_A_TABLE, file_);
  // blobs_ and changed_ run parallel to fields_ and must keep its size; the record buffer has the
  // length returned by the layout.
  record_.assign(LayOutFields(fields_), '\0');
  blobs_.assign(fields_.size(), std::nullopt);
  changed_.assign(fields_.size(), false);
}

// A name, when given, wins over the number. Numbers count from 1, so 3 gives index 2, and 0 is
// refused.
std::size_t IceTable::FieldIndex(const char* name, UNSIGNED32 number) const {
  if (!name) {
    if (number < 1 || number > fields_.size()) IceFail(ICE_INVALID_FIELD, "(" + std::to_string(number) + ")");
    return number - 1;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i].Name, name)) return i;
  IceFail(ICE_INVALID_FIELD, AnsiString("(") + name + ")");
}

// Built on the schema name, so tables of one connection do not share a savepoint: schema "t3"
// gives "ice_t3".
AnsiString IceTable::Savepoint() const { return "ice_" + schema_; }

std::optional<Int64> IceTable::Neighbour(Int64 from, bool forward) {
  SqlStatement& s = forward ? *next_ : *prior_;
  s.Reset();
  s.Bind(1, from);
  std::optional<Int64> r;
  if (s.Step()) r = s.ColumnInt(0);
  // The value is read before this reset; the reset ends the read, which would otherwise stay open
  // on the file.
  s.Reset();
  return r;
}

// Makes the given row the current record and drops unsaved changes. When the row is missing,
// buffer and cursor stay as they were, since they are touched only after the row was found. The
// flags bof_, eof_ and appended_ are left to the caller.
void IceTable::Load(Int64 recno) {
  load_->Reset();
  load_->Bind(1, recno);
  if (!load_->Step()) {
    load_->Reset();
    IceFail(ICE_RECORD_NOT_FOUND, "(" + std::to_string(recno) + ")");
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const IceValue v = load_->Column(static_cast<int>(i));
    // The buffer holds only a mark for a blob, -1 when it has content and null when not; Value
    // fetches the content when it is asked for.
    if (IsBlobType(fields_[i].Type)) {
      const auto* s = std::get_if<std::string>(&v);
      EncodeRaw(fields_[i], tableType_, s && !s->empty() ? IceValue(Int64(-1)) : IceValue(), record_.data());
    } else {
      EncodeRaw(fields_[i], tableType_, v, record_.data());
    }
  }
  load_->Reset();
  current_ = recno;
  blobs_.assign(fields_.size(), std::nullopt);
  changed_.assign(fields_.size(), false);
  pending_ = false;
}

// Called before the cursor moves: an appended record is rolled back, and unsaved changes to an
// existing one are given up, not written.
void IceTable::LeaveRecord() {
  if (appended_) CancelUpdate();
  pending_ = false;
}

// With a spot, loads its record and remembers the order and key by which it was reached. Without
// one, the cursor is on no record, current_ is 0, and pastEnd says at which end it stands.
void IceTable::Position(const std::optional<IceSpot>& spot, bool pastEnd, IceOrder* order) {
  if (spot) {
    Load(spot->Rec);
    cursorOrder_ = order;
    cursorKey_ = spot->Key;
    bof_ = eof_ = false;
    return;
  }
  current_ = 0;
  bof_ = !pastEnd;
  eof_ = pastEnd;
}

// One raw step, without view or filters. With no starting spot the natural order begins at 0 going
// forward and at INT64_MAX going back, so the first hit is the first or last record.
std::optional<IceSpot> IceTable::StepIn(IceOrder* order, const IceSpot* from, bool forward) {
  if (order) return order->Step(from, forward);
  const auto recno = Neighbour(from ? from->Rec : (forward ? 0 : INT64_MAX), forward);
  if (!recno) return std::nullopt;
  return IceSpot{{}, *recno};
}

// Judges the record in the buffer, so it must be loaded first.
bool IceTable::PassesFilters() {
  return InView(current_) && (!filter_ || filter_->IsTrue(Reader(), exact_)) && (!aof_ || aof_->IsTrue(Reader(), exact_));
}

// The binary search needs view_ in ascending order; without a view each record belongs.
bool IceTable::InView(Int64 recno) const { return !view_ || std::binary_search(view_->begin(), view_->end(), recno); }

// Steps until a record passes view and filters or the end is reached. The view is tested by number
// alone, before the costlier load. With filters the buffer is left holding the last record tried,
// so callers must call Position afterwards or restore the cursor.
std::optional<IceSpot> IceTable::VisibleStep(IceOrder* order, std::optional<IceSpot> from, bool forward) {
  for (;;) {
    auto spot = StepIn(order, from ? &*from : nullptr, forward);
    if (spot && !InView(spot->Rec)) {
      from = std::move(spot);
      continue;
    }
    if (!spot || (!filter_ && !aof_)) return spot;
    Load(spot->Rec);
    if (PassesFilters()) return spot;
    from = std::move(spot);
  }
}

// Gives the place to step from. If the cursor came here by the same order, the remembered key is
// used, so a walk goes on from its old place even when the key has been changed or removed since.
// Otherwise the stored key is looked up, and if the order holds none, one is computed from the
// record.
std::optional<IceSpot> IceTable::CurrentSpot(IceOrder* order) {
  if (current_ == 0) return std::nullopt;
  if (!order) return IceSpot{{}, current_};
  if (cursorOrder_ == order) return IceSpot{cursorKey_, current_};
  auto key = order->StoredKey(current_);
  return IceSpot{key ? *key : order->KeyOfAny(Reader()), current_};
}

void IceTable::GotoTop(IceOrder* order) {
  LeaveRecord();
  const auto first = VisibleStep(order, std::nullopt, true);
  Position(first, true, order);
  // With no visible record both flags are set, bof_ and eof_; GotoBottom does the same.
  if (!first) bof_ = true;
}

void IceTable::GotoBottom(IceOrder* order) {
  LeaveRecord();
  const auto last = VisibleStep(order, std::nullopt, false);
  Position(last, true, order);
  if (!last) bof_ = true;
}

void IceTable::GotoBOF() {
  LeaveRecord();
  Position(std::nullopt, false);
}

// Moves by count visible records; 0 just rereads the current one. Past the end the cursor is on no
// record with eof_ set, but past the beginning it stays on the first visible record with bof_ set:
// from the second record, Skip(-5) ends on the first.
void IceTable::Skip(Integer count, IceOrder* order) {
  if (count == 0) return RefreshRecord();
  LeaveRecord();
  const bool forward = count > 0;
  // Already beyond that end, so there is nothing to do. In the other direction the walk starts
  // with no spot: Skip(-1) from the end lands on the last record.
  if (current_ == 0 && ((forward && eof_) || (!forward && bof_))) return;
  std::optional<IceSpot> at = CurrentSpot(order);
  for (Integer n = forward ? count : -count; n > 0; --n) {
    auto step = VisibleStep(order, at, forward);
    if (!step) {
      if (forward || !at) return Position(std::nullopt, forward);
      // Loads the record again, because the failed step may have left a filtered-out one in the
      // buffer.
      Position(at, false, order);
      bof_ = true;
      return;
    }
    at = std::move(step);
  }
  Position(at, false, order);
}

// Looks for a key that begins with the given bytes, so a shorter key matches longer ones. Without
// a match a soft seek stays on the record found in its place and still returns false; otherwise
// the cursor goes past the end.
bool IceTable::Seek(IceOrder& order, std::string_view key, bool soft) {
  LeaveRecord();
  auto spot = order.SeekFrom(key);
  if (spot && (filter_ || aof_)) {
    Load(spot->Rec);
    if (!PassesFilters()) spot = VisibleStep(&order, spot, !order.Descending());
  }
  // Tested after the filters have had their say, so a visible record reached further on must still
  // match the key.
  const bool found = spot && spot->Key.compare(0, key.size(), key) == 0;
  if (found || (soft && spot))
    Position(spot, true, &order);
  else
    Position(std::nullopt, true);
  return found;
}

// Goes to a record by number, without asking view or filters. Numbers from 0 down are refused, as
// 0 in current_ stands for no record.
void IceTable::GotoRecord(Int64 recno) {
  if (recno <= 0) IceFail(ICE_RECORD_NOT_FOUND, "(" + std::to_string(recno) + ")");
  if (appended_) CancelUpdate();
  Load(recno);
  // The record was not reached by an order, so CurrentSpot has to look up its key.
  cursorOrder_ = nullptr;
  if (Dbf() && IsDeleted()) IceFail(ICE_RECORD_NOT_FOUND, "(" + std::to_string(recno) + ")");
  bof_ = eof_ = false;
}

Int64 IceTable::RecordCount(UNSIGNED16 mode, IceOrder* order) {
  if (view_ || ((mode & 3) == ICE_RESPECTFILTERS && (filter_ || aof_))) {
    // the walk loads records: the cursor and a pending record come back afterwards
    auto saved = std::tuple(record_, blobs_, changed_, current_, bof_, eof_, pending_, cursorOrder_, cursorKey_);
    Int64 n = 0;
    for (auto spot = VisibleStep(order, std::nullopt, true); spot; spot = VisibleStep(order, spot, true)) ++n;
    std::tie(record_, blobs_, changed_, current_, bof_, eof_, pending_, cursorOrder_, cursorKey_) = std::move(saved);
    return n;
  }
  // No record has to be tested from here on, so the order or SQLite can count directly.
  if (order) return order->Count((mode & 3) != ICE_IGNOREFILTERS);
  SqlStatement s(connection_.Db(), "SELECT count(*) FROM " + Rows() + (Dbf() ? " WHERE deleted = 0" : ""));
  s.Step();
  return s.ColumnInt(0);
}

// An appended record counts as visible until it is written, whatever the filters say. With an
// order, the record must also have a stored key within the scope.
bool IceTable::IsVisible(IceOrder* order) {
  if (current_ == 0) return false;
  if (appended_) return true;
  if (!PassesFilters()) return false;
  if (!order) return true;
  const auto key = order->StoredKey(current_);
  return key && order->InScope(*key);
}

// Rank counts from 0, so 1 is added; 0 means there is no current record.
Int64 IceTable::KeyNumber(IceOrder& order) {
  const auto spot = CurrentSpot(&order);
  if (!spot) return 0;
  return order.Rank(*spot) + 1;
}

// Spreads the keys evenly from 0 to 1: the third of five gives (3 - 1) / (5 - 1) = 0.5. A single
// key gives 0, which also avoids dividing by zero.
double IceTable::RelativePosition(IceOrder& order) {
  if (eof_) return 1.0;
  const Int64 count = order.Count(true);
  if (current_ == 0 || count <= 1) return 0.0;
  return static_cast<double>(KeyNumber(order) - 1) / static_cast<double>(count - 1);
}

void IceTable::GotoRelativePosition(IceOrder& order, double position) {
  LeaveRecord();
  const Int64 count = order.Count(true);
  if (count == 0) return Position(std::nullopt, true);
  position = std::clamp(position, 0.0, 1.0);
  // The inverse of RelativePosition, rounded to the nearest key: with five keys, 0.6 gives 2.4,
  // rounded to index 2, the third key.
  Position(order.At(std::llround(position * static_cast<double>(count - 1))), true, &order);
}

// The reader holds a pointer to this table and reads whatever record is current when it is called,
// so it must not outlive the table.
IceFieldReader IceTable::Reader() {
  return [this](std::size_t i) { return Value(i); };
}

bool IceTable::Evaluate(const IceExpr& expr) { return expr.IsTrue(Reader(), exact_); }

void IceTable::SetFilter(std::string_view text, bool optimized) {
  // Parsed and checked before it is stored, so a bad text leaves the former filter in force. The
  // cursor is not moved.
  IceExpr expr(text, fields_);
  if (expr.Kind() != IceExprKind::Logical) IceFail(ICE_BAD_EXPRESSION, "(not a logical expression) " + AnsiString(text));
  (optimized ? aof_ : filter_) = std::move(expr);
}

void IceTable::ClearFilter(bool optimized) {
  std::optional<IceExpr>& f = optimized ? aof_ : filter_;
  if (!f) IceFail(ICE_NO_FILTER);
  f.reset();
}

// --- index orders ---

void IceTable::SyncOrders() {
  // Unless the file changed or this connection made an order, the orders are the ones read last.
  unsigned dataVersion = 0;
  sqlite3_file_control(connection_.Db(), schema_.c_str(), SQLITE_FCNTL_DATA_VERSION, &dataVersion);
  // A negative schemaVersion_ means the orders must be read in any case. OrderChanges tells of
  // orders made through another table object on this connection.
  if (schemaVersion_ >= 0 && dataVersion == dataVersion_ && connection_.OrderChanges == orderChanges_) return;
  if (!version_) version_ = std::make_unique<SqlStatement>(connection_.Db(), "PRAGMA " + schema_ + ".schema_version");
  version_->Reset();
  version_->Step();
  const Int64 now = version_->ColumnInt(0);
  version_->Reset();
  dataVersion_ = dataVersion;
  orderChanges_ = connection_.OrderChanges;
  // Creating an order makes a key table and so changes the schema version; the same version means
  // only rows have changed.
  if (now == schemaVersion_) return;
  for (IceOrderDef& def : ReadOrderDefs(connection_.Db(), schema_)) {
    const bool known = std::any_of(orders_.begin(), orders_.end(),
                                   [&](const OrderSlot& s) { return s.order->Def().Id == def.Id; });
    if (known) continue;
    // Read before def is moved into the order below. Orders without a file of their own are opened
    // by the first reading; those that turn up later start closed.
    const bool structural = def.File.empty();
    orders_.push_back({std::make_unique<IceOrder>(std::move(def), fields_, connection_.Db(), schema_),
                       structural && schemaVersion_ < 0});
  }
  schemaVersion_ = now;
}

// Keys are recomputed just for orders that read a changed field; an appended record needs them in
// all orders, open or not.
void IceTable::UpdateKeys() {
  for (auto& slot : orders_)
    if (appended_ || slot.order->Reads(changed_)) slot.order->Put(current_, slot.order->KeyOf(Reader(), false));
}

// Only tables of type ICE_IDT turn a duplicate away; in other types a unique order does not make a
// write fail.
bool IceTable::Refuses(const IceOrder& order) const { return tableType_ == ICE_IDT && (order.Def().Flags & ICE_UNIQUE); }

// A record with no key in this order cannot collide, and its own stored key is left out of the
// comparison, so it can be saved again unchanged.
void IceTable::CheckUnique(IceOrder& order, const std::optional<std::string>& key, Int64 recno) {
  if (key && Refuses(order) && order.HoldsKeyOfOther(*key, recno))
    IceFail(ICE_DUPLICATE_KEY, "(index " + order.Def().Name + ")");
}

void IceTable::CheckUniqueOrders() {
  for (auto& slot : orders_)
    if (Refuses(*slot.order) && slot.order->HasDuplicates())
      IceFail(ICE_DUPLICATE_KEY, "(index " + slot.order->Def().Name + ")");
}

// Fills auto-increment columns that are still null, one number per field: with the counter at 7,
// two such fields get 7 and 8, the counter ends at 9 and lastAutoInc_ at 8. True tells Append that
// the row holds values to be loaded. Within Append's savepoint a cancel also takes the counter
// back.
bool IceTable::NumberAutoInc(Int64 recno) {
  sqlite3* db = connection_.Db();
  bool numbered = false;
  for (const auto& f : fields_) {
    if (f.Type != ICE_AUTOINC) continue;
    SqlStatement next(db, "SELECT next_autoinc FROM " + schema_ + ".ice_table");
    if (!next.Step()) IceFail(ICE_NOT_A_TABLE, file_);
    const Int64 number = next.ColumnInt(0);
    SqlExec(db, "UPDATE " + Rows() + " SET " + QuoteIdent(f.Name) + " = " + std::to_string(number) +
                    " WHERE rowid = " + std::to_string(recno) + " AND " + QuoteIdent(f.Name) + " IS NULL");
    // Must be asked before the next update, since it reports on the latest statement; no change
    // means the field already had a value and uses up no number.
    if (sqlite3_changes(db) == 0) continue;
    SqlExec(db, "UPDATE " + schema_ + ".ice_table SET next_autoinc = next_autoinc + 1");
    lastAutoInc_ = number;
    numbered = true;
  }
  return numbered;
}

void IceTable::RefreshKeys(Int64 recno) {
  SyncOrders();
  if (orders_.empty()) return;
  try {
    Load(recno);
  } catch (const EIceFailure& e) {
    // A row that no longer exists is an expected case here; other failures go to the caller.
    if (e.Code != ICE_RECORD_NOT_FOUND) throw;
  }
  const bool gone = current_ != recno || (Dbf() && IsDeleted());
  for (auto& slot : orders_) {
    if (gone)
      slot.order->Remove(recno);
    else
      slot.order->Put(recno, slot.order->KeyOf(Reader(), false));
  }
  // The buffer served as work space, so the cursor is left on no record and has to be positioned
  // again.
  current_ = 0;
}

// The record numbers are collected first, so no query over the rows is still running while keys
// are written. Afterwards the current record is loaded again, or current_ goes back to 0 when
// there was none.
void IceTable::FillKeys(IceOrder& order) {
  std::vector<Int64> rows;
  SqlStatement all(connection_.Db(), "SELECT rowid FROM " + Rows() + (Dbf() ? " WHERE deleted = 0" : ""));
  while (all.Step()) rows.push_back(all.ColumnInt(0));
  const Int64 at = current_;
  for (Int64 recno : rows) {
    Load(recno);
    order.Put(recno, order.KeyOf(Reader(), false));
  }
  if (at) Load(at);
  current_ = at;
}

IceOrder& IceTable::CreateOrder(IceOrderDef def) {
  RequireWritable();
  // Also keeps this savepoint apart from the one an append holds open, which has the same name.
  if (pending_) IceFail(ICE_INVALID_ARGUMENT, "(update pending)");
  if (def.Name.empty() || def.Name.size() > ICE_MAX_FIELD_NAME) IceFail(ICE_INVALID_ARGUMENT, "(index name)");
  IceOrder(def, fields_, connection_.Db(), schema_);  // refuses a bad key or condition before anything is written
  SyncOrders();
  sqlite3* db = connection_.Db();
  SqlExec(db, "SAVEPOINT " + Savepoint());
  try {
    // An order of the same name, ignoring case, is replaced: its definition and key table go
    // within the savepoint, so a failure below brings them back.
    for (auto it = orders_.begin(); it != orders_.end(); ++it) {
      if (!SameText(it->order->Def().Name, def.Name)) continue;
      SqlExec(db, "DELETE FROM " + schema_ + ".ice_orders WHERE rowid = " + std::to_string(it->order->Def().Id) +
                      "; DROP TABLE " + schema_ + ".ice_key_" + std::to_string(it->order->Def().Id));
      // Must be cleared before the erase destroys the order it points to.
      if (cursorOrder_ == it->order.get()) cursorOrder_ = nullptr;
      orders_.erase(it);
      break;
    }
    def.Id = CreateOrderTable(db, schema_, def);
    orders_.push_back({std::make_unique<IceOrder>(std::move(def), fields_, db, schema_), true});
    FillKeys(*orders_.back().order);
    CheckUniqueOrders();
    SqlExec(db, "RELEASE " + Savepoint());
    // Makes the other tables of this connection look for new orders at their next SyncOrders.
    ++connection_.OrderChanges;
  } catch (...) {
    // Errors of the rollback are ignored so that the first exception reaches the caller.
    sqlite3_exec(db, ("ROLLBACK TO " + Savepoint() + "; RELEASE " + Savepoint()).c_str(), nullptr, nullptr, nullptr);
    // Drops the order that was just added; its number can still be read, as moving def leaves a
    // plain integer in place.
    if (!orders_.empty() && orders_.back().order->Def().Id == def.Id) orders_.pop_back();
    schemaVersion_ = -2;  // read the orders anew
    throw;
  }
  SyncOrders();
  return *orders_.back().order;
}

// Opens the orders registered under this index file. The folder is ignored, and a name without
// extension matches any, so "cust" also finds "CUST.abc". Several orders may share a file; orders
// kept in the table itself are not matched.
std::vector<IceOrder*> IceTable::OpenIndexFile(std::string_view name) {
  SyncOrders();
  const AnsiString file = ExtractFileName(NativePath(name));
  const bool bare = ExtractFileExt(file).empty();
  std::vector<IceOrder*> opened;
  for (auto& slot : orders_) {
    const AnsiString& own = slot.order->Def().File;
    if (own.empty() || !(SameText(own, file) || (bare && SameText(ChangeFileExt(own, ""), file)))) continue;
    slot.open = true;
    opened.push_back(slot.order.get());
  }
  if (opened.empty()) IceFail(ICE_FILE_NOT_FOUND, AnsiString(name));
  return opened;
}

// The order stays in orders_, so later writes go on keeping its keys; it just no longer shows up
// in OpenOrders or FindOrder.
void IceTable::CloseOrder(IceOrder& order) {
  for (auto& slot : orders_)
    if (slot.order.get() == &order) slot.open = false;
  if (cursorOrder_ == &order) cursorOrder_ = nullptr;
}

std::vector<IceOrder*> IceTable::OpenOrders() const {
  std::vector<IceOrder*> open;
  for (const auto& slot : orders_)
    if (slot.open) open.push_back(slot.order.get());
  return open;
}

IceOrder* IceTable::FindOrder(std::string_view name) const {
  for (IceOrder* order : OpenOrders())
    if (SameText(order->Def().Name, name)) return order;
  return nullptr;
}

void IceTable::RefreshRecord() {
  RequireRecord();
  // An appended record's values exist only in the buffer until Write, so reading the row would
  // wipe them out.
  if (!appended_) Load(current_);
}

void IceTable::RequireRecord() const {
  if (current_ == 0) IceFail(ICE_NO_CURRENT_RECORD);
}

void IceTable::RequireWritable() const {
  if (options_ & ICE_STATIC_CURSOR) IceFail(ICE_STATIC_VIEW);
  if (options_ & ICE_READONLY) IceFail(ICE_PERMISSION_DENIED, "(read-only) " + file_);
}

// Refers to the live buffer, so its content changes with the next load or edit.
const std::string& IceTable::Record() {
  RequireRecord();
  return record_;
}

IceValue IceTable::Value(std::size_t field) {
  RequireRecord();
  if (!IsBlobType(fields_[field].Type)) return DecodeRaw(fields_[field], tableType_, record_.data());
  // A blob set but not yet written is found here; an empty slot means unchanged, which differs
  // from a slot holding null.
  if (blobs_[field]) return *blobs_[field];
  SqlStatement s(connection_.Db(), "SELECT " + QuoteIdent(fields_[field].Name) + " FROM " + Rows() + " WHERE rowid = ?");
  s.Bind(1, current_);
  return s.Step() ? s.Column(0) : IceValue();
}

bool IceTable::IsEmpty(std::size_t field) {
  const IceValue v = Value(field);
  const auto* s = std::get_if<std::string>(&v);
  // An empty text counts as empty only for blob fields; other fields must decode to null.
  return std::holds_alternative<std::monostate>(v) || (IsBlobType(fields_[field].Type) && s && s->empty());
}

// Takes no lock; that happens in Write, so two users can edit the same record in their buffers.
void IceTable::BeginChange() {
  RequireRecord();
  RequireWritable();
  pending_ = true;
}

// Inserts the row at once to get its number and keeps the savepoint open: Write releases it,
// CancelUpdate rolls it back.
void IceTable::Append() {
  RequireWritable();
  if (appended_) CancelUpdate();
  sqlite3* db = connection_.Db();
  Run(savepoint_, "SAVEPOINT " + Savepoint());
  try {
    Run(insert_, "INSERT INTO " + Rows() + " DEFAULT VALUES");
    const Int64 recno = sqlite3_last_insert_rowid(db);
    const bool numbered = NumberAutoInc(recno);
    // New numbers are higher than former ones, so adding at the end keeps the view sorted for
    // InView.
    if (view_) view_->push_back(recno);
    if (numbered)
      Load(recno);
    else
      StartEmpty(recno);
  } catch (...) {
    sqlite3_exec(db, ("ROLLBACK TO " + Savepoint() + "; RELEASE " + Savepoint()).c_str(), nullptr, nullptr, nullptr);
    throw;
  }
  // Set after loading, because Load clears pending_.
  appended_ = pending_ = true;
  bof_ = eof_ = false;
}

void IceTable::SetValue(std::size_t field, const IceValue& value) {
  BeginChange();
  const IceField& f = fields_[field];
  if (IsBlobType(f.Type)) {
    blobs_[field] = value;
    const auto* s = std::get_if<std::string>(&value);
    EncodeRaw(f, tableType_, s && !s->empty() ? IceValue(Int64(-1)) : IceValue(), record_.data());
  } else {
    // Works on a copy, so a value the field refuses leaves the record buffer untouched.
    std::string probe = record_;
    EncodeRaw(f, tableType_, value, probe.data());
    DecodeRaw(f, tableType_, probe.data());  // refuses what the field cannot hold
    record_.swap(probe);
  }
  changed_[field] = true;
}

void IceTable::SetRaw(std::size_t field, std::string_view bytes) {
  const IceField& f = fields_[field];
  // These checks come before BeginChange, so a refused call does not leave an update pending.
  // Surplus bytes are ignored: a field of length 4 given 6 bytes takes the first 4.
  if (bytes.size() < f.Length) IceFail(ICE_INSUFFICIENT_BUFFER, "(field " + f.Name + ")");
  if (IsBlobType(f.Type)) IceFail(ICE_INVALID_FIELD, "(field " + f.Name + ")");
  BeginChange();
  std::string probe = record_;
  probe.replace(f.Offset, f.Length, bytes.substr(0, f.Length));
  DecodeRaw(f, tableType_, probe.data());
  record_.swap(probe);
  changed_[field] = true;
}

// Number 0 means the current record. Locks are not counted: locking twice takes one lock, and a
// single UnlockRecord gives it up.
void IceTable::LockRecord(Int64 recno) {
  if (options_ & ICE_STATIC_CURSOR) IceFail(ICE_STATIC_VIEW);
  if (recno == 0) {
    RequireRecord();
    recno = current_;
  }
  if (Exclusive() || lockedRecords_.count(recno)) return;
  if (!locks_->TryLockRecord(recno)) IceFail(ICE_LOCK_CONFLICT, "(record " + std::to_string(recno) + ")");
  lockedRecords_.insert(recno);
}

// Drops the state of an appended record without any SQL, unlike CancelUpdate. It fits the case
// where the savepoint has already ended with its transaction, when ROLLBACK TO would fail.
void IceTable::Forget() {
  if (!appended_) return;
  appended_ = pending_ = false;
  current_ = 0;
  bof_ = false;
  eof_ = true;
}

void IceTable::UnlockRecord(Int64 recno) {
  if (recno == 0) recno = current_;
  // Only locks recorded by this table object are released; other numbers are ignored.
  if (lockedRecords_.erase(recno)) locks_->UnlockRecord(recno);
}

bool IceTable::IsRecordLocked(Int64 recno) const {
  return Exclusive() || lockedRecords_.count(recno == 0 ? current_ : recno) > 0;
}

template <class Change>
void IceTable::UnderRecordLock(Change&& change) {
  // An appended row is not yet visible to others and needs no lock. A lock the caller already held
  // stays after the change; one taken here is given back on success and on failure. The change
  // must leave current_ alone, since the unlock uses it.
  const bool held = appended_ || IsRecordLocked(current_);
  if (!held) LockRecord(current_);
  try {
    change();
  } catch (...) {
    if (!held) UnlockRecord(current_);
    throw;
  }
  if (!held) UnlockRecord(current_);
}

void IceTable::Write() {
  // Unlike CancelUpdate, which fails, a call with nothing pending is simply ignored.
  if (!pending_) return;
  UnderRecordLock([&] { WriteChanges(); });
}

void IceTable::WriteChanges() {
  sqlite3* db = connection_.Db();
  // Picks up orders created elsewhere since the last look, so that this record gets its keys in
  // them too.
  SyncOrders();
  // Duplicates are refused before the row is touched, so the update stays pending and can be
  // corrected or cancelled.
  for (auto& slot : orders_)
    if (Refuses(*slot.order) && (appended_ || slot.order->Reads(changed_)))
      CheckUnique(*slot.order, slot.order->KeyOf(Reader(), false), current_);
  bool written = false;
  for (std::size_t i = 0; i < fields_.size(); ++i) written |= changed_[i] && fields_[i].Type != ICE_AUTOINC;
  if (written) {
    // One prepared UPDATE is kept per combination of changed fields; changing the first and third
    // gives "SET first = ?, third = ? WHERE rowid = ?". The binding loop below must skip the same
    // fields in the same order.
    auto& cached = updates_[changed_];
    if (!cached) {
      AnsiString sets;
      for (std::size_t i = 0; i < fields_.size(); ++i)
        if (changed_[i] && fields_[i].Type != ICE_AUTOINC)
          sets += (sets.empty() ? "" : ", ") + QuoteIdent(fields_[i].Name) + " = ?";
      cached = std::make_unique<SqlStatement>(db, "UPDATE " + Rows() + " SET " + sets + " WHERE rowid = ?");
    }
    SqlStatement& update = *cached;
    update.Reset();
    int n = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!changed_[i] || fields_[i].Type == ICE_AUTOINC) continue;
      const IceValue v = IsBlobType(fields_[i].Type) ? blobs_[i].value_or(IceValue())
                                                     : DecodeRaw(fields_[i], tableType_, record_.data());
      update.Bind(++n, v, std::string_view(StorageType(fields_[i].Type)) == "BLOB");
    }
    update.Bind(++n, current_);
    update.Step();
    update.Reset();
  }
  // Has to run while appended_ and changed_ still tell which keys are affected.
  UpdateKeys();
  // Makes the append permanent, or part of the enclosing transaction if there is one.
  if (appended_) Run(release_, "RELEASE " + Savepoint());
  appended_ = pending_ = false;
  bool autoIncChanged = false;
  for (std::size_t i = 0; i < fields_.size(); ++i) autoIncChanged |= changed_[i] && fields_[i].Type == ICE_AUTOINC;
  if (autoIncChanged) return Load(current_);  // the engine's number stands
  blobs_.assign(fields_.size(), std::nullopt);
  changed_.assign(fields_.size(), false);
}

// The text is used only on the first call for a slot, so each slot must be passed the same SQL
// every time.
void IceTable::Run(std::unique_ptr<SqlStatement>& statement, const AnsiString& sql) {
  if (!statement) statement = std::make_unique<SqlStatement>(connection_.Db(), sql);
  statement->Reset();
  statement->Step();
  statement->Reset();
}

// Sets each field to null without reading the row, which was inserted with defaults and holds no
// values yet.
void IceTable::StartEmpty(Int64 recno) {
  for (const auto& f : fields_) EncodeRaw(f, tableType_, IceValue(), record_.data());
  current_ = recno;
  blobs_.assign(fields_.size(), std::nullopt);
  changed_.assign(fields_.size(), false);
}

void IceTable::CancelUpdate() {
  if (!pending_) IceFail(ICE_NO_PENDING_UPDATE);
  if (appended_) {
    // Cleared before the SQL runs, so if that fails, a later move does not try the rollback again.
    appended_ = pending_ = false;
    SqlExec(connection_.Db(), "ROLLBACK TO " + Savepoint() + "; RELEASE " + Savepoint());
    current_ = 0;
    bof_ = false;
    eof_ = true;
    return;
  }
  Load(current_);
}

void IceTable::Delete() {
  RequireRecord();
  RequireWritable();
  if (appended_) return CancelUpdate();
  // Keys go first, then the row, which a Dbf table only marks as deleted and other tables remove.
  UnderRecordLock([&] {
    SyncOrders();
    for (auto& slot : orders_) slot.order->Remove(current_);
    SqlExec(connection_.Db(), (Dbf() ? "UPDATE " + Rows() + " SET deleted = 1" : "DELETE FROM " + Rows()) +
                                  " WHERE rowid = " + std::to_string(current_));
  });
  pending_ = false;  // the cursor stays on the record's place; a skip goes on from there
}

// Asks the file, not the buffer, which does not hold the mark; a row that is gone gives false.
bool IceTable::IsDeleted() {
  RequireRecord();
  SqlStatement s(connection_.Db(), "SELECT deleted FROM " + Rows() + " WHERE rowid = ?");
  s.Bind(1, current_);
  return s.Step() && s.ColumnInt(0) != 0;
}

// --- registry ---

ICEHANDLE AddIceObject(std::unique_ptr<IceObject> object) {
  Engine& e = TheEngine();
  std::lock_guard lock(e.lock);
  // Numbers only go up, so a handle that was removed is not handed out again for another object.
  const ICEHANDLE h = e.nextHandle++;
  e.objects.emplace(h, std::move(object));
  return h;
}

void RemoveIceObject(ICEHANDLE handle) {
  Engine& e = TheEngine();
  // Declared before the guard, so it is destroyed after the guard has let go of the mutex. The
  // mutex is not recursive, so a destructor that came back to the registry under it would hang.
  std::unique_ptr<IceObject> gone;  // destroyed outside the lock
  std::lock_guard lock(e.lock);
  auto it = e.objects.find(handle);
  if (it == e.objects.end()) IceFail(ICE_INVALID_HANDLE);
  gone = std::move(it->second);
  e.objects.erase(it);
}

// The lock covers the lookup only. The registry keeps ownership, and the pointer is valid until
// the handle is removed.
IceObject* FindIceObject(ICEHANDLE handle) {
  Engine& e = TheEngine();
  std::lock_guard lock(e.lock);
  auto it = e.objects.find(handle);
  return it == e.objects.end() ? nullptr : it->second.get();
}

// The match runs with the registry locked, so it must not call functions that take that lock.
// Handles come back in ascending order.
std::vector<ICEHANDLE> HandlesWhere(const std::function<bool(IceObject&)>& match) {
  Engine& e = TheEngine();
  std::lock_guard lock(e.lock);
  std::vector<ICEHANDLE> r;
  for (const auto& [h, object] : e.objects)
    if (match(*object)) r.push_back(h);
  return r;
}

std::vector<ICEHANDLE> TablesOf(ICEHANDLE connection) {
  return HandlesOf<IceTable>([&](const IceTable& t) { return t.ConnectionHandle() == connection; });
}

std::vector<ICEHANDLE> IndexHandlesOf(ICEHANDLE table) {
  return HandlesOf<IceIndexHandle>([&](const IceIndexHandle& i) { return i.Table == table; });
}

// An order that already has a handle for this table keeps it, so repeated calls give the same
// number.
ICEHANDLE IndexHandleOf(ICEHANDLE table, IceOrder& order) {
  for (ICEHANDLE h : IndexHandlesOf(table))
    if (IceObjectOf<IceIndexHandle>(h).Order == &order) return h;
  return AddIceObject(std::make_unique<IceIndexHandle>(table, order));
}

IceConnection& ConnectionOf(ICEHANDLE handle) {
  // Leaves before the lock is taken; the default connection behind handle 0 is made at its first
  // use, with an empty path.
  if (handle != 0) return IceObjectOf<IceConnection>(handle);
  Engine& e = TheEngine();
  std::lock_guard lock(e.lock);
  if (!e.defaultConnection) e.defaultConnection = std::make_unique<IceConnection>("");
  return *e.defaultConnection;
}

}  // namespace qz
