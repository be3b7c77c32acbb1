// Text files of each encoding read into a document: inserted from the file (by the editor and by its editing
// data), dropped on the editor as a file, and converted by rfconvert. The files in textfiles/ were written by
// python3's codecs.
#include "EditFixture.h"

#include "platform/classes/Streams.h"
#include "platform/gui/Ole.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "richtext/model/RFFFormat.h"
#include "richtext/model/RFUnicode.h"
#include "tests/dragdrop/FakeDataObject.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>

namespace qz::test {
namespace {

// The document's text as UTF-8, "\n" between paragraphs; whether any item is in a Unicode style.
std::string DocText(TCustomRFData* data) {
  std::string s;
  for (int i = 0; i < data->ItemCount(); ++i) {
    const TCustomRFItemInfo* item = data->GetItem(i);
    if (i > 0 && item->StartsParagraph()) s += "\n";
    s += item->IsUnicode() ? RFWideStringToUtf8(RFRawUnicodeToWideString(item->ItemText)) : AnsiToUtf8(item->ItemText);
  }
  return s;
}

bool HasUnicodeItem(TCustomRFData* data) {
  for (int i = 0; i < data->ItemCount(); ++i)
    if (data->GetItem(i)->IsUnicode()) return true;
  return false;
}

class TextFileTest : public EditFixture {
 protected:
  TextFileTest() {
    style_.DefUnicodeStyle = style_.TextStyles()->Count();
    TFontInfo* unicode = style_.TextStyles()->Add();
    unicode->Assign(style_.TextStyles()->GetItem(0));
    unicode->Unicode = true;
  }
  // The words with the caret before "six", in the plain style.
  void Reset() {
    Data()->Clear();
    FillWords();
    Data()->SetCaretAt(4, 0, false);
    ed_->SetCurTextStyleNo(0);
  }
  // The file dropped on the start of "six" through the editor's drop target.
  void Drop(const std::string& fileName) {
    DROPFILES header;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    block += fileName + '\0' + '\0';
    ddtest::FakeDataObject data;
    data.Offer(CF_HDROP, block);
    const TRFDrawLineInfo* six = Data()->DrawItems()->GetItems(Data()->DrawItems()->Count() - 1);
    const POINT p = ed_->ClientToScreen(POINT{six->Left + 1, six->Top + 3});
    IDropTarget* target = RegisteredDropTarget(ed_->Handle());
    ASSERT_TRUE(target);
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(&data, MK_LBUTTON, p, &effect);
    effect = DROPEFFECT_COPY;
    target->DragOver(MK_LBUTTON, p, &effect);
    effect = DROPEFFECT_COPY;
    target->Drop(&data, MK_LBUTTON, p, &effect);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
  }
};

// rfconvert's answer for the file converted to RFF, and the document read back from that RFF.
int Convert(const std::string& in, const std::string& out, TRFDocument& doc) {
  const int status = std::system((std::string(QZ_RFCONVERT) + " " + in + " " + out + " 2>/dev/null").c_str());
  TMemoryStream rff;
  rff.LoadFromFile(out);
  TRFLayoutInfo layout;
  EXPECT_TRUE(doc.LoadRFFFromStream(&rff, &layout));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A UTF-8 mark, or valid UTF-8 beyond ASCII, is UTF-8 (the mark is no text); UTF-8 that the plain style
// cannot hold goes in in the default Unicode style. Anything else, an invalid or cut-off sequence too, is
// Windows-1252.
TEST_F(TextFileTest, UTF8AndWindows1252FilesArriveWithTheirCharacters) {
  struct Case {
    const char* file;
    const char* text;  // UTF-8
    bool unicode;
  } cases[] = {
      {"utf8-mark.txt", "Grüße\n5 €", false},
      {"utf8.txt", "Maß: 3 Ω\nä", true},
      {"utf8-invalid.txt", "GrÃ¼ÃŸe ä", false},
      {"utf8-cut.txt", "MaÃŸ Î", false},
      {"cp1252.txt", "Grüße, 5 €", false},
      {"ascii.txt", "plain\ntext", false},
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
      const std::string before = RFF();
      read();
      EXPECT_EQ(DocText(Data()), words + c.text + "six");
      EXPECT_EQ(HasUnicodeItem(Data()), c.unicode);
      ed_->Undo();
      EXPECT_EQ(RFF(), before);
    }
    TRFStyle style(nullptr);
    TRFDocument doc(&style);
    ASSERT_EQ(Convert(path, ::testing::TempDir() + "textfile.rff", doc), 0);
    EXPECT_EQ(DocText(&doc), c.text);
    EXPECT_EQ(HasUnicodeItem(&doc), c.unicode);
  }
}

}  // namespace
}  // namespace qz::test
