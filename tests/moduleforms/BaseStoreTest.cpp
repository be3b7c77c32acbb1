/*
 * Checks the text form of MD5 digests and two files kept in one folder: the remembered list, where
 * each key has a tick and a percentage, and the template. The store holds its rows in memory; Save
 * writes them out and Load replaces them with the file's rows, so a second store on the same
 * folder shows what reached the disk. Damaged rows are read as far as they go.
 */
#include "module/forms/core/UBaseStore.h"

#include "platform/classes/Streams.h"
#include "platform/os/Handles.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "tests/foundation/ScratchFolder.h"
#include "tests/support/SaveFailures.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Md5HexDigest, KnownDigests) {
  EXPECT_EQ(Md5HexDigest(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5HexDigest("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Md5HexDigest("The quick brown fox jumps over the lazy dog"), "9E107D9D372BB6826BD81D3542A419D6");
  EXPECT_EQ(Md5HexDigest(AnsiString("\xE4\0", 2)).size(), 32u);
}

// folder_ stands before store_ because the store is built from its path; destruction runs in
// reverse, so the store goes first.
class RememberedList : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  TOwned<TBaseStore> store_{new TBaseStore(folder_.Path())};
  AnsiString File() const { return folder_ / "_TAVOCDLL.HS"; }
};

TEST_F(RememberedList, SavesTheFileFormatAndReadsItBack) {
  store_->Put(Md5HexDigest("Fliesen"), true, 30);
  // The quote is doubled, % becomes %%, CR becomes %c and LF %n, so the key stays on one line; the
  // comma may stay inside the quotes.
  store_->Put("key,\"%\r\n", false, 12.5);
  store_->Put(Md5HexDigest("Fliesen"), false, 0);  // the later row wins
  store_->Save();
  // The columns are key, percentage and tick; a repeated key keeps its first place and takes the
  // later values.
  EXPECT_EQ(ScratchFolder::Read(File()), "\"" + Md5HexDigest("Fliesen") + "\",\"0\",\"0\",\r\n"
                                         "\"key,\"\"%%%c%n\",\"12,5\",\"0\",\r\n");

  TOwned<TBaseStore> owned(new TBaseStore(folder_.Path()));
  TBaseStore& copy = *owned;
  copy.Load();
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Item(1)->Key, "key,\"%\r\n");
  EXPECT_DOUBLE_EQ(copy.Item(1)->Percent, 12.5);
  EXPECT_EQ(copy.Find(Md5HexDigest("Fliesen"))->Ticked, 0);
  EXPECT_EQ(copy.Find("fehlt"), nullptr);

  store_->DeleteStore();
  EXPECT_EQ(store_->Count(), 0);
  EXPECT_FALSE(FileExists(File()));
  // An empty list is still written, as a lone line end, and loading it drops the two rows that
  // copy held.
  store_->Save();
  EXPECT_EQ(ScratchFolder::Read(File()), "\r\n");
  copy.Load();
  EXPECT_EQ(copy.Count(), 0);
}

TEST_F(RememberedList, CorruptOrMissingFiles) {
  store_->Load();
  EXPECT_EQ(store_->Count(), 0);

  ScratchFolder::Write(File(), "\"A\",\"abc\",\"1\",\r\n"
                               ",\"5\",\"1\",\r\n"
                               "\"%\",\"5\",\"1\",\r\n"  // a key that unescapes to nothing
                               "\"A\",\"7\",\"yes\"\r\n"
                               "garbage without quotes\r\n"
                               "\r\n"
                               "\"B\",\"3,5\"");
  store_->Load();
  // Seven lines give four rows: the two without a key and the blank one drop out. The percentage
  // "abc" counts as 0 and the tick "yes" as not set.
  ASSERT_EQ(store_->Count(), 4);
  EXPECT_EQ(store_->Item(0)->Key, "A");
  EXPECT_EQ(store_->Item(0)->Percent, 0);
  EXPECT_EQ(store_->Item(0)->Ticked, 1);
  EXPECT_EQ(store_->Item(1)->Key, "A");  // duplicates are kept, the first is found
  EXPECT_EQ(store_->Item(1)->Ticked, 0);
  EXPECT_EQ(store_->Item(2)->Key, "garbage without quotes");
  EXPECT_EQ(store_->Item(3)->Key, "B");
  EXPECT_DOUBLE_EQ(store_->Item(3)->Percent, 3.5);
  EXPECT_EQ(store_->Find("A")->Percent, 0);
}

TEST_F(RememberedList, AFailedSaveKeepsTheOldFile) {
  store_->Put("alt", true, 1);
  store_->Save();
  const std::string before = ScratchFolder::Read(File());
  // The new file cannot be written whole: no space is left for it.
  for (int i = 0; i < 100; ++i) store_->Put(Md5HexDigest(IntToStr(i)), true, 2);
  const test::TSaveOutcome outcome =
      test::SaveInChild(test::TSaveFailure::DiskFull, ExtractFilePath(File()), [&] { store_->Save(); });
  EXPECT_FALSE(outcome.Saved);
  EXPECT_NE(outcome.Message.find(File()), std::string::npos) << outcome.Message;
  EXPECT_EQ(ScratchFolder::Read(File()), before);
}

TEST_F(RememberedList, TemplateFileRoundTrip) {
  TMemoryStream none;
  EXPECT_FALSE(LoadTemplateFile(folder_.Path(), none));
  const AnsiString rtf("{\\rtf1\\ansi \xE4\0}", 15);
  TStringStream source(rtf);
  // Saving must not start from here: all 15 bytes, the NUL included, have to come back.
  source.SetPosition(5);
  SaveTemplateFile(folder_.Path(), source);
  TStringStream loaded;
  ASSERT_TRUE(LoadTemplateFile(folder_.Path(), loaded));
  EXPECT_EQ(loaded.DataString(), rtf);
  EXPECT_EQ(TemplateFileName(folder_.Path()), folder_ / "_TAVOCDLL.RTF");
}

}  // namespace
}  // namespace qz
