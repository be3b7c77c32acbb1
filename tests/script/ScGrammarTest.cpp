// Both grammar definitions load through the XML document and hold what a compiler needs of them.
#include "script/ScBasicScript.h"
#include "script/ScPascalScript.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::test;

namespace {

// The expected content of one grammar. Settings are looked up by name, so their order is free,
// while keywords, errors and types are compared by position and must stand in the order of the
// definition.
struct TGrammarFacts {
  const char* name;
  const char* definition;
  // An expected "" holds for a missing setting and equally for one whose text is empty, so the
  // check does not tell the two apart.
  std::vector<std::pair<const char*, const char*>> settings;  // absent settings read as ""
  std::vector<const char*> keywords;
  // The position gives the key: the first text belongs to err1 and entry i to "err" plus i + 1, so
  // inserting a text renumbers those after it.
  std::vector<const char*> errors;
  std::vector<std::pair<const char*, const char*>> types;
  // Counts the children of the language element apart from its first three: 47 for PascalScript
  // means 50 children in all.
  int rules;
};

std::vector<TGrammarFacts> Grammars() {
  return {
      {"PascalScript",
       PascalScriptDefinition,
       {{"commentline1", "//"},
        {"commentline2", ""},
        {"commentblock1", "{,}"},
        {"commentblock2", "(*,*)"},
        {"stringquotes", "'"},
        {"hexsequence", "$"},
        {"skipeol", ""},
        {"skipchar", ""},
        {"declarevars", ""}},
       {"and",    "array", "begin",   "break", "case",  "const",  "continue",  "div",     "do",     "downto",
        "else",   "end",   "except",  "exit",  "finally", "for", "function",  "goto",    "if",     "in",
        "is",     "label", "mod",     "not",   "of",    "or",     "procedure", "program", "repeat", "shl",
        "shr",    "then",  "to",      "try",   "until", "uses",   "var",       "while",   "with",   "xor"},
       {"Identifier expected", "Expression expected", "Statement expected", "':' expected", "';' expected",
        "'.' expected", "')' expected", "']' expected", "'=' expected", "'BEGIN' expected", "'END' expected",
        "'OF' expected", "'THEN' expected", "'UNTIL' expected", "'TO' or 'DOWNTO' expected", "'DO' expected",
        "'FINALLY' or 'EXCEPT' expected", "'[' expected", "'..' expected", "'>' expected"},
       {},
       47},
      {"BasicScript",
       BasicScriptDefinition,
       {{"commentline1", "'"},
        {"commentline2", "rem"},
        {"commentblock1", "/\\,/\\"},
        {"commentblock2", "/\\,/\\"},
        {"stringquotes", "\""},
        {"hexsequence", "0x"},
        {"skipeol", "0"},
        {"skipchar", "_"},
        {"declarevars", "0"}},
       {"addressof", "and",  "as",   "byref",  "byval",   "case",   "catch",  "delete", "dim",  "do",
        "else",      "elseif", "end", "endif", "exit",    "finally", "for",   "function", "if", "imports",
        "is",        "loop", "mod",  "new",    "next",    "not",    "or",     "rem",    "return", "select",
        "set",       "step", "sub",  "then",   "to",      "try",    "wend",   "while",  "with", "xor"},
       {"Identifier expected", "Expression expected", "End of line expected", "':' expected", "';' expected",
        "'.' expected", "')' expected", "']' expected", "'=' expected", "'TO' expected", "'END' expected",
        "'(' expected", "'THEN' expected", "'WHILE' expected", "'CASE' expected", "'SELECT' expected",
        "'FINALLY' or 'CATCH' expected", "'[' expected", "'..' expected", "'>' expected", "'WEND' expected",
        "'NEXT' expected", "'WITH' expected", "'TRY' expected", "'SUB' expected", "'FUNCTION' expected",
        "'ELSE' expected", "'IF' expected"},
       {{"decimal", "extended"}},
       46},
  };
}

// Every element of the subtree, depth first.
void Collect(TscXMLItem* item, std::vector<TscXMLItem*>& out) {
  // The item goes in before its children, so a rule precedes everything inside it. The list
  // borrows the pointers, which are usable only as long as the document keeps its tree.
  out.push_back(item);
  for (int i = 0; i < item->Count(); ++i) Collect(item->Items(i), out);
}

}  // namespace

TEST(ScGrammar, DefinitionsHoldSettingsKeywordsErrorsAndRules) {
  for (const TGrammarFacts& g : Grammars()) {
    SCOPED_TRACE(g.name);
    TscXMLDocument doc;
    LoadDefinition(doc, g.definition);
    TscXMLItem* language = doc.Root();
    EXPECT_EQ(language->Name, "language");
    EXPECT_EQ(language->Prop("text"), g.name);
    // Fatal on failure, because the next line takes child 0 as the parser element without looking
    // again.
    ASSERT_EQ(language->Find("parser"), 0);
    TscXMLItem* parser = language->Items(0);
    for (const auto& [setting, value] : g.settings) {
      const int i = parser->Find(setting);
      EXPECT_EQ(i >= 0 ? parser->Items(i)->Prop("text") : AnsiString(), value) << setting;
    }
    TscXMLItem* keywords = parser->Items(parser->Find("keywords"));
    // A wrong count has to stop the test here: the loop below indexes both lists up to 39.
    ASSERT_EQ(keywords->Count(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(keywords->Items(i)->Name, g.keywords[static_cast<std::size_t>(i)]);
    TscXMLItem* errors = parser->Items(parser->Find("errors"));
    ASSERT_EQ(errors->Count(), static_cast<int>(g.errors.size()));
    for (std::size_t i = 0; i < g.errors.size(); ++i) {
      EXPECT_EQ(errors->Items(static_cast<int>(i))->Name, "err" + std::to_string(i + 1));
      EXPECT_EQ(errors->Items(static_cast<int>(i))->Prop("text"), g.errors[i]);
    }
    TscXMLItem* types = language->Items(language->Find("types"));
    ASSERT_EQ(types->Count(), static_cast<int>(g.types.size()));
    for (std::size_t i = 0; i < g.types.size(); ++i) {
      EXPECT_EQ(types->Items(static_cast<int>(i))->Name, g.types[i].first);
      EXPECT_EQ(types->Items(static_cast<int>(i))->Prop("type"), g.types[i].second);
    }
    EXPECT_EQ(language->Items(language->Find("empty"))->Count(), 0);
    EXPECT_EQ(language->Count() - 3, g.rules);  // after parser, types and empty; the start rule first
    EXPECT_EQ(language->Items(3)->Name, "program");

    // Every rule reference names a rule, and every err key names an error text.
    std::vector<TscXMLItem*> all;
    // Starting at 3 keeps the settings, keywords and error entries under parser out of the list;
    // they would otherwise be checked as though they were rule references.
    for (int i = 3; i < language->Count(); ++i) Collect(language->Items(i), all);
    const char* kinds[] = {"keyword", "char", "ident", "number", "string", "eol", "empty", "frstring",
                           "sequence", "switch", "optional", "optionalswitch", "loop", "optionalloop"};
    for (TscXMLItem* item : all) {
      const bool builtIn = std::find_if(std::begin(kinds), std::end(kinds),
                                        [&](const char* k) { return item->Name == k; }) != std::end(kinds);
      // Direct children of the language element are the rule definitions themselves. Anything
      // deeper that is not a built-in kind has to refer to one of them, and asking for at least 3
      // also rejects the names of the three leading elements.
      if (item->Parent() != language && !builtIn) {
        EXPECT_GE(language->Find(item->Name), 3) << item->Name;
      }
      const AnsiString err = item->Prop("err");
      if (!err.empty()) {
        // Index 0 is a valid hit here, being err1, so the limit is 0 and not 3 as for rules.
        EXPECT_GE(errors->Find(err), 0) << err;
      }
    }
  }
}

// XML does not allow a bare < or & in an attribute value, so the definitions have to write them as
// references. Getting "<>" and "&" back shows that loading decodes them. The fixed child indexes
// also pin the order of the elements inside relop and addop.
TEST(ScGrammar, OperatorsAreWrittenAsReferences) {
  TscXMLDocument doc;
  LoadDefinition(doc, PascalScriptDefinition);
  TscXMLItem* relop = doc.Root()->FindItem("relop")->Items(0);
  EXPECT_EQ(relop->Items(2)->Items(1)->Prop("addtext"), "<>");
  EXPECT_EQ(relop->Items(2)->Items(1)->Prop("skip"), "0");
  // The same document is loaded again, so relop, taken from the first grammar, is not used past
  // this line.
  LoadDefinition(doc, BasicScriptDefinition);
  EXPECT_EQ(doc.Root()->FindItem("addop")->Items(0)->Items(2)->Prop("text"), "&");
  EXPECT_EQ(doc.Root()->FindItem("addop")->Items(0)->Items(2)->Prop("addtext"), "strcat");
  EXPECT_EQ(doc.Root()->FindItem("forstmt")->Prop("node"), "vbforstmt");
}
