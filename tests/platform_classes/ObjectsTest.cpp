/*
 * Checks the class information behind the object model: names, parents, creation by class name and
 * the error texts. QZ_CLASS ties each test class to its parent, and StaticClass gives the record
 * that the registry stores and that Create works from. Creation by name needs a registered class,
 * so registration comes first and is undone at the end of the test.
 */
#include "TestClasses.h"

#include "platform/classes/Lists.h"

#include <gtest/gtest.h>

namespace qz::test {
namespace {

// The pure virtual Run makes this class abstract, so its class record has no factory and Create on
// it raises EInvalidOperation.
class TPluginBase : public TPersistent {
  QZ_CLASS(TPluginBase, TPersistent)
 public:
  virtual int Run() = 0;
};
class TPlugin : public TPluginBase {
  QZ_CLASS(TPlugin, TPluginBase)
 public:
  int Run() override { return 42; }
};
class TOther : public TPersistent {
  QZ_CLASS(TOther, TPersistent)
};

TEST(Objects, ClassInfoNamesParentsAndInheritance) {
  TPlugin p;
  EXPECT_EQ(p.ClassName(), "TPlugin");
  EXPECT_EQ(p.ClassType(), TPlugin::StaticClass());
  EXPECT_EQ(p.ClassParent(), TPluginBase::StaticClass());
  EXPECT_TRUE(p.InheritsFrom(TPersistent::StaticClass()));
  EXPECT_TRUE(p.Is<TObject>());
  EXPECT_FALSE(p.Is<TComponent>());
  EXPECT_EQ(TObject::StaticClass()->Parent, nullptr);
  EXPECT_EQ(TPluginBase::StaticClass()->Factory, nullptr);  // abstract
}

TEST(Objects, RegistryFindsByNameAndCreatesAfterTheBaseCheck) {
  RegisterClasses({TPlugin::StaticClass(), TOther::StaticClass()});
  RegisterClass(TPlugin::StaticClass());  // again: no error
  // The lookup ignores case, and an unknown name gives null here, while FindClass raises.
  EXPECT_EQ(GetClass("tplugin"), TPlugin::StaticClass());
  EXPECT_EQ(GetClass("TUnknown"), nullptr);
  try {
    FindClass("TUnknown");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Klasse TUnknown nicht gefunden");
  }
  TOwned<TPluginBase> plugin(CreateClassByName<TPluginBase>("TPlugin"));
  EXPECT_EQ(plugin->Run(), 42);
  // TOther is registered but does not descend from TPluginBase, so it fails the base check and not
  // the lookup.
  EXPECT_THROW(CreateClassByName<TPluginBase>("TOther"), EInvalidCast);
  EXPECT_THROW(CreateClassByName<TPluginBase>("TNothing"), EClassNotFound);
  EXPECT_THROW(TPluginBase::StaticClass()->Create(), EInvalidOperation);
  // The registry outlives this test, so the classes are taken out again.
  UnRegisterClass(TPlugin::StaticClass());
  UnRegisterClass(TOther::StaticClass());
  EXPECT_EQ(GetClass("TPlugin"), nullptr);
}

TEST(Objects, ComponentClassesAreCreatedWithTheirOwner) {
  TComponent owner(nullptr);
  TObject* c = TTestWidget::StaticClass()->Create(&owner);
  EXPECT_EQ(static_cast<TComponent*>(c)->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  // A TList is a TObject but no TComponent, so it cannot serve as owner.
  TList notAComponent;
  EXPECT_THROW(TTestWidget::StaticClass()->Create(&notAComponent), EInvalidCast);
}

TEST(Objects, AssignErrorNamesBothClasses) {
  TTestFont font;
  TOther other;
  try {
    font.Assign(&other);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "TOther kann nicht zu TTestFont zugewiesen werden");
  }
  EXPECT_THROW(font.Assign(nullptr), EConvertError);
}

}  // namespace
}  // namespace qz::test
