// The grid's cell stream beside hand-written code emitting and parsing the same bytes, in one binary:
// 10,000 text cells (100 rows x 100 columns) written from one grid and read into another; prints our time
// over the hand-written loop's.
#include "OffscreenGrid.h"
#include "SideBySide.h"
#include "grid/ExtStringGrid.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace qz;

using GridForm = bench::TGridForm<TExtStringGrid>;
constexpr int kCols = 100, kRows = 100;

GridForm FilledGrid() {
  GridForm f = bench::MakeOffscreenGrid<TExtStringGrid>(kCols, kRows);
  // Fills the whole grid, row 0 and column 0 included; the cell in column 7 of row 3 reads "Zelle
  // 3:7".
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) f.grid->SetCells(c, r, "Zelle " + IntToStr(r) + ":" + IntToStr(c));
  return f;
}

void BM_CellStream_Grid(benchmark::State& state) {
  GridForm source = FilledGrid();
  GridForm target = bench::MakeOffscreenGrid<TExtStringGrid>(kCols, kRows);
  for (auto _ : state) {
    TMemoryStream stream;
    // The rectangle includes its right and bottom cells, hence the - 1.
    source.grid->SaveCellsToStream(TGridRect{0, 0, kCols - 1, kRows - 1}, &stream);
    // Saving leaves the position behind the last cell; loading has to start at the first byte.
    stream.SetPosition(0);
    target.grid->LoadCellsFromStream(0, 0, &stream);
    benchmark::DoNotOptimize(target.grid->RawCells(kCols - 1, kRows - 1));
  }
}
BENCHMARK(BM_CellStream_Grid)->Unit(benchmark::kMillisecond);

// The same bytes by hand: short names, tag bytes, little-endian numbers.
class THandWriter {
 public:
  // Opens an image: the signature, the class name with its length byte, and a zero length byte for
  // an empty object name. THandReader::Image skips exactly these parts.
  void Begin(std::string_view cls) {
    s_ += "TPF0";
    Name(cls);
    s_ += '\0';
  }
  // The first zero ends the property list, where a name's length would stand; the second ends the
  // empty list of children.
  void End() { s_.append(2, '\0'); }
  // Takes the smallest form that holds the value: 100 becomes 02 64, and 300 becomes 03 2C 01, low
  // byte first.
  void Int(std::string_view name, int v) {
    Name(name);
    if (v >= -128 && v <= 127) {
      s_ += '\x02';
      s_ += static_cast<char>(v);
    } else if (v >= -32768 && v <= 32767) {
      s_ += '\x03';
      s_ += static_cast<char>(v);
      s_ += static_cast<char>(v >> 8);
    } else {
      s_ += '\x04';
      for (int i = 0; i < 4; ++i) s_ += static_cast<char>(v >> (8 * i));
    }
  }
  void Str(std::string_view name, std::string_view v) {
    Name(name);
    // One length byte reaches to 255. A hundred two-digit column widths with their commas make 299
    // characters and so take the long form with four length bytes.
    if (v.size() <= 255) {
      s_ += '\x06';
      s_ += static_cast<char>(v.size());
    } else {
      s_ += '\x0C';
      for (int i = 0; i < 4; ++i) s_ += static_cast<char>(v.size() >> (8 * i));
    }
    s_ += v;
  }
  void Bool(std::string_view name, bool v) {
    // The tag is itself the value; no data byte follows.
    Name(name);
    s_ += v ? '\x09' : '\x08';
  }
  std::string& Text() { return s_; }

 private:
  void Name(std::string_view n) {
    // The length has a single byte, so names must not exceed 255 characters.
    s_ += static_cast<char>(n.size());
    s_ += n;
  }
  std::string s_;
};

// Parses the cell images of the hand-written stream (after the header) into the grid.
class THandReader {
 public:
  // Keeps a reference and hands out views into the text, so the string must outlive the reader and
  // stay unchanged.
  explicit THandReader(const std::string& s) : s_(s) {}
  // Walks one image and calls value with p_ on the value's tag. The callback must read that value
  // with the matching method, since Int, Str and Bool advance the same p_; a value left unread
  // would be taken for the next name.
  void Image(const std::function<void(std::string_view name)>& value) {
    p_ += 4;
    p_ += 1 + Byte(p_);
    p_ += 1;
    while (s_[p_] != 0) {
      const std::size_t n = Byte(p_);
      const std::string_view name = std::string_view(s_).substr(p_ + 1, n);
      p_ += 1 + n;
      value(name);
    }
    // Skips the zero that ended the loop and the one that ends the children.
    p_ += 2;
  }
  int Int() {
    const char tag = s_[p_++];
    // The signed type restores negative numbers: the byte FF gives -1.
    if (tag == 2) return static_cast<signed char>(s_[p_++]);
    if (tag == 3) {
      // The cast to 16 bits restores the sign: D4 FE is 0xFED4, which gives -300.
      const int v = static_cast<std::int16_t>(Byte(p_) | (Byte(p_ + 1) << 8));
      p_ += 2;
      return v;
    }
    int v = 0;
    std::memcpy(&v, s_.data() + p_ + 1, 4);
    p_ += 5;
    return v;
  }
  std::string Str() {
    if (s_[p_] == 12) {
      std::uint32_t n = 0;
      std::memcpy(&n, s_.data() + p_ + 1, 4);
      std::string v = s_.substr(p_ + 5, n);
      p_ += 5 + n;
      return v;
    }
    // p_ is still on the tag, so the length is at + 1 and the text at + 2; "Zelle 3:7" with its 9
    // characters moves p_ by 11.
    const std::size_t n = Byte(p_ + 1);
    std::string v = s_.substr(p_ + 2, n);
    p_ += 2 + n;
    return v;
  }
  bool Bool() { return s_[p_++] == 9; }
  // After the last image p_ equals the size, which ends the loop.
  bool More() const { return p_ + 2 <= s_.size(); }

 private:
  // Goes through unsigned char because a plain char may be signed, and a length of 200 would then
  // turn into -56.
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(s_[at]); }
  const std::string& s_;
  std::size_t p_ = 0;
};

void BM_CellStream_Loop(benchmark::State& state) {
  GridForm source = FilledGrid();
  GridForm target = bench::MakeOffscreenGrid<TExtStringGrid>(kCols, kRows);
  for (auto _ : state) {
    THandWriter w;
    w.Begin("TGridPropIO");
    w.Int("ColCount", kCols);
    w.Int("RowCount", kRows);
    std::string widths, heights;
    // The comma goes before each width but the first, so none trails.
    for (int c = 0; c < kCols; ++c) widths += (c ? "," : "") + std::to_string(source.grid->ColWidths(c));
    for (int r = 0; r < kRows; ++r) heights += (r ? "," : "") + std::to_string(source.grid->RowHeights(r));
    w.Str("ColWidths", widths);
    w.Str("RowHeights", heights);
    w.Bool("FullGrid", true);
    w.Int("ID", 0);
    w.End();
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        w.Begin("TGridCellIO");
        w.Int("Col", c);
        w.Int("Row", r);
        w.Str("Cell", source.grid->RawCells(c, r));
        w.Bool("HasProp", false);
        w.End();
      }
    THandReader reader(w.Text());
    // The header's values are not used, but they must be read to bring p_ to the first cell image.
    reader.Image([&](std::string_view name) {
      if (name == "ColWidths" || name == "RowHeights") reader.Str();
      else if (name == "FullGrid") reader.Bool();
      else reader.Int();
    });
    while (reader.More()) {
      int col = 0, row = 0;
      std::string text;
      // Whatever is not Col, Row or Cell is read as a boolean, which fits HasProp; a new property
      // of another type needs a branch of its own.
      reader.Image([&](std::string_view name) {
        if (name == "Col") col = reader.Int();
        else if (name == "Row") row = reader.Int();
        else if (name == "Cell") text = reader.Str();
        else reader.Bool();
      });
      target.grid->SetCells(col, row, text);
    }
    benchmark::DoNotOptimize(target.grid->RawCells(kCols - 1, kRows - 1));
  }
}
BENCHMARK(BM_CellStream_Loop)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_CellStream_Grid", "BM_CellStream_Loop"})
