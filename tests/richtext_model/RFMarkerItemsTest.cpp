#include "richtext/model/RFMarkerItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFHTMLExport.h"

#include "platform/richedit/Rtf.h"
#include "platform/rtl/Random.h"
#include "tests/richtext_model/TestSelection.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class RFMarkerItems : public ::testing::Test {
 protected:
  RFMarkerItems() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    doc_.RFFOptions = 0;
    // list 0: "1." / "1.1." / "1.1.1." in upper roman, decimal, lower alpha; list 1: bullets
    TRFListInfo* numbered = style_.ListStyles()->Add();
    numbered->StyleName = "Numbers";
    const TRFListType types[] = {rflstUpperRoman, rflstDecimal, rflstLowerAlpha};
    const char* formats[] = {"%0:s.", "%0:s.%1:s.", "%0:s.%1:s.%2:s."};
    for (int i = 0; i < 3; ++i) {
      TRFListLevel* level = numbered->Levels()->Add();
      level->ListType = types[i];
      level->FormatString = formats[i];
      level->Options = {};
    }
    TRFListInfo* bullets = style_.ListStyles()->Add();
    bullets->StyleName = "Bullets";
    bullets->Levels()->Add()->FormatString = "*";
  }
  TRFMarkerItemInfo* AddMarker(Integer listNo, Integer level, const char* text = "x", Integer restartAt = 0) {
    TRFMarkerItemInfo* marker = TRFMarkerItemInfo::CreateMarker(&doc_, listNo, level, restartAt, restartAt > 0);
    doc_.AddItem("", marker);
    doc_.AddRawText(text, 0, -1);
    return marker;
  }
  std::vector<AnsiString> MarkerTexts() {
    std::vector<AnsiString> texts;
    for (int i = 0; i < doc_.ItemCount(); ++i)
      if (auto* m = dynamic_cast<TRFMarkerItemInfo*>(doc_.GetItem(i))) texts.push_back(m->DisplayText);
    return texts;
  }
  TRFListLevel* Level(int list, int level) { return style_.ListStyles()->GetItem(list)->Levels()->GetItem(level); }
  TRFStyle style_;
  TSelectedDocument doc_;
};

using Texts = std::vector<AnsiString>;

TEST_F(RFMarkerItems, Numbering) {
  struct Case {
    std::vector<Integer> levels;
    bool levelReset, legal;
    Texts texts;
  } cases[] = {
      {{0, 1, 1, 0}, false, false, {"I.", "I.1.", "I.2.", "II."}},
      {{0, 1, 0, 1}, false, false, {"I.", "I.1.", "II.", "II.2."}},
      {{0, 1, 0, 1}, true, false, {"I.", "I.1.", "II.", "II.1."}},
      {{0, 0, 1}, true, true, {"I.", "II.", "2.1."}},  // legal numbering: the upper level in decimal
      {{2, 1}, false, false, {"I.1.a.", "I.2."}},     // a level-1 marker after only a deeper one
      {{5}, false, false, {"I.1.a."}},                 // beyond the last level: the last level
  };
  for (const Case& c : cases) {
    doc_.Clear();
    Level(0, 1)->Options = c.levelReset ? TRFListLevelOptions{rfloLevelReset} : TRFListLevelOptions{};
    if (c.legal) Level(0, 1)->Options.Include(rfloLegalStyleNumbering);
    for (Integer level : c.levels) AddMarker(0, level);
    EXPECT_EQ(MarkerTexts(), c.texts) << c.levels.size() << c.levelReset << c.legal;
  }
}

TEST_F(RFMarkerItems, ListsRestartsAndRemoval) {
  AddMarker(0, 0);
  AddMarker(1, 0);
  TRFMarkerItemInfo* restart = AddMarker(0, 0);
  restart->Reset = true;
  restart->StartFrom = 5;
  AddMarker(0, 0);
  doc_.GetMarkerList(false)->Renumber(0, &style_);
  EXPECT_EQ(MarkerTexts(), (Texts{"I.", "*", "V.", "VI."}));
  EXPECT_EQ(doc_.GetItem(2)->AsText(0, &doc_, false), "* ");
  EXPECT_EQ(doc_.GetItem(0)->AsText(0, &doc_, false), "I. ");
  doc_.DeleteItems(4, 2);
  EXPECT_EQ(MarkerTexts(), (Texts{"I.", "*", "II."}));
  doc_.DeleteItems(0, doc_.ItemCount());
  EXPECT_EQ(doc_.GetMarkerList(false), nullptr);
}

TEST_F(RFMarkerItems, RecordsReadBackByteForByte) {
  AddMarker(0, 1)->NoHTMLImageSize = true;
  AddMarker(1, 0);
  for (TRFFOptions names : {TRFFOptions{0}, rffoUseStyleNames}) {
    doc_.RFFOptions = names;
    TStringStream st;
    ASSERT_TRUE(doc_.SaveRFFToStream(&st, nullptr));
    const AnsiString rff = st.DataString();
    if (!names)
      EXPECT_EQ(rff, "-8 1 3\r\n-11 1 0 0 0 0 0 1 0 0\r\nnohtmlsize=1\r\n0 1 -1 1 0 0\r\nx\r\n"
                     "-11 0 0 0 0 0 1 0 0 0\r\n0 1 -1 1 0 0\r\nx\r\n");
    else
      EXPECT_NE(rff.find(" 0 0 0 \"Bullets\" 0 0 0\r\n"), AnsiString::npos) << rff;
    TStringStream in(rff);
    ASSERT_TRUE(doc_.LoadRFFFromStream(&in, nullptr));
    EXPECT_EQ(MarkerTexts(), (Texts{"I.1.", "*"}));
    TStringStream again;
    ASSERT_TRUE(doc_.SaveRFFToStream(&again, nullptr));
    EXPECT_EQ(again.DataString(), rff);
  }
  // a name no list has selects list 0; a marker read last gets a text after it
  TStringStream unknown("-8 1 3\r\n-11 0 0 0 0 0 \"Nope\" 0 0 0\r\n");
  ASSERT_TRUE(doc_.LoadRFFFromStream(&unknown, nullptr));
  ASSERT_EQ(doc_.ItemCount(), 2);
  EXPECT_EQ(static_cast<TRFMarkerItemInfo*>(doc_.GetItem(0))->ListNo, 0);
  EXPECT_TRUE(doc_.GetItem(1)->GetContinuesPara());
  // a list number beyond the list styles
  TStringStream beyond("-8 1 3\r\n-11 0 0 0 0 0 7 0 0 0\r\n");
  EXPECT_TRUE(doc_.LoadRFFFromStream(&beyond, nullptr));
  EXPECT_EQ(doc_.RFFWarnings, rffwUnknownStyles);
}

TEST_F(RFMarkerItems, SelectionInsideAListParagraph) {
  AddMarker(0, 0, "one");
  AddMarker(0, 1, "two ");
  doc_.AddRawText("words", 0, -1);
  doc_.Bounds = {3, 2, 4, 4, ""};  // "wo" + "wor"
  TStringStream st;
  ASSERT_TRUE(doc_.SaveRFFToStream(&st, true, nullptr, nullptr, clNone));
  // the marker goes first; the cut text continues its paragraph
  EXPECT_EQ(st.DataString(), "-8 1 3\r\n-11 0 0 0 0 0 0 1 0 0\r\n0 1 -1 1 0 0\r\nwo \r\n0 1 -1 1 0 0\r\nwor\r\n");
  TRFDocument read(&style_);
  TStringStream in(st.DataString());
  ASSERT_TRUE(read.LoadRFFFromStream(&in, nullptr));
  ASSERT_EQ(read.ItemCount(), 3);
  EXPECT_EQ(static_cast<TRFMarkerItemInfo*>(read.GetItem(0))->Level, 1);
  EXPECT_EQ(read.GetItem(1)->ItemText, "wo ");
  EXPECT_TRUE(read.GetItem(1)->GetContinuesPara());
  EXPECT_TRUE(read.GetItem(2)->GetContinuesPara());

  // RTF: the marker's paragraph, then the two cut texts
  TStringStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, true, clNone));
  const AnsiString selected = rtf.DataString();
  const std::size_t marker = selected.find("{\\listtext"), wo = selected.find("wo "), wor = selected.find("wor");
  ASSERT_NE(marker, AnsiString::npos) << selected;
  EXPECT_LT(marker, wo);
  EXPECT_LT(wo, wor);
  EXPECT_EQ(selected.find("one"), AnsiString::npos);
  EXPECT_EQ(selected.find("words"), AnsiString::npos);
  EXPECT_EQ(selected.find("\\par "), AnsiString::npos);  // one paragraph
  EXPECT_EQ(selected.substr(selected.size() - 5), " wor}");  // not ended: the range ends inside it
  doc_.Bounds = {0, 0, 4, 6, ""};
  TStringStream all, full;
  RandSeed = 29;  // the same list identifiers
  ASSERT_TRUE(doc_.SaveRTFToStream(&all, true, clNone));
  RandSeed = 29;
  ASSERT_TRUE(doc_.SaveRTFToStream(&full, false, clNone));
  EXPECT_EQ(all.DataString(), full.DataString());
  doc_.Bounds = {3, 2, 4, 4, ""};

  // as a part of the document: the cut paragraphs and the two markers before the range
  TRFLayoutInfo layout;
  TStringStream part;
  ASSERT_TRUE(doc_.SaveRFFToStreamEx(&part, 2, &layout, nullptr, clNone));
  EXPECT_EQ(layout.FirstParaCut, 1);
  EXPECT_EQ(layout.LastParaCut, 1);
  EXPECT_EQ(layout.CutParaListNo, 0);
  EXPECT_EQ(layout.CutParaLevel, 1);
  const AnsiString rff = part.DataString();
  const AnsiString block = "-8 1 3\r\n-9 2 0 0 0 0 6\r\n\r\n";
  ASSERT_EQ(rff.substr(0, block.size()), block) << rff;
  TRFMarkerList markers;
  ASSERT_TRUE(markers.LoadFromHex(rff.substr(block.size(), rff.find('\r', block.size()) - block.size()), &doc_));
  ASSERT_EQ(markers.Count(), 2);
  EXPECT_EQ(markers.GetItem(1)->Level, 1);
  // a whole paragraph is not cut
  doc_.Bounds = {0, 0, 1, 4, ""};
  TRFLayoutInfo whole;
  ASSERT_TRUE(doc_.SaveRFFToStreamEx(&part, 2, &whole, nullptr, clNone));
  EXPECT_EQ(whole.FirstParaCut, 0);
  EXPECT_EQ(whole.LastParaCut, 0);
  EXPECT_EQ(whole.CutParaListNo, -1);
}

TEST_F(RFMarkerItems, BinaryListForm) {
  AddMarker(0, 0);
  AddMarker(0, 1)->Reset = true;
  TRFMarkerList* list = doc_.GetMarkerList(false);
  TMemoryStream st;
  list->SaveToStream(&st, 2, true);
  ASSERT_EQ(st.Size(), 4 + 8 + 2 * 17);
  const Byte* bytes = static_cast<const Byte*>(st.Memory());
  EXPECT_EQ(bytes[0], 42);            // the size
  EXPECT_EQ(bytes[8], 2);             // the count
  EXPECT_EQ(bytes[12 + 17 + 8], 1);   // the second marker's reset
  TRFMarkerList read;
  st.SetPosition(0);
  read.LoadFromStream(&st, &doc_, true);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.GetItem(1)->Level, 1);
  EXPECT_EQ(read.GetItem(1)->Counter, list->GetItem(1)->Counter);
  EXPECT_TRUE(read.GetItem(1)->Reset);
  TStringStream hex;
  list->SaveAsHexLine(&hex, 2);
  EXPECT_TRUE(read.LoadFromHex(hex.DataString().substr(0, hex.DataString().size() - 2), &doc_));
  EXPECT_EQ(read.Count(), 2);
  EXPECT_THROW(read.LoadFromBinary(std::string("\0\0\0\0\x05\0\0\0", 8), &doc_), EReadError);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

TEST_F(RFMarkerItems, RtfListTablesAndHtmlLists) {
  AddMarker(0, 0, "one");
  AddMarker(0, 1, "two", 7);
  AddMarker(1, 0, "three");
  TStringStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
  const AnsiString r = rtf.DataString();
  EXPECT_NE(r.find("\\listoverridecount0\\ls1}\r\n{\\listoverride\\listid"), AnsiString::npos) << r;
  EXPECT_NE(r.find("\\listoverridecount2{\\lfolevel}{\\lfolevel\\listoverridestartat\\levelstartat7}\\ls2}"),
            AnsiString::npos);
  EXPECT_NE(r.find("\\listoverridecount0\\ls3}"), AnsiString::npos);
  EXPECT_NE(r.find("{\\listtext\\pard\\plain\\f0\\fs16 I.7.\\tab}\\ls2\\ilvl1 "), AnsiString::npos);
  EXPECT_NE(r.find("{\\listtext\\pard\\plain\\f0\\fs16 *\\tab}\\ls3\\ilvl0 "), AnsiString::npos);
  EXPECT_NE(r.find("{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}"), AnsiString::npos);
  TStringStream html;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&html, "", "", rfsoOnlyBody | rfsoNoStyle0Tags, clNone, 0, 0, 0, 0));
  EXPECT_EQ(html.DataString(), "<ol type=\"I\">\r\n<li value=1>one</li>\r\n<ol>\r\n<li value=7>two</li>\r\n"
                               "</ol></ol>\r\n<ul>\r\n<li>three</li>\r\n</ul>\r\n");
  TStringStream text;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&text, "", "", rfsoOnlyBody | rfsoNoStyle0Tags | rfsoMarkersAsText, clNone, 0, 0,
                                    0, 0));
  EXPECT_NE(text.DataString().find("<div><font size=1>I.7.</font>\r\ntwo</div>"), AnsiString::npos) << text.DataString();
}

// A marker's paragraph takes the level's indents and list tab, and only the tab stops after the list tab;
// the paragraph after a marker paragraph resets the properties.
TEST_F(RFMarkerItems, RtfMarkerParagraphsTakeTheLevelsIndents) {
  RFPixelsPerInchOverride = 96;
  TRFListLevel* level = Level(0, 1);
  level->LeftIndent = 20;
  level->MarkerIndent = 5;
  level->FirstIndent = 10;
  TRFTabInfos* tabs = style_.ParaStyles()->GetItem(0)->Tabs();
  tabs->Add()->SetPosition(10);
  tabs->Add()->SetPosition(100);
  AddMarker(0, 1, "one");
  AddMarker(0, 1, "two");
  AddMarker(0, 0, "three");
  doc_.AddRawText("after", 0, 0);
  TStringStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
  RFPixelsPerInchOverride = 0;
  const AnsiString r = rtf.DataString();
  const std::size_t body = r.find("\\listoverridetable");
  ASSERT_NE(body, AnsiString::npos);
  const AnsiString b = r.substr(body);
  EXPECT_NE(b.find("\\pard\\li300\\fi-225\\jclisttab\\tx450\\tx1500\\ql"), AnsiString::npos) << b;
  EXPECT_EQ(b.find("\\pard\\li300", b.find("\\pard\\li300") + 1), AnsiString::npos);  // same level, no \pard
  EXPECT_NE(b.find("\\par \\plain\\pard\\li0\\fi0\\jclisttab\\tx150\\tx1500\\ql"), AnsiString::npos) << b;
  EXPECT_NE(b.find("\\par \\plain\\pard\\fi0\\li0\\tx150\\tx1500\\ql"), AnsiString::npos) << b;
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A part of the document (a printed page) keeps the numbers the whole gave its markers: they are written as
// explicit starts, and the markers before the part come back as the list that the part's own continue.
TEST_F(RFMarkerItems, PartsKeepTheNumbersOfTheWhole) {
  AddMarker(0, 0, "a");
  AddMarker(0, 0, "b");
  AddMarker(0, 1, "c");
  AddMarker(0, 1, "d");
  AddMarker(1, 0, "e");
  doc_.Bounds = {4, 0, 9, 2, ""};  // from the marker of "c" to the end
  TRFLayoutInfo layout;
  TStringStream part;
  ASSERT_TRUE(doc_.SaveRFFToStreamEx(&part, 2, &layout, nullptr, clNone));
  const AnsiString rff = part.DataString();
  EXPECT_NE(rff.find("\r\n-11 0 0 0 0 0 0 1 1 1\r\n0 1 -1 1 0 0\r\nc\r\n-11 0 0 0 0 0 0 1 2 1\r\n"), AnsiString::npos)
      << rff;
  struct Case {
    TRFFOptions options;
    Texts texts;
  } cases[] = {
      {rffoLoadLayout, {"II.1.", "II.2.", "*"}},  // under the second marker of the whole
      {0, {"I.1.", "I.2.", "*"}},                 // without the markers before: under the level's start
  };
  for (const Case& c : cases) {
    TRFDocument read(&style_);
    read.RFFOptions = c.options;
    TStringStream in(rff);
    ASSERT_TRUE(read.LoadRFFFromStream(&in, nullptr));
    Texts texts;
    for (int i = 0; i < read.ItemCount(); ++i)
      if (auto* m = dynamic_cast<TRFMarkerItemInfo*>(read.GetItem(i))) texts.push_back(m->DisplayText);
    EXPECT_EQ(texts, c.texts) << c.options;
    // the document's own markers stay its own
    TRFMarkerList* own = read.GetMarkerList(false);
    ASSERT_EQ(own->Count(), 3);
    for (int i = 0; i < own->Count(); ++i) EXPECT_GE(read.GetItemNo(own->GetItem(i)), 0);
    EXPECT_EQ(read.GetPrevMarkerList() != nullptr, c.options != 0);
    read.DeleteItems(0, 2);
    EXPECT_EQ(own->Count(), 2);
    read.Clear();
    EXPECT_EQ(read.GetPrevMarkerList(), nullptr);
  }

  // a page of the document (mode 3) writes them the same way; the markers keep their own starts
  doc_.State[dsSavingPage] = true;
  TStringStream page;
  ASSERT_TRUE(doc_.SaveRFFToStream(&page, nullptr));
  doc_.State[dsSavingPage] = false;
  EXPECT_NE(page.DataString().find("-11 0 0 0 0 0 0 0 2 1\r\n"), AnsiString::npos) << page.DataString();
  TStringStream whole;
  ASSERT_TRUE(doc_.SaveRFFToStream(&whole, nullptr));
  EXPECT_NE(whole.DataString().find("-11 0 0 0 0 0 0 0 0 0\r\n0 1 -1 1 0 0\r\nb\r\n"), AnsiString::npos);
}

// The plain text of a selection: the texts cut at both ends, after the text of a list marker that begins the
// selection's first line.
TEST_F(RFMarkerItems, PlainTextOfTheSelection) {
  AddMarker(0, 0, "one");
  AddMarker(0, 1, "two ");
  doc_.AddRawText("words", 0, -1);
  const TSelection cases[] = {
      {3, 2, 4, 4, "I.1. wo wor"},
      {1, 2, 3, 3, "I. ne\r\nI.1. tw"},
      {1, 4, 4, 1, "I. \r\nI.1. two "},  // from the end of "one" to the start of "words"
      {2, 1, 3, 5, "I.1. two "},         // after the marker
      {0, 0, 4, 6, "I. one\r\nI.1. two words"},
  };
  for (const TSelection& c : cases) {
    doc_.Bounds = c;
    TStringStream st;
    ASSERT_TRUE(doc_.SaveTextToStream("", &st, false, false, false, true, 80));
    EXPECT_EQ(st.DataString(), c.Expected) << c.StartNo << "," << c.StartOffs;
  }
  TStringStream all;
  ASSERT_TRUE(doc_.SaveTextToStream("", &all, false, false, false, 80));
  EXPECT_EQ(all.DataString(), "I. one\r\nI.1. two words");
  doc_.Bounds = {3, 2, 4, 4, ""};
  TStringStream wide;
  ASSERT_TRUE(doc_.SaveTextToStream("", &wide, true, true, false, true, 80));
  EXPECT_EQ(wide.DataString(), RFWideStringToRawUnicode(u"\xFEFFI.1. wo wor"));
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// Header and footer go after the list tables with the tables of the body; their markers get overrides of their
// own, numbered on after the body's; readers that skip them keep the body.
TEST_F(RFMarkerItems, RtfHeaderAndFooter) {
  AddMarker(0, 0, "one");
  AddMarker(0, 1, "two", 7);
  TRFDocument head(&style_), foot(&style_);
  head.AddItem("", TRFMarkerItemInfo::CreateMarker(&head, 0, 0, 3, true));
  head.AddRawText("head", 0, -1);
  foot.AddRawText("foot", 0, 0);
  auto* rule = static_cast<TRFBreakItemInfo*>(CreateRichFlowItem(rfsBreak, &foot));
  rule->Color = 0x654321;
  foot.AddItem("", rule);
  TStringStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, false, clNone, &head, &foot));
  const AnsiString r = rtf.DataString();
  EXPECT_NE(r.find("\\red33\\green67\\blue101;}"), AnsiString::npos);  // the footer's rule colour, 17
  const std::size_t overrides = r.find("{\\*\\listoverridetable"), header = r.find("}\r\n{\\header "),
                    body = r.find("}\r\n\\pard");
  ASSERT_TRUE(overrides < header && header < body) << r;
  const AnsiString table = r.substr(overrides, header - overrides);
  for (int ls = 1; ls <= 8; ++ls) {  // body 1 to 3, header 4 to 6, footer 7 and 8, each named once
    const AnsiString name = "\\ls" + std::to_string(ls) + "}";
    EXPECT_TRUE(table.find(name) != AnsiString::npos && table.find(name) == table.rfind(name)) << ls;
  }
  EXPECT_NE(table.find("\\listoverridecount1{\\lfolevel\\listoverridestartat\\levelstartat3}\\ls5}"), AnsiString::npos);
  EXPECT_EQ(r.substr(header + 3, body - header - 2),
            "{\\header \r\n\\pard\\li0\\fi0\\jclisttab\\tx150\\ql\\ri0\\sb0\\sa0\\itap0 "
            "{\\listtext\\pard\\plain\\f0\\fs16 III.\\tab}\\ls5\\ilvl0 \\plain \\f0\\fs20 head\\par}"
            "{\\footer \r\n\\pard\\fi0\\li0\\ql\\ri0\\sb0\\sa0\\itap0 \\plain \\f0\\fs20 foot\r\n"
            "\\par \\pard\\plain\\fs6\\brdrb\\brdrs\\brdrw15\\brdrcf17\\par\\pard\\par}");
  EXPECT_NE(r.find("I.7.\\tab}\\ls2\\ilvl1 ", body), AnsiString::npos);  // the body keeps its own numbers
  const ReadResult read = ReadRtf(r, CharFormat());
  ASSERT_FALSE(read.failed);
  const std::u16string& chars = read.text.Chars();
  EXPECT_NE(chars.find(u"one"), std::u16string::npos);
  EXPECT_NE(chars.find(u"two"), std::u16string::npos);
  EXPECT_EQ(chars.find(u"head"), std::u16string::npos);
  EXPECT_EQ(chars.find(u"foot"), std::u16string::npos);
}

}  // namespace
}  // namespace qz
