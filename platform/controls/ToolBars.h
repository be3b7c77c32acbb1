// The tool bar: a container of buttons and other controls at the top of a window.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/ImgList.h"

#include <vector>

namespace qz {

// Registers TToolBar and TToolButton for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterToolBars();

enum TEdgeBorder { ebLeft, ebTop, ebRight, ebBottom };
QZ_ENUM_INFO(TEdgeBorder, "ebLeft", "ebTop", "ebRight", "ebBottom")
using TEdgeBorders = TSet<TEdgeBorder>;
enum TEdgeStyle { esNone, esRaised, esLowered };
QZ_ENUM_INFO(TEdgeStyle, "esNone", "esRaised", "esLowered")

// Children keep the places they are given; the bar paints its colour (nothing when transparent) and its
// edges on the chosen sides.
class TToolBar : public TCustomControl {
  QZ_CLASS(TToolBar, TCustomControl)

 public:
  explicit TToolBar(TComponent* owner);

  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  TEdgeBorders EdgeBorders() const { return edgeBorders_; }
  void SetEdgeBorders(TEdgeBorders v);
  TEdgeStyle EdgeInner() const { return edgeInner_; }
  void SetEdgeInner(TEdgeStyle v);
  TEdgeStyle EdgeOuter() const { return edgeOuter_; }
  void SetEdgeOuter(TEdgeStyle v);
  // Rows of buttons wrap at the bar's width.
  bool Wrapable() const { return wrapable_; }
  void SetWrapable(bool v) { wrapable_ = v; }
  // The pictures of the buttons (their ImageIndex); none: the buttons show their captions.
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);

  static void Publish(TPublisher<TToolBar>& p);

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int buttonHeight_ = 22;
  bool flat_ = false;
  bool transparent_ = false;
  TEdgeBorders edgeBorders_{ebTop};
  TEdgeStyle edgeInner_ = esRaised;
  TEdgeStyle edgeOuter_ = esLowered;
  bool wrapable_ = true;
  TImageList* images_ = nullptr;
};


enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
QZ_ENUM_INFO(TToolButtonStyle, "tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider")

// A button of a tool bar, flat on a flat bar. A check button stays down when clicked (a click while down raises
// it unless it is the down one of a group without AllowAllUp); neighbouring Grouped check buttons form a group of
// which one is down. Separators and dividers are gaps (a divider with an etched line).
class TToolButton : public TGraphicControl {
  QZ_CLASS(TToolButton, TGraphicControl)

 public:
  explicit TToolButton(TComponent* owner);

  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle v);
  bool Down() const { return down_; }
  void SetDown(bool v);
  bool Grouped() const { return grouped_; }
  void SetGrouped(bool v) { grouped_ = v; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v) { allowAllUp_ = v; }
  // The button's picture in the bar's Images; a button without one (-1 or no such picture) shows its caption.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);

  static void Publish(TPublisher<TToolButton>& p);

 protected:
  void Paint() override;
  void Click() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  // The grouped check buttons next to this one among the parent's controls, this one included.
  std::vector<TToolButton*> Group();
  TToolButtonStyle style_ = tbsButton;
  int imageIndex_ = -1;
  bool down_ = false, grouped_ = false, allowAllUp_ = false, pressed_ = false;
};

}  // namespace qz
