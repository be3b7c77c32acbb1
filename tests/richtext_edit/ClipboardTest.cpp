// Cut, copy and paste in every format the editor reads, the format order, and insertion that is refused or
// rejected.
#include "EditFixture.h"

#include "platform/controls/Clipbrd.h"
#include "platform/controls/ImgList.h"
#include "platform/controls/Metafile.h"
#include "platform/controls/StdActns.h"
#include "platform/os/GlobalMemory.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "platform/os/ClipboardFormats.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFLinear.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace qz::test {
namespace {

// Runs the editor's clipboard and insertion paths against handmade data and checks the document
// they leave. Most tests fill the clipboard through Put, with Rff and Utf16 giving a block the
// bytes its format needs, then paste and read the result through Text. RFF() snapshots taken
// before an operation are compared after an undo or a refused insertion, so any leftover in the
// document shows. The clipboard outlives a single test, so a test that pastes first sets the
// content itself. The formats are registered at suite setup, before the test bodies use their
// numbers.
class ClipboardTest : public EditFixture {
 protected:
  static void SetUpTestSuite() {
    EditFixture::SetUpTestSuite();
    RFRegisterClipboardFormats();
  }
  // Puts blocks on the clipboard, replacing what was there.
  void Put(const std::vector<std::pair<UINT, std::string>>& blocks) {
    Clipboard()->Open();
    // Clearing drops the formats of the previous case, which a paste could otherwise pick up. With
    // no blocks given the clipboard simply ends up empty.
    Clipboard()->Clear();
    for (const auto& [format, block] : blocks) Clipboard()->SetBuffer(format, block.data(), block.size());
    Clipboard()->Close();
  }
  // The block is a four-byte length in the machine's byte order, then the stream itself. Rff("")
  // is therefore four zero bytes and not an empty block.
  static std::string Rff(const std::string& rff) {
    const auto length = static_cast<std::uint32_t>(rff.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + rff;
  }
  // Writes each unit low byte first and ends with a two-byte null, so u"wide" becomes 10 bytes and
  // U+00E4 becomes E4 00.
  static std::string Utf16(std::u16string_view s) {
    std::string raw;
    for (char16_t u : s) raw += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return raw + std::string(2, '\0');
  }
  // Paragraph breaks come out as a single \r, which is why the expected texts hold no \n.
  AnsiString Text() { return RFGetLinearText(ed_, 0, -1); }
};

TEST_F(ClipboardTest, CutAndPasteRoundTripKeepsStylesAndUndoesAsOneGroup) {
  FillWords();
  // Offsets in text count from 1: offset 4 of the first item stands after "one", and offset 4 of
  // the second is the end of "two".
  Data()->SetSelectionBounds(0, 4, 1, 4);  // " two": two items, plain and bold
  ed_->Cut();
  EXPECT_EQ("one\rthree four five\rsix", Text());
  ASSERT_TRUE(ed_->CanPasteRFF());
  Data()->SetCaretAt(4, 4, false);
  // Taken after the cut, so the one Undo below must take back the whole paste and leave the cut in
  // place.
  const std::string before = RFF();
  ed_->Paste();
  EXPECT_EQ("one\rthree four five\rsix two", Text());
  // The pasted "two" must stay a run of its own and not take the style of "six" before it.
  EXPECT_EQ(Bold, Data()->GetItemStyle(Data()->ItemCount() - 1));
  ed_->Undo();
  EXPECT_EQ(before, RFF());
}

// A list whose level draws from an image list keeps it when copied into an editor of another style sheet:
// the pasting editor's answer for the list's Tag gives the pasted level its list.
TEST_F(ClipboardTest, AnImageListLevelKeepsItsListWhenPastedIntoAnotherEditor) {
  TImageList images(nullptr);
  images.SetTag(7);
  TRFListLevel* level = style_.ListStyles()->Add()->Levels()->Add();
  level->ListType = rflstImageList;
  level->ImageList = &images;
  level->ImageIndex = 2;
  // Answers only for tag 7. A level that arrived with another tag would get no list from here, and
  // the ImageList check below would fail.
  const auto answer = [&](TCustomRichFlow*, Integer tag, TImageList*& found) {
    if (tag == 7) found = &images;
  };
  Data()->AddItem("", TRFMarkerItemInfo::CreateMarker(Data(), 0, 0, 1, false));
  Data()->AddRawText("Punkt", 0, -1);
  ed_->RFFOptions |= rffoSaveTextStyles | rffoSaveParaStyles;  // the styles go along
  ed_->Format();
  ed_->SelectAll();
  ASSERT_TRUE(ed_->CopyDef());

  // This sheet has no list styles of its own set up here, so the level found later must have come
  // in with the paste.
  TRFStyle otherStyle(nullptr);
  auto* other = new TProbeEdit(form_.get());
  other->SetParent(form_.get());
  other->SetBounds(0, 0, 400, 300);
  other->SetStyle(&otherStyle);
  other->OnRFFImageListNeeded = answer;
  other->Format();
  other->Paste();
  TRFEditRFData* pasted = other->EditData();
  ASSERT_GE(pasted->ItemCount(), 2);
  auto* marker = dynamic_cast<TRFMarkerItemInfo*>(pasted->GetItem(0));
  ASSERT_NE(marker, nullptr);
  // Looked up in the second editor's sheet, so the checks below concern the copy and not the level
  // made above.
  TRFListLevel* copied = marker->GetListLevel(&otherStyle);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->ListType, rflstImageList);
  EXPECT_EQ(copied->ImageList, &images);
  EXPECT_EQ(copied->ImageIndex, 2);
  EXPECT_EQ(other->RFFReadWarnings, 0);
}

TEST_F(ClipboardTest, PasteTakesTheFirstFormatInItsOrder) {
  Data()->AddRawText("x", 0, 0);
  ed_->Format();
  TFontInfo* wide = style_.TextStyles()->Add();
  wide->FontName = "Courier New";
  wide->Unicode = true;
  const int wideNo = style_.TextStyles()->Count() - 1;
  // Saved without options such as rffoSaveTextStyles. The string is built from the stream's size,
  // so null bytes inside would not cut it short.
  const std::string rff = [&] {
    TRFDocument doc(&style_);
    doc.RFFOptions = 0;
    doc.AddRawText("rff", Bold, 0);
    TMemoryStream s;
    doc.SaveRFFToStream(&s, nullptr);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
  }();
  // CF_TEXT comes first on the clipboard in the first four rows and still loses to RichFlow and
  // RTF, so the editor's own order decides. Between CF_TEXT and CF_UNICODETEXT the current style
  // decides: style 0 takes "ansi", the Unicode style (written as -1) takes the wide text. The
  // explicit lengths keep the null in the block; in the 11-byte row the text ends at it, dropping
  // "junk", and both \r\n and a lone \n become paragraph breaks.
  struct Case {
    std::vector<std::pair<UINT, std::string>> blocks;
    Integer style;
    const char* text;
  } cases[] = {
      {{{CF_TEXT, std::string("ansi\0", 5)}, {CFRichFlowFormat, Rff(rff)}}, 0, "rffx"},
      {{{CF_TEXT, std::string("ansi\0", 5)}, {CFRichTextFormat, "{\\rtf1 r\\'e4tf}"}}, 0, "r\xE4tfx"},
      {{{CF_TEXT, std::string("ansi\0", 5)}, {CF_UNICODETEXT, Utf16(u"wide")}}, 0, "ansix"},
      {{{CF_TEXT, std::string("ansi\0", 5)}, {CF_UNICODETEXT, Utf16(u"w\u00E4de")}}, -1, "w\xE4" "dex"},
      {{{CF_UNICODETEXT, Utf16(u"only")}}, 0, "onlyx"},
      {{{CF_TEXT, std::string("a\r\nb\nc\0junk", 11)}}, 0, "a\rb\rcx"},
      {{{CFRichFlowFormat, std::string("\xFF\xFF\xFF\x7F", 4) + rff}}, 0, "rffx"},  // a length past the block
  };
  for (const Case& c : cases) {
    Data()->Clear();
    Data()->AddRawText("x", 0, 0);
    ed_->Format();
    Data()->SetCaretAt(0, 1, false);
    ed_->SetCurTextStyleNo(c.style < 0 ? wideNo : c.style);
    Put(c.blocks);
    ed_->Paste();
    EXPECT_EQ(c.text, Text()) << c.text;
  }
}

TEST_F(ClipboardTest, AMetafilePastesAsAPictureOfItsSize) {
  TMetafile drawn;
  drawn.SetEnhanced(false);
  drawn.SetWidth(20);
  drawn.SetHeight(10);
  { TMetafileCanvas(&drawn, nullptr).FillRect(Rect(0, 0, 20, 10)); }
  TMemoryStream bytes;
  drawn.SaveToStream(&bytes);
  // For a metafile that is not enhanced the stream starts with the 22-byte placeable header.
  // SetMetaFileBitsEx wants the plain records, so both the pointer and the size skip it.
  constexpr int placeable = 22;
  const auto* records = static_cast<const Byte*>(bytes.Memory()) + placeable;
  // 96 by 48 pixels: an inch by half an inch in 0.01 mm.
  const METAFILEPICT picture{MM_ANISOTROPIC, 2540, 1270,
                             SetMetaFileBitsEx(static_cast<UINT>(bytes.Size() - placeable), records)};
  // The clipboard needs a movable block, unlocked before it is handed over. SetAsHandle passes it
  // to the clipboard, so the test must not free it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof picture);
  std::memcpy(GlobalLock(block), &picture, sizeof picture);
  GlobalUnlock(block);
  Clipboard()->Open();
  Clipboard()->Clear();
  Clipboard()->SetAsHandle(CF_METAFILEPICT, block);
  Clipboard()->Close();

  FillWords();
  Data()->SetCaretAt(4, 0, false);
  const std::string before = RFF();
  ASSERT_TRUE(ed_->CanPaste());
  ed_->Paste();
  auto* item = dynamic_cast<TRFGraphicItemInfo*>(Data()->GetItem(4));
  ASSERT_TRUE(item);
  auto* metafile = dynamic_cast<TMetafile*>(item->Image.get());
  ASSERT_TRUE(metafile);
  // The size comes from the extents in the METAFILEPICT, not from the 20 x 10 drawing: at 96
  // pixels per inch, 2540 / 2540 * 96 = 96 and 1270 / 2540 * 96 = 48.
  EXPECT_EQ(metafile->Width(), 96);
  EXPECT_EQ(metafile->Height(), 48);
  Integer width = 0, height = 0;
  ed_->GetItemExtraIntProperty(4, rfepImageWidth, width);
  ed_->GetItemExtraIntProperty(4, rfepImageHeight, height);
  EXPECT_EQ(width, 96);
  EXPECT_EQ(height, 48);
  for (int group = 0; group < 3; ++group) ed_->Undo();  // the picture, its width, its height
  EXPECT_EQ(RFF(), before);
  Clipboard()->Clear();
}

TEST_F(ClipboardTest, BadBlocksAndRefusedChangesLeaveTheDocument) {
  FillWords();
  Data()->SetCaretAt(0, 1, false);
  const std::string before = RFF();
  // In turn: a block too short to hold the length, a correct length before text that is no RFF,
  // and a length of zero.
  for (const std::string& block : {std::string("\x02\0", 2), Rff("not rff at all\r\n"), Rff("")}) {
    Put({{CFRichFlowFormat, block}});
    ed_->Paste();
    EXPECT_EQ(before, RFF());
  }
  TMemoryStream garbage;
  garbage.WriteBuffer("-9 9 9\r\n", 8);
  // Writing leaves the position at the end, so without the rewind the insertion would find nothing
  // to read.
  garbage.SetPosition(0);
  EXPECT_FALSE(ed_->InsertRFFFromStream(&garbage));
  EXPECT_THROW(ed_->InsertTextW("abc"), ERichFlowError);  // odd length
  EXPECT_FALSE(ed_->InsertTextFromFile("/nonexistent/file.txt"));
  ed_->SetReadOnly(true);
  // The file exists this time, so the refusal can only come from ReadOnly; the same file goes in
  // once that is switched off.
  const std::string path = ::testing::TempDir() + "clip.txt";
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // editor opens the file.
  std::ofstream(path) << "text";
  EXPECT_FALSE(ed_->InsertTextFromFile(path));
  TMemoryStream good;
  good.WriteBuffer(before.data(), static_cast<Integer>(before.size()));
  good.SetPosition(0);
  EXPECT_FALSE(ed_->InsertRFFFromStream(&good));
  EXPECT_FALSE(ed_->InsertRTFFromStream(&good));
  EXPECT_EQ(before, RFF());
  ed_->SetReadOnly(false);
  EXPECT_TRUE(ed_->InsertTextFromFile(path));
  // The refused attempts left the caret at the start of the document, so the text lands before
  // "one".
  EXPECT_EQ("textone two\rthree four five\rsix", Text());
  std::remove(path.c_str());
}

TEST_F(ClipboardTest, RtfGoesInAtTheCaretAsOneUndoGroupAndBadRtfLeavesTheDocument) {
  const char* const rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 A{\\b B}\\par C}";
  // The RTF holds one paragraph break: "AB" joins the text before the caret and "C" the text after
  // it, so a caret after "on" gives "onAB" and "Ce two". The two rejected rows have an escape that
  // is not hexadecimal and a missing closing brace. The last also has a selection, which must not
  // stay deleted when the reading fails.
  struct Case {
    const char* rtf;
    int item, offset, endItem, endOffset;  // a selection when endItem >= 0; no words for item -1
    const char* text;                      // nullptr: rejected
  } cases[] = {
      {rtf, 0, 3, -1, -1, "onAB\rCe two\rthree four five\rsix"},
      {rtf, 1, 4, -1, -1, "one twoAB\rC\rthree four five\rsix"},
      {rtf, 0, 2, 2, 3, "oAB\rCree four five\rsix"},
      {rtf, -1, 1, -1, -1, "AB\rC"},  // in place of the empty item
      {"{\\rtf1 A\\par B\\'zz}", 0, 3, -1, -1, nullptr},
      {"{\\rtf1 A\\par B", 0, 3, 1, 2, nullptr},
  };
  for (const Case& c : cases) {
    Data()->Clear();
    if (c.item >= 0) FillWords();
    else ed_->Format();
    // Item -1 only marks the row without words; the caret then goes to item 0, the empty item.
    Data()->SetCaretAt(std::max(c.item, 0), c.offset, false);
    if (c.endItem >= 0) Data()->SetSelectionBounds(c.item, c.offset, c.endItem, c.endOffset);
    const std::string before = RFF();
    const int groups = Data()->UndoList->Count();
    TMemoryStream stream;
    stream.WriteBuffer(c.rtf, static_cast<Integer>(std::strlen(c.rtf)));
    stream.SetPosition(0);
    EXPECT_EQ(c.text != nullptr, ed_->InsertRTFFromStream(&stream)) << c.rtf;
    if (!c.text) {
      EXPECT_EQ(before, RFF());
      continue;
    }
    EXPECT_EQ(c.text, Text());
    bool bold = false;  // the bold run found the bold style
    for (int i = 0; i < Data()->ItemCount(); ++i)
      bold = bold || (Data()->GetItemStyle(i) == Bold && Data()->GetItem(i)->ItemText == "B");
    EXPECT_TRUE(bold) << c.text;
    // One group more even where a selection was replaced: its deletion and the insertion are
    // undone together.
    EXPECT_EQ(groups + 1, Data()->UndoList->Count());
    const std::string after = RFF();
    ed_->Undo();
    EXPECT_EQ(before, RFF()) << c.item;
    ed_->Redo();
    EXPECT_EQ(after, RFF());
  }
}

TEST_F(ClipboardTest, TheHtmlSourceUrlGivesTheFolderOfThePage) {
  // The path keeps everything up to the last slash. File URLs also lose their scheme, in either
  // case, and get backslashes, while percent escapes stay as written. A header without SourceURL
  // gives an empty path.
  struct Case {
    const char* header;
    const char* path;
  } cases[] = {
      {"Version:0.9\r\nSourceURL:http://example.org/docs/page.html\r\n", "http://example.org/docs/"},
      {"SourceURL:file:///home/user/m%C3%A4/a.html\n", "\\home\\user\\m%C3%A4\\"},
      {"SourceURL:FILE://C:/Texte/Brief.htm", "C:\\Texte\\"},
      {"Version:0.9\r\nStartHTML:10\r\n", ""},
  };
  for (const Case& c : cases) {
    // Put copies exactly size() bytes, so the closing null has to be part of the string.
    Put({{CFHTMLFormat, std::string(c.header) + '\0'}});
    EXPECT_EQ(c.path, ed_->GetSourceURLBasePath()) << c.header;
  }
}

// EM_CANPASTE answers per format (0: any), 0 for formats the editor does not paste and while read-only; the
// Cut and Paste actions act on the focused editor and follow the selection, the clipboard and ReadOnly.
TEST_F(ClipboardTest, CanPasteAnswersPerFormatAndTheCutAndPasteActionsWork) {
  const UINT other = RegisterClipboardFormat("Other Format");
  const WPARAM bitmap = CF_BITMAP, text = CF_TEXT, rtf = CFRichTextFormat, rff = CFRichFlowFormat;
  auto canPaste = [&](WPARAM format) { return static_cast<TControl*>(ed_)->Perform(EM_CANPASTE, format, 0); };
  struct Case {
    const char* name;
    std::vector<std::pair<UINT, std::string>> blocks;
    std::vector<std::pair<WPARAM, LRESULT>> answers;
  } cases[] = {
      {"empty", {}, {{0, 0}, {text, 0}, {rtf, 0}}},
      {"text", {{CF_TEXT, std::string("ab", 3)}}, {{0, 1}, {text, 1}, {rtf, 0}, {rff, 0}, {bitmap, 0}}},
      {"RTF", {{CFRichTextFormat, "{\\rtf1 x}"}}, {{0, 1}, {rtf, 1}, {text, 0}}},
      {"an unpasted format", {{other, "x"}}, {{0, 0}, {other, 0}, {0x1234, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.blocks);
    for (const auto& [format, answer] : c.answers) EXPECT_EQ(canPaste(format), answer) << format;
  }
  // The last case left only an unpasted format. With text back on the clipboard, the zeros below
  // are due to ReadOnly alone.
  Put({{CF_TEXT, std::string("ab", 3)}});
  ed_->SetReadOnly(true);
  EXPECT_EQ(canPaste(0), 0);
  EXPECT_EQ(canPaste(text), 0);

  Data()->AddRawText("one two", 0, 0);
  ed_->Format();
  ed_->SetFocus();
  Application->ProcessMessages();
  TEditCut cut(nullptr);
  TEditPaste paste(nullptr);
  // The result says that the editor handles the action, not that the action is available; that is
  // what Enabled tells.
  EXPECT_TRUE(ed_->UpdateAction(&paste));
  EXPECT_FALSE(paste.Enabled());  // read-only
  ed_->SetReadOnly(false);
  EXPECT_TRUE(ed_->UpdateAction(&cut));
  EXPECT_FALSE(cut.Enabled());  // no selection
  EXPECT_TRUE(ed_->UpdateAction(&paste));
  EXPECT_TRUE(paste.Enabled());
  // Offsets 1 to 5 cover four characters, "one " with its space.
  Data()->SetSelectionBounds(0, 1, 0, 5);
  EXPECT_TRUE(ed_->UpdateAction(&cut));
  EXPECT_TRUE(cut.Enabled());
  EXPECT_TRUE(ed_->ExecuteAction(&cut));
  EXPECT_EQ("two", RFGetLinearText(ed_, 0, -1));
  // The cut replaced the "ab" put there earlier, and it offers plain text too.
  EXPECT_EQ("one ", Clipboard()->AsText());
  // The caret is still where the text was cut, so pasting restores the original line.
  EXPECT_TRUE(ed_->ExecuteAction(&paste));
  EXPECT_EQ("one two", RFGetLinearText(ed_, 0, -1));
}

}  // namespace
}  // namespace qz::test
