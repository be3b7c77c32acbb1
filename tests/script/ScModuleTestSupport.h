// What a compiler would do with the class-library modules: look classes and members up by name, call
// methods, read and write properties through the item model, and compile routines (here: C++ callables).
#pragma once

#include "platform/rtl/StrUtils.h"
#include "script/ScConsts.h"
#include "script/ScScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace qz::test {

// A statement whose body is a C++ callable: what a compiled routine would do.
class TCallStatement : public TscStatement {
 public:
  TCallStatement(TscScript* program, std::function<void()> body) : TscStatement(program, "", ""), body_(std::move(body)) {}
  void Run() override { body_(); }

 private:
  std::function<void()> body_;
};

// A routine with the given parameters ("var" where byRef) whose body runs the callable.
inline TscProcVariable* AddRoutine(TscScript* script, std::string_view name, std::vector<bool> byRef,
                                   std::function<void(TscProcVariable*)> body) {
  auto* routine = new TscProcVariable(name, vkVariant, "", script);
  for (std::size_t i = 0; i < byRef.size(); ++i) {
    auto* param = new TscParamItem("P" + IntToStr(static_cast<int>(i)), vkVariant, "");
    param->ByRef = byRef[i];
    routine->AddRoutineParam(param);
  }
  routine->Body()->Statement()->Add(new TCallStatement(routine->Body(), [routine, body] { body(routine); }));
  script->AddObject(name, routine);
  return routine;
}

// A script with the system and math modules followed by the given ones.
class TModuleScript {
 public:
  explicit TModuleScript(std::initializer_list<TscRTTIModuleClass> modules) {
    SetScriptMessages();
    ScriptRttiModules()->insert(ScriptRttiModules()->end(), modules);
    script_.reset(new TscScript(nullptr));
    script_->InstantiateModules();
  }
  ~TModuleScript() { ScriptRttiModules()->resize(2); }

  TscClassVariable* Class(std::string_view name) {
    auto* cls = dynamic_cast<TscClassVariable*>(script_->Lookup(name));
    EXPECT_NE(cls, nullptr) << name;
    return cls;
  }
  // The member of that name registered on the class (published properties come first).
  template <class T = TscCustomHelper>
  T* Member(std::string_view cls, std::string_view name) {
    TscClassVariable* c = Class(cls);
    for (int i = c->MemberCount() - 1; i >= 0; --i)
      if (SameText(c->Members(i)->Name, name)) return dynamic_cast<T*>(c->Members(i));
    ADD_FAILURE() << cls << "." << name;
    return nullptr;
  }
  // Calls a method or reads an indexed property on the host value with the given arguments.
  Variant Call(std::string_view cls, std::string_view name, const Variant& host, std::vector<Variant> args = {}) {
    return WithArgs(cls, name, host, args)->ReadValue();
  }
  void Assign(std::string_view cls, std::string_view name, const Variant& host, std::vector<Variant> args,
              const Variant& value) {
    WithArgs(cls, name, host, args)->WriteValue(value);
  }
  Variant Get(std::string_view cls, std::string_view name, const Variant& host) {
    auto* p = Member<TscPropertyHelper>(cls, name);
    p->HostValue = host;
    return p->ReadValue();
  }
  void Set(std::string_view cls, std::string_view name, const Variant& host, const Variant& value) {
    auto* p = Member<TscPropertyHelper>(cls, name);
    p->HostValue = host;
    p->WriteValue(value);
  }
  // The names a class registered beyond its published properties, in order.
  std::vector<AnsiString> OwnMembers(std::string_view cls) {
    TscClassVariable* c = Class(cls);
    std::vector<AnsiString> names;
    for (int i = 0; i < c->MemberCount(); ++i) {
      auto* p = dynamic_cast<TscPropertyHelper*>(c->Members(i));
      if (!p || !p->Published) names.push_back(c->Members(i)->Name);
    }
    return names;
  }

  TOwned<TscScript> script_;

 private:
  TscMethodHelper* WithArgs(std::string_view cls, std::string_view name, const Variant& host,
                            const std::vector<Variant>& args) {
    auto* m = Member<TscMethodHelper>(cls, name);
    m->HostValue = host;
    for (std::size_t i = 0; i < args.size(); ++i) m->SetParamValue(static_cast<int>(i), args[i]);
    return m;
  }
};

}  // namespace qz::test
