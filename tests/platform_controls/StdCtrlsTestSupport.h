// A shown form to put standard controls on, and typing helpers.
#pragma once

#include "platform/controls/StdCtrls.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <vector>

namespace qz::ctltest {

class StdCtrlsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(50, 50, 400, 300);
    form_->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }
  template <class T>
  T* Add(int left, int top, int width, int height) {
    T* c = new T(form_.get());
    c->SetParent(form_.get());
    c->SetBounds(left, top, width, height);
    return c;
  }
  // Key down and up through the input path; `text` is what the key types.
  static void Press(UINT vk, const AnsiString& text = AnsiString()) {
    SimulateKey(nullptr, vk, true, text);
    SimulateKey(nullptr, vk, false);
    Application->ProcessMessages();
  }
  static void Type(const AnsiString& text) {
    for (char c : text) Press(static_cast<UINT>(AnsiUpperCase(AnsiString(1, c))[0]), AnsiString(1, c));
  }
  static void Click(HWND hwnd, POINT p) {
    SimulateMouse(hwnd, p, MouseAction::Down);
    SimulateMouse(hwnd, p, MouseAction::Up);
    Application->ProcessMessages();
  }
  TOwned<TForm> form_;
};

}  // namespace qz::ctltest
