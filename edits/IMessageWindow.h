// The error balloon: a pale yellow popup with a picture, a slash-tag text and optional buttons, shaped as a
// rounded rectangle with an arrow at its edit; one per process, removed by a timer or by a message hook that
// watches for typing, commands and activation changes.
#pragma once

#include "edits/IPopupWindows.h"

namespace qz {

class TI_MessageWindow;

// The balloon state of one edit family: its balloon, the edit that made it (null when none), the message hook
// while it shows and that hook's procedure. The families share none of it.
struct TBalloonFamily {
  TI_MessageWindow* Balloon;
  TWinControl* Edit;
  HHOOK Hook;
  HOOKPROC Proc;
};
extern TBalloonFamily IBalloons;
extern TBalloonFamily ECBalloons;

class TI_MessageWindow : public TI_PopupWindow {
  QZ_CLASS(TI_MessageWindow, TI_PopupWindow)

 public:
  explicit TI_MessageWindow(TComponent* owner, TEditFamily family = efI);
  ~TI_MessageWindow() override;

  TI_EditButtons* Buttons() const { return buttons_.get(); }
  TBitmap* Picture() const { return picture_.get(); }
  bool PictureShown() const { return pictureShown_; }
  // 0 plain, 1 invalid value, 2 a picture set by code.
  Byte BalloonKind() const { return kind_; }
  void SetBalloonKind(Byte kind);
  // 0 rectangle, 1 rounded, 2 rounded with an arrow.
  Byte BalloonShape() const { return shape_; }
  void SetBalloonShape(Byte shape);
  bool AutoHide() const { return autoHide_; }
  void SetAutoHide(bool value) { autoHide_ = value; }
  int DisplayTime() const { return displayTime_; }
  void SetDisplayTime(int ms) { displayTime_ = ms; }
  bool TimerRunning() const { return timerId_ != 0; }
  // Counts the shows of balloons: a posted hide names the show it was meant for.
  int Generation() const { return generation_; }

  void PopupShow() override;
  void PopupHide() override;
  void SetPlacementResult(int value) override;
  void StartHideTimer(int ms);
  void StopHideTimer();
  void Layout();
  // The outline in client coordinates (the caller owns it).
  HRGN CreateShapeRegion();

 protected:
  void CreateWnd() override;
  void Dispatch(TMessage& m) override;
  void Paint() override;

 private:
  bool HasButtons() const { return buttons_->Count() > 0; }
  TPoint TextOrigin() const;
  void ApplyRegion();

  TBalloonFamily& state_;
  TOwned<TI_EditButtons> buttons_;
  TOwned<TBitmap> picture_;
  bool pictureShown_ = true;
  Byte kind_ = 0;
  TRect margins_{4, 2, 2, 2};
  bool autoHide_ = false;
  UINT_PTR timerId_ = 0;
  int displayTime_ = 2000;
  Byte shape_ = 0;
  TOwned<TBitmap> buffer_;
  int diameter_ = 7, arrow_ = 8, spacing_ = 6;
  int generation_ = 0;
};

// The I family's balloon and the edit that made it.
extern TI_MessageWindow*& CurrentBalloon;
extern TWinControl*& BalloonEdit;
TBalloonFamily& BalloonsOf(TEditFamily family);
void InstallErrorHook(TBalloonFamily& family = IBalloons);
void RemoveErrorHook(TBalloonFamily& family = IBalloons);
bool ErrorHookInstalled(const TBalloonFamily& family = IBalloons);
LRESULT ErrorHookProc(int Code, WPARAM WParam, LPARAM Msg);
LRESULT ECErrorHookProc(int Code, WPARAM WParam, LPARAM Msg);
// Posts the removal of the family's balloon to an edit, tagged with the balloon's show (-1 without a balloon):
// a balloon shown later is spared.
void PostBalloonHide(HWND edit, const TBalloonFamily& family = IBalloons);
// Whether a hide with this tag (0: untagged) still concerns the family's balloon.
bool BalloonHideApplies(LPARAM tag, const TBalloonFamily& family = IBalloons);

}  // namespace qz
