// Errors raised from engine results, aliases of "isam.ini", and the ";"-list utilities.
#include "data/isam/IsamErrors.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/Files.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/isam/IsamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qz {
namespace {

// Answers with fixed texts, so a test can tell which part of the exception comes from where: its
// own name and its owner's from the component, the database and table from the error source.
class NamedDataSet : public TComponent, public TIsamErrorSource {
 public:
  using TComponent::TComponent;
  AnsiString ErrorDatabaseName() const override { return "DATA"; }
  AnsiString ErrorDatabasePath() const override { return "/srv/data"; }
  AnsiString ErrorTableName() const override { return "PARTLIST"; }
};

TEST(IsamErrorsTest, FailedEngineCallRaisesWithTheDataSetsContext) {
  TComponent owner(nullptr);
  owner.SetName("Form1");
  // Freed by owner, so the test must not delete it.
  auto* dataSet = new NamedDataSet(&owner);
  dataSet->SetName("Table1");
  ICEHANDLE table = 0;
  // The folder does not exist, so this is a real engine failure, and the engine's own text for it
  // ends up in the message.
  const UNSIGNED32 result = IsamOpenTable(0, "/nonexistent/folder/T", nullptr, ICE_IDT, 1, 1, 1, 0, &table);
  try {
    CheckAceResult(dataSet, result);
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, ICE_FILE_NOT_FOUND);
    // rfind with position 0 tests for a prefix: the dataset's name goes in front of the engine's
    // text.
    EXPECT_EQ(e.Message().rfind("Table1: Error 5004:", 0), 0u) << e.Message();
    EXPECT_EQ(e.OwnerName, "Form1");
    EXPECT_EQ(e.DatabasePath, "/srv/data");
    EXPECT_EQ(e.TableName, "PARTLIST");
    EXPECT_EQ(e.SQLErrorCode, 0u);
  }
  EXPECT_NO_THROW(CheckAceResult(dataSet, ICE_SUCCESS));
}

TEST(IsamErrorsTest, NativeSqlCodeAndColumnNameComeFromTheMessage) {
  // The native code is read only when the error code is 7200, in any letter case and with or
  // without the closing semicolon; a value that is no number gives 0. The column name is read only
  // for 5148, so the same text under 5021 gives none.
  struct {
    const char* text;
    UNSIGNED32 code;
    UNSIGNED32 native;
    const char* column;
  } cases[] = {
      {"Error 7200:  AQE Error: State = HY000;   NativeError = 5132; table unknown", 7200, 5132, ""},
      {"error 7200: nativeerror = 77", 7200, 77, ""},
      {"Error 7200: NativeError = q1;", 7200, 0, ""},
      {"Error 5132: NativeError = 5132;", 5132, 0, ""},
      {"Error 5148: value of column \"PRICE\" is out of range", 5148, 0, "PRICE"},
      {"Error 5021: value of column \"PRICE\" is out of range", 5021, 0, ""},
  };
  TComponent dataSet(nullptr);
  for (const auto& c : cases) {
    const EISAMDatabaseError e(&dataSet, c.text, c.code);
    EXPECT_EQ(e.SQLErrorCode, c.native) << c.text;
    EXPECT_EQ(e.ColumnName, c.column) << c.text;
    EXPECT_EQ(e.Message(), c.text);
  }
}

// A dataset whose context gathering meets an engine failure of its own.
class FailingContext : public NamedDataSet {
 public:
  using NamedDataSet::NamedDataSet;
  AnsiString ErrorTableName() const override {
    // No such handle was ever opened, so the call fails and CheckAceResult is entered again while
    // the outer one is still collecting its context. The inner failure must neither escape nor
    // replace 5022.
    CheckAceResult(nullptr, IsamGotoTop(0xFFFFFFF0));  // ignored while the first error is raised
    return "T";
  }
};

TEST(IsamErrorsTest, ErrorsMetWhileRaisingAreIgnored) {
  FailingContext dataSet(nullptr);
  IsamSetLastError(5022, "first");
  try {
    CheckAceResult(&dataSet, 5022);
    FAIL();
  } catch (const EISAMDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, 5022u);
    EXPECT_EQ(e.TableName, "T");
  }
  IsamSetLastError(5054, "Update permission not granted on this table.");
  // Had the flag stayed set after the first raise, this error would be swallowed and nothing
  // thrown.
  EXPECT_THROW(CheckAceResult(nullptr, 5054), EISAMDatabaseError);  // the flag was cleared
  IsamSetLastError(5024, "Not connected.");
  // IsamError builds the exception without throwing it. With no dataset given, the text has no
  // name in front.
  EXPECT_EQ(IsamError(5024).Message(), "Not connected.");
}

TEST(IsamErrorsTest, AliasesComeFromIsamIniInTheWindowsFolder) {
  WindowsFolderOverride windows;
  const ScratchFolder& dir = windows.Folder();
  ScratchFolder::Write(dir / "isam.ini",
                       "[Databases]\nPLAIN=/data/plain\nNTX=/data/ntx;n\nCDX=/data/cdx;C\nODD=/data/odd;X\nEMPTY=\n");
  // The letter after the semicolon picks the table type in either case: n gives NTX, C gives CDX.
  // No letter or an unknown one such as X gives IDT. Aliases match in any letter case, and an
  // empty path counts as not found.
  struct {
    const char* alias;
    bool found;
    const char* path;
    TIsamTableTypes type;
  } cases[] = {
      {"PLAIN", true, "/data/plain", ttIsamIDT}, {"ntx", true, "/data/ntx", ttIsamNTX},
      {"CDX", true, "/data/cdx", ttIsamCDX},     {"ODD", true, "/data/odd", ttIsamIDT},
      {"EMPTY", false, "", ttIsamIDT},           {"MISSING", false, "", ttIsamIDT},
  };
  for (const auto& c : cases) {
    AnsiString path;
    // Starts as a value no case expects, so a match shows that the lookup sets the type even when
    // it finds nothing.
    TIsamTableTypes type = ttIsamDefault;
    EXPECT_EQ(ResolveDatabaseAlias(c.alias, path, type), c.found) << c.alias;
    EXPECT_EQ(path, c.path) << c.alias;
    EXPECT_EQ(type, c.type) << c.alias;
  }
  ScratchFolder::Write(dir / "isam.ini", "[Databases]\nPLAIN=/data/other\n");
  AnsiString path;
  TIsamTableTypes type;
  EXPECT_TRUE(ResolveDatabaseAlias("PLAIN", path, type));
  EXPECT_EQ(path, "/data/other");  // read anew at every lookup
}

TEST(IsamErrorsTest, ListUtilities) {
  EXPECT_TRUE(IsPathName("a\\b"));
  EXPECT_TRUE(IsPathName("a/b"));
  EXPECT_FALSE(IsPathName("ALIAS"));
  // Positions count from 1. Position 0, one past the end and an empty list all give an empty text.
  EXPECT_EQ(ListItemAt(2, std::string_view("A;B")), "B");
  EXPECT_EQ(ListItemAt(3, std::string_view("A;B")), "");
  EXPECT_EQ(ListItemAt(0, std::string_view("A;B")), "");
  EXPECT_EQ(ListItemAt(1, std::string_view("")), "");
  // The item is taken from a character array here, which must come out uncut.
  const char buffer[] = "X;Y;Z";
  EXPECT_EQ(ListItemAt(3, buffer), "Z");
  EXPECT_STREQ(buffer, "X;Y;Z");
  // Whole items are compared without regard to letter case: "b" is not found in "BC" but matches
  // the third item. 0 means not found.
  EXPECT_EQ(ListPosition("b", "A;BC;B"), 3);
  EXPECT_EQ(ListPosition("q", "A;BC;B"), 0);
  EXPECT_EQ(ListPosition("a", ""), 0);
}

TEST(IsamErrorsTest, CaseInsensitiveKeyUppersFixedTextFields) {
  ScratchFolder dir;
  ICEHANDLE table = 0;
  ASSERT_EQ(IsamCreateTable71(0, (dir / "K").c_str(), nullptr, ICE_IDT, 1, 1, 1, 0,
                              "NAME,Char,10;COUNT,Integer;CODE,Char,4", 0, &table),
            ICE_SUCCESS);
  // Only the character fields are wrapped in UPPER; the integer stays as it is, and so does the
  // order of the fields. An unknown name raises instead of being passed on.
  EXPECT_EQ(CaseInsensitiveKey(table, "NAME;COUNT;CODE"), "UPPER(NAME);COUNT;UPPER(CODE)");
  EXPECT_THROW(CaseInsensitiveKey(table, "NAME;NOPE"), EISAMDatabaseError);
  EXPECT_EQ(IsamCloseTable(table), ICE_SUCCESS);
}

}  // namespace
}  // namespace qz
