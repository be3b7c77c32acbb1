/*
 * Implements the owning and integer lists, a memory stream, colour comparison and text conversions
 * that the engine shares. Stream writes go through SetCapacity to Realloc, which chooses the block
 * size, and the base class is told of each new block or size through SetPointer. The stream keeps
 * capacity, size and position apart, so a position may lie beyond the end until a write fills the
 * gap.
 */
#include "richtext/model/RFCommon.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qz {

TRFList::~TRFList() { Clear(); }

void TRFList::Clear() {
  // Entries are stored untyped and freed as TObject, so whatever is added must be one.
  for (int i = 0; i < Count(); ++i) delete static_cast<TObject*>(Get(i));
  TList::Clear();
}

void TRFList::Delete(int index) {
  delete static_cast<TObject*>(Get(index));
  TList::Delete(index);
}

// The list must already be sorted in the order compare uses; compare returns a negative number
// when the entry comes before the key. Searching 10, 20, 30, 40 for 30 tests index 1, then finds
// index 2. Among equal entries, whichever is met first is returned.
int RFListBinarySearch(const TList& list, Pointer key, const TRFListCompare& compare) {
  int lo = 0, hi = list.Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int r = compare(list.Get(mid), key);
    if (r < 0) lo = mid + 1;
    else if (r > 0) hi = mid - 1;
    else return mid;
  }
  return -1;
}

TRFIntegerList* TRFIntegerList::CreateFilled(int count, Integer value) {
  auto* list = new TRFIntegerList;
  list->Fill(value, count);
  return list;
}

TRFIntegerList* TRFIntegerList::CreateCopy(const TRFIntegerList& source) {
  auto* list = new TRFIntegerList;
  list->Assign(source);
  return list;
}

void TRFIntegerList::Assign(const TRFIntegerList& source) {
  // Clearing first would empty the source when a list is assigned to itself.
  if (&source == this) return;
  Clear();
  SetCapacity(source.Count());
  for (int i = 0; i < source.Count(); ++i) Add(source.Get(i));
}

int TRFIntegerList::AddUnique(Integer value) {
  for (int i = 0; i < Count(); ++i)
    if (Get(i) == value) return i;
  return Add(value);
}

void TRFIntegerList::Fill(Integer value, int count) {
  Clear();
  if (count <= 0) return;
  SetCapacity(count);
  for (int i = 0; i < count; ++i) Add(value);
}

void TRFIntegerList::SortAscending() {
  Sort([](Pointer a, Pointer b) {
    Integer x = FromPointer(a), y = FromPointer(b);
    // Compares instead of subtracting, because the difference of two distant integers can
    // overflow.
    return x < y ? -1 : x > y ? 1 : 0;
  });
}

void TRFIntegerList::AddUniqueColor(TColor value) {
  if (value != clNone) AddUnique(value);
}

TRFMemoryStream::~TRFMemoryStream() { Clear(); }

void TRFMemoryStream::Clear() {
  SetCapacity(0);
  size_ = 0;
  position_ = 0;
  SetPointer(Memory(), 0);
}

void* TRFMemoryStream::Realloc(Integer& newCapacity) {
  // Rounding makes a run of small writes share one block: 300000 bytes become 524288. A request
  // equal to the present size stays exact, which lets a caller trim the block. The rounded value
  // goes back through the reference, and SetCapacity records it.
  if (newCapacity > 0 && newCapacity != size_)
    newCapacity = static_cast<Integer>((static_cast<Int64>(newCapacity) + 0x3FFFF) & ~Int64{0x3FFFF});
  void* block = Memory();
  if (newCapacity == capacity_) return block;
  if (newCapacity == 0) {
    std::free(block);
    return nullptr;
  }
  void* result = std::realloc(block, static_cast<std::size_t>(newCapacity));
  // A failed realloc leaves the old block intact, and the exception is raised before SetCapacity
  // changes anything, so the stream keeps its contents.
  if (!result) throw EStreamError("Expandieren des Speicher-Stream wegen Speichermangel nicht möglich"_a);
  return result;
}

void TRFMemoryStream::SetCapacity(Integer newCapacity) {
  void* block = Realloc(newCapacity);
  // Realloc compares the request with capacity_, so the new capacity is stored after it returns.
  SetPointer(block, size_);
  capacity_ = newCapacity;
}

void TRFMemoryStream::SetSize(Int64 newSize) {
  Integer old = position_;
  SetCapacity(static_cast<Integer>(newSize));
  size_ = static_cast<Integer>(newSize);
  SetPointer(Memory(), size_);
  // Shrinking below the position pulls it back to the new end; growing leaves it where it was.
  if (newSize < old) position_ = size_;
}

Integer TRFMemoryStream::Read(void* buffer, Integer count) {
  if (position_ < 0 || count < 0 || position_ >= size_) return 0;
  Integer n = std::min(count, size_ - position_);
  std::memcpy(buffer, static_cast<const char*>(Memory()) + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

Integer TRFMemoryStream::Write(const void* buffer, Integer count) {
  if (position_ < 0 || count < 0) return 0;
  // The end is computed in 64 bits, so a write that would pass the 32-bit limit is refused with 0
  // before anything changes.
  Int64 end = Int64{position_} + count;
  if (end <= 0 || end > 0x7FFFFFFF) return 0;
  if (end > size_) {
    if (end > capacity_) SetCapacity(static_cast<Integer>(end));
    // With size 10 and position 15, writing 5 bytes zeroes bytes 10 to 14 and makes the size 20.
    if (position_ > size_)  // bytes between the old end and the position
      std::memset(static_cast<char*>(Memory()) + size_, 0, static_cast<std::size_t>(position_ - size_));
    size_ = static_cast<Integer>(end);
    SetPointer(Memory(), size_);
  }
  std::memcpy(static_cast<char*>(Memory()) + position_, buffer, static_cast<std::size_t>(count));
  position_ = static_cast<Integer>(end);
  return count;
}

Int64 TRFMemoryStream::Seek(Int64 offset, TSeekOrigin origin) {
  return Seek(static_cast<Integer>(offset), static_cast<Word>(origin));
}

Integer TRFMemoryStream::Seek(Integer offset, Word origin) {
  switch (origin) {
    case 0: position_ = offset; break;
    // Adding as unsigned makes an overflow wrap around instead of being undefined. An unknown
    // origin leaves the position unchanged.
    case 1: position_ = static_cast<Integer>(static_cast<std::uint32_t>(position_) + static_cast<std::uint32_t>(offset)); break;
    case 2: position_ = static_cast<Integer>(static_cast<std::uint32_t>(size_) + static_cast<std::uint32_t>(offset)); break;
    default: break;
  }
  return position_;
}

// Scores b by its distance relative to a: 200 against 150 with weight 100 gives 75. The result
// turns negative once the distance exceeds a. A zero a cannot be divided by, so the score then
// falls by weight for each step of b: 0 gives weight, 1 gives 0.
Integer ColorComponentSimilarity(Integer a, Integer b, Integer weight) {
  if (a != 0) {
    long double d = std::fabs(static_cast<long double>(a) - b) / std::fabs(static_cast<long double>(a));
    return static_cast<Integer>(std::nearbyint((1 - d) * weight));
  }
  // 64 bits, then wrapped to 32 as the register would
  Int64 r = (1 - std::llabs(static_cast<Int64>(b))) * static_cast<Int64>(weight);
  return static_cast<Integer>(static_cast<std::uint32_t>(r));
}

Integer ColorSimilarity(TColor color1, TColor color2, Integer diffWeight, Integer bwWeight) {
  if (color1 == clNone || color2 == clNone)
    return color1 == color2 ? 3 * diffWeight + bwWeight : 0;
  COLORREF c1 = ColorToRGB(color1), c2 = ColorToRGB(color2);
  Integer result = 0;
  int bright1 = 0, bright2 = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int v1 = static_cast<int>((c1 >> shift) & 0xFF), v2 = static_cast<int>((c2 >> shift) & 0xFF);
    if (v1 > 64) ++bright1;
    if (v2 > 64) ++bright2;
    // Each channel subtracts up to diffWeight: a difference of 51 with weight 100 costs 20.
    // Integer division drops the fraction per channel.
    result -= std::abs(v1 - v2) * diffWeight / 255;
  }
  // The bonus goes to pairs where both colours have a channel above 64, or neither has.
  if ((bright1 > 0) == (bright2 > 0)) result += bwWeight;
  return result;
}

AnsiString RFFloatToStr(Extended value) { return FloatToStrF(value, ffGeneral, 15, 0); }

Extended RFStrToFloat(std::string_view s) { return StrToFloat(s); }

AnsiString RFIntToStr(Integer value) { return IntToStr(value); }

AnsiString RFIntToHex(Integer value, int digits) { return IntToHex(value, digits > 32 ? 0 : digits); }

Integer RFStrToInt(std::string_view s) { return StrToInt(s); }

Integer RFStrToIntDef(std::string_view s, Integer def) { return StrToIntDef(s, def); }

int RFPos(std::string_view sub, std::string_view s) {
  // find gives npos when there is no zero character, and min then keeps the whole view.
  sub = sub.substr(0, std::min(sub.size(), sub.find('\0')));
  s = s.substr(0, std::min(s.size(), s.find('\0')));
  if (sub.empty()) return 0;
  std::size_t p = s.find(sub);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

}  // namespace qz
