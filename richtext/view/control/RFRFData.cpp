/*
 * Connects a document to the viewer control that shows it: the document code asks its questions
 * here, and the answers come from the control's properties, scroll position and event handlers.
 * Settings are read from the control at each call, not copied. Some answers depend on IsRoot():
 * the root uses the control's value or its own lists, while a nested document goes to the root or
 * to the base class. The object also owns what lives as long as the document is shown: sequence
 * and marker lists, animators, the font cache used while formatting, the drop source of a running
 * drag and the smart popup button.
 */
#include "richtext/view/control/RFRFData.h"

#include "platform/controls/Forms.h"
#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFLabelItems.h"
#include "richtext/model/RFMarkerItems.h"
#include "richtext/model/RFStyle.h"
#include "richtext/view/control/RichFlow.h"

namespace qz {

namespace {

// The most scroll steps a document may take before the step is enlarged, and the step in pixels
// that is restored once the document is short enough.
constexpr Integer kMaxSteps = 32000, kDefaultStep = 10;

}  // namespace

TRichFlowRFData::TRichFlowRFData(TCustomRichFlow* richFlow) : richFlow_(richFlow) {}

TRichFlowRFData::~TRichFlowRFData() {
  // The drop source is counted by reference and can outlive the Release in DoneDragging, so it is
  // told first that the control is going away. Animation is stopped before the animators it runs
  // are freed.
  if (dropSource_) dropSource_->ControlGone();
  DoneDragging(false);
  markerList_.reset();
  richFlow_->StopAnimation();
  FreeAnimatorList();
  fontInfoCache_.reset();
}

void TRichFlowRFData::FreeAnimatorList() {
  if (animatorList_) animatorList_->FreeAnimators();
  animatorList_.reset();
}

// ---- answers from the control ------------------------------------------------------------------------------

bool TRichFlowRFData::GetWordWrap() {
  // The cast requires the root of a nested document to be a formatted one; the same holds in
  // GetMaxLength.
  if (IsRoot()) return richFlow_->WordWrap;
  return static_cast<TCustomRFFormattedData*>(GetRootDocument())->GetWordWrap();
}

TRFOptions TRichFlowRFData::GetOptions() { return richFlow_->Options; }
TRFFOptions TRichFlowRFData::GetRFFOptions() { return richFlow_->RFFOptions; }
void TRichFlowRFData::SetRFFOptions(TRFFOptions value) { richFlow_->RFFOptions = value; }
TRFRTFOptions TRichFlowRFData::GetRTFOptions() { return richFlow_->RTFOptions; }
TRFFWarnings TRichFlowRFData::GetRFFReadWarnings() { return richFlow_->RFFReadWarnings; }
void TRichFlowRFData::SetRFFReadWarnings(TRFFWarnings value) { richFlow_->RFFReadWarnings = value; }
TRFFReaderStyleMode TRichFlowRFData::GetRFFTextStylesReadMode() { return richFlow_->RFFTextStylesReadMode; }
TRFFReaderStyleMode TRichFlowRFData::GetRFFParaStylesReadMode() { return richFlow_->RFFParaStylesReadMode; }
TRFDocumentFlags TRichFlowRFData::GetDocumentFlags() { return richFlow_->ControlFlags; }
void TRichFlowRFData::SetDocumentFlags(TRFDocumentFlags value) { richFlow_->ControlFlags = value; }

Integer TRichFlowRFData::GetMaxLength() {
  if (IsRoot()) return richFlow_->MaxLength;
  return static_cast<TCustomRFFormattedData*>(GetRootDocument())->GetMaxLength();
}

TRFStyle* TRichFlowRFData::GetRFStyle() { return richFlow_->Style(); }
TRFBiDiMode TRichFlowRFData::GetBiDiMode() { return richFlow_->BiDiMode(); }
TColor TRichFlowRFData::GetColor() { return richFlow_->GetColor(); }
TCanvas* TRichFlowRFData::GetFormattingCanvas(TCanvas* canvas) { return richFlow_->GetFormatCanvas(canvas); }

// The empty space above a document shorter than the window. With a client height of 400 and a
// document of 100 it is 150 when centred and 300 at the bottom; a document taller than the window
// would give a negative number, which becomes 0.
Integer TRichFlowRFData::GetVAlignOffset() {
  Integer offset = 0;
  switch (richFlow_->VAlign) {
    case tlCenter: offset = (richFlow_->ClientHeight() - DocumentHeight()) / 2; break;
    case tlBottom: offset = richFlow_->ClientHeight() - DocumentHeight(); break;
    case tlTop: break;
  }
  return std::max<Integer>(offset, 0);
}

Integer TRichFlowRFData::GetAreaWidth() { return richFlow_->XSize(); }
Integer TRichFlowRFData::GetAreaHeight() { return richFlow_->YSize(); }
Integer TRichFlowRFData::GetLeftMargin() { return richFlow_->LeftMargin; }
Integer TRichFlowRFData::GetRightMargin() { return richFlow_->RightMargin; }
Integer TRichFlowRFData::GetTopMargin() { return richFlow_->TopMargin; }
Integer TRichFlowRFData::GetBottomMargin() { return richFlow_->BottomMargin; }
Integer TRichFlowRFData::GetMinTextWidth() { return richFlow_->MinTextWidth; }
Integer TRichFlowRFData::GetMaxTextWidth() { return richFlow_->MaxTextWidth; }
Integer TRichFlowRFData::GetWidth() { return richFlow_->ClientWidth(); }
Integer TRichFlowRFData::GetHeight() { return richFlow_->ClientHeight(); }

void TRichFlowRFData::SetDocumentAreaSize(Integer width, Integer height, bool updateH) {
  const Integer step = richFlow_->VSmallStep();
  // The height is passed in scroll steps, rounded up so that a partial last step can still be
  // reached: 105 pixels at a step of 10 make 11.
  richFlow_->UpdateScrollBars(width, height / step + (height % step ? 1 : 0), updateH, true);
}

// Keeps the number of vertical steps within kMaxSteps by changing the pixels per step. The two
// branches exclude each other, so one call changes the step at most once.
void TRichFlowRFData::AdjustVScrollUnits() {
  const Integer height = DocumentHeight(), step = richFlow_->VSmallStep();
  if (step <= 0) return;
  if (richFlow_->VScrollVisible() && height / step > kMaxSteps) {
    // A height of 700000 at step 10 would need 70000 steps. The division gives 21, which still
    // leaves 33333 steps, so it goes up to 22, leaving 31818. One increment is enough because the
    // first division loses less than one. The height exceeds kMaxSteps here, so wanted is at least
    // 1 and can be divided by.
    Integer wanted = height / kMaxSteps;
    if (height / wanted > kMaxSteps) ++wanted;
    richFlow_->SetVSmallStep(wanted);
  } else if (step > kDefaultStep && height / kDefaultStep <= kMaxSteps) {
    richFlow_->SetVSmallStep(kDefaultStep);
  }
}

Integer TRichFlowRFData::GetHOffs() { return richFlow_->HPos(); }
// The scroll position counts steps, so it is turned into pixels here. The alignment offset is
// subtracted, which makes the result negative for a short document that is not at the top:
// unscrolled with an offset of 150 it is -150.
Integer TRichFlowRFData::GetVOffs() { return richFlow_->VPos() * richFlow_->VSmallStep() - GetVAlignOffset(); }

void TRichFlowRFData::ScrollTo(Integer y, bool redraw) {
  if (redraw)
    richFlow_->ScrollTo(y);
  else
    richFlow_->ScrollToNoRedraw(y);
}

void TRichFlowRFData::HScrollTo(Integer x) { richFlow_->SetHPos(x); }
Integer TRichFlowRFData::GetVSmallStep() { return richFlow_->VSmallStep(); }
TRFBackground* TRichFlowRFData::GetBackground() { return richFlow_->Background(); }
TCanvas* TRichFlowRFData::GetCanvas() { return richFlow_->Canvas(); }
TWinControl* TRichFlowRFData::GetParentControl() { return richFlow_; }
TStringList* TRichFlowRFData::GetDocProperties() { return IsRoot() ? richFlow_->DocProperties() : nullptr; }

TCustomRFDocParameters* TRichFlowRFData::GetDocParameters(bool create) {
  if (!IsRoot()) return TRFControlData::GetDocParameters(create);
  // Without create, a control that has no parameters yet gives null, and GetDocParameters is not
  // called on it.
  return create || richFlow_->IsDocParametersAssigned() ? richFlow_->GetDocParameters() : nullptr;
}

AnsiString TRichFlowRFData::GetNoteRefText() {
  return IsRoot() ? richFlow_->NoteText : TRFControlData::GetNoteRefText();
}

// ---- events ----------------------------------------------------------------------------------------------------

void TRichFlowRFData::GetURL(Integer id, AnsiString& url) {
  // Cleared first, so that without a handler the caller gets an empty address and not what the
  // string held before.
  url.clear();
  if (richFlow_->OnURLNeeded) richFlow_->OnURLNeeded(richFlow_->EventSender(), id, url);
}

TGraphic* TRichFlowRFData::RFFPictureNeeded(const AnsiString& name, const TRFTag& tag) {
  // Stays null when there is no handler or the handler supplies nothing; RFFControlNeeded,
  // RFFImageListNeeded and ImportPicture answer the same way.
  TGraphic* graphic = nullptr;
  if (richFlow_->OnRFFPictureNeeded) richFlow_->OnRFFPictureNeeded(richFlow_->EventSender(), name, tag.Value, graphic);
  return graphic;
}

TControl* TRichFlowRFData::RFFControlNeeded(const AnsiString& name, const TRFTag& tag) {
  TControl* control = nullptr;
  if (richFlow_->OnRFFControlNeeded) richFlow_->OnRFFControlNeeded(richFlow_->EventSender(), name, tag.Value, control);
  return control;
}

void TRichFlowRFData::ItemAction(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text) {
  if (richFlow_->OnItemAction) richFlow_->OnItemAction(richFlow_->EventSender(), action, item, text, this);
}

void TRichFlowRFData::DoAddStyle(TCustomRFInfo* style) {
  if (!IsRoot()) return TCustomRFFormattedData::DoAddStyle(style);
  if (richFlow_->OnAddStyle) richFlow_->OnAddStyle(richFlow_->EventSender(), style);
}

TImageList* TRichFlowRFData::RFFImageListNeeded(Integer number) {
  TImageList* list = nullptr;
  if (richFlow_->OnRFFImageListNeeded) richFlow_->OnRFFImageListNeeded(richFlow_->EventSender(), number, list);
  return list;
}

void TRichFlowRFData::GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat,
                                         AnsiString& target, AnsiString& extras) {
  if (!IsRoot()) return TRFControlData::GetItemHintForHTML(linkNo, rfData, itemNo, saveFormat, target, extras);
  AnsiString hint;
  // The item's own hint becomes the starting value of extras, which the handler may extend or
  // replace. OnURLNeeded is asked for the target just when OnWriteHyperlink has no handler.
  rfData->GetItem(itemNo)->GetExtraStrProperty(rfespHint, hint);
  extras = RFMakeHintAttribute(saveFormat, hint);
  target.clear();
  if (richFlow_->OnWriteHyperlink)
    richFlow_->OnWriteHyperlink(richFlow_->EventSender(), linkNo, rfData, itemNo, saveFormat, target, extras);
  else
    GetURL(linkNo, target);
}

void TRichFlowRFData::ReadHyperlink(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText,
                                    TRFTag& tag, Integer& styleNo, int format) {
  // The base class goes first, so the handler sees tag and styleNo as it left them and has the
  // last word on both.
  TRFControlData::ReadHyperlink(target, extras, itemText, tag, styleNo, format);
  if (!IsRoot() || !richFlow_->OnReadHyperlink) return;
  AnsiString name = itemText;
  richFlow_->OnReadHyperlink(richFlow_->EventSender(), target, extras, format, styleNo, tag, name);
}

void TRichFlowRFData::SaveHTMLExtra(int area, bool css, AnsiString& code) {
  code.clear();
  if (richFlow_->OnSaveHTMLExtra) richFlow_->OnSaveHTMLExtra(richFlow_->EventSender(), area, css, code);
}

void TRichFlowRFData::SaveRTFExtra(int area, TObject* object, int index1, int index2, bool inStyleSheet,
                                   AnsiString& code) {
  code.clear();
  if (richFlow_->OnSaveRTFExtra)
    richFlow_->OnSaveRTFExtra(richFlow_->EventSender(), area, object, index1, index2, inStyleSheet, code);
}

void TRichFlowRFData::GetParaHTMLCode(int itemNo, bool paraStart, bool css, AnsiString& text) {
  text.clear();
  if (richFlow_->OnHTMLParagraphCode)
    richFlow_->OnHTMLParagraphCode(richFlow_->EventSender(), this, itemNo, paraStart, css, text);
}

AnsiString TRichFlowRFData::SaveComponentToFile(std::string_view path, TComponent* component, int format) {
  AnsiString out;
  if (richFlow_->OnSaveComponentToFile)
    richFlow_->OnSaveComponentToFile(richFlow_->EventSender(), path, component, format, out);
  return out;
}

void TRichFlowRFData::HTMLSaveImage(int itemNo, AnsiString& location, bool& doDefault) {
  // Set before the event, so without a handler the caller does its normal saving. Location is not
  // cleared and reaches the handler as the caller passed it.
  doDefault = true;
  if (richFlow_->OnHTMLSaveImage)
    richFlow_->OnHTMLSaveImage(richFlow_->EventSender(), this, itemNo, location, doDefault);
}

bool TRichFlowRFData::SaveItemToFile(std::string_view path, TCustomRFData* rfData, int itemNo, int format,
                                     bool unicode, AnsiString& outStr) {
  if (!richFlow_->OnSaveItemToFile) return false;
  bool doDefault = true;
  richFlow_->OnSaveItemToFile(richFlow_->EventSender(), path, rfData, itemNo, format, unicode, outStr, doDefault);
  // True means that the handler has dealt with the item and outStr holds its result; a handler
  // that leaves doDefault on hands the item back to the normal saving.
  return !doDefault;
}

TGraphic* TRichFlowRFData::ImportPicture(const AnsiString& location) {
  TGraphic* graphic = nullptr;
  if (richFlow_->OnImportPicture) richFlow_->OnImportPicture(richFlow_->EventSender(), location, 0, 0, graphic);
  return graphic;
}

bool TRichFlowRFData::IsProgressAssigned() {
  return bool(richFlow_->OnProgress);
}

void TRichFlowRFData::DoProgress(int operation, int stage, Byte percent) {
  if (richFlow_->OnProgress)
    richFlow_->OnProgress(richFlow_->EventSender(), TRFLongOperation(operation), TRFProgressStage(stage), percent);
}

void TRichFlowRFData::ControlAction(int action, TCustomRFItemInfo* item, int itemNo) {
  if (!IsRoot() || !richFlow_->OnControlAction) return;
  // Items that are not control items still raise the event, with a null control.
  TControl* control =
      dynamic_cast<TRFControlItemInfo*>(item) ? static_cast<TRFControlItemInfo*>(item)->Control.get() : nullptr;
  richFlow_->OnControlAction(richFlow_->EventSender(), action, itemNo, control);
}

void TRichFlowRFData::SetClickCoords(Integer x, Integer y) {
  dragStartX_ = x;
  dragStartY_ = y;
}

// Compares with the point kept by SetClickCoords, so that must have been called at the mouse
// press. Half the system's drag size, rounded up, on either axis is enough: a size of 4 gives (4 +
// 1) / 2 = 2 pixels.
bool TRichFlowRFData::CanStartDragging(Integer x, Integer y) {
  return std::abs(x - dragStartX_) >= (GetSystemMetrics(SM_CXDRAG) + 1) / 2 ||
         std::abs(y - dragStartY_) >= (GetSystemMetrics(SM_CYDRAG) + 1) / 2;
}

void TRichFlowRFData::GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint,
                                  AnsiString& hint) {
  hint.clear();
  // Three sources in order: the item's own hint, the handler that may change it, then the default
  // if the text is still empty. A handler therefore cannot suppress a default hint by clearing the
  // text. A negative item number skips straight to the default.
  if (itemNo >= 0) {
    rfData->GetItem(itemNo)->GetExtraStrProperty(rfespHint, hint);
    if (richFlow_->OnItemHint) richFlow_->OnItemHint(richFlow_->EventSender(), rfData, itemNo, hint);
  }
  if (hint.empty()) hint = defaultHint;
}

bool TRichFlowRFData::IsJumpAssigned() { return static_cast<bool>(richFlow_->OnJump); }
bool TRichFlowRFData::IsRFDblClickAssigned() { return static_cast<bool>(richFlow_->OnRFDblClick); }
bool TRichFlowRFData::IsRFMouseDownAssigned() { return static_cast<bool>(richFlow_->OnRFMouseDown); }
bool TRichFlowRFData::IsRFRightClickAssigned() { return static_cast<bool>(richFlow_->OnRFRightClick); }
bool TRichFlowRFData::IsRFMouseUpAssigned() { return static_cast<bool>(richFlow_->OnRFMouseUp); }
bool TRichFlowRFData::IsCheckpointVisibleAssigned() { return static_cast<bool>(richFlow_->OnCheckpointVisible); }
int TRichFlowRFData::GetCPEventKind() { return richFlow_->CheckpointEventMode; }
TCursor TRichFlowRFData::GetNormalCursor() { return richFlow_->DocumentCursor; }
bool TRichFlowRFData::IsDragAllowed() { return !(richFlow_->Options & rfoDisallowDrag) && !dropSource_; }

// Starts at most one drag at a time, with copying as its only effect. When a drag is already
// running the result is false, yet dropSource still receives the running source.
bool TRichFlowRFData::InitDragging(IDropSource*& dropSource, DWORD& okEffects) {
  dropSource = dropSource_;
  okEffects = DROPEFFECT_COPY;
  if ((richFlow_->Options & rfoDisallowDrag) || dropSource_) return false;
  dropSource_ = new TRFDropSource(richFlow_);
  dropSource = dropSource_;
  return true;
}

void TRichFlowRFData::DoneDragging(bool) {
  // The field is emptied before Release, so a call of ForgetDropSource made during it finds
  // nothing to clear. A second call of DoneDragging does nothing, which lets the destructor call
  // it without checking.
  TRFDropSource* source = dropSource_;
  dropSource_ = nullptr;
  if (source) source->Release();
}

void TRichFlowRFData::ForgetDropSource(TRFDropSource* source) {
  // The comparison keeps a late call from an earlier source from dropping the one now in use.
  if (dropSource_ == source) dropSource_ = nullptr;
}
AnsiString TRichFlowRFData::GetDelimiters() { return richFlow_->Delimiters; }

void TRichFlowRFData::SetItemHint(const AnsiString& hint) {
  richFlow_->SetHint(hint);
  // Emptying the control's hint does not take down a hint window already on screen, so that is
  // cancelled as well.
  if (hint.empty()) Application->CancelHint();
}

void TRichFlowRFData::DoJump(Integer id) {
  if (richFlow_->OnJump) richFlow_->OnJump(richFlow_->EventSender(), id);
}

void TRichFlowRFData::DoRFMouseMove(Integer id) {
  if (richFlow_->OnRFMouseMove) richFlow_->OnRFMouseMove(richFlow_->EventSender(), id);
}

void TRichFlowRFData::DoRFDblClick(const AnsiString& word, Integer styleNo) {
  if (richFlow_->OnRFDblClick) richFlow_->OnRFDblClick(richFlow_->EventSender(), word, styleNo);
}

void TRichFlowRFData::DoRFRightClick(const AnsiString& word, Integer styleNo, Integer x, Integer y) {
  if (!richFlow_->OnRFRightClick) return;
  // This event reports screen coordinates, while OnRFMouseDown and OnRFMouseUp pass x and y on
  // unchanged.
  const TPoint screen = richFlow_->ClientToScreen(Point(x, y));
  richFlow_->OnRFRightClick(richFlow_->EventSender(), word, styleNo, screen.x, screen.y);
}

void TRichFlowRFData::DoRFMouseDown(TMouseButton button, TShiftState shift, Integer itemNo, Integer x, Integer y) {
  if (richFlow_->OnRFMouseDown) richFlow_->OnRFMouseDown(richFlow_->EventSender(), button, shift, itemNo, x, y);
}

void TRichFlowRFData::DoRFMouseUp(TMouseButton button, TShiftState shift, Integer itemNo, Integer x, Integer y) {
  if (richFlow_->OnRFMouseUp) richFlow_->OnRFMouseUp(richFlow_->EventSender(), button, shift, itemNo, x, y);
}

void TRichFlowRFData::DoCheckpointVisible(TRFCPInfo* checkpoint) {
  if (richFlow_->OnCheckpointVisible) richFlow_->OnCheckpointVisible(richFlow_->EventSender(), checkpoint);
}

void TRichFlowRFData::DoSelect() {
  // A selection can also change while the control is being destroyed or before it has a window;
  // handlers are not called then.
  if (richFlow_->OnSelect && !richFlow_->ComponentState().Contains(csDestroying) && richFlow_->HandleAllocated())
    richFlow_->OnSelect(richFlow_->EventSender());
}

void TRichFlowRFData::DoCopy() {
  if (richFlow_->OnCopy) richFlow_->OnCopy(richFlow_->EventSender());
}

bool TRichFlowRFData::IsCopyAssigned() { return static_cast<bool>(richFlow_->OnCopy); }

// ---- lists -----------------------------------------------------------------------------------------------------

TRFSeqList* TRichFlowRFData::GetSeqList(bool create) {
  // The root keeps the one list for the whole document and makes it on first demand. Without
  // create the result may be null. GetMarkerList works the same way.
  if (!IsRoot()) return TRFControlData::GetSeqList(create);
  if (!seqList_ && create) seqList_.reset(new TRFSeqList);
  return seqList_.get();
}

void TRichFlowRFData::DestroySeqList() {
  if (IsRoot())
    seqList_.reset();
  else
    TRFControlData::DestroySeqList();
}

TRFMarkerList* TRichFlowRFData::GetMarkerList(bool create) {
  if (!IsRoot()) return TRFControlData::GetMarkerList(create);
  if (!markerList_ && create) markerList_.reset(new TRFMarkerList);
  return markerList_.get();
}

void TRichFlowRFData::DestroyMarkerList() {
  if (IsRoot())
    markerList_.reset();
  else
    TRFControlData::DestroyMarkerList();
}

// ---- animation -------------------------------------------------------------------------------------------------

bool TRichFlowRFData::AllowAnimation() { return richFlow_->AnimationMode() != rfaniDisabled; }

void TRichFlowRFData::InsertAnimator(TRFAnimator*& animator) {
  if (!animatorList_) animatorList_.reset(new TRFAnimatorList);
  animatorList_->Add(animator);
  // An animator added while animation is not wanted just waits in the list.
  if (AnimationWanted) richFlow_->StartAnimation();
}

void TRichFlowRFData::ResetAnimation() {
  if (animatorList_) animatorList_->ResetBackgrounds();
}

// Spelling, animation and the popup button refer to items, so they are dealt with before the base
// class removes these. Animation is stopped here only in the mode that starts it on formatting.
void TRichFlowRFData::Clear() {
  richFlow_->StopLiveSpelling();
  if (richFlow_->AnimationMode() == rfaniOnFormat) richFlow_->StopAnimation();
  HideSmartPopupButton();
  TRFControlData::Clear();
}

// ---- smart popup button -------------------------------------------------------------------------------------------

void TRichFlowRFData::ShowSmartPopupButton(TCustomRFFormattedData* rfData, int itemNo) {
  // The old button goes before the new one is built, so there are never two on the control and the
  // settings' Button ends up naming the new one.
  smartPopupButton_.reset();
  smartPopupButton_.reset(new TRFSmartPopupButton(richFlow_, rfData, itemNo));
  PlaceSmartPopupButton();
}

void TRichFlowRFData::AfterPlacingControls(TCustomRFFormattedData* document) {
  // Nested documents are placed separately; the button moves only with the document that holds its
  // item.
  if (smartPopupButton_ && document == smartPopupButton_->RFData()) PlaceSmartPopupButton();
}

// Puts the button at the chosen corner of its item, inside the scrollable area. The button must
// exist; both callers see to that.
void TRichFlowRFData::PlaceSmartPopupButton() {
  TRFSmartPopupButton* button = smartPopupButton_.get();
  TCustomRFFormattedData* doc = button->RFData();
  // The number goes stale when items are inserted or deleted, so it is checked against the item
  // pointer and looked up again if it no longer fits. An item that is not found, or has no drawn
  // part, hides the button.
  if (button->ItemNo < 0 || button->ItemNo >= doc->ItemCount() || doc->GetItem(button->ItemNo) != button->Item())
    button->ItemNo = doc->GetItemNo(button->Item());
  const int drawNo = button->ItemNo < 0 ? -1 : doc->FindDrawItemOfItem(button->ItemNo);
  if (drawNo < 0) return HideSmartPopupButton();
  const TRFDrawLineInfo* d = doc->DrawItems()->GetItems(drawNo);
  Integer ox, oy;
  // Draw items are placed relative to their own document, so its origin is added to get a position
  // in the whole one.
  doc->GetOrigin(ox, oy);
  Integer x = d->Left + ox, y = d->Top + oy;
  const int bw = button->Width(), bh = button->Height();
  // The button touches the item at the corner and lies outside it: an item at (100, 50) sized 60
  // by 20 puts a 29 by 20 button at (71, 30) for top left and at (160, 70) for bottom right.
  switch (richFlow_->GetSmartPopupProperties()->Position) {
    case rfsppTopLeft: x -= bw, y -= bh; break;
    case rfsppTopRight: x += d->Width, y -= bh; break;
    case rfsppBottomRight: x += d->Width, y += d->Height; break;
    case rfsppBottomLeft: x -= bw, y += d->Height; break;
  }
  // The limits are the larger of document area and window; the area's height is counted in scroll
  // steps and has to be multiplied.
  const Integer w = std::max(GetAreaWidth(), GetWidth()), h = std::max(GetAreaHeight() * GetVSmallStep(), GetHeight());
  // A button that would stick out is pushed back to the edge: at x 530 with width 29 and a limit
  // of 540 it moves to 511. Scrolling is subtracted only afterwards, since the limits are document
  // positions.
  button->SetLeft((x + bw > w ? w - bw : x) - GetHOffs());
  // The vertical position goes into Tag and not Top, and must be there before PlaceControlByTag is
  // called.
  button->SetTag((y + bh > h ? h - bh : y) - GetVOffs());
  TRFScroller::PlaceControlByTag(button);
  button->SetVisible(true);
}

void TRichFlowRFData::SetInplaceEditedCell(TCustomRFFormattedData* cell, TCustomRFItemInfo* table) {
  richFlow_->SetInplaceEditedCell(cell, table);
}

void TRichFlowRFData::ReleaseInplaceEditedCell(TCustomRFFormattedData* cell) {
  // Releasing the cell can lead back here through the base class or the control. The state set for
  // the length of this call makes such an inner call return at once.
  if (State[dsReleasingCell]) return;
  TRFStateScope releasing(this, dsReleasingCell);
  TRFControlData::ReleaseInplaceEditedCell(cell);
  richFlow_->ReleaseInplaceEditedCell(cell);
}

TCustomRFData* TRichFlowRFData::GetInplaceEditedData() { return richFlow_->InplaceEditedCell; }

TCustomRFItemInfo* TRichFlowRFData::GetInplaceEditedItem() { return richFlow_->InplaceEditedTable; }

void TRichFlowRFData::BeginFormatting(TCanvas* canvas) {
  if (!IsRoot()) return;
  // An old cache is destroyed before its replacement is made. Only the root holds one; nested
  // documents ask for it through GetFontInfoCache.
  fontInfoCache_.reset();
  fontInfoCache_.reset(CreateFontInfoCache(canvas, this));
}

void TRichFlowRFData::EndFormatting(TRFFontInfoCache*& cache) {
  // When the caller hands back the shared cache, ownership is given up without destroying it, so
  // that the pointer is still valid for the base class call below and fontInfoCache_ does not
  // delete it later.
  if (cache && cache == fontInfoCache_.get()) static_cast<void>(fontInfoCache_.release());
  TRFControlData::EndFormatting(cache);
}

TRFFontInfoCache* TRichFlowRFData::GetFontInfoCache(TCanvas* canvas, TCustomRFFormattedData* requester) {
  if (!IsRoot()) return TRFControlData::GetFontInfoCache(canvas, requester);
  // Between BeginFormatting and EndFormatting the shared cache is returned. At other times a new
  // one is made for the call and no pointer to it is kept here, so it is up to the caller to hand
  // it to EndFormatting.
  return fontInfoCache_ ? fontInfoCache_.get() : CreateFontInfoCache(canvas, requester);
}

}  // namespace qz
