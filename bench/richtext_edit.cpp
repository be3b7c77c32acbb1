// The editor beside QTextDocument: one keystroke in a document of about 1,000 pages (insert, partial reformat,
// caret; goal under 1 ms and not slower than QTextCursor::insertText with the layout kept up to date), and
// undoing a paste of 10,000 items (goal under 50 ms).
#include "bench/RichEditorOnForm.h"
#include "bench/SideBySide.h"
#include "bench/TextDocumentPeer.h"
#include "platform/controls/Forms.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/edit/RFEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdlib>
#include <memory>
#include <string>

namespace qz {
namespace {

constexpr int kParagraphs = 12000;  // about 1,000 pages of 600-pixel lines
constexpr int kWidth = 600;
constexpr int kPasted = 10000;
// Off screen, set before anything starts the GUI.
const bool kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;

std::string Paragraph(int n) {
  static const char* words[] = {"Rechnung", "the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog",
                                "Angebot", "editing", "of", "paragraphs"};
  std::string s;
  for (int i = 0; i < 30 + n % 20; ++i) s += std::string(i ? " " : "") + words[(n * 7 + i * 3) % 14];
  return s;
}

// The pasted run: lines of one word each, so that every line is one item.
std::string PastedLines() {
  std::string s;
  for (int i = 0; i < kPasted; ++i) s += "Zeile" + std::to_string(i) + "\n";
  return s;
}

struct TEditor : bench::TRichEditorOnForm {
  TEditor() : TRichEditorOnForm(kWidth) {
    form->Show();
    for (int i = 0; i < kParagraphs; ++i) editor->EditData()->AddRawText(Paragraph(i), 0, 0);
    editor->Format();
  }
};

struct TPeer {
  QTextDocument doc;
  TPeer() {
    InitGui();
    bench::SetPeerFont(doc, 13, kWidth);
    bench::AddPeerParagraphs(doc, kParagraphs, Paragraph);
    doc.documentLayout()->documentSize();  // laid out once
  }
};

void BM_Keystroke(benchmark::State& state) {
  TEditor e;
  TRFEditRFData* data = e.editor->EditData();
  data->SetCaretAt(kParagraphs / 2, 6, true);
  int n = 0;
  for (auto _ : state) {
    e.editor->InsertText(++n % 6 ? "x" : " ");  // words of five letters
    benchmark::DoNotOptimize(data->CaretPosIndex);
  }
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

void BM_QTextCursorInsertText(benchmark::State& state) {
  TPeer p;
  QTextCursor cursor(p.doc.findBlockByNumber(kParagraphs / 2));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
  int n = 0;
  for (auto _ : state) {
    cursor.insertText(++n % 6 ? "x" : " ");
    // The layout kept up to date: the edited block is laid out again.
    benchmark::DoNotOptimize(p.doc.documentLayout()->blockBoundingRect(cursor.block()));
  }
}
BENCHMARK(BM_QTextCursorInsertText)->Unit(benchmark::kMicrosecond);

void BM_UndoPaste(benchmark::State& state) {
  TEditor e;
  TRFEditRFData* data = e.editor->EditData();
  data->SetCaretAt(kParagraphs / 2, 6, true);
  data->BeginUndoSequence(rfutInsert, true);
  data->InsertTextLines(PastedLines(), false, false);
  data->UndoState = 0;
  for (auto _ : state) {
    e.editor->Undo();
    state.PauseTiming();
    e.editor->Redo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoPaste)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentUndoPaste(benchmark::State& state) {
  TPeer p;
  QTextCursor cursor(p.doc.findBlockByNumber(kParagraphs / 2));
  cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
  cursor.insertText(QString::fromStdString(PastedLines()));
  p.doc.documentLayout()->blockBoundingRect(cursor.block());
  for (auto _ : state) {
    p.doc.undo();
    benchmark::DoNotOptimize(p.doc.documentLayout()->blockBoundingRect(p.doc.findBlockByNumber(kParagraphs / 2)));
    state.PauseTiming();
    p.doc.redo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QTextDocumentUndoPaste)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Keystroke", "BM_QTextCursorInsertText", ""},
                           {"BM_UndoPaste", "BM_QTextDocumentUndoPaste", ""})
