// The extended-controls module reached through the item model, as a compiler would reach it.
#include "platform/controls/CheckLst.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ToolBars.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/StrUtils.h"
#include "script/ScClassesLib.h"
#include "script/ScConsts.h"
#include "script/ScEvents.h"
#include "script/ScExtCtrlsLib.h"
#include "script/ScFormsLib.h"
#include "script/ScGraphicsLib.h"
#include "script/ScHandles.h"

#include "ScModuleTestSupport.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qz;

namespace {

// A script with the modules up to the extended controls.
class ScExtCtrlsLib : public ::testing::Test, protected test::TModuleScript {
 protected:
  // Classes of the last module build on bases from the ones before it, such as TCheckListBox on
  // TCustomListBox, so the earlier modules have to be loaded as well.
  ScExtCtrlsLib()
      : TModuleScript({&CreateModule<TscClassesFunctions>, &CreateModule<TscGraphicsFunctions>,
                       &CreateModule<TscFormsFunctions>, &CreateModule<TscExtCtrlsFunctions>}) {}

  // A routine of one parameter whose body runs the callable.
  void AddRoutine(std::string_view name, std::function<void()> body) {
    // The callable is copied into the routine and may outlive this call, but variables it captures
    // by reference must still exist when the event fires. The single parameter is the sender,
    // which is dropped.
    test::AddRoutine(script_.get(), name, {false}, [body](TscProcVariable*) { body(); });
  }

  // The form owns the controls that the tests create with it, so their bare new needs no delete.
  // As a member it is destroyed before the base with the script, so the controls are gone before
  // the script and the adapters it owns.
  TForm form_{nullptr};
};

}  // namespace

TEST_F(ScExtCtrlsLib, RegistrationsFollowTheTable) {
  // Where a probe is the last name of its enumeration, as bkAll is, a name missing earlier in the
  // table would shift it and show up here.
  const std::vector<std::pair<const char*, int>> values{
      {"stCircle", 5},        {"bsRightLine", 5}, {"rsPattern", 3},   {"bsExclusive", 3},    {"bkAll", 10},
      {"tsFlatButtons", 2},   {"pbRaised", 2},    {"stBoth", 3},      {"tmBoth", 2},         {"tsManual", 2},
      {"pbVertical", 1},      {"iaLeft", 1},      {"arSnapToGrid", 5}, {"vsReport", 3},      {"tbsDivider", 4},
      {"dtkTime", 1},         {"dmUpDown", 1},    {"dfLong", 1},      {"dtaRight", 1},       {"dowLocaleDefault", 7}};
  for (const auto& [name, value] : values) EXPECT_EQ(script_->Lookup(name)->Value, Variant(value)) << name;
  EXPECT_EQ(script_->Lookup("TNumGlyphs")->Kind, vkInteger);

  const std::vector<std::pair<AnsiString, AnsiString>> classes{
      {"TShape", "TGraphicControl"},    {"TPaintBox", "TGraphicControl"},   {"TImage", "TGraphicControl"},
      {"TBevel", "TGraphicControl"},    {"TTimer", "TComponent"},           {"TPanel", "TCustomControl"},
      {"TSplitter", "TGraphicControl"}, {"TBitBtn", "TButton"},             {"TSpeedButton", "TGraphicControl"},
      {"TCheckListBox", "TCustomListBox"}, {"TTabControl", "TWinControl"},  {"TTabSheet", "TWinControl"},
      {"TPageControl", "TWinControl"},  {"TStatusPanel", "TPersistent"},    {"TStatusPanels", "TPersistent"},
      {"TStatusBar", "TWinControl"},    {"TTreeNode", "TPersistent"},       {"TTreeNodes", "TPersistent"},
      {"TTreeView", "TWinControl"},     {"TTrackBar", "TWinControl"},       {"TProgressBar", "TWinControl"},
      {"TListColumn", "TPersistent"},   {"TListColumns", "TPersistent"},    {"TListItem", "TPersistent"},
      {"TListItems", "TPersistent"},    {"TIconOptions", "TPersistent"},    {"TListView", "TWinControl"},
      {"TToolButton", "TGraphicControl"}, {"TToolBar", "TWinControl"},      {"TMonthCalColors", "TPersistent"},
      {"TDateTimePicker", "TWinControl"}, {"TMonthCalendar", "TWinControl"}, {"TCustomRichEdit", "TWinControl"},
      {"TRichEdit", "TCustomRichEdit"}};
  for (const auto& [name, base] : classes) EXPECT_EQ(Class(name)->BaseName, base) << name;

  using Names = std::vector<AnsiString>;
  EXPECT_EQ(OwnMembers("TPaintBox"), (Names{"OnPaint"}));
  EXPECT_EQ(OwnMembers("TTimer"), (Names{"OnTimer"}));
  EXPECT_EQ(OwnMembers("TCheckListBox"), (Names{"Checked"}));
  EXPECT_EQ(OwnMembers("TTabSheet"), (Names{"PageControl"}));
  EXPECT_EQ(OwnMembers("TPageControl"), (Names{"SelectNextPage", "PageCount", "Pages"}));
  EXPECT_EQ(OwnMembers("TStatusPanels"), (Names{"Add", "Items"}));
  EXPECT_EQ(OwnMembers("TTreeNode"),
            (Names{"Delete", "EditText", "Count", "Data", "ImageIndex", "SelectedIndex", "StateIndex", "Text"}));
  EXPECT_EQ(OwnMembers("TTreeNodes"),
            (Names{"Add", "AddChild", "BeginUpdate", "Clear", "Delete", "EndUpdate", "Count", "Item"}));
  EXPECT_EQ(OwnMembers("TTreeView"), (Names{"FullCollapse", "FullExpand", "Items", "Selected", "TopItem"}));
  EXPECT_EQ(OwnMembers("TListColumns"), (Names{"Add", "Items"}));
  EXPECT_EQ(OwnMembers("TListItem"), (Names{"Delete", "EditCaption", "Caption", "Checked", "Data", "ImageIndex",
                                            "Selected", "StateIndex", "SubItems"}));
  EXPECT_EQ(OwnMembers("TListItems"), (Names{"Add", "BeginUpdate", "Clear", "Delete", "EndUpdate", "Count", "Item"}));
  // The list view registers no member of its own, yet its Checkboxes property is read further
  // down; the lookup has to go on to the published properties.
  EXPECT_EQ(OwnMembers("TListView"), Names{});
  // Published properties come through the platform's RTTI, Booleans as Booleans.
  auto* bar = new TTrackBar(&form_);
  // The position is set in C++ and read through the script's member, so the two sides must meet in
  // the same property.
  bar->SetPosition(4);
  EXPECT_EQ(Get("TTrackBar", "Position", ObjectToValue(bar)), Variant(4));
  EXPECT_EQ(Get("TListView", "Checkboxes", ObjectToValue(new TListView(&form_))), Variant(false));
  // A tool button's picture in its bar's images, set and read through their published properties.
  auto* toolBar = new TToolBar(&form_);
  auto* images = new TImageList(&form_);
  auto* button = new TToolButton(&form_);
  button->SetParent(toolBar);
  // An object property takes a handle, which must reach the platform as the image list itself.
  Set("TToolBar", "Images", ObjectToValue(toolBar), ObjectToValue(images));
  EXPECT_EQ(toolBar->Images(), images);
  // A button without a picture answers -1, so 0 remains free for the first image.
  EXPECT_EQ(Get("TToolButton", "ImageIndex", ObjectToValue(button)), Variant(-1));
  Set("TToolButton", "ImageIndex", ObjectToValue(button), Variant(2));
  EXPECT_EQ(button->ImageIndex(), 2);
  EXPECT_EQ(Get("TToolButton", "ImageIndex", ObjectToValue(button)), Variant(2));
}

TEST_F(ScExtCtrlsLib, TreeNodesAreBuiltAndWalkedThroughTheirMembers) {
  auto* tree = new TTreeView(&form_);
  tree->SetParent(&form_);
  const Variant nodes = Get("TTreeView", "Items", ObjectToValue(tree));
  // The first argument names a node on whose level the new one is placed, and 0 is nil, which
  // means the top level. So b becomes a sibling of a, while AddChild puts a1 below a. The walk is
  // then a, a1, b.
  const Variant a = Call("TTreeNodes", "Add", nodes, {Variant(0), "a"});
  const Variant b = Call("TTreeNodes", "Add", nodes, {a, "b"});
  const Variant a1 = Call("TTreeNodes", "AddChild", nodes, {a, "a1"});
  EXPECT_EQ(Get("TTreeNodes", "Count", nodes), Variant(3));
  // Item walks the tree: parents before their children.
  EXPECT_EQ(Call("TTreeNodes", "Item", nodes, {1}), a1);
  EXPECT_EQ(Call("TTreeNodes", "Item", nodes, {2}), b);
  // Count on a node gives its children, here only a1, whereas Count on the nodes collection gives
  // the whole tree, here 3.
  EXPECT_EQ(Get("TTreeNode", "Count", a), Variant(1));
  Set("TTreeNode", "Text", a1, "first");
  EXPECT_EQ(tree->Items()->Item(1)->Text(), "first");

  // Selecting the child a1 has a side effect: its parent a is expanded, because otherwise the
  // selection would be hidden.
  Set("TTreeView", "Selected", ObjectToValue(tree), a1);
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(1));
  EXPECT_TRUE(tree->Items()->Item(0)->Expanded());  // a selected node shows
  Call("TTreeView", "FullCollapse", ObjectToValue(tree));
  Set("TTreeView", "TopItem", ObjectToValue(tree), b);
  EXPECT_EQ(Get("TTreeView", "TopItem", ObjectToValue(tree)), b);

  // Data carries handles; a made-up one is refused.
  Set("TTreeNode", "Data", b, ObjectToValue(tree));
  EXPECT_EQ(Get("TTreeNode", "Data", b), ObjectToValue(tree));
  EXPECT_THROW(Set("TTreeNode", "Data", b, 987654), EscHandleError);

  // Deleting a node frees it with its children; its handle is dead afterwards.
  Call("TTreeNode", "Delete", a);
  // Deleting a takes a1 along, so only b is left. The selection was on a1 and falls back to nil,
  // and the handle of a1 is refused although only its parent was named in the call.
  EXPECT_EQ(Get("TTreeNodes", "Count", nodes), Variant(1));
  EXPECT_EQ(tree->Selected(), nullptr);
  EXPECT_THROW(Get("TTreeNode", "Text", a1), EscHandleError);
  // A nil argument passes the handle check, unlike a nil host, and the platform then has nothing
  // to do.
  Call("TTreeNodes", "Delete", nodes, {Variant(0)});  // nil deletes nothing
  Call("TTreeNodes", "Clear", nodes);
  EXPECT_EQ(Get("TTreeNodes", "Count", nodes), Variant(0));
  // The collection outlives Clear, so its handle still works, and index 0 fails as the platform's
  // own range error.
  EXPECT_THROW(Call("TTreeNodes", "Item", nodes, {0}), EListError);
}

// EditText and EditCaption open the views' in-place editors: false while the form does not show.
TEST_F(ScExtCtrlsLib, NodesAndItemsAreEditedInPlaceThroughTheirMembers) {
  InitGui();
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  auto* tree = new TTreeView(form.get());
  tree->SetParent(form.get());
  auto* view = new TListView(form.get());
  view->SetParent(form.get());
  // The list view is moved to the right so that it does not lie over the tree on the small form.
  view->SetLeft(150);
  const Variant node = Call("TTreeNodes", "Add", Get("TTreeView", "Items", ObjectToValue(tree)), {Variant(0), "alt"});
  const Variant item = Call("TListItems", "Add", ObjectToValue(view->Items()));
  Set("TListItem", "Caption", item, "alt");
  EXPECT_EQ(Call("TTreeNode", "EditText", node), Variant(false));
  form->SetBounds(0, 0, 300, 200);
  form->Show();
  // Pending messages are handled first, so that the shown form is ready when the editor opens and
  // the typed keys arrive.
  Application->ProcessMessages();
  EXPECT_EQ(Call("TTreeNode", "EditText", node), Variant(true));
  // The typed text replaces the old one instead of being added to it, and Return takes it over
  // into the node.
  TypeText("neu");
  PressKey(VK_RETURN);
  EXPECT_EQ(Get("TTreeNode", "Text", node), Variant("neu"));
  EXPECT_EQ(Call("TListItem", "EditCaption", item), Variant(true));
  TypeText("neu");
  // Escape throws the typed text away: the caption stays alt, and the view must no longer hold an
  // editor.
  PressKey(VK_ESCAPE);
  EXPECT_EQ(Get("TListItem", "Caption", item), Variant("alt"));
  EXPECT_EQ(view->Editor(), nullptr);
}

TEST_F(ScExtCtrlsLib, ListItemsColumnsPanelsPagesAndChecks) {
  auto* view = new TListView(&form_);
  view->SetParent(&form_);
  const Variant items = ObjectToValue(view->Items());
  const Variant first = Call("TListItems", "Add", items);
  const Variant second = Call("TListItems", "Add", items);
  Set("TListItem", "Caption", second, "zwei");
  TStringList subItems;
  subItems.SetCommaText("x,y");
  Set("TListItem", "SubItems", second, ObjectToValue(&subItems));
  EXPECT_EQ(view->Items()->Item(1)->SubItems()->CommaText(), "x,y");
  // The second item is selected before the first, so the next line has to take the selection away
  // from it and not merely set one.
  Set("TListItem", "Selected", second, true);
  Set("TListItem", "Selected", first, true);  // one selection without MultiSelect
  EXPECT_EQ(view->Selected(), view->Items()->Item(0));
  EXPECT_EQ(view->SelCount(), 1);
  Set("TListItem", "Checked", first, true);
  EXPECT_EQ(Get("TListItem", "Checked", first), Variant(true));
  EXPECT_EQ(Call("TListItems", "Item", items, {1}), second);
  // Deleting index 0 frees the first item, so its handle is dead from here on, while the handle of
  // the second stays good.
  Call("TListItems", "Delete", items, {0});
  EXPECT_EQ(Get("TListItems", "Count", items), Variant(1));
  EXPECT_THROW(Get("TListItem", "Caption", first), EscHandleError);
  // One item is left, so index 5 is outside the list. The host handle is valid, and the error
  // comes from the platform.
  EXPECT_THROW(Call("TListItems", "Delete", items, {5}), EListError);
  // An item is no list of items.
  EXPECT_THROW(Get("TListItems", "Count", second), EscHandleError);

  const Variant columns = ObjectToValue(view->Columns());
  // Add answers a handle to the new column, and Items must give the same one back. The status
  // panels below keep to the same rule.
  const Variant column = Call("TListColumns", "Add", columns);
  EXPECT_EQ(Call("TListColumns", "Items", columns, {0}), column);

  auto* status = new TStatusBar(&form_);
  const Variant panel = Call("TStatusPanels", "Add", ObjectToValue(status->Panels()));
  EXPECT_EQ(Call("TStatusPanels", "Items", ObjectToValue(status->Panels()), {0}), panel);

  auto* pages = new TPageControl(&form_);
  pages->SetParent(&form_);
  auto* other = new TPageControl(&form_);
  other->SetParent(&form_);
  auto* sheet1 = new TTabSheet(&form_);
  auto* sheet2 = new TTabSheet(&form_);
  Set("TTabSheet", "PageControl", ObjectToValue(sheet1), ObjectToValue(pages));
  Set("TTabSheet", "PageControl", ObjectToValue(sheet2), ObjectToValue(pages));
  EXPECT_EQ(Get("TPageControl", "PageCount", ObjectToValue(pages)), Variant(2));
  EXPECT_EQ(Call("TPageControl", "Pages", ObjectToValue(pages), {1}), ObjectToValue(sheet2));
  // The starting page is fixed first, since SelectNextPage moves on from the active one; true
  // means forward, from sheet1 to sheet2.
  pages->SetActivePage(sheet1);
  Call("TPageControl", "SelectNextPage", ObjectToValue(pages), {true});
  EXPECT_EQ(pages->ActivePage(), sheet2);
  // A sheet belongs to one page control at a time. Assigning the other one also takes it out of
  // the first, so both counts end at 1.
  Set("TTabSheet", "PageControl", ObjectToValue(sheet2), ObjectToValue(other));
  EXPECT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(other->PageCount(), 1);

  auto* checks = new TCheckListBox(&form_);
  checks->SetParent(&form_);
  checks->Items()->SetCommaText("a,b");
  // The item's index stands in the braces and the state comes after it. Item 0 is checked as well
  // below, to show that only the addressed item changed.
  Assign("TCheckListBox", "Checked", ObjectToValue(checks), {1}, true);
  EXPECT_EQ(Call("TCheckListBox", "Checked", ObjectToValue(checks), {1}), Variant(true));
  EXPECT_EQ(Call("TCheckListBox", "Checked", ObjectToValue(checks), {0}), Variant(false));
  // Two items have the indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_THROW(Call("TCheckListBox", "Checked", ObjectToValue(checks), {2}), EStringListError);
  // Selected, registered on TCustomListBox, reaches the check list box too.
  Assign("TCustomListBox", "Selected", ObjectToValue(checks), {0}, true);
  // In a list with a single selection, writing Selected moves the item index, which is how the
  // effect can be seen here.
  EXPECT_EQ(checks->ItemIndex(), 0);
}

TEST_F(ScExtCtrlsLib, PaintAndTimerEventsReachScriptRoutines) {
  int painted = 0, ticks = 0;
  AddRoutine("Painted", [&] { ++painted; });
  AddRoutine("Ticked", [&] { ++ticks; });
  auto* box = new TPaintBox(&form_);
  auto* timer = new TTimer(&form_);
  auto* onPaint = Member<TscEventHelper>("TPaintBox", "OnPaint");
  // The host tells the helper which object gets the handler, so it has to be set before the
  // routine's name is written.
  onPaint->HostValue = ObjectToValue(box);
  onPaint->WriteValue("Painted");
  auto* onTimer = Member<TscEventHelper>("TTimer", "OnTimer");
  onTimer->HostValue = ObjectToValue(timer);
  onTimer->WriteValue("Ticked");
  box->OnPaint(box);
  // OnTimer() answers the stored handler and the second pair of parentheses calls it, while
  // OnPaint is called directly. Firing both by hand spares the test a repaint and the wait for the
  // interval.
  timer->OnTimer()(timer);
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(ticks, 1);
}
