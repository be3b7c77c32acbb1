// tools/rfconvert converts by the files' extensions and fails with exit code 1 on a damaged input.
#include "platform/classes/Streams.h"
#include "platform/rtl/FileIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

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

int Convert(const std::string& args) {
  const int status = std::system((std::string(QZ_RFCONVERT) + " " + args + " 2>/dev/null").c_str());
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
  EXPECT_NE(ReadFile(Temp("out.html")).find("second \xE4"), std::string::npos);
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
}

}  // namespace
}  // namespace qz
