// End to end: sortview's real X11 windows under Xvfb, worked by xdotool: header clicks (sort-e2e.sh) and
// the rows printed after each, a block copied or dragged from one process's grid to another's
// (two-grids-e2e.sh) and the cells both print, and the picture of the sorted grid with its floating
// footer (look-e2e.sh) and of its graphic cells (graphics-e2e.sh) against the kept ones, and the cell
// controls worked by mouse, keys and clipboard (controls-e2e.sh) with the cells they leave, another
// program's text pasted with Ctrl+V (paste-e2e.sh), and cells that need quoting copied through xclip or
// dragged to another process (two-grids-e2e.sh with the rows of a file).
#include "platform/gui/ImageCodecs.h"
#include "tests/grid/QuotedCells.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/XvfbRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qz {
namespace {

TEST(SortE2E, HeaderClicksSortFlipAndTheThirdPutsTheRowsBack) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  char dir[] = "/tmp/qz-sort-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_SORT_SCRIPT + "' '" + QZ_SORTVIEW + "' '" + out + "'");
  ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
  EXPECT_EQ(FileText(out + "/out.txt"),
            "column 1: Haken Leiste Winkel Schraube\n"
            "column 1: Schraube Winkel Leiste Haken\n"
            "column -1: Leiste Schraube Haken Winkel\n");
  std::system(("rm -rf '" + out + "'").c_str());
}

// Runs a script with SORTVIEW and a fresh folder (and MODE); the folder, or empty when the script failed.
std::string RunScript(const char* script, const std::string& mode = std::string()) {
  char dir[] = "/tmp/qz-sort-XXXXXX";
  if (!mkdtemp(dir)) return std::string();
  const std::string out = dir;
  const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + script + "' '" + QZ_SORTVIEW + "' '" + out + "' " + mode);
  EXPECT_EQ(rc, 0) << FileText(out + "/err.txt");
  return rc == 0 ? out : std::string();
}

const char* const kSourceCells =
    "cells 0: Artikel|Preis\n"
    "cells 1: Leiste|20,00\n"
    "cells 2: Schraube|100,00\n"
    "cells 3: Haken|10,00\n"
    "cells 4: Winkel|50,00\n";

TEST(SortE2E, ABlockCopiedInOneProcessIsPastedInAnother) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xclip"))
    GTEST_SKIP() << "Xvfb or xdotool missing, or xclip";
  const std::string out = RunScript(QZ_TWO_GRIDS_SCRIPT, "clipboard");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(FileText(out + "/clip.txt"), "Leiste\t20,00\r\nSchraube\t100,00\r\n");
  EXPECT_EQ(FileText(out + "/source.txt"), kSourceCells);
  EXPECT_EQ(FileText(out + "/target.txt"),
            "cells 0: Artikel|Preis\n"
            "cells 1: Leiste|20,00\n"
            "cells 2: Schraube|100,00\n"
            "cells 3: |\n"
            "cells 4: |\n");
  std::system(("rm -rf '" + out + "'").c_str());
}

TEST(SortE2E, ABlockDraggedToAnotherProcessArrivesThere) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string out = RunScript(QZ_TWO_GRIDS_SCRIPT, "drag");
  ASSERT_FALSE(out.empty());
  // The source hears the move and clears what it gave away.
  EXPECT_EQ(FileText(out + "/source.txt"),
            "drag stop 2\n"
            "cells 0: Artikel|Preis\n"
            "cells 1: |\n"
            "cells 2: |\n"
            "cells 3: Haken|10,00\n"
            "cells 4: Winkel|50,00\n");
  EXPECT_EQ(FileText(out + "/target.txt"),
            "cells 0: Artikel|Preis\n"
            "cells 1: |\n"
            "cells 2: Leiste|20,00\n"
            "cells 3: Schraube|100,00\n"
            "cells 4: |\n");
  std::system(("rm -rf '" + out + "'").c_str());
}

// Text that another program put on the clipboard with LF line ends (xclip, UTF-8) pastes by its rows; a quoted
// cell of two lines stays one cell, a quoted word keeps its quotes.
TEST(SortE2E, AnotherProgramsTextPastesAsRowsOfCells) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xclip"))
    GTEST_SKIP() << "Xvfb or xdotool missing, or xclip";
  const std::string out = RunScript(QZ_PASTE_SCRIPT);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(FileText(out + "/out.txt"),
            "cells 0: Artikel|Preis\n"
            "cells 1: Fliese \"matt\"\r\näöü|12,50\n"
            "cells 2: Kleber|7,25\n"
            "cells 3: \"Zoll\"|1,00\n"
            "cells 4: Winkel|50,00\n");
  std::system(("rm -rf '" + out + "'").c_str());
}

// The cells of kQuotedCells as sortview prints them below its header.
std::string QuotedCellsPrinted() {
  std::string out = "cells 0: Artikel|Preis\n";
  for (std::size_t row = 0; row < kQuotedCells.size(); ++row)
    out += "cells " + std::to_string(row + 1) + ": " + kQuotedCells[row][0] + "|" + kQuotedCells[row][1] + "\n";
  return out;
}

// Cells that need quoting, copied in one process and pasted in another after xclip has read the copy and put
// it back as its own text, or dragged there, arrive as they were.
TEST(SortE2E, QuotedCellsTravelToAnotherProcessAsTheyWere) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xclip"))
    GTEST_SKIP() << "Xvfb or xdotool missing, or xclip";
  for (const char* mode : {"clipboard", "drag"}) {
    SCOPED_TRACE(mode);
    char dir[] = "/tmp/qz-sort-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = dir;
    std::ofstream cells(out + "/cells.txt", std::ios::binary);
    for (const auto& row : kQuotedCells) {
      for (std::size_t col = 0; col < row.size(); ++col) {
        if (col > 0) cells << '\t';
        for (char c : row[col]) {
          const char* escape = c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : nullptr;
          if (escape) cells << escape;
          else cells << c;
        }
      }
      cells << '\n';
    }
    cells.close();
    const int rc = RunUnderXvfb(QZ_WITH_XVFB, std::string("sh '") + QZ_TWO_GRIDS_SCRIPT + "' '" + QZ_SORTVIEW + "' '" + out +
                                                  "' " + mode + " '" + out + "/cells.txt' " +
                                                  std::to_string(kQuotedCells.size()));
    ASSERT_EQ(rc, 0) << FileText(out + "/err.txt");
    if (std::string(mode) == "clipboard") {
      EXPECT_EQ(FileText(out + "/source.txt"), QuotedCellsPrinted());
    }
    EXPECT_EQ(FileText(out + "/target.txt"), QuotedCellsPrinted());
    std::system(("rm -rf '" + out + "'").c_str());
  }
}

TEST(SortE2E, TheSortedGridAndItsFooterLookAsKept) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string out = RunScript(QZ_LOOK_SCRIPT);
  ASSERT_FALSE(out.empty());
  // The last row stands for the floating footer and stays out of the sort.
  EXPECT_EQ(FileText(out + "/out.txt"), "column 1: Haken Leiste Schraube Winkel\n");
  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 160);
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_SORTVIEW_IMAGE, reference, 150)) {
    for (const PixelBuffer* image : {&shot, &reference}) {
      // The footer strip at the bottom holds the current row's text, right of it only its face; the
      // current cell is highlighted, the cells below the rows are white.
      EXPECT_GT(DarkPixels(*image, 0, 142, 120, 158), 30);
      EXPECT_EQ(DarkPixels(*image, 130, 142, 200, 158), 0);
      EXPECT_NE(image->at(90, 45), 0xFFFFFFFFu);
      EXPECT_EQ(image->at(150, 120), 0xFFFFFFFFu);
      // The sort mark in grey right of "Preis", none beside "Artikel".
      const auto grey = [image](int left, int right) {
        int n = 0;
        for (int y = 1; y < 19; ++y)
          for (int x = left; x < right; ++x) n += (image->at(x, y) & 0xFFFFFF) == 0x808080;
        return n;
      };
      EXPECT_GE(grey(130, 160), 6);
      EXPECT_EQ(grey(45, 98), 0);
    }
  }
  std::system(("rm -rf '" + out + "'").c_str());
}

// Pixels in a rectangle of the picture that pass the test.
template <class Pred>
int CountPixels(const PixelBuffer& image, int left, int top, int right, int bottom, Pred pred) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += pred(image.at(x, y) & 0xFFFFFF);
  return n;
}

TEST(SortE2E, TheGraphicCellsLookAsKept) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string out = RunScript(QZ_GRAPHICS_SCRIPT);
  ASSERT_FALSE(out.empty());
  const std::string png = FileText(out + "/shot.png");
  PixelBuffer shot;
  ASSERT_TRUE(ReadPng(reinterpret_cast<const Byte*>(png.data()), png.size(), shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 160);
  PixelBuffer reference;
  if (MatchesReferenceImage(shot, QZ_GRAPHICS_IMAGE, reference, 150)) {
    for (const PixelBuffer* image : {&shot, &reference}) {
      // Column 2, rows of 21 pixels: the RTF's ink, the navy bar, the button's face, the picture's halves.
      const auto dark = [](std::uint32_t c) { return (c & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60; };
      EXPECT_GT(CountPixels(*image, 200, 21, 305, 42, dark), 40);
      EXPECT_GT(CountPixels(*image, 200, 42, 305, 63, [](std::uint32_t c) { return c == 0x000080; }), 200);
      EXPECT_GT(CountPixels(*image, 200, 63, 305, 84, [](std::uint32_t c) { return c != 0xFFFFFF; }), 500);
      EXPECT_EQ(CountPixels(*image, 200, 80, 305, 104, [](std::uint32_t c) { return c == 0x800000; }), 12 * 14);
      EXPECT_EQ(CountPixels(*image, 200, 80, 305, 104, [](std::uint32_t c) { return c == 0xFFFF00; }), 12 * 14);
      // Rows 1 and 3 (20 pixels each from y = 20), flagged by the click and the Ctrl-click, show the
      // selection colour in column 1; row 2 does not.
      const auto selected = [](std::uint32_t c) { return c == 0xB6CAEA; };
      EXPECT_GT(CountPixels(*image, 101, 21, 199, 38, selected), 1000);
      EXPECT_EQ(CountPixels(*image, 101, 41, 199, 58, selected), 0);
      EXPECT_GT(CountPixels(*image, 101, 61, 199, 78, selected), 1000);
    }
  }
  std::system(("rm -rf '" + out + "'").c_str());
}

TEST(SortE2E, CellControlsTakeClicksTypingAndPastes) {
  if (!std::getenv("QZ_SORT_E2E")) GTEST_SKIP() << "run by the e2e label";
  if (!HaveProgram("Xvfb") || !HaveProgram("xdotool") || !HaveProgram("xclip"))
    GTEST_SKIP() << "Xvfb or xdotool missing, or xclip";
  const std::string out = RunScript(QZ_CELL_CONTROLS_SCRIPT);
  ASSERT_FALSE(out.empty());
  // The letters are no number: the second paste adds nothing.
  EXPECT_EQ(FileText(out + "/out.txt"),
            "radio 1,1: 1\n"
            "button 1,2\n"
            "control 1,3 name EDIT: Meier\n"
            "sized column 0 narrower\n"
            "cells 0: Feld|Wert\n"
            "cells 1: Farbe|Gruen\n"
            "cells 2: Knopf|\n"
            "cells 3: Name|<CONTROL ID=\"name\" VALUE=\"Meier\" WIDTH=\"100\" TYPE=\"EDIT\"> <I>Pflicht</I>\n"
            "cells 4: Menge|534\n");
  std::system(("rm -rf '" + out + "'").c_str());
}

}  // namespace
}  // namespace qz
