// The module's messages and questions in the markup. The message box (htmlmarkup/box) shows them once
// its start-up has run; before, and in programs without it, the platform's message box shows the plain
// text.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// Plain or marked-up text as one line of markup: line breaks (CR LF, CR, LF, any "<BR>") become "<br>",
// leading empty lines vanish, and after 21 lines come sixteen dots and the last line.
AnsiString TextToHtmlLines(const AnsiString& text);
// The text a plain message box shows for a message in the markup.
AnsiString HtmlPlainText(const AnsiString& markup);

// Shows a message or asks a question; true for OK or Yes.
using THtmlMessageProc = bool (*)(const AnsiString& text, const AnsiString& helpText, const AnsiString& caption,
                                  bool question);
extern THtmlMessageProc HtmlMessageProc;

// The message with a close button; caption empty: the application title.
void ShowHtmlMessage(const AnsiString& message, const AnsiString& helpText = {}, const AnsiString& caption = {});
// Yes and No; true for Yes.
bool AskHtmlQuestion(const AnsiString& question, const AnsiString& helpText = {}, const AnsiString& caption = {});

}  // namespace qz
