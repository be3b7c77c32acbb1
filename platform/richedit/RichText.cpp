/*
 * Keeps a styled document as UTF-16 text with parallel descriptions: runs give the character
 * formats by length, marks_ the positions of paragraph marks, and paraFormats_ one format index
 * per mark plus one for the unterminated last paragraph. Formats are interned in tables, so runs
 * and paragraphs hold small indexes that mean something only within their own object. Edits split
 * the runs at the range borders, change what lies between and merge again. Slice cuts out a
 * fragment that Replace can put into another document, while the append methods build a text from
 * front to back.
 */
#include "platform/richedit/RichText.h"

#include "platform/richedit/RichEditMessages.h"

#include <algorithm>
#include <functional>

namespace qz {

namespace {

// The shifts of the old seed make the result depend on the order in which values are mixed in, so
// two fields with swapped values normally hash differently.
void HashCombine(std::size_t& seed, std::size_t v) { seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

std::size_t CharFormatHash::operator()(const CharFormat& f) const {
  std::size_t h = std::hash<std::string>()(f.face);
  HashCombine(h, static_cast<std::size_t>(f.size));
  HashCombine(h, f.effects);
  HashCombine(h, f.color);
  HashCombine(h, static_cast<std::size_t>(f.charset) << 8 | f.pitchAndFamily);
  return h;
}

std::size_t ParaFormatHash::operator()(const ParaFormat& f) const {
  std::size_t h = static_cast<std::size_t>(f.alignment) << 16 | f.numbering;
  for (int v : {f.leftIndent, f.firstIndent, f.rightIndent, f.spaceBefore, f.spaceAfter})
    HashCombine(h, static_cast<std::size_t>(v));
  for (int t : f.tabs) HashCombine(h, static_cast<std::size_t>(t));
  return h;
}

// Copies only the attributes named in mask. With a mask of bold and italic, an italic target and a
// bold f, the target ends up bold and not italic; its underline stays as it was.
void MergeCharFormat(CharFormat& target, DWORD mask, const CharFormat& f) {
  constexpr DWORD kEffects = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED;
  DWORD effects = mask & kEffects;  // CFM_* and CFE_* share the low bits
  target.effects = (target.effects & ~effects) | (f.effects & effects);
  if (mask & CFM_COLOR) {
    // The automatic colour flag travels with the colour: setting an explicit colour has to clear
    // it, and it is not part of kEffects.
    target.effects = (target.effects & ~CFE_AUTOCOLOR) | (f.effects & CFE_AUTOCOLOR);
    target.color = f.color;
  }
  if (mask & CFM_FACE) {
    target.face = f.face;
    target.pitchAndFamily = f.pitchAndFamily;
  }
  if (mask & CFM_SIZE) target.size = f.size;
  if (mask & CFM_CHARSET) target.charset = f.charset;
}

RichText::RichText(const CharFormat& defaultFormat, const ParaFormat& para) {
  // The first format interned takes index 0, which MapFormat and SetDefaultFormat treat as the
  // document's default.
  charTable_.Intern(defaultFormat);
  paraFormats_.push_back(paraTable_.Intern(para));
}

// A mark belongs to the paragraph it ends. With marks at 3 and 7, position 3 is in paragraph 0, 4
// in paragraph 1 and 8 in paragraph 2.
int RichText::ParagraphOf(int cp) const {
  return static_cast<int>(std::lower_bound(marks_.begin(), marks_.end(), cp) - marks_.begin());
}

int RichText::ParagraphStart(int paragraph) const { return paragraph == 0 ? 0 : marks_[paragraph - 1] + 1; }

// The end is the position of the mark itself, so the mark is not counted in; the last paragraph
// has none and ends with the text.
int RichText::ParagraphEnd(int paragraph) const {
  return paragraph < static_cast<int>(marks_.size()) ? marks_[paragraph] : Length();
}

int RichText::CharFormatIndexAt(int cp) const {
  // No run covers the end of the text, so its format is kept apart in endFormat_.
  if (cp >= Length() || cp < 0) return endFormat_;
  int pos = 0;
  for (const Run& r : runs_) {
    pos += r.length;
    if (cp < pos) return r.format;
  }
  return endFormat_;
}

// Index 0 stays 0, so text in the default format of the other document takes on the default of
// this one, even if the two differ.
int RichText::MapFormat(const RichText& other, int index) {
  return index == 0 ? 0 : charTable_.Intern(other.charTable_[index]);
}

// Returns the index of the run that starts at cp, cutting one in two if needed. With runs of 5 and
// 3, cp 6 gives 5, 1, 2 and returns 2; at the end of the text it returns the run count.
std::size_t RichText::SplitRunAt(int cp) {
  int pos = 0;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (pos == cp) return i;
    if (cp < pos + runs_[i].length) {
      Run tail{pos + runs_[i].length - cp, runs_[i].format};
      runs_[i].length = cp - pos;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
      return i + 1;
    }
    pos += runs_[i].length;
  }
  return runs_.size();
}

// Restores the normal form after splits and format changes: no empty runs, and no two neighbours
// with the same format.
void RichText::MergeRuns() {
  std::vector<Run> merged;
  merged.reserve(runs_.size());
  for (const Run& r : runs_) {
    if (r.length <= 0) continue;
    if (!merged.empty() && merged.back().format == r.format) merged.back().length += r.length;
    else merged.push_back(r);
  }
  runs_.swap(merged);
}

void RichText::RebuildMarks() {
  marks_.clear();
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == kParaMark) marks_.push_back(static_cast<int>(i));
}

RichText RichText::Slice(int from, int to) const {
  from = std::clamp(from, 0, Length());
  // A reversed range becomes an empty one at from.
  to = std::clamp(to, from, Length());
  RichText out(charTable_[0], ParaFormat());
  out.text_.assign(text_, static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  int pos = 0;
  for (const Run& r : runs_) {
    int a = std::max(pos, from), b = std::min(pos + r.length, to);
    if (a < b) out.runs_.push_back({b - a, out.MapFormat(*this, r.format)});
    pos += r.length;
    if (pos >= to) break;
  }
  out.MergeRuns();
  out.RebuildMarks();
  int first = ParagraphOf(from);
  // The constructor already entered one paragraph format; the list is refilled with one per copied
  // mark and then the format of the paragraph holding to.
  out.paraFormats_.clear();
  for (int p = first; p < first + static_cast<int>(out.marks_.size()); ++p)
    out.paraFormats_.push_back(out.paraTable_.Intern(ParagraphFormat(p)));
  out.paraFormats_.push_back(out.paraTable_.Intern(ParagraphFormat(ParagraphOf(to))));
  out.endFormat_ = out.MapFormat(*this, CharFormatIndexAt(to));
  return out;
}

void RichText::Replace(int from, int to, const RichText& fragment, bool takeEnd) {
  from = std::clamp(from, 0, Length());
  to = std::clamp(to, from, Length());
  int firstPara = ParagraphOf(from);
  int lastPara = ParagraphOf(to);
  // Paragraph formats: the marks inside [from, to) go, the fragment's marks come.
  std::vector<int> inserted;
  for (std::size_t i = 0; i + 1 < fragment.paraFormats_.size(); ++i)
    inserted.push_back(paraTable_.Intern(fragment.paraTable_[fragment.paraFormats_[i]]));
  // The paragraph joined from both sides of the edit keeps the format of the one that held to,
  // unless takeEnd asks for the fragment's last. With marks at 3 and 7, deleting [2, 5) leaves the
  // format of paragraph 1 and drops that of paragraph 0.
  int endPara = takeEnd ? paraTable_.Intern(fragment.paraTable_[fragment.paraFormats_.back()]) : paraFormats_[lastPara];
  std::vector<int> formats(paraFormats_.begin(), paraFormats_.begin() + firstPara);
  formats.insert(formats.end(), inserted.begin(), inserted.end());
  formats.push_back(endPara);
  formats.insert(formats.end(), paraFormats_.begin() + lastPara + 1, paraFormats_.end());
  paraFormats_.swap(formats);

  std::size_t a = SplitRunAt(from);
  // Splitting at from first keeps index a valid, since a split at to inserts only behind it.
  std::size_t b = SplitRunAt(to);
  std::vector<Run> runs;
  runs.reserve(fragment.runs_.size());
  for (const Run& r : fragment.runs_) runs.push_back({r.length, MapFormat(fragment, r.format)});
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(a), runs_.begin() + static_cast<std::ptrdiff_t>(b));
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(a), runs.begin(), runs.end());
  MergeRuns();
  // Must be determined before text_ changes, because to refers to the old length.
  bool atEnd = to == Length();
  text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), fragment.text_);
  RebuildMarks();
  if (takeEnd && atEnd) endFormat_ = MapFormat(fragment, fragment.endFormat_);
}

// Leaves marks_ alone, so paragraph marks have to go through AppendParagraphMark. The format is an
// index into this object's own table.
void RichText::Append(std::u16string_view chars, int format) {
  if (chars.empty()) return;
  text_.append(chars);
  if (!runs_.empty() && runs_.back().format == format) runs_.back().length += static_cast<int>(chars.size());
  else runs_.push_back({static_cast<int>(chars.size()), format});
}

void RichText::AppendParagraphMark(int format, const ParaFormat& para) {
  // The length before appending is the position the mark will get.
  marks_.push_back(Length());
  Append(std::u16string_view(&kParaMark, 1), format);
  // The given format goes to the paragraph just closed; the new last one starts with the same
  // until another mark or SetLastParagraph replaces it.
  paraFormats_.back() = paraTable_.Intern(para);
  paraFormats_.push_back(paraFormats_.back());
}

void RichText::SetLastParagraph(const ParaFormat& para, int endFormat) {
  paraFormats_.back() = paraTable_.Intern(para);
  endFormat_ = endFormat;
}

void RichText::TrimEnd(int count) {
  count = std::min(count, Length());
  text_.resize(text_.size() - static_cast<std::size_t>(count));
  // Takes the count off the runs from the back. With runs of 5 and 3, trimming 4 removes the
  // second and shortens the first to 4.
  while (count > 0 && !runs_.empty()) {
    int take = std::min(count, runs_.back().length);
    runs_.back().length -= take;
    count -= take;
    if (runs_.back().length == 0) runs_.pop_back();
  }
}

// Runs with index 0 follow the new default without being touched.
void RichText::SetDefaultFormat(const CharFormat& f) { charTable_.Set(0, f); }

void RichText::SetCharFormat(int from, int to, DWORD mask, const CharFormat& f, bool toEnd) {
  from = std::clamp(from, 0, Length());
  to = std::clamp(to, from, Length());
  auto changed = [&](int index) {
    // Works on a copy, since other runs may share the table entry.
    CharFormat c = charTable_[index];
    MergeCharFormat(c, mask, f);
    return charTable_.Intern(c);
  };
  if (from < to) {
    std::size_t a = SplitRunAt(from);
    std::size_t b = SplitRunAt(to);
    for (std::size_t i = a; i < b; ++i) runs_[i].format = changed(runs_[i].format);
    MergeRuns();
  }
  if (toEnd) endFormat_ = changed(endFormat_);
}

// The range counts paragraphs, both ends included, and is clamped to those that exist. The
// callback changes a copy, which is then interned, so paragraphs sharing the old format keep it.
void RichText::SetParaFormat(int first, int last, const std::function<void(ParaFormat&)>& change) {
  first = std::clamp(first, 0, ParagraphCount() - 1);
  last = std::clamp(last, first, ParagraphCount() - 1);
  for (int p = first; p <= last; ++p) {
    ParaFormat f = paraTable_[paraFormats_[p]];
    change(f);
    paraFormats_[p] = paraTable_.Intern(f);
  }
}

}  // namespace qz
