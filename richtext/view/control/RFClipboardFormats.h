// The clipboard formats of the rich text engine, registered by name at start-up.
#pragma once

#include "platform/rtl/Types.h"

namespace qz {

// "RichFlow Format" (a 4-byte length and RFF), "Rich Text Format", "UniformResourceLocator", "HTML Format".
extern Word CFRichFlowFormat, CFRichTextFormat, CFUniformResourceLocator, CFHTMLFormat;

void RFRegisterClipboardFormats();

}  // namespace qz
