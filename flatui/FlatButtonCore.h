// What the flat button and the flat speed button share: colours, states, glyph, layout, groups, one hover
// timer per class and the pieces of their painting. Base is TCustomControl or TGraphicControl.
#pragma once

#include "flatui/FlatUtilitys.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"

#include <functional>

namespace qz {

enum TTransparentModeFlat { tmAlways, tmNotFocused, tmNone };
QZ_ENUM_INFO(TTransparentModeFlat, "tmAlways", "tmNotFocused", "tmNone")

using TCustomPaintEvent = TMethodEvent<void(TObject* Sender, TCanvas* Canvas, TButtonState& State,
                                            bool MouseInControl, bool& Handled)>;

// A glyph count from a glyph's width or a stored form: 1 outside 1..4.
int ValidNumGlyphs(int count);

template <class Base>
class TFlatButtonCore : public Base {
 public:
  explicit TFlatButtonCore(TComponent* owner);
  ~TFlatButtonCore() override;

  TColor ColorFocused() const { return colorFocused_; }
  void SetColorFocused(TColor v) { SetColorField(colorFocused_, v); }
  TColor ColorDown() const { return colorDown_; }
  void SetColorDown(TColor v) { SetColorField(colorDown_, v); }
  TColor ColorBorder() const { return colorBorder_; }
  void SetColorBorder(TColor v) { SetColorField(colorBorder_, v); }
  TColor ColorHighLight() const { return colorHighLight_; }
  void SetColorHighLight(TColor v) { SetColorField(colorHighLight_, v); }
  TColor ColorShadow() const { return colorShadow_; }
  void SetColorShadow(TColor v) { SetColorField(colorShadow_, v); }
  Integer ExtColorFocused() const { return extColorFocused_; }
  void SetExtColorFocused(Integer v) { SetExtField(extColorFocused_, v); }
  Integer ExtColorDown() const { return extColorDown_; }
  void SetExtColorDown(Integer v) { SetExtField(extColorDown_, v); }
  Integer ExtColorBorder() const { return extColorBorder_; }
  void SetExtColorBorder(Integer v) { SetExtField(extColorBorder_, v); }
  bool UseExtColors() const { return useExtColors_; }
  void SetUseExtColors(bool v);
  TTransparentModeFlat TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentModeFlat v);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v);
  Integer GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(Integer v);
  bool Down() const { return down_; }
  void SetDown(bool v);
  TBitmap* Glyph() const;
  void SetGlyph(TBitmap* glyph);
  // A glyph of one image that `draw` paints on a new bitmap when the glyph is first read or painted:
  // pictures drawn with fonts cost little until they are seen.
  void SetGlyphLater(std::function<void(TBitmap*)> draw);
  Integer NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(Integer v);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  Integer Margin() const { return margin_; }
  void SetMargin(Integer v);
  Integer Spacing() const { return spacing_; }
  void SetSpacing(Integer v);
  Integer ModalResult() const { return modalResult_; }
  void SetModalResult(Integer v) { modalResult_ = v; }
  Integer Round() const { return round_; }

  // The properties both buttons publish.
  template <class T>
  static void PublishCore(TPublisher<T>& p) {
    using C = TFlatButtonCore;
    Base::PublishCaption(p);
    Base::PublishColorAndFont(p);
    Base::PublishMouseEvents(p);
    PublishPopupMenu(p);
    p.Integer("ColorFocused", &C::ColorFocused, &C::SetColorFocused).Default(0xE1EAEB);
    p.Integer("ColorDown", &C::ColorDown, &C::SetColorDown).Default(0xC5D6D9);
    p.Integer("ColorBorder", &C::ColorBorder, &C::SetColorBorder).Default(0x8396A0);
    p.Integer("ColorHighLight", &C::ColorHighLight, &C::SetColorHighLight).Default(clWhite);
    p.Integer("ColorShadow", &C::ColorShadow, &C::SetColorShadow).Default(clBlack);
    p.Integer("ExtColorFocused", &C::ExtColorFocused, &C::SetExtColorFocused).Default(10);
    p.Integer("ExtColorDown", &C::ExtColorDown, &C::SetExtColorDown).Default(10);
    p.Integer("ExtColorBorder", &C::ExtColorBorder, &C::SetExtColorBorder).Default(50);
    p.Bool("UseExtColors", &C::UseExtColors, &C::SetUseExtColors).Default(false);
    p.Enum("TransparentMode", &C::TransparentMode, &C::SetTransparentMode).Default(tmNone);
    p.Bool("AllowAllUp", &C::AllowAllUp, &C::SetAllowAllUp).Default(false);
    p.Integer("GroupIndex", &C::GroupIndex, &C::SetGroupIndex).Default(0);
    p.Bool("Down", &C::Down, &C::SetDown).Default(false);
    p.Object("Glyph", &C::Glyph, &C::SetGlyph);
    p.Integer("NumGlyphs", &C::NumGlyphs, &C::SetNumGlyphs).Default(1);
    p.Enum("Layout", &C::Layout, &C::SetLayout).Default(blGlyphTop);
    p.Integer("Margin", &C::Margin, &C::SetMargin).Default(-1);
    p.Integer("Spacing", &C::Spacing, &C::SetSpacing).Default(4);
    p.Integer("ModalResult", &C::ModalResult, &C::SetModalResult).Default(0);
  }

  TButtonState State() const { return state_; }
  // The mouse is over the button (or, for the flat button, it has the focus).
  bool MouseInControl() const { return hot_; }
  TCustomPaintEvent OnCustomPaint;

 protected:
  // The flat button keeps its hot look while it has the focus.
  virtual bool KeepsHot() const { return false; }
  void Loaded() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& m) override;
  void CMEnabledChanged(TMessage& m) override;
  void CMParentColorChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override { this->Invalidate(); }
  void CMTextChanged(TMessage& m) override { this->Invalidate(); }
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;
  void DblClick() override;

  bool ClampRound(Integer v);
  void CalcAdvancedColors();
  void TurnHot();
  // The mouse left (or the timer found it elsewhere): hot ends unless KeepsHot.
  void LeaveStep();
  // After a release or an enabling change: hot when the cursor is over the button.
  void UpdateTracking();
  void NotifyGroup();
  bool GroupDown() const { return groupIndex_ != 0 && down_; }

  // Painting pieces.
  bool CustomPainted(TCanvas* canvas);
  void NormaliseState();
  TColor MaskColor() const;
  TButtonLayoutResult LayoutFace(TCanvas* canvas);
  // The fill of the state when the button is painted opaque.
  TColor StateColor() const;
  void PaintFrame(TCanvas* canvas, TRect r, bool isDefault);
  void PaintGlyph(TCanvas* canvas, TPoint pos);
  void PaintCaption(TCanvas* canvas, TRect bounds, const AnsiString& text, UINT flags);

  TButtonState state_ = bsUp;
  bool hot_ = false;
  bool dragging_ = false;
  Integer round_ = 0;

 private:
  void SetColorField(TColor& field, TColor v);
  void SetExtField(Integer& field, Integer v);
  void TimerExpired(TObject* sender);
  void CMButtonPressed(TMessage& m);
  bool CursorOver();

  TColor colorFocused_ = 0xE1EAEB, colorDown_ = 0xC5D6D9, colorBorder_ = 0x8396A0;
  TColor colorHighLight_ = clWhite, colorShadow_ = clBlack;
  Integer extColorFocused_ = 10, extColorDown_ = 10, extColorBorder_ = 50;
  bool useExtColors_ = false;
  TTransparentModeFlat transparentMode_ = tmNone;
  bool allowAllUp_ = false;
  Integer groupIndex_ = 0;
  bool down_ = false;
  TOwned<TBitmap> glyph_;
  mutable std::function<void(TBitmap*)> pendingGlyph_;  // SetGlyphLater's drawing, until it is done
  Integer numGlyphs_ = 1;
  TButtonLayout layout_ = blGlyphTop;
  Integer margin_ = -1;
  Integer spacing_ = 4;
  Integer modalResult_ = 0;

  // One timer and one hover button per class of button.
  static inline TTimer* timer_ = nullptr;
  static inline int living_ = 0;
  static inline TFlatButtonCore* hoverButton_ = nullptr;
};

}  // namespace qz
