/*
 * Binds script-visible class members to C++ functions. Registering a method, constructor or
 * property declares the member with the script and stores its function in a map; the script later
 * calls back through CallMethod, GetProperty or SetProperty, which look that function up again.
 * Both sides must build the same key from the registering class and the upper-cased member name. A
 * lookup that misses answers 0 or does nothing, whereas a hit on a wrong instance raises
 * EscHandleError.
 */
#include "script/ScModule.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"
#include "script/ScHandles.h"

namespace qz {

namespace {

AnsiString Key(std::string_view name) { return AnsiUpperCase(AnsiString(name)); }

// A member needs a living instance of the class it was registered on: nil or an instance of another
// class is no valid handle for it.
void CheckInstance(TObject* instance, TClass cls) {
  if (!instance || !instance->InheritsFrom(cls))
    throw EscHandleError(Format("Invalid object handle: %s", {ObjectToValue(instance).AsString()}));
}

}  // namespace

std::size_t TscClassLibraryModule::TKeyHash::operator()(const TKey& k) const noexcept {
  return std::hash<const void*>()(k.Class) ^ (std::hash<std::string>()(k.Name) << 1);
}

// Answers the existing variable when the same class was registered before, and null when the
// class's name already belongs to another script item.
TscClassVariable* TscClassLibraryModule::AddClass(TClass cls, std::string_view baseName) {
  return Script->AddScriptClass(cls, baseName);
}

void TscClassLibraryModule::AddMethod(TscClassVariable* cls, std::string_view declaration, TMethodFn fn) {
  TscMethodHelper* method = cls->AddClassMethod(declaration, TscMethodCallHandler(this, &TscClassLibraryModule::CallMethod));
  // The key takes its name from the helper, which has already parsed the declaration, so both
  // agree on where the name ends.
  methods_[{cls->ClassType, method->UpperName}] = std::move(fn);
}

void TscClassLibraryModule::AddConstructor(TscClassVariable* cls, std::string_view declaration, TMethodFn fn) {
  TscMethodHelper* method =
      cls->AddConstructorMethod(declaration, TscMethodCallHandler(this, &TscClassLibraryModule::CallMethod));
  methods_[{cls->ClassType, method->UpperName}] = std::move(fn);
}

void TscClassLibraryModule::AddProperty(TscClassVariable* cls, std::string_view name, std::string_view typeName,
                                        TGetFn get, TSetFn set) {
  // Taken before set is moved from below, since a moved-from std::function no longer tells
  // reliably whether it held a target.
  const bool writable = static_cast<bool>(set);
  cls->AddClassProperty(name, typeName, TscPropertyGetHandler(this, &TscClassLibraryModule::GetProperty),
                        writable ? TscPropertySetHandler(this, &TscClassLibraryModule::SetProperty)
                                 : TscPropertySetHandler());
  getters_[{cls->ClassType, Key(name)}] = std::move(get);
  if (writable) setters_[{cls->ClassType, Key(name)}] = std::move(set);
}

void TscClassLibraryModule::AddIndexed(TscClassVariable* cls, std::string_view name, std::string_view indexTypes,
                                       std::string_view typeName, TMethodFn get, TMethodFn set, bool isDefault) {
  const TscMethodCallHandler handler(this, &TscClassLibraryModule::CallMethod);
  const bool readOnly = !set;
  if (isDefault) cls->AddDefaultIndexedProperty(name, indexTypes, typeName, handler, readOnly);
  else cls->AddIndexedProperty(name, indexTypes, typeName, handler, readOnly);
  // The suffixes match the names TscMethodHelper builds for reading and writing an indexed member:
  // Items is stored as ITEMS.GET and ITEMS.SET.
  methods_[{cls->ClassType, Key(name) + ".GET"}] = std::move(get);
  if (set) methods_[{cls->ClassType, Key(name) + ".SET"}] = std::move(set);
}

void TscClassLibraryModule::AddEvent(TscClassVariable* cls, std::string_view name, TscEventAdapterClass adapter) {
  cls->AddClassEvent(name, adapter);
}

void TscClassLibraryModule::AddIntegerConstants(std::initializer_list<std::pair<const char*, Integer>> constants) {
  for (const auto& [name, value] : constants) Script->AddConstant(name, "Integer", value);
}

Variant TscClassLibraryModule::CallMethod(TObject* instance, TClass cls, const AnsiString& name,
                                          TscMethodHelper* caller) {
  // Searches by the caller's class because cls may come from a descendant's class reference, under
  // which nothing was stored.
  const auto it = methods_.find({caller->ClassType, name});
  if (it == methods_.end()) return 0;
  // A constructor may be called on a class reference, where the instance is null and the check
  // would reject it.
  if (caller->Kind != vkConstructor) CheckInstance(instance, caller->ClassType);
  return it->second(instance, cls, caller);
}

Variant TscClassLibraryModule::GetProperty(TObject* instance, TClass cls, const AnsiString& name) {
  // Here cls is the class the property helper was registered on, so it serves both for the key and
  // for the instance check.
  const auto it = getters_.find({cls, name});
  if (it == getters_.end()) return 0;
  CheckInstance(instance, cls);
  return it->second(instance);
}

void TscClassLibraryModule::SetProperty(TObject* instance, TClass cls, const AnsiString& name, const Variant& value) {
  const auto it = setters_.find({cls, name});
  if (it == setters_.end()) return;
  CheckInstance(instance, cls);
  it->second(instance, value);
}

Integer IntParam(TscMethodHelper* caller, int index) { return caller->ParamValue(index).AsInteger(); }
AnsiString TextParam(TscMethodHelper* caller, int index) { return VarToStr(caller->ParamValue(index)); }
bool BoolParam(TscMethodHelper* caller, int index) { return caller->ParamValue(index).AsBoolean(); }
TObject* ObjectParamOf(TscMethodHelper* caller, int index) { return ValueToObject(caller->ParamValue(index)); }

}  // namespace qz
