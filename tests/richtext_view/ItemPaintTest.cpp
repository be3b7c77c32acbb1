// Non-text items in the formatted document: their painting, minimal widths and embedded controls' places.
#include "FormatFixture.h"

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/StdCtrls.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFImageListItems.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFListStyles.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFNoteItems.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>

namespace qz {
namespace {

using namespace test;

class ItemPaint : public Painting {
 protected:
  ItemPaint() : Painting(80) {}
  TColor At(int x, int y) { return bitmap_.Canvas()->Pixels(x, y); }
  int Ink(const TRFDrawLineInfo* d) {
    int n = 0;
    for (int x = d->Left; x < d->Left + d->Width; ++x)
      for (int y = d->Top; y < d->Top + d->Height; ++y) n += At(x, y) != clWhite;
    return n;
  }
  TRFGraphicItemInfo* AddPicture(int w, int h, TColor color) {
    auto* bitmap = new TBitmap;
    bitmap->SetSize(w, h);
    bitmap->Canvas()->Brush()->SetColor(color);
    bitmap->Canvas()->FillRect(TRect{0, 0, w, h});
    TRFGraphicItemInfo* item = TRFGraphicItemInfo::CreateWithPicture(bitmap, 0);
    item->ParaNo = -1;
    doc_.AddItem("", item);
    return item;
  }
};

TEST_F(ItemPaint, PicturePixelsFillItsDrawItemInsideTheSpacing) {
  Add("ab");
  TRFGraphicItemInfo* picture = AddPicture(10, 8, clRed);
  Format();
  Paint();
  const TRFDrawLineInfo* d = Draw(1);
  ASSERT_EQ(d->Width, 12);
  EXPECT_EQ(At(d->Left + 1, d->Top + 1), clRed);
  EXPECT_EQ(At(d->Left + 10, d->Top + 8), clRed);
  EXPECT_EQ(At(d->Left, d->Top), clWhite);  // the spacing
  EXPECT_EQ(At(d->Left + 11, d->Top + 9), clWhite);

  // Stretched to its size properties; selected: the frame in the selection colour around it.
  picture->ImageWidth = 20;
  picture->ImageHeight = 16;
  style_.InactiveSelColor = clBlue;  // the control has no focus
  style_.SelectionStyle = rfssItems;
  Format();
  doc_.Select(1, 0, 1, 1);
  Paint();
  d = Draw(1);
  EXPECT_EQ(At(d->Left + 20, d->Top + 16), clRed);
  EXPECT_EQ(At(d->Left + 21, d->Top + 17), clBlue);
  EXPECT_EQ(At(d->Left, d->Top + 5), clBlue);
  EXPECT_EQ(At(d->Left + 1, d->Top + 1), clRed);
}

// A picture of the document draws its pictures as images of their size: no selection frame, no spacing.
TEST_F(ItemPaint, PicturesOfTheDocumentDrawPicturesAsImages) {
  Add("ab");
  TRFGraphicItemInfo* picture = AddPicture(10, 8, clRed);
  picture->ImageWidth = 20;
  picture->ImageHeight = 16;
  style_.InactiveSelColor = clBlue;
  style_.SelectionStyle = rfssItems;
  Format();
  doc_.Select(1, 0, 1, 1);
  const TRect all{0, 0, bitmap_.Width(), bitmap_.Height()};
  bitmap_.Canvas()->Brush()->SetColor(clWhite);
  bitmap_.Canvas()->FillRect(all);
  doc_.PaintTo(bitmap_.Canvas(), all, 0, 0, true);
  const TRFDrawLineInfo* d = Draw(1);
  for (const auto& [x, y, color] : std::vector<std::tuple<int, int, TColor>>{
           {d->Left + 1, d->Top + 1, clRed}, {d->Left + 20, d->Top + 16, clRed}, {d->Left, d->Top + 5, clWhite},
           {d->Left + 21, d->Top + 17, clWhite}, {d->Left + 21, d->Top + 5, clWhite}})
    EXPECT_EQ(At(x, y), color) << x - d->Left << " " << y - d->Top;
}

TEST_F(ItemPaint, MarkerTextAndRuleArePainted) {
  style_.ListStyles()->Add()->Levels()->Add();
  TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
  doc_.AddItem("", marker);
  marker->DisplayText = "7.";
  marker->Width = 3 * cw_;
  marker->Height = lineHeight_;
  doc_.AddTextTag("item", 0, {}, -1);
  auto* rule = new TRFBreakItemInfo;
  rule->StyleNo = rfsBreak;
  rule->LineWidth = 2;
  rule->Color = clGreen;
  doc_.AddItem("", rule);
  doc_.Width = 200;
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"<>|item", "<>"}));
  Paint();
  EXPECT_GT(Ink(Draw(0)), 5);
  const TRFDrawLineInfo* r = Draw(2);
  const TColor green = static_cast<TColor>(ColorToRGB(clGreen));
  EXPECT_EQ(At(doc_.Margin + 5, r->Top + 5), green);
  EXPECT_EQ(At(doc_.Width - doc_.Margin - 6, r->Top + 5), green);
  EXPECT_EQ(At(doc_.Margin + 3, r->Top + 5), clWhite);  // 5 pixels inside the text width
  EXPECT_EQ(At(doc_.Margin + 20, r->Top + 8), clWhite);

  // A marker without a list paints nothing.
  marker->ListNo = -1;
  Paint();
  EXPECT_EQ(Ink(Draw(0)), 0);
}

// At the screen's resolution a rule prints as it paints: as many pixels in its colour, the dashed rule in
// dashes of twice its width every three widths, a rule of width 0 not at all, an unknown style solid.
TEST_F(ItemPaint, RulesPrintAsTheyPaint) {
  struct Case {
    Byte style, width;
    int firstRun;  // ink from 5 pixels inside the left edge along the first inked row
  } cases[] = {{0, 2, 90}, {4, 2, 4}, {4, 3, 6}, {3, 1, 1}, {0, 0, 0}, {7, 2, 90}};
  TRFBreakItemInfo rule;
  rule.Color = clRed;
  const TRFScreenDeviceRes screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.style) << " " << int(c.width));
    rule.Style = c.style;
    rule.LineWidth = c.width;
    TBitmap painted, printed;
    for (TBitmap* b : {&painted, &printed}) {
      b->SetSize(100, 20);
      b->Canvas()->Brush()->SetColor(clWhite);
      b->Canvas()->FillRect(TRect{0, 0, 100, 20});
    }
    rule.PaintFullLine(0, 100, 0, 0, nullptr, &style_, 0, painted.Canvas(), 0);
    rule.Print(printed.Canvas(), 0, 0, 100, false, false, screen, nullptr, nullptr, 0, rfcmColor, &doc_);
    // the pixels in the rule's colour and the first run of them from 5 pixels in along the first such row
    auto measure = [](TBitmap& b) {
      auto red = [&](int x, int y) { return b.Canvas()->Pixels(x, y) == clRed; };
      int inked = 0, row = -1, run = 0;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
          if (red(x, y)) {
            ++inked;
            if (row < 0) row = y;
          }
      while (row >= 0 && red(5 + run, row)) ++run;
      return std::pair{inked, run};
    };
    const auto [paintedInk, paintedRun] = measure(painted);
    EXPECT_EQ(paintedRun, c.firstRun);
    EXPECT_EQ(paintedInk == 0, c.firstRun == 0);
    EXPECT_EQ(measure(printed), std::pair(paintedInk, paintedRun));
  }
}

TEST_F(ItemPaint, LabelsImagesAndControlFramesPaintInTheirBoxes) {
  TImageList list(nullptr);
  list.SetWidth(6);
  list.SetHeight(6);
  TBitmap red;
  red.SetSize(6, 6);
  red.Canvas()->Brush()->SetColor(clRed);
  red.Canvas()->FillRect(TRect{0, 0, 6, 6});
  list.Add(&red, nullptr);
  auto* bullet = new TRFBulletItemInfo;
  bullet->StyleNo = rfsBullet;
  bullet->ImageList = &list;
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "abc", 0);
  auto* control = TRFControlItemInfo::CreateWithControl(new TButton(nullptr), 0);
  control->Control->SetBounds(0, 0, 20, 10);
  for (TCustomRFItemInfo* item : std::initializer_list<TCustomRFItemInfo*>{bullet, label, control}) {
    item->ParaNo = -1;
    doc_.AddItem("", item);
  }
  doc_.GetItem(0)->ParaNo = 0;
  style_.FieldHighlightType = rffhAlways;
  style_.FieldHighlightColor = clYellow;
  style_.InactiveSelColor = clBlue;
  Format();
  doc_.Select(2, 0, 2, 1);
  Paint();
  const TRFDrawLineInfo* b = Draw(0);
  EXPECT_EQ(At(b->Left + 1, b->Top + 1), clRed);
  EXPECT_EQ(At(b->Left + 6, b->Top + 6), clRed);
  EXPECT_EQ(At(b->Left + 7, b->Top + 7), clWhite);
  const TRFDrawLineInfo* l = Draw(1);
  const TColor yellow = static_cast<TColor>(ColorToRGB(clYellow));
  int text = 0, highlight = 0;
  for (int x = l->Left; x < l->Left + label->Width; ++x)
    for (int y = l->Top; y < l->Top + label->Height; ++y) (At(x, y) == yellow ? highlight : text) += 1;
  EXPECT_GT(text, 10);
  EXPECT_GT(highlight, text);
  const TRFDrawLineInfo* c = Draw(2);  // selected: the frame around the control and its spacing
  EXPECT_EQ(At(c->Left, c->Top), clBlue);
  EXPECT_EQ(At(c->Left + 21, c->Top + 11), clBlue);
  EXPECT_EQ(At(c->Left + 5, c->Top + 5), clWhite);
}

// A sequence field stands on the baseline of the text beside it: its digit ends on the ink row of the
// text's digits.
TEST_F(ItemPaint, ASequenceFieldStandsOnTheBaselineOfItsLine) {
  Add("Bild 12");
  TRFSeqItemInfo* seq = TRFSeqItemInfo::CreateSeq(&doc_, "Bild", rfseqDecimal, 0, 0, false);
  seq->ParaNo = -1;
  doc_.AddItem("", seq);
  seq->Counter = 1;  // the test document keeps no sequence list
  seq->UpdateText();
  Format();
  Paint();
  const auto lowestInk = [&](const TRFDrawLineInfo* d) {
    int lowest = -1;
    for (int x = d->Left; x < d->Left + d->Width; ++x)
      for (int y = d->Top; y < d->Top + d->Height; ++y)
        if (At(x, y) != clWhite) lowest = std::max(lowest, y);
    return lowest;
  };
  EXPECT_GT(lowestInk(Draw(1)), 0);
  EXPECT_EQ(lowestInk(Draw(1)), lowestInk(Draw(0)));
}

// The reference in a note's text shows the note's number as it is when the text is formatted, and its
// width follows.
TEST_F(ItemPaint, ANoteReferenceTakesTheNotesCurrentNumber) {
  class NoteText : public TTestData {
   public:
    using TTestData::TTestData;
    AnsiString Number = "3";
    AnsiString GetNoteRefText() override { return Number; }
  } text(&style_);
  TRFNoteReferenceItemInfo* reference = TRFNoteReferenceItemInfo::CreateEx(&text, 0);
  text.AddItem("", reference);
  text.AddAnsiText("Fussnote", 0, {}, -1);
  for (const char* number : {"3", "12", "2"}) {
    SCOPED_TRACE(number);
    text.Number = number;
    text.Format(false, true, 0, 1, false, nullptr);
    const TRFDrawLineInfo* d = text.DrawItems()->GetItems(0);
    EXPECT_EQ(reference->LabelText, number);
    EXPECT_EQ(d->Width, cw_ * static_cast<Integer>(strlen(number)));
    EXPECT_EQ(text.DrawItems()->GetItems(1)->Left, d->Left + d->Width);
  }
}

// A tab between "a" and "b" up to a stop at 100 with dots as its leader, probed in its draw item.
TEST_F(ItemPaint, TabsPaintTheirGap) {
  TRFTabInfo* stop = Para(0)->Tabs()->Add();
  stop->SetPosition(100);
  stop->Leader = ".";
  Para(1)->BiDiMode = rfbdRightToLeft;
  const TColor sel = static_cast<TColor>(ColorToRGB(style_.SelColor));
  struct Case {
    const char* Name;
    std::function<void(TFontInfo*)> Setup;
    std::function<void(const TRFDrawLineInfo*)> Probe;
  };
  const Case cases[] = {
      {"leader dots, one dot width free at both ends", nullptr,
       [&](const TRFDrawLineInfo* d) {
         int ends = 0, middle = 0;
         for (int y = d->Top; y < d->Top + d->Height; ++y)
           for (int x = d->Left; x < d->Left + d->Width; ++x) {
             const bool ink = At(x, y) != clWhite;
             if (x < d->Left + cw_ || x >= d->Left + d->Width - cw_) ends += ink;
             else middle += ink;
           }
         EXPECT_EQ(ends, 0);
         EXPECT_GT(middle, (d->Width / cw_ - 2) / 2);
       }},
      {"background and underline run on over the tab",
       [](TFontInfo* f) {
         f->BackColor = clYellow;
         f->Style = TFontStyles{fsUnderline};
       },
       [&](const TRFDrawLineInfo* d) {
         const int mid = d->Left + d->Width / 2;
         EXPECT_EQ(At(mid, d->Top + 1), static_cast<TColor>(ColorToRGB(clYellow)));
         bool underline = false;
         for (int y = d->Top + d->Height / 2; y < d->Top + d->Height; ++y) underline |= At(mid, y) == clBlack;
         EXPECT_TRUE(underline);
       }},
      {"a selected tab in the selection colour", nullptr,
       [&](const TRFDrawLineInfo* d) {
         doc_.Select(0, 1, 2, 0);
         Paint();
         EXPECT_EQ(At(d->Left + 1, d->Top + 1), sel);
         EXPECT_EQ(At(d->Left + d->Width - 2, d->Top + d->Height - 2), sel);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    style_.TextStyles()->GetItem(0)->BackColor = clNone;
    style_.TextStyles()->GetItem(0)->Style = TFontStyles{};
    if (c.Setup) c.Setup(style_.TextStyles()->GetItem(0));
    doc_.Clear();
    Add("a");
    auto* tab = new TRFTabItemInfo;
    tab->StyleNo = rfsTab;
    tab->ParaNo = -1;
    doc_.AddItem("", tab);
    doc_.AddTextTag("b", 0, {}, -1);
    Format();
    Paint();
    ASSERT_EQ(tab->Leader, ".");
    ASSERT_GT(Draw(1)->Width, 4 * cw_);
    c.Probe(Draw(1));
  }

  // Special characters show the arrow, its head at the end the text runs to.
  stop->Leader = "";
  doc_.Options = rfoShowSpecialCharacters;
  for (int para : {0, 1}) {
    doc_.Clear();
    Add("a", para);
    auto* tab = new TRFTabItemInfo;
    tab->StyleNo = rfsTab;
    tab->ParaNo = -1;
    doc_.AddItem("", tab);
    Format();
    Paint();
    const TRFDrawLineInfo* d = Draw(1);
    const int a = std::clamp<int>(d->Width, 5, 10), c = (2 * d->Left + d->Width + a) / 2, m = d->Top + d->Height / 2;
    const int head = para == 0 ? c - 3 : c - a + 3;  // the three-pixel stroke of the head
    SCOPED_TRACE(para);
    EXPECT_NE(At(head, m - 2), clWhite);
    EXPECT_NE(At(head, m + 2), clWhite);
    EXPECT_EQ(At(para == 0 ? c - a + 3 : c - 3, m - 2), clWhite);  // the tail is a single line
  }
}

TEST_F(ItemPaint, MinimalWidthsOfNonTextItems) {
  TImageList list(nullptr);
  list.SetWidth(16);
  list.SetHeight(16);
  auto* bullet = new TRFBulletItemInfo;
  bullet->ImageList = &list;
  auto* control = TRFControlItemInfo::CreateWithControl(new TButton(nullptr), 0);
  control->Control->SetWidth(30);
  TRFLabelItemInfo* label = TRFLabelItemInfo::CreateLabel(&doc_, "abc", 0);
  label->SetMinWidth(100);
  doc_.AddItem("", bullet);
  doc_.AddItem("", control);
  doc_.AddItem("", label);
  const TRFScreenDeviceRes twice{96, 96, 192, 192};
  struct Case {
    TCustomRFItemInfo* item;
    Integer screen, device;
  } cases[] = {{bullet, 18, 36}, {control, 32, 64}, {label, 100, 200}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.item->GetMinWidth(nullptr, nullptr, &doc_), c.screen) << c.item->StyleNo;
    EXPECT_EQ(c.item->GetMinWidth(&twice, nullptr, &doc_), c.device) << c.item->StyleNo;
  }
  control->PercentWidth = 50;
  EXPECT_EQ(control->GetMinWidth(nullptr, nullptr, &doc_), 20);
  EXPECT_EQ(doc_.CalculateMinWidthFrom(0), 100);  // the label's line
}

class PlacingData : public TTestData {
 public:
  using TTestData::TTestData;
  TWinControl* Parent = nullptr;
  TWinControl* GetParentControl() override { return Parent; }
};

// A control sized in percent takes its share of the text width; printing leaves the control alone.
TEST_F(ItemPaint, AControlTakesItsPercentOfTheTextWidth) {
  struct Case {
    Integer Percent, Spacing;
    TRFDocumentFlags Flags;
    Integer ControlWidth, DrawWidth;
  };
  const Case cases[] = {
      {50, 1, 0, 298, 300},          // 600 pixels of text
      {150, 1, 0, 40, 42},           // outside 1..100: its own width
      {1, 5, 0, 0, 6},               // a share below the spacing: width 0
      {50, 1, dfPrinting | dfUseExtentEx, 40, 300},  // on paper only the draw item
  };
  for (const Case& c : cases) {
    auto* button = new TButton(nullptr);
    button->SetBounds(0, 0, 40, 12);
    TRFControlItemInfo* item = TRFControlItemInfo::CreateWithControl(button, 0);
    item->PercentWidth = c.Percent;
    item->Spacing = c.Spacing;
    doc_.Clear();
    doc_.AddItem("", item);
    doc_.Width = 600 + 2 * doc_.Margin;
    doc_.Flags = dfUseStylePPI | c.Flags;
    Format();
    SCOPED_TRACE(c.Percent);
    ASSERT_EQ(doc_.TextWidth(), 600);
    EXPECT_EQ(button->Width(), c.ControlWidth);
    EXPECT_EQ(Draw(0)->Width, c.DrawWidth);
    EXPECT_EQ(Draw(0)->Height, 12 + 2 * c.Spacing);
  }
}

TEST_F(ItemPaint, AControlIsPlacedAtItsDrawItem) {
  TPanel panel(nullptr);
  PlacingData doc(&style_);
  doc.Parent = &panel;
  doc.AddAnsiText("text", 0, {}, 0);
  auto* button = new TButton(nullptr);
  button->SetBounds(0, 0, 30, 12);
  auto* item = TRFControlItemInfo::CreateWithControl(button, 0);
  item->ParaNo = -1;
  doc.AddItem("", item);
  doc.Format(false, true, 0, 1, false, nullptr);
  const TRFDrawLineInfo* d = doc.DrawItems()->GetItems(1);
  EXPECT_EQ(button->Parent(), &panel);
  EXPECT_EQ(button->Left(), d->Left + 1);
  EXPECT_EQ(button->Top(), d->Top + 1);
  EXPECT_TRUE(button->Visible());

  // The true top stays in Tag; Top is clamped.
  doc.VOffs = -20000;
  doc.AdjustControlPlacement();
  EXPECT_EQ(button->Tag(), d->Top + 1 + 20000);
  EXPECT_EQ(button->Top(), 10000);
  EXPECT_EQ(GetControlTagTop(button), 10000);

  // Not with dfNoControlPlacement.
  doc.VOffs = 0;
  doc.Flags |= dfNoControlPlacement;
  doc.AdjustControlPlacement();
  EXPECT_EQ(button->Top(), 10000);
}

}  // namespace
}  // namespace qz
