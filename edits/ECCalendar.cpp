/*
 * Draws and runs a popup month calendar with week numbers, step buttons, a today button and a
 * cancel button. The shown month comes from date_, and firstWeekday_ maps its days to a grid of
 * seven columns and six rows, where cell (0, 0) means no cell. Keys and step buttons change date_
 * and then pass through AfterStep, which redraws either the old cell or the whole month. Mouse
 * messages arrive in Dispatch and move selected_ and hover_, and RedrawPair paints the change
 * straight onto the canvas. Clicks only record an outcome in result_; PointerUp reports it through
 * OnCloseUp once the button is released.
 */
#include "edits/ECCalendar.h"

#include <cmath>

#include "edits/IEditTools.h"
#include "edits/WeekDefs.h"
#include "platform/controls/Resources.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

// The constructor loads these bitmaps by name, so each name here must match an entry in its glyph
// list.
QZ_BINARY_RESOURCE(EC_BTNNEXT_1)
QZ_BINARY_RESOURCE(EC_BTNNEXT_2)
QZ_BINARY_RESOURCE(EC_BTNPREV_1)
QZ_BINARY_RESOURCE(EC_BTNPREV_2)
QZ_BINARY_RESOURCE(EC_BTNTODAY)
QZ_BINARY_RESOURCE(EC_BTNCANCEL)

namespace qz {

// The clock is a replaceable function pointer. The start date, the red day, the button caption and
// TodayClick all read it, so replacing it moves "today" for all of them alike.
TDateTime (*TECCustomCalendar::Today)() = &qz::Date;

namespace {

constexpr TColor kTodayColor = static_cast<TColor>(RGB(167, 0, 0));

// The floor drops the time of day, so a date with a time part counts as its whole day.
void DecodeDay(TDateTime date, Word& year, Word& month, Word& day) { DecodeDate(std::floor(date), year, month, day); }

void SetGlyph(TI_EditButton* b, const char* resource) {
  TBitmap glyph;
  glyph.LoadFromResourceName(HInstance, resource);
  b->SetGlyph(&glyph);
}

}  // namespace

// The order matters: the font is measured on the canvas after the parent is set,
// UpdateFirstWeekday needs date_, and PlaceButtons needs the sizes from UpdateSize as well as the
// finished buttons. An owner that is not a windowed control gives a null parent.
TECCustomCalendar::TECCustomCalendar(TComponent* owner) : TECPopupWindow(owner), buttons_(new TI_EditButtons(this)) {
  SetParent(dynamic_cast<TWinControl*>(owner));
  SetPlacementKind(2);
  SetColor(brushColor_);
  date_ = std::floor(Today());
  UpdateSize();
  UpdateFirstWeekday();
  // The order fixes the button indexes. The first four must stay the step buttons, because the
  // click wiring and the repeat code address them as items 0 to 3.
  static const char* const glyphs[] = {"EC_BTNNEXT_2", "EC_BTNPREV_2", "EC_BTNNEXT_1",
                                       "EC_BTNPREV_1", "EC_BTNCANCEL", "EC_BTNTODAY"};
  for (const char* g : glyphs) {
    TI_EditButton* b = buttons_->Add();
    SetGlyph(b, g);
    b->Color = clBtnFace;
    b->WindowRelative = true;
  }
  for (int i = 0; i < 4; ++i) buttons_->Items(i)->OnClick = TNotifyEvent(this, &TECCustomCalendar::StepClick);
  CancelButton()->OnClick = TNotifyEvent(this, &TECCustomCalendar::CancelClick);
  TodayButton()->OnClick = TNotifyEvent(this, &TECCustomCalendar::TodayClick);
  PlaceButtons();
  SetShowHint(false);
  SetParentShowHint(false);
}

// Frees the buttons before the other members and the base go, since they were created with a
// pointer to this calendar.
TECCustomCalendar::~TECCustomCalendar() { buttons_.reset(); }

// Assigning the control's font also undoes any colour an earlier draw left on the canvas, such as
// the red of today's cell, so drawing code calls this before it writes text.
TCanvas* TECCustomCalendar::MeasureCanvas() {
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  c->Font()->SetStyle(TFontStyles{});
  return c;
}

void TECCustomCalendar::UpdateSize() {
  TCanvas* c = MeasureCanvas();
  hWg_ = c->TextHeight("Wg");
  w99_ = c->TextWidth("99");
  h99_ = c->TextHeight("99");
  int gridW, gridH;
  GetGridSize(gridW, gridH);
  // The title is at least 16 pixels high: a text height of 13 gives 16, a height of 20 gives 22.
  titleHeight_ = hWg_ + 2 <= 15 ? 16 : hWg_ + 2;
  bottomHeight_ = hWg_ + 2;
  // The sample text sets the width of the week column, so a longer week format in WeekText needs a
  // longer sample here.
  weekWidth_ = c->TextWidth("56. Woche ") + 2;
  const TRect& b = PopupBounds();
  SetBounds(b.left, b.top, 2 * frame_ + gridW + weekWidth_,
            hWg_ + gridH + titleHeight_ + bottomHeight_ + 2 * frame_ + 5);
}

// Seven columns, each two "99" wide, make the factor 14. Six rows are enough for any month: 31
// days starting on a Sunday end in row 6.
void TECCustomCalendar::GetGridSize(int& Width, int& Height) {
  Width = w99_ * 14;
  Height = h99_ * 6;
}

// Columns and rows count from 1. With w99_ 14 and weekWidth_ 60, column 3 starts at frame_ + 60 +
// 56 and is 28 pixels wide. The 3 extra pixels on top leave room for the line under the day names.
void TECCustomCalendar::GetCellRect(int Column, int Row, TRect& Rect) {
  Rect.left = frame_ + weekWidth_ + (2 * Column - 2) * w99_;
  Rect.top = hWg_ + titleHeight_ + frame_ + h99_ * (Row - 1) + 3;
  Rect.right = Rect.left + 2 * w99_;
  Rect.bottom = Rect.top + h99_;
}

// Works from the current size and text heights, so UpdateSize has to run first. The year buttons
// sit outside the month buttons, and the today button takes the bottom width that the 17 pixels of
// the cancel button leave.
void TECCustomCalendar::PlaceButtons() {
  // A button's bounds are given as left, top, width and height.
  const int navW = 16, navH = titleHeight_ - 2, top = frame_ + 1, right = Width() - frame_;
  PrevYearButton()->SetBounds(TRect{frame_, top, navW, navH});
  PrevMonthButton()->SetBounds(TRect{frame_ + navW, top, navW, navH});
  NextYearButton()->SetBounds(TRect{right - navW, top, navW, navH});
  NextMonthButton()->SetBounds(TRect{right - 2 * navW, top, navW, navH});
  const int h = hWg_ + 2, bottomTop = Height() - h - frame_;
  for (TI_EditButton* b : {CancelButton(), TodayButton()}) {
    b->SetEnabled(Enabled());
    b->SetStyle(1);
  }
  CancelButton()->SetBounds(TRect{right - 17, bottomTop, 17, h});
  TodayButton()->SetLayout(0);
  TodayButton()->SetBounds(TRect{frame_, bottomTop, right - 17 - frame_, h});
}

// ---- days and cells -----------------------------------------------------------------------------------------

void TECCustomCalendar::UpdateFirstWeekday() {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  // DayOfWeek counts from Sunday as 1. Sunday gives (1 + 5) % 7 + 1 = 7 and Monday gives (2 + 5) %
  // 7 + 1 = 1.
  firstWeekday_ = (DayOfWeek(EncodeDate(y, m, 1)) + 5) % 7 + 1;  // Monday 1 .. Sunday 7
}

// Returns -1 for a cell outside the month. If the month starts on a Wednesday (3), row 1 column 3
// gives 7 + 3 - 3 - 6 = 1, and column 2 gives 0 and so -1. It relies on firstWeekday_ belonging to
// the month of date_.
int TECCustomCalendar::DayOfCell(int column, int row) const {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  const int day = row * 7 + column - firstWeekday_ - 6;
  return day >= 1 && day <= DaysInAMonth(y, m) ? day : -1;
}

// The inverse of DayOfCell. With a month starting on Sunday (7), day 31 gives 36, which is column
// 2, row 6.
TPoint TECCustomCalendar::CellOfDay(int day) const {
  return TPoint{(day + firstWeekday_ - 2) % 7 + 1, (day + firstWeekday_ - 2) / 7 + 1};
}

// Empty cells count as misses, so a caller that gets a column above 0 can rely on DayOfCell being
// a real day.
TPoint TECCustomCalendar::CellAt(int x, int y) {
  for (int row = 1; row <= 6; ++row)
    for (int col = 1; col <= 7; ++col) {
      TRect r;
      GetCellRect(col, row, r);
      if (PtInRect(r, TPoint{x, y}) && DayOfCell(col, row) > 0) return TPoint{col, row};
    }
  return TPoint{0, 0};
}

AnsiString TECCustomCalendar::WeekText(int row, bool& otherYear) const {
  otherYear = false;
  int reference = -1;
  // Takes the largest day in the row. Empty cells yield -1 and drop out, so a partly filled first
  // or last row still has a reference day; a row without days gives an empty text.
  for (int col = 1; col <= 7; ++col) reference = std::max(reference, DayOfCell(col, row));
  if (reference < 0) return AnsiString();
  try {
    Word y, m, d;
    DecodeDay(date_, y, m, d);
    int weekYear, week, dow;
    DecodeWeek(weekYear, week, dow, EncodeDate(y, m, static_cast<Word>(reference)), DefaultWeekDefinition);
    // The week can belong to a different year than the month shown, near the turn of the year;
    // DrawDays then greys the text.
    otherYear = weekYear != y;
    return Format("%d. Woche", {week});
  } catch (const std::exception&) {
    return AnsiString();
  }
}

// The month names are indexed from 0, hence m - 1.
AnsiString TECCustomCalendar::TitleText() const {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  return Format("%s %d", {FormatSettings.LongMonthNames[m - 1], static_cast<int>(y)});
}

AnsiString TECCustomCalendar::TodayCaption() {
  AnsiString today;
  DateTimeToEditText(today, dkDate, std::floor(Today()));
  return Format("Bestätigen  %-14s"_a, {today});
}

// ---- steps --------------------------------------------------------------------------------------------------

void TECCustomCalendar::DayStep(int days) { date_ += days; }

void TECCustomCalendar::MonthStep(int step) {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  // Stepping one day over the edge of the month finds the neighbour month, including the change of
  // year. This works as one month only for a step of -1 or 1.
  const TDateTime edge = step < 0 ? EncodeDate(y, m, 1) : EncodeDate(y, m, DaysInAMonth(y, m));
  Word ny, nm, nd;
  DecodeDay(edge + step, ny, nm, nd);
  // The day is cut to the length of the new month: 31 March 2023 stepped back becomes 28 February.
  date_ = EncodeDate(ny, nm, std::min<Word>(d, DaysInAMonth(ny, nm)));
}

void TECCustomCalendar::YearStep(int step) {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  const Word ny = static_cast<Word>(y + step);
  // Only 29 February can be cut here: from 2024 one year on it becomes 28 February 2025.
  date_ = EncodeDate(ny, m, std::min<Word>(d, DaysInAMonth(ny, m)));
}

// ---- painting -----------------------------------------------------------------------------------------------

int TECCustomCalendar::DrawDayCell(const TRect& Rect, int Column, int Row, Byte CellState) {
  TCanvas* c = MeasureCanvas();
  // The fill stays one pixel inside the cell, leaving the border for the frame that DrawCellFramed
  // draws.
  TRect r{Rect.left + 1, Rect.top + 1, Rect.right - 1, Rect.bottom - 1};
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(CellState == csSelectedCell ? clBtnFace : brushColor_);
  c->FillRect(r);
  const int day = DayOfCell(Column, Row);
  // An empty cell is still filled, which wipes a number left from the month shown before.
  if (day < 0) return day;
  Word y, m, d, ty, tm, td;
  DecodeDay(date_, y, m, d);
  DecodeDay(Today(), ty, tm, td);
  if (y == ty && m == tm && day == td) c->Font()->SetColor(kTodayColor);
  const AnsiString text = Format("%d", {day});
  RECT t{r.left, r.top - 1, r.right, r.bottom - 1};
  SetBkMode(c->Handle(), TRANSPARENT);
  DrawText(c->Handle(), text.c_str(), static_cast<int>(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  return day;
}

int TECCustomCalendar::DrawCellFramed(int column, int row, Byte state) {
  TRect r;
  GetCellRect(column, row, r);
  const int day = DrawDayCell(r, column, row, state);
  // A normal cell takes the background colour instead of a table entry, so its frame erases an
  // earlier hover or selection frame.
  static const TColor frames[] = {clNone, clBlack, clBtnFace};
  Canvas()->Brush()->SetColor(state == csNormalCell ? brushColor_ : frames[state]);
  Canvas()->FrameRect(r);
  return day;
}

void TECCustomCalendar::DrawCellIfAny(TPoint cell, Byte state) {
  if (cell.x > 0) DrawCellFramed(cell.x, cell.y, state);
}

void TECCustomCalendar::DrawDays() {
  // date_ may have moved to another month since the last draw, and the cell mapping must follow
  // before any cell is drawn.
  UpdateFirstWeekday();
  TCanvas* c = Canvas();
  for (int row = 1; row <= 6; ++row) {
    TRect cell;
    for (int col = 1; col <= 7; ++col) {
      GetCellRect(col, row, cell);
      c->Brush()->SetColor(brushColor_);
      c->FillRect(cell);
      DrawCellFramed(col, row, csNormalCell);
    }
    // After the inner loop cell holds the last column of the row, so its top and bottom give the
    // height of the week strip.
    TRect week{frame_, cell.top, frame_ + weekWidth_, cell.bottom};
    c->Brush()->SetColor(clInfoBk);
    c->FillRect(week);
    bool otherYear;
    const AnsiString text = WeekText(row, otherYear);
    if (text.empty()) continue;
    // MeasureCanvas is called again because drawing today's cell may have left the font red.
    MeasureCanvas()->Font()->SetColor(otherYear ? clGray : Font()->Color());
    RECT t{week.left, week.top, week.right - 2, week.bottom};
    SetBkMode(c->Handle(), TRANSPARENT);
    DrawText(c->Handle(), text.c_str(), static_cast<int>(text.size()), &t, DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS);
  }
}

void TECCustomCalendar::DrawDayNames() {
  TCanvas* c = MeasureCanvas();
  c->Brush()->SetColor(brushColor_);
  const int top = frame_ + titleHeight_ + 1;
  for (int col = 1; col <= 7; ++col) {
    TRect cell;
    GetCellRect(col, 1, cell);
    RECT r{cell.left, top, cell.right, top + hWg_};
    c->FillRect(r);
    // The short day names start with Sunday at 0, so column 1 reads Monday and column 7 wraps to
    // 0.
    const AnsiString& name = FormatSettings.ShortDayNames[col % 7];
    SetBkMode(c->Handle(), TRANSPARENT);
    DrawText(c->Handle(), name.c_str(), static_cast<int>(name.size()), &r, DT_CENTER | DT_SINGLELINE);
  }
  RECT line{frame_, top + hWg_ - 1, Width() - frame_, top + hWg_ + 1};
  DrawEdge(c->Handle(), &line, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM);
}

void TECCustomCalendar::DrawTitle() {
  TCanvas* c = MeasureCanvas();
  c->Brush()->SetColor(clBtnFace);
  const int left = PrevMonthButton()->BoundsRect().right, right = NextMonthButton()->Left();
  const int bottom = frame_ + titleHeight_;
  c->FillRect(TRect{left, frame_, right, bottom});
  c->Pen()->SetColor(clBtnFace);
  c->MoveTo(frame_, frame_);
  c->LineTo(ClientWidth() - frame_, frame_);
  // The buttons are two pixels lower than the title, so the line above them and these strips below
  // them are filled separately.
  const int buttonsBottom = PrevMonthButton()->BoundsRect().bottom;
  c->FillRect(TRect{frame_, buttonsBottom, left, bottom});
  c->FillRect(TRect{right, buttonsBottom, ClientWidth() - frame_, bottom});
  const AnsiString title = TitleText();
  RECT t{left, frame_ + 1, right, bottom};
  SetBkMode(c->Handle(), TRANSPARENT);
  DrawText(c->Handle(), title.c_str(), static_cast<int>(title.size()), &t, DT_CENTER | DT_SINGLELINE);
}

void TECCustomCalendar::Paint() {
  TECPopupWindow::Paint();
  RECT r{0, 0, ClientWidth(), ClientHeight()};
  DrawEdge(Canvas()->Handle(), &r, BDR_RAISEDOUTER, BF_RECT | BF_ADJUST);
  DrawEdge(Canvas()->Handle(), &r, BDR_RAISEDINNER, BF_RECT);
  // Font and caption are set before the buttons are drawn, and on each paint, so the caption
  // follows the current day.
  TodayButton()->SetFont(Font());
  TodayButton()->SetCaption(TodayCaption());
  DrawDayNames();
  DrawTitle();
  for (int i = 0; i < buttons_->Count(); ++i) buttons_->Items(i)->Draw(Canvas(), buttons_->Items(i)->BoundsRect());
  Canvas()->Pen()->SetColor(clBtnFace);
  const int y = TodayButton()->Top() - 1;
  Canvas()->MoveTo(frame_, y);
  Canvas()->LineTo(ClientWidth() - frame_, y);
  DrawDays();
  // Must come after DrawDays, which paints all cells as normal and refreshes firstWeekday_.
  UpdateSelection();
}

TPoint TECCustomCalendar::PointerInClient() {
  POINT p;
  GetCursorPos(&p);
  return ScreenToClient(TPoint{p.x, p.y});
}

// ---- selection ----------------------------------------------------------------------------------------------

void TECCustomCalendar::UpdateSelection() {
  // The hover cell is looked up anew because the month under a resting pointer may have changed.
  // Without a day under the pointer the old hover cell stays for now.
  if (HandleAllocated()) {
    const TPoint p = PointerInClient();
    const TPoint cell = CellAt(p.x, p.y);
    if (cell.x > 0) hover_ = cell;
  }
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  selected_ = CellOfDay(d);
  DrawCellFramed(selected_.x, selected_.y, csSelectedCell);
  if (pressed_) {
    hover_ = selected_;
    return;
  }
  // A remembered hover cell may hold no day in the new month and is then dropped.
  if (hover_.x > 0 && DayOfCell(hover_.x, hover_.y) < 0) hover_ = TPoint{0, 0};
  RedrawPair(selected_, hover_);
}

// Draws old first and now second, so if both are the same cell the look of now remains. While the
// button is down the selection travels with the pointer, so the old selected cell turns normal and
// the new one is drawn as selected.
void TECCustomCalendar::RedrawPair(TPoint old, TPoint now) {
  if (old == selected_)
    DrawCellIfAny(old, pressed_ ? csNormalCell : csSelectedCell);
  else
    DrawCellIfAny(old, csNormalCell);
  if (now.x <= 0) return;
  if (now == selected_)
    DrawCellFramed(now.x, now.y, csSelectedCell);
  else
    DrawCellFramed(now.x, now.y, pressed_ ? csSelectedCell : csHoverCell);
}

// ---- keys, wheel, buttons -----------------------------------------------------------------------------------

void TECCustomCalendar::AfterStep(Word oldYear, Word oldMonth, TPoint oldSelected) {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  if (!HandleAllocated()) return;
  // Within the same month the grid is unchanged, so clearing the old cell is enough.
  // UpdateSelection comes last in both cases because it needs the current firstWeekday_.
  if (y == oldYear && m == oldMonth) {
    DrawCellIfAny(oldSelected, csNormalCell);
  } else {
    DrawTitle();
    DrawDays();
  }
  UpdateSelection();
}

void TECCustomCalendar::KeyDown(Word& key, TShiftState) {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  // Saved before the step, as AfterStep replaces selected_ and still has to clear the old cell.
  const TPoint old = selected_;
  switch (key) {
    case VK_PRIOR: MonthStep(-1); break;
    case VK_NEXT: MonthStep(1); break;
    case VK_HOME: YearStep(-1); break;
    case VK_END: YearStep(1); break;
    case VK_LEFT: DayStep(-1); break;
    case VK_RIGHT: DayStep(1); break;
    case VK_UP: DayStep(-7); break;
    case VK_DOWN: DayStep(7); break;
    default: break;
  }
  AfterStep(y, m, old);
}

bool TECCustomCalendar::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  TECPopupWindow::DoMouseWheelDown(shift, mousePos);
  DayStep(1);
  return true;
}

bool TECCustomCalendar::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  TECPopupWindow::DoMouseWheelUp(shift, mousePos);
  DayStep(-1);
  return true;
}

// Serves both button clicks and RepeatTick. Any sender other than the three tested ones steps one
// month back.
void TECCustomCalendar::StepClick(TObject* Sender) {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  const TPoint old = selected_;
  if (Sender == NextYearButton())
    YearStep(1);
  else if (Sender == PrevYearButton())
    YearStep(-1);
  else if (Sender == NextMonthButton())
    MonthStep(1);
  else
    MonthStep(-1);
  AfterStep(y, m, old);
}

void TECCustomCalendar::TodayClick(TObject*) {
  Word y, m, d;
  DecodeDay(date_, y, m, d);
  date_ = std::floor(Today());
  // Year 0 and month 0 match no real date, which forces the full redraw of title and days.
  AfterStep(0, 0, selected_);
  result_ = crAccepted;
}

void TECCustomCalendar::CancelClick(TObject*) { result_ = crCancelled; }

void TECCustomCalendar::RepeatTick(TObject*) {
  // The first wait is the 250 or 700 milliseconds given to StartRepeat; from the first tick on the
  // steps follow every 400.
  repeatTimer_->SetInterval(400);
  for (int i = 0; i < 4; ++i)
    if (buttons_->Items(i)->State() == 1) StepClick(buttons_->Items(i));
}

void TECCustomCalendar::StartRepeat(Cardinal interval) {
  repeatTimer_.reset(new TTimer(nullptr));
  repeatTimer_->SetInterval(interval);
  repeatTimer_->SetOnTimer(TNotifyEvent(this, &TECCustomCalendar::RepeatTick));
}

void TECCustomCalendar::ButtonsMouse(int x, int y, bool isMove) {
  for (int i = 0; i < buttons_->Count(); ++i) buttons_->Items(i)->MouseEvent(x, y, isMove, pressed_);
}

void TECCustomCalendar::DoCloseUp(Byte State) {
  if (OnCloseUp) OnCloseUp(State, false);
}

// ---- mouse --------------------------------------------------------------------------------------------------

void TECCustomCalendar::PointerDown(int x, int y) {
  // Set before ButtonsMouse, which passes pressed_ on to the buttons.
  pressed_ = true;
  ButtonsMouse(x, y, false);
  const TPoint cell = CellAt(x, y);
  if (cell.x > 0) {
    Word yy, m, d;
    DecodeDay(date_, yy, m, d);
    date_ = EncodeDate(yy, m, static_cast<Word>(DayOfCell(cell.x, cell.y)));
    // hover_ briefly carries the previous selection, so that RedrawPair can turn that cell normal
    // and draw the new one as selected.
    hover_ = selected_;
    selected_ = cell;
    RedrawPair(hover_, selected_);
  }
  // The repeat timer starts only if a step button reports state 1 after the press.
  for (int i = 0; i < 4; ++i)
    if (buttons_->Items(i)->State() == 1) return StartRepeat(250);
}

void TECCustomCalendar::PointerMove(int x, int y) {
  ButtonsMouse(x, y, true);
  const TPoint cell = CellAt(x, y);
  // Nothing is redrawn while the pointer stays in one cell. During a press, leaving the day cells
  // keeps the last cell selected.
  if (cell == hover_ || (pressed_ && cell.x == 0)) return;
  // Without a hover cell the selected cell serves as the old one, so a drag that starts there
  // clears its look.
  if (hover_.x == 0) hover_ = selected_;
  RedrawPair(hover_, cell);
  hover_ = cell;
  if (pressed_) selected_ = cell;
}

void TECCustomCalendar::PointerUp(int x, int y) {
  pressed_ = false;
  ButtonsMouse(x, y, false);
  // The buttons were handled just before, so an outcome set by a click handler is kept and not
  // overwritten by the cell test.
  if (CellAt(x, y) == selected_ && selected_.x > 0 && result_ == crUndecided) result_ = crAccepted;
  repeatTimer_.reset();
  // Runs last, after the timer is gone, so no step can fire during or after the close handler
  // because of this press.
  if (result_ != crUndecided) DoCloseUp(result_);
}

void TECCustomCalendar::Dispatch(TMessage& m) {
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN: TECPopupWindow::Dispatch(m); return PointerDown(x, y);
    // Windows sends this message in place of the second button press. The timer starts without a
    // test here, because RepeatTick itself skips buttons that are not in state 1.
    case WM_LBUTTONDBLCLK:
      pressed_ = true;
      ButtonsMouse(x, y, false);
      return StartRepeat(700);
    case WM_MOUSEMOVE: TECPopupWindow::Dispatch(m); return PointerMove(x, y);
    case WM_LBUTTONUP: TECPopupWindow::Dispatch(m); return PointerUp(x, y);
    case CM_MOUSEENTER:
      // The button may have been released outside the window, where no button-up message arrived.
      // The high bit of GetAsyncKeyState tells whether it is still down; if not, the press is
      // ended here.
      if (!IsAnyControlDragging() && pressed_ && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) {
        pressed_ = false;
        const TPoint p = PointerInClient();
        ButtonsMouse(p.x, p.y, true);
      }
      return TECPopupWindow::Dispatch(m);
    // The point (-1, -1) lies outside the client area, so the buttons see the pointer as gone.
    case CM_MOUSELEAVE: ButtonsMouse(-1, -1, true); return TECPopupWindow::Dispatch(m);
    case CM_FONTCHANGED:
      TECPopupWindow::Dispatch(m);
      // The layout depends on the text sizes, so they are measured again after the base has taken
      // the new font and before the repaint.
      UpdateSize();
      return Invalidate();
    default: TECPopupWindow::Dispatch(m);
  }
}

}  // namespace qz
