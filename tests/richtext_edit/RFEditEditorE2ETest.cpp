// End to end: rfedit edits an RFF document on a real X11 window under Xvfb; xdotool double-clicks the first
// word, makes it bold with Ctrl+B, types German text, undoes and redoes by keys and saves (rfedit-edit-e2e.sh);
// the saved RFF holds the bold word and the typed text, and the window's picture is compared with the kept one.
// In a second run the double-clicked word is dragged to the end of the line (rfedit-drag-e2e.sh).
#include "platform/classes/Streams.h"
#include "platform/gui/ImageCodecs.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz {
namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the one-line document into a new folder and runs the script on it there; answers the folder.
std::string RunScript(const char* script) {
  char dir[] = "/tmp/qz-rfedit-edit-XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string out = dir;
  RFRegisterItemClasses();
  {
    TRFStyle style(nullptr);
    style.TextStyles()->GetItem(0)->FontName = "DejaVu Sans";
    style.TextStyles()->GetItem(0)->Size = 12;
    TRFDocument doc(&style);
    doc.AddRawText("Rechnung Angebot Auftrag", 0, 0);
    TFileStream file(out + "/doc.rff", fmCreate);
    doc.SaveRFFToStream(&file, nullptr);
  }
  const int rc =
      RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + script + "' '" + QZ_RFEDIT + "' '" + out + "/doc.rff' '" + out + "'");
  EXPECT_EQ(rc, 0) << FileText(out + "/err.txt");
  return out;
}

TEST(RFEditEditorE2E, ADoubleClickedWordMadeBoldIsSaved) {
  if (!std::getenv("QZ_RFEDIT_EDIT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string out = RunScript(QZ_RFEDIT_EDIT_SCRIPT);
  ASSERT_FALSE(out.empty());

  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  TMemoryStream in;
  in.LoadFromFile(out + "/saved.rff");
  ASSERT_TRUE(saved.LoadRFFFromStream(&in, nullptr));
  ASSERT_EQ(2, saved.ItemCount());
  EXPECT_EQ("Rechnung", std::string(saved.GetItem(0)->ItemText));
  EXPECT_TRUE(style.TextStyles()->GetItem(saved.GetItem(0)->StyleNo)->Style.Contains(fsBold));
  EXPECT_EQ(" Angebot Auftrag Gr\xF6\xDF", std::string(saved.GetItem(1)->ItemText));  // "e" undone, "ß" redone
  EXPECT_FALSE(style.TextStyles()->GetItem(saved.GetItem(1)->StyleNo)->Style.Contains(fsBold));

  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  // The bold word carries more ink per letter than the plain one of the same length after it.
  const int boldInk = DarkPixels(shot, 5, 5, 90, 25), plainInk = DarkPixels(shot, 97, 5, 182, 25);
  EXPECT_GT(boldInk * 10, plainInk * 12);
  EXPECT_GT(DarkPixels(shot, 234, 5, 276, 25), 50);  // the typed word
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_RFEDIT_EDIT_IMAGE, reference, 300)) {
    EXPECT_GT(DarkPixels(reference, 5, 5, 90, 25) * 10, DarkPixels(reference, 97, 5, 182, 25) * 12);
    EXPECT_GT(DarkPixels(reference, 234, 5, 276, 25), 50);
    EXPECT_EQ(reference.at(400, 200), 0xFFFFFFFFu);  // the window colour below the text
  }
  std::system(("rm -rf '" + out + "'").c_str());
}

TEST(RFEditEditorE2E, AWordDraggedToTheEndOfTheLineMovesThere) {
  if (!std::getenv("QZ_RFEDIT_EDIT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string out = RunScript(QZ_RFEDIT_DRAG_SCRIPT);
  ASSERT_FALSE(out.empty());
  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  TMemoryStream in;
  in.LoadFromFile(out + "/saved.rff");
  ASSERT_TRUE(saved.LoadRFFFromStream(&in, nullptr));
  std::string text;
  for (int i = 0; i < saved.ItemCount(); ++i) {
    EXPECT_FALSE(saved.IsFromNewLine(i) && i > 0) << "item " << i << " starts a line";
    text += saved.GetItem(i)->ItemText;
  }
  EXPECT_EQ(text, " Angebot AuftragRechnung") << FileText(out + "/err.txt");
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
