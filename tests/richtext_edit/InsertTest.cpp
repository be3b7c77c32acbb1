// Inserting at the caret: typing runs, a new item where the current style differs, protection, items
// splitting text and replacing an empty item, refusals; each undone to the saved bytes.
#include "EditFixture.h"

#include "richtext/model/RFBackground.h"

namespace qz::test {
namespace {

// The tests insert text, tab items or RFF at a caret placed by item and offset, then check the
// items, the caret and the undo list. A state saved as RFF before the change is the measure for
// undo and for refusals. FillWords gives five items numbered 0 to 4: "one ", "two", "three four ",
// "five" and "six". The current text style decides whether typed text joins the item at the caret
// or starts its own.
class InsertTest : public EditFixture {
 protected:
  void TypeText(const char* s) {
    for (; *s; ++s) ed_->InsertText(AnsiString(1, *s));
  }
  static TCustomRFItemInfo* NewTab() {
    auto* tab = new TRFTabItemInfo;
    tab->StyleNo = rfsTab;
    return tab;
  }
  // The editor must not be read-only here, since Undo then does nothing and the loop would never
  // end.
  void UndoAll() {
    while (ed_->UndoAction() != rfutNone) ed_->Undo();
  }
};

TEST_F(InsertTest, TypedCharactersFormOneRecordAndAreUndoneOneByOne) {
  FillWords();
  const std::string before = RFF();
  // Item 4 is "six", and offset 4 stands behind its last letter. Three typed letters take the
  // caret to offset 7.
  Data()->SetCaretAt(4, 4, false);
  TypeText("abc");
  EXPECT_EQ("sixabc", Data()->GetItem(4)->ItemText);
  EXPECT_EQ(4, ed_->GetCurItemNo());
  EXPECT_EQ(7, ed_->GetOffsetInCurItem());
  ASSERT_EQ(1, Data()->UndoList->Count());
  EXPECT_EQ(3, static_cast<TRFUndoTypingInfo*>(Data()->UndoList->LastGroup()->GetInfo(0))->CharCount);
  EXPECT_EQ(FullLayout(), Layout());
  // The three letters share one record with a CharCount of 3, yet one Undo takes back only the
  // "c".
  ed_->Undo();
  EXPECT_EQ("sixab", Data()->GetItem(4)->ItemText);
  UndoAll();
  EXPECT_EQ(before, RFF());
  // Undoing everything restores the bytes but does not clear Modified.
  EXPECT_TRUE(ed_->Modified);
}

TEST_F(InsertTest, TypingAfterABoldWordInNormalStyleMakesANewItem) {
  FillWords();
  const std::string before = RFF();
  Data()->SetCaretAt(1, 4, false);
  EXPECT_EQ(Bold, ed_->CurTextStyleNo());
  // The caret behind "two" took the bold style, so it is changed by hand. The next letter then
  // cannot join the bold item and becomes item 2 on the same line.
  ed_->SetCurTextStyleNo(0);
  ed_->InsertText("x");
  ASSERT_EQ(6, Data()->ItemCount());
  EXPECT_EQ("x", Data()->GetItem(2)->ItemText);
  EXPECT_EQ(0, Data()->GetItem(2)->StyleNo);
  EXPECT_FALSE(Data()->IsFromNewLine(2));
  EXPECT_EQ(rfutInsert, ed_->UndoAction());
  // The next letter goes into the new item.
  ed_->InsertText("y");
  EXPECT_EQ("xy", Data()->GetItem(2)->ItemText);
  EXPECT_EQ(FullLayout(), Layout());
  UndoAll();
  EXPECT_EQ(before, RFF());
}

TEST_F(InsertTest, ModifyProtectedTextRefusesTypingInsideAndTakesANewItemAtItsStart) {
  TFontInfo* locked = style_.TextStyles()->Add();
  locked->Protection = TRFProtectOptions{rfprModifyProtect};
  const int lockedNo = style_.TextStyles()->Count() - 1;
  Data()->AddRawText("locked", lockedNo, 0);
  ed_->Format();
  const std::string before = RFF();
  // Offset 3 lies inside "locked", where typing is refused without leaving an undo record.
  Data()->SetCaretAt(0, 3, false);
  ed_->InsertText("x");
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(rfutNone, ed_->UndoAction());
  Data()->SetCaretAt(0, 1, false);
  // Even with the same style as the protected text, the letter does not join it at its start: "x"
  // becomes item 0 and "locked" moves to 1.
  ed_->SetCurTextStyleNo(lockedNo);
  ed_->InsertText("x");
  ASSERT_EQ(2, Data()->ItemCount());
  EXPECT_EQ("x", Data()->GetItem(0)->ItemText);
  EXPECT_EQ("locked", Data()->GetItem(1)->ItemText);
}

TEST_F(InsertTest, AnItemSplitsTheTextAtTheCaretAndReplacesAnEmptyItem) {
  FillWords();
  const std::string before = RFF();
  Data()->SetCaretAt(2, 7, false);  // "three |four "
  ASSERT_TRUE(ed_->InsertItem(NewTab(), ""));
  // Five items become seven: the tab and the split-off "four ", which keeps the centred paragraph
  // style.
  ASSERT_EQ(7, Data()->ItemCount());
  EXPECT_EQ("three ", Data()->GetItem(2)->ItemText);
  EXPECT_EQ(rfsTab, Data()->GetItem(3)->StyleNo);
  EXPECT_EQ("four ", Data()->GetItem(4)->ItemText);
  EXPECT_EQ(Centred, Data()->GetItem(4)->ParaNo);
  EXPECT_EQ(3, ed_->GetCurItemNo());
  EXPECT_EQ(1, ed_->GetOffsetInCurItem());
  EXPECT_EQ(FullLayout(), Layout());
  // One Undo takes out the tab and joins both halves of the text again.
  ed_->Undo();
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(FullLayout(), Layout());

  Data()->Clear();
  ed_->Format();  // an empty document gets one empty item
  ASSERT_EQ(1, Data()->ItemCount());
  ASSERT_TRUE(ed_->InsertItem(NewTab(), ""));
  ASSERT_EQ(1, Data()->ItemCount());
  EXPECT_EQ(rfsTab, Data()->GetItem(0)->StyleNo);
}

TEST_F(InsertTest, RefusedChangesLeaveTheDocumentAndTheUndoListAlone) {
  FillWords();
  const std::string before = RFF();
  ed_->OnChanging = [](TCustomRichFlowEdit*, bool& canEdit) { canEdit = false; };
  Data()->SetCaretAt(0, 1, false);
  ed_->InsertText("x");
  EXPECT_FALSE(ed_->InsertItem(NewTab(), ""));
  // The handler is removed first, so that the next refusal can come only from the read-only state.
  ed_->OnChanging = nullptr;
  ed_->SetReadOnly(true);
  ed_->InsertText("x");
  ed_->SetReadOnly(false);
  TParaInfo* locked = style_.ParaStyles()->Add();
  locked->Options = TRFParaOptions{rfpaoReadOnly};
  Data()->GetItem(0)->ParaNo = style_.ParaStyles()->Count() - 1;
  // Items 0 and 1 form the first paragraph, so both get the locked style.
  Data()->GetItem(1)->ParaNo = Data()->GetItem(0)->ParaNo;
  // The paragraph numbers are part of the RFF bytes, so a new state is saved for comparing the
  // last two refusals.
  const std::string lockedBefore = RFF();
  Data()->SetCaretAt(0, 2, false);
  ed_->InsertText("x");
  EXPECT_FALSE(ed_->InsertItem(NewTab(), ""));
  EXPECT_EQ(lockedBefore, RFF());
  EXPECT_NE(before, lockedBefore);
  EXPECT_EQ(0, Data()->UndoList->Count());
}

// RFF inserted at the caret gives the editor the background colour it carries, only with rffoLoadBack.
TEST_F(InsertTest, InsertedRFFBringsItsBackgroundColourWithLoadBack) {
  TMemoryStream saved;
  {
    TRFDocument source(&style_);
    // The colour passed to the save below is written because of this option.
    source.RFFOptions |= rffoSaveBack;
    source.AddRawText("pasted", 0, 0);
    TRFBackground background(false);
    ASSERT_TRUE(source.SaveRFFToStream(&saved, nullptr, &background, clYellow));
  }
  for (bool loadBack : {true, false}) {
    SCOPED_TRACE(loadBack ? "rffoLoadBack" : "without rffoLoadBack");
    ed_->Clear();
    // The first round leaves the editor yellow, so white is set again before each insertion.
    ed_->SetColor(clWhite);
    if (loadBack) ed_->RFFOptions |= rffoLoadBack;
    else ed_->RFFOptions = static_cast<TRFFOptions>(ed_->RFFOptions & ~rffoLoadBack);
    ed_->Format();
    // Saving and each insertion move the stream's position, so every round starts from the
    // beginning.
    saved.SetPosition(0);
    ASSERT_TRUE(ed_->InsertRFFFromStream(&saved));
    EXPECT_EQ("pasted", std::string(Data()->GetItem(0)->ItemText));
    EXPECT_EQ(loadBack ? clYellow : clWhite, ed_->Color());
  }
}

}  // namespace
}  // namespace qz::test
