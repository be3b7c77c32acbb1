// The text of the grid error an action raises, or "no error".
#pragma once

#include "platform/controls/Grids.h"

#include <functional>

namespace qz {

inline AnsiString GridErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EInvalidGridOperation& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace qz
