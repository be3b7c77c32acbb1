// Every place where the module and its grids replace a file, under every failure of the file system: the
// earlier file stays byte for byte as it was, or the new one is complete; a place that reports failures raises
// with the file's name, one whose failure is ignored (the template, the placement file) still keeps the old file.
#include "foundation/ui/UFormPlacement.h"
#include "grid/ExtStringGrid.h"
#include "module/forms/core/UBaseStore.h"
#include "platform/classes/Streams.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Printers.h"
#include "platform/rtl/StrUtils.h"
#include "tests/support/SaveFailures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace qz {
namespace {

using test::TSaveFailure;

// Reads the bytes unchanged, line ends included. A file that can't be opened reads as empty, which
// matches no place's earlier text, so a lost file fails the comparison.
std::string Content(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines enough to pass the size limit several times.
std::string ManyLines(const std::string& format) {
  // `format` is only a prefix, with the line's number put behind it: "Vorlage " gives "Vorlage 0",
  // "Vorlage 1" and so on. The size is tested before each line is added, so the text ends at or
  // just past four times the limit.
  std::string text;
  for (int i = 0; text.size() < 4 * test::SizeLimit; ++i) text += format + std::to_string(i) + "\r\n";
  return text;
}

// One file that gets replaced. `File` is appended to the folder as it stands, so the folder passed
// to `Save` has to end with a separator.
struct TPlace {
  const char* Name;
  const char* File;
  std::string Earlier;
  std::function<void(const std::string& folder)> Save;
  std::function<bool(const std::string& content)> Complete;  // the new file is whole
  // When false, the save counts as done even though the old content stayed.
  bool Raises;                                               // a failure reaches the caller
};

class ModuleSaves : public ::testing::TestWithParam<TSaveFailure> {
 protected:
  static void SetUpTestSuite() { InitGui(); }
  void SetUp() override {
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 320, 200);
    grid_ = new TExtStringGrid(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetAlign(alClient);
    // Gives each cell a number as its text, such as 107 at row 2, column 3 (74 + 33).
    for (int row = 0; row < grid_->RowCount(); ++row)
      for (int col = 0; col < grid_->ColCount(); ++col) grid_->SetCells(col, row, IntToStr(row * 37 + col * 11));
  }
  // Builds a new list on each call. Some entries capture `this`, so the list must not outlive the
  // fixture; `rtf` is captured by copy because the local is gone by the time the entries run.
  std::vector<TPlace> Places() {
    const std::string rtf = "{\\rtf1\\ansi " + ManyLines("Vorlage ") + "}";
    return {
        {"template", "_TAVOCDLL.RTF", "{\\rtf1 WICHTIG alte Vorlage}",
         [rtf](const std::string& folder) {
           TStringStream stream(rtf);
           SaveTemplateFile(folder, stream);
         },
         [rtf](const std::string& content) { return content == rtf; }, true},
        {"remembered list", "_TAVOCDLL.HS", "\"ALT\",\"30\",\"1\",\r\n",
         [](const std::string& folder) {
           TOwned<TBaseStore> store(new TBaseStore(folder));
           // The last entry has i = 99, which is odd, so its flag is true and a whole file ends in
           // "99","1". A file cut short lacks that ending.
           for (int i = 0; i < 100; ++i) store->Put(Md5HexDigest(IntToStr(i)), i % 2 == 1, i);
           store->Save();
         },
         [](const std::string& content) { return content.ends_with("\"99\",\"1\",\r\n"); }, true},
        {"placement", "UserMode.INI", "[MODE]\r\n" + ManyLines("Alt.Width="),
         [](const std::string& folder) { WriteModeInteger("Neu.Width", 640, folder); },
         [](const std::string& content) { return content.find("Neu.Width=640") != std::string::npos; }, false},
        {"window picture", "Bild.png", "WICHTIG altes Bild",
         [this](const std::string& folder) { SaveControlImage(form_.get(), folder + "Bild.png"); },
         [](const std::string& content) { return content.starts_with("\x89PNG") && content.find("IEND") != std::string::npos; },
         true},
        {"printed PDF", "Druck.pdf", "%PDF-1.4 WICHTIG alter Druck",
         [](const std::string& folder) {
           TPrinter printer;
           printer.FileName = folder + "Druck.pdf";
           printer.BeginDoc();
           // Each of the 40 calls draws the same 80 characters, at heights from 600 to 5280.
           for (int line = 0; line < 40; ++line) printer.Canvas()->TextOut(600, 600 + 120 * line, ManyLines("Zeile ").substr(0, 80));
           printer.EndDoc();
         },
         [](const std::string& content) { return content.starts_with("%PDF") && content.find("%%EOF") != std::string::npos; },
         true},
        {"column sizes", "Spalten.ini", "[Breiten]\r\n" + ManyLines("Alt"),
         [this](const std::string& folder) {
           grid_->ColumnSize()->Location = clIniFile;
           grid_->ColumnSize()->Key = folder + "Spalten.ini";
           // The same section as in the earlier file, so the save meets existing content under
           // that heading.
           grid_->ColumnSize()->Section = "Breiten";
           grid_->SaveColumnSizes();
         },
         [](const std::string& content) { return content.find("Col4=") != std::string::npos; }, true},
    };
  }
  TOwned<TForm> form_;
  TExtStringGrid* grid_ = nullptr;
};

// Runs every place under one failure, each in a new folder, so that the folder's listing shows
// just what this save left behind.
TEST_P(ModuleSaves, KeepTheEarlierFileOrWriteTheWholeNewOne) {
  const TSaveFailure failure = GetParam();
  for (const TPlace& place : Places()) {
    SCOPED_TRACE(place.Name);
    const std::string folder = test::NewFolder(::testing::TempDir()), file = folder + place.File;
    // The temporary stream closes at the end of this statement, so the earlier file is fully on
    // disk before the save starts.
    std::ofstream(file, std::ios::binary) << place.Earlier;
    const test::TSaveOutcome outcome = test::SaveInChild(failure, folder, [&] { place.Save(folder); });
    const std::string content = Content(file);
    // A folder that takes no new file: the file, which may be written, is written over in place.
    if (failure == TSaveFailure::None || failure == TSaveFailure::FolderRefuses) {
      EXPECT_TRUE(outcome.Saved);
      EXPECT_TRUE(place.Complete(content)) << content.substr(0, 200);
      // No temporary file may remain beside the finished one.
      EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{place.File});
      continue;
    }
    // From here on the save could not complete, so even a place that swallows the failure must
    // have left the old bytes.
    EXPECT_EQ(content, place.Earlier);
    // A killed process can't tidy up or report, so neither leftover files nor a message are
    // checked.
    if (failure == TSaveFailure::KilledInWrite) {
      EXPECT_TRUE(outcome.Killed);
      continue;
    }
    EXPECT_EQ(test::FolderNames(folder), std::vector<std::string>{place.File});
    // For the placement file this expects a save that seems to succeed, although the content check
    // above has shown the old file.
    EXPECT_EQ(outcome.Saved, !place.Raises);
    if (place.Raises) {
      // The message has to hold the full path, folder included, not just the file's name.
      EXPECT_NE(outcome.Message.find(file), std::string::npos) << outcome.Message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ModuleSaves,
                         ::testing::Values(TSaveFailure::None, TSaveFailure::DiskFull, TSaveFailure::KilledInWrite,
                                           TSaveFailure::FolderRefuses, TSaveFailure::FolderRefusesDiskFull),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so the spaces are taken out; the names must also stay distinct
                           // without them.
                           std::string name = test::FailureName(info.param);
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace qz
