/*
 * Fills a script engine with the user-interface vocabulary: key, cursor and dialog-result numbers,
 * type names, control and form classes, and the Application variable. The constructor does all the
 * registering in one pass; the lambdas it registers run later, when a script calls a member or
 * touches a property. They cast the TObject they are given to the class they serve, read arguments
 * by position and forward to the real control. Objects cross the boundary as handles made by
 * ObjectToValue and resolved by ValueToObject, not as pointers.
 */
#include "script/ScFormsLib.h"

#include "platform/controls/Forms.h"
#include "platform/controls/ScrollBox.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/StrUtils.h"
#include "script/ScEvents.h"
#include "script/ScHandles.h"

namespace qz {

namespace {

// Named once because many events below share it. An event with another parameter list must name
// its own adapter, as OnMouseDown does with TscMouseEvent.
constexpr TscEventAdapterClass Notify = &NewEventAdapter<TscNotifyEvent>;

}  // namespace

// The order follows the class tree: AddFormClasses names TScrollingWinControl as a parent, which
// AddStandardControls adds, and that class in turn hangs under TWinControl from AddControlClasses.
// Parents are given by name, so keep a parent's step ahead of its children's.
TscFormsFunctions::TscFormsFunctions(TscScript* script) : TscClassLibraryModule(script) {
  AddConstants();
  AddTypes();
  AddControlClasses();
  AddStandardControls();
  AddFormClasses();
  // Comes after AddFormClasses, which adds TApplication, so the variable's class has been
  // described by then.
  Script->AddObjectVariable("Application", Application);
}

// Names go in with explicit numbers, which allows negative values, gaps and duplicates that the
// bare name lists in AddTypes have no way to write.
void TscFormsFunctions::AddConstants() {
  // The same numbers come back from ShowModal and go into ModalResult, so a script can compare the
  // result with mrOk, that is 1.
  AddIntegerConstants({{"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5},
                       {"mrYes", 6}, {"mrNo", 7}, {"mrAll", 8}, {"mrNoToAll", 9}, {"mrYesToAll", 10}});
  // crSize and crSizeAll are both -22, two names for one cursor, so a number cannot always be
  // turned back into a single name.
  AddIntegerConstants({{"crDefault", 0}, {"crNone", -1}, {"crArrow", -2}, {"crCross", -3}, {"crIBeam", -4},
                       {"crSize", -22}, {"crSizeNESW", -6}, {"crSizeNS", -7}, {"crSizeNWSE", -8}, {"crSizeWE", -9},
                       {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12}, {"crNoDrop", -13},
                       {"crHSplit", -14}, {"crVSplit", -15}, {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18},
                       {"crAppStart", -19}, {"crHelp", -20}, {"crHandPoint", -21}, {"crSizeAll", -22}});
  AddIntegerConstants({{"bsNone", 0}, {"bsSingle", 1}, {"bsSizeable", 2}, {"bsDialog", 3}, {"bsToolWindow", 4},
                       {"bsSizeToolWin", 5}});
  // Windows virtual-key codes. The numeric pad digits and the function keys are unbroken runs, so
  // the loops below add them.
  AddIntegerConstants({{"VK_RBUTTON", 2}, {"VK_CANCEL", 3}, {"VK_MBUTTON", 4}, {"VK_BACK", 8}, {"VK_TAB", 9},
                       {"VK_RETURN", 13}, {"VK_SHIFT", 16}, {"VK_CONTROL", 17}, {"VK_MENU", 18}, {"VK_PAUSE", 19},
                       {"VK_CAPITAL", 20}, {"VK_ESCAPE", 27}, {"VK_SPACE", 32}, {"VK_PRIOR", 33}, {"VK_NEXT", 34},
                       {"VK_END", 35}, {"VK_HOME", 36}, {"VK_LEFT", 37}, {"VK_UP", 38}, {"VK_RIGHT", 39},
                       {"VK_DOWN", 40}, {"VK_INSERT", 45}, {"VK_DELETE", 46}, {"VK_HELP", 47}, {"VK_LWIN", 91},
                       {"VK_RWIN", 92}, {"VK_APPS", 93}});
  // VK_NUMPAD0 is 96 and VK_NUMPAD9 is 96 + 9 = 105, which is why the operator keys start at 106
  // with VK_MULTIPLY.
  for (int i = 0; i <= 9; ++i) Script->AddConstant("VK_NUMPAD" + IntToStr(i), "Integer", 96 + i);
  AddIntegerConstants({{"VK_MULTIPLY", 106}, {"VK_ADD", 107}, {"VK_SEPARATOR", 108}, {"VK_SUBTRACT", 109},
                       {"VK_DECIMAL", 110}, {"VK_DIVIDE", 111}});
  // The base is 111 because counting starts at 1: VK_F1 is 112 and VK_F12 is 123.
  for (int i = 1; i <= 12; ++i) Script->AddConstant("VK_F" + IntToStr(i), "Integer", 111 + i);
  AddIntegerConstants({{"VK_NUMLOCK", 144}, {"VK_SCROLL", 145}, {"taLeftJustify", 0}, {"taRightJustify", 1},
                       {"taCenter", 2}});
}

void TscFormsFunctions::AddTypes() {
  // Declared as integer types without member names; the bs and ta values that go with them are the
  // constants from AddConstants.
  for (const char* name : {"TFormBorderStyle", "TBorderStyle", "TAlignment", "TLeftRight"})
    Script->AddTypeName(name, vkInteger);
  // A flag set can hold several members at once, such as Shift together with a mouse button, while
  // an enumeration holds one. TScrollStyle below also uses the ss prefix, but no name is in both
  // lists.
  Script->AddFlagSet("TShiftState", "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble");
  Script->AddFlagSet("TAnchors", "akLeft, akTop, akRight, akBottom");
  Script->AddFlagSet("TBorderIcons", "biSystemMenu, biMinimize, biMaximize, biHelp");
  Script->AddEnumeration("TAlign", "alNone, alTop, alBottom, alLeft, alRight, alClient");
  Script->AddEnumeration("TMouseButton", "mbLeft, mbRight, mbMiddle");
  Script->AddEnumeration("TBevelCut", "bvNone, bvLowered, bvRaised, bvSpace");
  Script->AddEnumeration("TTextLayout", "tlTop, tlCenter, tlBottom");
  Script->AddEnumeration("TEditCharCase", "ecNormal, ecUpperCase, ecLowerCase");
  Script->AddEnumeration("TScrollStyle", "ssNone, ssHorizontal, ssVertical, ssBoth");
  Script->AddEnumeration("TComboBoxStyle",
                         "csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable");
  Script->AddEnumeration("TCheckBoxState", "cbUnchecked, cbChecked, cbGrayed");
  Script->AddEnumeration("TListBoxStyle", "lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable");
  Script->AddEnumeration("TWindowState", "wsNormal, wsMinimized, wsMaximized");
  Script->AddEnumeration("TFormStyle", "fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop");
  Script->AddEnumeration("TPosition",
                         "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter");
  Script->AddEnumeration("TCloseAction", "caNone, caHide, caFree, caMinimize");
}

// The helper ctl is captured by value because the registered lambdas outlive this method, and a
// reference to a local would dangle. The inner [&] lambdas handed to Done refer to the arguments
// of the current call, so they must not be kept beyond it.
void TscFormsFunctions::AddControlClasses() {
  TscClassVariable* control = AddClass(TControl::StaticClass(), "TComponent");
  auto ctl = [](TObject* o) { return As<TControl>(o); };
  // A control without a parent reads as 0, which is nil. On writing, nil becomes a null pointer,
  // while a handle whose object is gone raises EscHandleError in ValueToObject, before SetParent
  // is reached.
  AddProperty(
      control, "Parent", "TWinControl", [ctl](TObject* o) { return ObjectToValue(ctl(o)->Parent()); },
      [ctl](TObject* o, const Variant& v) { ctl(o)->SetParent(ObjectAs<TWinControl>(ValueToObject(v))); });
  AddMethod(control, "procedure Hide", [ctl](TObject* o, TClass, TscMethodHelper*) { return Done([&] { ctl(o)->Hide(); }); });
  AddMethod(control, "procedure Show", [ctl](TObject* o, TClass, TscMethodHelper*) { return Done([&] { ctl(o)->Show(); }); });
  // Arguments are found by position: SetBounds(10, 20, 100, 50) is read through indexes 0 to 3 in
  // the order of the signature text, so change the text and the indexes together.
  AddMethod(control, "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)",
            [ctl](TObject* o, TClass, TscMethodHelper* c) {
              return Done([&] { ctl(o)->SetBounds(IntParam(c, 0), IntParam(c, 1), IntParam(c, 2), IntParam(c, 3)); });
            });
  AddEvent(control, "OnCanResize", &NewEventAdapter<TscCanResizeEvent>);
  AddEvent(control, "OnClick", Notify);
  AddEvent(control, "OnDblClick", Notify);
  AddEvent(control, "OnMouseDown", &NewEventAdapter<TscMouseEvent>);
  AddEvent(control, "OnMouseMove", &NewEventAdapter<TscMouseMoveEvent>);
  AddEvent(control, "OnMouseUp", &NewEventAdapter<TscMouseEvent>);
  AddEvent(control, "OnResize", Notify);

  // Focus and keyboard members start here and not on TControl, so classes placed directly under
  // TControl, such as TLabel and TGraphicControl, do not have them on their parent chain.
  TscClassVariable* winControl = AddClass(TWinControl::StaticClass(), "TControl");
  AddMethod(winControl, "procedure SetFocus", [](TObject* o, TClass, TscMethodHelper*) {
    return Done([&] { As<TWinControl>(o)->SetFocus(); });
  });
  AddEvent(winControl, "OnEnter", Notify);
  AddEvent(winControl, "OnExit", Notify);
  AddEvent(winControl, "OnKeyDown", &NewEventAdapter<TscKeyEvent>);
  AddEvent(winControl, "OnKeyPress", &NewEventAdapter<TscKeyPressEvent>);
  AddEvent(winControl, "OnKeyUp", &NewEventAdapter<TscKeyEvent>);
  AddClass(TCustomControl::StaticClass(), "TWinControl");
  AddClass(TGraphicControl::StaticClass(), "TControl");
}

void TscFormsFunctions::AddStandardControls() {
  AddClass(TGroupBox::StaticClass(), "TWinControl");
  AddClass(TLabel::StaticClass(), "TControl");
  AddEvent(AddClass(TEdit::StaticClass(), "TWinControl"), "OnChange", Notify);
  AddClass(TMemo::StaticClass(), "TWinControl");

  // The members sit on TCustomComboBox, and TComboBox is added beneath it with none of its own.
  // The list box pair further down is built the same way.
  TscClassVariable* combo = AddClass(TCustomComboBox::StaticClass(), "TWinControl");
  auto cb = [](TObject* o) { return As<TCustomComboBox>(o); };
  AddProperty(
      combo, "DroppedDown", "Boolean", [cb](TObject* o) { return Variant(cb(o)->DroppedDown()); },
      [cb](TObject* o, const Variant& v) { cb(o)->SetDroppedDown(v.AsBoolean()); });
  AddProperty(
      combo, "ItemIndex", "Integer", [cb](TObject* o) { return Variant(cb(o)->ItemIndex()); },
      [cb](TObject* o, const Variant& v) { cb(o)->SetItemIndex(v.AsInteger()); });
  AddEvent(combo, "OnChange", Notify);
  AddEvent(combo, "OnDropDown", Notify);
  AddEvent(combo, "OnCloseUp", Notify);
  AddClass(TComboBox::StaticClass(), "TCustomComboBox");
  AddClass(TButton::StaticClass(), "TWinControl");
  AddClass(TCheckBox::StaticClass(), "TWinControl");
  AddClass(TRadioButton::StaticClass(), "TWinControl");

  TscClassVariable* listBox = AddClass(TCustomListBox::StaticClass(), "TWinControl");
  auto lb = [](TObject* o) { return As<TCustomListBox>(o); };
  AddProperty(
      listBox, "ItemIndex", "Integer", [lb](TObject* o) { return Variant(lb(o)->ItemIndex()); },
      [lb](TObject* o, const Variant& v) { lb(o)->SetItemIndex(v.AsInteger()); });
  // No setter is given, so the count is read-only; a script changes the selection itself through
  // Selected or ItemIndex.
  AddProperty(listBox, "SelCount", "Integer", [lb](TObject* o) { return Variant(lb(o)->SelCount()); });
  // The index comes first and the assigned value after it: Selected[2] := True reaches the setter
  // as parameter 0 = 2 and parameter 1 = True.
  AddIndexed(
      listBox, "Selected", "Integer", "Boolean",
      [lb](TObject* o, TClass, TscMethodHelper* c) { return Variant(lb(o)->Selected(IntParam(c, 0))); },
      [lb](TObject* o, TClass, TscMethodHelper* c) {
        return Done([&] { lb(o)->SetSelected(IntParam(c, 0), BoolParam(c, 1)); });
      });
  AddClass(TListBox::StaticClass(), "TCustomListBox");
  AddClass(TControlScrollBar::StaticClass(), "TPersistent");
  AddClass(TScrollingWinControl::StaticClass(), "TWinControl");
  AddClass(TScrollBox::StaticClass(), "TScrollingWinControl");
}

void TscFormsFunctions::AddFormClasses() {
  TscClassVariable* form = AddClass(TCustomForm::StaticClass(), "TScrollingWinControl");
  auto f = [](TObject* o) { return As<TCustomForm>(o); };
  AddMethod(form, "procedure Close", [f](TObject* o, TClass, TscMethodHelper*) { return Done([&] { f(o)->Close(); }); });
  // Hide and Show are already on TControl. Repeating them here makes the C++ call start its lookup
  // at TCustomForm, so a version declared by that class is the one used.
  AddMethod(form, "procedure Hide", [f](TObject* o, TClass, TscMethodHelper*) { return Done([&] { f(o)->Hide(); }); });
  AddMethod(form, "procedure Show", [f](TObject* o, TClass, TscMethodHelper*) { return Done([&] { f(o)->Show(); }); });
  // The script goes on only once ShowModal has returned. The cast gives it a plain Integer that
  // compares directly with the mr constants.
  AddMethod(form, "function ShowModal: Integer",
            [f](TObject* o, TClass, TscMethodHelper*) { return Variant(static_cast<Integer>(f(o)->ShowModal())); });
  AddEvent(form, "OnActivate", Notify);
  AddEvent(form, "OnClose", &NewEventAdapter<TscCloseEvent>);
  AddEvent(form, "OnCloseQuery", &NewEventAdapter<TscCloseQueryEvent>);
  for (const char* event : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow"})
    AddEvent(form, event, Notify);
  AddProperty(form, "Canvas", "TCanvas", [f](TObject* o) { return ObjectToValue(f(o)->Canvas()); });
  // The casts make no check against the mr names, so a script may also set a number of its own,
  // such as 100.
  AddProperty(
      form, "ModalResult", "Integer", [f](TObject* o) { return Variant(static_cast<Integer>(f(o)->ModalResult())); },
      [f](TObject* o, const Variant& v) { f(o)->SetModalResult(static_cast<TModalResult>(v.AsInteger())); });
  AddClass(TForm::StaticClass(), "TCustomForm");
  // Hangs under TComponent, so neither the control members nor the form members are on its parent
  // chain.
  AddClass(TDataModule::StaticClass(), "TComponent");

  TscClassVariable* application = AddClass(TApplication::StaticClass(), "TComponent");
  auto a = [](TObject* o) { return As<TApplication>(o); };
  AddMethod(application, "procedure Minimize",
            [a](TObject* o, TClass, TscMethodHelper*) { return Done([&] { a(o)->Minimize(); }); });
  // Handles waiting messages in the middle of the script's call, so other event handlers can run
  // before it returns.
  AddMethod(application, "procedure ProcessMessages",
            [a](TObject* o, TClass, TscMethodHelper*) { return Done([&] { a(o)->ProcessMessages(); }); });
  AddMethod(application, "procedure Restore",
            [a](TObject* o, TClass, TscMethodHelper*) { return Done([&] { a(o)->Restore(); }); });
  AddProperty(application, "ExeName", "String", [a](TObject* o) { return Variant(a(o)->ExeName()); });
}

}  // namespace qz
