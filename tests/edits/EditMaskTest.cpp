// The edit-mask engine: compiling mask texts, matching texts, and typing, pasting and deleting through it.
#include "edits/EditMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qz {
namespace {

// The positions of a mask: "R" a required class, "o" an optional one, a literal as its character.
std::string Shape(const char* maskText) {
  TEditMask mask;
  CompileEditMask(maskText, mask);
  std::string out;
  for (const TEditMaskItem& item : mask.Items)
    out += item.Kind == emkLiteral ? static_cast<char>(item.Info) : item.IsRequiredClass() ? 'R' : 'o';
  return out;
}

TEST(EditMask, CompilesOnlyWhatItUnderstands) {
  const struct {
    const char* mask;
    const char* shape;
  } cases[] = {
      {"00.00", "RRRR"},          {"00!.00", "RR.RR"},   {"9{3}", "ooo"},          {"9{0}", ""},
      {"9{x}", ""},               {"9{3", ""},           {"9{-2}", ""},            {"L[äö]{2}a", "RRo"},
      {"![ab#]c]", "ab]c"},       {"!(.,,),", ","},      {"!(.,", ""},             {"!(.,)", ""},
      {"!#!", "!"},               {"!", ""},             {"xyz.-#>{}| ", ""},     {"<u>C</u>c", "Ro"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shape(c.mask), c.shape) << c.mask;
  // A huge count is capped at the 16-bit limit; a later position no longer fits.
  TEditMask mask;
  CompileEditMask("9{99999999999}0", mask);
  EXPECT_EQ(mask.Count(), TEditMask::kMaxCount);
  ClearEditMask(mask);
  EXPECT_EQ(mask.Count(), 0);
}

TEST(EditMask, MatchesAndReformats) {
  const struct {
    const char* mask;
    const char* text;
    bool complete;
    const char* result;  // nullptr: refused
  } cases[] = {
      {"C(ab)", "a", false, nullptr},      {"C(ab)", "x", false, "x"},      {"C[ab]", "b", false, "b"},
      {"C[ab]", "x", false, nullptr},      {"c", "", true, ""},             {"c", "z", true, "z"},
      {"L", "\xC0", true, "\xC0"},         {"L", "\xA8", true, "\xA8"},     {"L", "5", true, nullptr},
      {"LLL", "Ab\xB8", true, "Ab\xB8"},   {"A", "7", true, "7"},           {"<u>LL</u>L", "ABC", true, "abC"},
      {"<l>L{2}", "a\xE4", true, "A\xC4"}, {"<ul>L", "A", true, "a"},       {"00!.00", "", false, ""},
      {"00!.00", "", true, nullptr},       {"00!.00", "12.", true, nullptr}, {"00!.00", "12.34", true, "12.34"},
      {"00!.00", "1234", true, "1234"},    {"00!.00", "12345", false, nullptr},
      {"9{3}!(.,,),9{2}", "12.5", true, "12,5"},
      {"9{3}!(.,,),9{2}", "12,5", true, "12,5"},
      // An optional start is given up for a later one: "b" cannot be the first position's letter.
      {"9L", "b", true, "b"},
  };
  for (const auto& c : cases) {
    TEditMask mask;
    CompileEditMask(c.mask, mask);
    AnsiString text = c.text;
    int reached = -1;
    const int r = ApplyEditMask(text, mask, c.complete, reached);
    if (!c.result) {
      EXPECT_EQ(r, -1) << c.mask << " " << c.text;
      EXPECT_EQ(text, c.text) << c.mask;
    } else {
      EXPECT_GE(r, 0) << c.mask << " " << c.text;
      EXPECT_EQ(text, c.result) << c.mask << " " << c.text;
    }
  }
}

class EditMaskTyping : public ::testing::Test {
 protected:
  void Use(const char* maskText) {
    CompileEditMask(maskText, mask_);
    text_.clear();
    caret_ = 0;
    int end = 0;
    MaskAppendLiterals(text_, mask_, 0, caret_, end);
  }
  bool Type(const AnsiString& keys, int selEnd = -1) {
    int end = selEnd < 0 ? caret_ : selEnd;
    return MaskInsertText(text_, keys, mask_, caret_, end);
  }
  // Backspace without a selection, as the masked edit runs it.
  void Backspace() {
    const int reached = MaskDeleteRange(text_, mask_, caret_ - 1, caret_);
    int end = caret_;
    MaskAppendLiterals(text_, mask_, reached, caret_, end);
    MaskTrimLiterals(text_, mask_, reached);
    caret_ = std::min<int>(caret_ - 1, static_cast<int>(text_.size()));
  }
  TEditMask mask_;
  AnsiString text_;
  int caret_ = 0;
};

TEST_F(EditMaskTyping, LiteralsComeAndGoWithTheirDigits) {
  Use("00!.00");
  EXPECT_TRUE(Type("1"));
  EXPECT_TRUE(Type("2"));
  EXPECT_EQ(text_, "12.");
  EXPECT_EQ(caret_, 3);
  EXPECT_FALSE(Type("x"));  // no position takes it
  EXPECT_EQ(text_, "12.");
  Backspace();
  EXPECT_EQ(text_, "1");
  // Leading literals are there before anything is typed.
  Use("![(+]00");
  EXPECT_EQ(text_, "(+");
  EXPECT_EQ(caret_, 2);
}

TEST_F(EditMaskTyping, PastesAreShortenedUntilTheyFit) {
  Use("00!.00");
  EXPECT_TRUE(Type("12345"));
  EXPECT_EQ(text_, "1234");
  EXPECT_EQ(caret_, 4);
  int reached = 0;
  AnsiString check = text_;
  EXPECT_GE(ApplyEditMask(check, mask_, true, reached), 0);  // a skipped literal is never required
  // A selection goes even when the insertion is refused.
  Use("00!.00");
  text_ = "12.3";
  caret_ = 0;
  EXPECT_FALSE(Type("x", 2));
  EXPECT_EQ(text_, ".3");
  // A caret past the text inserts at its end.
  Use("0{4}");
  text_ = "1";
  caret_ = 10;
  EXPECT_TRUE(Type("2"));
  EXPECT_EQ(text_, "12");
  EXPECT_EQ(caret_, 2);
}

TEST_F(EditMaskTyping, DeletingRemovesUntilTheRestFits) {
  Use("00!.00");
  text_ = "12.34";
  EXPECT_EQ(MaskDeleteRange(text_, mask_, 0, 0), 2);  // "2.34", ".34" do not fit; "34" does
  EXPECT_EQ(text_, "34");
  text_ = "12.34";
  EXPECT_EQ(MaskDeleteRange(text_, mask_, 3, 5), 3);
  EXPECT_EQ(text_, "12.");
  text_ = "12";
  EXPECT_EQ(MaskDeleteRange(text_, mask_, 7, 9), 2);  // past the end: nothing to delete
  EXPECT_EQ(text_, "12");
}

}  // namespace
}  // namespace qz
