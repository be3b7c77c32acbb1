/*
 * Checks collections and their items: IDs and indexes, update and notification callbacks, copying
 * by Assign, and name paths. A recording subclass stores what the two virtual hooks receive, so a
 * test changes the collection and then compares the recorded calls in order.
 */
#include "TestClasses.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

// The recorded item pointers are compared but not followed, so they may outlast a deleted item.
class TRecordingCollection : public TCollection {
 public:
  TRecordingCollection() : TCollection(TTestColumn::StaticClass()) {}
  std::vector<TCollectionItem*> Updates;
  std::vector<std::pair<TCollectionItem*, TCollectionNotification>> Notes;

 protected:
  void Update(TCollectionItem* item) override { Updates.push_back(item); }
  void Notify(TCollectionItem* item, TCollectionNotification action) override { Notes.emplace_back(item, action); }
};

TEST(Collections, ItemsKnowIdIndexAndCollection) {
  TRecordingCollection c;
  auto* a = static_cast<TTestColumn*>(c.Add());
  auto* b = static_cast<TTestColumn*>(c.Add());
  // Inserted at the front but created third, so its index is 0 and its ID is 2.
  auto* d = static_cast<TTestColumn*>(c.Insert(0));
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(d->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ((std::vector<int>{a->ID(), b->ID(), d->ID()}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c.FindItemID(1), b);
  EXPECT_EQ(c.FindItemID(7), nullptr);
  c.Delete(1);  // a
  EXPECT_EQ(b->Index(), 1);
  EXPECT_EQ(c.Add()->ID(), 3);  // IDs are never reused
  EXPECT_EQ(d->DisplayName(), "TTestColumn");
  d->Title = "First";
  EXPECT_EQ(d->DisplayName(), "First");
  EXPECT_EQ(d->GetNamePath(), "TCollection[0]");  // no owner: the class name
  EXPECT_THROW(c.Items(5), EListError);
}

TEST(Collections, UpdatesAndNotificationsFollowTheUpdateCount) {
  TRecordingCollection c;
  TCollectionItem* a = c.Add();
  EXPECT_EQ(c.Notes.back(), std::make_pair(a, cnAdded));
  // Adding an item reports a null item to Update, not the new one.
  EXPECT_EQ(c.Updates, std::vector<TCollectionItem*>{nullptr});
  c.BeginUpdate();
  c.Add();
  c.Add();
  // The two adds inside the bracket stay silent, and EndUpdate then sends a single call for both.
  EXPECT_EQ(c.Updates.size(), 1u);
  c.EndUpdate();
  EXPECT_EQ(c.Updates.size(), 2u);
  c.Updates.clear();
  c.Notes.clear();
  c.Delete(0);
  // One deletion gives two notes, first deleting and then extracting.
  EXPECT_EQ(c.Notes[0], std::make_pair(a, cnDeleting));
  EXPECT_EQ(c.Notes[1], std::make_pair(a, cnExtracting));
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Updates.back(), nullptr);
}

TEST(Collections, AssignCopiesItemsAndOwnedCollectionsHaveNamePaths) {
  TComponent form(nullptr);
  auto* w = new TTestWidget(&form);
  w->SetName("Grid1");
  auto* col = static_cast<TTestColumn*>(w->Columns()->Add());
  col->Title = "A";
  col->Width = 3;
  EXPECT_EQ(w->Columns()->GetNamePath(), "Grid1.Columns");
  EXPECT_EQ(col->GetNamePath(), "Grid1.Columns[0]");
  TCollection copy(TTestColumn::StaticClass());
  // This item must be gone after Assign, which replaces the contents: the count is 1, not 2.
  copy.Add();
  copy.Assign(w->Columns());
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(static_cast<TTestColumn*>(copy.Items(0))->Width, 3);
  TCollection plain(TCollectionItem::StaticClass());
  // The plain item class does not know how to take over a column, so Assign raises.
  EXPECT_THROW(plain.Add()->Assign(col), EConvertError);
  EXPECT_THROW(copy.Assign(&form), EConvertError);
  EXPECT_THROW({ TCollectionItem item(&copy); }, EListError);  // not of the item class
}

}  // namespace
}  // namespace qz::test
