// Forms, the application object and the screen.
#pragma once

#include "platform/classes/StringLists.h"
#include "platform/controls/Controls.h"

#include <functional>
#include <memory>
#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EResNotFound, Exception);

// Registers the identifiers of cursors (crArrow ...) and modal results (mrOk ...) that form descriptions name
// (RegisterControlClasses does it for the whole layer).
void RegisterFormConstants();

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
QZ_ENUM_INFO(TFormBorderStyle, "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin")
using TBorderStyle = TFormBorderStyle;  // controls use bsNone and bsSingle
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
QZ_ENUM_INFO(TBorderIcon, "biSystemMenu", "biMinimize", "biMaximize", "biHelp")
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};
QZ_ENUM_INFO(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
             "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter")
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
QZ_ENUM_INFO(TFormStyle, "fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop")
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
QZ_ENUM_INFO(TWindowState, "wsNormal", "wsMinimized", "wsMaximized")
enum TCloseAction { caNone, caHide, caFree, caMinimize };
QZ_ENUM_INFO(TCloseAction, "caNone", "caHide", "caFree", "caMinimize")
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TModalResult = Integer;
enum : TModalResult {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8,
  mrNoToAll = 9, mrYesToAll = 10
};

// MessageBox flags and answers.
enum : UINT {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
  MB_ICONINFORMATION = 0x40, MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200,
  MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

using TCloseEvent = TMethodEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TMethodEvent<void(TObject* Sender, bool& CanClose)>;

class TMonitor;
class TMainMenu;

class TCustomForm : public TWinControl {
  QZ_CLASS(TCustomForm, TWinControl)

 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;
  void BeforeDestruction() override;

  // Completes the construction once the whole object exists: reads the form descriptions of the class
  // chain (base class first), then OnCreate. CreateForm and TApplication::CreateForm call it.
  virtual void AfterConstruction();

  void Show();
  // A size given as the client area stays one when the desktop's frame becomes known after the form is shown
  // (the window rectangle grows); a new size given as bounds is the window rectangle (the client shrinks).
  void SetBounds(int left, int top, int width, int height) override;
  void SetClientSize(int width, int height) override;
  void Hide() { SetVisible(false); }
  // Shows the form, runs a message loop until ModalResult is set, hides it and returns the result.
  virtual TModalResult ShowModal();
  // Asks OnCloseQuery, then OnClose decides: hide (default), free, minimise or nothing; closing the main
  // form ends the application. A modal form gets mrCancel. Does nothing while a close of the form runs, and
  // after one that hid or freed the form or ended the application, until the form is shown again.
  void Close();
  // Frees the form once the messages now queued have been handled.
  void Release();
  virtual bool CloseQuery();

  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);
  bool SetFocusedControl(TWinControl* control);
  void DefocusControl(TWinControl* control, bool removing);
  bool Active() const { return active_; }
  bool CanFocus() override { return Visible() && Enabled(); }
  void SetFocus() override;

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle v);
  // A margin of this many pixels in Color around the client area, outside it (negative values are ignored).
  Integer BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(Integer v);
  TRect ClientRect() override;
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons v);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition v) { position_ = v; }
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle v);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult v) { modalResult_ = v; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState v);
  TIcon* Icon() const { return icon_.get(); }
  void SetIcon(TIcon* icon) { icon_->Assign(icon); }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool v) { scaled_ = v; }
  Integer PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(Integer v) { pixelsPerInch_ = v; }
  Integer TextHeight() const { return textHeight_; }
  void SetTextHeight(Integer v) { textHeight_ = v; }
  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool v) { oldCreateOrder_ = v; }
  TFormState FormState() const { return formState_; }
  TCanvas* Canvas() const { return canvas_.get(); }
  // The form's main menu (its short cuts work while a control of the form has the focus).
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  // The monitor that holds most of the form.
  TMonitor* Monitor();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  void Dispatch(TMessage& message) override;
  static void Publish(TPublisher<TCustomForm>& p);

 protected:
  // A form made without reading a description (TForm::CreateNew).
  TCustomForm(TComponent* owner, bool createNew);
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;
  void PaintWindow(HDC dc) override;
  virtual void Paint();
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& action);
  virtual void Activate();
  virtual void Deactivate();
  void CloseModal();
  // Reads the descriptions of the class chain; false when no class has one.
  bool InitInheritedComponent();

  void WMClose(TMessage& m);
  void WMQueryEndSession(TMessage& m);
  void WMEndSession(TMessage& m);
  void WMActivate(TMessage& m);
  void CMShowingChanged(TMessage& m) override;
  void CMDialogKey(TMessage& m) override;
  void WMSize(TMessage& m) override;
  void WMSetFocus(TMessage& m) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend void NotifyControlDestroying(TControl* control);
  void SetWindowFocus();
  // The close query with further closes barred; a refusal or an error lifts the bar.
  bool BarredCloseQuery();
  // The menu bar or the border width changed: the client area is recomputed.
  void FrameChanged();
  void MenuBarMessage(TMessage& m);
  // The border width's part of the non-client messages, after the menu bar's.
  void BorderMessage(TMessage& m);
  void TopLevelParams(TCreateParams& params);
  void ApplyPosition();
  void ApplyScale();

  TWinControl* activeControl_ = nullptr;
  TWinControl* focusedControl_ = nullptr;
  bool active_ = false;
  bool createNew_ = false;
  bool closeBarred_ = false;  // a close runs, or one took the form away and it was not shown since
  bool sessionBarred_ = false;  // the bar came from the session end's query (a refused end lifts it)
  TFormBorderStyle borderStyle_ = bsSizeable;
  Integer borderWidth_ = 0;
  TBorderIcons borderIcons_{biSystemMenu, biMinimize, biMaximize};
  TPosition position_ = poDefaultPosOnly;
  TFormStyle formStyle_ = fsNormal;
  bool keyPreview_ = false;
  TModalResult modalResult_ = mrNone;
  TWindowState windowState_ = wsNormal;
  TOwned<TIcon> icon_;
  bool scaled_ = true;
  Integer pixelsPerInch_ = 96;
  Integer textHeight_ = 13;
  bool oldCreateOrder_ = false;
  TFormState formState_;
  TOwned<TControlCanvas> canvas_;
  TMainMenu* menu_ = nullptr;
  bool clientWidth_ = false, clientHeight_ = false;  // without a window: the side was given as the client area's
};

class TForm : public TCustomForm {
  QZ_CLASS(TForm, TCustomForm)

 public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
  // A form without a stored description, ready to use.
  static TForm* CreateNew(TComponent* owner);

 protected:
  TForm(TComponent* owner, bool createNew) : TCustomForm(owner, createNew) {}
};

// Creates a form of class T (its descriptions read, OnCreate run).
template <class T>
T* CreateForm(TComponent* owner) {
  TOwned<T> form(new T(owner));
  form->AfterConstruction();
  return form.release();
}

// ---- hints ------------------------------------------------------------------------------------------------

// A pop-up window showing a hint: top-most, never activated, transparent to the mouse.
class THintWindow : public TCustomControl {
  QZ_CLASS(THintWindow, TCustomControl)

 public:
  explicit THintWindow(TComponent* owner);
  // Places the window on the screen rectangle with the text and shows it without activating it.
  virtual void ActivateHint(TRect rect, const AnsiString& hint);
  virtual void ActivateHintData(TRect rect, const AnsiString& hint, void* data) { ActivateHint(rect, hint); }
  // The rectangle (from 0, 0) the hint needs, its text wrapped at maxWidth.
  virtual TRect CalcHintRect(int maxWidth, const AnsiString& hint, void* data);
  void ReleaseHandle() { DestroyHandle(); }
  // The window is on the screen.
  bool Active() const { return handle_ && IsWindowVisible(handle_); }
  void Dispatch(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
};

// What the application is about to show; controls may change it (CM_HINTSHOW, lParam: THintInfo*; a
// non-zero result suppresses the hint), as may TApplication::OnShowHint.
struct THintInfo {
  TControl* HintControl = nullptr;
  TClass HintWindowClass = nullptr;
  TPoint HintPos;         // screen position of the window's top-left corner
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;       // client coordinates of the control: leaving it hides the hint
  TPoint CursorPos;       // client coordinates of the control
  int ReshowTimeout = 0;  // > 0: shown again after that many milliseconds
  int HideTimeout = -1;   // -1: the application's HintHidePause
  AnsiString HintStr;
  void* HintData = nullptr;
};

using TShowHintEvent = TMethodEvent<void(AnsiString& HintStr, bool& CanShow, THintInfo& HintInfo)>;

// The parts of a hint "short|long" (without "|" both are the whole text).
AnsiString GetShortHint(const AnsiString& hint);
AnsiString GetLongHint(const AnsiString& hint);

// ---- application ---------------------------------------------------------------------------------------

using TExceptionEvent = TMethodEvent<void(TObject* Sender, const Exception& E)>;
using TIdleEvent = TMethodEvent<void(TObject* Sender, bool& Done)>;
using TMessageEvent = TMethodEvent<void(MSG& Msg, bool& Handled)>;

class TApplication : public TComponent {
  QZ_CLASS(TApplication, TComponent)

 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  void Initialize();
  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    try {
      form->AfterConstruction();
    } catch (...) {
      reference = nullptr;
      form->Free();
      throw;
    }
    if (!mainForm_) mainForm_ = form;
  }
  // Shows the main form and handles messages until Terminate.
  void Run();
  // Handles every waiting message, then returns.
  void ProcessMessages();
  // The program file's path.
  AnsiString ExeName() const;
  // Minimizes or restores the main form's window.
  void Minimize();
  void Restore();
  // Handles one message, or waits for one (after OnIdle) when none is waiting.
  void HandleMessage();
  void Terminate();
  bool Terminated() const { return terminated_; }

  HWND Handle();
  TCustomForm* MainForm() const { return mainForm_; }
  void SetMainForm(TCustomForm* form) { mainForm_ = form; }
  AnsiString Title() const { return title_; }
  void SetTitle(const AnsiString& title) { title_ = title; }
  bool ShowMainForm = true;
  bool Active() const;

  // Hints: shown for a control with ShowHint after HintPause milliseconds of the mouse resting on it (after
  // HintShortPause when another hint was just shown), hidden after HintHidePause, on leaving the control,
  // on a key or a mouse button.
  TColor HintColor = clInfoBk;
  int HintPause = 500;
  int HintShortPause = 50;
  int HintHidePause = 2500;
  bool ShowHint() const { return showHint_; }
  // Switching hints off frees the hint window (switching them on again makes it anew from HintWindowClass).
  void SetShowHint(bool v);
  // The class of the hint window (THintWindow or a descendant).
  TClass HintWindowClass() const { return hintWindowClass_; }
  void SetHintWindowClass(TClass cls);
  // The long hint of the control under the mouse; OnHint tells of changes.
  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& hint);
  void CancelHint();
  // Shows the hint of the control under the mouse at once (the hint timer calls it).
  void ActivateHint(TPoint cursorPos);
  // The hint window while one exists.
  THintWindow* HintWindow() const { return hintWindow_.get(); }

  // The system's plain message box (MessageBoxHandler when one is set).
  int MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags = MB_OK);
  // The current exception (inside a catch block): OnException, or ShowException; EAbort is silent.
  void HandleException(TObject* sender);
  // The default error display: the message in a plain message box with the title.
  void ShowException(const Exception& e);
  void BringToFront();

  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TMessageEvent OnMessage;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;

 private:
  friend class TCustomForm;
  bool ProcessMessage(MSG& msg);
  void HintMouseMessage(TControl* control);
  void ContextPopup(const MSG& msg);
  void StartHintTimer(UINT_PTR id, int ms);
  void HideHint();
  void Idle();
  bool IsKeyMsg(MSG& msg);
  void TrackMouse(const MSG& msg);
  void WndProc(TMessage& m);

  HWND handle_ = nullptr;
  TCustomForm* mainForm_ = nullptr;
  AnsiString title_;
  bool terminated_ = false;
  TControl* mouseControl_ = nullptr;
  bool showHint_ = true;
  TClass hintWindowClass_ = nullptr;
  AnsiString hint_;
  TControl* hintControl_ = nullptr;  // the control whose hint is pending or shown
  TRect hintCursorRect_;
  bool hintShown_ = false;            // the hint of hintControl_ was shown (no reshow until it changes)
  TOwned<THintWindow> hintWindow_;
  friend void NotifyControlDestroying(TControl* control);
};

// Called at the end of every form's CreateParams (a look-and-feel unit may change the owner window here).
extern std::function<void(TCustomForm* form, TCreateParams& params)> FormCreateParamsHook;

// Frees the forms and components the application owns (at the program's end, after Run).
void DoneApplication();

// Replaces the message box of TApplication::MessageBox (tests, other front ends); empty: the built-in one.
extern std::function<int(const AnsiString& text, const AnsiString& caption, UINT flags)> MessageBoxHandler;
// The built-in message box: a modal dialog with the text and the buttons of the flags.
int ShowMessageBox(const AnsiString& text, const AnsiString& caption, UINT flags);

// ---- screen and monitors -------------------------------------------------------------------------------

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

class TMonitor : public TObject {
  QZ_CLASS(TMonitor, TObject)

 public:
  TMonitor(HMONITOR handle, int number) : handle_(handle), number_(number) {}
  HMONITOR Handle() const { return handle_; }
  int MonitorNum() const { return number_; }
  int Left() { return BoundsRect().left; }
  int Top() { return BoundsRect().top; }
  int Width() { return RectWidth(BoundsRect()); }
  int Height() { return RectHeight(BoundsRect()); }
  TRect BoundsRect();
  TRect WorkareaRect();
  bool Primary();

 private:
  HMONITOR handle_;
  int number_;
};

class TScreen : public TComponent {
  QZ_CLASS(TScreen, TComponent)

 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_.at(index); }
  TCustomForm* ActiveForm() const { return activeForm_; }
  TWinControl* ActiveControl() const { return activeControl_; }

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  // The numbered cursor registry: an unknown number gives the default cursor; a null handle removes one.
  HCURSOR Cursors(int index);
  void SetCursors(int index, HCURSOR handle);

  int MonitorCount();
  TMonitor* Monitors(int index);
  TMonitor* MonitorFromWindow(HWND hwnd, TMonitorDefaultTo defaultTo = mdNearest);
  TMonitor* MonitorFromPoint(TPoint p, TMonitorDefaultTo defaultTo = mdNearest);
  TMonitor* MonitorFromRect(const TRect& r, TMonitorDefaultTo defaultTo = mdNearest);
  TMonitor* PrimaryMonitor();
  // Re-reads the monitors the system reports.
  void RefreshMonitors();

  int Width() const;
  int Height() const;
  TRect DesktopRect() const;
  TRect WorkAreaRect() const;
  int WorkAreaLeft() const { return WorkAreaRect().left; }
  int WorkAreaTop() const { return WorkAreaRect().top; }
  int WorkAreaWidth() const { return RectWidth(WorkAreaRect()); }
  int WorkAreaHeight() const { return RectHeight(WorkAreaRect()); }
  int PixelsPerInch() const;
  // The font families the platform offers under their Windows names.
  TStrings* Fonts();

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

 private:
  friend class TCustomForm;
  friend void NotifyControlDestroying(TControl* control);
  void AddForm(TCustomForm* form) { forms_.push_back(form); }
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  void SetActiveControl(TWinControl* control);
  TMonitor* MonitorOfHandle(HMONITOR handle);

  std::vector<TCustomForm*> forms_;
  TCustomForm* activeForm_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TCursor cursor_ = crDefault;
  std::vector<std::pair<int, HCURSOR>> cursors_;
  std::vector<TOwned<TMonitor>> monitors_;
  TOwned<TStringList> fonts_;
};

// A container of non-visual components that is no window.
class TDataModule : public TComponent {
  QZ_CLASS(TDataModule, TComponent)

 public:
  explicit TDataModule(TComponent* owner) : TComponent(owner) {}

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  static void Publish(TPublisher<TDataModule>& p);
};

extern TApplication* Application;
extern TScreen* Screen;

}  // namespace qz
