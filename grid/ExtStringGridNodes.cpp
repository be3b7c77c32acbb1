// TExtStringGrid: node rows that contract the rows below them and expand them again.
#include "grid/ExtStringGrid.h"

#include "platform/gui/Gdi.h"

#include <algorithm>

namespace qz {

namespace {

// Turns cells of column 0 into nodes that hide or show the rows below them. The cell graphic holds
// a node's span in CellIndex and its contracted state in CellBoolean, its level sits in the cell
// properties, and nodeCount_ has to follow as nodes come and go. A press runs from HandleNodePress
// through the before event to ExpandNode or ContractNode. Those two take real row indexes, while
// the helpers that read node state take display rows, which shift as soon as rows are hidden.
constexpr int kNodeBoxWidth = 16;  // the clickable strip of one node level
constexpr int kNodeGlyph = 9;      // the drawn box

}  // namespace

TCellGraphic* TExtStringGrid::AddNode(int row, int span) {
  // Read before the graphic becomes a ctNode, so setting a node again changes its span without
  // counting it twice.
  const bool wasNode = IsNode(row);
  TCellGraphic* graphic = CreateCellGraphic(0, row);
  graphic->CellType = ctNode;
  // A span above 0 counts the node row itself; 0 or less lets the node reach down to the next
  // node.
  graphic->CellIndex = span;
  TCellProperties* props = CellProperties(0, row);
  // Level 0 would put the click strip of IsInNodeBox left of x = 0.
  props->NodeLevel = std::max(props->NodeLevel, 1);
  if (!wasNode) ++nodeCount_;
  RepaintCell(0, row);
  return graphic;
}

void TExtStringGrid::RemoveNode(int row) {
  if (!IsNode(row)) return;
  // Expanded first, or the covered rows would stay hidden with no node left to bring them back.
  if (IsNodeContracted(row)) ExpandNode(RealRowIndex(row));
  RemoveCellGraphic(0, row);
  --nodeCount_;
}

// Lowers the count and leaves the graphics alone; a range past the last row is cut off.
void TExtStringGrid::ForgetNodes(int row, int count) {
  for (int r = row; r < std::min(row + count, RowCount()); ++r)
    if (IsNode(r)) --nodeCount_;
}

int TExtStringGrid::NodeLevel(int row) const {
  return IsNode(row) ? GetCellPropertiesRaw(0, row)->NodeLevel : -1;
}

int TExtStringGrid::NodeSpan(int row) const { return IsNode(row) ? GetCellGraphic(0, row)->CellIndex : -1; }

bool TExtStringGrid::IsNodeContracted(int row) const { return IsNode(row) && GetCellGraphic(0, row)->CellBoolean; }

bool TExtStringGrid::IsInNodeBox(int row, int x) const {
  // Both edges are excluded: level 2 answers for x from 17 to 31.
  const int level = NodeLevel(row);
  return x < kNodeBoxWidth * level && x > kNodeBoxWidth * level - kNodeBoxWidth;
}

int TExtStringGrid::TreeKind(int row) const {
  if (IsNode(row)) return 0;
  const int next = row + 1;
  if (next >= RowCount() - fixedFooters_) return 1;
  const TCellProperties* mine = GetCellPropertiesRaw(0, row);
  const TCellProperties* below = GetCellPropertiesRaw(0, next);
  // 2 lets the tree line run on, 1 ends it here: level 1 above level 2 gives 2, level 2 above
  // level 1 gives 1. A next row without properties ends it too.
  return below && below->NodeLevel >= (mine ? mine->NodeLevel : 0) ? 2 : 1;
}

int TExtStringGrid::NodeIndent(int row) {
  const TCellProperties* props = HasNodes() ? GetCellPropertiesRaw(0, row) : nullptr;
  return props ? props->NodeLevel * cellNode_->NodeIndent() : 0;
}

// The display row after the last one a node covers: its span, or the next node row (or the grid's end).
int TExtStringGrid::NodeEnd(int row) const {
  const int span = NodeSpan(row);
  // Row 5 with span 4 ends at 9, so rows 6 to 8 are covered.
  if (span > 0) return std::min(row + span, RowCount());
  int end = row + 1;
  while (end < RowCount() && !IsNode(end)) ++end;
  return end;
}

void TExtStringGrid::SetNodeContracted(int row, bool contracted) {
  GetCellGraphic(0, row)->CellBoolean = contracted;
  RepaintCell(0, row);
}

// Hides the shown rows that a node covers; rows under contracted inner nodes stay hidden.
void TExtStringGrid::HideNodeRows(int row) {
  const int span = NodeSpan(row);
  std::vector<int> rows;
  if (span > 0) {
    // The span counts real rows, since rows under contracted inner nodes have no display row. Real
    // row 10 with span 5 ends at 14, even if 12 and 13 are already hidden.
    const int lastReal = RealRowIndex(row) + span - 1;
    for (int r = row + 1; r < RowCount() && RealRowIndex(r) <= lastReal; ++r) rows.push_back(r);
  } else {
    for (int r = row + 1; r < NodeEnd(row); ++r) rows.push_back(r);
  }
  // Hidden in one call after the walk, because hiding on the way would shift the display indexes
  // still to be collected.
  HideRowList(rows);
}

void TExtStringGrid::ExpandNode(int realRow) {
  if (cellNode_->ExpandOne)
    for (int r = FixedRows(); r < RowCount(); ++r)
      if (IsNode(r) && !IsNodeContracted(r) && RealRowIndex(r) != realRow) ContractNode(RealRowIndex(r));
  // Looked up after the ExpandOne loop, as contracting a node further up moves this row.
  const int d = DisplayRowIndex(realRow);
  if (!IsNodeContracted(d)) return;
  SetNodeContracted(d, false);
  const int shownBefore = RowCount();
  // The hidden rows are the gap before the next shown row: node at real row 4, next shown 9, so 5
  // to 8 return.
  UnHideRows(realRow + 1, RealRowIndex(d + 1) - 1);
  int last = d + (RowCount() - shownBefore);
  for (int r = d + 1; r <= last; ++r) {
    if (!IsNodeContracted(r)) continue;
    const int shown = RowCount();
    HideNodeRows(r);
    // Rows hidden again under an inner node shorten the stretch still to be checked: with last at
    // 10 and two rows hidden, it ends at 8.
    last -= shown - RowCount();
  }
  Invalidate();
}

void TExtStringGrid::ContractNode(int realRow) {
  // A cell edit that refuses to end stops the contraction before any state has changed.
  if (!EndCellEdit()) return;
  const int d = DisplayRowIndex(realRow);
  if (!IsNode(d) || IsNodeContracted(d)) return;
  SetNodeContracted(d, true);
  HideNodeRows(d);
  Invalidate();
}

void TExtStringGrid::ExpandAll() {
  // Unhidden first, so that the loop also reaches nodes that were themselves hidden.
  UnHideAllRows();
  for (int r = FixedRows(); r < RowCount(); ++r)
    if (IsNode(r)) SetNodeContracted(r, false);
}

void TExtStringGrid::ContractAll() {
  BeginUpdate();
  ExpandAll();
  std::vector<int> rows;
  for (int r = FixedRows(); r < RowCount();) {
    if (!IsNode(r)) {
      ++r;
      continue;
    }
    SetNodeContracted(r, true);
    const int end = NodeEnd(r);
    for (int hidden = r + 1; hidden < end; ++hidden) rows.push_back(hidden);
    // Nodes inside a span are skipped: they get hidden but stay flagged expanded, so opening the
    // outer node shows their rows as well.
    r = end;
  }
  HideRowList(rows);
  EndUpdate();
}

// A press in a node's box in column 0: the header node expands or contracts all, a row's node itself.
bool TExtStringGrid::HandleNodePress(int row, int x) {
  if (ComponentState().Contains(csDesigning) || !IsNode(row) || !IsInNodeBox(row, x)) return false;
  if (row < FixedRows()) {
    if (!mouseActions_->NodeAllExpandContract) return false;
    const bool contracted = IsNodeContracted(row);
    if (contracted) ExpandAll();
    else ContractAll();
    // ExpandAll and ContractAll start at FixedRows(), so the header node's own flag is flipped
    // here.
    SetNodeContracted(row, !contracted);
    return true;
  }
  const int realRow = RealRowIndex(row);
  // Kept from before the action, which flips the state; the event afterwards has to match the one
  // before.
  const bool expand = IsNodeContracted(row);
  bool allow = true;
  TBeforeNodeEvent& before = expand ? OnBeforeExpandNode : OnBeforeContractNode;
  if (before) before(this, row, realRow, allow);
  if (allow) {
    if (expand) ExpandNode(realRow);
    else ContractNode(realRow);
    TNodeEvent& done = expand ? OnExpandNode : OnContractNode;
    if (done) done(this, row, realRow);
  }
  // Also reached when the before event refused the change.
  if (mouseActions_->MoveRowOnNodeClick) SetRow(row);
  return true;
}

void TExtStringGrid::DrawNode(TCanvas* canvas, int row, TRect rect, const TCellGraphic* graphic) {
  const bool contracted = graphic->CellBoolean;
  rect.left += kNodeBoxWidth * (std::max(NodeLevel(row), 1) - 1);  // the strip of the node's level
  const int left = rect.left + 4;
  const int top = rect.top + (RectHeight(rect) - kNodeGlyph) / 2;
  TRect box{left, top, left + kNodeGlyph, top + kNodeGlyph};
  TBitmap* glyph = contracted ? cellNode_->ContractGlyph() : cellNode_->ExpandGlyph();
  // Own glyphs count when both are set; with one missing, cnGlyph gets the edge drawn for cn3D.
  const bool ownGlyphs = !cellNode_->ExpandGlyph()->Empty() && !cellNode_->ContractGlyph()->Empty();
  canvas->Brush()->SetStyle(bsSolid);
  switch (cellNode_->NodeType()) {
    case cnLeaf:
      glyph = ResourceBitmap(contracted ? "ESGLEAFCLOSE" : "ESGLEAFOPEN");
      canvas->Draw(rect.left, rect.top + (RectHeight(rect) - glyph->Height()) / 2, glyph);
      break;
    case cnXP:
      canvas->Draw(rect.left + 4, rect.top + 6, ResourceBitmap(contracted ? "XPNODEC" : "XPNODEO"));
      break;
    case cnFlat: {
      canvas->Pen()->SetColor(cellNode_->NodeColor);
      canvas->Brush()->SetColor(clWindow);
      canvas->Rectangle(box);
      // With left 20, midX is 24 and the bar covers 22 to 26, since LineTo leaves out its end
      // point.
      const int midY = top + kNodeGlyph / 2, midX = left + kNodeGlyph / 2;
      canvas->MoveTo(left + 2, midY);
      canvas->LineTo(box.right - 2, midY);
      if (contracted) {
        canvas->MoveTo(midX, top + 2);
        canvas->LineTo(midX, box.bottom - 2);
      }
      break;
    }
    case cn3D:
      canvas->Brush()->SetColor(cellNode_->Color);
      canvas->FillRect(box);
      [[fallthrough]];
    case cnGlyph:
      if (cellNode_->NodeType() == cnGlyph && ownGlyphs) {
        canvas->Draw(rect.left, rect.top + (RectHeight(rect) - glyph->Height()) / 2, glyph);
        break;
      }
      DrawEdge(canvas->Handle(), &box, contracted ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
      break;
  }
  if (cellNode_->ShowTree() && !contracted && row >= FixedRows()) {
    canvas->Pen()->SetColor(static_cast<TColor>(0xC0C0C0));
    canvas->MoveTo(left + kNodeGlyph / 2, rect.top + 6 + kNodeGlyph / 2);
    canvas->LineTo(left + kNodeGlyph / 2, rect.bottom);
  }
}

// In $C0C0C0, half an indent left of the row's text: a branch to the text for a level above 0, a line
// down to mid-height where the branch ends or on into the next row, and one line per level further left.
void TExtStringGrid::DrawTreeLines(TCanvas* canvas, int row, const TRect& rect) {
  const TCellProperties* props = GetCellPropertiesRaw(0, row);
  const int level = props ? props->NodeLevel : 0;
  const int indent = cellNode_->NodeIndent(), x = rect.left - indent / 2, mid = (rect.top + rect.bottom) / 2;
  canvas->Pen()->SetColor(static_cast<TColor>(0xC0C0C0));
  canvas->Pen()->SetWidth(1);
  const auto line = [canvas](int x1, int y1, int x2, int y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  if (level > 0) line(x, mid, rect.left, mid);
  const int kind = TreeKind(row);
  if (kind == 1) line(x, rect.top, x, mid);
  else if (kind == 2) line(x, rect.top, x, rect.bottom + 4);
  // With indent 16 and rect.left 40, x is 32 and a level 2 row gets lines at 16 and 0.
  for (int k = 1; k <= level; ++k) line(x - k * indent, rect.top, x - k * indent, rect.bottom + 4);
}

}  // namespace qz
