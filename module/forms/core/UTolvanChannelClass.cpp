/*
 * Creates objects from a class reference and finds such classes by name. Both Create methods check
 * the class, make the object and call its Run or Created before they hand it over, so a caller
 * receives it with that work already done.
 */
#include "module/forms/core/UTolvanChannelClass.h"

namespace qz {

namespace {

template <class Base>
TOwned<Base> CreateDescendant(TClass cls) {
  // The test must come before the static_cast, which checks nothing itself; a null class is
  // refused too.
  if (!cls || !cls->InheritsFrom(Base::StaticClass())) throw EInvalidCast(SInvalidCast);
  return TOwned<Base>(static_cast<Base*>(cls->Create()));
}

}  // namespace

TOwned<TFTolvanSimpleChannel> TFTolvanSimpleChannel::Create(TClass cls, const AnsiString& text, Integer code,
                                                            Integer p1, Integer p2, Integer p3, Integer p4,
                                                            Integer p5, Integer p6) {
  auto channel = CreateDescendant<TFTolvanSimpleChannel>(cls);
  channel->Run(text, code, p1, p2, p3, p4, p5, p6);
  return channel;
}

TOwned<TFTolvanSimpleFunction> TFTolvanSimpleFunction::Create(TClass cls, TObject* argument) {
  auto function = CreateDescendant<TFTolvanSimpleFunction>(cls);
  function->Created(argument);
  return function;
}

bool FindPluginClass(std::string_view className, TClass& cls) {
  cls = GetClass(className);
  if (!cls) return false;
  TClass channelForm = GetClass("TFTolvanChannel");
  // While no channel form is registered, only the other two bases count.
  return (channelForm && cls->InheritsFrom(channelForm)) ||
         cls->InheritsFrom(TFTolvanSimpleFunction::StaticClass()) ||
         cls->InheritsFrom(TFTolvanSimpleChannel::StaticClass());
}

void RegisterChannelClasses() {
  RegisterClasses({TFTolvanSimpleChannel::StaticClass(), TFTolvanSimpleFunction::StaticClass()});
}

}  // namespace qz
