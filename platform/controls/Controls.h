// The control framework: TControl, TWinControl, TGraphicControl, TCustomControl and their messages.
#pragma once

#include "platform/controls/Graphics.h"
#include "platform/gui/WinUser.h"

#include <vector>

namespace qz {

QZ_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);

// A window message as the controls see it.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;

  // Key messages: the virtual key (set it to 0 to consume the key) and the key data.
  WPARAM& CharCode() { return WParam; }
  // Mouse messages: the key state and the position (client coordinates of the receiver).
  int XPos() const { return GET_X_LPARAM(LParam); }
  int YPos() const { return GET_Y_LPARAM(LParam); }
  TPoint Pos() const { return TPoint{XPos(), YPos()}; }
};

using TWndMethod = TMethodEvent<void(TMessage&)>;

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;

enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
QZ_ENUM_INFO(TBiDiMode, "bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly")

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
QZ_ENUM_INFO(TAlign, "alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom")
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
QZ_ENUM_INFO(TAnchorKind, "akLeft", "akTop", "akRight", "akBottom")
using TAnchors = TSet<TAnchorKind>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
QZ_ENUM_INFO(TMouseButton, "mbLeft", "mbRight", "mbMiddle")
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
QZ_ENUM_INFO(TShiftStateItem, "ssShift", "ssAlt", "ssCtrl", "ssLeft", "ssRight", "ssMiddle", "ssDouble")
using TShiftState = TSet<TShiftStateItem>;

enum TControlStateItem {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating,
  csPaintCopy, csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TSet<TControlStateItem>;

enum TControlStyleItem {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
  csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground
};
using TControlStyle = TSet<TControlStyleItem>;

// Cursor numbers of the screen's cursor registry.
using TCursor = Integer;
enum : TCursor {
  crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
  crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
  crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
  crHelp = -20, crHandPoint = -21, crSizeAll = -22, crSize = -22
};

enum TDragMode { dmManual, dmAutomatic };
QZ_ENUM_INFO(TDragMode, "dmManual", "dmAutomatic")
enum TDragKind { dkDrag, dkDock };
QZ_ENUM_INFO(TDragKind, "dkDrag", "dkDock")
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
QZ_ENUM_INFO(TDragState, "dsDragEnter", "dsDragLeave", "dsDragMove")

// What a control drag carries. A handler of OnStartDrag may hand its own (it stays the handler's to free,
// after OnEndDrag); the targets then see it as the source.
class TDragObject : public TObject {
  QZ_CLASS(TDragObject, TObject)

 public:
  // The cursor over a target (screen point) that accepts the drag or not.
  virtual TCursor GetDragCursor(bool accepted, int x, int y) { return accepted ? crDrag : crNo; }
};

// The drag of a control: the targets see the control as the source; over an accepting target the cursor
// is the control's DragCursor.
class TDragControlObject : public TDragObject {
  QZ_CLASS(TDragControlObject, TDragObject)

 public:
  explicit TDragControlObject(TControl* control) : control_(control) {}
  TControl* Control() const { return control_; }
  TCursor GetDragCursor(bool accepted, int x, int y) override;

 private:
  TControl* control_;
};

using TStartDragEvent = TMethodEvent<void(TObject* Sender, TDragObject*& DragObject)>;
using TDragOverEvent =
    TMethodEvent<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TMethodEvent<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = TMethodEvent<void(TObject* Sender, TObject* Target, int X, int Y)>;
using TMouseEvent = TMethodEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TMethodEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseWheelEvent =
    TMethodEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TMouseWheelUpDownEvent = TMethodEvent<void(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled)>;
using TCanResizeEvent = TMethodEvent<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
using TKeyEvent = TMethodEvent<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = TMethodEvent<void(TObject* Sender, char& Key)>;

TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM keyData);

// Minimum and maximum size of a control (0: no limit).
class TSizeConstraints : public TPersistent {
  QZ_CLASS(TSizeConstraints, TPersistent)

 public:
  explicit TSizeConstraints(TControl* control) : control_(control) {}
  void Assign(TPersistent* source) override;
  int MinWidth() const { return minWidth_; }
  int MinHeight() const { return minHeight_; }
  int MaxWidth() const { return maxWidth_; }
  int MaxHeight() const { return maxHeight_; }
  void SetMinWidth(int v);
  void SetMinHeight(int v);
  void SetMaxWidth(int v);
  void SetMaxHeight(int v);
  static void Publish(TPublisher<TSizeConstraints>& p);

 private:
  void Changed();
  TControl* control_;
  int minWidth_ = 0, minHeight_ = 0, maxWidth_ = 0, maxHeight_ = 0;
};

// A canvas drawing on a control: its own window, or its parent's window for graphic controls.
class TControlCanvas : public TCanvas {
  QZ_CLASS(TControlCanvas, TCanvas)

 public:
  explicit TControlCanvas(TControl* control) : control_(control) {}
  ~TControlCanvas() override { FreeHandle(); }
  TControl* Control() const { return control_; }
  // Releases a context the canvas took itself (a painting context given by SetHandle is left alone).
  void FreeHandle();

 protected:
  void CreateHandle() override;

 private:
  TControl* control_;
  HWND window_ = nullptr;  // the window whose context the canvas took
  HDC ownDC_ = nullptr;
  bool memoryDC_ = false;
};

class TBasicAction;

class TControl : public TComponent {
  QZ_CLASS(TControl, TComponent)

 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* value) override;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
  void SetTop(int v) { SetBounds(left_, v, width_, height_); }
  void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
  void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  void SetBoundsRect(const TRect& r) { SetBounds(r.left, r.top, RectWidth(r), RectHeight(r)); }

  virtual TRect ClientRect();
  int ClientWidth() { return RectWidth(ClientRect()); }
  int ClientHeight() { return RectHeight(ClientRect()); }
  void SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
  void SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }
  virtual void SetClientSize(int width, int height);
  // The screen position of the client area's top-left corner.
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);
  // A point of this control in the coordinates of another control's client area.
  TPoint ClientToParent(TPoint p, TWinControl* parent = nullptr);

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);
  TSizeConstraints* Constraints() const { return constraints_.get(); }
  void SetConstraints(TSizeConstraints* c) { constraints_->Assign(c); }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show();
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  // Visible here and in every parent (for windowed controls: the window is visible).
  virtual bool Showing() const;

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parentColor_; }
  void SetParentColor(bool v);
  TFont* Font() const { return font_.get(); }
  void SetFont(TFont* font) { font_->Assign(font); }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool v);
  AnsiString Caption() { return GetText(); }
  void SetCaption(const AnsiString& s) { SetText(s); }
  AnsiString Text() { return GetText(); }
  void SetText(const AnsiString& s);
  AnsiString Hint() const { return hint_; }
  void SetHint(const AnsiString& s) { hint_ = s; }
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool v);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);
  // A drag of this control (one control at a time: a new drag cancels the running one). The control (its
  // parent window for a graphic control) holds the mouse until a button is released, Escape cancels or
  // EndDrag ends it. Not immediate: the drag starts once the mouse moved `threshold` pixels (-1: the
  // system's drag threshold). The control under the mouse is asked with DragOver; the release over an
  // accepting one calls its DragDrop, then DoEndDrag of this control with that target (nullptr and this
  // control's coordinates otherwise).
  void BeginDrag(bool immediate, int threshold = -1);
  void EndDrag(bool drop);
  bool Dragging() const;
  // dmAutomatic: a left press starts a drag.
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode mode) { dragMode_ = mode; }
  // Docking is not built: dkDock is kept only.
  TDragKind DragKind() const { return dragKind_; }
  void SetDragKind(TDragKind kind) { dragKind_ = kind; }
  TCursor DragCursor() const { return dragCursor_; }
  void SetDragCursor(TCursor cursor) { dragCursor_ = cursor; }
  // A drop of a drag on this control (point in client coordinates): OnDragDrop.
  virtual void DragDrop(TObject* source, int x, int y);
  // Layout direction; the scroll bar (and corner items such as a size grip) go left when it is
  // right to left, except for reading order only.
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode mode);
  bool UseRightToLeftScrollBar() const { return biDiMode_ == bdRightToLeft || biDiMode_ == bdRightToLeftNoAlign; }
  // The layout is mirrored (bdRightToLeft only); text reads right to left (every mode but bdLeftToRight).
  bool UseRightToLeftAlignment() const { return biDiMode_ == bdRightToLeft; }
  bool UseRightToLeftReading() const { return biDiMode_ != bdLeftToRight; }
  // DrawText flags for the control's direction: left and right alignment swapped in a mirrored layout,
  // DT_RTLREADING added when text reads right to left.
  UINT DrawTextBiDiModeFlags(UINT flags) const;
  // The help topic of the control (no help system here: kept for callers).
  Integer HelpContext() const { return helpContext_; }
  void SetHelpContext(Integer value) { helpContext_ = value; }
  // The pop-up menu that a right click opens (Menus); it is forgotten when the menu is freed.
  TPopupMenu* PopupMenu() const;
  void SetPopupMenu(TPopupMenu* menu);
  // The same link typed as a component (the published property; anything but a pop-up menu is refused).
  TComponent* PopupMenuComponent() const { return popupMenu_; }
  void SetPopupMenuComponent(TComponent* menu);

  TControlState ControlState() const { return controlState_; }
  void SetControlState(TControlState s) { controlState_ = s; }
  TControlStyle ControlStyle() const { return controlStyle_; }
  void SetControlStyle(TControlStyle s) { controlStyle_ = s; }

  // Messages: Perform runs the message through WindowProc (replaceable; WndProc by default), which
  // ends in Dispatch (the message handlers) and DefaultHandler.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  TWndMethod WindowProc;
  // An action without a handler of its own asks the focused control: true when the control carried it out
  // (updated it); here when the action handles this control as its target.
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);

  virtual void WndProc(TMessage& message);
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  virtual void Invalidate();
  virtual void Repaint();
  virtual void Update();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();
  // Sets the z-order among the parent's controls.
  void SetZOrder(bool topMost);

  // The control itself and its parents are enabled and shown.
  bool IsEnabledAndShowing() const;
  // Scales position, size and font by m / d.
  virtual void ChangeScale(int m, int d);
  void ScaleBy(int m, int d) { ChangeScale(m, d); }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  static void Publish(TPublisher<TControl>& p);
  // Properties that descendants publish when they offer them.
  template <class T>
  static void PublishCaption(TPublisher<T>& p) {
    p.String("Caption", &TControl::Caption, &TControl::SetCaption);
  }
  template <class T>
  static void PublishColorAndFont(TPublisher<T>& p) {
    p.Integer("Color", &TControl::Color, &TControl::SetColor).Stored(&TControl::IsColorStored);
    p.Object("Font", &TControl::Font, &TControl::SetFont).Stored(&TControl::IsFontStored);
    p.Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
    p.Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
  }
  template <class T>
  static void PublishMouseEvents(TPublisher<T>& p) {
    p.Event("OnClick", &TControl::OnClick, &TControl::OnClick);
    p.Event("OnDblClick", &TControl::OnDblClick, &TControl::OnDblClick);
    p.Event("OnMouseDown", &TControl::OnMouseDown, &TControl::OnMouseDown);
    p.Event("OnMouseMove", &TControl::OnMouseMove, &TControl::OnMouseMove);
    p.Event("OnMouseUp", &TControl::OnMouseUp, &TControl::OnMouseUp);
    p.Event("OnMouseWheel", &TControl::OnMouseWheel, &TControl::OnMouseWheel);
    p.Event("OnMouseEnter", &TControl::OnMouseEnter, &TControl::OnMouseEnter);
    p.Event("OnMouseLeave", &TControl::OnMouseLeave, &TControl::OnMouseLeave);
  }
  template <class T>
  static void PublishDragKindAndMode(TPublisher<T>& p) {
    p.Enum("DragKind", &TControl::DragKind, &TControl::SetDragKind).Default(dkDrag);
    p.Enum("DragMode", &TControl::DragMode, &TControl::SetDragMode).Default(dmManual);
  }
  template <class T>
  static void PublishDragCursor(TPublisher<T>& p) {
    p.Integer("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor).Default(crDrag);
  }
  template <class T>
  static void PublishDragEvents(TPublisher<T>& p) {
    p.Event("OnDragDrop", &TControl::OnDragDrop, &TControl::OnDragDrop);
    p.Event("OnDragOver", &TControl::OnDragOver, &TControl::OnDragOver);
    p.Event("OnEndDrag", &TControl::OnEndDrag, &TControl::OnEndDrag);
    p.Event("OnStartDrag", &TControl::OnStartDrag, &TControl::OnStartDrag);
  }

 protected:
  friend class TWinControl;
  void Loaded() override;
  virtual AnsiString GetText();
  virtual void SetTextValue(const AnsiString& s) { text_ = s; }
  void Notification(TComponent* component, TOperation operation) override;
  bool IsColorStored() const { return !parentColor_; }
  bool IsFontStored() const { return !parentFont_; }

  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  // OnMouseWheel, else one DoMouseWheelDown/Up per whole notch of the wheel turned so far.
  virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos);
  // One notch toward (down) or away from the user: OnMouseWheelDown/Up.
  virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
  virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
  virtual void Resize();
  // The drag's events: its start (a handler may hand its own drag object), the question to a control under
  // the mouse (Accept starts true when OnDragOver is assigned, else false) and its end at the source.
  virtual void DoStartDrag(TDragObject*& dragObject);
  virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
  virtual void DoEndDrag(TObject* target, int x, int y);
  friend class TControlDrag;
  // The parent realigns its controls (this one first among equals).
  void RequestAlign();
  void UpdateAnchorRules();
  // Applies the size constraints, as ConstrainedResize leaves them.
  void Constrain(int& width, int& height);
  // The limits of a new size, starting from the constraints (0 is no limit); a control may change them.
  virtual void ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) {}
  // A size change the OnCanResize handler refuses keeps the current size; then the constraints apply.
  void CheckNewSize(int& width, int& height);
  virtual void ConstraintsChanged() { SetBounds(left_, top_, width_, height_); }
  friend class TSizeConstraints;
  // Sets the geometry fields without moving a window (windowed controls move theirs first).
  void SetBoundsFields(int left, int top, int width, int height);
  bool MouseCapture() const;
  void SetMouseCapture(bool capture);
  virtual void VisibleChanging() {}
  void InvalidateControl(bool isVisible, bool isOpaque);

  // Message handlers.
  virtual void WMLButtonDown(TMessage& m);
  virtual void WMRButtonDown(TMessage& m);
  virtual void WMMButtonDown(TMessage& m);
  virtual void WMLButtonDblClk(TMessage& m);
  virtual void WMLButtonUp(TMessage& m);
  virtual void WMRButtonUp(TMessage& m);
  virtual void WMMButtonUp(TMessage& m);
  virtual void WMMouseMove(TMessage& m);
  virtual void WMMouseWheel(TMessage& m);
  virtual void CMEnabledChanged(TMessage& m) { Invalidate(); }
  virtual void CMVisibleChanged(TMessage& m) { InvalidateControl(true, false); }
  virtual void CMFontChanged(TMessage& m) { Invalidate(); }
  virtual void CMColorChanged(TMessage& m) { Invalidate(); }
  virtual void CMTextChanged(TMessage& m) { Invalidate(); }
  virtual void CMParentFontChanged(TMessage& m);
  virtual void CMParentColorChanged(TMessage& m);
  virtual void CMParentShowHintChanged(TMessage& m);
  virtual void CMMouseEnter(TMessage& m);
  virtual void CMMouseLeave(TMessage& m);
  virtual void CMHitTest(TMessage& m) { m.Result = HTCLIENT; }

  TControlStyle controlStyle_{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState controlState_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  void DoMouseDown(TMessage& m, TMouseButton button, TShiftState shift);
  void DoMouseUp(TMessage& m, TMouseButton button);
  void FontChanged(TObject* sender);

  TWinControl* parent_ = nullptr;
  TAlign align_ = alNone;
  TAnchors anchors_{akLeft, akTop};
  struct AnchorRules {
    int left = 0, top = 0, right = 0, bottom = 0, width = 0, height = 0, parentWidth = 0, parentHeight = 0;
    bool valid = false;
  } anchorRules_;
  bool anchorMove_ = false;
  TOwned<TSizeConstraints> constraints_;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clWindow;
  bool parentColor_ = true;
  TOwned<TFont> font_;
  bool parentFont_ = true;
  AnsiString text_;
  AnsiString hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  TCursor cursor_ = crDefault;
  TBiDiMode biDiMode_ = bdLeftToRight;
  Integer helpContext_ = 0;
  TComponent* popupMenu_ = nullptr;
  int wheelAccumulator_ = 0;
  TDragMode dragMode_ = dmManual;
  TDragKind dragKind_ = dkDrag;
  TCursor dragCursor_ = crDrag;
};

// The class of TPopupMenu (Menus), for the published PopupMenu property.
TClass PopupMenuClass();

// Publishes a control's PopupMenu property (as the standard controls do).
template <class T>
void PublishPopupMenu(TPublisher<T>& p) {
  p.Object("PopupMenu", &TControl::PopupMenuComponent, &TControl::SetPopupMenuComponent).PropClass = PopupMenuClass();
}

struct TCreateParams {
  AnsiString Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASS WindowClass;
  AnsiString WinClassName;
};

class TWinControl : public TControl {
  QZ_CLASS(TWinControl, TControl)

 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window, made on first use (for a child: after its parent's window).
  HWND Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  void HandleNeeded();
  void RecreateWnd();
  void DestroyHandle();
  // A foreign window that parents this control when it has no Parent.
  HWND ParentWindow() const { return parentWindow_; }
  void SetParentWindow(HWND window);

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }
  // Makes a child visible to the user: containers that show one child at a time (pages) bring it forward.
  virtual void ShowControl(TControl* control);
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  bool ContainsControl(TControl* control) const;
  // The child control at a client point: graphic controls first unless allowWinControls, topmost first.
  TControl* ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls = false);

  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool v);
  virtual bool CanFocus();
  virtual void SetFocus();
  bool Focused() const;
  virtual void GetTabOrderList(std::vector<TWinControl*>& list);
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent);
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  TBrush* Brush() const { return brush_.get(); }
  // The 3-D look; ParentCtl3D (the default) follows the parent's Ctl3D, setting Ctl3D clears it.
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return parentCtl3D_; }
  void SetParentCtl3D(bool v);
  bool DoubleBuffered() const { return doubleBuffered_; }
  void SetDoubleBuffered(bool v) { doubleBuffered_ = v; }

  void DisableAlign() { ++alignLevel_; }
  void EnableAlign();
  void Realign();
  void ReAlign() { Realign(); }
  bool AlignDisabled() const { return alignLevel_ > 0; }

  // Paints the control and its children into a device context at (x, y), without touching its window.
  void PaintTo(HDC dc, int x, int y);
  void PaintTo(TCanvas* canvas, int x, int y) { PaintTo(canvas->Handle(), x, y); }

  bool Showing() const override;
  TRect ClientRect() override;
  TPoint ClientOrigin() override;
  void SetBounds(int left, int top, int width, int height) override;
  void SetClientSize(int width, int height) override;
  void Invalidate() override;
  void Update() override;
  void Repaint() override;
  void ChangeScale(int m, int d) override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  void Dispatch(TMessage& message) override;
  void WndProc(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  template <class T>
  static void PublishKeyEvents(TPublisher<T>& p) {
    p.Event("OnEnter", &TWinControl::OnEnter, &TWinControl::OnEnter);
    p.Event("OnExit", &TWinControl::OnExit, &TWinControl::OnExit);
    p.Event("OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::OnKeyDown);
    p.Event("OnKeyPress", &TWinControl::OnKeyPress, &TWinControl::OnKeyPress);
    p.Event("OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::OnKeyUp);
  }
  template <class T>
  static void PublishCtl3D(TPublisher<T>& p) {
    p.Bool("Ctl3D", &TWinControl::Ctl3D, &TWinControl::SetCtl3D).Stored(&TWinControl::IsCtl3DStored);
    p.Bool("ParentCtl3D", &TWinControl::ParentCtl3D, &TWinControl::SetParentCtl3D).Default(true);
  }

  // The control whose window this is (nullptr for foreign windows).
  static TWinControl* FromHandle(HWND hwnd);

 protected:
  friend class TControl;
  friend class TApplication;
  friend class TCustomForm;
  virtual void CreateHandle();
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& params);
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  virtual void AlignControls(TControl* control, TRect& rect);
  virtual void AdjustClientRect(TRect& rect) {}
  // A child control was inserted, removed, moved, resized, shown or hidden.
  virtual void ControlBoundsChanged(TControl* control) {}
  void AlignControl(TControl* control);
  virtual void PaintWindow(HDC dc);
  void PaintHandler(TMessage& m);
  void PaintControls(HDC dc, TControl* first);
  virtual void PaintBackground(HDC dc);
  void Loaded() override;
  AnsiString GetText() override;
  void SetTextValue(const AnsiString& s) override;
  void UpdateBounds();
  void UpdateShowing();

  virtual bool DoKeyDown(TMessage& m);
  virtual bool DoKeyPress(TMessage& m);
  virtual bool DoKeyUp(TMessage& m);
  virtual void KeyDown(Word& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void KeyUp(Word& key, TShiftState shift);
  virtual void DoEnter();
  virtual void DoExit();
  // Tells the parent form that this control got the focus.
  void FocusGained();

  // Message handlers.
  virtual void WMPaint(TMessage& m);
  virtual void WMEraseBkgnd(TMessage& m);
  virtual void WMWindowPosChanged(TMessage& m);
  virtual void WMSize(TMessage& m);
  virtual void WMMove(TMessage& m) { UpdateBounds(); }
  virtual void WMSetFocus(TMessage& m);
  virtual void WMKillFocus(TMessage& m);
  virtual void WMKeyDown(TMessage& m);
  virtual void WMKeyUp(TMessage& m);
  virtual void WMChar(TMessage& m);
  virtual void WMSysKeyDown(TMessage& m);
  virtual void WMSetCursor(TMessage& m);
  virtual void WMNCDestroy(TMessage& m);
  virtual void WMGetDlgCode(TMessage& m) { DefaultHandler(m); }
  virtual void CNKeyDown(TMessage& m);
  virtual void CNKeyUp(TMessage& m) { m.Result = 0; }
  virtual void CNChar(TMessage& m) { m.Result = 0; }
  virtual void CMDialogKey(TMessage& m);
  virtual void CMDialogChar(TMessage& m);
  virtual void CMChildKey(TMessage& m) { m.Result = 0; }
  virtual void CMWantSpecialKey(TMessage& m) { m.Result = 0; }
  virtual void CMEnter(TMessage& m) { DoEnter(); }
  virtual void CMExit(TMessage& m) { DoExit(); }
  // The form's focused control changed (LParam: the new one, or none): every control inside the form hears it.
  virtual void CMFocusChanged(TMessage& m) { Broadcast(m); }
  virtual void CMShowingChanged(TMessage& m);
  void CMVisibleChanged(TMessage& m) override;
  void CMEnabledChanged(TMessage& m) override;
  void CMColorChanged(TMessage& m) override;
  void CMFontChanged(TMessage& m) override;
  void CMTextChanged(TMessage& m) override { Invalidate(); }
  virtual void CMShowHintChanged(TMessage& m) { NotifyControls(CM_PARENTSHOWHINTCHANGED); }
  virtual void CMCtl3DChanged(TMessage& m) { NotifyControls(CM_PARENTCTL3DCHANGED); }
  virtual void CMParentCtl3DChanged(TMessage& m);
  bool IsCtl3DStored() const { return !parentCtl3D_; }
  // A child window's notification (WM_COMMAND, WM_NOTIFY, owner drawing, WM_CTLCOLOR*, a scroll bar's
  // WM_HSCROLL/WM_VSCROLL): a child control gets it back as CN_* (CN_BASE + message); for other windows
  // the message takes its normal course.
  virtual void WMControlNotify(TMessage& m);
  // Hands a notification of a child window to its control as CN_*; false when the window has none.
  bool DoControlMsg(HWND child, TMessage& m);
  // Sends a message to every child until one answers (Result != 0).
  void Broadcast(TMessage& m);
  void NotifyControls(UINT msg);

  // Destroys the child controls (forms do it before their own members go).
  void DestroyControls();
  static LRESULT StdWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND handle_ = nullptr;
  WNDPROC defWndProc_ = DefWindowProc;

 private:
  bool IsControlMouseMsg(TMessage& m);
  // The window a notification comes from (nullptr: none, or not a child window).
  HWND NotifyingWindow(const TMessage& m) const;
  // Forgets the window after its WM_NCDESTROY.
  void WindowDestroyed();
  void DoAlign(TAlign align, TControl* control, TRect& rect);
  void ApplyAnchors();
  void CreateChildHandles();

  std::vector<TControl*> controls_;  // z-order: bottom first
  std::vector<TWinControl*> tabList_;
  HWND parentWindow_ = nullptr;
  bool tabStop_ = false;
  TOwned<TBrush> brush_;
  bool ctl3D_ = true;
  bool parentCtl3D_ = true;
  bool doubleBuffered_ = false;
  int alignLevel_ = 0;
};

// A control without a window, drawn on its parent's window.
class TGraphicControl : public TControl {
  QZ_CLASS(TGraphicControl, TControl)

 public:
  explicit TGraphicControl(TComponent* owner);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
  virtual void WMPaint(TMessage& m);

 private:
  TOwned<TControlCanvas> canvas_;
};

// A windowed control that paints itself on a canvas.
class TCustomControl : public TWinControl {
  QZ_CLASS(TCustomControl, TWinControl)

 public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return canvas_.get(); }
  // Maps the canvas so that everything drawn lands mirrored across the client width (x at client width - x),
  // or back to the plain mapping; both in the anisotropic mapping mode with the client size as extents.
  void SetCanvasMirrored(bool mirrored);

 protected:
  virtual void Paint() {}
  void PaintWindow(HDC dc) override;

 private:
  TOwned<TControlCanvas> canvas_;
};

// The parent form of a control (the control itself when it is a form), or nullptr.
TCustomForm* GetParentForm(TControl* control);
// The control of a window (walking up to the window's parents when allowParents), or nullptr.
TWinControl* FindControl(HWND hwnd);
// The control under a screen point: the window's control, or its child control there (disabled ones too
// when allowDisabled); nullptr over a window that is no control.
TControl* FindDragTarget(TPoint pos, bool allowDisabled);

// Forgets a control that is being destroyed wherever the application, the screen and its form keep it (Forms).
void NotifyControlDestroying(TControl* control);
// Hands an exception escaping a window procedure or a timer to the application (Forms).
void HandleControlException();
// The cursor handle of a cursor number of the screen's registry (Forms).
HCURSOR CursorHandleOf(TCursor cursor);

// A hidden window for an object's messages (timers, notifications); DeallocateHWnd destroys it.
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND hwnd);

// The control that has the mouse captured (a graphic control's parent window holds the capture).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);

}  // namespace qz
