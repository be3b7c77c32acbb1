// Tables read from RTF: the reader's table events build table items, row by row, on a grid of all rows'
// cell boundaries.
#pragma once

#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/table/RFTable.h"

#include <memory>
#include <vector>

namespace qz {

// One table being read: its finished rows (their properties and contents), the row being read and what the
// rows tell of the table as a whole.
class TTableSubDataInfo {
 public:
  // A finished row: the reader's row properties and a one-row table whose cells hold the RTF cells' contents.
  struct TRow {
    TRFRTFRowProperties Props;
    TOwned<TRFTableItemInfo> Cells;
  };

  TCustomRFData* ParentData = nullptr;
  Integer ParentRow = -1, ParentCol = -1;
  std::vector<Integer> ColumnEdges;  // twips, ascending, more than 1 twip apart
  TOwned<TRFTableItemInfo> Table;
  TOwned<TRFTableItemInfo> RowBuffer;
  std::vector<std::unique_ptr<TRow>> Rows;
  Byte RowAlign = 0;
  bool RowAlignSet = false;
  Integer VSpacingSum = 0, TopSpacing = 0, BottomSpacing = 0, HSpacingSum = 0;
  Integer HPaddingSum = 0, VPaddingSum = 0, HPaddingCount = 0, VPaddingCount = 0;
  Integer TablePrefWidth = 0;
  Integer BorderWidthSum = 0, BorderCount = 0, CellBorderWidthSum = 0, CellBorderCount = 0;
  bool HSpacingUsed = false, VSpacingUsed = false, CellWidthsGiven = false, CellBordersOneColor = true,
       ExactWidths = false, RowEnded = false, LastRowSeen = false, PageBreakBefore = false;

  // The table-wide properties from the rows' sums.
  void Finish(Integer textStyleNo, Integer paraStyleNo, bool singlePadding, bool hideGridLines, bool widthFromColumns,
              double scale);
  // The index of the grid boundary the edge falls on (within 1 twip).
  int EdgeIndex(Integer edge) const;
};

// The converter's table handling.
class TRFRTFTableImport : public TRFRTFTableBuilder {
 public:
  using TRFRTFTableBuilder::TRFRTFTableBuilder;
  // Tables a broken reading left open go innermost first: their cells report to the cells around them.
  ~TRFRTFTableImport() override;
  void DoTable(TRFRTFTableEventKind kind, bool& processed) override;
  void ItemAdded(TCustomRFData* document) override;

 private:
  TTableSubDataInfo& Top() { return *stack_.back(); }
  void StartTable(TOwned<TRFTableItemInfo> rowBuffer);
  void EndCell();
  void EndRow();
  // Ends the table on top; false when it is refused (text after its last row). With keepBuffer the row being
  // read goes back to the caller instead of into the parent document.
  bool EndTable(TRFRTFTableEventKind kind, TOwned<TRFTableItemInfo>* keepBuffer = nullptr);
  void FinishRow(TTableSubDataInfo& t);
  void BuildGrid(TTableSubDataInfo& t);
  void PlaceRow(TTableSubDataInfo& t, int r);
  void CutEmptyColumns(TTableSubDataInfo& t);
  void SetupCell(TTableSubDataInfo& t, TRFTableCellData* cell, const TRFRTFRowProperties& row,
                 const TRFRTFCellProperties& c, int a, int b);
  void ClearCell(TRFTableItemInfo* table, int row, int col);
  TOwned<TRFTableItemInfo> NewRowBuffer();
  void MoveItemsToParent(TRFTableCellData* cell);
  std::vector<std::unique_ptr<TTableSubDataInfo>> stack_;
};

// Installs the table builder for RTF reading.
void RFRTFTableImportStartup();

}  // namespace qz
