// The classes and graphics modules reached through the item model, as a compiler would reach them, and
// the event adapters fired by their platform events.
#include "platform/classes/Lists.h"
#include "platform/classes/StringLists.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/StdCtrls.h"
#include "platform/db/DataSet.h"
#include "platform/db/Params.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "script/ScClassesLib.h"
#include "data/memtable/UmtMemTable.h"
#include "script/ScConsts.h"
#include "script/ScDBLib.h"
#include "script/ScEvents.h"
#include "script/ScFormsLib.h"
#include "script/ScGraphicsLib.h"
#include "script/ScHandles.h"
#include "script/ScOwnControlsLib.h"
#include "script/ScXML.h"

#include "ScModuleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qz;

namespace {

// A script with the system, math, classes, graphics, forms, own-controls and data-access modules.
class ScClassLib : public ::testing::Test, protected test::TModuleScript {
 protected:
  // Tests can look up only what these five modules and the support base register, so a class or
  // constant from another module answers nothing here until that module joins the list.
  ScClassLib()
      : TModuleScript({&CreateModule<TscClassesFunctions>, &CreateModule<TscGraphicsFunctions>,
                       &CreateModule<TscFormsFunctions>, &CreateModule<TscOwnControlsFunctions>,
                       &CreateModule<TscDBFunctions>}) {}
};

}  // namespace

// The lookups go to the finished script, not to the tables, so this covers what a compiler would
// find after the modules have run. A changed registration in a module needs the matching change
// here.
TEST_F(ScClassLib, RegistrationsFollowTheTables) {
  EXPECT_EQ(script_->Lookup("fmCreate")->Value, Variant(65535));
  EXPECT_EQ(script_->Lookup("soFromEnd")->Value, Variant(2));
  EXPECT_EQ(script_->Lookup("dupError")->Value, Variant(2));
  EXPECT_EQ(script_->Lookup("poLandscape")->Value, Variant(1));
  // Elements of a set type are registered as their bit, not their position: fsStrikeout is the
  // fourth font style, so it is 1 << 3 = 8 and styles can be added up. Plain enumerations keep the
  // position, as pmNotXor and bsDiagCross show.
  EXPECT_EQ(script_->Lookup("fsStrikeout")->Value, Variant(8));
  EXPECT_EQ(script_->Lookup("pmNotXor")->Value, Variant(15));
  EXPECT_EQ(script_->Lookup("bsDiagCross")->Value, Variant(7));

  const std::vector<std::pair<const char*, const char*>> classes{
      {"TObject", ""}, {"TPersistent", "TObject"}, {"TCollectionItem", "TPersistent"}, {"TCollection", "TPersistent"},
      {"TList", "TObject"}, {"TStrings", "TPersistent"}, {"TStringList", "TStrings"}, {"TStream", "TObject"},
      {"TFileStream", "TStream"}, {"TMemoryStream", "TStream"}, {"TComponent", "TPersistent"},
      {"TscXMLItem", "TObject"}, {"TscXMLDocument", "TObject"}, {"TFont", "TPersistent"}, {"TPen", "TPersistent"},
      {"TBrush", "TPersistent"}, {"TCanvas", "TPersistent"}, {"TGraphic", "TPersistent"},
      {"TPicture", "TPersistent"}, {"TMetafile", "TGraphic"}, {"TMetafileCanvas", "TCanvas"},
      {"TBitmap", "TGraphic"}};
  // The name is streamed into the failure message because a bare mismatch of two base names would
  // not tell which row broke.
  for (const auto& [name, base] : classes) EXPECT_EQ(Class(name)->BaseName, base) << name;

  using Names = std::vector<AnsiString>;
  // The lists hold only what is registered on the class itself, so TStrings shows neither Create
  // nor Free although its bases lead to TObject. They are compared as ordered vectors, which makes
  // a moved entry fail as well as a lost one.
  EXPECT_EQ(OwnMembers("TObject"), (Names{"Create", "Free", "ClassName"}));
  EXPECT_EQ(OwnMembers("TStrings"),
            (Names{"Add", "AddObject", "Clear", "Delete", "IndexOf", "IndexOfName", "IndexOfObject", "Insert",
                   "InsertObject", "LoadFromFile", "LoadFromStream", "SaveToFile", "Move", "SaveToStream",
                   "CommaText", "Count", "Names", "Objects", "Values", "Strings", "Text"}));
  EXPECT_EQ(OwnMembers("TStream"), (Names{"Read", "Write", "Seek", "CopyFrom", "Position", "Size"}));
  EXPECT_EQ(OwnMembers("TscXMLItem"), (Names{"Create", "AddItem", "Clear", "InsertItem", "Add", "Find", "FindItem",
                                            "Prop", "Root", "Data", "Count", "Items", "Name", "Parent", "Text"}));
  EXPECT_EQ(OwnMembers("TCanvas"), (Names{"Create", "Draw", "Ellipse", "LineTo", "MoveTo", "Rectangle", "RoundRect",
                                         "StretchDraw", "TextHeight", "TextOut", "TextWidth", "Pixels"}));
  EXPECT_EQ(Class("TStrings")->DefaultProperty->Name, "Strings");
  // Two neighbouring properties with different rights: a script may move the position of a stream,
  // but it may only ask for the size.
  EXPECT_TRUE(Member("TStream", "Size")->ReadOnly);
  EXPECT_FALSE(Member("TStream", "Position")->ReadOnly);
  // The kind has to be Boolean and not integer, because the value is later compared with true and
  // written as true.
  EXPECT_EQ(Member("TStringList", "Sorted")->Kind, vkBoolean);

  // The module instances answer the name every module unit gives its class.
  TscClassesFunctions module(script_.get());
  EXPECT_EQ(module.ClassName(), "TFunctions");
}

TEST_F(ScClassLib, ColourConstantsComeFromThePlatformInTableOrder) {
  // Colours hold blue, green and red from the high byte down, so red is 0x0000FF. System colours
  // have the top bit set and carry the system's index below it; as a signed Integer 0x8000000F is
  // -2147483633, hence the casts.
  const std::vector<std::pair<const char*, Integer>> probes{
      {"clBlack", 0}, {"clRed", 0x0000FF}, {"clWhite", 0xFFFFFF}, {"clScrollBar", static_cast<Integer>(0x80000000)},
      {"clBtnFace", static_cast<Integer>(0x8000000F)}, {"clInfoBk", static_cast<Integer>(0x80000018)},
      {"clNone", 0x1FFFFFFF}};
  for (const auto& [name, value] : probes) EXPECT_EQ(script_->Lookup(name)->Value, Variant(value)) << name;
  EXPECT_EQ(script_->Lookup("clMoneyGreen"), nullptr);  // newer names are not among the script's 42
}

TEST_F(ScClassLib, MembersAreServedByTheClassTheyWereRegisteredOn) {
  // The handle made from the list is only a reference. The TOwned keeps the ownership and frees
  // the list at the end of the test.
  TOwned<TStringList> list(new TStringList);
  const Variant host = ObjectToValue(list.get());
  // "Add" lives on TStrings: an instance of TStringList reaches it there.
  EXPECT_EQ(Call("TStrings", "Add", host, {"b=2"}), Variant(0));
  // Add answers the index of the new line, so the list is now b=2 at 0 and a=1 at 1. The following
  // steps build on these positions.
  EXPECT_EQ(Call("TStrings", "Add", host, {"a=1"}), Variant(1));
  EXPECT_EQ(Call("TStrings", "Values", host, {"a"}), Variant("1"));
  // Assign writes an indexed property: the index stands in the braces and the value comes last. No
  // line is named c yet, so the write appends c=3 as the third line, which Strings then finds at
  // index 2.
  Assign("TStrings", "Values", host, {"c"}, "3");
  EXPECT_EQ(Call("TStrings", "Strings", host, {2}), Variant("c=3"));
  Assign("TStrings", "Strings", host, {0}, "x");
  EXPECT_EQ(Get("TStrings", "CommaText", host), Variant("x,a=1,c=3"));
  // Until here the lines stand in the order x, a=1, c=3. Switching Sorted on reorders them to a=1,
  // c=3, x, and that is why Find reports index 1 for c=3 below.
  Set("TStringList", "Sorted", host, true);
  EXPECT_EQ(Get("TStringList", "Sorted", host), Variant(true));

  // The helper is used directly instead of through Call because the test has to look at its second
  // parameter afterwards. The host and the input parameter are set first; ReadValue then runs the
  // method and answers its result.
  auto* find = Member<TscMethodHelper>("TStringList", "Find");
  find->HostValue = host;
  find->SetParamValue(0, "c=3");
  EXPECT_EQ(find->ReadValue(), Variant(true));
  EXPECT_EQ(find->Params(1)->Value, Variant(1));  // the var parameter is written back

  // An instance of another class, nil and a freed object are no valid handles for the member.
  TOwned<TMemoryStream> stream(new TMemoryStream);
  // This handle belongs to a living object, so being alive is not enough: the object must also
  // descend from the class the member is registered on.
  EXPECT_THROW(Call("TStrings", "Add", ObjectToValue(stream.get()), {"z"}), EscHandleError);
  EXPECT_THROW(Get("TStrings", "Count", Variant(0)), EscHandleError);
  // The handle is taken while the list still exists and used after Free. The call must be refused
  // by the handle check, before the freed memory is touched as a list.
  TStringList* freed = new TStringList;
  const Variant stale = ObjectToValue(freed);
  freed->Free();
  EXPECT_THROW(Call("TStrings", "Add", stale, {"z"}), EscHandleError);
  // The platform's own errors pass unchanged.
  EXPECT_THROW(Call("TStrings", "Strings", host, {99}), EStringListError);
}

TEST_F(ScClassLib, ConstructorsUseTheClassOfTheReference) {
  // "Create" registered on TObject makes a string list when called on TStringList.
  auto* create = Member<TscMethodHelper>("TObject", "Create");
  // For a constructor the host is a class reference and not an instance. The member found on
  // TObject builds whatever class the reference names, so one registration serves the derived
  // classes too.
  create->HostValue = Class("TStringList")->ReadValue();
  TObject* made = ValueToObject(create->ReadValue());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassName(), "TStringList");
  // Nothing owns an object made by a plain Create, so the test frees it itself.
  made->Free();

  TComponent owner(nullptr);
  auto* createComponent = Member<TscMethodHelper>("TComponent", "Create");
  // Here the constructor takes an owner as its parameter. The component belongs to that owner and
  // goes away with it, which is why there is no Free for it, unlike for the string list above.
  createComponent->HostValue = Class("TComponent")->ReadValue();
  createComponent->SetParamValue(0, ObjectToValue(&owner));
  auto* component = ObjectAs<TComponent>(ValueToObject(createComponent->ReadValue()));
  EXPECT_EQ(component->Owner(), &owner);
  EXPECT_EQ(ValueToObject(Get("TComponent", "Owner", ObjectToValue(component))), &owner);

  // A form made so is constructed completely: it shows.
  TOwned<TForm> form(ObjectAs<TForm>(ValueToObject(Call("TComponent", "Create", Class("TForm")->ReadValue(), {0}))));
  // Create was reached through TComponent but with the reference of TForm, and the 0 passed as
  // owner is nil, so the TOwned has to free the form. Visibility is asked of Windows itself, which
  // needs a real window behind the handle.
  Call("TCustomForm", "Show", ObjectToValue(form.get()));
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
}

TEST_F(ScClassLib, StreamsReadAndWriteTextsWithinTheirBounds) {
  TOwned<TMemoryStream> stream(new TMemoryStream);
  const Variant host = ObjectToValue(stream.get());
  // Write takes a text and a count and answers how many characters went out. The count 4 cuts
  // abcdef to abcd, 99 is held to the two characters of xy, and -3 writes nothing, so the stream
  // holds abcdxy with a size of 6.
  EXPECT_EQ(Call("TStream", "Write", host, {"abcdef", 4}), Variant(4));
  EXPECT_EQ(Call("TStream", "Write", host, {"xy", 99}), Variant(2));
  EXPECT_EQ(Call("TStream", "Write", host, {"xy", -3}), Variant(0));
  EXPECT_EQ(Get("TStream", "Size", host), Variant(6));
  // Origin 2 is soFromEnd, so the new position is 6 - 2 = 4, just before xy.
  EXPECT_EQ(Call("TStream", "Seek", host, {-2, 2}), Variant(4));

  // Near the end READ answers fewer than asked and the buffer has exactly that length.
  auto* read = Member<TscMethodHelper>("TStream", "Read");
  read->HostValue = host;
  // Parameter 0 is the buffer that Read fills and parameter 1 the count. Ten are asked for at
  // position 4 of 6, so two are read and the buffer becomes xy.
  read->SetParamValue(1, 10);
  EXPECT_EQ(read->ReadValue(), Variant(2));
  EXPECT_EQ(read->Params(0)->Value, Variant("xy"));
  read->SetParamValue(1, 0x7FFFFFFF);  // a huge count reads what is left, nothing more
  // The position stands at the end after the first read, so nothing is left. The helper keeps its
  // host between runs, and only the count had to be set anew.
  EXPECT_EQ(read->ReadValue(), Variant(0));
  EXPECT_EQ(read->Params(0)->Value, Variant(""));

  // From position 1 of abcdxy three characters are copied, which gives bcd. The source stream
  // travels as a handle among the arguments, while the target is the host of the call.
  Set("TStream", "Position", host, 1);
  TOwned<TMemoryStream> copy(new TMemoryStream);
  EXPECT_EQ(Call("TStream", "CopyFrom", ObjectToValue(copy.get()), {host, 3}), Variant(3));
  // The memory of the stream has no terminating zero, so the length must be passed along with the
  // pointer.
  EXPECT_EQ(AnsiString(static_cast<const char*>(copy->Memory()), 3), "bcd");
}

TEST_F(ScClassLib, ListsCarryHandlesAndXMLTextIsRaw) {
  TOwned<TList> list(new TList);
  TStringList item;
  const Variant host = ObjectToValue(list.get());
  EXPECT_EQ(Call("TList", "Add", host, {ObjectToValue(&item)}), Variant(0));
  // The platform's list holds the plain object pointer and not the number the script works with.
  // The handle is turned into the pointer on the way in and back into the same handle on the way
  // out.
  EXPECT_EQ(list->Get(0), static_cast<Pointer>(&item));
  EXPECT_EQ(Call("TList", "Items", host, {0}), ObjectToValue(&item));
  // Writing 0 stores nil in the slot; the slot itself stays, so index 0 can still be read on the
  // next line.
  Assign("TList", "Items", host, {0}, Variant(0));
  EXPECT_EQ(list->Get(0), nullptr);
  EXPECT_THROW(Call("TList", "Add", host, {123456}), EscHandleError);  // a made-up handle

  TscXMLDocument doc;
  const Variant root = ObjectToValue(doc.Root());
  const Variant child = Call("TscXMLItem", "Add", root);
  Set("TscXMLItem", "Name", child, "item");
  // Without the C++ escapes the text is a="x"y", with a quote too many. It goes into the saved tag
  // as it stands, with nothing escaped, and the search in the output depends on that.
  Set("TscXMLItem", "Text", child, "a=\"x\"y\"");
  TStringStream out("");
  doc.SaveToStream(&out);
  EXPECT_NE(out.DataString().find("<item a=\"x\"y\""), std::string::npos);
  EXPECT_EQ(Call("TscXMLItem", "Prop", child, {"a"}), Variant("x"));  // stops at the inner quote
  // Handles of the same object compare equal, so this shows that Items answers the very child that
  // Add made.
  EXPECT_EQ(Call("TscXMLItem", "Items", root, {0}), child);
}

TEST_F(ScClassLib, CanvasMembersDrawThroughThePlatform) {
  TOwned<TBitmap> bitmap(new TBitmap);
  // A new bitmap has no area. It needs a size before a pixel can be set, and (2, 3) has to lie
  // inside the 8 by 8 points.
  bitmap->SetWidth(8);
  bitmap->SetHeight(8);
  const Variant canvas = Get("TBitmap", "Canvas", ObjectToValue(bitmap.get()));
  // The property gives out the bitmap's own canvas, so what is drawn through the handle lands in
  // this bitmap.
  EXPECT_EQ(ValueToObject(canvas), bitmap->Canvas());
  Assign("TCanvas", "Pixels", canvas, {2, 3}, 0x0000FF);
  EXPECT_EQ(Call("TCanvas", "Pixels", canvas, {2, 3}), Variant(0x0000FF));
  // Only the relation of the two widths is checked, because the absolute numbers depend on the
  // font that is in use.
  EXPECT_GT(Call("TCanvas", "TextWidth", canvas, {"Wide"}).AsInteger(), Call("TCanvas", "TextWidth", canvas, {"i"}).AsInteger());
  // Width is registered on TGraphic, so the member is looked up there although the host is a
  // TBitmap.
  Set("TGraphic", "Width", ObjectToValue(bitmap.get()), 12);
  EXPECT_EQ(bitmap->Width(), 12);
}

// --- adapters ---

namespace {

using test::AddRoutine;

// Parameters are read and written through the routine's own items. What a body leaves in a var
// parameter is what the adapter copies back to the caller once the body has returned.
Variant Param(TscProcVariable* routine, int i) { return routine->Params(i)->Value; }
void SetParam(TscProcVariable* routine, int i, const Variant& v) { routine->Params(i)->Value = v; }

template <class Event>
Event Routine(TscCustomEvent& adapter) {
  // The adapter hands out its handler as a std::any, and any_cast demands the exact event type. A
  // wrong Event argument throws std::bad_any_cast instead of calling the handler with a wrong
  // signature.
  return std::any_cast<Event>(adapter.EventRoutine());
}

}  // namespace

TEST_F(ScClassLib, AdaptersPassArgumentsAndWriteVarArgumentsBack) {
  TForm form(nullptr);
  std::vector<Variant> seen;
  auto record = [&](TscProcVariable* r) {
    // Clearing first leaves only the latest call in seen, so each block below must check it before
    // another recording routine fires. The lambda holds seen by reference, so the routines must
    // not run after this test's body has ended.
    seen.clear();
    for (int i = 0; i < r->ParamCount(); ++i) seen.push_back(Param(r, i));
  };

  // The list holds one flag for each parameter, and true marks a var parameter that is written
  // back. Here the flags are all false, so the mouse event only delivers values.
  TscProcVariable* mouse = AddRoutine(script_.get(), "Mouse", {false, false, false, false, false}, record);
  TscMouseEvent mouseAdapter(&form, mouse);
  // Buttons and shift states reach the script as numbers: mbRight is 1, and the set becomes a sum
  // of bits, ssShift 1 plus ssCtrl 4, which gives 5. By the same rule ssAlt alone arrives as 2 in
  // the key event.
  Routine<TMouseEvent>(mouseAdapter)(&form, mbRight, TShiftState{ssShift, ssCtrl}, 7, 9);
  EXPECT_EQ(seen, (std::vector<Variant>{ObjectToValue(&form), 1, 5, 7, 9}));

  TscProcVariable* key = AddRoutine(script_.get(), "Key", {false, true, false}, [&](TscProcVariable* r) {
    // Recording comes before the write, so seen keeps the incoming key 13 and not the value the
    // body puts in its place.
    record(r);
    SetParam(r, 1, 0x12341);
  });
  TscKeyEvent keyAdapter(&form, key);
  Word vk = 13;
  Routine<TKeyEvent>(keyAdapter)(&form, vk, TShiftState{ssAlt});
  EXPECT_EQ(seen[1], Variant(13));
  EXPECT_EQ(seen[2], Variant(2));
  EXPECT_EQ(vk, 0x2341);  // low 16 bits

  // The first character of a longer text; an empty text leaves the key.
  AnsiString text = "xyz";
  // The body reads text by reference when it runs. Changing the variable later therefore changes
  // what the same routine answers, without a second routine or adapter.
  TscProcVariable* press = AddRoutine(script_.get(), "Press", {false, true}, [&](TscProcVariable* r) {
    record(r);
    SetParam(r, 1, text);
  });
  TscKeyPressEvent pressAdapter(&form, press);
  char c = 'a';
  Routine<TKeyPressEvent>(pressAdapter)(&form, c);
  EXPECT_EQ(seen[1], Variant("a"));
  EXPECT_EQ(c, 'x');
  text.clear();
  Routine<TKeyPressEvent>(pressAdapter)(&form, c);
  EXPECT_EQ(c, 'x');

  // The value 0x102 does not fit the action, and its low byte 2 is caFree. The action starts as
  // caHide, so the change can only come from the routine.
  TscProcVariable* close = AddRoutine(script_.get(), "Close", {false, true}, [](TscProcVariable* r) { SetParam(r, 1, 0x102); });
  TscCloseEvent closeAdapter(&form, close);
  TCloseAction action = caHide;
  Routine<TCloseEvent>(closeAdapter)(&form, action);
  EXPECT_EQ(action, caFree);  // low byte

  TscProcVariable* query = AddRoutine(script_.get(), "Query", {false, true}, [](TscProcVariable* r) { SetParam(r, 1, false); });
  TscCloseQueryEvent queryAdapter(&form, query);
  bool canClose = true;
  Routine<TCloseQueryEvent>(queryAdapter)(&form, canClose);
  EXPECT_FALSE(canClose);

  TscProcVariable* filter = AddRoutine(script_.get(), "Filter", {false, true}, [&](TscProcVariable* r) {
    record(r);
    SetParam(r, 1, false);
  });
  // Neither the adapter nor the call has a dataset here. The nil sender reaches the script as 0,
  // while the accept flag stays a Boolean and does not turn into a number.
  TscFilterRecordEvent filterAdapter(nullptr, filter);
  bool accept = true;
  Routine<TFilterRecordEvent>(filterAdapter)(nullptr, accept);
  EXPECT_EQ(seen, (std::vector<Variant>{Variant(0), Variant(true)}));
  EXPECT_FALSE(accept);

  // Only the middle parameter is marked as var, so the text goes back to the caller while the
  // display flag is merely passed in.
  TscProcVariable* getText = AddRoutine(script_.get(), "GetText", {false, true, false}, [&](TscProcVariable* r) {
    record(r);
    SetParam(r, 1, "shown");
  });
  TscFieldGetTextEvent getTextAdapter(nullptr, getText);
  AnsiString fieldText = "raw";
  Routine<TFieldGetTextEvent>(getTextAdapter)(nullptr, fieldText, true);
  EXPECT_EQ(seen[1], Variant("raw"));
  EXPECT_EQ(seen[2], Variant(true));
  EXPECT_EQ(fieldText, "shown");

  // A routine that is running is not entered again.
  int depth = 0;
  TscProcVariable* nested = AddRoutine(script_.get(), "Nested", {false}, [&](TscProcVariable*) { ++depth; });
  TscDatasetNotifyEvent nestedAdapter(nullptr, nested);
  // The flag is set by hand to stand for a routine in the middle of its run. The first event is
  // dropped quietly, without an exception, and the second one counts after the flag is reset, so
  // depth ends at 1.
  nested->Running = true;
  Routine<TDataSetNotifyEvent>(nestedAdapter)(nullptr);
  nested->Running = false;
  Routine<TDataSetNotifyEvent>(nestedAdapter)(nullptr);
  EXPECT_EQ(depth, 1);
}

TEST_F(ScClassLib, EventsAssignedThroughHelpersFireFromThePlatform) {
  TscClassVariable* control = script_->AddScriptClass(TControl::StaticClass(), "TComponent");
  // Each event name is registered with a factory for the adapter type that fits its signature. The
  // adapter itself is made later, when a routine name is assigned.
  TscEventHelper* onClick = control->AddClassEvent("OnClick", &NewEventAdapter<TscNotifyEvent>);
  TscEventHelper* onCanResize = control->AddClassEvent("OnCanResize", &NewEventAdapter<TscCanResizeEvent>);
  TForm form(nullptr);
  int clicks = 0;
  AddRoutine(script_.get(), "Clicked", {false}, [&](TscProcVariable*) { ++clicks; });
  // The flags mark the new width, the new height and the resize permission as var parameters. The
  // body adds one to the width, fixes the height at 50 and leaves the permission as it came.
  AddRoutine(script_.get(), "Sizing", {false, true, true, true}, [](TscProcVariable* r) {
    SetParam(r, 1, Param(r, 1).AsInteger() + 1);
    SetParam(r, 2, 50);
  });

  auto* button = new TButton(&form);
  // The count is taken after both routines exist, so the differences checked below come from the
  // adapters alone.
  const int before = script_->Count();
  onClick->HostValue = ObjectToValue(button);
  onCanResize->HostValue = ObjectToValue(&form);
  // An event is assigned by the name of the routine, and clicked finds Clicked because case does
  // not matter. The host has to be set before, since it says which object gets the handler.
  onClick->WriteValue("clicked");
  onCanResize->WriteValue("Sizing");
  EXPECT_EQ(script_->Count(), before + 2);  // each assignment adds one adapter, owned by the script

  button->Click();
  EXPECT_EQ(clicks, 1);
  // SetBounds lets the handler change the size before it is taken: 200 becomes 201 and 120 becomes
  // 50.
  form.SetBounds(0, 0, 200, 120);
  EXPECT_EQ(form.Width(), 201);
  EXPECT_EQ(form.Height(), 50);

  // The same routine on a second event makes a second adapter.
  TscEventHelper* onDblClick = control->AddClassEvent("OnDblClick", &NewEventAdapter<TscNotifyEvent>);
  onDblClick->HostValue = ObjectToValue(button);
  onDblClick->WriteValue("Clicked");
  EXPECT_EQ(script_->Count(), before + 3);
  // The platform's handler is called directly, so no real double click is needed. It ends in the
  // same routine as the click and raises the same counter to 2.
  button->OnDblClick(button);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ScClassLib, FormsModuleServesFormsControlsAndTheApplication) {
  // Two names share one cursor number, so a script may use either of them.
  EXPECT_EQ(script_->Lookup("crSize")->Value, Variant(-22));
  EXPECT_EQ(script_->Lookup("crSizeAll")->Value, Variant(-22));
  EXPECT_EQ(script_->Lookup("VK_NUMPAD9")->Value, Variant(105));
  EXPECT_EQ(script_->Lookup("VK_F12")->Value, Variant(123));
  EXPECT_EQ(script_->Lookup("mrYesToAll")->Value, Variant(10));
  // An enumeration type is known to the script only as an integer type, which is why its values
  // are plain numbers such as 5 for poDesktopCenter.
  EXPECT_EQ(script_->Lookup("TAlignment")->Kind, vkInteger);
  EXPECT_EQ(script_->Lookup("ssDouble")->Value, Variant(64));
  EXPECT_EQ(script_->Lookup("poDesktopCenter")->Value, Variant(5));
  EXPECT_EQ(ValueToObject(script_->Lookup("Application")->Value), Application);
  EXPECT_EQ(Class("TCustomForm")->BaseName, "TScrollingWinControl");
  using Names = std::vector<AnsiString>;
  EXPECT_EQ(OwnMembers("TControl"), (Names{"Parent", "Hide", "Show", "SetBounds", "OnCanResize", "OnClick",
                                          "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize"}));
  EXPECT_EQ(OwnMembers("TApplication"), (Names{"Minimize", "ProcessMessages", "Restore", "ExeName"}));

  TForm form(nullptr);
  const Variant host = ObjectToValue(&form);
  Set("TCustomForm", "ModalResult", host, 6);
  EXPECT_EQ(Get("TCustomForm", "ModalResult", host), Variant(6));
  auto* list = new TListBox(&form);
  Set("TControl", "Parent", ObjectToValue(list), host);
  EXPECT_EQ(list->Parent(), &form);
  Call("TControl", "SetBounds", ObjectToValue(list), {1, 2, 30, 40});
  // Rect takes edges and not sizes: left 1 plus width 30 gives 31, and top 2 plus height 40 gives
  // 42.
  EXPECT_EQ(list->BoundsRect(), Rect(1, 2, 31, 42));
  list->Items()->Add("a");
  list->Items()->Add("b");
  Set("TCustomListBox", "ItemIndex", ObjectToValue(list), 1);
  EXPECT_EQ(Call("TCustomListBox", "Selected", ObjectToValue(list), {1}), Variant(true));
  EXPECT_EQ(Get("TApplication", "ExeName", ObjectToValue(Application)), Variant(ParamStr(0)));
  // A control of the wrong kind for the property is refused by the platform's cast.
  EXPECT_THROW(Set("TControl", "Parent", ObjectToValue(list), ObjectToValue(list->Items())), EInvalidCast);
}

TEST_F(ScClassLib, DataAccessThroughRegisteredMembersOverTheInMemoryTable) {
  TOwned<TmtMemTable> table(new TmtMemTable(nullptr));
  const Variant host = ObjectToValue(table.get());
  const Variant defs = Get("TDataSet", "FieldDefs", host);
  // The arguments are name, type, size and whether a value is required. The definitions must be in
  // place before Open, because the table builds its fields from them.
  Call("TFieldDefs", "Add", defs, {"Id", static_cast<Integer>(ftInteger), 0, true});
  Call("TFieldDefs", "Add", defs, {"Name", static_cast<Integer>(ftString), 20, false});
  EXPECT_EQ(Get("TFieldDef", "Name", Call("TFieldDefs", "Items", defs, {1})), Variant("Name"));
  Call("TDataSet", "Open", host);
  EXPECT_EQ(Get("TDataSet", "Active", host), Variant(true));
  for (const auto& [id, name] : std::vector<std::pair<int, const char*>>{{1, "Alpha"}, {2, "beta"}, {3, "Gamma"}})
    table->AppendRecord({Variant(id), Variant(name)});

  Call("TDataSet", "First", host);
  // The field handles are fetched once and used to the end. A field always shows the current
  // record, so the same id answers 2 after Next and 3 after the first Locate.
  const Variant name = Call("TDataSet", "FieldByName", host, {"Name"});
  const Variant id = Call("TDataSet", "FieldByName", host, {"Id"});
  EXPECT_EQ(Get("TField", "AsString", name), Variant("Alpha"));
  EXPECT_EQ(Get("TField", "DataType", name), Variant(static_cast<Integer>(ftString)));
  Call("TDataSet", "Next", host);
  EXPECT_EQ(Get("TField", "AsInteger", id), Variant(2));
  EXPECT_EQ(Get("TDataSet", "Bof", host), Variant(false));

  // Options 3 are both options, 4 is none (only the two low bits count).
  EXPECT_EQ(Call("TDataSet", "Locate", host, {"Name", "GAM", 3}), Variant(true));
  EXPECT_EQ(Get("TField", "AsInteger", id), Variant(3));
  EXPECT_EQ(Call("TDataSet", "Locate", host, {"Name", "BET", 4}), Variant(false));
  EXPECT_EQ(Call("TDataSet", "Locate", host, {"Name", "beta", 4}), Variant(true));

  // Bookmarks travel as handles; a freed one is no valid handle any more.
  const Variant mark = Call("TDataSet", "GetBookmark", host);
  EXPECT_TRUE(VarIsOrdinal(mark));
  // Moving to the last record first makes the return visible: without a working bookmark the name
  // would read Gamma and not beta.
  Call("TDataSet", "Last", host);
  Call("TDataSet", "GotoBookmark", host, {mark});
  EXPECT_EQ(Get("TField", "AsString", name), Variant("beta"));
  Call("TDataSet", "FreeBookmark", host, {mark});
  EXPECT_THROW(Call("TDataSet", "GotoBookmark", host, {mark}), EscHandleError);

  // Typed accessors write through the field.
  Call("TDataSet", "Edit", host);
  Set("TField", "AsString", name, "Beta");
  Call("TDataSet", "Post", host);
  EXPECT_EQ(table->FieldByName("Name")->AsString(), "Beta");

  // An OnFilterRecord adapter keeps only even ids.
  TscClassVariable* dataSet = Class("TDataSet");
  TscEventHelper* onFilter = nullptr;
  for (int i = 0; i < dataSet->MemberCount(); ++i)
    if (dataSet->Members(i)->Name == "OnFilterRecord") onFilter = dynamic_cast<TscEventHelper*>(dataSet->Members(i));
  // The cast answers null when the member is missing or is no event helper, and the assertion
  // stops the test before the pointer is used.
  ASSERT_NE(onFilter, nullptr);
  AddRoutine(script_.get(), "EvenOnly", {false, true}, [&](TscProcVariable* r) {
    // The sender arrives as a handle and is turned back into the dataset, whose fields show the
    // record under test. Of the ids 1, 2 and 3 only 2 passes, so one Next after First reaches the
    // end.
    auto* ds = ObjectAs<TDataSet>(ValueToObject(Param(r, 0)));
    SetParam(r, 1, ds->FieldByName("Id")->AsInteger() % 2 == 0);
  });
  onFilter->HostValue = host;
  onFilter->WriteValue("EvenOnly");
  Set("TDataSet", "Filtered", host, true);
  Call("TDataSet", "First", host);
  EXPECT_EQ(Get("TField", "AsInteger", id), Variant(2));
  Call("TDataSet", "Next", host);
  EXPECT_EQ(Get("TDataSet", "Eof", host), Variant(true));

  // Parameters: a missing name raises the platform's error from ParamByName, FindParam answers nil.
  TOwned<TParams> params(new TParams);
  params->CreateParam(ftString, "P1", ptInput);
  EXPECT_EQ(Call("TParams", "FindParam", ObjectToValue(params.get()), {"nope"}), Variant(0));
  EXPECT_THROW(Call("TParams", "ParamByName", ObjectToValue(params.get()), {"nope"}), Exception);
  // Items answers a handle to the parameter in the collection, so the value written through it
  // shows up in params itself.
  Set("TParam", "AsString", Call("TParams", "Items", ObjectToValue(params.get()), {0}), "x");
  EXPECT_EQ(params->Items(0)->AsString(), "x");
}

TEST_F(ScClassLib, OwnControlsComeWithTheirPresetLooks) {
  // Names are found without regard to case; the subclasses answer the names of the classes they preset.
  EXPECT_EQ(Class("TFlatButton")->ClassType, TscFlatbutton::StaticClass());
  EXPECT_EQ(TscFlatbutton::StaticClass()->ClassName(), "TFlatbutton");
  // The platform's class registry is separate from the script's classes: asking it for this name
  // must not answer the preset subclass.
  EXPECT_NE(GetClass("TECDateEdit"), TscECDateEdit::StaticClass());
  EXPECT_EQ(Member("TECDateEdit", "Date")->Kind, vkClass);  // "datetime" is no registered type name
  EXPECT_EQ(Member("TI_CFloatEdit", "Value")->Kind, vkFloat);

  TForm form(nullptr);
  // The control is made through its class reference, and the presets must still be applied. The
  // colour reads blue 79, green E1, red FF.
  auto* button = ObjectAs<TscFlatbutton>(TscFlatbutton::StaticClass()->Create(&form));
  EXPECT_EQ(button->Color(), static_cast<TColor>(0x79E1FF));
  EXPECT_EQ(button->Font()->Name(), "Tahoma");

  auto* amount = new TscCFloatEdit(&form);
  EXPECT_EQ(amount->Alignment(), taRightJustify);
  EXPECT_TRUE(amount->Font()->Style().Contains(fsBold));
  EXPECT_FALSE(amount->ButtonExist());
  EXPECT_EQ(amount->DataType()->Kind(), deCurrency);
  EXPECT_EQ(amount->DataType()->Precision(), 20);
  EXPECT_EQ(amount->DataType()->Digits(), 2);
  // Two digits are shown even for zero, and the expected text carries a decimal comma.
  EXPECT_EQ(amount->Text(), "0,00");
  // A text that is no number reads as 0.0 instead of raising an error.
  amount->SetText("abc");
  EXPECT_EQ(Get("TI_CFloatEdit", "Value", ObjectToValue(amount)), Variant(0.0));
  Set("TI_CFloatEdit", "Value", ObjectToValue(amount), 12.5);
  EXPECT_EQ(Get("TI_CFloatEdit", "Value", ObjectToValue(amount)), Variant(12.5));
  EXPECT_FALSE(amount->KeysWhilePopupOpen());
  // The control already has a handler on OnEnter from its preset. Firing it by hand switches the
  // key handling on, so no real focus change is needed.
  amount->OnEnter(amount);
  EXPECT_TRUE(amount->KeysWhilePopupOpen());

  auto* date = new TscECDateEdit(&form);
  date->SetText("");
  EXPECT_EQ(Get("TECDateEdit", "Date", ObjectToValue(date)).AsDouble(), 0.0);
  // Dates count days from 30.12.1899. 1.1.2024 is day 45292, and 45 days more give 15.02.2024.
  Set("TECDateEdit", "Date", ObjectToValue(date), 45337.0);
  EXPECT_EQ(date->Text(), "15.02.2024");
}
