// The HTML mini-markup as the module uses it for now: labels and the message and question box show
// their markup as plain text.
#pragma once

#include "platform/controls/StdCtrls.h"

#include <string_view>

namespace qz {

// "<BR>" and "<HR>" (any case) become CR LF, then every run from "<" to ">" is removed; entities stay.
AnsiString MarkupToPlainText(std::string_view text);
// The text with "&", "<" and ">" written as entities, so that it shows as it is inside markup.
AnsiString HtmlEscape(std::string_view text);

// "<B>Möglicher Fehler:</B><BR>"
AnsiString PossibleErrorPrefix();

// A label whose HTMLText is shown (as plain text for now).
class THTMLLabel : public TCustomLabel {
  QZ_CLASS(THTMLLabel, TCustomLabel)

 public:
  explicit THTMLLabel(TComponent* owner);
  const AnsiString& HTMLText() const { return htmlText_; }
  void SetHTMLText(const AnsiString& value);

  static void Publish(TPublisher<THTMLLabel>& p);

 private:
  AnsiString htmlText_;
};

// The label class of the module's forms.
class TMarkupLabel : public THTMLLabel {
  QZ_CLASS(TMarkupLabel, THTMLLabel)

 public:
  explicit TMarkupLabel(TComponent* owner) : THTMLLabel(owner) {}
};

// The module's message and question box.
class TFSB_BOX {
 public:
  // The message with an OK button; caption empty: the application title.
  static void ShowMessage(const AnsiString& message, const AnsiString& helpText, const AnsiString& caption);
  // Yes and No; true for Yes.
  static bool AskQuestion(const AnsiString& question, const AnsiString& helpText, const AnsiString& caption);
};

void ShowHtmlMessage(const AnsiString& message, const AnsiString& helpText = {}, const AnsiString& caption = {});
bool AskHtmlQuestion(const AnsiString& question, const AnsiString& helpText = {}, const AnsiString& caption = {});

void RegisterHTMLControls();

}  // namespace qz
