/*
 * Answers, for a document that sits inside an item, the questions that need a control, by walking
 * up through the containing documents. The upward walks end in one shared neutral document when
 * there is no parent.
 */
#include "richtext/tables/table/RFDataList.h"

#include "platform/controls/Graphics.h"

namespace qz {

TCustomRFData* TRFItemFormattedData::DetachedRoot() {
  static TRFDocument root;
  return &root;
}

TCustomRFData* TRFItemFormattedData::GetRootDocument() {
  TCustomRFData* parent = GetParentDocument();
  return parent ? parent->GetRootDocument() : DetachedRoot();
}

TCustomRFData* TRFItemFormattedData::GetOutermostDocument() {
  TCustomRFData* parent = GetOuterParentDocument();
  return parent ? parent->GetOutermostDocument() : DetachedRoot();
}

void TRFItemFormattedData::SetDocumentFlags(TRFDocumentFlags) {
  throw ERichFlowError("This method is not supported for TRFItemFormattedData");
}

void TRFItemFormattedData::ShowRectangle(Integer x, Integer y, Integer height, Integer width) {
  auto* root = dynamic_cast<TCustomRFFormattedData*>(GetRootDocument());
  // Passing the call on to itself would recurse without end.
  if (!root || root == this) return;
  Integer ox = 0, oy = 0;
  // The root expects its own coordinates: with an origin of 100, an x of 5 becomes 105.
  GetOrigin(ox, oy);
  root->ShowRectangle(x + ox, y + oy, height, width);
}

TCursor TRFItemFormattedData::GetNormalCursor() {
  auto* root = dynamic_cast<TCustomRFFormattedData*>(GetRootDocument());
  return root && root != this ? root->GetNormalCursor() : crDefault;
}

TCanvas* TRFItemFormattedData::GetCanvas() {
  if (TCanvas* canvas = TCustomRFFormattedData::GetCanvas()) return canvas;
  static TBitmap* const measuring = new TBitmap;  // lives as long as the process
  return measuring->Canvas();
}

}  // namespace qz
