// The rich text engine's containers and small conversions: owning list, integer and colour lists, the
// memory stream with 256 KB growth, colour similarity, number and text conversions.
#pragma once

#include "platform/classes/Lists.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Graphics.h"

#include <functional>
#include <string_view>

namespace qz {

QZ_DECLARE_EXCEPTION(ERichFlowError, Exception);

// A list that owns its entries: clearing, deleting and destroying free them.
class TRFList : public TList {
  QZ_CLASS(TRFList, TList)

 public:
  TRFList() = default;
  ~TRFList() override;
  void Clear() override;
  void Delete(int index);
  void DeleteWithoutFree(int index) { TList::Delete(index); }
};

using TRFListCompare = std::function<int(Pointer entry, Pointer key)>;
// Index of key in a list sorted by compare; -1 when absent.
int RFListBinarySearch(const TList& list, Pointer key, const TRFListCompare& compare);

// A list of 32-bit integers held in the pointer slots.
class TRFIntegerList : public TList {
  QZ_CLASS(TRFIntegerList, TList)

 public:
  TRFIntegerList() = default;
  static TRFIntegerList* CreateFilled(int count, Integer value);
  static TRFIntegerList* CreateCopy(const TRFIntegerList& source);

  void Assign(const TRFIntegerList& source);
  int Add(Integer value) { return TList::Add(ToPointer(value)); }
  void Insert(int index, Integer value) { TList::Insert(index, ToPointer(value)); }
  Integer Get(int index) const { return FromPointer(TList::Get(index)); }
  void Put(int index, Integer value) { TList::Put(index, ToPointer(value)); }
  Integer operator[](int index) const { return Get(index); }
  using TList::IndexOf;
  int IndexOf(Integer value) const { return TList::IndexOf(ToPointer(value)); }
  int AddUnique(Integer value);
  void Fill(Integer value, int count);
  void SortAscending();
  void AddUniqueColor(TColor value);

 private:
  static Pointer ToPointer(Integer v) { return reinterpret_cast<Pointer>(static_cast<std::intptr_t>(v)); }
  static Integer FromPointer(Pointer p) { return static_cast<Integer>(reinterpret_cast<std::intptr_t>(p)); }
};

class TRFColorList : public TRFIntegerList {
  QZ_CLASS(TRFColorList, TRFIntegerList)
};

// A memory stream that grows in steps of 256 KB; Seek clamps nothing and positions may be negative.
class TRFMemoryStream : public TCustomMemoryStream {
  QZ_CLASS(TRFMemoryStream, TCustomMemoryStream)

 public:
  TRFMemoryStream() = default;
  ~TRFMemoryStream() override;

  Integer Read(void* buffer, Integer count) override;
  Integer Write(const void* buffer, Integer count) override;
  Int64 Seek(Int64 offset, TSeekOrigin origin) override;
  Integer Seek(Integer offset, Word origin);
  void SetSize(Int64 newSize) override;
  void Clear();
  Integer Capacity() const { return capacity_; }
  void SetCapacity(Integer newCapacity);
  Integer SizeI() const { return size_; }
  Integer PositionI() const { return position_; }

 protected:
  // The block for newCapacity bytes, which is rounded up to 256 KB unless it equals the size.
  virtual void* Realloc(Integer& newCapacity);

 private:
  Integer capacity_ = 0;
  Integer size_ = 0;
  Integer position_ = 0;
};

Integer ColorComponentSimilarity(Integer a, Integer b, Integer weight);
Integer ColorSimilarity(TColor color1, TColor color2, Integer diffWeight, Integer bwWeight);

AnsiString RFFloatToStr(Extended value);
Extended RFStrToFloat(std::string_view s);
AnsiString RFIntToStr(Integer value);
AnsiString RFIntToHex(Integer value, int digits);
Integer RFStrToInt(std::string_view s);
Integer RFStrToIntDef(std::string_view s, Integer def);
// 1-based position of sub in s, both taken up to their first zero character; 0 when absent.
int RFPos(std::string_view sub, std::string_view s);

// A page set-up in twips as RTF words give it: the paper (its width and height as it lies), the margins, the
// view's scale and zoom kind.
struct TRFPageTwips {
  Integer PaperWidth = 11906, PaperHeight = 16838;
  Integer LeftMargin = 1800, RightMargin = 1800, TopMargin = 1440, BottomMargin = 1440;
  bool Landscape = false, MirrorMargins = false;
  Integer ViewScale = 100;
  Byte ViewZoomKind = 0;  // 0 custom, 1 full page, 2 page width
  bool operator==(const TRFPageTwips&) const = default;
};

}  // namespace qz
