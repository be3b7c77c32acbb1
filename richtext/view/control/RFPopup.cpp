/*
 * Keeps the settings of a viewer's smart popup button and draws and runs the button itself. The
 * two are linked through the settings' Button pointer: the button sets it when built and clears it
 * when destroyed, and the setters use it to repaint a shown button or pass on a new hint. The
 * button in turn asks the viewer for the settings whenever it paints or is clicked, so it keeps no
 * copy of colours, image or menu. Its size is worked out just once, on construction.
 */
#include "richtext/view/control/RFPopup.h"

#include "richtext/view/control/RichFlow.h"

namespace qz {

// Values with a setter go through it, so a shown button follows at once; the plain fields are
// copied without a repaint. Button and RichFlow tie the settings to their own viewer and are left
// alone.
void TRFSmartPopupProperties::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TRFSmartPopupProperties*>(source);
  if (!s) return TPersistent::Assign(source);
  SetImageList(s->imageList_);
  SetImageIndex(s->imageIndex_);
  SetColor(s->color_);
  SetHoverColor(s->hoverColor_);
  SetLineColor(s->lineColor_);
  SetHoverLineColor(s->hoverLineColor_);
  ShortCut = s->ShortCut;
  ButtonType = s->ButtonType;
  SetHint(s->hint_);
  Menu = s->Menu;
  Position = s->Position;
}

void TRFSmartPopupProperties::Repaint() {
  if (Button) Button->Invalidate();
}

void TRFSmartPopupProperties::SetImageIndex(Integer value) {
  imageIndex_ = value;
  Repaint();
}

void TRFSmartPopupProperties::SetImageList(TImageList* value) {
  imageList_ = value;
  Repaint();
}

void TRFSmartPopupProperties::SetColor(TColor value) {
  color_ = value;
  Repaint();
}

void TRFSmartPopupProperties::SetHoverLineColor(TColor value) {
  hoverLineColor_ = value;
  Repaint();
}

void TRFSmartPopupProperties::SetLineColor(TColor value) {
  lineColor_ = value;
  Repaint();
}

void TRFSmartPopupProperties::SetHoverColor(TColor value) {
  hoverColor_ = value;
  Repaint();
}

void TRFSmartPopupProperties::SetHint(const AnsiString& value) {
  hint_ = value;
  if (Button) Button->SetHint(value);
}

// The defaults given here repeat the field initialisers in the class, so a change to one needs the
// same change in the other.
void TRFSmartPopupProperties::Publish(TPublisher<TRFSmartPopupProperties>& p) {
  using T = TRFSmartPopupProperties;
  p.Integer("ImageIndex", &T::ImageIndex, &T::SetImageIndex).Default(0);
  p.Property("ImageList", &T::ImageList, &T::SetImageList);
  p.Integer("Color", &T::Color, &T::SetColor).Default(clWindow);
  p.Integer("HoverLineColor", &T::HoverLineColor, &T::SetHoverLineColor).Default(clInfoText);
  p.Integer("LineColor", &T::LineColor, &T::SetLineColor).Default(clHighlight);
  p.Integer("HoverColor", &T::HoverColor, &T::SetHoverColor).Default(clInfoBk);
  p.Property("Menu", &T::Menu, &T::Menu);
  p.String("Hint", &T::Hint, &T::SetHint).Stored(&T::IsHintStored);
  p.Integer("ShortCut", &T::ShortCut, &T::ShortCut).Default(24616);
  p.Enum("ButtonType", &T::ButtonType, &T::ButtonType).Default(rfsptDropDown);
  p.Enum("Position", &T::Position, &T::Position).Default(rfsppBottomRight);
}

// ---- the button ------------------------------------------------------------------------------------------------

namespace {

constexpr int kButtonSide = 16, kArrowWidth = 9;

}  // namespace

// An item number out of range leaves Item() null instead of failing. The button stays hidden until
// it has been placed.
TRFSmartPopupButton::TRFSmartPopupButton(TCustomRichFlow* richFlow, TCustomRFFormattedData* rfData, int itemNo)
    : TCustomControl(nullptr), ItemNo(itemNo), richFlow_(richFlow), rfData_(rfData),
      item_(itemNo >= 0 && itemNo < rfData->ItemCount() ? rfData->GetItem(itemNo) : nullptr) {
  controlStyle_ = {csCaptureMouse, csClickEvents, csOpaque};
  TRFSmartPopupProperties* p = Properties();
  const TImageList* images = p->ImageList();
  // Two pixels are left around the image on each side, with kButtonSide as the minimum. A 16 by 16
  // image list gives 20 by 20, and the drop-down kind 29 by 20; without images that kind is 25 by
  // 16.
  const int height = images ? std::max(images->Height() + 4, kButtonSide) : kButtonSide;
  int width = images ? std::max(images->Width() + 4, kButtonSide) : kButtonSide;
  if (p->ButtonType == rfsptDropDown) width += kArrowWidth;
  SetBounds(0, 0, width, height);
  SetHint(p->Hint());
  SetShowHint(true);
  SetVisible(false);
  SetParent(richFlow);
  p->Button = this;
}

TRFSmartPopupButton::~TRFSmartPopupButton() {
  // The viewer is asked first whether it has settings, and the pointer is cleared just when it
  // still names this button, so another button's link survives.
  if (richFlow_->IsSmartPopupPropertiesAssigned() && Properties()->Button == this) Properties()->Button = nullptr;
}

TRFSmartPopupProperties* TRFSmartPopupButton::Properties() const { return richFlow_->GetSmartPopupProperties(); }

void TRFSmartPopupButton::Paint() {
  TRFSmartPopupProperties* p = Properties();
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(hovered_ ? p->HoverColor() : p->Color());
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetColor(hovered_ ? p->HoverLineColor() : p->LineColor());
  c->Rectangle(r);
  // The arrow's strip is taken off before the image is centred: in a 29 pixel wide button a 16
  // pixel image starts at (29 - 9 - 16) / 2 = 2.
  const int arrow = p->ButtonType == rfsptDropDown ? kArrowWidth : 0;
  if (TImageList* images = p->ImageList())
    images->Draw(c, (RectWidth(r) - arrow - images->Width()) / 2, (RectHeight(r) - images->Height()) / 2, p->ImageIndex(),
                 Enabled());
  if (arrow) DrawArrow(TRect{r.right - arrow, r.top, r.right, r.bottom});
}

// A small downward triangle in the line colour, centred in r.
void TRFSmartPopupButton::DrawArrow(const TRect& r) {
  TCanvas* c = Canvas();
  // Relies on Paint having set the pen to the line colour already.
  c->Brush()->SetColor(c->Pen()->Color());
  // For a strip from 20 to 29 and a height of 20 the centre is (24, 10), and the triangle runs
  // (22, 9), (26, 9), (24, 11).
  const int cx = (r.left + r.right - 1) / 2, cy = (r.top + r.bottom) / 2;
  const TPoint points[] = {{cx - 2, cy - 1}, {cx + 2, cy - 1}, {cx, cy + 1}};
  c->Polygon(points);
}

void TRFSmartPopupButton::CMMouseEnter(TMessage& m) {
  TCustomControl::CMMouseEnter(m);
  hovered_ = true;
  Invalidate();
}

void TRFSmartPopupButton::CMMouseLeave(TMessage& m) {
  TCustomControl::CMMouseLeave(m);
  hovered_ = false;
  Invalidate();
}

void TRFSmartPopupButton::Click() {
  TCustomControl::Click();
  if (richFlow_->OnSmartPopupClick) richFlow_->OnSmartPopupClick(richFlow_, this);
  // Read after the event, so a menu or button type set by the handler counts for this same click.
  TRFSmartPopupProperties* p = Properties();
  if (p->ButtonType != rfsptDropDown || !p->Menu) return;
  p->Menu->SetPopupComponent(this);
  const TPoint at = ClientToScreen(Point(0, Height()));
  p->Menu->Popup(at.x, at.y);
}

}  // namespace qz
