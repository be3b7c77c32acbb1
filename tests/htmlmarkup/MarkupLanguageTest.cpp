// The markup language: tags, entities, colours, plain text and CONTROL tags, read through what a
// fixed-metric canvas is asked to draw.
#include "htmlmarkup/HTMLMarkup.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// Has markup rendered onto a canvas that records instead of painting, then looks up text runs by
// their wording and checks font, colours and flags. This helper supplies the usual drawing
// parameters, a 400 by 200 box in the grid profile unless another is asked for, and the next one
// renders with them and returns the canvas. Colours have blue in the high byte and red in the low
// one, so the markup's #FF8000 is expected as 0x0080FF. Plain text, control tags and colour names
// are checked by calling their functions directly.
TMarkupParams Box(TMarkupProfile profile = TMarkupProfile::Grid) {
  TMarkupParams p;
  p.Profile = profile;
  p.Bounds = {0, 0, 400, 200};
  return p;
}

// The parameters are a copy, so what the renderer writes back into them, such as RunText, is lost
// here. A test that needs it calls RenderMarkup itself.
TRecordingCanvas Draw(const AnsiString& markup, TMarkupParams p = Box()) {
  TRecordingCanvas c;
  RenderMarkup(c, markup, p);
  return c;
}

TEST(MarkupTags, StylesFollowFirstLettersAndClosingRules) {
  struct Case {
    const char* markup;
    const char* run;
    TFontStyles style;
  };
  // The first letters alone are not enough for a style to begin: BIG is not bold, and Iq is not
  // italic. Closing is looser, as </STRIKE> ends an <S>.
  const Case cases[] = {
      {"<B>x</B>y", "x", TFontStyles{fsBold}},
      {"<b>x</b>y", "y", {}},
      {"<BIG>x", "x", {}},
      {"<I>x</I>", "x", TFontStyles{fsItalic}},
      {"<Iq>x", "x", {}},
      {"<U>x</U>", "x", TFontStyles{fsUnderline}},
      {"<S>x</S>", "x", TFontStyles{fsStrikeOut}},
      {"<S>a</STRIKE>x", "x", {}},
      {"<U>a</UL>x", "x", {}},                                  // list level 0: underline off
      {"<U>a<UL>b</UL>x", "x", TFontStyles{fsUnderline}},       // a list ends, underline stays
      {"<B><I>a</I>x", "x", TFontStyles{fsBold}},
  };
  for (const Case& c : cases) {
    const TRecordingCanvas canvas = Draw(c.markup);
    const TDrawnText* run = canvas.Find(c.run);
    // Stops the test, because the run is dereferenced next; it is null when no run has exactly
    // this text.
    ASSERT_NE(run, nullptr) << c.markup;
    EXPECT_EQ(run->Font.Style, c.style) << c.markup;
  }
}

TEST(MarkupTags, FontColoursSizesAndFaces) {
  TRecordingCanvas c = Draw("<FONT COLOR=\"clred\">r</FONT>b<font color=\"#00ff80\">h</font>"
                            "<FONT BGCOLOR=\"clYellow\">y</FONT><FONT size=\"2\">s</FONT><FONT SIZE=\"99\">t</FONT>"
                            "<FONT face=\"Courier New\">f</FONT><FONT SIZE=\"9999999992\">g</FONT>");
  EXPECT_EQ(c.Find("r")->Font.Color, 0x0000FF);
  EXPECT_EQ(c.Find("b")->Font.Color, clBlack);
  // Red 00, green ff and blue 80 in the markup turn into 0x80FF00 in the reversed byte order.
  EXPECT_EQ(c.Find("h")->Font.Color, 0x80FF00);
  EXPECT_EQ(c.Find("y")->Font.Color, clBlack);
  EXPECT_EQ(c.Find("y")->Background, 0x00FFFF);
  EXPECT_EQ(c.Find("b")->Background, clNone);
  // The small size 2 is translated to 10, while 99 below is taken as it stands.
  EXPECT_EQ(c.Find("s")->Font.Size, 10);
  EXPECT_EQ(c.Find("t")->Font.Size, 99);
  // The number in the markup does not fit into 32 bits; it must end at the upper limit instead of
  // wrapping round.
  EXPECT_EQ(c.Find("g")->Font.Size, 1638);  // the largest font
  EXPECT_EQ(c.Find("f")->Font.Name, "COURIER NEW");
  // A selected cell keeps its colours.
  TMarkupParams selected = Box();
  selected.InSelection = true;
  c = Draw("<FONT COLOR=\"clred\">r</FONT><A href=\"x\">a</A>", selected);
  EXPECT_EQ(c.Find("r")->Font.Color, clBlack);
  EXPECT_EQ(c.Find("a")->Font.Color, clBlack);
}

TEST(MarkupTags, UnfinishedAndUnknownTags) {
  struct Case {
    const char* markup;
    const char* shown;
  };
  // A tag without its closing bracket at the end of the text is swallowed. A tag starting with #
  // is shown without its brackets, but only the first one: in "a<#b>c<#d>e" the #b appears and the
  // #d is dropped.
  const Case cases[] = {
      {"ab<", "ab"},          {"ab<c", "ab"},           {"ab<cd", "ab"},     {"a<QQQ>b", "ab"},
      {"a<FONT color=clred>b", "ab"}, {"&lt;B&gt;x", "<B>x"}, {"a<#ab>c", "a#abc"}, {"a<#b>c<#d>e", "a#bce"},
  };
  for (const Case& c : cases) EXPECT_EQ(Draw(c.markup).Shown(), c.shown) << c.markup;
  // Brackets that come from entities are text and must not be read as a tag afterwards.
  EXPECT_TRUE(Draw("&lt;B&gt;x").Find("<B>x")->Font.Style.Empty());
}

TEST(MarkupEntities, PassesOverTheWholeTextThenRuns) {
  struct Case {
    const char* markup;
    const char* grid;
    const char* compact;
  };
  // Entities are replaced one kind after the other over the whole text, so a result can form a new
  // entity. "&amp;quot;" first becomes "&quot;" and then a quotation mark in the compact profile;
  // the grid profile doubles the ampersand, "&&quot;", so one is left over. Numeric entities stay
  // as written.
  const Case cases[] = {
      {"&euro;&EURO;", "\x80\x80", "\x80\x80"},
      {"&sect;&permil;&reg;&copy;&para;&trade;", "\xA7\x89\xAE\xA9\xB6\x99", "\xA7\x89\xAE\xA9\xB6\x99"},
      {"a&amp;b", "a&&b", "a&b"},
      {"&amp;quot;", "&\"", "\""},
      {"&#65;&nbsp;x", "&#65; x", "&#65; x"},
      {"<FONT face=\"&lt;\">x</FONT>", "x", "x"},
  };
  for (const Case& c : cases) {
    TMarkupParams grid = Box(), compact = Box(TMarkupProfile::Compact);
    grid.MeasureOnly = compact.MeasureOnly = true;
    TRecordingCanvas canvas;
    // Both calls share the canvas, which does no harm: the result is read from the RunText of the
    // separate parameters.
    RenderMarkup(canvas, c.markup, grid);
    RenderMarkup(canvas, c.markup, compact);
    EXPECT_EQ(grid.RunText, c.grid) << c.markup;
    EXPECT_EQ(compact.RunText, c.compact) << c.markup;
  }
  // Grid text drawing shows "&&" as one '&'; the compact profile draws without prefixes.
  EXPECT_EQ(Draw("a&amp;b").texts[0].Flags & DT_NOPREFIX, 0u);
  EXPECT_NE(Draw("a&amp;b", Box(TMarkupProfile::Compact)).texts[0].Flags & DT_NOPREFIX, 0u);
}

TEST(MarkupColours, NamesAndHex) {
  EXPECT_EQ(MarkupColorByName("clred"), 0x0000FF);
  EXPECT_EQ(MarkupColorByName("clteal"), 0x808000);
  EXPECT_EQ(MarkupColorByName("cl3ddkshadow"), TColor(0x80000015));
  EXPECT_EQ(MarkupColorByName("clinfobk"), TColor(0x80000018));
  EXPECT_EQ(MarkupColorByName("clscrollbar"), 0);
  // An unknown name gives 0, which is also the value of black, so a caller cannot tell the two
  // apart.
  EXPECT_EQ(MarkupColorByName("nonsense"), 0);
  EXPECT_EQ(MarkupColorFromHex("#FF8000"), 0x0080FF);
  // Short values are filled from the red end, and a lone # counts as 0.
  EXPECT_EQ(MarkupColorFromHex("#0A"), 0x0A);
  EXPECT_EQ(MarkupColorFromHex("#"), 0);
  // Names reach the lookup upper-cased by the tag and lower-cased again.
  EXPECT_EQ(Draw("<FONT COLOR=\"ClBlue\">x").Find("x")->Font.Color, 0xFF0000);
  EXPECT_EQ(Draw("<BODY BGCOLOR=\"clGreen\">x").fills.at(0).second, 0x008000);
}

TEST(MarkupPlainText, TagsGoBreaksStay) {
  struct Case {
    const char* markup;
    const char* plain;
  };
  // BR and HR become line breaks in upper or lower case, while P and LI vanish without one. A
  // bracket without its partner stays as text, and entities are not decoded.
  const Case cases[] = {
      {"<B>Artikel</B>", "Artikel"}, {"a<br>b<Hr>c", "a\r\nb\r\nc"}, {"a<P>b</LI>c", "abc"},
      {"a>b<c", "a>b<c"},            {"a<b>c<d", "ac<d"},             {"&amp;x", "&amp;x"},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkupToPlainText(c.markup), c.plain) << c.markup;
}

TEST(MarkupControls, ParseAndSetValue) {
  // The parser gets the text after the tag's name, closing bracket included. The type comes back
  // in capitals and the id as written; entities in the value are decoded regardless of case.
  const TMarkupControl c = ParseControlTag(" type=\"check\" value=\"a&lt;b&GT;\" id=\"Box1\" width=\"16\">");
  EXPECT_EQ(c.Type, "CHECK");
  EXPECT_EQ(c.ID, "Box1");
  EXPECT_EQ(c.Value, "a<b>");
  EXPECT_EQ(c.Width, "16");

  struct Case {
    const char* markup;
    const char* id;
    const char* value;
    bool found;
    const char* after;
  };
  // The tag that matches is written anew in a fixed order, ID, VALUE, WIDTH, TYPE, with the
  // value's brackets as entities; its neighbours stay as they are. Ids are compared with case, so
  // "A" does not find "a" and the text stays unchanged.
  const Case cases[] = {
      {"x<control type=\"check\" width=\"16\" id=\"c1\" value=\"false\">y", "c1", "true", true,
       "x<CONTROL ID=\"c1\" VALUE=\"true\" WIDTH=\"16\" TYPE=\"CHECK\">y"},
      {"<CONTROL ID=\"a\" TYPE=\"EDIT\"><CONTROL ID=\"b\" TYPE=\"EDIT\" WIDTH=\"40\">", "b", "<1>", true,
       "<CONTROL ID=\"a\" TYPE=\"EDIT\"><CONTROL ID=\"b\" VALUE=\"&lt;1&gt;\" WIDTH=\"40\" TYPE=\"EDIT\">"},
      {"<CONTROL ID=\"a\">", "A", "v", false, "<CONTROL ID=\"a\">"},
  };
  for (const Case& k : cases) {
    // The function changes the string in place, hence a copy of its own for each case.
    AnsiString markup = k.markup;
    EXPECT_EQ(SetControlValue(markup, k.id, k.value), k.found) << k.markup;
    EXPECT_EQ(markup, k.after);
  }
  AnsiString round = "<CONTROL ID=\"e\" TYPE=\"EDIT\" WIDTH=\"40\">";
  SetControlValue(round, "e", "a<b");
  // "<CONTROL" has eight characters, so the parser receives the part after the name. The value has
  // been encoded on writing and must come back decoded.
  EXPECT_EQ(ParseControlTag(round.substr(8)).Value, "a<b");
}

}  // namespace
}  // namespace qz
