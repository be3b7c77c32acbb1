// sortview [--name CAPTION] [--at X] [--empty] [--cells FILE] [--clipboard] [--drag] [--footer] [--graphics]
// [--controls] [--print] [--image PNG] [--sync FILE]:
// a string grid of four articles whose header clicks sort, flip and put the rows back. After each click the
// sort column and the rows go to standard output. --empty leaves the article rows blank, --cells takes the
// rows from a file (UTF-8 or Windows-1252, a line per row, two cells separated by TAB, "\t", "\r", "\n" and "\\" standing for
// those characters) in a window tall enough for them, --clipboard
// switches the clipboard shortcuts on, --drag makes the grid a drag source and drop target, --footer shows
// the floating footer, --graphics adds a column of an RTF, a progress, a button and a picture cell and
// lets clicks flag rows (Ctrl adds one); --controls puts a radio group, a button cell, a CONTROL edit field
// and a numeric cell into column 1 and prints their events. Ctrl+Q closes it; as it closes (also from outside)
// it writes the window's picture into the PNG file (--image) and then prints every cell (--print, which also
// prints a drag's end with its effect and each error the message box shows); a picture that cannot be written is
// said on stderr instead. With --sync, F12 appends a line to the file once every input before it is handled.
// Exit codes: 0 done, 1 error (the picture too), 2 usage.
#include "grid/ExtStringGrid.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Terminal.h"
#include "platform/rtl/TextFileEncoding.h"
#include "tools/support/AskedWrites.h"
#include "tools/support/FileNameArg.h"
#include "tools/support/IdleSync.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace qz;

namespace {

void Print(const AnsiString& line) {
  std::printf("%s\n", TerminalText(line).c_str());
  std::fflush(stdout);
}

void PrintRows(TExtStringGrid* grid, int column) {
  AnsiString line = "column " + IntToStr(column) + ":";
  for (int row = 1; row < grid->RowCount(); ++row) line += " " + grid->Cells(0, row);
  Print(line);
}

struct TViewOptions {
  AnsiString name = "Sortierprobe", image;
  std::string sync, cells;
  int at = 0;
  bool empty = false, clipboard = false, drag = false, footer = false, graphics = false, controls = false,
       print = false;
};

// A button "Los" of 60 by 16 pixels.
void AddButton(TExtStringGrid* grid, int col, int row, TCellHAlign hAlign, TCellVAlign vAlign) {
  TCellGraphic* button = grid->CreateCellGraphic(col, row);
  button->CellType = ctButton;
  button->CellIndex = 60 | (16 << 16);
  button->CellText = "Los";
  button->CellHAlign = hAlign;
  button->CellVAlign = vAlign;
}

// Column 2: formatted RTF, a bar at 60 %, a button and a two-coloured picture.
void AddGraphicCells(TExtStringGrid* grid) {
  grid->SetColCount(3);
  grid->SetCells(2, 0, "Grafik");
  grid->SetCells(2, 1, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}\\fs16 {\\b Fett} und {\\i schr\\'e4g}}");
  TCellGraphic* progress = grid->CreateCellGraphic(2, 2);
  progress->CellType = ctProgress;
  progress->ProgressColor = clNavy;
  grid->SetCells(2, 2, "60");
  AddButton(grid, 2, 3, haCenter, vaCenter);
  auto* picture = new TBitmap();
  picture->SetSize(24, 14);
  picture->Canvas()->Brush()->SetColor(clMaroon);
  picture->Canvas()->FillRect(TRect{0, 0, 24, 14});
  picture->Canvas()->Brush()->SetColor(clYellow);
  picture->Canvas()->FillRect(TRect{12, 0, 24, 14});
  TCellGraphic* cell = grid->CreateCellGraphic(2, 4);
  cell->CellType = ctPicture;
  cell->Reference = picture;
  cell->CellCreated = true;
  cell->CellHAlign = haCenter;
  cell->CellVAlign = vaCenter;
}

// Column 1 below the header: stacked radio items in a row of 60 pixels, a button over its whole cell, a
// CONTROL edit field and a numeric cell; column 0 names them and is wider than its texts.
void AddControlCells(TExtStringGrid* grid) {
  const char* names[] = {"Feld", "Farbe", "Knopf", "Name", "Menge"};
  const char* values[] = {"Wert", "Rot", "",
                          "<CONTROL TYPE=\"EDIT\" ID=\"name\" VALUE=\"\" WIDTH=\"100\"> <I>Pflicht</I>", "5"};
  for (int row = 0; row < 5; ++row) {
    grid->SetCells(0, row, names[row]);
    grid->SetCells(1, row, values[row]);
  }
  grid->SetColWidths(0, 150);
  grid->SetColWidths(1, 150);
  grid->SetRowHeights(1, 60);
  grid->SetRowHeights(2, 24);
  grid->SetRowHeights(3, 24);
  TStringList colours;
  colours.Add("Rot");
  colours.Add("Gruen");
  colours.Add("Blau");
  grid->AddRadio(1, 1, false, &colours);
  AddButton(grid, 1, 2, haFull, vaFull);
  grid->SortSettings()->Show = false;  // the header's clicks size columns here
  grid->SetOptions(grid->Options() + TGridOptions{goEditing, goColSizing});
  grid->MouseActions()->DirectEdit = true;
  grid->OnGetEditorType = [](TObject*, int col, int row, TEditorType& editor) {
    if (col == 1 && row == 4) editor = edNumeric;
  };
  grid->OnRadioClick = [](TObject*, int col, int row, int index) {
    Print("radio " + IntToStr(col) + "," + IntToStr(row) + ": " + IntToStr(index));
  };
  grid->OnButtonClick = [](TObject*, int col, int row) { Print("button " + IntToStr(col) + "," + IntToStr(row)); };
  grid->OnControlEditDone = [](TObject*, int row, int col, const AnsiString& id, const AnsiString& type,
                               const AnsiString& value) {
    Print("control " + IntToStr(col) + "," + IntToStr(row) + " " + id + " " + type + ": " + value);
  };
  grid->OnEndColumnSize = [grid](TObject*, int col) {
    Print("sized column " + IntToStr(col) + (grid->ColWidths(col) < 150 ? " narrower" : " not narrower"));
  };
}

// The rows of a --cells file below the header; the file is read as a text file is (UTF-8 where it is UTF-8).
void LoadCells(TExtStringGrid* grid, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::istringstream text(WideToAnsi(TextFileToWide(bytes)));
  std::vector<std::vector<AnsiString>> rows;
  for (std::string line; std::getline(text, line);) {
    rows.emplace_back(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        rows.back().emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        rows.back().back() += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
      } else {
        rows.back().back() += line[i];
      }
    }
  }
  grid->SetRowCount(static_cast<int>(rows.size()) + 1);
  for (std::size_t row = 0; row < rows.size(); ++row)
    for (std::size_t col = 0; col < rows[row].size() && col < 2; ++col)
      grid->SetCells(static_cast<int>(col), static_cast<int>(row) + 1, rows[row][col]);
}

void PrintCells(TExtStringGrid* grid) {
  for (int row = 0; row < grid->RowCount(); ++row) {
    AnsiString line = "cells " + IntToStr(row) + ": ";
    for (int col = 0; col < grid->ColCount(); ++col) line += (col > 0 ? "|" : "") + grid->Cells(col, row);
    Print(line);
  }
}

int Run(const TViewOptions& options) {
  InitGui();
  TForm* form = TForm::CreateNew(Application);
  form->SetBorderStyle(bsNone);
  form->SetCaption(options.name);
  form->SetBounds(options.at, 0, 320, 160);
  form->SetKeyPreview(true);
  auto* grid = new TExtStringGrid(form);
  SyncFile sync(options.sync);
  AskedWrites writes("sortview");
  form->OnKeyDown = [form, &sync](TObject*, Word& key, TShiftState shift) {
    if (sync.TakeKey(key, shift)) {
      key = 0;
      return;
    }
    if (key == 'Q' && shift.Contains(ssCtrl)) form->Close();
  };
  form->OnClose = [form, grid, options, &writes](TObject*, TCloseAction&) {
    if (!options.image.empty()) writes.WriteAtEnd(options.image, [&] { SaveControlImage(form, options.image); });
    if (options.print && !writes.Failed()) PrintCells(grid);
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
  if (!options.cells.empty()) {
    LoadCells(grid, options.cells);
    form->SetHeight(std::max(160, 21 * grid->RowCount() + 20));
  }
  if (options.graphics) AddGraphicCells(grid);
  grid->MouseActions()->SetDisjunctRowSelect(options.graphics);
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
  if (options.print) {
    grid->OnOleDragStop = [](TObject*, int effect) { Print("drag stop " + IntToStr(effect)); };
    Application->OnException = [](TObject*, const Exception& e) {
      Print("error: " + e.Message());
      Application->ShowException(e);
    };
  }
  if (options.controls) AddControlCells(grid);
  Application->SetMainForm(form);
  form->Show();
  grid->SetFocus();
  Application->Run();
  DoneApplication();
  return writes.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  TViewOptions options;
  for (int i = 1; i < argc; ++i) {
    const bool value = i + 1 < argc;
    if (std::strcmp(argv[i], "--name") == 0 && value) options.name = Utf8ToAnsi(argv[++i]);
    else if (std::strcmp(argv[i], "--at") == 0 && value) options.at = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--image") == 0 && value) {
      if (!FileNameArg("sortview", argv[++i], options.image)) return 2;
    }
    else if (std::strcmp(argv[i], "--sync") == 0 && value) options.sync = argv[++i];
    else if (std::strcmp(argv[i], "--cells") == 0 && value) options.cells = argv[++i];
    else if (std::strcmp(argv[i], "--empty") == 0) options.empty = true;
    else if (std::strcmp(argv[i], "--clipboard") == 0) options.clipboard = true;
    else if (std::strcmp(argv[i], "--drag") == 0) options.drag = true;
    else if (std::strcmp(argv[i], "--footer") == 0) options.footer = true;
    else if (std::strcmp(argv[i], "--graphics") == 0) options.graphics = true;
    else if (std::strcmp(argv[i], "--controls") == 0) options.controls = true;
    else if (std::strcmp(argv[i], "--print") == 0) options.print = true;
    else {
      std::fputs("usage: sortview [--name CAPTION] [--at X] [--empty] [--cells FILE] [--clipboard] [--drag] [--footer] "
                 "[--graphics] [--controls] [--print] [--image PNG] [--sync FILE]\n", stderr);
      return 2;
    }
  }
  try {
    return Run(options);
  } catch (const Exception& e) {
    std::fprintf(stderr, "sortview: %s\n", TerminalText(e.Message()).c_str());
    return 1;
  }
}
