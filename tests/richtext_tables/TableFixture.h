// An editor in an off-screen form with a plain and a bold text style, a table inserted on demand, the
// document as RFF bytes for comparing states, and the grid's invariants as a text.
#pragma once

#include "platform/controls/Forms.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/edit/RFEdit.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::test {

// Replaces the cell's content by a table of one row and two columns; the outer table measures itself again.
inline TRFTableItemInfo* NestTableInCell(TRFTableItemInfo* table, int row, int col) {
  TRFTableCellData* cell = table->Cells(row, col);
  cell->Clear();
  auto* inner = new TRFTableItemInfo(1, 2, cell);
  cell->AddItem("", inner);
  table->RequestWidthRecalc();
  return inner;
}

class TableFixture : public ::testing::Test {
 public:
  static void SetText(TRFTableCellData* cell, const AnsiString& text) {
    cell->Clear();
    cell->AddRawText(text, 0, 0);
  }

 protected:
  static void SetUpTestSuite() {
    InitGui();
    RFRegisterItemClasses();
    RFTableStartup();
  }
  TableFixture() : style_(nullptr) {
    style_.TextStyles()->GetItem(0)->FontName = "Courier New";
    Bold = style_.TextStyles()->Count();
    TFontInfo* bold = style_.TextStyles()->Add();
    bold->FontName = "Courier New";
    bold->Style = {fsBold};
    style_.UseSound = false;
    form_.reset(TForm::CreateNew(nullptr));
    form_->SetBounds(0, 0, 500, 400);
    ed_ = new TRichFlowEdit(form_.get());
    ed_->SetParent(form_.get());
    ed_->SetBounds(0, 0, 400, 300);
    ed_->SetStyle(&style_);
    form_->Show();
    Application->ProcessMessages();
  }
  ~TableFixture() override {
    form_.reset();
    Application->ProcessMessages();
  }

  TRFEditRFData* Data() const { return ed_->EditData(); }
  // A table of the size after a paragraph (by default "before"), inserted through the editor (undoable).
  TRFTableItemInfo* InsertTable(int rows, int cols, const AnsiString& body = "before") {
    Data()->AddRawText(body, 0, 0);
    ed_->Format();
    Data()->SetCaretAt(0, static_cast<int>(body.size()) + 1, false);
    auto* table = new TRFTableItemInfo(rows, cols, Data());
    EXPECT_TRUE(ed_->InsertItem(table, ""));
    ed_->ClearUndo();
    return table;
  }
  std::string RFF() const {
    TRFMemoryStream stream;
    EXPECT_TRUE(Data()->SaveRFFToStream(&stream, nullptr));
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  // Empty when every slot is covered by exactly one cell starting above or left of it (or in it), spans
  // stay inside the grid and every row and column has a cell starting in it.
  static std::string Invariants(TRFTableItemInfo* table);
  // The cell texts and spans row by row: "a(1x2) - | b(1x1) c(1x1)" ('-' a covered slot).
  static std::string Grid(TRFTableItemInfo* table);
  // The bytes against the checked-in file of that name in golden/ (QZ_UPDATE_GOLDEN=1 writes it anew).
  static void CompareWithGolden(const char* name, const std::string& bytes);

  TRFStyle style_;
  std::unique_ptr<TForm> form_;
  TRichFlowEdit* ed_ = nullptr;
  Integer Bold = 0;
};

}  // namespace qz::test
