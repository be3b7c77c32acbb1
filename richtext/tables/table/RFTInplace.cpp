/*
 * Edits a table cell in place, in a child editor over the cell whose document passes questions
 * about parents, hints and origin on to that cell. The owner is expected to give the outer
 * document first and the cell second, since the second step looks the table up in the first.
 * Read-only state, permission to change and, once the editor's own lists are empty, undo and redo
 * go to the outer editor. Keys and mouse releases that end the editor are posted to its window as
 * messages and handled in Dispatch, so that it isn't destroyed in the middle of an input handler.
 */
#include "richtext/tables/table/RFTInplace.h"

#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"
#include "richtext/model/RFStyle.h"
#include "richtext/tables/table/RFTable.h"

#include <cstdlib>

namespace qz {

// Passed on only for the Tab direction in MoveToCell, as leave to add a row when there is no next
// cell.
bool TableTabAddsRow = true;

// The cell editor is an editor: the messages an editor posts to itself are none of the cell editor's own.
static_assert(WM_RFUNDOOUTER > WM_RFCELLLEAVE && WM_RFREDOOUTER > WM_RFCELLLEAVE);

// ---- the editor's document ----

TRFTableInplaceEdit* TRFTableInplaceRFData::InplaceEditor() const {
  // The cast holds because TRFTableInplaceEdit::CreateData creates this document with the cell
  // editor itself. Callers still check for null.
  return static_cast<TRFTableInplaceEdit*>(Editor());
}

// The cell is the lasting document; this one goes away with the editor. Before SetCell there is no
// cell and the document stands for itself.
TCustomRFData* TRFTableInplaceRFData::GetStoredDocument() {
  TRFTableInplaceEdit* editor = InplaceEditor();
  return editor && editor->Cell ? static_cast<TCustomRFData*>(editor->Cell) : this;
}

TCustomRFData* TRFTableInplaceRFData::GetOuterParentDocument() {
  TRFTableInplaceEdit* editor = InplaceEditor();
  return editor && editor->Cell ? editor->Cell->GetOuterParentDocument() : nullptr;
}

// Without a cell the chain ends here, so callers get a document in either case.
TCustomRFData* TRFTableInplaceRFData::GetOutermostDocument() {
  TRFTableInplaceEdit* editor = InplaceEditor();
  return editor && editor->Cell ? editor->Cell->GetOutermostDocument() : this;
}

void TRFTableInplaceRFData::GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat,
                                               AnsiString& target, AnsiString& extras) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  if (!editor || !editor->Cell)
    return TRFEditRFData::GetItemHintForHTML(linkNo, rfData, itemNo, saveFormat, target, extras);
  editor->Cell->GetItemHintForHTML(linkNo, rfData, itemNo, saveFormat, target, extras);
}

TRFBackground* TRFTableInplaceRFData::GetBackground() {
  TRFTableInplaceEdit* editor = InplaceEditor();
  TRFTableCellData* cell = editor ? editor->Cell : nullptr;
  // A selected cell must show the selection colour, so its own background is passed over while the
  // whole cell is selected.
  if (cell && cell->HasBackground() && !cell->State[dsWholeSelected]) return cell->Background.get();
  return TRFEditRFData::GetBackground();
}

// The editor starts the cell's content offset below the cell's top: what the cell shows is drawn over the
// whole cell, shifted up by that offset.
void TRFTableInplaceRFData::DrawBackground(TCanvas* canvas, const TRect& rect) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  TRFTableCellData* cell = editor ? editor->Cell : nullptr;
  TRFTableItemInfo* table = editor ? editor->Table : nullptr;
  if (!cell || !table) return TRFEditRFData::DrawBackground(canvas, rect);
  const Integer offset = cell->GetExtraVOffs();
  // With no scrolling and a content offset of 4, y is -4 and the height drawn grows by 4, so the
  // area begins at the cell's top.
  const Integer x = -GetHOffs(), y = -GetVOffs() - offset;
  // An own colour or the selection fills the cell completely, so nothing behind it needs drawing.
  // The layers below are for a cell without colour and go from back to front: outer document,
  // table, cell.
  if (cell->Color != clNone || cell->State[dsWholeSelected]) {
    TRFBackground* background = GetBackground();
    if (!background) return TRFEditRFData::DrawBackground(canvas, rect);
    background->Draw(canvas, rect, 0, 0, x, y, GetWidth(), GetHeight() + offset, GetColor(), false, false);
    return;
  }
  if (auto* outer = dynamic_cast<TRFControlData*>(editor->OuterDocument); outer && editor->Transparent) {
    const int dx = editor->Left(), dy = editor->Top();
    // The outer document draws in its own window's coordinates: a left edge of 10 in an editor
    // placed at 200 is 210 there.
    outer->DrawBackground(canvas, TRect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy});
  }
  const TRFTableItemFormattingInfo* info = table->FormattingInfo.get();
  if (table->HasBackground()) {
    // Subtracting the cell's position places the picture relative to the whole table, so it runs
    // on unbroken from the neighbouring cells.
    table->Background->Draw(canvas, rect, 0, 0, x - cell->Left, y - cell->Top, info->TableWidth, info->TableHeight,
                            clNone, false, false);
  } else if (const TColor color = table->GetTableColor(false); color != clNone) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(color);
    canvas->FillRect(Rect(0, 0, RectWidth(rect), RectHeight(rect)));
  }
  if (cell->HasBackground())
    cell->Background->Draw(canvas, rect, 0, 0, x, y, cell->Width, cell->Height, clNone, false, false);
}

void TRFTableInplaceRFData::GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint,
                                        AnsiString& hint) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  if (!editor || !editor->Cell) return TRFEditRFData::GetItemHint(rfData, itemNo, defaultHint, hint);
  editor->Cell->GetItemHint(rfData, itemNo, defaultHint, hint);
}

void TRFTableInplaceRFData::GetParentInfo(int& itemNo, TRFSubDocLocation*& location) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  if (!editor || !editor->Cell) return TRFEditRFData::GetParentInfo(itemNo, location);
  editor->Cell->GetParentInfo(itemNo, location);
}

void TRFTableInplaceRFData::GetOriginEx(Integer& x, Integer& y) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  if (!editor || !editor->Cell || !editor->Table) return TRFEditRFData::GetOriginEx(x, y);
  editor->Cell->GetOriginEx(x, y);
  // The editor has the cell's padding as its margins, so its origin lies further out than that of
  // the cell's content: 100 with a padding of 5 gives 95.
  x -= editor->Table->CellHPadding;
  y -= editor->Table->CellVPadding;
}

// Turns on the jumps of the outer document only; this document's own are built through
// BuildEditorJumps.
void TRFTableInplaceRFData::EnableJumps(bool force) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  if (auto* outer = dynamic_cast<TRFEditRFData*>(editor ? editor->OuterDocument : nullptr)) outer->EnableJumps(force);
}

void TRFTableInplaceRFData::DisableJumps() {
  TRFTableInplaceEdit* editor = InplaceEditor();
  if (auto* outer = dynamic_cast<TRFEditRFData*>(editor ? editor->OuterDocument : nullptr)) outer->DisableJumps();
  TRFEditRFData::DisableJumps();
}

void TRFTableInplaceRFData::SetDocumentAreaSize(Integer width, Integer height, bool updateH) {
  TRFEditRFData::SetDocumentAreaSize(width, height, updateH);
  // Remembered until TestAndClearResized asks for it.
  Resized = true;
}

void TRFTableInplaceRFData::ShowRectangle(Integer x, Integer y, Integer height, Integer width) {
  TRFTableInplaceEdit* editor = InplaceEditor();
  auto* outer = editor ? dynamic_cast<TCustomRFFormattedData*>(editor->OuterDocument) : nullptr;
  if (!outer || editor->Scrolled) return TRFEditRFData::ShowRectangle(x, y, height, width);
  // An editor that doesn't scroll lets the outer document bring the rectangle into view. Its
  // window position plus the outer scroll offset gives document coordinates: an x of 5, an offset
  // of 100 and a left of 30 make 135.
  outer->ShowRectangle(x + outer->GetHOffs() + editor->Left(), y + outer->GetVOffs() + editor->Top(), height, width);
}

// The jump is posted, so the outer control handles it after this call has returned.
// PostToOuterData takes over the data; without an editor it has to be deleted here.
void TRFTableInplaceRFData::DoJump(int id) {
  auto* data = new TRFJumpMessageData;
  data->Event = 1;
  data->id = id;
  if (TRFTableInplaceEdit* editor = InplaceEditor()) editor->PostToOuterData(data);
  else delete data;
}

void TRFTableInplaceRFData::DoRFDblClick(const AnsiString& word, Integer styleNo) {
  auto* data = new TRFDblClickMessageData;
  data->Event = 0;
  data->ClickedWord = word;
  data->StyleNo = styleNo;
  if (TRFTableInplaceEdit* editor = InplaceEditor()) editor->PostToOuterData(data);
  else delete data;
}

void TRFTableInplaceRFData::ItemsFormatted(int firstItemNo, int lastItemNo, bool partial) {
  TRFEditRFData::ItemsFormatted(firstItemNo, lastItemNo, partial);
  // The callback runs after the inherited work, when the new layout is in place.
  if (TRFTableInplaceEdit* editor = InplaceEditor(); editor && editor->AfterFormatCallback)
    editor->AfterFormatCallback();
}

int TRFTableInplaceRFData::BuildEditorJumps() {
  // Calls the inherited method by name, because the override above would pass the request to the
  // outer document and leave this one without jumps.
  TRFEditRFData::EnableJumps(true);
  return JumpCount();
}

// ---- the temporal editor ----

TRFTableTemporalEditor::TRFTableTemporalEditor(TCustomRichFlowEdit* outerEditor) : TRichFlowEdit(nullptr) {
  SetVisible(false);
  // The parent must be set before the outermost document is asked for, since the way up starts at
  // the parent control. The undo lists then work for that document instead of this hidden one.
  SetParent(outerEditor);
  TCustomRFData* outermost = EditData()->GetOutermostDocument();
  EditData()->UndoList->RFData = outermost;
  EditData()->RedoList->RFData = outermost;
}

// the window goes through the editor's own steps (drop target, caret timer)
TRFTableTemporalEditor::~TRFTableTemporalEditor() { DestroyHandle(); }

TRichFlowRFData* TRFTableTemporalEditor::CreateData() const {
  return new TRFTableTemporalEditorData(const_cast<TRFTableTemporalEditor*>(this));
}

// Without an editor as parent the way up ends here, and the document counts as its own outermost
// one.
TCustomRFData* TRFTableTemporalEditorData::GetOuterParentDocument() {
  auto* parent = dynamic_cast<TCustomRichFlowEdit*>(Editor()->Parent());
  return parent ? parent->EditData() : nullptr;
}

TCustomRFData* TRFTableTemporalEditorData::GetOutermostDocument() {
  TCustomRFData* parent = GetOuterParentDocument();
  return parent ? parent->GetOutermostDocument() : this;
}

// ---- the editor ----

TRFTableInplaceEdit::TRFTableInplaceEdit(TComponent* owner) : TRichFlowEdit(owner) {
  SetBorderStyle(bsNone);
  SetVisible(false);
  // the editor's document still answers for its own window (dfMainData stays)
  ControlFlags = static_cast<TRFDocumentFlags>(ControlFlags & ~dfEditorData);
  WheelStep = 0;
}

// The order matters: a nested editor goes first, then the cell gets its content back, then the
// table is told, and the window goes last. The members used on the way must still be valid at each
// step.
TRFTableInplaceEdit::~TRFTableInplaceEdit() {
  // the cell takes its items back and this document goes: live spelling stands still and leaves it
  TCustomRichFlowEdit* root = RootEditor();
  TRFLiveSpellingPause spelling(root);
  // the caret leaves the word typed last with the editor (and with a nested one going with it): the walk
  // checks that word in its cell
  TRFCustomWordEnumThread* thread = root->SpellingThread();
  // The caret may be in an editor nested in this one, so the innermost document is the one to ask.
  TRFEditRFData* caretData = InnermostEditor()->EditData();
  const bool caretWord = thread && thread->CaretWordPending && caretData->GetCurItemNo() >= 0;
  // The word is registered under the stored document, because the editor's own document won't
  // exist when the check runs.
  if (caretWord) thread->CheckRestart(caretData->GetStoredDocument(), caretData->GetCurItemNo());
  root->LiveSpellingCellRemoved(EditData());
  // A nested editor has to know too that its table is closing, or it would move the focus while it
  // goes.
  if (auto* nested = dynamic_cast<TRFTableInplaceEdit*>(InplaceEditor); nested && TableClosing)
    nested->SetTableClosing();
  DestroyInplaceEditor();
  TWinControl* parent = Parent();
  // The parent may already point to another editor, so only a pointer to this one is cleared.
  if (auto* scroller = dynamic_cast<TRFScroller*>(parent); scroller && scroller->InplaceEditor == this)
    scroller->InplaceEditor = nullptr;
  if (auto* outer = dynamic_cast<TCustomRFFormattedData*>(OuterDocument); outer && Cell)
    outer->ReleaseInplaceEditedCell(Cell);
  if (Table) Table->EndEdit(TableClosing);
  // The focus goes back only while the table lives on and the parent isn't being destroyed itself.
  if (!TableClosing)
    if (auto* control = dynamic_cast<TCustomRichFlow*>(parent);
        control && !control->ComponentState().Contains(csDestroying))
      SetControlFocus(control);
  // the window goes through the editor's own steps (drop target, caret timer)
  DestroyHandle();
  // The thread may have been replaced or ended in the meantime, so the pointer is compared before
  // it is used.
  if (caretWord && root->SpellingThread() == thread) thread->Continue();  // a walk done before goes again
}

TRichFlowRFData* TRFTableInplaceEdit::CreateData() const {
  return new TRFTableInplaceRFData(const_cast<TRFTableInplaceEdit*>(this));
}

// Null when the outer document is missing or isn't an editing one; callers then fall back or
// refuse the change.
TCustomRichFlowEdit* TRFTableInplaceEdit::OuterEditor() const {
  auto* data = dynamic_cast<TRFEditRFData*>(OuterDocument);
  return data ? data->Editor() : nullptr;
}

TCustomRichFlow* TRFTableInplaceEdit::OuterControl() const {
  return OuterDocument ? dynamic_cast<TCustomRichFlow*>(OuterDocument->GetParentControl()) : nullptr;
}

// The document must not be null. It has to be set before SetCell, which finds the table's item
// number in it.
void TRFTableInplaceEdit::SetOuterDocument(TCustomRFData* document) {
  OuterDocument = document;
  Options = document->GetOptions();
  RFFOptions = document->GetRFFOptions();
  RTFOptions = document->GetRTFOptions();
  SetStyle(document->GetRFStyle());
  SetVSmallStep(1);
}

void TRFTableInplaceEdit::SetCell(int row, int col, TRFTableItemInfo* table, Integer hPadding, Integer vPadding) {
  Row = row;
  Col = col;
  Table = table;
  Cell = table->Cells(row, col);
  TableItemNo = OuterDocument ? OuterDocument->GetItemNo(table) : -1;
  // The padding becomes the editor's margins, so the text stands where the cell shows it.
  LeftMargin = RightMargin = hPadding;
  TopMargin = BottomMargin = vPadding;
  // Asked only now that Cell is set, because the way to the outermost document leads through the
  // cell.
  TCustomRFData* outermost = EditData()->GetOutermostDocument();
  EditData()->UndoList->RFData = outermost;
  EditData()->RedoList->RFData = outermost;
}

bool TRFTableInplaceEdit::TestAndClearResized() {
  const bool resized = InplaceData()->Resized;
  InplaceData()->Resized = false;
  return resized;
}

void TRFTableInplaceEdit::SetSelectedLook(bool on) {
  // A second call with the same value must not get further, or SavedColor would be overwritten
  // with the selection colour.
  if (EditData()->State[dsWholeSelected] == on) return;
  EditData()->State[dsWholeSelected] = on;
  if (on) {
    SavedColor = Color();
    SetColor(Style() ? Style()->SelColor : clHighlight);
  } else {
    SetColor(SavedColor);
  }
  if (EditData()->DrawItems()->Count()) EditData()->ChangeCaret(false, false, false, true);
}

void TRFTableInplaceEdit::SetVPos(Integer pos, bool redraw) {
  // An editor that isn't scrolled shows the whole cell, so requests to move its content are
  // dropped.
  if (Scrolled) TRichFlowEdit::SetVPos(pos, redraw);
}

void TRFTableInplaceEdit::RefreshInplaceChain(bool refreshSelf) {
  if (Transparent) TRichFlowEdit::RefreshInplaceChain(refreshSelf);
}

TRFRTFReaderProperties* TRFTableInplaceEdit::GetRTFReadProperties() {
  TCustomRichFlow* outer = OuterControl();
  return outer ? outer->GetRTFReadProperties() : TRichFlowEdit::GetRTFReadProperties();
}

TRFDocParameters* TRFTableInplaceEdit::GetDocParameters() {
  TCustomRichFlow* outer = OuterControl();
  return outer ? outer->GetDocParameters() : TRichFlowEdit::GetDocParameters();
}

// The editor keeps no state of its own here: the value is written to the outer editor, and
// ReadOnly reads it from there.
void TRFTableInplaceEdit::SetReadOnly(bool value) {
  if (TCustomRichFlowEdit* outer = OuterEditor()) outer->SetReadOnly(value);
}

bool TRFTableInplaceEdit::ReadOnly() const {
  TCustomRichFlowEdit* outer = OuterEditor();
  return outer && outer->ReadOnly();
}

bool TRFTableInplaceEdit::BeforeChange(bool) {
  TCustomRichFlowEdit* outer = OuterEditor();
  // The outer editor decides, and with none the change is refused. Only after its consent does an
  // empty document get the item that editing needs.
  if (!outer || !outer->BeforeChange(true)) return false;
  EditData()->EnsureNotEmpty();
  return true;
}

void TRFTableInplaceEdit::DoChange(bool clearRedo) {
  TRichFlowEdit::DoChange(clearRedo);
  if (ChangeCallback) ChangeCallback(clearRedo);
}

void TRFTableInplaceEdit::Undo() {
  // The cell's own steps are undone first; when there are none left, the outer editor's list takes
  // over.
  if (UndoAction() != rfutNone) TRichFlowEdit::Undo();
  else if (TCustomRichFlowEdit* outer = OuterEditor()) outer->Undo();
}

void TRFTableInplaceEdit::Redo() {
  if (RedoAction() != rfutNone) TRichFlowEdit::Redo();
  else if (TCustomRichFlowEdit* outer = OuterEditor()) outer->Redo();
}

void TRFTableInplaceEdit::CaretGetOut(TCustomRichFlowEdit*, TRFGetOutDirection direction) {
  if (!HandleAllocated()) return;
  // The order follows the direction numbers: 0 left, 1 up, 2 right, 3 down. 4 and 5 are Home and
  // End and have no entry, so the index must stay below 4.
  static constexpr WPARAM keys[] = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
  const int d = static_cast<int>(direction);
  // Home and End act on the cell's line; only Ctrl+Home and Ctrl+End at the cell's edge leave the table
  if (d >= 4 && GetKeyState(VK_CONTROL) >= 0) return;
  // With Shift the arrow key itself is sent along, because it goes on to extend a selection of
  // cells. Both messages are posted, since handling them can destroy this editor while it is still
  // processing the key.
  if (GetKeyState(VK_SHIFT) < 0 && d < 4) PostMessage(Handle(), WM_RFCELLLEAVE, keys[d], 0);
  else PostMessage(Handle(), WM_RFCELLMOVE, d, 0);
}

POINT TRFTableInplaceEdit::ToOuter(int x, int y) const {
  POINT p{x, y};
  TCustomRichFlow* outer = OuterControl();
  // Without both windows no conversion is possible and the point comes back unchanged.
  if (!outer || !HandleAllocated() || !outer->HandleAllocated()) return p;
  qz::ClientToScreen(const_cast<TRFTableInplaceEdit*>(this)->Handle(), &p);
  qz::ScreenToClient(outer->Handle(), &p);
  return p;
}

// Takes ownership of the data: a message that was posted carries it to the outer control, and in
// any other case it is deleted here.
void TRFTableInplaceEdit::PostToOuterData(TRFMessageData* data) {
  TCustomRichFlow* outer = OuterControl();
  if (!outer || !outer->HandleAllocated() ||
      !PostMessage(outer->Handle(), WM_RFEVENT, reinterpret_cast<WPARAM>(data), 0))
    delete data;
}

void TRFTableInplaceEdit::WndProc(TMessage& m) {
  if (m.Msg == WM_LBUTTONDOWN) {
    // the click that opened the editor was the first of a double click, when this one came soon and near it
    const DWORD pos = GetMessagePos();
    const bool near = std::abs(GET_X_LPARAM(pos) - GET_X_LPARAM(OpenPos)) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                      std::abs(GET_Y_LPARAM(pos) - GET_Y_LPARAM(OpenPos)) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // The distance allowed is half the system's double-click size to each side, so a width of 4
    // permits 2 pixels. An OpenTime of 0 means that no opening click is waiting.
    if (OpenTime && GetMessageTime() - OpenTime < GetDoubleClickTime() && near) m.Msg = WM_LBUTTONDBLCLK;
    // Only the first click after opening can complete a double click, so the time is used up here.
    OpenTime = 0;
  }
  TRichFlowEdit::WndProc(m);
}

void TRFTableInplaceEdit::Paint() {
  TRichFlowEdit::Paint();
  // Drawn last, or the content's background would cover the lines.
  DrawGridLines();
}

void TRFTableInplaceEdit::DrawGridLines() {
  if (!Table || !Cell || TableGridEditPenStyle == psClear || TableGridColor == clNone) return;
  const TRFBooleanRect& sides = *Cell->VisibleBorders;
  const bool allVisible = sides.Left && sides.Right && sides.Top && sides.Bottom;
  // Cells with real borders on all four sides need no helper lines.
  if (Table->CellBorderWidth != 0 && allVisible) return;
  TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(TableGridColor);
  canvas->Pen()->SetStyle(TableGridEditPenStyle);
  canvas->Pen()->SetWidth(1);
  canvas->Brush()->SetStyle(bsClear);
  const int w = ClientWidth(), h = ClientHeight();
  auto line = [&](int x1, int y1, int x2, int y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  if (Table->CellBorderWidth == 0) canvas->Rectangle(0, 0, w, h);
  else if (!sides.Left) line(0, 0, 0, h);
  else if (!sides.Right) line(w - 1, 0, w - 1, h);
  else if (!sides.Top) line(0, 0, w, 0);
  else line(0, h - 1, w, h - 1);
}

void TRFTableInplaceEdit::PressAt(TMouseButton button, TShiftState shift, int x, int y) {
  // The mouse is captured first, so that the moves and the release that follow reach this editor
  // even outside its area.
  SetMouseCapture(true);
  MouseDown(button, shift, x, y);
}

void TRFTableInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TRichFlowEdit::MouseDown(button, shift, x, y);
  // While a drag is about to start, the press must not begin a selection of cells as well.
  if (button != mbLeft || !Table || EditData()->GetOutermostDocument()->State[dsDragPending]) return;
  // The press may grow into a selection across cells, so the table is told where it starts and the
  // outer control gets ready to scroll.
  if (Table->StartCellSelection(Row, Col, false)) {
    if (TCustomRichFlow* outer = OuterControl()) outer->StartAutoScrollTimer(false);
    MouseDownInEditor = true;
  }
}

void TRFTableInplaceEdit::MouseMove(TShiftState shift, int x, int y) {
  TRFEditRFData* data = EditData();
  // The button was let go without this editor hearing of it, so the selection is ended before the
  // move is handled.
  if (!shift.Contains(ssLeft) && data->State[dsMakingSelection]) MouseUp(mbLeft, shift, x, y);
  if (shift.Contains(ssLeft) && data->State[dsMakingSelection])
    if (TCustomRichFlow* outer = OuterControl()) {
      // the table extends a cell selection over the cells under the mouse; the message goes to the outer
      // control's own handling (its window procedure hands mouse messages to the child holding the mouse)
      const POINT p = ToOuter(x, y);
      TMessage move{WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(MAKELPARAM(p.x, p.y)), 0};
      static_cast<TControl*>(outer)->Dispatch(move);
    }
  TRichFlowEdit::MouseMove(shift, x, y);
}

void TRFTableInplaceEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if ((button == mbLeft || button == mbRight) && MouseCapture()) SetMouseCapture(false);
  TRichFlowEdit::MouseUp(button, shift, x, y);
  if (button != mbLeft) return;
  MouseDownInEditor = false;
  if (Table && Table->MouseSelecting)
    if (TCustomRichFlow* outer = OuterControl()) {
      const POINT p = ToOuter(x, y);
      // The outer control needs the release to finish the cell selection, but its user event must
      // not fire for it. The handler is emptied for the call, and the local object puts it back
      // even if an exception passes through.
      const TRFMouseEvent saved = outer->OnRFMouseUp;
      outer->OnRFMouseUp = {};
      struct TRestore {
        TCustomRichFlow* Outer;
        TRFMouseEvent Saved;
        ~TRestore() { Outer->OnRFMouseUp = Saved; }
      } restore{outer, saved};
      outer->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
  if (EditData()->State[dsWholeSelected]) {
    // Once the whole cell is selected, the editor gives way to the table's own selection. It
    // closes by a posted message because it can't be destroyed inside its own mouse handler.
    if (HandleAllocated()) PostMessage(Handle(), WM_RFDESTROYCELLEDITOR, 0, 0);
  } else {
    SetSelectedLook(false);
  }
}

void TRFTableInplaceEdit::KeyDown(Word& key, TShiftState shift) {
  if (key == VK_TAB && !shift.Contains(ssCtrl)) {
    // 6 goes to the next cell and 7, with Shift, to the one before. Clearing the key keeps a tab
    // from being handled further, while Ctrl+Tab goes on to the inherited handling.
    if (HandleAllocated()) PostMessage(Handle(), WM_RFCELLMOVE, shift.Contains(ssShift) ? 7 : 6, 0);
    key = 0;
    return;
  }
  TRichFlowEdit::KeyDown(key, shift);
}

void TRFTableInplaceEdit::KeyPress(char& key) {
  // The character arrives in a message of its own, separate from the key press, so it has to be
  // dropped here too. With Ctrl held it is let through.
  if (key == '\t' && GetAsyncKeyState(VK_CONTROL) >= 0) {
    key = 0;
    return;
  }
  TRichFlowEdit::KeyPress(key);
}

void TRFTableInplaceEdit::Click() {
  auto* data = new TRFClickMessageData;
  data->Event = 4;
  PostToOuterData(data);
}

namespace {

// The caret (an editing document's) or the collapsed selection at an item position.
void PlaceOuterCaret(TCustomRFFormattedData* document, int itemNo, int offs) {
  if (auto* data = dynamic_cast<TRFEditRFData*>(document)) return data->SetCaretAt(itemNo, offs, true);
  document->SetSelectionBounds(itemNo, offs, itemNo, offs);
}

}  // namespace

// Directions 0 to 3 are left, up, right and down, 4 and 5 the document's start and end, 6 and 7
// Tab and Shift+Tab. When no neighbouring cell is found, the arrows can leave the table, while the
// Tab directions do nothing.
void TRFTableInplaceEdit::MoveToCell(int direction) {
  TRFTableItemInfo* table = Table;
  auto* outer = dynamic_cast<TCustomRFFormattedData*>(OuterDocument);
  if (!table || !outer) return;
  // the editor may be gone below: only locals after that
  TWinControl* parent = Parent();
  if (direction == 4 || direction == 5) {
    auto* root = dynamic_cast<TCustomRFFormattedData*>(outer->GetRootDocument());
    if (!root || root->ItemCount() == 0) return;
    const int last = root->ItemCount() - 1;
    // every cell editor closes (the root control's with those open in it) and the root control types on
    auto* rootControl = dynamic_cast<TRFScroller*>(root->GetParentControl());
    if (rootControl) rootControl->DestroyInplaceEditor();
    else table->DestroyInplaceEditor(true);
    // The start of the first item or the end of the last one in the root document, however deeply
    // the table is nested.
    if (direction == 4) PlaceOuterCaret(root, 0, root->ItemStartOffset(0));
    else PlaceOuterCaret(root, last, root->ItemEndOffset(last));
    if (TWinControl* focus = rootControl ? rootControl : parent) SetControlFocus(focus);
    return;
  }
  int row = Row, col = Col;
  if (table->GetNeighbourCell(row, col, direction, direction == 6 && TableTabAddsRow, direction <= 3)) {
    // Going left, up or back enters the new cell at its end, the other directions at its start, so
    // the caret carries on in the direction of travel.
    const bool atEnd = direction == 0 || direction == 1 || direction == 7;
    table->CreateInplaceEditor(-1, row, col, false, !atEnd, atEnd, false, false);
    return;
  }
  // Copied while the editor still exists, because they are needed for the place outside the table.
  const int itemNo = TableItemNo;
  TRFTableCellData* cell = Cell;
  int offs = -1;
  // Offset 0 is before the table and 1 after it. A cell in column 2 that spans 2 of 4 columns
  // reaches the right edge, since 2 + 2 is not less than 4, so going right gives 1.
  if ((direction == 0 && Col == 0) || (direction == 1 && Row == 0)) offs = 0;
  else if ((direction == 2 && Col + cell->ColsSpanned >= table->ColCount()) ||
           (direction == 3 && Row + cell->RowsSpanned >= table->RowCount()))
    offs = 1;
  if (offs < 0) return;
  // the selection of the outer document ends the editor (this object)
  table->DestroyInplaceEditor(true);
  PlaceOuterCaret(outer, itemNo, offs);
  if (parent) SetControlFocus(parent);
}

void TRFTableInplaceEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case EM_CANUNDO:
    case EM_UNDO:
    case WM_UNDO:
    case EM_REDO:
    case EM_CANREDO:
      // Windows' own undo messages go to the parent, so that one place answers for the whole
      // document. Without a parent the answer is 0.
      m.Result = Parent() ? Parent()->Perform(m.Msg, m.WParam, m.LParam) : 0;
      return;
    // The editor may be destroyed by this call, so nothing may be read from it afterwards.
    case WM_RFCELLMOVE: return MoveToCell(static_cast<int>(m.WParam));
    case WM_RFCELLUNDO:
    case WM_RFCELLREDO:
      // Through the override this makes the outer editor writable, without which the step would be
      // refused.
      SetReadOnly(false);
      if (m.Msg == WM_RFCELLUNDO) Undo();
      else Redo();
      return;
    case WM_RFCELLLEAVE: {
      TRFTableItemInfo* table = Table;
      TWinControl* parent = Parent();
      const int row = Row, col = Col;
      if (!table) return;
      // The selection has to start from this cell before the editor goes. The key comes last, when
      // the parent has the focus and the table handles the selection itself.
      table->StartCellSelection(row, col, true);
      table->DestroyInplaceEditor(true);
      if (parent) SetControlFocus(parent);
      table->PartialSelectionKey(static_cast<Word>(m.WParam));  // the arrow extends the selection
      return;
    }
    case WM_RFDESTROYCELLEDITOR: {
      // Kept in a local variable, because the focus is set after the editor is gone.
      TWinControl* parent = Parent();
      if (Table) Table->RefreshSavedState();
      if (Table) Table->DestroyInplaceEditor(true);
      else delete this;
      if (parent && parent->Visible()) SetControlFocus(parent);
      return;
    }
  }
  TRichFlowEdit::Dispatch(m);
}

}  // namespace qz
