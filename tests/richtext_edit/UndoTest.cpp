// Undo and redo: every primitive undone gives back the saved RFF and redone the edited one, random edit
// sequences, typing runs, group mode, the limit, partial and full reformatting, composite records, the
// error texts and a record that fails half-way.
#include "EditFixture.h"

#include "platform/classes/Properties.h"
#include "platform/rtl/Exceptions.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/view/format/RFWordPaint.h"

#include <functional>
#include <random>

namespace qz::test {
namespace {

// Undo and redo are checked by comparing whole documents: the RFF bytes before and after an edit,
// and the layout against that of a fresh format. A test fills the document with words, changes it
// through the Do_ primitives, usually inside Edit, and then calls the editor's Undo and Redo. Edit
// opens a group that the primitives add their records to, then ends the recording and formats.
// Type goes round Edit: it changes the item's text itself and leaves the grouping to the undo
// list. The words are items 0 to 4, "one ", "two", "three four ", "five" and "six", while
// positions inside a text count from 1.
class UndoTest : public EditFixture {
 public:
  // One group of the given kind around op.
  void Edit(Byte groupType, const std::function<void(TRFEditRFData*)>& op) {
    // With an undo limit of 0 BeginUndoGroup returns false and op is not run. The assertion leaves
    // only this helper; the test that called it goes on.
    ASSERT_TRUE(ed_->BeginUndoGroup(groupType));
    op(Data());
    // Ends the recording, so that what a test changes next without a group adds no record to this
    // one.
    Data()->UndoState = 0;
    // Undo may lay out only the paragraphs it touches, which gives the right whole only if the
    // rest is laid out already.
    Data()->Format(false, true, 0, 0, false, nullptr);
    Data()->Changed();
  }
  // Builds an item for Do_InsertItem without placing it in the document; callers pass the same
  // text again as that call's string argument. newPara is turned round because the item is told
  // whether it continues the paragraph before it.
  TCustomRFItemInfo* NewText(const AnsiString& text, Integer styleNo, Integer paraNo, bool newPara) {
    TCustomRFItemInfo* item = CreateRichFlowItem(styleNo, Data());
    item->ItemText = text;
    item->ParaNo = paraNo;
    item->SetContinuesPara(!newPara);
    return item;
  }
  // A typed character at a 1-based position of a text item, as typing records it.
  void Type(int itemNo, int position, char c) {
    AnsiString& text = Data()->GetItem(itemNo)->ItemText;
    // The 1-based position becomes an index from 0: Type(4, 4, 'a') on "six" inserts at index 3
    // and gives "sixa".
    text.insert(static_cast<std::size_t>(position - 1), 1, c);
    // No group is begun here: AddTyping extends the last typing group or starts one itself, and
    // with a limit of 0 it adds nothing.
    Data()->UndoList->AddTyping(itemNo, position, ed_, false);
  }
};

// Op receives the fixture as well as the data, so that a case can build items with NewText and its
// lambda need capture nothing.
struct PrimitiveCase {
  const char* Name;
  std::function<void(UndoTest*, TRFEditRFData*)> Op;
};

TEST_F(UndoTest, EveryPrimitiveUndoesToTheSavedBytesAndRedoesToTheEditedOnes) {
  const std::vector<PrimitiveCase> cases = {
      {"DeleteItem", [](UndoTest*, TRFEditRFData* d) { bool f = false; d->Do_DeleteItem(1, f); }},
      {"DeleteItems", [](UndoTest*, TRFEditRFData* d) { bool f = false; d->Do_DeleteItems(1, 3, f); }},
      {"DeleteSubstring", [](UndoTest*, TRFEditRFData* d) { d->Do_DeleteSubstring(2, 3, 4); }},
      {"DeleteSubstringToEnd", [](UndoTest*, TRFEditRFData* d) { d->Do_DeleteSubstring(2, 7, -1); }},
      {"InsertSubstring", [](UndoTest*, TRFEditRFData* d) { d->Do_InsertSubstring(0, 2, "XYZ"); }},
      {"ChangeText", [](UndoTest*, TRFEditRFData* d) { d->Do_ChangeText(4, "seven"); }},
      {"InsertItemNewPara",
       [](UndoTest* t, TRFEditRFData* d) {
         AnsiString s = "new";
         bool f = false;
         // Item 3 is "five", so the new paragraph begins in the middle of the second one: "three
         // four " stays behind, and "five" now follows "new" in its paragraph.
         d->Do_InsertItem(3, s, t->NewText(s, 0, 0, true), false, f);
       }},
      {"InsertItemInLine",
       [](UndoTest* t, TRFEditRFData* d) {
         AnsiString s = "mid";
         bool f = false;
         // This item continues the paragraph, so it lands between "one " and "two" in the first
         // line, in another text style.
         d->Do_InsertItem(1, s, t->NewText(s, 2, 0, false), false, f);
       }},
      {"NewLineSplits", [](UndoTest*, TRFEditRFData* d) { bool f = false; d->Do_NewLine(1, false, f, 1); }},
      {"NewLineJoins", [](UndoTest*, TRFEditRFData* d) { bool f = false; d->Do_NewLine(2, true, f, -1); }},
      {"BR", [](UndoTest*, TRFEditRFData* d) { bool f = false; d->Do_BR(2, true, f); d->Do_BR(4, true, f); }},
      {"PageBreak", [](UndoTest*, TRFEditRFData* d) { d->Do_PageBreak(4, true); }},
      {"Para", [](UndoTest*, TRFEditRFData* d) { bool f = false; d->Do_Para(0, 1, 1, f); }},
      {"ParaList",
       [](UndoTest*, TRFEditRFData* d) {
         TRFIntegerList list;
         list.Add(1);
         list.Add(1);
         bool f = false;
         d->Do_ParaList(2, &list, f);
       }},
      {"StyleNo", [](UndoTest*, TRFEditRFData* d) { d->Do_StyleNo(0, 2); }},
      {"Tag", [](UndoTest*, TRFEditRFData* d) { d->Do_Tag(3, TRFTag{42, {}}, false); }},
      {"AddCheckpoint",
       [](UndoTest*, TRFEditRFData* d) {
         // Not deleted here: the document keeps a checkpoint that Do_AddCP accepts. One that it
         // refuses stays with the caller, as in ErrorTexts.
         auto* cp = new TRFCPInfo;
         cp->Name = "mark";
         d->Do_AddCP(2, cp);
       }},
      {"Concate", [](UndoTest*, TRFEditRFData* d) { d->Do_Concate(0); }},
      {"ConcateEmpty",
       [](UndoTest*, TRFEditRFData* d) {
         // A length of -1 deletes to the end, so the join that follows starts from an empty item
         // 0. Undo has to take the two changes back in reverse order.
         d->Do_DeleteSubstring(0, 1, -1);
         d->Do_Concate(0);
       }},
      {"ReformateRange", [](UndoTest*, TRFEditRFData* d) { d->Do_ReformateRange(0, 2, false); }},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from the same five words, so its item numbers hold whatever the case before
    // it did.
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Edit(rfutInsert, [&](TRFEditRFData* d) { c.Op(this, d); });
    const std::string after = RFF();
    // Reformatting changes nothing that RFF saves. For the other cases equal bytes would mean that
    // the primitive did nothing, and the undo check below would pass without testing it.
    if (std::string(c.Name) != "ReformateRange") {
      EXPECT_NE(before, after);
    }
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(FullLayout(), Layout());
    ASSERT_EQ(rfutInsert, ed_->RedoAction());
    ed_->Redo();
    EXPECT_EQ(after, RFF());
    // This undo works from what the redo recorded, not from the first record, so it shows that a
    // redone change can be undone again.
    ed_->Undo();
    EXPECT_EQ(before, RFF());
  }
}

TEST_F(UndoTest, AChangedItemTextDropsTheMisspellingMarksFromTheChangeOn) {
  Data()->AddRawText("alpha beta", 0, 0);
  ed_->Format();
  TCustomRFItemInfo* item = Data()->GetItem(0);
  // Marks are given as start and length: 1 and 5 cover "alpha", 7 and 4 cover "beta" at 7 to 10,
  // and the space at 6 has none.
  RFAddMisspelling(item, 1, 5);
  RFAddMisspelling(item, 7, 4);
  Data()->AfterItemTextChange(0, 7, true);
  EXPECT_TRUE(RFIsMisspelledAt(item, 1)) << "the mark before the change stays";
  EXPECT_FALSE(RFIsMisspelledAt(item, 7));
  // Position 0 lies before the first character, so the mark at 1 now counts as after the change
  // and goes too.
  Data()->AfterItemTextChange(0, 0, true);
  EXPECT_FALSE(RFIsMisspelledAt(item, 1));
}

TEST_F(UndoTest, RandomEditSequencesUndoneGiveBackTheBytesAndLayout) {
  // The fixed seed makes a build run the same edits each time, so a round that fails can be
  // repeated.
  std::mt19937 rng(31);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    Data()->Clear();
    FillWords();
    const std::string original = RFF();
    const std::string originalLayout = Layout();
    // Gives 0 to n - 1. n must be at least 1, since a remainder by zero is undefined; the length
    // and count checks below keep to that.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 8; ++step) {
      Edit(static_cast<Byte>(1 + pick(4)), [&](TRFEditRFData* d) {
        const int n = d->ItemCount();
        const int i = pick(n);
        const int len = RFItemTextLength(d->GetItem(i)->ItemText, 0);
        bool f = false;
        switch (pick(6)) {
          // Insertion may also go after the last character, hence len + 1: for "six" the positions
          // are 1 to 4. Deletion needs an existing character and stops at len.
          case 0: d->Do_InsertSubstring(i, 1 + pick(len + 1), AnsiString(1 + pick(12), 'w')); break;
          case 1:
            if (len > 0) d->Do_DeleteSubstring(i, 1 + pick(len), 1);
            break;
          case 2:
            // The last item is never deleted, as the next step has to pick from at least one.
            if (n > 1) d->Do_DeleteItem(i, f);
            break;
          case 3: {
            AnsiString s = "ins";
            // An item placed at 0 must start a paragraph, because there is none before it to
            // continue.
            d->Do_InsertItem(i, s, NewText(s, pick(3), pick(2), pick(2) == 0 || i == 0), false, f);
            break;
          }
          case 4: d->Do_StyleNo(i, pick(3)); break;
          case 5: d->Do_Para(i, d->GetLastParaItem(i), pick(2), f); break;
        }
      });
    }
    const std::string edited = RFF();
    const std::string editedLayout = Layout();
    while (ed_->UndoAction() != rfutNone) ed_->Undo();
    EXPECT_EQ(original, RFF());
    EXPECT_EQ(originalLayout, Layout());
    while (ed_->RedoAction() != rfutNone) ed_->Redo();
    EXPECT_EQ(edited, RFF());
    EXPECT_EQ(editedLayout, Layout());
  }
}

TEST_F(UndoTest, TypingIsUndoneAndRedoneOneCharacterAtATime) {
  FillWords();
  const std::string before = RFF();
  // Each position is one past the character typed before, so the three characters run on and share
  // a single record.
  Type(4, 4, 'a');
  Type(4, 5, 'b');
  Type(4, 6, 'c');
  TRFUndoList* undo = Data()->UndoList.get();
  ASSERT_EQ(1, undo->Count());
  ASSERT_EQ(1, undo->LastGroup()->Count());
  auto* typing = dynamic_cast<TRFUndoTypingInfo*>(undo->LastGroup()->GetInfo(0));
  ASSERT_NE(nullptr, typing);
  EXPECT_EQ(3, typing->CharCount);
  EXPECT_EQ(rfutTyping, ed_->UndoAction());
  const std::string typed = RFF();

  const char* texts[] = {"sixab", "sixa", "six"};
  for (const char* text : texts) {
    ed_->Undo();
    EXPECT_EQ(text, Data()->GetItem(4)->ItemText);
  }
  // The group stays on the list while it still has characters to give back; the third undo removes
  // it.
  EXPECT_EQ(0, undo->Count());
  ASSERT_EQ(1, Data()->RedoList->Count());
  auto* redo = dynamic_cast<TRFRedoTypingInfo*>(Data()->RedoList->LastGroup()->GetInfo(0));
  ASSERT_NE(nullptr, redo);
  // Undo takes the characters off from the end, c first, and collects them in that order. The next
  // one to redo is therefore the last in the string, and "sixa" comes back first.
  EXPECT_EQ("cba", redo->Text);
  EXPECT_EQ(before, RFF());

  const char* again[] = {"sixa", "sixab", "sixabc"};
  for (const char* text : again) {
    ed_->Redo();
    EXPECT_EQ(text, Data()->GetItem(4)->ItemText);
    // Redone characters join one typing group again, so the count stays at 1 instead of growing
    // with each redo.
    EXPECT_EQ(1, undo->Count());
  }
  EXPECT_EQ(typed, RFF());
  EXPECT_EQ(0, Data()->RedoList->Count());
}

// A character joins the last group only in the same item and right after the one typed before. 'a'
// at 1 and 'b' at 2 share a group, 'c' and 'd' get one each: three groups.
TEST_F(UndoTest, TypingElsewhereOrInAnotherItemStartsANewGroup) {
  FillWords();
  Type(4, 1, 'a');
  Type(4, 2, 'b');
  Type(4, 1, 'c');  // not after the last typed character
  Type(0, 1, 'd');  // another item
  EXPECT_EQ(3, Data()->UndoList->Count());
}

TEST_F(UndoTest, GroupModeJoinsOperationsButNeverExtendsATypingGroup) {
  FillWords();
  Type(4, 1, 'a');
  ed_->SetUndoGroupMode(true);
  // The last group is a typing group, so even in group mode this edit opens its own. The insertion
  // after it joins that group, which keeps the kind rfutDelete and holds two records.
  Edit(rfutDelete, [](TRFEditRFData* d) { d->Do_DeleteSubstring(0, 1, 1); });
  Edit(rfutInsert, [](TRFEditRFData* d) { d->Do_InsertSubstring(2, 1, "x"); });
  ASSERT_EQ(2, Data()->UndoList->Count());
  EXPECT_EQ(rfutDelete, ed_->UndoAction());
  EXPECT_EQ(2, Data()->UndoList->LastGroup()->Count());
  ed_->SetUndoGroupMode(false);
  EXPECT_EQ(0, Data()->UndoList->GroupDepth);
  Edit(rfutInsert, [](TRFEditRFData* d) { d->Do_InsertSubstring(2, 1, "y"); });
  EXPECT_EQ(3, Data()->UndoList->Count());
}

TEST_F(UndoTest, LimitZeroRecordsNothing) {
  FillWords();
  ed_->SetUndoLimit(0);
  EXPECT_FALSE(ed_->BeginUndoGroup(rfutDelete));
  // With no destination for records the primitives still change the document, but nothing keeps
  // what they remove.
  EXPECT_EQ(nullptr, Data()->GetUndoDest());
  bool f = false;
  Data()->Do_DeleteItem(1, f);  // freed at once: the leak check sees it
  Type(3, 1, 'a');
  EXPECT_EQ(0, Data()->UndoList->Count());
  EXPECT_EQ(rfutNone, ed_->UndoAction());
}

TEST_F(UndoTest, LimitKeepsTheNewestGroupsAndALoweredLimitTakesEffectAtTheNextGroup) {
  FillWords();
  ed_->SetUndoLimit(3);
  // The groups get the kinds 1 to 4. The fourth pushes out the oldest, so the first one left is of
  // kind 2.
  for (int i = 0; i < 4; ++i) Edit(static_cast<Byte>(i + 1), [&](TRFEditRFData* d) { d->Do_InsertSubstring(0, 1, "x"); });
  ASSERT_EQ(3, Data()->UndoList->Count());
  EXPECT_EQ(2, Data()->UndoList->GetGroup(0)->GroupType);

  // -1 lifts the limit: the three groups kept so far and three new ones make six.
  ed_->SetUndoLimit(-1);
  for (int i = 0; i < 3; ++i) Edit(rfutInsert, [&](TRFEditRFData* d) { d->Do_InsertSubstring(0, 1, "y"); });
  ASSERT_EQ(6, Data()->UndoList->Count());
  ed_->SetUndoLimit(2);
  EXPECT_EQ(6, Data()->UndoList->Count());  // setting the limit removes nothing
  // Of seven groups the two newest stay, the last insertion of "y" and this deletion.
  Edit(rfutDelete, [&](TRFEditRFData* d) { d->Do_DeleteSubstring(0, 1, 1); });
  EXPECT_EQ(2, Data()->UndoList->Count());  // the list shrinks to the limit, not by one
  EXPECT_EQ(rfutDelete, ed_->UndoAction());
}

TEST_F(UndoTest, UndoReformatsOnlyTheParagraphsUnlessTheMinimalWidthChanges) {
  FillWords();
  // Three items deleted, two inserted, widths kept: the paragraphs around them.
  Edit(rfutDelete, [&](TRFEditRFData* d) {
    bool f = false;
    // The range includes both ends: items 2 to 4 are "three four ", "five" and "six", which leaves
    // "one " and "two".
    d->Do_DeleteItems(2, 4, f);
    AnsiString a = "alpha", b = "beta";
    d->Do_InsertItem(2, a, NewText(a, 0, 0, true), false, f);
    d->Do_InsertItem(3, b, NewText(b, 0, 0, false), false, f);
  });
  // Edit formats as well, so the list of passes is emptied here to hold only those that Undo
  // makes.
  ed_->Probe()->Passes.clear();
  ed_->Undo();
  EXPECT_EQ(std::vector<std::string>{"partial"}, ed_->Probe()->Passes);
  EXPECT_EQ(FullLayout(), Layout());

  // A long line that may not wrap widens the document's minimal width: the whole document.
  Edit(rfutPara, [&](TRFEditRFData* d) {
    bool f = false;
    // 60 letters, a space and 60 letters: the style NoWrap forbids a break even at the space, so
    // the whole line of 121 characters counts towards the minimal width.
    d->Do_ChangeText(4, AnsiString(60, 'w') + " " + AnsiString(60, 'v'));
    d->Do_Para(4, 4, NoWrap, f);
  });
  // Makes sure that the line did widen the document; otherwise the undo would have no reason for a
  // full pass.
  ASSERT_GT(Data()->DocumentWidth(), 400);
  ed_->Probe()->Passes.clear();
  ed_->Undo();
  ASSERT_FALSE(ed_->Probe()->Passes.empty());
  EXPECT_EQ("full", ed_->Probe()->Passes.front());
  EXPECT_EQ(FullLayout(), Layout());
}

TEST_F(UndoTest, ACompositeRecordGivesBackOneInnerGroupPerUndo) {
  FillWords();
  auto* composite = new TRFCompositeUndo;
  composite->InnerList->RFData = Data();
  // Two inner groups with one record each. The records only ask for a reformat, so the test can
  // count groups without any text changing.
  for (int i = 0; i < 2; ++i) {
    composite->InnerList->BeginItem(rfutModifyItem, "", 0, 1, ed_);
    auto* marker = new TRFUndoReformateRange;
    marker->ItemNo = 0;
    composite->InnerList->AddInfo(marker, ed_);
  }
  ASSERT_TRUE(ed_->BeginUndoGroup(rfutModifyItem));
  Data()->UndoList->AddInfo(composite, ed_);
  ed_->Undo();
  EXPECT_EQ(1, Data()->UndoList->Count());
  EXPECT_EQ(1, composite->InnerList->Count());
  // The composite leaves the undo list together with its last inner group, so the pointer is not
  // read after this call.
  ed_->Undo();
  EXPECT_EQ(0, Data()->UndoList->Count());
}

// An item with published properties that counts the notifications around undoable changes.
class TPropItem : public TRFTabItemInfo {
  QZ_CLASS(TPropItem, TRFTabItemInfo)

 public:
  using TRFTabItemInfo::TRFTabItemInfo;
  Integer Level = 0, Depth = 0;
  AnsiString Caption;
  std::string Notes;
  // The primitives find a property by the name it is published under, so these strings must match
  // those in the cases below.
  static void Publish(TPublisher<TPropItem>& p) {
    p.Integer("Level", &TPropItem::Level, &TPropItem::Level);
    p.Integer("Depth", &TPropItem::Depth, &TPropItem::Depth);
    p.String("Caption", &TPropItem::Caption, &TPropItem::Caption);
  }
  // One bracket for each notification: "()" means one pair in the right order, and a pair for each
  // property would read "()()".
  void BeforeUndoChangeProperty() override { Notes += "("; }
  void AfterUndoChangeProperty() override { Notes += ")"; }
};

// A caller's record for a text property: the old text goes back through the string primitive.
class TStrRecord : public TRFUndoModifyItemIntProperty {
  QZ_CLASS(TStrRecord, TRFUndoModifyItemIntProperty)

 public:
  void Undo(TRFEditRFData* data) override {
    // The same primitive that made the change puts the old text back. RedoClass() names the class
    // for the record of this reverse change, so redo needs no code here.
    data->Do_ModifyItemStrProperty(ItemNo, Target, PropName, SavedValue.AsString(), RedoClass());
  }
};

TEST_F(UndoTest, PublishedPropertiesOfAnItemAreUndoneAndRedoneByName) {
  FillWords();
  // The document takes the item over on insertion. The pointer stays good for the whole test
  // because the undo steps below change only its properties and never remove it.
  auto* item = new TPropItem;
  item->ParaNo = 0;
  bool full = false;
  AnsiString none;
  // The insertion goes unrecorded, so that an Undo below takes back a property and not the item
  // itself.
  Data()->UndoState = 0;
  Data()->Do_InsertItem(1, none, item, false, full);
  ed_->Format();
  struct Case {
    const char* Name;
    std::function<TRFUndoModifyItemProps*(TRFEditRFData*)> Op;
    std::string After;  // Level Depth Caption
    const char* Notes;
  };
  const Case cases[] = {
      {"int",
       [](TRFEditRFData* d) {
         // With a null target the property belongs to item 1 itself.
         return d->Do_ModifyItemIntProperty(1, nullptr, "Level", 7, true, true,
                                            TRFUndoModifyItemIntProperty::StaticClass());
       },
       "7 0 ", "()"},
      {"ints",
       [](TRFEditRFData* d) {
         // Two properties change in one call, yet a single record and a single pair of
         // notifications are expected.
         return d->Do_ModifyItemIntProperties(1, nullptr, {{"Level", 3}, {"Depth", 4}}, false, false,
                                              TRFUndoModifyItemIntProperties::StaticClass());
       },
       "3 4 ", "()"},
      {"string",
       [](TRFEditRFData* d) {
         return d->Do_ModifyItemStrProperty(1, nullptr, "Caption", "Kopf", TStrRecord::StaticClass());
       },
       "0 0 Kopf", "()"},
  };
  auto state = [&] {
    return std::to_string(item->Level) + " " + std::to_string(item->Depth) + " " + std::string(item->Caption);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    item->Notes.clear();
    ASSERT_TRUE(ed_->BeginUndoGroup(rfutModifyItem));
    TRFUndoModifyItemProps* record = c.Op(Data());
    Data()->UndoState = 0;
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(rfudkModifyItem, record->RecordKind);
    EXPECT_EQ(c.After, state());
    EXPECT_EQ(c.Notes, item->Notes);
    ed_->Undo();
    EXPECT_EQ("0 0 ", state());
    ed_->Redo();
    EXPECT_EQ(c.After, state());
    // Runs the record that the redo left, and also returns the properties to zero for the next
    // case.
    ed_->Undo();
    EXPECT_EQ("0 0 ", state());
  }
  // Nothing changes: no record, no notification; without undo the value is set all the same.
  ASSERT_TRUE(ed_->BeginUndoGroup(rfutModifyItem));
  item->Notes.clear();
  // Level is already 0 here, because each case ended with an undo, so setting it to 0 is no
  // change.
  EXPECT_EQ(nullptr, Data()->Do_ModifyItemIntProperties(1, nullptr, {{"Level", 0}}, true, true,
                                                        TRFUndoModifyItemIntProperties::StaticClass()));
  EXPECT_EQ(0, Data()->UndoList->LastGroup()->Count());
  EXPECT_EQ("", item->Notes);
  Data()->UndoState = 0;
  EXPECT_EQ(nullptr, Data()->Do_ModifyItemIntProperty(1, nullptr, "Level", 5, true, true,
                                                      TRFUndoModifyItemIntProperty::StaticClass()));
  EXPECT_EQ("5 0 ", state());
}

TEST_F(UndoTest, ErrorTexts) {
  FillWords();
  TRFUndoList* undo = Data()->UndoList.get();
  // Returns the message instead of failing, so that a call that raises nothing shows up as "no
  // error" in the comparison.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return std::string(e.Message());
    }
    return std::string("no error");
  };
  EXPECT_EQ("Undo buffer is empty", message([&] { undo->Undo(Data()); }));
  EXPECT_EQ("Undo buffer is empty", message([&] { Data()->RedoList->Redo(Data()); }));
  EXPECT_EQ("Can't modify empty undo list", message([&] { undo->AddInfo(new TRFUndoReformateRange, ed_); }));
  // Makes a typing group the last one; such a group takes no other kind of record, so the next
  // call is refused.
  Type(4, 1, 'a');
  EXPECT_EQ("Incorrect adding into undo list", message([&] { undo->AddInfo(new TRFUndoReformateRange, ed_); }));
  Data()->UndoState = 0;
  // The item number is checked even while nothing is recorded: there is no item 99 among the five.
  EXPECT_EQ("Undo error", message([&] { Data()->Do_InsertSubstring(99, 1, "x"); }));
  // Item 1 now has its checkpoint and can have no second. The refused one is still the test's to
  // delete, and item 0 has none to delete.
  Data()->Do_AddCP(1, new TRFCPInfo);
  auto* second = new TRFCPInfo;
  EXPECT_EQ("Checkpoint error", message([&] { Data()->Do_AddCP(1, second); }));
  delete second;
  EXPECT_EQ("Checkpoint error", message([&] { Data()->Do_DeleteCP(0); }));
}

// A record whose undo fails.
class TFailingInfo : public TRFUndoItemNoInfo {
 public:
  void Undo(TRFEditRFData*) override { throw ERichFlowError("broken"); }
};

TEST_F(UndoTest, AFailingRecordDropsItsGroupAndTheRedoList) {
  FillWords();
  Edit(rfutInsert, [](TRFEditRFData* d) { d->Do_InsertSubstring(0, 1, "first "); });
  const std::string afterFirst = RFF();
  Edit(rfutInsert, [](TRFEditRFData* d) { d->Do_InsertSubstring(2, 1, "second "); });
  ed_->Undo();
  ed_->Redo();
  ASSERT_TRUE(ed_->BeginUndoGroup(rfutDelete));
  // Records are undone from last to first, so this one, added first, fails when the deletion has
  // already been taken back.
  Data()->UndoList->AddInfo(new TFailingInfo, ed_);
  Data()->Do_DeleteSubstring(4, 1, 2);  // undone first, then the failing record
  Data()->UndoState = 0;
  // These changes were made without Edit, so the layout has to be brought up to date by hand.
  ed_->Format();
  // A fourth group, undone at once, puts something on the redo list for the failure to clear.
  Edit(rfutInsert, [](TRFEditRFData* d) { d->Do_InsertSubstring(0, 1, "x"); });
  ed_->Undo();
  ASSERT_EQ(1, Data()->RedoList->Count());
  EXPECT_THROW(ed_->Undo(), ERichFlowError);
  EXPECT_EQ(2, Data()->UndoList->Count());
  EXPECT_EQ(0, Data()->RedoList->Count());
  // The undo stopped half-way, yet the layout has to match the items as they now stand.
  EXPECT_EQ(FullLayout(), Layout());
  ed_->Undo();  // the second insertion, once
  ed_->Undo();
  EXPECT_EQ(0, Data()->UndoList->Count());
  // Both insertions are undone by now, so one redo brings back only the first.
  ed_->Redo();
  EXPECT_EQ(afterFirst, RFF());
}

TEST_F(UndoTest, GroupsPutTheCaretBackWhereTheOperationBegan) {
  FillWords();
  Data()->SetCaretAt(2, 4, false);
  Edit(rfutDelete, [](TRFEditRFData* d) { d->Do_DeleteSubstring(2, 1, 3); });
  // Moves the caret away, so that the position checked below can come only from the undone group.
  Data()->SetCaretAt(0, 1, false);
  ed_->Undo();
  EXPECT_EQ(2, ed_->GetCurItemNo());
  EXPECT_EQ(4, ed_->GetOffsetInCurItem());
}

}  // namespace
}  // namespace qz::test
