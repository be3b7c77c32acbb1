/*
 * Stores, copies, converts and compares tagged values, and keeps the arrays they can hold. The
 * type code decides which union member is live, so lifetime code and conversions branch on it
 * first. Conversions meet in a few helpers: NumericOf for plain numbers, TextToInt and TextToFloat
 * for texts, IntegerAs for the range check. VarAsType picks the conversion by target type, and
 * writing to a typed array goes through it too. An array is one flat heap block owned by a single
 * variant and addressed through Offset.
 */
#include "platform/rtl/Variants.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/MathUtils.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>
#include <limits>

namespace qz {

// Elements of a variant array: bytes for byte arrays, variants otherwise; the first index varies fastest.
struct VarArrayData {
  TVarType elementType = varVariant;
  std::vector<int> low;    // per dimension
  std::vector<int> count;  // per dimension
  std::vector<Byte> bytes;
  std::vector<Variant> items;
  int locks = 0;

  std::size_t Size() const {
    std::size_t n = 1;
    for (int c : count) n *= static_cast<std::size_t>(c);
    return n;
  }
};

namespace {

[[noreturn]] void CastError(TVarType from, TVarType to) {
  throw EVariantError(Format("Variante des Typs (%s) konnte nicht in Typ (%s) konvertiert werden"_a,
                             {VarTypeAsText(from), VarTypeAsText(to)}));
}

[[noreturn]] void OverflowError(TVarType from, TVarType to) {
  throw EVariantError(Format("Überlauf bei Konvertierung von Variante des Typs (%s) in Typ (%s)"_a,
                             {VarTypeAsText(from), VarTypeAsText(to)}));
}

[[noreturn]] void NotArray() { throw EVariantError("Variante ist kein Array"); }
[[noreturn]] void BadIndex() {
  throw EVariantError("Variant- oder Safe-Array-Index außerhalb des gültigen Bereichs"_a);
}
[[noreturn]] void CreateError() { throw EVariantError("Fehler beim Erstellen des Variant- oder Safe-Arrays"); }
[[noreturn]] void ArrayLocked() { throw EVariantError("Variant- oder Safe-Array ist gesperrt"); }

// The types whose value is i64_ as it stands. Boolean and Empty are left out; they reach a number
// through NumericOf.
bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

bool IsFloatType(TVarType t) { return t == varSingle || t == varDouble || t == varDate || t == varCurrency; }

// Start value of array elements. Typed arrays convert 0 to their element type, so a type that
// VarAsType cannot produce, such as varDispatch, raises here. varError needs its own case because
// VarAsType has no conversion to it.
Variant DefaultOf(TVarType t) {
  switch (t) {
    case varVariant: return Variant();
    case varString: return Variant(AnsiString());
    case varOleStr: return Variant(WideString());
    case varError: return Variant::FromError(0);
    default: return VarAsType(Variant(0), t);
  }
}

// Float of a numeric variant (currency and dates included); the type must be scalar and not a text.
long double NumericOf(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty: return 0;
    // True counts as -1, so converting it to varSmallint gives -1 and converting it to varByte
    // raises the overflow error.
    case varBoolean: return v.RawBool() ? -1 : 0;
    case varSingle: return v.RawSingle();
    case varDouble:
    case varDate: return v.RawDouble();
    case varCurrency: return Currency::FromRaw(v.RawInt()).ToExtended();
    default:
      if (IsIntegerType(v.VarType())) return static_cast<long double>(v.RawInt());
      CastError(v.VarType(), varDouble);
  }
}

bool IsText(const Variant& v) { return v.VarType() == varString || v.VarType() == varOleStr; }

// Converts an integer to one of the integer types, checking its range.
template <class T>
Variant RangedInt(Int64 value, TVarType from, TVarType to) {
  // The test runs in 64 bits before the narrowing cast: 300 for varByte raises instead of becoming
  // 44.
  if (value < static_cast<Int64>(std::numeric_limits<T>::min()) ||
      value > static_cast<Int64>(std::numeric_limits<T>::max()))
    OverflowError(from, to);
  return Variant(static_cast<T>(value));
}

// The source type serves only the error message. The default case is varInt64, which needs no
// range check.
Variant IntegerAs(Int64 value, TVarType from, TVarType to) {
  switch (to) {
    case varSmallint: return RangedInt<short>(value, from, to);
    case varInteger: return RangedInt<int>(value, from, to);
    case varShortInt: return RangedInt<signed char>(value, from, to);
    case varByte: return RangedInt<unsigned char>(value, from, to);
    case varWord: return RangedInt<unsigned short>(value, from, to);
    case varLongWord: return RangedInt<unsigned int>(value, from, to);
    default: return Variant(static_cast<long long>(value));
  }
}

Int64 RoundedInt(long double f, TVarType from, TVarType to) {
  // The negated comparison makes NaN raise too. The check must precede the cast, which is
  // undefined for values outside Int64.
  if (!(std::fabs(f) < 9.2233720368547758e18L)) OverflowError(from, to);
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  return static_cast<Int64>(std::nearbyint(f));
}

// Integer value of a text: integer syntax, else a float rounded, else a boolean.
Int64 TextToInt(const Variant& v, TVarType to) {
  const AnsiString s = VarToStr(v);
  Int64 i;
  // Integer syntax comes first to keep long integers exact; as floats they could lose low digits
  // where long double is no wider than double.
  if (TryStrToInt64(s, i)) return i;
  Extended f;
  if (TryStrToFloat(s, f)) return RoundedInt(f, v.VarType(), to);
  bool b;
  if (TryStrToBool(s, b)) return b ? -1 : 0;
  CastError(v.VarType(), to);
}

long double TextToFloat(const Variant& v, TVarType to) {
  Extended f;
  if (!TryStrToFloat(VarToStr(v), f)) CastError(v.VarType(), to);
  return f;
}

int Sign3(long double d) { return (d > 0) - (d < 0); }

}  // namespace

// ---- lifetime ----

Variant Variant::FromDateTime(TDateTime d) noexcept {
  Variant v(d);
  v.type_ = varDate;
  return v;
}

Variant Variant::FromError(Integer code) noexcept {
  Variant v(code);
  v.type_ = varError;
  return v;
}

Variant Variant::MakeNull() noexcept {
  Variant v;
  v.type_ = varNull;
  return v;
}

// Takes ownership: Destroy deletes the block, so the caller must not.
Variant Variant::AdoptArray(VarArrayData* data) noexcept {
  Variant v;
  v.type_ = varArray | data->elementType;
  v.arr_ = data;
  return v;
}

Variant::Variant(const Variant& o) : type_(varEmpty), i64_(0) { CopyFrom(o); }
Variant::Variant(Variant&& o) noexcept : type_(varEmpty), i64_(0) { MoveFrom(std::move(o)); }

namespace {

// Strings and arrays own storage; every other value is its type code and eight bytes.
bool OwnsStorage(TVarType type) { return type == varString || type == varOleStr || (type & varArray); }

}  // namespace

Variant& Variant::operator=(const Variant& o) {
  if (!OwnsStorage(type_) && !OwnsStorage(o.type_)) {  // nothing to free or copy, nothing that can fail
    i64_ = o.i64_;
    type_ = o.type_;
    return *this;
  }
  if (this != &o) {
    // The copy is made before the old value goes. If copying fails, this variant keeps its value,
    // and an array put into one of its own elements is still copied whole.
    Variant copy(o);
    Destroy();
    MoveFrom(std::move(copy));
  }
  return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
  // Without this test, moving a variant onto itself would destroy the value before taking it over.
  if (this != &o) {
    Destroy();
    MoveFrom(std::move(o));
  }
  return *this;
}

Variant::~Variant() { Destroy(); }

// The language does not destroy union members, so the tag selects what to end. CopyFrom and
// MoveFrom construct into the storage without freeing it, so they need a variant that is new or
// has been through here.
void Variant::Destroy() noexcept {
  if (type_ == varString) str_.~AnsiString();
  else if (type_ == varOleStr) wstr_.~WideString();
  else if (type_ & varArray) delete arr_;
  type_ = varEmpty;
  i64_ = 0;
}

// Arrays are copied deeply, nested arrays included, so two variants never share one block. The tag
// is set last, once the payload exists.
void Variant::CopyFrom(const Variant& o) {
  if (o.type_ == varString) new (&str_) AnsiString(o.str_);
  else if (o.type_ == varOleStr) new (&wstr_) WideString(o.wstr_);
  else if (o.type_ & varArray) arr_ = new VarArrayData(*o.arr_);
  else i64_ = o.i64_;
  type_ = o.type_;
}

// A string source keeps its tag and a moved-from string, which its own Destroy still ends. An
// array source becomes Empty, because otherwise both variants would delete the same block. Other
// sources stay unchanged.
void Variant::MoveFrom(Variant&& o) noexcept {
  const auto type = o.type_;
  if (type == varString) {
    new (&str_) AnsiString(std::move(o.str_));
  } else if (type == varOleStr) {
    new (&wstr_) WideString(std::move(o.wstr_));
  } else if (type & varArray) {
    arr_ = o.arr_;
    o.type_ = varEmpty;
    o.i64_ = 0;
  } else {
    i64_ = o.i64_;
  }
  type_ = type;
}

// ---- conversions ----

AnsiString Variant::AsString() const {
  switch (type_) {
    case varEmpty: return {};
    case varString: return str_;
    case varOleStr: return WideToAnsi(wstr_);
    case varBoolean: return BoolToStr(b_, true);
    case varSingle: return FloatToStr(f32_);
    case varDouble: return FloatToStr(f64_);
    case varDate: return DateTimeToStr(f64_);
    case varCurrency: return CurrToStr(Currency::FromRaw(i64_));
    case varError: return IntToStr(i64_);
    // Null, arrays and codes such as varDispatch raise here; VarToStr filters out Null before
    // calling.
    default:
      if (IsIntegerType(type_)) return IntToStr(i64_);
      CastError(type_, varString);
  }
}

WideString Variant::AsWideString() const { return type_ == varOleStr ? wstr_ : AnsiToWide(AsString()); }

// Dates and currency count as floats and are rounded: a currency of 2.5 gives 2. Null, error codes
// and arrays raise.
Int64 Variant::AsInt64() const {
  if (IsIntegerType(type_)) return i64_;
  if (IsText(*this)) return TextToInt(*this, varInt64);
  if (type_ == varEmpty || type_ == varBoolean) return static_cast<Int64>(NumericOf(*this));
  if (IsFloatType(type_)) return RoundedInt(NumericOf(*this), type_, varInt64);
  CastError(type_, varInt64);
}

Integer Variant::AsInteger() const {
  // Texts go straight to TextToInt so that a failed reading names Integer, not Int64, as the
  // target. The 32-bit range is checked afterwards: the text 3000000000 reads as an Int64 and then
  // raises in IntegerAs.
  const Int64 v = IsText(*this) ? TextToInt(*this, varInteger) : AsInt64();
  return static_cast<Integer>(IntegerAs(v, type_, varInteger).RawInt());
}

double Variant::AsDouble() const {
  if (IsText(*this)) return static_cast<double>(TextToFloat(*this, varDouble));
  return static_cast<double>(NumericOf(*this));
}

bool Variant::AsBoolean() const {
  if (type_ == varBoolean) return b_;
  if (IsText(*this)) {
    bool b;
    if (!TryStrToBool(VarToStr(*this), b)) CastError(type_, varBoolean);
    return b;
  }
  // Tested before any rounding, so 0.5 is True although it becomes 0 as an integer.
  return NumericOf(*this) != 0;
}

Currency Variant::AsCurrency() const {
  if (type_ == varCurrency) return Currency::FromRaw(i64_);
  if (IsText(*this)) {
    Currency c;
    if (!TryStrToCurr(VarToStr(*this), c)) CastError(type_, varCurrency);
    return c;
  }
  const long double f = NumericOf(*this);
  // The negated test turns NaN away as well, before a Currency is built from it.
  if (!(std::fabs(f) <= 922337203685477.5807L)) OverflowError(type_, varCurrency);
  return Currency(f);
}

TDateTime Variant::AsDateTime() const {
  if (IsText(*this)) {
    const AnsiString s = VarToStr(*this);
    TDateTime d;
    // Date syntax wins over number syntax. A text that reads only as a number is taken as days
    // since 30 December 1899, so 2 means 1 January 1900.
    if (TryStrToDateTime(s, d)) return d;
    Extended f;
    if (TryStrToFloat(s, f)) return static_cast<TDateTime>(f);
    CastError(type_, varDate);
  }
  return static_cast<TDateTime>(NumericOf(*this));
}

Variant VarAsType(const Variant& v, TVarType type) {
  const TVarType from = v.VarType();
  // Equal types pass first, so an array converts to its own array type and Null to varNull. Past
  // this line arrays raise in both directions, and Null converts only to varEmpty.
  if (from == type) return v;
  if ((from & varArray) || (type & varArray)) CastError(from, type);
  if (from == varNull && type != varEmpty) CastError(from, type);
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varString: return Variant(v.AsString());
    case varOleStr: return Variant(v.AsWideString());
    case varBoolean: return Variant(v.AsBoolean());
    case varSingle: {
      const double d = v.AsDouble();
      // Infinity and NaN pass through; only a finite value too large for a float raises.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) OverflowError(from, type);
      return Variant(static_cast<float>(d));
    }
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDateTime(v.AsDateTime());
    case varVariant: return v;
    default:
      if (!IsIntegerType(type)) CastError(from, type);
      // Narrow types take two steps, first an Int64 and then the range check: the double 2.5 gives
      // 2 for varByte, while -1 raises.
      return IntegerAs(IsText(v) ? TextToInt(v, type) : v.AsInt64(), from, type);
  }
}

AnsiString VarToStr(const Variant& v) { return v.IsNull() ? AnsiString() : v.AsString(); }
AnsiString VarToStrDef(const Variant& v, std::string_view def) {
  return v.IsNull() ? AnsiString(def) : v.AsString();
}
WideString VarToWideStr(const Variant& v) { return v.IsNull() ? WideString() : v.AsWideString(); }

AnsiString VarTypeAsText(TVarType type) {
  static const char* const kNames[] = {"Empty",  "Null",     "Smallint", "Integer", "Single",  "Double",
                                       "Currency", "Date",   "OleStr",   "Dispatch", "Error", "Boolean",
                                       "Variant", "Unknown", "Decimal",  "???",     "ShortInt", "Byte",
                                       "Word",   "LongWord", "Int64"};
  const TVarType base = type & varTypeMask;
  AnsiString name = base < std::size(kNames) ? kNames[base] : base == varString ? "String" : "???";
  return (type & varArray) ? "Array " + name : name;
}

bool VarIsStr(const Variant& v) { return IsText(v); }
// Dates are not floats here, although the conversions treat them so through IsFloatType.
bool VarIsFloat(const Variant& v) {
  return v.VarType() == varSingle || v.VarType() == varDouble || v.VarType() == varCurrency;
}
bool VarIsNumeric(const Variant& v) { return IsIntegerType(v.VarType()) || VarIsFloat(v); }
bool VarIsOrdinal(const Variant& v) { return IsIntegerType(v.VarType()) || v.VarType() == varBoolean; }

// ---- comparison ----

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  // Null is settled before the array test, so comparing Null with an array gives an order and does
  // not raise.
  if (a.IsNull() || b.IsNull()) {
    if (a.IsNull() && b.IsNull()) return vrEqual;
    return a.IsNull() ? vrLessThan : vrGreaterThan;
  }
  if (a.IsArray() || b.IsArray()) throw EVariantError("Ungültige Variant-Operation"_a);
  auto relation = [](int c) { return c == 0 ? vrEqual : c < 0 ? vrLessThan : vrGreaterThan; };
  if (IsText(a) && IsText(b)) {
    if (a.VarType() == varString && b.VarType() == varString)
      return relation(AnsiCompareStr(a.RawString(), b.RawString()));
    return relation(AnsiCompareStr(a.AsString(), b.AsString()));
  }
  // Empty acts as the empty text here; on the numeric path below, the text would have to read as a
  // number.
  if ((IsText(a) && b.IsEmpty()) || (a.IsEmpty() && IsText(b))) return relation(AnsiCompareStr(a.AsString(), b.AsString()));
  // Compared as 0 and 1, False is less than True. As numbers True is -1, and the order would be
  // reversed.
  if (a.VarType() == varBoolean && b.VarType() == varBoolean) return relation(int(a.RawBool()) - int(b.RawBool()));
  // Testing both directions avoids a subtraction that could overflow.
  if (IsIntegerType(a.VarType()) && IsIntegerType(b.VarType()))
    return relation((a.RawInt() > b.RawInt()) - (a.RawInt() < b.RawInt()));
  if (a.VarType() == varCurrency && b.VarType() == varCurrency)
    return relation((a.RawInt() > b.RawInt()) - (a.RawInt() < b.RawInt()));
  // The remaining mixes compare as floats: the text 10 is greater than the integer 9. A text that
  // is not a number raises, and so does a varError value.
  const long double x = IsText(a) ? TextToFloat(a, varDouble) : NumericOf(a);
  const long double y = IsText(b) ? TextToFloat(b, varDouble) : NumericOf(b);
  return relation(Sign3(x - y));
}

bool operator==(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
bool operator<(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrLessThan; }

// ---- arrays ----

namespace {

// Drops const so that one check serves readers and writers. Callers that start from a const
// Variant must only read through the result.
VarArrayData& ArrayOf(const Variant& v) {
  if (!v.IsArray()) NotArray();
  return *const_cast<VarArrayData*>(v.RawArray());
}

std::size_t Offset(const VarArrayData& a, std::initializer_list<int> indices) {
  if (indices.size() != a.low.size()) BadIndex();
  std::size_t offset = 0, stride = 1, dim = 0;
  // Each index counts from its low bound, and the stride grows by the counts already passed. With
  // bounds 0..2 and 0..1, the indices (1, 1) give 1 + 1 * 3 = 4.
  for (int index : indices) {
    const long long rel = static_cast<long long>(index) - a.low[dim];
    if (rel < 0 || rel >= a.count[dim]) BadIndex();
    offset += static_cast<std::size_t>(rel) * stride;
    stride *= static_cast<std::size_t>(a.count[dim++]);
  }
  return offset;
}

// The counts must be set before the call, because Size reads them. Added bytes are 0, other added
// elements get DefaultOf, which is evaluated even when nothing is added.
void Resize(VarArrayData& a) {
  const std::size_t n = a.Size();
  if (a.elementType == varByte) a.bytes.resize(n);
  else a.items.resize(n, DefaultOf(a.elementType));
}

}  // namespace

Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType) {
  if (bounds.empty() || bounds.size() % 2 != 0) CreateError();
  if ((elementType & ~varTypeMask) != 0 || elementType == varNull || elementType == varEmpty) CreateError();
  auto* a = new VarArrayData;
  a->elementType = elementType;
  // The block gets its owner before the bounds are checked, so an error raised below frees it
  // through v.
  Variant v = Variant::AdoptArray(a);
  for (std::size_t i = 0; i < bounds.size(); i += 2) {
    // A high bound one below the low bound gives an empty dimension; a lower one raises.
    const long long n = static_cast<long long>(bounds[i + 1]) - bounds[i] + 1;
    if (n < 0 || n > (1LL << 31)) CreateError();
    a->low.push_back(bounds[i]);
    a->count.push_back(static_cast<int>(n));
  }
  Resize(*a);
  return v;
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
  return VarArrayCreate(std::vector<int>(bounds), elementType);
}

Variant VarArrayOf(const std::vector<Variant>& values) {
  // An empty list gives the bounds 0 and -1, an array without elements.
  Variant v = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
  ArrayOf(v).items = values;
  return v;
}

Variant VarArrayOf(std::initializer_list<Variant> values) { return VarArrayOf(std::vector<Variant>(values)); }

int VarArrayDimCount(const Variant& v) { return v.IsArray() ? static_cast<int>(v.RawArray()->low.size()) : 0; }

int VarArrayLowBound(const Variant& v, int dim) {
  const VarArrayData& a = ArrayOf(v);
  if (dim < 1 || dim > static_cast<int>(a.low.size())) BadIndex();
  return a.low[dim - 1];
}

int VarArrayHighBound(const Variant& v, int dim) {
  const VarArrayData& a = ArrayOf(v);
  if (dim < 1 || dim > static_cast<int>(a.low.size())) BadIndex();
  return a.low[dim - 1] + a.count[dim - 1] - 1;
}

TVarType VarArrayElementType(const Variant& v) { return ArrayOf(v).elementType; }

// Returns a copy. To change a nested array, read the element, change it and write it back with
// PutElement.
Variant Variant::GetElement(std::initializer_list<int> indices) const {
  const VarArrayData& a = ArrayOf(*this);
  const std::size_t i = Offset(a, indices);
  return a.elementType == varByte ? Variant(a.bytes[i]) : a.items[i];
}

void Variant::PutElement(std::initializer_list<int> indices, const Variant& value) {
  VarArrayData& a = ArrayOf(*this);
  const std::size_t i = Offset(a, indices);
  // Conversion precedes the store, so a failing one, such as 256 for a byte, leaves the old
  // element. varVariant arrays take values unconverted, Null and arrays included; typed arrays
  // refuse Null.
  if (a.elementType == varByte) a.bytes[i] = static_cast<Byte>(VarAsType(value, varByte).RawInt());
  else if (a.elementType == varVariant) a.items[i] = value;
  else a.items[i] = VarAsType(value, a.elementType);
}

Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices) { return v.GetElement(indices); }
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices) { v.PutElement(indices, value); }

void VarArrayRedim(Variant& v, int highBound) {
  VarArrayData& a = ArrayOf(v);
  // Resizing can move the storage, which would leave a pointer from VarArrayLock dangling.
  if (a.locks > 0) ArrayLocked();
  const long long n = static_cast<long long>(highBound) - a.low.back() + 1;
  if (n < 0 || n > (1LL << 31)) CreateError();
  // The last dimension varies slowest, so changing its count leaves the strides alone and
  // remaining elements keep their offsets. Growing 0..2 by 0..1 to 0..2 by 0..2 appends elements 6
  // to 8.
  a.count.back() = static_cast<int>(n);
  Resize(a);
}

// The pointer holds until the array is resized, assigned over or destroyed.
Byte* Variant::ByteData() {
  return type_ == (varArray | varByte) ? arr_->bytes.data() : nullptr;
}
const Byte* Variant::ByteData() const {
  return type_ == (varArray | varByte) ? arr_->bytes.data() : nullptr;
}

// Locks nest, and each needs its own VarArrayUnlock before VarArrayRedim works again. Except for
// byte arrays the pointer leads to Variant objects, even where the element type is varInteger or
// varDouble.
void* VarArrayLock(Variant& v) {
  VarArrayData& a = ArrayOf(v);
  ++a.locks;
  return a.elementType == varByte ? static_cast<void*>(a.bytes.data()) : static_cast<void*>(a.items.data());
}

void VarArrayUnlock(Variant& v) {
  VarArrayData& a = ArrayOf(v);
  // A surplus unlock is ignored, so the count cannot drop below 0.
  if (a.locks > 0) --a.locks;
}

}  // namespace qz
