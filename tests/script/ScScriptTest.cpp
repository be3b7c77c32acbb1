/*
 * Exercises the script object model without compiling any script text: tests register types,
 * constants, classes and handlers on a script, then read and write through the resulting items. A
 * call is prepared by storing state on the item, first the host value and then the parameters, and
 * only then triggered by ReadValue or WriteValue. That state lives on the shared item, so it has
 * to be set before the access that depends on it. Objects and classes travel through these values
 * as handles rather than pointers. Small test classes supply a host object, statements that log
 * their execution and an event adapter.
 */
#include "script/ScScript.h"

#include "platform/rtl/Exceptions.h"
#include "script/ScConsts.h"
#include "script/ScHandles.h"

#include <gtest/gtest.h>

#include <new>

using namespace qz;

namespace {

// The host object behind the class tests. Its fields are public so that a test can write through a
// script property and then look at the C++ side directly.
class TTestThing : public TComponent {
  QZ_CLASS(TTestThing, TComponent)

 public:
  explicit TTestThing(TComponent* owner) : TComponent(owner) {}
  bool Active = false;
  Integer Count = 0;
  AnsiString Caption;
  char Letter = 'a';
  TComponent* Next = nullptr;
  TNotifyEvent OnChange;
  // The order of these calls matters: the class variable lists its members in this order after the
  // inherited Name and Tag, and the tests address them by index. Passing a field twice makes it
  // both the source for reading and the target for writing.
  static void Publish(TPublisher<TTestThing>& p) {
    p.Bool("Active", &TTestThing::Active, &TTestThing::Active);
    p.Integer("Count", &TTestThing::Count, &TTestThing::Count);
    p.String("Caption", &TTestThing::Caption, &TTestThing::Caption);
    p.Property("Letter", &TTestThing::Letter, &TTestThing::Letter);
    p.Object("Next", &TTestThing::Next, &TTestThing::Next);
    p.Event("OnChange", &TTestThing::OnChange);
  }
};

// A statement that records its number and may set one of the program's stop flags.
class TTestStatement : public TscStatement {
 public:
  // The log is held by reference and must outlive every run of the statement. The flag is a
  // pointer to a member of TscScript, so one class can set whichever stop flag a case names; null
  // sets none.
  TTestStatement(TscScript* program, int number, std::vector<int>& log, bool TscScript::*flag = nullptr)
      : TscStatement(program, "", ""), number_(number), log_(log), flag_(flag) {}
  void Run() override {
    // Logged before the flag is raised, so the statement that stops the list still shows up in the
    // log.
    log_.push_back(number_);
    if (flag_) Program->*flag_ = true;
  }

 private:
  int number_;
  std::vector<int>& log_;
  bool TscScript::*flag_;
};

// Owns a script for the length of a test. Where a child refers to a parent, the parent is declared
// first, so the child is destroyed before it.
struct TOwnedScript {
  TOwned<TscScript> Script{new TscScript(nullptr)};
  TscScript* operator->() const { return Script.get(); }
  TscScript* get() const { return Script.get(); }
};

}  // namespace

TEST(ScScript, RegistrationAndLookup) {
  TOwnedScript parent;
  parent->AddTypeName("Integer", vkInteger);
  parent->AddTypeName("String", vkString);
  // Names compare without regard to case and the first registration wins, so "integer" is still
  // vkInteger below.
  parent->AddTypeName("INTEGER", vkFloat);  // present: ignored
  parent->AddConstant("Answer", "Integer", 42);
  parent->AddConstant("answer", "Integer", 43);  // present: ignored
  TOwnedScript child;
  // From here on a name that the child lacks is searched in the parent, which is how Answer and
  // the type names are found.
  child->Parent = parent.get();
  child->AddScriptVariable("Name", "String", "abc");
  child->AddScriptVariable("Mystery", "TUnknown", 1);

  EXPECT_EQ(child->Lookup("ANSWER")->Value, Variant(42));
  EXPECT_TRUE(child->Lookup("ANSWER")->ReadOnly);
  EXPECT_EQ(child->Lookup("integer")->Kind, vkInteger);
  EXPECT_EQ(child->Lookup("name")->Kind, vkString);
  EXPECT_FALSE(child->Lookup("name")->ReadOnly);
  EXPECT_EQ(child->Lookup("Mystery")->Kind, vkClass);  // an unregistered type name
  EXPECT_EQ(parent->Lookup("Name"), nullptr);           // a parent does not see its children
  // String is registered on the parent alone, so resolving a type name follows the same chain as
  // Lookup.
  EXPECT_EQ(KindOfTypeName("String", child.get()), vkString);

  // Writing a constant changes nothing.
  child->Lookup("Answer")->WriteValue(1);
  // The write to the read-only constant is dropped without an exception.
  EXPECT_EQ(child->Lookup("Answer")->ReadValue(), Variant(42));

  // Two enumerations of the same names: both stay, the later one is found.
  child->AddEnumeration("TAlign", "alNone, alTop");
  // Values count up from 0 and blanks around the names do not matter, so alBottom is 2.
  child->AddEnumeration("TAlign2", "alNone,alTop, alBottom");
  // Members of a flag set take successive powers of two: fA is 1, fB is 2 and fC is 4.
  child->AddFlagSet("TFlags", "fA, fB, fC");
  EXPECT_EQ(child->Lookup("alTop")->TypeText, "TAlign2");
  EXPECT_EQ(child->Lookup("ALBOTTOM")->Value, Variant(2));
  EXPECT_EQ(child->Lookup("fC")->Value, Variant(4));
  EXPECT_EQ(child->Lookup("TFlags")->Kind, vkEnum);
  int alTops = 0;
  for (int i = 0; i < child->Count(); ++i) alTops += child->Names(i) == "alTop";
  EXPECT_EQ(alTops, 2);
  // Count is one past the last valid index, so it must raise.
  EXPECT_THROW(child->Items(child->Count()), EListError);

  // An item that is not a variable does not count.
  auto* module = new TscRTTIModule(child.get());
  child->AddObject("alTop", module);
  EXPECT_EQ(child->Lookup("alTop")->TypeText, "TAlign2");
  // Taken out before it is deleted, so that the script is not left with a pointer to a freed
  // object.
  child->Remove(module);
  delete module;
}

TEST(ScScript, RegistrationTagClearAndModules) {
  TOwnedScript script;
  script->InstantiateModules();
  // The number of module registrations serves as the baseline: a second instantiation, Clear and a
  // rebuild must each come back to exactly this count.
  const int withModules = script->Count();
  ASSERT_NE(script->Lookup("IntToStr"), nullptr);
  EXPECT_EQ(script->Lookup("IntToStr")->Registrant, 1);
  script->InstantiateModules();  // once only
  EXPECT_EQ(script->Count(), withModules);

  script->AddConstant("Mine", "Integer", 1);
  EXPECT_EQ(script->Lookup("Mine")->Registrant, 0);
  TObject owner;
  // Registrations made while the tag is set carry it as their registrant. The tag is the owner's
  // address as an integer, so nothing but the identity of the object counts.
  script->RegistrationTag = reinterpret_cast<std::intptr_t>(&owner);
  script->AddConstant("Owned1", "Integer", 1);
  script->AddConstant("Owned2", "Integer", 2);
  // Back to 0 before removal, so that later registrations are not attributed to the owner.
  script->RegistrationTag = 0;
  script->RemoveRegisteredBy(&owner);
  EXPECT_EQ(script->Lookup("Owned1"), nullptr);
  EXPECT_EQ(script->Lookup("Owned2"), nullptr);
  EXPECT_NE(script->Lookup("Mine"), nullptr);

  script->Clear();  // the modules' registrations stay
  EXPECT_EQ(script->Lookup("Mine"), nullptr);
  EXPECT_EQ(script->Count(), withModules);

  // Unlike Clear, this also drops what the modules registered and resets ModulesAdded, which lets
  // the next InstantiateModules do its work again.
  script->FreeModules();
  EXPECT_EQ(script->Count(), 0);
  EXPECT_FALSE(script->ModulesAdded());
  script->InstantiateModules();  // again after FreeModules
  EXPECT_EQ(script->Count(), withModules);
}

TEST(ScScript, ParseDeclaration) {
  TOwnedScript script;
  // The modules supply type names such as Extended and TDateTime; an unregistered name would come
  // out as vkClass instead.
  script->InstantiateModules();
  struct TParam {
    const char* name;
    TscValueKind kind;
    bool byRef, optional;
    Variant def;
  };
  // A default belongs only to the last name of its group: in "a, b: String = 'x'" a stays
  // required. An unreadable default such as Nope leaves its parameter required, a function without
  // a result type ends up with the type of its parameter, and a declaration that breaks off keeps
  // the parameters read so far.
  const struct {
    const char* text;
    const char* name;
    const char* typeName;
    TscValueKind kind;
    bool macro;
    std::vector<TParam> params;
  } cases[] = {
      {"function LogN(Base, X: Extended): Extended", "LogN", "Extended", vkFloat, false,
       {{"Base", vkFloat, false, false, Null()}, {"X", vkFloat, false, false, Null()}}},
      {"procedure Inc(var i: Integer; incr: Integer = 1)", "Inc", "", vkClass, false,
       {{"i", vkInteger, true, false, Null()}, {"incr", vkInteger, false, true, 1}}},
      {"procedure P(a, b: String = 'x'; const c: Boolean = True; d: Integer = -5; e: Double = 1.5; f: Variant = Nope)",
       "P", "", vkClass, false,
       {{"a", vkString, false, false, Null()},
        {"b", vkString, false, true, "x"},
        {"c", vkBoolean, false, true, true},
        {"d", vkInteger, false, true, -5},
        {"e", vkFloat, false, true, 1.5},
        {"f", vkVariant, false, false, Null()}}},
      {"macrofunction Now: TDateTime", "Now", "TDateTime", vkFloat, true, {}},
      {"function NoType(x: Integer)", "NoType", "Integer", vkInteger, false, {{"x", vkInteger, false, false, Null()}}},
      {"procedure Broken(a: ", "Broken", "", vkClass, false, {{"a", vkClass, false, false, Null()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto item = ParseDeclaration(c.text, script.get());
    EXPECT_EQ(item->Name, c.name);
    EXPECT_EQ(item->TypeText, c.typeName);
    EXPECT_EQ(item->Kind, c.kind);
    EXPECT_EQ(item->MacroFlag, c.macro);
    ASSERT_EQ(item->ParamCount(), static_cast<int>(c.params.size()));
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      const TscParamItem* p = item->Params(static_cast<int>(i));
      EXPECT_EQ(p->Name, c.params[i].name);
      EXPECT_EQ(p->Kind, c.params[i].kind) << p->Name;
      EXPECT_EQ(p->ByRef, c.params[i].byRef) << p->Name;
      EXPECT_EQ(p->Optional, c.params[i].optional) << p->Name;
      EXPECT_EQ(p->Default, c.params[i].def) << p->Name;
      // The type is compared as well, so that a default of 1 held as text or as a float would be
      // noticed.
      EXPECT_EQ(p->Default.VarType(), c.params[i].def.VarType()) << p->Name;
    }
  }
  // A character code out of range raises, whereas the unreadable name Nope above merely gives no
  // default.
  EXPECT_THROW(ParseDeclaration("procedure P(a: String = #99999999999)", script.get()), EConvertError);
}

// Digits alone give an integer and a point or exponent gives a float, so 2.5e1 is 25.0. Integers
// keep their low 32 bits: 4294967297 is 2 to the power of 32 plus 1 and becomes 1. Empty text is
// Null, while a lone quote is an empty string.
TEST(ScScript, TextToValue) {
  const struct {
    const char* text;
    Variant value;
  } cases[] = {
      {"", Null()},           {"'abc'", "abc"},      {"'", ""},             {"42", 42},
      {"$FF", 255},           {"4294967297", 1},     {"-5", -5},            {"1.5", 1.5},
      {"2.5e1", 25.0},
  };
  for (const auto& c : cases) {
    const Variant v = TextToValue(c.text);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(v.VarType(), c.value.VarType()) << c.text;
  }
  EXPECT_THROW(TextToValue("1.2.3"), EConvertError);
  EXPECT_THROW(TextToValue("abc"), EConvertError);
}

TEST(ScScript, ArgumentsPassWholeTexts) {
  EXPECT_EQ(ArgumentToValue(TVarRec(5)), Variant(5));
  EXPECT_EQ(ArgumentToValue(TVarRec(true)), Variant(true));
  EXPECT_EQ(ArgumentToValue(TVarRec('x')), Variant("x"));
  EXPECT_EQ(ArgumentToValue(TVarRec(2.5)), Variant(2.5));
  EXPECT_EQ(ArgumentToValue(TVarRec("abc")), Variant("abc"));
  EXPECT_TRUE(ArgumentToValue(TVarRec(static_cast<const void*>(nullptr))).IsNull());

  // Longer than the 255 characters of a Pascal short string, so a cut would show in the formatted
  // result.
  const AnsiString longText(300, 'y');
  const TscArguments args(VarArrayOf({longText, 7, 1.5}));
  ASSERT_EQ(args.Count(), 3u);
  // Data and the count go to Format as an open array. The decimal comma comes from FormatSettings,
  // not from the format string.
  EXPECT_EQ(Format("%s|%d|%.1f", args.Data(), 3, FormatSettings), longText + "|7|1,5");
  // 2 to the power of 40 does not fit 32 bits, so this element has to arrive as vtInt64.
  const TscArguments others(VarArrayOf({true, Null(), Int64{1} << 40}));
  EXPECT_EQ(others.Data()[0].kind(), TVarRec::vtBoolean);
  EXPECT_EQ(others.Data()[1].kind(), TVarRec::vtInteger);  // anything else is the integer 0
  EXPECT_EQ(others.Data()[1].AsInt64(), 0);
  EXPECT_EQ(others.Data()[2].kind(), TVarRec::vtInt64);
  // A value that is not an array gives an empty argument list, not a list of one.
  EXPECT_EQ(TscArguments(Variant(3)).Count(), 0u);
}

TEST(ScScript, ObjectHandles) {
  auto* thing = new TTestThing(nullptr);
  const Variant handle = ObjectToValue(thing);
  // 0 stands for no object, so a live object must get something else.
  EXPECT_NE(handle, Variant(0));
  EXPECT_EQ(ObjectToValue(thing), handle);  // the same object, the same handle
  EXPECT_EQ(ValueToObject(handle), thing);
  EXPECT_EQ(ValueToObject(0), nullptr);
  EXPECT_EQ(ValueToObject(Null()), nullptr);
  EXPECT_EQ(ObjectToValue(nullptr), Variant(0));
  EXPECT_THROW(ValueToObject(handle.AsInteger() + 1000), EscHandleError);  // made up
  EXPECT_THROW(ValueToObject("abc"), EscHandleError);
  const Variant cls = ClassToValue(TTestThing::StaticClass());
  EXPECT_EQ(ValueToClass(cls), TTestThing::StaticClass());
  EXPECT_THROW(ValueToObject(cls), EscHandleError);  // a class is no object
  // The two directions differ: a class value read as an object raises, but an object handle read
  // as a class gives null.
  EXPECT_EQ(ValueToClass(handle), nullptr);
  thing->Free();
  EXPECT_THROW(ValueToObject(handle), EscHandleError);  // freed
  auto* again = new TTestThing(nullptr);
  EXPECT_NE(ObjectToValue(again), handle);  // handles are not used twice
  delete again;
  // Also not for a new object at the address of the one asked for last.
  alignas(TTestThing) unsigned char place[sizeof(TTestThing)];
  // Both objects are built in the same buffer and therefore share one address. A table that looked
  // handles up by address alone would return the first object's handle for the second.
  auto* first = new (place) TTestThing(nullptr);
  const Variant firstHandle = ObjectToValue(first);
  // The memory is a local buffer, so the destructor is called explicitly; delete would try to
  // release it.
  first->~TTestThing();
  auto* second = new (place) TTestThing(nullptr);
  EXPECT_NE(ObjectToValue(second), firstHandle);
  EXPECT_THROW(ValueToObject(firstHandle), EscHandleError);
  second->~TTestThing();
}

TEST(ScScript, ClassVariablesAndPublishedProperties) {
  TOwnedScript script;
  script->InstantiateModules();
  TscClassVariable* cls = script->AddScriptClass(TTestThing::StaticClass(), "TComponent");
  ASSERT_NE(cls, nullptr);
  // Registering a class again returns the existing variable, so callers need not check first.
  EXPECT_EQ(script->AddScriptClass(TTestThing::StaticClass(), "TComponent"), cls);
  EXPECT_EQ(cls->Kind, vkClass);

  // The published properties: Name and Tag of TComponent, then the class's own (not the event).
  std::vector<std::pair<AnsiString, TscValueKind>> members;
  for (int i = 0; i < cls->MemberCount(); ++i) members.emplace_back(cls->Members(i)->Name, cls->Members(i)->Kind);
  const std::vector<std::pair<AnsiString, TscValueKind>> expected{
      {"Name", vkString}, {"Tag", vkInteger}, {"Active", vkBoolean}, {"Count", vkInteger},
      {"Caption", vkString}, {"Letter", vkChar}, {"Next", vkClass}};
  EXPECT_EQ(members, expected);

  TTestThing thing(nullptr);
  TTestThing other(nullptr);
  // Sets the host on every use and relies on the member order checked above: 2 is Active, 3 Count,
  // 4 Caption, 5 Letter and 6 Next. The cast holds because only properties are registered at this
  // point.
  auto member = [&](int i) {
    auto* m = static_cast<TscPropertyHelper*>(cls->Members(i));
    m->HostValue = ObjectToValue(&thing);
    return m;
  };
  member(2)->WriteValue(true);
  EXPECT_TRUE(thing.Active);
  EXPECT_EQ(member(2)->ReadValue(), Variant(true));
  EXPECT_EQ(member(2)->ReadValue().VarType(), varBoolean);
  member(2)->WriteValue(5);  // only true is true
  EXPECT_FALSE(thing.Active);
  member(3)->WriteValue("12");
  EXPECT_EQ(thing.Count, 12);
  // The float is converted to text with the decimal comma of the format settings.
  member(4)->WriteValue(3.5);
  EXPECT_EQ(thing.Caption, "3,5");
  // A character property keeps only the first character of the text.
  member(5)->WriteValue("xyz");
  EXPECT_EQ(member(5)->ReadValue(), Variant("x"));
  member(6)->WriteValue(ObjectToValue(&other));
  EXPECT_EQ(thing.Next, &other);
  EXPECT_EQ(ValueToObject(member(6)->ReadValue()), &other);

  // A class name without argument is the class; with one, a type cast.
  EXPECT_EQ(ValueToClass(cls->ReadValue()), TTestThing::StaticClass());
  cls->Params(0)->Value = ObjectToValue(&thing);
  EXPECT_EQ(ValueToObject(cls->ReadValue()), &thing);
  // The cast uses up its argument. Without that, the plain class read for the create call below
  // would give the object again instead of the class.
  EXPECT_TRUE(cls->Params(0)->Value.IsNull());

  // "Create" on the class reference allocates and constructs in one step.
  TscMethodHelper* create = cls->AddConstructorMethod(
      "constructor Create(AOwner: TComponent)",
      [](TObject* instance, TClass c, const AnsiString& name, TscMethodHelper* caller) {
        // The host is a class value, so there is no instance yet; the handler gets the class in c
        // and creates the object itself.
        EXPECT_EQ(instance, nullptr);
        EXPECT_EQ(name, "CREATE");
        return ObjectToValue(c->Create(static_cast<TComponent*>(ValueToObject(caller->ParamValue(0)))));
      });
  EXPECT_EQ(create->Name, "Create");
  EXPECT_EQ(create->TypeText, "Constructor");
  EXPECT_EQ(create->Kind, vkConstructor);
  ASSERT_EQ(create->ParamCount(), 1);
  EXPECT_EQ(create->Params(0)->Kind, vkClass);
  create->HostValue = cls->ReadValue();
  create->SetParamValue(0, ObjectToValue(&other));
  TObject* made = ValueToObject(create->ReadValue());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Is<TTestThing>());
  // Shows that the owner, passed in as a handle, reached the constructor as the right object.
  EXPECT_EQ(static_cast<TComponent*>(made)->Owner(), &other);
}

TEST(ScScript, IndexedPropertiesAndHandlers) {
  TOwnedScript script;
  script->InstantiateModules();
  TscClassVariable* cls = script->AddScriptClass(TTestThing::StaticClass(), "TComponent");
  std::vector<AnsiString> calls;
  Variant stored;
  // One handler serves both directions and tells them apart by the upper-case suffix of the name,
  // .GET or .SET. It captures locals by reference, so they must be alive whenever the property is
  // used.
  auto handler = [&](TObject* instance, TClass c, const AnsiString& name, TscMethodHelper* caller) -> Variant {
    calls.push_back(name);
    EXPECT_EQ(c, TTestThing::StaticClass());
    // On a write the assigned value sits one past the declared parameters: with two indexes it is
    // read at index 2.
    if (name == "PIXELS.SET") stored = caller->ParamValue(caller->ParamCount());
    return caller->ParamValue(0).AsInteger() * 100 + caller->ParamValue(1).AsInteger();
  };
  TscMethodHelper* pixels = cls->AddDefaultIndexedProperty("Pixels", "Integer, Integer", "TColor", handler, false);
  EXPECT_EQ(cls->DefaultProperty, pixels);
  // The index types alone are given at registration, so the parameters get generated names, p0 and
  // p1.
  EXPECT_EQ(pixels->Declaration, "function Pixels(p0: Integer; p1: Integer): TColor");
  EXPECT_EQ(pixels->Kind, vkInteger);
  ASSERT_EQ(pixels->ParamCount(), 2);
  EXPECT_EQ(pixels->Params(1)->Name, "p1");
  EXPECT_EQ(pixels->Params(1)->Kind, vkInteger);
  TTestThing thing(nullptr);
  pixels->HostValue = ObjectToValue(&thing);
  pixels->SetParamValue(0, 3);
  pixels->SetParamValue(1, 4);
  // The handler computes 3 * 100 + 4, which shows that both indexes arrive in the right order.
  EXPECT_EQ(pixels->ReadValue(), Variant(304));
  pixels->WriteValue(0xFF);
  EXPECT_EQ(stored, Variant(0xFF));
  // The assigned value is cleared after the write and does not linger into a later call.
  EXPECT_TRUE(pixels->AssignedValue.IsNull());
  EXPECT_EQ(calls, (std::vector<AnsiString>{"PIXELS.GET", "PIXELS.SET"}));

  // A class registered under a base name takes over the base's default property.
  TscClassVariable* derived = script->AddScriptClass(TscScript::StaticClass(), "TTestThing");
  // The base is found by its registered name alone; TscScript does not descend from TTestThing in
  // C++.
  EXPECT_EQ(derived->DefaultProperty, pixels);

  // Array handlers get the values and give "var" parameters back; no handler answers 0.
  TscMethodHelper* swap = cls->AddClassMethod("procedure Swap(var a, b: Integer)", {});
  // The parameters arrive as one array by reference. What the handler stores in it is copied back
  // to the parameters, so the two values come out exchanged.
  swap->ArrayHandler = [](TObject*, TClass, const AnsiString& name, Variant& params) -> Variant {
    const Variant a = params.GetElement(0);
    params.PutElement(0, params.GetElement(1));
    params.PutElement(1, a);
    return name;
  };
  swap->SetParamValue(0, 1);
  swap->SetParamValue(1, 2);
  EXPECT_EQ(swap->ReadValue(), Variant("SWAP"));
  EXPECT_EQ(swap->ParamValue(0), Variant(2));
  EXPECT_EQ(swap->ParamValue(1), Variant(1));
  TscMethodHelper* none = cls->AddClassMethod("procedure Nothing", {});
  EXPECT_EQ(none->ReadValue(), Variant(0));

  // Properties served by handlers; without a setter they are read-only.
  Variant value = 7;
  TscPropertyHelper* prop = cls->AddClassProperty(
      "Width", "Integer", [&](TObject*, TClass, const AnsiString& name) -> Variant { return name == "WIDTH" ? value : 0; },
      [&](TObject*, TClass, const AnsiString&, const Variant& v) { value = v; });
  prop->WriteValue(9);
  EXPECT_EQ(prop->ReadValue(), Variant(9));
  TscPropertyHelper* fixed = cls->AddClassProperty("Fixed", "Boolean", [](TObject*, TClass, const AnsiString&) -> Variant { return 0; }, {});
  // The empty setter passed above is what makes the property read-only.
  EXPECT_TRUE(fixed->ReadOnly);
  EXPECT_EQ(fixed->ReadValue(), Variant(false));
}

TEST(ScScript, StatementListStopsOnEachFlag) {
  // Each row names the flag that statement 2 raises and the statements expected to run. The first
  // row raises none and shows the undisturbed order.
  const struct {
    bool TscScript::*flag;
    std::vector<int> ran;
  } cases[] = {
      {nullptr, {1, 2, 3}},
      {&TscScript::Terminated, {1, 2}},
      {&TscScript::ExitFlag, {1, 2}},
      {&TscScript::BreakFlag, {1, 2}},
      {&TscScript::ContinueFlag, {1, 2}},
  };
  for (const auto& c : cases) {
    TOwnedScript parent;
    TscProcVariable routine("Routine", vkInteger, "Integer", parent.get());
    routine.HasResult = true;
    std::vector<int> log;
    TscScript* body = routine.Body();
    body->Statement()->Add(new TTestStatement(body, 1, log));
    body->Statement()->Add(new TTestStatement(body, 2, log, c.flag));
    body->Statement()->Add(new TTestStatement(body, 3, log));
    auto* result = new TscVariable("Result", vkInteger, "Integer");
    result->Value = 5;
    body->AddObject("Result", result);
    // A function returns the value of the variable it is linked to. Here no statement touches it,
    // so reading the routine runs the body and gives the 5 stored beforehand.
    routine.Link = result;
    EXPECT_EQ(routine.ReadValue(), Variant(5));
    EXPECT_EQ(log, c.ran);
    // The flags end with the run; one left set would stop the next call of the routine early.
    EXPECT_FALSE(body->Terminated || body->ExitFlag || body->BreakFlag || body->ContinueFlag);
    EXPECT_FALSE(routine.Running);
    EXPECT_FALSE(body->Running);
  }

  // A terminate flag set before the run stops it before the first statement only when a statement sets it.
  TOwnedScript parent;
  TscProcVariable routine("P", vkClass, "", parent.get());
  auto* param = new TscParamItem("x", vkInteger, "Integer");
  routine.AddRoutineParam(param);
  // The body finds the very object that was added to the routine, so an argument stored in the
  // parameter is what the statements read.
  EXPECT_EQ(routine.Body()->Lookup("X"), param);
  EXPECT_EQ(routine.Body()->Parent, parent.get());
  EXPECT_TRUE(routine.ReadValue().IsNull());  // a procedure
}

namespace {

// Bridges a native event to a script routine: the event calls Fire, which packs the native
// argument into values and passes them to the base class.
class TNotifyAdapter : public TscCustomEvent {
 public:
  using TscCustomEvent::TscCustomEvent;
  // The event travels in a std::any, so the receiver has to ask for exactly TNotifyEvent. It is
  // bound to this adapter, which must live as long as the event can fire.
  std::any EventRoutine() override { return TNotifyEvent(this, &TNotifyAdapter::Fire); }
  void Fire(TObject* sender) {
    std::vector<Variant> args{ObjectToValue(sender)};
    CallHandler(args);
  }
};

TscCustomEvent* NewNotifyAdapter(TObject* instance, TscProcVariable* handler) {
  return new TNotifyAdapter(instance, handler);
}

}  // namespace

TEST(ScScript, EventsAreServedByScriptRoutines) {
  SetScriptMessages();
  TOwnedScript script;
  TscClassVariable* cls = script->AddScriptClass(TTestThing::StaticClass(), "TComponent");
  TscEventHelper* event = cls->AddClassEvent("OnChange", &NewNotifyAdapter);
  auto* routine = new TscProcVariable("Changed", vkClass, "", script.get());
  auto* sender = new TscParamItem("Sender", vkClass, "TObject");
  routine->AddRoutineParam(sender);
  script->AddObject("Changed", routine);
  script->AddConstant("NotARoutine", "Integer", 1);

  TTestThing thing(nullptr);
  event->HostValue = ObjectToValue(&thing);
  // An event is assigned by the name of a routine, found without regard to case; an adapter from
  // the registered factory is then put between the two.
  event->WriteValue("changed");
  ASSERT_TRUE(thing.OnChange.Assigned());
  thing.OnChange(&thing);
  // The routine has no statements, but its parameter still holds the argument of the last call,
  // which proves that the call arrived.
  EXPECT_EQ(ValueToObject(sender->Value), &thing);
  EXPECT_EQ(event->ReadValue(), Variant(""));

  try {
    event->WriteValue("NotARoutine");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Event handler must be a procedure");
  }
  EXPECT_THROW(event->WriteValue("Missing"), Exception);
  EXPECT_TRUE(thing.OnChange.Assigned());  // left as it was
  // The text "0" detaches the handler, in contrast to an unknown name, which raises and changes
  // nothing.
  event->WriteValue("0");
  EXPECT_FALSE(thing.OnChange.Assigned());
}

TEST(ScScript, StringAndArrayHelpers) {
  TOwnedScript script;
  script->InstantiateModules();
  script->AddScriptVariable("S", "String", "abc");
  // The bounds are given in pairs, 0 to 1 and 0 to 2, which makes two rows of three elements.
  script->AddScriptVariable("A", "Variant", VarArrayCreate({0, 1, 0, 2}, varVariant));
  TscCustomVariable* s = script->Lookup("S");
  TscCustomVariable* a = script->Lookup("A");

  auto* str = static_cast<TscStringHelper*>(script->Lookup("__StringHelper"));
  // The variable itself is needed for writing, because the changed text has to be stored back into
  // it; HostValue supplies the text that is read.
  str->Host = s;
  str->HostValue = s->Value;
  str->Params(0)->Value = 2;
  EXPECT_EQ(str->ReadValue(), Variant("b"));
  str->WriteValue("XY");
  // Positions count from 1 and only the first character of "XY" is used, so b at position 2
  // becomes X.
  EXPECT_EQ(s->Value, Variant("aXc"));
  str->Params(0)->Value = 9;  // outside the text: nothing read or written
  EXPECT_EQ(str->ReadValue(), Variant(""));
  str->WriteValue("Z");
  EXPECT_EQ(s->Value, Variant("aXc"));

  auto* arr = static_cast<TscArrayHelper*>(script->Lookup("__ArrayHelper"));
  EXPECT_EQ(arr->ParamCount(), 3);
  // The third index may be left out, which is why two indexes are enough for the array used here.
  EXPECT_TRUE(arr->Params(2)->Optional);
  arr->Host = a;
  arr->Params(0)->Value = 1;
  arr->Params(1)->Value = 2;
  arr->WriteValue(77);
  EXPECT_EQ(a->Value.GetElement({1, 2}), Variant(77));
  EXPECT_EQ(arr->ReadValue(), Variant(77));
  arr->Host = s;  // not an array
  EXPECT_TRUE(arr->ReadValue().IsNull());
}

TEST(ScScript, GlobalScriptAndModuleList) {
  ASSERT_NE(ScriptRttiModules(), nullptr);
  // A lower bound rather than an exact count, since further modules can be added to the shared
  // list.
  EXPECT_GE(ScriptRttiModules()->size(), 2u);
  TscScript* global = GlobalScriptUnit();
  ASSERT_NE(global, nullptr);
  // Repeated calls return the same script, so whatever is registered on it is seen by every later
  // user.
  EXPECT_EQ(GlobalScriptUnit(), global);
  EXPECT_TRUE(global->ModulesAdded());
  EXPECT_NE(global->Lookup("Log10"), nullptr);
}
