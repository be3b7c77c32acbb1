/*
 * Keeps each index order as a sorted SQLite table of key bytes and record numbers, and walks,
 * counts and bounds it there. KeyOf applies the condition and joins the bytes of the key's parts;
 * Put and Remove then keep the record's row in step. Step, Rank, At and the scoped Count share the
 * bounds top_ and bottom_, read as a half-open range of keys. A descending order stores its rows
 * the same way and only turns the walk round. CreateOrderTable must have made the key table before
 * the row methods run.
 */
#include "platform/ice/IceIndex.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/StrUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace qz {

namespace {

// Above every key: longer than the longest, all bytes 0xFF.
const std::string& KeyCeiling() {
  static const std::string ceiling(ICE_MAX_KEY_LENGTH + 1, '\xFF');
  return ceiling;
}

// The smallest key above every key that begins with prefix; the ceiling when there is none.
std::string PrefixSuccessor(std::string prefix) {
  while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
  // Nothing is left that could be raised, so the range is open at its upper end.
  if (prefix.empty()) return KeyCeiling();
  // "AB" gives "AC"; "A" followed by 0xFF loses that byte first and gives "B".
  prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
  return prefix;
}

// Splits at the separators that stand outside quotes and parentheses.
std::vector<AnsiString> SplitTopLevel(std::string_view text, std::string_view separators) {
  std::vector<AnsiString> parts;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // One step past the end counts as a separator, so the last piece is pushed too and an empty
    // text yields one empty piece.
    const char c = i < text.size() ? text[i] : ';';
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (i == text.size() || separators.find(c) != std::string_view::npos)) {
      parts.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  return parts;
}

// The field a segment names: "UPPER(NAME)" names NAME.
AnsiString SegmentName(AnsiString segment) {
  const AnsiString upper = UpperCase(segment);
  // "UPPER(" takes 6 characters and the closing parenthesis 1, so "UPPER(NAME)", 11 long, keeps
  // the 4 from position 6.
  if (upper.starts_with("UPPER(") && upper.ends_with(")")) return Trim(segment.substr(6, segment.size() - 7));
  return segment;
}

}  // namespace

// def is moved into def_ first, as the members are declared in that order, so keys_ and the body
// must read def_ and not the parameter.
IceOrder::IceOrder(IceOrderDef def, const std::vector<IceField>& fields, sqlite3* db, const AnsiString& schema)
    : def_(std::move(def)), db_(db), keys_(schema + ".ice_key_" + std::to_string(def_.Id)) {
  for (const AnsiString& part : SplitTopLevel(def_.Expr, ";")) parts_.emplace_back(part, fields);
  if (parts_.empty()) IceFail(ICE_BAD_EXPRESSION, "(empty key)");
  if (!Trim(def_.Cond).empty()) {
    cond_.emplace(def_.Cond, fields);
    if (cond_->Kind() != IceExprKind::Logical) IceFail(ICE_BAD_EXPRESSION, "(not a logical expression) " + def_.Cond);
  }
  // A "+" stays inside one part but divides segments: "LAST+FIRST;CITY" has two parts and three
  // segments.
  for (const AnsiString& s : SplitTopLevel(def_.Expr, ";+")) segments_.push_back(SegmentName(s));
  // Measured on a record whose fields are all empty, leaving the condition aside.
  const std::size_t length = KeyOfAny([](std::size_t) { return IceValue(); }).size();
  if (length > ICE_MAX_KEY_LENGTH) IceFail(ICE_KEY_TOO_LONG, "(" + std::to_string(length) + ") " + def_.Expr);
  keyLength_ = static_cast<UNSIGNED16>(length);
}

IceExprKind IceOrder::Kind() const { return parts_.size() == 1 ? parts_[0].Kind() : IceExprKind::Text; }

// The parts are joined without a separator, so the first part decides the sort order before the
// next one counts.
std::string IceOrder::KeyOfAny(const IceFieldReader& read) const {
  std::string key;
  for (const auto& part : parts_) key += part.KeyBytes(read);
  if (key.size() > ICE_MAX_KEY_LENGTH) IceFail(ICE_KEY_TOO_LONG, "(" + std::to_string(key.size()) + ") " + def_.Expr);
  return key;
}

// exact matters only to the condition. An answer of none can go straight to Put, which then just
// drops the record's row.
std::optional<std::string> IceOrder::KeyOf(const IceFieldReader& read, bool exact) const {
  if (cond_ && !cond_->IsTrue(read, exact)) return std::nullopt;
  return KeyOfAny(read);
}

bool IceOrder::Reads(const std::vector<bool>& fields) const {
  return (cond_ && cond_->Reads(fields)) ||
         std::any_of(parts_.begin(), parts_.end(), [&](const IceExpr& p) { return p.Reads(fields); });
}

// Compiles the statement on first use and keeps it with the order, so later calls for the same
// slot ignore sql. The reset readies it for new values even when a failure cut its last use short.
SqlStatement& IceOrder::Prepared(std::unique_ptr<SqlStatement>& s, const AnsiString& sql) {
  if (!s) s = std::make_unique<SqlStatement>(db_, sql);
  s->Reset();
  return *s;
}

// The old row goes first: the primary key is key and record together, so a changed key would
// otherwise leave the record in two places.
void IceOrder::Put(Int64 recno, const std::optional<std::string>& key) {
  Remove(recno);
  if (!key) return;
  SqlStatement& s = Prepared(put_, "INSERT INTO " + keys_ + " (key, rec) VALUES (?, ?)");
  s.Bind(1, *key, true);
  s.Bind(2, recno);
  s.Step();
  s.Reset();
}

void IceOrder::Remove(Int64 recno) {
  SqlStatement& s = Prepared(remove_, "DELETE FROM " + keys_ + " WHERE rec = ?");
  s.Bind(1, recno);
  s.Step();
  s.Reset();
}

void IceOrder::Clear() { SqlExec(db_, "DELETE FROM " + keys_); }

std::optional<std::string> IceOrder::StoredKey(Int64 recno) {
  SqlStatement& s = Prepared(stored_, "SELECT key FROM " + keys_ + " WHERE rec = ?");
  s.Bind(1, recno);
  std::optional<std::string> key;
  if (s.Step()) key = std::get<std::string>(s.Column(0));
  s.Reset();
  return key;
}

// The record's own row doesn't count, so storing it again under the same key is no clash.
bool IceOrder::HoldsKeyOfOther(const std::string& key, Int64 recno) {
  SqlStatement& s = Prepared(other_, "SELECT 1 FROM " + keys_ + " WHERE key = ? AND rec <> ? LIMIT 1");
  s.Bind(1, key, true);
  s.Bind(2, recno);
  const bool held = s.Step();
  s.Reset();
  return held;
}

bool IceOrder::HasDuplicates() {
  SqlStatement s(db_, "SELECT 1 FROM " + keys_ + " GROUP BY key HAVING count(*) > 1 LIMIT 1");
  return s.Step();
}

// Fills two neighbouring parameters with the lowest key allowed and the first one no longer
// allowed. Top "B" and bottom "D" give "B" and "E", so "DZ" is still inside.
void IceOrder::BindBounds(SqlStatement& s, int first) const {
  s.Bind(first, top_.value_or(std::string()), true);
  s.Bind(first + 1, bottom_ ? PrefixSuccessor(*bottom_) : KeyCeiling(), true);
}

// Goes up the keys when an ascending order is walked forward or a descending one backward, and
// down them otherwise.
std::optional<IceSpot> IceOrder::Step(const IceSpot* from, bool forward) {
  // Only the row value bounds the statement, so that SQLite walks the index from there; the scope's other
  // end is checked on the one row it gives.
  const bool up = forward != Descending();
  const std::string low = top_.value_or(std::string());
  const std::string high = bottom_ ? PrefixSuccessor(*bottom_) : KeyCeiling();
  // With the smallest record number, the strict ">" still takes rows whose key equals low, while
  // the strict "<" leaves out those at high, which is already outside the scope.
  IceSpot start = up ? IceSpot{low, INT64_MIN} : IceSpot{high, INT64_MIN};
  // A place that lies before the scope is replaced by its edge. std::string compares bytes as
  // unsigned, as SQLite does with blobs, so both agree on the order.
  if (from && (up ? std::tie(from->Key, from->Rec) > std::tie(start.Key, start.Rec)
                  : std::tie(from->Key, from->Rec) < std::tie(start.Key, start.Rec)))
    start = *from;
  SqlStatement& s = up ? Prepared(next_, "SELECT key, rec FROM " + keys_ +
                                             " WHERE (key, rec) > (?1, ?2) ORDER BY key, rec LIMIT 1")
                       : Prepared(prior_, "SELECT key, rec FROM " + keys_ +
                                              " WHERE (key, rec) < (?1, ?2) ORDER BY key DESC, rec DESC LIMIT 1");
  s.Bind(1, start.Key, true);
  s.Bind(2, start.Rec);
  std::optional<IceSpot> spot;
  if (s.Step()) spot = IceSpot{std::get<std::string>(s.Column(0)), s.ColumnInt(1)};
  s.Reset();
  if (spot && (up ? spot->Key >= high : spot->Key < low)) spot.reset();
  return spot;
}

std::optional<IceSpot> IceOrder::SeekFrom(std::string_view key) {
  // The smallest record number lets Step's strict comparison include key itself. Step also applies
  // the scope, so a key below the top finds the scope's first row.
  const IceSpot from{std::string(key), INT64_MIN};
  if (!Descending()) return Step(&from, true);
  // walking a descending order backwards goes up the keys
  return Step(&from, false);
}

Int64 IceOrder::Count(bool scoped) {
  SqlStatement s(db_, "SELECT count(*) FROM " + keys_ + (scoped ? " WHERE key >= ?1 AND key < ?2" : ""));
  if (scoped) BindBounds(s, 1);
  s.Step();
  return s.ColumnInt(0);
}

// Counts the rows of the scope that the walk meets before spot, which need not exist itself. With
// keys A, B and C in a descending order, B has rank 1.
Int64 IceOrder::Rank(const IceSpot& spot) {
  SqlStatement s(db_, "SELECT count(*) FROM " + keys_ + " WHERE key >= ?1 AND key < ?2 AND (key, rec) " +
                          (Descending() ? ">" : "<") + " (?3, ?4)");
  BindBounds(s, 1);
  s.Bind(3, spot.Key, true);
  s.Bind(4, spot.Rec);
  s.Step();
  return s.ColumnInt(0);
}

// Turns a Rank back into a place: offset 0 is the first one in walking direction. SQLite steps
// over the skipped rows, so the cost grows with the offset.
std::optional<IceSpot> IceOrder::At(Int64 offset) {
  SqlStatement s(db_, "SELECT key, rec FROM " + keys_ + " WHERE key >= ?1 AND key < ?2 ORDER BY key " +
                          (Descending() ? "DESC, rec DESC" : ", rec") + " LIMIT 1 OFFSET ?3");
  BindBounds(s, 1);
  s.Bind(3, offset);
  if (!s.Step()) return std::nullopt;
  return IceSpot{std::get<std::string>(s.Column(0)), s.ColumnInt(1)};
}

void IceOrder::SetScope(UNSIGNED16 which, std::string key) {
  // The limit keeps every bound below the ceiling, which stands for a missing bottom.
  if (key.size() > ICE_MAX_KEY_LENGTH) IceFail(ICE_KEY_TOO_LONG, "(scope)");
  if (which == 1) top_ = std::move(key);
  else if (which == 2) bottom_ = std::move(key);
  else IceFail(ICE_INVALID_ARGUMENT, "(scope " + std::to_string(which) + ")");
}

void IceOrder::ClearScope(UNSIGNED16 which) {
  std::optional<std::string>& scope = which == 1 ? top_ : bottom_;
  if (which < 1 || which > 2) IceFail(ICE_INVALID_ARGUMENT, "(scope " + std::to_string(which) + ")");
  if (!scope) IceFail(ICE_NO_SCOPE);
  scope.reset();
}

const std::optional<std::string>& IceOrder::Scope(UNSIGNED16 which) const {
  if (which < 1 || which > 2) IceFail(ICE_INVALID_ARGUMENT, "(scope " + std::to_string(which) + ")");
  return which == 1 ? top_ : bottom_;
}

// The same test as BindBounds, made in memory. The successor is a temporary that lives until the
// whole return expression is done, so the view of it holds for the comparison.
bool IceOrder::InScope(std::string_view key) const {
  return (!top_ || key >= std::string_view(*top_)) && (!bottom_ || key < std::string_view(PrefixSuccessor(*bottom_)));
}

Int64 CreateOrderTable(sqlite3* db, const AnsiString& schema, const IceOrderDef& def) {
  SqlStatement insert(db, "INSERT INTO " + schema + ".ice_orders (name, expr, cond, flags, file) VALUES (?, ?, ?, ?, ?)");
  insert.Bind(1, def.Name);
  insert.Bind(2, def.Expr);
  insert.Bind(3, def.Cond);
  insert.Bind(4, Int64(def.Flags));
  insert.Bind(5, def.File);
  insert.Step();
  // Must be read before another insert on this connection replaces it; the id names the key table.
  const Int64 id = sqlite3_last_insert_rowid(db);
  const AnsiString table = "ice_key_" + std::to_string(id);
  // Without a rowid the rows lie in the primary key's own tree, sorted as Step walks them. The
  // index on rec serves Remove and StoredKey, which know only the record number.
  SqlExec(db, "CREATE TABLE " + schema + "." + table +
                  " (key BLOB NOT NULL, rec INTEGER NOT NULL, PRIMARY KEY (key, rec)) WITHOUT ROWID;"
                  "CREATE INDEX " + schema + "." + table + "_rec ON " + table + " (rec)");
  return id;
}

// The rowid comes back as Id, from which IceOrder builds the name of the key table.
std::vector<IceOrderDef> ReadOrderDefs(sqlite3* db, const AnsiString& schema) {
  SqlStatement s(db, "SELECT rowid, name, expr, cond, flags, file FROM " + schema + ".ice_orders ORDER BY rowid");
  std::vector<IceOrderDef> defs;
  const auto text = [&](int i) {
    const IceValue v = s.Column(i);
    const auto* t = std::get_if<std::string>(&v);
    return t ? *t : std::string();
  };
  while (s.Step())
    defs.push_back({s.ColumnInt(0), text(1), text(2), text(3), static_cast<UNSIGNED32>(s.ColumnInt(4)), text(5)});
  return defs;
}

std::string KeyFromText(std::string_view text, IceExprKind kind) {
  IceExprValue v;
  v.Kind = kind;
  switch (kind) {
    case IceExprKind::Number: {
      AnsiString n = Trim(text);
      // A decimal comma is accepted: "1,5" is read as 1.5.
      for (char& c : n)
        if (c == ',') c = '.';
      char* end = nullptr;
      v.Number = std::strtod(n.c_str(), &end);
      // strtod must have used the whole text; an empty one would pass that test, so it is checked
      // separately.
      if (n.empty() || *end != '\0') IceFail(ICE_INVALID_ARGUMENT, "(key " + AnsiString(text) + ")");
      return IceKeyBytes(v);
    }
    case IceExprKind::Date:
      v.Whole = IceJulianOfText(Trim(text));
      return IceKeyBytes(v);
    // Other kinds keep the bytes as given, neither padded nor folded, so a short text can serve as
    // a prefix.
    default: return std::string(text);
  }
}

}  // namespace qz
