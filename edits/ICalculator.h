// The drop-down calculator of the float edit: a popup with a display line, a memory indicator and 29 keys
// that works on one value, one stored operand, one pending operator and one memory value.
#pragma once

#include "edits/IPopupWindows.h"

namespace qz {

// The keys' codes (their Tag).
enum TCalcKey : Byte {
  ckDiv = 10, ckSqrt, ckMul, ckPercent, ckSub, ckInverse, ckNegate, ckSeparator, ckAdd, ckResult,
  ckBackspace, ckClearEntry, ckClear, ckMemClear, ckMemRecall, ckMemStore, ckMemAdd, ckOk, ckCancel
};

class TI_CalcButton : public TI_EditButton {
  QZ_CLASS(TI_CalcButton, TI_EditButton)

 public:
  explicit TI_CalcButton(TWinControl* owner);

  void DrawFrame(TCanvas* Canvas, const TRect& Rect) override;
  TPoint GlyphOffset() override { return TPoint{0, 0}; }
  TPoint CaptionOffset() override { return TPoint{0, 0}; }

 protected:
  void DrawFace(TCanvas* Canvas, const TRect& Rect) override;
};

class TI_CustomCalculator : public TI_ClipPopup {
  QZ_CLASS(TI_CustomCalculator, TI_ClipPopup)

 public:
  explicit TI_CustomCalculator(TComponent* owner);

  int KeyWidth() const { return keyWidth_; }
  int KeyHeight() const { return keyHeight_; }
  int DisplayHeight() const { return keyHeight_ + 4; }
  int OkRowHeight() const { return keyHeight_ + 1; }
  double Memory() const { return memory_; }
  double Value() const { return value_; }
  const AnsiString& Display() const { return display_; }
  void SetDisplay(const AnsiString& s);
  int Error() const { return error_; }
  Byte PendingOp() const { return pendingOp_; }
  bool NewNumber() const { return newNumber_; }

  // Takes the display as the value when it is a number text and no error is set.
  void UpdateValue();
  virtual void CloseUp(Byte State);
  // The OnClick of every key.
  void ButtonClick(TObject* Key);
  // What pressing the key of a code does.
  void PressKey(Byte code);
  // The key of a name ("$BT_7"), clicked; false when there is none.
  bool ClickKey(const AnsiString& name);

  TCloseUpEvent OnCloseUp;

 protected:
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void Paint() override;

 private:
  void CreateKeys();
  void Digit(int d);
  void Operator(Byte op);
  void Compute(Byte code);
  void SetMemory(double value);
  void ShowValue();
  // The key name for a virtual key and shift state; empty for none.
  AnsiString KeyName(Word key, TShiftState shift) const;

  int keyWidth_ = 0, keyHeight_ = 0;
  double memory_ = 0, value_ = 0, operand_ = 0;
  AnsiString display_;
  int error_ = 0;
  Byte pendingOp_ = 0;
  bool newNumber_ = true;
};

}  // namespace qz
