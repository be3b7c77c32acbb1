// The rich text editor: the viewer with editing data, read-only and change control, current styles and the
// undo entry points.
#pragma once

#include "richtext/view/control/RichFlow.h"
#include "richtext/view/edit/RFERFData.h"

namespace qz {

class TCustomRichFlowEdit;
using TRFItemResizeEvent =
    TMethodEvent<void(TCustomRichFlowEdit* Sender, TCustomRFFormattedData* RFData, int ItemNo, int Val1, int Val2)>;

// Formats a drop may bring.
enum TRFDragDropFormat { rfddRFF, rfddRTF, rfddText, rfddUnicodeText, rfddBitmap, rfddMetafile, rfddURL, rfddFiles };
QZ_ENUM_INFO(TRFDragDropFormat, "rfddRFF", "rfddRTF", "rfddText", "rfddUnicodeText", "rfddBitmap", "rfddMetafile",
             "rfddURL", "rfddFiles")
using TRFDragDropFormats = TSet<TRFDragDropFormat>;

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
  TRFDragDropFormats AcceptDragDropFormats{rfddRFF, rfddRTF, rfddText, rfddUnicodeText, rfddBitmap, rfddMetafile,
                                           rfddFiles};
  // Above 0: the caret is drawn by the editor itself, blinking at this interval.
  Integer CustomCaretInterval = 0;
  // Read-only without the hyperlink and caret steps.
  void SetReadOnlyRaw(bool value) { readOnly_ = value; }
  // The editor takes only rftnNone: "Not supported in editor" for any other.
  void SetTabNavigation(TRFTabNavigationType value);
  // The viewer's properties and, from an editor, the editor's events but OnChange, OnChanging and OnCaretGetOut.
  void AssignProperties(TCustomRichFlow* source);
  // The text style actually used at the caret.
  Integer GetCurTextStyleNo() const { return EditData()->GetActualCurTextStyleNo(); }
  TCustomRFItemInfo* GetCurrentItem() const;
  // Without in-place editors of cells these are the editor itself.
  TCustomRichFlowEdit* InnermostEditor() { return this; }
  TCustomRichFlowEdit* RootEditor();
  void RefreshAll();
  // The item's minimal width before a change, and after it the paragraph or the document formatted again.
  void BeginItemModify(int itemNo, Integer& width);
  void EndItemModify(int itemNo, Integer width);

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
  void CreateParams(TCreateParams& params) override;
  void VScrolled() override;
  void HScrolled() override;
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;
  // The root editor's soft page breaks go (repainting when there were any).
  void ClearSoftPageBreaks();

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
