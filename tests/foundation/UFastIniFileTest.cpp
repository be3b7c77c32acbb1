/*
 * Pins down, byte for byte, what the ini class reads from a file and what it leaves there after a
 * change. Most tests go through Rewrite, which writes a text, lets a callback work on an ini
 * object, and reads the file again once the destructor has saved. Tests about failed saves, the
 * modified flag or key indexes keep the object open and question it directly. Expected texts are
 * complete files, so a change to comments, blank lines or order outside the edited key shows up
 * too.
 */
#include "foundation/UFastIniFile.h"

#include "platform/classes/StringLists.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "tests/foundation/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz {
namespace {

class FastIni : public ::testing::Test {
 protected:
  void SetUp() override { IniOpenRetryLimit = 50; }
  // The limit is a global that outlives the test, so it is set to 10000 again for whatever runs
  // next in the process.
  void TearDown() override { IniOpenRetryLimit = 10000; }

  // Writes the file, runs f on an ini object over it (freed afterwards) and returns the file's bytes.
  template <class F>
  std::string Rewrite(const std::string& content, F f) {
    ScratchFolder::Write(name, content);
    {
      // The inner block ends the object's life before the file is read. Its destructor writes
      // pending changes, so a read inside the block would still see the old bytes.
      TFastIniFile ini(name);
      f(ini);
    }
    return ScratchFolder::Read(name);
  }

  ScratchFolder folder;
  // Uses folder in its initializer, so it has to stay declared after it.
  AnsiString name = folder / "test.ini";
};

TEST_F(FastIni, CommentedKeyKeepsItsCommentColumnAndTheRestOfTheFile) {
  const std::string file = "; c\r\n[A]\r\nx = 1     ; note\r\n";
  std::string read;
  EXPECT_EQ(Rewrite(file, [&](TFastIniFile& ini) { read = ini.ReadString("A", "x", "d"); }), file);
  EXPECT_EQ(read, "1");
  // What stays constant is the width of value plus gap: "1" and 5 blanks make 6, and so do "22"
  // and 4 blanks. The blanks around "=" are dropped, which moves the comment two places left. In
  // the next case the gap has no blank to spare, so one is kept and the comment moves instead.
  EXPECT_EQ(Rewrite(file, [](TFastIniFile& ini) { ini.WriteString("A", "x", "22"); }),
            "; c\r\n[A]\r\nx=22    ; note\r\n");
  EXPECT_EQ(Rewrite("[A]\r\nx = 1 ; note\r\n", [](TFastIniFile& ini) { ini.WriteString("A", "x", "22"); }),
            "[A]\r\nx=22 ; note\r\n");
}

TEST_F(FastIni, RewriteChangesOnlyTheKeyItSets) {
  const std::string before =
      "; settings\r\n"
      "\r\n"
      "[MODE]\r\n"
      "  Form.Width = 800\r\n"
      "odd line without equals\r\n"
      "\tForm.Height=600 ; px\r\n"
      "\r\n"
      "; next\r\n"
      "[Other]\r\n"
      "k=v\r\n";
  const std::string after = Rewrite(before, [](TFastIniFile& ini) {
    EXPECT_EQ(ini.ReadString("MODE", "Form.Width", ""), "800");
    EXPECT_EQ(ini.ReadString("other", "K", ""), "v");
    ini.WriteString("MODE", "Form.Height", "700");
  });
  std::string expected = before;
  // The edited line is rebuilt from the trimmed key name, so its leading tab goes. The 21
  // characters replaced are the tab, "Form.Height=600" and " ; px". Other indented or odd lines
  // keep their form.
  expected.replace(expected.find("\tForm.Height=600 ; px"), 21, "Form.Height=700 ; px");
  EXPECT_EQ(after, expected);
}

TEST_F(FastIni, UnchangedValueLeavesTheFileAlone) {
  ScratchFolder::Write(name, "[A]\r\nx=1\r\n");
  FileSetAttr(name, faReadOnly);  // a save would fail
  TFastIniFile ini(name);
  ini.WriteString("A", "x", "1");
  EXPECT_FALSE(ini.Modified());
  EXPECT_NO_THROW(ini.UpdateFile());
}

TEST_F(FastIni, ReadingValues) {
  ScratchFolder::Write(name,
                       "[A]\r\n"
                       "q=a\";\"b\r\n"
                       "s='quoted' \r\n"
                       "d=\"dq\"\r\n"
                       "e=\r\n"
                       "h=0x1F\r\n"
                       " ;x=1\r\n"
                       " [B]\r\n"
                       "=nameless\r\n"
                       "dup=first\r\n"
                       "dup=second\r\n");
  TFastIniFile ini(name);
  EXPECT_EQ(ini.ReadString("A", "q", ""), "a\";\"b");  // ";" inside double quotes is no comment
  // The default comes back as passed: comment stripping applies to text from the file, not to this
  // argument.
  EXPECT_EQ(ini.ReadString("A", "missing", "a ; b"), "a ; b");
  EXPECT_EQ(ini.ReadString("missing", "q", "def"), "def");
  EXPECT_EQ(ini.ReadString("A", "s", ""), "'quoted'");
  EXPECT_EQ(ini.ReadString("A", "e", "def"), "");
  EXPECT_EQ(ini.ReadInteger("A", "h", 0), 31);
  EXPECT_EQ(ini.ReadString("A", ";x", ""), "1");  // blank first: a key named ";x"
  EXPECT_EQ(ini.ReadString("B", "dup", "none"), "none");  // " [B]" is no header
  EXPECT_EQ(ini.ReadString("A", "", ""), "nameless");
  // In this small section a plain search finds the first duplicate; LargeSectionsUseKeyIndexes
  // expects the last one.
  EXPECT_EQ(ini.ReadString("A", "dup", ""), "first");
  ini.StripQuotes = true;
  EXPECT_EQ(ini.ReadString("A", "s", ""), "quoted");
  EXPECT_EQ(ini.ReadString("A", "d", ""), "dq");
  ini.StripComments = false;
  EXPECT_EQ(ini.ReadString("A", "q", ""), "a\";\"b");

  TStringList keys;
  ini.ReadSection("A", &keys);
  EXPECT_EQ(keys.Text(), "q\r\ns\r\nd\r\ne\r\nh\r\n;x\r\n\r\ndup\r\ndup\r\n");
  TStringList values;
  ini.ReadSectionValues("A", &values);
  // Index 8, not 7 as in the key list above: the values also include the line " [B]", which has no
  // "=" and therefore gives no key.
  EXPECT_EQ(values[8], "dup=first");
}

TEST_F(FastIni, NameComparisonByCaseMode) {
  ScratchFolder::Write(name, "[Mode]\r\nÄrger=1\r\n"_a);
  TFastIniFile ini(name);
  EXPECT_EQ(ini.ReadString("MODE", "ärger"_a, ""), "1");
  // The modes are switched on an open object and must take effect at the next lookup. Without
  // locale case "MODE" still finds "[Mode]", but "ä" no longer equals "Ä"; exact case then refuses
  // "MODE" as well.
  ini.SetLocaleCase(false);  // A-Z only
  EXPECT_EQ(ini.ReadString("MODE", "ÄRGER"_a, ""), "1");
  EXPECT_EQ(ini.ReadString("MODE", "ärger"_a, ""), "");
  ini.SetExactCase(true);
  EXPECT_EQ(ini.ReadString("MODE", "Ärger"_a, ""), "");
  EXPECT_EQ(ini.ReadString("Mode", "Ärger"_a, ""), "1");
}

TEST_F(FastIni, WritingNewSectionsAndKeys) {
  EXPECT_EQ(Rewrite("[A]\r\nx=1", [](TFastIniFile& ini) { ini.WriteString("B", "k", "v"); }),
            "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n");
  // A blank line already at the end serves as the separator and is not doubled. The blanks around
  // the key name are trimmed.
  EXPECT_EQ(Rewrite("[A]\r\nx=1\r\n\r\n", [](TFastIniFile& ini) { ini.WriteString("B", " k ", "v"); }),
            "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n");
  // A new key goes after the section's last key or other line, before trailing blanks and comments.
  EXPECT_EQ(Rewrite("[A]\r\nx=1\r\nother\r\n\r\n; about B\r\n[B]\r\n",
                    [](TFastIniFile& ini) {
                      ini.WriteString("A", "y", "2");
                      ini.WriteString("B", "z", "3");
                    }),
            "[A]\r\nx=1\r\nother\r\ny=2\r\n\r\n; about B\r\n[B]\r\nz=3\r\n");
  // Sections behind an insertion are still found.
  EXPECT_EQ(Rewrite("[A]\r\n[B]\r\nb=1\r\n",
                    [](TFastIniFile& ini) {
                      ini.WriteString("A", "a", "0");
                      EXPECT_EQ(ini.ReadString("B", "b", ""), "1");
                      ini.WriteString("B", "b", "2");
                    }),
            "[A]\r\na=0\r\n[B]\r\nb=2\r\n");
}

TEST_F(FastIni, CreatedKeyWithEmptyValueIsNoChange) {
  TFastIniFile ini(name);
  // A missing key counts as empty, so writing "" is no change, yet the key is created in memory
  // and reaches the file with the next real change as "k=". An empty key with a value is ignored,
  // and three empty arguments save at once.
  ini.WriteString("A", "k", "");
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("A", "", "ignored");
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("A", "j", "1");
  ini.WriteString("", "", "");  // saves
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ScratchFolder::Read(name), "[A]\r\nk=\r\nj=1\r\n");
}

TEST_F(FastIni, LineBreaksAndNul) {
  EXPECT_EQ(Rewrite("[A]\nx=1\ry=2\r\nlast=3", [](TFastIniFile& ini) {
              EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
              ini.WriteString("A", "last", "4");
            }),
            "[A]\r\nx=1\r\ny=2\r\nlast=4\r\n");
  // The explicit length is needed because a string built from the bare literal would stop at the
  // NUL. The ini class treats the NUL as the end of the text, so [B] is not found and is gone
  // after saving.
  EXPECT_EQ(Rewrite(std::string("[A]\r\nx=1\r\n\0[B]\r\n", 15), [](TFastIniFile& ini) {
              EXPECT_EQ(ini.ReadString("B", "k", "none"), "none");
              ini.WriteString("A", "x", "2");
            }),
            "[A]\r\nx=2\r\n");
}

TEST_F(FastIni, EraseSectionKeepsTheCommentOfTheNextSection) {
  const std::string oneBlank = "[A]\r\nx=1\r\n; about B\r\n\r\n[B]\r\ny=2\r\n";
  EXPECT_EQ(Rewrite(oneBlank, [](TFastIniFile& ini) { ini.EraseSection("A"); }), "; about B\r\n\r\n[B]\r\ny=2\r\n");
  // With one blank line before the header, the comment belongs to [B] and survives. A second blank
  // line separates them, so the comment goes with section A.
  const std::string twoBlanks = "[A]\r\nx=1\r\n; about B\r\n\r\n\r\n[B]\r\ny=2\r\n";
  EXPECT_EQ(Rewrite(twoBlanks, [](TFastIniFile& ini) {
              ini.WriteString("A", "", "");  // erases A
              EXPECT_EQ(ini.ReadString("B", "y", ""), "2");
              ini.WriteString("B", "z", "3");
            }),
            "[B]\r\ny=2\r\nz=3\r\n");
}

TEST_F(FastIni, DuplicateHeadersUseTheLaterOne) {
  const std::string file = "[S]\r\na=1\r\n[S]\r\na=2\r\n";
  // Reading and writing both go to the later section, while ReadSections still lists the name
  // twice. The first [S] must stay untouched.
  EXPECT_EQ(Rewrite(file, [](TFastIniFile& ini) {
              EXPECT_EQ(ini.ReadString("S", "a", ""), "2");
              TStringList sections;
              ini.ReadSections(&sections);
              EXPECT_EQ(sections.Text(), "S\r\nS\r\n");
              ini.WriteString("S", "a", "3");
            }),
            "[S]\r\na=1\r\n[S]\r\na=3\r\n");
}

TEST_F(FastIni, DeleteKey) {
  EXPECT_EQ(Rewrite("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n",
                    [](TFastIniFile& ini) {
                      ini.DeleteKey("A", "missing");
                      EXPECT_FALSE(ini.Modified());
                      ini.DeleteKey("A", "x");
                      // Deleting a line moves the sections behind it up by one, and lookups there
                      // must follow.
                      EXPECT_EQ(ini.ReadString("B", "z", ""), "3");
                      ini.WriteString("B", "z", "4");
                    }),
            "[A]\r\ny=2\r\n[B]\r\nz=4\r\n");
}

TEST_F(FastIni, MissingFileComesIntoBeingWithTheFirstChange) {
  const AnsiString deep = folder / "new/folder/UserMode.INI";
  {
    TFastIniFile ini(deep);
    EXPECT_EQ(ini.ReadString("MODE", "x", "d"), "d");
  }
  EXPECT_FALSE(FileExists(deep));
  {
    TFastIniFile ini(deep);
    ini.WriteInteger("MODE", "Form.Width", 1024);
    ini.WriteBool("MODE", "Flag", true);
  }
  EXPECT_EQ(ScratchFolder::Read(deep), "[MODE]\r\nForm.Width=1024\r\nFlag=1\r\n");
}

TEST_F(FastIni, EmptyAndEnormousValues) {
  const std::string big(1 << 20, 'v');
  {
    TFastIniFile ini(name);
    ini.WriteString("A", "big", big);
    ini.WriteString("A", "empty", "x");
    // Clearing a value keeps the key, so the later read gives an empty text and not the default.
    ini.WriteString("A", "empty", "");
  }
  TFastIniFile ini(name);
  EXPECT_TRUE(ini.ReadString("A", "big", "") == big);
  EXPECT_EQ(ini.ReadString("A", "empty", "def"), "");
}

TEST_F(FastIni, FailedSaveLeavesTheOldFile) {
  const std::string old = "; keep me\r\n[A]\r\nx=1\r\n";
  ScratchFolder::Write(name, old);
  FileSetAttr(name, faReadOnly);
  {
    TFastIniFile ini(name);
    ini.WriteString("A", "x", "2");
    EXPECT_THROW(ini.UpdateFile(), EFCreateError);
    // The change stays pending after a failed save, so a later UpdateFile can try again.
    EXPECT_TRUE(ini.Modified());
  }  // the destructor's save fails quietly
  EXPECT_EQ(ScratchFolder::Read(name), old);
  FileSetAttr(name, 0);

  TFileStream holder(name, fmOpenReadWrite | fmShareExclusive);
  TFastIniFile ini(name);
  // The constructor in the line above does not raise although the file is held; it is opened only
  // when the first value is asked for.
  EXPECT_THROW(ini.ReadString("A", "x", ""), EFCreateError);  // cannot be opened while held
  EXPECT_EQ(ScratchFolder::Read(name), old);
}

TEST_F(FastIni, SaveKeepsThePermissions) {
  ScratchFolder::Write(name, "[A]\r\n");
  ::chmod(name.c_str(), 0600);
  {
    TFastIniFile ini(name);
    ini.WriteString("A", "x", "1");
  }
  struct stat st {};
  ::stat(name.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ScratchFolder::Read(name), "[A]\r\nx=1\r\n");
}

TEST_F(FastIni, LargeSectionsUseKeyIndexes) {
  std::string file = "[Big]\r\n";
  for (int i = 0; i < 600; ++i) file += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  // The repeated key7 stands at the very end, so its value tells whether a lookup took the first
  // or the last duplicate.
  file += "key7=again\r\n[Small]\r\na=1\r\n";
  ScratchFolder::Write(name, file);
  TFastIniFile ini(name);
  EXPECT_EQ(ini.ReadString("Big", "KEY599", ""), "599");
  EXPECT_TRUE(ini.Items().KeyIndexes());
  EXPECT_EQ(ini.ReadString("Big", "key7", ""), "again");  // through the index the last duplicate wins
  ini.WriteString("Big", "new", "x");                      // insertion drops the indexes
  EXPECT_EQ(ini.ReadString("Big", "key0", ""), "0");
  EXPECT_EQ(ini.ReadString("Small", "a", ""), "1");
  EXPECT_EQ(ini.ReadString("Big", "new", ""), "x");
}

TEST_F(FastIni, LineOperationsAndListComparison) {
  TIniItems items;
  items.LoadFromText("[A]\r\n;c\r\n\r\nx=1\r\n");
  EXPECT_EQ(items.Statistics().Sections, 1);
  EXPECT_EQ(items.Statistics().CommentLines, 1);
  EXPECT_EQ(items.Statistics().EmptyLines, 1);
  EXPECT_EQ(items.Statistics().ValueLines, 1);
  items.SetLineText(1, ";d");
  EXPECT_EQ(items.Text(), "[A]\r\n;d\r\n\r\nx=1\r\n");
  try {
    // Valid indexes are 0 to 3 for these four lines, so 4 is the first one refused. FAIL is
    // reached only if nothing was raised.
    items.SetLineText(4, "x");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "Der Index der Liste überschreitet das Maximum (4)"_a);
  }

  TStringList a, b;
  a.Add("x");
  EXPECT_EQ(TFastIniFile::CompareLists(&a, &b), 1);
  b.Add("X");
  // The comparison respects case: "x" sorts after "X" by character code, hence 1. At the end the
  // lists share their first entry and the shorter one counts as smaller.
  EXPECT_EQ(TFastIniFile::CompareLists(&a, &b), 1);
  b.SetStrings(0, "x");
  EXPECT_EQ(TFastIniFile::CompareLists(&a, &b), 0);
  b.Add("y");
  EXPECT_EQ(TFastIniFile::CompareLists(&a, &b), -1);
}

}  // namespace
}  // namespace qz
