#include "script/ScXML.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <random>

using namespace qz;

namespace {

std::unique_ptr<TscXMLDocument> Load(std::string_view text) {
  auto doc = std::make_unique<TscXMLDocument>();
  TStringStream stream(text);
  doc->LoadFromStream(&stream);
  return doc;
}

AnsiString Save(const TscXMLDocument& doc) {
  TStringStream stream;
  doc.SaveToStream(&stream);
  return stream.DataString();
}

AnsiString ErrorOf(std::string_view text) {
  try {
    Load(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace

TEST(ScXML, ReadsElementsAndDropsCharacterData) {
  auto doc = Load(
      "<?xml version=\"1.0\"?>\r\n<!-- head -->\n<language text=\"Pascal\">\n"
      "  <parser><commentline1 text=\"//\"/><skipeol text=\"0\" /></parser>\n"
      "  <B>some text</b>\n</LANGUAGE>trailing");
  TscXMLItem* root = doc->Root();
  EXPECT_EQ(root->Name, "language");
  EXPECT_EQ(root->Text, "text=\"Pascal\"");
  ASSERT_EQ(root->Count(), 2);
  TscXMLItem* parser = root->Items(0);
  ASSERT_EQ(parser->Count(), 2);
  EXPECT_EQ(parser->Items(0)->Text, "text=\"//\"");
  EXPECT_EQ(parser->Items(1)->Text, "text=\"0\" ");  // the blank before "/>" stays
  EXPECT_EQ(root->Items(1)->Name, "B");
  EXPECT_EQ(root->Items(1)->Count(), 0);
  EXPECT_EQ(parser->Items(1)->Root(), root);
  // Character data is gone: the element is written as an empty one.
  EXPECT_EQ(Save(*doc),
            "<?xml version=\"1.0\"?><language text=\"Pascal\"><parser><commentline1 text=\"//\"/>"
            "<skipeol text=\"0\" /></parser><B/></language>");
}

TEST(ScXML, EdgeCasesOfTheReader) {
  const struct {
    const char* text;
    const char* saved;  // after the prologue
  } cases[] = {
      {"<?xml?>", "</>"},                                          // prologue only: empty root
      {"<?xml?><a><b>", "<a><b/></a>"},                            // open elements close at the end
      {"<?xml?><a></A>", "<a/>"},                                  // end tags without case
      {"<?xml?><a><!----><b/></a>", "<a><b/></a>"},                // an empty comment is complete
      {"<?xml?><a><!-- x ---><c/> --><b/></a>", "<a><b/></a>"},    // "--->" does not end a comment
      {"<?xml?><a><!-- -- --><b/></a>", "<a><b/></a>"},            // two hyphens inside are harmless
      {"<!-- c --><?xml version=\"1.0\"?><a/>", "<a/>"},           // comments before the prologue
      {"<?xml?><a x=\"1\">", "<a x=\"1\"/>"},
      {"<?xml?><a><!-- unended", "<a/>"},                          // end of input inside a comment
  };
  for (const auto& c : cases) {
    auto doc = Load(c.text);
    EXPECT_EQ(Save(*doc), AnsiString("<?xml version=\"1.0\"?>") + c.saved) << c.text;
  }
}

TEST(ScXML, MalformedInputIsAnInvalidFileFormat) {
  const char* cases[] = {
      "",                            // no prologue
      "<a/>",                        // wrong prologue
      "<?XML?><a/>",                 // compared exactly
      "<?xml?><a <b>",               // "<" inside a tag
      "<?xml?><a x=\"1\"",           // end of input inside a tag
      "<?xml?><a><b></a></b>",       // end tag of another element
  };
  for (const char* text : cases) EXPECT_EQ(ErrorOf(text), "Invalid file format") << text;
}

TEST(ScXML, NestingIsCapped) {
  AnsiString deep = "<?xml?>";
  for (int i = 0; i <= MaxXMLDepth; ++i) deep += "<a>";
  EXPECT_EQ(ErrorOf(deep), "Invalid file format");
  AnsiString fits = "<?xml?>";
  for (int i = 0; i < MaxXMLDepth; ++i) fits += "<a>";
  fits += "<a/>";
  EXPECT_EQ(ErrorOf(fits), "no error");
}

TEST(ScXML, LoadsFromTheMiddleAndStopsAfterTheLastTag) {
  AnsiString text = "garbage<?xml?><a><b/></a>";
  const std::size_t end = text.size();
  text += AnsiString(10000, 'x');  // more than one read buffer behind the tree
  TStringStream stream(text);
  stream.SetPosition(7);
  TscXMLDocument doc;
  doc.LoadFromStream(&stream);
  EXPECT_EQ(doc.Root()->Name, "a");
  EXPECT_EQ(stream.Position(), static_cast<Int64>(end));
  // Starting before the prologue's "<" still finds it; starting inside it does not.
  stream.SetPosition(8);
  EXPECT_THROW(doc.LoadFromStream(&stream), Exception);
}

TEST(ScXML, PropDecodesReferences) {
  TscXMLItem item;
  item.Text =
      "Text=\"a&quot;b\" num=\"&#65;&#x41;&#$41;\" comma=\"&#300;\" amp=\"&amp;&lt;\" "
      "open=\"x&#65\" short=\"&#6\" bad=\"&#zz;\" noquote=\"abc";
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"text", "a\"b"},      {"TEXT", "a\"b"},     {"num", "AAA"},   {"comma", ","},
      {"amp", "&amp;&lt;"},  {"open", "x&#65"},    {"short", "&#6"}, {"noquote", ""},
      {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(item.Prop(c.name), c.value) << c.name;
  EXPECT_THROW(item.Prop("bad"), EConvertError);
  // A name that only ends another attribute's name is not found.
  item.Text = "xtext=\"1\"";
  EXPECT_EQ(item.Prop("text"), "");
}

TEST(ScXML, ChildListOperations) {
  TscXMLItem root;
  TscXMLItem* a = root.Add();
  a->Name = "a";
  TscXMLItem* b = root.FindItem("B");
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.FindItem("b"), b);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Find("A"), 0);
  EXPECT_EQ(root.Find("c"), -1);

  root.AddItem(a);  // re-adding moves it to the end
  EXPECT_EQ(root.Items(0), b);
  EXPECT_EQ(root.Items(1), a);

  TscXMLItem* c = b->Add();
  root.InsertItem(0, c);  // moved from b to the front of root
  EXPECT_EQ(b->Count(), 0);
  EXPECT_EQ(root.Items(0), c);
  EXPECT_EQ(c->Parent(), &root);

  delete a;  // leaves the parent's list
  EXPECT_EQ(root.Count(), 2);
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

TEST(ScXML, SaveWithIndentAndRoundTrip) {
  TscXMLDocument empty;
  EXPECT_EQ(Save(empty), "<?xml version=\"1.0\"?></>");

  TscXMLDocument doc;
  doc.Root()->Name = "language";
  doc.Root()->Text = "text=\"x\"";
  TscXMLItem* parser = doc.Root()->Add();
  parser->Name = "parser";
  TscXMLItem* kw = parser->Add();
  kw->Name = "keywords";
  kw->Text = " a=\"1\" b=\"&#60;\"";  // a leading blank is not doubled
  doc.Root()->Add()->Name = "empty";
  doc.IndentOutput = true;
  const AnsiString indented = Save(doc);
  EXPECT_EQ(indented,
            "<?xml version=\"1.0\"?>\r\n<language text=\"x\">\r\n  <parser>\r\n    <keywords a=\"1\" b=\"&#60;\"/>\r\n"
            "  </parser>\r\n  <empty/>\r\n</language>\r\n");

  doc.IndentOutput = false;
  kw->Text = "a=\"1\" b=\"&#60;\"";
  const AnsiString first = Save(doc);
  auto again = Load(first);
  EXPECT_EQ(Save(*again), first);
  EXPECT_EQ(again->Root()->Items(0)->Items(0)->Prop("b"), "<");
  auto fromIndented = Load(indented);
  EXPECT_EQ(Save(*fromIndented), first);
}

namespace {

// A random tree of the kind that survives a save: identifier names, attribute texts without "<" and
// ">" that neither begin nor end with a blank or "/".
void Grow(TscXMLItem* item, std::mt19937& random, int depth) {
  static const char* const names[] = {"a", "Rule", "x_1", "keyword", "B2"};
  static const char* const texts[] = {"", "text=\"1\"", "a=\"&#60;&#62;\" b=\"&quot;\"", "t=\"x y/z\"", "k"};
  item->Name = names[random() % 5];
  item->Text = texts[random() % 5];
  if (depth < 5)
    for (int n = static_cast<int>(random() % 4); n > 0; --n) Grow(item->Add(), random, depth + 1);
}

}  // namespace

TEST(ScXML, SaveReloadSaveGivesTheSameBytes) {
  std::mt19937 random(26);
  for (int round = 0; round < 200; ++round) {
    TscXMLDocument doc;
    doc.IndentOutput = round % 2 == 1;
    Grow(doc.Root(), random, 0);
    const AnsiString first = Save(doc);
    auto again = Load(first);
    again->IndentOutput = doc.IndentOutput;
    ASSERT_EQ(Save(*again), first) << first;
  }
}

TEST(ScXML, Files) {
  const AnsiString path = ::testing::TempDir() + "scxml_test.xml";
  TscXMLDocument doc;
  doc.Root()->Name = "root";
  doc.Root()->Add()->Name = "child";
  doc.SaveToFile(path);
  TscXMLDocument back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Root()->Name, "root");
  EXPECT_EQ(back.Root()->Count(), 1);
  EXPECT_THROW(back.LoadFromFile(path + ".missing"), EFOpenError);
}
