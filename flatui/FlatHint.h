// The flat hint: once on a form, the application's hints show in a borderless box with a coloured strip
// whose small arrow points at the cursor, placed diagonally beside it and kept on one monitor.
#pragma once

#include "platform/controls/Forms.h"

#include <vector>

namespace qz {

class TFlatHint : public TComponent {
  QZ_CLASS(TFlatHint, TComponent)

 public:
  explicit TFlatHint(TComponent* owner);
  // Unbinds the application's show-hint event from this component.
  ~TFlatHint() override;

  TColor ColorBackground() const { return colorBackground_; }
  void SetColorBackground(TColor v) { colorBackground_ = v; }
  TColor ColorBorder() const { return colorBorder_; }
  void SetColorBorder(TColor v) { colorBorder_ = v; }
  TColor ColorArrowBackground() const { return colorArrowBackground_; }
  void SetColorArrowBackground(TColor v) { colorArrowBackground_ = v; }
  TColor ColorArrow() const { return colorArrow_; }
  void SetColorArrow(TColor v) { colorArrow_ = v; }
  Integer MaxHintWidth() const { return maxHintWidth_; }
  void SetMaxHintWidth(Integer v) { maxHintWidth_ = v; }
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }

  TShowHintEvent OnShowHint;

  static void Publish(TPublisher<TFlatHint>& p);

 private:
  void ApplicationShowHint(AnsiString& hintStr, bool& canShow, THintInfo& hintInfo);

  TColor colorBackground_ = clWhite;
  TColor colorBorder_ = clBlack;
  TColor colorArrowBackground_ = 0x53D2FF;
  TColor colorArrow_ = clBlack;
  Integer maxHintWidth_ = 200;
  TOwned<TFont> font_;
};

// The flat hint of the form first in the screen's form list that has one, or nullptr.
TFlatHint* FindFlatHint();

// Where a hint of `size` goes for the cursor at `cursor`: the quarter of the primary screen decides the
// arrow (0 top-right, 1 top-left, 2 bottom-right, 3 bottom-left) and the side; the monitor nearest to
// the top-left corner keeps it inside.
TRect PlaceFlatHint(TPoint cursor, SIZE size, SIZE primaryScreen, const std::vector<TRect>& monitors, int& arrow);

class TFlatHintWindow : public THintWindow {
  QZ_CLASS(TFlatHintWindow, THintWindow)

 public:
  explicit TFlatHintWindow(TComponent* owner) : THintWindow(owner) {}
  void ActivateHint(TRect rect, const AnsiString& hint) override;
  int ArrowPosition() const { return arrow_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void CMTextChanged(TMessage& m) override {}

 private:
  TFlatHint* hint_ = nullptr;
  int arrow_ = 0;
};

}  // namespace qz
