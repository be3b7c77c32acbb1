// Deleting next to list markers and around persistent checkpoints: bullets go with Backspace and Delete,
// a persistent checkpoint never leaves its paragraph; Enter continues a list and takes the styles' next
// styles; list numbers follow the edits and their undo; every change undone to the saved bytes.
#include "EditFixture.h"

#include "platform/controls/Clipbrd.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "tests/support/SimulatedInput.h"

#include <cstring>

namespace qz::test {
namespace {

// Edits small lists and paragraphs, partly by calling the document's key methods and partly by
// pressing real keys, and compares the outcome with an expected picture of the items. Texts()
// draws that picture, with markers counted as items of their own, so removing or adding a bullet
// shifts the item numbers after it. Tests take RFF() before the edit and expect a single undo to
// lead back to it. Layout() is held against FullLayout() after the edits as well as after the
// undo.
class MarkerCheckpointTest : public EditFixture {
 protected:
  // "|" continues the line, "/" starts a paragraph, "<m>" a list marker, "*" a persistent checkpoint.
  std::string Texts() const {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = Data()->GetItem(i);
      if (i) s += item->GetContinuesPara() ? "|" : "/";
      s += item->StyleNo == rfsListMarker ? std::string("<m>") : std::string(item->ItemText);
      if (item->Checkpoint && item->Checkpoint->Persistent) s += "*";
    }
    return s;
  }
  // "intro", then two bulleted paragraphs.
  void FillList() {
    style_.ListStyles()->Add()->Levels()->Add();
    Data()->AddRawText("intro", 0, 0);
    for (const char* text : {"item one", "item two"}) {
      // The marker starts the paragraph and its text continues it with -1. The items are therefore
      // 0 "intro", 1 marker, 2 "item one", 3 marker, 4 "item two", which the cases rely on.
      Data()->AddItem("", TRFMarkerItemInfo::CreateMarker(Data(), 0, 0, 1, false));
      Data()->AddRawText(text, 0, -1);
    }
    ed_->Format();
  }
  void AddPersistentCP(int itemNo) {
    auto* cp = new TRFCPInfo;
    cp->Name = "keep";
    cp->Persistent = true;
    Data()->Do_AddCP(itemNo, cp);
  }
  // Undoes exactly once, so it passes only if the whole edit was recorded as one step since the
  // snapshot was taken.
  void ExpectUndoneTo(const std::string& before) {
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(FullLayout(), Layout());
  }
};

TEST_F(MarkerCheckpointTest, BulletsGoWithBackspaceAndDelete) {
  // Removing a marker in front of the caret's item lowers that item's number by one: "item one"
  // goes from 2 to 1 with the caret still at offset 1. Delete at offset 6, the end of "intro",
  // merges both texts into item 0 and leaves the caret where they meet.
  struct Case {
    const char* name;
    int item, offs;
    bool backspace;
    const char* texts;
    int caretItem, caretOffs;
  } cases[] = {
      {"Backspace at a bulleted paragraph's start", 2, 1, true, "intro/item one/<m>|item two", 1, 1},
      {"Backspace at the last one", 4, 1, true, "intro/<m>|item one/item two", 3, 1},
      {"Delete before a bulleted paragraph joins it", 0, 6, false, "introitem one/<m>|item two", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    FillList();
    const std::string before = RFF();
    Data()->SetCaretAt(c.item, c.offs, false);
    if (c.backspace) Data()->BackspaceKey();
    else Data()->DeleteKey();
    EXPECT_EQ(c.texts, Texts());
    EXPECT_EQ(c.caretItem, ed_->GetCurItemNo());
    EXPECT_EQ(c.caretOffs, ed_->GetOffsetInCurItem());
    EXPECT_EQ(FullLayout(), Layout());
    EXPECT_EQ(1, Data()->UndoList->Count());
    ExpectUndoneTo(before);
  }
}

TEST_F(MarkerCheckpointTest, EnterContinuesTheListAndAnEmptyBulletEndsIt) {
  // Offset 5 splits "item one" behind "item", and the new paragraph brings its own marker, so the
  // caret's text moves from item 2 to 4. At a paragraph's start the empty bulleted paragraph goes
  // in front and the text again ends up as item 4. In the empty bulleted paragraph the marker
  // disappears, leaving two plain empty paragraphs as items 5 and 6 with the caret in the second.
  struct Case {
    const char* name;
    bool emptyLast;  // a third, empty bulleted paragraph
    int item, offs;
    const char* texts;
    int caretItem;
  } cases[] = {
      {"inside text", false, 2, 5, "intro/<m>|item/<m>| one/<m>|item two", 4},
      {"at a paragraph's end", false, 4, 9, "intro/<m>|item one/<m>|item two/<m>|", 6},
      {"at a paragraph's start", false, 2, 1, "intro/<m>|/<m>|item one/<m>|item two", 4},
      {"in an empty bulleted paragraph", true, 6, 1, "intro/<m>|item one/<m>|item two//", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    FillList();
    if (c.emptyLast) {
      Data()->AddItem("", TRFMarkerItemInfo::CreateMarker(Data(), 0, 0, 1, false));
      Data()->AddRawText("", 0, -1);
      ed_->Format();
    }
    const std::string before = RFF();
    Data()->SetCaretAt(c.item, c.offs, false);
    ASSERT_TRUE(Data()->EnterKey(false));
    EXPECT_EQ(c.texts, Texts());
    EXPECT_EQ(c.caretItem, ed_->GetCurItemNo());
    EXPECT_EQ(FullLayout(), Layout());
    EXPECT_EQ(1, Data()->UndoList->Count());
    // Although Enter also adds or removes a marker here, the step is reported as inserted text.
    EXPECT_EQ(rfutInsertText, ed_->UndoAction());
    ExpectUndoneTo(before);
  }
}

TEST_F(MarkerCheckpointTest, EnterAtAHeadingsEndTakesTheNextStyles) {
  style_.TextStyles()->GetItem(Large)->NextStyleNo = 0;
  style_.ParaStyles()->GetItem(Centred)->NextParaNo = 0;
  style_.ParaStyles()->GetItem(NoWrap)->Options.Include(rfpaoReadOnly);
  // Next styles apply only at the end: "Heading" has seven letters, so offset 8 gives a new item 1
  // in style 0, while at offset 1 the new empty item goes in front and keeps Large and Centred. A
  // read-only paragraph refuses Enter inside it but allows a new paragraph after its end.
  struct Case {
    const char* name;
    int item, offs;
    bool done;
    int newItem;
    Integer styleNo, paraNo;  // of the new item: -1 Large, -2 Centred, -3 NoWrap
  } cases[] = {
      {"heading's end", 0, 8, true, 1, 0, 0},
      {"heading's start", 0, 1, true, 0, -1, -2},
      {"read-only paragraph's end", 2, 7, true, 3, 0, 0},
      {"inside a read-only paragraph", 2, 3, false, -1, 0, 0},
  };
  auto number = [&](Integer n) { return n == -1 ? Large : n == -2 ? Centred : n == -3 ? NoWrap : n; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    Data()->AddRawText("Heading", Large, Centred);
    Data()->AddRawText("body", 0, 0);
    Data()->AddRawText("locked", 0, NoWrap);
    ed_->Format();
    const std::string before = RFF();
    Data()->SetCaretAt(c.item, c.offs, false);
    ASSERT_EQ(c.done, Data()->EnterKey(false));
    if (!c.done) {
      EXPECT_EQ(before, RFF());
      continue;
    }
    const TCustomRFItemInfo* added = Data()->GetItem(c.newItem);
    EXPECT_EQ("", std::string(added->ItemText));
    EXPECT_EQ(number(c.styleNo), added->StyleNo);
    EXPECT_EQ(number(c.paraNo), added->ParaNo);
    EXPECT_EQ(FullLayout(), Layout());
    ExpectUndoneTo(before);
  }
}

// The two refused cases would merge the paragraph of item 3 with the one before. The others remove
// "five" but leave some of "three four " in the same paragraph, and that item takes over the
// checkpoint.
TEST_F(MarkerCheckpointTest, PersistentCheckpointsStayInTheirParagraphs) {
  // "one |two/three four |five/six" with a persistent checkpoint on "five".
  struct Case {
    const char* name;
    int from, fromOffs, to, toOffs;  // a selection, or Backspace pressed `presses` times when to is -1
    int presses;
    const char* texts;  // empty: refused, nothing changes
  } cases[] = {
      {"a selection joining its paragraph to another", 1, 2, 2, 3, 0, ""},
      {"Backspace joining its paragraph to another", 2, 1, -1, 0, 1, ""},
      {"its item deleted whole: it moves to the item before", 3, 1, 3, 5, 0, "one |two/three four */six"},
      {"its item and a part before deleted", 2, 3, 3, 5, 0, "one |two/th*/six"},
      {"Backspace taking its item's last character", 3, 5, -1, 0, 4, "one |two/three four */six"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    FillWords();
    AddPersistentCP(3);
    bool done = false;
    if (c.to < 0) {
      Data()->SetCaretAt(c.from, c.fromOffs, false);
      // All presses but the last happen before the snapshot: three leave "f". Clearing the undo
      // list then makes the one Undo answer for the fourth press alone, the one that removes the
      // item.
      for (int n = 1; n < c.presses; ++n) Data()->BackspaceKey();
      ed_->ClearUndo();
    } else {
      Data()->SetSelectionBounds(c.from, c.fromOffs, c.to, c.toOffs);
      // CanDelete has to foretell what DeleteSelection does, including the refusal.
      EXPECT_EQ(*c.texts != 0, Data()->CanDelete());
    }
    const std::string before = RFF();
    if (c.to < 0) Data()->BackspaceKey();
    else done = Data()->DeleteSelection();
    // A refusal must leave no trace, neither in the saved bytes nor as an undo record. For
    // Backspace done keeps its initial false, so those two comparisons decide.
    if (*c.texts == 0) {
      EXPECT_FALSE(done);
      EXPECT_EQ(before, RFF());
      EXPECT_EQ(0, Data()->UndoList->Count());
      continue;
    }
    EXPECT_EQ(c.texts, Texts());
    EXPECT_EQ(FullLayout(), Layout());
    ExpectUndoneTo(before);
  }
}

TEST_F(MarkerCheckpointTest, NumbersFollowEnterPasteAndDeletedBulletsAndComeBackWithUndo) {
  // A numbered list whose numbers hang right-aligned before the text: a wider number moves its marker.
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->ListType = rflstDecimal;
  level->FormatString = "%0:s.";
  level->MarkerAlignment = rfmaRight;
  level->Font()->SetName("Courier New");
  level->Font()->SetSize(10);
  auto numbers = [&] {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i)
      if (auto* m = dynamic_cast<TRFMarkerItemInfo*>(Data()->GetItem(i))) s += std::string(m->DisplayText) + " ";
    return s;
  };
  struct Key {
    UINT vk, modifier;  // 0: none
  };
  // The paragraph counts make each edit cross from 9 to 10 numbers or back, so the widest number
  // gains or loses a digit. line counts from 0 and is the number of Down presses, so 7 is the
  // eighth item. The pasted "x\r\ny" contains one line break and therefore adds one number.
  struct Case {
    const char* name;
    int paragraphs, line;  // the keys below start at the line's start
    std::vector<Key> keys;
    const char* numbers;
    const char* clipboard = nullptr;
  } cases[] = {
      {"Enter at the end of the eighth item", 9, 7, {{VK_END, 0}, {VK_RETURN, 0}},
       "1. 2. 3. 4. 5. 6. 7. 8. 9. 10. "},
      {"Enter inside the first item", 9, 0, {{VK_RIGHT, 0}, {VK_RETURN, 0}}, "1. 2. 3. 4. 5. 6. 7. 8. 9. 10. "},
      {"two lines pasted into the eighth item", 9, 7, {{VK_END, 0}, {'V', VK_CONTROL}},
       "1. 2. 3. 4. 5. 6. 7. 8. 9. 10. ", "x\r\ny"},
      {"Backspace taking the second item's bullet", 10, 1, {{VK_BACK, 0}}, "1. 2. 3. 4. 5. 6. 7. 8. 9. "},
      {"Delete joining the second item to the first", 10, 0, {{VK_END, 0}, {VK_DELETE, 0}},
       "1. 2. 3. 4. 5. 6. 7. 8. 9. "},
      {"the second item selected and deleted", 10, 1, {{VK_DOWN, VK_SHIFT}, {VK_DELETE, 0}},
       "1. 2. 3. 4. 5. 6. 7. 8. 9. "},
  };
  ed_->SetFocus();
  Application->ProcessMessages();
  const HWND h = ed_->Handle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data()->Clear();
    for (int p = 0; p < c.paragraphs; ++p) {
      Data()->AddItem("", TRFMarkerItemInfo::CreateMarker(Data(), 0, 0, 1, false));
      Data()->AddRawText(AnsiString(1, static_cast<char>('a' + p)) + "text", 0, -1);
    }
    ed_->Format();
    const std::string before = RFF(), numbersBefore = numbers();
    if (c.clipboard) {
      Clipboard()->Open();
      Clipboard()->Clear();
      // CF_TEXT data ends with a zero, hence the one byte more than the string's length.
      Clipboard()->SetBuffer(CF_TEXT, c.clipboard, std::strlen(c.clipboard) + 1);
      Clipboard()->Close();
    }
    // Ctrl+Home gives a known start whatever the case before did, and the last Home puts the caret
    // at the start of the text, where Backspace takes the bullet.
    PressKeys(h, VK_HOME, {VK_CONTROL});
    for (int n = 0; n < c.line; ++n) PressKeys(h, VK_DOWN);
    PressKeys(h, VK_HOME);
    for (const Key& k : c.keys) {
      if (k.modifier) PressKeys(h, k.vk, {k.modifier});
      else PressKeys(h, k.vk);
    }
    EXPECT_EQ(c.numbers, numbers());
    EXPECT_EQ(FullLayout(), Layout());
    // One Ctrl+Z has to take back the edit together with all the renumbering it caused.
    PressKeys(h, 'Z', {VK_CONTROL});
    EXPECT_EQ(numbersBefore, numbers());
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(FullLayout(), Layout());
  }
}

TEST_F(MarkerCheckpointTest, AnInsertedSequenceFieldRenumbersTheFollowingOnes) {
  auto labels = [&] {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i)
      if (auto* seq = dynamic_cast<TRFSeqItemInfo*>(Data()->GetItem(i))) s += std::string(seq->LabelText) + " ";
    return s;
  };
  // Paragraphs "<number>. text": a wider number moves the text after it.
  for (int p = 0; p < 9; ++p) {
    TRFSeqItemInfo* seq = TRFSeqItemInfo::CreateSeq(Data(), "fig", rfseqDecimal, 0, 0, false);
    seq->ParaNo = 0;
    Data()->AddItem("", seq);
    Data()->AddRawText(". text", 0, -1);
  }
  ed_->Format();
  const std::string before = RFF(), labelsBefore = labels();
  ASSERT_EQ("1 2 3 4 5 6 7 8 9 ", labelsBefore);
  // A sequence field is not text: offset 0 is the place before it, where a text item would have 1.
  Data()->SetCaretAt(0, 0, false);
  ASSERT_TRUE(ed_->InsertItem(TRFSeqItemInfo::CreateSeq(Data(), "fig", rfseqDecimal, 0, 0, false), ""));
  // The new field comes first and takes number 1, so the nine old ones move up to 2 to 10, and the
  // last now needs two digits.
  EXPECT_EQ("1 2 3 4 5 6 7 8 9 10 ", labels());
  EXPECT_EQ(FullLayout(), Layout());
  ed_->Undo();
  EXPECT_EQ(labelsBefore, labels());
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(FullLayout(), Layout());
}

}  // namespace
}  // namespace qz::test
