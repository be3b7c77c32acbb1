/*
 * Creates a note's sequence and marker lists on first request, passes attaching and detaching on
 * to each item, and loads the note's content from RFF.
 */
#include "richtext/model/RFSubData.h"

namespace qz {

TRFSeqList* TRFSubData::GetSeqList(bool create) {
  if (!seqList_ && create) seqList_.reset(new TRFSeqList);
  return seqList_.get();
}

TRFMarkerList* TRFSubData::GetMarkerList(bool create) {
  if (!markerList_ && create) markerList_.reset(new TRFMarkerList);
  return markerList_.get();
}

void TRFSubData::ReattachItems() {
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->ReattachToDocument(i, this);
}

void TRFSubData::DetachItems() {
  for (int i = 0; i < ItemCount(); ++i) GetItem(i)->DetachFromDocument(this);
}

bool TRFSubData::LoadRFF(TRFMemoryStream* stream) {
  // Clearing first makes the loaded content replace the old instead of joining it.
  Clear();
  int index = 0;
  return InsertRFFFromStream(stream, index, nullptr, false, false);
}

}  // namespace qz
