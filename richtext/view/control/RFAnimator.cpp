/*
 * Plays pictures whose bitmap is a grid of frames. The factory gives a picture item an animator
 * when its interval is positive and its bitmap holds more than one frame. On each tick the list
 * counts the intervals down by the shortest one, and an animator that falls due steps its frame
 * and is drawn at the place its document reports. List and animator know each other: Add sets the
 * back pointer, and the animator's destructor uses it to leave the list.
 */
#include "richtext/view/control/RFAnimator.h"

#include "richtext/model/RFGraphicItems.h"
#include "richtext/view/control/RFRFData.h"

namespace qz {

// ---- TRFAnimator ------------------------------------------------------------------------------------------------

TRFAnimator::TRFAnimator(TCustomRFFormattedData* rfData, TRFGraphicItemInfo* item) { Update(rfData, item); }

// List is null for an animator that was never added or has been detached, and then there is
// nothing to leave.
TRFAnimator::~TRFAnimator() {
  if (!List) return;
  List->Remove(this);
  if (List->Count() == 0) List->Active = false;
}

void TRFAnimator::Update(TCustomRFData* rfData, TRFGraphicItemInfo* item) {
  // A null rfData keeps the present document, while one that is not formatted data sets RFData to
  // null.
  if (rfData) RFData = dynamic_cast<TCustomRFFormattedData*>(rfData);
  Item = item;
}

void TRFAnimator::NextFrame() {
  // With 4 frames the index runs 0, 1, 2, 3, 0; a frame count of 0 also leads back to 0.
  if (++FrameIndex >= GetFrameCount()) FrameIndex = 0;
}

void TRFAnimator::GetSize(Integer& width, Integer& height) const {
  width = Item->GetImageWidth(nullptr);
  height = Item->GetImageHeight(nullptr);
}

// Only the vertical position decides whether the item is in view. y may already be changed when
// the result is false, so callers use both values only after true.
bool TRFAnimator::GetPlace(Integer& x, Integer& y) {
  const int itemNo = RFData->GetItemNo(Item);
  const int drawNo = itemNo < 0 ? -1 : RFData->FindDrawItemOfItem(itemNo);
  if (drawNo < 0 || drawNo >= RFData->DrawItems()->Count()) return false;
  const TRFDrawLineInfo* d = RFData->DrawItems()->GetItems(drawNo);
  // The owner's offsets hold the scroll position, the vertical alignment and a cell's place in its table.
  y = d->Top - RFData->GetVOffs();
  TWinControl* control = RFData->GetParentControl();
  if (!control || y >= control->ClientHeight() || y + Item->GetHeight() <= 0) return false;
  x = d->Left - RFData->GetHOffs();
  return true;
}

// ---- TRFBitmapAnimator ------------------------------------------------------------------------------------------

int TRFBitmapAnimator::GetFrameCount() {
  Integer w, h;
  GetSize(w, h);
  // Whole frames only: a 100 x 50 bitmap with 32 x 25 frames gives 3 * 2 = 6. The guard also
  // prevents a division by zero.
  if (w <= 0 || h <= 0 || !Item->Image) return 0;
  return (Item->Image->Width() / w) * (Item->Image->Height() / h);
}

void TRFBitmapAnimator::Reset() {
  Interval = Item->Interval * 10;
  FrameIndex = 0;
}

void TRFBitmapAnimator::ChangeFrame() {
  // The item's interval is read again at each change, so a new value takes effect from the next
  // frame on.
  Interval = Item->Interval * 10;
  NextFrame();
}

void TRFBitmapAnimator::Draw(Integer x, Integer y, TCanvas* canvas, bool) {
  auto* b = static_cast<TBitmap*>(Item->ImageCopy ? Item->ImageCopy.get() : Item->Image.get());
  Integer w, h;
  GetSize(w, h);
  const int perRow = w > 0 ? b->Width() / w : 0;
  if (perRow <= 0 || h <= 0) {
    // The picture became narrower than one frame: it is shown as it is.
    canvas->StretchDraw(Bounds(x, y, w, h), b);
    return;
  }
  // Frames run row by row: with 3 per row and 32 x 25 frames, frame 5 is column 2 of row 1, taken
  // from (64, 25).
  const TRect source = Bounds(w * (FrameIndex % perRow), h * (FrameIndex / perRow), w, h);
  canvas->CopyRect(Bounds(x, y, w, h), b->Canvas(), source);
}

// Exports frame 0 and puts the index back even on an exception, so a running animation goes on
// where it was.
void TRFBitmapAnimator::DrawForExport(TCanvas* canvas) {
  const Integer kept = FrameIndex;
  FrameIndex = 0;
  try {
    Draw(0, 0, canvas, false);
  } catch (...) {
    FrameIndex = kept;
    throw;
  }
  FrameIndex = kept;
}

// ---- TRFAnimatorList ------------------------------------------------------------------------------------------

TRFAnimatorList::~TRFAnimatorList() { Clear(); }

void TRFAnimatorList::Add(TRFAnimator*& animator) {
  if (Count() >= MaxCount) {
    delete animator;
    animator = nullptr;
    return;
  }
  // Reset comes first because it sets the Interval that the next line compares.
  animator->Reset();
  ShortestInterval = std::min(ShortestInterval, animator->Interval);
  TList::Add(animator);
  animator->List = this;
}

void TRFAnimatorList::Clear() {
  for (int i = 0; i < Count(); ++i) GetAnimator(i)->List = nullptr;
  TList::Clear();
  Active = false;
}

void TRFAnimatorList::FreeAnimators() {
  for (int i = 0; i < Count(); ++i) {
    TRFAnimator* a = GetAnimator(i);
    // Detached before the delete: otherwise the destructor would remove it from the list and shift
    // the entries under this loop.
    a->List = nullptr;
    if (a->Item && a->Item->Animator == a) a->Item->Animator = nullptr;
    delete a;
  }
  TList::Clear();
  Active = false;
}

void TRFAnimatorList::ResetBackgrounds() {
  for (int i = 0; i < Count(); ++i) GetAnimator(i)->ResetBackground();
}

// With intervals 50 and 120 a tick takes 50 off both: the first changes its frame and restarts,
// say at 50, the second has 70 left, and the next shortest is 50.
void TRFAnimatorList::ChangeFrames() {
  const Integer elapsed = ShortestInterval;
  ShortestInterval = std::numeric_limits<Integer>::max();
  for (int i = 0; i < Count(); ++i) {
    TRFAnimator* a = GetAnimator(i);
    a->Interval -= elapsed;
    if (a->Interval < 1) {
      a->ChangeFrame();
      Integer x, y;
      if (a->GetPlace(x, y))
        a->Draw(x + a->Item->Spacing, y + a->Item->Spacing, a->RFData->GetCanvas(), true);
      else
        a->ResetBackground();
    }
    ShortestInterval = std::min(ShortestInterval, a->Interval);
  }
}

// ---- the factory -------------------------------------------------------------------------------------------------

void RFMakeBitmapAnimator(TRFGraphicItemInfo* item, TCustomRFData* rfData, TCustomRFAnimator*& animator) {
  auto* data = dynamic_cast<TCustomRFFormattedData*>(rfData);
  const bool animated = item && data && item->Interval > 0 && dynamic_cast<TBitmap*>(item->Image.get());
  if (animated) {
    // The probe is in no list, so its destruction affects no other animator.
    TRFBitmapAnimator probe(data, item);
    if (probe.GetFrameCount() > 1) {
      auto* kept = dynamic_cast<TRFBitmapAnimator*>(animator);
      if (kept) {
        kept->Update(data, item);
        kept->Reset();
        return;
      }
      delete animator;
      TRFAnimator* made = new TRFBitmapAnimator(data, item);
      data->InsertAnimator(made);
      animator = made;
      return;
    }
  }
  delete animator;
  animator = nullptr;
}

}  // namespace qz
