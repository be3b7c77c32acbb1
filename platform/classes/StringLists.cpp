/*
 * Keeps lines of text, each with an object pointer, and converts them to and from plain text,
 * delimited text, name and value pairs, streams and form data. TStrings does the conversions
 * through virtual primitives such as Get, Insert and Clear, which TStringList supplies over a
 * vector, adding sorting, duplicate handling and object ownership. Loading runs from LoadFromFile
 * through LoadFromStream to SetTextStr, which refills the list with Add. Bulk changes sit between
 * paired BeginUpdate and EndUpdate calls, so a TStringList reports them as one change.
 */
#include "platform/classes/StringLists.h"

#include "platform/classes/Consts.h"
#include "platform/classes/Filers.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

namespace qz {

namespace {

// Texts end at their first NUL, as the class library reads them.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// Where char is signed, bytes from 0x80 up are negative; the lower bound keeps them from counting
// as blanks.
bool IsBlank(char c) { return c >= 1 && c <= ' '; }

}  // namespace

// TStrings

void TStrings::Error(const AnsiString& message, int data) const {
  throw EStringListError(Format(message, {data}));
}

int TStrings::AddObject(const AnsiString& s, TObject* object) {
  int index = Count();
  InsertObject(index, s, object);
  return index;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// Goes through the virtual AddObject, so a sorted target places each line itself and applies its
// duplicates rule.
void TStrings::AddStrings(TStrings* strings) {
  // Stays outside the try: if an OnChanging handler throws here, the count was not raised and
  // EndUpdate must not run.
  BeginUpdate();
  try {
    for (int i = 0; i < strings->Count(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Reads the object before Delete drops it. Inserting at the same index restores the place, even
// for the last line.
void TStrings::Put(int index, const AnsiString& s) {
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  try {
    AnsiString s = Get(index1);
    TObject* o = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// newIndex counts in the list without the moved line: with A, B, C, Move(0, 2) deletes A and
// inserts it at 2, giving B, C, A.
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  try {
    AnsiString s = Get(curIndex);
    TObject* o = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Get(i);
    // AnsiPos counts from 1 and gives 0 for no match. For "ab=1" p is 3, so the first 2 characters
    // are compared; lines without a separator are skipped.
    int p = AnsiPos(std::string_view(&nameValueSeparator_, 1), s);
    if (p != 0 && CompareStrings(std::string_view(s).substr(0, p - 1), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

bool TStrings::Equals(TStrings* strings) const {
  if (Count() != strings->Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != strings->Get(i)) return false;
  return true;
}

// A source that is not a TStrings, null included, goes to the inherited Assign. Separator and
// quote settings are copied, but not a TStringList's sorting, duplicates or ownership.
void TStrings::Assign(TPersistent* source) {
  auto* strings = dynamic_cast<TStrings*>(source);
  if (!strings) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    nameValueSeparator_ = strings->nameValueSeparator_;
    quoteChar_ = strings->quoteChar_;
    delimiter_ = strings->delimiter_;
    strictDelimiter_ = strings->strictDelimiter_;
    AddStrings(strings);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// SetUpdateState runs while the count is still 0, because TStringList::Changing is silent
// otherwise; EndUpdate lowers the count first for the same reason. Adding three lines through
// AddStrings thus gives one OnChanging and one OnChange.
void TStrings::BeginUpdate() {
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

AnsiString TStrings::ExtractName(std::string_view s) const {
  int p = AnsiPos(std::string_view(&nameValueSeparator_, 1), s);
  return p != 0 ? AnsiString(s.substr(0, p - 1)) : AnsiString();
}

AnsiString TStrings::Names(int index) const { return ExtractName(Get(index)); }

// Skips the name and the separator: for "ab=xy" Copy starts at character 2 + 2 = 4, counted from
// 1. A missing name and an empty value both give an empty result.
AnsiString TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i >= 0 ? Copy(Get(i), static_cast<int>(name.size()) + 2) : AnsiString();
}

// The name is stored as passed: when case is ignored, SetValues("AB", "2") turns "ab=1" into
// "AB=2".
void TStrings::SetValues(std::string_view name, const AnsiString& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    if (i < 0) i = Add(AnsiString());
    Put(i, AnsiString(name) + nameValueSeparator_ + value);
  } else if (i >= 0) {
    Delete(i);
  }
}

AnsiString TStrings::ValueFromIndex(int index) const {
  if (index < 0) return {};
  return Copy(Get(index), static_cast<int>(Names(index).size()) + 2);
}

void TStrings::SetValueFromIndex(int index, const AnsiString& value) {
  if (!value.empty()) {
    if (index < 0) index = Add(AnsiString());
    Put(index, Names(index) + nameValueSeparator_ + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

// The break after the last line keeps a list of one empty line (CR LF) distinct from an empty list
// (no text).
AnsiString TStrings::GetTextStr() const {
  AnsiString text;
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

// CR directly followed by LF is one break, so a, CR LF, LF, b gives "a", "" and "b". A break at
// the very end adds no further line.
void TStrings::SetTextStr(std::string_view text) {
  text = UpToNul(text);
  BeginUpdate();
  try {
    Clear();
    std::size_t p = 0;
    while (p < text.size()) {
      std::size_t start = p;
      while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
      Add(AnsiString(text.substr(start, p - start)));
      if (p < text.size() && text[p] == '\r') ++p;
      if (p < text.size() && text[p] == '\n') ++p;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

AnsiString TStrings::CommaText() const { return DelimitedTextWith(',', '"', false); }

void TStrings::SetCommaText(std::string_view text) { SetDelimitedTextWith(text, ',', '"', false); }

AnsiString TStrings::DelimitedText() const { return DelimitedTextWith(delimiter_, quoteChar_, strictDelimiter_); }

void TStrings::SetDelimitedText(std::string_view text) {
  SetDelimitedTextWith(text, delimiter_, quoteChar_, strictDelimiter_);
}

AnsiString TStrings::DelimitedTextWith(char delimiter, char quote, bool strict) const {
  // A single empty line would otherwise give an empty text, which reads back as an empty list.
  if (Count() == 1 && Get(0).empty()) return AnsiString(2, quote);
  AnsiString result;
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Get(i);
    std::string_view v = UpToNul(s);
    bool needsQuotes = false;
    for (char c : v)
      if ((!strict && IsBlank(c)) || c == quote || c == delimiter) {
        needsQuotes = true;
        break;
      }
    if (i > 0) result += delimiter;
    result += needsQuotes ? AnsiQuotedStr(s, quote) : s;
  }
  return result;
}

// Each round takes one item, quoted or plain, then at most one delimiter. Unless strict, a blank
// also ends a plain item: a b,c gives three lines, but only "a b" and "c" when strict. Two
// delimiters in a row give an empty line between them.
void TStrings::SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict) {
  std::string_view p = UpToNul(text);
  auto skipBlanks = [&] {
    if (!strict)
      while (!p.empty() && IsBlank(p.front())) p.remove_prefix(1);
  };
  BeginUpdate();
  try {
    Clear();
    skipBlanks();
    while (!p.empty()) {
      if (p.front() == quote) {
        Add(AnsiExtractQuotedStr(p, quote));
      } else {
        std::size_t n = 0;
        while (n < p.size() && (strict || static_cast<unsigned char>(p[n]) > ' ') && p[n] != delimiter) ++n;
        Add(AnsiString(p.substr(0, n)));
        p.remove_prefix(n);
      }
      skipBlanks();
      if (!p.empty() && p.front() == delimiter) {
        // A delimiter as the last character announces one more, empty item: "a," gives two lines.
        if (p.size() == 1) Add(AnsiString());
        do {
          p.remove_prefix(1);
        } while (!strict && !p.empty() && IsBlank(p.front()));
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::LoadFromFile(std::string_view fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::LoadFromStream(TStream* stream) {
  BeginUpdate();
  try {
    // Only the rest from the current position is read, and the string is then cut to the bytes
    // that actually arrived.
    Int64 size = stream->Size() - stream->Position();
    AnsiString s(static_cast<std::size_t>(std::max<Int64>(size, 0)), '\0');
    s.resize(static_cast<std::size_t>(std::max<Integer>(stream->Read(s.data(), static_cast<Integer>(s.size())), 0)));
    SetTextStr(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::SaveToFile(std::string_view fileName) const {
  TMemoryStream stream;
  SaveToStream(&stream);
  stream.SaveToFile(fileName);
}

void TStrings::SaveToStream(TStream* stream) const {
  AnsiString s = GetTextStr();
  stream->WriteBuffer(s.data(), static_cast<Integer>(s.size()));
}

int TStrings::CompareStrings(std::string_view s1, std::string_view s2) const { return AnsiCompareText(s1, s2); }

// TStringList

TStringList::~TStringList() {
  // The events go first, so nothing an object's destructor does to the list can reach a handler.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (auto& item : items_) FreeAndNil(item.Object);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) Error(SListIndexError, index);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) Changing();
  else Changed();
}

int TStringList::AddObject(const AnsiString& s, TObject* object) {
  int index = Count();
  // Find sets index to the match or to the insert position. With dupIgnore a match returns the
  // existing line's index, and object is not stored.
  if (sorted_ && Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) Error(SDuplicateString, 0);
  }
  InsertItem(index, s, object);
  return index;
}

void TStringList::Insert(int index, const AnsiString& s) {
  if (sorted_) Error(SSortedListError, 0);
  if (index < 0 || index > Count()) Error(SListIndexError, index);
  InsertItem(index, s, nullptr);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, TStringItem{s, object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  TObject* object = items_[index].Object;
  items_.erase(items_.begin() + index);
  if (ownsObjects_ && object) object->Free();
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  // The lines are moved out before freeing, so destructors find the list empty. The swap also
  // gives up the reserved capacity.
  std::vector<TStringItem> old;
  old.swap(items_);
  if (ownsObjects_)
    for (auto& item : old) FreeAndNil(item.Object);
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

void TStringList::ExchangeItems(int index1, int index2) { std::swap(items_[index1], items_[index2]); }

// Halves the range until l passes h; l is then where s belongs. With dupAccept a match only moves
// h left, which finds the first of equal lines: in a, b, b, c the search for b tests 1, then 0,
// and ends with l = 1. Otherwise l = i ends the loop at the match.
bool TStringList::Find(std::string_view s, int& index) const {
  bool found = false;
  int l = 0;
  int h = Count() - 1;
  while (l <= h) {
    int i = (l + h) >> 1;
    int c = CompareStrings(items_[i].String, s);
    if (c < 0) {
      l = i + 1;
    } else {
      h = i - 1;
      if (c == 0) {
        found = true;
        if (duplicates_ != dupAccept) l = i;
      }
    }
  }
  index = l;
  return found;
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index = -1;
  return Find(s, index) ? index : -1;
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[a].String, list->items_[b].String);
  });
}

// A sorted list is left alone, since another order would break Find. compare receives current
// positions, which change as lines are exchanged; ExchangeItems keeps the swaps free of events.
void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (sorted_ || Count() < 2) return;
  Changing();
  QuickSortIndexes(
      0, Count() - 1, [&](int a, int b) { return compare(this, a, b); },
      [&](int a, int b) { ExchangeItems(a, b); });
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  // Must run before the flag is set, because CustomSort returns at once for a sorted list.
  // Repeated lines stay.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive_ == caseSensitive) return;
  caseSensitive_ = caseSensitive;
  if (sorted_) {
    // The order of the new comparison: sort again (Sort alone skips a sorted list).
    sorted_ = false;
    SetSorted(true);
  }
}

// reserve never shrinks, so a value between Count() and the present capacity changes nothing.
void TStringList::SetCapacity(int newCapacity) {
  if (newCapacity < Count()) Error(SListCapacityError, newCapacity);
  items_.reserve(newCapacity);
}

AnsiString TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[index].String;
}

void TStringList::Put(int index, const AnsiString& s) {
  if (sorted_) Error(SSortedListError, 0);
  CheckIndex(index);
  Changing();
  items_[index].String = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[index].Object;
}

// Allowed in a sorted list, as objects play no part in the order. The former object is not freed.
void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  items_[index].Object = object;
  Changed();
}

int TStringList::CompareStrings(std::string_view s1, std::string_view s2) const {
  return caseSensitive_ ? AnsiCompareStr(s1, s2) : AnsiCompareText(s1, s2);
}

// Count() > 0 tells the filer whether there is data to write. Reading replaces the lines, and a
// sorted list orders them as they arrive.
void TStrings::DefineProperties(TFiler* filer) {
  filer->DefineProperty(
      "Strings",
      [this](TReader* reader) {
        reader->ReadListBegin();
        BeginUpdate();
        try {
          Clear();
          while (!reader->EndOfList()) Add(reader->ReadString());
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
        reader->ReadListEnd();
      },
      [this](TWriter* writer) {
        writer->WriteListBegin();
        for (int i = 0; i < Count(); ++i) writer->WriteString(Strings(i));
        writer->WriteListEnd();
      },
      Count() > 0);
}

}  // namespace qz
