#include "platform/controls/ToolBars.h"

namespace qz {

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner) {
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
  SetBounds(0, 0, 150, 29);
  SetAlign(alTop);
  SetParentColor(false);
  SetColor(clBtnFace);
}

void TToolBar::SetButtonHeight(int v) {
  buttonHeight_ = v;
  Invalidate();
}

void TToolBar::SetFlat(bool v) {
  flat_ = v;
  Invalidate();
}

void TToolBar::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}

void TToolBar::SetEdgeBorders(TEdgeBorders v) {
  edgeBorders_ = v;
  Invalidate();
}

void TToolBar::SetEdgeInner(TEdgeStyle v) {
  edgeInner_ = v;
  Invalidate();
}

void TToolBar::SetEdgeOuter(TEdgeStyle v) {
  edgeOuter_ = v;
  Invalidate();
}

void TToolBar::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (!transparent_) {
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  if (edgeBorders_.Empty() || (edgeInner_ == esNone && edgeOuter_ == esNone)) return;
  UINT edge = 0;
  if (edgeOuter_ == esRaised) edge |= BDR_RAISEDOUTER;
  if (edgeOuter_ == esLowered) edge |= BDR_SUNKENOUTER;
  if (edgeInner_ == esRaised) edge |= BDR_RAISEDINNER;
  if (edgeInner_ == esLowered) edge |= BDR_SUNKENINNER;
  UINT sides = 0;
  if (edgeBorders_.Contains(ebLeft)) sides |= BF_LEFT;
  if (edgeBorders_.Contains(ebTop)) sides |= BF_TOP;
  if (edgeBorders_.Contains(ebRight)) sides |= BF_RIGHT;
  if (edgeBorders_.Contains(ebBottom)) sides |= BF_BOTTOM;
  DrawEdge(c->Handle(), &r, edge, sides);
}

void TToolBar::Publish(TPublisher<TToolBar>& p) {
  PublishColorAndFont(p);
  PublishMouseEvents(p);
  PublishPopupMenu(p);
  p.Integer("ButtonHeight", &TToolBar::ButtonHeight, &TToolBar::SetButtonHeight).Default(22);
  p.Bool("Flat", &TToolBar::Flat, &TToolBar::SetFlat).Default(false);
  p.Bool("Transparent", &TToolBar::Transparent, &TToolBar::SetTransparent).Default(false);
  p.Set("EdgeBorders", &TToolBar::EdgeBorders, &TToolBar::SetEdgeBorders);
  p.Enum("EdgeInner", &TToolBar::EdgeInner, &TToolBar::SetEdgeInner).Default(esRaised);
  p.Enum("EdgeOuter", &TToolBar::EdgeOuter, &TToolBar::SetEdgeOuter).Default(esLowered);
  p.Bool("Wrapable", &TToolBar::Wrapable, &TToolBar::SetWrapable).Default(true);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
}

void RegisterToolBars() { RegisterClass(TToolBar::StaticClass()); }

}  // namespace qz
