// The width a grid's columns take: each column with its grid line (a hidden column, -1, takes none), and the
// room of a vertical scroll bar when none is shown; a fitted grid takes exactly its client width.
#pragma once

#include "datagrid/_sgrids.h"
#include "platform/gui/WinUser.h"

namespace qz {

inline int UsedWidth(T_CustomGrid& grid) {
  int used = 0;
  for (int c = 0; c < grid.ColCount(); ++c) used += grid.GetColWidths(c) + grid.GridLineWidth();
  int minPos = 0, maxPos = 0;
  GetScrollRange(grid.Handle(), SB_VERT, &minPos, &maxPos);
  return used + (maxPos > minPos ? 0 : GetSystemMetrics(SM_CXVSCROLL));
}

}  // namespace qz
