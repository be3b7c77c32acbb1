// The printer object: the printer list from lpstat, documents to a PDF file, queue jobs through lp (stand-in
// scripts record their arguments and the file), and its errors.
#include "platform/controls/Printers.h"
#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace qz {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stand-in lpstat and lp first on PATH: lpstat prints the queues of $QZ_QUEUES; lp writes its arguments,
// one a line, to args.txt, copies the file it was given to job.pdf and exits with $QZ_LP_EXIT.
class PrinterTest : public ::testing::Test {
 protected:
  // The directory carries the process id, so two test programs running at once do not overwrite
  // each other's scripts. PATH is copied into oldPath_ before setenv changes it, because TearDown
  // needs the old value.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qz-printers-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // The script fails with 3 unless its first argument is -e, so queue names come back only when
    // the list is asked for that way. printf %b turns the backslash-n pairs in QZ_QUEUES into line
    // breaks.
    Script("lpstat", "[ \"$1\" = -e ] || exit 3\nprintf '%b' \"$QZ_QUEUES\"\n");
    // The second loop leaves f holding the last argument, so the file to print must come last on
    // the command line. Copying it to job.pdf lets a test read the document after the original has
    // been deleted.
    Script("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir_ / "args.txt").string() +
                     "\"\nfor a in \"$@\"; do f=\"$a\"; done\ncp \"$f\" \"" + (dir_ / "job.pdf").string() +
                     "\"\nexit ${QZ_LP_EXIT:-0}\n");
    oldPath_ = std::getenv("PATH");
    setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    setenv("QZ_QUEUES", "Buero\\nLager\\n", 1);
    unsetenv("QZ_LP_EXIT");
  }
  // QZ_QUEUES and QZ_LP_EXIT are left as they are; the next SetUp sets the first again and unsets
  // the second.
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Writing to a name that exists replaces the script, which is how a test changes the behaviour
  // of lpstat halfway through. The temporary stream closes at the end of its statement, so the
  // content is complete before the file becomes executable.
  void Script(const std::string& name, const std::string& body) {
    std::ofstream(dir_ / name) << "#!/bin/sh\n" << body;
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }
  static void DrawPage(TPrinter& p, const char* text) {
    p.Canvas()->Font()->SetSize(12);
    p.Canvas()->TextOut(600, 600, text);
  }
  // Gives -1 when pdfinfo prints no page count, for instance because the file is missing, so that
  // a comparison with a real count fails. The 6 skips the characters of "Pages:", and stoi skips
  // the blanks after them.
  static int Pages(const fs::path& pdf) {
    const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  // The same number as first and last page limits the output to that page, which shows that each
  // text landed on its own page.
  static std::string PageText(const fs::path& pdf, int page) {
    const std::string n = std::to_string(page);
    return CommandOutput("pdftotext -f " + n + " -l " + n + " '" + pdf.string() + "' -");
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(PrinterTest, PrintersArePdfAndTheQueues) {
  TPrinter p;
  ASSERT_EQ(p.Printers()->Count(), 3);
  EXPECT_EQ(p.Printers()->Strings(0), "PDF");
  EXPECT_EQ(p.Printers()->Strings(1), "Buero");
  EXPECT_EQ(p.Printers()->Strings(2), "Lager");
  // With three printers the valid indexes are 0 to 2, so 3 is the first one refused.
  EXPECT_THROW(p.SetPrinterIndex(3), EPrinter);
  p.SetPrinterIndex(2);
  AnsiString device, driver, port;
  HGLOBAL mode = nullptr;
  p.GetPrinter(device, driver, port, mode);
  EXPECT_EQ(device, "Lager");
  auto* dm = static_cast<DEVMODEA*>(GlobalLock(mode));
  ASSERT_NE(dm, nullptr);
  EXPECT_STREQ(dm->dmDeviceName, "Lager");
  GlobalUnlock(mode);

  Script("lpstat", "exit 1\n");  // no print system: only the PDF printer
  p.Refresh();
  EXPECT_EQ(p.Printers()->Count(), 1);
}

TEST_F(PrinterTest, PdfPrinterWritesTheFileWithItsPages) {
  TPrinter p;
  // No printer has been chosen, so this also shows that a new object starts with the PDF printer,
  // which cannot begin a document without a target file.
  EXPECT_THROW(p.BeginDoc(), EPrinter);  // no file name
  p.FileName = (dir_ / "out.pdf").string();
  p.Title = "Angebot 12";
  EXPECT_THROW(p.NewPage(), EPrinter);
  p.BeginDoc();
  EXPECT_TRUE(p.Printing());
  // The page form is fixed while a document is open; the same call succeeds outside one, as
  // OrientationTurnsThePage shows.
  EXPECT_THROW(p.SetOrientation(poLandscape), EPrinter);
  DrawPage(p, "Erste Seite");
  p.NewPage();
  DrawPage(p, "Zweite Seite");
  EXPECT_EQ(p.PageNumber(), 2);
  p.EndDoc();
  EXPECT_FALSE(p.Printing());
  EXPECT_EQ(Pages(dir_ / "out.pdf"), 2);
  EXPECT_NE(PageText(dir_ / "out.pdf", 1).find("Erste Seite"), std::string::npos);
  EXPECT_NE(PageText(dir_ / "out.pdf", 2).find("Zweite Seite"), std::string::npos);
  // The lp script creates args.txt whenever it runs, so its absence proves that lp was not called.
  EXPECT_FALSE(fs::exists(dir_ / "args.txt"));  // no queue job
}

TEST_F(PrinterTest, OrientationTurnsThePage) {
  TPrinter p;
  // These are the pixels of an A4 page at 600 per inch: 210 mm / 25.4 * 600 is about 4961, and 297
  // mm gives about 7016.
  EXPECT_EQ(p.PageWidth(), 4961);
  EXPECT_EQ(p.PageHeight(), 7016);
  p.SetOrientation(poLandscape);
  EXPECT_EQ(p.PageWidth(), 7016);
  EXPECT_EQ(p.PageHeight(), 4961);
  EXPECT_EQ(GetDeviceCaps(p.Canvas()->Handle(), LOGPIXELSX), 600);
}

TEST_F(PrinterTest, QueueJobGoesToLpWithArguments) {
  TPrinter p;
  p.SetPrinterIndex(1);
  p.SetCopies(3);
  // The semicolon and the blanks would split the command if a shell read it; the title has to
  // arrive as one line of args.txt.
  p.Title = "Rechnung 7; rm -rf x";  // one argument, no shell
  p.BeginDoc();
  DrawPage(p, "Auftrag");
  p.EndDoc();
  std::vector<std::string> args;
  std::istringstream lines(ReadFile(dir_ / "args.txt"));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // Three options with their values make six arguments, and the path of the file is the seventh.
  // That path is checked apart from the others because only its extension is predictable.
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
            (std::vector<std::string>{"-d", "Buero", "-n", "3", "-t", "Rechnung 7; rm -rf x"}));
  EXPECT_EQ(fs::path(args[6]).extension(), ".pdf");
  EXPECT_FALSE(fs::exists(args[6]));  // the job's file is gone
  EXPECT_EQ(Pages(dir_ / "job.pdf"), 1);
  EXPECT_NE(PageText(dir_ / "job.pdf", 1).find("Auftrag"), std::string::npos);
}

TEST_F(PrinterTest, FailingLpIsAnErrorOfEndDoc) {
  setenv("QZ_LP_EXIT", "2", 1);
  TPrinter p;
  p.SetPrinterIndex(2);
  p.BeginDoc();
  DrawPage(p, "x");
  EXPECT_THROW(p.EndDoc(), EPrinter);
  // A failed EndDoc still closes the document, which is what lets BeginDoc below start another one
  // on the same object.
  EXPECT_FALSE(p.Printing());
  Script("lp", "exit 0\n");
  fs::remove(dir_ / "lp");  // lp missing altogether
  p.BeginDoc();
  EXPECT_THROW(p.EndDoc(), EPrinter);
}

TEST_F(PrinterTest, AbortLeavesNoFile) {
  TPrinter p;
  p.FileName = (dir_ / "gone.pdf").string();
  p.BeginDoc();
  DrawPage(p, "x");
  p.Abort();
  // Abort both ends the document and leaves a mark that it was aborted, so a caller can tell this
  // state from a normal EndDoc.
  EXPECT_TRUE(p.Aborted());
  EXPECT_FALSE(p.Printing());
  EXPECT_FALSE(fs::exists(dir_ / "gone.pdf"));
}

}  // namespace
}  // namespace qz
