// TRichEdit: searching and replacing the selection, files, attributes, events and painting.
#include "platform/controls/RichEdit.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"
#include "tests/platform_controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace qz::ctltest {
namespace {

class RichEditTest : public ControlsTest {
 protected:
  // The base fixture is set up first and taken down last, so the form lives entirely within it.
  // The form owns the edit, so edit_ is a plain pointer that must not be deleted or used after
  // form_ is reset. The font is fixed here because the attribute test compares its name and
  // height.
  void SetUp() override {
    ControlsTest::SetUp();
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetClientWidth(400);
    form_->SetClientHeight(300);
    edit_ = new TRichEdit(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(0, 0, 400, 300);
    edit_->Font()->SetName("Tahoma");
    edit_->Font()->SetHeight(-13);
  }
  void TearDown() override {
    form_.reset();
    ControlsTest::TearDown();
  }

  // Writing leaves the stream at its end, so the position must go back to 0 or nothing would be
  // read. The selection flag is passed straight on to LoadFromStream; the calls in these tests
  // leave it false.
  void LoadRtf(const std::string& rtf, bool selection = false) {
    TMemoryStream stream;
    stream.WriteBuffer(rtf.data(), static_cast<Integer>(rtf.size()));
    stream.SetPosition(0);
    edit_->LoadFromStream(&stream, selection);
  }
  std::string SaveRtf() {
    TMemoryStream stream;
    edit_->SaveToStream(&stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  // Reads the style by selecting the one character at pos, so it moves the caller's selection.
  // Later reads of SelAttributes or Paragraph then refer to that character.
  TFontStyles StyleAt(int pos) {
    edit_->SetSelStart(pos);
    edit_->SetSelLength(1);
    return edit_->SelAttributes()->Style();
  }

  TOwned<TForm> form_;
  TRichEdit* edit_ = nullptr;
};

TEST_F(RichEditTest, FindTextAndSelTextKeepTheFormatOfTheSelection) {
  LoadRtf("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs26 Netto: {\\b [Summe]} und [summe], Summen Summe.\\par Ende}");
  // Positions count the visible characters, not the RTF codes: "Netto: " takes 0 to 6, so the
  // bracketed word starts at 7 and the lower-case one at 19.
  EXPECT_EQ(edit_->FindText("[Summe]", 0, 1000, {stWholeWord, stMatchCase}), 7);
  EXPECT_EQ(edit_->FindText("[summe]", 0, 1000, {stWholeWord, stMatchCase}), 19);
  EXPECT_EQ(edit_->FindText("[summe]", 0, 1000, {}), 7);
  // The search starts at 9, just past the S of the first word at 8. Case rules out the one at 20
  // and the whole-word rule rules out "Summen" at 28, which leaves 35.
  EXPECT_EQ(edit_->FindText("Summe", 9, 1000, {stWholeWord, stMatchCase}), 35);  // not inside "Summen"
  EXPECT_EQ(edit_->FindText("Summe", 0, 1000, {stMatchCase}), 8);
  EXPECT_EQ(edit_->FindText("Ende", 0, 30, {}), -1);  // beyond the range
  edit_->SetSelStart(7);
  edit_->SetSelLength(7);
  // Eight characters replace seven, so the text behind moves by one and the u of "und" goes from
  // 15 to 16. The new text takes the bold of the text it replaces, while position 16 stays normal.
  edit_->SetSelText("5.000,00");
  EXPECT_EQ(edit_->Text(), "Netto: 5.000,00 und [summe], Summen Summe.\r\nEnde");
  EXPECT_TRUE(StyleAt(7).Contains(fsBold));
  EXPECT_FALSE(StyleAt(16).Contains(fsBold));
}

TEST_F(RichEditTest, SelectionPropertiesCountParagraphEndsOnce) {
  edit_->SetText("eins\r\nzwei\r\ndrei");
  EXPECT_EQ(edit_->Lines()->Count(), 3);
  EXPECT_EQ(edit_->Lines()->Strings(1), "zwei");
  // A paragraph end is one character in selection positions, although Text writes it as two.
  // "eins" and its end take 0 to 4, so "zwei" starts at 5, and six characters reach to the d of
  // "drei".
  edit_->SetSelStart(5);
  edit_->SetSelLength(6);
  EXPECT_EQ(edit_->SelText(), "zwei\rd");
  edit_->SetSelText("2\r\n");
  EXPECT_EQ(edit_->Text(), "eins\r\n2\r\nrei");
  // The caret stands behind the inserted text: 5 plus one for the digit and one for the paragraph
  // end.
  EXPECT_EQ(edit_->SelStart(), 7);
  EXPECT_EQ(edit_->SelLength(), 0);
  EXPECT_TRUE(edit_->Modified());
  edit_->Lines()->Add("vier");
  edit_->Lines()->Delete(0);
  EXPECT_EQ(edit_->Lines()->Text(), "2\r\nrei\r\nvier");
  // One Undo takes back only the Delete; the line added before it stays.
  edit_->Undo();
  EXPECT_EQ(edit_->Lines()->Text(), "eins\r\n2\r\nrei\r\nvier");
  edit_->SelectAll();
  // The four lines have 4 + 1 + 3 + 4 characters, and the three paragraph ends between them count
  // one each, which makes 15.
  EXPECT_EQ(edit_->SelLength(), 15);
  edit_->Clear();
  EXPECT_EQ(edit_->Text(), "");
  EXPECT_EQ(edit_->Lines()->Count(), 0);
}

TEST_F(RichEditTest, FilesKeepTheFormattingUnlessPlainText) {
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qz_richedit_test.rtf";
  // RTF gives font sizes in half points, so fs28 is read back below as 14. The pard code ends the
  // centring, so the second paragraph is left-aligned.
  LoadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\qc\\f0\\fs28 {\\b Titel}\\par\\pard normal \\'e4}");
  edit_->Lines()->SaveToFile(path);
  edit_->Clear();
  edit_->Lines()->LoadFromFile(path);
  EXPECT_EQ(edit_->Text(), "Titel\r\nnormal \xE4");
  EXPECT_TRUE(StyleAt(0).Contains(fsBold));
  // StyleAt(0) has left the first character selected, so the size and the alignment here are those
  // of the title.
  EXPECT_EQ(edit_->SelAttributes()->Size(), 14);
  EXPECT_EQ(edit_->Paragraph()->Alignment(), taCenter);
  // "Titel" and its paragraph end fill 0 to 5, so 8 lies in the second paragraph.
  edit_->SetSelStart(8);
  EXPECT_EQ(edit_->Paragraph()->Alignment(), taLeftJustify);
  edit_->SetPlainText(true);
  edit_->Lines()->SaveToFile(path);
  // Binary mode keeps the line ends as they were written, so the comparison covers the exact bytes
  // of the file.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  char buffer[64] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buffer, n), "Titel\r\nnormal \xE4");
  std::remove(path.c_str());
  EXPECT_THROW(edit_->Lines()->LoadFromFile(path), EFOpenError);
  EXPECT_EQ(edit_->Text(), "Titel\r\nnormal \xE4") << "a missing file leaves the text as it was";
}

TEST_F(RichEditTest, AttributesOfTheSelectionTheDefaultAndTheParagraph) {
  EXPECT_EQ(edit_->DefAttributes()->Name(), "Tahoma") << "the control's font is the default text's";
  EXPECT_EQ(edit_->DefAttributes()->Height(), -13);
  edit_->SetText("abc def ghi");
  edit_->SetSelStart(4);
  edit_->SetSelLength(3);
  edit_->SelAttributes()->SetStyle({fsBold, fsUnderline});
  edit_->SelAttributes()->SetColor(clRed);
  edit_->SelAttributes()->SetSize(16);
  EXPECT_EQ(edit_->SelAttributes()->Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(edit_->SelAttributes()->Color(), clRed);
  // An attribute is in this set when it has one value over the whole selection. The three letters
  // were formatted together, so all of them are listed.
  EXPECT_EQ(edit_->SelAttributes()->ConsistentAttributes(),
            (TConsistentAttributes{caBold, caColor, caFace, caItalic, caSize, caStrikeOut, caUnderline, caProtected}));
  // This selects "c de": two characters with the default format and two that are bold and larger.
  // Bold and size therefore drop out of the set, while the font name is common to all four.
  edit_->SetSelStart(2);
  edit_->SetSelLength(4);
  TConsistentAttributes mixed = edit_->SelAttributes()->ConsistentAttributes();
  EXPECT_FALSE(mixed.Contains(caBold));
  EXPECT_FALSE(mixed.Contains(caSize));
  EXPECT_TRUE(mixed.Contains(caFace));
  TFont font;
  edit_->SetSelStart(5);
  edit_->SetSelLength(1);
  font.Assign(edit_->SelAttributes());
  EXPECT_EQ(font.Size(), 16);
  EXPECT_EQ(font.Color(), clRed);

  edit_->Paragraph()->SetAlignment(taRightJustify);
  edit_->Paragraph()->SetFirstIndent(10);
  edit_->Paragraph()->SetLeftIndent(20);
  edit_->Paragraph()->SetNumbering(nsBullet);
  edit_->Paragraph()->SetTabCount(2);
  edit_->Paragraph()->SetTab(0, 36);
  edit_->Paragraph()->SetTab(1, 72);
  EXPECT_EQ(edit_->Paragraph()->Alignment(), taRightJustify);
  EXPECT_EQ(edit_->Paragraph()->FirstIndent(), 10);
  EXPECT_EQ(edit_->Paragraph()->LeftIndent(), 20);
  EXPECT_EQ(edit_->Paragraph()->Numbering(), nsBullet);
  EXPECT_EQ(edit_->Paragraph()->TabCount(), 2);
  EXPECT_EQ(edit_->Paragraph()->Tab(1), 72);
  std::string rtf = SaveRtf();
  // Indents and tabs are set in points and written in twips, 20 to a point, so tab 36 becomes 720.
  // The left indent counts from the first line's: li is (10 + 20) * 20 = 600, and fi is -20 * 20 =
  // -400, which puts the first line back at 10 points.
  EXPECT_NE(rtf.find("\\qr\\li600\\fi-400\\tx720\\tx1440{\\*\\pn\\pnlvlblt"), std::string::npos) << rtf;
}

TEST_F(RichEditTest, EventsAndTheContentSurviveANewWindow) {
  int changes = 0, selections = 0, resizes = 0;
  TRect requested{};
  edit_->OnChange = [&](TObject*) { ++changes; };
  edit_->OnSelectionChange = [&](TObject*) { ++selections; };
  edit_->OnResizeRequest = [&](TObject*, TRect r) {
    ++resizes;
    requested = r;
  };
  edit_->SetText("Zeile 1\r\nZeile 2");
  EXPECT_GT(changes, 0);
  // The tests compare with an earlier count instead of an exact number, so they do not depend on
  // how many notifications one change causes.
  int before = selections;
  edit_->SetSelStart(3);
  EXPECT_GT(selections, before);
  // This message makes the control report the size its content needs. Two lines of the 13-pixel
  // font need more than 20 pixels.
  SendMessage(edit_->Handle(), EM_REQUESTRESIZE, 0, 0);
  EXPECT_GT(resizes, 0);
  EXPECT_GT(requested.bottom - requested.top, 20);

  LoadRtf("{\\rtf1 normal {\\b fett}}");
  // Text and formatting must be carried over to the new window. The bold word starts at 7, so
  // position 8 lies inside it.
  edit_->SetScrollBars(ssBoth);  // a new window
  EXPECT_EQ(edit_->Text(), "normal fett");
  EXPECT_TRUE(StyleAt(8).Contains(fsBold));
}

TEST_F(RichEditTest, PaintsItsText) {
  edit_->SetText("Der Lohnanteil entsprechend \xA7 35a");
  form_->HandleNeeded();
  PixelBuffer img = RenderControl(edit_);
  ASSERT_GT(img.width, 390);
  // The first area holds the single line of text and must have marks; the second lies well below
  // it and must stay pure white. Both begin 2 pixels in, away from the control's edge.
  EXPECT_GT(CountOther(img, Rect(2, 2, 250, 20), 0xFFFFFF), 50);
  EXPECT_EQ(CountOther(img, Rect(2, 60, 390, 290), 0xFFFFFF), 0);
}

}  // namespace
}  // namespace qz::ctltest
