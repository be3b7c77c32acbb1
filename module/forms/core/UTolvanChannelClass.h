// Bases of optional pieces found by class name at run time, and the look-up that accepts only their
// descendants. The channel form base TFTolvanChannel is a form and lives with the forms; it is
// recognised here by its registered name.
#pragma once

#include "platform/classes/Components.h"

#include <string_view>

namespace qz {

class TFTolvanSimpleChannel : public TPersistent {
  QZ_CLASS(TFTolvanSimpleChannel, TPersistent)

 public:
  virtual void Run(const AnsiString& text, Integer code, Integer p1, Integer p2, Integer p3, Integer p4, Integer p5,
                   Integer p6) {}
  // Creating a channel runs it: a new object of the class (a descendant of this one), run with the arguments.
  static TOwned<TFTolvanSimpleChannel> Create(TClass cls, const AnsiString& text, Integer code, Integer p1,
                                              Integer p2, Integer p3, Integer p4, Integer p5, Integer p6);
};

class TFTolvanSimpleFunction : public TPersistent {
  QZ_CLASS(TFTolvanSimpleFunction, TPersistent)

 public:
  // The work a descendant does while being created (argument nullptr when created without one).
  virtual void Created(TObject* argument) {}
  virtual void Call(TObject* a, TObject* b, TObject* c) {}
  virtual void Call(TObject* a, TObject* b, TObject* c, TObject* d, TObject* e, TObject* f) {}
  virtual void Call() {}
  // A new object of the class (a descendant of this one) that has done its creation work.
  static TOwned<TFTolvanSimpleFunction> Create(TClass cls, TObject* argument);
};

// Looks the name up in the class registry and hands out the class found (or nullptr); true only when it
// derives from TFTolvanChannel, TFTolvanSimpleFunction or TFTolvanSimpleChannel.
bool FindPluginClass(std::string_view className, TClass& cls);

// TFTolvanSimpleChannel and TFTolvanSimpleFunction (TFTolvanChannel is registered by the forms).
void RegisterChannelClasses();

}  // namespace qz
