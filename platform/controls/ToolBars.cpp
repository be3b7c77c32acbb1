/*
 * Paints a tool bar and its buttons and turns mouse input into button state. The bar holds
 * settings that its buttons look up through their parent at paint time: Flat decides whether an
 * idle button gets an edge, and Images supplies the pictures. On a button, MouseDown sets
 * pressed_, MouseUp clears it, and Click toggles down_ for check buttons; either flag draws the
 * button sunken. Exclusive groups are not stored anywhere but worked out from the order of the
 * parent's controls whenever a grouped check button goes down.
 */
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

// The bar does not own the list. It asks for a free notification so that Notification can drop the
// pointer when the list is destroyed, and withdraws the request from the old list first. The
// children are invalidated too, because they draw from this list.
void TToolBar::SetImages(TImageList* images) {
  if (images == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
  Invalidate();
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
  TCustomControl::Notification(component, operation);
  // Without this, the buttons would keep drawing from a destroyed list through Images().
  if (operation == opRemove && component == images_) images_ = nullptr;
}

void TToolBar::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (!transparent_) {
    c->Brush()->SetColor(Color());
    c->FillRect(r);
  }
  // DrawEdge needs at least one side and one edge style, so an empty choice of either ends the
  // painting here.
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
  p.Object("Images", &TToolBar::Images, &TToolBar::SetImages);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
}

void RegisterToolBars() { RegisterClasses({TToolBar::StaticClass(), TToolButton::StaticClass()}); }

// ---- tool button ----------------------------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csSetCaption};
  SetBounds(0, 0, 23, 22);
}

void TToolButton::SetImageIndex(int v) {
  if (v == imageIndex_) return;
  imageIndex_ = v;
  Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle v) {
  style_ = v;
  // Gaps start 8 pixels wide. Each assignment of such a style sets this width again, even if the
  // style is unchanged, so a different width has to be set afterwards.
  if (v == tbsSeparator || v == tbsDivider) SetWidth(8);
  Invalidate();
}

void TToolButton::SetDown(bool v) {
  if (v == down_) return;
  down_ = v;
  // Going down raises the rest of the group. Going up leaves the others alone, so a group can end
  // with no button down; Click is what guards against that.
  if (v && style_ == tbsCheck && grouped_)
    for (TToolButton* other : Group())
      if (other != this && other->down_) {
        other->down_ = false;
        other->Invalidate();
      }
  Invalidate();
}

// Walks back from this button to the start of the unbroken run of grouped check buttons, then
// collects forward to its end. With controls A, B, separator, C, all but the separator being
// grouped checks, B gives self 1 and first 0 and the result A, B; C gives only itself. Any other
// control in between splits the run. SetDown calls this only for a button that is itself a grouped
// check.
std::vector<TToolButton*> TToolButton::Group() {
  std::vector<TToolButton*> buttons;
  if (!Parent()) return {this};
  auto grouped = [](TControl* c) {
    auto* b = dynamic_cast<TToolButton*>(c);
    return b && b->grouped_ && b->style_ == tbsCheck ? b : nullptr;
  };
  int self = 0;
  while (Parent()->Controls(self) != this) ++self;
  int first = self;
  while (first > 0 && grouped(Parent()->Controls(first - 1))) --first;
  for (int i = first; i < Parent()->ControlCount() && grouped(Parent()->Controls(i)); ++i)
    buttons.push_back(grouped(Parent()->Controls(i)));
  return buttons;
}

void TToolButton::Paint() {
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  if (style_ == tbsSeparator) return;
  if (style_ == tbsDivider) {
    // A strip two pixels wide around the middle: at width 8 it runs from 3 to 5, and its left edge
    // is etched.
    TRect line = Rect(r.right / 2 - 1, r.top, r.right / 2 + 1, r.bottom);
    DrawEdge(c->Handle(), &line, EDGE_ETCHED, BF_LEFT);
    return;
  }
  auto* bar = dynamic_cast<TToolBar*>(Parent());
  const bool sunken = down_ || pressed_;
  // On a flat bar an idle button has no edge; without a TToolBar as parent it is drawn raised.
  if (sunken || !bar || !bar->Flat()) DrawEdge(c->Handle(), &r, sunken ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT);
  TImageList* images = bar ? bar->Images() : nullptr;
  if (images && imageIndex_ >= 0 && imageIndex_ < images->Count()) {
    const int shift = sunken ? 1 : 0;
    // Centred, and moved one pixel right and down while sunken: a 16 by 16 picture in a 23 by 22
    // button lands at 3, 3, or at 4, 4 when sunken.
    images->Draw(c, (r.right - images->Width()) / 2 + shift, (r.bottom - images->Height()) / 2 + shift, imageIndex_,
                 Enabled());
    return;
  }
  c->Font()->Assign(Font());
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  c->Brush()->SetStyle(bsClear);
  TRect text = sunken ? Rect(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1) : r;
  AnsiString caption = Caption();
  DrawText(c->Handle(), caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || style_ == tbsSeparator || style_ == tbsDivider) return;
  // The bar reports a quick second click as a double click: it is a click as well (check buttons toggle).
  if (shift.Contains(ssDouble)) controlState_.Include(csClicked);
  pressed_ = true;
  Invalidate();
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  pressed_ = false;
  Invalidate();
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::Click() {
  if (style_ == tbsSeparator || style_ == tbsDivider) return;
  if (style_ == tbsCheck) {
    // The down button of a group without AllowAllUp stays down when clicked, but the click is
    // still passed on below. The toggle comes first, so the inherited Click already finds the new
    // Down value.
    const bool lastDown = grouped_ && !allowAllUp_ && down_;
    if (!lastDown) SetDown(!down_);
  }
  TGraphicControl::Click();
}

void TToolButton::Publish(TPublisher<TToolButton>& p) {
  PublishCaption(p);
  PublishMouseEvents(p);
  p.Bool("AllowAllUp", &TToolButton::AllowAllUp, &TToolButton::SetAllowAllUp).Default(false);
  p.Bool("Down", &TToolButton::Down, &TToolButton::SetDown).Default(false);
  p.Bool("Grouped", &TToolButton::Grouped, &TToolButton::SetGrouped).Default(false);
  p.Integer("ImageIndex", &TToolButton::ImageIndex, &TToolButton::SetImageIndex).Default(-1);
  p.Enum("Style", &TToolButton::Style, &TToolButton::SetStyle).Default(tbsButton);
}

}  // namespace qz
