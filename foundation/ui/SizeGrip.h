// A sizing grip in the bottom corner of a windowed control: painted into its client area and answered
// as the window's sizing corner, by taking over the control's window procedure.
#pragma once

#include "platform/controls/Controls.h"

namespace qz {

enum TSizeGripStyle { sgsClassic, sgsWinXP };
QZ_ENUM_INFO(TSizeGripStyle, "sgsClassic", "sgsWinXP")

class TSizeGrip : public TComponent {
  QZ_CLASS(TSizeGrip, TComponent)

 public:
  // An owner is required; a windowed owner (else the owner's parent) becomes the target.
  explicit TSizeGrip(TComponent* owner);
  ~TSizeGrip() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TWinControl* TargetControl() const { return target_; }
  void SetTargetControl(TWinControl* value);
  TSizeGripStyle Style() const { return style_; }
  void SetStyle(TSizeGripStyle value);
  // The grip's square in the target's client coordinates; empty while not hooked.
  TRect GripRect() const { return gripRect_; }
  bool Hooked() const { return Assigned(oldWndProc_); }

  static void Publish(TPublisher<TSizeGrip>& p);

 protected:
  virtual void GetGripRect(TRect& rect);
  virtual void PaintGrip(HDC dc, const TRect& rect);
  virtual void GripWndProc(TMessage& message);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void Hook();
  void Unhook();
  void InvalidateGrip();
  bool OwnerFormMaximized() const;

  bool enabled_ = true;
  TWinControl* target_ = nullptr;
  TSizeGripStyle style_ = sgsClassic;
  TRect gripRect_{};
  TWndMethod oldWndProc_;
};

class TSizeGripXP : public TSizeGrip {
  QZ_CLASS(TSizeGripXP, TSizeGrip)

 public:
  explicit TSizeGripXP(TComponent* owner);
  static void Publish(TPublisher<TSizeGripXP>& p);
};

}  // namespace qz
