// The forms of the tests: a form with a stored description and a form derived from it with its own.
#pragma once

#include "tests/platform_controls/ControlsTestSupport.h"

namespace qz::ctltest {

// Gives the form tests a base form and one derived from it, whose handlers leave results a test
// can read: counts of creations, label clicks and timer ticks, and the keys pressed. Publish ties
// component pointers and handlers to names, so they can be reached by name.
class TTestMainForm : public TForm {
  QZ_CLASS(TTestMainForm, TForm)

 public:
  explicit TTestMainForm(TComponent* owner) : TForm(owner) {}

  TTestLabel* Label1 = nullptr;
  TTestPanel* Panel1 = nullptr;
  TKeyBox* Box1 = nullptr;
  TTimer* Timer1 = nullptr;

  int Created = 0;
  int LabelClicks = 0;
  int Ticks = 0;
  int ResultAtTick = 0;           // the timer sets this modal result at tick TicksToResult
  int TicksToResult = 0;
  std::vector<Word> FormKeys;

  void FormCreate(TObject*) { ++Created; }
  void Label1Click(TObject*) { ++LabelClicks; }
  void FormKeyDown(TObject*, Word& key, TShiftState) {
    FormKeys.push_back(key);
    if (key == VK_ESCAPE) Close();
  }
  void Timer1Timer(TObject*) {
    // The count rises before the comparison: with TicksToResult 3 the third tick sets the result,
    // and with the default 0 the first tick already compares 1 and sets nothing.
    if (++Ticks == TicksToResult) SetModalResult(ResultAtTick);
  }

  static void Publish(TPublisher<TTestMainForm>& p) {
    p.Object("Label1", &TTestMainForm::Label1, &TTestMainForm::Label1);
    p.Object("Panel1", &TTestMainForm::Panel1, &TTestMainForm::Panel1);
    p.Object("Box1", &TTestMainForm::Box1, &TTestMainForm::Box1);
    p.Object("Timer1", &TTestMainForm::Timer1, &TTestMainForm::Timer1);
    p.Method("FormCreate", &TTestMainForm::FormCreate);
    p.Method("Label1Click", &TTestMainForm::Label1Click);
    p.Method("FormKeyDown", &TTestMainForm::FormKeyDown);
    p.Method("Timer1Timer", &TTestMainForm::Timer1Timer);
  }
};

class TTestDerivedForm : public TTestMainForm {
  QZ_CLASS(TTestDerivedForm, TTestMainForm)

 public:
  explicit TTestDerivedForm(TComponent* owner) : TTestMainForm(owner) {}
  TTestLabel* Label2 = nullptr;

  // Lists Label2 alone; the inherited names are in the base form's Publish.
  static void Publish(TPublisher<TTestDerivedForm>& p) { p.Object("Label2", &TTestDerivedForm::Label2, &TTestDerivedForm::Label2); }
};

}  // namespace qz::ctltest
