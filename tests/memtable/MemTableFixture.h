// Tables for the in-memory table tests.
#pragma once

#include "data/memtable/UmtCSVStreamFormat.h"
#include "data/memtable/UmtMemTable.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace qz::test {

struct TableDeleter {
  void operator()(TObject* o) const { o->Free(); }
};
template <class T>
using Owned = std::unique_ptr<T, TableDeleter>;

// The exchange table: Ident string 200, ValueA blob, ValueB string 200, with its CSV format.
struct ExchangeTable {
  Owned<TmtMemTable> table{new TmtMemTable(nullptr)};
  Owned<TmtCSVStreamFormat> format{new TmtCSVStreamFormat(nullptr)};

  ExchangeTable() {
    format->sfLocalFormat = {sfSaveLocalFormat, sfLoadLocalFormat};
    format->sfDef = {};
    format->sfIndexDef = {sfSaveIndexDef, sfLoadIndexDef};
    table->FieldDefs()->Add("Ident", ftString, 200);
    table->FieldDefs()->Add("ValueA", ftBlob);
    table->FieldDefs()->Add("ValueB", ftString, 200);
    table->SetDefaultFormat(format.get());
    table->Open();
  }

  // Appends a row; a null value pointer leaves the field NULL.
  void Add(const AnsiString& ident, const AnsiString* valueA, const AnsiString* valueB) {
    table->Append();
    table->FieldByName("Ident")->SetAsString(ident);
    if (valueA) table->FieldByName("ValueA")->SetAsString(*valueA);
    if (valueB) table->FieldByName("ValueB")->SetAsString(*valueB);
    table->Post();
  }

  AnsiString Save() {
    TStringStream stream;
    table->SaveToStream(&stream);
    return stream.DataString();
  }

  void Load(std::string_view text) {
    TStringStream stream(text);
    table->LoadFromStream(&stream);
  }
};

// A table of (Id integer, Name string 20, Amount float) rows.
inline Owned<TmtMemTable> MakeNumberTable() {
  Owned<TmtMemTable> table(new TmtMemTable(nullptr));
  table->FieldDefs()->Add("Id", ftInteger);
  table->FieldDefs()->Add("Name", ftString, 20);
  table->FieldDefs()->Add("Amount", ftFloat);
  table->Open();
  return table;
}

inline void AddNumberRow(TmtMemTable* table, int id, const AnsiString& name, double amount) {
  table->Append();
  table->FieldByName("Id")->SetAsInteger(id);
  table->FieldByName("Name")->SetAsString(name);
  table->FieldByName("Amount")->SetAsFloat(amount);
  table->Post();
}

// The Id values in the table's current order.
inline std::vector<int> Ids(TmtMemTable* table) {
  std::vector<int> ids;
  for (table->First(); !table->Eof(); table->Next()) ids.push_back(table->FieldByName("Id")->AsInteger());
  return ids;
}

}  // namespace qz::test
