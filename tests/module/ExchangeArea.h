// A named exchange area as the host makes it, and the CSV text of an exchange table to fill it with.
#pragma once

#include "data/memtable/UmtMemTable.h"
#include "module/exchange/MemoryMappedFiles.h"
#include "module/forms/UCalcBasisPipeClass.h"
#include "platform/os/FileMapping.h"
#include "platform/os/Handles.h"
#include "platform/rtl/StrUtils.h"

#include <unistd.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace qz {

// The bytes from position 0, zero bytes after them.
class TTestArea {
 public:
  explicit TTestArea(const AnsiString& bytes) {
    static int counter = 0;
    name_ = "qz-testarea-" + IntToStr(static_cast<int>(getpid())) + "-" + IntToStr(++counter);
    mapping_ = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, ExchangeAreaSize, name_.c_str());
    view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, ExchangeAreaSize));
    std::memcpy(view_, bytes.data(), bytes.size());
  }
  ~TTestArea() {
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }
  TTestArea(const TTestArea&) = delete;
  TTestArea& operator=(const TTestArea&) = delete;

  const AnsiString& Name() const { return name_; }
  AnsiString Bytes() const { return AnsiString(view_, ExchangeAreaSize); }

 private:
  AnsiString name_;
  HANDLE mapping_ = nullptr;
  char* view_ = nullptr;
};

using TRows = std::vector<std::tuple<AnsiString, AnsiString, AnsiString>>;  // Ident, ValueA, ValueB

// The CSV text of an exchange table with these rows, in the form's own format (its table is emptied).
inline AnsiString ExchangeTableText(TCalcBasisPipeClass& form, const TRows& rows) {
  TmtMemTable* map = form.MapKM();
  map->EmptyTable();
  for (const auto& [ident, a, b] : rows) {
    map->Append();
    map->FieldByName("Ident")->SetAsString(ident);
    if (!a.empty()) map->FieldByName("ValueA")->SetAsString(a);
    if (!b.empty()) map->FieldByName("ValueB")->SetAsString(b);
    map->Post();
  }
  TStringStream text;
  map->SaveToStream(&text);
  map->EmptyTable();
  return text.DataString();
}

}  // namespace qz
