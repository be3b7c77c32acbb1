// TRichEdit: the template editor's operations (placeholders replaced through FindText, SelText and RTF streamed
// over the selection), files, attributes, events and painting.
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
  TFontStyles StyleAt(int pos) {
    edit_->SetSelStart(pos);
    edit_->SetSelLength(1);
    return edit_->SelAttributes()->Style();
  }

  TOwned<TForm> form_;
  TRichEdit* edit_ = nullptr;
};

// The stream-in of the template editor: each call hands out min(requested, bytes left) bytes and fails when it
// delivered fewer.
struct FooterStream {
  TStream* stream;
  static DWORD Callback(DWORD_PTR cookie, Byte* buffer, LONG cb, LONG* pcb) {
    TStream* s = reinterpret_cast<FooterStream*>(cookie)->stream;
    LONG wanted = static_cast<LONG>(std::min<Int64>(cb, s->Size() - s->Position()));
    *pcb = s->Read(buffer, wanted);
    return *pcb == wanted ? 0 : 0x80004005;
  }
};

void InsertRtfFromStream(TCustomRichEdit* edit, TStream* stream) {
  stream->SetPosition(0);
  FooterStream source{stream};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  es.pfnCallback = FooterStream::Callback;
  SendMessage(edit->Handle(), EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&es));
}

// The placeholders as the statement form replaces them: in table order, each wherever it stands in the text
// at its turn; the sixth by the footer text as RTF.
void ReplacePlaceholders(TCustomRichEdit* edit, const std::vector<std::pair<AnsiString, AnsiString>>& values,
                         TStream* footer) {
  for (const auto& [placeholder, value] : values) {
    int from = 0;
    for (;;) {
      int pos = edit->FindText(placeholder, from, static_cast<int>(edit->Text().size()), {stWholeWord, stMatchCase});
      if (pos < 0) break;
      edit->SetSelStart(pos);
      edit->SetSelLength(static_cast<int>(placeholder.size()));
      if (placeholder == "[Originaltext]") {
        InsertRtfFromStream(edit, footer);
        from = edit->SelStart();  // behind the inserted text, which may hold the placeholder again
      } else {
        edit->SetSelText(value);
      }
    }
  }
}

TEST_F(RichEditTest, PlaceholdersAreReplacedAsWholeWordsWithMatchingCase) {
  LoadRtf("{\\rtf1{\\fonttbl{\\f0 Tahoma;}}\\f0\\fs26 Netto: {\\b [Summe total Netto]} \\'80, nochmals "
          "[Summe total Netto]; nicht [summe total netto] und [\\'a7 35a Summe] bleibt.\\par "
          "Steuer [\\'a7 35a Steueranteil] \\'80, Rest [Steueranteil] \\'80.\\par [Originaltext]\\par Ende}");
  std::string footerRtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\\i Alter Fu\\'df: [Summe total Brutto] und "
                          "[\\'a7 35a Summe Netto] und [Originaltext]\\par}";
  TMemoryStream footer;
  footer.WriteBuffer(footerRtf.data(), static_cast<Integer>(footerRtf.size()));
  ReplacePlaceholders(edit_,
                      {{"[§ 35a Summe Netto]"_a, "1.000,00"},
                       {"[§ 35a Steueranteil]"_a, "190,00"},
                       {"[Steueranteil]", "760,00"},
                       {"[Originaltext]", ""},
                       {"[Summe total Netto]", "5.000,00"},
                       {"[Summe total Brutto]", "5.950,00"}},
                      &footer);
  EXPECT_EQ(edit_->Text(),
            "Netto: 5.000,00 \x80, nochmals 5.000,00; nicht [summe total netto] und [\xA7 35a Summe] bleibt.\r\n"
            "Steuer 190,00 \x80, Rest 760,00 \x80.\r\n"
            "Alter Fu\xDF: 5.950,00 und [\xA7 35a Summe Netto] und [Originaltext]\r\nEnde");
  // The replaced text takes the format of what it replaced; the footer keeps its own.
  int bold = static_cast<int>(edit_->Text().find("5.000,00"));
  EXPECT_TRUE(StyleAt(bold).Contains(fsBold));
  int footerPos = edit_->FindText("Alter", 0, 1000, {});
  ASSERT_GT(footerPos, 0);
  EXPECT_TRUE(StyleAt(footerPos).Contains(fsItalic));
  EXPECT_EQ(edit_->SelAttributes()->Name(), "Arial");
  int end = edit_->FindText("Ende", 0, 1000, {stMatchCase});
  EXPECT_FALSE(StyleAt(end).Contains(fsItalic));
  EXPECT_EQ(edit_->SelAttributes()->Name(), "Tahoma");
  EXPECT_EQ(edit_->SelAttributes()->Size(), 13);
}

TEST_F(RichEditTest, SelectionPropertiesCountParagraphEndsOnce) {
  edit_->SetText("eins\r\nzwei\r\ndrei");
  EXPECT_EQ(edit_->Lines()->Count(), 3);
  EXPECT_EQ(edit_->Lines()->Strings(1), "zwei");
  edit_->SetSelStart(5);
  edit_->SetSelLength(6);
  EXPECT_EQ(edit_->SelText(), "zwei\rd");
  edit_->SetSelText("2\r\n");
  EXPECT_EQ(edit_->Text(), "eins\r\n2\r\nrei");
  EXPECT_EQ(edit_->SelStart(), 7);
  EXPECT_EQ(edit_->SelLength(), 0);
  EXPECT_TRUE(edit_->Modified());
  edit_->Lines()->Add("vier");
  edit_->Lines()->Delete(0);
  EXPECT_EQ(edit_->Lines()->Text(), "2\r\nrei\r\nvier");
  edit_->Undo();
  EXPECT_EQ(edit_->Lines()->Text(), "eins\r\n2\r\nrei\r\nvier");
  edit_->SelectAll();
  EXPECT_EQ(edit_->SelLength(), 15);
  edit_->Clear();
  EXPECT_EQ(edit_->Text(), "");
  EXPECT_EQ(edit_->Lines()->Count(), 0);
}

TEST_F(RichEditTest, FilesKeepTheFormattingUnlessPlainText) {
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/qz_richedit_test.rtf";
  LoadRtf("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\qc\\f0\\fs28 {\\b Titel}\\par\\pard normal \\'e4}");
  edit_->Lines()->SaveToFile(path);
  edit_->Clear();
  edit_->Lines()->LoadFromFile(path);
  EXPECT_EQ(edit_->Text(), "Titel\r\nnormal \xE4");
  EXPECT_TRUE(StyleAt(0).Contains(fsBold));
  EXPECT_EQ(edit_->SelAttributes()->Size(), 14);
  EXPECT_EQ(edit_->Paragraph()->Alignment(), taCenter);
  edit_->SetSelStart(8);
  EXPECT_EQ(edit_->Paragraph()->Alignment(), taLeftJustify);
  edit_->SetPlainText(true);
  edit_->Lines()->SaveToFile(path);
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
  EXPECT_EQ(edit_->SelAttributes()->ConsistentAttributes(),
            (TConsistentAttributes{caBold, caColor, caFace, caItalic, caSize, caStrikeOut, caUnderline, caProtected}));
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
  int before = selections;
  edit_->SetSelStart(3);
  EXPECT_GT(selections, before);
  SendMessage(edit_->Handle(), EM_REQUESTRESIZE, 0, 0);
  EXPECT_GT(resizes, 0);
  EXPECT_GT(requested.bottom - requested.top, 20);

  LoadRtf("{\\rtf1 normal {\\b fett}}");
  edit_->SetScrollBars(ssBoth);  // a new window
  EXPECT_EQ(edit_->Text(), "normal fett");
  EXPECT_TRUE(StyleAt(8).Contains(fsBold));
}

TEST_F(RichEditTest, PaintsItsText) {
  edit_->SetText("Der Lohnanteil entsprechend \xA7 35a");
  form_->HandleNeeded();
  PixelBuffer img = RenderControl(edit_);
  ASSERT_GT(img.width, 390);
  EXPECT_GT(CountOther(img, Rect(2, 2, 250, 20), 0xFFFFFF), 50);
  EXPECT_EQ(CountOther(img, Rect(2, 60, 390, 290), 0xFFFFFF), 0);
}

}  // namespace
}  // namespace qz::ctltest
