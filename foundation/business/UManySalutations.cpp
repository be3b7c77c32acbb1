/*
 * Runs a modal list of names. Creation sets the row height from the list's font, showing fits the
 * form to the entries and selects the first, and the key handler or Accept ends the dialog with a
 * modal result. LB must be filled before the form is shown, since FormShow measures its items.
 */
#include "foundation/business/UManySalutations.h"

#include "foundation/ui/FormHook.h"
#include "foundation/ui/UFormPlacement.h"
#include "platform/controls/FormReader.h"
#include "platform/gui/WinUser.h"

#include <algorithm>

QZ_FORM_RESOURCE(UManySalutations)

namespace qz {

AnsiString TManySalutationsFrm::SelectedName() {
  int index = LB->ItemIndex();
  return index >= 0 ? (*LB->Items())[index] : AnsiString();
}

void TManySalutationsFrm::FormCreate(TObject*) {
  NotifyDialogCreated(this, 0);
  LB->Canvas()->SetFont(LB->Font());
  // "Wg" has a tall letter and a descender, so the row holds either; 3 pixels keep the rows apart.
  // FormShow multiplies this height by the number of names.
  LB->SetItemHeight(LB->Canvas()->TextHeight("Wg") + 3);
}

void TManySalutationsFrm::FormShow(TObject*) {
  const TStrings& names = *LB->Items();
  int widest = 0;
  LB->Canvas()->SetFont(LB->Font());
  for (int i = 0; i < names.Count(); ++i) widest = std::max(widest, LB->Canvas()->TextWidth(names[i]));
  // Without names, or with blank ones only, the form keeps its size.
  if (widest > 0) {
    // Room for the vertical scroll bar is included, so that it does not cover the longest name.
    SetWidth(widest + 8 * GetSystemMetrics(SM_CXEDGE) + 8 * GetSystemMetrics(SM_CXDLGFRAME) +
             GetSystemMetrics(SM_CXVSCROLL));
    SetHeight(names.Count() * LB->ItemHeight() + Panel1->Height() +
              8 * (GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYEDGE)));
  }
  LB->SetItemIndex(0);
  PlaceFormOnMonitor(this, false);
}

void TManySalutationsFrm::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key == VK_RETURN) {
    Accept(this);
    // Zero marks the key as handled, so it gets no further processing.
    Key = 0;
  } else if (Key == VK_ESCAPE) {
    SetModalResult(mrCancel);
    Key = 0;
  }
}

// mrOk therefore implies a selected row for SelectedName.
void TManySalutationsFrm::Accept(TObject*) { SetModalResult(LB->ItemIndex() >= 0 ? mrOk : mrCancel); }

void TManySalutationsFrm::Publish(TPublisher<TManySalutationsFrm>& p) {
  p.Object("LB", &TManySalutationsFrm::LB, &TManySalutationsFrm::LB);
  p.Object("Panel1", &TManySalutationsFrm::Panel1, &TManySalutationsFrm::Panel1);
  p.Object("Panel2", &TManySalutationsFrm::Panel2, &TManySalutationsFrm::Panel2);
  p.Object("fclose", &TManySalutationsFrm::fclose, &TManySalutationsFrm::fclose);
  p.Method("FormCreate", &TManySalutationsFrm::FormCreate);
  p.Method("FormShow", &TManySalutationsFrm::FormShow);
  p.Method("FormKeyDown", &TManySalutationsFrm::FormKeyDown);
  p.Method("Accept", &TManySalutationsFrm::Accept);
}

}  // namespace qz
