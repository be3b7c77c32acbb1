// The rich text editor of the benchmarks: on a borderless form of its own, 800 pixels high, its style's
// first font Arial.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/model/RFTextStyles.h"
#include "richtext/view/edit/RFEdit.h"

namespace qz::bench {

struct TRichEditorOnForm {
  TRFStyle style{nullptr};
  TOwned<TForm> form;
  TRichFlowEdit* editor;
  explicit TRichEditorOnForm(int width) {
    InitGui();
    RFRegisterItemClasses();
    style.TextStyles()->GetItem(0)->FontName = "Arial";
    form.reset(TForm::CreateNew(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetClientSize(width, 800);
    editor = new TRichFlowEdit(form.get());
    editor->SetParent(form.get());
    editor->SetBounds(0, 0, width, 800);
    editor->SetStyle(&style);
  }
  ~TRichEditorOnForm() { editor->Clear(); }
};

}  // namespace qz::bench
