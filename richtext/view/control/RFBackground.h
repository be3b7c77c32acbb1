// The painting of document backgrounds (declared with the background in the model) and control images.
#pragma once

#include "platform/controls/Graphics.h"
#include "richtext/model/RFBackground.h"
#include "richtext/view/control/RFScroll.h"

namespace qz {

// A bitmap of the control's size with the control drawn into it; the caller owns it.
TBitmap* GetControlImage(TControl* control);

}  // namespace qz
