// The month calendar painting one month off screen beside the bare FillRect, FrameRect and DrawText calls
// that painting makes: the day names, the title, 42 day cells and 6 week cells.
#include "edits/ECCalendar.h"
#include "edits/IEditTools.h"
#include "platform/controls/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "SideBySide.h"

#include <cstdlib>
#include <memory>

namespace {

using namespace qz;

// Prepares a calendar showing December 2024 and a bitmap of its size, then times two ways of
// drawing a month into that bitmap. One benchmark calls the calendar's own PaintTo; the other
// fills, frames and labels cells at fixed coordinates through the bitmap's device context. Each
// builds its own fixture before its loop, so creating and showing the windows isn't timed.
struct TCalendarFixture {
  TCalendarFixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    InitGui();
    InitEditControls();
    form.reset(TForm::CreateNew(nullptr));
    form->SetBounds(0, 0, 300, 200);
    form->Show();
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    calendar = new TECCustomCalendar(edit);
    calendar->SetDate(EncodeDate(2024, 12, 10));
    calendar->PopupShow();
    shot.SetPixelFormat(pf24bit);
    // The size is read after PopupShow, so the bitmap fits the calendar as it is shown.
    shot.SetSize(calendar->Width(), calendar->Height());
  }
  TOwned<TForm> form;
  TECCustomCalendar* calendar = nullptr;
  TBitmap shot;
};

void BM_Calendar_PaintMonth(benchmark::State& state) {
  TCalendarFixture f;
  for (auto _ : state) f.calendar->PaintTo(f.shot.Canvas(), 0, 0);
}
BENCHMARK(BM_Calendar_PaintMonth)->Unit(benchmark::kMicrosecond);

// The rectangle is taken by value, so DrawText works on a copy and the caller's stays as it was.
void Text(HDC dc, const AnsiString& s, RECT r, UINT format) {
  DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, format);
}

void BM_Bare_FillAndText(benchmark::State& state) {
  TCalendarFixture f;
  TCanvas* c = f.shot.Canvas();
  // The font is assigned before the handle is taken, because everything after this draws through
  // dc and not through the canvas.
  c->Font()->Assign(f.calendar->Font());
  HDC dc = c->Handle();
  HBRUSH face = CreateSolidBrush(RGB(255, 255, 239)), frame = CreateSolidBrush(RGB(0, 0, 0));
  // Text then leaves the filled background between its strokes untouched.
  SetBkMode(dc, TRANSPARENT);
  AnsiString days[31];
  for (int d = 0; d < 31; ++d) days[d] = Format("%d", {d + 1});
  for (auto _ : state) {
    for (int col = 1; col <= 7; ++col) {
      RECT r{20 + col * 20, 20, 40 + col * 20, 34};
      FillRect(dc, &r, face);
      // Column 7 wraps to entry 0, so the names run from entry 1 to entry 6 and end with entry 0.
      Text(dc, FormatSettings.ShortDayNames[col % 7], r, DT_CENTER | DT_SINGLELINE);
    }
    RECT title{20, 2, 180, 18};
    FillRect(dc, &title, face);
    Text(dc, f.calendar->TitleText(), title, DT_CENTER | DT_SINGLELINE);
    for (int row = 1; row <= 6; ++row) {
      for (int col = 1; col <= 7; ++col) {
        // Cells are 20 x 14 pixels: row 1, column 1 spans 40 to 60 across and 34 to 48 down,
        // directly below the day names.
        RECT r{20 + col * 20, 20 + row * 14, 40 + col * 20, 34 + row * 14};
        FillRect(dc, &r, face);
        FillRect(dc, &r, face);
        FrameRect(dc, &r, frame);
        // The remainder keeps the index within 0 to 30: row 1, column 1 draws "9", and row 4,
        // column 3 wraps to "1". The numbers stand in for a real month's layout.
        Text(dc, days[(row * 7 + col) % 31], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
      RECT week{2, 20 + row * 14, 40, 34 + row * 14};
      FillRect(dc, &week, face);
      Text(dc, "49. Woche", week, DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
  }
  // Brushes from CreateSolidBrush belong to the caller and have to be deleted once the last fill
  // is done.
  DeleteObject(face);
  DeleteObject(frame);
}
BENCHMARK(BM_Bare_FillAndText)->Unit(benchmark::kMicrosecond);

}  // namespace

QZ_BENCH_SIDE_BY_SIDE_MAIN({"BM_Calendar_PaintMonth", "BM_Bare_FillAndText", ""})
