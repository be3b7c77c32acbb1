// The grid's window-level behaviour: its timer (hovering, blinking text), the wheel, columns that follow
// the grid's width, and its version.
#include "grid/ExtStringGrid.h"
#include "grid/GridEditors.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

namespace qz {

namespace {

constexpr UINT kGridTimerInterval = 500;

}  // namespace

int TExtStringGrid::VersionNumber() const { return (2 << 24) | (5 << 16) | (0 << 8) | 1; }

AnsiString TExtStringGrid::VersionText() const {
  const auto v = static_cast<unsigned>(VersionNumber());
  return IntToStr(static_cast<int>(v >> 24)) + "." + IntToStr(static_cast<int>((v >> 16) & 0xFF)) + "." +
         IntToStr(static_cast<int>((v >> 8) & 0xFF)) + "." + IntToStr(static_cast<int>(v & 0xFF)) + " June, 2003";
}

int TExtStringGrid::WheelLines() const {
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return static_cast<int>(lines);
}

void TExtStringGrid::CreateWnd() {
  TBaseGrid::CreateWnd();
  SetTimer(Handle(), kGridTimer, kGridTimerInterval, nullptr);
}

void TExtStringGrid::DestroyWnd() {
  if (HandleAllocated()) KillTimer(Handle(), kGridTimer);
  TBaseGrid::DestroyWnd();
}

// The wheel moves the current row by the wheel lines; Ctrl zooms.
bool TExtStringGrid::WheelMessage(TMessage& message) {
  const auto delta = static_cast<short>(HIWORD(message.WParam));
  const bool towardUser = delta < 0;
  const int lines = WheelLines();
  if ((LOWORD(message.WParam) & MK_CONTROL) && IntelliZoom) {
    Zoom(towardUser ? lines : -lines);
    message.Result = 1;
    return true;
  }
  if (!EnableWheel) return false;
  message.Result = 1;
  if (RowCount() == 1 && FixedRowAlways) return true;
  const int row = std::clamp(Row() + (towardUser ? lines : -lines), FixedRows(), std::max(FixedRows(), LastNormalRow()));
  const int col = std::clamp(Col(), FixedCols(), std::max(FixedCols(), ColCount() - 1));
  const bool keepLeft = Options().Contains(goRowSelect) && navigation_->KeepHorizScroll;
  const int leftCol = LeftCol();
  BeginQuietUpdate();
  try {
    if (col != Col()) SetCol(col);
    if (row != Row()) SetRow(row);
    if (keepLeft && LeftCol() != leftCol) SetLeftCol(leftCol);
  } catch (...) {
    ResetUpdate();
    throw;
  }
  ResetUpdate();
  return true;
}

void TExtStringGrid::ComboNotification(const TMessage& message) {
  TGridCombo* combo = comboEditor_;
  if (!combo || !combo->HandleAllocated() || reinterpret_cast<HWND>(message.LParam) != combo->Handle()) return;
  switch (HIWORD(message.WParam)) {
    case CBN_SELCHANGE: {
      const int index = combo->ItemIndex();
      const AnsiString text = index >= 0 ? combo->Items()->Strings(index) : AnsiString();
      if (OnComboChange) OnComboChange(this, Col(), Row(), index, text);
      if (OnComboObjectChange)
        OnComboObjectChange(this, Col(), Row(), index, text, index >= 0 ? combo->Items()->Objects(index) : nullptr);
      break;
    }
    case CBN_EDITCHANGE:
      if (OnComboChange) OnComboChange(this, Col(), Row(), -1, combo->Text());
      break;
    case CBN_CLOSEUP:
      if (OnComboCloseUp) OnComboCloseUp(this, Row(), Col());
      break;
  }
}

void TExtStringGrid::GridTimer() {
  if (Hovering && !ComponentState().Contains(csDesigning)) {
    POINT screen{};
    GetCursorPos(&screen);
    if (WindowFromPoint(screen) == Handle()) {
      const TPoint at = ScreenToClient(Point(screen.x, screen.y));
      const TGridCoord cell = MouseCoord(at.x, at.y);
      if (cell.X >= FixedCols() && cell.Y >= FixedRows() && cell.X < ColCount() && cell.Y < RowCount()) {
        if (CanFocus() && !Focused()) SetFocus();
        if (Row() != cell.Y) SetRow(cell.Y);
        if (Col() != cell.X) SetCol(cell.X);
      }
    }
  }
  if (!EnableBlink) return;
  blinkPhase_ = !blinkPhase_;
  auto repaintBlinking = [this](int col, int row) {
    if (col < ColCount() && row < RowCount() && UpperCase(Cells(RealColIndex(col), row)).find("<BLI") != AnsiString::npos)
      RepaintCell(col, row);
  };
  const int lastRow = TopRow() + VisibleRowCount(), lastCol = LeftCol() + VisibleColCount();
  for (int row = TopRow(); row <= lastRow; ++row)
    for (int col = LeftCol(); col <= lastCol; ++col) repaintBlinking(col, row);
  for (int row = 0; row < FixedRows(); ++row)
    for (int col = LeftCol(); col <= lastCol; ++col) repaintBlinking(col, row);
  for (int col = 0; col < FixedCols(); ++col)
    for (int row = TopRow(); row <= lastRow; ++row) repaintBlinking(col, row);
}

// With ColumnSize.SynchWithGrid every column keeps its share of the width; a width of 0 (before or now)
// scales nothing.
void TExtStringGrid::SynchColumnsWithWidth() {
  const int width = Width();
  if (width == 0) return;
  if (columnSize_->SynchWithGrid && previousWidth_ > 0 && width != previousWidth_) {
    EndCellEdit();
    for (int col = 0; col < ColCount(); ++col)
      SetColWidths(col, static_cast<int>(std::lround(ColWidths(col) * static_cast<double>(width) / previousWidth_)));
  }
  previousWidth_ = width;
}

}  // namespace qz
