#include "richtext/view/control/RFPopup.h"

namespace qz {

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

}  // namespace qz
