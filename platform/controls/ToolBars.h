// The tool bar: a container of buttons and other controls at the top of a window.
#pragma once

#include "platform/controls/Controls.h"

namespace qz {

// Registers TToolBar for form descriptions (RegisterControlClasses does it for the whole layer).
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

  static void Publish(TPublisher<TToolBar>& p);

 protected:
  void Paint() override;

 private:
  int buttonHeight_ = 22;
  bool flat_ = false;
  bool transparent_ = false;
  TEdgeBorders edgeBorders_{ebTop};
  TEdgeStyle edgeInner_ = esRaised;
  TEdgeStyle edgeOuter_ = esLowered;
  bool wrapable_ = true;
};

}  // namespace qz
