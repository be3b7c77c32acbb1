// Input on the grid: keyboard navigation, mouse selection, sizing and moving of columns and rows, the wheel,
// focus, and the protocol of the in-place editor.
#include "platform/controls/CellEditKeys.h"
#include "platform/controls/GridsInternal.h"

namespace qz {

using namespace grids;

// ---- the editor ------------------------------------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

bool TCustomGrid::IsActiveControl() {
  // While the editor has the focus, its WM_SETFOCUS handling keeps the grid as the form's focused
  // control. Without a form, the walk up from the focused window gives the same answer, as the
  // editor is a child of the grid.
  if (TCustomForm* form = GetParentForm(this)) return form->ActiveControl() == this;
  if (!HandleAllocated()) return false;
  for (HWND h = GetFocus(); h; h = GetParent(h))
    if (h == Handle()) return true;
  return false;
}

bool TCustomGrid::CanEditShow() {
  // The product of the sets is their intersection, so this one comparison asks for goEditing to be
  // present and goRowSelect to be absent.
  return options_ * TGridOptions{goRowSelect, goEditing} == TGridOptions{goEditing} && editorMode_ &&
         !ComponentState().Contains(csDesigning) && HandleAllocated() &&
         (options_.Contains(goAlwaysShowEditor) || IsActiveControl());
}

// Brings the editor in line with the current cell: it creates the editor on first need, stores and
// reloads it when the cell has changed, and then places it. When the cell is the same, the text
// being typed is left alone and only the position is refreshed.
void TCustomGrid::UpdateEdit() {
  if (!CanEditShow()) return;
  auto load = [this] {
    inplaceCol_ = Col();
    inplaceRow_ = Row();
    inplaceEdit_->UpdateContents();
    // A limit of -1 from GetEditLimit marks the cell as read-only; the editor still opens, but its
    // changes are refused.
    canEditModify_ = inplaceEdit_->MaxLength() != -1;
    inplaceEdit_->SelectAll();
  };
  if (!inplaceEdit_) {
    inplaceEdit_ = CreateEditor();
    inplaceEdit_->SetGrid(this);
    inplaceEdit_->SetParent(this);
    load();
  } else if (Col() != inplaceCol_ || Row() != inplaceRow_) {
    HideEdit();
    load();
  }
  // Asked again because loading and storing run overridable grid methods, which may have ended the
  // edit mode meanwhile.
  if (CanEditShow()) inplaceEdit_->Move(CellRect(Col(), Row()));
}

void TCustomGrid::UpdateText() {
  // A coordinate of -1 means that no cell is loaded, so there is nothing to store.
  if (inplaceCol_ != -1 && inplaceRow_ != -1) StoreEditorText(inplaceCol_, inplaceRow_, inplaceEdit_->Text());
}

// Stores the text and closes the window but leaves editorMode_ as it is, so a later UpdateEdit can
// open the editor on the new cell. HideEditor is the call that ends the mode as well.
void TCustomGrid::HideEdit() {
  if (!inplaceEdit_) return;
  auto forget = [this] {
    inplaceCol_ = -1;
    inplaceRow_ = -1;
    inplaceEdit_->Hide();
  };
  try {
    UpdateText();
  } catch (...) {
    // If storing throws, the editor is closed and its cell forgotten all the same. Otherwise the
    // next HideEdit would try to store the same text again.
    forget();
    throw;
  }
  forget();
}

void TCustomGrid::EndEditForChange() {
  // With no cell loaded there is no text to lose, so the window is left as it is.
  if (inplaceCol_ != -1) HideEdit();
}

void TCustomGrid::ShowEditor() {
  editorMode_ = true;
  UpdateEdit();
}

void TCustomGrid::HideEditor() {
  editorMode_ = false;
  HideEdit();
}

void TCustomGrid::SetEditorMode(bool v) {
  if (!v) return HideEditor();
  ShowEditor();
  // UpdateEdit selects the whole text of a freshly loaded cell; here the caret goes to the end, so
  // typing adds to the text instead of replacing it.
  if (inplaceEdit_) inplaceEdit_->Deselect();
}

bool TCustomGrid::EditOpen() const {
  // Tells whether the current cell is loaded for editing, whether or not its window can be seen.
  // After WMKillFocus, for example, the window is hidden but the edit remains open.
  return editorMode_ && inplaceEdit_ && inplaceCol_ == current_.X && inplaceRow_ == current_.Y;
}

// The view follows the edit: a current cell scrolled out of view comes back with its editor.
bool TCustomGrid::ShowEditorForKey() {
  ShowEditor();
  if (EditOpen() && !inplaceEdit_->IsShown()) ClampInView(current_);
  return inplaceEdit_ && inplaceEdit_->IsShown();
}

void TCustomGrid::ShowEditorChar(char ch) {
  // A freshly loaded cell has its text selected, so the character replaces it. The cast to Byte
  // stops sign extension: 0xE9 is sent as 233, not as a negative number.
  if (ShowEditorForKey()) PostMessage(inplaceEdit_->Handle(), WM_CHAR, static_cast<Byte>(ch), 0);
}

// Sent, not posted: the keys still queued behind it come after it.
bool TCustomGrid::PassEditKey(const TMessage& m) {
  // Once both tests pass, the key counts as used even if the editor could not be shown, so the
  // grid does not navigate with a key meant for the text.
  if (!EditOpen() || !IsCellEditKey(m)) return false;
  if (ShowEditorForKey()) SendMessage(inplaceEdit_->Handle(), m.Msg, m.WParam, m.LParam);
  return true;
}

void TCustomGrid::InvalidateEditor() {
  // Forgetting the cell before UpdateEdit discards what was typed: HideEdit finds -1 and stores
  // nothing, then the cell is loaded afresh from the grid.
  inplaceCol_ = -1;
  inplaceRow_ = -1;
  UpdateEdit();
}

// ---- keyboard ---------------------------------------------------------------------------------------------------

void TCustomGrid::KeyDown(Word& key, TShiftState shift) {
  // An open edit has the first claim on its keys, ahead of the grid's handlers and navigation.
  if (PassEditKey(KeyDownMessage(key, shift))) {
    key = 0;
    return;
  }
  TCustomControl::KeyDown(key, shift);
  // A refused key becomes 0, matches no case below and so moves nothing.
  if (!CanGridAcceptKey(key, shift)) key = 0;
  TGridDrawInfo info;
  CalcDrawInfo(info);
  // A page is one cell short of the view, leaving one cell in common: with column 3 at the left
  // and 9 the last fully visible, the step is 6 and column 9 becomes the leftmost. At least 1
  // keeps paging alive when a single cell fills the view.
  const int pageWidth = std::max(1, info.Horz.LastFullVisibleCell - LeftCol());
  const int pageHeight = std::max(1, info.Vert.LastFullVisibleCell - TopRow());
  const bool rowSelect = options_.Contains(goRowSelect);
  const int step = UseRightToLeftAlignment() ? -1 : 1;  // Left and Right go the way the columns run on screen
  // The switches work on copies and may run past the ends, since both are clamped before use. The
  // scroll position and the current cell move separately: Ctrl+Up changes only the first, Home
  // only the second.
  TGridCoord cur = current_, top = topLeft_;
  if (shift.Contains(ssCtrl)) {
    switch (key) {
      case VK_UP: --top.Y; break;
      case VK_DOWN: ++top.Y; break;
      case VK_LEFT:
        if (!rowSelect) {
          cur.X -= step * pageWidth;
          top.X -= step * pageWidth;
        }
        break;
      case VK_RIGHT:
        if (!rowSelect) {
          cur.X += step * pageWidth;
          top.X += step * pageWidth;
        }
        break;
      case VK_PRIOR: cur.Y = TopRow(); break;
      case VK_NEXT: cur.Y = info.Vert.LastFullVisibleCell; break;
      case VK_HOME:
        cur.X = fixedCols_;
        cur.Y = fixedRows_;
        break;
      case VK_END:
        cur.X = colCount_ - 1;
        cur.Y = rowCount_ - 1;
        break;
    }
  } else {
    switch (key) {
      case VK_UP: --cur.Y; break;
      case VK_DOWN: ++cur.Y; break;
      case VK_LEFT:
        // With whole rows selected the current column says little, so Left and Right scroll the
        // view instead.
        if (rowSelect) top.X -= step;
        else cur.X -= step;
        break;
      case VK_RIGHT:
        if (rowSelect) top.X += step;
        else cur.X += step;
        break;
      case VK_NEXT:
        cur.Y += pageHeight;
        top.Y += pageHeight;
        break;
      case VK_PRIOR:
        cur.Y -= pageHeight;
        top.Y -= pageHeight;
        break;
      case VK_HOME:
        if (rowSelect) cur.Y = fixedRows_;
        else cur.X = fixedCols_;
        break;
      case VK_END:
        if (rowSelect) cur.Y = rowCount_ - 1;
        else cur.X = colCount_ - 1;
        break;
      case VK_TAB:
        if (!shift.Contains(ssAlt)) {
          // Tab walks the cells row by row, wrapping at the ends; it never extends the selection.
          if (shift.Contains(ssShift)) {
            // With 5 columns of which 1 is fixed, Shift+Tab from column 1 gives 0, which is below
            // fixedCols_, so it goes to column 4 of the row above; from the first scrollable row
            // it goes on to the last row.
            if (--cur.X < fixedCols_) {
              cur.X = colCount_ - 1;
              if (--cur.Y < fixedRows_) cur.Y = rowCount_ - 1;
            }
          } else if (++cur.X >= colCount_) {
            cur.X = fixedCols_;
            if (++cur.Y >= rowCount_) cur.Y = fixedRows_;
          }
          // Shift only gave the direction here. Left in the set, it would make the FocusCell call
          // at the end keep the anchor and extend the selection.
          shift.Exclude(ssShift);
        }
        break;
      case VK_F2: SetEditorMode(true); break;
    }
  }
  TGridCoord maxTopLeft = CalcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, info);
  // CalcMaxTopLeft can lie below the first scrollable cell, and std::clamp needs its lower bound
  // not to exceed its upper one, so the bound is raised first.
  top.X = std::clamp(top.X, fixedCols_, std::max(fixedCols_, maxTopLeft.X));
  top.Y = std::clamp(top.Y, fixedRows_, std::max(fixedRows_, maxTopLeft.Y));
  if (top != topLeft_) MoveTopLeft(top.X, top.Y);
  cur.X = std::clamp(cur.X, fixedCols_, colCount_ - 1);
  cur.Y = std::clamp(cur.Y, fixedRows_, rowCount_ - 1);
  // The last argument makes the anchor follow the current cell; with Shift down the anchor stays
  // and the selection stretches.
  if (cur != current_) FocusCell(cur.X, cur.Y, !shift.Contains(ssShift));
}

void TCustomGrid::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  // Enter opens and closes the editor only where it is not permanently shown. Otherwise the key is
  // left for TInplaceEdit::KeyPress, which uses it to switch the selection.
  if (!options_.Contains(goAlwaysShowEditor) && key == '\r') {
    if (editorMode_) HideEditor();
    else ShowEditor();
    key = 0;
  }
}

void TCustomGrid::WMChar(TMessage& m) {
  auto ch = static_cast<Byte>(m.WParam);
  // An open edit takes its characters first; only after that may a printable character or
  // Backspace open the editor on the current cell.
  if (PassEditKey(m)) return;
  if (options_.Contains(goEditing) && (ch == '\b' || ch >= 32)) ShowEditorChar(static_cast<char>(ch));
  else TCustomControl::WMChar(m);
}

void TCustomGrid::WMGetDlgCode(TMessage& m) {
  m.Result = DLGC_WANTARROWS;
  // In row-select mode no cell is edited, so Tab and characters are not claimed and the arrows
  // alone are taken from the dialog's handling.
  if (options_.Contains(goRowSelect)) return;
  if (options_.Contains(goTabs)) m.Result |= DLGC_WANTTAB;
  if (options_.Contains(goEditing)) m.Result |= DLGC_WANTCHARS;
}

// ---- focus ------------------------------------------------------------------------------------------------------

void TCustomGrid::WMSetFocus(TMessage& m) {
  TCustomControl::WMSetFocus(m);
  HWND from = reinterpret_cast<HWND>(m.WParam);
  // Focus coming back from the grid's own editor changes nothing on screen, so the repaint and the
  // reopening of the editor are skipped.
  if (!inplaceEdit_ || !inplaceEdit_->HandleAllocated() || from != inplaceEdit_->Handle()) {
    InvalidateGridRect(Selection());
    UpdateEdit();
  }
}

void TCustomGrid::WMKillFocus(TMessage& m) {
  TCustomControl::WMKillFocus(m);
  InvalidateGridRect(Selection());
  HWND to = reinterpret_cast<HWND>(m.WParam);
  // Only the window is hidden: the text is not stored and the cell stays loaded, so the edit can
  // go on when the focus returns. Focus moving to the editor itself must not hide it.
  if (inplaceEdit_ && inplaceEdit_->HandleAllocated() && to != inplaceEdit_->Handle()) inplaceEdit_->Hide();
}

void TCustomGrid::DoExit() {
  TCustomControl::DoExit();
  // Leaving the grid stores the text and ends the edit mode, except where the editor is to be
  // shown permanently.
  if (!options_.Contains(goAlwaysShowEditor)) HideEditor();
}

// ---- mouse ------------------------------------------------------------------------------------------------------

void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                                  TGridDrawInfo& fixedInfo) {
  // These defaults mean that no line was hit. The position and offset are written only on a hit,
  // so callers may read them only when the state is not gsNormal.
  state = gsNormal;
  index = -1;
  x = MirrorX(x);
  TGridOptions options = options_;
  // In the designer, columns and rows can be sized whatever the options say.
  if (ComponentState().Contains(csDesigning)) options += TGridOptions{goRowSizing, goColSizing};
  if ((options * TGridOptions{goColSizing, goRowSizing}).Empty()) return;
  fixedInfo.Horz.GridExtent = ClientWidth();
  fixedInfo.Vert.GridExtent = ClientHeight();
  // A line is hit within a band of at least 7 pixels around it.
  auto axisState = [&](const TGridAxisDrawInfo& a, int pos, TGridState newState) {
    int line = a.FixedBoundary, range = a.EffectiveLineWidth, back = 0;
    // A thin line is widened evenly to both sides: with a width of 1, back is 3, and a line at 64
    // is hit from 61 to 68.
    if (range < 7) {
      range = 7;
      back = (range - a.EffectiveLineWidth) / 2;
    }
    for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
      line += a.GetExtent(i);
      if (line > a.GridBoundary) break;
      if (pos >= line - back && pos <= line - back + range) {
        state = newState;
        sizingPos = line;
        // Keeps the distance from the pointer to the line, so the line does not jump when grabbed:
        // pressed at 66 with the line at 64, the offset is -2, and MouseMove adds it to each new
        // position.
        sizingOfs = line - pos;
        index = i;
        return;
      }
      line += a.EffectiveLineWidth;
    }
    // When the cells fill the client area, the line of a cut-off last cell lies out of reach. The
    // edge of the view stands in for it and sizes the cell after the last fully visible one.
    if (a.GridBoundary == a.GridExtent && pos >= a.GridExtent - back && pos <= a.GridExtent) {
      state = newState;
      sizingPos = a.GridExtent;
      sizingOfs = a.GridExtent - pos;
      index = a.LastFullVisibleCell + 1;
    }
  };
  // Columns are sized only from within the fixed rows, and rows only from within the fixed
  // columns; elsewhere a press belongs to the cells.
  if (x > fixedInfo.Horz.FixedBoundary && options.Contains(goColSizing)) {
    if (y < fixedInfo.Vert.FixedBoundary) axisState(fixedInfo.Horz, x, gsColSizing);
  } else if (y > fixedInfo.Vert.FixedBoundary && options.Contains(goRowSizing)) {
    if (x < fixedInfo.Horz.FixedBoundary) axisState(fixedInfo.Vert, y, gsRowSizing);
  }
  if (index >= (state == gsColSizing ? colCount_ : rowCount_)) state = gsNormal;  // no cell beyond the last
}

void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  bool moveDrawn = false;
  // Stores and closes the edit before anything else, while the current cell is still the one being
  // edited.
  HideEdit();
  if (!ComponentState().Contains(csDesigning) && (CanFocus() || !GetParentForm(this))) {
    SetFocus();
    // Another control may have kept the focus, for instance through its exit handler. The press is
    // then dropped and the capture released, so that no drag begins.
    if (!IsActiveControl()) {
      SetMouseCapture(false);
      return;
    }
  }
  if (button == mbLeft && shift.Contains(ssDouble)) {
    DblClick();
  } else if (button == mbLeft) {
    TGridDrawInfo info;
    CalcDrawInfo(info);
    CalcSizingState(x, y, gridState_, sizingIndex_, sizingPos_, sizingOfs_, info);
    if (gridState_ != gsNormal) {
      DrawSizingLine(info);
      // Sizing ends the method early: the base MouseDown is not called for a press that grabs a
      // line.
      return;
    }
    TGridCoord hit = CalcCoordFromPoint(x, y, info);
    if (hit.X >= fixedCols_ && hit.Y >= fixedRows_) {
      if (options_.Contains(goEditing)) {
        // A press on the current cell opens its editor. A press on another cell only moves there,
        // and UpdateEdit shows the editor only if the edit mode is already on.
        if (hit == current_) {
          ShowEditor();
        } else {
          MoveCurrent(hit.X, hit.Y, true, true);
          UpdateEdit();
        }
        Click();
      } else {
        if (shift.Contains(ssShift)) MoveAnchor(hit);
        else MoveCurrent(hit.X, hit.Y, true, true);
        // A press that SelectCell refused starts no selection.
        if (shift.Contains(ssShift) || current_ == hit || options_.Contains(goRowSelect)) {
          gridState_ = gsSelecting;
          // The timer fires every 60 milliseconds so that the selection can go on growing while
          // the pointer rests outside the cells and sends no moves.
          SetTimer(Handle(), kScrollTimer, 60, nullptr);
        }
      }
    } else if (options_.Contains(goRowMoving) && hit.X >= 0 && hit.X < fixedCols_ && hit.Y >= fixedRows_) {
      moveIndex_ = movePos_ = hit.Y;
      // The method may refuse the drag; the state, the marker and the timer are then left
      // untouched, and the press counts as an ordinary one.
      if (BeginRowDrag(moveIndex_, movePos_, Point(x, y))) {
        gridState_ = gsRowMoving;
        // Pending painting is done before the marker is drawn, so that it cannot paint over the
        // marker afterwards.
        Update();
        DrawMove();
        moveDrawn = true;
        SetTimer(Handle(), kScrollTimer, 60, nullptr);
      }
    } else if (options_.Contains(goColMoving) && hit.Y >= 0 && hit.Y < fixedRows_ && hit.X >= fixedCols_) {
      moveIndex_ = movePos_ = hit.X;
      if (BeginColumnDrag(moveIndex_, movePos_, Point(x, y))) {
        gridState_ = gsColMoving;
        Update();
        DrawMove();
        moveDrawn = true;
        SetTimer(Handle(), kScrollTimer, 60, nullptr);
      }
    }
  }
  try {
    TCustomControl::MouseDown(button, shift, x, y);
  } catch (...) {
    if (moveDrawn) DrawMove();
  }
}

void TCustomGrid::MoveAndScroll(int mouse, int cellHit, TGridDrawInfo& info, bool horizontal, TPoint mousePt) {
  const TGridAxisDrawInfo* axis = horizontal ? &info.Horz : &info.Vert;
  // Nothing to do if the target is unchanged, or already at the first or last movable cell with
  // the pointer beyond that end. This also spares the marker a redraw on each timer tick.
  if (cellHit == movePos_ || (movePos_ == axis->FixedCellCount && mouse < axis->FixedBoundary) ||
      (movePos_ == axis->GridCellCount - 1 && mouse > axis->GridBoundary)) {
    return;
  }
  // Takes the marker off before any scrolling or change of movePos_; the call at the end draws it
  // at the new place. Scrolling with the marker still on would carry it along with the picture.
  DrawMove();
  int bar = horizontal ? SB_HORZ : SB_VERT;
  if (mouse < axis->FixedBoundary) {
    if (movePos_ > axis->FixedCellCount) {
      ModifyScrollBar(bar, SB_LINEUP, 0);
      Update();
      // Scrolling shifts the first and last visible cells, which are read below, so the draw info
      // must be computed anew.
      CalcDrawInfo(info);
    }
    cellHit = axis->FirstGridCell;
  } else if (mouse >= axis->FullVisBoundary) {
    // Scrolling starts only once the marker has reached the last fully visible cell. If cells 1 to
    // 6 are visible and the marker is at 4, the first call puts it at 6 and the next one scrolls
    // by a line.
    if (movePos_ == axis->LastFullVisibleCell && movePos_ < axis->GridCellCount - 1) {
      ModifyScrollBar(bar, SB_LINEDOWN, 0);
      Update();
      CalcDrawInfo(info);
    }
    cellHit = axis->LastFullVisibleCell;
  } else if (cellHit < 0) {
    cellHit = movePos_;
  }
  bool allowed = gridState_ == gsColMoving ? CheckColumnDrag(moveIndex_, cellHit, mousePt)
                                           : CheckRowDrag(moveIndex_, cellHit, mousePt);
  // A refused target leaves the marker where it was, though the view may have scrolled.
  if (allowed) movePos_ = cellHit;
  DrawMove();
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
  TGridDrawInfo info;
  CalcDrawInfo(info);
  switch (gridState_) {
    case gsSelecting: {
      TGridCoord hit = CalcCoordFromPoint(x, y, info);
      // The added 1 admits the partly visible cell after the last full one. Fixed cells never
      // become the anchor.
      if (hit.X >= fixedCols_ && hit.Y >= fixedRows_ && hit.X <= info.Horz.LastFullVisibleCell + 1 &&
          hit.Y <= info.Vert.LastFullVisibleCell + 1 && hit != anchor_) {
        MoveAnchor(hit);
      }
      break;
    }
    // A move follows the pointer along its own axis, also over the fixed cells that hold the headers.
    case gsColMoving: MoveAndScroll(MirrorX(x), CalcCoordFromPoint(x, y, info).X, info, true, Point(x, y)); break;
    case gsRowMoving: MoveAndScroll(y, CalcCoordFromPoint(x, y, info).Y, info, false, Point(x, y)); break;
    case gsRowSizing:
    case gsColSizing:
      // The line is drawn at its old position to remove it and then at the new one, so sizingPos_
      // may change only between the two calls.
      DrawSizingLine(info);
      sizingPos_ = (gridState_ == gsRowSizing ? y : MirrorX(x)) + sizingOfs_;
      DrawSizingLine(info);
      break;
    default: break;
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::EndSizing(const TGridDrawInfo& info) {
  DrawSizingLine(info);
  const TGridAxisDrawInfo& a = gridState_ == gsColSizing ? info.Horz : info.Vert;
  int start = a.FixedBoundary;
  // Adds up the cells and lines before the sized one to find where it begins. With the fixed part
  // ending at 20 and two cells of step 65 before it, start is 150, and a line dropped at 200 gives
  // a size of 50.
  for (int i = a.FirstGridCell; i < sizingIndex_; ++i) start += a.Step(i);
  int newSize = sizingPos_ - start;
  // A line dropped at or before the start of its cell leaves the old size in place.
  if (newSize <= 1) return;
  if (gridState_ == gsColSizing) SetColWidths(sizingIndex_, newSize);
  else SetRowHeights(sizingIndex_, newSize);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The switch goes by this copy, while gridState_ keeps its value until the end because MouseMove
  // and EndSizing still read it. Both ways out reset it to gsNormal.
  TGridState state = gridState_;
  try {
    switch (state) {
      case gsSelecting:
        // Takes in the point of release, which may differ from that of the last mouse move.
        MouseMove(shift, x, y);
        KillTimer(Handle(), kScrollTimer);
        UpdateEdit();
        Click();
        break;
      case gsRowSizing:
      case gsColSizing: {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        EndSizing(info);
        break;
      }
      case gsColMoving:
      case gsRowMoving: {
        DrawMove();
        // The marker is gone and the timer stopped before EndColumnDrag or EndRowDrag runs, so a
        // handler that shows a dialog does not find the drag still scrolling.
        KillTimer(Handle(), kScrollTimer);
        TPoint p = Point(x, y);
        if (state == gsColMoving) {
          if (EndColumnDrag(moveIndex_, movePos_, p) && moveIndex_ != movePos_) MoveColumn(moveIndex_, movePos_);
        } else if (EndRowDrag(moveIndex_, movePos_, p) && moveIndex_ != movePos_) {
          MoveRow(moveIndex_, movePos_);
        }
        UpdateEdit();
        break;
      }
      default: UpdateEdit(); break;
    }
    TCustomControl::MouseUp(button, shift, x, y);
  } catch (...) {
    gridState_ = gsNormal;
    throw;
  }
  gridState_ = gsNormal;
}

// Moves the selection's free end by one cell per timer tick in each direction asked for, stopping
// at the first scrollable and the last cell. Without goRangeSelect the selection does not grow by
// itself.
void TCustomGrid::TimedScroll(int dx, int dy) {
  if (!options_.Contains(goRangeSelect)) return;
  TGridCoord next = anchor_;
  if (dx < 0 && next.X > fixedCols_) --next.X;
  if (dx > 0 && next.X < colCount_ - 1) ++next.X;
  if (dy < 0 && next.Y > fixedRows_) --next.Y;
  if (dy > 0 && next.Y < rowCount_ - 1) ++next.Y;
  if (next != anchor_) MoveAnchor(next);
}

void TCustomGrid::WMTimer(TMessage& m) {
  if (m.WParam != kScrollTimer || (gridState_ != gsSelecting && gridState_ != gsRowMoving && gridState_ != gsColMoving))
    return;
  TPoint p;
  // The timer message carries no mouse position, so the pointer is asked for directly.
  GetCursorPos(&p);
  p = ScreenToClient(p);
  TGridDrawInfo info;
  CalcDrawInfo(info);
  TGridCoord hit = CalcCoordFromPoint(p.x, p.y, info);
  const int x = MirrorX(p.x);
  if (gridState_ == gsColMoving) return MoveAndScroll(x, hit.X, info, true, p);
  if (gridState_ == gsRowMoving) return MoveAndScroll(p.y, hit.Y, info, false, p);
  // Positions between the fixed cells and the end of the last fully visible cell give 0, and the
  // selection then follows mouse moves alone. In a right-to-left grid, the mirrored x keeps -1
  // meaning toward the first column.
  int dx = x < info.Horz.FixedBoundary ? -1 : x > info.Horz.FullVisBoundary ? 1 : 0;
  int dy = p.y < info.Vert.FixedBoundary ? -1 : p.y > info.Vert.FullVisBoundary ? 1 : 0;
  if (dx || dy) TimedScroll(dx, dy);
}

// Ends a drag without applying it: the line or marker is removed and the timer stopped, but no
// size is set and no column or row moves.
void TCustomGrid::WMCancelMode(TMessage& m) {
  DefaultHandler(m);
  switch (gridState_) {
    case gsSelecting: KillTimer(Handle(), kScrollTimer); break;
    case gsRowSizing:
    case gsColSizing: {
      TGridDrawInfo info;
      CalcDrawInfo(info);
      DrawSizingLine(info);
      break;
    }
    case gsColMoving:
    case gsRowMoving:
      DrawMove();
      KillTimer(Handle(), kScrollTimer);
      break;
    default: break;
  }
  gridState_ = gsNormal;
}

void TCustomGrid::WMSetCursor(TMessage& m) {
  if (LOWORD(m.LParam) == HTCLIENT) {
    // During a sizing drag the stored state is used without a new hit test, so the cursor keeps
    // its shape when the pointer leaves the line.
    TGridState state = gridState_;
    if (state == gsNormal) {
      TPoint p;
      GetCursorPos(&p);
      p = ScreenToClient(p);
      TGridDrawInfo info;
      CalcDrawInfo(info);
      int index, pos, ofs;
      CalcSizingState(p.x, p.y, state, index, pos, ofs, info);
    }
    if (state == gsRowSizing || state == gsColSizing) {
      ::qz::SetCursor(CursorHandleOf(state == gsRowSizing ? crVSplit : crHSplit));
      m.Result = 1;
      return;
    }
  }
  TCustomControl::WMSetCursor(m);
}

// ---- wheel ------------------------------------------------------------------------------------------------------

bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  // The grid steps one row only if the base left the wheel unhandled. True is returned even at the
  // last row, so the wheel does not pass on to a parent there.
  if (!TCustomControl::DoMouseWheelDown(shift, mousePos) && Row() < rowCount_ - 1) SetRow(Row() + 1);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  if (!TCustomControl::DoMouseWheelUp(shift, mousePos) && Row() > fixedRows_) SetRow(Row() - 1);
  return true;
}

}  // namespace qz
