/*
 * Checks that a document survives being written to and read from its stream format, in the text
 * form and in the binary form. The base fixture pairs a style sheet with a document; Fill gives a
 * known set of items, and Save and Load move documents through strings, so tests can compare exact
 * bytes or feed hand-written records. Derived fixtures add list levels drawing from an image list
 * or a picture, and their tests also swap the saved list block for one built by hand. Options stay
 * set on the shared document until a test changes them, so statement order inside a test matters.
 */
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFRTFExport.h"

#include "platform/classes/Filers.h"
#include "platform/controls/Graphics.h"
#include "platform/controls/ImgList.h"
#include "tests/richtext_model/TestDocParameters.h"
#include "tests/richtext_model/TestSelection.h"

#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFUnicode.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

using namespace std::string_literals;


// Members are built in declaration order, so style_ must stay declared before doc_, which takes
// its address; on destruction the document then goes first.
class RFFFormat : public ::testing::Test {
 protected:
  RFFFormat() : style_(nullptr), doc_(&style_) {
    // Done before a test creates an item by its kind number, as Fill does directly and a load does
    // from the records.
    RFRegisterItemClasses();
    style_.TextStyles()->Add()->Unicode = true;
    // The style just added is the last one. Tests build record headers from this index instead of
    // assuming how many styles a new sheet has.
    unicode_ = style_.TextStyles()->Count() - 1;
    // With no flags set, Save gives the text form without style, layout or property records; tests
    // that need those set their own options.
    doc_.RFFOptions = 0;
  }
  // A checkpoint, two paragraphs of one style, a rule, a tab with a hint and a Unicode text continuing it.
  void Fill(TRFDocument& doc) {
    // The checkpoint is no item of its own: it belongs to the text added next, so a filled
    // document counts five items, with the checkpoint on item 0.
    doc.AddNamedCheckpoint("cp", true, {});
    doc.AddRawText("Hello", 0, 0);
    doc.AddRawText("World", 0, 0);
    TCustomRFItemInfo* rule = CreateRichFlowItem(rfsBreak, &doc);
    doc.AddItem("", rule);
    TCustomRFItemInfo* tab = CreateRichFlowItem(rfsTab, &doc);
    // -1 asks to continue the current paragraph. Behind the rule that does not happen: GoldenText
    // finds 0 in the tab's record, while the text after the tab keeps -1.
    tab->ParaNo = -1;
    tab->Hint = "h";
    doc.AddItem("", tab);
    // An item in a Unicode style holds its text as UTF-16 bytes, low byte first, so this one
    // character is the two bytes E4 00.
    doc.AddRawText(RFWideStringToRawUnicode(u"\u00E4"), unicode_, -1);
  }
  // A failed save is recorded without stopping the test, so the caller still gets whatever bytes
  // were written.
  static AnsiString Save(TRFDocument& doc, TRFLayoutInfo* layout = nullptr) {
    TStringStream st;
    EXPECT_TRUE(doc.SaveRFFToStream(&st, layout));
    return st.DataString();
  }
  // Hands the result back unchecked, because many cases expect a load to fail; success has to be
  // asserted by the caller.
  static bool Load(TRFDocument& doc, const AnsiString& rff, TRFLayoutInfo* layout = nullptr) {
    TStringStream st(rff);
    return doc.LoadRFFFromStream(&st, layout);
  }
  TRFStyle style_;
  TRFDocument doc_;
  int unicode_ = 0;  // the Unicode text style
};

// Pins the text form byte by byte. A record starts with its kind or style number and its line
// count: "0 2 0" is style 0, two lines, paragraph 0, so Hello and World share one record. The
// tab's hint is the single line its header announces. The last record holds its text in
// hexadecimal, E400 for U+00E4 with the low byte first.
TEST_F(RFFFormat, GoldenText) {
  Fill(doc_);
  EXPECT_EQ(Save(doc_),
            AnsiString("-8 1 3\r\n") +
            "-2 1 0 0 0 0 1 0\r\n"
            "cp\r\n"
            "0 2 0 0 0 0\r\n"
            "Hello\r\n"
            "World\r\n"
            "-1 0 0 0 0 0 536870911 0 1\r\n"
            "-12 1 0 0 0 0 0\r\n"
            "hint=h\r\n" +
                std::to_string(unicode_) + " 1 -1 9 3 0\r\n"
            "E400\r\n");
}

TEST_F(RFFFormat, SavesTheSelection) {
  Fill(doc_);
  // Text offsets count from 1 and stand before a character: 2 to 5 in Hello covers characters 2 to
  // 4, "ell", and 6 in World is its end. For the other items 1 is the position after them. Text
  // cut at either side of a paragraph border gets one record per part, as with "lo" and "Wo".
  const TSelection cases[] = {
      {0, 2, 0, 5, "-8 1 3\r\n0 1 0 0 0 0\r\nell\r\n"},  // inside one text item: its part, no checkpoint
      {0, 4, 1, 3, "-8 1 3\r\n-2 1 0 0 0 0 1 0\r\ncp\r\n0 1 0 0 0 0\r\nlo\r\n0 1 0 0 0 0\r\nWo\r\n"},
      {1, 6, 2, 1, "-8 1 3\r\n-1 0 0 0 0 0 536870911 0 1\r\n"},  // after the end of World: only the rule
      {3, 1, 4, 1, "-8 1 3\r\n"},                                     // from after the tab to the Unicode start
      {2, 0, 0, 1, ""},                                                 // reversed: nothing
  };
  for (const TSelection& c : cases) {
    TSelectedDocument doc(&style_);
    doc.RFFOptions = 0;
    // Bounds name item numbers and offsets, so the same content is filled into a new document for
    // each case.
    Fill(doc);
    doc.Bounds = c;
    TStringStream st;
    // The flag after the stream asks for the selection instead of the whole document. The reversed
    // case still returns true and writes no byte, not even the header.
    EXPECT_TRUE(doc.SaveRFFToStream(&st, true, nullptr, nullptr, clNone));
    EXPECT_EQ(st.DataString(), c.Expected) << c.StartNo << ' ' << c.StartOffs;
  }
  // the whole document as the selection: the same bytes as the document's save
  TSelectedDocument whole(&style_);
  whole.RFFOptions = 0;
  Fill(whole);
  // Item 4 is the Unicode text of one character, so offset 2 is its end; with offset 1 in item 0
  // nothing is left outside.
  whole.Bounds = {0, 1, whole.ItemCount() - 1, 2, ""};
  TStringStream st;
  EXPECT_TRUE(whole.SaveRFFToStream(&st, true, nullptr, nullptr, clNone));
  EXPECT_EQ(st.DataString(), Save(doc_));
}

TEST_F(RFFFormat, LoadThenSaveGivesTheSameBytes) {
  Fill(doc_);
  // The line break inside the property must not split it into two lines of the record; the check
  // on Strings(0) below shows it comes back in one piece.
  doc_.GetDocProperties()->Add("author=me\r\nand you");
  TRFLayoutInfo layout;
  layout.LeftMargin = 5;
  layout.MaxTextWidth = 300;
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    // The options are stored on doc_ because Save reads them there. After the loop they still hold
    // the binary flag, which the check after the loop relies on.
    doc_.RFFOptions = static_cast<TRFFOptions>(binary | rffoSaveTextStyles | rffoSaveParaStyles | rffoSaveLayout |
                                               rffoLoadLayout | rffoSaveDocProperties | rffoLoadDocProperties);
    const AnsiString rff = Save(doc_, &layout);
    // The new sheet lacks the Unicode style the fixture added, so finding it at the same index
    // after the load proves that the text styles were read.
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    copy.RFFOptions = doc_.RFFOptions;
    TRFLayoutInfo read;
    // The binary flag is printed so that a failure tells which of the two forms broke.
    ASSERT_TRUE(Load(copy, rff, &read)) << binary;
    EXPECT_EQ(copy.RFFWarnings, 0);
    EXPECT_TRUE(read.WasRead);
    EXPECT_EQ(read.MaxTextWidth, 300);
    EXPECT_EQ(copy.ItemCount(), 5);
    EXPECT_TRUE(style.TextStyles()->GetItem(unicode_)->Unicode);
    EXPECT_EQ(copy.GetItem(0)->Checkpoint->Name, "cp");
    EXPECT_TRUE(copy.GetItem(0)->Checkpoint->RaiseEvent);
    EXPECT_EQ(copy.GetItem(3)->Hint, "h");
    EXPECT_EQ(copy.GetDocProperties()->Strings(0), "author=me\r\nand you");
    // Saved with the layout that was read, not the original one, so a layout value lost on the way
    // would show up as differing bytes.
    EXPECT_EQ(Save(copy, &read), rff) << binary;
  }
  // the binary form ends a Unicode line with U+2029
  EXPECT_NE(Save(doc_, &layout).find("\xE4\0\x29\x20"s), AnsiString::npos);
}

TEST_F(RFFFormat, EdgeCases) {
  // An empty document gives no bytes at all, without the header record, and empty data in turn
  // loads as an empty document.
  EXPECT_EQ(Save(doc_), "");
  EXPECT_TRUE(Load(doc_, ""));
  EXPECT_EQ(doc_.ItemCount(), 0);
  // unknown kinds are skipped with their lines
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n-150 3 0 0 0 0\r\na\r\nb\r\nc\r\n0 1 0 0 0 0\r\nx\r\n"));
  ASSERT_EQ(doc_.ItemCount(), 1);
  EXPECT_EQ(doc_.GetItem(0)->ItemText, "x");
  // style 999 of a style sheet with 2 text styles
  const AnsiString bad = "-8 1 3\r\n999 1 0 0 0 0\r\ny\r\n";
  // Without the conversion option an unknown style number makes the load fail, and the warning
  // flag tells why. With it, the same bytes load and the item takes style 0.
  EXPECT_FALSE(Load(doc_, bad));
  EXPECT_EQ(doc_.RFFWarnings, rffwUnknownStyles);
  doc_.RFFOptions = rffoConvUnknownStylesToZero;
  ASSERT_TRUE(Load(doc_, bad));
  EXPECT_EQ(doc_.GetItem(0)->StyleNo, 0);
  // UTF-8 names and hints
  ASSERT_TRUE(Load(doc_, "-8 1 3 1\r\n0 1 0 0 0 0 \"\xC3\xA4\"\r\nz\r\n"));
  EXPECT_EQ(doc_.GetItem(0)->Hint, "\xE4");
  // a text in a Unicode style is converted
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n" + std::to_string(unicode_) + " 1 0 0 0 0\r\n\xE4\r\n"));
  EXPECT_EQ(doc_.GetItem(0)->ItemText, RFWideStringToRawUnicode(u"\u00E4"));
  EXPECT_EQ(doc_.RFFWarnings, rffwConvToUnicode);
  // a binary length past the end fails, the items read so far stay
  ASSERT_FALSE(Load(doc_, "-8 1 3\r\n0 1 0 0 0 0\r\nq\r\n-9 2 0 0 2 0 1\r\nx\r\n\xFF\xFF\0\0ab"s));
  EXPECT_EQ(doc_.ItemCount(), 1);
  // a record cut short fails
  EXPECT_FALSE(Load(doc_, "-8 1 3\r\n0 3 0 0 0 0\r\na\r\n"));
  // a pending checkpoint after a whole non-text item is written last
  doc_.Clear();
  doc_.AddItem("", CreateRichFlowItem(rfsBreak, &doc_));
  // With no item added after it, the checkpoint stays pending on the document. A load restores it
  // to that same state instead of tying it to the rule.
  doc_.AddNamedCheckpoint("end", false, {});
  const AnsiString trailing = Save(doc_);
  // The record is 23 bytes long: 16 for the header, 3 for the name and 2 for each line end. Its
  // seventh number is 0 since this checkpoint raises no event; in GoldenText it is 1.
  EXPECT_EQ(trailing.substr(trailing.size() - 23), "-2 1 0 0 0 0 0 0\r\nend\r\n");
  ASSERT_TRUE(Load(doc_, trailing));
  ASSERT_TRUE(doc_.PendingCheckpoint);
  EXPECT_EQ(doc_.PendingCheckpoint->Name, "end");
}

TEST_F(RFFFormat, AZeroByteEndsALineAndIsSteppedOver) {
  // 8-bit lines and raw UTF-16 lines (option 8, data mode 0) alike
  const AnsiString unicode = std::to_string(unicode_);
  // The five bytes split into "a", "b" and an empty third line, because each zero ends one line
  // and is then passed.
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n0 3 0 0 0 0\r\na\0b\0\0"s));
  ASSERT_EQ(doc_.ItemCount(), 3);
  EXPECT_EQ(doc_.GetItem(1)->ItemText, "b");
  EXPECT_EQ(doc_.GetItem(2)->ItemText, "");
  // In raw UTF-16 the terminator is a zero unit of two bytes: 61 00, then 00 00, then 62 00. The
  // end of the data closes the second line.
  ASSERT_TRUE(Load(doc_, "-8 1 3\r\n" + unicode + " 2 0 8 0 0\r\na\0\0\0b\0"s));
  ASSERT_EQ(doc_.ItemCount(), 2);
  EXPECT_EQ(doc_.GetItem(1)->ItemText, "b\0"s);
  // a record whose lines run out before its count is refused at the end of the data, whatever it claims
  for (const AnsiString& header : {"0 536870911 0 0"s, unicode + " 536870911 0 8", "-1 536870911 0 0"s}) {
    EXPECT_FALSE(Load(doc_, "-8 1 3\r\n" + header + " 0 0\r\nab\0\0\0\0"s)) << header;
    EXPECT_LE(doc_.ItemCount(), 4) << header;
  }
}

// Breaks in an item text read as the breaks they are; a text the binary form cannot hold fails the save.
TEST_F(RFFFormat, BreaksInItemTextsAreBreaksAndATextThatCannotBeWrittenFailsTheSave) {
  const AnsiString unicode = std::to_string(unicode_);
  const struct {
    AnsiString rff;
    const char* items;  // "|" a line break before the item, "/" a new paragraph
  } cases[] = {
      {"-8 1 3\r\n" + unicode + " 1 0 8 0 0\r\na\0\x28\x20" "b\0\x29\x20"s, "a|b"},
      {"-8 1 3\r\n" + unicode + " 1 0 8 3 0\r\n6100292062000D00\r\n"s, "a/b/"},
      {"-8 1 3\r\n0 1 0 0 0 0\r\na\vb\fc\r\n"s, "a|b/c"},
      {"-8 1 3\r\n" + unicode + " 1 0 8 3 0\r\n6100000062000000\r\n"s, "ab"},  // zero characters are no text
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Load(doc_, c.rff)) << c.items;
    std::string items;
    for (int i = 0; i < doc_.ItemCount(); ++i) {
      const TCustomRFItemInfo* item = doc_.GetItem(i);
      // A "+" would mean an item that merely continues the line; no case expects one, so an
      // unwanted split of the text becomes visible.
      if (i > 0) items += item->GetLineBreakBefore() ? "|" : item->GetContinuesPara() ? "+" : "/";
      items += AnsiString(RFWideStringToUtf8(doc_.ItemTextToWide(item->ItemText, item->IsUnicode(), item->StyleNo)));
    }
    EXPECT_EQ(items, c.items);
    TStringStream saved;
    // What was read must also be writable, which holds once the breaks have left the item texts.
    EXPECT_TRUE(doc_.SaveRFFToStream(&saved, nullptr)) << c.items;
  }
  EXPECT_FALSE(Load(doc_, "-8 1 3\r\n" + unicode + " 1 0 8 3 0\r\n6100ZZ006200\r\n"s));  // no hexadecimal text
  doc_.Clear();
  // Added directly, the separator stays inside one item's text. Hexadecimal digits can carry it,
  // but the binary form uses the same character as the end of a line, so that save has to fail.
  doc_.AddRawText(RFWideStringToRawUnicode(u"a\u2029b"), unicode_, 0);
  TStringStream st;
  EXPECT_TRUE(doc_.SaveRFFToStream(&st, nullptr));  // hexadecimal
  doc_.RFFOptions = rffoSaveBinary;
  EXPECT_FALSE(doc_.SaveRFFToStream(&st, nullptr));
}

TEST_F(RFFFormat, BackgroundAndPageParameters) {
  Fill(doc_);
  auto* parameters = new TTestDocParameters;
  parameters->Lines = {"LeftMargin=2", "ZoomPercent=150"};
  // The document owns the object from here on; the plain pointer is kept to compare the lines and
  // stays valid until the reset at the end.
  doc_.DocParameters.reset(parameters);
  TRFBackground background(false);
  auto* picture = new TBitmap;
  picture->SetSize(3, 2);
  background.SetImage(picture);
  // Chosen because it does not survive the trip: the record stores 2, and reading gives bsTiled.
  background.Style = bsTiledAndScrolled;
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = static_cast<TRFFOptions>(binary | rffoSaveBack | rffoLoadBack | rffoSaveDocProperties |
                                               rffoLoadDocProperties | rffoSaveTextStyles);
    TStringStream st;
    ASSERT_TRUE(doc_.SaveRFFToStream(&st, nullptr, &background, clRed));
    const AnsiString rff = st.DataString();
    // The background record holds two lines, the picture's class name and its data. Its fifth
    // number is 2 in the binary form and 0 in the text form, and the last one is the page colour,
    // 255 for clRed.
    const AnsiString head = AnsiString("-8 1 3\r\n-7 2 0 0 ") + (binary ? "2" : "0") + " 0 2 255\r\nTBitmap\r\n";
    EXPECT_EQ(rff.substr(0, head.size()), head);
    EXPECT_NE(rff.find("-9 2 0 0 0 0 7\r\nLeftMargin=2\r\nZoomPercent=150\r\n"), AnsiString::npos);
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    copy.RFFOptions = doc_.RFFOptions;
    auto* read = new TTestDocParameters;
    // Present beforehand to show that a load replaces the lines instead of adding to them.
    read->Lines = {"stale"};
    copy.DocParameters.reset(read);
    TRFBackground readBack(true);
    TColor color = clNone;
    TStringStream in(rff);
    ASSERT_TRUE(copy.LoadRFFFromStream(&in, nullptr, &readBack, &color)) << binary;
    EXPECT_EQ(color, clRed);
    EXPECT_EQ(readBack.Style, bsTiled);  // the item style keeps four values
    ASSERT_TRUE(dynamic_cast<TBitmap*>(readBack.GetImage()));
    EXPECT_EQ(readBack.GetImage()->Width(), 3);
    EXPECT_EQ(read->Lines, parameters->Lines);
    TStringStream again;
    // Saving with the background and colour just read gives the original bytes, so the reduction
    // to bsTiled loses nothing that the format stores.
    ASSERT_TRUE(copy.SaveRFFToStream(&again, nullptr, &readBack, color));
    EXPECT_EQ(again.DataString(), rff) << binary;
  }
  // without a picture, no data lines; a page-parameter line that raises fails the read
  background.FreeImage();
  doc_.RFFOptions = rffoSaveBack | rffoSaveDocProperties | rffoLoadDocProperties;
  TStringStream st;
  ASSERT_TRUE(doc_.SaveRFFToStream(&st, nullptr, &background, clRed));
  // The first record takes 8 bytes and is skipped. The next 22 are the background header, its line
  // end and the minus sign of the following record, which proves that no data line stands between.
  EXPECT_EQ(st.DataString().substr(8, 22), "-7 0 -1 0 0 0 2 255\r\n-");
  EXPECT_FALSE(Load(doc_, "-8 1 3\r\n-9 1 0 0 0 0 7\r\nbad\r\n0 1 0 0 0 0\r\nx\r\n"));
  // RTF writes the page set-up of the parameters, or the A4 default without them
  doc_.RTFOptions = rfrtfSaveDocParameters;
  doc_.AddRawText("x", 0, 0);
  // The first pass still has the test parameters, and the reset at its end makes the second pass
  // use the defaults. RTF measures in twips, 1440 to the inch, so 11906 by 16838 is A4 with
  // margins of 1.25 inches at the sides and 1 inch above and below.
  for (const char* expected : {"\\paperw100", "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440"}) {
    TStringStream rtf;
    ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
    EXPECT_NE(rtf.DataString().find(expected), AnsiString::npos) << rtf.DataString();
    doc_.DocParameters.reset();
  }
}

// Lists: "Numbers", and "Pictures" whose level draws from an image list (Tag 7); a marker of the second list.
class RFFImageListLevel : public RFFFormat {
 protected:
  RFFImageListLevel() {
    images_.SetTag(7);
    images_.SetName("Bullets");
    AddLists(style_);
    doc_.RFFOptions = rffoSaveTextStyles | rffoSaveParaStyles;
    // Stands in for the application, which maps a stored tag back to a live image list; a tag
    // other than 7 gets none.
    doc_.OnRFFImageListNeeded = [this](Integer tag) { return tag == 7 ? &images_ : nullptr; };
    doc_.AddItem("", TRFMarkerItemInfo::CreateMarker(&doc_, 1, 0, 1, false));
    doc_.AddRawText("item", 0, -1);
  }
  // Numbers becomes list 0 and Pictures list 1 on an empty sheet, which is the number the marker
  // of the fixture uses.
  void AddLists(TRFStyle& style) {
    for (bool pictures : {false, true}) {
      TRFListInfo* list = style.ListStyles()->Add();
      list->StyleName = pictures ? "Pictures" : "Numbers";
      TRFListLevel* level = list->Levels()->Add();
      level->ListType = pictures ? rflstImageList : rflstDecimal;
      level->ImageList = pictures ? &images_ : nullptr;
      level->ImageIndex = pictures ? 2 : 0;
    }
  }
  static TRFListLevel* Level(TRFStyle& style, int list) {
    return style.ListStyles()->GetItem(list)->Levels()->GetItem(0);
  }
  TImageList images_{nullptr};
};

// An image list cannot be stored in the document, so the level writes the list's tag and the
// reader asks OnRFFImageListNeeded for it. Runs both forms, with and without an answer, for a
// whole load and for an insertion.
TEST_F(RFFImageListLevel, TheListTravelsByTag) {
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = static_cast<TRFFOptions>(rffoSaveTextStyles | rffoSaveParaStyles | binary);
    const AnsiString rff = Save(doc_);
    // the level's properties, in hexadecimal in the text form
    const auto holds = [&](const AnsiString& name) {
      // Property names are stored with a length byte in front, 5 for ILTag and 9 for ImageList.
      // The text form holds the same bytes as hexadecimal digits, so the name is converted before
      // the search.
      AnsiString hex;
      RFStringToHex(name, hex);
      return rff.find(binary ? name : hex) != AnsiString::npos;
    };
    EXPECT_TRUE(holds("\x05ILTag"));
    EXPECT_FALSE(holds("\x09ImageList"));
    EXPECT_EQ(style_.ListStyles()->RFData, nullptr);  // attached only while writing
    for (bool answered : {true, false})
      for (bool whole : {true, false}) {
        SCOPED_TRACE(testing::Message() << binary << answered << whole);
        TRFStyle style(nullptr);
        TRFDocument copy(&style);
        copy.RFFOptions = doc_.RFFOptions;
        copy.ParaStylesReadMode = rff_sInsertMap;
        if (answered) copy.OnRFFImageListNeeded = doc_.OnRFFImageListNeeded;
        if (!whole) {  // the insertion maps onto lists of its own, the picture list first
          AddLists(style);
          // With the picture list moved to the front, the marker's list number has to change from
          // 1 to 0 during the mapping; equal orders would hide a missing translation.
          style.ListStyles()->GetItem(1)->SetIndex(0);
          // The level read without an answer has no image list, so the list it is to be mapped
          // onto must have none either.
          if (!answered) Level(style, 0)->ImageList = nullptr;
        }
        TStringStream in(rff);
        int index = 0;
        ASSERT_TRUE(whole ? copy.LoadRFFFromStream(&in, nullptr) : copy.InsertRFFFromStream(&in, index, nullptr, true, false));
        // An unanswered request leaves the level without its list but is not reported as a
        // warning.
        EXPECT_EQ(copy.RFFWarnings, 0);
        EXPECT_EQ(style.ListStyles()->RFData, nullptr);
        ASSERT_EQ(copy.ItemCount(), 2);
        const Integer listNo = static_cast<TRFMarkerItemInfo*>(copy.GetItem(0))->ListNo;
        EXPECT_EQ(listNo, whole ? 1 : 0);
        // For the insertion this also shows that the two existing lists were reused and none was
        // added.
        ASSERT_EQ(style.ListStyles()->Count(), 2);
        TRFListLevel* level = Level(style, listNo);
        EXPECT_EQ(level->ImageList, answered ? &images_ : nullptr);
        EXPECT_EQ(level->ListType, rflstImageList);
        EXPECT_EQ(level->ImageIndex, 2);
      }
  }
}

TEST_F(RFFImageListLevel, AStoredReferenceLeavesTheLevelWithoutItsList) {
  // the form older writers gave: the list by its name, which has no root to be found under
  TMemoryStream lists;
  // Written outside a document save, the collection has no RFData attached, so the level stores
  // the image list as a component reference by name.
  WriteCollectionToStream(&lists, style_.ListStyles());
  AnsiString hex;
  RFStreamToHex(&lists, hex);
  // The name is preceded by the byte for an identifier value and its length, 7. The literal is
  // split because B would be taken as another hexadecimal digit.
  ASSERT_NE(AnsiString(static_cast<const char*>(lists.Memory()), lists.Size()).find("\x07\x07" "Bullets"), AnsiString::npos);
  const AnsiString rff = Save(doc_);
  const std::size_t block = rff.find("-9 2 0 0 0 0 4\r\n");
  ASSERT_NE(block, AnsiString::npos);
  // The header is 16 bytes long with its line end. The search from there passes the first line of
  // the block, and the line after it is the data to replace.
  const std::size_t data = rff.find("\r\n", block + 16) + 2, end = rff.find("\r\n", data);
  const AnsiString old = rff.substr(0, data) + hex + rff.substr(end);
  for (bool whole : {true, false}) {
    TRFStyle style(nullptr);
    style.ListStyles()->Add()->StyleName = "before";
    TRFDocument copy(&style);
    copy.RFFOptions = doc_.RFFOptions;
    copy.ParaStylesReadMode = rff_sInsertMerge;
    copy.OnRFFImageListNeeded = doc_.OnRFFImageListNeeded;
    TStringStream in(old);
    int index = 0;
    ASSERT_TRUE(whole ? copy.LoadRFFFromStream(&in, nullptr) : copy.InsertRFFFromStream(&in, index, nullptr, true, false));
    EXPECT_EQ(copy.RFFWarnings, rffwInvalidStyles) << whole;
    // The list that was there beforehand can shift the numbers, so the list is looked up through
    // the marker and identified by its name.
    const Integer listNo = static_cast<TRFMarkerItemInfo*>(copy.GetItem(0))->ListNo;
    ASSERT_EQ(style.ListStyles()->GetItem(listNo)->StyleName, "Pictures") << whole;
    EXPECT_EQ(Level(style, listNo)->ImageList, nullptr);
    EXPECT_EQ(Level(style, listNo)->ImageIndex, 2);
  }
  // a damaged block keeps the list styles a whole load had
  TRFStyle style(nullptr);
  style.ListStyles()->Add()->StyleName = "before";
  TRFDocument copy(&style);
  copy.RFFOptions = doc_.RFFOptions;
  // Six digits less are three bytes less, so the collection ends too early. Only the warning bit
  // is tested, since other flags may be set as well.
  TStringStream in(rff.substr(0, data) + hex.substr(0, hex.size() - 6) + rff.substr(end));
  copy.LoadRFFFromStream(&in, nullptr);
  EXPECT_EQ(copy.RFFWarnings & rffwInvalidStyles, rffwInvalidStyles);
  ASSERT_EQ(style.ListStyles()->Count(), 1);
  EXPECT_EQ(style.ListStyles()->GetItem(0)->StyleName, "before");
}

// A list of one picture level (right-aligned, with a font) and a marker of it.
class RFFPictureLevel : public RFFFormat {
 protected:
  // The font and the alignment are set so that their properties are written too; the order test
  // needs one on each side of the picture.
  RFFPictureLevel() {
    TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
    level->ListType = rflstPicture;
    level->MarkerAlignment = rfmaRight;
    level->GetFont()->SetSize(10);
    TPicture picture;
    picture.SetGraphic(Bitmap(3, clRed).get());
    level->SetPicture(&picture);
    doc_.AddItem("", TRFMarkerItemInfo::CreateMarker(&doc_, 0, 0, 1, false));
    doc_.AddRawText("item", 0, -1);
  }
  // The width and the coloured pixel identify a picture after reading. The pixel at 1,1 needs a
  // width of at least 2.
  static TOwned<TBitmap> Bitmap(int width, TColor color) {
    TOwned<TBitmap> bitmap(new TBitmap);
    bitmap->SetSize(width, 2);
    bitmap->Canvas()->SetPixels(1, 1, color);
    return bitmap;
  }
  // The level as the list block's hexadecimal line, with the picture properties given.
  static AnsiString LevelHex(const std::vector<std::pair<AnsiString, TBytes>>& pictures) {
    TStringStream st;
    {
      // The writer buffers its output, and its destructor passes the rest to the stream, so the
      // inner scope must end before the stream is read.
      TWriter w(&st, 4096);
      w.WriteValue(vaCollection);
      w.WriteListBegin();
      w.WriteStr("Levels");
      w.WriteValue(vaCollection);
      w.WriteListBegin();
      w.WriteStr("ListType");
      w.WriteIdent("rflstPicture");
      for (const auto& [name, data] : pictures) {
        w.WriteStr(name);
        w.WriteBinary(data);
      }
      // The four ends close, from the inside out, the level, the Levels collection, the list and
      // the outer collection.
      w.WriteListEnd();
      w.WriteListEnd();
      w.WriteListEnd();
      w.WriteListEnd();
    }
    AnsiString hex;
    RFStringToHex(st.DataString(), hex);
    return hex;
  }
  // "PictureData" as earlier files hold it: the class name, then the bitmap without its size.
  static TBytes OldPictureData(TBitmap* bitmap) {
    AnsiString data;
    RFGraphicToBinaryString(bitmap, data);
    const AnsiString all = "\x07TBitmap" + data;
    return TBytes(all.begin(), all.end());
  }
  // "Picture.Data": the same with the bitmap's size before it.
  static TBytes NewPictureData(TBitmap* bitmap) {
    AnsiString data;
    RFGraphicToBinaryString(bitmap, data);
    const auto size = static_cast<std::uint32_t>(data.size());
    // The size goes in as four bytes, lowest first, the only difference from the older layout.
    const AnsiString all = "\x07TBitmap" + AnsiString{static_cast<char>(size), static_cast<char>(size >> 8),
                                                    static_cast<char>(size >> 16), static_cast<char>(size >> 24)} +
                           data;
    return TBytes(all.begin(), all.end());
  }
  // The saved text form with its list block's data line replaced.
  AnsiString WithListBlock(const AnsiString& hex) {
    const AnsiString rff = Save(doc_);
    const std::size_t block = rff.find("-9 2 0 0 0 0 4\r\n");
    EXPECT_NE(block, AnsiString::npos);
    const std::size_t data = rff.find("\r\n", block + 16) + 2, end = rff.find("\r\n", data);
    return rff.substr(0, data) + hex + rff.substr(end);
  }
  // Gives null both for a sheet without exactly one list and for a level without a picture, so
  // callers need a single check.
  static TGraphic* ReadPicture(TRFStyle& style) {
    if (style.ListStyles()->Count() != 1) return nullptr;
    TRFListLevel* level = style.ListStyles()->GetItem(0)->Levels()->GetItem(0);
    return level->HasPicture() ? level->Picture()->Graphic() : nullptr;
  }
};

TEST_F(RFFPictureLevel, ThePictureStandsAmongThePublishedProperties) {
  doc_.RFFOptions = rffoSaveParaStyles | rffoSaveBinary;
  const AnsiString rff = Save(doc_);
  // The leading bytes are name lengths, 15, 12 and 11, which keep a search from matching inside a
  // longer name. The byte after Picture.Data marks a binary value.
  const std::size_t alignment = rff.find("\x0FMarkerAlignment"), picture = rff.find("\x0CPicture.Data\x0A"),
                    font = rff.find("\x0B" "Font.Height");
  ASSERT_NE(picture, AnsiString::npos);
  EXPECT_LT(alignment, picture);
  EXPECT_LT(picture, font);
  EXPECT_EQ(rff.find("PictureData"), AnsiString::npos);
  for (bool binary : {true, false}) {
    doc_.RFFOptions = rffoSaveParaStyles | (binary ? rffoSaveBinary : 0);
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    ASSERT_TRUE(Load(copy, Save(doc_))) << binary;
    EXPECT_EQ(copy.RFFWarnings, 0);
    auto* read = dynamic_cast<TBitmap*>(ReadPicture(style));
    ASSERT_TRUE(read) << binary;
    EXPECT_EQ(read->Width(), 3);
    EXPECT_EQ(read->Canvas()->Pixels(1, 1), clRed);
    EXPECT_EQ(style.ListStyles()->GetItem(0)->Levels()->GetItem(0)->MarkerAlignment, rfmaRight);
  }
}

TEST_F(RFFPictureLevel, EarlierFilesAndBothFormsRead) {
  doc_.RFFOptions = rffoSaveParaStyles;
  const TOwned<TBitmap> older = Bitmap(5, clBlue), newer = Bitmap(4, clLime);
  struct Case {
    std::vector<std::pair<AnsiString, TBytes>> Pictures;
    int Width;  // of the picture read: the later property wins
  };
  // Properties are applied in stored order, so with both present the second one decides: width 5
  // when PictureData comes last, 4 when Picture.Data does.
  const Case cases[] = {
      {{{"PictureData", OldPictureData(older.get())}}, 5},
      {{{"Picture.Data", NewPictureData(newer.get())}, {"PictureData", OldPictureData(older.get())}}, 5},
      {{{"PictureData", OldPictureData(older.get())}, {"Picture.Data", NewPictureData(newer.get())}}, 4},
  };
  for (const Case& c : cases) {
    TRFStyle style(nullptr);
    TRFDocument copy(&style);
    ASSERT_TRUE(Load(copy, WithListBlock(LevelHex(c.Pictures)))) << c.Width;
    EXPECT_EQ(copy.RFFWarnings, 0);
    TGraphic* read = ReadPicture(style);
    ASSERT_TRUE(dynamic_cast<TBitmap*>(read)) << c.Width;
    EXPECT_EQ(read->Width(), c.Width);
    EXPECT_EQ(static_cast<TBitmap*>(read)->Canvas()->Pixels(1, 1), c.Width == 5 ? clBlue : clLime);
  }
}

TEST_F(RFFFormat, LayoutBlock) {
  TRFLayoutInfo layout;
  // Two integers are 8 bytes, while the second one announces 16 more, so the load must throw
  // instead of reading past the string.
  const Integer shortFull[] = {0, 16};
  EXPECT_THROW(layout.LoadFromBinary(AnsiString(reinterpret_cast<const char*>(shortFull), 8)), ERichFlowError);
  // The 20 matches the five integers behind it. Of these, 1, 2 and 3 are checked as the cut flag,
  // the list number and the level.
  const Integer withoutMargins[] = {1, 20, 1, 0, 2, 3, 99};
  layout.LoadFromBinary(AnsiString(reinterpret_cast<const char*>(withoutMargins), sizeof withoutMargins));
  EXPECT_EQ(layout.FirstParaCut, 1);
  EXPECT_EQ(layout.CutParaListNo, 2);
  EXPECT_EQ(layout.CutParaLevel, 3);
  TStringStream st;
  layout.SaveToStream(&st, true, false);
  EXPECT_EQ(st.Size(), 4 + 8 + 25 + 16);
}

}  // namespace
}  // namespace qz
