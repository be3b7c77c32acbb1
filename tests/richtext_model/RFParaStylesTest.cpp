/*
 * Checks paragraph formatting: borders and backgrounds drawn on a small bitmap and read back as
 * pixels, tab order, similarity scores, CSS text, INI storage and the search for a matching style.
 * Css and InkOnRow turn output into values that can be compared exactly. Within a test the steps
 * build on each other, so their order matters.
 */
#include "richtext/model/RFParaStyles.h"

#include "TestCanvas.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// With a null base the style is written in full; with a base only the differences are, so an equal
// base gives an empty string.
AnsiString Css(TCustomRFParaInfo& s, TCustomRFParaInfo* base, bool ignoreLeftAlignment = false, bool ignoreLeftIndents = false) {
  TStringStream st;
  s.SaveCSSToStream(&st, base, false, ignoreLeftAlignment, ignoreLeftIndents);
  return st.DataString();
}

// The x positions of the set pixels on row y.
std::vector<int> InkOnRow(TBitmap& b, int y) {
  std::vector<int> xs;
  for (int x = 0; x < b.Width(); ++x)
    if (b.Canvas()->Pixels(x, y) != clWhite) xs.push_back(x);
  return xs;
}

using test::WhiteBitmap;

TEST(RFParaProps, BorderDrawing) {
  TRFBorder none;
  none.Color = clRed;
  auto b = WhiteBitmap(40, 40);
  none.Draw(TRect{10, 10, 30, 30}, b->Canvas());
  EXPECT_TRUE(InkOnRow(*b, 20).empty());
  TRFBorder triple;
  triple.Style = rfbTriple;
  triple.Color = clBlack;
  triple.Draw(TRect{10, 10, 30, 30}, b->Canvas());
  // Row 20 crosses only the vertical sides: three one-pixel lines with one-pixel gaps, growing
  // outward from 10 and from 30. That makes the total width 3 + 2 = 5.
  EXPECT_EQ(InkOnRow(*b, 20), (std::vector<int>{6, 8, 10, 30, 32, 34}));
  EXPECT_EQ(triple.GetTotalWidth(), 5);
}

TEST(RFParaProps, BackgroundAndSimilarity) {
  TRFBackgroundRect bg;
  auto b = WhiteBitmap(10, 10);
  bg.Draw(TRect{0, 0, 5, 5}, b->Canvas(), rfcmColor);
  EXPECT_EQ(b->Canvas()->Pixels(2, 2), clWhite);
  bg.Color = clRed;
  bg.Draw(TRect{0, 0, 5, 5}, b->Canvas(), rfcmBlackAndWhite);
  EXPECT_EQ(b->Canvas()->Pixels(2, 2), clWhite);
  bg.Draw(TRect{0, 0, 5, 5}, b->Canvas(), rfcmGrayScale);
  EXPECT_EQ(b->Canvas()->Pixels(5, 5), 0x4C4C4C);  // one pixel past right and bottom
  EXPECT_EQ(b->Canvas()->Pixels(6, 6), clWhite);
  TRFBorder x, y;
  EXPECT_EQ(x.SimilarityValue(&y), 4 * 20000);
  y.Style = rfbSingle;
  EXPECT_EQ(x.SimilarityValue(&y), -4 * 20000);
}

TEST(RFParaProps, TabsStaySorted) {
  TRFTabInfos tabs(nullptr);
  tabs.Add()->SetPosition(10);
  tabs.Add()->SetPosition(20);
  TRFTabInfo* t = tabs.Add();
  t->SetPosition(30);
  t->Leader = ".";
  // Moving the first tab from 10 to 40 re-sorts the list to 20, 30, 40, so an index taken earlier
  // may now name another tab.
  tabs.GetItem(0)->SetPosition(40);
  EXPECT_EQ(tabs.GetItem(0)->Position(), 20);
  EXPECT_EQ(tabs.GetItem(2)->Position(), 40);
  EXPECT_EQ(tabs.GetItem(1)->DisplayName(), "left at 30 (......)");
  TRFTabInfos two(nullptr);
  two.Add()->SetPosition(20);
  two.Add()->SetPosition(30);
  // Positions 20 and 30 occur in both lists and earn 800 each, while 400 is taken off for each of
  // the 3 + 2 tabs. The second pair misses 50 because only one tab has a leader, so the score is
  // 250.
  EXPECT_EQ(tabs.SimilarityValue(&two), 800 * 2 - 400 * 3 - 400 * 2 + (200 + 100 + 50) + (200 + 100 + 0));
}

TEST(RFParaStyles, Css) {
  TCustomRFParaInfo p(nullptr);
  EXPECT_EQ(Css(p, nullptr), " text-align: left; text-indent: 0px; padding: 0px 0px 0px 0px; margin: 0px 0px 0px 0px;");
  p.LineSpacing = 150;
  EXPECT_EQ(Css(p, nullptr, true),
            " text-indent: 0px; line-height: 1.50; padding: 0px 0px 0px 0px; margin: 0px 0px 0px 0px;");
  TCustomRFParaInfo same(nullptr);
  same.LineSpacing = 150;
  EXPECT_EQ(Css(p, &same), "");
  p.Border()->Style = rfbSingle;
  p.Border()->Color = clNone;
  // A border with a style but no colour counts as no border.
  EXPECT_EQ(Css(p, &same), "");
  p.Border()->Color = clBlue;
  p.Border()->Width = 2;
  p.Border()->VisibleBorders()->Top = false;
  p.Border()->BorderOffsets()->SetAll(3);
  p.Background()->Color = clYellow;
  p.Background()->BorderOffsets()->Left = 5;
  p.SpaceBefore = 10;
  p.LeftIndent = 20;
  p.Options = {rfpaoNoWrap, rfpaoKeepWithNext};
  p.Alignment = rfaJustify;
  p.BiDiMode = rfbdRightToLeft;
  // The left padding is the larger of the border offset 3 and the background offset 5. Padding is
  // then taken off the margin: 10 - 3 = 7 above, 20 - 5 = 15 on the left and 0 - 3 = -3 on the
  // other sides.
  EXPECT_EQ(Css(p, nullptr),
            " text-align: justify; direction: rtl; text-indent: 0px; line-height: 1.50; white-space: nowrap;"
            " page-break-after: avoid; border-color: #0000ff; border-style: solid; border-width: 2px;"
            " border-top: none; background: #ffff00; padding: 3px 3px 3px 5px; margin: 7px -3px -3px 15px;");
  // What the base sets has to be undone explicitly, hence the none, transparent and auto values.
  // Ignoring left indents splits the margin into sides and leaves out the left one.
  EXPECT_EQ(Css(same, &p, false, true),
            " text-align: left; direction: inherit; white-space: normal; page-break-after: auto; border: none;"
            " background: transparent; padding: 0px 0px 0px 0px; margin-top: 0px; margin-right: 0px;"
            " margin-bottom: 0px;");
}

TEST(RFParaStyles, ComparisonsIniAndSearch) {
  TParaInfo a(nullptr), b(nullptr);
  b.Options = {rfpaoWidowOrphanControl};
  EXPECT_TRUE(a.IsEqual(&b, {}));
  EXPECT_FALSE(a.IsSimpleEqual(&b, false, false));
  TMemIniFile ini("/nonexistent/p.ini");
  TParaInfo full(nullptr);
  full.SpaceBefore = 4;
  full.FirstIndent = -5;
  full.LineSpacingType = rflsLineHeightExact;
  full.LineSpacing = 20;
  full.Alignment = rfaCenter;
  full.Options = {rfpaoReadOnly, rfpaoKeepLinesTogether, rfpaoWidowOrphanControl};
  full.Border()->Style = rfbDouble;
  full.Border()->VisibleBorders()->Left = false;
  full.Border()->BorderOffsets()->Bottom = 2;
  full.Background()->Color = clAqua;
  full.Tabs()->Add()->SetPosition(50);
  full.Tabs()->GetItem(0)->Leader = "-";
  full.NextParaNo = 1;
  full.DefStyleNo = 2;
  full.SaveToINI(&ini, "P", "%s");
  EXPECT_EQ(ini.ReadString("P", "TabTabPos0", ""), "50");
  EXPECT_EQ(ini.ReadString("P", "BorderVisibleLeft", ""), "No");
  EXPECT_EQ(ini.ReadString("P", "BorderOffsetsBottom", ""), "2");
  TParaInfo back(nullptr);
  back.LoadFromINI(&ini, "P", "%s");
  // This option does not come back from the INI data, so it is removed before comparing.
  full.Options.Exclude(rfpaoWidowOrphanControl);
  EXPECT_TRUE(back.IsSimpleEqual(&full, false, false));
  TParaInfos infos(TParaInfo::StaticClass(), nullptr);
  infos.Add();
  infos.Add()->Alignment = rfaCenter;
  infos.Add()->Alignment = rfaCenter;
  TParaInfo probe(nullptr);
  probe.Alignment = rfaCenter;
  probe.LeftIndent = 9;
  // Only alignment is compared, so the probe's indent of 9 does not matter. The style at the given
  // index wins if it matches; style 0 does not, so the second search gives 1.
  EXPECT_EQ(infos.FindMatchingStyle(2, &probe, {rfpiAlignment}), 2);
  EXPECT_EQ(infos.FindMatchingStyle(0, &probe, {rfpiAlignment}), 1);
  // An index past the three styles yields a conspicuous red-bordered style instead of failing.
  TParaInfo* bad = infos.GetItem(7);
  EXPECT_EQ(bad->Border()->Color, clRed);
  EXPECT_EQ(bad->Border()->Width, 2);
  EXPECT_EQ(bad->SpaceBefore, 1);
}

}  // namespace
}  // namespace qz
