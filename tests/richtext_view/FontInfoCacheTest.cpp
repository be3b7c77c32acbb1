// The font cache of a formatting pass: both kinds lay a document of several styles out alike,
// sub/superscript and shifted text stand at their offsets from the baseline (also when painted), and the
// viewer's document keeps a cache for its pass only.
#include "FormatFixture.h"

#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFTextRoutines.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <tuple>

namespace qz::test {
namespace {

using TPiece = std::tuple<int, int, int, int, int, int, int, int, int, int>;

class FontCache : public Painting {
 protected:
  FontCache() : Painting(80) {}
  TFontInfo* TextStyle(int n, const char* name, Integer size) {
    while (style_.TextStyles()->Count() <= n) style_.TextStyles()->Add();
    TFontInfo* f = style_.TextStyles()->GetItem(n);
    f->FontName = name;
    f->Size = size;
    return f;
  }
  std::vector<TPiece> Layout() {
    std::vector<TPiece> pieces;
    for (int i = 0; i < doc_.DrawItems()->Count(); ++i) {
      const TRFDrawLineInfo* d = Draw(i);
      pieces.emplace_back(d->Left, d->Top, d->Width, d->Height, d->SpaceBefore, d->ItemNo, d->Offs, d->Length,
                          d->ExtraSpaceAbove, d->ExtraSpaceBelow);
    }
    return pieces;
  }
  // Formats with the cache kind the options choose, and checks that kind.
  void FormatWith(bool fast) {
    doc_.Options = fast ? rfoFastFormatting : 0;
    TOwned<TRFFontInfoCache> cache(doc_.CreateFontInfoCache(doc_.GetFormatCanvas(), &doc_));
    EXPECT_EQ(dynamic_cast<TRFFontInfoCacheFast*>(cache.get()) != nullptr, fast);
    Format();
  }
};

TEST_F(FontCache, BothKindsLayOutADocumentOfSeveralStylesAlike) {
  TextStyle(1, "Arial", 14)->Style.Include(fsBold);
  TextStyle(2, "Times New Roman", 12)->SubSuperScriptType = rfsssSuperScript;
  TextStyle(3, "Arial", 12)->SubSuperScriptType = rfsssSubscript;
  TextStyle(4, "Courier New", 10)->VShift = 40;
  TextStyle(5, "Arial", 11)->CharSpacing = 2;
  Para(1)->Alignment = rfaJustify;
  Para(2)->Alignment = rfaCenter;
  Para(2)->LineSpacing = 150;
  doc_.Width = 260;
  doc_.Flags = dfUseStylePPI | dfTrimSpaces;
  doc_.AddTextTag("Plain text in Courier then ", 0, {}, 0);
  doc_.AddTextTag("bold Arial words", 1, {}, -1);
  doc_.AddTextTag(" with a superscript", 2, {}, -1);
  doc_.AddTextTag(" and a subscript", 3, {}, -1);
  doc_.AddTextTag("justified words of several styles that wrap over more than one line", 5, {}, 1);
  doc_.AddTextTag(" raised", 4, {}, -1);
  doc_.AddTextTag(" back to bold", 1, {}, -1);
  auto* tab = new TRFTabItemInfo;
  tab->StyleNo = rfsTab;
  tab->ParaNo = -1;
  doc_.AddItem("", tab);
  doc_.AddTextTag("after the tab in the style of before", 1, {}, -1);
  doc_.AddTextTag("centred, one and a half lines apart, in Times and ", 2, {}, 2);
  doc_.AddTextTag("Courier", 0, {}, -1);
  doc_.AddTextTag("", 3, {}, 0);

  FormatWith(false);
  const std::vector<TPiece> lowResource = Layout();
  const Integer height = doc_.DocumentHeight();
  FormatWith(true);
  EXPECT_EQ(Layout(), lowResource);
  EXPECT_EQ(doc_.DocumentHeight(), height);
  EXPECT_GT(lowResource.size(), 12u);
}

// Expected tops from the font's own metrics: a sub/superscript style's reduced font stands its offset
// above (below) the line's baseline, a shifted style its percent of the text height.
TEST_F(FontCache, SubSuperscriptAndShiftedTextStandAtTheirOffsets) {
  TextStyle(0, "Arial", 20);
  TextStyle(1, "Arial", 20)->SubSuperScriptType = rfsssSuperScript;
  TextStyle(2, "Arial", 20)->SubSuperScriptType = rfsssSubscript;
  TextStyle(3, "Arial", 20)->VShift = 50;
  doc_.AddTextTag("xx", 0, {}, 0);
  doc_.AddTextTag("xx", 1, {}, -1);
  doc_.AddTextTag("xx", 2, {}, -1);
  doc_.AddTextTag("xx", 3, {}, -1);

  TBitmap b;
  b.SetSize(10, 10);
  TCanvas* c = b.Canvas();
  TEXTMETRIC full{}, small{};
  style_.ApplyStyle(c, 0, rfbdUnspecified, true, 0, false);
  GetTextMetrics(c->Handle(), &full);
  const auto otm = RFGetOutlineTextMetrics(c);
  ASSERT_TRUE(otm);
  const Integer superOffset = full.tmAscent - otm->otmptSuperscriptOffset.y;
  const Integer subOffset = -otm->otmptSubscriptOffset.y;
  c->Font()->SetHeight(-otm->otmptSuperscriptSize.y);
  GetTextMetrics(c->Handle(), &small);
  // Arial of 20 points at 96 pixels per inch.
  EXPECT_EQ(full.tmAscent, 24);
  EXPECT_EQ(superOffset, 11);
  EXPECT_EQ(subOffset, -4);
  EXPECT_EQ(otm->otmptSubscriptSize.y, otm->otmptSuperscriptSize.y);

  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "low resource");
    FormatWith(fast);
    ASSERT_EQ(doc_.DrawItems()->Count(), 4);
    const Integer baseline = Draw(0)->Top + full.tmAscent;
    EXPECT_EQ(Draw(1)->Top + small.tmAscent + superOffset, baseline);
    EXPECT_EQ(Draw(1)->Height, small.tmHeight);
    EXPECT_EQ(Draw(2)->Top + small.tmAscent + subOffset, baseline);
    EXPECT_EQ(Draw(3)->Top + full.tmAscent + MulDiv(full.tmHeight, 50, 100), baseline);
    EXPECT_EQ(Draw(0)->Top, doc_.Margin + MulDiv(full.tmHeight, 50, 100));  // the line rose for the shifted text
  }

  // Painted: the ink of each piece ends at its own baseline.
  Paint();
  auto inkBottom = [&](int piece) {
    int bottom = -1;
    for (int x = Draw(piece)->Left; x < Draw(piece)->Left + Draw(piece)->Width; ++x) {
      const std::vector<TColor> column = Column(x);
      for (int y = 0; y < static_cast<int>(column.size()); ++y)
        if (GetRValue(column[y]) + GetGValue(column[y]) + GetBValue(column[y]) < 3 * 128) bottom = std::max(bottom, y);
    }
    return bottom;
  };
  const int base = inkBottom(0);
  EXPECT_NEAR(inkBottom(1), base - superOffset, 1);
  EXPECT_NEAR(inkBottom(2), base - subOffset, 1);
  EXPECT_NEAR(inkBottom(3), base - MulDiv(full.tmHeight, 50, 100), 1);
}

// The viewer's document makes the cache when its pass begins and frees it at the end; asked between
// passes it makes one for the requester, which frees it.
TEST(FontCacheOfTheViewer, LivesForOnePassOfTheRootDocument) {
  InitGui();
  RFRegisterItemClasses();
  TRFStyle style(nullptr);
  TOwned<TForm> form(TForm::CreateNew(nullptr));
  auto* rf = new TCustomRichFlow(form.get());
  rf->SetParent(form.get());
  rf->SetBounds(0, 0, 300, 200);
  rf->SetStyle(&style);
  rf->AddTextNL("one line", 0, 0, 0);
  rf->Format();
  TRichFlowRFData* data = rf->RFData();
  EXPECT_EQ(data->FontInfoCache(), nullptr);

  TCanvas* canvas = data->GetFormatCanvas();
  data->BeginFormatting(canvas);
  TRFFontInfoCache* cache = data->FontInfoCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_NE(dynamic_cast<TRFFontInfoCacheFast*>(cache), nullptr);  // the default options format fast
  EXPECT_EQ(data->GetFontInfoCache(canvas, nullptr), cache);         // a nested document shares it
  TRFFontInfoCache* shared = cache;
  data->EndFormatting(shared);
  EXPECT_EQ(shared, nullptr);
  EXPECT_EQ(data->FontInfoCache(), nullptr);

  rf->Options &= ~rfoFastFormatting;
  TRFFontInfoCache* own = data->GetFontInfoCache(canvas, nullptr);
  EXPECT_NE(dynamic_cast<TRFFontInfoCacheLowResource*>(own), nullptr);
  EXPECT_EQ(own->RequesterData, nullptr);
  data->EndFormatting(own);  // not the root's: the requester frees it
  EXPECT_EQ(own->RequesterData, nullptr);
  delete own;
}

}  // namespace
}  // namespace qz::test
