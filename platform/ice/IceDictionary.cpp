/*
 * Keeps a data dictionary in an SQLite file: registered tables, users and the properties of both.
 * The constructor makes or opens the file, and the other methods each run short statements on that
 * one connection. Rows are found by the upper-cased name, so lookups ignore case while the
 * spelling given at registration is kept beside the key. Property calls first turn the name into
 * its key, failing for an unknown object, and then share one properties table.
 */
#include "platform/ice/IceDictionary.h"

#include "platform/ice/IceErrors.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Names are matched by their Windows-1252 upper case.
std::string Key(std::string_view name) { return AnsiUpperCase(name); }

// Gives nothing for a value that holds no string, such as a null or a number, so a caller must be
// sure of the column before dereferencing the result.
std::optional<std::string> TextOf(const IceValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return std::nullopt;
}

}  // namespace

IceDictionary::IceDictionary(const AnsiString& file, bool create) {
  if (create && FileExists(file)) IceFail(ICE_TABLE_IN_USE, "(exists) " + file);
  if (!create && !FileExists(file)) IceFail(ICE_FILE_NOT_FOUND, file);
  db_ = OpenSqlite(file, create);
  if (create) {
    // The journal mode is set before BEGIN because SQLite can't change it inside a transaction.
    // The tables and the version row then appear together or not at all.
    SqlExec(db_.get(),
            "PRAGMA journal_mode=DELETE; BEGIN;"
            "CREATE TABLE ice_dictionary(version INTEGER);"
            "INSERT INTO ice_dictionary VALUES (1);"
            "CREATE TABLE ice_dd_tables(key BLOB PRIMARY KEY, name BLOB, file BLOB, table_type INTEGER);"
            "CREATE TABLE ice_dd_users(key BLOB PRIMARY KEY, name BLOB, password BLOB);"
            "CREATE TABLE ice_dd_properties(kind TEXT, object BLOB, property INTEGER, value BLOB,"
            " PRIMARY KEY (kind, object, property));"
            "COMMIT;");
    return;
  }
  try {
    // Preparing is the whole test: it fails when the table is missing or the file is no SQLite
    // database. No row is read, so the version number isn't compared.
    SqlStatement probe(db_.get(), "SELECT version FROM ice_dictionary");
  } catch (const EIceFailure&) {
    IceFail(ICE_NOT_A_TABLE, "(not a dictionary) " + file);
  }
}

void IceDictionary::Login(std::string_view user, std::string_view password) const {
  // While no user exists, every login succeeds; the first AddUser makes a name and password
  // necessary.
  SqlStatement any(db_.get(), "SELECT 1 FROM ice_dd_users LIMIT 1");
  if (!any.Step()) return;
  SqlStatement s(db_.get(), "SELECT password FROM ice_dd_users WHERE key = ?");
  s.Bind(1, Key(user), true);
  if (!s.Step() || TextOf(s.Column(0)).value_or("") != password)
    IceFail(ICE_PERMISSION_DENIED, "(login " + AnsiString(user) + ")");
}

void IceDictionary::AddUser(std::string_view user, std::string_view password) {
  if (user.empty()) IceFail(ICE_INVALID_ARGUMENT, "(user name)");
  // A name differing only in case replaces the earlier user: "Anna" and then "ANNA" leave one row,
  // with the second spelling and password. Properties stay, as they hang on the key.
  SqlStatement s(db_.get(), "INSERT OR REPLACE INTO ice_dd_users VALUES (?, ?, ?)");
  s.Bind(1, Key(user), true);
  s.Bind(2, std::string(user), true);
  s.Bind(3, std::string(password), true);
  s.Step();
}

std::optional<IceDictionaryTable> IceDictionary::FindTable(std::string_view name) const {
  SqlStatement s(db_.get(), "SELECT name, file, table_type FROM ice_dd_tables WHERE key = ?");
  s.Bind(1, Key(name), true);
  if (!s.Step()) return std::nullopt;
  return IceDictionaryTable{*TextOf(s.Column(0)), *TextOf(s.Column(1)), static_cast<UNSIGNED16>(s.ColumnInt(2))};
}

std::vector<AnsiString> IceDictionary::TableNames() const {
  // Sorting by key ignores case: "beta" comes after "Alpha" and before "GAMMA".
  SqlStatement s(db_.get(), "SELECT name FROM ice_dd_tables ORDER BY key");
  std::vector<AnsiString> names;
  while (s.Step()) names.push_back(*TextOf(s.Column(0)));
  return names;
}

void IceDictionary::AddTable(const IceDictionaryTable& table) {
  if (table.Name.empty() || table.File.empty() || table.TableType > ICE_IDT)
    IceFail(ICE_INVALID_ARGUMENT, "(dictionary table " + table.Name + ")");
  SqlStatement s(db_.get(), "INSERT OR REPLACE INTO ice_dd_tables VALUES (?, ?, ?, ?)");
  s.Bind(1, Key(table.Name), true);
  s.Bind(2, table.Name, true);
  s.Bind(3, table.File, true);
  s.Bind(4, Int64(table.TableType));
  s.Step();
}

// Returns the key, not the registered spelling, so a property set through "Orders" is found
// through "ORDERS".
AnsiString IceDictionary::CanonicalTable(std::string_view table) const {
  if (!FindTable(table)) IceFail(ICE_TABLE_NOT_IN_DICTIONARY, AnsiString(table));
  return Key(table);
}

AnsiString IceDictionary::CanonicalUser(std::string_view user) const {
  SqlStatement s(db_.get(), "SELECT 1 FROM ice_dd_users WHERE key = ?");
  s.Bind(1, Key(user), true);
  if (!s.Step()) IceFail(ICE_INVALID_ARGUMENT, "(no such user) " + AnsiString(user));
  return Key(user);
}

std::optional<std::string> IceDictionary::Property(char kind, const AnsiString& object, UNSIGNED16 property) const {
  SqlStatement s(db_.get(), "SELECT value FROM ice_dd_properties WHERE kind = ? AND object = ? AND property = ?");
  s.Bind(1, std::string(1, kind));
  s.Bind(2, object, true);
  s.Bind(3, Int64(property));
  if (!s.Step()) return std::nullopt;
  return TextOf(s.Column(0));
}

// Both statements number kind, object and property 1 to 3, so the bindings are shared and only the
// insert takes a fourth. An empty value deletes the row, and clearing an unset property succeeds
// quietly.
void IceDictionary::SetProperty(char kind, const AnsiString& object, UNSIGNED16 property,
                                const std::optional<std::string>& value) {
  const bool clear = !value || value->empty();
  SqlStatement s(db_.get(), clear ? "DELETE FROM ice_dd_properties WHERE kind = ? AND object = ? AND property = ?"
                                  : "INSERT OR REPLACE INTO ice_dd_properties VALUES (?, ?, ?, ?)");
  s.Bind(1, std::string(1, kind));
  s.Bind(2, object, true);
  s.Bind(3, Int64(property));
  if (!clear) s.Bind(4, *value, true);
  s.Step();
}

std::optional<std::string> IceDictionary::TableProperty(std::string_view table, UNSIGNED16 property) const {
  // The kind letter keeps a table and a user with the same key apart.
  return Property('T', CanonicalTable(table), property);
}

void IceDictionary::SetTableProperty(std::string_view table, UNSIGNED16 property, std::optional<std::string> value) {
  SetProperty('T', CanonicalTable(table), property, value);
}

std::optional<std::string> IceDictionary::UserProperty(std::string_view user, UNSIGNED16 property) const {
  return Property('U', CanonicalUser(user), property);
}

void IceDictionary::SetUserProperty(std::string_view user, UNSIGNED16 property, std::optional<std::string> value) {
  SetProperty('U', CanonicalUser(user), property, value);
}

}  // namespace qz
