// What the rich text controls' units set up when a program starts: the theme functions, the clipboard
// formats and the scroll-bar routines; the shutdown gives the theme library back.
#pragma once

namespace qz {

void RichTextControlStartup();
void RichTextControlShutdown();

}  // namespace qz
