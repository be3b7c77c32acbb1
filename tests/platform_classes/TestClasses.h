// Small hand-made classes for the tests: a form with published properties, methods and a collection.
#pragma once

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/classes/Properties.h"

namespace qz::test {

enum TShape { stRectangle, stCircle, stTriangle };
// The names stand in the order of the enumerators, so a value added to or moved in TShape has to
// be added or moved here as well.
QZ_ENUM_INFO(TShape, "stRectangle", "stCircle", "stTriangle")
enum TBorderSide { bsLeft, bsTop, bsRight, bsBottom };
QZ_ENUM_INFO(TBorderSide, "bsLeft", "bsTop", "bsRight", "bsBottom")
using TBorderSides = TSet<TBorderSide>;

class TTestFont : public TPersistent {
  QZ_CLASS(TTestFont, TPersistent)

 public:
  AnsiString Name = "Tahoma";
  Integer Size = 8;
  // Copies field by field from another TTestFont. A null source or an object of another class
  // makes the dynamic_cast yield null, and the call ends in the inherited Assign.
  void Assign(TPersistent* source) override {
    if (auto* f = dynamic_cast<TTestFont*>(source)) {
      Name = f->Name;
      Size = f->Size;
      return;
    }
    TPersistent::Assign(source);
  }
  static void Publish(TPublisher<TTestFont>& p) {
    p.String("Name", &TTestFont::Name, &TTestFont::Name);
    // Default(8) restates the initializer of Size. Change both together, or a fresh font no longer
    // has its published default.
    p.Integer("Size", &TTestFont::Size, &TTestFont::Size).Default(8);
  }
};

class TTestColumn : public TCollectionItem {
  QZ_CLASS(TTestColumn, TCollectionItem)

 public:
  using TCollectionItem::TCollectionItem;
  AnsiString Title;
  Integer Width = 64;
  void Assign(TPersistent* source) override {
    if (auto* c = dynamic_cast<TTestColumn*>(source)) {
      Title = c->Title;
      Width = c->Width;
      return;
    }
    TCollectionItem::Assign(source);
  }
  static void Publish(TPublisher<TTestColumn>& p) {
    p.String("Title", &TTestColumn::Title, &TTestColumn::Title);
    p.Integer("Width", &TTestColumn::Width, &TTestColumn::Width).Default(64);
  }

 protected:
  // A column with an empty Title is shown under the inherited display name.
  AnsiString GetDisplayName() override { return Title.empty() ? TCollectionItem::GetDisplayName() : Title; }
};

class TTestWidget : public TComponent {
  QZ_CLASS(TTestWidget, TComponent)

 public:
  // columns_ gets this widget as its owner and TTestColumn as the class of its items. It is a
  // direct member, so it goes with the widget and needs no delete.
  explicit TTestWidget(TComponent* owner) : TComponent(owner), columns_(this, TTestColumn::StaticClass()) {}
  // font_ is a raw pointer the widget allocated itself, so it is released here. Buddy is not owned
  // and stays untouched.
  ~TTestWidget() override { delete font_; }

  Integer Width() const { return width_; }
  void SetWidth(Integer w) { width_ = w; }
  TTestFont* Font() const { return font_; }
  // Copies the values into the widget's own font instead of keeping the pointer. The caller still
  // owns f, and a pointer obtained from Font() stays valid as long as the widget lives.
  void SetFont(TTestFont* f) { font_->Assign(f); }
  TOwnedCollection* Columns() { return &columns_; }
  void SetColumns(TOwnedCollection* c) { columns_.Assign(c); }
  TTestWidget* Buddy = nullptr;
  TShape Shape = stRectangle;
  TBorderSides Borders{bsLeft, bsTop};
  bool Visible = true;
  char Accel = 'A';
  double Ratio = 0.5;
  Int64 Big = 0;
  WideString Hint;
  Variant Value;
  TNotifyEvent OnClick;
  TMethodEvent<void(TObject* Sender, Integer& Count)> OnCount;

  // A property is bound to a getter and setter, or straight to a field by passing the member
  // pointer twice, once to read and once to write. Setting Buddy therefore replaces the pointer,
  // while setting Font or Columns copies contents. The defaults given for Width, Shape, Borders
  // and Visible repeat the initial values of their fields and must change with them.
  static void Publish(TPublisher<TTestWidget>& p) {
    p.Integer("Width", &TTestWidget::Width, &TTestWidget::SetWidth).Default(100);
    p.Object("Font", &TTestWidget::Font, &TTestWidget::SetFont);
    p.Object("Columns", &TTestWidget::Columns, &TTestWidget::SetColumns);
    p.Object("Buddy", &TTestWidget::Buddy, &TTestWidget::Buddy);
    p.Enum("Shape", &TTestWidget::Shape, &TTestWidget::Shape).Default(stRectangle);
    p.Set("Borders", &TTestWidget::Borders, &TTestWidget::Borders).Default(TBorderSides{bsLeft, bsTop});
    p.Bool("Visible", &TTestWidget::Visible, &TTestWidget::Visible).Default(true);
    p.Property("Accel", &TTestWidget::Accel, &TTestWidget::Accel);
    p.Float("Ratio", &TTestWidget::Ratio, &TTestWidget::Ratio);
    p.Int64("Big", &TTestWidget::Big, &TTestWidget::Big);
    p.Property("Hint", &TTestWidget::Hint, &TTestWidget::Hint);
    p.Property("Value", &TTestWidget::Value, &TTestWidget::Value);
    p.Event("OnClick", &TTestWidget::OnClick);
    p.Event("OnCount", &TTestWidget::OnCount);
  }

 private:
  Integer width_ = 100;
  TTestFont* font_ = new TTestFont;
  TOwnedCollection columns_;
};

// A form: owns widgets and publishes the handlers a form description binds by name.
class TTestForm : public TComponent {
  QZ_CLASS(TTestForm, TComponent)

 public:
  using TComponent::TComponent;
  int Clicks = 0;
  TObject* LastSender = nullptr;
  void WidgetClick(TObject* sender) {
    ++Clicks;
    LastSender = sender;
  }
  // Changes the caller's variable through the reference: a count of 5 comes back as 15.
  void WidgetCount(TObject* sender, Integer& count) { count += 10; }
  static void Publish(TPublisher<TTestForm>& p) {
    p.Method("WidgetClick", &TTestForm::WidgetClick);
    p.Method("WidgetCount", &TTestForm::WidgetCount);
  }
};

}  // namespace qz::test
