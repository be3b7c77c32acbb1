/*
 * Tests TStringList as a sorted set, a table of names and values, and a converter between lines
 * and text. The text forms are CommaText, DelimitedText with its delimiter and strict settings,
 * and Text with line breaks. Further tests cover change events, copying, sorting and streams.
 * Lines turns a list into a vector so that whole contents can be compared at once.
 */
#include "platform/classes/StringLists.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

std::vector<AnsiString> Lines(const TStrings& s) {
  std::vector<AnsiString> v;
  for (int i = 0; i < s.Count(); ++i) v.push_back(s[i]);
  return v;
}

TEST(StringLists, SortedListsFindCaseInsensitivelyAndHandleDuplicates) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"delta", "Alpha", "charlie", "Bravo", "alpha"}) list.Add(s);
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"Alpha", "Bravo", "charlie", "delta"}));  // dupIgnore
  int index = -1;
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 2);
  // On a miss, index receives the place where the string would go: Bz belongs between Bravo at 1
  // and charlie at 2.
  EXPECT_FALSE(list.Find("Bz", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.IndexOf("DELTA"), 3);
  EXPECT_EQ(list.Add("ALPHA"), 0);  // the existing entry
  list.SetDuplicates(dupError);
  try {
    list.Add("bravo");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "Liste erlaubt keine Duplikate");
  }
  list.SetDuplicates(dupAccept);
  list.Add("bravo");
  // The refused Add left 4 entries; with dupAccept bravo becomes the fifth.
  EXPECT_EQ(list.Count(), 5);
  // The order decides the place in a sorted list, so writing to a chosen index is refused.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
  EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
  // Windows-1252 letters sort by the locale: Ä beside A, not after Z.
  TStringList umlauts;
  umlauts.SetSorted(true);
  for (const char* s : {"Zeta", "\xC4pfel", "Apfel"}) umlauts.Add(s);
  EXPECT_EQ(umlauts[2], "Zeta");
}

TEST(StringLists, CaseSensitiveSortsAgain) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupAccept);
  for (const char* s : {"b", "B", "a", "A"}) list.Add(s);
  // Changing the comparison makes the old order invalid for Find. The list has to be sorted again,
  // or some of the entries would be missed below.
  list.SetCaseSensitive(true);
  int index = -1;
  for (int i = 0; i < list.Count(); ++i) {
    EXPECT_TRUE(list.Find(list[i], index)) << list[i];
    EXPECT_EQ(list[index], list[i]);
  }
}

TEST(StringLists, NamesAndValues) {
  TStringList list;
  list.SetText("KEY=1\r\nother=a=b\r\nnoseparator\r\n");
  EXPECT_EQ(list.Values("key"), "1");
  EXPECT_EQ(list.Values("OTHER"), "a=b");
  // An entry without separator has no name, so the result is empty, as for a name that is absent.
  EXPECT_EQ(list.Values("noseparator"), "");
  EXPECT_EQ(list.IndexOfName("noseparator"), -1);
  EXPECT_EQ(list.Names(1), "other");
  EXPECT_EQ(list.ValueFromIndex(1), "a=b");
  EXPECT_EQ(list.ValueFromIndex(-1), "");
  list.SetValues("new", "x");
  EXPECT_EQ(list[3], "new=x");
  list.SetValues("key", "2");
  // The whole line is replaced, so the name takes the spelling of the call: KEY=1 becomes key=2.
  EXPECT_EQ(list[0], "key=2");
  // An empty value deletes the line.
  list.SetValues("KEY", "");
  EXPECT_EQ(list.IndexOfName("key"), -1);
  list.SetValues("absent", "");
  // Three lines, plus new, minus key. Setting an absent name to an empty value adds nothing.
  EXPECT_EQ(list.Count(), 3);
  // Lines are split at the new separator from here on; the stored text itself does not change.
  list.SetNameValueSeparator(':');
  list.Add("host:local");
  EXPECT_EQ(list.Values("HOST"), "local");
  list.SetValueFromIndex(3, "remote");
  EXPECT_EQ(list[3], "host:remote");
}

TEST(StringLists, CommaTextRoundTripsWithQuotesAndBlanks) {
  struct Case {
    std::vector<AnsiString> lines;
    const char* text;
  };
  // Blanks, control characters, commas and quotes force quoting, and inner quotes are doubled. A
  // single empty line is written as two quotes, since empty text already means a list without
  // lines.
  std::vector<Case> cases = {
      {{"a", "b c", "d\"e", "", "f,g"}, "a,\"b c\",\"d\"\"e\",,\"f,g\""},
      {{""}, "\"\""},
      {{}, ""},
      {{"x", "tab\there"}, "x,\"tab\there\""},
  };
  for (auto& c : cases) {
    TStringList list;
    for (auto& l : c.lines) list.Add(l);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Lines(back), c.lines.empty() ? std::vector<AnsiString>{} : c.lines) << c.text;
  }
}

TEST(StringLists, DelimitedTextParsingRules) {
  struct Case {
    const char* text;
    char delimiter;
    bool strict;
    std::vector<AnsiString> lines;
  };
  // Without strict, blanks end an item just as the delimiter does. A quote left open runs to the
  // end of the text.
  std::vector<Case> cases = {
      {"  a b ,c", ',', false, {"a", "b", "c"}},          // blanks separate too
      {"a,", ',', false, {"a", ""}},                       // trailing delimiter: empty last item
      {"\"x\"\"y\",z", ',', false, {"x\"y", "z"}},
      {" a b ;c", ';', true, {" a b ", "c"}},              // strict: only the delimiter
      {"a;;b", ';', true, {"a", "", "b"}},
      {"\"open", ',', false, {"open"}},
  };
  for (auto& c : cases) {
    TStringList list;
    list.SetDelimiter(c.delimiter);
    list.SetStrictDelimiter(c.strict);
    list.SetDelimitedText(c.text);
    EXPECT_EQ(Lines(list), c.lines) << c.text;
  }
  TStringList list;
  list.SetDelimiter(';');
  list.SetStrictDelimiter(true);
  list.Add("a b");
  list.Add("c;d");
  // When writing in strict mode a blank needs no quotes, but an item that contains the delimiter
  // does.
  EXPECT_EQ(list.DelimitedText(), "a b;\"c;d\"");
}

TEST(StringLists, TextSplitsAtCrLfLfAndCrAndWritesCrLf) {
  TStringList list;
  list.SetText("one\r\ntwo\nthree\rfour\n\rfive");
  // LF followed by CR counts as two breaks, not one, which gives the empty line after four.
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"one", "two", "three", "four", "", "five"}));
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n\r\nfive\r\n");
  list.SetText("last\r\n");
  // The final break ends the last line and does not begin an empty one.
  EXPECT_EQ(list.Count(), 1);
  // The explicit length keeps the zero byte in the argument. The text ends at that byte, so b is
  // not read.
  list.SetText(std::string_view("a\0b", 3));
  EXPECT_EQ(Lines(list), std::vector<AnsiString>{"a"});
}

TEST(StringLists, ChangeEventsAreBracketedByUpdates) {
  TStringList list;
  int changes = 0, changing = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.OnChanging = [&](TObject*) { ++changing; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  // The three changes up to EndUpdate raise one OnChanging and one OnChange together, which brings
  // each counter from 1 to 2.
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.Exchange(0, 2);
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"c", "b", "a"}));
  // The item is taken out first and then put at index 2, so c moves behind b and a.
  list.Move(0, 2);
  EXPECT_EQ(Lines(list), (std::vector<AnsiString>{"b", "a", "c"}));
}

TEST(StringLists, AssignAddStringsObjectsAndCustomSort) {
  TStringList a;
  TObject o1, o2;
  a.AddObject("one", &o1);
  a.AddObject("two", &o2);
  // Set to something other than the equals sign, so that the check on b shows that Assign carries
  // the separator over.
  a.SetNameValueSeparator(':');
  TStringList b;
  b.Add("old");
  b.Assign(&a);
  EXPECT_EQ(Lines(b), Lines(a));
  EXPECT_EQ(b.Objects(1), &o2);
  EXPECT_EQ(b.NameValueSeparator(), ':');
  EXPECT_EQ(b.IndexOfObject(&o1), 0);
  EXPECT_TRUE(a.Equals(&b));
  b.AddStrings(&a);
  EXPECT_EQ(b.Count(), 4);
  // Orders longer strings first. All four have length 3 and compare equal, so only the size is
  // checked and not the order.
  b.CustomSort([](TStringList* l, int x, int y) { return static_cast<int>((*l)[y].size()) - static_cast<int>((*l)[x].size()) ; });
  EXPECT_EQ(b[0].size(), 3u);
  b.Sort();
  EXPECT_EQ(Lines(b), (std::vector<AnsiString>{"one", "one", "two", "two"}));
  EXPECT_THROW(b.Objects(4), EStringListError);
}

TEST(StringLists, StreamsCarryTheText) {
  TStringList list;
  list.Add("a\xE4");
  list.Add("b");
  TMemoryStream stream;
  list.SaveToStream(&stream);
  // Each letter takes one byte, ä included: 2 + 2 for the first line with its CR LF and 1 + 2 for
  // the second.
  EXPECT_EQ(stream.Size(), 7);
  // Saving left the position at the end, where there is nothing more to read.
  stream.SetPosition(0);
  TStringList back;
  back.LoadFromStream(&stream);
  EXPECT_EQ(Lines(back), Lines(list));
}

}  // namespace
}  // namespace qz
