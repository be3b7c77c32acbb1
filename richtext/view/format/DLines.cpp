/*
 * Holds the drawing items of a layout as pointers the list owns and deletes. A run of items can be
 * replaced without shifting the tail at each step: MarkDeleted frees the run but keeps its slots
 * as a hole, Insert and Delete shrink or grow that hole, and RemoveHole closes the rest.
 */
#include "richtext/view/format/DLines.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFUnicode.h"

#include <algorithm>

namespace qz {

TRFDrawLineInfo::TRFDrawLineInfo(Integer left, Integer top, Integer itemNo, bool fromNewLine, Integer width,
                                 Integer height) {
  TRFDrawLineInfo::SetData(left, top, itemNo, fromNewLine);
  TRFDrawLineInfo::SetSize(width, height);
}

void TRFDrawLineInfo::SetData(Integer left, Integer top, Integer itemNo, bool fromNewLine) {
  Left = left;
  Top = top;
  ItemNo = itemNo;
  FromNewLine = fromNewLine;
}

void TRFDrawLineInfo::SetSize(Integer width, Integer height) {
  Width = width;
  Height = height;
}

TRFDrawLines::~TRFDrawLines() { TRFDrawLines::Clear(); }

void TRFDrawLines::Clear() {
  for (Pointer p : List()) delete static_cast<TRFDrawLineInfo*>(p);
  TList::Clear();
  holeStart_ = -1;
  holeCount_ = 0;
}

// One hole is tracked at a time, so RemoveHole has to run before another range is marked.
void TRFDrawLines::MarkDeleted(int first, int last) {
  for (int i = first; i <= last; ++i) {
    delete GetItems(i);
    Put(i, nullptr);
  }
  holeStart_ = first;
  holeCount_ = last - first + 1;
}

void TRFDrawLines::Insert(int index, TRFDrawLineInfo* drawItem) {
  // The hole fills from its front, so index must equal holeStart_ here.
  if (holeCount_ > 0) {
    Put(index, drawItem);
    ++holeStart_;
    --holeCount_;
  } else {
    TList::Insert(index, drawItem);
  }
}

void TRFDrawLines::Delete(int index) {
  delete GetItems(index);
  // The emptied slot joins the hole's front, so index must be holeStart_ - 1.
  if (holeCount_ > 0) {
    Put(index, nullptr);
    --holeStart_;
    ++holeCount_;
  } else {
    TList::Delete(index);
  }
}

// A hole of 0 or fewer slots (MarkDeleted with last < first) is no hole.
void TRFDrawLines::RemoveHole() {
  // With 10 slots, MarkDeleted(3, 6) and two inserts leave 2 empty slots at 5; slots 7 to 9 move
  // to 5 to 7 and 8 remain.
  if (holeCount_ > 0) {
    const int n = Count();
    for (int i = holeStart_ + holeCount_; i < n; ++i) Put(i - holeCount_, Get(i));
    SetCount(n - holeCount_);
  }
  holeCount_ = 0;
}

AnsiString TRFDrawLines::GetString(int index, const TRFItemList* items) const {
  const TRFDrawLineInfo* d = GetItems(index);
  const TCustomRFItemInfo* item = items->GetItem(d->ItemNo);
  return RFCopyItemText(item->ItemText, d->Offs, d->Length, item->ItemFlags);
}

// start counts from 1 inside the item: Offs 11, Length 5, start 4 and count 10 give 2 characters
// from offset 14.
AnsiString TRFDrawLines::GetSubString(int index, const TRFItemList* items, int count, int start) const {
  const TRFDrawLineInfo* d = GetItems(index);
  const TCustomRFItemInfo* item = items->GetItem(d->ItemNo);
  return RFCopyItemText(item->ItemText, d->Offs + start - 1, std::min(count, d->Length - start + 1),
                        item->ItemFlags);
}

}  // namespace qz
