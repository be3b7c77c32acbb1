// Shared by the grid sources: the grid's messages and small helpers.
#pragma once

#include "platform/controls/Grids.h"
#include "platform/rtl/Cp1252.h"

#include <algorithm>
#include <vector>

namespace qz::grids {

inline const AnsiString SIndexOutOfRange = "Gitterindex außerhalb des zulässigen Bereichs"_a;
inline const AnsiString SFixedColTooBig = "Die Anzahl fester Spalten muß kleiner sein als die Spaltenanzahl"_a;
inline const AnsiString SFixedRowTooBig = "Die Anzahl fester Zeilen muß kleiner sein als die Zeilenanzahl"_a;
inline const AnsiString SInvalidStringGridOp =
    "Zeilen können nicht in ein Gitter eingefügt oder daraus gelöscht werden"_a;

// Scroll bar positions stand for the first scrolling cell in 0..kScrollMax.
constexpr int kScrollMax = 127;
// The timer that scrolls while the mouse selects or moves beyond the cells.
constexpr UINT_PTR kScrollTimer = 1;

[[noreturn]] inline void InvalidOp(const AnsiString& message) { throw EInvalidGridOperation(message); }

// Moves the element at from to to; the elements between shift by one.
template <class T>
void MoveItem(std::vector<T>& v, int from, int to) {
  if (from == to || from < 0 || to < 0) return;
  std::size_t need = static_cast<std::size_t>(std::max(from, to)) + 1;
  if (v.size() < need) v.resize(need);
  auto f = v.begin() + from, t = v.begin() + to;
  if (from < to) std::rotate(f, f + 1, t + 1);
  else std::rotate(t, f, f + 1);
}

// A position that follows the move of from to to.
inline void MoveAdjust(int& pos, int from, int to) {
  if (pos == from) pos = to;
  else if (pos > from && pos <= to) --pos;
  else if (pos < from && pos >= to) ++pos;
}

// Where a cell starts on its axis (client pixels), or -1 when it is scrolled away or beyond the window.
int LinePos(const TGridAxisDrawInfo& axis, int line);

}  // namespace qz::grids
