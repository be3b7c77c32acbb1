/*
 * Exercises footnotes and endnotes as document items: their numbering, copying, saving and
 * reloading, and their HTML and RTF output. The fixture starts each test with an empty document,
 * and AddNote appends a note whose own subdocument holds a reference followed by the words. Save
 * turns a document into a string, which can be compared or loaded into a second document.
 */
#include "richtext/model/RFNoteItems.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFFHelpers.h"
#include "richtext/model/RFHTMLExport.h"
#include "tests/richtext_model/NoteFixture.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class RFNoteItems : public ::testing::Test {
 protected:
  RFNoteItems() : style_(nullptr), doc_(&style_) {
    RFRegisterItemClasses();
    // With no options set, notes are written as hexadecimal text, the form the byte comparison
    // below expects; tests that want the binary form set it themselves.
    doc_.RFFOptions = 0;
  }
  // A note whose text is the words and a reference to the note.
  template <class T>
  T* AddNote(const char* words, TCustomRFData* doc = nullptr) {
    return AddNoteItem<T>(doc ? doc : &doc_, words);
  }
  AnsiString Save(TRFDocument& doc) {
    TStringStream st;
    EXPECT_TRUE(doc.SaveRFFToStream(&st, nullptr));
    return st.DataString();
  }
  TRFStyle style_;
  TRFDocument doc_;
};

TEST_F(RFNoteItems, NumberingAndReferences) {
  doc_.AddRawText("text", 0, 0);
  auto* f1 = AddNote<TRFFootnoteItemInfo>("one");
  auto* e1 = AddNote<TRFEndnoteItemInfo>("end");
  auto* f2 = AddNote<TRFFootnoteItemInfo>("two");
  EXPECT_EQ(f1->LabelText, "1");
  EXPECT_EQ(f2->LabelText, "2");
  // Endnotes have a count of their own, so the one between the two footnotes does not use up a
  // number.
  EXPECT_EQ(e1->LabelText, "i");
  EXPECT_EQ(f2->NoteDocument->GetNoteRefText(), "2");
  style_.FootnoteNumbering = rfseqUpperAlpha;
  EXPECT_EQ(f2->FormatNumberText(f2->Counter), "B");
  EXPECT_EQ(RFFirstFootnoteOf(&doc_), f1);
  EXPECT_EQ(RFFindNoteAfter(&doc_, f1, TRFFootnoteItemInfo::StaticClass()), f2);
  EXPECT_EQ(RFFirstEndnoteOf(&doc_), e1);
  // the text of a note numbers its own fields
  TRFSeqItemInfo* inner = TRFSeqItemInfo::CreateSeq(f1->NoteDocument.get(), "@footnote@", rfseqDecimal, 0, 0, false);
  f1->NoteDocument->AddItem("", inner);
  EXPECT_EQ(inner->LabelText, "1");
  EXPECT_EQ(f2->LabelText, "2");
  // a copy takes the whole text
  TRFFootnoteItemInfo copy;
  copy.AssignItem(*f2);
  // Item 0 is the reference and item 1 the words. The copy must hold separate items, or a change
  // to one note would show in the other.
  ASSERT_EQ(copy.NoteDocument->ItemCount(), 2);
  EXPECT_EQ(copy.NoteDocument->GetItem(1)->ItemText, "two");
  EXPECT_NE(copy.NoteDocument->GetItem(1), f2->NoteDocument->GetItem(1));
}

TEST_F(RFNoteItems, RecordsReadBackByteForByte) {
  doc_.AddRawText("text", 0, 0);
  AddNote<TRFFootnoteItemInfo>("one")->Hint = "h";
  AddNote<TRFEndnoteItemInfo>("end");
  const AnsiString rff = Save(doc_);
  const std::string text = "-8 1 3\r\n-205 5 0 0 0 0 0\r\n0\r\n0\r\n0\r\nno-protect\r\n\r\n0 1 -1 1 0 0\r\none\r\n";
  AnsiString hex;
  RFStringToHex(text, hex);
  // The hundred characters compared reach just into the note's text: the lines up to the hint take
  // 83, leaving 17 hexadecimal digits, which cover the nested first line of 8 bytes and half a
  // byte more.
  EXPECT_EQ(rff.substr(0, 100), ("-8 1 3\r\n0 1 0 0 0 0\r\ntext\r\n-203 9 -1 1 0 0 0\r\n0\r\n0\r\n0\r\nno-protect\r\n"
                                 "0\r\n0\r\n\r\nhint=h\r\n" + hex).substr(0, 100));
  for (TRFFOptions binary : {TRFFOptions{0}, rffoSaveBinary}) {
    doc_.RFFOptions = binary;
    const AnsiString saved = Save(doc_);
    TRFDocument copy(&style_);
    copy.RFFOptions = binary;
    TStringStream in(saved);
    ASSERT_TRUE(copy.LoadRFFFromStream(&in, nullptr)) << binary;
    auto* note = dynamic_cast<TRFEndnoteItemInfo*>(copy.GetItem(2));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->LabelText, "i");
    EXPECT_EQ(note->NoteDocument->GetNoteRefText(), "i");
    EXPECT_EQ(Save(copy), saved) << binary;
  }
}

TEST_F(RFNoteItems, NestingIsCapped) {
  TCustomRFData* doc = &doc_;
  // Each pass puts the next note inside the previous one's document, so doc ends as the text of
  // the 16th level.
  for (int depth = 0; depth < 16; ++depth) doc = AddNote<TRFFootnoteItemInfo>("n", doc)->NoteDocument.get();
  doc_.RFFOptions = rffoSaveBinary;  // the hexadecimal form doubles with every level
  TRFDocument copy(&style_);
  TStringStream deepest(Save(doc_));
  EXPECT_TRUE(copy.LoadRFFFromStream(&deepest, nullptr));
  // A 17th level makes the whole load fail.
  AddNote<TRFFootnoteItemInfo>("n", doc);
  TStringStream deeper(Save(doc_));
  EXPECT_FALSE(copy.LoadRFFFromStream(&deeper, nullptr));
}

TEST_F(RFNoteItems, HtmlAndRtf) {
  doc_.AddRawText("text", 0, 0);
  AddNote<TRFFootnoteItemInfo>("one");
  AddNote<TRFEndnoteItemInfo>("end");
  TStringStream html;
  ASSERT_TRUE(doc_.SaveHTMLToStream(&html, "", "", rfsoOnlyBody | rfsoNoStyle0Tags, clNone, 0, 0, 0, 0));
  // The anchor numbers run on across both kinds, 0 then 1, while the visible labels follow each
  // kind's own count.
  EXPECT_EQ(html.DataString(), "<div>text<a href=\"#footnote0\">1</a><a href=\"#endnote1\">i</a></div>\r\n"
                               "<hr noshade color=\"#c0c0c0\" width=\"30%\" align=\"left\" size=\"2\" >\r\n"
                               "<a name=\"footnote0\"></a><div>1one</div>\r\n"
                               "<hr noshade color=\"#c0c0c0\" width=\"30%\" align=\"left\" size=\"2\" >\r\n"
                               "<a name=\"endnote1\"></a><div>iend</div>\r\n");
  TStringStream rtf;
  ASSERT_TRUE(doc_.SaveRTFToStream(&rtf, clNone));
  const AnsiString r = rtf.DataString();
  EXPECT_NE(r.find("\\chftn{\\footnote \r\n\\pard"), AnsiString::npos) << r;
  // RTF uses the same destination for both kinds; the ftnalt control word is what marks an
  // endnote.
  EXPECT_NE(r.find("\\chftn{\\footnote\\ftnalt \r\n\\pard"), AnsiString::npos) << r;
  EXPECT_NE(r.find("\\chftn one}"), AnsiString::npos) << r;
}

}  // namespace
}  // namespace qz
