/*
 * Tests the style component and its collections directly: default styles, tab stops, the signs
 * drawn for checkpoints and page breaks, CSS output, style templates and list styles. Drawing is
 * checked by reading single pixels of a white bitmap, and text output by comparing it with exact
 * strings. The template and list tests build small collections, change them and follow the links
 * between items by identifier or index. Each test makes its own component, so none depends on
 * another's changes.
 */
#include "richtext/model/RFStyle.h"

#include "platform/classes/IniFiles.h"

#include "TestCanvas.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class TArea : public TRFStyleDocument {
 public:
  // The fixed width decides where the page break sign ends: its pixels are expected up to 496,
  // while 503 stays white.
  int GetAreaWidth() override { return 500; }
};

using test::WhiteBitmap;

TEST(RFStyle, DefaultsAndPlaceholder) {
  TRFStyle style(nullptr);
  ASSERT_EQ(style.TextStyles()->Count(), 6);
  ASSERT_EQ(style.ParaStyles()->Count(), 2);
  EXPECT_EQ(style.ListStyles()->Count(), 0);
  EXPECT_EQ(style.StyleTemplates()->Count(), 0);
  EXPECT_EQ(style.TextStyles()->GetItem(1)->StyleName, "Heading");
  EXPECT_EQ(style.TextStyles()->GetItem(1)->Color, clBlue);
  EXPECT_TRUE(style.TextStyles()->GetItem(5)->Jump);
  EXPECT_EQ(style.ParaStyles()->GetItem(1)->Alignment, rfaCenter);
  auto b = WhiteBitmap(40, 20);
  // The text styles run from 0 to 5, so 99 is out of range; it must come out as white on red
  // instead of failing.
  style.ApplyStyle(b->Canvas(), 99, rfbdUnspecified, false, 0, false);
  style.ApplyStyleColor(b->Canvas(), 99, 0, false, rfcmColor);
  EXPECT_EQ(b->Canvas()->Font()->Color(), clWhite);
  EXPECT_EQ(b->Canvas()->Brush()->Color(), clRed);
  EXPECT_TRUE(style.IsStyleHoverSensitive(4) == false);
  // Setting the colour on the component is enough; style 4 itself isn't changed.
  style.HoverColor = clRed;
  EXPECT_TRUE(style.IsStyleHoverSensitive(4));
  EXPECT_NE(style.InvalidPicture()->Graphic(), nullptr);
  EXPECT_EQ(style.InvalidPicture()->Width(), 32);
}

TEST(RFStyle, TabStops) {
  TRFStyle style(nullptr);
  TRFScreenDeviceRes res;
  int tabX = 0;
  AnsiString leader;
  TRFTabAlign align = rftaRight;
  // Without tabs of its own the paragraph falls back to stops 48 pixels apart. The stop must lie
  // beyond the position: from 50 the next is 96, from 96 itself it is 144.
  style.FindNextTabStop(0, 50, res, tabX, leader, align, rfbdUnspecified, 0, 0);
  EXPECT_EQ(tabX, 96);
  style.FindNextTabStop(0, 96, res, tabX, leader, align, rfbdUnspecified, 0, 0);
  EXPECT_EQ(tabX, 144);
  TRFTabInfo* tab = style.ParaStyles()->GetItem(0)->Tabs()->Add();
  tab->SetPosition(70);
  tab->Leader = ".";
  tab->Align = rftaRight;
  style.FindNextTabStop(0, 50, res, tabX, leader, align, rfbdUnspecified, 0, 0);
  EXPECT_EQ(tabX, 70);
  EXPECT_EQ(leader, ".");
  EXPECT_EQ(align, rftaRight);
  // With an indent of 60 the stop at 70 loses, as 60 is nearer to 50. The leader variable still
  // holds the dot from the call before, so the empty result shows that it is reset.
  style.FindNextTabStop(0, 50, res, tabX, leader, align, rfbdUnspecified, 60, 0);
  EXPECT_EQ(tabX, 60);  // the indent comes first
  EXPECT_EQ(leader, "");
}

TEST(RFStyle, CheckpointAndPageBreakSigns) {
  TRFStyle style(nullptr);
  auto b = WhiteBitmap(520, 30);
  TArea area;
  style.PageBreakColor = clBlack;
  style.DrawPageBreak(b->Canvas(), 10, 0, 1, nullptr, &area, 0);
  TCanvas* c = b->Canvas();
  EXPECT_EQ(c->Pixels(100, 10), clBlack);
  EXPECT_EQ(c->Pixels(491, 10), clBlack);
  EXPECT_EQ(c->Pixels(492, 15), clBlack);  // the folded corner's edges
  EXPECT_EQ(c->Pixels(496, 14), clBlack);
  EXPECT_EQ(c->Pixels(503, 10), clWhite);
  auto cp = WhiteBitmap(100, 20);
  style.DrawCheckpoint(cp->Canvas(), 50, 10, 0, 100, nullptr, -1, 0, false, nullptr);
  EXPECT_EQ(cp->Canvas()->Pixels(50, 8), clWhite);  // no circle without an item
  int inked = 0;
  // Counts the green pixels on the checkpoint's line; a solid line would give nearly 100 and a
  // missing one 0.
  for (int x = 0; x < 100; ++x) inked += cp->Canvas()->Pixels(x, 10) == clGreen;
  EXPECT_GT(inked, 20);
  EXPECT_LT(inked, 80);  // dotted
  style.DrawCheckpoint(cp->Canvas(), 50, 10, 0, 100, nullptr, 3, 0, true, nullptr);
  EXPECT_EQ(cp->Canvas()->Pixels(50, 8), clLime);
  bool handled = false;
  // ItemNo is set while the handler runs, so the handler can see that item 7 is being drawn.
  // Clearing doDefault suppresses the built-in sign, which leaves row 20 white.
  style.OnDrawPageBreak = [&](TRFStyle* s, TCanvas*, int, int, TRFPageBreakType, TControl*, bool& doDefault) {
    handled = s->ItemNo == 7;
    doDefault = false;
  };
  style.DrawPageBreak(b->Canvas(), 20, 0, 0, nullptr, &area, 7);
  EXPECT_TRUE(handled);
  EXPECT_EQ(c->Pixels(100, 20), clWhite);
}

TEST(RFStyle, CssStyleSheet) {
  TRFStyle style(nullptr);
  style.TextStyles()->GetItem(5)->HoverEffects = {rfheUnderline};
  style.TextStyles()->GetItem(5)->HoverColor = clRed;
  TStringStream st;
  style.SaveCSSToStream(&st, 0);
  const AnsiString css = st.DataString();
  const char* expectedStart =
      "/* ========== Text Styles ========== */\r\n"
      "hr { color: #000000}\r\n"
      "body, table /* Normal text */\r\n"
      "{\r\n"
      " font-size: 10pt;\r\n"
      " font-family: 'Arial', 'Helvetica', sans-serif;\r\n"
      " font-style: normal;\r\n"
      " font-weight: normal;\r\n"
      " color: #000000;\r\n"
      " text-decoration: none;\r\n"
      "}\r\n"
      "span.rfts1 /* Heading */\r\n"
      "{\r\n"
      " font-weight: bold;\r\n"
      " color: #0000ff;\r\n"
      "}\r\n";
  // Style 0 is written in full and the later ones only where they differ from it: Heading gets
  // just its weight and colour.
  EXPECT_EQ(css.substr(0, std::string(expectedStart).size()), expectedStart);
  EXPECT_NE(css.find("a.rfts5, span.rfts5 /* Jump 2 */\r\n{\r\n color: #008000;\r\n text-decoration: underline;\r\n}\r\n"
                     "a.rfts5:hover { color: #ff0000; text-decoration: underline; }\r\n"),
            AnsiString::npos);
  EXPECT_NE(css.find("/* ========== Para Styles ========== */\r\np,ul,ol /* Paragraph Style */\r\n{\r\n text-align: left;\r\n"
                     " text-indent: 0px;\r\n padding: 0px 0px 0px 0px;\r\n margin: 0px 0px 0px 0px;\r\n}\r\n"
                     ".rfps1 /* Centered */\r\n{\r\n text-align: center;\r\n}\r\n"),
            AnsiString::npos);
  TStringStream skip;
  style.SaveCSSToStream(&skip, cssoSkipTextStyle0);
  EXPECT_EQ(skip.DataString().find("body, table"), AnsiString::npos);
  // Heading still lists only its differences from style 0, although that style isn't written now.
  EXPECT_NE(skip.DataString().find("span.rfts1 /* Heading */\r\n{\r\n font-weight: bold;"), AnsiString::npos);
}

TEST(RFStyleTemplates, NamesParentsAndCycles) {
  TRFStyle style(nullptr);
  TRFStyleTemplateCollection* t = style.StyleTemplates();
  TRFStyleTemplate* a = t->Add();
  EXPECT_EQ(a->Name(), "Style 1");
  TRFStyleTemplate* b = t->Add();
  EXPECT_EQ(b->Name(), "Style 2");
  // Takes the name that the third template would otherwise get, so the next Add has to move on to
  // Style 4.
  b->SetName("Style 3");
  TRFStyleTemplate* c = t->Add();
  EXPECT_EQ(c->Name(), "Style 4");
  try {
    a->SetParentId(a->GetId());
    ADD_FAILURE();
  } catch (const ERichFlowError& e) {
    EXPECT_EQ(e.Message(), "Circular references are not allowed");
  }
  EXPECT_EQ(a->ParentId(), -1);
  EXPECT_GT(a->GetId(), 0);
  b->SetParentId(a->GetId());
  c->SetParentId(b->GetId());
  // c already descends from a through b, so this link would close a circle; it is refused and a
  // keeps no parent.
  EXPECT_THROW(a->SetParentId(c->GetId()), ERichFlowError);
  EXPECT_EQ(a->Parent(), nullptr);
  TRFStyleTemplate* d = t->Add();
  d->SetParentId(a->GetId());
  // Deleting a clears the parent of its direct children b and d, while c stays attached to b.
  t->Delete(a->Index());
  EXPECT_EQ(b->ParentId(), -1);
  EXPECT_EQ(d->ParentId(), -1);
  EXPECT_EQ(c->Parent(), b);
  // a cycle from stored data: the links are made without a check and the chain walks stop
  style.SetLoading(true);
  b->SetParentId(c->GetId());
  style.SetLoading(false);
  t->UpdateParentReferences();
  b->ValidTextProperties = {rffiSize};
  b->TextStyle()->Size = 20;
  TFontInfo f(nullptr);
  // The walk goes from b to c and back to b, so it must end by itself. Only Size is valid in b and
  // nothing in c, so the returned set of applied properties holds rffiSize alone.
  EXPECT_EQ(b->ApplyTextChain(&f, RFAllFontInfoProperties), (TRFFontInfoProperties{rffiSize}));
  EXPECT_EQ(f.Size, 20);
}

TEST(RFStyleTemplates, ApplyKeepsModifiedProperties) {
  TRFStyle style(nullptr);
  TRFStyleTemplate* normal = style.StyleTemplates()->Add();
  normal->SetName("Normal");
  EXPECT_EQ(style.StyleTemplates()->NormalStyleTemplate(), normal);
  TRFStyleTemplate* big = style.StyleTemplates()->Add();
  big->ValidTextProperties = {rffiSize, rffiBold};
  big->TextStyle()->Size = 24;
  big->TextStyle()->Style = {fsBold};
  TFontInfo* s = style.TextStyles()->Add();
  s->ModifiedProperties = {rffiSize};
  s->Size = 13;
  // With false, properties listed in ModifiedProperties are kept: Size stays 13 while bold comes
  // from the template. With true, the template wins, Size becomes 24 and the set is emptied.
  big->ApplyToTextStyle(s, nullptr, false);
  EXPECT_EQ(s->Size, 13);
  EXPECT_TRUE(s->Style.Contains(fsBold));
  big->ApplyToTextStyle(s, nullptr, true);
  EXPECT_EQ(s->Size, 24);
  EXPECT_EQ(s->StyleTemplateId, big->GetId());
  EXPECT_TRUE(s->ModifiedProperties.Empty());
  // The normal template is found by its name, so renaming it leaves none. The reset below then
  // runs without one and gives the default size 10.
  normal->SetName("Other");
  EXPECT_EQ(style.StyleTemplates()->NormalStyleTemplate(), nullptr);
  style.StyleTemplates()->ResetTextStyle(s, nullptr);
  EXPECT_EQ(s->Size, 10);
  EXPECT_EQ(s->StyleTemplateId, -1);
  EXPECT_THROW(SetPropValue(big->TextStyle(), "StyleName", Variant(1)), ERichFlowError);
}

TEST(RFListStyles, LevelsHtmlAndIni) {
  TRFStyle style(nullptr);
  TRFListInfo* list = style.ListStyles()->Add();
  TRFListLevel* l0 = list->Levels()->Add();
  l0->ListType = rflstLowerRoman;
  l0->LeftIndent = 24;
  TStringStream html;
  l0->HTMLOpenTag(&html, true);
  l0->HTMLCloseTag(&html);
  EXPECT_EQ(html.DataString(),
            "<ol type=\"i\" style=\"text-indent: 10px; margin-left: 24px; list-style-position: outside;\"></ol>");
  TRFListLevel* l1 = list->Levels()->Add();
  l1->ListType = rflstDecimal;
  TStringStream plain;
  l1->HTMLOpenTag(&plain, false);
  EXPECT_EQ(plain.DataString(), "<ol>");
  EXPECT_EQ(l1->DisplayName(), "1,2,3 0/0/10");
  AnsiString indent;
  l0->GetHTMLIndentCSS(indent);
  EXPECT_EQ(indent, "text-indent: -24px; padding-left: 24px; margin-left: 0px;");
  // two styles in one section: the keys under their own patterns
  TMemIniFile ini("/nonexistent/l.ini");
  list->OneLevelPreview = true;
  list->GetListID();
  // %s stands for the key name: OneLevelPreview is stored as AOneLevelPreview here and with a B in
  // front below, so two lists share the section without overwriting each other.
  list->SaveToINI(&ini, "L", "A%s");
  TRFListInfo* other = style.ListStyles()->Add();
  other->Levels()->Add();
  other->SaveToINI(&ini, "L", "B%s");
  TRFListInfo back(nullptr);
  back.Levels()->Add();  // levels already there are replaced
  back.LoadFromINI(&ini, "L", "A%s");
  EXPECT_TRUE(back.OneLevelPreview);
  EXPECT_EQ(back.GetListID(), list->GetListID());
  EXPECT_TRUE(back.Levels()->IsSimpleEqual(list->Levels()));
  // an old file with the bare keys
  TMemIniFile old("/nonexistent/o.ini");
  old.WriteString("L", "OneLevelPreview", "Yes");
  old.WriteString("L", "ListId", "77");
  old.WriteString("L", "LevelsCount", "1");
  // Holds a name and a height only; the charset, which is left out, falls back to DEFAULT_CHARSET.
  old.WriteString("L", "LvlFont0", "Courier New,-13");
  old.WriteString("L", "LvlGraphicClass0", "TRFStyle");  // not a graphic
  old.WriteString("L", "LvlPicture0_0", "00");
  TRFListInfo legacy(nullptr);
  legacy.LoadFromINI(&old, "L", "%s");
  EXPECT_TRUE(legacy.OneLevelPreview);
  EXPECT_EQ(legacy.GetListID(), 77);
  ASSERT_EQ(legacy.Levels()->Count(), 1);
  EXPECT_EQ(legacy.Levels()->GetItem(0)->GetFont()->Name(), "Courier New");
  EXPECT_EQ(legacy.Levels()->GetItem(0)->GetFont()->Height(), -13);
  EXPECT_EQ(legacy.Levels()->GetItem(0)->GetFont()->Charset(), DEFAULT_CHARSET);
  EXPECT_FALSE(legacy.Levels()->GetItem(0)->HasPicture());
}

TEST(RFListStyles, MergeAndImageLists) {
  TRFStyle style(nullptr);
  TImageList images(nullptr);
  TRFListInfo* a = style.ListStyles()->Add();
  a->Levels()->Add()->ListType = rflstDecimal;
  TRFListLevel* withImages = a->Levels()->Add();
  withImages->ImageList = &images;
  TRFListInfos src(TRFListInfo::StaticClass(), nullptr);
  for (int i = 0; i < 2; ++i) {
    TRFListInfo* s = src.Add();
    s->Assign(a);
  }
  TRFIntegerList map;
  // Both source lists equal the one already there. The first is mapped to it, but an existing list
  // is used once per merge, so the second is appended and keeps its list identifier.
  style.ListStyles()->MergeWith(&src, 0, nullptr, nullptr, &map);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(style.ListStyles()->Count(), 2);
  EXPECT_EQ(style.ListStyles()->GetItem(1)->GetListID(), src.GetItem(1)->GetListID());
  style.ListStyles()->RemoveImageList(&images);
  EXPECT_EQ(withImages->ImageList, nullptr);
  TRFListInfo x(nullptr), y(nullptr);
  EXPECT_FALSE(x.IsSimpleEqual(&y, false, false));
  EXPECT_TRUE(x.IsSimpleEqual(&y, true, false));
}

}  // namespace
}  // namespace qz
