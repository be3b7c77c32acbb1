/*
 * Checks that the style collections and the whole style component survive a trip through the
 * binary streaming format. FillStyle moves a component away from its defaults; the round-trip
 * tests save it, rewind the stream, load it into a fresh component and compare the two, mainly
 * with SameStyles. Other tests pin exact bytes, read properties kept for old streams, and cut a
 * stream short to see that loading throws and leaves the target's styles as they were. The last
 * one writes seed files and runs only on request.
 */
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"

#include "platform/classes/Filers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qz {
namespace {

AnsiString Bytes(TCustomRFInfos* infos) {
  TStringStream st;
  infos->SaveToStream(&st);
  return st.DataString();
}

// Every property of every collection of a style component set away from its defaults.
void FillStyle(TRFStyle& style) {
  RFRegisterItemClasses();  // the picture classes by name
  // A new component already has six text styles and two paragraph styles, so this one gets number
  // 6, which DefStyleNo below refers to, and the added paragraph style gets number 2.
  TFontInfo* t = style.TextStyles()->Add();
  t->FontName = "Courier New";
  t->Size = 14;
  t->Style = {fsItalic, fsStrikeOut};
  t->StyleEx = {rffsAllCaps};
  t->Color = 0x123456;
  t->BackColor = clBtnFace;
  t->Protection = {rfprStickToBottom, rfprStyleProtect};
  t->UnderlineType = rfutDashDotDotted;
  t->BiDiMode = rfbdRightToLeft;
  t->NextStyleNo = 2;
  t->Unicode = true;
  t->ModifiedProperties = {rffiSize, rffiCustom};
  t->BaseStyleNo = 1;
  t->Standard = false;
  TParaInfo* p = style.ParaStyles()->Add();
  p->LeftIndent = 20;
  p->LineSpacingType = rflsLineHeightAtLeast;
  p->Options = {rfpaoKeepWithNext, rfpaoWidowOrphanControl};
  p->Border()->Style = rfbTriple;
  p->Border()->Color = clRed;
  p->Border()->VisibleBorders()->Top = false;
  p->Border()->BorderOffsets()->Bottom = 4;
  p->Background()->Color = clYellow;
  p->Tabs()->Add()->SetPosition(40);
  p->Tabs()->Add()->SetPosition(80);
  p->Tabs()->GetItem(1)->Leader = "-";
  p->DefStyleNo = 6;
  p->ModifiedProperties2 = {rfpiTabs};
  TRFListInfo* l = style.ListStyles()->Add();
  l->OneLevelPreview = true;
  TRFListLevel* lv = l->Levels()->Add();
  lv->ListType = rflstUnicodeBullet;
  lv->FormatStringW = u"\u25A0\u2022";
  lv->FormatString = "%0:s.";
  lv->GetFont()->SetName("Symbol");
  lv->GetFont()->SetColor(clBlue);
  l->Levels()->Add()->ListType = rflstUpperRoman;
  TRFListLevel* pictured = l->Levels()->Add();
  pictured->ListType = rflstPicture;
  TBitmap marker;
  marker.SetSize(3, 2);
  // The single red pixel lets a test tell the loaded picture from a blank one of the same size.
  marker.Canvas()->SetPixels(1, 1, clRed);
  TPicture picture;
  picture.SetGraphic(&marker);
  pictured->SetPicture(&picture);
  TRFStyleTemplate* a = style.StyleTemplates()->Add();
  a->SetName("Normal");
  a->ValidTextProperties = {rffiSize};
  a->TextStyle()->Size = 11;
  TRFStyleTemplate* b = style.StyleTemplates()->Add();
  b->ValidParaProperties1 = {rfpiLeftIndent};
  b->ValidParaProperties2 = {rfpiTabs};
  b->ParaStyle()->LeftIndent = 30;
  // The link is made by the parent's identifier, so it survives reading only if the identifiers
  // do.
  b->SetParentId(a->GetId());
}

// Compares the counts first, so that each index is valid in both collections, then the pairs in
// order. StyleName is compared separately from IsSimpleEqual.
template <class C>
bool SameStyles(C* x, C* y) {
  if (x->Count() != y->Count()) return false;
  for (int i = 0; i < x->Count(); ++i)
    if (!x->GetItem(i)->IsSimpleEqual(y->GetItem(i), false, false) || x->GetItem(i)->StyleName != y->GetItem(i)->StyleName)
      return false;
  return true;
}

TEST(RFStreaming, GoldenBytesOfASmallCollection) {
  TFontInfos infos(TFontInfo::StaticClass(), nullptr);
  TFontInfo* s = infos.Add();
  s->Size = 12;
  s->Style = {fsBold};
  s->Color = clRed;
  // Names and texts carry their length in the byte before them, as in \x04Size, and the size 12 is
  // \x0C. The length 77 is passed because the bytes include zeros, at which a plain C string would
  // end. Literals are split where the next letter is a hex digit: \x05 followed directly by Arial
  // would be read as one longer escape.
  const std::string golden("\x0E\x01"
                           "\x09StyleName\x06\x0A" "Font Style"
                           "\x08" "FontName\x06\x05" "Arial"
                           "\x04Size\x02\x0C"
                           "\x05Style\x0B\x06" "fsBold\x00"
                           "\x05" "Color\x07\x05" "clRed"
                           "\x00\x00",
                           77);
  EXPECT_EQ(Bytes(&infos), golden);
}

TEST(RFStreaming, EveryCollectionReadsBackEqual) {
  TRFStyle style(nullptr);
  FillStyle(style);
  TRFStyle copy(nullptr);
  // The copies start with their default styles, so equal counts afterwards also show that loading
  // replaces the old items instead of adding to them: 7 text styles, not 13.
  for (auto [from, to] : {std::pair<TCustomRFInfos*, TCustomRFInfos*>{style.TextStyles(), copy.TextStyles()},
                          {style.ParaStyles(), copy.ParaStyles()},
                          {style.ListStyles(), copy.ListStyles()}}) {
    TStringStream st;
    from->SaveToStream(&st);
    // Writing leaves the position at the end, so loading would find nothing without this.
    st.SetPosition(0);
    to->LoadFromStream(&st);
  }
  EXPECT_TRUE(SameStyles(style.TextStyles(), copy.TextStyles()));
  EXPECT_TRUE(SameStyles(style.ParaStyles(), copy.ParaStyles()));
  EXPECT_TRUE(SameStyles(style.ListStyles(), copy.ListStyles()));
  EXPECT_EQ(copy.ListStyles()->GetItem(0)->Levels()->GetItem(0)->FormatStringW, u"\u25A0\u2022");
  EXPECT_EQ(copy.ListStyles()->GetItem(0)->Levels()->GetItem(0)->GetFont()->Name(), "Symbol");
  TGraphic* copied = copy.ListStyles()->GetItem(0)->Levels()->GetItem(2)->Picture()->Graphic();
  // Must stop the test on failure, because the static_cast below relies on the type.
  ASSERT_TRUE(dynamic_cast<TBitmap*>(copied));
  EXPECT_EQ(static_cast<TBitmap*>(copied)->Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(copy.ParaStyles()->GetItem(2)->ModifiedProperties2, (TRFParaInfoProperties{rfpiTabs}));
  TStringStream templates;
  style.StyleTemplates()->SaveToStream(&templates);
  templates.SetPosition(0);
  copy.StyleTemplates()->LoadFromStream(&templates);
  ASSERT_EQ(copy.StyleTemplates()->Count(), 2);
  TRFStyleTemplate* b = copy.StyleTemplates()->GetItem(1);
  EXPECT_EQ(b->GetId(), style.StyleTemplates()->GetItem(1)->GetId());
  // The parent has to be the copy's own first template, not the object in the source collection.
  EXPECT_EQ(b->Parent(), copy.StyleTemplates()->GetItem(0));
  EXPECT_EQ(copy.StyleTemplates()->NormalStyleTemplate(), copy.StyleTemplates()->GetItem(0));
  EXPECT_EQ(b->ParaStyle()->LeftIndent, 30);
  EXPECT_EQ(b->ValidParaProperties2, (TRFParaInfoProperties{rfpiTabs}));
}

TEST(RFStreaming, TheComponentReadsBackEqual) {
  TRFStyle style(nullptr);
  FillStyle(style);
  style.SetName("RFStyle1");
  style.SelColor = clNavy;
  style.EndnoteNumbering = rfseqUpperAlpha;
  TStringStream st;
  WriteComponentToStream(&st, &style);
  EXPECT_EQ(st.DataString().substr(0, 4), "TPF0");
  st.SetPosition(0);
  TRFStyle copy(nullptr);
  ReadComponentFromStream(&st, &copy);
  EXPECT_EQ(copy.SelColor, clNavy);
  EXPECT_EQ(copy.EndnoteNumbering, rfseqUpperAlpha);
  EXPECT_TRUE(SameStyles(style.TextStyles(), copy.TextStyles()));
  EXPECT_TRUE(SameStyles(style.ParaStyles(), copy.ParaStyles()));
  EXPECT_TRUE(SameStyles(style.ListStyles(), copy.ListStyles()));
  ASSERT_EQ(copy.StyleTemplates()->Count(), 2);
  EXPECT_EQ(copy.StyleTemplates()->GetItem(1)->Parent(), copy.StyleTemplates()->GetItem(0));
}

TEST(RFStreaming, DefaultsAndLegacyProperties) {
  TRFListLevelCollection levels(nullptr);
  levels.Add();
  TStringStream st;
  WriteCollectionToStream(&st, &levels);
  // The four bytes only open and close the collection and its one item.
  EXPECT_EQ(st.DataString(), std::string("\x0E\x01\x00\x00", 4));  // a new level writes nothing
  // the legacy switch and code property are read
  TStringStream legacy(std::string("\x0E\x01"
                                   "\x0DSingleSymbols\x09"
                                   "\x00\x00",
                                   19));
  TFontInfos infos(TFontInfo::StaticClass(), nullptr);
  infos.LoadFromStream(&legacy);
  ASSERT_EQ(infos.Count(), 1);
  // The one old switch, stored as true, turns into two protection options.
  EXPECT_EQ(infos.GetItem(0)->Protection, (TRFProtectOptions{rfprStyleProtect, rfprDoNotAutoSwitch}));
  TStringStream code(std::string("\x0E\x01"
                                 "\x10" "FormatStringCode\x06\x06" "4142ZZ"
                                 "\x11" "FormatStringCodeW\x06\x02" "41"
                                 "\x00\x00",
                                 51));
  // The code is read as pairs of hex digits, 41 for A and 42 for B, and reading stops at ZZ, which
  // is not a hex number. The level already in the collection is replaced, so the count stays 1.
  ReadCollectionFromStream(&code, &levels);
  ASSERT_EQ(levels.Count(), 1);
  EXPECT_EQ(levels.GetItem(0)->FormatString, "AB");
  OmitListIDs = true;
  TRFListInfos lists(TRFListInfo::StaticClass(), nullptr);
  lists.Add();
  EXPECT_EQ(Bytes(&lists).find("LstID"), AnsiString::npos);
  // The switch is not local to this test, so it is turned off again before anything else saves
  // lists.
  OmitListIDs = false;
  EXPECT_NE(Bytes(&lists).find("LstID"), AnsiString::npos);
}

TEST(RFStreaming, DamagedStreamsLeaveTheStylesAlone) {
  TRFStyle style(nullptr);
  FillStyle(style);
  TStringStream st;
  style.TextStyles()->SaveToStream(&st);
  const AnsiString bytes = st.DataString();
  TRFStyle target(nullptr);
  // Each cut is shorter than the full stream, so each load must fail; the prefixes are 0, 7, 14
  // bytes long and so on. The source has 7 text styles and the target 6, so a load that went
  // through would show in the count.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    TStringStream damaged(bytes.substr(0, cut));
    EXPECT_THROW(target.TextStyles()->LoadFromStream(&damaged), EReadError) << cut;
    EXPECT_EQ(target.TextStyles()->Count(), 6);
    EXPECT_EQ(target.TextStyles()->GetItem(0)->FontName, "Arial");
  }
  TStringStream unknown(std::string("\x0E\x01\x04Nope\x02\x01\x00\x00", 10));
  EXPECT_THROW(target.ParaStyles()->LoadFromStream(&unknown), EReadError);
  TStringStream badColor(std::string("\x0E\x01\x05" "Color\x07\x03" "clX\x00\x00", 14));
  EXPECT_THROW(target.TextStyles()->LoadFromStream(&badColor), EReadError);
  EXPECT_EQ(target.ParaStyles()->Count(), 2);
}


// With QZ_RICHTEXT_CORPUS set to a folder, writes the seeds of the fuzz target richtext_tpf0 there: a
// selector byte (0 text, 1 paragraph, 2 list styles, 3 templates, 4 the component) and the stream.
TEST(RFStreaming, FuzzCorpusSeeds) {
  const char* folder = std::getenv("QZ_RICHTEXT_CORPUS");
  if (!folder) GTEST_SKIP();
  TRFStyle style(nullptr);
  FillStyle(style);
  style.SetName("RFStyle1");
  TStringStream text, para, list, templates, component;
  style.TextStyles()->SaveToStream(&text);
  style.ParaStyles()->SaveToStream(&para);
  style.ListStyles()->SaveToStream(&list);
  style.StyleTemplates()->SaveToStream(&templates);
  WriteComponentToStream(&component, &style);
  // The selector is a char, so it goes out as one raw byte, 0 and not the digit. Binary mode keeps
  // line-end bytes in the stream unchanged.
  auto save = [&](const char* name, char selector, const AnsiString& bytes) {
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << selector << bytes;
  };
  save("text", 0, text.DataString());
  save("para", 1, para.DataString());
  save("list", 2, list.DataString());
  save("templates", 3, templates.DataString());
  save("component", 4, component.DataString());
  // The first 40 bytes alone make a seed whose stream ends too early.
  save("text-cut", 0, text.DataString().substr(0, 40));
}

}  // namespace
}  // namespace qz
