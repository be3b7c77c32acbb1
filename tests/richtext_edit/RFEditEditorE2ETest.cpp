// End to end: rfedit edits an RFF document on a real X11 window under Xvfb, worked by xdotool in one session
// (rfedit-edit-e2e.sh): German text typed, undone and redone by keys, the typed word made bold, the bold undone
// and redone, the word dragged to the start of the line, a word typed and deleted by Ctrl+Backspace, saved; the
// saved RFF holds the bold word and the rest of the line, and the window's picture (the misspelt word underlined) is compared with the kept one.
#include "platform/gui/ImageCodecs.h"
#include "tests/support/RFEditE2E.h"
#include "tests/support/ReferenceImage.h"

#include <algorithm>

namespace qz {
namespace {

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

using RFEditEditorE2E = RFEditLineDocument;

TEST_F(RFEditEditorE2E, GermanTypedUndoneBoldDraggedAndSaved) {
  if (const char* why = RFEditE2ESkipReason("QZ_RFEDIT_EDIT_E2E")) GTEST_SKIP() << why;
  ASSERT_EQ(RunScript(QZ_RFEDIT_EDIT_SCRIPT), 0) << FileText(out + "/err.txt");

  TRFStyle style(nullptr);
  TRFDocument saved(&style);
  ASSERT_TRUE(LoadSaved(saved));
  ASSERT_EQ(2, saved.ItemCount()) << FileText(out + "/err.txt");
  EXPECT_FALSE(saved.IsFromNewLine(1));  // the drop joined the line
  // "e" undone, "ß" redone; the bold taken back and made again; the bold word moved to the start of the line.
  EXPECT_EQ("Gr\xF6\xDF", std::string(saved.GetItem(0)->ItemText));
  EXPECT_TRUE(style.TextStyles()->GetItem(saved.GetItem(0)->StyleNo)->Style.Contains(fsBold));
  // "Extra" typed at the end went again with Ctrl+Backspace.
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
}

}  // namespace
}  // namespace qz
