// Fuzzes the string grid's cell stream reader: any input loaded into a small grid either places its cells
// or raises the reader's error, and whatever the grid then holds is written and read back again.
#include "grid/ExtStringGrid.h"

#include "platform/classes/Streams.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TOwned<TExtStringGrid> grid(new TExtStringGrid(nullptr));
  grid->SetColCount(4);
  grid->SetRowCount(5);
  TStringStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    grid->LoadCellsFromStream(1, 1, &in);
  } catch (const Exception&) {
  }
  TMemoryStream out;
  grid->SaveCellsToStream(TGridRect{0, 0, grid->ColCount() - 1, grid->RowCount() - 1}, &out);
  out.SetPosition(0);
  TOwned<TExtStringGrid> copy(new TExtStringGrid(nullptr));
  copy->LoadCellsFromStream(0, 0, &out);  // what the grid wrote must read
  if (copy->RowCount() != grid->RowCount() || copy->ColCount() != grid->ColCount()) std::abort();
  return 0;
}
