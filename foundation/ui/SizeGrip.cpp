/*
 * Draws a size grip into the corner of a windowed control by replacing that control's WindowProc.
 * Hook stores the old procedure and GripWndProc forwards to it, adding the grip after painting and
 * answering hit tests inside gripRect_. Changes of target or enabled state go through Unhook and
 * Hook, so the procedure is put back before the state they depend on changes.
 */
#include "foundation/ui/SizeGrip.h"

#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/gui/Gdi.h"
#include "platform/gui/Messages.h"
#include "platform/gui/WinUser.h"

namespace qz {

namespace {

constexpr int GripSize = 15;

bool IsEmptyRect(const TRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Averages each channel separately, rounding down: 255 and 128 give 191.
COLORREF Average(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

// A pen selected into a context for the life of this object.
class TSelectedPen {
 public:
  // The members are initialised in the order of their declaration, so pen_ exists before it is
  // selected.
  TSelectedPen(HDC dc, COLORREF color) : dc_(dc), pen_(CreatePen(PS_SOLID, 1, color)), old_(SelectObject(dc, pen_)) {}
  ~TSelectedPen() {
    // The old object goes back first, since a pen must not be deleted while it is selected.
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  // A copy would delete the same pen twice.
  TSelectedPen(const TSelectedPen&) = delete;
  TSelectedPen& operator=(const TSelectedPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

}  // namespace

TSizeGrip::TSizeGrip(TComponent* owner) : TComponent(owner) {
  if (!owner) throw EComponentError("TSizeGrip needs an owner");
  // While the owner is being loaded no target is guessed; it can come from the stored
  // TargetControl property.
  if (owner->ComponentState().Contains(csLoading) || owner->ComponentState().Contains(csReading)) return;
  // A windowed owner is the target itself, any other control passes the role to its parent.
  if (auto* w = dynamic_cast<TWinControl*>(owner)) SetTargetControl(w);
  else if (auto* c = dynamic_cast<TControl*>(owner)) SetTargetControl(c->Parent());
}

TSizeGrip::~TSizeGrip() { SetTargetControl(nullptr); }

void TSizeGrip::Publish(TPublisher<TSizeGrip>& p) {
  p.Bool("Enabled", &TSizeGrip::Enabled, &TSizeGrip::SetEnabled).Default(true);
  p.Object("TargetControl", &TSizeGrip::TargetControl, &TSizeGrip::SetTargetControl);
  p.Enum("Style", &TSizeGrip::Style, &TSizeGrip::SetStyle).Default(sgsClassic);
}

void TSizeGrip::SetEnabled(bool value) {
  if (value == enabled_) return;
  // Hook tests enabled_, so the new value must be stored between the two calls.
  Unhook();
  enabled_ = value;
  Hook();
}

void TSizeGrip::SetTargetControl(TWinControl* value) {
  if (value == target_) return;
  // Unhook and RemoveFreeNotification need the old target, so both run before target_ changes.
  Unhook();
  if (target_) target_->RemoveFreeNotification(this);
  target_ = value;
  Hook();
  if (target_) target_->FreeNotification(this);
}

void TSizeGrip::SetStyle(TSizeGripStyle value) {
  if (value == style_) return;
  style_ = value;
  InvalidateGrip();
}

void TSizeGrip::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The target is going away; Unhook still needs the pointer, which is dropped afterwards.
  if (operation == opRemove && component == target_) {
    Unhook();
    target_ = nullptr;
  }
}

void TSizeGrip::Hook() {
  if (Hooked() || !target_ || !enabled_) return;
  TComponentState own = ComponentState();
  TComponentState target = target_->ComponentState();
  // At design time the control keeps its own procedure and shows no grip.
  if (own.Contains(csDestroying) || own.Contains(csDesigning)) return;
  if (target.Contains(csDestroying) || target.Contains(csDesigning)) return;
  oldWndProc_ = target_->WindowProc;
  target_->WindowProc = TWndMethod(this, &TSizeGrip::GripWndProc);
  GetGripRect(gripRect_);
  InvalidateGrip();
}

void TSizeGrip::Unhook() {
  if (!Hooked()) return;
  // A target that is being destroyed (and may own this grip) is left alone.
  bool targetAlive = target_ && !target_->ComponentState().Contains(csDestroying);
  if (targetAlive) target_->WindowProc = oldWndProc_;
  oldWndProc_ = TWndMethod();
  // Must run before gripRect_ is cleared, because InvalidateGrip ignores an empty rectangle and
  // the old grip would stay visible.
  if (targetAlive) InvalidateGrip();
  gripRect_ = TRect{};
}

void TSizeGrip::InvalidateGrip() {
  if (!target_ || IsEmptyRect(gripRect_) || !target_->HandleAllocated()) return;
  RECT r = gripRect_;
  InvalidateRect(target_->Handle(), &r, TRUE);
}

void TSizeGrip::GetGripRect(TRect& rect) {
  if (!target_) {
    rect = TRect{};
    return;
  }
  // A client area of 400 by 300 gives 385, 285 to 400, 300; with right-to-left scroll bars the
  // grip spans 0 to 15 horizontally.
  rect = target_->ClientRect();
  if (target_->UseRightToLeftScrollBar()) rect.right = rect.left + GripSize;
  else rect.left = rect.right - GripSize;
  rect.top = rect.bottom - GripSize;
}

// Walks from the target up its owners; the first form found decides.
bool TSizeGrip::OwnerFormMaximized() const {
  for (TComponent* c = target_; c; c = c->Owner())
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form->WindowState() == wsMaximized;
  return false;
}

void TSizeGrip::GripWndProc(TMessage& message) {
  if (!Hooked() || !target_) return;
  switch (message.Msg) {
    case WM_SIZE:
      // Invalidates the old corner before the resize and the new one after it, so no stale grip
      // remains inside the window.
      InvalidateGrip();
      oldWndProc_(message);
      GetGripRect(gripRect_);
      InvalidateGrip();
      return;
    case WM_PAINT: {
      oldWndProc_(message);
      // A non-zero WParam means painting into a supplied device context, which gets no grip.
      if (message.WParam != 0) return;
      HWND wnd = target_->Handle();
      // The original handler has finished its paint cycle, so the grip is drawn over its result
      // through a separate context.
      HDC dc = GetDC(wnd);
      try {
        PaintGrip(dc, gripRect_);
      } catch (...) {
        ReleaseDC(wnd, dc);
        throw;
      }
      ReleaseDC(wnd, dc);
      return;
    }
    case WM_NCHITTEST: {
      // Hit-test coordinates are screen-based and signed: they can be negative on a monitor left
      // of or above the primary one.
      POINT pt{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
      ScreenToClient(target_->Handle(), &pt);
      const TRect& r = gripRect_;
      bool inside = pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
      if (!inside || OwnerFormMaximized()) return oldWndProc_(message);
      // Windows treats a drag from this spot as sizing by that corner. A maximized form never gets
      // here.
      message.Result = target_->UseRightToLeftScrollBar() ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
      return;
    }
    default: oldWndProc_(message);
  }
}

void TSizeGrip::PaintGrip(HDC dc, const TRect& rect) {
  const int R = rect.right;
  const int B = rect.bottom;
  COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF middle = Average(ColorToRGB(target_ ? target_->Color() : clBtnFace), shadow);
  if (style_ == sgsClassic) {
    // Each pass draws three parallel diagonals 4 pixels apart: shadow at offsets 2, 6 and 10,
    // middle at 3, 7 and 11, highlight at 4, 8 and 12. Together they form three ridges that stay
    // within the 15-pixel grip.
    const std::pair<COLORREF, int> passes[] = {{shadow, 2}, {middle, 3}, {highlight, 4}};
    for (const auto& [color, d] : passes) {
      TSelectedPen pen(dc, color);
      for (int k = 0; k < 3; ++k) {
        MoveToEx(dc, R - d - 4 * k, B - 1, nullptr);
        LineTo(dc, R, B - 1 - d - 4 * k);
      }
    }
    return;
  }
  // Six dots form a triangle of one, two and three per row, 4 pixels apart. Each has a shadow at
  // its upper left and a highlight at its lower right.
  const POINT dots[] = {{R - 4, B - 12}, {R - 8, B - 8}, {R - 4, B - 8}, {R - 12, B - 4}, {R - 8, B - 4}, {R - 4, B - 4}};
  for (const POINT& p : dots) {
    SetPixel(dc, p.x, p.y, shadow);
    SetPixel(dc, p.x + 1, p.y, shadow);
    SetPixel(dc, p.x, p.y + 1, shadow);
    SetPixel(dc, p.x + 1, p.y + 1, middle);
    SetPixel(dc, p.x + 2, p.y + 1, highlight);
    SetPixel(dc, p.x + 1, p.y + 2, highlight);
    SetPixel(dc, p.x + 2, p.y + 2, highlight);
  }
}

// The style set here and the default published below must agree, since the default describes a
// newly made object.
TSizeGripXP::TSizeGripXP(TComponent* owner) : TSizeGrip(owner) { SetStyle(sgsWinXP); }

void TSizeGripXP::Publish(TPublisher<TSizeGripXP>& p) {
  p.Enum("Style", &TSizeGripXP::Style, &TSizeGripXP::SetStyle).Default(sgsWinXP);
}

}  // namespace qz
