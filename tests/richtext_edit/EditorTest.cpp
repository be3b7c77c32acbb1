// The editor control and the caret: defaults, dialog codes, undo messages and read-only, the caret on an
// empty document, in surrogate pairs, on list-free lines and its height; streaming of the published properties.
#include "EditFixture.h"

#include "platform/classes/Filers.h"
#include "platform/gui/Messages.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/tables/table/RFTable.h"
#include "tests/support/FormStream.h"

namespace qz::test {
namespace {

// Each test drives the fixture's one editor and reads the result from the document behind it. Most
// fill the document with raw items, format it, place the caret and then act through control
// methods, window messages or a stream. Formatting comes before the caret because caret positions
// are taken from the formatted lines. Whole states are compared as RFF bytes, the rest through
// caret fields, saved RTF and HTML, or property texts. Offsets inside a text item count from 1, so
// 1 stands before its first character.
class EditorTest : public EditFixture {};

TEST_F(EditorTest, DefaultsAndDialogCodes) {
  EXPECT_EQ((TRFEditorOptions{rfoCtrlJumps, rfoWantTabs}), ed_->EditorOptions);
  EXPECT_EQ(-1, ed_->UndoLimit());
  EXPECT_FALSE(ed_->ReadOnly());
  EXPECT_EQ(rflspOnChange, ed_->LiveSpellingMode);
  EXPECT_TRUE(ed_->ControlFlags & dfEditorData);
  EXPECT_FALSE(ed_->ControlFlags & dfUseJumps);
  // 135 is 128+4+2+1: DLGC_WANTCHARS, DLGC_WANTALLKEYS, DLGC_WANTTAB and DLGC_WANTARROWS. With
  // returns refused below, the 4 drops out and 131 remains.
  EXPECT_EQ(135, SendMessage(ed_->Handle(), WM_GETDLGCODE, 0, 0));
  ed_->EditorOptions = TRFEditorOptions{rfoDoNotWantReturns, rfoWantTabs};
  EXPECT_EQ(131, SendMessage(ed_->Handle(), WM_GETDLGCODE, 0, 0));
}

TEST_F(EditorTest, UndoMessagesAnswerByTheListsAndReadOnlyUndoesNothing) {
  FillWords();
  EXPECT_EQ(0, SendMessage(ed_->Handle(), EM_CANUNDO, 0, 0));
  Data()->SetCaretAt(0, 1, false);
  ed_->InsertText("x");
  // These bytes serve twice: Undo on a read-only editor must leave them as they are, and EM_REDO
  // must bring them back after the real undo.
  const std::string typed = RFF();
  ed_->SetReadOnly(true);
  // EM_CANUNDO looks only at the undo list, so it still answers 1 while the editor is read-only
  // and Undo does nothing.
  EXPECT_EQ(1, SendMessage(ed_->Handle(), EM_CANUNDO, 0, 0));
  ed_->Undo();
  EXPECT_EQ(typed, RFF());
  ed_->SetReadOnly(false);
  EXPECT_EQ(1, SendMessage(ed_->Handle(), EM_UNDO, 0, 0));
  EXPECT_EQ("one ", Data()->GetItem(0)->ItemText);
  EXPECT_EQ(1, SendMessage(ed_->Handle(), EM_CANREDO, 0, 0));
  EXPECT_EQ(1, SendMessage(ed_->Handle(), EM_REDO, 0, 0));
  EXPECT_EQ(typed, RFF());
  // The single record was redone by the message before, so a second redo finds nothing and answers
  // 0.
  EXPECT_EQ(0, SendMessage(ed_->Handle(), EM_REDO, 0, 0));
}

TEST_F(EditorTest, AnEmptyDocumentGetsOneItemInTheCurrentStylesWithTheCaret) {
  // No text is added and Format is not called here. When the caret's item is asked for, the
  // document has one item carrying both styles chosen here.
  ed_->SetCurParaStyleNo(Centred);
  ed_->SetCurTextStyleNo(Bold);
  EXPECT_EQ(0, ed_->GetCurItemNo());
  ASSERT_EQ(1, Data()->ItemCount());
  EXPECT_EQ(Bold, Data()->GetItem(0)->StyleNo);
  EXPECT_EQ(Centred, Data()->GetItem(0)->ParaNo);
  EXPECT_EQ(0, Data()->CaretDrawItemNo);
  // An empty text item has a single caret position, offset 1.
  EXPECT_EQ(1, ed_->GetOffsetInCurItem());
}

TEST_F(EditorTest, ACaretWantedInsideASurrogatePairLandsBeforeIt) {
  TFontInfo* wide = style_.TextStyles()->Add();
  wide->Unicode = true;
  const int wideNo = style_.TextStyles()->Count() - 1;
  // "a", U+1F600 (two units), "b"
  const char16_t units[] = {u'a', 0xD83D, 0xDE00, u'b'};
  AnsiString raw;
  // Each unit is stored as two bytes, low byte first: 0xD83D becomes 3D D8. The four units make
  // eight bytes.
  for (char16_t u : units) {
    raw += static_cast<char>(u & 0xFF);
    raw += static_cast<char>(u >> 8);
  }
  Data()->AddRawText(raw, wideNo, 0);
  // The flag has to be set before Format, so that the eight bytes are measured as four units and
  // not as eight characters.
  Data()->GetItem(0)->ItemFlags |= rfioUnicode;
  ed_->Format();
  std::vector<int> offsets;
  Data()->SetCaretAt(0, 1, false);
  for (int i = 0; i < Data()->CharEnds->Count(); ++i) offsets.push_back(Data()->CharEnds->Get(i)->Offset);
  // The positions are 1 before "a", 2 before the pair, 4 before "b" and 5 after it. Offset 3 is
  // missing because it would split the pair.
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5}), offsets);
  Data()->SetCaretAt(0, 3, false);  // between the two units
  EXPECT_EQ(2, ed_->GetOffsetInCurItem());
  Data()->SetCaretAt(0, 4, false);
  EXPECT_EQ(4, ed_->GetOffsetInCurItem());
}

TEST_F(EditorTest, CaretPositionsRunAcrossTheLineAndTheCaretTakesTheStyleOfTheItemBeforeIt) {
  FillWords();
  Data()->SetCaretAt(1, 1, false);  // the start of "two" belongs to "one "
  EXPECT_EQ(0, ed_->CurTextStyleNo());
  // Offset 2 lies behind the "t", so the caret now belongs to "two" itself and takes its bold
  // style.
  Data()->SetCaretAt(1, 2, false);
  EXPECT_EQ(Bold, ed_->CurTextStyleNo());
  // "one two": 1 before, 4 inner positions of "one ", the shared end, 2 inner of "two", the end.
  EXPECT_EQ(8, Data()->CharEnds->Count());
  // Strictly growing X shows that the border between "one " and "two" is listed once, although it
  // is the end of one item and the start of the next.
  for (int i = 1; i < Data()->CharEnds->Count(); ++i)
    EXPECT_GT(Data()->CharEnds->Get(i)->X, Data()->CharEnds->Get(i - 1)->X);
  EXPECT_LE(Data()->CaretHeight, MaxCaretHeight);
  EXPECT_GT(Data()->CaretHeight, 0);
}

TEST_F(EditorTest, AnImpossibleCaretIndexRaisesAndLeavesTheCaretUsable) {
  FillWords();
  // The index is written straight into the field, past the end of CharEnds, which has one entry
  // for each caret position of the line. ChangeCaret has to notice this before it uses the index.
  Data()->CaretPosIndex = 99;
  try {
    Data()->ChangeCaret(false, false, false, true);
    ADD_FAILURE() << "no error";
  } catch (const ERichFlowError& e) {
    EXPECT_EQ("Invalid caret position. Please contact the developer, if you can reproduce this problem",
              std::string(e.Message()));
  }
  // Although the call raised, the caret is back at the first position of the first draw item, so
  // later calls do not meet index 99 again.
  EXPECT_EQ(0, Data()->CaretDrawItemNo);
  EXPECT_EQ(0, Data()->CaretPosIndex);
  EXPECT_EQ(0, ed_->GetCurItemNo());
}

TEST_F(EditorTest, ReadOnlyHyperlinksTabNavigationAndAssignedProperties) {
  EXPECT_EQ((TRFDragDropFormats{rfddRFF, rfddRTF, rfddText, rfddUnicodeText, rfddBitmap, rfddMetafile, rfddFiles}),
            ed_->AcceptDragDropFormats);
  EXPECT_EQ(0, ed_->CustomCaretInterval);
  FillWords();
  // Hyperlinks in the editor follow the read-only state: dfUseJumps is set while it is on and
  // cleared when it goes off.
  ed_->SetReadOnly(true);
  EXPECT_TRUE(ed_->ControlFlags & dfUseJumps);
  ed_->SetReadOnly(false);
  EXPECT_FALSE(ed_->ControlFlags & dfUseJumps);

  ed_->SetTabNavigation(rftnNone);
  try {
    ed_->SetTabNavigation(rftnCtrlTab);
    ADD_FAILURE() << "no error";
  } catch (const ERichFlowError& e) {
    EXPECT_EQ("Not supported in editor", std::string(e.Message()));
  }

  // A limit of 0 switches undo off, so no group can be opened; -1, the default, lets groups open
  // again.
  ed_->SetUndoLimit(0);
  EXPECT_FALSE(ed_->BeginUndoGroup(rfutInsert));
  ed_->SetUndoLimit(-1);
  EXPECT_TRUE(ed_->BeginUndoGroup(rfutInsert));

  int moves = 0, changes = 0;
  ed_->OnCaretMove = [&](TObject*) { ++moves; };
  ed_->OnChange = [&](TObject*) { ++changes; };
  // The options are moved away from their default, so that the default found in the other editor
  // below proves they are not copied. Of the two handlers, OnCaretMove is copied and OnChange is
  // not.
  ed_->EditorOptions = TRFEditorOptions{rfoWantTabs};
  auto* other = new TRichFlowEdit(form_.get());
  other->AssignProperties(ed_);
  EXPECT_TRUE(static_cast<bool>(other->OnCaretMove));
  EXPECT_FALSE(static_cast<bool>(other->OnChange));
  EXPECT_EQ((TRFEditorOptions{rfoCtrlJumps, rfoWantTabs}), other->EditorOptions);
}

TEST_F(EditorTest, RTFAndHTMLAreSavedWithTheHyperlinksNumberedAndTheyAreInactiveAfterwards) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Jump = true;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  Data()->AddRawText("one", linkStyle, 0);
  Data()->AddRawText(" and ", 0, -1);
  Data()->AddRawText("two", linkStyle, -1);
  // The last link lies in a table cell, behind some text there.
  RFTableStartup();
  auto* table = new TRFTableItemInfo(1, 1, Data());
  TRFTableCellData* cell = table->Cells(0, 0);
  // Clearing the cell first makes the two texts its only items, with the link as item 1.
  cell->Clear();
  cell->AddRawText("in ", 0, 0);
  cell->AddRawText("cell", linkStyle, -1);
  Data()->AddItem("", table);
  ed_->Format();
  // A link typed before them: only its paragraph is formatted again.
  Data()->SetCaretAt(0, 1, false);
  // The plain "x " keeps the link typed next apart from "one"; without it both would lie side by
  // side in the same style.
  ed_->SetCurTextStyleNo(0);
  ed_->InsertText("x ");
  Data()->SetCaretAt(0, 1, false);
  // The style is chosen after the caret is placed, because placing the caret sets the current
  // style from the text there.
  ed_->SetCurTextStyleNo(linkStyle);
  ed_->InsertText("zero");
  std::vector<Integer> ids;
  std::vector<std::pair<TCustomRFData*, AnsiString>> links;
  // The item number counts within rfData, which for a link in a table is the cell and not the main
  // document. Putting the id into the target lets the saved text show which number each link got.
  ed_->OnWriteHyperlink = [&](TCustomRichFlow*, Integer id, TCustomRFData* rfData, Integer itemNo, Integer,
                              AnsiString& target, AnsiString&) {
    ids.push_back(id);
    links.emplace_back(rfData, rfData->GetItem(itemNo)->ItemText);
    target = "t" + std::to_string(id);
  };
  // Numbers follow the order in the document, not the order of insertion: "zero", typed last, gets
  // 0 and the link in the cell gets 3.
  const std::vector<std::pair<TCustomRFData*, AnsiString>> expected = {
      {Data(), "zero"}, {Data(), "one"}, {Data(), "two"}, {cell, "cell"}};
  TStringStream rtf, html;
  EXPECT_TRUE(Data()->SaveRTFToStream(&rtf, clNone));
  EXPECT_EQ(ids, (std::vector<Integer>{0, 1, 2, 3}));
  EXPECT_EQ(links, expected);
  EXPECT_NE(rtf.DataString().find("HYPERLINK \"t3\""), std::string::npos) << rtf.DataString();
  // Both lists are emptied so that the HTML save can be checked alone; its numbers must start at 0
  // again.
  ids.clear();
  links.clear();
  EXPECT_TRUE(Data()->SaveHTMLToStream(&html, ::testing::TempDir(), "", {}, clNone, 0, 0, 0, 0));
  EXPECT_EQ(ids, (std::vector<Integer>{0, 1, 2, 3}));
  EXPECT_EQ(links, expected);
  EXPECT_NE(html.DataString().find("<a href=\"t3\">cell</a>"), std::string::npos) << html.DataString();
  EXPECT_FALSE(ed_->ControlFlags & dfUseJumps) << "inactive again";
  // With the cell's editor open, the editor's document holds the link and asks the outer control.
  table->CreateInplaceEditor(-1, 0, 0, false, false, false, false, false);
  ASSERT_NE(table->CellEditor, nullptr);
  // Only the links are cleared. The ids keep growing, so the last one is read with ids.back()
  // instead of being taken as 3.
  links.clear();
  TStringStream edited;
  EXPECT_TRUE(Data()->SaveRTFToStream(&edited, clNone));
  ASSERT_EQ(links.size(), 4U);
  EXPECT_EQ(links.back().first, table->CellEditor->EditData());
  EXPECT_EQ(links.back().second, "cell");
  EXPECT_NE(edited.DataString().find("HYPERLINK \"t" + std::to_string(ids.back()) + "\""), std::string::npos)
      << edited.DataString();
}

// Writes the editors it owns as its children.
class TEditorHolder : public TComponent {
  QZ_CLASS(TEditorHolder, TComponent)

 public:
  using TComponent::TComponent;
  // The stream writer learns about children through this call. The editors here have an owner but
  // no parent, so the holder reports each component it owns.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
};

TEST_F(EditorTest, PublishedPropertiesSurviveStreamingAndDefaultsAreNotWritten) {
  // The reader creates components from the class name in the stream, which works only for
  // registered classes.
  RegisterClasses({TRichFlowEdit::StaticClass()});
  const std::vector<const char*> props = {"AcceptDragDropFormats", "CustomCaretInterval", "EditorOptions",
                                          "UndoLimit", "TabNavigation", "LiveSpellingMode", "Cursor",
                                          "ReadOnly", "LeftMargin"};
  auto values = [&](TObject* object) { return PropertyTexts(object, props); };

  TEditorHolder written(nullptr);
  auto* plain = new TRichFlowEdit(&written);
  // The names are needed later: FindComponent looks the copies up by them, and the word "Changed"
  // marks where the untouched editor's part of the stream ends.
  plain->SetName("Plain");
  auto* changed = new TRichFlowEdit(&written);
  changed->SetName("Changed");
  changed->AcceptDragDropFormats = {rfddURL, rfddText};
  changed->CustomCaretInterval = 400;
  changed->EditorOptions = {rfoNoImageResize};
  changed->SetReadOnly(true);
  changed->SetUndoLimit(3);
  changed->LeftMargin = 9;

  TStringStream stream;
  WriteComponentToStream(&stream, &written);
  const std::string form = stream.DataString();
  // The plain editor is created first and so written first; everything before "Changed" therefore
  // belongs to it or to the holder.
  const std::string plainPart = form.substr(0, form.find("Changed"));
  // Only ReadOnly, which has no default, is written for an untouched editor.
  for (const char* name : props)
    EXPECT_EQ(FormHoldsProperty(plainPart, name), name == std::string("ReadOnly")) << name;

  // Writing left the position at the end, so the stream is rewound before it is read.
  stream.SetPosition(0);
  TEditorHolder read(nullptr);
  ReadComponentFromStream(&stream, &read);
  auto* copy = dynamic_cast<TRichFlowEdit*>(read.FindComponent("Changed"));
  auto* plainCopy = dynamic_cast<TRichFlowEdit*>(read.FindComponent("Plain"));
  ASSERT_TRUE(copy && plainCopy);
  EXPECT_EQ(values(copy), values(changed));
  EXPECT_EQ(values(plainCopy), values(plain));
  // Equal texts would also result if the setters had done nothing before writing, so two values
  // are checked against the numbers set above.
  EXPECT_TRUE(copy->ReadOnly());
  EXPECT_EQ(3, copy->UndoLimit());
}

}  // namespace
}  // namespace qz::test
