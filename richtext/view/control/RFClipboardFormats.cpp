/*
 * Holds the numbers the system assigns to four clipboard format names; they are 0 until
 * RFRegisterClipboardFormats runs, and registering a name again yields the same number.
 */
#include "richtext/view/control/RFClipboardFormats.h"

#include "platform/os/ClipboardFormats.h"

namespace qz {

Word CFRichFlowFormat = 0, CFRichTextFormat = 0, CFUniformResourceLocator = 0, CFHTMLFormat = 0;

void RFRegisterClipboardFormats() {
  CFRichFlowFormat = static_cast<Word>(RegisterClipboardFormat("RichFlow Format"));
  CFRichTextFormat = static_cast<Word>(RegisterClipboardFormat("Rich Text Format"));
  CFUniformResourceLocator = static_cast<Word>(RegisterClipboardFormat("UniformResourceLocator"));
  CFHTMLFormat = static_cast<Word>(RegisterClipboardFormat("HTML Format"));
}

}  // namespace qz
