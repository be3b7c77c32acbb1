/*
 * Paints the panel into a temporary bitmap and copies it to the screen in one step, which avoids
 * flicker. The background is either the panel's colour or the parent's picture fetched through
 * DrawParentImage; frame and caption go on top. The setters and the enabled-state handler only
 * store or forward the change and invalidate, so all drawing stays in Paint.
 */
#include "flatui/FlatPanel.h"

#include "flatui/FlatUtilitys.h"

namespace qz {

TFlatPanel::TFlatPanel(TComponent* owner) : TCustomPanel(owner) {
  controlStyle_.Include(csAcceptsControls);
  // Paint covers the whole client area itself, even when transparent, as it then copies the
  // parent's image in.
  controlStyle_.Include(csOpaque);
  SetParentFont(true);
  SetParentColor(true);
  SetBounds(0, 0, 185, 41);
}

void TFlatPanel::SetColorHighLight(TColor v) {
  colorHighLight_ = v;
  Invalidate();
}

void TFlatPanel::SetColorShadow(TColor v) {
  colorShadow_ = v;
  Invalidate();
}

void TFlatPanel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}

void TFlatPanel::CMEnabledChanged(TMessage& m) {
  TCustomPanel::CMEnabledChanged(m);
  Invalidate();
}

void TFlatPanel::Paint() {
  const TRect client = ClientRect();
  TOwned<TBitmap> memory(new TBitmap);
  memory->SetSize(RectWidth(client), RectHeight(client));
  TCanvas* c = memory->Canvas();
  if (transparent_) {
    DrawParentImage(this, c);
  } else {
    c->Brush()->SetColor(Color());
    c->FillRect(client);
  }
  TRect frame = client;
  Frame3D(c, frame, colorHighLight_, colorShadow_, 1);
  c->SetFont(Font());
  c->Brush()->SetStyle(bsClear);
  SetBkMode(c->Handle(), TRANSPARENT);
  // Indexed by the alignment's ordinal, so the order left, right, centre must follow that
  // enumeration.
  static constexpr UINT kAlign[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  const UINT flags = DT_SINGLELINE | DT_VCENTER | kAlign[Alignment()];
  const AnsiString text = Caption();
  auto draw = [&](TRect r, TColor color) {
    c->Font()->SetColor(color);
    DrawText(c->Handle(), text.data(), static_cast<int>(text.size()), &r, flags);
  };
  if (Enabled()) {
    draw(client, Font()->Color());
  } else {
    // The disabled caption looks engraved: the light copy, one pixel down and right, must come
    // first so that the dark one covers it.
    draw(Rect(client.left + 1, client.top + 1, client.right + 1, client.bottom + 1), clBtnHighlight);
    draw(client, clBtnShadow);
  }
  Canvas()->Draw(0, 0, memory.get());
}

void TFlatPanel::Publish(TPublisher<TFlatPanel>& p) {
  PublishPanel(p);
  p.Integer("ColorHighLight", &TFlatPanel::ColorHighLight, &TFlatPanel::SetColorHighLight).Default(0x8396A0);
  p.Integer("ColorShadow", &TFlatPanel::ColorShadow, &TFlatPanel::SetColorShadow).Default(0x8396A0);
  p.Bool("Transparent", &TFlatPanel::Transparent, &TFlatPanel::SetTransparent).Default(false);
}

}  // namespace qz
