// The grid's window-level behaviour: its timer (hovering, blinking text), the wheel, panning with the middle
// button, the hover cursors, columns that follow the grid's width, and its version.
#include "grid/ExtStringGrid.h"
#include "grid/GridEditors.h"
#include "platform/controls/Resources.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

// Embeds the cursors and pan marks and handles what reaches the grid as a window. CreateWnd starts
// a slow timer whose ticks run GridTimer's hovering and blinking, and DestroyWnd stops it. A
// middle click starts panning, which has a fast timer of its own: PanTick moves the current cell
// until another click or a key ends it. panning_ is shared with SetHoverCursor, which leaves the
// cursor alone meanwhile. Wheel, combo notifications and width changes are handled separately,
// through the current cell, the events and the column widths.
QZ_BINARY_RESOURCE(8000)
QZ_BINARY_RESOURCE(8001)
QZ_BINARY_RESOURCE(8002)
QZ_BINARY_RESOURCE(8003)
QZ_BINARY_RESOURCE(8004)
QZ_BINARY_RESOURCE(8005)
QZ_BINARY_RESOURCE(8006)
QZ_BINARY_RESOURCE(8007)
QZ_BINARY_RESOURCE(8008)
QZ_BINARY_RESOURCE(8010)
QZ_BINARY_RESOURCE(8011)
QZ_BINARY_RESOURCE(8012)
QZ_BINARY_RESOURCE(INTLI1)
QZ_BINARY_RESOURCE(INTLI2)
QZ_BINARY_RESOURCE(INTLI3)

namespace qz {

namespace {

// In milliseconds, so blinking text changes phase about twice a second.
constexpr UINT kGridTimerInterval = 500;
// Has to differ from kGridTimer, as both timers run on the same window and PanMessage tells them
// apart by this id.
constexpr UINT_PTR kPanTimer = 999;
constexpr UINT kPanInterval = 10;
// The dead zone keeps a pointer resting near the origin from moving the cell. The mark size is the
// square InvalidatePanMark repaints.
constexpr int kPanDeadZone = 5, kPanMarkSize = 32;

HCURSOR GridCursor(int id) { return LoadCursor(HInstance, MAKEINTRESOURCE(id)); }

// The pan cursor by direction: none, then down, left, right, up, up-right, up-left, down-right, down-left.
int PanCursor(int h, int v) {
  // The first index is the horizontal direction, the second the vertical, both shifted by 1: right
  // and up, h = 1 and v = -1, reads [2][0], which is 8005.
  static constexpr int kCursors[3][3] = {{8006, 8002, 8008}, {8004, 8000, 8001}, {8005, 8003, 8007}};
  return kCursors[h + 1][v + 1];
}

// -1 before origin - 5, +1 beyond origin + 5, else 0.
int PanDirection(int at, int origin) { return at < origin - kPanDeadZone ? -1 : at > origin + kPanDeadZone ? 1 : 0; }

}  // namespace

// ---- panning -------------------------------------------------------------------------------------------

bool TExtStringGrid::PanMessage(TMessage& message) {
  // True means the message is used up. Buttons and keys end panning but return false, so they
  // still count as unhandled.
  switch (message.Msg) {
    case WM_MBUTTONDOWN:
      if (panning_) {
        EndPan();
      } else if (IntelliPan != ipNone && RowCount() > FixedRows()) {
        StartPan(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
      }
      return false;
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_KEYDOWN:
      if (panning_) EndPan();
      return false;
    case WM_TIMER:
      if (message.WParam != kPanTimer) return false;
      // A timer message already queued can arrive after KillTimer; it is swallowed without moving
      // the cell.
      if (panning_) PanTick();
      return true;
    default: return false;
  }
}

void TExtStringGrid::StartPan(int x, int y) {
  // Must be read before the pan cursor is set, since EndPan puts this one back.
  cursorBeforePan_ = GetCursor();
  ::qz::SetCursor(GridCursor(8000));
  SetTimer(Handle(), kPanTimer, kPanInterval, nullptr);
  panOrigin_ = Point(x, y);
  panning_ = true;
  SetCapture(Handle());
  Application->SetShowHint(false);
  DrawPanMark();
}

// Undoes what StartPan set up: capture, timer, cursor and hints. The mark goes with the next
// repaint of its square.
void TExtStringGrid::EndPan() {
  panning_ = false;
  ReleaseCapture();
  KillTimer(Handle(), kPanTimer);
  ::qz::SetCursor(cursorBeforePan_);
  Application->SetShowHint(true);
  InvalidatePanMark();
}

// Every tick the current cell moves one step towards the pointer's side of the origin.
void TExtStringGrid::PanTick() {
  if (IntelliPan == ipNone) return;
  POINT screen{};
  GetCursorPos(&screen);
  const TPoint at = ScreenToClient(Point(screen.x, screen.y));
  const int h = IntelliPan == ipVertical ? 0 : PanDirection(at.x, panOrigin_.x);
  const int v = IntelliPan == ipHorizontal ? 0 : PanDirection(at.y, panOrigin_.y);
  // The max calls keep the upper limits from falling below the lower ones, which std::clamp
  // requires, even when no normal cells are left.
  const int lastCol = std::max(FixedCols(), ColCount() - 1 - FixedRightCols());
  const int lastRow = std::max(FixedRows(), LastNormalRow());
  // The inner clamp brings a current cell outside the normal area into it, the outer one stops the
  // step at the edge: with lastCol 8, column 8 plus 1 stays 8.
  const int col = std::clamp(std::clamp(Col(), FixedCols(), lastCol) + h, FixedCols(), lastCol);
  const int row = std::clamp(std::clamp(Row(), FixedRows(), lastRow) + v, FixedRows(), lastRow);
  const bool outside = col < LeftCol() || col >= LeftCol() + VisibleColCount() || row < TopRow() ||
                       row >= TopRow() + VisibleRowCount();
  // Moving to a cell out of view scrolls the grid, and the mark's pixels would scroll along, so
  // its square is marked for repainting first.
  if (outside) InvalidatePanMark();
  if (col != Col()) SetCol(col);
  if (row != Row()) SetRow(row);
  ::qz::SetCursor(GridCursor(PanCursor(h, v)));
  // Drawn again on every tick, because moving the cell may have painted over it.
  DrawPanMark();
}

void TExtStringGrid::DrawPanMark() {
  const char* mark = IntelliPan == ipVertical ? "INTLI3" : IntelliPan == ipHorizontal ? "INTLI2" : "INTLI1";
  TBitmap* bitmap = ResourceBitmap(mark);
  // The colour of the top left pixel counts as background and is left out when drawing.
  bitmap->SetTransparentColor(bitmap->Canvas()->Pixels(0, 0));
  Canvas()->Draw(panOrigin_.x, panOrigin_.y, bitmap);
}

void TExtStringGrid::InvalidatePanMark() {
  if (!HandleAllocated()) return;
  RECT r{panOrigin_.x, panOrigin_.y, panOrigin_.x + kPanMarkSize, panOrigin_.y + kPanMarkSize};
  InvalidateRect(Handle(), &r, FALSE);
}

// ---- cursors -------------------------------------------------------------------------------------------

// Over the header cells, row headers, the top-left cell and the selection resizer the grid shows its own
// cursors; on a fixed column's border the split cursor.
bool TExtStringGrid::SetHoverCursor(TMessage& message) {
  if (panning_) {
    message.Result = 1;
    return true;
  }
  const bool sizing = GridState() == gsColSizing || GridState() == gsRowSizing;
  // While a column or row is being sized, the hover zones do not apply.
  if (sizing || (hoverZone_ != 1 && hoverZone_ != 2 && hoverZone_ != 3 && hoverZone_ != 5)) {
    if (sizingFixedCol_ < 0 || !mouseActions_->SizeFixedCol) return false;
    // The base grid goes first, so that the split cursor set afterwards is the one that remains.
    TBaseGrid::Dispatch(message);
    ::qz::SetCursor(Screen->Cursors(crHSplit));
    return true;
  }
  ::qz::SetCursor(GridCursor(hoverZone_ == 1 ? 8011 : hoverZone_ == 2 ? 8010 : 8012));
  message.Result = 1;
  return true;
}

int TExtStringGrid::VersionNumber() const { return (2 << 24) | (5 << 16) | (0 << 8) | 1; }

AnsiString TExtStringGrid::VersionText() const {
  const auto v = static_cast<unsigned>(VersionNumber());
  return IntToStr(static_cast<int>(v >> 24)) + "." + IntToStr(static_cast<int>((v >> 16) & 0xFF)) + "." +
         IntToStr(static_cast<int>((v >> 8) & 0xFF)) + "." + IntToStr(static_cast<int>(v & 0xFF)) + " June, 2003";
}

int TExtStringGrid::WheelLines() const {
  // Stays at 3 if the system setting cannot be read.
  UINT lines = 3;
  SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return static_cast<int>(lines);
}

void TExtStringGrid::CreateWnd() {
  TBaseGrid::CreateWnd();
  // The timer needs the window handle, so the base class creates the window first; DestroyWnd
  // releases things in the reverse order.
  SetTimer(Handle(), kGridTimer, kGridTimerInterval, nullptr);
  if (dragDropSettings_->OleDropTarget() && !ComponentState().Contains(csDesigning)) RegisterDropTarget(true);
}

void TExtStringGrid::DestroyWnd() {
  if (HandleAllocated()) {
    RegisterDropTarget(false);
    KillTimer(Handle(), kGridTimer);
  }
  TBaseGrid::DestroyWnd();
}

// The wheel moves the current row by the wheel lines; Ctrl zooms.
bool TExtStringGrid::WheelMessage(TMessage& message) {
  // The high word is signed: 0xFF88 is -120, a turn toward the user, which raises the row number.
  // With 3 wheel lines row 10 becomes 13.
  const auto delta = static_cast<short>(HIWORD(message.WParam));
  const bool towardUser = delta < 0;
  const int lines = WheelLines();
  if ((LOWORD(message.WParam) & MK_CONTROL) && IntelliZoom) {
    Zoom(towardUser ? lines : -lines);
    message.Result = 1;
    return true;
  }
  // Tested after the zoom, so Ctrl with the wheel still zooms when EnableWheel is off.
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
    // Changing the cell may scroll sideways; with whole rows selected the left column is put back
    // before the update ends.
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
  // LParam carries the handle of the control that sent the notification, so those from other
  // controls are ignored.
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
      // Typed text need not match a list item, so the index passed is -1.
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
    // Another window covering the grid at the pointer keeps it from taking focus or moving the
    // cell.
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
    // col is a displayed position: the text is looked up by the real column, the repaint by the
    // displayed one. The range tests come first because the loops below may run past the last
    // cell.
    if (col < ColCount() && row < RowCount() && UpperCase(Cells(RealColIndex(col), row)).find("<BLI") != AnsiString::npos)
      RepaintCell(col, row);
  };
  // The loops include these limits, one past the visible count, to reach a partly visible last row
  // or column.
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
  // Leaves previousWidth_ as it was, so going from 400 to 0 and then to 600 scales from 400.
  if (width == 0) return;
  if (columnSize_->SynchWithGrid && previousWidth_ > 0 && width != previousWidth_) {
    EndCellEdit();
    // Going from 400 to 600 turns a column of 80 into 120. Each width is rounded by itself, so the
    // total can be a few pixels off.
    for (int col = 0; col < ColCount(); ++col)
      SetColWidths(col, static_cast<int>(std::lround(ColWidths(col) * static_cast<double>(width) / previousWidth_)));
  }
  // Kept up to date with SynchWithGrid off too, so switching it on later scales from the latest
  // width.
  previousWidth_ = width;
}

}  // namespace qz
