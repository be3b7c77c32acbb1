// The focusable flat push button of the module forms: four painted states, a glyph of up to four images,
// a caption of several lines, groups, a key label, a rounded shape, and Enter walking the tab order.
#pragma once

#include "flatui/FlatButtonCore.h"

namespace qz {

using TBeforeClick = TMethodEvent<void(TObject* Sender, bool& Clicked)>;
using TSelectNext =
    TMethodEvent<void(TWinControl*& SourceControl, TWinControl*& DestControl, Word CharCode, bool& Accept)>;
using TUpPressed = TMethodEvent<void(TObject* Sender, bool& Accept)>;
using TDownPressed = TMethodEvent<void(TObject* Sender, bool& Accept)>;
using TAlphaKeyPressed = TMethodEvent<void(TObject* Sender, Word Key)>;
using TLeftRightKeyPressed = TMethodEvent<void(TObject* Sender, bool Right)>;

class TFlatButton : public TFlatButtonCore<TCustomControl> {
  QZ_CLASS(TFlatButton, TCustomControl)

 public:
  explicit TFlatButton(TComponent* owner);

  bool Default() const { return default_; }
  void SetDefault(bool v);
  AnsiString VKKey() const { return vkKey_; }
  void SetVKKey(const AnsiString& v);
  void SetRound(Integer v);
  void Click() override;

  TBeforeClick OnBeforeClick;
  TSelectNext OnSelectNext;
  TUpPressed OnUp;
  TDownPressed OnDown;
  TAlphaKeyPressed OnAlpha;
  TLeftRightKeyPressed OnLeftRightKeyPressed;

  static void Publish(TPublisher<TFlatButton>& p);

 protected:
  bool KeepsHot() const override { return focused_; }
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void Dispatch(TMessage& m) override;
  void WMSetFocus(TMessage& m) override;
  void WMKillFocus(TMessage& m) override;
  void WMKeyDown(TMessage& m) override;
  void WMKeyUp(TMessage& m) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTALLKEYS; }
  void CNKeyDown(TMessage& m) override;
  void CMDialogChar(TMessage& m) override;

 private:
  void UpdateShape();
  // Enter and Backspace: the next (or previous) focusable tab stop of the owner, offered to OnSelectNext.
  void MoveFocus(bool goForward, Word key);
  void PaintKeyLabel(TCanvas* canvas);

  // The off-screen picture, kept between paints.
  TOwned<TBitmap> memory_{new TBitmap};
  bool default_ = false;
  AnsiString vkKey_;
  bool focused_ = false;
  // The rounded shape in force: its Round and size.
  bool shapeSet_ = false;
  Integer shapeRound_ = 0;
  int shapeWidth_ = 0, shapeHeight_ = 0;
};

}  // namespace qz
