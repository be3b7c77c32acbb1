// The fixture of the edit control tests: a form to put edits on.
#pragma once

#include "edits/IEditTools.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>

namespace qz::edittest {

class EditsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterControlClasses();
  }
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(100, 100, 320, 240);
  }
  void TearDown() override {
    form_.reset();
    Application->ProcessMessages();
  }
  template <class T, class... A>
  T* Add(int x, int y, int w, int h, A... args) {
    auto* c = new T(form_.get(), args...);
    c->SetParent(form_.get());
    c->SetBounds(x, y, w, h);
    return c;
  }
  // Types the characters into `c` as key presses; "\b" is Backspace.
  static void TypeKeys(TWinControl* c, std::string_view keys) {
    for (char ch : keys) {
      const UINT vk = ch == ',' ? VK_OEM_COMMA : ch == '.' ? VK_OEM_PERIOD : ch == '-' ? VK_OEM_MINUS
                      : ch == '\b' ? VK_BACK : static_cast<UINT>(std::toupper(static_cast<unsigned char>(ch)));
      SimulateKey(c->Handle(), vk, true, AnsiString(1, ch));
      SimulateKey(c->Handle(), vk, false);
      Application->ProcessMessages();
    }
  }
  TOwned<TForm> form_;
};

// The same with "," as the decimal separator, the format settings restored afterwards.
class CommaEditsTest : public EditsTest {
 protected:
  void SetUp() override {
    saved_ = FormatSettings;
    DecimalSeparator = ',';
    EditsTest::SetUp();
  }
  void TearDown() override {
    EditsTest::TearDown();
    FormatSettings = saved_;
  }
  TFormatSettings saved_;
};

// A shown form with one edit that owns the popups under test.
class PopupOwnerTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    form_->Show();
    owner_ = Add<TEdit>(20, 30, 100, 21);
  }
  TEdit* owner_ = nullptr;
};

}  // namespace qz::edittest
