// Start-up shared by the flat control tests: the window system and the control classes.
#pragma once

#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

namespace qz::flattest {

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void TearDown() override { Application->ProcessMessages(); }
};

}  // namespace qz::flattest
