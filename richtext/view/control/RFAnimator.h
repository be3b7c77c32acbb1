// Animated pictures: a picture item whose bitmap holds its frames side by side and row by row shows them in
// turn, driven by the control's animation timer.
#pragma once

#include "platform/classes/Lists.h"
#include "richtext/model/RFGraphicItems.h"
#include "platform/controls/Graphics.h"

#include <limits>

namespace qz {

class TCustomRFFormattedData;
class TRFAnimatorList;

class TRFAnimator : public TCustomRFAnimator {
  QZ_CLASS(TRFAnimator, TCustomRFAnimator)

 public:
  TRFAnimator(TCustomRFFormattedData* rfData, TRFGraphicItemInfo* item);
  ~TRFAnimator() override;

  TRFAnimatorList* List = nullptr;
  Integer FrameIndex = 0;
  TRFGraphicItemInfo* Item = nullptr;
  Integer Interval = 0;  // milliseconds until the next frame
  TCustomRFFormattedData* RFData = nullptr;

  void Update(TCustomRFData* rfData, TRFGraphicItemInfo* item) override;
  void NextFrame();
  virtual int GetFrameCount() = 0;
  virtual void ResetBackground() {}
  virtual void Reset() = 0;
  virtual void ChangeFrame() = 0;
  void GetSize(Integer& width, Integer& height) const override;
  // The item's place in the window of its control; false when it is not in view.
  bool GetPlace(Integer& x, Integer& y);
};

class TRFBitmapAnimator : public TRFAnimator {
  QZ_CLASS(TRFBitmapAnimator, TRFAnimator)

 public:
  using TRFAnimator::TRFAnimator;
  int GetFrameCount() override;
  void Reset() override;
  void ChangeFrame() override;
  void Draw(Integer x, Integer y, TCanvas* canvas, bool animating) override;
  void DrawForExport(TCanvas* canvas) override;
  bool ExportsFrame() const override { return true; }
};

class TRFAnimatorList : public TList {
  QZ_CLASS(TRFAnimatorList, TList)

 public:
  static constexpr int MaxCount = 100000;
  ~TRFAnimatorList() override;

  bool Active = false;
  Integer ShortestInterval = std::numeric_limits<Integer>::max();
  Integer TimerInterval = std::numeric_limits<Integer>::max();

  TRFAnimator* GetAnimator(int index) const { return static_cast<TRFAnimator*>(Get(index)); }
  // Takes the animator; a full list frees it and sets it to nullptr.
  void Add(TRFAnimator*& animator);
  // Detaches every animator (their items keep them).
  void Clear() override;
  // Frees every animator; their items are left without one.
  void FreeAnimators();
  void ResetBackgrounds();
  // One timer tick: every animator's interval runs down by the shortest one; those due change their frame
  // and draw it in place when in view.
  void ChangeFrames();
};

// Makes, updates or drops the animator of a picture item (the document's animator factory).
void RFMakeBitmapAnimator(TRFGraphicItemInfo* item, TCustomRFData* rfData, TCustomRFAnimator*& animator);

}  // namespace qz
