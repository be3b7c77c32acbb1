// Edit buttons: the "Data" bytes, the mouse state machine, repainting, anchors, layout and the host hook.
#include "edits/IEditButtons.h"
#include "edits/IEditTools.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/gui/WinUser.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// Gives each test a 100 by 30 panel and an empty button list built on it. The anchor test relies
// on that starting width.
class EditButtonsTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    host_ = Add<TPanel>(10, 10, 100, 30);
    list_ = std::make_unique<TI_EditButtons>(host_);
  }
  // The list refers to host_, so it is released before the base class tears down its controls.
  void TearDown() override {
    list_.reset();
    EditsTest::TearDown();
  }
  // The rectangle is read as left, top, width and height, not as right and bottom: {60, 2, 16, 16}
  // ends at 76.
  TI_EditButton* Button(const TRect& bounds) {
    TI_EditButton* b = list_->Add();
    b->WindowRelative = false;
    b->SetBounds(bounds);
    return b;
  }
  TPanel* host_ = nullptr;
  std::unique_ptr<TI_EditButtons> list_;
};

TEST_F(EditButtonsTest, DataHoldsTheDocumentedBytesAndReadsBackIdentically) {
  EXPECT_FALSE(list_->HasData(nullptr));
  TI_EditButton* b = Button(TRect{-3, 4, 16, 18});  // left, top, width, height
  b->SetCaption("OK");
  b->Tag = 0x01020304;
  b->SetStyle(2);
  b->Kind = esDropDown;
  b->SetImageIndex(-1);
  b->Anchor = 9;
  b->SetVisible(false);  // the remembered width is stored
  const TBytes data = list_->SaveData();
  // Numbers are stored low byte first, and negative ones in two's complement, so a left of -3
  // becomes FD FF. Any change of order or width here breaks data that was already saved.
  const TBytes expected = {
      1, 0, 0, 0,                 // count
      30, 0, 0, 0,                // record size
      3, 0, 0, 0,                 // caption length + 1, no hint
      2, 0,                       // Layout
      4, 3, 2, 1,                 // Tag
      2, 0,                       // Style
      1, 0,                       // Kind
      4, 0,                       // Top
      0xFD, 0xFF,                 // Left
      18, 0,                      // Height
      16, 0,                      // Width
      0xFF, 0xFF, 0xFF, 0xFF,     // ImageIndex
      1, 1,                       // Enabled, ListMade
      9, 0,                       // Anchor
      1, 0,                       // DisabledLook
      0, 1,                       // WindowRelative, AutoRelease
      'O', 'K', 0};
  EXPECT_EQ(data, expected);
  // 12 bytes for count, record size and string lengths, 30 for the record and 3 for "OK" with its
  // closing zero make 45.
  EXPECT_EQ(data.size(), 45u);

  TI_EditButtons copy(host_);
  copy.LoadData(data);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->Width(), 16);
  EXPECT_EQ(copy.Items(0)->Left(), -3);
  EXPECT_EQ(copy.SaveData(), data);
  // HasData tells whether the list differs from the one given. Equal lists give false, and below
  // even a change of case in a caption gives true.
  EXPECT_FALSE(copy.HasData(list_.get()));
  copy.Items(0)->SetCaption("Ok");
  EXPECT_TRUE(copy.HasData(list_.get()));

  b->SetVisible(true);
  EXPECT_EQ(b->Width(), 16);
  // The edge is -3 + 16 = 13, so showing the button again restores its full width.
  EXPECT_EQ(b->BoundsRect().right, 13);
}

TEST_F(EditButtonsTest, DataReaderSkipsLongRecordsAndStopsAtTheEnd) {
  TI_EditButton* b = Button(TRect{1, 2, 3, 4});
  b->SetCaption("A");
  b->Hint = "tip";
  b->SetStyle(6);
  TBytes data = list_->SaveData();
  EXPECT_EQ(data[8], 2);   // caption length + 1
  EXPECT_EQ(data[10], 4);  // hint length + 1 in the high half
  // A 32-byte record: two bytes more, skipped; a style of 9 reads as 1.
  data[4] = 32;
  // The first record starts at byte 12, and its style follows two bytes of layout and four of tag,
  // at offset 6.
  data[12 + 6] = 9;
  // The extra bytes go behind the old 30-byte record and before the strings. Caption and hint read
  // correctly only if the reader skips by the stored record size.
  data.insert(data.begin() + 12 + 30, {0xEE, 0xEE});
  TI_EditButtons read(host_);
  read.LoadData(data);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Items(0)->Style(), 1);
  EXPECT_EQ(read.Items(0)->Caption(), "A");
  EXPECT_EQ(read.Items(0)->Hint, "tip");
  // A count beyond the data: the buttons that are there, then EReadError.
  data[0] = 3;
  TI_EditButtons cut(host_);
  EXPECT_THROW(cut.LoadData(data), EReadError);
  EXPECT_EQ(cut.Count(), 1);  // the second entry is missing
  // The data breaks off after one byte of the 30-byte record, and its caption length claims 65535.
  // The reader must raise EReadError.
  const TBytes shortData = {1, 0, 0, 0, 30, 0, 0, 0, 0xFF, 0xFF, 0, 0, 2};
  EXPECT_THROW(TI_EditButtons(host_).LoadData(shortData), EReadError);
}

TEST_F(EditButtonsTest, MouseStateMachineByKind) {
  TI_EditButton* b = Button(TRect{0, 0, 20, 20});
  int clicks = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  // One mouse event and what must hold after it. The click count is a running total, not the
  // clicks of that step.
  struct Step {
    int x;
    bool move, down;
    Byte state;
    int clicks;
  };
  const std::vector<Step> normal = {
      {5, true, false, 2, 0},    // hover
      {5, false, true, 1, 0},    // press
      {50, true, true, 0, 0},    // dragged out
      {50, false, false, 0, 0},  // released outside: no click
      {5, false, true, 1, 0},
      {5, false, false, 2, 1},  // released inside: a click
  };
  // y stays at 5, so x alone decides: 5 is inside the 20 pixel wide button, 50 is outside. State 1
  // is pressed, 2 is hover and 0 is neither.
  for (const auto& s : normal) {
    b->MouseEvent(s.x, 5, s.move, s.down);
    EXPECT_EQ(b->State(), s.state) << s.x;
    EXPECT_EQ(clicks, s.clicks) << s.x;
  }
  b->Kind = esDropDown;
  clicks = 0;
  // A drop-down button clicks on each press and never on release, and it stays down until the next
  // press. The counter restarts, but the button enters this table in the hover state that the last
  // one left.
  const std::vector<Step> dropDown = {
      {5, false, true, 1, 1},    // press: down, click
      {5, false, false, 1, 1},   // release keeps it down
      {50, true, false, 1, 1},   // away: stays pressed
      {5, false, true, 2, 2},    // press again: up, click
      {50, true, false, 0, 2},
  };
  for (const auto& s : dropDown) {
    b->MouseEvent(s.x, 5, s.move, s.down);
    EXPECT_EQ(b->State(), s.state) << s.x;
    EXPECT_EQ(clicks, s.clicks) << s.x;
  }
  b->SetEnabled(false);
  b->MouseEvent(5, 5, false, true);
  EXPECT_EQ(b->State(), 0);  // a disabled button is never hit
  EXPECT_EQ(clicks, 2);
}

TEST_F(EditButtonsTest, HoverRepaintsOnlyFlatStyles) {
  TI_EditButton* b = Button(TRect{0, 0, 20, 20});
  const struct {
    Byte style;
    bool ownerHot, repaints;
  } cases[] = {{0, false, false}, {2, false, true}, {2, true, false}};
  // MouseEvent returns whether the button needs repainting. Entering and leaving are both checked,
  // and leaving also resets the state for the next row. With a hot owner, even the flat style 2
  // reports no change.
  for (const auto& c : cases) {
    b->SetStyle(c.style);
    b->SetOwnerHot(c.ownerHot);
    EXPECT_EQ(b->MouseEvent(5, 5, true, false), c.repaints) << int(c.style);
    EXPECT_EQ(b->MouseEvent(50, 5, true, false), c.repaints) << int(c.style);
  }
}

TEST_F(EditButtonsTest, TheHookReanchorsAndAnswersHitTests) {
  TI_EditButton* half = Button(TRect{60, 2, 16, 16});
  half->Anchor = 9;
  TI_EditButton* right = Button(TRect{80, 2, 16, 16});
  right->Anchor = 1;
  list_->Hook();
  // The panel grows by 10. Anchor 9 follows by half, from 60 to 65, and anchor 1 by the whole,
  // from 80 to 90.
  host_->SetBounds(10, 10, 110, 30);
  EXPECT_EQ(half->Left(), 65);
  EXPECT_EQ(right->Left(), 90);

  const TPoint over = host_->ClientToScreen(TPoint{95, 5});
  // The messages below carry no coordinates, so the hook can find the button only by the real
  // cursor position. The point at 95 lies within the moved right button, which spans 90 to 106.
  SetCursorPos(over.x, over.y);
  EXPECT_EQ(host_->Perform(WM_NCHITTEST, 0, 0), HTCLIENT);
  int clicks = 0;
  right->OnClick = [&](TObject*) { ++clicks; };
  host_->Perform(WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(list_->MouseDown);
  EXPECT_EQ(right->State(), 1);
  host_->Perform(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(list_->Current, right);
  list_->Unhook();
  host_->SetBounds(10, 10, 130, 30);
  EXPECT_EQ(right->Left(), 90);  // unhooked: no longer follows
}

TEST_F(EditButtonsTest, ListFindsByNameAndAccelerator) {
  Button(TRect{0, 0, 10, 10})->SetCaption("&Ok");
  TI_EditButton* cancel = Button(TRect{20, 0, 10, 10});
  cancel->SetCaption("&Cancel");
  // Default names count from zero, so the second button is Button1. The lookup below ignores case.
  EXPECT_EQ(cancel->Name, "Button1");
  EXPECT_EQ(list_->FindByName("BUTTON1"), cancel);
  EXPECT_EQ(list_->FindByName("Button7"), nullptr);
  EXPECT_EQ(list_->FindAccelerator('c'), cancel);
  cancel->SetEnabled(false);
  // A disabled button keeps its accelerator mark but is no longer found by it.
  EXPECT_EQ(list_->FindAccelerator('c'), nullptr);
  // The union runs from 0 to 30 and thus still includes the disabled button.
  const TRect u = list_->BoundsUnion();
  EXPECT_EQ(u.left, 0);
  EXPECT_EQ(u.right, 30);
}

TEST_F(EditButtonsTest, GlyphAndCaptionLayout) {
  TI_EditButton* b = Button(TRect{0, 0, 60, 20});
  TBitmap glyph;
  glyph.SetSize(10, 8);
  b->SetGlyph(&glyph);
  b->SetCaption("Wg");
  // Measured at run time because the caption's size depends on the font. The expected positions
  // are computed from it.
  const int cw = b->CaptionWidth(), ch = b->CaptionHeight();
  ASSERT_GT(cw, 0);
  // The margin and the gap are 3 pixels each. Layout 0 puts the glyph left and 1 right, centred
  // vertically at (20 - 8) / 2 = 6. Layout 2 centres glyph and caption as one group: a caption 20
  // wide gives 21 / 2 + 3 = 13. Layouts 3 and 4 stack them, with the glyph above or below the
  // caption.
  const struct {
    Byte layout;
    int glyphX, glyphY;
  } cases[] = {
      {0, 3, 6},
      {1, 60 - 10 - 3, 6},
      {2, (60 - 10 - cw - 3 - 6) / 2 + 3, 6},
      {3, (60 - 10 - 6) / 2 + 3, (20 - 8 - ch - 3 - 6) / 2 + 3},
      {4, (60 - 10 - 6) / 2 + 3, (20 - 8 - ch - 3 - 6) / 2 + 3 + 3 + ch},
  };
  for (const auto& c : cases) {
    b->SetLayout(c.layout);
    TRect g, cap;
    b->LayoutRects(g, cap);
    EXPECT_EQ(g.left, c.glyphX) << int(c.layout);
    EXPECT_EQ(g.top, c.glyphY) << int(c.layout);
  }
  b->SetLayout(0);
  TRect g, cap;
  b->LayoutRects(g, cap);
  EXPECT_EQ(cap.left, g.right + 3);  // the gap, moved by one and grown by one
  EXPECT_EQ(RectWidth(cap), cw + 2);
}

TEST_F(EditButtonsTest, FacesAndFramesByStyle) {
  TBitmap surface;
  // A 24-bit surface keeps the colours exact, so they can be compared with RGB values whatever the
  // screen's depth.
  surface.SetPixelFormat(pf24bit);
  surface.SetSize(20, 20);
  TI_EditButton* b = Button(TRect{0, 0, 20, 20});
  b->SetGlyph(nullptr);
  b->Color = clRed;
  auto px = [&](int x, int y) { return GetPixel(surface.Canvas()->Handle(), x, y); };
  b->SetStyle(5);  // no frame: the face fills all
  b->Draw(surface.Canvas(), TRect{0, 0, 20, 20});
  EXPECT_EQ(px(0, 0), RGB(255, 0, 0));
  b->SetStyle(0);  // raised: light top-left, dark bottom-right
  b->Draw(surface.Canvas(), TRect{0, 0, 20, 20});
  EXPECT_NE(px(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(px(10, 10), RGB(255, 0, 0));
  b->GradientBackground = true;  // white to silver, top down
  b->SetStyle(5);
  b->Draw(surface.Canvas(), TRect{0, 0, 20, 20});
  EXPECT_EQ(px(10, 0), RGB(255, 255, 255));
  // Silver has a red part of 192, while the red face of the earlier draws has 255. A value under
  // 200 thus shows that the gradient reached the bottom row.
  EXPECT_LT(GetRValue(px(10, 19)), 200);
}

}  // namespace
}  // namespace qz::edittest
