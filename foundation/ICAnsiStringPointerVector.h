// The vector of {string, pointer} items and the process's shared handler for them.
#pragma once

#include "foundation/ICAnsiStringVector.h"

#include <string_view>
#include <type_traits>

namespace qz {

// One item: a string (null for the empty one; owned by the item) and a pointer the container's owner
// manages. Plain bytes, so that the vector can move it.
struct TICStringPointerItem {
  AnsiString* Str;
  void* Data;

  const AnsiString& Text() const;
  void SetText(std::string_view text);
};
static_assert(std::is_trivially_copyable_v<TICStringPointerItem>);

// In the stream an item is the tagged string and the pointer's 4 raw bytes; the handler header is this
// size (the 32-bit layout the format was made with).
constexpr Integer StringPointerStreamItemSize = 8;

class TICAnsiStringPointerVector : public TICAnsiStringVector {
  QZ_CLASS(TICAnsiStringPointerVector, TICAnsiStringVector)

 public:
  using TICAnsiStringVector::TICAnsiStringVector;

  TICStringPointerItem* Items(Integer index) const { return static_cast<TICStringPointerItem*>(GetItem(index)); }
};

// The process's string-and-pointer handler, made on first request.
TICItemHandler* StringPointerItemHandler();
// A new vector that uses that handler.
TOwned<TICAnsiStringPointerVector> NewAnsiStringPointerVector();

}  // namespace qz
