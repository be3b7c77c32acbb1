// TImageList: a list of images of one size, drawn with their masks.
#pragma once

#include "platform/controls/Graphics.h"

#include <vector>

namespace qz {

// Registers TImageList for form descriptions (RegisterControlClasses does it for the whole layer).
void RegisterImageLists();

class TImageList;

// Tells its owner of every change of the image list it is registered with; unregisters itself when freed,
// and the list lets go of it when the list is freed first.
class TChangeLink : public TObject {
  QZ_CLASS(TChangeLink, TObject)

 public:
  ~TChangeLink() override;
  TImageList* Sender() const { return sender_; }
  TNotifyEvent OnChange;

 private:
  friend class TImageList;
  TImageList* sender_ = nullptr;
};

class TImageList : public TComponent {
  QZ_CLASS(TImageList, TComponent)

 public:
  explicit TImageList(TComponent* owner) : TComponent(owner) {}
  ~TImageList() override;

  // Links registered here hear of every change, besides OnChange; a link moves from its former list.
  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size empties the list.
  void SetWidth(int width);
  void SetHeight(int height);
  int Count() const { return static_cast<int>(images_.size()); }

  // Adds the image (a bitmap as wide as several images adds each of them); the mask's black pixels are
  // drawn, its white pixels left out (no mask: all drawn). Returns the index of the first image added.
  // EInvalidOperation "Ungültige Bildgröße" for a bitmap of another height or a width that is no multiple.
  int Add(TBitmap* image, TBitmap* mask);
  // Adds with every pixel of maskColor left out.
  int AddMasked(TBitmap* image, TColor maskColor);
  void Delete(int index);
  void Clear();
  // Draws the image with its mask; a disabled image is drawn greyed.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  // Draws the image with its visible pixels half in blend (the selected look); clNone draws it plainly.
  void DrawBlended(TCanvas* canvas, int x, int y, int index, TColor blend);
  // The image as a bitmap of the list's size (masked pixels in the bitmap's transparent colour).
  void GetBitmap(int index, TBitmap* bitmap);

  TNotifyEvent OnChange;

  static void Publish(TPublisher<TImageList>& p);

 private:
  int AddPixels(const PixelBuffer& pixels, const PixelBuffer* mask, const COLORREF* maskColor);
  const PixelBuffer& Image(int index) const;
  void Changed();

  int width_ = 16, height_ = 16;
  std::vector<PixelBuffer> images_;
  std::vector<TChangeLink*> links_;
};

}  // namespace qz
