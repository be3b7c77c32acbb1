/*
 * Checks that a registered observer hears of destroyed objects, whether deleted directly, freed or
 * freed by their owner, in the order of their destruction.
 */
#include "platform/classes/Components.h"
#include "platform/classes/DestroyNotice.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qz;

namespace {

struct TRecorder : TDestroyNotice {
  std::vector<const TObject*> Gone;
  void ObjectDestroyed(const TObject* object) override { Gone.push_back(object); }
};

}  // namespace

TEST(ClassesDestroyNotice, ReportsDeletedFreedAndOwnedObjects) {
  TRecorder recorder;
  AddDestroyNotice(&recorder);
  auto* plain = new TObject;
  delete plain;
  auto* owner = new TComponent(nullptr);
  auto* child = new TComponent(owner);
  owner->Free();
  RemoveDestroyNotice(&recorder);
  // Created and deleted after the observer was removed, so the count below stays at 3.
  auto* late = new TObject;
  delete late;

  ASSERT_EQ(recorder.Gone.size(), 3u);
  EXPECT_EQ(recorder.Gone[0], plain);
  EXPECT_EQ(recorder.Gone[1], child);  // owned components go before their owner's base part
  EXPECT_EQ(recorder.Gone[2], owner);
}
