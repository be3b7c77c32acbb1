// The EC date edit's popup month calendar: seven columns from Monday, six rows, a column of ISO week numbers,
// a title with month, year and four step buttons, and a bottom row taking today's date or cancelling. It never
// takes the focus: its edit forwards the keys. The decision is reported once through OnCloseUp.
#pragma once

#include "edits/ECPopupWindow.h"
#include "platform/controls/ExtCtrls.h"

namespace qz {

// Cell states of the day grid.
enum : Byte { csNormalCell, csHoverCell, csSelectedCell };
// Results of the calendar.
enum : Byte { crCancelled = 0, crAccepted = 1, crUndecided = 100 };

class TECCustomCalendar : public TECPopupWindow {
  QZ_CLASS(TECCustomCalendar, TECPopupWindow)

 public:
  // The owner must be a windowed control: it becomes the parent.
  explicit TECCustomCalendar(TComponent* owner);
  ~TECCustomCalendar() override;

  // Today's date; the process's clock unless replaced (tests fix it).
  static TDateTime (*Today)();

  TDateTime Date() const { return date_; }
  void SetDate(TDateTime value) { date_ = value; }
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor value) { brushColor_ = value; }
  Byte Result() const { return result_; }
  bool Pressed() const { return pressed_; }
  // The column of the 1st of the shown month, Monday 1 to Sunday 7.
  int FirstWeekday() const { return firstWeekday_; }
  TPoint HoverCell() const { return hover_; }
  TPoint SelectedCell() const { return selected_; }
  int WeekColumnWidth() const { return weekWidth_; }
  TTimer* RepeatTimer() const { return repeatTimer_.get(); }
  TI_EditButton* NextYearButton() const { return buttons_->Items(0); }
  TI_EditButton* PrevYearButton() const { return buttons_->Items(1); }
  TI_EditButton* NextMonthButton() const { return buttons_->Items(2); }
  TI_EditButton* PrevMonthButton() const { return buttons_->Items(3); }
  TI_EditButton* CancelButton() const { return buttons_->Items(4); }
  TI_EditButton* TodayButton() const { return buttons_->Items(5); }

  // The day shown in a cell (-1 when empty) and the cell of a day of the shown month.
  int DayOfCell(int column, int row) const;
  TPoint CellOfDay(int day) const;
  // The cell at a client point that holds a day; (0, 0) otherwise.
  TPoint CellAt(int x, int y);
  void DayStep(int days);
  void MonthStep(int step);
  void YearStep(int step);
  // "%s %d": the long month name and the year.
  AnsiString TitleText() const;
  // The today button's caption with today's date.
  static AnsiString TodayCaption();
  // The week cell's text of a row ("" for a row without days) and whether its week lies in another year.
  AnsiString WeekText(int row, bool& otherYear) const;

  TCloseUpEvent OnCloseUp;

  virtual void DoCloseUp(Byte State);
  virtual void DrawDayNames();
  virtual void DrawDays();
  virtual void UpdateSize();
  virtual void GetCellRect(int Column, int Row, TRect& Rect);
  virtual void GetGridSize(int& Width, int& Height);
  virtual int DrawDayCell(const TRect& Rect, int Column, int Row, Byte CellState);
  // The navigation keys, forwarded by the edit (the calendar never has the focus).
  void KeyDown(Word& key, TShiftState shift) override;

 protected:
  void Paint() override;
  void Dispatch(TMessage& m) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;

 private:
  TCanvas* MeasureCanvas();
  TPoint PointerInClient();
  int DrawCellFramed(int column, int row, Byte state);
  void DrawCellIfAny(TPoint cell, Byte state);
  void DrawTitle();
  void UpdateSelection();
  void RedrawPair(TPoint old, TPoint now);
  void UpdateFirstWeekday();
  void PlaceButtons();
  void ButtonsMouse(int x, int y, bool isMove);
  void StepClick(TObject* Sender);
  void TodayClick(TObject* Sender);
  void CancelClick(TObject* Sender);
  void RepeatTick(TObject* Sender);
  void StartRepeat(Cardinal interval);
  void PointerDown(int x, int y);
  void PointerMove(int x, int y);
  void PointerUp(int x, int y);
  void AfterStep(Word oldYear, Word oldMonth, TPoint oldSelected);

  TOwned<TI_EditButtons> buttons_;
  bool pressed_ = false;
  int firstWeekday_ = 1;
  TDateTime date_ = 0;
  TPoint hover_{0, 0};
  TPoint selected_{0, 0};
  Byte result_ = crUndecided;
  TOwned<TTimer> repeatTimer_;
  int frame_ = 2;
  TColor brushColor_ = static_cast<TColor>(0xEFFFFF);
  int titleHeight_ = 0, bottomHeight_ = 0, weekWidth_ = 63;
  int hWg_ = 0, w99_ = 0, h99_ = 0;
};

}  // namespace qz
