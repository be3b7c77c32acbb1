/*
 * Typing is raised just while BeforeChange runs, and lowered on both exits, so a later change is
 * not taken for typing. The destructor compares the root's continuation count, so spelling is not
 * resumed twice.
 */
#include "richtext/view/edit/RFChangeScope.h"

#include "richtext/view/edit/RFEdit.h"

namespace qz {

TRFChangeScope::TRFChangeScope(TCustomRichFlowEdit* editor, bool allowPartialSelection, bool typing)
    : root_(editor ? editor->RootEditor() : nullptr) {
  if (!editor) return;
  TRFEditRFData* data = editor->EditData();
  data->Typing = typing;
  try {
    allowed_ = editor->BeforeChange(allowPartialSelection);
  } catch (...) {
    data->Typing = false;
    throw;
  }
  data->Typing = false;
  continued_ = root_->spellingContinued_;
}

TRFChangeScope::~TRFChangeScope() {
  if (allowed_ && root_->spellingContinued_ == continued_) root_->ContinueSpellingAfterChange();
}

}  // namespace qz
