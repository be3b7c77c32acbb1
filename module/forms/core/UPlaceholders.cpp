/*
 * Works out the amounts of the statement and puts them in place of the placeholders in a template.
 * Placeholders and PlaceholderValues share one index order, which ReplacePlaceholders relies on to
 * pair word and value. It reaches the text only through TTemplateEditor, so it does not depend on
 * a particular control.
 */
#include "module/forms/core/UPlaceholders.h"

#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>

namespace qz {

bool IsWordCharacter(char c) {
  // std::isalnum needs a non-negative value, hence the cast. The sharp s, 0xDF, is named
  // separately because it has no capital in code page 1252 and the case comparison would miss it.
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) || c == '_' || b == 0xDF || AnsiUpperChar(c) != AnsiLowerChar(c);
}

const TPlaceholderTexts& Placeholders() {
  // The position is the index used in PlaceholderValues, so a change of order has to be made in
  // both.
  static const TPlaceholderTexts texts = {
      "[§ 35a Summe Netto]"_a, "[§ 35a Steueranteil]"_a, "[§ 35a Summe Brutto]"_a, "[Rest-Summe Netto]",
      "[Rest-Summe Brutto]",   "[Steueranteil]",          "[Originaltext]",         "[Summe total Netto]",
      "[Summe total Brutto]",  "[Summe total Steuer]"};
  return texts;
}

const AnsiString& DefaultTemplateText() {
  static const AnsiString text =
      "Der Lohnanteil entsprechend § 35a Abs. 2 S. 2 EStG, beträgt [§ 35a Summe Brutto] €, und enthält "
      "[§ 35a Steueranteil] € Steuer.\r\n"
      "Der Restanteil beträgt [Rest-Summe Brutto] €, einschliesslich [Steueranteil] € Steueranteil."_a;
  return text;
}

TPlaceholderTexts PlaceholderValues(const TDecimal& sum, const TStatementTotals& totals) {
  constexpr int Cents = 2;
  TPlaceholderTexts t;
  // The net is rounded first, the gross is derived from it and the tax is their difference, so the
  // three printed amounts agree. A gross sum of 119.00 at 19 percent gives 100.00, 119.00 and
  // 19.00.
  const TDecimal net = (totals.Netto ? sum : NetFromGross(sum, totals.SteuerHigh, true, Cents)).Rounded(Cents);
  const TDecimal gross = AddPercent(net, totals.SteuerHigh, true).Rounded(Cents);
  t[0] = FormatAmount(net);
  t[2] = FormatAmount(gross);
  t[1] = FormatAmount(gross - net);
  // The rest is what the share leaves of the totals: with 300.00 net and 357.00 gross in all, the
  // example leaves 200.00, 238.00 and 38.00 tax. Entry 6, [Originaltext], gets no value here.
  const TDecimal restNet = totals.SummeNetto - net, restGross = totals.SummeBrutto - gross;
  t[3] = FormatAmount(restNet);
  t[4] = FormatAmount(restGross);
  t[5] = FormatAmount(restGross - restNet);
  t[7] = FormatAmount(totals.SummeNetto);
  t[8] = FormatAmount(totals.SummeBrutto);
  t[9] = FormatAmount(totals.SummeSteuerLow + totals.SummeSteuerHigh);
  return t;
}

int FindWholeWord(std::string_view text, std::string_view word, int from) {
  if (word.empty()) return -1;
  // A hit inside a longer word moves the search on by one character: "ab" in "abc ab" is refused
  // at 0 and found at 4.
  for (std::size_t p = text.find(word, std::max(from, 0)); p != std::string_view::npos; p = text.find(word, p + 1)) {
    const std::size_t end = p + word.size();
    const bool startsWord = p == 0 || !IsWordCharacter(text[p - 1]);
    const bool endsWord = end == text.size() || !IsWordCharacter(text[end]);
    if (startsWord && endsWord) return static_cast<int>(p);
  }
  return -1;
}

void ReplacePlaceholders(TTemplateEditor& editor, const TPlaceholderTexts& values, TStream& footerRtf) {
  // The placeholders are handled in index order, each over the whole text, so an inserted footer
  // is still searched for those that come later in the list.
  for (int i = 0; i < PlaceholderCount; ++i) {
    const AnsiString word = Trim(Placeholders()[i]);
    for (int p = editor.FindText(word, 0); p >= 0;) {
      editor.Select(p, static_cast<int>(word.size()));
      int behind;
      if (i == OriginalTextPlaceholder) {
        footerRtf.SetPosition(0);
        behind = editor.ReplaceSelectionRtf(footerRtf);
      } else {
        behind = editor.ReplaceSelection(values[i]);
      }
      // Searching on behind the insertion keeps a footer that itself contains [Originaltext] from
      // being expanded endlessly.
      p = editor.FindText(word, behind);
    }
  }
}

}  // namespace qz
