// A data dictionary: a SQLite file (".ADD") with the catalogue of its tables (files beside it), users
// with passwords, and properties of tables and users.
#pragma once

#include "platform/ice/IceSqlite.h"

#include <optional>
#include <vector>

namespace qz {

struct IceDictionaryTable {
  AnsiString Name;
  AnsiString File;  // as registered: relative to the dictionary's folder or absolute
  UNSIGNED16 TableType = 0;
};

class IceDictionary {
 public:
  // Opens the dictionary file; with create, makes a new one (failing when the file exists).
  IceDictionary(const AnsiString& file, bool create);

  // Refuses (5054) a user or password the dictionary does not know; with no users, anyone may connect.
  void Login(std::string_view user, std::string_view password) const;
  void AddUser(std::string_view user, std::string_view password);

  // Tables by name, ignoring case.
  std::optional<IceDictionaryTable> FindTable(std::string_view name) const;
  std::vector<AnsiString> TableNames() const;
  void AddTable(const IceDictionaryTable& table);

  // Properties of a table (5132 when unknown) or user; none when not set. An empty value clears one.
  std::optional<std::string> TableProperty(std::string_view table, UNSIGNED16 property) const;
  void SetTableProperty(std::string_view table, UNSIGNED16 property, std::optional<std::string> value);
  std::optional<std::string> UserProperty(std::string_view user, UNSIGNED16 property) const;
  void SetUserProperty(std::string_view user, UNSIGNED16 property, std::optional<std::string> value);

 private:
  AnsiString CanonicalTable(std::string_view table) const;
  AnsiString CanonicalUser(std::string_view user) const;
  std::optional<std::string> Property(char kind, const AnsiString& object, UNSIGNED16 property) const;
  void SetProperty(char kind, const AnsiString& object, UNSIGNED16 property, const std::optional<std::string>& value);

  SqliteDb db_;
};

}  // namespace qz
