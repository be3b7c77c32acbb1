// What the rich text controls' units set up when a program starts: the theme functions, the clipboard
// formats, the scroll-bar routines and the animator factory; the shutdown gives the theme library back.
#pragma once

namespace qz {

void RichTextControlStartup();
void RichTextControlShutdown();

}  // namespace qz
