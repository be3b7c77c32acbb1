// Documents that live inside an item of another document (table cells) and the list that owns them.
#pragma once

#include "richtext/view/format/CRFFData.h"

namespace qz {

// The flags of item-owned documents unless their list says otherwise.
constexpr TRFDocumentFlags RFItemDataFlags = dfTrimSpaces | dfNoMouseClamp | dfUseStylePPI;

// Owns item-owned documents and tells them which document holds the owning item.
class TRFDataList : public TRFList {
  QZ_CLASS(TRFDataList, TRFList)

 public:
  TRFDocumentFlags Flags = RFItemDataFlags;
  // The document that contains the item owning this list; none here.
  virtual TCustomRFData* GetContainingDocument() { return nullptr; }
};

// A formatted document without a control: questions a control would answer get neutral answers or go to
// the document that contains the owning item.
class TRFItemFormattedData : public TCustomRFFormattedData {
  QZ_CLASS(TRFItemFormattedData, TCustomRFFormattedData)

 public:
  explicit TRFItemFormattedData(TRFDataList* owner) : Owner(owner) {}
  TRFDataList* Owner;  // not owned; none while the document is out of its list

  TCustomRFData* GetParentDocument() override { return Owner ? Owner->GetContainingDocument() : nullptr; }
  TCustomRFData* GetOuterParentDocument() override { return GetParentDocument(); }
  TCustomRFData* GetRootDocument() override;
  TCustomRFData* GetOutermostDocument() override;
  TRFDocumentFlags GetDocumentFlags() override { return Owner ? Owner->Flags : RFItemDataFlags; }
  void SetDocumentFlags(TRFDocumentFlags) override;

  Integer GetAreaWidth() override { return 0; }
  Integer GetAreaHeight() override { return 0; }
  Integer GetLeftMargin() override { return 0; }
  Integer GetRightMargin() override { return 0; }
  Integer GetTopMargin() override { return 0; }
  Integer GetBottomMargin() override { return 0; }
  Integer GetMinTextWidth() override { return 0; }
  Integer GetMaxTextWidth() override { return 0; }
  void SetDocumentAreaSize(Integer, Integer, bool) override {}
  void AdjustVScrollUnits() override {}
  void ScrollTo(Integer, bool) override {}
  void HScrollTo(Integer) override {}
  Integer GetVSmallStep() override { return 0; }
  void ShowRectangle(Integer x, Integer y, Integer height, Integer width) override;
  TCursor GetNormalCursor() override;
  // The root's canvas; outside any control a bitmap's, so that the document can be measured.
  TCanvas* GetCanvas() override;
  bool IsRFMouseUpAssigned() override { return false; }
  bool IsRFMouseDownAssigned() override { return false; }
  bool IsJumpAssigned() override { return false; }
  bool IsCheckpointVisibleAssigned() override { return false; }
  void DoRFMouseUp(TMouseButton, TShiftState, int, Integer, Integer) override {}
  void DoRFMouseDown(TMouseButton, TShiftState, int, Integer, Integer) override {}
  void DoJump(int) override {}
  void DoRFMouseMove(int) override {}
  void DoCheckpointVisible(TRFCPInfo*) override {}
  void ControlAction(int, TCustomRFItemInfo*, int) override {}
  // An item's hint shows over the root's window.
  void SetItemHint(const AnsiString& hint) override {
    if (TCustomRFData* root = GetRootDocument(); root != this) root->SetItemHint(hint);
  }

 protected:
  // The root while the document sits in no other: a neutral document of its own kind, so that settings
  // asked of the root never come back here.
  static TCustomRFData* DetachedRoot();
};

}  // namespace qz
