// String lists: TStrings (the abstract list of strings with objects) and TStringList.
#pragma once

#include "platform/classes/Components.h"
#include "platform/classes/Lists.h"

#include <string_view>
#include <vector>

namespace qz {

class TStream;

// A concrete descendant must supply Insert, Delete, Clear, Get and GetCount; the other operations
// have defaults built on these. Overriding Put, Exchange or IndexOf is worthwhile where the
// storage can do it more directly than by deleting and inserting or by a linear search.
class TStrings : public TPersistent {
  QZ_CLASS(TStrings, TPersistent)

 public:
  // Runs through the virtual AddObject, so overriding that one method also changes Add and Append.
  int Add(const AnsiString& s) { return AddObject(s, nullptr); }
  virtual int AddObject(const AnsiString& s, TObject* object);
  void Append(const AnsiString& s) { Add(s); }
  virtual void AddStrings(TStrings* strings);
  virtual void Insert(int index, const AnsiString& s) = 0;
  void InsertObject(int index, const AnsiString& s, TObject* object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  virtual int IndexOf(std::string_view s) const;
  int IndexOfName(std::string_view name) const;
  int IndexOfObject(TObject* object) const;
  bool Equals(TStrings* strings) const;
  void Assign(TPersistent* source) override;
  // Form descriptions hold the lines as "Strings", a list of texts.
  void DefineProperties(TFiler* filer) override;

  // Calls nest, and each needs its EndUpdate, also after an exception; otherwise a TStringList
  // stays silent about later changes.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  int Count() const { return GetCount(); }
  AnsiString Strings(int index) const { return Get(index); }
  void SetStrings(int index, const AnsiString& s) { Put(index, s); }
  // Returns a copy of the line; changing the result leaves the list as it was. Use SetStrings to
  // replace a line.
  AnsiString operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  // name=value lines (separator NameValueSeparator, "=" by default).
  AnsiString Names(int index) const;
  AnsiString Values(std::string_view name) const;
  void SetValues(std::string_view name, const AnsiString& value);  // an empty value deletes the line
  AnsiString ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const AnsiString& value);
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char c) { nameValueSeparator_ = c; }
  AnsiString ExtractName(std::string_view s) const;

  // Lines joined with CR LF (each line followed by one); setting splits at CR LF, LF or CR.
  AnsiString Text() const { return GetTextStr(); }
  void SetText(std::string_view text) { SetTextStr(text); }
  // Delimited texts with Delimiter, QuoteChar and StrictDelimiter; CommaText uses "," and '"'.
  AnsiString CommaText() const;
  void SetCommaText(std::string_view text);
  AnsiString DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char c) { quoteChar_ = c; }
  // When false, blanks separate items on reading and force quotes on writing; when true, they are
  // ordinary characters.
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool strict) { strictDelimiter_ = strict; }

  virtual void LoadFromFile(std::string_view fileName);
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToFile(std::string_view fileName) const;  // through a memory stream's SaveToFile
  virtual void SaveToStream(TStream* stream) const;

  virtual int Capacity() const { return Count(); }
  virtual void SetCapacity(int newCapacity) {}

 protected:
  virtual AnsiString Get(int index) const = 0;
  virtual void Put(int index, const AnsiString& s);
  // By default a list holds no objects: PutObject drops the pointer and GetObject answers nullptr.
  // A descendant overrides both together.
  virtual TObject* GetObject(int index) const { return nullptr; }
  virtual void PutObject(int index, TObject* object) {}
  virtual int GetCount() const = 0;
  virtual AnsiString GetTextStr() const;
  virtual void SetTextStr(std::string_view text);
  // Called with true by the outermost BeginUpdate and with false by the matching EndUpdate, not by
  // nested pairs.
  virtual void SetUpdateState(bool updating) {}
  // Comparison of IndexOf and IndexOfName: the locale's comparison without regard to case.
  virtual int CompareStrings(std::string_view s1, std::string_view s2) const;
  // Callers rely on this not returning: after a failed CheckIndex the next statement would index
  // the vector out of range.
  [[noreturn]] void Error(const AnsiString& message, int data) const;

 private:
  AnsiString DelimitedTextWith(char delimiter, char quote, bool strict) const;
  void SetDelimitedTextWith(std::string_view text, char delimiter, char quote, bool strict);

  int updateCount_ = 0;
  char nameValueSeparator_ = '=';
  char delimiter_ = ',';
  char quoteChar_ = '"';
  bool strictDelimiter_ = false;
};

// Declared ahead for the compare type below. Its functions get indexes rather than texts, so they
// can also compare Objects; the result has the sign convention of CompareStrings, negative when
// the first line comes first.
class TStringList;
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

// While sorted_ is set, Find relies on items_ being ordered by CompareStrings. Insert and Put
// therefore raise an error, and AddObject chooses the position. An override of CompareStrings must
// give a consistent order, since sorting and searching both use it.
class TStringList : public TStrings {
  QZ_CLASS(TStringList, TStrings)

 public:
  TStringList() = default;
  ~TStringList() override;

  int AddObject(const AnsiString& s, TObject* object) override;
  void Insert(int index, const AnsiString& s) override;
  void Delete(int index) override;
  void Clear() override;
  void Exchange(int index1, int index2) override;
  int IndexOf(std::string_view s) const override;
  // Binary search of a sorted list: true when found; index is the place of s (or where it belongs).
  virtual bool Find(std::string_view s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  // AddObject consults this only in a sorted list; an unsorted one accepts repeats. Changing it
  // leaves the existing lines alone.
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool caseSensitive);
  // Objects are freed when their lines are deleted or the list is freed.
  bool OwnsObjects() const { return ownsObjects_; }
  // Assign and AddStrings copy bare pointers, so of two lists that share objects at most one may
  // own them.
  void SetOwnsObjects(bool owns) { ownsObjects_ = owns; }

  int Capacity() const override { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int newCapacity) override;

  TNotifyEvent OnChange;
  // Called before the change, while the old lines are still in place; OnChange follows afterwards.
  TNotifyEvent OnChanging;

 protected:
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* object) override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  void SetUpdateState(bool updating) override;
  int CompareStrings(std::string_view s1, std::string_view s2) const override;
  virtual void Changed();
  virtual void Changing();
  // The common end of AddObject and Insert. It checks neither index nor order, so callers must
  // have done both.
  virtual void InsertItem(int index, const AnsiString& s, TObject* object);

 private:
  struct TStringItem {
    AnsiString String;
    TObject* Object = nullptr;
  };
  void CheckIndex(int index) const;
  // Swaps text and object together, without index checks or events; Exchange and CustomSort add
  // what they need around it.
  void ExchangeItems(int index1, int index2);

  std::vector<TStringItem> items_;
  TDuplicates duplicates_ = dupIgnore;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
};

}  // namespace qz
