// Common controls: the page control with its tab sheets, the month calendar and the date/time picker.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/ImgList.h"

#include <vector>

namespace qz {

// Registers the controls of this unit for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterComControls();

enum : UINT {
  TCN_SELCHANGE = static_cast<UINT>(-551),
  TCN_SELCHANGING = static_cast<UINT>(-552),
  DTN_DATETIMECHANGE = static_cast<UINT>(-759),
  DTN_DROPDOWN = static_cast<UINT>(-754),
  DTN_CLOSEUP = static_cast<UINT>(-753),
  MCN_SELECT = static_cast<UINT>(-746),
  MCN_SELCHANGE = static_cast<UINT>(-749),
};

using TTabChangingEvent = TMethodEvent<void(TObject* Sender, bool& AllowChange)>;

class TPageControl;

// ---- tab sheet ----------------------------------------------------------------------------------------------

class TTabSheet : public TWinControl {
  QZ_CLASS(TTabSheet, TWinControl)

 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pageControl);
  // Form descriptions give the page control as the parent.
  void SetParent(TWinControl* parent) override;
  int PageIndex() const;
  void SetPageIndex(int index);
  // The index among the visible tabs, -1 when the tab is hidden.
  int TabIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer v);

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

  static void Publish(TPublisher<TTabSheet>& p);

 protected:
  void PaintBackground(HDC dc) override;
  void CMTextChanged(TMessage& m) override;
  void CMShowingChanged(TMessage& m) override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  Integer imageIndex_ = -1;
};

// ---- page control -------------------------------------------------------------------------------------------

// Pages with tabs in one row above them, drawn in the classic look. Clicking a tab, Ctrl+Tab (backwards with
// Shift) and the arrow keys on the focused control change the page: OnChanging may refuse, OnChange follows.
class TPageControl : public TCustomControl {
  QZ_CLASS(TPageControl, TCustomControl)

 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return activePage_; }
  // Shows the page (without OnChanging and OnChange); nullptr shows none.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  // The index of the active tab among the visible tabs.
  int TabIndex() const { return activePage_ ? activePage_->TabIndex() : -1; }
  void SetTabIndex(int index);
  // The next (or previous) page with a visible tab after `current`, cyclic; nullptr when there is none.
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  // Moves to the next page as a user would: OnChanging, then the page, then OnChange.
  void SelectNextPage(bool goForward, bool checkTabVisible = true);
  // The visible tab at a client point, -1 for none.
  int IndexOfTabAt(int x, int y);
  // The rectangle of a visible tab (client coordinates).
  TRect TabRect(int tabIndex);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

  static void Publish(TPublisher<TPageControl>& p);

 protected:
  virtual bool CanChange();
  virtual void Change();
  void ShowControl(TControl* control) override;
  void AlignControls(TControl* control, TRect& rect) override;
  void AdjustClientRect(TRect& rect) override;
  void Paint() override;
  void PaintBackground(HDC) override {}
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }
  void CMDialogKey(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void MovePage(TTabSheet* page, int index);
  void UpdateTabs();
  // Changes to the tab as the user does (OnChanging, OnChange); false when refused.
  bool ChangeByUser(TTabSheet* page);
  int TabHeight();
  std::vector<TTabSheet*> VisibleTabs() const;
  void DrawTab(TCanvas* c, TTabSheet* page, TRect r, bool selected);

  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
  TImageList* images_ = nullptr;
};

// ---- month calendar -----------------------------------------------------------------------------------------

// One month as a grid of days (weeks begin on Monday); arrows and Page Up/Down move the date, the header's
// arrows the month.
class TMonthCalendar : public TCustomControl {
  QZ_CLASS(TMonthCalendar, TCustomControl)

 public:
  explicit TMonthCalendar(TComponent* owner);
  TDateTime Date() const { return date_; }
  void SetDate(TDateTime date);
  // The size the calendar needs in its font.
  SIZE MinimumSize();
  // The day at a client point (0 when none) and the header arrows (-1 previous, +1 next month).
  TDateTime DayAt(int x, int y);
  int ArrowAt(int x, int y);

  TNotifyEvent OnClick;
  TNotifyEvent OnChange;   // the date changed
  TNotifyEvent OnSelect;   // a day was clicked or Enter pressed

  static void Publish(TPublisher<TMonthCalendar>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

 private:
  struct Layout {
    int cellW, cellH, headerH, dayNamesH;
  };
  Layout Measure();
  void ChangeDate(TDateTime date);
  TDateTime FirstCell() const;
  TDateTime date_;
};

// ---- date/time picker ------------------------------------------------------------------------------------------

enum TDateTimeKind { dtkDate, dtkTime };
QZ_ENUM_INFO(TDateTimeKind, "dtkDate", "dtkTime")
enum TDTDateMode { dmComboBox, dmUpDown };
QZ_ENUM_INFO(TDTDateMode, "dmComboBox", "dmUpDown")
enum TDTDateFormat { dfShort, dfLong };
QZ_ENUM_INFO(TDTDateFormat, "dfShort", "dfLong")

// A field showing a date or a time. Left and Right choose a part (day, month, year or hour, minute, second),
// Up and Down or digits change it; F4, Alt+Down or the button open the calendar (dates in combo-box mode).
// The calendar's opening and closing reach the picker as CN_NOTIFY with DTN_DROPDOWN and DTN_CLOSEUP.
class TDateTimePicker : public TCustomControl {
  QZ_CLASS(TDateTimePicker, TCustomControl)

 public:
  explicit TDateTimePicker(TComponent* owner);
  ~TDateTimePicker() override;

  TDateTime DateTime() const { return dateTime_; }
  void SetDateTime(TDateTime v);
  // The date part (the time part is kept).
  TDateTime Date() const;
  void SetDate(TDateTime v);
  // The time part (the date part is kept).
  TDateTime Time() const;
  void SetTime(TDateTime v);
  TDateTimeKind Kind() const { return kind_; }
  void SetKind(TDateTimeKind v);
  TDTDateMode DateMode() const { return dateMode_; }
  void SetDateMode(TDTDateMode v);
  TDTDateFormat DateFormat() const { return dateFormat_; }
  void SetDateFormat(TDTDateFormat v);
  bool DroppedDown() const { return calendarForm_ != nullptr; }
  // Opens and closes the calendar.
  void DropDown();
  void CloseUp(bool accept);
  // The calendar while it is open.
  TMonthCalendar* Calendar() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  static void Publish(TPublisher<TDateTimePicker>& p);

 protected:
  AnsiString GetText() override;
  void Paint() override;
  void CreateParams(TCreateParams& params) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; }
  void WMKillFocus(TMessage& m) override;
  virtual void CNNotify(TMessage& m);
  virtual void Change();
  void Dispatch(TMessage& m) override;

 private:
  enum TPart { ptDay, ptMonth, ptYear, ptHour, ptMinute, ptSecond };
  std::vector<TPart> Parts() const;
  void StepPart(int delta);
  void TypeDigit(int digit);
  void Notify(UINT code);
  TRect ButtonRect();
  void CalendarSelect(TObject* sender);

  TDateTime dateTime_;
  TDateTimeKind kind_ = dtkDate;
  TDTDateMode dateMode_ = dmComboBox;
  TDTDateFormat dateFormat_ = dfShort;
  int part_ = 0;        // index into Parts()
  int typed_ = 0;       // digits typed into the part so far
  int typedValue_ = 0;
  TCustomForm* calendarForm_ = nullptr;
  TDateTime dateBeforeDrop_ = 0;
};

}  // namespace qz
