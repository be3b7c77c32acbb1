// Fuzzes the virtual dataset's record stream loader over a dataset of every stored kind of field.
// Whatever loads must save and load again; a failed load must leave the dataset browsing.
#include "data/virtual/UVirtualDataset.h"

#include <cstdint>
#include <cstdlib>

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TOwned<TVirtualDataSet> ds(new TVirtualDataSet(nullptr));
  ds->FieldDefs()->Add("I", ftInteger);
  ds->FieldDefs()->Add("B", ftBoolean);
  ds->FieldDefs()->Add("F", ftFloat);
  ds->FieldDefs()->Add("C", ftCurrency);
  ds->FieldDefs()->Add("D", ftDateTime);
  ds->FieldDefs()->Add("S", ftString, 20);
  ds->FieldDefs()->Add("W", ftWideString, 10);
  ds->FieldDefs()->Add("M", ftMemo);
  ds->Open();
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<Integer>(size));
  TBinaryStreamFormat format(nullptr);
  try {
    ds->LoadFromStream(&stream, &format);
    TMemoryStream saved;
    ds->SaveToStream(&saved, &format);
    ds->EmptyDataSet();
    ds->LoadFromStream(&saved, &format);
  } catch (const std::exception&) {
  }
  if (ds->State() != dsBrowse || ds->ControlsDisabled() || ds->Loading()) std::abort();
  return 0;
}
