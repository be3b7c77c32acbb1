/*
 * Keeps equally sized images as 32-bit pixel buffers in which alpha 0 marks a masked pixel. Both
 * ways of adding images end in AddPixels, which cuts a wide bitmap into single images and turns
 * the mask or mask colour into alpha. Drawing works on a copy of the stored image, changes its
 * colours where needed and passes it to the canvas as a graphic. Every change of the contents ends
 * in Changed, which calls OnChange and then the registered links; link and list refer to each
 * other, and whichever is freed first detaches itself from the other.
 */
#include "platform/controls/ImgList.h"

#include "platform/controls/ControlsConsts.h"

#include <algorithm>

namespace qz {

void RegisterImageLists() { RegisterClass(TImageList::StaticClass()); }

void TImageList::SetWidth(int width) {
  // Sizes of zero or less are ignored, as AddPixels divides by the width. A real change empties
  // the list because all images must have its size.
  if (width == width_ || width <= 0) return;
  width_ = width;
  Clear();
}

void TImageList::SetHeight(int height) {
  if (height == height_ || height <= 0) return;
  height_ = height;
  Clear();
}

TChangeLink::~TChangeLink() {
  if (sender_) sender_->UnRegisterChanges(this);
}

TImageList::~TImageList() {
  // The links outlive the list, so their pointer is cleared; otherwise their destructors would
  // call into a freed list.
  for (TChangeLink* link : links_) link->sender_ = nullptr;
}

void TImageList::RegisterChanges(TChangeLink* link) {
  if (link->sender_ == this) return;
  // Leaving the former list first keeps a link in one list at most, so a single sender_ is enough
  // to undo the registration.
  if (link->sender_) link->sender_->UnRegisterChanges(link);
  link->sender_ = this;
  links_.push_back(link);
}

void TImageList::UnRegisterChanges(TChangeLink* link) {
  std::erase(links_, link);
  if (link->sender_ == this) link->sender_ = nullptr;
}

void TImageList::Changed() {
  if (OnChange) OnChange(this);
  const std::vector<TChangeLink*> links = links_;  // a handler may unregister or free links
  // The copy may hold links that a handler has freed meanwhile. Their destructor took them out of
  // links_, so the search comes before any access through the pointer.
  for (TChangeLink* link : links)
    if (std::ranges::find(links_, link) != links_.end() && link->OnChange) link->OnChange(this);
}

int TImageList::AddPixels(const PixelBuffer& pixels, const PixelBuffer* mask, const COLORREF* maskColor) {
  // The width must be a whole multiple: with images of 16 by 16 a bitmap of 48 by 16 adds three,
  // one of 40 by 16 is refused before anything is stored.
  if (pixels.height != height_ || pixels.width < width_ || pixels.width % width_ != 0)
    throw EInvalidOperation(SInvalidImageSize);
  if (mask && (mask->width < pixels.width || mask->height < pixels.height)) throw EInvalidOperation(SInvalidImageSize);
  std::uint32_t key = 0;
  // A COLORREF has red in its lowest byte, the pixels have blue there, so the bytes are swapped:
  // RGB(255, 128, 0) is 0x0080FF as a COLORREF and becomes the key 0xFF8000.
  if (maskColor) key = (GetRValue(*maskColor) << 16) | (GetGValue(*maskColor) << 8) | GetBValue(*maskColor);
  int first = Count();
  for (int n = 0; n < pixels.width / width_; ++n) {
    PixelBuffer img(width_, height_);
    img.hasAlpha = true;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        std::uint32_t v = pixels.at(n * width_ + x, y);
        std::uint32_t alpha = pixels.hasAlpha ? (v >> 24) : 0xFF;
        // Any mask pixel that is not pure black hides the image pixel, not only a white one.
        if (mask && (mask->at(n * width_ + x, y) & 0xFFFFFF) != 0) alpha = 0;
        if (maskColor && (v & 0xFFFFFF) == key) alpha = 0;
        img.at(x, y) = (alpha << 24) | (v & 0xFFFFFF);
      }
    }
    images_.push_back(std::move(img));
  }
  // Listeners are told once, after all parts of the bitmap are in the list.
  Changed();
  return first;
}

int TImageList::Add(TBitmap* image, TBitmap* mask) {
  PixelBuffer m;
  if (mask) m = mask->ToPixels();
  return AddPixels(image->ToPixels(), mask ? &m : nullptr, nullptr);
}

int TImageList::AddMasked(TBitmap* image, TColor maskColor) {
  COLORREF key = ColorToRGB(maskColor);
  return AddPixels(image->ToPixels(), nullptr, &key);
}

const PixelBuffer& TImageList::Image(int index) const {
  if (index < 0 || index >= Count()) throw EInvalidOperation(SImageIndexError);
  return images_[index];
}

void TImageList::Delete(int index) {
  // Called only for its range check, which throws before erase could get a bad position.
  Image(index);
  images_.erase(images_.begin() + index);
  Changed();
}

void TImageList::Clear() {
  images_.clear();
  Changed();
}

namespace {

// Our own helper graphic for drawing pixels through the canvas.
class TPixelSource : public TPixelGraphic {
 public:
  explicit TPixelSource(const PixelBuffer& p) { pixels_ = p; }

 protected:
  // The pixels are set directly by the constructor, so there is no file format to read or write.
  bool Decode(const TBytes&, PixelBuffer&) override { return false; }
  TBytes Encode(const PixelBuffer&) override { return {}; }
};

}  // namespace

void TImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  PixelBuffer img = Image(index);
  if (!enabled) {
    for (auto& v : img.pixels) {
      // The weights add up to 100, so grey stays within 0 to 255. Pure red gives 76, which the
      // next line lifts into the upper half: 128 + 38 = 166.
      int grey = (((v >> 16) & 0xFF) * 30 + ((v >> 8) & 0xFF) * 59 + (v & 0xFF) * 11) / 100;
      grey = 128 + grey / 2;
      v = (((v >> 24) / 2) << 24) | (grey << 16) | (grey << 8) | grey;
    }
  }
  TPixelSource source(img);
  canvas->Draw(x, y, &source);
}

void TImageList::DrawBlended(TCanvas* canvas, int x, int y, int index, TColor blend) {
  if (blend == clNone) {
    Draw(canvas, x, y, index);
    return;
  }
  PixelBuffer img = Image(index);
  const COLORREF c = ColorToRGB(blend);
  const std::uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // Each colour channel becomes the mean of image and blend, so 0 with 255 gives 127. Alpha is
  // kept, which leaves masked pixels invisible.
  for (auto& v : img.pixels)
    v = (v & 0xFF000000u) | ((((v >> 16) & 0xFF) + r) / 2 << 16) | ((((v >> 8) & 0xFF) + g) / 2 << 8) |
        (((v & 0xFF) + b) / 2);
  TPixelSource source(img);
  canvas->Draw(x, y, &source);
}

void TImageList::GetBitmap(int index, TBitmap* bitmap) {
  PixelBuffer img = Image(index);
  // Only fully masked pixels take the transparent colour; partly transparent ones keep their own
  // colour and lose their alpha below.
  for (auto& v : img.pixels)
    if ((v >> 24) == 0) v = 0xFFFF00FF;  // clFuchsia
  img.hasAlpha = false;
  bitmap->FromPixels(img);
  bitmap->SetTransparentColor(clFuchsia);
}

void TImageList::Publish(TPublisher<TImageList>& p) {
  // The defaults have to agree with the initial values of height_ and width_ in the class.
  p.Integer("Height", &TImageList::Height, &TImageList::SetHeight).Default(16);
  p.Integer("Width", &TImageList::Width, &TImageList::SetWidth).Default(16);
  p.Event("OnChange", &TImageList::OnChange);
}

}  // namespace qz
