/*
 * Runs one temporary file through a full cycle: text is written, parsed by TMemIniFile, read
 * through typed getters, edited in memory, saved with UpdateFile and parsed again. The second
 * instance is built after UpdateFile, so its checks show what reached the disk.
 */
#include "platform/classes/IniFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace qz {
namespace {

TEST(IniFiles, TypedReadsAndSectionsOfAMemIniFile) {
  char name[] = "/tmp/qz-ini-XXXXXX";
  close(mkstemp(name));
  {
    TStringList text;
    text.SetText("; comment\r\n[Main]\r\nHex = 0x1F\r\nNum=12\r\nBad=x\r\nFlag=1\r\n\r\n[Other]\r\nA=b\r\n");
    text.SaveToFile(name);
  }
  TMemIniFile ini(name);
  // Section and key match in any case, blanks around the equals sign are dropped, and 0x1F gives
  // 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("main", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Main", "Num", 0), 12);
  // A value that does not parse as a number yields the caller's default.
  EXPECT_EQ(ini.ReadInteger("Main", "Bad", 7), 7);
  EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
  EXPECT_EQ(ini.ReadString("Main", "Missing", "def"), "def");
  EXPECT_EQ(ini.ReadFloat("Main", "Bad", 2.5), 2.5);
  TStringList list;
  ini.ReadSections(&list);
  EXPECT_EQ(list.CommaText(), "Main,Other");
  ini.ReadSection("Main", &list);
  EXPECT_EQ(list.CommaText(), "Hex,Num,Bad,Flag");
  EXPECT_TRUE(ini.ValueExists("main", "NUM"));
  EXPECT_TRUE(ini.SectionExists("Other"));
  ini.WriteBool("New", "On", true);
  ini.WriteFloat("New", "F", 1.5);
  ini.DeleteKey("Main", "Bad");
  ini.EraseSection("Other");
  ini.UpdateFile();
  TMemIniFile again(name);
  again.ReadSectionValues("New", &list);
  EXPECT_EQ(list.Text(), "On=1\r\nF=1,5\r\n");
  EXPECT_FALSE(again.SectionExists("Other"));
  EXPECT_FALSE(again.ValueExists("Main", "Bad"));
  std::remove(name);
}

}  // namespace
}  // namespace qz
