// End to end: rfedit edits an RFF document on a real X11 window under Xvfb, worked by xdotool in one session
// (rfedit-edit-e2e.sh): German text typed, undone and redone by keys, the typed word made bold, the bold undone
// and redone, the word dragged to the start of the line, saved; the saved RFF holds the bold word and the
// rest of the line, and the window's picture (the misspelt word underlined) is compared with the kept one.
#include "platform/classes/Streams.h"
#include "platform/gui/ImageCodecs.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz {
namespace {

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

// Pixels of the box [left, right) x [top, bottom) that are clearly red.
int RedPixels(const PixelBuffer& image, int left, int top, int right, int bottom) {
  int red = 0;
  for (int y = top; y < std::min(bottom, image.height); ++y)
    for (int x = left; x < std::min(right, image.width); ++x) {
      const std::uint32_t p = image.at(x, y);
      red += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    }
  return red;
}

TEST(RFEditEditorE2E, GermanTypedUndoneBoldDraggedAndSaved) {
  if (!std::getenv("QZ_RFEDIT_EDIT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string out = RunScript(QZ_RFEDIT_EDIT_SCRIPT);
  ASSERT_FALSE(out.empty());

  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  TMemoryStream in;
  in.LoadFromFile(out + "/saved.rff");
  ASSERT_TRUE(saved.LoadRFFFromStream(&in, nullptr));
  ASSERT_EQ(2, saved.ItemCount()) << FileText(out + "/err.txt");
  EXPECT_FALSE(saved.IsFromNewLine(1));  // the drop joined the line
  // "e" undone, "ß" redone; the bold taken back and made again; the bold word moved to the start of the line.
  EXPECT_EQ("Gr\xF6\xDF", std::string(saved.GetItem(0)->ItemText));
  EXPECT_TRUE(style.TextStyles()->GetItem(saved.GetItem(0)->StyleNo)->Style.Contains(fsBold));
  EXPECT_EQ("Rechnung Angebot Auftrag ", std::string(saved.GetItem(1)->ItemText));
  EXPECT_FALSE(style.TextStyles()->GetItem(saved.GetItem(1)->StyleNo)->Style.Contains(fsBold));

  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  // The bold word ("Größ", 4 letters) carries more ink per letter than the plain one after it ("Rechnung", 8);
  // past the line's new end is empty.
  const auto probe = [](const PixelBuffer& picture) {
    const int boldInk = DarkPixels(picture, 5, 5, 48, 25), plainInk = DarkPixels(picture, 50, 5, 133, 25);
    EXPECT_GT(boldInk * 8 * 10, plainInk * 4 * 12);
    EXPECT_EQ(DarkPixels(picture, 275, 3, 600, 27), 0);
    EXPECT_EQ(picture.at(400, 200), 0xFFFFFFFFu);  // the window colour below the text
    // Live spelling underlines the misspelt "Größ" in red, and nothing else.
    EXPECT_GT(RedPixels(picture, 5, 15, 48, 30), 10);
    EXPECT_EQ(RedPixels(picture, 50, 0, 640, 480), 0);
  };
  probe(shot);
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_RFEDIT_EDIT_IMAGE, reference, 300)) probe(reference);
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
