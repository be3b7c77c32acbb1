// The window control under the rich text controls: its own two scroll bars (pixels across, steps of
// VSmallStep pixels down), child controls that scroll with the document, keys and wheel, the themed
// border and the palette for 256-colour displays.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/gui/Ole.h"
#include "platform/gui/Themes.h"
#include "platform/os/GlobalMemory.h"
#include "richtext/model/RFBackground.h"
#include "richtext/model/RFTextStyles.h"

namespace qz {

class TCustomRFFormattedData;
class TCustomRFItemInfo;


// The scroll-bar functions the scroller calls; start-up sets them to the system's.
struct TRFScrollBarRoutines {
  BOOL (*ShowScrollBar)(HWND, int, BOOL) = nullptr;
  BOOL (*GetScrollInfo)(HWND, int, SCROLLINFO*) = nullptr;
  int (*GetScrollPos)(HWND, int) = nullptr;
  int (*SetScrollPos)(HWND, int, int, BOOL) = nullptr;
  int (*SetScrollInfo)(HWND, int, const SCROLLINFO*, BOOL) = nullptr;
  BOOL (*EnableScrollBar)(HWND, UINT, UINT) = nullptr;
};
extern TRFScrollBarRoutines RFScrollBars;
void RFInitScrollBarRoutines();

class TRFScroller : public TCustomControl {
  QZ_CLASS(TRFScroller, TCustomControl)

 public:
  explicit TRFScroller(TComponent* owner);
  ~TRFScroller() override;

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  TRFBiDiMode BiDiMode() const { return biDiMode_; }
  virtual void SetBiDiMode(TRFBiDiMode value);
  bool UseXPThemes() const { return useXPThemes_; }
  void SetUseXPThemes(bool value);
  TRFPaletteAction DoInPaletteMode() const { return doInPaletteMode_; }
  void SetDoInPaletteMode(TRFPaletteAction value);
  bool VScrollVisible() const { return vScrollVisible_; }
  void SetVScrollVisible(bool value);
  bool HScrollVisible() const { return hScrollVisible_; }
  void SetHScrollVisible(bool value);

  bool Tracking = true;
  bool FullRedraw = false;
  bool KeepVScrollBar = false;
  bool KeyboardScroll = true;
  Integer WheelStep = 2;
  const Integer LineSteps = 1;
  TNotifyEvent OnVScrolled, OnHScrolled;

  Integer VSmallStep() const { return vSmallStep_; }
  virtual void SetVSmallStep(Integer value) { vSmallStep_ = value; }
  Integer HPos() const { return hPos_; }
  Integer VPos() const { return vPos_; }
  Integer XSize() const { return xSize_; }
  Integer YSize() const { return ySize_; }
  Integer VScrollMax() const { return vScrollMax_; }
  Integer VScrollPage() const { return vScrollPage_; }
  Integer HScrollMax() const { return hScrollMax_; }
  Integer HScrollPage() const { return hScrollPage_; }
  HTHEME ThemeHandle() const { return themeHandle_; }
  HPALETTE Palette() const { return palette_; }
  const LOGPALETTE* LogPalette() const { return logPalette_; }

  // The document size (xs pixels, ys steps) and both bars; allowDisabledBar keeps an unneeded vertical
  // bar shown disabled when KeepVScrollBar is set.
  void UpdateScrollBars(Integer xs, Integer ys, bool updateHorizontal, bool allowDisabledBar);
  virtual void SetVPos(Integer pos, bool redraw);
  virtual void SetHPos(Integer pos);
  void SetVScrollPos(Integer pos) { SetVPos(pos, true); }
  // y in pixels.
  void ScrollTo(Integer y) { SetVPos(y / vSmallStep_, true); }
  void ScrollToNoRedraw(Integer y) { SetVPos(y / vSmallStep_, false); }
  void ScrollChildControls(Integer dx, Integer dy);

  // Inserted controls keep their true top in Tag; Top is it clamped to -10000..10000.
  static Integer GetControlTagTop(TControl* control);
  static void PlaceControlByTag(TControl* control);
  // Steps of one wheel notch: WheelStep x lines / 3 (halves to even); a negative line count is a page.
  static Integer WheelSteps(Integer wheelStep, int lines, Integer pageSteps);

  // Makes the control its form's active control when it can take the focus.
  static void SetControlFocus(TWinControl* control);

  // The table cell shown as edited in place and its table; none when no cell is.
  TCustomRFFormattedData* InplaceEditedCell = nullptr;
  TCustomRFItemInfo* InplaceEditedTable = nullptr;
  // Another cell releases the one stored before.
  void SetInplaceEditedCell(TCustomRFFormattedData* cell, TCustomRFItemInfo* table);
  // Only the stored cell is released: its selection goes (unless the control is being destroyed).
  void ReleaseInplaceEditedCell(TCustomRFFormattedData* cell);
  // The editor laid over the edited cell (a child of this control, freed by its table or here); none without.
  TRFScroller* InplaceEditor = nullptr;
  void DestroyInplaceEditor();
  // Makes the editor the open one; each opening is counted, so that a press can tell an editor it opened from
  // a closed one whose memory the new editor took.
  void OpenInplaceEditor(TRFScroller* editor);
  unsigned InplaceEditorsOpened() const { return editorsOpened_; }

  static void Publish(TPublisher<TRFScroller>& p);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Dispatch(TMessage& m) override;
  void KeyDown(Word& key, TShiftState shift) override;
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  void WMGetDlgCode(TMessage& m) override { m.Result = DLGC_WANTARROWS; }

  virtual void OpenTheme();
  virtual void CloseTheme();
  virtual void VScrolled();
  virtual void HScrolled();
  virtual void BeforeScrolling() {}
  virtual void ResetScrollPositions();
  virtual void UpdateScrollBarsForClientArea();
  virtual Integer GetDefaultVSmallStep() { return 10; }
  virtual LOGPALETTE* CreateLogPalette();
  virtual void UpdatePaletteInfo();

  // Drag-and-drop hooks of the editor; the scroller accepts nothing.
  template <class I>
  friend class TRFScrollerInternalIfcObject;
  friend class TRFDropTarget;
  virtual bool OleDragEnterHook(Integer /*x*/, Integer /*y*/) { return false; }
  virtual void CallOleDragEnterEvent(IDataObject* /*dataObject*/, DWORD /*keyState*/, POINT /*point*/,
                                     DWORD /*possibleEffects*/, DWORD& /*effect*/) {}
  virtual void OleDragLeave() {}
  virtual bool OleDragOverHook(Integer /*x*/, Integer /*y*/) { return false; }
  virtual void CallOleDragOverEvent(DWORD /*keyState*/, POINT /*point*/, DWORD /*possibleEffects*/,
                                    DWORD& /*effect*/) {}
  virtual void ReleaseOleDropTarget() {}
  // move: the drop moves the data; allowed: the effects the source allows. Answers the effect.
  virtual DWORD OleDropHook(IDataObject* /*dataObject*/, bool /*move*/, DWORD /*keyState*/, POINT /*point*/,
                            DWORD /*allowed*/) {
    return DROPEFFECT_NONE;
  }
  virtual bool OleCanAcceptFormat(Word /*format*/) { return false; }
  // Whether the drag in progress started in this control.
  virtual bool OleDragStartedHere() { return false; }

 private:
  void WMScroll(TMessage& m, bool vertical);
  void WMNCPaint(TMessage& m);
  void RefreshFrame();
  bool Wheel(bool down);
  void FreePalette();

  TBorderStyle borderStyle_ = bsNone;
  Integer vSmallStep_ = 1;
  bool vScrollVisible_ = true, hScrollVisible_ = true;
  bool updatingBars_ = false;
  unsigned editorsOpened_ = 0;
  Integer vScrollMax_ = 0, vScrollPage_ = 0, hScrollMax_ = 0, hScrollPage_ = 0;
  TRFPaletteAction doInPaletteMode_ = rfpaCreateCopies;
  bool useXPThemes_ = true;
  TRFBiDiMode biDiMode_ = rfbdUnspecified;
  Integer hPos_ = 0, vPos_ = 0, xSize_ = 0, ySize_ = 0;
  HTHEME themeHandle_ = nullptr;
  HPALETTE palette_ = nullptr;
  LOGPALETTE* logPalette_ = nullptr;
  HGLOBAL logPaletteMemory_ = nullptr;
};

// The base of the drop target and drop source of the rich text controls: a reference-counted object of one
// interface that keeps OLE initialised while it lives and knows its control.
template <class I>
class TRFScrollerInternalIfcObject : public TOleObject<I> {
 public:
  explicit TRFScrollerInternalIfcObject(TRFScroller* owner) : Owner(owner) { OleInitialize(nullptr); }
  TRFScroller* const Owner;

 protected:
  ~TRFScrollerInternalIfcObject() override { OleUninitialize(); }
};

}  // namespace qz
