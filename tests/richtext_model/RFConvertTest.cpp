// tools/rfconvert converts by the files' extensions and fails with exit code 1 on a damaged input.
#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/TextFileEncoding.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace qz {
namespace {

std::string Temp(const char* name) { return std::string(::testing::TempDir()) + name; }

void WriteFile(const std::string& name, const std::string& data) {
  TFileStream f(name, fmCreate);
  f.WriteBuffer(data.data(), static_cast<Integer>(data.size()));
}

std::string ReadFile(const std::string& name) {
  TMemoryStream m;
  m.LoadFromFile(name);
  return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
}

int Convert(const std::string& args, const std::string& environment = "", const std::string& errors = "/dev/null") {
  const int status = std::system((environment + QZ_RFCONVERT + " " + args + " 2>" + errors).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RFConvert, ConvertsByExtensionAndRefusesDamagedInput) {
  WriteFile(Temp("in.txt"), "first\r\nsecond \xE4\r\n");
  ASSERT_EQ(Convert(Temp("in.txt") + " " + Temp("doc.rff")), 0);
  EXPECT_EQ(ReadFile(Temp("doc.rff")).substr(0, 8), "-8 1 3\r\n");
  ASSERT_EQ(Convert("--binary " + Temp("doc.rff") + " " + Temp("bin.rff")), 0);
  ASSERT_EQ(Convert(Temp("bin.rff") + " " + Temp("out.txt")), 0);
  EXPECT_EQ(ReadFile(Temp("out.txt")), "first\r\nsecond \xE4\r\n");
  ASSERT_EQ(Convert(Temp("doc.rff") + " " + Temp("out.html")), 0);
  const std::string html = ReadFile(Temp("out.html"));
  EXPECT_NE(html.find("charset=UTF-8"), std::string::npos);
  EXPECT_NE(html.find("second \xC3\xA4"), std::string::npos);
  ASSERT_EQ(Convert(Temp("doc.rff") + " " + Temp("out.rtf")), 0);
  EXPECT_NE(ReadFile(Temp("out.rtf")).find("second \\'e4"), std::string::npos);
  WriteFile(Temp("bad.rff"), "-8 1 3\r\n0 5 0 0 0 0\r\nonly one line\r\n");
  EXPECT_EQ(Convert(Temp("bad.rff") + " " + Temp("bad.txt")), 1);
  EXPECT_EQ(Convert(Temp("in.txt") + " " + Temp("out.doc")), 2);
}

TEST(RFConvert, ReadsRTF) {
  WriteFile(Temp("in.rtf"), "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\b bold\\b0  {\\field{\\*\\fldinst HYPERLINK "
                            "\"http://example.org/\"}{\\fldrslt link}}\\par second \\'e4\\par}");
  ASSERT_EQ(Convert(Temp("in.rtf") + " " + Temp("rtf.txt")), 0);
  EXPECT_EQ(ReadFile(Temp("rtf.txt")), "bold link\r\nsecond \xE4");
  ASSERT_EQ(Convert(Temp("in.rtf") + " " + Temp("rtf.html")), 0);
  const std::string html = ReadFile(Temp("rtf.html"));
  EXPECT_NE(html.find("href=\"http://example.org/\""), std::string::npos);
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos);
  ASSERT_EQ(Convert(Temp("in.rtf") + " " + Temp("back.rtf")), 0);
  EXPECT_NE(ReadFile(Temp("back.rtf")).find("HYPERLINK"), std::string::npos);
  WriteFile(Temp("bad.rtf"), "{\\rtf1 cut \\'zz");
  EXPECT_EQ(Convert(Temp("bad.rtf") + " " + Temp("bad2.txt")), 1);
  // a cut picture is left out with a warning, the rest converted
  WriteFile(Temp("cut.rtf"), "{\\rtf1 before {\\pict\\pngblip 89504e470d0a1a0a0000000d4948}after\\par}");
  ASSERT_EQ(Convert(Temp("cut.rtf") + " " + Temp("cut.txt"), "", Temp("cut.log")), 0);
  EXPECT_EQ(ReadFile(Temp("cut.txt")), "before after");
  EXPECT_NE(ReadFile(Temp("cut.log")).find("cut.rtf: 1 damaged picture left out"), std::string::npos);
}

// HTML a browser follows: a bookmark is an anchor of its own name (beyond Windows-1252 too), so the links to
// it land; converting to the same HTML file again leaves only the new file's pictures beside it, not the earlier
// one's, and no file the earlier one did not show is removed.
TEST(RFConvert, HTMLLinksLandAndPicturesAreReplaced) {
  const std::string picture =
      "{\\pict\\dibitmap0\\wbmwidthbytes12\\picw3\\pich2 280000000300000002000000010018000000000018000000C40E0000C40E"
      "000000000000000000000000FF0000FF0000FF0000000000FF0000FF0000FF000000}";
  WriteFile(Temp("links.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\bkmkstart Ziel}{\\*\\bkmkend Ziel}Hallo "
                               "{\\*\\bkmkstart Gr\\u1046?e}{\\*\\bkmkend x}Welt " + picture +
                               "\\par {\\field{\\*\\fldinst HYPERLINK \\\\l \"Ziel\"}{\\fldrslt eins}} "
                               "{\\field{\\*\\fldinst HYPERLINK \\\\l \"Gr\\u1046?e\"}{\\fldrslt zwei}}\\par}");
  const std::filesystem::path folder = Temp("htmlpictures");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  WriteFile((folder / "page_7.bmp").string(), "not a picture of the page");
  auto pictures = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".bmp") names.insert(entry.path().filename().string());
    return names;
  };
  const std::string out = (folder / "page.html").string();
  ASSERT_EQ(Convert(Temp("links.rtf") + " " + out), 0);
  std::string html = ReadFile(out);
  for (const char* name : {"Ziel", "Gr\u0416e"}) {
    EXPECT_NE(html.find(std::string("<a name=\"") + name + "\"></a>"), std::string::npos) << name << "\n" << html;
    EXPECT_NE(html.find(std::string("href=\"#") + name + "\""), std::string::npos) << name;
  }
  EXPECT_EQ(pictures(), (std::set<std::string>{"page_1.bmp", "page_7.bmp"}));
  EXPECT_NE(html.find("src=\"page_1.bmp\""), std::string::npos);
  ASSERT_EQ(Convert(Temp("links.rtf") + " " + out), 0);
  EXPECT_EQ(pictures(), (std::set<std::string>{"page_2.bmp", "page_7.bmp"}));
  EXPECT_NE(ReadFile(out).find("src=\"page_2.bmp\""), std::string::npos);
  // RTF keeps the names; one it cannot keep (no letter or digit) is named in a warning
  ASSERT_EQ(Convert(Temp("links.rtf") + " " + Temp("links-back.rtf"), "LSAN_OPTIONS=print_suppressions=0 ",
                    Temp("links.log")),
            0);
  EXPECT_EQ(ReadFile(Temp("links.log")), "");
  WriteFile(Temp("spaced.rtf"), "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\bkmkstart a b}{\\*\\bkmkend a b}x {\\field{\\*\\fldinst HYPERLINK \\\\l "
                                "\"a b\"}{\\fldrslt y}}\\par}");
  ASSERT_EQ(Convert(Temp("spaced.rtf") + " " + Temp("spaced-back.rtf"), "", Temp("spaced.log")), 0);
  EXPECT_NE(ReadFile(Temp("spaced.log")).find("bookmark \"a b\" is written as bookmark \"a_b\", link to \"#a b\" is "
                                              "written as link to \"#a_b\""),
            std::string::npos)
      << ReadFile(Temp("spaced.log"));
  // a conversion that fails (its output's name is a folder's) leaves none of its pictures
  std::filesystem::create_directories(folder / "folder.html");
  EXPECT_EQ(Convert(Temp("links.rtf") + " " + (folder / "folder.html").string()), 2);
  EXPECT_EQ(pictures(), (std::set<std::string>{"page_2.bmp", "page_7.bmp"}));
}

// What rfconvert said in the file (its own lines, not the toolkit's or the sanitizers').
std::string Said(const std::string& file) {
  std::istringstream lines(ReadFile(file));
  std::string said;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("rfconvert: ")) said += line + "\n";
  return said;
}

// Runs rfconvert with each of the argument lines, four at a time; answers the lines that did not end with 0,
// each with what rfconvert said.
std::vector<std::string> ConvertAll(const std::vector<std::string>& lines) {
  std::ofstream script(Temp("convert-all.txt"), std::ios::trunc);
  for (std::size_t i = 0; i < lines.size(); ++i)
    script << QZ_RFCONVERT << " " << lines[i] << " 2>" << Temp("convert-") << i << ".log || echo " << i << " >>"
           << Temp("convert-failed.txt") << "\n";
  script.close();
  std::remove(Temp("convert-failed.txt").c_str());
  std::system(("xargs -d '\\n' -n 1 -P 4 sh -c <" + Temp("convert-all.txt")).c_str());
  std::vector<std::string> failures;
  std::ifstream failed(Temp("convert-failed.txt"));
  for (std::size_t i; failed >> i;)
    failures.push_back(lines[i] + ": " + Said(Temp("convert-") + std::to_string(i) + ".log"));
  return failures;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The page set-up and the page breaks (\page, \pagebb, a section that starts a page) go from RTF through RTF and
// RFF (text and binary) into RTF again; a text file cannot hold them, HTML the page set-up, which a warning says.
TEST(RFConvert, KeepsThePageSetUpAndThePageBreaks) {
  const std::string words = "\\landscape\\paperw15840\\paperh12240\\margl720\\margr1080\\margt360\\margb2880";
  WriteFile(Temp("page.rtf"), "{\\rtf1" + words + " eins\\par zwei\\page drei\\par\\pard\\pagebb vier\\par\\pard f"
                              "\\'fcnf\\sect sechs\\sect\\sectd\\sbknone sieben}");
  const std::string errors = Temp("page.log");
  for (const char* via : {".rtf", ".rff", "-binary.rff"}) {
    SCOPED_TRACE(via);
    const std::string between = Temp("page-via") + via, binary = std::string(via) == "-binary.rff" ? "--binary " : "";
    ASSERT_EQ(Convert(binary + Temp("page.rtf") + " " + between, "", errors), 0);
    ASSERT_EQ(Convert(between + " " + Temp("page-out.rtf"), "", errors), 0);
    const std::string out = ReadFile(Temp("page-out.rtf"));
    EXPECT_NE(out.find(words), std::string::npos) << out;
    EXPECT_EQ(Count(out, "\\page "), 3u) << out;
    EXPECT_EQ(Said(errors), "");
  }
  ASSERT_EQ(Convert(Temp("page.rtf") + " " + Temp("page.txt"), "", errors), 0);
  EXPECT_EQ(Said(errors), "rfconvert: " + Temp("page.txt") + ": the page set-up and 3 page breaks not kept\n");
  ASSERT_EQ(Convert(Temp("page.rtf") + " " + Temp("page.html"), "", errors), 0);
  EXPECT_EQ(Said(errors), "rfconvert: " + Temp("page.html") + ": the page set-up not kept\n");
  EXPECT_EQ(Count(ReadFile(Temp("page.html")), "page-break-before: always"), 3u);
  // a table last, with no paragraph after it, converts to RTF
  WriteFile(Temp("tablelast.rtf"), "{\\rtf1 vor\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row}");
  EXPECT_EQ(Convert(Temp("tablelast.rtf") + " " + Temp("tablelast-out.rtf"), "", errors), 0) << Said(errors);
  // without page words there is no page set-up to write or to lose
  WriteFile(Temp("nopage.rtf"), "{\\rtf1 eins\\par zwei}");
  ASSERT_EQ(Convert(Temp("nopage.rtf") + " " + Temp("nopage-out.rtf"), "", errors), 0);
  EXPECT_EQ(ReadFile(Temp("nopage-out.rtf")).find("\\paperw"), std::string::npos);
  ASSERT_EQ(Convert(Temp("nopage.rtf") + " " + Temp("nopage.txt"), "", errors), 0);
  EXPECT_EQ(Said(errors), "");
}

// Documents of every kind rfconvert reads (the RTF and RFF of the tests' fixtures, and generated RTF of
// paragraphs, tables, nested tables, lists and page breaks in any order, a table last too, as word processors
// write it) convert to every output format; what is written reads back (rfconvert checks that itself) and, RTF
// and RFF, converts again. A suite of its own, so that it runs beside the other conversions.
TEST(RFConvertAll, EveryDocumentConvertsToEveryFormat) {
  std::vector<std::string> inputs;
  for (const char* folder : {QZ_RICHTEXT_GOLDEN, QZ_RTF_FIXTURES})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".rtf" || entry.path().extension() == ".rff") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  unsigned seed = 116;
  const auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const auto table = [&](bool nested) {
    std::string rows;
    const unsigned cols = 1 + next(3);
    for (unsigned r = 0, n = 1 + next(3); r < n; ++r) {
      rows += "\\trowd";
      for (unsigned c = 1; c <= cols; ++c) rows += "\\cellx" + std::to_string(c * 2000);
      for (unsigned c = 0; c < cols; ++c)
        rows += nested && c == 0 ? "\\pard\\intbl\\itap2 in\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
                                   "{\\nonesttables\\par}\\pard\\intbl\\itap1 Zelle\\cell"
                                 : "\\pard\\intbl Zelle " + std::to_string(r) + "." + std::to_string(c) + "\\cell";
      rows += "\\row\n";
    }
    return rows;
  };
  for (int i = 0; i < 8; ++i) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
    if (next(2)) rtf += "\\paperw" + std::to_string(8000 + next(9000)) + "\\paperh16838\\margl" + std::to_string(next(3000));
    rtf += "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
           "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\n";
    for (unsigned b = 0, n = 1 + next(6); b < n; ++b) {
      switch (next(6)) {
        case 0: rtf += table(false); break;
        case 1: rtf += table(true); break;
        case 2: rtf += "\\pard\\ls1\\ilvl0 Punkt " + std::to_string(b) + "\\par\n"; break;
        case 3: rtf += "\\pard\\pagebb Neue Seite " + std::to_string(b) + "\\par\n"; break;
        case 4: rtf += "\\pard Text\\page nach dem Umbruch\\par\n"; break;
        default: rtf += "\\pard Absatz " + std::to_string(b) + " mit \\'e4\\par\n"; break;
      }
    }
    if (next(2)) rtf += table(false);  // a table last, no paragraph after it
    WriteFile(Temp("generated-") + std::to_string(i) + ".rtf", rtf + "}");
    inputs.push_back(Temp("generated-") + std::to_string(i) + ".rtf");
  }
  // every input to every format, then what was written in RTF and RFF on to RTF again; four at a time
  std::vector<std::string> round1, round2;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    for (const char* out : {".rtf", ".rff", "-binary.rff", ".txt", ".html"}) {
      const std::string written = Temp("every-") + std::to_string(i) + out;
      round1.push_back((std::string(out) == "-binary.rff" ? "--binary '" : "'") + inputs[i] + "' " + written);
      if (!std::string(out).ends_with("l") && !std::string(out).ends_with("t"))
        round2.push_back(written + " " + written + ".rtf");
    }
  for (const std::vector<std::string>* round : {&round1, &round2}) {
    const std::vector<std::string> failures = ConvertAll(*round);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << round->size() << ", first: " << (failures.empty() ? std::string() : failures[0]);
  }
}

// Characters x the ways a text leaves through a .txt: each from a text file, all of them together also through
// RFF and through RTF. The text read back is the text that went in; the file is Windows-1252 where that holds
// the text and reads back as it ("Ã¼" would read as UTF-8), else UTF-8 with its mark.
TEST(RFConvert, TextFilesHoldEveryCharacter) {
  const char* const characters[] = {"ü", "€", "Ω", "Ж", "\xF0\x9F\x98\x80", "q\xCC\x81", "שלום", "Ã¼"};
  const auto throughText = [](const std::string& text, const char* via) {
    SCOPED_TRACE(text + " via " + via);
    const WideString wide = Utf8ToWide(text);
    const AnsiString ansi = WideToAnsi(wide);
    const bool windows1252 = AnsiToWide(ansi) == wide && !Utf8FileText(ansi);
    WriteFile(Temp("chars.txt"), "\xEF\xBB\xBF" + text);
    std::string in = Temp("chars.txt");
    if (*via) {
      ASSERT_EQ(Convert(in + " " + Temp("chars") + via), 0);
      in = Temp("chars") + via;
    }
    ASSERT_EQ(Convert(in + " " + Temp("back.txt")), 0);
    const std::string back = ReadFile(Temp("back.txt"));
    EXPECT_EQ(TextFileToWide(back), wide);
    EXPECT_EQ(back, windows1252 ? std::string(ansi) : "\xEF\xBB\xBF" + text);
  };
  std::string all = "Ende";
  for (const char* utf8 : characters) {
    throughText(std::string("Omega ") + utf8 + " Ende\r\nzwei", "");
    all = std::string(utf8) + "\r\n" + all;
  }
  for (const char* via : {".rff", ".rtf"}) throughText(all, via);
}

// LibreOffice's bullets in Symbol, Wingdings and OpenSymbol (private-use codes) go into a text file as the
// bullet LibreOffice's own text export shows for them (writer_bullets.fodt saved as RTF); a bullet that is a
// character of its own stays itself.
TEST(RFConvert, WriterBulletsAreTheBulletsTheWriterShows) {
  ASSERT_EQ(Convert(std::string(QZ_RTF_FIXTURES) + "/writer_bullets.rtf " + Temp("bullets.txt")), 0);
  EXPECT_EQ(ReadFile(Temp("bullets.txt")),
            "\xEF\xBB\xBF\xE2\x80\xA2 Symbol bullet\r\n\xE2\x80\xA2 Wingdings bullet\r\n"
            "\xE2\x80\xA2 OpenSymbol private\r\n\xE2\x9E\xA2 OpenSymbol arrow");
}

// A written RTF file is read back and its text compared too: text in a style that is RTF code reads back as what
// the code makes, so rfconvert writes no such RTF (the plain text of it, which reads back as it is, is written).
TEST(RFConvert, AnRTFThatReadsBackWithOtherTextIsNotWritten) {
  RFRegisterItemClasses();
  TRFStyle style(nullptr);
  style.TextStyles()->Add()->Options = {rfteoRTFCode};
  TRFDocument doc(&style);
  doc.AddRawText("{\\b fett}", style.TextStyles()->Count() - 1, 0);
  doc.RFFOptions |= rffoSaveTextStyles;
  {
    TFileStream rff(Temp("code.rff"), fmCreate);
    ASSERT_TRUE(doc.SaveRFFToStream(&rff, nullptr));
  }
  std::remove(Temp("code.rtf").c_str());
  EXPECT_EQ(Convert(Temp("code.rff") + " " + Temp("code.rtf")), 2);
  EXPECT_FALSE(std::ifstream(Temp("code.rtf")).good());
  ASSERT_EQ(Convert(Temp("code.rff") + " " + Temp("code.txt")), 0);
  EXPECT_EQ(ReadFile(Temp("code.txt")), "{\\b fett}");
}

// rfconvert over an earlier file of the output's name, under every failure: no space left (a file size limit,
// SIGXFSZ ignored by the shell or at its default: rfconvert ignores it itself), a folder that refuses new files
// (the file, which may be written, is written over in place; under the size limit too), an output that does not
// read back, names up to the file system's limit. Each row: the earlier file stays byte for byte as it was, or
// the new one is complete and reads back; a failure ends with exit code 2 and names the file and the reason;
// only the files that were there are left.
TEST(RFConvert, AnEarlierOutputSurvivesEveryFailure) {
  RFRegisterItemClasses();
  const std::string folder = Temp("saves/");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), 0755);
  std::string text;
  for (int i = 0; text.size() < 20000; ++i) text += "Zeile " + std::to_string(i) + " mit \xE4\r\n";
  WriteFile(folder + "big.txt", text);
  {
    TRFStyle style(nullptr);
    style.TextStyles()->Add()->Options = {rfteoRTFCode};
    TRFDocument doc(&style);
    doc.AddRawText("{\\b fett}", style.TextStyles()->Count() - 1, 0);
    doc.RFFOptions |= rffoSaveTextStyles;
    TFileStream rff(folder + "code.rff", fmCreate);
    ASSERT_TRUE(doc.SaveRFFToStream(&rff, nullptr));
  }
  // Run as another user when root, whom a folder's permissions do not stop.
  const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string refuses = "chmod 555 " + folder + "; ";
  const std::string longName = std::string(251, 'n') + ".rtf", umlautName = std::string(125, 'x') + [] {
    std::string u;
    for (int i = 0; i < 63; ++i) u += "\xC3\xBC";
    return u;
  }() + ".rtf";
  struct TCase {
    const char* Name;
    std::string Shell;  // before the command
    const char* Input;
    std::string Out;    // the output's name in the folder
    int Code;
    const char* Reason;
  };
  const TCase cases[] = {
      {"none", "", "big.txt", "out.rtf", 0, ""},
      {"disk full", "trap '' XFSZ; ulimit -f 8; ", "big.txt", "out.rtf", 2, "nicht genügend Speicherplatz"},
      {"size limit, its signal at the default", "ulimit -f 8; ", "big.txt", "out.rtf", 2, "nicht genügend Speicherplatz"},
      {"folder refuses", refuses + asUser, "big.txt", "out.rtf", 0, ""},
      {"folder refuses, disk full", refuses + "ulimit -f 8; " + asUser, "big.txt", "out.rtf", 2,
       "nicht genügend Speicherplatz"},
      {"does not read back", "", "code.rff", "out.rtf", 2, "does not read back"},
      {"a name of 255 bytes", "", "big.txt", longName, 0, ""},
      {"a name of 255 bytes, umlauts", "", "big.txt", umlautName, 0, ""},
      {"a name of 255 bytes, disk full", "ulimit -f 8; ", "big.txt", longName, 2, "nicht genügend Speicherplatz"},
  };
  const std::string earlier = "WICHTIG alte Datei\r\n", errors = Temp("save-errors.txt");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string out = folder + c.Out;
    WriteFile(Utf8ToAnsi(out), earlier);
    chmod(out.c_str(), 0666);
    const int code = Convert(folder + c.Input + " '" + out + "'", c.Shell, errors);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(code, c.Code);
    std::ifstream message(errors, std::ios::binary);
    const std::string shown(std::istreambuf_iterator<char>(message), {});
    if (c.Code == 0) {
      EXPECT_NE(ReadFile(Utf8ToAnsi(out)).find("Zeile 999 mit \\'e4"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile(Utf8ToAnsi(out)), earlier);
      EXPECT_NE(shown.find(out), std::string::npos) << shown;
      EXPECT_NE(shown.find(c.Reason), std::string::npos) << shown;
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"big.txt", "code.rff", c.Out}));
    std::filesystem::remove(out);
  }
}

// An output that is no regular file is written into, not replaced: a named pipe's reader gets the whole RTF
// and the pipe stays; a link to a device that takes nothing (/dev/full) fails with exit code 2 and the reason.
TEST(RFConvert, WritesIntoPipesAndDevices) {
  const std::string folder = Temp("streams/");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  WriteFile(folder + "in.txt", "Rohrpost \xE4\r\n");
  ASSERT_EQ(mkfifo((folder + "rohr.rtf").c_str(), 0600), 0);
  ASSERT_EQ(Convert(folder + "in.txt " + folder + "rohr.rtf & cat " + folder + "rohr.rtf >" + folder + "got.rtf; wait $!"), 0);
  EXPECT_NE(ReadFile(folder + "got.rtf").find("Rohrpost \\'e4"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_fifo(folder + "rohr.rtf"));
  std::filesystem::create_symlink("/dev/full", folder + "voll.rtf");
  const std::string errors = Temp("stream-errors.txt");
  EXPECT_EQ(Convert(folder + "in.txt " + folder + "voll.rtf", "", errors), 2);
  EXPECT_NE(ReadFile(errors).find("voll.rtf kann nicht erstellt werden. Auf dem Datentr\xC3\xA4ger ist nicht gen\xC3\xBCgend Speicherplatz"),
            std::string::npos) << ReadFile(errors);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"got.rtf", "in.txt", "rohr.rtf", "voll.rtf"}));
}

// Names as the system gives them (UTF-8) name the files read and written; messages reach the terminal in UTF-8.
// A name that Windows-1252 cannot hold is refused rather than changed into another one.
TEST(RFConvert, FileNamesAreTheSystems) {
  const std::filesystem::path folder = Temp("Umlaute ä");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  std::ofstream(folder / "Brief für Müller.txt", std::ios::binary) << "Grüße\r\n";
  const auto quoted = [&](const char* name) { return "'" + (folder / name).string() + "'"; };
  ASSERT_EQ(Convert(quoted("Brief für Müller.txt") + " " + quoted("ö.rff")), 0);
  ASSERT_EQ(Convert(quoted("ö.rff") + " " + quoted("zurück.txt")), 0);
  std::ifstream back(folder / "zurück.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "Grüße\r\n"_a);
  const std::string errors = Temp("errors.txt");
  EXPECT_EQ(Convert(quoted("fehlt ü.txt") + " " + quoted("x.rff"), "", errors), 2);
  std::ifstream message(errors, std::ios::binary);
  const std::string shown(std::istreambuf_iterator<char>(message), {});
  EXPECT_NE(shown.find((folder / "fehlt ü.txt kann nicht geöffnet werden").string()), std::string::npos) << shown;
  // Refused names are shown as the system gives them, and what is wrong with them is said.
  const auto refusal = [&](const std::string& name) {
    EXPECT_EQ(Convert(quoted("ö.rff") + " '" + (folder / name).string() + "'", "", errors), 2);
    std::ifstream text(errors, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(text), {});
  };
  EXPECT_NE(refusal("Ω.txt").find("Ω.txt: the file name holds a character outside Windows-1252"), std::string::npos);
  EXPECT_NE(refusal("Caf\xE9.txt").find("Caf\\xE9.txt: the file name is not UTF-8"), std::string::npos);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"Brief für Müller.txt", "ö.rff", "zurück.txt"}));
}

// Every conversion runs without a display, also when the environment names the X platform.
TEST(RFConvert, RunsWithoutADisplay) {
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ";
  WriteFile(Temp("nodisplay.txt"), "Ohne Anzeige \xE4\r\n");
  for (const char* in : {".txt", ".rff", ".rtf"}) {
    if (std::string(in) != ".txt") {
      ASSERT_EQ(Convert(Temp("nodisplay.txt") + " " + Temp("nodisplay") + in), 0);
    }
    for (const char* out : {".rff", ".txt", ".rtf", ".html"}) {
      SCOPED_TRACE(std::string(in) + " to " + out);
      EXPECT_EQ(Convert(Temp("nodisplay") + in + " " + Temp("shown") + out, noDisplay), 0);
    }
  }
  EXPECT_EQ(Convert(Temp("missing.txt") + " " + Temp("shown.txt"), noDisplay), 2);
  // nothing but its own messages: not the toolkit's about a runtime folder it does not use
  for (const char* runtime : {"env -u XDG_RUNTIME_DIR ", ""}) {
    const std::string environment = std::string(runtime) + "LSAN_OPTIONS=print_suppressions=0 ";
    for (const char* out : {".txt", ".html"}) {
      ASSERT_EQ(Convert(Temp("nodisplay.rtf") + " " + Temp("quiet") + out, environment, Temp("quiet.log")), 0);
      EXPECT_EQ(ReadFile(Temp("quiet.log")), "") << runtime << out;
    }
  }
}

}  // namespace
}  // namespace qz
