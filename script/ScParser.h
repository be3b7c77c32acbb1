// The script tokenizer: blanks and comments, identifiers, keywords, punctuation, strings and numbers,
// read by configurable settings (those of a grammar definition, or the defaults below).
#pragma once

#include "platform/classes/StringLists.h"

#include <bitset>
#include <string_view>
#include <vector>

namespace qz {

class TscParser {
 public:
  TscParser();
  TscParser(const TscParser&) = delete;
  TscParser& operator=(const TscParser&) = delete;

  // Empties Keywords and sets the settings to their defaults (CommentLine2 and CaseSensitive stay).
  void Reset();

  // Settings.
  AnsiString CommentLine1;
  AnsiString CommentLine2;
  const AnsiString& CommentBlock1() const { return block1_.Setting; }
  const AnsiString& CommentBlock2() const { return block2_.Setting; }
  // "opener,closer"
  void SetCommentBlock1(std::string_view value) { block1_.Set(value); }
  void SetCommentBlock2(std::string_view value) { block2_.Set(value); }
  AnsiString HexSequence;
  std::bitset<256> IdentChars;
  AnsiString StringQuotes;  // the first character counts
  AnsiString SkipChar;      // the first character counts
  bool SkipEOL = true;
  bool SkipSpace = true;
  bool CaseSensitive = false;
  TStringList* Keywords() const { return keywords_.get(); }

  // Reading state; positions are 1-based.
  void SetText(std::string_view text);
  std::string_view Text() const { return std::string_view(text_).substr(0, text_.size() - 1); }
  int Size() const { return static_cast<int>(text_.size()) - 1; }
  int Position() const { return position_; }
  void SetPosition(int position);
  int LastPosition() const { return lastPosition_; }
  // 0, then the position of every LF of the text.
  const std::vector<int>& LineBreaks() const { return lines_; }

  void SkipSpaces();
  bool ReadEol();
  AnsiString ReadIdent();
  // Without CaseSensitive, through an upper-cased copy of Keywords made again after each change.
  bool IsKeyword(std::string_view word) const;
  AnsiString ReadWord();
  AnsiString ReadChar();
  // The string's characters between single quotes, or empty.
  AnsiString ReadString();
  // A number's text with the hexadecimal prefix rewritten to "$", or empty.
  AnsiString ReadNumber();

 private:
  struct TCommentBlock {
    AnsiString Setting, Opener, Closer;
    void Set(std::string_view value);
  };

  // The character at a 1-based position; NUL outside the text.
  char At(int position) const {
    return static_cast<unsigned>(position - 1) < static_cast<unsigned>(Size()) ? text_[static_cast<std::size_t>(position - 1)]
                                                                              : '\0';
  }
  bool TextAt(int position, std::string_view s) const {
    return !s.empty() && At(position) == s[0] &&
           std::string_view(text_).substr(static_cast<std::size_t>(position - 1), s.size()) == s;
  }
  bool SkipBlanks();
  bool SkipLineComment();
  bool SkipBlockComment(const TCommentBlock& block);
  bool SkipEolChars();
  bool ReadQuotedPiece(AnsiString& value);
  bool ReadCodePiece(AnsiString& value);
  void SkipDigits(bool hex);
  // HexSequence and hexadecimal digits, or decimal digits; false (nothing skipped) when neither is there.
  bool SkipIntegerPart();
  bool MayStartSkip(char c) const;

  TCommentBlock block1_, block2_;
  TOwned<TStringList> keywords_;
  mutable std::vector<AnsiString> upperKeywords_;  // sorted
  mutable std::bitset<256> keywordStarts_;   // upper-cased first characters
  mutable std::bitset<64> keywordLengths_;   // the last bit stands for every longer length
  mutable bool keywordsChanged_ = true;
  AnsiString text_{'\0'};  // the text and a terminating NUL
  int position_ = 1;
  int lastPosition_ = 1;
  std::vector<int> lines_{0};
};

}  // namespace qz
