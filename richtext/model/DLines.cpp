/*
 * Builds and maintains the formatted pieces of a document, and cuts pictures and controls into
 * slices when they print across pages. A partial reformat calls MarkDeleted, then Insert at the
 * start of the hole for each new piece, then RemoveHole; holeStart_ and holeCount_ carry the state
 * between these calls. For printing, the factory functions pick the piece for an item, InitSplit
 * must come first, CanStartOnPage decides whether the page has enough room, and each SplitOnPage
 * cuts the last slice in two.
 */
#include "richtext/model/DLines.h"

#include "richtext/model/RFControlItems.h"
#include "richtext/model/RFData.h"
#include "richtext/model/RFGraphicItems.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFNoteItems.h"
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
  // Slots of an open hole hold null, which delete accepts, so clearing works in the middle of a
  // reformat too.
  for (Pointer p : List()) delete static_cast<TRFDrawLineInfo*>(p);
  TList::Clear();
  holeStart_ = -1;
  holeCount_ = 0;
}

// Frees the pieces first to last inclusive but leaves Count unchanged, so later indexes stay valid
// until RemoveHole. One hole is tracked at a time, so close an open one before marking another
// range.
void TRFDrawLines::MarkDeleted(int first, int last) {
  for (int i = first; i <= last; ++i) {
    delete GetItems(i);
    Put(i, nullptr);
  }
  holeStart_ = first;
  holeCount_ = last - first + 1;
}

// While a hole is open, index must equal HoleStart(): the slot is overwritten without freeing and
// the hole shrinks from its front. After MarkDeleted(3, 6), inserts at 3 and 4 leave a hole of 2
// slots starting at 5. Once the hole is used up, entries shift as in a plain list.
void TRFDrawLines::Insert(int index, TRFDrawLineInfo* drawItem) {
  if (holeCount_ > 0) {
    Put(index, drawItem);
    ++holeStart_;
    --holeCount_;
  } else {
    TList::Insert(index, drawItem);
  }
}

// With an open hole, index must be the slot just before it, since the freed slot is joined to the
// front of the hole. Nothing shifts then.
void TRFDrawLines::Delete(int index) {
  delete GetItems(index);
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
  if (holeCount_ > 0) {
    const int n = Count();
    // Moves the entries behind the hole down before the count is cut. With 10 entries and a hole
    // of 2 at 5, entries 7 to 9 go to 5 to 7 and the count becomes 8.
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

AnsiString TRFDrawLines::GetSubString(int index, const TRFItemList* items, int count, int start) const {
  const TRFDrawLineInfo* d = GetItems(index);
  const TCustomRFItemInfo* item = items->GetItem(d->ItemNo);
  // Offs and start are both 1-based, hence the -1. For Offs 21, Length 10, start 4 and count 20,
  // it copies from character 24 and stops after the 7 characters left in the piece.
  return RFCopyItemText(item->ItemText, d->Offs + start - 1, std::min(count, d->Length - start + 1),
                        item->ItemFlags);
}

// ---- pictures and controls printed in slices -------------------------------------------------------------------

TRFMultiImagePrintInfo::TRFMultiImagePrintInfo(TRFRectItemInfo* item, Integer width, Integer height)
    : TRFMultiDrawItemInfo(0, 0, 0, false, width, height), Item(item) {}

void TRFMultiImagePrintInfo::AddSlice(Integer sliceTop, Integer sliceHeight, const TRFScreenDeviceRes& res) {
  auto* part = new TRFImagePrintPart;
  part->SliceTop = sliceTop;
  part->SliceHeight = sliceHeight;
  part->PartHeight = RFScreenToDeviceY(2 * Item->Spacing + sliceHeight, res);
  Parts.Add(part);
}

bool TRFMultiImagePrintInfo::InitSplit(const TRFScreenDeviceRes& res) {
  Parts.Clear();
  if (Item->MinHeightOnPage == 0) return false;
  AddSlice(0, Item->GetImageHeight(nullptr), res);
  return true;
}

bool TRFMultiImagePrintInfo::CanStartOnPage(Integer height, const TRFScreenDeviceRes& res, bool, bool, bool) {
  const Integer room = RFDeviceToScreenY(height, res), m = Item->MinHeightOnPage, b = Item->Spacing;
  const Integer h = Item->GetImageHeight(nullptr);
  // The smallest slice needs its spacing above and below as well as the minimum height.
  if (room <= 0 || !Item->QueryBoolInContext(1, nullptr) || m <= 0 || room < 2 * b + m) return false;
  // Either enough is left over for a second slice, or the whole image must fit. With height 300,
  // minimum 50 and spacing 5, a room of 210 is accepted, but 270 is refused because the remainder
  // would be too short for a slice.
  if (h - room >= m) return true;
  return h + 2 * b < room;
}

bool TRFMultiImagePrintInfo::SplitOnPage(Integer height, const TRFScreenDeviceRes& res, bool,
                                         std::unique_ptr<TRFFootnoteRefList>&, Integer&, bool) {
  const Integer m = Item->MinHeightOnPage, b = Item->Spacing;
  if (m <= 0) return false;
  if (Parts.Count() == 0) throw ERichFlowError("Internal printing error");
  TRFImagePrintPart* last = GetSlice(Parts.Count() - 1);
  if (m >= last->SliceHeight) return false;
  // Room arrives in device pixels and slices are kept in screen pixels. With a slice of 300, room
  // 210 and spacing 5, 200 rows stay here and 100 go to the next slice, which starts 200 rows
  // lower.
  const Integer fits = RFDeviceToScreenY(height, res) - 2 * b, rest = last->SliceHeight - fits;
  if (rest < m || fits < m) return false;
  last->SliceHeight = fits;
  last->PartHeight = RFScreenToDeviceY(2 * b + fits, res);
  AddSlice(last->SliceTop + fits, rest, res);
  return true;
}

TRFMultiImagePrintInfo* RFCreateMultiImagePrintInfo(TCustomRFItemInfo* item, const TRFScreenDeviceRes& res) {
  auto* rect = dynamic_cast<TRFRectItemInfo*>(item);
  if (!rect || rect->MinHeightOnPage == 0 || !rect->QueryBoolInContext(1, nullptr)) return nullptr;
  if (auto* picture = dynamic_cast<TRFGraphicItemInfo*>(rect)) {
    // A picture qualifies when its height is unset or equal to that of its graphic, so that slice
    // rows are also rows of the graphic.
    if (!picture->Image || (picture->ImageHeight > 0 && picture->ImageHeight != picture->Image->Height())) return nullptr;
  } else if (!dynamic_cast<TRFControlItemInfo*>(rect)) {
    return nullptr;
  }
  return new TRFMultiImagePrintInfo(rect, RFScreenToDeviceX(rect->GetWidth(), res),
                                    RFScreenToDeviceY(rect->GetHeight(), res));
}

TRFFootnoteDrawItem* RFCreateFootnoteDrawItem(TCustomRFItemInfo* item, TRFStyle* style) {
  if (!dynamic_cast<TRFFootnoteItemInfo*>(item) || !style || !style->FootnotePageReset) return nullptr;
  return new TRFFootnoteDrawItem;
}

}  // namespace qz
