/*
 * Pins down how an in-memory dataset stores, streams, finds and copies records, and which bytes
 * one record gives when it is dragged. Small helpers build opened datasets and turn text and
 * streams into byte vectors, so a test can compare a whole stream with bytes written out by hand.
 * Records leave through SaveToStream with a TBinaryStreamFormat and come back through
 * LoadFromStream, which adds them to the rows already there. The drag payload wraps the same
 * record stream and the structure text, so a change to either format shows in both groups of
 * tests. The tests share helpers but no dataset.
 */
#include "data/memtable/UmtMemTable.h"
#include "data/virtual/UVirtualDataset.h"
#include "platform/classes/Filers.h"
#include "platform/db/DBConsts.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "tests/support/FormStream.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz {
namespace {

using Bytes = std::vector<Byte>;

// Copies from the start of the memory whatever the stream's position is, so callers need not
// rewind; the copy outlives the stream.
Bytes BytesOf(TMemoryStream& stream) {
  const auto* p = static_cast<const Byte*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

// Lets a golden stream be written as readable text mixed with single byte values.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The view of a literal ends before its terminating zero, so zero bytes have to be given as
// numbers through Concat.
Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A virtual dataset of the given (name, type, size) definitions, open.
TOwned<TVirtualDataSet> MakeDataSet(std::initializer_list<std::tuple<const char*, TFieldType, int>> defs) {
  // The definitions have to be in place before Open, which makes the fields from them; their order
  // is also the order of the values in AppendRecord and in the streams.
  TOwned<TVirtualDataSet> ds(new TVirtualDataSet(nullptr));
  for (const auto& [name, type, size] : defs) ds->FieldDefs()->Add(name, type, size);
  ds->Open();
  return ds;
}

// Four rows that tests address by number, 1 to 4, so their order matters. Bonn and Meier occur
// both as names and as cities, rows 3 and 4 have no birth date, and only row 4 has the amount 0,
// which the Locate cases depend on.
TOwned<TVirtualDataSet> People() {
  auto ds = MakeDataSet({{"Name", ftString, 20}, {"City", ftString, 20}, {"Born", ftDate, 0}, {"Amount", ftFloat, 0}});
  ds->AppendRecord({Variant("Schulz"), Variant("Bonn"), Variant(EncodeDate(1970, 5, 1)), Variant(1.0)});
  ds->AppendRecord({Variant("Meier"), Variant("Köln"_a), Variant(EncodeDate(1980, 1, 2)), Variant(2.5)});
  ds->AppendRecord({Variant("Bonn"), Variant("Meier"), Null(), Variant(3.0)});
  ds->AppendRecord({Variant("Meier"), Variant("Bonn"), Null(), Variant(0.0)});
  return ds;
}

// Gives the record stream without the structure: whoever loads it needs a dataset with matching
// fields.
Bytes Saved(TVirtualDataSet* ds) {
  TMemoryStream stream;
  TBinaryStreamFormat format(nullptr);
  ds->SaveToStream(&stream, &format);
  return BytesOf(stream);
}

// Fixes the stream byte for byte, since a round trip alone would not notice a change made to
// writer and reader alike.
TEST(VirtualDataSet, RecordStreamGoldenBytes) {
  auto ds = MakeDataSet({{"N", ftInteger, 0}, {"S", ftString, 10}});
  ds->AppendRecord({Variant(5), Variant("ab")});
  EXPECT_EQ(Saved(ds.get()), Concat({Text("TPF0"), {1, 1, 2, 0, 8, 2, 5, 8, 6, 2, 'a', 'b', 0, 0}}));
  ds->AppendRecord({Null(), Null()});
  // The second record adds 1, 2, 0, 9, 9, 0 before the closing zero. A null field is the single
  // byte 9 with nothing after it, while a field with a value has 8 in front, as in 8, 2, 5 for the
  // number 5.
  EXPECT_EQ(Saved(ds.get()),
            Concat({Text("TPF0"), {1, 1, 2, 0, 8, 2, 5, 8, 6, 2, 'a', 'b', 0, 1, 2, 0, 9, 9, 0, 0}}));
}

// Covers the types whose values are easily damaged on the way: a number beyond 16 bits, a
// currency, a wide character, a memo with umlauts and times equal to zero.
TEST(VirtualDataSet, RecordStreamRoundTripKeepsEveryType) {
  auto makeAllTypes = [] {
    return MakeDataSet({{"I", ftInteger, 0},
                        {"B", ftBoolean, 0},
                        {"F", ftFloat, 0},
                        {"C", ftCurrency, 0},
                        {"D", ftDate, 0},
                        {"T", ftTime, 0},
                        {"W", ftWideString, 10},
                        {"M", ftMemo, 0},
                        {"S", ftString, 10}});
  };
  auto ds = makeAllTypes();
  // The values follow the field order, so the Null at the end belongs to S, the one field expected
  // to come back null.
  ds->AppendRecord({Variant(-70000), Variant(true), Variant(1.25), Variant(Currency(12.34)), Variant(TDateTime(0)),
                    Variant(TDateTime(0)), Variant(WideString(u"\u20ac x")), Variant("Grüße"_a), Null()});
  TMemoryStream stream;
  TBinaryStreamFormat format(nullptr);
  ds->SaveToStream(&stream, &format);
  auto copy = makeAllTypes();
  // Neither load is preceded by a rewind, yet both must deliver the record, so LoadFromStream has
  // to find the start of the stream by itself.
  EXPECT_EQ(copy->LoadFromStream(&stream, &format), 1);
  EXPECT_EQ(copy->LoadFromStream(&stream, &format), 1);  // added to the records already there
  EXPECT_EQ(copy->RecordCount(), 2);
  copy->First();
  EXPECT_EQ(copy->FieldByName("I")->AsInteger(), -70000);
  EXPECT_TRUE(copy->FieldByName("B")->AsBoolean());
  EXPECT_EQ(copy->FieldByName("F")->AsFloat(), 1.25);
  EXPECT_EQ(copy->FieldByName("C")->AsCurrency(), Currency(12.34));
  // Midnight of day 0 has a value: its null flag says so.
  EXPECT_FALSE(copy->FieldByName("D")->IsNull());
  EXPECT_FALSE(copy->FieldByName("T")->IsNull());
  EXPECT_EQ(copy->FieldByName("W")->AsVariant().AsWideString(), u"\u20ac x");
  EXPECT_EQ(copy->FieldByName("M")->AsString(), "Grüße"_a);
  EXPECT_TRUE(copy->FieldByName("S")->IsNull());
  // Loading must leave the controls enabled again, or bound controls would stop following the
  // dataset.
  EXPECT_FALSE(copy->ControlsDisabled());
}

// A stream of no bytes, without even a signature, counts as zero records and not as an error.
TEST(VirtualDataSet, EmptyStreamLoadsNothing) {
  auto ds = MakeDataSet({{"N", ftInteger, 0}});
  TMemoryStream stream;
  TBinaryStreamFormat format(nullptr);
  EXPECT_EQ(ds->LoadFromStream(&stream, &format), 0);
  EXPECT_EQ(ds->RecordCount(), 0);
  // A size as small as 10 is not taken over; the format reports 16384 instead.
  format.SetBufferSize(10);
  EXPECT_EQ(format.BufferSize(), 16384);
}

// A failed load must be undone completely: the broken record goes, the row from before stays, and
// the loading state and disabled controls are reset despite the exception.
TEST(VirtualDataSet, BadStreamsRaiseAndLeaveTheDataSetClean) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Bytes sig = Text("TPF0");
  // Each stream departs from a valid one in one respect. The first has a wrong signature before an
  // empty list, so nothing else can raise; the one with too few values closes the record after N;
  // the last has the text x where the integer N is expected.
  const Case cases[] = {
      {"wrong signature", Concat({Text("TPX0"), {1, 0}})},
      {"truncated", Concat({sig, {1, 1, 2, 0, 8, 2}})},
      {"unknown tag", Concat({sig, {1, 1, 2, 0, 8, 99, 0, 0}})},
      {"too few values", Concat({sig, {1, 1, 2, 0, 8, 2, 5, 0, 0}})},
      {"too many values", Concat({sig, {1, 1, 2, 0, 8, 2, 5, 8, 6, 1, 'x', 8, 2, 1, 0, 0}})},
      {"wrong type", Concat({sig, {1, 1, 2, 0, 8, 6, 1, 'x', 8, 6, 1, 'y', 0, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dataset for each case, so that what one failure leaves behind cannot influence the
    // next.
    auto ds = MakeDataSet({{"N", ftInteger, 0}, {"S", ftString, 10}});
    ds->AppendRecord({Variant(1), Variant("kept")});
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<Integer>(c.bytes.size()));
    TBinaryStreamFormat format(nullptr);
    EXPECT_THROW(ds->LoadFromStream(&stream, &format), Exception);
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_FALSE(ds->Loading());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("S")->AsString(), "kept");
  }
}

// Loads the same bytes twice, without and with a BeforePost handler, and demands identical stored
// records and the same error. Whichever way a load stores its records, the result must not depend
// on whether somebody listens.
TEST(VirtualDataSet, LoadingInPlaceStoresWhatAppendAndPostStore) {
  auto source = MakeDataSet({{"N", ftInteger, 0}, {"S", ftString, 10}, {"M", ftMemo, 0}, {"D", ftDate, 0}});
  source->AppendRecord({Variant(1), Variant("one"), Variant("memo 1"), Variant(EncodeDate(2024, 2, 29))});
  source->AppendRecord({Variant(2), Null(), Null(), Null()});
  source->AppendRecord({Variant(3), Variant("three"), Variant("memo 3"), Variant(TDateTime(0))});
  const Bytes whole = Saved(source.get());
  const Bytes cut(whole.begin(), whole.end() - 12);  // the third record breaks off
  // The defaulted comparison covers the raw record bytes, the blobs, the update status, the
  // creation mode and the error text, so a difference that field access would hide still fails.
  struct Loaded {
    std::vector<std::tuple<Bytes, std::vector<AnsiString>, int, int>> records;
    AnsiString error;
    bool operator==(const Loaded&) const = default;
  };
  for (const auto& [name, bytes, required] :
       {std::tuple{"whole", whole, false}, std::tuple{"cut", cut, false}, std::tuple{"required", whole, true}}) {
    SCOPED_TRACE(name);
    Loaded loaded[2];
    for (int oneByOne = 0; oneByOne < 2; ++oneByOne) {
      auto ds = MakeDataSet({{"N", ftInteger, 0}, {"S", ftString, 10}, {"M", ftMemo, 0}, {"D", ftDate, 0}});
      ds->AppendRecord({Variant(0), Variant("there"), Null(), Null()});
      // Set after the row "there" is stored and before the load, so the rule meets the loaded
      // records; the second of them has no S.
      ds->FieldByName("S")->SetRequired(required);
      if (oneByOne) ds->BeforePost = [](TDataSet*) {};  // a handler sees every record posted
      TMemoryStream stream;
      stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
      TBinaryStreamFormat format(nullptr);
      try {
        ds->LoadFromStream(&stream, &format);
      } catch (const Exception& e) {
        loaded[oneByOne].error = e.Message();
      }
      EXPECT_EQ(ds->State(), dsBrowse);
      // The current record is the one that was there before, also when the load raised halfway.
      EXPECT_EQ(ds->RecNo(), 1);
      for (int i = 0; i < ds->Provider()->GetRecordCount(); ++i) {
        // The provider counts records from 0, unlike RecNo, and reading through it leaves the
        // dataset's cursor alone.
        TRecordData* r = ds->Provider()->Record(i);
        loaded[oneByOne].records.emplace_back(r->Data(), r->Blobs(), r->UpdateStatus(), r->CreationMode());
      }
    }
    // The row already there counts too: whole gives 1 + 3 = 4, cut loses the broken third record
    // and gives 3, and required stops at the second record with its null S, giving 1 + 1 = 2.
    // Records completed before the error are kept.
    EXPECT_EQ(loaded[0].records.size(), std::string(name) == "whole" ? 4u : std::string(name) == "cut" ? 3u : 2u);
    EXPECT_TRUE(loaded[0] == loaded[1]);
    // The comparison above includes the error, but this check prints both messages when they
    // differ.
    EXPECT_EQ(loaded[0].error, loaded[1].error);
  }
}

// One line per field with name, type number and size, each in quotes, ended by CR and LF. The
// numbers come from the field type's ordinal values, so reordering that enumeration would change
// the text.
TEST(VirtualDataSet, StructureText) {
  auto ds = MakeDataSet({{"NAME", ftString, 30}, {"X", ftWideString, 10}, {"N", ftInteger, 0}});
  TMemoryStream stream;
  ds->SaveStructure(&stream);
  // The stream is handed back at its start, ready to be read without a rewind.
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(BytesOf(stream), Text("\"NAME\",\"1\",\"30\"\r\n\"X\",\"24\",\"10\"\r\n\"N\",\"3\",\"0\"\r\n"));
}

TEST(VirtualDataSet, EditingDeletingAndFieldRules) {
  auto ds = MakeDataSet({{"Name", ftString, 20}, {"N", ftInteger, 0}});
  ds->AppendRecord({Variant("a"), Variant(1)});
  ds->AppendRecord({Variant(""), Variant(2)});
  ds->AppendRecord({Variant("c"), Variant(3)});
  ds->SetRecNo(2);
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_TRUE(ds->FieldByName("Name")->IsNull());  // an empty text reads as null
  ds->Edit();
  ds->FieldByName("Name")->SetAsString("b");
  ds->Post();
  ds->First();
  // Inserts before the current first row. Name is left unset, so this row reads as "" + "0" in the
  // list below.
  ds->Insert();
  ds->FieldByName("N")->SetAsInteger(0);
  ds->Post();
  std::vector<AnsiString> seen;
  for (ds->First(); !ds->Eof(); ds->Next()) seen.push_back(ds->FieldByName("Name")->AsString() + ds->FieldByName("N")->AsString());
  EXPECT_EQ(seen, (std::vector<AnsiString>{"0", "a1", "b2", "c3"}));
  ds->Last();
  ds->Delete();
  EXPECT_EQ(ds->RecordCount(), 3);
  // Deleting the last row, c3, makes the row before it current, which is b2.
  EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 2);
  try {
    ds->FieldByName("N")->SetAsInteger(9);
    // Reached only when no exception came; FAIL then leaves the test.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), SNotEditing);
  }
  try {
    ds->SetRecordCount(5);
    FAIL();
  } catch (const Exception& e) {
    // The message is compared to the letter, here and in the form test below, so its spelling is
    // part of what is fixed.
    EXPECT_EQ(e.Message(), "TCustomPacketProvider can'not SetRecordCount");
  }
}

// A bookmark stands for a position in the list and not for a particular record, so it becomes
// invalid when the list gets shorter than that position.
TEST(VirtualDataSet, BookmarksAddressPositions) {
  auto ds = People();
  ds->SetRecNo(3);
  TBookmarkStr third = ds->Bookmark();
  ds->First();
  TBookmarkStr first = ds->Bookmark();
  // These pointers lead into the two bookmark strings, which must stay alive and unchanged while
  // the pointers are used.
  auto* a = reinterpret_cast<TBookmark>(first.data());
  auto* b = reinterpret_cast<TBookmark>(third.data());
  EXPECT_EQ(ds->CompareBookmarks(a, b), -1);
  EXPECT_EQ(ds->CompareBookmarks(b, a), 1);
  // A null bookmark sorts before a real one, and two nulls are equal.
  EXPECT_EQ(ds->CompareBookmarks(nullptr, b), -1);
  EXPECT_EQ(ds->CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_TRUE(ds->BookmarkValid(b));
  ds->SetBookmark(third);
  EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Bonn");
  ds->Last();
  ds->Delete();
  // Two deletions from the end leave 2 of 4 rows, so position 3 no longer exists; after a single
  // one it still would.
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(b));
  EXPECT_THROW(ds->Provider()->GotoBookmarkPos(b), EBookMarkOutOfList);
}

TEST(VirtualDataSet, BlobStreams) {
  auto ds = MakeDataSet({{"M", ftMemo, 0}, {"N", ftInteger, 0}});
  ds->Append();
  {
    TOwned<TStream> blob(ds->CreateBlobStream(ds->FieldByName("M"), bmWrite));
    blob->WriteBuffer("hello", 5);
    // Two back from the end of "hello" is offset 3: the three bytes written next replace "lo" and
    // extend the text by one, giving "helLO!".
    blob->Seek(Int64{-2}, soEnd);
    blob->WriteBuffer("LO!", 3);
  }
  ds->Post();
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "helLO!");
  {
    TOwned<TStream> blob(ds->CreateBlobStream(ds->FieldByName("M"), bmRead));
    char head[3] = {};
    EXPECT_EQ(blob->Read(head, 3), 3);
    EXPECT_EQ(AnsiString(head, 3), "hel");
    // A stream opened for reading reports 0 bytes written instead of raising.
    EXPECT_EQ(blob->Write("x", 1), 0);
  }
  // After Post the dataset is no longer being edited, so a stream for writing is refused.
  EXPECT_THROW(TOwned<TStream>(ds->CreateBlobStream(ds->FieldByName("M"), bmWrite)), EDatabaseError);
  // An integer field has no blob stream, not even for reading.
  EXPECT_THROW(TOwned<TStream>(ds->CreateBlobStream(ds->FieldByName("N"), bmRead)), EDatabaseError);
  ds->Edit();
  ds->FieldByName("M")->SetAsString("other");
  // Cancel has to bring back the memo's old text as well as the plain fields.
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "helLO!");
}

// The three strings together pass 90000 bytes, so C ends and N lies beyond what a 16-bit offset
// can reach; a wrapped offset would make the fields overwrite each other. C is filled to its full
// size to test the boundary with N.
TEST(VirtualDataSet, LongRecordsKeepTheirFieldsApart) {
  auto ds = MakeDataSet({{"A", ftString, 30000}, {"B", ftString, 30000}, {"C", ftString, 30000}, {"N", ftInteger, 0}});
  ds->AppendRecord({Variant(AnsiString(29000, 'a')), Variant("b"), Variant(AnsiString(30000, 'c')), Variant(7)});
  EXPECT_EQ(ds->FieldByName("A")->AsString(), AnsiString(29000, 'a'));
  EXPECT_EQ(ds->FieldByName("B")->AsString(), "b");
  EXPECT_EQ(ds->FieldByName("C")->AsString(), AnsiString(30000, 'c'));
  EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 7);
}

TEST(VirtualDataSet, ObjectFieldsKeepTheirChildrenInTheRecord) {
  TOwned<TVirtualDataSet> source(new TVirtualDataSet(nullptr));
  TFieldDefs* defs = source->FieldDefs();
  defs->Add("ID", ftInteger);
  TFieldDef* address = defs->Add("Address", ftADT);
  defs->Add("Note", ftString, 10);
  address->ChildDefs()->Add("Street", ftString, 10);
  address->ChildDefs()->Add("City", ftString, 10);
  source->Open();
  // ID 1 + 4, Address 1 + 0, Street and City 1 + 11 each, Note 1 + 11.
  EXPECT_EQ(source->DataSize(), 42);
  // The object field takes a place in the value list before its children; it gets an empty value,
  // as the data is in Street and City.
  source->AppendRecord({Variant(1), Variant(), Variant("Hauptstr."), Variant("Bonn"), Variant("n1")});
  source->AppendRecord({Variant(2), Variant(), Variant("Ring"), Variant("Trier"), Variant("n2")});
  source->First();
  EXPECT_EQ(source->FieldByName("City")->AsString(), "Bonn");
  EXPECT_EQ(source->FieldByName("Note")->AsString(), "n1");

  source->Next();
  TVirtualDataSet copy(nullptr);
  // The target has no definitions and was not opened: the copy must take over the structure,
  // nested children included, before the record.
  copy.CopyRecordFrom(source.get());
  auto* copied = dynamic_cast<TADTField*>(copy.FieldByName("Address"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->FieldCount(), 2);
  EXPECT_EQ(copied->Fields()->FieldByName("Street")->AsString(), "Ring");
  EXPECT_EQ(copy.FieldByName("City")->AsString(), "Trier");
  EXPECT_EQ(copy.FieldByName("Note")->AsString(), "n2");
  copy.Close();
}

// The field is attached by hand instead of coming from a definition; a type the dataset cannot
// store must stop Open with an error naming the field.
TEST(VirtualDataSet, UnknownFieldTypeFailsTheOpen) {
  TOwned<TVirtualDataSet> ds(new TVirtualDataSet(nullptr));
  auto* guid = new TGuidField(ds.get());
  guid->SetFieldName("G");
  guid->SetDataSet(ds.get());
  try {
    ds->Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), Format(SUnknownFieldType, {AnsiString("G")}));
  }
}

TEST(VirtualDataSet, LocateMatchesByType) {
  struct Case {
    const char* fields;
    Variant values;
    TLocateOptions options;
    int recNo;  // 0: not found
  };
  // With several values, the expected rows fit the rule that each value must occur in one of the
  // listed fields, in whichever order. "Meier,Bonn" passes over row 1, which has no Meier, and row
  // 2, which has no Bonn, and finds row 3, though its name is Bonn and its city Meier. Under "*" a
  // partial key also ignores case, as EIE shows.
  const Case cases[] = {
      {"*", Variant("Meier"), {}, 2},
      {"*", Variant("eie"), {loPartialKey}, 2},
      {"*", Variant("EIE"), {loPartialKey}, 2},
      {"Name;City", Variant("meier"), {}, 0},
      {"Name;City", Variant("meier"), {loCaseInsensitive}, 2},
      {"Name;City", Variant("Meier,Bonn"), {}, 3},
      {"Name;City", Variant("Bonn,Meier"), {}, 3},
      {"Name;City", Variant("\"Meier,Bonn"), {}, 0},  // unbalanced quote: one value "Meier,Bonn"
      {"City", Variant("\"K\xf6ln\""), {}, 2},
      {"Born", Variant(DateToStr(EncodeDate(1980, 1, 2))), {}, 2},
      {"Born", Variant("no date"), {}, 0},
      {"Amount", Variant("abc"), {}, 4},  // not a number: 0
      {"Amount", Variant("3"), {}, 3},
  };
  auto ds = People();
  int scrolls = 0;
  ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " " + VarToStr(c.values));
    // Starting on the last row shows that the search covers the rows before the current one; the
    // scroll this causes is then cleared from the count.
    ds->Last();
    scrolls = 0;
    bool found = ds->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.recNo != 0);
    // A failed search must leave row 4 current. The case that finds row 4 looks the same here, so
    // only the returned flag tells them apart.
    EXPECT_EQ(ds->RecNo(), c.recNo ? c.recNo : 4);
    EXPECT_EQ(scrolls, c.recNo ? 2 : 1);  // found: the change announced afterwards scrolls once more
  }
}

TEST(VirtualDataSet, FormKeepsTheFieldDefinitionsButNeverTheRecordCount) {
  // The reader creates components by class name, so the class has to be registered before the form
  // is read.
  RegisterClasses({TVirtualDataSet::StaticClass()});
  TStringStream stream;
  {
    TTestFormRoot form(nullptr);
    auto* ds = new TVirtualDataSet(&form);
    ds->SetName("Rows");
    ds->FieldDefs()->Add("Name", ftString, 20);
    ds->FieldDefs()->Add("N", ftInteger);
    ds->Open();
    ds->AppendRecord({Variant("a"), Variant(1)});
    WriteComponentToStream(&stream, &form);
  }
  EXPECT_TRUE(FormHoldsProperty(stream.DataString(), "FieldDefs"));
  EXPECT_FALSE(FormHoldsProperty(stream.DataString(), "RecordCount"));
  // Writing left the position at the end; reading has to begin at the start.
  stream.SetPosition(0);
  TTestFormRoot read(nullptr);
  ReadComponentFromStream(&stream, &read);
  auto* ds = dynamic_cast<TVirtualDataSet*>(read.FindComponent("Rows"));
  ASSERT_NE(ds, nullptr);
  // The dataset was open when the form was written and must open again while it is read.
  ASSERT_TRUE(ds->Active());
  EXPECT_EQ(ds->FieldByName("Name")->Size(), 20);
  EXPECT_EQ(ds->FieldByName("N")->DataType(), ftInteger);
  try {
    // Setting the count through the property system must raise just as the direct call does.
    SetPropValue(ds, "RecordCount", Variant(5));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TCustomPacketProvider can'not SetRecordCount");
  }
  // The row appended before writing is not part of the form; only the structure returns.
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(VirtualDataSet, CopyRecordFromTakesTheCurrentRecordOnly) {
  auto source = People();
  // A read-only field in the source must not keep its value out of the copy.
  source->FieldByName("City")->SetReadOnly(true);
  source->SetRecNo(3);
  TVirtualDataSet copy(nullptr);
  copy.CopyRecordFrom(source.get());
  EXPECT_EQ(copy.RecordCount(), 1);
  EXPECT_EQ(copy.FieldByName("Name")->AsString(), "Bonn");
  EXPECT_EQ(copy.FieldByName("City")->AsString(), "Meier");
  EXPECT_TRUE(copy.FieldByName("Born")->IsNull());
  EXPECT_EQ(copy.FieldByName("Amount")->AsFloat(), 3.0);
  copy.Close();
}

// The storage entry of the drag payload: name length, UTF-16 name, 64-bit size, data.
Bytes Entry(std::string_view name, const Bytes& data) {
  // The name length counts bytes, 14 for "Content", in four bytes with the lowest first. Only that
  // lowest byte is filled, so names must stay within 127 characters.
  Bytes e{static_cast<Byte>(name.size() * 2), 0, 0, 0};
  // Widens each character to two bytes with a zero high byte, which is right for plain ASCII names
  // only.
  for (char c : name) e.insert(e.end(), {static_cast<Byte>(c), 0});
  Int64 size = static_cast<Int64>(data.size());
  // Lowest byte first. For "Content" the data thus begins 4 + 14 + 8 = 26 bytes into the entry.
  for (int i = 0; i < 8; ++i) e.push_back(static_cast<Byte>(size >> (8 * i)));
  return Concat({e, data});
}

// The payload is labelled TVirtualDataset although the source is another kind of table, and it
// holds only the current record, here the second.
TEST(DragPayload, CurrentRecordOfAnInMemoryTableGolden) {
  TOwned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->FieldDefs()->Add("Id", ftInteger);
  table->FieldDefs()->Add("Name", ftString, 30);
  table->Open();
  table->AppendRecord({Variant(1), Variant("Huber")});
  table->AppendRecord({Variant(7), Variant("Meier")});
  table->First();
  table->Next();
  // The function gets no length, so the caller must provide a block as large as it assumes.
  // Starting from zeros makes every byte it writes visible.
  Bytes block(64177, 0);
  AnsiString tag;
  BuildDatasetDragPayload(table.get(), block.data(), tag);
  EXPECT_EQ(tag, "TVirtualDataset");
  Bytes content = Concat({Text("TPF0"), {1, 1, 2, 0, 8, 2, 7, 8, 6, 5}, Text("Meier"), {0, 0}});
  Bytes expected = Concat({Entry("Content", content), Entry("Struct", Text("\"Id\",\"3\",\"0\"\r\n\"Name\",\"1\",\"30\"\r\n"))});
  // The first 21 bytes stay untouched, the entries follow directly one after the other, and the
  // byte behind them is still zero.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 21), Bytes(21, 0));
  EXPECT_EQ(Bytes(block.begin() + 21, block.begin() + 21 + expected.size()), expected);
  EXPECT_EQ(block[21 + expected.size()], 0);
}

TEST(DragPayload, AnObjectFieldGivesItsTextAndItsChildrenFollow) {
  TOwned<TVirtualDataSet> source(new TVirtualDataSet(nullptr));
  source->FieldDefs()->Add("ID", ftInteger);
  TFieldDef* address = source->FieldDefs()->Add("Address", ftADT);
  address->ChildDefs()->Add("Street", ftString, 10);
  address->ChildDefs()->Add("City", ftString, 10);
  source->Open();
  source->AppendRecord({Variant(1), Variant(), Variant("Ring"), Variant("Bonn")});
  Bytes block(64177, 0);
  AnsiString tag;
  BuildDatasetDragPayload(source.get(), block.data(), tag);
  // Address contributes the five characters "(ADT)" as an ordinary text value, and Street and City
  // come after it as further values of the same record.
  Bytes content = Concat({Text("TPF0"), {1, 1, 2, 0, 8, 2, 1, 8, 6, 5}, Text("(ADT)"), {8, 6, 4}, Text("Ring"),
                          {8, 6, 4}, Text("Bonn"), {0, 0}});
  Bytes entry = Entry("Content", content);
  EXPECT_EQ(Bytes(block.begin() + 21, block.begin() + 21 + entry.size()), entry);

  // Read back, the object field's text does not convert; the record is not kept.
  TMemoryStream stream;
  stream.WriteBuffer(content.data(), static_cast<Integer>(content.size()));
  TBinaryStreamFormat format(nullptr);
  try {
    // Loading into the source itself gives matching fields, so the text in the object field is
    // what fails. The count of 1 afterwards shows that the half-read record was removed.
    source->LoadFromStream(&stream, &format);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), Format(SFieldAccessError, {AnsiString("Address"), AnsiString("String")}));
  }
  EXPECT_EQ(source->RecordCount(), 1);
  source->Close();
}

// The memo of 70000 characters exceeds the block of 64177 bytes. Nothing may be written then, not
// a truncated Content and not the short Struct entry either, so each byte is still zero.
TEST(DragPayload, EntriesThatDoNotFitAreLeftOut) {
  auto ds = MakeDataSet({{"M", ftMemo, 0}});
  ds->AppendRecord({Variant(AnsiString(70000, 'x'))});
  Bytes block(64177, 0);
  AnsiString tag;
  BuildDatasetDragPayload(ds.get(), block.data(), tag);
  EXPECT_EQ(std::count(block.begin(), block.end(), 0), static_cast<long>(block.size()));
}

}  // namespace
}  // namespace qz
