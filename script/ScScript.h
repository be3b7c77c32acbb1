// The script component and its item model: every named thing a script can see is an item that holds
// a value and reads or writes it itself or through a handler of the registering code.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Variants.h"

#include <any>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

enum TscValueKind : Byte {
  vkInteger,
  vkBoolean,
  vkFloat,
  vkChar,
  vkString,
  vkClass,
  vkArray,
  vkVariant,
  vkEnum,
  vkConstructor,
};

class TscScript;
class TscMethodHelper;
class TscProcVariable;

// Names handed to handlers are upper-cased ("LOG10", "ITEMS.GET"); instance and class are nil for a
// function that belongs to no class.
using TscPropertyGetHandler = TMethodEvent<Variant(TObject* instance, TClass classType, const AnsiString& name)>;
using TscPropertySetHandler =
    TMethodEvent<void(TObject* instance, TClass classType, const AnsiString& name, const Variant& value)>;
using TscMethodCallHandler =
    TMethodEvent<Variant(TObject* instance, TClass classType, const AnsiString& name, TscMethodHelper* caller)>;
using TscMethodArrayHandler =
    TMethodEvent<Variant(TObject* instance, TClass classType, const AnsiString& name, Variant& params)>;

using TscGetUnitEvent = TMethodEvent<void(TscScript* sender, const AnsiString& unitName, AnsiString& unitText)>;
using TscRunLineEvent =
    TMethodEvent<void(TscScript* sender, const AnsiString& unitName, const AnsiString& sourcePos)>;

// An owned list of objects, freed first to last.
class TscItemList : public TObject {
 public:
  ~TscItemList() override;
  virtual void Clear();
  void Add(TObject* item) { items_.push_back(item); }
  // Hands the items over to the caller and empties the list.
  std::vector<TObject*> ReleaseItems() { return std::exchange(items_, {}); }
  int Count() const { return static_cast<int>(items_.size()); }
  // EListError for an index outside the list.
  TObject* Items(int index) const;

 protected:
  std::vector<TObject*> items_;
};

class TscParamItem;

// One named item; its list holds its parameters.
class TscCustomVariable : public TscItemList {
 public:
  TscCustomVariable(std::string_view name, TscValueKind kind, std::string_view typeText);

  virtual void WriteValue(const Variant& value);
  virtual Variant ReadValue();
  int ParamCount() const { return Count(); }
  TscParamItem* Params(int index) const;
  void AddParam(TscParamItem* param);

  std::intptr_t Registrant = 0;
  bool MacroFlag = false;
  bool ReadOnly = false;
  AnsiString Name;
  TscCustomVariable* Link = nullptr;  // the result variable of a function
  TscValueKind Kind;
  AnsiString TypeText;
  AnsiString UpperName;
  Variant Value = Null();
};

class TscVariable : public TscCustomVariable {
 public:
  using TscCustomVariable::TscCustomVariable;
};

// A registered type name.
class TscTypeVariable : public TscCustomVariable {
 public:
  using TscCustomVariable::TscCustomVariable;
};

class TscParamItem : public TscCustomVariable {
 public:
  using TscCustomVariable::TscCustomVariable;
  Variant Default = Null();
  bool Optional = false;
  bool ByRef = false;
};

// A script routine: its body holds its local items and statement list.
class TscProcVariable : public TscCustomVariable {
 public:
  TscProcVariable(std::string_view name, TscValueKind kind, std::string_view typeText, TscScript* parent);
  ~TscProcVariable() override;
  // Appends the parameter and registers it in the body.
  void AddRoutineParam(TscParamItem* param);
  // Runs the body's statements; a function answers its result variable.
  Variant ReadValue() override;
  // Runs the body's statements only (an event adapter needs no result).
  void Run();

  bool Running = false;
  bool HasResult = false;
  TscScript* Body() const { return body_; }

 private:
  TscScript* body_;
};

// An item that works on the value of another item.
class TscCustomHelper : public TscCustomVariable {
 public:
  using TscCustomVariable::TscCustomVariable;
  TscCustomVariable* Host = nullptr;
  Variant HostValue = Null();
  TscScript* Script = nullptr;
};

// Element of the host's array by one to three indices.
class TscArrayHelper : public TscCustomHelper {
 public:
  TscArrayHelper();
  Variant ReadValue() override;
  void WriteValue(const Variant& value) override;

 private:
  bool Indices(std::vector<int>& indices) const;
};

// Character of the host's text at a 1-based index.
class TscStringHelper : public TscCustomHelper {
 public:
  TscStringHelper();
  Variant ReadValue() override;
  void WriteValue(const Variant& value) override;
};

class TscPropertyHelper : public TscCustomHelper {
 public:
  using TscCustomHelper::TscCustomHelper;
  Variant ReadValue() override;
  void WriteValue(const Variant& value) override;

  TClass ClassType = nullptr;
  bool Published = false;
  TscPropertyGetHandler Getter;
  TscPropertySetHandler Setter;
};

class TscMethodHelper : public TscCustomHelper {
 public:
  // Built from a declaration such as "function LogN(Base, X: Extended): Extended".
  TscMethodHelper(std::string_view declaration, TscScript* script);
  Variant ReadValue() override;
  // Assigns through an indexed property.
  void WriteValue(const Variant& value) override;

  // Parameter i; for i equal to the number of parameters the value being assigned.
  Variant ParamValue(int index) const;
  void SetParamValue(int index, const Variant& value);

  AnsiString Category;
  TClass ClassType = nullptr;
  AnsiString Description;
  bool Indexed = false;
  TscMethodArrayHandler ArrayHandler;
  TscMethodCallHandler Handler;
  Variant AssignedValue = Null();
  AnsiString Declaration;
  Variant ParamArray;

 private:
  Variant CallArrayHandler(TObject* instance, TClass cls, const AnsiString& name, const Variant* assigned);
  void HostOf(TObject*& instance, TClass& cls) const;
  AnsiString getName_, setName_;
};

class TscCustomEvent;
// Creates the adapter of an event for (instance, routine).
using TscEventAdapterClass = TscCustomEvent* (*)(TObject* instance, TscProcVariable* handler);

class TscEventHelper : public TscCustomHelper {
 public:
  using TscCustomHelper::TscCustomHelper;
  // "0" clears the event; any other text names the script routine that serves it.
  void WriteValue(const Variant& value) override;
  Variant ReadValue() override { return AnsiString(); }

  TClass ClassType = nullptr;
  TscEventAdapterClass AdapterClass = nullptr;
};

// A registered class with its members.
class TscClassVariable : public TscCustomVariable {
 public:
  TscClassVariable(TClass cls, std::string_view baseName, TscScript* script);
  ~TscClassVariable() override;

  TscMethodHelper* AddConstructorMethod(std::string_view declaration, const TscMethodCallHandler& handler);
  TscMethodHelper* AddClassMethod(std::string_view declaration, const TscMethodCallHandler& handler);
  TscPropertyHelper* AddClassProperty(std::string_view name, std::string_view typeName,
                                      const TscPropertyGetHandler& getter, const TscPropertySetHandler& setter);
  TscMethodHelper* AddIndexedProperty(std::string_view name, std::string_view indexTypes, std::string_view typeName,
                                      const TscMethodCallHandler& handler, bool readOnly);
  TscMethodHelper* AddDefaultIndexedProperty(std::string_view name, std::string_view indexTypes,
                                             std::string_view typeName, const TscMethodCallHandler& handler,
                                             bool readOnly);
  TscEventHelper* AddClassEvent(std::string_view name, TscEventAdapterClass adapterClass);
  int MemberCount() const { return members_.Count(); }
  TscCustomHelper* Members(int index) const;
  // The class itself (a class reference) when the parameter is nil, else the parameter (a type cast).
  Variant ReadValue() override;

  AnsiString BaseName;
  TClass ClassType;
  TscMethodHelper* DefaultProperty = nullptr;
  TscScript* Script;

 private:
  template <class T>
  T* AddMember(T* member);
  void AddPublishedProperties();
  TscItemList members_;
};

// A statement list; the statement kinds belong to a compiler.
class TscStatement : public TscItemList {
 public:
  TscStatement(TscScript* program, std::string_view sourcePos, std::string_view unitName)
      : Program(program), SourcePos(sourcePos), UnitName(unitName) {}
  // Runs the statements in order until one of the program's stop flags is set.
  virtual void Run();

  TscScript* Program;
  AnsiString SourcePos;
  AnsiString UnitName;
};

// An event adapter: serves an object's event with a script routine.
class TscCustomEvent : public TObject {
 public:
  TscCustomEvent(TObject* instance, TscProcVariable* handler) : Handler(handler), Instance(instance) {}
  // The event value (a TMethodEvent of the event's signature) bound to this adapter.
  virtual std::any EventRoutine() = 0;

  TscProcVariable* Handler;
  TObject* Instance;

 protected:
  // Stores the arguments in the routine's parameters, runs it and copies its "var" parameters back.
  void CallHandler(std::span<Variant> args);
};

// A bundle of registrations, made in the constructor.
class TscRTTIModule : public TObject {
 public:
  explicit TscRTTIModule(TscScript* script) : Script(script) {}
  TscScript* Script;
};
using TscRTTIModuleClass = TscRTTIModule* (*)(TscScript* script);

template <class T>
TscRTTIModule* CreateModule(TscScript* script) {
  return new T(script);
}

class TscScript : public TComponent {
  QZ_CLASS(TscScript, TComponent)

 public:
  explicit TscScript(TComponent* owner);
  ~TscScript() override;

  // Registration; every added object is owned by the script.
  void AddObject(std::string_view name, TObject* object);
  void AddTypeName(std::string_view name, TscValueKind kind);
  void AddConstant(std::string_view name, std::string_view typeName, const Variant& value);
  void AddScriptVariable(std::string_view name, std::string_view typeName, const Variant& value);
  void AddObjectVariable(std::string_view name, TObject* object);
  void AddEnumeration(std::string_view typeName, std::string_view names);
  void AddFlagSet(std::string_view typeName, std::string_view names);
  TscMethodHelper* AddFunction(std::string_view declaration, const TscMethodCallHandler& handler,
                               std::string_view category, std::string_view description = {});
  // The existing class variable when the name is a registered class already.
  TscClassVariable* AddScriptClass(TClass cls, std::string_view baseName);
  void InstantiateModules();
  void FreeModules();
  void Clear();
  void RemoveRegisteredBy(const TObject* owner);
  void Remove(TObject* object);
  // The item of that name here or up the Parent chain (without regard to case; the later one wins).
  TscCustomVariable* Lookup(std::string_view name) const;
  int Count() const { return static_cast<int>(items_.size()); }
  TObject* Items(int index) const;
  const AnsiString& Names(int index) const;

  TStrings* Lines() const { return lines_.get(); }
  void SetLines(TStrings* lines) { lines_->Assign(lines); }
  AnsiString SyntaxType = "PascalScript";
  TscGetUnitEvent OnGetILUnit;
  TscGetUnitEvent OnGetUnit;
  TscRunLineEvent OnRunLine;

  TscScript* Parent = nullptr;
  std::intptr_t RegistrationTag = 0;
  bool ModulesAdded() const { return modulesAdded_; }
  TscStatement* Statement() const { return statement_.get(); }
  // The statement list's stop flags.
  bool Terminated = false;
  bool ExitFlag = false;
  bool BreakFlag = false;
  bool ContinueFlag = false;
  void ClearStopFlags() { Terminated = ExitFlag = BreakFlag = ContinueFlag = false; }
  bool Running = false;

  static void Publish(TPublisher<TscScript>& p);

 private:
  struct TEntry {
    AnsiString Name;
    AnsiString Key;  // the name upper-cased
    TObject* Object;
    TscCustomVariable* Variable;  // the object as an item, or nullptr
  };
  TscCustomVariable* LookupHere(const AnsiString& key) const;
  bool Has(std::string_view name) const { return Lookup(name) != nullptr; }
  void AddEnumValues(std::string_view typeName, std::string_view names, bool flags);
  // Frees and removes the entries the test picks, the last first.
  template <class Test>
  void FreeEntries(Test test);

  std::vector<TEntry> items_;
  TOwned<TStringList> lines_;
  std::unique_ptr<TscStatement> statement_;
  bool modulesAdded_ = false;
};

// The module classes every script instantiates; nullptr once close-down has begun.
std::vector<TscRTTIModuleClass>* ScriptRttiModules();
// The process's global script with the modules instantiated; nullptr once close-down has begun.
TscScript* GlobalScriptUnit();
// Frees the global script, then the module list; neither is created again.
void FreeScriptGlobals();

// Declaration helpers.
std::unique_ptr<TscCustomVariable> ParseDeclaration(std::string_view declaration, TscScript* script);
TscValueKind KindOfTypeName(std::string_view typeName, const TscScript* script);
Variant TextToValue(std::string_view text);
Variant ArgumentToValue(const TVarRec& argument);

// A typed argument list built from a one-dimensional variant array; owns the texts it points to.
class TscArguments {
 public:
  explicit TscArguments(const Variant& values);
  const TVarRec* Data() const { return args_.data(); }
  std::size_t Count() const { return args_.size(); }

 private:
  std::vector<std::unique_ptr<AnsiString>> texts_;
  std::vector<TVarRec> args_;
};

}  // namespace qz
