#include "module/forms/core/UPlaceholders.h"

#include "foundation/UNumberFormats.h"
#include "foundation/Ustrutils.h"

#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>

namespace qz {

namespace {

AnsiString AmountText(Extended value) { return FormatFloat(GetAmountFormat(), value); }

}  // namespace

bool IsWordCharacter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) || c == '_' || b == 0xDF || AnsiUpperChar(c) != AnsiLowerChar(c);
}

const TPlaceholderTexts& Placeholders() {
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

TPlaceholderTexts PlaceholderValues(Extended sum, const TStatementTotals& totals) {
  TPlaceholderTexts t;
  const Extended n = totals.Netto ? sum : NetFromGross(sum, totals.SteuerHigh, true);
  t[0] = AmountText(n);
  t[2] = AmountText(AddPercent(AmountTextToFloat(t[0]), totals.SteuerHigh, true));
  const Extended net = AmountTextToFloat(t[0]), gross = AmountTextToFloat(t[2]);
  t[1] = AmountText(gross - net);
  const Extended restNet = totals.SummeNetto - net, restGross = totals.SummeBrutto - gross;
  t[3] = AmountText(restNet);
  t[4] = AmountText(restGross);
  t[5] = AmountText(restGross - restNet);
  t[7] = AmountText(totals.SummeNetto);
  t[8] = AmountText(totals.SummeBrutto);
  t[9] = AmountText(totals.SummeSteuerLow + totals.SummeSteuerHigh);
  return t;
}

int FindWholeWord(std::string_view text, std::string_view word, int from) {
  if (word.empty()) return -1;
  for (std::size_t p = text.find(word, std::max(from, 0)); p != std::string_view::npos; p = text.find(word, p + 1)) {
    const std::size_t end = p + word.size();
    const bool startsWord = p == 0 || !IsWordCharacter(text[p - 1]);
    const bool endsWord = end == text.size() || !IsWordCharacter(text[end]);
    if (startsWord && endsWord) return static_cast<int>(p);
  }
  return -1;
}

void ReplacePlaceholders(TTemplateEditor& editor, const TPlaceholderTexts& values, TStream& footerRtf) {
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
      p = editor.FindText(word, behind);
    }
  }
}

}  // namespace qz
