/*
 * Runs SQL text against table files by pointing the table names it finds at the ice_rows table of
 * an attached SQLite database. Prepare picks one of three routes: a property procedure handled
 * here, a plain one-table SELECT that finds records of the table itself, or a token-by-token
 * rewrite of other statements. Execute follows that route and answers a list of live records, a
 * temporary table file with a copied result, or nothing after a change. A change and its key
 * updates share one savepoint. Prepare comes before parameters and Execute, and a new Prepare
 * drops the previous statement and its attachments.
 */
#include "platform/ice/IceSql.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace qz {

namespace {

// The text is a view into the statement, so the statement must outlive its tokens. Blanks,
// comments, punctuation and single-quoted literals are tokens too, with word false.
struct Token {
  std::string_view text;
  bool word = false;  // a bare or quoted name, or a keyword
};

// Bytes from 0x80 up count as letters, so a name with accented characters stays one token.
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// The tokens cover the statement without gaps, so joining them gives it back unchanged; Rewrite
// relies on this for the parts it copies. "a >= 1" gives six tokens: a, blank, >, =, blank and 1.
std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const std::size_t start = i;
    const char c = sql[i];
    bool word = false;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      // An unclosed quote runs to the end of the text. A doubled quote ends one token and starts
      // another right behind it.
      i = sql.find(close, i + 1);
      i = i == std::string_view::npos ? sql.size() : i + 1;
      word = c != '\'';
    } else if (c == '-' && sql.substr(i, 2) == "--") {
      // The line break stays outside the comment token, so a copied comment still ends at its own
      // line.
      i = sql.find('\n', i);
      if (i == std::string_view::npos) i = sql.size();
    } else if (IsWordChar(static_cast<unsigned char>(c))) {
      while (i < sql.size() && IsWordChar(static_cast<unsigned char>(sql[i]))) ++i;
      word = true;
    } else {
      ++i;
    }
    tokens.push_back({sql.substr(start, i - start), word});
  }
  return tokens;
}

// Looking at the first character is enough, because Tokenize gives each space or line break its
// own token.
bool IsBlank(const Token& t) { return !t.word && (t.text.empty() || std::isspace(static_cast<unsigned char>(t.text[0])) || t.text.starts_with("--")); }

AnsiString Unquote(std::string_view name) {
  if (name.size() >= 2 && (name[0] == '"' || name[0] == '`' || name[0] == '[')) return AnsiString(name.substr(1, name.size() - 2));
  return AnsiString(name);
}

bool IsOneOf(std::string_view word, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(), [&](const char* w) { return SameText(word, w); });
}

// Words that may follow a table reference and are no alias.
bool EndsTableReference(std::string_view word) {
  // Rewrite also uses these words to see that a FROM list is over. In "FROM cust LEFT JOIN" the
  // word LEFT must not be taken for an alias of cust.
  return IsOneOf(word, {"WHERE", "GROUP", "ORDER", "LIMIT", "HAVING", "UNION", "EXCEPT", "INTERSECT", "ON",
                        "USING", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "CROSS", "NATURAL", "FULL", "SET",
                        "VALUES", "SELECT", "WINDOW", "RETURNING", "DEFAULT", "INDEXED", "NOT"});
}

// Tells a file name such as cust.dbf from other dotted names, since the tokenizer splits both at
// the dot.
bool IsTableExtension(std::string_view word) { return IsOneOf(word, {"idt", "dbf", "adt"}); }

// The field a result column comes from, when it comes from a field of a table file.
std::optional<IceField> OriginField(sqlite3* db, sqlite3_stmt* s, int i) {
  // SQLite reports the origin through subqueries and aliases, so this still finds ice_rows behind
  // the subselects that Rewrite writes. An expression has no origin and gives null here.
  const char* schema = sqlite3_column_database_name(s, i);
  const char* table = sqlite3_column_table_name(s, i);
  const char* column = sqlite3_column_origin_name(s, i);
  if (!schema || !table || !column || std::string_view(table) != "ice_rows") return std::nullopt;
  SqlStatement field(db, "SELECT type, length, decimals FROM " + AnsiString(schema) + ".ice_fields WHERE name = ?");
  field.Bind(1, std::string(column));
  // A column of ice_rows that ice_fields does not list is no field, so the caller falls back to
  // the values.
  if (!field.Step()) return std::nullopt;
  IceField f;
  f.Type = static_cast<UNSIGNED16>(field.ColumnInt(0));
  // The cursor is an idt table and gets its dates at 4 bytes, whatever length the source table
  // lists.
  f.Length = f.Type == ICE_DATE ? 4 : static_cast<UNSIGNED32>(field.ColumnInt(1));
  f.Decimals = static_cast<UNSIGNED16>(field.ColumnInt(2));
  return f;
}

// A computed column's field, from the values it holds.
IceField ValueField(const std::vector<std::vector<IceValue>>& rows, std::size_t i) {
  // Text wins over numbers and a floating-point number over whole ones, so one text value makes
  // the whole column text. With no rows, or with empty values alone, the column becomes an
  // integer.
  bool text = false, real = false;
  std::size_t longest = 1;
  for (const auto& row : rows) {
    const IceValue& v = row[i];
    if (const auto* s = std::get_if<std::string>(&v)) {
      text = true;
      longest = std::max(longest, s->size());
    }
    // A whole number outside the Integer range makes the column floating-point; the smallest
    // Integer itself is treated as outside.
    if (const auto* n = std::get_if<Int64>(&v))
      real |= *n <= std::numeric_limits<Integer>::min() || *n > std::numeric_limits<Integer>::max();
    real |= std::holds_alternative<double>(v);
  }
  IceField f;
  // A longest text of 255 bytes still fits a string field of length 255; 256 bytes make it a memo,
  // whose raw record part is 4 bytes.
  if (text && longest > 255) {
    f.Type = ICE_MEMO;
    f.Length = 4;
  } else if (text) {
    f.Type = ICE_STRING;
    f.Length = static_cast<UNSIGNED32>(longest);
  } else if (real) {
    f.Type = ICE_DOUBLE;
    f.Length = 8;
  } else {
    f.Type = ICE_INTEGER;
    f.Length = 4;
  }
  return f;
}

// A value as the field of a static cursor stores it.
IceValue Stored(const IceField& f, const IceValue& v) {
  // Empty stays empty whatever the field type, so it never turns into a zero or an empty text.
  if (std::holds_alternative<std::monostate>(v)) return v;
  if (f.Type == ICE_STRING || f.Type == ICE_MEMO) {
    // Numbers in a text column are written out: 7 becomes "7" and 2.5 becomes "2.500000".
    if (const auto* n = std::get_if<Int64>(&v)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  }
  if (const auto* n = std::get_if<Int64>(&v); n && f.Type == ICE_DOUBLE) return static_cast<double>(*n);
  return v;
}

// A query over the records of one table as they are: "SELECT * FROM name [[AS] alias] [WHERE condition]".
struct LiveQuery {
  AnsiString Table;
  AnsiString Alias;
  // A view into the caller's statement, valid as long as that text is. It stays empty without a
  // WHERE.
  std::string_view Condition;
};

// Answers nothing for whatever does not match this form exactly; Prepare then takes the general
// route through Rewrite.
std::optional<LiveQuery> AsLiveQuery(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::erase_if(tokens, IsBlank);
  if (!tokens.empty() && tokens.back().text == ";") tokens.pop_back();
  const auto is = [&](std::size_t i, const char* text) { return i < tokens.size() && SameText(tokens[i].text, text); };
  if (!is(0, "SELECT") || !is(1, "*") || !is(2, "FROM") || tokens.size() < 4 || !tokens[3].word) return std::nullopt;
  LiveQuery q{Unquote(tokens[3].text), {}, {}};
  std::size_t i = 4;
  if (is(i, ".") && i + 1 < tokens.size() && IsTableExtension(tokens[i + 1].text)) {
    // "FROM cust.dbf" arrives as three tokens. The table becomes cust.dbf and the default alias
    // cust, so a condition on cust.id still resolves.
    q.Table += "." + AnsiString(tokens[i + 1].text);
    i += 2;
  }
  q.Alias = ChangeFileExt(q.Table, "");
  if (is(i, "AS")) ++i;
  if (i < tokens.size() && tokens[i].word && !EndsTableReference(tokens[i].text)) q.Alias = Unquote(tokens[i++].text);
  if (i == tokens.size()) return q;
  if (!is(i, "WHERE") || i + 1 == tokens.size()) return std::nullopt;
  // A subquery would name tables that this route does not attach, and grouping, ordering or limits
  // need a result of their own. A literal such as 'ORDER' keeps its quotes and does not match.
  for (std::size_t k = i + 1; k < tokens.size(); ++k)
    if (IsOneOf(tokens[k].text, {"SELECT", "GROUP", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "HAVING",
                                 "WINDOW", "JOIN"}))
      return std::nullopt;
  // Cuts the condition from the original text, from behind WHERE to the end of the last token, so
  // inner blanks and comments survive. "WHERE id > 5;" gives " id > 5".
  const char* from = tokens[i].text.data() + tokens[i].text.size();
  q.Condition = std::string_view(from, static_cast<std::size_t>(tokens.back().text.data() + tokens.back().text.size() - from));
  return q;
}

// The arguments of "EXECUTE PROCEDURE sp_ModifyTableProperty( ... )": texts in single quotes or NULL.
std::optional<std::vector<std::optional<AnsiString>>> ProcedureCall(std::string_view sql) {
  std::vector<Token> tokens = Tokenize(sql);
  std::erase_if(tokens, [](const Token& t) { return IsBlank(t) || t.text == ";"; });
  const auto is = [&](std::size_t i, const char* text) { return i < tokens.size() && SameText(tokens[i].text, text); };
  // Any other statement gives no value, which sends Prepare on to SQLite. From here on, wrong
  // syntax is an error.
  if (!is(0, "EXECUTE") || !is(1, "PROCEDURE") || !is(2, "sp_ModifyTableProperty")) return std::nullopt;
  std::vector<std::optional<AnsiString>> args;
  std::size_t i = 3;
  if (!is(i++, "(")) IceFail(ICE_SQL_ERROR, "NATIVEERROR = 1; (arguments) " + AnsiString(sql));
  while (!is(i, ")")) {
    // A comma is required before every argument but the first. Running out of tokens fails here or
    // at the literal test, so the loop ends without a closing parenthesis too.
    if (!args.empty() && !is(i++, ",")) IceFail(ICE_SQL_ERROR, "NATIVEERROR = 1; (arguments) " + AnsiString(sql));
    if (is(i, "NULL")) {
      args.emplace_back();
      ++i;
      continue;
    }
    if (i >= tokens.size() || !tokens[i].text.starts_with('\'') || tokens[i].text.size() < 2 || !tokens[i].text.ends_with('\''))
      IceFail(ICE_SQL_ERROR, "NATIVEERROR = 1; (arguments) " + AnsiString(sql));
    // The literal 'it''s' arrives as 'it' and 's', and joins to it's. The pieces must touch: with
    // a blank between them they are not joined, and the missing comma is an error.
    AnsiString text(tokens[i].text.substr(1, tokens[i].text.size() - 2));
    // A doubled quote splits the literal into adjacent pieces.
    while (i + 1 < tokens.size() && tokens[i + 1].text.starts_with('\'') && tokens[i].text.data() + tokens[i].text.size() == tokens[i + 1].text.data()) {
      ++i;
      text += "'" + AnsiString(tokens[i].text.substr(1, tokens[i].text.size() - 2));
    }
    args.emplace_back(std::move(text));
    ++i;
  }
  // Nothing may follow the closing parenthesis, and ModifyTableProperty indexes the arguments
  // without checks of its own.
  if (i + 1 != tokens.size() || args.size() != 5) IceFail(ICE_SQL_ERROR, "NATIVEERROR = 1; (arguments) " + AnsiString(sql));
  return args;
}

}  // namespace

// The connection is held by reference and used again in the destructor, so it must outlive the
// statement.
IceStatement::IceStatement(ICEHANDLE connectionHandle, IceConnection& connection)
    : connectionHandle_(connectionHandle), connection_(connection) {}

// Cursor files last as long as the statement object, across later calls of Prepare and Execute.
// Finish does not touch them.
IceStatement::~IceStatement() {
  Finish();
  for (const AnsiString& file : cursorFiles_) {
    DeleteFile(file);
    DeleteFile(file + ".lck");
  }
}

void IceStatement::Finish() {
  // SQLite refuses to detach a database that a statement is still using, so the statement goes
  // first. Finalizing a null statement does nothing, which makes repeated calls harmless.
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  // The list has one entry for each Attach, so a table named twice is detached twice.
  for (const AnsiString& file : attached_) connection_.Detach(file);
  attached_.clear();
}

void IceStatement::Fail(int rc) const {
  // The low byte of an extended code is its primary code: 2067, a unique constraint, gives 19,
  // SQLITE_CONSTRAINT. These four codes concern the statement or its data and become an SQL error
  // with the full code; the rest go to SqlFail.
  const int primary = rc & 0xFF;
  if (primary != SQLITE_ERROR && primary != SQLITE_CONSTRAINT && primary != SQLITE_MISMATCH && primary != SQLITE_RANGE)
    SqlFail(connection_.Db(), rc);
  IceFail(ICE_SQL_ERROR, "NATIVEERROR = " + std::to_string(rc) + "; " + sqlite3_errmsg(connection_.Db()));
}

// Copies the tokens and replaces table names on the way. A keyword such as FROM or INTO sets what
// kind of table is expected, and the next word is then tried as a table name. Blanks in between
// leave the expectation alone.
AnsiString IceStatement::Rewrite(std::string_view sql) {
  const std::vector<Token> tokens = Tokenize(sql);
  AnsiString out;
  enum class Place { None, Select, Insert, Update, Delete } expect = Place::None;
  bool deleting = false, fromList = false;
  std::size_t deleteAt = 0;
  // Can answer an index past the end, so callers compare it with the token count before use.
  const auto next = [&](std::size_t i) {
    while (++i < tokens.size() && IsBlank(tokens[i])) {
    }
    return i;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (expect != Place::None && t.word) {
      AnsiString name = Unquote(t.text);
      std::size_t last = i;
      if (const std::size_t dot = next(i), ext = next(dot);
          dot < tokens.size() && tokens[dot].text == "." && ext < tokens.size() && IsTableExtension(tokens[ext].text)) {
        name += "." + AnsiString(tokens[ext].text);
        last = ext;
      }
      const AnsiString file = connection_.TableFile(name, TableType);
      // A name without a file, such as that of a common table expression, is copied unchanged.
      if (FileExists(file)) {
        attached_.push_back(file);
        const AnsiString schema = connection_.Attach(file, false);
        const AnsiString alias = QuoteIdent(ChangeFileExt(name, ""));
        const std::size_t after = next(last);
        // With an alias in the text, that alias follows the replacement by itself; otherwise the
        // table name is added as one, so that cust.id keeps working.
        const bool aliased = after < tokens.size() && tokens[after].word && !EndsTableReference(tokens[after].text);
        const bool dbf = !SameText(ExtractFileExt(file), ".idt");
        // The subselect lists the fields in table order, so that "*" gives those fields and not
        // the other columns of ice_rows. For tables other than idt it also leaves out records
        // marked deleted.
        if (expect == Place::Select) {
          SqlStatement fields(connection_.Db(), "SELECT name FROM " + schema + ".ice_fields ORDER BY num");
          AnsiString columns;
          while (fields.Step()) columns += (columns.empty() ? "" : ", ") + QuoteIdent(std::get<std::string>(fields.Column(0)));
          out += "(SELECT " + columns + " FROM " + schema + ".ice_rows" + (dbf ? " WHERE deleted = 0" : "") + ")" +
                 (aliased ? "" : " AS " + alias);
        } else if (expect == Place::Delete && dbf) {
          // Tables other than idt keep a deleted record and mark it. The DELETE already copied is
          // cut off again: "DELETE FROM cust.dbf WHERE id = 3" becomes an UPDATE of ice_rows that
          // sets deleted = 1, followed by the same WHERE.
          out.resize(deleteAt);
          out += "UPDATE " + schema + ".ice_rows AS " + alias + " SET deleted = 1";
        } else {
          out += schema + ".ice_rows" + (expect == Place::Insert || aliased ? "" : " AS " + alias);
        }
        // Skips the dot and extension, which are part of the replaced name.
        i = last;
        fromList = expect == Place::Select;
        expect = Place::None;
        continue;
      }
      expect = Place::None;
    }
    if (t.word) {
      if (IsOneOf(t.text, {"DELETE"})) {
        deleting = true;
        deleteAt = out.size();
      } else if (IsOneOf(t.text, {"FROM", "JOIN"})) {
        // The first FROM after DELETE names the target; clearing the flag makes a FROM in a later
        // subquery an ordinary read.
        expect = deleting ? Place::Delete : Place::Select;
        deleting = false;
      } else if (IsOneOf(t.text, {"INTO"})) {
        expect = Place::Insert;
      } else if (IsOneOf(t.text, {"UPDATE"})) {
        expect = Place::Update;
      } else if (EndsTableReference(t.text)) {
        fromList = false;
      }
    } else if (t.text == "," && fromList) {
      // In "FROM a, b" the comma announces another table. Commas elsewhere, as in a select list,
      // do not.
      expect = Place::Select;
    } else if (!IsBlank(t)) {
      // Other punctuation, such as an opening parenthesis, means that no table name comes next; a
      // subquery sets the expectation again at its own FROM.
      expect = Place::None;
    }
    out += t.text;
  }
  return out;
}

void IceStatement::Prepare(std::string_view sql) {
  Finish();
  changes_.reset();
  procedure_ = ProcedureCall(sql);
  if (procedure_) return;
  // RewriteLive fills this in on success, and Execute reads it as the mark of a live query, so a
  // value from an earlier statement must go.
  liveFile_.clear();
  AnsiString text = RewriteLive(sql);
  if (text.empty()) text = Rewrite(sql);
  const int rc = sqlite3_prepare_v2(connection_.Db(), text.c_str(), static_cast<int>(text.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    Finish();
    Fail(rc);
  }
  // SQLite accepts text that is empty or only a comment, and gives no statement for it.
  if (!stmt_) IceFail(ICE_SQL_ERROR, "NATIVEERROR = 0; (no statement) " + AnsiString(sql));
}

std::size_t IceStatement::ParamIndex(const char* name, UNSIGNED32 number) const {
  if (!stmt_) IceFail(ICE_STATEMENT_NOT_PREPARED);
  const int count = sqlite3_bind_parameter_count(stmt_);
  // Without a name the number is used, from 1 to the count of parameters.
  if (!name) {
    if (number < 1 || number > static_cast<UNSIGNED32>(count)) IceFail(ICE_INVALID_FIELD, "(parameter " + std::to_string(number) + ")");
    return number;
  }
  const AnsiString wanted = name[0] == ':' ? AnsiString(name + 1) : AnsiString(name);
  for (int i = 1; i <= count; ++i) {
    const char* own = sqlite3_bind_parameter_name(stmt_, i);
    // SQLite's own name includes its prefix character, which is skipped here; a plain "?" has no
    // name.
    if (own && SameText(own + 1, wanted)) return static_cast<std::size_t>(i);
  }
  IceFail(ICE_INVALID_FIELD, "(parameter " + wanted + ")");
}

void IceStatement::SetParam(std::size_t index, const IceValue& value, bool binary) {
  if (!stmt_) IceFail(ICE_STATEMENT_NOT_PREPARED);
  // SQLite refuses to bind while a run is under way. The reset keeps the values already bound to
  // other parameters.
  sqlite3_reset(stmt_);
  const int i = static_cast<int>(index);
  int rc = SQLITE_OK;
  if (const auto* n = std::get_if<Int64>(&value))
    rc = sqlite3_bind_int64(stmt_, i, *n);
  else if (const auto* d = std::get_if<double>(&value))
    rc = sqlite3_bind_double(stmt_, i, *d);
  else if (const auto* s = std::get_if<std::string>(&value))
    rc = binary ? sqlite3_bind_blob64(stmt_, i, s->data(), s->size(), SQLITE_TRANSIENT)
                : sqlite3_bind_text64(stmt_, i, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  else
    rc = sqlite3_bind_null(stmt_, i);
  if (rc != SQLITE_OK) Fail(rc);
}

void IceStatement::ModifyTableProperty() const {
  const auto& args = *procedure_;
  const AnsiString table = args[0].value_or("");
  IceDictionary* dd = connection_.Dictionary();
  if (!dd || !dd->FindTable(table)) IceFail(ICE_SQL_ERROR, "NATIVEERROR = 5132; (not in the dictionary) " + table);
  const AnsiString property = UpperCase(args[1].value_or(""));
  // Zero stands for a property name not known here.
  UNSIGNED16 number = 0;
  if (property == "TABLE_PRIMARY_KEY") number = ICE_DD_TABLE_PRIMARY_KEY;
  if (property == "TABLE_DEFAULT_INDEX") number = ICE_DD_TABLE_DEFAULT_INDEX;
  if (!number) IceFail(ICE_SQL_ERROR, "NATIVEERROR = 5138; (property) " + property);
  dd->SetTableProperty(table, number, args[2]);
}

AnsiString IceStatement::RewriteLive(std::string_view sql) {
  const auto q = AsLiveQuery(sql);
  if (!q) return {};
  const AnsiString file = connection_.TableFile(q->Table, TableType);
  if (!FileExists(file)) return {};
  attached_.push_back(file);
  const AnsiString schema = connection_.Attach(file, false);
  const bool dbf = !SameText(ExtractFileExt(file), ".idt");
  AnsiString where;
  if (dbf) where = " WHERE deleted = 0";
  // The parentheses keep an OR in the condition from bringing back deleted records: deleted = 0
  // AND (a = 1 OR b = 2).
  if (!q->Condition.empty()) where += (dbf ? " AND (" : " WHERE (") + AnsiString(q->Condition) + ")";
  liveFile_ = file;
  return "SELECT rowid FROM " + schema + ".ice_rows AS " + QuoteIdent(q->Alias) + where;
}

IceQueryResult IceStatement::Execute() {
  if (procedure_) {
    ModifyTableProperty();
    changes_ = 0;
    return {};
  }
  if (!stmt_) IceFail(ICE_STATEMENT_NOT_PREPARED);
  sqlite3_reset(stmt_);
  changes_.reset();
  // Must come before the column test, because the live statement returns a column as well.
  if (!liveFile_.empty()) return {liveFile_, LiveRows()};
  if (sqlite3_column_count(stmt_) > 0) return {WriteCursor(), std::nullopt};
  // The change and its keys stand or fall together.
  sqlite3* db = connection_.Db();
  // A savepoint also works inside a transaction that is already open, where BEGIN would fail.
  SqlExec(db, "SAVEPOINT ice_sql");
  try {
    Change();
    SqlExec(db, "RELEASE ice_sql");
  } catch (...) {
    // ROLLBACK TO leaves the savepoint in place, so RELEASE must follow. The result is ignored so
    // that the first error is the one passed on.
    sqlite3_exec(db, "ROLLBACK TO ice_sql; RELEASE ice_sql", nullptr, nullptr, nullptr);
    // Change may have set the count before the key update failed.
    changes_.reset();
    throw;
  }
  return {};
}

void IceStatement::Change() {
  std::map<AnsiString, std::vector<ChangedRow>> changed;
  // Collects the record numbers by schema while the statement runs. An update or a delete is noted
  // as not inserted.
  sqlite3_update_hook(
      connection_.Db(),
      [](void* to, int op, const char* schema, const char* table, sqlite3_int64 rowid) {
        if (std::string_view(table) != "ice_rows") return;
        auto& rows = (*static_cast<std::map<AnsiString, std::vector<ChangedRow>>*>(to))[schema];
        rows.push_back({rowid, op == SQLITE_INSERT});
      },
      &changed);
  const int rc = sqlite3_step(stmt_);
  // The hook must be gone before RefreshKeys, whose own writes would otherwise add to the map it
  // is walking through.
  sqlite3_update_hook(connection_.Db(), nullptr, nullptr);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    sqlite3_reset(stmt_);
    Fail(rc);
  }
  // Read before RefreshKeys, whose statements would replace SQLite's count.
  changes_ = sqlite3_changes64(connection_.Db());
  sqlite3_reset(stmt_);
  RefreshKeys(changed);
}

// Numbers the inserted rows, refuses rows locked elsewhere (the locks taken here end with the table
// handle), and keeps the keys up to date.
void IceStatement::RefreshKeys(const std::map<AnsiString, std::vector<ChangedRow>>& changed) {
  for (const auto& [schema, rows] : changed) {
    const AnsiString file = connection_.FileOfSchema(schema);
    // A schema that belongs to no table file has no orders to maintain.
    if (file.empty()) continue;
    IceTable table(connectionHandle_, connection_, file, 0);
    for (const ChangedRow& row : rows) {
      if (row.Inserted && table.NumberAutoInc(row.Recno))
        lastAutoInc_ = table.LastAutoInc();
      else if (!row.Inserted)
        table.LockRecord(row.Recno);
      table.RefreshKeys(row.Recno);
    }
    // Checked after all rows of the table, since a statement may pass through duplicates: raising
    // keys 1 and 2 by one makes two 2s for a moment. A failure here makes Execute undo the whole
    // statement.
    table.CheckUniqueOrders();
  }
}

std::vector<Int64> IceStatement::LiveRows() {
  std::vector<Int64> rows;
  for (int rc; (rc = sqlite3_step(stmt_)) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) {
      sqlite3_reset(stmt_);
      Fail(rc);
    }
    rows.push_back(sqlite3_column_int64(stmt_, 0));
  }
  sqlite3_reset(stmt_);
  // SQLite returns rows in the order of its query plan; sorting puts them in record order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

AnsiString IceStatement::WriteCursor() {
  sqlite3* db = connection_.Db();
  // All rows are held in memory first, because the type and length of a computed column depend on
  // every value in it.
  std::vector<std::vector<IceValue>> rows;
  const int columns = sqlite3_column_count(stmt_);
  for (int rc; (rc = sqlite3_step(stmt_)) != SQLITE_DONE;) {
    if (rc != SQLITE_ROW) {
      sqlite3_reset(stmt_);
      Fail(rc);
    }
    rows.emplace_back();
    for (int i = 0; i < columns; ++i) rows.back().push_back(SqliteColumn(stmt_, i));
  }
  std::vector<IceField> fields;
  for (int i = 0; i < columns; ++i) {
    IceField f = OriginField(db, stmt_, i).value_or(ValueField(rows, static_cast<std::size_t>(i)));
    f.Name = AnsiString(sqlite3_column_name(stmt_, i)).substr(0, ICE_MAX_FIELD_NAME);
    const AnsiString base = f.Name;
    // Field names must differ in a table, unlike result columns: two columns id become id and
    // id_1. Cutting the base to 124 characters leaves room for suffixes up to _999 within 128.
    for (int n = 1; std::any_of(fields.begin(), fields.end(), [&](const IceField& g) { return SameText(g.Name, f.Name); }); ++n)
      f.Name = base.substr(0, ICE_MAX_FIELD_NAME - 4) + "_" + std::to_string(n);
    fields.push_back(std::move(f));
  }
  sqlite3_reset(stmt_);
  LayOutFields(fields);
  const AnsiString file = IceTempFile(".idt");
  // Noted before the file is created, so the destructor also removes one left half written by an
  // error.
  cursorFiles_.push_back(file);
  CreateTableFile(file, ICE_IDT, ICE_ANSI, fields);
  SqliteDb cursor = OpenSqlite(file, false);
  AnsiString names, marks;
  for (const auto& f : fields) {
    names += (names.empty() ? "" : ", ") + QuoteIdent(f.Name);
    marks += marks.empty() ? "?" : ", ?";
  }
  // One transaction for all rows spares a commit for each insert.
  SqlExec(cursor.get(), "BEGIN");
  SqlStatement insert(cursor.get(), "INSERT INTO ice_rows (" + names + ") VALUES (" + marks + ")");
  for (const auto& row : rows) {
    insert.Reset();
    for (std::size_t i = 0; i < fields.size(); ++i)
      insert.Bind(static_cast<int>(i + 1), Stored(fields[i], row[i]), std::string_view(StorageType(fields[i].Type)) == "BLOB");
    insert.Step();
  }
  SqlExec(cursor.get(), "COMMIT");
  return file;
}

Int64 IceStatement::AffectedRows() const {
  if (!changes_) IceFail(ICE_NO_RECORD_COUNT);
  return *changes_;
}

}  // namespace qz
