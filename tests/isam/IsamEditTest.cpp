// Writing through the ISAM datasets: editing, inserting, deleting, record locks, blobs and table creation.
#include "data/isam/IsamTable.h"
#include "platform/classes/Streams.h"
#include "platform/db/Fields.h"
#include "platform/ice/Ice.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qz {
namespace {

// A table component on DATA/NAME of the type; the file is created from the definitions when new.
std::unique_ptr<TIsamTable> Table(const ScratchFolder& data, const char* name, TIsamTableTypes type = ttIsamIDT,
                                  std::function<void(TIsamTable&)> define = {}) {
  // The component has no owner, so the unique_ptr alone frees it. The caller gets it back with its
  // names set and has to call Open itself.
  auto table = std::make_unique<TIsamTable>(nullptr);
  table->SetDatabaseName(data.Path());
  table->SetTableType(type);
  table->SetTableName(name);
  // Without define nothing is created and the component only points at DATA/NAME, which is how the
  // lock and blob tests get a second dataset on a file another table made. With it, the
  // definitions must be filled in before CreateTable builds the file from them.
  if (define) {
    define(*table);
    table->CreateTable();
  }
  return table;
}

// Reads the table type, so SetTableType has to come first, as it does in Table. Only IDT tables
// get an ftAutoInc ID, because CreateTable refuses that type on CDX tables.
void Parts(TIsamTable& t) {
  t.FieldDefs()->Add("ID", t.TableType() == ttIsamIDT ? ftAutoInc : ftInteger);
  t.FieldDefs()->Add("NAME", ftString, 10);
  t.FieldDefs()->Add("QTY", ftSmallint);
  t.FieldDefs()->Add("PRICE", ftFloat);
  t.FieldDefs()->Add("DAY", ftDate);
  t.FieldDefs()->Add("OK", ftBoolean);
  t.FieldDefs()->Add("NOTE", ftMemo);
}

// Returns 0 when the action raises nothing, and leaves message untouched in that case, so a caller
// that expects no error must pass in an empty string. Exceptions of other types pass through and
// fail the test.
UNSIGNED32 CodeOf(const std::function<void()>& action, AnsiString* message = nullptr) {
  try {
    action();
  } catch (const EISAMDatabaseError& e) {
    if (message) *message = e.Message();
    return e.ACEErrorCode;
  }
  return 0;
}

TEST(IsamEditTest, InsertEditDeleteOnBothFamilies) {
  // Each pass has a folder of its own, so the PARTS files of one table type never meet those of
  // the other.
  for (const TIsamTableTypes type : {ttIsamIDT, ttIsamCDX}) {
    SCOPED_TRACE(type);
    ScratchFolder data;
    auto t = Table(data, "PARTS", type, Parts);
    t->Open();
    EXPECT_TRUE(t->CanModify());
    for (const char* name : {"Screw", "Nut", "Bolt"}) {
      t->Append();
      t->FieldByName("NAME")->SetAsString(name);
      t->FieldByName("QTY")->SetAsInteger(3);
      t->FieldByName("PRICE")->SetAsFloat(2.5);
      t->FieldByName("DAY")->SetAsDateTime(EncodeDate(2024, 2, 29));
      t->FieldByName("OK")->SetAsBoolean(true);
      t->FieldByName("NOTE")->SetAsString(AnsiString("memo of ") + name);
      t->Post();
    }
    // The third append is still the current record, hence 3. On CDX tables ID is a plain integer
    // that the test leaves unset.
    if (type == ttIsamIDT) {
      EXPECT_EQ(t->FieldByName("ID")->AsInteger(), 3);  // numbered by the engine
    }
    t->First();
    t->Edit();
    EXPECT_EQ(t->FieldByName("NAME")->OldValue().AsString(), "Screw");
    t->FieldByName("NAME")->SetAsString("   ");  // blanks are stored as empty
    t->FieldByName("QTY")->SetAsInteger(-12);
    t->FieldByName("NOTE")->SetAsString("");
    t->Post();
    // No order is set, so the records follow each other as appended: from "Screw" this moves to
    // "Nut", and Delete removes that one.
    t->Next();
    t->Delete();
    EXPECT_EQ(t->FieldByName("NAME")->AsString(), "Bolt");  // on the next record
    t->Close();

    // Reopening makes the checks read what reached the file, not what is left in the record
    // buffer. Three records were appended and one deleted, which leaves two, and the fields the
    // edit did not touch must still hold their first values.
    t->Open();
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_TRUE(t->FieldByName("NAME")->IsNull());
    EXPECT_EQ(t->FieldByName("QTY")->AsInteger(), -12);
    EXPECT_DOUBLE_EQ(t->FieldByName("PRICE")->AsFloat(), 2.5);
    EXPECT_EQ(t->FieldByName("DAY")->AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_TRUE(t->FieldByName("OK")->AsBoolean());
    EXPECT_TRUE(t->FieldByName("NOTE")->IsNull());  // an empty blob holds no data
    t->Next();
    EXPECT_EQ(t->FieldByName("NOTE")->AsString(), "memo of Bolt");
    t->Edit();
    AnsiString message;  // a float is "Num,20,4" on CDX tables, a double on IDT tables
    // 1e30 has 31 digits before the point, more than a numeric of width 20 can hold. The refusal
    // comes from the assignment and not from Post, so the record is still being edited and Cancel
    // has to end that. On IDT tables the value fits, the code is 0 and message stays empty.
    const UNSIGNED32 code = CodeOf([&] { t->FieldByName("PRICE")->SetAsFloat(1e30); }, &message);
    EXPECT_EQ(code, type == ttIsamCDX ? ISAM_CLASS_ERROR : 0);
    EXPECT_EQ(message, type == ttIsamCDX ? "Numeric out of range." : "");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("QTY")->AsInteger(), 3);
  }
}

TEST(IsamEditTest, OemTablesConvertTextsBothWays) {
  ScratchFolder data;
  auto t = Table(data, "OEM", ttIsamCDX, [](TIsamTable& t) {
    t.IsamTableOptions().SetIsamCharType(OEM);
    t.FieldDefs()->Add("NAME", ftString, 8);
    t.FieldDefs()->Add("CITY", ftString, 8);
  });
  t->IsamTableOptions().SetIsamCharType(OEM);
  t->Open();
  // The escapes are the single bytes for u and o with umlaut in the Windows code page, FC and F6.
  // The same letters are 81 and 94 in the file.
  t->AppendRecord({Variant("M\xFCller"), Variant("K\xF6ln")});
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("NAME")->AsString(), "M\xFCller");
  EXPECT_EQ(t->FieldByName("CITY")->AsString(), "K\xF6ln");
  char raw[16];
  UNSIGNED32 length = sizeof raw;
  ASSERT_EQ(IsamGetRecord(t->CursorHandle(), raw, &length), ICE_SUCCESS);
  // The two fields of 8 characters fill all 16 bytes and leave no terminator, so the length is
  // given to the string. "Müller" is followed by two blanks and "Köln" by four.
  EXPECT_EQ(std::string(raw, 16), "M\x81ller  K\x94ln    ");  // the file holds code page 850
}

TEST(IsamEditTest, PessimisticAndOptimisticLocks) {
  ScratchFolder data;
  auto a = Table(data, "PARTS", ttIsamIDT, Parts);
  a->Open();
  // The empty Variant takes the place of ID, which the engine numbers, so that "Screw" lands in
  // NAME.
  a->AppendRecord({Variant(), Variant("Screw")});
  auto b = Table(data, "PARTS");
  b->Open();

  a->Edit();  // pessimistic: the record is locked until post or cancel
  // The conflict shows when b tries to start editing, not when it posts. Once a cancels, the same
  // call goes through.
  EXPECT_EQ(CodeOf([&] { b->Edit(); }), ICE_LOCK_CONFLICT);
  a->Cancel();
  b->Edit();
  b->Post();

  // The mode is changed while each table is closed. Both Edit calls then succeed on the same
  // record, since neither locks it, and both datasets start from "Screw".
  for (TIsamTable* t : {a.get(), b.get()}) {
    t->Close();
    t->IsamTableOptions().IsamRecordLockingMode = lmOptimistic;
    t->Open();
    t->Edit();
  }
  a->FieldByName("NAME")->SetAsString("Nut");
  a->Post();
  b->FieldByName("NAME")->SetAsString("Bolt");
  AnsiString message;
  // a has posted "Nut" since b began to edit, so b's copy is out of date and its post is refused
  // instead of overwriting the change.
  EXPECT_EQ(CodeOf([&] { b->Post(); }, &message), ISAM_RECORD_CHANGED);
  EXPECT_EQ(message, "Record was changed by another user.");
  b->Cancel();
  // Starts at 1 so that the check below passes only if the call really wrote a 0.
  UNSIGNED16 locked = 1;
  ASSERT_EQ(IsamIsRecordLocked(a->CursorHandle(), 1, &locked), ICE_SUCCESS);
  EXPECT_FALSE(locked);
  // The lock is taken through a's handle, so it would fail if b still held record 1 after its
  // refused post.
  ASSERT_EQ(IsamLockRecord(a->CursorHandle(), 1), ICE_SUCCESS);  // b left it unlocked
  EXPECT_EQ(b->FieldByName("NAME")->AsString(), "Nut");
}

TEST(IsamEditTest, RefusedPostsAppendOnceAndReadOnlyTables) {
  ScratchFolder data;
  auto t = Table(data, "PARTS", ttIsamIDT, [](TIsamTable& t) {
    Parts(t);
    t.IndexDefs()->Add("BYNAME", "NAME", {ixUnique});
  });
  t->Open();
  t->AppendRecord({Variant(), Variant("Screw")});
  t->Append();
  t->FieldByName("NAME")->SetAsString("Screw");
  EXPECT_EQ(CodeOf([&] { t->Post(); }), ICE_DUPLICATE_KEY);  // refused after the append
  // The refused record is still being inserted, so its value can be corrected and posted again.
  // The second Post must write to the record the first one already appended: the count is 2, where
  // another append would make it 3.
  t->FieldByName("NAME")->SetAsString("Nut");
  t->Post();
  EXPECT_EQ(t->RecordCount(), 2);
  t->Close();

  t->SetReadOnly(true);
  t->Open();
  EXPECT_FALSE(t->CanModify());
  t->Close();
}

TEST(IsamEditTest, BlobStreams) {
  ScratchFolder data;
  auto t = Table(data, "PARTS", ttIsamIDT, Parts);
  t->Open();
  t->AppendRecord({Variant(), Variant("Screw")});
  TField* note = t->FieldByName("NOTE");
  // The table is not being edited in these cases. In the first two, CreateBlobStream itself raises
  // and delete is never reached. In the third the stream opens and only the write raises, so a
  // unique_ptr frees it on the way out.
  struct {
    std::function<void()> open;
    const char* message;
  } refused[] = {
      {[&] { delete t->CreateBlobStream(note, bmWrite); }, "Table must be in Edit or Insert state to open blob stream in Write Mode."},
      {[&] { delete t->CreateBlobStream(t->FieldByName("NAME"), bmRead); }, "Invalid blob open on non-blob field."},
      {[&] {
         std::unique_ptr<TStream> s(t->CreateBlobStream(note, bmRead));
         s->WriteBuffer("x", 1);
       },
       "Error modifying read only blob."},
  };
  for (const auto& r : refused) {
    AnsiString message;
    EXPECT_EQ(CodeOf(r.open, &message), ISAM_CLASS_ERROR) << r.message;
    EXPECT_EQ(message, r.message);
  }
  t->Edit();
  {
    // The inner block ends the stream before the field is checked and posted. The 10 bytes are
    // "two", CR, LF and "lines".
    std::unique_ptr<TStream> s(t->CreateBlobStream(note, bmReadWrite));
    s->WriteBuffer("two\r\nlines", 10);
  }
  EXPECT_TRUE(static_cast<TBlobField*>(note)->Modified());
  EXPECT_EQ(note->AsString(), "two\r\nlines");
  t->Post();
  t->Close();
  t->Open();
  EXPECT_EQ(t->FieldByName("NOTE")->AsString(), "two\r\nlines");
  auto other = Table(data, "PARTS");
  other->Open();
  // The engine call goes past both datasets. other was opened earlier and still stands on the
  // record, and asks for the memo only after the record is gone.
  ASSERT_EQ(IsamDeleteRecord(t->CursorHandle()), ICE_SUCCESS);  // gone behind the other dataset's back
  EXPECT_EQ(other->FieldByName("NOTE")->AsString(), "");         // reads as empty
}

TEST(IsamEditTest, DefaultsFromDefaultExpressions) {
  ScratchFolder data;
  auto t = Table(data, "PARTS", ttIsamIDT, [](TIsamTable& t) {
    Parts(t);
    t.FieldDefs()->Add("S", ftSmallint);
  });
  t->Open();
  // A text default needs its quotes: 'abc' gives abc, while the bare word gives no default and
  // raises no error.
  struct {
    const char* field;
    const char* expression;
    const char* value;  // empty: none
  } cases[] = {{"NAME", "'abc'", "abc"}, {"NAME", "abc", ""}, {"OK", ".T.", "True"}, {"QTY", "7", "7"}, {"S", "-32767", "-32767"}};
  for (const auto& c : cases) {
    TField* field = t->FieldByName(c.field);
    field->SetDefaultExpression(c.expression);
    t->Append();
    EXPECT_EQ(field->AsString(), c.value) << c.expression;
    t->Cancel();
    // Cleared so that the expression of one case is not applied again when a later case appends.
    field->SetDefaultExpression("");
  }
  t->FieldByName("S")->SetDefaultExpression("40000");
  AnsiString message;
  // 40000 is above 32767, the largest smallint, so Append raises. The message names the field and
  // repeats the refused text.
  CodeOf([&] { t->Append(); }, &message);
  EXPECT_EQ(message, "Error setting default field value. (S)\r\nNumeric out of range:40000");
}

TEST(IsamEditTest, CreateTableFieldTextsAndPrimaryKeys) {
  ScratchFolder data;
  struct {
    TIsamTableTypes type;
    TFieldType field;
    const char* refusal;  // empty: created
  } cases[] = {
      {ttIsamNTX, ftTime, "ftTime is not a supported field type."},
      {ttIsamCDX, ftCurrency, "ftCurrency is not a supported field type."},
      {ttIsamCDX, ftAutoInc, "ftAutoInc is not a supported field type."},
      {ttIsamIDT, ftUnknown, "ftUnknown is not a supported field type."},
      {ttIsamIDT, ftDateTime, ""},
      {ttIsamCDX, ftInteger, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // All cases share one folder, so each gets its own name, T1 to T6. Otherwise Exists could find
    // the file of an earlier case.
    const AnsiString name = "T" + IntToStr(++n);
    AnsiString message;
    auto t = std::make_unique<TIsamTable>(nullptr);
    t->SetDatabaseName(data.Path());
    t->SetTableType(c.type);
    t->SetTableName(name);
    t->FieldDefs()->Add("F", c.field);
    CodeOf([&] { t->CreateTable(); }, &message);
    EXPECT_EQ(message, c.refusal) << name;
    EXPECT_EQ(t->Exists(), *c.refusal == '\0') << name;  // nothing created before the refusal
  }

  ICEHANDLE dd = 0;
  ASSERT_EQ(IsamDDCreate((data / "MAIN.ADD").c_str(), &dd), ICE_SUCCESS);
  ASSERT_EQ(IsamDDAddTable(dd, "KNOWN", "KNOWN.idt", ICE_IDT), ICE_SUCCESS);
  // The dictionary is let go here before the connection component opens it. It lists KNOWN
  // already, though no KNOWN.idt has been created in this folder yet.
  ASSERT_EQ(IsamDisconnect(dd), ICE_SUCCESS);
  TIsamConnection connection(nullptr);
  connection.SetConnectPath(data / "MAIN.ADD");
  connection.LoginPrompt = false;
  for (const char* name : {"KNOWN", "UNKNOWN"}) {  // UNKNOWN: 5132 from the procedure is no error
    // Nothing connects explicitly in this test: creating the tables has to bring up the connection
    // whose handle is used below.
    TIsamTable t(nullptr);
    t.SetIsamConnection(&connection);
    t.SetTableName(name);
    t.FieldDefs()->Add("ID", ftInteger);
    t.IndexDefs()->Add("PK", "ID", {ixPrimary});
    t.CreateTable();
  }
  char value[32] = {};
  UNSIGNED16 length = sizeof value;
  ASSERT_EQ(IsamDDGetTableProperty(connection.ConnectionHandle(), "KNOWN", ICE_DD_TABLE_PRIMARY_KEY, value, &length), ICE_SUCCESS);
  EXPECT_STREQ(value, "PK");
  TIsamTable known(nullptr);
  known.SetIsamConnection(&connection);
  known.SetTableName("KNOWN");
  known.Open();
  known.AppendRecord({Variant(1)});
  EXPECT_EQ(CodeOf([&] { known.AppendRecord({Variant(1)}); }), ICE_DUPLICATE_KEY);  // the primary key became unique
}

}  // namespace
}  // namespace qz
