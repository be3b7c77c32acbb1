// sortview [--name CAPTION] [--at X] [--empty] [--clipboard] [--drag] [--footer] [--print] [--image PNG]:
// a string grid of four articles whose header clicks sort, flip and put the rows back. After each click the
// sort column and the rows go to standard output. --empty leaves the article rows blank, --clipboard
// switches the clipboard shortcuts on, --drag makes the grid a drag source and drop target, --footer shows
// the floating footer. Ctrl+Q closes it, first writing the window's picture into the PNG file (--image)
// and printing every cell (--print, which also prints a drag's end with its effect). Exit codes: 0 done,
// 1 error, 2 usage.
#include "grid/ExtStringGrid.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qz;

namespace {

void PrintRows(TExtStringGrid* grid, int column) {
  std::printf("column %d:", column);
  for (int row = 1; row < grid->RowCount(); ++row) std::printf(" %s", grid->Cells(0, row).c_str());
  std::printf("\n");
  std::fflush(stdout);
}

struct TViewOptions {
  std::string name = "Sortierprobe", image;
  int at = 0;
  bool empty = false, clipboard = false, drag = false, footer = false, print = false;
};

void PrintCells(TExtStringGrid* grid) {
  for (int row = 0; row < grid->RowCount(); ++row)
    std::printf("cells %d: %s|%s\n", row, grid->Cells(0, row).c_str(), grid->Cells(1, row).c_str());
  std::fflush(stdout);
}

int Run(const TViewOptions& options) {
  InitGui();
  TForm* form = TForm::CreateNew(Application);
  form->SetBorderStyle(bsNone);
  form->SetCaption(options.name.c_str());
  form->SetBounds(options.at, 0, 320, 160);
  form->SetKeyPreview(true);
  auto* grid = new TExtStringGrid(form);
  form->OnKeyDown = [form, grid, options](TObject*, Word& key, TShiftState shift) {
    if (key != 'Q' || !shift.Contains(ssCtrl)) return;
    if (!options.image.empty()) SaveControlImage(form, options.image.c_str());
    if (options.print) PrintCells(grid);
    form->Close();
  };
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
    for (int col = 0; col < 2; ++col) grid->SetCells(col, row, row > 0 && options.empty ? "" : rows[row][col]);
  grid->SetOptions(grid->Options() + TGridOptions{goRangeSelect});
  grid->Navigation()->AllowClipboardShortCuts = options.clipboard;
  grid->Navigation()->AllowClipboardAlways = options.clipboard || options.drag;
  grid->DragDropSettings()->OleDropSource = options.drag;
  grid->DragDropSettings()->SetOleDropTarget(options.drag);
  if (options.footer) {
    TFloatingFooter* footer = grid->FloatingFooter();
    footer->CustomTemplate = "<#0>: <b><#1></b>";
    footer->SetFooterStyle(fsCustomPreview);
    footer->SetVisible(true);
  }
  TSortSettings* sort = grid->SortSettings();
  sort->Show = true;
  sort->UndoSort = true;
  sort->Column = 0;
  grid->OnClickSort = [grid](TObject*, int column) { PrintRows(grid, column); };
  if (options.print)
    grid->OnOleDragStop = [](TObject*, int effect) {
      std::printf("drag stop %d\n", effect);
      std::fflush(stdout);
    };
  Application->SetMainForm(form);
  form->Show();
  grid->SetFocus();
  Application->Run();
  DoneApplication();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TViewOptions options;
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--name") == 0 && value) options.name = argv[++i];
    else if (std::strcmp(argv[i], "--at") == 0 && value) options.at = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--image") == 0 && value) options.image = argv[++i];
    else if (std::strcmp(argv[i], "--empty") == 0) options.empty = true;
    else if (std::strcmp(argv[i], "--clipboard") == 0) options.clipboard = true;
    else if (std::strcmp(argv[i], "--drag") == 0) options.drag = true;
    else if (std::strcmp(argv[i], "--footer") == 0) options.footer = true;
    else if (std::strcmp(argv[i], "--print") == 0) options.print = true;
    else {
      std::fputs("usage: sortview [--name CAPTION] [--at X] [--empty] [--clipboard] [--drag] [--footer] [--print] "
                 "[--image PNG]\n", stderr);
      return 2;
    }
  }
  try {
    return Run(options);
  } catch (const Exception& e) {
    std::fprintf(stderr, "sortview: %s\n", e.Message().c_str());
    return 1;
  }
}
