// Events the document asks of the control: a picture the RTF names by location, the progress of an RTF
// read, the application's text for an item in HTML and RTF, and the retagging of a typed item.
#include "EditFixture.h"

#include "platform/classes/Streams.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/view/edit/RFUndo.h"
#include "tests/support/SimulatedInput.h"

#include <cstring>
#include <stdexcept>

namespace qz::test {
namespace {

class EditorEvents : public EditFixture {
 protected:
  bool InsertRTF(const char* rtf) {
    TMemoryStream stream;
    stream.WriteBuffer(rtf, static_cast<Integer>(std::strlen(rtf)));
    stream.SetPosition(0);
    return ed_->InsertRTFFromStream(&stream);
  }
  std::string Saved(bool html) {
    TMemoryStream stream;
    EXPECT_TRUE(html ? Data()->SaveHTMLToStream(&stream, ::testing::TempDir(), "", {}, clNone, 0, 0, 0, 0)
                     : ed_->SaveRTFToStream(&stream, false));
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  int CountPictures() const {
    int n = 0;
    for (int i = 0; i < Data()->ItemCount(); ++i) n += Data()->GetItem(i)->StyleNo == rfsPicture;
    return n;
  }
};

constexpr const char* kRemotePicture =
    "{\\rtf1 a{\\field{\\*\\fldinst INCLUDEPICTURE \"http://example.com/x.bmp\"}{\\fldrslt r}}b}";

// The handler's graphic becomes the picture; a handler answering nothing leaves the reader as without
// one, which loads no URL.
TEST_F(EditorEvents, ARemotePictureComesFromOnImportPicture) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "a graphic" : "nothing");
    ed_->Clear();
    ed_->Format();
    std::vector<std::string> asked;
    ed_->OnImportPicture = [&](TCustomRichFlow* sender, const AnsiString& location, Integer, Integer,
                               TGraphic*& graphic) {
      EXPECT_EQ(ed_, sender);
      asked.push_back(location);
      if (!answer) return;
      auto* b = new TBitmap;
      b->SetSize(7, 5);
      graphic = b;
    };
    ASSERT_TRUE(InsertRTF(kRemotePicture));
    EXPECT_EQ(std::vector<std::string>{"http://example.com/x.bmp"}, asked);
    EXPECT_EQ(answer ? 1 : 0, CountPictures());
  }
}

// A read reports its start, its way and its end, in that order, with the reading operation.
TEST_F(EditorEvents, OnProgressSeesTheStagesOfAnRTFRead) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 4000; ++i) rtf += "line of text\\par ";
  rtf += "}";
  std::vector<TRFProgressStage> stages;
  ed_->OnProgress = [&](TCustomRichFlow*, TRFLongOperation operation, TRFProgressStage stage, Byte percent) {
    EXPECT_EQ(rfloReading, operation);
    EXPECT_LE(percent, 100);
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
  };
  ASSERT_TRUE(InsertRTF(rtf.c_str()));
  EXPECT_EQ((std::vector<TRFProgressStage>{rfprsStarting, rfprsRunning, rfprsEnding}), stages);
}

// With DoDefault cleared the handler's text stands for the item; left set, the item writes itself.
TEST_F(EditorEvents, OnSaveItemToFileReplacesAnItemsTextInHTMLAndRTF) {
  Data()->AddRawText("keep ", 0, 0);
  Data()->AddRawText("secret", Bold, -1);
  ed_->Format();
  std::vector<int> formats;
  ed_->OnSaveItemToFile = [&](TCustomRichFlow*, std::string_view, TCustomRFData* rfData, Integer itemNo,
                              Integer format, bool, AnsiString& out, bool& doDefault) {
    EXPECT_EQ(Data(), rfData);
    formats.push_back(format);
    if (itemNo != 1) return;
    out = "REPLACED";
    doDefault = false;
  };
  for (bool html : {true, false}) {
    SCOPED_TRACE(html ? "HTML" : "RTF");
    formats.clear();
    const std::string saved = Saved(html);
    EXPECT_NE(std::string::npos, saved.find("keep")) << saved;
    EXPECT_NE(std::string::npos, saved.find("REPLACED")) << saved;
    EXPECT_EQ(std::string::npos, saved.find("secret")) << saved;
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(html ? 1 : 2, formats[0]);
  }
}

// Typing one character asks the handler with the text before it; its tag and style go in with the
// character, and one undo takes all of it back. A style outside the style sheet is not taken.
TEST_F(EditorEvents, OnItemTextEditRetagsAndRestylesTheTypedItem) {
  struct Case {
    const char* name;
    Integer newStyle;
    Integer tagAfter, styleAfter;
  } cases[] = {{"restyled", 1, 5, 1}, {"style out of range", 99, 5, 0}, {"unchanged", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_->Clear();
    Data()->AddRawText("ab", 0, 0);
    ed_->Format();
    Data()->SetCaretAt(0, 3, false);
    const std::string before = RFF();
    std::vector<std::string> oldTexts;
    ed_->OnItemTextEdit = [&](TCustomRichFlowEdit* sender, const AnsiString& oldText, TCustomRFData* rfData,
                              Integer itemNo, TRFTag& tag, Integer& styleNo) {
      EXPECT_EQ(ed_, sender);
      EXPECT_EQ(Data(), rfData);
      EXPECT_EQ(0, itemNo);
      EXPECT_EQ("abc", std::string(Data()->GetItem(0)->ItemText));  // the item holds the new text
      oldTexts.push_back(oldText);
      if (c.newStyle == 0) return;
      tag.Value = 5;
      styleNo = c.newStyle;
    };
    ed_->InsertText("c");
    EXPECT_EQ(std::vector<std::string>{"ab"}, oldTexts);
    EXPECT_EQ("abc", std::string(Data()->GetItem(0)->ItemText));
    EXPECT_EQ(c.tagAfter, Data()->GetItem(0)->Tag.Value);
    EXPECT_EQ(c.styleAfter, Data()->GetItem(0)->StyleNo);
    ed_->Undo();
    EXPECT_EQ(before, RFF());
    EXPECT_EQ(0, Data()->UndoList->Count());
  }
}

// A handler that raises leaves the item and the undo list as they were; the exception reaches the caller.
TEST_F(EditorEvents, ARaisingItemTextEditHandlerChangesNothing) {
  Data()->AddRawText("ab", 0, 0);
  ed_->Format();
  Data()->SetCaretAt(0, 3, false);
  const std::string before = RFF();
  ed_->OnItemTextEdit = [](TCustomRichFlowEdit*, const AnsiString&, TCustomRFData*, Integer, TRFTag&, Integer&) {
    throw std::runtime_error("refused");
  };
  EXPECT_THROW(ed_->InsertText("c"), std::runtime_error);
  EXPECT_EQ(before, RFF());
  EXPECT_EQ(0, Data()->UndoList->Count());
}

// Deleting inside an item, joining two items and breaking one report the edited items with their text
// before the edit.
TEST_F(EditorEvents, EditsOfAnItemsTextAreReportedWithTheTextBefore) {
  struct Case {
    const char* name;
    int caretItem, caretOffs, selEndOffs;
    UINT key;
    std::vector<std::string> reported;  // "item:old text"
  } cases[] = {
      {"Backspace inside the text", 0, 3, -1, VK_BACK, {"0:abc"}},
      {"Delete joining the next paragraph", 0, 4, -1, VK_DELETE, {"0:abc"}},
      {"the selection cut out", 0, 2, 3, VK_DELETE, {"0:abc"}},
      {"Enter splitting the text", 0, 2, -1, VK_RETURN, {"0:abc", "1:abc"}},
  };
  ed_->SetFocus();
  Application->ProcessMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ed_->Clear();
    Data()->AddRawText("abc", 0, 0);
    Data()->AddRawText("de", 0, 0);
    ed_->Format();
    Data()->SetCaretAt(c.caretItem, c.caretOffs, false);
    if (c.selEndOffs >= 0) Data()->SetSelectionBounds(c.caretItem, c.caretOffs, c.caretItem, c.selEndOffs);
    std::vector<std::string> reported;
    ed_->OnItemTextEdit = [&](TCustomRichFlowEdit*, const AnsiString& oldText, TCustomRFData*, Integer itemNo,
                              TRFTag&, Integer&) { reported.push_back(std::to_string(itemNo) + ":" + oldText); };
    PressKeys(ed_->Handle(), c.key);
    EXPECT_EQ(c.reported, reported);
  }
}

}  // namespace
}  // namespace qz::test
