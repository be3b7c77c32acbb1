// The drop caret of a drag over a table: found in the cell under the mouse, kept in the cell's own
// coordinates, drawn where the cell shows in the window.
#include "TableFixture.h"

#include "platform/controls/Graphics.h"
#include "richtext/tables/table/RFTInplace.h"
#include "richtext/view/edit/RFERFData.h"

namespace qz::test {
namespace {

class TableDragDropCaret : public TableFixture {};

TEST_F(TableDragDropCaret, CaretInACellIsKeptInTheCellsCoordinates) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  SetText(table->Cells(1, 1), "drop here");
  ed_->Format();
  TRFEditRFData* data = Data();
  data->AddDragDropCaretInfoRef();
  TRFDragDropCaretInfo* caret = data->GetDragDropCaretInfo();
  ASSERT_NE(caret, nullptr);

  TRFTableCellData* cell = table->Cells(1, 1);
  Integer x0, y0;
  cell->GetOrigin(x0, y0);
  const TRFDrawLineInfo* d = cell->DrawItems()->GetItems(0);
  const Integer advance = d->Width / 9;
  // Between "drop" and " here": offset 5 of the cell's item, at the cell's own x.
  data->MoveDragDropCaret(x0 + d->Left + 4 * advance + 1 - data->GetHOffs(), y0 + d->Top + 2 - data->GetVOffs());
  EXPECT_EQ(caret->RFData, cell);
  EXPECT_EQ(std::vector<int>({caret->ItemNo, caret->Offs}), std::vector<int>({0, 5}));
  EXPECT_EQ(std::vector<Integer>({caret->X, caret->Y, caret->Height}),
            std::vector<Integer>({d->Left + 4 * advance, d->Top, d->Height}));

  // Drawn at the cell's place in the window: inverted dots there and nowhere else; twice restores.
  TBitmap shot;
  shot.SetSize(ed_->ClientWidth(), ed_->ClientHeight());
  TCanvas* c = shot.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, shot.Width(), shot.Height()});
  auto ink = [&](Integer left, Integer right, Integer top, Integer bottom) {
    int n = 0;
    for (Integer y = std::max<Integer>(top, 0); y < std::min<Integer>(bottom, shot.Height()); ++y)
      for (Integer x = std::max<Integer>(left, 0); x < std::min<Integer>(right, shot.Width()); ++x)
        n += c->Pixels(x, y) != clWhite;
    return n;
  };
  cell->DrawDragDropCaret(c, true);
  const Integer x = x0 + caret->X - data->GetHOffs(), y = y0 + caret->Y - data->GetVOffs();
  EXPECT_GT(ink(x, x + 2, y, y + caret->Height + 1), caret->Height / 2);
  EXPECT_EQ(ink(0, shot.Width(), 0, shot.Height()), ink(x, x + 2, y, y + caret->Height + 1));
  cell->DrawDragDropCaret(c, true);
  EXPECT_EQ(ink(0, shot.Width(), 0, shot.Height()), 0);

  // Over the text before the table the caret goes back to the document.
  const TRFDrawLineInfo* before = data->DrawItems()->GetItems(0);
  data->MoveDragDropCaret(before->Left + 1 - data->GetHOffs(), before->Top + 2 - data->GetVOffs());
  EXPECT_EQ(caret->RFData, data);
  EXPECT_EQ(caret->ItemNo, 0);
  data->ReleaseDragDropCaretInfo();
}

// In the cell whose editor is open the drop caret is the editor's: found in its document and drawn in its
// window by its own scroll position, whatever the outer document's is.
TEST_F(TableDragDropCaret, CaretInTheCellBeingEditedIsDrawnInItsEditor) {
  TRFTableItemInfo* table = InsertTable(2, 2);
  SetText(table->Cells(1, 1), "drop here");
  for (int i = 0; i < 40; ++i) Data()->AddRawText("more", 0, 0);
  ed_->Format();
  Data()->ScrollTo(20, false);
  ASSERT_GT(Data()->GetVOffs(), 0);
  table->CreateInplaceEditor(-1, 1, 1, false, false, false, false, true);
  ASSERT_NE(table->CellEditor, nullptr);
  TRFEditRFData* cell = table->CellEditor->EditData();
  Data()->AddDragDropCaretInfoRef();
  TRFDragDropCaretInfo* caret = cell->GetDragDropCaretInfo();
  ASSERT_EQ(caret, Data()->GetDragDropCaretInfo());
  const TRFDrawLineInfo* d = cell->DrawItems()->GetItems(0);
  const Integer advance = d->Width / 9;
  cell->MoveDragDropCaret(d->Left + 4 * advance + 1 - cell->GetHOffs(), d->Top + 2 - cell->GetVOffs());
  EXPECT_EQ(caret->RFData, cell);
  EXPECT_EQ(std::vector<int>({caret->ItemNo, caret->Offs}), std::vector<int>({0, 5}));

  TBitmap shot;
  shot.SetSize(table->CellEditor->ClientWidth(), table->CellEditor->ClientHeight());
  TCanvas* c = shot.Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, shot.Width(), shot.Height()});
  cell->DrawDragDropCaret(c, true);
  int inked = 0, all = 0;
  const Integer x = caret->X - cell->GetHOffs(), y = caret->Y - cell->GetVOffs();
  for (Integer row = 0; row < shot.Height(); ++row)
    for (Integer col = 0; col < shot.Width(); ++col)
      if (c->Pixels(col, row) != clWhite) {
        ++all;
        inked += col >= x && col < x + 2 && row >= y && row <= y + caret->Height;
      }
  EXPECT_GT(inked, caret->Height / 2);
  EXPECT_EQ(all, inked);
  Data()->ReleaseDragDropCaretInfo();
}

}  // namespace
}  // namespace qz::test
