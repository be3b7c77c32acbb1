/*
 * Runs the set-up steps of the rich text controls in one call and installs RFMakeBitmapAnimator as
 * animator factory; the shutdown releases the themes.
 */
#include "richtext/view/control/RFControlStartup.h"

#include "richtext/view/control/RFAnimator.h"
#include "richtext/view/control/RFClipboardFormats.h"
#include "richtext/view/control/RFScroll.h"
#include "richtext/view/control/RFThemes.h"

namespace qz {

void RichTextControlStartup() {
  RFLoadThemes();
  RFRegisterClipboardFormats();
  RFInitScrollBarRoutines();
  RFAnimatorFactory = RFMakeBitmapAnimator;
}

void RichTextControlShutdown() { RFFreeThemes(); }

}  // namespace qz
