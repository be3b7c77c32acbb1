// The statement form's sum field as a user fills it: what a paste or typed keys leave in it is the amount
// that F3 writes into the statement's footer, or it is refused with a beep.
#include "edits/IFloatEdit.h"
#include "data/memtable/UmtMemTable.h"
#include "flatui/FlatControls.h"
#include "grid/ExtStringGrid.h"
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

#include <cstdio>
#include <fstream>
#include <functional>

namespace qz {
namespace {

// A form whose footer template shows the gross § 35a sum, started at 600,00; the files that F3 and the
// closing write beside the program are removed or put back afterwards.
class StatementSumField : public StatementFormWriting {
 protected:
  // Shows a new form with the sum 600,00 and the whole field selected after a click into it.
  void OpenSumField() {
    NewForm("Summe: [\xA7 35a Summe Brutto]");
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
};

// A paste the field cannot read as it shows is refused at once; a typed text that it cannot read, or an
// amount of more digits than it holds exactly, is refused by "&Übernehmen" (F3, Alt+Ü, the button): a
// beep, the old text back, the form open on the field, nothing written.
TEST_F(StatementSumField, UebernehmenWritesWhatTheFieldShowsOrRefusesItAndStays) {
  const struct {
    const char* pasted;
    const char* typed;
    const char* shown;
    const char* written;  // nullptr: refused, the form stays
    bool beeps;
  } cases[] = {
      {"1.234,56 EUR", "", "600,00", "600,00", true},
      {"abc", "", "600,00", "600,00", true},
      {"12345678901234567", "", "600,00", "600,00", true},
      {"1.234,56", "", "1234,56", "1.234,56", false},
      {nullptr, "1e300", "600,00", nullptr, true},
      {nullptr, "1e3", "600,00", nullptr, true},
      {nullptr, "-", "600,00", nullptr, true},
      {nullptr, ",", "600,00", nullptr, true},
      {nullptr, "12345678901234567", "600,00", nullptr, true},
      {nullptr, "99999999999999999999", "600,00", nullptr, true},
      {nullptr, "1234567890123,45", "1234567890123,45", "1.234.567.890.123,45", false},
      {nullptr, "123,45", "123,45", "123,45", false},
  };
  const struct {
    const char* name;
    std::function<void()> press;
  } presses[] = {
      {"F3", [] { PressKey(VK_F3); }},
      {"Alt+\xDC", [] { PressKeys(nullptr, VkKeyScanEx('\xDC', nullptr) & 0xFF, {VK_MENU}, "\xDC"); }},
      {"the button", [this] { ClickAt(form_->fca->Handle(), Point(20, 10)); }},
  };
  for (const auto& p : presses) {
    for (const auto& c : cases) {
      SCOPED_TRACE(AnsiString(p.name) + (c.pasted ? AnsiString(" pasted ") + c.pasted : AnsiString(" typed ") + c.typed));
      OpenSumField();
      if (c.pasted) {
        Clipboard()->SetAsText(c.pasted);
        PressKeys(nullptr, 'V', {VK_CONTROL}, "\x16");
      } else {
        TypeKeys(nullptr, c.typed);
      }
      p.press();
      EXPECT_EQ(form_->Visible(), !c.written);
      EXPECT_EQ(form_->SummeFloat->Text(), c.shown);
      EXPECT_EQ(beeps_, c.beeps ? 1 : 0);
      if (c.written) {
        EXPECT_EQ(Written(), AnsiString("Summe: ") + c.written);
        DeleteFile(form_->Store()->FileName());
        continue;
      }
      EXPECT_TRUE(form_->SummeFloat->Focused());
      EXPECT_TRUE(form_->LocateKey("RTFFOOT"));
      EXPECT_EQ(form_->MapKM()->FieldByName("ValueA")->AsString(), "");
      EXPECT_FALSE(FileExists(form_->Store()->FileName()));
    }
  }
}

// Half a cent rounds up in the field: a line of every price from 0,01 to 20,00, ticked at 50 %, shows its half
// rounded half away from zero (worked out here in cents), and the field gives that amount back. The issue's
// order, 10,00 whole and 2,01 at 50 %, shows 11,01 and F3 writes 11,01 (the form's host values: no tax).
TEST_F(StatementSumField, HalfCentsRoundUpInTheField) {
  NewForm("Summe: [\xA7 35a Summe Brutto]");
  TExtStringGrid* grid = form_->ADV;
  grid->SetRowCount(2);
  grid->SetCells(2, 1, "50");
  grid->AddCheckBox(3, 1, true, false);
  for (int cents = 1; cents <= 2000; ++cents) {
    char price[16], half[16];
    std::snprintf(price, sizeof price, "%d,%02d", cents / 100, cents % 100);
    const int rounded = (cents + 1) / 2;  // cents / 2 rounded half up
    std::snprintf(half, sizeof half, "%d,%02d", rounded / 100, rounded % 100);
    grid->SetCells(1, 1, price);
    form_->RecalcSum();
    ASSERT_EQ(form_->SummeFloat->Text(), half) << price;
    ASSERT_EQ(form_->SummeFloat->GetDecimalValue().ToText(2, ','), half) << price;
  }
  grid->SetRowCount(3);
  grid->SetCells(1, 1, "10,00");
  grid->SetCells(2, 1, "");
  grid->SetCells(1, 2, "2,01");
  grid->SetCells(2, 2, "50");
  grid->AddCheckBox(3, 2, true, false);
  form_->RecalcSum();
  EXPECT_EQ(form_->SummeFloat->Text(), "11,01");
  form_->Show();
  grid->SetFocus();
  PressKey(VK_F3);
  EXPECT_EQ(Written(), "Summe: 11,01");
}

}  // namespace
}  // namespace qz
