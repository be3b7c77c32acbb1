/*
 * Compiles a mask text into a list of positions and lays edit texts over that list to accept,
 * convert or refuse them. CompileEditMask reads the text once through a cursor and hands each
 * construct to a helper that adds positions or changes the case mode. ApplyEditMask does the
 * matching: insertion and deletion try their changes on a copy of the text until it accepts one.
 * The literal helpers then work from the position it reports as reached.
 */
#include "edits/EditMask.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <string_view>

namespace qz {

namespace {

using TChars = std::bitset<256>;

// A plain char may be signed, so without the cast bytes from 0x80 up would turn negative and miss
// their place in the 256-bit set.
Byte ByteOf(char c) { return static_cast<Byte>(c); }

TChars Digits() {
  TChars s;
  for (char c = '0'; c <= '9'; ++c) s.set(ByteOf(c));
  return s;
}

TChars Letters() {
  TChars s;
  for (char c = 'A'; c <= 'Z'; ++c) s.set(ByteOf(c)).set(ByteOf(static_cast<char>(c + 32)));
  s.set(0xA8).set(0xB8);
  for (int b = 0xC0; b <= 0xFF; ++b) s.set(b);
  return s;
}

// Walks a mask text; every read past the end gives 0.
class TMaskCursor {
 public:
  explicit TMaskCursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  char Next() { return AtEnd() ? '\0' : text_[pos_++]; }
  // The characters up to `closer` (consumed), "#" taking the next one literally when `escapes`.
  // False when the text ends first.
  bool ReadUntil(char closer, bool escapes, std::string& out) {
    while (!AtEnd()) {
      char c = Next();
      if (c == closer) return true;
      if (escapes && c == '#') c = Next();
      out += c;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// A full mask quietly takes no more positions, and a count of 0 adds none.
void Add(TEditMask& mask, const TEditMaskItem& item, int times = 1) {
  times = std::min(times, TEditMask::kMaxCount - mask.Count());
  if (times > 0) mask.Items.insert(mask.Items.end(), times, item);
}

TEditMaskItem Literal(char c) {
  TEditMaskItem item;
  item.Kind = emkLiteral;
  item.Info = ByteOf(c);
  return item;
}

// The letter decides the need: "0" and capitals must be filled, "9" and small letters may stay
// empty. For example "L[-]{3}" adds three required positions that take a letter or a hyphen. A
// count that is unclosed or holds a non-digit adds nothing.
void CompileClass(TMaskCursor& cur, char letter, Byte caseFlags, TEditMask& mask) {
  TEditMaskItem item;
  const char kind = static_cast<char>(letter | 0x20);
  if (kind == '0' || kind == '9') item.Chars = Digits();
  if (kind == 'l') item.Chars = Letters();
  if (kind == 'a') item.Chars = Letters() | Digits();
  const bool required = letter == '0' || (letter >= 'A' && letter <= 'Z');
  item.Info = static_cast<Byte>(caseFlags | (required ? emfRequired : 0));
  if (cur.Peek() == '[' || cur.Peek() == '(') {
    const bool except = cur.Next() == '(';
    std::string listed;
    cur.ReadUntil(except ? ')' : ']', true, listed);
    for (char c : listed) item.Chars.set(ByteOf(c));
    // Only c refuses the characters listed in "("; for the other letters they widen the class.
    item.Exclude = kind == 'c' && except;
  }
  if (cur.Peek() != '{') return Add(mask, item);
  cur.Next();
  std::string digits;
  if (!cur.ReadUntil('}', false, digits)) return;
  // A count past the mask's limit is capped to it.
  int times = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return;
    times = std::min(times * 10 + (d - '0'), TEditMask::kMaxCount);
  }
  Add(mask, item, times);
}

// "!(./)-" adds a literal hyphen that also accepts a dot or a slash, which Converted then replaces
// by the hyphen. "![ab]" adds one literal per character.
void CompileLiteral(TMaskCursor& cur, TEditMask& mask) {
  if (cur.Peek() == '(') {
    cur.Next();
    std::string set;
    if (!cur.ReadUntil(')', false, set) || cur.AtEnd()) return;
    TEditMaskItem item = Literal(cur.Next());
    item.Exclude = true;
    for (char c : set) item.Chars.set(ByteOf(c));
    return Add(mask, item);
  }
  if (cur.Peek() == '[') {
    cur.Next();
    std::string run;
    cur.ReadUntil(']', true, run);
    for (char c : run) Add(mask, Literal(c));
    return;
  }
  if (cur.Peek() == '#') cur.Next();
  if (!cur.AtEnd()) Add(mask, Literal(cur.Next()));
}

// "<" ... ">": u switches lowering, l raising; after "/" the letters switch their mode off.
void CompileCaseTag(TMaskCursor& cur, Byte& caseFlags) {
  bool off = false;
  while (!cur.AtEnd()) {
    const char c = cur.Next();
    if (c == '>') return;
    if (c == '/') off = true;
    const Byte flag = c == 'u' ? emfLower : c == 'l' ? emfUpper : 0;
    caseFlags = static_cast<Byte>(off ? caseFlags & ~flag : caseFlags | flag);
  }
}

bool Fits(const TEditMaskItem& item, char c) {
  const bool listed = item.Chars.test(ByteOf(c));
  if (item.Kind == emkLiteral) return ByteOf(c) == item.Info || (item.Exclude && listed);
  // A class without listed characters takes every character, which is how a bare c works.
  return item.Exclude ? !listed : item.Chars.none() || listed;
}

char Converted(const TEditMaskItem& item, char c) {
  if (item.Kind == emkLiteral) return static_cast<char>(item.Info);
  if (item.Info & emfUpper) c = AnsiUpperChar(c);
  if (item.Info & emfLower) c = AnsiLowerChar(c);
  return c;
}

bool RequiredAt(const TEditMask& mask, int s) { return s < mask.Count() && mask.Items[s].IsRequiredClass(); }

}  // namespace

void ClearEditMask(TEditMask& mask) { std::vector<TEditMaskItem>().swap(mask.Items); }

void CompileEditMask(const AnsiString& maskText, TEditMask& mask) {
  ClearEditMask(mask);
  TMaskCursor cur(maskText);
  // The case modes carry over from tag to tag and are stamped on each class compiled while they
  // hold.
  Byte caseFlags = 0;
  while (!cur.AtEnd()) {
    const char c = cur.Next();
    if (std::string_view("09LlAaCc").find(c) != std::string_view::npos)
      CompileClass(cur, c, caseFlags, mask);
    else if (c == '!')
      CompileLiteral(cur, mask);
    else if (c == '<')
      CompileCaseTag(cur, caseFlags);
  }
}

// Positions that may stay empty, literals included, are passed over without adding anything, so an
// accepted text keeps its length. With "9900", "12" and complete, starts 0 and 1 leave a required
// position open; start 2 fills both, so 2 is returned with reached at 4. A refused text is left as
// it was.
int ApplyEditMask(AnsiString& text, const TEditMask& mask, bool complete, int& reached) {
  const int count = mask.Count();
  for (int s = 0; s <= count;) {
    const int start = s;
    int i = s;
    std::size_t t = 0;
    AnsiString result;
    bool retry = false;
    while (t < text.size() && i < count) {
      const TEditMaskItem& item = mask.Items[i];
      if (Fits(item, text[t])) {
        result += Converted(item, text[t++]);
        ++i;
      } else if (!item.IsRequiredClass()) {
        ++i;
        if (s == 0) s = 1;
      } else {
        if (RequiredAt(mask, s)) break;
        retry = true;
        break;
      }
    }
    reached = i;
    if (retry) {
      ++s;
      continue;
    }
    // Characters left over mean that the mask ran out or a required position refused one.
    if (t < text.size()) return -1;
    const bool needsMore = complete && i < count &&
                           std::any_of(mask.Items.begin() + i, mask.Items.end(),
                                       [](const TEditMaskItem& item) { return item.IsRequiredClass(); });
    if (!needsMore) {
      text = result;
      return start;
    }
    if (RequiredAt(mask, s)) return -1;
    ++s;
  }
  return -1;
}

// Takes the longest leading part of the insertion that fits. With "00!.00" and "2x5" put after
// "1", "12x5" and "12x" fail and "12" fits; the dot is then appended, giving "12." with the caret
// at 3.
bool MaskInsertText(AnsiString& text, const AnsiString& inserted, const TEditMask& mask, int& selStart, int& selEnd) {
  const int size = static_cast<int>(text.size());
  selStart = std::clamp(selStart, 0, size);
  selEnd = std::clamp(selEnd, selStart, size);
  text.erase(selStart, selEnd - selStart);
  selEnd = selStart;
  for (std::size_t n = inserted.size(); n > 0; --n) {
    AnsiString candidate = text;
    candidate.insert(selStart, inserted, 0, n);
    int reached = 0;
    if (ApplyEditMask(candidate, mask, false, reached) < 0) continue;
    text = candidate;
    selStart += static_cast<int>(n);
    selEnd = selStart;
    MaskAppendLiterals(text, mask, reached, selStart, selEnd);
    return true;
  }
  return false;
}

// A removal can shift later characters onto positions that refuse them, so more must go. With
// "00!.00", deleting the first character of "12.34" leaves "2.34"; that and ".34" fail, so "34"
// stays and 2 is returned.
int MaskDeleteRange(AnsiString& text, const TEditMask& mask, int selStart, int selEnd) {
  AnsiString rest = text;
  const int size = static_cast<int>(rest.size());
  selStart = std::clamp(selStart, 0, size);
  selEnd = std::clamp(selEnd, selStart, size);
  rest.erase(selStart, std::max(selEnd - selStart, 1));
  int reached = 0;
  // The match runs before the emptiness test, so reached belongs to the text that is kept.
  while (ApplyEditMask(rest, mask, false, reached) < 0 && !rest.empty()) {
    if (static_cast<int>(rest.size()) > selStart + 1)
      rest.erase(selStart, 1);
    else
      rest.pop_back();
  }
  text = rest;
  return reached;
}

void MaskAppendLiterals(AnsiString& text, const TEditMask& mask, int index, int& posA, int& posB) {
  for (int i = std::max(index, 0); i < mask.Count() && mask.Items[i].Kind == emkLiteral; ++i) {
    text += static_cast<char>(mask.Items[i].Info);
    ++posA;
    ++posB;
  }
}

void MaskTrimLiterals(AnsiString& text, const TEditMask& mask, int reached) {
  if (reached < 0 || reached >= mask.Count() || mask.Items[reached].Kind != emkLiteral) return;
  int k = reached - 1;
  while (k >= 0 && mask.Items[k].Kind == emkLiteral) --k;
  // With only literals before reached there is no class position to step back to, so the text
  // stays.
  if (k < 0) return;
  text.erase(text.size() - std::min<std::size_t>(text.size(), reached - k + 1));
}

}  // namespace qz
