// The advanced string grid as the statement form needs it for now: check boxes in cells, a per-cell edit
// permission, an event after each finished edit, column headers, banded rows; HTML cells show as plain text.
#pragma once

#include "platform/controls/Grids.h"

#include <map>
#include <utility>

namespace qz {

QZ_DECLARE_EXCEPTION(EExtGridError, Exception);

using TCanEditCellEvent = TMethodEvent<void(TObject* Sender, int ARow, int ACol, bool& CanEdit)>;
using TCheckBoxClickEvent = TMethodEvent<void(TObject* Sender, int ACol, int ARow, bool State)>;

class TExtStringGrid : public TStringGrid {
  QZ_CLASS(TExtStringGrid, TStringGrid)

 public:
  explicit TExtStringGrid(TComponent* owner);

  // Row 0's texts.
  TStrings* ColumnHeaders() const { return headers_.get(); }
  void SetColumnHeaders(TStrings* value) { headers_->Assign(value); }
  bool Banding() const { return banding_; }
  void SetBanding(bool value);

  void AddCheckBox(int col, int row, bool state, bool data);
  void RemoveCheckBox(int col, int row);
  bool HasCheckBox(int col, int row) const;
  // False when the cell has no check box.
  bool GetCheckBoxState(int col, int row, bool& state) const;
  void SetCheckBoxState(int col, int row, bool state);
  // Toggles the check box and raises OnCheckBoxClick.
  void ToggleCheckBox(int col, int row);

  TCanEditCellEvent OnCanEditCell;
  TCheckBoxClickEvent OnCheckBoxClick;
  TNotifyEvent OnEditingDone;

  static void Publish(TPublisher<TExtStringGrid>& p);

 protected:
  void DrawCell(int col, int row, TRect rect, TGridDrawState state) override;
  bool CanEditShow() override;
  void SetEditText(int col, int row, const AnsiString& value) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  void HeadersChanged(TObject*);
  bool CellEditable(int col, int row);

  TOwned<TStringList> headers_;
  std::map<std::pair<int, int>, bool> checkBoxes_;
  bool banding_ = false;
};

void RegisterExtStringGrid();

}  // namespace qz
