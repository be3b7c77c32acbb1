/*
 * Implements the flat button as a windowless control that draws on its parent's device context.
 * Mouse clicks and the Alt shortcut both end in Click, which sets the form's modal result and runs
 * the handler or the linked action. State, layout and the drawing of glyph and caption come from
 * the shared core; Paint puts them in order and adds the rounded clipping.
 */
#include "flatui/FlatSpeedButton.h"

#include "platform/controls/StdCtrls.h"

namespace qz {

TFlatSpeedButton::TFlatSpeedButton(TComponent* owner) : TFlatButtonCore<TGraphicControl>(owner) {
  controlStyle_ = {csCaptureMouse, csDoubleClicks};
}

void TFlatSpeedButton::SetRound(Integer v) {
  if (!ClampRound(v)) return;
  if (!ComponentState().Contains(csDesigning)) SetBounds(Left(), Top(), Width() + 1, Height() + 1);
  Invalidate();
}

void TFlatSpeedButton::Click() {
  // The modal result is set before any handler runs, so a handler can still change it.
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult());
  // An own OnClick bypasses the link; without one the inherited Click runs only if the link did
  // not execute.
  if (OnClick || !actionLink_.Execute()) TGraphicControl::Click();
}

void TFlatSpeedButton::ActionChange() {
  ApplyActionToControl(this, Action());
  auto* action = dynamic_cast<TCustomAction*>(Action());
  if (!action || !Glyph()->Empty() || !action->ActionList()) return;
  TImageList* images = action->ActionList()->Images();
  if (!images || action->ImageIndex() < 0 || action->ImageIndex() >= images->Count()) return;
  TOwned<TBitmap> glyph(new TBitmap);
  glyph->SetSize(images->Width(), images->Height());
  // The background is filled first because drawing a masked image leaves its transparent pixels
  // untouched.
  glyph->Canvas()->Brush()->SetColor(static_cast<TColor>(0xFF00FF));
  glyph->Canvas()->FillRect(Rect(0, 0, images->Width(), images->Height()));
  images->Draw(glyph->Canvas(), 0, 0, action->ImageIndex());
  SetGlyph(glyph.get());
}

void TFlatSpeedButton::Dispatch(TMessage& m) {
  // Bit 29 of the key data says that Alt is held, so plain typing does not press the button.
  if (m.Msg == CM_DIALOGCHAR && (m.LParam & (1 << 29)) && IsAccel(static_cast<Word>(m.WParam), Caption()) &&
      Enabled() && Visible()) {
    // A grouped button goes down before Click, so the handler sees the new state.
    if (GroupIndex() != 0) SetDown(true);
    Click();
    m.Result = 1;
    return;
  }
  TFlatButtonCore::Dispatch(m);
}

void TFlatSpeedButton::Paint() {
  TCanvas* c = Canvas();
  if (CustomPainted(c)) return;
  c->SetFont(Font());
  NormaliseState();
  const TButtonLayoutResult face = LayoutFace(c);
  HDC dc = c->Handle();
  const int saved = SaveDC(dc);
  if (Round() > 0) {
    // Clip regions are in device units and ignore the viewport origin, hence Left and Top are
    // added. SelectClipRgn copies the region, so it can be deleted at once; RestoreDC brings back
    // the old clipping.
    HRGN region = CreateRoundRectRgn(Left() + 1, Top() + 1, Left() + Width() - 1, Top() + Height() - 1, Round(),
                                     Round());
    SelectClipRgn(dc, region);
    DeleteObject(region);
  }
  if (TransparentMode() == tmNone || (TransparentMode() == tmNotFocused && hot_)) {
    c->Brush()->SetColor(StateColor());
    c->FillRect(ClientRect());
  }
  // The rectangular frame is drawn only for square corners.
  if (Round() == 0) PaintFrame(c, ClientRect(), false);
  PaintGlyph(c, face.GlyphPos);
  c->Brush()->SetStyle(bsClear);
  SetBkMode(dc, TRANSPARENT);
  PaintCaption(c, face.TextBounds, Caption(), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RestoreDC(dc, saved);
}

void TFlatSpeedButton::Publish(TPublisher<TFlatSpeedButton>& p) {
  PublishCore(p);
  p.Integer("Round", &TFlatSpeedButton::Round, &TFlatSpeedButton::SetRound).Default(0);
  p.Object("Action", &TFlatSpeedButton::Action, &TFlatSpeedButton::SetAction);
}

}  // namespace qz
