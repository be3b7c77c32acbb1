// The rich text editor: the viewer with editing data, read-only and change control, current styles and the
// undo entry points.
#pragma once

#include "richtext/view/control/RichFlow.h"
#include "richtext/view/edit/RFERFData.h"

namespace qz {

enum TRFEditorOption {
  rfoClearTagOnStyleApp, rfoCtrlJumps, rfoDoNotWantReturns, rfoDoNotWantShiftReturns, rfoWantTabs,
  rfoAutoSwitchLang, rfoHideReadOnlyCaret, rfoNoImageResize, rfoNoCaretHighlightJumps
};
QZ_ENUM_INFO(TRFEditorOption, "rfoClearTagOnStyleApp", "rfoCtrlJumps", "rfoDoNotWantReturns",
             "rfoDoNotWantShiftReturns", "rfoWantTabs", "rfoAutoSwitchLang", "rfoHideReadOnlyCaret",
             "rfoNoImageResize", "rfoNoCaretHighlightJumps")
using TRFEditorOptions = TSet<TRFEditorOption>;

class TCustomRichFlowEdit;
using TRFChangingEvent = TMethodEvent<void(TCustomRichFlowEdit* Sender, bool& CanEdit)>;
using TRFItemResizeEvent =
    TMethodEvent<void(TCustomRichFlowEdit* Sender, TCustomRFFormattedData* RFData, int ItemNo, int Val1, int Val2)>;

class TCustomRichFlowEdit : public TCustomRichFlow {
  QZ_CLASS(TCustomRichFlowEdit, TCustomRichFlow)

 public:
  explicit TCustomRichFlowEdit(TComponent* owner);
  ~TCustomRichFlowEdit() override;

  TRFEditorOptions EditorOptions{rfoCtrlJumps, rfoWantTabs};
  bool Modified = false;
  TNotifyEvent OnChange, OnCaretMove, OnCurTextStyleChanged, OnCurParaStyleChanged;
  TRFChangingEvent OnChanging;
  TRFItemResizeEvent OnItemResize;

  TRFEditRFData* EditData() const { return static_cast<TRFEditRFData*>(RFData()); }
  virtual void SetReadOnly(bool value);
  virtual bool ReadOnly() const { return readOnly_; }
  // Every editing operation asks first; a refusal beeps.
  virtual bool BeforeChange(bool allowPartialSelection);
  bool DoChanging();
  virtual void DoChange(bool clearRedo);
  void DoCaretMove();
  void CurTextStyleChanged();
  void CurParaStyleChanged();

  Integer CurTextStyleNo() const { return EditData()->CurTextStyleNo; }
  void SetCurTextStyleNo(Integer value) { EditData()->SetCurTextStyleNo(value); }
  Integer CurParaStyleNo() const { return EditData()->CurParaStyleNo; }
  void SetCurParaStyleNo(Integer value) { EditData()->SetCurParaStyleNo(value); }
  int GetCurItemNo() const { return EditData()->GetCurItemNo(); }
  int GetOffsetInCurItem() const { return EditData()->GetOffsetInCurItem(); }

  // Inserting: the overall steps of every editing entry point around the document's insertion.
  void InsertText(const AnsiString& text);
  bool InsertItem(TCustomRFItemInfo* item, const AnsiString& text);

  // Undo.
  Byte UndoAction() const { return EditData()->UndoList->CurrentUndoType(); }
  Byte RedoAction() const { return EditData()->RedoList->CurrentUndoType(); }
  virtual void Undo();
  virtual void Redo();
  bool BeginUndoGroup(Byte groupType);
  void SetUndoGroupMode(bool on) { EditData()->SetUndoGroupMode(on); }
  void ClearUndo();
  int UndoLimit() const { return EditData()->UndoList->MaxGroups; }
  void SetUndoLimit(int value) { EditData()->UndoList->MaxGroups = value; }

 protected:
  TRichFlowRFData* CreateData() const override;
  void Dispatch(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override;

 private:
  bool readOnly_ = false;
  void Perform(bool redo);
};

class TRichFlowEdit : public TCustomRichFlowEdit {
  QZ_CLASS(TRichFlowEdit, TCustomRichFlowEdit)

 public:
  using TCustomRichFlowEdit::TCustomRichFlowEdit;
};

}  // namespace qz
