// What a compiler would do with a grammar definition: set a tokenizer up by its settings and read a
// text into tokens.
#pragma once

#include "script/ScParser.h"
#include "script/ScXML.h"

#include <utility>
#include <vector>

namespace qz::test {

inline void LoadDefinition(TscXMLDocument& doc, std::string_view definition) {
  TStringStream stream(definition);
  doc.LoadFromStream(&stream);
}

inline void ApplyGrammarSettings(TscParser& parser, TscXMLItem* language) {
  TscXMLItem* settings = language->FindItem("parser");
  parser.Reset();
  parser.CommentLine1 = settings->FindItem("commentline1")->Prop("text");
  parser.CommentLine2 = settings->FindItem("commentline2")->Prop("text");
  parser.SetCommentBlock1(settings->FindItem("commentblock1")->Prop("text"));
  parser.SetCommentBlock2(settings->FindItem("commentblock2")->Prop("text"));
  parser.StringQuotes = settings->FindItem("stringquotes")->Prop("text");
  parser.HexSequence = settings->FindItem("hexsequence")->Prop("text");
  // Only the exact text "0" turns this off; "00" or "false" would leave it on.
  parser.SkipEOL = settings->FindItem("skipeol")->Prop("text") != "0";
  parser.SkipChar = settings->FindItem("skipchar")->Prop("text");
  TscXMLItem* keywords = settings->FindItem("keywords");
  // The keyword is the name of the child element, not a text property: a child named begin adds
  // begin.
  for (int i = 0; i < keywords->Count(); ++i) parser.Keywords()->Add(keywords->Items(i)->Name);
}

enum TTokenKind { tokEol, tokNumber, tokString, tokKeyword, tokIdent, tokChar, tokOther };
using TToken = std::pair<TTokenKind, AnsiString>;

// Reads the text to its end; every step consumes at least one character.
inline std::vector<TToken> ReadTokens(TscParser& parser, std::string_view text) {
  // Keywords are told from identifiers by the parser's own list, so ApplyGrammarSettings belongs
  // before this call.
  std::vector<TToken> tokens;
  parser.SetText(text);
  for (;;) {
    if (parser.ReadEol()) {
      tokens.emplace_back(tokEol, "");
      continue;
    }
    // Positions count from 1, so the last character stands at Size(): a text of 2 characters ends
    // at position 3.
    if (parser.Position() > parser.Size()) break;
    AnsiString s;
    // The first reader with a non-empty result takes the token, and an empty result means no
    // match; the order of the readers therefore decides the kind.
    if (!(s = parser.ReadNumber()).empty()) tokens.emplace_back(tokNumber, s);
    else if (!(s = parser.ReadString()).empty()) tokens.emplace_back(tokString, s);
    else if (!(s = parser.ReadIdent()).empty()) tokens.emplace_back(parser.IsKeyword(s) ? tokKeyword : tokIdent, s);
    else if (!(s = parser.ReadChar()).empty()) tokens.emplace_back(tokChar, s);
    else {
      // Text() is indexed from 0, so position 3 is index 2. No reader took this character, and
      // without the step forward the loop would meet it again forever.
      tokens.emplace_back(tokOther, AnsiString(1, parser.Text()[static_cast<std::size_t>(parser.Position() - 1)]));
      parser.SetPosition(parser.Position() + 1);
    }
  }
  return tokens;
}

}  // namespace qz::test
