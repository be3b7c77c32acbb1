#include "grid/ExtStringGrid.h"

#include "htmlmarkup/HTMLMarkup.h"
#include "platform/gui/Gdi.h"

#include <algorithm>

namespace qz {

namespace {
constexpr int CheckSize = 15;
}

TExtStringGrid::TExtStringGrid(TComponent* owner) : TStringGrid(owner), headers_(new TStringList()) {
  headers_->OnChange = TNotifyEvent(this, &TExtStringGrid::HeadersChanged);
}

void TExtStringGrid::HeadersChanged(TObject*) {
  for (int col = 0; col < std::min(ColCount(), headers_->Count()); ++col) SetCells(col, 0, headers_->Strings(col));
}

void TExtStringGrid::SetBanding(bool value) {
  banding_ = value;
  Invalidate();
}

void TExtStringGrid::AddCheckBox(int col, int row, bool state, bool data) {
  checkBoxes_[{col, row}] = state;
  InvalidateCell(col, row);
}

void TExtStringGrid::RemoveCheckBox(int col, int row) {
  checkBoxes_.erase({col, row});
  InvalidateCell(col, row);
}

bool TExtStringGrid::HasCheckBox(int col, int row) const { return checkBoxes_.contains({col, row}); }

bool TExtStringGrid::GetCheckBoxState(int col, int row, bool& state) const {
  auto it = checkBoxes_.find({col, row});
  if (it == checkBoxes_.end()) return false;
  state = it->second;
  return true;
}

void TExtStringGrid::SetCheckBoxState(int col, int row, bool state) {
  auto it = checkBoxes_.find({col, row});
  if (it == checkBoxes_.end()) return;
  it->second = state;
  InvalidateCell(col, row);
}

void TExtStringGrid::ToggleCheckBox(int col, int row) {
  bool state = false;
  if (!GetCheckBoxState(col, row, state)) return;
  SetCheckBoxState(col, row, !state);
  if (OnCheckBoxClick) OnCheckBoxClick(this, col, row, !state);
}

bool TExtStringGrid::CellEditable(int col, int row) {
  if (HasCheckBox(col, row)) return false;
  bool canEdit = true;
  if (OnCanEditCell) OnCanEditCell(this, row, col, canEdit);
  return canEdit;
}

bool TExtStringGrid::CanEditShow() { return TStringGrid::CanEditShow() && CellEditable(Col(), Row()); }

void TExtStringGrid::SetEditText(int col, int row, const AnsiString& value) {
  TStringGrid::SetEditText(col, row, value);
  if (OnEditingDone) OnEditingDone(this);
}

void TExtStringGrid::SizeChanged(int oldColCount, int oldRowCount) {
  TStringGrid::SizeChanged(oldColCount, oldRowCount);
  std::erase_if(checkBoxes_, [this](const auto& entry) {
    return entry.first.first >= ColCount() || entry.first.second >= RowCount();
  });
}

void TExtStringGrid::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_SPACE && HasCheckBox(Col(), Row())) {
    ToggleCheckBox(Col(), Row());
    key = 0;
    return;
  }
  TStringGrid::KeyDown(key, shift);
}

void TExtStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TStringGrid::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  TGridCoord cell = MouseCoord(x, y);
  if (cell.Y >= FixedRows() && HasCheckBox(cell.X, cell.Y)) ToggleCheckBox(cell.X, cell.Y);
}

void TExtStringGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
  TCanvas* canvas = Canvas();
  if (banding_ && !state.Contains(gdFixed) && !state.Contains(gdSelected)) {
    canvas->Brush()->SetColor((row - FixedRows()) % 2 == 0 ? clInfoBk : clWindow);
    canvas->FillRect(rect);
  }
  bool checked = false;
  if (GetCheckBoxState(col, row, checked)) {
    RECT box{rect.left + (RectWidth(rect) - CheckSize) / 2, rect.top + (RectHeight(rect) - CheckSize) / 2, 0, 0};
    box.right = box.left + CheckSize;
    box.bottom = box.top + CheckSize;
    DrawFrameControl(canvas->Handle(), &box, DFC_BUTTON, checked ? DFCS_BUTTONCHECK | DFCS_CHECKED : UINT{DFCS_BUTTONCHECK});
    return;
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->TextRect(rect, rect.left + 2, rect.top + 2, MarkupToPlainText(Cells(col, row)));
}

void TExtStringGrid::Publish(TPublisher<TExtStringGrid>& p) {
  p.Object("ColumnHeaders", &TExtStringGrid::ColumnHeaders, &TExtStringGrid::SetColumnHeaders);
  p.Bool("Banding", &TExtStringGrid::Banding, &TExtStringGrid::SetBanding).Default(false);
  p.Event("OnCanEditCell", &TExtStringGrid::OnCanEditCell, &TExtStringGrid::OnCanEditCell);
  p.Event("OnCheckBoxClick", &TExtStringGrid::OnCheckBoxClick, &TExtStringGrid::OnCheckBoxClick);
  p.Event("OnEditingDone", &TExtStringGrid::OnEditingDone, &TExtStringGrid::OnEditingDone);
}

void RegisterExtStringGrid() { RegisterClass(TExtStringGrid::StaticClass()); }

}  // namespace qz
