/*
 * Reads script text piece by piece from a 1-based position that the Read functions advance.
 * ReadIdent, ReadString and ReadNumber first pass blanks and comments when SkipSpace is on;
 * ReadChar does not, so its callers skip beforehand. A reader that finds nothing of its kind
 * answers an empty string and leaves the foreign text unread, which lets a caller try one kind
 * after another. At answers NUL outside the text, so the digit scans stop at the end without a
 * bounds test of their own.
 */
#include "script/ScParser.h"

#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>

namespace qz {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsEol(char c) { return c == '\r' || c == '\n'; }
// A plain char may be signed; without this cast, characters above 127 would give negative table
// indexes and sort before the letters.
unsigned char Code(char c) { return static_cast<unsigned char>(c); }

// AnsiUpperChar for every character, looked up once.
const std::array<unsigned char, 256>& UpperCodes() {
  static const std::array<unsigned char, 256> codes = [] {
    std::array<unsigned char, 256> c{};
    for (int i = 0; i < 256; ++i) c[static_cast<std::size_t>(i)] = Code(AnsiUpperChar(static_cast<char>(i)));
    return c;
  }();
  return codes;
}

// Compares the texts upper-cased, without making copies.
int CompareUpper(std::string_view a, std::string_view b) {
  const std::array<unsigned char, 256>& upper = UpperCodes();
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = upper[Code(a[i])], y = upper[Code(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is the beginning of the other, the shorter one sorts first.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The four ranges are the printable ASCII characters other than space, digits and letters, so the
// underscore and the quotes count too.
bool IsPunctuation(char c) {
  const unsigned char u = Code(c);
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

}  // namespace

// Splits at the first comma and drops anything from a second one on: "(*,*)" gives "(*" and "*)".
// Without a comma the whole value is the opener and the closer is empty.
void TscParser::TCommentBlock::Set(std::string_view value) {
  Setting = AnsiString(value);
  const std::size_t comma = value.find(',');
  Opener = AnsiString(value.substr(0, comma));
  Closer = comma == std::string_view::npos ? AnsiString() : AnsiString(value.substr(comma + 1));
  if (const std::size_t next = Closer.find(','); next != AnsiString::npos) Closer.resize(next);
}

TscParser::TscParser() : keywords_(new TStringList) {
  keywords_->SetSorted(true);
  keywords_->OnChange = [this](TObject*) { keywordsChanged_ = true; };
  Reset();
}

void TscParser::Reset() {
  keywords_->Clear();
  CommentLine1 = "//";
  SetCommentBlock1("{,}");
  SetCommentBlock2("(*,*)");
  HexSequence = "$";
  IdentChars.reset();
  for (int c = '0'; c <= '9'; ++c) IdentChars.set(static_cast<std::size_t>(c));
  for (int c = 'A'; c <= 'Z'; ++c) IdentChars.set(static_cast<std::size_t>(c));
  for (int c = 'a'; c <= 'z'; ++c) IdentChars.set(static_cast<std::size_t>(c));
  IdentChars.set('_');
  SkipChar.clear();
  SkipEOL = true;
  StringQuotes = "'";
  SkipSpace = true;
}

void TscParser::SetText(std::string_view text) {
  text_.assign(text);
  text_ += '\0';
  position_ = lastPosition_ = 1;
  // With the text "a", LF, "b" the list becomes 0, 2, so a line's first character stands one
  // position after its entry.
  lines_.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') lines_.push_back(static_cast<int>(i) + 1);
}

void TscParser::SetPosition(int position) { position_ = lastPosition_ = std::clamp(position, 1, Size() + 1); }

bool TscParser::SkipBlanks() {
  const int start = position_;
  while (position_ <= Size()) {
    const char c = At(position_);
    // With SkipEOL off a line end is recognised by its CR, which stops the skipping here.
    if (Code(c) > 32 || (c == '\r' && !SkipEOL)) break;
    ++position_;
  }
  return position_ != start;
}

bool TscParser::SkipLineComment() {
  if (!TextAt(position_, CommentLine1) && !TextAt(position_, CommentLine2)) return false;
  while (position_ <= Size() && At(position_) != '\n') ++position_;
  return true;
}

bool TscParser::SkipBlockComment(const TCommentBlock& block) {
  if (!TextAt(position_, block.Opener)) return false;
  const int closer = static_cast<int>(block.Closer.size());
  position_ += closer;
  while (position_ <= Size() && !TextAt(position_, block.Closer)) ++position_;
  // An unclosed comment runs to the end of the text; the minimum keeps the position from passing
  // Size() + 1.
  position_ = std::min(position_ + closer, Size() + 1);
  return true;
}

bool TscParser::SkipEolChars() {
  if (!IsEol(At(position_))) return false;
  while (IsEol(At(position_))) ++position_;
  return true;
}

// A cheap test on the first character alone. A "/" used for division passes it when "//" opens a
// comment, and SkipLineComment then turns it down.
bool TscParser::MayStartSkip(char c) const {
  const auto starts = [c](const AnsiString& s) { return !s.empty() && s[0] == c; };
  return starts(SkipChar) || starts(CommentLine1) || starts(CommentLine2) || starts(block1_.Opener) ||
         starts(block2_.Opener);
}

void TscParser::SkipSpaces() {
  // Shortcut for the case where the next token starts right here, which spares the loop below.
  if (position_ <= Size() && Code(At(position_)) > 32 && !MayStartSkip(At(position_))) {
    lastPosition_ = position_;
    return;
  }
  // Each skip character asks for the line break after it once nothing else is left to skip.
  int pendingEols = 0;
  // With "_" as SkipChar and SkipEOL off, "_", CR, LF, "x" goes like this: "_" raises pendingEols
  // to 1, the CR stops SkipBlanks, the count drops to 0 and CR and LF are skipped together, and
  // the next round ends at "x".
  for (;;) {
    SkipBlanks();
    if (position_ <= Size() && MayStartSkip(At(position_))) {
      if (!SkipChar.empty() && At(position_) == SkipChar[0]) {
        ++position_;
        ++pendingEols;
        continue;
      }
      if (position_ < Size() && (SkipLineComment() || SkipBlockComment(block1_) || SkipBlockComment(block2_)))
        continue;
    }
    if (pendingEols == 0) break;
    --pendingEols;
    SkipEolChars();
  }
  lastPosition_ = position_;
}

// Finds a line break only with SkipEOL off; otherwise SkipSpaces has already passed it and the
// answer is false.
bool TscParser::ReadEol() {
  SkipSpaces();
  return SkipEolChars();
}

AnsiString TscParser::ReadIdent() {
  if (SkipSpace) SkipSpaces();
  const int start = position_;
  const char first = At(position_);
  if (position_ > Size() || !IdentChars[Code(first)] || IsDigit(first)) return {};
  while (position_ <= Size() && IdentChars[Code(At(position_))]) ++position_;
  return Copy(Text(), start, position_ - start);
}

bool TscParser::IsKeyword(std::string_view word) const {
  if (!CaseSensitive) {
    // The list's OnChange raises the flag, and the copy is rebuilt at the next question, so adding
    // many keywords costs one rebuild.
    if (keywordsChanged_) {
      upperKeywords_.clear();
      keywordStarts_.reset();
      keywordLengths_.reset();
      for (int i = 0; i < keywords_->Count(); ++i) {
        upperKeywords_.push_back(AnsiUpperCase(keywords_->Strings(i)));
        const AnsiString& k = upperKeywords_.back();
        if (!k.empty()) keywordStarts_.set(Code(k[0]));
        // A keyword of 70 characters sets bit 63. Words of 64 characters or more bypass the length
        // filter and go straight to the search.
        keywordLengths_.set(std::min(k.size(), keywordLengths_.size() - 1));
      }
      // The binary search below needs the same order that CompareUpper defines.
      std::sort(upperKeywords_.begin(), upperKeywords_.end());
      keywordsChanged_ = false;
    }
    if (word.empty() || !keywordStarts_[UpperCodes()[Code(word[0])]]) return false;
    if (word.size() < keywordLengths_.size() && !keywordLengths_[word.size()]) return false;
    const auto less = [](std::string_view a, std::string_view b) { return CompareUpper(a, b) < 0; };
    const auto it = std::lower_bound(upperKeywords_.begin(), upperKeywords_.end(), word, less);
    return it != upperKeywords_.end() && CompareUpper(*it, word) == 0;
  }
  for (int i = 0; i < keywords_->Count(); ++i)
    if (keywords_->Strings(i) == word) return true;
  return false;
}

// A keyword is put back and answered as empty, so the caller finds the position at its first
// letter and can treat it as the end of a name.
AnsiString TscParser::ReadWord() {
  AnsiString word = ReadIdent();
  if (!word.empty() && IsKeyword(word)) {
    position_ -= static_cast<int>(word.size());
    return {};
  }
  return word;
}

AnsiString TscParser::ReadChar() {
  const char c = At(position_);
  if (position_ > Size() || !IsPunctuation(c)) return {};
  ++position_;
  return AnsiString(1, c);
}

// Appends to value only once the closing quote is found; otherwise the position returns to the
// opening quote. A double quote as StringQuotes switches to backslash escapes, any other quote is
// written inside a string by doubling it.
bool TscParser::ReadQuotedPiece(AnsiString& value) {
  if (StringQuotes.empty() || position_ > Size() || At(position_) != StringQuotes[0]) return false;
  const char quote = StringQuotes[0];
  const bool escapes = quote == '"';
  const int start = position_;
  AnsiString piece;
  ++position_;
  for (;;) {
    const char c = At(position_);
    // At answers NUL past the end, so an unfinished string at the end of the text is caught here
    // as well.
    if (c != '\t' && Code(c) < 32) {  // a line break or the end before the closing quote
      position_ = start;
      return false;
    }
    ++position_;
    if (c == quote) {
      if (escapes || At(position_) != quote) break;
      ++position_;
      piece += quote;
    } else if (escapes && c == '\\') {
      const char e = At(position_);
      if (e != '\t' && Code(e) < 32) continue;  // ends the piece at the loop's check
      ++position_;
      if (e == 'n' || e == 'N') {
        piece += '\n';
      } else if (e == 'r') {
        piece += '\r';
      } else if (e == 'x') {
        if (!IsHexDigit(At(position_))) continue;
        unsigned code = 0;
        while (IsHexDigit(At(position_))) {
          const char h = At(position_++);
          // Takes any number of hex digits but keeps the low byte: \x141 runs through 0x01 and
          // 0x14 to 0x141 and ends as 0x41, the letter A.
          code = (code * 16 + static_cast<unsigned>(IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10)) & 0xFF;
        }
        piece += static_cast<char>(code);
      } else {
        piece += e;
      }
    } else {
      piece += c;
    }
  }
  value += piece;
  return true;
}

void TscParser::SkipDigits(bool hex) {
  while (hex ? IsHexDigit(At(position_)) : IsDigit(At(position_))) ++position_;
}

bool TscParser::SkipIntegerPart() {
  // The prefix counts only with a hex digit right after it, so a lone "$" is left for ReadChar.
  if (TextAt(position_, HexSequence) && IsHexDigit(At(position_ + static_cast<int>(HexSequence.size())))) {
    position_ += static_cast<int>(HexSequence.size());
    SkipDigits(true);
    return true;
  }
  if (!IsDigit(At(position_))) return false;
  SkipDigits(false);
  return true;
}

bool TscParser::ReadCodePiece(AnsiString& value) {
  if (position_ > Size() || At(position_) != '#') return false;
  const int start = ++position_;
  if (!SkipIntegerPart()) {
    position_ = start - 1;
    return false;
  }
  // Keeps the low byte, so #65 and #321 both give the letter A (321 - 256 = 65).
  value += static_cast<char>(StrToInt(Copy(Text(), start, position_ - start)) & 0xFF);
  return true;
}

// Joins pieces that touch, such as 'ab'#13'cd', into one string. The added quotes tell an empty
// literal, answered as two quotes, from no string at all.
AnsiString TscParser::ReadString() {
  if (SkipSpace) SkipSpaces();
  AnsiString value;
  bool any = false;
  while (ReadQuotedPiece(value) || ReadCodePiece(value)) any = true;
  if (!any) return {};
  return "'" + value + "'";
}

AnsiString TscParser::ReadNumber() {
  if (SkipSpace) SkipSpaces();
  const int start = position_;
  if (!SkipIntegerPart()) return {};
  // A point needs a digit after it, so in "1..5" the number is 1 and both points remain. The
  // exponent below is likewise taken only when a digit follows.
  if (At(position_) == '.' && IsDigit(At(position_ + 1))) {
    ++position_;
    SkipDigits(false);
  }
  if (At(position_) == 'e' || At(position_) == 'E') {
    int p = position_ + 1;
    if (At(p) == '+' || At(p) == '-') ++p;
    if (IsDigit(At(p))) {
      position_ = p;
      SkipDigits(false);
    }
  }
  AnsiString number = Copy(Text(), start, position_ - start);
  // TextToValue converts the number by the platform's routines, which read "$" as the hex prefix:
  // with "0x" set, "0xFF" becomes "$FF".
  if (HexSequence != "$" && !HexSequence.empty()) number = StringReplace(number, HexSequence, "$", rfReplaceAll);
  return number;
}

}  // namespace qz
