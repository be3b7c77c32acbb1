// The pattern every class-library module follows: classes registered with their members, and three
// handlers that serve the members through one table keyed by the registering class and the upper-cased
// member name (".GET"/".SET" appended for indexed properties).
#pragma once

#include "script/ScScript.h"

#include <functional>
#include <unordered_map>

namespace qz {

class TscClassLibraryModule : public TscRTTIModule {
 public:
  // A method, constructor or indexed accessor; the class is the class reference of a "Create" call
  // (else the registering class), the instance is checked against the registering class.
  using TMethodFn = std::function<Variant(TObject* instance, TClass cls, TscMethodHelper* caller)>;
  using TGetFn = std::function<Variant(TObject* instance)>;
  using TSetFn = std::function<void(TObject* instance, const Variant& value)>;

 protected:
  explicit TscClassLibraryModule(TscScript* script) : TscRTTIModule(script) {}

  TscClassVariable* AddClass(TClass cls, std::string_view baseName);
  void AddMethod(TscClassVariable* cls, std::string_view declaration, TMethodFn fn);
  void AddConstructor(TscClassVariable* cls, std::string_view declaration, TMethodFn fn);
  // Read-only without a setter.
  void AddProperty(TscClassVariable* cls, std::string_view name, std::string_view typeName, TGetFn get,
                   TSetFn set = {});
  // The setter finds the assigned value as the parameter after the indices; read-only without one.
  void AddIndexed(TscClassVariable* cls, std::string_view name, std::string_view indexTypes,
                  std::string_view typeName, TMethodFn get, TMethodFn set = {}, bool isDefault = false);
  void AddEvent(TscClassVariable* cls, std::string_view name, TscEventAdapterClass adapter);
  // Integer constants, each of type "Integer".
  void AddIntegerConstants(std::initializer_list<std::pair<const char*, Integer>> constants);

 private:
  struct TKey {
    TClass Class;
    AnsiString Name;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& k) const noexcept;
  };
  Variant CallMethod(TObject* instance, TClass cls, const AnsiString& name, TscMethodHelper* caller);
  Variant GetProperty(TObject* instance, TClass cls, const AnsiString& name);
  void SetProperty(TObject* instance, TClass cls, const AnsiString& name, const Variant& value);

  std::unordered_map<TKey, TMethodFn, TKeyHash> methods_;
  std::unordered_map<TKey, TGetFn, TKeyHash> getters_;
  std::unordered_map<TKey, TSetFn, TKeyHash> setters_;
};

// The instance of a member, already checked against the class the member was registered on.
template <class T>
T* As(TObject* instance) {
  return static_cast<T*>(instance);
}

// Runs a procedure member; its answer is nothing.
template <class F>
Variant Done(F&& f) {
  f();
  return Variant();
}

// Argument conversions shared by the modules.
Integer IntParam(TscMethodHelper* caller, int index);
AnsiString TextParam(TscMethodHelper* caller, int index);
bool BoolParam(TscMethodHelper* caller, int index);
TObject* ObjectParamOf(TscMethodHelper* caller, int index);
// nil stays nil; an object of another class raises the platform's invalid-cast error.
template <class T>
T* ObjectParam(TscMethodHelper* caller, int index) {
  return ObjectAs<T>(ObjectParamOf(caller, index));
}

}  // namespace qz
