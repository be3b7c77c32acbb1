// The document of a note's text: its root is the outermost document of the one that holds the note; it keeps
// its own flags and is saved as RFF without style blocks.
#pragma once

#include "richtext/model/RFData.h"

namespace qz {

class TRFSubData : public TCustomRFData {
  QZ_CLASS(TRFSubData, TCustomRFData)

 public:
  TRFSubData(TCustomRFItemInfo* ownerItem, TCustomRFData* parentDoc) : OwnerItem(ownerItem), ParentDoc(parentDoc) {}

  TCustomRFItemInfo* OwnerItem;  // the note item (not owned)
  TCustomRFData* ParentDoc;      // the document that holds the note (not owned)
  // No dfMainData: the RFF of a note carries no style blocks.
  TRFDocumentFlags DocFlags = 0x0412;

  TRFDocumentFlags GetDocumentFlags() override { return DocFlags; }
  void SetDocumentFlags(TRFDocumentFlags value) override { DocFlags = value; }
  TCustomRFData* GetParentDocument() override { return ParentDoc->GetOutermostDocument(); }
  TCustomRFData* GetRootDocument() override { return ParentDoc->GetOutermostDocument(); }
  TCustomRFData* GetOuterParentDocument() override { return ParentDoc->GetOutermostDocument(); }
  TCustomRFData* GetOutermostDocument() override { return ParentDoc->GetOutermostDocument(); }

  TRFSeqList* GetSeqList(bool create) override;
  void DestroySeqList() override { seqList_.reset(); }
  TRFMarkerList* GetMarkerList(bool create) override;
  void DestroyMarkerList() override { markerList_.reset(); }

  void ReattachItems();
  void DetachItems();
  // Styles in the stream are merged into the main style sheet; layout and document properties are not
  // applied.
  bool LoadRFF(TRFMemoryStream* stream);
  bool SaveRFF(TRFMemoryStream* stream) { return SaveRFFToStream(stream, nullptr); }

 private:
  TOwned<TRFSeqList> seqList_;
  TOwned<TRFMarkerList> markerList_;
};

}  // namespace qz
