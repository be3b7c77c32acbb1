// Backspace and Enter. Backspace: inside text, joining paragraphs, emptying and deleting items, page breaks, refusals;
// every case undone to the saved bytes with the layout of a full format. Enter: inside text, between items
// and at paragraph boundaries, with and without a line break.
#include "EditFixture.h"

#include "tests/support/SimulatedInput.h"

namespace qz::test {
namespace {

// After FillWords the items 0 to 4 are "one ", "two", "three four ", "five" and "six", with "two"
// and "five" continuing the lines of the items before them. Text offsets count from 1, so offset 1
// stands before the first letter and offset 4 of "two" behind its last.
class DeleteTest : public EditFixture {
 protected:
  // Writes the items as one string to compare. An item that is not text shows its negative style
  // number in angle brackets, and an empty item shows as nothing between two separators. A line
  // break also shows as "/", so it looks like a new paragraph here; the Enter test asks
  // GetLineBreakBefore to tell them apart.
  std::string Texts() const {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = Data()->GetItem(i);
      s += (i ? (item->GetContinuesPara() ? "|" : "/") : "") +
           (item->StyleNo >= 0 ? std::string(item->ItemText) : "<" + std::to_string(item->StyleNo) + ">");
    }
    return s;
  }
};

struct BackspaceCase {
  const char* Name;
  int ItemNo, Offs;
  const char* Texts;  // "|" continues the line, "/" starts a paragraph
  int CaretItem, CaretOffs;
};

TEST_F(DeleteTest, BackspaceAtEveryKindOfPosition) {
  // Offset 4 of "three four " lies behind the "r", so Backspace leaves "thee four " with the caret
  // at 3. At a paragraph start no character goes: with equal styles "five" and "six" become one
  // item and the caret stands at the seam, offset 5; with different styles both items stay and the
  // caret goes to the end of "two".
  const BackspaceCase cases[] = {
      {"inside text", 2, 4, "one |two/thee four |five/six", 2, 3},
      {"after the last character", 1, 4, "one |tw/three four |five/six", 1, 3},
      {"paragraph start joins text of one style", 4, 1, "one |two/three four |fivesix", 3, 5},
      {"paragraph start of another style", 2, 1, "one |two|three four |five/six", 1, 4},
  };
  for (const BackspaceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    Data()->GetItem(4)->StyleNo = Bold;  // "five" and "six" may join
    // The style was set directly on the item, so the layout has to be built anew before the key
    // acts and the layouts are compared.
    ed_->Format();
    const std::string before = RFF();
    Data()->SetCaretAt(c.ItemNo, c.Offs, false);
    Data()->BackspaceKey();
    EXPECT_EQ(c.Texts, Texts());
    EXPECT_EQ(c.CaretItem, ed_->GetCurItemNo());
    EXPECT_EQ(c.CaretOffs, ed_->GetOffsetInCurItem());
    EXPECT_EQ(FullLayout(), Layout());
    EXPECT_EQ(rfutDelete, ed_->UndoAction());
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(FullLayout(), Layout());
  }
}

// The items are "one", an empty text, a tab and "two", each starting a paragraph. The three
// Backspaces build on one another, so the item numbers hold only in this order: the break before
// item 3, then the tab as item 2, then the empty item left in its place.
TEST_F(DeleteTest, EmptyItemsAndPicturesGoAndAPageBreakIsRemovedFirst) {
  Data()->AddRawText("one", 0, 0);
  Data()->AddRawText("", 0, 0);
  auto* tab = new TRFTabItemInfo;
  tab->StyleNo = rfsTab;
  tab->ParaNo = 0;
  Data()->AddItem("", tab);
  Data()->AddRawText("two", 0, 0);
  Data()->GetItem(3)->SetNewPageBefore(true);
  ed_->Format();
  const std::string before = RFF();
  Data()->SetCaretAt(3, 1, false);
  Data()->BackspaceKey();  // the page break only
  EXPECT_FALSE(Data()->GetItem(3)->GetNewPageBefore());
  EXPECT_EQ("one//<-12>/two", Texts());
  Data()->SetCaretAt(2, 1, false);
  Data()->BackspaceKey();  // the tab alone on its line becomes an empty item
  EXPECT_EQ("one///two", Texts());
  Data()->SetCaretAt(2, 1, false);
  Data()->BackspaceKey();  // an empty item at a paragraph start goes
  EXPECT_EQ("one//two", Texts());
  EXPECT_EQ(FullLayout(), Layout());
  while (ed_->UndoAction() != rfutNone) ed_->Undo();
  // The saved bytes include the page break before "two", so this also proves that the first
  // Backspace was recorded.
  EXPECT_EQ(before, RFF());

  // At the document's start Backspace takes only a page break before the first item, as one undo step.
  Data()->GetItem(0)->SetNewPageBefore(true);
  ed_->Format();
  // With the list emptied, the single Undo below can only meet steps made by the two key presses.
  ed_->ClearUndo();
  const std::string broken = RFF();
  ed_->SetFocus();
  Data()->SetCaretAt(0, 1, false);
  PressKeys(ed_->Handle(), VK_BACK);
  EXPECT_FALSE(Data()->GetItem(0)->GetNewPageBefore());
  EXPECT_EQ("one//<-12>/two", Texts());
  PressKeys(ed_->Handle(), VK_BACK);  // nothing left to take
  EXPECT_EQ("one//<-12>/two", Texts());
  // One undo restores the page break, which shows that the second, idle key press left no step on
  // top.
  ed_->Undo();
  EXPECT_EQ(broken, RFF());
}

TEST_F(DeleteTest, RefusalsLeaveTheDocument) {
  TFontInfo* locked = style_.TextStyles()->Add();
  locked->Protection = TRFProtectOptions{rfprModifyProtect};
  // The style just added is the last one, hence Count() - 1; the read-only paragraph style below
  // is reached in the same way.
  Data()->AddRawText("locked", style_.TextStyles()->Count() - 1, 0);
  TParaInfo* readOnly = style_.ParaStyles()->Add();
  readOnly->Options = TRFParaOptions{rfpaoReadOnly};
  Data()->AddRawText("fixed", 0, style_.ParaStyles()->Count() - 1);
  ed_->Format();
  const std::string before = RFF();
  Data()->SetCaretAt(0, 3, false);
  Data()->BackspaceKey();
  Data()->SetCaretAt(1, 3, false);
  Data()->BackspaceKey();
  Data()->SetCaretAt(0, 1, false);
  Data()->BackspaceKey();  // the document's start
  EXPECT_EQ(before, RFF());
  // A refused key must not leave an empty undo record, or a later undo would appear to do nothing.
  EXPECT_EQ(0, Data()->UndoList->Count());
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

struct EnterCase {
  const char* Name;
  int ItemNo, Offs;
  bool LineBreak;
  const char* Texts;
  int CaretItem;
};

// Enter and Shift+Enter, undone and redone.
TEST_F(DeleteTest, EnterBreaksWhereTheCaretIs) {
  // Offset 7 of "three four " lies before the "f", so the text splits into "three " and "four ".
  // Between items nothing is split: "two" merely starts a paragraph and keeps its number 1. At a
  // paragraph start an empty item is put in front, which moves "three four " from 2 to 3 and the
  // caret with it.
  const EnterCase cases[] = {
      {"inside text", 2, 7, false, "one |two/three /four |five/six", 3},
      {"line break inside text", 2, 7, true, "one |two/three /four |five/six", 3},
      {"between items", 1, 1, false, "one /two/three four |five/six", 1},
      {"at a paragraph end", 4, 4, false, "one |two/three four |five/six/", 5},
      {"at a paragraph start", 2, 1, false, "one |two//three four |five/six", 3},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetCaretAt(c.ItemNo, c.Offs, false);
    ASSERT_TRUE(Data()->EnterKey(c.LineBreak));
    EXPECT_EQ(c.Texts, Texts());
    EXPECT_EQ(c.LineBreak, Data()->GetItem(c.CaretItem)->GetLineBreakBefore());
    EXPECT_EQ(c.CaretItem, ed_->GetCurItemNo());
    EXPECT_EQ(Data()->ItemStartOffset(c.CaretItem), ed_->GetOffsetInCurItem());
    EXPECT_EQ(FullLayout(), Layout());
    EXPECT_EQ(rfutInsertText, ed_->UndoAction());
    const std::string broken = RFF();
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    ed_->Redo();
    EXPECT_EQ(broken, RFF());
  }
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

struct SelectionCase {
  const char* Name;
  int First, FirstOffs, Last, LastOffs;
  const char* Texts;
  int CaretItem, CaretOffs;
};

// Deleting the selection: parts of items, whole items and paragraphs; one undo group each.
TEST_F(DeleteTest, DeleteSelectionCutsPartsAndJoinsWhatIsLeft) {
  // From offset 3 to 7 of "three four " the letters "ree " go, leaving "thfour ". In "the rest
  // joins the text before", "two" and "thr" go and the remaining "ee four " has the style of "one
  // ", so both become item 0 with the caret at their seam, offset 5. The backwards case swaps the
  // ends of the first and expects the same result.
  const SelectionCase cases[] = {
      {"inside text", 2, 3, 2, 7, "one |two/thfour |five/six", 2, 3},
      {"parts of two paragraphs", 1, 2, 2, 7, "one |t|four |five/six", 1, 2},
      {"a whole item continuing its line", 1, 1, 1, 4, "one /three four |five/six", 0, 5},
      {"a whole paragraph leaves an empty item", 4, 1, 4, 4, "one |two/three four |five/", 4, 1},
      {"from a line start into a paragraph", 2, 1, 4, 2, "one |two/ix", 2, 1},
      {"the rest joins the text before", 1, 1, 2, 4, "one ee four |five/six", 0, 5},
      {"backwards", 2, 7, 2, 3, "one |two/thfour |five/six", 2, 3},
  };
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetSelectionBounds(c.First, c.FirstOffs, c.Last, c.LastOffs);
    ASSERT_TRUE(Data()->DeleteSelection());
    EXPECT_EQ(c.Texts, Texts());
    EXPECT_FALSE(Data()->SelectionExists(false));
    EXPECT_EQ(c.CaretItem, ed_->GetCurItemNo());
    EXPECT_EQ(c.CaretOffs, ed_->GetOffsetInCurItem());
    EXPECT_EQ(FullLayout(), Layout());
    // A deletion across several items and paragraphs must be one group. The count of 1 relies on
    // Clear and FillWords starting the case with an empty undo list.
    EXPECT_EQ(1, Data()->UndoList->Count());
    const std::string deleted = RFF();
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    ed_->Redo();
    EXPECT_EQ(deleted, RFF());
  }
}

struct ProtectionCase {
  const char* Name;
  TRFProtectOption Option;
  int FirstOffs, LastOffs;
  // One expectation for four checks: what CanDelete and DeleteSelection answer, whether the bytes
  // change, and whether there is an undo group.
  bool Deleted;
};

TEST_F(DeleteTest, ProtectedTextMayLoseCharactersOrGoWholeButNotBoth) {
  // The protected word is "two": offsets 1 to 4 take it whole, 2 to 4 take "wo". Delete protection
  // guards the item as a whole, modify protection guards its characters, so the two options give
  // opposite answers to the same selection.
  const ProtectionCase cases[] = {
      {"delete-protected word whole", rfprDeleteProtect, 1, 4, false},
      {"delete-protected word in part", rfprDeleteProtect, 2, 4, true},
      {"modify-protected word in part", rfprModifyProtect, 2, 4, false},
      {"modify-protected word whole", rfprModifyProtect, 1, 4, true},
  };
  for (const ProtectionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    style_.TextStyles()->GetItem(Bold)->Protection = TRFProtectOptions{c.Option};
    const std::string before = RFF();
    Data()->SetSelectionBounds(1, c.FirstOffs, 1, c.LastOffs);
    EXPECT_EQ(c.Deleted, Data()->CanDelete());
    EXPECT_EQ(c.Deleted, Data()->DeleteSelection());
    EXPECT_EQ(c.Deleted, before != RFF());
    EXPECT_EQ(c.Deleted ? 1 : 0, Data()->UndoList->Count());
  }
  Data()->Clear();
  FillWords();
  style_.TextStyles()->GetItem(Bold)->Protection = TRFProtectOptions{rfprDeleteProtect};
  // The ends lie in unprotected text, but "two" between them would go whole, and that alone
  // refuses the entire deletion.
  Data()->SetSelectionBounds(0, 2, 2, 3);  // a protected item between the ends
  EXPECT_FALSE(Data()->DeleteSelection());
}

struct DeleteKeyCase {
  const char* Name;
  int ItemNo, Offs;
  const char* Texts;
};

TEST_F(DeleteTest, DeleteKeyRemovesTheNextCharacterOrJoinsTheNextParagraph) {
  // At offset 5 of "one " the caret is behind its last character but still inside the line, so the
  // "t" of the next item goes. Behind "two" and "five" the next thing is a paragraph start, so the
  // paragraphs are joined and no letter is lost.
  const DeleteKeyCase cases[] = {
      {"inside text", 2, 3, "one |two/thee four |five/six"},
      {"before the last character", 1, 3, "one |tw/three four |five/six"},
      {"at an item end inside a line", 0, 5, "one |wo/three four |five/six"},
      {"paragraph end, another style", 1, 4, "one |two|three four |five/six"},
      {"paragraph end, one style", 3, 5, "one |two/three four |fivesix"},
  };
  for (const DeleteKeyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    Data()->GetItem(4)->StyleNo = Bold;
    ed_->Format();
    const std::string before = RFF();
    Data()->SetCaretAt(c.ItemNo, c.Offs, false);
    Data()->DeleteKey();
    EXPECT_EQ(c.Texts, Texts());
    EXPECT_EQ(FullLayout(), Layout());
    EXPECT_EQ(1, Data()->UndoList->Count());
    ed_->Undo();
    EXPECT_EQ(before, RFF());
  }
  // The last case was undone, so the five words are there again. Joining different styles keeps
  // the item count, which is why "six" is still item 4 further down.
  Data()->SetCaretAt(1, 4, false);
  Data()->DeleteKey();
  EXPECT_EQ(0, Data()->GetItem(2)->ParaNo);  // the joined paragraph takes the first one's style
  const std::string joined = RFF();
  Data()->SetCaretAt(4, 4, false);
  Data()->DeleteKey();  // the document's end
  EXPECT_EQ(joined, RFF());
}

}  // namespace
}  // namespace qz::test
