// sortview: a string grid of four articles whose header clicks sort, flip and put the rows back. After
// each click the sort column and the rows go to standard output; Ctrl+Q closes it.
#include "grid/ExtStringGrid.h"
#include "platform/controls/Forms.h"

#include <cstdio>

using namespace qz;

namespace {

void PrintRows(TExtStringGrid* grid, int column) {
  std::printf("column %d:", column);
  for (int row = 1; row < grid->RowCount(); ++row) std::printf(" %s", grid->Cells(0, row).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

int Run() {
  InitGui();
  TForm* form = TForm::CreateNew(Application);
  form->SetBorderStyle(bsNone);
  form->SetCaption("Sortierprobe");
  form->SetBounds(0, 0, 320, 160);
  form->SetKeyPreview(true);
  form->OnKeyDown = [form](TObject*, Word& key, TShiftState shift) {
    if (key == 'Q' && shift.Contains(ssCtrl)) form->Close();
  };
  auto* grid = new TExtStringGrid(form);
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetColCount(2);
  grid->SetRowCount(5);
  grid->SetFixedCols(0);
  grid->SetDefaultColWidth(100);
  grid->SetDefaultRowHeight(20);
  const char* rows[][2] = {{"Artikel", "Preis"}, {"Leiste", "20,00"}, {"Schraube", "100,00"}, {"Haken", "10,00"},
                           {"Winkel", "50,00"}};
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 2; ++col) grid->SetCells(col, row, rows[row][col]);
  TSortSettings* sort = grid->SortSettings();
  sort->Show = true;
  sort->UndoSort = true;
  sort->Column = 0;
  grid->OnClickSort = [grid](TObject*, int column) { PrintRows(grid, column); };
  Application->SetMainForm(form);
  form->Show();
  grid->SetFocus();
  Application->Run();
  return 0;
}

}  // namespace

int main() {
  try {
    return Run();
  } catch (const Exception& e) {
    std::fprintf(stderr, "sortview: %s\n", e.Message().c_str());
    return 1;
  }
}
