// The statement template: its placeholders, the ten values computed from the § 35a sum and the order's
// totals, and the filling of a template through an editor interface.
#pragma once

#include "foundation/UDecimal.h"
#include "platform/rtl/Types.h"

#include <array>
#include <string_view>

namespace qz {

class TStream;

constexpr int PlaceholderCount = 10;
// Index of "[Originaltext]", replaced by the order's previous footer text as rich text.
constexpr int OriginalTextPlaceholder = 6;
using TPlaceholderTexts = std::array<AnsiString, PlaceholderCount>;

// The placeholders in the order in which they are replaced and listed.
const TPlaceholderTexts& Placeholders();
// The template of a first run: two lines joined by CR LF.
const AnsiString& DefaultTemplateText();

// The order's values of the exchange table.
struct TStatementTotals {
  bool Netto = false;         // the order's prices are net
  TDecimal SteuerHigh;       // CPSTEUERHIGH, the full VAT rate
  TDecimal SummeNetto;       // SUMMENETTO
  TDecimal SummeBrutto;      // SUMMEBRUTTO
  TDecimal SummeSteuerLow;   // SUMMESTEUERLOW
  TDecimal SummeSteuerHigh;  // SUMMESTEUERHIGH
};

// The amount texts of the placeholders for the § 35a sum (text 6 stays empty), in exact decimals. The net
// and the gross are rounded half away from zero to the cent (their texts) before they are used again, so the
// texts agree to the cent; the gross is computed from the rounded net.
TPlaceholderTexts PlaceholderValues(const TDecimal& sum, const TStatementTotals& totals);

// What filling a template needs of the editor that holds it. Positions count characters.
class TTemplateEditor {
 public:
  virtual ~TTemplateEditor() = default;
  // The first occurrence of text at or after from with matching case and no word character right before
  // or behind it; -1 when none.
  virtual int FindText(const AnsiString& text, int from) = 0;
  virtual void Select(int start, int length) = 0;
  // Replace the selection; they return the position behind the inserted content.
  virtual int ReplaceSelection(const AnsiString& text) = 0;
  virtual int ReplaceSelectionRtf(TStream& rtf) = 0;
};

// Letters (Windows-1252), digits and "_".
bool IsWordCharacter(char c);
// The first case-matching occurrence of word in text at or after from that has no word character right
// before or behind it; -1 when none.
int FindWholeWord(std::string_view text, std::string_view word, int from);

// Replaces every placeholder, in table order, by its value; "[Originaltext]" by footerRtf (rewound for
// each insertion). The search goes on behind each insertion, so an inserted text is never searched for
// its own placeholder again; placeholders after it in the table are replaced inside it too.
void ReplacePlaceholders(TTemplateEditor& editor, const TPlaceholderTexts& values, TStream& footerRtf);

}  // namespace qz
