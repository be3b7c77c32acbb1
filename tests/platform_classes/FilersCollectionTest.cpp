/*
 * Checks how collections are written to a stream and read back, down to the exact bytes. Three
 * item classes publish an integer with identifiers, a component reference and a string list, and
 * the first also defines a property by hand. A test fills a collection, writes it, rewinds the
 * stream and reads into a second collection. Damaged or unknown input has to raise a read error.
 */
#include "platform/classes/Filers.h"
#include "platform/classes/StringLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// Returning false means the value has no identifier and is written as a number: 7 becomes "seven",
// 300 stays 300.
bool NumberToIdent(Integer v, AnsiString& ident) {
  if (v != 7) return false;
  ident = "seven";
  return true;
}
// Returning false for an unknown identifier makes the read fail, as "six" shows below.
bool IdentToNumber(std::string_view ident, Integer& v) {
  if (ident != "seven") return false;
  v = 7;
  return true;
}

class TTestItem : public TCollectionItem {
  QZ_CLASS(TTestItem, TCollectionItem)

 public:
  explicit TTestItem(TCollection* c) : TCollectionItem(c) {}
  Integer Number = 0;
  AnsiString Hidden;
  static void Publish(TPublisher<TTestItem>& p) {
    p.Integer("Number", &TTestItem::Number, &TTestItem::Number).Default(0).Idents(&NumberToIdent, &IdentToNumber);
  }
  void DefineProperties(TFiler* filer) override {
    // The last argument decides whether the property is written, so an item with an empty text
    // leaves no entry.
    filer->DefineProperty(
        "Hidden", [this](TReader* r) { Hidden = r->ReadString(); },
        [this](TWriter* w) { w->WriteString(Hidden); }, !Hidden.empty());
  }
};

TEST(FilersCollection, ItemsIdentifiersAndDefinedProperties) {
  TCollection c(TTestItem::StaticClass());
  static_cast<TTestItem*>(c.Add())->Number = 7;
  auto* second = static_cast<TTestItem*>(c.Add());
  second->Number = 300;
  second->Hidden = "x";
  TStringStream st;
  WriteCollectionToStream(&st, &c);
  // The length of 40 is given because the data contains zero bytes. 0E opens the collection and 01
  // each item. 07 marks an identifier, and 03 a two-byte number with the low byte first: 2C 01 is
  // 0x012C = 300. A 00 closes each item and the last one the collection.
  EXPECT_EQ(st.DataString(), std::string("\x0E"
                                         "\x01\x06Number\x07\x05seven\x00"
                                         "\x01\x06Number\x03\x2C\x01\x06Hidden\x06\x01x\x00"
                                         "\x00",
                                         40));
  st.SetPosition(0);
  TCollection back(TTestItem::StaticClass());
  // Reading replaces what is there: the count afterwards is 2, not 3.
  back.Add();
  ReadCollectionFromStream(&st, &back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(back.Items(0))->Number, 7);
  EXPECT_EQ(static_cast<TTestItem*>(back.Items(1))->Hidden, "x");
  TStringStream unknownIdent(std::string("\x0E\x01\x06Number\x07\x03six\x00\x00", 16));
  EXPECT_THROW(ReadCollectionFromStream(&unknownIdent, &back), EReadError);
  TStringStream unknownDefined(std::string("\x0E\x01\x04Nope\x06\x01x\x00\x00", 12));
  EXPECT_THROW(ReadCollectionFromStream(&unknownDefined, &back), EReadError);
  // The length byte promises six characters, but the data ends after four.
  TStringStream cut(std::string("\x0E\x01\x06Numb", 7));
  EXPECT_THROW(ReadCollectionFromStream(&cut, &back), EReadError);
}

class TRefItem : public TCollectionItem {
  QZ_CLASS(TRefItem, TCollectionItem)

 public:
  explicit TRefItem(TCollection* c) : TCollectionItem(c) {}
  TComponent* Ref = nullptr;
  Integer Number = 0;
  static void Publish(TPublisher<TRefItem>& p) {
    p.Object("Ref", &TRefItem::Ref, &TRefItem::Ref);
    p.Integer("Number", &TRefItem::Number, &TRefItem::Number).Default(0);
  }
};

TEST(FilersCollection, AReferenceWithoutRootGoesToTheHandler) {
  // Locals are destroyed in reverse order, so target leaves its owner before the owner would free
  // it.
  TComponent owner(nullptr), target(&owner);
  owner.SetName("Form");
  target.SetName("Images");
  TCollection c(TRefItem::StaticClass());
  auto* item = static_cast<TRefItem*>(c.Add());
  item->Ref = &target;
  item->Number = 5;
  TStringStream st;
  WriteCollectionToStream(&st, &c);
  TCollection back(TRefItem::StaticClass());
  st.SetPosition(0);
  EXPECT_THROW(ReadCollectionFromStream(&st, &back), EReadError);  // no root, no handler
  std::vector<AnsiString> names;
  // The failed read has moved the position, so the stream is rewound before the second attempt.
  st.SetPosition(0);
  ReadCollectionFromStream(&st, &back, [&](const AnsiString& name) { names.push_back(name); });
  EXPECT_EQ(names, std::vector<AnsiString>{"Form.Images"});
  ASSERT_EQ(back.Count(), 1);
  // With no root to search, the name goes to the handler and the reference stays null.
  EXPECT_EQ(static_cast<TRefItem*>(back.Items(0))->Ref, nullptr);
  EXPECT_EQ(static_cast<TRefItem*>(back.Items(0))->Number, 5);  // the rest is read
}

class TLinesItem : public TCollectionItem {
  QZ_CLASS(TLinesItem, TCollectionItem)

 public:
  explicit TLinesItem(TCollection* c) : TCollectionItem(c) {}
  TStringList Lines;
  static void Publish(TPublisher<TLinesItem>& p) {
    // A getter without a setter: the reader fills the list the item already has instead of
    // replacing it.
    p.Object("Lines", [](TLinesItem* i) { return &i->Lines; });
  }
};

TEST(FilersCollection, StringListsAsStrings) {
  TCollection c(TLinesItem::StaticClass());
  c.Add();
  auto* filled = static_cast<TLinesItem*>(c.Add());
  filled->Lines.Add("a");
  filled->Lines.Add("");
  TStringStream st;
  WriteCollectionToStream(&st, &c);
  // The first item's empty list writes nothing, leaving 01 00. In the second, 0D is the length of
  // "Lines.Strings" and the strings stand in a list of their own, the empty one as 06 00. The
  // literal is split before "a" because a hex escape would take that letter as another digit.
  EXPECT_EQ(st.DataString(), std::string("\x0E"
                                         "\x01\x00"
                                         "\x01\x0DLines.Strings\x01\x06\x01" "a\x06\x00\x00\x00"
                                         "\x00",
                                         27));
  st.SetPosition(0);
  TCollection back(TLinesItem::StaticClass());
  ReadCollectionFromStream(&st, &back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(static_cast<TLinesItem*>(back.Items(0))->Lines.Count(), 0);
  // Each string ends with a line break, so the empty second one shows as a second break.
  EXPECT_EQ(static_cast<TLinesItem*>(back.Items(1))->Lines.Text(), "a\r\n\r\n");
}

}  // namespace
}  // namespace qz
