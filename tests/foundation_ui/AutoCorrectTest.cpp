/*
 * Exercises the auto-correct rule table, the style tokens that turn markup into an entry's style,
 * the text helpers, and the hook that adjusts newly announced forms. The fixture calls
 * InitAutoCorrect before each of its tests and DoneAutoCorrect after it. Style tokens are run one
 * at a time through their Proc, without a surrounding text. The form hook cases stand apart from
 * the fixture: they register wrapper classes, announce a form and look at what changed on it.
 */
#include "foundation/ui/UAutoCorrect.h"

#include "foundation/ui/FormHook.h"
#include "foundation/ui/UFormLookAndFeelHook.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

class AutoCorrect : public ::testing::Test {
 protected:
  void SetUp() override { InitAutoCorrect(); }
  void TearDown() override { DoneAutoCorrect(); }
  bool HasRule(const char* from, const char* to) {
    // Starts at 23 so that the rules before it, such as "i" with the context "sng", cannot answer
    // a question about keyboard neighbours.
    for (std::size_t i = 23; i < ReplaceTable().size(); ++i)
      if (ReplaceTable()[i].Pattern == from && ReplaceTable()[i].Replacement == to) return true;
    return false;
  }
};

TEST_F(AutoCorrect, RuleTableAndKeyboardNeighboursOfTheGermanLayout) {
  const auto& rules = ReplaceTable();
  // Stops the test here if the table is too short, because the fixed indices below go up to 23.
  ASSERT_GT(rules.size(), 23u);
  EXPECT_EQ(rules[0].Pattern, "i");
  EXPECT_EQ(rules[0].Context, "sng");
  EXPECT_EQ(rules[15].Context, "bdcd");
  EXPECT_EQ(rules[22].Replacement, "ier");
  EXPECT_EQ(rules[23].Mode, 2);
  EXPECT_EQ(rules[23].Flag, 1);
  EXPECT_EQ(KeyboardLayoutString(), "^1234567890ß´qwertzuiopü+asdfghjklöä#<yxcvbnm,.-"_a);
  EXPECT_TRUE(HasRule("q", "w"));
  EXPECT_TRUE(HasRule("w", "q"));
  // In the row "qwertz" the e is two keys from q, and only adjacent keys give a rule.
  EXPECT_FALSE(HasRule("q", "e"));
  EXPECT_TRUE(HasRule("g", "t"));   // row 3 reaches row 2 at k and k + 1
  EXPECT_TRUE(HasRule("g", "z"));
  EXPECT_TRUE(HasRule("y", "a"));   // row 4 position 2 reaches row 3 at k - 1
  EXPECT_TRUE(HasRule("p", "\xFC"));  // p -> ü
  EXPECT_FALSE(HasRule("a", "a"));
  // The case tables are indexed by the Cp1252 byte: 0xE4 is ä and 0xC4 is Ä.
  EXPECT_EQ(UpperCaseTable()[0xE4], "\xC4");
  EXPECT_EQ(LowerCaseTable()['Q'], "q");
  ASSERT_NE(DefaultCacheItem(), nullptr);
  EXPECT_EQ(DefaultCacheItem()->Kind(), 5);
  EXPECT_NE(AutoCorrectList(), nullptr);
}

TEST_F(AutoCorrect, TokensSetTheEntryStyle) {
  struct Case {
    int token;
    const char* input;
    Integer size;
    TColor color;
    TColor back;
    bool bold;
    bool isDefault;
  } cases[] = {
      {1, "x <FONT size=\"12\"> y", 12, clNone, clNone, false, false},
      {1, "<FONT size=\"zwölf\">", 0, clNone, clNone, false, true},
      {0, "< b>", 0, clNone, clNone, false, true},
      {0, "<B>text", 0, clNone, clNone, true, false},
      {2, "<FONT color=\"red\">", 0, clRed, clNone, false, false},
      {5, "<color clBlue>", 0, clBlue, clNone, false, false},
      {5, "<color nosuchcolour>", 0, clNone, clNone, false, true},
      {6, "<bgcolor Yellow>", 0, clNone, clYellow, false, false},
      {4, "<size 9>", 9, clNone, clNone, false, false},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case, so that no style carries over from the one before.
    TAutoCorrectEntry entry("wort", "");
    const TStyleToken& token = StyleTokens[c.token];
    token.Proc(token, entry, c.input);
    TAutoCorrectStyle* style = entry.GetStyle();
    EXPECT_EQ(style->Name(), "wort");
    EXPECT_EQ(style->Size(), c.size) << c.input;
    EXPECT_EQ(style->Color(), c.color) << c.input;
    EXPECT_EQ(style->BackColor(), c.back) << c.input;
    EXPECT_EQ(style->Bold(), c.bold) << c.input;
    // Input the token cannot use, such as the size "zwölf", the tag "< b>" or an unknown colour
    // name, leaves the style at its default.
    EXPECT_EQ(style->Default(), c.isDefault) << c.input;
  }
}

TEST_F(AutoCorrect, TextHelpersAndCacheItems) {
  EXPECT_EQ(PosText("", "a"), -1);
  EXPECT_EQ(PosText("abc", ""), -1);
  // Positions count from 1 and case is ignored; 0 means not found, and -1 that one of the two
  // texts is empty.
  EXPECT_EQ(PosText("xxABc", "abc"), 3);
  EXPECT_EQ(PosText("abc", "d"), 0);
  EXPECT_TRUE(HasUpperCase("aÄ"_a));
  EXPECT_FALSE(HasUpperCase("aä1"_a));
  TEntryCacheItem item(true, 4, new TAutoCorrectEntry("wort", "Ersatz"));
  EXPECT_FALSE(item.WordHasUpperCase());
  EXPECT_TRUE(item.WordOrStyleHasUpperCase());
  TAutoCorrectStyle style("s");
  style.SetSize(0);
  style.SetName("t");
  // Neither a size of 0 nor a new name makes a style count as changed.
  EXPECT_TRUE(style.Default());
}

// Fixture wrappers the earlier hook looks up by name.
class TColorWrapper : public TComponent {
  QZ_CLASS(TColorWrapper, TComponent)

 public:
  using TComponent::TComponent;
  // Static because the test itself creates no wrapper object it could ask.
  static inline TObject* LastForm = nullptr;
  void SetProperties(TObject* form) { LastForm = form; }
  static void Publish(TPublisher<TColorWrapper>& p) { p.Method("SetProperties", &TColorWrapper::SetProperties); }
};

class TLookAndFeelWrapper : public TComponent {
  QZ_CLASS(TLookAndFeelWrapper, TComponent)

 public:
  using TComponent::TComponent;
};

TEST(FormLookAndFeelHook, Cases) {
  InitGui();
  // A registered look-and-feel wrapper leaves the help context at 0 and keeps the colour wrapper
  // from being called, even if that is registered too.
  struct Case {
    bool lookAndFeelWrapper;
    bool colorWrapper;
    Integer helpContext;
    bool colored;
  } cases[] = {{false, false, 1, false}, {false, true, 1, true}, {true, true, 0, false}};
  for (const Case& c : cases) {
    if (c.lookAndFeelWrapper) RegisterClass(TLookAndFeelWrapper::StaticClass());
    if (c.colorWrapper) RegisterClass(TColorWrapper::StaticClass());
    TColorWrapper::LastForm = nullptr;
    TOwned<TForm> form(TForm::CreateNew(nullptr));
    InstallFormLookAndFeelHook();
    NotifyFormCreated(form.get(), 0);
    RemoveFormLookAndFeelHook();
    EXPECT_EQ(form->HelpContext(), c.helpContext);
    EXPECT_EQ(TColorWrapper::LastForm == form.get(), c.colored);
    // Both classes are unregistered after each case, so the next starts with neither.
    UnRegisterClass(TLookAndFeelWrapper::StaticClass());
    UnRegisterClass(TColorWrapper::StaticClass());
  }
}

}  // namespace
}  // namespace qz
