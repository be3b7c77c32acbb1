/*
 * Checks how components own, name and notify each other. An owner frees what it owns, and a
 * component that is freed alone leaves its owner and is announced to its siblings. Components
 * under different owners hear of each other's end after FreeNotification. Small local classes log
 * from their destructors or from Notification, which makes the order of events visible after the
 * objects are gone.
 */
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::test {
namespace {

// Records the notifications it gets and frees a watched component's reference on removal.
class TWatcher : public TComponent {
  QZ_CLASS(TWatcher, TComponent)
 public:
  using TComponent::TComponent;
  std::vector<std::string>* Log = nullptr;
  TComponent* Watched = nullptr;
  ~TWatcher() override { Log = nullptr; }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (Log) Log->push_back(Name() + (operation == opInsert ? "+" : "-"));
    // Clearing the pointer here keeps the watcher from holding a component that is being freed.
    if (operation == opRemove && component == Watched) Watched = nullptr;
  }
};

TEST(Components, OwnerFreesItsComponentsLastFirst) {
  std::vector<std::string> freed;
  struct TTracked : TComponent {
    std::vector<std::string>* log;
    TTracked(TComponent* o, std::vector<std::string>* l, const char* n) : TComponent(o), log(l) { SetName(n); }
    // Name() still works here because the base part that holds it is destroyed after this body.
    ~TTracked() override { log->push_back(Name()); }
  };
  auto* owner = new TComponent(nullptr);
  new TTracked(owner, &freed, "A");
  auto* b = new TTracked(owner, &freed, "B");
  new TTracked(b, &freed, "C");
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(b->ComponentIndex(), 1);
  owner->Free();
  // B was added last and goes first. Its destructor body logs before its base part frees C, and A
  // follows: B, C, A.
  EXPECT_EQ(freed, (std::vector<std::string>{"B", "C", "A"}));
}

TEST(Components, FreeingAnOwnedComponentLeavesTheOwnerAndTellsTheSiblings) {
  // Declared before the owner, so it is still alive when the owner's destructor frees the watcher.
  std::vector<std::string> log;
  TComponent owner(nullptr);
  auto* watcher = new TWatcher(&owner);
  watcher->SetName("W");
  watcher->Log = &log;
  auto* other = new TComponent(&owner);
  other->SetName("X");
  // The letter is the watcher's own name, not that of the inserted component. Its own insertion is
  // absent because Log was set afterwards.
  EXPECT_EQ(log, std::vector<std::string>{"W+"});
  other->Free();
  EXPECT_EQ(log, (std::vector<std::string>{"W+", "W-"}));
  EXPECT_EQ(owner.ComponentCount(), 1);
  // Lookup ignores case, so "x" would still find X if it were in the list.
  EXPECT_EQ(owner.FindComponent("x"), nullptr);
}

TEST(Components, FreeNotificationAcrossOwners) {
  TComponent ownerA(nullptr);
  TComponent ownerB(nullptr);
  auto* watcher = new TWatcher(&ownerA);
  auto* watched = new TComponent(&ownerB);
  watcher->Watched = watched;
  // The two have different owners, so without this request the watcher would not hear of the
  // removal.
  watched->FreeNotification(watcher);
  watched->Free();
  EXPECT_EQ(watcher->Watched, nullptr);
  // A removed notification is not sent.
  auto* second = new TComponent(&ownerB);
  watcher->Watched = second;
  second->FreeNotification(watcher);
  second->RemoveFreeNotification(watcher);
  second->Free();
  // The old pointer is compared, not followed: it is unchanged because no notice came.
  EXPECT_EQ(watcher->Watched, second);
  // The watcher freed first: the watched one no longer refers to it.
  auto* third = new TComponent(&ownerB);
  third->FreeNotification(watcher);
  watcher->Free();
  third->Free();
}

TEST(Components, NamesAreValidatedAndUniqueWithinTheOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Button1");
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  EXPECT_THROW(b->SetName("1Button"), EComponentError);
  EXPECT_THROW(b->SetName("But ton"), EComponentError);
  try {
    b->SetName("Button1");
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "Eine Komponente mit der Bezeichnung Button1 existiert bereits");
  }
  b->SetName("_Button2");
  a->SetName("BUTTON1");  // its own name in other case
  EXPECT_EQ(owner.FindComponent("button1"), a);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  // Two components have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(owner.Components(2), EListError);
}

TEST(Components, StateFlagsForLoadingAndDestroying) {
  bool sawDestroying = false;
  struct TProbe : TComponent {
    bool* seen;
    TProbe(TComponent* o, bool* s) : TComponent(o), seen(s) {}
    // The result leaves through a pointer because the probe no longer exists when the test looks
    // at it.
    ~TProbe() override { *seen = ComponentState().Contains(csDestroying); }
  };
  auto* owner = new TComponent(nullptr);
  new TProbe(owner, &sawDestroying);
  owner->SetLoading(true);
  EXPECT_TRUE(owner->ComponentState().Contains(csLoading));
  // Loaded ends the loading state, so the flag set above is cleared by this call.
  owner->Loaded();
  EXPECT_FALSE(owner->ComponentState().Contains(csLoading));
  owner->Free();
  EXPECT_TRUE(sawDestroying);
}

}  // namespace
}  // namespace qz::test
