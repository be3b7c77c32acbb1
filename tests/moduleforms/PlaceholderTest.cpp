/*
 * Checks how a template's placeholders become amounts and how these get into the text.
 * PlaceholderValues makes one text per placeholder from a sum and the order's totals, and
 * ReplacePlaceholders puts them in by finding, selecting and replacing through an editor. The
 * plain editor here keeps its text in a string, so the tests can compare the whole result.
 */
#include "module/forms/core/UPlaceholders.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// The template editor over plain text; rich text is inserted as its bytes.
class TPlainTemplateEditor : public TTemplateEditor {
 public:
  explicit TPlainTemplateEditor(AnsiString text) : text_(std::move(text)) {}
  int FindText(const AnsiString& text, int from) override { return FindWholeWord(text_, text, from); }
  void Select(int start, int length) override {
    start_ = start;
    length_ = length;
  }
  // Returns the position just after the inserted text, from where a search can go on without
  // entering what was inserted.
  int ReplaceSelection(const AnsiString& text) override {
    text_.replace(start_, length_, text);
    return start_ + static_cast<int>(text.size());
  }
  // Reads from the stream's current position to its end, so the stream has to be set back before
  // the same footer is inserted a second time.
  int ReplaceSelectionRtf(TStream& rtf) override {
    AnsiString data(static_cast<std::size_t>(rtf.Size() - rtf.Position()), '\0');
    rtf.ReadBuffer(data.data(), static_cast<Integer>(data.size()));
    return ReplaceSelection(data);
  }
  const AnsiString& Text() const { return text_; }

 private:
  AnsiString text_;
  int start_ = 0, length_ = 0;
};

TStatementTotals NetOrder() {
  TStatementTotals t;
  t.Netto = true;
  t.SteuerHigh = 19;
  t.SummeNetto = 5000;
  t.SummeBrutto = 5950;
  t.SummeSteuerLow = 0;
  t.SummeSteuerHigh = 950;
  return t;
}

TEST(Placeholders, ValuesOfANetOrder) {
  // The tax on 1.000 is 190, which leaves 5.000 - 1.000 = 4.000 net and 5.950 - 1.190 = 4.760
  // gross. The empty seventh text belongs to the footer, which is inserted from its stream.
  const TPlaceholderTexts values = PlaceholderValues(1000, NetOrder());
  const char* expected[] = {"1.000,00", "190,00", "1.190,00", "4.000,00", "4.760,00",
                            "760,00",   "",       "5.000,00", "5.950,00", "950,00"};
  for (int i = 0; i < PlaceholderCount; ++i) EXPECT_EQ(values[i], expected[i]) << i;
}

TEST(Placeholders, ValuesOfAGrossOrderAgreeToTheCent) {
  TStatementTotals t = NetOrder();
  t.Netto = false;
  TPlaceholderTexts values = PlaceholderValues(119, t);
  EXPECT_EQ(values[0], "100,00");
  EXPECT_EQ(values[1], "19,00");
  EXPECT_EQ(values[2], "119,00");
  EXPECT_EQ(values[3], "4.900,00");

  // 100 / 1.19 = 84.0336...: the gross value is computed from the rounded net text.
  values = PlaceholderValues(100, t);
  EXPECT_EQ(values[0], "84,03");
  EXPECT_EQ(values[2], "100,00");
  // The tax is the difference of the two shown amounts, 100,00 - 84,03, so the three agree.
  EXPECT_EQ(values[1], "15,97");
}

TEST(Placeholders, TheDefaultTemplateIsFilledCompletely) {
  TPlainTemplateEditor editor(DefaultTemplateText());
  TStringStream footer("alt");
  ReplacePlaceholders(editor, PlaceholderValues(1000, NetOrder()), footer);
  EXPECT_EQ(editor.Text(),
            "Der Lohnanteil entsprechend § 35a Abs. 2 S. 2 EStG, beträgt 1.190,00 €, und enthält 190,00 € Steuer.\r\n"
            "Der Restanteil beträgt 4.760,00 €, einschliesslich 760,00 € Steueranteil."_a);
  EXPECT_EQ(editor.Text().find('['), AnsiString::npos);
}

TEST(Placeholders, EveryOccurrenceAndTheInsertedFooter) {
  TPlainTemplateEditor editor("[Summe total Netto]|[Originaltext]|[Summe total Netto]|[Originaltext]");
  // Placeholders are replaced in table order. Those after the footer's own entry are still filled
  // inside it, while earlier ones and the footer's own name stay as they are.
  TStringStream footer("{[Summe total Brutto] [§ 35a Summe Netto] [Originaltext]}"_a);
  ReplacePlaceholders(editor, PlaceholderValues(1000, NetOrder()), footer);
  EXPECT_EQ(editor.Text(), "5.000,00|{5.950,00 [§ 35a Summe Netto] [Originaltext]}|5.000,00|"
                           "{5.950,00 [§ 35a Summe Netto] [Originaltext]}"_a);
}

TEST(Placeholders, WholeWordsWithMatchingCase) {
  EXPECT_EQ(FindWholeWord("a [Steueranteil] b", "[Steueranteil]", 0), 2);
  EXPECT_EQ(FindWholeWord("a [steueranteil] b", "[Steueranteil]", 0), -1);
  EXPECT_EQ(FindWholeWord("[X][X]", "[X]", 1), 3);
  // The search starts past the first word, then skips "Summen" as a longer word and "summe" for
  // its case.
  EXPECT_EQ(FindWholeWord("Summe Summen summe Summe", "Summe", 1), 19);
  // Underscores and letters beyond ASCII count as parts of a word.
  EXPECT_EQ(FindWholeWord("xSumme Summe_ \xE4Summe", "Summe", 0), -1);
  EXPECT_EQ(FindWholeWord("abc", "", 0), -1);
}

TEST(Placeholders, TableOrder) {
  ASSERT_EQ(Placeholders().size(), 10u);
  EXPECT_EQ(Placeholders()[0], "[§ 35a Summe Netto]"_a);
  EXPECT_EQ(Placeholders()[OriginalTextPlaceholder], "[Originaltext]");
  EXPECT_EQ(Placeholders()[9], "[Summe total Steuer]");
}

}  // namespace
}  // namespace qz
