// Declarations and start-up tables of the autocorrect facility: user dictionary files, the rule table
// with the keyboard-neighbour rules of the current layout, umlaut and case tables, the formatting tokens
// of replacement texts, entries, styles, cache items, kind names and special keys. No engine reads them.
#pragma once

#include "platform/classes/Lists.h"
#include "platform/controls/Graphics.h"

#include <array>
#include <memory>
#include <vector>

namespace qz {

struct TUserFile {
  AnsiString FileName;
  AnsiString Help;
  Integer Value;
};
extern const std::array<TUserFile, 2> UserFiles;

struct TReplaceTableItem {
  AnsiString Pattern;
  AnsiString Replacement;
  Integer Mode;
  Byte Reserved;
  AnsiString Context;
  Byte Flag;
};
// The 23 built-in rules, then the keyboard-neighbour rules (filled at start-up).
const std::vector<TReplaceTableItem>& ReplaceTable();

extern const std::array<AnsiString, 4> Umlauts;
extern const std::array<AnsiString, 4> UmlautTransliterations;
// 256 upper-case and lower-case forms of the bytes (filled at start-up).
const std::array<AnsiString, 256>& UpperCaseTable();
const std::array<AnsiString, 256>& LowerCaseTable();

// The unshifted rows 1 to 4 of the keyboard joined (48 positions, blanks where no key is).
AnsiString KeyboardLayoutString();
// b is in the neighbour set of a's first position in the layout string.
bool AreKeyboardNeighbours(char a, char b);

class TAutoCorrectStyle : public TObject {
  QZ_CLASS(TAutoCorrectStyle, TObject)

 public:
  explicit TAutoCorrectStyle(const AnsiString& name) { SetName(name); }
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  Integer Size() const { return size_; }
  void SetSize(Integer value);
  TColor BackColor() const { return backColor_; }
  void SetBackColor(TColor value);
  bool Bold() const { return bold_; }
  void SetBold(bool value);
  // True until a property (other than the name) changes.
  bool Default() const { return default_; }

 private:
  template <class V>
  void Change(V& field, const V& value);
  AnsiString name_;
  TColor color_ = clNone;
  Integer size_ = 0;
  bool default_ = true;
  TColor backColor_ = clNone;
  bool bold_ = false;
};

class TAutoCorrectEntry : public TObject {
  QZ_CLASS(TAutoCorrectEntry, TObject)

 public:
  TAutoCorrectEntry(AnsiString word, AnsiString replacement) : Word(std::move(word)), Replacement(std::move(replacement)) {}
  // Made on first request, named by the replacement (or the word when that is empty).
  TAutoCorrectStyle* GetStyle();

  AnsiString Word;
  AnsiString Replacement;

 private:
  TOwned<TAutoCorrectStyle> style_;
};

class TEntryCacheItem : public TObject {
  QZ_CLASS(TEntryCacheItem, TObject)

 public:
  TEntryCacheItem(bool ownsEntry, Byte kind, TAutoCorrectEntry* entry);
  ~TEntryCacheItem() override;
  TAutoCorrectEntry* Entry() const { return entry_; }
  Byte Kind() const { return kind_; }
  bool WordHasUpperCase() const { return wordUpper_; }
  bool WordOrStyleHasUpperCase() const { return wordOrStyleUpper_; }

 private:
  bool ownsEntry_;
  bool wordUpper_;
  bool wordOrStyleUpper_;
  TAutoCorrectEntry* entry_;
  Byte kind_;
};

struct TStyleToken;
// Given the token, the entry and the input text: the output text.
using TStyleTokenProc = AnsiString (*)(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input);
struct TStyleToken {
  AnsiString Open;
  AnsiString Close;
  TStyleTokenProc Proc;
};
extern const std::array<TStyleToken, 10> StyleTokens;
AnsiString TokenBold(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input);
AnsiString TokenValue(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input);
AnsiString TokenSize(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input);
AnsiString TokenColor(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input);
AnsiString TokenBackColor(const TStyleToken& token, TAutoCorrectEntry& entry, const AnsiString& input);

extern const std::array<AnsiString, 7> EntryKindNames;
extern const std::array<AnsiString, 2> EntryListHeadings;
extern const std::array<AnsiString, 2> EntrySuffixes;
struct TSpecialKey {
  Integer VirtualKey;
  AnsiString Name;
};
extern const std::array<TSpecialKey, 8> SpecialKeys;

// -1 when either is empty, else the 1-based position of pattern in text without regard to case, or 0.
Integer PosText(const AnsiString& text, const AnsiString& pattern);
bool HasUpperCase(const AnsiString& text);

// The default cache item and the general list, alive between start-up and shutdown.
TEntryCacheItem* DefaultCacheItem();
TList* AutoCorrectList();
// Builds the tables; shutdown releases them.
void InitAutoCorrect();
void DoneAutoCorrect();

}  // namespace qz
