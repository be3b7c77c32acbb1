#include "htmlmarkup/sb.h"

#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/StrUtils.h"

#include <cstdlib>
#include <fstream>

namespace qz {

namespace {

AnsiString BoxCaption(const AnsiString& caption) {
  return caption.empty() && Application ? Application->Title() : caption;
}

// The markup as plain text with the escapes of HtmlEscape undone.
AnsiString BoxText(const AnsiString& markup) {
  AnsiString plain = MarkupToPlainText(markup);
  plain = StringReplace(plain, "&lt;", "<", rfReplaceAll);
  plain = StringReplace(plain, "&gt;", ">", rfReplaceAll);
  return StringReplace(plain, "&amp;", "&", rfReplaceAll);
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

void TFSB_BOX::ShowMessage(const AnsiString& message, const AnsiString&, const AnsiString& caption) {
  const AnsiString text = BoxText(message);
  LogBoxText(text);
  Application->MessageBox(text, BoxCaption(caption), MB_OK | MB_ICONINFORMATION);
}

bool TFSB_BOX::AskQuestion(const AnsiString& question, const AnsiString&, const AnsiString& caption) {
  const AnsiString text = BoxText(question);
  LogBoxText(text);
  return Application->MessageBox(text, BoxCaption(caption), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ShowHtmlMessage(const AnsiString& message, const AnsiString& helpText, const AnsiString& caption) {
  TFSB_BOX::ShowMessage(message, helpText, caption);
}

bool AskHtmlQuestion(const AnsiString& question, const AnsiString& helpText, const AnsiString& caption) {
  return TFSB_BOX::AskQuestion(question, helpText, caption);
}

}  // namespace qz
