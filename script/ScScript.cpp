/*
 * Holds the script's object model: variables, helpers for members and indexing, routines, event
 * adapters, statements and the script that owns them. Names live in a list sorted by upper-cased
 * key, and a lookup goes from a script to its parents. Reading or writing an item goes through
 * ReadValue and WriteValue, which for helpers act on the object in HostValue by published property
 * information or by a registered handler. Declarations are parsed from text, so the types they
 * mention should be registered first: an unknown type name counts as a class.
 */
#include "script/ScScript.h"

#include "platform/classes/Consts.h"
#include "platform/classes/Properties.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TryFinally.h"
#include "script/ScConsts.h"
#include "script/ScHandles.h"
#include "script/ScMathFunctions.h"
#include "script/ScParser.h"
#include "script/ScSysFunctions.h"

#include <algorithm>
#include <cctype>

namespace qz {

// --- TscItemList ---

TscItemList::~TscItemList() { TscItemList::Clear(); }

// The list owns its items. It is emptied before the first delete, so a destructor that looks back
// at the list finds no half-freed entries.
void TscItemList::Clear() {
  std::vector<TObject*> items;
  items.swap(items_);
  for (TObject* item : items) delete item;
}

TObject* TscItemList::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return items_[static_cast<std::size_t>(index)];
}

// --- TscCustomVariable ---

TscCustomVariable::TscCustomVariable(std::string_view name, TscValueKind kind, std::string_view typeText)
    : Name(name), Kind(kind), TypeText(typeText), UpperName(AnsiUpperCase(name)) {}

// Assigning to a read-only variable is ignored without an error.
void TscCustomVariable::WriteValue(const Variant& value) {
  if (!ReadOnly) Value = value;
}

Variant TscCustomVariable::ReadValue() { return Value; }

TscParamItem* TscCustomVariable::Params(int index) const { return static_cast<TscParamItem*>(Items(index)); }

void TscCustomVariable::AddParam(TscParamItem* param) { Add(param); }

// --- TscProcVariable ---

TscProcVariable::TscProcVariable(std::string_view name, TscValueKind kind, std::string_view typeText,
                                 TscScript* parent)
    : TscCustomVariable(name, kind, typeText), body_(new TscScript(nullptr)) {
  body_->Parent = parent;
}

// The parameters stand in two lists, this item's and the body's. They are taken out of the body
// first, because both lists delete what they hold and would free them twice.
TscProcVariable::~TscProcVariable() {
  for (int i = 0; i < ParamCount(); ++i) body_->Remove(Params(i));
  body_->Free();
}

void TscProcVariable::AddRoutineParam(TscParamItem* param) {
  AddParam(param);
  body_->AddObject(param->Name, param);  // seen there; owned here
}

// Reading a routine is what calls it. A function's result is then taken from the variable behind
// Link; without a result the answer is Null.
Variant TscProcVariable::ReadValue() {
  Run();
  return HasResult && Link ? Link->Value : Null();
}

void TscProcVariable::Run() {
  // The old state is put back instead of plain false, so an inner call that returns does not mark
  // a still active outer call as finished.
  const bool wasRunning = Running;
  Running = true;
  TryFinally(
      [&] {
        body_->ClearStopFlags();
        body_->Running = true;
        body_->Statement()->Run();
      },
      [&] {
        // Also runs when a statement raises, so a stop flag left by this call cannot cut the next
        // one short.
        body_->ClearStopFlags();
        body_->Running = false;
        Running = wasRunning;
      });
}

// --- helpers ---

namespace {

TscParamItem* NewParam(std::string_view name, TscValueKind kind, bool optional) {
  auto* param = new TscParamItem(name, kind, "");
  param->Optional = optional;
  return param;
}

}  // namespace

// Room for up to three indices. The first is required and the other two are optional, since the
// number of dimensions is known only when the host's value is looked at.
TscArrayHelper::TscArrayHelper() : TscCustomHelper("__ArrayHelper", vkVariant, "") {
  AddParam(NewParam("", vkVariant, false));
  AddParam(NewParam("", vkVariant, true));
  AddParam(NewParam("", vkVariant, true));
}

// The host array's dimensions decide how many parameters are used, not how many were passed. A
// value that is no array, or has more than three dimensions, answers false; reading then gives
// Null and writing does nothing.
bool TscArrayHelper::Indices(std::vector<int>& indices) const {
  const int dims = VarArrayDimCount(Host->Value);
  if (dims < 1 || dims > 3) return false;
  for (int i = 0; i < dims; ++i) indices.push_back(Params(i)->Value.AsInteger());
  return true;
}

Variant TscArrayHelper::ReadValue() {
  std::vector<int> i;
  if (!Host || !Indices(i)) return Null();
  switch (i.size()) {
    case 1: return Host->Value.GetElement({i[0]});
    case 2: return Host->Value.GetElement({i[0], i[1]});
    default: return Host->Value.GetElement({i[0], i[1], i[2]});
  }
}

void TscArrayHelper::WriteValue(const Variant& value) {
  std::vector<int> i;
  if (!Host || !Indices(i)) return;
  switch (i.size()) {
    case 1: Host->Value.PutElement({i[0]}, value); break;
    case 2: Host->Value.PutElement({i[0], i[1]}, value); break;
    default: Host->Value.PutElement({i[0], i[1], i[2]}, value); break;
  }
}

TscStringHelper::TscStringHelper() : TscCustomHelper("__StringHelper", vkChar, "") {
  AddParam(NewParam("", vkInteger, false));
}

// Positions are 1-based: in "abc" index 2 gives "b". An index outside the string answers an empty
// string and raises nothing.
Variant TscStringHelper::ReadValue() {
  const AnsiString s = VarToStr(HostValue);
  const int index = Params(0)->Value.AsInteger();
  if (index < 1 || index > static_cast<int>(s.size())) return AnsiString();
  return AnsiString(1, s[static_cast<std::size_t>(index - 1)]);
}

// Changes one character in a copy and writes the whole string back through the host, so the host's
// own write rules apply. Only the first character of the value is used; an empty value or an index
// outside the string changes nothing.
void TscStringHelper::WriteValue(const Variant& value) {
  AnsiString s = VarToStr(HostValue);
  const int index = Params(0)->Value.AsInteger();
  const AnsiString c = VarToStr(value);
  if (index < 1 || index > static_cast<int>(s.size()) || c.empty()) return;
  s[static_cast<std::size_t>(index - 1)] = c[0];
  HostValue = s;
  if (Host) Host->WriteValue(s);
}

// --- TscPropertyHelper ---

Variant TscPropertyHelper::ReadValue() {
  // Stays Null when a published property has no instance, is not found, or has a kind that the
  // switch does not cover.
  Variant result = Null();
  TObject* instance = ValueToObject(HostValue);
  if (Published && instance) {
    if (const TPropInfo* prop = GetPropInfo(instance, Name)) {
      switch (prop->Kind) {
        case tkClass: result = ObjectToValue(prop->GetObject(instance)); break;
        case tkChar: result = VarToStr(prop->GetValue(instance)); break;
        case tkInteger: case tkInt64: case tkEnumeration: case tkSet: case tkFloat: case tkString:
        case tkWString: case tkVariant: case tkBoolean:
          result = prop->GetValue(instance);
          break;
        default: break;
      }
    }
  } else if (Getter) {
    result = Getter(instance, ClassType, UpperName);
  }
  // Handlers may answer a number for a Boolean property; 0 becomes False and other numbers become
  // True.
  if (Kind == vkBoolean) result = !(result == Variant(0));
  return result;
}

void TscPropertyHelper::WriteValue(const Variant& value) {
  if (ReadOnly) return;
  TObject* instance = ValueToObject(HostValue);
  // Members added by hand go to their setter even with a null instance, which leaves the check to
  // the handler. Published ones are written through the property information below and skip a null
  // instance.
  if (!Published) {
    if (Setter) Setter(instance, ClassType, UpperName, value);
    return;
  }
  const TPropInfo* prop = instance ? GetPropInfo(instance, Name) : nullptr;
  if (!prop || prop->ReadOnly()) return;
  switch (prop->Kind) {
    case tkClass: prop->SetObject(instance, ValueToObject(value)); break;
    case tkBoolean: prop->SetValue(instance, Variant(value == Variant(true))); break;
    case tkChar: {
      const AnsiString s = VarToStr(value);
      // A character property needs exactly one character, so a longer text is cut to its first and
      // an empty one becomes NUL.
      prop->SetValue(instance, Variant(s.empty() ? '\0' : s[0]));
      break;
    }
    case tkInteger: case tkInt64: case tkEnumeration: case tkSet: prop->SetValue(instance, value.AsInt64()); break;
    case tkFloat: prop->SetValue(instance, value.AsDouble()); break;
    case tkString: prop->SetValue(instance, VarToStr(value)); break;
    case tkWString: prop->SetValue(instance, VarToWideStr(value)); break;
    case tkVariant: prop->SetValue(instance, value); break;
    default: break;
  }
}

// --- TscMethodHelper ---

TscMethodHelper::TscMethodHelper(std::string_view declaration, TscScript* script)
    : TscCustomHelper("", vkVariant, ""), Declaration(declaration) {
  // The declaration is parsed into a temporary item whose name, type and flags are copied over.
  std::unique_ptr<TscCustomVariable> parsed = ParseDeclaration(declaration, script);
  Name = parsed->Name;
  UpperName = parsed->UpperName;
  TypeText = parsed->TypeText;
  Kind = parsed->Kind;
  MacroFlag = parsed->MacroFlag;
  ReadOnly = true;
  Script = script;
  // Takes the parameters over from the temporary item, which would otherwise delete them when it
  // goes out of scope.
  items_ = parsed->ReleaseItems();
  ParamArray = VarArrayCreate({0, ParamCount() - 1}, varVariant);
  // Built once here because they are needed at each indexed access; they must equal the keys under
  // which a module stores its accessors.
  getName_ = UpperName + ".GET";
  setName_ = UpperName + ".SET";
}

// A class reference in HostValue leaves the instance null and replaces cls; an object leaves cls
// at the registering class.
void TscMethodHelper::HostOf(TObject*& instance, TClass& cls) const {
  instance = nullptr;
  cls = ClassType;
  if (TClass ref = ValueToClass(HostValue)) cls = ref;  // a class reference: "Create" and class methods
  else instance = ValueToObject(HostValue);
}

Variant TscMethodHelper::ReadValue() {
  TObject* instance;
  TClass cls;
  HostOf(instance, cls);
  // An indexed property is registered as one method but served by two functions, told apart by the
  // name passed on.
  const AnsiString& name = Indexed ? getName_ : UpperName;
  if (Handler) return Handler(instance, cls, name, this);
  if (ArrayHandler) return CallArrayHandler(instance, cls, name, nullptr);
  return 0;
}

void TscMethodHelper::WriteValue(const Variant& value) {
  if (!Indexed) return;
  TObject* instance;
  TClass cls;
  HostOf(instance, cls);
  if (Handler) {
    // The handler finds the new value as the parameter after the indices, through ParamValue. It
    // is cleared even when the handler raises, so a later call cannot pick up a stale value.
    AssignedValue = value;
    TryFinally([&] { Handler(instance, cls, setName_, this); }, [&] { AssignedValue = Null(); });
  } else if (ArrayHandler) {
    CallArrayHandler(instance, cls, setName_, &value);
  }
}

// Passes the parameters as one variant array, with an assigned value in an extra last slot: two
// indices and a value fill elements 0, 1 and 2. After the call, elements of by-reference
// parameters are copied back.
Variant TscMethodHelper::CallArrayHandler(TObject* instance, TClass cls, const AnsiString& name,
                                          const Variant* assigned) {
  const int n = ParamCount();
  // An assignment needs one element more than ParamArray has, so it gets an array of its own.
  Variant params = assigned ? VarArrayCreate({0, n}, varVariant) : ParamArray;
  for (int i = 0; i < n; ++i) params.PutElement(i, Params(i)->Value);
  if (assigned) params.PutElement(n, *assigned);
  const Variant result = ArrayHandler(instance, cls, name, params);
  for (int i = 0; i < n; ++i)
    if (Params(i)->ByRef) Params(i)->Value = params.GetElement(i);
  if (!assigned) ParamArray = params;
  return result;
}

Variant TscMethodHelper::ParamValue(int index) const {
  // The index just past the parameters stands for the assigned value. Larger or negative ones
  // raise EListError through Params.
  if (index == ParamCount()) return AssignedValue;
  return Params(index)->Value;
}

void TscMethodHelper::SetParamValue(int index, const Variant& value) { Params(index)->Value = value; }

// --- TscEventHelper ---

void TscEventHelper::WriteValue(const Variant& value) {
  // The value is the name of a script routine, or the text "0" to detach the event. A null
  // instance, or a name that is no method property, is passed over silently; a name that is no
  // routine raises an error.
  TObject* instance = ValueToObject(HostValue);
  const TPropInfo* prop = instance ? GetPropInfo(instance, Name) : nullptr;
  if (!prop || prop->Kind != tkMethod || !prop->SetMethod) return;
  const AnsiString text = VarToStr(value);
  if (text == "0") {
    prop->SetMethod(instance, nullptr);
    return;
  }
  auto* routine = dynamic_cast<TscProcVariable*>(Script ? Script->Lookup(text) : nullptr);
  if (!routine) throw Exception(SEventError);
  TscCustomEvent* adapter = AdapterClass(instance, routine);
  // The script's item list takes ownership of the adapter, which must outlive this call because
  // the control's event now leads to it.
  Script->AddObject("", adapter);
  const std::any event = adapter->EventRoutine();
  prop->SetMethod(instance, &event);
}

// --- TscCustomEvent ---

void TscCustomEvent::CallHandler(std::span<Variant> args) {
  // An event that fires again while its routine is still running is dropped, since the routine has
  // a single set of parameter variables that a second call would overwrite.
  if (Handler->Running) return;
  // Surplus event arguments are ignored, and surplus routine parameters keep the value they had.
  const int n = std::min(static_cast<int>(args.size()), Handler->ParamCount());
  bool byRef = false;
  for (int i = 0; i < n; ++i) {
    TscParamItem* param = Handler->Params(i);
    param->WriteValue(args[static_cast<std::size_t>(i)]);
    byRef = byRef || param->ByRef;
  }
  Handler->Run();
  // Spares the second loop when the routine declares no "var" parameter; otherwise the changed
  // values go back to the code that fired the event.
  if (!byRef) return;
  for (int i = 0; i < n; ++i)
    if (Handler->Params(i)->ByRef) args[static_cast<std::size_t>(i)] = Handler->Params(i)->Value;
}

// --- TscClassVariable ---

namespace {

struct TPropKind {
  TscValueKind Kind;
  AnsiString TypeName;
};

// Gives the script kind and type name for a published property. A set is treated like its
// enumeration, whose values combine as flags, and kinds not listed count as integers.
TPropKind KindOfProperty(const TPropInfo& prop) {
  switch (prop.Kind) {
    case tkChar: return {vkChar, ""};
    case tkBoolean: return {vkBoolean, "Boolean"};
    case tkEnumeration: return {vkEnum, prop.EnumType ? prop.EnumType->Name : AnsiString()};
    case tkFloat: return {vkFloat, ""};
    case tkString: case tkWString: return {vkString, ""};
    case tkSet: return {vkEnum, prop.EnumType ? prop.EnumType->Name : AnsiString()};
    case tkClass: return {vkClass, prop.PropClass ? prop.PropClass->ClassName() : AnsiString()};
    case tkVariant: return {vkVariant, ""};
    default: return {vkInteger, ""};
  }
}

}  // namespace

TscClassVariable::TscClassVariable(TClass cls, std::string_view baseName, TscScript* script)
    : TscCustomVariable(cls->Name, vkClass, cls->Name), BaseName(baseName), ClassType(cls), Script(script) {
  // The one optional parameter holds the argument of a cast such as TButton(Sender); ReadValue
  // tells from it whether the class name was used alone.
  AddParam(NewParam("", vkVariant, true));
  AddPublishedProperties();
}

TscClassVariable::~TscClassVariable() { members_.Clear(); }

void TscClassVariable::AddPublishedProperties() {
  for (const TPropInfo* prop : GetPropList(ClassType)) {
    // Events are left out because they cannot be handled as plain values; they need an adapter
    // class and come in through AddClassEvent.
    if (prop->Kind == tkMethod) continue;
    const TPropKind kind = KindOfProperty(*prop);
    auto* helper = AddMember(new TscPropertyHelper(prop->Name, kind.Kind, kind.TypeName));
    helper->Published = true;
    helper->ReadOnly = prop->ReadOnly();
  }
}

template <class T>
T* TscClassVariable::AddMember(T* member) {
  // Handlers receive this class and modules use it in their keys, so it must be set before the
  // member is first used.
  member->ClassType = ClassType;
  member->Script = Script;
  members_.Add(member);
  return member;
}

TscCustomHelper* TscClassVariable::Members(int index) const {
  return static_cast<TscCustomHelper*>(members_.Items(index));
}

// Drops the first word and turns the rest into a function: "constructor Create(AOwner:
// TComponent)" becomes "function Create(AOwner: TComponent): Constructor". ParseDeclaration then
// takes the kind from the type name "Constructor", which has to be registered by then.
TscMethodHelper* TscClassVariable::AddConstructorMethod(std::string_view declaration,
                                                        const TscMethodCallHandler& handler) {
  std::size_t start = declaration.find_first_not_of(' ');
  if (start == std::string_view::npos) start = declaration.size();
  std::size_t end = start;
  while (end < declaration.size() && (std::isalnum(static_cast<unsigned char>(declaration[end])) || declaration[end] == '_'))
    ++end;
  const AnsiString rewritten = "function" + AnsiString(declaration.substr(end)) + ": Constructor";
  return AddClassMethod(rewritten, handler);
}

TscMethodHelper* TscClassVariable::AddClassMethod(std::string_view declaration, const TscMethodCallHandler& handler) {
  auto* method = AddMember(new TscMethodHelper(declaration, Script));
  method->Handler = handler;
  return method;
}

TscPropertyHelper* TscClassVariable::AddClassProperty(std::string_view name, std::string_view typeName,
                                                      const TscPropertyGetHandler& getter,
                                                      const TscPropertySetHandler& setter) {
  // The kind is settled now from the type name, so a type registered later does not change it.
  auto* prop = AddMember(new TscPropertyHelper(name, KindOfTypeName(typeName, Script), typeName));
  prop->Getter = getter;
  prop->Setter = setter;
  prop->ReadOnly = !setter;
  return prop;
}

// Expresses the property as a function with made-up parameter names: Cells with the index types
// "Integer, Integer" and the type String becomes "function Cells(p0: Integer; p1: Integer):
// String".
TscMethodHelper* TscClassVariable::AddIndexedProperty(std::string_view name, std::string_view indexTypes,
                                                      std::string_view typeName, const TscMethodCallHandler& handler,
                                                      bool readOnly) {
  AnsiString params;
  const std::vector<AnsiString> types = SplitString(indexTypes, ",");
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) params += "; ";
    params += "p" + IntToStr(static_cast<int>(i)) + ": " + Trim(types[i]);
  }
  TscMethodHelper* method =
      AddClassMethod("function " + AnsiString(name) + "(" + params + "): " + AnsiString(typeName), handler);
  method->Indexed = true;
  if (readOnly) method->ReadOnly = true;
  return method;
}

TscMethodHelper* TscClassVariable::AddDefaultIndexedProperty(std::string_view name, std::string_view indexTypes,
                                                             std::string_view typeName,
                                                             const TscMethodCallHandler& handler, bool readOnly) {
  // A descendant copies this pointer when it is registered, so the default property has to be
  // added before descendants are.
  DefaultProperty = AddIndexedProperty(name, indexTypes, typeName, handler, readOnly);
  return DefaultProperty;
}

TscEventHelper* TscClassVariable::AddClassEvent(std::string_view name, TscEventAdapterClass adapterClass) {
  auto* event = AddMember(new TscEventHelper(name, vkVariant, ""));
  event->AdapterClass = adapterClass;
  return event;
}

// With an argument the class name works as a cast and hands the argument on unchecked; alone it
// gives the class reference. The parameter is reset so that the next use without an argument does
// not return the old one.
Variant TscClassVariable::ReadValue() {
  TscParamItem* param = Params(0);
  Variant result = param->Value.IsNull() || param->Value.IsEmpty() ? ClassToValue(ClassType) : param->Value;
  param->Value = Null();
  return result;
}

// --- TscStatement ---

void TscStatement::Run() {
  // Terminated is tested before each statement, the other flags after it. The flags are not
  // cleared here, so that the enclosing loops and the routine can see why the block ended.
  for (TObject* item : items_) {
    if (Program->Terminated) return;
    static_cast<TscStatement*>(item)->Run();
    if (Program->ExitFlag || Program->BreakFlag) return;
    if (Program->ContinueFlag) return;
  }
}

// --- TscScript ---

namespace {

// Orders by the upper-cased names; the first characters decide most comparisons.
template <class TEntry>
bool KeyLess(const TEntry& e, const AnsiString& key) {
  // Compares as unsigned bytes, the order that string comparison uses as well; otherwise
  // characters above 127 would break the sorting.
  const unsigned char a = e.Key.empty() ? 0 : static_cast<unsigned char>(e.Key[0]);
  const unsigned char b = key.empty() ? 0 : static_cast<unsigned char>(key[0]);
  return a != b ? a < b : e.Key < key;
}

}  // namespace

TscScript::TscScript(TComponent* owner)
    : TComponent(owner), lines_(new TStringList), statement_(std::make_unique<TscStatement>(this, "", "")) {}

TscScript::~TscScript() {
  // Owned components go first, while the script's items still exist. Clear then removes the
  // script's own entries and FreeModules the modules with what they registered. The last sweep
  // takes any leftovers, such as entries of modules whose instantiation was broken off by an
  // exception.
  DestroyComponents();
  Clear();
  FreeModules();
  FreeEntries([](const TEntry&) { return true; });
}

void TscScript::Publish(TPublisher<TscScript>& p) {
  p.Object("Lines", &TscScript::Lines, &TscScript::SetLines);
  p.String("SyntaxType", &TscScript::SyntaxType, &TscScript::SyntaxType);
}

// Takes ownership of the object and does not reject duplicates. A new entry goes in front of those
// with an equal key, so the latest registration is found first. Variables are stamped with the
// current RegistrationTag, by which they can later be removed as a group.
void TscScript::AddObject(std::string_view name, TObject* object) {
  AnsiString key = AnsiUpperCase(name);
  const auto at = std::lower_bound(items_.begin(), items_.end(), key, KeyLess<TEntry>);
  auto* variable = dynamic_cast<TscCustomVariable*>(object);
  if (variable) variable->Registrant = RegistrationTag;
  items_.insert(at, TEntry{AnsiString(name), std::move(key), object, variable});
}

TscCustomVariable* TscScript::LookupHere(const AnsiString& key) const {
  auto it = std::lower_bound(items_.begin(), items_.end(), key, KeyLess<TEntry>);
  // Modules and other objects that are not variables can share a key, so the search goes on until
  // it meets a variable.
  for (; it != items_.end() && it->Key == key; ++it)
    if (it->Variable) return it->Variable;
  return nullptr;
}

TscCustomVariable* TscScript::Lookup(std::string_view name) const {
  const AnsiString key = AnsiUpperCase(name);
  // The nearest script wins: a routine's parameter hides a variable of the same name in the
  // enclosing script.
  for (const TscScript* script = this; script; script = script->Parent)
    if (TscCustomVariable* found = script->LookupHere(key)) return found;
  return nullptr;
}

TObject* TscScript::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return items_[static_cast<std::size_t>(index)].Object;
}

const AnsiString& TscScript::Names(int index) const {
  // Called for its range check alone, which raises EListError.
  Items(index);
  return items_[static_cast<std::size_t>(index)].Name;
}

void TscScript::AddTypeName(std::string_view name, TscValueKind kind) {
  if (!Has(name)) AddObject(name, new TscTypeVariable(name, kind, name));
}

void TscScript::AddConstant(std::string_view name, std::string_view typeName, const Variant& value) {
  if (Has(name)) return;
  auto* constant = new TscVariable(name, KindOfTypeName(typeName, this), typeName);
  constant->Value = value;
  constant->ReadOnly = true;
  AddObject(name, constant);
}

void TscScript::AddScriptVariable(std::string_view name, std::string_view typeName, const Variant& value) {
  if (Has(name)) return;
  auto* variable = new TscVariable(name, KindOfTypeName(typeName, this), typeName);
  variable->Value = value;
  AddObject(name, variable);
}

void TscScript::AddObjectVariable(std::string_view name, TObject* object) {
  // A nil object has no class to ask, so its variable is typed as TObject.
  AddScriptVariable(name, object ? object->ClassName() : AnsiString("TObject"), ObjectToValue(object));
}

// Registers the type name itself and then one read-only constant for each listed name. "a, b, c"
// gets 0, 1, 2 as an enumeration and 1, 2, 4 as flags. Existing names are not checked, so a new
// constant is found ahead of an older one.
void TscScript::AddEnumValues(std::string_view typeName, std::string_view names, bool flags) {
  AddObject(typeName, new TscVariable(typeName, vkEnum, typeName));
  Integer value = flags ? 1 : 0;
  for (const AnsiString& part : SplitString(names, ",")) {
    const AnsiString name = Trim(part);
    auto* constant = new TscVariable(name, vkEnum, typeName);
    constant->Value = value;
    constant->ReadOnly = true;
    AddObject(name, constant);
    // Shifting as unsigned lets the 32nd flag reach the sign bit without signed overflow.
    value = flags ? static_cast<Integer>(static_cast<std::uint32_t>(value) << 1) : value + 1;
  }
}

void TscScript::AddEnumeration(std::string_view typeName, std::string_view names) {
  AddEnumValues(typeName, names, false);
}

void TscScript::AddFlagSet(std::string_view typeName, std::string_view names) { AddEnumValues(typeName, names, true); }

TscMethodHelper* TscScript::AddFunction(std::string_view declaration, const TscMethodCallHandler& handler,
                                        std::string_view category, std::string_view description) {
  auto* method = new TscMethodHelper(declaration, this);
  method->Handler = handler;
  method->Category = AnsiString(category);
  method->Description = description.empty() ? method->Name : AnsiString(description);
  AddObject(method->Name, method);
  return method;
}

TscClassVariable* TscScript::AddScriptClass(TClass cls, std::string_view baseName) {
  // Registering the same class again gives the existing variable, so several modules can name it.
  // If the name belongs to something else the answer is null, and the caller must be ready for
  // that.
  if (TscCustomVariable* found = Lookup(cls->Name)) {
    auto* existing = dynamic_cast<TscClassVariable*>(found);
    return existing && existing->ClassType == cls ? existing : nullptr;
  }
  auto* variable = new TscClassVariable(cls, baseName, this);
  AddObject(cls->Name, variable);
  // The default property is shared by pointer, so the base has to be registered earlier, with its
  // default property already added. Otherwise the descendant gets none.
  if (auto* base = dynamic_cast<TscClassVariable*>(Lookup(baseName))) variable->DefaultProperty = base->DefaultProperty;
  return variable;
}

void TscScript::InstantiateModules() {
  if (modulesAdded_) return;
  std::vector<TscRTTIModuleClass>* modules = ScriptRttiModules();
  // Tag 1 marks whatever the module constructors register, which lets Clear spare it. It is reset
  // even on an exception, so that later variables are not mistaken for module entries.
  RegistrationTag = 1;
  TryFinally(
      [&] {
        if (modules)
          for (TscRTTIModuleClass create : *modules) AddObject("", create(this));
      },
      [&] { RegistrationTag = 0; });
  modulesAdded_ = true;
}

template <class Test>
void TscScript::FreeEntries(Test test) {
  // Goes from the end, and erases each entry before deleting its object, because a destructor may
  // remove further entries. That is also why the index is tested against the current size again.
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (i >= items_.size() || !test(items_[i])) continue;
    TObject* object = items_[i].Object;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
    delete object;
  }
}

namespace {

template <class TEntry>
bool IsModuleEntry(const TEntry& e) {
  // Variables are recognised by the tag they got when registered; the module objects carry none
  // and are recognised by type.
  return e.Variable ? e.Variable->Registrant == 1 : dynamic_cast<TscRTTIModule*>(e.Object) != nullptr;
}

}  // namespace

void TscScript::FreeModules() {
  if (!modulesAdded_) return;
  FreeEntries([](const TEntry& e) { return IsModuleEntry(e); });
  // Allows InstantiateModules to build the modules again.
  modulesAdded_ = false;
}

// Empties the script for a new program but keeps the modules and what they registered, so these
// need not be set up again.
void TscScript::Clear() {
  FreeEntries([](const TEntry& e) { return !IsModuleEntry(e); });
  statement_->Clear();
}

void TscScript::RemoveRegisteredBy(const TObject* owner) {
  // The address serves as a plain number and is never followed, so only its identity matters here.
  const auto tag = reinterpret_cast<std::intptr_t>(owner);
  FreeEntries([tag](const TEntry& e) { return e.Variable && e.Variable->Registrant == tag; });
}

// Takes the entry out without deleting the object, which leaves ownership with the caller. The
// destructor of TscProcVariable depends on this.
void TscScript::Remove(TObject* object) {
  const auto it = std::find_if(items_.begin(), items_.end(), [object](const TEntry& e) { return e.Object == object; });
  if (it != items_.end()) items_.erase(it);
}

// --- process-wide ---

namespace {

// The two flags outlast the objects: once freed, neither is created again by a late call during
// shutdown, which gets null.
struct TScriptGlobals {
  std::unique_ptr<std::vector<TscRTTIModuleClass>> Modules;
  TOwned<TscScript> Global;
  bool ModulesFreed = false;
  bool GlobalFreed = false;
};

TScriptGlobals& Globals() {
  static TScriptGlobals globals;
  return globals;
}

}  // namespace

std::vector<TscRTTIModuleClass>* ScriptRttiModules() {
  TScriptGlobals& g = Globals();
  if (!g.Modules && !g.ModulesFreed)
    g.Modules.reset(new std::vector<TscRTTIModuleClass>{&CreateModule<TscSysFunctions>, &CreateModule<TscMathFunctions>});
  return g.Modules.get();
}

TscScript* GlobalScriptUnit() {
  TScriptGlobals& g = Globals();
  if (!g.Global && !g.GlobalFreed) {
    // Stored before the modules are created, so a module constructor that asks for the global
    // script gets this one and does not start another.
    g.Global.reset(new TscScript(nullptr));
    g.Global->InstantiateModules();
  }
  return g.Global.get();
}

void FreeScriptGlobals() {
  TScriptGlobals& g = Globals();
  // The flag goes up before the reset, so a destructor running inside it cannot bring a new global
  // script to life. The module list is freed after the script built from it.
  g.GlobalFreed = true;
  g.Global.reset();
  g.ModulesFreed = true;
  g.Modules.reset();
}

// --- declarations and values ---

TscValueKind KindOfTypeName(std::string_view typeName, const TscScript* script) {
  const TscCustomVariable* item = script ? script->Lookup(typeName) : nullptr;
  return item ? item->Kind : vkClass;
}

// Text in quotes gives the string between them, "$FF" gives 255 and "1.5" a floating-point number.
// Empty text gives Null, and text that is no number raises the conversion error of StrToFloat.
Variant TextToValue(std::string_view text) {
  if (text.empty()) return Null();
  if (text[0] == '\'') return AnsiString(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0));
  Int64 i;
  // Keeps the low 32 bits, so "$FFFFFFFF" becomes -1 as an Integer.
  if (TryStrToInt64(text, i)) return static_cast<Integer>(static_cast<std::uint32_t>(i));
  AnsiString s(text);
  if (DecimalSeparator != '.')
    if (const std::size_t dot = s.find('.'); dot != AnsiString::npos) s[dot] = DecimalSeparator;
  return static_cast<double>(StrToFloat(s));
}

namespace {

// Tries a number, a string, a negative number and at last the name of a known item, whose current
// value is taken. An unknown name gives Null, which the caller treats as no default.
Variant ReadDefault(TscParser& parser, const TscScript* script) {
  if (AnsiString n = parser.ReadNumber(); !n.empty()) return TextToValue(n);
  if (AnsiString s = parser.ReadString(); !s.empty()) return TextToValue(s);
  const int start = parser.Position();
  parser.SkipSpaces();
  if (parser.ReadChar() == "-") {
    if (AnsiString n = parser.ReadNumber(); !n.empty()) return TextToValue("-" + n);
  }
  // Goes back in case a character other than "-" was read, or a "-" without a number after it.
  parser.SetPosition(start);
  const AnsiString word = parser.ReadWord();
  const TscCustomVariable* item = script && !word.empty() ? script->Lookup(word) : nullptr;
  return item ? item->Value : Null();
}

// One parameter group up to ";" or ")": answers false at ")" or the end.
bool ReadParamGroup(TscParser& parser, const TscScript* script, TscCustomVariable* item) {
  // From "var A, B: Integer = 5" come two by-reference Integer parameters, of which only B gets
  // the default 5 and becomes optional. Names are gathered first because the type and default
  // follow them.
  std::vector<AnsiString> names;
  bool byRef = false;
  AnsiString typeName;
  Variant def = Null();
  AnsiString c;
  for (;;) {
    const AnsiString word = parser.ReadWord();
    if (!word.empty()) {
      if (SameText(word, "var")) byRef = true;
      else if (!SameText(word, "const")) names.push_back(word);
      continue;
    }
    parser.SkipSpaces();
    c = parser.ReadChar();
    if (c == ",") continue;
    if (c == ":") {
      typeName = parser.ReadWord();
      parser.SkipSpaces();
      // Looks at the character without reading it, since a ";" or ")" here must be left for the
      // ReadChar that ends the group.
      if (parser.Position() <= parser.Size() && parser.Text()[static_cast<std::size_t>(parser.Position() - 1)] == '=') {
        parser.ReadChar();
        def = ReadDefault(parser, script);
      }
      parser.SkipSpaces();
      c = parser.ReadChar();
    }
    break;
  }
  const TscValueKind kind = KindOfTypeName(typeName, script);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto* param = new TscParamItem(names[i], kind, typeName);
    param->ByRef = byRef;
    if (i + 1 == names.size()) {
      param->Default = def;
      param->Optional = !def.IsNull();
    }
    item->AddParam(param);
  }
  return c == ";";
}

}  // namespace

std::unique_ptr<TscCustomVariable> ParseDeclaration(std::string_view declaration, TscScript* script) {
  TscParser parser;
  parser.SetText(declaration);
  AnsiString word = parser.ReadWord();
  bool macro = false;
  // "macrofunction" loses its first five letters and is then handled as "function", with the macro
  // mark kept in the item.
  if (LowerCase(word).starts_with("macro")) {
    macro = true;
    word.erase(0, 5);
  }
  const bool isFunction = SameText(word, "function");
  const AnsiString name = parser.ReadWord();
  AnsiString typeName;
  if (isFunction) {
    const int back = parser.Position();
    // The result type follows the last colon and is read ahead of the parameters, because the item
    // is created with its type. The position then returns to just after the name.
    if (const int colon = LastDelimiter(":", declaration); colon > 0) {
      parser.SetPosition(colon + 1);
      typeName = parser.ReadWord();
    }
    parser.SetPosition(back);
  }
  auto item = std::make_unique<TscCustomVariable>(name, KindOfTypeName(typeName, script), typeName);
  item->MacroFlag = macro;
  parser.SkipSpaces();
  if (parser.Position() <= parser.Size() && parser.Text()[static_cast<std::size_t>(parser.Position() - 1)] == '(') {
    parser.ReadChar();
    while (ReadParamGroup(parser, script, item.get())) {
    }
  }
  return item;
}

// Converts one open-array argument to a script value. Integers are narrowed to 32 bits, 64-bit
// ones keep their width, currency is rebuilt from its raw scaled integer, and a kind not listed
// gives Null.
Variant ArgumentToValue(const TVarRec& argument) {
  switch (argument.kind()) {
    case TVarRec::vtInteger: return static_cast<Integer>(argument.AsInt64());
    case TVarRec::vtInt64: return argument.AsInt64();
    case TVarRec::vtBoolean: return argument.AsInt64() != 0;
    case TVarRec::vtChar: return AnsiString(1, argument.AsChar());
    case TVarRec::vtExtended: return static_cast<double>(argument.AsExtended());
    case TVarRec::vtCurrency: return Currency::FromRaw(argument.AsInt64());
    case TVarRec::vtString: return AnsiString(argument.AsString());
    default: return Null();
  }
}

TscArguments::TscArguments(const Variant& values) {
  // Anything but a one-dimensional array leaves the argument list empty.
  if (VarArrayDimCount(values) != 1) return;
  const int low = VarArrayLowBound(values, 1);
  const int high = VarArrayHighBound(values, 1);
  for (int i = low; i <= high; ++i) {
    const Variant v = values.GetElement(i);
    switch (v.VarType()) {
      case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
        args_.emplace_back(static_cast<int>(v.AsInteger()));
        break;
      case varLongWord: case varInt64: args_.emplace_back(v.AsInt64()); break;
      case varSingle: case varDouble: case varCurrency: case varDate:
        args_.emplace_back(static_cast<Extended>(v.AsDouble()));
        break;
      case varOleStr: case varString:
        // Each text gets its own heap string, whose address stays put while texts_ grows, so an
        // argument that refers to it stays valid as long as this object lives.
        texts_.push_back(std::make_unique<AnsiString>(v.AsString()));
        args_.emplace_back(*texts_.back());
        break;
      case varBoolean: args_.emplace_back(v.AsBoolean()); break;
      // A value of another type, such as Null, still takes a slot, which keeps the following
      // arguments at their positions.
      default: args_.emplace_back(0); break;
    }
  }
}

}  // namespace qz
