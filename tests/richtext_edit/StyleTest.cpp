// Applying a text style to the selection: splitting an item into head, middle and tail, whole items, and
// neighbours of the same style joining again; every case undone to the saved bytes. Text converted between
// ANSI and Unicode styles, protected styles, tags, paragraph styles, the conversion events and templates.
#include "EditFixture.h"

#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFUnicode.h"
#include "tests/support/SimulatedInput.h"

#include <algorithm>
#include <utility>

namespace qz::test {
namespace {

class StyleTest : public EditFixture {
 protected:
  std::string Runs() const {
    std::string s;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      const TCustomRFItemInfo* item = Data()->GetItem(i);
      s += (i ? (item->GetContinuesPara() ? "|" : "/") : "") + std::string(item->ItemText) +
           (item->StyleNo == Bold ? "*" : "");
    }
    return s;
  }
};

struct StyleCase {
  const char* Name;
  int FromItem, FromOffs, ToItem, ToOffs;
  const char* Runs;  // "*" marks bold items
};

TEST_F(StyleTest, BoldSplitsItemsAndJoinsNeighboursOfTheSameStyle) {
  const StyleCase cases[] = {
      {"middle", 2, 7, 2, 11, "one |two*/three |four*| |five*/six"},
      {"tail joins the next bold item", 2, 7, 2, 12, "one |two*/three |four five*/six"},
      {"head", 2, 1, 2, 6, "one |two*/three*| four |five*/six"},
      {"whole item joins both sides", 0, 1, 0, 5, "one two*/three four |five*/six"},
      {"over items", 0, 3, 4, 2, "on|e two*/three four five*/s*|ix"},
      {"backwards", 2, 11, 2, 7, "one |two*/three |four*| |five*/six"},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetSelectionBounds(c.FromItem, c.FromOffs, c.ToItem, c.ToOffs);
    const AnsiString selected = ed_->GetSelText();
    ed_->ApplyTextStyle(Bold);
    EXPECT_EQ(c.Runs, Runs());
    EXPECT_EQ(selected, ed_->GetSelText());  // the selection stays
    EXPECT_EQ(rfutStyleNo, ed_->UndoAction());
    EXPECT_EQ(Bold, ed_->CurTextStyleNo());
    const std::string styled = RFF();
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(FullLayout(), Layout());
    ed_->Redo();
    EXPECT_EQ(styled, RFF());
  }
}

TEST_F(StyleTest, WithoutASelectionOnlyTheCurrentStyleChanges) {
  FillWords();
  const std::string before = RFF();
  Data()->SetCaretAt(2, 3, false);
  ed_->ApplyTextStyle(Large);
  EXPECT_EQ(Large, ed_->CurTextStyleNo());
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(rfutNone, ed_->UndoAction());
}

TEST_F(StyleTest, TextIsConvertedBetweenAnsiAndUnicodeStyles) {
  const int unicode = style_.TextStyles()->Count();
  TFontInfo* u = style_.TextStyles()->Add();
  u->FontName = "Arial";
  u->Size = 10;
  u->Unicode = true;
  const int copy = unicode + 1;  // the Unicode copy of style 0 that a character its code page lacks takes
  struct Case {
    const char* Name;
    AnsiString Raw;  // the item's bytes
    Integer From, To, Into;
    int FromOffs, ToOffs;
    AnsiString Converted;  // the bytes of the converted part
  };
  const AnsiString umlauts = "Gr\xFC\xDF" "e", omega = RFWideStringToRawUnicode(u"\u03A9m");
  const AnsiString mixed = RFWideStringToRawUnicode(u"\u00E4\u03A9");
  const Case cases[] = {
      {"ANSI to Unicode, whole item", umlauts, 0, unicode, unicode, 1, 6, RFWideStringToRawUnicode(u"Gr\u00FC\u00DFe")},
      {"ANSI to Unicode, tail", umlauts, 0, unicode, unicode, 3, 6, RFWideStringToRawUnicode(u"\u00FC\u00DFe")},
      {"Unicode to ANSI", mixed, unicode, 0, 0, 1, 2, "\xE4"},
      {"Unicode to ANSI, a character the code page lacks", omega, unicode, 0, copy, 1, 3, omega},
      {"Unicode to ANSI, head", omega, unicode, 0, copy, 1, 2, RFWideStringToRawUnicode(u"\u03A9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    Data()->AddRawText(c.Raw, c.From, 0);
    ed_->Format();
    const std::string before = RFF();
    Data()->SetSelectionBounds(0, c.FromOffs, 0, c.ToOffs);
    ed_->ApplyTextStyle(c.To);
    int converted = -1;
    for (int i = 0; i < Data()->ItemCount(); ++i)
      if (Data()->GetItem(i)->StyleNo == c.Into) converted = i;
    ASSERT_GE(converted, 0);
    EXPECT_EQ(c.Converted, Data()->GetItem(converted)->ItemText);
    EXPECT_EQ(c.Into != 0, Data()->GetItem(converted)->IsUnicode());
    ed_->Undo();
    EXPECT_EQ(before, RFF());
  }
}

TEST_F(StyleTest, ProtectedStylesStayAndConvertedItemsLoseTagsWhenAsked) {
  style_.TextStyles()->GetItem(Large)->Protection = TRFProtectOptions{rfprStyleProtect};
  ed_->EditorOptions.Include(rfoClearTagOnStyleApp);
  Data()->AddRawTextTag("plain ", 0, TRFTag{7, {}}, 0);
  Data()->AddRawTextTag("big", Large, TRFTag{8, {}}, -1);
  Data()->AddRawTextTag(" bold", Bold, TRFTag{9, {}}, -1);
  ed_->Format();
  Data()->SetSelectionBounds(0, 1, 2, 6);
  ed_->ApplyTextStyle(Bold);
  ASSERT_EQ(3, Data()->ItemCount());
  EXPECT_EQ(Bold, Data()->GetItem(0)->StyleNo);
  EXPECT_EQ(0, Data()->GetItem(0)->Tag.Value);
  EXPECT_EQ(Large, Data()->GetItem(1)->StyleNo);
  EXPECT_EQ(8, Data()->GetItem(1)->Tag.Value);
  EXPECT_EQ(9, Data()->GetItem(2)->Tag.Value);
}

TEST_F(StyleTest, ParagraphStylesCoverWholeParagraphsAndUndoAsOneGroup) {
  struct Case {
    const char* Name;
    int FromItem, FromOffs, ToItem, ToOffs;
    const char* Paras;  // paragraph style of each item: 0, Centred or NoWrap
  };
  const Case cases[] = {
      {"caret", 0, 2, 0, 2, "NNCC0"},
      {"into the next paragraph", 1, 2, 2, 3, "NNNN0"},
      {"ending at a paragraph start", 2, 3, 4, 1, "00NNN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Data()->Clear();
    FillWords();
    const std::string before = RFF();
    Data()->SetSelectionBounds(c.FromItem, c.FromOffs, c.ToItem, c.ToOffs);
    ed_->ApplyParaStyle(NoWrap);
    std::string paras;
    for (int i = 0; i < Data()->ItemCount(); ++i) {
      const Integer p = Data()->GetItem(i)->ParaNo;
      paras += p == NoWrap ? 'N' : p == Centred ? 'C' : p == 0 ? '0' : '?';
    }
    EXPECT_EQ(c.Paras, paras);
    EXPECT_EQ(rfutPara, ed_->UndoAction());
    EXPECT_EQ(FullLayout(), Layout());
    ed_->Undo();
    EXPECT_EQ(before, RFF());
  }
}

TEST_F(StyleTest, ConversionEventsDecideEveryStyle) {
  FillWords();
  std::vector<std::string> calls;
  ed_->OnStyleConversion = [&](TCustomRichFlowEdit* sender, Integer styleNo, Integer userData, bool toText,
                               Integer& newStyleNo) {
    EXPECT_EQ(ed_, sender);
    calls.push_back(std::to_string(styleNo) + (toText ? "t" : "c"));
    if (styleNo == 0) newStyleNo = userData;
  };
  int changing = 0;
  ed_->OnChanging = [&](TCustomRichFlowEdit*, bool&) { ++changing; };
  // Without a selection: only the current style, and no change is asked for.
  Data()->SetCaretAt(4, 2, false);
  ed_->ApplyStyleConversion(Large);
  EXPECT_EQ(Large, ed_->CurTextStyleNo());
  EXPECT_EQ(0, changing);
  EXPECT_EQ(std::vector<std::string>{"0c"}, calls);
  calls.clear();
  Data()->SetSelectionBounds(0, 1, 1, 4);  // "one two": plain and bold
  ed_->ApplyStyleConversion(Large);
  EXPECT_EQ(1, changing);
  EXPECT_EQ(Large, Data()->GetItem(0)->StyleNo);
  EXPECT_EQ(Bold, Data()->GetItem(1)->StyleNo);
  // The caret followed the selection to the end of the bold "two": the current style asked first is bold.
  const std::vector<std::string> expected = {std::to_string(Bold) + "c", std::to_string(Bold) + "t", "0t"};
  EXPECT_EQ(expected, calls);

  ed_->OnParaStyleConversion = [&](TCustomRichFlowEdit*, Integer styleNo, Integer userData, bool, Integer& newNo) {
    newNo = styleNo == Centred ? userData : styleNo;
  };
  Data()->SetSelectionBounds(0, 1, 4, 2);
  ed_->ApplyParaStyleConversion(NoWrap);
  EXPECT_EQ(0, Data()->GetItem(0)->ParaNo);
  EXPECT_EQ(NoWrap, Data()->GetItem(2)->ParaNo);
  EXPECT_EQ(0, Data()->GetItem(4)->ParaNo);
  EXPECT_EQ(rfutPara, ed_->UndoAction());
}

TEST_F(StyleTest, TemplatesFindTheEqualStyleOrAddOne) {
  TRFStyleTemplate* centred = style_.StyleTemplates()->Add();
  centred->ParaStyle()->Alignment = rfaCenter;
  centred->ValidParaProperties1 = TRFParaInfoProperties{rfpiAlignment};
  TRFStyleTemplate* large = style_.StyleTemplates()->Add();
  large->TextStyle()->Size = 30;
  large->ValidTextProperties = TRFFontInfoProperties{rffiSize};
  FillWords();
  const int paraStyles = style_.ParaStyles()->Count(), textStyles = style_.TextStyles()->Count();
  Data()->SetSelectionBounds(0, 1, 0, 2);
  ed_->ApplyParaStyleTemplate(centred->Index());
  const Integer para = Data()->GetItem(0)->ParaNo;
  EXPECT_NE(0, para);
  EXPECT_EQ(rfaCenter, style_.ParaStyles()->GetItem(para)->Alignment);
  EXPECT_EQ(paraStyles, style_.ParaStyles()->Count());  // an equal style existed
  EXPECT_EQ(rfutPara, ed_->UndoAction());
  Data()->SetSelectionBounds(1, 1, 1, 4);
  ed_->ApplyTextStyleTemplate(large->Index(), false);
  const Integer added = Data()->GetItem(1)->StyleNo;
  EXPECT_GE(added, textStyles);
  EXPECT_EQ(30, style_.TextStyles()->GetItem(added)->Size);
  EXPECT_FALSE(style_.TextStyles()->GetItem(added)->Standard);
  EXPECT_EQ(rfutPara, ed_->UndoAction());
  const int count = style_.TextStyles()->Count();
  Data()->SetSelectionBounds(3, 1, 3, 5);  // the other bold word takes the same new style
  ed_->ApplyTextStyleTemplate(large->Index(), false);
  EXPECT_EQ(added, Data()->GetItem(3)->StyleNo);
  EXPECT_EQ(count, style_.TextStyles()->Count());
}

// A paragraph "a [label] [protected label] [tab] b" in a proportional style; the paragraph's own default style is
// large, so a tab with the default style resolves to it.
class LabelStyleTest : public StyleTest {
 protected:
  LabelStyleTest() {
    Serif = AddSerif({});
    SerifBold = AddSerif({fsBold});
    style_.ParaStyles()->GetItem(0)->DefStyleNo = Large;
    TRFEditRFData* d = Data();
    d->AddRawText("a ", Serif, 0);
    for (bool protect : {false, true}) {
      TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(d, "WWWWWW", Serif);
      label->ProtectTextStyleNo = protect;
      label->ParaNo = -1;
      d->AddItem("", label);
    }
    auto* tab = static_cast<TRFTabItemInfo*>(CreateRichFlowItem(rfsTab, d));
    tab->TextStyleNo = rfsDefStyle;
    tab->ParaNo = -1;
    d->AddItem("", tab);
    d->AddRawText(" b", Serif, -1);
    ed_->Format();
  }
  int AddSerif(TFontStyles styles) {
    TFontInfo* font = style_.TextStyles()->Add();
    font->FontName = "Liberation Serif";
    font->Size = 12;
    font->Style = styles;
    return style_.TextStyles()->Count() - 1;
  }
  TRFLabelItemInfo* Label(int i) const { return static_cast<TRFLabelItemInfo*>(Data()->GetItem(i)); }
  const TRFDrawLineInfo* DrawItemOf(int itemNo) const {
    return Data()->DrawItems()->GetItems(Data()->FindDrawItemOfItem(itemNo));
  }
  Integer SlotWidth(int itemNo) const { return DrawItemOf(itemNo)->Width; }
  std::pair<int, int> Caret() const { return {Data()->GetCurItemNo(), Data()->GetOffsetInCurItem()}; }
  Integer Left(int itemNo) const { return DrawItemOf(itemNo)->Left; }
  // Serif becomes the style asked for; the tab's style raises, after " b" and the label were converted.
  void RaiseAtTheTab() {
    ed_->OnStyleConversion = [this](TCustomRichFlowEdit*, Integer styleNo, Integer userData, bool toText,
                                    Integer& newNo) {
      if (toText && styleNo == Large) throw Exception("no tabs");
      if (styleNo == Serif) newNo = userData;
    };
  }
  int Serif = 0, SerifBold = 0;
};

TEST_F(LabelStyleTest, BoldWidensALabelAtOnceAndAProtectedLabelKeepsItsStyle) {
  const Integer before = SlotWidth(1), gap = Left(2) - Left(1);
  std::vector<Integer> asked;
  ed_->OnStyleConversion = [&](TCustomRichFlowEdit*, Integer styleNo, Integer userData, bool toText, Integer& newNo) {
    if (toText) asked.push_back(styleNo);
    if (styleNo == Serif) newNo = userData;
  };
  Data()->SetSelectionBounds(0, 1, 4, 3);
  ed_->ApplyStyleConversion(SerifBold);
  EXPECT_EQ(Label(1)->TextStyleNo, SerifBold);
  EXPECT_EQ(Label(2)->TextStyleNo, Serif);  // protected
  // measured again: as wide as a fresh label of the bold style, and the words after it move on
  TRFLabelItemInfo* fresh = TRFLabelItemInfo::CreateLabel(Data(), "WWWWWW", SerifBold);
  EXPECT_GT(SlotWidth(1), before);
  EXPECT_EQ(SlotWidth(1), fresh->GetImageWidth(&style_));
  delete fresh;
  EXPECT_EQ(Left(2) - Left(1), gap + SlotWidth(1) - before);
  // the tab was asked with the style it shows, never the default-style mark; the protected label not at all
  EXPECT_EQ(std::count(asked.begin(), asked.end(), rfsDefStyle), 0);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), Large), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), Serif), 3);  // "a ", " b" and the open label
  // undone: the label's old style and width
  ed_->Undo();
  EXPECT_EQ(Label(1)->TextStyleNo, Serif);
  EXPECT_EQ(SlotWidth(1), before);
}

TEST_F(LabelStyleTest, AConversionThatRaisesLeavesTheDocumentAsItWas) {
  const std::string before = RFF();
  RaiseAtTheTab();
  Data()->SetSelectionBounds(0, 1, 4, 3);
  EXPECT_THROW(ed_->ApplyStyleConversion(SerifBold), Exception);
  EXPECT_EQ(Caret(), std::pair(4, 3)) << "where it was";
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(FullLayout(), Layout());
  EXPECT_EQ(ed_->RedoAction(), rfutNone);
}

// In the application's group mode the conversion joins the open group; raising, it takes back its own
// records only: the text inserted before it stays, and undo still takes that back.
TEST_F(LabelStyleTest, AConversionThatRaisesInGroupModeKeepsWhatTheGroupHeldBefore) {
  const std::string before = RFF();
  RaiseAtTheTab();
  ed_->SetUndoGroupMode(true);
  Data()->SetCaretAt(4, 3, false);
  ed_->InsertText("xy", false);
  const std::string inserted = RFF();
  ASSERT_NE(inserted, before);
  const int groups = Data()->UndoList->Count();
  Data()->SetSelectionBounds(0, 1, 4, 2);  // the caret elsewhere than where the group began
  EXPECT_THROW(ed_->ApplyStyleConversion(SerifBold), Exception);
  EXPECT_EQ(Caret(), std::pair(4, 2)) << "where it was";
  ed_->SetUndoGroupMode(false);
  EXPECT_EQ(inserted, RFF());
  EXPECT_EQ(FullLayout(), Layout());
  EXPECT_EQ(Data()->UndoList->Count(), groups);
  ed_->Undo();
  EXPECT_EQ(before, RFF());
}

// The application's group that began with the raising conversion stays open for its later edits: Ctrl+Z
// takes back those, not the edit made before the group.
TEST_F(LabelStyleTest, AConversionThatRaisesFirstInTheApplicationsGroupLeavesTheGroupToLaterEdits) {
  RaiseAtTheTab();
  Data()->SetCaretAt(4, 3, false);
  ed_->InsertText("xy", false);
  const std::string inserted = RFF();
  const int groups = Data()->UndoList->Count();
  ASSERT_TRUE(ed_->BeginUndoGroup(rfutModifyItem));
  ed_->SetUndoGroupMode(true);
  Data()->SetSelectionBounds(0, 1, 4, 2);
  EXPECT_THROW(ed_->ApplyStyleConversion(SerifBold), Exception);
  EXPECT_EQ(Data()->UndoList->Count(), groups + 1);
  ed_->InsertText("z", false);
  ed_->SetUndoGroupMode(false);
  ASSERT_NE(inserted, RFF());
  ed_->SetFocus();
  PressKeys(ed_->Handle(), 'Z', {VK_CONTROL});
  EXPECT_EQ(inserted, RFF());
  EXPECT_EQ(Data()->UndoList->Count(), groups);
}

// Outside group mode the caret goes back to where it stood before the conversion, not to where an earlier
// style change that changed nothing opened the group the conversion took over.
TEST_F(LabelStyleTest, AConversionThatRaisesAfterAStyleChangeThatChangedNothingPutsTheCaretBack) {
  const std::string before = RFF();
  RaiseAtTheTab();
  Data()->SetSelectionBounds(0, 1, 0, 2);
  ed_->ApplyTextStyle(Serif);
  ASSERT_EQ(ed_->UndoAction(), rfutStyleNo);
  ASSERT_EQ(Data()->UndoList->LastGroup()->Count(), 0);
  Data()->SetSelectionBounds(0, 1, 4, 3);
  EXPECT_THROW(ed_->ApplyStyleConversion(SerifBold), Exception);
  EXPECT_EQ(Caret(), std::pair(4, 3)) << "where it was";
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(FullLayout(), Layout());
}

TEST_F(LabelStyleTest, ALabelWithACursorShowsIt) {
  Label(1)->Cursor = crHandPoint;
  auto moveTo = [&](int itemNo) {
    const TRFDrawLineInfo* d = DrawItemOf(itemNo);
    static_cast<TWinControl*>(ed_)->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(d->Left + 2, d->Top + 2));
    return ed_->Cursor();
  };
  EXPECT_EQ(moveTo(1), crHandPoint);
  EXPECT_NE(moveTo(2), crHandPoint);
}

}  // namespace
}  // namespace qz::test
