// Painting probes: paragraph marks, paragraph backgrounds, the lines selection style, checkpoints and page breaks.
#include "FormatFixture.h"

#include "richtext/model/RFListStyles.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/view/format/RFWordPaint.h"

namespace qz {
namespace {

using namespace test;

// The probes read pixels back from bitmap_ and place them by the Left, Top, Width and Height of
// the formatted draw items, so each test formats before it calls Draw and paints before it looks.
class PaintProbes : public Painting {
 protected:
  PaintProbes() : Painting(80) {}
  // Pixels differing from white in [x0, x1) × [y0, y1).
  int Ink(int x0, int x1, int y0, int y1) {
    // Both upper bounds are exclusive, so an empty or reversed range counts 0, and neighbouring
    // strips never count a pixel twice.
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) n += bitmap_.Canvas()->Pixels(x, y) != clWhite;
    return n;
  }
  std::vector<TColor> Patch(int x0, int y0, int w, int h) {
    // Pixels are collected row by row, so two patches of the same width and height are equal only
    // when they match pixel for pixel.
    std::vector<TColor> p;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) p.push_back(bitmap_.Canvas()->Pixels(x, y));
    return p;
  }
  // Right of the draw item, over its height.
  int InkAfter(int drawIndex) {
    // The strip starts at the first column past the text and is 12 pixels wide; for an item at
    // Left 5 with Width 16 it covers x 21 to 32.
    const TRFDrawLineInfo* d = Draw(drawIndex);
    return Ink(d->Left + d->Width, d->Left + d->Width + 12, d->Top, d->Top + d->Height);
  }
};

// At the text styles' own pixels per inch a list number is drawn as large as it was measured: its ink
// reaches into the last quarter of its place and down its lower half.
TEST_F(PaintProbes, AMarkerAtCustomPPIInksWhereItWasMeasured) {
  style_.TextStyles()->CustomPPI = 192;
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->ListType = rflstDecimal;
  level->FirstIndent = level->LeftIndent = level->MarkerIndent = 0;
  level->Font()->SetName("Courier New");
  level->Font()->SetSize(10);
  // Red sets the marker's ink apart from that of the text beside it, which the scan below must not
  // count.
  level->Font()->SetColor(clRed);
  TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false);
  marker->ParaNo = 0;
  doc_.AddItem("", marker);
  marker->DisplayText = "MM";
  doc_.AddTextTag("text", 0, {}, -1);
  Format();
  Paint();
  const TRFDrawLineInfo* d = Draw(0);
  // Two characters at double size take about four cells, so a limit of three leaves room for
  // rounding but still fails at the unscaled two.
  ASSERT_GE(d->Width, 3 * cw_) << "two characters measured at twice the screen's size";
  // If no red pixel is found both stay -1, and the lower limits below then fail instead of passing
  // by accident.
  Integer right = -1, bottom = -1;
  for (int y = 0; y < bitmap_.Height(); ++y)
    for (int x = 0; x < bitmap_.Width(); ++x) {
      const COLORREF c = ColorToRGB(bitmap_.Canvas()->Pixels(x, y));
      // A range of reds is accepted because glyph edges may be blended with the background; white
      // fails on green and blue, black fails on red.
      if (GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100) {
        right = std::max<Integer>(right, x);
        bottom = std::max<Integer>(bottom, y);
      }
    }
  // With Left 5 and Width 32, the rightmost red column must lie after 29 and before 37, so both a
  // marker drawn too small and one that spills over are caught.
  EXPECT_GT(right, d->Left + d->Width * 3 / 4);
  EXPECT_LT(right, d->Left + d->Width);
  EXPECT_GT(bottom, d->Top + d->Height / 2);
  EXPECT_LT(bottom, d->Top + d->Height);
}

// Strict edges paint only the lines that begin at or below the clip top and end above its bottom.
TEST_F(PaintProbes, StrictEdgesLeaveCutLinesOut) {
  for (const char* line : {"aaaa", "bbbb", "cccc"}) Add(line);
  Format();
  const Integer h = Draw(1)->Top - Draw(0)->Top;
  // The clip runs from the middle of the first line to the middle of the third, so only the second
  // is whole. With tops at 5, 21 and 37, h is 16 and the clip covers y 13 to 45.
  const TRect clip{0, Draw(0)->Top + h / 2, 200, Draw(2)->Top + h / 2};
  auto inkOfLines = [&](bool strictBottom, bool strictTop) {
    // The bitmap is wiped before each painting, since ink left from the previous call would count
    // as a painted line.
    bitmap_.Canvas()->Brush()->SetStyle(bsSolid);
    bitmap_.Canvas()->Brush()->SetColor(clWhite);
    bitmap_.Canvas()->FillRect(TRect{0, 0, 200, 80});
    doc_.PaintTo(bitmap_.Canvas(), clip, 0, 0, false, false, strictBottom, strictTop);  // clip.top at y 0
    std::vector<bool> inked;
    for (int i = 0; i < 3; ++i) {
      // Painting moves the clip top to y 0, so the line tops move up by the same amount. The first
      // one becomes negative (5 - 13 = -8) and is cut to 0 for the count.
      const int top = Draw(i)->Top - clip.top;
      inked.push_back(Ink(0, 200, std::max(top, 0), top + Draw(i)->Height) > 0);
    }
    return inked;
  };
  EXPECT_EQ(inkOfLines(false, false), (std::vector<bool>{true, true, true}));
  // The bottom flag comes first: it drops the third line, which crosses the lower edge, and leaves
  // the first, which crosses the upper one.
  EXPECT_EQ(inkOfLines(true, false), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(inkOfLines(false, true), (std::vector<bool>{false, true, true}));
}

TEST_F(PaintProbes, ParagraphMarksAndReturnMarks) {
  Add("ab");
  doc_.AddTextTag("cd", 0, {}, 0);
  // The item starts a new line but stays in the paragraph of "ab", so "ab" ends in a return mark
  // while "cd" and "ef" each end a paragraph.
  doc_.GetItem(1)->SetLineBreakBefore(true);
  Add("ef");
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"ab", "cd", "ef"}));
  Paint();
  // This pass shows that the strips are blank without the option, so ink found there later can
  // come only from the marks.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(InkAfter(i), 0) << i;

  doc_.Options = rfoShowSpecialCharacters;
  Paint();
  for (int i = 0; i < 3; ++i) EXPECT_GT(InkAfter(i), 5) << i;
  // The return mark (Symbol) is no pilcrow; the two pilcrows are alike.
  auto mark = [&](int i) { return Patch(Draw(i)->Left + Draw(i)->Width, Draw(i)->Top, 10, Draw(i)->Height); };
  EXPECT_NE(mark(0), mark(1));
  EXPECT_EQ(mark(1), mark(2));
  // Nothing else changed: the text is where it was.
  EXPECT_GT(Ink(Draw(0)->Left, Draw(0)->Left + Draw(0)->Width, Draw(0)->Top, Draw(0)->Top + Draw(0)->Height), 20);
}

TEST_F(PaintProbes, ParagraphBackgroundFillsTheParagraphToTheRightMargin) {
  Para(1)->Background()->Color = clYellow;
  // A fixed width makes x 150 lie well past the short texts yet inside the right margin, where
  // only a paragraph background can colour it.
  doc_.Width = 200;
  Add("plain");
  Add("coloured", 1);
  Add("plain");
  Format();
  Paint();
  // The sample is taken one row below the line's top, at a column given in bitmap pixels.
  auto at = [&](int x, int drawIndex) { return bitmap_.Canvas()->Pixels(x, Draw(drawIndex)->Top + 1); };
  EXPECT_EQ(at(150, 1), static_cast<TColor>(ColorToRGB(clYellow)));
  EXPECT_EQ(at(150, 0), clWhite);
  EXPECT_EQ(at(150, 2), clWhite);
  EXPECT_EQ(at(200 - doc_.Margin + 1, 1), clWhite);  // the right margin stays
}

TEST_F(PaintProbes, LinesSelectionStyleFillsTheParagraphSpacing) {
  Para(1)->SpaceBefore = 6;
  Add("first");
  Add("second", 1);
  Format();
  // Offsets count from 1 and stand between characters, so 1 to 7 selects all six letters of
  // "second".
  doc_.Select(1, 1, 1, 7);
  // The probe sits 3 pixels above the second line, halfway into its spacing of 6, and 2 pixels
  // into the text's width.
  const int x = Draw(1)->Left + 2, gapY = Draw(1)->Top - 3;
  Paint();
  EXPECT_EQ(bitmap_.Canvas()->Pixels(x, gapY), clWhite);  // items style: only the text cell
  EXPECT_NE(bitmap_.Canvas()->Pixels(x, Draw(1)->Top + 1), clWhite);
  // Only the style changes here; the document is painted again without formatting, so the spacing
  // is filled by painting alone.
  style_.SelectionStyle = rfssLines;
  Paint();
  EXPECT_NE(bitmap_.Canvas()->Pixels(x, gapY), clWhite);
  EXPECT_EQ(bitmap_.Canvas()->Pixels(x, Draw(0)->Top + 1), clWhite);
}

TEST_F(PaintProbes, CheckpointsAndPageBreaksGoThroughTheStyleSheet) {
  std::vector<std::string> calls;
  // Both handlers write to the same list, so the final comparison checks the order of the calls as
  // well as their arguments.
  style_.OnDrawCheckpoint = [&](TRFStyle*, TCanvas*, int x, int y, int itemNo, int, bool raiseEvent, TControl*,
                                bool& doDefault) {
    calls.push_back("cp " + std::to_string(itemNo) + " " + std::to_string(x) + "," + std::to_string(y) +
                    (raiseEvent ? " raise" : ""));
    doDefault = false;
  };
  style_.OnDrawPageBreak = [&](TRFStyle*, TCanvas*, int y, int, TRFPageBreakType type, TControl*, bool& doDefault) {
    calls.push_back("break " + std::to_string(type) + " " + std::to_string(y));
    doDefault = false;
  };
  doc_.AddNamedCheckpoint("one", true, {});
  Add("first");
  Add("second");
  doc_.GetItem(1)->SetNewPageBefore(true);
  // No item follows this checkpoint, so it is reported with item number -1 and x -1, at the height
  // where the bottom margin begins.
  doc_.AddNamedCheckpoint("end", false, {});
  Format();
  Paint();
  // Without the options neither handler is called, although the document already holds checkpoints
  // and a page break.
  EXPECT_TRUE(calls.empty());
  doc_.Options = rfoShowCheckpoints | rfoShowPageBreaks;
  Paint();
  // The break set on an item arrives as type 1, one pixel above its line; only the first
  // checkpoint was added with true, so only it carries "raise".
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "cp 0 " + std::to_string(Draw(0)->Left) + "," + std::to_string(Draw(0)->Top) + " raise",
                       "break 1 " + std::to_string(Draw(1)->Top - 1),
                       "cp -1 -1," + std::to_string(doc_.DocumentHeight() - doc_.Margin)}));
}

TEST_F(PaintProbes, SoftPageBreaksAtTheirLinesButNotAtTheStart) {
  std::vector<std::string> calls;
  style_.OnDrawPageBreak = [&](TRFStyle*, TCanvas*, int y, int, TRFPageBreakType type, TControl*, bool& doDefault) {
    calls.push_back("break " + std::to_string(type) + " " + std::to_string(y));
    doDefault = false;
  };
  // Six columns make "aaaa bbbb" wrap after its space, which gives one item two lines and lets a
  // break fall inside it.
  Columns(6);
  Add("aaaa bbbb");
  Add("cccc");
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"aaaa ", "bbbb", "cccc"}));
  auto* breaks = new TRFSoftPageBreakList;
  auto add = [&](Integer itemNo, Integer offs, Integer extra) {
    auto* pb = new TRFSoftPageBreakInfo;
    pb->ItemNo = itemNo;
    pb->Offset = offs;
    pb->ExtraData = extra;
    breaks->Add(pb);
  };
  add(0, 1, -1);  // the first page: not drawn
  // "aaaa " takes offsets 1 to 5 and "bbbb" starts at 6, so 7 lies after its first letter; the
  // break still goes to the top of that line.
  add(0, 7, -1);  // in "bbbb": the top of its line
  add(1, 1, 3);   // inside an item printed in parts: the item's own position
  // The document takes the list over: the test doesn't delete it, and after Clear the document no
  // longer has one.
  doc_.SetSoftPageBreaks(breaks);
  Paint();
  EXPECT_TRUE(calls.empty());
  doc_.Options = rfoShowPageBreaks;
  Paint();
  // Soft breaks arrive as type 0. The second is drawn 3 pixels down in "cccc" and one up, from the
  // extra value 3.
  EXPECT_EQ(calls, (std::vector<std::string>{"break 0 " + std::to_string(Draw(1)->Top - 1),
                                             "break 0 " + std::to_string(Draw(2)->Top + 3 - 1)}));
  doc_.Clear();
  EXPECT_EQ(doc_.GetSoftPageBreaks(), nullptr);
}

TEST_F(PaintProbes, MisspelledWordsAreUnderlinedPieceByPiece) {
  Columns(6);
  Add("ok wrongword ok");  // "ok " | "wrongw" | "ord ok"
  Format();
  ASSERT_EQ(Lines(), (std::vector<std::string>{"ok ", "wrongw", "ord ok"}));
  auto* painters = new TRFWordPainterList;
  // The word starts at offset 4 and is 9 characters long, thus 4 to 12. The second line holds 4 to
  // 9 and the third 10 to 15, so the underline is split into six characters and three.
  painters->Add(new TRFWordMisspellPainter(4, 9));
  doc_.GetItem(0)->WordPainters.reset(painters);
  Paint();
  // Each column with red near the line's bottom is listed once, from left to right, so front and
  // back give the ends of the underline.
  auto redColumns = [&](int drawIndex) {
    const TRFDrawLineInfo* d = Draw(drawIndex);
    std::vector<int> xs;
    for (int x = 0; x < 200; ++x)
      for (int y = d->Top + d->Height - 3; y <= d->Top + d->Height; ++y)
        if (bitmap_.Canvas()->Pixels(x, y) == clRed) {
          xs.push_back(x);
          break;
        }
    return xs;
  };
  EXPECT_TRUE(redColumns(0).empty());
  const std::vector<int> first = redColumns(1), second = redColumns(2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NEAR(first.front(), Draw(1)->Left, 1);
  EXPECT_NEAR(first.back(), Draw(1)->Left + 6 * cw_, 1);
  EXPECT_NEAR(second.front(), Draw(2)->Left, 1);
  EXPECT_NEAR(second.back(), Draw(2)->Left + 3 * cw_, 1);  // "ord" only
  // A picture of the document shows no painters.
  bitmap_.Canvas()->Brush()->SetStyle(bsSolid);
  bitmap_.Canvas()->Brush()->SetColor(clWhite);
  bitmap_.Canvas()->FillRect(TRect{0, 0, 200, 80});
  // The clip starts at y 0, so the lines stay at the places where redColumns looks for them.
  doc_.PaintTo(bitmap_.Canvas(), TRect{0, 0, 200, 80}, 0, 0, true);
  EXPECT_TRUE(redColumns(1).empty());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using namespace test;

class CaretData : public TTestData {
 public:
  using TTestData::TTestData;
  // The document keeps its caret state here through the overridden getter, so the test can read
  // what MoveDragDropCaret stored.
  TRFDragDropCaretInfo Caret;
  TRFDragDropCaretInfo* GetDragDropCaretInfo() override { return &Caret; }
};

TEST_F(PaintProbes, DragDropCaretFollowsTheMouseAndDrawingTwiceRestores) {
  CaretData doc(&style_);
  doc.Width = 40 * cw_ + 2 * doc.Margin;
  doc.AddAnsiText("drop here", 0, {}, 0);
  doc.Format(false, true, 0, 1, false, nullptr);
  const TRFDrawLineInfo* d = doc.DrawItems()->GetItems(0);
  // One pixel past the fifth character snaps back to the boundary before the sixth, hence offset 6
  // and an x of exactly five cells.
  doc.MoveDragDropCaret(d->Left + 5 * cw_ + 1, d->Top + 2);
  EXPECT_EQ(doc.Caret.RFData, &doc);
  EXPECT_EQ(std::vector<int>({doc.Caret.ItemNo, doc.Caret.Offs}), std::vector<int>({0, 6}));
  EXPECT_EQ(std::vector<int>({doc.Caret.X, doc.Caret.Y, doc.Caret.Height}),
            std::vector<int>({d->Left + 5 * cw_, d->Top, d->Height}));

  TCanvas* c = bitmap_.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, 200, 80});
  // The copy is taken before the caret is drawn, as the reference for the state that the second
  // drawing must bring back.
  const std::vector<TColor> before = Patch(0, 0, 200, 40);
  doc.DrawDragDropCaret(c, false);
  EXPECT_GT(Ink(doc.Caret.X, doc.Caret.X + 3, doc.Caret.Y, doc.Caret.Y + doc.Caret.Height + 1), 4);
  EXPECT_EQ(Ink(doc.Caret.X + 4, 200, 0, 40), 0);
  // The same call both shows and removes the caret, so drawings must come in pairs at an unchanged
  // position.
  doc.DrawDragDropCaret(c, false);
  EXPECT_EQ(Patch(0, 0, 200, 40), before);
}

}  // namespace
}  // namespace qz
