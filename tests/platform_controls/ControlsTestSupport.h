// Small controls for the tests of the control framework: a label and a panel (the standard ones come later),
// a focusable box that records its keys, and helpers for pixels and the message loop.
#pragma once

#include "platform/controls/ControlClasses.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::ctltest {

class TTestLabel : public TGraphicControl {
  QZ_CLASS(TTestLabel, TGraphicControl)

 public:
  explicit TTestLabel(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 65, 13); }
  static void Publish(TPublisher<TTestLabel>& p) {
    PublishCaption(p);
    PublishColorAndFont(p);
    PublishMouseEvents(p);
  }

 protected:
  void Paint() override {
    TRect r = ClientRect();
    Canvas()->Font()->Assign(Font());
    Canvas()->Brush()->SetStyle(bsClear);
    AnsiString text = Caption();
    DrawText(Canvas()->Handle(), text.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  }
};

class TTestPanel : public TCustomControl {
  QZ_CLASS(TTestPanel, TCustomControl)

 public:
  explicit TTestPanel(TComponent* owner) : TCustomControl(owner) {
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
  }
  static void Publish(TPublisher<TTestPanel>& p) {
    PublishCaption(p);
    PublishColorAndFont(p);
    PublishMouseEvents(p);
    PublishKeyEvents(p);
    PublishDragKindAndMode(p);
    PublishDragCursor(p);
    PublishDragEvents(p);
    PublishCtl3D(p);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
    p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
  }

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
  }
};

// Focusable: wants every key itself so that the form's dialog keys do not take them.
class TKeyBox : public TTestPanel {
  QZ_CLASS(TKeyBox, TTestPanel)

 public:
  explicit TKeyBox(TComponent* owner) : TTestPanel(owner) { SetTabStop(true); }
  std::vector<Word> KeysDown;
  AnsiString Typed;

 protected:
  void KeyDown(Word& key, TShiftState shift) override {
    KeysDown.push_back(key);
    TTestPanel::KeyDown(key, shift);
  }
  void KeyPress(char& key) override {
    Typed += key;
    TTestPanel::KeyPress(key);
  }
};

inline void RegisterTestControls() {
  RegisterControlClasses();
  RegisterClasses({TTestLabel::StaticClass(), TTestPanel::StaticClass(), TKeyBox::StaticClass()});
}

// Runs the message loop until the condition holds (or the step limit passes).
template <class F>
bool PumpUntil(F condition, int steps = 2000) {
  for (int i = 0; i < steps && !condition(); ++i) {
    Application->ProcessMessages();
    if (!condition()) MsgWaitForInput(5);
  }
  return condition();
}

inline std::uint32_t Rgb(const PixelBuffer& p, int x, int y) { return p.at(x, y) & 0xFFFFFF; }
inline std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Number of pixels in the rectangle that differ from the colour.
inline int CountOther(const PixelBuffer& p, const TRect& r, std::uint32_t rgb) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += Rgb(p, x, y) != rgb;
  return n;
}

class ControlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitGui();
    RegisterTestControls();
  }
  void SetUp() override {
    boxes_.clear();
    MessageBoxHandler = [this](const AnsiString& text, const AnsiString& caption, UINT) {
      boxes_.push_back(text);
      return IDOK;
    };
  }
  void TearDown() override {
    MessageBoxHandler = nullptr;
    Application->ProcessMessages();
  }
  std::vector<AnsiString> boxes_;
};

}  // namespace qz::ctltest
