/*
 * Turns mouse, key and focus messages into clicks and focus moves for a windowed button, and
 * paints it. Press state, hot state and groups come from TFlatButtonCore; the handlers here change
 * that state and ask for a repaint. Space presses on key down and clicks on key up, while Enter
 * and Backspace go to MoveFocus(). Paint() composes the face on memory_ and copies it to the
 * screen in one BitBlt.
 */
#include "flatui/FlatButton.h"

#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"

#include <algorithm>

namespace qz {

TFlatButton::TFlatButton(TComponent* owner) : TFlatButtonCore<TCustomControl>(owner) {
  controlStyle_ = {csCaptureMouse, csOpaque, csDoubleClicks};
  SetTabStop(false);
}

void TFlatButton::SetDefault(bool v) {
  default_ = v;
  if (TCustomForm* form = GetParentForm(this); form && HandleAllocated())
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
  Invalidate();
}

void TFlatButton::SetVKKey(const AnsiString& v) {
  vkKey_ = v;
  Repaint();
}

void TFlatButton::SetRound(Integer v) {
  if (ClampRound(v)) Invalidate();
}

void TFlatButton::Click() {
  if (!Enabled() || !Visible()) return;
  bool clicked = true;
  // A handler can veto by clearing clicked; then no modal result, base click or popup menu
  // follows. The modal result is set before the base click, so a click handler can still change
  // it.
  if (OnBeforeClick) OnBeforeClick(this, clicked);
  if (!clicked) return;
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult());
  TCustomControl::Click();
  if (TPopupMenu* menu = PopupMenu()) {
    TPoint p = ClientToScreen(Point(0, Height()));
    menu->Popup(p.x, p.y);
  }
}

void TFlatButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TFlatButtonCore::MouseDown(button, shift, x, y);
  if (button == mbLeft && Enabled() && CanFocus()) SetFocus();
}

void TFlatButton::Dispatch(TMessage& m) {
  TFlatButtonCore::Dispatch(m);
  // The parent's picture is drawn into the face at paint time, so after a move or resize the
  // painted background would belong to the old place.
  if ((m.Msg == WM_MOVE || m.Msg == WM_SIZE) && TransparentMode() != tmNone) Invalidate();
}

// ---- focus and keys ---------------------------------------------------------------------------------------

void TFlatButton::WMSetFocus(TMessage& m) {
  TCustomControl::WMSetFocus(m);
  if (!Enabled()) return;
  focused_ = true;
  hot_ = true;
  Invalidate();
}

void TFlatButton::WMKillFocus(TMessage& m) {
  TCustomControl::WMKillFocus(m);
  // Must come before LeaveStep(), which asks KeepsHot(); in the other order the button would stay
  // hot after losing the focus.
  focused_ = false;
  LeaveStep();
}

void TFlatButton::MoveFocus(bool goForward, Word key) {
  auto* owner = dynamic_cast<TWinControl*>(Owner());
  if (!owner) return;
  std::vector<TWinControl*> list;
  owner->GetTabOrderList(list);
  const int n = static_cast<int>(list.size());
  if (n == 0) return;
  auto it = std::find(list.begin(), list.end(), this);
  // If this button is not in the list, the start is chosen so that the first step lands on an end:
  // with four entries, forward starts at 3 and tries (3 + 1) % 4 = 0, backward starts at 0 and
  // tries (0 + 4 - 1) % 4 = 3.
  const int start = it != list.end() ? static_cast<int>(it - list.begin()) : (goForward ? n - 1 : 0);
  int i = start;
  do {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* candidate = list[i];
    if (candidate->CanFocus() && candidate->TabStop()) {
      TWinControl* source = this;
      bool accept = true;
      // Both pointers go by reference, so the handler can redirect the focus or null the
      // candidate. A refusal ends the walk; the next tab stop is not tried.
      if (OnSelectNext) OnSelectNext(source, candidate, key, accept);
      if (accept && candidate) candidate->SetFocus();
      return;
    }
  } while (i != start);
}

void TFlatButton::WMKeyDown(TMessage& m) {
  const Word key = static_cast<Word>(m.WParam);
  if (key == VK_ESCAPE) return TCustomControl::WMKeyDown(m);
  // GetKeyState is negative while Shift is held, so Enter goes forward and Shift+Enter backward.
  if (key == VK_RETURN) return MoveFocus(GetKeyState(VK_SHIFT) >= 0, key);
  if (key == VK_SPACE) {
    // A grouped button toggles at once; a plain one only looks pressed until WMKeyUp() raises it
    // and clicks.
    if (GroupIndex() != 0)
      SetDown(!Down());
    else
      state_ = bsDown;
    Repaint();
  } else if (key == VK_BACK) {
    MoveFocus(false, key);
  }
  TWinControl* source = nullptr;
  TWinControl* dest = nullptr;
  bool accept = true;
  // Source and dest start as null here, so the focus moves only if the handler fills in dest.
  if (OnSelectNext) OnSelectNext(source, dest, key, accept);
  if (accept && dest && dest->CanFocus()) dest->SetFocus();
  if (key != VK_BACK) TCustomControl::WMKeyDown(m);
}

void TFlatButton::WMKeyUp(TMessage& m) {
  if (m.WParam == VK_SPACE) {
    if (GroupIndex() == 0) state_ = bsUp;
    Click();
    Repaint();
  }
  TCustomControl::WMKeyUp(m);
}

void TFlatButton::CNKeyDown(TMessage& m) {
  const Word key = static_cast<Word>(m.WParam);
  bool accept = true;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      if (OnLeftRightKeyPressed) OnLeftRightKeyPressed(this, key == VK_RIGHT);
      m.Result = 1;
      return;
    case VK_UP:
      if (OnUp) OnUp(this, accept);
      break;
    case VK_DOWN:
      if (OnDown) OnDown(this, accept);
      break;
    default:
      if (key >= 0x30 && key <= 0x5A && OnAlpha) OnAlpha(this, key);
  }
  if (!accept) {
    m.Result = 1;
    return;
  }
  TCustomControl::CNKeyDown(m);
}

void TFlatButton::CMDialogChar(TMessage& m) {
  // Bit 29 of LParam is set while Alt is held, so a letter typed without Alt does not trigger the
  // accelerator.
  if (CanFocus() && (m.LParam & (1 << 29)) && IsAccel(static_cast<Word>(m.WParam), Caption()) && Enabled() &&
      Visible()) {
    if (GroupIndex() != 0) SetDown(true);
    Click();
    m.Result = 1;
    return;
  }
  TCustomControl::CMDialogChar(m);
}

// ---- painting ---------------------------------------------------------------------------------------------

void TFlatButton::UpdateShape() {
  if (Round() > 0) {
    // Paint() calls this method, and setting a region with redraw on causes another paint; without
    // this check the button would keep repainting itself.
    if (shapeSet_ && shapeRound_ == Round() && shapeWidth_ == Width() && shapeHeight_ == Height()) return;
    const TRect client = ClientRect();
    // The system owns the region once it is set, so it is not deleted here.
    SetWindowRgn(Handle(), CreateRoundRectRgn(client.left, client.top, Width(), Height(), Round(), Round()), TRUE);
    shapeSet_ = true;
    shapeRound_ = Round();
    shapeWidth_ = Width();
    shapeHeight_ = Height();
  } else if (shapeSet_) {
    SetWindowRgn(Handle(), nullptr, FALSE);
    shapeSet_ = false;
  }
}

void TFlatButton::PaintKeyLabel(TCanvas* canvas) {
  static constexpr int kShift[4][2] = {{0, 0}, {30, 20}, {14, -20}, {-20, 20}};
  TRect r = ClientRect();
  // The label is centred in a shifted client rectangle. For blGlyphLeft and a width of 100, dx =
  // 10 - 50 = -40, which puts the centre 10 pixels from the left edge.
  const int dx = Layout() == blGlyphLeft ? 10 - Width() / 2 : kShift[Layout()][0];
  r = Rect(r.left + dx, 1, r.right + dx, r.bottom + kShift[Layout()][1]);
  // PaintCaption() draws on the same canvas afterwards and sets just the colour, so the font has
  // to be put back at the end.
  TOwned<TFont> saved(new TFont);
  saved->Assign(canvas->Font());
  canvas->Font()->SetName("TAHOMA");
  canvas->Font()->SetHeight(-11);
  canvas->Font()->SetStyle({});
  canvas->Font()->SetColor(Enabled() ? clBlack : 0x808080);
  DrawText(canvas->Handle(), vkKey_.data(), static_cast<int>(vkKey_.size()), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  canvas->SetFont(saved.get());
}

void TFlatButton::Paint() {
  if (CustomPainted(Canvas())) return;
  const TRect client = ClientRect();
  memory_->SetSize(RectWidth(client), RectHeight(client));
  TCanvas* c = memory_->Canvas();
  c->SetFont(Font());
  UpdateShape();
  // Must precede LayoutFace() and StateColor(), which both read state_.
  NormaliseState();
  const TButtonLayoutResult face = LayoutFace(c);
  if (TransparentMode() == tmAlways || (TransparentMode() == tmNotFocused && !hot_)) {
    DrawParentImage(this, c);
  } else {
    c->Brush()->SetColor(StateColor());
    c->FillRect(client);
  }
  // The frame is a plain rectangle whose corners the rounded region would cut off.
  if (Round() == 0) PaintFrame(c, client, default_);
  PaintGlyph(c, face.GlyphPos);
  c->Brush()->SetStyle(bsClear);
  SetBkMode(c->Handle(), TRANSPARENT);
  if (!vkKey_.empty()) PaintKeyLabel(c);
  PaintCaption(c, face.TextBounds, BreakTags(Caption()), DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS);
  BitBlt(Canvas()->Handle(), 0, 0, RectWidth(client), RectHeight(client), c->Handle(), 0, 0, SRCCOPY);
}

void TFlatButton::Publish(TPublisher<TFlatButton>& p) {
  PublishCore(p);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
  p.Bool("Default", &TFlatButton::Default, &TFlatButton::SetDefault).Default(false);
  p.String("VKKey", &TFlatButton::VKKey, &TFlatButton::SetVKKey);
  p.Integer("Round", &TFlatButton::Round, &TFlatButton::SetRound).Default(0);
  p.Event("OnBeforeClick", &TFlatButton::OnBeforeClick);
  p.Event("OnSelectNext", &TFlatButton::OnSelectNext);
  p.Event("OnUp", &TFlatButton::OnUp);
  p.Event("OnDown", &TFlatButton::OnDown);
  p.Event("OnAlpha", &TFlatButton::OnAlpha);
  p.Event("OnLeftRightKeyPressed", &TFlatButton::OnLeftRightKeyPressed);
}

}  // namespace qz
