// A printed table: its draw item, which cuts it between rows into parts for the pages with the heading rows
// on top of every part and rows taller than a page cut inside their cells, and the parts.
#pragma once

#include "richtext/tables/print/PtblRFData.h"
#include "richtext/tables/table/RFTable.h"

namespace qz {

class TRFTablePrintInfo;

// One page's part of a table. RowTops holds the top of each row of the part relative to the table's top
// and then the bottom of its last row; RowNumbers the table row of each and one more. Cut values per
// column: 0 the column's cell ended in the part before, 1 laid out normally, n >= 2 the cell continues
// with its page n.
class TRFTablePrintPart : public TRFMultiDrawItemPart {
  QZ_CLASS(TRFTablePrintPart, TRFMultiDrawItemPart)

 public:
  std::unique_ptr<TRFIntegerList> TopCut, BottomCut;
  TRFIntegerList RowTops, RowNumbers;
  bool RowComplete = true;
  Integer HeadingRowsHeight = 0;
  TRFTableItemFormattingInfo* Layout = nullptr;
  // The printed table the part belongs to; not owned.
  TRFTablePrintInfo* Info = nullptr;

  Integer GetPartBreakValue() const override { return RowNumbers.Count() ? RowNumbers[0] : -1; }
  bool StoresPageBreakItself(TRFDrawLineInfo* drawItem) const override;
  void StorePageBreak(TRFDrawLineInfo* drawItem, TCustomRFItemInfo* item) override;
  // The part has rows up to row + span, and row + span starts at least height below row.
  void ExtendRow(int row, int span, Integer height);
};

class TRFTablePrintInfo : public TRFMultiDrawItemInfo {
  QZ_CLASS(TRFTablePrintInfo, TRFMultiDrawItemInfo)

 public:
  // One printed document per slot in row order; none for covered slots.
  TRFTablePrintInfo(TRFTableItemInfo* table, TCustomRFData* document, const TRFScreenDeviceRes& res);

  TRFScreenDeviceRes PrintRes;
  TRFTableItemInfo* TableItem;
  int HeadingRows = 0;
  TRFTableItemFormattingInfo PrintLayout;
  std::vector<std::unique_ptr<TCellPtblRFData>> CellDocuments;

  TCellPtblRFData* CellDocument(int row, int col) const;
  // The printed document of the cell that covers the slot, and that cell's row and column.
  TCellPtblRFData* MainCellDocument(int row, int col, int& mainRow, int& mainCol) const;

  void SetSize(Integer, Integer) override {}
  bool InitSplit(const TRFScreenDeviceRes& res) override;
  bool CanStartOnPage(Integer height, const TRFScreenDeviceRes& res, bool atPageTop, bool hasFootnotes,
                      bool countFootnotes) override;
  bool SplitOnPage(Integer height, const TRFScreenDeviceRes& res, bool atPageTop,
                   std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, bool countFootnotes) override;
  void ResetParts(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, bool countFootnotes) override;
  void RemoveLastPart(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                      bool countFootnotes) override;
  void CollectFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                        bool countFootnotes) override;
  void ReserveFootnoteSpace(Integer& pageHeight, bool& separatorCounted) override;
  void ReleaseFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer pageHeight,
                        bool countFootnotes) override;

  Integer DevY(Integer screen) const { return RFScreenToDeviceY(screen, PrintRes); }
  Integer RowExtra() const;
  Integer FirstBodyTop() const;

 private:
  class TSplit;
  void ResetCells(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, bool countFootnotes,
                  int firstRow, int lastRow);
  void CollectRowsFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, int rows,
                            bool countFootnotes);
  void ReserveRowsFootnoteSpace(Integer& pageHeight, bool& separatorCounted, int rows);
  void ReleaseRowsFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, int rows, bool countFootnotes);
};

}  // namespace qz
