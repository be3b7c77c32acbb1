// Start-up shared by the flat control tests: the window system and the control classes.
#pragma once

#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

namespace qz::flattest {

// RGB of a rendered pixel as a TColor.
inline TColor PixelAt(const PixelBuffer& p, int x, int y) {
  const std::uint32_t c = p.at(x, y);
  return static_cast<TColor>(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void TearDown() override { Application->ProcessMessages(); }
};

}  // namespace qz::flattest
