#include "datagrid/FCustomGridFinder.h"

#include "foundation/ui/ForceForeground.h"
#include "foundation/ui/UFormPlacement.h"
#include "platform/gui/WinUser.h"


namespace qz {

HWND OpenFinderWindow = nullptr;
HHOOK FinderMouseHook = nullptr;

namespace {

constexpr char EscKey = 27;

// Activations of the finder's thread; the window manager keeps title-bar clicks to itself.
HHOOK FinderActivateHook = nullptr;

void CloseOpenFinder() {
  PostMessage(OpenFinderWindow, WM_CLOSE, 0, 0);
  OpenFinderWindow = nullptr;
}

// A press into the frame of another window closes the finder and goes nowhere; size grips and scroll bars
// stay usable. Once the finder is closed, frame clicks pass again.
LRESULT FinderMouseHookProc(int code, WPARAM message, LPARAM data) {
  const auto* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(data);
  const bool framePress = message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN;
  const UINT hit = mouse->wHitTestCode;
  if (framePress && OpenFinderWindow && mouse->hwnd != OpenFinderWindow && hit != HTSIZE && hit != HTHSCROLL &&
      hit != HTVSCROLL) {
    CloseOpenFinder();
    return 1;
  }
  return CallNextHookEx(FinderMouseHook, code, message, data);
}

// Another window activated without a press into its client area (its title bar, the keyboard) closes
// the shown finder as a frame click would.
LRESULT FinderActivateHookProc(int code, WPARAM sent, LPARAM data) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(data);
  if (call->message == WM_ACTIVATE && LOWORD(call->wParam) == WA_ACTIVE && OpenFinderWindow &&
      call->hwnd != OpenFinderWindow && IsWindowVisible(OpenFinderWindow)) {
    CloseOpenFinder();
  }
  return CallNextHookEx(FinderActivateHook, code, sent, data);
}

void Unhook(HHOOK& hook) {
  if (!hook) return;
  UnhookWindowsHookEx(hook);
  hook = nullptr;
}

}  // namespace

TFCustomGridFinder::TFCustomGridFinder(TComponent* owner, bool createNew) : TForm(owner, createNew) {
  OnCreate = TNotifyEvent(this, &TFCustomGridFinder::FormCreate);
  OnShow = TNotifyEvent(this, &TFCustomGridFinder::FormShow);
  OnKeyDown = TKeyEvent(this, &TFCustomGridFinder::FormKeyDown);
  OnCloseQuery = TCloseQueryEvent(this, &TFCustomGridFinder::FormCloseQuery);
  OnDestroy = TNotifyEvent(this, &TFCustomGridFinder::FormDestroy);
}

void TFCustomGridFinder::FormCreate(TObject*) {
  RECT area{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
  WorkArea = TRect{area.left, area.top, area.right, area.bottom};
  FinderLines.reset(new TStringList);
  ResultKey = '\0';
  SetCaption("Suchen, Selektieren:");
  OpenFinderWindow = Handle();
  FinderMouseHook = SetWindowsHookEx(WH_MOUSE, FinderMouseHookProc, nullptr, GuiThreadId());
  FinderActivateHook = SetWindowsHookEx(WH_CALLWNDPROC, FinderActivateHookProc, nullptr, GuiThreadId());
}

void TFCustomGridFinder::FormShow(TObject*) {
  SetLeft(ShowLeft);
  SetTop(ShowTop);
  PlaceFormOnMonitor(this, false);
  FinderLines->SetText(ShowText);
  ForceForegroundWindow(Handle());
}

void TFCustomGridFinder::FormKeyDown(TObject*, Word&, TShiftState) {}

void TFCustomGridFinder::FormCloseQuery(TObject*, bool& CanClose) {
  if (ModalResult() != mrOk) ResultKey = EscKey;
  CanClose = true;
}

void TFCustomGridFinder::FormDestroy(TObject*) {
  FinderLines.reset();
  Unhook(FinderMouseHook);
  Unhook(FinderActivateHook);
  OpenFinderWindow = nullptr;
}

void TFCustomGridFinder::Publish(TPublisher<TFCustomGridFinder>& p) {
  p.Method("FormCreate", &TFCustomGridFinder::FormCreate);
  p.Method("FormShow", &TFCustomGridFinder::FormShow);
  p.Method("FormKeyDown", &TFCustomGridFinder::FormKeyDown);
  p.Method("FormCloseQuery", &TFCustomGridFinder::FormCloseQuery);
  p.Method("FormDestroy", &TFCustomGridFinder::FormDestroy);
}

void RegisterGridFinder() { RegisterClass(TFCustomGridFinder::StaticClass()); }

}  // namespace qz
