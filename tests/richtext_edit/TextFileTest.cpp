// Text files of each encoding read into a document: inserted from the file (by the editor and by its editing
// data), dropped on the editor as a file, and converted by rfconvert. The files in textfiles/ were written by
// python3's codecs.
#include "EditFixture.h"

#include "platform/classes/Streams.h"
#include "platform/controls/Clipbrd.h"
#include "platform/gui/Ole.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/model/RFUnicode.h"
#include "tests/dragdrop/FakeDataObject.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qz::test {
namespace {

// Whether any item of the document is in a Unicode style.

bool HasUnicodeItem(TCustomRFData* data) {
  for (int i = 0; i < data->ItemCount(); ++i)
    if (data->GetItem(i)->IsUnicode()) return true;
  return false;
}

// The style sheet, as rfedit's, has no default Unicode style.
class TextFileTest : public EditFixture {
 protected:
  // The words with the caret before "six", in the plain style.
  void Reset() {
    Data()->Clear();
    FillWords();
    Data()->SetCaretAt(4, 0, false);
    ed_->SetCurTextStyleNo(0);
  }
  // The file dropped on the start of "six" through the editor's drop target.
  void Drop(const std::string& fileName) { Drop({{CF_HDROP, FileDrop(fileName)}}); }
  // Blocks of formats dropped on the start of "six".
  void Drop(const std::vector<std::pair<UINT, std::string>>& blocks) {
    EXPECT_EQ(DropOnLastLine(blocks), DWORD(DROPEFFECT_COPY));
  }
};

// rfconvert's answer for a file converted to another.
int Convert(const std::string& in, const std::string& out) {
  const int status = std::system((std::string(QZ_RFCONVERT) + " " + in + " " + out + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The document an RFF file holds.
void Load(const std::string& rffFile, TRFDocument& doc) {
  TMemoryStream rff;
  rff.LoadFromFile(rffFile);
  TRFLayoutInfo layout;
  EXPECT_TRUE(doc.LoadRFFFromStream(&rff, &layout));
}

// One reading of a text file for the editor and rfconvert. A UTF-16 mark (either byte order) is UTF-16 (a lone
// surrogate or a last odd byte reads as U+FFFD); a UTF-8 mark, or valid UTF-8 beyond ASCII, is UTF-8 (the mark
// is no text; after it, each sequence that is not UTF-8 reads as U+FFFD); anything else, an invalid or cut-off
// sequence too, is Windows-1252. A zero byte reads as "?"; CR, LF and the paragraph separator end a
// paragraph, VT and the line separator a line. Text that the plain style cannot hold goes in in a Unicode copy
// of it, though the style sheet has no default Unicode style. rfconvert's RFF reads back.
TEST_F(TextFileTest, UTF16UTF8AndWindows1252FilesArriveWithTheirCharacters) {
  struct Case {
    const char* file;
    const char* text;  // UTF-8
    bool unicode;
  } cases[] = {
      {"utf8-mark.txt", "Grüße\n5 €", false},
      {"utf8.txt", "Maß: 3 Ω\nä", true},
      {"utf8-emoji.txt", "Ω \U0001F600", true},
      {"utf8-invalid.txt", "GrÃ¼ÃŸe ä", false},
      {"utf8-cut.txt", "MaÃŸ Î", false},
      {"cp1252.txt", "Grüße, 5 €", false},
      {"ascii.txt", "plain\ntext", false},
      {"empty.txt", "", false},
      {"mark-only.txt", "", false},
      {"nul-cp1252.txt", "a?bä", false},
      {"nul-utf8.txt", "a?bä", false},
      {"breaks-utf8.txt", "ä<br>b\nc<br>d", false},
      {"breaks-cp1252.txt", "ä<br>b", false},
      {"mark-invalid.txt", "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD", true},
      {"utf16le.txt", "\u03A9 ä\nb", true},
      {"utf16be.txt", "Grüße", false},
      {"utf16-invalid.txt", "a\uFFFDb?\uFFFD", true},
  };
  const std::string words = "one two\nthree four five\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(QZ_TEXT_FILES) + "/" + c.file;
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"inserted", [&] { EXPECT_TRUE(ed_->InsertTextFromFile(path)); }},
        {"dropped", [&] { Drop(path); }},
        {"by the editing data", [&] {
           ASSERT_TRUE(ed_->BeginInsertion());
           EXPECT_TRUE(Data()->InsertTextFromFile(path, false, true));
           ed_->EndInsertion();
         }},
    };
    for (const auto& [way, read] : ways) {
      SCOPED_TRACE(way);
      Reset();
      const std::string before = DocText(Data());
      read();
      EXPECT_EQ(DocText(Data()), words + c.text + "six");
      EXPECT_EQ(HasUnicodeItem(Data()), c.unicode);
      ed_->Undo();
      EXPECT_EQ(DocText(Data()), before);
    }
    const std::string rff = ::testing::TempDir() + "textfile-" + std::to_string(getpid()) + ".rff";
    ASSERT_EQ(Convert(path, rff), 0);
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    Load(rff, doc);
    EXPECT_EQ(DocText(&doc), c.text);
    EXPECT_EQ(HasUnicodeItem(&doc), c.unicode);
  }
}

// Unicode text pasted, dropped or read from a file before a bold word, in the bold style whose code page
// cannot hold it, goes in in a Unicode copy of the bold style, made once, though the style sheet has no
// default Unicode style; the paste and the drop take the Unicode text before the ANSI text offered with it.
TEST_F(TextFileTest, UnicodeTextGoesInInAUnicodeCopyOfTheCurrentStyle) {
  const std::u16string text = u"\u03A9 \U0001F600";
  std::string raw(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  raw += std::string(2, '\0');
  const std::string file = std::string(QZ_TEXT_FILES) + "/utf8-emoji.txt";
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"pasted", [&] {
         Clipboard()->Open();
         Clipboard()->Clear();
         Clipboard()->SetBuffer(CF_UNICODETEXT, raw.data(), raw.size());
         Clipboard()->Close();
         ed_->Paste();
       }},
      {"dropped", [&] { Drop({{CF_TEXT, std::string("? ?\0", 4)}, {CF_UNICODETEXT, raw}}); }},
      {"a file inserted", [&] { EXPECT_TRUE(ed_->InsertTextFromFile(file)); }},
  };
  const int styles = style_.TextStyles()->Count();
  for (const auto& [way, insert] : ways) {
    SCOPED_TRACE(way);
    Reset();
    Data()->GetItem(4)->StyleNo = Bold;  // "six", where a drop puts the caret
    ed_->Format();
    Data()->SetCaretAt(4, 0, false);
    ed_->SetCurTextStyleNo(Bold);
    insert();
    EXPECT_EQ(DocText(Data()), "one two\nthree four five\n\u03A9 \U0001F600six");
    EXPECT_EQ(style_.TextStyles()->Count(), styles + 1);
    const Integer copy = Data()->GetItemStyle(4);
    EXPECT_TRUE(style_.TextStyles()->GetItem(copy)->Unicode);
    EXPECT_TRUE(style_.TextStyles()->GetItem(copy)->IsEqual(style_.TextStyles()->GetItem(Bold), {rffiUnicode}));
  }
}

}  // namespace
}  // namespace qz::test
