// The rich edit document: characters in paragraphs, character formats in runs, paragraph formats.
//
// The text is one UTF-16 string in which every paragraph ends with the mark '\r' (counted as one character);
// the last paragraph has no mark in the text (its format and the format of its end are kept aside).
// A line break inside a paragraph is '\v', a tab '\t'. Formats are interned in per-document tables; index 0
// of the character table is the default format, which plain text uses and which follows later changes of
// the default.
#pragma once

#include "platform/gui/WinTypes.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qz {

constexpr char16_t kParaMark = u'\r';
constexpr char16_t kLineBreak = u'\v';

struct CharFormat {
  AnsiString face = "Arial";
  int size = 200;        // twips
  DWORD effects = 0;     // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT, CFE_PROTECTED, CFE_AUTOCOLOR
  COLORREF color = 0;    // used unless CFE_AUTOCOLOR
  Byte charset = 0;      // ANSI_CHARSET
  Byte pitchAndFamily = 0;
  friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

struct ParaFormat {
  Word alignment = 1;    // PFA_LEFT
  Word numbering = 0;    // 0 or PFN_*
  int leftIndent = 0;    // twips, the left edge of every line but the first
  int firstIndent = 0;   // twips, the first line relative to leftIndent
  int rightIndent = 0;   // twips
  int spaceBefore = 0;   // twips
  int spaceAfter = 0;    // twips
  std::vector<int> tabs; // twips, ascending, at most MAX_TAB_STOPS
  friend bool operator==(const ParaFormat&, const ParaFormat&) = default;
};

struct CharFormatHash {
  std::size_t operator()(const CharFormat& f) const;
};
struct ParaFormatHash {
  std::size_t operator()(const ParaFormat& f) const;
};

// A table of distinct values; equal values share one index.
template <class T, class Hash>
class FormatTable {
 public:
  int Intern(const T& value) {
    auto [it, added] = index_.try_emplace(value, static_cast<int>(values_.size()));
    if (added) values_.push_back(value);
    return it->second;
  }
  const T& operator[](int i) const { return values_[static_cast<std::size_t>(i)]; }
  // Gives index i a new value (other indexes keep theirs).
  void Set(int i, const T& value) {
    auto old = index_.find(values_[static_cast<std::size_t>(i)]);
    if (old != index_.end() && old->second == i) index_.erase(old);
    values_[static_cast<std::size_t>(i)] = value;
    index_.try_emplace(value, i);
  }
  int Count() const { return static_cast<int>(values_.size()); }

 private:
  std::vector<T> values_;
  std::unordered_map<T, int, Hash> index_;
};

class RichText {
 public:
  struct Run {
    int length;
    int format;  // index into the character format table
  };

  // An empty document with the given default character format and one paragraph of format `para`.
  explicit RichText(const CharFormat& defaultFormat = CharFormat(), const ParaFormat& para = ParaFormat());

  // ---- reading
  int Length() const { return static_cast<int>(text_.size()); }
  const std::u16string& Chars() const { return text_; }
  const std::vector<Run>& Runs() const { return runs_; }
  int ParagraphCount() const { return static_cast<int>(marks_.size()) + 1; }
  int ParagraphOf(int cp) const;
  int ParagraphStart(int paragraph) const;
  // The position of the paragraph's mark (Length() for the last paragraph).
  int ParagraphEnd(int paragraph) const;
  const ParaFormat& ParagraphFormat(int paragraph) const { return paraTable_[paraFormats_[paragraph]]; }
  int CharFormatIndexAt(int cp) const;  // cp == Length(): the format of the document's end
  const CharFormat& CharFormatAt(int cp) const { return charTable_[CharFormatIndexAt(cp)]; }
  const CharFormat& Format(int index) const { return charTable_[index]; }
  const CharFormat& DefaultFormat() const { return charTable_[0]; }
  int EndFormatIndex() const { return endFormat_; }

  // A copy of the characters [from, to) with their formats; its last paragraph takes the format of the
  // paragraph holding `to`, its end the character format at `to`.
  RichText Slice(int from, int to) const;
  // Replaces [from, to) by the fragment. The fragment's paragraph marks bring their paragraph formats; with
  // takeEnd the paragraph the fragment ends in takes the fragment's last paragraph format (and, at the
  // document's end, its end format), otherwise it keeps its own.
  void Replace(int from, int to, const RichText& fragment, bool takeEnd);

  // ---- building (appending at the end)
  int InternFormat(const CharFormat& f) { return charTable_.Intern(f); }
  void Append(std::u16string_view chars, int format);
  void AppendParagraphMark(int format, const ParaFormat& para);
  // The last paragraph's format and the character format of the document's end.
  void SetLastParagraph(const ParaFormat& para, int endFormat);
  // Removes the last `count` characters (no paragraph marks among them).
  void TrimEnd(int count);

  // ---- formatting
  void SetDefaultFormat(const CharFormat& f);
  // Applies the masked parts (CFM_*) of `f` to [from, to); with `toEnd` also to the document's end format.
  void SetCharFormat(int from, int to, DWORD mask, const CharFormat& f, bool toEnd = false);
  // Changes the formats of paragraphs first..last.
  void SetParaFormat(int first, int last, const std::function<void(ParaFormat&)>& change);

 private:
  int MapFormat(const RichText& other, int index);
  // Splits the run that spans cp so that a run starts there; returns that run's index (runs_.size() at end).
  std::size_t SplitRunAt(int cp);
  void MergeRuns();
  void RebuildMarks();

  std::u16string text_;
  std::vector<Run> runs_;
  std::vector<int> marks_;        // positions of the paragraph marks
  std::vector<int> paraFormats_;  // one per paragraph
  int endFormat_ = 0;
  FormatTable<CharFormat, CharFormatHash> charTable_;
  FormatTable<ParaFormat, ParaFormatHash> paraTable_;
};

// Applies the CFM_* parts of `f` onto `target`.
void MergeCharFormat(CharFormat& target, DWORD mask, const CharFormat& f);

}  // namespace qz
