// A small array dataset with persons, opened with field definitions.
#pragma once

#include "ArrayDataSet.h"
#include "platform/db/DBConsts.h"

#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qz::test {

// The message of the database error f raises.
template <class F>
AnsiString RaisedMessage(F f) {
  try {
    f();
  } catch (const EDatabaseError& e) {
    return e.Message();
  }
  // The sentinel text makes a missing error show up as a mismatch in the caller's comparison.
  // Exceptions of other types pass through to the test.
  return "(nothing raised)";
}

// Every test starts with a fresh open dataset, standing on Meier from Bonn, ID 1. "Meier" and
// "Bonn" each occur twice.
class DataSetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.reset(new TArrayDataSet(nullptr));
    TFieldDefs* defs = ds->FieldDefs();
    defs->Add("ID", ftInteger, 0, true);
    defs->Add("Name", ftString, 20);
    defs->Add("City", ftString, 20);
    defs->Add("Amount", ftFloat);
    defs->Add("Notes", ftMemo);
    ds->Open();
    // Each record gives four values for the five fields, so Notes gets none. Utf8ToAnsi converts
    // names and cities, since "Köln" is not plain ASCII.
    for (auto& [id, name, city, amount] : std::vector<std::tuple<int, const char*, const char*, double>>{
             {1, "Meier", "Bonn", 10.5}, {2, "Huber", "Köln", 20}, {3, "Schulz", "Bonn", 30}, {4, "Meier", "Trier", 40}})
      ds->AppendRecord({id, Utf8ToAnsi(name), Utf8ToAnsi(city), amount});
    ds->First();
  }

  AnsiString Name() const { return ds->FieldByName("Name")->AsString(); }
  int Id() const { return ds->FieldByName("ID")->AsInteger(); }

  TOwned<TArrayDataSet> ds;
};

}  // namespace qz::test
