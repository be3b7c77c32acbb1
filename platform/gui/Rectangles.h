// The rectangle calls of the window manager's library.
#pragma once

#include "platform/gui/WinTypes.h"

namespace qz {

BOOL InflateRect(RECT* rect, int dx, int dy);
// The common part of both rectangles; FALSE (and an empty result) when they do not meet.
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);

}  // namespace qz
