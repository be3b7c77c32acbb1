// The module's message and question box (for now the platform's message box with the markup's plain text).
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

class TFSB_BOX {
 public:
  // The message with a close button; caption empty: the application title.
  static void ShowMessage(const AnsiString& message, const AnsiString& helpText, const AnsiString& caption);
  // Yes and No; true for Yes.
  static bool AskQuestion(const AnsiString& question, const AnsiString& helpText, const AnsiString& caption);
};

void ShowHtmlMessage(const AnsiString& message, const AnsiString& helpText = {}, const AnsiString& caption = {});
bool AskHtmlQuestion(const AnsiString& question, const AnsiString& helpText = {}, const AnsiString& caption = {});

}  // namespace qz
