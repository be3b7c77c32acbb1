/*
 * Drives the script tokenizer directly: a test sets options on a parser, hands it a text and
 * checks what the read calls return and, in places, where the position stands afterwards. Options
 * are set before the text is read, and the reads then consume it from left to right, a failed one
 * giving an empty result. Two larger texts run with the settings of a real grammar and are
 * compared as whole token lists. The last test covers the shared list in which grammars are
 * registered by name.
 */
#include "script/ScParser.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exceptions.h"
#include "script/ScBasicScript.h"
#include "script/ScLanguages.h"
#include "script/ScPascalScript.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::test;

TEST(ScParser, SkipsBlanksAndComments) {
  const struct {
    const char* line2;
    const char* text;
    const char* ident;
  } cases[] = {
      {"", "{ a } (* b *) // c\r\nabc", "abc"},
      {"", "{ unended", ""},
      {"", "(*)*) x", "x"},               // the opener's own "*" does not close it
      {"rem", "remainder\nabc", "abc"},  // the three letters match
      {"rem", "REM abc", "REM"},          // compared exactly
  };
  for (const auto& c : cases) {
    TscParser p;
    // Only the second line-comment opener varies; the braces, "(*" and "//" in these texts are
    // recognised through the parser's own defaults.
    p.CommentLine2 = c.line2;
    p.SetText(c.text);
    EXPECT_EQ(p.ReadIdent(), c.ident) << c.text;
  }
}

TEST(ScParser, SkipCharJoinsLines) {
  TscParser p;
  p.SkipEOL = false;
  p.SkipChar = "_";
  p.SetText("a _ \r\n b\r\nc");
  EXPECT_EQ(p.ReadIdent(), "a");
  EXPECT_FALSE(p.ReadEol());
  EXPECT_EQ(p.ReadIdent(), "b");
  EXPECT_TRUE(p.ReadEol());
  EXPECT_EQ(p.ReadIdent(), "c");
  // After a leading 0, each entry is the 1-based position of a line feed, so a line starts one
  // past its entry: at 1, 7 and 11. The joined break at 6 is recorded too.
  EXPECT_EQ(p.LineBreaks(), (std::vector<int>{0, 6, 10}));
}

TEST(ScParser, WordsKeywordsAndPunctuation) {
  TscParser p;
  p.Keywords()->Add("begin");
  EXPECT_TRUE(p.IsKeyword("BEGIN"));
  p.CaseSensitive = true;
  EXPECT_FALSE(p.IsKeyword("BEGIN"));
  EXPECT_TRUE(p.IsKeyword("begin"));
  p.CaseSensitive = false;

  p.SetText("  Begin x1 9a := ");
  EXPECT_EQ(p.ReadWord(), "");  // a keyword: refused, nothing consumed
  // The two leading blanks are skipped even though the word is refused, hence 3 rather than 1.
  EXPECT_EQ(p.Position(), 3);
  EXPECT_EQ(p.ReadIdent(), "Begin");
  EXPECT_EQ(p.ReadWord(), "x1");
  EXPECT_EQ(p.ReadIdent(), "");  // a digit cannot begin one
  EXPECT_EQ(p.ReadNumber(), "9");
  EXPECT_EQ(p.ReadIdent(), "a");
  EXPECT_EQ(p.ReadChar(), "");  // no blanks skipped
  p.SkipSpaces();
  EXPECT_EQ(p.ReadChar(), ":");
  EXPECT_EQ(p.ReadChar(), "=");
  p.SkipSpaces();
  EXPECT_EQ(p.ReadChar(), "");  // the end

  // The lookup follows every change of the list.
  const AnsiString longWord(70, 'k');
  // Asks before the words are added, so that a lookup table built for this miss and not renewed
  // afterwards would be noticed.
  EXPECT_FALSE(p.IsKeyword("END"));
  p.Keywords()->Add("end");
  p.Keywords()->Add(longWord);
  p.Keywords()->Add("über"_a);
  EXPECT_TRUE(p.IsKeyword("End"));
  EXPECT_TRUE(p.IsKeyword(AnsiString(70, 'K')));
  EXPECT_FALSE(p.IsKeyword(AnsiString(69, 'K')));
  EXPECT_TRUE(p.IsKeyword("ÜBER"_a));
  EXPECT_FALSE(p.IsKeyword("en"));
  EXPECT_FALSE(p.IsKeyword(""));

  p.Reset();
  EXPECT_EQ(p.Keywords()->Count(), 0);
  EXPECT_FALSE(p.IsKeyword("end"));
}

// Results come wrapped in single quotes whatever the source uses, with inner quotes left
// undoubled. In the first case the pieces take 7, 3, 3 and 4 characters, so reading ends at 18; a
// failed read leaves the position at 1.
TEST(ScParser, Strings) {
  const struct {
    const char* quotes;
    const char* text;
    const char* value;  // "" when no string is read
    int position;       // after reading
  } cases[] = {
      {"'", "'it''s'#13#10'ok'", "'it's\r\nok'", 18},
      {"'", "'a' 'b'", "'a'", 4},            // a blank ends the string
      {"'", "#$41#66", "'AB'", 8},
      {"'", "#x", "", 1},                    // "#" without a number
      {"'", "'abc\r\n'", "", 1},             // a line break before the closing quote
      {"'", "'abc", "", 1},
      {"'", "'a\\n'", "'a\\n'", 6},          // no escapes with single quotes
      {"\"", "\"a\\nb\"", "'a\nb'", 7},
      {"\"", "\"a\"\"b\"", "'ab'", 7},        // two pieces, nothing doubled
      {"\"", "\"\\x41\\x\\t\\\"\\R\"", "'At\"R'", 15},
      {"\"", "\"ab\\\r\n\"", "", 1},
      {"\"", "\"tab\there\"", "'tab\there'", 11},
  };
  for (const auto& c : cases) {
    TscParser p;
    p.StringQuotes = c.quotes;
    p.SetText(c.text);
    EXPECT_EQ(p.ReadString(), c.value) << c.text;
    EXPECT_EQ(p.Position(), c.position) << c.text;
  }
  TscParser p;
  // The number exceeds a 32-bit integer and raises, whereas "#x" above simply reads as no string.
  p.SetText("#99999999999");
  EXPECT_THROW(p.ReadString(), EConvertError);
}

// A hex prefix comes back as "$" whichever one is configured, and it is matched exactly: 0x1F
// gives $1F but 0X1F only 0. An unfinished exponent or fraction is left out of the result, so 12E+
// gives 12.
TEST(ScParser, Numbers) {
  const struct {
    const char* hex;
    const char* text;
    const char* number;
  } cases[] = {
      {"$", "1.5e-3x", "1.5e-3"}, {"$", "$1F", "$1F"},     {"$", "1e", "1"},     {"$", "1.", "1"},
      {"$", "1..2", "1"},          {"$", "$1F.5", "$1F.5"}, {"$", "12E+", "12"},  {"$", "$", ""},
      {"$", "x", ""},              {"0x", "0x1F", "$1F"},   {"0x", "0X1F", "0"},  {"0x", "0x", "0"},
  };
  for (const auto& c : cases) {
    TscParser p;
    p.HexSequence = c.hex;
    p.SetText(c.text);
    EXPECT_EQ(p.ReadNumber(), c.number) << c.text;
    if (*c.number == '\0') {
      EXPECT_EQ(p.Position(), 1) << c.text;
    }
  }
}

namespace {

std::vector<TToken> TokensOf(const char* definition, std::string_view text) {
  TscXMLDocument doc;
  LoadDefinition(doc, definition);
  TscParser parser;
  ApplyGrammarSettings(parser, doc.Root());
  return ReadTokens(parser, text);
}

}  // namespace

TEST(ScParser, ReadsTextsInEachGrammarsSettings) {
  const std::vector<TToken> pascal{
      {tokKeyword, "program"}, {tokIdent, "P"},  {tokChar, ";"},      {tokKeyword, "var"},     {tokIdent, "s"},
      {tokChar, ":"},          {tokIdent, "string"}, {tokChar, ";"},  {tokKeyword, "begin"},   {tokIdent, "s"},
      {tokChar, ":"},          {tokChar, "="},  {tokString, "'it's\r\n'"}, {tokChar, ";"},     {tokIdent, "x"},
      {tokChar, ":"},          {tokChar, "="},  {tokNumber, "$1F"},   {tokChar, "+"},          {tokNumber, "1.5e3"},
      {tokKeyword, "end"},     {tokChar, "."},
  };
  EXPECT_EQ(TokensOf(PascalScriptDefinition,
                     "program P; { c }\n(* d *) var s: string; // e\r\nbegin s := 'it''s'#13#10; x := $1F + 1.5e3 end."),
            pascal);

  // Basic: LF alone is a blank, CR LF ends a line; "_" joins lines; "rem" only in lower case.
  const std::vector<TToken> basic{
      {tokKeyword, "Dim"}, {tokIdent, "s"},   {tokChar, "="},    {tokString, "'a\nAb'"}, {tokChar, "&"},
      {tokNumber, "$1F"},  {tokChar, "+"},    {tokNumber, "1"},  {tokEol, ""},           {tokKeyword, "REM"},
      {tokIdent, "stays"}, {tokEol, ""},      {tokOther, "\xE4"},
  };
  // The script literal consists of two adjacent pieces, the first ending in \x41 for A, and they
  // join into one string token.
  EXPECT_EQ(TokensOf(BasicScriptDefinition,
                     "' comment\nrem x\nDim s = \"a\\n\\x41\"\"b\" & 0x1F _\n  + 1 /\\ block /\\\r\nREM stays\r\n\xE4"),
            basic);
}

TEST(ScParser, GrammarRegistryKeepsOneLinePerName) {
  // The registry is one list shared by the whole process, so it is emptied before the count is
  // checked and again at the end.
  FreeScriptLanguages();
  RegisterBasicScript();
  RegisterPascalScript();
  TStringList* list = ScriptLanguages();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Names(0), "BasicScript");
  EXPECT_EQ(list->Names(1), "PascalScript");
  EXPECT_EQ(list->Values("PascalScript"), PascalScriptDefinition);
  // The name matches without regard to case and the whole line is replaced, including the spelling
  // of the name.
  RegisterScriptLanguage("BASICSCRIPT", "<?xml?><language/>");
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Strings(0), "BASICSCRIPT=<?xml?><language/>");
  FreeScriptLanguages();
}
