// Layout and hit tests on a canvas with fixed metrics: 6 pixels a character (7 bold), lines 13 high.
#include "htmlmarkup/HTMLMarkup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Lays out short markup strings on a recording canvas and compares the outcome with positions
// worked out by hand from its fixed character sizes. A test fills a TMarkupParams through Box,
// passes it to Render, then reads two places: the parameters that RenderMarkup wrote back, such as
// extents and hit data, and the texts, fills, lines and controls the canvas noted. Text begins one
// pixel right of the bounds, so a first word stands at left 1 and a box 100 wide leaves 99 for
// text. The last test feeds very long and broken input instead.
TMarkupParams Box(int width, int height = 200) {
  TMarkupParams p;
  p.Bounds = {0, 0, width, height};
  return p;
}

struct Rendered {
  TRecordingCanvas canvas;
  TMarkupParams p;
  bool hit = false;
};

// The parameters come in by value and the results land in the copy inside the returned struct, so
// a test can change one field of its own p and render again without leftovers of the previous
// call.
Rendered Render(const AnsiString& markup, TMarkupParams p) {
  Rendered r{{}, p};
  r.hit = RenderMarkup(r.canvas, markup, r.p);
  return r;
}

TEST(MarkupLayout, WrapsAfterBlanksOnly) {
  // Seven characters need 7 * 6 = 42 pixels and the box has 40, so the text breaks after the
  // blank.
  Rendered r = Render("aaa bbb", Box(40));
  EXPECT_EQ(r.p.ExtentX, 18);  // the first line's trailing blank does not count
  EXPECT_EQ(r.p.ExtentY, 26);
  EXPECT_EQ(r.canvas.Find("bbb")->Rect.top, 13);
  EXPECT_EQ(r.canvas.Find("aaa ")->Rect.left, 1);

  r = Render("<B>aaa</B>bbb", Box(40));  // no blank between the words: one line although it overflows
  EXPECT_EQ(r.p.ExtentY, 13);
  EXPECT_EQ(r.p.ExtentX, 39);

  r = Render("aaaaaaaaaa", Box(40));  // a word wider than the line stays on it
  EXPECT_EQ(r.p.ExtentY, 13);
  EXPECT_EQ(r.p.ExtentX, 60);

  r = Render("", Box(40));
  EXPECT_EQ(r.p.ExtentX, 0);
  EXPECT_EQ(r.p.ExtentY, 13);
}

TEST(MarkupLayout, WithoutWrappingAnOverflowingRunEndsTheText) {
  TMarkupParams p = Box(60);
  p.WrapWords = false;
  // The plain run takes 5 * 6 = 30 pixels and the bold one 6 * 7 = 42, together 72 in a box of 60.
  // The bold run gets the ellipsis flag, and what follows it is dropped, even the line after the
  // BR.
  Rendered r = Render("aaaa <B>bbbbbb</B><BR>ddd", p);
  EXPECT_EQ(r.canvas.Shown(), "aaaa bbbbbb");
  EXPECT_NE(r.canvas.Find("bbbbbb")->Flags & DT_END_ELLIPSIS, 0u);
  EXPECT_EQ(r.p.ExtentY, 13);
  // The compact profile cuts paths in the middle.
  p.Profile = TMarkupProfile::Compact;
  r = Render("C:\\Daten\\Kunden\\Rechnung.txt", p);
  EXPECT_NE(r.canvas.texts.at(0).Flags & DT_PATH_ELLIPSIS, 0u);
}

TEST(MarkupLayout, LineHeights) {
  // A quarter of 13 is 3 in whole pixels, so the first line is 16 high and the second ends at 16 +
  // 13 = 29.
  Rendered r = Render("x<SUB>y</SUB><BR>z", Box(200));
  EXPECT_EQ(r.canvas.Find("x")->Rect.bottom, 13);
  EXPECT_EQ(r.canvas.Find("y")->Rect.bottom, 16);  // lowered by a quarter of its height
  EXPECT_EQ(r.canvas.Find("z")->Rect.top, 16);     // the subscript line is 3 pixels taller
  EXPECT_EQ(r.p.ExtentY, 29);

  // The tag is never closed; had it carried over, the second line would be 16 high as well.
  r = Render("<SUP>y<BR>z", Box(200));  // superscript ends with the line
  EXPECT_EQ(r.p.ExtentY, 16 + 13);

  r = Render("<FONT size=\"5\"><Z>X</Z></FONT>ab", Box(200));  // hidden text: height, no width
  EXPECT_EQ(r.canvas.Shown(), "ab");
  EXPECT_EQ(r.p.ExtentX, 12);
  EXPECT_EQ(r.p.ExtentY, 21);
  EXPECT_EQ(r.canvas.Find("ab")->Rect.bottom, 21);
}

TEST(MarkupLayout, DrawingDropsLinesThatDoNotFitMeasuringDoesNot) {
  // Two lines end at 26; a third would end at 39, beyond the height of 30. Measuring reports the
  // 39, so a caller can learn how much height the text needs.
  Rendered r = Render("a<BR>b<BR>c", Box(100, 30));
  EXPECT_EQ(r.canvas.Shown(), "ab");
  EXPECT_EQ(r.p.ExtentY, 26);
  TMarkupParams measure = Box(100, 30);
  measure.MeasureOnly = true;
  r = Render("a<BR>b<BR>c", measure);
  EXPECT_TRUE(r.canvas.texts.empty());
  EXPECT_EQ(r.p.ExtentY, 39);
}

TEST(MarkupLayout, AlignmentOutlivesTheClosingParagraph) {
  Rendered r = Render("<P align=\"right\">aa</P>bb<BR><P align=\"center\">cc", Box(100));
  // The right edge less two characters: 100 - 12 = 88. The text after the closing tag keeps this
  // alignment until another paragraph sets a new one.
  EXPECT_EQ(r.canvas.Find("aa")->Rect.left, 88);
  EXPECT_EQ(r.canvas.Find("bb")->Rect.left, 88);
  EXPECT_EQ(r.canvas.Find("cc")->Rect.left, 1 + (99 - 12) / 2);
}

TEST(MarkupLayout, ListsRulesTabStopsAndParagraphBackgrounds) {
  Rendered r = Render("<UL><LI>a<LI>b</UL><UL><UL><LI>c", Box(200));
  ASSERT_GE(r.canvas.texts.size(), 5u);
  EXPECT_EQ(r.canvas.texts[0].Text, "\xB7");  // level 1: the bullet at the position, text 12 right
  EXPECT_EQ(r.canvas.texts[0].Font.Name, "Symbol");
  EXPECT_EQ(r.canvas.Find("a")->Rect.left, 1 + 12);
  EXPECT_EQ(r.canvas.Find("b")->Rect.top, r.canvas.Find("a")->Rect.top + 13);  // two items, two lines
  EXPECT_EQ(r.canvas.Find("o")->Font.Name, "Symbol");                          // level 2
  EXPECT_EQ(r.canvas.Find("c")->Rect.left, 1 + 24);

  r = Render("a<HR>b<IND x=\"50\">c<IND x=\"-5\">d", Box(200));
  ASSERT_EQ(r.canvas.lines.size(), 1u);
  EXPECT_EQ(r.canvas.lines[0].front().y, 14);
  // The tab stop counts from the left edge of the bounds, without the extra pixel. c ends at 50 +
  // 6 = 56 and d begins there, so a negative stop moves nothing back.
  EXPECT_EQ(r.canvas.Find("c")->Rect.left, 50);
  EXPECT_EQ(r.canvas.Find("d")->Rect.left, 56);

  r = Render("<P BGCOLOR=\"clYellow\">a<BR>b</P>c", Box(200));
  ASSERT_GE(r.canvas.fills.size(), 2u);
  // The band spans the full 200 pixels of the box, not the width of the text.
  EXPECT_EQ(r.canvas.fills[0].first.right, 200);
  EXPECT_EQ(r.canvas.fills[1].first.top, 13);  // the second line of the paragraph gets the band too
  EXPECT_EQ(r.canvas.Find("c")->Background, clNone);
}

TEST(MarkupHitTest, AnchorsPicturesAndControls) {
  TMarkupParams p = Box(200);
  p.HitTestOnly = true;
  // The text before the link covers 1 to 19 and the link 24 pixels more, up to 43, so x = 20 lies
  // just inside the anchor.
  p.PointX = 20;
  p.PointY = 5;
  Rendered r = Render("go <A href=\"x1\">link</A> on", p);
  EXPECT_TRUE(r.hit);
  EXPECT_TRUE(r.canvas.texts.empty());
  EXPECT_EQ(r.p.AnchorUnderPoint, "x1");
  EXPECT_EQ(r.p.AnchorNumberUnderPoint, 1);
  EXPECT_EQ(r.p.HoverBounds.left, 19);
  EXPECT_EQ(r.p.HoverBounds.right, 43);
  EXPECT_EQ(r.p.HoverBounds.bottom, 13);
  p.PointX = 10;  // left of the anchor, same line
  EXPECT_FALSE(Render("go <A href=\"x1\">link</A>", p).hit);

  TBitmap image;
  image.SetSize(16, 16);
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  images.Add(&image, nullptr);
  p.Images = &images;
  p.PointX = 5;
  r = Render("<A href=\"pic\"><IMG src=\"idx:0\"></A><IMG src=\"idx:7\">", p);
  EXPECT_TRUE(r.hit);
  EXPECT_EQ(r.p.AnchorUnderPoint, "pic");
  EXPECT_EQ(r.p.ExtentX, 16);  // a missing index takes no room
  EXPECT_EQ(r.p.ExtentY, 16);

  p.Images = nullptr;
  // The fixed word "ctrl" stands where an anchor's address would, while ID, value and type come
  // back in fields of their own. The point at x = 5 lies between the control's edges 1 and 17.
  r = Render("<CONTROL TYPE=\"CHECK\" ID=\"c1\" VALUE=\"true\" WIDTH=\"16\">", p);
  EXPECT_TRUE(r.hit);
  EXPECT_EQ(r.p.AnchorUnderPoint, "ctrl");
  EXPECT_EQ(r.p.ControlID, "c1");
  EXPECT_EQ(r.p.ControlValue, "true");
  EXPECT_EQ(r.p.ControlType, "CHECK");
  EXPECT_EQ(r.p.ControlBounds.right, 1 + 16);
  EXPECT_FALSE(Render("<CONTROL TYPE=\"CHECK\" ID=\"c1\" VALUE=\"true\">", p).hit);  // no WIDTH: nothing
  EXPECT_EQ(Render("<CONTROL TYPE=\"EDIT\" WIDTH=\"abc\">x", p).p.ExtentX, 6);     // no number: width 0
  p.Profile = TMarkupProfile::Label;
  EXPECT_FALSE(Render("<CONTROL TYPE=\"CHECK\" ID=\"c1\" WIDTH=\"16\">", p).hit);
}

TEST(MarkupDrawing, ControlsAnchorsAndHover) {
  Rendered r = Render("<CONTROL TYPE=\"CHECK\" ID=\"c\" VALUE=\"TRUE\" WIDTH=\"16\"><CONTROL TYPE=\"EDIT\" "
                      "ID=\"e\" VALUE=\"v\" WIDTH=\"40\">",
                      Box(200));
  ASSERT_EQ(r.canvas.controls.size(), 2u);
  EXPECT_EQ(r.canvas.controls[0].second, UINT(DFCS_BUTTONCHECK | DFCS_FLAT | DFCS_CHECKED));
  EXPECT_EQ(r.canvas.controls[1].first.left, 1 + 16);
  EXPECT_EQ(r.canvas.Find("v")->Rect.left, 1 + 16 + 2);

  TMarkupParams p = Box(200);
  // With HoverOnly just the hovered anchor is underlined. Anchors count from 1, so number 2 is the
  // second one.
  p.HoverOnly = true;
  p.HoverAnchorNumber = 2;
  p.HoverColor = clYellow;
  r = Render("<A href=\"1\">a</A> <A href=\"2\">b</A>", p);
  EXPECT_FALSE(r.canvas.Find("a")->Font.Style.Contains(fsUnderline));
  EXPECT_EQ(r.canvas.Find("a")->Font.Color, clBlue);
  EXPECT_TRUE(r.canvas.Find("b")->Font.Style.Contains(fsUnderline));
  EXPECT_EQ(r.canvas.Find("b")->Background, clYellow);
}


TEST(MarkupBadInput, LongTextsAndBrokenTags) {
  // One piece is 22 bytes and shows 7 plain and 4 bold characters, 70 pixels, so eight pieces fill
  // a line of the box below. Some 450,000 pieces make far more than the 10,000 pixels of height
  // expected.
  AnsiString big;
  while (big.size() < 10'000'000) big += "Wort <B>fett</B>&amp; ";
  TMarkupParams p = Box(574);
  p.MeasureOnly = true;
  Rendered r = Render(big, p);  // linear: a quadratic pass would not end within the test's time
  EXPECT_GT(r.p.ExtentY, 10'000);
  // No result is compared here: each text just has to return from both passes without an
  // exception, a crash or an endless loop.
  const char* broken[] = {"<", "a<", "<B", "<FONT SIZE=\"99999\">x", "<IND x=\"-40\">x", "<P INDENT=\"", "</",
                          "<A href=\"x>y", "&amp", "<CONTROL WIDTH=\"99999999999\">"};
  for (const char* text : broken) {
    for (bool measure : {false, true}) {
      TMarkupParams q = Box(100, 50);
      q.MeasureOnly = measure;
      Render(text, q);
    }
  }
}

}  // namespace
}  // namespace qz
