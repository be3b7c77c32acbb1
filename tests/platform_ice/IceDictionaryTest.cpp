// Data dictionaries: tables opened by their dictionary names, searches, properties, logins and the
// table-property procedure of SQL.
#include "platform/ice/Ice.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/platform_ice/IceTestText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qz {
namespace {

using Texts = std::vector<AnsiString>;

// Exercises a data dictionary through the engine's functions: opening tables by name, searching,
// reading and setting properties, logging in, and the SQL procedure that records a primary key.
// Each test gets a fresh scratch folder with the dictionary Shop.add and two table files. Only
// parts.dbf is registered, as "Parts"; ARTICLES stays a free table until a test adds it, which
// gives the tests one known and one unknown name. The connection `dd` is opened in SetUp, used by
// the helpers and closed in TearDown.
class IceDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IsamDDCreate((dir / "Shop.add").c_str(), &dd), ICE_SUCCESS) << LastErrorText();
    // a bare name on a dictionary connection creates the file beside the dictionary
    ICEHANDLE t = 0;
    // Creating a table also leaves it open, hence the close that follows; the tests then open it
    // themselves.
    ASSERT_EQ(IsamCreateTable71(dd, "parts", nullptr, ICE_CDX, ICE_ANSI, 1, 1, 0, "ID,Num,6;NAME,Char,10", 0, &t),
              ICE_SUCCESS)
        << LastErrorText();
    ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
    ASSERT_EQ(IsamCreateTable71(dd, "ARTICLES", nullptr, ICE_IDT, ICE_ANSI, 1, 1, 0, "ID,Integer;TEXT,Char,20", 0, &t),
              ICE_SUCCESS);
    ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
    // Registered with a bare file name, which the table search below reports as the full path in
    // the dictionary's folder.
    ASSERT_EQ(IsamDDAddTable(dd, "Parts", "parts.dbf", ICE_CDX), ICE_SUCCESS) << LastErrorText();
  }
  // Must succeed even with handles still open: the procedure test leaves its table and statement
  // to this disconnect.
  void TearDown() override { EXPECT_EQ(IsamDisconnect(dd), ICE_SUCCESS); }

  // With ICE_DEFAULT the dictionary supplies the table type; a free table needs its real type
  // here.
  ICERESULT Open(const char* name, UNSIGNED16 type, ICEHANDLE* t) const {
    return IsamOpenTable(dd, name, nullptr, type, ICE_ANSI, 1, 1, 0, t);
  }

  // A property read as the connection component does: its length first, then the value.
  static AnsiString Property(ICERESULT (*get)(ICEHANDLE, const char*, UNSIGNED16, char*, UNSIGNED16*),
                             ICEHANDLE c, const char* object, UNSIGNED16 property) {
    // Asking with no buffer and length 0 must fail and report the size needed, for "BYNAME" 6. The
    // string is then made exactly that long, with no room for a terminator, and cut to the length
    // the second call returns.
    UNSIGNED16 length = 0;
    EXPECT_EQ(get(c, object, property, nullptr, &length), ICE_INSUFFICIENT_BUFFER);
    std::string value(length, '?');
    EXPECT_EQ(get(c, object, property, value.data(), &length), ICE_SUCCESS) << LastErrorText();
    return value.substr(0, length);
  }

  ScratchFolder dir;
  ICEHANDLE dd = 0;
};

TEST_F(IceDictionaryTest, TablesOpenByTheirDictionaryNamesAndFreeTablesByPath) {
  ICEHANDLE t = 0;
  // Registered as "Parts", so the lookup ignores case, and the type comes back as the ICE_CDX it
  // was added with.
  ASSERT_EQ(Open("PARTS", ICE_DEFAULT, &t), ICE_SUCCESS) << LastErrorText();
  UNSIGNED16 type = 0;
  ASSERT_EQ(IsamGetTableType(t, &type), ICE_SUCCESS);
  EXPECT_EQ(type, ICE_CDX);
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);

  // unknown to the dictionary: 5132, and the free table file in the same folder opens by its path
  EXPECT_EQ(Open("articles", ICE_DEFAULT, &t), ICE_TABLE_NOT_IN_DICTIONARY);
  // The path has no extension; ICE_IDT is given because the dictionary holds no entry to take the
  // type from.
  ASSERT_EQ(Open((dir / "ARTICLES").c_str(), ICE_IDT, &t), ICE_SUCCESS) << LastErrorText();
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);

  // searches list the dictionary's tables and end with 5137
  ICEHANDLE search = 0;
  char name[200];
  // The length goes in as the buffer's size and comes out as the name's length, so it has to be
  // set again before every further call.
  UNSIGNED16 length = sizeof name;
  ASSERT_EQ(IsamDDAddTable(dd, "Articles", (dir / "ARTICLES.idt").c_str(), ICE_IDT), ICE_SUCCESS);
  ASSERT_EQ(IsamDDFindFirstObject(dd, ICE_DD_TABLE_OBJECT, "", name, &length, &search), ICE_SUCCESS);
  Texts names{name};
  ICERESULT rc = ICE_SUCCESS;
  for (length = sizeof name; (rc = IsamDDFindNextObject(dd, search, name, &length)) == ICE_SUCCESS; length = sizeof name)
    names.push_back(name);
  EXPECT_EQ(rc, ICE_NO_MORE_OBJECTS);
  // Parts was added first, yet Articles is listed first: the search goes by name.
  EXPECT_EQ(names, (Texts{"Articles", "Parts"}));
  EXPECT_EQ(IsamDDFindClose(dd, search), ICE_SUCCESS);
  EXPECT_EQ(IsamDDFindNextObject(dd, search, name, &length), ICE_INVALID_HANDLE);
  length = sizeof name;
  // A search that finds nothing from the start answers with the same code as one that has run out.
  EXPECT_EQ(IsamDDFindFirstObject(dd, 3, "", name, &length, &search), ICE_NO_MORE_OBJECTS);
  ASSERT_EQ(Open("articles", ICE_DEFAULT, &t), ICE_SUCCESS) << LastErrorText();  // now by its absolute file
  ASSERT_EQ(IsamCloseTable(t), ICE_SUCCESS);
}

TEST_F(IceDictionaryTest, TableSearchesFindFilesByMaskOrTheDictionarysTables) {
  // name and file of every table found, through the "62" forms
  const auto find = [&](ICEHANDLE c, const AnsiString& pattern) {
    // Collects the pairs until the search ends and closes it even when nothing matched, provided a
    // handle was given out. Both lengths are reset in each round because the calls overwrite them.
    std::vector<std::pair<AnsiString, AnsiString>> found;
    char name[260], file[260];
    UNSIGNED16 length = sizeof name, fileLength = sizeof file;
    ICEHANDLE search = 0;
    ICERESULT rc = IsamFindFirstTable62(c, pattern.c_str(), name, &length, file, &fileLength, &search);
    for (; rc == ICE_SUCCESS; rc = IsamFindNextTable62(c, search, name, &length, file, &fileLength)) {
      found.emplace_back(name, file);
      length = sizeof name;
      fileLength = sizeof file;
    }
    EXPECT_EQ(rc, ICE_NO_MORE_TABLES) << pattern;
    if (search) {
      EXPECT_EQ(IsamFindClose(c, search), ICE_SUCCESS);
    }
    return found;
  };
  using Found = std::vector<std::pair<AnsiString, AnsiString>>;
  ICEHANDLE folder = 0;
  ASSERT_EQ(IsamConnect(dir.Path().c_str(), &folder), ICE_SUCCESS);
  // On a folder connection the name found is the file's own, and the mask ignores case: *.IDT
  // matches ARTICLES.idt.
  EXPECT_EQ(find(folder, dir.Path() + "*.IDT"), (Found{{"ARTICLES.idt", dir / "ARTICLES.idt"}}));
  EXPECT_EQ(find(folder, dir.Path() + "*.dbf"), (Found{{"parts.dbf", dir / "parts.dbf"}}));
  EXPECT_EQ(find(folder, dir.Path() + "*.ntx"), Found{});
  // On the dictionary connection the name is the registered one, and ARTICLES.idt is missing
  // because this test never adds it.
  EXPECT_EQ(find(dd, ""), (Found{{"Parts", dir / "parts.dbf"}}));
  char name[4];
  UNSIGNED16 length = sizeof name;
  ICEHANDLE search = 0;
  EXPECT_EQ(IsamFindFirstTable(folder, (dir.Path() + "*.idt").c_str(), name, &length, &search), ICE_INSUFFICIENT_BUFFER);
  // "ARTICLES.idt" has 12 characters; the terminator is not counted. The search is open in spite
  // of the short buffer and still has to be closed.
  EXPECT_EQ(length, 12);
  EXPECT_EQ(IsamFindClose(folder, search), ICE_SUCCESS);
  EXPECT_EQ(IsamFindFirstTable(folder, "", name, &length, &search), ICE_INVALID_ARGUMENT);
  EXPECT_EQ(IsamDisconnect(folder), ICE_SUCCESS);
}

TEST_F(IceDictionaryTest, PropertiesOfTablesAndUsers) {
  // The length counts the characters without a terminator: 6 for BYNAME.
  ASSERT_EQ(IsamDDSetTableProperty(dd, "parts", ICE_DD_TABLE_DEFAULT_INDEX, "BYNAME", 6), ICE_SUCCESS);
  EXPECT_EQ(Property(IsamDDGetTableProperty, dd, "PARTS", ICE_DD_TABLE_DEFAULT_INDEX), "BYNAME");
  char buffer[4];
  UNSIGNED16 length = sizeof buffer;
  // Four bytes cannot hold the six of BYNAME, so the call fails and puts the needed size into
  // `length`; that is why it is reset before the next call.
  EXPECT_EQ(IsamDDGetTableProperty(dd, "PARTS", ICE_DD_TABLE_DEFAULT_INDEX, buffer, &length), ICE_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 6);
  length = sizeof buffer;
  // A registered table without the property and a table the dictionary does not know give
  // different codes.
  EXPECT_EQ(IsamDDGetTableProperty(dd, "PARTS", ICE_DD_TABLE_PRIMARY_KEY, buffer, &length), ICE_NO_PROPERTY);
  EXPECT_EQ(IsamDDGetTableProperty(dd, "NOSUCH", ICE_DD_TABLE_DEFAULT_INDEX, buffer, &length),
            ICE_TABLE_NOT_IN_DICTIONARY);
  ASSERT_EQ(IsamDDSetTableProperty(dd, "parts", ICE_DD_TABLE_DEFAULT_INDEX, nullptr, 0), ICE_SUCCESS);  // cleared
  EXPECT_EQ(IsamDDGetTableProperty(dd, "PARTS", ICE_DD_TABLE_DEFAULT_INDEX, nullptr, &length), ICE_NO_PROPERTY);

  ASSERT_EQ(IsamDDCreateUser(dd, "Meister", "geheim"), ICE_SUCCESS);
  // User names ignore case as table names do: one user is created, read and changed here under
  // three spellings.
  EXPECT_EQ(IsamDDGetUserProperty(dd, "meister", ICE_DD_USER_GROUP_MEMBERSHIP, nullptr, &length), ICE_NO_PROPERTY);
  ASSERT_EQ(IsamDDSetUserProperty(dd, "MEISTER", ICE_DD_USER_GROUP_MEMBERSHIP, "Admin;Office", 12), ICE_SUCCESS);
  EXPECT_EQ(Property(IsamDDGetUserProperty, dd, "Meister", ICE_DD_USER_GROUP_MEMBERSHIP), "Admin;Office");
  // An unknown user is a bad argument; there is no code of its own as there is for an unknown
  // table.
  EXPECT_EQ(IsamDDSetUserProperty(dd, "Lehrling", ICE_DD_USER_GROUP_MEMBERSHIP, "x", 1), ICE_INVALID_ARGUMENT);
}

TEST_F(IceDictionaryTest, ConnectingNeedsAKnownUserOnceThereAreUsersAndADictionaryFile) {
  // SetUp created the file as Shop.add, so the connect has to find it whatever the case of its
  // extension.
  const AnsiString path = dir / "Shop.ADD";
  ICEHANDLE c = 0;
  ASSERT_EQ(IsamConnect60(path.c_str(), ICE_LOCAL_SERVER, "", "", 0, &c), ICE_SUCCESS) << LastErrorText();
  ASSERT_EQ(IsamDisconnect(c), ICE_SUCCESS);
  ASSERT_EQ(IsamDDCreateUser(dd, "Meister", "geheim"), ICE_SUCCESS);
  struct Case {
    const char* user;
    const char* password;
    ICERESULT result;
  };
  // The case of the user name does not matter, that of the password does. Once one user exists, a
  // name the dictionary does not hold is refused.
  for (const Case& k : {Case{"meister", "geheim", ICE_SUCCESS}, Case{"Meister", "GEHEIM", ICE_PERMISSION_DENIED},
                        Case{"Gast", "", ICE_PERMISSION_DENIED}, Case{"", "", ICE_PERMISSION_DENIED}}) {
    EXPECT_EQ(IsamConnect60(path.c_str(), 0, k.user, k.password, 0, &c), k.result) << k.user << "/" << k.password;
    // Only a successful connect yields a handle to close.
    if (k.result == ICE_SUCCESS) {
      EXPECT_EQ(IsamDisconnect(c), ICE_SUCCESS);
    }
  }
  EXPECT_EQ(IsamConnect((dir / "Missing.add").c_str(), &c), ICE_FILE_NOT_FOUND);
  // An existing file with other content is told apart from a missing one by its code.
  ScratchFolder::Write(dir / "Plain.add", "no dictionary");
  EXPECT_EQ(IsamConnect((dir / "Plain.add").c_str(), &c), ICE_NOT_A_TABLE);
  EXPECT_EQ(IsamDDCreate(path.c_str(), &c), ICE_TABLE_IN_USE);  // exists
  EXPECT_EQ(IsamDDAddTable(0, "X", "x.idt", ICE_IDT), ICE_INVALID_HANDLE);  // no dictionary connection
}

TEST_F(IceDictionaryTest, TablePropertyProcedureRecordsThePrimaryKey) {
  ICEHANDLE t = 0, index = 0, stmt = 0, cursor = 0;
  ASSERT_EQ(Open("Parts", ICE_DEFAULT, &t), ICE_SUCCESS);
  ASSERT_EQ(IsamCreateIndex61(t, nullptr, "ID", "ID", "", nullptr, 1 | 2, 512, &index), ICE_SUCCESS);
  // 9 is neither answer, so the checks below show that the call really wrote its result.
  UNSIGNED16 primary = 9;
  ASSERT_EQ(IsamIsIndexPrimaryKey(index, &primary), ICE_SUCCESS);
  EXPECT_EQ(primary, ICE_FALSE);
  ASSERT_EQ(IsamCreateSQLStatement(dd, &stmt), ICE_SUCCESS);
  // The third argument names the index that becomes the primary key, here the ID index created
  // above.
  ASSERT_EQ(IsamExecuteSQLDirect(
                stmt, "EXECUTE PROCEDURE sp_ModifyTableProperty( 'parts', 'TABLE_PRIMARY_KEY', 'ID', 'NO_VALIDATE', NULL )",
                &cursor),
            ICE_SUCCESS)
      << LastErrorText();
  // The procedure yields no rows, so no cursor is opened.
  EXPECT_EQ(cursor, 0u);
  // The index handle is older than the procedure call and still reports the new state, so the
  // answer cannot be one kept from when the index was opened.
  ASSERT_EQ(IsamIsIndexPrimaryKey(index, &primary), ICE_SUCCESS);
  EXPECT_EQ(primary, ICE_TRUE);
  EXPECT_EQ(Property(IsamDDGetTableProperty, dd, "PARTS", ICE_DD_TABLE_PRIMARY_KEY), "ID");

  // a table the dictionary does not know, also on a connection without one: native 5132
  ICEHANDLE folder = 0, other = 0;
  ASSERT_EQ(IsamConnect(dir.Path().c_str(), &folder), ICE_SUCCESS);
  ASSERT_EQ(IsamCreateSQLStatement(folder, &other), ICE_SUCCESS);
  // Takes the table as an SQL literal with its quotes, and returns the error text at once, before
  // another call can replace it.
  const auto failsAsUnknown = [&](ICEHANDLE s, const char* table) {
    const AnsiString sql =
        "EXECUTE PROCEDURE sp_ModifyTableProperty( " + AnsiString(table) + ", 'TABLE_PRIMARY_KEY', 'ID', 'NO_VALIDATE', NULL )";
    EXPECT_EQ(IsamExecuteSQLDirect(s, sql.c_str(), &cursor), ICE_SQL_ERROR) << sql;
    return LastErrorText();
  };
  // The doubled quote in the literal stands for one, so the message names O'Neil.
  AnsiString text = failsAsUnknown(stmt, "'O''Neil'");
  EXPECT_NE(text.find("NATIVEERROR = 5132; (not in the dictionary) O'Neil"), AnsiString::npos) << text;
  // parts.dbf lies in this folder, but the connection has no dictionary, so the name is just as
  // unknown.
  text = failsAsUnknown(other, "'parts'");
  EXPECT_NE(text.find("NATIVEERROR = 5132;"), AnsiString::npos) << text;
  // A call with too few arguments fails as an SQL error too, and the statement remains usable
  // after the failures before it.
  EXPECT_EQ(IsamExecuteSQLDirect(stmt, "EXECUTE PROCEDURE sp_ModifyTableProperty( 'parts' )", &cursor), ICE_SQL_ERROR);
  EXPECT_EQ(IsamDisconnect(folder), ICE_SUCCESS);
}

}  // namespace
}  // namespace qz
