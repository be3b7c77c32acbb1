// A table of 1,000 rows and 5 columns formatted in full (column widths, every cell's lines, row heights)
// beside QTextDocument laying out a QTextTable of the same text; goal at most 2 times the peer's time.
#include "bench/SideBySide.h"
#include "bench/TextDocumentPeer.h"
#include "platform/controls/Forms.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/tables/table/RFTable.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/control/RichFlow.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdlib>
#include <string>

namespace qz {
namespace {

constexpr int kRows = 1000, kCols = 5, kWidth = 600;
// Off screen, set before anything starts the GUI.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

// A few words per cell, some cells long enough to wrap in a fifth of the width.
std::string CellText(int row, int col) {
  static const char* words[] = {"Rechnung", "Position", "Menge", "Preis", "Angebot", "Auftrag", "Material", "Lohn"};
  std::string s = std::to_string(row + 1);
  // Gives 2 to 7 words after the row number. Row 1, column 2: (3 + 2) % 6 = 5, so 7 words starting
  // at index (1 + 10) % 8 = 3, which reads "2 Preis Angebot Auftrag Material Lohn Rechnung
  // Position".
  for (int i = 0; i < 2 + (row * 3 + col) % 6; ++i) s += std::string(" ") + words[(row + col * 5 + i) % 8];
  return s;
}

struct TOurs {
  // Declared before form, so it is destroyed after it: the viewer on the form was given this
  // object's address.
  TRFStyle style{nullptr};
  TOwned<TForm> form;
  TCustomRichFlow* viewer;
  TRFTableItemInfo* table;
  TOurs() {
    InitGui();
    RFRegisterItemClasses();
    RFTableStartup();
    style.TextStyles()->GetItem(0)->FontName = "Arial";
    form.reset(TForm::CreateNew(nullptr));
    form->SetClientSize(kWidth, 800);
    viewer = new TCustomRichFlow(form.get());
    viewer->SetParent(form.get());
    viewer->SetBounds(0, 0, kWidth, 800);
    viewer->SetStyle(&style);
    table = new TRFTableItemInfo(kRows, kCols, viewer->RFData());
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        TRFTableCellData* cell = table->Cells(r, c);
        // Drops whatever a new cell starts with, so that the text added next is its sole content.
        cell->Clear();
        cell->AddRawText(CellText(r, c), 0, 0);
      }
    viewer->RFData()->AddItem("", table);
    form->Show();
    // A first full format during setup, outside the timed loop.
    viewer->Format();
  }
};

struct TPeer {
  QTextDocument doc;
  TPeer() {
    InitGui();
    bench::SetPeerFont(doc, 13, kWidth);
    QTextCursor cursor(&doc);
    QTextTableFormat format;
    // Stretches the table to the page width, the same 600 pixels that the other side formats for.
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    QTextTable* table = cursor.insertTable(kRows, kCols, format);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) table->cellAt(r, c).firstCursorPosition().insertText(QString::fromStdString(CellText(r, c)));
    doc.documentLayout()->documentSize();
  }
};

void BM_FormatTable(benchmark::State& state) {
  TOurs ours;
  for (auto _ : state) {
    // Puts the stored width back to zero, so that a pass does not start from the result of the one
    // before.
    ours.table->FormattingInfo->TableWidth = 0;
    ours.table->FormatTable(kWidth, ours.table->FormattingInfo.get(), nullptr, true, false);
    benchmark::DoNotOptimize(ours.table->GetHeight());
  }
  state.counters["height"] = ours.table->GetHeight();
}
BENCHMARK(BM_FormatTable)->Unit(benchmark::kMillisecond);

void BM_QTextTableLayout(benchmark::State& state) {
  TPeer peer;
  for (auto _ : state) {
    // Marks the whole text as changed; without this documentSize would answer from the layout
    // already made in the constructor.
    peer.doc.markContentsDirty(0, peer.doc.characterCount());
    benchmark::DoNotOptimize(peer.doc.documentLayout()->documentSize());
  }
  // Reported on both sides, so that a large difference in what was laid out shows up beside the
  // times.
  state.counters["height"] = peer.doc.documentLayout()->documentSize().height();
}
BENCHMARK(BM_QTextTableLayout)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_FormatTable", "BM_QTextTableLayout", ""})
