// The chooser of names that did not fit into the names menu: a list and "Einfügen".
#pragma once

#include "flatui/FlatControls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

class TManySalutationsFrm : public TForm {
  QZ_CLASS(TManySalutationsFrm, TForm)

 public:
  explicit TManySalutationsFrm(TComponent* owner) : TForm(owner) {}

  TListBox* LB = nullptr;
  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  TFlatButton* fclose = nullptr;

  // The selected name; empty when none is selected.
  AnsiString SelectedName();

  void FormCreate(TObject* Sender);
  // Fits the form to the names, selects the first and places the form on the preferred monitor.
  void FormShow(TObject* Sender);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  // OK with a selected name, else cancel.
  void Accept(TObject* Sender);

  static void Publish(TPublisher<TManySalutationsFrm>& p);
};

}  // namespace qz
