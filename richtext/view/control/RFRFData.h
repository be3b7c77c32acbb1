// The document of a viewer: every size, margin, offset, option, colour and canvas comes from the control,
// every event of the document is raised as the control's, and the root document keeps the per-document
// lists and the animators.
#pragma once

#include "richtext/view/control/RFAnimator.h"
#include "richtext/view/control/RFDragDrop.h"
#include "richtext/view/control/RFCtrlData.h"
#include "richtext/view/control/RFPopup.h"

namespace qz {

class TCustomRichFlow;
class TRFSeqList;
class TRFMarkerList;

// The control's edited cell is being released: a release asked meanwhile (by the cell's deselection) is
// the same one.
constexpr int dsReleasingCell = 20;

class TRichFlowRFData : public TRFControlData {
  QZ_CLASS(TRichFlowRFData, TRFControlData)

 public:
  explicit TRichFlowRFData(TCustomRichFlow* richFlow);
  ~TRichFlowRFData() override;

  TCustomRichFlow* RichFlow() const { return richFlow_; }
  bool AnimationWanted = false;
  TRFAnimatorList* AnimatorList() const { return animatorList_.get(); }
  void FreeAnimatorList();
  // The selection's ends as item positions, as the edit-control messages see them; the editor answers its
  // caret when nothing is selected.
  virtual void GetLinearSelectionBounds(int& startItemNo, int& startOffs, int& endItemNo, int& endOffs) {
    GetItemSelectionBounds(startItemNo, startOffs, endItemNo, endOffs);
  }

  // Answers from the control.
  bool GetWordWrap() override;
  TRFOptions GetOptions() override;
  TRFFOptions GetRFFOptions() override;
  void SetRFFOptions(TRFFOptions value) override;
  TRFRTFOptions GetRTFOptions() override;
  TRFFWarnings GetRFFReadWarnings() override;
  void SetRFFReadWarnings(TRFFWarnings value) override;
  TRFFReaderStyleMode GetRFFTextStylesReadMode() override;
  TRFFReaderStyleMode GetRFFParaStylesReadMode() override;
  TRFDocumentFlags GetDocumentFlags() override;
  void SetDocumentFlags(TRFDocumentFlags value) override;
  Integer GetMaxLength() override;
  TRFStyle* GetRFStyle() override;
  TRFBiDiMode GetBiDiMode() override;
  TColor GetColor() override;
  TCanvas* GetFormattingCanvas(TCanvas* canvas) override;
  Integer GetVAlignOffset() override;
  Integer GetAreaWidth() override;
  Integer GetAreaHeight() override;
  Integer GetLeftMargin() override;
  Integer GetRightMargin() override;
  Integer GetTopMargin() override;
  Integer GetBottomMargin() override;
  Integer GetMinTextWidth() override;
  Integer GetMaxTextWidth() override;
  Integer GetWidth() override;
  Integer GetHeight() override;
  void SetDocumentAreaSize(Integer width, Integer height, bool updateH) override;
  void AdjustVScrollUnits() override;
  Integer GetHOffs() override;
  Integer GetVOffs() override;
  void ScrollTo(Integer y, bool redraw) override;
  void HScrollTo(Integer x) override;
  Integer GetVSmallStep() override;
  TRFBackground* GetBackground() override;
  TCanvas* GetCanvas() override;
  TWinControl* GetParentControl() override;
  TStringList* GetDocProperties() override;
  TCustomRFDocParameters* GetDocParameters(bool create) override;
  AnsiString GetNoteRefText() override;
  bool IsRoot() { return GetDocumentFlags() & dfMainData; }

  // Events of the document, raised on the control.
  void GetURL(Integer id, AnsiString& url);
  TGraphic* RFFPictureNeeded(const AnsiString& name, const TRFTag& tag) override;
  TControl* RFFControlNeeded(const AnsiString& name, const TRFTag& tag) override;
  void ItemAction(TRFItemAction action, TCustomRFItemInfo* item, AnsiString& text) override;
  TImageList* RFFImageListNeeded(Integer number) override;
  // The root fires OnWriteHyperlink.
  void GetItemHintForHTML(int linkNo, TCustomRFData* rfData, int itemNo, int saveFormat, AnsiString& target,
                          AnsiString& extras) override;
  void ReadHyperlink(const AnsiString& target, const AnsiString& extras, const AnsiString& itemText, TRFTag& tag,
                     Integer& styleNo, int format) override;
  void SaveHTMLExtra(int area, bool css, AnsiString& code) override;
  void SaveRTFExtra(int area, TObject* object, int index1, int index2, bool inStyleSheet, AnsiString& code) override;
  void GetParaHTMLCode(int itemNo, bool paraStart, bool css, AnsiString& text) override;
  AnsiString SaveComponentToFile(std::string_view path, TComponent* component, int format) override;
  void HTMLSaveImage(int itemNo, AnsiString& location, bool& doDefault) override;
  bool SaveItemToFile(std::string_view path, TCustomRFData* rfData, int itemNo, int format, bool unicode,
                      AnsiString& outStr) override;
  // The control's picture for a location the reader names (the RTF reader knows no size: 0 x 0).
  TGraphic* ImportPicture(const AnsiString& location) override;
  bool IsProgressAssigned() override;
  void DoProgress(int operation, int stage, Byte percent) override;
  void ControlAction(int action, TCustomRFItemInfo* item, int itemNo) override;
  // The root's control fires OnAddStyle.
  void DoAddStyle(TCustomRFInfo* style) override;
  void GetItemHint(TCustomRFData* rfData, int itemNo, const AnsiString& defaultHint, AnsiString& hint) override;
  bool IsJumpAssigned() override;
  void DoJump(Integer id) override;
  void DoRFMouseMove(Integer id) override;
  bool IsRFDblClickAssigned() override;
  void DoRFDblClick(const AnsiString& word, Integer styleNo) override;
  bool IsRFRightClickAssigned() override;
  // The point goes to the handler in screen coordinates.
  void DoRFRightClick(const AnsiString& word, Integer styleNo, Integer x, Integer y) override;
  bool IsRFMouseDownAssigned() override;
  bool IsRFMouseUpAssigned() override;
  void DoRFMouseDown(TMouseButton button, TShiftState shift, Integer itemNo, Integer x, Integer y) override;
  void DoRFMouseUp(TMouseButton button, TShiftState shift, Integer itemNo, Integer x, Integer y) override;
  bool IsCheckpointVisibleAssigned() override;
  void DoCheckpointVisible(TRFCPInfo* checkpoint) override;
  int GetCPEventKind() override;
  void DoSelect() override;
  void DoCopy() override;
  bool IsCopyAssigned() override;
  TCursor GetNormalCursor() override;
  bool IsDragAllowed() override;
  AnsiString GetDelimiters() override;
  void SetItemHint(const AnsiString& hint) override;

  // Root lists.
  TRFSeqList* GetSeqList(bool create) override;
  void DestroySeqList() override;
  TRFMarkerList* GetMarkerList(bool create) override;
  void DestroyMarkerList() override;

  // Dragging the selection: where the mouse was pressed, and whether it moved far enough since.
  void SetClickCoords(Integer x, Integer y) override;
  bool CanStartDragging(Integer x, Integer y) override;
  // The drop source of the drag under way; none between drags.
  TRFDropSource* DropSource() const { return dropSource_; }
  // A new drop source offering copying, unless one exists (a drag runs) or dragging is disallowed.
  bool InitDragging(IDropSource*& dropSource, DWORD& okEffects) override;
  void DoneDragging(bool moved) override;
  void ForgetDropSource(TRFDropSource* source);

  // Animation.
  bool AllowAnimation() override;
  void InsertAnimator(TRFAnimator*& animator) override;
  void ResetAnimation();

  void Clear() override;

  // The root document keeps the font cache of its formatting pass; nested documents share it.
  TRFFontInfoCache* FontInfoCache() const { return fontInfoCache_.get(); }
  void BeginFormatting(TCanvas* canvas) override;
  void EndFormatting(TRFFontInfoCache*& cache) override;
  TRFFontInfoCache* GetFontInfoCache(TCanvas* canvas, TCustomRFFormattedData* requester) override;
  // The smart popup button shown at an item, none when hidden.
  TRFSmartPopupButton* SmartPopupButton() const { return smartPopupButton_.get(); }
  // Shows the button at the item of the document (this one or a sub-document) and places it.
  void ShowSmartPopupButton(TCustomRFFormattedData* rfData, int itemNo);
  void HideSmartPopupButton() { smartPopupButton_.reset(); }
  // Places the button again when the document holding its item was formatted.
  void AfterPlacingControls(TCustomRFFormattedData* document) override;

  // The cell edited in place, kept by the control.
  void SetInplaceEditedCell(TCustomRFFormattedData* cell, TCustomRFItemInfo* table) override;
  void ReleaseInplaceEditedCell(TCustomRFFormattedData* cell) override;
  TCustomRFData* GetInplaceEditedData() override;
  TCustomRFItemInfo* GetInplaceEditedItem() override;

 private:
  TCustomRichFlow* richFlow_;
  Integer dragStartX_ = 0, dragStartY_ = 0;
  TRFDropSource* dropSource_ = nullptr;
  TOwned<TRFAnimatorList> animatorList_;
  TOwned<TRFSeqList> seqList_;
  TOwned<TRFMarkerList> markerList_;
  TOwned<TRFFontInfoCache> fontInfoCache_;
  TOwned<TRFSmartPopupButton> smartPopupButton_;

  // Places the button at its item's first draw item by the settings' position; frees it when the item is gone.
  void PlaceSmartPopupButton();
};

}  // namespace qz
