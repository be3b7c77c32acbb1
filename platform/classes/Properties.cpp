/*
 * Finds published properties and methods in the class tables and reads, writes and converts values
 * through the accessors stored there. Lookups by name start at a class and follow Parent, so a
 * descendant's entry hides an ancestor's. Functions taking a path first resolve it to a property
 * and the object that has it, then check the kind, then call the accessor; overloads taking a
 * TPropInfo expect the caller to have resolved it. Unresolved names and unsuitable kinds raise
 * EPropertyError, while set texts raise EPropertyConvertError.
 */
#include "platform/classes/Properties.h"

#include "platform/classes/Components.h"
#include "platform/classes/Consts.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>

namespace qz {

namespace {

[[noreturn]] void UnknownProperty(std::string_view name) {
  throw EPropertyError(Format(SUnknownProperty, {name}));
}

[[noreturn]] void InvalidValue() { throw EPropertyError(SInvalidPropertyValue); }

// The error quotes the whole path, not the segment that failed, and is also raised when an object
// along the path is null.
const TPropInfo& ResolveOrRaise(TObject* obj, std::string_view path, TObject*& target) {
  const TPropInfo* p = ResolvePropPath(obj, path, target);
  if (!p) UnknownProperty(path);
  return *p;
}

// Has to run before an accessor is called: TPublisher fills just the accessors that belong to a
// property's kind, and calling an empty std::function throws std::bad_function_call.
void CheckKind(const TPropInfo& p, std::initializer_list<TTypeKind> kinds) {
  if (std::find(kinds.begin(), kinds.end(), p.Kind) == kinds.end()) InvalidValue();
}

}  // namespace

int TEnumInfo::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], name)) return static_cast<int>(i);
  return -1;
}

AnsiString TEnumInfo::NameOf(int value) const {
  return value >= 0 && value < static_cast<int>(Names.size()) ? Names[value] : AnsiString();
}

bool TPropInfo::IsDefaultValue(TObject* obj) const {
  switch (Kind) {
    case tkClass: return false;
    case tkMethod: return !GetMethod(obj).Assigned;
    case tkFloat: return GetValue(obj).AsDouble() == (HasDefault ? DefaultValue.AsDouble() : 0.0);
    // A declared default plays no part for strings; only the empty string counts.
    case tkString: return GetValue(obj).AsString().empty();
    case tkWString: return GetValue(obj).AsWideString().empty();
    case tkVariant: return GetValue(obj).IsEmpty();
    case tkInt64: return GetValue(obj).AsInt64() == (HasDefault ? DefaultValue.AsInt64() : 0);
    case tkChar: return HasDefault && GetValue(obj).AsString() == DefaultValue.AsString();
    // Without a declared default no ordinal counts as default, not even 0. With Default(64), 64
    // gives true and 0 gives false.
    default: return HasDefault && GetValue(obj).AsInt64() == DefaultValue.AsInt64();
  }
}

bool TPropInfo::IsComponentReference() const {
  // The kind is tested first because PropClass stays null for properties that are not of a class
  // kind.
  return Kind == tkClass && PropClass->InheritsFrom(TComponent::StaticClass());
}

const TPropInfo* GetPropInfo(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->Parent)
    for (const auto& p : c->Tables().Properties)
      if (SameText(p->Name, name)) return p.get();
  return nullptr;
}

std::vector<const TPropInfo*> GetPropList(TClass cls) {
  std::vector<TClass> chain;
  for (TClass c = cls; c; c = c->Parent) chain.push_back(c);
  std::vector<const TPropInfo*> list;
  // Walks the chain backwards, from the root class down to cls, so that ancestors come first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& p : (*it)->Tables().Properties) {
      auto same = std::find_if(list.begin(), list.end(), [&](const TPropInfo* q) { return SameText(q->Name, p->Name); });
      // The replacement keeps the ancestor's place in the list. If the parent publishes Left and
      // Width and the descendant publishes Left and Font, the result is the descendant's Left,
      // then Width, then Font.
      if (same != list.end()) *same = p.get();
      else list.push_back(p.get());
    }
  return list;
}

const TMethodInfo* FindMethodInfo(TClass cls, std::string_view name) {
  for (TClass c = cls; c; c = c->Parent)
    for (const auto& m : c->Tables().Methods)
      if (SameText(m->Name, name)) return m.get();
  return nullptr;
}

AnsiString FindMethodName(TClass cls, const TMethodCode& code) {
  for (TClass c = cls; c; c = c->Parent)
    for (const auto& m : c->Tables().Methods)
      if (m->Code == code) return m->Name;
  return {};
}

// For "Font.Name" the first pass finds Font on obj and moves target to the object it holds; the
// second finds Name there, sees no further dot and returns it. After a nullptr result target may
// be left at an object midway, so it is meaningful only on success.
const TPropInfo* ResolvePropPath(TObject* obj, std::string_view path, TObject*& target) {
  target = obj;
  for (;;) {
    // Covers a null obj as well as a class property along the path that currently holds no object.
    if (!target) return nullptr;
    std::size_t dot = path.find('.');
    // Without a dot the length is npos, so substr yields the whole remaining path.
    const TPropInfo* p = GetPropInfo(target, path.substr(0, dot));
    if (!p || dot == std::string_view::npos) return p;
    if (p->Kind != tkClass) return nullptr;
    target = p->GetObject(target);
    path.remove_prefix(dot + 1);
  }
}

AnsiString GetEnumName(const TEnumInfo& info, int value) { return info.NameOf(value); }

int GetEnumValue(const TEnumInfo& info, std::string_view name) { return info.IndexOf(name); }

// With the names a, b, c and mask 5 (bits 0 and 2) the result is "[a,c]". Bits that have no name
// are left out of the text.
AnsiString SetToString(const TEnumInfo& info, std::uint64_t mask, bool brackets) {
  AnsiString s;
  // The limit of 64 matters because shifting a 64-bit value by 64 or more is undefined.
  for (std::size_t i = 0; i < info.Names.size() && i < 64; ++i) {
    if (!(mask & (std::uint64_t{1} << i))) continue;
    if (!s.empty()) s += ',';
    s += info.Names[i];
  }
  return brackets ? "[" + s + "]" : s;
}

std::uint64_t StringToSet(const TEnumInfo& info, std::string_view text) {
  // The views below point into t, so it must outlive the loop.
  AnsiString t = Trim(text);
  std::string_view v = t;
  // Each bracket is optional on its own, and empty parts are skipped below, so "[]" gives 0 and
  // "a,,c" gives the same mask as "a,c".
  if (!v.empty() && v.front() == '[') v.remove_prefix(1);
  if (!v.empty() && v.back() == ']') v.remove_suffix(1);
  std::uint64_t mask = 0;
  for (const AnsiString& part : SplitString(v, ",")) {
    AnsiString name = Trim(part);
    if (name.empty()) continue;
    int value = info.IndexOf(name);
    if (value < 0) throw EPropertyConvertError(Format(SInvalidPropertyElement, {name}));
    mask |= std::uint64_t{1} << value;
  }
  return mask;
}

namespace classes_detail {

// A string is looked up strictly as a name, so "2" is rejected unless an element is called that;
// numeric values pass through as the ordinal.
int EnumOrdinal(const TPropInfo& prop, const Variant& v) {
  if (!VarIsStr(v)) return v.AsInteger();
  int value = prop.EnumType->IndexOf(v.AsString());
  if (value < 0) InvalidValue();
  return value;
}

std::uint64_t SetMask(const TPropInfo& prop, const Variant& v) {
  if (VarIsStr(v)) return StringToSet(*prop.EnumType, v.AsString());
  return static_cast<std::uint64_t>(v.AsInt64());
}

}  // namespace classes_detail

Variant GetPropValue(TObject* obj, std::string_view path, bool preferStrings) {
  TObject* target = nullptr;
  const TPropInfo& p = ResolveOrRaise(obj, path, target);
  // Checked before the call because class and method properties have no GetValue.
  if (p.Kind == tkClass || p.Kind == tkMethod) InvalidValue();
  Variant v = p.GetValue(target);
  if (preferStrings && p.Kind == tkEnumeration) return p.EnumType->NameOf(v.AsInteger());
  if (preferStrings && p.Kind == tkSet) return SetToString(*p.EnumType, static_cast<std::uint64_t>(v.AsInt64()));
  return v;
}

void SetPropValue(TObject* obj, const TPropInfo& prop, const Variant& value) {
  // Comes before the read-only test: SetValue is empty for these kinds too, and they would
  // otherwise be reported as read-only.
  if (prop.Kind == tkClass || prop.Kind == tkMethod) InvalidValue();
  if (!prop.SetValue) throw EPropertyError(Format(SReadOnlyProperty, {prop.Name}));
  prop.SetValue(obj, value);
}

void SetPropValue(TObject* obj, std::string_view path, const Variant& value) {
  TObject* target = nullptr;
  const TPropInfo& p = ResolveOrRaise(obj, path, target);
  SetPropValue(target, p, value);
}

TObject* GetObjectProp(TObject* obj, std::string_view path) {
  TObject* target = nullptr;
  const TPropInfo& p = ResolveOrRaise(obj, path, target);
  CheckKind(p, {tkClass});
  return p.GetObject(target);
}

void SetObjectProp(TObject* obj, std::string_view path, TObject* value) {
  TObject* target = nullptr;
  const TPropInfo& p = ResolveOrRaise(obj, path, target);
  CheckKind(p, {tkClass});
  if (!p.SetObject) throw EPropertyError(Format(SReadOnlyProperty, {p.Name}));
  // Null is accepted and passed on to the setter; any other object must descend from the
  // property's class.
  if (value && !value->InheritsFrom(p.PropClass)) InvalidValue();
  p.SetObject(target, value);
}

TMethodValue GetMethodProp(TObject* obj, std::string_view path) {
  TObject* target = nullptr;
  const TPropInfo& p = ResolveOrRaise(obj, path, target);
  CheckKind(p, {tkMethod});
  return p.GetMethod(target);
}

void SetMethodProp(TObject* obj, const TPropInfo& prop, TObject* instance, const TMethodInfo* method) {
  CheckKind(prop, {tkMethod});
  if (!prop.SetMethod) throw EPropertyError(Format(SReadOnlyProperty, {prop.Name}));
  if (!method || !instance) {
    prop.SetMethod(obj, nullptr);
    return;
  }
  // The types must match exactly, since the setter extracts the event with any_cast, which throws
  // on any other type. The type_info objects are compared, not their addresses, because one type
  // may have several.
  if (*method->Signature != *prop.Signature) InvalidValue();
  // A local is enough here: the setter copies the event out of the std::any during the call.
  std::any event = method->MakeEvent(instance);
  prop.SetMethod(obj, &event);
}

void SetMethodProp(TObject* obj, std::string_view path, TObject* instance, std::string_view methodName) {
  TObject* target = nullptr;
  const TPropInfo& p = ResolveOrRaise(obj, path, target);
  const TMethodInfo* method = nullptr;
  // An empty name leaves method null, which clears the event. A name given without an instance is
  // an error and does not clear it.
  if (!methodName.empty()) {
    method = instance ? FindMethodInfo(instance->ClassType(), methodName) : nullptr;
    if (!method) throw EPropertyError(Format(SUnknownMethod, {methodName}));
  }
  SetMethodProp(target, p, instance, method);
}

AnsiString GetMethodPropName(TObject* obj, const TPropInfo& prop) {
  TMethodValue v = prop.GetMethod(obj);
  return v.Assigned && v.Instance ? FindMethodName(v.Instance->ClassType(), v.Code) : AnsiString();
}

}  // namespace qz
