#include "richtext/view/format/CRFFData.h"

#include "richtext/model/RFData.h"
#include "richtext/model/RFItemBase.h"
#include "richtext/model/RFUnicode.h"

#include <algorithm>
#include <cmath>

namespace qz {

void TRFSelectingInfo::InitE(Byte state) {
  DrawItemEOffs = DrawItemSOffs;
  DrawItemENo = DrawItemSNo;
  DrawItemEWordOffs1 = DrawItemSWordOffs1;
  DrawItemEWordOffs2 = DrawItemSWordOffs2;
  SWordState = state;
  EWordState = state == 3 ? 3 : 0;
}

bool TRFSelectingInfo::IsInSWord(Integer drawIndex, Integer offs) const {
  return drawIndex == DrawItemSNo && DrawItemSWordOffs1 <= offs && offs <= DrawItemSWordOffs2;
}

bool TRFSelectingInfo::AfterSWord(Integer drawIndex, Integer offs) const {
  return drawIndex > DrawItemSNo || (drawIndex == DrawItemSNo && offs > DrawItemSWordOffs2);
}

bool TRFSelectingInfo::BeforeSWord(Integer drawIndex, Integer offs) const {
  return drawIndex < DrawItemSNo || (drawIndex == DrawItemSNo && offs < DrawItemSWordOffs1);
}

bool TRFSelectingInfo::AreWordsChanged(Integer drawIndex, Integer offs) const {
  return (BeforeSWord(drawIndex, offs) && offs > DrawItemEOffs) || (AfterSWord(drawIndex, offs) && offs < DrawItemEOffs);
}

// The guess is computed in 64 bits: a long text times a wide room overflows 32.
int RFFitByInterpolation(int n, Integer room, const std::function<Integer(int)>& measure) {
  Integer hiWidth = measure(n);
  if (hiWidth >= 0 && hiWidth <= room) return n;
  int lo = 0, hi = n;
  Integer loWidth = 0;
  while (lo + 1 < hi) {
    if (hiWidth == loWidth) ++hiWidth;
    Int64 guess = lo + Int64(room - loWidth) * (hi - lo) / (hiWidth - loWidth);
    int c = static_cast<int>(std::clamp<Int64>(guess, lo + 1, hi - 1));
    Integer w = measure(c);
    if (w == room) {
      lo = hi = c;
    } else if (w < room && w > 0) {
      lo = c;
      loWidth = w;
    } else {
      hi = c;
      hiWidth = w;
    }
  }
  return lo;
}

void RFExactLineSplit(Integer h, Integer& ascent, Integer& descent) {
  h = std::max<Integer>(h, 4);
  ascent = static_cast<Integer>(std::nearbyint(0.8 * h));
  descent = h - ascent;
}

Integer RFSettlePendingTab(TRFDrawLines* drawItems, int tabDrawItemNo, TRFTabAlign align, Integer tabPos,
                           Integer rightEdge) {
  TRFDrawLineInfo* last = drawItems->GetItems(drawItems->Count() - 1);
  TRFDrawLineInfo* tab = drawItems->GetItems(tabDrawItemNo);
  const Integer pos = std::min(tabPos, rightEdge);
  const Integer lastEnd = last->Left + last->Width;
  Integer gap = align == rftaRight ? pos - lastEnd : (2 * pos - (tab->Left + tab->Width) - lastEnd) / 2;
  gap = std::max<Integer>(gap, 0);
  tab->Width += gap;
  for (int i = tabDrawItemNo + 1; i < drawItems->Count(); ++i) drawItems->GetItems(i)->Left += gap;
  return last->Left + last->Width;
}

namespace {

bool BeginsWithSpace(const TRFDrawLineInfo* d, const TRFItemList* items) {
  const TCustomRFItemInfo* item = items->GetItem(d->ItemNo);
  return item->StyleNo >= 0 && d->Length > 0 && RFItemCharIsSpace(item->ItemText, d->Offs, item->ItemFlags);
}

}  // namespace

void RFJustifyLine(TRFDrawLines* drawItems, const TRFItemList* items, int first, int last, Integer free) {
  int start = last;
  while (start > first && items->GetItem(drawItems->GetItems(start)->ItemNo)->StyleNo != rfsTab) --start;
  int count = 0;
  for (int i = start + 1; i <= last; ++i) count += BeginsWithSpace(drawItems->GetItems(i), items);
  for (int i = start + 1; i <= last; ++i) {
    TRFDrawLineInfo* d = drawItems->GetItems(i);
    if (count > 0 && BeginsWithSpace(d, items)) {
      const Integer share = free / count;
      d->SpaceBefore = share;
      d->Width += share;
      free -= share;
      --count;
    }
    const TRFDrawLineInfo* prev = drawItems->GetItems(i - 1);
    d->Left = prev->Left + prev->Width;
  }
}

// Pieces are inserted in logical order at a moving index: a left-to-right run appends in a left-to-right
// paragraph and steps past the piece before in a right-to-left one; other runs stay put or go to the front.
void RFReorderLine(TRFDrawLines* drawItems, int first, int last, const std::vector<TRFPieceDirections>& dirs,
                   bool paraRTL) {
  std::vector<int> visual;
  std::vector<Integer> gaps;
  std::size_t at = 0;
  bool prevEnd = paraRTL;
  for (int i = first; i <= last; ++i) {
    const TRFPieceDirections& d = dirs[i - first];
    const bool runRTL = prevEnd == d.StartRTL ? d.StartRTL : paraRTL;
    if (!runRTL) at = !paraRTL ? visual.size() : at < visual.size() ? at + 1 : at;
    else if (paraRTL) at = 0;
    visual.insert(visual.begin() + at, i);
    prevEnd = d.EndRTL;
    const TRFDrawLineInfo* p = drawItems->GetItems(i);
    const TRFDrawLineInfo* before = i > first ? drawItems->GetItems(i - 1) : nullptr;
    gaps.push_back(before ? p->Left - before->Left - before->Width : 0);
  }
  Integer x = drawItems->GetItems(first)->Left;
  for (int i : visual) {
    TRFDrawLineInfo* p = drawItems->GetItems(i);
    p->Left = x;
    x += p->Width + gaps[i - first];
  }
}

}  // namespace qz
