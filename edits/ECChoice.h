// The EC family's edits: the I family's edit base, mask, choice and combo code run with the EC family's ways,
// plus what only this family has: the grey placeholder, dragging the selected text onto another EC choice
// edit, Enter moving through the owner's tab order, the date edit and the published combo box.
#pragma once

#include "edits/ECCalendar.h"
#include "edits/IComboBox.h"
#include "platform/controls/DragImageList.h"

#include <vector>

namespace qz {

class TECCustomEdit : public TI_CustomEdit {
  QZ_CLASS(TECCustomEdit, TI_CustomEdit)

 public:
  explicit TECCustomEdit(TComponent* owner) : TI_CustomEdit(owner, efEC) {}
};

class TECCustomMaskEdit : public TI_CustomMaskEdit {
  QZ_CLASS(TECCustomMaskEdit, TI_CustomMaskEdit)

 public:
  explicit TECCustomMaskEdit(TComponent* owner) : TI_CustomMaskEdit(owner, efEC) {}
};

class TECParentEdit : public TI_ParentEdit {
  QZ_CLASS(TECParentEdit, TI_ParentEdit)

 public:
  explicit TECParentEdit(TComponent* owner) : TI_ParentEdit(owner, efEC) {}
};

// Dragged text moving (Accept, the control and data the application may change, the pointer on the screen);
// the unit's name keeps it apart from the controls' drag event of the same name.
namespace ECChoice {
using TDragOverEvent = TMethodEvent<void(bool& Accept, TControl*& AControl, AnsiString& Data, TPoint ScreenPoints)>;
}  // namespace ECChoice
using TDragOverCancelEvent = TMethodEvent<void(TControl*& AControl)>;
// Enter navigation: the handler may veto (Accept) or redirect (DestControl).
using TSelectNext =
    TMethodEvent<void(TWinControl*& SourceControl, TWinControl*& DestControl, Word CharCode, bool& Accept)>;

// What every EC choice edit (also the date edit and the combo box) adds to its I twin.
class TECChoiceAdditions {
 public:
  virtual ~TECChoiceAdditions();

  // The EC choice edit a control is, or null.
  static TECChoiceAdditions* Of(TControl* control);
  TI_CustomChoiceEdit* Edit() const { return edit_; }

  const AnsiString& EmptyText() const { return emptyText_; }
  void SetEmptyText(const AnsiString& value);
  bool DataDraggingEnabled() const { return dataDragging_; }
  void SetDataDraggingEnabled(bool value) { dataDragging_ = value; }
  bool DragActive() const { return dragActive_; }
  bool DragStarted() const { return dragStarted_; }
  TDragImageList* DragImage() const { return dragImage_.get(); }
  TECChoiceAdditions* DropTarget() const { return dropTarget_; }

  // Moves the focus to the next control of the owner's tab order (OnSelectNext may veto or redirect).
  virtual void SelectNext(TWinControl* Control, bool GoForward, Word CharCode, bool TabStopOnly);
  // The next control of the owner's tab order that can take the focus (with TabStop); read-only EC choice
  // edits are skipped; null when there is none.
  TWinControl* FindNextControl(TWinControl* Control, bool GoForward, bool TabStopOnly);

  ECChoice::TDragOverEvent OnDragOverData;
  ECChoice::TDragOverEvent OnDragDropData;
  TDragOverCancelEvent OnDragOverCancel;
  TSelectNext OnSelectNext;

 protected:
  explicit TECChoiceAdditions(TI_CustomChoiceEdit* edit) : edit_(edit) {}
  // The placeholder while the text is empty, on the client area.
  void PaintEmptyText();
  // The data drag's share of a message before the inherited handling; true when it is handled.
  bool DragMessage(TMessage& m);
  // After the inherited handling.
  void AfterMessage(TMessage& m);

 private:
  void StartDrag();
  bool BuildDragImage();
  void MoveDrag(TPoint screen);
  void DropDrag(TPoint screen);
  void EndDrag();
  void SetEditCursor(TCursor cursor);

  TI_CustomChoiceEdit* edit_;
  AnsiString emptyText_;
  bool dragActive_ = false;
  bool dragStarted_ = false;
  bool dataDragging_ = false;
  TOwned<TDragImageList> dragImage_;
  TControl* dragControl_ = nullptr;
  bool dragAccepted_ = false;
  AnsiString dragData_;
  TECChoiceAdditions* dropTarget_ = nullptr;
  AnsiString draggedText_;
};

// An I family choice edit class run as a EC one: the EC family parameter and the additions.
template <class Base>
class TECChoiceOf : public Base, public TECChoiceAdditions {
 public:
  explicit TECChoiceOf(TComponent* owner) : Base(owner, efEC), TECChoiceAdditions(this) {}
  using TECChoiceAdditions::FindNextControl;
  using TECChoiceAdditions::SelectNext;

 protected:
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_PAINT) {
      TI_ParentEdit::Dispatch(m);
      PaintEmptyText();
      return this->DrawFrame(true);
    }
    if (DragMessage(m)) return;
    Base::Dispatch(m);
    AfterMessage(m);
  }
};

class TECCustomChoiceEdit : public TECChoiceOf<TI_CustomChoiceEdit> {
  QZ_CLASS(TECCustomChoiceEdit, TI_CustomChoiceEdit)

 public:
  explicit TECCustomChoiceEdit(TComponent* owner) : TECChoiceOf(owner) {}

  template <class T>
  static void PublishECChoiceEdit(TPublisher<T>& p) {
    PublishChoiceEdit(p);
    PublishAdditions(p);
  }
  template <class T>
  static void PublishAdditions(TPublisher<T>& p) {
    p.String("EmptyText", &TECChoiceAdditions::EmptyText, &TECChoiceAdditions::SetEmptyText);
    p.Bool("DataDraggingEnabled", &TECChoiceAdditions::DataDraggingEnabled,
           &TECChoiceAdditions::SetDataDraggingEnabled)
        .Default(false);
  }
};

// ---- date edit ----------------------------------------------------------------------------------------------

class TECCustomDateEdit : public TECCustomChoiceEdit {
  QZ_CLASS(TECCustomDateEdit, TECCustomChoiceEdit)

 public:
  explicit TECCustomDateEdit(TComponent* owner);
  ~TECCustomDateEdit() override;

  // The text as a date (0 when it is none).
  TDateTime GetDate();
  // The text of the date for Kind (empty for 0).
  void SetDate(TDateTime Value);
  TDateEditKind Kind() const { return kind_; }
  void SetKind(TDateEditKind Value);
  bool ShowWeekDay() const { return showWeekDay_; }
  void SetShowWeekDay(bool Value);
  bool Checked() const { return checked_; }
  void SetChecked(bool Value);
  void SetShowCheckBox(bool Value);
  TECCustomCalendar* Calendar() const { return calendar_; }
  TDateTime WeekdayDate() const { return weekdayDate_; }
  // The template of Kind with the system's separators.
  AnsiString EditTemplate() const;

  virtual TECCustomCalendar* CreateCalendar();
  bool IsPopupOpen() override { return popupOpen_; }
  bool IsMasked() override { return false; }
  void CloseUp(Byte State, bool bPerform) override;
  void UpdateErrorHint() override;
  void GetTextMargins(int& Left, int& Right) override;
  void CheckClick() override;
  void InitButton() override;
  void ShowPopup() override;
  void ButtonClick(TObject* Sender) override;

  TNotifyEvent OnChecked;

 protected:
  void Loaded() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DoKillFocus(bool& StayOnControl) override;
  void CMEnter(TMessage& m) override;
  void CMExit(TMessage& m) override;
  void DrawExtra(HDC dc) override;

 private:
  void OpenCalendar();
  void CloseCalendar();
  void UpdateCheckGlyph();
  void TakeRawDigits();
  void RebuildText();
  void TypeDigit(char digit);
  void DeleteRaw();
  int MaxRawDigits() const { return kind_ == dkDate ? 8 : 14; }

  TECCustomCalendar* calendar_ = nullptr;  // owned while the popup is open
  bool popupOpen_ = false;
  bool checked_ = true;
  TColor checkedFontColor_ = clWindowText;
  AnsiString raw_;
  TDateTime weekdayDate_ = 0;
  int rawStart_ = 0, rawEnd_ = 0;
  TDateEditKind kind_ = dkDate;
  bool showWeekDay_ = true;
  bool userReadOnly_ = false;
  bool internalReadOnly_ = false;
};

class TECDateEdit : public TECCustomDateEdit {
  QZ_CLASS(TECDateEdit, TECCustomDateEdit)

 public:
  using TCreateArg = TComponent;
  explicit TECDateEdit(TComponent* owner) : TECCustomDateEdit(owner) {}

  static void Publish(TPublisher<TECDateEdit>& p);
};

// ---- combo box ----------------------------------------------------------------------------------------------

class TECCustomComboBox : public TECChoiceOf<TI_CustomComboBox> {
  QZ_CLASS(TECCustomComboBox, TI_CustomComboBox)

 public:
  explicit TECCustomComboBox(TComponent* owner) : TECChoiceOf(owner) {}

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int value) { itemHeight_ = value; }
  // Letters select the next item they begin (locale upper-casing); an unmatched letter does nothing.
  bool IncrementalSearch(char Ch) override;

 protected:
  void Dispatch(TMessage& m) override;
  int ListRowHeight(TI_PopupListBox* list) override;

 private:
  int itemHeight_ = 16;
};

class TECComboBox : public TECCustomComboBox {
  QZ_CLASS(TECComboBox, TECCustomComboBox)

 public:
  using TCreateArg = TComponent;
  explicit TECComboBox(TComponent* owner) : TECCustomComboBox(owner) {}

  // csSimple hides the button, csDropDownList empties the text; the window is made anew.
  void SetStyle(TComboBoxStyle Value);
  void SetItems(TStrings* Value) { Items()->Assign(Value); }
  void SetShowCheckBox(bool Value);
  int CheckTag() const { return checkTag_; }
  void SetCheckTag(int value) { checkTag_ = value; }

  static void Publish(TPublisher<TECComboBox>& p);

 private:
  int checkTag_ = 0;
};

}  // namespace qz
