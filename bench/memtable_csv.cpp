// Saving and loading the exchange table (Ident string 200, ValueA blob, ValueB string 200) into and
// from a 1,000,000-byte area in the CSV stream format.
#include "data/memtable/UmtCSVStreamFormat.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qz;

namespace {

// Times the way of a 70-row table into a fixed-size memory area and back. Saving writes the text
// to a new stream, zeroes the area and copies the text to its front, all within the time. Loading
// prepares the area once, zero padding included, and then empties and refills a second table from
// it in each iteration.
constexpr int kAreaSize = 1000000;

struct Exchange {
  TmtMemTable* table = new TmtMemTable(nullptr);
  TmtCSVStreamFormat* format = new TmtCSVStreamFormat(nullptr);

  Exchange() {
    format->sfLocalFormat = {sfSaveLocalFormat, sfLoadLocalFormat};
    format->sfDef = {};
    table->FieldDefs()->Add("Ident", ftString, 200);
    table->FieldDefs()->Add("ValueA", ftBlob);
    table->FieldDefs()->Add("ValueB", ftString, 200);
    // The save and load calls below name no format, so the table has to know it beforehand.
    table->SetDefaultFormat(format);
    table->Open();
  }
  ~Exchange() {
    // The table refers to the format, so it goes first.
    table->Free();
    format->Free();
  }
};

// 70 keys with texts, and order lines in DATA that fill most of the area.
void Fill(Exchange& e) {
  AnsiString data(700000, '\0');
  // The fixed seed gives the same bytes in each run. They take any value, zeros, quotes and line
  // breaks included, so the blob exercises the format's escaping.
  std::mt19937 random(1);
  for (char& c : data) c = static_cast<char>(random());
  for (int i = 0; i < 70; ++i) {
    e.table->Append();
    e.table->FieldByName("Ident")->SetAsString(i == 0 ? AnsiString("DATA") : "KEY" + IntToStr(i));
    if (i == 0) e.table->FieldByName("ValueA")->SetAsString(data);
    else e.table->FieldByName("ValueB")->SetAsString("Wert Größe €\r\n100 %"_a + IntToStr(i));
    e.table->Post();
  }
}

void BM_ExchangeSave(benchmark::State& state) {
  Exchange e;
  Fill(e);
  TMemoryStream area;
  area.SetSize(kAreaSize);
  for (auto _ : state) {
    TMemoryStream text;
    e.table->SaveToStream(&text);
    if (text.Size() > kAreaSize) state.SkipWithError("too large");
    // Clears what a longer earlier text would leave behind the new one.
    std::memset(area.Memory(), 0, kAreaSize);
    std::memcpy(area.Memory(), text.Memory(), static_cast<std::size_t>(text.Size()));
    state.counters["bytes"] = static_cast<double>(text.Size());
  }
}

void BM_ExchangeLoad(benchmark::State& state) {
  Exchange source;
  Fill(source);
  TMemoryStream area;
  area.SetSize(kAreaSize);
  std::memset(area.Memory(), 0, kAreaSize);
  TMemoryStream text;
  source.table->SaveToStream(&text);
  std::memcpy(area.Memory(), text.Memory(), static_cast<std::size_t>(text.Size()));
  Exchange target;
  for (auto _ : state) {
    target.table->EmptyTable();
    target.table->LoadFromStream(&area);
    // One DATA row and 69 KEY rows; the zeros after the text must not turn into a row.
    if (target.table->RecordCount() != 70) state.SkipWithError("rows lost");
  }
}

}  // namespace

BENCHMARK(BM_ExchangeSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeLoad)->Unit(benchmark::kMillisecond);
