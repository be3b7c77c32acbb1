/*
 * Makes the extended controls, such as trees, lists, pages, bars and pickers, usable from scripts.
 * The constructor first registers enumeration names and then the classes, grouped by control
 * family. A collection and its elements are registered as separate classes, so a script walks from
 * a control to its collection, then to an element, and receives each object as a handle. Many
 * classes are given only a name and a base; the others get lambdas that cast the target, unpack
 * arguments by position and wrap the result.
 */
#include "script/ScExtCtrlsLib.h"

#include "platform/controls/Buttons.h"
#include "platform/controls/CheckLst.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/RichEdit.h"
#include "platform/controls/ToolBars.h"
#include "script/ScEvents.h"
#include "script/ScHandles.h"

namespace qz {

namespace {

// Data pointers travel as handles of the objects they point to, never as addresses.
Variant PointerToValue(Pointer p) { return ObjectToValue(static_cast<TObject*>(p)); }
// No cast is needed in this direction because an object pointer converts to Pointer by itself. The
// other way round takes the stored address to be a TObject without a check, so a Data slot that
// scripts can read must not hold a pointer to anything else.
Pointer ValueToPointer(const Variant& v) { return ValueToObject(v); }

}  // namespace

// AddTypes runs first so that the type names exist before the controls are registered. Within the
// later steps a class comes after its base where both are registered here.
TscExtCtrlsFunctions::TscExtCtrlsFunctions(TscScript* script) : TscClassLibraryModule(script) {
  AddTypes();
  AddSimpleControls();
  AddPageClasses();
  AddTreeClasses();
  AddListClasses();
  AddBarsAndPickers();
}

// The order of names in each list must follow the platform enumeration, since nothing else links a
// name to its number. Scripts write the names without their type, and prefixes are shared between
// lists: bsRaised is a bevel style, bsBox a bevel shape, bsDown a button state and bsNew a button
// style. Check a new name against the other lists too.
void TscExtCtrlsFunctions::AddTypes() {
  Script->AddEnumeration("TShapeType", "stRectangle, stSquare, stRoundRect, stRoundSquare,stEllipse, stCircle");
  Script->AddEnumeration("TBevelStyle", "bsLowered, bsRaised");
  Script->AddEnumeration("TBevelShape", "bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine,bsRightLine, bsSpacer");
  Script->AddEnumeration("TResizeStyle", "rsNone, rsLine, rsUpdate, rsPattern");
  Script->AddEnumeration("TButtonLayout", "blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom");
  Script->AddEnumeration("TButtonState", "bsUp, bsDisabled, bsDown, bsExclusive");
  Script->AddEnumeration("TButtonStyle", "bsAutoDetect, bsWin31, bsNew");
  Script->AddEnumeration("TBitBtnKind",
                         "bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo,bkClose, bkAbort, bkRetry, bkIgnore, bkAll");
  Script->AddEnumeration("TTabPosition", "tpTop, tpBottom, tpLeft, tpRight");
  Script->AddEnumeration("TTabStyle", "tsTabs, tsButtons, tsFlatButtons");
  Script->AddEnumeration("TStatusPanelStyle", "psText, psOwnerDraw");
  Script->AddEnumeration("TStatusPanelBevel", "pbNone, pbLowered, pbRaised");
  Script->AddEnumeration("TSortType", "stNone, stData, stText, stBoth");
  Script->AddEnumeration("TTrackBarOrientation", "trHorizontal, trVertical");
  Script->AddEnumeration("TTickMark", "tmBottomRight, tmTopLeft, tmBoth");
  Script->AddEnumeration("TTickStyle", "tsNone, tsAuto, tsManual");
  Script->AddEnumeration("TProgressBarOrientation", "pbHorizontal, pbVertical");
  Script->AddEnumeration("TIconArrangement", "iaTop, iaLeft");
  // The list runs alphabetically, which makes it tempting to regroup, but position still gives the
  // number: arDefault is fifth and therefore 4.
  Script->AddEnumeration("TListArrangement",
                         "arAlignBottom, arAlignLeft, arAlignRight,arAlignTop, arDefault, arSnapToGrid");
  Script->AddEnumeration("TViewStyle", "vsIcon, vsSmallIcon, vsList, vsReport");
  Script->AddEnumeration("TToolButtonStyle", "tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider");
  Script->AddEnumeration("TDateTimeKind", "dtkDate, dtkTime");
  Script->AddEnumeration("TDTDateMode", "dmComboBox, dmUpDown");
  Script->AddEnumeration("TDTDateFormat", "dfShort, dfLong");
  Script->AddEnumeration("TDTCalAlignment", "dtaLeft, dtaRight");
  // The week starts with Monday here, so dowSunday is 6 and dowLocaleDefault is 7. Pascal's
  // DayOfWeek function counts from Sunday as 1, so its result cannot be used as one of these
  // values without converting it.
  Script->AddEnumeration("TCalDayOfWeek",
                         "dowMonday, dowTuesday, dowWednesday, dowThursday,dowFriday, dowSaturday, dowSunday, "
                         "dowLocaleDefault");
  // Registered as a plain integer kind, so the name brings no range limit of its own into a
  // script.
  Script->AddTypeName("TNumGlyphs", vkInteger);
}

void TscExtCtrlsFunctions::AddSimpleControls() {
  AddClass(TShape::StaticClass(), "TGraphicControl");
  // AddClass returns the class entry, which is passed straight on because the event is the only
  // member added. The same is done for the timer; OnPaint and OnTimer both carry just the sender,
  // so they share an adapter.
  AddEvent(AddClass(TPaintBox::StaticClass(), "TGraphicControl"), "OnPaint", &NewEventAdapter<TscNotifyEvent>);
  AddClass(TImage::StaticClass(), "TGraphicControl");
  AddClass(TBevel::StaticClass(), "TGraphicControl");
  AddEvent(AddClass(TTimer::StaticClass(), "TComponent"), "OnTimer", &NewEventAdapter<TscNotifyEvent>);
  AddClass(TPanel::StaticClass(), "TCustomControl");
  AddClass(TSplitter::StaticClass(), "TGraphicControl");
  AddClass(TBitBtn::StaticClass(), "TButton");
  AddClass(TSpeedButton::StaticClass(), "TGraphicControl");

  TscClassVariable* checkList = AddClass(TCheckListBox::StaticClass(), "TCustomListBox");
  auto cl = [](TObject* o) { return As<TCheckListBox>(o); };
  // This is the one indexed property in this module that scripts can also write. The writer
  // receives the index first and the new value after it: Checked[2] := True arrives as 2 in slot 0
  // and True in slot 1.
  AddIndexed(
      checkList, "Checked", "Integer", "Boolean",
      [cl](TObject* o, TClass, TscMethodHelper* c) { return Variant(cl(o)->Checked(IntParam(c, 0))); },
      [cl](TObject* o, TClass, TscMethodHelper* c) {
        return Done([&] { cl(o)->SetChecked(IntParam(c, 0), BoolParam(c, 1)); });
      });
}

void TscExtCtrlsFunctions::AddPageClasses() {
  AddClass(TTabControl::StaticClass(), "TWinControl");
  TscClassVariable* sheet = AddClass(TTabSheet::StaticClass(), "TWinControl");
  // Sheet and page control refer to each other, so one of them has to be named before it is
  // registered; the property type is given as text here, ahead of the TPageControl entry below.
  AddProperty(
      sheet, "PageControl", "TPageControl",
      [](TObject* o) { return ObjectToValue(As<TTabSheet>(o)->PageControl()); },
      [](TObject* o, const Variant& v) { As<TTabSheet>(o)->SetPageControl(ObjectAs<TPageControl>(ValueToObject(v))); });

  TscClassVariable* pages = AddClass(TPageControl::StaticClass(), "TWinControl");
  // Like the other small cast helpers in this module, this one has no state and is captured by
  // value, because the lambdas are called after this method has ended.
  auto pc = [](TObject* o) { return As<TPageControl>(o); };
  AddMethod(pages, "procedure SelectNextPage(GoForward: Boolean)", [pc](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] { pc(o)->SelectNextPage(BoolParam(c, 0)); });
  });
  AddProperty(pages, "PageCount", "Integer", [pc](TObject* o) { return Variant(pc(o)->PageCount()); });
  // No writer is passed, so pages can be looked up but not replaced through the index. A script
  // attaches a sheet by setting its PageControl property instead.
  AddIndexed(pages, "Pages", "Integer", "TTabSheet", [pc](TObject* o, TClass, TscMethodHelper* c) {
    return ObjectToValue(pc(o)->Pages(IntParam(c, 0)));
  });

  AddClass(TStatusPanel::StaticClass(), "TPersistent");
  TscClassVariable* panels = AddClass(TStatusPanels::StaticClass(), "TPersistent");
  // Add returns the new panel as a handle, so a script can set it up at once without looking it up
  // by index. The columns and items of a list view follow the same pattern.
  AddMethod(panels, "function Add: TStatusPanel",
            [](TObject* o, TClass, TscMethodHelper*) { return ObjectToValue(As<TStatusPanels>(o)->Add()); });
  AddIndexed(panels, "Items", "Integer", "TStatusPanel", [](TObject* o, TClass, TscMethodHelper* c) {
    return ObjectToValue(As<TStatusPanels>(o)->Items(IntParam(c, 0)));
  });
  AddClass(TStatusBar::StaticClass(), "TWinControl");
}

void TscExtCtrlsFunctions::AddTreeClasses() {
  TscClassVariable* node = AddClass(TTreeNode::StaticClass(), "TPersistent");
  auto n = [](TObject* o) { return As<TTreeNode>(o); };
  // Deleting destroys the node, so script variables that still refer to it must not be used
  // afterwards.
  AddMethod(node, "procedure Delete", [n](TObject* o, TClass, TscMethodHelper*) { return Done([&] { n(o)->Delete(); }); });
  AddMethod(node, "function EditText: Boolean",
            [n](TObject* o, TClass, TscMethodHelper*) { return Variant(n(o)->EditText()); });
  // This counts the direct children of one node, while Count on TTreeNodes covers the whole tree.
  // For a single root with two leaf children the root gives 2 and the collection gives 3.
  AddProperty(node, "Count", "Integer", [n](TObject* o) { return Variant(n(o)->Count()); });
  // A script can attach an object to a node but not a number or text, because the value passes
  // through the object handle conversion in both directions. The node stores a bare pointer and
  // does not own the object.
  AddProperty(
      node, "Data", "Pointer", [n](TObject* o) { return PointerToValue(n(o)->Data()); },
      [n](TObject* o, const Variant& v) { n(o)->SetData(ValueToPointer(v)); });
  AddProperty(
      node, "ImageIndex", "Integer", [n](TObject* o) { return Variant(n(o)->ImageIndex()); },
      [n](TObject* o, const Variant& v) { n(o)->SetImageIndex(v.AsInteger()); });
  // Despite its name this is no position in the tree: it is the number of the image shown while
  // the node is selected, next to ImageIndex for the normal state.
  AddProperty(
      node, "SelectedIndex", "Integer", [n](TObject* o) { return Variant(n(o)->SelectedIndex()); },
      [n](TObject* o, const Variant& v) { n(o)->SetSelectedIndex(v.AsInteger()); });
  AddProperty(
      node, "StateIndex", "Integer", [n](TObject* o) { return Variant(n(o)->StateIndex()); },
      [n](TObject* o, const Variant& v) { n(o)->SetStateIndex(v.AsInteger()); });
  AddProperty(
      node, "Text", "String", [n](TObject* o) { return Variant(n(o)->Text()); },
      [n](TObject* o, const Variant& v) { n(o)->SetText(VarToStr(v)); });

  TscClassVariable* nodes = AddClass(TTreeNodes::StaticClass(), "TPersistent");
  auto ns = [](TObject* o) { return As<TTreeNodes>(o); };
  // Add and AddChild take the same arguments but read the node differently: Add places the new
  // node beside it, AddChild beneath it. With nil, both create a node at the top level.
  AddMethod(nodes, "function Add(Node: TTreeNode; const S: string): TTreeNode",
            [ns](TObject* o, TClass, TscMethodHelper* c) {
              return ObjectToValue(ns(o)->Add(ObjectParam<TTreeNode>(c, 0), TextParam(c, 1)));
            });
  AddMethod(nodes, "function AddChild(Node: TTreeNode; const S: string): TTreeNode",
            [ns](TObject* o, TClass, TscMethodHelper* c) {
              return ObjectToValue(ns(o)->AddChild(ObjectParam<TTreeNode>(c, 0), TextParam(c, 1)));
            });
  // BeginUpdate holds back repainting until EndUpdate, so a script that fills a large tree should
  // wrap the work in the pair and make sure the second call is reached.
  AddMethod(nodes, "procedure BeginUpdate",
            [ns](TObject* o, TClass, TscMethodHelper*) { return Done([&] { ns(o)->BeginUpdate(); }); });
  AddMethod(nodes, "procedure Clear", [ns](TObject* o, TClass, TscMethodHelper*) { return Done([&] { ns(o)->Clear(); }); });
  AddMethod(nodes, "procedure Delete(Node: TTreeNode)", [ns](TObject* o, TClass, TscMethodHelper* c) {
    return Done([&] {
      // ObjectParam can yield null, for instance when a script passes nil. The test turns such a
      // call into no action instead of handing a null node to the collection.
      if (auto* node = ObjectParam<TTreeNode>(c, 0)) ns(o)->Delete(node);
    });
  });
  AddMethod(nodes, "procedure EndUpdate",
            [ns](TObject* o, TClass, TscMethodHelper*) { return Done([&] { ns(o)->EndUpdate(); }); });
  AddProperty(nodes, "Count", "Integer", [ns](TObject* o) { return Variant(ns(o)->Count()); });
  // The index runs over the nodes of all levels in tree order, not over the top level only. With a
  // root and two leaf children, Item[0] is the root and Item[2] the second child.
  AddIndexed(
      nodes, "Item", "Integer", "TTreeNode",
      [ns](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(ns(o)->Item(IntParam(c, 0))); }, {}, true);

  TscClassVariable* tree = AddClass(TTreeView::StaticClass(), "TWinControl");
  auto t = [](TObject* o) { return As<TTreeView>(o); };
  AddMethod(tree, "procedure FullCollapse",
            [t](TObject* o, TClass, TscMethodHelper*) { return Done([&] { t(o)->FullCollapse(); }); });
  AddMethod(tree, "procedure FullExpand",
            [t](TObject* o, TClass, TscMethodHelper*) { return Done([&] { t(o)->FullExpand(); }); });
  // The collection belongs to the tree view and has no writer here; scripts change its contents
  // through the TTreeNodes methods.
  AddProperty(tree, "Items", "TTreeNodes", [t](TObject* o) { return ObjectToValue(t(o)->Items()); });
  // Writing takes two steps: the script value is first resolved to an object and then narrowed to
  // TTreeNode, since the setter needs the exact class. TopItem below does the same.
  AddProperty(
      tree, "Selected", "TTreeNode", [t](TObject* o) { return ObjectToValue(t(o)->Selected()); },
      [t](TObject* o, const Variant& v) { t(o)->SetSelected(ObjectAs<TTreeNode>(ValueToObject(v))); });
  AddProperty(
      tree, "TopItem", "TTreeNode", [t](TObject* o) { return ObjectToValue(t(o)->TopItem()); },
      [t](TObject* o, const Variant& v) { t(o)->SetTopItem(ObjectAs<TTreeNode>(ValueToObject(v))); });
}

void TscExtCtrlsFunctions::AddListClasses() {
  AddClass(TTrackBar::StaticClass(), "TWinControl");
  AddClass(TProgressBar::StaticClass(), "TWinControl");
  AddClass(TListColumn::StaticClass(), "TPersistent");
  TscClassVariable* columns = AddClass(TListColumns::StaticClass(), "TPersistent");
  AddMethod(columns, "function Add: TListColumn",
            [](TObject* o, TClass, TscMethodHelper*) { return ObjectToValue(As<TListColumns>(o)->Add()); });
  // The collection class is registered separately from TListColumn because a script needs both:
  // this property to find a column and the element class to work with it.
  AddIndexed(
      columns, "Items", "Integer", "TListColumn",
      [](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(As<TListColumns>(o)->Items(IntParam(c, 0))); },
      {}, true);

  TscClassVariable* item = AddClass(TListItem::StaticClass(), "TPersistent");
  auto i = [](TObject* o) { return As<TListItem>(o); };
  AddMethod(item, "procedure Delete", [i](TObject* o, TClass, TscMethodHelper*) { return Done([&] { i(o)->Delete(); }); });
  AddMethod(item, "function EditCaption: Boolean",
            [i](TObject* o, TClass, TscMethodHelper*) { return Variant(i(o)->EditCaption()); });
  // Caption is the text of the first column; the texts of the following columns are in SubItems,
  // so SubItems[0] belongs to the second column.
  AddProperty(
      item, "Caption", "String", [i](TObject* o) { return Variant(i(o)->Caption()); },
      [i](TObject* o, const Variant& v) { i(o)->SetCaption(VarToStr(v)); });
  AddProperty(
      item, "Checked", "Boolean", [i](TObject* o) { return Variant(i(o)->Checked()); },
      [i](TObject* o, const Variant& v) { i(o)->SetChecked(v.AsBoolean()); });
  // The same rule holds as for tree nodes: the slot carries object handles only, and whoever
  // created the object remains responsible for freeing it.
  AddProperty(
      item, "Data", "Pointer", [i](TObject* o) { return PointerToValue(i(o)->Data()); },
      [i](TObject* o, const Variant& v) { i(o)->SetData(ValueToPointer(v)); });
  AddProperty(
      item, "ImageIndex", "Integer", [i](TObject* o) { return Variant(i(o)->ImageIndex()); },
      [i](TObject* o, const Variant& v) { i(o)->SetImageIndex(v.AsInteger()); });
  // Here Selected is a flag on each item, so several items can have it set at once when the list
  // allows that. On a tree view the property of the same name is the selected node itself.
  AddProperty(
      item, "Selected", "Boolean", [i](TObject* o) { return Variant(i(o)->Selected()); },
      [i](TObject* o, const Variant& v) { i(o)->SetSelected(v.AsBoolean()); });
  AddProperty(
      item, "StateIndex", "Integer", [i](TObject* o) { return Variant(i(o)->StateIndex()); },
      [i](TObject* o, const Variant& v) { i(o)->SetStateIndex(v.AsInteger()); });
  // The writer expects a string list object, not a text. The value is resolved to an object and
  // narrowed to TStrings before it reaches the item.
  AddProperty(
      item, "SubItems", "TStrings", [i](TObject* o) { return ObjectToValue(i(o)->SubItems()); },
      [i](TObject* o, const Variant& v) { i(o)->SetSubItems(ObjectAs<TStrings>(ValueToObject(v))); });

  TscClassVariable* items = AddClass(TListItems::StaticClass(), "TPersistent");
  auto is = [](TObject* o) { return As<TListItems>(o); };
  AddMethod(items, "function Add: TListItem",
            [is](TObject* o, TClass, TscMethodHelper*) { return ObjectToValue(is(o)->Add()); });
  AddMethod(items, "procedure BeginUpdate",
            [is](TObject* o, TClass, TscMethodHelper*) { return Done([&] { is(o)->BeginUpdate(); }); });
  AddMethod(items, "procedure Clear", [is](TObject* o, TClass, TscMethodHelper*) { return Done([&] { is(o)->Clear(); }); });
  // List items are deleted by index, unlike tree nodes, which are passed as objects, so there is
  // no null case to test. Later items move up: after Delete(1) the former item 2 is item 1. A
  // script that deletes while looping should therefore count downwards.
  AddMethod(items, "procedure Delete(Index: Integer)",
            [is](TObject* o, TClass, TscMethodHelper* c) { return Done([&] { is(o)->Delete(IntParam(c, 0)); }); });
  AddMethod(items, "procedure EndUpdate",
            [is](TObject* o, TClass, TscMethodHelper*) { return Done([&] { is(o)->EndUpdate(); }); });
  AddProperty(items, "Count", "Integer", [is](TObject* o) { return Variant(is(o)->Count()); });
  // Items are fetched by position and cannot be assigned through the index; a script changes the
  // item it gets back.
  AddIndexed(
      items, "Item", "Integer", "TListItem",
      [is](TObject* o, TClass, TscMethodHelper* c) { return ObjectToValue(is(o)->Item(IntParam(c, 0))); }, {}, true);

  AddClass(TIconOptions::StaticClass(), "TPersistent");
  AddClass(TListView::StaticClass(), "TWinControl");
}

// These classes need only a name and a base, so no member lambdas are added. TCustomRichEdit is
// registered before TRichEdit, which names it as its base, and that order should be kept.
void TscExtCtrlsFunctions::AddBarsAndPickers() {
  AddClass(TToolButton::StaticClass(), "TGraphicControl");
  AddClass(TToolBar::StaticClass(), "TWinControl");
  AddClass(TMonthCalColors::StaticClass(), "TPersistent");
  AddClass(TDateTimePicker::StaticClass(), "TWinControl");
  AddClass(TMonthCalendar::StaticClass(), "TWinControl");
  AddClass(TCustomRichEdit::StaticClass(), "TWinControl");
  AddClass(TRichEdit::StaticClass(), "TCustomRichEdit");
}

}  // namespace qz
