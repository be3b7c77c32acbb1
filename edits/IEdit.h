// The edit base of the I family: the exit check chain, error codes and the change bracket; the mask edit
// and the publishing edit above it.
#pragma once

#include "edits/EditMask.h"
#include "edits/IEditTypes.h"
#include "edits/IPopupWindows.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

struct TBalloonFamily;

// Error codes of the exit checks.
constexpr int EDIT_ERR_EMPTY = 60673;
constexpr int EDIT_ERR_NOTINLIST = 60674;
constexpr int EDIT_ERR_DATE = 60675;
constexpr int EDIT_ERR_INTEGER = 60680;
constexpr int EDIT_ERR_CURRENCY = 60681;
constexpr int EDIT_ERR_FLOAT = 60688;
constexpr int EDIT_ERR_MASK = 60693;

using TKillFocusEvent = TMethodEvent<void(TObject* Sender, bool& StayOnControl)>;
using TGetErrorHint = TMethodEvent<void(TObject* Sender, int ErrorCode, AnsiString& ErrorHint)>;

class TI_CustomEdit : public TCustomEdit {
  QZ_CLASS(TI_CustomEdit, TCustomEdit)

 public:
  // The family chooses the balloon state and the family's ways.
  explicit TI_CustomEdit(TComponent* owner, TEditFamily family = efI);
  ~TI_CustomEdit() override;

  TEditFamily Family() const { return family_; }

  bool CanEmpty() const { return canEmpty_; }
  void SetCanEmpty(bool v) { canEmpty_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  int ErrorCode() const { return errorCode_; }
  const AnsiString& ErrorHint() const { return errorHint_; }
  bool ErrorShown() const { return errorShown_; }

  void HideErrorHint();
  void ShowErrorHint();
  virtual bool CanModify();
  virtual void UpdateErrorHint();
  virtual void UpdateEditRect() {}
  virtual void DoShowError();
  virtual int GetErrorShowTime() { return 2500; }
  virtual void CloseUp(Byte State, bool bPerform);
  virtual void BeginUpdate(bool FireChange);
  virtual void EndUpdate();

  TKillFocusEvent OnKillFocus;
  TNotifyEvent OnShowError;
  TGetErrorHint OnGetErrorHint;

 protected:
  bool BalloonHasButtons() const;
  TBalloonFamily& Balloons() const { return balloons_; }
  void CreateParams(TCreateParams& params) override;
  void Dispatch(TMessage& m) override;
  void Change() override;
  void KeyPress(char& key) override;
  void CMEnter(TMessage& m) override;
  void CMExit(TMessage& m) override;
  virtual void DoKillFocus(bool& StayOnControl);
  virtual void WMEditErrorHint(TMessage& m);
  void SetErrorCode(int code) { errorCode_ = code; }
  void SetErrorHint(const AnsiString& hint) { errorHint_ = hint; }
  bool Loading() const { return ComponentState().Contains(csLoading); }

 private:
  bool AskIgnoreError();
  void CreateBalloon();
  void RemoveBalloon(LPARAM tag);
  void CancelBalloon(TControl* sender);
  TEditFamily family_;
  TBalloonFamily& balloons_;
  bool canEmpty_ = true;
  AnsiString errorHint_;
  bool errorShown_ = false;
  TAlignment alignment_ = taLeftJustify;
  int errorCode_ = 0;
  bool activatedByMouse_ = false;
  int updateCount_ = 0;
  bool changedInLock_ = false;
  bool fireChange_ = false;
};

// Puts the caret behind the last character.
void MoveCaretToEnd(TCustomEdit* edit);

class TI_CustomMaskEdit : public TI_CustomEdit {
  QZ_CLASS(TI_CustomMaskEdit, TI_CustomEdit)

 public:
  explicit TI_CustomMaskEdit(TComponent* owner, TEditFamily family = efI) : TI_CustomEdit(owner, family) {}

  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& value);
  virtual bool IsMasked() { return mask_.Count() > 0; }
  virtual void ReformatText();
  void UpdateErrorHint() override;
  int GetErrorShowTime() override;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void CMTextChanged(TMessage& m) override;
  void DoKillFocus(bool& StayOnControl) override;
  // True when the text fills the mask (then it takes the reformatted text) or the edit is not masked.
  bool CheckMask();
  // Delete (also Cut) or Backspace through the mask; key 0 does nothing.
  void MaskedDelete(Word key);
  // A typed character or a paste through the mask.
  void MaskedInsert(const AnsiString& inserted);
  // An empty text takes the mask's leading literals, the caret after them.
  void FillLeadingLiterals();

 private:
  void SetMaskedText(const AnsiString& text, int caret);
  AnsiString editMask_;
  TEditMask mask_;
};

class TI_ParentEdit : public TI_CustomMaskEdit {
  QZ_CLASS(TI_ParentEdit, TI_CustomMaskEdit)

 public:
  explicit TI_ParentEdit(TComponent* owner, TEditFamily family = efI) : TI_CustomMaskEdit(owner, family) {}

  template <class T>
  static void PublishParentEdit(TPublisher<T>& p) {
    TCustomEdit::PublishEditProperties(p);
    p.String("Text", &TControl::Text, &TControl::SetText);
    p.Enum("Alignment", &TI_CustomEdit::Alignment, &TI_CustomEdit::SetAlignment).Default(taLeftJustify);
    p.Bool("CanEmpty", &TI_CustomEdit::CanEmpty, &TI_CustomEdit::SetCanEmpty).Default(true);
    p.Event("OnKillFocus", &TI_CustomEdit::OnKillFocus, &TI_CustomEdit::OnKillFocus);
    p.Event("OnShowError", &TI_CustomEdit::OnShowError, &TI_CustomEdit::OnShowError);
    p.Event("OnGetErrorHint", &TI_CustomEdit::OnGetErrorHint, &TI_CustomEdit::OnGetErrorHint);
  }
};

}  // namespace qz
