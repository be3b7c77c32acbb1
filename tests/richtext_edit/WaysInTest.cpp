// Every way a character comes into the editor, on a style sheet without a Unicode style and in current styles of
// other code pages, against every way the document goes out in-process: each character arrives as it went in,
// and the separators as the breaks they are, never as item text.
#include "EditFixture.h"

#include "platform/classes/Streams.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/Imm.h"
#include "platform/gui/Ole.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/rtf/RFRTFProps.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/model/RFTextRun.h"
#include "platform/rtl/Format.h"
#include "tests/dragdrop/FakeDataObject.h"
#include "tests/support/RichTextRoundTrip.h"

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qz::test {
namespace {

std::string Raw(std::u16string_view s) { return RFWideStringToRawUnicode(s); }

// The text as the document shows it: the line separator and VT break the line, the paragraph separator the
// paragraph.
std::string Shown(std::u16string_view s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == 0x2028 || c == 11) out += u"<br>";
    else if (c == 0x2029) out += u"\n";
    else out += c;
  }
  return RFWideStringToUtf8(out);
}

// RTF as a word processor puts it: \u with a "?" for every unit outside ASCII, \line and \par for the breaks.
std::string Rtf(std::u16string_view s, const std::string& header = "{\\rtf1\\ansi\\uc1 ") {
  std::string rtf = header;
  for (char16_t c : s) {
    if (c == 0x2028 || c == 11) rtf += "\\line ";
    else if (c == 0x2029) rtf += "\\par ";
    else if (c < 128) rtf += static_cast<char>(c);
    else rtf += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
  }
  return rtf + "}";
}

// RTF whose text outside ASCII is written as bytes of a code page: of \ansicpg or of a font's charset.
std::string RtfBytes(std::u16string_view s, const std::string& header, unsigned codePage) {
  std::string rtf = header;
  for (char16_t c : s) {
    if (c == 0x2028 || c == 11) rtf += "\\line ";
    else if (c == 0x2029) rtf += "\\par ";
    else if (c < 128) rtf += static_cast<char>(c);
    else
      for (char b : RFRawUnicodeToAnsi(codePage, Raw(std::u16string(1, c))))
        rtf += Format("\\'%.2x", {static_cast<Byte>(b)});
  }
  return rtf + "}";
}

// Whether a code page holds a text, its breaks aside.
bool Holds(unsigned codePage, std::u16string_view s) {
  return s == u"\v" || RFTextRunFitsCodePage(codePage, s);
}

// RFF of a document holding the text in a Unicode style of its own style sheet, with its styles or (as an
// editor copies by default) without them.
std::string Rff(std::u16string_view s, bool styles = true) {
  TRFStyle style(nullptr);
  TFontInfo* added = nullptr;
  const int unicode = style.TextStyles()->FindOrAddUnicodeCopy(0, added);
  TRFDocument doc(&style);
  if (!styles) doc.RFFOptions &= ~(rffoSaveTextStyles | rffoSaveParaStyles);
  EXPECT_TRUE(doc.AddTextWithBreaksW(Raw(s), unicode, 0, 0, {}));
  TMemoryStream stream;
  TRFLayoutInfo layout;
  EXPECT_TRUE(doc.SaveRFFToStream(&stream, &layout));
  const std::string rff(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  const auto length = static_cast<std::uint32_t>(rff.size());
  return std::string(reinterpret_cast<const char*>(&length), 4) + rff;
}

class WaysInTest : public EditFixture {
 protected:
  static void SetUpTestSuite() {
    EditFixture::SetUpTestSuite();
    RFRegisterClipboardFormats();
    RFTableStartup();
  }
  // The words with the caret before "six", in the plain style, as rfedit keeps an .rff document; the current
  // text style of the code page asked for.
  void Reset(Integer styleNo = 0) {
    Data()->Clear();
    FillWords();
    Data()->SetCaretAt(4, 0, false);
    ed_->SetCurTextStyleNo(styleNo);
    ed_->RFFOptions |= rffoSaveTextStyles | rffoSaveParaStyles;
    TRFRTFReaderProperties* rtf = ed_->GetRTFReadProperties();
    rtf->UnicodeMode = rfruNoUnicode;
    rtf->TextStyleMode = rtf->ParaStyleMode = rfrsUseClosest;
  }
  // As rfedit reads into an .rtf document.
  void RtfDocument() {
    TRFRTFReaderProperties* rtf = ed_->GetRTFReadProperties();
    rtf->UnicodeMode = rfruMixed;
    rtf->TextStyleMode = rtf->ParaStyleMode = rfrsAddIfNeeded;
  }
  void UnicodeCurrentStyle() {
    TFontInfo* added = nullptr;
    ed_->SetCurTextStyleNo(style_.TextStyles()->FindOrAddUnicodeCopy(0, added));
  }
  void Put(const std::vector<std::pair<UINT, std::string>>& blocks) {
    Clipboard()->Open();
    Clipboard()->Clear();
    for (const auto& [format, block] : blocks) Clipboard()->SetBuffer(format, block.data(), block.size());
    Clipboard()->Close();
  }
  // Blocks of formats dropped on the start of "six".
  void Drop(const std::vector<std::pair<UINT, std::string>>& blocks) { DropOnLastLine(blocks); }
  // The text forms another program offers: UTF-16 and its Windows-1252 form.
  static std::vector<std::pair<UINT, std::string>> TextForms(std::u16string_view s) {
    return {{CF_TEXT, WideToAnsi(WideString(s)) + '\0'}, {CF_UNICODETEXT, Raw(s) + std::string(2, '\0')}};
  }
  static std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Each code point typed on a key of its own.
  static void Type(HWND hwnd, std::u16string_view s) {
    for (std::size_t i = 0, n; i < s.size(); i += n) {
      n = s[i] >= 0xD800 && s[i] < 0xDC00 ? 2 : 1;
      const WideString ch(s.substr(i, n));
      SimulateKey(hwnd, 'A', true, ch);
      SimulateKey(hwnd, 'A', false, ch);
      Application->ProcessMessages();
    }
  }
  // A copy of the plain style in another character set.
  Integer CharsetStyle(TFontCharset charset) {
    TFontInfo* s = style_.TextStyles()->Add();
    s->Assign(style_.TextStyles()->GetItem(0));
    s->Charset = charset;
    return style_.TextStyles()->Count() - 1;
  }
  // The document saved as RFF (as rfedit saves it, or in the binary form a copy takes) and read into a document
  // of a new style sheet.
  std::string ThroughRFF(bool binary = false) {
    TMemoryStream stream;
    const TRFFOptions options = ed_->RFFOptions;
    if (binary) ed_->RFFOptions |= rffoSaveBinary;
    EXPECT_TRUE(ed_->SaveRFFToStream(&stream, false));
    ed_->RFFOptions = options;
    stream.SetPosition(0);
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    TRFLayoutInfo layout;
    EXPECT_TRUE(doc.LoadRFFFromStream(&stream, &layout));
    return DocText(&doc);
  }
  // The document saved as RTF and read as rfedit reads an .rtf file.
  std::string ThroughRTF() {
    TMemoryStream stream;
    EXPECT_TRUE(ed_->SaveRTFToStream(&stream, false));
    stream.SetPosition(0);
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    TRFRTFReaderProperties rtf;
    rtf.UnicodeMode = rfruMixed;
    rtf.TextStyleMode = rtf.ParaStyleMode = rfrsAddIfNeeded;
    int index = 0;
    EXPECT_EQ(rtf.InsertFromStream(&stream, &doc, index), rtf_err_OK);
    return DocText(&doc);
  }
};

TEST_F(WaysInTest, EveryCharacterArrivesWhicheverWayItComesInAndGoesOut) {
  const std::u16string characters[] = {u"ü", u"€", u"Ω", u"Ж", u"\U0001F600", u"e\u0301", u"שלום",
                                       u"\u2028", u"\u2029", u"\v", u"ü€ä"};
  const struct {
    const char* name;
    Integer style;
  } styles[] = {{"plain", 0}, {"Cyrillic", CharsetStyle(204)}, {"Greek", CharsetStyle(161)}};
  Integer current = 0;  // the style of the case
  // Whether a way takes the text: ANSI calls only what Windows-1252 holds, VT being a character there.
  auto ansi = [](std::u16string_view s) { return s != u"\v" && AnsiToWide(WideToAnsi(WideString(s))) == s; };
  auto any = [](std::u16string_view) { return true; };
  struct Way {
    const char* name;
    std::function<bool(std::u16string_view)> takes;
    std::function<void(std::u16string_view)> in;
  };
  const Way ways[] = {
      // a key types no control character
      {"typed", [](std::u16string_view s) { return s != u"\v"; },
       [&](std::u16string_view s) { Type(ed_->Handle(), s); }},
      // the bytes a German layout types
      {"typed as WM_CHAR bytes", [&](std::u16string_view s) { return s != u"\v" && ansi(s); },
       [&](std::u16string_view s) {
         for (char b : WideToAnsi(WideString(s))) SendMessage(ed_->Handle(), WM_CHAR, static_cast<Byte>(b), 0);
       }},
      {"composed by an input method", any,
       [&](std::u16string_view s) {
         ed_->SetFocus();
         SimulateInputMethodCommit(ed_->Handle(), WideString(s));
         Application->ProcessMessages();
       }},
      {"text pasted", any, [&](std::u16string_view s) { Put(TextForms(s)), ed_->Paste(); }},
      {"RTF pasted", any, [&](std::u16string_view s) { Put({{CFRichTextFormat, Rtf(s)}}), ed_->Paste(); }},
      {"RFF pasted", any, [&](std::u16string_view s) { Put({{CFRichFlowFormat, Rff(s)}}), ed_->Paste(); }},
      {"RFF without styles pasted", any,
       [&](std::u16string_view s) { Put({{CFRichFlowFormat, Rff(s, false)}}), ed_->Paste(); }},
      {"text dropped", any, [&](std::u16string_view s) { Drop(TextForms(s)); }},
      {"RTF dropped", any, [&](std::u16string_view s) { Drop({{CFRichTextFormat, Rtf(s)}}); }},
      {"UTF-8 file dropped", any,
       [&](std::u16string_view s) { Drop({{CF_HDROP, FileDrop(File("waysin-utf8.txt", RFWideStringToUtf8(s)))}}); }},
      {"UTF-16 file inserted", any,
       [&](std::u16string_view s) {
         EXPECT_TRUE(ed_->InsertTextFromFile(File("waysin-utf16le.txt", "\xFF\xFE" + Raw(s))));
       }},
      {"UTF-16 big-endian file dropped", any,
       [&](std::u16string_view s) {
         std::string be = Raw(s);
         for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
         Drop({{CF_HDROP, FileDrop(File("waysin-utf16be.txt", "\xFE\xFF" + be))}});
       }},
      {"InsertText", ansi, [&](std::u16string_view s) { ed_->InsertText(WideToAnsi(WideString(s))); }},
      {"InsertText in a Unicode style", ansi,
       [&](std::u16string_view s) { UnicodeCurrentStyle(), ed_->InsertText(WideToAnsi(WideString(s))); }},
      {"InsertText(text, false) in a Unicode style", ansi,
       [&](std::u16string_view s) { UnicodeCurrentStyle(), ed_->InsertText(WideToAnsi(WideString(s)), false); }},
      {"InsertTextW", any, [&](std::u16string_view s) { ed_->InsertTextW(Raw(s)); }},
      {"InsertStringWTag", any,
       [&](std::u16string_view s) { EXPECT_TRUE(ed_->InsertStringWTag(WideString(s), {})); }},
      {"InsertRTFFromStream", any,
       [&](std::u16string_view s) {
         TMemoryStream stream;
         const std::string rtf = Rtf(s);
         stream.WriteBuffer(rtf.data(), rtf.size());
         stream.SetPosition(0);
         EXPECT_TRUE(ed_->InsertRTFFromStream(&stream));
       }},
      {"RTF pasted into an .rtf document", any,
       [&](std::u16string_view s) { RtfDocument(), Put({{CFRichTextFormat, Rtf(s)}}), ed_->Paste(); }},
      {"RTF under \\ansicpg1251 pasted into an .rtf document", any,
       [&](std::u16string_view s) {
         RtfDocument(), Put({{CFRichTextFormat, Rtf(s, "{\\rtf1\\ansi\\ansicpg1251\\uc1 ")}}), ed_->Paste();
       }},
      {"RTF bytes of \\ansicpg1251 pasted", [](std::u16string_view s) { return Holds(1251, s); },
       [&](std::u16string_view s) {
         Put({{CFRichTextFormat, RtfBytes(s, "{\\rtf1\\ansi\\ansicpg1251 ", 1251)}}), ed_->Paste();
       }},
      {"RTF bytes of a Greek font pasted", [](std::u16string_view s) { return Holds(1253, s); },
       [&](std::u16string_view s) {
         Put({{CFRichTextFormat, RtfBytes(s, "{\\rtf1{\\fonttbl{\\f1\\fcharset161 Arial;}}\\f1 ", 1253)}});
         ed_->Paste();
       }},
      {"RTF bytes of a Cyrillic font dropped on an .rtf document", [](std::u16string_view s) { return Holds(1251, s); },
       [&](std::u16string_view s) {
         RtfDocument();
         Drop({{CFRichTextFormat, RtfBytes(s, "{\\rtf1{\\fonttbl{\\f1\\fcharset204 Arial;}}\\f1 ", 1251)}});
       }},
      // typed in a Unicode style, then the case's style applied to the whole text
      {"style applied", any,
       [&](std::u16string_view s) {
         UnicodeCurrentStyle(), ed_->InsertTextW(Raw(s));
         ed_->SelectAll();
         ed_->ApplyTextStyle(current);
       }},
  };
  for (const auto& style : styles) {
    current = style.style;
    for (const Way& way : ways) {
      for (const std::u16string& c : characters) {
        const std::u16string s = u"x" + c + u"y";
        if (!way.takes(c)) continue;
        SCOPED_TRACE(std::string(way.name) + " " + RFWideStringToUtf8(c) + " in the " + style.name + " style");
        Reset(current);
        const std::string want = "one two\nthree four five\n" + Shown(s) + "six";
        try {
          way.in(s);
          const std::string in = DocText(Data()), rff = ThroughRFF(), rtf = ThroughRTF();
          EXPECT_EQ(in, want);
          EXPECT_FALSE(HoldsBreakCharacter(*Data())) << "separators are breaks";
          EXPECT_EQ(rff, want) << "saved as RFF";
          EXPECT_EQ(ThroughRFF(true), want) << "saved as binary RFF and reopened";
          EXPECT_EQ(rtf, want) << "saved as RTF";
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
        }
      }
    }
  }
}

// Typed into a table cell edited in place: the cell's editor takes a Unicode style as the document's does.
TEST_F(WaysInTest, CharactersTypedIntoATableCellArriveInIt) {
  Data()->AddRawText("before", 0, 0);
  auto* table = new TRFTableItemInfo(1, 1, Data());
  Data()->AddItem("", table);
  table->Cells(0, 0)->Clear();
  table->Cells(0, 0)->AddRawText("cell", 0, 0);
  ed_->Format();
  table->CreateInplaceEditor(-1, 0, 0, false, false, true, false, true);
  Application->ProcessMessages();
  ASSERT_TRUE(table->CellEditor);
  const std::u16string typed = u"\u00FC\u03A9\u0416\U0001F600\u05E9";
  Type(table->CellEditor->Handle(), typed);
  table->DestroyInplaceEditor(true);
  Application->ProcessMessages();
  EXPECT_EQ(DocText(table->Cells(0, 0)), "cell" + RFWideStringToUtf8(typed));
}

}  // namespace
}  // namespace qz::test
