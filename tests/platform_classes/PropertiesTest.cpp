/*
 * Tests the published-property tables: lookup along the class chain, conversion of values to and
 * from Variant, dotted paths, defaults, and events bound by method name. The last test combines
 * these into a small loader for a form description. It creates the components, sets their
 * properties, resolves references between them once all exist, and then calls Loaded.
 */
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qz::test {
namespace {

TEST(Properties, LookupFollowsTheClassChainAndListsAncestorsFirst) {
  // Tag is declared in TComponent, so the lookup has to climb from the widget to its ancestor and
  // report that class as the owner.
  EXPECT_EQ(GetPropInfo(TTestWidget::StaticClass(), "tag")->OwnerClass, TComponent::StaticClass());
  EXPECT_EQ(GetPropInfo(TTestWidget::StaticClass(), "WIDTH")->Kind, tkInteger);
  EXPECT_EQ(GetPropInfo(TTestWidget::StaticClass(), "Nope"), nullptr);
  auto list = GetPropList(TTestWidget::StaticClass());
  // ASSERT, because the elements are indexed next and a shorter list must stop the test here.
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[0]->Name, "Name");
  EXPECT_EQ(list[1]->Name, "Tag");
  EXPECT_EQ(list[2]->Name, "Width");
}

TEST(Properties, KindsFollowTheValueTypes) {
  std::vector<std::pair<const char*, TTypeKind>> cases = {
      {"Width", tkInteger}, {"Font", tkClass},    {"Shape", tkEnumeration}, {"Borders", tkSet},
      {"Visible", tkBoolean}, {"Accel", tkChar},  {"Ratio", tkFloat},       {"Big", tkInt64},
      {"Hint", tkWString},  {"Value", tkVariant}, {"OnClick", tkMethod},    {"Name", tkString}};
  for (auto& [name, kind] : cases) EXPECT_EQ(GetPropInfo(TTestWidget::StaticClass(), name)->Kind, kind) << name;
}

TEST(Properties, ScalarValuesByNameIncludingEnumerationsAndSetsAsText) {
  TTestWidget w(nullptr);
  SetPropValue(&w, "Width", 250);
  SetPropValue(&w, "Shape", "stCircle");
  SetPropValue(&w, "Borders", "[bsRight, bsBottom]");
  SetPropValue(&w, "Visible", false);
  SetPropValue(&w, "Accel", "Z");
  SetPropValue(&w, "Ratio", 1.25);
  // 2 to the 40th does not fit in 32 bits, so a conversion through a 32-bit integer would lose it.
  SetPropValue(&w, "Big", Int64{1} << 40);
  SetPropValue(&w, "Value", "text");
  EXPECT_EQ(w.Width(), 250);
  EXPECT_EQ(w.Shape, stCircle);
  EXPECT_EQ(w.Borders, (TBorderSides{bsRight, bsBottom}));
  EXPECT_FALSE(w.Visible);
  EXPECT_EQ(w.Accel, 'Z');
  EXPECT_EQ(w.Ratio, 1.25);
  EXPECT_EQ(w.Big, Int64{1} << 40);
  // Enumerations and sets read back as text. The set was given with a blank after the comma and
  // returns without one.
  EXPECT_EQ(GetPropValue(&w, "Shape").AsString(), "stCircle");
  EXPECT_EQ(GetPropValue(&w, "Borders").AsString(), "[bsRight,bsBottom]");
  // Passing false asks for the ordinal in place of the name; stCircle is 1.
  EXPECT_EQ(GetPropValue(&w, "Shape", false).AsInteger(), 1);
  EXPECT_EQ(GetPropValue(&w, "Value").AsString(), "text");
}

TEST(Properties, ErrorsForUnknownPropertiesValuesAndElements) {
  TTestWidget w(nullptr);
  EXPECT_THROW(SetPropValue(&w, "Missing", 1), EPropertyError);
  EXPECT_THROW(SetPropValue(&w, "Shape", "stHexagon"), EPropertyError);
  // One unknown element is enough to refuse the whole text, although bsLeft is valid. Sets raise
  // EPropertyConvertError, while an unknown enumeration name raises EPropertyError.
  EXPECT_THROW(SetPropValue(&w, "Borders", "[bsLeft,bsMiddle]"), EPropertyConvertError);
  EXPECT_THROW(GetPropValue(&w, "Font.Missing"), EPropertyError);
  try {
    GetPropValue(&w, "Missing");
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), "Eigenschaft Missing existiert nicht");
  }
}

TEST(Properties, PathsReachNestedObjects) {
  TTestWidget w(nullptr);
  SetPropValue(&w, "Font.Name", "Arial");
  SetPropValue(&w, "Font.Size", 11);
  EXPECT_EQ(w.Font()->Name, "Arial");
  EXPECT_EQ(GetPropValue(&w, "font.size").AsInteger(), 11);
  TObject* target = nullptr;
  // The path is followed to the object that holds the last property: target becomes the font, and
  // the result describes its Name.
  const TPropInfo* p = ResolvePropPath(&w, "Font.Name", target);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(target, w.Font());
  // Width is an integer, so there is no object to step into and the result is null, not an
  // exception.
  EXPECT_EQ(ResolvePropPath(&w, "Width.Name", target), nullptr);
}

TEST(Properties, DefaultsAndStoredDecideWhatAFormDescriptionWrites) {
  TTestWidget w(nullptr);
  auto isDefault = [&](const char* name) { return GetPropInfo(&w, name)->IsDefaultValue(&w); };
  EXPECT_TRUE(isDefault("Width"));
  EXPECT_TRUE(isDefault("Borders"));
  // Ratio does not count as default even on an untouched widget, unlike Width and Borders.
  EXPECT_TRUE(isDefault("Ratio") == false);
  EXPECT_TRUE(isDefault("OnClick"));
  w.SetWidth(5);
  w.Borders.Exclude(bsTop);
  EXPECT_FALSE(isDefault("Width"));
  EXPECT_FALSE(isDefault("Borders"));
  EXPECT_FALSE(GetPropInfo(&w, "Name")->IsStored(&w));
  // Both are object properties. Buddy refers to another component and has to be resolved by name,
  // whereas Font is reached through paths such as Font.Name.
  EXPECT_TRUE(GetPropInfo(&w, "Buddy")->IsComponentReference());
  EXPECT_FALSE(GetPropInfo(&w, "Font")->IsComponentReference());
}

TEST(Properties, EventsBindToPublishedMethodsByNameAndReportTheirName) {
  TTestForm form(nullptr);
  auto* w = new TTestWidget(&form);
  // The method name is matched without regard to case, and the name reported later is the declared
  // spelling, WidgetClick.
  SetMethodProp(w, "OnClick", &form, "widgetclick");
  ASSERT_TRUE(Assigned(w->OnClick));
  w->OnClick(w);
  EXPECT_EQ(form.Clicks, 1);
  EXPECT_EQ(form.LastSender, w);
  EXPECT_EQ(GetMethodPropName(w, *GetPropInfo(w, "OnClick")), "WidgetClick");
  // Bound in code to the same published method: the name is found as well.
  w->OnClick = TNotifyEvent(&form, &TTestForm::WidgetClick);
  EXPECT_EQ(GetMethodPropName(w, *GetPropInfo(w, "OnClick")), "WidgetClick");
  // A lambda is not a published method, so the event has no name to report.
  w->OnClick = [](TObject*) {};
  EXPECT_EQ(GetMethodPropName(w, *GetPropInfo(w, "OnClick")), "");
  // var parameters pass through.
  SetMethodProp(w, "OnCount", &form, "WidgetCount");
  Integer count = 1;
  w->OnCount(w, count);
  // The handler changed the caller's variable from 1 to 11, so the argument went through by
  // reference.
  EXPECT_EQ(count, 11);
  // A method of another signature or an unknown one is refused; an empty name clears.
  EXPECT_THROW(SetMethodProp(w, "OnClick", &form, "WidgetCount"), EPropertyError);
  EXPECT_THROW(SetMethodProp(w, "OnClick", &form, "Nothing"), EPropertyError);
  SetMethodProp(w, "OnClick", &form, "");
  EXPECT_FALSE(w->OnClick.Assigned());
}

// What the form-description reader does with these tables, on a small description:
//   object Form1: TTestForm
//     object Widget1: TTestWidget  Buddy = Widget2  Shape = stTriangle  Borders = [bsBottom]
//       Font.Name = 'Courier New'  OnClick = WidgetClick
//       Columns = < item Title = 'A' Width = 10 end item Title = 'B' end >
//     end
//     object Widget2: TTestWidget  Width = 7 end
//   end
TEST(Properties, FormDescriptionLoadingWithFixupsAndMethodBinding) {
  RegisterClasses({TTestForm::StaticClass(), TTestWidget::StaticClass()});
  // A reference that waits until its target exists: the object and property to set, and the name
  // of the component to look up.
  struct Fixup {
    TObject* Instance;
    const TPropInfo* Prop;
    AnsiString Name;
  };
  std::vector<Fixup> fixups;
  auto root = TOwned<TComponent>(CreateClassByName<TComponent>("TTestForm"));
  root->SetName("Form1");
  root->SetLoading(true);
  // The root is passed as owner, which lets FindComponent on the root find the new component
  // later. Loading is switched on before the name and any property are set.
  auto readObject = [&](const char* name, const char* cls) {
    auto* c = CreateClassByName<TComponent>(cls, root.get());
    c->SetLoading(true);
    c->SetName(name);
    return c;
  };
  // Events are looked up among the root's methods, component references are queued, and everything
  // else is set at once. ASSERT_NE leaves only this lambda, so a bad path skips one property and
  // the test goes on.
  auto setProp = [&](TComponent* c, const char* path, const Variant& v) {
    TObject* target = nullptr;
    const TPropInfo* p = ResolvePropPath(c, path, target);
    ASSERT_NE(p, nullptr) << path;
    if (p->Kind == tkMethod) SetMethodProp(target, *p, root.get(), FindMethodInfo(root->ClassType(), v.AsString()));
    else if (p->IsComponentReference()) fixups.push_back({target, p, v.AsString()});
    else SetPropValue(target, *p, v);
  };

  TComponent* w1 = readObject("Widget1", "TTestWidget");
  // Widget2 is created only further down, so a direct lookup would find nothing here; the name
  // goes into fixups.
  setProp(w1, "Buddy", "Widget2");
  setProp(w1, "Shape", "stTriangle");
  setProp(w1, "Borders", "[bsBottom]");
  setProp(w1, "Font.Name", "Courier New");
  setProp(w1, "OnClick", "WidgetClick");
  // The collection already exists in the widget. The loader fetches it and adds items in place.
  auto* columns = static_cast<TCollection*>(GetObjectProp(w1, "Columns"));
  // The width -1 marks an item without a Width entry. Column B is then left at its initial width,
  // checked below as 64.
  for (auto [title, width] : {std::pair{"A", 10}, std::pair{"B", -1}}) {
    TCollectionItem* item = columns->Add();
    SetPropValue(item, "Title", title);
    if (width >= 0) SetPropValue(item, "Width", width);
  }
  TComponent* w2 = readObject("Widget2", "TTestWidget");
  setProp(w2, "Width", 7);
  // Must follow the creation of the last component, and must precede Loaded so that references are
  // in place by then.
  for (auto& f : fixups) f.Prop->SetObject(f.Instance, root->FindComponent(f.Name));
  for (int i = 0; i < root->ComponentCount(); ++i) root->Components(i)->Loaded();
  root->Loaded();

  auto* widget1 = static_cast<TTestWidget*>(root->FindComponent("Widget1"));
  EXPECT_EQ(widget1->Buddy, root->FindComponent("widget2"));
  EXPECT_EQ(widget1->Shape, stTriangle);
  EXPECT_EQ(widget1->Borders, TBorderSides{bsBottom});
  EXPECT_EQ(widget1->Font()->Name, "Courier New");
  ASSERT_EQ(widget1->Columns()->Count(), 2);
  EXPECT_EQ(static_cast<TTestColumn*>(widget1->Columns()->Items(1))->Width, 64);
  EXPECT_EQ(widget1->Columns()->Items(1)->GetNamePath(), "Widget1.Columns[1]");
  // Loaded ended the loading state that readObject had switched on.
  EXPECT_FALSE(widget1->ComponentState().Contains(csLoading));
  // Calls the form's WidgetClick, which was bound by name during loading, and so raises Clicks to
  // 1.
  widget1->OnClick(widget1);
  EXPECT_EQ(static_cast<TTestForm*>(root.get())->Clicks, 1);
  // Registration is shared by the whole process, so it is undone here.
  UnRegisterClass(TTestForm::StaticClass());
  UnRegisterClass(TTestWidget::StaticClass());
}

}  // namespace
}  // namespace qz::test
