// Following links of cells: URL texts, anchors and the CONTROL tags of HTML cells.
#include "grid/ExtStringGrid.h"
#include "platform/os/Shell.h"
#include "platform/rtl/StrUtils.h"

#include <filesystem>
#include <unistd.h>

namespace qz {

namespace {

// An anchor that names an executable file on this machine (directly or as a file URL).
bool NamesExecutable(std::string_view anchor) {
  if (UpperCase(anchor.substr(0, 7)) == "FILE://") anchor.remove_prefix(7);
  std::error_code error;
  const std::filesystem::path path{std::string(anchor)};
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

bool TExtStringGrid::LinkPress(int col, int row, int x, int y) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return false;
  const int realCol = RealColIndex(col);
  const AnsiString text = Cells(realCol, row);
  TMarkupParams p;
  AnsiString anchor;
  if (IsHTMLText(text)) {
    if (!HTMLCellHitTest(col, row, x, y, p)) return false;
    anchor = p.AnchorUnderPoint;
  } else if (URLShow && IsURL(text)) {
    anchor = text;
  } else {
    return false;
  }
  bool autoHandle = true;
  if (!p.ControlID.empty()) {
    const AnsiString type = UpperCase(p.ControlType);
    if (type == "BUTTON") {
      pressedControlCell_ = Point(col, row);
      controlButtonDown_ = true;
      RepaintCell(col, row);
    } else if (type == "CHECK") {
      AnsiString markup = RawCells(realCol, row);
      if (SetControlValue(markup, p.ControlID, UpperCase(p.ControlValue) == "TRUE" ? "FALSE" : "TRUE"))
        SetCells(realCol, row, markup);
    }
    if (OnControlClick) OnControlClick(this, row, col, p.ControlID, p.ControlType, p.ControlValue);
    return true;  // the renderer's anchor of a control is no link
  }
  if (OnAnchorClick) {
    OnAnchorClick(this, row, col, anchor, autoHandle);
  }
  if (!autoHandle || anchor.empty()) return true;
  if (UpperCase(anchor).find("CELL://") != AnsiString::npos) {
    FollowCellLink(anchor);
  } else if (!NamesExecutable(anchor)) {
    ShellExecute(nullptr, "open", anchor.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return true;
}

bool TExtStringGrid::FollowCellLink(const AnsiString& anchor) {
  TPoint cell{};
  if (anchor.size() <= 7 || !ParseRowColRef(std::string_view(anchor).substr(7), cell) || cell.y >= RowCount() ||
      cell.x >= ColCount())
    return false;
  SetRow(cell.y);
  SetCol(cell.x);
  ScrollInView(cell.x, cell.y);
  return true;
}

void TExtStringGrid::ScrollInView(int col, int row) {
  if (col < LeftCol() || col >= LeftCol() + VisibleColCount()) {
    const int last = std::max(FixedCols(), ColCount() - VisibleColCount());
    SetLeftCol(std::clamp(col - VisibleColCount() / 2, FixedCols(), last));
  }
  if (row < TopRow() || row >= TopRow() + VisibleRowCount()) {
    const int last = std::max(FixedRows(), RowCount() - VisibleRowCount());
    SetTopRow(std::clamp(row - VisibleRowCount() / 2, FixedRows(), last));
  }
}

void TExtStringGrid::ReleaseControlButton() {
  if (!controlButtonDown_) return;
  controlButtonDown_ = false;
  RepaintCell(pressedControlCell_.x, pressedControlCell_.y);
}

}  // namespace qz
