// The month calendar off screen: cells, steps, week column, title, the mouse, the held step buttons, painting.
#include "edits/ECCalendar.h"
#include "edits/IEditTools.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTime.h"
#include "tests/edits/EditsTestSupport.h"

namespace qz::edittest {
namespace {

// Drives the month calendar through its methods and through messages handed to Perform, with today
// fixed at 15 March 2024. Each test opens the calendar with Show and then reads back its cells,
// date, result or pixels, or the close-up states that the fixture has collected. Positions are
// derived from the calendar's own cell and button rectangles, so a click finds its target whatever
// the font or size. The Today hook is static and shared by all calendars, so SetUp replaces it and
// TearDown has to put it back.
TDateTime FixedToday() { return EncodeDate(2024, 3, 15); }

class ECCalendarTest : public EditsTest {
 protected:
  void SetUp() override {
    EditsTest::SetUp();
    InitEditControls();
    TECCustomCalendar::Today = &FixedToday;
    form_->Show();
    edit_ = Add<TEdit>(20, 30, 100, 21);
    calendar_ = new TECCustomCalendar(edit_);
    calendar_->OnCloseUp = TCloseUpEvent(this, &ECCalendarTest::CloseUp);
  }
  void TearDown() override {
    // Without this, tests that run later in the same process would still see 15 March 2024 as
    // today.
    TECCustomCalendar::Today = &qz::Date;
    EditsTest::TearDown();
  }
  // Only the state is kept. Comparing the whole list also shows a close-up that came twice or in
  // the wrong order.
  void CloseUp(Byte state, bool) { closeUps_.push_back(state); }
  void Show(TDateTime date) {
    calendar_->SetDate(date);
    calendar_->PopupShow();
    calendar_->Repaint();
  }
  // Goes from day to cell to pixels. The answer holds only for the month now shown, so call it
  // after Show.
  TPoint CentreOfDay(int day) {
    const TPoint cell = calendar_->CellOfDay(day);
    TRect r;
    calendar_->GetCellRect(cell.x, cell.y, r);
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The button flag in wParam tells the state after the event, so a release carries none, and a
  // move sent here counts as one with the button held.
  void Mouse(UINT msg, TPoint p) {
    calendar_->Perform(msg, msg == WM_LBUTTONUP ? WPARAM{0} : WPARAM{MK_LBUTTON}, MAKELPARAM(p.x, p.y));
  }
  // The button's bounds serve as calendar coordinates, because Mouse sends the message to the
  // calendar and not to the button.
  TPoint Centre(TI_EditButton* b) {
    const TRect r = b->BoundsRect();
    return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  AnsiString Shown() { return FormatDateTime("dd.mm.yyyy", calendar_->Date()); }
  TEdit* edit_ = nullptr;
  TECCustomCalendar* calendar_ = nullptr;
  std::vector<Byte> closeUps_;
};

// Column 1 is Monday and column 7 Sunday. The expected cells follow from n = firstWeekday - 1 +
// day - 1, with column n % 7 + 1 and row n / 7 + 1. For 31 December 2024 n is 6 + 30 = 36, which
// gives column 2, row 6.
TEST_F(ECCalendarTest, CellsStartOnMondayAndMapBothWays) {
  const struct {
    Word year, month;
    int firstWeekday;
    TPoint lastCell;
  } months[] = {
      {2024, 4, 1, {2, 5}},   // begins on a Monday: 30 April in row 5
      {2024, 12, 7, {2, 6}},  // begins on a Sunday: 31 December reaches row 6
      {2024, 2, 4, {4, 5}},   // 29 days from a Thursday
  };
  for (const auto& m : months) {
    Show(EncodeDate(m.year, m.month, 10));
    EXPECT_EQ(calendar_->FirstWeekday(), m.firstWeekday) << m.month;
    EXPECT_EQ(calendar_->DayOfCell(m.firstWeekday, 1), 1) << m.month;
    const int days = DaysInAMonth(m.year, m.month);
    EXPECT_EQ(calendar_->CellOfDay(days), m.lastCell) << m.month;
    for (int d = 1; d <= days; ++d) {
      const TPoint c = calendar_->CellOfDay(d);
      ASSERT_EQ(calendar_->DayOfCell(c.x, c.y), d) << m.month << " " << d;
    }
    // The cell after the last day must be empty. For 30 April in column 2, row 5 that is column 3
    // of the same row; after a Sunday it would be column 1 of the next row.
    EXPECT_EQ(calendar_->DayOfCell(m.lastCell.x + 1 > 7 ? 1 : m.lastCell.x + 1,
                                   m.lastCell.x == 7 ? m.lastCell.y + 1 : m.lastCell.y),
              -1);
  }
}

// Page Up and Page Down step a month, Home and End a year, the arrows a day or a week. A day the
// new month lacks becomes its last one: 31 January plus a month is 29 February in 2024 but 28
// February in 2023. Other keys leave the date alone.
TEST_F(ECCalendarTest, KeysStepDaysMonthsAndYearsClampingTheDay) {
  const struct {
    TDateTime from;
    Word key;
    const char* to;
  } cases[] = {
      {EncodeDate(2024, 1, 31), VK_NEXT, "29.02.2024"},  {EncodeDate(2023, 1, 31), VK_NEXT, "28.02.2023"},
      {EncodeDate(2024, 3, 31), VK_PRIOR, "29.02.2024"}, {EncodeDate(2024, 12, 15), VK_NEXT, "15.01.2025"},
      {EncodeDate(2024, 2, 29), VK_END, "28.02.2025"},   {EncodeDate(2024, 2, 29), VK_HOME, "28.02.2023"},
      {EncodeDate(2024, 3, 1), VK_LEFT, "29.02.2024"},   {EncodeDate(2024, 12, 31), VK_RIGHT, "01.01.2025"},
      {EncodeDate(2024, 3, 5), VK_UP, "27.02.2024"},     {EncodeDate(2024, 3, 28), VK_DOWN, "04.04.2024"},
      {EncodeDate(2024, 3, 28), 'A', "28.03.2024"},
  };
  for (const auto& c : cases) {
    Show(c.from);
    calendar_->Perform(WM_KEYDOWN, c.key, 0);
    EXPECT_EQ(Shown(), c.to) << c.key;
    Word y, m, d;
    DecodeDate(calendar_->Date(), y, m, d);
    // The highlight has to move with the date, also into another month: 1 January 2025 is a
    // Wednesday and so sits in column 3, row 1.
    const TPoint cell = calendar_->CellOfDay(d);
    EXPECT_EQ(calendar_->SelectedCell(), cell) << c.key;
  }
}

TEST_F(ECCalendarTest, WeekColumnTitleAndTodayCaption) {
  Show(EncodeDate(2024, 12, 10));
  // Starts as true, so the first call must actively clear it to pass.
  bool other = true;
  EXPECT_EQ(calendar_->WeekText(1, other), "48. Woche");  // only Sunday the 1st
  EXPECT_FALSE(other);
  EXPECT_EQ(calendar_->WeekText(6, other), "1. Woche");  // 30 and 31 December: week 1 of 2025
  EXPECT_TRUE(other);
  Show(EncodeDate(2024, 4, 10));
  EXPECT_EQ(calendar_->WeekText(6, other), "");  // a row without days
  EXPECT_EQ(calendar_->TitleText(), "April 2024");
  calendar_->SetDate(EncodeDate(2024, 3, 1));
  EXPECT_EQ(calendar_->TitleText(), "März 2024"_a);
  EXPECT_EQ(TECCustomCalendar::TodayCaption(), "Bestätigen  15.03.2024    "_a);
}

// The date taken is that of the pressed day, although the highlight moves on: pressed on the 5th
// and released on the 12th gives 5 March. The release only decides whether the choice counts.
TEST_F(ECCalendarTest, APressedDayIsAcceptedOnlyByAReleaseOnADay) {
  Show(EncodeDate(2024, 3, 20));
  Mouse(WM_LBUTTONDOWN, CentreOfDay(5));
  Mouse(WM_MOUSEMOVE, CentreOfDay(12));
  EXPECT_EQ(calendar_->SelectedCell(), calendar_->CellOfDay(12)) << "the highlight follows";
  Mouse(WM_LBUTTONUP, CentreOfDay(12));
  EXPECT_EQ(calendar_->Result(), crAccepted);
  EXPECT_EQ(Shown(), "05.03.2024");
  EXPECT_EQ(closeUps_, std::vector<Byte>{crAccepted});

  // A fresh calendar is needed because the first already holds crAccepted. The helpers work
  // through calendar_, so it has to point to the new one.
  auto* other = new TECCustomCalendar(edit_);
  calendar_ = other;
  Show(EncodeDate(2024, 3, 20));
  Mouse(WM_LBUTTONDOWN, CentreOfDay(5));
  Mouse(WM_MOUSEMOVE, TPoint{1, 1});
  Mouse(WM_LBUTTONUP, TPoint{1, 1});
  EXPECT_EQ(other->Result(), crUndecided);
  EXPECT_EQ(closeUps_.size(), 1u);
}

// Each step starts from the date the last one left, so the clamped day stays: 31 January goes to
// 29 February, then 29 March and 29 April, not back to the 31st.
TEST_F(ECCalendarTest, AHeldStepButtonRepeatsAndStepsOnceMoreOnRelease) {
  Show(EncodeDate(2024, 1, 31));
  const TPoint next = Centre(calendar_->NextMonthButton());
  Mouse(WM_LBUTTONDOWN, next);
  ASSERT_NE(calendar_->RepeatTimer(), nullptr);
  EXPECT_EQ(calendar_->RepeatTimer()->Interval(), 250u);
  EXPECT_EQ(Shown(), "31.01.2024") << "no step on the press";
  // The handler is called directly instead of waiting for the interval, so the number of steps
  // does not depend on the speed of the machine. The timer exists only between press and release.
  calendar_->RepeatTimer()->OnTimer()(calendar_->RepeatTimer());
  EXPECT_EQ(calendar_->RepeatTimer()->Interval(), 400u);
  EXPECT_EQ(Shown(), "29.02.2024");
  calendar_->RepeatTimer()->OnTimer()(calendar_->RepeatTimer());
  EXPECT_EQ(Shown(), "29.03.2024");
  Mouse(WM_LBUTTONUP, next);
  EXPECT_EQ(Shown(), "29.04.2024");
  EXPECT_EQ(calendar_->RepeatTimer(), nullptr);
  EXPECT_EQ(calendar_->Result(), crUndecided) << "a step leaves the calendar open";
  EXPECT_TRUE(closeUps_.empty());
}

TEST_F(ECCalendarTest, TodayAcceptsAndCancelKeepsTheDate) {
  Show(EncodeDate(2023, 7, 4));
  const TPoint cancel = Centre(calendar_->CancelButton());
  Mouse(WM_LBUTTONDOWN, cancel);
  Mouse(WM_LBUTTONUP, cancel);
  EXPECT_EQ(calendar_->Result(), crCancelled);
  EXPECT_EQ(Shown(), "04.07.2023");
  const TPoint today = Centre(calendar_->TodayButton());
  Mouse(WM_LBUTTONDOWN, today);
  Mouse(WM_LBUTTONUP, today);
  EXPECT_EQ(calendar_->Result(), crAccepted);
  EXPECT_EQ(Shown(), "15.03.2024");
  // The extra parentheses keep the preprocessor from splitting the macro's argument at the comma
  // inside the braces.
  EXPECT_EQ(closeUps_, (std::vector<Byte>{crCancelled, crAccepted}));
}

TEST_F(ECCalendarTest, TheWheelMovesTheDateByDays) {
  Show(EncodeDate(2024, 3, 10));
  // One notch is 120, and turning down goes forward a day. The signed delta travels in the high
  // word, where -120 becomes 65416; 240 below is two notches up and goes back two days.
  calendar_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<Word>(-120)), 0);
  EXPECT_EQ(Shown(), "11.03.2024");
  calendar_->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  EXPECT_EQ(Shown(), "09.03.2024");
}

// Painted (text is smoothed, so pixels are classed by hue): today's number dark red, the late-December week
// cell grey, other week cells dark.
TEST_F(ECCalendarTest, PaintingMarksTodayAndWeeksOfAnotherYear) {
  auto red = [](COLORREF c) { return GetRValue(c) > GetGValue(c) + 60 && GetRValue(c) > GetBValue(c) + 60; };
  auto dark = [](COLORREF c) { return GetRValue(c) < 70 && GetGValue(c) < 70 && GetBValue(c) < 70; };
  // Takes middle greys only: channels nearly equal and red from 91 to 179, which leaves out dark
  // text and light backgrounds.
  auto grey = [](COLORREF c) {
    const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    return std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 90 && r < 180;
  };
  TBitmap shot;
  auto count = [&](const TRect& r, auto is) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += is(GetPixel(shot.Canvas()->Handle(), x, y));
    return n;
  };
  auto paint = [&](TDateTime date) {
    Show(date);
    shot.SetPixelFormat(pf24bit);
    shot.SetSize(calendar_->Width(), calendar_->Height());
    calendar_->PaintTo(shot.Canvas(), 0, 0);
  };
  auto cell = [&](int day) {
    const TPoint c = calendar_->CellOfDay(day);
    TRect r;
    calendar_->GetCellRect(c.x, c.y, r);
    return r;
  };
  paint(EncodeDate(2024, 3, 20));
  EXPECT_GT(count(cell(15), red), 3);
  // The 14th is the counterpart: an ordinary day has dark digits and no red. The 20th is selected,
  // so neither of the two cells carries the highlight.
  EXPECT_EQ(count(cell(14), red), 0);
  EXPECT_GT(count(cell(14), dark), 3);

  paint(EncodeDate(2024, 12, 10));
  // Only the height comes from the day cell; the week column itself lies to the left, from x = 2.
  // In December 2024 row 6 holds the 30th and 31st, row 2 the 2nd to the 8th.
  auto weekCell = [&](int row) {
    TRect r;
    calendar_->GetCellRect(1, row, r);
    return TRect{2, r.top, 2 + calendar_->WeekColumnWidth(), r.bottom};
  };
  EXPECT_GT(count(weekCell(6), grey), 3);
  // Smoothed edges of dark digits can be grey too, so grey pixels prove the colour only when dark
  // ones are absent.
  EXPECT_EQ(count(weekCell(6), dark), 0);
  EXPECT_GT(count(weekCell(2), dark), 3);
}

}  // namespace
}  // namespace qz::edittest
