/*
 * Lays out, splits, paginates and draws a table for printing. Building the print info copies the
 * cells into documents of their own; FormatForPrinting measures those copies and must run before
 * InitSplit, which opens the list of parts with an empty slot. SplitOnPage then fills that slot
 * for one page and leaves a new one behind while rows remain, handing cut cells on from BottomCut
 * to the next part's TopCut. Footnotes met on the way go into a list shared with the caller and
 * reduce the page height. Print and SaveRFFPart later read the finished parts.
 */
#include "richtext/tables/table/RFTablePrint.h"

#include "platform/classes/Streams.h"
#include "richtext/model/RFNoteItems.h"
#include "richtext/tables/print/RFPrint.h"

#include <algorithm>

namespace qz {

namespace {

// Height offered to a cell that is to take its content in one step. It is far above what a page
// offers, so the step is not stopped by lack of room.
constexpr Integer WholeCellHeight = 0x0FFFFFFF;

// A document nested in another one answers with its parent; a top-level document answers with
// itself. The result is null for other kinds of document, and callers have to check for that.
TCustomMainPtblRFData* MainDataOf(TCustomRFData* document) {
  if (auto* rect = dynamic_cast<TRectPtblRFData*>(document)) return rect->ParentData;
  return dynamic_cast<TCustomMainPtblRFData*>(document);
}

// The table's resolution for the duration of a call.
class TPrintResSetter {
 public:
  // Saves the resolution set before, so a nested call gives the outer one back its own. Only the
  // pointer is kept, so res must outlive the object.
  TPrintResSetter(TRFTableItemInfo* table, const TRFScreenDeviceRes* res) : table_(table), saved_(table->PrintRes) {
    table->PrintRes = res;
  }
  ~TPrintResSetter() { table_->PrintRes = saved_; }
  // A copy would restore the saved resolution a second time, possibly after another call has set
  // its own.
  TPrintResSetter(const TPrintResSetter&) = delete;
  TPrintResSetter& operator=(const TPrintResSetter&) = delete;

 private:
  TRFTableItemInfo* table_;
  const TRFScreenDeviceRes* saved_;
};

// Footnotes of one cell document: every footnote reference and every item printed in parts in it.
template <class OnNote, class OnMulti>
void ForCellNotes(TCellPtblRFData* doc, OnNote onNote, OnMulti onMulti) {
  // Documents that ignore footnotes contribute nothing, neither their own references nor those of
  // items nested in them.
  if (doc->IgnoreFootnotes()) return;
  // Goes over draw items rather than items, because a reference is tied to the index of the draw
  // item that shows it, and because items printed in parts are recognised by the type of their
  // draw item.
  for (int i = 0; i < doc->DrawItems()->Count(); ++i) {
    TRFDrawLineInfo* d = doc->DrawItems()->GetItems(i);
    if (TRFFootnotePtblRFData* note = FindFootnoteData(doc, doc->GetItem(d->ItemNo))) onNote(note, doc, i);
    if (auto* m = dynamic_cast<TRFMultiDrawItemInfo*>(d)) onMulti(m);
  }
}

}  // namespace

// ---- parts ----------------------------------------------------------------------------------------------------

bool TRFTablePrintPart::StoresPageBreakItself(TRFDrawLineInfo*) const {
  // TopCut holds, at the first column of a cell, the page of the cell's document with which this
  // part begins: 0 when the cell ended on an earlier page, 1 when it starts here, 2 or more when
  // it goes on. Without TopCut the part starts with a fresh row. Just a value above 1 means that a
  // page break falls inside a cell.
  if (!TopCut) return false;
  for (int i = 0; i < TopCut->Count(); ++i)
    if ((*TopCut)[i] > 1) return true;
  return false;
}

// Turns the cuts at the top of this part into soft page breaks in the table's own cells. The
// position comes from the printed copy of the cell, which knows where its page starts, and is
// stored in the original cell. Nothing happens for a part that starts with a fresh row.
void TRFTablePrintPart::StorePageBreak(TRFDrawLineInfo* drawItem, TCustomRFItemInfo* item) {
  auto* info = dynamic_cast<TRFTablePrintInfo*>(drawItem);
  auto* table = dynamic_cast<TRFTableItemInfo*>(item);
  if (!TopCut || !info || !table || RowNumbers.Count() == 0) return;
  const int row = RowNumbers[0];
  for (int c = 0; c < TopCut->Count() && c < table->ColCount(); ++c) {
    const Integer page = (*TopCut)[c];
    if (page <= 1 || row >= table->RowCount()) continue;
    int mr = 0, mc = 0;
    // The cut cell may have started in a row above the part, so the main cell is looked up and its
    // own row and column select the document.
    TRFTableCellData* cell = table->Rows->GetMainCell(row, c, mr, mc);
    TCellPtblRFData* doc = info->CellDocument(mr, mc);
    // Pages count from 1, so page equal to the count is still valid. A cell that has not been
    // paginated has no Pages and is passed over.
    if (!cell || !doc || !doc->Pages || page > doc->Pages->Count()) continue;
    int itemNo = 0, offs = 0, part = -1;
    doc->GetPageStartPosition(page, itemNo, offs, part);
    cell->AddSoftPageBreak(itemNo, offs, part);
  }
}

// RowTops[k] is where row k of the part starts and RowTops[k + 1] where it ends. A cell starting
// in row and spanning span rows pushes down just the end of its last row. With RowTops {20}, a
// span of 2 and a height of 50 give {20, 20, 70}; a one-row cell of height 30 in the same row then
// makes it {20, 50, 70}. A top is raised here but not lowered, so the tallest cell decides.
void TRFTablePrintPart::ExtendRow(int row, int span, Integer height) {
  if (RowTops.Count() == 0) {
    RowTops.Add(height);
    RowNumbers.Add(0);
    return;
  }
  // New rows begin with no height, at the last known top, and take consecutive table row numbers.
  // Both lists grow together and must keep the same length.
  while (RowTops.Count() <= row + span) {
    RowTops.Add(RowTops[RowTops.Count() - 1]);
    RowNumbers.Add(RowNumbers[RowNumbers.Count() - 1] + 1);
  }
  if (RowTops[row + span] < RowTops[row] + height) RowTops.Put(row + span, RowTops[row] + height);
}

// ---- the print info -------------------------------------------------------------------------------------------

TRFTablePrintInfo::TRFTablePrintInfo(TRFTableItemInfo* table, TCustomRFData* document, const TRFScreenDeviceRes& res)
    : PrintRes(res), TableItem(table) {
  // Capped by the row count, since HeadingRows is used as an index of the first body row. It is 0
  // when the heading rows are not set apart, and the parts then start with row 0.
  HeadingRows = table->HeadingRowsAreSeparate() ? std::min(table->HeadingRowCount, table->RowCount()) : 0;
  auto* owner = dynamic_cast<TRichFlowRFData*>(document);
  TCustomMainPtblRFData* main = MainDataOf(document);
  for (int r = 0; r < table->RowCount(); ++r)
    for (int c = 0; c < table->ColCount(); ++c) {
      TRFTableCellData* cell = table->Rows->Cell(r, c);
      if (!cell || !owner) {
        // A slot covered by a spanning cell still gets an empty entry. CellDocument computes its
        // index from row and column, so leaving one out would shift the cells after it.
        CellDocuments.emplace_back();
        continue;
      }
      // The cell's content is copied through a stream, so formatting and paginating for print work
      // on the copy and leave the table's own cell alone. The stream has to be rewound before
      // loading, as saving leaves it at its end.
      auto doc = std::make_unique<TCellPtblRFData>(owner->RichFlow(), main);
      TMemoryStream stream;
      cell->SaveRFFToStream(&stream, nullptr);
      stream.SetPosition(0);
      doc->LoadRFFFromStream(&stream, nullptr);
      // The copy knows its colour but does not fill with it: Print paints the cell's background
      // before it draws the document.
      doc->RectColor = table->GetCellColor(cell);
      doc->SkipColorFill = true;
      doc->UseParentBackground = cell->IsColorNone();
      doc->HolderData = dynamic_cast<TCustomPrintableRFData*>(document);
      // the copied cell's footnotes get their footnote documents
      if (TCustomPrintableRF* control = main ? main->PrintableControl() : nullptr)
        for (int i = 0; i < doc->ItemCount(); ++i)
          if (auto* note = dynamic_cast<TRFFootnoteItemInfo*>(doc->GetItem(i))) control->AddFootnote(note);
      CellDocuments.push_back(std::move(doc));
    }
}

// The entries lie row by row: with 4 columns, row 2 and column 1 give index 9. The list is built
// with the column count at construction, so the table must keep its columns while this object is
// in use. The result is null past the end and for a covered slot.
TCellPtblRFData* TRFTablePrintInfo::CellDocument(int row, int col) const {
  const std::size_t i = static_cast<std::size_t>(row) * TableItem->ColCount() + col;
  return i < CellDocuments.size() ? CellDocuments[i].get() : nullptr;
}

// For a slot covered by a spanning cell this finds the cell that covers it. mainRow and mainCol
// are set even when the document is null, and callers use them to step over the spanned columns.
TCellPtblRFData* TRFTablePrintInfo::MainCellDocument(int row, int col, int& mainRow, int& mainCol) const {
  TableItem->Rows->GetMainCell(row, col, mainRow, mainCol);
  return CellDocument(mainRow, mainCol);
}

// What a row needs besides its content: padding and border above and below, and one gap to the
// next row. With padding 2, border 1 and spacing 3, unscaled, that is 2 * 3 + 3 = 9.
Integer TRFTablePrintInfo::RowExtra() const {
  const TRFTableItemInfo* t = TableItem;
  return 2 * DevY(t->CellVPadding + t->CellBorderWidth) + DevY(t->CellVSpacing);
}

// Part rows are measured from the outer edge of the cell border, while RowStarts gives the inside
// of it. Print adds the border width back when it reads RowTops. RowStarts must have an entry for
// the first body row, which InitSplit makes sure of.
Integer TRFTablePrintInfo::FirstBodyTop() const {
  return PrintLayout.RowStarts[HeadingRows] - DevY(TableItem->CellBorderWidth);
}

bool TRFTablePrintInfo::InitSplit(const TRFScreenDeviceRes&) {
  const bool allowed = TableItem->PrintOptions.Contains(rftoRowsSplit) || TableItem->HasPageBreakInRows();
  // Refused as well when no body row is left below the headings, or when the row starts do not
  // match the rows because the table has not been laid out.
  if (!allowed || HeadingRows >= TableItem->RowCount() || PrintLayout.RowStarts.Count() != TableItem->RowCount())
    return false;
  // The empty slot stands for the part still to be made. An empty list means that the table is not
  // to be split, and the other methods test for that.
  Parts.Add(nullptr);
  return true;
}

// Tells whether the first body row can begin in the given height, with the heading rows above it.
// Pagination is not advanced; FirstLinesFit is asked about the beginning of each cell of that row.
bool TRFTablePrintInfo::CanStartOnPage(Integer height, const TRFScreenDeviceRes& res, bool atPageTop,
                                       bool hasFootnotes, bool countFootnotes) {
  if (Parts.Count() == 0) return false;
  const TRFTableItemInfo* t = TableItem;
  Integer top = FirstBodyTop();
  if (countFootnotes && HeadingRows > 0) {
    Integer notes = 0;
    ReserveRowsFootnoteSpace(notes, hasFootnotes, HeadingRows);
    // notes is zero or negative, so subtracting it moves the start down: with a top of 100 and
    // notes of -40 the body begins at 140. The call also sets hasFootnotes, so the separator is
    // not charged again for the body row.
    top -= notes;
  }
  const Integer cellPad2 = 2 * DevY(t->CellVPadding + t->CellBorderWidth);
  const Integer avail = height - DevY(t->BorderWidth + t->BorderVSpacing) - top - cellPad2;
  Integer left = avail;
  const auto eachCell = [&](auto visit) {
    for (int c = 0; c < t->ColCount(); ++c) {
      int mr = 0, mc = 0;
      TCellPtblRFData* doc = MainCellDocument(HeadingRows, c, mr, mc);
      TRFTableCellData* cell = t->Rows->Cell(mr, mc);
      if (!visit(cell, doc)) return false;
      // Moves to the last column the cell covers, and the loop then goes to the next cell. A cell
      // at column 2 spanning 3 columns sets c to 4, so column 5 follows.
      c = mc + cell->ColsSpanned - 1;
    }
    return true;
  };
  if (countFootnotes) {
    bool failed = false;
    // Goes through the whole row even after a failure, because the cells share left and a footnote
    // in a later cell takes room from the earlier ones.
    eachCell([&](TRFTableCellData*, TCellPtblRFData* doc) {
      const Integer before = left;
      if (doc && !FirstLinesFit(doc, left, atPageTop, res, hasFootnotes, true)) failed = true;
      if (left != before) hasFootnotes = true;
      return true;
    });
    if (failed) return false;
    if (left == avail) return true;
  }
  // Footnotes have changed the room, or are not counted. The cells are judged again with the final
  // room and without charging the notes a second time. The least height matters only below other
  // content: at the top of a page, moving on would give no more room.
  return eachCell([&](TRFTableCellData* cell, TCellPtblRFData* doc) {
    if (!atPageTop && left < DevY(cell->BestHeight) + cellPad2 - 1) return false;
    return !doc || FirstLinesFit(doc, left, atPageTop, res, false, false);
  });
}

// One run of SplitOnPage: the part for the page, laid out row by row.
class TRFTablePrintInfo::TSplit {
 public:
  // The footnote list and the page height are references to the caller's variables, so results
  // show there at once and the object must not outlive the call.
  TSplit(TRFTablePrintInfo* info, const TRFScreenDeviceRes& res, bool atPageTop,
         std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight, bool countFootnotes)
      : info_(info), t_(info->TableItem), res_(res), atPageTop_(atPageTop), footnotes_(footnotes),
        pageHeight_(pageHeight), count_(countFootnotes) {}

  bool Run(Integer height);

 private:
  TRFTablePrintInfo* info_;
  TRFTableItemInfo* t_;
  const TRFScreenDeviceRes& res_;
  bool atPageTop_;
  std::unique_ptr<TRFFootnoteRefList>& footnotes_;
  Integer& pageHeight_;
  bool count_;
  TRFTablePrintPart* part_ = nullptr;
  // k_ is the index of the current row within the part. lastCutRow_ is the last row whose
  // footnotes have already been taken out of the part's height; -1 means none so far.
  int k_ = 0, lastCutRow_ = -1;
  bool separatorTaken_ = false;  // the height of the footnote separator is out of the part's

  // The option alone is not enough: a cell without a least height would have no height at all, so
  // its content still counts.
  bool IgnoreContent(const TRFTableCellData* cell) const {
    return t_->Options.Contains(rftoIgnoreContentHeight) && cell->BestHeight > 0;
  }
  Integer CellHeightOnPage(int row, TRFTableCellData* cell, TCellPtblRFData* doc, bool forceSeparator,
                           Integer& avail, Integer cut);
  void FinishCells(int fromRow, int toRow);
  // Starts the part over with no rows. RowTops and RowNumbers hold one entry more than there are
  // rows, since the last entry marks the end. The number of rows is therefore Count() - 1 and the
  // last row shown is at Count() - 2.
  void ResetPartRows(int startRow) {
    part_->RowTops.Clear();
    part_->RowTops.Add(info_->FirstBodyTop());
    part_->RowNumbers.Clear();
    part_->RowNumbers.Add(startRow);
    part_->RowComplete = true;
    k_ = 0;
  }
  // Drops the rows that a spanning cell opened beyond the current one, as they belong to the next
  // part.
  void Truncate() {
    while (part_->RowTops.Count() > k_ + 1) part_->RowTops.Delete(part_->RowTops.Count() - 1);
    while (part_->RowNumbers.Count() > k_ + 1) part_->RowNumbers.Delete(part_->RowNumbers.Count() - 1);
  }
  // Called when the last row has been placed. With the empty slot gone, the list holds finished
  // parts alone.
  void RemovePlaceholder() {
    if (info_->Parts.Count() > 0 && !info_->Parts.GetPart(info_->Parts.Count() - 1))
      info_->Parts.DeleteWithoutFree(info_->Parts.Count() - 1);
  }
  // Whether the cells that start in row may begin in avail (first lines, least heights).
  void CheckRowStart(int row, Integer& avail, bool& fits, bool stopAtFailure);
};

// Gives the height a cell takes on this page, including row extras, and lowers avail by the
// footnotes it brings. A cell that begins here is paginated on trial and reset; one that goes on
// from the page before makes its real step.
Integer TRFTablePrintInfo::TSplit::CellHeightOnPage(int row, TRFTableCellData* cell, TCellPtblRFData* doc,
                                                    bool forceSeparator, Integer& avail, Integer cut) {
  if (cut == 0) return 0;
  const Integer rowExtra = info_->RowExtra();
  Integer h = info_->DevY(cell->BestHeight);
  // A least height taller than the page would push the row on for ever. At the top of the page it
  // is cut to what is there: with avail 500 and extras of 9, a height of 600 becomes 492, and the
  // returned sum is exactly 500.
  if (h + rowExtra - 1 > avail && k_ == 0 && atPageTop_) h = avail - rowExtra + 1;
  if (!IgnoreContent(cell)) {
    Integer c = 0;
    // The notes of rows up to lastCutRow_ are already out of the part's height, so in a repeated
    // layout they must not be charged again.
    const bool countHere = count_ && row > lastCutRow_;
    const Integer before = avail;
    if (doc && cut == 1) {
      const bool newList = !footnotes_;
      doc->CellPaginateStep(avail, footnotes_, countHere);
      const bool tookSeparator = countHere && newList && footnotes_;
      // A cell that does not finish reports 100 more than is there. That puts the row's end below
      // the part's bottom, which is how Run sees that the row has to be cut or moved.
      c = doc->CellFinished() ? doc->CellEndY : avail + 100;
      doc->CellResetPagination(footnotes_, avail, false, false);
      // The trial's list goes again, so every trial takes the separator: the part's height gives it once.
      if (tookSeparator && separatorTaken_) avail += GetNoteSeparatorHeight(doc);
      separatorTaken_ = separatorTaken_ || tookSeparator;
    } else if (doc) {
      doc->CellPaginateStep(avail, footnotes_, countHere);
      // An earlier cell of this row has already paid for the separator, but its trial list is
      // gone, so this step paid once more. The second payment is given back.
      if (forceSeparator && avail != before) avail += GetNoteSeparatorHeight(doc);
      if (doc->CellFinished()) {
        c = doc->CellEndY;
      } else {
        // The cell fills the room that is left and goes on in the next part, so the row cannot be
        // complete.
        c = avail;
        part_->RowComplete = false;
      }
    }
    h = std::max(h, c);
  }
  return h + rowExtra - 1;
}

// Paginates the cells of rows fromRow to toRow that have no pages yet, with unlimited height
// because they are known to fit. Footnotes join the list without being charged here, as their
// height has already been taken off the part.
void TRFTablePrintInfo::TSplit::FinishCells(int fromRow, int toRow) {
  // Run may pass a row number one past the end.
  if (toRow == t_->RowCount()) --toRow;
  for (int r = fromRow; r <= toRow; ++r)
    for (int c = t_->ColCount() - 1; c >= 0; --c) {
      int mr = 0, mc = 0;
      TCellPtblRFData* doc = info_->MainCellDocument(r, c, mr, mc);
      // A cell with cut 0 ended in an earlier part and has nothing left to lay out here.
      const bool ended = mr <= fromRow && part_->TopCut && mc < part_->TopCut->Count() && (*part_->TopCut)[mc] == 0;
      if (!ended && doc && !doc->Pages) {
        // The step works on this variable, so each cell needs a fresh one.
        Integer whole = WholeCellHeight;
        doc->CellPaginateStep(whole, footnotes_, false);
      }
      c = mc;
    }
}

// Looks at the cells that start in row and lowers avail by the footnotes of their first lines.
// Without stopAtFailure it goes through the whole row, so that avail ends up with the notes of all
// its cells taken off; with it, the first failure is enough.
void TRFTablePrintInfo::TSplit::CheckRowStart(int row, Integer& avail, bool& fits, bool stopAtFailure) {
  for (int c = 0; c < t_->ColCount(); ++c) {
    int mr = 0, mc = 0;
    TCellPtblRFData* doc = info_->MainCellDocument(row, c, mr, mc);
    TRFTableCellData* cell = t_->Rows->Cell(mr, mc);
    c = mc + cell->ColsSpanned - 1;
    if (mr != row) continue;
    if (avail < info_->DevY(cell->BestHeight) + info_->RowExtra() - 1) {
      fits = false;
      if (stopAtFailure) return;
    }
    if (doc && !FirstLinesFit(doc, avail, atPageTop_, res_, footnotes_ != nullptr, lastCutRow_ < row)) {
      fits = false;
      if (stopAtFailure) return;
    }
  }
}

// Builds the part in three stages: whole rows are added until one does not fit, the row at the
// break is tested for a start on this page, and the cells cut by the break get the page on which
// they continue. Returns true when another part has to follow.
bool TRFTablePrintInfo::TSplit::Run(Integer height) {
  TRFMultiDrawItemPartsList& parts = info_->Parts;
  TRFTablePrintPart* previous = nullptr;
  int row = info_->HeadingRows;
  // Two entries mean a finished part and the empty slot. The row before the end marker is the last
  // one shown: for RowNumbers {3, 4, 5} it is row 4, and the new part starts with 5 if that row
  // was complete, or with 4 again if it was cut.
  if (parts.Count() >= 2) {
    previous = static_cast<TRFTablePrintPart*>(parts.GetPart(parts.Count() - 1));
    if (!previous) previous = static_cast<TRFTablePrintPart*>(parts.GetPart(parts.Count() - 2));
    row = previous->RowNumbers[previous->RowNumbers.Count() - 2] + (previous->RowComplete ? 1 : 0);
    if (row == t_->RowCount()) return false;
  }
  bool result = true;
  if (!previous && info_->HeadingRows > 0) {
    Integer notes = 0;
    // The footnotes of the heading rows are charged once, with the first part. notes comes back
    // negative or zero, so adding it reduces both heights.
    info_->CollectRowsFootnotes(footnotes_, notes, info_->HeadingRows, count_);
    pageHeight_ += notes;
    height += notes;
  }
  const Integer borderOuter = info_->DevY(t_->BorderWidth + t_->BorderVSpacing);
  const Integer vSpacing = info_->DevY(t_->CellVSpacing), rowExtra = info_->RowExtra();
  // A row's height includes the gap to the next row, but below the last row of a part stand the
  // table's outer border and spacing. The difference is taken off here and put back through
  // bottomExtra: with an outer width of 6 and a gap of 3, a height of 500 becomes 497, and 3 are
  // added to PartHeight.
  height += vSpacing - borderOuter;
  const Integer height0 = height, bottomExtra = borderOuter - vSpacing;
  part_ = new TRFTablePrintPart;
  part_->Layout = &info_->PrintLayout;
  part_->Info = info_;
  part_->HeadingRowsHeight =
      info_->PrintLayout.RowStarts[info_->HeadingRows] - info_->PrintLayout.RowStarts[0];
  // The part goes into the empty slot and a new slot follows it. From here on the list holds the
  // part, and part_ merely points to it.
  parts.SetPart(parts.Count() - 1, part_);
  parts.Add(nullptr);
  // The cells cut at the bottom of the last part are the ones that go on at the top of this one.
  // This stays null if that part ended with a complete row.
  if (previous) part_->TopCut = std::move(previous->BottomCut);
  const int startRow = row;
  ResetPartRows(startRow);
  std::vector<TCellPtblRFData*> considered;
  // A row whose footnotes take room makes the part shorter, which may also affect the rows above
  // it, so the layout starts again from the first row with the smaller height. lastCutRow_ moves
  // forward with each restart and rows up to it do not cause another, so the loop ends.
  while (row < t_->RowCount()) {
    Integer avail = height - (part_->RowTops[k_] + rowExtra);
    const Integer start = avail;
    considered.clear();
    for (int c = 0; c < t_->ColCount(); ++c) {
      Integer cut = 1;
      int mr = row, mc = c;
      TRFTableCellData* cell = nullptr;
      if (k_ == 0 && part_->TopCut) {
        // In the first row of a continued part, cells that began in an earlier row take part too.
        // In the other rows a cell counts only where it starts, and covered columns are skipped.
        cell = t_->Rows->GetMainCell(row, c, mr, mc);
        cut = mc < part_->TopCut->Count() ? (*part_->TopCut)[mc] : 1;
      } else {
        cell = t_->Rows->Cell(row, c);
        if (!cell) {
          t_->Rows->GetMainCell(row, c, mr, mc);
          c = mc + t_->Rows->Cell(mr, mc)->ColsSpanned - 1;
          continue;
        }
      }
      if (cut > 0 && cell) {
        // Notes have taken room in this row while the list is empty, which happens after a trial
        // whose list was dropped again. The separator is then already paid for.
        const bool forceSeparator = lastCutRow_ < row && !footnotes_ && avail != start;
        TCellPtblRFData* doc = info_->CellDocument(mr, mc);
        const Integer h = CellHeightOnPage(row, cell, doc, forceSeparator, avail, cut);
        // The span counts from the current row: a cell from row 2 spanning 4 rows has 2 rows left
        // when the part starts with row 4.
        part_->ExtendRow(k_, cell->RowsSpanned + mr - row, h);
        if (doc) considered.push_back(doc);
        if (lastCutRow_ >= row) avail = start;
      }
      c = mc + cell->ColsSpanned - 1;
    }
    // No footnote changed the room, or this row's notes are already accounted for, so its height
    // stands.
    if (lastCutRow_ >= row || avail == start) {
      const int next = row + 1;
      // Stops at a last row that is still unfinished, so that the code below cuts it, and before a
      // row that asks for a new page.
      if ((!part_->RowComplete && next == t_->RowCount()) ||
          (next < t_->RowCount() && t_->Rows->GetRow(next)->PageBreakBefore))
        break;
      // The next row would start at or below the bottom. row stays on the current one, which then
      // becomes the row at the break.
      if (part_->RowTops.Count() > k_ + 1 && part_->RowTops[k_ + 1] >= height - 1) break;
      ++k_;
      row = next;
      continue;
    }
    for (TCellPtblRFData* doc : considered) doc->CellUndoStep(footnotes_, avail, count_);
    if (avail < 0) avail = 0;
    // The room taken by the notes comes off the whole part: with 300 at the start and 260 left,
    // the height falls by 40. avail is kept from going below zero first, so the part loses no more
    // than the room this row had.
    height += avail - start;
    lastCutRow_ = row;
    row = startRow;
    ResetPartRows(startRow);
  }
  if (row >= t_->RowCount()) k_ = std::min(k_, part_->RowTops.Count() - 1);
  Truncate();
  part_->PartHeight = part_->RowTops[part_->RowTops.Count() - 1] + bottomExtra;
  if (part_->RowComplete && row == t_->RowCount()) {
    if (lastCutRow_ >= 0 || !count_) {
      FinishCells(startRow, row - 1);
      // height has moved from height0 just by the footnotes of the body rows, so this passes their
      // cost on to the caller's page.
      pageHeight_ += height - height0;
    }
    RemovePlaceholder();
    return false;
  }
  // At least one whole row stands above the break, so the next row no longer begins at the top of
  // the page.
  if (part_->RowTops.Count() > 1) atPageTop_ = false;
  Integer avail = height - (part_->RowTops[part_->RowTops.Count() - 1] + rowExtra);
  const Integer start = avail;
  bool fits = true;
  // If no whole row was placed, fits stays true and the row is cut here whatever its size.
  // Otherwise a row too tall for a page would be passed on without end.
  if (part_->RowTops.Count() > 1) {
    if (count_) CheckRowStart(row, avail, fits, false);
    // When footnotes changed the room, the row is tested again with what is left; with counting
    // off, this is the only test.
    if (fits && (avail != start || !count_)) CheckRowStart(row, avail, fits, true);
  }
  part_->BottomCut = std::unique_ptr<TRFIntegerList>(TRFIntegerList::CreateFilled(t_->ColCount(), 0));
  Integer maxBottom = 0;
  // The row at the break moves to the next part as a whole, so the cuts are worked out for the row
  // above it, which matters for cells spanning across the break.
  if (!fits) --row;
  for (int c = t_->ColCount() - 1; c >= 0; --c) {
    int mr = 0, mc = 0;
    TCellPtblRFData* doc = info_->MainCellDocument(row, c, mr, mc);
    TRFTableCellData* cell = t_->Rows->Cell(mr, mc);
    // A cell that ended in an earlier part keeps the 0 the list was filled with. Here startRow <
    // mr means that the cell begins below the first row, where TopCut says nothing about it.
    const bool continues = !part_->TopCut || startRow < mr || (mc < part_->TopCut->Count() && (*part_->TopCut)[mc] != 0);
    if (continues) {
      part_->BottomCut->Put(mc, 1);
      if (doc) {
        // Index of the part row in which the cell starts; a cell from above the part counts from
        // its first row.
        const int u = std::min(std::max(0, mr - startRow), part_->RowTops.Count() - 1);
        Integer cellAvail = height - part_->RowTops[u] - rowExtra;
        if (!doc->Pages && !IgnoreContent(cell)) doc->CellPaginateStep(cellAvail, footnotes_, false);
        if (!doc->Pages || doc->CellFinished()) {
          maxBottom = std::max(maxBottom, IgnoreContent(cell)
                                              ? info_->DevY(cell->BestHeight) + part_->RowTops[u] + rowExtra
                                              : part_->RowTops[u] + doc->CellEndY + rowExtra);
          // 0 says that nothing is left of a finished cell in the rows it still covers. If the
          // break lies between rows and the cell ends above it, the slot stays 1, because it then
          // belongs to the cell that starts in the next row at that column.
          if (fits || mr + cell->RowsSpanned > row + 1) part_->BottomCut->Put(mc, 0);
        } else {
          // The steps made are the pages already used, so after 2 steps the next part begins with
          // page 3.
          part_->BottomCut->Put(mc, doc->CellSteps + 1);
          part_->RowComplete = false;
        }
      }
    }
    c = mc;
  }
  if (lastCutRow_ >= 0 || !count_) {
    FinishCells(startRow, row);
    pageHeight_ += height - height0;
  }
  if (fits) {
    // A row that ends here is as high as its lowest cell reaches; a cut one runs down to the
    // bottom of the part.
    part_->RowTops.Add(part_->RowComplete ? maxBottom : height);
    part_->RowNumbers.Add(row);
    part_->PartHeight = part_->RowTops[part_->RowTops.Count() - 1] + bottomExtra;
  }
  if (part_->RowComplete) {
    // Without cut cells the next part starts with a fresh row and needs no TopCut.
    part_->BottomCut.reset();
    if (row + 1 == t_->RowCount()) {
      RemovePlaceholder();
      return false;
    }
  } else {
    // Cells cut at the break reach the bottom of the part, also when the cut cell is one spanning
    // rows and the row itself was not begun here.
    part_->RowTops.Put(part_->RowTops.Count() - 1, height);
    part_->PartHeight = height + bottomExtra;
  }
  // Set last, after the cut has been handled: the last row shown is not repeated, and the next
  // part starts with the row that did not fit, while BottomCut still carries the spanning cells
  // on.
  if (!fits) part_->RowComplete = true;
  return result;
}

// Makes one part. A true result means that rows remain and the call has to be repeated for the
// next page; false means that the table is done or is not being split.
bool TRFTablePrintInfo::SplitOnPage(Integer height, const TRFScreenDeviceRes& res, bool atPageTop,
                                    std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                    bool countFootnotes) {
  if (Parts.Count() == 0) return false;
  return TSplit(this, res, atPageTop, footnotes, pageHeight, countFootnotes).Run(height);
}

// firstRow and lastRow are both included, and rows outside the table are left out, so a range with
// firstRow above lastRow does nothing.
void TRFTablePrintInfo::ResetCells(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                   bool countFootnotes, int firstRow, int lastRow) {
  for (int r = std::max(firstRow, 0); r <= lastRow && r < TableItem->RowCount(); ++r)
    for (int c = 0; c < TableItem->ColCount(); ++c)
      if (TCellPtblRFData* doc = CellDocument(r, c))
        doc->CellResetPagination(footnotes, pageHeight, countFootnotes, r < HeadingRows);
}

void TRFTablePrintInfo::ResetParts(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                   bool countFootnotes) {
  // With parts, the reset of the cells also deals with their footnotes. Without parts the table
  // was not split, and its notes are released as a whole.
  if (Parts.Count() > 0) {
    ResetCells(footnotes, pageHeight, countFootnotes, 0, TableItem->RowCount() - 1);
    Parts.Clear();
  } else if (footnotes) {
    ReleaseFootnotes(footnotes, pageHeight, countFootnotes);
  }
}

void TRFTablePrintInfo::RemoveLastPart(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                       bool countFootnotes) {
  if (Parts.Count() == 0) {
    if (footnotes) ReleaseFootnotes(footnotes, pageHeight, countFootnotes);
    return;
  }
  // Steps over the empty slot at the end, which stays in place for the part to be made anew.
  int index = Parts.Count() - 1;
  while (index >= 0 && !Parts.GetPart(index)) --index;
  if (index < 0) return;
  auto* part = static_cast<TRFTablePrintPart*>(Parts.GetPart(index));
  const int firstRow = part->RowNumbers[0];
  // A cell carried over into this part gives back just the step it made here and keeps its earlier
  // pages. Covered columns hold 0, so a cell spanning columns is undone once.
  if (part->TopCut)
    for (int c = 0; c < part->TopCut->Count(); ++c)
      if ((*part->TopCut)[c] > 0) {
        int mr = 0, mc = 0;
        if (TCellPtblRFData* doc = MainCellDocument(firstRow, c, mr, mc))
          doc->CellUndoStep(footnotes, pageHeight, countFootnotes);
      }
  // Rows after the first one began in this part, so their cells lose all their pages. The last row
  // shown is the entry before the end marker.
  ResetCells(footnotes, pageHeight, countFootnotes, firstRow + 1, part->RowNumbers[part->RowNumbers.Count() - 2]);
  Parts.Delete(index);
}

void TRFTablePrintInfo::CollectRowsFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                             int rows, bool countFootnotes) {
  for (int r = 0; r < rows && r < TableItem->RowCount(); ++r)
    for (int c = 0; c < TableItem->ColCount(); ++c)
      if (TCellPtblRFData* doc = CellDocument(r, c))
        ForCellNotes(
            doc,
            [&](TRFFootnotePtblRFData* note, TCellPtblRFData* data, int drawIndex) {
              // A footnote already in the list is charged once, even if it is met again.
              if (footnotes && IndexOfFootnote(*footnotes, note->FootnoteItem) >= 0) return;
              note->SetReference(data, drawIndex);
              if (countFootnotes) pageHeight -= note->DocumentHeight();
              // A missing list means that the page has no notes yet, so the first one also pays
              // for the separator. With a note of 30 and a separator of 5, a page height of 500
              // becomes 465.
              if (!footnotes) {
                footnotes = std::make_unique<TRFFootnoteRefList>();
                if (countFootnotes) pageHeight -= GetNoteSeparatorHeight(data);
              }
              footnotes->push_back(note);
            },
            [&](TRFMultiDrawItemInfo* m) { m->CollectFootnotes(footnotes, pageHeight, countFootnotes); });
}

// Takes off the same heights as collecting does, but keeps no list and ties no note to its
// reference, so it suits a mere test of whether something fits. separatorCounted replaces the list
// as the sign that the separator is paid for.
void TRFTablePrintInfo::ReserveRowsFootnoteSpace(Integer& pageHeight, bool& separatorCounted, int rows) {
  for (int r = 0; r < rows && r < TableItem->RowCount(); ++r)
    for (int c = 0; c < TableItem->ColCount(); ++c)
      if (TCellPtblRFData* doc = CellDocument(r, c))
        ForCellNotes(
            doc,
            [&](TRFFootnotePtblRFData* note, TCellPtblRFData* data, int) {
              pageHeight -= note->DocumentHeight();
              if (!separatorCounted) pageHeight -= GetNoteSeparatorHeight(data);
              separatorCounted = true;
            },
            [&](TRFMultiDrawItemInfo* m) { m->ReserveFootnoteSpace(pageHeight, separatorCounted); });
}

void TRFTablePrintInfo::ReleaseRowsFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, int rows,
                                             bool countFootnotes) {
  for (int r = 0; r < rows && r < TableItem->RowCount(); ++r)
    for (int c = 0; c < TableItem->ColCount(); ++c)
      if (TCellPtblRFData* doc = CellDocument(r, c))
        ForCellNotes(
            doc,
            [&](TRFFootnotePtblRFData* note, TCellPtblRFData*, int) {
              // The list may have been dropped at an earlier note of the same walk, so this is
              // tested for each one.
              if (!footnotes) return;
              auto it = std::find(footnotes->begin(), footnotes->end(), note);
              if (it != footnotes->end()) footnotes->erase(it);
              // An empty list is dropped, because collecting takes a missing list as the sign that
              // the separator has still to be charged.
              if (footnotes->empty()) footnotes.reset();
            },
            [&](TRFMultiDrawItemInfo* m) {
              // The page height is not given back by this method; nested items get a dummy to
              // write to.
              Integer unused = 0;
              m->ReleaseFootnotes(footnotes, unused, countFootnotes);
            });
}

void TRFTablePrintInfo::CollectFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer& pageHeight,
                                         bool countFootnotes) {
  CollectRowsFootnotes(footnotes, pageHeight, TableItem->RowCount(), countFootnotes);
}

void TRFTablePrintInfo::ReserveFootnoteSpace(Integer& pageHeight, bool& separatorCounted) {
  ReserveRowsFootnoteSpace(pageHeight, separatorCounted, TableItem->RowCount());
}

// The page height is left unchanged, so a caller that needs the room back has to restore it
// itself.
void TRFTablePrintInfo::ReleaseFootnotes(std::unique_ptr<TRFFootnoteRefList>& footnotes, Integer,
                                         bool countFootnotes) {
  ReleaseRowsFootnotes(footnotes, TableItem->RowCount(), countFootnotes);
}

// ---- the table item's printing --------------------------------------------------------------------------------

TRFDrawLineInfo* TRFTableItemInfo::CreatePrintDrawItem(TCustomRFData* document, const TRFScreenDeviceRes& res) {
  // The cells are copied at this moment, so later changes to their text do not reach this print
  // info.
  return new TRFTablePrintInfo(this, document, res);
}

// Works in a fixed order: columns, cell documents, row heights, spanning cells, positions. A
// document needs its width before its height is known, and a cell's top is known only once the
// rows are placed.
void TRFTableItemInfo::FormatForPrinting(Integer availableWidth, TRFTablePrintInfo* printInfo, TCanvas* canvas) {
  TPrintResSetter scope(this, &printInfo->PrintRes);
  TRFTableItemFormattingInfo* info = &printInfo->PrintLayout;
  info->TableWidth = 0;
  if (Rows->Empty()) {
    info->TableWidth = ScaleX(2 * (BorderWidth + BorderHSpacing));
    info->TableHeight = ScaleY(2 * (BorderWidth + BorderVSpacing));
  } else {
    FormatColumns(availableWidth, info, canvas, true);
    PlaceColumns(info);
    const bool ignoreContent = Options.Contains(rftoIgnoreContentHeight);
    const Integer hPad = ScaleX(CellHPadding), vPad = ScaleY(CellVPadding);
    for (int r = 0; r < RowCount(); ++r)
      for (int c = 0; c < ColCount(); ++c)
        if (TCellPtblRFData* doc = printInfo->CellDocument(r, c)) {
          const TRFTableCellData* cell = Rows->Cell(r, c);
          doc->CellLeft = cell->Left + hPad;
          // Padding wider than the cell must not leave the document with a width of zero or less.
          doc->RectWidth = std::max<Integer>(1, cell->Width - 2 * hPad);
          doc->ForceFormat(1);
        }
    const Integer rows = RowCount();
    // The part of the height that does not depend on content; the row heights are added below. For
    // 3 rows with padding 2, outer border 1, outer spacing 4, gap 3 and cell border 1 it is 2 * (6
    // + 5) + 2 * 3 + 6 = 34 before scaling.
    info->TableHeight = ScaleY(2 * (rows * CellVPadding + BorderWidth + BorderVSpacing) + (rows - 1) * CellVSpacing +
                               rows * 2 * CellBorderWidth);
    for (int r = 0; r < rows; ++r) {
      Integer h = ScaleY(Rows->GetRow(r)->GetBestHeight());
      // A fixed row height rules out the content only with the option set. Cells spanning rows are
      // left to the next loop, as their height may be shared by several rows.
      if (h == 0 || !ignoreContent)
        for (int c = 0; c < ColCount(); ++c)
          if (const TRFTableCellData* cell = Rows->Cell(r, c);
              cell && cell->RowsSpanned == 1 && (cell->BestHeight == 0 || !ignoreContent))
            if (TCellPtblRFData* doc = printInfo->CellDocument(r, c)) h = std::max(h, doc->DocumentHeight());
      // A row with neither a set height nor content still gets some height.
      if (h == 0) h = ScaleY(10);
      info->RowHeights.Add(h);
      info->TableHeight += h;
    }
    // Runs after the single rows are known, since a spanning cell makes its rows grow just by what
    // they lack. The padding is added because RowHeights holds content alone.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < ColCount(); ++c)
        if (TRFTableCellData* cell = Rows->Cell(r, c); cell && cell->RowsSpanned > 1) {
          Integer need = ScaleY(cell->BestHeight);
          if (TCellPtblRFData* doc = printInfo->CellDocument(r, c); doc && (cell->BestHeight == 0 || !ignoreContent))
            need = std::max(need, doc->DocumentHeight());
          GrowSpannedRows(info, r, c, need + 2 * vPad);
        }
    PlaceRows(info);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < ColCount(); ++c)
        if (TCellPtblRFData* doc = printInfo->CellDocument(r, c)) {
          const TRFTableCellData* cell = Rows->Cell(r, c);
          doc->CellTop = cell->Top + vPad;
          doc->CellHeight = cell->Height - 2 * vPad;
        }
  }
  printInfo->Width = info->TableWidth;
  printInfo->Height = info->TableHeight;
}

namespace {

// How far a printed cell's content moves down in its rectangle as its vertical alignment says; a content
// cut over pages stays at the top.
Integer PrintedVAlignOffset(const TRFTableCellData* cell, TCellPtblRFData* doc, Integer page, const TRect& rect) {
  const TRFTableItemInfo* table = cell->GetTable();
  if (page != 1 || doc->PageExists(2) || !table) return 0;
  // Free height below the content: a rectangle of 200 with padding 5 and content of 90 leaves 100,
  // so the content moves down by 50 for middle and by 100 for bottom. Content taller than the cell
  // gives a negative room and stays at the top.
  const Integer room = rect.bottom - rect.top - 2 * table->ScaleY(table->CellVPadding) - doc->DocumentHeight();
  switch (cell->GetRealVAlign()) {
    case rfcMiddle: return std::max<Integer>(room / 2, 0);
    case rfcBottom: return std::max<Integer>(room, 0);
    default: return 0;
  }
}

// What lies behind a piece of a cell's picture: the printed document's answer for the piece's place in the
// table (the document places it relative to the table).
class TShiftedBackPainter : public TRFPageBackPainter {
 public:
  TShiftedBackPainter(TRFPageBackPainter* inner, Integer dx, Integer dy) : inner_(inner), dx_(dx), dy_(dy) {}
  void DrawBackToBitmap(Integer left, Integer top, TBitmap* bitmap, const TRFScreenDeviceRes& res, int part,
                        bool relative) override {
    inner_->DrawBackToBitmap(left + dx_, top + dy_, bitmap, res, part, relative);
  }

 private:
  TRFPageBackPainter* inner_;
  Integer dx_, dy_;
};

// The cells of one printing: where each row starts and how high its cells are.
struct TPrintRow {
  int Row;
  Integer Top;         // the row's start, relative to the table
  int PartRow;         // the row's index in the part; -1 for a whole table or a heading row
};

}  // namespace

void TRFTableItemInfo::Print(TCanvas* canvas, Integer x, Integer y, Integer, bool preview, bool previewCorrection,
                             const TRFScreenDeviceRes&, TControl*, TRFDrawLineInfo* drawItem, int part,
                             TRFColorMode colorMode, TCustomRFData* document) {
  auto* info = dynamic_cast<TRFTablePrintInfo*>(drawItem);
  if (!info) return;
  TPrintResSetter scope(this, &info->PrintRes);
  const TRFTableItemFormattingInfo& layout = info->PrintLayout;
  if (Rows->Empty() || layout.RowStarts.Count() != RowCount()) return;
  // A number outside the list, or the empty slot, gives null, and the table is then printed whole.
  auto* printPart = part >= 0 && part < info->Parts.Count() ? static_cast<TRFTablePrintPart*>(info->Parts.GetPart(part))
                                                            : nullptr;
  const Integer b = ScaleY(CellBorderWidth), vGap = ScaleY(CellVSpacing + 2 * CellBorderWidth);
  const Integer height = printPart ? printPart->PartHeight : layout.TableHeight;
  const TRect table{x, y, x + layout.TableWidth, y + height};
  RECT box{};
  GetClipBox(canvas->Handle(), &box);
  const TRect clip{box.left, box.top, box.right, box.bottom};
  auto* printData = dynamic_cast<TCustomPrintableRFData*>(document);
  // Kept for PrintBackground, which needs the table's place on the canvas to convert positions.
  PrintedTableRect = table;
  PaintItemBackground(*this, canvas, table, table, PrintedBackColor(Color, colorMode), true, printData, 0);
  TColor documentColor = document ? document->GetColor() : clNone;
  DrawBorder(canvas, table.left, table.top, table.right, table.bottom, BorderWidth, BorderLightColor, BorderColor,
             documentColor, BorderStyle, false, false, true, clip, VisibleBorders.get(), -1, -1, colorMode);
  std::vector<TPrintRow> rows;
  if (!printPart) {
    for (int r = 0; r < RowCount(); ++r) rows.push_back({r, layout.RowStarts[r], -1});
  } else {
    const int count = printPart->RowNumbers.Count() - 1;
    const int firstRow = count > 0 ? printPart->RowNumbers[0] : RowCount();
    // Heading rows are repeated above the part, but not past its first row, so a row is not
    // printed twice.
    for (int r = 0; r < std::min(info->HeadingRows, firstRow); ++r) rows.push_back({r, layout.RowStarts[r], -1});
    // RowTops lies at the outer edge of the border, while the rows here start inside it, as
    // RowStarts does.
    for (int k = 0; k < count; ++k) rows.push_back({printPart->RowNumbers[k], printPart->RowTops[k] + b, k});
  }
  std::vector<Integer> ruleRows;
  for (std::size_t i = 1; i < rows.size(); ++i) ruleRows.push_back(rows[i].Top);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  PaintRules(canvas, table, clip, layout.ColStarts, ruleRows, true);
  POINT origin{};
  GetViewportOrgEx(canvas->Handle(), &origin);
  // The bottom of a cell spanning rows in this printing: the start of the row after its last one.
  const auto cellBottom = [&](const TPrintRow& pr, int mainRow, const TRFTableCellData* cell) -> Integer {
    if (pr.PartRow < 0) return layout.RowStarts[mainRow] + cell->Height;
    // Index of the row after the cell's last one, capped at the end of the part. A cell from row 3
    // spanning 4 rows, seen in a part whose first row is 5, gives 0 + 3 + 4 - 5 = 2. The gap and
    // both borders are then taken off to get from the next row's start to this cell's bottom.
    const int last = std::min(pr.PartRow + mainRow + cell->RowsSpanned - pr.Row, printPart->RowTops.Count() - 1);
    return printPart->RowTops[last] + b - vGap;
  };
  for (const TPrintRow& pr : rows) {
    for (int c = 0; c < ColCount(); ++c) {
      int mr = pr.Row, mc = c;
      TRFTableCellData* cell = Rows->Cell(pr.Row, c);
      if (!cell) {
        Rows->GetMainCell(pr.Row, c, mr, mc);
        TRFTableCellData* main = Rows->Cell(mr, mc);
        // A cell from a row above the part shows in the part's first row.
        if (pr.PartRow == 0 && mr < pr.Row && mc == c) cell = main;
        // The covered columns are passed over even when nothing is drawn, so the cell above is
        // considered once.
        c = mc + main->ColsSpanned - 1;
        if (!cell) continue;
      } else {
        c = mc + cell->ColsSpanned - 1;
      }
      Integer page = 1;
      // Only the first row can continue cells. Page 0 marks a finished cell: its background and
      // border are still drawn, but no content.
      if (pr.PartRow == 0 && printPart->TopCut && mc < printPart->TopCut->Count()) page = (*printPart->TopCut)[mc];
      const Integer top = y + pr.Top, left = x + layout.ColStarts[mc];
      const Integer bottom = y + cellBottom(pr, mr, cell);
      const TRect rect{left, top, left + cell->Width, std::max(top, bottom)};
      const TRect back = CellBackRect(rect);
      // a transparent cell picture shows the table's background behind it (mode 1)
      TShiftedBackPainter behind{printData, RFDeviceToScreenX(back.left - x, info->PrintRes),
                                 RFDeviceToScreenY(back.top - y, info->PrintRes)};
      // Without a printable document there is nothing to ask for the background, and the wrapper
      // would hold a null pointer, so null is passed instead.
      PaintItemBackground(*cell, canvas, back, back, PrintedBackColor(cell->Color, colorMode), true,
                          printData ? &behind : nullptr, 1);
      TCellPtblRFData* doc = info->CellDocument(mr, mc);
      if (doc && page >= 1 && doc->PageExists(page)) {
        // The clipping to the cell must end with this cell, so the state is saved here and
        // restored after drawing.
        const int saved = SaveDC(canvas->Handle());
        IntersectClipRect(canvas->Handle(), rect.left, rect.top, rect.right, rect.bottom);
        doc->RectLeft = origin.x + left + ScaleX(CellHPadding);
        doc->RectTop = origin.y + top + ScaleY(CellVPadding) + PrintedVAlignOffset(cell, doc, page, rect);
        PrintedCell = cell;
        PrintedCellRect = back;
        // Clears PrintedCell when the block is left, also by an exception, so that PrintBackground
        // does not use a cell that is no longer being drawn.
        struct TPrintedCellScope {
          const TRFTableCellData*& Cell;
          ~TPrintedCellScope() { Cell = nullptr; }
        } scope{PrintedCell};
        doc->DrawPage(static_cast<int>(page), canvas, preview, previewCorrection);
        RestoreDC(canvas->Handle(), saved);
        canvas->Refresh();  // the objects the canvas selected are gone with the restored state
      }
      // Drawn after the content, so the border lies on top. A colour of clNone in the cell means
      // the table's own border colour.
      DrawBorder(canvas, rect.left - b, rect.top - b, rect.right + b, rect.bottom + b, CellBorderWidth,
                 cell->BorderLightColor != clNone ? cell->BorderLightColor : CellBorderLightColor,
                 cell->BorderColor != clNone ? cell->BorderColor : CellBorderColor, Color, CellBorderStyle, false,
                 false, true, clip, cell->VisibleBorders.get(), mr, mc, colorMode);
    }
  }
}

void TRFTableItemInfo::PrintBackground(TCanvas* canvas, const TRect&, int part, TRFColorMode colorMode,
                                       const TRect& itemRect) const {
  // PrintRes is set only while a method such as Print is running. Outside that there is no
  // resolution to convert with, and nothing is painted.
  if (part == 0 || !PrintRes) return;
  // device pixels of the canvas the table prints on to screen pixels of the bitmap
  const auto toBitmap = [&](const TRect& r) {
    // Positions are taken relative to the table before conversion, so the place of the table on
    // the page does not matter.
    const TRect& t = PrintedTableRect;
    return TRect{itemRect.left + RFDeviceToScreenX(r.left - t.left, *PrintRes),
                 itemRect.top + RFDeviceToScreenY(r.top - t.top, *PrintRes),
                 itemRect.left + RFDeviceToScreenX(r.right - t.left, *PrintRes),
                 itemRect.top + RFDeviceToScreenY(r.bottom - t.top, *PrintRes)};
  };
  const TRect table = toBitmap(PrintedTableRect);
  PaintItemBackground(*this, canvas, table, table, PrintedBackColor(Color, colorMode), false, nullptr, 0);
  // Part 1 asks for the table's background alone; a higher one also gets the cell being printed
  // painted over it.
  if (part == 1 || !PrintedCell) return;
  const TRect cell = toBitmap(PrintedCellRect);
  PaintItemBackground(*PrintedCell, canvas, cell, cell, PrintedBackColor(PrintedCell->Color, colorMode), false,
                      nullptr, 0);
}

// ---- a printed part as RFF --------------------------------------------------------------------------------------

void TRFTableItemInfo::SaveRFFPart(TStream* stream, TCustomRFData* document, int itemNo, int paraNo,
                                   bool forceSameAsPrev, TRFMultiDrawItemPart* part) const {
  auto* printPart = dynamic_cast<const TRFTablePrintPart*>(part);
  // RowNumbers ends with an end marker, so fewer than two entries mean a part without rows. The
  // whole table is saved in that case.
  if (!printPart || !printPart->Info || printPart->RowNumbers.Count() < 2)
    return SaveRFF(stream, document, itemNo, paraNo, forceSameAsPrev);
  TRFTableStreamSaveInfo saving{0, 0, 0, ColCount()};
  saving.Part = printPart;
  saving.StartRow = printPart->RowNumbers[0];
  saving.RowCount = printPart->RowNumbers.Count() - 1;
  saving.HeadingRows = std::min(printPart->Info->HeadingRows, saving.StartRow);
  SaveRFFWith(saving, stream, document, paraNo, forceSameAsPrev);
}

// Chooses what is saved for one cell of a part. A heading row gets no print data and page 1; the
// other rows use the printed copy, whose pages match the part. SaveInfo must be set and must carry
// a part.
void TRFTableItemInfo::SetPrintedCell(int row, int mainRow, int mainCol) {
  const TRFTablePrintPart* part = SaveInfo->Part;
  const bool heading = row < SaveInfo->HeadingRows;
  // The part's first row goes on with the pages its cells were cut at.
  SaveInfo->CellPageNo = 1;
  if (!heading && row == SaveInfo->StartRow && part->TopCut && mainCol < part->TopCut->Count())
    SaveInfo->CellPageNo = (*part->TopCut)[mainCol];
  SaveInfo->CellPrintData = heading ? nullptr : part->Info->CellDocument(mainRow, mainCol);
}

// Removes the breaks from the table's own cells, which is where StorePageBreak puts them. Slots
// covered by a spanning cell have no cell and are skipped.
void TRFTableItemInfo::ClearOwnSoftPageBreaks() {
  for (int r = 0; r < RowCount(); ++r)
    for (int c = 0; c < ColCount(); ++c)
      if (TRFTableCellData* cell = Rows->Cell(r, c)) cell->ClearSoftPageBreaks();
}

}  // namespace qz
