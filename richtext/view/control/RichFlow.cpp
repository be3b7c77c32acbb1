/*
 * Implements the window side of a rich text viewer: messages, mouse, keys and timers become calls
 * on the document that RFData() creates on first use. Changing the content does not lay it out;
 * Format or Reformat has to follow, and painting needs a style. Mouse positions are shifted by the
 * scroll offsets to find the item below them. Two window timers drive auto-scrolling and
 * animation. A spelling thread walks the same document, so edits must move it back or hold it,
 * always through the control at the root of nested in-place editors.
 */
#include "richtext/view/control/RichFlow.h"

#include "platform/classes/StringLists.h"
#include "platform/controls/StdActns.h"
#include "platform/richedit/RichEditMessages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/TryFinally.h"
#include "richtext/model/RFStyle.h"
#include "richtext/view/control/RFLinear.h"
#include "richtext/view/control/RFRFData.h"
#include "richtext/view/format/RFWordPaint.h"

namespace qz {

namespace {

// The word delimiters: space . ; , : ( ) { } " / \ < > ! ? [ ] ‘ ’ “ ” - + * = NBSP „
const AnsiString kDefaultDelimiters = " .;,:(){}\"/\\<>!?[]\x91\x92\x93\x94-+*=\xA0\x84";

// Both timers belong to the same window, so WMTimer tells them apart by these ids.
enum : UINT_PTR { kAutoScrollTimer = 1, kAnimationTimer = 2 };

// Gives the scroll step for a mouse coordinate: 0 inside the client area, one unit up to 20 pixels
// outside it, ten units farther out. With size 300, -5 gives -1, 300 gives 0, 320 gives 1 and 321
// gives 10.
Integer AutoScrollDelta(int pos, int size) {
  if (pos < -20) return -10;
  if (pos < 0) return -1;
  if (pos > size + 20) return 10;
  if (pos > size) return 1;
  return 0;
}

// Windows reports AltGr as Ctrl+Alt, so Alt is ruled out to keep characters typed with AltGr from
// acting as shortcuts.
bool CtrlOnly(TShiftState shift) { return shift.Contains(ssCtrl) && !shift.Contains(ssAlt); }

}  // namespace

// Letter keys have the code of their capital letter, so 'C' matches whatever the case typed. Shift
// is not tested, so Ctrl+Shift+C counts as well.
bool RFIsCopyShortCut(Word key, TShiftState shift) {
  return CtrlOnly(shift) && (key == 'C' || key == VK_INSERT);
}

bool RFIsCutShortCut(Word key, TShiftState shift) {
  // The set is compared as a whole for Delete: Shift must be the only member, while Ctrl+X also
  // accepts Shift.
  return (CtrlOnly(shift) && key == 'X') || (shift == TShiftState{ssShift} && key == VK_DELETE);
}

bool RFIsPasteShortCut(Word key, TShiftState shift) {
  return (CtrlOnly(shift) && key == 'V') || (shift == TShiftState{ssShift} && key == VK_INSERT);
}

TCustomRichFlow::TCustomRichFlow(TComponent* owner)
    : TRFScroller(owner), Delimiters(kDefaultDelimiters), docProperties_(new TStringList) {
  // With clNone the control has no colour of its own, and GetColor falls back to the style.
  SetColor(clNone);
  background_.reset(new TRFBackground(true));
  // Every change of the image arrives here, which is why SetBackgroundBitmap needs no repaint of
  // its own.
  background_->GetImage()->OnChange = TNotifyEvent(this, &TCustomRichFlow::BackgroundChanged);
  SetBounds(Left(), Top(), 100, 40);
  SetBorderStyle(bsSingle);
}

// The order matters. Destroying marks the component, so Dispatch skips its text and focus work
// while the window goes down. The spelling thread ends before the document it walks is cleared.
// Pending events are freed while there is still a window handle to look them up by. After rfData_
// is reset nothing may call RFData() again, because that would build a new document.
TCustomRichFlow::~TCustomRichFlow() {
  Destroying();
  StopLiveSpelling();
  StopAutoScrollTimer();
  if (HandleAllocated()) {
    FreePendingEvents();
    DestroyHandle();
  }
  background_.reset();
  RFData()->Clear();
  rfData_.reset();
  docParameters_.reset();
  smartPopupProperties_.reset();
}

TRichFlowRFData* TCustomRichFlow::CreateData() const { return new TRichFlowRFData(const_cast<TCustomRichFlow*>(this)); }

TRichFlowRFData* TCustomRichFlow::RFData() const {
  // Const getters may be the first to ask for the document, so it is created here and not in the
  // constructor.
  if (!rfData_) rfData_.reset(CreateData());
  return rfData_.get();
}

// Layout waits until the stored properties have been read, so that it runs once with the final
// margins, style and options.
void TCustomRichFlow::Loaded() {
  TRFScroller::Loaded();
  UpdatePaletteInfo();
  Format();
}

// Drops the references to components that are being removed elsewhere; without this the style,
// image list or menu pointer would dangle.
void TCustomRichFlow::Notification(TComponent* component, TOperation operation) {
  TRFScroller::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == style_) style_ = nullptr;
  if (smartPopupProperties_ && component == smartPopupProperties_->ImageList())
    smartPopupProperties_->SetImageList(nullptr);
  if (smartPopupProperties_ && component == smartPopupProperties_->Menu) smartPopupProperties_->Menu = nullptr;
}

// FreeNotification makes Notification arrive even when the style has another owner. Only a repaint
// is asked for here; sizes and line breaks follow the new style after the next Format.
void TCustomRichFlow::SetStyle(TRFStyle* value) {
  style_ = value;
  if (value) value->FreeNotification(this);
  if (ComponentState().Contains(csDesigning) || (Options & rfoFormatInvalidate)) Invalidate();
}

// Resolves the colour in three steps: the control's own, then the style's, then the system window
// colour when there is no style.
TColor TCustomRichFlow::GetColor() {
  if (Color() != clNone) return Color();
  return style_ ? style_->Color : clWindow;
}

// ---- background ------------------------------------------------------------------------------------------------

void TCustomRichFlow::SetBackgroundBitmap(TGraphic* value) { background_->GetImage()->Assign(value); }

void TCustomRichFlow::SetBackgroundStyle(TBackgroundStyle value) {
  background_->Style = value;
  // The image raises its own change event but the style field does not, so the handler is called
  // directly.
  BackgroundChanged(this);
}

void TCustomRichFlow::BackgroundChanged(TObject*) {
  // RefreshInplaceChain reads this flag to decide whether in-place editors must be redrawn after
  // scrolling.
  FullRedraw = background_->ScrollsFixed();
  if (Options & rfoFormatInvalidate) Invalidate();
  RFData()->ResetAnimation();
}

// ---- properties kept in the document ----------------------------------------------------------------------------

TRFTabNavigationType TCustomRichFlow::TabNavigation() const { return RFData()->TabNavigation; }
void TCustomRichFlow::SetTabNavigation(TRFTabNavigationType value) { RFData()->TabNavigation = value; }
Integer TCustomRichFlow::FirstJumpNo() const { return RFData()->FirstJumpNo; }
void TCustomRichFlow::SetFirstJumpNo(Integer value) { RFData()->FirstJumpNo = value; }

// The selection is dropped before the layout changes. The final Format is skipped while
// dsFormatting is set, which SetBiDiModeUnformatted uses to change the mode without a layout.
void TCustomRichFlow::SetBiDiMode(TRFBiDiMode value) {
  if (value == BiDiMode()) return;
  TRFScroller::SetBiDiMode(value);
  Deselect();
  if (OnBiDiModeChange && (ControlFlags & dfMainData)) OnBiDiModeChange(this);
  if (!RFData()->State[dsFormatting]) Format();
}

// Refuses a step that would split the document into more than 32000 scroll units while the scroll
// bar is visible. At a height of 100000, step 3 would give 33333 units and is ignored, while step
// 4 gives 25000 and is accepted. Testing for values up to 0 first also prevents a division by
// zero.
void TCustomRichFlow::SetVSmallStep(Integer value) {
  if (value <= 0) return;
  if (VScrollVisible() && RFData()->DocumentHeight() / value > 32000) return;
  TRFScroller::SetVSmallStep(value);
}

// ---- repainting ----------------------------------------------------------------------------------------------

void TCustomRichFlow::VScrolled() {
  TRFScroller::VScrolled();
  // The content moved under a resting mouse, so a move is replayed to update the hovered link and
  // item.
  ResendMouseMove();
  RFData()->CheckCheckpointVisibility();
  RefreshInplaceChain(false);
}

void TCustomRichFlow::HScrolled() {
  TRFScroller::HScrolled();
  ResendMouseMove();
  RefreshInplaceChain(false);
}

// Goes down one editor per call. An inner editor is refreshed only if the control around it has
// FullRedraw set, and it then decides the same for its own editor. An in-place editor of another
// class ends the chain.
void TCustomRichFlow::RefreshInplaceChain(bool refreshSelf) {
  if (refreshSelf) RFData()->Refresh();
  auto* inplace = dynamic_cast<TCustomRichFlow*>(InplaceEditor);
  if (inplace && FullRedraw) inplace->RefreshInplaceChain(true);
}

void TCustomRichFlow::InvalidateChain() {
  Invalidate();
  // Unlike RefreshInplaceChain this passes through every kind of in-place editor, and ends at the
  // first one that has no window or is being destroyed.
  for (TRFScroller* inner = InplaceEditor; inner; inner = inner->InplaceEditor) {
    if (!inner->HandleAllocated() || inner->ComponentState().Contains(csDestroying)) return;
    inner->Invalidate();
  }
}

void TCustomRichFlow::ClearTemporal() {
  StopAutoScrollTimer();
  RFData()->ClearTemporal();
}

TCanvas* TCustomRichFlow::GetFormatCanvas(TCanvas* canvas) {
  // The handler gets the canvas just before DoFormat hands it to the document for layout.
  if (OnGetFormatCanvas) OnGetFormatCanvas(this, canvas);
  return canvas;
}

// Fills the window with a plain text in place of the document. Font, brush and pen are set in full
// because earlier painting may have left other values on the canvas.
void TCustomRichFlow::PaintMessage(const AnsiString& text) {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(GetColor());
  c->Brush()->SetStyle(bsSolid);
  c->Pen()->SetColor(Ctl3D() ? clWindow : clWindowText);
  c->Font()->SetName("MS Sans Serif");
  c->Font()->SetSize(8);
  c->Font()->SetColor(clWindowText);
  c->Font()->SetStyle({});
  c->FillRect(c->ClipRect());
  TRect r = ClientRect();
  DrawText(c->Handle(), text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK);
  if (!Ctl3D()) {
    // FrameRect draws with the brush and not with the pen, so the brush colour has to change
    // before the frame is drawn.
    c->Brush()->SetColor(clWindowText);
    c->FrameRect(ClientRect());
  }
}

// At design time, or without a style, a message takes the place of the document, since no text can
// be drawn without the style's fonts and colours.
void TCustomRichFlow::Paint() {
  if (ComponentState().Contains(csDesigning)) {
    PaintMessage(qz::Format("%s:%s %s (%s)", {Name(), ClassName(), "v11.0.5", "https://example.org/richflow"}));
    return;
  }
  if (!style_) {
    PaintMessage(qz::Format("Style is not defined\rCreate a TRFStyle object and assign it to %s.Style", {Name()}));
    return;
  }
  // Inverted drawing cancels itself only over unchanged pixels. The line is therefore taken off
  // before the document is painted and drawn again last, on top of what OnPaint added.
  const bool overlay = RFData()->EraseXORDrawing();  // a column-resize line, drawn inverted
  RFData()->PaintBuffered();
  if (OnPaint) OnPaint(this, Canvas(), false);
  if (overlay) RFData()->XORDrawing();
}

// ---- formatting and content ------------------------------------------------------------------------------------

void TCustomRichFlow::DoFormat(bool keepScrollPosition, bool force, int reformatFlag, int resizeFlag) {
  // No layout is made at design time, where Paint shows only a message, nor while the scroll step
  // is 0.
  if (ComponentState().Contains(csDesigning) || VSmallStep() == 0) return;
  RFData()->Format(keepScrollPosition, force, reformatFlag, resizeFlag, false, GetFormatCanvas(Canvas()), 0, false);
}

// Makes a full layout without keeping the scroll position. Animation starts after the layout, and
// only in the mode that ties it to formatting.
void TCustomRichFlow::Format() {
  DoFormat(false, true, 0, 1);
  if (Options & rfoFormatInvalidate) Invalidate();
  if (animationMode_ == rfaniOnFormat) StartAnimation();
}

// Same as Format, except that the scroll position is kept and animation is not started. It suits
// changes of look that leave the content as it was.
void TCustomRichFlow::Reformat() {
  DoFormat(true, true, 1, 1);
  if (Options & rfoFormatInvalidate) Invalidate();
}

// Only empties the document. To replace the content, clear, add and then call Format, as WMSetText
// does.
void TCustomRichFlow::Clear() { RFData()->Clear(); }

// Appends the text but lays nothing out, so several calls can be followed by a single Format.
void TCustomRichFlow::AddTextNL(const AnsiString& text, Integer styleNo, Integer firstParaNo, Integer otherParaNo) {
  RFData()->AddTextWithBreaks(text, styleNo, firstParaNo, otherParaNo, TRFTag{});
}

int TCustomRichFlow::GetItemCount() const { return RFData()->ItemCount(); }
TCustomRFItemInfo* TCustomRichFlow::GetItem(int itemNo) const { return RFData()->GetItem(itemNo); }
Integer TCustomRichFlow::GetItemStyle(int itemNo) const { return RFData()->GetItemStyle(itemNo); }
bool TCustomRichFlow::IsFromNewLine(int itemNo) const { return RFData()->IsFromNewLine(itemNo); }
int TCustomRichFlow::GetOffsBeforeItem(int itemNo) const { return RFData()->ItemStartOffset(itemNo); }
int TCustomRichFlow::GetOffsAfterItem(int itemNo) const { return RFData()->ItemEndOffset(itemNo); }
Integer TCustomRichFlow::GetDocumentHeight() const { return RFData()->DocumentHeight(); }

// itemNo must belong to an existing item, because the item found is used directly.
bool TCustomRichFlow::GetItemExtraIntProperty(int itemNo, TRFExtraItemProperty prop, Integer& value) const {
  return GetItem(itemNo)->GetExtraIntProperty(prop, value);
}

bool TCustomRichFlow::GetItemExtraStrProperty(int itemNo, TRFExtraItemStrProperty prop, AnsiString& value) const {
  return GetItem(itemNo)->GetExtraStrProperty(prop, value);
}

// The document reports through location where the picture was put, and that text is the result.
AnsiString TCustomRichFlow::SavePictureForHTML(int imageFormat, std::string_view path, TGraphic* graphic) {
  AnsiString location;
  RFData()->SavePictureForHTML(imageFormat, ImagePrefix, location, graphic, ImageBackColor, OverwriteImages,
                               imageNumber_, path);
  return location;
}

// The caller owns the result. The fields mirror ApplyLayoutInfo, so a new layout setting has to be
// added to both methods.
TRFLayoutInfo* TCustomRichFlow::CreateLayoutInfo() {
  auto* layout = new TRFLayoutInfo;
  layout->LeftMargin = LeftMargin;
  layout->RightMargin = RightMargin;
  layout->TopMargin = TopMargin;
  layout->BottomMargin = BottomMargin;
  layout->MinTextWidth = MinTextWidth;
  layout->MaxTextWidth = MaxTextWidth;
  layout->BiDiMode = BiDiMode();
  return layout;
}

// Takes over the values without a layout, also for the reading direction, so a Format must follow
// before they show in the text.
void TCustomRichFlow::ApplyLayoutInfo(TRFLayoutInfo* layout) {
  LeftMargin = layout->LeftMargin;
  RightMargin = layout->RightMargin;
  TopMargin = layout->TopMargin;
  BottomMargin = layout->BottomMargin;
  MinTextWidth = layout->MinTextWidth;
  MaxTextWidth = layout->MaxTextWidth;
  SetBiDiModeUnformatted(layout->BiDiMode);
}

// Pretends that a layout is running so that SetBiDiMode leaves out its own Format. The earlier
// value of the flag comes back even if an event handler throws, and a call made during a real
// layout leaves the flag set.
void TCustomRichFlow::SetBiDiModeUnformatted(TRFBiDiMode value) {
  const bool formatting = RFData()->State[dsFormatting];
  RFData()->State[dsFormatting] = true;
  TryFinally([&] { SetBiDiMode(value); }, [&] { RFData()->State[dsFormatting] = formatting; });
}

bool TCustomRichFlow::SaveRFFToStream(TStream* stream, bool selectionOnly) {
  TOwned<TRFLayoutInfo> layout(CreateLayoutInfo());
  // Color() and not GetColor() is passed on, so a control without a colour of its own is saved as
  // clNone and not with the colour its style has today.
  return RFData()->SaveRFFToStream(stream, selectionOnly, layout.get(), background_.get(), Color());
}

bool TCustomRichFlow::SaveRTFToStream(TStream* stream, bool selectionOnly) {
  return RFData()->SaveRTFToStream(stream, selectionOnly, Color());
}

// Differs from SaveTextToStreamW only in the fourth argument, false here and true there. The
// document takes its arguments in another order: textOnly comes before selectionOnly, and
// lineWidth is last.
bool TCustomRichFlow::SaveTextToStream(std::string_view path, TStream* stream, int lineWidth, bool selectionOnly,
                                       bool textOnly) {
  return RFData()->SaveTextToStream(path, stream, false, false, textOnly, selectionOnly, lineWidth);
}

bool TCustomRichFlow::SaveTextToStreamW(std::string_view path, TStream* stream, int lineWidth, bool selectionOnly,
                                        bool textOnly) {
  return RFData()->SaveTextToStream(path, stream, false, true, textOnly, selectionOnly, lineWidth);
}

// Reading the property creates the object, so a non-null result does not show that somebody has
// set parameters.
TRFDocParameters* TCustomRichFlow::GetDocParameters() {
  if (!docParameters_) docParameters_.reset(new TRFDocParameters);
  return docParameters_.get();
}

// Null removes the object. Otherwise the values are assigned to an object the control owns, and
// the caller keeps value.
void TCustomRichFlow::SetDocParameters(TRFDocParameters* value) {
  if (!value)
    docParameters_.reset();
  else
    GetDocParameters()->Assign(value);
}

TRFRTFReaderProperties* TCustomRichFlow::GetRTFReadProperties() {
  if (!rtfReadProperties_) rtfReadProperties_.reset(new TRFRTFReaderProperties);
  return rtfReadProperties_.get();
}

// Works like SetDocParameters: null drops the object, and the pointer passed in is not kept.
void TCustomRichFlow::SetRTFReadProperties(TRFRTFReaderProperties* value) {
  if (!value)
    rtfReadProperties_.reset();
  else
    GetRTFReadProperties()->Assign(value);
}

TRFSmartPopupProperties* TCustomRichFlow::GetSmartPopupProperties() {
  if (!smartPopupProperties_) {
    smartPopupProperties_.reset(new TRFSmartPopupProperties);
    // The new object is tied to this control and to the document's button, so the two links are
    // made here and not left to the caller.
    smartPopupProperties_->RichFlow = this;
    smartPopupProperties_->Button = RFData()->SmartPopupButton();
  }
  return smartPopupProperties_.get();
}

// Null frees the object. Handing the control its own object changes nothing, while another one is
// assigned to the control's object, which is created if needed.
void TCustomRichFlow::SetSmartPopupProperties(TRFSmartPopupProperties* value) {
  if (!value)
    smartPopupProperties_.reset();
  else if (value != smartPopupProperties_.get())
    GetSmartPopupProperties()->Assign(value);
}

// Copies event handlers only, not style, margins or options. A handler that is unset in the source
// also clears the one here. OnSpellingCheck is not among them, and StartLiveSpelling does nothing
// without it. A new event is carried over only if a line is added here.
void TCustomRichFlow::AssignProperties(TCustomRichFlow* source) {
  OnSaveComponentToFile = source->OnSaveComponentToFile;
  OnSaveItemToFile = source->OnSaveItemToFile;
  OnHTMLParagraphCode = source->OnHTMLParagraphCode;
  OnImportPicture = source->OnImportPicture;
  OnRFFImageListNeeded = source->OnRFFImageListNeeded;
  OnControlAction = source->OnControlAction;
  OnHTMLSaveImage = source->OnHTMLSaveImage;
  OnSaveImage2 = source->OnSaveImage2;
  OnURLNeeded = source->OnURLNeeded;
  OnSelect = source->OnSelect;
  OnRFRightClick = source->OnRFRightClick;
  OnRFFPictureNeeded = source->OnRFFPictureNeeded;
  OnRFFControlNeeded = source->OnRFFControlNeeded;
  OnRFDblClick = source->OnRFDblClick;
  OnJump = source->OnJump;
  OnRFMouseMove = source->OnRFMouseMove;
  OnCopy = source->OnCopy;
  OnRFMouseDown = source->OnRFMouseDown;
  OnRFMouseUp = source->OnRFMouseUp;
  OnItemAction = source->OnItemAction;
  OnClick = source->OnClick;
  OnKeyDown = source->OnKeyDown;
  OnKeyUp = source->OnKeyUp;
  OnKeyPress = source->OnKeyPress;
  OnDblClick = source->OnDblClick;
  OnItemHint = source->OnItemHint;
  OnReadHyperlink = source->OnReadHyperlink;
  OnGetFormatCanvas = source->OnGetFormatCanvas;
  OnPaint = source->OnPaint;
}

// ---- animation -------------------------------------------------------------------------------------------------

void TCustomRichFlow::StartAnimation() {
  // The wish is recorded before the tests, so it is kept even when there is no window or nothing
  // to animate yet.
  RFData()->AnimationWanted = true;
  TRFAnimatorList* list = RFData()->AnimatorList();
  if (!list || list->Count() == 0 || list->Active || !HandleAllocated()) return;
  list->Active = true;
  // TimerInterval remembers the period the timer runs at; WMTimer compares it with
  // ShortestInterval to see when the timer must be set again.
  list->TimerInterval = list->ShortestInterval;
  SetTimer(Handle(), kAnimationTimer, static_cast<UINT>(list->ShortestInterval), nullptr);
}

void TCustomRichFlow::StopAnimation() {
  RFData()->AnimationWanted = false;
  TRFAnimatorList* list = RFData()->AnimatorList();
  // Active tells whether the timer runs, so a second stop does nothing.
  if (!HandleAllocated() || !list || !list->Active) return;
  list->Active = false;
  KillTimer(Handle(), kAnimationTimer);
}

void TCustomRichFlow::ResetAnimation() {
  // Stopping must come before freeing, because StopAnimation reads from the list whether there is
  // a timer to kill.
  StopAnimation();
  RFData()->FreeAnimatorList();
}

// Only rfaniDisabled acts at once, by stopping and freeing the animators. The on-format mode shows
// at the next Format.
void TCustomRichFlow::SetAnimationMode(TRFAnimationMode value) {
  if (value == animationMode_) return;
  animationMode_ = value;
  if (value == rfaniDisabled) ResetAnimation();
}

// ---- scrolling and palette -------------------------------------------------------------------------------------

void TCustomRichFlow::ResetScrollPositions() {
  // With items in the document the scroll position is left to the layout, so the base class resets
  // it only for an empty one.
  if (GetItemCount() == 0) TRFScroller::ResetScrollPositions();
}

// The layout decides how far the document can scroll. With items an unforced layout that keeps the
// position does the work; an empty document leaves it to the base class.
void TCustomRichFlow::UpdateScrollBarsForClientArea() {
  if (GetItemCount() > 0)
    DoFormat(true, false, 0, 0);
  else
    TRFScroller::UpdateScrollBarsForClientArea();
}

void TCustomRichFlow::UpdatePaletteInfo() {
  TRFScroller::UpdatePaletteInfo();
  // The base call comes first, since the palette mode and palette read here belong to it.
  background_->UpdatePaletted(DoInPaletteMode(), LogPalette());
  Invalidate();
}

// ---- mouse, keys and timers ------------------------------------------------------------------------------------

void TCustomRichFlow::StartAutoScrollTimer(bool slow) {
  // autoScroll_ is true exactly while this timer is set, so a second start neither resets the
  // timer nor changes its speed.
  if (autoScroll_ || !HandleAllocated()) return;
  // The slow rate fires every 300 ms, the normal one every 100 ms. The distance scrolled at each
  // tick comes from the deltas set in MouseMove.
  SetTimer(Handle(), kAutoScrollTimer, slow ? 300 : 100, nullptr);
  autoScroll_ = true;
}

void TCustomRichFlow::StopAutoScrollTimer() {
  if (!autoScroll_) return;
  // Without a window there is nothing to kill, because a window's timers end with it; the flag is
  // still cleared so that a later start works.
  if (HandleAllocated()) KillTimer(Handle(), kAutoScrollTimer);
  autoScroll_ = false;
}

// Finds the item under a client position and gives the position relative to its drawn piece. With
// x = 10, a horizontal offset of 200 and a piece whose left edge is at 150, itemX is 60. On a null
// result the output arguments are left unset, so they may be read only when an item is returned.
TCustomRFItemInfo* TCustomRichFlow::MouseItemAt(int x, int y, int& itemNo, Integer& itemX, Integer& itemY) {
  TRichFlowRFData* data = RFData();
  if (!Style()) return nullptr;
  const Integer docX = x + data->GetHOffs(), docY = y + data->GetVOffs();
  // an item holding the mouse gets its events wherever the mouse is
  const int d = data->LastMouseItem() ? data->MouseDrawItemNo() : data->GetDrawItemAt(docX, docY);
  // Neither source of the index is sure to give a piece in the list, so both ends of the range are
  // tested.
  if (d < 0 || d >= data->DrawItems()->Count()) return nullptr;
  const TRFDrawLineInfo* drawItem = data->DrawItems()->GetItems(d);
  itemNo = drawItem->ItemNo;
  itemX = docX - drawItem->Left;
  itemY = docY - drawItem->Top;
  return data->GetItem(itemNo);
}

// Offers the press to the item first, then to the document and the base class. An item that
// returns true ends the handling, so neither the document nor OnMouseDown sees that press.
void TCustomRichFlow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  int itemNo;
  Integer ix, iy;
  // The count is taken before the item runs; a different count afterwards shows that this very
  // press opened an editor.
  const unsigned opened = InplaceEditorsOpened();
  if (TCustomRFItemInfo* item = RFData()->State[dsMakingSelection] ? nullptr : MouseItemAt(x, y, itemNo, ix, iy);
      item && item->ItemMouseDownAt(button, shift, ix, iy, itemNo, RFData()))
    return;
  // an item that opened an in-place editor over itself leaves the press to that editor; one open before,
  // which the press did not reach, closes
  if (InplaceEditor && InplaceEditorsOpened() != opened) return;
  if (InplaceEditor) DestroyInplaceEditor();
  // The press may bring the focus, and WM_SETFOCUS calls TabNavigate. The flag marks this as no
  // move by Tab; KeyDown clears it for a real one.
  RFData()->State[dsSkipFocusNavigation] = true;
  RFData()->MouseDown(button, shift, x, y);
  TRFScroller::MouseDown(button, shift, x, y);
  // The timer runs for as long as the left button is held, but scrolls only once MouseMove has
  // stored a non-zero delta.
  if (button == mbLeft) StartAutoScrollTimer(false);
}

void TCustomRichFlow::MouseMove(TShiftState shift, int x, int y) {
  // The deltas are kept for WMTimer, which goes on scrolling while the mouse rests outside the
  // window and sends no moves.
  scrollDeltaY_ = AutoScrollDelta(y, ClientHeight());
  scrollDeltaX_ = AutoScrollDelta(x, ClientWidth());
  TRFScroller::MouseMove(shift, x, y);
  RFData()->MouseMove(shift, x, y);
  // a selection being made or a hovered link keeps the cursor
  if (!RFData()->LastMouseItem() && (RFData()->State[dsMakingSelection] || RFData()->HoverJumpID() >= 0)) return;
  int itemNo;
  Integer ix, iy;
  if (TCustomRFItemInfo* item = MouseItemAt(x, y, itemNo, ix, iy)) item->ItemMouseMoveAt(shift, ix, iy, itemNo, RFData());
}

void TCustomRichFlow::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // the release reaches the item that may have taken the press, also after a selection was made over it
  int itemNo;
  Integer ix, iy;
  if (TCustomRFItemInfo* item = MouseItemAt(x, y, itemNo, ix, iy))
    item->ItemMouseUpAt(button, shift, ix, iy, itemNo, RFData());
  // The item, then the base class, then the document get the release. Unlike a press, it always
  // reaches all three, as the item's answer does not stop it.
  TRFScroller::MouseUp(button, shift, x, y);
  if (button == mbLeft) StopAutoScrollTimer();
  RFData()->MouseUp(button, shift, x, y);
}

void TCustomRichFlow::DblClick() {
  TRFScroller::DblClick();
  // The method gets no position, so the cursor is read from the system and turned from screen into
  // client coordinates.
  POINT p;
  GetCursorPos(&p);
  p = ScreenToClient(p);
  RFData()->DblClick(p.x, p.y);
}

// Does not invalidate here, unlike Deselect; the EM_SETSEL branch does so after the call.
void TCustomRichFlow::SelectAll() { RFData()->SelectAll(); }

void TCustomRichFlow::Deselect() {
  RFData()->Deselect(true);
  Invalidate();
}

void TCustomRichFlow::SetSelectionBounds(int fromItemNo, int fromOffs, int toItemNo, int toOffs) {
  RFData()->SetSelectionBounds(fromItemNo, fromOffs, toItemNo, toOffs);
}

bool TCustomRichFlow::SelectionExists() { return RFData()->AnySelectionExists(); }

AnsiString TCustomRichFlow::GetSelText() { return RFData()->GetSelectedText(false); }

TGraphic* TCustomRichFlow::GetSelectedImage() { return RFData()->GetSelectedImage(); }

void TCustomRichFlow::ClearSoftPageBreaks() {
  // Repaints only if the document reports a change, so a call without soft breaks costs no redraw.
  if (RFData()->ClearSoftPageBreaks()) Invalidate();
}

// Passes the resolved colour, unlike the savers to a stream, because the receiver of a copy does
// not have this control's style.
bool TCustomRichFlow::CopyDef() { return RFData()->Copy(GetColor(), background_.get()); }

// Handles the standard copy action itself and reports it as done; other actions go to the base
// class.
bool TCustomRichFlow::ExecuteAction(TBasicAction* action) {
  if (!dynamic_cast<TEditCopy*>(action)) return TRFScroller::ExecuteAction(action);
  CopyDef();
  return true;
}

bool TCustomRichFlow::UpdateAction(TBasicAction* action) {
  auto* copy = dynamic_cast<TEditCopy*>(action);
  // The copy action is shared by the whole form, so its state is set from this control only while
  // it has the focus.
  if (!Focused() || !copy) return TRFScroller::UpdateAction(action);
  copy->SetEnabled(SelectionExists());
  return true;
}

// Builds a mouse move from the present cursor and key state, for use after the content has moved
// under the mouse.
void TCustomRichFlow::ResendMouseMove() {
  if (!HandleAllocated()) return;
  POINT p;
  GetCursorPos(&p);
  p = ScreenToClient(p);
  // Outside the client area nothing is sent, so the deltas of the last real move stay in force and
  // auto-scrolling goes on.
  if (p.x < 0 || p.y < 0 || p.x >= ClientWidth() || p.y >= ClientHeight()) return;
  TShiftState shift;
  // GetKeyState is negative while the key is down.
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) shift.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) shift.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) shift.Include(ssMiddle);
  MouseMove(shift, p.x, p.y);
}

void TCustomRichFlow::WMTimer(TMessage& m) {
  m.Result = 0;
  if (m.WParam == kAutoScrollTimer) {
    // The deltas are in scroll units, not pixels, and both directions can move at the same tick.
    // After it the replayed move lets the document see what is now under the mouse.
    if (scrollDeltaY_ != 0) SetVScrollPos(VPos() + scrollDeltaY_);
    if (scrollDeltaX_ != 0) SetHPos(HPos() + scrollDeltaX_);
    if (scrollDeltaY_ != 0 || scrollDeltaX_ != 0) ResendMouseMove();
    return;
  }
  if (m.WParam != kAnimationTimer) return;
  TRFAnimatorList* list = RFData()->AnimatorList();
  // The animators may have gone while the timer ran, so it is removed on the first tick that finds
  // none.
  if (!list || list->Count() == 0) {
    KillTimer(Handle(), kAnimationTimer);
    return;
  }
  list->ChangeFrames();
  // Changing frames can change the shortest delay. SetTimer with the same id replaces the running
  // timer, so no second one appears.
  if (list->ShortestInterval != list->TimerInterval) {
    SetTimer(Handle(), kAnimationTimer, static_cast<UINT>(list->ShortestInterval), nullptr);
    list->TimerInterval = list->ShortestInterval;
  }
}

void TCustomRichFlow::KeyDown(Word& key, TShiftState shift) {
  // The base class runs first. It gets the key by reference, so a handler that sets it to 0 leaves
  // nothing for the tests below.
  TRFScroller::KeyDown(key, shift);
  if (RFIsCopyShortCut(key, shift)) Perform(WM_COPY, 0, 0);
  const bool ctrl = shift.Contains(ssCtrl);
  // Ctrl must be down in rftnCtrlTab mode and up in the other tab mode, which the comparison of
  // two Booleans covers. Plain Tab is thus ignored in the Ctrl+Tab mode. Shift is free here
  // because it gives the direction.
  if (TabNavigation() != rftnNone && key == VK_TAB && !shift.Contains(ssAlt) &&
      (ctrl == (TabNavigation() == rftnCtrlTab))) {
    RFData()->State[dsSkipFocusNavigation] = false;
    RFData()->TabNavigate(shift.Contains(ssShift), this);
  } else if (key == VK_RETURN) {
    RFData()->ExecuteFocusedItem();
  }
  SmartPopupKeyDown(key, shift);
}

void TCustomRichFlow::SmartPopupKeyDown(Word key, TShiftState shift) {
  TRFSmartPopupButton* button = RFData()->SmartPopupButton();
  // The button is tested first, so the shortcut has no effect while the document offers no button.
  if (button && ShortCut(key, shift) == GetSmartPopupProperties()->ShortCut) button->Click();
}

void TCustomRichFlow::HideSmartPopup() { RFData()->HideSmartPopupButton(); }

// Puts the control itself between its child controls, so that Tab can reach the links lying
// between them. A list of this, a, b, c becomes this, a, this, b, this, c, this.
void TCustomRichFlow::GetTabOrderList(std::vector<TWinControl*>& list) {
  TRFScroller::GetTabOrderList(list);
  if (TabNavigation() == rftnNone) return;
  // Runs from the end down to index 2, because each insertion shifts only the entries already
  // visited.
  for (std::size_t i = list.size(); i-- > 2;)
    if (list[i]->Parent() == this) list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), this);
  if (list.size() > 1) list.push_back(this);
}

// A focus change shows only in the selection, so a style with equal active and inactive colours
// saves the repaint.
void TCustomRichFlow::InvalidateForSelectionColours() {
  if (style_ && (style_->SelColor != style_->InactiveSelColor || style_->SelTextColor != style_->InactiveSelTextColor))
    Invalidate();
}

void TCustomRichFlow::WMGetDlgCode(TMessage& m) {
  // Tells a dialog which keys to leave to this control. Arrows are always wanted, Tab only with
  // tab navigation on. With a focused item all keys are wanted, so that Enter reaches
  // ExecuteFocusedItem in KeyDown and does not press the dialog's default button.
  m.Result = DLGC_WANTARROWS;
  if (TabNavigation() != rftnNone) m.Result |= DLGC_WANTTAB;
  if (TabNavigation() != rftnNone && RFData()->FocusedInnerItemNo != -1) m.Result |= DLGC_WANTALLKEYS;
}

void TCustomRichFlow::WMSetText(TMessage& m) {
  m.Result = 0;
  const auto* text = reinterpret_cast<const char*>(m.LParam);
  // WParam is read as the buffer length including the terminating zero, so 6 lets through at most
  // 5 characters. A length of 0 or a null text leaves the document as it is and returns 0.
  const auto length = static_cast<std::intptr_t>(m.WParam);
  if (length <= 0 || !text) return;
  // At most length - 1 characters, and never past the terminating zero.
  const std::size_t count = strnlen(text, static_cast<std::size_t>(length - 1));
  // The new text shows only after this sequence: the old items go, the text becomes items, and
  // Format lays them out.
  Clear();
  AddTextNL(AnsiString(text, count), 0, 0, 0);
  Format();
  m.Result = 1;
}

void TCustomRichFlow::WMTextMessage(TMessage& m) {
  switch (m.Msg) {
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(m.LParam);
      const auto size = static_cast<std::intptr_t>(m.WParam);
      m.Result = 0;
      // In these cases the buffer is not touched, and the result of 0 says that nothing was
      // copied.
      if (size < 1 || !buffer || GetItemCount() == 0) return;
      const AnsiString text = RFGetLinearText(this, 0, -1);
      // One place is kept for the zero: a buffer of 4 receives "abc" from "abcdef", and the result
      // is 3.
      const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
      std::memcpy(buffer, text.data(), count);
      buffer[count] = 0;
      m.Result = static_cast<LRESULT>(count);
      return;
    }
    case WM_GETTEXTLENGTH: m.Result = GetItemCount() ? RFGetLinearTextLength(this) : 0; return;
    case EM_GETSEL: {
      int start = 0, length = 0;
      RFGetLinearSelection(this, start, length);
      // The length is negative when the selection was made backwards. Start 10 with length -4
      // gives end 10 and start 6; end has to be computed first, as the next statement overwrites
      // start.
      const int end = std::max(start, start + length);
      start = std::min(start, start + length);
      // Both pointers are optional. The packed result has 16 bits for each position, so larger
      // positions come whole only through the pointers.
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = static_cast<DWORD>(start);
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = static_cast<DWORD>(end);
      m.Result = static_cast<LRESULT>((static_cast<DWORD>(end) << 16) | static_cast<DWORD>(start));
      return;
    }
    case EM_SETSEL: {
      const auto start = static_cast<LONG>(m.WParam), end = static_cast<LONG>(m.LParam);
      // A start of -1 removes the selection, and 0 with -1 selects everything. Otherwise the
      // length is passed on, which is negative if end lies before start.
      if (start == -1) Deselect();
      else if (start == 0 && end == -1) SelectAll();
      else RFSetLinearSelection(this, start, end - start);
      Invalidate();
      return;
    }
    case EM_GETTEXTRANGE: {
      auto* range = reinterpret_cast<TEXTRANGEA*>(m.LParam);
      m.Result = 0;
      if (!range || !range->lpstrText) return;
      const LONG end = range->chrg.cpMax;
      // A cpMax of -1 means up to the end of the text. The range 5 to 9 asks for 4 characters, and
      // a reversed range for none.
      const AnsiString text = RFGetLinearText(this, range->chrg.cpMin, end == -1 ? -1 : std::max<LONG>(0, end - range->chrg.cpMin));
      // The terminating zero is copied too, so the caller's buffer needs one character more than
      // the range.
      std::memcpy(range->lpstrText, text.c_str(), text.size() + 1);
      m.Result = static_cast<LRESULT>(text.size());
      return;
    }
  }
}

// Deferred events that will never arrive free their data.
void TCustomRichFlow::FreePendingEvents() {
  MSG pending;
  // The filter takes only this window's deferred events, and removing them from the queue ensures
  // that WMRFEvent never receives a pointer freed here.
  while (PeekMessage(&pending, Handle(), WM_RFEVENT, WM_RFEVENT, PM_REMOVE))
    delete reinterpret_cast<TRFMessageData*>(pending.wParam);
}

void TCustomRichFlow::WMRFEvent(TMessage& m) {
  // The message owns its data. Taking it over at once frees it on every way out, also for an
  // unknown event number or a handler that throws.
  TOwned<TRFMessageData> data(reinterpret_cast<TRFMessageData*>(m.WParam));
  m.Result = 0;
  if (!data) return;
  // The event number decides which derived type the data really has. The casts are not checked at
  // run time, so the sender must pair number and type exactly as here.
  switch (data->Event) {
    case 0: {
      auto* d = static_cast<TRFDblClickMessageData*>(data.get());
      RFData()->DoRFDblClick(d->ClickedWord, d->StyleNo);
      break;
    }
    case 1: RFData()->DoJump(static_cast<TRFJumpMessageData*>(data.get())->id); break;
    case 2:
    case 3: {
      auto* d = static_cast<TRFMouseUpDownMessageData*>(data.get());
      const auto button = static_cast<TMouseButton>(d->Button);
      const TShiftState shift = TShiftState::FromMask(d->Shift);
      // Number 2 is the release and 3 the press; both carry the same data type.
      if (data->Event == 2)
        RFData()->DoRFMouseUp(button, shift, d->ItemNo, d->X, d->Y);
      else
        RFData()->DoRFMouseDown(button, shift, d->ItemNo, d->X, d->Y);
      break;
    }
    case 4: Click(); break;
    case 5: DblClick(); break;
    case 6: {
      auto* d = static_cast<TRFMouseMoveMessageData*>(data.get());
      MouseMove(TShiftState::FromMask(d->Shift), d->X, d->Y);
      break;
    }
    case 7:
    case 8: {
      auto* d = static_cast<TRFDNDMessageData*>(data.get());
      // Number 7 is a drop on this control and 8 the end of a drag; both use the same data.
      if (data->Event == 7) DragDrop(d->Obj, d->X, d->Y);
      else DoEndDrag(d->Obj, d->X, d->Y);
      break;
    }
    default: break;
  }
}

// A case that returns has dealt with the message in full, while one that breaks lets the base
// class handle it afterwards.
void TCustomRichFlow::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Reports the background as erased, because Paint covers it; erasing first would make the
    // control flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_TIMER: return WMTimer(m);
    case WM_DESTROY:
      // This is the last moment with a valid window handle, which both calls need.
      StopAutoScrollTimer();
      FreePendingEvents();
      break;
    case WM_SIZE:
      // The base class handles the new size first, so that the layout after it works with the new
      // client area.
      TRFScroller::Dispatch(m);
      if (!(ControlFlags & dfUseExtentEx)) DoFormat(true, false, 0, 0);
      return;
    case WM_SETTEXT:
      // The standard text messages are answered from the document only if the control has asked
      // for it, and no longer once it is being destroyed.
      if ((ControlFlags & dfTextMessages) && !ComponentState().Contains(csDestroying)) return WMSetText(m);
      break;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETSEL:
    case EM_SETSEL:
    case EM_GETTEXTRANGE:
      if ((ControlFlags & dfTextMessages) && !ComponentState().Contains(csDestroying)) return WMTextMessage(m);
      break;
    case WM_RFEVENT: return WMRFEvent(m);
    case WM_RFSTARTDRAG: RFData()->StartDragging(); return;
    case WM_COPY: CopyDef(); return;
    case CM_MOUSELEAVE: RFData()->ResetHover(); break;
    case WM_SETFOCUS:
      TRFScroller::Dispatch(m);
      // Handlers run by the base class may have begun to destroy the control, so the state is
      // tested again before the document is used.
      if (ComponentState().Contains(csDestroying)) return;
      if (TabNavigation() != rftnNone && CanFocus()) {
        // WParam is the window that lost the focus. When it is null, the focus did not come from a
        // control of this program, so it is not treated as a move by Tab.
        if (!m.WParam) RFData()->State[dsSkipFocusNavigation] = true;
        // A held Shift key means that the focus arrived backwards.
        RFData()->TabNavigate(GetKeyState(VK_SHIFT) < 0, FindControl(reinterpret_cast<HWND>(m.WParam)));
      }
      InvalidateForSelectionColours();
      return;
    case WM_KILLFOCUS:
      TRFScroller::Dispatch(m);
      if (!ComponentState().Contains(csDestroying)) InvalidateForSelectionColours();
      return;
    case CM_SYSCOLORCHANGE: RFData()->ResetAnimation(); break;
  }
  TRFScroller::Dispatch(m);
}

// Live spelling.

TRFWordEnumThreadClass RFWordEnumThreadClass = nullptr;

void TCustomRichFlow::StartLiveSpelling() {
  // Spelling runs only for a main document with a style and a checking handler, and only once a
  // thread class has been registered in the variable above.
  if (!(ControlFlags & dfMainData) || !OnSpellingCheck || !Style() || !RFWordEnumThreadClass) return;
  // A thread from an earlier start is stopped and used again, so there is one per control. It has
  // to stand still before the marks are cleared, or it could add new ones meanwhile.
  if (spellingThread_) spellingThread_->Stop(true);
  else spellingThread_ = RFWordEnumThreadClass();
  ClearLiveSpellingResults();
  spellingThread_->Reset(this);
  // The lowest priority keeps typing and painting ahead of the check in a long document.
  spellingThread_->SetPriority(tpLowest);
  // Continue, not a bare resume: a thread stopped before runs again only with its state cleared.
  spellingThread_->Continue();
}

void TCustomRichFlow::StopLiveSpelling() {
  if (!spellingThread_) return;
  // The thread ends before the marks are removed, so none can come back. The pointer is cleared at
  // once, because the other spelling methods take it as the sign that spelling is on.
  spellingThread_->Finish();
  spellingThread_ = nullptr;
  ClearLiveSpellingResults();
  // The marks may also show in nested in-place editors, so the whole chain is repainted.
  InvalidateChain();
}

void TCustomRichFlow::ClearLiveSpellingResults() {
  RFData()->EnumItems([](TCustomRFData* document, int index, bool&) { RFClearLiveSpelling(document->GetItem(index)); });
}

void TCustomRichFlow::LiveSpellingContinue() {
  if (!spellingThread_) return;
  spellingThread_->Stop(false);
  spellingThread_->Continue();
}

// Finds the control that holds the spelling thread for a document. An editor's document leads to
// its stored cell, the cell to its root document, and so on until a root is its own stored
// document. For an editor inside a cell of another cell's editor the loop climbs once more. This
// control is the answer for null, or if the root belongs to no such control.
TCustomRichFlow* TCustomRichFlow::RootControlOf(TCustomRFData* rfData) {
  if (!rfData) return this;
  // a cell editor's document belongs to the tree of its cell, also inside another cell's editor
  TCustomRFData* top = rfData->GetStoredDocument()->GetRootDocument();
  while (top->GetStoredDocument() != top) top = top->GetStoredDocument()->GetRootDocument();
  auto* root = dynamic_cast<TRichFlowRFData*>(top);
  return root ? root->RichFlow() : this;
}

void TCustomRichFlow::LiveSpellingRestartFrom(TCustomRFData* rfData, int itemNo, int offs) {
  // The position is given in the stored document, as the thread walks the stored documents. The
  // thread is neither stopped nor resumed here; a TRFLiveSpellingPause can hold it during an edit.
  if (TRFCustomWordEnumThread* thread = RootControlOf(rfData)->spellingThread_)
    thread->SetBackTo(rfData->GetStoredDocument(), itemNo, offs);
}

void TCustomRichFlow::LiveSpellingCellRemoved(TCustomRFData* cell) {
  // Asks only this control's own thread and does not look for the root, so the call belongs on the
  // control that started spelling.
  if (spellingThread_) spellingThread_->CellRemoved(cell);
}

// Holds the thread for the life of the object. If it is already suspended nothing is noted, so
// with nested pauses only the outermost one resumes it.
TRFLiveSpellingPause::TRFLiveSpellingPause(TCustomRichFlow* control) : control_(control) {
  TRFCustomWordEnumThread* thread = control->SpellingThread();
  if (!thread || thread->Suspended()) return;
  thread->Stop(false);
  paused_ = thread;
}

TRFLiveSpellingPause::~TRFLiveSpellingPause() {
  // a thread stopped for good inside the scope is not the one paused
  if (paused_ && control_->SpellingThread() == paused_) paused_->Continue();
}

void TCustomRichFlow::LiveSpellingCharInserted(TCustomRFData* rfData, int itemNo, int offs) {
  LiveSpellingTextEdited(rfData, itemNo, [&] {
    const AnsiString text = rfData->GetItemTextA(itemNo);
    // offs counts from 1, so offset 1 reads the first character of the text. A position outside
    // the text gives a zero character.
    const char ch = offs >= 1 && offs <= static_cast<int>(text.size()) ? text[static_cast<std::size_t>(offs - 1)] : '\0';
    return RFAdjustWordPaintersOnInsert(rfData->GetItem(itemNo), offs, text, ch, Delimiters);
  });
}

void TCustomRichFlow::LiveSpellingCharsDeleted(TCustomRFData* rfData, int itemNo, int offs, int count) {
  LiveSpellingTextEdited(rfData, itemNo,
                         [&] { return RFAdjustWordPaintersOnDelete(rfData->GetItem(itemNo), offs, count); });
}

// Chooses one of three ways after an edit. In an item the walk has not reached, old marks are just
// removed. In a checked item the marks are first shifted to fit the text. If that reports true,
// the walk goes back to the start of the item; if not, the word at the caret stays pending until
// LiveSpellingRecheckPendingWord or LiveSpellingCheckCurrent takes it up.
void TCustomRichFlow::LiveSpellingTextEdited(TCustomRFData* rfData, int itemNo,
                                             const std::function<bool()>& adjustPainters) {
  TRFCustomWordEnumThread* thread = RootControlOf(rfData)->spellingThread_;
  if (!thread) return;
  if (!thread->IsPositionChecked(rfData, itemNo)) {
    // Marks of an earlier walk: the walk checks the item afresh when it comes to it.
    RFClearLiveSpelling(rfData->GetItem(itemNo));
  } else if (adjustPainters()) {
    thread->CaretWordPending = false;
    // The marks have just been adjusted, so the second walk over the item is told to keep them.
    thread->KeepPainters = true;
    thread->SetBackTo(rfData->GetStoredDocument(), itemNo, 0);
  } else {
    thread->CaretWordPending = true;
  }
}

void TCustomRichFlow::LiveSpellingRecheckPendingWord(TCustomRFData* rfData, int itemNo) {
  TRFCustomWordEnumThread* thread = RootControlOf(rfData)->spellingThread_;
  if (!thread || !thread->CaretWordPending) return;
  // The fields are changed only between Stop and Continue, so that the thread does not read them
  // half changed.
  thread->Stop(false);
  thread->CaretWordPending = false;
  thread->KeepPainters = true;
  thread->SetBackTo(rfData->GetStoredDocument(), itemNo, 0);
  thread->Continue();
}

void TCustomRichFlow::LiveSpellingCheckCurrent(TCustomRFData* rfData, int itemNo) {
  TRFCustomWordEnumThread* thread = RootControlOf(rfData)->spellingThread_;
  if (!thread || !thread->CaretWordPending) return;
  thread->Stop(false);
  // Here the thread decides whether to restart, so CaretWordPending is left as it is, unlike in
  // LiveSpellingRecheckPendingWord.
  thread->CheckRestart(rfData->GetStoredDocument(), itemNo);
  thread->Continue();
}

// Tells Publish to store the property only when it differs from the built-in list.
bool TCustomRichFlow::IsDelimitersStored() const { return Delimiters != kDefaultDelimiters; }

namespace {

// An option mask published as a set of the element type E.
template <class E, class M>
TPropInfo& PublishMask(TPublisher<TCustomRichFlow>& p, std::string_view name, M TCustomRichFlow::*mask) {
  // Converts between mask and set bit for bit, so the order of the elements in E must match the
  // bit positions in M.
  return p.Set(
      name, [mask](TCustomRichFlow* c) { return TSet<E>::FromMask(c->*mask); },
      [mask](TCustomRichFlow* c, TSet<E> value) { c->*mask = static_cast<M>(value.Mask()); });
}

// A Boolean view of one bit of Options.
TPropInfo& PublishOption(TPublisher<TCustomRichFlow>& p, std::string_view name, TRFOptions option) {
  return p.Bool(
      name, [option](TCustomRichFlow* c) { return (c->Options & option) != 0; },
      [option](TCustomRichFlow* c, bool value) { c->Options = value ? c->Options | option : c->Options & ~option; });
}

}  // namespace

// Registers the properties and events for the designer and for form files. A value equal to its
// default need not be stored, so each default has to match the initial value of the control, as
// clNone and bsSingle match the constructor.
void TCustomRichFlow::Publish(TPublisher<TCustomRichFlow>& p) {
  using C = TCustomRichFlow;
  TControl::PublishMouseEvents(p);
  TWinControl::PublishKeyEvents(p);
  TControl::PublishDragKindAndMode(p);
  TControl::PublishDragEvents(p);
  TWinControl::PublishCtl3D(p);
  PublishPopupMenu(p);
  p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Stored(false);
  p.Bool("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
  p.Event("OnMouseWheelDown", &TControl::OnMouseWheelDown, &TControl::OnMouseWheelDown);
  p.Event("OnMouseWheelUp", &TControl::OnMouseWheelUp, &TControl::OnMouseWheelUp);
  p.Integer("Color", &TControl::Color, &TControl::SetColor).Default(clNone);
  p.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crIBeam);
  p.Enum("BorderStyle", &C::BorderStyle, &C::SetBorderStyle).Default(bsSingle);

  p.Enum("AnimationMode", &C::AnimationMode, &C::SetAnimationMode).Default(rfaniManualStart);
  p.Object("BackgroundBitmap", &C::BackgroundBitmap, &C::SetBackgroundBitmap);
  p.Enum("BackgroundStyle", &C::BackgroundStyle, &C::SetBackgroundStyle).Default(bsNoBitmap);
  for (auto [name, margin] : {std::pair{"LeftMargin", &C::LeftMargin}, std::pair{"TopMargin", &C::TopMargin},
                              std::pair{"RightMargin", &C::RightMargin}, std::pair{"BottomMargin", &C::BottomMargin}})
    p.Integer(name, margin, margin).Default(5);
  p.String("Delimiters", &C::Delimiters, &C::Delimiters).Stored(&C::IsDelimitersStored);
  // The getter creates the object on demand, so a separate test decides about storing it.
  p.Object("DocParameters", &C::GetDocParameters, &C::SetDocParameters).Stored(&C::IsDocParametersStored);
  p.Integer("FirstJumpNo", &C::FirstJumpNo, &C::SetFirstJumpNo).Default(0);
  p.Enum("LiveSpellingMode", &C::LiveSpellingMode, &C::LiveSpellingMode).Default(rflspOnChange);
  for (auto [name, value] : {std::pair{"MaxLength", &C::MaxLength}, std::pair{"MaxTextWidth", &C::MaxTextWidth},
                             std::pair{"MinTextWidth", &C::MinTextWidth}})
    p.Integer(name, value, value).Default(0);
  PublishMask<TRFOption>(p, "Options", &C::Options).Default(TSet<TRFOption>::FromMask(RFDefaultOptions));
  PublishMask<TRFRTFOption>(p, "RTFOptions", &C::RTFOptions).Default(TSet<TRFRTFOption>::FromMask(RFDefaultRTFOptions));
  p.Object("RTFReadProperties", &C::GetRTFReadProperties, &C::SetRTFReadProperties)
      .Stored(&C::IsRTFReadPropertiesAssigned);
  PublishMask<TRFFOption>(p, "RFFOptions", &C::RFFOptions).Default(TSet<TRFFOption>::FromMask(RFDefaultRFFOptions));
  p.Enum("RFFParaStylesReadMode", &C::RFFParaStylesReadMode, &C::RFFParaStylesReadMode).Default(rff_sInsertMerge);
  p.Enum("RFFTextStylesReadMode", &C::RFFTextStylesReadMode, &C::RFFTextStylesReadMode).Default(rff_sInsertMerge);
  p.Object("SmartPopupProperties", &C::GetSmartPopupProperties, &C::SetSmartPopupProperties)
      .Stored(&C::IsSmartPopupPropertiesAssigned);
  p.Object("Style", &C::Style, &C::SetStyle);
  p.Enum("TabNavigation", &C::TabNavigation, &C::SetTabNavigation).Default(rftnNone);
  p.Enum("VAlign", &C::VAlign, &C::VAlign).Default(tlTop);
  p.Bool("WordWrap", &C::WordWrap, &C::WordWrap).Default(true);
  // These two are views of single bits in Options, which is stored itself, so they are not stored
  // a second time.
  PublishOption(p, "AllowSelection", rfoAllowSelection).Stored(false);
  PublishOption(p, "SingleClick", rfoSingleClick).Stored(false);

  p.Event("OnAddStyle", &C::OnAddStyle);
  p.Event("OnControlAction", &C::OnControlAction);
  p.Event("OnCopy", &C::OnCopy);
  p.Event("OnSelect", &C::OnSelect);
  p.Event("OnItemAction", &C::OnItemAction);
  p.Event("OnItemHint", &C::OnItemHint);
  p.Event("OnJump", &C::OnJump);
  p.Event("OnHTMLSaveImage", &C::OnHTMLSaveImage);
  p.Event("OnImportPicture", &C::OnImportPicture);
  p.Event("OnPaint", &C::OnPaint);
  p.Event("OnProgress", &C::OnProgress);
  p.Event("OnReadHyperlink", &C::OnReadHyperlink);
  p.Event("OnWriteHyperlink", &C::OnWriteHyperlink);
  p.Event("OnRFDblClick", &C::OnRFDblClick);
  p.Event("OnRFRightClick", &C::OnRFRightClick);
  p.Event("OnRFMouseDown", &C::OnRFMouseDown);
  p.Event("OnRFMouseUp", &C::OnRFMouseUp);
  p.Event("OnRFMouseMove", &C::OnRFMouseMove);
  p.Event("OnRFFImageListNeeded", &C::OnRFFImageListNeeded);
  p.Event("OnRFFControlNeeded", &C::OnRFFControlNeeded);
  p.Event("OnRFFPictureNeeded", &C::OnRFFPictureNeeded);
  p.Event("OnSaveComponentToFile", &C::OnSaveComponentToFile);
  p.Event("OnSaveHTMLExtra", &C::OnSaveHTMLExtra);
  p.Event("OnSaveImage2", &C::OnSaveImage2);
  p.Event("OnSaveItemToFile", &C::OnSaveItemToFile);
  p.Event("OnSaveRTFExtra", &C::OnSaveRTFExtra);
  p.Event("OnSmartPopupClick", &C::OnSmartPopupClick);
  p.Event("OnSpellingCheck", &C::OnSpellingCheck);
  p.Event("OnURLNeeded", &C::OnURLNeeded);
}

}  // namespace qz
