/*
 * Ranks stored field values and whole records for sorting, searching and range tests. A record
 * comparison walks a field list: ValueOf finds the bytes of a field, CompareField ranks NULLs or
 * hands over to the owner's event, CompareValues picks the rule for the type, and StopAt decides
 * whether the next field is looked at. Narrow text goes through the byte comparison or the locale
 * comparison, depending on mtifoIgnoreLocale. TmtSearchKey follows the same path with the key side
 * prepared once.
 */
#include "data/memtable/UmtCompare.h"

#include "data/memtable/UmtMemTable.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <array>
#include <cstring>

namespace qz {

namespace {

// Starts from the identity and overwrites the lower-case codes, so a byte without an entry folds
// to itself: 'a' (97) becomes 65, 0xE0 becomes 0xC0, 0xB8 becomes 0xA8. No code but 0 may map to
// 0, since CompareBytes relies on that to find the end of both texts together.
constexpr std::array<Byte, 256> MakeFoldTable() {
  std::array<Byte, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = static_cast<Byte>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<Byte>(c - 32);
  for (int c = 0xE0; c <= 0xFF; ++c) t[c] = static_cast<Byte>(c - 32);
  constexpr std::pair<int, int> pairs[] = {{0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
                                           {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5},
                                           {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}};
  for (auto [from, to] : pairs) t[from] = static_cast<Byte>(to);
  return t;
}

constexpr std::array<Byte, 256> kFold = MakeFoldTable();

int Sign(int v) { return (v > 0) - (v < 0); }

template <class Fold>
int CompareBytes(const char* a, const char* b, Fold fold) {
  // Nil and empty texts are settled first, so the loop below can read from both pointers.
  if (!a || !*a) return (b && *b) ? -1 : 0;
  if (!b || !*b) return 1;
  auto pa = reinterpret_cast<const Byte*>(a);
  auto pb = reinterpret_cast<const Byte*>(b);
  for (;; ++pa, ++pb) {
    if (*pa != *pb) {
      Byte fa = fold(*pa), fb = fold(*pb);
      // The terminator takes part like any byte, which ranks a prefix first: "ab" against "abc"
      // gives 0 - 99 = -99.
      if (fa != fb) return fa - fb;
    }
    // Bytes that got past the fold test are either both the terminator or both not, so testing one
    // side is enough.
    if (!*pa) return 0;
  }
}

// Locale ids the platform knows: the user's and the system's default, the invariant locale and the
// languages with the default sort order.
bool KnownLocale(Integer locale) {
  // Listed by value because the bit test below would refuse them: 0x400 and 0x800 have language 0,
  // and 0x7F has sublanguage 0.
  if (locale == 0x400 || locale == 0x800 || locale == 0x7F) return true;
  Integer language = locale & 0x3FF;
  // Low 10 bits are the language, the next 6 the sublanguage, the rest the sort order. 0x409
  // splits into language 9 and sublanguage 1 and passes; a bare 9 has sublanguage 0 and fails.
  return (locale >> 16) == 0 && language > 0 && language < 0x80 && ((locale >> 10) & 63) > 0;
}

// Values in records are not aligned: the text is copied out.
std::u16string WideOf(const Byte* value) {
  Integer bytes;
  std::memcpy(&bytes, value, 4);
  // The stored count is in bytes: 6 gives three code units, an odd 5 gives two, and a negative
  // count gives an empty text.
  std::u16string text(static_cast<std::size_t>(std::max(bytes, 0) / 2), u'\0');
  std::memcpy(text.data(), value + 4, text.size() * 2);
  return text;
}

template <class T>
T Read(const Byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
int Three(T a, T b) {
  return (a > b) - (a < b);
}

}  // namespace

Byte mtFoldByte(Byte c) { return kFold[c]; }

// Gives a raw byte difference, not just -1, 0 or 1; CompareValues passes it through Sign.
int CompareTextBytes(const char* a, const char* b) {
  return CompareBytes(a, b, [](Byte c) { return c; });
}

int CompareTextFolded(const char* a, const char* b) {
  return CompareBytes(a, b, [](Byte c) { return kFold[c]; });
}

// The id is checked but not handed on to the comparison, so the ids that pass share one order.
int mtLocaleCompare(Integer locale, std::string_view a, std::string_view b, bool ignoreCase) {
  if (!KnownLocale(locale)) throw EMemTableInvalidLocale(kmtInvalidLocale);
  return Sign(ignoreCase ? AnsiCompareText(a, b) : AnsiCompareStr(a, b));
}

int mtLocaleCompareWide(Integer locale, std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  if (!KnownLocale(locale)) throw EMemTableInvalidLocale(kmtInvalidLocale);
  if (int r = mtLocaleCompare(locale, WideToAnsi(a), WideToAnsi(b), ignoreCase)) return r;
  // Texts that differ only outside the 8-bit code page keep a stable order.
  return ignoreCase ? 0 : Three(a.compare(b), 0);
}

namespace {

int CompareStrings(std::string_view va, const char* b, bool& fullMatch, TmtifoOptions options, Integer locale) {
  std::string_view vb(b);
  // A partial key compares with the same number of leading characters of b. Key "ab" against "abc"
  // gives result 0 with fullMatch false; key "abc" against "ab" leaves b whole and comes out
  // greater.
  if (options & mtifoPartial) {
    fullMatch = va.size() == vb.size();
    if (!fullMatch) vb = vb.substr(0, std::min(va.size(), vb.size()));
  }
  if (options & mtifoIgnoreLocale) {
    // Both are cut copies only when partial; compare the views byte by byte.
    std::string ca(va), cb(vb);
    // A cut view has no terminator of its own; the copies supply the NUL that CompareBytes stops
    // at.
    return Sign(options & mtifoCaseInsensitive ? CompareTextFolded(ca.c_str(), cb.c_str())
                                               : CompareTextBytes(ca.c_str(), cb.c_str()));
  }
  return mtLocaleCompare(locale, va, vb, options & mtifoCaseInsensitive);
}

int CompareWide(const Byte* v1, const Byte* v2, bool& fullMatch, TmtifoOptions options, Integer locale) {
  std::u16string ta = WideOf(v1), tb = WideOf(v2);
  std::u16string_view a = ta, b = tb;
  if (options & mtifoPartial) {
    fullMatch = a.size() == b.size();
    if (!fullMatch) b = b.substr(0, std::min(a.size(), b.size()));
  }
  // With mtifoIgnoreLocale the accepted id 0x400 stands in, so the table's own locale id cannot
  // raise an error here. The comparison itself is still the locale one.
  return mtLocaleCompareWide(options & mtifoIgnoreLocale ? 0x400 : locale, a, b, options & mtifoCaseInsensitive);
}

}  // namespace

namespace {

// CompareFieldValue with the text length of value 1 given (npos: not known).
int CompareValues(const Byte* value1, std::size_t length1, const Byte* value2, TFieldType type, bool& fullMatch,
                  TmtifoOptions options, Integer locale) {
  // Starts as false for a partial key. The text cases replace it by comparing lengths, the numeric
  // ones set it back to true because a number matches whole or not at all. A type without a case
  // gives 0.
  fullMatch = !(options & mtifoPartial);
  int result = 0;
  switch (type) {
    case ftString:
    case ftFixedChar: {
      auto a = reinterpret_cast<const char*>(value1);
      auto b = reinterpret_cast<const char*>(value2);
      // Fast path for the common case: no partial key, plain bytes.
      if ((options & (mtifoPartial | mtifoIgnoreLocale)) == mtifoIgnoreLocale)
        result = Sign(options & mtifoCaseInsensitive ? CompareTextFolded(a, b) : CompareTextBytes(a, b));
      else
        result = CompareStrings(length1 == std::string_view::npos ? std::string_view(a) : std::string_view(a, length1),
                                b, fullMatch, options, locale);
      break;
    }
    case ftWideString: result = CompareWide(value1, value2, fullMatch, options, locale); break;
    case ftSmallint: result = Three(Read<std::int16_t>(value1), Read<std::int16_t>(value2)); fullMatch = true; break;
    case ftWord: result = Three(Read<Word>(value1), Read<Word>(value2)); fullMatch = true; break;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: result = Three(Read<Integer>(value1), Read<Integer>(value2)); fullMatch = true; break;
    case ftLargeint: result = Three(Read<Int64>(value1), Read<Int64>(value2)); fullMatch = true; break;
    case ftFloat:
    case ftCurrency:
    case ftDateTime: result = Three(Read<double>(value1), Read<double>(value2)); fullMatch = true; break;
    // Nonzero values count as the same true, so 1 and -1 are equal.
    case ftBoolean: result = Three(Read<std::int16_t>(value1) != 0, Read<std::int16_t>(value2) != 0); fullMatch = true; break;
    default: break;
  }
  return options & mtifoDescending ? -result : result;
}


bool StopAt(int mode, int result, bool fullMatch) {
  switch (mode) {
    // Index order goes on to the next field only after a complete match; a partial text match ends
    // the walk with result 0, leaving the later fields out.
    case mtcmIndex: return result != 0 || !fullMatch;
    case mtcmBelow: return result < 0;
    case mtcmAbove: return result > 0;
    case mtcmAtOrBelow: return result <= 0;
    case mtcmAtOrAbove: return result >= 0;
    default: return false;
  }
}

// The value bytes of one field of a record (nil when NULL); a value decompressed by the owner's event is
// held in plain.
const Byte* ValueOf(const TmtCommon& store, const TmtRecord* record, const TmtFieldListEntry& entry,
                    std::vector<Byte>& plain) {
  // A slot starts with its null flag. Short values follow it directly; long ones are fetched
  // through the store. The returned pointer may point into plain, so plain has to live as long as
  // the pointer is used.
  const Byte* slot = record->Data() + entry.Offset;
  if (slot[0] == mtNull) return nullptr;
  if (!(entry.StoreFlags & mtffLong)) return slot + 1;
  const Byte* value = store.LongValue(record, entry.FieldNo, true);
  if (!value) return nullptr;
  if ((entry.StoreFlags & mtffCompressed) && store.DecompressValue(entry.Field, value, plain)) return plain.data();
  return mtLongValueData(value);
}

// One field of two records in the order of the options; nil values are NULL.
int CompareField(const TmtCommon& store, const TmtFieldListEntry& entry, TmtifoOptions options, const Byte* v1,
                 std::size_t length1, const Byte* v2, bool& fullMatch) {
  fullMatch = true;
  if (v1 && v2) {
    if (const auto& onCompare = store.Owner()->OnCompareFields) {
      int result = 0;
      fullMatch = !(options & mtifoPartial);
      // The handler receives the options and its result is returned as it is, so descending order
      // is up to the handler; nothing is negated afterwards.
      onCompare(store.Owner(), entry.Field, v1, v2, entry.Type, options, fullMatch, result);
      return result;
    }
    return CompareValues(v1, length1, v2, entry.Type, fullMatch, options, store.LocaleID());
  }
  bool descending = options & mtifoDescending;
  // NULL ranks below a value and two NULLs are equal. Descending order turns this round, which
  // puts NULLs last.
  return v1 ? (descending ? -1 : 1) : (v2 ? (descending ? 1 : -1) : 0);
}

}  // namespace

int CompareFieldValue(const Byte* value1, const Byte* value2, TFieldType type, bool& fullMatch,
                      TmtifoOptions options, Integer locale) {
  return CompareValues(value1, std::string_view::npos, value2, type, fullMatch, options, locale);
}

int CompareRecords(const TmtCommon& store, const TmtFieldList& fields, int count, int mode, bool partial,
                   bool skipNullKeys, const TmtRecord* record1, const TmtRecord* record2) {
  int n = fields.Count();
  // A count of 0, or one beyond the list, means the whole list.
  if (count > 0 && count < n) n = count;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    const TmtFieldListEntry& entry = fields[i];
    TmtifoOptions options = entry.Options;
    // The range modes test against the natural order of the values, so the direction of the index
    // must not turn their signs.
    if (mode != mtcmIndex) options &= static_cast<TmtifoOptions>(~mtifoDescending);
    if (partial) options |= mtifoPartial;
    std::vector<Byte> plain1, plain2;
    const Byte* v1 = ValueOf(store, record1, entry, plain1);
    // A NULL in record1 leaves the field out as if it matched; a NULL in record2 is still
    // compared.
    if (!v1 && (skipNullKeys || (options & mtifoIgnoreNull))) continue;
    bool fullMatch;
    result = CompareField(store, entry, options, v1, std::string_view::npos, ValueOf(store, record2, entry, plain2),
                          fullMatch);
    if (StopAt(mode, result, fullMatch)) return result;
  }
  return result;
}

TmtSearchKey::TmtSearchKey(const TmtCommon& store, const TmtFieldList& fields, const TmtRecord* key)
    : store_(store), fields_(fields) {
  // Keeps references to store and fields and pointers into the key record, so these must outlive
  // the search key and the key record must stay unchanged meanwhile.
  values_.reserve(static_cast<std::size_t>(fields.Count()));
  plain_.resize(static_cast<std::size_t>(fields.Count()));
  for (int i = 0; i < fields.Count(); ++i) {
    const Byte* value = ValueOf(store, key, fields[i], plain_[static_cast<std::size_t>(i)]);
    bool text = value && (fields[i].Type == ftString || fields[i].Type == ftFixedChar);
    values_.push_back({value, text ? std::strlen(reinterpret_cast<const char*>(value)) : std::string_view::npos});
  }
}

int TmtSearchKey::Compare(const TmtRecord* row, bool partial) const {
  int result = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    const TmtFieldListEntry& entry = fields_[i];
    TmtifoOptions options = entry.Options;
    if (partial) options |= mtifoPartial;
    const TKeyValue& key = values_[static_cast<std::size_t>(i)];
    if (!key.Data && (options & mtifoIgnoreNull)) continue;
    bool fullMatch;
    std::vector<Byte> plain;
    const Byte* value = ValueOf(store_, row, entry, plain);
    // A Length other than npos also implies that the key is a text and not NULL, so key.Data needs
    // no test of its own.
    if (key.Length != std::string_view::npos && value && !(options & (mtifoPartial | mtifoIgnoreLocale)) &&
        !store_.Owner()->OnCompareFields) {
      // CompareField of two texts in the locale order, without its layers: the common start of the texts is
      // passed over here (the locale comparison passes over it too, it gives equal keys on every level),
      // so only the row's rest is measured.
      const Integer locale = store_.LocaleID();
      // Checked before the texts are read, so an unknown locale raises an error for equal texts
      // too, as mtLocaleCompare does.
      if (!KnownLocale(locale)) throw EMemTableInvalidLocale(kmtInvalidLocale);
      auto a = reinterpret_cast<const char*>(key.Data);
      auto b = reinterpret_cast<const char*>(value);
      std::size_t same = 0;
      while (same < key.Length && a[same] == b[same]) ++same;  // a holds no NUL before its end
      if (same == key.Length && b[same] == '\0') {
        result = 0;
      } else {
        // For key "Smith" and row "Smyth", same is 2 and the rests "ith" and "yth" are compared.
        const std::string_view restA(a + same, key.Length - same), restB(b + same);
        result = Sign(options & mtifoCaseInsensitive ? AnsiCompareText(restA, restB) : AnsiCompareStr(restA, restB));
        if (options & mtifoDescending) result = -result;
      }
      fullMatch = true;
    } else {
      result = CompareField(store_, entry, options, key.Data, key.Length, value, fullMatch);
    }
    if (StopAt(mtcmIndex, result, fullMatch)) return result;
  }
  return result;
}

int CompareForIndex(const TmtCommon& store, const TmtFieldList& fields, const TmtRecord* record1,
                    const TmtRecord* record2, bool partial, bool tieBreak) {
  int result = CompareRecords(store, fields, 0, mtcmIndex, partial, false, record1, record2);
  if (result != 0 || !tieBreak) return result;
  // Equal keys: two rows with an index position stay equal, a row without one comes before a row
  // with one, and two without are ordered by slot.
  if (record1->IndexPos >= 0 && record2->IndexPos >= 0) return 0;
  if (record1->IndexPos < 0 && record2->IndexPos >= 0) result = -1;
  else if (record1->IndexPos >= 0) result = 1;
  else result = Three(record1->SlotNo, record2->SlotNo);
  // The tie-break follows the direction of the first field: slots 4 and 9 give -1 ascending and 1
  // descending.
  if (fields.Count() > 0 && (fields[0].Options & mtifoDescending)) result = -result;
  return result;
}

}  // namespace qz
