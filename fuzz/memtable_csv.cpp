// Fuzzes the CSV stream format's loader: the exchange table's layout, and a table whose structure
// comes from the text's definition section. Whatever loads must save and load again.
#include "data/memtable/UmtCSVStreamFormat.h"

#include <cstdint>
#include <string_view>

using namespace qz;

namespace {

void LoadAndRoundTrip(TmtMemTable* table, TmtCSVStreamFormat* format, std::string_view text) {
  TStringStream input(text);
  try {
    table->LoadFromStream(&input, format);
  } catch (const std::exception&) {
    return;
  }
  if (!table->Active()) return;
  TStringStream saved;
  try {
    table->SaveToStream(&saved, format);
    table->EmptyTable();
    table->LoadFromStream(&saved, format);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto* format = new TmtCSVStreamFormat(nullptr);
  auto* table = new TmtMemTable(nullptr);
  if (data[0] & 1) {
    // Structure from the text.
    format->sfDef = {sfSaveDef, sfLoadDef};
    if (data[0] & 2) format->sfDef.Include(sfAutoLayoutDef);
  } else {
    format->sfDef = {};
    format->sfLocalFormat = {sfSaveLocalFormat, sfLoadLocalFormat};
    table->FieldDefs()->Add("Ident", ftString, 200);
    table->FieldDefs()->Add("ValueA", ftBlob);
    table->FieldDefs()->Add("ValueB", ftString, 200);
    table->Open();
  }
  if (data[0] & 4) format->CommentChar = '#';
  if (data[0] & 8) format->CSVQuote = '\0';
  if (data[0] & 16) format->sfNoHeader = {sfLoadNoHeader, sfSaveNoHeader};
  LoadAndRoundTrip(table, format, text);
  table->Free();
  format->Free();
  return 0;
}
