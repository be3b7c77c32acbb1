#include "htmlmarkup/HTMLMarkup.h"

#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace qz {

namespace {

bool StartsWithTag(std::string_view text, std::size_t at, std::string_view tag) {
  if (text.size() - at < tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != tag[i]) return false;
  return true;
}

AnsiString BoxCaption(const AnsiString& caption) {
  return caption.empty() && Application ? Application->Title() : caption;
}

// With QZ_MESSAGE_LOG set, every text the box shows is appended to that file (UTF-8, one line break
// each), for runs without anyone looking at the screen.
void LogBoxText(const AnsiString& text) {
  const char* log = std::getenv("QZ_MESSAGE_LOG");
  if (!log || !*log) return;
  std::ofstream(log, std::ios::app | std::ios::binary)
      << AnsiToUtf8(StringReplace(text, "\r\n", "\n", rfReplaceAll)) << '\n';
}

}  // namespace

AnsiString MarkupToPlainText(std::string_view text) {
  AnsiString broken;
  for (std::size_t i = 0; i < text.size();) {
    if (StartsWithTag(text, i, "<BR>") || StartsWithTag(text, i, "<HR>")) {
      broken += "\r\n";
      i += 4;
    } else {
      broken += text[i++];
    }
  }
  AnsiString plain;
  bool inTag = false;
  for (char c : broken) {
    if (c == '<') inTag = true;
    else if (c == '>' && inTag) inTag = false;
    else if (!inTag) plain += c;
  }
  return plain;
}

AnsiString HtmlEscape(std::string_view text) {
  AnsiString out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

AnsiString PossibleErrorPrefix() { return "<B>Möglicher Fehler:</B><BR>"_a; }

THTMLLabel::THTMLLabel(TComponent* owner) : TCustomLabel(owner) {
  SetAutoSize(false);
  SetWordWrap(true);
  SetShowAccelChar(false);
}

void THTMLLabel::SetHTMLText(const AnsiString& value) {
  htmlText_ = value;
  // Entities are shown decoded; the rest of the markup is dropped.
  AnsiString plain = MarkupToPlainText(value);
  plain = StringReplace(plain, "&lt;", "<", rfReplaceAll);
  plain = StringReplace(plain, "&gt;", ">", rfReplaceAll);
  plain = StringReplace(plain, "&amp;", "&", rfReplaceAll);
  SetCaption(plain);
}

void THTMLLabel::Publish(TPublisher<THTMLLabel>& p) {
  p.String("HTMLText", &THTMLLabel::HTMLText, &THTMLLabel::SetHTMLText);
}

void TFSB_BOX::ShowMessage(const AnsiString& message, const AnsiString& helpText, const AnsiString& caption) {
  THTMLLabel decoder(nullptr);
  decoder.SetHTMLText(message);
  LogBoxText(decoder.Caption());
  Application->MessageBox(decoder.Caption(), BoxCaption(caption), MB_OK | MB_ICONINFORMATION);
}

bool TFSB_BOX::AskQuestion(const AnsiString& question, const AnsiString& helpText, const AnsiString& caption) {
  THTMLLabel decoder(nullptr);
  decoder.SetHTMLText(question);
  LogBoxText(decoder.Caption());
  return Application->MessageBox(decoder.Caption(), BoxCaption(caption), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowHtmlMessage(const AnsiString& message, const AnsiString& helpText, const AnsiString& caption) {
  TFSB_BOX::ShowMessage(message, helpText, caption);
}

bool AskHtmlQuestion(const AnsiString& question, const AnsiString& helpText, const AnsiString& caption) {
  return TFSB_BOX::AskQuestion(question, helpText, caption);
}

void RegisterHTMLControls() { RegisterClasses({THTMLLabel::StaticClass(), TMarkupLabel::StaticClass()}); }

}  // namespace qz
