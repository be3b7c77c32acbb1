// One change of an editor's document, asked of the editor when it opens (`BeforeChange`, which stops live
// spelling); when it closes, live spelling goes on, unless the change's notification already let it go on.
#pragma once

namespace qz {

class TCustomRichFlowEdit;

class TRFChangeScope {
 public:
  // No editor allows no change. typing: a change that tells live spelling itself what it changed, so the walk keeps its place.
  explicit TRFChangeScope(TCustomRichFlowEdit* editor, bool allowPartialSelection = false, bool typing = false);
  ~TRFChangeScope();
  TRFChangeScope(const TRFChangeScope&) = delete;
  TRFChangeScope& operator=(const TRFChangeScope&) = delete;

  // The editor allowed the change (else it beeped and live spelling was left as it was).
  explicit operator bool() const { return allowed_; }

 private:
  TCustomRichFlowEdit* root_;  // outlives the cell editors a change may close
  bool allowed_ = false;
  unsigned continued_ = 0;     // the root's count of continuations when the change began
};

}  // namespace qz
