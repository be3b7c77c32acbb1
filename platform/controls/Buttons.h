// Buttons with pictures: the speed button (a graphic control, alone or in a group) and the bitmap button.
#pragma once

#include "platform/controls/Controls.h"
#include "platform/controls/StdCtrls.h"

namespace qz {

// Registers the buttons for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterButtons();

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
QZ_ENUM_INFO(TButtonLayout, "blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom")
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
QZ_ENUM_INFO(TButtonState, "bsUp", "bsDisabled", "bsDown", "bsExclusive")
using TNumGlyphs = Integer;

// Draws a button's glyph and caption into `client` (classic layout: Margin -1 centres the pair, Spacing -1
// centres the caption in the space left). The glyph holds NumGlyphs images side by side (up, disabled, down,
// exclusive); its bottom-left pixel is transparent. Returns the caption's rectangle.
TRect DrawButtonFace(TCanvas* canvas, const TRect& client, TBitmap* glyph, TNumGlyphs numGlyphs,
                     TButtonState state, const AnsiString& caption, TButtonLayout layout, int margin, int spacing,
                     TFont* font);

class TSpeedButton : public TGraphicControl {
  QZ_CLASS(TSpeedButton, TGraphicControl)

 public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;

  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* glyph);
  TNumGlyphs NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(TNumGlyphs v);
  // Drawn without a frame unless the mouse is over the button or it is down.
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // Buttons of one parent with the same non-zero GroupIndex stay down when clicked, one at a time.
  Integer GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(Integer v);
  bool Down() const { return down_; }
  void SetDown(bool v);
  // A down button of a group goes up again when clicked.
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  int Margin() const { return margin_; }
  void SetMargin(int v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // The mouse is over the button (flat buttons show their frame).
  bool MouseInControl() const { return mouseInControl_; }
  TButtonState State() const { return state_; }
  void Click() override;

  static void Publish(TPublisher<TSpeedButton>& p);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void CMMouseEnter(TMessage& m) override;
  void CMMouseLeave(TMessage& m) override;
  void CMEnabledChanged(TMessage& m) override;
  void Dispatch(TMessage& m) override;

 private:
  void UpdateExclusive();
  void GlyphChanged(TObject*) { Invalidate(); }

  TOwned<TBitmap> glyph_;
  TNumGlyphs numGlyphs_ = 1;
  bool flat_ = false;
  Integer groupIndex_ = 0;
  bool down_ = false;
  bool allowAllUp_ = false;
  TButtonLayout layout_ = blGlyphLeft;
  int spacing_ = 4;
  int margin_ = -1;
  bool transparent_ = true;
  bool mouseInControl_ = false;
  bool dragging_ = false;
  TButtonState state_ = bsUp;
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
QZ_ENUM_INFO(TBitBtnKind, "bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
             "bkIgnore", "bkAll")

// A push button that paints a glyph beside its caption. A Kind other than bkCustom gives the caption,
// the modal result and the glyph of that kind (until one of them is set otherwise).
class TBitBtn : public TButton {
  QZ_CLASS(TBitBtn, TButton)

 public:
  explicit TBitBtn(TComponent* owner);
  ~TBitBtn() override;

  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind v);
  TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(TBitmap* glyph);
  TNumGlyphs NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(TNumGlyphs v);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  int Margin() const { return margin_; }
  void SetMargin(int v);
  void Click() override;

  static void Publish(TPublisher<TBitBtn>& p);

 protected:
  void WMPaint(TMessage& m) override;
  void WMEraseBkgnd(TMessage& m) override { m.Result = 1; }

 private:
  void Draw(HDC dc);
  bool IsCustomCaption() { return kind_ == bkCustom || Caption() != KindCaption(kind_); }
  static AnsiString KindCaption(TBitBtnKind kind);
  TBitBtnKind kind_ = bkCustom;
  TOwned<TBitmap> glyph_;
  TNumGlyphs numGlyphs_ = 1;
  TButtonLayout layout_ = blGlyphLeft;
  int spacing_ = 4;
  int margin_ = -1;
  bool ownGlyph_ = false;  // the glyph was set, not drawn for the kind
};

}  // namespace qz
