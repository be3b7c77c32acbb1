/*
 * Keeps the caret, selection, undo records and layout of an editable document in step while keys,
 * text, files and resizes change it. The caret is a draw item plus an index into CharEnds, the
 * positions of its visual line, which are rebuilt after a layout. An edit typically opens an undo
 * group, which sets UndoState, runs Do_ primitives that record how to reverse them, lays out the
 * touched paragraphs, renumbers lists, clears UndoState and places the caret. Draw item numbers
 * are read before the items change, because the layout step still needs the old ones.
 */
#include "richtext/view/edit/RFERFData.h"
#include "richtext/view/control/RFLinear.h"

#include "richtext/view/edit/RFChangeScope.h"
#include "richtext/view/format/RFWordPaint.h"

#include "platform/classes/Properties.h"
#include "platform/classes/Streams.h"
#include "platform/gui/Rectangles.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/CodePageConv.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/StrUtils.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFTextMeasure.h"
#include "richtext/model/RFUnicode.h"
#include "richtext/tables/rtf/RFRTF.h"
#include "richtext/tables/rtf/RFRTFProps.h"
#include "richtext/view/edit/RFEdit.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qz {

namespace {
// The item action that tells an item its text changed.
constexpr auto rfiaTextModified = static_cast<TRFItemAction>(2);

// unit counts UTF-16 units from 0, low byte first. For the bytes 3D D8 00 DE, unit 1 reads 0xDE00
// and gives true, while unit 0 reads 0xD83D and gives false. A unit beyond the end gives false, so
// callers may ask about the place after the last character.
bool IsLowSurrogateAt(const AnsiString& raw, int unit) {
  const std::size_t at = static_cast<std::size_t>(unit) * 2;
  if (at + 1 >= raw.size()) return false;
  const unsigned c = static_cast<unsigned char>(raw[at]) | static_cast<unsigned char>(raw[at + 1]) << 8;
  return c >= 0xDC00 && c <= 0xDFFF;
}
}  // namespace

void TRFCharPos::Assign(TPersistent* source) {
  // A null source or one of another type leaves this position as it was.
  if (auto* pos = dynamic_cast<TRFCharPos*>(source)) {
    X = pos->X;
    DrawIndex = pos->DrawIndex;
    Offset = pos->Offset;
  }
}

TRFEditRFData::TRFEditRFData(TCustomRichFlowEdit* editor)
    : TRichFlowRFData(editor), CharEnds(new TRFCharPosCollection), editor_(editor) {
  // Editors take no tab navigation.
  TabNavigation = rftnNone;
  UndoList.reset(new TRFUndoList(GetRootDocument()));
  RedoList.reset(new TRFRedoList(GetRootDocument()));
}

TRFEditRFData::~TRFEditRFData() {
  // Records free their items through the document: let them go while it still exists.
  UndoList.reset();
  RedoList.reset();
}

TCustomRichFlowEdit* TRFEditRFData::Editor() const { return editor_; }

// A refusal is silent when there is no style sheet or its sound is off, so callers report failure
// through their return value or by leaving the document alone, not through the beep.
void TRFEditRFData::Beep() {
  if (TRFStyle* style = GetRFStyle(); style && style->UseSound) MessageBeep(0);
}

// The document.

void TRFEditRFData::Clear() {
  TRichFlowRFData::Clear();
  if (editor_) editor_->Modified = false;
  // Undo and redo records name items by number, so they cannot outlive the items that the base
  // call has just removed.
  UndoList->Clear();
  RedoList->Clear();
  LastAutoTextStyleNo = 0;
  SetCurTextStyleNo(0);
  SetCurParaStyleNo(0);
  // Makes the next outer Format take the current text and paragraph styles from the caret item
  // once; Format clears the flag afterwards, so later layouts keep what the user has chosen.
  State[dsTakeStylesFromCaret] = true;
}

void TRFEditRFData::LiveSpellingCheckCurrent() {
  if (editor_ && CaretValid()) editor_->LiveSpellingCheckCurrent(this, GetCurItemNo());
}

// Drops whatever depends on the present draw items before the base class drops its own temporary
// state: CharEnds holds draw item indexes and the resizer holds a pointer to one. The caret
// becomes invalid (-1, -1) until a Format builds it again.
void TRFEditRFData::ClearTemporal() {
  CharEnds->Clear();
  Resizer.reset();
  resizeFrameShown_ = false;
  CaretDrawItemNo = CaretPosIndex = -1;
  ReleaseCurTag();
  State[dsInsertingText] = false;
  StopCustomCaretTimer();
  FreeCaretBackground();
  TRichFlowRFData::ClearTemporal();
}

// The self-drawn caret.

void TRFEditRFData::StartCustomCaretTimer() {
  // A second start is ignored while the timer runs. An interval of 0 or less stands for the system
  // caret, as in ChangeCaret, and without a window handle there is nothing to attach a timer to.
  if (CaretTimerActive || !editor_ || editor_->CustomCaretInterval <= 0 || !editor_->HandleAllocated()) return;
  SetTimer(editor_->Handle(), CustomCaretTimer, static_cast<UINT>(editor_->CustomCaretInterval), nullptr);
  CaretTimerActive = true;
}

void TRFEditRFData::StopCustomCaretTimer() {
  if (!CaretTimerActive) return;
  // A timer goes away with its window, so without a handle there is nothing to kill, yet the flag
  // is still cleared so that a new window can start its own.
  if (editor_ && editor_->HandleAllocated()) KillTimer(editor_->Handle(), CustomCaretTimer);
  CaretTimerActive = false;
}

// Start does nothing while a timer is active, so a changed interval takes effect only by stopping
// first.
void TRFEditRFData::RestartCustomCaretTimer() {
  StopCustomCaretTimer();
  StartCustomCaretTimer();
}

// The saved bitmap doubles as the sign that a caret is drawn: putting the pixels back also frees
// it, so a second call does nothing.
void TRFEditRFData::RestoreCaretBackground() {
  if (!CaretBackground) return;
  editor_->Canvas()->Draw(CaretBackgroundPos.x, CaretBackgroundPos.y, CaretBackground.get());
  FreeCaretBackground();
}

void TRFEditRFData::PaintBuffered() {
  bool caretStays = false;
  if (CaretBackground) {
    // Drawing is clipped to what is painted: a caret standing outside stays, with the pixels under it.
    const TRect saved = Rect(CaretBackgroundPos.x, CaretBackgroundPos.y, CaretBackgroundPos.x + CaretBackground->Width(),
                      CaretBackgroundPos.y + CaretBackground->Height());
    const TRect clip = editor_->Canvas()->ClipRect();
    RECT inside{};
    IntersectRect(&inside, &saved, &clip);
    // For a caret saved at rows 20 to 36 and a clip ending at row 30 the intersection differs from
    // the saved rectangle, so the caret stays. One wholly inside the clip is about to be painted
    // over, which makes its saved pixels stale, so they are dropped here.
    caretStays = !(inside == static_cast<const RECT&>(saved));
    if (!caretStays) FreeCaretBackground();
  }
  TRichFlowRFData::PaintBuffered();
  // The caret is drawn after the document, so that the background it saves holds the newly painted
  // pixels.
  if (!caretStays && CaretTimerActive) DrawCustomCaret();
  PaintResizer();
}

// The grips over the painted document, and the drag frame again where the paint covered it.
void TRFEditRFData::PaintResizer() {
  // A layout since the last paint may have replaced the draw item the resizer points to, so it is
  // checked before its grips are drawn.
  CheckResizer();
  if (!Resizer) return;
  TCanvas* canvas = editor_->Canvas();
  Resizer->DrawHandles(canvas, GetHOffs(), GetVOffs());
  if (resizeFrameShown_) Resizer->DrawDragRect(canvas, GetHOffs(), GetVOffs());
}

// Takes the old caret off first, before asking whether a new one is wanted, so that losing focus
// or selecting cells also erases it. Exceptions derived from std::exception end here, so a failing
// handler does not break the painting that called it.
void TRFEditRFData::DrawCustomCaret() {
  try {
    RestoreCaretBackground();
    if (!editor_->OnDrawCustomCaret || !editor_->HandleAllocated() || !editor_->Focused() || CaretHeight == 0 ||
        GetDragDropCaretInfo() || GetPartialSelectedItem())  // no caret while cells are selected
      return;
    TRect r = CaretRect;
    // The handler gets the rectangle by reference and may widen it. It runs before the background
    // is saved, so that the bitmap covers the whole area the drawing handler is given.
    if (editor_->OnMeasureCustomCaret) editor_->OnMeasureCustomCaret(editor_->RootEditor(), r);
    TCanvas* canvas = editor_->Canvas();
    CaretBackground.reset(new TBitmap);
    CaretBackground->SetSize(RectWidth(r), RectHeight(r));
    // The pixels must be copied before the drawing handler runs, else the saved background would
    // contain the caret itself and restoring it would leave the caret on the screen.
    CaretBackground->Canvas()->CopyRect(Rect(0, 0, RectWidth(r), RectHeight(r)), canvas, r);
    CaretBackgroundPos = Point(r.left, r.top);
    editor_->OnDrawCustomCaret(editor_->RootEditor(), canvas, r);
  } catch (const std::exception&) {
  }
}

// The caret needs an item to stand in, so an empty document gets one empty text item in the
// current styles. Format calls this method in turn, but by then there is an item and it returns at
// once, so the two do not recurse further. Without a style sheet nothing is added.
void TRFEditRFData::EnsureNotEmpty() {
  if (ItemCount() > 0 || !GetRFStyle()) return;
  AddRawText("", CurTextStyleNo, CurParaStyleNo);
  Format(false, true, 0, 0, false, nullptr);
}

// Lays out the document and puts the caret back by item number and offset, because draw item
// numbers change whenever lines wrap differently. When neither keepScrollPosition nor onlyTail is
// set, or there was no valid caret, the caret ends at the document's start, so callers who want it
// elsewhere call SetCaretAt afterwards.
void TRFEditRFData::Format(bool keepScrollPosition, bool force, int reformatFlag, int resizeFlag, bool onlyTail,
                           TCanvas* canvas, int depth, bool noScroll) {
  // An outer call arriving while a layout runs is dropped; calls with a depth above 0 go through.
  if (State[dsFormatting] && depth == 0) return;
  EnsureNotEmpty();
  int itemNo = -1, offs = 0;
  if (depth == 0 && GetRFStyle() && (keepScrollPosition || onlyTail) && CaretDrawItemNo >= 0 &&
      CaretPosIndex >= 0 && CaretPosIndex < CharEnds->Count()) {
    itemNo = GetCurItemNo();
    offs = GetOffsetInCurItem();
  }
  TRichFlowRFData::Format(keepScrollPosition, force, reformatFlag, resizeFlag, onlyTail, canvas, depth, noScroll);
  if (itemNo >= 0 && itemNo < ItemCount()) {
    int drawIndex = -1, drawOffs = 0;
    ItemToDrawItem(itemNo, offs, drawIndex, drawOffs);
    CaretDrawItemNo = drawIndex;
    // The hint passed to BuildCharEnds is the offset in the draw item less 2. Offset 1, before the
    // first character, becomes -1, and offset 3 becomes 1, which matches the position
    // AddTextPositions makes for k = 1 with offset k + 2 = 3.
    BuildCharEnds(drawOffs - 2);
  } else {
    // a cell's editor (one an undo record opened) stays open with its cell
    TCustomRFItemInfo* edited = GetInplaceEditedItem();
    DeselectKeeping(edited && GetItemNo(edited) >= 0 ? edited : nullptr, false);
    CaretDrawItemNo = DrawItems()->Count() ? 0 : -1;
    BuildCharEnds(-1);
    if (CaretDrawItemNo >= 0 && CharEnds->Count()) CaretPosIndex = 0;
  }
  ChangeCaret(false, false, false, !State[dsTakeStylesFromCaret]);
  if (depth == 0) State[dsTakeStylesFromCaret] = false;
}

// The caret.

int TRFEditRFData::GetCurItemNo() {
  EnsureNotEmpty();
  // A draw item number left over from another layout may be out of range; it then counts as no
  // caret, -1.
  const int caretItemNo = CaretDrawItemNo >= 0 && CaretDrawItemNo < DrawItems()->Count()
                              ? DrawItems()->GetItems(CaretDrawItemNo)->ItemNo
                              : -1;
  // the item holding the selection or the cell edited in place is the current one
  TCustomRFItemInfo* held = GetPartialSelectedItem();
  if (!held) held = GetInplaceEditedItem();
  // A held item that this document cannot find by number falls back to the caret's own item.
  if (!held || (caretItemNo >= 0 && GetItem(caretItemNo) == held)) return caretItemNo;
  const int heldNo = GetItemNo(held);
  return heldNo >= 0 ? heldNo : caretItemNo;
}

// In text, offset 1 stands before the first character and length + 1 after the last; another item
// has 0 before it and 1 after it. A partly selected item counts as passed, hence 1. Without a
// valid caret the result is -1.
int TRFEditRFData::GetOffsetInCurItem() {
  EnsureNotEmpty();
  if (GetPartialSelectedItem()) return 1;
  if (CaretDrawItemNo < 0 || CaretPosIndex < 0 || CaretPosIndex >= CharEnds->Count()) return -1;
  return CharEndOffset(CaretPosIndex);
}

// CharEnds keeps text offsets relative to the draw item, so the place where that piece starts is
// added. Position 3 in a piece that begins at character 6 is offset 6 + 3 - 1 = 8 of the item. The
// 0 or 1 of a non-text item is used as it is.
int TRFEditRFData::CharEndOffset(int posIndex) const {
  const TRFCharPos* pos = CharEnds->Get(posIndex);
  const TRFDrawLineInfo* d = DrawItems()->GetItems(pos->DrawIndex);
  return GetItem(d->ItemNo)->StyleNo >= 0 ? d->Offs + pos->Offset - 1 : pos->Offset;
}

void TRFEditRFData::GetLinearSelectionBounds(int& startItemNo, int& startOffs, int& endItemNo, int& endOffs) {
  GetItemSelectionBounds(startItemNo, startOffs, endItemNo, endOffs);
  // Without a selection the caret is returned as an empty one, both ends equal. Without a caret
  // either, startItemNo stays negative, which callers have to check.
  if (startItemNo >= 0 || !CaretValid()) return;
  startItemNo = endItemNo = GetCurItemNo();
  startOffs = endOffs = GetOffsetInCurItem();
}

// Positions are appended in the order of the line. When several calls for one line have isCaret
// set, the last one wins, which BuildCharEnds relies on. XShift is kept apart from X because it
// moves only the drawn caret, while up, down and page moves look for a column by X alone.
void TRFEditRFData::AddCaretPos(Integer x, int drawIndex, int offset, Integer xShift, bool isCaret) {
  TRFCharPos* pos = CharEnds->Add();
  pos->X = x;
  pos->DrawIndex = drawIndex;
  pos->Offset = offset;
  pos->XShift = xShift;
  if (isCaret) CaretPosIndex = CharEnds->Count() - 1;
}

// The positions inside a text piece, after each character but the last; a position inside a surrogate pair
// is none, and a hint there takes the position before the pair. Spaces hanging where the line wraps take
// no room: the caret among them goes no further than the line's right edge.
Integer TRFEditRFData::AddTextPositions(int d, int offsHint, bool caretHere) {
  const TRFDrawLineInfo* di = DrawItems()->GetItems(d);
  TCustomRFItemInfo* item = GetItem(di->ItemNo);
  const TRFItemOptions options = ItemOptions(item);
  const AnsiString text = RFCopyItemText(item->ItemText, di->Offs, di->Length, options);
  TCanvas* canvas = GetFormatCanvas();
  GetRFStyle()->ApplyStyle(canvas, GetActualStyle(item), rfbdUnspecified, GetDocumentFlags() & dfUseStylePPI, 0,
                           false);
  std::vector<int> extents(static_cast<std::size_t>(di->Length) + 1, 0);
  int fit = 0;
  // Measuring is given ten times the laid-out width as its limit, so that text wider than its
  // piece, such as spaces hanging at a wrap, is still measured. extents[k] then holds the width up
  // to and including character k, counted from 0.
  RFGetItemTextExtentEx(canvas, text, std::max<Integer>(di->Width, 1) * 10, options, extents.data(), fit);
  const Integer left = di->Left + di->SpaceBefore;
  const Integer rightIndent = DeviceX(GetRFStyle()->ParaStyles()->GetItem(item->ParaNo)->RightIndent);
  const Integer right = std::max(di->Left + di->Width, LeftMarginX() + TextWidth() - rightIndent);
  // With left at 10, an extent of 130 and right at 120, the caret is put at 120 instead of 140.
  auto at = [&](int k) { return std::min<Integer>(extents[static_cast<std::size_t>(k)] + left, right); };
  // Leaves out the piece's start and end, which BuildCharEnds adds itself. A piece of length 3
  // gives k = 0 and 1, that is, offsets 2 and 3.
  for (int k = 0; k + 1 < di->Length; ++k) {
    const bool insidePair = item->IsUnicode() && IsLowSurrogateAt(text, k + 1);
    if (insidePair) {
      if (caretHere && k == offsHint && CharEnds->Count()) CaretPosIndex = CharEnds->Count() - 1;
      continue;
    }
    AddCaretPos(at(k), d, k + 2, 1, caretHere && k == offsHint);
  }
  return std::max(di->Left + di->Width, at(di->Length - 1));
}

// Lists the caret positions of the visual line that holds CaretDrawItemNo and picks the one
// offsHint asks for. Each piece adds its end, but only the line's first piece may add its start as
// well, so the border between two pieces is a single position owned by the earlier piece. This
// does not show the caret; ChangeCaret does that.
void TRFEditRFData::BuildCharEnds(int offsHint) {
  CharEnds->Clear();
  if (CaretDrawItemNo < 0 || CaretDrawItemNo >= DrawItems()->Count()) {
    CaretDrawItemNo = CaretPosIndex = -1;
    return;
  }
  // Stays out of range unless some position matches the hint. ChangeCaret detects that, puts the
  // caret at the first line and raises an error.
  CaretPosIndex = 100000;
  const TRFDrawLines& lines = *DrawItems();
  int first = CaretDrawItemNo, last = CaretDrawItemNo;
  while (first > 0 && !lines.GetItems(first)->FromNewLine) --first;
  while (last + 1 < lines.Count() && !lines.GetItems(last + 1)->FromNewLine) ++last;
  // A list marker that starts a line with more on it gets no caret positions. A caret standing in
  // it is moved to the start of the piece after it: hint -1 for text (offset 1) or -2 for another
  // item (offset 0).
  if (GetItem(lines.GetItems(first)->ItemNo)->StyleNo == rfsListMarker && first < last) {
    if (CaretDrawItemNo == first) {
      CaretDrawItemNo = first + 1;
      offsHint = (GetItem(lines.GetItems(first + 1)->ItemNo)->StyleNo >= 0 ? 1 : 0) - 2;
    }
    ++first;
  }
  for (int d = first; d <= last; ++d) {
    const TRFDrawLineInfo* di = lines.GetItems(d);
    const TCustomRFItemInfo* item = GetItem(di->ItemNo);
    const bool text = item->StyleNo >= 0;
    // A caret at the start of a piece that is not the line's first has no position of its own, so
    // the end of the piece before stands for it. For a caret in draw item 5 with hint -1,
    // caretAfter is true at d = 4. If piece 5 is a non-text item, its own end is marked later and
    // wins, since -1 means after it.
    const bool caretHere = d == CaretDrawItemNo, caretAfter = CaretDrawItemNo == d + 1 && offsHint < 0;
    if (std::vector<int> placed; GetPieceCaretPositions(d, placed)) {
      AddPlacedPositions(d, placed, d == first, offsHint, caretHere, caretAfter);
      continue;
    }
    // A picture in a right-to-left paragraph begins at its right edge.
    const bool rtlObject = !text && GetParaBiDiMode(item->ParaNo) == rfbdRightToLeft;
    // An empty text piece has just one position, which the call below adds as its end with offset
    // 1. Adding a start too would give two positions for the same place.
    if (d == first && (!text || di->Length > 0))
      AddCaretPos(rtlObject ? di->Left + di->Width : di->Left, d, text ? 1 : 0, rtlObject ? 2 : 1,
                  caretHere && offsHint < 0);
    const Integer end = text && di->Length > 0 ? AddTextPositions(d, offsHint, caretHere)
                        : rtlObject                ? di->Left
                                                   : di->Left + di->Width;
    // The hints above lastInner belong to the piece's end. In a text piece of length 4 the inner
    // positions take hints 0 to 2, so hint 3, from offset 5, selects the end.
    const int lastInner = text ? di->Length - 2 : -2;  // a non-text item: hint -2 before it, -1 after
    AddCaretPos(end, d, text ? di->Length + 1 : 1, text || rtlObject ? 1 : 2,
                caretAfter || (caretHere && offsHint > lastInner));
  }
}

// The positions of a text piece where the placed (bidi-ordered) text shows them; the piece's start only
// on the line's first piece (elsewhere it is the end of the piece before).
void TRFEditRFData::AddPlacedPositions(int d, const std::vector<int>& placed, bool lineStart, int offsHint,
                                       bool caretHere, bool caretAfter) {
  const TRFDrawLineInfo* di = DrawItems()->GetItems(d);
  const TCustomRFItemInfo* item = GetItem(di->ItemNo);
  const AnsiString text = item->IsUnicode() ? RFCopyItemText(item->ItemText, di->Offs, di->Length, ItemOptions(item))
                                            : AnsiString();
  const Integer left = di->Left + di->SpaceBefore;
  const int length = di->Length;
  for (int t = lineStart ? 0 : 1; t <= length; ++t) {
    // t counts the units before the position, so the unit at t is the one that would follow the
    // caret. If that is the second half of a pair, the position would split a character.
    if (!text.empty() && IsLowSurrogateAt(text, t)) {  // inside a surrogate pair: the position before it
      if (caretHere && t == offsHint + 1 && CharEnds->Count()) CaretPosIndex = CharEnds->Count() - 1;
      continue;
    }
    // An offset t + 1 arrives as hint t - 1, hence the comparison with offsHint + 1. Negative
    // hints select the start, which exists only at the beginning of a line; a hint past the last
    // inner position selects the end; and caretAfter marks the end on behalf of the piece that
    // follows.
    const bool isCaret =
        (caretHere && ((offsHint < 0 && t == 0) || t == offsHint + 1 || (offsHint > length - 2 && t == length))) ||
        (caretAfter && t == length);
    AddCaretPos(placed[static_cast<std::size_t>(t)] + left, d, t + 1, 0, isCaret);
  }
}

// Shows the caret that CaretDrawItemNo and CaretPosIndex describe, and takes over what follows
// from it: current styles, current item, hovered link and scrolling. CharEnds must have been built
// for the present layout. During a layout nothing happens; Format makes the call itself once the
// base class has finished.
void TRFEditRFData::ChangeCaret(bool /*recreate*/, bool makeVisible, bool updateResizer, bool keepStyles) {
  if (State[dsFormatting]) return;
  if (updateResizer) UpdateResizer();
  else CheckResizer();
  const bool focused = editor_->HandleAllocated() && editor_->Focused();
  // Here a selected cell, a cell's own editor or the whole-selected state takes the caret's place.
  // The system caret is hidden without being placed again, but the editor is still told that the
  // caret moved.
  if (GetPartialSelectedItem() || editor_->InplaceEditor || State[dsWholeSelected]) {
    if (focused) HideCaret(editor_->Handle());
    editor_->DoCaretMove();
    return;
  }
  Integer h = 0, x = 0, y = 0, drawHeight = 0;
  if (Resizer) {
    // the grips stand for the caret
    if (focused) HideCaret(editor_->Handle());
  } else if (CaretDrawItemNo != -1) {
    // The state is repaired before the error is raised, so that the editor has a usable caret at
    // the start of the document after the exception.
    if (CaretPosIndex < 0 || CaretPosIndex >= CharEnds->Count()) {
      CaretDrawItemNo = DrawItems()->Count() ? 0 : -1;
      BuildCharEnds(-1);
      if (CharEnds->Count()) CaretPosIndex = 0;
      throw ERichFlowError("Invalid caret position. Please contact the developer, if you can reproduce this problem");
    }
    const TRFCharPos* pos = CharEnds->Get(CaretPosIndex);
    // The position may belong to an earlier piece than the one asked for: a caret at the start of
    // a following piece is stored as the end of the piece before. The draw item is therefore read
    // back from the position.
    CaretDrawItemNo = pos->DrawIndex;
    const TRFDrawLineInfo* d = DrawItems()->GetItems(CaretDrawItemNo);
    drawHeight = d->Height;
    h = std::min<Integer>(d->Height + 2, MaxCaretHeight);
    x = pos->X + pos->XShift - 1;
    y = d->Top - 1;
  }
  const bool systemCaret = editor_->CustomCaretInterval <= 0;
  // A system caret has the size it was created with, so it is destroyed and created anew whenever
  // it may have to take another height or place.
  if (CaretHeight != 0 && focused && systemCaret) {
    HideCaret(editor_->Handle());
    DestroyCaret();
  }
  if (h > 0 && focused && !GetDragDropCaretInfo() &&
      !(editor_->ReadOnly() && editor_->EditorOptions.Contains(rfoHideReadOnlyCaret))) {
    // The caret's foot stays at the bottom of the draw item whatever its height. With Top 100 and
    // Height 20, a full height of 22 starts at 98, and a height capped at 10 starts at 110; both
    // end at 120.
    const TPoint at = Point(x - GetHOffs(), y - GetVOffs() + drawHeight + 1 - h);
    if (systemCaret) {
      CreateCaret(editor_->Handle(), nullptr, 1, h);
      SetCaretPos(at.x, at.y);
      ShowCaret(editor_->Handle());
    }
    CaretRect = Rect(at.x, at.y, at.x + 1, at.y + h);
  }
  CaretHeight = h;
  if (CaretDrawItemNo != -1) ShowCaretItem(keepStyles);
  // While an item holds the mouse the view is not scrolled, and with the grips shown there is no
  // caret to bring into view.
  if (makeVisible && h > 0 && !Resizer && !LastMouseItem()) ShowRectangle(x, y, h, 5);
  editor_->DoCaretMove();
}

// The item the caret belongs to: at the very start of an item that continues a line, the item before.
int TRFEditRFData::CaretItemNo() {
  int itemNo = DrawItems()->GetItems(CaretDrawItemNo)->ItemNo;
  // Right after a list marker the caret keeps its own item, since a marker is not a useful source
  // of text style.
  if (itemNo > 0 && !IsFromNewLine(itemNo) && GetItem(itemNo - 1)->StyleNo != rfsListMarker &&
      ItemStartOffset(itemNo) >= GetOffsetInCurItem())
    --itemNo;
  return itemNo;
}

// The item typed text takes its style from: a selection ending after its end draw item takes it from the
// item continuing the line there.
int TRFEditRFData::StyleSourceItemNo(int caretItemNo) {
  const int next = FSelEndNo + 1;
  // A selection made backwards has its caret at the front, where the following item has no say.
  const bool forward = FSelEndNo > FSelStartNo || (FSelEndNo == FSelStartNo && FSelEndOffs > FSelStartOffs);
  if (FSelStartNo >= 0 && forward && FSelEndOffs >= GetOffsAfterDrawItem(FSelEndNo) && next < DrawItems()->Count() &&
      !DrawItems()->GetItems(next)->FromNewLine)
    return DrawItems()->GetItems(next)->ItemNo;
  return caretItemNo;
}

// The caret item's paragraph and text styles become the current ones (unless kept), the item is drawn as
// the current one when it wants to be, and a hyperlink at the caret is shown hovered.
void TRFEditRFData::ShowCaretItem(bool keepStyles) {
  TRFStyle* style = GetRFStyle();
  const int caretItemNo = CaretItemNo();
  TCustomRFItemInfo* caretItem = GetItem(caretItemNo);
  // The paragraph style is set before the text style: SetCurTextStyleNo clears
  // dsInplaceCellReleased, and while that flag is set both setters notify the editor even if the
  // number is the same.
  if (!keepStyles) SetCurParaStyleNo(caretItem->ParaNo);
  SetCurrentItem(caretItem->QueryBoolInContext(0, style) ? caretItem : nullptr);
  TCustomRFItemInfo* source = GetItem(StyleSourceItemNo(caretItemNo));
  if (!keepStyles) TakeTextStyleFrom(source);
  const bool hovered = source->QueryBoolInContext(4, style) && !editor_->EditorOptions.Contains(rfoNoCaretHighlightJumps);
  SetCaretHoverJump(hovered ? source->LinkNo : -1);
}

// A style with rfprDoNotAutoSwitch is not picked up by moving the caret; the current style then
// returns to LastAutoTextStyleNo, the last one taken this way. With 2 taken last, entering an item
// of protected style 5 makes 2 current. If the remembered style is protected too, or the item
// offers none, the current style stays.
void TRFEditRFData::TakeTextStyleFrom(TCustomRFItemInfo* item) {
  Integer s = item->StyleNo >= 0 ? GetActualStyle(item) : -1;
  if (item->StyleNo < 0 && item->GetAssociatedTextStyleNo() >= 0 && item->QueryBool(12))
    s = item->GetAssociatedTextStyleNo();
  if (s < 0) return;
  auto protection = [&](Integer no) {
    return GetRFStyle()->TextStyles()->GetItem(no)->Protection.Contains(rfprDoNotAutoSwitch);
  };
  if (!protection(s)) {
    LastAutoTextStyleNo = s;
    SetCurTextStyleNo(s);
  } else if (!protection(LastAutoTextStyleNo)) {
    SetCurTextStyleNo(LastAutoTextStyleNo);
  }
}

// Removes the selection before moving, so a caller that still needs the selection must read it
// first. A document without items or draw items is left without a change to the caret, and so is a
// place that maps to no draw item. The caret takes the styles of the item it lands in.
void TRFEditRFData::SetCaretAt(int itemNo, int offs, bool makeVisible) {
  Deselect(false);
  if (DrawItems()->Count() == 0 || ItemCount() == 0) return;
  ClampItemNo(itemNo);
  int drawIndex = -1, drawOffs = 0;
  ItemToDrawItem(itemNo, offs, drawIndex, drawOffs);
  if (drawIndex < 0) return;
  CaretDrawItemNo = drawIndex;
  BuildCharEnds(drawOffs - 2);
  ChangeCaret(false, makeVisible, false, false);
}

void TRFEditRFData::SetCurTextStyleNo(Integer no) {
  // After a cell's editor has been released the same number is reported once more, because the
  // editor may still show the styles of that cell.
  if (no == CurTextStyleNo && !State[dsInplaceCellReleased]) return;
  State[dsInplaceCellReleased] = false;
  CurTextStyleNo = no;
  if (editor_) editor_->CurTextStyleChanged();
}

// Encodes text for the current style. If that style cannot hold it, TextForStyle answers with
// another one, which becomes current here. Callers therefore run this before they read
// CurTextStyleNo for the item the text goes into.
AnsiString TRFEditRFData::CurStyleText(std::u16string_view text) {
  const Integer styleNo = GetActualCurTextStyleNo();
  const TRFStyledText styled = TextForStyle(styleNo, text, GetRFStyle()->DefUnicodeStyle);
  if (styled.StyleNo != styleNo) SetCurTextStyleNo(styled.StyleNo);
  return styled.ItemText;
}

void TRFEditRFData::SetCurParaStyleNo(Integer no) {
  if (no == CurParaStyleNo && !State[dsInplaceCellReleased]) return;
  CurParaStyleNo = no;
  if (editor_) editor_->CurParaStyleChanged();
}

void TRFEditRFData::Change(bool clearRedo) {
  editor_->Modified = true;
  // A tag set for typed text survives the notifications sent while characters are being inserted;
  // other changes let go of it.
  if (!State[dsInsertingText]) ReleaseCurTag();
  editor_->DoChange(clearRedo);
  if (clearRedo) UndoList->KeepStep();  // not when OnChange raises: a drop is then taken back
}

void TRFEditRFData::TakeCurTagFromCaret() {
  // The old tag is released even if no new one follows. One is taken only from an item already in
  // the current text style, and as a duplicate, so that releasing it later does not touch the
  // item's own tag.
  ReleaseCurTag();
  const int itemNo = GetCurItemNo();
  if (itemNo >= 0 && GetItem(itemNo)->StyleNo == CurTextStyleNo)
    CurTag = RFDuplicateItemTag(GetItem(itemNo)->Tag, TagsArePChars());
}

// Caret movement.

void TRFEditRFData::MoveCaretTo(int drawItemNo, int offs, bool forward) {
  // Sets the caret fields but does not show the caret; callers go on with ChangeCaret, after
  // adjusting CaretPosIndex where they need the line's edge. A list marker is stepped over in the
  // direction of travel, forwards from the document's first draw item since nothing lies before
  // it.
  const TRFDrawLines& lines = *DrawItems();
  if (GetItem(lines.GetItems(drawItemNo)->ItemNo)->StyleNo == rfsListMarker) {
    if ((drawItemNo == 0 || forward) && drawItemNo + 1 < lines.Count()) {
      ++drawItemNo;
      offs = GetOffsBeforeDrawItem(drawItemNo);
    } else if (drawItemNo > 0) {
      --drawItemNo;
      offs = GetOffsAfterDrawItem(drawItemNo);
    }
  }
  CaretDrawItemNo = drawItemNo;
  BuildCharEnds(offs - 2);
}

// Unlike SetCaretAt it leaves the selection alone, which moves with Shift need: the selection is
// extended to the new caret afterwards. It also scrolls the caret into view.
void TRFEditRFData::PlaceCaret(int itemNo, int offs) {
  int drawIndex = -1, drawOffs = 0;
  ItemToDrawItem(itemNo, offs, drawIndex, drawOffs);
  if (drawIndex < 0) return;
  CaretDrawItemNo = drawIndex;
  BuildCharEnds(drawOffs - 2);
  ChangeCaret(false, true, false, false);
}

// True if a word boundary lies just before character p. With comma and space as delimiters, "ab,
// cd" stops at 3, where a word ends at a mark, and at 5, where a word begins. afterSpace adds the
// first non-space after spaces even if it is a delimiter itself, as the dash in "a - b".
bool TRFEditRFData::WordStop(const TCustomRFItemInfo* item, int p, bool afterSpace) {
  const bool delimBefore = IsDelimiter(item, p - 1), delim = IsDelimiter(item, p);
  const bool space = RFItemCharIsSpace(item->ItemText, p, ItemOptions(item));
  if (afterSpace && RFItemCharIsSpace(item->ItemText, p - 1, ItemOptions(item)) && !space) return true;
  return (delimBefore && !delim) || (!delimBefore && !space && delim);
}

// True means that a partly selected item has dealt with the key, so the caret must stay. Without
// Shift the key goes on to the ordinary caret movement.
bool TRFEditRFData::PassKeyToPartialSelection(bool shift, Word key) {
  TCustomRFItemInfo* holder = shift ? GetPartialSelectedItem() : nullptr;
  if (holder) holder->PartialSelectionKey(key);
  return holder != nullptr;
}

// Offers the caret to the item. Callers pass direction 0 when moving right, 1 left, 2 down and 3
// up. For vertical moves x is measured from the item's left edge; sideways moves pass 0. True
// means that the item took it, and the caller must not move the caret here.
bool TRFEditRFData::ItemTakesCaret(int drawIndex, int direction, Integer x) {
  return GetItem(DrawItems()->GetItems(drawIndex)->ItemNo)->EnterItem(direction, x);
}

// Returns true if the caret has nowhere to go, at the document's start or without a valid caret,
// and false once the key has been dealt with. The other three arrow methods answer in the same
// way.
bool TRFEditRFData::CaretLeft(bool shift, bool ctrl) {
  if (!CaretValid()) return true;
  if (PassKeyToPartialSelection(shift, VK_LEFT)) return false;
  if (shift && ParagraphSelectionSpansParaStart()) {
    CaretToPrevParaStart();
    return false;
  }
  const int i = GetCurItemNo(), k = GetOffsetInCurItem();
  if (ctrl && GetItem(i)->StyleNo >= 0 && k > 1) {
    // Starts one character back, so a caret already at a word's start goes to the previous word.
    // If no stop is found the walk ends at the item's start, offset 1.
    int p = k - 1;
    while (p > 1 && !WordStop(GetItem(i), p, false)) --p;
    PlaceCaret(i, p);
    return false;
  }
  if (IsCaretAtLineStart()) {
    const int first = CharEnds->Get(0)->DrawIndex;
    // The document also begins at draw item 1 when draw item 0 is a list marker, because the
    // marker has no caret position.
    if (first == 0 || (first == 1 && GetItem(DrawItems()->GetItems(0)->ItemNo)->StyleNo == rfsListMarker))
      return true;
    MoveCaretTo(first - 1, GetOffsAfterDrawItem(first - 1), false);
  } else {
    if (!shift && !ctrl && ItemTakesCaret(CharEnds->Get(CaretPosIndex)->DrawIndex, 1, 0)) return false;
    --CaretPosIndex;
  }
  ChangeCaret(false, true, false, false);
  return false;
}

bool TRFEditRFData::CaretRight(bool shift, bool ctrl) {
  if (!CaretValid()) return true;
  if (PassKeyToPartialSelection(shift, VK_RIGHT)) return false;
  if (shift && ParagraphSelectionSpansParaStart()) {
    CaretToNextParaEnd();
    return false;
  }
  if (ctrl) {
    // One plain step comes first, which leaves the present word boundary and crosses to the next
    // item or line when needed. The walk to the next stop goes on from there.
    if (CaretRight(shift, false)) return true;
    const int i = GetCurItemNo();
    int p = GetOffsetInCurItem();
    // Landing at the start of an item, or on a non-text item, is already a stop.
    if (GetItem(i)->StyleNo < 0 || p <= 1) return false;
    const int end = ItemEndOffset(i);
    while (p < end && !WordStop(GetItem(i), p, true)) ++p;
    PlaceCaret(i, p);
    return false;
  }
  if (IsCaretAtLineEnd()) {
    const int last = CharEnds->Get(CaretPosIndex)->DrawIndex;
    if (last + 1 >= DrawItems()->Count()) return true;
    MoveCaretTo(last + 1, GetOffsBeforeDrawItem(last + 1), true);
  } else {
    // Not being at the line's end guarantees that CharEnds has a position after the current one;
    // its draw item is the one about to be crossed.
    if (!shift && ItemTakesCaret(CharEnds->Get(CaretPosIndex + 1)->DrawIndex, 0, 0)) return false;
    ++CaretPosIndex;
  }
  ChangeCaret(false, true, false, false);
  return false;
}

bool TRFEditRFData::CaretUp(bool shift, bool ctrl) {
  if (!CaretValid()) return true;
  if (PassKeyToPartialSelection(shift, VK_UP)) return false;
  int b = CharEnds->Get(0)->DrawIndex - 1;
  // CharEnds leaves out the marker of this very line, so the draw item before its first position
  // can be that marker. The line above ends one further back.
  if (b >= 0 && GetItem(DrawItems()->GetItems(b)->ItemNo)->StyleNo == rfsListMarker) --b;
  if (b < 0) {  // the first line
    // On the first line the key still does something: Shift goes to the line's start, Ctrl to the
    // paragraph's, and a plain key scrolls to the top. The result true tells the caller that there
    // is no line above.
    if (shift && !IsCaretAtLineStart()) CaretPosIndex = 0;
    else if (ctrl) CaretToParaStart();
    else ScrollTo(0, true);
    return true;
  }
  if (shift && ParagraphSelectionSpansParaStart()) {
    CaretToPrevParaStart();
    return false;
  }
  if (ctrl) {
    CaretToParaStart();
    return false;
  }
  int offs = 0, drawIndex = -1;
  const Integer x = CharEnds->Get(CaretPosIndex)->X;
  // Looks for the place in the line above that lies under the caret's own column, and one pixel
  // below the top so that the point falls inside that line.
  FindDrawItemAtPos(x, DrawItems()->GetItems(b)->Top + 1, false, offs, drawIndex);
  if (!shift && XInDrawItem(drawIndex, x) &&
      ItemTakesCaret(drawIndex, 3, x - DrawItems()->GetItems(drawIndex)->Left))
    return false;
  MoveCaretTo(drawIndex, offs, false);
  ChangeCaret(false, true, false, false);
  return false;
}

bool TRFEditRFData::CaretDown(bool shift, bool ctrl) {
  if (!CaretValid()) return true;
  if (PassKeyToPartialSelection(shift, VK_DOWN)) return false;
  // The last position of the line belongs to its last piece, so the next draw item begins the line
  // below.
  const int next = CharEnds->Get(CharEnds->Count() - 1)->DrawIndex + 1;
  if (next >= DrawItems()->Count()) {  // the last line
    if (shift && !IsCaretAtLineEnd()) CaretPosIndex = CharEnds->Count() - 1;
    else if (ctrl) CaretToNextParaStart();
    else ScrollTo(DocumentHeight(), true);
    return true;
  }
  if (shift && ParagraphSelectionSpansParaStart()) {
    CaretToNextParaEnd();
    return false;
  }
  if (ctrl) {
    CaretToNextParaStart();
    return false;
  }
  const TRFDrawLineInfo* line = DrawItems()->GetItems(next);
  int offs = 0, drawIndex = -1;
  const Integer x = CharEnds->Get(CaretPosIndex)->X;
  // LineBoxTop gives the top of the whole line rather than of its first item, so the point also
  // falls in the right line when that item sits lower than its neighbours.
  FindDrawItemAtPos(x, line->LineBoxTop() + 1, false, offs, drawIndex);
  if (!shift && XInDrawItem(drawIndex, x) &&
      ItemTakesCaret(drawIndex, 2, x - DrawItems()->GetItems(drawIndex)->Left))
    return false;
  MoveCaretTo(drawIndex, offs, true);
  ChangeCaret(false, true, false, false);
  return false;
}

// The right edge is outside: an item with Left 10 and Width 20 takes x from 10 to 29. Index -1,
// for nothing found, gives false.
bool TRFEditRFData::XInDrawItem(int drawIndex, Integer x) const {
  if (drawIndex < 0) return false;
  const TRFDrawLineInfo* d = DrawItems()->GetItems(drawIndex);
  return x >= d->Left && x < d->Left + d->Width;
}

// The offset test leaves out the second and later pieces of an item that wraps over several lines,
// since those begin inside it.
bool TRFEditRFData::DrawItemStartsPara(int drawItemNo) const {
  const TRFDrawLineInfo* d = DrawItems()->GetItems(drawItemNo);
  return d->Offs <= ItemStartOffset(d->ItemNo) && IsParaStart(d->ItemNo);
}

void TRFEditRFData::CaretToParaStart() {
  int n = CharEnds->Get(CaretPosIndex)->DrawIndex;
  // At a line's start the search begins with the piece before, so that pressing the key again
  // moves on to the previous paragraph instead of staying. The second step passes the marker of
  // the caret's own line.
  if (IsCaretAtLineStart()) {
    --n;
    if (n > 0 && GetItem(DrawItems()->GetItems(n)->ItemNo)->StyleNo == rfsListMarker) --n;
  }
  while (n > 0 && !DrawItemStartsPara(n)) --n;
  // Stepping back from draw item 0 gives -1, which is brought back to the document's start.
  n = std::max(n, 0);
  MoveCaretTo(n, GetOffsBeforeDrawItem(n), true);
  CaretPosIndex = 0;
  ChangeCaret(false, true, false, false);
}

void TRFEditRFData::CaretToNextParaStart() {
  const int count = DrawItems()->Count();
  int n = CharEnds->Get(CaretPosIndex)->DrawIndex + 1;
  while (n < count && !DrawItemStartsPara(n)) ++n;
  // Without a following paragraph the caret goes to the end of the document.
  if (n >= count) {
    MoveCaretTo(count - 1, GetOffsAfterDrawItem(count - 1), false);
    CaretPosIndex = CharEnds->Count() - 1;
  } else {
    MoveCaretTo(n, GetOffsBeforeDrawItem(n), true);
  }
  ChangeCaret(false, true, false, false);
}

// In paragraph selection mode arrows with Shift move by whole paragraphs once the selection
// reaches over a paragraph's start; this test decides it. The first draw item does not count,
// since a selection inside one paragraph may begin there. Without bounds, start is -1, d begins at
// 0 and the loop does not run.
bool TRFEditRFData::ParagraphSelectionSpansParaStart() {
  if (GetRFStyle()->SelectionMode != rfsmParagraph || !SelectionExists(false)) return false;
  int start = -1, startOffs = 0, end = -1, endOffs = 0;
  GetDrawItemSelectionBounds(start, startOffs, end, endOffs);
  for (int d = start + 1; d >= 1 && d <= end; ++d)
    if (DrawItemStartsPara(d)) return true;
  return false;
}

void TRFEditRFData::CaretToPrevParaStart() {
  auto paraStart = [&](int d) {
    while (d > 0 && !DrawItemStartsPara(d)) --d;
    return d;
  };
  // The first call finds the start of the caret's own paragraph, the second that of the one before
  // it. In the first paragraph n is 0 already and the caret goes to the document's start.
  int n = paraStart(CharEnds->Get(CaretPosIndex)->DrawIndex);
  if (n > 0) n = paraStart(n - 1);
  MoveCaretTo(n, GetOffsBeforeDrawItem(n), true);
  ChangeCaret(false, true, false, false);
}

void TRFEditRFData::CaretToNextParaEnd() {
  const int last = DrawItems()->Count() - 1;
  auto paraEnd = [&](int d) {
    while (d < last && !DrawItemStartsPara(d + 1)) ++d;
    return d;
  };
  // The mirror of CaretToPrevParaStart: first the end of this paragraph, then the end of the next
  // one if there is one.
  int n = paraEnd(CharEnds->Get(CaretPosIndex)->DrawIndex);
  if (n < last) n = paraEnd(n + 1);
  MoveCaretTo(n, GetOffsAfterDrawItem(n), false);
  CaretPosIndex = CharEnds->Count() - 1;
  ChangeCaret(false, true, false, false);
}

// Fixes the anchor of a selection before the caret moves; ExtendSelectionToCaret sets the other
// end afterwards. An existing selection keeps its anchor, so repeated moves with Shift extend the
// same one. Both ends are stored as draw item and offset, which a new layout makes invalid.
void TRFEditRFData::StartSelectionAtCaret() {
  if (!CaretValid() || (FSelStartNo >= 0 && FSelEndNo >= 0)) return;
  FSelStartNo = FSelEndNo = CharEnds->Get(CaretPosIndex)->DrawIndex;
  FSelStartOffs = FSelEndOffs = CharEnds->Get(CaretPosIndex)->Offset;
}

void TRFEditRFData::ExtendSelectionToCaret() {
  if (!CaretValid()) return;
  // The end follows the caret and the start stays, so the end may lie before the start. Code that
  // needs document order calls GetOrderedSelectionBounds.
  FSelEndNo = CharEnds->Get(CaretPosIndex)->DrawIndex;
  FSelEndOffs = CharEnds->Get(CaretPosIndex)->Offset;
  if (GetRFStyle()->SelectionMode == rfsmParagraph) ExpandSelectionToParagraphs(false);
  Invalidate();
  DoSelect();
}

void TRFEditRFData::CaretHome(bool wholeDocument) {
  if (!CaretValid()) return;
  if (wholeDocument) MoveCaretTo(0, GetOffsBeforeDrawItem(0), true);
  CaretPosIndex = 0;
  ChangeCaret(false, true, false, false);
}

void TRFEditRFData::CaretEnd(bool wholeDocument) {
  if (!CaretValid()) return;
  if (wholeDocument) {
    const int last = DrawItems()->Count() - 1;
    MoveCaretTo(last, GetOffsAfterDrawItem(last), false);
  }
  CaretPosIndex = CharEnds->Count() - 1;
  ChangeCaret(false, true, false, false);
}

// At least 1, so that the page loops also end when the window has no height.
Integer TRFEditRFData::PageStep() const { return std::max<Integer>(editor_->ClientHeight() / 2, 1); }

// Looks for an earlier draw item in the caret's column, starting three quarters of a page above
// the visible top and going up by half pages. With the view at 1000 and a height of 400 it tries
// 700, 500, 300 and 100. Tall items may answer with the caret's own draw item, hence the repeated
// steps; if none is found the caret goes to the document's start.
void TRFEditRFData::CaretPageUp() {
  if (!CaretValid()) return;
  const Integer x = CharEnds->Get(CaretPosIndex)->X;
  for (Integer y = GetVOffs() - editor_->ClientHeight() * 3 / 4; y > 0; y -= PageStep()) {
    int offs = 0, drawIndex = -1;
    FindDrawItemAtPos(x, y, false, offs, drawIndex);
    if (drawIndex >= 0 && drawIndex < CaretDrawItemNo) {
      MoveCaretTo(drawIndex, offs, false);
      ChangeCaret(false, true, false, false);
      return;
    }
  }
  CaretHome(true);
}

void TRFEditRFData::CaretPageDown() {
  if (!CaretValid()) return;
  const Integer x = CharEnds->Get(CaretPosIndex)->X;
  for (Integer y = GetVOffs() + editor_->ClientHeight() * 3 / 4; y < DocumentHeight(); y += PageStep()) {
    int offs = 0, drawIndex = -1;
    FindDrawItemAtPos(x, y, false, offs, drawIndex);
    if (drawIndex >= 0 && drawIndex > CaretDrawItemNo) {
      MoveCaretTo(drawIndex, offs, true);
      // The caret is not scrolled into view here because the next call puts its line at the top of
      // the window, which would make the first scroll useless.
      ChangeCaret(false, false, false, false);
      ScrollTo(DrawItems()->GetItems(CaretDrawItemNo)->Top, true);
      return;
    }
  }
  CaretEnd(true);
}

// While false, Enter in an empty list item takes its bullet away; set to true, it adds another
// list item instead.
bool EnterKeepsEmptyListItem = false;

bool TRFEditRFData::FollowsMarker(int itemNo) const {
  return itemNo > 0 && GetItem(itemNo - 1)->StyleNo == rfsListMarker;
}

// Gives the paragraph starting at item to the same list marker as the paragraph of item from, and
// returns false if that one has none. On success the items from to onwards move up by one, so
// callers raise their own index.
bool TRFEditRFData::CopyListMarker(int from, int to, bool& fullReformat) {
  const TCustomRFItemInfo* marker = GetItem(GetFirstParaItem(from));
  if (marker->StyleNo != rfsListMarker) return false;
  TCustomRFItemInfo* copy = RFDuplicateItem(*marker, this, false);
  // The copy may be deleted even if the original may not, and Reset and the page break stay with
  // the original alone.
  static_cast<TRFNonTextItemInfo*>(copy)->DeleteProtect = false;
  if (auto* m = dynamic_cast<TRFMarkerItemInfo*>(copy)) m->Reset = false;
  copy->SetNewPageBefore(false);
  AnsiString none;
  Do_InsertItem(to, none, copy, false, fullReformat);
  return true;
}

bool TRFEditRFData::BreakSticks(int i, bool atStart, bool atEnd, bool lineStart, bool lineEnd) {
  // A break inside an item separates no neighbours, so sticking does not matter there.
  if (!atStart && !atEnd) return false;
  // At a line's edge the break goes on the side of its end, unless the caret is only at its start.
  const bool before = (lineStart || lineEnd) ? lineStart && !lineEnd : atStart;
  return IsSticking(before ? i - 1 : i, true);
}

// Breaks at the caret: lineBreak starts a new line in the same paragraph, otherwise a new
// paragraph begins. The refusals come before the undo group is opened, so they leave no trace in
// the undo list. repeat is set by the method's own second call, after an empty list item has lost
// its bullet.
bool TRFEditRFData::EnterKey(bool lineBreak, bool repeat) {
  if (!CaretValid()) return false;
  const int i = GetCurItemNo(), k = GetOffsetInCurItem();
  TCustomRFItemInfo* item = GetItem(i);
  const bool readOnly = IsParaProtected(i);
  if (ParaHasOption(item->ParaNo, rfpaoDoNotWantReturns) || (lineBreak && readOnly)) {
    Beep();
    return false;
  }
  const bool atStart = k <= ItemStartOffset(i), atEnd = k >= ItemEndOffset(i);
  const bool lineStart = atStart && (IsFromNewLine(i) || FollowsMarker(i));
  const bool lineEnd = atEnd && (i + 1 == ItemCount() || IsFromNewLine(i + 1));
  const bool paraStart = atStart && (IsParaStart(i) || (FollowsMarker(i) && IsParaStart(i - 1)));
  const bool paraEnd = atEnd && (i + 1 == ItemCount() || IsParaStart(i + 1));
  // The item that begins the new line.
  int breakItem = atStart ? i : i + 1;
  // A protected paragraph may be broken at its two edges, where its own content stays whole, but
  // not in between.
  if ((readOnly && !paraStart && !paraEnd) ||
      ItemHasProtection(breakItem < ItemCount() ? breakItem : i, rfprParaStartProtect) ||
      (!atStart && !atEnd && ItemHasProtection(i, rfprModifyProtect)) || BreakSticks(i, atStart, atEnd, lineStart, lineEnd)) {
    Beep();
    return false;
  }
  // Both draw items are read before the items change, because the layout step works from the old
  // draw items and the number of items added.
  const int firstDraw = FindDrawItemOfItem(std::max(i - 2, 0)), lastDraw = LastParaDrawItem(i);
  BeginUndoSequence(rfutInsertText, true);
  if ((lineStart || lineEnd) && !lineBreak && !repeat && !EnterKeepsEmptyListItem && item->StyleNo >= 0 &&
      item->ItemText.empty() && FollowsMarker(i)) {
    // An empty list item: the bullet goes as with Backspace, then the paragraph breaks.
    SetUndoGroupMode(true);
    BackspaceKey();
    const bool done = EnterKey(false, true);
    SetUndoGroupMode(false);
    return done;
  }
  bool full = false;
  const int before = ItemCount();
  // Three ways to break: at a line's edge an empty item makes the new line, between two items of a
  // line the second one is made to start a line, and inside a text item the text is split in two.
  if (lineStart || lineEnd) {
    breakItem = BreakAtLineBoundary(i, lineStart && !lineEnd, lineBreak, readOnly, full);
  } else if (atStart || atEnd) {
    if (lineBreak) {
      Do_NewLine(breakItem, false, full, -1);
      Do_BR(breakItem, true, full);
    } else if (CopyListMarker(breakItem - 1, breakItem, full)) {
      ++breakItem;
      AfterItemTextChange(breakItem, 0, false);
    } else {
      Do_NewLine(breakItem, false, full, -1);
    }
  } else {
    TCustomRFItemInfo* tail = CopyTextItem(item);
    tail->SetContinuesPara(false);
    tail->SetLineBreakBefore(lineBreak);
    tail->SetNewPageBefore(false);
    // Taken before the head is shortened. With "abcdef" and k = 4, the tail gets 6 - 4 + 1 = 3
    // characters, "def", and the item keeps "abc".
    tail->ItemText = RFCopyItemText(item->ItemText, k, ItemLength(i) - k + 1, ItemOptions(item));
    AnsiString tailText = tail->ItemText;
    const AnsiString oldText = item->ItemText;
    Do_DeleteSubstring(i, k, -1);
    DoItemTextEdit(oldText, i);
    if (!lineBreak && CopyListMarker(i, i + 1, full)) {
      // Behind a copied marker the tail continues the line that the marker has started.
      tail->SetContinuesPara(true);
      ++breakItem;
    }
    Do_InsertItem(breakItem, tailText, tail, false, full);
    DoItemTextEdit(oldText, breakItem);
    AfterItemTextChange(i, k, true);
  }
  ReformatAround(full, firstDraw, ItemCount() - before, lastDraw);
  // Runs while UndoState is still 1, since renumbering may add a record to this group.
  UpdateListsAfterEdit(i, breakItem);
  UndoState = 0;
  UndoList->PopIfEmpty();
  SetCaretAt(breakItem, ItemStartOffset(breakItem), true);
  Changed();
  return true;
}

// Opens an empty line beside item i and returns the number of the item that begins the lower line,
// where EnterKey puts the caret. With before set the empty item goes above and item i moves down;
// otherwise the empty item follows i and is itself the result. It may change the current text and
// paragraph styles.
int TRFEditRFData::BreakAtLineBoundary(int i, bool before, bool lineBreak, bool readOnly, bool& full) {
  TCustomRFItemInfo* item = GetItem(i);
  const Integer paraNo = item->ParaNo;
  TFontInfos* textStyles = GetRFStyle()->TextStyles();
  // Breaking at the end of a line in the current style moves on to the follow-up style, for
  // instance from a heading to body text. -1 means that there is none.
  if (!before && item->StyleNo == CurTextStyleNo) {
    const Integer next = textStyles->GetItem(GetActualCurTextStyleNo())->NextStyleNo;
    if (next != -1) SetCurTextStyleNo(next);
  }
  if (!lineBreak && !(i + 1 < ItemCount() && GetItem(i + 1)->GetLineBreakBefore())) {
    const Integer next = GetRFStyle()->ParaStyles()->GetItem(paraNo)->NextParaNo;
    // The new paragraph must not inherit a protected style: it takes the follow-up style, or style
    // 0 when there is none, since max(-1, 0) is 0.
    if (readOnly || (!before && next != -1)) SetCurParaStyleNo(std::max<Integer>(next, 0));
  }
  // An empty item in a style that forbids changes could not be typed into, so it gets style 0.
  const bool modifyProtected = textStyles->GetItem(GetActualCurTextStyleNo())->Protection.Contains(rfprModifyProtect);
  TCustomRFItemInfo* empty = CreateTextItem({}, lineBreak ? paraNo : CurParaStyleNo, false, false,
                                            modifyProtected ? 0 : CurTextStyleNo);
  if (empty->StyleNo == item->StyleNo) {
    empty->Tag = RFDuplicateItemTag(item->Tag, TagsArePChars());
    empty->Hint = item->Hint;
  }
  AnsiString none;
  if (!before) {
    int at = i + 1;
    if (lineBreak) {
      empty->SetLineBreakBefore(true);
    } else if (CurParaStyleNo == paraNo && CopyListMarker(i, at, full)) {
      empty->SetContinuesPara(true);
      ++at;
    }
    Do_InsertItem(at, none, empty, false, full);
    AfterItemTextChange(at, 0, false);
    return at;
  }
  int at = i;
  // The empty item goes between the marker and item i, so the old marker stays with the upper
  // line. For a paragraph break with marker 4 and text 5, the result is marker 4, empty 5, copied
  // marker 6 and text 7, and 7 is returned.
  if (FollowsMarker(i)) {
    empty->SetContinuesPara(true);
    Do_InsertItem(at, none, empty, false, full);
    if (lineBreak) {
      Do_NewLine(i + 1, false, full, -1);
      Do_BR(i + 1, true, full);
    } else {
      CopyListMarker(i + 1, i + 1, full);
      // With sameAsPrev set, this joins the text to the copied marker before it.
      Do_NewLine(i + 2, true, full, -1);
      return i + 2;
    }
    return i + 1;
  }
  // The empty item takes over how the line began, including its page break, which is then removed
  // from the item pushed down.
  TakeLineStart(empty, i);
  if (!lineBreak) empty->SetLineBreakBefore(false);
  if (lineBreak) empty->ParaNo = paraNo;
  Do_InsertItem(at, none, empty, false, full);
  Do_PageBreak(i + 1, false);
  if (lineBreak) Do_BR(i + 1, true, full);
  // A checkpoint marks the place where the line used to start, so it goes to the empty item that
  // now stands there.
  if (!ItemHasProtection(i + 1, rfprModifyProtect) && GetItem(i + 1)->Checkpoint) Do_MoveCP(i + 1, i);
  AfterItemTextChange(i, 0, false);
  return i + 1;
}

// Applying text styles.

Integer TRFEditRFData::ConvertStyle(Integer styleNo, Integer paraNo, Integer userData, bool appliedToText,
                                    bool wholeParas) {
  // Asks the application's StyleConversion handler which style replaces styleNo. Without a
  // handler, or when it leaves the result alone, the style stays the same.
  Integer result = styleNo;
  if (editor_ && editor_->StyleConversion) editor_->StyleConversion(styleNo, paraNo, userData, appliedToText, result, wholeParas);
  return result;
}

// Text goes through wide characters only if the two styles store it differently: one Unicode and
// the other not, or two different code pages. If the new style cannot hold the text the result
// names another style, so callers must use the returned number.
TRFStyledText TRFEditRFData::ConvertTextForStyle(const AnsiString& text, Integer oldStyleNo, Integer newStyleNo,
                                                 Integer paraNo) {
  const Integer old = GetActualStyleForPara(oldStyleNo, paraNo), actual = GetActualStyleForPara(newStyleNo, paraNo);
  const bool wasUnicode = IsUnicodeStyle(old);
  if (wasUnicode == IsUnicodeStyle(actual) && (wasUnicode || GetStyleCodePage(old) == GetStyleCodePage(actual)))
    return {newStyleNo, text, wasUnicode};
  TRFStyledText styled = TextForStyle(actual, ItemTextToWide(text, wasUnicode, old));
  // When the resolved style was kept, the number the caller asked for is returned, so that a style
  // number depending on the paragraph is not replaced by its resolved value.
  if (styled.StyleNo == actual) styled.StyleNo = newStyleNo;
  return styled;
}

bool TRFEditRFData::IsUnicodeStyle(Integer styleNo) {
  return GetRFStyle()->TextStyles()->GetItem(styleNo)->Unicode;
}

bool TRFEditRFData::ClearsTagOnStyle() const {
  return editor_ && editor_->EditorOptions.Contains(rfoClearTagOnStyleApp);
}

// Converts a whole item in place. A non-text item passes the conversion on to its own documents
// and may have an associated text style converted; a text item gets its text re-encoded as well as
// its style changed, because Do_StyleNo leaves the text as it is.
void TRFEditRFData::ConvertItemStyle(int itemNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->StyleNo < 0) {
    item->ApplyStyleConversionToSubDocs(conversion_.UserData, false, conversion_.Mode);
    // A tab or an unprotected label: its resolved text style, undoably (a label measures itself again).
    const Integer own = item->GetAssociatedTextStyleNo();
    if (own >= 0 && item->QueryBool(12))
      Do_AssociatedTextStyleNo(itemNo, ConvertStyle(GetActualStyleForPara(own, item->ParaNo), item->ParaNo,
                                                    conversion_.UserData, true, conversion_.WholeParas));
    return;
  }
  const Integer n = ConvertedItemStyle(itemNo);
  if (n == item->StyleNo) return;
  if (ClearsTagOnStyle()) Do_Tag(itemNo, {}, false);
  const TRFStyledText styled = ConvertTextForStyle(item->ItemText, item->StyleNo, n, item->ParaNo);
  Do_ChangeText(itemNo, styled.ItemText);
  Do_StyleNo(itemNo, styled.StyleNo);
}

Integer TRFEditRFData::ConvertedItemStyle(int itemNo) {
  const TCustomRFItemInfo* item = GetItem(itemNo);
  return ConvertStyle(GetActualStyle(item), item->ParaNo, conversion_.UserData, true, conversion_.WholeParas);
}

// Splits a text item at start: the characters from there on become item itemNo + 1 in styleNo, and
// the head keeps its style. "abcdef" with start 3 becomes "ab" and "cdef". The tail's text is
// copied before the head is cut.
void TRFEditRFData::ConvertItemTail(int itemNo, int start, Integer styleNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  TCustomRFItemInfo* tail = CopyTextItem(item);
  tail->SetContinuesPara(true);
  AnsiString text = RFCopyItemText(item->ItemText, start, ItemLength(itemNo) - start + 1, ItemOptions(item));
  if (styleNo != item->StyleNo) {
    const TRFStyledText styled = ConvertTextForStyle(text, item->StyleNo, styleNo, item->ParaNo);
    text = styled.ItemText;
    tail->StyleNo = styled.StyleNo;
    // The flag tells how the stored bytes are read, so it has to follow the converted text and not
    // the item it was copied from.
    tail->ItemFlags &= ~rfioUnicode;
    if (styled.Unicode) tail->ItemFlags |= rfioUnicode;
    if (ClearsTagOnStyle()) tail->Tag = {};
  }
  tail->ItemText = text;
  bool full = false;
  Do_DeleteSubstring(itemNo, start, -1);
  Do_InsertItem(itemNo + 1, text, tail, false, full);
}

int TRFEditRFData::JoinTextItems(int first, int last) {
  int joined = 0;
  // Goes from back to front, so a join does not shift the pairs still to be looked at. Both limits
  // are cut to the document, which lets callers pass one item too many on either side.
  for (int j = std::min(last, ItemCount() - 1) - 1; j >= std::max(first, 0); --j) {
    TCustomRFItemInfo *a = GetItem(j), *b = GetItem(j + 1);
    if (a->StyleNo >= 0 && b->StyleNo >= 0 && CanMergeTextItems(j, a, false, b)) {
      Do_Concate(j);
      ++joined;
    }
  }
  return joined;
}

void TRFEditRFData::GetOrderedSelectionBounds(int& first, int& firstOffs, int& last, int& lastOffs) const {
  GetItemSelectionBounds(first, firstOffs, last, lastOffs);
  // The selection runs from anchor to caret, so one made backwards arrives with its ends
  // exchanged.
  if (first > last || (first == last && firstOffs > lastOffs)) {
    std::swap(first, last);
    std::swap(firstOffs, lastOffs);
  }
}

// Converts text styles through ConvertStyle: of the selection, of whole paragraphs, or, with
// neither, of the text typed next. The arguments are kept in conversion_, where the per-item
// methods read them. Partly selected cells are left to the item holding them.
void TRFEditRFData::ApplyTextStyle(Integer userData, int mode, bool wholeParas) {
  conversion_ = {userData, mode, wholeParas};
  if (TCustomRFItemInfo* holder = GetPartialSelectedItem()) return holder->ApplyStyleConversionToSubDocs(userData, true, mode);
  if (!GetRFStyle()->TextStyles()->GetItem(GetActualCurTextStyleNo())->Protection.Contains(rfprDoNotAutoSwitch))
    LastAutoTextStyleNo = CurTextStyleNo;
  const Integer current = ConvertStyle(CurTextStyleNo, CurParaStyleNo, userData, false, wholeParas);
  if (!wholeParas && !SelectionExists(false)) {
    const int i = GetCurItemNo();
    // An empty text item is converted as well, since the caret stands in it and the next caret
    // update would otherwise bring its old style back.
    if (i >= 0 && GetItem(i)->StyleNo >= 0 && GetItem(i)->ItemText.empty()) {
      BeginUndoSequence(rfutStyleNo, true);
      ConvertItemStyle(i);
      UndoState = 0;
      ReformatFromItem(false, true, true, i, false);
      Changed();
    }
    SetCurTextStyleNo(current);
    return;
  }
  int first = 0, firstOffs = 0, last = 0, lastOffs = 0;
  if (SelectionExists(false)) {
    GetOrderedSelectionBounds(first, firstOffs, last, lastOffs);
  } else {
    first = last = GetCurItemNo();
    firstOffs = lastOffs = GetOffsetInCurItem();
  }
  if (wholeParas) {
    first = GetFirstParaItem(first);
    firstOffs = ItemStartOffset(first);
    last = GetLastParaItem(last);
    lastOffs = ItemEndOffset(last);
  }
  // Kept for the case that a conversion raises: the caret then returns to this item and offset of
  // the unchanged document.
  const int caretItem = GetCurItemNo(), caretOffs = GetOffsetInCurItem();
  const TLinearSelection selection = LinearSelection();
  const bool recorded = BeginUndoSequence(rfutStyleNo, true) && GetUndoDest();
  // Counts the records that an open group already holds, so that a rollback takes back just those
  // of this call.
  const int firstRecord = recorded ? UndoList->LastGroup()->Count() : 0;  // in group mode the group is open
  try {
    ConvertRangeStyles(first, firstOffs, last, lastOffs);
  } catch (...) {  // a conversion that raised: the document as it was
    UndoState = 0;
    if (recorded) TakeBackRecordsFrom(firstRecord, caretItem, caretOffs);
    throw;
  }
  UndoState = 0;
  Format(false, true, 0, 0, false, nullptr);
  Invalidate();
  // Splitting and joining changes item numbers, so the selection comes back from linear positions.
  // If that fails the caret is put at the start of the converted range, with item and offset cut
  // to what exists now.
  if (!RestoreLinearSelection(selection)) {
    first = std::min(first, ItemCount() - 1);
    SetCaretAt(first, std::min(firstOffs, ItemEndOffset(first)), true);
  }
  // Set last, because placing the caret takes the style of the item there.
  SetCurTextStyleNo(current);
  Changed();
}

// The selection's anchor and caret as linear positions, which splitting and joining items keeps; none without one.
TRFEditRFData::TLinearSelection TRFEditRFData::LinearSelection() {
  if (!SelectionExists(false)) return {};
  int anchorItem = 0, anchorOffs = 0, caretItem = 0, caretOffs = 0;
  GetItemSelectionBounds(anchorItem, anchorOffs, caretItem, caretOffs);
  TLinearSelection selection{true, 0, 0};
  RFGetLinearPosition(this, this, selection.anchor, anchorOffs, anchorItem);
  RFGetLinearPosition(this, this, selection.caret, caretOffs, caretItem);
  return selection;
}

// The selection again from its linear positions, in the same direction; false where it cannot be (none was, or an
// end now lies in a nested document).
bool TRFEditRFData::RestoreLinearSelection(const TLinearSelection& selection) {
  if (!selection.exists) return false;
  int anchor = selection.anchor, caret = selection.caret, anchorItem = 0, anchorOffs = 0, caretItem = 0, caretOffs = 0;
  TCustomRFData* anchorData = nullptr;
  TCustomRFData* caretData = nullptr;
  // The checks against this document refuse a position that resolves into a nested one, which
  // SetSelectionBounds could not express with item numbers of this document.
  if (!RFLinearToItemPosition(this, anchor, anchorOffs, anchorItem, anchorData) ||
      !RFLinearToItemPosition(this, caret, caretOffs, caretItem, caretData) || anchorData != this || caretData != this)
    return false;
  SetSelectionBounds(anchorItem, anchorOffs, caretItem, caretOffs);
  return true;
}

// Converts the last item first, then those between, then the first. Only the end items can be
// split, so no split moves an item that is still to be converted. The items added at the front are
// counted, because they push the end of the range that is joined afterwards.
void TRFEditRFData::ConvertRangeStyles(int first, int firstOffs, int last, int lastOffs) {
  Deselect(false);
  auto splitProtected = [&](int i) { return ItemHasProtection(i, rfprStyleSplitProtect); };
  auto convertRange = [&](int i, int from, int to) {  // characters from..to-1 of a text item
    const int end = ItemEndOffset(i);
    // An item that must not be split is converted whole even if just a part of it is selected.
    if (GetItem(i)->StyleNo < 0 || splitProtected(i) || (from <= 1 && to >= end)) {
      ConvertItemStyle(i);
      return 0;
    }
    const Integer n = ConvertedItemStyle(i);
    if (from >= to || n == GetItem(i)->StyleNo) return 0;
    if (to < end) {
      // The far end is split off first, which leaves the numbers in front valid. "abcdef" from 3
      // to 5 first gives up "ef" in its old style, then "cd" in the new one: "ab", "cd", "ef",
      // with 2 items added.
      ConvertItemTail(i, to, GetItem(i)->StyleNo);
      if (from <= 1) {
        ConvertItemStyle(i);
        return 1;
      }
      ConvertItemTail(i, from, n);
      return 2;
    }
    ConvertItemTail(i, from, n);
    return 1;
  };
  int added = 0;
  if (first == last) {
    added = convertRange(first, firstOffs, lastOffs);
  } else {
    convertRange(last, ItemStartOffset(last), lastOffs);
    for (int i = first + 1; i < last; ++i) ConvertItemStyle(i);
    added = convertRange(first, firstOffs, ItemEndOffset(first));
  }
  // Neighbours may have come to share a style. The last item is converted from its start and so
  // splits in two at most, which together with the item after it makes the + 2.
  JoinTextItems(first - 1, last + added + 2);
}

// Rolls back the records from index first of the last group, and leaves the earlier ones: they are
// split off into a group of their own and undone.
void TRFEditRFData::TakeBackRecordsFrom(int first, int caretItem, int caretOffset) {
  UndoList->SplitLastGroup(first, caretItem, caretOffset);
  // The draw items are still those of the document before the records: no partial layout from them.
  ++UndoList->FormatLock;
  struct TUnlock {
    int& Lock;
    // Unlocks in a destructor, so that an exception from Undo does not leave layouts blocked.
    ~TUnlock() { --Lock; }
  } unlock{UndoList->FormatLock};
  UndoList->Undo(this);
  // Undoing has put a group into the redo list; it goes, so that the user cannot redo a change
  // that failed.
  if (RedoList->Count() > 0) RedoList->Delete(RedoList->Count() - 1);
  UndoList->PopIfEmpty();  // a group opened for these records alone; the application's open group stays
  UndoState = 0;
  Format(false, true, 0, 0, false, nullptr);  // leaves the caret at the start
  SetCaretAt(caretItem, caretOffset, true);
}

// Applying paragraph styles.

void TRFEditRFData::ApplyParaStyle(Integer paraNoOrUserData, int mode) {
  conversion_ = {paraNoOrUserData, mode, true};
  if (TCustomRFItemInfo* holder = GetPartialSelectedItem())
    return holder->ApplyStyleConversionToSubDocs(paraNoOrUserData, true, mode);
  int first = 0, firstOffs = 0, last = 0, lastOffs = 0;
  const bool selected = SelectionExists(false);
  if (selected) {
    GetOrderedSelectionBounds(first, firstOffs, last, lastOffs);
  } else {
    first = last = GetCurItemNo();
    firstOffs = lastOffs = GetOffsetInCurItem();
  }
  if (first < 0) return;
  const int caretItem = GetCurItemNo(), caretOffs = GetOffsetInCurItem();
  int selStart = 0, selStartOffs = 0, selEnd = 0, selEndOffs = 0;
  // No item is added or removed here, so plain item numbers stay valid across the layout, unlike
  // in ApplyTextStyle.
  GetItemSelectionBounds(selStart, selStartOffs, selEnd, selEndOffs);
  // Items only touched at an edge of the selection keep their own documents as they are.
  const int touchedFirst = selected && first < last && firstOffs >= ItemEndOffset(first) ? first + 1 : first;
  const int touchedLast = selected && first < last && lastOffs <= ItemStartOffset(last) ? last - 1 : last;
  first = GetFirstParaItem(first);
  last = GetLastParaItem(last);
  bool full = false, changed = false;
  if (mode == 0) {
    changed = Do_Para(first, last, paraNoOrUserData, full);
  } else {
    // The styles are collected before one is set, so the conversion handler sees the document
    // unchanged throughout. If they equal the present ones no record is made.
    TRFIntegerList list;
    for (int i = first; i <= last; ++i)
      list.Add(ConvertStyle(GetItem(i)->ParaNo, GetItem(i)->ParaNo, paraNoOrUserData, true, true));
    for (int i = first; i <= last && !changed; ++i) changed = list.Get(i - first) != GetItem(i)->ParaNo;
    if (changed) Do_ParaList(first, &list, full);
  }
  for (int i = touchedFirst; i <= touchedLast; ++i)
    if (GetItem(i)->StyleNo < 0) {
      GetItem(i)->ApplyStyleConversionToSubDocs(paraNoOrUserData, false, mode);
      changed = true;
    }
  if (changed) {
    Format(false, true, 0, 0, false, nullptr);
    Invalidate();
    if (selected) {
      SetSelectionBounds(selStart, selStartOffs, selEnd, selEndOffs);
      PlaceCaret(selEnd, selEndOffs);
    } else {
      SetCaretAt(caretItem, caretOffs, false);
    }
  }
  ChangeCaret(false, true, true, false);
  Changed();
}

// Undo groups.

TRFUndoList* TRFEditRFData::GetUndoDest() {
  // UndoState tells the primitives where to record: 1 is the undo list, 2 the redo list while a
  // group is being undone, and 0 nowhere. A null result means that a primitive makes its change
  // without a record and disposes of what it removes.
  if (UndoState == 1 && UndoList->Records()) return UndoList.get();
  if (UndoState == 2) return RedoList.get();
  return nullptr;
}

bool TRFEditRFData::BeginUndoSequence(Byte groupType, bool commit) {
  return BeginNamedUndoSequence(groupType, "", commit);
}

bool TRFEditRFData::BeginNamedUndoSequence(Byte groupType, const AnsiString& caption, bool commit) {
  // What was edited in an open cell is recorded first, so that it lies before this group and is
  // undone after it.
  if (commit) CommitInplaceUndo();
  const bool opened = UndoList->BeginItem(groupType, caption, GetCurItemNo(), GetOffsetInCurItem(), editor_);
  // If the list declines to open a group, the primitives record nothing until the next one.
  // Callers set UndoState back to 0 when their edit is over, or later changes would fall into the
  // same group.
  UndoState = opened ? 1 : 0;
  return opened;
}

// Lets the item being edited in place, or partly selected, save its pending changes as undo
// records. Saving may open a group of its own and so lead back here; the flag stops that second
// entry, and the destructor clears it on an exception too.
void TRFEditRFData::CommitInplaceUndo() {
  if (committingInplaceUndo_) return;
  TCustomRFItemInfo* item = GetPartialSelectedItem();
  if (!item) item = GetInplaceEditedItem();
  if (!item) return;
  committingInplaceUndo_ = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{committingInplaceUndo_};
  item->SaveInplaceUndo();
}

bool TRFEditRFData::BeginRedoSequence(Byte groupType, const AnsiString& caption) {
  const bool opened = RedoList->BeginItem(groupType, caption, GetCurItemNo(), GetOffsetInCurItem(), editor_);
  UndoState = opened ? 2 : 0;
  return opened;
}

// The primitives.

template <class T>
T* TRFEditRFData::NewRecord(TRFUndoList* dest, Byte kind, int itemNo) {
  // The record is handed to the list before its remaining fields are filled, so callers complete
  // it through the returned pointer but do not delete it.
  auto* info = new T;
  info->RecordKind = kind;
  info->ItemNo = itemNo;
  dest->AddInfo(info, editor_);
  return info;
}

// A paragraph layout is enough unless the document's width may change. At a document width of 500,
// a change from 300 to 400 stays local; from 300 to 600 widens the document, and from 500 to 400
// may have shrunk its widest part, so both need the whole layout.
bool TRFEditRFData::WidthChangeNeedsFull(Integer oldWidth, Integer newWidth) const {
  return newWidth != oldWidth && (oldWidth >= DocumentWidth() || newWidth > DocumentWidth());
}

int TRFEditRFData::GetLastParaItem(int itemNo) const {
  while (itemNo + 1 < ItemCount() && !IsParaStart(itemNo + 1)) ++itemNo;
  return itemNo;
}

// Removes an item. With recording on, the undo record takes the item over, detached from the
// document and from the lists of markers and sequences; otherwise it is freed.
void TRFEditRFData::Do_DeleteItem(int itemNo, bool& fullReformat) {
  // Measured while the item is still there: if its paragraph is as wide as the document, it may be
  // what sets that width.
  fullReformat = CalculateMinWidthOfRange(GetFirstParaItem(itemNo), GetLastParaItem(itemNo)) == DocumentWidth();
  TCustomRFItemInfo* item = GetItem(itemNo);
  // The checkpoint gets a record of its own, so the deleted item is stored without one.
  if (item->Checkpoint) Do_DeleteCP(itemNo);
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoDeleteItemInfo>(dest, rfudkDeleteItem, itemNo);
    info->Text = item->ItemText;
    item->DetachFromDocument(this);
    UnregisterSeqItem(item, false);
    UnregisterMarkerItem(item, false);
    info->Item = item;
  } else {
    ReleaseItem(itemNo);
  }
  Items()->Delete(itemNo);
}

void TRFEditRFData::Do_DeleteItems(int first, int last, bool& fullReformat) {
  if (last < first) return;
  fullReformat = CalculateMinWidthOfRange(first, last) == DocumentWidth();
  // Checkpoints go first, while all item numbers still hold, and before the record for the items
  // is made.
  for (int i = last; i >= first; --i)
    if (GetItem(i)->Checkpoint) Do_DeleteCP(i);
  TRFUndoDeleteItemsInfo* info = nullptr;
  if (TRFUndoList* dest = GetUndoDest()) {
    info = new TRFUndoDeleteItemsInfo;
    info->RecordKind = rfudkDeleteItems;
    info->FirstItemNo = first;
    info->LastItemNo = last;
    dest->AddInfo(info, editor_);
  }
  for (int i = last; i >= first; --i) {
    TCustomRFItemInfo* item = GetItem(i);
    if (info) {
      item->DetachFromDocument(this);
      UnregisterSeqItem(item, false);
      UnregisterMarkerItem(item, false);
      // The loop runs backwards, so the list holds the items in reverse. Do_InsertItems depends on
      // that: items 4, 5, 6 are stored as 6, 5, 4, and inserting each at 4 restores their order.
      info->List->AddObject(item->ItemText, item);
    } else {
      ReleaseItem(i);
    }
    Items()->Delete(i);
  }
}

void TRFEditRFData::Do_DeleteSubstring(int itemNo, int index, int count) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  const TRFItemOptions options = ItemOptions(item);
  // index counts characters from 1, and -1 stands for the rest of the text: with 6 characters and
  // index 4 that is 6 - 4 + 1 = 3.
  if (count == -1) count = RFItemTextLength(item->ItemText, options) - index + 1;
  if (count <= 0) return;
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoDeleteSubstringInfo>(dest, rfudkDeleteText, itemNo);
    info->CharIndex = index;
    info->Text = RFCopyItemText(item->ItemText, index, count, options);
  }
  AnsiString text = item->ItemText;
  RFDeleteItemText(text, index, count, options);
  // The item learns of the new text while it still holds the old one.
  ItemAction(rfiaTextModified, item, text);
  item->ItemText = text;
}

void TRFEditRFData::Do_InsertSubstring(int itemNo, int index, const AnsiString& text) {
  if (text.empty()) return;
  // Undo and redo name their item by number; if that is not a text item, the records no longer fit
  // the document, and the change stops before touching it.
  if (itemNo < 0 || itemNo >= ItemCount() || GetItem(itemNo)->StyleNo < 0) throw Exception("Undo error");
  TCustomRFItemInfo* item = GetItem(itemNo);
  const TRFItemOptions options = ItemOptions(item);
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoInsertSubstringInfo>(dest, rfudkInsertText, itemNo);
    info->CharIndex = index;
    // Counted in characters, not bytes, because a Unicode item stores two bytes for one unit.
    // Place and count are enough to remove the text again.
    info->CharCount = RFItemTextLength(text, options);
  }
  AnsiString newText = item->ItemText;
  RFInsertItemText(text, newText, index, options);
  ItemAction(rfiaTextModified, item, newText);
  item->ItemText = newText;
}

void TRFEditRFData::Do_ChangeText(int itemNo, const AnsiString& newText) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  // Equal text makes no record, so ConvertItemStyle may call this whether or not the encoding
  // changed.
  if (item->ItemText == newText) return;
  if (TRFUndoList* dest = GetUndoDest()) NewRecord<TRFUndoChangeTextInfo>(dest, rfudkChangeText, itemNo)->Text = item->ItemText;
  AnsiString text = newText;
  ItemAction(rfiaTextModified, item, text);
  item->ItemText = text;
}

// Inserts one item, recorded, and takes it over. reattach is for items that have been in a
// document before.
void TRFEditRFData::Do_InsertItem(int itemNo, AnsiString& text, TCustomRFItemInfo* item, bool reattach,
                                  bool& fullReformat) {
  int lastAffected = -1;
  // An item that starts a paragraph in the middle of another takes over what follows. In a
  // paragraph of items 3 to 6, inserting at 5 remembers 6; afterwards items 6 and 7, the former 5
  // and 6, get the new item's paragraph style.
  if (item->StartsParagraph() && itemNo >= 0 && itemNo < ItemCount() && !IsParaStart(itemNo))
    lastAffected = GetLastParaItem(itemNo);
  // The checkpoint is taken off and added again at the end through Do_AddCP, which links, counts
  // and records it. If making the record fails it is put back, so the caller still has its item
  // whole.
  TRFCPInfo* checkpoint = item->Checkpoint;
  item->Checkpoint = nullptr;
  if (TRFUndoList* dest = GetUndoDest()) {
    try {
      NewRecord<TRFUndoInsertItemInfo>(dest, rfudkInsertItem, itemNo)->RangeEnd = lastAffected;
    } catch (...) {
      item->Checkpoint = checkpoint;
      throw;
    }
  }
  item->AttachToDocument(this, text);
  // The item must be in the list before the calls below, which find it by its number.
  Items()->InsertObject(itemNo, text, item);
  item->AfterAttach(this, itemNo);
  RegisterSeqItem(itemNo);
  RegisterMarkerItem(itemNo);
  if (reattach) item->ReattachToDocument(itemNo, this);
  if (lastAffected != -1) Do_Para(itemNo + 1, lastAffected + 1, item->ParaNo, fullReformat);
  if (checkpoint) {
    checkpoint->Item = nullptr;
    Do_AddCP(itemNo, checkpoint);
  }
}

// Opens one record for a run of items that the caller inserts itself, before or after this call.
// Null means that there is nothing to record; Do_InsertItemsFinish accepts it.
TRFUndoInsertItemsInfo* TRFEditRFData::Do_InsertItemsStart(int itemNo, int count) {
  TRFUndoList* dest = GetUndoDest();
  if (count <= 0 || !dest) return nullptr;
  auto* info = NewRecord<TRFUndoInsertItemsInfo>(dest, rfudkInsertItems, itemNo);
  info->ItemCount = count;
  return info;
}

// Completes a run of inserted items. If a paragraph goes on after the last of them, its remaining
// items take that item's paragraph style, and the record keeps where that range ended, or -1.
void TRFEditRFData::Do_InsertItemsFinish(int itemNo, int count, bool& fullReformat, TRFUndoInsertItemsInfo* info) {
  const int last = itemNo + count - 1;
  if (info) info->RangeEnd = -1;
  if (count > 0 && last + 1 < ItemCount() && !IsParaStart(last + 1)) {
    const int paraEnd = GetLastParaItem(last + 1);
    Do_Para(last + 1, paraEnd, GetItemPara(last), fullReformat);
    if (info) info->RangeEnd = paraEnd;
  }
  for (int i = itemNo; i <= last; ++i)
    if (TRFCPInfo* checkpoint = GetItem(i)->Checkpoint) {
      // These checkpoints came in with the items and are already linked. They are unlinked and
      // cleared, because Do_AddCP refuses an occupied place, and then added again so that they get
      // records.
      UnlinkCheckpoint(checkpoint, true);
      GetItem(i)->Checkpoint = nullptr;
      checkpoint->Item = nullptr;
      Do_AddCP(i, checkpoint);
    }
}

void TRFEditRFData::Do_InsertItems(int itemNo, TRFItemList* list, bool& fullReformat, bool reattach) {
  const int count = list->Count();
  TRFUndoInsertItemsInfo* info = Do_InsertItemsStart(itemNo, count);
  for (int i = 0; i < count; ++i) {
    TCustomRFItemInfo* item = list->GetItem(i);
    AnsiString text = item->ItemText;
    item->AttachToDocument(this, text);
    // Inserting at the same index puts each item before those inserted earlier, so the list must
    // hold the items last to first, as Do_DeleteItems stores them.
    Items()->InsertObject(itemNo, text, item);
    item->AfterAttach(this, itemNo);
    RegisterSeqItem(itemNo);
    RegisterMarkerItem(itemNo);
    if (reattach) item->ReattachToDocument(itemNo, this);
  }
  Do_InsertItemsFinish(itemNo, count, fullReformat, info);
}

// With sameAsPrev the item joins the line before it and loses its line and page break; without it
// the item starts a paragraph, in style paraNo unless that is -1. Items that fill a line of their
// own, for which QueryBool(0) holds, are left alone.
void TRFEditRFData::Do_NewLine(int itemNo, bool sameAsPrev, bool& fullReformat, Integer paraNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->QueryBool(0) || (!sameAsPrev && IsFromNewLine(itemNo))) return;
  if (sameAsPrev) {
    Do_BR(itemNo, false, fullReformat);
    Do_PageBreak(itemNo, false);
  }
  // The rest of the item's paragraph follows it into the other paragraph. -1 in the record means
  // that the item was the last of its paragraph and moved alone.
  int lastAffected = itemNo + 1 >= ItemCount() || IsParaStart(itemNo + 1) ? -1 : GetLastParaItem(itemNo + 1);
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoNewLineInfo>(dest, rfudkNewLine, itemNo);
    info->WasContinuing = item->GetContinuesPara();
    info->OldParaNo = item->ParaNo;
    info->RangeEnd = lastAffected;
  }
  if (lastAffected == -1) lastAffected = itemNo;
  if (sameAsPrev && itemNo > 0) Do_Para(itemNo, lastAffected, GetItemPara(itemNo - 1), fullReformat);
  else if (!sameAsPrev && paraNo != -1) Do_Para(itemNo, lastAffected, paraNo, fullReformat);
  item->SetContinuesPara(sameAsPrev);
}

void TRFEditRFData::Do_BR(int itemNo, bool br, bool& fullReformat) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  // An item that continues its line cannot be given a line break here, so callers first make it
  // start a line with Do_NewLine.
  if (br == (item->GetContinuesPara() || item->GetLineBreakBefore())) return;
  const Integer oldWidth = CalculateMinItemWidth(itemNo);
  if (TRFUndoList* dest = GetUndoDest())
    NewRecord<TRFUndoBRInfo>(dest, rfudkBR, itemNo)->HadLineBreak = item->GetLineBreakBefore();
  item->SetLineBreakBefore(br);
  fullReformat = fullReformat || WidthChangeNeedsFull(oldWidth, CalculateMinItemWidth(itemNo));
}

void TRFEditRFData::Do_PageBreak(int itemNo, bool pageBreak) {
  // The marker begins the paragraph, so a page break before the text behind it is kept on the
  // marker.
  if (itemNo > 0 && GetItem(itemNo - 1)->StyleNo == rfsListMarker) --itemNo;
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (pageBreak == (item->GetContinuesPara() || item->GetNewPageBefore())) return;
  if (TRFUndoList* dest = GetUndoDest())
    NewRecord<TRFUndoPageBreakInfo>(dest, rfudkPageBreak, itemNo)->HadPageBreak = item->GetNewPageBefore();
  item->SetNewPageBefore(pageBreak);
}

bool TRFEditRFData::SetParaNoRange(int first, int last, Integer paraNo, bool& fullReformat) {
  const Integer oldWidth = CalculateMinWidthOfRange(first, last);
  bool changed = false;
  for (int i = first; i <= last; ++i) {
    TCustomRFItemInfo* item = GetItem(i);
    if (item->ParaNo == paraNo) continue;
    // A protected paragraph style stays, except on an item that continues a paragraph whose
    // previous item already has the new style, since one paragraph must not mix two. Going upwards
    // matters: the item before has had its change by then.
    if (!ParaHasOption(item->ParaNo, rfpaoStyleProtect) ||
        (!item->StartsParagraph() && i > 0 && paraNo == GetItemPara(i - 1))) {
      item->ParaNo = paraNo;
      changed = true;
    }
  }
  if (changed) fullReformat = fullReformat || WidthChangeNeedsFull(oldWidth, CalculateMinWidthOfRange(first, last));
  return changed;
}

bool TRFEditRFData::Do_Para(int first, int last, Integer paraNo, bool& fullReformat) {
  if (last < first) return false;
  last = std::min(last, ItemCount() - 1);
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = new TRFUndoParaListInfo;
    info->RecordKind = rfudkPara;
    info->FirstItemNo = first;
    // Keeps the old style of each item, because the range may cover paragraphs of different
    // styles.
    for (int i = first; i <= last; ++i) info->List->Add(GetItemPara(i));
    dest->AddInfo(info, editor_);
  }
  return SetParaNoRange(first, last, paraNo, fullReformat);
}

bool TRFEditRFData::Do_ParaList(int first, TRFIntegerList* list, bool& fullReformat) {
  if (list->Count() == 0) return false;
  // Entries beyond the document's last item are ignored.
  const int last = std::min(first + list->Count() - 1, ItemCount() - 1);
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoParaInfo>(dest, rfudkPara, first);
    info->ItemCount = last - first + 1;
    info->OldParaNo = GetItemPara(first);
    for (int i = first; i <= last; ++i)
      if (!GetItem(i)->QueryBool(0)) {
        info->OldParaNo = GetItemPara(i);
        break;
      }
  }
  const Integer oldWidth = CalculateMinWidthOfRange(first, last);
  bool changed = false;
  for (int i = first; i <= last; ++i)
    if (GetItem(i)->ParaNo != list->Get(i - first)) {
      GetItem(i)->ParaNo = list->Get(i - first);
      changed = true;
    }
  if (changed) fullReformat = fullReformat || WidthChangeNeedsFull(oldWidth, CalculateMinWidthOfRange(first, last));
  return changed;
}

// Changes the style and the Unicode flag but not the text, so a caller that crosses between
// encodings has to convert the text with Do_ChangeText. Non-text items are skipped; their text
// style goes through Do_AssociatedTextStyleNo.
void TRFEditRFData::Do_StyleNo(int itemNo, Integer styleNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->StyleNo < 0 || item->StyleNo == styleNo) return;
  if (TRFUndoList* dest = GetUndoDest())
    NewRecord<TRFUndoStyleNoInfo>(dest, rfudkStyleNo, itemNo)->OldStyleNo = item->StyleNo;
  // Looked up through the resolved style, before and after the change, because the number stored
  // in the item may depend on its paragraph.
  const bool wasUnicode = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item))->Unicode;
  item->StyleNo = styleNo;
  const bool isUnicode = GetRFStyle()->TextStyles()->GetItem(GetActualStyle(item))->Unicode;
  if (isUnicode && !wasUnicode) item->ItemFlags |= rfioUnicode;
  else if (!isUnicode && wasUnicode) item->ItemFlags &= static_cast<Byte>(~rfioUnicode);
}

void TRFEditRFData::Do_AssociatedTextStyleNo(int itemNo, Integer styleNo) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->GetAssociatedTextStyleNo() == styleNo) return;
  if (TRFUndoList* dest = GetUndoDest())
    NewRecord<TRFUndoAssociatedTextStyleNoInfo>(dest, rfudkStyleNo, itemNo)->OldStyleNo =
        item->GetAssociatedTextStyleNo();
  item->SetAssociatedTextStyleNo(styleNo);
}

void TRFEditRFData::Do_Tag(int itemNo, const TRFTag& tag, bool assignAsIs) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->Tag.Value == tag.Value && item->Tag.Text == tag.Text) return;
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoTagInfo>(dest, rfudkTag, itemNo);
    info->OldTag = RFDuplicateItemTag(item->Tag, TagsArePChars());
    info->TagIsText = TagsArePChars();
  }
  // With assignAsIs the item keeps the very tag it is given, which suits a tag just made for it,
  // as in DoItemTextEditEx. Otherwise it gets a duplicate and the caller keeps its own.
  item->Tag = assignAsIs ? tag : RFDuplicateItemTag(tag, TagsArePChars());
}

// Item number -1 stands for PendingCheckpoint, which belongs to no item and is neither counted nor
// sorted in. An occupied place raises an error, so callers first delete or move what is there.
void TRFEditRFData::Do_AddCP(int itemNo, TRFCPInfo* checkpoint) {
  TRFCPInfo*& place = itemNo == -1 ? PendingCheckpoint : GetItem(itemNo)->Checkpoint;
  if (place) throw ERichFlowError("Checkpoint error");
  if (!checkpoint) return;
  if (TRFUndoList* dest = GetUndoDest()) NewRecord<TRFUndoAddCPInfo>(dest, rfudkCheckpoint, itemNo);
  place = checkpoint;
  if (itemNo == -1) return;
  checkpoint->Item = GetItem(itemNo);
  ++CheckpointCount;
  InsertCheckpointSorted(checkpoint, itemNo);
}

void TRFEditRFData::Do_DeleteCP(int itemNo) {
  TRFCPInfo*& place = itemNo == -1 ? PendingCheckpoint : GetItem(itemNo)->Checkpoint;
  if (!place) throw ERichFlowError("Checkpoint error");
  TRFCPInfo* checkpoint = place;
  // Unlinked while its item still points to it. Afterwards the undo record owns the checkpoint, or
  // it is deleted here when nothing is recorded.
  if (itemNo != -1) UnlinkCheckpoint(checkpoint, true);
  place = nullptr;
  checkpoint->Item = nullptr;
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = new TRFUndoDeleteCPInfo;
    info->RecordKind = rfudkCheckpoint;
    info->ItemNo = itemNo;
    info->TagIsText = TagsArePChars();
    info->Checkpoint = checkpoint;
    dest->AddInfo(info, editor_);
  } else {
    delete checkpoint;
  }
}

void TRFEditRFData::Do_MoveCP(int from, int to) {
  TRFCPInfo* source = GetItem(from)->Checkpoint;
  if (!source) return;
  if (GetItem(to)->Checkpoint) Do_DeleteCP(to);
  // Done as a copy added and an original deleted, so that undo needs just the two existing kinds
  // of record. A checkpoint already at the target is lost to the document.
  Do_AddCP(to, TRFCPInfo::CreateCopy(*source, TagsArePChars()));
  Do_DeleteCP(from);
}

// Joins item itemNo + 1 to itemNo. Callers ask CanMergeTextItems first, since nothing here checks
// that styles and tags agree.
void TRFEditRFData::Do_Concate(int itemNo) {
  TCustomRFItemInfo* a = GetItem(itemNo);
  TCustomRFItemInfo* b = GetItem(itemNo + 1);
  bool full = false;
  // Text in two encodings cannot share one item. Item a goes, and b takes over its line start,
  // line break and checkpoint. Nothing of a's text is carried over, so this way suits an empty a.
  if (a->IsUnicode() != b->IsUnicode() && !b->ItemText.empty()) {
    if (!a->GetContinuesPara()) Do_NewLine(itemNo + 1, false, full, a->ParaNo);
    if (a->GetLineBreakBefore()) Do_BR(itemNo + 1, true, full);
    if (a->Checkpoint && !b->Checkpoint) Do_AddCP(itemNo + 1, TRFCPInfo::CreateCopy(*a->Checkpoint, TagsArePChars()));
    Do_DeleteItem(itemNo, full);
    return;
  }
  const bool aEmpty = a->ItemText.empty();
  const Integer bStyle = b->StyleNo;
  // An empty first item has nothing of its own to keep, so the joined item takes tag and style
  // from b. The style number was read beforehand because b no longer exists when it is set.
  if (aEmpty) Do_Tag(itemNo, b->Tag, false);
  Do_InsertSubstring(itemNo, RFItemTextLength(a->ItemText, ItemOptions(a)) + 1, b->ItemText);
  // Copied before b is deleted, because Do_DeleteItem removes the checkpoint along with it.
  if (b->Checkpoint && !a->Checkpoint) Do_AddCP(itemNo, TRFCPInfo::CreateCopy(*b->Checkpoint, TagsArePChars()));
  Do_DeleteItem(itemNo + 1, full);
  if (aEmpty) Do_StyleNo(itemNo, bStyle);
}

void TRFEditRFData::Do_ExtraIntProperty(int itemNo, TRFExtraItemProperty prop, Integer value) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  Integer old = 0;
  // An item that does not have this property is left alone, which lets callers offer a property
  // without knowing the item's type.
  if (!item->GetExtraIntProperty(prop, old) || old == value) return;
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoExtraIntProperty>(dest, rfudkModifyItem, itemNo);
    info->Property = prop;
    info->SavedValue = old;
  }
  item->SetExtraIntProperty(prop, value);
}

void TRFEditRFData::Do_ExtraStrProperty(int itemNo, TRFExtraItemStrProperty prop, const AnsiString& value) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  AnsiString old;
  if (!item->GetExtraStrProperty(prop, old) || old == value) return;
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoExtraStrProperty>(dest, rfudkModifyItem, itemNo);
    info->Property = prop;
    info->SavedValue = old;
  }
  item->SetExtraStrProperty(prop, value);
}

TRFUndoModifyItemProps* TRFEditRFData::NewPropRecord(int itemNo, TObject* target, bool changesSize,
                                                     bool changesWidth, TClass recordClass) {
  TRFUndoList* dest = GetUndoDest();
  if (!dest) return nullptr;
  // The pointer owns the record until the list has taken it, so an exception from AddInfo frees
  // it. The cast is unchecked: recordClass must name a class derived from TRFUndoModifyItemProps.
  std::unique_ptr<TRFUndoModifyItemProps> info(static_cast<TRFUndoModifyItemProps*>(recordClass->Create()));
  info->RecordKind = rfudkModifyItem;
  info->ItemNo = itemNo;
  info->Target = target;
  info->ChangesSize = changesSize;
  info->ChangesWidth = changesWidth;
  dest->AddInfo(info.get(), editor_);
  return info.release();
}

// The item itself is told before and after the change, even if the property belongs to another
// object, target. Without a target the property is the item's own.
void TRFEditRFData::SetItemProp(int itemNo, TObject* target, const AnsiString& propName, const Variant& value) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  item->BeforeUndoChangeProperty();
  SetPropValue(target ? target : item, propName, value);
  item->AfterUndoChangeProperty();
}

// Null comes back both when the value was already set and when nothing is recorded, so it does not
// tell whether the document changed. recordClass must derive from TRFUndoModifyItemIntProperty,
// whose fields are filled here.
TRFUndoModifyItemProps* TRFEditRFData::Do_ModifyItemIntProperty(int itemNo, TObject* target,
                                                                const AnsiString& propName, Integer value,
                                                                bool changesSize, bool changesWidth,
                                                                TClass recordClass) {
  const Integer old = GetPropValue(target ? target : GetItem(itemNo), propName, false).AsInteger();
  if (old == value) return nullptr;
  auto* info = static_cast<TRFUndoModifyItemIntProperty*>(
      NewPropRecord(itemNo, target, changesSize, changesWidth, recordClass));
  if (info) {
    info->PropName = propName;
    info->SavedValue = Variant(old);
  }
  SetItemProp(itemNo, target, propName, Variant(value));
  return info;
}

TRFUndoModifyItemProps* TRFEditRFData::Do_ModifyItemStrProperty(int itemNo, TObject* target,
                                                                const AnsiString& propName, const AnsiString& value,
                                                                TClass recordClass) {
  const AnsiString old = GetPropValue(target ? target : GetItem(itemNo), propName, false).AsString();
  if (old == value) return nullptr;
  // The integer property's record serves strings too, since it stores the old value as a Variant.
  auto* info = static_cast<TRFUndoModifyItemIntProperty*>(NewPropRecord(itemNo, target, false, false, recordClass));
  if (info) {
    info->PropName = propName;
    info->SavedValue = Variant(old);
  }
  SetItemProp(itemNo, target, propName, Variant(value));
  return info;
}

TRFUndoModifyItemProps* TRFEditRFData::Do_ModifyItemIntProperties(
    int itemNo, TObject* target, const std::vector<std::pair<AnsiString, Integer>>& props, bool changesSize,
    bool changesWidth, TClass recordClass) {
  TObject* object = target ? target : GetItem(itemNo);
  std::vector<std::pair<AnsiString, Integer>> old;
  // Old values are read from the last property to the first, the same order in which the new ones
  // are set below. Just those that differ are stored, and if there are none the item is not
  // touched.
  for (auto p = props.rbegin(); p != props.rend(); ++p) {
    const Integer value = GetPropValue(object, p->first, false).AsInteger();
    if (value != p->second) old.emplace_back(p->first, value);
  }
  if (old.empty()) return nullptr;
  auto* info = static_cast<TRFUndoModifyItemIntProperties*>(
      NewPropRecord(itemNo, target, changesSize, changesWidth, recordClass));
  if (info) info->Props = old;
  TCustomRFItemInfo* item = GetItem(itemNo);
  item->BeforeUndoChangeProperty();
  for (auto p = props.rbegin(); p != props.rend(); ++p) SetPropValue(object, p->first, Variant(p->second));
  item->AfterUndoChangeProperty();
  return info;
}

// Makes a record only and changes nothing itself; the caller alters the item.
void TRFEditRFData::Do_ModifyTerminator(int itemNo, bool isOpening) {
  if (TRFUndoList* dest = GetUndoDest())
    NewRecord<TRFUndoModifyItemTerminator>(dest, rfudkModifyItem, itemNo)->IsOpening = isOpening;
}

void TRFEditRFData::Do_ReformateRange(int itemNo, int rangeEnd, bool rootFormat) {
  // Lays nothing out itself. It notes a range that was laid out for its numbering alone, so that
  // the undo group knows of it; -1, -1 with rootFormat stands for the root document.
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoReformateRange>(dest, rfudkReformat, itemNo);
    info->RangeEnd = rangeEnd;
    info->RootFormat = rootFormat;
  }
}

// Inserting.

TCustomRFItemInfo* TRFEditRFData::CreateTextItem(const TRFTag& tag, Integer paraNo, bool lineBreak,
                                                 bool continuesLine, Integer styleNo) {
  // A negative style number would ask for an item of another kind, so a text item is created with
  // 0 and given the wanted number afterwards.
  TCustomRFItemInfo* item = CreateRichFlowItem(std::max<Integer>(styleNo, 0), this);
  item->StyleNo = styleNo;
  item->ParaNo = paraNo;
  if (GetRFStyle()->TextStyles()->GetItem(GetActualStyleForPara(styleNo, paraNo))->Unicode) item->ItemFlags |= rfioUnicode;
  item->SetLineBreakBefore(lineBreak);
  item->SetContinuesPara(continuesLine);
  item->Tag = tag;
  return item;
}

TCustomRFItemInfo* TRFEditRFData::CopyTextItem(const TCustomRFItemInfo* source) {
  TCustomRFItemInfo* item = CreateRichFlowItem(std::max<Integer>(source->StyleNo, 0), this);
  item->AssignItem(*source);
  // Of the flags just these two are taken over, and the tag is duplicated so that the two items do
  // not share one. Callers set the text and how the line begins.
  item->ItemFlags = source->ItemFlags & (rfioSameAsPrev | rfioUnicode);
  item->Tag = RFDuplicateItemTag(source->Tag, TagsArePChars());
  return item;
}

// The item takes over the line start of itemNo: its line and page break.
void TRFEditRFData::TakeLineStart(TCustomRFItemInfo* item, int itemNo) {
  const TCustomRFItemInfo* old = GetItem(itemNo);
  item->SetContinuesPara(false);
  item->SetLineBreakBefore(old->GetLineBreakBefore());
  item->SetNewPageBefore(old->GetNewPageBefore());
  item->ParaNo = old->ParaNo;
}

// Puts an item in at the caret, splitting or replacing what stands there, without laying out or
// moving the caret. Item is taken over in both outcomes: a refusal frees it and sets the caller's
// pointer to null. itemsAdded is the net growth: 1 normally, 2 if a text was split, 0 if an empty
// text was replaced.
bool TRFEditRFData::InsertItemAtCaret(TCustomRFItemInfo*& item, AnsiString& text, bool newPara, bool& fullReformat,
                                      int& itemsAdded, int& itemNo, bool notifyTextEdit) {
  fullReformat = false;
  itemsAdded = 1;
  auto refuse = [&] {
    RFFreeUndoItem(item, nullptr);
    item = nullptr;
    return false;
  };
  if (!CaretValid()) return refuse();
  const int i = GetCurItemNo(), k = GetOffsetInCurItem();
  TCustomRFItemInfo* at = GetItem(i);
  const bool fullLine = item->QueryBool(0);
  if (newPara || fullLine) {
    item->SetContinuesPara(false);
    item->ParaNo = CurParaStyleNo;
  } else {
    item->SetContinuesPara(true);
    item->ParaNo = at->ParaNo;
  }
  // Neither this refusal nor the one further down comes after a change to the document, so there
  // is nothing to take back.
  if (ParaHasOption(item->ParaNo, rfpaoReadOnly)) return refuse();
  if (at->StyleNo < 0) {
    if (k >= 1) {
      itemNo = i + 1;
      if (at->QueryBool(0)) item->SetContinuesPara(false);
    } else {
      itemNo = i;
      // In front of an item that starts a line, the new item takes over the start with its breaks,
      // and the old one is joined to the line behind it.
      if (IsFromNewLine(i)) {
        TakeLineStart(item, i);
        Do_NewLine(i, true, fullReformat, -1);
      }
    }
  } else if (at->ItemText.empty()) {
    itemNo = i;
    if (IsFromNewLine(i)) TakeLineStart(item, i);
    Do_DeleteItem(i, fullReformat);
    --itemsAdded;
  } else if (k > ItemStartOffset(i)) {
    itemNo = i + 1;
    if (k <= ItemLength(i)) {
      if (ItemHasProtection(i, rfprModifyProtect)) return refuse();
      TCustomRFItemInfo* tail = CopyTextItem(at);
      tail->SetContinuesPara(true);
      tail->SetLineBreakBefore(false);
      tail->ItemText = RFCopyItemText(at->ItemText, k, ItemLength(i) - k + 1, ItemOptions(at));
      AnsiString tailText = tail->ItemText;
      const AnsiString oldText = at->ItemText;
      Do_DeleteSubstring(i, k, -1);
      // The tail goes in at i + 1 and is pushed on when the new item takes that place. "abcdef"
      // with the caret at offset 4 ends as "abc", the new item, "def".
      Do_InsertItem(i + 1, tailText, tail, false, fullReformat);
      ++itemsAdded;
      if (notifyTextEdit) {
        DoItemTextEdit(oldText, i);
        DoItemTextEdit(oldText, i + 1);
      }
      // the word cut here loses its marks: its part before the insertion is checked again
      AfterItemTextChange(i, k, true);
    }
  } else {
    itemNo = i;
    // An empty text that begins a new paragraph stays apart as a line of its own above item i, so
    // the line start is not handed over.
    if (!fullLine && IsFromNewLine(i) && !(newPara && item->StyleNo >= 0 && text.empty())) {
      TakeLineStart(item, i);
      Do_NewLine(i, true, fullReformat, -1);
    }
  }
  // Nothing may follow an item that takes the full line, so the next item starts a paragraph.
  if (fullLine && itemNo < ItemCount()) {
    Do_NewLine(itemNo, false, fullReformat, -1);
    Do_BR(itemNo, false, fullReformat);
  }
  Do_InsertItem(itemNo, text, item, false, fullReformat);
  AfterItemTextChange(itemNo, 0, true);
  return true;
}

// After an insertion at the caret line (drawItemNo, taken before the change): the whole document when the
// widths ask for it, else the paragraphs around that line.
void TRFEditRFData::ReformatAround(bool full, int drawItemNo, int itemsAdded, int lastDrawItemNo, bool widthKnown) {
  if (lastDrawItemNo < drawItemNo) lastDrawItemNo = drawItemNo;
  auto tooWide = [&] {  // the changed paragraphs no longer fit the document's width
    const int last = ItemCount() - 1;
    const int first = GetFirstParaItem(std::min(DrawItems()->GetItems(drawItemNo)->ItemNo, last));
    // The draw items are still those before the edit, so the last item number is corrected by the
    // items added. It is clamped because a deletion may have taken away what it named.
    const int end = GetLastParaItem(std::clamp(DrawItems()->GetItems(lastDrawItemNo)->ItemNo + itemsAdded, 0, last));
    return CalculateMinWidthOfRange(first, end) > DocumentWidth();
  };
  // Old draw item numbers that are missing or no longer fit cannot guide a partial layout, so the
  // whole document is laid out. widthKnown saves measuring again when the caller has already
  // compared the widths, as InsertText does for typed text.
  if (full || drawItemNo < 0 || lastDrawItemNo >= DrawItems()->Count() || ItemCount() == 0 ||
      (!widthKnown && tooWide())) {
    Format(false, true, 0, 0, false, nullptr);
    Invalidate();
  } else {
    FormatParas(drawItemNo, lastDrawItemNo, true, itemsAdded);
  }
}

// A long last item covers several draw items, one for each line it wraps over; the walk goes on to
// the last of them.
int TRFEditRFData::LastParaDrawItem(int itemNo) const {
  const int lastItem = GetLastParaItem(itemNo);
  int d = FindDrawItemOfItem(lastItem);
  while (d >= 0 && d + 1 < DrawItems()->Count() && DrawItems()->GetItems(d + 1)->ItemNo == lastItem) ++d;
  return d;
}

// Counts how many characters one Backspace removes when index is the character just before the
// caret. The second half of a surrogate pair takes the first with it, giving 2. By word, "ab cd"
// with index 5 goes back to the stop before "c" and gives 2.
int TRFEditRFData::CharsToDelete(const TCustomRFItemInfo* item, int index, bool byWord) {
  if (!byWord) return item->IsUnicode() && index > 1 && IsLowSurrogateAt(item->ItemText, index - 1) ? 2 : 1;
  int n = 1;
  for (; index >= 2 && !WordStop(item, index, false); --index) ++n;
  return n;
}

int TRFEditRFData::CharsDeletedInText(int itemNo, int offs, bool byWord) {
  const TCustomRFItemInfo* item = GetItem(itemNo);
  const int n = item->StyleNo >= 0 && offs > 1 ? CharsToDelete(item, offs - 1, byWord) : 0;
  // 0 means that the item would be left without text, or that nothing stands before the caret in
  // it. Backspace then removes the item itself, or joins paragraphs, instead of cutting text.
  return n < ItemLength(itemNo) ? n : 0;
}

bool TRFEditRFData::KeyDeletesInsideText(bool forward, bool byWord) {
  if (!CaretValid() || GetPartialSelectedItem() || (forward && IsCaretAtLineEnd())) return false;
  // Delete is a step to the right followed by Backspace, so the question is asked for the next
  // position. At a line's end Delete may join lines, and the answer is no.
  const int posIndex = CaretPosIndex + (forward ? 1 : 0);
  const int itemNo = DrawItems()->GetItems(CharEnds->Get(posIndex)->DrawIndex)->ItemNo;
  return CharsDeletedInText(itemNo, CharEndOffset(posIndex), byWord) > 0;
}

// Handles, in this order, the document's start, line edges that only move the caret, a list
// marker, a paragraph's start, characters inside text, and a whole item. The deleting branches
// leave the caret's new place and the number of items lost, delta, to a common ending that lays
// out, renumbers and places the caret.
void TRFEditRFData::BackspaceKey(bool byWord) {
  if (!CaretValid()) return;
  const int i = GetCurItemNo(), k = GetOffsetInCurItem();
  if (IsParaProtected(i)) return Beep();
  TCustomRFItemInfo* item = GetItem(i);
  const bool atItemStart = k <= ItemStartOffset(i);
  if (atItemStart && IsCaretAtLineStart()) {
    if (i == 0) {  // the document's start: only a page break before it goes
      if (item->GetNewPageBefore()) editor_->RemoveCurrentPageBreak();
      return;
    }
    TCustomRFItemInfo* prev = GetItem(i - 1);
    // Beside an item that takes a full line nothing can be joined, so the caret just steps back.
    // An empty text below such an item goes on and is deleted.
    if (item->QueryBool(0) || (prev->QueryBool(0) && (item->StyleNo < 0 || !item->ItemText.empty()))) {
      CaretLeft(false, false);
      return;
    }
    if (!IsFromNewLine(i) && prev->StyleNo != rfsListMarker) {  // a wrapped line: from the end of the one above
      CaretLeft(false, false);
      return BackspaceKey(byWord);
    }
  }
  int firstDraw = FindDrawItemOfItem(std::max(i - 1, 0));
  const int lastDraw = LastParaDrawItem(i);
  BeginUndoSequence(rfutDelete, true);
  bool full = false;
  int delta = 0, caretItem = i, caretOffs = k;
  bool spellingTold = false;  // characters went inside the text: live spelling learnt which
  TRFNumbering numbering;
  auto refuse = [&] {
    // A refusal after the group was opened has to close it again and drop it if empty, or the user
    // would find an undo step that does nothing.
    UndoState = 0;
    UndoList->PopIfEmpty();
    Beep();
  };
  if (atItemStart && i > 0 && GetItem(i - 1)->StyleNo == rfsListMarker) {
    if (!DeleteListMarker(i - 1, full, numbering)) return refuse();
    // The marker was item i - 1, so its text has moved to that number, and the caret stays at the
    // text's start.
    delta = -1;
    caretItem = i - 1;
    caretOffs = ItemStartOffset(i - 1);
  } else if (atItemStart && !item->GetContinuesPara()) {
    TCustomRFItemInfo* prev = GetItem(i - 1);
    // A page break is removed by itself; joining with the paragraph before takes another key
    // press.
    if (item->GetNewPageBefore()) {
      Do_PageBreak(i, false);
    } else if (ParaHasOption(prev->ParaNo, rfpaoReadOnly) || ItemHasProtection(i, rfprParaStartProtect)) {
      return refuse();
    } else if (item->StyleNo >= 0 && item->ItemText.empty() && (i + 1 == ItemCount() || IsFromNewLine(i + 1))) {
      if (ItemHasProtection(i, rfprDeleteProtect) || ParaHasPersistentCP(i)) return refuse();
      Do_DeleteItem(i, full);
      delta = -1;
      caretItem = i - 1;
      caretOffs = ItemEndOffset(i - 1);
    } else if (prev->StyleNo >= 0 && prev->ItemText.empty()) {
      if (ItemHasProtection(i - 1, rfprDeleteProtect) || ParaHasPersistentCP(i - 1)) return refuse();
      const bool hadBreak = prev->GetLineBreakBefore();
      Do_DeleteItem(i - 1, full);
      if (!hadBreak) Do_BR(i - 1, false, full);
      delta = -1;
      caretItem = i - 1;
      caretOffs = ItemStartOffset(i - 1);
    } else {
      if (ParaHasPersistentCP(i)) return refuse();
      Do_NewLine(i, true, full, -1);
      caretOffs = ItemStartOffset(i);
      if (item->StyleNo >= 0 && prev->StyleNo >= 0 && CanMergeTextItems(i - 1, prev, false, item)) {
        caretItem = i - 1;
        // Taken before joining, since that is where the second text will begin: "abc" and "def"
        // join with the caret at offset 4.
        caretOffs = ItemEndOffset(i - 1);
        ConcateItems(i - 1);
        delta = -1;
      }
    }
  } else if (const int n = CharsDeletedInText(i, k, byWord); n > 0) {
    if (ItemHasProtection(i, rfprModifyProtect)) return refuse();
    caretOffs = k - n;
    firstDraw = FindDrawItemOfItem(i);  // the paragraph before stays as it is
    // Both spelling offsets are worked out before the cut, while the characters they count are
    // still there. If the application then changed tag or style, the item is checked as a whole
    // instead.
    const int from = SpellingOffset(i, caretOffs), to = SpellingOffset(i, k);
    spellingTold = !CutItemText(i, caretOffs, n);
    if (spellingTold) TellSpellingCharsDeleted(i, from, to);
  } else {
    if (ItemHasProtection(i, rfprDeleteProtect)) return refuse();
    const bool alone = (IsFromNewLine(i) || (i > 0 && GetItem(i - 1)->StyleNo == rfsListMarker)) &&
                       (i + 1 == ItemCount() || IsFromNewLine(i + 1));
    // The only item of its line is replaced by an empty text, which keeps the line, its breaks and
    // its checkpoint.
    if (alone) {
      TCustomRFItemInfo* empty = CreateTextItem(RFDuplicateItemTag(item->Tag, TagsArePChars()), CurParaStyleNo,
                                                item->GetLineBreakBefore(), item->GetContinuesPara(), CurTextStyleNo);
      if (item->Checkpoint) empty->Checkpoint = TRFCPInfo::CreateCopy(*item->Checkpoint, TagsArePChars());
      Do_DeleteItem(i, full);
      AnsiString none;
      Do_InsertItem(i, none, empty, false, full);
      caretOffs = 1;
    } else {
      // A checkpoint that has to stay in its paragraph moves to a neighbour first; with no place
      // for it the deletion is refused.
      if (!SavePersistentCheckpoint(i, false)) return refuse();
      const bool continued = item->GetContinuesPara();
      const bool lineBreak = item->GetLineBreakBefore();
      const Integer paraNo = item->ParaNo;
      Do_DeleteItem(i, full);
      delta = -1;
      // If the deleted item continued a line, the caret goes to the end of the item before. If it
      // started one, the item that follows takes over the paragraph or line start and the caret
      // stands before it.
      if (continued || i == ItemCount()) {
        caretItem = i - 1;
        caretOffs = ItemEndOffset(i - 1);
      } else {
        Do_NewLine(i, false, full, paraNo);
        if (lineBreak) Do_BR(i, true, full);
        caretOffs = ItemStartOffset(i);
      }
    }
  }
  if (!spellingTold) AfterItemTextChange(std::max(caretItem, 0), 0, true);
  ReformatAround(full, firstDraw, delta, lastDraw);
  RenumberListsAndSequences(numbering, GetLastParaItem(std::max(caretItem, 0)));
  UndoState = 0;
  SetCaretAt(caretItem, caretOffs, true);
  Changed();
}

// An empty part is no deletion and passes. Removing a whole item asks for rfprDeleteProtect,
// removing a piece of text for rfprModifyProtect.
bool TRFEditRFData::CanDeletePart(int itemNo, int from, int to) {
  if (from >= to) return true;
  if (GetItem(itemNo)->StyleNo < 0) return !ItemHasProtection(itemNo, rfprDeleteProtect);
  const bool whole = from <= ItemStartOffset(itemNo) && to >= ItemEndOffset(itemNo);
  return !ItemHasProtection(itemNo, whole ? rfprDeleteProtect : rfprModifyProtect);
}

// Tells whether DeleteSelection may go ahead, without changing anything. With nothing selected the
// answer is true unless partly selected cells refuse to be cleared.
bool TRFEditRFData::CanDelete() {
  if (!SelectionExists(false)) {
    TCustomRFItemInfo* item = GetPartialSelectedItem();
    return !item || !item->HasPartialSelection() || item->CanClearSelectedCells();
  }
  int first = 0, firstOffs = 0, last = 0, lastOffs = 0;
  GetOrderedSelectionBounds(first, firstOffs, last, lastOffs);
  for (int i = first + 1; i < last; ++i)
    if (ItemHasProtection(i, rfprDeleteProtect)) return false;
  if (first == last) {
    if (!CanDeletePart(first, firstOffs, lastOffs)) return false;
  } else if (!CanDeletePart(first, firstOffs, ItemEndOffset(first)) ||
             !CanDeletePart(last, ItemStartOffset(last), lastOffs)) {
    return false;
  }
  // A protected paragraph may be deleted whole but not in part: the first one must be selected
  // from its very start, and the last one, below, up to its very end.
  if (IsParaProtected(first) && !(IsFromNewLine(first) && GetItem(first)->GetContinuesPara() == false &&
                                  firstOffs <= ItemStartOffset(first)))
    return false;
  if (IsParaProtected(last) &&
      !(lastOffs >= ItemEndOffset(last) && (last + 1 == ItemCount() || !GetItem(last + 1)->GetContinuesPara())))
    return false;
  if (ParaHasOption(CurParaStyleNo, rfpaoReadOnly)) return false;
  // Joined paragraphs: no persistent checkpoint may leave its paragraph.
  bool crossed = false;
  for (int j = first + 1; j <= last; ++j) {
    crossed = crossed || IsParaStart(j);
    if (crossed && HasPersistentCP(j)) return false;
  }
  // When paragraphs join, the rest of the last paragraph moves as well, so a persistent checkpoint
  // in that rest also forbids the deletion.
  return !crossed || last + 1 >= ItemCount() || IsParaStart(last + 1) || !ParaHasPersistentCP(last + 1);
}

bool TRFEditRFData::ParaHasPersistentCP(int itemNo) const {
  for (int j = GetFirstParaItem(itemNo), last = GetLastParaItem(itemNo); j <= last; ++j)
    if (HasPersistentCP(j)) return true;
  return false;
}

// Moves a persistent checkpoint off an item about to be deleted: to the next item, unless backward
// is set, else to the one before. The neighbour must be in the same paragraph and have none of its
// own. False means that there is no such place; an item without one gives true.
bool TRFEditRFData::SavePersistentCheckpoint(int itemNo, bool backward) {
  if (!HasPersistentCP(itemNo)) return true;
  if (!backward && itemNo + 1 < ItemCount() && !IsParaStart(itemNo + 1) && !HasPersistentCP(itemNo + 1)) {
    Do_MoveCP(itemNo, itemNo + 1);
    return true;
  }
  if (itemNo > 0 && !IsParaStart(itemNo) && !HasPersistentCP(itemNo - 1)) {
    Do_MoveCP(itemNo, itemNo - 1);
    return true;
  }
  return false;
}

bool TRFEditRFData::DeleteListMarker(int markerNo, bool& full, TRFNumbering& numbering) {
  if (ItemHasProtection(markerNo, rfprDeleteProtect) || !SavePersistentCheckpoint(markerNo, false)) return false;
  // Collected while the marker is still in the document, because its list and its place in the
  // numbering cannot be found afterwards.
  numbering = CollectListsAndSequences(markerNo, markerNo, true);
  const TCustomRFItemInfo* marker = GetItem(markerNo);
  const bool pageBreak = marker->GetNewPageBefore();
  const Integer paraNo = marker->ParaNo;
  Do_DeleteItem(markerNo, full);
  if (markerNo < ItemCount() && GetItem(markerNo)->GetContinuesPara()) {
    // The text behind the marker had continued its line; it now starts the paragraph and inherits
    // the page break.
    Do_NewLine(markerNo, false, full, paraNo);
    if (pageBreak) Do_PageBreak(markerNo, true);
  }
  return true;
}

// Delete at the end of item i before a list item n: the marker goes and its text joins the line,
// in one undo step.
void TRFEditRFData::DeleteMarkerOfNextPara(int i, int n) {
  if (IsParaProtected(n) || ItemHasProtection(n + 1, rfprParaStartProtect) || ParaHasPersistentCP(n)) return Beep();
  const int firstDraw = CaretDrawItemNo, lastDraw = LastParaDrawItem(n);
  const int caretOffs = ItemEndOffset(i);
  BeginUndoSequence(rfutDelete, true);
  bool full = false;
  TRFNumbering numbering;
  if (!DeleteListMarker(n, full, numbering)) {
    UndoState = 0;
    UndoList->PopIfEmpty();
    return Beep();
  }
  int delta = -1;
  if (n < ItemCount()) {
    // The marker is gone, so n now names the text that followed it.
    Do_NewLine(n, true, full, -1);
    if (CanMergeTextItems(i, GetItem(i), false, GetItem(n))) {
      ConcateItems(i);
      --delta;
    }
  }
  AfterItemTextChange(i, 0, true);
  ReformatAround(full, firstDraw, delta, lastDraw);
  RenumberListsAndSequences(numbering, GetLastParaItem(i));
  UndoState = 0;
  SetCaretAt(i, caretOffs, true);
  Changed();
}

// Removes what is selected apart from the first item of a longer selection, or a single item
// selected whole, which the caller deals with. Returns whether something of the last item stays.
// Works from the back, so the numbers in front remain valid.
bool TRFEditRFData::DeleteSelectedParts(int first, int firstOffs, int last, int lastOffs, bool& full) {
  if (first == last) {
    if (GetItem(first)->StyleNo < 0 || (firstOffs <= ItemStartOffset(first) && lastOffs >= ItemEndOffset(first)))
      return false;
    CutItemText(first, firstOffs, lastOffs - firstOffs);
    return true;
  }
  bool lastRest = true;
  if (lastOffs >= ItemEndOffset(last)) {
    Do_DeleteItem(last, full);
    lastRest = false;
  } else if (GetItem(last)->StyleNo >= 0 && lastOffs > ItemStartOffset(last)) {
    // With lastOffs 4 the first three characters go.
    CutItemText(last, 1, lastOffs - 1);
  }
  if (first + 1 <= last - 1) Do_DeleteItems(first + 1, last - 1, full);
  return lastRest;
}

// Removes the first item whole and settles how its line goes on, giving the caret's place through
// caretItem and caretOffs.
void TRFEditRFData::DeleteWholeFirst(int first, bool lastRest, bool& full, int& caretItem, int& caretOffs) {
  TCustomRFItemInfo* item = GetItem(first);
  const bool startsLine = IsFromNewLine(first) || (first > 0 && GetItem(first - 1)->StyleNo == rfsListMarker);
  const bool endsLine = !lastRest && (first + 1 == ItemCount() || !GetItem(first + 1)->GetContinuesPara());
  caretItem = first;
  // Nothing would be left of the line, so an empty text takes the item's place and line start.
  if (startsLine && endsLine) {
    TCustomRFItemInfo* empty = CreateTextItem(RFDuplicateItemTag(item->Tag, TagsArePChars()), item->ParaNo,
                                              item->GetLineBreakBefore(), item->GetContinuesPara(), CurTextStyleNo);
    if (HasPersistentCP(first)) empty->Checkpoint = TRFCPInfo::CreateCopy(*item->Checkpoint, TagsArePChars());
    Do_DeleteItem(first, full);
    AnsiString none;
    Do_InsertItem(first, none, empty, false, full);
    caretOffs = ItemStartOffset(first);
    return;
  }
  SavePersistentCheckpoint(first, false);
  const bool continued = item->GetContinuesPara(), lineBreak = item->GetLineBreakBefore();
  const Integer paraNo = item->ParaNo;
  Do_DeleteItem(first, full);
  if (continued || first == ItemCount()) {
    caretItem = first - 1;
    caretOffs = ItemEndOffset(first - 1);
    // What is left of the last paragraph moves up to the line that the deleted item had continued.
    if (lastRest && first < ItemCount() && !GetItem(first)->GetContinuesPara()) Do_NewLine(first, true, full, -1);
    return;
  }
  Do_NewLine(first, false, full, paraNo);
  if (lineBreak) Do_BR(first, true, full);
  caretOffs = ItemStartOffset(first);
}

// One persistent checkpoint inside the selection moves before it: the first item's (when its selected part
// reaches its end), else the first one before a paragraph start, or the last item's when that goes whole.
void TRFEditRFData::SaveSelectedCheckpoint(int first, int firstOffs, int last, int lastOffs) {
  int saved = -1;
  bool paraMet = false;
  if (HasPersistentCP(first) && firstOffs < ItemEndOffset(first)) {
    saved = first;
  } else {
    for (int j = first + 1; j < last && saved < 0; ++j) {
      if (IsParaStart(j)) {
        paraMet = true;
        break;
      }
      if (HasPersistentCP(j)) saved = j;
    }
    if (!paraMet && last != first && !IsParaStart(last) && lastOffs >= ItemEndOffset(last) && HasPersistentCP(last))
      saved = last;
  }
  if (saved < 0) return;
  // If the first item goes from its start, the checkpoint needs the item before it in the same
  // paragraph; otherwise the first item's remaining head can hold it.
  const bool fromStart = GetItem(first)->StyleNo < 0 ? firstOffs == 0 : firstOffs <= ItemStartOffset(first);
  const int to = fromStart && first > 0 && !IsParaStart(first) ? first - 1 : first;
  if (to < saved) Do_MoveCP(saved, to);
}

// Returns true also when there was nothing to delete, so that code replacing a selection can go on
// to insert; false means refused, with a beep.
bool TRFEditRFData::DeleteSelection() {
  if (!SelectionExists(false)) {
    TCustomRFItemInfo* item = GetPartialSelectedItem();
    if (!item || !item->HasPartialSelection()) return true;
    if (item->CanClearSelectedCells()) return item->ClearSelectedCells();
    Beep();
    return false;
  }
  if (!CanDelete()) {
    Beep();
    return false;
  }
  int first = 0, firstOffs = 0, last = 0, lastOffs = 0;
  GetOrderedSelectionBounds(first, firstOffs, last, lastOffs);
  const TRFNumbering numbering = CollectListsAndSequences(first, last, true);
  BeginUndoSequence(rfutDelete, true);
  // The selection refers to draw items that are about to become outdated, so it is dropped before
  // the first item changes.
  Deselect(false);
  bool full = false;
  SaveSelectedCheckpoint(first, firstOffs, last, lastOffs);
  const bool lastRest = DeleteSelectedParts(first, firstOffs, last, lastOffs, full);
  int caretItem = first, caretOffs = firstOffs;
  const bool firstWhole = GetItem(first)->StyleNo < 0 ? firstOffs == 0 : firstOffs <= ItemStartOffset(first);
  if (first != last && !firstWhole) {
    CutItemText(first, firstOffs, ItemEndOffset(first) - firstOffs);
    // The rest of the last item still starts its paragraph; it now continues the line of the first
    // one.
    if (lastRest && first + 1 < ItemCount() && !GetItem(first + 1)->GetContinuesPara())
      Do_NewLine(first + 1, true, full, -1);
  } else if (first != last || !lastRest) {
    DeleteWholeFirst(first, lastRest && first != last, full, caretItem, caretOffs);
  }
  // The two sides of the gap may be texts of the same style, in which case they become one item.
  // The caret's item and offset stay right, because the text is appended behind it.
  if (caretItem >= 0 && caretOffs >= ItemEndOffset(caretItem)) JoinTextItems(caretItem, caretItem + 1);
  caretItem = std::max(caretItem, 0);
  AfterItemTextChange(caretItem, 0, true);
  Format(false, true, 0, 0, false, nullptr);
  Invalidate();
  RenumberListsAndSequences(numbering, GetLastParaItem(caretItem));
  UndoState = 0;
  SetCaretAt(caretItem, std::min(caretOffs, ItemEndOffset(caretItem)), true);
  Changed();
  return true;
}

// Mostly a step to the right followed by Backspace, so both keys share the same rules. At a line's
// end the cases below come first.
void TRFEditRFData::DeleteKey() {
  if (!CaretValid()) return;
  if (IsParaProtected(GetCurItemNo())) return Beep();
  if (IsCaretAtLineEnd()) {
    const int d = CharEnds->Get(CaretPosIndex)->DrawIndex;
    if (d + 1 >= DrawItems()->Count()) {
      const int i = GetCurItemNo();
      // At the very end of the document Delete removes just an empty last line.
      if (GetItem(i)->StyleNo >= 0 && GetItem(i)->ItemText.empty() && i > 0) BackspaceKey();
      return;
    }
    const int i = DrawItems()->GetItems(d)->ItemNo, n = DrawItems()->GetItems(d + 1)->ItemNo;
    // Stepping right would pass over the list marker, so a following list item is handled apart.
    if (n != i && GetItem(n)->StyleNo == rfsListMarker && n + 1 < ItemCount() &&
        GetItem(n + 1)->GetContinuesPara() && !GetItem(i)->QueryBool(0))
      return DeleteMarkerOfNextPara(i, n);
    if (GetItem(i)->QueryBool(0) ||
        (GetItem(n)->QueryBool(0) && (GetItem(i)->StyleNo < 0 || !GetItem(i)->ItemText.empty()))) {
      CaretRight(false, false);
      return;
    }
    // A wrapped line: Delete at the next line's start, unless a hidden space between the lines goes.
    int endItem = -1, endOffs = 0, nextItem = -1, nextOffs = 0;
    DrawItemToItem(d, GetOffsAfterDrawItem(d), endItem, endOffs);
    DrawItemToItem(d + 1, GetOffsBeforeDrawItem(d + 1), nextItem, nextOffs);
    // Both lines belong to one item and the second begins at the offset where the first ends, so
    // no character is hidden between them. If the first ends at offset 9 and the second begins at
    // 10, one lies between, and it is deleted below.
    const bool contiguous = n == i && endOffs == nextOffs;
    if ((n != i && GetItem(n)->GetContinuesPara()) || contiguous) {
      CaretRight(false, false);
      return DeleteKey();
    }
  }
  CaretRight(false, false);
  BackspaceKey();
}

// Inserts one item at the caret and lays out around it. It takes the item over and frees it on
// refusal. No undo group is opened and Changed is not called; both are the caller's part, as in
// NewItemForText.
bool TRFEditRFData::InsertItem(TCustomRFItemInfo* item, AnsiString& text, bool caretBefore) {
  if (State[dsWholeSelected]) {
    RFFreeUndoItem(item, nullptr);
    Beep();
    return false;
  }
  if (item->StyleNo != rfsBreak) item->ParaNo = CurParaStyleNo;
  bool full = false;
  int itemsAdded = 0, itemNo = -1;
  // Insertion splits and shifts items, so the caret's draw item is noted beforehand for the
  // layout.
  const int caretDrawItemNo = CaretDrawItemNo;
  if (!InsertItemAtCaret(item, text, false, full, itemsAdded, itemNo, false)) {
    Beep();
    return false;
  }
  ReformatAround(full, caretDrawItemNo, itemsAdded);
  UpdateListsAfterEdit(itemNo, itemNo);
  SetCaretAt(itemNo, caretBefore ? ItemStartOffset(itemNo) : ItemEndOffset(itemNo), true);
  return true;
}

bool TRFEditRFData::InsertTextItem(AnsiString& text, bool caretBefore, Integer styleNo) {
  TCustomRFItemInfo* item = CreateTextItem(RFDuplicateItemTag(CurTag, TagsArePChars()), CurParaStyleNo, false,
                                           false, styleNo);
  item->ItemText = text;
  return InsertItem(item, text, caretBefore);
}

void TRFEditRFData::NewItemForText(const AnsiString& text) {
  TRFChangeScope change(editor_);
  if (!change) return;
  BeginUndoSequence(rfutInsert, true);
  AnsiString copy = text;
  InsertTextItem(copy, false, CurTextStyleNo);
  UndoState = 0;
  Invalidate();
  Changed();
}

void TRFEditRFData::InsertChar(char ch) {
  if (!GetRFStyle() || State[dsWholeSelected]) return Beep();
  // The first half of a double-byte character waits here without a change to the document. The
  // next call joins it with its second half, and the pending byte goes back to 0.
  if (!pendingLeadByte_ && IsDBCSLeadByteEx(RFGetKeyboardCodePage(), static_cast<Byte>(ch))) {
    pendingLeadByte_ = ch;
    return;
  }
  AnsiString text = pendingLeadByte_ ? AnsiString{pendingLeadByte_, ch} : AnsiString(1, ch);
  pendingLeadByte_ = 0;
  // typed in the keyboard's code page, whatever the style's is
  const AnsiString raw = RFKeyboardAnsiToRawUnicode(text);
  if (!raw.empty()) InsertText(CurStyleText(RFRawUnicodeToWideString(raw)));
}

// Inserts text already encoded for the current style, as CurStyleText returns it. It goes into the
// caret's item, into the next item of the line if that has the current style, or into a new item.
void TRFEditRFData::InsertText(const AnsiString& text) {
  if (!GetRFStyle() || State[dsWholeSelected] || text.empty()) return Beep();
  EnsureNotEmpty();
  if (!CaretValid()) return Beep();
  int i = GetCurItemNo(), k = GetOffsetInCurItem();
  if (IsParaProtected(i)) return Beep();
  bool newItem = false;
  if (GetItem(i)->StyleNo != CurTextStyleNo) {
    const TCustomRFItemInfo* at = GetItem(i);
    // Inside an item of another style a new item has to split it. At its end the text may still go
    // to the start of the following item.
    const bool inside = at->StyleNo >= 0 ? k < ItemEndOffset(i) : k == 0;
    const int next = CharEnds->Get(CaretPosIndex)->DrawIndex + 1;
    if (inside || next >= DrawItems()->Count()) {
      newItem = true;
    } else {
      const int nextItem = DrawItems()->GetItems(next)->ItemNo;
      if (nextItem != i && !IsFromNewLine(nextItem) && GetItem(nextItem)->StyleNo == CurTextStyleNo) {
        i = nextItem;
        k = ItemStartOffset(i);
      } else {
        newItem = true;
      }
    }
  }
  if (!newItem) {
    // Text that must not be joined with other text gets a new neighbour. Text that must not be
    // modified refuses typing inside it but allows a new item at either edge.
    if (ItemHasProtection(i, rfprConcateProtect)) {
      newItem = true;
    } else if (ItemHasProtection(i, rfprModifyProtect)) {
      if (k > ItemStartOffset(i) && k < ItemEndOffset(i)) return Beep();
      newItem = true;
    }
  }
  if (newItem) return NewItemForText(text);
  TCustomRFItemInfo* t = GetItem(i);
  const TRFItemOptions options = ItemOptions(t);
  const int length = RFItemTextLength(text, options);
  const Integer oldWidth = CalculateMinItemWidth(i);
  const int caretDrawItemNo = CaretDrawItemNo;
  // A single character is recorded through AddTyping and told to live spelling at its exact place.
  // Longer text makes an ordinary insertion record and has the item checked anew.
  if (length == 1 && !TypedItemRetagged(i, k, text)) {
    AnsiString newText = t->ItemText;
    RFInsertItemText(text, newText, k, options);
    // Recorded before the text changes. If the application changed the item's tag or style,
    // TypedItemRetagged has already inserted and recorded the character, and this branch is passed
    // over.
    UndoList->AddTyping(i, k, editor_, t->IsUnicode());
    ItemAction(rfiaTextModified, t, newText);
    t->ItemText = newText;
    TellSpellingCharTyped(i, k);
  } else if (length > 1) {
    BeginUndoSequence(rfutInsertText, true);
    Do_InsertSubstring(i, k, text);
    UndoState = 0;
    AfterItemTextChange(i, 0, true);
  }
  ReformatAround(WidthChangeNeedsFull(oldWidth, CalculateMinItemWidth(i)), caretDrawItemNo, 0, -1, true);
  SetCaretAt(i, k + length, true);
  Changed();
}

// One character typed into item i at k: the application sees the item holding the new text and may give
// it another tag or style; then the character goes in as an undoable insertion of the same group.
bool TRFEditRFData::TypedItemRetagged(int i, int k, const AnsiString& ch) {
  TCustomRFItemInfo* t = GetItem(i);
  // An empty item may still carry an older paragraph style; with its first character it takes the
  // current one.
  if (t->ItemText.empty()) t->ParaNo = CurParaStyleNo;
  if (!editor_->OnItemTextEdit) return false;
  const AnsiString oldText = t->ItemText;
  // The handler reads the item itself, so the new text stands in it during the call without a
  // record. It is taken out again afterwards, and on an exception too, so that the recorded
  // insertion starts from the old text.
  RFInsertItemText(ch, t->ItemText, k, ItemOptions(t));
  bool changed = false;
  try {
    changed = DoItemTextEditEx(oldText, i, rfutTyping);
  } catch (...) {
    t->ItemText = oldText;
    throw;
  }
  t->ItemText = oldText;
  if (!changed) return false;
  // DoItemTextEditEx has opened the typing group and left it open, so the character joins the same
  // undo step as the new tag or style.
  Do_InsertSubstring(i, k, ch);
  UndoState = 0;
  AfterItemTextChange(i, 0, true);
  return true;
}

// Cuts text and lets the application answer. True means that it changed the tag or style, so
// callers cannot treat the edit as a simple removal of characters. The old text is copied only if
// there is a handler to receive it.
bool TRFEditRFData::CutItemText(int itemNo, int index, int count) {
  const AnsiString oldText = editor_->OnItemTextEdit ? GetItem(itemNo)->ItemText : AnsiString();
  Do_DeleteSubstring(itemNo, index, count);
  return DoItemTextEdit(oldText, itemNo);
}

void TRFEditRFData::ConcateItems(int itemNo) {
  const AnsiString oldText = editor_->OnItemTextEdit ? GetItem(itemNo)->ItemText : AnsiString();
  Do_Concate(itemNo);
  DoItemTextEdit(oldText, itemNo);
}

bool TRFEditRFData::DoItemTextEdit(const AnsiString& oldText, int itemNo) {
  return DoItemTextEditEx(oldText, itemNo, rfutNone);
}

// The handler answers with the item's tag and actual style; a style outside the style sheet is not taken.
bool TRFEditRFData::DoItemTextEditEx(const AnsiString& oldText, int itemNo, Byte groupType) {
  if (!editor_->OnItemTextEdit) return false;
  TCustomRFItemInfo* item = GetItem(itemNo);
  TRFTag tag = RFDuplicateItemTag(item->Tag, TagsArePChars());
  const Integer oldStyleNo = GetActualStyle(item);
  Integer styleNo = oldStyleNo;
  editor_->OnItemTextEdit(editor_->RootEditor(), oldText, this, itemNo, tag, styleNo);
  const bool tagChanged = !RFTagsEqual(tag, item->Tag, TagsArePChars());
  // A style number is taken only from 0 up to the last style of the sheet.
  const bool styleChanged =
      styleNo != oldStyleNo && styleNo >= 0 && styleNo < GetRFStyle()->TextStyles()->Count();
  if (!tagChanged && !styleChanged) return false;
  // rfutNone means that the caller's undo group is already open and takes these records.
  if (groupType != rfutNone) BeginUndoSequence(groupType, true);
  // The tag is this method's own duplicate, possibly changed by the handler, so the item takes it
  // as it is.
  if (tagChanged) Do_Tag(itemNo, tag, true);
  if (styleChanged) Do_StyleNo(itemNo, styleNo);
  return true;
}

// Hyperlinks.

void TRFEditRFData::EnableJumps(bool force) {
  // Links are live in a read-only editor. An editable one gets them only by force, which saving
  // uses.
  if ((!force && !editor_->ReadOnly()) || LastMouseItem()) return;  // an item holding the mouse keeps the links
  ClearJumps();
  int jumpNo = 0;
  BuildJumpsCoords(jumpNo);
  SetDocumentFlags(GetDocumentFlags() | dfUseJumps);
  State[dsJumpHovered] = false;
  Invalidate();
}

void TRFEditRFData::DisableJumps() {
  if (editor_->ReadOnly() || LastMouseItem() || !(GetDocumentFlags() & dfUseJumps)) return;
  ClearJumps();
  SetDocumentFlags(GetDocumentFlags() & ~dfUseJumps);
  State[dsJumpHovered] = false;
  // Shows the caret again without touching the current styles, which brings back the hover of a
  // link at the caret.
  if (CaretValid()) ChangeCaret(false, false, false, true);
  Invalidate();
}

template <class TSave>
bool TRFEditRFData::SaveWithJumps(const TSave& save) {
  // The savers need the link numbers that EnableJumps builds and that an editable document does
  // without. They are built for the time of the save and dropped by a destructor, so an exception
  // does not leave links active. In a read-only editor DisableJumps returns at once and they stay.
  if (!(GetDocumentFlags() & dfEditorData)) return save();
  EnableJumps(true);
  struct TDone {
    TRFEditRFData* Data;
    ~TDone() {
      if (Data->GetDocumentFlags() & dfEditorData) Data->DisableJumps();
    }
  } done{this};
  return save();
}

bool TRFEditRFData::SaveRTFToStream(TStream* stream, bool selectionOnly, TColor color, TCustomRFData* header,
                                    TCustomRFData* footer) {
  return SaveWithJumps(
      [&] { return TRichFlowRFData::SaveRTFToStream(stream, selectionOnly, color, header, footer); });
}

bool TRFEditRFData::SaveHTMLToStream(TStream* stream, std::string_view path, const AnsiString& title,
                                     TRFHTMLSaveOptions options, TColor color, int left, int top, int right,
                                     int bottom, std::string_view imagesPrefix, TRFBackground* background) {
  return SaveWithJumps([&] {
    return TRichFlowRFData::SaveHTMLToStream(stream, path, title, options, color, left, top, right, bottom,
                                             imagesPrefix, background);
  });
}

bool TRFEditRFData::SaveHTMLToStreamEx(TStream* stream, std::string_view path, const AnsiString& title,
                                       std::string_view imagesPrefix, std::string_view externalCSS,
                                       std::string_view extraStyles, std::string_view checkpointPrefix,
                                       TRFHTMLSaveOptions options, TColor color, TColor& currentColor, int left,
                                       int top, int right, int bottom, TRFBackground* background) {
  return SaveWithJumps([&] {
    return TRichFlowRFData::SaveHTMLToStreamEx(stream, path, title, imagesPrefix, externalCSS, extraStyles,
                                               checkpointPrefix, options, color, currentColor, left, top, right,
                                               bottom, background);
  });
}

// Resizing and drag and drop.

int TRFEditRFData::GetSingleSelectedItem() {
  if (!SelectionExists(false)) return -1;
  int first = 0, firstOffs = 0, last = 0, lastOffs = 0;
  GetOrderedSelectionBounds(first, firstOffs, last, lastOffs);
  // An end that merely touches an item does not count. With a selection from the end of text 3 to
  // behind picture 4, first moves on to 4 and the picture is found to be selected alone.
  if (firstOffs >= ItemEndOffset(first)) {
    if (++first >= ItemCount()) return -1;
    firstOffs = ItemStartOffset(first);
  }
  if (lastOffs <= ItemStartOffset(last)) {
    if (--last < 0) return -1;
    lastOffs = ItemEndOffset(last);
  }
  const bool whole = first == last && firstOffs <= ItemStartOffset(first) && lastOffs >= ItemEndOffset(last);
  // -1 for several items, for part of a text, and for no selection.
  return whole ? first : -1;
}

int TRFEditRFData::GetResizableSelectedItem() {
  // A read-only editor shows grips only if its document flags allow resizing by dragging.
  if ((editor_->ReadOnly() && !(GetDocumentFlags() & dfReadOnlyDragResize)) ||
      editor_->EditorOptions.Contains(rfoNoImageResize))
    return -1;
  const int itemNo = GetSingleSelectedItem();
  if (itemNo < 0 || GetItem(itemNo)->StyleNo >= 0 || !GetItem(itemNo)->QueryBool(7) || IsParaProtected(itemNo))
    return -1;
  return itemNo;
}

// Builds the resizer anew for the single selected item that allows it, or removes it. During a
// partial layout the draw items are not final, and nothing is done.
void TRFEditRFData::UpdateResizer() {
  if (State[dsPartialFormatting]) return;
  const bool had = static_cast<bool>(Resizer);
  Resizer.reset();
  resizeFrameShown_ = false;
  const int itemNo = GetResizableSelectedItem();
  const int drawIndex = itemNo >= 0 ? FindDrawItemOfItem(itemNo) : -1;
  if (drawIndex >= 0) {
    TCustomRFItemInfo* item = GetItem(itemNo);
    // The resizer keeps a pointer to the draw item, which a layout may replace; CheckResizer must
    // run before it is used again.
    Resizer.reset(new TRFItemResizer(DrawItems()->GetItems(drawIndex), drawIndex, item));
    Resizer->GripsOutside = item->QueryBool(8) ? 1 : 0;
  }
  if (had || Resizer) Invalidate();
}

void TRFEditRFData::CheckResizer() {
  // A resizer in the middle of a drag is kept, since replacing it would end the drag.
  if (!Resizer || Resizer->Dragging) return;
  const int d = Resizer->DrawIndex;
  // The index, the draw item and the item must all still match, because after a layout the same
  // index can name something else.
  const bool sameDrawItem = d < DrawItems()->Count() && DrawItems()->GetItems(d) == Resizer->DrawItem &&
                            GetItem(Resizer->DrawItem->ItemNo) == Resizer->Item;
  if (!sameDrawItem || GetResizableSelectedItem() != Resizer->DrawItem->ItemNo) UpdateResizer();
}

// The frame is drawn once to show it and again to remove it. The flag follows each drawing, and
// the frame has to be taken off before DragTo changes the size it is drawn with.
void TRFEditRFData::ToggleResizeFrame() {
  Resizer->DrawDragRect(editor_->Canvas(), GetHOffs(), GetVOffs());
  resizeFrameShown_ = !resizeFrameShown_;
}

bool TRFEditRFData::ResizerMouseDown(Integer x, Integer y) {
  CheckResizer();
  if (!Resizer || !Resizer->BeginDrag(x, y, GetHOffs(), GetVOffs())) return false;
  ToggleResizeFrame();
  SetCursor(crCross);
  return true;
}

bool TRFEditRFData::ResizerMouseMove(TShiftState shift, Integer x, Integer y) {
  CheckResizer();
  if (!Resizer) return false;
  if (Resizer->Dragging) {
    // Off at the old size, then the new size, then on again.
    if (resizeFrameShown_) ToggleResizeFrame();
    Resizer->DragTo(shift, x, y, GetHOffs(), GetVOffs());
    ToggleResizeFrame();
    return true;
  }
  Byte grip = 0;
  if (!Resizer->GetGripAt(x, y, grip, GetHOffs(), GetVOffs())) return false;
  SetCursor(TRFItemResizer::GetGripCursor(grip));
  return true;
}

bool TRFEditRFData::ResizerMouseUp(TShiftState shift, Integer x, Integer y) {
  if (!Resizer || !Resizer->Dragging) return false;
  if (resizeFrameShown_) ToggleResizeFrame();
  // Takes the release point as the final size, in case the mouse moved since the last move
  // message.
  Resizer->DragTo(shift, x, y, GetHOffs(), GetVOffs());
  Resizer->EndDrag();
  SetCursor(GetNormalCursor());
  // the resize formats the item again, which replaces the resizer's draw item
  const int itemNo = Resizer->DrawItem->ItemNo;
  ResizeItem(itemNo, Resizer->Width, Resizer->Height);
  return true;
}

bool TRFEditRFData::CancelResize() {
  if (!Resizer || !Resizer->Dragging) return false;
  if (resizeFrameShown_) ToggleResizeFrame();
  Resizer->CancelDrag();
  SetCursor(GetNormalCursor());
  return true;
}

int TRFEditRFData::DrawItemAt(Integer x, Integer y) {
  int offs = 0, drawIndex = -1;
  // Window coordinates become document coordinates by adding the scroll offsets.
  FindDrawItemAtPos(x + GetHOffs(), y + GetVOffs(), true, offs, drawIndex);
  return drawIndex;
}

// Selects an item by a click. Press and release must hit the same draw item, and a selection made
// by dragging in between is left alone.
void TRFEditRFData::ClickSelect(int pressDrawItem, Integer x, Integer y) {
  if (pressDrawItem < 0 || pressDrawItem != DrawItemAt(x, y) || SelectionExists(false)) return;
  const int itemNo = DrawItems()->GetItems(pressDrawItem)->ItemNo;
  const TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->StyleNo >= 0 || !(item->QueryBool(7) || item->QueryBool(10))) return;
  SetSelectionBounds(itemNo, 0, itemNo, 1);
  Invalidate();
}

// Brings the caret to the end of a selection set by other means, and lets the resizer follow. An
// end on a list marker moves to the piece behind it, as markers hold no caret.
void TRFEditRFData::AfterSelectionChange(bool makeVisible) {
  if (!editor_ || FSelEndNo < 0 || FSelEndNo >= DrawItems()->Count()) return;
  int endNo = FSelEndNo, endOffs = FSelEndOffs;
  if (GetItem(DrawItems()->GetItems(endNo)->ItemNo)->StyleNo == rfsListMarker && endNo + 1 < DrawItems()->Count()) {
    ++endNo;
    endOffs = GetOffsBeforeDrawItem(endNo);
  }
  CaretDrawItemNo = endNo;
  BuildCharEnds(endOffs - 2);
  ChangeCaret(false, makeVisible, true, false);
}

void TRFEditRFData::ResizeItem(int itemNo, Integer width, Integer height) {
  TCustomRFItemInfo* item = GetItem(itemNo);
  if (auto* rect = dynamic_cast<TRFRectItemInfo*>(item)) {
    // The size given includes the spacing on both sides: a width of 110 with Spacing 5 leaves 100
    // for the content. The lower limit of 1 is applied afterwards, because the subtraction can go
    // below zero.
    width -= 2 * rect->Spacing;
    height -= 2 * rect->Spacing;
  }
  width = std::max<Integer>(width, 1);
  height = std::max<Integer>(height, 1);
  TRFChangeScope change(editor_);
  if (!change) return;
  BeginUndoSequence(rfutModifyItem, true);
  // Keeps the height and width changes in one undo step; both exits turn the mode off again.
  SetUndoGroupMode(true);
  try {
    if (dynamic_cast<TRFControlItemInfo*>(item)) {
      Do_Resize(itemNo, width, height, true);
    } else {
      Integer minWidth = 0;
      // Read before the size changes, because ReformatItem compares it with the new width to
      // choose between a local and a whole layout.
      GetItemMinWidth(itemNo, minWidth);
      if (dynamic_cast<TRFRectItemInfo*>(item)) {
        Do_ExtraIntProperty(itemNo, rfepImageHeight, height);
        Do_ExtraIntProperty(itemNo, rfepImageWidth, width);
      }
      ReformatItem(itemNo, minWidth);
    }
  } catch (...) {
    SetUndoGroupMode(false);
    UndoState = 0;
    throw;
  }
  SetUndoGroupMode(false);
  UndoState = 0;
  Changed();
  if (editor_->OnItemResize) editor_->OnItemResize(editor_->RootEditor(), this, itemNo, -1, -1);
}

void TRFEditRFData::ResizeControl(int itemNo, Integer width, Integer height, bool reformat) {
  auto* item = dynamic_cast<TRFControlItemInfo*>(GetItem(itemNo));
  if (!item) throw ERichFlowError("Can't get or set this kind of information for this item");
  TControl* control = item->Control.get();
  if (!control || (control->Width() == width && control->Height() == height)) return;
  const Integer oldWidth = CalculateMinItemWidth(itemNo);
  // Names the control while its bounds are set from here, so that code reacting to the size change
  // can recognise it. It is cleared on an exception too.
  ResizingControl = control;
  try {
    control->SetBounds(control->Left(), control->Top(), width, height);
  } catch (...) {
    ResizingControl = nullptr;
    throw;
  }
  ResizingControl = nullptr;
  if (!reformat) return;
  const Integer newWidth = CalculateMinItemWidth(itemNo);
  const bool full = newWidth != oldWidth && (oldWidth >= DocumentWidth() || newWidth > DocumentWidth());
  ReformatFromItem(full, false, true, itemNo, false);
  Invalidate();
}

void TRFEditRFData::Do_Resize(int itemNo, Integer width, Integer height, bool reformat) {
  auto* item = dynamic_cast<TRFControlItemInfo*>(GetItem(itemNo));
  if (!item || !item->Control) return;
  TControl* control = item->Control.get();
  if (control->Width() == width && control->Height() == height) return;
  if (TRFUndoList* dest = GetUndoDest()) {
    auto* info = NewRecord<TRFUndoResizeInfo>(dest, rfudkModifyItem, itemNo);
    info->SavedWidth = control->Width();
    info->SavedHeight = control->Height();
    // The width before the change goes into the record, which gives an undo the value to compare
    // when it lays out again.
    info->OldMinWidth = CalculateMinItemWidth(itemNo);
  }
  ResizeControl(itemNo, width, height, reformat);
}

// One record for the whole tree: a cell's editor answers for its own window but its drop caret is the root's.
bool TRFEditRFData::KeepsDragDropCaret() { return (GetDocumentFlags() & dfMainData) && IsOutermost(); }

TRFDragDropCaretInfo* TRFEditRFData::GetDragDropCaretInfo() {
  if (KeepsDragDropCaret()) return dragDropCaretInfo_.get();
  return TRichFlowRFData::GetDragDropCaretInfo();
}

void TRFEditRFData::AddDragDropCaretInfoRef() {
  if (!KeepsDragDropCaret()) return;
  // Created with the first reference and freed with the last. Documents that do not keep the
  // record ignore both calls.
  if (!dragDropCaretInfo_) dragDropCaretInfo_ = std::make_unique<TRFDragDropCaretInfo>();
  ++dragDropCaretRefs_;
}

void TRFEditRFData::ReleaseDragDropCaretInfo() {
  if (!KeepsDragDropCaret() || !dragDropCaretInfo_) return;
  if (--dragDropCaretRefs_ <= 0) {
    dragDropCaretRefs_ = 0;
    dragDropCaretInfo_.reset();
  }
}

bool TRFEditRFData::InitDragging(IDropSource*& dropSource, DWORD& okEffects) {
  const bool started = TRichFlowRFData::InitDragging(dropSource, okEffects);
  // Moving means deleting the source, so the move effect is offered only if the selection could be
  // deleted and the editor permits changes.
  if (started && (GetDocumentFlags() & dfMainData) &&
      (!editor_->ReadOnly() || (GetDocumentFlags() & dfReadOnlyDragResize)) && CanDelete())
    okEffects |= DROPEFFECT_MOVE;
  return started;
}

// Runs of text.

namespace {

// The pieces of a run of text (RFCutTextRun) that become items: empty ones only at the start and after breaks.
std::vector<TRFTextPiece> SplitTextRun(std::string_view s, std::size_t unit, bool tabItems, bool pageBreaks) {
  std::vector<TRFTextPiece> pieces = RFCutTextRun(s, unit, tabItems, pageBreaks);
  std::vector<TRFTextPiece> kept;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    TRFTextPiece& p = pieces[i];
    if (p.Tab || !p.Text.empty()) {
      kept.push_back(p);
    } else if (i == 0 || p.Break) {
      // An empty piece before a tab would become an item without use, so the tab takes over its
      // break. Other empty pieces are kept only as the first piece or after a break, where they
      // stand for an empty line.
      if (i + 1 < pieces.size() && pieces[i + 1].Tab) pieces[i + 1].Break = p.Break;  // the tab starts the line
      else kept.push_back(p);
    }
  }
  return kept;
}

}  // namespace

void TRFEditRFData::InsertTextLines(const AnsiString& text, bool takeCurTag, bool caretBefore) {
  if (text.empty()) return Invalidate();
  InsertTextLinesW(RFAnsiToRawUnicode(CP_ACP, text), takeCurTag, caretBefore);
}

void TRFEditRFData::InsertTextLinesW(const AnsiString& text, bool takeCurTag, bool caretBefore, const TRFTag* tag) {
  RFCheckUnicodeLength(text);
  std::string_view raw = text;
  // A byte order mark at the front is not text and is removed. A text consisting of nothing else
  // just repaints.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE)
    raw.remove_prefix(2);
  if (raw.empty()) return Invalidate();
  const Integer spaces = GetRFStyle()->SpacesInTab;
  // With SpacesInTab at 1 or more, tabs become spaces and the text has no tab items; below 1 they
  // are cut out as items of their own.
  auto pieces = SplitTextRun(spaces >= 1 ? RFReplaceTabsWithSpacesW(raw, spaces) : AnsiString(raw), 2,
                                        spaces < 1, PageBreaksAllowed());
  AnsiString characters;
  for (const TRFTextPiece& p : pieces) characters += p.Text;
  // The style is settled with all the characters together. Choosing it piece by piece could switch
  // styles halfway and leave the pieces in different encodings.
  CurStyleText(RFRawUnicodeToWideString(characters));  // the style that holds them all
  const Integer styleNo = GetActualCurTextStyleNo();
  for (TRFTextPiece& p : pieces) p.Text = TextForStyle(styleNo, RFRawUnicodeToWideString(p.Text)).ItemText;
  InsertTextPieces(pieces, takeCurTag, caretBefore, tag);
}

// The first piece goes in at the caret, where it may split or replace an item. The others are
// inserted directly behind it and then recorded as one run, so a long text makes few records.
// Afterwards neighbours are merged and the touched paragraphs laid out.
void TRFEditRFData::InsertTextPieces(std::vector<TRFTextPiece>& pieces, bool takeCurTag, bool caretBefore,
                                     const TRFTag* givenTag) {
  EnsureNotEmpty();
  if (!CaretValid() || pieces.empty()) return Beep();
  const int countBefore = ItemCount(), caretItem = GetCurItemNo();
  const int firstDraw = CaretDrawItemNo, lastDraw = LastParaDrawItem(caretItem);
  auto newItem = [&](const TRFTextPiece& p, Integer paraNo) {
    TRFTag tag = givenTag     ? RFDuplicateItemTag(*givenTag, TagsArePChars())
                 : takeCurTag ? RFDuplicateItemTag(CurTag, TagsArePChars())
                              : TRFTag{};
    TCustomRFItemInfo* item;
    if (p.Tab) {
      item = CreateRichFlowItem(rfsTab, this);
      item->StyleNo = rfsTab;
      item->SetAssociatedTextStyleNo(CurTextStyleNo);
      item->ParaNo = paraNo;
      item->Tag = tag;
    } else {
      item = CreateTextItem(tag, paraNo, false, false, CurTextStyleNo);
      item->ItemText = p.Text;
    }
    // Break is 0 for a piece that continues the line, 1 for a new paragraph, 2 for a line break
    // and 3 for a page break.
    item->SetContinuesPara(!p.Break);
    item->SetLineBreakBefore(p.Break == 2);
    item->SetNewPageBefore(p.Break == 3);
    return item;
  };
  TCustomRFItemInfo* item = newItem(pieces[0], CurParaStyleNo);
  AnsiString text = item->ItemText;
  bool full = false;
  int itemsAdded = 0, first = -1;
  if (!InsertItemAtCaret(item, text, false, full, itemsAdded, first, false)) return Beep();
  int last = first;
  const int paraStart = GetFirstParaItem(first);
  const TCustomRFItemInfo* marker = GetItem(paraStart)->StyleNo == rfsListMarker ? GetItem(paraStart) : nullptr;
  for (std::size_t n = 1; n < pieces.size(); ++n) {
    const TRFTextPiece& p = pieces[n];
    // New paragraphs take the current style; a line break or a continuing piece stays in the
    // paragraph of the item before.
    const Integer paraNo = p.Break == 1 || p.Break == 3 ? CurParaStyleNo : GetItem(last)->ParaNo;
    TCustomRFItemInfo* next = newItem(p, paraNo);
    // Text inserted into a list item repeats its marker for each new paragraph. The marker then
    // begins the paragraph and carries the page break, and the text behind it continues the line.
    if (marker && (p.Break == 1 || p.Break == 3)) {
      TCustomRFItemInfo* copy = CreateRichFlowItem(rfsListMarker, this);
      copy->AssignItem(*marker);
      copy->ItemFlags = 0;
      copy->ParaNo = paraNo;
      copy->SetNewPageBefore(p.Break == 3);
      int at = ++last;
      TCustomRFData::InsertItemObject(at, "", copy);
      next->SetContinuesPara(true);
      next->SetNewPageBefore(false);
    }
    int at = ++last;
    TCustomRFData::InsertItemObject(at, next->ItemText, next);
  }
  // The first item already has its own record, so the run starts behind it: with first 4 and last
  // 7 it covers three items from 5.
  TRFUndoInsertItemsInfo* info = Do_InsertItemsStart(first + 1, last - first);
  Do_InsertItemsFinish(first + 1, last - first, full, info);
  itemsAdded += last - first;
  int lastOffs = ItemEndOffset(last);
  // Read before merging: if the first item is joined to the one before, this is the offset where
  // the inserted text begins.
  const int prevEnd = first > 0 ? ItemEndOffset(first - 1) : 0;
  const int oldFirst = first;
  MergeAfterInsert(first, last, lastOffs, itemsAdded);
  ReformatAround(full, firstDraw, ItemCount() - countBefore, lastDraw);
  UpdateListsAfterEdit(first, last);
  if (caretBefore) SetCaretAt(first, first < oldFirst ? prevEnd : ItemStartOffset(first), true);
  else SetCaretAt(last, lastOffs, true);
  editor_->Update();
}

// Joins the inserted items with each other and with their neighbours where that is allowed. first,
// last and lastOffs are kept pointing at the inserted text, and itemsAdded falls by one for each
// item that disappears.
void TRFEditRFData::MergeAfterInsert(int& first, int& last, int& lastOffs, int& itemsAdded) {
  auto canJoin = [&](int i) {
    return i >= 0 && i + 1 < ItemCount() && CanMergeTextItems(i, GetItem(i), false, GetItem(i + 1));
  };
  bool full = false;
  // What follows is appended behind the last item, so lastOffs, the end of the inserted text, does
  // not move.
  if (canJoin(last)) {
    ConcateItems(last);
    AfterItemTextChange(last, 0, true);
    --itemsAdded;
  } else if (last + 1 < ItemCount() && GetItem(last)->QueryBool(0)) {
    Do_NewLine(last + 1, false, full, -1);
  }
  for (int j = last; j > first; --j) {
    if (!canJoin(j - 1)) continue;
    // The last text moves behind the one it joins. "abc" ends at offset 4; "de" with lastOffs 3
    // becomes part of "abcde" with 3 + 4 - 1 = 6.
    if (j == last) lastOffs += ItemEndOffset(j - 1) - 1;
    ConcateItems(j - 1);
    --last;
    --itemsAdded;
  }
  if (first > 0 && canJoin(first - 1)) {
    // Only if one item is left does the caret's end move along with it; otherwise lastOffs belongs
    // to a later item.
    if (first == last) lastOffs += ItemEndOffset(first - 1) - 1;
    ConcateItems(first - 1);
    --first;
    --last;
    --itemsAdded;
    AfterItemTextChange(first, 0, true);
  } else {
    // Text that began with a break leaves an empty first item behind the existing line. It serves
    // no purpose there and goes, unless it is what stands behind a list marker.
    if (first < last && GetItem(first)->StyleNo >= 0 && GetItem(first)->ItemText.empty() &&
        GetItem(first)->GetContinuesPara() && (first == 0 || GetItem(first - 1)->StyleNo != rfsListMarker)) {
      Do_DeleteItem(first, full);
      --last;
      --itemsAdded;
    }
    AfterItemTextChange(first, 0, true);
  }
}

namespace {

AnsiString RestOfStream(TStream* stream) {
  // A position beyond the end counts as nothing left.
  AnsiString text(static_cast<std::size_t>(std::max<Int64>(stream->Size() - stream->Position(), 0)), '\0');
  if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<Integer>(text.size()));
  return text;
}

}  // namespace

bool TRFEditRFData::InsertTextFromStream(TStream* stream, bool oem, bool takeCurTag) {
  try {
    AnsiString text = RestOfStream(stream);
    // Zero characters become question marks, so that one in the data does not end the text early.
    // An exception while reading or inserting turns into the result false.
    std::replace(text.begin(), text.end(), '\0', '?');
    if (!text.empty()) InsertTextLines(oem ? OemToAnsi(text) : text, takeCurTag, false);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// OEM text is taken byte by byte; otherwise RFTextFileText works out the text from the file's
// bytes, and it is inserted as Unicode.
bool TRFEditRFData::InsertTextFileFromStream(TStream* stream, bool oem, bool takeCurTag) {
  if (oem) return InsertTextFromStream(stream, oem, takeCurTag);
  try {
    const WideString text = RFTextFileText(RestOfStream(stream));
    if (text.empty()) return true;
    InsertTextLinesW(RFWideStringToRawUnicode(text), takeCurTag, false);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool TRFEditRFData::InsertTextFromFile(const AnsiString& fileName, bool oem, bool takeCurTag) {
  try {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    return InsertTextFileFromStream(&stream, oem, takeCurTag);
  } catch (const Exception&) {
    return false;
  }
}

// RFF.

int TRFEditRFData::InsertionIndex() {
  const int i = GetCurItemNo();
  const TCustomRFItemInfo* item = GetItem(i);
  // An empty text item does not count as passed, because the insertion replaces it; the new item
  // then takes its number.
  const bool after = GetOffsetInCurItem() >= ItemEndOffset(i) && (item->StyleNo < 0 || !item->ItemText.empty());
  return after ? i + 1 : i;
}

bool TRFEditRFData::InsertItemObject(int& index, const AnsiString& text, TCustomRFItemInfo* item) {
  // Just the first item that a reader delivers goes in at the caret. The flag is lowered before
  // the insertion, so that this and later items reach the base class with an index. What happened
  // is kept in the reader fields for ReadAtCaret.
  if (!readingAtCaret_) return TRichFlowRFData::InsertItemObject(index, text, item);
  readingAtCaret_ = false;
  AnsiString itemText = text;
  bool full = false;
  int itemsAdded = 0, itemNo = -1;
  if (!InsertItemAtCaret(item, itemText, false, full, itemsAdded, itemNo, true))
    throw ERichFlowError("Insertion refused");  // the reader stops; the caller beeps
  index = itemNo;
  readerFirst_ = itemNo;
  readerFirstAdded_ = itemsAdded;
  readerFull_ = full;
  InsertedByReader = true;
  return true;
}

// Whether the reader takes the stream whole; read into a scratch document of the same style sheet.
bool TRFEditRFData::Readable(TStream* stream, const TReadAt& read) {
  const Int64 position = stream->Position();
  TRFDocument scratch(GetRFStyle());
  // The scratch document gets the same options and style modes, so the trial read takes the same
  // course as the real one.
  scratch.Options = GetOptions();
  scratch.RFFOptions = GetRFFOptions();
  scratch.TextStylesReadMode = GetRFFTextStylesReadMode();
  scratch.ParaStylesReadMode = GetRFFParaStylesReadMode();
  int index = 0;
  const bool ok = read(&scratch, index);
  // Put back so that the real read starts at the same place.
  stream->SetPosition(position);
  return ok;
}

bool TRFEditRFData::InsertRFFFromStream(TStream* stream) {
  TColor color = clNone;
  const bool read = ReadAtCaret(stream, [stream, &color](TCustomRFData* data, int& index) {
    return data->InsertRFFFromStream(stream, index, nullptr, true, false, nullptr, &color);
  });
  // The document's colour is taken over only after a successful read that found one.
  if (read && color != clNone) editor_->SetColor(color);
  return read;
}

bool TRFEditRFData::InsertRTFFromStream(TStream* stream) {
  // An empty stream is a success that inserts nothing.
  if (stream->Position() >= stream->Size()) return true;
  TRFRTFReaderProperties* rtf = editor_->GetRTFReadProperties();
  return ReadAtCaret(stream, [stream, rtf](TCustomRFData* data, int& index) {
    return rtf->InsertFromStream(stream, data, index) == rtf_err_OK;
  });
}

// Runs a reader with this document as its target and makes its result one undoable insertion at
// the caret. The reader inserts items by itself; the first comes through InsertItemObject, and the
// rest are recorded here afterwards. A stream that fails halfway is taken back.
bool TRFEditRFData::ReadAtCaret(TStream* stream, const TReadAt& read) {
  EnsureNotEmpty();
  if (!CaretValid()) return false;
  if (UndoList->MaxGroups == 0 && !Readable(stream, read)) {  // nothing recorded could take it back
    Beep();
    return false;
  }
  int index = InsertionIndex();
  const int caretItem = GetCurItemNo(), caretOffs = GetOffsetInCurItem();
  const bool recorded = BeginUndoSequence(rfutInsert, true) && GetUndoDest();
  // The number of records already in an open group, so that a failed read takes back only its own.
  const int firstRecord = recorded ? UndoList->LastGroup()->Count() : 0;  // in group mode the group is open
  const int countBefore = ItemCount();
  const int firstDraw = CaretDrawItemNo, lastDraw = LastParaDrawItem(caretItem);
  InsertedByReader = false;
  readingAtCaret_ = true;
  readerFull_ = false;
  bool ok = false;
  try {
    ok = read(this, index);
  } catch (...) {
    readingAtCaret_ = false;
    throw;
  }
  readingAtCaret_ = false;
  if (ItemCount() == countBefore && !InsertedByReader) {
    UndoState = 0;
    UndoList->PopIfEmpty();
    if (!ok) Beep();
    return ok;
  }
  int first = InsertedByReader ? readerFirst_ : index;
  // The rest are the items beyond the first insertion. With 5 items before, a text split by the
  // caret and 3 items read, there are 9 now; the first insertion added 2, so 9 - 5 - 2 = 2 remain
  // to be recorded.
  const int rest = ItemCount() - countBefore - (InsertedByReader ? readerFirstAdded_ : 0);
  bool full = readerFull_;
  // Recorded even if the read failed, because the rollback works through these records.
  TRFUndoInsertItemsInfo* info = Do_InsertItemsStart(first + 1, rest);
  Do_InsertItemsFinish(first + 1, rest, full, info);
  if (!ok) {
    // A rejected stream leaves nothing behind: what the read recorded goes back, what came before it stays.
    UndoState = 0;
    if (recorded) TakeBackRecordsFrom(firstRecord, caretItem, caretOffs);
    else Format(false, true, 0, 0, false, nullptr);
    Invalidate();
    Beep();
    return false;
  }
  int last = first + rest;
  int itemsAdded = ItemCount() - countBefore;
  int lastOffs = ItemEndOffset(last);
  MergeAfterInsert(first, last, lastOffs, itemsAdded);
  // The inserted items may be wider than the document was, which no paragraph layout could make up
  // for.
  full = full || CalculateMinWidthOfRange(first, last) > DocumentWidth();
  ReformatAround(full, firstDraw, ItemCount() - countBefore, lastDraw);
  UpdateListsAfterEdit(first, last);
  UndoState = 0;
  SetCaretAt(last, lastOffs, true);
  return true;
}

// Renumbering lists and sequences after an edit.

TRFEditRFData::TRFNumbering TRFEditRFData::CollectListsAndSequences(int first, int last, bool firstOnly) {
  // Gathers which numbered lists and sequences occur in the paragraphs from first to last, and an
  // index in the document-wide lists behind which numbers may be wrong. Without either list the
  // result is empty.
  TRFNumbering n;
  TRFMarkerList* markers = GetMarkerList(false);
  TRFSeqList* sequences = GetSeqList(false);
  if (first < 0 || ItemCount() == 0 || (!markers && !sequences)) return n;
  first = GetFirstParaItem(std::min(first, ItemCount() - 1));
  n.LastItemNo = GetLastParaItem(std::clamp(last, first, ItemCount() - 1));
  TRFListInfos* lists = GetRFStyle()->ListStyles();
  auto note = [firstOnly](int& index, int position) {
    // With firstOnly the first index found is kept, otherwise each later one replaces it.
    if (!firstOnly || index < 0) index = position;
  };
  for (int i = first; i <= n.LastItemNo; ++i) {
    TCustomRFItemInfo* item = GetItem(i);
    if (item->StyleNo >= 0) continue;
    if (auto* m = dynamic_cast<TRFMarkerItemInfo*>(item); m && markers) {
      // Lists without a level numbered in text show nothing that could change, so they need no
      // renumbering.
      if (m->ListNo < 0 || m->ListNo >= lists->Count() || !lists->GetItem(m->ListNo)->HasTextNumberedLevel()) continue;
      if (std::find(n.ListNos.begin(), n.ListNos.end(), m->ListNo) == n.ListNos.end()) n.ListNos.push_back(m->ListNo);
      note(n.MarkerIndex, m->GetIndexInList(markers));
    } else if (auto* seq = dynamic_cast<TRFSeqItemInfo*>(item); seq && sequences) {
      n.SeqNames.insert(LowerCase(seq->SeqName));
      note(n.SeqIndex, seq->GetIndexInList(sequences));
    }
  }
  if (firstOnly) {
    // Used before a deletion. If the first marker has index 4, the result is 3, so the search
    // still covers index 4, where its successor will stand. The limit of -1 covers both index 0
    // and none found.
    n.MarkerIndex = std::max(n.MarkerIndex - 1, -1);
    n.SeqIndex = std::max(n.SeqIndex - 1, -1);
  }
  return n;
}

// Lays out the paragraphs after afterItemNo up to the last one holding an affected number, since
// that is what makes changed numbers visible. Items up to afterItemNo have been laid out by the
// edit itself.
void TRFEditRFData::RenumberListsAndSequences(const TRFNumbering& n, int afterItemNo) {
  if (n.Empty()) return;
  // The last item of the list (from the end down to from + 1) that matches.
  auto findLast = [](TList* list, int from, auto matches) -> TCustomRFItemInfo* {
    // Searching from the end finds the farthest affected item at once; whatever lies between is
    // laid out with it.
    for (int i = list ? list->Count() - 1 : -1; i > from; --i)
      if (auto* item = static_cast<TCustomRFItemInfo*>(list->Get(i)); matches(item)) return item;
    return nullptr;
  };
  TCustomRFItemInfo* marker = findLast(GetMarkerList(false), n.MarkerIndex, [&](TCustomRFItemInfo* item) {
    const Integer listNo = static_cast<TRFMarkerItemInfo*>(item)->ListNo;
    return std::find(n.ListNos.begin(), n.ListNos.end(), listNo) != n.ListNos.end();
  });
  TCustomRFItemInfo* seq = findLast(GetSeqList(false), n.SeqIndex, [&](TCustomRFItemInfo* item) {
    return n.SeqNames.count(LowerCase(static_cast<TRFSeqItemInfo*>(item)->SeqName)) > 0;
  });
  int last = -1;
  for (TCustomRFItemInfo* item : {marker, seq}) {
    if (!item) continue;
    const int itemNo = GetItemNo(item);
    if (itemNo < 0) {  // numbered inside another document: the root shows it
      if (auto* root = dynamic_cast<TCustomRFFormattedData*>(GetOutermostDocument())) {
        root->Format(false, true, 0, 0, false, nullptr);
        root->Invalidate();
      }
      Do_ReformateRange(-1, -1, true);
      return;
    }
    last = std::max(last, itemNo);
  }
  const int first = std::max(afterItemNo + 1, 0);
  // No affected item lies behind the edit, so nothing is left to lay out.
  if (last < first || last >= ItemCount()) return;
  FormatParas(FindDrawItemOfItem(GetFirstParaItem(first)), LastParaDrawItem(last), true, 0);
  Do_ReformateRange(first, GetLastParaItem(last), false);
}

// For insertions, where the items are in place already: the search starts behind the last marker
// or sequence of the edited paragraphs.
void TRFEditRFData::UpdateListsAfterEdit(int first, int last) {
  const TRFNumbering n = CollectListsAndSequences(first, last, false);
  RenumberListsAndSequences(n, n.LastItemNo);
}

// Reformatting after an edit.

int TRFEditRFData::SpellingOffset(int itemNo, int offset) {
  const TCustomRFItemInfo* item = GetItem(itemNo);
  if (item->StyleNo < 0 || !item->IsUnicode()) return offset;
  // Spelling offsets count bytes of the text in the item's code page. Offset 4 covers 3 units, 6
  // bytes, before it: converted to one byte each the result is 4, with two bytes each it is 7.
  // Items that are not Unicode keep their offset.
  const std::string_view head = std::string_view(item->ItemText).substr(0, 2 * static_cast<std::size_t>(offset - 1));
  return static_cast<int>(RFRawUnicodeToAnsi(GetItemCodePage(itemNo), head).size()) + 1;
}

void TRFEditRFData::TellSpellingCharTyped(int itemNo, int offset) {
  if (!editor_) return;
  const int at = SpellingOffset(itemNo, offset);
  // a character without an ANSI character of its own (a combining mark) changes the letter before it
  if (SpellingOffset(itemNo, offset + 1) != at + 1) return AfterItemTextChange(itemNo, 0, true);
  editor_->LiveSpellingCharInserted(this, itemNo, at);
}

void TRFEditRFData::TellSpellingCharsDeleted(int itemNo, int from, int to) {
  if (editor_) editor_->LiveSpellingCharsDeleted(this, itemNo, from, to - from);
}

void TRFEditRFData::AfterItemTextChange(int itemNo, int offset, bool clearSpelling) {
  // Marks are removed from offset on, and 0 covers the whole item. The range check allows calls
  // with an item number that the edit has removed.
  if (clearSpelling && itemNo >= 0 && itemNo < ItemCount()) RFClearWordPaintersAfter(GetItem(itemNo), offset - 1);
  if (editor_) editor_->LiveSpellingRestartFrom(this, itemNo, offset);
}

void TRFEditRFData::ReformatRange(bool full, int firstDrawItemNo, int itemCountDelta, int lastDrawItemNo) {
  // Even if a whole layout was asked for, it is made only when the document's least width differs
  // from its present width.
  if (full && CalculateMinWidthFrom(0) != DocumentWidth()) {
    Format(false, true, 0, 0, false, nullptr);
    Invalidate();
  } else {
    FormatParas(firstDrawItemNo, lastDrawItemNo, true, itemCountDelta);
  }
}

void TRFEditRFData::ReformatFromItem(bool fullReformat, bool, bool showCaret, int itemNo, bool) {
  // Read before the layout, which gives the caret's draw item another number; the caret returns by
  // item and offset.
  const int caretItem = GetCurItemNo(), caretOffs = GetOffsetInCurItem();
  if (fullReformat) {
    Format(false, true, 0, 0, false, nullptr);
    Invalidate();
  } else {
    // For the caret's own item the draw item under the caret is used, which lies in the part that
    // changed, rather than the item's first one.
    const int drawNo = itemNo == caretItem ? CaretDrawItemNo : FindDrawItemOfItem(itemNo);
    if (drawNo >= 0) FormatParas(drawNo, drawNo, true, 0);
  }
  if (caretItem >= 0) SetCaretAt(caretItem, caretOffs, showCaret);
  if (showCaret) editor_->Update();
}

// prevWidth is the item's least width before the change; only the comparison with its present one
// tells whether the document's width may be affected.
void TRFEditRFData::ReformatItem(int itemNo, Integer prevWidth) {
  ReformatFromItem(WidthChangeNeedsFull(prevWidth, CalculateMinItemWidth(itemNo)), true, true, itemNo, false);
}

}  // namespace qz
