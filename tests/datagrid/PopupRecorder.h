// A grid menu and a column menu that record, by name, which of them popped up.
#pragma once

#include "platform/controls/Menus.h"

#include <vector>

namespace qz {

struct TPopupRecorder {
  explicit TPopupRecorder(TComponent* owner) : Grid(new TPopupMenu(owner)), Column(new TPopupMenu(owner)) {
    Grid->OnPopup = [this](TObject*) { Shown.push_back("grid"); };
    Column->OnPopup = [this](TObject*) { Shown.push_back("column"); };
  }
  TPopupMenu* Grid;
  TPopupMenu* Column;
  std::vector<AnsiString> Shown;
};

}  // namespace qz
