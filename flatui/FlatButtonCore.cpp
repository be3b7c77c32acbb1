/*
 * Holds the behaviour that windowed and graphic flat buttons share: press state, groups, hover
 * tracking and the pieces a derived Paint() puts together. The mouse handlers move state_ between
 * up, down and locked, and SetDown() informs the group through a message to the parent's controls.
 * One timer, shared by the living buttons, polls the cursor for the current hoverButton_, so a
 * button cools down even when no mouse message reports that the pointer left. NormaliseState() has
 * to run before the face is laid out or coloured.
 */
#include "flatui/FlatButtonCore.h"

#include "platform/controls/ImgList.h"

#include <algorithm>
#include <utility>

namespace qz {

// A count outside 1 to 4 falls back to 1 and is not clamped: 5 gives 1, not 4.
int ValidNumGlyphs(int count) { return count >= 1 && count <= 4 ? count : 1; }

template <class Base>
TFlatButtonCore<Base>::TFlatButtonCore(TComponent* owner) : Base(owner), glyph_(new TBitmap) {
  this->SetBounds(0, 0, 25, 25);
  this->SetParentColor(true);
  // The first living button makes the shared timer and the last destructor frees it, since it has
  // no owner. It stays off until MouseMove() finds the cursor over a button.
  if (living_++ == 0) {
    timer_ = new TTimer(nullptr);
    timer_->SetEnabled(false);
    timer_->SetInterval(100);
  }
}

template <class Base>
TFlatButtonCore<Base>::~TFlatButtonCore() {
  // The timer must not fire for a button that is gone: both its handler and hoverButton_ refer to
  // this object.
  if (hoverButton_ == this) {
    timer_->SetEnabled(false);
    hoverButton_ = nullptr;
  }
  if (--living_ == 0) {
    timer_->Free();
    timer_ = nullptr;
  }
}

// ---- properties ------------------------------------------------------------------------------------------

template <class Base>
void TFlatButtonCore<Base>::SetColorField(TColor& field, TColor v) {
  field = v;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetExtField(Integer& field, Integer v) {
  field = std::clamp<Integer>(v, 0, 100);
  CalcAdvancedColors();
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetUseExtColors(bool v) {
  if (v == useExtColors_) return;
  useExtColors_ = v;
  this->SetParentColor(v);
  CalcAdvancedColors();
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::CalcAdvancedColors() {
  // Without extended colours the three fields keep what was set; with them, each calculation
  // overwrites all three from Color().
  if (!useExtColors_) return;
  const TColor color = this->Color();
  colorFocused_ = CalcAdvancedColor(color, colorFocused_, static_cast<TExtColors>(extColorFocused_), cdLighten);
  colorDown_ = CalcAdvancedColor(color, colorDown_, static_cast<TExtColors>(extColorDown_), cdDarken);
  colorBorder_ = CalcAdvancedColor(color, colorBorder_, static_cast<TExtColors>(extColorBorder_), cdDarken);
}

template <class Base>
void TFlatButtonCore<Base>::SetTransparentMode(TTransparentModeFlat v) {
  transparentMode_ = v;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetAllowAllUp(bool v) {
  if (v == allowAllUp_) return;
  allowAllUp_ = v;
  // The other buttons of the group copy the new value in CMButtonPressed().
  NotifyGroup();
}

template <class Base>
void TFlatButtonCore<Base>::SetGroupIndex(Integer v) {
  if (v == groupIndex_) return;
  groupIndex_ = v;
  NotifyGroup();
}

template <class Base>
void TFlatButtonCore<Base>::SetDown(bool v) {
  // Only a grouped button can stay down. By the next test a down button without allowAllUp_
  // ignores SetDown(false); it rises when another button of its group goes down.
  if (groupIndex_ == 0) v = false;
  if (v == down_ || (down_ && !allowAllUp_)) return;
  down_ = v;
  if (v) {
    if (state_ == bsUp) this->Invalidate();
    state_ = bsExclusive;
    // down_ must already be true here, as the receivers read it from the sender to decide whether
    // to rise.
    NotifyGroup();
  } else {
    state_ = bsUp;
    this->Repaint();
  }
}

template <class Base>
TBitmap* TFlatButtonCore<Base>::Glyph() const {
  if (pendingGlyph_) {
    TOwned<TBitmap> drawn(new TBitmap);
    // The stored function is taken out before it runs, so it draws once, on the first read, and a
    // nested Glyph() call does not start it again.
    std::exchange(pendingGlyph_, nullptr)(drawn.get());
    glyph_->Assign(drawn.get());
  }
  return glyph_.get();
}

template <class Base>
void TFlatButtonCore<Base>::SetGlyph(TBitmap* glyph) {
  pendingGlyph_ = nullptr;
  if (glyph == glyph_.get()) return;
  glyph_->Assign(glyph);
  // Images are taken as square: 48 by 16 gives three, while 80 by 16 gives five and so falls back
  // to 1. A width that is no multiple of the height leaves the count as it was.
  if (!glyph_->Empty() && glyph_->Height() > 0 && glyph_->Width() % glyph_->Height() == 0)
    numGlyphs_ = ValidNumGlyphs(glyph_->Width() / glyph_->Height());
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetGlyphLater(std::function<void(TBitmap*)> draw) {
  pendingGlyph_ = std::move(draw);  // glyph_ is not read before it is drawn
  numGlyphs_ = 1;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetNumGlyphs(Integer v) {
  v = ValidNumGlyphs(v);
  if (v == numGlyphs_) return;
  numGlyphs_ = v;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetLayout(TButtonLayout v) {
  if (v == layout_) return;
  layout_ = v;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetMargin(Integer v) {
  // -1 is the lowest margin taken; smaller values are ignored, not clamped.
  if (v == margin_ || v < -1) return;
  margin_ = v;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::SetSpacing(Integer v) {
  if (v == spacing_) return;
  spacing_ = v;
  this->Invalidate();
}

template <class Base>
bool TFlatButtonCore<Base>::ClampRound(Integer v) {
  if (v == round_) return false;
  round_ = std::clamp<Integer>(v, 0, 100);
  return true;
}

// ---- groups ---------------------------------------------------------------------------------------------

template <class Base>
void TFlatButtonCore<Base>::NotifyGroup() {
  TWinControl* parent = this->Parent();
  if (groupIndex_ == 0 || !parent) return;
  // The message also reaches this button and controls of other kinds; CMButtonPressed() filters
  // them. The pointer is passed as TObject* because the receiver casts it back to that type before
  // its dynamic_cast.
  for (int i = 0; i < parent->ControlCount(); ++i)
    parent->Controls(i)->Perform(CM_BUTTONPRESSED, static_cast<WPARAM>(groupIndex_),
                                 reinterpret_cast<LPARAM>(static_cast<TObject*>(this)));
}

template <class Base>
void TFlatButtonCore<Base>::CMButtonPressed(TMessage& m) {
  // Only flat buttons of the same kind (windowed or not) form a group.
  auto* sender = dynamic_cast<TFlatButtonCore*>(reinterpret_cast<TObject*>(m.LParam));
  if (!sender || static_cast<Integer>(m.WParam) != groupIndex_ || sender == this) return;
  // With two buttons down, the receiver gives way to the sender. down_ is cleared directly because
  // SetDown(false) would refuse without allowAllUp_.
  if (sender->down_ && down_) {
    down_ = false;
    state_ = bsUp;
    this->Invalidate();
  }
  allowAllUp_ = sender->allowAllUp_;
}

template <class Base>
void TFlatButtonCore<Base>::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_BUTTONPRESSED: return CMButtonPressed(m);
    case CM_SYSCOLORCHANGE:
      if (useExtColors_) {
        this->SetParentColor(true);
        CalcAdvancedColors();
      }
      this->Invalidate();
      return;
  }
  Base::Dispatch(m);
}

template <class Base>
void TFlatButtonCore<Base>::CMParentColorChanged(TMessage& m) {
  Base::CMParentColorChanged(m);
  if (useExtColors_) {
    this->SetParentColor(true);
    CalcAdvancedColors();
  }
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::Loaded() {
  Base::Loaded();
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::DblClick() {
  if (down_) Base::DblClick();
}

template <class Base>
void TFlatButtonCore<Base>::CMMouseEnter(TMessage& m) {
  if (this->OnMouseEnter) this->OnMouseEnter(this);
}

template <class Base>
void TFlatButtonCore<Base>::CMMouseLeave(TMessage& m) {
  if (this->OnMouseLeave) this->OnMouseLeave(this);
}

// ---- hover tracking -----------------------------------------------------------------------------------------

template <class Base>
bool TFlatButtonCore<Base>::CursorOver() {
  TPoint p;
  GetCursorPos(&p);
  // The control found under the cursor decides, not the bounds, so a button covered by another
  // control does not count as under the cursor.
  return FindDragTarget(p, true) == this;
}

template <class Base>
void TFlatButtonCore<Base>::TurnHot() {
  if (!this->Enabled() || hot_) return;
  hot_ = true;
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::LeaveStep() {
  if (!this->Enabled() || !hot_ || dragging_) return;
  // KeepsHot() lets a focused TFlatButton stay hot without the pointer. Polling stops in either
  // case, and its WMKillFocus() runs this step again once the focus is gone.
  hot_ = KeepsHot();
  if (hoverButton_ == this) {
    timer_->SetEnabled(false);
    hoverButton_ = nullptr;
  }
  this->Invalidate();
}

template <class Base>
void TFlatButtonCore<Base>::TimerExpired(TObject*) {
  // During a drag LeaveStep() returns early, so the timer keeps running and tries again at the
  // next tick.
  if (hoverButton_ && !hoverButton_->CursorOver()) hoverButton_->LeaveStep();
}

template <class Base>
void TFlatButtonCore<Base>::UpdateTracking() {
  if (!this->Enabled()) return;
  if (CursorOver())
    TurnHot();
  else
    LeaveStep();
}

template <class Base>
void TFlatButtonCore<Base>::CMEnabledChanged(TMessage& m) {
  Base::CMEnabledChanged(m);
  if (!this->Enabled()) {
    // Cleared by hand, because LeaveStep() and UpdateTracking() do nothing on a disabled button.
    hot_ = false;
    state_ = bsDisabled;
    if (hoverButton_ == this) {
      timer_->SetEnabled(false);
      hoverButton_ = nullptr;
    }
  } else if (state_ == bsDisabled) {
    state_ = GroupDown() ? bsExclusive : bsUp;
  }
  UpdateTracking();
  this->Invalidate();
}

// ---- mouse -----------------------------------------------------------------------------------------------

template <class Base>
void TFlatButtonCore<Base>::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  Base::MouseDown(button, shift, x, y);
  if (button != mbLeft || !this->Enabled()) return;
  if (!down_) {
    state_ = bsDown;
    this->Invalidate();
  }
  dragging_ = true;
}

template <class Base>
void TFlatButtonCore<Base>::MouseMove(TShiftState shift, int x, int y) {
  Base::MouseMove(shift, x, y);
  if (dragging_) {
    // A plain press shows as up while the pointer is dragged off and as down when it returns; a
    // locked button stays bsExclusive throughout.
    TButtonState next = down_ ? bsExclusive : bsUp;
    if (x >= 0 && x < this->ClientWidth() && y >= 0 && y <= this->ClientHeight()) next = down_ ? bsExclusive : bsDown;
    if (next != state_) {
      state_ = next;
      this->Invalidate();
    }
  }
  if (hoverButton_ != this && CursorOver()) {
    // The former hover button is told first: after the switch the timer no longer watches it, and
    // it would stay hot.
    if (hoverButton_) hoverButton_->LeaveStep();
    if (Application->Active()) {
      timer_->SetEnabled(false);
      hoverButton_ = this;
      // Bound anew for each hover button, so the timer does not call through a former one that may
      // be destroyed by now.
      timer_->SetOnTimer(TNotifyEvent(this, &TFlatButtonCore::TimerExpired));
      timer_->SetEnabled(true);
      TurnHot();
    }
  }
}

template <class Base>
void TFlatButtonCore<Base>::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  Base::MouseUp(button, shift, x, y);
  if (!dragging_) return;
  // Cleared first, because LeaveStep() below does nothing while dragging_ is set.
  dragging_ = false;
  const bool inside = x >= 0 && x < this->ClientWidth() && y >= 0 && y <= this->ClientHeight();
  if (groupIndex_ == 0) {
    state_ = bsUp;
    // A repaint during Click() thus shows a plain face; UpdateTracking() at the end makes it hot
    // again if the cursor is still there.
    hot_ = false;
    if (inside) this->Invalidate();
  } else if (inside) {
    SetDown(!down_);
    if (down_) this->Repaint();
  } else {
    if (down_) state_ = bsExclusive;
    this->Repaint();
  }
  if (inside)
    this->Click();
  else
    LeaveStep();
  // This uses the button after Click() has returned, so a click handler must not free it.
  UpdateTracking();
}

// ---- painting pieces ---------------------------------------------------------------------------------------

template <class Base>
bool TFlatButtonCore<Base>::CustomPainted(TCanvas* canvas) {
  if (!OnCustomPaint) return false;
  // A handler that leaves this false gets the normal painting over its own.
  bool handled = false;
  OnCustomPaint(this, canvas, state_, hot_, handled);
  return handled;
}

template <class Base>
TColor TFlatButtonCore<Base>::MaskColor() const {
  TBitmap* glyph = Glyph();
  return glyph->Empty() ? clNone : glyph->Canvas()->Pixels(0, glyph->Height() - 1);
}

template <class Base>
void TFlatButtonCore<Base>::NormaliseState() {
  // Enabled() overrules state_. A press cut short by disabling also loses dragging_, so a later
  // MouseUp() does not click.
  if (this->Enabled()) {
    if (state_ == bsDisabled) state_ = GroupDown() ? bsExclusive : bsUp;
  } else {
    state_ = bsDisabled;
    dragging_ = false;
  }
}

template <class Base>
TButtonLayoutResult TFlatButtonCore<Base>::LayoutFace(TCanvas* canvas) {
  const TPoint offset = state_ == bsDown || state_ == bsExclusive ? Point(1, 1) : Point(0, 0);
  return CalcButtonLayout(canvas, this->ClientRect(), offset, this->Caption(), layout_, margin_, spacing_,
                          Glyph(), numGlyphs_);
}

template <class Base>
TColor TFlatButtonCore<Base>::StateColor() const {
  switch (state_) {
    case bsUp: return hot_ ? colorFocused_ : this->Color();
    case bsDisabled: return this->Color();
    case bsDown: return colorDown_;
    // Hot wins over locked down, but not over a press in progress.
    case bsExclusive: return hot_ ? colorFocused_ : colorDown_;
  }
  return this->Color();
}

template <class Base>
void TFlatButtonCore<Base>::PaintFrame(TCanvas* canvas, TRect r, bool isDefault) {
  // A hot face looks raised and a pressed one sunken, by swapping the same two colours; the wider
  // default frame shows only on an idle button.
  switch (state_) {
    case bsUp:
      if (hot_)
        Frame3D(canvas, r, colorHighLight_, colorShadow_, 1);
      else
        Frame3D(canvas, r, colorBorder_, colorBorder_, isDefault ? 2 : 1);
      break;
    case bsDisabled: Frame3D(canvas, r, colorBorder_, colorBorder_, 1); break;
    case bsDown:
    case bsExclusive: Frame3D(canvas, r, colorShadow_, colorHighLight_, 1); break;
  }
}

template <class Base>
void TFlatButtonCore<Base>::PaintGlyph(TCanvas* canvas, TPoint pos) {
  // Glyph() is called first so that a pending picture gets drawn; below, glyph_ is read directly.
  if (Glyph()->Empty()) return;
  // The row is the image count minus one, the column the state's ordinal: with three images the
  // last two states share image 2.
  static constexpr int kImage[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 2, 2}, {0, 1, 2, 3}};
  const int w = glyph_->Width() / numGlyphs_, h = glyph_->Height();
  if (w <= 0) return;
  const int index = numGlyphs_ == 1 ? 0 : kImage[numGlyphs_ - 1][state_];
  // One image's size; the last image's source reaches the glyph's right edge.
  TOwned<TBitmap> image(new TBitmap);
  image->SetSize(w, h);
  // The last image takes the remainder: a width of 65 with four images gives w = 16, and image 3
  // is copied from 48 to 65, squeezed into 16 pixels.
  const int right = index == numGlyphs_ - 1 ? glyph_->Width() : (index + 1) * w;
  image->Canvas()->CopyRect(Rect(0, 0, w, h), glyph_->Canvas(), Rect(index * w, 0, right, h));
  TColor mask = MaskColor();
  if (numGlyphs_ == 1 && state_ == bsDisabled) {
    image = CreateDisabledGlyph(image.get());
    // The disabled picture has colours of its own, so its transparent colour is read from it
    // again.
    mask = image->Canvas()->Pixels(0, h - 1);
  }
  TOwned<TImageList> list(new TImageList(nullptr));
  list->SetWidth(w);
  list->SetHeight(h);
  list->AddMasked(image.get(), mask);
  list->Draw(canvas, pos.x, pos.y, 0, true);
}

template <class Base>
void TFlatButtonCore<Base>::PaintCaption(TCanvas* canvas, TRect bounds, const AnsiString& text, UINT flags) {
  auto draw = [&](TRect r, TColor color) {
    canvas->Font()->SetColor(color);
    DrawText(canvas->Handle(), text.data(), static_cast<int>(text.size()), &r, flags);
  };
  if (state_ == bsDisabled) {
    // The light copy, one pixel down and right, goes first so that the dark text lies over it and
    // looks engraved.
    draw(Rect(bounds.left + 1, bounds.top + 1, bounds.right + 1, bounds.bottom + 1), clBtnHighlight);
    draw(bounds, clBtnShadow);
  } else {
    draw(bounds, this->Font()->Color());
  }
}

// The template bodies are defined in this source, so each Base in use needs its instantiation
// here.
template class TFlatButtonCore<TCustomControl>;
template class TFlatButtonCore<TGraphicControl>;

}  // namespace qz
