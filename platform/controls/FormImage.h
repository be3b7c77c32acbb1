// Renders a form or control off screen (no window needs to be shown) to pixels or a PNG file.
#pragma once

#include "platform/controls/Controls.h"

namespace qz {

// The control's client area as it paints itself and its children.
PixelBuffer RenderControl(TControl* control);
// Writes RenderControl as a PNG file (SaveFileReplacing); EFCreateError when the file cannot be written.
void SaveControlImage(TControl* control, const AnsiString& fileName);

}  // namespace qz
