/*
 * Supplies the routines by which a generic vector creates, copies, frees and streams items made of
 * an owned string and a plain pointer. MakeHandler gathers them in one handler, which the vectors
 * share without owning it. The routines reach the string through Text and SetText, which keep the
 * rule that an empty string is a null Str.
 */
#include "foundation/ICAnsiStringPointerVector.h"

#include <cstring>
#include <memory>

namespace qz {

namespace {

constexpr Integer kStreamPointerBytes = StringPointerStreamItemSize - 4;

TICStringPointerItem& AsItem(void* item) { return *static_cast<TICStringPointerItem*>(item); }
const TICStringPointerItem& AsItem(const void* item) { return *static_cast<const TICStringPointerItem*>(item); }

// Overwrites Str without deleting it, so it may be used on raw memory but not on a live item.
void InitStringPointer(void* item) { AsItem(item) = TICStringPointerItem{nullptr, nullptr}; }

void FinalizeStringPointer(void* item) {
  delete AsItem(item).Str;
  AsItem(item).Str = nullptr;
}

// The destination must already be initialised, because SetText deletes or reuses the string it
// finds there. The string is duplicated; Data is copied as a bare address.
void CopyStringPointer(const void* source, void* dest) {
  AsItem(dest).SetText(AsItem(source).Text());
  AsItem(dest).Data = AsItem(source).Data;
}

void ReadStringPointer(TICContainer*, TICBinaryReader& reader, void* item, void*) {
  AsItem(item).SetText(reader.ReadString());
  Byte raw[kStreamPointerBytes];
  reader.ReadBuffer(raw, kStreamPointerBytes);
  DWORD value;
  std::memcpy(&value, raw, sizeof value);
  AsItem(item).Data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

void WriteStringPointer(TICContainer*, TICBinaryWriter& writer, const void* item, void*) {
  writer.WriteString(AsItem(item).Text());
  const auto value = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(AsItem(item).Data));
  Byte raw[kStreamPointerBytes];
  // Lowest byte first: 0x12345678 is written as 78 56 34 12.
  for (int i = 0; i < kStreamPointerBytes; ++i) raw[i] = static_cast<Byte>(value >> (8 * i));
  writer.WriteBuffer(raw, kStreamPointerBytes);
}

void WriteStringPointerHeader(TICContainer*, TICBinaryWriter& writer, void*) {
  writer.WriteInteger(StringPointerStreamItemSize);
}

void ReadStringPointerHeader(TICContainer* container, TICBinaryReader& reader, void*) {
  const Integer size = reader.ReadInteger();
  // The header is read before the container is cleared, so a wrong size leaves the old items in
  // place.
  if (size != StringPointerStreamItemSize) container->Error("Invalid ItemSize (%d)", {size});
}

std::unique_ptr<TICItemHandler> MakeHandler() {
  auto h = std::make_unique<TICItemHandler>();
  h->ItemSize = sizeof(TICStringPointerItem);
  h->InitItem = InitStringPointer;
  h->FinalizeItem = FinalizeStringPointer;
  h->CopyItem = CopyStringPointer;
  h->ReadItem = ReadStringPointer;
  h->WriteItem = WriteStringPointer;
  h->ReadHeader = ReadStringPointerHeader;
  h->WriteHeader = WriteStringPointerHeader;
  return h;
}

}  // namespace

const AnsiString& TICStringPointerItem::Text() const {
  static const AnsiString empty;
  return Str ? *Str : empty;
}

void TICStringPointerItem::SetText(std::string_view text) {
  if (text.empty()) {
    delete Str;
    Str = nullptr;
  } else if (Str) {
    // An existing string object is reused, so its address stays the same.
    Str->assign(text);
  } else {
    Str = new AnsiString(text);
  }
}

TICItemHandler* StringPointerItemHandler() {
  static const std::unique_ptr<TICItemHandler> handler = MakeHandler();
  return handler.get();
}

TOwned<TICAnsiStringPointerVector> NewAnsiStringPointerVector() {
  return TOwned<TICAnsiStringPointerVector>(new TICAnsiStringPointerVector(StringPointerItemHandler()));
}

}  // namespace qz
