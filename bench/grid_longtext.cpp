// Long cell texts. Repainting a grid whose one cell in view (100 x 40 px, wrapped as the grid wraps by
// default) holds a long text: 256,000 characters without blanks beside the same length in words, and each
// beside the repaint of 1,000 characters; a paint lays out only the lines the cell shows. Editing such a
// text in a wrapped edit as wide as the cell editor of a cell of the grid's default size: setting it beside
// the toolkit's QTextLayout wrapping it at the same width in the same font, one key at its end beside one at
// the end of 1,000 characters, one key at its start beside setting it, and setting it and a key at its end
// without blanks beside with blanks. Prints the ratios.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "grid/ExtStringGrid.h"
#include "platform/controls/StdCtrls.h"
#include "platform/gui/GdiQt.h"

#include <QTextLayout>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace qz;

constexpr int kCellWidth = 100, kCellHeight = 40;

// Letters and digits without a blank, or words of seven characters and a blank.
AnsiString LongText(int length, bool blanks) {
  static const std::string unbroken = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", words = "Artikel ";
  const std::string& unit = blanks ? words : unbroken;
  AnsiString text;
  for (int i = 0; i < length; ++i) text += unit[static_cast<std::size_t>(i) % unit.size()];
  return text;
}

void Repaint(benchmark::State& state, int length, bool blanks) {
  auto f = bench::MakeOffscreenGrid<TExtStringGrid>(1, 1);
  f.grid->SetFixedCols(0);
  f.grid->SetFixedRows(0);
  f.grid->SetScrollBars(ssNone);
  f.grid->SetBorderStyle(bsNone);
  f.grid->SetDefaultColWidth(kCellWidth);
  f.grid->SetDefaultRowHeight(kCellHeight);
  f.grid->SetBounds(0, 0, kCellWidth, kCellHeight);
  f.grid->SetCells(0, 0, LongText(length, blanks));
  f.grid->SetParent(f.form.get());
  TBitmap bitmap;
  bitmap.SetSize(kCellWidth, kCellHeight);
  for (auto _ : state) {
    f.grid->PaintTo(bitmap.Canvas(), 0, 0);
    benchmark::DoNotOptimize(bitmap.Canvas()->Pixels(kCellWidth / 2, kCellHeight / 2));
  }
}

void BM_Repaint_Unbroken256k(benchmark::State& state) { Repaint(state, 256000, false); }
void BM_Repaint_Words256k(benchmark::State& state) { Repaint(state, 256000, true); }
void BM_Repaint_Unbroken1k(benchmark::State& state) { Repaint(state, 1000, false); }
void BM_Repaint_Words1k(benchmark::State& state) { Repaint(state, 1000, true); }
BENCHMARK(BM_Repaint_Unbroken256k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_Words256k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_Unbroken1k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Repaint_Words1k)->Unit(benchmark::kMicrosecond);

// The cell editor over a cell of the grid's default size (64 x 24): its window one pixel short of the grid
// lines, its text 2 pixels in from each side.
constexpr int kEditorWidth = 63, kEditorHeight = 23, kEditorTextWidth = kEditorWidth - 4;
constexpr int kLengths[] = {1000, 32767, 256000};

std::string Name(const char* what, int length, bool blanks) {
  return std::string("BM_") + what + (blanks ? "_Words" : "_Unbroken") + std::to_string(length);
}

// A wrapped edit with the cell editor's window style and size, on an off-screen form.
struct TEditorForm {
  TEditorForm() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGui();
    form.reset(TForm::CreateNew(nullptr));
    memo = new TMemo(form.get());
    memo->SetBorderStyle(bsNone);
    memo->SetBounds(0, 0, kEditorWidth, kEditorHeight);
    memo->SetParent(form.get());
    RECT format{2, 2, kEditorWidth - 2, kEditorHeight};
    SendMessage(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
  }
  HWND Handle() const { return memo->Handle(); }
  TOwned<TForm> form;
  TMemo* memo = nullptr;
};

void SetText(benchmark::State& state, int length, bool blanks) {
  TEditorForm f;
  const AnsiString text = LongText(length, blanks);
  for (auto _ : state) SendMessage(f.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  state.counters["lines"] = static_cast<double>(SendMessage(f.Handle(), EM_GETLINECOUNT, 0, 0));
}

// The toolkit's text layout breaking the same text into lines as wide as the edit's, in the edit's font.
void QtLayout(benchmark::State& state, int length, bool blanks) {
  TEditorForm f;
  const QFont font = Realized(*FontOf(reinterpret_cast<HFONT>(SendMessage(f.Handle(), WM_GETFONT, 0, 0)))).font;
  const QString text = QString::fromLatin1(LongText(length, blanks));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  int lines = 0;
  for (auto _ : state) {
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
      line.setLineWidth(kEditorTextWidth);
    layout.endLayout();
    lines = layout.lineCount();
  }
  state.counters["lines"] = lines;
}

// One key typed at the start or the end of the text; every other iteration takes it back with Backspace.
void Key(benchmark::State& state, int length, bool blanks, bool atEnd) {
  TEditorForm f;
  const AnsiString text = LongText(length, blanks);
  SendMessage(f.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessage(f.Handle(), EM_SETSEL, atEnd ? text.size() : 0, atEnd ? static_cast<LPARAM>(text.size()) : 0);
  bool typed = false;
  for (auto _ : state) {
    SendMessage(f.Handle(), WM_CHAR, typed ? '\b' : 'x', 0);
    typed = !typed;
  }
}

std::vector<bench::TPair> RegisterEditBenchmarks() {
  std::vector<bench::TPair> pairs;
  for (int length : kLengths) {
    for (bool blanks : {false, true}) {
      const std::string set = Name("EditSetText", length, blanks), qt = Name("QtLayout", length, blanks),
                        end = Name("EditKeyAtEnd", length, blanks), start = Name("EditKeyAtStart", length, blanks);
      benchmark::RegisterBenchmark(set.c_str(), [=](benchmark::State& s) { SetText(s, length, blanks); })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(qt.c_str(), [=](benchmark::State& s) { QtLayout(s, length, blanks); })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(end.c_str(), [=](benchmark::State& s) { Key(s, length, blanks, true); })
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(start.c_str(), [=](benchmark::State& s) { Key(s, length, blanks, false); })
          ->Unit(benchmark::kMicrosecond);
      pairs.emplace_back(set, qt, "", true);
      if (length != kLengths[0]) pairs.emplace_back(end, Name("EditKeyAtEnd", kLengths[0], blanks), "", true);
      pairs.emplace_back(start, set, "", true);
    }
    // At the start without blanks every later break moves: that key is held to setting the text instead.
    for (const char* what : {"EditSetText", "EditKeyAtEnd"})
      pairs.emplace_back(Name(what, length, false), Name(what, length, true), "", true);
  }
  return pairs;
}

}  // namespace

int main(int argc, char** argv) {
  using qz::bench::TPair;
  std::vector<TPair> pairs = {{"BM_Repaint_Unbroken256k", "BM_Repaint_Words256k", "", true},
                                     {"BM_Repaint_Unbroken256k", "BM_Repaint_Unbroken1k", "", true},
                                     {"BM_Repaint_Words256k", "BM_Repaint_Words1k", "", true}};
  for (TPair& pair : RegisterEditBenchmarks()) pairs.push_back(std::move(pair));
  return qz::bench::RunSideBySide(argc, argv, std::move(pairs));
}
