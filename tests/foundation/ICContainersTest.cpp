/*
 * Runs list, tree and vector containers through one common interface, first with plain int items
 * and then with items of a string and a pointer. The containers know nothing about their items: a
 * handler supplies the functions that initialise, finalise, copy, read and write them, and the int
 * handler logs its calls so that tests can check their number and order. Streams are compared byte
 * by byte, and damaged ones must raise. The last tests store a vector as a component property and
 * release records through a base object that keeps them in such a vector.
 */
#include "foundation/ICAnsiStringPointerVector.h"
#include "foundation/ICContainers.h"
#include "foundation/UBaseObject.h"

#include "platform/classes/Filers.h"
#include "platform/rtl/Cp1252.h"
#include "tests/support/FormStream.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using Bytes = std::vector<Byte>;

// Items of 4 bytes holding an int; the handler logs init and finalize.
std::vector<int> finalized;
// Counts the InitItem calls, while finalized keeps the values in the order they were dropped. Both
// live outside the fixture so that the handler functions can reach them without captures, and
// SetUp resets them for each test.
int initialized = 0;

// The containers take the address of handler. Those in a test body are destroyed before the
// fixture, so the handler is still there when they finalise their last items.
class IntItems : public ::testing::Test {
 protected:
  void SetUp() override {
    finalized.clear();
    initialized = 0;
    handler.ItemSize = sizeof(int);
    // A new item starts as -1, a value that shows when a test has not filled it.
    handler.InitItem = [](void* item) {
      *static_cast<int*>(item) = -1;
      ++initialized;
    };
    handler.FinalizeItem = [](void* item) { finalized.push_back(*static_cast<int*>(item)); };
    handler.CopyItem = [](const void* s, void* d) { *static_cast<int*>(d) = *static_cast<const int*>(s); };
    handler.ReadItem = [](TICContainer*, TICBinaryReader& r, void* item, void*) {
      *static_cast<int*>(item) = r.ReadInteger();
    };
    handler.WriteItem = [](TICContainer*, TICBinaryWriter& w, const void* item, void*) {
      w.WriteInteger(*static_cast<const int*>(item));
    };
  }

  // Returns a reference, so the same helper reads an item and assigns to it.
  static int& At(void* item) { return *static_cast<int*>(item); }
  static std::vector<int> Forward(TICLinearContainer& c) {
    std::vector<int> v;
    // The callback captures nothing; the result vector reaches it through the data pointer.
    c.ForEach([](void* data, void* item) { static_cast<std::vector<int>*>(data)->push_back(At(item)); }, &v);
    return v;
  }
  static std::vector<int> Backward(TICLinearContainer& c) {
    std::vector<int> v;
    // Last gives null for an empty container and BackwardStep gives null before the first item, so
    // one condition covers both ends.
    for (void* item = c.Last(); item; item = c.BackwardStep(item)) v.push_back(At(item));
    return v;
  }
  // A tree 1 (2 (3, 4), 5), 6.
  void BuildTree(TICTree& t) {
    // a and b are used again after further inserts, which relies on tree items keeping their
    // address. Vector items do not, because the block can move.
    void* a = t.InsertLast();
    At(a) = 1;
    void* b = t.AddChild(a);
    At(b) = 2;
    At(t.AddChild(b)) = 3;
    At(t.AddChild(b)) = 4;
    At(t.AddChild(a)) = 5;
    At(t.InsertLast()) = 6;
  }

  TICItemHandler handler;
};

TEST_F(IntItems, EmptyContainersHaveNoFirstOrLast) {
  TICList list(&handler);
  TICTree tree(&handler);
  TICVector vector(&handler);
  // The casts give the braced list one common pointer type, which the loop needs.
  for (TICLinearContainer* c : {static_cast<TICLinearContainer*>(&list), static_cast<TICLinearContainer*>(&tree),
                                static_cast<TICLinearContainer*>(&vector)}) {
    EXPECT_EQ(c->First(), nullptr);
    EXPECT_EQ(c->Last(), nullptr);
    // The predicate accepts everything, so false means that it was not asked about any item.
    EXPECT_FALSE(c->ExistsForward([](void*, void*) { return true; }, nullptr));
  }
  EXPECT_EQ(list.NextItem(nullptr), nullptr);
}

TEST_F(IntItems, VectorCapacityFollowsTheCount) {
  // The index is the count. Above 1 the capacity rounds up to an even number as far as 16, then to
  // a multiple of four: 5 gives 6, 17 gives 20 and 21 gives 24. The step is coarser at 33, which
  // gives 40 and not 36.
  const int expected[] = {0, 1, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16, 20, 20, 20, 20, 24};
  for (int n = 0; n < 22; ++n) EXPECT_EQ(TICVector::VectorCapacity(n), expected[n]) << n;
  EXPECT_EQ(TICVector::VectorCapacity(33), 40);
  TICVector v(&handler);
  std::vector<int> caps;
  // The counts grow and then shrink, to show that capacity is given back as well: going from 17 to
  // 16 takes it from 20 to 16.
  for (int n : {0, 3, 17, 16, 15}) {
    v.SetCount(n);
    caps.push_back(v.Capacity());
  }
  EXPECT_EQ(caps, (std::vector<int>{0, 4, 20, 16, 16}));
}

TEST_F(IntItems, SetCountInitialisesNewAndFinalisesDroppedItemsFromTheLast) {
  TICVector v(&handler);
  v.SetCount(5);
  EXPECT_EQ(initialized, 5);
  // Replaces the initial -1 with the index, so the log names the items that were dropped.
  for (int i = 0; i < 5; ++i) At(v.GetItem(i)) = i;
  v.SetCount(2);
  EXPECT_EQ(finalized, (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(Forward(v), (std::vector<int>{0, 1}));
}

TEST_F(IntItems, VectorInsertFirstMovesTheItemsUp) {
  TICVector v(&handler);
  for (int i = 1; i <= 3; ++i) At(v.InsertLast()) = i * 10;
  At(v.InsertFirst()) = 5;
  EXPECT_EQ(Forward(v), (std::vector<int>{5, 10, 20, 30}));
  EXPECT_EQ(Backward(v), (std::vector<int>{30, 20, 10, 5}));
  // One call for each insert: moving the three older items up neither initialises nor finalises
  // them.
  EXPECT_EQ(initialized, 4);
  // The raw insert makes room without calling InitItem, so the count rises to 5 while initialized
  // stays at 4. The caller has to fill the item itself.
  At(v.InsertFirstRaw()) = 1;
  EXPECT_EQ(initialized, 4);
  EXPECT_EQ(v.Count(), 5);
}

TEST_F(IntItems, ListWalksBothWaysAndFindsByPredicate) {
  TICList list(&handler);
  At(list.InsertLast()) = 2;
  At(list.InsertFirst()) = 1;
  At(list.InsertLast()) = 3;
  EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Backward(list), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(list.NextItem(list.Last()), nullptr);
  // Predicates take the item first and the data second, the reverse of the ForEach callback. As
  // both are void pointers, the compiler does not notice a swap.
  auto odd = [](void* item, void* data) { return At(item) % 2 == *static_cast<int*>(data); };
  int one = 1;
  EXPECT_EQ(At(list.FindForward(odd, &one)), 1);
  EXPECT_EQ(At(list.FindBackward(odd, &one)), 3);
  // No remainder of a division by 2 equals 2, so this matches nothing, not even the item 2.
  int two = 2;
  EXPECT_FALSE(list.ExistsBackward(odd, &two));
  // Clearing a list finalises from the first item, whereas shrinking a vector starts from the
  // last.
  list.Clear();
  EXPECT_EQ(finalized, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(IntItems, TreeWalksInPreOrderAndClearsChildrenFirst) {
  {
    // The inner block destroys the tree before the log is checked, so the log shows the
    // destructor's order.
    TICTree tree(&handler);
    BuildTree(tree);
    EXPECT_EQ(tree.Count(), 6);
    EXPECT_EQ(Forward(tree), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Backward(tree), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    // Null stands for the top level, which holds 1 and 6.
    EXPECT_EQ(tree.ChildCount(nullptr), 2);
    EXPECT_EQ(tree.ChildCount(tree.First()), 2);
    // The subtree of 1 ends at 5; 6 is its sibling and lies outside.
    EXPECT_EQ(At(tree.LastInSubtree(tree.First())), 5);
    EXPECT_EQ(tree.Parent(tree.First()), nullptr);
  }
  // Children go before their parent: 3 and 4, then 2, then 5, then 1. Siblings go from first to
  // last.
  EXPECT_EQ(finalized, (std::vector<int>{3, 4, 2, 5, 1, 6}));
}

TEST_F(IntItems, AssignCopiesInTheSourcesForwardOrder) {
  TICTree tree(&handler);
  void* parent = tree.InsertLast();
  At(parent) = 1;
  At(tree.AddChild(parent)) = 2;
  At(tree.AddChild(parent)) = 3;

  TICVector vector(&handler);
  vector.Assign(&tree);
  EXPECT_EQ(Forward(vector), (std::vector<int>{1, 2, 3}));
  TICList list(&handler);
  list.Assign(&tree);
  EXPECT_EQ(Forward(list), (std::vector<int>{1, 2, 3}));

  TICTree copy(&handler);
  // This adds to the tree, which still holds 1 (2, 3). The source now has nine items, three of
  // them at the top level, and a tree copied from a tree keeps the nesting.
  BuildTree(tree);
  copy.Assign(&tree);
  EXPECT_EQ(Forward(copy), Forward(tree));
  EXPECT_EQ(copy.ChildCount(copy.First()), 2);

  TICTree flat(&handler);
  // A list has no levels, so all three items become top-level nodes.
  flat.Assign(&list);
  EXPECT_EQ(flat.ChildCount(nullptr), 3);

  // A vector copied from a vector keeps its items and copies over them.
  TICVector small(&handler);
  At(small.InsertLast()) = 9;
  finalized.clear();
  // The count drops from 3 to 1, which finalises 3 and 2. The remaining item is overwritten by
  // CopyItem without being finalised, so 1 is missing from the log.
  vector.Assign(&small);
  EXPECT_EQ(Forward(vector), (std::vector<int>{9}));
  EXPECT_EQ(finalized, (std::vector<int>{3, 2}));
}

TEST_F(IntItems, AssignFromAnUnsupportedSourceRaisesAndChangesNothing) {
  TICList list(&handler);
  At(list.InsertLast()) = 7;
  TPersistent other;
  // The source is rejected before the list is touched, so the 7 is still there after both
  // attempts.
  EXPECT_THROW(list.Assign(&other), EConvertError);
  EXPECT_THROW(list.Assign(nullptr), EConvertError);
  EXPECT_EQ(Forward(list), (std::vector<int>{7}));
}

// The flags choose which header parts precede the items. The bytes are copied out because the
// stream's memory goes away with the stream.
Bytes Saved(TICContainer& c, Integer flags) {
  TMemoryStream stream;
  c.SaveToStream(&stream, flags, nullptr);
  const auto* p = static_cast<const Byte*>(stream.Memory());
  return Bytes(p, p + stream.Size());
}

void LoadBytes(TICContainer& c, const Bytes& bytes, Integer flags) {
  TMemoryStream stream;
  stream.Write(bytes.data(), static_cast<Integer>(bytes.size()));
  // Writing leaves the position at the end, so without this the load would find nothing to read.
  stream.SetPosition(0);
  c.LoadFromStream(&stream, flags, nullptr);
}

TEST_F(IntItems, TreeStreamIsPreOrderWithChildCounts) {
  TICTree tree(&handler);
  BuildTree(tree);
  const Bytes bytes = Saved(tree, icfMagic | icfVersion);
  // Each node stores its child count before its value, and its children follow at once. That lets
  // the reader rebuild the nesting without end marks: a leaf is a count of 0 and its value.
  const Bytes expected{'I', 'C', 'T', 'C', 2, 1,  // magic, version
                       2, 0x02,                   // two top-level nodes
                       2, 0x02, 2, 1,             // node 1 with two children
                       2, 0x02, 2, 2,             // node 2 with two children
                       2, 0, 2, 3, 2, 0, 2, 4,    // leaves 3 and 4
                       2, 0, 2, 5, 2, 0, 2, 6};
  EXPECT_EQ(bytes, expected);
  TICTree back(&handler);
  LoadBytes(back, bytes, icfMagic | icfVersion);
  EXPECT_EQ(Forward(back), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(back.ChildCount(back.NextItem(back.First())), 2);
}

TEST_F(IntItems, ListAndVectorStreamCountThenItems) {
  TICList list(&handler);
  At(list.InsertLast()) = 200;
  At(list.InsertLast()) = -1;
  // A number is a tag byte and a value byte here: 200 becomes 3, 0xC8 and -1 becomes 1, 0xFF,
  // while the small count 2 has tag 2.
  EXPECT_EQ(Saved(list, icfAll), (Bytes{'I', 'C', 'L', 'C', 2, 1, 2, 2, 3, 0xC8, 1, 0xFF}));
  TICVector vector(&handler);
  // Saved without a header, the list's data also fits a vector. With the magic it would not, since
  // a list writes ICLC and a vector ICVC.
  LoadBytes(vector, Saved(list, 0), 0);
  EXPECT_EQ(Forward(vector), (std::vector<int>{200, -1}));
  EXPECT_EQ(Saved(vector, icfMagic), (Bytes{'I', 'C', 'V', 'C', 2, 2, 3, 0xC8, 1, 0xFF}));
}

TEST_F(IntItems, ATruncatedStreamKeepsTheItemsReadSoFar) {
  TICVector vector(&handler);
  // Three items are announced but only two are stored. The third still counts although its value
  // could not be read.
  EXPECT_THROW(LoadBytes(vector, {2, 3, 2, 1, 2, 2}, 0), EReadError);
  EXPECT_EQ(vector.Count(), 3);
  EXPECT_EQ(At(vector.GetItem(0)), 1);
  EXPECT_EQ(At(vector.GetItem(1)), 2);
  TICTree tree(&handler);
  // The data claims 127 top-level nodes, then 127 children for each of the first two nodes, and
  // ends after their values 1 and 2. The count is 3 because the node whose read failed stays in
  // the tree.
  EXPECT_THROW(LoadBytes(tree, {2, 0x7F, 2, 0x7F, 2, 1, 2, 0x7F, 2, 2}, 0), EReadError);  // deep claims, few bytes
  EXPECT_EQ(tree.Count(), 3);
}

// ---- the string-and-pointer vector --------------------------------------------------------------------

TEST(AnsiStringPointerVector, EmptyVectorStreamsToTheExampleBytes) {
  auto v = NewAnsiStringPointerVector();
  EXPECT_EQ(v->Handler(), StringPointerItemHandler());
  EXPECT_EQ(Saved(*v, icfAll), (Bytes{0x49, 0x43, 0x56, 0x43, 0x02, 0x01, 0x02, 0x08, 0x02, 0x00}));
}

TEST(AnsiStringPointerVector, ItemsStreamAsTaggedStringAndFourPointerBytes) {
  auto v = NewAnsiStringPointerVector();
  auto* a = static_cast<TICStringPointerItem*>(v->InsertLast());
  a->SetText("ab");
  // The pointer is stored as four bytes, lowest first, so this value appears as 1, 2, 3, 4. It
  // fits in 32 bits and therefore survives the round trip.
  a->Data = reinterpret_cast<void*>(std::uintptr_t{0x04030201});
  v->InsertLast();  // empty text, null pointer; moves the block
  // The insert may have moved the items, so the old pointer must not be used again; later access
  // goes through Items.
  a = nullptr;
  const Bytes bytes = Saved(*v, icfAll);
  // After the header come the item size 8 and the count 2. The text "ab" has tag 30 and a length
  // byte, while the empty text is the single tag 29.
  EXPECT_EQ(bytes, (Bytes{'I', 'C', 'V', 'C', 2, 1, 2, 8, 2, 2, 30, 2, 'a', 'b', 1, 2, 3, 4, 29, 0, 0, 0, 0}));

  auto back = NewAnsiStringPointerVector();
  LoadBytes(*back, bytes, icfAll);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(back->Items(0)->Text(), "ab");
  EXPECT_EQ(back->Items(0)->Data, reinterpret_cast<void*>(std::uintptr_t{0x04030201}));
  EXPECT_EQ(back->Items(1)->Text(), "");
}

TEST(AnsiStringPointerVector, WrongMagicOrItemSizeRaiseWithoutClearing) {
  auto v = NewAnsiStringPointerVector();
  static_cast<TICStringPointerItem*>(v->InsertLast())->SetText("keep");
  try {
    // The magic of a list in front of otherwise valid vector data.
    LoadBytes(*v, {'I', 'C', 'L', 'C', 2, 1, 2, 8, 2, 0}, icfAll);
    FAIL();
  } catch (const EICContainerError& e) {
    EXPECT_EQ(e.Message(), "Class TICItemHandler: " + "Ungültiges Stream-Format"_a);
  }
  try {
    // The magic is right here, but the version is 2 where 1 is expected.
    LoadBytes(*v, {'I', 'C', 'V', 'C', 2, 2, 2, 8, 2, 0}, icfAll);
    FAIL();
  } catch (const EICContainerError& e) {
    EXPECT_EQ(e.Message(), "Class TICItemHandler: " + "Ungültiges Stream-Format"_a);
  }
  try {
    // Magic and version pass, but the item size is 5 and not 8. This check reports the vector's
    // own class name and the size it found.
    LoadBytes(*v, {'I', 'C', 'V', 'C', 2, 1, 2, 5, 2, 0}, icfAll);
    FAIL();
  } catch (const EICContainerError& e) {
    EXPECT_EQ(e.Message(), "Class TICAnsiStringPointerVector: Invalid ItemSize (5)");
  }
  ASSERT_EQ(v->Count(), 1);
  EXPECT_EQ(v->Items(0)->Text(), "keep");
}

TEST(AnsiStringPointerVector, SavingIntoAFailingStreamRaises) {
  class NoRoom : public TMemoryStream {
   public:
    // Reports zero bytes written and does not raise, so the save has to turn the short write into
    // an error.
    Integer Write(const void*, Integer) override { return 0; }
  } stream;
  auto v = NewAnsiStringPointerVector();
  EXPECT_THROW(v->SaveToStream(&stream, icfAll, nullptr), EWriteError);
}

TEST(AnsiStringPointerVector, CopiesOwnTheirStrings) {
  auto a = NewAnsiStringPointerVector();
  for (const char* s : {"x", "", "a long text that does not fit a small buffer"})
    static_cast<TICStringPointerItem*>(a->InsertLast())->SetText(s);
  auto b = NewAnsiStringPointerVector();
  b->Assign(a.get());
  // Changing and then destroying the source shows that the copy holds its own text; a shared one
  // would read "changed" or be gone.
  a->Items(2)->SetText("changed");
  a.reset();
  EXPECT_EQ(b->Items(0)->Text(), "x");
  EXPECT_EQ(b->Items(1)->Text(), "");
  EXPECT_EQ(b->Items(2)->Text(), "a long text that does not fit a small buffer");
  // Inserting at the front shifts the long text from index 2 to 3, and it has to survive the move.
  static_cast<TICStringPointerItem*>(b->InsertFirst())->SetText("first");
  EXPECT_EQ(b->Items(3)->Text(), "a long text that does not fit a small buffer");
}

// ---- the vector as a component's binary property ----------------------------------------------------

class TVectorHolder : public TComponent {
  QZ_CLASS(TVectorHolder, TComponent)

 public:
  using TComponent::TComponent;
  // Only a getter is published, so reading fills the vector that the holder already has. It must
  // therefore exist from construction on.
  static void Publish(TPublisher<TVectorHolder>& p) { p.Object("Names", &TVectorHolder::Names); }
  TICAnsiStringPointerVector* Names() { return names_.get(); }
  std::vector<AnsiString> Texts() {
    std::vector<AnsiString> texts;
    for (Integer i = 0; i < names_->Count(); ++i) texts.push_back(names_->Items(i)->Text());
    return texts;
  }

 private:
  TOwned<TICAnsiStringPointerVector> names_ = NewAnsiStringPointerVector();
};

std::string FormOf(TVectorHolder& holder) {
  TStringStream stream;
  WriteComponentToStream(&stream, &holder);
  return stream.DataString();
}

TEST(ContainerProperty, AVectorIsWrittenIntoAFormAndReadBackAndAnEmptyOneWritesNothing) {
  TVectorHolder written(nullptr);
  EXPECT_FALSE(FormHoldsProperty(FormOf(written), "Names.TICAnsiStringPointerVector"));
  for (const char* text : {"Müller", "", "Meier"}) static_cast<TICStringPointerItem*>(written.Names()->InsertLast())->SetText(AnsiString(text));
  const std::string form = FormOf(written);
  EXPECT_TRUE(FormHoldsProperty(form, "Names.TICAnsiStringPointerVector"));

  TStringStream stream(form);
  TVectorHolder read(nullptr);
  ReadComponentFromStream(&stream, &read);
  EXPECT_EQ(read.Texts(), written.Texts());
}

TEST(ContainerProperty, ACorruptContainerRaisesAndKeepsNothingHalfRead) {
  TVectorHolder written(nullptr);
  for (const char* text : {"a", "b"}) static_cast<TICStringPointerItem*>(written.Names()->InsertLast())->SetText(text);
  const std::string form = FormOf(written);
  const std::size_t magic = form.find("ICVC");
  ASSERT_NE(magic, std::string::npos);
  struct Case {
    std::size_t offset;  // from the magic
    char byte;
    std::string message;
  };
  // Counted from the magic, offset 2 is its third letter, 7 the value of the item size and 9 the
  // value of the item count. The bytes in between are number tags and the version. An empty
  // message means that any Exception will do.
  const std::vector<Case> cases = {
      {2, 'L', "Class TICItemHandler: " + "Ungültiges Stream-Format"_a},
      {7, 9, "Class TICAnsiStringPointerVector: Invalid ItemSize (9)"},
      {9, 5, ""},  // five items announced, two stored: the read runs past the property's data
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so exactly one byte is wrong at a time.
    std::string corrupt = form;
    corrupt[magic + c.offset] = c.byte;
    TStringStream stream(corrupt);
    TVectorHolder read(nullptr);
    try {
      ReadComponentFromStream(&stream, &read);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.offset;
    } catch (const Exception& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    // The vector ends up empty even in the last case, where two valid items precede the error. A
    // direct LoadFromStream keeps the items read so far.
    EXPECT_EQ(read.Names()->Count(), 0) << c.offset;
  }
}

// Data holds the record number itself, converted to a pointer and back, so there is no memory
// behind it to free.
class Records : public TBaseObject {
  QZ_CLASS(Records, TBaseObject)

 public:
  // The log is borrowed, so it must outlive the object, which still writes to it while being
  // freed.
  explicit Records(std::vector<int>* released) : released_(released) {}
  void ReleaseItem(void* data) override { released_->push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(data))); }
  void Add(const AnsiString& key, int record) {
    auto* item = static_cast<TICStringPointerItem*>(Items().InsertLast());
    item->SetText(key);
    item->Data = reinterpret_cast<void*>(static_cast<std::intptr_t>(record));
  }

 private:
  std::vector<int>* released_;
};

TEST(BaseObject, ClearReleasesEveryRecordFromTheFirstAndFreeClears) {
  std::vector<int> released;
  TOwned<Records> r(new Records(&released));
  r->Add("a", 1);
  r->Add("b", 2);
  EXPECT_EQ(r->Count(), 2);
  r->Clear();
  // Every record is released once, in insertion order, and the items themselves are gone
  // afterwards.
  EXPECT_EQ(released, (std::vector<int>{1, 2}));
  EXPECT_EQ(r->Count(), 0);
  r->Add("c", 3);
  // Freeing has to clear while the override of ReleaseItem is still in force: in C++ a virtual
  // call from the base destructor would no longer reach Records, and the 3 would be missing.
  r.reset();
  EXPECT_EQ(released, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace qz
