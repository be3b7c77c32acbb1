/*
 * Handles keyboard focus among a document's items and paints the document through an off-screen
 * bitmap. The focus has two levels: the item of this document, and the document and item that
 * really hold it, which may be nested inside. SetFocusedItem changes both together, and
 * TabNavigate, DrawFocusRects and ExecuteFocusedItem work from them. Focus frames are drawn by
 * inversion, so a second drawing at the same place erases the first, and focus changes are
 * bracketed by such pairs.
 */
#include "richtext/view/control/RFCtrlData.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "richtext/model/RFControlItems.h"
#include "platform/rtl/Exceptions.h"
#include "richtext/view/control/RFBackground.h"

#include <algorithm>
#include <vector>

namespace qz {

void TRFControlData::ClearTemporal() {
  if (DrawItems() && DrawItems()->Count() > 0) {
    FocusedInnerItemNo = -1;
    FocusedRFData = nullptr;
  }
  TCustomRFFormattedData::ClearTemporal();
}

void TRFControlData::ClearInnerFocus() {
  // The stored number is checked against the present item count, since the inner document may have
  // lost items since it was set.
  if (FocusedRFData && FocusedInnerItemNo >= 0 && FocusedInnerItemNo < FocusedRFData->ItemCount())
    FocusedRFData->GetItem(FocusedInnerItemNo)->ClearFocus();
}

void TRFControlData::SetFocusedItem(int itemNo, TCustomRFData* innerData, Integer innerItemNo) {
  // Must come first, as it reads the old inner focus that the lines below overwrite.
  ClearInnerFocus();
  TCustomRFFormattedData::SetFocusedItem(itemNo);
  FocusedInnerItemNo = innerItemNo;
  FocusedRFData = innerData;
}

void TRFControlData::Deselect(bool makeEvent) {
  // The flag stops recursion: a Deselect that ClearFocus sets off skips this block and goes
  // straight to the inherited one.
  if (!State[dsDeselecting]) {
    State[dsDeselecting] = true;
    ClearFocus();
    if (FocusedInnerItemNo != -1) Invalidate();
    FocusedInnerItemNo = -1;
    FocusedRFData = nullptr;
    State[dsDeselecting] = false;
  }
  TCustomRFFormattedData::Deselect(makeEvent);
}

void TRFControlData::DrawFocusRects(TCanvas* canvas) {
  auto* data = dynamic_cast<TCustomRFFormattedData*>(FocusedRFData);
  if (!data || !canvas || FocusedInnerItemNo < 0 || FocusedInnerItemNo >= data->ItemCount()) return;
  if (!data->GetItem(FocusedInnerItemNo)->QueryBoolInContext(5, GetRFStyle())) return;
  canvas->Font()->SetColor(static_cast<TColor>(0));
  canvas->Brush()->SetStyle(bsSolid);
  Integer ox1, oy1, ox2, oy2;
  data->GetOriginEx(ox1, oy1);
  GetOriginEx(ox2, oy2);
  TRFDrawLines* lines = data->DrawItems();
  // An item may be spread over several draw lines, and each gets its own frame.
  for (int i = data->FindDrawItemOfItem(FocusedInnerItemNo);
       i >= 0 && i < lines->Count() && lines->GetItems(i)->ItemNo == FocusedInnerItemNo; ++i) {
    const TRFDrawLineInfo* d = lines->GetItems(i);
    // Moves from the inner document's coordinates to this one's, one pixel outside the item: Left
    // 10, ox1 100, scroll 30 and ox2 0 give 79, and a width of 40 ends the frame at 121.
    const Integer left = d->Left + ox1 - GetHOffs() - ox2 - 1, top = d->Top + oy1 - GetVOffs() - oy2 - 1;
    canvas->DrawFocusRect(TRect{left, top, left + d->Width + 2, top + d->Height + 2});
  }
}

int TRFControlData::FindControlItemNo(TControl* control) {
  for (int i = 0; i < ItemCount(); ++i)
    if (GetItem(i)->OwnsControl(control)) return i;
  return -1;
}

void TRFControlData::TabNavigate(bool backward, TWinControl* fromControl) {
  // The flag suppresses a single navigation and is used up by it.
  if (State[dsSkipFocusNavigation]) {
    State[dsSkipFocusNavigation] = false;
    return;
  }
  TWinControl* control = GetParentControl();
  if (!control) return;
  if (fromControl && GetParentForm(fromControl) != GetParentForm(control)) return;
  // Read before the search changes the focus. It also ends the recursion at the bottom: the second
  // pass starts without a focused item, so it cannot call itself again.
  const bool hadFocus = FocusedItemNo() >= 0;
  if (hadFocus && !fromControl) return;
  TCanvas* canvas = GetCanvas();
  if (fromControl) {
    // Coming from an inserted control, the search has to start at the item that owns it, so the
    // focus is moved there first.
    const int owner = FindControlItemNo(fromControl);
    if (owner >= 0) {
      DrawFocusRects(canvas);
      SetFocusedItem(owner, this, owner);
      DrawFocusRects(canvas);
    }
  }
  // Erases the old frame while the focus fields still describe it; the new one is drawn once they
  // have changed.
  DrawFocusRects(canvas);
  TCustomRFData* innerData = nullptr;
  int innerItemNo = -1;
  const int found = GetNextFocusItem(FocusedItemNo(), !backward, &innerData, &innerItemNo);
  if (found >= 0) SetFocusedItem(found, innerData, innerItemNo);
  else SetFocusedItem(-1, nullptr, -1);
  // Nothing here can take the focus and nothing had it, so the viewer itself takes it if it can.
  if (found < 0 && !hadFocus && fromControl != control) {
    if (control->CanFocus()) control->SetFocus();
    return;
  }
  if (found >= 0) innerData->GetItem(innerItemNo)->Focus();
  DrawFocusRects(canvas);
  if (found >= 0) {
    auto* inner = dynamic_cast<TCustomRFFormattedData*>(innerData);
    const int d = inner ? inner->FindDrawItemOfItem(innerItemNo) : -1;
    if (d >= 0) {
      const TRFDrawLineInfo* di = inner->DrawItems()->GetItems(d);
      inner->ShowRectangle(di->Left, di->Top, di->Height, di->Width);
    }
    return;
  }
  // Past the last item: the next control of the form outside this one, else round again.
  if (TWinControl* next = NextControlOutside(control, backward)) next->SetFocus();
  else if (hadFocus) TabNavigate(backward, control);
}

TWinControl* TRFControlData::NextControlOutside(TWinControl* control, bool backward) {
  TWinControl* parent = GetParentForm(control);
  if (!parent) parent = control->Parent();
  if (!parent) return nullptr;
  // The viewer may stand in the tab order more than once (before each inserted control).
  std::vector<TWinControl*> list;
  parent->GetTabOrderList(list);
  const auto n = static_cast<std::ptrdiff_t>(list.size());
  const std::ptrdiff_t start = std::find(list.begin(), list.end(), control) - list.begin();
  // Also covers an empty list, so the modulo below never divides by zero.
  if (start == n) return nullptr;
  for (std::ptrdiff_t step = 1; step < n; ++step) {
    // The double modulo keeps the index in range going backward: with n = 5, start = 1 and step =
    // 3, -2 becomes 3.
    TWinControl* c = list[static_cast<std::size_t>(((backward ? start - step : start + step) % n + n) % n)];
    if (c != control && !control->ContainsControl(c) && c->TabStop() && c->CanFocus()) return c;
  }
  return nullptr;
}

namespace {
// Opens the control's click to the viewer.
struct TClickableControl : TControl {
  using TControl::Click;
};
}  // namespace

void TRFControlData::ExecuteFocusedItem() {
  auto* data = dynamic_cast<TCustomRFFormattedData*>(FocusedRFData);
  if (!data || FocusedInnerItemNo < 0 || FocusedInnerItemNo >= data->ItemCount()) return;
  const TCustomRFItemInfo* item = data->GetItem(FocusedInnerItemNo);
  if (item->QueryBoolInContext(2, GetRFStyle())) {
    // LinkNo counts within the inner document, and FirstJumpNo is added to it: 3 and 2 give jump
    // 5.
    data->DoJump(data->FirstJumpNo + item->LinkNo);
  } else if (auto* controlItem = dynamic_cast<const TRFControlItemInfo*>(item); controlItem && controlItem->Control) {
    // Named through the derived struct, the method is accessible, yet the pointer's type stays
    // that of TControl, so the control needs no cast.
    void (TControl::*click)() = &TClickableControl::Click;
    (controlItem->Control.get()->*click)();
  }
}

void TRFControlData::DrawBackground(TCanvas* canvas, const TRect& rect) {
  TRFBackground* background = GetBackground();
  const TColor color = GetColor();
  if (!background) {
    if (color == clNone) return;
    canvas->Brush()->SetColor(color);
    canvas->Brush()->SetStyle(bsSolid);
    // The canvas is expected to have rect's corner at its origin, as the buffer in PaintBuffered
    // does; for the same reason Draw is called without clipping.
    canvas->FillRect(Rect(0, 0, RectWidth(rect), RectHeight(rect)));
    return;
  }
  const Integer origin = GetVAlignOffset();
  background->Draw(canvas, rect, GetHOffs(), GetVOffs() + origin, 0, 0, GetWidth(), GetHeight(), color, false,
                   false);
}

void TRFControlData::PaintBuffered() {
  // No painting while the layout is being built, as the draw lines may be incomplete.
  if (State[dsFormatting] || GetRootDocument()->State[dsPartialFormatting]) return;
  TCanvas* canvas = GetCanvas();
  if (!canvas) return;
  const TRect r = canvas->ClipRect();
  const int w = RectWidth(r), h = RectHeight(r);
  if (w <= 0 || h <= 0) return;
  TBitmap buffer;
  buffer.SetSize(w, h);
  DrawFocusRects(canvas);
  DrawDragDropCaret(canvas, false);
  AnsiString failure;
  bool failed = false;
  try {
    DrawBackground(buffer.Canvas(), r);
    PaintTo(buffer.Canvas(), r, 0, 0, false);
  } catch (const std::exception& e) {
    failed = true;
    // The text is copied because the exception is gone after the handler. Whatever reached the
    // buffer is still shown, with the message on top.
    failure = e.what();
  }
  BitBlt(canvas->Handle(), r.left, r.top, w, h, buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
  if (failed) PaintFailure(canvas, failure);
  DrawDragDropCaret(canvas, false);
  // Has to follow the copy, which overwrites any frame inside the clip rectangle.
  DrawFocusRects(canvas);
}

void TRFControlData::PaintFailure(TCanvas* canvas, const AnsiString& failure) {
  canvas->Font()->SetName("Arial");
  canvas->Font()->SetSize(10);
  canvas->Font()->SetColor(static_cast<TColor>(255));
  canvas->Font()->SetStyle({});
  canvas->Brush()->SetColor(clWhite);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->TextOut(0, 0, "Error:" + failure);
}

}  // namespace qz
