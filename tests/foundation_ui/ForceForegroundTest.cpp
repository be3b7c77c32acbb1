/*
 * Shows two forms and checks that ForceForegroundWindow brings the one shown first to the
 * foreground, and that it returns false for a null handle.
 */
#include "foundation/ui/ForceForeground.h"

#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(ForceForeground, BringsAWindowOfTheApplicationToTheForeground) {
  InitGui();
  TOwned<TForm> first(TForm::CreateNew(nullptr));
  TOwned<TForm> second(TForm::CreateNew(nullptr));
  first->Show();
  second->Show();
  Application->ProcessMessages();
  EXPECT_TRUE(ForceForegroundWindow(first->Handle()));
  EXPECT_EQ(GetForegroundWindow(), first->Handle());
  EXPECT_FALSE(ForceForegroundWindow(nullptr));
}

}  // namespace
}  // namespace qz
