// Fuzzes the data grid's DATADEF reader of order lines: the first byte says whether the text comes packed
// (inflated first, as the host's compressed order lines are); the rest is loaded into a grid of three
// columns, written back and read again.
#include "datagrid/DataGrid.h"

#include "foundation/UCompression.h"
#include "platform/classes/Streams.h"

#include <cstdint>
#include <string>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    TStringStream source(text), target;
    try {
      if (DecompressOrCopyStream(source, target)) text = target.DataString();
    } catch (const Exception&) {
      return 0;
    }
  }
  TOwned<TDataGrid> grid(TDataGrid::CreateOffScreen());
  for (const char* field : {"ARTNR", "MENGE", "PREIS"}) grid->Columns().Add()->SetFieldName(field);
  TStringStream in(text);
  try {
    grid->LoadFromStream(in, "", "");
  } catch (const Exception&) {
    return 0;
  }
  TStringStream out("");
  grid->WriteDataDef(out);
  out.SetPosition(0);
  grid->ReadDataDef(out);  // what the grid wrote must read
  return 0;
}
