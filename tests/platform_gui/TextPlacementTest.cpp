/*
 * Checks how Unicode text is ordered, measured, drawn and classified. The fixture selects one font
 * into a canvas, and Place passes arrays with one entry per UTF-16 unit to the placement call and
 * returns them filled, so the tests can compare logical with visual order. Glyph output is
 * verified by drawing the same letters as ordinary text on a second canvas and comparing pixels.
 * The character classes at the end are tested without the fixture.
 */
#include "GdiTestSupport.h"
#include "platform/gui/StringType.h"

#include <vector>

namespace qz {
namespace {

// DejaVu Sans (fonts-dejavu-core) has Latin, Hebrew and Arabic glyphs.
class TextPlacement : public ::testing::Test {
 protected:
  TextPlacement() {
    font_ = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    old_ = SelectObject(canvas_.dc(), font_);
  }
  // The body runs before the members are destroyed, so the canvas still has its context here. The
  // font is deselected first and deleted after that.
  ~TextPlacement() override {
    SelectObject(canvas_.dc(), old_);
    DeleteObject(font_);
  }

  struct TPlaced {
    std::vector<UINT> order;
    std::vector<int> dx, caret;
    std::vector<char> cls;
    DWORD size = 0;
  };
  // The vectors get their full size before their addresses go into the result structure; resizing
  // them later could leave those pointers dangling.
  TPlaced Place(std::u16string_view text) {
    TPlaced p;
    const std::size_t n = text.size();
    p.order.resize(n);
    p.dx.resize(n);
    p.caret.resize(n);
    p.cls.resize(n);
    GCP_RESULTSW r;
    r.lpOrder = p.order.data();
    r.lpDx = p.dx.data();
    r.lpCaretPos = p.caret.data();
    r.lpClass = p.cls.data();
    p.size = GetCharacterPlacementW(canvas_.dc(), text.data(), static_cast<int>(n), 0, &r, GCP_REORDER | GCP_GLYPHSHAPE);
    return p;
  }

  test::GdiCanvas canvas_{200, 40};
  HFONT font_;
  HGDIOBJ old_;
};

TEST_F(TextPlacement, LatinStaysInOrder) {
  TPlaced p = Place(u"ab");
  EXPECT_EQ(p.order, (std::vector<UINT>{0, 1}));
  EXPECT_EQ(p.cls, (std::vector<char>{GCPCLASS_LATIN, GCPCLASS_LATIN}));
  EXPECT_EQ(p.caret[0], 0);
  EXPECT_EQ(p.caret[1], p.dx[0]);
  SIZE size{};
  GetTextExtentPoint32W(canvas_.dc(), u"ab", 2, &size);
  // The returned size packs the width into the low word and the height into the high word.
  EXPECT_NEAR(static_cast<int>(p.size & 0xFFFF), size.cx, 1);
  EXPECT_GT(p.size >> 16, 0u);
}

TEST_F(TextPlacement, HebrewAndArabicRunRightToLeft) {
  for (std::u16string text : {std::u16string(u"\u05D0\u05D1\u05D2"), std::u16string(u"\u0628\u064A\u062A")}) {
    TPlaced p = Place(text);
    // Entry i is the visual position of character i, so the first letter of three lands at
    // position 2, the rightmost.
    EXPECT_EQ(p.order, (std::vector<UINT>{2, 1, 0}));
    EXPECT_EQ(p.cls, (std::vector<char>(3, GCPCLASS_HEBREW)));
    EXPECT_GT(p.caret[0], p.caret[1]);
    EXPECT_GT(p.caret[1], p.caret[2]);
  }
  // a Latin word inside a right-to-left paragraph keeps its own order
  SetTextAlign(canvas_.dc(), TA_RTLREADING);
  TPlaced mixed = Place(u"\u05D0 ab");
  // Seen from the left the line reads a, b, space, alef, so the alef, first in the text, has
  // position 3, while a still comes before b.
  EXPECT_EQ(mixed.order[0], 3u);
  EXPECT_LT(mixed.order[2], mixed.order[3]);
}

TEST_F(TextPlacement, MetricsClustersAndGlyphOutput) {
  OUTLINETEXTMETRIC otm;
  ASSERT_EQ(GetOutlineTextMetrics(canvas_.dc(), sizeof otm, &otm), sizeof otm);
  EXPECT_LT(otm.otmsUnderscorePosition, 0);
  EXPECT_GT(otm.otmsUnderscoreSize, 0);
  EXPECT_GT(otm.otmptSubscriptSize.y, 0);
  EXPECT_LT(otm.otmptSubscriptSize.y, 20);
  EXPECT_NE(GetFontLanguageInfo(canvas_.dc()) & GCP_LIGATE, 0u);
  // Five units form three characters: e with its combining accent (0 to 1), x (2), and a surrogate
  // pair (3 to 4). Stepping must not stop inside the first or the last.
  const std::u16string text = u"e\u0301x\U0001F600";
  const char16_t* p = text.c_str();
  EXPECT_EQ(CharNextW(p), p + 2);
  EXPECT_EQ(CharNextW(p + 2), p + 3);
  EXPECT_EQ(CharNextW(p + 3), p + 5);
  EXPECT_EQ(CharPrevW(p, p + 5), p + 3);
  EXPECT_EQ(CharPrevW(p, p + 2), p);
  // glyph indices drawn as glyphs
  std::vector<char16_t> glyphs(2);
  std::vector<int> dx(2);
  GCP_RESULTSW r;
  r.lpGlyphs = glyphs.data();
  r.lpDx = dx.data();
  GetCharacterPlacementW(canvas_.dc(), u"HH", 2, 0, &r, GCP_REORDER);
  ASSERT_EQ(r.nGlyphs, 2u);
  // A value other than the character code shows that real glyph indices came back.
  EXPECT_NE(glyphs[0], u'H');
  ExtTextOutW(canvas_.dc(), 10, 5, ETO_GLYPH_INDEX, nullptr, glyphs.data(), 2, dx.data());
  test::GdiCanvas reference(200, 40);
  SelectObject(reference.dc(), font_);
  TextOutW(reference.dc(), 10, 5, u"HH", 2);
  int same = 0, inked = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool a = canvas_.At(x, y) != RGB(255, 255, 255), b = reference.At(x, y) != RGB(255, 255, 255);
      inked += b;
      // Counts the pixels inked on both canvases, since == binds tighter than &&. Shared white is
      // left out, as it would make nearly empty pictures look alike.
      same += a == b && b;
    }
  EXPECT_GT(inked, 20);
  EXPECT_GT(same, inked * 9 / 10);
  // The fixture deletes font_ after the test, so this second context has to let go of it too.
  SelectObject(reference.dc(), GetStockObject(SYSTEM_FONT));
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST(StringType, BidirectionalClasses) {
  // Twelve characters, paired by index with the expected classes; the terminating zero is not
  // passed on.
  const char16_t text[] = u"a\u05D0\u0628 1,+$\u0661\u0300\t\n";
  const Word expected[] = {C2_LEFTTORIGHT,     C2_RIGHTTOLEFT,      C2_RIGHTTOLEFT,      C2_WHITESPACE,
                           C2_EUROPENUMBER,    C2_COMMONSEPARATOR,  C2_EUROPESEPARATOR,  C2_EUROPETERMINATOR,
                           C2_ARABICNUMBER,    C2_NOTAPPLICABLE,    C2_SEGMENTSEPARATOR, C2_BLOCKSEPARATOR};
  Word types[12] = {};
  ASSERT_TRUE(GetStringTypeExW(0, CT_CTYPE2, text, 12, types));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(types[i], expected[i]) << i;
  // Asking for another kind of class fails, and so does a null text.
  EXPECT_FALSE(GetStringTypeExW(0, CT_CTYPE1, text, 12, types));
  EXPECT_FALSE(GetStringTypeExW(0, CT_CTYPE2, nullptr, 1, types));
}

}  // namespace
}  // namespace qz
