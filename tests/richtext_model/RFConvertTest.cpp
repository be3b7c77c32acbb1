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

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
// SIGXFSZ ignored), killed in the middle of the write (the limit without ignoring it), a folder that refuses
// new files, an output that does not read back. The earlier file stays byte for byte as it was, or the new one
// is complete and reads back; a failure ends with exit code 2 and names the file and the reason.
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
  struct TCase {
    const char* Name;
    std::string Shell;  // before the command
    const char* Input;
    int Code;           // -1: killed
    const char* Reason;
  };
  const TCase cases[] = {
      {"none", "", "big.txt", 0, ""},
      {"disk full", "trap '' XFSZ; ulimit -f 8; ", "big.txt", 2, "nicht genügend Speicherplatz"},
      {"killed in the write", "ulimit -f 8; ", "big.txt", -1, ""},
      {"folder refuses", "chmod 555 " + folder + "; " + asUser, "big.txt", 2, "Zugriff verweigert"},
      {"does not read back", "", "code.rff", 2, "does not read back"},
  };
  const std::string earlier = "WICHTIG alte Datei\r\n", out = folder + "out.rtf", errors = Temp("save-errors.txt");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(out, earlier);
    chmod(out.c_str(), 0666);
    const int code = Convert(folder + c.Input + " " + out, c.Shell, errors);
    chmod(folder.c_str(), 0755);
    if (c.Code == -1) {
      EXPECT_TRUE(code == -1 || code == 128 + SIGXFSZ) << code;  // the shell may outlive it
    } else {
      EXPECT_EQ(code, c.Code);
    }
    std::ifstream message(errors, std::ios::binary);
    const std::string shown(std::istreambuf_iterator<char>(message), {});
    if (c.Code == 0) {
      EXPECT_NE(ReadFile(out).find("Zeile 999 mit \\'e4"), std::string::npos);
    } else {
      EXPECT_EQ(ReadFile(out), earlier);
    }
    if (c.Code == 2) {
      EXPECT_NE(shown.find(out), std::string::npos) << shown;
      EXPECT_NE(shown.find(c.Reason), std::string::npos) << shown;
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    if (c.Code != -1) {
      EXPECT_EQ(names, (std::set<std::string>{"big.txt", "code.rff", "out.rtf"}));
    } else {
      for (const std::string& name : names)  // a killed process leaves its temporary file
        if (name.ends_with(".tmp")) std::filesystem::remove(folder + name);
    }
  }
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
}

}  // namespace
}  // namespace qz
