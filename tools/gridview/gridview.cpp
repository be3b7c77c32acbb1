// gridview: an example order's lines in a data grid that can be edited, with rows to insert, delete and
// move and long texts on second lines, in a window 640 pixels wide and 360 (--height) high. Ctrl+Q closes
// it; as it closes (also from outside), with --image, the window's picture goes into a PNG file, then the grid's
// DATADEF text to standard output. A picture that cannot be written is said on stderr, no text follows and the
// exit code is 1. With --sync, F12 appends a line to the file once every input before it is handled.
#include "datagrid/DataGrid.h"
#include "edits/IEditTools.h"
#include "platform/classes/Streams.h"
#include "platform/controls/ControlClasses.h"
#include "platform/controls/FormImage.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Terminal.h"
#include "tools/hostsim/HostExchange.h"
#include "tools/hostsim/HostOrder.h"
#include "tools/support/AskedWrites.h"
#include "tools/support/FileNameArg.h"
#include "tools/support/IdleSync.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qz;

namespace {

struct TShownColumn {
  const char* FieldName;
  const char* Caption;
  int Width;
};

// The columns on show; the order's others are kept hidden.
const TShownColumn ShownColumns[] = {
    {"TColumn-1", "", 16},          {"Pos.", "Pos.", 30},         {"Stueck", "Menge", 45},
    {"Einheit", "Einheit", 45},     {"Bezeichnung1", "Bezeichnung", 250}, {"Einzelbetrag", "Preis", 85},
    {"SummeBetrag", "Betrag", 85},
};
constexpr int PriceCol = 5;
constexpr int AmountCol = 6;

void SetUpColumns(TDataGrid& grid) {
  grid.SetColCount(0);
  for (const TShownColumn& shown : ShownColumns) {
    TColumn* column = grid.Columns().Add();
    column->SetFieldName(shown.FieldName);
    column->Title()->SetCaption(shown.Caption);
    column->SetWidth(shown.Width);
  }
  for (int col : {PriceCol, AmountCol}) {
    TColumn* column = grid.Columns().GetItem(col);
    column->SetFormat(cfNumber);
    column->SetNumericKind(deCurrency);
    column->SetDisplayMask("#,##0.00");
    column->SetAlignment(taRightJustify);
    column->SetButtonExists(false);
    column->SetEditMask("0.00");
  }
}

int Run(const std::string& orderFile, const AnsiString& imageFile, const std::string& syncFile, int height) {
  const AnsiString data = OrderDataText(LoadHostOrder(orderFile));
  InitGui();
  RegisterControlClasses();
  InitEditControls();
  TForm* form = TForm::CreateNew(Application);
  form->SetBorderStyle(bsNone);
  form->SetCaption("Auftragspositionen");
  form->SetBounds(0, 0, 640, height);
  form->SetKeyPreview(true);
  SyncFile sync(syncFile);
  AskedWrites writes("gridview");
  form->OnKeyDown = [form, &sync](TObject*, Word& key, TShiftState shift) {
    if (sync.TakeKey(key, shift)) {
      key = 0;
      return;
    }
    if (key == 'Q' && shift.Contains(ssCtrl)) form->Close();
  };
  form->OnClose = [form, imageFile, &writes](TObject*, TCloseAction&) {
    if (!imageFile.empty()) writes.WriteAtEnd(imageFile, [&] { SaveControlImage(form, imageFile); });
  };
  auto* grid = new TDataGrid(form);
  grid->SetParent(form);
  grid->SetAlign(alClient);
  SetUpColumns(*grid);
  grid->SetOptions(grid->Options() + T_CustomGrid::TGridOptions{T_CustomGrid::goRowMoving});
  grid->DataGridOptions = {dgoAppendRow, dgoInsertRow, dgoDeleteRow};
  grid->SetUseSecondLine(true);
  grid->LeftStartSecond = 4;
  grid->RightEndSecond = AmountCol;
  TStringStream text(data);
  grid->LoadFromStream(text, "", "");
  Application->SetMainForm(form);
  form->Show();
  grid->SetFocus();
  Application->Run();
  if (writes.Failed()) return writes.ExitCode();
  TMemoryStream out;
  grid->SaveToStream(out, 0, 0);
  std::fwrite(out.Memory(), 1, static_cast<std::size_t>(out.Size()), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string order, sync;
  AnsiString image;
  int height = 360;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--order") == 0) order = argv[i + 1];
    else if (std::strcmp(argv[i], "--image") == 0 && !FileNameArg("gridview", argv[i + 1], image)) return 2;
    else if (std::strcmp(argv[i], "--height") == 0) height = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--sync") == 0) sync = argv[i + 1];
  }
  if (order.empty() || height < 100) {
    std::fputs("Aufruf: gridview --order DATEI [--image PNG] [--height PIXEL, ab 100] [--sync DATEI]\n", stderr);
    return 2;
  }
  try {
    return Run(order, image, sync, height);
  } catch (const Exception& e) {
    std::fprintf(stderr, "gridview: %s\n", TerminalText(e.Message()).c_str());
    return 1;
  }
}
