/*
 * Checks the plain data structures behind the grid, all without a window. Extent lists are grown,
 * cut and reordered in place by free functions; a wrong index or amount raises a grid error and
 * leaves the list as it was. XorRects is compared point by point with its definition. The sparse
 * containers are tried from the bare pointer array, through the list that counts, inserts and
 * moves, to the string list with objects, change events and streaming.
 */
#include "datagrid/_sgrids.h"
#include "tests/datagrid/GridErrors.h"

#include "platform/classes/Filers.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz {
namespace {

TEST(Extents, GrowShrinkAndTheirErrors) {
  TExtents e;
  ResizeExtents(e, 0, 3, 24);
  EXPECT_EQ(e, (TExtents{24, 24, 24}));
  // An amount that brings the size to 0 empties the list, here although index 3 is already behind
  // the last entry.
  ResizeExtents(e, 3, -3, 24);
  EXPECT_TRUE(e.empty());

  e = {10, 20, 30};
  // Four of three cannot go. Index 3, the end, is still allowed; 4 is not.
  EXPECT_EQ(GridErrorOf([&] { ResizeExtents(e, 3, -4, 0); }), "Zu viele Zeilen oder Spalten gelöscht"_a);
  EXPECT_EQ(GridErrorOf([&] { ResizeExtents(e, 4, 1, 0); }), "Gitterindex außerhalb des zulässigen Bereichs"_a);
  EXPECT_EQ(GridErrorOf([&] { ResizeExtents(e, -1, 1, 0); }), "Gitterindex außerhalb des zulässigen Bereichs"_a);
  // Three entries plus MaxExtentCount - 3 would make exactly MaxExtentCount, which is already too
  // many.
  EXPECT_EQ(GridErrorOf([&] { ResizeExtents(e, 0, MaxExtentCount - 3, 0); }), "Gitter zu groß für Operation"_a);
  EXPECT_EQ(e, (TExtents{10, 20, 30}));

  SetExtentCount(e, 5, 7);
  EXPECT_EQ(e, (TExtents{10, 20, 30, 7, 7}));
  SetExtentCount(e, 2, 7);
  EXPECT_EQ(e, (TExtents{10, 20}));
}

// Inserting or deleting in the middle keeps the sizes of the later items.
TEST(Extents, ChangesInTheMiddleShiftTheLaterEntries) {
  TExtents e{10, 20, 30, 40};
  ResizeExtents(e, 1, 2, 5);
  EXPECT_EQ(e, (TExtents{10, 5, 5, 20, 30, 40}));
  // Deletes from index 1 on: 5, 5 and 20 go, and 30 and 40 close up behind 10.
  ResizeExtents(e, 1, -3, 5);
  EXPECT_EQ(e, (TExtents{10, 30, 40}));
}

TEST(Extents, MoveAndEquality) {
  TExtents e{10, 20, 30};
  MoveExtent(e, 0, 2);
  EXPECT_EQ(e, (TExtents{20, 30, 10}));
  MoveExtent(e, 2, 0);
  EXPECT_EQ(e, (TExtents{10, 20, 30}));
  TExtents none;
  MoveExtent(none, 0, 1);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(ExtentsEqual({}, {}));
  EXPECT_FALSE(ExtentsEqual({}, {1}));
  EXPECT_FALSE(ExtentsEqual({1}, {}));
  EXPECT_TRUE(ExtentsEqual({1, 2}, {1, 2}));
}

bool Inside(double x, double y, const TRect& r) { return r.left < x && x < r.right && r.top < y && y < r.bottom; }

// Sampled at every half pixel: a point lies in one of the four exactly when it lies in only one of the two.
TEST(Rects, XorRectsCoverWhatLiesInOnlyOne) {
  const std::pair<TRect, TRect> cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}},  {{0, 0, 10, 10}, {20, 20, 30, 30}}, {{0, 0, 10, 10}, {0, 5, 10, 15}},
      {{0, 0, 10, 10}, {0, 0, 20, 10}},  {{0, 5, 10, 15}, {0, 0, 10, 10}},   {{5, 5, 15, 15}, {0, 0, 10, 10}},
      {{0, 0, 20, 10}, {5, 0, 15, 10}},  {{0, 0, 10, 30}, {0, 10, 10, 20}}};
  for (const auto& [a, b] : cases) {
    const auto parts = XorRects(a, b);
    // Points at -0.5, 0.5 and so on up to 30.5 lie on no edge, as all corners are whole numbers,
    // so the strict comparison in Inside is never in doubt.
    for (double x = -0.5; x < 31; x += 1) {
      for (double y = -0.5; y < 31; y += 1) {
        const bool once = Inside(x, y, a) != Inside(x, y, b);
        const bool covered = std::any_of(parts.begin(), parts.end(), [&](const TRect& r) { return Inside(x, y, r); });
        ASSERT_EQ(covered, once) << x << "," << y << " in (" << a.left << "," << a.top << ")-(" << b.left << ","
                                 << b.top << ")";
      }
    }
  }
  // The right and bottom edges count as inside here, unlike in Inside: 10 is in, 11 is out.
  EXPECT_TRUE(PixelRectContains(10, 10, {0, 0, 10, 10}));
  EXPECT_FALSE(PixelRectContains(11, 10, {0, 0, 10, 10}));
}

// Small numbers as pointers, to be compared and not followed.
void* P(int i) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(i)); }

TEST(SparseLists, PointerArraySectionsAndTop) {
  TSparsePointerArray small(SPASmall);
  EXPECT_EQ(small.TopIndex(), -1);
  EXPECT_EQ(small.Lookup(5), nullptr);
  small.Store(1000, P(7));
  // Sections have 16 slots: 1000 / 16 is 62, so entries 0 to 62 make 63. The large array has 256
  // per section; 1000 / 256 is 3, hence 4.
  EXPECT_EQ(small.DirCount(), 63u);
  EXPECT_EQ(small.TopIndex(), 1000);
  EXPECT_EQ(small.Lookup(1000), P(7));
  EXPECT_EQ(small.Lookup(999), nullptr);
  small.Store(5, P(1));
  small.Store(1000, nullptr);
  EXPECT_EQ(small.TopIndex(), 5);
  TSparsePointerArray large(SPALarge);
  large.Store(1000, P(1));
  EXPECT_EQ(large.DirCount(), 4u);
  EXPECT_EQ(large.SlotsPerSection(), 256);
}

// Sixteen-slot sections beyond 65,535 of them: the directory keeps counting.
TEST(SparseLists, DirectoryCountsBeyondSixteenBits) {
  TSparsePointerArray small(SPASmall);
  // 1048560 is 65535 * 16, the first slot of section 65535, so the directory needs 65536 entries,
  // which a 16-bit count would wrap to 0.
  small.Store(1048560, P(1));
  small.Store(2000000, P(2));
  EXPECT_EQ(small.DirCount(), 2000000u / 16 + 1);
  EXPECT_EQ(small.Lookup(1048560), P(1));
  EXPECT_EQ(small.Lookup(2000000), P(2));
  int visited = 0;
  // The comma expression adds up the index and returns 0, and both items are visited.
  small.VisitItems([&](int index, void*) { return visited += index, 0; });
  EXPECT_EQ(visited, 1048560 + 2000000);
}

TEST(SparseLists, ListCountsInsertsDeletesAndMoves) {
  T_SparseList list(SPASmall);
  list.Put(5, P(1));
  EXPECT_EQ(list.Count(), 6);
  list.Put(5, nullptr);
  EXPECT_EQ(list.Count(), 0);
  list.Insert(10, P(3));
  EXPECT_EQ(list.Count(), 11);
  EXPECT_EQ(list.Get(10), P(3));
  // Index 11 is just behind the last item; deleting there changes nothing.
  list.Delete(11);
  EXPECT_EQ(list.Count(), 11);
  list.Insert(0, P(4));
  EXPECT_EQ(list.Get(11), P(3));
  // The item leaves the high index 11 for 1, so the count falls from 12 to 2.
  list.Move(11, 1);
  EXPECT_EQ(list.Get(1), P(3));
  EXPECT_EQ(list.Get(0), P(4));
  list.Exchange(0, 1);
  EXPECT_EQ(list.Get(0), P(3));
  for (auto bad : {std::function<void()>([&] { list.Get(-1); }), std::function<void()>([&] { list.Put(-1, P(1)); }),
                   std::function<void()>([&] { list.Insert(-1, P(1)); })})
    EXPECT_THROW(bad(), EListError);
  EXPECT_EQ(list.Count(), 2);  // a Put counts up to the highest item
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
}

TEST(SparseLists, StringListItemsObjectsAndChanges) {
  T_StringSparseList list(SPASmall);
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.SetStrings(3, "drei");
  EXPECT_EQ(list.Count(), 4);
  list.SetStrings(3, "");
  EXPECT_EQ(list.Count(), 0);
  TObject object;
  list.SetObjects(7, &object);
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list[7], "");
  EXPECT_EQ(list.Objects(7), &object);
  list.SetStrings(7, "sieben");
  EXPECT_EQ(list.Objects(7), &object);
  list.SetStrings(7, "");  // the object keeps the item
  EXPECT_EQ(list.Count(), 8);
  // Clearing an object where no item stands adds none, yet it is reported: the six setter calls
  // give six changes.
  list.SetObjects(9, nullptr);
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(changes, 6);
}

TEST(SparseLists, StoredListPropertyRoundTrip) {
  T_StringSparseList list(SPASmall);
  list.SetStrings(2, "zwei");
  list.SetStrings(9, "neun");
  TMemoryStream stream;
  {
    TWriter writer(&stream, 4096);
    writer.WriteProperties(&list);
    writer.WriteListEnd();
  }
  T_StringSparseList copy(SPASmall);
  stream.SetPosition(0);
  TReader reader(&stream, 4096);
  reader.ReadProperties(&copy);
  // Gaps survive: the items return at 2 and 9, not packed together, which makes the count 10.
  EXPECT_EQ(copy.Count(), 10);
  EXPECT_EQ(copy[2], "zwei");
  EXPECT_EQ(copy[9], "neun");
}

}  // namespace
}  // namespace qz
