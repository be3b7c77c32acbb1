// The statement form's sum field as a user fills it: what a paste or typed keys leave in it is the amount
// that F3 writes into the statement's footer, or it is refused with a beep.
#include "edits/IFloatEdit.h"
#include "data/memtable/UmtMemTable.h"
#include "foundation/ui/UFormPlacement.h"
#include "module/forms/UFunction1.h"
#include "module/forms/core/UBaseStore.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/RichEdit.h"
#include "platform/gui/Beep.h"
#include "platform/rtl/Files.h"
#include "tests/module/StatementFormFixture.h"
#include "tests/support/SimulatedInput.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qz {
namespace {

// A form whose footer template shows the gross § 35a sum, started at 600,00; the files that F3 and the
// closing write beside the program are removed or put back afterwards.
class StatementSumField : public StatementFormFixture {
 protected:
  void SetUp() override {
    hadPlacement_ = FileExists(PlacementFileName(""));
    placement_ = FileBytes(PlacementFileName(""));
    MessageBeepHandler = [this](UINT) { ++beeps_; };
    StatementFormFixture::SetUp();
  }
  void TearDown() override {
    MessageBeepHandler = nullptr;
    DeleteFile(form_->Store()->FileName());
    DeleteFile(TFFunction1::FilesFolder() + "_TAVOCDLL.RTF");
    StatementFormFixture::TearDown();
    if (hadPlacement_) std::ofstream(PlacementFileName(""), std::ios::binary | std::ios::trunc) << placement_;
    else DeleteFile(PlacementFileName(""));
  }
  // Shows a new form with the sum 600,00 and the whole field selected after a click into it.
  void OpenSumField() {
    form_.reset(CreateForm<TFFunction1>(nullptr));
    TmtMemTable* map = form_->MapKM();
    map->Append();
    map->FieldByName("Ident")->SetAsString("RTFFOOT");
    map->Post();
    form_->PH->SetText("Summe: [\xA7 35a Summe Brutto]");
    form_->Show();
    form_->SummeFloat->SetFloatValue(600);
    ClickAt(form_->SummeFloat->Handle(), Point(20, 8));
    PressKey(VK_END);
    PressKeys(nullptr, VK_HOME, {VK_SHIFT});
    beeps_ = 0;
  }
  // The footer that F3 wrote, as plain text.
  AnsiString Written() {
    if (!form_->LocateKey("RTFFOOT")) return "(none)";
    TStringStream rtf(form_->MapKM()->FieldByName("ValueA")->AsString());
    form_->PH->LoadFromStream(&rtf);
    return form_->PH->Text();
  }
  int beeps_ = 0;
  bool hadPlacement_ = false;
  AnsiString placement_;
};

TEST_F(StatementSumField, F3WritesWhatTheFieldShowsOrTheRefusedTextGivesWay) {
  const struct {
    const char* pasted;
    const char* typed;
    const char* shown;  // once the form has closed
    const char* written;
    bool beeps;
  } cases[] = {
      {"1.234,56 EUR", "", "600,00", "600,00", true}, {"abc", "", "600,00", "600,00", true},
      {"1.234,56", "", "1234,56", "1.234,56", false}, {nullptr, "1e300", "600,00", "600,00", true},
      {nullptr, "1e", "600,00", "600,00", true},      {nullptr, "-", "600,00", "600,00", true},
      {nullptr, ",", "600,00", "600,00", true},       {nullptr, "123,45", "123,45", "123,45", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted ? AnsiString("pasted ") + c.pasted : AnsiString("typed ") + c.typed);
    OpenSumField();
    if (c.pasted) {
      Clipboard()->SetAsText(c.pasted);
      PressKeys(nullptr, 'V', {VK_CONTROL}, "\x16");
    } else {
      TypeKeys(nullptr, c.typed);
    }
    PressKey(VK_F3);
    EXPECT_FALSE(form_->Visible());
    EXPECT_EQ(form_->SummeFloat->Text(), c.shown);
    EXPECT_EQ(Written(), AnsiString("Summe: ") + c.written);
    EXPECT_EQ(beeps_, c.beeps ? 1 : 0);
  }
}

}  // namespace
}  // namespace qz
