// Variants: tagged values with the class library's type codes, conversions and arrays.
#pragma once

#include "platform/rtl/Currency.h"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace qz {

using TVarType = Word;

enum : TVarType {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000,
};

struct VarArrayData;

class Variant {
 public:
  Variant() noexcept : type_(varEmpty), i64_(0) {}
  Variant(bool v) noexcept : type_(varBoolean), b_(v) {}                      // NOLINT
  Variant(signed char v) noexcept : type_(varShortInt), i64_(v) {}            // NOLINT
  Variant(unsigned char v) noexcept : type_(varByte), i64_(v) {}              // NOLINT
  Variant(short v) noexcept : type_(varSmallint), i64_(v) {}                  // NOLINT
  Variant(unsigned short v) noexcept : type_(varWord), i64_(v) {}             // NOLINT
  Variant(int v) noexcept : type_(varInteger), i64_(v) {}                     // NOLINT
  Variant(unsigned int v) noexcept : type_(varLongWord), i64_(v) {}           // NOLINT
  Variant(long v) noexcept : type_(varInt64), i64_(v) {}                      // NOLINT
  Variant(long long v) noexcept : type_(varInt64), i64_(v) {}                 // NOLINT
  Variant(unsigned long v) noexcept : type_(varInt64), i64_(static_cast<Int64>(v)) {}       // NOLINT
  Variant(unsigned long long v) noexcept : type_(varInt64), i64_(static_cast<Int64>(v)) {}  // NOLINT
  Variant(float v) noexcept : type_(varSingle), f32_(v) {}                    // NOLINT
  Variant(double v) noexcept : type_(varDouble), f64_(v) {}                   // NOLINT
  Variant(long double v) noexcept : type_(varDouble), f64_(static_cast<double>(v)) {}  // NOLINT
  Variant(Currency v) noexcept : type_(varCurrency), i64_(v.Raw()) {}         // NOLINT
  Variant(char c) : type_(varString), str_(1, c) {}                           // NOLINT
  Variant(const char* s) : type_(varString), str_(s ? s : "") {}              // NOLINT
  Variant(char* s) : Variant(static_cast<const char*>(s)) {}                  // NOLINT
  Variant(std::string_view s) : type_(varString), str_(s) {}                  // NOLINT
  Variant(const AnsiString& s) : type_(varString), str_(s) {}                 // NOLINT
  Variant(AnsiString&& s) noexcept : type_(varString), str_(std::move(s)) {}  // NOLINT
  Variant(const WideString& s) : type_(varOleStr), wstr_(s) {}                // NOLINT
  Variant(WideString&& s) noexcept : type_(varOleStr), wstr_(std::move(s)) {}  // NOLINT
  Variant(const char16_t* s) : type_(varOleStr), wstr_(s ? s : u"") {}        // NOLINT
  // Other pointers must not silently become booleans.
  template <class T>
  Variant(T*) = delete;

  static Variant FromDateTime(TDateTime d) noexcept;
  static Variant FromError(Integer code) noexcept;

  Variant(const Variant& o);
  Variant(Variant&& o) noexcept;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();

  TVarType VarType() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == varEmpty; }
  bool IsNull() const noexcept { return type_ == varNull; }
  bool IsArray() const noexcept { return (type_ & varArray) != 0; }

  // Conversions by the class library's rules; EVariantError (bad type) or EConvertError (bad text).
  AnsiString AsString() const;         // Null raises; see VarToStr for the lenient form
  WideString AsWideString() const;
  Integer AsInteger() const;
  Int64 AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;

  // Arrays: element access by indices (one per dimension). Elements of typed arrays are
  // converted to the element type on writing; EVariantError on a bad index.
  Variant GetElement(std::initializer_list<int> indices) const;
  void PutElement(std::initializer_list<int> indices, const Variant& value);
  Variant GetElement(int index) const { return GetElement({index}); }
  void PutElement(int index, const Variant& value) { PutElement({index}, value); }
  Variant operator[](int index) const { return GetElement({index}); }

  // Storage of a byte array (varArray | varByte): its bytes in index order; nullptr otherwise.
  Byte* ByteData();
  const Byte* ByteData() const;

  // Unchecked payload access for the conversion code.
  const AnsiString& RawString() const { return str_; }
  const WideString& RawWideString() const { return wstr_; }
  Int64 RawInt() const { return i64_; }
  double RawDouble() const { return f64_; }
  float RawSingle() const { return f32_; }
  bool RawBool() const { return b_; }
  const VarArrayData* RawArray() const { return arr_; }
  VarArrayData* RawArray() { return arr_; }
  static Variant MakeNull() noexcept;
  static Variant AdoptArray(VarArrayData* data) noexcept;

 private:
  void Destroy() noexcept;
  void CopyFrom(const Variant& o);
  void MoveFrom(Variant&& o) noexcept;

  TVarType type_;
  union {
    Int64 i64_;  // all integer types and the raw currency
    double f64_;  // double and date
    float f32_;
    bool b_;
    AnsiString str_;
    WideString wstr_;
    VarArrayData* arr_;
  };
};

inline Variant Null() noexcept { return Variant::MakeNull(); }
inline Variant Unassigned() noexcept { return Variant(); }

inline TVarType VarType(const Variant& v) { return v.VarType(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsClear(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
bool VarIsStr(const Variant& v);
bool VarIsNumeric(const Variant& v);  // integer, float and currency types (not boolean)
bool VarIsOrdinal(const Variant& v);  // integer types and boolean
bool VarIsFloat(const Variant& v);

// Text of a variant; Null gives the empty text (or def).
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, std::string_view def);
WideString VarToWideStr(const Variant& v);
// The value converted to the given simple type (varString, varInteger, ...).
Variant VarAsType(const Variant& v, TVarType type);
// Name of a type code as the conversion error message shows it ("String", "Double", ...).
AnsiString VarTypeAsText(TVarType type);

// Comparison as the class library compares variants: Null equals Null and is less than anything else,
// Empty acts as 0 / empty text; a text against a number compares numerically.
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool operator==(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
inline bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
inline bool operator>(const Variant& a, const Variant& b) { return b < a; }
inline bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
inline bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

// Arrays. bounds holds low and high bound pairs, one pair per dimension. Elements start empty
// (varVariant arrays), zero or empty text (typed arrays).
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);
// A one-dimensional varVariant array with bounds 0 .. n-1.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& v);         // 0 for a non-array
int VarArrayLowBound(const Variant& v, int dim);  // dim is 1-based; EVariantError when out of range
int VarArrayHighBound(const Variant& v, int dim);
TVarType VarArrayElementType(const Variant& v);
Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices);
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices);
// Changes the high bound of the last dimension, keeping the elements that remain.
void VarArrayRedim(Variant& v, int highBound);
// The array's storage for direct access (byte arrays: the bytes); VarArrayUnlock ends the access.
void* VarArrayLock(Variant& v);
void VarArrayUnlock(Variant& v);

}  // namespace qz
