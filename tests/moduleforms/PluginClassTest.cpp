/*
 * Checks how plug-in classes are found by name and run. FindPluginClass looks a name up among the
 * registered classes and accepts it only if it descends from a plug-in base, and the Create
 * functions make an object of a given class and call its override. The small classes here record
 * what they were given so that the tests can read it back.
 */
#include "module/forms/core/UTolvanChannelClass.h"

#include "module/forms/core/ModuleCoreStartup.h"
#include "module/forms/core/UBookItem.h"

#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

namespace qz {

// Stands in for the channel form base, which the forms register.
class TFTolvanChannel : public TPersistent {
  QZ_CLASS(TFTolvanChannel, TPersistent)
};

namespace {

class TTestChannelForm : public TFTolvanChannel {
  QZ_CLASS(TTestChannelForm, TFTolvanChannel)
};

class TTestFunction : public TFTolvanSimpleFunction {
  QZ_CLASS(TTestFunction, TFTolvanSimpleFunction)

 public:
  void Created(TObject* argument) override { Argument = argument; }
  TObject* Argument = nullptr;
};

class TTestChannel : public TFTolvanSimpleChannel {
  QZ_CLASS(TTestChannel, TFTolvanSimpleChannel)

 public:
  // Adding up all seven numbers shows in one text that each arrived.
  void Run(const AnsiString& text, Integer code, Integer p1, Integer p2, Integer p3, Integer p4, Integer p5,
           Integer p6) override {
    Ran = text + IntToStr(code + p1 + p2 + p3 + p4 + p5 + p6);
  }
  AnsiString Ran;
};

class TUnrelated : public TPersistent {
  QZ_CLASS(TUnrelated, TPersistent)
};

TEST(PluginClass, LookUpAcceptsOnlyDescendantsOfThePlugInBases) {
  RegisterModuleCoreClasses();
  RegisterClasses({TTestChannelForm::StaticClass(), TTestFunction::StaticClass(), TTestChannel::StaticClass(),
                   TUnrelated::StaticClass()});
  // Starts as a real class, so the null checked below must come from the failed look-up.
  TClass cls = TUnrelated::StaticClass();
  EXPECT_FALSE(FindPluginClass("TFSimpleRTFAddonClass", cls));
  EXPECT_EQ(cls, nullptr);
  // A registered class of the wrong kind is still handed back in cls; only the return value tells
  // that it is no plug-in.
  EXPECT_FALSE(FindPluginClass("TUnrelated", cls));
  EXPECT_EQ(cls, TUnrelated::StaticClass());
  EXPECT_FALSE(FindPluginClass("TPartListFunction", cls));
  EXPECT_TRUE(FindPluginClass("TTestFunction", cls));
  // Names are matched without regard to case.
  EXPECT_TRUE(FindPluginClass("ttestchannel", cls));
  EXPECT_EQ(cls, TTestChannel::StaticClass());

  // The channel form base counts once the forms have registered it.
  EXPECT_FALSE(FindPluginClass("TTestChannelForm", cls));
  RegisterClass(TFTolvanChannel::StaticClass());
  EXPECT_TRUE(FindPluginClass("TTestChannelForm", cls));
  // The class registry is shared by the whole process, so the base is taken out again for the
  // tests that follow.
  UnRegisterClass(TFTolvanChannel::StaticClass());
}

TEST(PluginClass, CreatingRunsTheDescendant) {
  // Run has been called by the time Create returns: 1 to 7 add up to 28.
  auto channel = TFTolvanSimpleChannel::Create(TTestChannel::StaticClass(), "x", 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(static_cast<TTestChannel*>(channel.get())->Ran, "x28");
  TUnrelated argument;
  auto function = TFTolvanSimpleFunction::Create(TTestFunction::StaticClass(), &argument);
  EXPECT_EQ(static_cast<TTestFunction*>(function.get())->Argument, &argument);
  // A class outside the function base is refused with an exception and not with a null result.
  EXPECT_THROW(TFTolvanSimpleFunction::Create(TUnrelated::StaticClass(), nullptr), EInvalidCast);
}

}  // namespace
}  // namespace qz
