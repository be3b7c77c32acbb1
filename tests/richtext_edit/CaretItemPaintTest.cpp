// The item at the caret, by pixels: a picture's current-item frame, a label's field highlight and a
// hyperlink shown hovered; each goes when the caret leaves.
#include "EditFixture.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFLabelItems.h"

namespace qz::test {
namespace {

class CaretItemPaint : public EditFixture {
 protected:
  TBitmap* Shot() {
    shot_.reset(new TBitmap);
    shot_->SetSize(ed_->Width(), ed_->Height());
    ed_->PaintTo(shot_->Canvas(), 0, 0);
    return shot_.get();
  }
  // The pixel at a point of a draw item (offsets from its left and top) in a fresh picture of the editor.
  TColor PixelOf(int drawIndex, Integer dx, Integer dy) {
    const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(drawIndex);
    return Shot()->Canvas()->Pixels(d->Left - Data()->GetHOffs() + dx, d->Top - Data()->GetVOffs() + dy);
  }
  // How many pixels of a draw item's box show the colour in a fresh picture of the editor.
  int CountOf(int drawIndex, TColor color) {
    const TRFDrawLineInfo* d = Data()->DrawItems()->GetItems(drawIndex);
    TBitmap* shot = Shot();
    const Integer left = d->Left - Data()->GetHOffs(), top = d->Top - Data()->GetVOffs();
    int n = 0;
    for (Integer y = top; y < top + d->Height; ++y)
      for (Integer x = left; x < left + d->Width; ++x) n += shot->Canvas()->Pixels(x, y) == color;
    return n;
  }
  int DrawItemOf(int itemNo) const { return Data()->FindDrawItemOfItem(itemNo); }
  void Focus() {
    ed_->SetFocus();
    Application->ProcessMessages();
  }
  std::unique_ptr<TBitmap> shot_;
};

TRFGraphicItemInfo* GreenSquare() {
  auto* b = new TBitmap;
  b->SetSize(20, 20);
  b->Canvas()->Brush()->SetColor(clLime);
  b->Canvas()->FillRect(Rect(0, 0, 20, 20));
  return TRFGraphicItemInfo::CreateWithPicture(b, 0);
}

// The frame lies one pixel outside the picture and goes when the caret moves to the text around it.
TEST_F(CaretItemPaint, APictureAtTheCaretIsFramedInTheCurrentItemColour) {
  style_.CurrentItemColor = clRed;
  Data()->AddRawText("ab", 0, 0);
  TRFGraphicItemInfo* picture = GreenSquare();
  Data()->AddItem("", picture);
  Data()->AddRawText("cd", 0, -1);
  ed_->Format();
  Focus();
  const int d = DrawItemOf(1);
  Data()->SetCaretAt(1, 1, false);
  EXPECT_EQ(picture, Data()->CurrentItem());
  EXPECT_EQ(clRed, PixelOf(d, -1, 10));
  EXPECT_EQ(clLime, PixelOf(d, 10, 10));
  Data()->SetCaretAt(0, 3, false);
  EXPECT_EQ(nullptr, Data()->CurrentItem());
  EXPECT_NE(clRed, PixelOf(d, -1, 10));
  Data()->SetCaretAt(1, 1, false);
  Data()->SetCaretAt(2, 2, false);
  EXPECT_NE(clRed, PixelOf(d, -1, 10));
}

// With the highlight kept for the current field, a label shows it while the caret is at it and the
// editor has the focus.
TEST_F(CaretItemPaint, ALabelAtTheCaretIsHighlightedOnlyWhileTheEditorHasTheFocus) {
  style_.FieldHighlightType = rffhCurrent;
  style_.FieldHighlightColor = clYellow;
  Data()->AddRawText("ab ", 0, 0);
  Data()->AddItem("", TRFLabelItemInfo::CreateLabel(Data(), "field", 0));
  Data()->AddRawText(" cd", 0, -1);
  ed_->Format();
  const int d = DrawItemOf(1);
  Data()->SetCaretAt(1, 1, false);
  EXPECT_EQ(0, CountOf(d, clYellow)) << "not focused";
  Focus();
  ASSERT_TRUE(ed_->Focused());
  Data()->SetCaretAt(1, 1, false);
  EXPECT_GT(CountOf(d, clYellow), 0);
  Data()->SetCaretAt(2, 3, false);
  EXPECT_EQ(0, CountOf(d, clYellow));
}

// A link with a hover background is painted hovered at the caret, not with the option that turns this off;
// the hover goes when the caret leaves the link.
TEST_F(CaretItemPaint, AHyperlinkAtTheCaretIsShownHovered) {
  TFontInfo* link = style_.TextStyles()->Add();
  link->FontName = "Courier New";
  link->Size = 10;
  link->Jump = true;
  link->HoverBackColor = clAqua;
  const Integer linkStyle = style_.TextStyles()->Count() - 1;
  for (bool option : {false, true}) {
    SCOPED_TRACE(option ? "rfoNoCaretHighlightJumps" : "default options");
    ed_->Clear();
    if (option) ed_->EditorOptions.Include(rfoNoCaretHighlightJumps);
    Data()->AddRawText("go ", 0, 0);
    Data()->AddRawText("there", linkStyle, -1);
    Data()->AddRawText(" now", 0, -1);
    ed_->Format();
    Focus();
    const int d = DrawItemOf(1);
    Data()->SetCaretAt(1, 3, false);
    EXPECT_EQ(!option, clAqua == PixelOf(d, 1, 1));
    Data()->SetCaretAt(2, 3, false);
    EXPECT_NE(clAqua, PixelOf(d, 1, 1));
    EXPECT_FALSE(Data()->State[dsJumpHovered]);
  }
}

}  // namespace
}  // namespace qz::test
