// Resizing items from the editing data: which selection gets grips, a picture's and a control's resize as one
// undo group, and the reference-counted drag-and-drop caret record.
#include "EditFixture.h"

#include "platform/controls/StdCtrls.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFGraphicItems.h"
#include "tests/support/SimulatedInput.h"

namespace qz::test {
namespace {

// Builds a line of text, picture and text in the fixture's editor and resizes items in it,
// directly through the editing data and with simulated mouse drags. The selection decides whether
// an item can be resized, a resize changes the item and leaves an undo record, and undo and redo
// are judged by comparing the saved RFF and the layout. The picture is always item 1, which the
// selection cases and the mouse coordinates rely on. The last test counts references to the caret
// record and needs no items.
class ResizeTest : public EditFixture {
 protected:
  // "a", a 60 x 40 picture with spacing 3, "b".
  TRFGraphicItemInfo* FillPicture() {
    auto* bitmap = new TBitmap;
    bitmap->SetSize(60, 40);
    TRFGraphicItemInfo* picture = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
    picture->Spacing = 3;
    // Paragraph -1 continues the current line, so "a", the picture and "b" stand side by side.
    picture->ParaNo = -1;
    Data()->AddRawText("a", 0, 0);
    Data()->AddItem("", picture);
    Data()->AddRawText("b", 0, -1);
    ed_->Format();
    return picture;
  }
};

TEST_F(ResizeTest, GripsOnlyForOneWholeResizableItem) {
  FillPicture();
  // Text offsets count from 1 and a picture has only 0 (before) and 1 (after). So 0,2 to 2,1 runs
  // from behind "a" to before "b" and covers just the picture, while 0,1 to 1,1 also takes in "a"
  // and is no single item.
  struct Case {
    int from, fromOffs, to, toOffs;
    int single, resizable;
  } cases[] = {
      {1, 0, 1, 1, 1, 1},   // the picture
      {0, 2, 2, 1, 1, 1},   // from the end of "a" to the start of "b"
      {0, 1, 1, 1, -1, -1}, // one character more
      {0, 1, 0, 2, 0, -1},  // text has no grips
      {1, 1, 1, 1, -1, -1}, // nothing selected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << "," << c.fromOffs << "-" << c.to << "," << c.toOffs);
    Data()->SetSelectionBounds(c.from, c.fromOffs, c.to, c.toOffs);
    EXPECT_EQ(c.single, Data()->GetSingleSelectedItem());
    EXPECT_EQ(c.resizable, Data()->GetResizableSelectedItem());
  }
  Data()->SetSelectionBounds(1, 0, 1, 1);
  ed_->EditorOptions = TRFEditorOptions{rfoNoImageResize};
  EXPECT_EQ(-1, Data()->GetResizableSelectedItem());
  // The option is cleared first, so that read-only alone is what refuses the grips next.
  ed_->EditorOptions = TRFEditorOptions{};
  ed_->SetReadOnly(true);
  EXPECT_EQ(-1, Data()->GetResizableSelectedItem());
  ed_->ControlFlags |= dfReadOnlyDragResize;
  EXPECT_EQ(1, Data()->GetResizableSelectedItem());
}

TEST_F(ResizeTest, AResizeIsOneUndoGroupAndTellsTheEditor) {
  TRFGraphicItemInfo* picture = FillPicture();
  const std::string before = RFF();
  std::vector<int> told;
  ed_->OnItemResize = [&](TCustomRichFlowEdit*, TCustomRFFormattedData*, int itemNo, int v1, int v2) {
    told = {itemNo, v1, v2};
  };
  // The size given includes the spacing on both sides: 100 - 2 * 3 = 94 wide and 50 - 2 * 3 = 44
  // high for the picture itself.
  Data()->ResizeItem(1, 100, 50);
  EXPECT_EQ(94, picture->GetImageWidth(nullptr));
  EXPECT_EQ(44, picture->GetImageHeight(nullptr));
  EXPECT_EQ((std::vector<int>{1, -1, -1}), told);
  EXPECT_EQ(1, Data()->UndoList->Count());
  EXPECT_EQ(rfutModifyItem, ed_->UndoAction());
  EXPECT_EQ(FullLayout(), Layout());
  const std::string after = RFF();
  ed_->Undo();
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(FullLayout(), Layout());
  ed_->Redo();
  EXPECT_EQ(after, RFF());

  // A control takes its new size; undo gives the old one back.
  Data()->Clear();
  auto* control = TRFControlItemInfo::CreateWithControl(new TButton(nullptr), 0);
  control->Control->SetBounds(0, 0, 20, 10);
  Data()->AddItem("", control);
  Data()->AddRawText("t", 0, -1);
  ed_->Format();
  Data()->ResizeItem(0, 42, 22);
  EXPECT_EQ(42 - 2 * control->Spacing, control->Control->Width());
  EXPECT_EQ(22 - 2 * control->Spacing, control->Control->Height());
  ed_->Undo();
  EXPECT_EQ(20, control->Control->Width());
  EXPECT_EQ(10, control->Control->Height());
  EXPECT_EQ(FullLayout(), Layout());
  // Item 1 is the text "t", not a control, so the call must throw.
  EXPECT_THROW(Data()->ResizeControl(1, 5, 5, false), ERichFlowError);
}

TEST_F(ResizeTest, AClickedPictureGetsGripsThatResizeItWithTheMouse) {
  TRFGraphicItemInfo* picture = FillPicture();
  ed_->SetFocus();
  Application->ProcessMessages();
  // Draw items are in document coordinates; taking off the scroll offsets gives the window
  // coordinates the mouse messages need.
  const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(1);
  const TPoint corner(d->Left - Data()->GetHOffs(), d->Top - Data()->GetVOffs());
  const TPoint middle(corner.x + d->Width / 2, corner.y + d->Height / 2);
  const TPoint grip(corner.x + d->Width - 3, middle.y);  // the right side's, inside the item
  auto gripDrawn = [&] {
    ed_->Repaint();
    TBitmap screen;
    screen.SetSize(1, 1);
    // Reads back one pixel at the item's top left corner, where the first grip is painted black.
    // Without a grip that pixel lies in the spacing around the picture.
    screen.Canvas()->CopyRect(Rect(0, 0, 1, 1), ed_->Canvas(), Rect(corner.x, corner.y, corner.x + 1, corner.y + 1));
    return screen.Canvas()->Pixels(0, 0) == clBlack;
  };
  EXPECT_FALSE(gripDrawn());
  ClickAt(ed_->Handle(), middle);
  ASSERT_TRUE(Data()->Resizer) << "the click selects the picture";
  EXPECT_EQ(1, Data()->GetSingleSelectedItem());
  EXPECT_TRUE(gripDrawn());
  MouseAt(ed_->Handle(), grip, MouseAction::Move);
  EXPECT_EQ(crSizeWE, ed_->Cursor());

  // Escape ends a drag without a change; a drag 30 pixels to the right widens the picture by 30.
  const std::string before = RFF();
  MouseAt(ed_->Handle(), grip, MouseAction::Down);
  MouseAt(ed_->Handle(), TPoint(grip.x + 20, grip.y), MouseAction::Move);
  PressKeys(ed_->Handle(), VK_ESCAPE);
  // The button still comes up after Escape, and this late release must not apply the cancelled
  // drag.
  MouseAt(ed_->Handle(), TPoint(grip.x + 20, grip.y), MouseAction::Up);
  EXPECT_EQ(before, RFF());
  MouseAt(ed_->Handle(), grip, MouseAction::Down);
  MouseAt(ed_->Handle(), TPoint(grip.x + 30, grip.y), MouseAction::Move);
  MouseAt(ed_->Handle(), TPoint(grip.x + 30, grip.y), MouseAction::Up);
  // A side grip changes one dimension only: 60 + 30 = 90 wide, the height stays 40.
  EXPECT_EQ(std::pair(90, 40), std::pair(picture->GetImageWidth(nullptr), picture->GetImageHeight(nullptr)));
  EXPECT_EQ(rfutModifyItem, ed_->UndoAction());
  ed_->Undo();
  EXPECT_EQ(before, RFF());

  // A click on the text leaves the grips behind.
  const TRFDrawLineInfo* text = Data()->DrawItems()->GetItems(0);
  ClickAt(ed_->Handle(), TPoint(text->Left + 1 - Data()->GetHOffs(), text->Top + 2 - Data()->GetVOffs()));
  EXPECT_FALSE(Data()->Resizer);
  EXPECT_FALSE(gripDrawn());
}

TEST_F(ResizeTest, TheDragDropCaretRecordLivesWhileReferenced) {
  EXPECT_EQ(nullptr, Data()->GetDragDropCaretInfo());
  Data()->AddDragDropCaretInfoRef();
  TRFDragDropCaretInfo* info = Data()->GetDragDropCaretInfo();
  ASSERT_NE(nullptr, info);
  Data()->AddDragDropCaretInfoRef();
  // Two references were taken, so the first release keeps the same record and the second one drops
  // it.
  Data()->ReleaseDragDropCaretInfo();
  EXPECT_EQ(info, Data()->GetDragDropCaretInfo());
  Data()->ReleaseDragDropCaretInfo();
  EXPECT_EQ(nullptr, Data()->GetDragDropCaretInfo());
}

}  // namespace
}  // namespace qz::test
