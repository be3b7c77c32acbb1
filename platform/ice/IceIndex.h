// Index orders: a key expression, an optional condition and flags, kept in the table file with one key
// table per order ("ice_key_<id>": key bytes and record number). Keys sort as bytes; scopes bound them.
#pragma once

#include "platform/ice/IceExpr.h"
#include "platform/ice/IceSqlite.h"

#include <memory>
#include <map>
#include <optional>

namespace qz {

// Options of a new index order.
enum : UNSIGNED32 { ICE_UNIQUE = 1, ICE_COMPOUND = 2, ICE_CUSTOM = 4, ICE_DESCENDING = 8 };

// The longest key.
constexpr std::size_t ICE_MAX_KEY_LENGTH = 4082;

struct IceOrderDef {
  Int64 Id = 0;
  AnsiString Name;
  AnsiString Expr;
  AnsiString Cond;
  UNSIGNED32 Flags = 0;
  AnsiString File;  // empty: opens with the table
};

// A place in an order: key bytes and record number (the natural order has no key).
struct IceSpot {
  std::string Key;
  Int64 Rec = 0;
};

class IceOrder {
 public:
  IceOrder(IceOrderDef def, const std::vector<IceField>& fields, sqlite3* db, const AnsiString& schema);

  const IceOrderDef& Def() const { return def_; }
  bool Descending() const { return def_.Flags & ICE_DESCENDING; }
  // The fields (or expressions) the key is made of, in order.
  const std::vector<AnsiString>& Segments() const { return segments_; }
  UNSIGNED16 KeyLength() const { return keyLength_; }
  // What a key holds: the value's kind for a key of one part, text for a key of several.
  IceExprKind Kind() const;
  // The key of the record the reader reads; none when the condition leaves the record out.
  std::optional<std::string> KeyOf(const IceFieldReader& read, bool exact) const;
  std::string KeyOfAny(const IceFieldReader& read) const;
  // Whether the key or the condition reads one of the fields flagged.
  bool Reads(const std::vector<bool>& fields) const;

  // The key table.
  void Put(Int64 recno, const std::optional<std::string>& key);
  void Remove(Int64 recno);
  void Clear();
  std::optional<std::string> StoredKey(Int64 recno);
  // Whether a record other than recno has the key, and whether any two records share one.
  bool HoldsKeyOfOther(const std::string& key, Int64 recno);
  bool HasDuplicates();
  // The next place after (or before) from, or from the edge when from is none, within the scope and in
  // the walking direction of the order.
  std::optional<IceSpot> Step(const IceSpot* from, bool forward);
  // The first place whose key is at least key (walking direction ignored).
  std::optional<IceSpot> SeekFrom(std::string_view key);
  Int64 Count(bool scoped);
  Int64 Rank(const IceSpot& spot);  // places before it
  std::optional<IceSpot> At(Int64 offset);

  // Scopes: 1 top, 2 bottom; a bottom bound takes every key it begins.
  void SetScope(UNSIGNED16 which, std::string key);
  void ClearScope(UNSIGNED16 which);
  const std::optional<std::string>& Scope(UNSIGNED16 which) const;
  bool InScope(std::string_view key) const;

  // Building a raw key: a record of its own that the field setters of the order's handle fill.
  std::optional<std::string> KeyRecord;
  // The fields set in it: the length of the text given to a text field, npos for a whole value. A key
  // ends after the leading segments that were set, a text shorter than its field ending it there.
  std::map<std::size_t, std::size_t> KeySet;

 private:
  void BindBounds(SqlStatement& s, int first) const;
  SqlStatement& Prepared(std::unique_ptr<SqlStatement>& s, const AnsiString& sql);

  IceOrderDef def_;
  sqlite3* db_;
  AnsiString keys_;
  std::vector<IceExpr> parts_;  // the key's parts, between ";"
  std::optional<IceExpr> cond_;
  std::vector<AnsiString> segments_;
  UNSIGNED16 keyLength_ = 0;
  std::optional<std::string> top_, bottom_;
  std::unique_ptr<SqlStatement> next_, prior_, put_, remove_, stored_, other_;
};

// Creates the key table of a new order in the file (schema) and records its definition; answers the id.
Int64 CreateOrderTable(sqlite3* db, const AnsiString& schema, const IceOrderDef& def);
std::vector<IceOrderDef> ReadOrderDefs(sqlite3* db, const AnsiString& schema);
// The key a bound covers, for a text given as key: text as it is, a number or date parsed.
std::string KeyFromText(std::string_view text, IceExprKind kind);

}  // namespace qz
