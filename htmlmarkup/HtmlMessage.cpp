/*
 * Shows a notice or a yes/no question written in markup. Both entry points meet in Show, which
 * hands the untouched markup to an installed handler or else flattens it through TextToHtmlLines
 * and HtmlPlainText for a system message box.
 */
#include "htmlmarkup/HtmlMessage.h"

#include "foundation/Ustrutils.h"
#include "htmlmarkup/HTMLMarkup.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/StrUtils.h"

#include <vector>

namespace qz {

// While null, the system message box is used.
THtmlMessageProc HtmlMessageProc = nullptr;

namespace {

constexpr int MaxLines = 21;

}  // namespace

AnsiString TextToHtmlLines(const AnsiString& text) {
  AnsiString s = text;
  ReplaceAllText(s, "\r\n", "<BR>");
  // Both break forms end up as CR LF, so one split handles them.
  ReplaceAllText(s, "<BR>", "\r\n");
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t end = s.find_first_of("\r\n", start);
    lines.push_back(s.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start));
    if (end == AnsiString::npos) break;
    // CR LF counts as one break, a lone CR or LF also as one.
    start = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  AnsiString result;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Leading empty lines vanish, since the result is still empty after them.
    if (result.empty()) {
      result = lines[i];
    } else {
      result += "<br>" + lines[i];
    }
    if (i == MaxLines - 1 && i + 1 < lines.size()) {
      result += "<br>................<br>" + lines.back();
      break;
    }
  }
  return result;
}

AnsiString HtmlPlainText(const AnsiString& markup) {
  AnsiString plain = MarkupToPlainText(TextToHtmlLines(markup));
  plain = StringReplace(plain, "&lt;", "<", rfReplaceAll);
  plain = StringReplace(plain, "&gt;", ">", rfReplaceAll);
  // Decoded last, so "&amp;lt;" gives "&lt;" and not "<".
  return StringReplace(plain, "&amp;", "&", rfReplaceAll);
}

namespace {

bool Show(const AnsiString& text, const AnsiString& helpText, const AnsiString& caption, bool question) {
  if (HtmlMessageProc) return HtmlMessageProc(text, helpText, caption, question);
  // The help text is not shown on this path.
  const int answer = Application->MessageBox(HtmlPlainText(text), caption,
                                             question ? MB_YESNO | MB_ICONQUESTION : MB_OK | MB_ICONINFORMATION);
  return answer == IDYES || answer == IDOK;
}

}  // namespace

void ShowHtmlMessage(const AnsiString& message, const AnsiString& helpText, const AnsiString& caption) {
  Show(message, helpText, caption, false);
}

bool AskHtmlQuestion(const AnsiString& question, const AnsiString& helpText, const AnsiString& caption) {
  return Show(question, helpText, caption, true);
}

}  // namespace qz
