// Printer device contexts: their capabilities, measuring without a document, and documents as PDF files.
#include "platform/gui/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace qz {
namespace {

// Giving the same number as first and last page keeps the text to that one page, and the closing
// dash sends it to standard output instead of a file. Pages count from 1.
std::string PdfText(const std::string& file, int page) {
  return CommandOutput("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + file + "' -");
}

// Looks through the output of pdfinfo for the line that starts with "Pages:". The label is six
// characters long, so substr(6) leaves the padded number, and stoi skips the blanks before it.
// Without such a line the result is -1, which fails a comparison with a page count instead of
// throwing.
int PdfPages(const std::string& file) {
  std::istringstream info(CommandOutput("pdfinfo '" + file + "'"));
  for (std::string line; std::getline(info, line);)
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  return -1;
}

// Ties a printer context to a scope, so it is deleted even when an ASSERT leaves the test early. A
// null device mode asks for the defaults.
struct PrinterDC {
  explicit PrinterDC(const DEVMODEA* dm = nullptr) : dc(CreateDCA(nullptr, "PDF", nullptr, dm)) {}
  ~PrinterDC() { DeleteDC(dc); }
  HDC dc;
};

TEST(Printer, CapabilitiesFollowTheDeviceMode) {
  DEVMODEA landscape;
  landscape.dmOrientation = DMORIENT_LANDSCAPE;
  landscape.dmYResolution = 300;
  landscape.dmPhysicalOffsetX = 100;
  landscape.dmPhysicalOffsetY = 50;
  // The sizes follow from A4, 210 x 297 mm: 210 / 25.4 * 600 rounds to 4961 and 297 / 25.4 * 600
  // to 7016. Landscape swaps the sides, and 300 dpi halves them to 3508 x 2480.
  struct Case {
    const DEVMODEA* dm;
    int dpi, physW, physH, offX, offY;
  } cases[] = {
      {nullptr, 600, 4961, 7016, 0, 0},       // A4 portrait at 600 dpi
      {&landscape, 300, 3508, 2480, 100, 50},  // turned, 300 dpi, unprintable edges
  };
  for (const Case& c : cases) {
    PrinterDC p(c.dm);
    ASSERT_NE(p.dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(p.dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(p.dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(p.dc, LOGPIXELSY), c.dpi);
    EXPECT_EQ(GetDeviceCaps(p.dc, PHYSICALWIDTH), c.physW);
    EXPECT_EQ(GetDeviceCaps(p.dc, PHYSICALHEIGHT), c.physH);
    EXPECT_EQ(GetDeviceCaps(p.dc, PHYSICALOFFSETX), c.offX);
    EXPECT_EQ(GetDeviceCaps(p.dc, PHYSICALOFFSETY), c.offY);
    // The offset is taken off both opposite edges, so the second case leaves 3508 - 200 = 3308 by
    // 2480 - 100 = 2380 printable pixels.
    EXPECT_EQ(GetDeviceCaps(p.dc, HORZRES), c.physW - 2 * c.offX);
    EXPECT_EQ(GetDeviceCaps(p.dc, VERTRES), c.physH - 2 * c.offY);
  }
  EXPECT_EQ(CreateDCA(nullptr, "", nullptr, nullptr), nullptr);
}

TEST(Printer, WithoutADocumentItMeasuresAndDrawsNothing) {
  PrinterDC p;
  HDC screen = CreateCompatibleDC(nullptr);
  // A negative height asks for a character height of 100 pixels, not a cell height.
  HFONT font = CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  // The earlier fonts are kept because they must be selected back before DeleteObject; a font
  // should not be deleted while a context holds it.
  HGDIOBJ old1 = SelectObject(p.dc, font), old2 = SelectObject(screen, font);
  SIZE onPrinter{}, onScreen{};
  ASSERT_TRUE(GetTextExtentPoint32(p.dc, "Rechnung", 8, &onPrinter));
  ASSERT_TRUE(GetTextExtentPoint32(screen, "Rechnung", 8, &onScreen));
  EXPECT_GT(onPrinter.cx, 300);
  EXPECT_EQ(onPrinter.cx, onScreen.cx);  // fonts are sized in device pixels
  int families = 0;  // a PDF embeds any installed font
  // The callback captures nothing, so the counter travels through the LPARAM. Returning 1 goes on
  // with the enumeration; 0 would end it after the first family.
  EnumFontFamilies(p.dc, nullptr, [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM n) {
    ++*reinterpret_cast<int*>(n);
    return 1;
  }, reinterpret_cast<LPARAM>(&families));
  EXPECT_GT(families, 2);
  // Measuring works without a document, but drawing and the page calls need StartDoc first and
  // report failure here.
  EXPECT_FALSE(Rectangle(p.dc, 0, 0, 10, 10));
  EXPECT_EQ(StartPage(p.dc), SP_ERROR);
  EXPECT_EQ(EndDoc(p.dc), SP_ERROR);
  SelectObject(p.dc, old1);
  SelectObject(screen, old2);
  DeleteObject(font);
  DeleteDC(screen);
}

TEST(Printer, DocumentPagesBecomeAPdfWithText) {
  const std::string file = (std::filesystem::temp_directory_path() / "qz-printer-test.pdf").string();
  // A leftover of an earlier run would make the later exists check pass without a new PDF.
  std::filesystem::remove(file);
  PrinterDC p;
  HFONT font = CreateFont(-100, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(p.dc, font);
  DOCINFOA doc;
  doc.lpszDocName = "Angebot";
  EXPECT_EQ(StartDocA(p.dc, &doc), SP_ERROR);  // no output file
  // The refused start leaves the context usable: the same structure is accepted once it names an
  // output. It holds only a pointer, so the string has to outlive the print job.
  doc.lpszOutput = file.c_str();
  ASSERT_GT(StartDocA(p.dc, &doc), 0);
  EXPECT_EQ(StartDocA(p.dc, &doc), SP_ERROR);  // one document at a time
  for (const char* text : {"Seite eins", "Seite zwei"}) {
    ASSERT_GT(StartPage(p.dc), 0);
    // With the default 600 dpi and no offset, this is one inch from the left and top edges of the
    // sheet.
    EXPECT_TRUE(TextOut(p.dc, 600, 600, text, static_cast<int>(std::strlen(text))));
    EXPECT_TRUE(Rectangle(p.dc, 600, 800, 1200, 1000));
    ASSERT_GT(EndPage(p.dc), 0);
  }
  ASSERT_GT(EndDoc(p.dc), 0);
  SelectObject(p.dc, old);
  DeleteObject(font);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(PdfPages(file), 2);
  // Looking for the text on its own page also catches pages that were swapped or merged.
  EXPECT_NE(PdfText(file, 1).find("Seite eins"), std::string::npos);
  EXPECT_NE(PdfText(file, 2).find("Seite zwei"), std::string::npos);
  const std::string info = CommandOutput("pdfinfo '" + file + "'");
  EXPECT_NE(info.find("Angebot"), std::string::npos) << info;
  // The page size in points is 4961 * 72 / 600 = 595 by 7016 * 72 / 600 = 842, so the pixels of
  // the context and the PDF page agree.
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  std::filesystem::remove(file);
}

// An aborted document leaves the earlier file as it was; a PDF that cannot be written (a missing folder) is an
// error of EndDoc that names the file and the reason. The PDF is made in memory, so nothing is on the disk
// before EndDoc.
TEST(Printer, AbortedOrUnwritableDocumentsLeaveTheEarlierFile) {
  const std::string file = (std::filesystem::temp_directory_path() / "qz-printer-abort.pdf").string();
  // The temporary stream is closed at the end of this statement, so the old content is on the disk
  // before printing starts.
  std::ofstream(file, std::ios::binary) << "WICHTIG alter Druck";
  PrinterDC p;
  DOCINFOA info;
  info.lpszOutput = file.c_str();
  ASSERT_GT(StartDocA(p.dc, &info), 0);
  ASSERT_GT(StartPage(p.dc), 0);
  EXPECT_TRUE(Rectangle(p.dc, 0, 0, 100, 100));
  EXPECT_GT(AbortDoc(p.dc), 0);
  EXPECT_EQ(CommandOutput("cat '" + file + "'"), "WICHTIG alter Druck");
  // Drawing fails again because AbortDoc has ended the document, not just the page.
  EXPECT_FALSE(Rectangle(p.dc, 0, 0, 100, 100));
  std::filesystem::remove(file);
  const std::string missing = (std::filesystem::temp_directory_path() / "qz-fehlt" / "druck.pdf").string();
  info.lpszOutput = missing.c_str();
  // The context takes a new document after an abort, and an unreachable path is not reported yet
  // at this point.
  ASSERT_GT(StartDocA(p.dc, &info), 0);
  ASSERT_GT(StartPage(p.dc), 0);
  // Stays empty if EndDoc does not throw, so the comparison below fails in that case too.
  std::string message;
  try {
    EndDoc(p.dc);
  } catch (const EFCreateError& e) {
    message = e.Message();
  }
  EXPECT_EQ(message, "Datei " + missing + " kann nicht erstellt werden. Das System kann die angegebene Datei nicht finden");
  EXPECT_EQ(StartPage(p.dc), SP_ERROR);  // the document is over
}

}  // namespace
}  // namespace qz
