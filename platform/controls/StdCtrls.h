// The standard controls: label, edit and memo, buttons, check box, radio button, list box, combo box,
// scroll bar, group box and static text, over the standard window classes (StdCtrlWindows.h).
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrlWindows.h"

namespace qz {

// As numbers the values work as two bits, 1 for the horizontal and 2 for the vertical bar, so
// ssBoth (3) equals ssHorizontal | ssVertical. Keep this order if anything tests the values that
// way.
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// The strings follow the enumerators in declaration order: ssVertical is value 2 and has the third
// string. A new enumerator needs its string at the same place, here and in the enums below.
QZ_ENUM_INFO(TScrollStyle, "ssNone", "ssHorizontal", "ssVertical", "ssBoth")
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
QZ_ENUM_INFO(TEditCharCase, "ecNormal", "ecUpperCase", "ecLowerCase")
enum TTextLayout { tlTop, tlCenter, tlBottom };
QZ_ENUM_INFO(TTextLayout, "tlTop", "tlCenter", "tlBottom")
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// The values 0, 1 and 2 equal the Windows constants BST_UNCHECKED, BST_CHECKED and
// BST_INDETERMINATE. Reordering them would break any code that casts between the two.
QZ_ENUM_INFO(TCheckBoxState, "cbUnchecked", "cbChecked", "cbGrayed")
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
QZ_ENUM_INFO(TListBoxStyle, "lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable")
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
// These values don't match the CBS_ window styles: csDropDown is 0 while CBS_DROPDOWN is 2, and
// csDropDownList is 2 while CBS_DROPDOWNLIST is 3. Going from one to the other takes a mapping,
// not a cast.
QZ_ENUM_INFO(TComboBoxStyle, "csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable")
enum TScrollBarKind { sbHorizontal, sbVertical };
// The values match SB_HORZ (0) and SB_VERT (1), so the order matters wherever a kind is used as a
// Windows bar constant.
QZ_ENUM_INFO(TScrollBarKind, "sbHorizontal", "sbVertical")
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
// The order is that of the Windows SB_ scroll codes, from SB_LINEUP (0) through SB_THUMBPOSITION
// (4) and SB_THUMBTRACK (5) to SB_ENDSCROLL (8). A new code put in the middle would shift the ones
// after it away from the system's numbers.
QZ_ENUM_INFO(TScrollCode, "scLineUp", "scLineDown", "scPageUp", "scPageDown", "scPosition", "scTrack", "scTop",
             "scBottom", "scEndScroll")
enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };
QZ_ENUM_INFO(TStaticBorderStyle, "sbsNone", "sbsSingle", "sbsSunken")
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odComboBoxEdit };
// The first six items stand at the bit positions of the ODS_ flags: odFocused is item 4 and
// ODS_FOCUS is 1 << 4. odComboBoxEdit breaks the pattern, being item 6 while ODS_COMBOBOXEDIT is 1
// << 12, so it needs its own test when a system state word is turned into a set.
QZ_ENUM_INFO(TOwnerDrawStateItem, "odSelected", "odGrayed", "odDisabled", "odChecked", "odFocused", "odDefault",
             "odComboBoxEdit")
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

using TDrawItemEvent = TMethodEvent<void(TWinControl* Control, int Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = TMethodEvent<void(TWinControl* Control, int Index, int& Height)>;
using TScrollEvent = TMethodEvent<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// Registers the standard controls for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterStdControls();

// True when the key is the accelerator ("&" prefix) of the caption.
bool IsAccel(Word key, const AnsiString& caption);

// Publishes what every windowed standard control publishes.
template <class T>
void PublishWinControl(TPublisher<T>& p) {
  // The accessors named here belong to TControl and TWinControl, so T has to derive from
  // TWinControl.
  TControl::PublishColorAndFont(p);
  TControl::PublishMouseEvents(p);
  TWinControl::PublishKeyEvents(p);
  PublishPopupMenu(p);
  // TabOrder is published but marked as not stored, while TabStop is an ordinary property with a
  // default of true.
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
}

// ---- label ------------------------------------------------------------------------------------------------

class TCustomLabel : public TGraphicControl {
  // The label is a graphic control, not a TWinControl: it draws its caption in Paint and can't
  // hold the keyboard focus itself. FocusControl names the windowed control that stands in for it.
  QZ_CLASS(TCustomLabel, TGraphicControl)

 public:
  explicit TCustomLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  // Derived from the control style instead of a field of its own, so the two can't disagree: with
  // csOpaque in the set this returns false, without it true.
  bool Transparent() const { return !controlStyle_.Contains(csOpaque); }
  void SetTransparent(bool v);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* v);

  static void Publish(TPublisher<TCustomLabel>& p);

 protected:
  void Paint() override;
  void Loaded() override;
  // Tells the label about components that come and go, which matters because focusControl_ is a
  // plain pointer to a control with its own lifetime.
  void Notification(TComponent* component, TOperation operation) override;
  void Dispatch(TMessage& m) override;
  void CMTextChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  // Draws (or with DT_CALCRECT measures) the caption into the rectangle.
  virtual void DoDrawText(TRect& rect, UINT flags);
  // The size depends on caption, font, wrapping and layout flags, so a change to one of these can
  // call for a new measurement while AutoSize is on.
  void AdjustBounds();

 private:
  // Const and without a cached result: the flags come from the current fields, so measuring and
  // drawing can use the same set. If the two used different flags, the measured rectangle would
  // not fit the drawn text.
  UINT TextFlags() const;
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  bool showAccelChar_ = true;
  // Borrowed, not owned. It must return to null before the control it points to is destroyed.
  TWinControl* focusControl_ = nullptr;
};

class TLabel : public TCustomLabel {
  // Adds just a constructor and a class name; Publish and the behaviour are inherited, so changes
  // belong in TCustomLabel.
  QZ_CLASS(TLabel, TCustomLabel)

 public:
  explicit TLabel(TComponent* owner) : TCustomLabel(owner) {}
};

// ---- edit and memo ----------------------------------------------------------------------------------------

class TCustomEdit : public TWinControl {
  QZ_CLASS(TCustomEdit, TWinControl)

 public:
  explicit TCustomEdit(TComponent* owner);
  ~TCustomEdit() override;

  bool AutoSelect() const { return autoSelect_; }
  // Just stores the flag. Nothing in the window has to change at this point, unlike the setters
  // below that are defined out of line.
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase v);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  int MaxLength() const { return maxLength_; }
  // Virtual, as are the selection setters and Clear, so a derived edit that needs other messages
  // can replace the operation and keep the public interface.
  virtual void SetMaxLength(int v);
  // Not const, unlike the getters that return a field: modified_ is a copy for the time of
  // recreation, so reading that field directly can give a stale answer.
  bool Modified();
  void SetModified(bool v);
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);

  // The class has no field for the selection. It lives in the edit window, which is why these
  // getters are not const.
  int SelStart();
  virtual void SetSelStart(int v);
  int SelLength();
  virtual void SetSelLength(int v);
  AnsiString SelText();
  virtual void SetSelText(const AnsiString& v);

  virtual void Clear();
  void ClearSelection();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void Undo();
  void ClearUndo();
  bool CanUndo();
  void SelectAll();

  TNotifyEvent OnChange;

  // A template because TPublisher<TEdit> and TPublisher<TCustomMemo> are distinct types; each
  // derived class passes its own publisher and shares this list.
  template <class T>
  static void PublishEditProperties(TPublisher<T>& p) {
    // The defaults given here repeat the member initialisers further down, such as true for
    // autoSelect_ and 0 for maxLength_. Change both together, or the published default no longer
    // describes a new control.
    p.Bool("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    p.Bool("AutoSize", &TCustomEdit::AutoSize, &TCustomEdit::SetAutoSize).Default(true);
    p.Enum("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    p.Enum("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    p.Bool("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection).Default(true);
    p.Integer("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
    p.Bool("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    // OnChange is a public data member without accessors, so the same member pointer fills the
    // places where the other lines pass a getter and a setter.
    p.Event("OnChange", &TCustomEdit::OnChange, &TCustomEdit::OnChange);
    PublishWinControl(p);
  }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& m) override;
  void Loaded() override;
  // Painting and erasing go to the default handler, because the system edit draws its own text,
  // caret and selection. Drawing here as well would paint over them.
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  void CMEnter(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  virtual void CNCommand(TMessage& m);
  virtual void Change();
  void AdjustHeight();

  // Protected, unlike the other state, so derived edits can see it too. A system edit can send
  // change notifications while its text is first being set, which are not edits by the user.
  bool creating_ = false;

 private:
  bool autoSelect_ = true;
  bool autoSize_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  TEditCharCase charCase_ = ecNormal;
  bool hideSelection_ = true;
  // 0 means no limit of its own, in line with EM_LIMITTEXT, where 0 selects the control's default
  // maximum.
  int maxLength_ = 0;
  bool modified_ = false;  // kept while the window is recreated
  // 0 means that the text is shown as typed, as with EM_SETPASSWORDCHAR, where 0 removes the mask.
  char passwordChar_ = 0;
  bool readOnly_ = false;
};

class TEdit : public TCustomEdit {
  QZ_CLASS(TEdit, TCustomEdit)

 public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
  // TCustomEdit has no Publish, just the shared list, so a class derived directly from it declares
  // its own, as TEdit and TCustomMemo do.
  static void Publish(TPublisher<TEdit>& p);
};

class TCustomMemo : public TCustomEdit {
  QZ_CLASS(TCustomMemo, TCustomEdit)

 public:
  explicit TCustomMemo(TComponent* owner);
  ~TCustomMemo() override;

  // The memo keeps ownership, so callers must not delete the list or hold it beyond the memo's
  // life.
  TStrings* Lines() const { return lines_.get(); }
  // Hands the contents over through Assign and keeps the same lines_ object, so a pointer obtained
  // from Lines() stays valid and the caller still owns v.
  void SetLines(TStrings* v) { lines_->Assign(v); }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle v);
  bool WantReturns() const { return wantReturns_; }
  // WantReturns and WantTabs are plain flags with no window style behind them, so storing them is
  // enough; they matter when a key is handled.
  void SetWantReturns(bool v) { wantReturns_ = v; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v) { wantTabs_ = v; }
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  // The caret as column (X) and line (Y).
  TPoint CaretPos();

  static void Publish(TPublisher<TCustomMemo>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  // The reply to WM_GETDLGCODE decides whether keys such as Tab reach the control or are used for
  // moving between controls, so it is tied to wantTabs_.
  void WMGetDlgCode(TMessage& m) override;
  void KeyPress(char& key) override;

 private:
  TOwned<TStrings> lines_;
  TAlignment alignment_ = taLeftJustify;
  TScrollStyle scrollBars_ = ssNone;
  bool wantReturns_ = true;
  bool wantTabs_ = false;
  // A multi-line system edit takes its wrapping from the styles it is created with (it wraps when
  // ES_AUTOHSCROLL is absent), so a change shows only once the window has been created again.
  bool wordWrap_ = true;
};

class TMemo : public TCustomMemo {
  QZ_CLASS(TMemo, TCustomMemo)

 public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// ---- buttons ----------------------------------------------------------------------------------------------

class TButtonControl : public TWinControl {
  QZ_CLASS(TButtonControl, TWinControl)

 public:
  explicit TButtonControl(TComponent* owner);
  ~TButtonControl() override;
  // Checked of check boxes and radio buttons (push buttons have none).
  virtual bool Checked() const { return false; }
  // Drops the value: after SetChecked(true) a push button still returns false from Checked().
  // Check boxes and radio buttons override both methods.
  virtual void SetChecked(bool) {}

 protected:
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  // The system button class draws its own face, so painting and erasing are left to it.
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  void CMFontChanged(TMessage& m) override;
  virtual void CNCommand(TMessage& m);
  // Clicks that come from setting the state in code (check boxes and radio buttons do not raise them while
  // the form loads).
  bool ClicksDisabled() const { return clicksDisabled_ || ComponentState().Contains(csLoading); }
  // A plain flag, not a counter. With nested uses the inner SetClicksDisabled(false) would end the
  // outer one as well. Clearing it doesn't enable clicks during loading, since ClicksDisabled()
  // also tests csLoading.
  void SetClicksDisabled(bool v) { clicksDisabled_ = v; }

 private:
  bool clicksDisabled_ = false;
};

class TButton : public TButtonControl {
  QZ_CLASS(TButton, TButtonControl)

 public:
  explicit TButton(TComponent* owner);
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  void Click() override;

  static void Publish(TPublisher<TButton>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CNCommand(TMessage& m) override;
  void CMDialogKey(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;
  // Focus changes matter here because Active() depends on them. If OK is the default button and
  // Cancel takes the focus, Enter now presses Cancel, so OK must stop looking like the active
  // button until the focus leaves the buttons.
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;

 private:
  // Enter presses this button: it has the focus, or it is the default and no other button has it.
  bool Active() const;
  void UpdateStyle();
  // Independent of cancel_, so one button can answer both Enter and Escape.
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modalResult_ = mrNone;
};

class TCustomCheckBox : public TButtonControl {
  QZ_CLASS(TCustomCheckBox, TButtonControl)

 public:
  explicit TCustomCheckBox(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool AllowGrayed() const { return allowGrayed_; }
  // Leaves state_ alone: a box that is cbGrayed when this is set to false stays grayed until its
  // state changes.
  void SetAllowGrayed(bool v) { allowGrayed_ = v; }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState v);
  // A grayed box counts as not checked. Use State() to tell it from an unchecked one.
  bool Checked() const override { return state_ == cbChecked; }
  // Can't produce cbGrayed. On a grayed box Checked() is false, yet SetChecked(false) moves it to
  // cbUnchecked, so writing back the value just read is not always harmless.
  void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }

  static void Publish(TPublisher<TCustomCheckBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CNCommand(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;
  virtual void Toggle();

 private:
  // Starts at taRightJustify, while labels, memos and static text start at taLeftJustify.
  TAlignment alignment_ = taRightJustify;
  bool allowGrayed_ = false;
  // Held in the object, so the state outlives the window; CreateWnd is the place where a new
  // window can be given it.
  TCheckBoxState state_ = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
  QZ_CLASS(TCheckBox, TCustomCheckBox)

 public:
  explicit TCheckBox(TComponent* owner) : TCustomCheckBox(owner) {}
};

class TRadioButton : public TButtonControl {
  QZ_CLASS(TRadioButton, TButtonControl)

 public:
  explicit TRadioButton(TComponent* owner);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool Checked() const override { return checked_; }
  void SetChecked(bool v) override;

  static void Publish(TPublisher<TRadioButton>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CNCommand(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;

 private:
  TAlignment alignment_ = taRightJustify;
  // Each radio button knows just its own flag, and no field describes the group. Having one
  // checked button per group therefore takes work across the sibling controls when a button
  // becomes checked.
  bool checked_ = false;
};

// ---- list box and combo box -------------------------------------------------------------------------------

class TCustomListBox : public TWinControl {
  QZ_CLASS(TCustomListBox, TWinControl)

 public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;

  TStrings* Items() const { return items_.get(); }
  // Passes the strings to the existing list through Assign, so items_ keeps its identity and v
  // stays with the caller.
  void SetItems(TStrings* v) { items_->Assign(v); }
  // Not const, because the index has two homes: the window while there is one, savedIndex_ while
  // there is none. Reading savedIndex_ directly can give an old value.
  int ItemIndex();
  void SetItemIndex(int v);
  int TopIndex();
  void SetTopIndex(int v);
  int ItemHeight();
  void SetItemHeight(int v);
  TListBoxStyle Style() const { return style_; }
  void SetStyle(TListBoxStyle v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  bool IntegralHeight() const { return integralHeight_; }
  void SetIntegralHeight(bool v);
  bool Selected(int index);
  void SetSelected(int index, bool v);
  int SelCount();
  int Count() { return items_->Count(); }
  TCanvas* Canvas() const { return canvas_.get(); }
  int ItemAtPos(TPoint pos, bool existing);
  TRect ItemRect(int index);
  // Goes through items_ like Count(), so it follows wherever the strings are kept at the time.
  void Clear() { items_->Clear(); }

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  static void Publish(TPublisher<TCustomListBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& m) override;
  // Left to the system even for the owner-drawn styles. There the list window asks for single
  // items, which go through DrawItem, not through a paint of the whole control.
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  void CMFontChanged(TMessage& m) override;
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  // The height is passed by reference, so it comes in with a value that an override or
  // OnMeasureItem may replace.
  virtual void MeasureItem(int index, int& height);

 private:
  // Private and not virtual, unlike CNCommand of edits and buttons. A derived list box has to
  // extend Dispatch, DrawItem or MeasureItem instead.
  void CNCommand(TMessage& m);
  void CNDrawItem(TMessage& m);
  // Windows sends WM_MEASUREITEM once for a fixed-height list, while the window is being created,
  // and once per item for a variable one. The fields it relies on must be set before the window
  // exists.
  void CNMeasureItem(TMessage& m);

  TOwned<TStrings> items_;
  TOwned<TStringList> saved_;  // the items while there is no window
  TOwned<TControlCanvas> canvas_;
  // -1 stands for no selected item, the same value as LB_ERR.
  int savedIndex_ = -1;
  int savedTop_ = 0;
  int itemHeight_ = 16;
  TListBoxStyle style_ = lbStandard;
  bool multiSelect_ = false;
  bool extendedSelect_ = true;
  bool sorted_ = false;
  bool integralHeight_ = false;
  TBorderStyle borderStyle_ = bsSingle;
};

class TListBox : public TCustomListBox {
  QZ_CLASS(TListBox, TCustomListBox)

 public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

class TCustomComboBox : public TWinControl {
  QZ_CLASS(TCustomComboBox, TWinControl)

 public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;

  TStrings* Items() const { return items_.get(); }
  void SetItems(TStrings* v) { items_->Assign(v); }
  int ItemIndex();
  void SetItemIndex(int v);
  int ItemHeight();
  void SetItemHeight(int v);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle v);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int v);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase v);
  bool DroppedDown();
  void SetDroppedDown(bool v);
  int SelStart();
  void SetSelStart(int v);
  int SelLength();
  void SetSelLength(int v);
  AnsiString SelText();
  void SelectAll();
  TCanvas* Canvas() const { return canvas_.get(); }
  // The inner edit window (csSimple and csDropDown) and the list window.
  HWND EditHandle();
  HWND ListHandle();
  // Two steps, because the text of the edit part is not one of the items: clearing the list alone
  // could leave typed text standing.
  void Clear() { items_->Clear(); SetText(AnsiString()); }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  static void Publish(TPublisher<TCustomComboBox>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& m) override;
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  void CMFontChanged(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override;
  // Change, Select, DropDown and CloseUp are the virtual counterparts of the four notify events,
  // so a derived class can react without taking the event from the form.
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);

 private:
  void CNCommand(TMessage& m);
  void CNDrawItem(TMessage& m);
  void CNMeasureItem(TMessage& m);

  TOwned<TStrings> items_;
  // Plays the part that saved_ has in the list box: it holds the strings across the loss of the
  // window, with savedIndex_ beside it. There is no saved top index here.
  TOwned<TStringList> saved_;
  TOwned<TControlCanvas> canvas_;
  int savedIndex_ = -1;
  int itemHeight_ = 16;
  TComboBoxStyle style_ = csDropDown;
  int dropDownCount_ = 8;
  bool sorted_ = false;
  int maxLength_ = 0;
  TEditCharCase charCase_ = ecNormal;
};

class TComboBox : public TCustomComboBox {
  QZ_CLASS(TComboBox, TCustomComboBox)

 public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

// ---- scroll bar, group box, static text -------------------------------------------------------------------

class TScrollBar : public TWinControl {
  QZ_CLASS(TScrollBar, TWinControl)

 public:
  explicit TScrollBar(TComponent* owner);
  ~TScrollBar() override;
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind v);
  int Min() const { return min_; }
  // Min, Max and Position all go through SetParams, so the three are handled in one place. From
  // the defaults, SetMin(10) calls SetParams(0, 10, 100) with a position below the new minimum, so
  // range handling belongs there.
  void SetMin(int v) { SetParams(position_, v, max_); }
  int Max() const { return max_; }
  void SetMax(int v) { SetParams(position_, min_, v); }
  int Position() const { return position_; }
  // To move the whole range, call SetParams once instead of these setters in turn. From the
  // defaults, SetMin(200) would pass a minimum of 200 with a maximum of 100, while SetParams(250,
  // 200, 300) is consistent throughout.
  void SetPosition(int v) { SetParams(v, min_, max_); }
  int PageSize() const { return pageSize_; }
  void SetPageSize(int v);
  int SmallChange() const { return smallChange_; }
  // Stored without touching the window, because a system scroll bar has no step size of its own:
  // it reports the kind of movement and the program chooses the distance.
  void SetSmallChange(int v) { smallChange_ = v; }
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int v) { largeChange_ = v; }
  void SetParams(int position, int min, int max);

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

  static void Publish(TPublisher<TScrollBar>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  virtual void Change();
  // The position is passed by reference here and in OnScroll, so a handler can change where the
  // bar ends up.
  virtual void Scroll(TScrollCode code, int& pos);

 private:
  void DoScroll(TMessage& m);
  // Inside this class the name hides the Windows function UpdateWindow, so a call to that one has
  // to be written ::UpdateWindow.
  void UpdateWindow();
  TScrollBarKind kind_ = sbHorizontal;
  // With a page size set, a Windows scroll bar stops at max - (page - 1): a maximum of 100 with a
  // page of 10 lets the user reach 91. With a page size of 0 the user can reach 100.
  int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
  int smallChange_ = 1, largeChange_ = 1;
};

class TCustomGroupBox : public TCustomControl {
  // Unlike the other windowed controls here, the group box draws itself in Paint and does not pass
  // painting to a system class.
  QZ_CLASS(TCustomGroupBox, TCustomControl)

 public:
  explicit TCustomGroupBox(TComponent* owner);
  static void Publish(TPublisher<TCustomGroupBox>& p);

 protected:
  void Paint() override;
  // Changes the rectangle in place. It has to agree with what Paint draws, or child controls would
  // be laid out over the frame or caption.
  void AdjustClientRect(TRect& rect) override;
  // The caption is drawn by Paint, so no system control redraws it when the text changes.
  void CMTextChanged(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;
};

class TGroupBox : public TCustomGroupBox {
  QZ_CLASS(TGroupBox, TCustomGroupBox)

 public:
  explicit TGroupBox(TComponent* owner) : TCustomGroupBox(owner) {}
};

class TCustomStaticText : public TWinControl {
  // The windowed counterpart of the label: the system draws the text, so there is no Paint
  // override, and it can have a border. It shares AutoSize, ShowAccelChar and FocusControl with
  // the label in name, but the code is separate, so a change to one doesn't reach the other.
  QZ_CLASS(TCustomStaticText, TWinControl)

 public:
  explicit TCustomStaticText(TComponent* owner);
  ~TCustomStaticText() override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TStaticBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TStaticBorderStyle v);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* v);

  static void Publish(TPublisher<TCustomStaticText>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  void Dispatch(TMessage& m) override;
  void WMPaint(TMessage& m) override { DefaultHandler(m); }
  void WMEraseBkgnd(TMessage& m) override { DefaultHandler(m); }
  void CMTextChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;

 private:
  void AdjustBounds();
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  TStaticBorderStyle borderStyle_ = sbsNone;
  bool showAccelChar_ = true;
  // Borrowed like the label's pointer, with the same need to be cleared before the target control
  // goes away; Notification is overridden here too.
  TWinControl* focusControl_ = nullptr;
};

class TStaticText : public TCustomStaticText {
  QZ_CLASS(TStaticText, TCustomStaticText)

 public:
  explicit TStaticText(TComponent* owner) : TCustomStaticText(owner) {}
};

}  // namespace qz
